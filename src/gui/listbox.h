#pragma once
// A scrolling list of the items of its own item list. Without an item
// template it draws plain text rows itself; with one ("_item") it shows each
// item in view in a row widget cloned from the template. The row widgets form
// a ring that only grows to the largest view ever shown and is reused as the
// view scrolls, so any number of items costs only the visible rows.

#include "delegate.h"
#include "gui/itemlist.h"
#include "gui/widget.h"

#include <vector>

namespace gui {

class Button;
class Scrollbar;
class Spinbox;
class SpinboxFloat;
class Textbox;

class Listbox : public Widget, public ItemList {
    GUI_WIDGET_TYPE(Listbox, Widget, "Listbox")
public:
    Listbox();
    ~Listbox() override;

    void draw() override;
    void setSize(int width, int height) override;
    using Widget::setSize;
    void initialise(Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    bool onMouseWheel(int amount) override;
    void copyData(const Widget* source) override;
    void itemsChanged() override;
    void selectionChanged(ItemList* source) override;

    // An index out of range clears the selection.
    void selectItem(unsigned index, bool notify);
    using ItemList::selectItem;
    // Items, not stacked widgets
    using ItemList::addItem;
    void scrollToRow(int row);
    void ensureVisible(int row);
    void setMultiSelect(bool on) { m_multiSelect = on; }
    bool isMultiSelect() const { return m_multiSelect; }
    int getRowHeight() const { return m_rowHeight; }
    // The width that shows every item whole: the widest row (text drawn by
    // the list, or the item template) plus what lies beside the client.
    int getContentWidth() const;
    // The height of all rows in the client, text rows with the skin's inset
    // above and below them
    int getContentHeight() const;
    Widget* getItemTemplate() const { return m_itemTemplate; }
    void setItemTemplate(Widget* itemTemplate);
    Scrollbar* getScrollbar() const { return m_scrollbar; }

    ListItem* getItemAt(const Point& local);
    int getItemIndex(Widget* widgetInRow) const;
    void updateRows(bool force);
    void updateScrollRange();

    // Row widgets built so far (shown and spare).
    int getRowWidgetCount() const { return (int)m_ring.size(); }
    // The row widget that shows an item, null while the item is out of view.
    Widget* getRowWidget(int index) const;
    // Rows filled since construction: every fill of a row widget with an item.
    unsigned getRowFillCount() const { return m_fillCount; }

    // The column a row part shows: "_0" to "_9", or 0 for "_item"; -1 otherwise.
    static int getColumn(const Widget* widget);
    static void setWidgetValue(Widget* widget, const Any& value);

    Delegate<void(Listbox*, ListItem&)> eventClicked;
    Delegate<void(Listbox*, ListItem&)> eventSelected;
    Delegate<void(Listbox*, ListItem&, Widget*)> eventItemEdited;
    Delegate<void(ListItem&, Widget*)> eventUpdateItem;

protected:
    int getScroll() const;
    int getColumns() const;
    int getRowState(const Rect& row, int index) const;
    void fillRow(ListItem& item, Widget* row);
    void bindEvents(Widget* widget);
    void onScroll(Scrollbar*, int);
    void onRowPressed(Button* button);
    void onRowChecked(Button* box);
    void onRowSpin(Spinbox* spin, int value);
    void onRowSpinFloat(SpinboxFloat* spin, float value);
    void onRowTextSubmit(Textbox* box);
    void onRowTextFocus(Widget* box);
    void onRowTextLostFocus(Widget* box);
    template<class T> void storeValue(Widget* widget, const T& value);
    void storeText(Widget* widget, const char* text);
    // Fires eventSelected with an item of no list; the handler may change it freely.
    void fireSelectedNothing();

    Scrollbar* m_scrollbar = nullptr;
    bool m_multiSelect = false;
    int m_rowHeight = 20;
    int m_columnWidth = 0;
    Widget* m_itemTemplate = nullptr;
    std::vector<Widget*> m_ring;
    int m_ringStart = 0;
    int m_firstShown = 0;
    int m_shownCount = 0;
    unsigned m_fillCount = 0;
};

} // namespace gui
