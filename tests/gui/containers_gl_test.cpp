#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "gamewindow.h"
#include "gltest.h"
#include "gui/colourpicker.h"
#include "gui/guicomponent.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/treeview.h"
#include "opengl.h"

#include <string>

// Scroll bars, sliders, panes, a 10 000-node tree view and the colour picker
// loaded from a gui description, driven by real X events through the game's
// gui component and read back as pixels. Skins are flat colours over the
// renderer's blank image, so a pixel tells which part or state is drawn.

namespace {

const int WIDTH = 400, HEIGHT = 300;

const char* const SKINS = R"(<gui>
  <skin name="default"><image file="blank"/><state coord="0 0 1 1" backcolour="#000000"/></skin>
  <skin name="track"><image file="blank"/><state coord="0 0 1 1" backcolour="#202020"/></skin>
  <skin name="block"><image file="blank"/><state coord="0 0 1 1" backcolour="#ff0000"/></skin>
  <skin name="button"><image file="blank"/><state coord="0 0 1 1" backcolour="#0000ff"/></skin>
  <skin name="row"><image file="blank"/>
    <state name="normal" coord="0 0 1 1" backcolour="#404040"/>
    <state name="selected" coord="0 0 1 1" backcolour="#00ff00"/>
  </skin>
  <skin name="expand"><image file="blank"/>
    <state name="normal" coord="0 0 1 1" backcolour="#ffff00"/>
    <state name="selected" coord="0 0 1 1" backcolour="#00ffff"/>
  </skin>
  <skin name="page1"><image file="blank"/><state coord="0 0 1 1" backcolour="#800000"/></skin>
  <skin name="page2"><image file="blank"/><state coord="0 0 1 1" backcolour="#008000"/></skin>
  <template name="vbar" class="Scrollbar" skin="track" rect="0 0 16 200">
    <widget name="_dec" class="Button" skin="button" rect="0 0 16 16"/>
    <widget name="_inc" class="Button" skin="button" rect="0 184 16 16" anchor="lb"/>
    <widget name="_track" skin="track" rect="0 16 16 168" anchor="ltb">
      <widget name="_block" skin="block" rect="0 0 16 20"/>
    </widget>
  </template>
  <template name="tree" class="TreeView" skin="track" rect="0 0 200 160">
    <widget name="_client" rect="0 0 184 160" anchor="lrtb"/>
    <widget name="_scroll" template="vbar" rect="184 0 16 160" anchor="rtb"/>
    <widget name="_expand" skin="expand" rect="2 4 12 12"/>
    <widget name="_item" skin="row" rect="0 0 100 20" anchor="lr" tangible="0"/>
  </template>
  <template name="slider" class="Slider" skin="track" rect="0 0 220 20">
    <widget name="_block" skin="block" rect="0 0 20 20"/>
  </template>
  <template name="tabs" class="TabbedPane" skin="track" rect="0 0 150 80">
    <widget name="_tabstrip" rect="0 0 150 20" anchor="lr">
      <widget name="_tab" class="Button" skin="button" rect="0 0 40 20"/>
    </widget>
    <widget name="_client" rect="0 20 150 60" anchor="lrtb"/>
  </template>
  <template name="fold" class="CollapsePane" skin="track" rect="0 0 100 80">
    <widget name="_header" class="Button" skin="button" rect="0 0 100 16" anchor="lr"/>
    <widget name="_client" skin="page2" rect="0 16 100 64"/>
  </template>
  <template name="split" class="SplitPane" skin="track" rect="0 0 150 40" orientation="horizontal">
    <widget name="_sash" skin="block" rect="0 0 6 40"/>
  </template>
</gui>)";

