/*
 * Runs a SceneComponent in a real OpenGL context and checks how it picks its compositor graph,
 * carries cameras along, follows the window size and feeds input to its camera. A graph built by a
 * test is handed to the constructor or to setCompositorGraph; if it compiles it becomes a new
 * chain in m_chain, otherwise the component stays on a working chain. The tests look at that
 * chain's graph, camera slots and frame buffers. Where the picture counts, they draw and then bind
 * the screen before reading pixels back.
 */
#include <gtest/gtest.h>

#include "gltest.h"
#include "compositor_helpers.h"
#include "gl_helpers.h"
#include "scene/cameras.h"
#include "scene/debuggeometry.h"
#include "scene/framebuffer.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "scene/scenecomponent.h"

using namespace base;
using comptest::Graph;

namespace {

// A graph of one stage drawing the scene into a buffer of its own size
void relativeGraph(Graph& g, float relative) {
    // Only the clear pass touches the sized buffer; the scene goes to the output. The buffer is
    // there so that the resize test has a target whose size follows the window.
    Compositor* c = g.add("R");
    c->addBuffer("half", Texture::RGBA8, 0, false, relative, relative);
    c->addOutput("out");
    c->addPass("half", new CompositorPassClear(CLEAR_COLOUR, 0u, 1.f));
    c->addPass("out", new CompositorPassScene(0, 255, static_cast<const char*>(nullptr)));
    g.graph.link(c, g.out());
}

class SceneComponentGL : public gltest::GLTest {};

TEST_F(SceneComponentGL, WithoutAGraphClearsToDarkBlueAndDrawsTheScene) {
    Scene scene;
    Camera camera(60, 4 / 3.f, 0.1f, 100);
    SceneComponent component(&scene, &camera, nullptr);
    EXPECT_EQ(component.m_chain->getGraph(), CompositorGraph::getDefault());
    EXPECT_EQ(component.m_chain->getCamera("default"), &camera);
    component.draw();
    FrameBuffer::screen->bind();
    const gltest::Pixel p = gltest::readPixel(5, 5);
    EXPECT_TRUE(scenetest::nearRgb(p, 0, 0, 32)) << scenetest::rgbText(p);
}

TEST_F(SceneComponentGL, AGraphThatDoesNotBuildLeavesTheChainInUseWithItsCameras) {
    Scene scene;
    Camera camera(60, 4 / 3.f, 0.1f, 100), shadow;
    Graph broken;
    // Never linked to the graph's output, which is what makes this graph fail to compile.
    Compositor* lonely = broken.add("lonely");
    lonely->addOutput("out");
    const char* failure = "Error: Compositor chain not linked to output\nError: Failed to compile compositor graph";

    // Built inside the lambda so that the output of the constructor is captured, while the
    // component lives on.
    std::unique_ptr<SceneComponent> component;
    EXPECT_EQ(captureOutput([&] { component = std::make_unique<SceneComponent>(&scene, &camera, &broken.graph); }),
              failure);
    EXPECT_EQ(component->m_chain->getGraph(), CompositorGraph::getDefault());
    EXPECT_EQ(component->m_chain->getCamera("default"), &camera);

    // A graph that builds takes over every camera slot
    component->m_chain->setCamera("shadow", &shadow);
    Graph good;
    relativeGraph(good, 1);
    EXPECT_TRUE(component->setCompositorGraph(&good.graph));
    EXPECT_EQ(component->m_chain->getGraph(), &good.graph);
    EXPECT_EQ(component->m_chain->getCamera("default"), &camera);
    EXPECT_EQ(component->m_chain->getCamera("shadow"), &shadow);

    // The pointer is compared, not only the graph: a failed change must leave the very same chain
    // object in place.
    CompositorChain* before = component->m_chain;
    bool result = true;
    EXPECT_EQ(captureOutput([&] { result = component->setCompositorGraph(&broken.graph); }), failure);
    EXPECT_FALSE(result);
    EXPECT_EQ(component->m_chain, before);

    EXPECT_TRUE(component->setCompositorGraph(nullptr));
    EXPECT_EQ(component->m_chain->getGraph(), CompositorGraph::getDefault());
    EXPECT_EQ(component->m_chain->getCamera("default"), &camera);
}

TEST_F(SceneComponentGL, ResizingRebuildsOnlyRelativeTargets) {
    Scene scene;
    Camera camera(60, 1, 0.1f, 100);
    Graph relative, absolute;
    relativeGraph(relative, 0.5f);
    Compositor* a = absolute.add("A");
    a->addBuffer("fixed", 32, 32, Texture::RGBA8, 0, false);
    a->addOutput("out");
    a->addPass("fixed", new CompositorPassClear(CLEAR_COLOUR, 0u, 1.f));
    absolute.graph.link(a, absolute.out());

    SceneComponent component(&scene, &camera, &relative.graph);
    EXPECT_EQ(captureOutput([&] { component.resized(Point(1280, 1024)); }),
              "Window resized to 1280x1024 - rebuilding compositor targets\n");
    // 1280 / 1024 gives the aspect 1.25, and the factor 0.5 makes the target 640 by 512.
    EXPECT_FLOAT_EQ(camera.getAspect(), 1.25f);
    ASSERT_EQ(component.m_chain->getFrameBuffers().size(), 1u);
    EXPECT_EQ(component.m_chain->getFrameBuffers()[0]->getSize(), Point(640, 512));
    component.resized(Point(200, 100));
    EXPECT_EQ(component.m_chain->getFrameBuffers()[0]->getSize(), Point(100, 50));

    ASSERT_TRUE(component.setCompositorGraph(&absolute.graph));
    FrameBuffer* fixed = component.m_chain->getFrameBuffers()[0];
    // A fixed-size target needs no rebuild, seen from the silence and the unchanged pointer, yet
    // the camera still gets its new aspect, 300 / 100 = 3.
    EXPECT_EQ(captureOutput([&] { component.resized(Point(300, 100)); }), "");
    EXPECT_FLOAT_EQ(camera.getAspect(), 3.f);
    EXPECT_EQ(component.m_chain->getFrameBuffers()[0], fixed);
}

// Records the input kinds it is offered
class FlagCamera : public CameraBase {
public:
    FlagCamera() : CameraBase(60, 1, 0.1f, 100) {}
    void update(int inputFlags, float) override { flags.push_back(inputFlags); }
    std::vector<int> flags;
};

TEST_F(SceneComponentGL, DrivesOnlyAnInputCameraWithTheInputLeftOver) {
    Scene scene;
    FlagCamera driven;
    Camera plain(60, 1, 0.1f, 100);
    GameState state;
    auto* component = new SceneComponent(&scene, &driven, nullptr, true);
    state.addComponent(component);
    EXPECT_TRUE(component->isUpdatingCamera());
    state.addConsumedInput(1);
    component->update();
    state.setPaused(true);
    component->update();
    // The consumed kind, 1, is missing from both records: 6 is binary 110. The second 6 shows that
    // pausing does not stop the camera update.
    EXPECT_EQ(driven.flags, (std::vector<int>{6, 6}));

    component->setCamera(&plain, true);
    EXPECT_EQ(component->getCamera(), &plain);
    EXPECT_TRUE(component->isUpdatingCamera()) << "a plain camera changes nothing";
    SceneComponent other(&scene, &plain, nullptr, true);
    EXPECT_FALSE(other.isUpdatingCamera());
    other.update();
}

TEST_F(SceneComponentGL, DebugLinesShowInTheScene) {
    Scene scene;
    Camera camera(60, FrameBuffer::screen->getWidth() / float(FrameBuffer::screen->getHeight()), 0.1f, 100);
    camera.lookAt(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0));
    SceneComponent component(&scene, &camera, nullptr);
    DebugGeometry box(DebugGeometry::UNTIL_REPLACED);
    for (int i = -20; i <= 20; ++i) {
        const float y = i * 0.01f;
        box.line(vec3(-1, y, 0), vec3(1, y, 0), 0xff8000);
    }
    box.box(vec3(2, 2, 2), vec3(0, 0, 0), 0x00ff00);

