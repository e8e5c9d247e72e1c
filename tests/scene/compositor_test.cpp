#include <gtest/gtest.h>

#include "compositor_helpers.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/shadervars.h"
#include "scene/texture.h"

#include <cstring>
#include <functional>

using namespace base;
using comptest::Graph;

namespace {

struct BadGraph {
    const char* name;
    std::function<void(Graph&)> make;
    bool builds;
    const char* messages;
};

void pass(Compositor* c, const char* target) { c->addPass(target, new comptest::LogPass(nullptr, target)); }

TEST(CompositorChain, FaultyGraphsReportEachFaultAndAllocateNothing) {
    const BadGraph cases[] = {
        {"last stage not linked to the output",
         [](Graph& g) {
             Compositor* a = g.add("A");
             a->addOutput("out");
             pass(a, "out");
         },
         false, "Error: Compositor chain not linked to output\n"},
        {"source without outputs",
         [](Graph& g) {
             Compositor* a = g.add("A");
             pass(a, "out");
             g.graph.link(a, g.out());
         },
         false, "Error: Compositor A has no outputs\nError: Compositor chain not linked to output\n"},
        {"a stage feeding the last one and, through another, itself",
         [](Graph& g) {
             Compositor* x = g.add("X");
             Compositor* y = g.add("Y");
             Compositor* l = g.add("L");
             x->addOutput("a");
             x->addOutput("b", "a");
             x->addInput("c");
             y->addInput("b");
             y->addOutput("c");
             l->addInput("a");
             l->addOutput("out");
             pass(x, "a");
             pass(y, "c");
             pass(l, "out");
             g.graph.link(x, l, "a");
             g.graph.link(x, y, "b");
             g.graph.link(y, x, "c");
             g.graph.link(l, g.out());
         },
         false, "Error: Compositor link failed\n"},
        {"two stages feeding only each other",
         [](Graph& g) {
             Compositor* a = g.add("A");
             a->addOutput("out");
             pass(a, "out");
             Compositor* p = g.add("P");
             Compositor* q = g.add("Q");
             p->addOutput("p");
             p->addInput("q");
             q->addOutput("q");
             q->addInput("p");
             g.graph.link(a, g.out());
             g.graph.link(p, q, "p");
             g.graph.link(q, p, "q");
         },
         false, "Error: Compositor output P:p has no data\n"},
        {"linked buffers of different sizes",
         [](Graph& g) {
             Compositor* a = g.add("A");
             a->addBuffer("buf", 64, 64, Texture::RGBA8, 0, false);
             a->addOutput("o", "buf");
             pass(a, "buf");
             Compositor* b = g.add("B");
             b->addBuffer("img", 32, 32, Texture::RGBA8, 0, false);
             b->addInput("i", "img");
             b->addOutput("out");
             pass(b, "out");
             g.graph.link(a, b, "o", "i");
             g.graph.link(b, g.out(), "out", "");
         },
         false, "Error: Buffer mismatch for A:buf\n"},
        {"no graph at all", nullptr, false, "Error: No compositor data\n"},
        {"passes into a missing and into a read-only buffer",
         [](Graph& g) {
             static Texture external;
             Compositor* a = g.add("A");
             a->addBuffer("ext", &external);
             a->addInput("spare");
             a->addOutput("out");
             pass(a, "nothere");
             pass(a, "ext");
             g.graph.link(a, g.out());
         },
         true,
         "Warning: Compositior A input 'spare' not connected\n"
         "Error: Compositor has no target buffer nothere\n"
         "Error: Compositor target ext is read only in A\n"
         "Compositor A has no valid passes\n"},
    };
    for (const BadGraph& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        if (c.make) c.make(g);
        CompositorChain chain(c.make ? &g.graph : nullptr);
        bool built = false;
        EXPECT_EQ(captureOutput([&] { built = chain.build(1280, 1024); }), c.messages);
        EXPECT_EQ(built, c.builds);
        EXPECT_EQ(chain.isBuilt(), c.builds ? 1 : 0);
        EXPECT_TRUE(chain.getFrameBuffers().empty());
        if (!c.builds) { EXPECT_TRUE(chain.getSteps().empty()); }
    }
}

TEST(CompositorChain, DefaultGraphClearsThenDrawsEveryQueueOnTheRenderTarget) {
    CompositorGraph* graph = CompositorGraph::getDefault();
    ASSERT_EQ(graph->size(), 2u);
    Compositor* c = graph->getCompositor(0);
    EXPECT_EQ(graph->getCompositor(1), &Compositor::Output);
    ASSERT_EQ(c->getPasses().size(), 2u);
    auto* clear = dynamic_cast<CompositorPassClear*>(c->getPasses()[0].pass);
    auto* scene = dynamic_cast<CompositorPassScene*>(c->getPasses()[1].pass);
    ASSERT_TRUE(clear && scene);
    EXPECT_EQ(clear->getFlags(), CLEAR_COLOUR | CLEAR_DEPTH);
    EXPECT_EQ(clear->getDepth(), 1.0f);
    const float* colour = clear->getColour(0);
    EXPECT_FLOAT_EQ(colour[2], 32 / 255.f);
    EXPECT_EQ(colour[0] + colour[1] + colour[3], 0.f);
    EXPECT_EQ(scene->getFirst(), 0);
    EXPECT_EQ(scene->getLast(), 255);
    EXPECT_EQ(c->getPasses()[0].target, "out");
    EXPECT_EQ(c->findOutput("out"), 0);

    std::unique_ptr<CompositorChain> chain(CompositorChain::createDefault());
    ASSERT_TRUE(chain->isBuilt());
    ASSERT_EQ(chain->getSteps().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(chain->getSteps()[i].pass, c->getPasses()[i].pass);
        EXPECT_EQ(chain->getSteps()[i].target, nullptr);
        EXPECT_EQ(chain->getSteps()[i].camera, 0u);
    }
    EXPECT_TRUE(chain->getFrameBuffers().empty());
}

TEST(CompositorChain, CameraSlotsSurviveLongNamesAndCopying) {
    Camera a, b;
    CompositorChain chain(nullptr);
    const std::string longName(100, 'c');
    chain.setCamera(longName.c_str(), &a);
    const auto& slots = chain.getCameraSlots();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(strlen(slots[1].name), 63u);
    EXPECT_EQ(chain.getCamera(longName.c_str()), &a);
    EXPECT_EQ(chain.findCameraSlot(longName.c_str()), 1u);

    EXPECT_EQ(chain.getCamera("nobody"), nullptr);
    EXPECT_EQ(chain.getCameraSlots().size(), 2u) << "a lookup made a slot";

    chain.setCamera(&b);
    CompositorChain other(nullptr);
    other.setCamera("shadow", nullptr);
    other.copyCameras(chain);
    EXPECT_EQ(other.getCamera("default"), &b);
    EXPECT_EQ(other.getCamera(longName.c_str()), &a);
    EXPECT_EQ(other.getCameraSlots().size(), 3u);
}

TEST(CompositorChain, GraphConstantsFillAtMostTheirFourComponents) {
    ShaderVars block;
    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = -1;
    block.setMatrix("m", matrix);
    block.setFloat("f", -1);
    block.setVec3("v", vec3(-1, -1, -1));
    comptest::Graph g;
    g.graph.setVariable("shared", "m", vec4(1, 2, 3, 4));
    g.graph.setVariable("shared", "f", vec4(5, 6, 7, 8));
    g.graph.setVariable("shared", "v", vec4(9, 10, 11, 12));
    g.graph.setVariable("missing", "f", vec4(1, 1, 1, 1));
    NameTableResolver resolver;
    resolver.addShaderVars("shared", &block);
    g.graph.resolve(&resolver);
    EXPECT_EQ(g.graph.getVariables()[3].resolved, nullptr);

    CompositorChain chain(&g.graph);
    chain.applyVariables();
    const float* m = block.getFloat("m");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i < 4 ? float(i + 1) : -1.f) << i;
    EXPECT_EQ(*block.getFloat("f"), 5.f);
    EXPECT_EQ(block.getFloat("v")[2], 11.f);
}

