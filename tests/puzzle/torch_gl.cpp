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
#include "scene/cameras.h"
#include "scene/drawable.h"
#include "tempdir.h"
#include "window/window.h"
#include "world/particleinstance.h"

#include <algorithm>
#include <cstdio>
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
