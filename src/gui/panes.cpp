#include "gui/panes.h"
#include "gui/properties.h"

#include "gui/button.h"
#include "gui/font.h"
#include "gui/skin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace gui {

// ---- tabbed pane ----

void TabbedPane::initialise(Root* root, const PropertyMap& properties) {
    const bool first = m_pages == nullptr;
    Widget::initialise(root, properties);
    m_tabStrip = getTemplateWidget<Widget>("_tabstrip");
    Widget* pages = getTemplateWidget<Widget>("_client");
    m_pages = pages ? pages : this;
    // The tabs are clones of "_tab" and keep its name: loaded again (an
    // element's own properties after its template's), the pane keeps the
    // template it found first rather than take a tab for it where the strip
    // comes before the template's place
    if (first) m_tabTemplate = getTemplateWidget<Button>("_tab");
    if (m_tabTemplate) m_tabTemplate->setVisible(false);
    m_client = m_pages;
    if (m_tabStrip)
        for (int i = 0; i < m_tabStrip->getTemplateCount(); ++i)
            if (Button* tab = cast<Button>(m_tabStrip->getTemplateWidget((unsigned)i)))
                tab->eventPressed.bind(this, &TabbedPane::tabPressed);

    if (first) {
        if (m_current < 0) m_current = 0;
        // Children given before the parts were known (a gui file adds them
        // before loading the pane) become pages with tabs like later ones.
        std::vector<Widget*> early;
        for (size_t i = m_templateCount; i < m_children.size(); ++i)
            if (m_pages != this) early.push_back(m_children[i]);
        for (Widget* child : early) {
            Widget::remove(child);
            addTab(child->getName(), child, -1);
        }
        if (m_pages == this && m_tabTemplate && m_tabStrip) {
            const int tabs = m_tabStrip->getTemplateCount() - (templateInStrip() ? 1 : 0);
            // Each page goes back where it was, so none comes before the
            // selection: they are put back unselected
            const int current = m_current;
            m_current = -1;
            for (int i = tabs; i < getPageCount(); ++i) {
                Widget* page = getPage(i);
                Widget::remove(page);
                addTab(page->getName(), page, i);
            }
            m_current = current;
        }
        // Pages that came before the pane knew its parts (a file's, or a
        // copy's) show as they came, tabs or none: the current one alone shows
        for (int i = 0; i < getPageCount(); ++i) getPage(i)->setVisible(i == m_current);
        markCurrentTab();
    }

    const char* tab = properties.get("tab");
    if (tab) {
        const int byName = getPageIndex(tab);
        int index = byName;
        if (byName < 0) readProperty(properties, getTypeName(), "tab", index);
        selectTab(index);
    } else if (m_current < 0) {
        m_current = 0;
    }
}

void TabbedPane::add(Widget* child, int index) {
    if (m_pages && !child->isTemplateChild())
        addTab(child->getName(), child, -1);
    else
        Widget::add(child, index);
}

bool TabbedPane::remove(Widget* child) {
    for (int i = 0; i < getPageCount(); ++i)
        if (getPage(i) == child) {
            removeTab(i, false);
            return true;
        }
    return Widget::remove(child);
}

bool TabbedPane::templateInStrip() const { return m_tabTemplate && m_tabTemplate->getParent(true) == m_tabStrip; }

int TabbedPane::getPageCount() const {
    if (!m_pages) return 0;
    // The pane's own client pointer follows the selected page, so count its list directly
    return m_pages == this ? (int)m_children.size() - m_templateCount : m_pages->getWidgetCount();
}

Widget* TabbedPane::getPage(int index) const {
    if (!m_pages || index < 0 || index >= getPageCount()) return nullptr;
    // The pages widget's own list: its client pointer is not redirected
    return m_pages == this ? m_children[m_templateCount + index] : m_pages->getWidget((unsigned)index);
}

int TabbedPane::getPageIndex(const char* name) const {
    if (!name || !*name) return -1;
    for (int i = 0; i < getPageCount(); ++i)
        if (strcmp(getPage(i)->getName(), name) == 0) return i;
    return -1;
}

const char* TabbedPane::getPageName(int index) const {
    const Widget* page = getPage(index);
    return page ? page->getName() : nullptr;
}

Button* TabbedPane::getTab(int index) const {
    if (!m_tabStrip || index < 0 || index >= getPageCount()) return nullptr;
    return cast<Button>(m_tabStrip->getTemplateWidget((unsigned)(index + (templateInStrip() ? 1 : 0))));
}

