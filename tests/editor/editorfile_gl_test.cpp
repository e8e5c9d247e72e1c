#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The editor opened by F12 over the running game, on an editor file of its
// own in data/editor, one that adds widgets with numbers at the far ends of what a file may give: a
// scale box scaled up past any screen and two scaled down to nothing, each
// with a button inside, a spin box whose step is the least int, a window
// whose minimum size is the least int, and a tabbed pane of 130 pages. Real X
// input points at them, clicks and drags; the editor maps every point within
// the int range, steps to the end of the range, never shrinks the window below
// nothing and shows the page of whichever tab is clicked.
#include "demo.h"
#include "editor/sceneeditor.h"
#include "gui/button.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "output.h"
#include "tempdir.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"

#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The game's own window size, which the editor's windows are laid out for
const int EDITORFILE_W = 1280, EDITORFILE_H = 1024;

const char* const FAR_WIDGETS = R"(
  <widget class="ScaleBox" name="huge" rect="20 60 120 60" scale="1e38">
    <widget template="button" name="hugebutton" rect="0 0 40 20" caption="huge"/>
  </widget>
  <widget class="ScaleBox" name="tiny" rect="20 160 120 60" scale="1e-20">
    <widget template="button" name="tinybutton" rect="0 0 40 20" caption="tiny"/>
  </widget>
  <widget class="ScaleBox" name="fine" rect="20 260 120 60" scale="1e-7">
    <widget template="button" name="finebutton" rect="0 0 40 20" caption="fine"/>
  </widget>
  <widget template="spinbox" name="farstep" rect="200 60 80 20" value="0" min="-2147483648" max="2147483647"
          step="-2147483648"/>
  <widget template="window" name="shrinking" rect="300 150 300 300" minimum="-2147483648 -2147483648"
          caption="Shrinks"/>
)";

// Pages without names: their tabs are as narrow as a tab gets, so that all
// 130 fit across the window
const int PAGES = 130;
std::string manyTabs() {
    std::string text = R"(  <widget template="tabbedpane" name="manytabs" rect="0 760 1024 200" anchor="lrt">)";
    for (int i = 0; i < PAGES; ++i) text += "<widget/>";
    return text + "</widget>\n</gui>";
}

class EditorFileGL : public gamewindow::GameWindowTest {
protected:
    EditorFileGL() : GameWindowTest(EDITORFILE_W, EDITORFILE_H) {}

    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // The built-in file with the far widgets added at its end
        std::ifstream in(std::string(OSTRANE_SOURCE_DIR) + "/src/editor/data/editor.xml", std::ios::binary);
        std::stringstream shipped;
        shipped << in.rdbuf();
        std::string text = shipped.str();
        const size_t end = text.rfind("</gui>");
        ASSERT_NE(end, std::string::npos) << "the editor's file has no end";
        text.replace(end, std::string::npos, FAR_WIDGETS + manyTabs());
        folder.write("data/editor/editor.xml", text);

        resources = editortest::gameResources();
        gui = std::make_unique<gui::Root>(EDITORFILE_W, EDITORFILE_H);
        {
            OutputCapture quiet;
            Demo::randomSeed = 1; // the same world on every run
            auto* demo = new Demo(gui.get());
            demo->addComponent(host = new editor::SceneEditor());
            game->setState(demo);
        }
        moveTo(EDITORFILE_W - 5, EDITORFILE_H - 5);
        step();
        // The editor reads its file, from the working folder, when F12 first
        // opens it
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        {
            OutputCapture capture;
            type(XK_F12);
            loaded = capture.text();
        }
        ASSERT_EQ(chdir(here), 0);
        ASSERT_TRUE(host->isActive());
        ASSERT_NE(host->getGUI(), nullptr);
        EXPECT_EQ(loaded.find("Error"), std::string::npos) << loaded;
    }
    void TearDown() override {
        OutputCapture quiet;
        GameWindowTest::TearDown();
        gui.reset();
        resources.reset();
    }
    // The game's own state, the demo, updates
    void step() override {
        deliver();
        game->getStateManager()->update();
    }

    template<class T = gui::Widget> T* named(const char* name) {
        T* w = host->getGUI()->getWidget<T>(name);
        EXPECT_NE(w, nullptr) << "the editor's file gave no " << name << "\n" << loaded;
        return w;
    }

    TempDir folder;
    std::unique_ptr<base::Resources> resources;
    std::unique_ptr<gui::Root> gui;
    editor::SceneEditor* host = nullptr;
    std::string loaded; // what opening the editor printed
};

