// List boxes without drawing: the ring of row widgets as the view scrolls,
// selection by mouse, the empty item handed to handlers, degenerate row
// geometry and teardown.
#include "gui/listbox.h"
#include "gui/root.h"
#include "gui/scrollbar.h"

#include <gtest/gtest.h>

#include <string>

using gui::Listbox;
using gui::ListItem;
using gui::Root;
using gui::Scrollbar;
using gui::Widget;

namespace {

// A list box 200 x 100 under a root, with a "_scroll" part and, when rowHeight
// is not negative, an "_item" template of that height.
struct ListFixture {
    // The scrollbar and the row template are children before initialise() runs, and the items come
    // after it. A negative rowHeight leaves "_item" out, so the list has no row widgets and falls
    // back to plain text rows, 20 pixels high here.
    explicit ListFixture(int rowHeight = 20, int items = 0, const char* anchor = "lr", int itemWidth = 200) {
        list = new Listbox();
        list->setSize(200, 100);
        scroll = new Scrollbar();
        scroll->setName("_scroll");
        scroll->markAsTemplateChild();
        list->add(scroll);
        if (rowHeight >= 0) {
            Widget* item = new Widget(itemWidth, rowHeight);
            item->setName("_item");
            item->setAnchor(anchor);
            list->add(item);
        }
        root.getRootWidget()->add(list);
        gui::PropertyMap none;
        list->initialise(&root, none);
        for (int i = 0; i < items; ++i) list->addItem(std::to_string(i).c_str());
    }
    // Item index shown by each attached row widget, by its position
    std::string shownRows() const {
        // An item without an attached row widget gives null and is left out. For the others the
        // lookup is checked both ways, from index to widget and back, so a stale entry in the ring
        // fails here and not only in the joined text.
        std::string out;
        for (int i = 0; i < (int)list->getItemCount(); ++i)
            if (Widget* row = list->getRowWidget(i)) {
                EXPECT_EQ(row->getParent(true), list->getClient()) << i;
                EXPECT_EQ(list->getItemIndex(row), i);
                out += (out.empty() ? "" : " ") + std::to_string(i);
            }
        return out;
    }

