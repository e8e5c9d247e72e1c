/*
 * Turns X keyboard and mouse events and Linux event devices into state for the current step, and
 * answers questions about actions through their bindings. A step starts with update, which clears
 * the one-step flags, reads the pointer, remembers which axis triggers were active and then polls
 * the joysticks; the key and button events that follow add to that state. Queries such as
 * isActionPressed and getAxis walk the action's binding list and combine the sources it names.
 * Bindings refer to joysticks by slot number, so a slot is emptied, not removed, when its device
 * goes.
 */
#include "input.h"
#include "joystick.h"
#include "window/window.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace base {

namespace {
Input* s_instance = nullptr;

// X keycode (Linux key code + 8) to engine key code.
struct KeyTable {
    unsigned char codes[256] = {};
    KeyTable() {
        auto set = [this](int linuxCode, int code) { codes[linuxCode + 8] = code; };
        // Linux numbers letters by keyboard row, not alphabetically, so they are listed one by
        // one; the engine codes from Key::A on are taken as consecutive.
        const int letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                 KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                 KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
        for (int i = 0; i < 26; ++i) set(letters[i], Key::A + i);
        set(KEY_0, Key::Num0);
        for (int i = 0; i < 9; ++i) set(KEY_1 + i, Key::Num1 + i);
        const int keypad[10] = {KEY_KP0, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4,
                                KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
        for (int i = 0; i < 10; ++i) set(keypad[i], Key::Numpad0 + i);
        for (int i = 0; i < 10; ++i) set(KEY_F1 + i, Key::F1 + i);
        set(KEY_F11, Key::F11);
        set(KEY_F12, Key::F12);
        set(KEY_ESC, Key::Escape);
        set(KEY_GRAVE, Key::Grave);
        set(KEY_MINUS, Key::Minus);
        set(KEY_EQUAL, Key::Equals);
        set(KEY_BACKSPACE, Key::Backspace);
        set(KEY_TAB, Key::Tab);
        set(KEY_LEFTBRACE, Key::OpenBracket);
        set(KEY_RIGHTBRACE, Key::CloseBracket);
        set(KEY_ENTER, Key::Enter);
        set(KEY_SEMICOLON, Key::Semicolon);
        set(KEY_APOSTROPHE, Key::Apostrophe);
        set(KEY_BACKSLASH, Key::Hash);
        set(KEY_102ND, Key::Backslash);
        set(KEY_COMMA, Key::Comma);
        set(KEY_DOT, Key::Stop);
        set(KEY_SLASH, Key::Slash);
        set(KEY_SPACE, Key::Space);
        set(KEY_INSERT, Key::Insert);
        set(KEY_DELETE, Key::Delete);
        set(KEY_HOME, Key::Home);
        set(KEY_END, Key::End);
        set(KEY_PAGEUP, Key::PageUp);
        set(KEY_PAGEDOWN, Key::PageDown);
        set(KEY_LEFT, Key::Left);
        set(KEY_RIGHT, Key::Right);
        set(KEY_UP, Key::Up);
        set(KEY_DOWN, Key::Down);
        set(KEY_KPSLASH, Key::NumpadSlash);
        set(KEY_KPASTERISK, Key::NumpadAsterisk);
        set(KEY_KPMINUS, Key::NumpadMinus);
        set(KEY_KPPLUS, Key::NumpadPlus);
        set(KEY_KPDOT, Key::NumpadStop);
        set(KEY_KPENTER, Key::NumpadEnter);
        set(KEY_LEFTSHIFT, Key::LeftShift);
        set(KEY_RIGHTSHIFT, Key::RightShift);
        set(KEY_LEFTCTRL, Key::LeftControl);
        set(KEY_RIGHTCTRL, Key::RightControl);
        set(KEY_LEFTALT, Key::LeftAlt);
        set(KEY_RIGHTALT, Key::RightAlt);
        set(KEY_SCROLLLOCK, Key::ScrollLock);
        set(KEY_NUMLOCK, Key::NumLock);
        set(KEY_CAPSLOCK, Key::CapsLock);
    }
};
const KeyTable s_keyTable;

char s_plainChars[128];
char s_shiftChars[128];

// Left and right keys share a bit. Right Alt is not among the cases and gives 0, so only left Alt
// counts as MOD_ALT.
int modifierBit(int code) {
    switch (code) {
    case Key::LeftControl:
    case Key::RightControl:
        return MOD_CONTROL;
    case Key::LeftShift:
    case Key::RightShift:
        return MOD_SHIFT;
    case Key::LeftAlt:
        return MOD_ALT;
    case Key::LeftMeta:
    case Key::RightMeta:
        return MOD_META;
    default:
        return 0;
    }
}

// A joystick without axes or buttons that getJoystick returns for empty or invalid slots, so
// callers need no null test.
Joystick& emptyJoystick() {
    static Joystick empty(0, 0);
    return empty;
}

const char* orNull(const char* s) { return s ? s : "(null)"; }
} // namespace

void Input::initialiseKeyTables() {
    memset(s_plainChars, 0, sizeof(s_plainChars));
    memset(s_shiftChars, 0, sizeof(s_shiftChars));
    auto set = [](int code, char plain, char shifted) {
        s_plainChars[code] = plain;
        s_shiftChars[code] = shifted;
    };
    for (int i = 0; i < 26; ++i) set(Key::A + i, 'a' + i, 'A' + i);
    // Indexed by digit, 0 first: 2 gives the double quote. The entry for 3 is 0, so Shift and 3
    // produce no character.
    const char digitShift[] = ")!\"\0$%^&*(";
    for (int i = 0; i < 10; ++i) set(Key::Num0 + i, '0' + i, digitShift[i]);
    for (int i = 0; i < 10; ++i) set(Key::Numpad0 + i, '0' + i, '0' + i);
    set(Key::Grave, '`', (char)0xAC);
    set(Key::Minus, '-', '_');
    set(Key::Equals, '=', '+');
    set(Key::Tab, '\t', '\t');
    set(Key::OpenBracket, '[', '{');
    set(Key::CloseBracket, ']', '}');
    set(Key::Enter, '\n', '\n');
    set(Key::Semicolon, ';', ':');
    set(Key::Apostrophe, '\'', '@');
    set(Key::Hash, '#', '~');
    set(Key::Backslash, '\\', '|');
    set(Key::Comma, ',', '<');
    set(Key::Stop, '.', '>');
    set(Key::Slash, '/', '?');
    set(Key::Space, ' ', ' ');
    set(Key::NumpadSlash, '/', '/');
    set(Key::NumpadAsterisk, '*', '*');
    set(Key::NumpadMinus, '-', '-');
    set(Key::NumpadPlus, '+', '+');
    set(Key::NumpadStop, '.', '.');
    set(Key::NumpadEnter, '\n', '\n');
}

int Input::translateKey(int xKeycode) { return xKeycode >= 0 && xKeycode < 256 ? s_keyTable.codes[xKeycode] : 0; }

char Input::keyCharacter(int code, bool shift) {
    if (!validKey(code)) return 0;
    return shift ? s_shiftChars[code] : s_plainChars[code];
}

Input::Input() : m_actions(8) {
    reset();
    initialiseKeyTables();
    // Has to follow reset, which replaces the mouse state. The first update then measures movement
    // from the real pointer position.
    Point p = getWindowMousePosition();
    m_mouseState.x = p.x;
    m_mouseState.y = p.y;
}

Input::~Input() {
    if (s_instance == this) s_instance = nullptr;
}

Input* Input::instance() { return s_instance; }
void Input::setInstance(Input* input) { s_instance = input; }

void Input::reset() {
    memset(m_keys, 0, sizeof(m_keys));
    memset(m_keyFlags, 0, sizeof(m_keyFlags));
    m_mouseState = MouseState();
    m_stepButtons = 0;
    m_buttonChanges.clear();
    m_lastKey = 0;
    m_lastChar = 0;
    m_typedKeys.clear();
    m_modifiers = 0;
}

// Call once per step, before the step's events are fed in: it wipes the pressed and released marks
// that keyEvent and mouseButtonEvent set, while held keys and buttons carry over.
void Input::update() {
    memset(m_keyFlags, 0, sizeof(m_keyFlags));
    m_lastKey = 0;
    m_lastChar = 0;
    m_typedKeys.clear();
    Point p = getWindowMousePosition();
    m_mouseState.delta = p - m_mouseState.getPosition() + m_warpCorrection;
    m_mouseState.x = p.x;
    m_mouseState.y = p.y;
    m_mouseState.pressed = 0;
    m_mouseState.released = 0;
    m_mouseState.wheel = 0;
    m_warpCorrection = Point(0, 0);
    // Buttons held as the step begins; getMotionWhileHeld starts from them and replays the changes
    // recorded afterwards.
    m_stepButtons = m_mouseState.buttons;
    m_buttonChanges.clear();
    // Must run before the joysticks are polled: active keeps the previous state, and
    // isActionPressed compares it with the new axis values. In the other order both would be equal
    // and no press or release would show.
    for (AxisTrigger& t : m_triggers) t.active = isTriggerActive(t);
    updateJoysticks();
}

void Input::keyEvent(int xKeycode, bool down) {
    int code = translateKey(xKeycode);
    m_keys[code] = down;
    // Value 1 means went down, 2 went up. They accumulate, so a tap within one step shows both
    // although the key is no longer held.
    m_keyFlags[code] |= down ? 1 : 2;
    int m = modifierBit(code);
    if (down) {
        m_modifiers |= m;
        m_lastKey = code;
        m_lastChar = keyCharacter(code, m_modifiers & MOD_SHIFT);
        if (code) m_typedKeys.push_back({code, m_lastChar, m_modifiers});
    } else {
        m_modifiers &= ~m;
    }
}

void Input::mouseButtonEvent(int button, bool down, const Point& position) {
    // Buttons count from 1: button 1 gives mask 1, button 3 gives 4. The & 31 keeps the shift
    // amount within the width of an int.
    int mask = 1 << ((button - 1) & 31);
    if (down) {
        m_mouseState.buttons |= mask;
        m_mouseState.pressed |= mask;
    } else {
        m_mouseState.released |= mask;
        m_mouseState.buttons &= ~mask;
    }
    // Records the state after the change and where it happened. The position must use the same
    // bottom-up y as getWindowMousePosition, since getMotionWhileHeld subtracts the two.
    m_buttonChanges.push_back({m_mouseState.buttons, position});
}

// Acts as if everything held went up now: the releases show in this step's queries, and the
// recorded change ends any motion being measured.
void Input::releaseAll() {
    for (int code = 0; code < 128; ++code) {
        if (!m_keys[code]) continue;
        m_keys[code] = 0;
        m_keyFlags[code] |= 2;
    }
    m_modifiers = 0;
    if (m_mouseState.buttons) {
        m_mouseState.released |= m_mouseState.buttons;
        m_mouseState.buttons = 0;
        m_buttonChanges.push_back({0, m_mouseState.getPosition()});
    }
}

// Walks the recorded changes and adds up the stretches in which any button of the mask was down.
// With the pointer going from x 0 to 10, a press at 4 and a release at 7 give 3; without the
// release, 10 - 4 = 6.
Point Input::getMotionWhileHeld(int buttonMask) const {
    // The pointer was read when the step began, before this step's events
    // were applied: split that movement at the positions of the changes.
    const Point end = m_mouseState.getPosition();
    Point from = end - m_mouseState.delta; // the step's start, warps taken out
    bool held = (m_stepButtons & buttonMask) != 0;
    Point motion;
    for (const ButtonChange& c : m_buttonChanges) {
        const bool now = (c.buttons & buttonMask) != 0;
        // Changes of other buttons, or of a second button in the mask while one is still down,
        // neither start nor end a stretch.
        if (now == held) continue;
        if (held)
            motion += c.position - from;
        else
            from = c.position;
        held = now;
    }
    if (held) motion += end - from;
    return motion;
}

Point Input::getActionMotion(int action) const {
    const std::vector<Binding>* list = getBindings(action);
    if (!list) return Point();
    // Collects the masks of the mouse bindings whose modifiers match now. If none do, the mask is
    // 0 and getMotionWhileHeld returns no motion.
    int buttons = 0;
    for (const Binding& b : *list) {
        if (b.type != 1) continue;
        if (matchModifiers(b.extra, m_modifiers)) buttons |= b.code;
    }
    // Held through something other than its buttons: keys and joysticks say
    // nothing of when within the step they went down
    if (isActionDown(action) && !(m_mouseState.buttons & buttons)) return m_mouseState.delta;
    return getMotionWhileHeld(buttons);
}

Point Input::getWindowMousePosition() const {
    Window* window = Window::getInstance();
    if (!window) return Point(0, 0);
    Point p = window->getMousePosition();
    // The window counts y from the top, this class from the bottom: in a window 600 high, y 10
    // becomes 590.
    return Point(p.x, window->getSize().y - p.y);
}

void Input::warpMouse(int x, int y) {
    Window* window = Window::getInstance();
    if (!window) return;
    // Movement since the last update would be lost in the jump, so it is saved first. Example:
    // recorded x 100, pointer at 110, warp to 50, pointer at 53 in the next update: 53 - 50 + 10 =
    // 13.
    Point correction = getWindowMousePosition() - m_mouseState.getPosition();
    if (window->warpMouse(x, window->getSize().y - y)) {
        // The next update reports only the physical movement, not the jump.
        m_warpCorrection += correction;
        m_mouseState.x = x;
        m_mouseState.y = y;
    }
}

int Input::getAction(const char* name) {
    auto it = m_actions.find(name);
    if (it != m_actions.end()) return (*it).value;
    // A new name takes the number of names known, unless setAction already
    // gave that id away.
    int id = (int)m_actions.size();
    while (getActionName(id)) ++id;
    m_actions[name] = id;
    return id;
}

// A known name gets the new id despite the warning; bindings made under its old id stay with that
// id.
void Input::setAction(const char* name, int id) {
    if (m_actions.contains(name)) {
        printf("Warning: setAction %s already exists as %s\n", name, orNull(getActionName(id)));
    }
    m_actions[name] = id;
}

const char* Input::getActionName(int id) const {
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        if ((*it).value == id) return (*it).key;
    }
    return nullptr;
}

