#pragma once
// Containers that arrange their children: a tabbed pane showing one page at a
// time with a strip of tab buttons cloned from its "_tab" part, a pane that
// folds its client away behind a header, and a split pane whose children sit
// side by side (or stacked) between draggable sashes cloned from "_sash".
#include "delegate.h"
#include "gui/widget.h"

#include <optional>
#include <vector>

namespace gui {

class Button;
class Checkbox;

class TabbedPane : public Widget {
    GUI_WIDGET_TYPE(TabbedPane, Widget, "TabbedPane")
public:
    TabbedPane() = default;

    void initialise(Root* root, const PropertyMap& properties) override;
    // Children become pages once the pane knows its parts.
    using Widget::add;
    void add(Widget* child, int index) override;
    // A page taken out any way (through the pane, by itself, or deleted)
    // goes as removeTab takes it, with its tab
    bool remove(Widget* child) override;
    // The pages stay in their tabs' order: a page raised (a window pressed) stays where it is
    bool keepsPlaceOf(const Widget* child) const override { return child->getParent(true) == m_pages; }

    // A null page makes a plain one; index -1 appends. Returns the page.
    Widget* addTab(const char* name, Widget* page = nullptr, int index = -1);
    void removeTab(int index, bool deletePage);
    void removeTab(const char* name, bool deletePage) { removeTab(getPageIndex(name), deletePage); }
    void selectTab(int index);
    void selectTab(const char* name) { selectTab(getPageIndex(name)); }

    int getPageCount() const;
    Widget* getPage(int index) const;
    Widget* getPage(const char* name) const { return getPage(getPageIndex(name)); }
    int getPageIndex(const char* name) const;
    const char* getPageName(int index) const;
    int getCurrentIndex() const { return m_current; }
    Widget* getCurrentPage() const { return getPage(m_current); }
    const char* getCurrentName() const { return getPageName(m_current); }
    Button* getTab(int index) const;

    Delegate<void(TabbedPane*)> eventTabChanged;

private:
    bool templateInStrip() const;
    void tabPressed(Button* tab);
    void layoutTabs();
    // Selects exactly the current page's tab, clones and tabs the strip was
    // given alike
    void markCurrentTab();

    Button* m_tabTemplate = nullptr;
    Widget* m_tabStrip = nullptr;
    Widget* m_pages = nullptr;
    int m_current = -1;
    bool m_autoTabWidth = true;
};

class CollapsePane : public Widget {
    GUI_WIDGET_TYPE(CollapsePane, Widget, "CollapsePane")
public:
    CollapsePane() = default;

    void initialise(Root* root, const PropertyMap& properties) override;
    // Folded, it is as tall as its header unless it stretches down, whoever
    // sizes it: a parent placing it by its fractions too
    using Widget::setSize;
    void setSize(int width, int height) override;
    void childChanged(Widget* child) override;
    void updateAutosize() override;
    // Folded, it fits nothing
    Widget* childrenFitter(int axis) override { return m_collapsed ? nullptr : Widget::childrenFitter(axis); }
    void copyData(const Widget* source) override;

    void setExpanded(bool expand);
    bool isExpanded() const { return !m_collapsed; }
    void setCaption(const char* text);
    const char* getCaption() const;
    void setChecked(bool on);
    bool isChecked() const;

    Delegate<void(CollapsePane*, bool)> eventChecked;

private:
    void toggle() { setExpanded(m_collapsed); }
    // The steps of setExpanded
    void unfold();
    void fold();
    // The size the pane takes back as it unfolds
    Point unfoldedSize() const;
    // Takes that size back in a parent that shrank as the pane folded,
    // growing the widget that fits it
    void growParentToHold(const Point& size, Widget* grown);
    // How tall a pane stretched both ways unfolds, to keep its gap below
    int heightAboveGap() const;
    // The least size that shows the header as far as the parent shows, and
    // as far as a pane of the given height shows it
    Point headerInSight(int height) const;
    // Lays the client in the frame kept as the pane folded
    void fitClientToFrame();
    // Notes the anchor and the gap below the pane that unfolding takes back
    void keepPlaceInParent();
    // Notes where the client lies and the frame around it
    void keepFrame();
    // Whether the parent keeps this pane by its anchor as it resizes
    bool stretchesInParent() const;
    // The widget that fits its height to the content of the client holding
    // this pane, which its folding resizes; none where nothing does
    Widget* heightFitter() const;
    void checked(Button* box);

