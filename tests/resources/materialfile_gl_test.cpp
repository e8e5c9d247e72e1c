#include "resource_helpers.h"

#include "resources/compositorloader.h"
#include "resources/materialloader.h"
#include "scene/compositor.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "scene/texture.h"
#include "xml/xml.h"

using namespace base;
using restest::quadVert;
using restest::tintFrag;

namespace {

// Both stages in one file
const char* bothStages = "#version 330 core\n#pragma vertex_shader\nin vec2 vertex;\n"
                         "void main() { gl_Position = vec4(vertex, 0.0, 1.0); }\n"
                         "#pragma fragment_shader\nuniform vec4 colour;\nout vec4 buf0;\n"
                         "void main() { buf0 = colour; }\n";

class MaterialFileGL : public restest::RegistryGL {
protected:
    void writeShaders() {
        dir.write("quad.vert", quadVert);
        dir.write("tint.frag", tintFrag);
        dir.write("flat.glsl", bothStages);
    }
    // Draws a material's pass over a 64x64 screen through a one-quad graph
    gltest::Pixel draw(Material* material, const char* technique) {
        if (Compositor::Output.getInputs().empty()) Compositor::Output.addInput("");
        Compositor post("post");
        post.addOutput("out");
        auto* quad = new CompositorPassQuad(material, technique);
        post.addPass("out", quad);
        CompositorGraph graph;
        graph.addCompositor(&post);
        graph.link(&post, &Compositor::Output);
        CompositorChain chain(&graph);
        EXPECT_TRUE(chain.build(64, 64));
        FrameBuffer::screen->bind();
        glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        RenderQueue queue;
        chain.render(FrameBuffer::screen, Rect(0, 0, 64, 64), nullptr, &queue);
        FrameBuffer::screen->bind();
        return gltest::readPixel(32, 32);
    }
};

void expectPixel(const gltest::Pixel& p, int r, int g, int b, int a, const char* what) {
    EXPECT_EQ(p.r, r) << what;
    EXPECT_EQ(p.g, g) << what;
    EXPECT_EQ(p.b, b) << what;
    EXPECT_EQ(p.a, a) << what;
}

const char* tintMaterial = R"(<material name="ignored">
  <shader name="tint">
    <source file="quad.vert" type="vertex"/>
    <source file="tint.frag" type="fragment" defines="OPAQUE"/>
  </shader>
  <texture name="image" file="#ff0000" wrap="clamp"/>
  <variable name="colour" type="vec3" value="0 1"/>
  <state depth="disabled" cull="none" depthWrite="0"/>
  <scheme name="red"><variable name="colour" type="vec3" r="1"/></scheme>
  <scheme name="empty" material=""/>
</material>)";

} // namespace

// A material file read by name: its shader built from two source files with
// defines, its texture, variable and state; a scheme that starts as a copy
// of the first pass; and each drawn and read back.
TEST_F(MaterialFileGL, MaterialFileDrawsItsPassesAndSchemes) {
    writeShaders();
    dir.write("tint.mat", tintMaterial);
    mount();

    Material* material = nullptr;
    EXPECT_EQ(captureOutput([&] { material = resources->materials.get("tint.mat"); }), "");
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->size(), 3u);
    EXPECT_STREQ(material->getPass(0)->getName(), "default");
    EXPECT_EQ(material->getPass("red")->getShader(), material->getPass(0)->getShader());
    EXPECT_EQ(material->getPass("empty")->getShader(), nullptr);
    EXPECT_EQ(resources->shaders.getName(material->getPass(0)->getShader()), nullptr)
        << "a shader written out in a material is registered under no name";
    EXPECT_FALSE(resources->materials.exists("ignored"));

    expectPixel(draw(material, nullptr), 0, 255, 255, 255, "first pass");
    expectPixel(draw(material, "red"), 255, 0, 255, 255, "scheme copied from the first pass");

    Texture* red = resources->textures.get("#ff0000");
    GLint wrap = 0;
    glBindTexture(GL_TEXTURE_2D, red->getID());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