Widget* TabbedPane::addTab(const char* name, Widget* page, int index) {
    if (!m_pages) m_pages = this;
    const int count = getPageCount();
    if (index < 0 || index > count) index = count;
    if (!page) page = new Widget();
    if (m_pages == this) {
        // Our own list: the client pointer may be on a page
        Widget* client = m_client;
        m_client = this;
        Widget::add(page, index);
        m_client = client;
    } else {
        m_pages->add(page, index);
    }
    page->setPosition(0, 0);
    // The page fills the pages' room, also where it went below nothing, so
    // that it comes back with it
    const Point room = m_pages->getSizeInRoom();
    page->setSizeInRoom(room.x, room.y);
    page->setAnchor(0x33);
    page->setName(name);
    // A page put in at or before the selected one moves the selection's index
    // along with its page; with no page selected, the page at the current
    // index is the one to show, as the first page is when the pane loads.
    if (index <= m_current && m_current < count) ++m_current;
    page->setVisible(index == m_current);

    if (m_tabTemplate && m_tabStrip) {
        Button* tab = cast<Button>(m_tabTemplate->clone());
        if (tab) {
            tab->setCaption(name);
            tab->eventPressed.bind(this, &TabbedPane::tabPressed);
            tab->setVisible(true);
            tab->setSelected(page->isVisible());
            if (m_autoTabWidth) {
                // Measured in the tab's own font; a tab without one keeps its width
                const Skin* skin = tab->getSkin();
                if (const Font* font = skin ? skin->getFont() : nullptr)
                    tab->setSize(font->getTextSize(name ? name : "X", (float)skin->getFontSize()).x + 6,
                                 tab->getSize().y);
            }
            m_tabStrip->add(tab, index + (templateInStrip() ? 1 : 0));
        }
        layoutTabs();
    }
    markCurrentTab();
    return page;
}

void TabbedPane::removeTab(int index, bool deletePage) {
    if (index < 0 || index >= getPageCount()) return;
    Widget* page = getPage(index);
    Button* tab = getTab(index);
    if (m_client == page) m_client = m_pages;
    if (m_pages == this)
        Widget::remove(page);
    else
        m_pages->remove(page);
    if (deletePage) delete page;
    if (tab) {
        tab->removeFromParent();
        delete tab;
    }
    // Keep the current index on the page it named; a removed selection
    // leaves none, so any page can be selected again.
    if (index == m_current)
        m_current = -1;
    else if (index < m_current)
        --m_current;
    if (m_tabTemplate && m_tabStrip) layoutTabs();
    markCurrentTab();
}

void TabbedPane::selectTab(int index) {
    if (index == m_current || index < 0 || index >= getPageCount()) return;
    if (Widget* old = getPage(m_current)) {
        old->setVisible(false);
        if (Button* tab = getTab(m_current)) tab->setSelected(false);
    }
    Widget* page = getPage(index);
    page->setVisible(true);
    if (Button* tab = getTab(index)) tab->setSelected(true);
    m_current = index;
    m_client = page;
    if (eventTabChanged) eventTabChanged(this);
}

void TabbedPane::tabPressed(Button* tab) {
    Widget* w = tab;
    while (w && w->getParent(true) != m_tabStrip) w = w->getParent(true);
    if (!w) return;
    selectTab(w->getTemplateIndex() - (templateInStrip() ? 1 : 0));
}

// A strip may hold its tabs from the start, as buttons of its own rather
// than clones of "_tab": page i's tab is the strip's part i all the same, and
// it is selected exactly while page i is the current one
void TabbedPane::markCurrentTab() {
    for (int i = 0; i < getPageCount(); ++i)
        if (Button* tab = getTab(i)) tab->setSelected(i == m_current);
}

void TabbedPane::layoutTabs() {
    if (!m_tabStrip) return;
    Point at = m_tabTemplate ? m_tabTemplate->getPosition() : Point(0, 0);
    for (int i = 0; i < m_tabStrip->getTemplateCount(); ++i) {
        Widget* tab = m_tabStrip->getTemplateWidget((unsigned)i);
        if (!tab->isVisible()) continue;
        tab->setPosition(at);
        at.x += tab->getSize().x;
    }
}

// ---- collapsible pane ----

void CollapsePane::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    m_header = getTemplateWidget<Button>("_header");
    m_check = getTemplateWidget<Checkbox>("_check");
    m_state = getTemplateWidget<Widget>("_state");
    Checkbox* state = cast<Checkbox>(m_state);
    if (state && state->isTangibleInTree())
        state->eventChanged.bind([this](Button*) { toggle(); });
    else if (Checkbox* header = cast<Checkbox>(m_header))
        header->eventChanged.bind([this](Button*) { toggle(); });
    else if (m_header)
        m_header->eventPressed.bind([this](Button*) { toggle(); });
    if (m_check) m_check->eventChanged.bind(this, &CollapsePane::checked);
    if (const char* caption = properties.get("caption")) setCaption(caption);
    // A fold that comes folded (a copy of a folded one) keeps the frame and
    // the anchor it folded from; unfolded, it takes them as they are now
    const bool folded = m_collapsed;
    bool collapsed = m_collapsed;
    readProperty(properties, getTypeName(), "collapsed", collapsed);
    if (!folded) {
        m_savedAnchor = m_anchor;
        keepFrame();
    }
    if (!folded || !collapsed) setExpanded(!collapsed);
}

void CollapsePane::setExpanded(bool expand) {
    m_collapsed = !expand;
    if (m_client == this) return;
    Widget* client = m_client;
    // Holds begun here are let go here; one a caller began stays the caller's
    UpdateHold clientHold(client);
    // Folding and unfolding are the fold's own sizes, none given from outside
    const Point given = m_sizeGiven;
    if (expand)
        unfold();
    else if (m_header)
        fold();
    m_sizeGiven = given;
    client->setVisible(expand);
    if (clientHold.began()) {
        clientHold.release();
        client->refreshLayout();
    }
    if (m_state) m_state->setSelected(expand);
    if (Widget* parent = getParent(false); parent && !parent->isUpdating()) parent->refreshLayout();
}

