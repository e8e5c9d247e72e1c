/*
 * Checks the keyboard and mouse state that Input builds from raw events, without a window or X
 * server. Linux key codes are turned into X keycodes and passed to keyEvent(), and the tests read
 * back engine codes, characters, modifier bits and the press and release edges. Mouse buttons go
 * through mouseButtonEvent() in the same way and are read as bit masks. Edges and the last key
 * gather until update() starts a new step, whereas held keys and buttons stay until their release
 * event.
 */
#include "input.h"
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

using base::Input;
namespace Key = base::Key;

// X keycodes on an evdev keymap are the Linux key codes plus 8.
int xKeycode(int linuxKey) { return linuxKey + 8; }

TEST(InputKeys, KeycodesMapToEngineCodesAndCharacters) {
    // A code of 0 means the key has no engine code; a character of 0 means it types nothing.
    struct Case {
        int linuxKey, code;
        char plain, shifted;
    };
    // The characters follow a UK layout: Shift with 2 gives a double quote, Shift with the
    // apostrophe key gives @, and KEY_BACKSLASH carries # and ~. Keypad keys give the same
    // character with or without Shift. The cast on 0xAC is needed because, where char is signed,
    // the value does not fit and brace initialisation rejects the narrowing.
    const Case cases[] = {
        {KEY_A, Key::A, 'a', 'A'},
        {KEY_Z, Key::Z, 'z', 'Z'},
        {KEY_M, Key::M, 'm', 'M'},
        {KEY_0, Key::Num0, '0', ')'},
        {KEY_1, Key::Num1, '1', '!'},
        {KEY_2, Key::Num2, '2', '"'},
        {KEY_3, Key::Num3, '3', 0},
        {KEY_4, Key::Num4, '4', '$'},
        {KEY_9, Key::Num9, '9', '('},
        {KEY_KP0, Key::Numpad0, '0', '0'},
        {KEY_KP7, Key::Numpad7, '7', '7'},
        {KEY_F1, Key::F1, 0, 0},
        {KEY_F10, Key::F10, 0, 0},
        {KEY_F11, Key::F11, 0, 0},
        {KEY_F12, Key::F12, 0, 0},
        {KEY_ESC, Key::Escape, 0, 0},
        {KEY_GRAVE, Key::Grave, '`', (char)0xAC},
        {KEY_MINUS, Key::Minus, '-', '_'},
        {KEY_EQUAL, Key::Equals, '=', '+'},
        {KEY_BACKSPACE, Key::Backspace, 0, 0},
        {KEY_TAB, Key::Tab, '\t', '\t'},
        {KEY_LEFTBRACE, Key::OpenBracket, '[', '{'},
        {KEY_RIGHTBRACE, Key::CloseBracket, ']', '}'},
        {KEY_ENTER, Key::Enter, '\n', '\n'},
        {KEY_SEMICOLON, Key::Semicolon, ';', ':'},
        {KEY_APOSTROPHE, Key::Apostrophe, '\'', '@'},
        {KEY_BACKSLASH, Key::Hash, '#', '~'},
        {KEY_102ND, Key::Backslash, '\\', '|'},
        {KEY_COMMA, Key::Comma, ',', '<'},
        {KEY_DOT, Key::Stop, '.', '>'},
        {KEY_SLASH, Key::Slash, '/', '?'},
        {KEY_SPACE, Key::Space, ' ', ' '},
        {KEY_INSERT, Key::Insert, 0, 0},
        {KEY_DELETE, Key::Delete, 0, 0},
        {KEY_HOME, Key::Home, 0, 0},
        {KEY_END, Key::End, 0, 0},
        {KEY_PAGEUP, Key::PageUp, 0, 0},
        {KEY_PAGEDOWN, Key::PageDown, 0, 0},
        {KEY_LEFT, Key::Left, 0, 0},
        {KEY_RIGHT, Key::Right, 0, 0},
        {KEY_UP, Key::Up, 0, 0},
        {KEY_DOWN, Key::Down, 0, 0},
        {KEY_KPSLASH, Key::NumpadSlash, '/', '/'},
        {KEY_KPASTERISK, Key::NumpadAsterisk, '*', '*'},
        {KEY_KPMINUS, Key::NumpadMinus, '-', '-'},
        {KEY_KPPLUS, Key::NumpadPlus, '+', '+'},
        {KEY_KPDOT, Key::NumpadStop, '.', '.'},
        {KEY_KPENTER, Key::NumpadEnter, '\n', '\n'},
        {KEY_LEFTSHIFT, Key::LeftShift, 0, 0},
        {KEY_RIGHTSHIFT, Key::RightShift, 0, 0},
        {KEY_LEFTCTRL, Key::LeftControl, 0, 0},
        {KEY_RIGHTCTRL, Key::RightControl, 0, 0},
        {KEY_LEFTALT, Key::LeftAlt, 0, 0},
        {KEY_RIGHTALT, Key::RightAlt, 0, 0},
        {KEY_SCROLLLOCK, Key::ScrollLock, 0, 0},
        {KEY_NUMLOCK, Key::NumLock, 0, 0},
        {KEY_CAPSLOCK, Key::CapsLock, 0, 0},
        {KEY_LEFTMETA, 0, 0, 0},
        {KEY_F13, 0, 0, 0},
    };
    Input input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linuxKey);
        EXPECT_EQ(Input::translateKey(xKeycode(c.linuxKey)), c.code);
        // One Input serves all rows, so the last key is cleared first; otherwise a row expecting 0
        // could see the key of the row before.
        input.update();
        input.keyEvent(xKeycode(c.linuxKey), true);
        EXPECT_EQ(input.getLastKey(), c.code);
        EXPECT_EQ(input.getLastChar(), c.plain);
        input.keyEvent(xKeycode(c.linuxKey), false);

        // Shift stays held across this update(), which drops only its press, so the next key event
        // is read as shifted. Both keys are let go afterwards so that the next row starts without
        // modifiers.
        input.keyEvent(xKeycode(KEY_LEFTSHIFT), true);
        input.update();
        input.keyEvent(xKeycode(c.linuxKey), true);
        EXPECT_EQ(input.getLastChar(), c.shifted);
        input.keyEvent(xKeycode(c.linuxKey), false);
        input.keyEvent(xKeycode(KEY_LEFTSHIFT), false);
    }
}