// Both lists are indexed directly by action id and only grow, so pointers from getBindings or
// getAxisBindings may dangle after a new id is bound.
void Input::ensureAction(int action) {
    if ((int)m_bindings.size() <= action) m_bindings.resize(action + 1);
    if ((int)m_axisBindings.size() <= action) m_axisBindings.resize(action + 1);
}

// The low byte is the key, the next byte the modifiers: 0x0241 gives code 0x41 and extra 0x02.
// matchModifiers shifts extra back up by 8.
void Input::bindKey(int action, int keyAndModifiers) {
    if (action < 0) return;
    ensureAction(action);
    m_bindings[action].push_back(
        {0, (unsigned char)(keyAndModifiers & 0xff), (unsigned char)((keyAndModifiers >> 8) & 0xff)});
}

void Input::bindKeys(int action, int key1, int key2) {
    bindKey(action, key1);
    bindKey(action, key2);
}

void Input::bindMouseButton(int action, int maskAndModifiers) {
    if (action < 0) return;
    ensureAction(action);
    m_bindings[action].push_back(
        {1, (unsigned char)(maskAndModifiers & 0xff), (unsigned char)((maskAndModifiers >> 8) & 0xff)});
}

void Input::bindJoystickButton(int action, int joystick, int button) {
    if (action < 0) return;
    ensureAction(action);
    // For joystick bindings extra holds the joystick index, so no modifiers apply to them.
    m_bindings[action].push_back({2, (unsigned char)button, (unsigned char)joystick});
}

