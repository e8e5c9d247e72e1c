// Widget trees: placement under parent resizes, hit tests, template parts,
// cloning and the root's focus, hover and names across tree changes.
#include "gui/layout.h"
#include "gui/root.h"
#include "gui/widget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using gui::Root;
using gui::Widget;

namespace {

Widget* make(const char* name, int x, int y, int w, int h) {
    Widget* widget = new Widget(w, h);
    widget->setPosition(x, y);
    widget->setName(name);
    return widget;
}

TEST(Widget, ChildrenFollowAnchorsAndFractionsWhenTheParentResizes) {
    struct Case {
        const char* anchor;
        Rect child;
        Point from, to;
        Rect expected;
    };
    const Case cases[] = {
        {"lt", Rect(10, 10, 20, 20), Point(100, 80), Point(150, 120), Rect(10, 10, 20, 20)},
        {"rb", Rect(70, 50, 20, 20), Point(100, 80), Point(150, 120), Rect(120, 90, 20, 20)},
        {"cm", Rect(40, 30, 20, 20), Point(100, 80), Point(150, 120), Rect(65, 50, 20, 20)},
        {"cm", Rect(40, 30, 20, 20), Point(101, 81), Point(100, 80), Rect(40, 30, 20, 20)},
        {"lrtb", Rect(10, 10, 80, 60), Point(100, 80), Point(150, 120), Rect(10, 10, 130, 100)},
        {"lrtb", Rect(10, 10, 80, 60), Point(100, 80), Point(60, 50), Rect(10, 10, 40, 30)},
        {"rt", Rect(70, 10, 20, 20), Point(100, 80), Point(50, 80), Rect(20, 10, 20, 20)},
        {"lb", Rect(10, 50, 20, 20), Point(100, 80), Point(100, 40), Rect(10, 10, 20, 20)},
    };
    for (const Case& c : cases) {
        Widget parent(c.from.x, c.from.y);
        Widget* child = make("c", c.child.x, c.child.y, c.child.width, c.child.height);
        parent.add(child);
        child->setAnchor(c.anchor);
        parent.setSize(c.to);
        EXPECT_EQ(child->getRect(), c.expected) << c.anchor << " " << c.from.x << " -> " << c.to.x;
    }

    // Fractions of the parent's size, truncated, re-applied on every resize
    Widget parent(200, 100);
    Widget* rel = new Widget();
    parent.add(rel);
    rel->setRelative(0.5f, 0.5f, 0.25f, 0.25f);
    EXPECT_EQ(rel->getRect(), Rect(100, 50, 50, 25));
    parent.setSize(300, 100);
    EXPECT_EQ(rel->getRect(), Rect(150, 50, 75, 25));
    // Deriving fractions under a parent with no width gives 0 there, not infinity
    Widget* derived = make("d", 30, 20, 60, 10);
    parent.add(derived);
    parent.setSize(0, 100);
    derived->setRelative(true);
    EXPECT_EQ(derived->getRelative()[0], 0.f);
    EXPECT_EQ(derived->getRelative()[2], 0.f);
    EXPECT_FLOAT_EQ(derived->getRelative()[1], 0.2f);
    parent.setSize(100, 100);
    EXPECT_EQ(derived->getRect(), Rect(0, 20, 0, 10));
}

TEST(Widget, ResizeToTheSameSizeNotifiesNobody) {
    Widget w(50, 40);
    int resized = 0;
    w.eventResized.bind([&](Widget*) { ++resized; });
    w.setSize(50, 40);
    w.setPosition(0, 0);
    EXPECT_EQ(resized, 0);
    w.setSize(51, 40);
    EXPECT_EQ(resized, 1);
}

TEST(Widget, AnchorLettersAndErrors) {
    struct Case {
        const char* letters;
        int code;
        const char* written;
        bool error;
    };
    const Case cases[] = {
        {"lr", 0x03, "lrt", false}, {"c", 0x02, "ct", false}, {"lc", 0x00, "lt", true},   {"lrtb", 0x33, "lrtb", false},
        {"rm", 0x21, "rm", false},  {"rx", 0x00, "lt", true}, {"rtmb", 0x01, "rt", true}, {"", 0x00, "lt", false},
    };
    for (const Case& c : cases) {
        Widget w;
        w.setAnchor(0x11);
        testing::internal::CaptureStdout();
        w.setAnchor(c.letters);
        const std::string out = testing::internal::GetCapturedStdout();
        char letters[8];
        EXPECT_EQ(w.getAnchor(letters), c.code) << c.letters;
        EXPECT_STREQ(letters, c.written) << c.letters;
        EXPECT_EQ(out, c.error ? "Invalid anchor " + std::string(c.letters) + "\n" : "") << c.letters;
    }
}

TEST(Widget, AutosizeFitsChildrenAndKeepsTheAnchoredEdge) {
    Widget parent(400, 300);
    Widget* box = make("box", 300, 100, 50, 50);
    parent.add(box);
    box->setAnchor("rt");
    box->add(make("a", 10, 10, 30, 20));
    box->add(make("b", 5, 40, 10, 30));
    box->setAutosize(true);
    // Fits the children's far edges; right-anchored, so the right edge stays
    EXPECT_EQ(box->getRect(), Rect(310, 100, 40, 70));
    // A child growing is heard through childChanged
    box->getWidget(0)->setSize(60, 20);
    EXPECT_EQ(box->getRect(), Rect(280, 100, 70, 70));
}

// A size an autosized widget takes keeps the edge it is anchored to, its
// middle where it is centred, and its extent along an axis it stretches on
TEST(Widget, ASizeTakenAnchoredKeepsTheAnchoredEdge) {
    struct Case {
        const char* anchor;
        Point size;
        Rect expected;
    };
    const Case cases[] = {
        {"lt", Point(30, 30), Rect(90, 90, 30, 30)},  {"rb", Point(30, 30), Rect(80, 80, 30, 30)},
        {"rb", Point(10, 14), Rect(100, 96, 10, 14)}, {"cm", Point(30, 31), Rect(85, 85, 30, 31)},
        {"lrb", Point(30, 30), Rect(90, 80, 20, 30)}, {"ctb", Point(31, 30), Rect(85, 90, 31, 20)},
    };
    for (const Case& c : cases) {
        Widget parent(200, 200);
        Widget* box = make("box", 90, 90, 20, 20);
        parent.add(box);
        box->setAnchor(c.anchor);
        box->setSizeAnchored(c.size);
        const Rect r = box->getRect();
        EXPECT_EQ(r, c.expected) << c.anchor << " given " << c.size.x << " x " << c.size.y << ": " << r.x << " " << r.y
                                 << " " << r.width << " " << r.height;
    }
}

// A centred autosized widget lies where its size and its parent's size say,
// however they got there: it keeps its middle as it fits its children, by
// the difference of the halves as the parent's resize moves it, so that
// sizes reached by many small steps, or by a resize of the parent between,
// and left in one step, bring it back where it was.
TEST(Widget, ACentredAutosizedWidgetLiesWhereItsSizesAloneSay) {
    struct Step {
        bool parent; // the parent's size, else the box's one child's
        int size;    // both ways
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"grown a pixel at a time, shrunk at once", {{false, 21}, {false, 22}, {false, 20}}},
        {"grown at once, shrunk a pixel at a time", {{false, 22}, {false, 21}, {false, 20}}},
        {"grown by odd steps, shrunk at once", {{false, 23}, {false, 26}, {false, 20}}},
        {"grown with the parent resized between", {{false, 21}, {true, 201}, {false, 22}, {true, 200}, {false, 20}}},
        {"shrunk in an odd parent", {{true, 201}, {false, 19}, {false, 18}, {true, 200}, {false, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 200 x 200 parent with the box in its middle, fitted to a child
        Widget parent(200, 200);
        Widget* box = make("box", 90, 90, 20, 20);
        Widget* child = make("child", 0, 0, 20, 20);
        parent.add(box);
        box->add(child);
        box->setAnchor("cm");
        box->setAutosize(true);
        ASSERT_EQ(box->getRect(), Rect(90, 90, 20, 20));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            (s.parent ? &parent : child)->setSize(s.size, s.size);
            // In the middle, whatever sizes came before: the parent's half
            // less its own, each half rounded alone
            const int p = parent.getSize().x, n = child->getSize().x, at = p / 2 - n / 2;
            const Rect r = box->getRect();
            EXPECT_EQ(r, Rect(at, at, n, n))
                << "after step " << i << " the box lies at " << r.x << "," << r.y << ", not at " << at << "," << at;
        }
        EXPECT_EQ(box->getRect(), Rect(90, 90, 20, 20)) << "back to its sizes, the box is elsewhere";
    }
}

// A size given by the program to an autosized widget that fits itself back
// to its children moves it nowhere: along each axis it does not keep the
// size, it fits back from the size it had. Fitted back from the size given,
// a centred one kept the middle of that size, and one held to its far edges
// that size's edges, and the size set back changed nothing: it stayed
// elsewhere, in scroll content with the content's far edge. A size it keeps
// (along a stretch, or where its children only stretch) is taken as any.
TEST(Widget, ASizeAnAutosizedWidgetDoesNotKeepMovesItNowhere) {
    struct Case {
        const char* name;
        const char* parent; // "parent"'s further attributes
        const char* box;    // "box"'s anchor and children, at 60,20 and 41 x 60
        Point to;           // the size given, then taken back
        Point shows;        // the box's size then, where it was loaded
    };
    const char* const fitted = "<widget rect='0 0 41 60'/>";
    const Case cases[] = {
        {"centred, given less", "", "anchor='cm'>", Point(0, 32), Point(41, 60)},
        {"centred, given more", "", "anchor='cm'>", Point(100, 91), Point(41, 60)},
        {"held to the far edges", "", "anchor='rb'>", Point(0, 32), Point(41, 60)},
        {"centred across, stretched down", "", "anchor='ctb'>", Point(0, 90), Point(41, 90)},
        {"centred in scroll content", "class='Scrollpane' fullsize='1'", "anchor='cm'>", Point(0, 32), Point(41, 60)},
        {"centred, its children only stretching", "", "anchor='cm'><widget anchor='lrtb' rect='0 0 41 60'/>",
         Point(0, 32), Point(0, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(400, 300);
        Widget* host = new Widget(400, 300);
        root.getRootWidget()->add(host, 10, 10);
        std::string box = c.box;
        if (box.find("<widget") == std::string::npos) box += fitted;
        const std::string file = "<gui><widget name='parent' rect='36 4 120 50' " + std::string(c.parent) +
                                 "><widget name='box' autosize='1' rect='60 20 41 60' " + box +
                                 "</widget></widget></gui>";
        Widget* parent = root.parse(file.c_str(), host);
        Widget* boxWidget = root.getNamedWidget("box");
        ASSERT_TRUE(parent && boxWidget);
        // The parent, its client (scroll content) and the box with its child
        std::vector<Widget*> all{parent, parent->getClient(), boxWidget};
        for (Widget* w : *boxWidget) all.push_back(w);
        std::vector<Rect> loaded;
        for (const Widget* w : all) loaded.push_back(w->getRect());
        const Rect was = boxWidget->getRect();
        boxWidget->setSize(c.to);
        const Rect r = boxWidget->getRect();
        EXPECT_EQ(r, Rect(was.position(), c.shows)) << "given " << c.to.x << " x " << c.to.y << ", the box lies at "
                                                    << r.x << " " << r.y << " " << r.width << " " << r.height;
        boxWidget->setSize(was.size());
        for (size_t i = 0; i < all.size(); ++i) {
            const Rect now = all[i]->getRect(), l = loaded[i];
            EXPECT_EQ(now, l) << "widget " << i << " (" << all[i]->getName() << ") lay at " << l.x << " " << l.y << " "
                              << l.width << " " << l.height << " and is at " << now.x << " " << now.y << " "
                              << now.width << " " << now.height << " after the size and back";
        }
    }
}

// An autosized parent fits its children, and a child stretched with it is
// sized by it: children that only stretch on an axis leave the parent its
// size there, rather than the two shrinking each other to the child's
// margins, and hiding them and showing them again moves nothing. An empty
// parent still shrinks to nothing, and a shown child that sizes itself on
// the other axis is still fitted.
TEST(Widget, AnAutosizedParentKeepsTheAxesItsChildrenOnlyStretchOn) {
    struct Case {
        const char* parent;  // the parent's extra attributes
        const char* content; // its children, "child" among them
        Point size;
        Rect child;
        Point hiddenSize; // the parent's with "child" hidden; x -1: not hidden
    };
    const Case cases[] = {
        {"", "<widget name='child' anchor='lrtb' rect='4 12 42 50'/>", {51, 72}, {4, 12, 42, 50}, {51, 72}},
        {"", "<widget name='child' anchor='lr' rect='4 12 42 50'/>", {51, 62}, {4, 12, 42, 50}, {51, 0}},
        {"", "<widget name='child' anchor='rtb' rect='4 12 42 50'/>", {47, 72}, {0, 12, 42, 50}, {0, 72}},
        {"anchor='r'", "<widget name='child' anchor='lrtb' rect='4 12 42 50'/>", {51, 72}, {4, 12, 42, 50}, {51, 72}},
        // A hidden sibling sizes nothing
        {"",
         "<widget rect='0 0 20 20' visible='0'/><widget name='child' anchor='lrtb' rect='4 12 42 50'/>",
         {51, 72},
         {4, 12, 42, 50},
         {51, 72}},
        // A stretched child that is autosized sizes itself, and is fitted
        {"",
         "<widget name='child' anchor='lrtb' autosize='1' rect='4 12 42 50'><widget rect='0 0 60 20'/></widget>",
         {69, 42},
         {4, 12, 60, 20},
         {-1, -1}},
        {"", "", {0, 0}, {}, {-1, -1}},
    };
    for (const Case& c : cases) {
        const std::string content = c.content;
        const std::string what = std::string("<widget ") + c.parent + ">" + content;
        Root root(400, 300);
        Widget* host = new Widget(400, 300);
        root.getRootWidget()->add(host, 10, 10);
        const std::string file = "<gui><widget name='parent' autosize='1' rect='36 4 51 72' " + std::string(c.parent) +
                                 ">" + content + "</widget></gui>";
        Widget* parent = root.parse(file.c_str(), host);
        ASSERT_NE(parent, nullptr) << what;
        EXPECT_EQ(parent->getSize(), c.size) << what << ", loaded";
        Widget* child = root.getNamedWidget("child");
        if (!child) continue;
        EXPECT_EQ(child->getPosition(), c.child.position()) << what << ", loaded";
        EXPECT_EQ(child->getSize(), c.child.size()) << what << ", loaded";
        if (c.hiddenSize.x < 0) continue;
        child->setVisible(false);
        EXPECT_EQ(parent->getSize(), c.hiddenSize) << what << ", the child hidden";
        EXPECT_EQ(child->getSize(), c.child.size()) << what << ", the child hidden";
        child->setVisible(true);
        EXPECT_EQ(parent->getSize(), c.size) << what << ", the child shown again";
        EXPECT_EQ(child->getPosition(), c.child.position()) << what << ", the child shown again";
        EXPECT_EQ(child->getSize(), c.child.size()) << what << ", the child shown again";
    }
}

// An autosized parent sizes its stretched children: a size given to one
// resizes the parent by as much along the stretch, keeping the child's
// margins, and the parent then fits its children again. A resize and back
// leaves every widget where it was, also where the child's margins alone
// set the parent's size, rather than a size given once staying in the
// parent as a margin.
TEST(Widget, AStretchedChildResizedAndBackLeavesItsAutosizedParentAsItWas) {
    struct Case {
        const char* name;
        const char* content;     // the parent's children, "child" among them
        Point to;                // the size the child is given, then taken back
        const char* parent = ""; // the parent's class and more
    };
    const Case cases[] = {
        {"squeezed to nothing by its margins",
         "<widget rect='0 0 50 50'/><widget name='child' anchor='lrtb' rect='20 20 100 40'/>",
         {30, 20}},
        {"held by a sibling",
         "<widget rect='0 0 150 80'/><widget name='child' anchor='lr' rect='20 20 100 40'/>",
         {20, 40}},
        {"autosized, wider than it asks",
         "<widget rect='0 0 190 20'/><widget name='child' anchor='lr' autosize='1' rect='10 30 100 40'>"
         "<widget rect='0 0 60 20'/></widget>",
         {40, 40}},
        {"autosized, sizing the parent alone",
         "<widget name='child' anchor='lrtb' autosize='1' rect='10 10 100 40'><widget rect='0 0 60 20'/></widget>",
         {90, 70}},
        // The parent fits it through a widget that fits it and stretches
        // with the parent along the axis
        {"autosized, wider than it asks, in an autosized widget stretched along it",
         "<widget rect='0 0 190 20'/><widget anchor='lrt' autosize='1' rect='0 0 200 100'>"
         "<widget name='child' anchor='lr' autosize='1' rect='10 30 100 40'><widget rect='0 0 60 20'/></widget>"
         "</widget>",
         {40, 40}},
        {"a scroll pane fitting its content, in an autosized widget stretched along it",
         "<widget anchor='lrt' autosize='1' rect='0 0 120 60'><widget name='child' class='Scrollpane' "
         "anchor='lrtb' autosize='1' rect='0 0 120 60'><widget rect='10 10 100 40'/></widget></widget>",
         {96, 50}},
        // Scroll content fits its children too
        {"in scroll content, autosized, wider than it asks",
         "<widget rect='0 0 190 20'/><widget name='child' anchor='lr' autosize='1' rect='10 30 100 40'>"
         "<widget rect='0 0 60 20'/></widget>",
         {40, 40},
         "class='Scrollpane' fullsize='0'"},
        {"in scroll content as large as its view",
         "<widget rect='0 0 190 20'/><widget name='child' anchor='lr' autosize='1' rect='10 30 100 40'>"
         "<widget rect='0 0 60 20'/></widget>",
         {40, 40},
         "class='Scrollpane' fullsize='1'"},
        {"in scroll content as large as its view, among anchored siblings",
         "<widget rect='155 3 21 22'/><widget anchor='lrm' rect='61 1 157 46'/><widget anchor='rt' rect='14 10 59 38'/>"
         "<widget name='child' anchor='lrtb' rect='7 0 139 48'/>",
         {113, 62},
         "class='Scrollpane' fullsize='1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(400, 300);
        Widget* host = new Widget(400, 300);
        root.getRootWidget()->add(host, 10, 10);
        const std::string file = "<gui><widget name='parent' autosize='1' rect='36 4 200 100' " +
                                 std::string(c.parent) + ">" + c.content + "</widget></gui>";
        Widget* parent = root.parse(file.c_str(), host);
        ASSERT_NE(parent, nullptr);
        Widget* child = root.getNamedWidget("child");
        ASSERT_NE(child, nullptr);
        std::vector<Widget*> all{parent};
        for (size_t i = 0; i < all.size(); ++i)
            for (Widget* w : *all[i]) all.push_back(w);
        std::vector<Rect> loaded;
        for (const Widget* w : all) loaded.push_back(w->getRect());
        const Point was = child->getSize();
        child->setSize(c.to);
        child->setSize(was);
        for (size_t i = 0; i < all.size(); ++i) {
            const Rect r = all[i]->getRect(), l = loaded[i];
            EXPECT_EQ(r, l) << "widget " << i << " (" << all[i]->getName() << ") lay at " << l.x << " " << l.y << " "
                            << l.width << " " << l.height << " and is at " << r.x << " " << r.y << " " << r.width << " "
                            << r.height << " after the child went to " << c.to.x << " x " << c.to.y << " and back";
        }
    }
}

// An autosized child held to its parent's far edge grows from that edge: an
// autosized parent asks for the room the child grows into, as it does for
// one held to the near edge, so a grandchild that grew the child and went
// leaves every widget where it was. Stretched across, the child tells its
// parent before it takes its own size; measured from the child's near edge,
// the parent kept room for the size the child had, not the one it asked
// for, so the child grew past the parent's near edge and came back
// elsewhere.
TEST(Widget, AnAutosizedChildHeldToTheFarEdgeAsksForTheRoomItGrowsInto) {
    for (const char* anchor : {"lb", "lrb", "rt", "rtb"}) {
        SCOPED_TRACE(anchor);
        Root root(400, 300);
        Widget* host = new Widget(400, 300);
        root.getRootWidget()->add(host, 10, 10);
        const std::string file =
            "<gui><widget name='parent' autosize='1' rect='36 4 200 100'><widget rect='0 0 96 96'/>"
            "<widget name='child' anchor='" +
            std::string(anchor) + "' autosize='1' rect='7 7 87 87'><widget rect='0 0 87 87'/></widget></widget></gui>";
        Widget* parent = root.parse(file.c_str(), host);
        ASSERT_NE(parent, nullptr);
        Widget* child = root.getNamedWidget("child");
        ASSERT_NE(child, nullptr);
        const Rect parentWas = parent->getRect(), childWas = child->getRect();
        Widget* grandchild = new Widget(100, 100);
        child->add(grandchild, 0, 0);
        EXPECT_GE(child->getPosition().x, 0) << "the child grown lies at " << child->getPosition().x << ","
                                             << child->getPosition().y << ", before its parent's edge";
        EXPECT_GE(child->getPosition().y, 0) << "the child grown lies at " << child->getPosition().x << ","
                                             << child->getPosition().y << ", before its parent's edge";
        grandchild->removeFromParent();
        delete grandchild;
        EXPECT_EQ(parent->getRect(), parentWas) << "the parent after the grandchild came and went";
        EXPECT_EQ(child->getRect(), childWas) << "the child after the grandchild came and went";
    }
}

// Root 400 x 300; a panel at (50, 40) holding two touching children, a hidden
// one and an intangible one over them.
struct HitTree {
    Root root{400, 300};
    Widget* panel = make("panel", 50, 40, 200, 100);
    Widget* left = make("left", 10, 10, 30, 30);
    Widget* right = make("right", 40, 10, 30, 30);
    Widget* hidden = make("hidden", 100, 10, 50, 50);
    Widget* ghost = make("ghost", 150, 10, 40, 40);
    Widget* ghostChild = make("ghostChild", 10, 10, 10, 10);
    HitTree() {
        root.getRootWidget()->add(panel);
        panel->add(left);
        panel->add(right);
        panel->add(hidden);
        hidden->setVisible(false);
        panel->add(ghost);
        ghost->add(ghostChild);
        ghost->setTangible(2);
    }
    const char* at(int x, int y) {
        Widget* w = root.getRootWidget()->getWidgetAt(Point(x, y));
        return w ? w->getName() : "";
    }
};

TEST(Widget, HitTestsMapRootPointsThroughNestedPositions) {
    HitTree t;
    struct Case {
        Point p;
        const char* hit;
    };
    const Case cases[] = {
        {{5, 5}, ""},              // the root widget itself is never hit
        {{60, 50}, "left"},        // left's top-left corner
        {{90, 60}, "right"},       // the shared edge goes to the later child
        {{120, 80}, "right"},      // right's far corner is still inside
        {{121, 81}, "panel"},      // past it: the panel
        {{160, 60}, "panel"},      // under the hidden child
        {{205, 55}, "panel"},      // the intangible child is transparent...
        {{215, 65}, "ghostChild"}, // ...but its own children are not
        {{250, 140}, "panel"},     // the panel's far corner
        {{251, 141}, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(t.at(c.p.x, c.p.y), c.hit) << c.p.x << "," << c.p.y;

    // Moving the panel moves every descendant's transform with it
    t.panel->setPosition(150, 140);
    EXPECT_STREQ(t.at(160, 150), "left");
    EXPECT_EQ(t.ghostChild->getAbsoluteRect(), Rect(310, 160, 10, 10));
    EXPECT_EQ(t.ghostChild->getTransform().toLocal(Point(312, 165)), Point(2, 5));
    EXPECT_EQ(t.left->getTransform().transformPoint(Point(0, 0)), Point(160, 150));

    // With tangibility ignored the intangible widget is found as itself
    Widget* w = t.root.getRootWidget()->getWidgetAt(Point(305, 155), Widget::staticType(), true, false, true);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->getName(), "ghost");
    t.panel->setTangible(0);
    EXPECT_STREQ(t.at(160, 150), "");
}

// A composite: parts "_frame" and "_client", ordinary children going to the client.
struct Composite {
    Widget* widget = make("combo", 0, 0, 100, 100);
    Widget* frame = make("_frame", 0, 0, 100, 10);
    Widget* client = make("_client", 5, 15, 90, 80);
    Composite() {
        frame->markAsTemplateChild();
        client->markAsTemplateChild();
        widget->add(frame);
        widget->add(client);
        widget->initialise(nullptr, gui::PropertyMap(8));
    }
};

TEST(Widget, TemplatePartsStayHiddenFromTheOrdinaryChildInterface) {
    Root root(400, 300);
    Composite c;
    root.getRootWidget()->add(c.widget, 20, 30);
    Widget* a = make("a", 1, 2, 10, 10);
    Widget* b = make("b", 3, 4, 10, 10);
    c.widget->add(a);
    c.widget->add(b, 0);
    EXPECT_EQ(c.widget->getClient(), c.client);
    EXPECT_EQ(c.widget->getTemplateCount(), 2);
    EXPECT_EQ(c.widget->getWidgetCount(), 2);
    EXPECT_EQ(c.widget->getWidget(0), b);
    EXPECT_EQ(c.widget->getWidget(1), a);
    EXPECT_EQ(c.widget->getWidget(2), nullptr);
    EXPECT_EQ(a->getParent(), c.widget); // the composite, not its client
    EXPECT_EQ(a->getParent(true), c.client);
    EXPECT_EQ(a->getIndex(), 1);
    EXPECT_EQ(c.client->getIndex(), 1);
    EXPECT_EQ(c.widget->findWidget("a"), a);
    EXPECT_EQ(c.widget->findWidget("_frame"), nullptr);
    EXPECT_EQ(c.widget->findTemplateWidget("_frame"), c.frame);
    EXPECT_EQ(c.widget->getClientRect(), Rect(5, 15, 90, 80));
    EXPECT_EQ(a->getAbsoluteRect(), Rect(26, 47, 10, 10));
    EXPECT_EQ(root.getNamedWidget("a"), a);
    EXPECT_EQ(root.getNamedWidget("_client"), nullptr);

    // A click on a child lands on it; with templates excluded a part is never the answer
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(37, 55)), b);
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(27, 48)), a);
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(30, 32)), c.widget);