TEST(InputKeys, KeycodesOutsideTheTableAreIgnoredSafely) {
    Input input;
    // There is no update() between these keycodes, so one that did set the last key would also
    // show up in the rows after it.
    for (int keycode : {-1, 0, 255, 256, 100000}) {
        input.keyEvent(keycode, true);
        EXPECT_EQ(input.getLastKey(), 0) << keycode;
    }
    // These are engine codes, not X keycodes; values outside the key tables must answer "not held"
    // and "no character" instead of being used as an index.
    for (int code : {-1, 128, 255, 1 << 20}) {
        EXPECT_FALSE(input.keyDown(code));
        EXPECT_FALSE(input.keyPressed(code));
        EXPECT_EQ(Input::keyCharacter(code, false), 0);
    }
}

TEST(InputKeys, PressAndReleaseWithinOneStepShowBothEdges) {
    Input input;
    input.keyEvent(xKeycode(KEY_Q), true);
    input.keyEvent(xKeycode(KEY_Q), false);
    EXPECT_TRUE(input.keyPressed(Key::Q));
    EXPECT_TRUE(input.keyReleased(Key::Q));
    EXPECT_FALSE(input.keyDown(Key::Q));
    // The release leaves the last key alone; only the update() below resets it.
    EXPECT_EQ(input.getLastKey(), Key::Q);
    input.update();
    EXPECT_FALSE(input.keyPressed(Key::Q));
    EXPECT_FALSE(input.keyReleased(Key::Q));
    EXPECT_EQ(input.getLastKey(), 0);

    // A held key carries over; only events change it.
    input.keyEvent(xKeycode(KEY_Q), true);
    input.update();
    EXPECT_TRUE(input.keyDown(Key::Q));
    EXPECT_FALSE(input.keyPressed(Key::Q));
}

TEST(InputKeys, ModifierBitsFollowTheirKeys) {
    struct Case {
        int linuxKey, bit;
    };
    // Left and right Control share a bit, as do the two Shifts, but of the Alt keys only the left
    // one sets MOD_ALT. Each key is released before the next so that bits never combine.
    const Case cases[] = {
        {KEY_LEFTCTRL, base::MOD_CONTROL},
        {KEY_RIGHTCTRL, base::MOD_CONTROL},
        {KEY_LEFTSHIFT, base::MOD_SHIFT},
        {KEY_RIGHTSHIFT, base::MOD_SHIFT},
        {KEY_LEFTALT, base::MOD_ALT},
        {KEY_RIGHTALT, 0},
        {KEY_CAPSLOCK, 0},
    };
    Input input;
    for (const Case& c : cases) {
        input.keyEvent(xKeycode(c.linuxKey), true);
        EXPECT_EQ(input.getModifiers(), c.bit) << c.linuxKey;
        input.keyEvent(xKeycode(c.linuxKey), false);
        EXPECT_EQ(input.getModifiers(), 0);
    }
    // Caps Lock does not change characters.
    input.keyEvent(xKeycode(KEY_CAPSLOCK), true);
    // Caps Lock is still held down here, and the letter still comes out in lower case.
    input.keyEvent(xKeycode(KEY_A), true);
    EXPECT_EQ(input.getLastChar(), 'a');
}

TEST(InputMouse, ButtonsWheelAndMasks) {
    Input input;
    input.mouseButtonEvent(1, true, Point());
    input.mouseButtonEvent(3, true, Point());
    EXPECT_EQ(input.getMouse().buttons, base::MOUSE_LEFT | base::MOUSE_RIGHT);
    EXPECT_EQ(input.getMouse().pressed, base::MOUSE_LEFT | base::MOUSE_RIGHT);
    // Ends the step: the press edges go, but both buttons stay held, which the release of the left
    // one below relies on.
    input.update();
    EXPECT_EQ(input.getMouse().pressed, 0);
    input.mouseButtonEvent(1, false, Point());
    EXPECT_EQ(input.getMouse().buttons, base::MOUSE_RIGHT);
    EXPECT_EQ(input.getMouse().released, base::MOUSE_LEFT);
    // Button numbers beyond the mask width wrap instead of overflowing.
    input.mouseButtonEvent(33, true, Point());
    // Button n uses bit n - 1, so 33 would need bit 32; it wraps to bit 0 and sets the left button
    // again beside the right one still held.
    EXPECT_EQ(input.getMouse().buttons, base::MOUSE_LEFT | base::MOUSE_RIGHT);
}

} // namespace
