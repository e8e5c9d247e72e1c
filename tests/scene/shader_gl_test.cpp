// Compiling, linking and using shaders in a real context.
#include "output.h"
#include "gl_helpers.h"
#include "scene/framebuffer.h"
#include "scene/shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using base::FrameBuffer;
using base::Shader;
using base::ShaderPart;
using scenetest::glErrors;

namespace {

// Three stages in one file: the geometry stage turns one point into a quad
// over the viewport, scaled by a uniform; the fragment stage uses a define.
const char* const threeStages = "#version 330\n"
                                "uniform vec4 tint;\n"
                                "#pragma vertex_shader\n"
                                "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n"
                                "#pragma geometry_shader\n"
                                "layout(points) in;\n"
                                "layout(triangle_strip, max_vertices = 4) out;\n"
                                "uniform float scale;\n"
                                "void main() {\n"
                                "    for (int i = 0; i < 4; ++i) {\n"
                                "        vec2 corner = vec2(i & 1, i >> 1) * 2.0 - 1.0;\n"
                                "        gl_Position = vec4(corner * scale, 0.0, 1.0);\n"
                                "        EmitVertex();\n"
                                "    }\n"
                                "    EndPrimitive();\n"
                                "}\n"
                                "#pragma fragment_shader\n"
                                "out vec4 buf0;\n"
                                "void main() {\n"
                                "#ifdef FRAGMENT_SHADER\n"
                                "    buf0 = tint * COLOUR_SCALE;\n"
                                "#endif\n"
                                "}\n";

// COLOUR is not defined in the text, so this compiles only in a part that supplies the define.
const char* const solidFragment = "#version 330\n"
                                  "out vec4 buf0;\n"
                                  "void main() { buf0 = COLOUR; }\n";

// Defines lists split at commas, so a colour with commas goes in through addDefine
ShaderPart solid(const char* colour) {
    ShaderPart part(ShaderPart::FRAGMENT, solidFragment);
    // Added as one piece: "COLOUR=vec4(1, 0, 0, 1)" keeps its commas and becomes a single macro.
    part.addDefine((std::string("COLOUR=") + colour).c_str());
    return part;
}

// Gives each test a small offscreen target with known state, so that a shader's result can be read
// back as one pixel. The draw helpers use whatever program is current: a test has to call use()
// and set its uniforms before drawing.
class ShaderGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        // Called to empty the error queue, with the result ignored. Errors from earlier would
        // otherwise be blamed on this test in TearDown.
        glErrors();
        scenetest::plainState();
        // Eight bits per channel, so a shader output of 0.5 reads back as about 128 and values
        // above 1 are clamped to 255.
        target = std::make_unique<FrameBuffer>(8, 8, base::Texture::RGBA8, 0);
        target->bind();
    }
    void TearDown() override {
        // The screen is bound before the target is deleted, so the target is not destroyed while
        // it is the one being drawn to.
        FrameBuffer::screen->bind();
        target.reset();
        // Catches GL errors raised anywhere in the test, including those that did not affect a
        // pixel.
        EXPECT_EQ(glErrors(), "");
    }
    // Sends a single point without vertex data; the geometry stage must make the area out of it.
    // The clear to zero, alpha included, makes a draw that produced nothing read as (0,0,0,0).
    // Pixel (4,4) lies inside the 8 by 8 target.
    gltest::Pixel drawPoint() {
        scenetest::VertexArray vao;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_POINTS, 0, 1);
        return gltest::readPixel(4, 4);
    }
    // Draws one triangle whose three corners the vertex shader has to place by itself so that they
    // cover the pixel read.
    gltest::Pixel drawCover() {
        scenetest::VertexArray vao;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        return gltest::readPixel(4, 4);
    }
    // Released in TearDown and not left to the destructor, so that it goes while the GL context is
    // still in use.
    std::unique_ptr<FrameBuffer> target;
};

