/*
 * Loads one gui document into a 400 by 300 window and works its widgets by clicks and wheel
 * notches at window coordinates. Each test fetches its widgets by name, binds handlers that append
 * to local strings, and compares those strings and the widget state with what is on screen. The
 * skins are flat colours, so a single pixel tells which widget or state lies at a point. A frame
 * has to be drawn before pixels are read, and where the pointer could matter it is first parked in
 * an empty corner and a step is run.
 */
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// List boxes, combo boxes, menus and tables loaded from a gui file and driven
// end to end: real X pointer events to the game's real window, through the
// input object and the game state's gui component, checked in the widgets
// and in pixels read back.
#include "gui/button.h"
#include "gui/combobox.h"
#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/popup.h"
#include "gui/scrollbar.h"
#include "gui/table.h"
#include "guifiletest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The window size is also the gui's coordinate range, and the height is needed to turn gui rows
// into OpenGL rows.
const int LISTS_W = 400, LISTS_H = 300;

// Pixel checks below depend on these colours: blue for a normal button skin, yellow for a selected
// one, magenta for the combo's open list, black for dark. Positions in the tests are worked out
// from these rects, so moving a widget here means changing the clicks too. Templates come before
// the widgets that name them.
const char* const listsGui = R"(<gui>
  <font name="sans" source="helvetica" size="12"/>
  <skin name="default"><image file="white"/><state coord="0 0 8 8" backcolour="#808080"/><font name="sans" size="12"/></skin>
  <skin name="dark"><image file="white"/><state coord="0 0 8 8" backcolour="#000000" forecolour="#ffffff"/><font name="sans" size="12"/></skin>
  <skin name="pick"><image file="white"/><state coord="0 0 8 8" backcolour="#ff00ff" forecolour="#ffffff"/><font name="sans" size="12"/></skin>
  <skin name="button"><image file="white"/>
    <state coord="0 0 8 8" backcolour="#0000ff" forecolour="#ffffff"/>
    <state name="highlight" backcolour="#0000ff"/>
    <state name="pressed" backcolour="#0000ff"/>
    <state name="selected normal" backcolour="#ffff00"/>
    <state name="selected highlight" backcolour="#ffff00"/>
    <font name="sans" size="12"/>
  </skin>
  <template name="rowlist" class="Listbox" skin="dark" rect="0 0 150 100">
    <widget class="Scrollbar" name="_scroll" skin="default" rect="140 0 10 100" anchor="rtb"/>
    <widget name="_item" skin="button" rect="0 0 140 20" tangible="0">
      <widget class="Label" name="_0" skin="button" rect="4 0 136 20"/>
    </widget>
  </template>
  <template name="textlist" class="Listbox" skin="dark" rect="0 0 100 60">
    <widget class="Scrollbar" name="_scroll" skin="default" rect="90 0 10 60" anchor="rtb"/>
  </template>
  <template name="combo" class="Combobox" skin="default" rect="0 0 120 20">
    <widget class="Label" name="_text" skin="default" rect="0 0 100 20"/>
    <widget class="Button" name="_button" skin="button" rect="100 0 20 20"/>
    <widget class="Listbox" name="_list" skin="pick" rect="0 20 120 60"/>
  </template>
  <template name="menuitem" class="Button" skin="button" rect="0 0 80 20"/>
  <template name="check" class="Checkbox" skin="button" rect="0 0 16 16"/>
  <template name="table" class="Table" skin="dark" rect="0 0 200 100">
    <widget name="_header" rect="0 0 200 20" anchor="lrt"/>
    <widget class="Button" name="_headeritem" skin="button" rect="0 0 50 20"/>
    <widget class="Scrollpane" name="_data" skin="dark" rect="0 20 200 80" anchor="lrtb"/>
  </template>
  <widget template="rowlist" name="rows" rect="10 10 150 100"/>
  <widget template="textlist" name="plain" rect="170 10 100 60">
    <item>alpha</item><item>beta</item><item>gamma</item><item>delta</item><item>epsilon</item>
  </widget>
  <widget class="Button" name="menu" skin="button" rect="290 10 60 20" caption="Menu"/>
  <widget template="combo" name="combo" rect="10 150 120 20">
    <item>red</item><item>green</item><item>blue</item>
  </widget>
  <widget class="Button" name="below" skin="button" rect="10 175 120 40"/>
  <widget template="table" name="table" rect="180 150 200 100" rowheight="20"/>
</gui>)";

