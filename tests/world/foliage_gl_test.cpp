// Foliage in a real context: cells streamed around a moving viewer, handed
// to drawables, drawn, and regenerated after removals.
#include "foliage_helpers.h"
#include "offscreen.h"
#include "model/shapes.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "scene/shadervars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

using base::FoliageChunk;
using base::FoliageInstanceLayer;
using base::GrassLayer;
using foliagetest::bytes;
using foliagetest::Ground;

namespace {

// Grass has no data per instance: its vertices are placed by the transform alone.
const char* const grassVertex = "#version 330\n"
                                "in vec3 vertex;\n"
                                "uniform mat4 transform;\n"
                                "void main() { gl_Position = transform * vec4(vertex, 1.0); }\n";

// Places one instance: the vertex is scaled by loc.w, turned by the quaternion rot and moved to
// loc.xyz. turn() needs a unit quaternion. With q = (0, 1, 0, 0), half a turn about y, the vector
// (1, 0, 0) gives t = (0, 0, -2) and ends as (-1, 0, 0).
const char* const treeVertex =
    "#version 330\n"
    "in vec3 vertex;\n"
    "in vec4 loc;\n"
    "in vec4 rot;\n"
    "uniform mat4 transform;\n"
    "vec3 turn(vec4 q, vec3 v) {\n"
    "    vec3 t = 2.0 * cross(q.xyz, v);\n"
    "    return v + q.w * t + cross(q.xyz, t);\n"
    "}\n"
    "void main() { gl_Position = transform * vec4(loc.xyz + turn(rot, vertex * loc.w), 1.0); }\n";

const char* const colourFragment = "#version 330\n"
                                   "uniform vec4 colour;\n"
                                   "out vec4 buf0;\n"
                                   "void main() { buf0 = colour; }\n";

// A material of one pass drawing a flat colour; it owns its program, which
// outlives the material
struct FlatMaterial {
    base::OwningShader shader;
    base::Material material;
    FlatMaterial(const char* vertex, const Colour& colour) : shader(base::Shader::create(vertex, colourFragment)) {
        base::Pass* pass = material.addPass();
        pass->setShader(shader.get());
        pass->getVariables().setVec4("colour", colour.r, colour.g, colour.b, colour.a);
        pass->getVariables().setAuto("transform", base::AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
        // Flat blades and box faces must show from either side, or a pixel could stay black
        // although something stands there.
        pass->state.cull = base::RenderStateFlags::CULL_NONE;
        // EXPECT and not ASSERT, because an ASSERT returns from the function and cannot be used in
        // a constructor.
        EXPECT_NE(pass->compile(), base::Pass::FAILED);
    }
};

struct MeshDeleter {
    void operator()(base::Mesh* m) const { delete m; }
};

class FoliageGL : public gltest::GLTest {
protected:
    // With 80 world units across 128 pixels, one unit is 1.6 pixels.
    static constexpr int SIZE = 128;
    static constexpr float HALF = 40; // world units from the centre to an edge

    void SetUp() override {
        gltest::GLTest::SetUp();
        // Drops errors left by earlier tests, so the check in TearDown speaks of this test only.
        gltest::glErrors();
        view = std::make_unique<gltest::Offscreen>(SIZE, SIZE);
        ASSERT_TRUE(view->isComplete());
    }
    void TearDown() override {
        // Released before the check, so errors from freeing the target are caught too.
        view.reset();
        EXPECT_EQ(gltest::glErrors(), "");
    }

    // Looking straight down on the ground: screen x is world x, screen up is
    // world -z
    void lookDown() {
        camera.setProjection(base::Camera::ORTHOGRAPHIC, -HALF, HALF, HALF, -HALF, -200, -0.1f, 0, 0);
        // The up vector is -z because y lies along the line of sight here and cannot say which way
        // is up.
        camera.lookAt(vec3(0, 100, 0), vec3(0, 0, 0), vec3(0, 0, -1));
    }
    // Looking along -z at the ground from the side: screen y is world y
    void lookAcross() {
        camera.setProjection(base::Camera::ORTHOGRAPHIC, -HALF, HALF, HALF, -HALF, -200, -0.1f, 0, 0);
        camera.lookAt(vec3(0, 0, 100), vec3(0, 0, 0), vec3(0, 1, 0));
    }
    void render(base::Scene& scene) { view->render(scene, camera, Colour(0, 0, 0, 1)); }
    // Turns view coordinates into a pixel: 0 becomes 64, and 7.5 becomes 47.5 / 80 * 128 = 76.
    // Both values must stay below HALF, since 40 itself would give pixel 128, one past the edge.
    static gltest::Pixel at(float x, float y) {
        return gltest::readPixel((int)((x + HALF) / (2 * HALF) * SIZE), (int)((y + HALF) / (2 * HALF) * SIZE));
    }

