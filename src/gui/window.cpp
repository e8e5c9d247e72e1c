#include "gui/window.h"
#include "gui/properties.h"

#include "gui/button.h"
#include "gui/root.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace gui {

Window::Window() : m_minimumSize(80, 40) {}

void Window::initialise(Root* root, const PropertyMap& p) {
    Widget::initialise(root, p);
    m_caption = getTemplateWidget<Button>("_caption");
    Button* close = getTemplateWidget<Button>("_close");
    Widget* sizer = getTemplateWidget<Widget>("_sizebr");
    if (const char* v = p.get("caption")) setCaption(v);
    int minimum[2] = {m_minimumSize.x, m_minimumSize.y};
    if (readProperty(p, getTypeName(), "minimum", minimum, 2, INT_MIN, MAX_MINIMUM))
        setMinimumSize(minimum[0], minimum[1]);
    IconInterface::initialise(this, root, p);
    if (m_caption) {
        m_caption->eventMouseDown.bind(this, &Window::dragStart);
        m_caption->eventMouseMove.bind(this, &Window::moveDrag);
    }
    if (sizer) {
        sizer->eventMouseDown.bind(this, &Window::dragStart);
        sizer->eventMouseMove.bind(this, &Window::sizeDrag);
    }
    if (close) close->eventPressed.bind(this, &Window::closePressed);
}

void Window::setCaption(const char* text) {
    if (m_caption) m_caption->setCaption(text);
}

const char* Window::getCaption() const { return m_caption ? m_caption->getCaption() : ""; }

void Window::setMinimumSize(int width, int height) {
    m_minimumSize.set(width, height);
    if (m_rect.width < width || m_rect.height < height)
        setSize(std::max(m_rect.width, width), std::max(m_rect.height, height));
}

void Window::dragStart(Widget*, const Point& at, int buttons) {
    raise();
    if (buttons != 1) return;
    m_dragStart = at;
    m_dragging = true;
}

namespace {
// A drag's sums: a pointer in a box scaled down to nothing comes from far off
// and each step adds it, so they are kept far past any screen, as ints
int dragged(int64_t a, int64_t b, int64_t c, int64_t low) { return saturatedInt(a + b - c, low, FAR_PIXELS); }
} // namespace

void Window::moveDrag(Widget* grabbed, const Point& at, int buttons) {
    if (!buttons) {
        m_dragging = false;
        return;
    }
    if (!m_dragging) return;
    // Moves the window by a step, less what the int range cuts off
    follow(grabbed, at, [this](const Point& by) {
        const Point p = getPosition();
        const Point to(dragged(p.x, by.x, 0, -FAR_PIXELS), dragged(p.y, by.y, 0, -FAR_PIXELS));
        setPosition(to);
        return to - p;
    });
}

void Window::sizeDrag(Widget* grabbed, const Point& at, int buttons) {
    if (!buttons) {
        m_dragging = false;
        return;
    }
    if (!m_dragging) return;
    // Raised to the minimum, which a file may give below nothing; a drag
    // still never leaves the window smaller than nothing, where its grip
    // would be lost with it. A window its parent squeezed below the minimum
    // stops where it is: a drag that shrinks never grows it
    follow(grabbed, at, [this](const Point& by) {
        const Point was = getSize();
        const int64_t width = std::max<int64_t>((int64_t)was.x + by.x, std::min(m_minimumSize.x, was.x));
        const int64_t height = std::max<int64_t>((int64_t)was.y + by.y, std::min(m_minimumSize.y, was.y));
        setSize(dragged(width, 0, 0, 0), dragged(height, 0, 0, 0));
        return getSize() - was;
    });
    if (eventWindowResized) eventWindowResized(this);
}