class ListsGL : public guitest::GuiFileGLTest {
protected:
    // (395, 295) lies outside the rects of the widgets placed above, and the tests return the
    // pointer there before reading pixels.
    ListsGL() : GuiFileGLTest(LISTS_W, LISTS_H, listsGui, Point(395, 295)) {}
    // Down is negative for wheel(), so the tests can give a positive number of notches.
    void wheelDown(int wx, int wy, int notches) { wheel(wx, wy, -notches); }
    // Tells whether some pixel has a red value above 128. On the dark skin the background is black
    // and the text white, so a hit means text; the grey of the default skin is exactly 128 and
    // doesn't count.
    bool anyLitIn(const Rect& r) {
        std::vector<unsigned char> p(r.width * r.height * 4);
        // OpenGL counts rows from the bottom, so the lower edge of the rect is the start: for y 10
        // and height 20 that is 300 - 10 - 20 = 270. Four bytes a pixel keep the rows free of
        // padding under the default pack alignment.
        glReadPixels(r.x, LISTS_H - r.y - r.height, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        for (size_t i = 0; i < p.size(); i += 4)
            if (p[i] > 128) return true;
        return false;
    }
};

TEST_F(ListsGL, ListBoxesScrollAndSelectWithTheMouse) {
    gui::Listbox* rows = get<gui::Listbox>("rows");
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(rows->getScrollbar(), nullptr);
    ASSERT_NE(rows->getItemTemplate(), nullptr);
    EXPECT_EQ(rows->getRowHeight(), 20);
    for (int i = 0; i < 10000; ++i) rows->addItem(("item " + std::to_string(i)).c_str());
    std::string selected;
    rows->eventSelected.bind(
        [&](gui::Listbox*, gui::ListItem& item) { selected += std::to_string(item.getIndex()) + " "; });

    // The list starts at y 10, and 45 / 20 is row 2.
    click(40, 10 + 45); // row 2
    EXPECT_EQ(rows->getSelectedIndex(), 2);
    moveTo(395, 295);
    step();
    frame();
    // The three digits stand for red, green and blue: "110" is the yellow of the selected state. x
    // 100 is well right of the short item text, so the background is what is read.
    EXPECT_EQ(pixel(100, 55), "110") << "the selected row";
    EXPECT_EQ(pixel(100, 75), "001") << "the next row";

    // Five notches of 16 pixels scroll by 80, four whole rows. The click 5 pixels into the list is
    // then at 85 in the content, which is item 4.
    wheelDown(40, 60, 5);
    EXPECT_EQ(rows->getScrollbar()->getValue(), 80);
    click(40, 10 + 5); // now the top row shows item 4
    EXPECT_EQ(rows->getSelectedIndex(), 4);
    EXPECT_EQ(selected, "2 4 ");
    // Five rows fill the 100 pixels; the bound leaves room for two more at the edges, whatever the
    // 10000 items.
    EXPECT_LE(rows->getRowWidgetCount(), 7) << "only the rows in view are built";
    // The row's "_0" label carries the item's first text. Reading it after scrolling proves that
    // the reused row was filled again.
    gui::Label* text = rows->getRowWidget(4)->getTemplateWidget<gui::Label>("_0");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->getCaption(), "item 4");

    // Text rows drawn by the list itself
    gui::Listbox* plain = get<gui::Listbox>("plain");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->getItemCount(), 5u);
    // This list has no "_item" part to set the height, so the test asks for it and clicks the
    // middle of the second row.
    const int rh = plain->getRowHeight();
    click(190, 10 + rh + rh / 2);
    ASSERT_NE(plain->getSelectedItem(), nullptr);
    EXPECT_STREQ(plain->getSelectedItem()->getText(0), "beta");
    moveTo(395, 295);
    step();
    frame();
    // The first row isn't the selected one, so its background is still black. The 80 pixels stop
    // short of the scrollbar, which starts at 90.
    EXPECT_TRUE(anyLitIn(Rect(170, 10, 80, rh))) << "text of the first row";
}

TEST_F(ListsGL, ComboBoxListOpensAboveOtherWidgetsAndPicks) {
    gui::Combobox* combo = get<gui::Combobox>("combo");
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->getList(), nullptr);
    std::string picked;
    // Appending, not assigning, makes a second event visible: it would give "greengreen".
    combo->eventSelected.bind([&](gui::Combobox*, gui::ListItem& item) { picked += item.getText(0); });
    frame();
    EXPECT_EQ(pixel(60, 200), "001") << "the widget below, before the list opens";

    // The combo is at (10, 150) and its button 100 pixels in, so (120, 160) is the middle of the
    // button.
    click(120, 160); // the button
    ASSERT_TRUE(combo->isListOpen());
    frame();
    // The list opens at y 170, over the button that begins at 175. That button comes later in the
    // file, so it would cover the list if the list stayed at the combo's own depth.
    EXPECT_EQ(pixel(60, 200), "101") << "the open list covers the widget below";

    const int rh = combo->getList()->getRowHeight();
    click(60, 170 + rh + rh / 2); // green
    EXPECT_FALSE(combo->isListOpen());
    EXPECT_EQ(picked, "green");
    EXPECT_STREQ(combo->getText(), "green");
    moveTo(395, 295);
    step();
    frame();
    EXPECT_EQ(pixel(60, 200), "001") << "closed again";
}

