// Passes and the render state in a real context: uniform values, textures,
// blend and render state as OpenGL reports them back.
#include "draw_helpers.h"
#include "scene/autovariables.h"
#include "scene/framebuffer.h"
#include "scene/renderqueue.h"
#include "scene/texture.h"

#include <functional>
#include <gtest/gtest.h>

#include <vector>

using base::AutoVariableSource;
using base::Blend;
using base::FrameBuffer;
using base::Material;
using base::Pass;
using base::RenderState;
using base::RenderStateFlags;
using scenetest::glErrors;
using scenetest::OwnedShader;

namespace {

const char* const materialVertexSource = "#version 330\n"
                                         "in vec3 vertex;\n"
                                         "uniform mat4 model;\n"
                                         "void main() { gl_Position = model * vec4(vertex, 1.0); }\n";

// Each uniform adds to buf0 because a GLSL compiler may drop an unused one; its location would
// then be -1, and reading it back would raise a GL error instead of returning a value.
const char* const materialFragmentSource =
    "#version 330\n"
    "uniform float gloss;\n"
    "uniform vec3 tint;\n"
    "uniform ivec2 cells;\n"
    "uniform mat4 basis;\n"
    "uniform vec4 fog;\n"
    "uniform sampler2D diffuse;\n"
    "out vec4 buf0;\n"
    "void main() {\n"
    "    buf0 = vec4(tint * gloss, 1.0) + vec4(cells, 0.0, 0.0) + basis[1] + fog +\n"
    "           texture(diffuse, vec2(0.5));\n"
    "}\n";

// Each test gets a freshly linked program, a one-texel texture and a new RenderState, so uniforms
// start at zero and no pass counts as already bound. Materials are built inside the tests and
// point at these members.
class MaterialGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        glErrors();
        shaderOwner = std::make_unique<OwnedShader>(materialVertexSource, materialFragmentSource);
        shader = *shaderOwner;
        texture = base::Texture(1, 1, 4, (void*)"\xff\x80\x00\xff", false);
        state = std::make_unique<RenderState>();
    }
    // The render state lets go of its bindings first, while the texture and the program still
    // exist; they are deleted after it. The error check comes last so that it covers these
    // releases as well.
    void TearDown() override {
        state->reset();
        state.reset();
        texture.destroy();
        shaderOwner.reset();
        EXPECT_EQ(glErrors(), "");
    }

    // Asks the program object itself, so the answer does not depend on which program is in use. n
    // must match the size of the uniform, 3 for a vec3 or 16 for a mat4: OpenGL writes every
    // component and is not told how long the vector is.
    std::vector<float> floats(const char* name, int n) {
        std::vector<float> v(n);
        glGetUniformfv(shader->getProgram(), shader->getUniformLocation(name), v.data());
        return v;
    }
    std::vector<int> ints(const char* name, int n) {
        std::vector<int> v(n);
        glGetUniformiv(shader->getProgram(), shader->getUniformLocation(name), v.data());
        return v;
    }
    // Room for the queries that answer with more than one value
    static int integer(GLenum what) {
        int v[4] = {};
        glGetIntegerv(what, v);
        return v[0];
    }

    // A pass that feeds every uniform of the shader above
    Pass* fullPass(Material& m) {
        // fog gets no value here: it comes only through the shared block, which is empty until a
        // test fills it. Nothing is compiled yet either, so the caller can still add variables
        // before calling compile().
        Pass* p = m.addPass();
        p->setShader(shader);
        base::ShaderVars& v = p->getVariables();
        v.setFloat("gloss", 0.25f);
        v.setVec3("tint", 1, 2, 3);
        const int cells[2] = {7, -4};
        v.setInts("cells", 2, 1, cells);
        Matrix basis;
        basis.setTranslation(vec3(5, 6, 7));
        v.setMatrix("basis", basis.m);
        v.setAuto("model", AutoVariableSource::MODEL_MATRIX);
        p->addShared(&shared);
        p->setTexture(3, "diffuse", &texture);
        return p;
    }

    std::unique_ptr<OwnedShader> shaderOwner;
    base::Shader* shader = nullptr;
    base::ShaderVars shared;
    base::Texture texture;
    std::unique_ptr<RenderState> state;
};

