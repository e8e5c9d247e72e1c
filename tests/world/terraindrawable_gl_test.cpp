// The terrain drawable in a real context: patches drawn as stitched strips with
// their own vertex arrays, level of detail in the drawable's space, and GPU
// objects released when patches merge away.
#include "output.h"
#include "terrain_helpers.h"

#include "offscreen.h"
#include "hardwarebuffer.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "world/landscape.h"
#include "world/terraindrawable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using base::Camera;
using base::Landscape;
using base::Material;
using base::Patch;
using base::PatchGeometry;
using base::TerrainDrawable;
using namespace terraintest;

namespace {

// Red is the height (0.5 at 0, one unit per 64), green the normal's y
const char* const heightVertex = "#version 330\n"
                                 "in vec3 vertex;\n"
                                 "in vec3 normal;\n"
                                 "uniform mat4 transform;\n"
                                 "out vec2 shade;\n"
                                 "void main() {\n"
                                 "    shade = vec2(vertex.y / 64.0 + 0.5, normal.y);\n"
                                 "    gl_Position = transform * vec4(vertex, 1.0);\n"
                                 "}\n";
const char* const heightFragment = "#version 330\n"
                                   "in vec2 shade;\n"
                                   "out vec4 buf0;\n"
                                   "void main() { buf0 = vec4(shade, 0.0, 1.0); }\n";

// The GPU objects a patch holds: its vertex array and buffer names
struct Names {
    unsigned vertexArray, vertexBuffer, indexBuffer;
};
struct Record {
    base::HardwareVertexBuffer* vertices;
    base::HardwareIndexBuffer* indices;
    unsigned vertexArray;
};
Names names(const PatchGeometry* g) {
    const Record* r = (const Record*)g->userData;
    return {r->vertexArray, r->vertices->getBufferName(), r->indices->getBufferName()};
}

// A tile and its drawable, torn down the way the owner must: the landscape
// first, so its patches hand their GPU objects back to the living drawable
struct Terrain {
    std::unique_ptr<Landscape> landscape;
    std::unique_ptr<TerrainDrawable> drawable;
    explicit Terrain(Material* material)
        : landscape(std::make_unique<Landscape>(vec3(), 256)),
          drawable(std::make_unique<TerrainDrawable>(landscape.get(), material, false)) {}
    ~Terrain() { landscape.reset(); }
};

// A 256 x 256 tile seen from straight above onto 64 x 64 pixels: 4 units a
// pixel, +x to the right and -z upwards.
class TerrainDrawableGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        gltest::glErrors();
        view = std::make_unique<gltest::Offscreen>(64, 64);
        ASSERT_TRUE(view->isComplete());
        top.setProjection(Camera::ORTHOGRAPHIC, -128, 128, 128, -128, -1000, -0.1f, 0, 0);
        top.lookAt(vec3(128, 300, 128), vec3(128, 0, 128), vec3(0, 0, -1));
        top.updateFrustum();
        shader.reset(base::Shader::create(heightVertex, heightFragment));
        ASSERT_TRUE(shader->isLinked());
        material = std::make_unique<Material>();
        base::Pass* pass = material->addPass();
        pass->setShader(shader.get());
        pass->getVariables().setAuto("transform", base::AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
        pass->state.cull = base::RenderStateFlags::CULL_NONE;
        ASSERT_NE(pass->compile(), base::Pass::FAILED);
    }
    void TearDown() override {
        view.reset();
        material.reset();
        shader.reset();
        EXPECT_EQ(gltest::glErrors(), "");
    }

    void render(TerrainDrawable& drawable, Camera& camera) { view->render(drawable, camera, Colour(0, 0, 1, 1)); }

    // Every live patch's GPU objects, and whether each name is still alive
    static std::vector<Names> allNames(Landscape& l) {
        std::vector<Names> out;
        Landscape::GeometryCallback visit;
        visit.bind([&](PatchGeometry* g) { out.push_back(names(g)); });
        l.forEachPatch(visit);
        return out;
    }
    static bool alive(const Names& n) {
        return glIsVertexArray(n.vertexArray) && glIsBuffer(n.vertexBuffer) && glIsBuffer(n.indexBuffer);
    }

    std::unique_ptr<gltest::Offscreen> view;
    Camera top;
    base::OwningShader shader;
    std::unique_ptr<Material> material;
};