TEST_F(ListsGL, MenusCloseBeforeTheirActionAndOnOutsideClicks) {
    gui::Button* opener = get<gui::Button>("menu");
    ASSERT_NE(opener, nullptr);
    std::string log;
    // Set by the handler below and read by the menu action, so it has to outlive both lambdas,
    // which capture it by reference.
    gui::Popup* menu = nullptr;
    opener->eventPressed.bind([&](gui::Button* b) {
        gui::MenuBuilder builder(root, "button", "menuitem");
        builder.addAction("one", nullptr, [&] { log += "one "; });
        // The action asks the popup whether it is still visible. That works because a closing menu
        // is hidden first and deleted at a later update, after the action has run.
        builder.addAction("two", nullptr,
                          [&] { log += std::string("two") + (menu->isVisible() ? " open " : " closed "); });
        menu = builder.getPopup();
        // Each press builds a new popup, and nothing here deletes the old one; it goes by itself
        // when closed.
        menu->setDeleteOnClose(true);
        menu->popup(b, gui::Popup::BELOW);
    });
    click(300, 20);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The opener is at (290, 10) and 20 high, so its lower left corner is (290, 30). The second
    // item then covers y 50 to 70.
    EXPECT_EQ(menu->getAbsolutePosition(), Point(290, 30));
    frame();
    EXPECT_EQ(pixel(300, 55), "001") << "the menu's second item";
    click(300, 55);
    EXPECT_EQ(log, "two closed ");
    // A popup still alive would be the last child of the root; "table" is the last widget in the
    // file.
    EXPECT_EQ(root->getRootWidget()->getWidget(root->getRootWidget()->getWidgetCount() - 1)->getName(),
              std::string("table"))
        << "the self-deleting menu is gone after the next update";

    // The pointer is stale after the first menu has gone and is good again once this press has
    // built a new one.
    click(300, 20);
    EXPECT_TRUE(menu->isVisible());
    click(390, 200); // outside
    EXPECT_EQ(log, "two closed ");
    frame();
    EXPECT_EQ(pixel(300, 55), "000") << "closed without an action";
}

TEST_F(ListsGL, TableSortsByHeaderAndEditsCells) {
    gui::Table* table = get<gui::Table>("table");
    ASSERT_NE(table, nullptr);
    table->addColumn("name", "Name", 80);
    table->addColumn("on", "On", 50, "check");
    // The rows start out of order, and just "a" is checked, so a sort that moved names without
    // their values would show.
    table->addRow(std::vector<gui::Any>{gui::Any(base::String("b")), gui::Any(false)});
    table->addRow(std::vector<gui::Any>{gui::Any(base::String("c")), gui::Any(false)});
    table->addRow(std::vector<gui::Any>{gui::Any(base::String("a")), gui::Any(true)});
    table->eventHeaderClicked.bind([](gui::Table* t, int column) {
        if (column != 0) return;
        // The rows are copied out first, since setRow() overwrites rows that are still to be
        // placed.
        std::vector<gui::Any> rows;
        for (unsigned r = 0; r < t->getRowCount(); ++r) rows.push_back(t->getRow(r));
        std::sort(rows.begin(), rows.end(), [](const gui::Any& a, const gui::Any& b) {
            return strcmp(gui::Table::valueToString((*a.cast<std::vector<gui::Any>>())[0]),
                          gui::Table::valueToString((*b.cast<std::vector<gui::Any>>())[0])) < 0;
        });
        for (unsigned r = 0; r < rows.size(); ++r) t->setRow(r, rows[r]);
    });
    std::string edits;
    table->eventCellChanged.bind([&](gui::Table* t, int row, int column, gui::Widget* cell) {
        const bool on = gui::Widget::cast<gui::Checkbox>(cell)->isChecked();
        edits += std::to_string(row) + "," + std::to_string(column) + (on ? " on " : " off ");
        // The new state is stored in the table as well, which is what getValue() reads further
        // down.
        t->setValue(row, column, gui::Any(on));
    });
    auto names = [table] {
        std::string out;
        for (unsigned r = 0; r < table->getRowCount(); ++r)
            out += gui::Widget::cast<gui::Label>(table->getCell(r, 0))->getCaption();
        return out;
    };
    EXPECT_EQ(names(), "bca");

    // The header covers y 150 to 170, and the first column x 180 to 260.
    click(190, 160); // the "Name" header item
    EXPECT_EQ(names(), "abc");
    EXPECT_TRUE(gui::Widget::cast<gui::Checkbox>(table->getCell(0, 1))->isChecked()) << "values moved with their rows";

    // The data starts at y 170, so row 1 covers 190 to 210. The second column begins at 180 + 80 =
    // 260.
    click(290, 170 + 20 + 10); // the check box of row 1 (b)
    EXPECT_EQ(edits, "1,1 on ");
    EXPECT_EQ(*table->getValue(1, 1).cast<bool>(), true);
    moveTo(395, 295);
    step();
    frame();
    EXPECT_EQ(pixel(290, 200), "110") << "checked";
    EXPECT_EQ(pixel(290, 220), "001") << "row 2 unchecked";
}

} // namespace