TEST_F(MaterialGL, BindingAPassUploadsEveryBlockAndBindsItsTextures) {
    ASSERT_TRUE(shader->isLinked()) << shaderOwner->log();
    shared.setVec4("fog", 0.5f, 0.25f, 0.125f, 1);
    Material m;
    Pass* p = fullPass(m);
    ASSERT_EQ(p->compile(), Pass::COMPILED);

    Matrix model;
    model.setTranslation(vec3(1, 2, 3));
    state->getAutoVariableSource()->setModelMatrix(model);
    state->bindPass(p);

    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), (int)shader->getProgram());
    EXPECT_EQ(floats("gloss", 1), std::vector<float>({0.25f}));
    EXPECT_EQ(floats("tint", 3), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(ints("cells", 2), std::vector<int>({7, -4}));
    // Matrices come back column by column, with the translation in elements 12 to 14. The basis
    // offset (5, 6, 7) therefore puts 6 at index 13, and the model offset (1, 2, 3) puts 3 at
    // index 14.
    EXPECT_EQ(floats("basis", 16)[13], 6.f);
    EXPECT_EQ(floats("model", 16)[14], 3.f);
    EXPECT_EQ(floats("fog", 4), std::vector<float>({0.5f, 0.25f, 0.125f, 1}));
    EXPECT_EQ(ints("diffuse", 1), std::vector<int>({3}));
    // The binding query answers for the active unit only, so unit 3 is selected first and unit 0
    // is put back afterwards.
    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), (int)texture.getID());
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
}

// Both passes use one program, whose uniforms keep their last uploaded value. Reading gloss back
// thus tells which upload happened last: 0.25 from the first bind, 100 from q, and 0.75 once p is
// bound after q.
TEST_F(MaterialGL, TheSamePassAgainUploadsOnlyAutomaticVariables) {
    Material m;
    Pass* p = fullPass(m);
    Material other;
    Pass* q = other.addPass();
    q->setShader(shader);
    q->getVariables().setFloat("gloss", 100.f);
    ASSERT_EQ(p->compile(), Pass::COMPILED);
    ASSERT_EQ(q->compile(), Pass::COMPILED);

    AutoVariableSource* source = state->getAutoVariableSource();
    state->bindPass(p);
    // The value changes while p is the bound pass. Binding p again skips its plain variables, so
    // the program still has 0.25, while the model matrix set below does arrive.
    p->getVariables().setFloat("gloss", 0.75f);
    Matrix model;
    model.setTranslation(vec3(9, 0, 0));
    source->setModelMatrix(model);
    state->bindPass(p);
    EXPECT_EQ(floats("gloss", 1)[0], 0.25f);
    EXPECT_EQ(floats("model", 16)[12], 9.f);

    // Another pass in between: everything goes up again
    state->bindPass(q);
    EXPECT_EQ(floats("gloss", 1)[0], 100.f);
    state->bindPass(p);
    EXPECT_EQ(floats("gloss", 1)[0], 0.75f);
}

