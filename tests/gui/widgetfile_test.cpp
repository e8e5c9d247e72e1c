// Every widget class of the basic and input set named in a gui file: made as
// its class, its properties read, its template parts found, and clones of
// templates that keep them.
#include "gui/button.h"
#include "gui/draghandle.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/progressbar.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"

#include <gtest/gtest.h>

#include <memory>

using gui::Root;
using gui::Widget;

namespace {

// Builds one gui document in memory and checks that each widget in it comes out as the right class
// with its attributes applied. A single parse fills the root, and the test then looks widgets up
// by name and type and compares their getters with the attribute values. Templates stand before
// the widgets that use them, and their underscore-named children are the parts a widget works
// through, such as the bar's "_progress". The last step makes a second window from the "frame"
// template, outside the file, to show that clones share no state.
const char* const file = R"(<gui>
  <skin name="default"><state coord="0 0 1 1"/></skin>
  <iconlist name="icons"><icon name="off" rect="0 0 8 8"/><icon name="on" rect="8 0 8 8"/></iconlist>
  <template name="check" class="Checkbox" rect="0 0 20 20">
    <widget class="Image" name="_icon" rect="2 2 16 16"/>
  </template>
  <template name="bar" class="ProgressBar" rect="0 0 100 10">
    <widget name="_progress" rect="1 1 98 8"/>
  </template>
  <template name="frame" class="Window" rect="0 0 100 80">
    <widget class="Button" name="_caption" rect="0 0 100 16"><widget class="Label" name="_text" rect="0 0 100 16"/></widget>
    <widget name="_client" rect="0 16 100 64" anchor="lrtb"/>
  </template>
  <widget class="Label" name="label" caption="a b c" wrap="1" align="10" fontsize="14"/>
  <widget class="Image" name="image" group="icons" image="on" angle="180"/>
  <widget class="Button" name="button" caption="Go"/>
  <widget template="check" name="check" group="icons" icon="on" nicon="off" checked="1" drag="1"/>
  <widget class="DragHandle" name="handle" mode="order" clamp="1"/>
  <widget template="bar" name="bar" min="0" max="10" value="5"/>
  <widget class="Textbox" name="text" text="hello" hint="name" suffix=" kg" submit="2" readonly="1"/>
  <widget class="Spinbox" name="spin" value="150" max="100"/>
  <widget class="SpinboxFloat" name="spinf" value="0.5" step="0.25"/>
  <widget template="frame" name="window" caption="Title" minimum="120 90"/>
  <widget class="ScaleBox" name="scaled" rect="0 0 100 100" scale="2"/>
</gui>)";

TEST(WidgetFile, EveryClassReadsItsProperties) {
    Root root(400, 300);
    // The ASSERT checks leave the test on failure, so a failed parse or lookup ends it before a
    // null pointer is used.
    ASSERT_NE(root.parse(file), nullptr);

    gui::Label* label = root.getWidget<gui::Label>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getCaption(), "a b c");
    EXPECT_TRUE(label->isWordWrap());
    EXPECT_EQ(label->getAlignment(), 10);
    EXPECT_EQ(label->getFontSize(), 14);

    gui::Image* image = root.getWidget<gui::Image>("image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getGroup(), root.getIconList("icons"));
    // Icons are numbered in file order from 0: "off" is 0 and "on" is 1.
    EXPECT_EQ(image->getImage(), 1);
    // The file gives degrees and the getter returns radians, so 180 reads back as pi, within a
    // tolerance for float rounding.
    EXPECT_NEAR(image->getAngle(), 3.14159f, 1e-4f);

    ASSERT_NE(root.getWidget<gui::Button>("button"), nullptr);
    EXPECT_STREQ(root.getWidget<gui::Button>("button")->getCaption(), "Go");

    gui::Checkbox* check = root.getWidget<gui::Checkbox>("check");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->getIcon(), 1);
    EXPECT_EQ(check->getIconGroup(), root.getIconList("icons"));
    check->setChecked(false);
    // Unchecking swaps to the "nicon" image, "off" at index 0. The checked state has to be tested
    // first, as this call changes it.
    EXPECT_EQ(check->getIcon(), 0);

    gui::DragHandle* handle = root.getWidget<gui::DragHandle>("handle");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->getMode(), gui::DragHandle::ORDER);
    EXPECT_TRUE(handle->getClamp());

    gui::ProgressBar* bar = root.getWidget<gui::ProgressBar>("bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getValue(), 5.0f);
    // Value 5 in the range 0 to 10 is half, so the part's width of 98 becomes 49 while its
    // position and height stay.
    EXPECT_EQ(bar->getTemplateWidget<Widget>("_progress")->getRect(), Rect(1, 1, 49, 8));

    gui::Textbox* text = root.getWidget<gui::Textbox>("text");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->getText(), "hello");
    EXPECT_STREQ(text->getHint(), "name");
    EXPECT_STREQ(text->getSuffix(), " kg");
    EXPECT_EQ(text->getSubmit(), 2);
    EXPECT_TRUE(text->isReadOnly());

    ASSERT_NE(root.getWidget<gui::Spinbox>("spin"), nullptr);
    // Without a "_text" part the value is neither shown nor clamped
    EXPECT_EQ(root.getWidget<gui::Spinbox>("spin")->getValue(), 150);
    ASSERT_NE(root.getWidget<gui::SpinboxFloat>("spinf"), nullptr);
    // 0.5 has an exact binary form, so comparing floats for equality holds here.
    EXPECT_EQ(root.getWidget<gui::SpinboxFloat>("spinf")->getValue(), 0.5f);

    gui::Window* window = root.getWidget<gui::Window>("window");
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->getCaption(), "Title"); // in the caption's "_text" part
    // The template is 100 by 80 and the widget gives no rect, so the minimum of 120 by 90 raises
    // both sides.
    EXPECT_EQ(window->getSize(), Point(120, 90));
    EXPECT_EQ(window->getMinimumSize(), Point(120, 90));

    gui::ScaleBox* scaled = root.getWidget<gui::ScaleBox>("scaled");
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->getScale(), 2.0f);
    // The client is measured in unscaled units: 100 divided by a scale of 2 gives 50.
    EXPECT_EQ(scaled->getClient()->getSize(), Point(50, 50));

    // Templates clone into independent widgets of their own class
    std::unique_ptr<gui::Window> second(root.createWidget<gui::Window>("frame", "second"));
    ASSERT_NE(second, nullptr);
    second->setCaption("Other");
    // Read again after the second window's caption changed: a "_text" part shared between the
    // clones would give "Other" here.
    EXPECT_STREQ(window->getCaption(), "Title");
    EXPECT_STREQ(second->getCaption(), "Other");
}

} // namespace