// The pointer onto each scaled box's top-left pixel (its button's, drawn
// there), 380 pixels away, back, onto its middle (the button, for the box
// scaled past any screen) and a click there: the box and its button hear
// every point within the int range.
TEST_F(EditorFileGL, PointsInBoxesScaledPastAnyScreenOrToNothingStayWithinTheIntRange) {
    for (const char* name : {"huge", "tiny", "fine"}) {
        SCOPED_TRACE(name);
        gui::Widget* box = named(name);
        gui::Button* button = named<gui::Button>((std::string(name) + "button").c_str());
        if (!box || !button) continue;
        std::vector<Point> heard;
        auto record = [&](gui::Widget*, const Point& p, int) { heard.push_back(p); };
        for (gui::Widget* w : {box, (gui::Widget*)button}) {
            w->eventMouseMove.bind(record);
            w->eventMouseDown.bind(record);
            w->eventMouseUp.bind(record);
        }
        const Rect r = box->getAbsoluteRect();
        const Point corner(r.x, r.y), middle(r.x + r.width / 2, r.y + r.height / 2);
        for (const Point& p : {corner, corner + Point(380, 0), corner, middle}) {
            moveTo(p);
            step();
        }
        GameWindowTest::button(1, true);
        step();
        GameWindowTest::button(1, false);
        step();
        moveTo(EDITORFILE_W - 5, EDITORFILE_H - 5);
        step();
        const int far = 1 << 30;
        for (const Point& p : heard)
            EXPECT_TRUE(p.x > -far && p.x < far && p.y > -far && p.y < far)
                << "the box or its button heard the pointer at (" << p.x << ", " << p.y << ")";
        if (std::string(name) == "huge") {
            EXPECT_FALSE(heard.empty()) << "the pointer went over the button that fills the box";
        }
    }
}

// One click on the down arrow of a box whose step is the least int: the
// value goes up by 2^31, past the largest int, and ends there
TEST_F(EditorFileGL, TheDownArrowOfAStepOfTheLeastIntEndsAtTheLargestInt) {
    gui::Spinbox* box = named<gui::Spinbox>("farstep");
    ASSERT_NE(box, nullptr);
    gui::Widget* down = box->findTemplateWidget("_dec");
    ASSERT_NE(down, nullptr);
    std::vector<int> changes;
    box->eventChanged.bind([&](gui::Spinbox*, int v) { changes.push_back(v); });
    click(editortest::centre(down));
    EXPECT_EQ(box->getValue(), INT_MAX) << "0 less a step of -2147483648";
    EXPECT_STREQ(box->getTextbox()->getText(), "2147483647");
    EXPECT_EQ(changes, std::vector<int>{INT_MAX});
}

// The grip dragged up and left past the window's corner and back, in one
// drag: the window never takes a size below nothing, and comes back
TEST_F(EditorFileGL, AGripDragPastTheCornerNeverLeavesTheWindowBelowNothing) {
    gui::Window* window = named<gui::Window>("shrinking");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->getSize(), Point(300, 300));
    gui::Widget* grip = window->findTemplateWidget("_sizebr");
    ASSERT_NE(grip, nullptr);
    const Point from = editortest::centre(grip);
    moveTo(from);
    step();
    GameWindowTest::button(1, true);
    step();
    // The window's corner follows the pointer: 300 up and left is its
    // corner, 400 is past it
    for (const Point by : {Point(-200, -100), Point(-400, -400), Point(-350, -320), Point(-100, -50)}) {
        moveTo(from + by);
        step();
        const Point size = window->getSize();
        EXPECT_GE(size.x, 0) << "width with the grip moved by " << by.x << ", " << by.y;
        EXPECT_GE(size.y, 0) << "height with the grip moved by " << by.x << ", " << by.y;
    }
    GameWindowTest::button(1, false);
    step();
    EXPECT_EQ(window->getSize(), Point(200, 250)) << "dragged back out, the window is there again";
    EXPECT_TRUE(window->isVisible());
}

// Real clicks on tabs past the 127th of the editor's own tabbed pane: each
// shows its own page where the pages go, hides every other and selects its tab
TEST_F(EditorFileGL, AClickOnATabPastThe127thShowsItsPage) {
    auto* pane = named<gui::TabbedPane>("manytabs");
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->getPageCount(), PAGES);
    gui::Widget* pages = pane->findTemplateWidget("_client");
    ASSERT_NE(pages, nullptr);
    for (int index : {128, 127, 129, 126}) {
        SCOPED_TRACE("tab " + std::to_string(index + 1));
        gui::Button* tab = pane->getTab(index);
        ASSERT_NE(tab, nullptr);
        // The click can reach the tab: it lies within its strip and the window
        const Rect r = tab->getAbsoluteRect(), strip = tab->getParent(true)->getAbsoluteRect();
        ASSERT_TRUE(r.width > 0 && r.x >= strip.x && r.x + r.width <= strip.x + strip.width &&
                    r.x + r.width <= EDITORFILE_W && r.y + r.height <= EDITORFILE_H)
            << "tab at " << r.x << ", " << r.y << " size " << r.width << " x " << r.height;
        click(editortest::centre(tab));
        EXPECT_EQ(pane->getCurrentIndex(), index);
        EXPECT_TRUE(tab->isSelected());
        gui::Widget* page = pane->getPage(index);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->getAbsoluteRect(), pages->getAbsoluteRect()) << "the page fills the pages' area";
        int shown = 0, selected = 0;
        for (int i = 0; i < PAGES; ++i) {
            shown += pane->getPage(i)->isVisible();
            selected += pane->getTab(i)->isSelected();
        }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(selected, 1);
        // What the pointer finds in the pages' area, parts included, is the page shown
        EXPECT_EQ(host->getGUI()->getRootWidget()->getWidgetAt(editortest::centre(pages), false, true), page);
    }
}

} // namespace
