// Patch geometry: the strip, stitching against coarser neighbours, normals and
// error of the sampled grid, and the height read back from the tree.
#include "output.h"
#include "terrain_helpers.h"

#include "scene/camera.h"
#include "world/landscape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

using base::Camera;
using base::Landscape;
using base::Patch;
using base::PatchGeometry;
using namespace terraintest;

namespace {

Patch* leafAt(Landscape& l, const vec3& p) {
    Patch* patch = l.getRoot();
    while (patch->isSplit()) {
        const vec3& m = patch->getChild(0)->getCorner(3);
        patch = patch->getChild((p.x >= m.x ? 1 : 0) + (p.z >= m.z ? 2 : 0));
    }
    return patch;
}

// Splits patches until the path of quadrants is reached; returns the last
Patch* descend(Patch* p, std::initializer_list<int> path) {
    for (int q : path) {
        p->split();
        p = p->getChild(q);
    }
    return p;
}

TEST(LandscapeGeometry, StripCoversTheGridWithOneWinding) {
    Landscape l(vec3(), 8);
    l.setHeightFunction(heightFunction(hills));
    const PatchGeometry& g = l.getRoot()->getGeometry();
    ASSERT_EQ(g.indexCount, 172u);
    ASSERT_EQ(g.vertexCount, 81u);
    const uint16_t firstRow[] = {0, 9, 1, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7, 16, 8, 17, 17, 17, 9, 9, 9, 18};
    for (size_t i = 0; i < std::size(firstRow); ++i) EXPECT_EQ(g.indices[i], firstRow[i]) << i;

    // Every grid cell is covered by exactly two triangles, all facing up
    std::map<std::pair<int, int>, int> cells;
    int triangles = 0;
    for (int i = 0; i + 2 < 172; ++i) {
        vec3 a, b, c;
        if (!l.getRoot()->getTriangle(i, a, b, c)) continue;
        ++triangles;
        EXPECT_GT((b - a).cross(c - a).y, 0) << "triangle " << i;
        const vec3 centre = (a + b + c) / 3;
        ++cells[{(int)floorf(centre.x), (int)floorf(centre.z)}];
    }
    EXPECT_EQ(triangles, 128);
    EXPECT_EQ(cells.size(), 64u);
    for (const auto& [cell, count] : cells) EXPECT_EQ(count, 2);
}

TEST(LandscapeGeometry, EdgesBendToTheCoarserNeighboursGrid) {
    // A depth-3 leaf whose nearest linked neighbour on a side is two levels up
    // (step 4), and a leaf on the outer border (never stitched)
    const struct {
        const char* what;
        std::initializer_list<int> path;
        int side;
        int levels;
        int expected[7]; // edge vertex k = 1..7 is drawn as this one
    } cases[] = {
        {"-x side", {1, 0, 0}, 0, 2, {0, 0, 4, 4, 4, 4, 8}},
        {"+x side", {0, 1, 1}, 1, 2, {0, 4, 4, 4, 4, 8, 8}},
        {"-z side", {2, 0, 0}, 2, 2, {0, 0, 4, 4, 4, 4, 8}},
        {"+z side", {0, 2, 2}, 3, 2, {0, 4, 4, 4, 4, 8, 8}},
        {"+x side, one level", {0, 1}, 1, 1, {2, 2, 4, 4, 6, 6, 8}},
        {"outer border", {0, 0, 0}, 0, -1, {1, 2, 3, 4, 5, 6, 7}},
    };
    constexpr int N = Landscape::GRID, D = 2 * N + 4;
    for (const auto& c : cases) {
        Landscape l(vec3(), 256);
        l.setLimits(3, 3, 100); // updates never merge the patches under test
        l.setHeightFunction(heightFunction(hills));
        Patch* leaf = descend(l.getRoot(), c.path);
        l.update(&away()); // stitches what the splits marked
        if (c.levels > 0)
            ASSERT_EQ(leaf->levelsCoarser(c.side), c.levels) << c.what;
        else
            ASSERT_LT(leaf->levelsCoarser(c.side), 0) << c.what;
        const uint16_t* e = leaf->getGeometry().indices;
        for (int k = 1; k <= 7; ++k) {
            const int f = c.expected[k - 1];
            switch (c.side) {
            case 0:
                for (int entry : {k * D, k * D - 1, k * D - 2, (k - 1) * D + 1}) EXPECT_EQ(e[entry], N * f) << c.what;
                break;
            case 1:
                for (int entry : {k * D + 2 * N - 2, k * D - 3, k * D - 4, k * D - 5})
                    EXPECT_EQ(e[entry], N * f + N - 1) << c.what;
                break;
            case 2:
                EXPECT_EQ(e[2 * k], f) << c.what;
                break;
            case 3:
                EXPECT_EQ(e[(N - 2) * D + 2 * k + 1], N * (N - 1) + f) << c.what;
                break;
            }
        }
        EXPECT_EQ(checkCracks(leaves({&l})), "") << c.what;

        // When the neighbour catches up, the edge returns to its own grid
        if (c.levels <= 0) continue;
        const float size = leaf->getCorner(3).x - leaf->getCorner(0).x;
        const vec3 step(c.side == 0   ? -1.0f
                        : c.side == 1 ? 1.0f
                                      : 0.0f,
                        0,
                        c.side == 2   ? -1.0f
                        : c.side == 3 ? 1.0f
                                      : 0.0f);
        const vec3 probe = (leaf->getCorner(0) + leaf->getCorner(3)) * 0.5f + step * size;
        for (Patch* n = leafAt(l, probe); n->getDepth() < leaf->getDepth(); n = leafAt(l, probe)) n->split();
        l.update(&away());
        EXPECT_EQ(leaf->levelsCoarser(c.side), 0) << c.what;
        EXPECT_EQ(checkCracks(leaves({&l})), "") << c.what;
    }
}

TEST(LandscapeGeometry, RandomTreesAcrossTilesHaveNoCracks) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        Landscape a(vec3(), 256), b(vec3(256, 0, 0), 256);
        for (Landscape* l : {&a, &b}) l->setHeightFunction(heightFunction(hills));
        b.setAdjacent(&a, 0);
        for (int round = 0; round < 6; ++round) {
            // Split random leaves, merge some random parents of leaves
            for (int i = 0; i < 15; ++i) {
                std::vector<Patch*> l = leaves({&a, &b});
                Patch* p = l[random() % l.size()];
                if (p->getDepth() < 7) p->split();
            }
            for (int i = 0; i < 5; ++i) {
                std::vector<Patch*> l = leaves({&a, &b});
                Patch* p = l[random() % l.size()]->getParent();
                if (p) p->merge();
            }
            a.update(&away());
            b.update(&away());
            const std::vector<Patch*> all = leaves({&a, &b});
            EXPECT_LE(largestStep(all), Landscape::MAX_LEVEL_DIFFERENCE) << seed;
            EXPECT_EQ(checkCracks(all), "") << "seed " << seed << " round " << round;
            EXPECT_EQ(checkTree(a.getRoot()), "");
            EXPECT_EQ(checkTree(b.getRoot()), "");
        }
    }
}