// A material that extends another starts from a copy of it; a scheme may
// start from another material's first pass; shared blocks feed the shader.
TEST_F(MaterialFileGL, ExtendSchemesAndSharedBlocks) {
    writeShaders();
    dir.write("tint.mat", tintMaterial);
    dir.write("flat.mat", R"(<material>
  <shader file="flat.glsl"/>
  <shared name="palette"/>
  <state depth="disabled" cull="none"/>
  <scheme name="tinted" material="tint.mat"/>
  <blend mode="alpha"/>
</material>)");
    dir.write("bright.mat", R"(<material extend="tint.mat">
  <variable name="colour" type="vec3" value="1 1 0"/>
</material>)");
    mount();
    auto* palette = new ShaderVars();
    palette->setVec4("colour", 0, 0, 1, 1);
    resources->shaderVars.add("palette", palette, nullptr, 1);

    Material* flat = resources->materials.get("flat.mat");
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(flat->getPass(0)->hasShared(palette));
    EXPECT_TRUE(flat->getPass(0)->blend == Blend(Blend::ALPHA, Blend::ALPHA));
    EXPECT_TRUE(flat->getPass("tinted")->blend == Blend()) << "the blend is read again for each pass";
    expectPixel(draw(flat, nullptr), 0, 0, 255, 255, "shared block");
    expectPixel(draw(flat, "tinted"), 0, 255, 255, 255, "scheme from another material");

    Material* bright = resources->materials.get("bright.mat");
    ASSERT_NE(bright, nullptr);
    Material* tint = resources->materials.get("tint.mat");
    ASSERT_EQ(bright->size(), 3u);
    EXPECT_NE(bright->getPass(0), tint->getPass(0));
    expectPixel(draw(bright, nullptr), 255, 255, 255, 255, "extended material");
    expectPixel(draw(bright, "red"), 255, 0, 255, 255, "scheme of the base, with its own variables");
    expectPixel(draw(tint, nullptr), 0, 255, 255, 255, "the base keeps its own variables");
}

// Shaders written out in materials are registered nowhere: each element
// builds its own, whatever it calls it, and a later element that only names
// it finds nothing. The materials own them: a shader goes with the last
// material that draws with it (the sanitizers see a leak or a double free
// otherwise).
TEST_F(MaterialFileGL, ShadersWrittenOutInMaterialsAreTheirOwn) {
    writeShaders();
    // Red, green or blue by define; without one, white
    dir.write("solid.glsl", "#version 330 core\n#pragma vertex_shader\nin vec2 vertex;\n"
                            "void main() { gl_Position = vec4(vertex, 0.0, 1.0); }\n"
                            "#pragma fragment_shader\nout vec4 buf0;\nvoid main() {\n buf0 = vec4(1.0);\n"
                            "#ifdef RED\n buf0.gb = vec2(0.0);\n#endif\n#ifdef GREEN\n buf0.rb = vec2(0.0);\n#endif\n"
                            "#ifdef BLUE\n buf0.rg = vec2(0.0);\n#endif\n}\n");
    struct Case {
        const char* file;
        const char* shader;
        int r, g, b;
        const char* output;
    } cases[] = {
        {"red.mat", "<shader name='mine' file='solid.glsl' defines='RED'/>", 255, 0, 0, ""},
        {"green.mat", "<shader name='mine' file='solid.glsl' defines='GREEN'/>", 0, 255, 0, ""},
        {"white.mat", "<shader name='mine' file='solid.glsl'/>", 255, 255, 255, ""},
        {"blue.mat",
         "<shader name='mine'><source file='solid.glsl' type='vertex'/>"
         "<source file='solid.glsl' type='fragment' defines='BLUE'/></shader>",
         0, 0, 255, ""},
        {"red2.mat", "<shader name='mine' file='solid.glsl' defines='RED'/>", 255, 0, 0, ""},
        {"green2.mat", "<shader file='solid.glsl' defines='GREEN'/>", 0, 255, 0, ""},
        // Nothing registered under the name: an empty shader of its own
        {"named.mat", "<shader name='mine'/>", 128, 128, 128,
         "Incomplete shader mine\nFailed to compile material named.mat\nMaterial Error: named.mat read with errors\n"},
    };
    for (const Case& c : cases)
        dir.write(c.file, std::string("<material>") + c.shader + "<state depth='disabled' cull='none'/></material>");
    mount();
    std::vector<Shader*> shaders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Material* m = nullptr;
        EXPECT_EQ(captureOutput([&] { m = resources->materials.get(c.file); }), c.output);
        ASSERT_NE(m, nullptr);
        Shader* shader = m->getPass(0)->getShader();
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(resources->shaders.getName(shader), nullptr);
        EXPECT_FALSE(resources->shaders.exists("mine"));
        for (Shader* earlier : shaders) EXPECT_NE(shader, earlier);
        shaders.push_back(shader);
        if (c.output[0]) {
            EXPECT_FALSE(shader->isLinked());
            continue;
        }
        expectPixel(draw(m, nullptr), c.r, c.g, c.b, 255, c.file);
    }

    // A copy of a material shares its shader; the shader outlives the
    // material it was read for while the copy draws with it, and its program
    // goes with the last of them
    Material* copy = resources->materials.get("green.mat")->clone();
    EXPECT_EQ(copy->getPass(0)->getShader(), shaders[1]);
    const GLuint program = shaders[1]->getProgram();
    resources->materials.clear();
    ASSERT_TRUE(copy->getPass(0)->getShader()->isLinked());
    copy->getPass(0)->compile();
    expectPixel(draw(copy, nullptr), 0, 255, 0, 255, "the copy");
    glUseProgram(0);
    EXPECT_TRUE(glIsProgram(program));
    delete copy;
    EXPECT_FALSE(glIsProgram(program)) << "the material's own shader outlived every pass holding it";
}

