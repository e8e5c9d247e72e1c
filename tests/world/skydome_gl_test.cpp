// The sky dome in a real context: its mesh, the material shared through the
// registry, the named values linked to its settings and uniforms, and what it
// draws read back from a framebuffer.
#include "output.h"
#include "gltest.h"
#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "resources/resources.h"
#include "scene/camera.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "offscreen.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "world/skydome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using base::SkyDome;

namespace {

base::ShaderVars& uniforms(const SkyDome& dome) { return dome.getMaterial()->getPass(0)->getVariables(); }

bool hasStars(const SkyDome& dome) {
    const base::Shader* shader = dome.getMaterial()->getPass(0)->getShader();
    for (const base::ShaderPart* part : shader->getParts())
        if (part->hasDefine("STARS")) return true;
    return false;
}

class SkyDomeGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        gltest::glErrors();
        resources = std::make_unique<base::Resources>();
    }
    void TearDown() override {
        view.reset();
        resources.reset();
        EXPECT_EQ(gltest::glErrors(), "");
    }

    // A 64 x 64 view from a position along a direction, 60 degrees wide
    gltest::Pixel draw(SkyDome& dome, const vec3& position, const vec3& forward, int x = 32, int y = 32) {
        if (!view) view = std::make_unique<gltest::Offscreen>(64, 64);
        const vec3 up = fabsf(forward.normalised().y) > 0.9f ? vec3(0, 0, -1) : vec3(0, 1, 0);
        camera = base::Camera(60, 1, 0.5f, 5000);
        camera.lookAt(position, position + forward, up);
        camera.updateFrustum();
        // Each picture stands for a new frame: the pass is bound afresh, with
        // its uniforms as they are now
        view->state()->reset();
        view->render(dome, camera, Colour(1, 0, 1, 1), (uint8_t)dome.getQueue());
        return gltest::readPixel(x, y);
    }

    std::unique_ptr<base::Resources> resources;
    std::unique_ptr<gltest::Offscreen> view;
    base::Camera camera;
};

TEST_F(SkyDomeGL, BuildsOneStripAndSharesItsMaterial) {
    SkyDome dome(false, 16, 8, 160);
    base::Mesh* mesh = dome.getMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getVertexCount(), 33u * 17u);
    EXPECT_EQ(mesh->getIndexCount(), 1056u);
    EXPECT_EQ(mesh->getPolygonMode(), base::TRIANGLE_STRIP);
    EXPECT_EQ(mesh->getIndexBuffer()->getIndexType(), base::HardwareIndexBuffer::INDEX_16);
    EXPECT_EQ(dome.getQueue(), 8u);
    EXPECT_EQ(dome.getBounds().min.x, -160);
    EXPECT_EQ(dome.getBounds().max.y, 160);

    // Top and bottom rows sit at the poles; the seam column repeats the first
    const int cols = 33;
    EXPECT_NEAR(mesh->getVertex(0)->y, 160, 1e-3f);
    EXPECT_NEAR(mesh->getVertex(16 * cols + 5)->y, -160, 1e-3f);
    for (int row = 0; row < 17; ++row) {
        const vec3 first = *mesh->getVertex(row * cols), seam = *mesh->getVertex(row * cols + cols - 1);
        EXPECT_EQ(first.x, seam.x);
        EXPECT_EQ(first.z, seam.z);
        EXPECT_NEAR(mesh->getVertex(row * cols + 7)->length(), 160, 1e-2f);
    }
    // Band by band, lower row first in each pair
    const base::HardwareIndexBuffer* ib = mesh->getIndexBuffer();
    EXPECT_EQ(ib->getIndex(0), 33u);
    EXPECT_EQ(ib->getIndex(1), 0u);
    EXPECT_EQ(ib->getIndex(66), 66u);
    EXPECT_EQ(ib->getIndex(67), 33u);
    EXPECT_EQ(ib->getIndex(1055), 15u * 33 + 32);

    // Registered once under its name; a later dome takes it as it is, stars or not
    base::ResourceManager<base::Material>::Entry* entry = resources->materials.getEntry("SkyDome");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->resource, dome.getMaterial());
    EXPECT_EQ(entry->count, 1);
    ASSERT_TRUE(dome.getMaterial()->getPass(0)->getShader()->isLinked());
    SkyDome starry(true, 8, 8, 50);
    EXPECT_EQ(starry.getMaterial(), dome.getMaterial());
    EXPECT_FALSE(hasStars(starry));
    EXPECT_EQ(starry.getMesh()->getVertexCount(), 17u * 9u);

    // Past what 16-bit indices reach, the strip still names the right vertices
    SkyDome fine(false, 200, 8, 10);
    const base::HardwareIndexBuffer* wide = fine.getMesh()->getIndexBuffer();
    EXPECT_EQ(fine.getMesh()->getVertexCount(), 401u * 201u);
    EXPECT_EQ(wide->getIndexCount(), 200u * 401 * 2);
    EXPECT_EQ(wide->getIndex(wide->getIndexCount() - 2), 200u * 401 + 400);
    EXPECT_EQ(wide->getIndex(wide->getIndexCount() - 1), 199u * 401 + 400);
}