    // The list and scrollbar are raw pointers that the fixture doesn't delete; they are torn down
    // with the widget tree of this root.
    Root root{640, 480};
    Listbox* list;
    Scrollbar* scroll;
};

TEST(Listbox, RowWidgetsAreReusedAsTheViewScrolls) {
    ListFixture f(20, 50);
    Listbox* list = f.list;
    // The range ends at content height less view height: 50 * 20 - 100 = 900. Five rows fill the
    // view, and a sixth widget covers the row that is cut off when the scroll isn't a multiple of
    // 20.
    EXPECT_EQ(f.scroll->getRange(), std::make_pair(0, 900));
    EXPECT_EQ(list->getRowWidgetCount(), 6);
    EXPECT_EQ(f.shownRows(), "0 1 2 3 4 5");
    Widget* firstRow = list->getRowWidget(0);
    const unsigned fills = list->getRowFillCount();

    struct Step {
        int scroll;
        const char* shown;
        unsigned refills;
    };
    // An item that stays in view keeps its widget, so refills counts the newly shown items. From 0
    // to 30 item 0 leaves and item 6 enters, one refill. At 900 just items 45 to 49 are left to
    // show, five refills, and the sixth widget becomes a spare.
    const Step steps[] = {
        {20, "1 2 3 4 5 6", 1},     {20, "1 2 3 4 5 6", 0},        {0, "0 1 2 3 4 5", 1},    {30, "1 2 3 4 5 6", 1},
        {900, "45 46 47 48 49", 5}, {880, "44 45 46 47 48 49", 1}, {100, "5 6 7 8 9 10", 6},
    };
    unsigned total = fills;
    for (const Step& s : steps) {
        f.scroll->setValue(s.scroll);
        total += s.refills;
        EXPECT_EQ(f.shownRows(), s.shown) << "scroll " << s.scroll;
        EXPECT_EQ(list->getRowFillCount(), total) << "scroll " << s.scroll;
        EXPECT_EQ(list->getRowWidgetCount(), 6) << "scroll " << s.scroll;
        // The expected number is the spaces in the shown text plus one: five at scroll 900,
        // otherwise six. A spare left attached would make it too high.
        int attached = 0;
        for (Widget* w : *list) attached += w->isVisible() && w != list->getItemTemplate();
        EXPECT_EQ(attached, (int)std::count(s.shown, s.shown + strlen(s.shown), ' ') + 1) << "spares detached";
    }
    // Items 0 and 6 are six apart, the length of the ring, so they share a widget. Its position is
    // 6 * 20 - 20 = 100, just under the view.
    f.scroll->setValue(20);
    EXPECT_EQ(list->getRowWidget(6), firstRow) << "the row that left the top shows the new bottom item";
    EXPECT_EQ(firstRow->getPosition(), Point(0, 100));

    // Items changing refill every shown row; positions follow the scroll
    const unsigned before = list->getRowFillCount();
    // One item changes, but the notification doesn't say which, so six refills are expected and
    // not one.
    list->getItem(3).setText(0, "x");
    list->notifyItemsChanged();
    EXPECT_EQ(list->getRowFillCount(), before + 6);
    EXPECT_EQ(list->getRowWidget(1)->getPosition(), Point(0, 0));

    // Ten thousand items scroll with the same six row widgets
    for (int i = 0; i < 10000; ++i) list->addItem("more");
    // A notch moves 16 pixels, so 200 of them go from 20 to 3220, and the row at the top is then
    // 3220 / 20 = 161.
    for (int wheel = 0; wheel < 200; ++wheel) EXPECT_TRUE(list->onMouseWheel(-1));
    EXPECT_EQ(f.scroll->getValue(), 20 + 200 * 16);
    EXPECT_EQ(list->getRowWidgetCount(), 6);
    EXPECT_NE(list->getRowWidget((20 + 3200) / 20), nullptr);
}

TEST(Listbox, ColumnsPlaceItemsSideBySide) {
    // 50-pixel items in a 200-pixel list: four columns
    ListFixture f(20, 30, "lt", 50);
    Listbox* list = f.list;
    // Thirty items in four columns need eight rows, the last one half full. Item 6 is in row 1,
    // column 2, hence (100, 20).
    EXPECT_EQ(f.scroll->getRange(), std::make_pair(0, 8 * 20 - 100));
    EXPECT_EQ(list->getRowWidgetCount(), 24) << "six rows of four";
    EXPECT_EQ(list->getRowWidget(6)->getPosition(), Point(100, 20));
    struct Case {
        Point at;
        int index;
    };
    // The index is row * 4 + column: (199, 21) gives 1 * 4 + 3 = 7. A point below the view still
    // finds its item, as (10, 150) does. (120, 150) would be item 30, one past the end, and x
    // outside 0 to 199 has no column.
    const Case cases[] = {{{0, 0}, 0},      {{60, 0}, 1},  {{199, 21}, 7}, {{10, 150}, 28},
                          {{120, 150}, -1}, {{-1, 5}, -1}, {{200, 5}, -1}};
    for (const Case& c : cases) {
        ListItem* item = list->getItemAt(c.at);
        EXPECT_EQ(item ? item->getIndex() : -1, c.index) << c.at.x << "," << c.at.y;
    }
}

TEST(Listbox, ZeroHighRowsAndColumnsWiderThanTheListStillWork) {
    // A template 0 pixels high, and one wider than the list
    ListFixture flat(0, 3);
    // The row height divides pixel positions, so it must be held at 1 or more; scrolling and
    // resizing below go through the same geometry again.
    EXPECT_GE(flat.list->getRowHeight(), 1);
    EXPECT_NE(flat.list->getItemAt(Point(5, 0)), nullptr);
    flat.scroll->setValue(1);
    flat.list->setSize(200, 50);

    ListFixture wide(20, 5, "lt", 300);
    // 200 / 300 would give no columns, yet one is kept, so y 45 lands in row 2 and item 2. The
    // same holds when the width drops to 0.
    EXPECT_EQ(wide.shownRows(), "0 1 2 3 4");
    ListItem* item = wide.list->getItemAt(Point(10, 45));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getIndex(), 2);
    wide.list->setSize(0, 100);
    EXPECT_EQ(wide.shownRows(), "0 1 2 3 4");
}

