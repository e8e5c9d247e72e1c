// Buttons and check boxes: when a release presses, captions in "_text" parts,
// toggling by mouse and Space, icons that follow the checked state, and
// drag-painting across sibling boxes.
#include "gui/button.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <memory>

using gui::Button;
using gui::Checkbox;
using gui::Root;
using gui::Widget;

namespace {

TEST(Button, PressedOnlyByALeftReleaseInsideWhileFocused) {
    struct Case {
        bool focused;
        Point at;
        int pressed, released;
        bool fires;
    };
    const Case cases[] = {
        {true, {10, 10}, 0, 1, true},   {true, {40, 20}, 0, 1, true},  // far edges count as inside
        {true, {41, 10}, 0, 1, false},                                 // released outside
        {true, {10, -1}, 0, 1, false},  {true, {10, 10}, 0, 3, false}, // left and right together
        {true, {10, 10}, 0, 4, false},                                 // right alone
        {true, {10, 10}, 1, 0, false},                                 // a press is not a click
        {false, {10, 10}, 0, 1, false},                                // focus went elsewhere
    };
    for (const Case& c : cases) {
        Root root(200, 100);
        Button* button = new Button("ok");
        button->setSize(40, 20);
        root.getRootWidget()->add(button, 5, 5);
        if (c.focused) button->setFocus();
        int fired = 0, downs = 0;
        button->eventPressed.bind([&](Button* b) {
            EXPECT_EQ(b, button);
            ++fired;
        });
        button->eventMouseDown.bind([&](Widget*, const Point&, int) { ++downs; });
        button->onMouseButton(c.at, c.pressed, c.released);
        EXPECT_EQ(fired, c.fires ? 1 : 0) << c.at.x << "," << c.at.y << " released " << c.released;
        EXPECT_EQ(downs, c.focused && c.pressed ? 1 : 0);
    }
}

// A button template whose caption is shown by a "_text" label part
Button* templateWithText() {
    Button* button = new Button();
    button->setSize(60, 20);
    gui::Label* text = new gui::Label();
    text->setName("_text");
    text->markAsTemplateChild();
    button->add(text);
    return button;
}

TEST(Button, CaptionGoesToTheTextPartOfClones) {
    Root::registerClass<Button>();
    Root::registerClass<gui::Label>();
    Root root(200, 100);
    std::unique_ptr<Button> source(templateWithText());
    source->initialise(&root, widgettest::props({}));

    std::unique_ptr<Widget> made(source->clone());
    Button* button = Widget::cast<Button>(made.get());
    ASSERT_NE(button, nullptr);
    button->initialise(&root, widgettest::props({{"caption", "Go"}}));
    gui::Label* text = button->getTemplateWidget<gui::Label>("_text");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->getCaption(), "Go");
    EXPECT_STREQ(button->getCaption(), "Go");
    button->setCaption("Stop");
    EXPECT_STREQ(text->getCaption(), "Stop");
    // The caption reached the part, not the button's own text, so the button
    // sizes by its parts rather than as a label
    button->setAutosize(true);
    EXPECT_EQ(button->getPreferredSize(Point()), Point(32, 16));

    // Parts receive no clicks of their own: the button takes them
    Button* plain = new Button("x");
    root.getRootWidget()->add(made.release(), 10, 10);
    root.getRootWidget()->add(plain, 100, 10);
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(15, 15), false, true), button);
}

struct Boxes {
    Root root{400, 300};
    Widget* left = new Widget(200, 100);
    Widget* right = new Widget(200, 100);
    Checkbox* box[4];
    int changed[4] = {};

    Boxes(int drag) {
        root.getRootWidget()->add(left, 0, 0);
        root.getRootWidget()->add(right, 0, 100);
        for (int i = 0; i < 4; ++i) {
            box[i] = new Checkbox();
            box[i]->setSize(20, 20);
            box[i]->setDrag(drag);
            (i < 3 ? left : right)->add(box[i], 10 + 30 * i, 10);
            box[i]->eventChanged.bind([this, i](Button*) { ++changed[i]; });
        }
    }
};

