// A torch as the player meets it: the glow and the flame that every light of
// its model gets, and the flame's pixels in the running game.
#include "demoworld.h"
// gtest (through demoworld.h) before the X11 headers: they define None.
#include "building.h"
#include "demo.h"
#include "gui/root.h"
#include "item.h"
#include "particle/manager.h"
#include "particle/system.h"
#include "resources/resources.h"
#include "sanitized.h"
#include "scene/cameras.h"
#include "scene/drawable.h"
#include "tempdir.h"
#include "window/window.h"
#include "world/particleinstance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable points in failure messages; inline, as another test file may want it too
inline void PrintTo(const vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

namespace {

// The game's frame: the state's step, then the scene's, which places the
// nodes the particles emit from in the next step
void frame(Demo& demo, float dt) {
    demo.step(dt);
    demo.getComponent<base::SceneComponent>()->update();
}

Building* findBuilding(Demo& demo) {
    for (base::world::WorldObjectBase* o : demo.getLevel()->getObjects())
        if (Building* b = object_cast<Building>(o)) return b;
    return nullptr;
}

base::ParticleInstance* flameOf(Item* item) {
    for (base::SceneNode* child : item->getChildren())
        if (auto* flame = dynamic_cast<base::ParticleInstance*>(child)) return flame;
    return nullptr;
}

// An item model: a small box, and a light layout node at each point
std::string itemModel(const std::vector<vec3>& lights) {
    std::string text = "<?xml version=\"1.0\"?>\n<model version=\"2\">\n<mesh name=\"box\" size=\"3\">\n"
                       "<vertices>\n0 0 0\n0.1 0 0\n0 0.2 0.1\n</vertices>\n"
                       "<polygons size=\"1\">\n0 1 2\n</polygons>\n</mesh>\n<layout>\n";
    char line[160];
    for (size_t i = 0; i < lights.size(); ++i) {
        snprintf(line, sizeof line, "<node name=\"Light%zu\" light=\"1 0.7 0.3\" position=\"%g %g %g\"/>\n", i,
                 lights[i].x, lights[i].y, lights[i].z);
        text += line;
    }
    // A plain node is not a light
    text += "<node name=\"Handle\" position=\"0 1 0\"/>\n</layout>\n</model>\n";
    return text;
}

TEST(TorchGL, EachLightOfTheModelGetsAGlowAndAFlame) {
    ASSERT_TRUE(world().game->isValid());
    ASSERT_TRUE(base::Game::getWindow()->makeCurrent());
    base::Resources* resources = world().resources.get();
    TempDir folder;
    folder.write("twolights.bm", itemModel({vec3(0, 0.3f, 0), vec3(0.1f, 0.5f, -0.2f)}));
    folder.write("nolights.bm", itemModel({}));
    resources->addPath(folder.path().c_str(), true, "");
    base::Material* glowMaterial = resources->materials.get("light.mat");
    particle::System* flameSystem = resources->particles.get("flame.pt");
    ASSERT_NE(glowMaterial, nullptr);
    ASSERT_NE(flameSystem, nullptr);

    particle::Manager manager;
    particle::Manager* const previous = gParticleManager;
    gParticleManager = &manager;
    const struct Case {
        const char* name;
        std::vector<vec3> lights;
    } cases[] = {
        {"TwoLights", {vec3(0, 0.3f, 0), vec3(0.1f, 0.5f, -0.2f)}},
        {"NoLights", {}},
        {"ItemTorch", {vec3(0, 0.3f, 0)}}, // the game's torch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item item(c.name);
        std::vector<vec3> glows, flames;
        for (base::SceneNode* child : item.getChildren()) {
            if (auto* flame = dynamic_cast<base::ParticleInstance*>(child)) {
                flames.push_back(flame->getPosition());
                EXPECT_EQ(flame->getSystem(), flameSystem);
                EXPECT_EQ(flame->getQueue(), 10);
                EXPECT_EQ(flame->m_manager, &manager) << "the flame does not run";
                EXPECT_TRUE(flame->isEmitting());
                continue;
            }
            if (!child->getName() || std::string(child->getName()) != "Light") continue;
            glows.push_back(child->getPosition());
            EXPECT_EQ(child->getScale(), vec3(2, 2, 2));
            ASSERT_EQ(child->getDrawableCount(), 1u);
            auto* sphere = dynamic_cast<base::DrawableMesh*>(child->getDrawable(0));
            ASSERT_NE(sphere, nullptr);
            EXPECT_NE(sphere->getMesh(), nullptr);
            EXPECT_EQ(sphere->getMaterial(), glowMaterial);
            EXPECT_EQ(sphere->getQueue(), 16u);
            ASSERT_NE(sphere->getCustom(), nullptr);
            EXPECT_EQ(*sphere->getCustom(), vec4(0.16f, 0.12f, 0.04f, 0.2f));
        }
        EXPECT_EQ(glows, c.lights) << "a glow at each light";
        EXPECT_EQ(flames, c.lights) << "a flame at each light";
        EXPECT_EQ(manager.getInstances().size(), c.lights.size());
    }
    EXPECT_TRUE(manager.getInstances().empty()) << "a flame outlives its item";
    gParticleManager = previous;
}

TEST(TorchGL, TheFlameIsASoftGlowNotHardSquares) {
    ASSERT_TRUE(world().game->isValid());
    ASSERT_TRUE(base::Game::getWindow()->makeCurrent());
    gui::Root gui(640, 480);
    auto demo = std::make_unique<Demo>(&gui);
    frame(*demo, 0);
    frame(*demo, 0);
    Building* building = findBuilding(*demo);
    ASSERT_NE(building, nullptr);
    ASSERT_FALSE(building->getItems().empty());
    base::ParticleInstance* flame = flameOf(building->getItems()[0]);
    ASSERT_NE(flame, nullptr);
    const vec3 at = flame->getDerivedTransform().getTranslation() + vec3(0, 0.05f, 0);
    base::FPSCamera* camera = demo->getCamera();
    for (int i = 0; i < 20; ++i) {
        camera->lookAt(at + vec3(0, 0.05f, 0.45f), at, vec3(0, 1, 0));
        frame(*demo, 0.05f);
    }
    camera->lookAt(at + vec3(0, 0.05f, 0.45f), at, vec3(0, 1, 0));
    const std::vector<unsigned char> lit = saveView(*demo, "torch-flame.png");
    for (base::Drawable* d : flame->getDrawables()) d->setVisible(false);
    const std::vector<unsigned char> dark = saveView(*demo, nullptr);

    const int w = 640, h = 480;
    std::vector<int> added(size_t(w) * h);
    int brightest = 0;
    for (size_t i = 0; i < added.size(); ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, int(lit[i * 3 + c]) - int(dark[i * 3 + c]));
        added[i] = d;
        brightest = std::max(brightest, d);
    }
    // A soft sprite rises from nothing at its rim: neighbouring pixels differ
    // by a fraction of the flame's brightest, and much of the flame is its
    // dim fringe. Flat squares step from the wall to full colour at once.
    int jump = 0, pixels = 0, fringe = 0;
    for (int y = 1; y < h; ++y) {
        for (int x = 1; x < w; ++x) {
            const int d = added[size_t(y) * w + x];
            jump = std::max(
                {jump, std::abs(d - added[size_t(y) * w + x - 1]), std::abs(d - added[size_t(y - 1) * w + x])});
            if (d > 6) {
                ++pixels;
                fringe += d * 2 < brightest;
            }
        }
    }
    EXPECT_GT(brightest, 120) << "no flame to see";
    EXPECT_GT(pixels, 500) << "the flame is a speck";
    EXPECT_LT(jump * 2, brightest) << "a hard edge: a step of " << jump << " in a flame of " << brightest;
    EXPECT_GT(fringe * 3, pixels) << "only " << fringe << " of " << pixels << " pixels fade out";
}

} // namespace

