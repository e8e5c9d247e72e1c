// A torch as the player meets it: the glow and the flame that every light of
// its model gets, and the flame's pixels in the running game.
#include "demoworld.h"
// gtest (through demoworld.h) before the X11 headers: they define None.
#include "building.h"
#include "demo.h"
#include "gui/root.h"
#include "item.h"
#include "particle/manager.h"
#include "scene/cameras.h"
#include "scene/drawable.h"
#include "tempdir.h"
#include "window/window.h"
#include "world/particleinstance.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
