/*
 * Exercises how input events become answers about numbered actions. A test binds keys, mouse
 * buttons or joystick controls to action ids, feeds raw events into a fresh Input, then asks
 * whether an action is down, pressed or released, or what its axis value or motion is. Held state
 * lasts across steps, while presses, releases and wheel turns belong to a single step, so where
 * update() stands among the events decides what a query sees. No window is needed: X keycodes and
 * button numbers are passed in directly, and joystick events arrive through a pipe.
 */
#include "output.h"
#include "input.h"
#include "joystick.h"
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>
#include <vector>

namespace {

using base::Input;
namespace Key = base::Key;

// Turns a Linux key code into the X keycode that keyEvent() takes: KEY_W is 17, so it becomes 25.
int x(int linuxKey) { return linuxKey + 8; }

TEST(InputActions, NamesGetDistinctIds) {
    Input input;
    EXPECT_EQ(input.getAction("jump"), 0);
    EXPECT_EQ(input.getAction("fire"), 1);
    EXPECT_EQ(input.getAction("jump"), 0);
    input.setAction("menu", 5);
    // The count of names, not the highest id, picks the next number: jump, fire and menu make
    // three, so id 2 is skipped and stays nameless.
    EXPECT_EQ(input.getAction("crouch"), 3) << "the number of names then known";
    EXPECT_EQ(input.getAction("walk"), 4);
    // Five names are known now, but 5 already belongs to "menu".
    EXPECT_EQ(input.getAction("run"), 6);
    EXPECT_STREQ(input.getActionName(5), "menu");
    EXPECT_STREQ(input.getActionName(1), "fire");
    EXPECT_EQ(input.getActionName(2), nullptr);

    OutputCapture capture;
    // Moving a known name warns with the name the target id has at that moment: id 9 is nameless
    // at first, hence (null), and belongs to fire by the second call.
    input.setAction("fire", 9);
    input.setAction("jump", 9);
    EXPECT_EQ(capture.text(),
              "Warning: setAction fire already exists as (null)\nWarning: setAction jump already exists as fire\n");
    EXPECT_EQ(input.getAction("jump"), 9);
    EXPECT_STREQ(input.getActionName(0), nullptr);
}

TEST(InputActions, ModifierMatching) {
    struct Case {
        int binding, modifiers;
        bool match;
    };
    const int ctrl = base::MOD_CONTROL, shift = base::MOD_SHIFT, alt = base::MOD_ALT;
    // A binding mask of 0 accepts any modifiers, 1 demands that none is held, and the higher bits
    // need at least one of theirs held. So 6 (Control or Shift) matches Control alone, and 4
    // (Shift) still matches when Control is held as well.
    const Case cases[] = {
        {0, 0, true},
        {0, ctrl | shift, true},
        {1, 0, true},
        {1, shift, false},
        {2, ctrl, true},
        {2, shift, false},
        {2, 0, false},
        {6, ctrl, true},
        {6, shift, true},
        {6, alt, false},
        {8, alt, true},
        {4, ctrl | shift, true},
        {16, base::MOD_META, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Input::matchModifiers(c.binding, c.modifiers), c.match) << c.binding << " / " << c.modifiers;
    }
}

TEST(InputActions, KeyAndButtonBindingsWithModifiers) {
    Input input;
    // << binds tighter than |, so only the modifier bits are shifted, into the byte above the key
    // code.
    input.bindKey(0, Key::W | base::BIND_NO_MODIFIER << 8);
    input.bindKey(1, Key::S | (base::BIND_CONTROL | base::BIND_SHIFT) << 8);
    input.bindKeys(2, Key::A, Key::Left);
    input.bindMouseButton(3, base::MOUSE_RIGHT);
    input.bindMouseButton(4, base::MOUSE_LEFT | base::BIND_ALT << 8);
    // The packed form has the binding type in the low byte (0 for a key), the code in the next and
    // the modifier mask above it: Control 2 plus Shift 4 gives 6 * 65536.
    EXPECT_EQ((*input.getBindings(1))[0].pack(), Key::S * 256 + 6 * 65536);

    input.keyEvent(x(KEY_W), true);
    input.keyEvent(x(KEY_S), true);
    EXPECT_TRUE(input.isActionDown(0));
    EXPECT_TRUE(input.isActionPressed(0));
    EXPECT_FALSE(input.isActionDown(1)) << "needs Control or Shift";
    input.keyEvent(x(KEY_LEFTCTRL), true);
    // Modifiers are compared when the query is made, so pressing Control switches action 0 off
    // although W has not moved.
    EXPECT_FALSE(input.isActionDown(0)) << "only while no modifier is held";
    EXPECT_TRUE(input.isActionDown(1));
    input.keyEvent(x(KEY_LEFTCTRL), false);

    input.update();
    input.keyEvent(x(KEY_LEFT), true);
    EXPECT_TRUE(input.isActionPressed(2));
    input.keyEvent(x(KEY_LEFT), false);
    EXPECT_TRUE(input.isActionReleased(2));
    EXPECT_FALSE(input.isActionDown(2));

    input.mouseButtonEvent(3, true, Point());
    input.mouseButtonEvent(1, true, Point());
    EXPECT_TRUE(input.isActionDown(3));
    EXPECT_TRUE(input.isActionPressed(3));
    EXPECT_FALSE(input.isActionDown(4));
    input.keyEvent(x(KEY_LEFTALT), true);
    EXPECT_TRUE(input.isActionDown(4));
    input.mouseButtonEvent(1, false, Point());
    input.keyEvent(x(KEY_LEFTALT), false);
    EXPECT_TRUE(input.isActionReleased(4)) << "release ignores modifiers";

    for (int unbound : {7, 100, -1}) {
        EXPECT_FALSE(input.isActionDown(unbound));
        EXPECT_FALSE(input.isActionPressed(unbound));
        EXPECT_FALSE(input.isActionReleased(unbound));
        EXPECT_EQ(input.getAxis(unbound), 0);
    }
    // W and the right button are still held here, so the false answers below can only come from
    // the bindings being gone.
    input.clearBindings(0);
    EXPECT_FALSE(input.isActionDown(0));
    EXPECT_TRUE(input.isActionDown(3));
    input.clearAllBindings();
    EXPECT_FALSE(input.isActionDown(3));
}

TEST(InputActions, AxisBindingsSumAndReplaceTheirScale) {
    Input input;
    input.addKeyAxis(0, Key::D, 1.0f);
    input.addKeyAxis(0, Key::A, -1.0f);
    input.addMouseAxis(0, 2, 0.5f);     // above 1: the wheel
    input.addKeyAxis(0, Key::A, -2.0f); // replaces the first A binding
    ASSERT_EQ(input.getAxisBindings(0)->size(), 3u);

    input.keyEvent(x(KEY_A), true);
    EXPECT_FLOAT_EQ(input.getAxis(0), -2.0f);
    input.keyEvent(x(KEY_D), true);
    EXPECT_FLOAT_EQ(input.getAxis(0), -1.0f);
    // Wheel turns add up within a step: 2 * 0.5 cancels the -1 that D (1) and A (-2) leave.
    input.addWheel(1.0f);
    input.addWheel(1.0f);
    EXPECT_FLOAT_EQ(input.getAxis(0), 0.0f);
    input.update();
    EXPECT_FLOAT_EQ(input.getAxis(0), -1.0f) << "the wheel counts for one step";
}

// Joystick bindings read through a joystick fed from a pipe.
TEST(InputActions, JoystickButtonsAxesAndTriggers) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The first update() below runs with the pipe empty; a blocking read would then wait forever,
    // since the write end stays open in this process.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    unsigned char buttonMap[base::Joystick::ButtonMapSize], axisMap[base::Joystick::AxisMapSize];
    memset(buttonMap, 255, sizeof(buttonMap));
    memset(axisMap, 255, sizeof(axisMap));
    // The button table starts at code 256, so BTN_A (304) is entry 48. The other entries keep 255,
    // leaving one mapped button and one mapped axis.
    buttonMap[BTN_A - 256] = 0;
    axisMap[ABS_X] = 0;
    auto* pad = new base::Joystick(1, 1);
    pad->attach(fds[0], 3, buttonMap, axisMap);
    // Writes one whole kernel-style event; the joystick state changes only once update() has read
    // it. A failed ASSERT leaves just this lambda, not the test.
    auto send = [&](int type, int code, int value) {
        input_event e = {};
        e.type = type;
        e.code = code;
        e.value = value;
        ASSERT_EQ(write(fds[1], &e, sizeof(e)), (ssize_t)sizeof(e));
    };

