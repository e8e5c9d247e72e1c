/*
 * Checks that a compositor graph described only by names can be bound to registry entries and then
 * drawn. A material and a block of shader variables are registered by hand, looked up directly
 * through the resolver, then looked up again when the graph resolves itself. Use counts are
 * compared after each stage, so the order of the lookups matters. At the end a chain built from
 * the resolved graph draws one quad, and its colour shows which texture was bound.
 */
#include "resource_helpers.h"

#include "resources/compositorresolver.h"
#include "scene/compositor.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "scene/texture.h"

using namespace base;
using restest::quadVert;

namespace {

const char* sampleFrag = "#version 330 core\nuniform sampler2D image;\nin vec2 uv;\nout vec4 buf0;\n"
                         "void main() { buf0 = texture(image, uv); }\n";

class CompositorResourceResolverGL : public restest::RegistryGL {};

} // namespace

// A graph read from files names its material, textures and shared blocks;
// the resolver finds them in the registry, counting each as a use, and the
// graph then draws with what it found.
TEST_F(CompositorResourceResolverGL, GraphResolvesNamesThroughTheRegistryAndDraws) {
    dir.write("quad.vert", quadVert);
    dir.write("sample.frag", sampleFrag);
    mount();

    Shader* shader = resources->shaders.get("quad.vert,sample.frag");
    ASSERT_NE(shader, nullptr);
    auto* material = new Material();
    Pass* pass = material->addPass(nullptr);
    pass->setShader(shader);
    pass->getVariables().setSampler("image", 0);
    // With depth testing, depth writes and culling off, neither old depth values nor winding can
    // reject the quad.
    pass->state.depth = RenderStateFlags::DISABLED;
    pass->state.depthWrite = false;
    pass->state.cull = RenderStateFlags::CULL_NONE;
    // Declared as a resource file would: one use, freed by its own loader
    resources->materials.add("present", material, new DefaultNullLoader<Material>(), 1);
    auto* globals = new ShaderVars();
    resources->shaderVars.add("globals", globals, nullptr, 1);

    CompositorResourceResolver resolver(resources.get());
    // The cast lets all three entries deduce as const char*; a bare nullptr would have a type of
    // its own.
    for (const char* name : {"", static_cast<const char*>(nullptr), "absent"}) {
        EXPECT_EQ(resolver.getMaterial(name), nullptr);
        EXPECT_EQ(resolver.getShaderVars(name), nullptr);
        EXPECT_EQ(resolver.getTexture(name), nullptr);
    }
    EXPECT_EQ(resolver.getMaterial("present"), material);
    EXPECT_EQ(resolver.getShaderVars("globals"), globals);
    // One use from add() and one from the lookup above; the failed lookups added none.
    EXPECT_EQ(resources->materials.getEntry("present")->count, 2);
    EXPECT_EQ(resources->shaderVars.getEntry("globals")->count, 2);
    EXPECT_FALSE(resources->shaderVars.exists("absent")) << "a block is never made from nothing";
    Texture* green = resolver.getTexture("#00ff00");
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(resources->textures.get("#00ff00"), green) << "registered by the resolver's request";

    // Output is shared by the whole process, so its input is added just once, whichever test runs
    // first.
    if (Compositor::Output.getInputs().empty()) Compositor::Output.addInput("");
    Compositor post("post");
    post.addOutput("out");
    auto* quad = new CompositorPassQuad("present", static_cast<const char*>(nullptr));
    quad->setTextureSource("image", "#00ff00");
    post.addPass("out", quad);
    CompositorGraph graph;
    graph.addCompositor(&post);
    graph.link(&post, &Compositor::Output);
    graph.setVariable("globals", "tint", vec4(1, 2, 3, 4));
    graph.setVariable("elsewhere", "tint", vec4(1, 2, 3, 4));
    graph.resolve(&resolver);

    ASSERT_NE(quad->getMaterial(), nullptr);
    // Resolving the graph looked the material up once more, taking the count from 2 to 3.
    EXPECT_EQ(resources->materials.getEntry("present")->count, 3);
    EXPECT_EQ(graph.getVariables()[0].resolved, globals);
    // No block is registered as "elsewhere", so that variable stays unresolved while the other one
    // binds.
    EXPECT_EQ(graph.getVariables()[1].resolved, nullptr);

    CompositorChain chain(&graph);
    ASSERT_TRUE(chain.build(64, 64));
    const gltest::Pixel p = restest::drawChain(chain, 1, 0, 0, 1);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 0);
}