// The sky text lays its stages out so that the compiler numbers their lines
// 17 and 89 onwards
TEST_F(SkyDomeGL, StagesStartAtTheirLines) {
    SkyDome dome(false, 16, 8, 160);
    const base::Shader* shader = dome.getMaterial()->getPass(0)->getShader();
    ASSERT_EQ(shader->getParts().size(), 2u);
    for (const base::ShaderPart* part : shader->getParts()) {
        SCOPED_TRACE(part->getStage());
        const base::ShaderPart::Preprocessed text = part->preprocess(part->getSource());
        EXPECT_EQ(text.version, 330);
        const std::string own = part->getStage() == base::ShaderPart::VERTEX ? "#line 17\n//" : "#line 89\n//";
        const size_t line = text.text.find("#line ");
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(text.text.compare(line, own.size(), own), 0) << text.text.substr(line, 12);
        EXPECT_EQ(text.text.find("#line ", line + 1), std::string::npos) << "one section per stage";
    }
}

// The dome's pass keeps the default render state: back faces culled and depth
// written. Seen from inside the front faces face the camera, so the dome
// covers every direction, and what it covers of the far plane is its depth.
TEST_F(SkyDomeGL, SeenFromInsideWithBackFacesCulled) {
    SkyDome dome(false, 16, 8, 160);
    dome.updateSun();
    const base::RenderStateFlags& state = dome.getMaterial()->getPass(0)->state;
    EXPECT_EQ(state, base::RenderStateFlags());
    const vec3 directions[] = {vec3(0, 1, 0),     vec3(0, -1, 0),   vec3(1, 0.1f, 0),
                               vec3(-1, 0.1f, 0), vec3(0, 0.1f, 1), vec3(0, 0.1f, -1)};
    for (const vec3& d : directions) {
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        draw(dome, vec3(5, 2, -7), d);
        for (int y = 2; y < 64; y += 10)
            for (int x = 2; x < 64; x += 10) {
                const gltest::Pixel p = gltest::readPixel(x, y);
                EXPECT_FALSE(p.r == 255 && p.g == 0 && p.b == 255) << x << ", " << y << ": culled away";
                float depth = 1;
                glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
                EXPECT_LT(depth, 1.0f) << x << ", " << y << ": no depth written";
            }
    }
}

TEST_F(SkyDomeGL, PrivateMaterialsWithoutRegistryAndStarsCompile) {
    resources.reset();
    OutputCapture capture;
    SkyDome starry(true, 8, 8, 100);
    SkyDome plain(false, 8, 8, 100);
    EXPECT_EQ(capture.text(), "") << "the sky shader compiles with and without stars";
    EXPECT_NE(starry.getMaterial(), plain.getMaterial());
    EXPECT_TRUE(hasStars(starry));
    EXPECT_FALSE(hasStars(plain));
    EXPECT_TRUE(starry.getMaterial()->getPass(0)->getShader()->isLinked());
    // Stars show in a dark sky
    starry.setTime(false, 0);
    starry.updateSun();
    draw(starry, vec3(), vec3(0.2f, 1, 0.1f));
}