    Input input;
    input.addJoystick(pad);
    input.bindJoystickButton(0, 0, 0);
    input.bindJoystickAxis(1, 0, 0, 0.5f);  // right half of the axis
    input.bindJoystickAxis(2, 0, 0, -0.5f); // left half
    input.addJoystickAxis(3, 0, 0, 2.0f);
    input.addJoystickButtonAxis(3, 0, 0, 10.0f);
    input.bindJoystickButton(4, 5, 0); // no such joystick
    input.update();

    send(EV_KEY, BTN_A, 1);
    send(EV_ABS, ABS_X, 100);
    input.update();
    EXPECT_TRUE(input.isActionDown(0));
    EXPECT_TRUE(input.isActionPressed(0));
    EXPECT_FALSE(input.isActionDown(4));
    EXPECT_TRUE(input.isActionDown(1));
    EXPECT_TRUE(input.isActionPressed(1));
    EXPECT_FALSE(input.isActionDown(2));
    // 100 reads as full deflection, so the axis gives 1 * 2 and the held button adds 10.
    EXPECT_FLOAT_EQ(input.getAxis(3), 12.0f);

    input.update();
    EXPECT_TRUE(input.isActionDown(1));
    EXPECT_FALSE(input.isActionPressed(1)) << "already active at the start of the step";

