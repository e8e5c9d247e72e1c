/*
 * Checks that values stored in a ShaderVars block reach a linked GL program, by reading the
 * uniforms back with glGetUniform. The fixture links a program and fills the block; the tests then
 * call bindLocations, which fills a caller-owned array of locations indexed by slot, and pass that
 * array to upload. The array has a fixed length, so the order of adding variables, sizing the
 * array and binding matters.
 */
#include "output.h"
#include "gltest.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include <memory>
#include <string>

namespace {

using base::AutoVariableSource;
using base::ShaderVars;

// Each uniform feeds value or gl_Position, and the fragment stage outputs value. A linker may drop
// a uniform that cannot affect the result; its location would then be -1 and the counts of 13
// below would fail.
const char* vertexSource = R"(#version 330 core
in vec3 vertex;
uniform mat4 mvp;
uniform mat4 m4;
uniform float f1;
uniform vec2 f2;
uniform vec3 f3;
uniform vec4 f4;
uniform float farr[3];
uniform int i1;
uniform ivec2 i2;
uniform ivec3 i3;
uniform ivec4 i4;
uniform sampler2D tex;
uniform vec4 custom;
out vec4 value;
void main() {
    value = vec4(f1) + vec4(f2, 0, 0) + vec4(f3, 0) + f4 + vec4(farr[0] + farr[1] + farr[2]) + vec4(float(i1)) +
            vec4(vec2(i2), 0, 0) + vec4(vec3(i3), 0) + vec4(i4) + m4 * vec4(1) +
            custom + texture(tex, vec2(0));
    gl_Position = mvp * vec4(vertex, 1);
}
)";

const char* fragmentSource = R"(#version 330 core
in vec4 value;
out vec4 buf0;
void main() { buf0 = value; }
)";

// A program with a uniform of every kind the blocks upload, and a block
// that sets them all.
class ShaderVarsGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        shader.reset(base::Shader::create(vertexSource, fragmentSource));
        ASSERT_TRUE(shader->isLinked());
        program = shader->getProgram();

        vars.setFloat("f1", 1.5f);
        vars.setVec2("f2", 1, 2);
        vars.setVec3("f3", 1, 2, 3);
        vars.setVec4("f4", 1, 2, 3, 4);
        const float arr[3] = {7, 8, 9};
        vars.setFloats("farr", 1, 3, arr);
        vars.setInt("i1", -4);
        const int ints[4] = {5, 6, 7, 8};
        // The integer vectors share one array and differ in the size argument, so i2 takes 5, 6
        // and i3 takes 5, 6, 7.
        vars.setInts("i2", 2, 1, ints);
        vars.setInts("i3", 3, 1, ints);
        vars.setInts("i4", 4, 1, ints);
        vars.setSampler("tex", 3);
        // Sixteen different values expose a transposed upload: element 1 would read back as 5
        // instead of 2.
        for (int i = 0; i < 16; ++i) m[i] = (float)(i + 1);
        vars.setMatrix("m4", m);
        vars.setAuto("mvp", AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
        vars.setAuto("custom", AutoVariableSource::CUSTOM);
    }

    std::vector<float> uniform(const char* name, int n) {
        // glGetUniformfv writes as many floats as the uniform has, whatever n says, so the buffer
        // has room for a mat4. The -99 fill makes an unwritten value stand out, and the resize
        // trims to n.
        std::vector<float> v(16, -99.f);
        glGetUniformfv(program, glGetUniformLocation(program, name), v.data());
        v.resize(n);
        return v;
    }
    std::vector<int> intUniform(const char* name, int n) {
        std::vector<int> v(4, -99);
        glGetUniformiv(program, glGetUniformLocation(program, name), v.data());
        v.resize(n);
        return v;
    }

    base::OwningShader shader;
    unsigned program = 0;
    ShaderVars vars;
    float m[16];
};

