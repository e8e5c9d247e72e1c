// Drawing through the scene graph and the render queue into a framebuffer,
// checked by reading pixels at chosen points.
#include "draw_helpers.h"
#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "model/shapes.h"
#include "model/skeleton.h"
#include "offscreen.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using base::AutoVariableSource;
using base::Blend;
using base::DrawableMesh;
using base::Material;
using base::Mesh;
using base::RenderQueue;
using base::RenderStateFlags;
using base::SceneNode;
using scenetest::glErrors;
using scenetest::near;
using scenetest::OwnedShader;
using scenetest::str;

namespace {

const char* const plainVertex = "#version 330\n"
                                "in vec3 vertex;\n"
                                "uniform mat4 transform;\n"
                                "void main() { gl_Position = transform * vec4(vertex, 1.0); }\n";

const char* const colourFragment = "#version 330\n"
                                   "uniform vec4 colour;\n"
                                   "out vec4 buf0;\n"
                                   "void main() { buf0 = colour; }\n";

struct MeshDeleter {
    void operator()(Mesh* m) const { delete m; }
};
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

// An 8 x 8 unit orthographic view of the plane z = 0 from z = 10, onto 64 x
// 64 pixels: 8 pixels per unit, the origin at the centre.
class SceneDrawGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        glErrors();
        view = std::make_unique<gltest::Offscreen>(64, 64);
        queue = view->queue();
        ASSERT_TRUE(view->isComplete());
        // Top before bottom; this projection's depth runs from eye z = near to
        // eye z = far, so the two are negative and in this order.
        camera.setProjection(base::Camera::ORTHOGRAPHIC, -4, 4, 4, -4, -100, -0.1f, 0, 0);
        camera.setPosition(vec3(0, 0, 10));
    }
    void TearDown() override {
        view.reset();
        materials.clear();
        shaders.clear();
        EXPECT_EQ(glErrors(), "");
    }

    base::Shader* shader(const char* vertex, const char* fragment = colourFragment) {
        shaders.push_back(std::make_unique<OwnedShader>(vertex, fragment));
        EXPECT_TRUE(shaders.back()->shader->isLinked()) << shaders.back()->log();
        return *shaders.back();
    }

    Material* material(const Colour& colour, base::Shader* program = nullptr, int cull = RenderStateFlags::CULL_BACK,
                       int blend = Blend::NONE) {
        materials.push_back(std::make_unique<Material>());
        base::Pass* p = materials.back()->addPass();
        p->setShader(program ? program : shader(plainVertex));
        p->getVariables().setVec4("colour", colour.r, colour.g, colour.b, colour.a);
        p->getVariables().setAuto("transform", AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
        p->state.cull = cull;
        p->blend = Blend(blend);
        p->state.depthWrite = blend == Blend::NONE;
        EXPECT_NE(p->compile(), base::Pass::FAILED);
        return materials.back().get();
    }

    // What a scene pass does: bind, clear, draw every queue
    void render() { view->render(camera, Colour(0, 0, 0, 1)); }
    void render(base::Scene& scene) { view->render(scene, camera, Colour(0, 0, 0, 1)); }

    // The pixel under a point of the plane z = 0
    gltest::Pixel at(float x, float y) const { return view->at((int)((x + 4) * 8), (int)((y + 4) * 8)); }

    std::unique_ptr<gltest::Offscreen> view;
    RenderQueue* queue = nullptr; // the view's
    base::Camera camera;
    std::vector<std::unique_ptr<OwnedShader>> shaders;
    std::vector<std::unique_ptr<Material>> materials;
};

