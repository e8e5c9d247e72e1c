// Drag handles: moving with and without clamping, resizing from the anchored
// edge, reordering in a laid-out parent, and the target found past template
// parts.
#include "gui/draghandle.h"
#include "gui/layout.h"
#include "gui/root.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using gui::DragHandle;
using gui::Root;
using gui::Widget;

namespace {

// A 200 x 100 parent holding a 50 x 50 target at (10, 10) with a handle in it
struct Scene {
    Root root{400, 300};
    Widget* parent = new Widget(200, 100);
    Widget* target = new Widget(50, 50);
    DragHandle* handle;
    std::string finished;

    Scene(int mode, const char* anchor, const Rect& place, bool clamp) {
        root.getRootWidget()->add(parent, 0, 0);
        parent->add(target, 10, 10);
        handle = new DragHandle(mode);
        handle->setBounds(place);
        target->add(handle);
        handle->setAnchor(anchor);
        handle->setClamp(clamp);
        handle->eventFinished.bind([this](Widget* w, int m) {
            finished += std::string(w == target ? "target " : "other ") + std::to_string(m);
        });
    }
    // Press at grab, one move to there, release
    void drag(const Point& grab, const Point& to) {
        handle->setFocus();
        handle->setHover();
        handle->onMouseButton(grab, 1, 0);
        handle->onMouseMove(grab, to, 1);
        handle->onMouseButton(to, 0, 1);
    }
};

TEST(DragHandle, MovesAndResizesItsTarget) {
    struct Case {
        const char* what;
        int mode;
        const char* anchor;
        Rect handle;
        bool clamp;
        Point to; // from a grab at (5, 5)
        Rect expected;
    };
    const Case cases[] = {
        {"move", DragHandle::MOVE, "lt", {0, 0, 10, 10}, false, {25, 0}, {30, 5, 50, 50}},
        {"move clamped", DragHandle::MOVE, "lt", {0, 0, 10, 10}, true, {505, -95}, {150, 0, 50, 50}},
        {"size from the corner", DragHandle::SIZE, "rb", {40, 40, 10, 10}, false, {25, 15}, {10, 10, 70, 60}},
        // The handle must stay inside: no smaller than its own extent
        {"size no smaller than the handle",
         DragHandle::SIZE,
         "rb",
         {40, 40, 10, 10},
         false,
         {-95, -95},
         {10, 10, 10, 10}},
        {"size clamped to the parent", DragHandle::SIZE, "rb", {40, 40, 10, 10}, true, {505, 505}, {10, 10, 190, 90}},
        // The left edge follows while the right edge stays at 60
        {"size from the left", DragHandle::SIZE, "ltb", {0, 0, 10, 50}, false, {-15, 12}, {-10, 10, 70, 50}},
        {"size from the left clamped", DragHandle::SIZE, "ltb", {0, 0, 10, 50}, true, {-15, 12}, {0, 10, 60, 50}},
        {"size from the left no smaller than the handle",
         DragHandle::SIZE,
         "ltb",
         {0, 0, 10, 50},
         false,
         {60, 5},
         {50, 10, 10, 50}},
        {"size the bottom only", DragHandle::SIZE, "lrb", {0, 40, 50, 10}, false, {35, 25}, {10, 10, 50, 70}},
    };
    for (const Case& c : cases) {
        Scene s(c.mode, c.anchor, c.handle, c.clamp);
        s.drag(Point(5, 5), c.to);
        EXPECT_EQ(s.target->getRect(), c.expected) << c.what;
        EXPECT_EQ(s.finished, "target " + std::to_string(c.mode)) << c.what;
    }

    // A target larger than its parent ends at 0 when clamped
    Scene big(DragHandle::MOVE, "lt", Rect(0, 0, 10, 10), true);
    big.target->setSize(300, 50);
    big.drag(Point(5, 5), Point(45, 5));
    EXPECT_EQ(big.target->getPosition(), Point(0, 10));

    // Moves without a held button, or with the handle not hovered, do nothing
    Scene idle(DragHandle::MOVE, "lt", Rect(0, 0, 10, 10), false);
    idle.handle->setFocus();
    idle.handle->onMouseButton(Point(5, 5), 1, 0);
    idle.handle->onMouseMove(Point(5, 5), Point(25, 5), 0);
    idle.root.getRootWidget()->setHover();
    idle.handle->onMouseMove(Point(5, 5), Point(25, 5), 1);
    EXPECT_EQ(idle.target->getPosition(), Point(10, 10));
}

TEST(DragHandle, TargetIsTheFirstAncestorThatIsNoPart) {
    Scene s(DragHandle::MOVE, "lt", Rect(0, 0, 10, 10), false);
    // A frame whose client is a template part holds the handle
    Widget* frame = new Widget(60, 60);
    Widget* client = new Widget(50, 50);
    client->setName("_client");
    client->markAsTemplateChild();
    frame->add(client, 5, 5);
    frame->initialise(&s.root, widgettest::props({}));
    s.parent->add(frame, 100, 20);
    DragHandle* inner = new DragHandle();
    frame->add(inner, 0, 0);
    EXPECT_EQ(inner->getParent(true), client);
    inner->setFocus();
    inner->setHover();
    inner->onMouseButton(Point(1, 1), 1, 0);
    inner->onMouseMove(Point(1, 1), Point(11, 6), 1);
    inner->onMouseButton(Point(11, 6), 0, 1);
    EXPECT_EQ(frame->getPosition(), Point(110, 25));
}

TEST(DragHandle, ReordersInALaidOutParent) {
    Root root(400, 300);
    Widget* list = new Widget(100, 100);
    root.getRootWidget()->add(list);
    list->setLayout(new gui::VerticalLayout(0, 0));
    Widget* rows[3];
    for (int i = 0; i < 3; ++i) {
        rows[i] = new Widget(100, 20);
        rows[i]->setName(std::string(1, (char)('a' + i)).c_str());
        list->add(rows[i]);
    }
    EXPECT_EQ(rows[2]->getPosition(), Point(0, 40));
    // A move handle in a laid-out parent reorders, for good
    DragHandle* handle = new DragHandle(DragHandle::MOVE);
    rows[0]->add(handle, 0, 0);
    int finishedMode = -1;
    handle->eventFinished.bind([&](Widget*, int m) { finishedMode = m; });
    handle->setFocus();
    handle->setHover();
    handle->onMouseButton(Point(5, 5), 1, 0);
    EXPECT_EQ(handle->getMode(), DragHandle::ORDER);
    handle->onMouseMove(Point(5, 5), Point(5, 55), 1);
    // The target floats under the pointer while the others close up
    EXPECT_EQ(rows[0]->getPosition(), Point(0, 50));
    EXPECT_EQ(rows[1]->getPosition(), Point(0, 0));
    handle->onMouseButton(Point(5, 55), 0, 1);
    EXPECT_EQ(finishedMode, DragHandle::ORDER);
    EXPECT_EQ(list->getWidget(0), rows[1]);
    EXPECT_EQ(list->getWidget(1), rows[2]);
    EXPECT_EQ(list->getWidget(2), rows[0]);
    EXPECT_EQ(rows[0]->getPosition(), Point(0, 40));

    // An order handle in a parent without a layout moves freely
    Widget* loose = new Widget(100, 100);
    root.getRootWidget()->add(loose);
    Widget* item = new Widget(20, 20);
    loose->add(item, 10, 10);
    DragHandle* order = new DragHandle(DragHandle::ORDER);
    item->add(order, 0, 0);
    order->setFocus();
    order->setHover();
    order->onMouseButton(Point(1, 1), 1, 0);
    EXPECT_EQ(order->getMode(), DragHandle::MOVE);
    order->onMouseMove(Point(1, 1), Point(6, 1), 1);
    EXPECT_EQ(item->getPosition(), Point(15, 10));
}

// Rows a, b, c of a laid-out list, each with an order handle, dragged
// through the root by a's handle
TEST(DragHandle, ReorderingKeepsTheFocusOnTheDraggedRowsHandle) {
    struct Case {
        int by;
        const char* order;
    };
    const Case cases[] = {{0, "abc"}, {25, "bac"}, {45, "bca"}, {-15, "abc"}};
    for (const Case& c : cases) {
        Root root(400, 300);
        Widget* list = new Widget(100, 100);
        root.getRootWidget()->add(list);
        list->setLayout(new gui::VerticalLayout(0, 0));
        DragHandle* handles[3];
        for (int i = 0; i < 3; ++i) {
            Widget* row = new Widget(100, 20);
            row->setName(std::string(1, (char)('a' + i)).c_str());
            list->add(row);
            handles[i] = new DragHandle(DragHandle::ORDER);
            row->add(handles[i], 0, 0);
            handles[i]->setSize(10, 10);
        }
        const Point press(5, 5);
        root.mouseEvent(press, 0, 0);
        root.mouseEvent(press, 1, 0);
        EXPECT_EQ(root.getFocus(), handles[0]);
        for (int step = 1; step <= 5; ++step) root.mouseEvent(press + Point(0, c.by * step / 5), 1, 0);
        EXPECT_EQ(root.getFocus(), handles[0]) << "dragging by " << c.by;
        root.mouseEvent(press + Point(0, c.by), 0, 0);
        std::string order;
        for (int i = 0; i < list->getWidgetCount(); ++i) order += list->getWidget(i)->getName();
        EXPECT_EQ(order, c.order) << "dragged by " << c.by;
        const Widget* focus = root.getFocus();
        EXPECT_EQ(focus, handles[0]) << "dragged by " << c.by << ": the focus is on "
                                     << (focus ? focus->getParent(true)->getName() : "nothing");
    }
}

TEST(DragHandle, PropertiesAndClones) {
    Root::registerClass<DragHandle>();
    Root root(100, 100);
    DragHandle handle;
    handle.initialise(&root, widgettest::props({{"mode", "size"}, {"clamp", "1"}}));
    EXPECT_EQ(handle.getMode(), DragHandle::SIZE);
    EXPECT_TRUE(handle.getClamp());
    handle.initialise(&root, widgettest::props({{"mode", "sideways"}}));
    EXPECT_EQ(handle.getMode(), DragHandle::MOVE); // unknown counts as absent
    EXPECT_TRUE(handle.getClamp());
    handle.setMode(DragHandle::SIZE);
    // Cloning initialises without properties, so the copy moves
    std::unique_ptr<Widget> copy(handle.clone());
    DragHandle* c = Widget::cast<DragHandle>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getMode(), DragHandle::MOVE);
    EXPECT_TRUE(c->getClamp());
}

} // namespace