void Input::bindJoystickAxis(int action, int joystick, int axis, float threshold) {
    if (action < 0) return;
    ensureAction(action);
    // The binding stores the position its trigger is about to take, so this line has to come
    // before the push. A threshold of 0.5 becomes 63, as 63.5 is truncated; a negative one watches
    // the other direction.
    m_bindings[action].push_back({3, (unsigned char)m_triggers.size(), (unsigned char)joystick});
    m_triggers.push_back({(unsigned char)joystick, (unsigned char)axis, (signed char)(int)(127 * threshold), 0});
}

void Input::addAxisBinding(int action, int type, int joystick, int code, float scale) {
    if (action < 0) return;
    ensureAction(action);
    // getAxis adds up the whole list, so binding the same source again replaces its scale; a
    // second entry would count it twice.
    for (AxisBinding& b : m_axisBindings[action]) {
        if (b.type == type && b.joystick == joystick && b.code == code) {
            b.scale = scale;
            return;
        }
    }
    m_axisBindings[action].push_back({(unsigned char)type, (unsigned char)joystick, (unsigned short)code, scale});
}

void Input::addJoystickAxis(int action, int joystick, int axis, float scale) {
    addAxisBinding(action, 0, joystick, axis, scale);
}
void Input::addJoystickButtonAxis(int action, int joystick, int button, float scale) {
    addAxisBinding(action, 1, joystick, button, scale);
}
void Input::addMouseAxis(int action, int axis, float scale) {
    addAxisBinding(action, axis > 1 ? 3 : 2, 0, axis, scale);
}
void Input::addKeyAxis(int action, int key, float scale) { addAxisBinding(action, 4, 0, key, scale); }

