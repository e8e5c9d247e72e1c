// The quadtree's level of detail: refinement near a camera and coarsening far
// from it, the per-frame bounds, the neighbour depth constraint, links between
// tiles and the callbacks' lifecycle.
#include "output.h"
#include "terrain_helpers.h"

#include "scene/camera.h"
#include "world/landscape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using base::Camera;
using base::Landscape;
using base::Patch;
using namespace terraintest;

namespace {

// Two tiles side by side on x, linked, set up the way the game sets them up.
class TwoTiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            tiles[i] = std::make_unique<Landscape>(vec3(256.0f * i, 0, 0), 256.0f);
            logs[i].attach(*tiles[i]);
            tiles[i]->setMaxError(4);
            tiles[i]->setLimits(1, 8, 1048576);
            tiles[i]->setHeightFunction(heightFunction(hills));
        }
        tiles[1]->setAdjacent(tiles[0].get(), 0);
    }
    void TearDown() override {
        for (auto& t : tiles) t.reset();
        for (auto& log : logs) {
            EXPECT_EQ(log.faults, std::vector<std::string>());
            EXPECT_EQ(log.created, log.destroyed);
            EXPECT_TRUE(log.live.empty());
        }
    }

    void frame(const Camera& camera) {
        for (auto& t : tiles) t->update(&camera);
        for (auto& t : tiles) t->getVisiblePatches(&camera);
    }
    // Frames until nothing is queued any more
    int settle(const Camera& camera, int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            frame(camera);
            bool idle = true;
            for (auto& t : tiles) idle &= t->getStats().splitQueue == 0 && t->getStats().mergeQueue == 0;
            if (idle) return i;
        }
        return limit;
    }
    std::vector<Landscape*> all() { return {tiles[0].get(), tiles[1].get()}; }
    // The leaf under a point
    Patch* leafAt(float x, float z) {
        Patch* p = tiles[x >= 256 ? 1 : 0]->getRoot();
        while (p->isSplit()) {
            const vec3& m = p->getChild(0)->getCorner(3);
            p = p->getChild((x >= m.x ? 1 : 0) + (z >= m.z ? 2 : 0));
        }
        return p;
    }
    // Everything the tree promises at the end of a frame
    void checkAll(const char* when) {
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(checkTree(tiles[i]->getRoot()), "") << when;
            EXPECT_EQ(logs[i].created - logs[i].destroyed, (int)tiles[i]->getStats().patches) << when;
        }
        const std::vector<Patch*> l = leaves(all());
        EXPECT_LE(largestStep(l), Landscape::MAX_LEVEL_DIFFERENCE) << when;
        EXPECT_EQ(checkCracks(l), "") << when;
    }

    std::unique_ptr<Landscape> tiles[2];
    CallbackLog logs[2];
};

TEST_F(TwoTiles, RefinesNearTheCameraAndCoarsensAgainWhenItLeaves) {
    // A low camera near the shared border looking along it
    const float y = hills(vec3(250, 0, 20)) + 6;
    const Camera low = camera(vec3(250, y, 20), vec3(260, y - 6, 200));
    EXPECT_LT(settle(low), 100);
    checkAll("near");
    for (float x : {252.0f, 258.0f}) EXPECT_GE(leafAt(x, 22)->getDepth(), 6) << x;
    for (float x : {5.0f, 500.0f}) EXPECT_LE(leafAt(x, 250)->getDepth(), 3) << x;
    // Settled: no leaf asks for a split unless at the maximum depth, and
    // visible leaves were collected
    for (Patch* p : leaves(all())) EXPECT_TRUE(p->getLod() < 1 || p->getDepth() == 8);
    EXPECT_GT(tiles[0]->getStats().visible, 0u);
    EXPECT_EQ(tiles[0]->getStats().triangles, (int)tiles[0]->getStats().visible * (Landscape::INDEX_COUNT - 2));

    // Frame by frame along a path, the invariants hold after every frame
    for (int i = 0; i < 40; ++i) {
        const float x = 250 - i * 5.0f, z = 20 + i * 4.0f;
        frame(camera(vec3(x, 35, z), vec3(x + 30, 0, z + 60)));
        if (i % 8 == 0) checkAll("moving");
    }
    checkAll("after the path");

    // Merges take what they destroy off the visible list, even before the
    // owner refreshes it
    const Camera far = camera(vec3(256, 20000, 128), vec3(256, 0, 129));
    for (int i = 0; i < 3; ++i)
        for (auto& t : tiles) t->update(&far);
    for (int i = 0; i < 2; ++i) {
        for (base::PatchGeometry* g : tiles[i]->getVisibleList()) EXPECT_TRUE(logs[i].live.count(g));
    }

    // Far above, everything falls back to the minimum depth
    EXPECT_LT(settle(far), 100);
    checkAll("far");
    // Patches at the minimum depth never merge, so their children stay
    for (Patch* p : leaves(all())) EXPECT_EQ(p->getDepth(), 2);
}