    // A part shown over the root widget counts as an ordinary child there
    Widget* top = root.getRootWidget();
    Widget* host = make("host", 0, 0, 50, 50);
    top->add(host);
    Widget* drop = make("_drop", 0, 0, 5, 5);
    drop->markAsTemplateChild();
    host->add(make("y", 0, 0, 5, 5));
    host->add(drop);
    EXPECT_EQ(host->getTemplateCount(), 1);
    EXPECT_EQ(host->getWidget(0)->getName(), std::string("y"));
    top->add(drop);
    EXPECT_EQ(host->getTemplateCount(), 0);
    EXPECT_EQ(top->getTemplateCount(), 0);
    EXPECT_EQ(top->getWidgetCount(), 3);
    EXPECT_STREQ(top->getWidget(0)->getName(), "combo");
    EXPECT_EQ(top->findWidget("_drop"), drop);
    host->add(drop);
    EXPECT_EQ(top->getWidgetCount(), 2);
    EXPECT_EQ(host->getTemplateCount(), 1);
    EXPECT_EQ(host->getWidgetCount(), 1);

    EXPECT_EQ(c.widget->deleteChildren(), 2);
    EXPECT_EQ(c.widget->getTemplateCount(), 2);
    EXPECT_EQ(root.getNamedWidget("a"), nullptr);
}

