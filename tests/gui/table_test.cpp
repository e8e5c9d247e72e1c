// Tables without drawing: columns and their header items, rows and their
// cells, values shown per cell kind, and rows changing while a cell's own
// event runs.
#include "gui/button.h"
#include "gui/root.h"
#include "gui/scrollpane.h"
#include "gui/table.h"
#include "gui/textbox.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using gui::Any;
using gui::Button;
using gui::Label;
using gui::Root;
using gui::Table;
using gui::Widget;

namespace {

// Returns what f prints to stdout. The flush before the capture keeps text still buffered from
// earlier code out of the result, and the flush after f pushes its own buffered text in. Google
// Test allows one stdout capture at a time, so f must not call captured itself.
std::string captured(const std::function<void()>& f) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Names and marks the widget, then hands the same pointer back, so the call can sit inside
// table->add. The tests add such parts before they call initialise on the table.
Widget* tablePart(Widget* w, const char* name) {
    w->setName(name);
    w->markAsTemplateChild();
    return w;
}

// A 300 x 200 table with a header, a header item prototype and a data pane,
// columns a (labels), b (check boxes) and c (buttons) 50, 60 and 70 wide.
struct TableFixture {
    // With parts false the table gets no header, header item prototype or data pane, which is the
    // bare layout some tests compare against. The row height is passed as text because it goes in
    // through the property map, as a value from a file would.
    explicit TableFixture(bool parts = true, const char* rowHeight = "20") {
        Button* check = new gui::Checkbox();
        // These names are what addColumn takes as its fourth argument, so they are registered
        // before any column is added. No fixture column uses "text"; the cell event test adds one
        // that does.
        root.addTemplate("check", check);
        root.addTemplate("button", new Button());
        root.addTemplate("text", new gui::Textbox());
        table = new Table();
        table->setSize(300, 200);
        if (parts) {
            Widget* header = new Widget(300, 16);
            table->add(tablePart(header, "_header"));
            Button* item = new Button();
            item->setSize(40, 16);
            table->add(tablePart(item, "_headeritem"));
            gui::Scrollpane* data = new gui::Scrollpane();
            // The pane starts right under the 16 pixel header and takes the rest of the table: 16
            // + 184 = 200.
            data->setBounds(0, 16, 300, 184);
            table->add(tablePart(data, "_data"));
        }
        gui::PropertyMap properties;
        properties["rowheight"] = rowHeight;
        table->initialise(&root, properties);
        table->addColumn("a", "A", 50);
        table->addColumn("b", "B", 60, "check");
        table->addColumn("c", "C", 70, "button");
        root.getRootWidget()->add(table);
    }
    // Reads the text of a cell through Label. Button and check box cells pass this cast too, so
    // caption(0, 2) can read a button's text; a cell of another kind gives "(none)", which fails a
    // comparison readably instead of dereferencing null.
    std::string caption(int row, int column) {
        Label* label = Widget::cast<Label>(table->getCell(row, column));
        return label ? label->getCaption() : "(none)";
    }