TEST_F(TwoTiles, EveryUpdateIsBounded) {
    const Camera far = camera(vec3(256, 20000, 128), vec3(256, 0, 129));
    // A fresh tile decides on its first update and acts on the second
    CallbackLog log; // outlives the tile, whose destructor reports to it
    Landscape fresh(vec3(0, 0, 512), 256);
    log.attach(fresh);
    fresh.setLimits(3, 8, 100);
    fresh.setHeightFunction(heightFunction(hills));
    EXPECT_EQ(log.created, 1);
    fresh.update(&far);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(fresh.getStats().splitQueue, 1u);
    fresh.update(&far); // the root
    EXPECT_EQ(log.created, 5);
    fresh.update(&far); // its four children
    EXPECT_EQ(log.created, 21);
    // Sixteen leaves below the minimum depth queue up; ten are split
    EXPECT_EQ(fresh.getStats().splitQueue, 16u);
    fresh.update(&far);
    EXPECT_EQ(log.created, 61);
    fresh.update(&far);
    EXPECT_EQ(log.created, 85);
    EXPECT_EQ(checkTree(fresh.getRoot()), "");

    // Without the minimum, all sixteen depth-2 parents may merge; ten a frame
    fresh.setLimits(0, 8, 100);
    fresh.update(&far);
    EXPECT_EQ(fresh.getStats().mergeQueue, 16u);
    fresh.update(&far);
    EXPECT_EQ(log.destroyed, 40);
    fresh.update(&far); // the rest, and the parents whose children all merged
    EXPECT_EQ(log.destroyed, 72);
    EXPECT_EQ(checkTree(fresh.getRoot()), "");
}

TEST_F(TwoTiles, VisiblePatchesSplitFirstThenByScreenError) {
    // Sixteen leaves below the minimum depth all ask for a split; a narrow
    // camera sees a few of them. The ten split first are the visible ones,
    // then the invisible ones by descending screen error.
    Landscape l(vec3(0, 0, 512), 256);
    l.setLimits(3, 8, 100);
    l.setHeightFunction(heightFunction(hills));
    const Camera c = camera(vec3(216, 60, 800), vec3(196, 0, 710), 25);
    for (int i = 0; i < 3; ++i) l.update(&c);
    ASSERT_EQ(l.getStats().splitQueue, 16u);

    std::vector<std::pair<float, Patch*>> keys;
    int visible = 0;
    for (Patch* p : l.getSplitQueue()) {
        const bool seen = c.testBox(p->getBounds(), Camera::ALL_PLANES) != 0;
        visible += seen;
        keys.push_back({(seen ? 100.0f : 0.0f) + p->getScreenError(&c), p});
    }
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, 10);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    ASSERT_GT(keys[9].first, keys[10].first) << "the tenth and eleventh keys must differ";
    // A visible patch's key need not exceed every invisible one's: an
    // invisible error above 100 can win
    l.update(&c);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].second->isSplit(), i < 10) << i;
}

TEST_F(TwoTiles, MergeKeepsNeighboursWithinTheLevelDifference) {
    // Patch a (child 0 of the left root) split once; its +x neighbour b split
    // down to depth 4 along the shared side. a may merge only when b's deepest
    // leaf there is less than three levels below a.
    Landscape& t = *tiles[0];
    Patch* root = t.getRoot();
    const Camera far = camera(vec3(256, 20000, 128), vec3(256, 0, 129));
    t.update(&far);
    t.update(&far); // the minimum depth splits the root
    ASSERT_TRUE(root->isSplit());
    Patch* a = root->getChild(0);
    Patch* b = root->getChild(1);
    a->split();
    b->split();
    b->getChild(0)->split();
    b->getChild(0)->getChild(0)->split();
    ASSERT_EQ(b->getEdgeDepth(0), 4);
    EXPECT_EQ(checkTree(root), "");

    EXPECT_FALSE(a->merge()) << "would leave depth 1 beside depth 4";
    EXPECT_TRUE(a->isSplit());
    EXPECT_TRUE(b->getChild(0)->getChild(0)->merge());
    EXPECT_EQ(b->getEdgeDepth(0), 3);
    EXPECT_TRUE(a->merge()) << "depth 1 beside depth 3 is allowed";
    EXPECT_FALSE(a->isSplit());
    EXPECT_FALSE(a->merge()) << "a leaf has nothing to merge";
    EXPECT_EQ(checkTree(root), "");
    EXPECT_FALSE(root->merge()) << "a child is still split";

    // A split forces coarser neighbours to follow: splitting down to depth 5
    // beside a leaf of depth 1 drags it down to depth 2.
    Patch* p = b;
    while (p->getDepth() < 5) {
        p->split();
        p = p->getChild(0);
    }
    EXPECT_TRUE(a->isSplit());
    EXPECT_LE(largestStep(leaves(all())), Landscape::MAX_LEVEL_DIFFERENCE);
    EXPECT_EQ(checkTree(root), "");
}

