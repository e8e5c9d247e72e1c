#include "gui/widget.h"

#include "gui/layout.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gui {

Widget::Widget() : m_rect(0, 0, 32, 32), m_client(this) {}
Widget::Widget(int width, int height) : m_rect(0, 0, width, height), m_client(this) {}

Widget::~Widget() {
    beginUpdate();
    delete[] m_relative;
    m_relative = nullptr;
    // Always unlink, rooted or not: a parent left holding this pointer would
    // delete it a second time.
    if (m_parent)
        removeFromParent();
    else if (m_root)
        setRoot(nullptr);
    // One child at a time, taken off the list first: a child's destructor may
    // take a sibling away (a combo box removing its open drop list).
    while (!m_children.empty()) {
        Widget* child = m_children.front();
        m_children.erase(m_children.begin());
        if (m_templateCount > 0) --m_templateCount;
        child->m_parent = nullptr;
        delete child;
    }
    if (m_layout && --m_layout->m_references < 1) delete m_layout;
}

// ---- geometry ----

void Widget::moveTransform(float dx, float dy) {
    for (Widget* child : m_children) {
        child->m_transform[4] += dx;
        child->m_transform[5] += dy;
        child->moveTransform(dx, dy);
    }
}

void Widget::setPosition(int x, int y) {
    if (x == m_rect.x && y == m_rect.y) return;
    const bool wasUpdating = isUpdating();
    beginUpdate();
    const float tx = m_transform[4], ty = m_transform[5];
    m_transform = m_parent ? m_parent->m_transform : Transform();
    m_transform.translate((float)x, (float)y);
    moveTransform(m_transform[4] - tx, m_transform[5] - ty);
    if (!wasUpdating) m_flags2 &= ~UPDATING;
    m_rect.x = x;
    m_rect.y = y;
    if (Widget* p = getParent(false)) p->childChanged(this);
    markChanged();
}

// A fraction of a parent's extent in pixels. A fraction taken against a
// parent of one pixel can be a million, and the parent may grow as large: the
// pixels stop MAX_LAYOUT_PIXELS out, past any screen.
// A fraction taken of an extent gives its pixel back there, though float
// error can leave the product a hair short of it.
static int fractionPixels(float v) {
    const float whole = std::round(v);
    if (std::fabs(v - whole) <= 1e-5f * std::max(1.f, std::fabs(whole))) v = whole;
    return truncatedInt(v, 0, -MAX_LAYOUT_PIXELS, MAX_LAYOUT_PIXELS);
}

// New offset and extent of a child on one axis when its parent's extent
// changes from old to now.
static void reanchor(int code, int& pos, int& extent, int old, int now) {
    switch (code) {
    case Widget::RIGHT:
        pos += now - old;
        break;
    case Widget::CENTRE:
        pos = pos + now / 2 - old / 2;
        break;
    case Widget::STRETCH:
        extent += now - old;
        break;
    default:
        break;
    }
}

namespace {
// What went below nothing of the size that setSizeInRoom is giving a widget,
// for the setSize it calls on that widget (through any override) to take
struct RoomGiven {
    const Widget* widget = nullptr;
    Point below;
} roomGiven;

// The widget whose own autosize is setting its size: the setSize it calls
// (through any override) is no size given from outside
const Widget* sizingItself = nullptr;

// The size a widget had before a size given from outside, for the fit that
// follows in the same step to move it from
struct SizeBefore {
    const Widget* widget = nullptr;
    Point size;
} sizeBefore;
} // namespace

// The widget that fits its size to a child's siblings along an axis where
// the child stretches, when a size from outside is given to the child: its
// parent, or the widget whose client that parent is, autosized there and
// free (one laying out its children gives them their sizes itself)
static Widget* fitterOf(const Widget* child, int axis) {
    Widget* c = child->getParent(true);
    if (!c || child->isTemplateChild() || child->isRelative() ||
        ((child->getAnchor() >> (4 * axis)) & 15) != Widget::STRETCH)
        return nullptr;
    Widget* owner = child->getParent(false);
    if (!owner || owner->getClient() != c || c->getLayout()) return nullptr;
    Widget* f = owner->childrenFitter(axis);
    return f && !f->isUpdating() && !c->isUpdating() && !owner->isUpdating() ? f : nullptr;
}

Widget* Widget::childrenFitter(int axis) {
    if (!isAutosize() || (m_client != this && m_client->m_anchor != 0x33)) return nullptr;
    // Stretched there, it takes the size its own parent gives it: whatever
    // fits it fits its children
    if (((m_anchor >> (4 * axis)) & 15) == STRETCH) return fitterOf(this, axis);
    return this;
}