void CollapsePane::setSize(int width, int height) {
    // The fractions a relative fold is placed by are of its unfolded
    // rectangle; any other parent that sizes a folded fold (a split pane
    // filling a pane's room) gives it its size
    if (m_collapsed && m_relative && m_header && m_client != this && (m_anchor >> 4) != STRETCH)
        height = m_header->getPosition().y + m_header->getSize().y;
    Widget::setSize(width, height);
}

void CollapsePane::unfold() {
    m_client->setAnchor(0);
    Point size = unfoldedSize();
    const int own = size.y;
    if ((m_anchor >> 4) != STRETCH && m_savedAnchor == 0x33 && m_foldedGap && stretchesInParent()) {
        if (Widget* fitter = heightFitter())
            growParentToHold(size, fitter);
        else
            size.y = heightAboveGap();
    }
    // A relative pane, placed by its fractions, takes back the height it
    // folded from, as far as its parent, which may have shrunk meanwhile,
    // holds it where it stretches down. Fractions are of the parent's size,
    // not of a room squeezed below it
    if (m_relative && m_parent && (m_savedAnchor >> 4) == STRETCH)
        size.y = std::min(size.y, m_parent->getSize().y - m_rect.y);
    // Anchored back first: a pane stretching both ways does not size
    // itself to its content on the way
    if (m_savedAnchor) m_anchor = m_savedAnchor;
    // A pane of its own height takes back the height it had, which showed
    // what it showed of its header; one stretched down keeps the header in sight
    setSizeInRoom(size.x, size.y, (m_anchor >> 4) == STRETCH ? headerInSight(own) : Point(0, 0));
    fitClientToFrame();
}

// The client kept its size while folded: the pane takes it back with the
// remembered frame around it, except along the axes on which the folded
// pane kept stretching with its parent
Point CollapsePane::unfoldedSize() const {
    Point size = m_client->getSizeInRoom() + Point(m_margins[2], m_margins[3]);
    if ((m_anchor & 15) == STRETCH) size.x = getSizeInRoom().x;
    if ((m_anchor >> 4) == STRETCH) size.y = getSizeInRoom().y;
    return size;
}

// A parent that fits its height to its content only shrank because this
// pane folded: the parent grows to hold the pane at its own height and the
// gap below it again, by its anchor as it shrank. The pane stretches both
// ways again first, keeping its gap in the room the parent has now, and
// grows with the parent: whoever measures the parent as it grows (a scroll
// pane around it) finds the pane as it stays, not stretched across only
// with its folded height's room
void CollapsePane::growParentToHold(const Point& size, Widget* grown) {
    Widget* owner = getParent(false);
    UpdateHold ownerHold(owner);
    m_anchor = m_savedAnchor;
    const int above = heightAboveGap();
    setSizeInRoom(size.x, above);
    grown->setSizeAnchored(grown->getSize() + Point(0, size.y - above));
    if (ownerHold.began()) {
        ownerHold.release();
        owner->refreshLayout();
    }
}

// Folded, it stopped stretching down: it ends as far above its parent's
// bottom edge as it did, however the parent changed. The edge is the
// room's, which a parent squeezed below nothing keeps as it grows back.
int CollapsePane::heightAboveGap() const { return m_parent->getSizeInRoom().y - m_rect.y - *m_foldedGap; }

// However little room the parent has left, the header just clicked shows as
// far as the parent shows, and as far as the pane's own height showed it
// before it folded (a pane shorter than its header comes back as short): the
// room keeps what that adds
Point CollapsePane::headerInSight(int height) const {
    Point least(0, 0);
    if (m_header && m_parent) {
        const int header = std::min(m_header->getPosition().y + m_header->getSize().y, height);
        least.y = std::clamp(m_parent->getSize().y - m_rect.y, 0, std::max(header, 0));
    }
    return least;
}

void CollapsePane::fitClientToFrame() {
    m_client->setAnchor(0x33);
    m_client->setPosition(m_margins[0], m_margins[1]);
    m_client->setSizeInRoom(getSizeInRoom().x - m_margins[2], getSizeInRoom().y - m_margins[3]);
}

void CollapsePane::fold() {
    keepFrame();
    m_client->setAnchor(0);
    keepPlaceInParent();
    Point size = m_header->getPosition() + m_header->getSize();
    // Folded, it stretches on as it did, but not down both ways: its client
    // keeps its size meanwhile, stretching only along with it
    if (m_anchor == 0x33) m_anchor = 3;
    if ((m_anchor & 15) == STRETCH) {
        size.x = getSize().x;
        m_client->setAnchor(3);
    }
    if ((m_anchor >> 4) == STRETCH) {
        size.y = getSize().y;
        m_client->setAnchor(0x30);
    }
    setSize(size);
}

// The anchor to take back, and for a pane stretched both ways the gap to its
// parent's bottom edge it unfolds to
void CollapsePane::keepPlaceInParent() {
    m_savedAnchor = m_anchor;
    m_foldedGap.reset();
    if (m_anchor == 0x33 && stretchesInParent())
        m_foldedGap = m_parent->getSizeInRoom().y - m_rect.y - getSizeInRoom().y;
}

