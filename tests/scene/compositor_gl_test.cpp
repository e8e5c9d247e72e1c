/*
 * Builds small compositor graphs, turns them into chains and checks both the plan and the pixels
 * on a real GL context. Building a chain sizes the buffers for a given output and orders the
 * stages into steps, each with a target, textures to bind and textures to empty; rendering then
 * runs the passes through those steps. Recording passes show what a pass is given, while the later
 * tests read pixels back. GL state and the compositor texture table outlive a single pass, so
 * several tests first put them into an awkward state on purpose.
 */
#include <gtest/gtest.h>

#include "gltest.h"
#include "scene/autovariables.h"
#include "compositor_helpers.h"
#include "gl_helpers.h"
#include "scene/camera.h"
#include "scene/debuggeometry.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "scene/scenecomponent.h"
#include "scene/shader.h"
#include "scene/shadervars.h"

#include <vector>

using namespace base;
using comptest::Graph;

namespace {

// Drawing may leave another framebuffer bound, and the read takes its pixels from the bound one.
gltest::Pixel screenPixel(int x, int y) {
    FrameBuffer::screen->bind();
    return gltest::readPixel(x, y);
}

// Swaps the channels of what it samples, so that a read-back shows the
// quad really sampled the earlier stage's buffer
Material* swapMaterial() {
    // Built on the first call and reused, so the shaders are created while a test is running and
    // not while the program loads.
    static Material* material = [] {
        auto* m = new Material();
        Pass* pass = m->addPass(nullptr);
        pass->setShader(
            Shader::create("#version 330\nin vec2 vertex;\nin vec2 texCoord;\nout vec2 uv;\n"
                           "void main() { uv = texCoord; gl_Position = vec4(vertex, 0.0, 1.0); }\n",
                           "#version 330\nuniform sampler2D image;\nin vec2 uv;\nout vec4 buf0;\n"
                           "void main() { vec4 t = texture(image, uv); buf0 = vec4(t.g, t.b, t.r, 1.0); }\n"));
        pass->getVariables().setSampler("image", 0);
        // With depth testing and culling off, neither old depth values nor the quad's winding can
        // reject it.
        pass->state.depth = RenderStateFlags::DISABLED;
        pass->state.depthWrite = false;
        pass->state.cull = RenderStateFlags::CULL_NONE;
        return m;
    }();
    return material;
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class CompositorGL : public gltest::GLTest {};

TEST_F(CompositorGL, ThreeStagesRunInOrderIntoTheirOwnBuffers) {
    Graph g;
    comptest::Log log;
    Compositor* a = g.add("A");
    Compositor* b = g.add("B");
    Compositor* c = g.add("C");
    a->addBuffer("a", 64, 32, Texture::RGBA8, 0, false);
    a->addOutput("a");
    a->addPass("a", new comptest::LogPass(&log, "A", "shadow"));
    b->addInput("a");
    b->addBuffer("b", Texture::RGBA8, Texture::D24, false, 0.5f, 0.5f);
    b->addOutput("b");
    b->addPass("b", new comptest::LogPass(&log, "B"));
    c->addInput("b");
    c->addOutput("out");
    c->addPass("out", new comptest::LogPass(&log, "C"));
    // Linked out of order, so the sequence A, B, C has to come from following the connections.
    g.graph.link(b, c, "b");
    g.graph.link(a, b, "a");
    g.graph.link(c, g.out());

    CompositorChain chain(&g.graph);
    EXPECT_EQ(captureOutput([&] { EXPECT_TRUE(chain.build(1280, 1024)); }), "");
    const auto& steps = chain.getSteps();
    ASSERT_EQ(steps.size(), 3u);
    ASSERT_EQ(chain.getFrameBuffers().size(), 2u);
    FrameBuffer* fa = steps[0].target;
    FrameBuffer* fb = steps[1].target;
    ASSERT_TRUE(fa && fb);
    // A null target stands for whatever framebuffer is passed to render, which is the screen
    // further down.
    EXPECT_EQ(steps[2].target, nullptr);
    EXPECT_EQ(fa->getSize(), Point(64, 32));
    // Half of the 1280 by 1024 given to build; A's buffer has a fixed size and ignores it.
    EXPECT_EQ(fb->getSize(), Point(640, 512));
    EXPECT_EQ(chain.getPassTarget("B", "b"), fb);
    EXPECT_EQ(chain.getPassTarget("C", "out"), nullptr);

    // B sees A's buffer; C sees B's, and A's is emptied before it
    CompositorTextures* textures = CompositorTextures::instance();
    // Steps refer to textures by their index in the shared table, so the names are looked up once
    // for the comparisons.
    const size_t ia = textures->getIndex("a"), ib = textures->getIndex("b");
    ASSERT_EQ(steps[1].bindings.size(), 1u);
    EXPECT_EQ(steps[1].bindings[0].index, ia);
    EXPECT_EQ(steps[1].bindings[0].framebuffer, fa);
    ASSERT_EQ(steps[2].bindings.size(), 1u);
    EXPECT_EQ(steps[2].bindings[0].index, ib);
    // C has no input for "a", so the texture must not stay visible to it from B's step.
    EXPECT_EQ(steps[2].clears, std::vector<size_t>{ia});

    // A names a camera; the passes after it keep it
    Camera shadow, view;
    // The unnamed camera is the starting one. A's pass asks for "shadow" before anything is drawn
    // with it, so view does not appear in the log.
    chain.setCamera(&view);
    chain.setCamera("shadow", &shadow);
    RenderQueue queue;
    chain.render(FrameBuffer::screen, Rect(1, 2, 30, 40), nullptr, &queue);
    ASSERT_EQ(log.entries.size(), 3u);
    const char* order[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log.entries[i].name, order[i]);
        EXPECT_EQ(log.entries[i].camera, &shadow);
    }
    EXPECT_EQ(log.entries[0].target, fa);
    // A pass drawing into a buffer gets that buffer's whole area; the rectangle handed to render
    // applies to the stage that draws to the screen.
    EXPECT_EQ(log.entries[0].viewport.width, 64);
    EXPECT_EQ(log.entries[2].target, FrameBuffer::screen);
    EXPECT_EQ(log.entries[2].viewport.y, 2);

    // A rebuild replaces the relative buffer only in size
    ASSERT_TRUE(chain.build(800, 600));
    EXPECT_EQ(chain.getSteps()[1].target->getSize(), Point(400, 300));
    EXPECT_EQ(chain.getSteps()[0].target->getSize(), Point(64, 32));
}

// Reports the compositor textures a pass can see when it runs
class ProxyPass : public CompositorPass {
public:
    // The vector is borrowed and must outlive the pass. Null is acceptable for a chain that is
    // built but not rendered, as in the size test below, because execute writes through the
    // pointer.
    ProxyPass(std::vector<std::pair<unsigned, unsigned>>* seen) : m_seen(seen) {}
    void execute(FrameBuffer*, const Rect&, RenderQueue*, Camera*, Scene*) override {
        // The proxies are looked up by name at run time, and an ID of 0 means nothing is bound to
        // that name for this step.
        CompositorTextures* t = CompositorTextures::instance();
        m_seen->push_back({t->getTexture("X", 0)->getID(), t->getTexture("Y", 0)->getID()});
    }

private:
    std::vector<std::pair<unsigned, unsigned>>* m_seen;
};

TEST_F(CompositorGL, APassNeverSeesTheBufferItDrawsInto) {
    Graph g;
    Compositor* c = g.add("XY");
    c->addBuffer("X", 4, 4, Texture::RGBA8, 0, false);
    c->addBuffer("Y", 4, 4, Texture::RGBA8, 0, false);
    c->addOutput("out");
    std::vector<std::pair<unsigned, unsigned>> seen;
    // X is drawn twice with Y between, so its texture has to be withdrawn, given back and
    // withdrawn again.
    for (const char* target : {"X", "Y", "X", "out"}) c->addPass(target, new ProxyPass(&seen));
    g.graph.link(c, g.out());
    CompositorChain chain(&g.graph);
    ASSERT_TRUE(chain.build(16, 16));
    const unsigned x = chain.getPassTarget("XY", "X")->getColourTexture(0).getID();
    const unsigned y = chain.getPassTarget("XY", "Y")->getColourTexture(0).getID();
    ASSERT_TRUE(x && y && x != y);

    // Materials take their proxies when they are made, before any frame
    CompositorTextures::instance()->getTexture("X", 0);
    CompositorTextures::instance()->getTexture("Y", 0);
    // The table is shared by the whole program; emptying it means that an ID seen below was bound
    // by this chain.
    CompositorTextures::instance()->clearAll();
    RenderQueue queue;
    chain.render(nullptr, &queue);
    // Pairs are (X, Y), one for each pass: the texture being drawn into reads 0 and the other is
    // bound, even Y before anything has drawn to it. The last pass draws to the output and sees
    // both.
    const std::vector<std::pair<unsigned, unsigned>> expected = {{0, y}, {x, 0}, {0, y}, {x, y}};
    EXPECT_EQ(seen, expected);
}

// A relative buffer follows the window: a window large enough takes it past
// what the GPU can make. It is then made as large as the GPU allows, and the
// message names the buffer, its compositor and the file it came from.
TEST_F(CompositorGL, RelativeBuffersStopAtTheLargestSizeTheGPUMakes) {
    // The limit differs between GPUs, so sizes and message are derived from it. With a limit of
    // 16384, the factor 2 asks for 32768 pixels across.
    const int largest = FrameBuffer::getMaxSize();
    Graph g;
    Compositor* c = g.add("wide");
    c->setSource("data/compositor.xml");
    // One byte a pixel and two rows keep even the widest buffer small.
    c->addBuffer("twice", Texture::R8, 0, false, 2.f, 1.f);
    c->addOutput("out");
    c->addPass("twice", new ProxyPass(nullptr));
    c->addPass("out", new ProxyPass(nullptr));
    g.graph.link(c, g.out());
    CompositorChain chain(&g.graph);
    // Being cut to the limit is reported but is no failure: build still returns true.
    const std::string out = captureOutput([&] { EXPECT_TRUE(chain.build(largest, 2)); });
    EXPECT_EQ(out, "Error: Buffer twice of compositor wide in data/compositor.xml would be " +
                       std::to_string(2 * largest) + " pixels across, more than this GPU can make (" +
                       std::to_string(largest) + ")\n");
    const FrameBuffer* fb = chain.getPassTarget("wide", "twice");
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->getWidth(), largest);
    // The height is within the limit and keeps its value; the two sides are not scaled down
    // together.
    EXPECT_EQ(fb->getHeight(), 2);
    // The texture itself must have the reduced size, not just the framebuffer's record of it.
    EXPECT_EQ(fb->getColourTexture(0).getWidth(), largest);