void Window::follow(Widget* grabbed, const Point& at, const std::function<Point(const Point&)>& stepBy) {
    // The window goes by how far the pointer lies from the grabbed point. A
    // parent may move under it as it goes: content centred in a scroll pane
    // grows with the window and centres itself again, taking back half of
    // each step, and a grip moves with the window's far edge. So the pointer
    // is looked for again in the handle as it lies then, and the window goes
    // on by what is left, while that brings it nearer, until the grabbed
    // point is under the pointer. Where the pointer is not reached, the
    // parent pushed the window back, and what did not reach the screen is
    // taken back; where it is, of two places that show it there alike the
    // window takes the farther, on an axis its parent carried it along: one
    // that keeps the handle still there (an autosized parent held to its far
    // edge, around a grip) shows it alike at every place, and a drag along
    // the other axis alone would push it on a pixel at each move.
    const vec2 pointer = grabbed->getTransform().transform((float)at.x, (float)at.y);
    const Point first = at - m_dragStart;
    const Approach approach = approachPointer(grabbed, pointer, first, first, stepBy);
    bool tookBack[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (approach.left[i])
            tookBack[i] = takeBackWhatWentUnseen(i, first, approach, stepBy);
        else if (approach.carried[i])
            takeTheFartherPlace(i, grabbed, pointer, stepBy);
    }
    // What is taken back on one axis may move the window along the other (a
    // bar hidden as the content shrinks back centres it again): that axis
    // goes on toward the pointer, while the one taken back stays
    const Point after = pointerFromGrab(grabbed, pointer);
    Point again(0, 0);
    for (int i = 0; i < 2; ++i)
        if (!tookBack[i] && after[i] != approach.left[i]) again[i] = after[i];
    if (again.x || again.y) approachPointer(grabbed, pointer, after, again, stepBy);
}

Point Window::pointerFromGrab(const Widget* grabbed, const vec2& pointer) const {
    const Transform& t = grabbed->getTransform();
    const float det = t[0] * t[3] - t[1] * t[2], dx = pointer.x - t[4], dy = pointer.y - t[5];
    if (det == 0) return Point(0, 0);
    return Point(Transform::pixel(std::floor((t[3] * dx - t[2] * dy) / det + 0.5f)),
                 Transform::pixel(std::floor((t[0] * dy - t[1] * dx) / det + 0.5f))) -
           m_dragStart;
}

Window::Approach Window::approachPointer(const Widget* grabbed, const vec2& pointer, const Point& left,
                                         const Point& first, const std::function<Point(const Point&)>& stepBy) {
    Approach approach{left, Point(0, 0), {false, false}};
    Point step = first;
    const bool stays[2] = {left.x && !first.x, left.y && !first.y};
    AxisTries tries[2];
    for (int count = 0; count < 24 && (step.x || step.y); ++count) {
        const Point stepped = step;
        const Point parentWas = getParent(true) ? getParent(true)->getSize() : Point(0, 0), sizeWas = getSize();
        const Point went = stepBy(step);
        approach.went += went;
        const Point parentNow = getParent(true) ? getParent(true)->getSize() : Point(0, 0);
        const Point now = pointerFromGrab(grabbed, pointer);
        for (int i = 0; i < 2; ++i) {
            const long long gained = (long long)approach.left[i] - now[i];
            if (gained != stepped[i]) approach.carried[i] = true;
            step[i] = stays[i]
                          ? 0
                          : nextStep(approach.left[i], now[i], stepped[i], stepped[1 - i] != 0,
                                     went[i] && getSize()[i] == sizeWas[i] && parentNow[i] < parentWas[i], tries[i]);
        }
        approach.left = now;
    }
    return approach;
}

