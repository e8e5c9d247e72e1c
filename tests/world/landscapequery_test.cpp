// Rays and swept spheres against the surface the landscape holds, region
// refresh after the height function changed, and the pick and print aids.
#include "output.h"
#include "terrain_helpers.h"

#include "geometry.h"
#include "scene/camera.h"
#include "world/landscape.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

using base::Camera;
using base::Landscape;
using base::Patch;
using base::PatchGeometry;
using namespace terraintest;

namespace {

// Recurses depth first from p until the leaves below it reach the given depth. A patch already
// that deep is left alone. From an unsplit root, depth 3 gives 4 * 4 * 4 = 64 leaves.
void splitTo(Patch* p, int depth) {
    if (p->getDepth() >= depth) return;
    p->split();
    for (int q = 0; q < 4; ++q) splitTo(p->getChild(q), depth);
}

// A plateau at 10 up to x = 4 that drops to 0 at x = 5, sampled every unit
float ledge(const vec3& p) { return p.x <= 4 ? 10.0f : 0.0f; }

TEST(LandscapeQuery, ContactsWithKnownAnswers) {
    // The sphere of radius 1 falls at x = 4.5, half a unit past the brink of the ledge at x = 4.
    // It touches when its centre is sqrt(1 - 0.25) = 0.866 above the brink, at y = 10.866, so t is
    // 20 - 10.866 = 10 - edge.
    const float edge = sqrtf(0.75f);
    const struct {
        const char* what;
        float (*height)(const vec3&);
        vec3 origin, direction;
        // t is the limit of the query, measured in lengths of direction rather than in world
        // units: falling 5 units along (0, -2, 0) takes t = 2.5. A radius of 0 makes the query a
        // plain ray.
        float t, radius;
        bool hit;
        // On a miss this repeats the limit passed in, because t must come back unchanged.
        float expectedT;
        vec3 normal;
    } cases[] = {
        {"ray down onto flat ground", [](const vec3&) { return 5.0f; }, vec3(3, 10, 3), vec3(0, -1, 0), 100, 0, true, 5,
         vec3(0, 1, 0)},
        {"ray stopped short of the ground", [](const vec3&) { return 5.0f; }, vec3(3, 10, 3), vec3(0, -1, 0), 4.9f, 0,
         false, 4.9f, vec3(9)},
        {"ray with a longer direction", [](const vec3&) { return 5.0f; }, vec3(3, 10, 3), vec3(0, -2, 0), 100, 0, true,
         2.5f, vec3(0, 1, 0)},
        {"ray along x over the terrain", [](const vec3&) { return 5.0f; }, vec3(-1, 5.5f, 3), vec3(1, 0, 0), 100, 0,
         false, 100, vec3(9)},
        {"slanted ray", [](const vec3& p) { return p.x * 0.5f; }, vec3(0, 4, 3), vec3(1, -1, 0).normalised(), 100, 0,
         true, sqrtf(2.0f) * 8 / 3, vec3(-0.5f, 1, 0).normalised()},
        {"sphere down onto flat ground", [](const vec3&) { return 0.0f; }, vec3(3, 10, 3), vec3(0, -1, 0), 100, 1, true,
         9, vec3(0, 1, 0)},
        {"sphere face contact beyond t", [](const vec3&) { return 0.0f; }, vec3(3, 10, 3), vec3(0, -1, 0), 8.5f, 1,
         false, 8.5f, vec3(9)},
        {"sphere with a longer direction", [](const vec3&) { return 0.0f; }, vec3(3, 10, 3), vec3(0, -2, 0), 100, 1,
         true, 4.5f, vec3(0, 1, 0)},
        {"sphere past a ledge touches its edge", ledge, vec3(4.5f, 20, 4.5f), vec3(0, -1, 0), 100, 1, true, 10 - edge,
         vec3(0.5f, edge, 0)},
        {"sphere moving away", [](const vec3&) { return 0.0f; }, vec3(3, 10, 3), vec3(0, 1, 0), 100, 1, false, 100,
         vec3(9)},
    };
    for (const auto& c : cases) {
        Landscape l(vec3(), 8);
        l.setHeightFunction(heightFunction(c.height));
        // The children halve the grid step to 0.5. The ledge then reaches 0 at x = 4.5 already,
        // but its brink stays at x = 4, so the expected contact is the same.
        l.getRoot()->split(); // the walk goes through children too
        float t = c.t;
        // No surface normal can be (9, 9, 9), so the cases that miss also prove that normal is
        // left alone.
        vec3 normal(9);
        EXPECT_EQ(l.intersect(c.origin, c.direction, t, normal, c.radius), c.hit) << c.what;
        EXPECT_NEAR(t, c.expectedT, 1e-4f) << c.what;
        EXPECT_LT((normal - c.normal).length(), 1e-4f)
            << c.what << ": " << normal.x << ", " << normal.y << ", " << normal.z;
    }

    // The segment form reports the point
    Landscape flat(vec3(), 8);
    flat.setHeightFunction(heightFunction([](const vec3&) { return 5.0f; }));
    vec3 point, normal;
    // The segment drops from y = 10 to y = 0 and meets the ground at 5 halfway along, at x = 3.
    EXPECT_TRUE(flat.intersect(vec3(2, 10, 6), vec3(4, 0, 6), point, normal));
    EXPECT_LT((point - vec3(3, 5, 6)).length(), 1e-4f);
    EXPECT_FALSE(flat.intersect(vec3(2, 10, 6), vec3(2.5f, 6, 6), point, normal)) << "segment ends above the ground";
}

// Nearest hit over every drawn triangle of every leaf, decoded from the strips
bool bruteRay(const std::vector<Patch*>& all, const vec3& o, const vec3& d, float& t, vec3& normal) {
    bool hit = false;
    for (const Patch* p : all) {
        const PatchGeometry& g = p->getGeometry();
        for (size_t i = 0; i + 2 < g.indexCount; ++i) {
            const uint16_t* e = g.indices + i;
            // The strip repeats indices to get from one row to the next. Windows with a repeated
            // index have no area and would give a zero normal.
            if (e[0] == e[1] || e[1] == e[2] || e[0] == e[2]) continue;
            const vec3 a(g.vertices + e[0] * 6), b(g.vertices + e[1] * 6), c(g.vertices + e[2] * 6);
            float s;
            // t enters as the limit and shrinks with each nearer hit, so the order of the leaves
            // does not matter. A hit exactly at the limit is not counted.
            if (intersectRayTriangle(o, d, a, b, c, s) && s < t) {
                t = s;
                normal = (b - a).cross(c - a).normalised();
                // Winding alternates along a strip, so every other window yields a normal that
                // points down. The terrain is a height field, which makes upwards the right side
                // for all of them.
                if (normal.y < 0) normal = -normal;
                hit = true;
            }
        }
    }
    return hit;
}

// Checks the tree walk of intersect against plain scans over all leaves. Rays are compared with
// bruteRay, which decodes the strips itself, and spheres with sweepTriangles called on each leaf.
// The distance check at the end relies on neither.
TEST(LandscapeQuery, RaysAndSpheresMatchAScanOfEveryLeaf) {
    Landscape a(vec3(), 256);
    a.setHeightFunction(heightFunction(hills));
    // Unevenly refined, stitched
    std::mt19937 random(7);
    splitTo(a.getRoot(), 2);
    for (int i = 0; i < 80; ++i) {
        // Collected anew each round, since a split turns a leaf into a parent and can force
        // neighbours to split as well.
        std::vector<Patch*> l = leaves({&a});
        Patch* p = l[random() % l.size()];
        if (p->getDepth() < 6) p->split();
    }
    // Stitching changes the drawn triangles and an update may also split or merge, so this has to
    // come before the leaves are gathered. The tree stays as it is afterwards, which keeps the
    // pointers in all valid.
    a.update(&away());
    const std::vector<Patch*> all = leaves({&a});
    std::uniform_real_distribution<float> unit(0, 1);

    int rayHits = 0, sphereHits = 0;
    for (int i = 0; i < 200; ++i) {
        // x and z run from -20 to 280 while the tile spans 0 to 256, so some rays start outside
        // it.
        const vec3 origin(unit(random) * 300 - 20, 30 + unit(random) * 20, unit(random) * 300 - 20);
        // Mostly downwards, some grazing, some upwards
        const vec3 direction =
            vec3(unit(random) * 2 - 1, i % 10 == 0 ? 0.2f : -unit(random) * 0.7f, unit(random) * 2 - 1).normalised();
        float t = 400, tb = 400;
        vec3 n, nb;
        const bool hit = a.intersect(origin, direction, t, n);
        ASSERT_EQ(hit, bruteRay(all, origin, direction, tb, nb)) << "ray " << i;
        rayHits += hit;
        if (!hit) continue;
        EXPECT_NEAR(t, tb, 1e-3f) << "ray " << i;
        EXPECT_LT((n - nb).length(), 1e-3f) << "ray " << i;

        // Spheres: the tree walk must reach every leaf the grown bounds allow
        const float r = 0.5f + unit(random) * 3;
        float ts = 400, tl = 400;
        vec3 ns, nl;
        const bool sphere = a.intersect(origin, direction, ts, ns, r);
        bool scan = false;
        // The |= does not short-circuit, so every leaf is swept and tl ends at the nearest
        // contact. Stopping at the first hit would leave the distance of whichever leaf came
        // first.
        for (const Patch* p : all) scan |= p->sweepTriangles(origin, direction, tl, nl, r);
        ASSERT_EQ(sphere, scan) << "sphere " << i;
        if (!sphere) continue;
        ++sphereHits;
        EXPECT_NEAR(ts, tl, 1e-3f) << "sphere " << i;
        EXPECT_LT((ns - nl).length(), 1e-3f) << "sphere " << i;
        EXPECT_LE(ts, t) << "a sphere touches no later than its centre's ray";
        // At the contact the sphere touches the surface without sinking in
        if (i % 4) continue;
        const vec3 centre = origin + direction * ts;
        float nearest = FLT_MAX;
        for (const Patch* p : all) {
            const PatchGeometry& g = p->getGeometry();
            for (size_t k = 0; k + 2 < g.indexCount; ++k) {
                vec3 x, y, z, closest;
                if (!p->getTriangle((int)k, x, y, z)) continue;
                closestPointOnTriangle(centre, x, y, z, closest);
                nearest = std::min(nearest, (closest - centre).length());
            }
        }
        // A smaller distance would mean the sphere sank in, a larger one that it stopped short.
        // The tolerance scales with the radius: 0.04 for r = 2.
        EXPECT_NEAR(nearest, r, 2e-2f * r) << "sphere " << i;
    }
    // Misses skip the detailed checks, so without these minimums the test could pass having
    // compared almost nothing.
    EXPECT_GT(rayHits, 70);
    EXPECT_GT(sphereHits, 70);
}

TEST(LandscapeQuery, RefreshRegionResamplesWhatTheBoxHolds) {
    // The height function captures both by reference. Assigning to them changes the terrain
    // without another setHeightFunction, and the landscape learns of it only through
    // refreshRegion.
    float bump = 0, everywhere = 0;
    const BoundingBox box(vec3(70, -1e9f, 100), vec3(130, 1e9f, 150));
    auto inBox = [&](float x, float z) { return x >= box.min.x && x <= box.max.x && z >= box.min.z && z <= box.max.z; };
    auto height = [&](const vec3& p) { return hills(p) + everywhere + (inBox(p.x, p.z) ? bump : 0.0f); };
    CallbackLog log; // outlives the landscape, which reports to it when it goes
    Landscape l(vec3(), 256);
    log.attach(l);
    l.setHeightFunction(heightFunction(height));
    splitTo(l.getRoot(), 3);
    l.update(&away());
    // Taken after the tree is built and stitched, so that only updates caused by the refresh are
    // counted.
    const int updatesBefore = log.updated;

    // Raise the box by 12 and refresh it, normals too
    bump = 12;
    l.refreshRegion(box, true);
    // Built after the bump is set, so it samples the raised surface from the start. Both trees are
    // split alike, which lets their patches be paired by index.
    Landscape fresh(vec3(), 256);
    fresh.setHeightFunction(heightFunction(height));
    splitTo(fresh.getRoot(), 3);
    std::vector<Patch*> patches, freshPatches;
    collectAll(l.getRoot(), patches);
    collectAll(fresh.getRoot(), freshPatches);
    ASSERT_EQ(patches.size(), freshPatches.size());
    int refreshed = 0, touched = 0;
    for (size_t k = 0; k < patches.size(); ++k) {
        const PatchGeometry &g = patches[k]->getGeometry(), &f = freshPatches[k]->getGeometry();
        const Square s = square(patches[k]);
        // Touching borders count. Of the depth-3 squares, 32 units wide, the box reaches those
        // starting at x = 64, 96 and 128 and at z = 96 and 128, six in all.
        touched += s.x0 <= box.max.x && s.x1 >= box.min.x && s.z0 <= box.max.z && s.z1 >= box.min.z;
        for (size_t v = 0; v < g.vertexCount; ++v) {
            const float* p = g.vertices + v * 6;
            const bool inside = inBox(p[0], p[2]);
            refreshed += inside;
            EXPECT_EQ(p[1], hills(vec3(p[0], 0, p[2])) + (inside ? 12.0f : 0.0f)) << p[0] << ", " << p[2];
            // Normals are compared inside the box only: just outside it, the fresh tree may
            // already lean towards a raised neighbour.
            if (inside) { EXPECT_LT((vec3(p + 3) - vec3(f.vertices + v * 6 + 3)).length(), 1e-5f); }
        }
    }
    EXPECT_GT(refreshed, 50);
    EXPECT_EQ(log.updated - updatesBefore, touched) << "one update for every patch the box reaches";
    EXPECT_EQ(checkTree(l.getRoot()), "") << "boxes still enclose the raised vertices";
    EXPECT_NEAR(l.getHeight(100, 120), hills(vec3(100, 0, 120)) + 12, 0.5f);
    // The refreshed error: 0.3 grid steps at least, children's included
    for (Patch* p : patches) {
        const Square s = square(p);
        if (s.x0 <= box.max.x && s.x1 >= box.min.x && s.z0 <= box.max.z && s.z1 >= box.min.z) {
            // The floor follows the patch's own grid step: 0.3 * 32 / 8 = 1.2 for a depth-3 patch
            // and 9.6 for the root.
            EXPECT_GE(p->getError(), 0.3f * (s.x1 - s.x0) / 8 - 1e-5f);
        }
    }

    const struct {
        const char* what;
        BoundingBox box;
        int updates;
        // A box that lies before the tile still resamples column 0, while one that falls between
        // grid vertices changes none. Either way one update is reported.
        int changedColumn; // -1: no vertex changes
    } cases[] = {
        {"between the root's grid vertices", BoundingBox(vec3(1, 0, 1), vec3(2, 0, 2)), 1, -1},
        {"wholly before the tile", BoundingBox(vec3(-50, 0, -10), vec3(-40, 0, 300)), 1, 0},
    };
    bump = 0;
    for (const auto& c : cases) {
        CallbackLog rootLog;
        Landscape root(vec3(), 256);
        rootLog.attach(root);
        // The root must be sampled with 0 and refreshed with 1, so that each resampled vertex
        // stands exactly 1 higher. The reset is needed because the previous case left the value at
        // 1.
        everywhere = 0;
        root.setHeightFunction(heightFunction(height));
        everywhere = 1;
        root.refreshRegion(c.box, false);
        EXPECT_EQ(rootLog.updated, c.updates) << c.what;
        if (c.changedColumn < 0) {
            // With no vertex changed the error is exactly the floor for a grid step of 256 / 8 =
            // 32.
            EXPECT_FLOAT_EQ(root.getRoot()->getError(), 0.3f * 32) << c.what;
        } else {
            EXPECT_GE(root.getRoot()->getError(), 0.3f * 32) << c.what;
        }
        const PatchGeometry& g = root.getRoot()->getGeometry();
        for (int v = 0; v < 81; ++v) {
            const float* p = g.vertices + v * 6;
            // Vertices are stored row by row, nine to a row, so v % 9 is the column along x.
            const float expected = hills(vec3(p[0], 0, p[2])) + (v % 9 == c.changedColumn ? 1.0f : 0.0f);
            EXPECT_EQ(p[1], expected) << c.what << " vertex " << v;
        }
    }
}

TEST(LandscapeQuery, PickSelectsALeafAndPrintsIt) {
    Landscape l(vec3(), 256);
    l.setHeightFunction(heightFunction(hills));
    // Through children 2, 0, 1: x 32..64, z 128..160
    Patch* p = l.getRoot();
    // Bit 0 of a child index picks the upper half in x and bit 1 the upper half in z. The path
    // narrows x to 0..128, 0..64, 32..64 and z to 128..256, 128..192, 128..160, so the pick at
    // (48, 144) hits the middle of the leaf.
    for (int q : {2, 0, 1}) {
        p->split();
        p = p->getChild(q);
    }
    EXPECT_EQ(l.getSelectedGeometry(), nullptr);
    EXPECT_EQ(captureOutput([&] { l.printSelected(); }), "");

    EXPECT_FALSE(l.pick(vec3(48, 100, 144), vec3(0, 1, 0)));
    EXPECT_TRUE(l.pick(vec3(48, 100, 144), vec3(0, -7, 0)));
    EXPECT_EQ(l.getSelected(), p);
    EXPECT_EQ(l.getSelectedGeometry(), &p->getGeometry());
    char expected[200];
    // The digits are the child indices from the root down and the brackets hold the depth. The two
    // errors are the patch's own and its parent's.
    snprintf(expected, sizeof(expected), "Patch 201 [3] lod:0 error:%g,%g\n", (double)p->getError(),
             (double)p->getParent()->getError());
    EXPECT_EQ(captureOutput([&] { l.printSelected(); }), expected);

    // The root prints an empty path
    snprintf(expected, sizeof(expected), "Patch  [0] lod:0 error:%g,0\n", (double)l.getRoot()->getError());
    EXPECT_EQ(captureOutput([&] { l.getRoot()->print(); }), expected);

    // Merging the picked leaf away clears the selection
    ASSERT_TRUE(p->getParent()->merge());
    EXPECT_EQ(l.getSelectedGeometry(), nullptr);
}

} // namespace