class Tagged : public Widget {
    GUI_WIDGET_TYPE(Tagged, Widget, "Tagged")
public:
    int tag = 0;
    int initialised = 0;
    void copyData(const Widget* source) override {
        if (const Tagged* t = cast<Tagged>(source)) tag = t->tag;
    }
    void initialise(Root* root, const gui::PropertyMap& p) override {
        Widget::initialise(root, p);
        ++initialised;
    }
};

class CountLayout : public gui::Layout {
public:
    CountLayout() : Layout(0, 0) {}
    int getType() const override { return 100; }
    const char* getTypeName() const override { return "CountLayout"; }
    void apply(Widget*) override { ++applied; }
    Point getPreferredSize(const Widget*, const Point&) const override { return Point(0, 0); }
    int applied = 0;
};

TEST(Widget, ClonesAreIndependentCopiesOfTheirTemplate) {
    Root::registerClass<Tagged>();
    Root root(400, 300);
    Composite c;
    Tagged* source = new Tagged();
    source->tag = 7;
    source->setName("source");
    source->setAnchor(0x21);
    source->setColour(0x123456, 0.5f);
    source->setToolTip("tip");
    source->setRelative(0.1f, 0.2f, 0.3f, 0.4f);
    CountLayout* layout = new CountLayout;
    source->setLayout(layout);
    source->add(c.widget);
    c.widget->add(make("inner", 1, 1, 5, 5));
    root.getRootWidget()->add(source);

    Widget* copy = source->clone();
    ASSERT_NE(copy, nullptr);
    Tagged* t = Widget::cast<Tagged>(copy);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tag, 7);
    EXPECT_EQ(t->initialised, 1);
    EXPECT_EQ(copy->getRoot(), nullptr);
    EXPECT_STREQ(copy->getName(), "source");
    EXPECT_STREQ(copy->getToolTip(), "tip");
    EXPECT_EQ(copy->getAnchor(), 0x21);
    EXPECT_EQ(copy->getColour(), 0x7f123456);
    EXPECT_EQ(copy->getLayout(), layout);
    EXPECT_EQ(layout->m_references, 2);
    ASSERT_NE(copy->getRelative(), source->getRelative());
    EXPECT_FLOAT_EQ(copy->getRelative()[3], 0.4f);

    // The cloned composite found its own client, not the template's
    Widget* combo = copy->findWidget("combo");
    ASSERT_NE(combo, nullptr);
    EXPECT_NE(combo, c.widget);
    EXPECT_EQ(combo->getTemplateCount(), 2);
    EXPECT_EQ(combo->getClient(), combo->findTemplateWidget("_client"));
    EXPECT_NE(combo->getClient(), c.client);
    EXPECT_EQ(combo->getWidget(0)->getParent(), combo);

    // Changing the copy leaves the template alone, and the names stay the template's until added
    combo->getWidget(0)->setName("changed");
    copy->setRelative(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(c.widget->getWidget(0)->getName(), std::string("inner"));
    EXPECT_FLOAT_EQ(source->getRelative()[0], 0.1f);
    EXPECT_EQ(root.getNamedWidget("source"), source);

    // Unregistered types fall back to the source's own
    testing::internal::CaptureStdout();
    Widget* plain = c.widget->clone("NoSuchWidget");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Widget type NoSuchWidget not registered\n");
    EXPECT_STREQ(plain->getTypeName(), "Widget");
    Widget* asTagged = c.widget->clone("Tagged");
    EXPECT_NE(Widget::cast<Tagged>(asTagged), nullptr);
    EXPECT_EQ(Widget::cast<Tagged>(plain), nullptr);
    delete plain;
    delete asTagged;

    delete copy;
    EXPECT_EQ(layout->m_references, 1);
    // Setting the layout already held keeps it alive
    source->setLayout(layout);
    EXPECT_EQ(layout->m_references, 1);
    EXPECT_GT(layout->applied, 0);
}

