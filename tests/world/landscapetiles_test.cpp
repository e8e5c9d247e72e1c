// Four tiles around the origin, refined by a camera walking over their shared
// corner the way the game drives them: one update per tile per frame.
#include "sanitized.h"
#include "terrain_helpers.h"

#include <memory>

using namespace terraintest;

namespace {

struct FourTiles : ::testing::Test {
    std::unique_ptr<Landscape> tiles[4];

    // Fine detail inside the last tile only, so its border leaves go deeper
    // than their neighbours': its splits relink and mark leaves of the tiles
    // that had their update earlier in the frame.
    static float roughCorner(const vec3& p) {
        const float detail = p.x > 0 && p.z > 0 ? 3 * sinf(p.x * 1.3f) * sinf(p.z * 1.3f) : 0;
        return hills(p) + detail;
    }

    void build(float (*height)(const vec3&)) {
        // Built and linked in the game's order: each new tile to the ones before it
        for (int i = 0; i < 4; ++i) {
            const int x = (i & 1) - 1, z = (i >> 1) - 1;
            tiles[i] = std::make_unique<Landscape>(vec3(256.0f * x, 0, 256.0f * z), 256);
            tiles[i]->setHeightFunction(heightFunction(height));
            tiles[i]->setMaxError(4);
            tiles[i]->setLimits(1, 8, 1048576);
            for (int j = 0; j < i; ++j) {
                const int ox = (j & 1) - 1, oz = (j >> 1) - 1;
                if (oz == z && ox == x - 1) tiles[i]->setAdjacent(tiles[j].get(), 0);
                if (ox == x && oz == z - 1) tiles[i]->setAdjacent(tiles[j].get(), 2);
            }
        }
    }

    std::vector<Landscape*> all() { return {tiles[0].get(), tiles[1].get(), tiles[2].get(), tiles[3].get()}; }

    // As the game does it: each tile updates, then collects what it draws
    void frame(const base::Camera& c) {
        for (auto& t : tiles) {
            t->update(&c);
            t->getVisiblePatches(&c);
        }
    }

    // Visible geometry that is not a leaf's: drawn coarser than what the
    // neighbours stitched to
    int drawnInnerPatches() {
        std::vector<Patch*> everything;
        for (auto& t : tiles) collectAll(t->getRoot(), everything);
        std::set<const PatchGeometry*> inner;
        for (Patch* p : everything)
            if (p->isSplit()) inner.insert(&p->getGeometry());
        int count = 0;
        for (auto& t : tiles)
            for (const PatchGeometry* g : t->getVisibleList()) count += (int)inner.count(g);
        return count;
    }
};

} // namespace

TEST_F(FourTiles, SharedEdgesStayClosedWhileTheCameraWalks) {
    build(roughCorner);
    const vec3 path[] = {vec3(3, 4, 3), vec3(-20, 6, 5), vec3(0.5f, 2, -9)};
    for (const vec3& at : path) {
        const base::Camera c = camera(at, vec3(0, 0, 0));
        // Under the sanitizers the first 8 frames at each place: by then the
        // tiles have split to their deepest level, and every line the 15
        // reach has run
        for (int i = 0; i < runLength(15, 8); ++i) {
            frame(c);
            // What is drawn after every frame, not only once the tree has settled
            const std::vector<Patch*> leafs = leaves(all());
            EXPECT_LE(largestStep(leafs), Landscape::MAX_LEVEL_DIFFERENCE) << at.x << "," << at.z;
            ASSERT_EQ(checkCracks(leafs), "") << "camera at " << at.x << "," << at.z << " frame " << i;
            ASSERT_EQ(drawnInnerPatches(), 0) << "camera at " << at.x << "," << at.z << " frame " << i;
        }
    }
}

// A tile that has collected its visible patches and then has a leaf split
// from beside it (a forced split) draws the children the neighbour now
// stitches to, not the stale coarse leaf.
TEST(TileBorders, SplitForcedFromTheNextTileReachesTheDrawnList) {
    Landscape a(vec3(0, 0, 0), 256), b(vec3(256, 0, 0), 256);
    for (Landscape* l : {&a, &b}) l->setHeightFunction(heightFunction(hills));
    b.setAdjacent(&a, 0);
    const base::Camera above = camera(vec3(256, 800, 128), vec3(256, 0, 129));
    ASSERT_EQ(a.getVisiblePatches(&above), 1u);

    // Four levels down along the shared border of b: a's root must split
    Patch* p = b.getRoot();
    for (int depth = 0; depth < 4; ++depth) {
        p->split();
        p = p->getChild(0);
    }
    ASSERT_TRUE(a.getRoot()->isSplit());
    std::set<const PatchGeometry*> drawn(a.getVisibleList().begin(), a.getVisibleList().end());
    EXPECT_EQ(drawn.count(&a.getRoot()->getGeometry()), 0u);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(drawn.count(&a.getRoot()->getChild(q)->getGeometry()), 1u) << q;
}

// A tile streamed in beside a refined one: the refined tile's border leaves
// were stitched as the terrain's outer edge and must follow the new link.
TEST(TileBorders, LinkingANewTileRestitchesTheRefinedOnesBorder) {
    const base::Camera far = camera(vec3(5000, 4000, 5000), vec3(5001, 4000, 5001));
    Landscape refined(vec3(0, 0, 0), 256), fresh(vec3(-256, 0, 0), 256);
    refined.setHeightFunction(heightFunction(hills));
    // Down to depth 5 along the border: the new tile must refine to within the
    // level difference, or the stitch step outgrows its grid
    Patch* p = refined.getRoot();
    for (int depth = 0; depth < 5; ++depth) {
        p->split();
        p = p->getChild(0);
    }
    refined.update(&far);

    fresh.setHeightFunction(heightFunction(hills));
    fresh.setAdjacent(&refined, 1);
    fresh.update(&far);
    const std::vector<Patch*> all = leaves({&refined, &fresh});
    EXPECT_LE(largestStep(all), Landscape::MAX_LEVEL_DIFFERENCE);
    EXPECT_EQ(checkCracks(all), "");
    EXPECT_EQ(checkTree(fresh.getRoot()), "");
}
