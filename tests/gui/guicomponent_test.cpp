// The game-state gui component: engine input into the root, the input the gui
// used marked consumed for later components, y flipped and scaled.
#include "../game/window_helpers.h"
#include "game/game.h"
#include "gui/guicomponent.h"
#include "gui/root.h"
#include "gui/textbox.h"
#include "input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <linux/input-event-codes.h>
#include <string>

namespace {

using base::Input;

// Sets consumed bits before the gui runs, or records them after it.
class Neighbour : public base::GameStateComponent {
public:
    Neighbour(int priority, int consume) : GameStateComponent(priority, 0), m_consume(consume) {}
    void update() override {
        if (m_consume) m_state->addConsumedInput(m_consume);
        m_seen = m_state->getConsumedInput();
    }
    void draw() override {}
    int m_consume;
    int m_seen = 0;
};

// A 320 x 200 window without a display; the gui holds one widget at
// (10, 10, 50, 50) that logs what reaches it.
class GuiComponent : public ::testing::Test {
protected:
    void SetUp() override {
        window = new FakeWindow(320, 200);
        game = new base::Game(window);
        input = base::Game::getInput();
        auto* root = new gui::Root(1, 1);
        widget = new gui::Widget(50, 50);
        widget->setPosition(10, 10);
        root->getRootWidget()->add(widget);
        widget->eventMouseEnter.bind([this](gui::Widget*) { log += "enter "; });
        widget->eventMouseLeave.bind([this](gui::Widget*) { log += "leave "; });
        widget->eventMouseWheel.bind([this](gui::Widget*, int n) { log += "wheel " + std::to_string(n) + " "; });
        widget->eventKey.bind([this](gui::Widget*, int k, int c, int m) {
            log += "key " + std::to_string(k) + " " + std::to_string(c) + " " + std::to_string(m) + " ";
        });
        gui = new base::GUIComponent(root);
        state.addComponent(before = new Neighbour(-30, 0));
        state.addComponent(gui);
        state.addComponent(after = new Neighbour(0, 0));
    }
    void TearDown() override {
        state.removeComponent(gui);
        state.removeComponent(before);
        state.removeComponent(after);
        delete game;
        base::Game::cleanup();
    }
    // One update step with the pointer at gui coordinates (x, y from the top)
    void step(int x, int y, int buttons = 0, float wheel = 0) {
        Input::MouseState* m = input->mouse();
        m->x = x;
        m->y = 200 - y;
        m->buttons = buttons;
        m->wheel = wheel;
        state.updateComponents();
        input->update();
    }

    FakeWindow* window;
    base::Game* game;
    Input* input;
    base::GameState state;
    base::GUIComponent* gui;
    gui::Widget* widget;
    Neighbour* before;
    Neighbour* after;
    std::string log;
};

TEST_F(GuiComponent, MarksTheInputTheGuiUsed) {
    struct Case {
        Point pointer;
        float wheel;
        int consumedBefore;
        int key; // Linux key code pressed this step, 0 none
        const char* log;
        int consumedAfter;
    };
    const Case cases[] = {
        {Point(20, 20), 0, 0, 0, "", base::INPUT_MOUSE},
        {Point(200, 150), 0, 0, 0, "leave ", 0},
        {Point(20, 20), 0, base::INPUT_MOUSE, 0, "leave ", base::INPUT_MOUSE},
        {Point(20, 20), 2, 0, 0, "wheel 2 ", base::INPUT_MOUSE | base::INPUT_WHEEL},
        {Point(20, 20), 2, base::INPUT_WHEEL, 0, "", base::INPUT_MOUSE | base::INPUT_WHEEL},
        {Point(200, 150), -1, 0, 0, "leave ", 0},
        // A focused widget that takes no text gets the key and leaves the keyboard to the game
        {Point(20, 20), 0, 0, KEY_A, "key 1 97 0 ", base::INPUT_MOUSE},
        {Point(20, 20), 0, base::INPUT_KEYBOARD, KEY_A, "", base::INPUT_MOUSE | base::INPUT_KEYBOARD},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        step(20, 20); // hovered over the widget at the start of each case
        widget->setFocus();
        log.clear();
        before->m_consume = c.consumedBefore;
        if (c.key) input->keyEvent(c.key + 8, true);
        step(c.pointer.x, c.pointer.y, 0, c.wheel);
        if (c.key) input->keyEvent(c.key + 8, false);
        before->m_consume = 0;
        EXPECT_EQ(log, c.log) << "case " << i;
        EXPECT_EQ(after->m_seen, c.consumedAfter) << "case " << i;
    }
    // Keys typed into a focused text box are the gui's alone
    auto* text = new gui::Textbox();
    text->setBounds(100, 10, 80, 20);
    gui->getRoot()->getRootWidget()->add(text);
    text->setFocus();
    input->keyEvent(KEY_B + 8, true);
    step(200, 150);
    input->keyEvent(KEY_B + 8, false);
    EXPECT_EQ(after->m_seen, base::INPUT_KEYBOARD);
    EXPECT_STREQ(text->getText(), "b");

    // Under consumed mouse input the gui sees the pointer outside and no buttons
    before->m_consume = base::INPUT_MOUSE;
    step(20, 20, 1);
    EXPECT_EQ(gui->getRoot()->getMousePosition(), Point(-1, -1));
    EXPECT_EQ(gui->getRoot()->getMouseButtons(), 0);
}

TEST_F(GuiComponent, FlipsAndScalesToAVirtualHeight) {
    gui::Root* root = gui->getRoot();
    EXPECT_EQ(root->getRootWidget()->getSize(), Point(320, 200));
    step(40, 30);
    EXPECT_EQ(root->getMousePosition(), Point(40, 30));

    gui->setVirtualHeight(100);
    EXPECT_FLOAT_EQ(gui->getScale(), 0.5f);
    EXPECT_EQ(root->getRootWidget()->getSize(), Point(160, 100));
    step(41, 31);
    EXPECT_EQ(root->getMousePosition(), Point(20, 15));

    // A window with no height keeps the last scale rather than an infinite one
    gui->resized(Point(320, 0));
    EXPECT_TRUE(std::isfinite(gui->getScale()));
    EXPECT_EQ(root->getRootWidget()->getSize(), Point(160, 0));
    // and the pointer still lands in the gui by it, not at int(infinity)
    step(41, 31);
    EXPECT_EQ(root->getMousePosition(), Point(20, 15));
    gui->resized(Point(640, 400));
    EXPECT_FLOAT_EQ(gui->getScale(), 0.25f);
    EXPECT_EQ(root->getRootWidget()->getSize(), Point(160, 100));

    gui->setVirtualHeight(0);
    EXPECT_FLOAT_EQ(gui->getScale(), 1.0f);
    EXPECT_EQ(root->getRootWidget()->getSize(), Point(320, 200));
}

} // namespace