    // Updates until every cell in range is shown and nothing is queued
    static void settle(Ground& ground, const vec3& viewer, int frames = 200) {
        for (int i = 0; i < frames; ++i) {
            ground.update(viewer);
            bool done = true;
            // Worker threads change the queue and the chunk states, so both are read under the
            // lock, and in one go to get a consistent picture.
            ground.getMutex().lock();
            done = ground.getQueue().empty();
            for (size_t l = 0; l < ground.getLayerCount(); ++l)
                for (const auto& entry : ground.getLayer(l)->getChunks())
                    done = done && entry.second->state == FoliageChunk::SHOWN;
            ground.getMutex().unlock();
            // At least two updates run, even if the first one already finds everything shown.
            if (done && i > 0) return;
            // Gives the workers time. Without threads nothing happens between updates, so there is
            // no point in waiting.
            if (ground.getThreadCount()) base::Thread::sleep(1000);
        }
        // Does not stop the test; the checks after it still run and show what was missing.
        ADD_FAILURE() << "foliage never settled";
    }

    std::unique_ptr<gltest::Offscreen> view;
    base::Camera camera;
};

// Cells as ordered pairs, so the cells a layer holds can be compared with those it should hold
// whatever the order they are kept in.
std::set<std::pair<int, int>> cellSet(const base::FoliageLayer* layer) {
    std::set<std::pair<int, int>> s;
    for (const auto& entry : layer->getChunks()) s.insert({entry.first.x, entry.first.y});
    return s;
}
std::set<std::pair<int, int>> inRange(const Ground& ground, const base::FoliageLayer* layer, const vec3& viewer) {
    std::vector<Point> cells;
    ground.cellsInRange(layer->getCellSize(), layer->getRange(), viewer, cells);
    std::set<std::pair<int, int>> s;
    for (const Point& p : cells) s.insert({p.x, p.y});
    return s;
}

} // namespace

TEST_F(FoliageGL, CellsFollowAMovingViewerAndComeBackAlike) {
    FlatMaterial grassMaterial(grassVertex, Colour(0, 1, 0, 1));
    FlatMaterial treeMaterial(treeVertex, Colour(1, 0, 0, 1));
    std::unique_ptr<base::Mesh, MeshDeleter> box(base::createBox(vec3(1, 4, 1)));
    std::map<std::pair<int, int>, std::string> inlineCells; // bytes of each cell of the first run

    // First everything is generated without worker threads, then with two. The map outlives the
    // rounds, so the second is held against the bytes of the first.
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        Ground ground(threads, 0.1f);
        GrassLayer* grass = new GrassLayer(8, 20);
        grass->setDensity(0.5f);
        grass->setMaterial(&grassMaterial.material);
        FoliageInstanceLayer* trees = new FoliageInstanceLayer(16, 40);
        trees->setDensity(0.02f);
        trees->setScaleRange(0.6f, 2);
        trees->setOrientation(1, vec2(0, 0));
        trees->setMesh(box.get());
        trees->setMaterial(&treeMaterial.material);
        ground.addLayer(grass);
        ground.addLayer(trees);

        // The two places are 297 units apart in x, far beyond the ranges of 20 and 40. No cell of
        // home is in range while away, so the return has to bring them all back.
        const vec3 home(3, 0, -5), away(300, 0, 120);
        for (const vec3& viewer : {home, away, home}) {
            settle(ground, viewer);
            for (base::FoliageLayer* layer : {(base::FoliageLayer*)grass, (base::FoliageLayer*)trees}) {
                EXPECT_EQ(cellSet(layer), inRange(ground, layer, viewer));
                size_t shown = 0;
                for (const auto& entry : layer->getChunks()) {
                    const FoliageChunk* chunk = entry.second;
                    // A cell may come out empty. It then has neither mesh nor drawable and is left
                    // out of the count.
                    EXPECT_EQ(chunk->drawable != nullptr, chunk->current.mesh != nullptr);
                    if (!chunk->drawable) continue;
                    ++shown;
                    EXPECT_TRUE(chunk->attached);
                    EXPECT_EQ(chunk->drawable->getMesh(), chunk->current.mesh);
                    EXPECT_TRUE(chunk->current.mesh->getVertexBuffer()->isCreated());
                    // Cells with an instance buffer draw one shared mesh many times; the others
                    // carry their geometry in the mesh itself.
                    if (chunk->current.instances) {
                        EXPECT_TRUE(chunk->current.instances->isCreated());
                        EXPECT_EQ(chunk->drawable->getInstanceBuffer(), chunk->current.instances);
                        EXPECT_EQ(chunk->drawable->getInstances(), chunk->current.count);
                    }
                    // Every run and every return shows the same cell alike
                    const std::pair<int, int> key{entry.first.x * 2 + (layer == trees), entry.first.y};
                    // insert() leaves an existing entry as it is, so the first bytes seen for a
                    // cell stay the reference for each later visit.
                    auto [it, first] = inlineCells.insert({key, bytes(chunk->current)});
                    if (!first) { EXPECT_EQ(it->second, bytes(chunk->current)) << key.first << ", " << key.second; }
                }
                EXPECT_EQ(layer->getDrawableCount(), shown);
                // Without this the loop could pass with no cell shown at all.
                EXPECT_GT(shown, 0u);
            }
        }
        EXPECT_EQ(gltest::glErrors(), "");
    }
}

