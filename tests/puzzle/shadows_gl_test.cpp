// The sun's shadows in the game's world, as the player sees them: the shadow
// pass writes the ground, the trees and the pyramid into the map, and the
// ground near the player is darker where they stand in the sun.
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "demo.h"
#include "demoworld.h"
#include "game/game.h"
#include "gui/root.h"
#include "opengl.h"
#include "resources/resources.h"
#include "scene/cameras.h"
#include "scene/compositorchain.h"
#include "scene/shadervars.h"
#include "scene/texture.h"
#include "window/window.h"
#include "world/foliage.h"
#include "world/foliagelayer.h"
#include "world/terraindrawable.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;

class ShadowsGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world().game->isValid());
        ASSERT_TRUE(base::Game::getWindow()->makeCurrent());
    }

    // Enough steps for the foliage around the player to be placed
    static void settle(Demo& demo) {
        for (int i = 0; i < 30; ++i) demo.step(1.0f / 60);
    }

    // The frame with the sun's shadows, or with every point told it lies
    // outside the map (lit). The next step puts the real matrix back.
    static std::vector<unsigned char> view(Demo& demo, bool shadows, const char* name) {
        if (!shadows) {
            static const float outside[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 10, 10, 1};
            base::Resources::getInstance()->shaderVars.get("constants")->setMatrix("shadowMatrix", outside);
        }
        return saveView(demo, name);
    }

    // Mean brightness of a square of pixels around a window point (y up)
    static float brightness(const std::vector<unsigned char>& rows, int cx, int cy, int half) {
        float sum = 0;
        int n = 0;
        for (int y = cy - half; y <= cy + half; ++y) {
            for (int x = cx - half; x <= cx + half; ++x) {
                if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) continue;
                const unsigned char* p = rows.data() + (size_t(y) * WIDTH + x) * 3;
                sum += 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
                ++n;
            }
        }
        return n ? sum / n : 0;
    }

    // The depth texels of the sun's map as the last frame left them
    static std::vector<float> shadowMap(int& size) {
        base::Texture* map = base::CompositorTextures::instance()->getTexture("shadowmap", 1);
        size = map ? map->getWidth() : 0;
        std::vector<float> texels(size_t(size) * size, 1.0f);
        if (size == 0) return texels;
        map->bind();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
        return texels;
    }

    static vec3 ground(float x, float z) { return vec3(x, terrainHeight(vec3(x, 0, z)), z); }

    // Whether the sun is hidden from a point by the pyramid or another object
    static bool blockedBySun(Demo& demo, const vec3& p) {
        const vec3 light = -demo.getShadowCamera()->getZAxis();
        Level::RayResult r;
        return demo.getLevel()->intersect(Ray(p + light * 0.05f, light), ~0u, 0, 100, r);
    }

    gui::Root gui{WIDTH, HEIGHT};
};

// The sun's camera is an orthographic 20 x 20 square reaching 20 units
// towards the sun and 10 away from it, and it keeps the player at the
// middle of its square wherever the player walks and looks
TEST_F(ShadowsGL, TheSunsCameraStaysOverThePlayer) {
    Demo demo(&gui);
    base::Camera expected;
    expected.setOrthoCentred(20, 20, 10, -20);
    const base::OrbitCamera* sun = demo.getShadowCamera();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(sun->getProjectionMatrix().m[i], expected.getProjectionMatrix().m[i]) << i;
    // The view looks along the sunlight, towards the sun
    const vec3 light(std::sin(-2.5f) * std::cos(-1.0f), std::sin(-1.0f), std::cos(-2.5f) * std::cos(-1.0f));
    EXPECT_NEAR((sun->getZAxis() - light).length(), 0, 1e-5f);

    const struct Case {
        vec3 position, towards;
    } cases[] = {
        {Demo::START, vec3(0, 0, 0)},
        {vec3(37.3f, 0, -12.9f), vec3(60, 0, -12.9f)},
        {vec3(-21.7f, 0, 30.1f), vec3(-21.7f, 0, 0)},
        {vec3(5.03f, 0, -40.2f), vec3(5.03f, 10, -40.2f)},
    };
    for (const Case& c : cases) {
        vec3 eye = c.position;
        eye.y = terrainHeight(eye) + 1.5f;
        demo.getCamera()->lookAt(eye, c.towards, vec3(0, 1, 0));
        demo.step(0);
        const vec3 player = demo.getCamera()->getPosition();
        EXPECT_EQ(sun->getTarget(), player);
        const Matrix matrix = sun->getProjectionMatrix() * sun->getViewMatrix();
        const float* given = base::Resources::getInstance()->shaderVars.get("constants")->getFloat("shadowMatrix");
        ASSERT_NE(given, nullptr);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(given[i], matrix.m[i]) << i;
        // The player in the middle of the square, one unit from the camera
        const vec3 p = matrix * player;
        EXPECT_NEAR(p.x, 0, 1e-4f);
        EXPECT_NEAR(p.y, 0, 1e-4f);
        EXPECT_NEAR(p.z, expected.getProjectionMatrix().m[10] * -1 + expected.getProjectionMatrix().m[14], 1e-4f);
        // The square's edges and depth limits, 10 units across the sunlight
        // and 20 towards the sun or 10 away from it, in the map's clip space
        const vec3 x = sun->getXAxis(), y = sun->getYAxis(), z = sun->getZAxis();
        const vec3 camera = sun->getPosition();
        EXPECT_NEAR(std::fabs((matrix * (player + x * 10)).x), 1, 1e-4f);
        EXPECT_NEAR(std::fabs((matrix * (player + y * 10)).y), 1, 1e-4f);
        EXPECT_NEAR((matrix * (camera - z * 20)).z, -1, 1e-4f);
        EXPECT_NEAR((matrix * (camera + z * 10)).z, 1, 1e-4f);
    }
}

