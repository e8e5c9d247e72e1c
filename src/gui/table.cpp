/*
 * Keeps a grid of row values and shows it through one cell widget per row and column, under a row
 * of header items. Three parallel stores hold it, m_columns, m_rows and m_cells, so a column that
 * is inserted, removed or moved changes at the same index in all three and among the header's
 * items. Values flow one way, from m_rows through cacheItem() into the widgets; input in a cell
 * only raises an event. Where both run, placeColumns() comes before updateLayout(), which reads
 * the last column's x.
 */
#include "gui/table.h"
#include "gui/properties.h"

#include "gui/button.h"
#include "gui/combobox.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/root.h"
#include "gui/scrollpane.h"
#include "gui/textbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gui {

// Empties the table's retired widgets at the root's next update.
class TableRetire : public Animator {
public:
    explicit TableRetire(Table* table) : Animator(table) {}
    bool update(float) override {
        Table* table = static_cast<Table*>(m_widget);
        // Cleared before the widgets go, so that a later dispose() schedules a new animator for
        // its own batch.
        table->m_retireScheduled = false;
        table->m_retired.clear();
        return true;
    }
};

static const Any& emptyValue() {
    // One shared empty value, so that getRow() and getValue() can return a reference even when the
    // place asked for does not exist.
    static const Any empty;
    return empty;
}

Table::Table() = default;

// Retired widgets have left the widget tree, so m_retired must delete them if the table goes
// before the root's next update.
Table::~Table() { m_retired.clear(); }

// The widget may be the one whose handler is running, so within an event it is hidden, taken off
// its parent and kept alive in m_retired. One animator serves the whole batch, however many
// widgets a handler drops. With no event running, or no root to hold an animator, the delete is
// immediate. Null is accepted, so callers can pass an empty header or cell slot.
void Table::dispose(Widget* widget) {
    if (!widget) return;
    if (m_eventDepth == 0 || !m_root) {
        delete widget;
        return;
    }
    widget->setVisible(false);
    widget->removeFromParent();
    m_retired.emplace_back(widget);
    if (!m_retireScheduled) {
        m_retireScheduled = true;
        m_root->addAnimator(new TableRetire(this));
    }
}

// A change of columns or rows that changes what the table asks of its
// parent tells the parent, as a child's resize does: an autosized parent
// fits the table as it is now, not as it was when last laid out
struct Table::AskParent {
    Table* table;
    Point before;
    // Made at the top of a changing method, so this size is from before the change and the
    // destructor compares after it, on early returns too. With 16-pixel rows and no scroll pane,
    // one more row raises the wanted height by 16 and the parent hears of it.
    explicit AskParent(Table* t) : table(t), before(t->getPreferredSize(Point(0, 0))) {}
    ~AskParent() {
        if (table->getPreferredSize(Point(0, 0)) != before)
            if (Widget* parent = table->getParent(false)) parent->childChanged(table);
    }
};

// ---- properties ----

void Table::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    m_header = findTemplateWidget("_header");
    m_headerItem = findTemplateWidget("_headeritem");
    Scrollpane* data = getTemplateWidget<Scrollpane>("_data");
    if (data) {
        m_data = data;
        data->setFullSize(true);
        data->setAutosize(false);
        if (bool show; readProperty(properties, getTypeName(), "showscrollbars", show)) showScrollbars(show);
    } else {
        // Without a data area the cells go on the table itself, header or not
        m_data = this;
    }
    bool header = true;
    readProperty(properties, getTypeName(), "header", header);
    if (int height = 0; readProperty(properties, getTypeName(), "rowheight", height)) m_rowHeight = std::max(1, height);
    // The item is only a pattern: insertColumn() clones it and shows the clones.
    if (m_headerItem) m_headerItem->setVisible(false);
    if (m_header) m_header->setVisible(header);
    linkHeaderItems();
}

void Table::showHeader(bool show) {
    if (m_header)
        m_header->setVisible(show);
    else if (show)
        printf("Warning: Table template has no header\n");
}

void Table::showScrollbars(bool show) {
    if (Scrollpane* pane = cast<Scrollpane>(m_data)) pane->setShowScrollbars(show);
}

