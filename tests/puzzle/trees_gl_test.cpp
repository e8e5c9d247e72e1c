// The forest of the running game: no tree stands in or reaches over the
// pyramid, and every trunk meets the ground as it is drawn, also far away
// where the terrain is drawn coarser than the height the trees stand on.
#include "demoworld.h"
// gtest (through demoworld.h) before the X11 headers: they define None.
#include "demo.h"
#include "gui/root.h"
#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "scene/cameras.h"
#include "window/window.h"
#include "world/foliage.h"
#include "world/foliagelayer.h"
#include "world/landscape.h"
#include "world/modelplacement.h"
#include "world/terraindrawable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class TreesGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world().game->isValid());
        ASSERT_TRUE(base::Game::getWindow()->makeCurrent());
        demo = std::make_unique<Demo>(&gui);
        // The level takes in the building at its first update
        demo->step(0);
        demo->step(0);
        ASSERT_EQ(demo->getTrees()->getLayerCount(), 2u);
        trees = dynamic_cast<base::FoliageInstanceLayer*>(demo->getTrees()->getLayer(0));
        ASSERT_NE(trees, nullptr);
        ASSERT_NE(trees->getMesh(), nullptr);
    }

    // The tree mesh's vertex positions
    std::vector<vec3> treeVertices() const {
        const base::HardwareVertexBuffer* buffer = trees->getMesh()->getVertexBuffer();
        const size_t offset = buffer->getFormat().findAttribute(base::POSITION).offset;
        std::vector<vec3> out;
        for (size_t i = 0; i < buffer->getVertexCount(); ++i) {
            const float* p = (const float*)((const char*)buffer->getVertex(i) + offset);
            out.push_back(vec3(p[0], p[1], p[2]));
        }
        return out;
    }

    // The height of the terrain as it is drawn now
    float drawnHeight(const vec3& p) const {
        for (int i = 0; i < Demo::TILE_COUNT; ++i) {
            const base::Landscape* land = demo->getTiles()[i].drawable->getLandscape();
            const vec3& o = land->getOrigin();
            if (p.x >= o.x && p.x < o.x + land->getSize() && p.z >= o.z && p.z < o.z + land->getSize())
                return land->getHeight(p.x, p.z);
        }
        ADD_FAILURE() << "no terrain under " << where(p);
        return 0;
    }

    gui::Root gui{640, 480};
    std::unique_ptr<Demo> demo;
    base::FoliageInstanceLayer* trees = nullptr;
};

TEST_F(TreesGL, NoTreeStandsInOrReachesOverThePyramid) {
    // How far a tree reaches sideways from its base, per unit of its scale,
    // and how high it stands
    float reach = 0, height = 0;
    for (const vec3& v : treeVertices()) {
        reach = std::max(reach, std::hypot(v.x, v.z));
        height = std::max(height, v.y);
    }
    ASSERT_GT(reach, 0.5f);
    std::vector<base::FoliageInstanceLayer::Instance> near;
    trees->getInstances(near, vec3(0, 0, 0), 40, true);
    ASSERT_GT(near.size(), 50u) << "no forest round the pyramid";
    Level* level = demo->getLevel();
    int inside = 0;
    for (const base::FoliageInstanceLayer::Instance& tree : near) {
        // A tree leans with the ground under it, its crown out over its base
        vec3 normal;
        demo->getTrees()->getNormal(tree.position, normal);
        const float lean = std::sqrt(std::max(0.0f, 1 - normal.y * normal.y));
        const float radius = (reach + height * lean) * tree.scale;
        // The column of ground the tree can cover, from above the pyramid
        // down to its base, swept against the building and its doors
        const float top = 30;
        Level::RayResult hit;
        if (level->intersect(Ray(vec3(tree.position.x, top, tree.position.z), vec3(0, -1, 0)), 1, radius,
                             top - tree.position.y, hit)) {
            ++inside;
            ADD_FAILURE() << "the tree at " << where(tree.position) << " of scale " << tree.scale << " touches "
                          << hit.object->getName() << " at " << where(hit.point);
        }
    }
    EXPECT_EQ(inside, 0);
}

