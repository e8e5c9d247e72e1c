// The rules that move the player and the world around the player, checked as
// plain functions: which tile streams next, sliding along what the player
// walks into, following the ground, and the win rule.
#include "movement.h"
#include "terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Cell {
    int x, z;
};

// Four built tiles at the given cells; the drawable only marks them as built
struct Tiles {
    TerrainTile tiles[4];
    explicit Tiles(const std::vector<Cell>& cells) {
        for (size_t i = 0; i < 4; ++i) {
            tiles[i].x = cells[i].x;
            tiles[i].z = cells[i].z;
            tiles[i].drawable = reinterpret_cast<base::TerrainDrawable*>(1);
        }
    }
};

TEST(Streaming, RebuildsTheFirstTileOutsideForTheFirstMissingCell) {
    const std::vector<Cell> start = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    struct Case {
        const char* what;
        vec3 camera;
        std::vector<Cell> tiles;
        int tile; // -1: nothing to rebuild
        Cell cell;
    } cases[] = {
        {"the start: every wanted cell is held", vec3(10, 0, 24), start, -1, {}},
        {"within 100 of the +z edge: the row beyond streams into the first tile outside",
         vec3(10, 0, 157),
         start,
         0,
         {-1, 1}},
        {"tiles inside the range stay; the next one outside goes",
         vec3(-160, 0, 157),
         {{-1, 1}, {0, -1}, {-1, 0}, {0, 0}},
         1,
         {-2, 0}},
        {"exactly on the edge: floor keeps 156 out of cell 1", vec3(10, 0, 155.99f), start, -1, {}},
        {"negative coordinates floor down", vec3(-157, 0, 10), start, 1, {-2, -1}},
        {"only tiles outside the range are taken; order follows the range from its lowest corner",
         vec3(300, 0, 300),
         start,
         0,
         {1, 0}},
        {"a cell missing but every tile wanted where it is: nothing moves",
         vec3(200, 0, 200),
         {{0, 0}, {1, 0}, {0, 1}, {0, 0}},
         -1,
         {}},
        // A camera that damaged geometry threw out of any cell an int can
        // count streams nothing (its cell was once an undefined conversion)
        {"a camera that is no number", vec3(NAN, 0, 24), start, -1, {}},
        {"a camera past the cells an int counts", vec3(10, 0, 1e12f), start, -1, {}},
        {"an infinite camera", vec3(-INFINITY, 0, 10), start, -1, {}},
    };
    for (const Case& c : cases) {
        Tiles t(c.tiles);
        int x = 99, z = 99;
        const int tile = chooseStreamingTile(c.camera, t.tiles, 4, x, z);
        EXPECT_EQ(tile, c.tile) << c.what;
        if (tile >= 0 && c.tile >= 0) {
            EXPECT_EQ(x, c.cell.x) << c.what;
            EXPECT_EQ(z, c.cell.z) << c.what;
        }
    }
}

TEST(Streaming, AWalkRebuildsAtMostOneTilePerStepAndEndsWithTheWantedCells) {
    Tiles t({{-1, -1}, {0, -1}, {-1, 0}, {0, 0}});
    int rebuilt = 0;
    for (float z = 24; z < 1000; z += 0.1f) {
        int x = 0, cz = 0;
        const int tile = chooseStreamingTile(vec3(10, 0, z), t.tiles, 4, x, cz);
        if (tile < 0) continue;
        ++rebuilt;
        t.tiles[tile].x = x;
        t.tiles[tile].z = cz;
        // One call gives one tile: the next call sees the rebuilt one
    }
    // Rows 1 to 4 along z, two columns each, one tile at a time
    EXPECT_EQ(rebuilt, 8);
    for (const TerrainTile& tile : t.tiles) {
        EXPECT_TRUE(tile.x == -1 || tile.x == 0);
        EXPECT_TRUE(tile.z == 3 || tile.z == 4) << tile.z;
    }
}

// A wall standing at x = 5 (facing -x, normal as given) that the swept sphere
// reaches after the distance to it along the direction; everything else free.
struct Wall {
    float x;
    vec3 normal;
    std::vector<vec3> sweeps; // start of each sweep, for the test's eyes
    Sweep operator()(const vec3& from, const vec3& d, float length) {
        sweeps.push_back(from);
        Sweep s;
        if (d.x <= 0 || length <= 0) return s;
        const float distance = (x - PLAYER_RADIUS - from.x) / d.x;
        if (distance >= 0 && distance < length) s = {true, distance, normal};
        return s;
    }
};

