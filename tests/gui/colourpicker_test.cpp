// Colour picker without a renderer: part layout, the colour a press or drag
// on the wheel and bars gives, marker placement and tint, and drags on parts
// that have no extent.
#include "gui/colourpicker.h"
#include "gui/imagewidget.h"
#include "gui/root.h"
#include "gui/skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using gui::ColourPicker;
using gui::Image;
using gui::Root;
using gui::Widget;

namespace {

// A picker on the root widget, with every colour it announces kept in heard. The default 108 x 80
// gives a square wheel of 80 and two bars of 14, since 80 + 14 + 14 = 108; the positions expected
// in the tests rest on that size.
struct PickerFixture {
    Root root{640, 480};
    ColourPicker* picker;
    std::vector<Colour> heard;
    explicit PickerFixture(int width = 108, int height = 80) {
        picker = new ColourPicker(&root, width, height);
        root.getRootWidget()->add(picker);
        picker->eventChanged.bind([this](const Colour& c) { heard.push_back(c); });
    }
    Widget* wheel() const { return picker->getTemplateWidget<Widget>("_wheel"); }
    Widget* value() const { return picker->getTemplateWidget<Widget>("_value"); }
    Widget* alpha() const { return picker->getTemplateWidget<Widget>("_alpha"); }
    // A press then a drag on a part, in its own coordinates, left button only
    void drag(Widget* part, const Point& from, const Point& to, int buttons = 1) {
        // Focus is set by hand because the part's handlers are called directly here, without the
        // root routing the press.
        part->setFocus();
        part->onMouseButton(from, buttons, 0);
        part->onMouseMove(from, to, buttons);
        part->onMouseButton(to, 0, buttons);
    }
};

TEST(ColourPicker, PartsSitBesideTheWheelAndShareOneIconList) {
    PickerFixture f;
    EXPECT_EQ(f.wheel()->getRect(), Rect(0, 0, 80, 80));
    EXPECT_EQ(f.value()->getRect(), Rect(80, 0, 14, 80));
    EXPECT_EQ(f.alpha()->getRect(), Rect(94, 0, 14, 80));
    gui::IconList* icons = f.root.getIconList("colourpicker");
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->getIconCount(), 5);
    // With a wheel of 128 and strips of 16, the proportions used in the sheet test, the third
    // strip starts at 128 + 32 = 160. Leaving out one pixel on each side gives x 161, y 1 and 14 x
    // 126.
    EXPECT_EQ(icons->getIconRect(3), Rect(128 + 1 + 32, 1, 14, 126));
    ColourPicker* second = new ColourPicker(&f.root, 108, 80);
    f.root.getRootWidget()->add(second);
    EXPECT_EQ(f.root.getIconList("colourpicker"), icons);
    // Without the alpha bar the value bar takes the room after the next layout
    f.picker->showAlpha(false);
    // The resize brings about the layout in which the value bar gets all that the wheel leaves:
    // 120 - 80 = 40.
    f.picker->setSize(120, 80);
    EXPECT_EQ(f.value()->getRect(), Rect(80, 0, 40, 80));
    // The white it starts with
    EXPECT_EQ(f.picker->getColour().toARGB(), 0xFFFFFFFFu);
}

