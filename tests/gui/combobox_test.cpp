// Combo boxes without drawing: the drop list moving onto the root widget and
// back, its height, picking, focus, and teardown with the list open.
#include "gui/combobox.h"
#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/root.h"
#include "gui/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using gui::Combobox;
using gui::Label;
using gui::Listbox;
using gui::ListItem;
using gui::Root;
using gui::Widget;

namespace {

// Marks a widget as a named part and hands it back, so that it can be passed straight to add.
Widget* comboPart(Widget* w, const char* name) {
    w->setName(name);
    w->markAsTemplateChild();
    return w;
}

// A combo box 120 x 20 at (x, y) in a window at (0, 0) of a root, with a
// "_list" part 20 below it, a "_text" label and, optionally, a "_button".
struct ComboFixture {
    // The parts are added before combo->initialise runs, so they are in place when it reads the
    // properties. The window, combo box and parts belong to the widget tree; only the root is
    // owned by the fixture.
    explicit ComboFixture(int items = 3, int rootHeight = 480, int y = 10, bool button = true,
                          const char* textProperty = nullptr)
        : root(std::make_unique<Root>(640, rootHeight)) {
        window = new Widget(640, rootHeight);
        root->getRootWidget()->add(window);
        combo = new Combobox();
        combo->setBounds(10, y, 120, 20);
        list = new Listbox();
        list->setBounds(0, 20, 120, 60);
        combo->add(comboPart(list, "_list"));
        text = new Label();
        text->setSize(100, 20);
        combo->add(comboPart(text, "_text"));
        if (button) {
            // The bool parameter hides the member of the same name, hence this->button.
            this->button = new Widget(20, 20);
            this->button->setPosition(100, 0);
            combo->add(comboPart(this->button, "_button"));
        }
        window->add(combo);
        // The map keeps pointers: the texts must outlive initialise
        std::vector<std::string> texts{std::to_string(items - 1)};
        // All the strings are added before the first c_str() is taken, because a growing vector
        // may move them and leave earlier pointers dangling. Slot 0 holds the count text, so item
        // i is in slot i + 1.
        for (int i = 0; i < items; ++i) texts.push_back("item" + std::to_string(i));
        gui::PropertyMap properties;
        if (textProperty) properties["text"] = textProperty;
        // "count" carries the highest index, not the number of items: 3 items give "2" and an
        // empty list gives "-1".
        properties["count"] = texts[0].c_str();
        for (int i = 0; i < items; ++i) properties[std::to_string(i).c_str()] = texts[i + 1].c_str();
        list->initialise(root.get(), gui::PropertyMap());
        combo->initialise(root.get(), properties);
    }
    // A press and release at a point of the root, as the root routes it
    void click(const Point& at) {
        // The first call moves the mouse there with nothing held, so the next two are seen as a
        // press and a release at that same point.
        root->mouseEvent(at, 0, 0);
        root->mouseEvent(at, 1, 0);
        root->mouseEvent(at, 0, 0);
    }

