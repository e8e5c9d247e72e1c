// Scroll bars and sliders: where the parts go for a value, what a drag of a
// part does to the values, stepping by buttons and wheel, and what loading
// and cloning keep.
#include "gui/root.h"
#include "gui/scrollbar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using gui::PropertyMap;
using gui::Root;
using gui::Scrollbar;
using gui::Slider;
using gui::Widget;

namespace {

Widget* part(Widget* parent, const char* name, int x, int y, int w, int h) {
    Widget* p = new Widget(w, h);
    p->setName(name);
    p->markAsTemplateChild();
    p->setPosition(x, y);
    parent->add(p);
    return p;
}

struct Props {
    PropertyMap map{8};
    Props(std::initializer_list<std::pair<const char*, const char*>> list) {
        for (auto& kv : list) map[kv.first] = kv.second;
    }
};

// Presses on a widget and drags it to a point, both in its own coordinates,
// the way the root delivers them: the press to the focused part, moves with
// the held buttons.
void drag(Widget* w, const Point& from, const Point& to) {
    w->setFocus();
    w->onMouseButton(from, 1, 0);
    w->onMouseMove(from, to, 1);
    w->onMouseButton(to, 0, 1);
    w->onMouseMove(to, to, 0);
}

// A vertical bar 16 x 116 with a 16 x 16 block: a 100-pixel track.
struct BarFixture {
    Root root{400, 400};
    Scrollbar* bar = new Scrollbar();
    Widget* block;
    Widget *dec, *inc;
    std::vector<int> fired;
    BarFixture(int min, int max, int orientation = 1) {
        root.getRootWidget()->add(bar);
        bar->setSize(orientation ? 16 : 116, orientation ? 116 : 16);
        block = part(bar, "_block", 0, 0, 16, 16);
        dec = part(bar, "_dec", 0, 0, 16, 16);
        inc = part(bar, "_inc", 0, 100, 16, 16);
        bar->eventChanged.bind([this](Scrollbar*, int v) { fired.push_back(v); });
        PropertyMap p(8);
        const std::string smin = std::to_string(min), smax = std::to_string(max);
        p["min"] = smin.c_str();
        p["max"] = smax.c_str();
        if (!orientation) p["orientation"] = "horizontal";
        bar->initialise(&root, p);
        fired.clear();
    }
    int along() const { return bar->getOrientation() ? block->getPosition().y : block->getPosition().x; }
};

TEST(Scrollbar, BlockFollowsTheValueAndDraggingItSetsTheValue) {
    struct Case {
        int min, max, orientation;
        int value;     // set first
        int blockAt;   // where the block then sits along the axis
        int dragBy;    // the block dragged by this many pixels along the axis
        int afterDrag; // the value it gives
    };
    const Case cases[] = {
        {0, 100, 1, 50, 50, 10, 60},   {0, 100, 0, 25, 25, -30, 0}, // dragging before the start clamps
        {0, 100, 1, 90, 90, 40, 100},                               // and past the end
        {0, 1000, 1, 333, 33, 1, 343},                              // integer quotients, towards zero
        {-50, 50, 1, 0, 50, -25, -25}, {10, 10, 1, 10, 0, 30, 10},  // an empty range: the block at 0 and no drag
        {10, 5, 1, 10, 0, 30, 10},                                  // max raised to min
    };
    for (const Case& c : cases) {
        BarFixture f(c.min, c.max, c.orientation);
        f.bar->setValue(c.value);
        EXPECT_EQ(f.along(), c.blockAt) << c.min << ".." << c.max << " at " << c.value;
        EXPECT_EQ(f.bar->getRange().second, std::max(c.min, c.max));
        const Point from(5, 5);
        const Point to = c.orientation ? Point(5, 5 + c.dragBy) : Point(5 + c.dragBy, 5);
        drag(f.block, from, to);
        EXPECT_EQ(f.bar->getValue(), c.afterDrag) << c.min << ".." << c.max << " dragged by " << c.dragBy;
        // The other coordinate stays 0 whatever the drag
        EXPECT_EQ(c.orientation ? f.block->getPosition().x : f.block->getPosition().y, 0);
    }

    // Moving over the block with no button held ends the drag for good
    BarFixture f(0, 100);
    f.block->setFocus();
    f.block->onMouseButton(Point(5, 5), 1, 0);
    f.block->onMouseMove(Point(5, 5), Point(5, 15), 0);
    f.block->onMouseMove(Point(5, 15), Point(5, 45), 1);
    EXPECT_EQ(f.bar->getValue(), 0);
    EXPECT_TRUE(f.fired.empty());
}

// A 2 000-item list's bar: range 0..31 880 over a 92-pixel track, at 12 345,
// its block grabbed through the root and moved along these ways from the press
TEST(Scrollbar, GrabbingTheBlockMovesTheValueByThePointersWayOnly) {
    struct Case {
        std::vector<int> ways;
        int value; // after the release
    };
    const Case cases[] = {
        {{}, 12345},       {{1, 0}, 12345},   {{-1, 0}, 12345}, {{5, -3, 0}, 12345},
        {{200, 0}, 12345}, {{-90, 0}, 12345}, {{1}, 12691},     {{-2}, 11652},
    };
    for (const Case& c : cases) {
        BarFixture f(0, 31880);
        f.bar->setSize(16, 108);
        f.bar->setValue(12345);
        const Point press(8, f.along() + 5);
        f.root.mouseEvent(press, 0, 0);
        f.root.mouseEvent(press, 1, 0);
        std::string way;
        for (int w : c.ways) {
            f.root.mouseEvent(press + Point(0, w), 1, 0);
            way += " " + std::to_string(w);
        }
        f.root.mouseEvent(press + Point(0, c.ways.empty() ? 0 : c.ways.back()), 0, 0);
        EXPECT_EQ(f.bar->getValue(), c.value) << "pressed on the block and moved by" << way;
    }
}

// A range from a file may span every int: the block still goes from end to
// end, and a drag gives a value inside the range
TEST(Scrollbar, RangesAsWideAsAnInt) {
    BarFixture f(INT_MIN, INT_MAX);
    f.bar->setValue(INT_MAX);
    EXPECT_EQ(f.along(), 100);
    f.bar->setValue(INT_MIN);
    EXPECT_EQ(f.along(), 0);
    drag(f.block, Point(8, 8), Point(8, 58));
    EXPECT_NEAR((double)f.bar->getValue(), 0.0, 1e8);
    Root root(200, 200);
    Scrollbar* bar = new Scrollbar();
    root.getRootWidget()->add(bar);
    PropertyMap p(8);
    p["min"] = "-2147483648";
    p["value"] = "-2147483648";
    bar->initialise(&root, p);
    EXPECT_EQ(bar->getValue(), INT_MIN);
}

// Arrows and wheel notches at the ends of the int range: value plus or minus
// the step, or wheel notches times the step, go past it on the way and end
// at the end of the bar's range
TEST(Scrollbar, StepsPastTheIntRangeEndAtTheEndOfTheRange) {
    struct Case {
        int min, max, value, step;
        const char* input; // "_inc", "_dec", or "wheel" with notches
        int notches;
        int expected;
    };
    const Case cases[] = {
        {INT_MIN, 0, INT_MIN, 1, "_dec", 0, INT_MIN},
        {INT_MIN, INT_MAX, INT_MIN, INT_MIN, "_inc", 0, INT_MIN},
        {INT_MIN, INT_MAX, INT_MIN, INT_MIN, "_dec", 0, 0},
        {INT_MIN, INT_MAX, INT_MAX, INT_MAX, "_inc", 0, INT_MAX},
        {INT_MIN, INT_MAX, 0, INT_MIN, "_dec", 0, INT_MAX},
        {INT_MIN, INT_MAX, INT_MAX, 1, "_inc", 0, INT_MAX},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX, "wheel", 1, INT_MIN},
        {INT_MIN, INT_MAX, 0, INT_MAX, "wheel", -3, INT_MAX},
        {INT_MIN, INT_MAX, 0, INT_MIN, "wheel", -1, INT_MIN},
        {INT_MIN, INT_MAX, 0, INT_MIN, "wheel", INT_MIN, INT_MIN},
        {-10, 10, 5, INT_MAX, "wheel", -2, 10},
    };
    for (const Case& c : cases) {
        BarFixture f(c.min, c.max);
        f.bar->setRange(c.min, c.max, c.step);
        f.bar->setValue(c.value);
        f.fired.clear();
        if (c.notches)
            EXPECT_TRUE(f.bar->onMouseWheel(c.notches));
        else {
            Widget* arrow = strcmp(c.input, "_inc") == 0 ? f.inc : f.dec;
            arrow->setFocus();
            arrow->onMouseButton(Point(2, 2), 1, 0);
        }
        EXPECT_EQ(f.bar->getValue(), c.expected)
            << c.input << " " << c.notches << " from " << c.value << " by a step of " << c.step;
        if (c.expected == c.max || c.expected == c.min) {
            EXPECT_EQ(f.along(), c.expected == c.max ? 100 : 0) << "the block at the end of the track";
        }
    }
}

