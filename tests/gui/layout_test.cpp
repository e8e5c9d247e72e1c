// The five layouts: where children go, the preferred sizes, and autosize
// settling on the layout's own answer.
#include "gui/layout.h"
#include "gui/root.h"
#include "gui/widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using gui::Layout;
using gui::Root;
using gui::Widget;

namespace {

const int H = 0x03;  // stretched horizontally
const int V = 0x30;  // stretched vertically
const int HV = 0x33; // stretched both ways
const int CM = 0x20; // centred vertically

const int BIG = 1 << 30; // a size whose sums pass the int range
const int FAR = MAX_LAYOUT_PIXELS;

struct Child {
    int w, h, anchor;
    bool visible = true;
    float weight = -1; // a relative width fraction when not negative
};

struct Case {
    const char* type;
    int margin, spacing;
    Point size;
    std::vector<Child> children;
    std::vector<Rect> placed;
    Point preferred;
};

std::unique_ptr<Widget> build(const Case& c) {
    auto parent = std::make_unique<Widget>(c.size.x, c.size.y);
    for (const Child& k : c.children) {
        Widget* w = new Widget(k.w, k.h);
        parent->add(w);
        if (k.weight >= 0) {
            w->setRelative((float)0, 0.f, k.weight, 0.5f);
            w->setSize(k.w, k.h);
        }
        w->setAnchor(k.anchor);
        w->setVisible(k.visible);
    }
    return parent;
}

TEST(Layout, PlacesChildrenAndPrefersSizes) {
    Root root(10, 10); // registers the layouts
    const Case cases[] = {
        // Two stretched children share 101 pixels: 50 each
        {"HorizontalLayout",
         0,
         1,
         Point(102, 20),
         {{5, 10, H}, {5, 10, H}},
         {{0, 0, 50, 10}, {51, 0, 50, 10}},
         {-1, -1}},
        // A hidden child still costs the stretched one a spacing, but takes no place
        {"HorizontalLayout",
         0,
         10,
         Point(200, 40),
         {{30, 10, 0}, {30, 10, 0, false}, {5, 10, H}},
         {{0, 0, 30, 10}, {0, 0, 30, 10}, {40, 0, 150, 10}},
         {50, 10}},
        // Centred in the 80-pixel cell under a margin of 10
        {"HorizontalLayout", 10, 0, Point(100, 100), {{20, 20, CM}}, {{10, 40, 20, 20}}, {40, 40}},
        // Weights of 0 give nothing, the total is taken as 1
        {"HorizontalLayout", 0, 0, Point(100, 20), {{40, 10, H, true, 0.f}}, {{0, 0, 0, 10}}, {-1, -1}},
        // Stretched both ways: placed, but only a spacing in the preferred size
        {"HorizontalLayout",
         0,
         4,
         Point(100, 30),
         {{20, 10, 0}, {5, 5, HV}},
         {{0, 0, 20, 10}, {24, 0, 76, 30}},
         {24, 10}},
        {"VerticalLayout",
         2,
         3,
         Point(50, 100),
         {{20, 10, 0}, {20, 5, V}, {10, 10, 0x01}},
         {{2, 2, 20, 10}, {2, 15, 20, 70}, {38, 88, 10, 10}},
         {24, 30}},
        {"FlowLayout",
         0,
         0,
         Point(100, 50),
         {{40, 10, 0}, {40, 12, 0}, {40, 10, 0}},
         {{0, 0, 40, 10}, {40, 0, 40, 12}, {0, 12, 40, 10}},
         {80, 22}},
        {"FlowLayout", 0, 0, Point(100, 50), {{150, 10, 0}}, {{0, 0, 150, 10}}, {150, 10}},
        {"FixedGridLayout",
         0,
         5,
         Point(100, 50),
         {{30, 20, 0}, {30, 20, 0}, {30, 20, 0}, {30, 20, 0}, {30, 20, 0}},
         {{0, 0, 30, 20}, {35, 0, 30, 20}, {70, 0, 30, 20}, {0, 25, 30, 20}, {35, 25, 30, 20}},
         {100, 45}},
        {"FixedGridLayout",
         0,
         5,
         Point(60, 50),
         {{30, 20, 0}, {30, 20, 0}, {30, 20, 0}, {30, 20, 0}, {30, 20, 0}},
         {{0, 0, 30, 20}, {0, 25, 30, 20}, {0, 50, 30, 20}, {0, 75, 30, 20}, {0, 100, 30, 20}},
         {30, 120}},
        // Hidden children keep their cells in a grid
        {"FixedGridLayout",
         1,
         0,
         Point(52, 50),
         {{10, 10, 0}, {25, 8, HV, false}, {10, 10, 0}},
         {{1, 1, 10, 10}, {26, 1, 25, 10}, {1, 11, 10, 10}},
         {52, 22}},
        {"DynamicGridLayout",
         0,
         0,
         Point(70, 50),
         {{50, 10, 0}, {10, 10, 0}, {50, 20, 0}, {10, 10, 0}},
         {{0, 0, 50, 10}, {50, 0, 10, 10}, {0, 10, 50, 20}, {50, 10, 10, 10}},
         {0, 0}},
        {"DynamicGridLayout",
         5,
         0,
         Point(50, 50),
         {{60, 10, 0}, {10, 10, 0}},
         {{5, 5, 60, 10}, {5, 15, 10, 10}},
         {0, 0}},
        // Three columns of 30 with two gaps of 10 need 110 pixels: only two fit in 100
        {"DynamicGridLayout",
         0,
         10,
         Point(100, 50),
         {{30, 10, 0}, {30, 10, 0}, {30, 10, 0}},
         {{0, 0, 30, 10}, {40, 0, 30, 10}, {0, 20, 30, 10}},
         {0, 0}},
        // No children: the margins alone, and nothing for the dynamic grid
        {"HorizontalLayout", 3, 2, Point(50, 50), {}, {}, {6, 6}},
        {"VerticalLayout", 3, 2, Point(50, 50), {}, {}, {6, 6}},
        {"FlowLayout", 3, 2, Point(50, 50), {}, {}, {6, 6}},
        {"FixedGridLayout", 3, 2, Point(50, 50), {}, {}, {6, 6}},
        {"DynamicGridLayout", 3, 2, Point(50, 50), {}, {}, {0, 0}},
        // Three children 2^30 wide leave 100 - 3 x 2^30 pixels to the stretched
        // one: nothing, though the difference wraps round to 2^30 as an int
        {"HorizontalLayout",
         0,
         0,
         Point(100, 20),
         {{BIG, 10, 0}, {BIG, 10, 0}, {BIG, 10, 0}, {5, 10, H}},
         {{0, 0, BIG, 10}, {FAR, 0, BIG, 10}, {FAR, 0, BIG, 10}, {FAR, 0, 0, 10}},
         {FAR, 10}},
        // And three -2^30 wide leave it as much as a layout gives, not nothing
        {"HorizontalLayout",
         0,
         0,
         Point(100, 20),
         {{-BIG, 10, 0}, {-BIG, 10, 0}, {-BIG, 10, 0}, {5, 10, H}},
         {{0, 0, -BIG, 10}, {-FAR, 0, -BIG, 10}, {-FAR, 0, -BIG, 10}, {-FAR, 0, FAR, 10}},
         {-FAR, 10}},
        // A grid of one column whose width and margins pass the int range by
        // 100 pixels, and four rows 2^30 high, exactly 2^32 and the margins
        {"FixedGridLayout",
         100,
         0,
         Point(0, 0),
         {{INT_MAX - 100, BIG, 0}, {INT_MAX - 100, BIG, 0}, {INT_MAX - 100, BIG, 0}, {INT_MAX - 100, BIG, 0}},
         {{100, 100, INT_MAX - 100, BIG},
          {100, FAR, INT_MAX - 100, BIG},
          {100, FAR, INT_MAX - 100, BIG},
          {100, FAR, INT_MAX - 100, BIG}},
         {FAR, FAR}},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::unique_ptr<Layout> layout(root.createLayout(c.type, c.margin, c.spacing));
        ASSERT_NE(layout, nullptr) << c.type;
        EXPECT_STREQ(layout->getTypeName(), c.type);
        auto parent = build(c);
        layout->apply(parent.get());
        for (size_t i = 0; i < c.placed.size(); ++i)
            EXPECT_EQ(parent->getWidget((unsigned)i)->getRect(), c.placed[i])
                << "case " << index << " " << c.type << ", child " << i;
        if (c.preferred.x >= 0) {
            EXPECT_EQ(layout->getPreferredSize(parent.get(), Point(0, 0)), c.preferred)
                << "case " << index << " " << c.type;
        }
        ++index;
    }
}

TEST(Layout, TypesAreNumberedInRegistryOrder) {
    Root root(10, 10);
    const char* names[] = {"HorizontalLayout", "VerticalLayout", "FlowLayout", "FixedGridLayout", "DynamicGridLayout"};
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<Layout> layout(root.createLayout(names[i], 7, 9));
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->getType(), i);
        EXPECT_EQ(layout->getMargin(), 7);
        EXPECT_EQ(layout->getSpacing(), 9);
    }
}