// Whoever began a widget's hold decides when it lays out: a hold begun while
// another runs, the widget's own or a scoped one, leaves that one running, and
// a scoped hold ends without a layout pass.
TEST(Widget, AHoldInsideAnotherLeavesItRunning) {
    for (bool outerScoped : {false, true}) {
        const char* what = outerScoped ? "inside a scoped hold" : "inside beginUpdate";
        Widget w(100, 100);
        CountLayout* layout = new CountLayout;
        w.setLayout(layout);
        const int before = layout->applied;
        std::optional<gui::UpdateHold> outer;
        if (outerScoped) {
            outer.emplace(&w);
            EXPECT_TRUE(outer->began()) << what;
        } else {
            w.beginUpdate();
        }
        {
            gui::UpdateHold inner(&w);
            EXPECT_FALSE(inner.began()) << what << ": the inner hold took the outer one for its own";
            w.add(make("child", 0, 0, 5, 5));
        }
        EXPECT_TRUE(w.isUpdating()) << what << ": the inner hold ended the outer one";
        w.add(make("another", 5, 0, 5, 5));
        EXPECT_EQ(layout->applied, before) << what << ": laid out while held";
        if (outerScoped)
            outer.reset();
        else
            w.endUpdate(false);
        EXPECT_FALSE(w.isUpdating()) << what;
        EXPECT_EQ(layout->applied, before) << what << ": the hold ended with a layout pass";
    }
}