// A drag along the block over a range from a file at the ends of the int
// range: every product and difference of the range stays in range, and the
// value follows the block from end to end
TEST(Scrollbar, DragsOverRangesAtTheIntEndsFollowTheBlock) {
    struct Case {
        int min, max;
        int to;       // where the block's top is dragged, in the bar
        int expected; // the value there
    };
    const Case cases[] = {
        {INT_MIN, INT_MAX, 100, INT_MAX},           {INT_MIN, INT_MAX, 0, INT_MIN + 1}, // no way: unchanged
        {INT_MIN, INT_MAX, 5000, INT_MAX},          {INT_MIN, INT_MAX, -5000, INT_MIN},
        {INT_MIN, INT_MIN + 100, 50, INT_MIN + 50}, {INT_MAX - 100, INT_MAX, 25, INT_MAX - 75},
        {INT_MAX - 1, INT_MAX, 1 << 29, INT_MAX},   {INT_MIN, INT_MIN + 1, -(1 << 29), INT_MIN},
    };
    for (const Case& c : cases) {
        BarFixture f(c.min, c.max);
        f.bar->setValue(c.min + (c.max > c.min + 1 ? 1 : 0));
        const int from = f.along();
        drag(f.block, Point(8, 8), Point(8, 8 + c.to - from));
        EXPECT_EQ(f.bar->getValue(), c.expected) << "range " << c.min << ".." << c.max << ", block dragged to " << c.to;
    }
}