// Runs one source through the whole path: three parts each pick their section, the shader hands
// its defines to them, and the linked program draws. Then a define changes and the path is run
// again.
TEST_F(ShaderGL, ThreeStagesFromOneFileLinkAndDraw) {
    ShaderPart vertex(ShaderPart::VERTEX, threeStages);
    ShaderPart geometry(ShaderPart::GEOMETRY, threeStages);
    ShaderPart fragment(ShaderPart::FRAGMENT, threeStages);
    Shader shader;
    shader.attach(&vertex);
    shader.attach(&geometry);
    shader.attach(&fragment);
    shader.setDefines("COLOUR_SCALE=0.5");
    // Comes before link because attribute locations assigned by name take effect only when a
    // program is linked.
    shader.bindStandardAttributes();
    EXPECT_TRUE(shader.needsLink());
    // The streamed lambda runs only when the assertion fails, so the log is not fetched on
    // success.
    ASSERT_TRUE(shader.link()) << [&] {
        char log[4096];
        shader.getLog(log, sizeof(log));
        return std::string(log);
    }();
    EXPECT_TRUE(shader.isLinked());
    EXPECT_FALSE(shader.needsLink());

    std::vector<Shader::Uniform> uniforms = shader.getActiveUniforms();
    // Each uniform is used by one stage alone, tint by the fragment and scale by the geometry
    // section, yet both must be listed for the program.
    ASSERT_EQ(uniforms.size(), 2u);
    // GL does not promise an order for active uniforms, so they are sorted by name before being
    // compared by index.
    std::sort(uniforms.begin(), uniforms.end(),
              [](const Shader::Uniform& a, const Shader::Uniform& b) { return strcmp(a.name, b.name) < 0; });
    EXPECT_STREQ(uniforms[0].name, "scale");
    EXPECT_EQ(uniforms[0].type, GL_FLOAT);
    EXPECT_STREQ(uniforms[1].name, "tint");
    EXPECT_EQ(uniforms[1].type, GL_FLOAT_VEC4);
    EXPECT_EQ(uniforms[1].size, 1);

    // The static uniform setters take a location but no shader and write to the program in use, so
    // use() has to come first.
    shader.use();
    // Times the define's 0.5, the colour is 0.5, 0.5, 0 and alpha 1, which gives 128, 128, 0, 255.
    // The alpha of 2 keeps it distinguishable from the other channels.
    const float tint[4] = {1.0f, 1.0f, 0.0f, 2.0f}, scale = 1.0f;
    Shader::setUniform4fv(shader.getUniformLocation("tint"), 1, tint);
    Shader::setUniform1fv(shader.getUniformLocation("scale"), 1, &scale);
    gltest::Pixel p = drawPoint();
    EXPECT_TRUE(scenetest::near(p, 128, 128, 0, 255)) << scenetest::str(p);

    // A changed define turns the parts dirty and the shader relinks
    shader.setDefines("COLOUR_SCALE=0.25");
    EXPECT_TRUE(shader.needsLink());
    ASSERT_TRUE(shader.link());
    shader.use();
    // Linking resets a program's uniforms to zero, so both are set again, with their locations
    // asked for anew. At 0.25 the pixel becomes 64, 64, 0, 128.
    Shader::setUniform4fv(shader.getUniformLocation("tint"), 1, tint);
    Shader::setUniform1fv(shader.getUniformLocation("scale"), 1, &scale);
    p = drawPoint();
    EXPECT_TRUE(scenetest::near(p, 64, 64, 0, 128)) << scenetest::str(p);
}