// What the player sees in the vaults is the same with the trees hidden: the
// views from the middle of each vault into its two far corners
TEST_F(TreesGL, NoTreeShowsInsideTheVaults) {
    base::FPSCamera* camera = demo->getCamera();
    for (const float side : {-1.0f, 1.0f}) {
        const vec3 eye(side * 3.9f, -2.5f, -4.4f);
        camera->lookAt(eye, eye + vec3(0, 0, -1), vec3(0, 1, 0));
        // The forest grows round the camera before it is looked at
        for (int k = 0; k < 15; ++k) demo->step(0);
        for (const float corner : {0.25f, 7.5f}) {
            camera->lookAt(eye, vec3(side * corner, -3.5f, -7.5f), vec3(0, 1, 0));
            char name[48];
            snprintf(name, sizeof name, "vault-%s-%s.png", side < 0 ? "west" : "east", corner < 1 ? "in" : "out");
            const std::vector<unsigned char> seen = saveView(*demo, name);
            EXPECT_TRUE(showsAScene(seen)) << name << " shows no vault";
            trees->getNode()->setVisible(false);
            const std::vector<unsigned char> bare = saveView(*demo, nullptr);
            trees->getNode()->setVisible(true);
            size_t changed = 0;
            for (size_t p = 0; p + 2 < seen.size(); p += 3)
                changed += std::abs(seen[p] - bare[p]) + std::abs(seen[p + 1] - bare[p + 1]) +
                               std::abs(seen[p + 2] - bare[p + 2]) >
                           24;
            EXPECT_EQ(changed, 0u) << "trees show in " << name;
        }
    }
}

// The forest reaches 80 units out. Foliage that the view cannot see is left
// out of every pass: drawn on its own, with nothing in front of it, it would
// draw no pixel. Looking along the ground, up into the crowns, down at the
// grass and past the pyramid's side.
TEST_F(TreesGL, FoliageOutOfSightIsLeftOutAndWouldDrawNothing) {
    EXPECT_EQ(trees->getRange(), 80.0f);
    base::FPSCamera* camera = demo->getCamera();
    const auto eye = [](float x, float z, float above) { return vec3(x, terrainHeight(vec3(x, 0, z)) + above, z); };
    const struct View {
        const char* name;
        vec3 from, at;
    } views[] = {
        {"foliage-start.png", Demo::START, vec3(0, 0, 0)},
        {"foliage-hill.png", eye(-30, 25, 1.5f), eye(-60, 10, 4)},
        {"foliage-up.png", eye(40, -30, 1.5f), eye(41, -29, 30)},
        {"foliage-down.png", eye(30, 30, 1.5f), eye(31, 31, -10)},
        {"foliage-pyramid-side.png", eye(-16, -2, 1.5f), eye(-9, -12, 0)},
    };
    const auto setWorldVisible = [&](bool visible) {
        demo->getLevel()->setVisible(visible);
        for (int i = 0; i < Demo::TILE_COUNT; ++i) demo->getTiles()[i].node->setVisible(visible);
    };
    for (const View& v : views) {
        // Every cell in range generated and shown
        for (int k = 0; k < 40; ++k) {
            camera->lookAt(v.from, v.at, vec3(0, 1, 0));
            demo->step(0);
        }
        ASSERT_TRUE(showsAScene(saveView(*demo, v.name))) << v.name;
        std::vector<base::Drawable*> unseen, seen;
        for (size_t i = 0; i < demo->getTrees()->getLayerCount(); ++i)
            for (const auto& [cell, chunk] : demo->getTrees()->getLayer(i)->getChunks())
                if (chunk->drawable) (chunk->drawable->getQueue() == 3 ? unseen : seen).push_back(chunk->drawable);
        EXPECT_GT(unseen.size(), (unseen.size() + seen.size()) / 3) << v.name << ": most foliage lies out of sight";

        // The empty view, then the unseen foliage alone, drawn by the view
        setWorldVisible(false);
        for (base::Drawable* d : seen) d->setVisible(false);
        for (base::Drawable* d : unseen) d->setVisible(false);
        const std::vector<unsigned char> empty = saveView(*demo, nullptr);
        for (base::Drawable* d : unseen) {
            d->setVisible(true);
            // For this one frame only: handed back to the sort afterwards
            d->setSortedQueue(2);
        }
        const std::vector<unsigned char> alone = saveView(*demo, nullptr);
        size_t differ = 0;
        for (size_t p = 0; p < alone.size(); ++p) differ += alone[p] != empty[p];
        EXPECT_EQ(differ, 0u) << v.name << ": foliage left out that the view would show";
        // Back where the game put them, to be sorted on
        for (base::Drawable* d : unseen) d->setSortedQueue(3);
        setWorldVisible(true);
        for (base::Drawable* d : seen) d->setVisible(true);
    }
}