void Widget::setSize(int width, int height) {
    // A stretched child keeps its margins in a parent that fits it: a size
    // given to it from outside resizes that parent by as much there, which
    // then fits its children again
    if (sizingItself != this && roomGiven.widget != this) {
        const Point size(width, height), now = m_rect.size();
        Point by(0, 0);
        Widget* fitter = nullptr;
        for (int a = 0; a < 2; ++a)
            if (size[a] != now[a])
                if (Widget* f = fitterOf(this, a); f && (!fitter || f == fitter)) {
                    fitter = f;
                    by[a] = size[a] - now[a];
                }
        if (fitter) {
            // Held while it resizes, the widget the fitter fits for lays out
            // once, with every child placed in the new size: the outermost
            // of the stretched owners the fitter fits through
            Widget* owner = getParent(false);
            for (Widget* up = owner->getParent(false);
                 up && ((by.x && fitterOf(owner, 0) == fitter) || (by.y && fitterOf(owner, 1) == fitter));
                 up = owner->getParent(false))
                owner = up;
            owner->beginUpdate();
            fitter->setSizeAnchored(fitter->getSize() + by);
            owner->endUpdate(true);
            Point rest = getSize();
            for (int a = 0; a < 2; ++a)
                if (!by[a]) rest[a] = size[a];
            if (!(rest == getSize())) setSize(rest.x, rest.y);
            return;
        }
    }
    // A size from outside is given on the axes it changes: a parent moving
    // its stretched children sets the other axis again as it is, which
    // gives nothing there
    const bool fromOutside = sizingItself != this;
    if (!fromOutside) {
        sizingItself = nullptr;
    } else {
        const Point size(width, height), now = m_rect.size();
        for (int a = 0; a < 2; ++a)
            if (m_sizeGiven[a] < 0 || size[a] != now[a]) m_sizeGiven[a] = size[a];
    }
    Point below;
    if (roomGiven.widget == this) {
        below = roomGiven.below;
        roomGiven.widget = nullptr;
    } else {
        // A size set again as it is (an autosized widget keeping a stretched
        // axis) leaves the room as it was there, below nothing or not
        if (width == m_rect.width) below.x = m_belowNothing.x;
        if (height == m_rect.height) below.y = m_belowNothing.y;
    }
    // Children keep their margins to the room, which is less than the size
    // where it went below nothing
    const Point was = m_rect.size(), roomBefore = getSizeInRoom(), room = Point(width, height) - below;
    m_belowNothing = below;
    const bool resized = width != m_rect.width || height != m_rect.height;
    if (!resized && room == roomBefore) return;
    const bool wasUpdating = isUpdating();
    beginUpdate();
    if (!m_layout) {
        for (Widget* child : m_children) {
            if (const float* r = child->m_relative) {
                child->setPosition(fractionPixels(width * r[0]), fractionPixels(height * r[1]));
                child->setSize(fractionPixels(width * r[2]), fractionPixels(height * r[3]));
            } else if (child->m_anchor) {
                Rect c(child->getPosition(), child->getSizeInRoom());
                reanchor(child->m_anchor & 15, c.x, c.width, roomBefore.x, room.x);
                reanchor(child->m_anchor >> 4, c.y, c.height, roomBefore.y, room.y);
                child->setPosition(c.x, c.y);
                child->setSizeInRoom(c.width, c.height);
            }
        }
    }
    m_rect.width = width;
    m_rect.height = height;
    if (!resized) {
        // Only the room below nothing changed: nothing a user sees
        if (!wasUpdating) m_flags2 &= ~UPDATING;
        return;
    }
    if (!wasUpdating) {
        // An autosized widget fitting itself back from a size given from
        // outside moves by its anchor from the size it had before that one
        const SizeBefore outer = sizeBefore;
        if (fromOutside && isAutosize()) sizeBefore = {this, was};
        endUpdate(true);
        sizeBefore = outer;
    }
    if (Widget* p = getParent(false)) p->childChanged(this);
    markChanged();
    if (eventResized) eventResized(this);
}

void Widget::setSizeInRoom(int width, int height, const Point& least) {
    const Point size(std::max({width, least.x, 0}), std::max({height, least.y, 0}));
    const RoomGiven outer = roomGiven;
    roomGiven = {this, size - Point(width, height)};
    setSize(size.x, size.y);
    // An override that did not pass the size on leaves nothing below it
    if (roomGiven.widget == this) m_belowNothing = Point(0, 0);
    roomGiven = outer;
}