// Locations must follow the names and not the order of declaration. The inputs are declared as
// weights, normal, vertex, texCoord, and the outputs as buf1, buf0, so numbering in source order
// would fail here.
TEST_F(ShaderGL, StandardAttributeAndOutputLocations) {
    const char* vertexSource = "#version 330\n"
                               "in vec3 weights;\nin vec3 normal;\nin vec3 vertex;\nin vec2 texCoord;\n"
                               "out vec3 n;\n"
                               "void main() { n = normal + weights + vec3(texCoord, 0.0);"
                               " gl_Position = vec4(vertex, 1.0); }\n";
    const char* fragmentSource = "#version 330\nin vec3 n;\nout vec4 buf1;\nout vec4 buf0;\n"
                                 "void main() { buf0 = vec4(n, 1.0); buf1 = buf0; }\n";
    base::OwningShader shader(Shader::create(vertexSource, fragmentSource));
    ASSERT_TRUE(shader && shader->isLinked());
    EXPECT_EQ(shader->getAttributeLocation("vertex"), 0);
    EXPECT_EQ(shader->getAttributeLocation("normal"), 1);
    EXPECT_EQ(shader->getAttributeLocation("texCoord"), 3);
    EXPECT_EQ(shader->getAttributeLocation("weights"), 6);
    EXPECT_EQ(glGetFragDataLocation(shader->getProgram(), "buf0"), 0);
    EXPECT_EQ(glGetFragDataLocation(shader->getProgram(), "buf1"), 1);
}

// Separates two kinds of failure: with a source missing no shader comes back at all, while source
// that does not compile gives an object that is not linked and can still be asked for its log.
TEST_F(ShaderGL, FailuresReportTheirLogs) {
    EXPECT_EQ(Shader::create(nullptr, solidFragment), nullptr);
    EXPECT_EQ(Shader::create(scenetest::coverVertexSource(), nullptr), nullptr);

    // Must exist before create is called, because the message is printed during that call.
    OutputCapture capture;
    base::OwningShader shader(Shader::create(scenetest::coverVertexSource(), "#version 330\nvoid main() { oops; }\n"));
    std::string output = capture.text();
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(shader->isLinked());
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the message.
    EXPECT_EQ(output.rfind("Error: Failed to compile internal shader:\n", 0), 0u) << output;
    EXPECT_NE(output.find("oops"), std::string::npos) << output;

    char log[4096];
    int length = shader->getLog(log, sizeof(log));
    // The returned length does not include the terminating zero.
    EXPECT_EQ(length, (int)strlen(log));
    EXPECT_NE(std::string(log).find("oops"), std::string::npos) << log;
    // A short buffer gets a terminated prefix
    char small[8];
    // Eight bytes hold seven characters and the terminator, and the length returned is that of the
    // shortened text.
    EXPECT_EQ(shader->getLog(small, sizeof(small)), 7);
    EXPECT_EQ(std::string(small), std::string(log, 7));

    // Nothing changed since the failure, so nothing asks for another try
    EXPECT_FALSE(shader->needsLink());
}

TEST_F(ShaderGL, ErrorsInASectionCarryTheFileLine) {
    // Sections number their lines from 0 at the top of the file: the fault sits on line 5
    const char* source = "#version 330\n"
                         "#pragma vertex_shader\n"
                         "void main() { gl_Position = vec4(0.0); }\n"
                         "#pragma fragment_shader\n"
                         "out vec4 buf0;\n"
                         "void main() { buf0 = undefinedName; }\n";
    // The three defines add lines ahead of the source. The reported line must still be 5, so it
    // cannot depend on how long the generated header is.
    ShaderPart fragment(ShaderPart::FRAGMENT, source, "A,B,C");
    EXPECT_FALSE(fragment.compile());
    EXPECT_FALSE(fragment.isCompiled());
    char log[1024];
    fragment.getLog(log, sizeof(log));
    EXPECT_NE(strstr(log, "0:5("), nullptr) << log;
    EXPECT_NE(strstr(log, "undefinedName"), nullptr) << log;
    // The same file compiles for the vertex stage, because the faulty fragment section is left out
    // of its text.
    ShaderPart vertex(ShaderPart::VERTEX, source);
    EXPECT_TRUE(vertex.compile());
}