TEST_F(TreesGL, TrunksMeetTheGroundAsItIsDrawnFarAway) {
    // The trunk's lowest ring, square to its slightly leaning axis
    std::vector<vec3> vertices = treeVertices();
    float bottom = 1e9f;
    for (const vec3& v : vertices) bottom = std::min(bottom, v.y);
    std::vector<vec3> ring;
    for (const vec3& v : vertices)
        if (v.y < bottom + 0.05f) ring.push_back(v);
    ASSERT_GE(ring.size(), 3u);

    // Places where the coarse far terrain lies up to 1.3 below a tree's base
    const vec3 spots[] = {vec3(7, 0, 3), vec3(-128, 0, -132), vec3(97, 0, -132)};
    for (vec3 spot : spots) {
        spot.y = terrainHeight(spot) + 1.5f;
        // The terrain's detail and the forest's cells settle in a few dozen steps
        for (int i = 0; i < 60; ++i) {
            demo->getCamera()->lookAt(spot, spot + vec3(1, 0, 1), vec3(0, 1, 0));
            demo->step(0);
        }
        int shown = 0, off = 0;
        float worst = -1e9f;
        vec3 worstAt;
        for (const auto& [cell, chunk] : trees->getChunks()) {
            const base::HardwareVertexBuffer* records = chunk->current.instances;
            if (chunk->state != base::FoliageChunk::SHOWN || !records) continue;
            for (size_t i = 0; i < chunk->current.count; ++i) {
                const auto* r = (const base::FoliageInstanceLayer::Record*)records->getVertex(i);
                const vec3 base(r->loc[0], r->loc[1], r->loc[2]);
                const Quaternion turn(r->rot[3], r->rot[0], r->rot[1], r->rot[2]);
                ++shown;
                // Each tree stands at the game's ground height
                off += std::fabs(base.y - terrainHeight(base)) > 1e-3f;
                for (const vec3& v : ring) {
                    const vec3 p = base + turn * (v * r->loc[3]);
                    const float above = p.y - drawnHeight(p);
                    if (above > worst) worst = above, worstAt = base;
                }
            }
        }
        EXPECT_GT(shown, 500) << "the forest round " << where(spot) << " did not grow";
        EXPECT_EQ(off, 0) << off << " trees stand off the ground round " << where(spot);
        EXPECT_LT(worst, 0) << "seen from " << where(spot) << ", the trunk at " << where(worstAt) << " floats " << worst
                            << " above the ground";
    }
}

} // namespace