// ---------------------------------------------------------------------------

TEST(CompositorPassClear, ColoursPerDrawBuffer) {
    const unsigned C = 0x80ff0000, D = 0xff0000ff;
    struct Case {
        const char* name;
        std::function<void(CompositorPassClear&)> apply;
        int count;
        unsigned expected[4]; // colours of draw buffers 0..3 as given by getColour
    };
    const Case cases[] = {
        {"one colour serves all", [](CompositorPassClear&) {}, 1, {C, C, C, C}},
        {"buffer 2 set to another colour", [&](CompositorPassClear& p) { p.setColour(2, D); }, 3, {C, C, D, C}},
        {"buffer 1 set to the same colour", [&](CompositorPassClear& p) { p.setColour(1, C); }, 1, {C, C, C, C}},
        {"a single colour again",
         [&](CompositorPassClear& p) {
             p.setColour(3, D);
             p.setColour(0, 0, 0, 1);
         },
         1,
         {0xff000000, 0xff000000, 0xff000000, 0xff000000}},
    };
    auto pack = [](const float* c) {
        auto byte = [](float f) { return unsigned(f * 255.f + 0.5f); };
        return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompositorPassClear pass(CLEAR_COLOUR, C, 1.f);
        c.apply(pass);
        EXPECT_EQ(pass.getColourCount(), c.count);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pack(pass.getColour(i)), c.expected[i]) << i;
    }
}

