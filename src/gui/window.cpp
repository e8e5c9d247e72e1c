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

void Window::dragStart(Widget* grabbed, const Point& at, int buttons) {
    raise();
    if (buttons != 1) return;
    m_dragStart = at;
    m_dragFrom = m_rect.position();
    m_dragFromRoot = vec2(m_transform[4], m_transform[5]);
    m_dragPress = grabbed->getTransform().transform((float)at.x, (float)at.y);
}

namespace {
// A drag's sums: a pointer in a box scaled down to nothing comes from far off
// and each step adds it, so they are kept far past any screen, as ints
int dragged(int64_t a, int64_t b, int64_t c, int64_t low) { return saturatedInt(a + b - c, low, FAR_PIXELS); }
} // namespace

void Window::moveDrag(Widget* grabbed, const Point& at, int buttons) {
    if (!buttons) {
        m_dragStart.x = -1;
        return;
    }
    if (m_dragStart.x <= 0) return;
    const Transform parent = m_parent ? m_parent->getTransform() : Transform();
    const vec2 pointer = grabbed->getTransform().transform((float)at.x, (float)at.y);
    setPosition(dragged(m_rect.x, at.x, m_dragStart.x, -FAR_PIXELS),
                dragged(m_rect.y, at.y, m_dragStart.y, -FAR_PIXELS));
    if (!m_parent || (m_parent->getTransform()[4] == parent[4] && m_parent->getTransform()[5] == parent[5])) return;
    // A parent that moves as the window does (content centred in a scroll
    // pane, which grows with its children and centres itself again) carries
    // the window off the pointer. The window is placed from where the drag
    // began, by the pointer's way since, and again where the place the
    // pointer holds lies in the parent now, while that brings it no farther
    // (a parent centring the window's growth halves the error, and may leave
    // a pixel of it once); it is left where it came nearest. The way there
    // and back ends where it began.
    const vec2 target(m_dragFromRoot.x + pointer.x - m_dragPress.x, m_dragFromRoot.y + pointer.y - m_dragPress.y);
    // Where a root point lies in the parent as it is now; false for a parent
    // scaled to nothing
    auto inParent = [this](const vec2& p, Point& out) {
        const Transform& t = m_parent->getTransform();
        const float det = t[0] * t[3] - t[1] * t[2], dx = p.x - t[4], dy = p.y - t[5];
        if (det == 0) return false;
        out = Point(Transform::pixel(std::floor((t[3] * dx - t[2] * dy) / det + 0.5f)),
                    Transform::pixel(std::floor((t[0] * dy - t[1] * dx) / det + 0.5f)));
        return true;
    };
    Point to, origin;
    if (!inParent(target, to) || !inParent(m_dragFromRoot, origin)) return;
    to = m_dragFrom + to - origin;
    Point best = to;
    long long bestError = -1;
    for (int tries = 0; tries < 8; ++tries) {
        setPosition(to);
        Point now;
        if (!inParent(target, now)) break;
        const long long error = std::llabs((long long)now.x - to.x) + std::llabs((long long)now.y - to.y);
        if (bestError >= 0 && error > bestError) break;
        if (bestError < 0 || error < bestError) {
            best = to;
            bestError = error;
        }
        if (!error) break;
        to = now;
    }
    setPosition(best);
}

void Window::sizeDrag(Widget*, const Point& at, int buttons) {
    if (!buttons) {
        m_dragStart.x = -1;
        return;
    }
    if (m_dragStart.x <= 0) return;
    // Raised to the minimum, which a file may give below nothing; a drag
    // still never leaves the window smaller than nothing, where its grip
    // would be lost with it. A window its parent squeezed below the minimum
    // stops where it is: a drag that shrinks never grows it
    const int64_t width =
        std::max<int64_t>((int64_t)m_rect.width + at.x - m_dragStart.x, std::min(m_minimumSize.x, m_rect.width));
    const int64_t height =
        std::max<int64_t>((int64_t)m_rect.height + at.y - m_dragStart.y, std::min(m_minimumSize.y, m_rect.height));
    setSize(dragged(width, 0, 0, 0), dragged(height, 0, 0, 0));
    if (eventWindowResized) eventWindowResized(this);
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

Point ScaleBox::getPreferredSize(const Point&) const { return getSize(); }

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

Widget* ScaleBox::getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates, bool) {
    if (!isVisible()) return nullptr;
    const Point p(Transform::pixel(local.x / m_scale), Transform::pixel(local.y / m_scale));
    return Widget::getWidgetAt(p, typeId, ignoreTangible, includeTemplates, false);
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