void Table::setRowHeight(int height) {
    const AskParent ask(this);
    // getCellAt() divides by the row height, so it must not fall to zero.
    height = std::max(1, height);
    if (height == m_rowHeight) return;
    m_rowHeight = height;
    // Cells still missing are made here at the new height; those that exist get it from
    // placeColumns().
    refreshAll();
    placeColumns();
    updateLayout();
}

void Table::setSize(int width, int height) {
    Widget::setSize(width, height);
    updateLayout();
}

// A scrolling table asks only for its columns' width and keeps its present height. Otherwise the
// rows count too: a header of 20 and three rows of 16 ask for 20 + 48 = 68.
Point Table::getPreferredSize(const Point&) const {
    int width = 0;
    for (const Column& c : m_columns) width += c.width;
    if (cast<Scrollpane>(m_data)) return Point(width, getSize().y);
    const int header = m_header ? m_header->getSize().y : 0;
    return Point(width, header + (int)m_rows.size() * m_rowHeight);
}

// A clone's columns take the clone's own header items, found once its parts
// are. Its rows keep their height and values, and its cells are the copies of the
// source's, which lie at the same places among its data's children: a copy
// that knew none would ask for no room for its rows, and make a second cell
// over each copied one.
void Table::copyData(const Widget* source) {
    const Table* table = cast<Table>(source);
    if (!table) return;
    m_columns = table->m_columns;
    // The copied pointers name the source's header items, which this table must not bind or
    // delete. They stay null until linkHeaderItems() finds its own.
    for (Column& c : m_columns) c.header = nullptr;
    m_relinkHeaders = true;
    m_rowHeight = table->m_rowHeight;
    m_rows = table->m_rows;
    const Widget* data = table->m_data == table ? this : findTemplateWidget("_data");
    m_cells.assign(table->m_cells.size(), {});
    for (size_t r = 0; r < m_cells.size(); ++r)
        for (const Widget* cell : table->m_cells[r]) {
            // An empty slot is copied as null, not skipped, so the slots after it stay under their
            // own columns.
            Widget* copy = cell && data ? data->getWidget((unsigned)cell->getIndex()) : nullptr;
            if (copy) bindCell(copy);
            m_cells[r].push_back(copy);
        }
}

void Table::linkHeaderItems() {
    if (!m_relinkHeaders) return;
    m_relinkHeaders = false;
    // Column i takes child i of the header, which works because header items are kept in column
    // order.
    for (unsigned i = 0; i < m_columns.size(); ++i) {
        Widget* item = m_header ? m_header->getWidget(i) : nullptr;
        m_columns[i].header = item;
        if (Button* button = cast<Button>(item)) button->eventPressed.bind(this, &Table::onHeaderClicked);
    }
}

// ---- columns ----

const char* Table::getColumnName(unsigned index) const {
    return index < m_columns.size() ? m_columns[index].name.c_str() : nullptr;
}

int Table::getColumnIndex(const char* name) const {
    for (unsigned i = 0; i < m_columns.size(); ++i)
        if (name && m_columns[i].name == name) return (int)i;
    return -1;
}

int Table::getColumnWidth(unsigned index) const { return index < m_columns.size() ? m_columns[index].width : 0; }

int Table::addColumn(const char* name, const char* caption, int width, const char* cellTemplate) {
    return insertColumn((int)m_columns.size(), name, caption, width, cellTemplate);
}

namespace {
// Moves one entry of a vector that may be shorter than the entries named:
// a short vector stands for empty entries past its end
template<class T> void moveEntry(std::vector<T>& v, int from, int to) {
    // When both places lie past the end, both entries are empty and nothing moves. When only one
    // does, the vector first grows to hold it: moving 0 to 3 in {a, b} pads it to {a, b, -, -} and
    // then gives {b, -, -, a}. Erasing before inserting leaves the entry exactly at `to` in either
    // direction.
    if ((size_t)std::min(from, to) >= v.size()) return;
    if ((size_t)std::max(from, to) >= v.size()) v.resize(std::max(from, to) + 1);
    T entry = std::move(v[from]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, std::move(entry));
}
} // namespace