// A centred widget moves by the difference of its halves, as a parent's
// resize moves it by the difference of the parent's: its place less its
// parent's half plus its own half stays put, so where it lies follows from
// the two sizes alone. Half of the change instead rounds at each step, and
// a widget grown by small steps and shrunk in one came back elsewhere
void Widget::setSizeAnchored(const Point& size) {
    Point pos = getPosition(), s = size;
    const Point old = getSize();
    // Fitting back from a size given from outside, it moves from the size it
    // had before, along each axis the fit changes: a size it does not keep
    // moves it nowhere, where moving from the given size took half of it
    // (or all of it, held to the far edge) away for good
    Point from = old;
    if (sizeBefore.widget == this) {
        for (int a = 0; a < 2; ++a)
            if (s[a] != old[a]) from[a] = sizeBefore.size[a];
        sizeBefore.widget = nullptr;
    }
    switch (m_anchor & 15) {
    case RIGHT:
        pos.x -= s.x - from.x;
        break;
    case CENTRE:
        pos.x += from.x / 2 - s.x / 2;
        break;
    case STRETCH:
        s.x = old.x;
        break;
    }
    switch (m_anchor >> 4) {
    case RIGHT:
        pos.y -= s.y - from.y;
        break;
    case CENTRE:
        pos.y += from.y / 2 - s.y / 2;
        break;
    case STRETCH:
        s.y = old.y;
        break;
    }
    setPosition(pos);
    // Until something gives it a size, it was given the one it had
    if (m_sizeGiven.x < 0) m_sizeGiven = getSize();
    const Widget* outer = sizingItself;
    sizingItself = this;
    setSize(s);
    sizingItself = outer;
    // An unchanged size notifies nobody, yet an autosized parent must still
    // learn that this child kept a stretched axis; a parent that is itself
    // placing its children (held) fits them once it has placed them all
    if (m_parent && m_parent->isAutosize() && !m_parent->isUpdating() && !(s == size) && s == getSize())
        m_parent->refreshLayout();
}

// What a child needs of its client on one axis to keep its anchored place.
// A centred child keeps its centre as it takes its preferred size (it moves
// by the difference of its halves), so its centre is measured at its size
static int extentFor(int code, int pos, int preferred, int size, int clientExtent, int currentExtent, bool autosize) {
    switch (code) {
    case Widget::LEFT:
        return pos + preferred;
    case Widget::RIGHT:
        // Held to the far edge, it grows or shrinks from there
        return clientExtent - pos - size + preferred;
    case Widget::CENTRE:
        return 2 * (std::abs(pos + size / 2 - clientExtent / 2) + preferred / 2);
    case Widget::STRETCH:
        return clientExtent - currentExtent + (autosize ? preferred : 0);
    default:
        return 0;
    }
}

// Whether a child stretched on an axis asks for nothing of its own there:
// a plain one, or an autosized one whose own children only stretch there,
// which takes whatever it is given. Counted as asking for its size, it
// would hold its parent at any size a child that went once gave them both
static bool asksNothing(const Widget* child, int axis) {
    if (!child->isAutosize()) return true;
    const Widget* c = child->getClient();
    return !c->getLayout() && c->childrenOnlyStretch(axis);
}

Point Widget::getContentSize() const {
    // Children keep their places to the room, which is less than the size
    // where it went below nothing: each is measured against the room, and
    // what went below is added back at the end, so that a client squeezed
    // below its frame asks at once for what it asks for once it shows
    const Point room = getSizeInRoom();
    Point extent(0, 0);
    for (const Widget* child : m_children) {
        const bool autosize = child->isAutosize();
        // A stretched child's margins are the room less the size the room
        // gave it, also where that went below nothing. Hidden, it keeps what
        // it asked for along its stretch, so that showing it asks nothing new
        const int codes[2] = {child->m_anchor & 15, child->m_anchor >> 4};
        if (!child->isVisible() && codes[0] != STRETCH && codes[1] != STRETCH) continue;
        const Point p = child->getPreferredSize(Point(0, 0));
        const Rect& r = child->m_rect;
        const Point given = child->getSizeInRoom();
        for (int a = 0; a < 2; ++a)
            if (child->isVisible() || codes[a] == STRETCH)
                extent[a] =
                    std::max(extent[a], extentFor(codes[a], r.position()[a], p[a], r.size()[a], room[a], given[a],
                                                  autosize && (codes[a] != STRETCH || !asksNothing(child, a))));
    }
    // Children that only stretch say nothing of the size: the room stays,
    // rather than shrink them to their margins (an autosized owner takes
    // the size it was given there instead; see getPreferredSize)
    for (int a = 0; a < 2; ++a)
        if (childrenOnlyStretch(a)) extent[a] = room[a];
    return extent + m_belowNothing;
}

