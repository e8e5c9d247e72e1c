// The game state built on the real data in a real window: what its
// constructor puts in the world, the keys it answers, the steps that must
// not fail, and restarts that must leave nothing behind.
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "demo.h"
#include "demoworld.h"
#include "game/game.h"
#include "gui/root.h"
#include "gui/widget.h"
#include "image.h"
#include "opengl.h"
#include "input.h"
#include "audio/audio.h"
#include "audio/audiodata.h"
#include "building.h"
#include "discpuzzle.h"
#include "item.h"
#include "netwalk.h"
#include "nullaudio.h"
#include "output.h"
#include "resources/resources.h"
#include "scene/cameras.h"
#include "scene/compositorchain.h"
#include "scene/scene.h"
#include "scene/scenecomponent.h"
#include "scene/shadervars.h"
#include "window/x11window.h"
#include "world/foliage.h"
#include "world/terraindrawable.h"

#include <X11/keysym.h>

#include <cmath>
#include <malloc.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class DemoGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world().game->isValid());
        ASSERT_TRUE(base::Game::getWindow()->makeCurrent());
        intro = new gui::Widget(100, 40);
        win = new gui::Widget(100, 40);
        intro->setName("intro");
        win->setName("win");
        intro->setVisible(false);
        win->setVisible(true);
        gui.getRootWidget()->add(intro);
        gui.getRootWidget()->add(win);
        input = base::Game::getInput();
        input->bindKeys(0, base::Key::W, base::Key::Up);
        input->bindKeys(1, base::Key::S, base::Key::Down);
        input->bindKeys(2, base::Key::A, base::Key::Left);
        input->bindKeys(3, base::Key::D, base::Key::Right);
        input->update();
    }

    // A key held down during the next step, by its X key symbol
    void press(KeySym sym, bool down = true) {
        auto* window = static_cast<base::X11Window*>(base::Game::getWindow());
        input->keyEvent(XKeysymToKeycode(window->getDisplay(), sym), down);
    }

    gui::Root gui{640, 480};
    gui::Widget* intro = nullptr;
    gui::Widget* win = nullptr;
    base::Input* input = nullptr;
};

