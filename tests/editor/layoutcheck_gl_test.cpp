/*
 * Builds small editor windows from markup and holds layoutcheck's findings against what a user
 * could or could not read. A table case goes one way: its markup is parsed into a window named
 * "w", the editor is stepped, the findings are collected, and the window is deleted before the
 * next case. An expected finding is a piece of text that must occur in the output, while an empty
 * one demands no findings. The tree test works on drawn pixels instead, finding expand controls by
 * their colour and clicking where they were found.
 */
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The layout check on small windows built with the editor's own skins and
// font: each fault it exists to find, and the layouts it must let pass; and
// the widgets whose look it cannot judge alone (open drop lists, the tree's
// expand controls) on the pixels they draw.
#include "gui/combobox.h"
#include "gui/listbox.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/treeview.h"
#include "gui/window.h"
#include "layoutcheck.h"
#include "output.h"
#include "screen.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture with a SceneEditor as host, whose gui the tests parse their markup into. Each test puts
// one window there at a time and deletes it itself.
class LayoutCheckGL : public editortest::EditorWindowTest {
protected:
    // Other numbers here lean on this size: a window moved to x = 500 is off the screen because
    // the screen is 400 wide, and the grabbed frames are 400 x 300 too.
    LayoutCheckGL() : EditorWindowTest(400, 300) {}
    void SetUp() override {
        EditorWindowTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this test
        // the lines below would run on a half-made fixture.
        if (HasFatalFailure()) return;
        state.addComponent(host = new editor::SceneEditor());
        // Holds back what is printed while it is in scope, here for the rest of SetUp.
        OutputCapture quiet;
        host->setActive(true);
        // The gui is looked for after activation, and window() uses it without a further null
        // test.
        ASSERT_NE(host->getGUI(), nullptr);
    }
    // A 200 x 150 window at (20, 20) holding the given widgets, after the given templates
    gui::Widget* window(const std::string& body, const std::string& templates = "") {
        // The template text stands ahead of the window that uses it. The name "w" is the same in
        // every call, so a caller deletes its window before asking for the next, or the lookup
        // below could meet two of that name.
        const std::string text = "<gui>" + templates +
                                 "<widget template=\"window\" name=\"w\" rect=\"20 20 200 150\">" + body +
                                 "</widget></gui>";
        gui::Root* root = host->getGUI();
        OutputCapture quiet;
        // Skins are not among the flags: a test that wants its own skins parses them beforehand in
        // a separate call.
        root->parse(text.c_str(), root->getRootWidget(), gui::Root::LOAD_WIDGETS | gui::Root::LOAD_TEMPLATES);
        // Tests assert that the result is not null before using it, so that markup that failed to
        // load stops the test there.
        return root->getNamedWidget("w");
    }
};

