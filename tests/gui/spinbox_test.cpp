// Progress bars size their part between the template's margins; spin boxes
// keep only number text while typing, apply it on submit or focus loss, clamp,
// and step by buttons and wheel.
#include "gui/button.h"
#include "gui/progressbar.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "input.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using gui::ProgressBar;
using gui::Root;
using gui::Widget;
namespace Key = base::Key;

namespace {

Widget* spinPart(Widget* w, const char* name, int x, int y, int width, int height) {
    w->setName(name);
    w->markAsTemplateChild();
    w->setBounds(x, y, width, height);
    return w;
}

// 100 x 20 with a "_progress" part filling it but for 2 pixels on each side
ProgressBar* makeBar(const gui::PropertyMap& properties, int orientation = 0, const char* anchor = "lt") {
    ProgressBar* bar = new ProgressBar(orientation);
    bar->setSize(orientation ? 20 : 100, orientation ? 100 : 20);
    bar->setAnchor(anchor);
    bar->add(orientation ? spinPart(new Widget(), "_progress", 2, 2, 16, 96)
                         : spinPart(new Widget(), "_progress", 2, 2, 96, 16));
    bar->initialise(nullptr, properties);
    return bar;
}

TEST(ProgressBar, PartSpansTheValueBetweenTheTemplatesMargins) {
    struct Case {
        const char* what;
        float min, max, value;
        const char* anchor;
        Rect expected;
    };
    const Case cases[] = {
        {"full", 0, 1, 1, "lt", {2, 2, 96, 16}},
        {"half", 0, 1, 0.5f, "lt", {2, 2, 48, 16}},
        {"half from the right", 0, 1, 0.5f, "rt", {50, 2, 48, 16}},
        {"half centred", 0, 1, 0.5f, "ct", {26, 2, 48, 16}},
        {"a range", 10, 20, 12.5f, "lt", {2, 2, 24, 16}},
        {"below the range", 0, 1, -0.5f, "lt", {2, 2, -48, 16}},
        // An empty range: full at its end, empty before it, never NaN
        {"empty range at its end", 5, 5, 5, "lt", {2, 2, 96, 16}},
        {"empty range before its end", 5, 5, 4, "lt", {2, 2, 0, 16}},
        {"huge value", 0, 1, 1e30f, "lt", {2, 2, 16777216, 16}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ProgressBar> bar(makeBar(widgettest::props({}), 0, c.anchor));
        EXPECT_EQ(bar->getNearMargin(), 2);
        EXPECT_EQ(bar->getFarMargin(), 2);
        bar->setRange(c.min, c.max);
        bar->setValue(c.value);
        EXPECT_EQ(bar->getTemplateWidget<Widget>("_progress")->getRect(), c.expected) << c.what;
    }

    // A track with no room between its margins shows no bar, even for a value
    // past every range (no room times no end is no number)
    for (float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        std::unique_ptr<ProgressBar> bar(makeBar(widgettest::props({})));
        bar->setSize(4, 20);
        bar->setValue(value);
        EXPECT_EQ(bar->getTemplateWidget<Widget>("_progress")->getSize().x, 0) << "value " << value;
    }

    // Vertical, from properties, and re-laid out when resized
    std::unique_ptr<ProgressBar> bar(makeBar(
        widgettest::props({{"orientation", "vertical"}, {"max", "4"}, {"value", "1"}, {"barcolour", "#ff0000"}}), 0));
    EXPECT_EQ(bar->getOrientation(), 1);
    Widget* progress = bar->getTemplateWidget<Widget>("_progress");
    EXPECT_EQ(progress->getColour(), (int)0xffff0000);
    // Margins taken along y: 2 and 20 - 2 - 16
    EXPECT_EQ(progress->getRect(), Rect(2, 2, 96, 4));
    bar->setSize(100, 42);
    EXPECT_EQ(progress->getRect(), Rect(2, 2, 96, 9));

    // A bar that does not start full is filled (with no margins) and keeps the
    // maximum as its value
    std::unique_ptr<ProgressBar> unfilled(new ProgressBar(0));
    unfilled->setSize(100, 20);
    unfilled->setValue(0.25f);
    unfilled->add(spinPart(new Widget(), "_progress", 2, 2, 96, 16));
    unfilled->initialise(nullptr, widgettest::props({}));
    EXPECT_EQ(unfilled->getTemplateWidget<Widget>("_progress")->getRect(), Rect(0, 2, 100, 16));
    EXPECT_EQ(unfilled->getValue(), 1.0f);
}

// A spin box with a text box, increment and decrement buttons; characters are
// 8 wide. Events are logged as "value " entries.
template<class Box> struct Spin {
    Root root{400, 300};
    std::unique_ptr<gui::Font> font{widgettest::fixedFont()};
    gui::Skin skin{1};
    Box* box = new Box();
    gui::Textbox* text = new gui::Textbox();
    std::string log;

    Spin(const gui::PropertyMap& properties) {
        skin.setFont(font.get(), 16, 5);
        box->setSize(100, 20);
        text->setSkin(&skin);
        box->add(spinPart(text, "_text", 0, 0, 80, 20));
        box->add(spinPart(new gui::Button(), "_inc", 80, 0, 20, 10));
        box->add(spinPart(new gui::Button(), "_dec", 80, 10, 20, 10));
        box->initialise(&root, properties);
        root.getRootWidget()->add(box, 10, 10);
        box->eventChanged.bind([this](Box*, auto v) { log += std::to_string(v) + " "; });
    }
    void type(const char* keys) {
        text->setFocus();
        for (const char* k = keys; *k; ++k)
            root.keyEvent(*k == '\n' ? Key::Enter : *k == '\b' ? Key::Backspace : Key::A, *k);
    }
    void click(const char* name) {
        gui::Button* b = box->template getTemplateWidget<gui::Button>(name);
        b->setFocus();
        b->onMouseButton(Point(1, 1), 1, 0);
        b->onMouseButton(Point(1, 1), 0, 1);
    }
};

TEST(Spinbox, TypingKeepsOnlyNumberText) {
    struct Case {
        const char* typed;
        const char* intText;
        const char* floatText;
    };
    const Case cases[] = {
        {"12", "12", "12"},
        {"a", "", ""}, // put back to the last accepted text
        {"1a", "1", "1"},
        {"-", "-", "-"}, // partial entries pass
        {"-5", "-5", "-5"},
        {".", "", "."},
        {"1.5", "15", "1.5"},
        {"1e", "1", "1e"},
        {"12345678901", "12345678901", "12345678901"},
    };
    for (const Case& c : cases) {
        Spin<gui::Spinbox> i(widgettest::props({}));
        i.text->setText("");
        i.type(c.typed);
        Spin<gui::SpinboxFloat> f(widgettest::props({}));
        f.text->setText("");
        f.type(c.typed);
        // The first rejected key puts back the text shown when the box was
        // loaded: "0"
        const std::string expectInt = *c.intText || !*c.typed ? c.intText : "0";
        const std::string expectFloat = *c.floatText || !*c.typed ? c.floatText : "0";
        EXPECT_EQ(i.text->getText(), expectInt) << c.typed;
        EXPECT_EQ(f.text->getText(), expectFloat) << c.typed;
        EXPECT_EQ(i.log, "") << c.typed; // typing alone changes no value
        EXPECT_EQ(i.box->getValue(), 0);
    }
}

// A key the box refuses leaves the text, the caret and the selection as
// they were; one it takes moves the caret as in any text box
TEST(Spinbox, ARejectedKeyKeepsTheCaretAndSelection) {
    struct Case {
        const char* what;
        const char* text;
        int caret, selection;
        int key, character;
        const char* expected;
        int expectedCaret, expectedSelection;
    };
    const Case cases[] = {
        {"a letter typed", "12", 1, 0, Key::X, 'x', "12", 1, 0},
        {"a letter over all, selected leftwards", "12", 2, -2, Key::X, 'x', "12", 2, -2},
        {"a letter over all, selected rightwards", "12", 0, 2, Key::X, 'x', "12", 0, 2},
        {"a letter over part", "125", 1, 1, Key::X, 'x', "125", 1, 1},
        {"the mantissa erased", "1e5", 1, 0, Key::Backspace, 0, "1e5", 1, 0},
        {"the mantissa deleted", "1e5", 0, 0, Key::Delete, 0, "1e5", 0, 0},
        {"a digit typed", "12", 1, 0, Key::A, '3', "132", 2, 0},
        {"a digit over all", "12", 2, -2, Key::A, '7', "7", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spin<gui::SpinboxFloat> s(widgettest::props({{"max", "1000000"}}));
        s.text->setText("");
        s.type(c.text);
        s.text->select(c.caret, c.selection, false);
        s.root.keyEvent(c.key, c.character);
        EXPECT_STREQ(s.text->getText(), c.expected);
        EXPECT_EQ(s.text->getCaret(), c.expectedCaret);
        EXPECT_EQ(s.text->getSelectionLength(), c.expectedSelection);
    }
}

TEST(Spinbox, AppliesOnSubmitOrFocusLossAndClamps) {
    struct Case {
        const char* what;
        gui::PropertyMap properties;
        const char* typed;
        int value;
        const char* shown;
        const char* log;
    };
    const Case cases[] = {
        {"submit", widgettest::props({{"min", "10"}}), "50\n", 50, "50", "50 "},
        {"empty submit", widgettest::props({{"min", "10"}, {"value", "40"}}), "\b\n", 10, "10", "10 "},
        {"above the range", widgettest::props({}), "150\n", 100, "100", "100 "},
        {"beyond int", widgettest::props({}), "99999999999\n", 100, "100", "100 "},
        {"not edited", widgettest::props({{"value", "7"}}), "", 7, "7", ""},
    };
    for (const Case& c : cases) {
        Spin<gui::Spinbox> s(c.properties);
        if (*c.typed) s.text->setText("");
        s.type(c.typed);
        if (!*c.typed) s.type("\n");
        EXPECT_EQ(s.box->getValue(), c.value) << c.what;
        EXPECT_STREQ(s.text->getText(), c.shown) << c.what;
        EXPECT_EQ(s.log, c.log) << c.what;
    }
    // The loaded value is clamped and shown without an event
    Spin<gui::Spinbox> loaded(widgettest::props({{"value", "150"}, {"max", "100"}, {"suffix", " px"}}));
    EXPECT_EQ(loaded.box->getValue(), 100);
    EXPECT_STREQ(loaded.text->getText(), "100");
    EXPECT_STREQ(loaded.text->getSuffix(), " px");
    EXPECT_EQ(loaded.log, "");
    // Focus loss applies typed text
    loaded.text->setText("");
    loaded.type("42");
    loaded.root.getRootWidget()->setFocus();
    EXPECT_EQ(loaded.box->getValue(), 42);
    EXPECT_EQ(loaded.log, "42 ");
    // A range whose max is below its min gives max from min upwards
    loaded.box->setRange(10, 5);
    loaded.box->setValue(20);
    EXPECT_EQ(loaded.box->getValue(), 5);
}

TEST(Spinbox, ButtonsAndWheelStep) {
    Spin<gui::Spinbox> s(widgettest::props({{"value", "5"}, {"step", "3"}, {"max", "10"}}));
    s.click("_inc");
    s.click("_inc");
    EXPECT_EQ(s.box->getValue(), 10);
    s.click("_dec");
    EXPECT_EQ(s.log, "8 10 7 ");
    // The wheel first applies pending text silently, then steps with an event
    s.log.clear();
    s.text->setText("");
    s.type("2");
    EXPECT_TRUE(s.text->onMouseWheel(1));
    EXPECT_EQ(s.box->getValue(), 5);
    EXPECT_EQ(s.log, "5 ");
    s.box->setRange(0, std::numeric_limits<int>::max());
    s.box->setValue(std::numeric_limits<int>::max() - 1, false);
    s.click("_inc"); // no overflow past the largest int
    EXPECT_EQ(s.box->getValue(), std::numeric_limits<int>::max());

    // Float wheel steps that land next to zero show exactly 0
    Spin<gui::SpinboxFloat> f(widgettest::props({{"value", "0.3"}, {"step", "0.1"}, {"min", "-1"}}));
    for (int i = 0; i < 3; ++i) f.text->onMouseWheel(-1);
    EXPECT_EQ(f.box->getValue(), 0.0f);
    EXPECT_STREQ(f.text->getText(), "0");
    // "nan" is no number
    f.text->setText("");
    f.type("nan\n");
    EXPECT_FALSE(std::isnan(f.box->getValue()));
}

// The arrows step in wide arithmetic, as the wheel does: a step from a file
// at either end of the int range, negated or added, ends at the end of the
// box's range rather than wrapping round or overflowing
TEST(Spinbox, ArrowStepsPastTheIntRangeEndAtTheEndOfTheBoxsRange) {
    const int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    struct Case {
        const char* value;
        const char* step;
        const char* arrow;
        int expected;
    };
    const Case cases[] = {
        {"0", "-2147483648", "_dec", most}, // 0 - (-2^31): past the largest int
        {"0", "-2147483648", "_inc", least},          {"2147483647", "2147483647", "_inc", most},
        {"-2147483648", "2147483647", "_dec", least}, {"-2147483647", "-2147483648", "_inc", least},
        {"1", "-2147483648", "_dec", most},           {"5", "3", "_dec", 2},
    };
    for (const Case& c : cases) {
        Spin<gui::Spinbox> s(
            widgettest::props({{"value", c.value}, {"min", "-2147483648"}, {"max", "2147483647"}, {"step", c.step}}));
        s.click(c.arrow);
        EXPECT_EQ(s.box->getValue(), c.expected) << c.arrow << " from " << c.value << " by a step of " << c.step;
        EXPECT_STREQ(s.text->getText(), std::to_string(c.expected).c_str()) << c.arrow << " from " << c.value;
    }
    // Within a narrower range the far step ends at its end
    Spin<gui::Spinbox> narrow(
        widgettest::props({{"value", "5"}, {"min", "-10"}, {"max", "10"}, {"step", "-2147483648"}}));
    narrow.click("_dec");
    EXPECT_EQ(narrow.box->getValue(), 10) << "the down arrow with a step of -2^31";
    EXPECT_EQ(narrow.log, "10 ");

    // The float box steps as floats: past the largest float is infinity,
    // which the range clamps
    Spin<gui::SpinboxFloat> f(
        widgettest::props({{"value", "3e38"}, {"min", "-3.4e38"}, {"max", "3.4e38"}, {"step", "3.4e38"}}));
    f.click("_inc");
    EXPECT_EQ(f.box->getValue(), 3.4e38f);
    f.click("_dec");
    f.click("_dec");
    EXPECT_FLOAT_EQ(f.box->getValue(), -3.4e38f);
}

TEST(Spinbox, ShownDecimalsRoundTheTextNotTheValue) {
    struct Case {
        float value;
        int decimals;
        const char* shown;
    };
    const Case cases[] = {
        {0.901451f, 3, "0.901"},       {-0.433884f, 3, "-0.434"}, {-4.37114e-08f, 3, "0"},     {2.5f, 3, "2.5"},
        {-1234.5678f, 3, "-1234.568"}, {12.f, 0, "12"},           {0.901451f, -1, "0.901451"},
    };
    for (const Case& c : cases) {
        Spin<gui::SpinboxFloat> s(widgettest::props({{"min", "-10000"}, {"max", "10000"}}));
        s.box->setDecimals(c.decimals);
        s.box->setValue(c.value, false);
        EXPECT_STREQ(s.text->getText(), c.shown) << c.value;
        EXPECT_EQ(s.box->getValue(), c.value) << "the value keeps its precision";
        // Focus passing through without an edit leaves the value alone
        s.text->setFocus();
        s.root.getRootWidget()->setFocus();
        EXPECT_EQ(s.box->getValue(), c.value);
        EXPECT_EQ(s.log, "");
    }
    // Typed digits beyond the shown ones are taken whole
    Spin<gui::SpinboxFloat> s(widgettest::props({}));
    s.box->setDecimals(1);
    s.text->setText("");
    s.type("0.123\n");
    EXPECT_FLOAT_EQ(s.box->getValue(), 0.123f);
    EXPECT_STREQ(s.text->getText(), "0.1");
}

TEST(Spinbox, ClonesKeepRangeAndSteps) {
    Root::registerClass<gui::Spinbox>();
    Root::registerClass<gui::Textbox>();
    Root::registerClass<gui::Button>();
    Spin<gui::Spinbox> s(widgettest::props({{"value", "5"}, {"step", "3"}, {"min", "2"}, {"max", "9"}}));
    std::unique_ptr<Widget> copy(s.box->clone());
    gui::Spinbox* c = Widget::cast<gui::Spinbox>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getValue(), 5);
    EXPECT_EQ(c->getMin(), 2);
    EXPECT_EQ(c->getMax(), 9);
    ASSERT_NE(c->getTextbox(), nullptr);
    EXPECT_STREQ(c->getTextbox()->getText(), "5");
    EXPECT_EQ(Widget::cast<gui::SpinboxFloat>(copy.get()), nullptr);
}

} // namespace