TEST(Widget, RootNeverPointsIntoDetachedOrHiddenWidgets) {
    Root root(400, 300);
    Widget* top = root.getRootWidget();
    Widget* panel = make("panel", 10, 10, 200, 200);
    Widget* button = make("button", 10, 10, 50, 20);
    top->add(panel);
    panel->add(button);
    std::string log;
    button->eventLostFocus.bind([&](Widget*) { log += "lost "; });
    top->eventGainedFocus.bind([&](Widget*) { log += "root "; });

    button->setFocus();
    EXPECT_TRUE(panel->hasFocus() == false && button->hasFocus());
    panel->setVisible(false);
    EXPECT_EQ(root.getFocus(), top);
    EXPECT_EQ(log, "lost root ");

    panel->setVisible(true);
    button->setFocus();
    button->setHover();
    EXPECT_EQ(root.getHover(), button);
    button->setName("renamed");
    EXPECT_EQ(root.getNamedWidget("button"), nullptr);
    EXPECT_EQ(root.getNamedWidget("renamed"), button);
    delete panel;
    EXPECT_EQ(root.getFocus(), nullptr);
    EXPECT_EQ(root.getHover(), top);
    EXPECT_EQ(root.getNamedWidget("renamed"), nullptr);
    EXPECT_EQ(root.getNamedWidget("panel"), nullptr);
    EXPECT_EQ(top->getWidgetCount(), 0);

    // A child deleted on its own from a parent outside any root leaves the parent's list
    Widget loose(100, 100);
    Widget* child = new Widget();
    loose.add(child);
    delete child;
    EXPECT_EQ(loose.getWidgetCount(), 0);
}