TEST_F(MaterialGL, CompileReportsMissingAndLateVariables) {
    Material m;
    Pass* p = m.addPass();
    p->setShader(shader);
    p->getVariables().setFloat("gloss", 1.f);
    p->getVariables().setFloat("absent", 1.f);
    int result = -1;
    EXPECT_EQ(captureOutput([&] { result = p->compile(); }), "Missing shader variable absent\n");
    EXPECT_EQ(result, Pass::INCOMPLETE);

    // Added after the compile: not uploaded until the pass is compiled again
    p->getVariables().remove("absent");
    p->getVariables().setVec3("tint", 4, 5, 6);
    state->bindPass(p);
    // Uniforms are zero after linking and this program is new, so zeros prove that tint was not
    // sent. gloss did arrive: an incomplete pass can still be bound with the variables that were
    // found.
    EXPECT_EQ(floats("tint", 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(floats("gloss", 1)[0], 1.f);
    EXPECT_EQ(p->compile(), Pass::INCOMPLETE); // the removed variable's slot stays empty
    // Unbinding makes the next bind count as a change of pass. Without it p would still be the
    // current pass, only automatic variables would go up and tint would stay zero.
    state->bindPass(nullptr);
    state->bindPass(p);
    EXPECT_EQ(floats("tint", 3), std::vector<float>({4, 5, 6}));

    OwnedShader broken("#version 330\nvoid main() { gl_Position = vec4(0.0); }\n", "#version 330\nnot glsl\n");
    p->setShader(broken);
    EXPECT_EQ(captureOutput([&] { result = p->compile(); }).find("Missing"), std::string::npos);
    EXPECT_EQ(result, Pass::FAILED);
}

TEST_F(MaterialGL, TechniqueChoosesThePassAndOverridesReplaceSettings) {
    OwnedShader second(materialVertexSource, "#version 330\nout vec4 buf0;\nvoid main() { buf0 = vec4(1.0); }\n");
    Material m;
    Pass* plain = m.addPass();
    plain->setShader(shader);
    Pass* shadow = m.addPass("gl.shadow");
    shadow->setShader(second);
    shadow->blend = Blend(Blend::ADD);
    for (Pass* p : {plain, shadow}) ASSERT_NE(p->compile(), Pass::FAILED);

    // The rows share one render state and build on each other: the third leaves the fixture's
    // program in use, so the 0 of the last row shows that a null material unbinds it.
    const struct {
        const char* technique;
        Material* material;
        unsigned program;
    } cases[] = {
        {"gl.shadow", &m, second->getProgram()},
        {"gl.nothing", &m, shader->getProgram()}, // no such pass: the first
        {nullptr, &m, shader->getProgram()},
        {"gl.shadow", nullptr, 0},
    };
    for (const auto& c : cases) {
        state->setTechnique(c.technique);
        state->setMaterial(c.material);
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), (int)c.program) << (c.technique ? c.technique : "none");
    }
    Material empty;
    state->setMaterial(&empty);
    EXPECT_EQ(state->getCurrentPass(), nullptr);
    EXPECT_FALSE(base::Shader::current() && base::Shader::current()->isLinked());

    // Blend and state overrides win over the pass's own settings
    state->setTechnique("gl.shadow");
    state->setBlendOverride(Blend(Blend::MULTIPLY));
    RenderStateFlags wire;
    wire.wireframe = true;
    state->setStateOverride(wire);
    state->setMaterial(&m);
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_DST_COLOR);
    EXPECT_EQ(integer(GL_POLYGON_MODE), GL_LINE);

    // A material override drops them, and replaces every material
    Material forced;
    // Same pass name as in m but the other program: m's own gl.shadow would bind second, so
    // finding the fixture's program proves that the forced material was used.
    forced.addPass("gl.shadow")->setShader(shader);
    state->setMaterialOverride(&forced);
    EXPECT_EQ(state->getBlendOverride(), nullptr);
    EXPECT_EQ(state->getStateOverride(), nullptr);
    state->setMaterial(&m);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), (int)shader->getProgram());
    EXPECT_EQ(integer(GL_POLYGON_MODE), GL_FILL);
    // forced ends with this test, before TearDown resets the state, so the state must not go on
    // pointing to it.
    state->setMaterialOverride(nullptr);
}

