#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "game/game.h"
#include "input.h"
#include "xevents.h"
#include "xserver.h"

#include <X11/extensions/XTest.h>
// XInput's COUNT, which no test uses, would turn enumerators of that name after it into 0
#undef COUNT
#include <X11/keysym.h>

namespace {

using base::Input;
namespace Key = base::Key;

// Real X events sent with XTest to the game's real window, read back through
// the input object one step at a time, as the main loop does. The server is
// private: other tests' windows must not catch the pointer or the focus.
class InputGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        game = base::Game::create(320, 240, 32, false, 60);
        ASSERT_TRUE(game->isValid());
        window = static_cast<base::X11Window*>(base::Game::getWindow());
        input = base::Game::getInput();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(xevents::waitViewable(x, window->getHandle()));
        XSetInputFocus(x, window->getHandle(), RevertToParent, CurrentTime);
        origin = xevents::rootPosition(x, window->getHandle());
        moveTo(160, 120);
        step();
    }
    void TearDown() override {
        if (x) {
            XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Shift_L), False, CurrentTime);
            XCloseDisplay(x);
        }
        delete game;
        base::Game::cleanup(); // the window goes before its server
    }

    // Pointer position in window pixels, y downwards as X counts it.
    void moveTo(int wx, int wy) {
        XTestFakeMotionEvent(x, DefaultScreen(x), origin.x + wx, origin.y + wy, CurrentTime);
        XSync(x, False);
    }
    void key(KeySym sym, bool down) { XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, CurrentTime); }
    void button(int n, bool down) { XTestFakeButtonEvent(x, n, down, CurrentTime); }

    // One step: clear the step's edges, then pump until the events sent so
    // far have arrived (ended by a marker the window sees as a resize).
    void step() {
        XSync(x, False);
        input->update();
        static int marker = 0;
        int width = 320 + (++marker % 2);
        XResizeWindow(x, window->getHandle(), width, 240);
        XSync(x, False);
        ASSERT_TRUE(xevents::pumpUntil(window, input, [&] { return window->getSize().x == width; }));
    }

    xserver::PrivateServer server{false};
    base::Game* game = nullptr;
    base::X11Window* window = nullptr;
    Input* input = nullptr;
    Display* x = nullptr;
    Point origin;
};

