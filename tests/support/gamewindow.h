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
// XInput's COUNT, which no test uses, would turn enumerators of that name after it into 0
#undef COUNT
#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace gamewindow {

// The window, its private server and a connection of the test's own to that
// server, on which the events go. ok() tells whether all of it came up;
// error() says what did not.
class GameWindow {
public:
    GameWindow(int width, int height) : width(width), height(height) {
        if (const char* failed = open()) m_error = failed;
    }
    ~GameWindow() {
        if (x) XCloseDisplay(x);
        delete game;
        base::Game::cleanup(); // the window goes before its server
    }
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    const int width, height;
    xserver::PrivateServer server{false};
    base::Game* game = nullptr;
    base::X11Window* window = nullptr;
    base::Input* input = nullptr;
    Display* x = nullptr;
    Point origin;

private:
    // What did not come up, or null
    const char* open() {
        if (!server.ok()) return "Xvfb did not start";
        game = base::Game::create(width, height, 32, false, 60);
        if (!game->isValid()) return "no game window";
        window = static_cast<base::X11Window*>(base::Game::getWindow());
        input = base::Game::getInput();
        x = XOpenDisplay(nullptr);
        if (!x) return "no connection to the private server";
        if (!xevents::waitViewable(x, window->getHandle())) return "the window never became viewable";
        XSetInputFocus(x, window->getHandle(), RevertToParent, CurrentTime);
        // The server is ours alone. A key held down across a slow step (a
        // loaded machine, the sanitizers) must not repeat: keys that toggle
        // would toggle back.
        XAutoRepeatOff(x);
        XSync(x, False);
        origin = xevents::rootPosition(x, window->getHandle());
        return nullptr;
    }
    std::string m_error;
};

// Records the input that the components updated before it consumed, as the
// game state tells its later components
class InputProbe : public base::GameStateComponent {
public:
    explicit InputProbe(int updatePriority = 0) : GameStateComponent(updatePriority, 0) {}
    void update() override { m_seen = m_state->getConsumedInput(); }
    void draw() override {}
    int m_seen = 0;
};

// Ways four quick clicks fall into the steps at a low frame rate, as steps
// masks for GameWindowTest::quickClicks
struct ClickSteps {
    const char* name;
    unsigned steps;
};
inline constexpr ClickSteps FOUR_CLICK_STEPS[] = {
    {"four clicks in one step", 0},
    {"a click a step", 0b10101010},
    {"each release with the next press", 0b01010101},
    {"two clicks a step", 0b10001000},
};

class GameWindowTest : public ::testing::Test {
protected:
    // A window of its own for each test
    GameWindowTest(int width, int height) : m_width(width), m_height(height) {}
    // A window the fixture keeps for its whole suite (made in
    // SetUpTestSuite), for code that keeps GL objects once per process
    explicit GameWindowTest(GameWindow* suiteWindow) : m_suiteWindow(suiteWindow), m_shared(true) {}

    // Derived fixtures call this first and stop on a fatal failure.
    void SetUp() override {
        GameWindow* w = m_suiteWindow;
        if (!m_shared) w = (m_own = std::make_unique<GameWindow>(m_width, m_height)).get();
        ASSERT_NE(w, nullptr) << "no window for the suite";
        ASSERT_TRUE(w->ok()) << w->error();
        m_window = w;
        game = w->game;
        window = w->window;
        input = w->input;
        x = w->x;
        origin = w->origin;
        // A suite's window is left at either width of the marker (deliver):
        // each test starts it at the width it was made with
        if (m_shared && window->getSize().x != w->width) {
            XResizeWindow(x, window->getHandle(), w->width, w->height);
            XSync(x, False);
            ASSERT_TRUE(xevents::pumpUntil(window, input, [&] { return window->getSize().x == w->width; }))
                << "the suite's window did not come back to its width";
        }
    }
    // Derived fixtures remove their components from the state first.
    void TearDown() override {
        if (x) {
            // A key or button left down would repeat into the next test
            for (KeySym sym : m_heldKeys) XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), False, CurrentTime);
            for (int n : m_heldButtons) XTestFakeButtonEvent(x, n, False, CurrentTime);
            XSync(x, False);
        }
        m_heldKeys.clear();
        m_heldButtons.clear();
        x = nullptr;
        game = nullptr;
        m_own.reset();
    }

    // Pointer in window pixels (gui coordinates)
    void moveTo(int wx, int wy) {
        XTestFakeMotionEvent(x, DefaultScreen(x), origin.x + wx, origin.y + wy, CurrentTime);
        XSync(x, False);
    }
    void moveTo(Point p) { moveTo(p.x, p.y); }
    // delayMs: the server takes the event that long after the one before
    void button(int n, bool down, unsigned long delayMs = 0) {
        XTestFakeButtonEvent(x, n, down, delayMs);
        std::erase(m_heldButtons, n);
        if (down) m_heldButtons.push_back(n);
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, CurrentTime);
        std::erase(m_heldKeys, sym);
        if (down) m_heldKeys.push_back(sym);
    }

    // The events sent so far arrive in the input object, ended by the marker
    void deliver() {
        XSync(x, False);
        input->update();
        const int first = m_window->width;
        const int width = window->getSize().x == first ? first + 1 : first;
        XResizeWindow(x, window->getHandle(), width, m_window->height);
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
    void click(Point p, int n = 1) { click(p.x, p.y, n); }
    // Pressed at one point, released at another, in a few moves as a hand does
    void drag(Point from, Point to, int moves = 4, int n = 1) {
        moveTo(from.x, from.y);
        step();
        button(n, true);
        step();
        for (int i = 1; i <= moves; ++i) {
            moveTo(from.x + (to.x - from.x) * i / moves, from.y + (to.y - from.y) * i / moves);
            step();
        }
        button(n, false);
        step();
    }
    // Quick clicks of button n, one at each point, timed as a hand makes
    // them (held heldMs, gapMs from a release to the next press: the server
    // stamps each at its real time; by default a double click's 80 ms held,
    // 100 ms apart), at a frame rate held low: a step runs only after the
    // events whose bit is set in steps (bit 2i after the i-th press, 2i + 1
    // after its release), and after the last release.
    void quickClicks(const std::vector<Point>& at, unsigned steps, int n = 1, int heldMs = 80, int gapMs = 20) {
        for (size_t i = 0; i < at.size(); ++i) {
            if (i == 0 || at[i] != at[i - 1]) moveTo(at[i]);
            button(n, true, i == 0 ? 0 : gapMs);
            if (steps & (1u << (2 * i))) step();
            button(n, false, heldMs);
            if ((steps & (1u << (2 * i + 1))) || i + 1 == at.size()) step();
        }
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

    base::Game* game = nullptr;
    base::X11Window* window = nullptr;
    base::Input* input = nullptr;
    Display* x = nullptr;
    Point origin;
    base::GameState state;

private:
    int m_width = 0, m_height = 0; // of a window of the test's own
    GameWindow* m_suiteWindow = nullptr;
    bool m_shared = false;
    GameWindow* m_window = nullptr; // the one in use
    std::unique_ptr<GameWindow> m_own;
    std::vector<KeySym> m_heldKeys;
    std::vector<int> m_heldButtons;
};

} // namespace gamewindow
