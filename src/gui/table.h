#pragma once
// A grid: a header row of column header items over a scrolling data area
// holding one cell widget per row and column. A row is one value: normally a
// vector of values, one per column, shown in the cells; any other value is a
// custom row the application fills itself through eventCustomCell. Each
// column names the root template its cells are cloned from (labels when it
// names none). Cells are made for every row and never recycled. A column's
// header item, values and cells go with it wherever it is inserted, removed
// or moved, and lie over and under it at its width and the row height.
//
// Handlers of cell and header events may change rows and columns: widgets
// taken away while such an event runs are detached at once and deleted at
// the root's next update, since the widget that fired is still running.

#include "basestring.h"
#include "delegate.h"
#include "gui/any.h"
#include "gui/widget.h"

#include <memory>
#include <vector>

namespace gui {

class Button;
class Combobox;
class ListItem;
class Textbox;

class Table : public Widget {
    GUI_WIDGET_TYPE(Table, Widget, "Table")
public:
    struct Column {
        Widget* header = nullptr;
        base::String name;
        base::String cellTemplate;
        int x = 0;
        int width = 0;
    };

    Table();
    ~Table() override;

    void setSize(int width, int height) override;
    using Widget::setSize;
    Point getPreferredSize(const Point& hint) const override;
    void initialise(Root* root, const PropertyMap& properties) override;
    // Clicks on the table itself do nothing: its cells handle input.
    void onMouseButton(const Point&, int, int) override {}
    void onAttached() override { refreshAll(); }
    void copyData(const Widget* source) override;

    void showHeader(bool show);
    void showScrollbars(bool show);
    // Heights below one pixel become one.
    void setRowHeight(int height);
    int getRowHeight() const { return m_rowHeight; }

    // Columns
    unsigned getColumnCount() const { return (unsigned)m_columns.size(); }
    const char* getColumnName(unsigned index) const;
    int getColumnIndex(const char* name) const;
    int getColumnWidth(unsigned index) const;
    int addColumn(const char* name, const char* caption, int width, const char* cellTemplate = nullptr);
    int insertColumn(int index, const char* name, const char* caption, int width, const char* cellTemplate = nullptr);
    void removeColumn(int index);
    void setColumnWidth(int index, int width);
    void setColumnCaption(int index, const char* caption);
    void moveColumn(int from, int to);
    void clearColumns();
    Widget* getHeaderItem(unsigned index) const { return index < m_columns.size() ? m_columns[index].header : nullptr; }

    // Rows
    unsigned getRowCount() const { return (unsigned)m_rows.size(); }
    int addRow();
    int addRow(const std::vector<Any>& values) { return addRow(Any(values)); }
    int addRow(const Any& value);
    int insertRow(int index);
    int insertRow(int index, const std::vector<Any>& values) { return insertRow(index, Any(values)); }
    int insertRow(int index, const Any& value);
    void setRow(int index, const Any& value);
    const Any& getRow(int index) const;
    void removeRow(int index);
    void clearRows();

    // Cells
    bool setValue(int row, int column, const Any& value);
    const Any& getValue(int row, int column) const;
    // (column, row) under a point of the table's client, or of the root
    Point getCellAt(const Point& p, bool absolute) const;
    Widget* getCell(int row, int column) const;
    static const char* valueToString(const Any& value);
    void cacheItem(unsigned row, unsigned column);
    void refreshRow(int row);
    void refreshAll();
    void updateLayout();

    Delegate<bool(Table*, unsigned, unsigned, Widget*)> eventCustomCell;
    Delegate<void(Table*, int, int, Widget*)> eventCellChanged;
    Delegate<void(Table*, int)> eventHeaderClicked;

private:
    struct AskParent;
    friend class TableRetire;
    void onCellChanged(Widget* cell);
    void onCellPressed(Button* cell) { onCellChanged((Widget*)cell); }
    void onCellSubmit(Textbox* cell) { onCellChanged((Widget*)cell); }
    void onCellSelected(Combobox* cell, ListItem&) { onCellChanged((Widget*)cell); }
    void onHeaderClicked(Button* header);
    void bindCell(Widget* cell);
    // Deletes a widget, or detaches it for a later delete while an event runs
    void dispose(Widget* widget);
    void linkHeaderItems();
    int headerSlot(int index) const;
    void eraseColumn(int index);
    void placeColumns();

    Widget* m_headerItem = nullptr;
    Widget* m_header = nullptr;
    Widget* m_data = nullptr;
    int m_rowHeight = 16;
    std::vector<Any> m_rows;
    std::vector<Column> m_columns;
    std::vector<std::vector<Widget*>> m_cells;
    int m_eventDepth = 0;
    std::vector<std::unique_ptr<Widget>> m_retired;
    bool m_retireScheduled = false;
    bool m_relinkHeaders = false;
};

} // namespace gui