TEST(Checkbox, TogglesByClickAndByItsOwnSpace) {
    Boxes b(0);
    Checkbox* box = b.box[0];
    box->setFocus();
    box->onMouseButton(Point(5, 5), 1, 0);
    EXPECT_FALSE(box->isChecked()); // a click toggles on the release
    box->onMouseButton(Point(5, 5), 0, 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(b.changed[0], 1);
    box->onMouseButton(Point(50, 5), 0, 1); // released outside
    EXPECT_TRUE(box->isChecked());

    box->onKey(75, ' ', 0);
    EXPECT_FALSE(box->isChecked());
    box->onKey(76, 0, 0);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(b.changed[0], 2);
    b.box[1]->onKey(75, ' ', 0); // not focused
    EXPECT_FALSE(b.box[1]->isChecked());
    EXPECT_EQ(b.changed[1], 0);
}

TEST(Checkbox, DragPaintingReachesBoxesUnderTheSameAncestor) {
    Boxes b(1);
    Checkbox* first = b.box[0];
    first->setFocus();
    first->onMouseButton(Point(5, 5), 1, 0); // toggles on the press
    EXPECT_TRUE(first->isChecked());
    // Over the siblings, in the first box's coordinates
    first->onMouseMove(Point(5, 5), Point(35, 5), 1);
    first->onMouseMove(Point(35, 5), Point(65, 5), 1);
    // Over a box in the other parent
    first->onMouseMove(Point(65, 5), Point(95, 105), 1);
    EXPECT_TRUE(b.box[1]->isChecked());
    EXPECT_TRUE(b.box[2]->isChecked());
    EXPECT_FALSE(b.box[3]->isChecked());
    EXPECT_EQ(b.changed[1], 1);
    EXPECT_EQ(b.changed[3], 0);
    // Passing over again changes nothing; no button held paints nothing
    first->onMouseMove(Point(5, 5), Point(35, 5), 1);
    EXPECT_EQ(b.changed[1], 1);
    first->onMouseButton(Point(5, 5), 0, 1);
    first->onMouseButton(Point(5, 5), 1, 0); // a second press toggles back
    EXPECT_FALSE(first->isChecked());
    first->onMouseMove(Point(5, 5), Point(35, 5), 0);
    EXPECT_TRUE(b.box[1]->isChecked());

    // Two levels reach the box in the other parent
    Boxes deep(2);
    deep.box[0]->onMouseButton(Point(5, 5), 1, 0);
    deep.box[0]->onMouseMove(Point(5, 5), Point(95, 105), 1);
    EXPECT_TRUE(deep.box[3]->isChecked());
}

TEST(Checkbox, IconsFollowTheCheckedState) {
    Root::registerClass<Checkbox>();
    Root::registerClass<gui::Image>();
    Root root(200, 100);
    gui::IconList* icons = new gui::IconList();
    icons->addIcon("off", Rect(0, 0, 8, 8));
    icons->addIcon("on", Rect(8, 0, 8, 8));
    root.addIconList("icons", icons);
    auto makeBox = [] {
        Checkbox* box = new Checkbox();
        gui::Image* icon = new gui::Image();
        icon->setName("_icon");
        icon->markAsTemplateChild();
        box->add(icon);
        return box;
    };
    std::unique_ptr<Checkbox> box(makeBox());
    box->initialise(&root, widgettest::props({{"group", "icons"}, {"icon", "on"}, {"nicon", "off"}, {"checked", "1"}}));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(box->getIcon(), 1);
    box->setChecked(false);
    EXPECT_EQ(box->getIcon(), 0);
    // "checked" absent keeps the state and still refreshes the icon
    box->getImage()->setImage(5);
    box->initialise(&root, widgettest::props({{"drag", "2"}}));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->getIcon(), 0);

    std::unique_ptr<Widget> copy(box->clone());
    Checkbox* c = Widget::cast<Checkbox>(copy.get());
    ASSERT_NE(c, nullptr);
    c->setChecked(true);
    EXPECT_EQ(c->getIcon(), 1);
    EXPECT_EQ(c->getIconGroup(), icons);

    box->setIcons(icons, "off", "on"); // swapped: unchecked shows "on"
    EXPECT_EQ(box->getIcon(), 1);
    Checkbox loose;
    testing::internal::CaptureStdout();
    loose.setIcons(nullptr, "a", "b");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Can't set groupless icons by name without root\n");
}

} // namespace