TEST(Scrollbar, LoadingFiresTheInitialValueOnceUnlessTheClampLandsBelowIt) {
    struct Case {
        const char* value; // null: absent
        int expected;
        std::vector<int> fired;
    };
    const Case cases[] = {
        {"0", 0, {0}},       {nullptr, 0, {0}}, {"40", 40, {40}},
        {"500", 100, {100}}, {"101", 100, {}}, // clamps onto the value set before it
        {"-7", 0, {0}},
    };
    for (const Case& c : cases) {
        Root root(200, 200);
        Scrollbar* bar = new Scrollbar();
        root.getRootWidget()->add(bar);
        std::vector<int> fired;
        bar->eventChanged.bind([&](Scrollbar*, int v) { fired.push_back(v); });
        PropertyMap p(8);
        p["min"] = "0";
        p["max"] = "100";
        if (c.value) p["value"] = c.value;
        bar->initialise(&root, p);
        EXPECT_EQ(bar->getValue(), c.expected) << (c.value ? c.value : "(absent)");
        EXPECT_EQ(fired, c.fired) << (c.value ? c.value : "(absent)");
    }
}

TEST(Scrollbar, BlockSizeIsAFractionOfTheTrackBetweenSixteenAndTheWhole) {
    struct Case {
        int track;
        float fraction;
        int expected;
    };
    const Case cases[] = {
        {300, 0.01f, 16},     {300, 2.f, 300},  {300, 0.5f, 150}, {300, 0.0517f, 16}, // 15.51 rounds to 16
        {300, 0.0533f, 16},   {300, 0.06f, 18}, {10, 0.5f, 10},  // a track shorter than 16 gives the track
        {300, INFINITY, 300}, {300, NAN, 300},  {300, -1.f, 16}, // empty content: no undefined conversion
    };
    for (const Case& c : cases) {
        Root root(400, 400);
        Scrollbar* bar = new Scrollbar();
        root.getRootWidget()->add(bar);
        bar->setSize(16, c.track);
        Widget* block = part(bar, "_block", 0, 0, 16, 20);
        PropertyMap none(8);
        bar->initialise(&root, none);
        bar->setBlockSize(c.fraction);
        EXPECT_EQ(block->getSize(), Point(16, c.expected)) << c.track << " x " << c.fraction;
    }
}