// Most faults stand beside a near twin that must pass, so a check that is too strict fails here as
// surely as one that is too lax. The same "-0.577" passes in a box 60 px wide and is reported in
// one of 40 px.
TEST_F(LayoutCheckGL, FindsEachKindOfUnreadableWidgetAndPassesReadableOnes) {
    // One window body and the text its findings must contain. The text is a fragment, so a case
    // need not spell out measured pixel counts.
    struct Case {
        const char* what;
        const char* body;
        const char* finding; // empty: the window is readable
    };
    // Some cases turn on position rather than size. The label at y = 125 ends at 145, inside the
    // 150 px window but past its client area. The number box at x = 168 would end at 228 in a
    // window 200 px wide, which leaves it at most 32 of its 60 px. The "Wireframe" label fits its
    // own panel, so its fault shows once the panel's place at y = 200 is counted in. A tip holding
    // the full text excuses a cut caption, but not an empty one.
    const Case cases[] = {
        {"a label that fits", R"(<widget class="Label" skin="panel" rect="4 4 120 20" caption="Name"/>)", ""},
        {"a label with no room", R"(<widget class="Label" skin="panel" rect="4 4 0 20" caption="Name"/>)",
         "too small to show its content"},
        {"a label one pixel high", R"(<widget class="Label" skin="panel" rect="4 4 120 1" caption="Name"/>)",
         "too small to show its content"},
        {"an image with no room", R"(<widget template="icon" rect="4 4 16 0" image="up"/>)",
         "too small to show its content"},
        {"an empty label with no room", R"(<widget class="Label" skin="panel" rect="4 4 0 20" caption=""/>)", ""},
        {"a hidden label with no room",
         R"(<widget class="Label" skin="panel" rect="4 4 0 20" caption="Name" visible="0"/>)", ""},
        {"a caption wider than its label",
         R"(<widget class="Label" skin="panel" rect="4 4 30 20" caption="terrain_grass.png"/>)",
         "\"terrain_grass.png\" is"},
        {"a label that says it clips",
         R"(<widget class="Label" skin="panel" rect="4 4 30 20" caption="terrain_grass.png"
                    tip="terrain_grass.png"/>)",
         ""},
        {"three lines in one line's height",
         R"(<widget class="Label" skin="panel" rect="4 4 120 16" caption="Door.png&#10;Type&#10;Path"/>)", "3 line(s)"},
        {"three lines with room", R"(<widget class="Label" skin="panel" rect="4 4 120 60" caption="a&#10;b&#10;c"/>)",
         ""},
        {"a text box narrower than its text, which it scrolls",
         R"(<widget template="editbox" rect="4 4 30 20" text="terrain_grass.png"/>)", ""},
        {"a box below the client area", R"(<widget skin="panel" rect="4 300 50 20"/>)", "wholly outside"},
        {"a box right of the client area", R"(<widget skin="panel" rect="400 4 50 20"/>)", "wholly outside"},
        {"a label cut to one row by the window",
         R"(<widget class="Label" skin="panel" rect="4 125 120 20" caption="Depth Offset"/>)", "cut off to"},
        {"a label deep in a panel that sits outside",
         R"(<widget skin="none" rect="4 200 100 40"><widget class="Label" skin="panel" rect="0 0 90 20"
                    caption="Wireframe"/></widget>)",
         "cut off to"},
        {"a header button whose caption part is cut",
         R"(<widget template="expandproperty" caption="Textures" rect="4 4 40 20"/>)", "\"Textures\" is"},
        {"a header button with room", R"(<widget template="expandproperty" caption="Textures" rect="4 4 190 20"/>)",
         ""},
        {"a shortened label that shows nothing of its text",
         R"(<widget class="Label" skin="panel" rect="4 4 30 20" caption="" tip="terrain_grass.png"/>)",
         "shows nothing of \"terrain_grass.png\""},
        {"a button caption at the small font",
         R"(<widget template="button" rect="4 4 20 20" caption="&lt;" fontsize="12"/>)", ""},
        {"a button caption shrunk to a smudge",
         R"(<widget template="button" rect="4 4 14 14" caption="&lt;" fontsize="7"/>)",
         "caption \"<\" drawn at 7 px, too small to read"},
        {"the outliner's clear-filter button, small by design",
         R"(<widget template="button" name="clearfilter" rect="4 4 14 14" caption="&lt;" fontsize="7"/>)", ""},
        {"a number with room", R"(<widget template="spinboxf" rect="4 4 60 20" min="-1" value="-0.577"/>)", ""},
        {"a number under its box's arrows", R"(<widget template="spinboxf" rect="4 4 40 20" min="-1" value="-0.577"/>)",
         "number \"-0.577\" needs"},
        {"a number box running out of the window",
         R"(<widget template="spinboxf" rect="168 4 60 20" min="-1" value="-0.577"/>)", "number \"-0.577\" needs"},
        {"scrolled content with its bars",
         R"(<widget template="scrollpane" rect="0 0 150 100"><widget skin="none" rect="0 0 300 300">
              <widget class="Label" skin="panel" rect="200 250 90 20" caption="Far"/></widget></widget>)",
         ""},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share the same expectations below.
        SCOPED_TRACE(c.what);
        gui::Widget* w = window(c.body);
        ASSERT_NE(w, nullptr);
        // The editor runs once between parsing and checking, so the findings are about a window
        // that has been through a step.
        step();
        const std::vector<std::string> found = layoutcheck::problems(w);
        // The findings are joined so that the expected text may come from any of them, and so that
        // a failure prints the whole list.
        std::string all;
        for (const std::string& s : found) all += s + "\n";
        // A readable case allows no finding at all, whereas a faulty one needs its own finding and
        // tolerates others beside it.
        if (!c.finding[0])
            EXPECT_TRUE(found.empty()) << all;
        else
            EXPECT_NE(all.find(c.finding), std::string::npos) << all;
        // Frees the name "w" for the next case.
        delete w;
    }
}

