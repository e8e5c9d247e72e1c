/*
 * Turns dragging on the handle into moving, resizing or reordering of the widget around it. A
 * press picks that target and records the grab point, moves with a button down apply the distance
 * between pointer and grab point, and the release ends the drag and reports it. The handle travels
 * with its target, so this distance is what is left to catch up since the last step, not the total
 * since the press.
 */
#include "gui/draghandle.h"
#include "gui/properties.h"

#include "gui/layout.h"
#include "gui/root.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gui {

DragHandle::DragHandle(int mode) : m_mode(mode) {}

void DragHandle::initialise(Root*, const PropertyMap& p) {
    // Absent or unknown means move, so a clone without "mode" moves
    m_mode = MOVE;
    if (const char* v = p.get("mode")) {
        if (strcmp(v, "size") == 0)
            m_mode = SIZE;
        else if (strcmp(v, "order") == 0)
            m_mode = ORDER;
    }
    readProperty(p, getTypeName(), "clamp", m_clamp);
}

void DragHandle::copyData(const Widget* source) {
    if (const DragHandle* s = cast<DragHandle>(source)) {
        m_mode = s->m_mode;
        m_clamp = s->m_clamp;
    }
}

void DragHandle::onMouseButton(const Point& local, int pressed, int released) {
    Widget::onMouseButton(local, pressed, released);
    if (pressed) {
        m_grab = local;
        Widget* target = getParent(true);
        while (target && target->isTemplateChild()) target = target->getParent(true);
        // A target without a parent has nothing to be dragged in: m_target becomes null, and later
        // moves and the release do nothing.
        Widget* parent = target ? target->getParent(true) : nullptr;
        m_target = parent ? target : nullptr;
        if (m_target) {
            // A layout decides positions itself, so MOVE turns into ORDER under one, and ORDER
            // into MOVE without one. The new mode is stored and getMode() reports it from then on;
            // SIZE is left alone.
            const bool laidOut = parent->getLayout() != nullptr;
            if (m_mode == ORDER && !laidOut)
                m_mode = MOVE;
            else if (m_mode == MOVE && laidOut)
                m_mode = ORDER;
            m_index = m_target->getIndex();
        }
    }
    if (released && m_target) {
        Widget* target = m_target;
        // Cleared before the callback, so that a handler finds the drag already ended.
        m_target = nullptr;
        Widget* parent = target->getParent(true);
        if (parent) {
            // dragOrder() raised the target while it was dragged; this puts it at the place last
            // counted.
            if (m_mode == ORDER) reinsert(parent, target, m_index);
            parent->endUpdate(true);
        }
        if (eventFinished) eventFinished(target, m_mode);
    }
}

void DragHandle::onMouseMove(const Point& last, const Point& now, int buttons) {
    Widget::onMouseMove(last, now, buttons);
    if (!buttons || !m_target || !isHovered() || !m_target->getParent(true)) return;
    const Point delta = now - m_grab;
    if (m_mode == SIZE) {
        dragSize(delta);
        return;
    }
    if (m_mode == ORDER) {
        dragOrder(delta);
        return;
    }
    const Point size = m_target->getParent(true)->getSize();
    Point p = m_target->getPosition() + delta;
    if (m_clamp) {
        const Point& t = m_target->getSize();
        // The outer max wins when the target is larger than its parent: a width of 120 in 100
        // gives an upper bound of -20, and x is held at 0.
        p.x = std::max(std::min(p.x, size.x - t.x), 0);
        p.y = std::max(std::min(p.y, size.y - t.y), 0);
    }
    if (p != m_target->getPosition()) m_target->setPosition(p);
}

void DragHandle::dragOrder(const Point& delta) {
    Widget* parent = m_target->getParent(true);
    parent->beginUpdate();
    m_target->raise();
    // Worked out before refreshLayout() can place the target in its slot, so that the target still
    // ends up under the pointer.
    Point p = m_target->getPosition() + delta;
    const int margin = parent->getLayout() ? parent->getLayout()->getMargin() : 0;
    const Rect r(p, m_target->getSize());
    int count = 0;
    for (Widget* c : *parent) {
        const Rect& k = c->getRect();
        // With the dragged rectangle at (50, 40), 20 by 20, its right is 70 and its bottom 60. A
        // child ending at 50 counts by the first test; a tall one at (10, 30), 20 by 40, ends at
        // 70 but counts by the second; the same child at x 80 stops the count.
        if (!(k.bottom() <= r.bottom() || (k.right() <= r.right() && k.y <= r.y))) break;
        ++count;
    }
    if (count != m_index) {
        m_index = count;
        reinsert(parent, m_target, count);
        parent->refreshLayout();
        setHover(); // re-inserting detached the handle from the root's hover
        parent->beginUpdate();
        m_target->raise();
    }
    if (m_clamp) {
        const Point size = parent->getSize();
        const Point& t = m_target->getSize();
        p.x = std::max(std::min(p.x, size.x - t.x - margin), margin);
        p.y = std::max(std::min(p.y, size.y - t.y - margin), margin);
    }
    if (p != m_target->getPosition()) m_target->setPosition(p);
}

void DragHandle::reinsert(Widget* parent, Widget* target, int index) {
    // Taken out and put back, the target loses the root's focus on the way
    // without being told: the focus held inside it comes back to where it was
    Root* root = getRoot();
    Widget* focus = root ? root->getFocus() : nullptr;
    if (focus != target && !target->isAncestorOf(focus)) focus = nullptr;
    parent->add(target, index);
    if (focus && !root->getFocus() && focus->getRoot() == root) root->setFocus(focus);
}

void DragHandle::dragSize(const Point& delta) {
    const Point limit = m_target->getParent(true)->getSize();
    const Point position = m_target->getPosition(), size = m_target->getSize();
    Point p = position, s = size;
    for (int axis = 0; axis < 2; ++axis) {
        // The low four bits anchor the horizontal axis and the rest the vertical one, where LEFT
        // and RIGHT stand for top and bottom. Other codes leave the axis as it is.
        const int code = axis ? m_anchor >> 4 : m_anchor & 15;
        const int d = delta[axis];
        if (code == LEFT) {
            s[axis] -= d;
            p[axis] += d;
            const int minimum = m_rect.position()[axis] + m_rect.size()[axis];
            if (s[axis] < minimum) {
                // Gives back the excess so that the far edge stays put. Target at 50, size 100,
                // handle at 0, size 10: a drag of 95 gives size 5 at 145, corrected to size 10 at
                // 140, still ending at 150.
                p[axis] += s[axis] - minimum;
                s[axis] = minimum;
            }
            const int maximum = position[axis] + size[axis];
            if (m_clamp && s[axis] > maximum) {
                p[axis] += s[axis] - maximum;
                s[axis] = maximum;
            }
        } else if (code == RIGHT) {
            s[axis] += d;
            // The handle's distance from the far edge is the least size: at 90 in a target of 100,
            // that is 10.
            const int minimum = size[axis] - m_rect.position()[axis];
            if (s[axis] < minimum) s[axis] = minimum;
            const int maximum = limit[axis] - position[axis];
            if (m_clamp && s[axis] > maximum) s[axis] = maximum;
        }
    }
    if (p != position) m_target->setPosition(p);
    if (s != size) m_target->setSize(s);
}

} // namespace gui