TEST(Scrollbar, ButtonsStepOnPressAndTheWheelStepsAgainstItsSign) {
    BarFixture f(0, 100);
    f.bar->setRange(0, 100, 7);
    f.inc->setFocus();
    f.inc->onMouseButton(Point(2, 2), 1, 0);
    EXPECT_EQ(f.bar->getValue(), 7) << "the press steps, not the release";
    f.inc->onMouseButton(Point(2, 2), 0, 1);
    EXPECT_EQ(f.bar->getValue(), 7);
    f.dec->setFocus();
    f.dec->onMouseButton(Point(2, 2), 1, 0);
    f.dec->onMouseButton(Point(2, 2), 1, 0);
    EXPECT_EQ(f.bar->getValue(), 0);
    EXPECT_TRUE(f.bar->onMouseWheel(-2));
    EXPECT_EQ(f.bar->getValue(), 14);
    EXPECT_TRUE(f.bar->onMouseWheel(1));
    EXPECT_EQ(f.bar->getValue(), 7);
    EXPECT_TRUE(f.bar->onMouseWheel(5)) << "the wheel is consumed even at the end";
    EXPECT_EQ(f.fired, (std::vector<int>{7, 0, 14, 7, 0}));
    EXPECT_EQ(f.along(), 0);

    // A new range re-clamps the value and tells the handler
    f.bar->setValue(80);
    f.fired.clear();
    f.bar->setRange(0, 50, 1);
    EXPECT_EQ(f.bar->getValue(), 50);
    EXPECT_EQ(f.fired, std::vector<int>{50});
    EXPECT_EQ(f.along(), 100);
}

TEST(Scrollbar, CloneKeepsItsStateAndDrivesItsOwnParts) {
    if (!Root::isRegistered("Scrollbar")) Root::registerClass<Scrollbar>();
    BarFixture f(0, 200, 0);
    f.bar->setRange(0, 200, 5);
    f.bar->setValue(20);
    Scrollbar* copy = Widget::cast<Scrollbar>(f.bar->clone());
    ASSERT_NE(copy, nullptr);
    f.root.getRootWidget()->add(copy);
    EXPECT_EQ(copy->getValue(), 0) << "a clone is loaded with no value, which means 0";
    EXPECT_EQ(copy->getOrientation(), 0);
    EXPECT_EQ(copy->getRange(), std::make_pair(0, 200));
    EXPECT_EQ(copy->getStep(), 5);
    Widget* block = copy->getBlock();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block, f.block);
    drag(block, Point(3, 3), Point(53, 3));
    EXPECT_EQ(copy->getValue(), 100);
    EXPECT_EQ(block->getPosition().x, 50);
    EXPECT_EQ(f.bar->getValue(), 20);
    EXPECT_EQ(f.block->getPosition().x, 10);
}

// A horizontal slider 200 wide with 20-pixel blocks and a fill.
struct SliderFixture {
    Root root{400, 400};
    Slider* slider = new Slider();
    Widget *block, *block2 = nullptr, *fill = nullptr;
    std::vector<std::pair<float, float>> fired;
    explicit SliderFixture(bool range, std::initializer_list<std::pair<const char*, const char*>> props = {}) {
        root.getRootWidget()->add(slider);
        slider->setSize(200, 20);
        block = part(slider, "_block", 0, 2, 20, 16);
        if (range) {
            block2 = part(slider, "_block2", 180, 2, 20, 16);
            fill = part(slider, "_fill", 20, 6, 160, 8);
        }
        slider->eventChanged.bind([this](Slider*, const float* v) { fired.push_back({v[0], v[1]}); });
        Props p(props);
        slider->initialise(&root, p.map);
    }
};