// The frame is taken between the rooms: a client squeezed below nothing
// shows as nothing, and measured by that the frame would come back thinner
void CollapsePane::keepFrame() {
    const Rect r = getClientRect();
    const Point frame = getSizeInRoom() - m_client->getSizeInRoom();
    m_margins[0] = r.x;
    m_margins[1] = r.y;
    m_margins[2] = frame.x;
    m_margins[3] = frame.y;
}

bool CollapsePane::stretchesInParent() const { return m_parent && !m_parent->getLayout() && !m_relative; }

// The widget holding this pane in its client says which fits that client's
// height: itself, autosized and not stretched down, with the client
// stretched in it; a scroll pane's content or a scale box's inside, which
// fit their children alone, however the pane around them is anchored
Widget* CollapsePane::heightFitter() const {
    Widget* owner = getParent(false);
    if (!owner || owner->getClient() != m_parent) return nullptr;
    // Only what fits the client itself: where the owner stretches down, the
    // widget that fits it further up sizes the owner, and the fold keeps its
    // gap in the room it is given
    Widget* fitter = owner->childrenFitter(1);
    return fitter && !fitter->isAncestorOf(owner) ? fitter : nullptr;
}

void CollapsePane::childChanged(Widget* child) {
    if (!m_collapsed)
        Widget::childChanged(child);
    else if (!isUpdating())
        refreshLayout();
}

void CollapsePane::updateAutosize() {
    const Point before = getSize();
    if (!m_collapsed) Widget::updateAutosize();
    if (getSize() != before)
        if (Widget* parent = getParent(false))
            if (!parent->isUpdating()) parent->refreshLayout();
}

void CollapsePane::copyData(const Widget* source) {
    if (const CollapsePane* c = cast<CollapsePane>(source)) {
        m_savedAnchor = c->m_savedAnchor;
        m_collapsed = c->m_collapsed;
        std::copy(c->m_margins, c->m_margins + 4, m_margins);
        m_foldedGap = c->m_foldedGap;
    }
}

void CollapsePane::setCaption(const char* text) {
    if (m_header) m_header->setCaption(text);
}

const char* CollapsePane::getCaption() const { return m_header ? m_header->getCaption() : ""; }

void CollapsePane::setChecked(bool on) {
    if (m_check) m_check->setChecked(on);
}

bool CollapsePane::isChecked() const { return m_check && m_check->isChecked(); }

void CollapsePane::checked(Button*) {
    if (eventChecked) eventChecked(this, m_check->isChecked());
}

// ---- split pane ----

namespace {

// Sash places are worked out in 64 bits: a hundred sashes as thick as a file
// can make them, or as thin below zero, pass the int range. What goes back
// into a sash is held by layoutPixels.
using Wide = long long;

// The sash template's name, which its clones keep
const char* const SASH = "_sash";

bool isSash(const Widget* w) { return strcmp(w->getName(), SASH) == 0; }

} // namespace

int SplitPane::sashCount() const {
    // The sashes lead this pane's own parts; after them come the few others
    // the file gave (a "_client"), so counting those from the back is cheap
    int count = m_templateCount;
    while (count > 0 && !isSash(m_children[count - 1])) --count;
    return count;
}

Widget* SplitPane::getSash(int index) const { return index >= 0 && index < sashCount() ? m_children[index] : nullptr; }

int SplitPane::thickness() const {
    // The template is the first sash, whichever that is now; a file's
    // negative extent draws nothing, so the sashes are as thin as they can be
    const int count = sashCount();
    return count > 0 ? std::max(0, m_children[0]->getSize()[axis()]) : 0;
}

int SplitPane::spacing() const {
    // Sashes that draw nothing still lie a pixel apart, so that the pointer
    // can find each one
    return std::max(1, thickness());
}

void SplitPane::setAlong(Widget* w, int position) {
    Point p = w->getPosition();
    p[axis()] = position;
    w->setPosition(p);
}

Point SplitPane::clientOffset() const {
    Wide x = 0, y = 0;
    for (const Widget* w = m_client; w && w != this; w = w->getParent(true)) {
        x += w->getPosition().x;
        y += w->getPosition().y;
    }
    return Point(layoutPixels(x), layoutPixels(y));
}

Rect SplitPane::area() const {
    // As much of the client as lies in this pane, where it can be seen
    const Point at = clientOffset(), size = m_client->getSize();
    Rect r;
    for (int i = 0; i < 2; ++i) {
        const Wide from = std::max(0, at[i]), to = std::min<Wide>(getSize()[i], (Wide)at[i] + size[i]);
        r.position()[i] = layoutPixels(from);
        r.size()[i] = layoutPixels(std::max<Wide>(0, to - from));
    }
    return r;
}

int SplitPane::paneStart(int i) const {
    return layoutPixels((Wide)getWidget((unsigned)i)->getPosition()[axis()] + clientOffset()[axis()]);
}