namespace {

// No blade of grass shows in the pyramid or through its walls: standing in
// the front doorway, the chamber and the doorway's walls look the same with
// the grass hidden. Outside, the grass still grows up to the walls.
TEST_F(TreesGL, NoGrassShowsInsideThePyramid) {
    srand(3);
    auto* grass = dynamic_cast<base::GrassLayer*>(demo->getTrees()->getLayer(1));
    ASSERT_NE(grass, nullptr);
    base::FPSCamera* camera = demo->getCamera();
    auto changedByGrass = [&](const vec3& eye, const vec3& at, const char* name) {
        // The grass grows round the camera before it is looked at
        for (int k = 0; k < 15; ++k) {
            camera->lookAt(eye, at, vec3(0, 1, 0));
            demo->step(0);
        }
        camera->lookAt(eye, at, vec3(0, 1, 0));
        const std::vector<unsigned char> seen = saveView(*demo, name);
        grass->getNode()->setVisible(false);
        const std::vector<unsigned char> bare = saveView(*demo, nullptr);
        grass->getNode()->setVisible(true);
        size_t changed = 0;
        for (size_t p = 0; p + 2 < seen.size(); p += 3)
            changed += std::abs(seen[p] - bare[p]) + std::abs(seen[p + 1] - bare[p + 1]) +
                           std::abs(seen[p + 2] - bare[p + 2]) >
                       24;
        return changed;
    };
    // In the doorway of the +z face, its floor at the chamber's height
    const vec3 doorway(0, -2.5f, 8.4f);
    const struct View {
        const char* name;
        vec3 at;
    } inside[] = {
        {"doorway-in.png", vec3(0, -3.8f, 2)},
        {"doorway-floor.png", vec3(0, -4, 6.5f)},
        {"doorway-west-wall.png", vec3(-1.1f, -3.2f, 7)},
        {"doorway-east-wall.png", vec3(1.1f, -3.2f, 7)},
        {"chamber-west.png", vec3(-4, -3.9f, 4)},
        {"chamber-east.png", vec3(4, -3.9f, 4)},
    };
    for (const View& v : inside) EXPECT_EQ(changedByGrass(doorway, v.at, v.name), 0u) << "grass shows in " << v.name;

    // Out of the doorway, looking at the ground before the pyramid's face
    EXPECT_GT(changedByGrass(vec3(0, -1, 15), vec3(0, -3, 10.5f), "doorway-outside.png"), 2000u)
        << "no grass grows outside";
}

} // namespace

namespace {

// Flat ground high above the world, where nothing else stands
class FlatGround : public base::FoliageSystem {
public:
    static constexpr float HEIGHT = 50;
    FlatGround() : base::FoliageSystem(0) {}
    void getHeight(const vec3& p, vec3& ground, float& height) const override {
        height = HEIGHT;
        ground = vec3(p.x, HEIGHT, p.z);
    }
    void getNormal(const vec3&, vec3& normal) const override { normal = vec3(0, 1, 0); }
};

// The blades in the grass texture stand at most two thirds of its height:
// nothing of a blade shows in the top of its quad. Seen from below the
// quads' top edges across flat ground, no grass shows above the horizon
// (the texture's transparent top must not take in its opaque roots).
TEST_F(TreesGL, GrassShowsNothingAtTheTopOfItsBlades) {
    // The grass alone, in front of the cleared screen
    demo->getLevel()->setVisible(false);
    demo->getTrees()->setVisible(false);
    for (int i = 0; i < Demo::TILE_COUNT; ++i) demo->getTiles()[i].node->setVisible(false);
    auto* ground = new FlatGround();
    auto* grass = new base::GrassLayer(8, 20);
    grass->setMaterial(base::getMaterial("grass.mat", 0, nullptr));
    grass->setDensity(2.0f);
    ground->addLayer(grass);
    demo->getScene()->getRoot()->addChild(ground);

    // The eye below the quads' tops (a blade of scale 1 is 1 high) and above
    // the tallest blade, looking level along x
    const vec3 eye(100, FlatGround::HEIGHT + 0.85f, 100);
    demo->getCamera()->lookAt(eye, eye + vec3(1, 0, 0.3f), vec3(0, 1, 0));
    for (int k = 0; k < 10; ++k) ground->update(eye);
    size_t cells = 0;
    for (const auto& [cell, chunk] : grass->getChunks()) cells += chunk->drawable != nullptr;
    ASSERT_GE(cells, 25u);

    const std::vector<unsigned char> seen = saveView(*demo, "grass-tops.png");
    ground->setVisible(false);
    const std::vector<unsigned char> bare = saveView(*demo, nullptr);
    // Rows from the bottom; the horizon is the middle row. Within two rows
    // of it lie the tips of blades far away.
    const int width = 640, height = 480;
    size_t below = 0, above = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t p = (size_t(y) * width + x) * 3;
            const bool grassHere = std::abs(seen[p] - bare[p]) + std::abs(seen[p + 1] - bare[p + 1]) +
                                       std::abs(seen[p + 2] - bare[p + 2]) >
                                   24;
            if (y < height / 2 - 2) below += grassHere;
            if (y > height / 2 + 2) above += grassHere;
        }
    }
    EXPECT_GT(below, size_t(width * height / 10)) << "no grass grows";
    EXPECT_EQ(above, 0u) << "grass drawn above the tallest blade";
}

} // namespace

