#pragma once
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// A game window on a private X server with the resource registry over data/
// and the editor host open, one tool of the test's choice registered in it;
// X events reach the editor's gui through the host's own update.
#include "editor/editorcomponent.h"
#include "editor/sceneeditor.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "gui/root.h"
#include "input.h"
#include "output.h"
#include "resources/resources.h"
#include "xevents.h"
#include "xserver.h"

#include <X11/extensions/XTest.h>

#include <memory>

namespace tooltest {

template<class Tool> class ToolFixture : public ::testing::Test {
protected:
    static constexpr int W = 800, H = 600;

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
        resources = std::make_unique<base::Resources>();
        resources->addPath("data");
        editor::getEditorComponentRegistry().clear();
        editor::registerEditorComponent(
            "Tool", +[] { return (editor::EditorComponent*)new Tool(); });
        state.addComponent(host = new editor::SceneEditor());
        {
            OutputCapture quiet;
            host->setActive(true);
        }
        // The host's own tools come first; the one registered here is last
        ASSERT_FALSE(host->getComponents().empty());
        tool = dynamic_cast<Tool*>(host->getComponents().back());
        ASSERT_NE(tool, nullptr);
        moveTo(W - 5, H - 5);
        step();
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        state.removeComponent(host);
        resources.reset();
        editor::getEditorComponentRegistry().clear();
        delete game;
        base::Game::cleanup();
    }

    gui::Root* gui() const { return host->getGUI(); }
    // A tool window belongs to the gui once the asset browser added it there
    gui::Widget* adopt(gui::Widget* w) {
        if (w && !w->getParent()) gui()->getRootWidget()->add(w);
        return w;
    }
    // Places a tool window on the gui as the asset browser does
    void place(gui::Widget* w, int left, int top) {
        adopt(w);
        w->setPosition(left, top);
        w->setVisible(true);
        w->raise();
    }

    void moveTo(int wx, int wy) {
        XTestFakeMotionEvent(x, DefaultScreen(x), origin.x + wx, origin.y + wy, CurrentTime);
        XSync(x, False);
    }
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
    void button(int which, bool down) {
        XTestFakeButtonEvent(x, which, down, CurrentTime);
        step();
    }
    void click(const gui::Widget* w) {
        const Rect r = w->getAbsoluteRect();
        moveTo(r.x + r.width / 2, r.y + r.height / 2);
        step();
        button(1, true);
        button(1, false);
    }

    xserver::PrivateServer server{false};
    base::Game* game = nullptr;
    base::X11Window* window = nullptr;
    base::Input* input = nullptr;
    Display* x = nullptr;
    Point origin;
    std::unique_ptr<base::Resources> resources;
    base::GameState state;
    editor::SceneEditor* host = nullptr;
    Tool* tool = nullptr;
};

} // namespace tooltest