// The header item's place among the header's children: header items keep
// the columns' order, which a header click reports
int Table::headerSlot(int index) const {
    // Columns without an item take no place in the header: if columns 0 and 2 have items and 1 has
    // none, the slot for index 3 is 2.
    int slot = 0;
    for (int i = 0; i < index; ++i)
        if (m_columns[i].header) ++slot;
    return slot;
}

int Table::insertColumn(int index, const char* name, const char* caption, int width, const char* cellTemplate) {
    const AskParent ask(this);
    // A name already in use is replaced: the old column goes first, with its values and cells, and
    // only then is the index clamped. In a table of three columns, adding one of them again at
    // index 3 leaves two and lands at 2.
    const int existing = getColumnIndex(name);
    if (existing >= 0) eraseColumn(existing);
    index = std::clamp(index, 0, (int)m_columns.size());
    Column column;
    column.name = name;
    column.cellTemplate = cellTemplate ? cellTemplate : "";
    column.width = width;
    if (m_header && m_headerItem) {
        if (Widget* item = m_headerItem->clone()) {
            item->clearTemplateChild();
            item->setPosition(0, 0);
            // headerSlot() is asked before the new column enters m_columns, so it counts just the
            // items to its left.
            m_header->add(item, headerSlot(index));
            item->setVisible(true);
            if (Label* label = cast<Label>(item)) label->setCaption(caption);
            if (Button* button = cast<Button>(item)) button->eventPressed.bind(this, &Table::onHeaderClicked);
            column.header = item;
        }
    }
    m_columns.insert(m_columns.begin() + index, std::move(column));
    // Each row gets an empty value and a new cell at the column's place; the
    // later columns keep their own
    for (Any& row : m_rows)
        if (std::vector<Any>* values = row.cast<std::vector<Any>>(); values && (size_t)index < values->size())
            values->insert(values->begin() + index, Any());
    for (std::vector<Widget*>& row : m_cells)
        if ((size_t)index < row.size()) row.insert(row.begin() + index, nullptr);
    // These cells are made while the new column's x is still 0; placeColumns() then moves them and
    // the later columns' cells into place.
    for (size_t r = 0; r < m_rows.size(); ++r) cacheItem((unsigned)r, (unsigned)index);
    placeColumns();
    updateLayout();
    return index;
}

void Table::removeColumn(int index) {
    const AskParent ask(this);
    eraseColumn(index);
    placeColumns();
    updateLayout();
}

// Takes a column away with its header item, its values and its cells
void Table::eraseColumn(int index) {
    // The remaining columns are not moved up here; callers that keep some run placeColumns()
    // afterwards. Custom rows, and rows with too few values, have nothing to erase.
    if (index < 0 || (size_t)index >= m_columns.size()) return;
    dispose(m_columns[index].header);
    m_columns.erase(m_columns.begin() + index);
    for (Any& row : m_rows)
        if (std::vector<Any>* values = row.cast<std::vector<Any>>(); values && (size_t)index < values->size())
            values->erase(values->begin() + index);
    for (std::vector<Widget*>& row : m_cells)
        if ((size_t)index < row.size()) {
            dispose(row[index]);
            row.erase(row.begin() + index);
        }
}

void Table::setColumnWidth(int index, int width) {
    const AskParent ask(this);
    if (index < 0 || (size_t)index >= m_columns.size() || m_columns[index].width == width) return;
    m_columns[index].width = width;
    placeColumns();
    updateLayout();
}

void Table::setColumnCaption(int index, const char* caption) {
    if (index < 0 || (size_t)index >= m_columns.size()) return;
    if (Label* label = cast<Label>(m_columns[index].header)) label->setCaption(caption);
}

void Table::moveColumn(int from, int to) {
    if (m_columns.empty()) return;
    // A target past the end means the last place, while a negative one is refused. The total width
    // stays the same, so neither the parent nor the pane needs telling.
    to = std::min(to, (int)m_columns.size() - 1);
    if (from < 0 || (size_t)from >= m_columns.size() || from == to || to < 0) return;
    moveEntry(m_columns, from, to);
    if (Widget* header = m_columns[to].header) m_header->add(header, headerSlot(to));
    for (Any& row : m_rows)
        if (std::vector<Any>* values = row.cast<std::vector<Any>>()) moveEntry(*values, from, to);
    for (std::vector<Widget*>& row : m_cells) moveEntry(row, from, to);
    placeColumns();
}

