#include "gui/scrollpane.h"
#include "gui/properties.h"

#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/scrollbar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gui {

Scrollpane::Scrollpane() { setFlag(AUTOSIZE, true); }

void Scrollpane::initialise(Root* root, const PropertyMap& properties) {
    readProperty(properties, getTypeName(), "showscrollbars", m_showScrollbars);
    readProperty(properties, getTypeName(), "fullsize", m_fullSize);
    m_vscroll = getTemplateWidget<Scrollbar>("_vscroll");
    m_hscroll = getTemplateWidget<Scrollbar>("_hscroll");
    Widget::initialise(root, properties);
    Widget* viewport = m_client;
    // Until the content is known the pane has none: moving children out
    // triggers layout passes that must not size the viewport as content.
    m_client = this;

    // The content made by an earlier initialise, by this pane or the one it
    // was copied from, is found where it was put. The viewport's own parts
    // may be unnamed plain widgets too, so neither a name nor the first place
    // tells it apart.
    Widget* content = viewport->getTemplateWidget((unsigned)m_contentPart);
    if (content && (content->getType() != Widget::staticType() || *content->getName())) content = nullptr;
    if (!content) {
        content = new Widget(getSize().x, getSize().y);
        content->markAsTemplateChild();
        content->setTangible(getTangible());
        while ((int)m_children.size() > m_templateCount) content->add(m_children[m_templateCount]);
        if (Layout* layout = viewport->getLayout()) {
            content->setLayout(layout);
            viewport->setLayout(nullptr);
        }
        // A "_client" shows the content over its own parts (a frame under it),
        // and the content takes the pointer before them. A pane that is its
        // own client puts it first, so that its bars stay on top of it.
        if (viewport == this)
            viewport->add(content, 0);
        else
            viewport->add(content);
        m_contentPart = content->getTemplateIndex();
    }
    m_client = content;
    if (m_vscroll) m_vscroll->eventChanged.bind(this, &Scrollpane::barChanged);
    if (m_hscroll) m_hscroll->eventChanged.bind(this, &Scrollpane::barChanged);
    // Sized as a resize sizes it: autosized content is measured at once
    if (isAutosize())
        updateAutosize();
    else
        setClientSize(content->getSize().x, content->getSize().y);
}

namespace {
// Whether a bar lies before what it scrolls on axis j, which starts at `at`.
// One held to the far side lies after it, also where a pane squeezed below
// the bar's room carried it past the start.
bool barBefore(const Widget* bar, int j, int at) {
    return ((bar->getAnchor() >> (4 * j)) & 15) != Widget::RIGHT && bar->getPosition()[j] <= at;
}

// Whether a widget stretched along an axis is given there the size it asks
// for: a parent that fits its children there takes it, and an autosized
// parent stretched there too asks for it in turn of its own parent. Any
// other parent keeps its size, and the widget the room that leaves it, as
// does a parent not yet placed in one of its own.
bool givenWhatItAsks(const Widget* w, int axis) {
    for (;;) {
        if (((w->getAnchor() >> (4 * axis)) & 15) != Widget::STRETCH) return false;
        Widget* owner = w->getParent(false);
        if (!owner) return false;
        if (owner->childrenFitter(axis)) return true;
        if (!owner->isAutosize()) return false;
        w = owner;
    }
}
} // namespace

Rect Scrollpane::getView() const {
    if (!hasContent()) return Rect(Point(0, 0), getSize());
    const Widget* viewport = getViewport();
    Rect view(Point(0, 0), viewport->getSize());
    if (viewport != this) return view;
    const Scrollbar* bars[2] = {m_hscroll, m_vscroll};
    for (int i = 0; i < 2; ++i) {
        const Scrollbar* bar = bars[i];
        if (!bar || !bar->isVisible()) continue;
        const int j = 1 - i, t = std::max(0, bar->getSize()[j]);
        if (barBefore(bar, j, 0)) view.position()[j] = t;
        view.size()[j] = std::max(0, layoutPixels((long long)view.size()[j] - t));
    }
    return view;
}