// Content larger than its view is a fault when no bar leads to the rest. Two panes of equal size
// get the same 300 x 300 content, one after the other, so the bars are what sets them apart.
TEST_F(LayoutCheckGL, ScrolledContentNeedsABarToReachIt) {
    // The same content in a pane with the usual bars, and in one whose
    // template has none
    gui::Widget* w = window(R"(<widget template="scrollpane" name="pane" rect="0 0 90 100"/>
                               <widget template="barepane" name="bare" rect="100 0 90 100"/>)",
                            R"(<template name="barepane" class="Scrollpane" skin="panel" rect="0 0 90 100">
                                 <widget name="_client" rect="0 0 90 100" anchor="lrtb"/></template>)");
    ASSERT_NE(w, nullptr);
    gui::Root* root = host->getGUI();
    auto* pane = root->getWidget<gui::Scrollpane>("pane");
    auto* bare = root->getWidget<gui::Scrollpane>("bare");
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(bare, nullptr);
    // The pane with bars is enlarged first, while the other still has its original client size, so
    // the readable result below speaks for the bars alone.
    pane->setClientSize(300, 300);
    step();
    EXPECT_TRUE(layoutcheck::readable(w));
    bare->setClientSize(300, 300);
    step();
    const std::vector<std::string> found = layoutcheck::problems(w);
    // Fatal, because both entries are indexed below. The message guards against an empty list for
    // the same reason. Two findings, both naming "bare", also show that the pane with bars still
    // adds none.
    ASSERT_EQ(found.size(), 2u) << (found.empty() ? "" : found[0]);
    // The width finding comes before the height one, and the test relies on that order.
    EXPECT_NE(found[0].find("\"bare\": content 300 px wide in a view"), std::string::npos) << found[0];
    EXPECT_NE(found[1].find("\"bare\": content 300 px high in a view"), std::string::npos) << found[1];
    delete w;
}

TEST_F(LayoutCheckGL, AWindowOffTheScreenOrHiddenIsUnreadable) {
    gui::Widget* w = window(R"(<widget class="Label" skin="panel" rect="4 4 120 20" caption="Name"/>)");
    ASSERT_NE(w, nullptr);
    // Past the right edge of the 400 px screen, though the window's own content is still in order.
    w->setPosition(500, 20);
    step();
    EXPECT_FALSE(layoutcheck::readable(w));
    // Moved back on screen before it is hidden, so that being hidden is the one fault left and
    // exactly one finding is expected.
    w->setPosition(20, 20);
    w->setVisible(false);
    const std::vector<std::string> found = layoutcheck::problems(w);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("hidden"), std::string::npos) << found[0];
    delete w;
}