TEST_F(DemoGL, BuildsTheWorldAroundTheStart) {
    Demo demo(&gui);
    EXPECT_TRUE(intro->isVisible());
    EXPECT_FALSE(win->isVisible());

    base::FPSCamera* camera = demo.getCamera();
    EXPECT_EQ(camera->getPosition(), Demo::START);
    const vec3 view = -camera->getZAxis();
    EXPECT_NEAR(view.dot(vec3(-10, 0, -24) / vec3(-10, 0, -24).length()), 1, 1e-5f) << "looking at the origin";

    // The chain draws the shadow pass from the shadow camera
    auto* component = demo.getComponent<base::SceneComponent>();
    ASSERT_NE(component, nullptr);
    ASSERT_NE(component->m_chain, nullptr);
    EXPECT_TRUE(component->m_chain->isBuilt()) << "the LDR graph did not build";
    EXPECT_EQ(component->m_chain->getCamera("shadow"), demo.getShadowCamera());
    EXPECT_EQ(component->m_chain->getCamera("default"), camera);

    // The sun: towards it is up and matches the shadow camera's view
    const vec3 light = -demo.getShadowCamera()->getZAxis();
    EXPECT_GT(light.y, 0.5f);
    base::ShaderVars* constants = base::Resources::getInstance()->shaderVars.get("constants");
    ASSERT_NE(constants, nullptr);

    base::SceneNode* root = demo.getScene()->getRoot();
    EXPECT_EQ(demo.getLevel()->getParent(), root);
    EXPECT_STREQ(demo.getLevel()->getName(), "Level");
    EXPECT_EQ(demo.getLevel()->getDrawableCount(), 1u) << "the sky";
    EXPECT_EQ(demo.getTrees()->getParent(), root);
    EXPECT_STREQ(demo.getTrees()->getName(), "Foliage");
    ASSERT_EQ(demo.getTrees()->getLayerCount(), 2u) << "trees and grass";

    const int cells[4][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    for (int i = 0; i < Demo::TILE_COUNT; ++i) {
        const TerrainTile& tile = demo.getTiles()[i];
        EXPECT_EQ(tile.x, cells[i][0]);
        EXPECT_EQ(tile.z, cells[i][1]);
        ASSERT_NE(tile.drawable, nullptr);
        EXPECT_STREQ(tile.node->getName(), "Terrain");
        EXPECT_EQ(tile.node->getParent(), root);
        EXPECT_TRUE(tile.node->hasDrawable(tile.drawable));
    }
}

TEST_F(DemoGL, AStepWithoutTimeLeavesTheCameraWhereItWas) {
    Demo demo(&gui);
    demo.step(1.0f / 60); // settles on the ground
    const vec3 before = demo.getCamera()->getPosition();
    const vec3 facing = demo.getCamera()->getZAxis();
    const vec3 velocity = demo.getCamera()->getVelocity();
    input->update();
    press(XK_w);
    demo.step(0);
    const vec3 after = demo.getCamera()->getPosition();
    EXPECT_FALSE(std::isnan(after.x) || std::isnan(after.y) || std::isnan(after.z));
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(demo.getCamera()->getZAxis(), facing);
    EXPECT_EQ(demo.getCamera()->getVelocity(), velocity) << "the camera ran a step without time";
    for (int i = 0; i < 6; ++i) demo.step(1.0f / 60);
    const vec3 walked = demo.getCamera()->getPosition();
    EXPECT_LT((walked - after).dot(facing), -0.05f) << "W walks forward once time passes";
    press(XK_w, false);
}

TEST_F(DemoGL, TheGroundCarriesTheEyeAndTheIntroGoesOnceThePlayerMoves) {
    Demo demo(&gui);
    for (int i = 0; i < 60; ++i) demo.step(1.0f / 60);
    EXPECT_NEAR(demo.getCamera()->getPosition().y, terrainHeight(demo.getCamera()->getPosition()) + 1.5f, 1e-3f);
    EXPECT_TRUE(intro->isVisible()) << "standing still near the start";

    // Walking over the bumps: the eye stays within 6 units a second of 1.5 above the ground
    input->update();
    press(XK_w);
    int steps = 0;
    for (; steps < 300 && intro->isVisible(); ++steps) {
        const float before = demo.getCamera()->getPosition().y;
        demo.step(1.0f / 60);
        const vec3 p = demo.getCamera()->getPosition();
        const float ground = terrainHeight(p);
        EXPECT_GE(p.y, ground + 0.5f - 1e-4f);
        EXPECT_LE(std::fabs(p.y - before), 6.0f / 60 + 1e-4f) << "a jump with the ground not far below";
    }
    press(XK_w, false);
    EXPECT_FALSE(intro->isVisible()) << "the intro stays after walking " << steps << " steps";
    const vec3 moved = demo.getCamera()->getPosition() - Demo::START;
    EXPECT_GT(moved.x * moved.x + moved.z * moved.z + moved.y * moved.y, 9.0f);
    EXPECT_FALSE(win->isVisible());
}

TEST_F(DemoGL, TheGameGuiShowsTheIntroAndHidesTheWin) {
    gui::Root game(640, 480);
    game.load((std::string(OSTRANE_SOURCE_DIR) + "/data/gui.xml").c_str(), nullptr, 31);
    gui::Widget* shownIntro = game.getWidget<gui::Widget>("intro");
    gui::Widget* shownWin = game.getWidget<gui::Widget>("win");
    ASSERT_NE(shownIntro, nullptr);
    ASSERT_NE(shownWin, nullptr);
    shownIntro->setVisible(false);
    shownWin->setVisible(true);
    Demo demo(&game);
    EXPECT_TRUE(shownIntro->isVisible());
    EXPECT_FALSE(shownWin->isVisible());
}

TEST_F(DemoGL, MessagesMissingFromTheGuiAreSkipped) {
    // A gui file without the two messages, or no gui at all
    gui::Root bare(640, 480);
    for (gui::Root* root : {&bare, (gui::Root*)nullptr}) {
        Demo demo(root);
        for (int i = 0; i < 90; ++i) demo.step(1.0f / 60);
    }
}

// Live heap bytes, as the C library counts them
size_t heapInUse() { return mallinfo2().uordblks; }

TEST_F(DemoGL, RestartingWithRBuildsAFreshWorldAndFreesTheOldOne) {
    base::GameStateManager* manager = world().game->getStateManager();
    manager->setState(new Demo(&gui));
    manager->update();
    size_t settled = 0;
    Demo* previous = nullptr;
    for (int i = 0; i < 20; ++i) {
        previous = dynamic_cast<Demo*>(manager->getState());
        ASSERT_NE(previous, nullptr);
        input->update();
        press(XK_r);
        manager->update(); // the R step asks for a new state
        press(XK_r, false);
        input->update();
        manager->update(); // the switch deletes the old one
        auto* current = dynamic_cast<Demo*>(manager->getState());
        ASSERT_NE(current, nullptr);
        EXPECT_NE(current, previous);
        EXPECT_TRUE(intro->isVisible());
        if (i == 4) settled = heapInUse();
    }
    // Fifteen more worlds came and went; a leaked world holds hundreds of
    // kilobytes of terrain and sky
    const size_t grown = heapInUse() - std::min(heapInUse(), settled);
    EXPECT_LT(grown, size_t(512) << 10) << "restarts keep memory: " << grown << " bytes";

    manager->quit();
    manager->update();
    EXPECT_EQ(manager->getState(), nullptr);
}

// The ids of the sound sources that exist now
std::vector<unsigned> liveAudioObjects() {
    std::vector<unsigned> ids;
    if (audio::AudioData* data = audio::getData())
        for (unsigned id = 0; id < data->m_objects.size(); ++id)
            if (data->m_objects[id]) ids.push_back(id);
    return ids;
}

TEST_F(DemoGL, RestartsFreeTheSoundSourcesOfTheWorldTheyEnd) {
    NullAudio sound;
    ASSERT_NE(audio::getData(), nullptr);
    const std::vector<unsigned> before = liveAudioObjects();
    base::GameStateManager* manager = world().game->getStateManager();
    manager->setState(new Demo(&gui));
    manager->update();
    manager->update(); // the building's doors and puzzles join the level
    const std::vector<unsigned> first = liveAudioObjects();
    // Two doors and three puzzles
    EXPECT_EQ(first.size(), before.size() + 5);
    for (int i = 0; i < 3; ++i) {
        input->update();
        press(XK_r);
        manager->update();
        press(XK_r, false);
        input->update();
        manager->update(); // the old world goes, the new one joins
        manager->update();
        // The new world's doors come while the old world still stands: two
        // worlds' worth of ids at most, however many restarts
        const std::vector<unsigned> now = liveAudioObjects();
        EXPECT_EQ(now.size(), first.size()) << "restart " << i + 1 << ": sources left behind";
        ASSERT_FALSE(now.empty());
        EXPECT_LT(now.back(), before.size() + 10) << "restart " << i + 1 << ": ids keep growing";
    }
    manager->quit();
    manager->update();
    EXPECT_EQ(liveAudioObjects(), before) << "a world that ends frees every source it made";
}

// R after the win, far from the start: the rest of that step runs on the old
// world, whose player would hide the intro and show the win again on the gui
// the new world has just set; the new world starts with the intro and no win
TEST_F(DemoGL, ARestartAfterAWinShowsTheIntroAndNoWin) {
    base::GameStateManager* manager = world().game->getStateManager();
    auto* first = new Demo(&gui);
    manager->setState(first);
    manager->update();
    manager->update(); // the building's torches join the level
    Building* building = nullptr;
    for (base::world::WorldObjectBase* o : first->getLevel()->getObjects())
        if (Building* b = object_cast<Building>(o)) building = b;
    ASSERT_NE(building, nullptr);
    ASSERT_FALSE(building->getItems().empty());
    {
        OutputCapture quiet;
        ASSERT_TRUE(first->take(building->getItems()[0]));
    }
    // In the chamber, low enough to win
    first->getCamera()->setPosition(vec3(0, -2.55f, 3));
    manager->update();
    ASSERT_FALSE(intro->isVisible());
    ASSERT_TRUE(win->isVisible());

    input->update();
    press(XK_r);
    manager->update();
    press(XK_r, false);
    input->update();
    manager->update();
    ASSERT_NE(manager->getState(), first);
    EXPECT_TRUE(intro->isVisible());
    EXPECT_FALSE(win->isVisible());
    manager->quit();
    manager->update();
}

TEST_F(DemoGL, EscapeEndsTheGameUnlessRIsPressedInTheSameStep) {
    base::GameStateManager* manager = world().game->getStateManager();
    manager->setState(new Demo(&gui));
    manager->update();
    Demo* first = dynamic_cast<Demo*>(manager->getState());
    // Escape and R together: the restart is asked for last and wins
    input->update();
    press(XK_Escape);
    press(XK_r);
    manager->update();
    press(XK_Escape, false);
    press(XK_r, false);
    input->update();
    manager->update();
    ASSERT_NE(manager->getState(), nullptr);
    EXPECT_NE(manager->getState(), first);
    // Escape alone ends it
    press(XK_Escape);
    manager->update();
    press(XK_Escape, false);
    input->update();
    manager->update();
    EXPECT_EQ(manager->getState(), nullptr);
    EXPECT_FALSE(manager->isRunning());
}

// The game's main road in one world: every puzzle solved with the debug key,
// the doors sliding open, the way into a vault clear, a torch picked up with
// a click and carried low enough to win.
TEST_F(DemoGL, SolvingThePuzzlesOpensTheVaultsAndATorchWins) {
    // The doors and puzzles play their sounds on a silent device; shutting it
    // down at the end runs what they queued
    setenv("ALSOFT_DRIVERS", "null", 1);
    audio::initialise(false);
    auto owned = std::make_unique<Demo>(&gui);
    Demo& demo = *owned;
    base::FPSCamera* camera = demo.getCamera();
    auto step = [&](float dt) {
        input->update();
        // The pick ray goes through the middle of the window
        input->mouse()->x = 320;
        input->mouse()->y = 240;
        demo.step(dt);
    };
    step(0);
    step(0);
    Building* building = nullptr;
    for (base::world::WorldObjectBase* o : demo.getLevel()->getObjects())
        if (Building* b = object_cast<Building>(o)) building = b;
    ASSERT_NE(building, nullptr);
    ASSERT_EQ(building->getDoors().size(), 2u);
    ASSERT_EQ(building->getPuzzles().size(), 3u);
    ASSERT_EQ(building->getItems().size(), 2u);
    EXPECT_FALSE(win->isVisible());

    // Standing in front of a door, the closed door blocks the way
    Level* level = demo.getLevel();
    auto blocked = [&](const Door* door) {
        const vec3 from = door->getClosedPosition() + vec3(0, 1.5f, 1.5f);
        Level::RayResult r;
        return level->intersect(Ray(from, vec3(0, 0, -1)), 1, 0.5f, 3, r);
    };
    for (const Door* door : building->getDoors()) EXPECT_TRUE(blocked(door)) << door->getName();
    camera->lookAt(vec3(0, -2.5f, 6), vec3(0, -2.5f, -1), vec3(0, 1, 0));
    step(0);
    saveView(demo, "main-road-1-chamber.png");

    for (Puzzle* puzzle : building->getPuzzles()) {
        // The board's middle; the pipes have a gap between four blocks there,
        // so the middle of one of them
        vec3 board = puzzle->getDerivedTransform().getTranslation();
        if (auto* pipes = dynamic_cast<NetWalk*>(puzzle))
            board = pipes->getBlock(3, 1)->getDerivedTransform().getTranslation();
        camera->lookAt(board + vec3(0, 0, 1.2f), board, vec3(0, 1, 0));
        step(0);
        vec3 point;
        ASSERT_EQ(demo.pick(Point(320, 240), point), puzzle) << puzzle->getName() << " is not under the cursor";
        input->update();
        input->mouse()->x = 320;
        input->mouse()->y = 240;
        press(XK_o);
        demo.step(0);
        press(XK_o, false);
        for (int i = 0; i < 400 && !puzzle->isSolved(); ++i) step(0.05f);
        EXPECT_TRUE(puzzle->isSolved()) << puzzle->getName();
        saveView(demo, (std::string("main-road-2-solved-") + puzzle->getName() + ".png").c_str());
    }
    // The disc puzzle hangs on the wall beside the east door, not on it: its
    // discs and pieces stay where they are while the door slides away
    std::vector<size_t> doorChildren;
    for (Door* door : building->getDoors()) doorChildren.push_back(door->getChildCount());
    DiscPuzzle* discs = nullptr;
    for (Puzzle* puzzle : building->getPuzzles())
        if (auto* d = dynamic_cast<DiscPuzzle*>(puzzle)) discs = d;
    ASSERT_NE(discs, nullptr);
    EXPECT_EQ(discs->getChildCount(), discs->getPieces().size() + 3) << "three cores and every piece";
    for (base::SceneNode* piece : discs->getPieces()) EXPECT_EQ(piece->getParent(), discs);
    for (Door* door : building->getDoors()) {
        for (int i = 0; i < 400 && door->getState() != Door::OPEN; ++i) step(0.1f);
        EXPECT_EQ(door->getState(), Door::OPEN) << door->getName();
        EXPECT_FALSE(blocked(door)) << door->getName() << " still blocks the way";
    }

    for (size_t i = 0; i < doorChildren.size(); ++i)
        EXPECT_EQ(building->getDoors()[i]->getChildCount(), doorChildren[i]) << "nothing was handed to a door";
    camera->lookAt(vec3(0, -2.5f, 6), vec3(0, -2.5f, -1), vec3(0, 1, 0));
    step(0);
    saveView(demo, "main-road-3-doors-open.png");

    // The torch on its pedestal, one click away
    Item* torch = building->getItems()[0];
    const vec3 at = torch->getDerivedTransform().getTranslation() + vec3(0, 0.12f, 0);
    camera->lookAt(at + vec3(0, 0.4f, 1.3f), at, vec3(0, 1, 0));
    step(0);
    input->update();
    input->mouse()->x = 320;
    input->mouse()->y = 240;
    input->mouseButtonEvent(1, true, Point(320, 240));
    demo.step(0);
    input->mouseButtonEvent(1, false, Point(320, 240));
    EXPECT_EQ(demo.getCarried(0), torch);
    step(0.05f);
    EXPECT_LT(camera->getPosition().y, -2) << "the vault lies low enough to win";
    EXPECT_TRUE(win->isVisible());
    saveView(demo, "main-road-4-carried.png");
    owned.reset();
    audio::shutdown();
}

// The pyramid's stairs climb to its first roof; its walls stop a player
TEST_F(DemoGL, ThePyramidsStairsClimbAndItsWallsStop) {
    Demo demo(&gui);
    base::FPSCamera* camera = demo.getCamera();
    auto walk = [&](const vec3& from, const vec3& towards, int steps) {
        camera->lookAt(from, towards, vec3(0, 1, 0));
        for (int i = 0; i < steps; ++i) {
            input->update();
            press(XK_w);
            demo.step(0.05f);
        }
        press(XK_w, false);
        input->update();
        return camera->getPosition();
    };
    demo.step(0);
    demo.step(0);
    // Up the flight on the +x face, onto the first tier's roof
    vec3 p = walk(vec3(16, -2, 0), vec3(0, -2, 0), 80);
    EXPECT_LT(p.x, 8.5f) << "stuck on the stairs";
    EXPECT_GT(p.y, -0.55f + 1.4f) << "not standing on the first tier";
    // Straight into the west wall from outside: stopped before it
    p = walk(vec3(-14, -2, -4), vec3(0, -2, -4), 80);
    EXPECT_LT(p.x, -9.4f) << "walked through the wall";
}

} // namespace