TEST(LandscapeGeometry, NormalsAndErrorOfTheSampledGrid) {
    // A root of size 8 has a grid step of 1. The error is the largest
    // deviation of a finer vertex from the midpoint of its coarser pair, odd
    // -odd vertices measured along the (i-1, j-1)-(i+1, j+1) diagonal.
    const struct {
        const char* what;
        std::function<float(const vec3&)> f;
        float error;
        vec3 normal; // expected everywhere; zero: not checked
    } cases[] = {
        {"flat", [](const vec3&) { return 5.0f; }, 0.1f, vec3(0, 1, 0)},
        {"plane", [](const vec3& p) { return 0.5f * p.x - 0.25f * p.z + 3; }, 0.1f, vec3(-0.5f, 1, 0.25f).normalised()},
        {"rising along the diagonal", [](const vec3& p) { return (p.x + p.z) * (p.x + p.z); }, 4, vec3()},
        {"rising across the diagonal", [](const vec3& p) { return (p.x - p.z) * (p.x - p.z); }, 1, vec3()},
    };
    for (const auto& c : cases) {
        Landscape l(vec3(), 8);
        l.setHeightFunction(heightFunction(c.f));
        EXPECT_NEAR(l.getRoot()->getError(), c.error, 1e-4f) << c.what;
        descend(l.getRoot(), {3, 0});
        std::vector<Patch*> all;
        collectAll(l.getRoot(), all);
        for (Patch* p : all) {
            const PatchGeometry& g = p->getGeometry();
            for (size_t v = 0; v < g.vertexCount; ++v) {
                const float* r = g.vertices + v * 6;
                EXPECT_EQ(r[1], c.f(vec3(r[0], 0, r[2]))) << c.what;
                if (!c.normal.isZero()) {
                    EXPECT_LT((vec3(r + 3) - c.normal).length(), 1e-5f) << c.what << " at " << r[0] << ", " << r[2];
                }
                EXPECT_GE(r[1], g.bounds->min.y);
                EXPECT_LE(r[1], g.bounds->max.y);
            }
        }
    }
    // Normals of the curved surface agree across patch borders of equal
    // depth, where one patch reads the grid and the other the function
    Landscape l(vec3(), 64);
    l.setHeightFunction(heightFunction(hills));
    l.getRoot()->split();
    const PatchGeometry& left = l.getRoot()->getChild(0)->getGeometry();
    const PatchGeometry& right = l.getRoot()->getChild(1)->getGeometry();
    for (int j = 0; j < Landscape::GRID; ++j) {
        const float* a = left.vertices + (j * 9 + 8) * 6;
        const float* b = right.vertices + (j * 9) * 6;
        ASSERT_EQ(vec3(a), vec3(b));
        EXPECT_LT((vec3(a + 3) - vec3(b + 3)).length(), 1e-5f) << j;
    }
}