// An open drop list is checked with its combo box: as wide as the field,
// every item whole, and covering what lies behind it
TEST_F(LayoutCheckGL, FindsAnOpenDropListThatCannotBeRead) {
    // Like the first table, with a size to force on the list once it is open. One number serves
    // both axes: 150 sets the width and keeps the height, -30 sets the height to 30 and keeps the
    // width.
    struct Case {
        const char* what;
        const char* body;
        int listWidth;       // forced on the open list (negative: its height); 0 leaves it as opened
        const char* finding; // empty: readable
    };
    // "Back Face Culling" is both the longer item and the last one, so it is the item named when a
    // list is too narrow and when it is too short.
    const char* const items = "<item>Double Sided</item><item>Back Face Culling</item>";
    // The two -30 cases differ in their template: a list with a scroll bar is reported for having
    // to scroll, while the one without is reported for cutting its last item.
    const Case cases[] = {
        {"a drop list opened under its field", R"(<widget template="droplist" name="c" rect="4 4 180 20">%s</widget>)",
         0, ""},
        {"a narrow drop list with short items", R"(<widget template="droplist" name="c" rect="4 4 60 20">
            <item>On</item><item>Off</item></widget>)",
         0, ""},
        {"a narrow field whose list grows to its widest item",
         R"(<widget template="droplist" name="c" rect="4 4 60 20">%s</widget>)", 0, ""},
        {"a list narrower than its field", R"(<widget template="droplist" name="c" rect="4 4 180 20">%s</widget>)", 150,
         "150 px wide under a field of 180 px"},
        {"a list that cuts an item", R"(<widget template="droplist" name="c" rect="4 4 60 20">%s</widget>)", 80,
         "item \"Back Face Culling\" is"},
        {"a list that has to scroll for its last item",
         R"(<widget template="droplist" name="c" rect="4 4 180 20">%s</widget>)", -30, "px of rows with room for all"},
        {"a list that cuts its last item", R"(<widget template="barelist" name="c" rect="4 4 180 20">%s</widget>)", -30,
         "last item \"Back Face Culling\" ends"},
        {"a list that lets text behind show through",
         R"(<widget template="clearlist" name="c" rect="4 4 180 20">%s</widget>)", 0, "see-through"},
    };
    // Drop lists whose list has the translucent skin of panels, or no scroll bar
    const std::string templates = R"(<template name="clearlist" class="Combobox" skin="panel" rect="0 0 120 20">
        <widget class="Label" name="_text" skin="listitem" rect="4 0 100 20" anchor="lrtb"/>
        <widget name="_list" template="listbox" rect="0 20 120 120" visible="0"/></template>
      <template name="barelist" class="Combobox" skin="panel" rect="0 0 120 20">
        <widget class="Label" name="_text" skin="listitem" rect="4 0 100 20" anchor="lrtb"/>
        <widget name="_list" class="Listbox" skin="dropdown" rect="0 20 120 120" visible="0"/></template>)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = c.body;
        // Puts the shared items in place of the first "%s". The case with its own short items has
        // no such mark and is used as written.
        if (const size_t at = body.find("%s"); at != std::string::npos) body.replace(at, 2, items);
        gui::Widget* w = window(body, templates);
        ASSERT_NE(w, nullptr);
        auto* combo = host->getGUI()->getWidget<gui::Combobox>("c");
        ASSERT_NE(combo, nullptr);
        step();
        combo->showList();
        ASSERT_TRUE(combo->isListOpen());
        gui::Listbox* list = combo->getList();
        // The size is forced after showList(), because opening gives the list a size of its own,
        // as the case that grows to its widest item expects.
        if (c.listWidth > 0) list->setSize(c.listWidth, list->getSize().y);
        if (c.listWidth < 0) list->setSize(list->getSize().x, -c.listWidth);
        // A second step, so that the check sees the open list at its forced size.
        step();
        const std::vector<std::string> found = layoutcheck::problems(w);
        std::string all;
        for (const std::string& f : found) all += f + "\n";
        if (!c.finding[0])
            EXPECT_TRUE(found.empty()) << all;
        else
            EXPECT_NE(all.find(c.finding), std::string::npos) << all;
        // Closed before the delete, since the combo box is part of the window and its pointer is
        // dead afterwards.
        combo->hideList();
        delete w;
    }
}

