#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The layout check on small windows built with the editor's own skins and
// font: each fault it exists to find, and the layouts it must let pass.
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "layoutcheck.h"
#include "output.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"

#include <string>
#include <vector>

namespace {

class LayoutCheckGL : public editortest::EditorWindowTest {
protected:
    LayoutCheckGL() : EditorWindowTest(400, 300) {}
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        state.addComponent(host = new editor::SceneEditor());
        OutputCapture quiet;
        host->setActive(true);
        ASSERT_NE(host->getGUI(), nullptr);
    }
    // A 200 x 150 window at (20, 20) holding the given widgets, after the given templates
    gui::Widget* window(const std::string& body, const std::string& templates = "") {
        const std::string text = "<gui>" + templates +
                                 "<widget template=\"window\" name=\"w\" rect=\"20 20 200 150\">" + body +
                                 "</widget></gui>";
        gui::Root* root = host->getGUI();
        OutputCapture quiet;
        root->parse(text.c_str(), root->getRootWidget(), gui::Root::LOAD_WIDGETS | gui::Root::LOAD_TEMPLATES);
        return root->getNamedWidget("w");
    }
};

TEST_F(LayoutCheckGL, FindsEachKindOfUnreadableWidgetAndPassesReadableOnes) {
    struct Case {
        const char* what;
        const char* body;
        const char* finding; // empty: the window is readable
    };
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
        {"scrolled content with its bars",
         R"(<widget template="scrollpane" rect="0 0 150 100"><widget skin="none" rect="0 0 300 300">
              <widget class="Label" skin="panel" rect="200 250 90 20" caption="Far"/></widget></widget>)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui::Widget* w = window(c.body);
        ASSERT_NE(w, nullptr);
        step();
        const std::vector<std::string> found = layoutcheck::problems(w);
        std::string all;
        for (const std::string& s : found) all += s + "\n";
        if (!c.finding[0])
            EXPECT_TRUE(found.empty()) << all;
        else
            EXPECT_NE(all.find(c.finding), std::string::npos) << all;
        delete w;
    }
}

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
    pane->setClientSize(300, 300);
    step();
    EXPECT_TRUE(layoutcheck::readable(w));
    bare->setClientSize(300, 300);
    step();
    const std::vector<std::string> found = layoutcheck::problems(w);
    ASSERT_EQ(found.size(), 2u) << (found.empty() ? "" : found[0]);
    EXPECT_NE(found[0].find("\"bare\": content 300 px wide in a view"), std::string::npos) << found[0];
    EXPECT_NE(found[1].find("\"bare\": content 300 px high in a view"), std::string::npos) << found[1];
    delete w;
}

TEST_F(LayoutCheckGL, AWindowOffTheScreenOrHiddenIsUnreadable) {
    gui::Widget* w = window(R"(<widget class="Label" skin="panel" rect="4 4 120 20" caption="Name"/>)");
    ASSERT_NE(w, nullptr);
    w->setPosition(500, 20);
    step();
    EXPECT_FALSE(layoutcheck::readable(w));
    w->setPosition(20, 20);
    w->setVisible(false);
    const std::vector<std::string> found = layoutcheck::problems(w);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("hidden"), std::string::npos) << found[0];
    delete w;
}

} // namespace