bool Widget::childrenOnlyStretch(int axis) const {
    // Whether some child has an extent of its own on the axis, and whether
    // some takes whatever it is given. A hidden child stretched on the axis
    // still holds the size there, so that it has its room when shown again
    bool sized = false, stretched = false;
    for (const Widget* child : m_children) {
        const bool along = ((child->m_anchor >> (4 * axis)) & 15) == STRETCH;
        const bool stretches = along && asksNothing(child, axis);
        if (along || child->isVisible()) (stretches ? stretched : sized) = true;
    }
    return stretched && !sized;
}

Point Widget::getPreferredSize(const Point& hint) const {
    if (!isAutosize()) return getSize();
    const Widget* c = m_client;
    const Point extent = c->m_layout ? c->m_layout->getPreferredSize(c, hint) : c->getContentSize();
    Point size = extent + getSize() - c->getSize();
    // Where its children only stretch, nothing inside says how large it must
    // be: it takes the size it was last given, so that a child that grew it
    // and went leaves it, and its stretched children, as they were before
    if (!c->m_layout && m_sizeGiven.x >= 0)
        for (int a = 0; a < 2; ++a)
            if (c->childrenOnlyStretch(a)) size[a] = m_sizeGiven[a];
    return size;
}

void Widget::updateAutosize() {
    if (!isAutosize() || m_anchor == 0x33 || (m_client != this && m_client->m_anchor != 0x33)) return;
    Point size = getPreferredSize(Point(0, 0));
    if ((m_anchor & 15) == STRETCH) size.x = m_rect.width;
    if ((m_anchor >> 4) == STRETCH) size.y = m_rect.height;
    // Sizes past the toolkit's range come only from runaway content (or a file): hold them there
    size.x = std::min(size.x, 4999);
    size.y = std::min(size.y, 4999);
    setSizeAnchored(size);
}

void Widget::setAutosize(bool on) {
    setFlag(AUTOSIZE, on);
    if (on && !isUpdating()) {
        updateAutosize();
        if (m_anchor == 0x33)
            if (Widget* p = getParent(false)) p->childChanged(this);
    }
}

void Widget::setAnchor(int code) {
    m_anchor = (uint8_t)code;
    if (!isUpdating()) updateAutosize();
    if (Widget* p = getParent(false)) p->childChanged(this);
}

void Widget::setAnchor(const char* letters) {
    m_anchor = 0;
    if (letters) {
        int h = 0, v = 0;
        for (const char* c = letters; *c; ++c) {
            switch (*c) {
            case 'l':
                h |= 1;
                break;
            case 'c':
                h |= 2;
                break;
            case 'r':
                h |= 4;
                break;
            case 't':
                v |= 1;
                break;
            case 'm':
                v |= 2;
                break;
            case 'b':
                v |= 4;
                break;
            default:
                printf("Invalid anchor %s\n", letters);
                return;
            }
        }
        const int codes[8] = {0, 0, 2, -1, 1, 3, -1, -1};
        if (codes[h] < 0) {
            printf("Invalid anchor %s\n", letters);
            return;
        }
        m_anchor = (uint8_t)codes[h];
        if (codes[v] < 0) {
            printf("Invalid anchor %s\n", letters);
            return;
        }
        m_anchor |= (uint8_t)(codes[v] << 4);
    }
    if (!isUpdating()) updateAutosize();
    if (Widget* p = getParent(false)) p->childChanged(this);
}

int Widget::getAnchor(char* out) const {
    if (out) {
        static const char table[] = "lrcltbmt";
        const int h = m_anchor & 3, v = (m_anchor >> 4) & 3;
        *out++ = table[h];
        if (h == STRETCH) *out++ = 'r';
        *out++ = table[4 + v];
        if (v == STRETCH) *out++ = 'b';
        *out = 0;
    }
    return m_anchor;
}

void Widget::setRelative(float x, float y, float width, float height) {
    if (!m_relative) m_relative = new float[4];
    m_relative[0] = x;
    m_relative[1] = y;
    m_relative[2] = width;
    m_relative[3] = height;
    if (m_parent) {
        const Point& ps = m_parent->getSize();
        setPosition(fractionPixels(ps.x * x), fractionPixels(ps.y * y));
        setSize(fractionPixels(ps.x * width), fractionPixels(ps.y * height));
    }
}

void Widget::setRelative(bool on) {
    if (on && !m_relative) {
        m_relative = new float[4];
        updateRelative();
    } else if (!on) {
        delete[] m_relative;
        m_relative = nullptr;
    }
}

void Widget::updateRelative() {
    if (!m_relative) return;
    // A parent with no extent on an axis gives no fraction there, not infinity
    const float pw = m_parent ? (float)m_parent->m_rect.width : 0.f;
    const float ph = m_parent ? (float)m_parent->m_rect.height : 0.f;
    m_relative[0] = pw != 0 ? m_rect.x / pw : 0.f;
    m_relative[1] = ph != 0 ? m_rect.y / ph : 0.f;
    m_relative[2] = pw != 0 ? m_rect.width / pw : 0.f;
    m_relative[3] = ph != 0 ? m_rect.height / ph : 0.f;
}

