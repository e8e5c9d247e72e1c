#pragma once

#include "maths.h"
#include "hashmap.h"
#include <memory>
#include <vector>

namespace base {

class Joystick;
class IniFile;

// Engine key codes: X keycodes are translated into these small numbers.
// clang-format off
namespace Key {
enum Code : int {
    NoKey = 0,
    A = 1, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0 = 27, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Numpad0 = 37, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    F1 = 47, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape = 59, Grave, Minus, Equals, Backspace, Tab, OpenBracket, CloseBracket,
    Enter = 67, Semicolon, Apostrophe, Hash, Backslash, Comma, Stop, Slash,
    Space = 75, Insert, Delete, Home, End, PageUp, PageDown,
    Left = 82, Right, Up, Down,
    NumpadSlash = 86, NumpadAsterisk, NumpadMinus, NumpadPlus, NumpadStop, NumpadEnter,
    LeftShift = 115, RightShift, LeftControl, RightControl, LeftAlt, RightAlt, LeftMeta, RightMeta,
    ScrollLock = 124, NumLock, CapsLock,
};
} // namespace Key
// clang-format on

// Modifier bits of Input::getModifiers. A binding's modifier byte uses the
// same bits shifted down by 8, or BIND_NO_MODIFIER: only when none is held.
enum Modifier { MOD_CONTROL = 0x200, MOD_SHIFT = 0x400, MOD_ALT = 0x800, MOD_META = 0x1000 };
enum BindingModifier { BIND_NO_MODIFIER = 1, BIND_CONTROL = 2, BIND_SHIFT = 4, BIND_ALT = 8, BIND_META = 16 };

enum MouseButton { MOUSE_LEFT = 1, MOUSE_MIDDLE = 2, MOUSE_RIGHT = 4, MOUSE_WHEEL_UP = 8, MOUSE_WHEEL_DOWN = 16 };

// Kinds of input a component can consume within one update pass.
enum InputKind { INPUT_KEYBOARD = 1, INPUT_MOUSE = 2, INPUT_WHEEL = 4 };

// Keyboard, mouse and joystick state of one update step, and named actions
// bound to keys, buttons and axes.
class Input {
public:
    struct MouseState {
        int x = 0, y = 0; // window pixels, y upwards from the bottom edge
        int buttons = 0;
        int pressed = 0;
        int released = 0;
        float wheel = 0;
        Point delta;
        Point getPosition() const { return Point(x, y); }
    };

    struct Binding {
        unsigned char type; // 0 key, 1 mouse button mask, 2 joystick button, 3 axis trigger
        unsigned char code;
        unsigned char extra; // modifier byte (types 0, 1) or joystick index (2, 3)
        int pack() const { return type + code * 256 + extra * 65536; }
    };

    struct AxisBinding {
        unsigned char type; // 0 joystick axis, 1 joystick button, 2 mouse movement, 3 wheel, 4 key
        unsigned char joystick;
        unsigned short code;
        float scale;
    };

    struct AxisTrigger {
        unsigned char joystick;
        unsigned char axis;
        signed char threshold;
        unsigned char active;
    };

    Input();
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    static Input* instance();
    static void setInstance(Input* input);

    void update();
    void reset();
    void keyEvent(int xKeycode, bool down);
    // The position is where the pointer was at the event, in window pixels
    // with y upwards like the mouse state's.
    void mouseButtonEvent(int button, bool down, const Point& position);
    void addWheel(float steps) { m_mouseState.wheel += steps; }
    // Every held key and button released, as if each had come up now: the
    // window lost the focus and will not hear of their releases.
    void releaseAll();
    Point getWindowMousePosition() const;
    void warpMouse(int x, int y);