void SplitPane::clampSashes() {
    const int n = getPaneCount(), s = spacing();
    const int sashes = std::min(sashCount(), n - 1);
    if (sashes < 1) return;
    UpdateHold held(this);
    const Rect room = area();
    Wide lo = room.position()[axis()], hi = lo + room.size()[axis()] - (Wide)(n - 1) * s;
    for (int i = 0; i < sashes; ++i) {
        Widget* sash = m_children[i];
        const Wide p = std::clamp((Wide)sash->getPosition()[axis()], lo, std::max(lo, hi));
        setAlong(sash, layoutPixels(p));
        lo = p + s;
        hi += s;
    }
}

void SplitPane::addSash(Widget* sash) {
    // Into this pane's own parts: the widget's add puts parts into the client
    Widget* client = m_client;
    m_client = this;
    Widget::add(sash, sashCount());
    m_client = client;
    sash->eventMouseDown.bind(this, &SplitPane::pressSash);
    sash->eventMouseMove.bind(this, &SplitPane::dragSash);
}

Widget* SplitPane::makeSash() {
    // A clone of the first sash, or a plain one when every sash was taken away
    Widget* sash = nullptr;
    if (sashCount() > 0) {
        sash = m_children[0]->clone();
        sash->setPosition(m_children[0]->getPosition());
    } else {
        sash = new Widget(4, 4);
        sash->setName(SASH);
    }
    sash->markAsTemplateChild();
    addSash(sash);
    return sash;
}

void SplitPane::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    // A "_client" that is a split pane itself would lay the panes out a
    // second time, between sashes of its own: this pane holds them, and that
    // one stays a part of it
    if (m_client != this && cast<SplitPane>(m_client)) m_client = this;
    readProperty(properties, getTypeName(), "min", m_min, -MAX_SIZE, MAX_SIZE);
    if (const char* v = properties.get("resize")) {
        if (strcmp(v, "first") == 0) m_resize = FIRST;
        if (strcmp(v, "last") == 0) m_resize = LAST;
    }
    if (const char* v = properties.get("orientation"))
        if (strcmp(v, "horizontal") == 0) m_orientation = 0;
    bool laidOut = false;
    {
        UpdateHold held(this);
        laidOut = held.began();
        placeSashes();
    }
    if (laidOut) refreshLayout();
}

void SplitPane::placeSashes() {
    // Every part named as a sash is one, wherever the file gave it: after
    // other parts, or inside any of them. Each joins the sashes at the front
    // of this pane's own parts, in the order given, and keeps its place.
    std::vector<Widget*> found;
    const std::function<void(Widget*)> gather = [&](Widget* owner) {
        for (int i = 0; i < owner->getTemplateCount(); ++i) {
            Widget* part = owner->getTemplateWidget((unsigned)i);
            // A split pane part's sashes are its own
            if (isSash(part))
                found.push_back(part);
            else if (!cast<SplitPane>(part))
                gather(part);
        }
    };
    gather(this);
    std::vector<Point> at;
    for (Widget* sash : found) {
        Point p = sash->getPosition();
        for (const Widget* w = sash->getParent(true); w && w != this; w = w->getParent(true)) p = p + w->getPosition();
        at.push_back(p);
    }
    for (Widget* sash : found) sash->getParent(true)->Widget::remove(sash);
    for (size_t i = 0; i < found.size(); ++i) {
        found[i]->setPosition(at[i]);
        addSash(found[i]);
    }
    m_placed = true;
    arrangePanes();
    // Panes given before loading have no sashes of their own yet
    const int n = getPaneCount();
    countSashes(n);
    fitSashes();
    const int sashes = sashCount();
    if (n >= 1) {
        for (int i = 0; i < n - 1 && i < sashes; ++i) {
            Widget* pane = getWidget((unsigned)i);
            Point p(0, 0);
            p[axis()] = layoutPixels((Wide)paneStart(i) + pane->getSize()[axis()]);
            m_children[i]->setPosition(p);
        }
        clampSashes();
    }
}

bool SplitPane::sashesStale() const {
    if (!m_placed) return false;
    // Panes added or removed through the widget whose client this pane is
    // come in without this pane's add or remove, and one removed and another
    // added in one hold leave the count as it was: a pane not yet arranged
    // is new
    const int n = getPaneCount();
    if (sashCount() != std::max(1, n - 1) || m_children[0]->isVisible() != (n >= 2)) return true;
    for (int i = 0; i < n; ++i)
        if (!getWidget((unsigned)i)->isArranged()) return true;
    return false;
}

void SplitPane::arrangePanes() {
    const int n = getPaneCount();
    for (int i = 0; i < n; ++i) getWidget((unsigned)i)->markArranged();
    m_heldPanes = m_heldPanes || n > 0;
}

void SplitPane::countSashes(int n) {
    const int want = std::max(1, n - 1);
    while (sashCount() < want) makeSash();
    // Sashes are alike: the spare ones go from the back, the first stays as
    // the template
    while (sashCount() > want) {
        Widget* sash = m_children[sashCount() - 1];
        Widget::remove(sash);
        delete sash;
    }
}