TEST(Layout, FlowPrefersRowsThatFitTheHint) {
    Root root(10, 10);
    std::unique_ptr<Layout> flow(root.createLayout("FlowLayout", 2, 4));
    Case c = {"FlowLayout", 2, 4, Point(500, 50), {{30, 10, 0}, {30, 20, 0}, {30, 10, 0}}, {}, {}};
    auto parent = build(c);
    struct Hint {
        int width;
        Point preferred;
    };
    const Hint hints[] = {
        {0, Point(102, 24)},   // the widget's own width: one row
        {80, Point(68, 38)},   // two in the first row, one in the second
        {10, Point(34, 52)},   // never narrower than the widest child
        {106, Point(102, 24)}, // exactly one row of 98 inside the margins
    };
    for (const Hint& h : hints)
        EXPECT_EQ(flow->getPreferredSize(parent.get(), Point(h.width, 0)), h.preferred) << h.width;
}

TEST(Layout, AutosizeSettlesOnTheLayoutsOwnAnswer) {
    Root root(800, 600);
    const char* names[] = {"HorizontalLayout", "VerticalLayout", "FlowLayout", "FixedGridLayout"};
    for (const char* name : names) {
        Widget* panel = new Widget(300, 200);
        root.getRootWidget()->add(panel, 10, 10);
        const Point sizes[] = {{40, 15}, {25, 30}, {60, 10}, {35, 22}, {50, 18}};
        for (const Point& s : sizes) panel->add(new Widget(s.x, s.y));
        panel->setLayout(root.createLayout(name, 3, 2));
        panel->setAutosize(true);

        std::vector<Rect> first;
        for (const Widget* w : *panel) first.push_back(w->getRect());
        const Point settled = panel->getSize();
        EXPECT_EQ(panel->getLayout()->getPreferredSize(panel, Point(0, 0)), settled) << name;
        panel->refreshLayout();
        panel->getLayout()->apply(panel);
        EXPECT_EQ(panel->getSize(), settled) << name;
        size_t i = 0;
        for (const Widget* w : *panel) EXPECT_EQ(w->getRect(), first[i++]) << name << " child " << i;
        // Every child lies inside the margins
        for (const Widget* w : *panel) {
            EXPECT_GE(w->getRect().x, 3) << name;
            EXPECT_LE(w->getRect().x + w->getRect().width, settled.x - 3) << name;
            EXPECT_LE(w->getRect().y + w->getRect().height, settled.y - 3) << name;
        }
        delete panel;
    }
}