    // Within the GPU's sizes nothing is said
    EXPECT_EQ(captureOutput([&] { EXPECT_TRUE(chain.build(64, 2)); }), "");
    EXPECT_EQ(chain.getPassTarget("wide", "twice")->getWidth(), 128);
}

TEST_F(CompositorGL, TwoStagesDrawTheFirstStagesBufferToTheScreen) {
    Graph g;
    Compositor* scene = g.add("scene");
    scene->addBuffer("colour", Texture::RGBA8, Texture::D24, false, 1.f, 1.f);
    scene->addOutput("colour");
    // Red, which the swap turns into blue: (1, 0, 0) becomes (0, 0, 1). Red on the screen would
    // mean a plain copy.
    scene->addPass("colour", new CompositorPassClear(CLEAR_COLOUR | CLEAR_DEPTH, 0xffff0000u, 1.f));
    scene->addPass("colour", new CompositorPassScene(0, 255, static_cast<const char*>(nullptr)));
    Compositor* post = g.add("post");
    post->addInput("colour");
    post->addOutput("out");
    auto* quad = new CompositorPassQuad(swapMaterial(), nullptr);
    // The proxy is taken by name before a chain exists; the real texture is bound to it when the
    // chain renders.
    ASSERT_EQ(quad->setTexture("image", CompositorTextures::instance()->getTexture("colour", 0), true), Pass::COMPILED);
    post->addPass("out", quad);
    g.graph.link(scene, post, "colour");
    g.graph.link(post, g.out());

    Scene world;
    Camera camera(60, 4 / 3.f, 0.1f, 100);
    {
        SceneComponent component(&world, &camera, &g.graph);
        ASSERT_EQ(component.m_chain->getGraph(), &g.graph);
        // One buffer for two stages, because the second draws straight to the output.
        EXPECT_EQ(component.m_chain->getFrameBuffers().size(), 1u);
        // The screen starts green, so a place the quad misses cannot pass for blue.
        glClearColor(0, 1, 0, 1);
        FrameBuffer::screen->bind();
        glClear(GL_COLOR_BUFFER_BIT);
        // The second frame starts with the GL state and texture bindings that the first left
        // behind.
        for (int frame = 0; frame < 2; ++frame) component.draw();
    }
    const Point size = FrameBuffer::screen->getSize();
    // Opposite corners and the centre show that the quad covers the whole screen.
    for (const Point& p : {Point(0, 0), Point(size.x / 2, size.y / 2), Point(size.x - 1, size.y - 1)}) {
        const gltest::Pixel pixel = screenPixel(p.x, p.y);
        EXPECT_TRUE(scenetest::nearRgb(pixel, 0, 0, 255)) << p.x << "," << p.y << ": " << scenetest::rgbText(pixel);
    }
}

