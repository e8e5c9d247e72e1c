#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// Widgets loaded from a gui file and driven end to end: real X pointer and key
// events to the game's real window, through the input object and the game
// state's gui component, checked in the widgets and in pixels read back.
#include "gltest.h"
#include "gui/button.h"
#include "gui/draghandle.h"
#include "gui/label.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "guifiletest.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int INPUT_W = 400, INPUT_H = 300;

const char* const inputGui = R"(<gui>
  <font name="sans" source="helvetica" size="12"/>
  <skin name="default"><image file="white"/><state coord="0 0 8 8" backcolour="#808080"/><font name="sans" size="12"/></skin>
  <skin name="button"><image file="white"/>
    <state coord="0 0 8 8" backcolour="#0000ff" forecolour="#ffffff"/>
    <state name="highlight" backcolour="#00ff00"/>
    <state name="pressed" backcolour="#ff0000"/>
    <state name="selected normal" backcolour="#ffff00"/>
    <state name="selected highlight" backcolour="#ffff00"/>
    <font name="sans" size="12"/>
  </skin>
  <skin name="text"><image file="white"/>
    <state coord="0 0 8 8" backcolour="#000000" forecolour="#ffffff" offset="2 2"/>
    <state name="selected normal" forecolour="#000000"/>
    <font name="sans" size="12"/>
  </skin>
  <template name="window" class="Window" rect="0 0 200 150">
    <widget class="Button" name="_caption" skin="button" rect="0 0 180 20" anchor="lrt"/>
    <widget class="Button" name="_close" skin="button" rect="180 0 20 20" anchor="rt"/>
    <widget name="_client" rect="0 20 200 130" anchor="lrtb"/>
    <widget name="_sizebr" skin="button" rect="190 140 10 10" anchor="rb"/>
  </template>
  <template name="spin" class="Spinbox" rect="0 0 100 20">
    <widget class="Textbox" name="_text" skin="text" rect="0 0 80 20" anchor="lrtb"/>
    <widget class="Button" name="_inc" skin="button" rect="80 0 20 10" anchor="rt"/>
    <widget class="Button" name="_dec" skin="button" rect="80 10 20 10" anchor="rt"/>
  </template>
  <widget template="window" name="win" rect="20 20 200 150" caption="Tools" minimum="120 100">
    <widget class="Button" name="ok" skin="button" rect="10 10 60 20" caption="OK"/>
    <widget class="Checkbox" name="c1" skin="button" rect="10 40 16 16" drag="1"/>
    <widget class="Checkbox" name="c2" skin="button" rect="30 40 16 16" drag="1"/>
    <widget class="Checkbox" name="c3" skin="button" rect="50 40 16 16" drag="1"/>
    <widget class="Textbox" name="text" skin="text" rect="10 70 150 20" submit="1"/>
    <widget class="Label" name="note" rect="10 95 150 16" caption="Label text"/>
  </widget>
  <widget template="spin" name="spin" rect="250 20 100 20" value="5" max="10"/>
  <widget name="panel" rect="250 100 100 80">
    <widget class="DragHandle" name="grip" skin="button" rect="90 70 10 10" anchor="rb" mode="size" clamp="1"/>
  </widget>
</gui>)";

class WidgetInputGL : private gltest::DriverKeeper, public guitest::GuiFileGLTest {
protected:
    WidgetInputGL() : GuiFileGLTest(INPUT_W, INPUT_H, inputGui, Point(390, 290)) {}
};