TEST_F(SceneDrawGL, BoxesWithTwoMaterialsInDepthAndBlendOrder) {
    MeshPtr box(base::createBox(vec3(2)));
    Material* red = material(Colour(1, 0, 0, 1));
    Material* green = material(Colour(0, 1, 0, 1));
    Material* glassy = material(Colour(0, 0, 1, 0.5f), nullptr, RenderStateFlags::CULL_BACK, Blend::ALPHA);
    DrawableMesh front(box.get(), red), back(box.get(), green), glass(box.get(), glassy, 5);
    queue->setSortMode(5, RenderQueue::ASCENDING);

    base::Scene scene;
    SceneNode* group = SceneNode::create(scene.getRoot(), "group", nullptr, vec3(0, 1, 0), Quaternion());
    // The near box goes first, so only the depth test keeps the far one behind it
    SceneNode::create(group, "front", &front, vec3(-1, 0, 0), Quaternion());
    SceneNode::create(group, "back", &back, vec3(0.5f, 0, -3), Quaternion());
    SceneNode::create(group, "glass", &glass, vec3(2, 0, 2), Quaternion());
    render(scene);

    const struct {
        float x, y;
        int r, g, b;
    } expected[] = {
        {-1.5f, 1, 255, 0, 0}, {-0.25f, 1, 255, 0, 0},  // the near box over the far one
        {0.75f, 1, 0, 255, 0}, {1.25f, 1, 0, 128, 128}, // glass over the far box
        {2.5f, 1, 0, 0, 128},  {3.75f, 1, 0, 0, 0},     {0, 2.5f, 0, 0, 0},
    };
    for (const auto& e : expected) {
        const gltest::Pixel p = at(e.x, e.y);
        EXPECT_TRUE(near(gltest::Pixel{p.r, p.g, p.b, 255}, e.r, e.g, e.b, 255))
            << e.x << ", " << e.y << ": " << str(p);
    }

    // The group moves: every box follows in the next frame
    group->setPosition(vec3(0, -2, 0));
    render(scene);
    EXPECT_TRUE(near(at(-1.5f, -2), 255, 0, 0, 255)) << str(at(-1.5f, -2));
    EXPECT_TRUE(near(at(-1.5f, 1.5f), 0, 0, 0, 255)) << str(at(-1.5f, 1.5f));
}

