/*
 * Turns mouse and key input on a captioned widget into press and change events. Button sends its
 * caption either to a "_text" template part or to the Label base, and initialise decides which by
 * looking that part up. Checkbox builds on this with a pair of icon indices: state changes pass
 * through setSelected, which keeps icon and flag in step, while toggle adds the notification for
 * user input.
 */
#include "gui/button.h"
#include "gui/properties.h"

#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"

#include <cstdio>
#include <cstdlib>

namespace gui {

namespace {
const int KEY_SPACE = 75;
}

Button::Button(const char* caption) : Label(caption) { setTangible(1); }

void Button::setCaption(const char* text) {
    if (m_text)
        m_text->setCaption(text);
    else
        Label::setCaption(text);
}

const char* Button::getCaption() const { return m_text ? m_text->getCaption() : Label::getCaption(); }

// The label's measure applies only when the button draws its own caption and has no template
// parts; otherwise the generic widget measure is used.
Point Button::getPreferredSize(const Point& hint) const {
    if (!m_caption.empty() && !m_templateCount) return Label::getPreferredSize(hint);
    return Widget::getPreferredSize(hint);
}

void Button::draw() {
    // As any widget, one with no room draws nothing, its caption neither
    if (!isVisible() || m_rect.width < 1 || m_rect.height < 1) return;
    drawSkin();
    drawCaption();
}

void Button::initialise(Root* root, const PropertyMap& properties) {
    Label::initialise(root, properties);
    IconInterface::initialise(this, root, properties);
    m_text = getTemplateWidget<Label>("_text");
}

void Button::onMouseButton(const Point& local, int pressed, int released) {
    Widget::onMouseButton(local, pressed, released);
    // Focus and position are both required, so dragging off the button before letting go cancels
    // the press.
    if (released == 1 && eventPressed && hasFocus() && isInside(local)) eventPressed(this);
}

// ---- check box ----

Checkbox::Checkbox(const char* caption) : Button(caption) {}

void Checkbox::setSelected(bool on) {
    setIcon(on ? m_checkedIcon : m_uncheckedIcon);
    Widget::setSelected(on);
}

void Checkbox::setIcons(IconList* group, int checked, int unchecked) {
    m_checkedIcon = checked;
    m_uncheckedIcon = unchecked;
    setIcon(group, isChecked() ? checked : unchecked);
}

// With a group the names are looked up in it; without one they are renderer images, added on first
// use. If neither is available, both stored indices stay as they were.
void Checkbox::setIcons(IconList* group, const char* checked, const char* unchecked) {
    if (group) {
        m_checkedIcon = group->getIconIndex(checked);
        m_uncheckedIcon = group->getIconIndex(unchecked);
    } else if (m_root && m_root->getRenderer()) {
        Renderer* r = m_root->getRenderer();
        auto find = [r](const char* name) {
            const int index = r->getImage(name);
            return index >= 0 ? index : r->addImage(name);
        };
        m_checkedIcon = find(checked);
        m_uncheckedIcon = find(unchecked);
    } else {
        printf("Error: Can't set groupless icons by name without root\n");
        return;
    }
    setIcon(group, isChecked() ? checked : unchecked);
}

// The state changes before the event, so a handler reads the new value. Calling setChecked
// directly fires nothing.
void Checkbox::toggle() {
    setChecked(!isChecked());
    if (eventChanged) eventChanged(this);
}

void Checkbox::onMouseButton(const Point& local, int pressed, int released) {
    // Normally the toggle waits for the release, but in drag mode it happens on the press, so that
    // the new state is there to paint onto other boxes.
    if ((m_drag == 0 && released == 1 && hasFocus() && isInside(local)) || (m_drag != 0 && pressed == 1)) toggle();
    Widget::onMouseButton(local, pressed, released);
}

void Checkbox::onMouseMove(const Point& last, const Point& now, int buttons) {
    Widget::onMouseMove(last, now, buttons);
    if (!m_drag || !buttons || isInside(now) || !m_root) return;
    const Point p = m_transform.transformPoint(now);
    Widget* top = m_root->getRootWidget();
    Checkbox* other = cast<Checkbox>(top->getWidgetAt(p, staticType(), false, true, true));
    if (!other || other->isChecked() == isChecked()) return;
    const Widget* a = this;
    const Widget* b = other;
    // Both boxes climb in step and must meet within m_drag levels. With m_drag 2, boxes in two
    // rows of one parent meet at the second step; with 1, only siblings match.
    for (int i = 0; i < m_drag && a && b; ++i) {
        a = a->getParent();
        b = b->getParent();
        if (a && a == b) {
            other->setChecked(isChecked());
            if (other->eventChanged) other->eventChanged(other);
            return;
        }
    }
}

void Checkbox::onKey(int key, int, int) {
    if (key == KEY_SPACE && hasFocus()) toggle();
}

void Checkbox::copyData(const Widget* source) {
    Label::copyData(source);
    if (const Checkbox* s = cast<Checkbox>(source)) {
        m_drag = s->m_drag;
        m_checkedIcon = s->m_checkedIcon;
        m_uncheckedIcon = s->m_uncheckedIcon;
    }
}

void Checkbox::initialise(Root* root, const PropertyMap& p) {
    Button::initialise(root, p);
    if (m_icon && root) {
        if (const char* v = p.get("icon")) m_checkedIcon = root->resolveIcon(m_icon->getGroup(), v);
        if (const char* v = p.get("nicon")) m_uncheckedIcon = root->resolveIcon(m_icon->getGroup(), v);
    }
    readProperty(p, getTypeName(), "drag", m_drag);
    // Starts from the current state so that a missing property keeps it. The icon indices must be
    // read before setChecked, which picks one of them.
    bool checked = isChecked();
    readProperty(p, getTypeName(), "checked", checked);
    setChecked(checked);
}

} // namespace gui