TEST_F(TwoTiles, LinkingAndUnlinkingTiles) {
    // Two more tiles split down to depths 2 and 3: linking them links every
    // pair of facing patches and marks the linked leaves on both sides for
    // stitching, so the deeper side bends its edge to the coarser one.
    Landscape a(vec3(0, 0, 256), 256), b(vec3(256, 0, 256), 256);
    const Camera away = camera(vec3(0, 1e5f, 0), vec3(0, 0, 1));
    for (Landscape* l : {&a, &b}) {
        l->setLimits(3, 8, 100); // nothing merges by itself
        l->setHeightFunction(heightFunction(hills));
        std::vector<Patch*> todo = {l->getRoot()};
        const int depth = l == &a ? 2 : 3;
        while (!todo.empty()) {
            Patch* p = todo.back();
            todo.pop_back();
            if (p->getDepth() == depth) continue;
            p->split();
            for (int q = 0; q < 4; ++q) todo.push_back(p->getChild(q));
        }
        l->update(&away); // stitches, and clears the dirty lists
    }
    ASSERT_TRUE(a.getDirtyList().empty());
    ASSERT_TRUE(b.getDirtyList().empty());
    b.setAdjacent(&a, 0);
    Patch* ra = a.getRoot();
    Patch* rb = b.getRoot();
    EXPECT_EQ(rb->getAdjacent(0), ra);
    EXPECT_EQ(ra->getAdjacent(1), rb);
    // Every patch of a's +x column faces its equal in b's -x column
    std::vector<Patch*> column;
    for (Patch* p : {ra->getChild(1), ra->getChild(3)})
        for (int q : {1, 3}) column.push_back(p->getChild(q));
    for (Patch* p : column) {
        ASSERT_NE(p->getAdjacent(1), nullptr);
        EXPECT_EQ(p->getAdjacent(1)->getAdjacent(0), p);
        EXPECT_EQ(p->getAdjacent(1)->getCorner(0), p->getCorner(1));
        EXPECT_TRUE(p->getDirtyEdges() & 2) << "a's side facing b was linked across tiles";
        for (int q : {0, 2}) EXPECT_TRUE(p->getAdjacent(1)->getChild(q)->getDirtyEdges() & 1);
    }
    a.update(&away);
    b.update(&away);
    EXPECT_EQ(checkCracks(leaves({&a, &b})), "");
    EXPECT_EQ(checkTree(ra), "");
    EXPECT_EQ(checkTree(rb), "");

    // Unlinking clears both directions all the way down; a second unlink does nothing
    b.setAdjacent(nullptr, 0);
    b.setAdjacent(nullptr, 0);
    for (Patch* p : column) EXPECT_EQ(p->getAdjacent(1), nullptr);
    EXPECT_EQ(rb->getAdjacent(0), nullptr);

    // Unsplit roots link without marking anything
    const Camera far = camera(vec3(256, 20000, 512), vec3(256, 0, 513));
    Landscape c(vec3(0, 0, 512), 256), d(vec3(256, 0, 512), 256);
    c.setHeightFunction(heightFunction(hills));
    d.setHeightFunction(heightFunction(hills));
    c.update(&far);
    d.update(&far);
    d.setAdjacent(&c, 0);
    EXPECT_TRUE(c.getDirtyList().empty());
    EXPECT_TRUE(d.getDirtyList().empty());
    // A tile deleted while linked lets go of its neighbour
    {
        Landscape e(vec3(0, 0, 768), 256);
        e.setHeightFunction(heightFunction(hills));
        e.setAdjacent(&c, 2);
        EXPECT_EQ(c.getRoot()->getAdjacent(3), e.getRoot());
    }
    EXPECT_EQ(c.getRoot()->getAdjacent(3), nullptr);
}

TEST_F(TwoTiles, CallbacksAndWarnings) {
    // forEachPatch visits children before their parent, every patch once
    std::vector<base::PatchGeometry*> order;
    Landscape::GeometryCallback visit;
    visit.bind([&](base::PatchGeometry* g) { order.push_back(g); });
    Patch* root = tiles[0]->getRoot();
    root->split();
    root->getChild(2)->split();
    EXPECT_EQ(tiles[0]->forEachPatch(visit), 9u);
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(order[0], &root->getChild(0)->getGeometry());
    EXPECT_EQ(order[2], &root->getChild(2)->getChild(0)->getGeometry());
    EXPECT_EQ(order[6], &root->getChild(2)->getGeometry());
    EXPECT_EQ(order[8], &root->getGeometry());

    const struct {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"second height function", [&] { tiles[0]->setHeightFunction(heightFunction(hills)); },
         "Warning: Terrain height function changed\n"},
        {"late callbacks", [&] { logs[0].attach(*tiles[0]); },
         "Warning: Callbacks set after terrain geometry initialised\n"},
    };
    for (const auto& c : cases) {
        OutputCapture capture;
        c.call();
        EXPECT_EQ(capture.text(), c.message) << c.what;
    }
    // Neither warning disturbs the tree or the callbacks
    EXPECT_EQ(tiles[0]->getStats().patches, 9u);
    EXPECT_EQ(logs[0].created - logs[0].destroyed, 9);
}

} // namespace