// Columns go from the back, so no erase has to shift the others. The rows stay in m_rows, so
// columns added afterwards get cells for them again.
void Table::clearColumns() {
    const AskParent ask(this);
    while (!m_columns.empty()) eraseColumn((int)m_columns.size() - 1);
    updateLayout();
}

// Every column's x is the sum of the widths before it; its header item lies
// over it and each of its cells in its row, a row height apart
void Table::placeColumns() {
    int x = 0;
    for (Column& c : m_columns) {
        // Widths of 50, 80 and 30 give x values of 0, 50 and 130.
        c.x = x;
        x += c.width;
        if (c.header) c.header->setBounds(x - c.width, c.header->getPosition().y, c.width, c.header->getSize().y);
    }
    for (size_t r = 0; r < m_cells.size(); ++r)
        for (size_t c = 0; c < m_cells[r].size() && c < m_columns.size(); ++c)
            if (Widget* cell = m_cells[r][c])
                cell->setBounds(m_columns[c].x, (int)r * m_rowHeight, m_columns[c].width, m_rowHeight);
}

// ---- rows ----

int Table::addRow() { return addRow(Any(std::vector<Any>())); }

// Before the table has a root only the value is stored; onAttached() makes the cells later through
// refreshAll().
int Table::addRow(const Any& value) {
    const AskParent ask(this);
    m_rows.push_back(value);
    const int index = (int)m_rows.size() - 1;
    refreshRow(index);
    updateLayout();
    return index;
}

int Table::insertRow(int index) { return insertRow(index, Any(std::vector<Any>())); }

// An index outside the rows, negative ones included, appends. The cell widgets do not move: from
// the index on, values are shown anew in the cells already there. Inserting at 1 among three rows
// refills cell rows 1 and 2 and makes cell row 3, so a widget held for row 1 now shows the new
// row.
int Table::insertRow(int index, const Any& value) {
    if (index < 0 || (size_t)index >= m_rows.size()) return addRow(value);
    const AskParent ask(this);
    m_rows.insert(m_rows.begin() + index, value);
    for (size_t r = index; r < m_rows.size(); ++r) refreshRow((int)r);
    updateLayout();
    return index;
}

// An index past the end appends one row and does not fill the gap: setting row 9 of a table with
// three rows makes row 3.
void Table::setRow(int index, const Any& value) {
    if (index < 0) return;
    if ((size_t)index >= m_rows.size()) {
        addRow(value);
        return;
    }
    m_rows[index] = value;
    refreshRow(index);
}

const Any& Table::getRow(int index) const {
    return index >= 0 && (size_t)index < m_rows.size() ? m_rows[index] : emptyValue();
}

void Table::removeRow(int index) {
    const AskParent ask(this);
    if (index < 0 || (size_t)index >= m_rows.size()) return;
    m_rows.erase(m_rows.begin() + index);
    if ((size_t)index < m_cells.size()) {
        // Cells travel with their values here, unlike in insertRow(). Removing row 1 of 4 turns
        // the cell rows into 0, 2, 3, 1; index 3 is now past the three rows left, so those cells
        // are dropped, while the others only get a new position.
        std::rotate(m_cells.begin() + index, m_cells.begin() + index + 1, m_cells.end());
        for (size_t r = index; r < m_cells.size(); ++r) {
            std::vector<Widget*>& row = m_cells[r];
            for (size_t c = 0; c < row.size(); ++c) {
                if (!row[c]) continue;
                if (r >= m_rows.size()) {
                    Widget* cell = row[c];
                    // The slot is emptied before the widget goes, so m_cells keeps no dangling
                    // pointer and cacheItem() can make a new cell there later.
                    row[c] = nullptr;
                    if (m_eventDepth == 0) cell->removeFromParent();
                    dispose(cell);
                } else {
                    row[c]->setPosition(c < m_columns.size() ? m_columns[c].x : row[c]->getPosition().x,
                                        m_rowHeight * (int)r);
                }
            }
        }
    }
    updateLayout();
}