// The tree's expand controls: shown on every row with children, one look
// for expanded and another for collapsed, and a click where one is drawn
// expands or collapses its row
TEST_F(LayoutCheckGL, TreeExpandControlsShowWhereTheyAreClicked) {
    gui::Widget* w = window(R"(<widget template="tree" name="tree" rect="4 4 180 100" anchor="lrtb"/>)");
    ASSERT_NE(w, nullptr);
    auto* tree = host->getGUI()->getWidget<gui::TreeView>("tree");
    ASSERT_NE(tree, nullptr);
    // With the root hidden, its children are the top rows. "Open" and "Shut" then sit at the same
    // depth, which lets their controls be compared pixel for pixel.
    tree->setShowRoot(false);
    // One row of each kind: expanded with a child, without children, and collapsed with a child.
    gui::TreeNode* open = new gui::TreeNode("Open");
    gui::TreeNode* leaf = new gui::TreeNode("Leaf");
    gui::TreeNode* shut = new gui::TreeNode("Shut");
    tree->getRootNode()->add(open);
    open->add(new gui::TreeNode("Inside"));
    tree->getRootNode()->add(leaf);
    tree->getRootNode()->add(shut);
    shut->add(new gui::TreeNode("Hidden"));
    open->expand(true);
    step();

    // The control of a row: the light pixels left of its row widget (lines
    // are grey, text starts in the row widget), as offsets from the row's
    // top left corner
    using Pixels = std::set<std::pair<int, int>>;
    // Offsets rather than screen positions are stored, so controls from different rows or frames
    // compare equal when they look alike: a light pixel 3 right of the client edge and 5 below the
    // row's top becomes (3, 5). The layout is updated first so that the row's rectangle is
    // current, and a node without a row widget gives an empty set.
    auto control = [&](const screen::Frame& f, gui::TreeNode* node) {
        Pixels found;
        tree->updateLayout();
        const gui::Widget* row = node->getItem();
        if (!row) return found;
        const Rect r = row->getAbsoluteRect();
        const int left = tree->getAbsoluteClientRect().x;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = left; x < r.x; ++x) {
                const screen::Frame::Colour c = f.at(x, y);
                // All three channels must pass 200, which keeps the grey connecting lines out of
                // the set.
                if (c.r > 200 && c.g > 200 && c.b > 200) found.insert({x - left, y - r.y});
            }
        return found;
    };
    // Middle of the pixels' bounding box, moved to the screen by origin: columns 4 to 12 give 8.
    // The starting bounds lie far outside the screen so that the first pixel replaces all four.
    // For an empty set they cancel out and the result is origin itself.
    auto centre = [](const Pixels& p, const Point& origin) {
        int x0 = 1 << 20, y0 = x0, x1 = -x0, y1 = -x0;
        for (const auto& [x, y] : p)
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        return origin + Point((x0 + x1) / 2, (y0 + y1) / 2);
    };
    auto frame = [&](const char* name = nullptr) {
        return screen::grab(
            400, 300, [&] { state.drawComponents(); }, name);
    };
    // The same corner control() measures from, so adding it turns stored offsets back into screen
    // positions. The node must have a row widget, as getItem() is used without a test.
    auto origin = [&](gui::TreeNode* node) {
        return Point(tree->getAbsoluteClientRect().x, node->getItem()->getAbsoluteRect().y);
    };

    screen::Frame f = frame("widgets-tree.png");
    // Both sets come from one frame, before any click, and serve as the reference looks for the
    // rest of the test.
    const Pixels expanded = control(f, open), collapsed = control(f, shut);
    // The two minimum counts give the inequality below its meaning: a control that was not drawn
    // at all would also differ from one that was.
    EXPECT_GE(expanded.size(), 10u) << "an expanded row shows its control";
    EXPECT_GE(collapsed.size(), 10u) << "a collapsed row shows its control";
    EXPECT_NE(expanded, collapsed) << "expanded and collapsed rows look alike";
    EXPECT_TRUE(control(f, leaf).empty()) << "a row without children has no control";
    EXPECT_TRUE(layoutcheck::readable(w));

    // Clicked where it shows, the collapsed one opens and looks expanded
    click(centre(collapsed, origin(shut)));
    EXPECT_TRUE(shut->isExpanded());
    f = frame();
    // Exact equality: the control must have the expanded shape at the same offsets, not merely
    // have changed.
    EXPECT_EQ(control(f, shut), expanded);
    // The pixels from the first frame still serve here, because "Open" is the top row and
    // expanding "Shut" below it does not move it.
    click(centre(expanded, origin(open)));
    EXPECT_FALSE(open->isExpanded());
    f = frame();
    EXPECT_EQ(control(f, open), collapsed);
    // A click on the row's text selects and leaves the row as it was
    click(editortest::centre(shut->getItem()));
    // The row was expanded by the earlier click on its control, so a text click that toggled rows
    // would show here as a collapsed one.
    EXPECT_TRUE(shut->isExpanded());
    EXPECT_TRUE(shut->isSelected());
    delete w;
}