    bool keyDown(int code) const { return validKey(code) && m_keys[code]; }
    bool keyPressed(int code) const { return validKey(code) && (m_keyFlags[code] & 1); }
    bool keyReleased(int code) const { return validKey(code) && (m_keyFlags[code] & 2); }
    int getLastKey() const { return m_lastKey; }
    // Every key pressed during this step in order, with its character and the
    // modifiers held at the time: a slow step may hear of several.
    struct TypedKey {
        int code;
        char character;
        int modifiers;
    };
    const std::vector<TypedKey>& getTypedKeys() const { return m_typedKeys; }
    char getLastChar() const { return m_lastChar; }
    // Every press and release of this step in order: the buttons held after
    // it and where the pointer was (window pixels, y upwards). A slow step
    // may hear of a whole double click.
    struct ButtonChange {
        int buttons;
        Point position;
    };
    const std::vector<ButtonChange>& getButtonChanges() const { return m_buttonChanges; }
    // The buttons held when this step began, before its changes
    int getStepButtons() const { return m_stepButtons; }
    int getModifiers() const { return m_modifiers; }
    const MouseState& getMouse() const { return m_mouseState; }
    MouseState* mouse() { return &m_mouseState; }

    int getAction(const char* name);
    void setAction(const char* name, int id);
    const char* getActionName(int id) const;
    void bindKey(int action, int keyAndModifiers);
    void bindKeys(int action, int key1, int key2);
    void bindMouseButton(int action, int maskAndModifiers);
    void bindJoystickButton(int action, int joystick, int button);
    void bindJoystickAxis(int action, int joystick, int axis, float threshold);
    void addAxisBinding(int action, int type, int joystick, int code, float scale);
    void addJoystickAxis(int action, int joystick, int axis, float scale);
    void addJoystickButtonAxis(int action, int joystick, int button, float scale);
    void addMouseAxis(int action, int axis, float scale);
    void addKeyAxis(int action, int key, float scale);
    void clearBindings(int action);
    void clearAllBindings();
    const std::vector<Binding>* getBindings(int action) const;
    const std::vector<AxisBinding>* getAxisBindings(int action) const;

    bool isActionDown(int action) const;
    bool isActionPressed(int action) const;
    bool isActionReleased(int action) const;
    float getAxis(int action) const;
    // The part of this step's pointer movement made while any of the buttons
    // in the mask was held: a button pressed within the step counts only
    // from where it went down, one released only up to where it came up.
    Point getMotionWhileHeld(int buttonMask) const;
    // The same for an action: through its mouse-button bindings, or the whole
    // movement while it is held through anything else (a key, a joystick).
    Point getActionMotion(int action) const;
    bool isTriggerActive(const AxisTrigger& trigger) const;
    static bool matchModifiers(int bindingModifiers, int modifiers);

    int scanJoysticks(bool enabled);
    bool hasJoystickDevice(int device) const;
    int addJoystick(Joystick* joystick, int index = -1);
    void removeJoystick(Joystick* joystick);
    Joystick* getJoystick(int index) const;
    void updateJoysticks();

    // Engine key code of an X keycode, 0 when it has none.
    static int translateKey(int xKeycode);
    // Character typed by a key code, with or without Shift.
    static char keyCharacter(int code, bool shift);
    static void initialiseKeyTables();

    // Digital bindings kept in the section "input" of a settings document, one
    // entry per binding named after its action.
    void loadBindings(const IniFile& ini);
    void saveBindings(IniFile& ini) const;

private:
    static bool validKey(int code) { return code >= 0 && code < 128; }
    void ensureAction(int action);

    unsigned char m_keys[128];
    unsigned char m_keyFlags[128];
    int m_modifiers = 0;
    int m_lastKey = 0;
    char m_lastChar = 0;
    std::vector<TypedKey> m_typedKeys;
    MouseState m_mouseState;
    Point m_warpCorrection;
    // Buttons held when the step began, and each button change of the step
    // with the pointer position it happened at
    int m_stepButtons = 0;
    std::vector<ButtonChange> m_buttonChanges;
    std::vector<std::unique_ptr<Joystick>> m_joysticks; // by index; empty slots are gaps
    HashMap<int> m_actions;
    std::vector<std::vector<Binding>> m_bindings;
    std::vector<std::vector<AxisBinding>> m_axisBindings;
    std::vector<AxisTrigger> m_triggers;
};

} // namespace base