namespace {

base::SceneNode* glowOf(Item* item) {
    for (base::SceneNode* child : item->getChildren())
        if (child->getName() && std::string(child->getName()) == "Light") return child;
    return nullptr;
}

// What a torch's glow adds to the frame: each pixel's largest rise over the
// frame drawn without it, with the flames hidden in both
struct GlowLight {
    int brightest = 0; // the largest rise
    int jump = 0;      // the largest step between neighbouring pixels of one surface
    int darkened = 0;  // pixels the glow made darker
};

GlowLight glowLight(Demo& demo, Item* item, const char* name) {
    const int w = 640, h = 480;
    base::SceneNode* glow = glowOf(item);
    std::vector<base::SceneNode*> flames;
    for (Item* i : findBuilding(demo)->getItems())
        if (base::ParticleInstance* flame = flameOf(i)) flames.push_back(flame);
    // The torch itself stands in its glow and hides part of it, as it should:
    // what is looked at is where the glow meets the stone
    for (base::SceneNode* flame : flames) flame->setVisible(false);
    saveView(demo, name);
    for (base::Drawable* d : item->getDrawables()) d->setVisible(false);
    const std::vector<unsigned char> lit = saveView(demo, nullptr);
    glow->setVisible(false);
    const std::vector<unsigned char> dark = saveView(demo, nullptr);
    // How far the scene is at each pixel: an object's outline is a step in
    // depth, and the glow it hides behind it steps there too, as it should
    std::vector<float> depth(size_t(w) * h);
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    const float nearPlane = 0.1f, farPlane = 200; // the game's camera
    for (float& z : depth) z = nearPlane * farPlane / (farPlane - z * (farPlane - nearPlane));
    glow->setVisible(true);
    for (base::SceneNode* flame : flames) flame->setVisible(true);
    for (base::Drawable* d : item->getDrawables()) d->setVisible(true);

    GlowLight light;
    std::vector<int> added(size_t(w) * h);
    for (size_t i = 0; i < added.size(); ++i) {
        int d = -255;
        for (int c = 0; c < 3; ++c) {
            const int rise = int(lit[i * 3 + c]) - int(dark[i * 3 + c]);
            d = std::max(d, rise);
            light.darkened += rise < -2;
        }
        added[i] = d;
        light.brightest = std::max(light.brightest, d);
    }
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x) {
            const int d = added[size_t(y) * w + x];
            const float z = depth[size_t(y) * w + x];
            for (const size_t other : {size_t(y) * w + x - 1, size_t(y - 1) * w + x}) {
                if (std::fabs(depth[other] - z) > 0.04f * std::min(z, depth[other])) continue;
                const int n = added[other];
                light.jump = std::max(light.jump, std::abs(d - n));
            }
        }
    return light;
}