// Thousands of children as large as a file may make them add up past the int
// range: each still lies one step beyond the one before, and those past 2^24
// pixels stop there; preferred sizes stop there too
TEST(Layout, ThousandsOfFarChildrenAreLaidOutInOrderAndStopPastAnyScreen) {
    const int far = 1 << 24, big = 1 << 20;
    struct FarCase {
        const char* layout;
        int spacing;
        const char* child; // rect of each of the 2100 children
        Point step;        // from one child's place to the next
        Point preferred;
    };
    const FarCase cases[] = {
        {"HorizontalLayout", 0, "0 0 1048576 10", {big, 0}, {far, 10}},
        {"VerticalLayout", 0, "0 0 10 1048576", {0, big}, {10, far}},
        {"HorizontalLayout", 1048576, "0 0 0 10", {big, 0}, {far, 10}},
        {"FlowLayout", 0, "0 0 -1048576 10", {-big, 0}, {0, 10}},
        {"FixedGridLayout", 0, "0 0 1048576 1048576", {0, big}, {big, far}},
        {"DynamicGridLayout", -1048576, "0 0 0 10", {-big, 0}, {0, 0}},
        {"DynamicGridLayout", 0, "0 0 1 1048576", {0, big}, {0, 0}},
    };
    for (const FarCase& c : cases) {
        std::string file = "<gui><skin name='default'/><widget name='p' rect='0 0 0 0' layout='" +
                           std::string(c.layout) + "' spacing='" + std::to_string(c.spacing) + "'>";
        for (int i = 0; i < 2100; ++i) file += "<widget rect='" + std::string(c.child) + "'/>";
        file += "</widget></gui>";
        Root root(400, 300);
        root.parse(file.c_str());
        Widget* p = root.getWidget<Widget>("p");
        ASSERT_NE(p, nullptr) << c.layout;
        ASSERT_EQ(p->getWidgetCount(), 2100) << c.layout;
        for (int i = 0; i < 2100; ++i) {
            const Point expected(std::clamp((long long)i * c.step.x, -(long long)far, (long long)far),
                                 std::clamp((long long)i * c.step.y, -(long long)far, (long long)far));
            ASSERT_EQ(p->getWidget((unsigned)i)->getPosition(), expected)
                << c.layout << " with children of " << c.child << ": child " << i;
        }
        EXPECT_EQ(p->getLayout()->getPreferredSize(p, Point(0, 0)), c.preferred)
            << c.layout << " with children of " << c.child;
    }
}

} // namespace