std::vector<Wide> SplitPane::keptRooms(std::vector<bool>& placed) const {
    const int n = getPaneCount(), t = thickness();
    const Rect client = area();
    const Wide start = client.position()[axis()], extent = client.size()[axis()];
    // The panes this pane arranged before, in their order
    std::vector<int> kept;
    for (int i = 0; i < n; ++i)
        if (getWidget((unsigned)i)->isArranged()) kept.push_back(i);
    // The first panes given to a split pane that never held one lie where
    // they were placed, as a file places them, also those the file gives
    // through the widget whose client this pane is; once it has held panes,
    // those that come after every one went take their room as one by one
    if (kept.empty() && !m_heldPanes)
        for (int i = 0; i < n; ++i) kept.push_back(i);
    // Each kept pane runs from where it starts to just before the next kept
    // one (the first from the start, the last to the end): a removed pane's
    // room, with its sash, goes to the pane before it, the first pane's to
    // the one after it
    std::vector<Wide> room(n, 0);
    placed.assign(n, false);
    for (size_t k = 0; k < kept.size(); ++k) {
        const Wide from = k == 0 ? start : paneStart(kept[k]);
        const Wide to = k + 1 < kept.size() ? (Wide)paneStart(kept[k + 1]) - t : start + extent;
        room[kept[k]] = std::max<Wide>(0, to - from);
        placed[kept[k]] = true;
    }
    return room;
}

void SplitPane::shareWithNew(std::vector<Wide>& room, std::vector<bool>& placed, int i, Wide extent, int t) {
    // A new pane gets an equal share of the room, and the panes already
    // placed give it up, with the new sash, in proportion to what each has
    // beyond a pixel: every pane that had room keeps some wherever there is
    // a pixel for each. The first pane of all takes the whole room.
    const int n = (int)room.size(), count = (int)std::count(placed.begin(), placed.end(), true);
    placed[i] = true;
    const Wide total = std::max<Wide>(0, extent - (Wide)count * t);
    room[i] = count == 0 ? extent : total / (count + 1);
    if (count == 0) return;
    Wide left = total - room[i], reserved = 0, above = 0;
    for (int j = 0; j < n; ++j)
        if (placed[j] && j != i) reserved += std::min<Wide>(1, room[j]);
    const bool pixel = left >= reserved;
    for (int j = 0; j < n; ++j)
        if (placed[j] && j != i) above += room[j] - (pixel ? std::min<Wide>(1, room[j]) : 0);
    left -= pixel ? reserved : 0;
    // What no pane can take beyond its pixel stays with the new one
    if (above == 0) {
        room[i] += left;
        left = 0;
    }
    Wide sum = 0, given = 0;
    for (int j = 0; j < n; ++j) {
        if (!placed[j] || j == i) continue;
        const Wide keep = pixel ? std::min<Wide>(1, room[j]) : 0;
        sum += room[j] - keep;
        const Wide upTo = above == 0 ? 0 : (Wide)((__int128)left * sum / above);
        room[j] = keep + upTo - given;
        given = upTo;
    }
}

void SplitPane::placeSashesByRoom(const std::vector<Wide>& room) {
    const int n = (int)room.size(), t = thickness();
    UpdateHold held(this);
    countSashes(n);
    fitSashes();
    Wide cursor = area().position()[axis()];
    for (int i = 0; i < n - 1; ++i) {
        cursor += room[i];
        setAlong(m_children[i], layoutPixels(cursor));
        cursor += t;
    }
    clampSashes();
}

void SplitPane::matchSashes() {
    std::vector<bool> placed;
    std::vector<Wide> room = keptRooms(placed);
    const Wide extent = area().size()[axis()];
    for (int i = 0; i < (int)room.size(); ++i)
        if (!placed[i]) shareWithNew(room, placed, i, extent, thickness());
    placeSashesByRoom(room);
    arrangePanes();
}

bool SplitPane::fitSashes() {
    // Every sash between two panes shows, as thick as the template, across
    // the whole client from its near side: just where the pointer finds it
    const int n = getPaneCount(), sashes = sashCount(), a = axis(), t = thickness();
    const Rect client = area();
    const int room = std::max(0, client.size()[1 - a]);
    bool changed = false;
    for (int i = 0; i < sashes; ++i) {
        Widget* sash = m_children[i];
        const Rect before = sash->getRect();
        const bool shown = sash->isVisible();
        sash->setVisible(i < n - 1);
        if (sash->isVisible()) {
            Point p = sash->getPosition(), s = sash->getSize();
            p[1 - a] = client.position()[1 - a];
            s[a] = t;
            s[1 - a] = room;
            sash->setPosition(p);
            sash->setSize(s);
        }
        changed = changed || shown != sash->isVisible() || !(before == sash->getRect());
    }
    return changed;
}