TEST(Widget, MouseEventsFireOnlyWhereTheFocusIs) {
    Root root(400, 300);
    Composite c;
    root.getRootWidget()->add(c.widget);
    std::string log;
    c.widget->eventMouseDown.bind(
        [&](Widget*, const Point& p, int b) { log += "down " + std::to_string(p.x) + " " + std::to_string(b) + ";"; });
    c.widget->eventMouseUp.bind([&](Widget*, const Point&, int b) { log += "up " + std::to_string(b) + ";"; });
    c.widget->onMouseButton(Point(3, 4), 1, 0);
    EXPECT_EQ(log, "");
    c.frame->setFocus(); // a part holding the focus counts as the composite
    EXPECT_TRUE(c.widget->hasFocus());
    c.widget->onMouseButton(Point(3, 4), 1, 4);
    EXPECT_EQ(log, "down 3 1;up 4;");
    EXPECT_FALSE(c.widget->onMouseWheel(1));
    c.widget->eventMouseWheel.bind([](Widget*, int) {});
    EXPECT_TRUE(c.widget->onMouseWheel(1));

    // Hovered with a button held inside: pressed; the skin state follows
    c.widget->setPosition(20, 20);
    c.widget->setHover();
    root.setMouseState(Point(50, 50), 1);
    EXPECT_EQ(c.widget->getState(), 2);
    root.setMouseState(Point(120, 50), 1);
    EXPECT_EQ(c.widget->getState(), 1);
    c.widget->setSelected(true);
    EXPECT_EQ(c.widget->getState(), 5);
    root.getRootWidget()->setEnabled(false);
    EXPECT_EQ(c.widget->getState(), 7);
    c.frame->setInheritState(true);
    EXPECT_EQ(c.frame->getState(), 7);
}