// Every fault a material file can hold, with the message it prints; the
// material is still made unless its base is missing.
TEST_F(MaterialFileGL, FaultsAreReportedInTheirOwnWords) {
    writeShaders();
    dir.write("broken.frag", "#version 330 core\nout vec4 buf0;\nvoid main() { buf0 = nothing; }\n");
    struct Case {
        const char* file;
        const char* text;
        bool made;
        const char* messages; // each expected somewhere in the output, in order
    } cases[] = {
        {"nobase.mat", "<material extend='missing.mat'/>", false,
         "MaterialLoader: File not found missing.mat\n"
         "Error: Failed to find base material 'missing.mat' for material 'nobase.mat'\n"},
        {"self.mat", "<material extend='self.mat'/>", false,
         "Error: Failed to find base material 'self.mat' for material 'self.mat'\n"},
        {"notex.mat", "<material><texture name='t' file='none.png'/></material>", true,
         "Error: Texture 'none.png' not found\n"},
        {"noscheme.mat", "<material><scheme name='s' material='absent.mat'/></material>", true,
         "MaterialLoader: File not found absent.mat\n"
         "Could not locate material absent.mat referenced by material noscheme.mat\n"},
        {"noshared.mat", "<material><shared name='nothing'/></material>", true,
         "Error: Missing shared shadervars nothing\n"},
        {"nofile.mat", "<material><shader file='gone.glsl'/></material>", true,
         "Error: Shader file not found: gone.glsl\nIncomplete shader gone.glsl\n"
         "Failed to compile material nofile.mat\n"},
        {"badtype.mat",
         "<material><shader name='x'><source file='quad.vert' type='pixel'/>"
         "<source file='tint.frag' type='fragment'/></shader></material>",
         true,
         "Error: Invalid resource enum value 'pixel'\nInvalid shader attachment type pixel\nIncomplete shader x\n"},
        {"badindex.mat", "<material><texture name='t' buffer='scene' index='7'/></material>", true,
         "Invalid buffer index 7\n"},
        {"badlink.mat",
         "<material><shader name='bad'><source file='quad.vert' type='vertex'/>"
         "<source file='broken.frag' type='fragment'/></shader></material>",
         true, "Errors compiling bad:\n"},
        {"extra.mat",
         "<material><shader name='t2'><source file='quad.vert' type='vertex'/>"
         "<source file='tint.frag' type='fragment'/></shader><variable name='unused' type='float'/></material>",
         true, "Warnings compiling material extra.mat\n"},
    };
    for (const Case& c : cases) dir.write(c.file, c.text);
    mount();
    for (const Case& c : cases) {
        Material* m = nullptr;
        const std::string out = captureOutput([&] { m = resources->materials.get(c.file); });
        EXPECT_EQ(m != nullptr, c.made) << c.file;
        EXPECT_NE(out.find(c.messages), std::string::npos) << c.file << " printed:\n" << out;
    }
    EXPECT_EQ(resources->materials.getEntry("nobase.mat")->count, -999) << "a failed file is not read again";
    EXPECT_EQ(captureOutput([&] { resources->materials.get("nobase.mat"); }), "");
    EXPECT_EQ(captureOutput([&] { resources->materials.get("absent2.mat"); }),
              "MaterialLoader: File not found absent2.mat\n");
}

// A file whose root is not a material is a resource file: every material in
// it is registered, and asking for the file gives its first one.
// Any root but "material" is a resource file's, whatever its name: read
// without a word, its first material is the file's.
TEST_F(MaterialFileGL, ResourceFileRootGivesItsFirstMaterial) {
    writeShaders();
    for (const std::string root : {"resources", "library"})
        dir.write(root + ".mat", "<" + root + ">\n  <material name=\"" + root +
                                     "1\"><variable name=\"a\" type=\"float\" value=\"1\"/></material>\n"
                                     "  <material name=\"" +
                                     root + "2\" extend=\"" + root + "1\"/>\n</" + root + ">");
    mount();
    for (const std::string root : {"resources", "library"}) {
        SCOPED_TRACE(root);
        Material* first = nullptr;
        EXPECT_EQ(captureOutput([&] { first = resources->materials.get((root + ".mat").c_str()); }), "");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(resources->materials.get((root + "1").c_str()), first);
        Material* second = resources->materials.get((root + "2").c_str());
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(*second->getPass(0)->getVariables().getFloat("a"), 1.0f);
    }
}