    // Swinging from one side to the other in a single step must release the right half and press
    // the left half together.
    send(EV_KEY, BTN_A, 0);
    send(EV_ABS, ABS_X, -100);
    input.update();
    EXPECT_TRUE(input.isActionReleased(0));
    EXPECT_FALSE(input.isActionDown(1));
    EXPECT_TRUE(input.isActionReleased(1));
    EXPECT_TRUE(input.isActionPressed(2));
    EXPECT_FLOAT_EQ(input.getAxis(3), -2.0f);
    close(fds[1]);
}

// The pointer is read when a step begins, before the step's button events
// are applied; each event says where the pointer was. Only the motion made
// while the button was held belongs to it.
TEST(InputActions, MotionWhileHeldCountsFromThePressToTheRelease) {
    struct Event {
        int button;
        bool down;
        int x; // the pointer's x at the event
    };
    struct Case {
        const char* name;
        bool heldBefore; // the right button, from an earlier step
        std::vector<Event> events;
        int motion; // the right button's share of a move from x 0 to x 100
    };
    // The expected motion is the sum of the stretches during which the right button was down.
    // Released at 10 and pressed again at 90, it gets 0 to 10 plus 90 to 100, which is 20.
    const Case cases[] = {
        {"held throughout", true, {}, 100},
        {"never held", false, {}, 0},
        {"pressed where the move ended", false, {{3, true, 100}}, 0},
        {"pressed halfway", false, {{3, true, 40}}, 60},
        {"released halfway", true, {{3, false, 30}}, 30},
        {"pressed and released within the step", false, {{3, true, 20}, {3, false, 70}}, 50},
        {"released and pressed again", true, {{3, false, 10}, {3, true, 90}}, 20},
        {"another button pressed", false, {{1, true, 0}}, 0},
        {"another button released while held", true, {{1, true, 0}, {1, false, 50}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        const int look = 0;
        input.bindMouseButton(look, base::MOUSE_RIGHT);
        if (c.heldBefore) input.mouseButtonEvent(3, true, Point());
        input.update();
        // Position and delta are set before the button events, in the order a real step has. The
        // step's starting point is position minus delta, here x 0, and y stays at 7 throughout so
        // that it adds nothing.
        input.mouse()->x = 100;
        input.mouse()->y = 7;
        input.mouse()->delta = Point(100, 0);
        for (const Event& e : c.events) input.mouseButtonEvent(e.button, e.down, Point(e.x, 7));
        EXPECT_EQ(input.getMotionWhileHeld(base::MOUSE_RIGHT), Point(c.motion, 0));
        EXPECT_EQ(input.getActionMotion(look), Point(c.motion, 0));
    }

    // An action held through a key takes the whole move; one without
    // bindings none
    Input input;
    input.bindKey(1, Key::L);
    input.keyEvent(x(KEY_L), true);
    input.mouse()->delta = Point(-20, 5);
    EXPECT_EQ(input.getActionMotion(1), Point(-20, 5));
    EXPECT_EQ(input.getActionMotion(2), Point(0, 0));
}

} // namespace