Rect Widget::getAbsoluteRect() const { return m_parent ? m_parent->m_transform.transformRect(m_rect) : m_rect; }

Rect Widget::getClientRect() const {
    if (m_client == this) return Rect(0, 0, m_rect.width, m_rect.height);
    Rect r = m_client->m_rect;
    for (const Widget* w = m_client->m_parent; w && w != this; w = w->m_parent) {
        r.x += w->m_rect.x;
        r.y += w->m_rect.y;
    }
    return r;
}

Rect Widget::getAbsoluteClientRect() const { return m_client->getAbsoluteRect(); }

void Widget::updateTransform() {
    m_transform = m_parent ? m_parent->m_transform : Transform();
    m_transform.translate((float)m_rect.x, (float)m_rect.y);
    updateChildTransforms();
}

void Widget::updateChildTransforms() {
    for (Widget* child : m_children) child->updateTransform();
}

// ---- state ----

bool Widget::isParentEnabled() const { return !m_parent || (m_parent->isEnabled() && m_parent->isParentEnabled()); }

bool Widget::isTangibleInTree() const {
    if (!(m_flags & TANGIBLE_SELF)) return false;
    for (const Widget* p = m_parent; p; p = p->m_parent)
        if (!(p->m_flags & TANGIBLE_CHILDREN)) return false;
    return true;
}

void Widget::endUpdate(bool refresh) {
    m_flags2 &= ~UPDATING;
    if (refresh) refreshLayout();
}

void Widget::setColour(int colour, float alpha) {
    m_colour = colour;
    setAlpha(alpha);
    m_flags2 |= OVERRIDE_RGB | OVERRIDE_ALPHA;
}

void Widget::setAlpha(float alpha) {
    // No number at all leaves the widget opaque, as it starts
    const int a = std::isnan(alpha) ? 255 : (int)(255 * std::clamp(alpha, 0.f, 1.f));
    m_colour = (int)(((unsigned)m_colour & 0xffffffu) | ((unsigned)a << 24));
    m_flags2 |= OVERRIDE_ALPHA;
}

int Widget::mixColour(int skinColour, int widgetColour, int overrideBits) {
    const unsigned a = (unsigned)((overrideBits & OVERRIDE_ALPHA) ? widgetColour : skinColour) & 0xff000000u;
    const unsigned rgb = (unsigned)((overrideBits & OVERRIDE_RGB) ? widgetColour : skinColour) & 0xffffffu;
    return (int)(a | rgb);
}

int Widget::getState() const {
    if ((m_flags & INHERIT_STATE) && m_parent) return m_parent->getState();
    int state = 0;
    if (!isEnabled() || !isParentEnabled())
        state = 3;
    else if (m_root && m_root->getHover() == this) {
        state = 1;
        if (m_root->getMouseButtons()) {
            const Point p =
                m_parent ? m_parent->m_transform.toLocal(m_root->getMousePosition()) : m_root->getMousePosition();
            if (m_rect.contains(p)) state = 2;
        }
    }
    return isSelected() ? state + 4 : state;
}

void Widget::setSkin(Skin* skin) {
    for (int i = 0; i < m_templateCount; ++i)
        if (m_children[i]->m_skin == m_skin) m_children[i]->setSkin(skin);
    m_skin = skin;
}

void Widget::setVisible(bool on) {
    if (on == isVisible()) return;
    setFlag(VISIBLE, on);
    markChanged();
    if (Widget* p = getParent(false)) p->childChanged(this);
    if (!on && m_root) {
        for (Widget* w = m_root->getFocus(); w; w = w->m_parent) {
            if (!w->isVisible()) {
                m_root->getRootWidget()->setFocus();
                break;
            }
        }
    }
}

void Widget::markChanged() {
    if (m_root) m_root->markChanged();
}

// ---- drawing ----

void Widget::draw() {
    if (!isVisible() || m_rect.width < 1 || m_rect.height < 1) return;
    drawSkin();
    drawChildren();
}

int Widget::getSkinColour() const {
    return m_skin ? mixColour(m_skin->getState(getState()).backColour, m_colour, m_flags2 & 3) : m_colour;
}

void Widget::drawSkin() {
    if (!m_skin || m_skin->getImage() < 0 || !m_root || !m_root->getRenderer()) return;
    m_root->getRenderer()->drawSkin(m_skin, m_rect, getSkinColour(), getState(), nullptr);
}

