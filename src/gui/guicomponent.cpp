#include "gui/guicomponent.h"

#include "game/game.h"
#include "gui/root.h"
#include "gui/textbox.h"
#include "input.h"

#include <cstdint>

namespace base {

namespace {

// Keys typed into a text box belong to the gui; any other focused widget
// leaves them to the game as well.
bool takesText(const gui::Widget* w) { return w && w->isType(gui::Textbox::staticType()); }

} // namespace

void GUIComponent::feedKeys(gui::Root* root, const Input& input) {
    // Every key of the step, not just the last: typing faster than the frame
    // rate must not lose characters. Each goes with the modifiers held as it
    // went down.
    for (const Input::TypedKey& k : input.getTypedKeys()) {
        root->setKeyModifiers(k.modifiers >> 9);
        root->keyEvent(k.code, (uint16_t)(unsigned char)k.character);
    }
    root->setKeyModifiers(input.getModifiers() >> 9);
}

void GUIComponent::feedPointer(gui::Root* root, const Input& input, int wheel, float scale) {
    const int h = Game::getHeight();
    auto toGui = [h, scale](const Point& p) {
        return Point((int)((float)p.x * scale), (int)((float)(h - p.y) * scale));
    };
    // Wheel notches arrive as buttons 4 and 5 too, but they are no presses:
    // one would move the focus to the widget under the pointer and start drags
    const int pointer = MOUSE_LEFT | MOUSE_MIDDLE | MOUSE_RIGHT;
    // Every press and release of the step in turn, each where it happened: a
    // slow step may hold a whole double click. The changes are taken against
    // what the root last saw, so that a button it never saw go down (pressed
    // while another host had the pointer) does not reach it as a click.
    int was = input.getStepButtons() & pointer;
    for (const Input::ButtonChange& c : input.getButtonChanges()) {
        const int now = c.buttons & pointer;
        const int held = root->getMouseButtons();
        const int next = (held | (now & ~was)) & ~(was & ~now);
        was = now;
        if (next == held) continue;
        // The pointer got there with the earlier buttons down, then they changed
        const Point at = toGui(c.position);
        root->mouseEvent(at, held, 0);
        root->mouseEvent(at, next, 0);
    }
    const Input::MouseState& mouse = input.getMouse();
    root->mouseEvent(toGui(mouse.getPosition()), mouse.buttons & pointer, wheel);
}

GUIComponent::GUIComponent(gui::Root* root) : GameStateComponent(-20, 60, 1), m_root(root) { resized(Game::getSize()); }

GUIComponent::~GUIComponent() { delete m_root; }

void GUIComponent::setVirtualHeight(float height) {
    m_virtualHeight = height > 0 ? height : 0;
    if (m_virtualHeight == 0) m_scale = 1.0f;
    resized(Game::getSize());
}

void GUIComponent::update() {
    const Input* input = Game::getInput();
    if (!input || !m_root) return;
    m_root->setKeyModifiers(input->getModifiers() >> 9);
    const int consumed = getConsumedInput();
    const Input::MouseState& mouse = input->getMouse();
    const int wheel = (consumed & INPUT_WHEEL) ? 0 : (int)mouse.wheel;
    if (consumed & INPUT_MOUSE) {
        m_root->mouseEvent(Point(-1, -1), 0, wheel);
    } else {
        feedPointer(m_root, *input, wheel, m_scale);
    }
    const bool textFocus = takesText(m_root->getFocus());
    if (!(consumed & INPUT_KEYBOARD)) feedKeys(m_root, *input);
    m_root->update(Game::getFrameTime());
    int used = 0;
    if (m_root->getHover()) used |= INPUT_MOUSE;
    if (m_root->isWheelConsumed()) used |= INPUT_WHEEL;
    if (textFocus) used |= INPUT_KEYBOARD;
    if (m_state && used) m_state->addConsumedInput(used);
}

void GUIComponent::draw() {
    if (m_root) m_root->draw(Game::getSize());
}

void GUIComponent::resized(const Point& size) {
    if (!m_root) return;
    // A window with no height gives no scale; keep the last one
    if (m_virtualHeight > 0 && size.y > 0) m_scale = m_virtualHeight / (float)size.y;
    if (m_virtualHeight > 0)
        m_root->resize((int)((float)size.x * m_scale), (int)((float)size.y * m_scale));
    else
        m_root->resize(size);
}

} // namespace base
