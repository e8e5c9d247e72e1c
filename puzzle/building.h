#pragma once

// The pyramid: its walkable mesh, its doors, and the puzzles and items it
// places in the level when it enters it.

#include "level.h"

class Door : public Object {
public:
    OBJECT_TYPE(Door)
};

class Building : public Object {
public:
    OBJECT_TYPE(Building)
};

// The building of a model placed in the world, or null when the game has none
// for that model; the caller queues it for the level.
Building* createBuilding(const char* model, const vec3& position, const Quaternion& orientation);