TEST_F(FoliageGL, TreesAreDrawnWhereTheyStandUntilRemoved) {
    FlatMaterial treeMaterial(treeVertex, Colour(1, 0, 0, 1));
    // One pixel covers 0.625 units, so an unscaled box 1.5 wide covers more than two pixels and
    // the one at its centre is sure to be red.
    std::unique_ptr<base::Mesh, MeshDeleter> box(base::createBox(vec3(1.5f, 1, 1.5f)));
    base::Scene scene;
    Ground* ground = new Ground(0, 0);
    scene.add(ground);
    FoliageInstanceLayer* trees = new FoliageInstanceLayer(16, 24);
    trees->setDensity(0.03f);
    trees->setOrientation(0, vec2(0, 0));
    trees->setMesh(box.get());
    trees->setMaterial(&treeMaterial.material);
    ground->addLayer(trees);
    settle(*ground, vec3(0, 0, 0));

    std::vector<FoliageInstanceLayer::Instance> all;
    // A radius of 50 goes well past the layer's range of 24, so that every tree standing is
    // listed.
    trees->getInstances(all, vec3(0, 0, 0), 50, false);
    ASSERT_GT(all.size(), 10u);
    // Trees that stand alone, so that their pixel is theirs only
    auto lonely = [&](const FoliageInstanceLayer::Instance& t) {
        // A tree is known by its cell and its index in that cell, so this skips the tree itself
        // and looks at the others.
        for (const auto& o : all)
            if ((o.cell != t.cell || o.index != t.index) && vec3::distance(o.position, t.position) < 4) return false;
        return true;
    };
    std::vector<FoliageInstanceLayer::Instance> alone;
    for (const auto& t : all)
        if (lonely(t)) alone.push_back(t);
    // One is removed by itself and the other together with its cell.
    ASSERT_GE(alone.size(), 2u);

    lookDown();
    render(scene);
    for (const auto& t : all) {
        // Screen up is world -z in this view, hence the sign.
        const gltest::Pixel p = at(t.position.x, -t.position.z);
        EXPECT_GT(p.r, 200) << t.position.x << ", " << t.position.z;
    }
    // Away from every tree the ground stays clear
    int clear = 0;
    for (float x = -30; x <= 30; x += 7.5f) {
        for (float z = -30; z <= 30; z += 7.5f) {
            bool near = false;
            // Points within 2.5 units of a tree are left out, as its box may reach into their
            // pixel.
            for (const auto& t : all) near = near || vec3::distance(t.position, vec3(x, 0, z)) < 2.5f;
            if (near) continue;
            EXPECT_EQ(at(x, -z).r, 0) << x << ", " << z;
            ++clear;
        }
    }
    // Of the 81 points of the grid enough must be left, or the check for clear ground would say
    // nothing.
    EXPECT_GT(clear, 10);

    // A removed tree disappears with the next update; the others stay. Before
    // that update queries already leave it out and number the rest as before.
    ASSERT_TRUE(trees->removeInstance(alone[0]));
    std::vector<FoliageInstanceLayer::Instance> left;
    trees->getInstances(left, vec3(0, 0, 0), 50, false);
    EXPECT_EQ(left.size(), all.size() - 1);
    std::map<std::pair<int, int>, vec3> where;
    // Folds the cell into one number, unique while y stays between -500 and 499: cell (1, -2)
    // becomes 998. The index is part of the key because a removal must leave a gap and not shift
    // the trees behind it.
    for (const auto& t : all) where[{t.cell.x * 1000 + t.cell.y, t.index}] = t.position;
    for (const auto& t : left) EXPECT_EQ(where[std::make_pair(t.cell.x * 1000 + t.cell.y, t.index)], t.position);
    ground->update(vec3(0, 0, 0));
    render(scene);
    EXPECT_EQ(at(alone[0].position.x, -alone[0].position.z).r, 0);
    EXPECT_GT(at(alone[1].position.x, -alone[1].position.z).r, 200);
    // The vector still holds the trees of the last query. An unchanged size shows that
    // getInstances() replaces the contents and does not add to them.
    trees->getInstances(left, vec3(0, 0, 0), 50, false);
    EXPECT_EQ(left.size(), all.size() - 1);

    // A cell with every tree removed loses its drawable
    const Point cell = alone[1].cell;
    std::vector<uint16_t> everything;
    // Taken from the list made before the removal, so it may name a tree that is already gone;
    // removing it again must do no harm.
    for (const auto& t : all)
        if (t.cell == cell) everything.push_back((uint16_t)t.index);
    const size_t drawables = trees->getDrawableCount();
    trees->removeInstances(cell, everything);
    ground->update(vec3(0, 0, 0));
    // Only the drawable goes. The chunk stays, since its cell is still in range.
    EXPECT_EQ(trees->getChunk(cell)->drawable, nullptr);
    EXPECT_EQ(trees->getDrawableCount(), drawables - 1);
    render(scene);
    EXPECT_EQ(at(alone[1].position.x, -alone[1].position.z).r, 0);

    // Brings back both the single tree and the emptied cell, at the same places as before, once
    // the next update has run.
    trees->restoreAll();
    ground->update(vec3(0, 0, 0));
    render(scene);
    EXPECT_GT(at(alone[0].position.x, -alone[0].position.z).r, 200);
    EXPECT_GT(at(alone[1].position.x, -alone[1].position.z).r, 200);
}