TEST(LandscapeGeometry, HeightUnderAPoint) {
    // The strip's diagonal runs from (i+1, j) to (i, j+1): on x * z it gives
    // 0.5 in the upper half of the first cell where bilinear would give 0.5625
    Landscape bilinear(vec3(), 8);
    bilinear.setHeightFunction(heightFunction([](const vec3& p) { return p.x * p.z; }));
    Landscape tilted(vec3(16, 0, 32), 8);
    auto plane = [](float x, float z) { return 0.5f * x - 0.25f * z + 3; };
    tilted.setHeightFunction(heightFunction([&](const vec3& p) { return plane(p.x, p.z); }));
    descend(tilted.getRoot(), {1, 2});

    const struct {
        const char* what;
        Landscape* l;
        float x, z;
        float expected;
        bool outOfBounds = false; // a point one whole grid step past the far edge names no vertex
    } cases[] = {
        {"upper half of a cell", &bilinear, 0.75f, 0.75f, 0.5f},
        {"lower half of a cell", &bilinear, 0.25f, 0.5f, 0.0f},
        {"corner of the tile", &tilted, 16, 32, plane(16, 32)},
        {"far corner", &tilted, 24, 40, plane(24, 40)},
        {"between children", &tilted, 20, 36, plane(20, 36)},
        {"inside a deep leaf", &tilted, 22.3f, 36.7f, plane(22.3f, 36.7f)},
        {"before the near edge", &tilted, 15.9f, 33, 0},
        {"below the near edge", &tilted, 20, 31.9f, 0},
        {"half a step past the far edge", &tilted, 24.25f, 38, plane(24, 38)},
        {"half a step past the far edge on z", &tilted, 22, 40.25f, plane(22, 40)},
        {"a whole step past the far corner", &tilted, 24.5f, 40.5f, plane(24, 40), true},
        {"a whole step past the far edge", &tilted, 24.5f, 37, plane(24, 37), true},
        {"two steps past the far edge", &tilted, 25, 38, 0},
        {"not a number", &tilted, NAN, 35, 0},
    };
    for (const auto& c : cases) {
        vec3 normal(7, 7, 7);
        const std::string output = captureOutput([&] {
            EXPECT_NEAR(c.l->getHeight(c.x, c.z, &normal, false), c.expected, 1e-4f) << c.what;
            EXPECT_NEAR(c.l->getHeight(c.x, c.z), c.expected, 1e-4f) << c.what;
        });
        EXPECT_EQ(output, c.outOfBounds ? "Error: Index out of bounds\nError: Index out of bounds\n" : "") << c.what;
        if (c.l == &tilted && c.expected != 0) {
            EXPECT_LT((normal - vec3(-0.5f, 1, 0.25f).normalised()).length(), 1e-5f) << c.what;
        }
        if (c.l == &tilted && c.expected == 0) { EXPECT_EQ(normal, vec3(7, 7, 7)) << c.what << ": normal left alone"; }
    }
    // Exact queries ask the function itself
    EXPECT_FLOAT_EQ(bilinear.getHeight(0.75f, 0.75f, true), 0.5625f);
    EXPECT_FLOAT_EQ(bilinear.getHeight(vec3(0.75f, 99, 0.75f), true), 0.5625f);
    vec3 untouched(1, 2, 3);
    EXPECT_FLOAT_EQ(bilinear.getHeight(0.75f, 0.75f, &untouched, true), 0.5625f);
    EXPECT_EQ(untouched, vec3(1, 2, 3));
}

} // namespace