// A template of n parts given by a file, used once, with one ordinary child:
// every part stays a part however many there are, and the child stays the
// only ordinary one.
TEST(Widget, TemplatesKeepEveryPartAFileGivesHoweverMany) {
    struct Case {
        const char* type;
        int parts;
    };
    const Case cases[] = {
        {"Widget", 127}, {"Widget", 128}, {"Widget", 129}, {"Widget", 130},
        {"Widget", 256}, {"Widget", 300}, {"Button", 256},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.type) + " of " + std::to_string(c.parts) + " parts";
        std::string text = "<gui><skin name=\"default\"/><template name=\"t\" class=\"" + std::string(c.type) +
                           "\" rect=\"0 0 40 20\">";
        for (int i = 0; i < c.parts; ++i) text += "<widget name=\"_" + std::to_string(i) + "\"/>";
        text += "</template><widget template=\"t\" name=\"used\"><widget name=\"child\"/></widget></gui>";
        Root root(400, 300);
        Widget* used = root.parse(text.c_str());
        ASSERT_NE(used, nullptr) << what;
        const int parts = c.parts;
        EXPECT_EQ(used->getTemplateCount(), parts) << what;
        EXPECT_EQ(used->getWidgetCount(), 1) << what;
        std::vector<std::string> ordinary;
        for (const Widget* w : *used) ordinary.push_back(w->getName());
        EXPECT_EQ(ordinary, std::vector<std::string>{"child"}) << what;
        const std::string lastName = "_" + std::to_string(c.parts - 1);
        Widget* last = used->getTemplateWidget((unsigned)parts - 1);
        ASSERT_NE(last, nullptr) << what;
        EXPECT_EQ(last->getName(), lastName) << what;
        EXPECT_EQ(last->getTemplateIndex(), parts - 1) << what;
        EXPECT_EQ(last->getIndex(), parts - 1) << what;
        EXPECT_EQ(used->findTemplateWidget(lastName.c_str()), last) << what;
        EXPECT_EQ(root.getNamedWidget("child"), used->getWidget(0)) << what;

        // A part taken away and the ordinary children deleted leave the rest counted
        delete last;
        EXPECT_EQ(used->getTemplateCount(), parts - 1) << what;
        EXPECT_EQ(used->deleteChildren(), 1) << what;
        EXPECT_EQ(used->getWidgetCount(), 0) << what;
        // A template stored from a widget counts all its children as parts
        root.addTemplate("again", used->clone());
        Widget* again = root.createWidget("again", nullptr, "again", false);
        ASSERT_NE(again, nullptr) << what;
        EXPECT_EQ(again->getTemplateCount(), parts - 1) << what;
        EXPECT_EQ(again->getWidgetCount(), 0) << what;
        delete again;
    }
}

} // namespace