TEST_F(InputGL, KeysArriveWithCodesCharactersAndEdges) {
    struct Case {
        KeySym sym;
        int code;
        char plain, shifted;
    };
    const Case cases[] = {
        {XK_a, Key::A, 'a', 'A'},
        {XK_w, Key::W, 'w', 'W'},
        {XK_2, Key::Num2, '2', '"'},
        {XK_3, Key::Num3, '3', 0},
        {XK_space, Key::Space, ' ', ' '},
        {XK_Return, Key::Enter, '\n', '\n'},
        {XK_Escape, Key::Escape, 0, 0},
        {XK_F11, Key::F11, 0, 0},
        {XK_Up, Key::Up, 0, 0},
        {XK_KP_5, Key::Numpad5, '5', '5'},
        {XK_grave, Key::Grave, '`', (char)0xAC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(XKeysymToString(c.sym));
        key(c.sym, true);
        key(c.sym, false);
        step();
        EXPECT_EQ(input->getLastKey(), c.code);
        EXPECT_EQ(input->getLastChar(), c.plain);
        EXPECT_TRUE(input->keyPressed(c.code));
        EXPECT_TRUE(input->keyReleased(c.code));
        EXPECT_FALSE(input->keyDown(c.code));

        key(XK_Shift_L, true);
        key(c.sym, true);
        step();
        EXPECT_EQ(input->getModifiers(), base::MOD_SHIFT);
        EXPECT_EQ(input->getLastChar(), c.shifted);
        EXPECT_TRUE(input->keyDown(c.code));
        key(c.sym, false);
        key(XK_Shift_L, false);
        step();
        EXPECT_TRUE(input->keyReleased(c.code));
        EXPECT_EQ(input->getModifiers(), 0);
    }
}

TEST_F(InputGL, PointerButtonsAndWheel) {
    moveTo(100, 40);
    step();
    // y counts upwards from the bottom edge.
    EXPECT_EQ(input->getMouse().getPosition(), Point(100, 240 - 40));
    moveTo(110, 30);
    step();
    EXPECT_EQ(input->getMouse().delta, Point(10, 10));

    button(1, true);
    button(3, true);
    step();
    EXPECT_EQ(input->getMouse().buttons, base::MOUSE_LEFT | base::MOUSE_RIGHT);
    EXPECT_EQ(input->getMouse().pressed, base::MOUSE_LEFT | base::MOUSE_RIGHT);
    button(1, false);
    button(3, false);
    step();
    EXPECT_EQ(input->getMouse().buttons, 0);
    EXPECT_EQ(input->getMouse().released, base::MOUSE_LEFT | base::MOUSE_RIGHT);

    button(4, true);
    button(4, false);
    step();
    EXPECT_FLOAT_EQ(input->getMouse().wheel, 1.0f);
    EXPECT_EQ(input->getMouse().pressed, base::MOUSE_WHEEL_UP);
    EXPECT_EQ(input->getMouse().released, base::MOUSE_WHEEL_UP);
    EXPECT_EQ(input->getMouse().buttons, 0);
    button(5, true);
    button(5, false);
    button(5, true);
    button(5, false);
    step();
    EXPECT_FLOAT_EQ(input->getMouse().wheel, -2.0f);
    EXPECT_EQ(input->getMouse().pressed, base::MOUSE_WHEEL_DOWN);
}

TEST_F(InputGL, WarpReportsOnlyThePhysicalMovement) {
    moveTo(50, 50);
    step();
    moveTo(53, 50); // moved 3 right before the warp, in the same step
    input->warpMouse(160, 120);
    XSync(window->getDisplay(), False);
    EXPECT_EQ(input->getMouse().getPosition(), Point(160, 120));
    step();
    EXPECT_EQ(input->getMouse().getPosition(), Point(160, 120));
    EXPECT_EQ(input->getMouse().delta, Point(3, 0));
    moveTo(165, 120);
    step();
    EXPECT_EQ(input->getMouse().delta, Point(5, 0));
    EXPECT_EQ(base::Game::getMouseButtons(), 0);
}

TEST_F(InputGL, ActionsFromKeysButtonsAndAxes) {
    input->bindKeys(0, Key::W, Key::Up);
    input->bindMouseButton(4, base::MOUSE_RIGHT);
    input->addMouseAxis(6, 0, 0.5f);
    input->addMouseAxis(7, 2, 1.0f);
    input->addKeyAxis(7, Key::Up, 3.0f);

    key(XK_Up, true);
    step();
    EXPECT_TRUE(input->isActionPressed(0));
    EXPECT_FLOAT_EQ(input->getAxis(7), 3.0f);
    key(XK_w, true);
    key(XK_Up, false);
    step();
    EXPECT_TRUE(input->isActionDown(0)) << "W still drives action 0";
    EXPECT_FALSE(input->isActionReleased(0) && !input->keyReleased(Key::Up));
    key(XK_w, false);
    step();
    EXPECT_TRUE(input->isActionReleased(0));
    EXPECT_FALSE(input->isActionDown(0));

    button(3, true);
    button(4, true);
    button(4, false);
    moveTo(180, 120);
    step();
    EXPECT_TRUE(input->isActionPressed(4));
    EXPECT_FLOAT_EQ(input->getAxis(6), 10.0f);
    EXPECT_FLOAT_EQ(input->getAxis(7), 1.0f);
    button(3, false);
    step();
    EXPECT_TRUE(input->isActionReleased(4));
    EXPECT_FLOAT_EQ(input->getAxis(6), 0.0f);
}

TEST_F(InputGL, KeysAndButtonsHeldWhenTheFocusGoesAreLetGo) {
    // The game's walk: a and Left, with Shift and the right button down too
    input->bindKeys(2, Key::A, Key::Left);
    input->bindMouseButton(4, base::MOUSE_RIGHT);
    key(XK_a, true);
    key(XK_Left, true);
    key(XK_Shift_L, true);
    button(3, true);
    step();
    ASSERT_TRUE(input->isActionDown(2));
    ASSERT_TRUE(input->isActionDown(4));
    ASSERT_EQ(input->getModifiers(), base::MOD_SHIFT);

    // Another window takes the focus (minimised, another program chosen)
    const ::Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 40, 40, 0, 0, 0);
    XMapWindow(x, other);
    ASSERT_TRUE(xevents::waitViewable(x, other));
    XSetInputFocus(x, other, RevertToParent, CurrentTime);
    step();
    EXPECT_FALSE(input->keyDown(Key::A));
    EXPECT_FALSE(input->keyDown(Key::Left));
    EXPECT_FALSE(input->keyDown(Key::LeftShift));
    EXPECT_TRUE(input->keyReleased(Key::A)) << "let go as a release";
    EXPECT_EQ(input->getModifiers(), 0);
    EXPECT_EQ(input->getMouse().buttons, 0);
    EXPECT_EQ(input->getMouse().released, base::MOUSE_RIGHT);
    EXPECT_TRUE(input->isActionReleased(2));
    EXPECT_FALSE(input->isActionDown(2));
    EXPECT_FALSE(input->isActionDown(4));

    // Released while away, then back: nothing held, nothing walks
    key(XK_a, false);
    key(XK_Left, false);
    key(XK_Shift_L, false);
    button(3, false);
    step();
    XSetInputFocus(x, window->getHandle(), RevertToParent, CurrentTime);
    XDestroyWindow(x, other);
    step();
    step();
    EXPECT_FALSE(input->isActionDown(2));
    EXPECT_FALSE(input->isActionDown(4));
    EXPECT_EQ(input->getModifiers(), 0);
    EXPECT_EQ(input->getMouse().buttons, 0);
}

} // namespace