// What a skin drawn short of its widget, a bar left showing and a label's
// text run past its edge do to the user: descenders lost off a caption's
// bar, a last item cut by its list's frame, a scroll bar with nothing to
// scroll, text drawn under the box beside it
TEST_F(LayoutCheckGL, FindsTextOffItsBackUnderASiblingAndBarsNothingNeeds) {
    // The editor's bar and drop-list images, with skin rectangles 2 px past
    // their 14 and 8 px images, as the editor's skins once had them
    const std::string skins = R"(<gui><skin name="shortbar"><image file="nodetitle"/>
          <state coord="0 0 16 16" border="6" colour="#ff101830"/><font name="helvetica" size="14" align="left middle"/>
        </skin>
        <skin name="shortdrop"><image file="dropdown"/>
          <state coord="0 0 10 10" border="4" colour="#ffffffff" backcolour="#ffffffff" offset="4 2"/>
          <font name="helvetica" size="14"/></skin></gui>)";
    {
        OutputCapture quiet;
        // Skins alone are loaded, so no parent widget is given. This has to come before the
        // windows and templates that name "shortbar" and "shortdrop".
        host->getGUI()->parse(skins.c_str(), nullptr, gui::Root::LOAD_SKINS);
    }
    const std::string templates = R"(<template name="shortlist" class="Combobox" skin="panel" rect="0 0 120 20">
          <widget class="Label" name="_text" skin="listitem" rect="4 0 100 20" anchor="lrtb"/>
          <widget name="_list" template="listbox" skin="shortdrop" rect="0 20 120 120" visible="0"/></template>)";
    const char* const blend = "<item>None</item><item>Alpha Blend</item><item>Additive</item><item>Multiply</item>";
    // Besides the markup, a case can open its drop list or force a scroll bar into view. A body
    // that sets one of these flags must name the widget it acts on "c" or "l".
    struct Case {
        const char* what;
        const char* body;
        bool open;           // open the drop list "c"
        bool showBar;        // show the scroll bar of the list "l"
        const char* finding; // empty: readable
    };
    // The last pair shows the limit of a tip: it excuses a label that clips its own text, but not
    // text that runs under a neighbour. The label of 60 px ends exactly where its checkbox starts,
    // while the readable one has 120 px and a 2 px gap.
    const Case cases[] = {
        {"a caption on a bar drawn whole",
         R"(<widget class="Button" skin="nodebar" rect="0 0 190 20" caption="PuzzleMetal_n.png"/>)", false, false, ""},
        {"a caption on a bar drawn short",
         R"(<widget class="Button" skin="shortbar" rect="0 0 190 20" caption="PuzzleMetal_n.png"/>)", false, false,
         "\"PuzzleMetal_n.png\" ends 1 px below the back its skin draws"},
        {"a drop list drawn whole", R"(<widget template="droplist" name="c" rect="4 4 180 20">%s</widget>)", true,
         false, ""},
        {"a drop list whose frame cuts its last item",
         R"(<widget template="shortlist" name="c" rect="4 4 180 20">%s</widget>)", true, false,
         "last item \"Multiply\" ends"},
        {"a list that needs no bar", R"(<widget template="listbox" name="l" rect="4 4 180 100">%s</widget>)", false,
         false, ""},
        {"a list showing a bar for four items", R"(<widget template="listbox" name="l" rect="4 4 180 100">%s</widget>)",
         false, true, "scroll bar shown with nothing to scroll"},
        {"a name beside its box",
         R"(<widget skin="none" rect="4 4 180 18"><widget class="Label" skin="listitem" rect="0 0 120 18"
              caption="Debug Geometry"/><widget template="checkbox" rect="122 0 18 18"/></widget>)",
         false, false, ""},
        {"a name under its box, even one that says it clips",
         R"(<widget skin="none" rect="4 4 180 18"><widget class="Label" skin="listitem" rect="0 0 60 18"
              caption="Debug Geometry" tip="Debug Geometry"/><widget template="checkbox" rect="60 0 18 18"/></widget>)",
         false, false, "\"Debug Geometry\" runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = c.body;
        if (const size_t at = body.find("%s"); at != std::string::npos) body.replace(at, 2, blend);
        gui::Widget* w = window(body, templates);
        ASSERT_NE(w, nullptr);
        step();
        // Null in the cases without a combo box, so it is asserted only where the list is to be
        // opened.
        auto* combo = host->getGUI()->getWidget<gui::Combobox>("c");
        if (c.open) {
            ASSERT_NE(combo, nullptr);
            combo->showList();
            ASSERT_TRUE(combo->isListOpen());
        }
        auto* list = host->getGUI()->getWidget<gui::Listbox>("l");
        // Looked at before the bar is forced on, which shows that the list hides it unaided and
        // that the fault in the next case comes from the test.
        if (list) { EXPECT_FALSE(list->getScrollbar()->isVisible()) << "four items need no bar"; }
        if (c.showBar) list->getScrollbar()->setVisible(true);
        // Another step after opening the list or showing the bar, so that the check meets the
        // changed window.
        step();
        const std::vector<std::string> found = layoutcheck::problems(w);
        std::string all;
        for (const std::string& f : found) all += f + "\n";
        if (!c.finding[0])
            EXPECT_TRUE(found.empty()) << all;
        else
            EXPECT_NE(all.find(c.finding), std::string::npos) << all;
        if (c.open) combo->hideList();
        delete w;
    }

    // A window caption with descenders and an underscore, drawn
    gui::Widget* w = window(R"(<widget class="Label" skin="panel" rect="4 4 120 20" caption="Jumpy"/>)");
    ASSERT_NE(w, nullptr);
    // The caption belongs to the window and not to the widgets inside it, so the plain widget is
    // cast to reach setCaption().
    gui::Window* frame = gui::Widget::cast<gui::Window>(w);
    ASSERT_NE(frame, nullptr);
    frame->setCaption("PuzzleMetal_n.png");
    step();
    EXPECT_TRUE(layoutcheck::readable(w));
    // Saves a picture under this name and asserts nothing about it; the verdict on the caption is
    // the readable() check above.
    screen::grab(
        400, 300, [&] { state.drawComponents(); }, "gui-caption.png");
    delete w;
}

} // namespace