    Root root{640, 480};
    Table* table;
};

TEST(Table, ValuesAsText) {
    // A writable array, so that the case below stores a char* rather than the const char* a
    // literal gives; the two are different types to Any.
    char mutableText[] = "mutable";
    struct Case {
        Any value;
        const char* text;
    };
    const Case cases[] = {
        {Any(base::String("str")), "str"},
        {Any("literal"), "literal"},
        {Any((char*)mutableText), "mutable"},
        {Any(true), "True"},
        {Any(false), "False"},
        {Any(-42), "-42"},
        {Any(2.5f), "2.5"},
        {Any(1e20), "1e+20"},
        {Any(7L), "??"},
        {Any(), "??"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Table::valueToString(c.value), c.text) << c.text;
}

TEST(Table, ColumnsKeepTheirOffsetsAndHeaderItems) {
    TableFixture f;
    Table* t = f.table;
    // Lists each column as name@x, where x is read from its header item and not from the column,
    // so an item left behind after a change shows up. A column without an item shows -1.
    auto offsets = [t] {
        std::string out;
        for (unsigned i = 0; i < t->getColumnCount(); ++i)
            out += std::string(t->getColumnName(i)) + "@" +
                   std::to_string(t->getHeaderItem(i) ? t->getHeaderItem(i)->getPosition().x : -1) + " ";
        return out;
    };
    // Each offset is the sum of the widths before it: 0, then 50, then 50 + 60 = 110.
    EXPECT_EQ(offsets(), "a@0 b@50 c@110 ");
    EXPECT_STREQ(Widget::cast<Button>(t->getHeaderItem(1))->getCaption(), "B");
    EXPECT_EQ(t->getHeaderItem(2)->getSize(), Point(70, 16));
    // The old c at index 2 goes and the new one lands at 1, giving a, c, b. The count therefore
    // stays at 3, and index 2 now holds b with its width of 60.
    EXPECT_EQ(t->insertColumn(1, "c", "C2", 30), 1) << "a column of the same name is replaced";
    EXPECT_EQ(t->getColumnCount(), 3u);
    EXPECT_EQ(t->getColumnIndex("c"), 1);
    EXPECT_EQ(t->getColumnWidth(2), 60);
    EXPECT_EQ(t->getColumnIndex("x"), -1);
    EXPECT_EQ(t->getColumnName(9), nullptr);
    // With three columns the largest insertion index is 3, so 99 becomes 3, and the return value
    // tells the caller where the column really went.
    EXPECT_EQ(t->insertColumn(99, "d", "D", 10), 3) << "clamped to the end";

    std::string clicks;
    t->eventHeaderClicked.bind([&clicks](Table*, int column) { clicks += std::to_string(column) + " "; });
    // Raises the item's own event directly, with no mouse input, to check that the table passes it
    // on with the column index.
    Widget::cast<Button>(t->getHeaderItem(0))->eventPressed(Widget::cast<Button>(t->getHeaderItem(0)));
    EXPECT_EQ(clicks, "0 ");

    TableFixture bare(false);
    EXPECT_EQ(bare.table->getHeaderItem(0), nullptr);
    // Asking for a header that the table lacks prints a warning, but hiding it is already
    // fulfilled and prints nothing.
    EXPECT_EQ(captured([&] { bare.table->showHeader(true); }), "Warning: Table template has no header\n");
    EXPECT_EQ(captured([&] { bare.table->showHeader(false); }), "");
    EXPECT_EQ(bare.table->getCell(0, 0), nullptr);
    // The vector is spelled out because addRow also takes a lone Any, which makes a custom row
    // instead of a row with one value.
    bare.table->addRow(std::vector<Any>{Any(1)});
    ASSERT_NE(bare.table->getCell(0, 0), nullptr);
    EXPECT_EQ(bare.table->getCell(0, 0)->getParent(true), bare.table) << "cells go on the table itself";

    // A header but no data area: the cells still have a place
    Table* headerOnly = new Table();
    headerOnly->add(tablePart(new Widget(100, 16), "_header"));
    headerOnly->initialise(&f.root, gui::PropertyMap());
    f.root.getRootWidget()->add(headerOnly);
    headerOnly->addColumn("a", "A", 50);
    headerOnly->addRow(std::vector<Any>{Any(1)});
    ASSERT_NE(headerOnly->getCell(0, 0), nullptr);
}

TEST(Table, RowsFillTheirCellsByKind) {
    TableFixture f;
    Table* t = f.table;
    // One value per column: the label shows the string, the check box takes the bool as its
    // checked state, and the button shows the number as its caption.
    t->addRow({Any(base::String("x")), Any(true), Any(3)});
    t->addRow({Any(true), Any(7), Any(false)});
    t->addRow();
    EXPECT_EQ(f.caption(0, 0), "x");
    EXPECT_TRUE(Widget::cast<gui::Checkbox>(t->getCell(0, 1))->isChecked());
    EXPECT_EQ(f.caption(0, 2), "3");
    EXPECT_EQ(f.caption(1, 0), "True") << "a bool in a label cell";
    EXPECT_EQ(f.caption(1, 1), "7") << "a check box takes other values as its caption";
    EXPECT_EQ(f.caption(2, 0), "??");
    // x is 50 + 60 = 110 and y is 2 * 20 = 40. The header's 16 pixels are not in y, since the
    // cell's position is relative to the data pane.
    EXPECT_EQ(t->getCell(2, 2)->getRect(), Rect(110, 40, 70, 20));

    // Row 2 was added without values, so setting column 2 has to extend its storage. The columns
    // skipped on the way hold empty values, as the check of column 1 shows.
    EXPECT_TRUE(t->setValue(2, 2, Any(base::String("late"))));
    EXPECT_EQ(f.caption(2, 2), "late");
    EXPECT_TRUE(t->getValue(2, 1).isEmpty()) << "the row grew to the column count";
    // Valid rows and columns are 0 to 2 here. Index 3 is refused in either place with false, and
    // does not grow the table.
    EXPECT_FALSE(t->setValue(3, 0, Any(1)));
    EXPECT_FALSE(t->setValue(0, 3, Any(1)));

    // Custom rows: the application fills them
    const std::string perCell = "Error: Can't use Table::getValue when using custom row types\n";
    // A single Any is a custom row. With no handler bound, each of the three cells falls back to
    // getValue, hence the same error three times.
    EXPECT_EQ(captured([&] { t->addRow(Any(12)); }), perCell + perCell + perCell) << "each cell asks for its value";
    EXPECT_EQ(captured([&] { EXPECT_FALSE(t->setValue(3, 0, Any(1))); }),
              "Error: Can't use Table::setValue when using custom row types\n");
    // The caption encodes the cell as row * 10 + column, so row 3, column 0 reads "custom30" and a
    // swapped row and column would show as a different number.
    t->eventCustomCell.bind([](Table*, unsigned row, unsigned column, Widget* cell) {
        if (Label* l = Widget::cast<Label>(cell)) l->setCaption(("custom" + std::to_string(row * 10 + column)).c_str());
        return true;
    });
    // The handler was bound after the row was added, so the row is set again to have its cells
    // filled through it.
    t->setRow(3, Any(13));
    EXPECT_EQ(f.caption(3, 0), "custom30");

    auto pane = Widget::cast<gui::Scrollpane>(t->getCell(0, 0)->getParent(true));
    ASSERT_NE(pane, nullptr);
    t->clearRows();
    EXPECT_EQ(t->getCell(0, 0), nullptr);
    EXPECT_EQ(t->getRowCount(), 0u);
}

TEST(Table, RemovingAndInsertingRowsMovesCells) {
    TableFixture f;
    Table* t = f.table;
    for (const char* s : {"r0", "r1", "r2"}) t->addRow(std::vector<Any>{Any(base::String(s))});
    // Kept to compare pointers after the removal: the same widget must move up, not a new one with
    // equal text.
    Widget* r1 = t->getCell(1, 0);
    t->removeRow(0);
    EXPECT_EQ(t->getCell(0, 0), r1) << "the cells of row 1 move up a row";
    EXPECT_EQ(r1->getPosition(), Point(0, 0));
    EXPECT_EQ(t->getCell(2, 0), nullptr);
    EXPECT_EQ(f.caption(1, 0), "r2");
    // Only two rows are left, so index 5 names none and the call changes nothing.
    t->removeRow(5);
    EXPECT_EQ(t->getRowCount(), 2u);

    t->insertRow(1, std::vector<Any>{Any(base::String("new"))});
    EXPECT_EQ(f.caption(0, 0), "r1");
    EXPECT_EQ(f.caption(1, 0), "new");
    EXPECT_EQ(f.caption(2, 0), "r2");
    EXPECT_EQ(t->getCell(2, 0)->getPosition(), Point(0, 40));

    struct Point2 {
        Point at;
        Point cell;
    };
    // In the result x is the column and y the row. Pixel 49 is the last of column a and 50 the
    // first of b; 179 is the last of c, as 50 + 60 + 70 = 180, and y 45 lies in row 45 / 20 = 2.
    // Points right of the last column give the column count, 3.
    const Point2 cases[] = {
        {{0, 0}, {0, 0}}, {{49, 19}, {0, 0}}, {{50, 20}, {1, 1}}, {{179, 45}, {2, 2}}, {{400, 5}, {3, 0}}};
    for (const Point2& c : cases) EXPECT_EQ(t->getCellAt(c.at, false), c.cell) << c.at.x << "," << c.at.y;
}

TEST(Table, ZeroRowHeightFromAFileBecomesOnePixel) {
    TableFixture f(true, "0");
    EXPECT_EQ(f.table->getRowHeight(), 1);
    // At one pixel per row, y 5 means row 5. The table has no rows at this point, so the result is
    // not limited to rows that exist.
    EXPECT_EQ(f.table->getCellAt(Point(10, 5), false), Point(0, 5));
    f.table->setRowHeight(0);
    EXPECT_EQ(f.table->getRowHeight(), 1);
}

TEST(Table, CellEventsReportTheirCellAndMayChangeRows) {
    struct Case {
        const char* name;
        // What the handler does to the table while the cell's event is still running. The lambdas
        // capture nothing, so they convert to plain function pointers.
        void (*change)(Table*, int row);
        unsigned rowsAfter;
    };
    const Case cases[] = {
        {"nothing", [](Table*, int) {}, 3},
        {"remove its row", [](Table* t, int row) { t->removeRow(row); }, 2},
        {"remove every row", [](Table* t, int) { t->clearRows(); }, 0},
        {"remove its column", [](Table* t, int) { t->removeColumn(2); }, 3},
    };
    // Pressing a button cell, or leaving a text cell that submits on focus loss
    for (int trigger = 0; trigger < 2; ++trigger)
        for (const Case& c : cases) {
            TableFixture f;
            Table* t = f.table;
            // Changed on the template before the column is added, so the text cells made from it
            // submit on losing focus.
            Widget::cast<gui::Textbox>(f.root.getTemplate("text"))->setSubmit(2);
            t->addColumn("d", "D", 50, "text");
            for (int i = 0; i < 3; ++i)
                t->addRow({Any(i), Any(false), Any(base::String("go")), Any(base::String("t"))});
            t->setRowHeight(30); // the cells move to the taller rows
            std::string seen;
            t->eventCellChanged.bind([&](Table* table, int row, int column, Widget*) {
                // The cell is recorded before the change, because the change may take away its row
                // or column. The handler leaves the cell widget itself alone, as it may not
                // outlive the change.
                seen += std::to_string(row) + "," + std::to_string(column) + " ";
                c.change(table, row);
            });
            Widget* cell = t->getCell(2, trigger ? 3 : 2);
            // The rectangle is copied before any input, since the first click may already remove
            // the cell. In the table's coordinates row 2 now starts at 16 + 2 * 30 = 76, and the
            // trigger's column at 110 or 180.
            const Rect r = cell->getAbsoluteRect();
            // Each point gets a move, a press and a release. The first click presses the button or
            // focuses the text cell; the second lands outside the 300 x 200 table but inside the
            // 640 x 480 root, and takes the focus away.
            for (const Point& at : {Point(r.x + 5, r.y + 5), Point(600, 400)}) {
                f.root.mouseEvent(at, 0, 0);
                f.root.mouseEvent(at, 1, 0);
                f.root.mouseEvent(at, 0, 0);
            }
            f.root.update(0);
            // The whole string is compared, so a second report of the same cell fails the test as
            // much as a missing one.
            EXPECT_EQ(seen, trigger ? "2,3 " : "2,2 ") << c.name;
            EXPECT_EQ(t->getRowCount(), c.rowsAfter) << c.name;
        }
}

// A column's left edge: the widths before it
int columnX(Table* t, unsigned index) {
    // Summed from the widths alone, without asking the header items or cells, so it can serve as
    // the measure they are checked against.
    int x = 0;
    for (unsigned i = 0; i < index; ++i) x += t->getColumnWidth(i);
    return x;
}

// The columns' names at their offsets and widths, as "a@0+50 b@50+60"
std::string columnsOf(Table* t) {
    std::string out;
    for (unsigned i = 0; i < t->getColumnCount(); ++i)
        out += std::string(i ? " " : "") + t->getColumnName(i) + "@" + std::to_string(columnX(t, i)) + "+" +
               std::to_string(t->getColumnWidth(i));
    return out;
}

// What each row's cells show, rows parted by " | "
std::string shownBy(TableFixture& f) {
    // The bar goes before the first cell of each row but the first, and a space before the other
    // cells, so two rows of three read "1 2 3 | 4 5 6".
    std::string out;
    for (unsigned r = 0; r < f.table->getRowCount(); ++r)
        for (unsigned c = 0; c < f.table->getColumnCount(); ++c)
            out += std::string(r && !c ? " | " : c ? " " : "") + f.caption((int)r, (int)c);
    return out;
}

// The first header item or cell out of step with its column, or ""
std::string outOfStep(Table* t) {
    auto text = [](const Rect& r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    };
    const int h = t->getRowHeight();
    for (unsigned c = 0; c < t->getColumnCount(); ++c) {
        Widget* item = t->getHeaderItem(c);
        // The height is taken from the item itself, so only its place and width are judged. The
        // item must also be child number c of its parent, so the order of the children follows
        // that of the columns.
        const Rect over(columnX(t, c), 0, t->getColumnWidth(c), item ? item->getSize().y : 0);
        if (!item || item->getRect() != over || item->getIndex() != (int)c)
            return "header item " + std::to_string(c) + " at " + (item ? text(item->getRect()) : "none") + " child " +
                   std::to_string(item ? item->getIndex() : -1) + ", not over its column at " + text(over);
    }
    // Requires a table with a "_data" part. The exact child count catches cells left over from
    // removed rows or columns, which looking up cells by index would miss.
    Widget* data = t->findTemplateWidget("_data");
    const int cells = (int)(t->getRowCount() * t->getColumnCount());
    if (data->getWidgetCount() != cells)
        return std::to_string(data->getWidgetCount()) + " cells in the data area, not " + std::to_string(cells);
    for (unsigned r = 0; r < t->getRowCount(); ++r)
        for (unsigned c = 0; c < t->getColumnCount(); ++c) {
            Widget* cell = t->getCell((int)r, (int)c);
            const Rect at(columnX(t, c), (int)r * h, t->getColumnWidth(c), h);
            if (!cell || cell->getRect() != at || cell->getParent(true) != data)
                return "cell " + std::to_string(r) + "," + std::to_string(c) + " at " +
                       (cell ? text(cell->getRect()) : "none") + ", not " + text(at);
        }
    return "";
}

// Columns a 50, b 60 and c 70 over rows (1 2 3) and (4 5 6): whatever
// changes the columns or the row height, each header item lies over its
// column and each cell in its row and column, showing that column's value
TEST(Table, HeadersAndCellsKeepInStepWithTheColumns) {
    struct Case {
        const char* name;
        void (*change)(Table*);
        const char* columns;
        const char* shown;
    };
    const Case cases[] = {
        {"a widened", [](Table* t) { t->setColumnWidth(0, 80); }, "a@0+80 b@80+60 c@140+70", "1 2 3 | 4 5 6"},
        {"n inserted first", [](Table* t) { t->insertColumn(0, "n", "N", 30); }, "n@0+30 a@30+50 b@80+60 c@140+70",
         "?? 1 2 3 | ?? 4 5 6"},
        {"n inserted before c", [](Table* t) { t->insertColumn(2, "n", "N", 30); }, "a@0+50 b@50+60 n@110+30 c@140+70",
         "1 2 ?? 3 | 4 5 ?? 6"},
        {"a removed", [](Table* t) { t->removeColumn(0); }, "b@0+60 c@60+70", "2 3 | 5 6"},
        {"b removed", [](Table* t) { t->removeColumn(1); }, "a@0+50 c@50+70", "1 3 | 4 6"},
        {"b replaced first", [](Table* t) { t->insertColumn(0, "b", "B", 60); }, "b@0+60 a@60+50 c@110+70",
         "?? 1 3 | ?? 4 6"},
        {"c moved first", [](Table* t) { t->moveColumn(2, 0); }, "c@0+70 a@70+50 b@120+60", "3 1 2 | 6 4 5"},
        {"a moved past the end", [](Table* t) { t->moveColumn(0, 9); }, "b@0+60 c@60+70 a@130+50", "2 3 1 | 5 6 4"},
        {"rows 30 high, one added",
         [](Table* t) {
             t->setRowHeight(30);
             t->addRow({Any(7), Any(8), Any(9)});
         },
         "a@0+50 b@50+60 c@110+70", "1 2 3 | 4 5 6 | 7 8 9"},
        {"columns cleared, d added",
         [](Table* t) {
             t->clearColumns();
             t->addColumn("d", "D", 40);
         },
         "d@0+40", "?? | ??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableFixture f;
        Table* t = f.table;
        t->addRow({Any(1), Any(2), Any(3)});
        t->addRow({Any(4), Any(5), Any(6)});
        // Confirms the starting layout first, so a later mismatch can be put down to the change
        // under test.
        ASSERT_EQ(outOfStep(t), "");
        c.change(t);
        EXPECT_EQ(columnsOf(t), c.columns);
        EXPECT_EQ(outOfStep(t), "");
        EXPECT_EQ(shownBy(f), c.shown);
    }
}

// A parent that counts the notices its children send it
struct NoticeCounter : Widget {
    int notices = 0;
    void childChanged(Widget* child) override {
        ++notices;
        // The notice is passed on after counting, so the base widget still handles it.
        Widget::childChanged(child);
    }
};

// A table without a data pane asks for its columns' width and its header's
// and rows' height: an autosized parent fits what it asks for after each
// change, told of it once
TEST(Table, AnAutosizedParentIsToldOnceOfWhatTheTableAsksFor) {
    struct Case {
        const char* name;
        void (*change)(Table*);
        Point asked;
        int notices;
    };
    // The start is 50 + 60 + 70 = 180 wide and 16 + 2 * 20 = 56 high. Two rows of 30 and three
    // rows of 20 both come to 76. Replacing b with one as wide leaves the size as it was, so not
    // even the removal in between may send a notice.
    const Case cases[] = {
        {"b replaced by one as wide", [](Table* t) { t->insertColumn(0, "b", "B", 60); }, Point(180, 56), 0},
        {"b replaced by a wider one", [](Table* t) { t->insertColumn(0, "b", "B", 70); }, Point(190, 56), 1},
        {"rows 30 high", [](Table* t) { t->setRowHeight(30); }, Point(180, 76), 1},
        {"a row inserted past the end", [](Table* t) { t->insertRow(99); }, Point(180, 76), 1},
        {"a row inserted before the start", [](Table* t) { t->insertRow(-1); }, Point(180, 76), 1},
        {"a row inserted first", [](Table* t) { t->insertRow(0); }, Point(180, 76), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(640, 480);
        Table* t = new Table();
        t->add(tablePart(new Widget(300, 16), "_header"));
        Button* item = new Button();
        item->setSize(40, 16);
        t->add(tablePart(item, "_headeritem"));
        t->initialise(&root, widgettest::props({{"rowheight", "20"}}));
        NoticeCounter* parent = new NoticeCounter();
        parent->setAutosize(true);
        root.getRootWidget()->add(parent, 0, 0);
        parent->add(t, 0, 0);
        t->addColumn("a", "A", 50);
        t->addColumn("b", "B", 60);
        t->addColumn("c", "C", 70);
        t->addRow({Any(1), Any(2), Any(3)});
        t->addRow({Any(4), Any(5), Any(6)});
        // Adding the columns and rows has already resized the parent, so its size is checked here
        // and the notices sent so far are cleared before the change.
        ASSERT_EQ(parent->getSize(), Point(180, 56));
        parent->notices = 0;
        c.change(t);
        EXPECT_EQ(t->getPreferredSize(Point(0, 0)), c.asked);
        EXPECT_EQ(parent->getSize(), c.asked) << "the parent fits what the table asks for";
        EXPECT_EQ(parent->notices, c.notices) << "notices the parent was sent";
    }
}

TEST(Table, ClonesLinkTheirOwnHeaderItems) {
    TableFixture f;
    f.root.addTemplate("table", f.table, nullptr);
    Table* copy = f.root.createWidget<Table>("table", "copy");
    ASSERT_NE(copy, nullptr);
    f.root.getRootWidget()->add(copy);
    ASSERT_EQ(copy->getColumnCount(), 3u);
    // The copy must link a header item inside its own subtree. Were it still linked to the
    // original's item, removing the copy's column would act on the original, which the last check
    // looks for.
    EXPECT_NE(copy->getHeaderItem(1), f.table->getHeaderItem(1));
    EXPECT_TRUE(copy->isAncestorOf(copy->getHeaderItem(1)));
    copy->removeColumn(1);
    EXPECT_STREQ(Widget::cast<Button>(f.table->getHeaderItem(1))->getCaption(), "B");
}

// A copy of a table with rows holds them as its original does: it asks for
// the same room (without a data pane, its rows' height), and its cells are
// its own copies, which its values fill and which report to it, rather than
// cells it knows nothing of
TEST(Table, ClonesKeepTheirRowsAndCells) {
    for (const bool parts : {true, false}) {
        SCOPED_TRACE(parts ? "a data pane" : "no data pane");
        TableFixture f(parts);
        f.table->addRow({Any(1), Any(true), Any(3)});
        f.table->addRow({Any(4), Any(false), Any(6)});
        Table* copy = Widget::cast<Table>(f.table->clone());
        ASSERT_NE(copy, nullptr);
        f.root.getRootWidget()->add(copy);
        EXPECT_EQ(copy->getRowCount(), 2u);
        EXPECT_EQ(copy->getPreferredSize(Point(0, 0)), f.table->getPreferredSize(Point(0, 0)))
            << "the room the copy asks for";
        const Widget* cell = copy->getCell(1, 0);
        ASSERT_NE(cell, nullptr) << "the copy knows no cell of its own";
        EXPECT_TRUE(copy->isAncestorOf(cell));
        // Counts all the children of the parent that holds the cells. The same count after
        // setValue shows that the existing cell was filled and no second one was laid over it.
        const int widgets = (int)(copy->getCell(0, 0)->getParent()->end() - copy->getCell(0, 0)->getParent()->begin());
        copy->setValue(1, 0, Any(9));
        EXPECT_EQ(Widget::cast<Label>(copy->getCell(1, 0))->getCaption(), std::string("9"));
        EXPECT_EQ(copy->getCell(0, 0)->getParent()->end() - copy->getCell(0, 0)->getParent()->begin(), widgets)
            << "a value set made a cell over the copied one";
        // The original keeps its 4, so the copy shares neither the stored value nor the cell.
        EXPECT_EQ(Widget::cast<Label>(f.table->getCell(1, 0))->getCaption(), std::string("4"));
        // A button cell pressed reports to the copy
        copy->setPosition(320, 0);
        // At x 320 the copy is clear of the original, which is 300 wide, so the press reaches the
        // copy's cell.
        std::string seen;
        copy->eventCellChanged.bind([&](Table*, int row, int column, Widget*) {
            seen += std::to_string(row) + "," + std::to_string(column) + " ";
        });
        const Rect r = copy->getCell(1, 2)->getAbsoluteRect();
        // The second point lies right of the copy, which ends at 320 + 300 = 620, so that click
        // adds no report of its own.
        for (const Point& at : {Point(r.x + 5, r.y + 5), Point(630, 470)}) {
            f.root.mouseEvent(at, 0, 0);
            f.root.mouseEvent(at, 1, 0);
            f.root.mouseEvent(at, 0, 0);
        }
        f.root.update(0);
        EXPECT_EQ(seen, "1,2 ") << "the cells the copy reported, pressing its button cell at " << r.x << "," << r.y;
    }
}

} // namespace