void Widget::drawChildren() {
    if (m_children.empty() || !m_root || !m_root->getRenderer()) return;
    Renderer* r = m_root->getRenderer();
    r->pushClip(m_rect);
    r->setTransform(m_transform);
    for (Widget* child : m_children) child->draw();
    if (m_parent) r->setTransform(m_parent->m_transform);
    r->popClip();
}

// ---- tree ----

Widget* Widget::ownerOf(const Widget* child) const {
    if (child->m_parent == m_client) return m_client;
    if (child->m_parent == this) return const_cast<Widget*>(this);
    return nullptr;
}

bool Widget::isAncestorOf(const Widget* w) const {
    for (const Widget* p = w ? w->m_parent : nullptr; p; p = p->m_parent)
        if (p == this) return true;
    return false;
}

void Widget::add(Widget* child) { add(child, (int)m_client->m_children.size()); }

void Widget::add(Widget* child, int x, int y) {
    add(child);
    child->setPosition(x, y);
}

void Widget::add(Widget* child, int index) {
    assert(child && child != this && !child->isAncestorOf(this) && "a widget cannot contain itself");
    Widget* c = m_client;
    const bool isRootWidget = m_root && m_root->getRootWidget() == this;
    if (!child->isTemplateChild())
        index += c->m_templateCount;
    else if (index > c->m_templateCount && !isRootWidget)
        index = c->m_templateCount;
    const Point position = child->getPosition();
    if (child->m_parent) child->m_parent->remove(child);
    std::vector<Widget*>& list = c->m_children;
    if ((unsigned)index < list.size())
        list.insert(list.begin() + index, child);
    else {
        index = (int)list.size();
        list.push_back(child);
    }
    // A part can only join the front run of parts; one placed past the
    // ordinary children (a drop list shown over the root widget) counts as an
    // ordinary child while it is there.
    if (child->isTemplateChild() && index <= c->m_templateCount) ++c->m_templateCount;
    child->setRoot(m_root);
    child->m_parent = c;
    child->m_flags2 &= ~ARRANGED;
    child->setPosition(position);
    if (const float* r = child->m_relative) {
        if (r[2] == 0 && r[3] == 0)
            child->updateRelative();
        else
            child->setRelative(r[0], r[1], r[2], r[3]);
    } else {
        // What went below nothing of a child stays with the parent that
        // squeezed it: here it is as large as it shows. A child is placed in
        // what shows of a parent squeezed below nothing: a stretched one is
        // squeezed as far, so that it keeps its margins to what shows as the
        // room comes back
        Point room = child->getSize();
        if ((child->m_anchor & 15) == STRETCH) room.x -= c->m_belowNothing.x;
        if ((child->m_anchor >> 4) == STRETCH) room.y -= c->m_belowNothing.y;
        if (room != child->getSizeInRoom()) child->setSizeInRoom(room.x, room.y);
    }
    child->updateTransform();
    child->onAttached();
    childChanged(child);
    markChanged();
}

bool Widget::remove(Widget* child) {
    Widget* owner = child ? ownerOf(child) : nullptr;
    if (!owner) return false;
    std::vector<Widget*>& list = owner->m_children;
    auto it = std::find(list.begin(), list.end(), child);
    if (it == list.end()) return false;
    const int index = (int)(it - list.begin());
    list.erase(it);
    child->setRoot(nullptr);
    child->m_parent = nullptr;
    if (index < owner->m_templateCount) --owner->m_templateCount;
    childChanged(child);
    markChanged();
    return true;
}

void Widget::removeFromParent() {
    Widget* parent = m_parent;
    if (!parent) return;
    // A child held in a part of a widget leaves through that widget, which
    // may keep more about it than the part (a tabbed pane a page's tab),
    // whether or not the part is its client now
    Widget* owner = parent;
    if (!isTemplateChild())
        while (owner->isTemplateChild() && owner->m_parent) owner = owner->m_parent;
    if (owner != parent && owner->remove(this)) return;
    parent->remove(this);
}

int Widget::deleteChildren() {
    Widget* c = m_client;
    int count = 0;
    while ((int)c->m_children.size() > c->m_templateCount) {
        Widget* child = c->m_children.back();
        c->m_children.pop_back();
        child->setRoot(nullptr);
        child->m_parent = nullptr;
        delete child;
        ++count;
    }
    if (count) {
        refreshLayout();
        markChanged();
    }
    return count;
}

void Widget::raise() {
    Widget* p = m_parent;
    if (!p || p->m_children.empty() || p->m_children.back() == this) return;
    auto it = std::find(p->m_children.begin(), p->m_children.end(), this);
    if (it == p->m_children.end() || it - p->m_children.begin() < p->m_templateCount) return;
    // The parent, or the widget it is a part of, may hold its children in an order of its own
    for (const Widget* owner = p; owner; owner = owner->isTemplateChild() ? owner->m_parent : nullptr)
        if (owner->keepsPlaceOf(this)) return;
    p->m_children.erase(it);
    p->m_children.push_back(this);
    if (!p->isUpdating()) p->refreshLayout();
}

