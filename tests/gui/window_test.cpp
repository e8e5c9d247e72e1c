// Windows move by their caption, resize by their grip down to a minimum, close
// by their button and come forward when pressed; scale boxes draw and hit
// their inner widget scaled.
#include "gui/button.h"
#include "gui/root.h"
#include "gui/window.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <memory>

using gui::Root;
using gui::ScaleBox;
using gui::Widget;
using gui::Window;

namespace {

Widget* part(Widget* w, const char* name) {
    w->setName(name);
    w->markAsTemplateChild();
    return w;
}

// 200 x 150: a caption along the top, a close button in it, a grip in the
// bottom-right corner and a client below the caption.
Window* makeWindow(Root& root, const gui::PropertyMap& properties) {
    Window* window = new Window();
    window->setSize(200, 150);
    window->add(part(new gui::Button(), "_caption"), 0, 0);
    window->getTemplateWidget(0)->setSize(180, 20);
    window->add(part(new gui::Button(), "_close"), 180, 0);
    window->getTemplateWidget(1)->setSize(20, 20);
    window->add(part(new Widget(10, 10), "_sizebr"), 190, 140);
    window->getTemplateWidget(2)->setAnchor("rb");
    window->add(part(new Widget(200, 130), "_client"), 0, 20);
    window->getTemplateWidget(3)->setAnchor("lrtb");
    window->initialise(&root, properties);
    return window;
}

struct Desk {
    Root root{800, 600};
    Window* window;
    Window* other;
    gui::Button* caption;
    Widget* grip;
    Desk(const gui::PropertyMap& properties = widgettest::props({})) {
        window = makeWindow(root, properties);
        other = makeWindow(root, widgettest::props({}));
        root.getRootWidget()->add(window, 100, 100);
        root.getRootWidget()->add(other, 400, 100);
        caption = window->getTemplateWidget<gui::Button>("_caption");
        grip = window->getTemplateWidget<Widget>("_sizebr");
    }
    bool onTop(Widget* w) { return root.getRootWidget()->getWidget(1) == w; }
    // A press and the moves of one drag delivered to a part as the root does
    void press(Widget* w, const Point& at, int buttons) {
        w->setFocus();
        w->getParent(true)->onChildMouseDown(w, buttons);
        w->onMouseButton(at, buttons, 0);
    }
};

TEST(Window, CaptionDragsMoveTheWindow) {
    struct Case {
        Point grab;
        int buttons;
        Point to;
        Point expected;
    };
    const Case cases[] = {
        {{50, 10}, 1, {70, 15}, {120, 105}},
        {{1, 10}, 1, {31, 10}, {130, 100}},
        {{0, 10}, 1, {30, 10}, {100, 100}},  // a grab in the leftmost column does not move
        {{50, 10}, 4, {70, 15}, {100, 100}}, // right button: no move
    };
    for (const Case& c : cases) {
        Desk d;
        d.press(d.caption, c.grab, c.buttons);
        EXPECT_TRUE(d.onTop(d.window)); // any press raises
        d.caption->onMouseMove(c.grab, c.to, c.buttons);
        EXPECT_EQ(d.window->getPosition(), c.expected) << c.grab.x << " buttons " << c.buttons;
        // A move with no button held ends the drag
        d.caption->onMouseMove(c.to, Point(90, 15), 0);
        d.caption->onMouseMove(Point(90, 15), Point(150, 15), 1);
        EXPECT_EQ(d.window->getPosition(), c.expected);
    }
}

TEST(Window, GripResizesDownToTheMinimum) {
    Desk d(widgettest::props({{"minimum", "120 90"}}));
    int resized = 0;
    d.window->eventWindowResized.bind([&](Window* w) {
        EXPECT_EQ(w, d.window);
        ++resized;
    });
    d.press(d.grip, Point(5, 5), 1);
    d.grip->onMouseMove(Point(5, 5), Point(25, 15), 1);
    EXPECT_EQ(d.window->getSize(), Point(220, 160));
    EXPECT_EQ(d.grip->getPosition(), Point(210, 150)); // anchored to the corner
    d.grip->onMouseMove(Point(5, 5), Point(-500, -500), 1);
    EXPECT_EQ(d.window->getSize(), Point(120, 90));
    d.grip->onMouseMove(Point(-500, -500), Point(-600, -600), 1);
    EXPECT_EQ(d.window->getSize(), Point(120, 90));
    EXPECT_EQ(resized, 3); // every step, clamped or not
    d.grip->onMouseMove(Point(0, 0), Point(50, 50), 0);
    d.grip->onMouseMove(Point(0, 0), Point(50, 50), 1);
    EXPECT_EQ(resized, 3);

    // The minimum from properties enlarges a smaller window
    Root root(800, 600);
    Window* w = new Window();
    w->setSize(150, 300);
    w->initialise(&root, widgettest::props({{"minimum", "200 100"}}));
    EXPECT_EQ(w->getSize(), Point(200, 300));
    delete w;
}

TEST(Window, CloseHidesAndPressesRaise) {
    Desk d;
    int closed = 0;
    d.window->eventClosed.bind([&](Window* w) {
        EXPECT_FALSE(w->isVisible());
        ++closed;
    });
    gui::Button* close = d.window->getTemplateWidget<gui::Button>("_close");
    d.press(close, Point(5, 5), 1);
    close->onMouseButton(Point(5, 5), 0, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(d.window->getParent(), d.root.getRootWidget());

    // A left press in the client of the window behind brings it forward; a
    // right press there does not
    Widget* content = new Widget(20, 20);
    d.other->add(content, 5, 5);
    EXPECT_EQ(content->getParent(true), d.other->getTemplateWidget<Widget>("_client"));
    d.press(content, Point(1, 1), 4);
    EXPECT_FALSE(d.onTop(d.other));
    d.press(content, Point(1, 1), 1);
    EXPECT_TRUE(d.onTop(d.other));

    // A window without a caption drags by itself
    Window* bare = new Window();
    bare->setSize(100, 100);
    bare->initialise(&d.root, widgettest::props({{"caption", "ignored"}}));
    EXPECT_STREQ(bare->getCaption(), "");
    d.root.getRootWidget()->add(bare, 10, 10);
    bare->setFocus();
    bare->onMouseButton(Point(50, 50), 1, 0);
    bare->onMouseMove(Point(50, 50), Point(60, 40), 1);
    EXPECT_EQ(bare->getPosition(), Point(20, 0));
}

TEST(ScaleBox, InnerWidgetIsScaledForDrawingAndHits) {
    Root::registerClass<ScaleBox>();
    Root::registerClass<Widget>();
    Root root(800, 600);
    ScaleBox* box = new ScaleBox();
    root.getRootWidget()->add(box, 100, 50);
    box->setSize(200, 100);
    EXPECT_TRUE(box->setScale(2));
    Widget* inner = box->getClient();
    EXPECT_EQ(inner->getSize(), Point(100, 50));
    Widget* child = new Widget(10, 10);
    box->add(child, 10, 10);
    EXPECT_EQ(child->getParent(true), inner);
    // Drawn at twice the offset and size, from the box's corner
    EXPECT_EQ(child->getAbsoluteRect(), Rect(120, 70, 20, 20));
    EXPECT_EQ(box->getWidgetAt(Point(20, 20), Widget::staticType(), false, false, false), child);
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(135, 85)), child);
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(112, 62)), box); // the inner widget itself is never hit

    // Scales that are not positive are refused instead of dividing by zero
    for (const char* bad : {"0", "-1", "abc", "nan", "inf", "1e40"}) {
        box->initialise(&root, widgettest::props({{"scale", bad}}));
        EXPECT_EQ(box->getScale(), 2.0f) << bad;
        EXPECT_EQ(inner->getSize(), Point(100, 50)) << bad;
    }
    box->initialise(&root, widgettest::props({{"scale", "0.5"}}));
    box->setSize(100, 100);
    EXPECT_EQ(inner->getSize(), Point(200, 200));
    EXPECT_EQ(box->getPreferredSize(Point()), Point(100, 100));

    // A clone has one inner widget, holding copies of the children
    std::unique_ptr<Widget> copy(box->clone());
    ScaleBox* c = Widget::cast<ScaleBox>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getTemplateCount(), 1);
    EXPECT_EQ(c->getWidgetCount(), 1);
    EXPECT_NE(c->getClient(), c);
    EXPECT_NE(c->getClient(), inner);
    EXPECT_EQ(c->getScale(), 0.5f);
}

} // namespace