int Window::nextStep(int left, int now, int length, bool otherStepped, bool onlyShrankParent, AxisTries& tries) {
    const long long gained = (long long)left - now;
    // A step on the other axis may have moved this one (a bar shown or
    // hidden resized content held to its far edge): where this one's step
    // did nothing, went the other way or ended past the pointer, it goes on
    // by what is left, once, rather than halve a step that did not take it
    // there
    const bool past = left && now && (left > 0) != (now > 0);
    const bool byTheOther = otherStepped && !tries.resumed && (!length || (gained > 0) != (length > 0) || past);
    if (!now) return 0;
    if (byTheOther) {
        tries.resumed = true;
        return now;
    }
    if (!length) return 0;
    if (gained && (gained > 0) == (length > 0)) {
        // Past the pointer (content growing on both sides of a centred
        // window moves it by more than each step), it lies between the
        // window's last two places: the step is halved back. Half of what is
        // left would take twice each step for the whole way, but a centred
        // window carried past its content's middle stays at the top as the
        // content grows below it, and would stop short there. A 1-px step
        // that went past to farther off than it began halves to nothing: it
        // is taken back, to the nearer place
        if ((now > 0) == (left > 0)) return now;
        if (length / 2) return (int)(-(long long)length / 2);
        return std::abs((long long)now) > std::abs((long long)left) ? -length : 0;
    }
    // A step that reached nothing is tried once more (a centred parent
    // rounds a pixel away), and again while moving the window only shrinks
    // the parent: content that grew past a centred window on the far side
    // takes in that room by twice each step before the window moves. A grip
    // step that shrinks a squeezed parent is not one of these
    if (!gained && (!tries.retried || onlyShrankParent)) {
        tries.retried = true;
        return length;
    }
    return 0;
}

bool Window::takeBackWhatWentUnseen(int axis, const Point& first, const Approach& approach,
                                    const std::function<Point(const Point&)>& stepBy) {
    // Short of the pointer, the parent pushed the window back (a child held
    // to the far edge of content it sets the size of): what did not reach
    // the screen went into the window's margin to that parent. Taken back,
    // the parent is as it was and the window as far as it got. A way that
    // reached the screen is never taken back
    const long long went = approach.went[axis], shown = (long long)first[axis] - approach.left[axis];
    if (!went || (went > 0) != (first[axis] > 0) || std::abs(went) <= std::abs(shown)) return false;
    Point by(0, 0);
    by[axis] = saturatedInt(-(went - shown), -FAR_PIXELS, FAR_PIXELS);
    stepBy(by);
    return true;
}

void Window::takeTheFartherPlace(int axis, const Widget* grabbed, const vec2& pointer,
                                 const std::function<Point(const Point&)>& stepBy) {
    // A parent that halves the window's way shows it alike at two places:
    // the window takes the farther, so that where it lies follows from where
    // the pointer is, whichever way it came
    Point by(0, 0);
    by[axis] = 1;
    stepBy(by);
    if (pointerFromGrab(grabbed, pointer)[axis]) stepBy(-by);
}

void Window::closePressed(Button*) {
    setVisible(false);
    if (eventClosed) eventClosed(this);
}

void Window::onMouseButton(const Point& local, int pressed, int released) {
    if (pressed) raise();
    if (!m_caption && pressed) dragStart(this, local, pressed);
    Widget::onMouseButton(local, pressed, released);
}

void Window::onMouseMove(const Point& last, const Point& now, int buttons) {
    Widget::onMouseMove(last, now, buttons);
    if (!m_caption) moveDrag(this, now, buttons);
}

void Window::onChildMouseDown(Widget* child, int pressed) {
    if (pressed == 1) raise();
    Widget::onChildMouseDown(child, pressed);
}

// ---- scale box ----

ScaleBox::ScaleBox() {
    Widget* inner = new Widget();
    inner->setName("_client");
    inner->markAsTemplateChild();
    inner->setTangible(2);
    add(inner, 0, 0);
    m_client = inner;
    sizeInner();
}

// Extents and points are scaled in floats and truncated; a scale far from 1
// can take them past the int range, where they stop, far past any screen.
// An autosized box is sized by its inside, which fits its own children:
// sized back from the box, the inside would lose what truncating took at
// each scale, stretching its children with it, and never come back
void ScaleBox::sizeInner() {
    if (m_client != this && !isAutosize())
        m_client->setSize(Transform::pixel(m_rect.width / m_scale), Transform::pixel(m_rect.height / m_scale));
}

bool ScaleBox::setScale(float scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return false;
    m_scale = scale;
    sizeInner();
    updateAutosize();
    updateTransform();
    return true;
}

void ScaleBox::setPosition(int x, int y) {
    Widget::setPosition(x, y);
    updateTransform();
}