// Triggers stay in m_triggers, because other bindings refer to them by position.
void Input::clearBindings(int action) {
    if (action >= 0 && action < (int)m_bindings.size()) m_bindings[action].clear();
    if (action >= 0 && action < (int)m_axisBindings.size()) m_axisBindings[action].clear();
}

void Input::clearAllBindings() {
    for (auto& list : m_bindings) list.clear();
    for (auto& list : m_axisBindings) list.clear();
}

const std::vector<Input::Binding>* Input::getBindings(int action) const {
    return action >= 0 && action < (int)m_bindings.size() ? &m_bindings[action] : nullptr;
}

const std::vector<Input::AxisBinding>* Input::getAxisBindings(int action) const {
    return action >= 0 && action < (int)m_axisBindings.size() ? &m_axisBindings[action] : nullptr;
}

// A zero modifier byte matches anything; otherwise one shared bit is enough, not all. The value 1
// also matches when no modifier is held: b 1 accepts m 0 and 0x100, but not 0x200.
bool Input::matchModifiers(int b, int m) { return b == 0 || ((b << 8) & m) || (m == 0 && b == 1); }

bool Input::isActionDown(int action) const {
    const std::vector<Binding>* list = getBindings(action);
    if (!list) return false;
    for (const Binding& b : *list) {
        switch (b.type) {
        case 0:
            if (keyDown(b.code) && matchModifiers(b.extra, m_modifiers)) return true;
            break;
        case 1:
            if ((b.code & m_mouseState.buttons) && matchModifiers(b.extra, m_modifiers)) return true;
            break;
        case 2:
            if (getJoystick(b.extra)->isButtonDown(b.code)) return true;
            break;
        case 3:
            if (b.code < m_triggers.size() && isTriggerActive(m_triggers[b.code])) return true;
            break;
        }
    }
    return false;
}