Point Scrollpane::getPreferredSize(const Point&) const {
    Point size = getSize();
    if (!hasContent() || !isAutosize()) return size;
    // Along a stretched axis the pane's size is its parent's to give: asking
    // for it back would keep an autosized parent from ever shrinking once it
    // grew. The pane asks for its content's own size there, in its frame.
    // The base measures the content as a client, framed in the pane's size
    // less the content's: the frame taken back off leaves the content's own
    const Point view = getView().size();
    const Point natural = Widget::getPreferredSize(view) - size + m_client->getSize();
    const int anchor = getAnchor();
    const bool stretched[2] = {(anchor & 15) == STRETCH, (anchor >> 4) == STRETCH};
    if (!stretched[0] && !stretched[1]) return size;
    // The frame is counted with the bars that content would show, not the
    // ones shown now: a parent asks while the content changes, before the
    // pane has settled its bars, and a bar still shown for content that went
    // would keep its room in the parent for good. Shown only as needed, no
    // bar shows along an axis the pane is given all of its content on, and
    // a bar across it shows when the content is wider than the view. The
    // frame is the pane's room less the viewport's, below nothing included:
    // a pane squeezed below its bars' room shows no view, yet needs its
    // frame and bars around its content all the same. A pane that is its
    // own viewport has no frame beside its bars.
    const Widget* viewport = getViewport();
    const Scrollbar* bars[2] = {m_hscroll, m_vscroll};
    int room[2] = {0, 0}; // what each bar takes off the view, across its axis
    Point bare(0, 0);
    if (viewport != this) bare = getSizeInRoom() - viewport->getSizeInRoom();
    for (int i = 0; i < 2; ++i) {
        if (!bars[i]) continue;
        room[i] = std::max(0, bars[i]->getSize()[1 - i]);
        if (bars[i]->isVisible() && viewport != this) bare[1 - i] -= room[i];
    }
    bool given[2];
    for (int i = 0; i < 2; ++i) given[i] = givenWhatItAsks(this, i);
    bool shows[2];
    for (int i = 0; i < 2; ++i)
        shows[i] = bars[i] && (m_showScrollbars || (!given[i] && natural[i] > size[i] - bare[i]));
    for (int i = 0; i < 2; ++i)
        if (stretched[i]) size[i] = natural[i] + bare[i] + (shows[1 - i] ? room[1 - i] : 0);
    return size;
}

void Scrollpane::draw() {
    Renderer* r = m_root ? m_root->getRenderer() : nullptr;
    if (!hasContent() || getViewport() != this || !r) {
        Widget::draw();
        return;
    }
    if (!isVisible() || m_rect.width < 1 || m_rect.height < 1) return;
    // No "_client" clips the content to the view here: the pane does, so that
    // it shows neither beside its bars nor in the square between them
    drawSkin();
    r->pushClip(m_rect);
    r->setTransform(m_transform);
    for (Widget* child : m_children) {
        const bool content = child == m_client;
        if (content) r->pushClip(getView());
        child->draw();
        if (content) r->popClip();
    }
    if (m_parent) r->setTransform(m_parent->getTransform());
    r->popClip();
}

Widget* Scrollpane::getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates,
                                bool checkBounds) {
    Widget* hit = Widget::getWidgetAt(local, typeId, ignoreTangible, includeTemplates, checkBounds);
    if (!hit || !hasContent() || getViewport() != this || !(hit == m_client || m_client->isAncestorOf(hit))) return hit;
    // The pointer finds the content only where it is drawn, in the view (its
    // far edges included, as in any widget). The content is the pane's first
    // part, the last one tried, so a point outside the view finds nothing.
    const Rect view = getView();
    const Point p = local - view.position();
    return p.x < 0 || p.y < 0 || p.x > view.width || p.y > view.height ? nullptr : hit;
}

void Scrollpane::setClientSize(int w, int h) {
    if (!hasContent()) return;
    // The pane's layout passes wait until the content and the bars are set.
    // Every change to the content reaches a pane that is its own viewport, and
    // a client or bar that passes its changes on (autosized and stretched)
    // reaches any pane: a pass halfway would size the content anew to its
    // children and lose the size given.
    UpdateHold held(this);
    const Point asked(w, h);
    fitContent(asked);
    // Showing a bar resizes the viewport, which would size the content anew
    const bool autosize = isAutosize();
    settleBars(asked);
    setBarRanges();
    if (autosize && !isAutosize()) setFlag(AUTOSIZE, true);
    held.release();
    // The offset is applied afresh each time, also over content of the same
    // size in a resized view: it is clamped to the new range, follows the
    // bars, and small content is centred in the new view
    scrolled();
}