// The shader refers to its parts by address. Assigning to an attached part therefore changes what
// the shader is made of without another attach call, and it has to notice this by itself.
TEST_F(ShaderGL, RelinksAfterAPartIsReplaced) {
    ShaderPart vertex(ShaderPart::VERTEX, scenetest::coverVertexSource());
    ShaderPart fragment = solid("vec4(1, 0, 0, 1)");
    Shader shader;
    shader.attach(&vertex);
    shader.attach(&fragment);
    ASSERT_TRUE(shader.link());
    shader.use();
    gltest::Pixel p = drawCover();
    EXPECT_TRUE(scenetest::near(p, 255, 0, 0, 255)) << scenetest::str(p);

    // Assignment gives the part a new shader object; the old one must not stay
    // attached beside it.
    fragment = solid("vec4(0, 0, 1, 1)");
    EXPECT_TRUE(shader.needsLink());
    ASSERT_TRUE(shader.link()) << [&] {
        char log[4096];
        shader.getLog(log, sizeof(log));
        return std::string(log);
    }();
    shader.use();
    p = drawCover();
    EXPECT_TRUE(scenetest::near(p, 0, 0, 255, 255)) << scenetest::str(p);

    ShaderPart green = solid("vec4(0, 1, 0, 1)");
    fragment = green;
    ASSERT_TRUE(shader.link());
    shader.use();
    p = drawCover();
    EXPECT_TRUE(scenetest::near(p, 0, 255, 0, 255)) << scenetest::str(p);
    // Asks GL itself for the count: one vertex and one fragment shader. Objects left over from the
    // two replacements would raise it.
    GLint attached = 0;
    glGetProgramiv(shader.getProgram(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
}

// Checks Shader::current() together with GL's own record of the program in use, since the two
// could drift apart when a shader is unlinked or deleted.
TEST_F(ShaderGL, UseTracksTheCurrentProgram) {
    ShaderPart vertex(ShaderPart::VERTEX, scenetest::coverVertexSource());
    ShaderPart fragment = solid("vec4(1.0)");
    // On the heap so that it can be destroyed in the middle of the test while it is current.
    auto linked = std::make_unique<Shader>();
    linked->attach(&vertex);
    linked->attach(&fragment);
    ASSERT_TRUE(linked->link());
    // Starts at a value no program has, so a query that wrote nothing would not pass for program
    // 0.
    GLint program = -1;

    linked->use();
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ((unsigned)program, linked->getProgram());
    EXPECT_EQ(Shader::current(), linked.get());

    Shader unlinked;
    // Using an unlinked shader takes the earlier program out of use instead of leaving it bound,
    // so a draw cannot go on with the wrong one by accident. It still counts as the current
    // shader.
    unlinked.use();
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    ASSERT_NE(Shader::current(), nullptr);
    EXPECT_FALSE(Shader::current()->isLinked());

    // A deleted shader is no longer current, so a new one at the same place binds its program
    linked->use();
    linked.reset();
    EXPECT_EQ(Shader::current(), nullptr);
    Shader copy;
    // The parts survive the first shader's deletion and are attached a second time: a shader does
    // not delete the parts that were attached to it by the caller.
    copy.attach(&vertex);
    copy.attach(&fragment);
    ASSERT_TRUE(copy.link());
    copy.use();
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ((unsigned)program, copy.getProgram());
}

// A clone shares the source text but nothing on the GL side, so changing or deleting one shader
// leaves the other working.
TEST_F(ShaderGL, CloneCompilesItsOwnParts) {
    ShaderPart vertex(ShaderPart::VERTEX, scenetest::coverVertexSource());
    ShaderPart fragment = solid("vec4(1, 0, 1, 1)");
    Shader shader;
    shader.attach(&vertex);
    shader.attach(&fragment);
    ASSERT_TRUE(shader.link());
    base::OwningShader clone(shader.clone());
    ASSERT_EQ(clone->getParts().size(), 2u);
    // Parts keep the order in which they were attached, so index 1 is the fragment part in both
    // shaders.
    EXPECT_NE(clone->getParts()[1], &fragment);
    // Compares the pointers, not the text: the source is shared and not copied.
    EXPECT_EQ(clone->getParts()[1]->getSource(), fragment.getSource());
    // The clone starts without the original's link result and has to be linked before its program
    // and shader objects can be compared.
    ASSERT_TRUE(clone->link());
    EXPECT_NE(clone->getProgram(), shader.getProgram());
    EXPECT_NE(clone->getParts()[1]->getShader(), fragment.getShader());
    EXPECT_GE(Shader::getGLSLVersion(), 3);
}

} // namespace
