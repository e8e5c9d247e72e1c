/*
 * Checks how shader parts and whole shaders are made from names, using small sources written to a
 * test directory and drawn with OpenGL. A part name can carry a stage prefix, a file and defines
 * after a bar; a shader name is a list of parts or one file holding both stages. The fragment
 * sources paint one flat colour, so the pixel that drawWith reads back tells which file and branch
 * went into the program. The last test handles ShaderPart directly, without the registry.
 */
#include "resource_helpers.h"

#include "scene/shader.h"

#include <cstring>

using namespace base;

namespace {

// Needs no vertex buffer: the corners come from gl_VertexID. Vertex 0 gives (-1, -1), vertex 1
// gives (3, -1) and vertex 2 gives (-1, 3), a triangle that contains the whole square from -1 to
// 1.
const char* screenTriangleVert =
    "#version 330 core\n"
    "void main() {\n"
    "    vec2 p = vec2(float(gl_VertexID & 1) * 4.0 - 1.0, float(gl_VertexID >> 1) * 4.0 - 1.0);\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";

// Both arguments are the four components of a vec4 as text. The result shows the second colour if
// RADIUS is defined and the first if not, so a drawn pixel reveals whether a define reached the
// compiler.
std::string colourFrag(const char* plain, const char* withRadius) {
    return std::string("#version 330 core\nout vec4 buf0;\nvoid main() {\n#ifdef RADIUS\n    buf0 = vec4(") +
           withRadius + ");\n#else\n    buf0 = vec4(" + plain + ");\n#endif\n}\n";
}

// Both stages in one file, split by the section pragmas
const char* waterGlsl = "#version 330 core\n"
                        "#pragma vertex_shader\n"
                        "void main() {\n"
                        "    vec2 p = vec2(float(gl_VertexID & 1) * 4.0 - 1.0, float(gl_VertexID >> 1) * 4.0 - 1.0);\n"
                        "    gl_Position = vec4(p, 0.0, 1.0);\n"
                        "}\n"
                        "#pragma fragment_shader\n"
                        "out vec4 buf0;\n"
                        "void main() { buf0 = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// Draws a triangle covering the viewport with the shader; the colour it left.
gltest::Pixel drawWith(Shader* shader) {
    // A core profile refuses to draw without a vertex array object, even when no attributes are
    // read. This one is made at the first call and reused, so later calls need the same context.
    static GLuint vao = 0;
    if (!vao) glGenVertexArrays(1, &vao);
    // Sets the state that could hide or change the triangle, since loaders and earlier draws may
    // have left it otherwise.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 64, 64);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Links on first use only. A caller that wants to know whether something else linked the
    // shader has to ask before drawing.
    if (!shader->isLinked() && !shader->link()) {
        char log[1024] = {};
        shader->getLog(log, sizeof log);
        ADD_FAILURE() << "link failed: " << log;
        return {};
    }
    shader->use();
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glFinish();
    // The triangle fills the 64 x 64 viewport with one colour, so a single pixel inside it is
    // enough.
    return gltest::readPixel(20, 20);
}

// Alpha is left out, so expected colours have three numbers, such as "255,0,0".
std::string rgb(const gltest::Pixel& p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

class ShaderLoaderGL : public restest::RegistryGL {
protected:
    void writeSources() {
        dir.write("quad.vert", screenTriangleVert);
        dir.write("colour.frag", colourFrag("1.0, 0.0, 0.0, 1.0", "0.0, 0.0, 1.0, 1.0"));
        dir.write("common.glsl", "// shared text\n");
        dir.write("water.glsl", waterGlsl);
        dir.write("pair.glsl", waterGlsl);
        // The file exists but its extension names no stage, which gives a different message from a
        // file that is not there.
        dir.write("notes.txt", "");
    }
};

} // namespace

TEST_F(ShaderLoaderGL, PartNamesPickStageFileAndDefines) {
    writeSources();
    mount();
    struct Case {
        const char* name;
        int stage; // -1: no part
        // Null when the text is not compared.
        const char* source;
        int defines;
        const char* define; // one of them
        const char* message;
    };
    // The stage comes from the prefix or else from the extension: "GS:" gives 2 and ".frag" gives
    // 1. Defines follow the bar, so "A=1;B" counts as two, and hasDefine takes the name without
    // its value.
    const Case cases[] = {
        {"VS:common.glsl", 0, "// shared text\n", 0, nullptr, ""},
        {"FS:common.glsl", 1, "// shared text\n", 0, nullptr, ""},
        {"GS:common.glsl|A=1;B", 2, "// shared text\n", 2, "B", ""},
        {"colour.frag|RADIUS=4", 1, nullptr, 1, "RADIUS", ""}, // read from the file: colour.frag not loaded yet
        {"XS:a.frag", -1, nullptr, 0, nullptr, "Error: Missing shader file: 'XS:a.frag'\n"},
        {"gone.vert", -1, nullptr, 0, nullptr, "Error: Missing shader file: 'gone.vert'\n"},
        {"notes.txt", -1, nullptr, 0, nullptr, "Error: Could not determine type of shader part 'notes.txt'\n"},
    };
    for (const Case& c : cases) {
        ShaderPart* part = nullptr;
        EXPECT_EQ(captureOutput([&] { part = resources->shaderParts.get(c.name); }), c.message) << c.name;
        if (c.stage < 0) {
            EXPECT_EQ(part, nullptr) << c.name;
            EXPECT_FALSE(resources->shaderParts.exists(c.name)) << c.name;
            // The failure is remembered under this name, so a second request must stay silent.
            EXPECT_EQ(captureOutput([&] { resources->shaderParts.get(c.name); }), "")
                << c.name << " is not tried again";
            continue;
        }
        ASSERT_NE(part, nullptr) << c.name;
        EXPECT_EQ(part->getStage(), c.stage) << c.name;
        if (c.source) { EXPECT_STREQ(part->getSource(), c.source) << c.name; }
        EXPECT_EQ(part->getDefineCount(), c.defines) << c.name;
        if (c.define) { EXPECT_TRUE(part->hasDefine(c.define)) << c.name; }
    }
    // Must come before the next request, which registers the plain name.
    EXPECT_FALSE(resources->shaderParts.exists("colour.frag")) << "the plain name stays unregistered";

    // Once the plain file is loaded, a name with defines shares its source
    ShaderPart* plain = resources->shaderParts.get("colour.frag");
    ASSERT_NE(plain, nullptr);
    // Saved so that the use added by the next request can be told apart from the one made here.
    const int uses = resources->shaderParts.getEntry("colour.frag")->count;
    // A comma separates defines as well as the semicolon used above.
    ShaderPart* blur = resources->shaderParts.get("colour.frag|RADIUS=2,SIGMA");
    ASSERT_NE(blur, nullptr);
    EXPECT_NE(blur, plain);
    // Compares the pointers, not the characters.
    EXPECT_EQ(blur->getSource(), plain->getSource()) << "no second copy of the text";
    EXPECT_EQ(blur->getStage(), 1);
    EXPECT_TRUE(blur->hasDefine("RADIUS") && blur->hasDefine("SIGMA"));
    EXPECT_EQ(plain->getDefineCount(), 0);
    // The part with defines holds one use of the plain part. Without it the plain part could be
    // released while its text is still shared.
    EXPECT_EQ(resources->shaderParts.getEntry("colour.frag")->count, uses + 1);
}

TEST_F(ShaderLoaderGL, ShadersFromListsPairsAndSingleFilesLinkAndDraw) {
    writeSources();
    mount();
    struct Case {
        const char* name;
        size_t parts;
        const char* colour; // "": not made
        const char* message;
    };
    // The empty item in "quad.vert,,colour.frag" is skipped, leaving two parts. RADIUS switches
    // colour.frag from red to blue but leaves water.glsl green, as that source does not test it.
    // The message for "lake.glsl|WAVES" names the file without its defines, and "lake.glsl" is a
    // name of its own, so it fails and reports again.
    const Case cases[] = {
        {"quad.vert,,colour.frag", 2, "255,0,0", ""},
        {"quad.vert,colour.frag|RADIUS=4", 2, "0,0,255", ""},
        {"water.glsl", 2, "0,255,0", ""},
        {"water.glsl|RADIUS", 2, "0,255,0", ""},
        {"lake.glsl|WAVES", 0, "", "Failed to create shader lake.glsl\n"},
        {"lake.glsl", 0, "", "Failed to create shader lake.glsl\n"},
    };
    for (const Case& c : cases) {
        Shader* shader = nullptr;
        EXPECT_EQ(captureOutput([&] { shader = resources->shaders.get(c.name); }), c.message) << c.name;
        if (!*c.colour) {
            EXPECT_EQ(shader, nullptr) << c.name;
            EXPECT_FALSE(resources->shaders.exists(c.name)) << c.name;
            continue;
        }
        ASSERT_NE(shader, nullptr) << c.name;
        // Stops the test on a wrong count, because the next lines index both parts.
        ASSERT_EQ(shader->getParts().size(), c.parts) << c.name;
        EXPECT_EQ(shader->getParts()[0]->getStage(), 0) << c.name;
        EXPECT_EQ(shader->getParts()[1]->getStage(), 1) << c.name;
        EXPECT_EQ(rgb(drawWith(shader)), c.colour) << c.name;
    }
    EXPECT_FALSE(resources->shaderParts.exists("VS:water.glsl")) << "one-file parts are not registered";

    // Registered stage parts of a name are used in place of its file
    ShaderPart* vs = resources->shaderParts.get("VS:pair.glsl");
    ShaderPart* fs = resources->shaderParts.get("FS:pair.glsl");
    ASSERT_TRUE(vs && fs);
    Shader* pair = resources->shaders.get("pair.glsl");
    ASSERT_NE(pair, nullptr);
    // The very same part objects, vertex stage first.
    EXPECT_EQ(pair->getParts(), (std::vector<ShaderPart*>{vs, fs}));
    EXPECT_EQ(rgb(drawWith(pair)), "0,255,0");

    // Material files ask for an empty shader
    auto* loader = resources->shaders.getDefaultLoader();
    Shader* empty = loader->load(nullptr, &resources->shaders);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getParts().empty());
    // Loaded directly rather than through the manager, so nothing else would free it.
    loader->free(empty);
}