TEST(Slider, ValuesClampCollapseAndSnapToTheStep) {
    struct Case {
        bool range;
        float step;
        float a, b;
        float expectA, expectB;
    };
    const Case cases[] = {
        {false, 0, 0.3f, 0.9f, 0.3f, 0.3f}, // one block: the second value follows the first
        {true, 0, 0.3f, 0.9f, 0.3f, 0.9f},
        {true, 0, 0.9f, 0.3f, 0.9f, 0.9f}, // crossed: collapsed
        {true, 0, -1.f, 3.f, 0.f, 1.f},
        {false, 0.25f, 0.3f, 0.3f, 0.25f, 0.25f},
        {true, 0.25f, 0.3f, 0.4f, 0.25f, 0.5f},
        {false, 0.4f, 1.f, 1.f, 1.2f, 1.2f}, // the nearest step lies past the end, and is kept
        {false, 0.4f, 0.7f, 0.7f, 0.8f, 0.8f},
    };
    for (const Case& c : cases) {
        SliderFixture f(c.range);
        f.slider->setStep(c.step);
        f.slider->setValue(c.a, c.b, true);
        EXPECT_FLOAT_EQ(f.slider->getValue(), c.expectA) << c.a << "," << c.b << " step " << c.step;
        EXPECT_FLOAT_EQ(f.slider->getValue2(), c.expectB) << c.a << "," << c.b << " step " << c.step;
        ASSERT_EQ(f.fired.size(), 1u);
        EXPECT_FLOAT_EQ(f.fired[0].first, c.expectA);
        // Setting the same values again tells nobody; without notify nobody either
        f.slider->setValue(c.a, c.b, true);
        f.slider->setValue(0.5f, 0.5f, false);
        EXPECT_EQ(f.fired.size(), 1u);
        if (c.expectA <= 1.f) { EXPECT_LE(f.block->getPosition().x, 200 - 20) << "the block stays on its track"; }
    }

    // A new step collapses a range onto its first value, silently
    SliderFixture f(true, {{"value", "0.2"}, {"value2", "0.6"}});
    EXPECT_FLOAT_EQ(f.slider->getValue2(), 0.6f);
    f.slider->setStep(0.1f);
    EXPECT_FLOAT_EQ(f.slider->getValue2(), 0.2f);
    EXPECT_TRUE(f.fired.empty());
}

TEST(Slider, PartsSitAtTheirFractionsOfTheTravel) {
    SliderFixture range(true, {{"value", "0.5"}, {"value2", "0.75"}});
    // block travel 200 - 20 - 20 = 160; block2 runs from 20 to 180
    EXPECT_EQ(range.block->getPosition(), Point(80, 2));
    EXPECT_EQ(range.block2->getPosition(), Point(20 + 120, 2));
    EXPECT_EQ(range.fill->getRect(), Rect(100, 6, 40, 8));
    range.slider->setSize(400, 20);
    EXPECT_EQ(range.block->getPosition(), Point(180, 2));
    EXPECT_EQ(range.block2->getPosition(), Point(20 + 270, 2));

    SliderFixture single(false, {{"value", "0.25"}, {"min", "0"}, {"max", "1"}});
    EXPECT_EQ(single.block->getPosition(), Point(45, 2));
    EXPECT_TRUE(single.fired.empty()) << "loading a value does not notify";

    // Without "value" the parts stay where the template put them
    SliderFixture untouched(true, {{"max", "10"}});
    EXPECT_EQ(untouched.block2->getPosition(), Point(180, 2));
    EXPECT_EQ(untouched.fill->getRect(), Rect(20, 6, 160, 8));

    // An empty range puts the parts at their starts, not at NaN
    SliderFixture empty(true, {{"min", "3"}, {"max", "3"}, {"value", "3"}});
    EXPECT_EQ(empty.block->getPosition(), Point(0, 2));
    EXPECT_EQ(empty.block2->getPosition(), Point(20, 2));
    drag(empty.block, Point(5, 5), Point(60, 5));
    EXPECT_EQ(empty.slider->getValue(), 3.f);
}

// The block's place is the travel times the value's fraction, worked out in
// floats and truncated: 10 x 0.7f is 7 there (6.99... in doubles), and
// 10 x 0.75 is 7 as well, not the 8 that rounding gives. Ranges of the
// largest floats, and values a fine step snapped out to infinity, still give
// a place
TEST(Slider, BlockSitsAtTheTruncatedFloatFraction) {
    struct Case {
        const char* what;
        int extent, block; // the travel is their difference
        float min, max, step, value;
        int expected;
    };
    const Case cases[] = {
        {"0.7 of 10", 20, 10, 0, 1, 0, 0.7f, 7},
        {"0.9 of 10", 30, 20, 0, 1, 0, 0.9f, 9},
        {"0.7 of 100", 120, 20, 0, 1, 0, 0.7f, 70},
        {"0.75 of 10", 20, 10, 0, 1, 0, 0.75f, 7},
        {"the middle of the largest floats", 220, 20, -3e38f, 3e38f, 0, 0, 100},
        {"the top of the largest floats", 220, 20, -3e38f, 3e38f, 0, 3e38f, 200},
        {"a value snapped to infinity, no travel", 20, 20, 0, 1, std::numeric_limits<float>::denorm_min(), 1, 0},
    };
    for (const Case& c : cases) {
        SliderFixture f(false, {});
        f.slider->setRange(c.min, c.max);
        f.slider->setSize(c.extent, 20);
        f.block->setSize(c.block, 16);
        f.slider->setStep(c.step);
        f.slider->setValue(false, c.value);
        EXPECT_EQ(f.block->getPosition().x, c.expected) << c.what << ": value " << c.value;
    }
}

