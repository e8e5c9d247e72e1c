#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The editor host in a game state on a real window, driven by real X events:
// F12 opens and closes it, and the pointer over its toolbar is the editor's.
#include "editor/editorcomponent.h"
#include "editor/sceneeditor.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "gui/button.h"
#include "gui/root.h"
#include "input.h"
#include "output.h"
#include "xevents.h"
#include "xserver.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

namespace {

const int W = 400, H = 300;
std::string g_calls;

// A tool with a toolbar button and no window; logs what the host asks of it
class ButtonTool : public editor::EditorComponent {
public:
    void initialise() override { m_button = addToggleButton(nullptr, "editors", "scene"); }
    bool isVisible() const override { return m_open; }
    void show() override { m_open = true, g_calls += "show "; }
    void refresh() override { g_calls += "refresh "; }
    void hide() override { m_open = false, g_calls += "hide "; }
    gui::Button* m_button = nullptr;
    bool m_open = false;
};
ButtonTool* g_tool = nullptr;

// Updates after the editor: records the input left consumed for the game
class Probe : public base::GameStateComponent {
public:
    Probe() : GameStateComponent(0, 0) {}
    void update() override { m_seen = m_state->getConsumedInput(); }
    void draw() override {}
    int m_seen = 0;
};

class EditorHostGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        game = base::Game::create(W, H, 32, false, 60);
        ASSERT_TRUE(game->isValid());
        window = static_cast<base::X11Window*>(base::Game::getWindow());
        input = base::Game::getInput();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(xevents::waitViewable(x, window->getHandle()));
        XSetInputFocus(x, window->getHandle(), RevertToParent, CurrentTime);
        origin = xevents::rootPosition(x, window->getHandle());
        editor::registerEditorComponent(
            "ButtonTool", +[] { return (editor::EditorComponent*)(g_tool = new ButtonTool()); });
        state.addComponent(host = new editor::SceneEditor());
        state.addComponent(probe = new Probe());
        moveTo(W / 2, H / 2);
        step();
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        state.removeComponent(probe);
        state.removeComponent(host);
        editor::getEditorComponentRegistry().clear();
        delete game;
        base::Game::cleanup();
    }
    void moveTo(int wx, int wy) {
        XTestFakeMotionEvent(x, DefaultScreen(x), origin.x + wx, origin.y + wy, CurrentTime);
        XSync(x, False);
    }
    void key(KeySym sym, bool down) { XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, CurrentTime); }
    // One update step after the events sent so far arrived (ended by a
    // marker the window sees as a resize)
    void step() {
        XSync(x, False);
        input->update();
        static int marker = 0;
        const int width = W + (++marker % 2);
        XResizeWindow(x, window->getHandle(), width, H);
        XSync(x, False);
        ASSERT_TRUE(xevents::pumpUntil(window, input, [&] { return window->getSize().x == width; }));
        state.updateComponents();
    }
    void press(KeySym sym) {
        key(sym, true);
        step();
        key(sym, false);
        step();
    }
    void click(Point p) {
        moveTo(p.x, p.y);
        step();
        XTestFakeButtonEvent(x, 1, true, CurrentTime);
        step();
        XTestFakeButtonEvent(x, 1, false, CurrentTime);
        step();
    }

    xserver::PrivateServer server{false};
    base::Game* game = nullptr;
    base::X11Window* window = nullptr;
    base::Input* input = nullptr;
    Display* x = nullptr;
    Point origin;
    base::GameState state;
    editor::SceneEditor* host = nullptr;
    Probe* probe = nullptr;
};

TEST_F(EditorHostGL, F12OpensTheToolbarAndTheEditorTakesThePointerOverIt) {
    OutputCapture capture;
    press(XK_F12);
    const std::string out = capture.text();
    // The gui reader's own lines fall between the banner and the tools
    EXPECT_EQ(out.rfind("------ EDITOR ------\n", 0), 0u) << out;
    const size_t created = out.find("\n[Creating editor component ButtonTool]\n");
    EXPECT_NE(created, std::string::npos) << out;
    EXPECT_EQ(out.find("--------------------\n"), out.size() - 21) << out;
    EXPECT_EQ(out.find("Error: Skin"), std::string::npos) << out;
    ASSERT_TRUE(host->isActive());
    ASSERT_NE(host->getGUI(), nullptr);
    EXPECT_TRUE(editor::getEditorComponentRegistry().empty()) << "the registry is emptied once the tools exist";
    ASSERT_NE(g_tool, nullptr);
    ASSERT_EQ(host->getComponents().size(), 1u);
    gui::Widget* toolbar = host->getGUI()->getNamedWidget("editor");
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(g_tool->m_button, nullptr);
    EXPECT_TRUE(toolbar->isAncestorOf(g_tool->m_button)) << "the tool's button is on the toolbar";

    // Over the toolbar the game sees the mouse consumed; elsewhere it does not
    const Rect r = g_tool->m_button->getAbsoluteRect();
    const Point button(r.x + r.width / 2, r.y + r.height / 2);
    moveTo(button.x, button.y);
    step();
    EXPECT_EQ(probe->m_seen & base::INPUT_MOUSE, base::INPUT_MOUSE);
    moveTo(10, H - 10);
    step();
    EXPECT_EQ(probe->m_seen & base::INPUT_MOUSE, 0);

    // The toolbar button opens the tool, and a second F12 hides it
    g_calls.clear();
    click(button);
    EXPECT_EQ(g_calls, "show refresh ");
    EXPECT_TRUE(g_tool->m_button->isSelected());
    g_calls.clear();
    OutputCapture quiet;
    press(XK_F12);
    EXPECT_FALSE(host->isActive());
    EXPECT_EQ(g_calls, "hide ");
    moveTo(button.x, button.y);
    step();
    EXPECT_EQ(probe->m_seen & base::INPUT_MOUSE, 0) << "a closed editor leaves the pointer to the game";

    // Opening again shows only a tool that says it is visible, and builds nothing anew
    g_calls.clear();
    press(XK_F12);
    EXPECT_TRUE(host->isActive());
    EXPECT_EQ(g_calls, "");
    press(XK_F12);
    g_tool->m_open = true;
    g_calls.clear();
    press(XK_F12);
    EXPECT_EQ(g_calls, "show refresh ");
    EXPECT_EQ(quiet.text(), "");
}

} // namespace
