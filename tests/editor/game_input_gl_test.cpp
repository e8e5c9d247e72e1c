#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The running game as a player drives it, with the game's gui (data/gui.xml)
// and the editor over it: real X events, one game step at a time. Mouse-look
// through the message panels, a press that turns the view only by the motion
// made while it is held, and keys and clicks that belong to the editor's
// windows and text boxes rather than to the game.
#include "building.h"
#include "demo.h"
#include "editor/outliner.h"
#include "editor/sceneeditor.h"
#include "gui/button.h"
#include "gui/guicomponent.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/treeview.h"
#include "item.h"
#include "output.h"
#include "resources/resources.h"
#include "scene/cameras.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

const int GAME_INPUT_W = 640, GAME_INPUT_H = 480;

// The game's state stepped with the fixed loop's frame time: the camera only
// turns in steps that take time. Without time it stays where a test put it.
class TimedDemo : public Demo {
public:
    using Demo::Demo;
    void update() override { step(frameTime); }
    float frameTime = 1.0f / 60;
};

class GameInputGL : public gamewindow::GameWindowTest {
protected:
    GameInputGL() : GameWindowTest(GAME_INPUT_W, GAME_INPUT_H) {}
    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        resources = editortest::gameResources();
        // The game's look and grab buttons
        input->bindMouseButton(4, base::MOUSE_RIGHT);
        input->bindMouseButton(5, base::MOUSE_MIDDLE);
        OutputCapture quiet;
        gui = new gui::Root(GAME_INPUT_W, GAME_INPUT_H);
        gui->load((std::string(OSTRANE_SOURCE_DIR) + "/data/gui.xml").c_str(), nullptr, 31);
        Demo::randomSeed = 1; // the same world on every run
        timed = new TimedDemo(gui);
        timed->addComponent(new base::GUIComponent(gui)); // owns the root
        timed->addComponent(host = new editor::SceneEditor());
        game->setState(timed);
        moveTo(GAME_INPUT_W / 2, GAME_INPUT_H / 2);
        step();
        step();
    }
    void TearDown() override {
        OutputCapture quiet;
        GameWindowTest::TearDown(); // the game and with it the state and the gui
        resources.reset();
    }
    void step() override {
        deliver();
        game->getStateManager()->update();
    }
    Demo* demo() const { return static_cast<Demo*>(game->getStateManager()->getState()); }
    // Heading of the view, radians to the right
    float yaw() const {
        const vec3 view = -demo()->getCamera()->getZAxis();
        return atan2f(view.x, -view.z);
    }
    // Steps without input until the camera's turn smoothing has run out
    void settle() {
        for (int i = 0; i < 4; ++i) step();
    }
    // The editor open with its outliner window shown
    editor::LayoutViewer* openOutliner() {
        {
            OutputCapture quiet;
            type(XK_F12);
        }
        auto* outliner = editortest::findTool<editor::LayoutViewer>(host);
        gui::Widget* toolbar = host->getGUI()->getNamedWidget("editor");
        if (!outliner || !toolbar) return nullptr;
        gui::Button* open = nullptr;
        for (gui::Widget* w : *toolbar)
            if (!open) open = gui::Widget::cast<gui::Button>(w);
        if (!open) return nullptr;
        click(editortest::centre(open));
        return outliner->isVisible() ? outliner : nullptr;
    }

    std::unique_ptr<base::Resources> resources;
    gui::Root* gui = nullptr;
    editor::SceneEditor* host = nullptr;
    TimedDemo* timed = nullptr;
};

// The messages are drawn over the world but take nothing from the pointer:
// a right-drag across either one turns the view as anywhere else
TEST_F(GameInputGL, RightDragOverAMessagePanelTurnsTheView) {
    for (const char* name : {"intro", "win"}) {
        SCOPED_TRACE(name);
        gui::Widget* panel = gui->getWidget<gui::Widget>(name);
        ASSERT_NE(panel, nullptr);
        panel->setVisible(true);
        const Rect r = panel->getAbsoluteRect();
        const Point from(r.x + r.width / 4, r.y + r.height / 2);
        moveTo(from);
        settle();
        const float before = yaw();
        button(3, true);
        step();
        for (int i = 1; i <= 4; ++i) {
            moveTo(from.x + i * r.width / 8, from.y);
            step();
        }
        button(3, false);
        step();
        settle();
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(r.contains(Point(from.x + r.width / 2, from.y))) << "the drag stayed on the panel";
        EXPECT_GT(yaw(), before + 0.02f) << "dragged right, the view turns right";
    }
}