TEST_F(WidgetInputGL, ButtonsAndDragPaintedCheckBoxes) {
    gui::Button* ok = get<gui::Button>("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_STREQ(get<gui::Label>("note")->getCaption(), "Label text");
    int pressed = 0;
    ok->eventPressed.bind([&](gui::Button*) { ++pressed; });
    // The button sits at (30, 50) in the window
    moveTo(40, 55);
    step();
    frame();
    EXPECT_EQ(pixel(35, 65), "010") << "hovered";
    button(1, true);
    step();
    frame();
    EXPECT_EQ(pixel(35, 65), "100") << "pressed";
    button(1, false);
    step();
    EXPECT_EQ(pressed, 1);
    // Released outside: nothing
    moveTo(40, 55);
    step();
    button(1, true);
    step();
    moveTo(150, 55);
    step();
    button(1, false);
    step();
    EXPECT_EQ(pressed, 1);

    // Drag-painting across three boxes at (30, 80), (50, 80) and (70, 80)
    drag(Point(35, 85), Point(75, 85));
    for (const char* name : {"c1", "c2", "c3"}) EXPECT_TRUE(get<gui::Checkbox>(name)->isChecked()) << name;
    moveTo(390, 290);
    step();
    frame();
    EXPECT_EQ(pixel(55, 85), "110") << "checked";
    click(55, 85); // a drag-painting box toggles on the press alone
    EXPECT_FALSE(get<gui::Checkbox>("c2")->isChecked());
    EXPECT_TRUE(get<gui::Checkbox>("c1")->isChecked());
}

// At a low frame rate one step hears of several clicks, or of a release and
// the next press: each click reaches the widget under it where it happened
TEST_F(WidgetInputGL, EveryClickOfASlowStepArrives) {
    gui::Button* ok = get<gui::Button>("ok");
    ASSERT_NE(ok, nullptr);
    int pressed = 0;
    ok->eventPressed.bind([&](gui::Button*) { ++pressed; });
    const Point at(40, 55);
    for (const gamewindow::ClickSteps& c : gamewindow::FOUR_CLICK_STEPS) {
        SCOPED_TRACE(c.name);
        pressed = 0;
        quickClicks({at, at, at, at}, c.steps);
        step();
        EXPECT_EQ(pressed, 4);
    }
    // Two boxes clicked within one step: each toggles, the one between them
    // (which a press dragged across would paint) does not
    quickClicks({Point(35, 85), Point(75, 85)}, 0);
    EXPECT_TRUE(get<gui::Checkbox>("c1")->isChecked());
    EXPECT_FALSE(get<gui::Checkbox>("c2")->isChecked());
    EXPECT_TRUE(get<gui::Checkbox>("c3")->isChecked());
}

TEST_F(WidgetInputGL, TypingSelectingAndSubmittingText) {
    gui::Textbox* text = get<gui::Textbox>("text");
    ASSERT_NE(text, nullptr);
    int submitted = 0;
    std::string changes;
    text->eventSubmit.bind([&](gui::Textbox*) { ++submitted; });
    text->eventChanged.bind([&](gui::Textbox*, const char* t) { changes += std::string(t) + "|"; });
    click(60, 115); // the box is at (30, 110)
    EXPECT_TRUE(text->hasFocus());
    type(XK_a);
    type(XK_b);
    type(XK_c, XK_Shift_L);
    type(XK_d, XK_Control_L); // Ctrl alone types nothing
    EXPECT_STREQ(text->getText(), "abC");
    type(XK_Left, XK_Shift_L);
    type(XK_Left, XK_Shift_L);
    EXPECT_STREQ(text->getSelectedText(), "bC");
    frame();
    // The selection is highlighted over the text from its caret rectangle
    const Rect sel = text->getCaretRect();
    const Point inSelection =
        text->getParent(true)->getTransform().transformPoint(Point(sel.x + sel.width / 2, sel.bottom() - 1));
    EXPECT_NE(pixel(inSelection.x, inSelection.y), "000");
    type(XK_BackSpace);
    EXPECT_STREQ(text->getText(), "a");
    type(XK_End);
    type(XK_x);
    EXPECT_STREQ(text->getText(), "ax");
    EXPECT_EQ(changes, "a|ab|abC|a|ax|");
    // Dragging across the text selects it all
    const Rect abs = text->getAbsoluteRect();
    drag(Point(abs.x + 1, abs.y + 10), Point(abs.right() - 2, abs.y + 10));
    EXPECT_STREQ(text->getSelectedText(), "ax");
    type(XK_Return);
    EXPECT_EQ(submitted, 1);
    EXPECT_FALSE(text->hasFocus());
}

// Typing faster than the steps: every key queued before one step reaches the
// box in order, each with the modifiers held as it went down
TEST_F(WidgetInputGL, KeysTypedFasterThanTheStepsAllArrive) {
    gui::Textbox* text = get<gui::Textbox>("text");
    ASSERT_NE(text, nullptr);
    click(60, 115);
    ASSERT_TRUE(text->hasFocus());
    auto queue = [&](const char* typed) {
        for (const char* c = typed; *c; ++c) {
            const bool upper = isupper((unsigned char)*c);
            const KeySym sym = *c == ' ' ? XK_space : (KeySym)tolower((unsigned char)*c);
            if (upper) key(XK_Shift_L, true);
            key(sym, true);
            key(sym, false);
            if (upper) key(XK_Shift_L, false);
        }
    };
    queue("Torch storm");
    step();
    EXPECT_STREQ(text->getText(), "Torch storm");
    // Control held for d only: d types nothing, e after it does
    key(XK_Control_L, true);
    key(XK_d, true);
    key(XK_d, false);
    key(XK_Control_L, false);
    queue("e");
    step();
    EXPECT_STREQ(text->getText(), "Torch storme");
    EXPECT_EQ(input->getLastKey(), base::Key::E) << "the game still reads the step's last key";
}

TEST_F(WidgetInputGL, WindowsMoveResizeAndClose) {
    gui::Window* win = get<gui::Window>("win");
    ASSERT_NE(win, nullptr);
    EXPECT_STREQ(win->getCaption(), "Tools");
    int closed = 0, resized = 0;
    win->eventClosed.bind([&](gui::Window*) { ++closed; });
    win->eventWindowResized.bind([&](gui::Window*) { ++resized; });
    drag(Point(100, 30), Point(150, 60));
    EXPECT_EQ(win->getPosition(), Point(70, 50));
    frame();
    EXPECT_EQ(pixel(75, 150), "???") << "the grey client at its new place";
    // The grip at the bottom-right corner, down to the minimum
    const Rect grip = win->getTemplateWidget<gui::Widget>("_sizebr")->getAbsoluteRect();
    drag(Point(grip.x + 5, grip.y + 5), Point(grip.x - 195, grip.y - 195));
    EXPECT_EQ(win->getSize(), Point(120, 100));
    EXPECT_GE(resized, 4);
    // Close
    const Rect close = win->getTemplateWidget<gui::Widget>("_close")->getAbsoluteRect();
    click(close.x + 5, close.y + 5);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(win->isVisible());
    frame();
    EXPECT_EQ(pixel(75, 70), "000");
}

TEST_F(WidgetInputGL, SpinBoxesStepByWheelButtonsAndTyping) {
    gui::Spinbox* spin = get<gui::Spinbox>("spin");
    ASSERT_NE(spin, nullptr);
    std::string log;
    spin->eventChanged.bind([&](gui::Spinbox*, int v) { log += std::to_string(v) + " "; });
    moveTo(280, 30);
    step();
    button(4, true); // wheel up
    button(4, false);
    step();
    EXPECT_EQ(spin->getValue(), 6);
    click(345, 25); // "_inc"
    EXPECT_EQ(spin->getValue(), 7);
    click(280, 30);
    key(XK_End, true);
    step();
    key(XK_End, false);
    type(XK_BackSpace);
    type(XK_9);
    type(XK_z); // not a number: put back
    EXPECT_STREQ(spin->getTextbox()->getText(), "9");
    type(XK_Return);
    EXPECT_EQ(spin->getValue(), 9);
    click(345, 35); // "_dec"
    EXPECT_EQ(log, "6 7 9 8 ");
}

TEST_F(WidgetInputGL, SizeHandleResizesItsPanel) {
    gui::Widget* panel = get("panel");
    ASSERT_NE(panel, nullptr);
    drag(Point(345, 175), Point(365, 185));
    EXPECT_EQ(panel->getSize(), Point(120, 90));
    // Clamped to the root's edge
    drag(Point(365, 185), Point(500, 185));
    EXPECT_EQ(panel->getSize().x, INPUT_W - 250);
}

// A wheel notch scrolls; it is no press. X sends its button press and release
// together, but they may still fall into two steps: neither way may the notch
// take the focus from the text being typed, nor grab the size handle under
// the pointer and drag with the next move.
TEST_F(WidgetInputGL, AWheelNotchNeitherFocusesNorDrags) {
    gui::Textbox* text = get<gui::Textbox>("text");
    gui::Widget* panel = get("panel");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(panel, nullptr);
    const Point size = panel->getSize();
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "release a step after the press" : "press and release in one step");
        click(60, 115);
        ASSERT_TRUE(text->hasFocus());
        moveTo(345, 175); // over the handle
        step();
        button(5, true);
        if (!split) button(5, false);
        step();
        moveTo(365, 195);
        step();
        if (split) button(5, false);
        step();
        EXPECT_EQ(panel->getSize(), size);
        EXPECT_TRUE(text->hasFocus());
        type(XK_q);
    }
    EXPECT_STREQ(text->getText(), "qq") << "typing went on into the box";
}

