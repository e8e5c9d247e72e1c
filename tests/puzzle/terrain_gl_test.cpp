// Terrain tiles in a real context: each tile samples the game's height
// function at its cell, links with the tiles beside it and is rebuilt in place
// as the player streams across the world.
#include "gltest.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "terrain.h"
#include "world/landscape.h"
#include "world/terraindrawable.h"

#include <gtest/gtest.h>

#include <string>

using base::Landscape;
using base::Patch;
using base::PatchGeometry;

namespace {

std::string glErrors() {
    std::string errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) errors += std::to_string(e) + " ";
    return errors;
}

class TerrainTileGL : public gltest::GLTest {
protected:
    static constexpr int COUNT = 4;
    base::Material material;
    base::SceneNode nodes[COUNT];
    TerrainTile tiles[COUNT];

    void SetUp() override {
        gltest::GLTest::SetUp();
        glErrors();
        for (int i = 0; i < COUNT; ++i) tiles[i].node = &nodes[i];
    }
    void TearDown() override {
        for (TerrainTile& t : tiles) {
            releaseTerrainTile(t);
            EXPECT_EQ(t.drawable, nullptr);
            EXPECT_EQ(t.node->getDrawableCount(), 0u);
        }
        EXPECT_EQ(glErrors(), "");
    }

    void build(int index, int x, int z) { buildTerrainTile(tiles[index], x, z, tiles, COUNT, &material); }
    static Landscape* landscape(const TerrainTile& t) { return t.drawable->getLandscape(); }
    static Patch* root(const TerrainTile& t) { return landscape(t)->getRoot(); }
};

TEST_F(TerrainTileGL, SamplesTheGroundAtItsCell) {
    build(0, -1, 2);
    const TerrainTile& t = tiles[0];
    ASSERT_NE(t.drawable, nullptr);
    EXPECT_EQ(t.x, -1);
    EXPECT_EQ(t.z, 2);
    EXPECT_TRUE(t.node->hasDrawable(t.drawable));
    EXPECT_EQ(t.drawable->getMaterial(), &material);
    EXPECT_FALSE(t.drawable->getAutoLod());
    Landscape* l = landscape(t);
    EXPECT_EQ(l->getOrigin().x, -256.0f);
    EXPECT_EQ(l->getOrigin().z, 512.0f);
    EXPECT_EQ(l->getSize(), 256.0f);
    EXPECT_EQ(l->getMaxError(), 4.0f);
    EXPECT_EQ(l->getMinDepth(), 1u);
    EXPECT_EQ(l->getMaxDepth(), 8u);
    EXPECT_EQ(l->getPatchLimit(), 1048576u);
    // The node is not moved: the landscape alone places the cell
    EXPECT_EQ(t.node->getPosition(), vec3());

    // Split a few levels down one corner; every vertex of every patch is the
    // height function at its own position, inside the cell
    Patch* p = root(t);
    for (int level = 0; level < 3; ++level) {
        p->split();
        p = p->getChild(3);
    }
    int vertices = 0;
    Landscape::GeometryCallback check;
    check.bind([&vertices](PatchGeometry* g) {
        for (size_t i = 0; i < g->vertexCount; ++i) {
            const float* v = g->vertices + 6 * i;
            ASSERT_GE(v[0], -256.0f);
            ASSERT_LE(v[0], 0.0f);
            ASSERT_GE(v[2], 512.0f);
            ASSERT_LE(v[2], 768.0f);
            ASSERT_EQ(v[1], terrainHeight(vec3(v[0], 0, v[2]))) << v[0] << " " << v[2];
            ++vertices;
        }
    });
    EXPECT_GE(l->forEachPatch(check), 13u);
    EXPECT_GE(vertices, 13 * 81);
}

TEST_F(TerrainTileGL, LinksNeighboursAndRelinksWhenRebuilt) {
    build(0, 0, 0);
    build(1, 1, 0);
    build(2, 0, 1);
    build(3, 1, 1);
    // Side 0 -x, 1 +x, 2 -z, 3 +z; diagonals stay apart
    struct Link {
        int tile, side, other;
    };
    const Link links[] = {{0, 1, 1}, {0, 3, 2}, {1, 0, 0}, {1, 3, 3}, {2, 1, 3}, {2, 2, 0}, {3, 0, 2}, {3, 2, 1}};
    const Link open[] = {{0, 0, -1}, {0, 2, -1}, {1, 1, -1}, {1, 2, -1},
                         {2, 0, -1}, {2, 3, -1}, {3, 1, -1}, {3, 3, -1}};
    for (const Link& k : links) EXPECT_EQ(root(tiles[k.tile])->getAdjacent(k.side), root(tiles[k.other])) << k.tile;
    for (const Link& k : open) EXPECT_EQ(root(tiles[k.tile])->getAdjacent(k.side), nullptr) << k.tile;

    // Same cell again: a new landscape, linked exactly as before
    build(0, 0, 0);
    EXPECT_EQ(tiles[0].node->getDrawableCount(), 1u);
    EXPECT_TRUE(tiles[0].node->hasDrawable(tiles[0].drawable));
    for (const Link& k : links) EXPECT_EQ(root(tiles[k.tile])->getAdjacent(k.side), root(tiles[k.other])) << k.tile;

    // Stream the far corner over to the -x side: its old neighbours let go,
    // its new one takes it
    build(3, -1, 0);
    EXPECT_EQ(root(tiles[1])->getAdjacent(3), nullptr);
    EXPECT_EQ(root(tiles[2])->getAdjacent(1), nullptr);
    EXPECT_EQ(root(tiles[3])->getAdjacent(1), root(tiles[0]));
    EXPECT_EQ(root(tiles[0])->getAdjacent(0), root(tiles[3]));
    EXPECT_EQ(root(tiles[3])->getAdjacent(3), nullptr);
    EXPECT_EQ(root(tiles[3])->getAdjacent(2), nullptr);
    EXPECT_EQ(landscape(tiles[3])->getOrigin().x, -256.0f);
    EXPECT_EQ(tiles[3].node->getDrawableCount(), 1u);
}

} // namespace