bool Input::isActionPressed(int action) const {
    const std::vector<Binding>* list = getBindings(action);
    if (!list) return false;
    for (const Binding& b : *list) {
        switch (b.type) {
        case 0:
            if (keyPressed(b.code) && matchModifiers(b.extra, m_modifiers)) return true;
            break;
        case 1:
            if ((b.code & m_mouseState.pressed) && matchModifiers(b.extra, m_modifiers)) return true;
            break;
        case 2:
            if (getJoystick(b.extra)->isButtonPressed(b.code)) return true;
            break;
        case 3:
            // Fires only in the step the axis crosses the threshold: update stored the state from
            // before polling in active, and the test here uses the polled value.
            if (b.code < m_triggers.size() && !m_triggers[b.code].active && isTriggerActive(m_triggers[b.code]))
                return true;
            break;
        }
    }
    return false;
}

bool Input::isActionReleased(int action) const {
    const std::vector<Binding>* list = getBindings(action);
    if (!list) return false;
    for (const Binding& b : *list) {
        switch (b.type) {
        case 0:
            // Modifiers are ignored here, so a release is still reported when the modifier key
            // went up first.
            if (keyReleased(b.code)) return true;
            break;
        case 1:
            if (b.code & m_mouseState.released) return true;
            break;
        case 2:
            if (getJoystick(b.extra)->isButtonReleased(b.code)) return true;
            break;
        case 3:
            if (b.code < m_triggers.size() && m_triggers[b.code].active && !isTriggerActive(m_triggers[b.code]))
                return true;
            break;
        }
    }
    return false;
}