    // Counts matching pixels in five rows about the middle, with each channel allowed to be off by
    // up to 3.
    auto countColour = [](int r, int g, int b) {
        const Point size = FrameBuffer::screen->getSize();
        std::vector<unsigned char> row(size.x * 4);
        FrameBuffer::screen->bind();
        int found = 0;
        for (int y = size.y / 2 - 2; y <= size.y / 2 + 2; ++y) {
            glReadPixels(0, y, size.x, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
            for (int x = 0; x < size.x; ++x) {
                const unsigned char* p = &row[x * 4];
                if (abs(p[0] - r) < 4 && abs(p[1] - g) < 4 && abs(p[2] - b) < 4) ++found;
            }
        }
        return found;
    };
    // A second frame shows that the lines survive being drawn once.
    for (int frame = 0; frame < 2; ++frame) component.draw();
    EXPECT_GT(countColour(255, 128, 0), 100) << "the lines stay until replaced";
    EXPECT_GT(countColour(0, 255, 0), 0) << "box edges cross the middle rows";

    // The manager is shared by the whole process, so visibility is switched back on afterwards for
    // later tests.
    DebugGeometryManager::instance()->setVisible(false);
    component.draw();
    EXPECT_EQ(countColour(255, 128, 0), 0);
    DebugGeometryManager::instance()->setVisible(true);
}

} // namespace