TEST(Listbox, MouseSelectsSingleMultiAndWithShift) {
    struct Case {
        bool multi;
        const char* clicks; // item digits; '+' before a digit holds Shift, '.' is the empty area
        const char* selection;
        const char* events; // s<index> selected, c<index> clicked
    };
    // A repeated click on the sole selected item reports a click but no selection. The empty area
    // clears a single selection once, with index -1, and leaves a multiple one alone. In multi
    // mode a plain click on an unselected item replaces the selection, while on one of several
    // selected items it takes that item out, as in "1+21".
    const Case cases[] = {
        {false, "1", "1", "s1 c1 "},
        {false, "12", "2", "s1 c1 s2 c2 "},
        {false, "11", "1", "s1 c1 c1 "},
        {false, "1..", "", "s1 c1 s-1 "},
        {false, "1+2", "2", "s1 c1 s2 c2 "},
        {true, "12", "2", "s1 c1 s2 c2 "},
        {true, "1+2+3", "1 2 3", "s1 c1 s2 c2 s3 c3 "},
        {true, "1+21", "2", "s1 c1 s2 c2 c1 "},
        {true, "1.", "1", "s1 c1 "},
    };
    for (const Case& c : cases) {
        ListFixture f(-1, 4);
        Listbox* list = f.list;
        list->setMultiSelect(c.multi);
        std::string events;
        list->eventSelected.bind(
            [&](Listbox*, ListItem& item) { events += "s" + std::to_string(item.getIndex()) + " "; });
        list->eventClicked.bind(
            [&](Listbox*, ListItem& item) { events += "c" + std::to_string(item.getIndex()) + " "; });
        int modifiers = 0;
        for (const char* p = c.clicks; *p; ++p) {
            if (*p == '+') {
                modifiers = 2;
                continue;
            }
            f.root.setKeyModifiers(modifiers);
            // Four rows of 20 end at 80, so 95 is below the last item but still inside the list.
            const int y = *p == '.' ? 95 : (*p - '0') * list->getRowHeight() + 1;
            list->onMouseButton(Point(10, y), 1, 0);
            list->onMouseButton(Point(10, y), 0, 1);
            modifiers = 0;
        }
        std::string selection;
        for (unsigned s : list->getSelection()) selection += (selection.empty() ? "" : " ") + std::to_string(s);
        EXPECT_EQ(selection, c.selection) << c.clicks << (c.multi ? " multi" : "");
        EXPECT_EQ(events, c.events) << c.clicks << (c.multi ? " multi" : "");
    }
}

TEST(Listbox, HandlersMayWriteIntoTheEmptyItem) {
    ListFixture f(-1, 2);
    Listbox* list = f.list;
    std::string seen;
    list->eventSelected.bind([&](Listbox*, ListItem& item) {
        const char* text = item.getText(0);
        seen += std::string(text ? text : "-") + " ";
        if (item.getIndex() < 0) item.setText(0, "scribbled");
    });
    // Index 9 is past the two items, yet the handler still runs, with an item of index -1 and null
    // text, seen as "-".
    list->selectItem(9u, true);
    list->selectItem(0u, true);
    list->selectItem(7u, true);
    // The last "-" shows that the text written during the first call didn't stay in the empty
    // item.
    EXPECT_EQ(seen, "- 0 - ");
    EXPECT_EQ(list->getSelectionCount(), 0u);
}

TEST(Listbox, ScrollsJustEnoughToShowARow) {
    ListFixture f(-1, 30);
    struct Case {
        int from, row, to;
    };
    // A row above the view is brought to the top edge, 3 * 20 = 60; one below it to the bottom
    // edge, 16 * 20 - 100 = 220 for row 15. Row 14 ends at 300, exactly the lower edge at scroll
    // 200, so nothing moves.
    const Case cases[] = {{0, 2, 0},      {0, 5, 20},     {0, 29, 500},  {200, 3, 60},
                          {200, 12, 200}, {200, 14, 200}, {200, 15, 220}};
    for (const Case& c : cases) {
        f.scroll->setValue(c.from);
        f.list->ensureVisible(c.row);
        EXPECT_EQ(f.scroll->getValue(), c.to) << c.from << " row " << c.row;
        // Back to the start, or scrollToRow() would find the row already in view and prove
        // nothing.
        f.scroll->setValue(c.from);
        f.list->scrollToRow(c.row);
        EXPECT_EQ(f.scroll->getValue(), c.to) << c.from << " row " << c.row;
    }
}

TEST(Listbox, TeardownWithSpareRowsAndSharedItems) {
    auto* f = new ListFixture(20, 50);
    // The fixture is on the heap so that its list can go while the other list, which shares the
    // items, lives on.
    f->scroll->setValue(900); // leaves a detached spare row
    Listbox other;
    other.shareItems(f->list);
    delete f;
    EXPECT_EQ(other.getItemCount(), 50u) << "the other member keeps the items";

    // The last member going, with a spare row, must not refresh its rows
    auto* alone = new ListFixture(20, 50);
    alone->scroll->setValue(900);
    delete alone;

    // A template replaced while rows exist, and a detached template
    ListFixture g(20, 10);
    // The new template is 25 high, but the existing geometry of 20 is kept, and the six rows with
    // it.
    g.list->setItemTemplate(new Widget(200, 25));
    EXPECT_EQ(g.list->getRowWidgetCount(), 6);
    EXPECT_EQ(g.list->getRowHeight(), 20) << "the row height stays";
}

} // namespace