// Contributions are summed without a limit: keys scaled 1 and -1 cancel when both are held, and
// mouse entries add the movement of the whole step.
float Input::getAxis(int action) const {
    const std::vector<AxisBinding>* list = getAxisBindings(action);
    if (!list) return 0;
    float sum = 0;
    for (const AxisBinding& b : *list) {
        switch (b.type) {
        case 0:
            sum += getJoystick(b.joystick)->getAxis(b.code) * b.scale;
            break;
        case 1:
            if (getJoystick(b.joystick)->isButtonDown(b.code)) sum += b.scale;
            break;
        case 2:
            sum += (b.code == 0 ? m_mouseState.delta.x : m_mouseState.delta.y) * b.scale;
            break;
        case 3:
            sum += b.scale * m_mouseState.wheel;
            break;
        case 4:
            if (keyDown(b.code)) sum += b.scale;
            break;
        }
    }
    return sum;
}

bool Input::isTriggerActive(const AxisTrigger& t) const {
    // Brings the axis to the same -127 to 127 scale as the threshold. With threshold 63, an axis
    // at 0.5 gives 63 and stays inactive, while 0.51 gives 64 and triggers. Threshold 0 never
    // triggers.
    signed char v = (signed char)(int)(getJoystick(t.joystick)->getAxis(t.axis) * 127);
    if (t.threshold > 0) return v > t.threshold;
    if (t.threshold < 0) return v < t.threshold;
    return false;
}

bool Input::hasJoystickDevice(int device) const {
    for (const auto& j : m_joysticks) {
        if (j && j->getDevice() == device) return true;
    }
    return false;
}

// Takes ownership. A negative index means the first free slot, so one emptied by removeJoystick is
// used again; a given index deletes whatever other joystick was there.
int Input::addJoystick(Joystick* joystick, int index) {
    if (index < 0) {
        index = 0;
        while (index < (int)m_joysticks.size() && m_joysticks[index]) ++index;
        if (index == (int)m_joysticks.size()) m_joysticks.emplace_back();
    } else if ((int)m_joysticks.size() <= index) {
        m_joysticks.resize(index + 1);
    }
    // Resetting the slot to the pointer it already holds would delete the joystick.
    if (m_joysticks[index].get() != joystick) m_joysticks[index].reset(joystick);
    joystick->setIndex(index);
    return index;
}