// Moves and a press that reach the game within one step: only the motion
// after the press turns the view
TEST_F(GameInputGL, APressTurnsTheViewOnlyByMotionWhileHeld) {
    struct Case {
        const char* name;
        bool pressFirst;
        bool turns;
    };
    const Case cases[] = {
        {"moved, then pressed", false, false},
        {"pressed, then moved", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moveTo(GAME_INPUT_W / 2, GAME_INPUT_H / 2 + 60);
        settle();
        const float before = yaw();
        const vec3 view = demo()->getCamera()->getZAxis();
        if (c.pressFirst) button(3, true);
        moveTo(GAME_INPUT_W / 2 + 120, GAME_INPUT_H / 2 + 60);
        if (!c.pressFirst) button(3, true);
        step();
        settle();
        // Still held: the pointer rests where the press left it
        const vec3 held = demo()->getCamera()->getZAxis();
        button(3, false);
        step();
        settle();
        if (c.turns)
            EXPECT_GT(yaw(), before + 0.01f);
        else
            EXPECT_LT((held - view).length(), 1e-5f) << "neither turned nor tilted";
        EXPECT_LT((demo()->getCamera()->getZAxis() - held).length(), 1e-5f) << "a release without motion";
    }
}

// Typing into the outliner's filter: the letters go to the box, not to the
// game's restart, solve and quit keys
TEST_F(GameInputGL, KeysTypedIntoAnEditorTextBoxStayThere) {
    editor::LayoutViewer* outliner = openOutliner();
    ASSERT_NE(outliner, nullptr);
    auto* filter = outliner->getWindow()->getWidget<gui::Textbox>("filter");
    ASSERT_NE(filter, nullptr);
    click(editortest::centre(filter));
    Demo* world = demo();
    Level* level = world->getLevel();
    {
        OutputCapture quiet;
        for (KeySym k : {XK_d, XK_o, XK_o, XK_r, XK_p, XK_Escape}) type(k);
        step();
    }
    ASSERT_EQ(game->getStateManager()->getNextState(), world) << "the world was neither restarted nor left";
    ASSERT_EQ(demo(), world);
    EXPECT_STREQ(filter->getText(), "doorp");
    EXPECT_EQ(demo()->getLevel(), level);
    EXPECT_TRUE(host->isActive());
    EXPECT_TRUE(outliner->isVisible());

    // Away from the box the same key is the game's again
    click(GAME_INPUT_W / 2, GAME_INPUT_H - 10);
    {
        OutputCapture quiet;
        type(XK_r);
    }
    EXPECT_NE(game->getStateManager()->getNextState(), world);
}

// A click on an editor window goes to the window, and to the world behind it
// too: the torch under the window is taken as it would be without the editor
TEST_F(GameInputGL, AClickOnAnEditorWindowStillReachesTheWorld) {
    Item* torch = nullptr;
    for (base::world::WorldObjectBase* o : demo()->getLevel()->getObjects())
        if (Building* b = object_cast<Building>(o))
            if (!b->getItems().empty()) torch = b->getItems()[0];
    ASSERT_NE(torch, nullptr);
    timed->frameTime = 0;
    const vec3 at = torch->getDerivedTransform().getTranslation() + vec3(0, 0.12f, 0);
    // The torch under the middle of the window, the editor's window over it
    editor::LayoutViewer* outliner = openOutliner();
    ASSERT_NE(outliner, nullptr);
    gui::Widget* window = outliner->getWindow();
    window->setPosition(GAME_INPUT_W / 2 - window->getSize().x / 2, GAME_INPUT_H / 2 - window->getSize().y / 2);
    step();
    ASSERT_TRUE(window->getAbsoluteRect().contains(Point(GAME_INPUT_W / 2, GAME_INPUT_H / 2)));
    demo()->getCamera()->lookAt(at + vec3(0, 0.4f, 1.3f), at, vec3(0, 1, 0));
    {
        OutputCapture quiet;
        click(GAME_INPUT_W / 2, GAME_INPUT_H / 2);
    }
    EXPECT_EQ(demo()->getCarried(0), torch);
    EXPECT_TRUE(outliner->isVisible());
}

// F11 types nothing into a text box: it switches the window's mode even
// while the box has the keys
TEST_F(GameInputGL, F11SwitchesTheWindowWhileATextBoxHasTheKeys) {
    editor::LayoutViewer* outliner = openOutliner();
    ASSERT_NE(outliner, nullptr);
    auto* filter = outliner->getWindow()->getWidget<gui::Textbox>("filter");
    ASSERT_NE(filter, nullptr);
    click(editortest::centre(filter));
    base::Window* window = base::Game::getWindow();
    ASSERT_EQ(window->getMode(), base::Window::WINDOWED);
    type(XK_F11);
    step();
    EXPECT_EQ(window->getMode(), base::Window::BORDERLESS);
    type(XK_F11);
    step();
    EXPECT_EQ(window->getMode(), base::Window::WINDOWED);
    EXPECT_STREQ(filter->getText(), "");
}

// At a low frame rate a quick click goes down and up between two steps: the
// widget under it sees the press and the release, in order.
TEST_F(GameInputGL, AClickWithinOneStepReachesTheWidget) {
    {
        OutputCapture quiet;
        type(XK_F12);
    }
    auto* outliner = editortest::findTool<editor::LayoutViewer>(host);
    gui::Widget* toolbar = host->getGUI()->getNamedWidget("editor");
    ASSERT_NE(outliner, nullptr);
    ASSERT_NE(toolbar, nullptr);
    gui::Button* open = nullptr;
    for (gui::Widget* w : *toolbar)
        if (!open) open = gui::Widget::cast<gui::Button>(w);
    ASSERT_NE(open, nullptr);
    ASSERT_FALSE(outliner->isVisible());
    moveTo(editortest::centre(open));
    step();
    {
        OutputCapture quiet;
        button(1, true);
        button(1, false);
        step();
        step();
    }
    EXPECT_TRUE(outliner->isVisible()) << "the click was lost";
    // And once more: the window goes
    {
        OutputCapture quiet;
        button(1, true);
        button(1, false);
        step();
        step();
    }
    EXPECT_FALSE(outliner->isVisible()) << "the second click was lost";
}

// A press that began on the editor and is let go over a button of the
// game's gui is no click on that button, whether the release comes a step
// later or within the press's own step: the game's gui never saw the button
// go down over it. A release replayed from the step's own record, rather
// than against what the game's gui last saw, would click it in the first
// case; a press counted as held over the spot where the step ends, in the
// second.
TEST_F(GameInputGL, ALetGoOverTheGameGuiAfterAPressOnTheEditorIsNoClick) {
    {
        OutputCapture quiet;
        type(XK_F12);
    }
    gui::Widget* toolbar = host->getGUI()->getNamedWidget("editor");
    ASSERT_NE(toolbar, nullptr);
    auto* go = new gui::Button("Go");
    go->setBounds(40, GAME_INPUT_H - 80, 80, 30);
    gui->getRootWidget()->add(go);
    int pressed = 0;
    go->eventPressed.bind([&](gui::Button*) { ++pressed; });
    const Point on = editortest::centre(go);
    click(on);
    ASSERT_EQ(pressed, 1) << "a click on the button itself counts";
    // The toolbar's own spacer, left of its buttons: a press there opens nothing
    const Rect bar = toolbar->getAbsoluteRect();
    const Point spacer(bar.x + 4, bar.y + bar.height / 2);
    ASSERT_NE(host->getGUI()->getRootWidget()->getWidgetAt(spacer, false, true), nullptr)
        << "no editor under " << spacer.x << "," << spacer.y;
    const struct {
        const char* what;
        bool sameStep;
    } cases[] = {{"let go a step after the press", false}, {"let go within the press's step", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pressed = 0;
        moveTo(spacer);
        step();
        button(1, true);
        if (!c.sameStep) step();
        moveTo(on);
        button(1, false);
        step();
        step();
        EXPECT_EQ(pressed, 0) << c.what << ": the release alone clicked the game's button";
        // The button still takes a click of its own
        pressed = 0;
        click(on);
        EXPECT_EQ(pressed, 1) << c.what << ": a click on the button itself no longer counts";
    }
}

// A slow frame brings the pointer's move and its press together. The press
// belongs to the widget under the pointer where it happened, not to the one
// the pointer came from: the world behind a window, a check box, the next
// text box.
TEST_F(GameInputGL, APressArrivingWithItsMoveLandsWhereItHappened) {
    timed->frameTime = 0;
    editor::LayoutViewer* outliner = openOutliner();
    ASSERT_NE(outliner, nullptr);
    gui::Widget* window = outliner->getWindow();
    // Over the middle of the view, short enough to fit the screen
    window->setSize(272, GAME_INPUT_H - 40);
    window->setPosition(GAME_INPUT_W / 2 - 136, 20);
    step();
    gui::Root* editorGUI = host->getGUI();
    // Over the world, left of the window: nothing of the editor there
    const Point away(20, GAME_INPUT_H / 2);
    ASSERT_EQ(editorGUI->getRootWidget()->getWidgetAt(away, false, true), nullptr);
    // Moved and pressed in one step, released in the next
    const auto pressAt = [&](Point p) {
        moveTo(p);
        button(1, true);
        step();
        button(1, false);
        step();
    };

    // An empty spot of the window, with the world behind it: with the
    // window moved aside the same click picks a node there
    gui::Widget* details = outliner->getDetails();
    ASSERT_NE(details, nullptr);
    // Near the panel's foot, below anything it lists
    const Rect panel = details->getAbsoluteRect();
    const Point empty(panel.x + panel.width / 2, panel.y + panel.height - 10);
    ASSERT_TRUE(window->getAbsoluteRect().contains(empty));
    const gui::Widget* there = editorGUI->getRootWidget()->getWidgetAt(empty, false, true);
    ASSERT_TRUE(there && (there == details || details->isAncestorOf(there)));
    ASSERT_EQ(gui::Widget::cast<gui::Button>(there), nullptr);
    ASSERT_EQ(gui::Widget::cast<gui::Textbox>(there), nullptr);
    {
        OutputCapture quiet;
        moveTo(away);
        step();
        pressAt(empty);
    }
    EXPECT_EQ(outliner->getSelectedNode(), nullptr) << "the world behind the window was picked";
    window->setPosition(0, 20); // aside, the spot uncovered
    {
        OutputCapture quiet;
        click(empty);
    }
    ASSERT_NE(outliner->getSelectedNode(), nullptr) << "the world has something to pick there";
    base::SceneNode* picked = outliner->getSelectedNode();
    window->setPosition(GAME_INPUT_W / 2 - 136, 20);
    step();

    // A row's visibility box (its row selected first): switched by the
    // press, and nothing picked behind it
    gui::Checkbox* box = nullptr;
    for (gui::TreeNode* row : *outliner->getTree()->getRootNode())
        if (!box && row->getItem()) box = gui::Widget::cast<gui::Checkbox>(row->getItem()->getWidget(2u));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(window->getAbsoluteRect().contains(editortest::centre(box)));
    {
        OutputCapture quiet;
        click(editortest::centre(box->getParent()->getWidget(1u)));
    }
    base::SceneNode* rowNode = outliner->getSelectedNode();
    ASSERT_NE(rowNode, picked);
    const bool checked = box->isChecked();
    {
        OutputCapture quiet;
        moveTo(away);
        step();
        pressAt(editortest::centre(box));
    }
    EXPECT_NE(box->isChecked(), checked) << "the box did not take the click";
    EXPECT_EQ(outliner->getSelectedNode(), rowNode) << "the world behind the box was picked";
    {
        OutputCapture quiet;
        click(editortest::centre(box)); // as it was
    }
    EXPECT_EQ(box->isChecked(), checked);

    // From the filter box to a position box of the selected node: the
    // digits go to the box pressed, and no key reaches the game
    auto* filter = window->getWidget<gui::Textbox>("filter");
    auto* y = details->getWidget<gui::SpinboxFloat>("p2");
    ASSERT_TRUE(filter && y);
    auto* yText = y->getTemplateWidget<gui::Textbox>("_text");
    ASSERT_NE(yText, nullptr);
    click(editortest::centre(filter));
    ASSERT_EQ(editorGUI->getFocus(), filter);
    const std::string before = yText->getText();
    Demo* world = demo();
    {
        OutputCapture quiet;
        pressAt(editortest::centre(yText));
        for (KeySym k : {XK_End, XK_4, XK_2, XK_r}) type(k);
    }
    EXPECT_EQ(editorGUI->getFocus(), yText);
    EXPECT_STREQ(filter->getText(), "");
    const std::string after = yText->getText();
    EXPECT_EQ(after.rfind(before, 0), 0u) << after;
    EXPECT_NE(after.find("42", before.size()), std::string::npos) << before << " became " << after;
    EXPECT_EQ(game->getStateManager()->getNextState(), world) << "a key reached the game";
}

} // namespace