// Spin boxes at the ends of their number ranges, stepped by the wheel: the
// steps of several notches that come in one step go past the int range (or
// the floats') on the way, and the value ends at the end of the box's range
const char* const farSpinFile = R"(<gui>
  <font name="sans" source="helvetica" size="12"/>
  <skin name="default"><image file="white"/><state coord="0 0 8 8" backcolour="#808080"/><font name="sans" size="12"/></skin>
  <template name="spin" class="Spinbox" rect="0 0 100 20">
    <widget class="Textbox" name="_text" rect="0 0 100 20" anchor="lrtb"/>
  </template>
  <template name="spinf" class="SpinboxFloat" rect="0 0 100 20">
    <widget class="Textbox" name="_text" rect="0 0 100 20" anchor="lrtb"/>
  </template>
  <widget template="spin" name="up" rect="10 10 100 20" value="2147483646" min="-2147483648" max="2147483647" step="2147483647"/>
  <widget template="spin" name="down" rect="10 40 100 20" value="-2147483647" min="-2147483648" max="2147483647" step="2147483647"/>
  <widget template="spin" name="negative" rect="10 70 100 20" value="0" min="-2147483648" max="2147483647" step="-2147483648"/>
  <widget template="spin" name="narrow" rect="10 100 100 20" value="5" min="-10" max="10" step="2147483647"/>
  <widget template="spinf" name="float" rect="10 130 100 20" value="3e38" min="-3.4e38" max="3.4e38" step="3.4e38"/>