TEST(CompositorPassClear, FlagsRoundTripAndIgnoreOtherBits) {
    for (int flags : {0, 1, 2, 3, 4, 5, 6, 7}) {
        CompositorPassClear pass(flags | 8 | 64, 0u, 1.f);
        EXPECT_EQ(pass.getFlags(), flags);
    }
    EXPECT_EQ(CLEAR_COLOUR | CLEAR_STENCIL, 5);
}

// ---------------------------------------------------------------------------

TEST(CompositorPassQuad, ChoosesTechniqueOrFirstPassAndClonesASharedMaterialOnce) {
    Material shared;
    Pass* a = shared.addPass("quadA");
    Pass* b = shared.addPass("quadB");
    CompositorPassQuad byName(&shared, "quadB");
    EXPECT_EQ(byName.getPass(), b);
    CompositorPassQuad fallback(&shared, "quadMissing");
    EXPECT_EQ(fallback.getPass(), a);

    Texture t1, t2;
    byName.setTexture("image", &t1, false);
    Material* copy = byName.getMaterial();
    EXPECT_NE(copy, &shared);
    EXPECT_EQ(byName.getPass()->getNameId(), b->getNameId());
    byName.setTexture("other", &t2, false);
    EXPECT_EQ(byName.getMaterial(), copy) << "cloned a second time";
    EXPECT_EQ(shared.size(), 2u);
    EXPECT_EQ(byName.setTexture("image", nullptr, false), 0);
}

TEST(CompositorPassQuad, ResolvesMaterialAndTextureSourcesByName) {
    Material material;
    material.addPass("p");
    Texture texture;
    NameTableResolver resolver;
    resolver.addMaterial("post", &material);
    resolver.addTexture("noise", &texture);

    CompositorPassQuad quad("post", static_cast<const char*>(nullptr));
    quad.setTextureSource("image", "noise");
    quad.setTextureSource("lost", "nothing");
    CompositorPassScene scene(0, 10, "post", nullptr);
    CompositorPassScene unnamed(0, 10, static_cast<const char*>(nullptr));
    quad.resolve(&resolver);
    scene.resolve(&resolver);
    unnamed.resolve(&resolver);

    ASSERT_NE(quad.getMaterial(), nullptr);
    EXPECT_NE(quad.getMaterial(), &material) << "texture bindings must not change the shared material";
    EXPECT_EQ(scene.getMaterial(), &material);
    EXPECT_EQ(unnamed.getMaterial(), nullptr);
}

// ---------------------------------------------------------------------------