class ContainersGL : private gltest::DriverKeeper, public gamewindow::GameWindowTest {
protected:
    ContainersGL() : GameWindowTest(WIDTH, HEIGHT) {}
    // Events come through the game's window on a private server; drawing goes
    // to the drawing tests' shared window, made before the private server
    // takes $DISPLAY. A context that draws and is then destroyed leaves the
    // software driver's compiled shader code behind as a leak.
    static void SetUpTestSuite() { gltest::window(); }

    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(gltest::window(), nullptr);
        ASSERT_TRUE(gltest::window()->makeCurrent());
        root = new gui::Root(WIDTH, HEIGHT);
        root->parse(SKINS);
        gui = new base::GUIComponent(root);
        state.addComponent(gui);
        moveTo(390, 290);
        step();
    }
    void TearDown() override {
        if (gui) state.removeComponent(gui); // deletes the component and its root
        GameWindowTest::TearDown();
    }

    gui::Widget* load(const char* widgets) { return root->parse(widgets); }

    void frame() {
        glViewport(0, 0, WIDTH, HEIGHT);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        root->draw(Point(WIDTH, HEIGHT));
        glFinish();
    }
    // The colour at gui coordinates as 0xRRGGBB
    int pixel(int px, int py) {
        const gltest::Pixel p = gltest::readPixel(px, HEIGHT - 1 - py);
        return (p.r << 16) | (p.g << 8) | p.b;
    }

    base::GUIComponent* gui = nullptr;
    gui::Root* root = nullptr;
};

TEST_F(ContainersGL, ScrollBarStepsByButtonsDragsByItsBlockAndFollowsTheWheel) {
    load(R"(<gui><widget name="bar" template="vbar" rect="20 20 16 200" max="148" value="0"/></gui>)");
    gui::Scrollbar* bar = root->getWidget<gui::Scrollbar>("bar");
    ASSERT_NE(bar, nullptr);
    bar->setRange(0, 148, 10);
    frame();
    EXPECT_EQ(pixel(28, 45), 0xff0000) << "the block at the top of the track";
    EXPECT_EQ(pixel(28, 100), 0x202020);

    click(28, 210); // "_inc"
    EXPECT_EQ(bar->getValue(), 10);
    click(28, 25); // "_dec"
    EXPECT_EQ(bar->getValue(), 0);
    // The track is 168 - 20 = 148 pixels for 148 units
    drag(Point(28, 40), Point(28, 140));
    EXPECT_EQ(bar->getValue(), 100);
    frame();
    EXPECT_EQ(pixel(28, 36 + 100 + 10), 0xff0000) << "the block followed the pointer";
    EXPECT_EQ(pixel(28, 45), 0x202020);
    wheel(28, 100, 3); // up: back towards the start
    EXPECT_EQ(bar->getValue(), 70);
    wheel(28, 100, -9);
    EXPECT_EQ(bar->getValue(), 148);
}

TEST_F(ContainersGL, SliderBlockFollowsTheDrag) {
    load(R"(<gui><widget name="s" template="slider" rect="20 20 220 20" min="0" max="10" value="0"/></gui>)");
    gui::Slider* slider = root->getWidget<gui::Slider>("s");
    ASSERT_NE(slider, nullptr);
    slider->setStep(1);
    drag(Point(30, 30), Point(130, 30));
    EXPECT_FLOAT_EQ(slider->getValue(), 5.f);
    frame();
    EXPECT_EQ(pixel(20 + 100 + 10, 30), 0xff0000);
    EXPECT_EQ(pixel(30, 30), 0x202020);
}

TEST_F(ContainersGL, TreeOfTenThousandNodesScrollsSelectsAndExpands) {
    load(R"(<gui><widget name="t" template="tree" rect="20 20 200 160" hideroot="1"/></gui>)");
    gui::TreeView* tree = root->getWidget<gui::TreeView>("t");
    ASSERT_NE(tree, nullptr);
    gui::TreeNode* rootNode = tree->getRootNode();
    for (int g = 0; g < 100; ++g) {
        gui::TreeNode* group = new gui::TreeNode("group");
        rootNode->add(group);
        for (int i = 0; i < 99; ++i) group->add(new gui::TreeNode("leaf"));
    }
    tree->expandAll();
    frame();
    EXPECT_LE(tree->getPoolSize(), 10) << "eight rows and one partly shown, plus the template's own";
    // Rows start 20 pixels in (one indent, less one for the hidden root); the
    // expand button of a group sits at 2..14 of its indentation
    EXPECT_EQ(pixel(20 + 8, 20 + 10), 0x00ffff) << "an expanded group's button";
    EXPECT_EQ(pixel(20 + 60, 20 + 30), 0x404040) << "a leaf row";

    // The wheel moves 16 pixels a notch
    wheel(100, 100, -5);
    EXPECT_EQ(tree->getScrollbar()->getValue(), 80);
    EXPECT_LE(tree->getPoolSize(), 10);
    // Rows are now 80 pixels up: row 4 (a leaf) is at the top
    click(20 + 60, 20 + 5);
    ASSERT_NE(tree->getSelectedNode(), nullptr);
    EXPECT_EQ(tree->getSelectedNode()->getParent(), rootNode->getChild(0));
    EXPECT_EQ(tree->getSelectedNode()->getIndex(), 3);
    frame();
    EXPECT_EQ(pixel(20 + 60, 20 + 5), 0x00ff00) << "the selected row";

    // Collapsing the second group by its button: the rows below move up
    tree->ensureVisible(rootNode->getChild(1));
    frame();
    const int v = tree->getScrollbar()->getValue();
    const int rowY = 20 + 100 * 20 - v; // group 1 is row 100
    ASSERT_GT(rowY, 20);
    ASSERT_LT(rowY, 180);
    click(20 + 8, rowY + 10);
    EXPECT_FALSE(rootNode->getChild(1)->isExpanded());
    frame();
    EXPECT_EQ(pixel(20 + 8, rowY + 10), 0xffff00) << "a collapsed group's button";
    EXPECT_EQ(tree->getNodeAt(Point(60, rowY - 20 + 25)), rootNode->getChild(2)) << "group 2 right below";
    EXPECT_EQ(rootNode->getVisibleCount(), 10000 - 99);
}