void Table::clearRows() {
    const AskParent ask(this);
    m_rows.clear();
    if (m_data) {
        if (m_eventDepth == 0) {
            m_data->deleteChildren();
        } else {
            // Copied to a list of its own, because dispose() takes children off m_data while the
            // loop runs.
            std::vector<Widget*> cells(m_data->begin(), m_data->end());
            for (Widget* cell : cells) dispose(cell);
        }
    }
    m_cells.clear();
    updateLayout();
}

// ---- cells ----

bool Table::setValue(int row, int column, const Any& value) {
    if (row < 0 || column < 0 || (size_t)row >= m_rows.size() || (size_t)column >= m_columns.size()) return false;
    std::vector<Any>* values = m_rows[row].cast<std::vector<Any>>();
    if (!values) {
        printf("Error: Can't use Table::setValue when using custom row types\n");
        return false;
    }
    // A row too short for this column grows to the full column count, padded with empty values.
    // The value must be stored before cacheItem(), which reads it back to fill the cell.
    if (values->size() < (size_t)column + 1) values->resize(m_columns.size());
    (*values)[column] = value;
    cacheItem(row, column);
    return true;
}

// The reference can point into m_rows, so it lasts only until that row or the list of rows
// changes.
const Any& Table::getValue(int row, int column) const {
    if (row < 0 || column < 0 || (size_t)row >= m_rows.size() || (size_t)column >= m_columns.size())
        return emptyValue();
    const std::vector<Any>* values = m_rows[row].cast<std::vector<Any>>();
    if (!values) {
        printf("Error: Can't use Table::getValue when using custom row types\n");
        return emptyValue();
    }
    return (size_t)column < values->size() ? (*values)[column] : emptyValue();
}

Widget* Table::getCell(int row, int column) const {
    if (row < 0 || column < 0 || (size_t)row >= m_cells.size() || (size_t)column >= m_cells[row].size()) return nullptr;
    return m_cells[row][column];
}

// Takes column widths off x until the rest falls inside one. With columns of 50 and 80 and rows of
// 16, the point (60, 40) leaves x = 10 in column 1 and gives row 40 / 16 = 2. Right of the last
// column the result is the column count, which getValue() treats as out of range.
Point Table::getCellAt(const Point& p, bool absolute) const {
    Point local = p;
    if (absolute) local = local - m_client->getAbsolutePosition();
    const int row = local.y / m_rowHeight;
    int column = 0, x = local.x;
    while ((size_t)column < m_columns.size() && x >= m_columns[column].width) {
        x -= m_columns[column].width;
        ++column;
    }
    return Point(column, row);
}

const char* Table::valueToString(const Any& value) {
    static char buffer[64];
    if (const base::String* s = value.cast<base::String>()) return s->c_str();
    if (const char* const* t = value.cast<const char*>()) return *t ? *t : "";
    if (char* const* t = value.cast<char*>()) return *t ? *t : "";
    if (const bool* b = value.cast<bool>()) return *b ? "True" : "False";
    if (const int* i = value.cast<int>()) {
        snprintf(buffer, sizeof buffer, "%d", *i);
        return buffer;
    }
    if (const float* f = value.cast<float>()) {
        snprintf(buffer, sizeof buffer, "%g", (double)*f);
        return buffer;
    }
    if (const double* d = value.cast<double>()) {
        snprintf(buffer, sizeof buffer, "%g", *d);
        return buffer;
    }
    return "??";
}

// A cell that takes input tells the table of it
void Table::bindCell(Widget* cell) {
    // The checkbox test comes first, so that a box reports through eventChanged even where it
    // would also cast to Button.
    if (Checkbox* box = cast<Checkbox>(cell))
        box->eventChanged.bind(this, &Table::onCellPressed);
    else if (Button* button = cast<Button>(cell))
        button->eventPressed.bind(this, &Table::onCellPressed);
    else if (Textbox* text = cast<Textbox>(cell))
        text->eventSubmit.bind(this, &Table::onCellSubmit);
    else if (Combobox* combo = cast<Combobox>(cell))
        combo->eventSelected.bind(this, &Table::onCellSelected);
}

