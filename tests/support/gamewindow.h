#pragma once
// The game's real window on a private X server, driven from the outside with
// XTest. A test sends events (moveTo, button, key) and then calls step(): the
// events arrive in the input object, and the game state's components update
// once. Every step ends with a marker the window is sure to see, a one-pixel
// resize, so that a step never waits on a bare sleep for events that might
// still be on their way.
//
// Fixtures that also draw on the drawing tests' shared window list
// gltest::DriverKeeper as a base ahead of this one, so that the shared window
// exists before the private server takes $DISPLAY.
#include <gtest/gtest.h> // before the X11 headers: they define None
#include "game/game.h"
#include "game/gamestate.h"
#include "input.h"
#include "xevents.h"
#include "xserver.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <vector>

namespace gamewindow {

class GameWindowTest : public ::testing::Test {
protected:
    GameWindowTest(int width, int height) : m_width(width), m_height(height) {}

    // Derived fixtures call this first and stop on a fatal failure.
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        game = base::Game::create(m_width, m_height, 32, false, 60);
        ASSERT_TRUE(game->isValid());
        window = static_cast<base::X11Window*>(base::Game::getWindow());
        input = base::Game::getInput();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(xevents::waitViewable(x, window->getHandle()));
        XSetInputFocus(x, window->getHandle(), RevertToParent, CurrentTime);
        // The server is ours alone. A key held down across a slow step (a
        // loaded machine, the sanitizers) must not repeat: keys that toggle
        // would toggle back.
        XAutoRepeatOff(x);
        XSync(x, False);
        origin = xevents::rootPosition(x, window->getHandle());
    }
    // Derived fixtures remove their components from the state first.
    void TearDown() override {
        if (x) {
            // A key left down would repeat into the next test's window
            for (KeySym sym : m_held) XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), False, CurrentTime);
            XCloseDisplay(x);
            x = nullptr;
        }
        delete game;
        game = nullptr;
        base::Game::cleanup(); // the window goes before its server
    }

    // Pointer in window pixels (gui coordinates)
    void moveTo(int wx, int wy) {
        XTestFakeMotionEvent(x, DefaultScreen(x), origin.x + wx, origin.y + wy, CurrentTime);
        XSync(x, False);
    }
    void button(int n, bool down) { XTestFakeButtonEvent(x, n, down, CurrentTime); }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, CurrentTime);
        std::erase(m_held, sym);
        if (down) m_held.push_back(sym);
    }

    // The events sent so far arrive in the input object, ended by the marker
    void deliver() {
        XSync(x, False);
        input->update();
        const int width = window->getSize().x == m_width ? m_width + 1 : m_width;
        XResizeWindow(x, window->getHandle(), width, m_height);
        XSync(x, False);
        ASSERT_TRUE(xevents::pumpUntil(window, input, [&] { return window->getSize().x == width; }));
    }
    // One game step: the events arrive, then the components update.
    virtual void step() {
        deliver();
        state.updateComponents();
    }

    void click(int wx, int wy, int n = 1) {
        moveTo(wx, wy);
        step();
        button(n, true);
        step();
        button(n, false);
        step();
    }
    void click(Point p) { click(p.x, p.y); }
    // Pressed at one point, released at another, in a few moves as a hand does
    void drag(Point from, Point to, int moves = 4) {
        moveTo(from.x, from.y);
        step();
        button(1, true);
        step();
        for (int i = 1; i <= moves; ++i) {
            moveTo(from.x + (to.x - from.x) * i / moves, from.y + (to.y - from.y) * i / moves);
            step();
        }
        button(1, false);
        step();
    }
    // Notches up (positive) or down (negative), one step each
    void wheel(int wx, int wy, int notches) {
        moveTo(wx, wy);
        step();
        const int b = notches > 0 ? 4 : 5;
        for (int i = 0; i < std::abs(notches); ++i) {
            button(b, true);
            button(b, false);
            step();
        }
    }
    // A key pressed and released, with a modifier held around it if given
    void type(KeySym sym, KeySym modifier = 0) {
        if (modifier) key(modifier, true);
        key(sym, true);
        step();
        key(sym, false);
        if (modifier) key(modifier, false);
        step();
    }

    const int m_width, m_height;
    xserver::PrivateServer server{false};
    base::Game* game = nullptr;
    base::X11Window* window = nullptr;
    base::Input* input = nullptr;
    Display* x = nullptr;
    Point origin;
    base::GameState state;

private:
    std::vector<KeySym> m_held;
};

} // namespace gamewindow