TEST_F(SceneDrawGL, QuadMeshesDrawAsTriangles) {
    // One mesh of two quads without indices, one of a quad whose corners are
    // stored out of order and put right by its indices
    auto vertex = [](float x, float y) {
        base::ShapeVertex v{};
        v.position = vec3(x, y, 0);
        return v;
    };
    base::ShapeVertex* two = new base::ShapeVertex[8]{vertex(-3, -3), vertex(-1, -3), vertex(-1, -1), vertex(-3, -1),
                                                      vertex(-3, 1),  vertex(-1, 1),  vertex(-1, 3),  vertex(-3, 3)};
    MeshPtr unindexed(base::createMesh(8, two, 0, nullptr, base::QUADS));
    base::ShapeVertex* shuffled = new base::ShapeVertex[4]{vertex(3, 1), vertex(1, -1), vertex(1, 1), vertex(3, -1)};
    MeshPtr indexed(base::createMesh(4, shuffled, 4, new uint32_t[4]{1, 3, 0, 2}, base::QUADS));
    Material* white = material(Colour(1, 1, 1, 1), nullptr, RenderStateFlags::CULL_NONE);
    DrawableMesh a(unindexed.get(), white), b(indexed.get(), white);
    queue->add(&a, 0);
    queue->add(&b, 0);
    render();
    EXPECT_EQ(glErrors(), "");

    // A point on each side of every quad's diagonal, and the gaps between them
    const struct {
        float x, y;
        int value;
    } expected[] = {
        {-1.2f, -2.8f, 255}, {-2.8f, -1.2f, 255}, {-1.2f, 1.2f, 255}, {-2.8f, 2.8f, 255}, {2.8f, -0.8f, 255},
        {1.2f, 0.8f, 255},   {-2, 0, 0},          {0, 0, 0},          {2, 2, 0},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(near(at(e.x, e.y), e.value, e.value, e.value, 255))
            << e.x << ", " << e.y << ": " << str(at(e.x, e.y));
}

TEST_F(SceneDrawGL, CustomAttributesResolveByNameIncludingLocationZero) {
    const char* cornerVertex = "#version 330\n"
                               "in vec2 corner;\n"
                               "void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n";
    base::Shader* program = shader(cornerVertex);
    ASSERT_EQ(program->getAttributeLocation("corner"), 0);

    base::HardwareVertexBuffer* buffer = new base::HardwareVertexBuffer();
    buffer->getFormat().addAttribute(base::CUSTOM, base::FLOAT2, "corner");
    const float cover[6] = {-1, -1, 3, -1, -1, 3};
    buffer->copyData(cover, 3, 8);
    Mesh triangle;
    triangle.setVertexBuffer(buffer);

    Material* blue = material(Colour(0, 0, 1, 1), program, RenderStateFlags::CULL_NONE);
    Material* plain = material(Colour(0, 0, 1, 1), nullptr, RenderStateFlags::CULL_NONE);
    DrawableMesh drawn(&triangle, blue);
    queue->add(&drawn, 0);
    render();
    EXPECT_TRUE(near(at(0, 0), 0, 0, 255, 255)) << str(at(0, 0));

    // Bound before the material is known: left out, and a later material does not bring it back
    std::unique_ptr<DrawableMesh> early;
    EXPECT_EQ(captureOutput([&] { early = std::make_unique<DrawableMesh>(&triangle, nullptr); }),
              "Error: Custom shader attributes can't be bound before material is set.\n");
    early->setMaterial(blue);
    std::unique_ptr<DrawableMesh> unknown;
    EXPECT_EQ(captureOutput([&] { unknown = std::make_unique<DrawableMesh>(&triangle, plain); }),
              "Error: Custom shader attribute 'corner' not found.\n");
    queue->clear();
    queue->add(early.get(), 0);
    render();
    EXPECT_TRUE(near(at(0, 0), 0, 0, 0, 255)) << str(at(0, 0));
}

TEST_F(SceneDrawGL, InstancesTakeTheirOffsetsFromAnInstanceBuffer) {
    const char* offsetVertex = "#version 330\n"
                               "in vec3 vertex;\n"
                               "in vec3 offset;\n"
                               "uniform mat4 transform;\n"
                               "void main() { gl_Position = transform * vec4(vertex + offset, 1.0); }\n";
    MeshPtr box(base::createBox(vec3(1)));
    Material* yellow = material(Colour(1, 1, 0, 1), shader(offsetVertex));
    base::HardwareVertexBuffer* offsets = new base::HardwareVertexBuffer();
    offsets->getFormat().addAttribute(base::CUSTOM, base::FLOAT3, "offset", 1);
    const float data[9] = {-2, 0, 0, 0, 0, 0, 2, 0, 0};
    offsets->copyData(data, 3, 12);

    DrawableMesh boxes(box.get(), yellow);
    boxes.setInstanceBuffer(offsets);
    EXPECT_EQ(offsets->getReferenceCount(), 1);
    const struct {
        int instances;
        bool lit[5]; // at x = -2, -1, 0, 1, 2
    } cases[] = {
        {3, {true, false, true, false, true}},
        {1, {true, false, false, false, false}},
        {0, {true, false, false, false, false}}, // no instancing: the first offset only
    };
    queue->add(&boxes, 0);
    for (const auto& c : cases) {
        boxes.setInstances(c.instances);
        render();
        for (int i = 0; i < 5; ++i) {
            const int v = c.lit[i] ? 255 : 0;
            EXPECT_TRUE(near(at((float)i - 2, 0), v, v, 0, 255))
                << c.instances << " instances, x = " << i - 2 << ": " << str(at((float)i - 2, 0));
        }
    }
}

// A box whose every vertex hangs from the bone "arm" by a weight of 1
struct SkinnedBox {
    MeshPtr mesh;
    SkinnedBox(int groups) : mesh(base::createBox(vec3(1))) {
        struct Skin {
            uint8_t indices[4];
            float weights[4];
        };
        const size_t n = mesh->getVertexCount();
        std::vector<Skin> skin(n, Skin{{0, 0, 0, 0}, {1, 0, 0, 0}});
        base::HardwareVertexBuffer* buffer = new base::HardwareVertexBuffer();
        buffer->getFormat().addAttribute(base::SKIN_INDICES, base::UBYTE4);
        buffer->getFormat().addAttribute(base::SKIN_WEIGHTS, base::FLOAT4);
        buffer->copyData(skin.data(), n, sizeof(Skin));
        mesh->setSkinBuffer(buffer);
        mesh->initSkin(groups, 1);
        mesh->setSkinGroupName(0, "arm");
    }
};

TEST_F(SceneDrawGL, SkinnedMeshesFollowTheirBones) {
    const char* skinVertex = "#version 330\n"
                             "in vec3 vertex;\n"
                             "in uvec4 indices;\n"
                             "in vec4 weights;\n"
                             "uniform mat4 transform;\n"
                             "uniform mat4 skin[4];\n"
                             "void main() {\n"
                             "    vec4 p = skin[indices.x] * vec4(vertex, 1.0) * weights.x;\n"
                             "    gl_Position = transform * p;\n"
                             "}\n";
    Material* cyan = material(Colour(0, 1, 1, 1), shader(skinVertex));
    cyan->getPass(0)->getVariables().setAuto("skin", AutoVariableSource::SKIN_MATRICES);
    ASSERT_EQ(cyan->getPass(0)->compile(), base::Pass::COMPILED);

    base::Skeleton skeleton;
    base::Bone* root = skeleton.addBone(nullptr, "root");
    base::Bone* arm = skeleton.addBone(root, "arm");
    skeleton.update();
    arm->setPosition(vec3(2, 0, 0));
    skeleton.update();

    SkinnedBox one(1);
    DrawableMesh posed(one.mesh.get(), &skeleton, cyan, 0);
    ASSERT_NE(posed.getBoneMap(), nullptr);
    EXPECT_EQ(posed.getBoneMap()[0], 1);
    queue->add(&posed, 0);
    render();
    EXPECT_TRUE(near(at(2, 0), 0, 255, 255, 255)) << str(at(2, 0));
    EXPECT_TRUE(near(at(0, 0), 0, 0, 0, 255)) << str(at(0, 0));

    // Without a skeleton every skin group gets the identity, however many there are
    SkinnedBox many(150);
    DrawableMesh rest(many.mesh.get(), cyan);
    queue->clear();
    queue->add(&rest, 0);
    render();
    EXPECT_TRUE(near(at(0, 0), 0, 255, 255, 255)) << str(at(0, 0));
    EXPECT_TRUE(near(at(2, 0), 0, 0, 0, 255)) << str(at(2, 0));
    int size = 0, count = 0;
    const void* data = nullptr;
    queue->getRenderState()->getAutoVariableSource()->getValue(AutoVariableSource::SKIN_MATRICES, size, count, data);
    ASSERT_EQ(count, 150);
    const Matrix* matrices = static_cast<const Matrix*>(data);
    int identities = 0;
    for (int i = 0; i < count; ++i) identities += memcmp(matrices[i].m, Matrix().m, sizeof(Matrix)) == 0;
    EXPECT_EQ(identities, 150);

    // A mesh without skin sets no skin matrices at all
    MeshPtr plain(base::createBox(vec3(1)));
    DrawableMesh unskinned(plain.get(), cyan);
    queue->clear();
    queue->add(&unskinned, 0);
    render();
    queue->getRenderState()->getAutoVariableSource()->getValue(AutoVariableSource::SKIN_MATRICES, size, count, data);
    EXPECT_EQ(count, 0);
}

} // namespace