// Full-size content is at least the view, and exactly as wide (or tall)
// when only the other axis has a bar. It is fitted again to the view each
// bar leaves, so that a bar that hides gives the content its room back
// rather than leaving it short of the view and centred in it.
void Scrollpane::fitContent(const Point& asked) {
    const Scrollbar* bars[2] = {m_hscroll, m_vscroll};
    Point size = asked;
    if (m_fullSize) {
        const Point v = getView().size();
        for (int i = 0; i < 2; ++i)
            if (size[i] < v[i] || (!bars[i] && bars[1 - i])) size[i] = v[i];
    }
    m_client->setSize(size);
}

// A bar that shows or hides takes its room from the other axis, or gives it
// back, and the content is fitted to the view it leaves
void Scrollpane::showBar(int i, bool need, const Point& asked) {
    Scrollbar* bars[2] = {m_hscroll, m_vscroll};
    Scrollbar* bar = bars[i];
    Widget* viewport = getViewport();
    const int j = 1 - i;
    setFlag(AUTOSIZE, false);
    const int d = need ? -bar->getSize()[j] : bar->getSize()[j];
    // A pane without a "_client" keeps the size its parent gave it
    // (sizing it would come back here): the bar's room comes off the
    // view inside it instead
    // The viewport and the other bar stretch with the pane: the bar's
    // room changes their margins, so they are given it as room, what
    // went below nothing in a pane too small for them kept
    if (viewport != this) {
        Point size = viewport->getSizeInRoom();
        size[j] += d;
        viewport->setSizeInRoom(size.x, size.y);
    }
    if (Scrollbar* other = bars[j]) {
        Point s = other->getSizeInRoom();
        s[j] += d;
        other->setSizeInRoom(s.x, s.y);
    }
    if (viewport != this && barBefore(bar, j, viewport->getPosition()[j])) {
        Point p = viewport->getPosition();
        p[j] -= d;
        viewport->setPosition(p);
    }
    bar->setVisible(need);
    fitContent(asked);
}

// Bars shown as needed are settled from none shown, whichever showed
// before: content that fits the whole view shows none, though each bar
// would need the other while both show. The bars are settled before
// either range is read, since each changes the other's view. A bar's
// need only grows as the other shows, so two passes settle them; the
// bound holds against bars of odd sizes from a file.
void Scrollpane::settleBars(const Point& asked) {
    const Scrollbar* bars[2] = {m_hscroll, m_vscroll};
    if (!m_showScrollbars)
        for (int i = 0; i < 2; ++i)
            if (bars[i] && bars[i]->isVisible()) showBar(i, false, asked);
    bool changed = true;
    for (int pass = 0; pass < 4 && changed; ++pass) {
        changed = false;
        for (int i = 0; i < 2; ++i) {
            if (!bars[i]) continue;
            const bool need = m_showScrollbars || getView().size()[i] < m_client->getSize()[i];
            if (need == bars[i]->isVisible()) continue;
            showBar(i, need, asked);
            changed = true;
        }
    }
}

void Scrollpane::setBarRanges() {
    Scrollbar* bars[2] = {m_hscroll, m_vscroll};
    for (int i = 0; i < 2; ++i) {
        Scrollbar* bar = bars[i];
        if (!bar) continue;
        const int view = getView().size()[i], extent = m_client->getSize()[i];
        bar->setRange(0, extent - view, 1);
        // Empty content shows the whole track rather than dividing by zero
        bar->setBlockSize(extent > 0 ? (float)view / (float)extent : 1.f);
    }
}