TEST_F(SkyDomeGL, NamedValuesReadAndWriteTheirStorage) {
    SkyDome dome(false, 16, 8, 160);
    SkyDome other(false, 4, 8, 160);
    script::Variable& p = dome.getParameters();

    // Defaults seen through the names
    struct Default {
        const char* name;
        float value;
    };
    const Default defaults[] = {{"latitude", 60},      {"time", 10},          {"radius", 100000},
                                {"thickness", 2000},   {"scaleDepth", 0.25f}, {"brightness", 30},
                                {"asymmetry", -0.99f}, {"rayleigh", 0.0035f}, {"mie", 0.001f}};
    for (const Default& d : defaults) EXPECT_FLOAT_EQ(p.get(d.name).toFloat(), d.value) << d.name;
    EXPECT_FLOAT_EQ(p.get("wave").toVec3().x, 5.96f);
    EXPECT_FLOAT_EQ(p.get("wave").toVec3().z, 19.64f);
    EXPECT_EQ(dome.getSunDirection().length(), 0) << "no direction until one is set";
    EXPECT_FLOAT_EQ(uniforms(dome).getFloat("sun")[0], 0.577f);

    // Writes through the names land in the dome and in the shared uniforms,
    // so another dome sees them too
    p.get("latitude").setFloat(90);
    p.get("time").setFloat(12);
    EXPECT_FLOAT_EQ(dome.getLatitude(), 90);
    EXPECT_FLOAT_EQ(dome.getTime(), 12);
    for (const char* name : {"radius", "thickness", "scaleDepth", "brightness", "asymmetry", "rayleigh", "mie"}) {
        p.get(name).setFloat(7.5f);
        EXPECT_FLOAT_EQ(*uniforms(dome).getFloat(name), 7.5f) << name;
        EXPECT_FLOAT_EQ(other.getParameters().get(name).toFloat(), 7.5f) << name;
        *uniforms(dome).getFloat(name) = 3.25f;
        EXPECT_FLOAT_EQ(p.get(name).toFloat(), 3.25f) << name;
    }
    p.get("wave").setVec3(vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(uniforms(other).getFloat("invWave")[1], 2);
    dome.setLatitude(45);
    EXPECT_FLOAT_EQ(p.get("latitude").toFloat(), 45);

    // The sun moves only when asked, and is shared through the uniform
    dome.setTime(false, 6);
    EXPECT_FLOAT_EQ(p.get("time").toFloat(), 6);
    EXPECT_EQ(dome.getSunDirection().length(), 0);
    p.get("latitude").setFloat(90);
    p.get("time").setFloat(12);
    dome.updateSun();
    EXPECT_NEAR(dome.getSunDirection().y, 1, 1e-5f);
    EXPECT_NEAR(uniforms(other).getFloat("sun")[1], 1, 1e-5f);
    dome.setTime(true, 18);
    EXPECT_NEAR(dome.getSunDirection().x, -1, 1e-5f);
    other.setSunDirection(vec3(0, 0, 4));
    EXPECT_FLOAT_EQ(other.getSunDirection().z, 1);
    EXPECT_FLOAT_EQ(uniforms(dome).getFloat("sun")[2], 1);
}

TEST_F(SkyDomeGL, ColourOnTheProcessor) {
    SkyDome dome(false, 16, 8, 160);
    script::Variable& p = dome.getParameters();
    dome.updateSun(); // latitude 60, ten o'clock
    const Colour up = dome.getColour(vec3(0, 1, 0));
    EXPECT_GT(up.b, up.r) << "a blue sky by day";
    EXPECT_GT(up.b, 0.3f);
    // Towards the sun the Mie peak saturates; away from it the sky is darker
    const Colour atSun = dome.getColour(dome.getSunDirection());
    const Colour away = dome.getColour(vec3(-0.5f, 0.2f, -0.4f));
    EXPECT_FLOAT_EQ(atSun.r, 1);
    EXPECT_FLOAT_EQ(atSun.g, 1);
    EXPECT_LT(away.r + away.g + away.b, atSun.r + atSun.g + atSun.b);
    // Below the horizon is seen as on the horizon
    const Colour below = dome.getColour(vec3(1, -0.7f, 1)), horizon = dome.getColour(vec3(1, 0, 1));
    EXPECT_FLOAT_EQ(below.r, horizon.r);
    EXPECT_FLOAT_EQ(below.b, horizon.b);
    // The Rayleigh weights are the dome's own; brightness is read each time
    p.get("rayleigh").setFloat(0.02f);
    EXPECT_FLOAT_EQ(dome.getColour(vec3(0, 1, 0)).b, up.b);
    p.get("brightness").setFloat(60);
    EXPECT_GT(dome.getColour(vec3(0, 1, 0)).r, up.r);
    // Night: the sun below the horizon leaves the zenith dark
    p.get("brightness").setFloat(30);
    dome.setTime(true, 0);
    const Colour night = dome.getColour(vec3(0, 1, 0));
    EXPECT_LT(night.r + night.g + night.b, 0.25f * (up.r + up.g + up.b));
}

TEST_F(SkyDomeGL, DrawsAroundTheCameraBlueByDayDarkByNightWithTheSunWhereItStands) {
    SkyDome dome(false, 16, 8, 160);
    dome.updateSun();
    const vec3 away(1000, 40, -300); // the dome follows the camera wherever it is

    const gltest::Pixel day = draw(dome, away, vec3(0, 1, 0));
    const Colour expected = dome.getColour(vec3(0, 1, 0));
    EXPECT_GT(day.b, day.r + 40) << "blue overhead";
    EXPECT_GT(day.b, day.g);
    // Same model on both sides, apart from the processor's weaker red
    EXPECT_NEAR(day.g, expected.g * 255, 6);
    EXPECT_NEAR(day.b, expected.b * 255, 6);
    // Every pixel is sky: nothing of the clear colour shows through
    for (int y = 0; y < 64; y += 9)
        for (int x = 0; x < 64; x += 9) {
            const gltest::Pixel p = gltest::readPixel(x, y);
            EXPECT_FALSE(p.r == 255 && p.g == 0 && p.b == 255) << x << ", " << y;
        }

    // Looking at the sun: white at its direction, sky a few degrees off
    const gltest::Pixel sun = draw(dome, away, dome.getSunDirection());
    EXPECT_GE(sun.r, 250);
    EXPECT_GE(sun.g, 250);
    EXPECT_GE(sun.b, 250);
    const gltest::Pixel beside = gltest::readPixel(32 + 20, 32);
    EXPECT_LT(beside.r, 200) << "the disc is small";
    const gltest::Pixel opposite = draw(dome, away, -dome.getSunDirection() + vec3(0, 1.2f, 0));
    EXPECT_LT(opposite.r, 200);

    // Midnight
    dome.setTime(true, 0);
    const gltest::Pixel night = draw(dome, away, vec3(0, 1, 0));
    EXPECT_LT(night.r + night.g + night.b, (day.r + day.g + day.b) / 4) << "dark at night";
    EXPECT_LT(night.b, 40);
    EXPECT_EQ(gltest::glErrors(), "");
}

} // namespace