void Input::removeJoystick(Joystick* joystick) {
    int index = joystick->getIndex();
    if (index < 0 || index >= (int)m_joysticks.size() || m_joysticks[index].get() != joystick) return;
    printf("Joystick %s Disconnected\n", joystick->getName());
    // Deletes the joystick but leaves the slot, so the indices of the others, and the bindings to
    // them, still hold.
    m_joysticks[index].reset();
}

Joystick* Input::getJoystick(int index) const {
    if (index < 0 || index >= (int)m_joysticks.size() || !m_joysticks[index]) return &emptyJoystick();
    return m_joysticks[index].get();
}

void Input::updateJoysticks() {
    for (size_t i = 0; i < m_joysticks.size(); ++i) {
        Joystick* j = m_joysticks[i].get();
        if (j && j->isEnabled() && !j->update()) removeJoystick(j);
    }
}

static bool hasBit(const unsigned char* bits, int n) { return (bits[n / 8] >> (n % 8)) & 1; }

int Input::scanJoysticks(bool enabled) {
    const int length = 160;
    unsigned char evBits[length], keyBits[length], absBits[length];
    for (int n = 0; n < 32; ++n) {
        // Devices already attached are skipped, so calling this again only adds new ones.
        if (hasJoystickDevice(n)) continue;
        char path[64];
        snprintf(path, sizeof(path), "/dev/input/event%d", n);
        int fd = open(path, O_RDONLY);
        if (fd < 0) continue;
        if (!Joystick::probe(fd, length, evBits, keyBits, absBits)) {
            close(fd);
            continue;
        }
        unsigned char buttonMap[Joystick::ButtonMapSize];
        unsigned char axisMap[Joystick::AxisMapSize];
        memset(buttonMap, 255, sizeof(buttonMap));
        memset(axisMap, 255, sizeof(axisMap));
        // Buttons get consecutive numbers in the order found, stored at code - 256, since BTN_MISC
        // is 256. The two passes give the gamepad range the low numbers whatever misc buttons
        // exist.
        int buttons = 0;
        // Joystick and gamepad buttons first, then the misc buttons.
        for (int code = BTN_JOYSTICK; code < 767; ++code) {
            if (hasBit(keyBits, code)) buttonMap[code - 256] = buttons++;
        }
        for (int code = BTN_MISC; code < BTN_JOYSTICK; ++code) {
            if (hasBit(keyBits, code)) buttonMap[code - 256] = buttons++;
        }
        int axes = 0;
        Joystick::Range ranges[Joystick::AxisMapSize];
        for (int code = 0; code < Joystick::AxisMapSize; ++code) {
            if (!hasBit(absBits, code)) continue;
            // Jumps over the hat codes: the loop's own increment moves on from ABS_HAT3Y to the
            // code after it.
            if (code == ABS_HAT0X) {
                code = ABS_HAT3Y;
                continue;
            }
            input_absinfo info;
            if (ioctl(fd, EVIOCGABS(code), &info) < 0) continue;
            // The device's own range, so that an axis reads centred at rest
            // before its extremes have been seen.
            ranges[axes] = {info.minimum, info.maximum};
            // An empty or reversed range leaves no span to scale by, so a fixed one is used.
            if (info.minimum >= info.maximum) ranges[axes] = {-100, 100};
            axisMap[code] = axes++;
        }
        auto joystick = std::make_unique<Joystick>(axes, buttons);
        joystick->attach(fd, n, buttonMap, axisMap);
        joystick->setRanges(axes, ranges);
        joystick->setEnabled(enabled);
        char name[128] = {};
        // One byte less than the zeroed buffer, so the name stays terminated even if it is cut.
        if (ioctl(fd, EVIOCGNAME(sizeof(name) - 1), name) < 0) name[0] = 0;
        joystick->setName(name);
        // Reads with no event pending now return at once instead of blocking the step; the other
        // flags are kept.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        printf("Joystick %s: %d axes, %d buttons\n", name, axes, buttons);
        addJoystick(joystick.release(), -1);
    }
    // Counts slots, including emptied ones, not just connected joysticks.
    return (int)m_joysticks.size();
}

} // namespace base