TEST_F(TerrainDrawableGL, DrawsEveryVisibleLeafAtItsHeight) {
    Terrain terrain(material.get());
    Landscape& landscape = *terrain.landscape;
    TerrainDrawable& drawable = *terrain.drawable;
    landscape.setLimits(2, 5, 1000);
    landscape.setHeightFunction(heightFunction(hills));
    // A low perspective camera refines one corner; the picture is taken from above
    const Camera low = camera(vec3(20, 30, 20), vec3(120, 0, 120));
    for (int i = 0; i < 30; ++i) drawable.updateLod(&low, true, false);
    drawable.updateLod(&top, false, true);
    const Landscape::Stats stats = landscape.getStats();
    ASSERT_GT(stats.patches, 21u);
    ASSERT_GT(stats.visible, 16u);
    for (const Names& n : allNames(landscape)) ASSERT_TRUE(alive(n));

    render(drawable, top);
    EXPECT_EQ(gltest::glErrors(), "");
    int checked = 0;
    for (int py = 2; py < 64; py += 5) {
        for (int px = 2; px < 64; px += 5) {
            const float x = (px + 0.5f) * 4, z = 256 - (py + 0.5f) * 4;
            const gltest::Pixel p = gltest::readPixel(px, py);
            const float expected = (landscape.getHeight(x, z) / 64 + 0.5f) * 255;
            EXPECT_NEAR(p.r, expected, 4) << x << ", " << z;
            EXPECT_GT(p.g, 128) << "normals point up";
            EXPECT_EQ(p.b, 0) << "no gap at " << x << ", " << z;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 13 * 13);

    // Heights refreshed in a region reach the GPU buffers
    float raise = 0;
    landscape.setHeightFunction(heightFunction([&](const vec3& p) { return hills(p) + raise; }));
    raise = 16;
    OutputCapture capture; // the change of function warns
    landscape.refreshRegion(BoundingBox(vec3(-1, -1e9f, -1), vec3(257, 1e9f, 257)), true);
    capture.text();
    render(drawable, top);
    const gltest::Pixel p = gltest::readPixel(32, 32);
    EXPECT_NEAR(p.r, (landscape.getHeight(130, 126) / 64 + 0.5f) * 255, 4);
    EXPECT_NEAR(landscape.getHeight(130, 126), hills(vec3(130, 0, 126)) + 16, 1);
}

TEST_F(TerrainDrawableGL, LevelOfDetailSeesTheCameraInTheLandscapesSpace) {
    // A tile drawn 256 units along x, seen from x = 300, refines exactly as an
    // untranslated one seen from x = 44
    Terrain ta(material.get()), tb(material.get());
    Landscape &moved = *ta.landscape, &plain = *tb.landscape;
    TerrainDrawable &a = *ta.drawable, &b = *tb.drawable;
    for (Landscape* l : {&moved, &plain}) {
        l->setMaxError(4);
        l->setLimits(1, 8, 1000);
        l->setHeightFunction(heightFunction(hills));
    }
    a.getTransform()->m[12] = 256;
    const Camera there = camera(vec3(300, 25, 60), vec3(350, 0, 160));
    const Camera here = camera(vec3(44, 25, 60), vec3(94, 0, 160));
    for (int i = 0; i < 25; ++i) {
        a.updateLod(&there, true, true);
        b.updateLod(&here, true, true);
    }
    std::vector<Patch*> lm, lp;
    collectAll(moved.getRoot(), lm);
    collectAll(plain.getRoot(), lp);
    ASSERT_EQ(lm.size(), lp.size());
    ASSERT_GT(lm.size(), 50u);
    for (size_t i = 0; i < lm.size(); ++i) ASSERT_EQ(lm[i]->getCorner(0), lp[i]->getCorner(0));
    EXPECT_EQ(moved.getStats().visible, plain.getStats().visible);
    EXPECT_EQ(gltest::glErrors(), "");
}

TEST_F(TerrainDrawableGL, MergedPatchesLeaveNothingBehind) {
    std::vector<Names> before;
    {
        Terrain terrain(material.get());
        Landscape& landscape = *terrain.landscape;
        TerrainDrawable& drawable = *terrain.drawable;
        landscape.setHeightFunction(heightFunction(hills));
        const Camera low = camera(vec3(20, 30, 20), vec3(120, 0, 120));
        for (int i = 0; i < 30; ++i) drawable.updateLod(&low, true, true);
        before = allNames(landscape);
        ASSERT_GT(before.size(), 40u);

        // Without autoLod, drawing leaves the tree and the visible list alone
        const Landscape::Stats stats = landscape.getStats();
        const std::vector<PatchGeometry*> visible = landscape.getVisibleList();
        Camera far = camera(vec3(128, 30000, 128), vec3(128, 0, 129));
        render(drawable, far);
        EXPECT_EQ(landscape.getStats().patches, stats.patches);
        EXPECT_EQ(landscape.getVisibleList(), visible);

        // With it, drawing from far away coarsens the tree frame by frame
        drawable.setAutoLod(true);
        for (int i = 0; i < 20; ++i) {
            render(drawable, far);
            EXPECT_EQ(gltest::glErrors(), "");
            for (const PatchGeometry* g : landscape.getVisibleList()) ASSERT_NE(g->userData, nullptr);
        }
        const std::vector<Names> after = allNames(landscape);
        EXPECT_EQ(after.size(), 5u) << "everything merged back into the root's children, which never merge";
        int gone = 0;
        for (const Names& n : before) {
            bool kept = false;
            for (const Names& m : after) kept |= m.vertexArray == n.vertexArray;
            if (kept) continue;
            EXPECT_FALSE(glIsVertexArray(n.vertexArray));
            EXPECT_FALSE(glIsBuffer(n.vertexBuffer));
            EXPECT_FALSE(glIsBuffer(n.indexBuffer));
            ++gone;
        }
        EXPECT_EQ(gone, (int)before.size() - 5);
        EXPECT_EQ(drawable.getVAO(), 0u) << "the drawable never keeps a patch's vertex array";
        // The landscape goes first and hands its last patches back to the drawable
    }
    for (const Names& n : before) EXPECT_FALSE(glIsVertexArray(n.vertexArray));
}

} // namespace