// A glow only adds light, and it fades to nothing where it meets the floor,
// the pedestal or a wall: seen on its pedestal in each vault, carried up to
// a wall and dropped on the floor, it has no rim.
TEST(TorchGL, TheGlowFadesIntoTheStoneWithoutARim) {
    ASSERT_TRUE(world().game->isValid());
    ASSERT_TRUE(base::Game::getWindow()->makeCurrent());
    gui::Root gui(640, 480);
    auto demo = std::make_unique<Demo>(&gui);
    frame(*demo, 0);
    frame(*demo, 0);
    Building* building = findBuilding(*demo);
    ASSERT_NE(building, nullptr);
    ASSERT_EQ(building->getItems().size(), 2u);
    base::FPSCamera* camera = demo->getCamera();
    auto look = [&](const vec3& eye, const vec3& at) {
        for (int i = 0; i < 3; ++i) {
            camera->lookAt(eye, at, vec3(0, 1, 0));
            frame(*demo, 0);
        }
        camera->lookAt(eye, at, vec3(0, 1, 0));
    };
    int view = 0;
    auto check = [&](Item* item, const char* what, int least) {
        char name[64];
        snprintf(name, sizeof name, "torch-glow-%d.png", view++);
        SCOPED_TRACE(std::string(what) + ", " + name);
        const GlowLight light = glowLight(*demo, item, name);
        EXPECT_GT(light.brightest, least) << "no glow to see";
        EXPECT_EQ(light.darkened, 0) << "the glow darkens what is behind it";
        EXPECT_LT(light.jump * 4, light.brightest)
            << "a rim: a step of " << light.jump << " in a glow of " << light.brightest;
    };

    // On the pedestals, seen from the middle of each vault and from near by
    for (Item* item : building->getItems()) {
        const vec3 at = item->getDerivedTransform().getTranslation();
        const float side = at.x < 0 ? -1.0f : 1.0f;
        look(vec3(side * 3.9f, -2.5f, -4.4f), at);
        check(item, "on its pedestal, from the vault's middle", 30);
        vec3 toward = vec3(side * 3.9f, at.y, -4.4f) - at;
        toward = toward / toward.length();
        look(at + toward * 1.2f + vec3(0, 0.8f, 0), at);
        check(item, "on its pedestal, from near by", 30);
    }

    // Carried up to the back wall of the west vault, and dropped on its floor
    Item* torch = building->getItems()[0];
    ASSERT_TRUE(demo->take(torch));
    const float side = torch->getDerivedTransform().getTranslation().x < 0 ? -1.0f : 1.0f;
    look(vec3(side * 3.9f, -2.5f, -6.9f), vec3(side * 3.9f, -2.7f, -8));
    check(torch, "carried up to the wall", 8);
    look(vec3(side * 3.9f, -2.5f, -6.9f), vec3(side * 3.9f - 1, -2.7f, -8));
    check(torch, "carried up to the wall, looking aside", 8);

    // The other torch let go of in the middle of its vault falls to the floor
    Item* dropped = building->getItems()[1];
    const float other = -side;
    dropped->setPosition(vec3(other * 3.9f, -2.0f, -5.2f));
    dropped->setVelocity(vec3());
    for (int i = 0; i < 200 && dropped->isActive(); ++i) frame(*demo, 0.05f);
    ASSERT_FALSE(dropped->isActive()) << "still falling";
    const vec3 at = dropped->getDerivedTransform().getTranslation();
    look(at + vec3(0, 1.2f, 1.4f), at);
    check(dropped, "dropped on the floor", 30);
    look(at + vec3(other * 1.5f, 0.5f, 0.6f), at);
    check(dropped, "dropped on the floor, seen low", 30);
}

} // namespace