// glClear ignores the viewport but obeys the scissor box and the colour mask. The pass therefore
// has to limit itself with a scissor and turn colour writes on, and must leave the scissor test
// off afterwards.
TEST_F(CompositorGL, ClearPassTouchesOnlyItsViewportWhateverTheMasks) {
    FrameBuffer target(8, 8, Texture::RGBA8, Texture::D24);
    target.bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A depth-only material left colour writes off
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    RenderQueue queue;
    CompositorPassClear clear(CLEAR_COLOUR, 0xff00ff00u, 1.f);
    // The rectangle covers pixels 2 to 5 both ways: (3, 3) is inside, (1, 1) and (6, 6) lie
    // outside on either side.
    clear.execute(&target, Rect(2, 2, 4, 4), &queue, nullptr, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    target.bind();
    EXPECT_TRUE(scenetest::nearRgb(gltest::readPixel(3, 3), 0, 255, 0)) << scenetest::rgbText(gltest::readPixel(3, 3));
    EXPECT_TRUE(scenetest::nearRgb(gltest::readPixel(1, 1), 0, 0, 0));
    EXPECT_TRUE(scenetest::nearRgb(gltest::readPixel(6, 6), 0, 0, 0));
    // Turns colour writes back on for whatever draws next in this context.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

TEST_F(CompositorGL, FullClearReachesPastAScissorLeftOn) {
    FrameBuffer target(8, 8, Texture::RGBA8, Texture::D24);
    target.bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Other drawing (the gui) left a small scissor rectangle on
    glEnable(GL_SCISSOR_TEST);
    // If the pass kept this box, pixel (0, 0) alone would turn green and the checks at (4, 4) and
    // (7, 7) would fail.
    glScissor(0, 0, 1, 1);
    RenderQueue queue;
    CompositorPassClear clear(CLEAR_COLOUR, 0xff00ff00u, 1.f);
    clear.execute(&target, Rect(0, 0, 8, 8), &queue, nullptr, nullptr);
    glDisable(GL_SCISSOR_TEST);
    target.bind();
    for (const Point& p : {Point(0, 0), Point(4, 4), Point(7, 7)})
        EXPECT_TRUE(scenetest::nearRgb(gltest::readPixel(p.x, p.y), 0, 255, 0))
            << p.x << "," << p.y << ": " << scenetest::rgbText(gltest::readPixel(p.x, p.y));
}

// A viewport of 40 by 20 is written as 40/255 and 20/255, so the pixel reads back as red 40 and
// green 20.
TEST_F(CompositorGL, QuadPassWithACameraSeesItsOwnTargetsViewport) {
    // Writes the viewport's size as a colour: red its width, green its height
    // A pass does not own its shader: the test does, and outlives the material
    const OwningShader shader(
        Shader::create("#version 330\nin vec2 vertex;\n"
                       "void main() { gl_Position = vec4(vertex, 0.0, 1.0); }\n",
                       "#version 330\nuniform vec4 size;\nout vec4 buf0;\n"
                       "void main() { buf0 = vec4(size.x / 255.0, size.y / 255.0, 0.0, 1.0); }\n"));
    Material material;
    Pass* pass = material.addPass(nullptr);
    pass->setShader(shader.get());
    // Filled in when the pass is drawn, so the value shows which viewport was current at that
    // moment.
    pass->getVariables().setAuto("size", AutoVariableSource::VIEWPORT_SIZE);
    pass->state.depth = RenderStateFlags::DISABLED;
    pass->state.depthWrite = false;
    pass->state.cull = RenderStateFlags::CULL_NONE;
    ASSERT_EQ(pass->compile(), Pass::COMPILED);

    // Smaller than the screen, which was bound last
    FrameBuffer target(40, 20, Texture::RGBA8, Texture::D24);
    // Makes the screen's size the stale value: a side of 255 pixels or more would read back as
    // 255, far from 40 or 20.
    FrameBuffer::screen->bind();
    RenderQueue queue;
    Camera camera(60, 2.f, 0.1f, 100);
    CompositorPassQuad quad(&material, nullptr);
    quad.setCamera("main");
    // Run directly, without a chain, so the camera comes in as an argument and the pass has to set
    // up the target's viewport itself.
    quad.execute(&target, Rect(0, 0, 40, 20), &queue, &camera, nullptr);
    target.bind();
    const gltest::Pixel p = gltest::readPixel(20, 10);
    EXPECT_TRUE(scenetest::nearRgb(p, 40, 20, 0)) << "the size the pass saw: " << scenetest::rgbText(p);
}

} // namespace