TEST(Slider, DraggingOnePartPushesTheOtherAndTheFillMovesTheWholeRange) {
    struct Case {
        const char* part;
        int dragBy;
        float expectA, expectB;
    };
    // Values 0.25..0.5 over 0..1; block at 40, block2 at 20 + 160 * 0.5 = 100
    const Case cases[] = {
        // The first block maps 0..180 onto the range, the second 20..200
        {"_block", 40, 0.444444f, 0.5f},
        {"_block", 120, 0.888889f, 0.888889f},  // pushes the second block along
        {"_block2", -40, 0.222222f, 0.222222f}, // pushes the first block back
        {"_block2", 40, 0.25f, 0.666667f},
        {"_fill", 40, 0.5f, 0.75f}, // the range moves as a whole
        {"_fill", 400, 0.75f, 1.f}, // and stops when its end reaches max
        {"_fill", -400, 0.f, 0.25f},
    };
    for (const Case& c : cases) {
        SliderFixture f(true, {{"value", "0.25"}, {"value2", "0.5"}});
        Widget* p = f.slider->getTemplateWidget<Widget>(c.part);
        ASSERT_NE(p, nullptr);
        drag(p, Point(5, 5), Point(5 + c.dragBy, 5));
        EXPECT_NEAR(f.slider->getValue(), c.expectA, 1e-4) << c.part << " by " << c.dragBy;
        EXPECT_NEAR(f.slider->getValue2(), c.expectB, 1e-4) << c.part << " by " << c.dragBy;
        EXPECT_FALSE(f.fired.empty());
        EXPECT_LE(f.block->getPosition().x + 20, f.block2->getPosition().x) << "blocks never overlap";
    }
}

TEST(Slider, WheelStepsOrMovesAtTwentiethOfTheRange) {
    SliderFixture stepped(false, {{"min", "0"}, {"max", "10"}, {"value", "5"}});
    stepped.slider->setStep(2);
    EXPECT_TRUE(stepped.slider->onMouseWheel(1));
    EXPECT_FLOAT_EQ(stepped.slider->getValue(), 8.f) << "6 + 2 snapped";
    SliderFixture free(true, {{"min", "0"}, {"max", "10"}, {"value", "2"}, {"value2", "4"}});
    EXPECT_TRUE(free.slider->onMouseWheel(-2));
    EXPECT_FLOAT_EQ(free.slider->getValue(), 1.f);
    EXPECT_FLOAT_EQ(free.slider->getValue2(), 3.f);
    ASSERT_EQ(free.fired.size(), 1u);
}

TEST(Slider, OrientationComesFromTheMisspeltKeyAndDefaultsToHorizontal) {
    if (!Root::isRegistered("Slider")) Root::registerClass<Slider>();
    struct Case {
        const char* key;
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"orientaton", "vertical", 1},
        {"orientaton", "horizontal", 0},
        {"orientaton", "upright", 0},
        {"orientation", "vertical", 0}, // only the misspelt key is read
    };
    for (const Case& c : cases) {
        SliderFixture f(false, {{c.key, c.value}});
        EXPECT_EQ(f.slider->getOrientation(), c.expected) << c.key << "=" << c.value;
    }

    Root root(300, 300);
    Slider* vertical = new Slider();
    vertical->setSize(20, 200);
    part(vertical, "_block", 2, 0, 16, 20);
    root.getRootWidget()->add(vertical);
    PropertyMap p(8);
    p["orientaton"] = "vertical";
    p["value"] = "0.5";
    vertical->initialise(&root, p);
    EXPECT_EQ(vertical->getOrientation(), 1);
    vertical->setValue(true, 1.f);
    EXPECT_EQ(vertical->getTemplateWidget<Widget>("_block")->getPosition(), Point(2, 180));

    // A clone is initialised without the key, so it is horizontal even though
    // its source was vertical; its values are copied
    Slider* copy = Widget::cast<Slider>(vertical->clone());
    ASSERT_NE(copy, nullptr);
    root.getRootWidget()->add(copy);
    EXPECT_EQ(copy->getOrientation(), 0);
    EXPECT_FLOAT_EQ(copy->getValue(), 1.f);

    // So is a vertical slider initialised again without the key
    vertical->initialise(&root, PropertyMap(8));
    EXPECT_EQ(vertical->getOrientation(), 0);
}

} // namespace