// Makes the cell if its slot is empty and then fills it, so a repeated call only refreshes.
// Without a root it does nothing, as the templates come from there. A column whose template is
// unnamed, unknown to the root or yields no widget gets a plain label in the table's skin.
void Table::cacheItem(unsigned row, unsigned column) {
    if (!m_root || !m_data || column >= m_columns.size()) return;
    if (m_cells.size() < row + 1) m_cells.resize(row + 1);
    std::vector<Widget*>& cells = m_cells[row];
    if (cells.size() < m_columns.size()) cells.resize(m_columns.size(), nullptr);
    Widget*& cell = cells[column];
    const Column& col = m_columns[column];
    if (!cell) {
        const int y = (int)row * m_rowHeight;
        Widget* made = nullptr;
        if (!col.cellTemplate.empty() && m_root->getTemplate(col.cellTemplate.c_str()))
            made = m_root->createWidget(col.cellTemplate.c_str(), nullptr, nullptr, false);
        if (made) {
            made->setSize(col.width, m_rowHeight);
            made->setPosition(col.x, y);
            bindCell(made);
        } else {
            made = new Label("");
            made->setSkin(m_skin);
            made->setBounds(col.x, y, col.width, m_rowHeight);
        }
        m_data->add(made);
        cell = made;
    }
    // A copy of the pointer, because a custom cell handler that adds rows or columns can make
    // m_cells reallocate and leave `cell` dangling. A handler that returns true has filled the
    // cell itself.
    Widget* target = cell;
    if (eventCustomCell && eventCustomCell(this, row, column, target)) return;
    const Any& value = getValue((int)row, (int)column);
    // A checkbox whose value is not a bool goes on to the tests below.
    if (Checkbox* box = cast<Checkbox>(target); box && value.isType<bool>())
        box->setChecked(*value.cast<bool>());
    else if (Label* label = cast<Label>(target))
        label->setCaption(valueToString(value));
    else if (Textbox* text = cast<Textbox>(target))
        text->setText(valueToString(value));
    else if (Combobox* combo = cast<Combobox>(target))
        combo->setText(valueToString(value));
    else if (Image* image = cast<Image>(target)) {
        if (const int* icon = value.cast<int>())
            image->setImage(*icon);
        else
            image->setImage(valueToString(value));
    }
}

void Table::refreshRow(int row) {
    if (!m_root || row < 0) return;
    for (unsigned c = 0; c < m_columns.size(); ++c) cacheItem((unsigned)row, c);
}

void Table::refreshAll() {
    if (!m_root) return;
    for (size_t r = 0; r < m_rows.size(); ++r) refreshRow((int)r);
}

void Table::updateLayout() {
    Scrollpane* pane = cast<Scrollpane>(m_data);
    if (!pane) return;
    if (m_rows.empty()) {
        pane->setClientSize(0, 0);
        return;
    }
    // Needs the x values to be current. With the last column at 130 and 30 wide, five rows of 16
    // make a client of 160 by 80.
    const int width = m_columns.empty() ? 0 : m_columns.back().x + m_columns.back().width;
    pane->setClientSize(width, (int)m_rows.size() * m_rowHeight);
}

// ---- events ----

// The cell is looked up, not worked out from its place: rows may have
// changed height or order since it was made.
void Table::onCellChanged(Widget* cell) {
    // Only reports: the input is not stored in m_rows, so a handler that wants to keep it calls
    // setValue().
    if (!eventCellChanged) return;
    for (size_t r = 0; r < m_cells.size(); ++r)
        for (size_t c = 0; c < m_cells[r].size(); ++c)
            if (m_cells[r][c] == cell) {
                // A count, not a flag, because a handler can set off another event and the inner
                // one must not end the outer. The search stops right after the call, as the
                // handler may have changed m_cells.
                ++m_eventDepth;
                eventCellChanged(this, (int)r, (int)c, cell);
                --m_eventDepth;
                return;
            }
}

void Table::onHeaderClicked(Button* header) {
    if (!eventHeaderClicked || !m_header) return;
    const int index = header->getIndex();
    ++m_eventDepth;
    eventHeaderClicked(this, index);
    --m_eventDepth;
}

} // namespace gui
