// Windows move by their caption, resize by their grip down to a minimum, close
// by their button and come forward when pressed; scale boxes draw and hit
// their inner widget scaled.
#include "gui/button.h"
#include "gui/root.h"
#include "gui/window.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using gui::Root;
using gui::ScaleBox;
using gui::Widget;

namespace {

Widget* windowPart(Widget* w, const char* name) {
    w->setName(name);
    w->markAsTemplateChild();
    return w;
}

// 200 x 150: a caption along the top, a close button in it, a grip in the
// bottom-right corner and a client below the caption.
gui::Window* makeWindow(Root& root, const gui::PropertyMap& properties) {
    gui::Window* window = new gui::Window();
    window->setSize(200, 150);
    window->add(windowPart(new gui::Button(), "_caption"), 0, 0);
    window->getTemplateWidget(0)->setSize(180, 20);
    window->add(windowPart(new gui::Button(), "_close"), 180, 0);
    window->getTemplateWidget(1)->setSize(20, 20);
    window->add(windowPart(new Widget(10, 10), "_sizebr"), 190, 140);
    window->getTemplateWidget(2)->setAnchor("rb");
    window->add(windowPart(new Widget(200, 130), "_client"), 0, 20);
    window->getTemplateWidget(3)->setAnchor("lrtb");
    window->initialise(&root, properties);
    return window;
}

struct Desk {
    Root root{800, 600};
    gui::Window* window;
    gui::Window* other;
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
        {{0, 10}, 1, {30, 10}, {130, 100}},  // a grab in the leftmost column moves too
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

// A press anywhere on the caption or the grip starts its drag: a grab in
// the leftmost column counted as none, leaving one column in twelve of the
// editor's grip dead. Each pixel is pressed, the pointer moved by 7, 5 and
// the button released.
TEST(Window, APressOnEveryPixelOfTheCaptionOrTheGripDragsTheWindow) {
    Desk d;
    const Point by(7, 5);
    for (const bool grip : {false, true}) {
        Widget* handle = grip ? d.grip : d.caption;
        const Point size = handle->getSize();
        std::string dead;
        int count = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                d.window->setPosition(100, 100);
                d.window->setSize(200, 150);
                d.press(handle, Point(x, y), 1);
                handle->onMouseMove(Point(x, y), Point(x, y) + by, 1);
                const Point went =
                    grip ? d.window->getSize() - Point(200, 150) : d.window->getPosition() - Point(100, 100);
                handle->onMouseMove(Point(x, y) + by, Point(x, y) + by, 0);
                if (went == by) continue;
                if (++count <= 5)
                    dead += " " + std::to_string(x) + "," + std::to_string(y) + " (went " + std::to_string(went.x) +
                            "," + std::to_string(went.y) + ")";
            }
        EXPECT_EQ(count, 0) << (grip ? "the grip" : "the caption") << ": " << count
                            << " pressed pixels do not drag the window by 7,5; the first:" << dead;
    }
}

TEST(Window, GripResizesDownToTheMinimum) {
    Desk d(widgettest::props({{"minimum", "120 90"}}));
    int resized = 0;
    d.window->eventWindowResized.bind([&](gui::Window* w) {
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
    gui::Window* w = new gui::Window();
    w->setSize(150, 300);
    w->initialise(&root, widgettest::props({{"minimum", "200 100"}}));
    EXPECT_EQ(w->getSize(), Point(200, 300));
    delete w;
}

// A window that a parent squeezed below its minimum, stretching it as the
// parent shrank: a grip drag that shrinks it leaves it where it is rather
// than snapping it out to the minimum against the pointer, so that a drag
// there and back leaves it as it was; a drag that grows it grows it
TEST(Window, AGripDragNeverGrowsAWindowSqueezedBelowItsMinimum) {
    Desk d(widgettest::props({{"minimum", "120 90"}}));
    d.window->setSize(100, 70);
    d.press(d.grip, Point(5, 5), 1);
    d.grip->onMouseMove(Point(5, 5), Point(-25, -15), 1);
    EXPECT_EQ(d.window->getSize(), Point(100, 70)) << "shrunk by 30, 20";
    d.grip->onMouseMove(Point(-25, -15), Point(5, 5), 1);
    EXPECT_EQ(d.window->getSize(), Point(100, 70)) << "and back";
    d.grip->onMouseMove(Point(5, 5), Point(15, 45), 1);
    EXPECT_EQ(d.window->getSize(), Point(110, 110)) << "grown by 10, 40";
}

// A window in an autosized group held to its far edge: the group grows with
// the window and moves back by as much, so the grip stays where it is on the
// screen whatever the window's size on that axis. A grip dragged along the
// other axis alone, where the minimum stops it, grew the window a pixel at
// each move on the axis the pointer never moved along, as though the group
// showed it alike at two places and the drag took the farther.
TEST(Window, AGripDragAlongOneAxisLeavesTheOtherWhereTheGripCannotShowIt) {
    struct Case {
        const char* name;
        const char* anchor; // the group's
        Point minimum;      // the window's
        Point by;           // the grip's drag, in four moves
    };
    const Case cases[] = {
        {"held to the bottom, dragged in past the minimum", "lb", Point(200, 40), Point(-40, 0)},
        {"held to the right, dragged up past the minimum", "rt", Point(40, 150), Point(0, -40)},
    };
    for (const Case& c : cases) {
        Root root(800, 600);
        Widget* group = new Widget(300, 300);
        group->setAnchor(c.anchor);
        root.getRootWidget()->add(group, 100, 100);
        gui::Window* window = makeWindow(root, widgettest::props({}));
        window->setMinimumSize(c.minimum.x, c.minimum.y);
        group->add(window, 0, 0);
        group->setAutosize(true);
        const Rect groupWas = group->getRect();
        ASSERT_EQ(window->getSize(), Point(200, 150)) << c.name;
        Widget* grip = window->getTemplateWidget<Widget>("_sizebr");
        // The pointer as the grip meets it, wherever the drag has moved it
        const Point at = grip->getAbsolutePosition() + Point(5, 5);
        grip->setFocus();
        window->onChildMouseDown(grip, 1);
        grip->onMouseButton(Point(5, 5), 1, 0);
        for (int i = 1; i <= 4; ++i) {
            const Point to = at + Point(c.by.x * i / 4, c.by.y * i / 4);
            grip->onMouseMove(Point(5, 5), to - grip->getAbsolutePosition(), 1);
        }
        EXPECT_EQ(window->getSize(), Point(200, 150)) << c.name << ": the window's size";
        EXPECT_EQ(group->getRect(), groupWas) << c.name << ": the group";
    }
}

// A drag of the grip never takes the window below nothing, whatever minimum
// the file gave; dragged back, the window grows again. A negative size or
// minimum that the file itself gives is kept as read.
TEST(Window, AGripDragStopsAtNothingAndTheWindowComesBack) {
    Desk d(widgettest::props({{"minimum", "-2147483648 -2147483648"}}));
    ASSERT_EQ(d.window->getSize(), Point(200, 150));
    int resized = 0;
    d.window->eventWindowResized.bind([&](gui::Window*) { ++resized; });
    d.press(d.grip, Point(5, 5), 1);
    // Up and left past the window's corner, then back, in the grip's own
    // coordinates as the pointer meets them
    const Point path[] = {{-100, -100}, {-500, -400}, {-2000, -2000}};
    for (const Point& to : path) {
        d.grip->onMouseMove(Point(5, 5), to, 1);
        const Point size = d.window->getSize();
        EXPECT_GE(size.x, 0) << "width after the grip went to " << to.x << ", " << to.y;
        EXPECT_GE(size.y, 0) << "height after the grip went to " << to.x << ", " << to.y;
    }
    EXPECT_EQ(d.window->getSize(), Point(0, 0));
    EXPECT_EQ(resized, 3);
    // The grip stayed in the corner of nothing; a move 255 past it gives 250
    EXPECT_EQ(d.grip->getPosition(), Point(-10, -10));
    d.grip->onMouseMove(Point(5, 5), Point(255, 155), 1);
    EXPECT_EQ(d.window->getSize(), Point(250, 150)) << "dragged back out";

    // Drags far past any screen (the pointer in a box scaled down to
    // nothing) keep the size and position within the int range
    for (int i = 0; i < 8; ++i) d.grip->onMouseMove(Point(5, 5), Point(1 << 29, 1 << 29), 1);
    EXPECT_GT(d.window->getSize().x, 250) << "grown, not wrapped round";
    d.grip->onMouseMove(Point(5, 5), Point(5, 5), 0);
    d.press(d.caption, Point(10, 10), 1);
    for (int i = 0; i < 8; ++i) d.caption->onMouseMove(Point(10, 10), Point(1 << 29, 1 << 29), 1);
    EXPECT_GT(d.window->getPosition().x, 100) << "moved on, not wrapped round";

    // A size below nothing from the file stays so
    Root root(800, 600);
    gui::Window* w = new gui::Window();
    w->setSize(-50, -40);
    w->initialise(&root, widgettest::props({{"minimum", "-100 -100"}}));
    EXPECT_EQ(w->getSize(), Point(-50, -40));
    delete w;
}

TEST(Window, CloseHidesAndPressesRaise) {
    Desk d;
    int closed = 0;
    d.window->eventClosed.bind([&](gui::Window* w) {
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
    gui::Window* bare = new gui::Window();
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

// A file writes a scale box's children in the inside it gives the box, its
// size divided by its scale: they load where they are written, whatever the
// anchor, and a relative child takes its fractions of that inside. A host at
// 10,10 holds each box.
TEST(ScaleBox, AFileLoadsChildrenWhereItWritesThemInTheInside) {
    struct Case {
        const char* box;   // the box element's attributes
        const char* child; // the child element's attributes
        Point inside;
    };
    const Case cases[] = {
        {"rect='0 0 200 100'", "anchor='lrtb' rect='10 10 80 30'", {200, 100}},
        {"rect='0 0 200 100' scale='2'", "anchor='lrtb' rect='10 10 80 30'", {100, 50}},
        {"rect='0 0 200 100' scale='0.5'", "anchor='lrtb' rect='10 10 80 30'", {400, 200}},
        {"rect='0 0 200 100'", "anchor='rb' rect='10 10 80 30'", {200, 100}},
        {"rect='0 0 200 100' scale='2'", "anchor='cm' rect='10 10 80 30'", {100, 50}},
        {"rect='0 0 200 100' scale='2'", "relative='1' rect='10 10 80 30'", {100, 50}},
        {"rect='0 0 200 100' autosize='1'", "anchor='lrtb' rect='10 10 80 30'", {200, 100}},
        // From a template of another size and scale
        {"template='sb' rect='0 0 200 100' scale='2'", "anchor='lrtb' rect='10 10 80 30'", {100, 50}},
        {"template='sb' rect='0 0 200 100'", "anchor='lrtb' rect='10 10 80 30'", {66, 33}},
        {"template='sb'", "anchor='lrtb' rect='10 10 80 30'", {100, 50}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string("<widget ") + c.box + "><widget " + c.child + "/></widget>";
        Root root(800, 600);
        Widget* host = new Widget(400, 300);
        root.getRootWidget()->add(host, 10, 10);
        const std::string file = "<gui><skin name='default'/>"
                                 "<template name='sb' class='ScaleBox' rect='0 0 300 150' scale='3'/>"
                                 "<widget class='ScaleBox' " +
                                 std::string(c.box) + "><widget name='child' " + c.child + "/></widget></gui>";
        ScaleBox* box = Widget::cast<ScaleBox>(root.parse(file.c_str(), host));
        ASSERT_NE(box, nullptr) << what;
        Widget* child = root.getNamedWidget("child");
        ASSERT_NE(child, nullptr) << what;
        EXPECT_EQ(box->getClient()->getSize(), c.inside) << what;
        EXPECT_EQ(child->getPosition(), Point(10, 10)) << what;
        EXPECT_EQ(child->getSize(), Point(80, 30)) << what;
        // The inside's own size, doubled, doubles a relative child
        if (child->isRelative()) {
            box->setSize(box->getSize() + box->getSize());
            EXPECT_EQ(child->getPosition(), Point(20, 20)) << what << ", the box doubled";
            EXPECT_EQ(child->getSize(), Point(160, 60)) << what << ", the box doubled";
        }
    }
}

// A scale set and set back is an action with an inverse: the box, its inside
// and every child under it come back to where they were, whatever the
// anchors, and a stretched child stays inside the inside at every scale.
TEST(ScaleBox, AScaleSetAndBackPutsEveryChildBack) {
    const char* const children = "<widget name='lt' rect='10 10 30 20'/>"
                                 "<widget name='rb' anchor='rb' rect='150 70 30 20'/>"
                                 "<widget name='cm' anchor='cm' rect='85 40 30 20'/>"
                                 "<widget name='lrtb' anchor='lrtb' rect='5 5 190 90'>"
                                 "<widget name='inner' anchor='lrtb' rect='2 2 186 86'/></widget>"
                                 "<widget name='lr' anchor='lr' rect='20 60 160 10'/>";
    // An autosized parent of a relative child shrinks it at each fit, scaled
    // or not; so only the boxes that are not autosized hold one
    const char* const relative = "<widget name='relative' relative='1' rect='50 25 100 50'/>";
    const char* const boxes[] = {"rect='0 0 200 100'", "rect='0 0 200 100' autosize='1'",
                                 "rect='0 0 400 200' scale='2'", "rect='0 0 200 100' anchor='rb'"};
    const float scales[] = {2, 3, 0.5f, 0.7f, 1.1f, 1.5f, 0.3f, 0.9f, 4};
    for (const char* attributes : boxes) {
        Root root(800, 600);
        Widget* host = new Widget(400, 300);
        root.getRootWidget()->add(host, 10, 10);
        const std::string file = "<gui><skin name='default'/><widget class='ScaleBox' " + std::string(attributes) +
                                 ">" + children + (strstr(attributes, "autosize") ? "" : relative) + "</widget></gui>";
        ScaleBox* box = Widget::cast<ScaleBox>(root.parse(file.c_str(), host));
        ASSERT_NE(box, nullptr) << attributes;
        const float first = box->getScale();
        std::vector<Widget*> all{box, box->getClient()};
        for (size_t i = 1; i < all.size(); ++i)
            for (Widget* w : *all[i]) all.push_back(w);
        std::vector<Rect> before;
        for (const Widget* w : all) before.push_back(w->getRect());
        for (const float scale : scales) {
            const std::string what = std::string(attributes) + " at scale " + std::to_string(scale);
            ASSERT_TRUE(box->setScale(scale)) << what;
            const Point inside = box->getClient()->getSize();
            for (const Widget* w : *box) {
                const Rect r = w->getRect();
                if ((w->getAnchor() & 15) == Widget::STRETCH) {
                    EXPECT_TRUE(r.x >= 0 && r.x + std::max(r.width, 0) <= inside.x)
                        << what << ": " << w->getName() << " at " << r.x << " + " << r.width << " in " << inside.x;
                }
                if ((w->getAnchor() >> 4) == Widget::STRETCH) {
                    EXPECT_TRUE(r.y >= 0 && r.y + std::max(r.height, 0) <= inside.y)
                        << what << ": " << w->getName() << " at " << r.y << " + " << r.height << " in " << inside.y;
                }
            }
            ASSERT_TRUE(box->setScale(first)) << what;
            for (size_t i = 0; i < all.size(); ++i) {
                EXPECT_EQ(all[i]->getPosition(), before[i].position()) << what << " and back: " << all[i]->getName();
                EXPECT_EQ(all[i]->getSize(), before[i].size()) << what << " and back: " << all[i]->getName();
            }
        }
    }
}

// An autosized scale box asks its parent for its inside, scaled, also where
// the parent stretches it: content that a child grew and that shrank again
// comes back around the box, rather than keep the size the box was given.
TEST(ScaleBox, AStretchedAutosizedBoxAsksForItsInsideScaled) {
    struct Case {
        const char* name;
        const char* box; // the box's anchor
        bool inBox;      // the child that comes and goes is the box's, else the parent's
    };
    const Case cases[] = {
        {"stretched across, a child of the parent", "lr", false},
        {"stretched down, a child of the parent", "tb", false},
        {"stretched both ways, a child of the box", "lrtb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(800, 600);
        Widget* host = new Widget(600, 400);
        root.getRootWidget()->add(host, 10, 10);
        const std::string file = "<gui><widget name='parent' autosize='1' rect='0 0 200 100'>"
                                 "<widget rect='0 0 150 60'/>"
                                 "<widget name='box' class='ScaleBox' scale='2' autosize='1' anchor='" +
                                 std::string(c.box) +
                                 "' rect='10 10 100 40'><widget rect='0 0 30 10'/></widget></widget></gui>";
        Widget* parent = root.parse(file.c_str(), host);
        ASSERT_NE(parent, nullptr);
        Widget* box = root.getNamedWidget("box");
        ASSERT_NE(box, nullptr);
        const Rect parentWas = parent->getRect(), boxWas = box->getRect();
        Widget* grown = new Widget(300, 200);
        (c.inBox ? box : parent)->add(grown, 0, 0);
        delete grown;
        EXPECT_EQ(parent->getRect(), parentWas)
            << "the parent was " << parentWas.width << " x " << parentWas.height << " and is " << parent->getSize().x
            << " x " << parent->getSize().y << " after a 300 x 200 child came and went";
        EXPECT_EQ(box->getRect(), boxWas) << "the box was " << boxWas.width << " x " << boxWas.height << " and is "
                                          << box->getSize().x << " x " << box->getSize().y;
    }
}

// A box inside a box, both of fractional scales, with a row of children
// 7 pixels wide in the inner inside: wherever the pointer finds one of them,
// it is drawn under the pointer, and the middle of each finds it, since the
// pointer goes through both scales at once rather than being truncated by
// each box in turn.
TEST(ScaleBox, APointerInNestedBoxesFindsAWidgetDrawnUnderIt) {
    Root::registerClass<ScaleBox>();
    Root::registerClass<Widget>();
    const float scales[][2] = {{0.7f, 1.3f}, {1.5f, 0.6f}, {0.9f, 0.9f}, {2.f, 0.75f}, {1.1f, 1.7f}};
    for (const auto& scale : scales) {
        const std::string what = "scales " + std::to_string(scale[0]) + " and " + std::to_string(scale[1]);
        Root root(800, 600);
        ScaleBox* outer = new ScaleBox();
        root.getRootWidget()->add(outer, 10, 10);
        outer->setSize(700, 200);
        outer->setScale(scale[0]);
        ScaleBox* inner = new ScaleBox();
        outer->add(inner, 13, 7);
        inner->setSize(500, 100);
        inner->setScale(scale[1]);
        for (int i = 0; i < 40; ++i) inner->add(new Widget(7, 20), 3 + 7 * i, 5);
        const Rect first = inner->getWidget(0)->getAbsoluteRect(), last = inner->getWidget(39)->getAbsoluteRect();
        const int y = first.y + first.height / 2;
        for (int x = first.x; x <= last.x + last.width; ++x) {
            Widget* hit = root.getRootWidget()->getWidgetAt(Point(x, y));
            if (!hit || hit->getParent() != inner) continue;
            const Rect drawn = hit->getAbsoluteRect();
            EXPECT_TRUE(x >= drawn.x && x <= drawn.x + drawn.width)
                << what << ": the pointer at " << x << "," << y << " finds child " << hit->getIndex() << ", drawn at "
                << drawn.x << " to " << drawn.x + drawn.width;
        }
        // and each child where the middle of it is drawn
        for (Widget* child : *inner) {
            const Rect drawn = child->getAbsoluteRect();
            const Point middle(drawn.x + drawn.width / 2, y);
            EXPECT_EQ(root.getRootWidget()->getWidgetAt(middle), child)
                << what << ": the pointer at " << middle.x << "," << middle.y << " misses child " << child->getIndex()
                << ", drawn at " << drawn.x << " to " << drawn.x + drawn.width;
        }
    }
}

// Ordinary scales give the pixels their float arithmetic gives, truncated:
// 11 / 1.1f is 10 there (9.99... in doubles), 10 x 0.9f is 9, and where a
// half is left over 21 / 2 is 10 and 5 x 1.5 is 7, not the 11 and 8 that
// rounding gives.
TEST(ScaleBox, OrdinaryScalesGiveTheirFloatPixels) {
    Root::registerClass<ScaleBox>();
    Root::registerClass<Widget>();
    struct Case {
        const char* what;
        float scale;
        int given;
        int expected;
        int (*measure)(Root& root, ScaleBox* box, int given);
    };
    // Children one pixel wide along the inside's first row
    const auto hitX = [](Root&, ScaleBox* box, int x) {
        for (int i = 0; i < 20; ++i) box->add(new Widget(1, 1), i, 0);
        Widget* hit = box->getWidgetAt(Point(x, 0), Widget::staticType(), false, false, false);
        return hit ? hit->getPosition().x : -1;
    };
    const auto autosized = [](Root&, ScaleBox* box, int width) {
        box->add(new Widget(width, width), 0, 0);
        box->setAutosize(true);
        return box->getSize().x;
    };
    const auto inside = [](Root&, ScaleBox* box, int width) {
        box->setSize(width, width);
        return box->getClient()->getSize().x;
    };
    const Case cases[] = {
        {"the inside's x under box x 11", 1.1f, 11, 10, hitX},
        {"the inside's x under box x 7", 0.7f, 7, 10, hitX},
        {"the autosized box around 10 pixels", 0.9f, 10, 9, autosized},
        {"the inside of an 11-pixel box", 1.1f, 11, 10, inside},
        {"the inside's x under box x 21", 2.f, 21, 10, hitX},
        {"the inside's x under box x 23", 2.f, 23, 11, hitX},
        {"the autosized box around 5 pixels", 1.5f, 5, 7, autosized},
        {"the inside of a 23-pixel box", 2.f, 23, 11, inside},
    };
    for (const Case& c : cases) {
        Root root(800, 600);
        ScaleBox* box = new ScaleBox();
        root.getRootWidget()->add(box, 0, 0);
        box->setSize(100, 100);
        ASSERT_TRUE(box->setScale(c.scale));
        EXPECT_EQ(c.measure(root, box, c.given), c.expected) << c.what << " at scale " << c.scale;
    }
}

// Every point the pointer brings into a scaled box is mapped into the
// inside's coordinates within the int range, however far the scale lies:
// a huge scale maps most points to no number, a tiny one far past the range
TEST(ScaleBox, FarScalesMapThePointerWithinTheIntRange) {
    Root::registerClass<ScaleBox>();
    Root::registerClass<Widget>();
    Root::registerClass<gui::Button>();
    const float scales[] = {1e38f, 3.4e38f, 1e-20f, 1e-7f, 1e-38f, 1e-45f, 1.1f};
    // The box's top-left pixel (the button's, drawn there), 380 pixels away,
    // back, a point on the button as drawn at an ordinary scale, and far off
    const Point path[] = {{100, 100}, {480, 100}, {100, 100}, {105, 105}, {100, 480}, {101, 101}};
    for (const float scale : scales) {
        Root root(800, 600);
        ScaleBox* box = new ScaleBox();
        root.getRootWidget()->add(box, 100, 100);
        box->setSize(200, 200);
        ASSERT_TRUE(box->setScale(scale));
        gui::Button* button = new gui::Button();
        button->setSize(40, 20);
        box->add(button, 0, 0);
        std::vector<Point> seen;
        auto record = [&](Widget*, const Point& p, int) { seen.push_back(p); };
        for (Widget* w : {(Widget*)box, (Widget*)button}) {
            w->eventMouseMove.bind(record);
            w->eventMouseDown.bind(record);
            w->eventMouseUp.bind(record);
        }
        for (const Point& p : path) {
            root.mouseEvent(p, 0, 0);
            root.mouseEvent(p, 1, 0);
            root.mouseEvent(p, 0, 1);
        }
        const int far = 1 << 30;
        for (const Point& p : seen) {
            EXPECT_TRUE(p.x > -far && p.x < far && p.y > -far && p.y < far)
                << "the box or its button heard (" << p.x << ", " << p.y << ") at scale " << scale;
        }
        if (scale == 1.1f) { EXPECT_FALSE(seen.empty()) << "the pointer went over the button"; }
    }
}

} // namespace