// The press at (1, 1) gives a first colour and the move gives the one compared. The wheel has
// radius 40, so (40, 79) lies 39 from the centre and saturation is 39 / 40 = 0.975. A bar of
// height 80 gives 1 - y / 80: y 20 is 0.75, y 60 is 0.25, and a y beyond either end is clamped to
// 0 or 1.
TEST(ColourPicker, PressesAndDragsPickHueSaturationValueAndAlpha) {
    struct Case {
        const char* part;
        Colour start;
        Point to;
        float hue, saturation, value, alpha; // negative: not checked
    };
    // Grey has no hue, and black has neither hue nor saturation to read back, so those cases skip
    // the comparison. Value and alpha are compared in all cases.
    const float any = -1;
    const Case cases[] = {
        {"_wheel", Colour(0.5f, 0.5f, 0.5f, 1), Point(40, 40), any, 0, 0.5f, 1},  // the centre: grey
        {"_wheel", Colour(1, 1, 1, 1), Point(40, 79), 0, 0.975f, 1, 1},           // straight below: hue 0
        {"_wheel", Colour(1, 1, 1, 0.5f), Point(79, 40), 0.25f, 0.975f, 1, 0.5f}, // to the right: a quarter on
        {"_wheel", Colour(0, 0, 0, 1), Point(40, 79), 0, 0.975f, 0.01f, 1},       // black gets a little value
        {"_value", Colour(1, 0, 0, 1), Point(3, 0), 0, 1, 1, 1},
        {"_value", Colour(1, 0, 0, 1), Point(3, 20), 0, 1, 0.75f, 1},
        {"_value", Colour(1, 0, 0, 1), Point(3, 200), any, any, 0, 1}, // below the bar: clamped
        {"_alpha", Colour(0, 1, 0, 1), Point(3, 60), 1.f / 3, 1, 1, 0.25f},
        {"_alpha", Colour(0, 1, 0, 1), Point(3, -50), 1.f / 3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        PickerFixture f;
        f.picker->setColour(c.start);
        EXPECT_TRUE(f.heard.empty()) << "setting the colour tells nobody";
        f.drag(f.picker->getTemplateWidget<Widget>(c.part), Point(1, 1), c.to);
        // One event for the press, one for the move and none for the release. This is an ASSERT
        // because back() on an empty vector is undefined.
        ASSERT_EQ(f.heard.size(), 2u) << c.part << " press and drag";
        const Colour got = f.picker->getColour();
        EXPECT_EQ(f.heard.back().toARGB(), got.toARGB());
        const vec3 hsv = got.toHSV();
        const char* what = c.part;
        if (c.hue >= 0) { EXPECT_NEAR(hsv.x, c.hue, 0.01f) << what << " " << c.to.x << "," << c.to.y; }
        if (c.saturation >= 0) { EXPECT_NEAR(hsv.y, c.saturation, 0.01f) << what << " " << c.to.x << "," << c.to.y; }
        EXPECT_NEAR(hsv.z, c.value, 0.01f) << what << " " << c.to.x << "," << c.to.y;
        EXPECT_NEAR(got.a, c.alpha, 0.01f) << what;
    }

    // Other buttons, or several, pick nothing
    PickerFixture f;
    f.drag(f.wheel(), Point(40, 40), Point(40, 79), 4);
    // Mask 3 includes the left button's bit, so the whole mask has to equal 1; testing that bit
    // alone would pick a colour here.
    f.drag(f.wheel(), Point(40, 40), Point(40, 79), 3);
    EXPECT_TRUE(f.heard.empty());
}

// The wheel marker sits one pixel up and left of the colour's point: hue 0 at saturation 0.5 is 20
// below the centre, (40, 60), so the marker is at (39, 59). Bar markers sit at (1 - v) * 80, which
// gives 60 for value 0.25 and 40 for alpha 0.5.
TEST(ColourPicker, MarkersShowTheColourInAContrastingTint) {
    struct Case {
        Colour colour;
        Point wheelMarker;
        int valueMarkerY, alphaMarkerY;
        int tint;
    };
    const Case cases[] = {
        {Colour::fromHSV(0.25f, 1, 1, 1), Point(79, 39), 0, 0, 0},                // bright: black
        {Colour::fromHSV(0, 0.5f, 0.25f, 0.5f), Point(39, 59), 60, 40, 0xFFFFFF}, // dark: white
        {Colour(1, 1, 1, 1), Point(39, 39), 0, 0, 0},
    };
    for (const Case& c : cases) {
        PickerFixture f;
        f.picker->setColour(c.colour);
        Widget* wheelMarker = f.wheel()->getTemplateWidget(0u);
        Widget* valueMarker = f.value()->getTemplateWidget(0u);
        // Index 1, not 0 as on the value bar: another part comes before the marker here.
        Widget* alphaMarker = f.alpha()->getTemplateWidget(1u);
        EXPECT_EQ(wheelMarker->getPosition(), c.wheelMarker) << c.wheelMarker.x;
        EXPECT_EQ(valueMarker->getPosition().y, c.valueMarkerY);
        EXPECT_EQ(alphaMarker->getPosition().y, c.alphaMarkerY);
        // The mask leaves the top byte out, so only the colour of the tint is compared.
        EXPECT_EQ(wheelMarker->getColour() & 0xFFFFFF, c.tint);
        EXPECT_EQ(valueMarker->getSize(), Point(14, 1));
    }
}

// Turning a y into a value divides by the part's height. With height 0 the press at y 0 would be 0
// / 0, a NaN that would then stay in the colour.
TEST(ColourPicker, PartsWithoutHeightPickNothingRatherThanNaN) {
    PickerFixture f(108, 80);
    f.picker->setSize(108, 0);
    for (const char* part : {"_wheel", "_value", "_alpha"}) {
        Widget* w = f.picker->getTemplateWidget<Widget>(part);
        EXPECT_EQ(w->getSize().y, 0) << part;
        f.drag(w, Point(0, 0), Point(3, 5));
    }
    EXPECT_TRUE(f.heard.empty());
    const Colour c = f.picker->getColour();
    EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a));
}

// For a wheel of 16 the strips are 2 wide, so a row is 16 + 3 * 2 = 22 pixels of 4 bytes, with
// alpha last.
TEST(ColourPicker, SheetHoldsTheWheelRampsAndChecker) {
    const int a = 16, b = 2, width = a + 3 * b;
    const std::vector<uint8_t> sheet = ColourPicker::generateSheet(a);
    ASSERT_EQ(sheet.size(), (size_t)width * a * 4);
    auto at = [&](int x, int y) { return &sheet[((size_t)y * width + x) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 0) << "outside the wheel is transparent";
    const uint8_t* centre = at(8, 8);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 255) << "the centre is white";
    const uint8_t* below = at(8, 15);
    EXPECT_EQ(below[0], 255);
    EXPECT_LT(below[1], 60) << "straight below the centre is red";
    EXPECT_EQ(at(a, 0)[0], 255);
    // Row 8 of 16 is 255 * 0.5 = 127.5, cut down to 127.
    EXPECT_EQ(at(a, 8)[0], 127) << "the value ramp halves at mid-height";
    EXPECT_EQ(at(a + b, 8)[3], 127) << "and so does the alpha ramp";
    EXPECT_EQ(at(a + 2 * b, 0)[0], 0x60);
    EXPECT_EQ(at(a + 2 * b, 4)[0], 0xA0) << "4-pixel checker squares";
}

} // namespace