TEST(Collision, SlidesAlongWhatItHitsAndStopsJustOffIt) {
    struct Case {
        const char* what;
        vec3 p0, p1;
        vec3 normal;
        vec3 expected;
    } cases[] = {
        {"free way: the camera keeps its move", vec3(0, 0, 0), vec3(1, 0, 1), vec3(-1, 0, 0), vec3(1, 0, 1)},
        {"straight into the wall: stops 0.01 off the contact", vec3(3, 0, 0), vec3(6, 0, 0), vec3(-1, 0, 0),
         vec3(4.49f, 0, 0)},
        {"at an angle: slides on from the contact by the move's part along the wall", vec3(3, 0, 0), vec3(6, 0, 2),
         vec3(-1, 0, 0), vec3(4.49f, 0, 3)},
        {"the other way along the wall", vec3(3, 0, 0), vec3(6, 0, -2), vec3(-1, 0, 0), vec3(4.49f, 0, -3)},
        {"an unnormalised normal is normalised for the offset", vec3(3, 0, 0), vec3(6, 0, 0), vec3(-4, 0, 0),
         vec3(4.49f, 0, 0)},
        {"a level normal slides nowhere", vec3(3, 0, 0), vec3(6, 0, 2), vec3(0, 1, 0), vec3(4.5f, 0.01f, 1)},
        {"no move, no sweep length, no change", vec3(3, 0, 0), vec3(3, 0, 0), vec3(-1, 0, 0), vec3(3, 0, 0)},
    };
    for (const Case& c : cases) {
        Wall wall{5, c.normal, {}};
        const vec3 r = collide(c.p0, c.p1, std::ref(wall));
        EXPECT_NEAR(r.x, c.expected.x, 1e-3f) << c.what;
        EXPECT_NEAR(r.y, c.expected.y, 1e-3f) << c.what;
        EXPECT_NEAR(r.z, c.expected.z, 1e-3f) << c.what;
        EXPECT_FALSE(std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z)) << c.what;
    }
}

TEST(Collision, TheSlideStopsAtTheContactWhenItIsBlockedToo) {
    // Everything is a wall: the second sweep hits as well
    const SweepQuery blocked = [](const vec3&, const vec3&, float length) {
        return length > 0 ? Sweep{true, 0.5f, vec3(-1, 0, 0)} : Sweep{};
    };
    const vec3 r = collide(vec3(0, 0, 0), vec3(2, 0, 1), blocked);
    const vec3 d = vec3(2, 0, 1) / vec3(2, 0, 1).length();
    EXPECT_NEAR(r.x, d.x * 0.5f - 0.01f, 1e-4f);
    EXPECT_NEAR(r.z, d.z * 0.5f, 1e-4f);
}

TEST(Ground, LiftsAtOnceAndOtherwiseApproachesEyeHeightAtSixUnitsPerSecond) {
    struct Case {
        const char* what;
        float eye, ground, dt, expected;
    } cases[] = {
        {"below ground + 0.5: lifted at once", -5, -4, 1.0f / 60, -3.5f},
        {"below ground + 0.5 with no time: lifted all the same", -5, -4, 0, -3.5f},
        {"between: rises at 6 per second", -3.4f, -4, 0.1f, -3.4f + 0.6f},
        {"above: sinks at 6 per second", 0, -4, 0.1f, -0.6f},
        {"within a step of eye height: reaches it", -2.45f, -4, 1.0f / 60, -2.5f},
        {"within a step below: reaches it from below", -2.55f, -4, 1.0f / 60, -2.5f},
        {"no time above the lift: stays", -1, -4, 0, -1},
    };
    for (const Case& c : cases) EXPECT_NEAR(followGround(c.eye, c.ground, c.dt), c.expected, 1e-5f) << c.what;
}

TEST(Ground, AnObjectBelowRaisesTheGroundAboveTheTerrain) {
    EXPECT_EQ(groundLevel(-4, 3, false, 0), -4) << "nothing below: the terrain";
    EXPECT_EQ(groundLevel(-4, 3, true, 1.5f), 1.5f) << "standing on an object";
    EXPECT_EQ(groundLevel(-4, 3, true, 9), -4) << "an object under the terrain does not count";
}

TEST(Win, NeedsACarriedItemNamedWithCapitalIBelowHeightMinusTwo) {
    struct Case {
        const char* slot0;
        const char* slot1;
        float y;
        bool won;
    } cases[] = {
        {"Item", nullptr, -2.5f, true}, {nullptr, "Idol", -2.5f, true}, {"Item", nullptr, -2, false},
        {"item", nullptr, -3, false},   {"Torch", "Lamp", -3, false},   {"Torch", "Item", -3, true},
        {nullptr, nullptr, -10, false}, {"", nullptr, -10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWon(c.slot0, c.slot1, c.y), c.won)
            << (c.slot0 ? c.slot0 : "-") << " " << (c.slot1 ? c.slot1 : "-") << " " << c.y;
}

} // namespace