TEST(CompositorGraph, LinksConnectorsAndVariables) {
    Graph g;
    Compositor* a = g.add("A");
    Compositor* b = g.add("B");
    a->addOutput("out");
    b->addInput("in", nullptr);
    EXPECT_EQ(b->getInputs()[0].buffer, "in");

    EXPECT_EQ(captureOutput([&] { a->addOutput("out", "other"); }),
              "Warning: Compositor 'A' already has connector 'out'\n");
    EXPECT_EQ(a->getOutputs().size(), 1u);
    EXPECT_EQ(a->getOutputs()[0].buffer, "out");

    EXPECT_EQ(captureOutput([&] { g.graph.link(0, 1, "nope", "in"); }), "Link: No compositor output 'nope'\n");
    EXPECT_EQ(captureOutput([&] { g.graph.link(0, 1, "out", "nada"); }), "Link: No compositor input 'nada'\n");
    ASSERT_EQ(g.graph.getLinks().size(), 2u);
    EXPECT_EQ(g.graph.getLinks()[0].output, -1);
    EXPECT_EQ(g.graph.getLinks()[0].input, 0);
    EXPECT_EQ(g.graph.getLinks()[1].output, 0);

    g.graph.addCompositor(a);
    EXPECT_EQ(g.graph.indexOf(a, 0), 0);
    EXPECT_EQ(g.graph.indexOf(a, 1), 2);
    EXPECT_EQ(g.graph.indexOf(a, 2), -1);
    // A compositor not yet in the graph joins it when linked
    g.graph.link(b, g.out());
    EXPECT_EQ(g.graph.indexOf(g.out()), 3);

    Compositor::Buffer* first = nullptr;
    EXPECT_EQ(captureOutput([&] {
                  first = a->addBuffer("buf", 8, 8, Texture::RGBA8, 0, false);
                  a->addBuffer("buf", Texture::RGBA8, 0, false, 0.5f, 0.f);
              }),
              "Error: Compositor A already has a buffer named buf\n");
    EXPECT_EQ(a->getBuffers().size(), 2u);
    EXPECT_EQ(a->findBuffer("buf"), first);
    b->addBuffer("rel", Texture::RGBA8, 0, false, 0.5f, 0.5f);
    EXPECT_TRUE(g.graph.hasRelativeSizes());

    g.graph.setVariable("s", "x", vec4(1, 0, 0, 0));
    g.graph.setVariable("s", "y", vec4(2, 0, 0, 0));
    g.graph.setVariable("s", "z", vec4(3, 0, 0, 0));
    g.graph.setVariable("s", "x", vec4(4, 0, 0, 0));
    ASSERT_EQ(g.graph.getVariables().size(), 3u);
    EXPECT_EQ(g.graph.getVariables()[0].value.x, 4.f);
    g.graph.removeVariable("s", "x");
    ASSERT_EQ(g.graph.getVariables().size(), 2u);
    EXPECT_EQ(g.graph.getVariables()[0].name, "z");
}

// A buffer sized from the screen in either direction must be rebuilt when
// the screen changes.
TEST(CompositorGraph, RelativeSizesInEitherDirectionNeedRebuilds) {
    const struct {
        float width, height;
        bool relative;
    } cases[] = {{0, 0, false}, {0.5f, 0.5f, true}, {0.5f, 0, true}, {0, 0.25f, true}};
    for (const auto& c : cases) {
        Compositor comp("sized");
        comp.addBuffer("absolute", 16, 16, Texture::RGBA8, 0, false);
        if (c.width != 0 || c.height != 0) comp.addBuffer("relative", Texture::RGBA8, 0, false, c.width, c.height);
        CompositorGraph graph;
        graph.addCompositor(&comp);
        EXPECT_EQ(graph.hasRelativeSizes(), c.relative) << c.width << " x " << c.height;
    }
}

TEST(CompositorGraph, LongNamesAreCut) {
    const std::string name(80, 'n');
    Compositor c(name.c_str());
    EXPECT_EQ(strlen(c.getName()), 63u);
    Compositor::Buffer* b = c.addBuffer(name.c_str(), 1, 1, Texture::RGBA8, 0, false);
    EXPECT_EQ(strlen(b->name), 63u);
    EXPECT_EQ(c.findBuffer(name.c_str()), b);
}

} // namespace