void SplitPane::refreshLayout() {
    const int n = getPaneCount();
    bool moved = false;
    {
        UpdateHold held(this);
        // This pane places its panes itself: a layout given to it, or to its
        // client, would stack the sashes among them and size it by them
        if (getLayout()) setLayout(nullptr);
        if (sashesStale()) matchSashes();
        if (m_placed) moved = fitSashes();
    }
    if (n >= 1 && m_placed) {
        const int a = axis(), t = thickness();
        const int sashes = std::min(sashCount(), n - 1);
        const Rect client = area();
        const Wide start = client.position()[a], extent = client.size()[a];
        const Point offset = clientOffset();
        // Each pane or sash that moves tells this pane, whose pass would then
        // place every pane again: here, and wherever it moves its own
        // children, it holds those passes and lays out once
        UpdateHold held(this);
        Wide cursor = start;
        for (int i = 0; i < n; ++i) {
            Widget* pane = getWidget((unsigned)i);
            const Widget* sash = i < sashes ? m_children[i] : nullptr;
            const Wide end = sash ? sash->getPosition()[a] : start + extent;
            // Across all of the client, in its own frame
            Point p = client.position(), s = client.size();
            p[a] = layoutPixels(cursor - offset[a]);
            p[1 - a] = layoutPixels((Wide)p[1 - a] - offset[1 - a]);
            s[a] = layoutPixels(std::max<Wide>(0, end - cursor));
            const Rect before = pane->getRect();
            // A pane that sizes itself to its content would leave its room
            // the moment it is placed: in a split pane it fills its room
            if (pane->isAutosize() && pane->getAnchor() != 0x33) pane->setAnchor(0x33);
            pane->setPosition(p);
            pane->setSize(s);
            moved = moved || !(before == pane->getRect());
            cursor = end + t;
        }
    }
    // What the panes held back: an autosized pane stretched with its parent
    // passes a change of its children on to that parent
    if (moved && !isUpdating() && isAutosize() && ((m_anchor & 15) == STRETCH || (m_anchor >> 4) == STRETCH))
        if (Widget* parent = getParent(false)) parent->childChanged(this);
}

bool SplitPane::sharesHold(int n, Wide start) const {
    // However long the client is now: a parent that fits this pane may size
    // it again as the resize goes on, before the sashes are placed for it
    if ((int)m_shares.size() != n || (int)m_sharedAt.size() != n - 1) return false;
    for (int i = 0; i < n - 1; ++i)
        if (m_children[i]->getPosition()[axis()] - start != m_sharedAt[i]) return false;
    return true;
}

void SplitPane::rememberShares(int n) {
    const int a = axis();
    const Rect was = area();
    const Wide from = was.position()[a], before = was.size()[a];
    // The sashes lie by what they were when the resizes began: each pane's
    // extent (proportional), or where the sashes lay in the client and how
    // long it was (first, last). These hold while only resizes move the sashes, so
    // that a resize and its inverse leave them where they were, however far
    // a clamp pushed them in between, and a share is never lost to rounding.
    if (sharesHold(n, from)) return;
    m_shares.resize(n);
    if (m_resize == PROPORTIONAL) {
        for (int i = 0; i < n; ++i) m_shares[i] = std::max(0, getWidget((unsigned)i)->getSize()[a]);
    } else {
        for (int i = 0; i < n - 1; ++i) m_shares[i] = m_children[i]->getPosition()[a] - from;
        m_shares[n - 1] = before;
    }
    m_sharedAt.resize(n - 1);
    for (int i = 0; i < n - 1; ++i) m_sharedAt[i] = m_children[i]->getPosition()[a] - from;
}

void SplitPane::keepSashThickness(int t) {
    // A sash stretched along the axis by its anchor keeps its thickness
    const int a = axis();
    for (int i = 0, count = sashCount(); i < count; ++i) {
        Widget* sash = m_children[i];
        Point size = sash->getSize();
        if (size[a] == t || size[a] < 0) continue;
        size[a] = t;
        sash->setSize(size);
    }
}

void SplitPane::placeSashesByShares(int n) {
    // Set along the axis from the shares alone: a sash anchored there has
    // just been moved by the widget's resize as well
    const int a = axis(), t = thickness();
    const Rect client = area();
    const Wide start = client.position()[a], extent = client.size()[a];
    UpdateHold held(this);
    if (m_resize == PROPORTIONAL) {
        Wide sum = 0;
        for (Wide w : m_shares) sum += w;
        std::vector<Wide> weights = m_shares;
        if (sum == 0) {
            std::fill(weights.begin(), weights.end(), 1);
            sum = n;
        }
        const Wide room = extent - (Wide)(n - 1) * t;
        Wide cumulative = 0;
        for (int i = 0; i < n - 1; ++i) {
            cumulative += weights[i];
            setAlong(m_children[i], layoutPixels(start + (Wide)((__int128)cumulative * room / sum) + (Wide)t * i));
        }
    } else {
        const Wide change = m_resize == FIRST ? extent - m_shares[n - 1] : 0;
        for (int i = 0; i < n - 1; ++i) setAlong(m_children[i], layoutPixels(start + m_shares[i] + change));
    }
    clampSashes();
    m_sharedAt.resize(n - 1);
    const Wide now = area().position()[a];
    for (int i = 0; i < n - 1; ++i) m_sharedAt[i] = m_children[i]->getPosition()[a] - now;
}

void SplitPane::setSize(int width, int height) {
    if (sashesStale()) matchSashes();
    const int n = getPaneCount(), t = thickness();
    const bool sashed = n >= 2 && sashCount() >= n - 1;
    if (sashed) rememberShares(n);
    Widget::setSize(width, height);
    keepSashThickness(t);
    if (sashed) placeSashesByShares(n);
    refreshLayout();
}

void SplitPane::copyData(const Widget* source) {
    if (const SplitPane* s = cast<SplitPane>(source)) {
        m_orientation = s->m_orientation;
        m_min = s->m_min;
        m_resize = s->m_resize;
        m_heldPanes = s->m_heldPanes;
    }
}

