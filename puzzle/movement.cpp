/*
 * These functions decide terrain streaming, camera collision, ground following and the win test
 * from their arguments alone, keeping no state between calls. The collision code reaches the world
 * only through the sweep callback it is given. Each streaming call names at most one tile, so
 * filling the whole range takes repeated calls with the tile array updated in between.
 */
#include "movement.h"

#include "terrain.h"

#include <cmath>

int chooseStreamingTile(const vec3& camera, const TerrainTile* tiles, int count, int& cellX, int& cellZ) {
    const float T = TerrainTile::SIZE;
    // A camera that is no number, or beyond the cells an int can count (only
    // damaged geometry could put it there), has no cells to stream
    constexpr float FARTHEST = 1e9f;
    // Written as a negated "less than" because every comparison with a NaN is false, so a NaN also
    // ends here, before the conversions to int.
    if (!(std::fabs(camera.x) < FARTHEST && std::fabs(camera.z) < FARTHEST)) return -1;
    const int x0 = (int)std::floor((camera.x - STREAM_RANGE) / T);
    const int z0 = (int)std::floor((camera.z - STREAM_RANGE) / T);
    const int x1 = x0 + ((int)std::floor((camera.x + STREAM_RANGE) / T) - x0 + 1);
    const int z1 = z0 + ((int)std::floor((camera.z + STREAM_RANGE) / T) - z0 + 1);
    const auto inRange = [&](const TerrainTile& t) { return t.x >= x0 && t.x < x1 && t.z >= z0 && t.z < z1; };
    for (int z = z0; z < z1; ++z) {
        for (int x = x0; x < x1; ++x) {
            bool held = false;
            for (int i = 0; i < count && !held; ++i) held = tiles[i].drawable && tiles[i].x == x && tiles[i].z == z;
            if (held) continue;
            for (int i = 0; i < count; ++i) {
                // A tile without a drawable is free whatever cell it records; one with a drawable
                // is free only outside the range.
                if (tiles[i].drawable && inRange(tiles[i])) continue;
                cellX = x;
                cellZ = z;
                return i;
            }
            // The search for a free tile does not depend on the cell, so later cells would find
            // none either.
            return -1;
        }
    }
    return -1;
}

vec3 collide(const vec3& p0, const vec3& p1, const SweepQuery& sweep) {
    const vec3 m = p1 - p0;
    const float L = m.length();
    const vec3 d = L > 0 ? m / L : vec3();
    const Sweep first = sweep(p0, d, L);
    if (!first.hit || first.distance >= L) return p1;

    const vec3 c = p0 + d * first.distance;
    const float nl = first.normal.length();
    const vec3 n = nl > 0 ? first.normal / nl : vec3();
    const vec3 q = c + n * 0.01f;
    // A horizontal direction along the surface, at right angles to its normal. For a normal of
    // (-1, 0, 0) and a move of (3, 0, 4), t is (0, 0, -1) and k is -4, so the slide adds (0, 0,
    // 4). A straight-up normal gives a zero t and no slide.
    vec3 t(-first.normal.z, 0, first.normal.x);
    const float tl = t.length();
    t = tl > 0 ? t / tl : vec3();
    const float k = m.dot(t);
    const vec3 along = k > 0 ? t : k < 0 ? -t : vec3();
    const Sweep second = sweep(q, along, std::fabs(k));
    // Any hit on the way cancels the whole slide.
    return second.hit ? q : q + t * k;
}

float groundLevel(float terrain, float eyeY, bool hit, float s) { return hit ? std::max(terrain, eyeY - s) : terrain; }

// Over ground 0, an eye at 0.3 jumps to 0.5. An eye at 2 sinks towards 1.5: in 0.05 seconds it may
// move 0.3 and reaches 1.7, in 0.1 seconds it may move 0.6 and lands exactly.
float followGround(float eyeY, float ground, float frameTime) {
    if (ground + 0.5f > eyeY) return ground + 0.5f;
    const float target = ground + 1.5f;
    const float limit = 6.0f * frameTime;
    const float gap = std::fabs(target - eyeY);
    if (gap <= limit) return target;
    return eyeY + (target > eyeY ? limit : -limit);
}

bool isWon(const char* carried0, const char* carried1, float eyeY) {
    const bool named = (carried0 && carried0[0] == 'I') || (carried1 && carried1[0] == 'I');
    return named && eyeY < -2;
}