void ScaleBox::setSize(int width, int height) {
    Widget::setSize(width, height);
    sizeInner();
}

// Autosized, it asks for its inside scaled: stretched in an autosized
// parent, asking for the size it was given would hold that parent at any
// size a child that went once gave them both
Point ScaleBox::getPreferredSize(const Point& hint) const {
    if (!isAutosize() || m_client == this) return getSize();
    const Point p = m_client->getPreferredSize(hint);
    return Point(Transform::pixel(p.x * m_scale), Transform::pixel(p.y * m_scale));
}

void ScaleBox::updateAutosize() {
    if (m_client == this) return;
    m_client->setAutosize(isAutosize());
    if (!isAutosize()) return;
    const Point p = m_client->getPreferredSize(Point());
    setSizeAnchored(Point(Transform::pixel(p.x * m_scale), Transform::pixel(p.y * m_scale)));
}

void ScaleBox::updateTransform() {
    if (!m_parent) return;
    m_transform = m_parent->getTransform();
    m_transform.translate((float)m_rect.x, (float)m_rect.y);
    for (int i = 0; i < 4; ++i) m_transform[i] *= m_scale;
    updateChildTransforms();
}

namespace {
// The root point that the outermost scale box of a hit test maps the pointer
// from, for the boxes inside it
const vec2* pointLookedUp = nullptr;
} // namespace

Widget* ScaleBox::getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates, bool) {
    if (!isVisible()) return nullptr;
    // The inside's pixel under the pointer comes from the root point mapped
    // through every box's scale at once: a box inside a box given a pixel
    // the outer one truncated would truncate again, and the pointer would
    // find a widget a pixel from where it is drawn. The outermost box maps
    // its own point to the root; one inside takes that point where it lies
    // on the pixel it was given (it was asked about the same point)
    const Transform outside = m_parent ? m_parent->getTransform() : Transform();
    const Point at = getPosition() + local;
    vec2 root = outside.transform((float)at.x, (float)at.y);
    if (pointLookedUp && outside[0] != 0 && outside[3] != 0 &&
        Transform::pixel((pointLookedUp->x - outside[4]) / outside[0]) == at.x &&
        Transform::pixel((pointLookedUp->y - outside[5]) / outside[3]) == at.y)
        root = *pointLookedUp;
    const Transform& inside = getTransform();
    const Point p(Transform::pixel((root.x - inside[4]) / inside[0]),
                  Transform::pixel((root.y - inside[5]) / inside[3]));
    const vec2* outer = pointLookedUp;
    pointLookedUp = &root;
    Widget* hit = Widget::getWidgetAt(p, typeId, ignoreTangible, includeTemplates, false);
    pointLookedUp = outer;
    return hit;
}

void ScaleBox::copyData(const Widget* source) {
    const ScaleBox* s = cast<ScaleBox>(source);
    if (!s) return;
    // Cloning brought a copy of the source's inner widget; the one made by
    // the constructor goes.
    Widget* own = m_children.empty() ? nullptr : m_children.front();
    if (own && m_children.size() > 1 && own != s->m_client) {
        const int parts = m_templateCount;
        m_client = this;
        remove(own);
        m_templateCount = parts;
        delete own;
    }
    m_scale = s->m_scale;
}

void ScaleBox::initialise(Root* root, const PropertyMap& p) {
    Widget::initialise(root, p);
    // A file writes the children in the inside that the box's size and scale
    // make, but stores the size without sizing the inside and gives the
    // scale only now: the inside takes its size under them, and they stay
    // where they were written, a relative one with its fractions of it
    std::vector<Rect> written;
    for (const Widget* child : *this) written.push_back(child->getRect());
    if (float scale = 1; !readProperty(p, getTypeName(), "scale", scale) || !setScale(scale)) sizeInner();
    for (size_t i = 0; i < written.size(); ++i) {
        Widget* child = getWidget((unsigned)i);
        child->setPosition(written[i].position());
        child->setSize(written[i].size());
        if (child->isRelative()) child->updateRelative();
    }
}

} // namespace gui