TEST_F(FoliageGL, GrassStandsUpToItsBladeHeight) {
    FlatMaterial grassMaterial(grassVertex, Colour(0, 1, 0, 1));
    base::Scene scene;
    Ground* ground = new Ground(0, 0);
    scene.add(ground);
    GrassLayer* grass = new GrassLayer(8, 20);
    grass->setDensity(2);
    // The blades are 6 high, so the samples below at y = 2 and y = 8 lie clearly inside and
    // clearly above them.
    grass->setBladeSize(0.5f, 6, 1);
    grass->setMaterial(&grassMaterial.material);
    ground->addLayer(grass);
    settle(*ground, vec3(0, 0, 0));

    lookAcross();
    render(scene);
    // Blades seen from the side: a green band from the ground to the blade
    // height across the covered range, nothing above it
    int low = 0, high = 0, columns = 0;
    // Takes 37 columns, all within the range of 20. There may be gaps between blades, so more than
    // 37 * 3 / 4 = 27 green ones are enough, while a single lit pixel above the blades fails the
    // test.
    for (float x = -18; x <= 18; x += 1) {
        ++columns;
        low += at(x, 2).g > 200;
        high += at(x, 8).g > 0;
    }
    EXPECT_GT(low, columns * 3 / 4);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(at(35, 2).g, 0); // beyond the range of cells
}

TEST_F(FoliageGL, ACellStillBeingGeneratedWhenItLeavesIsShownAgainWhenItReturns) {
    FlatMaterial grassMaterial(grassVertex, Colour(0, 1, 0, 1));
    Ground ground;
    GrassLayer* grass = new GrassLayer(8, 4);
    grass->setMaterial(&grassMaterial.material);
    ground.addLayer(grass);
    // The viewer stands on the corner where four cells of size 8 meet, so a range of 4 reaches
    // into each of them.
    settle(ground, vec3(8, 0, 8)); // cells (0..1, 0..1)
    FoliageChunk* held = grass->getChunk(Point(1, 1));
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->drawable, nullptr);
    const size_t drawables = grass->getDrawableCount();

    // As a worker would hold it: the chunk cannot be let go and stays hidden
    held->state = FoliageChunk::GENERATING;
    // All four cells are now out of range. The free ones are dropped, as cell (0, 0) shows, while
    // the held one stays in the layer but is taken out of the scene.
    ground.update(vec3(-40, 0, 4));
    EXPECT_EQ(grass->getChunk(Point(1, 1)), held);
    EXPECT_FALSE(held->attached);
    EXPECT_EQ(grass->getChunk(Point(0, 0)), nullptr);
    // After this single update neither the held chunk nor the cells new to this place count as
    // drawn.
    EXPECT_EQ(grass->getDrawableCount(), 0u);

    // Hands the chunk back as a finished worker would, so the layer may use it again.
    held->state = FoliageChunk::SHOWN;
    settle(ground, vec3(8, 0, 8));
    // The very chunk that was held is attached again, and the count shows that no second one was
    // made for its cell.
    EXPECT_TRUE(held->attached);
    EXPECT_EQ(grass->getDrawableCount(), drawables);
}