TEST_F(ShadowsGL, TheSunsMapHoldsTheGroundRoundThePlayer) {
    Demo demo(&gui);
    settle(demo);
    view(demo, true, nullptr);
    int size = 0;
    const std::vector<float> texels = shadowMap(size);
    ASSERT_EQ(size, 1024);

    // The ground within 8 units of the player lies in the map, and every
    // piece of open ground in view and in the map is written at its own
    // depth, or nearer the sun where something stands over it
    base::Camera camera(*demo.getCamera());
    camera.updateFrustum();
    const base::OrbitCamera* sun = demo.getShadowCamera();
    const vec3 eye = camera.getPosition();
    int near = 0, nearInMap = 0, seen = 0, written = 0;
    for (float dz = -16; dz <= 16; dz += 0.7f) {
        for (float dx = -16; dx <= 16; dx += 0.7f) {
            const vec3 p = ground(eye.x + dx, eye.z + dz);
            // The floor below the pyramid is cut out of the ground
            if (std::fabs(p.x) < 7.5f && std::fabs(p.z) < 7.5f) continue;
            const vec3 t = sun->project(p, Point(size, size));
            const bool inMap = t.x >= 1 && t.y >= 1 && t.x < size - 1 && t.y < size - 1 && t.z > 0 && t.z < 1;
            if (dx * dx + dz * dz <= 64) {
                ++near;
                nearInMap += inMap;
            }
            if (!camera.testPoint(p) || !inMap) continue;
            ++seen;
            if (texels[size_t(t.y) * size + size_t(t.x)] <= t.z + 0.01f) ++written;
        }
    }
    ASSERT_GT(seen, 100);
    EXPECT_EQ(nearInMap, near) << "the map leaves out ground near the player";
    EXPECT_GE(written, seen * 95 / 100) << "ground missing from the sun's map";
}

// Trees that cannot reach the sun's map are left out of its pass; the map is
// the same as with every tree drawn into it, at the start and after a turn
// towards the hill
TEST_F(ShadowsGL, TreesLeftOutOfTheSunsMapCastNothingIntoIt) {
    Demo demo(&gui);
    settle(demo);
    auto* trees = dynamic_cast<base::FoliageInstanceLayer*>(demo.getTrees()->getLayer(0));
    ASSERT_NE(trees, nullptr);
    for (int turn = 0; turn < 2; ++turn) {
        if (turn) {
            demo.getCamera()->setPosition(vec3(-30, terrainHeight(vec3(-30, 0, 25)) + 1.7f, 25));
            settle(demo);
        }
        view(demo, true, nullptr);
        int size = 0;
        const std::vector<float> sorted = shadowMap(size);
        ASSERT_EQ(size, 1024);
        size_t left = 0, chunks = 0;
        std::vector<std::pair<base::Drawable*, unsigned>> sortedInto;
        for (const auto& [cell, chunk] : trees->getChunks()) {
            if (!chunk->drawable) continue;
            ++chunks;
            if (chunk->drawable->getQueue() != 0) ++left;
            sortedInto.push_back({chunk->drawable, chunk->drawable->getQueue()});
            // For this one map only: handed back to the sort afterwards
            chunk->drawable->setSortedQueue(0);
        }
        EXPECT_GT(left, chunks / 2) << "most of the trees in range are far from the map";
        view(demo, true, nullptr);
        const std::vector<float> all = shadowMap(size);
        // Back where the game put them, to be sorted on
        for (const auto& [drawable, queue] : sortedInto) drawable->setSortedQueue(queue);
        size_t differ = 0;
        for (size_t i = 0; i < all.size(); ++i) differ += all[i] != sorted[i];
        EXPECT_EQ(differ, 0u) << "texels of the map that a tree left out would have written, turn " << turn;
    }
}