</gui>)";

class SpinBoxWheelGL : private gltest::DriverKeeper, public guitest::GuiFileGLTest {
protected:
    SpinBoxWheelGL() : GuiFileGLTest(INPUT_W, INPUT_H, farSpinFile, Point(390, 290)) {}
};

TEST_F(SpinBoxWheelGL, NotchesPastTheIntRangeEndAtTheEndOfTheBoxsRange) {
    struct Case {
        const char* box;
        int notches; // up when positive
        double value;
    };
    const Case cases[] = {
        {"up", 3, 2147483647.0},        {"down", -3, -2147483648.0},
        {"negative", -1, 2147483647.0}, // -1 times the step of -2^31
        {"narrow", -2, -10.0},          {"float", 3, 3.4e38f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        gui::Widget* box = get(c.box);
        ASSERT_NE(box, nullptr);
        std::string log;
        if (auto* spin = gui::Widget::cast<gui::Spinbox>(box))
            spin->eventChanged.bind([&](gui::Spinbox*, int v) { log += std::to_string(v) + " "; });
        const Rect at = box->getAbsoluteRect();
        moveTo(at.x + 20, at.y + 10);
        step();
        // Every notch before the step: they come to the box as one
        const int wheel = c.notches > 0 ? 4 : 5;
        for (int i = 0; i < std::abs(c.notches); ++i) {
            button(wheel, true);
            button(wheel, false);
        }
        step();
        if (auto* spin = gui::Widget::cast<gui::Spinbox>(box)) {
            EXPECT_EQ(spin->getValue(), (int)c.value) << "after " << c.notches << " notches";
            EXPECT_EQ(log, std::to_string((int)c.value) + " ") << "one change, to the end of the range";
            EXPECT_STREQ(spin->getTextbox()->getText(), std::to_string((int)c.value).c_str());
        } else {
            auto* real = gui::Widget::cast<gui::SpinboxFloat>(box);
            ASSERT_NE(real, nullptr);
            EXPECT_EQ(real->getValue(), (float)c.value) << "after " << c.notches << " notches";
        }
        moveTo(390, 290);
        step();
    }
}

} // namespace
