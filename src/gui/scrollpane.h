#pragma once
// A widget that shows content larger than itself. The "_client" part is the
// viewport; the pane makes a content widget inside it (a template part of the
// viewport, so a second initialise finds it again), takes its children and
// layout into it, and scrolls by moving the content. Children added to the
// pane land in the content. Optional "_vscroll" and "_hscroll" bars appear as
// the content needs them and take their room from the viewport.
#include "delegate.h"
#include "gui/widget.h"

namespace gui {

class Scrollbar;

class Scrollpane : public Widget {
    GUI_WIDGET_TYPE(Scrollpane, Widget, "Scrollpane")
public:
    Scrollpane();

    using Widget::setSize;
    void setSize(int width, int height) override;
    // Its own size, but on an axis its parent stretches it, when autosized,
    // what shows all of its content
    Point getPreferredSize(const Point&) const override;
    void draw() override;
    using Widget::getWidgetAt;
    Widget* getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates,
                        bool checkBounds) override;
    void initialise(Root* root, const PropertyMap& properties) override;
    bool onMouseWheel(int delta) override;
    void updateAutosize() override;
    // Autosized, its content fits its children
    Widget* childrenFitter(int) override { return isAutosize() && hasContent() ? m_client : nullptr; }
    void copyData(const Widget* source) override;

    // Resizes the content (at least the viewport with full size on), shows or
    // hides the bars and sets their ranges.
    void setClientSize(int width, int height);
    Point getClientSize() const { return m_client->getSize(); }
    Widget* getViewport() const { return m_client->getParent(true); }
    // Where the content shows inside the viewport: all of it, or, in a pane
    // without a "_client", the pane less the room of its shown bars
    Rect getView() const;
    Point getOffset() const { return getView().position() - m_client->getPosition(); }
    // Unless the offset comes from the bars, content smaller than the viewport
    // is centred in it.
    void setOffset(int x, int y, bool fromBars);
    // Scrolls the least distance that brings a content point into view.
    void ensureVisible(const Point& p);
    void setShowScrollbars(bool show);
    void setFullSize(bool full);
    Scrollbar* getVerticalBar() const { return m_vscroll; }
    Scrollbar* getHorizontalBar() const { return m_hscroll; }

    Delegate<void(Scrollpane*)> eventScrolled;

private:
    // The steps of setClientSize: the content given the size asked (at least
    // the view, when full size), the bars shown or hidden as it needs them,
    // then their ranges set to it
    void fitContent(const Point& asked);
    void showBar(int i, bool need, const Point& asked);
    void settleBars(const Point& asked);
    void setBarRanges();
    void scrolled();
    void barChanged(Scrollbar*, int) { scrolled(); }
    bool hasContent() const { return m_client != this; }

    bool m_showScrollbars = true;
    bool m_fullSize = true;
    // The content's place among the viewport's parts once made (a copy's
    // viewport holds its copy there); -1 before
    int m_contentPart = -1;
    Scrollbar* m_vscroll = nullptr;
    Scrollbar* m_hscroll = nullptr;
};

} // namespace gui