TEST_F(ShaderVarsGL, UploadedValuesReadBack) {
    // The extra entry is for "missing", which is added after the array is sized and takes slot 13;
    // the fixture's variables hold slots 0 to 12.
    std::vector<int> locations(vars.getSlotCount() + 1, -1);

    base::Camera camera(60.f, 1.f, 1.f, 10.f);
    camera.lookAt(vec3(0, 0, 5), vec3(), vec3(0, 1, 0));
    AutoVariableSource source;
    source.setCamera(&camera);
    Matrix model;
    model.setTranslation(vec3(1, 2, 3));
    source.setModelMatrix(model);
    const vec4 custom(0.5f, 0.25f, 2, 4);
    source.setCustom(&custom);

    vars.setFloat("missing", 1);
    OutputCapture capture;
    const int found = vars.bindLocations(shader.get(), locations.data(), vars.getSlotCount(), true);
    EXPECT_EQ(capture.text(), "Missing shader variable missing\n");
    EXPECT_EQ(found, 13);

    int uploaded = 0;
    EXPECT_EQ(captureOutput(
                  [&] { uploaded = vars.upload(shader.get(), locations.data(), vars.getSlotCount(), &source, false); }),
              ""); // no OpenGL errors: every call matched its uniform
    EXPECT_EQ(uploaded, 13);

    EXPECT_EQ(uniform("f1", 1), std::vector<float>{1.5f});
    EXPECT_EQ(uniform("f2", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(uniform("f3", 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(uniform("f4", 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(uniform("farr[0]", 1), std::vector<float>{7});
    EXPECT_EQ(uniform("farr[2]", 1), std::vector<float>{9});
    EXPECT_EQ(intUniform("i1", 1), std::vector<int>{-4});
    EXPECT_EQ(intUniform("i2", 2), (std::vector<int>{5, 6}));
    EXPECT_EQ(intUniform("i3", 3), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(intUniform("i4", 4), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(intUniform("tex", 1), std::vector<int>{3});
    EXPECT_EQ(uniform("m4", 16), std::vector<float>(m, m + 16));
    const Matrix mvp = camera.getProjectionMatrix() * camera.getViewMatrix() * model;
    std::vector<float> got = uniform("mvp", 16);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], mvp.m[i], 1e-5f) << i;
    EXPECT_EQ(uniform("custom", 4), (std::vector<float>{0.5f, 0.25f, 2, 4}));
}

TEST_F(ShaderVarsGL, AutoOnlyAndLateVariables) {
    std::vector<int> locations(vars.getSlotCount(), -1);
    const int bound = vars.getSlotCount();
    vars.bindLocations(shader.get(), locations.data(), bound, false);
    AutoVariableSource source;
    vec4 custom(1, 2, 3, 4);
    source.setCustom(&custom);
    EXPECT_EQ(vars.upload(shader.get(), locations.data(), bound, &source, false), 13);

    // Only the automatic variables go up, and only with a source.
    vars.setFloat("f1", 9);
    // The source keeps the address given to setCustom, so this assignment alone changes what the
    // next upload sends. The vector must therefore live as long as the source is used.
    custom = vec4(5, 6, 7, 8);
    EXPECT_EQ(vars.upload(shader.get(), locations.data(), bound, nullptr, true), 0);
    EXPECT_EQ(uniform("custom", 4), (std::vector<float>{1, 2, 3, 4}));
    // The two are mvp and custom. f1 holds 9 in the block by now, yet the program keeps 1.5
    // because this mode passes over plain values.
    EXPECT_EQ(vars.upload(shader.get(), locations.data(), bound, &source, true), 2);
    EXPECT_EQ(uniform("custom", 4), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(uniform("f1", 1), std::vector<float>{1.5f});

    // A variable removed and added again since the bind has a slot beyond
    // the locations: it is skipped until the pass binds again.
    vars.remove("f2");
    vars.setVec2("f2", 3, 4);
    // With 13 entries the array covers slots 0 to 12, and the new f2 has slot 13, so 12 variables
    // go up and the program keeps the old 1, 2.
    EXPECT_EQ(vars.upload(shader.get(), locations.data(), bound, &source, false), 12);
    EXPECT_EQ(uniform("f2", 2), (std::vector<float>{1, 2}));
    OutputCapture capture;
    // The array still has 13 entries, so binding again cannot place slot 13 and reports it. A
    // longer array is needed, not just another bind.
    vars.bindLocations(shader.get(), locations.data(), bound, false);
    EXPECT_EQ(capture.text(), "Material needs recompiling\n");

    // An unknown automatic id uploads nothing.
    ShaderVars unknown;
    unknown.setAuto("custom", 99);
    int location = -1;
    unknown.bindLocations(shader.get(), &location, 1, false);
    // A valid location shows that the zero below comes from the unknown id, not from a failed
    // bind.
    EXPECT_GE(location, 0);
    EXPECT_EQ(unknown.upload(shader.get(), &location, 1, &source, false), 0);
}

TEST_F(ShaderVarsGL, UnlinkedShaderBindsNothing) {
    base::Shader empty;
    // -7 is neither a real location nor GL's -1 for an absent uniform, so finding it intact shows
    // that entry 0 was not written.
    std::vector<int> locations(vars.getSlotCount(), -7);
    EXPECT_EQ(vars.bindLocations(&empty, locations.data(), vars.getSlotCount(), true), 0);
    EXPECT_EQ(locations[0], -7);
    EXPECT_EQ(vars.upload(nullptr, locations.data(), vars.getSlotCount(), nullptr, false), 0);
    EXPECT_EQ(vars.upload(shader.get(), nullptr, vars.getSlotCount(), nullptr, false), 0);
}

} // namespace