    Button* m_header = nullptr;
    Checkbox* m_check = nullptr;
    Widget* m_state = nullptr;
    bool m_collapsed = false;
    uint8_t m_savedAnchor = 0;
    int m_margins[4] = {0, 0, 0, 0}; // client x, y; extra width, height
    // While folded from stretching both ways: how far its bottom edge lay
    // above its parent's, when the parent moved it by its anchor
    std::optional<int> m_foldedGap;
};

// The sashes hold the layout: pane i runs from past sash i - 1 to sash i (the
// last to the end) and spans the client across, hidden or not, so that hiding
// a pane moves nothing. Only resizes and drags move the sashes, and panes that
// come or go: a pane that goes leaves its room to the one before it, and one
// that comes takes an equal share from the others. To a parent that fits
// itself to it, a split pane is as large as it is.
class SplitPane : public Widget {
    GUI_WIDGET_TYPE(SplitPane, Widget, "SplitPane")
public:
    enum Resize { PROPORTIONAL = 0, FIRST = 1, LAST = 2 };
    // The registry makes vertical (stacked) panes.
    explicit SplitPane(int orientation = 1) : m_orientation(orientation) {}

    using Widget::setSize;
    void setSize(int width, int height) override;
    Point getPreferredSize(const Point&) const override { return getSize(); }
    void initialise(Root* root, const PropertyMap& properties) override;
    // Places every pane between its sashes, first matching the sashes to any
    // pane that came or went, here or through the widget whose client this is
    void refreshLayout() override;
    void updateAutosize() override {}
    Widget* childrenFitter(int) override { return nullptr; }
    void copyData(const Widget* source) override;
    using Widget::getWidgetAt;
    Widget* getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates,
                        bool checkBounds) override;

    int getOrientation() const { return m_orientation; }
    int getPaneCount() const { return getWidgetCount(); }
    Widget* getSash(int index) const;

protected:
    Point getContentSize() const override { return getSize(); }

private:
    int axis() const { return m_orientation ? 1 : 0; }
    int sashCount() const;
    int thickness() const;
    // How far apart the sashes lie at the least: their thickness, or a pixel
    int spacing() const;
    // Where this pane's client lies in it
    Point clientOffset() const;
    // The client's rectangle in this pane's frame: the panes and the sashes
    // lie inside it, however a "_client" part is inset
    Rect area() const;
    // Where pane i starts along the axis, in this pane's frame
    int paneStart(int i) const;
    void clampSashes();
    // Gathers every sash part at the front and gives every pane but the last
    // a sash at its far edge
    void placeSashes();
    // Whether panes came or went since the sashes were last matched to them
    bool sashesStale() const;
    void arrangePanes();
    // Makes or deletes sashes until there is one for every pane but the last,
    // and always one: the first is the template
    void countSashes(int n);
    // As many sashes as panes but one, the panes that stayed keeping their
    // room and the room of those that went, and the new ones given theirs
    void matchSashes();
    // The room of each pane this pane arranged before, up to the next such
    // pane, and which panes those are
    std::vector<long long> keptRooms(std::vector<bool>& placed) const;
    // Gives new pane i its share of an extent, taken from the placed panes
    static void shareWithNew(std::vector<long long>& room, std::vector<bool>& placed, int i, long long extent, int t);
    // Makes a sash for every pane but the last and places each after the
    // room of the panes before it
    void placeSashesByRoom(const std::vector<long long>& room);
    // Adds a sash part, bound to the press and drag handlers
    void addSash(Widget* sash);
    Widget* makeSash();
    // Shows the sashes between panes, hides the others, and gives the shown
    // ones their thickness and the whole span across; whether any changed
    bool fitSashes();
    bool sharesHold(int n, long long start) const;
    // What a resize of n panes places the sashes by, kept from where the
    // resizes began while it still describes them
    void rememberShares(int n);
    // Gives every sash thickness t along the axis again
    void keepSashThickness(int t);
    // Places the sashes of n panes by the shares in the resized client
    void placeSashesByShares(int n);
    void pressSash(Widget* sash, const Point& p, int);
    void dragSash(Widget* sash, const Point& p, int buttons);
    void setAlong(Widget* w, int position);

    int m_orientation;
    int m_grab = -100;
    int m_dragSash = 0;
    // Pixels kept for each pane; times the number of panes it must stay an int
    static constexpr int MAX_SIZE = 1 << 16;
    int m_min = 0;
    int m_resize = PROPORTIONAL;
    // Whether the sashes were gathered: before that a pane holds no sashes
    bool m_placed = false;
    // Whether it has arranged a pane: until then the panes it is given lie
    // where they were placed
    bool m_heldPanes = false;
    // What the resizes place the sashes by (each pane's extent, or where the
    // sashes lay in the client and its extent then), and where the last
    // resize left the sashes in the client
    std::vector<long long> m_shares;
    std::vector<long long> m_sharedAt;
};

} // namespace gui