Widget* Widget::getWidget(unsigned index) const {
    const size_t i = (size_t)index + m_client->m_templateCount;
    return i < m_client->m_children.size() ? m_client->m_children[i] : nullptr;
}

int Widget::getIndex() const {
    if (!m_parent) return 0;
    const std::vector<Widget*>& list = m_parent->m_children;
    const int parts = m_parent->m_templateCount;
    for (int i = 0; i < (int)list.size(); ++i) {
        if (list[i] != this) continue;
        if (i < parts) return isTemplateChild() ? i : -1;
        return isTemplateChild() ? -1 : i - parts;
    }
    return -1;
}

int Widget::getTemplateIndex() const {
    if (!m_parent) return 0;
    for (int i = 0; i < m_parent->m_templateCount; ++i)
        if (m_parent->m_children[i] == this) return i;
    return -1;
}

Widget* Widget::getParent(bool includeTemplateParents) const {
    if (!m_parent) return nullptr;
    if (includeTemplateParents || isTemplateChild()) return m_parent;
    Widget* a = m_parent;
    while (a && a->isTemplateChild()) a = a->m_parent;
    if (a && a->m_client != m_parent) return m_parent;
    return a;
}

Widget* Widget::findWidget(const char* name) const {
    if (!name) return nullptr;
    std::vector<const Widget*> queue{this};
    for (size_t q = 0; q < queue.size(); ++q) {
        const Widget* c = queue[q]->m_client;
        for (size_t i = c->m_templateCount; i < c->m_children.size(); ++i) {
            Widget* child = c->m_children[i];
            if (child->m_name == name) return child;
            queue.push_back(child);
        }
    }
    return nullptr;
}

Widget* Widget::findTemplateWidget(const char* name) const {
    if (!name) return nullptr;
    std::vector<const Widget*> queue{this};
    for (size_t q = 0; q < queue.size(); ++q) {
        const Widget* w = queue[q];
        for (int i = 0; i < w->m_templateCount; ++i) {
            Widget* part = w->m_children[i];
            if (part->m_name == name) return part;
        }
        for (int i = 0; i < w->m_templateCount; ++i) queue.push_back(w->m_children[i]->m_client);
    }
    return nullptr;
}

void Widget::setName(const char* name) {
    if (!name) name = "";
    if (m_name == name) return;
    if (m_root && !isTemplateChild()) {
        if (!m_name.empty() && m_root->m_widgets.get(m_name.c_str()) == this) m_root->m_widgets.erase(m_name.c_str());
        if (*name) m_root->m_widgets[name] = this;
    }
    m_name = name;
}

void Widget::setRoot(Root* root) {
    Root* old = m_root;
    if (old) {
        if (old->m_focus == this) old->m_focus = nullptr;
        if (old->m_hover == this) old->m_hover = old->m_rootWidget;
    }
    if (!m_name.empty() && !isTemplateChild() && root != old) {
        if (old && old->m_widgets.get(m_name.c_str()) == this) old->m_widgets.erase(m_name.c_str());
        if (root) root->m_widgets[m_name.c_str()] = this;
    }
    if ((m_flags2 & ANIMATED) && old) old->removeAnimators(this);
    m_root = root;
    if (root && root != old) onAttached();
    for (Widget* child : m_children) child->setRoot(root);
}

// ---- layout and notifications ----

void Widget::childChanged(Widget*) {
    if (isUpdating()) return;
    if (isAutosize() && ((m_anchor & 15) == STRETCH || (m_anchor >> 4) == STRETCH))
        if (Widget* p = getParent(false)) p->childChanged(this);
    refreshLayout();
}

void Widget::refreshLayout() {
    beginUpdate();
    const Point size = getSize();
    if (m_client != this && !m_client->isUpdating())
        m_client->refreshLayout();
    else if (m_layout)
        m_layout->apply(this);
    updateAutosize();
    if (m_client->m_layout && !(size == getSize())) m_client->m_layout->apply(m_client);
    m_flags2 &= ~UPDATING;
}

void Widget::setLayout(Layout* layout) {
    Widget* c = m_client;
    // Take the new reference first: setting the layout already held must not free it
    if (layout) ++layout->m_references;
    if (c->m_layout && --c->m_layout->m_references < 1) delete c->m_layout;
    c->m_layout = layout;
    if (!isUpdating()) refreshLayout();
}

void Widget::initialise(Root*, const PropertyMap&) {
    Widget* client = getTemplateWidget<Widget>("_client");
    m_client = client ? client : this;
}