    // Held by pointer so that a test can destroy the root early; the raw pointers below dangle
    // after that.
    std::unique_ptr<Root> root;
    Widget* window;
    Combobox* combo;
    Listbox* list;
    Label* text;
    Widget* button = nullptr;
};

// Rows are 20 high, so 3 items need 60; an empty list still gets one row, and 100 items stop at
// 800. The list goes below when it fits there, otherwise to the side with more room. With 30 items
// (600) in a root of 480, a field at y 200 has 260 below and 200 above, so the list takes 260
// below; at y 300 it has 160 below and 300 above, so it takes 300 above, from y 0.
TEST(Combobox, ListOpensOnTheRootWidgetWithAHeightForItsItems) {
    struct Case {
        int items, rootHeight, comboY;
        int listY, listHeight;
    };
    const Case cases[] = {
        {3, 480, 10, 30, 60},   {0, 480, 10, 30, 20},     {100, 1200, 10, 30, 800}, {100, 480, 10, 30, 450},
        {3, 480, 460, 400, 60}, {30, 480, 200, 220, 260}, {30, 480, 300, 0, 300},
    };
    for (const Case& c : cases) {
        ComboFixture f(c.items, c.rootHeight, c.comboY);
        std::string events;
        f.combo->eventDropDown.bind([&](Combobox*, Listbox* l) { events += l == f.list ? "drop " : "other "; });
        f.combo->showList();
        EXPECT_TRUE(f.combo->isListOpen());
        EXPECT_EQ(f.list->getParent(true), f.root->getRootWidget());
        EXPECT_EQ(f.root->getRootWidget()->getWidget(f.root->getRootWidget()->getWidgetCount() - 1), f.list)
            << "drawn above everything";
        EXPECT_EQ(f.list->getAbsoluteRect(), Rect(10, c.listY, 120, c.listHeight))
            << c.items << " items, combo at " << c.comboY;
        EXPECT_EQ(f.list->getItemCount(), (unsigned)c.items) << "the list shows the combo box's items";
        EXPECT_EQ(events, "drop ");
    }
}

TEST(Combobox, ClosingPutsTheListBackWhereItWas) {
    ComboFixture f(3);
    // Several rounds, because an offset left over from one opening would show in the position of
    // the next.
    for (int round = 0; round < 3; ++round) {
        f.combo->showList();
        EXPECT_EQ(f.list->getAbsolutePosition(), Point(10, 30)) << round;
        f.combo->hideList();
        EXPECT_FALSE(f.list->isVisible());
        EXPECT_EQ(f.list->getParent(true), f.combo);
        EXPECT_EQ(f.list->getPosition(), Point(0, 20));
        // The one child is the combo box itself.
        EXPECT_EQ(f.window->getWidgetCount(), 1) << "the list is no ordinary child of the window";
    }
    // Moving or re-showing the combo box closes the list
    f.combo->showList();
    f.combo->setPosition(20, 10);
    EXPECT_FALSE(f.combo->isListOpen());
    f.combo->showList();
    EXPECT_EQ(f.list->getAbsolutePosition(), Point(20, 30));
    // The combo box is already visible, so the call alone closes the list, without a change of
    // state.
    f.combo->setVisible(true);
    EXPECT_FALSE(f.combo->isListOpen());
}

// At y 990 the field ends at 1010 and leaves 14 of 1024, so the list of 60 must open above; at y 5
// and 600 it opens below. The two items added at the third place make the list taller, so a height
// kept from an earlier opening would be wrong. An addAt of -1 matches no place.
TEST(Combobox, EachOpeningPlacesTheListFromTheFieldAsItIsNow) {
    struct Case {
        const char* what;
        float scale;
        std::vector<int> ys; // the combo box's places in turn, in its parent
        int addAt;           // two items more at this place
    };
    const Case cases[] = {
        {"near the bottom, at the top, then in the middle", 1, {990, 5, 600}, 2},
        {"in a scale box of 2", 2, {50, 450, 2}, -1},
    };
    for (const Case& c : cases) {
        ComboFixture f(3, 1024);
        gui::ScaleBox* box = new gui::ScaleBox();
        f.window->add(box);
        box->setSize(640, 1024);
        // Adding the combo box here moves it out of the window, so its positions are from now on
        // in the box's scaled coordinates.
        box->add(f.combo);
        box->setScale(c.scale);
        for (int place = 0; place < (int)c.ys.size(); ++place) {
            f.combo->setPosition(100, c.ys[place]);
            if (place == c.addAt) {
                f.combo->addItem("item3");
                f.combo->addItem("item4");
            }
            for (int round = 0; round < 3; ++round) {
                const std::string at = std::string(c.what) + ", y " + std::to_string(c.ys[place]) + ", opening " +
                                       std::to_string(round + 1);
                f.combo->showList();
                // Both rectangles are in root coordinates: the list hangs on the root widget while
                // open, and the field may be scaled, so local sizes would not compare.
                const Rect field = f.combo->getAbsoluteRect();
                const Rect list = f.list->getAbsoluteRect();
                EXPECT_TRUE(list.y == field.bottom() || list.bottom() == field.y)
                    << at << ": the list " << list.x << "," << list.y << " " << list.width << "x" << list.height
                    << " lies beside the field " << field.x << "," << field.y << " " << field.width << "x"
                    << field.height;
                const bool fits = f.list->getContentHeight() <= 1024 - field.bottom();
                EXPECT_EQ(list.y == field.bottom(), fits) << at << ": below when there is room, else above";
                EXPECT_TRUE(list.y >= 0 && list.bottom() <= 1024) << at << ": on the screen, at " << list.y;
                EXPECT_EQ(list.x, field.x) << at;
                EXPECT_EQ(list.width, field.width) << at << ": as wide as the field on the screen";
                f.combo->hideList();
                // The size has to come back as well as the position, since opening changes both.
                EXPECT_EQ(f.list->getRect(), Rect(0, 20, 120, 60)) << at << ": closed, back at its template place";
            }
        }
    }
}

TEST(Combobox, PickingWithTheMouseSelectsTheItemAndCloses) {
    ComboFixture f(3);
    std::string events;
    f.combo->eventSelected.bind(
        [&](Combobox*, ListItem& item) { events += "picked " + std::string(item.getText(0)) + " "; });
    // The button covers x 110 to 130 and y 10 to 30 on the root: the combo box's (10, 10) plus the
    // button's (100, 0).
    f.click(Point(115, 15)); // the button
    ASSERT_TRUE(f.combo->isListOpen());
    // The list starts at y 30, and 25 / 20 rounds down to row 1. This relies on the list being
    // open, hence the ASSERT before it.
    f.click(Point(20, 30 + 25)); // row 1 of the list
    EXPECT_FALSE(f.combo->isListOpen());
    EXPECT_EQ(events, "picked item1 ");
    EXPECT_EQ(f.combo->getSelectedIndex(), 1);
    EXPECT_EQ(f.list->getSelectionCount(), 0u) << "the list's own selection ends empty";
    EXPECT_STREQ(f.combo->getText(), "item1");

    // The button closes what it opened; focus leaving both closes too
    f.click(Point(115, 15));
    EXPECT_TRUE(f.combo->isListOpen());
    // The same button must close the list in a single click, without the click opening it again.
    f.click(Point(115, 15));
    EXPECT_FALSE(f.combo->isListOpen());
    f.click(Point(115, 15));
    f.list->setFocus();
    EXPECT_TRUE(f.combo->isListOpen()) << "focus moving into the list keeps it open";
    f.click(Point(400, 400));
    EXPECT_FALSE(f.combo->isListOpen());
    // Closing by the button or by loss of focus is no pick, so no event is added.
    EXPECT_EQ(events, "picked item1 ");
}

// Both -1 and 3, one past the last item, clear the selection and the text, and fire nothing even
// when notify is true.
TEST(Combobox, SelectingByIndexSetsTheTextAndFiresOnlyForItems) {
    struct Case {
        int index;
        bool notify;
        const char* text;
        int selected;
        const char* events;
    };
    const Case cases[] = {
        {2, true, "item2", 2, "item2 "},
        {1, false, "item1", 1, ""},
        {-1, true, "", -1, ""},
        {3, true, "", -1, ""},
    };
    for (const Case& c : cases) {
        ComboFixture f(3);
        // Item 0 is selected in the combo box and in its list first, both silently, so that the
        // clearing cases have something to clear.
        f.combo->selectItem(0, false);
        f.combo->showList();
        f.list->selectItem(0u, false);
        std::string events;
        f.combo->eventSelected.bind([&](Combobox*, ListItem& item) { events += std::string(item.getText(0)) + " "; });
        f.combo->selectItem(c.index, c.notify);
        EXPECT_STREQ(f.combo->getText(), c.text) << c.index;
        EXPECT_EQ(f.combo->getSelectedIndex(), c.selected) << c.index;
        EXPECT_EQ(f.list->getSelectionCount(), 0u) << c.index;
        EXPECT_EQ(events, c.events) << c.index;
    }
}

TEST(Combobox, WithoutAButtonTheComboBoxItselfOpensTheList) {
    ComboFixture f(3, 480, 10, false, "ignored");
    EXPECT_STREQ(f.combo->getText(), "") << "a label part takes no text property";
    // The point lies on the label part, which covers x 10 to 110, yet the click still has to reach
    // the combo box.
    f.click(Point(50, 15));
    EXPECT_TRUE(f.combo->isListOpen());
    f.click(Point(50, 15));
    EXPECT_FALSE(f.combo->isListOpen());
}

TEST(Combobox, DestroyedWithItsListOpen) {
    // The combo box alone: its list leaves the root widget with it
    {
        ComboFixture f(3);
        f.combo->showList();
        f.list->setFocus();
        // Counted with the list open, so it includes both the window and the list; one must go
        // with the combo box.
        const int before = f.root->getRootWidget()->getWidgetCount();
        delete f.combo;
        EXPECT_EQ(f.root->getRootWidget()->getWidgetCount(), before - 1);
        // The focused list is destroyed too, so the root must drop its pointer to it.
        EXPECT_EQ(f.root->getFocus(), nullptr);
    }
    // The whole root, the combo box's window first
    {
        ComboFixture f(3);
        f.combo->showList();
        f.root.reset();
    }
    // The whole root, the open list first
    {
        ComboFixture f(3);
        f.combo->showList();
        // Raising puts the window after the list among the root widget's children, which reverses
        // the order of destruction from the block above.
        f.window->raise();
        f.root.reset();
    }
    // The window holding the combo box, then the root
    {
        ComboFixture f(3);
        f.combo->showList();
        delete f.window;
        // Neither the window nor the list that had moved out of it may remain; the fixture then
        // destroys the root with nothing left to free twice.
        EXPECT_EQ(f.root->getRootWidget()->getWidgetCount(), 0);
    }
}

} // namespace

namespace {

// The press on the other widget takes focus from the list, which closes and moves back to the
// combo box in the middle of that change. The new widget must still end up with the focus and hear
// of it exactly once.
TEST(Combobox, FocusLeavingTheOpenListReachesTheNewWidget) {
    ComboFixture f(3);
    Widget* other = new Widget(50, 20);
    other->setPosition(300, 300);
    f.root->getRootWidget()->add(other);
    std::string gained;
    other->eventGainedFocus.bind([&gained](Widget*) { gained += "gained "; });
    f.click(Point(115, 15));
    f.click(Point(20, 35)); // pressing in the list focuses it
    // The click on row 0 picked an item and closed the list, so it is opened and focused again
    // here.
    f.combo->showList();
    f.list->setFocus();
    f.click(Point(310, 310));
    EXPECT_FALSE(f.combo->isListOpen());
    EXPECT_EQ(f.root->getFocus(), other);
    EXPECT_EQ(gained, "gained ");
}

} // namespace