TEST_F(ShaderLoaderGL, ReloadRebuildsTheSameShaderFromChangedFiles) {
    writeSources();
    mount();
    Shader* shader = resources->shaders.get("quad.vert,colour.frag");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(rgb(drawWith(shader)), "255,0,0");

    // Only the branch without RADIUS changes, from red to yellow.
    dir.write("colour.frag", colourFrag("1.0, 1.0, 0.0, 1.0", "0.0, 0.0, 1.0, 1.0"));
    EXPECT_TRUE(resources->shaders.reload("quad.vert,colour.frag"));
    EXPECT_EQ(resources->shaders.get("quad.vert,colour.frag"), shader);
    // Checked before drawWith, which would link the shader itself and hide a reload that did not.
    EXPECT_TRUE(shader->isLinked()) << "relinked by the reload";
    EXPECT_EQ(rgb(drawWith(shader)), "255,255,0");

    // Made from one file: its parts are not registered, so nothing reloads
    Shader* water = resources->shaders.get("water.glsl");
    ASSERT_NE(water, nullptr);
    // False here means that nothing was reloaded, not that the shader broke: it still draws green.
    EXPECT_FALSE(resources->shaders.reload("water.glsl"));
    EXPECT_EQ(rgb(drawWith(water)), "0,255,0");

    // A part whose file went away keeps its text
    ShaderPart* part = resources->shaderParts.get("colour.frag");
    std::remove(dir.at("colour.frag").c_str());
    EXPECT_EQ(captureOutput([&] { EXPECT_FALSE(resources->shaderParts.reload("colour.frag")); }),
              "Error: Missing shader file: 'colour.frag'\n");
    // The text is the yellow version read by the reload above.
    EXPECT_NE(std::strstr(part->getSource(), "1.0, 1.0, 0.0"), nullptr);
}

// Assigning over a compiled part must not leave its GL shader object behind.
TEST(ShaderPartGL, AssignmentDeletesTheDroppedObject) {
    // This test has no fixture, so it makes the context current itself before any GL call.
    ASSERT_NE(gltest::window(), nullptr);
    ASSERT_TRUE(gltest::window()->makeCurrent());
    const char* source = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    for (bool move : {false, true}) {
        ShaderPart part(ShaderPart::VERTEX, source);
        ASSERT_TRUE(part.compile());
        const unsigned old = part.getShader();
        ASSERT_TRUE(glIsShader(old));
        // Not compiled, so it brings no GL object of its own into the assignment.
        ShaderPart other(ShaderPart::FRAGMENT, "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        if (move)
            part = std::move(other);
        else
            part = other;
        // The id must be gone from OpenGL as soon as the part is assigned to; afterwards nobody
        // would know it.
        EXPECT_FALSE(glIsShader(old)) << (move ? "move" : "copy");
        EXPECT_EQ(part.getStage(), ShaderPart::FRAGMENT);
        ASSERT_TRUE(part.compile());
        if (part.getShader()) glDeleteShader(part.getShader());
    }
}
