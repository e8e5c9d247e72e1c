#pragma once

// The rules of the player's movement and of the world around the player, as
// plain functions of their inputs so that they can be checked without a
// window: which terrain tile to stream next, sliding along what the camera
// hits, following the ground, and when the game is won.

#include "maths.h"

#include <functional>

struct TerrainTile;

// Cells within this distance of the camera on each axis are wanted
constexpr float STREAM_RANGE = 100;

// The tile to rebuild this step and its new cell: the first cell of the wanted
// range (from its lowest corner) that no tile holds goes to the first tile
// lying outside the range. -1 when nothing needs rebuilding.
int chooseStreamingTile(const vec3& camera, const TerrainTile* tiles, int count, int& cellX, int& cellZ);

// A sphere swept from a point along a unit direction, at most length far
struct Sweep {
    bool hit = false;
    float distance = 0;
    vec3 normal;
};
using SweepQuery = std::function<Sweep(const vec3& from, const vec3& direction, float length)>;

// Radius of the sphere that stands for the player
constexpr float PLAYER_RADIUS = 0.5f;

// Where the camera ends after trying to move from p0 to p1: at p1 when the way
// is free, else slid along the surface it touched, stopping 0.01 off it.
vec3 collide(const vec3& p0, const vec3& p1, const SweepQuery& sweep);

// The ground below the eye: the terrain, raised to an object hit s below it.
float groundLevel(float terrain, float eyeY, bool hit, float s);
// The eye's new height over ground g: lifted at once to g + 0.5 when lower,
// else moving towards g + 1.5 at no more than 6 units per second.
float followGround(float eyeY, float ground, float frameTime);

// Won when a carried item's node name begins with 'I' below height -2
bool isWon(const char* carried0, const char* carried1, float eyeY);