void SplitPane::pressSash(Widget* sash, const Point& p, int) {
    m_grab = p[axis()];
    m_dragSash = sash->getTemplateIndex();
}

void SplitPane::dragSash(Widget* sash, const Point& p, int buttons) {
    if (!buttons || m_grab < -99) {
        m_grab = -100;
        return;
    }
    const int a = axis(), s = spacing(), n = getPaneCount();
    const int sashes = std::min(sashCount(), n - 1);
    if (m_dragSash < 0 || m_dragSash >= sashes) return;
    const Rect client = area();
    const Wide start = client.position()[a], extent = client.size()[a];
    const Wide d = (Wide)p[a] - m_grab;
    const Wide at = sash->getPosition()[a];
    Wide pos = at + d;
    const Wide gap = s + (Wide)std::max(0, m_min);
    // The minimum stops the sash where the pane at the end would go below it
    // (the sashes it pushes keep the minimum for the panes between), but
    // never sends it against the pointer: a pane already shorter grows no
    // shorter. Until its pushes reach the last sash that pane keeps its
    // length, so the sash goes that far whatever the minimum.
    Wide reach = at;
    if (d < 0) {
        for (int j = m_dragSash - 1; j >= 0; --j)
            reach = std::min(reach, m_children[j]->getPosition()[a] + (Wide)(m_dragSash - j) * gap);
        pos = std::max(pos, std::min(reach, start + (Wide)m_dragSash * s + (Wide)m_min * (m_dragSash + 1)));
    } else {
        for (int j = m_dragSash + 1; j < sashes; ++j)
            reach = std::max(reach, m_children[j]->getPosition()[a] - (Wide)(j - m_dragSash) * gap);
        pos = std::min(pos, std::max(reach, start + extent - ((Wide)m_min + s) * (n - m_dragSash - 1)));
    }
    {
        UpdateHold held(this);
        setAlong(sash, layoutPixels(pos));
        // Neighbours are pushed from where the sash went, each pane between
        // keeping the minimum; a sash the minimum stopped moves nothing
        Wide q = layoutPixels(pos);
        const bool moved = pos != at;
        if (moved && d < 0) {
            for (int j = m_dragSash - 1; j >= 0; --j) {
                q -= gap;
                Widget* other = m_children[j];
                if (other->getPosition()[a] <= q) break;
                setAlong(other, layoutPixels(q));
            }
        } else if (moved) {
            for (int j = m_dragSash + 1; j < sashes; ++j) {
                q += gap;
                Widget* other = m_children[j];
                if (other->getPosition()[a] >= q) break;
                setAlong(other, layoutPixels(q));
            }
        }
        // A pane too short for its sashes, or a minimum below nothing, would
        // push them past its ends
        clampSashes();
    }
    refreshLayout();
}

Widget* SplitPane::getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates,
                               bool checkBounds) {
    if (!includeTemplates || typeId != Widget::staticType() || (checkBounds && !isInside(local)))
        return Widget::getWidgetAt(local, typeId, ignoreTangible, includeTemplates, checkBounds);
    // The sash whose centre line lies nearest the middle of the pixel, within
    // 3 or within what it draws, and only across the span where it is drawn:
    // a sash reaches as far to either side, and a pixel it draws is nearer
    // its own line than any other's, the sashes being alike and apart. Of two
    // as near, the first. Distances are in half pixels.
    const int a = axis();
    const int count = std::max(0, std::min(sashCount(), getPaneCount() - 1));
    Widget* nearest = nullptr;
    Wide best = 0;
    bool drawn = false;
    for (int i = 0; i < count; ++i) {
        Widget* sash = m_children[i];
        const Wide from = sash->getPosition()[1 - a], to = from + sash->getSize()[1 - a];
        if (local[1 - a] < from || local[1 - a] >= to) continue;
        const Wide at = sash->getPosition()[a], t = std::max(0, sash->getSize()[a]);
        const Wide distance = std::abs(2 * (Wide)local[a] + 1 - 2 * at - t);
        if (distance >= std::max<Wide>(7, t) || (nearest && distance >= best)) continue;
        best = distance;
        nearest = sash;
        drawn = distance < t;
    }
    if (drawn) return nearest;
    // Elsewhere the pointer passes over the sashes to what lies under them.
    // The widget's search comes to the sashes last, as they lead the parts,
    // and so finds one only where nothing else lies: on its far edges, which
    // it does not draw.
    Widget* under = Widget::getWidgetAt(local, typeId, ignoreTangible, true, false);
    const Widget* part = under;
    while (part && part->getParent(true) != this) part = part->getParent(true);
    if (part &&
        std::find(m_children.begin(), m_children.begin() + sashCount(), part) != m_children.begin() + sashCount())
        under = nullptr;
    // A sash reaches past what it draws only over a pane's own pixels: a
    // control flush against it, or a sash of a split pane inside a pane,
    // keeps its own
    const bool bare = !under || under == this || under == m_client ||
                      (under->getParent(true) == m_client && !under->isTemplateChild());
    return nearest && bare ? nearest : under;
}

} // namespace gui