TEST_F(ContainersGL, TabsSwitchPanesFoldAndSashesDrag) {
    load(R"(<gui>
      <widget name="tabs" template="tabs" rect="10 10 150 80" tab="0">
        <widget name="one" skin="page1"/><widget name="two" skin="page2"/>
      </widget>
      <widget name="fold" template="fold" rect="200 10 100 80"/>
      <widget name="split" template="split" rect="10 150 150 40">
        <widget skin="page1" rect="0 0 50 40"/><widget skin="page2" rect="56 0 94 40"/>
      </widget>
      <widget name="pane" class="Scrollpane" skin="track" rect="200 150 100 100">
        <widget name="_client" rect="0 0 100 100" anchor="lrtb"/>
        <widget name="tall" skin="page1" rect="0 0 100 400"/>
      </widget>
    </gui>)");
    auto* tabs = root->getWidget<gui::TabbedPane>("tabs");
    auto* fold = root->getWidget<gui::CollapsePane>("fold");
    auto* split = root->getWidget<gui::SplitPane>("split");
    auto* pane = root->getWidget<gui::Scrollpane>("pane");
    ASSERT_TRUE(tabs && fold && split && pane);
    frame();
    EXPECT_EQ(pixel(50, 60), 0x800000) << "page one";
    EXPECT_EQ(pixel(250, 60), 0x008000) << "the unfolded client";

    click(10 + 60, 20); // the second tab, 40 wide
    EXPECT_STREQ(tabs->getCurrentName(), "two");
    click(250, 15); // the header
    EXPECT_FALSE(fold->isExpanded());
    drag(Point(10 + 53, 170), Point(10 + 93, 170)); // the sash, 40 to the right
    wheel(250, 200, -3);
    frame();
    EXPECT_EQ(pixel(50, 60), 0x008000) << "page two";
    EXPECT_EQ(pixel(250, 60), 0x000000) << "folded to its header";
    EXPECT_EQ(fold->getSize().y, 16);
    EXPECT_EQ(split->getSash(0)->getPosition().x, 90);
    EXPECT_EQ(pixel(10 + 80, 170), 0x800000) << "the first pane grew";
    EXPECT_EQ(pane->getOffset(), Point(0, 30));
}

TEST_F(ContainersGL, ColourPickerDrawsItsWheelAndPicksFromIt) {
    auto* picker = new gui::ColourPicker(root, 150, 128);
    picker->setPosition(20, 20);
    root->getRootWidget()->add(picker);
    Colour picked;
    int heard = 0;
    picker->eventChanged.bind([&](const Colour& c) {
        picked = c;
        ++heard;
    });
    frame();
    // Straight below the centre is red, the centre white
    const int below = pixel(20 + 64, 20 + 120);
    EXPECT_GT(below >> 16, 200) << std::hex << below;
    EXPECT_LT((below >> 8) & 255, 60) << std::hex << below;
    EXPECT_GT(pixel(20 + 69, 20 + 64) & 255, 200) << "near the centre: almost white";

    click(20 + 64, 20 + 120);
    EXPECT_GE(heard, 1);
    EXPECT_NEAR(picked.toHSV().x, 0, 0.02f);
    EXPECT_GT(picked.toHSV().y, 0.8f);
}

} // namespace