// ---- input ----

void Widget::onMouseButton(const Point& local, int pressed, int released) {
    if (!hasFocus()) return;
    if (pressed && eventMouseDown) eventMouseDown(this, local, pressed);
    if (released && eventMouseUp) eventMouseUp(this, local, released);
}

void Widget::onMouseMove(const Point&, const Point& now, int buttons) {
    if (eventMouseMove) eventMouseMove(this, now, buttons);
}

bool Widget::onMouseWheel(int amount) {
    if (!eventMouseWheel) return false;
    eventMouseWheel(this, amount);
    return true;
}

void Widget::onMouseEnter() {
    if (eventMouseEnter) eventMouseEnter(this);
}

void Widget::onMouseLeave() {
    if (eventMouseLeave) eventMouseLeave(this);
}

void Widget::onChildMouseDown(Widget*, int pressed) {
    if (Widget* p = getParent(false)) p->onChildMouseDown(this, pressed);
}

void Widget::setFocus() {
    if (m_root && m_root->getFocus() != this) m_root->setFocus(this);
}

bool Widget::hasFocus() const {
    // The focus may sit on one of this widget's parts, or on a part of a part
    for (const Widget* w = m_root ? m_root->getFocus() : nullptr; w; w = w->m_parent) {
        if (w == this) return true;
        if (!w->isTemplateChild()) break;
    }
    return false;
}

void Widget::setHover() {
    if (!m_root) return;
    if (Widget* old = m_root->m_hover) old->onMouseLeave();
    m_root->m_hover = this;
    onMouseEnter();
}

bool Widget::isHovered() const {
    for (const Widget* w = m_root ? m_root->getHover() : nullptr; w; w = w->m_parent) {
        if (w == this) return true;
        if (!w->isTemplateChild()) break;
    }
    return false;
}

// ---- hit testing ----

Widget* Widget::getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates,
                            bool checkBounds) {
    if (checkBounds && !isInside(local)) return nullptr;
    if (m_children.empty()) return nullptr;
    Widget* owner = includeTemplates ? this : m_client;
    Point p = local;
    for (const Widget* w = owner; w && w != this; w = w->m_parent) p = p - w->getPosition();
    const int baseType = staticType();
    for (size_t i = owner->m_children.size(); i-- > 0;) {
        Widget* child = owner->m_children[i];
        if (!child->isVisible() || (!ignoreTangible && child->getTangible() == 0)) continue;
        const Point cp = p - child->getPosition();
        if (!child->isInside(cp)) continue;
        if (ignoreTangible || (child->m_flags & TANGIBLE_CHILDREN))
            if (Widget* hit = child->getWidgetAt(cp, typeId, ignoreTangible, includeTemplates, false)) return hit;
        if (child->isTemplateChild() && !includeTemplates) continue;
        if (!(child->m_flags & TANGIBLE_SELF) && !ignoreTangible) continue;
        if (typeId == baseType || child->isType(typeId)) return child;
    }
    return nullptr;
}

// ---- cloning ----

Widget* Widget::clone(const char* asType) const {
    const char* type = getTypeName();
    if (asType) {
        if (Root::isRegistered(asType))
            type = asType;
        else
            printf("Error: Widget type %s not registered\n", asType);
    }
    Widget* w = Root::createWidgetOfType(type);
    if (!w) return nullptr;
    w->m_rect = m_rect;
    // A copy squeezed as far as the original, so that its parts keep the
    // same margins to the room as they come back
    w->m_belowNothing = m_belowNothing;
    w->m_sizeGiven = m_sizeGiven;
    w->m_skin = m_skin;
    w->m_anchor = m_anchor;
    if (m_layout) ++m_layout->m_references;
    if (w->m_layout && --w->m_layout->m_references < 1) delete w->m_layout;
    w->m_layout = m_layout;
    if (m_relative) {
        if (!w->m_relative) w->m_relative = new float[4];
        std::memcpy(w->m_relative, m_relative, 4 * sizeof(float));
    }
    w->m_flags = m_flags;
    w->m_flags2 = (uint8_t)((w->m_flags2 & ~3) | (m_flags2 & 3));
    w->m_colour = m_colour;
    w->m_templateCount = m_templateCount;
    w->m_name = m_name;
    w->m_tooltip = m_tooltip;
    w->beginUpdate();
    for (const Widget* child : m_children) {
        Widget* c = child->clone();
        if (!c) continue;
        c->m_parent = w;
        w->m_children.push_back(c);
    }
    w->copyData(this);
    PropertyMap none(8);
    w->initialise(m_root, none);
    w->endUpdate(true);
    return w;
}

} // namespace gui