TEST_F(MaterialGL, BlendAndRenderStateReachOpenGL) {
    const struct {
        Blend blend;
        int enabled, src, dst, srcAlpha, dstAlpha;
    } blends[] = {
        {Blend(), 0, -1, -1, -1, -1},
        {Blend(Blend::ALPHA), 1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {Blend(Blend::ADD, Blend::NONE), 1, GL_ONE, GL_ONE, GL_ONE, GL_ZERO},
    };
    for (const auto& b : blends) {
        b.blend.apply();
        EXPECT_EQ(glIsEnabled(GL_BLEND), b.enabled);
        if (b.src < 0) continue;
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), b.src);
        EXPECT_EQ(integer(GL_BLEND_DST_RGB), b.dst);
        EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), b.srcAlpha);
        EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), b.dstAlpha);
    }
    Blend perBuffer;
    perBuffer.setBuffer(1, Blend::MULTIPLY, Blend::ADD);
    perBuffer.apply();
    int src = 0, dstAlpha = 0;
    // The plain query reports buffer 0 only, so buffer 1 needs the indexed one. Its colour uses
    // the multiply preset and its alpha the add preset, giving GL_DST_COLOR as colour source and
    // GL_ONE as alpha destination.
    glGetIntegeri_v(GL_BLEND_SRC_RGB, 1, &src);
    glGetIntegeri_v(GL_BLEND_DST_ALPHA, 1, &dstAlpha);
    EXPECT_EQ(src, GL_DST_COLOR);
    EXPECT_EQ(dstAlpha, GL_ONE);

    auto flags = [](int cull, int depth, bool write, int mask, bool wire, float offset) {
        RenderStateFlags f;
        // Bit 0 of the mask stands for red and bit 3 for alpha: 8 writes alpha only, and 5 (binary
        // 0101) writes red and blue.
        f.cull = cull, f.depth = depth, f.depthWrite = write, f.colourMask = (uint8_t)mask, f.wireframe = wire;
        f.offset = offset;
        return f;
    };
    // The order of the rows matters, as apply() runs on the state the row before left. Row 1
    // switches culling and depth test off but leaves GL_BACK and GL_LEQUAL from row 0, and row 2
    // with its 9s keeps all of that. A non-zero offset switches on the line variant for wireframe
    // and the fill variant otherwise.
    const struct {
        RenderStateFlags flags;
        int cull, cullMode, depthTest, depthFunc, depthMask, polygonMode, offsetFill, offsetLine;
        unsigned char colourMask[4];
    } states[] = {
        {RenderStateFlags(), 1, GL_BACK, 1, GL_LEQUAL, 1, GL_FILL, 0, 0, {1, 1, 1, 1}},
        {flags(0, 6, true, 8, true, -1.f), 0, GL_BACK, 0, GL_LEQUAL, 1, GL_LINE, 0, 1, {0, 0, 0, 1}},
        // Values outside the lists leave cull and depth test as they were
        {flags(9, 9, true, 15, false, 0), 0, GL_BACK, 0, GL_LEQUAL, 1, GL_FILL, 0, 0, {1, 1, 1, 1}},
        {flags(2, 3, false, 5, false, 2.f), 1, GL_FRONT, 1, GL_GREATER, 0, GL_FILL, 1, 0, {1, 0, 1, 0}},
    };
    for (size_t i = 0; i < sizeof(states) / sizeof(states[0]); ++i) {
        const auto& s = states[i];
        s.flags.apply();
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), s.cull) << i;
        EXPECT_EQ(integer(GL_CULL_FACE_MODE), s.cullMode) << i;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), s.depthTest) << i;
        EXPECT_EQ(integer(GL_DEPTH_FUNC), s.depthFunc) << i;
        EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), s.depthMask) << i;
        EXPECT_EQ(integer(GL_POLYGON_MODE), s.polygonMode) << i;
        EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), s.offsetFill) << i;
        EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_LINE), s.offsetLine) << i;
        unsigned char mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_EQ(std::vector<int>(mask, mask + 4), std::vector<int>(s.colourMask, s.colourMask + 4)) << i;
    }
    float factor = 0;
    flags(1, 2, true, 15, false, 2.5f).apply();
    // Read as a float because an integer query would round 2.5.
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    EXPECT_EQ(factor, 2.5f);
}

TEST_F(MaterialGL, ResetReturnsToTheWholeScreenAndKeepsTheViewportInStep) {
    FrameBuffer target(32, 32, base::Texture::RGBA8, 0);
    Material m;
    fullPass(m)->compile();
    state->bindTarget(nullptr, Rect(10, 20, 30, 40));
    state->setMaterial(&m);
    // If reset() moved the viewport but still remembered the part as bound, the bind further down
    // would be skipped and the viewport would stay at full screen size.
    state->reset();

    int viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], FrameBuffer::screen->getWidth());
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(state->getCurrentPass(), nullptr);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);

    // The same part of the screen again must really be bound again
    state->bindTarget(nullptr, Rect(10, 20, 30, 40));
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), std::vector<int>({10, 20, 30, 40}));

    state->bindTarget(&target);
    EXPECT_EQ(FrameBuffer::current(), &target);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), std::vector<int>({0, 0, 32, 32}));
}

TEST_F(MaterialGL, BindingTheSamePartAgainAfterOtherFramebufferWork) {
    // Work that binds framebuffers behind the render state's back must not
    // make it skip the next bind of the part of the screen it had
    const Rect part(10, 20, 30, 40);
    struct Case {
        const char* name;
        std::function<void()> work;
    } cases[] = {
        {"making a framebuffer", [] { FrameBuffer made(8, 8, base::Texture::RGBA8, 0); }},
        {"clearing another framebuffer",
         [] {
             FrameBuffer other(8, 8, base::Texture::RGBA8, 0);
             other.clear(Colour(1, 0, 0, 1), 1);
         }},
        {"binding the whole screen directly", [] { FrameBuffer::screen->bind(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first bind makes the part the state's current one; the second asks for the very same
        // part, which is where a skipped bind would show as a wrong viewport.
        state->bindTarget(nullptr, part);
        c.work();
        state->bindTarget(nullptr, part);
        int viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<int>(viewport, viewport + 4), std::vector<int>({10, 20, 30, 40}));
        EXPECT_EQ(FrameBuffer::current(), FrameBuffer::screen);
    }
}

} // namespace