TEST_F(ShadowsGL, TreesShadeTheGroundAtTheStart) {
    Demo demo(&gui);
    settle(demo);
    const std::vector<unsigned char> shaded = view(demo, true, "shadows-start.png");
    const std::vector<unsigned char> lit = view(demo, false, "shadows-start-off.png");

    // The lower half of the view is the ground within a few steps
    int darker = 0, brighter = 0, total = 0;
    for (int y = 0; y < HEIGHT / 2; y += 2) {
        for (int x = 0; x < WIDTH; x += 2) {
            const float on = brightness(shaded, x, y, 0), off = brightness(lit, x, y, 0);
            ++total;
            if (on < 0.75f * off) ++darker;
            if (on > off * 1.1f + 4) ++brighter;
        }
    }
    EXPECT_GT(darker, total / 10) << "too little of the ground near the start lies in shadow";
    EXPECT_LT(brighter, total / 50) << "shadows brightened the ground";
}

TEST_F(ShadowsGL, ThePyramidShadesTheGroundAndItsOwnTerraces) {
    Demo demo(&gui);
    // The pyramid alone stands in the sun on its shaded side
    auto* trees = dynamic_cast<base::FoliageInstanceLayer*>(demo.getTrees()->getLayer(0));
    ASSERT_NE(trees, nullptr);
    std::vector<base::FoliageInstanceLayer::Instance> near;
    trees->getInstances(near, vec3(-2, 0, -14), 24, true);
    for (const base::FoliageInstanceLayer::Instance& instance : near) trees->removeInstance(instance);
    demo.getCamera()->lookAt(ground(-2, -16) + vec3(0, 1.5f, 0), ground(-2, -10), vec3(0, 1, 0));
    settle(demo);
    ASSERT_GT((demo.getCamera()->getPosition() - Demo::START).length(), 30.0f) << "the player stays away";

    // Out from the pyramid's wall: the middle of the band of ground in its
    // shadow, and ground nearer the player in the sun
    float edge = -9.2f;
    while (edge > -20 && blockedBySun(demo, ground(-2, edge - 0.1f))) edge -= 0.1f;
    ASSERT_LT(edge, -10.0f) << "the pyramid's shadow ends at its foot";
    // In from the lowest terrace's rim: the band that the tier above shades,
    // up to that tier's wall
    const auto terrace = [&](float z, float& y) {
        Level::RayResult r;
        if (!demo.getLevel()->intersect(Ray(vec3(-2, 20, z), vec3(0, -1, 0)), 1, 0, 40, r)) return false;
        y = 20 - r.distance;
        return true;
    };
    float rim = 0, y = 0;
    ASSERT_TRUE(terrace(-8.9f, rim));
    float first = 0, last = 0;
    for (float z = -8.9f; z < 0 && terrace(z, y) && std::fabs(y - rim) < 0.01f; z += 0.05f) {
        if (!blockedBySun(demo, vec3(-2, rim, z))) continue;
        if (first == 0) first = z;
        last = z;
    }
    ASSERT_LT(first, last) << "no shadow on the terrace";

    struct Case {
        const char* what;
        vec3 shadowed, open;
    } cases[] = {
        {"the ground at the pyramid's foot", ground(-2, (edge - 9.2f) / 2), ground(-2, edge - 3)},
        {"the pyramid's lowest terrace", vec3(-2, rim, (first + last) / 2), vec3(-2, rim, -8.85f)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(blockedBySun(demo, c.shadowed)) << c.what;
        ASSERT_FALSE(blockedBySun(demo, c.open)) << c.what;
    }

    // Seen from above, where the grass hides less of the ground; the map
    // stays where the last step put it
    demo.getCamera()->lookAt(ground(-2, -16) + vec3(0, 6, 0), cases[0].shadowed, vec3(0, 1, 0));
    for (int i = 0; i < Demo::TILE_COUNT; ++i) demo.getTiles()[i].drawable->updateLod(demo.getCamera(), true, true);
    const std::vector<unsigned char> shaded = view(demo, true, "shadows-pyramid.png");
    const std::vector<unsigned char> lit = view(demo, false, "shadows-pyramid-off.png");
    const Point size(WIDTH, HEIGHT);
    for (const Case& c : cases) {
        const vec3 s = demo.getCamera()->project(c.shadowed, size), o = demo.getCamera()->project(c.open, size);
        ASSERT_TRUE(s.x > 10 && s.x < WIDTH - 10 && s.y > 10 && s.y < HEIGHT - 10) << c.what;
        const float inShadow = brightness(shaded, (int)s.x, (int)s.y, 2),
                    inSun = brightness(lit, (int)s.x, (int)s.y, 2);
        EXPECT_LT(inShadow, 0.7f * inSun) << c.what << " is not in the pyramid's shadow";
        EXPECT_NEAR(brightness(shaded, (int)o.x, (int)o.y, 2), brightness(lit, (int)o.x, (int)o.y, 2), 12)
            << c.what << " in the sun is darkened";
    }
}

} // namespace