namespace {

// The carried torch's flame on every frame of a walk at a fixed step and
// after it: the flame goes where the hand goes, in the step it moves
TEST(TorchGL, TheCarriedFlameStaysLitWhileWalking) {
    ASSERT_TRUE(world().game->isValid());
    ASSERT_TRUE(base::Game::getWindow()->makeCurrent());
    gui::Root gui(640, 480);
    auto demo = std::make_unique<Demo>(&gui);
    srand(7); // the flame's particles
    frame(*demo, 0);
    frame(*demo, 0);
    Building* building = findBuilding(*demo);
    ASSERT_NE(building, nullptr);
    ASSERT_FALSE(building->getItems().empty());
    Item* torch = building->getItems()[0];
    base::ParticleInstance* flame = flameOf(torch);
    ASSERT_NE(flame, nullptr);
    ASSERT_TRUE(demo->take(torch));

    // Into the chamber from its doorway at a walker's speed, 20 steps a second
    base::FPSCamera* camera = demo->getCamera();
    camera->lookAt(vec3(0, -2.4f, 7), vec3(0, -2.4f, 0), vec3(0, 1, 0));
    for (int i = 0; i < 10; ++i) frame(*demo, 0.05f);
    const float STEP = 0.05f, SPEED = 6;
    // 18 steps walking, then standing. Under the sanitizers the first 20,
    // the whole walk and two steps standing, which run every line the 30
    // run; the optimised build stands on for ten steps more, longer than
    // the particles of the flame's core live.
    const int STEPS = runLength(30, 20);
    for (int i = 0; i < STEPS; ++i) {
        const bool walking = i < 18;
        if (walking) camera->setPosition(camera->getPosition() + vec3(0, 0, -SPEED * STEP));
        frame(*demo, STEP);
        char name[48];
        snprintf(name, sizeof name, "torch-walk-%02d.png", i);
        const std::vector<unsigned char> lit = saveView(*demo, i % 6 == 0 ? name : nullptr);
        flame->setVisible(false);
        const std::vector<unsigned char> bare = saveView(*demo, nullptr);
        flame->setVisible(true);
        int pixels = 0;
        for (size_t p = 0; p + 2 < lit.size(); p += 3) {
            int rise = 0;
            for (int c = 0; c < 3; ++c) rise = std::max(rise, int(lit[p + c]) - int(bare[p + c]));
            pixels += rise > 40;
        }
        EXPECT_GT(pixels, 150) << "no flame on frame " << i << (walking ? ", walking" : ", standing");
    }
}

} // namespace