namespace {

// One leaf card of the tree, at the angles an eye meets it across the
// crowns: turned to within a few degrees of edge-on, against the cleared
// screen, it draws no line of pixels (the leaves in so thin a sliver, or the
// other parts of the tree's texture that its coarse levels take in, line up
// as dots across the sky); turned towards the eye it shows its leaves.
TEST_F(TreesGL, ALeafCardSeenAlmostEdgeOnDrawsNoLine) {
    demo->getLevel()->setVisible(false);
    demo->getTrees()->setVisible(false);
    for (int i = 0; i < Demo::TILE_COUNT; ++i) demo->getTiles()[i].node->setVisible(false);

    // The tree's vertices, and the triangles that take their texture from
    // the leaf cards' quarter of it, in pairs: one card after another
    const base::Mesh* tree = trees->getMesh();
    base::HardwareVertexBuffer* vertices = tree->getVertexBuffer();
    const size_t uvAt = vertices->getFormat().findAttribute(base::TEXCOORD).offset;
    const size_t positionAt = vertices->getFormat().findAttribute(base::POSITION).offset;
    auto uv = [&](unsigned i) {
        const float* t = (const float*)((const char*)vertices->getVertex(i) + uvAt);
        return vec2(t[0], t[1]);
    };
    auto position = [&](unsigned i) {
        const float* p = (const float*)((const char*)vertices->getVertex(i) + positionAt);
        return vec3(p[0], p[1], p[2]);
    };
    std::vector<uint16_t> card;
    for (uint32_t t = 0; t + 2 < tree->getIndexCount() && card.size() < 6; t += 3) {
        bool leaves = true;
        for (int k = 0; k < 3; ++k) {
            const vec2 c = uv(tree->getIndexBuffer()->getIndex(t + k));
            leaves = leaves && c.x > 0.5f && c.y < 0.5f;
        }
        if (leaves)
            for (int k = 0; k < 3; ++k) card.push_back((uint16_t)tree->getIndexBuffer()->getIndex(t + k));
    }
    ASSERT_EQ(card.size(), 6u) << "no leaf card in the tree";

    // That card alone, lowered below the height where the wind bends the
    // tree, so that it stays flat
    auto* lowered = new base::HardwareVertexBuffer();
    lowered->setFormat(vertices->getFormat());
    const size_t stride = vertices->getFormat().getStride();
    lowered->copyData(vertices->getVertex(0), vertices->getVertexCount(), stride);
    float top = -1e9f;
    for (uint16_t i : card) top = std::max(top, position(i).y);
    for (size_t i = 0; i < lowered->getVertexCount(); ++i)
        ((float*)((char*)lowered->getVertex(i) + positionAt))[1] -= top;
    auto* indices = new base::HardwareIndexBuffer();
    indices->copyData(card.data(), card.size());
    base::Mesh mesh;
    mesh.setVertexBuffer(lowered);
    mesh.setIndexBuffer(indices);

    // One such card standing on flat ground, the rest of the layer removed
    // Leaves the scene before the card's mesh goes
    auto unlink = [this](FlatGround* g) {
        demo->getScene()->getRoot()->removeChild(g);
        delete g;
    };
    std::unique_ptr<FlatGround, decltype(unlink)> owner(new FlatGround(), unlink);
    FlatGround* ground = owner.get();
    auto* layer = new base::FoliageInstanceLayer(8, 16);
    layer->setMesh(&mesh);
    layer->setMaterial(base::getMaterial("Tree", 0, "instanced.mat"));
    layer->setDensity(0.05f);
    ground->addLayer(layer);
    demo->getScene()->getRoot()->addChild(ground);
    const vec3 spot(100, FlatGround::HEIGHT, 100);
    for (int k = 0; k < 10; ++k) ground->update(spot);
    std::vector<base::FoliageInstanceLayer::Instance> all;
    layer->getInstances(all, spot, 40, true);
    ASSERT_GT(all.size(), 1u);
    std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
        return (a.position - spot).length() < (b.position - spot).length();
    });
    for (size_t i = 1; i < all.size(); ++i) layer->removeInstance(all[i]);
    for (int k = 0; k < 10; ++k) ground->update(spot);
    // Where the card stands: its one instance record
    const base::FoliageInstanceLayer::Record* record = nullptr;
    for (const auto& [cell, chunk] : layer->getChunks())
        if (chunk->state == base::FoliageChunk::SHOWN && chunk->current.instances && chunk->current.count)
            record = (const base::FoliageInstanceLayer::Record*)chunk->current.instances->getVertex(0);
    ASSERT_NE(record, nullptr);
    const vec3 base(record->loc[0], record->loc[1], record->loc[2]);
    const Quaternion turn(record->rot[3], record->rot[0], record->rot[1], record->rot[2]);
    auto world = [&](uint16_t i) {
        vec3 p = position(i);
        p.y -= top;
        return base + turn * (p * record->loc[3]);
    };
    const vec3 a = world(card[0]), b = world(card[1]), c = world(card[2]);
    vec3 normal = (b - a).cross(c - a);
    normal = normal / normal.length();
    vec3 across = b - a;
    across = across / across.length();
    vec3 centre;
    for (uint16_t i : card) centre += world(i) * (1.0f / 6);

    ground->setVisible(false);
    const std::vector<unsigned char> bare = saveView(*demo, nullptr);
    ground->setVisible(true);
    struct Case {
        float degrees, distance;
        bool shows;
    };
    // Near the eye, a card some degrees from edge-on is still several
    // pixels thick: its leaves line up into streaks all the same
    const Case cases[] = {{0.5f, 6, false}, {1, 6, false},    {2, 6, false}, {1, 20, false},
                          {2, 20, false},   {1, 2.5f, false}, {60, 6, true}, {60, 20, true},
                          {4, 3, false},    {8, 3, false},    {20, 6, true}};
    for (const Case& k : cases) {
        const float r = k.degrees * float(PI) / 180;
        // Cards are drawn from their front alone: edge-on, both sides
        for (const float side : {1.0f, -1.0f}) {
            if (k.shows && side < 0) continue;
            const vec3 eye = centre + (normal * (side * std::sin(r)) - across * std::cos(r)) * k.distance;
            demo->getCamera()->lookAt(eye, centre, vec3(0, 1, 0));
            char name[64];
            snprintf(name, sizeof name, "leafcard-%g-%g-%s.png", k.degrees, k.distance, side > 0 ? "front" : "back");
            const std::vector<unsigned char> seen = saveView(*demo, name);
            size_t drawn = 0;
            for (size_t p = 0; p + 2 < seen.size(); p += 3)
                drawn += std::abs(seen[p] - bare[p]) + std::abs(seen[p + 1] - bare[p + 1]) +
                             std::abs(seen[p + 2] - bare[p + 2]) >
                         24;
            if (k.shows)
                EXPECT_GT(drawn, 30u) << name << ": the card shows no leaves (" << drawn << " pixels)";
            else
                EXPECT_EQ(drawn, 0u) << name << ": the card draws a line (" << drawn << " pixels)";
        }
    }
}

} // namespace
