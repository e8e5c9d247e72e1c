// Numbers in gui description files that nothing can use: past the int range,
// past what their user can draw, or no number at all. Each is refused with a
// line that names the file, the value keeps its default, and the file is
// said to have been read with errors. Numbers within range are taken as the
// getters read them.
#include "gui/button.h"
#include "gui/font.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/panes.h"
#include "gui/progressbar.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/skin.h"
#include "gui/spinbox.h"
#include "gui/table.h"
#include "gui/textbox.h"
#include "gui/treeview.h"
#include "gui/window.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using gui::Root;
using gui::Widget;

namespace {

struct Case {
    const char* definition; // inside the root element, after a default skin
    const char* refused;    // the message after "Error: <file>: "; null for none
    std::function<void(Root&)> check;
    const char* kind = "Error"; // of the line; a warning names no file and is no error of it
};

// A check of the widget of that name and type, which must have been built
template<class T> std::function<void(Root&)> with(const char* name, std::function<void(T*)> test) {
    return [name, test](Root& root) {
        T* w = root.getWidget<T>(name);
        ASSERT_NE(w, nullptr) << name;
        test(w);
    };
}

const Case CASES[] = {
    // The document, fonts and skins
    {"<font name='f'><face source='x.ttf' size='99999999999'/></font>",
     "face size='99999999999' is not a number it can use",
     {}},
    {"<font name='f'><face source='fixed' range='32 1114112'/></font>",
     "face range='32 1114112' is not a number it can use",
     {}},
    {"<font name='f'><face source='fixed'><range start='-1' end='126'/></face></font>",
     "range start='-1' is not a number it can use",
     {}},
    {"<skin name='s'><font size='2147483647'/></skin>", "font size='2147483647' is not a number it can use",
     [](Root& root) { EXPECT_EQ(root.getSkin("s")->getFontSize(), 18); }},
    {"<skin name='s'><font size='4097'/></skin>", "font size='4097' is not a number it can use",
     [](Root& root) { EXPECT_EQ(root.getSkin("s")->getFontSize(), 18); }},
    {"<skin name='s'><state coord='2147483647 -2147483648 2147483647 2147483647'/></skin>",
     "state coord='2147483647 -2147483648 2147483647 2147483647' is not a number it can use",
     [](Root& root) { EXPECT_EQ(root.getSkin("s")->getState(0).coord, Rect()); }},
    {"<skin name='s'><state offset='1 99999999999'/></skin>", "state offset='1 99999999999' is not a number it can use",
     [](Root& root) { EXPECT_EQ(root.getSkin("s")->getState(0).offset, Point()); }},
    {"<skin name='s'><state border='4 40000'/></skin>", "state border='4 40000' is not a number it can use",
     [](Root& root) { EXPECT_TRUE(root.getSkin("s")->getState(0).border.isZero()); }},
    {"<skin name='s'><state colour='#1ffffffff'/></skin>", "state colour='#1ffffffff' is not a number it can use",
     [](Root& root) { EXPECT_EQ(root.getSkin("s")->getState(0).foreColour, -1); }},
    {"<skin name='s'><state backcolour='256 0 0'/></skin>", "state backcolour='256 0 0' is not a number it can use",
     [](Root& root) { EXPECT_EQ(root.getSkin("s")->getState(0).backColour, -1); }},
    // Widget attributes
    {"<widget name='w' rect='10 10 9999999 10'/>", "widget rect='10 10 9999999 10' is not a number it can use",
     with<Widget>("w", [](Widget* w) { EXPECT_EQ(w->getRect(), Rect(0, 0, 42, 20)); })},
    {"<widget name='w' alpha='nan'/>", "widget alpha='nan' is not a number it can use",
     with<Widget>("w", [](Widget* w) { EXPECT_EQ((unsigned)w->getColour() >> 24, 255u); })},
    {"<widget name='w' alpha='-inf'/>", "widget alpha='-inf' is not a number it can use",
     with<Widget>("w", [](Widget* w) { EXPECT_EQ((unsigned)w->getColour() >> 24, 255u); })},
    {"<widget name='w' colour='#100000000'/>", "widget colour='#100000000' is not a number it can use",
     with<Widget>("w", [](Widget* w) { EXPECT_EQ(w->getColour(), (int)0xFFFFFFFF); })},
    {"<widget name='w' tangible='4'/>", "widget tangible='4' is not a number it can use",
     with<Widget>("w", [](Widget* w) { EXPECT_EQ(w->getTangible(), 3); })},
    {"<widget name='w' visible='4294967296'/>", "widget visible='4294967296' is not a number it can use",
     with<Widget>("w", [](Widget* w) { EXPECT_TRUE(w->isVisible()); })},
    {"<widget name='w' layout='horizontal' margin='2000000'/>",
     "widget margin='2000000' is not a number it can use",
     {}},
    // Widget properties, read as the widgets read them
    {"<widget class='Label' name='l' fontsize='2147483647'/>", "Label fontsize='2147483647' is not a number it can use",
     with<gui::Label>("l", [](gui::Label* w) { EXPECT_EQ(w->getFontSize(), 0); })},
    {"<widget class='Label' name='l' align='99999999999'/>", "Label align='99999999999' is not a number it can use",
     with<gui::Label>("l", [](gui::Label* w) { EXPECT_EQ(w->getAlignment(), 0); })},
    {"<widget class='Image' name='i' angle='nan'/>", "Image angle='nan' is not a number it can use",
     with<gui::Image>("i", [](gui::Image* w) { EXPECT_EQ(w->getAngle(), 0.f); })},
    {"<widget class='ProgressBar' name='p' value='inf'/>", "ProgressBar value='inf' is not a number it can use",
     with<gui::ProgressBar>("p", [](gui::ProgressBar* w) { EXPECT_EQ(w->getValue(), 1.f); })},
    {"<widget class='Scrollbar' name='s' max='99999999999'/>", "Scrollbar max='99999999999' is not a number it can use",
     with<gui::Scrollbar>("s", [](gui::Scrollbar* w) { EXPECT_LT(w->getRange().second, 2147483647); })},
    {"<widget class='Slider' name='s' value='nan'/>", "Slider value='nan' is not a number it can use",
     with<gui::Slider>("s", [](gui::Slider* w) { EXPECT_FALSE(std::isnan(w->getValue())); })},
    {"<widget class='Spinbox' name='s' value='99999999999'/>", "Spinbox value='99999999999' is not a number it can use",
     with<gui::Spinbox>("s", [](gui::Spinbox* w) { EXPECT_EQ(w->getValue(), 0); })},
    {"<widget class='SpinboxFloat' name='s' min='-nan'/>", "SpinboxFloat min='-nan' is not a number it can use",
     with<gui::SpinboxFloat>("s", [](gui::SpinboxFloat* w) { EXPECT_EQ(w->getMin(), 0.f); })},
    {"<widget class='Table' name='t' rowheight='99999999999'/>",
     "Table rowheight='99999999999' is not a number it can use",
     with<gui::Table>("t", [](gui::Table* w) { EXPECT_EQ(w->getRowHeight(), 16); })},
    {"<widget class='TreeView' name='t' indent='99999999999'/>",
     "TreeView indent='99999999999' is not a number it can use",
     with<gui::TreeView>("t", [](gui::TreeView* w) { EXPECT_EQ(w->getIndent(), 20); })},
    {"<widget class='ScaleBox' name='s' scale='1e39'/>", "ScaleBox scale='1e39' is not a number it can use",
     with<gui::ScaleBox>("s", [](gui::ScaleBox* w) { EXPECT_EQ(w->getScale(), 1.f); })},
    {"<widget class='SplitPane' name='s' min='99999999'/>", "SplitPane min='99999999' is not a number it can use", {}},
    {"<widget class='Checkbox' name='c' checked='4294967296'/>",
     "Checkbox checked='4294967296' is not a number it can use",
     {}},
    {"<widget class='Textbox' name='t' multiline='99999999999'/>",
     "Textbox multiline='99999999999' is not a number it can use",
     with<gui::Textbox>("t", [](gui::Textbox* w) { EXPECT_FALSE(w->isMultiline()); })},
    {"<widget class='Listbox' name='l' count='99999999999'/>",
     "item list count='99999999999' is not a number it can use",
     with<gui::Listbox>("l", [](gui::Listbox* w) { EXPECT_EQ(w->getItemCount(), 0u); })},
    {"<widget class='Window' name='w' minimum='10 99999999999'/>",
     "Window minimum='10 99999999999' is not a number it can use",
     with<gui::Window>("w", [](gui::Window* w) { EXPECT_EQ(w->getMinimumSize(), Point(80, 40)); })},
    {"<widget class='Textbox' name='t' submit='#1ffffffff'/>",
     "Textbox submit='#1ffffffff' is not a number it can use",
     {}},
    {"<widget class='TreeView' name='t' minrowwidth='99999999999'/>",
     "TreeView minrowwidth='99999999999' is not a number it can use",
     {}},
    {"<widget class='TreeView' name='t' lines='#123456789'/>",
     "TreeView lines='#123456789' is not a number it can use",
     {}},
    {"<widget class='Image' name='i' image='99999999999'/>", "icon image='99999999999' is not a number it can use",
     with<gui::Image>("i", [](gui::Image* w) { EXPECT_LT(w->getImage(), 0); })},
    // Past what a list is given from a file, even at the int range's end: the
    // first items are read
    {"<widget class='Listbox' name='l' count='2147483647'/>", "Item count 2147483648 too large, only 131072 items read",
     with<gui::Listbox>("l", [](gui::Listbox* w) { EXPECT_EQ(w->getItemCount(), 131072u); }), "Warning"},
    // Within range: taken, and nothing said. Negative sizes, far indents and
    // scales, and amounts up to the largest float are all numbers a widget
    // can take.
    {"<widget name='w' rect='5 6 -10 -20'/><iconlist name='i'><icon name='a' rect='0 0 -16 16'/></iconlist>",
     nullptr,
     [](Root& root) {
         ASSERT_NE(root.getWidget<Widget>("w"), nullptr);
         EXPECT_EQ(root.getWidget<Widget>("w")->getRect(), Rect(5, 6, -10, -20));
         EXPECT_EQ(root.getIconList("i")->getIconRect(0), Rect(0, 0, -16, 16));
     }},
    {"<widget class='Window' name='w' minimum='-10 -2147483648'/>", nullptr,
     with<gui::Window>("w", [](gui::Window* w) { EXPECT_EQ(w->getMinimumSize(), Point(-10, -2147483647 - 1)); })},
    {"<widget class='Label' name='l' fontsize='-2147483648'/>", nullptr,
     with<gui::Label>("l", [](gui::Label* w) { EXPECT_EQ(w->getFontSize(), -2147483647 - 1); })},
    // A skin's font size is read as a label's own is
    {"<skin name='s'><font size='-2147483648'/></skin><skin name='t'><font size='4096'/></skin>", nullptr,
     [](Root& root) {
         EXPECT_EQ(root.getSkin("s")->getFontSize(), -2147483647 - 1);
         EXPECT_EQ(root.getSkin("t")->getFontSize(), 4096);
     }},
    {"<widget class='TreeView' name='t' indent='-2147483648'/><widget class='TreeView' name='u' indent='5000'/>",
     nullptr,
     [](Root& root) {
         EXPECT_EQ(root.getWidget<gui::TreeView>("t")->getIndent(), -2147483647 - 1);
         EXPECT_EQ(root.getWidget<gui::TreeView>("u")->getIndent(), 5000);
     }},
    {"<widget class='ScaleBox' name='s' scale='1e30'/>", nullptr,
     with<gui::ScaleBox>("s", [](gui::ScaleBox* w) { EXPECT_EQ(w->getScale(), 1e30f); })},
    {"<widget class='ProgressBar' name='p' min='-3e38' max='3e38' value='-1e30'/>", nullptr,
     with<gui::ProgressBar>("p",
                            [](gui::ProgressBar* w) {
                                EXPECT_EQ(w->getValue(), -1e30f);
                                EXPECT_EQ(w->getMax(), 3e38f);
                            })},
    {"<widget class='Slider' name='s' min='-3e38' max='3e38' value='2e38'/>", nullptr,
     with<gui::Slider>("s", [](gui::Slider* w) { EXPECT_EQ(w->getValue(), 2e38f); })},
    {"<widget class='Window' name='w' minimum='100 60'/>", nullptr,
     with<gui::Window>("w", [](gui::Window* w) { EXPECT_EQ(w->getMinimumSize(), Point(100, 60)); })},
    {"<widget class='Listbox' name='l' count='2'/>", nullptr,
     with<gui::Listbox>("l", [](gui::Listbox* w) { EXPECT_EQ(w->getItemCount(), 3u); })},
    {"<widget class='Label' name='l' fontsize='4096' align='017'/>", nullptr,
     with<gui::Label>("l",
                      [](gui::Label* w) {
                          EXPECT_EQ(w->getFontSize(), 4096);
                          EXPECT_EQ(w->getAlignment(), 17) << "read as atoi reads it";
                      })},
    {"<widget name='w' rect='-1048576 1048576 0 1048576' alpha='0.5' colour='#80ff0000' tangible='0'/>", nullptr,
     with<Widget>("w",
                  [](Widget* w) {
                      EXPECT_EQ(w->getRect(), Rect(-1048576, 1048576, 0, 1048576));
                      EXPECT_EQ(w->getColour(), 0x7FFF0000) << "the colour is set with alpha 1, then the alpha";
                      EXPECT_EQ(w->getTangible(), 0);
                  })},
    {"<skin name='s'><font size='inf'/><state border='-32768 32767' colour='#ffffffff' coord='1e400 2'/></skin>", nullptr,
     [](Root& root) {
         const gui::Skin* s = root.getSkin("s");
         EXPECT_EQ(s->getFontSize(), 0) << "an integer getter reads 'inf' as 0";
         EXPECT_EQ(s->getState(0).border.left, -32768);
         EXPECT_EQ(s->getState(0).border.top, 32767);
         EXPECT_EQ(s->getState(0).foreColour, -1);
         EXPECT_EQ(s->getState(0).coord, Rect(1, 0, 0, 0)) << "1e400 reads as 1, and the list ends at the 'e'";
     }},
};

TEST(GuiFileNumbers, NumbersNothingCanUseAreRefusedNamingTheFileAndKeepTheirDefault) {
    TempDir dir;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.definition);
        const std::string path =
            dir.write("numbers.xml", std::string("<gui><skin name='default'/>") + c.definition + "</gui>");
        Root root(400, 300);
        testing::internal::CaptureStdout();
        root.load(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.refused && !strcmp(c.kind, "Warning")) {
            // A warning is no error of the file, and says no more than itself
            EXPECT_NE(out.find("\nWarning: " + std::string(c.refused) + "\n"), std::string::npos) << out;
            EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        } else if (c.refused) {
            EXPECT_NE(out.find("\n" + std::string(c.kind) + ": " + path + ": " + c.refused + "\n"), std::string::npos)
                << out;
            EXPECT_NE(out.find("\nError: " + path + " read with errors\n"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        }
        if (c.check) c.check(root);
    }
}

// Glyph sets with cells of 8 by 10 pixels and no image: enough to measure
class CellsOnly : public gui::FontLoader {
public:
    bool build(int size) override {
        beginSize(size, size);
        createGlyphSets();
        for (const CharRange& r : m_ranges)
            for (int code = r.first; code <= r.last; ++code) setGlyph((unsigned)code, Rect(0, 0, 8, 10));
        return true;
    }
};

// Sizes, alphas and maps that no file can give any more, set by code: text
// is measured with the largest font size, no number is taken as opaque, and
// a map that holds no number places nothing out of the int range
TEST(GuiFileNumbers, SizesAndMapsPastAnyDrawingStayWithinTheIntRange) {
    gui::Font font;
    CellsOnly cells;
    cells.addRange(32, 126);
    ASSERT_TRUE(cells.load(&font, 10));
    EXPECT_EQ(font.getGlyphSet(-2147483647 - 1), nullptr) << "a set 9999 or more away is never chosen";
    EXPECT_EQ(font.getTextSize("ab", 10.f), Point(16, 10));
    const float huge[] = {2147483647.f, 1e30f, -1e30f, NAN};
    for (float size : huge) {
        SCOPED_TRACE(size);
        const Point text = font.getTextSize("ab", size);
        EXPECT_LE(std::abs(text.x), 2 * 8 * gui::Font::MAX_SIZE / 10);
        EXPECT_LE(std::abs(font.getLineHeight(size)), gui::Font::MAX_SIZE);
        EXPECT_LE(std::abs(font.getCharSize('a', size).y), gui::Font::MAX_SIZE);
    }

    Widget w;
    w.setAlpha(NAN);
    EXPECT_EQ((unsigned)w.getColour() >> 24, 255u);

    const gui::Transform lost(NAN, 0, 0, NAN, 0, 0), far(1e30f, 0, 0, 1e30f, 0, 0), turned(NAN, 1, 1, 0, 0, 0);
    for (const gui::Transform& t : {lost, far, turned}) {
        const Rect r = t.transformRect(Rect(1, 2, 3, 4));
        EXPECT_GE((long long)r.x + r.width, -2147483647LL);
        EXPECT_LE((long long)r.x + r.width, 2147483647LL);
    }
}

// Sizes and counts a file may give, each within range, that add up or scale
// past the int range when laid out or clicked: whatever lies that far stops
// 2^24 pixels out (content 2^30), and ordinary numbers keep their places
struct FarCase {
    const char* definition; // inside the root element, after a default skin
    std::function<void(Root&)> check;
};

const int FAR = 1 << 24;

// A split pane of 128 panes, the most a pane's 8-bit count of parts lets it
// load, behind sashes of minus their pane's width: a layout of hidden
// children a million pixels apart stretches it to 2^24, every sash turns
// 2^24 thick the other way, and the room between them is 2^31.
std::string manyPanes() {
    std::string s =
        "<template name='split' class='SplitPane' rect='0 0 1 1'>"
        "<widget name='_sash' rect='0 0 -1 1' relative='1'/></template>"
        "<widget name='line' rect='0 0 400 300' anchor='lrtb' layout='HorizontalLayout' spacing='-1048576'>";
    for (int i = 0; i < 16; ++i) s += "<widget visible='0'/>";
    s += "<widget template='split' name='split' orientation='horizontal' min='-65536' anchor='lrtb' "
         "rect='0 0 100 100'>";
    for (int i = 0; i < 128; ++i) s += "<widget rect='0 0 1048576 10'/>";
    return s + "</widget></widget>";
}
const std::string MANY_PANES = manyPanes();

const FarCase FAR_CASES[] = {
    // A fraction of a one-pixel parent is a million; the parent then grows as large
    {"<template name='t' rect='0 0 1 1'><widget name='c' rect='1048576 1048576 1048576 1048576' "
     "relative='1'/></template>"
     "<template name='u' rect='0 0 10 10'><widget name='d' rect='5 5 5 5' relative='1'/></template>"
     "<widget template='t' name='far' rect='0 0 1048576 1048576'/><widget template='u' name='near' rect='0 0 100 40'/>",
     [](Root& root) {
         EXPECT_EQ(root.getWidget<Widget>("far")->findTemplateWidget("c")->getRect(), Rect(FAR, FAR, FAR, FAR));
         EXPECT_EQ(root.getWidget<Widget>("near")->findTemplateWidget("d")->getRect(), Rect(50, 20, 50, 20));
     }},
    // Four thousand rows a million pixels high; one column of ten rows of 20
    {"<widget class='Listbox' name='rows' rect='0 0 100 100' count='4095'><widget name='_item' rect='0 0 100 1048576'/>"
     "</widget><widget class='Listbox' name='short' rect='0 0 100 100' count='9'>"
     "<widget name='_item' rect='0 0 100 20'/></widget>",
     [](Root& root) {
         EXPECT_EQ(root.getWidget<gui::Listbox>("rows")->getContentHeight(), 1 << 30);
         EXPECT_EQ(root.getWidget<gui::Listbox>("short")->getContentHeight(), 200);
     }},
    // A million columns: the four thousand items share the first row
    {"<widget class='Listbox' name='wide' rect='0 0 1048576 100' count='4095'>"
     "<widget name='_item' rect='0 0 1 1048576'/></widget>",
     [](Root& root) {
         gui::Listbox* list = root.getWidget<gui::Listbox>("wide");
         ASSERT_NE(list->getRowWidget(4095), nullptr);
         EXPECT_EQ(list->getRowWidget(4095)->getPosition(), Point(4095, 0));
     }},
    // A million columns of one-pixel cells, the list's top far above the
    // screen: a click lands a million rows down, past every item
    {"<widget class='Listbox' name='cells' rect='0 -1000000 1048576 1048576' count='9'>"
     "<widget name='_item' rect='0 0 1 1'/></widget>",
     [](Root& root) {
         gui::Listbox* list = root.getWidget<gui::Listbox>("cells");
         root.mouseEvent(Point(5, 100), 1, 0);
         root.mouseEvent(Point(5, 100), 0, 0);
         EXPECT_EQ(list->getSelectedItem(), nullptr);
         ASSERT_NE(list->getItemAt(Point(3, 0)), nullptr);
         EXPECT_EQ(list->getItemAt(Point(3, 0))->getIndex(), 3);
         EXPECT_EQ(list->getItemAt(Point(5, 1000100)), nullptr);
     }},
    // Laid out on load and again when the window grows, then a sash dragged
    // towards the end with the smallest minimum a file gives
    {MANY_PANES.c_str(),
     [](Root& root) {
         gui::SplitPane* split = root.getWidget<gui::SplitPane>("split");
         ASSERT_EQ(split->getPaneCount(), 128);
         EXPECT_EQ(split->getSize().x, FAR);
         // A sash of negative thickness draws nothing: it is 0 thick
         EXPECT_EQ(split->getSash(0)->getSize().x, 0);
         auto placed = [split](const char* when) {
             for (int i = 0; i < 127; ++i)
                 EXPECT_LE(std::abs(split->getSash(i)->getPosition().x), FAR) << "sash " << i << " " << when;
         };
         placed("on load");
         root.resize(401, 300);
         EXPECT_EQ(split->getSize().x, FAR);
         placed("after the window grew");
         Widget* sash = split->getSash(0);
         sash->setFocus();
         sash->onMouseButton(Point(4, 50), 1, 0);
         sash->onMouseMove(Point(4, 50), Point(14, 50), 1);
         placed("after a drag");
     }},
};

TEST(GuiFileNumbers, FarSizesAndCountsAreLaidOutAndClickedWithinTheIntRange) {
    for (const FarCase& c : FAR_CASES) {
        SCOPED_TRACE(c.definition);
        Root root(400, 300);
        testing::internal::CaptureStdout();
        root.parse((std::string("<gui><skin name='default'/>") + c.definition + "</gui>").c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        c.check(root);
    }
}

} // namespace