void Scrollpane::scrolled() {
    if (!hasContent()) return;
    Point offset;
    if (m_hscroll && m_vscroll) {
        offset = Point(m_hscroll->getValue(), m_vscroll->getValue());
    } else {
        const Point current = getOffset();
        const Point span = m_client->getSize() - getView().size();
        Scrollbar* bars[2] = {m_hscroll, m_vscroll};
        for (int i = 0; i < 2; ++i) {
            if (bars[i])
                offset[i] = bars[i]->getValue();
            else
                offset[i] = current[i] < 0 ? 0 : std::min(current[i], span[i]);
        }
    }
    setOffset(offset.x, offset.y, false);
    if (eventScrolled) eventScrolled(this);
}

void Scrollpane::setOffset(int x, int y, bool fromBars) {
    if (!hasContent()) return;
    if (m_vscroll) m_vscroll->setValue(y);
    if (m_hscroll) m_hscroll->setValue(x);
    if (!fromBars) {
        const Point content = m_client->getSize(), view = getView().size();
        if (content.x < view.x) x = content.x / 2 - view.x / 2;
        if (content.y < view.y) y = content.y / 2 - view.y / 2;
    }
    const Point origin = getView().position();
    UpdateHold held(this, getViewport() == this);
    m_client->setPosition(origin.x - x, origin.y - y);
}

void Scrollpane::ensureVisible(const Point& p) {
    if (!hasContent()) return;
    const Point view = getView().size();
    Point offset = getOffset();
    for (int i = 0; i < 2; ++i) {
        if (offset[i] < p[i] - view[i])
            offset[i] = p[i] - view[i];
        else if (offset[i] > p[i])
            offset[i] = p[i];
    }
    setOffset(offset.x, offset.y, false);
}

void Scrollpane::setShowScrollbars(bool show) {
    m_showScrollbars = show;
    setFullSize(m_fullSize);
}

void Scrollpane::setFullSize(bool full) {
    m_fullSize = full;
    if (isAutosize())
        updateAutosize();
    else
        setClientSize(m_client->getSize().x, m_client->getSize().y);
}

void Scrollpane::setSize(int width, int height) {
    Widget::setSize(width, height);
    if (isAutosize())
        updateAutosize();
    else
        setClientSize(m_client->getSize().x, m_client->getSize().y);
}

void Scrollpane::updateAutosize() {
    if (!hasContent() || !isAutosize()) return;
    Widget* content = m_client;
    content->beginUpdate();
    content->setAutosize(true);
    const Point view = getView().size();
    Point size = content->getPreferredSize(view);
    content->setAutosize(false);
    // Children that only stretch on an axis say nothing of the content's
    // size there: it takes the view's, rather than keep the largest size
    // anything ever gave it
    if (!content->getLayout())
        for (int a = 0; a < 2; ++a)
            if (content->childrenOnlyStretch(a)) size[a] = view[a];
    setClientSize(size.x, size.y);
    // The bars settled there may leave another view: such content takes
    // that one (a bar that hid gives it its room back). A view that follows
    // the content needs no bar across it, so a second pass settles it
    for (int pass = 0; pass < 2 && !content->getLayout(); ++pass) {
        const Point now = getView().size();
        Point again = size;
        for (int a = 0; a < 2; ++a)
            if (content->childrenOnlyStretch(a)) again[a] = now[a];
        if (again == size) break;
        size = again;
        setClientSize(size.x, size.y);
    }
    content->endUpdate(true);
}

bool Scrollpane::onMouseWheel(int delta) {
    if (Widget::onMouseWheel(delta)) return true;
    if (!hasContent()) return true;
    Widget* content = m_client;
    const int axis = content->getSize().y > getView().size().y ? 1 : 0;
    Scrollbar* bar = axis ? m_vscroll : m_hscroll;
    if (bar) {
        bar->setValue(bar->getValue() - delta * 10);
    } else {
        Point p = content->getPosition();
        p[axis] += delta * 10;
        content->setPosition(p);
    }
    scrolled();
    return true;
}

void Scrollpane::copyData(const Widget* source) {
    if (const Scrollpane* s = cast<Scrollpane>(source)) {
        m_showScrollbars = s->m_showScrollbars;
        m_fullSize = s->m_fullSize;
        m_contentPart = s->m_contentPart;
    }
}

} // namespace gui
