// Image widgets: icon references, aspect-keeping preferred sizes, the reader's
// properties and the icon part of composite widgets.
#include "gui/button.h"
#include "gui/imagewidget.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <memory>

using gui::IconList;
using gui::Image;
using gui::Root;

namespace {

IconList* threeIcons() {
    IconList* list = new IconList();
    list->addIcon("a", Rect(0, 0, 40, 20));
    list->addIcon("b", Rect(40, 0, 10, 10));
    list->addIcon("empty", Rect(50, 0, 0, 0));
    return list;
}

TEST(Image, ResolveIconReferences) {
    Root root(100, 100);
    std::unique_ptr<IconList> group(threeIcons());
    struct Case {
        const char* reference;
        bool withGroup;
        int expected;
    };
    const Case cases[] = {
        {"12", true, 12},          // a number is the index itself, not looked up
        {"12ab", true, 12},        // digits followed by letters
        {" -3", true, -3},         // blanks and a sign as strtol takes them
        {"b", true, 1},            // a name in the group
        {"zz", true, -1},          // a name the group lacks
        {"", true, -1},            // empty
        {nullptr, true, -1},       // none
        {"-", true, -1},           // a sign alone is no number
        {"99999999999", true, -1}, // out of the index range: no picture rather than a truncated one
        {"b", false, -1},          // no group, no renderer: nothing to find
    };
    for (const Case& c : cases)
        EXPECT_EQ(root.resolveIcon(c.withGroup ? group.get() : nullptr, c.reference), c.expected)
            << (c.reference ? c.reference : "(null)");
}

TEST(Image, PreferredSizeKeepsTheAspectOnAStretchedAxis) {
    std::unique_ptr<IconList> group(threeIcons());
    struct Case {
        const char* anchor;
        int index;
        Point size;
        Point expected;
    };
    const Case cases[] = {
        {"lt", 0, {5, 5}, {40, 20}},     // natural size
        {"lrt", 0, {100, 7}, {100, 50}}, // stretched across: height follows the width
        {"ltb", 0, {7, 60}, {120, 60}},  // stretched down: width follows the height
        {"lrtb", 0, {7, 9}, {7, 9}},     // stretched both ways: the size stays
        {"lt", -1, {5, 5}, {5, 5}},      // no picture
        // Indexes with no rectangle behind them (out of range, or empty) have no
        // ratio to keep: the size stays instead of dividing by zero
        {"lrt", 7, {100, 7}, {100, 7}},
        {"lrt", 2, {100, 7}, {100, 7}},
        {"ltb", 2, {7, 60}, {7, 60}},
    };
    for (const Case& c : cases) {
        gui::Widget parent(500, 500);
        Image* image = new Image(c.size.x, c.size.y);
        parent.add(image);
        image->setImage(group.get(), c.index);
        image->setAnchor(c.anchor);
        image->setAutosize(true);
        EXPECT_EQ(image->getSize(), c.expected) << c.anchor << " icon " << c.index;
    }
}

TEST(Image, PropertiesClonesAndIconParts) {
    Root::registerClass<Image>();
    Root::registerClass<gui::Button>();
    Root root(100, 100);
    IconList* group = threeIcons();
    root.addIconList("icons", group);

    Image* image = new Image();
    image->setAutosize(true);
    image->initialise(&root, widgettest::props({{"angle", "90"}, {"group", "icons"}, {"image", "a"}}));
    root.getRootWidget()->add(image);
    EXPECT_FLOAT_EQ(image->getAngle(), 1.570788f);
    EXPECT_EQ(image->getGroup(), group);
    EXPECT_EQ(image->getImage(), 0);
    EXPECT_STREQ(image->getImageName(), "a");
    EXPECT_EQ(image->getSize(), Point(40, 20)); // sized while detached, through the given root

    std::unique_ptr<gui::Widget> copy(image->clone());
    Image* c = gui::Widget::cast<Image>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getGroup(), group);
    EXPECT_EQ(c->getImage(), 0);
    EXPECT_FLOAT_EQ(c->getAngle(), 1.570788f);

    // Without a root a name cannot be looked up
    Image loose;
    loose.setImage(3);
    loose.setImage("a");
    EXPECT_EQ(loose.getImage(), 3);
    EXPECT_EQ(loose.getImageName(), nullptr);

    // A button's own "image" and "group" reach its "_icon" part
    gui::Button* button = new gui::Button();
    Image* icon = new Image();
    icon->setName("_icon");
    icon->markAsTemplateChild();
    button->add(icon);
    button->initialise(&root, widgettest::props({{"group", "icons"}, {"image", "1"}}));
    EXPECT_EQ(button->getImage(), icon);
    EXPECT_EQ(button->getIcon(), 1);
    EXPECT_EQ(button->getIconGroup(), group);
    button->setIcon("a");
    EXPECT_EQ(icon->getImage(), 0);
    delete button;

    // A button without the part ignores icon calls
    gui::Button plain;
    plain.initialise(&root, widgettest::props({{"image", "1"}}));
    plain.setIcon(2);
    EXPECT_EQ(plain.getIcon(), 0);
    EXPECT_EQ(plain.getIconName(), nullptr);
}

} // namespace
