// Tabbed panes, folds and windows, case by case: layouts that went wrong once,
// each in the smallest file that shows it, with the editor's own templates
// (their skins and fonts left out). What they check: exactly the selected
// tab's page shows and exactly its tab is selected; a child stretched with its
// parent stays inside it and no size goes below nothing; a fold, a resize or
// a grip drag followed by its inverse leaves every rectangle as it was.
#include "gui/button.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/table.h"
#include "gui/treeview.h"
#include "gui/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using gui::Button;
using gui::CollapsePane;
using gui::Root;
using gui::TabbedPane;
using gui::Widget;

namespace {

// The editor's templates as its files give them, less skins and fonts
const char* const TEMPLATES = R"(
  <template name="category" class="CollapsePane" rect="0 0 200 100">
    <widget class="Button" name="_header" rect="0 0 200 20" anchor="lrt"/>
    <widget name="_client" rect="0 20 200 80" anchor="lrtb"/>
  </template>
  <template name="tabbedpane" class="TabbedPane" rect="0 0 200 200">
    <widget name="_tabstrip" rect="0 0 200 22" anchor="lrt" layout="HorizontalLayout" spacing="2">
      <widget class="Button" name="_tab" rect="0 0 60 22"/>
    </widget>
    <widget name="_client" rect="0 22 200 178" anchor="lrtb"/>
  </template>
  <template name="tabswithoutclient" class="TabbedPane" rect="0 0 200 200">
    <widget name="_tabstrip" rect="0 0 200 22" anchor="lrt" layout="HorizontalLayout" spacing="2">
      <widget class="Button" name="_tab" rect="0 0 60 22"/>
    </widget>
  </template>
  <template name="window" class="Window" rect="0 0 300 300">
    <widget class="Button" name="_caption" rect="0 0 300 20" anchor="lrt"/>
    <widget class="Button" name="_close" rect="280 2 16 16" anchor="rt" caption="x"/>
    <widget name="_client" rect="2 22 296 276" anchor="lrtb"/>
    <widget name="_sizebr" rect="288 288 12 12" anchor="rb"/>
  </template>
  <template name="vscroll" class="Scrollbar" rect="0 0 14 100" orientation="vertical">
    <widget class="Button" name="_dec" rect="0 0 14 14"/>
    <widget class="Button" name="_inc" rect="0 86 14 14" anchor="lb"/>
    <widget name="_track" rect="0 14 14 72" anchor="ltb"><widget name="_block" rect="1 0 12 20"/></widget>
  </template>
  <template name="hscroll" class="Scrollbar" rect="0 0 100 14" orientation="horizontal">
    <widget class="Button" name="_dec" rect="0 0 14 14"/>
    <widget class="Button" name="_inc" rect="86 0 14 14" anchor="rt"/>
    <widget name="_track" rect="14 0 72 14" anchor="lrt"><widget name="_block" rect="0 1 20 12"/></widget>
  </template>
  <template name="scrollpane" class="Scrollpane" rect="0 0 200 200">
    <widget name="_client" rect="0 0 186 186" anchor="lrtb"/>
    <widget name="_vscroll" template="vscroll" rect="186 0 14 186" anchor="rtb"/>
    <widget name="_hscroll" template="hscroll" rect="0 186 186 14" anchor="lrb"/>
  </template>
  <template name="tree" class="TreeView" rect="0 0 200 200">
    <widget name="_client" rect="0 0 186 200" anchor="lrtb"/>
    <widget class="Button" name="_expand" rect="2 2 14 14"/>
    <widget name="_item" rect="0 0 186 18" anchor="lr" tangible="0">
      <widget class="Label" name="_0" rect="18 0 168 18" anchor="lrtb" tangible="0"/>
    </widget>
  </template>)";

std::string text(const Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}
std::string text(const Point& p) { return std::to_string(p.x) + " x " + std::to_string(p.y); }

// A gui file's widgets in a host at 10,10 of the given size
struct Host {
    Root root{1000, 800};
    Widget* host = nullptr;

    Host(const std::string& widgets, Point size = Point(400, 300), const std::string& templates = "") {
        const std::string file = "<gui>" + std::string(TEMPLATES) + templates + "<widget name='host' rect='10 10 " +
                                 std::to_string(size.x) + " " + std::to_string(size.y) + "'>" + widgets +
                                 "</widget></gui>";
        root.parse(file.c_str());
        host = root.getNamedWidget("host");
    }
    template<class T = Widget> T* get(const char* name) const { return root.getWidget<T>(name); }

    // A press and release at the middle of w, as the pointer gives them
    void click(const Widget* w) {
        const Rect r = w->getAbsoluteRect();
        const Point at(r.x + r.width / 2, r.y + r.height / 2);
        root.mouseEvent(at, 0, 0);
        root.mouseEvent(at, 1, 0);
        root.mouseEvent(at, 0, 0);
    }
    void clickHeader(const char* fold) { click(get(fold)->findTemplateWidget("_header")); }

    // Pressed at the grip's middle, moved by `by` in two steps and let go
    void dragGrip(const char* window, Point by) {
        const Rect r = get(window)->findTemplateWidget("_sizebr")->getAbsoluteRect();
        const Point from(r.x + r.width / 2, r.y + r.height / 2);
        root.mouseEvent(from, 0, 0);
        root.mouseEvent(from, 1, 0);
        root.mouseEvent(from + Point(by.x / 2, by.y / 2), 1, 0);
        root.mouseEvent(from + by, 1, 0);
        root.mouseEvent(from + by, 0, 0);
    }

    // Every widget's rectangle and visibility under the host, one a line
    std::string shape() const {
        std::string s;
        std::function<void(const Widget*, const std::string&)> walk = [&](const Widget* w, const std::string& at) {
            s += at + (w->getName()[0] ? w->getName() : "?") + " " + text(w->getRect()) +
                 (w->isVisible() ? "" : " hidden") + "\n";
            for (int i = 0; i < w->getTemplateCount(); ++i) walk(w->getTemplateWidget((unsigned)i), at + "  ");
            // Children in a client part were walked with the part
            if (w->getClient() == w)
                for (const Widget* child : *w) walk(child, at + "  ");
        };
        walk(host, "");
        return s;
    }
};

// ---- tabs ----

// Where the selection went wrong: the first page shown and the first tab
// selected that should not be, or the other way round, and a current index
// that names no shown page
std::string selectionFault(const TabbedPane* pane) {
    const int current = pane->getCurrentIndex();
    if (current >= pane->getPageCount()) return "the current index " + std::to_string(current) + " names no page";
    for (int i = 0; i < pane->getPageCount(); ++i) {
        const std::string page = std::string("page ") + pane->getPageName(i);
        if (pane->getPage(i)->isVisible() != (i == current))
            return page + (i == current ? " is hidden, though selected" : " is shown, though not selected");
        const Button* tab = pane->getTab(i);
        if (tab && tab->isSelected() != (i == current))
            return page + (i == current ? "'s tab is not selected" : "'s tab is selected, though not its page");
    }
    return "";
}

// Pages a, b and c; one selected, a page added somewhere and taken out again
TEST(TabbedPaneCases, AddingAndRemovingTabsKeepsTheSelectionOnItsPage) {
    const struct Case {
        const char* what;
        const char* selected;
        int addAt; // -1 appends
        const char* removed;
        const char* after; // the page selected in the end, null for none
    } cases[] = {
        {"added before the selection, then removed", "a", 0, "new", "a"},
        {"added before a later selection, then removed", "b", 0, "new", "b"},
        {"added at the selection, then removed", "b", 1, "new", "b"},
        {"added after the selection, then removed", "a", 1, "new", "a"},
        {"appended, then removed", "c", -1, "new", "c"},
        {"added, then a page before the selection removed", "c", 3, "a", "c"},
        {"added, then the selection removed", "b", 0, "b", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h("<widget name='tabs' template='tabbedpane' rect='0 0 300 200'>"
               "<widget name='a'/><widget name='b'/><widget name='c'/></widget>");
        auto* pane = h.get<TabbedPane>("tabs");
        ASSERT_NE(pane, nullptr);
        h.click(pane->getTab(pane->getPageIndex(c.selected)));
        if (pane->getCurrentIndex() == 0) h.click(pane->getTab(0)); // already selected: nothing
        ASSERT_STREQ(pane->getCurrentName(), c.selected);
        ASSERT_EQ(selectionFault(pane), "") << "at the start";

        pane->addTab("new", nullptr, c.addAt);
        EXPECT_STREQ(pane->getCurrentName(), c.selected) << "the selection moved with the page added";
        EXPECT_EQ(selectionFault(pane), "") << "after the page was added";
        pane->removeTab(c.removed, true);
        if (c.after)
            EXPECT_STREQ(pane->getCurrentName(), c.after) << "the selection moved with the page removed";
        else
            EXPECT_EQ(pane->getCurrentIndex(), -1) << "the removed selection leaves none";
        EXPECT_EQ(selectionFault(pane), "") << "after the page was removed";

        // Each tab pressed shows its page alone
        for (int i = pane->getPageCount(); i-- > 0;) {
            h.click(pane->getTab(i));
            EXPECT_EQ(pane->getCurrentIndex(), i) << "a press on tab " << i;
            EXPECT_EQ(selectionFault(pane), "") << "after a press on tab " << i;
        }
    }
}

// Pages a, b and c, one selected, one of them taken out without removeTab:
// through the pane's own remove, by itself, or deleted. The tabbed pane kept
// the current index and every tab, so that it named no page or the wrong
// one, and tabs showed the captions of the pages before them. The page goes
// with its tab, as removeTab takes it.
TEST(TabbedPaneCases, APageTakenOutAnyWayGoesWithItsTab) {
    enum How { PANE_REMOVE, ITSELF, DELETED };
    const struct Case {
        const char* what;
        How how;
        const char* selected;
        const char* gone;
        const char* after; // the page selected in the end, null for none
    } cases[] = {
        {"the first page deleted, the last selected", DELETED, "c", "a", "c"},
        {"the first page taken out by itself, the last selected", ITSELF, "c", "a", "c"},
        {"the first page taken out by the pane, the last selected", PANE_REMOVE, "c", "a", "c"},
        {"the selected page deleted", DELETED, "b", "b", nullptr},
        {"the selected page taken out by itself", ITSELF, "b", "b", nullptr},
        {"the selected page taken out by the pane", PANE_REMOVE, "b", "b", nullptr},
        {"a page after the selection deleted", DELETED, "a", "c", "a"},
    };
    for (const char* pane : {"tabbedpane", "tabswithoutclient"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pane) + ": " + c.what);
            Host h(std::string("<widget name='tabs' template='") + pane +
                   "' rect='0 0 300 200'><widget name='a'/><widget name='b'/><widget name='c'/></widget>");
            auto* tabs = h.get<TabbedPane>("tabs");
            ASSERT_NE(tabs, nullptr);
            // Pages that are the pane's own children lie over its strip: there
            // the tab is chosen by the call
            const bool ownPages = tabs->getClient() == tabs;
            auto select = [&](int i) { ownPages ? tabs->selectTab(i) : h.click(tabs->getTab(i)); };
            select(tabs->getPageIndex(c.selected));
            ASSERT_STREQ(tabs->getCurrentName(), c.selected);
            Widget* page = tabs->getPage(c.gone);
            switch (c.how) {
            case PANE_REMOVE:
                EXPECT_TRUE(tabs->remove(page));
                delete page;
                break;
            case ITSELF:
                page->removeFromParent();
                delete page;
                break;
            case DELETED:
                delete page;
                break;
            }
            ASSERT_EQ(tabs->getPageCount(), 2);
            EXPECT_EQ(tabs->getPageIndex(c.gone), -1);
            if (c.after) {
                EXPECT_STREQ(tabs->getCurrentName(), c.after) << "the selection stays on its page";
                EXPECT_EQ(tabs->getCurrentPage(), tabs->getPage(c.after));
            } else {
                EXPECT_EQ(tabs->getCurrentIndex(), -1) << "the removed selection leaves none";
                EXPECT_EQ(tabs->getCurrentPage(), nullptr);
            }
            EXPECT_EQ(selectionFault(tabs), "");
            // One tab a page, each with its page's caption, and no other shown
            std::string captions, shown;
            for (int i = 0; i < tabs->getPageCount(); ++i)
                captions += std::string(tabs->getTab(i) ? tabs->getTab(i)->getCaption() : "(none)") + " ";
            const Widget* strip = tabs->findTemplateWidget("_tabstrip");
            for (int i = 0; i < strip->getTemplateCount(); ++i)
                if (auto* tab = Widget::cast<Button>(strip->getTemplateWidget((unsigned)i)); tab && tab->isVisible())
                    shown += std::string(tab->getCaption()) + " ";
            EXPECT_EQ(captions, std::string(tabs->getPageName(0)) + " " + tabs->getPageName(1) + " ")
                << "the pages' tabs";
            EXPECT_EQ(shown, captions) << "the tabs the strip shows";
            // Each tab pressed shows its page alone
            for (int i = tabs->getPageCount(); i-- > 0;) {
                select(i);
                EXPECT_EQ(tabs->getCurrentIndex(), i) << "tab " << i << " chosen";
                EXPECT_EQ(selectionFault(tabs), "") << "tab " << i << " chosen";
            }
        }
}

// A window that is a page rises when pressed, as windows do; among pages that
// would move it past the others, out of its tab's place. The pages keep the
// tabs' order, and windows on a page still rise over one another there.
TEST(TabbedPaneCases, AWindowPageStaysInItsTabsPlaceWhenPressed) {
    const struct Case {
        const char* what;
        const char* part; // pressed there, the window itself for null
    } cases[] = {
        {"the window pressed", nullptr},
        {"its caption pressed", "_caption"},
    };
    for (const char* pane : {"tabbedpane", "tabswithoutclient"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pane) + ": " + c.what);
            Host h(std::string("<widget name='tabs' template='") + pane +
                   "' rect='0 0 300 200'><widget name='a'/><widget name='w' template='window' rect='0 0 200 150'/>"
                   "<widget name='b'><widget name='w1' template='window' rect='0 30 100 100'/>"
                   "<widget name='w2' template='window' rect='60 30 100 100'/></widget></widget>");
            auto* tabs = h.get<TabbedPane>("tabs");
            ASSERT_NE(tabs, nullptr);
            tabs->selectTab("w");
            Widget* window = h.get("w");
            h.click(c.part ? window->findTemplateWidget(c.part) : window);
            std::string order;
            for (int i = 0; i < tabs->getPageCount(); ++i) order += std::string(tabs->getPageName(i)) + " ";
            EXPECT_EQ(order, "a w b ") << "the pages' order after the press";
            EXPECT_STREQ(tabs->getCurrentName(), "w");
            EXPECT_EQ(selectionFault(tabs), "");
            // Each tab chosen shows its page alone
            for (int i = tabs->getPageCount(); i-- > 0;) {
                tabs->selectTab(i);
                EXPECT_EQ(selectionFault(tabs), "") << "tab " << i << " chosen";
            }
            // On a page, the window pressed comes over the other
            tabs->selectTab("b");
            h.click(h.get("w1"));
            EXPECT_EQ(h.get("b")->getWidget(1), h.get("w1")) << "the window pressed on a page is raised";
        }
}

// Without a client part the pages are the pane's own children, given to it
// before its tabs are made: the first one shows, and adding and removing
// keep the selection as with a client part
TEST(TabbedPaneCases, PagesOfAPaneWithoutAClientPartKeepTheSelection) {
    Host h("<widget name='tabs' template='tabswithoutclient' rect='0 0 300 200'>"
           "<widget name='a'/><widget name='b'/><widget name='c'/></widget>");
    auto* pane = h.get<TabbedPane>("tabs");
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->getPageCount(), 3);
    EXPECT_STREQ(pane->getCurrentName(), "a") << "loaded";
    EXPECT_EQ(selectionFault(pane), "") << "loaded";
    pane->selectTab("b");
    pane->addTab("new", nullptr, 0);
    EXPECT_STREQ(pane->getCurrentName(), "b") << "a page added before the selection";
    EXPECT_EQ(selectionFault(pane), "") << "a page added before the selection";
    pane->removeTab("new", true);
    EXPECT_STREQ(pane->getCurrentName(), "b") << "the page removed again";
    EXPECT_EQ(selectionFault(pane), "") << "the page removed again";
}

// A strip given its tabs as buttons of its own, no "_tab" to clone: page i's
// tab is the strip's button i, selected exactly while its page is, as the
// pane loads and as pages come and go
TEST(TabbedPaneCases, TabsTheStripHoldsFollowTheSelection) {
    struct Case {
        const char* name;
        const char* strip; // the buttons of the strip
    };
    const Case cases[] = {
        {"one button, two pages", "<widget class='Button' rect='0 0 40 20'/>"},
        {"two named buttons", "<widget class='Button' name='x' rect='0 0 40 20'/>"
                              "<widget class='Button' name='y' rect='40 0 40 20'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h("<widget name='tabs' template='tp'><widget name='a'/><widget name='b'/></widget>", Point(400, 300),
               std::string("<template name='tp' class='TabbedPane' rect='0 0 200 100'>"
                           "<widget name='_tabstrip' rect='0 0 200 20'>") +
                   c.strip + "</widget><widget name='_client' rect='0 20 200 80'/></template>");
        auto* pane = h.get<TabbedPane>("tabs");
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->getPageCount(), 2);
        EXPECT_EQ(selectionFault(pane), "") << "loaded";
        pane->addTab("new", nullptr, 0);
        EXPECT_EQ(selectionFault(pane), "") << "a page added before the selection";
        pane->removeTab(0, true);
        EXPECT_EQ(selectionFault(pane), "") << "the page removed again";
        pane->selectTab(1);
        EXPECT_EQ(selectionFault(pane), "") << "the second page selected";
    }
}

// The tabs are clones of "_tab" and keep its name. A template whose strip
// comes before the part that holds "_tab" is loaded twice (as a template and
// with the element's own properties), the second time with the tabs in the
// strip: still every tab shows, page i's tab is the i-th, and each one
// selects its own page. Also as the gui fuzz target found it, with a second
// client part and a button of the strip's own named otherwise.
TEST(TabbedPaneCases, ATabTemplateAfterTheStripStaysTheTemplate) {
    struct Case {
        const char* what;
        const char* strip; // the strip's own parts
        const char* after; // parts after the client part that holds "_tab"
    };
    const Case cases[] = {
        {"the strip first", "", ""},
        {"a second client part and a strip button named otherwise",
         "<widget class='Button' name='x' rect='0 0 40 20'/>", "<widget name='_client' rect='0 20 200 80'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h("<widget name='tabs' template='tp'><widget name='a'/><widget name='b'/></widget>", Point(400, 300),
               std::string("<template name='tp' class='TabbedPane' rect='0 0 200 100'><widget name='_tabstrip' "
                           "rect='0 0 200 20'>") +
                   c.strip +
                   "</widget><widget name='_client' rect='0 20 200 80'><widget class='Button' name='_tab' "
                   "rect='0 0 40 20'/></widget>" +
                   c.after + "</template>");
        auto* pane = h.get<TabbedPane>("tabs");
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->getPageCount(), 2);
        EXPECT_EQ(selectionFault(pane), "") << "loaded";
        for (int i : {1, 0}) {
            const Button* tab = pane->getTab(i);
            EXPECT_NE(tab, nullptr) << "page " << i << " has no tab";
            if (!tab) continue;
            EXPECT_TRUE(tab->isVisible()) << "page " << i << "'s tab is hidden";
            h.click(tab);
            EXPECT_EQ(pane->getCurrentIndex(), i) << "a press on tab " << i;
            EXPECT_EQ(selectionFault(pane), "") << "after a press on tab " << i;
        }
    }
}

// Pages given to a pane without a client part before it knows its parts, as
// code that builds one by hand gives them: the first one shows alone
TEST(TabbedPaneCases, PagesGivenBeforeThePartsShowTheFirstAlone) {
    Root root(640, 480);
    auto* pane = new TabbedPane();
    root.getRootWidget()->add(pane);
    pane->setSize(300, 200);
    auto part = [](Widget* parent, Widget* w, const char* name) {
        w->setName(name);
        w->markAsTemplateChild();
        parent->add(w);
        return w;
    };
    Widget* strip = part(pane, new Widget(300, 20), "_tabstrip");
    part(strip, new Button(), "_tab");
    for (const char* name : {"a", "b", "c"}) {
        Widget* page = new Widget();
        page->setName(name);
        pane->add(page);
    }
    pane->initialise(&root, gui::PropertyMap(8));
    ASSERT_EQ(pane->getPageCount(), 3);
    EXPECT_STREQ(pane->getCurrentName(), "a");
    EXPECT_EQ(selectionFault(pane), "");
}

// Pages a tabbed pane holds before it knows its parts, as a file gives them
// to a pane of no template or a copy takes them from its original, whichever
// page shows there: the current page alone shows, and each page selected
// after that alone
TEST(TabbedPaneCases, PagesHeldBeforeThePartsShowTheCurrentAlone) {
    const char* const pages = "<widget name='a'/><widget name='b'/><widget name='c'/>";
    struct Case {
        const char* what;
        std::string pane;
        bool copy; // the pane's copy is checked
        const char* current;
    };
    const Case cases[] = {
        {"a pane of no template",
         std::string("<widget name='tabs' class='TabbedPane' rect='0 0 300 200'>") + pages + "</widget>", false, "a"},
        {"a pane of no template, its tab c",
         std::string("<widget name='tabs' class='TabbedPane' rect='0 0 300 200' tab='c'>") + pages + "</widget>", false,
         "c"},
        {"a copy of a pane showing b",
         std::string("<widget name='tabs' template='tabbedpane' rect='0 0 300 200' tab='b'>") + pages + "</widget>",
         true, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h(c.pane);
        auto* loaded = h.get<TabbedPane>("tabs");
        ASSERT_NE(loaded, nullptr);
        std::unique_ptr<Widget> copy(c.copy ? loaded->clone() : nullptr);
        auto* pane = c.copy ? Widget::cast<TabbedPane>(copy.get()) : loaded;
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->getPageCount(), 3);
        EXPECT_STREQ(pane->getCurrentName(), c.current);
        EXPECT_EQ(selectionFault(pane), "") << "loaded";
        for (int i : {2, 0, 1}) {
            pane->selectTab(i);
            EXPECT_EQ(selectionFault(pane), "") << "page " << i << " selected";
        }
    }
}

// ---- folds ----

// Where a stretched child left its parent, or a size went below nothing: the
// first such widget under w, named by its path
std::string roomFault(const Widget* w, const std::string& path = "") {
    const std::string at = path + "/" + (w->getName()[0] ? w->getName() : "?");
    if (w->getSize().x < 0 || w->getSize().y < 0) return at + " is " + text(w->getSize());
    if (const Widget* p = w->getParent(true); p && w->isVisible()) {
        const Rect r = w->getRect();
        // An extent of nothing shows nothing, wherever it lies
        if ((w->getAnchor() & 15) == Widget::STRETCH && r.width > 0 && (r.x < 0 || r.x + r.width > p->getSize().x))
            return at + " at " + text(r) + " leaves its parent's " + std::to_string(p->getSize().x) + " px across";
        if ((w->getAnchor() >> 4) == Widget::STRETCH && r.height > 0 && (r.y < 0 || r.y + r.height > p->getSize().y))
            return at + " at " + text(r) + " leaves its parent's " + std::to_string(p->getSize().y) + " px down";
    }
    for (int i = 0; i < w->getTemplateCount(); ++i)
        if (std::string f = roomFault(w->getTemplateWidget((unsigned)i), at); !f.empty()) return f;
    if (w->getClient() == w)
        for (const Widget* child : *w)
            if (std::string f = roomFault(child, at); !f.empty()) return f;
    return "";
}

// A fold stretched both ways, folded while its parent shrinks and unfolded
// before the parent grows back, by the host's size or a window's grip
TEST(CollapsePaneCases, AFoldUnfoldedInAShrunkParentFitsItAndComesBack) {
    const struct Case {
        const char* what;
        const char* file;
        Point host;
        std::function<void(Host&, int)> resize; // -1 shrinks, 1 grows back
    } cases[] = {
        {"in a host resized", "<widget name='fold' template='category' anchor='lrtb' rect='0 0 300 200'/>",
         Point(300, 200), [](Host& h, int by) { h.host->setSize(h.host->getSize() + Point(0, 50 * by)); }},
        {"in a host shrunk to nothing across, past the fold's margins and header",
         "<widget name='fold' template='category' anchor='lrtb' rect='10 10 280 180'/>", Point(300, 200),
         [](Host& h, int by) { h.host->setSize(h.host->getSize() + Point(300 * by, 190 * by)); }},
        {"in a stretched parent squeezed below nothing down",
         "<widget name='box' anchor='lrtb' rect='0 20 300 180'>"
         "<widget name='fold' template='category' anchor='lrtb' rect='0 0 300 180'/></widget>",
         Point(300, 200), [](Host& h, int by) { h.host->setSize(h.host->getSize() + Point(0, 190 * by)); }},
        {"in an autosized fold stretched down, which takes its height from the host",
         "<widget name='outer' template='category' autosize='1' anchor='tb' rect='0 0 300 200'>"
         "<widget name='fold' template='category' anchor='lrtb' rect='0 0 300 180'/></widget>",
         Point(300, 200), [](Host& h, int by) { h.host->setSize(h.host->getSize() + Point(0, 50 * by)); }},
        {"in a window by its grip",
         "<widget name='win' template='window' rect='0 0 300 300'>"
         "<widget name='fold' template='category' anchor='lrtb' rect='0 0 296 276'/></widget>",
         Point(400, 400), [](Host& h, int by) { h.dragGrip("win", Point(60 * by, 80 * by)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h(c.file, c.host);
        const std::string before = h.shape();
        ASSERT_EQ(roomFault(h.host), "");
        h.clickHeader("fold");
        c.resize(h, -1);
        // A header with no width left, or in a parent with no height left,
        // has nothing to press
        auto* fold = h.get<CollapsePane>("fold");
        if (fold->findTemplateWidget("_header")->getSize().x > 0 && fold->getParent(true)->getSize().y > 0)
            h.clickHeader("fold");
        else
            fold->setExpanded(true);
        ASSERT_TRUE(fold->isExpanded()) << "unfolded in the shrunk parent";
        EXPECT_EQ(roomFault(h.host), "") << "unfolded in the shrunk parent";
        c.resize(h, 1);
        EXPECT_EQ(roomFault(h.host), "") << "after the parent grew back";
        EXPECT_EQ(h.shape(), before) << "after the parent grew back";
    }
}

// A fold stretched both ways, folded while its parent is squeezed below
// nothing, and unfolded after the parent grew back
TEST(CollapsePaneCases, AFoldFoldedInAParentBelowNothingComesBackWithIt) {
    Host h("<widget name='box' anchor='lrtb' rect='0 20 300 180'>"
           "<widget name='fold' template='category' anchor='lrtb' rect='0 0 300 180'/></widget>",
           Point(300, 200));
    const std::string before = h.shape();
    auto* fold = h.get<CollapsePane>("fold");
    h.host->setSize(300, 10);
    // Its header lies in no room a pointer can reach
    fold->setExpanded(false);
    h.host->setSize(300, 200);
    h.clickHeader("fold");
    ASSERT_TRUE(fold->isExpanded());
    EXPECT_EQ(roomFault(h.host), "");
    EXPECT_EQ(h.shape(), before);
}

// An autosized fold stretched both ways holds another fold: the inner one
// folds, the outer one folds and unfolds, and the inner one unfolds
TEST(CollapsePaneCases, NestedFoldsComeBackToTheirSizes) {
    // Laid out in a frame too, where the outer fold's anchor moves nothing
    for (const char* frame : {"", "layout='VerticalLayout'"})
        for (const char* anchor : {"", "lr", "lrt"}) {
            SCOPED_TRACE(std::string("inner anchored '") + anchor + "', frame " + frame);
            Host h("<widget name='frame' rect='0 0 380 320' " + std::string(frame) +
                       "><widget name='outer' template='category' autosize='1' anchor='lrtb' rect='10 10 360 300'>"
                       "<widget name='inner' template='category' anchor='" +
                       std::string(anchor) + "' rect='0 0 300 200'/></widget></widget>",
                   Point(380, 320));
            const std::string before = h.shape();
            ASSERT_EQ(roomFault(h.host), "");
            for (const char* fold : {"inner", "outer", "outer", "inner"}) h.clickHeader(fold);
            EXPECT_EQ(roomFault(h.host), "");
            EXPECT_EQ(h.shape(), before);
        }
}

// An autosized fold whose only child across is a fold stretched with it:
// nothing inside says how wide it must be, so it keeps its width, and folds
// there and back keep every size
TEST(CollapsePaneCases, AnAutosizedFoldKeepsTheWidthItsStretchedContentLeavesOpen) {
    Host h("<widget name='outer' template='category' autosize='1' rect='0 0 360 300'>"
           "<widget name='inner' template='category' anchor='lr' rect='10 10 300 200'>"
           "<widget name='leaf' anchor='lr' rect='0 0 150 50'/></widget></widget>");
    EXPECT_EQ(text(h.get("outer")->getSize()), text(Point(360, 230))) << "loaded";
    EXPECT_EQ(text(h.get("inner")->getSize()), text(Point(300, 200))) << "loaded";
    EXPECT_EQ(text(h.get("leaf")->getSize()), text(Point(150, 50))) << "loaded";
    EXPECT_EQ(roomFault(h.host), "") << "loaded";
    const std::string before = h.shape();
    for (const char* fold : {"inner", "inner", "outer", "outer", "inner", "outer", "outer", "inner"}) {
        h.clickHeader(fold);
        EXPECT_EQ(roomFault(h.host), "") << "after a click on " << fold;
    }
    EXPECT_EQ(h.shape(), before) << "after each fold twice";
}

// A fold stretched both ways in an autosized fold that fits its height to its
// content: folding it shrinks the outer fold around it, and unfolding it must
// take its own height back, not keep the gap to an edge that only moved
// because it folded
TEST(CollapsePaneCases, AFoldStretchedInAnAutosizedFoldTakesItsHeightBack) {
    // An outer fold stretched down takes its height from its own parent:
    // the inner fold keeps its gap to that edge
    for (const char* anchor : {"", "rt", "lr", "lrt", "tb", "ltb"}) {
        SCOPED_TRACE(std::string("outer anchored '") + anchor + "'");
        Host h("<widget name='outer' template='category' autosize='1' anchor='" + std::string(anchor) +
               "' rect='25 0 125 101'><widget name='inner' template='category' anchor='lrtb' "
               "rect='0 10 101 67'/></widget>");
        const std::string before = h.shape();
        ASSERT_EQ(roomFault(h.host), "");
        h.clickHeader("inner");
        h.clickHeader("inner");
        EXPECT_EQ(roomFault(h.host), "");
        EXPECT_EQ(h.shape(), before);
    }
}

// An autosized fold stretched both ways, holding a scroll pane that asks for
// its content's height, in a client that fits its height to its children
// though the widget around it is stretched down and keeps its own height:
// folding it shrinks that client, and unfolding it grows the client back to
// hold it, not keeping its gap to an edge that only moved because it folded
TEST(CollapsePaneCases, AFoldStretchedInAFittedClientOfAStretchedHolderTakesItsHeightBack) {
    // An autosized scale box stretched down, beside a child stretched down with it
    Host h("<widget name='box' class='ScaleBox' scale='1' anchor='tb' autosize='1' rect='20 6 133 227'>"
           "<widget anchor='ctb' rect='76 0 46 227'/><widget name='fold' anchor='lrtb' template='category' "
           "autosize='1' rect='2 65 84 144'><widget name='sp' template='scrollpane' anchor='lrtb' rect='0 0 84 107'>"
           "<widget anchor='lb' rect='13 16 66 124'/></widget></widget></widget>");
    const std::string before = h.shape();
    ASSERT_EQ(roomFault(h.host), "");
    h.clickHeader("fold");
    h.clickHeader("fold");
    ASSERT_TRUE(h.get<CollapsePane>("fold")->isExpanded()) << "the header click unfolded nothing";
    EXPECT_EQ(roomFault(h.host), "");
    EXPECT_EQ(h.shape(), before) << "folded and unfolded";
}

// A fold stretched both ways, folded and then unfolded in a parent shrunk
// below the gap it kept to the parent's bottom edge: the header just clicked
// stays where it shows, to be clicked again, and the parent grown back
// leaves everything as it was
TEST(CollapsePaneCases, AFoldUnfoldedInTooLittleRoomKeepsItsHeaderShowing) {
    const struct Case {
        const char* what;
        const char* file;
        const char* parent; // the fold's
        Point host;
        std::function<void(Host&, int)> resize; // -1 shrinks, 1 grows back
    } cases[] = {
        {"on a tab page in a window, by its grip",
         "<widget name='win' template='window' rect='0 0 300 300'>"
         "<widget name='tabs' template='tabbedpane' anchor='lrtb' rect='0 0 296 276'><widget name='page' "
         "rect='0 0 296 254'><widget name='fold' template='category' anchor='lrtb' rect='0 0 296 234'/></widget>"
         "</widget></widget>",
         "page", Point(400, 400), [](Host& h, int by) { h.dragGrip("win", Point(60 * by, 235 * by)); }},
        {"in a host resized", "<widget name='fold' template='category' anchor='lrtb' rect='0 10 300 150'/>", "host",
         Point(400, 200), [](Host& h, int by) { h.host->setSize(h.host->getSize() + Point(0, 170 * by)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h(c.file, c.host);
        const std::string before = h.shape();
        h.clickHeader("fold");
        c.resize(h, -1);
        h.clickHeader("fold");
        auto* fold = h.get<CollapsePane>("fold");
        ASSERT_TRUE(fold->isExpanded()) << "the header click unfolded nothing";
        // What shows of the header: inside the fold and inside its parent
        const Widget* header = fold->findTemplateWidget("_header");
        const int shows =
            std::min({header->getSize().y, fold->getSize().y, h.get(c.parent)->getSize().y - fold->getPosition().y});
        EXPECT_GT(shows, 0) << "the fold at " << text(fold->getRect()) << " in its parent of "
                            << text(h.get(c.parent)->getSize()) << " shows none of its header";
        EXPECT_EQ(roomFault(h.host), "") << "unfolded in the shrunk parent";
        c.resize(h, 1);
        EXPECT_EQ(h.shape(), before) << "after the parent grew back";
    }
}

// A fold of its own height that a file makes shorter than its header shows
// the whole header folded and unfolds to the height it had, in a parent of
// its own size or one that fits it
TEST(CollapsePaneCases, AFoldShorterThanItsHeaderUnfoldsToItsOwnHeight) {
    const char* const fold = "<widget name='fold' template='category' anchor='lrt' rect='4 0 84 13'>"
                             "<widget anchor='lrm' rect='2 0 76 0'/></widget>";
    for (const std::string& file :
         {std::string(fold), "<widget name='box' autosize='1' rect='0 0 142 13'>" + std::string(fold) + "</widget>"}) {
        SCOPED_TRACE(file);
        Host h(file);
        const std::string before = h.shape();
        h.clickHeader("fold");
        EXPECT_EQ(h.get("fold")->getSize().y, 20) << "folded, the header shows whole";
        h.clickHeader("fold");
        ASSERT_TRUE(h.get<CollapsePane>("fold")->isExpanded()) << "the header click unfolded nothing";
        EXPECT_EQ(h.shape(), before) << "folded and unfolded";
    }
}

// A fold stretched down that its parent leaves shorter than its header, with
// room below: folded and unfolded, in place or across a resize of its parent
// and back, it comes back as short, not as tall as its header
TEST(CollapsePaneCases, AFoldStretchedDownShorterThanItsHeaderUnfoldsToItsOwnHeight) {
    for (const char* anchor : {"lrtb", "tb"})
        for (const Point by : {Point(0, 0), Point(-20, -3)}) {
            SCOPED_TRACE(std::string("anchored '") + anchor + "', the host resized by " + text(by) + " while folded");
            Host h("<widget name='box' anchor='lrtb' rect='0 0 200 100'><widget name='fold' template='category' "
                   "anchor='" +
                       std::string(anchor) + "' rect='0 20 100 14'/></widget>",
                   Point(200, 100));
            const std::string before = h.shape();
            h.clickHeader("fold");
            h.host->setSize(h.host->getSize() + by);
            h.clickHeader("fold");
            ASSERT_TRUE(h.get<CollapsePane>("fold")->isExpanded()) << "the header click unfolded nothing";
            h.host->setSize(h.host->getSize() - by);
            EXPECT_EQ(roomFault(h.host), "");
            EXPECT_EQ(h.shape(), before) << "folded and unfolded";
        }
}

// Folding and unfolding inside a hold the caller began leaves the hold to
// the caller, however the fold resizes its parent: the parent is still held
// after each, and once let go it is laid out as without the hold
TEST(CollapsePaneCases, FoldingInsideAnUpdateHoldLeavesTheHoldToItsCaller) {
    const struct Case {
        const char* what;
        const char* file; // the fold "fold" in "box"
    } cases[] = {
        {"a plain parent", "<widget name='box' rect='0 0 300 200'>"
                           "<widget name='fold' template='category' anchor='lrtb' rect='0 0 300 180'/></widget>"},
        {"an autosized fold that fits its height",
         "<widget name='box' template='category' autosize='1' rect='25 0 125 101'><widget name='fold' "
         "template='category' anchor='lrtb' rect='0 10 101 67'/></widget>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host free(c.file), held(c.file);
        for (bool expand : {false, true}) {
            free.get<CollapsePane>("fold")->setExpanded(expand);
            Widget* box = held.get("box");
            box->beginUpdate();
            held.get<CollapsePane>("fold")->setExpanded(expand);
            EXPECT_TRUE(box->isUpdating()) << (expand ? "unfolding" : "folding") << " ended the caller's hold";
            box->endUpdate(true);
            EXPECT_EQ(held.shape(), free.shape()) << (expand ? "unfolded" : "folded") << " in a hold, then let go";
        }
    }
}

// A relative fold is placed by its fractions, not by its anchor: folded
// while its parent shrinks, it stays as tall as its header, the fractions
// being of its unfolded rectangle, and unfolded it takes back the height it
// folded from, not a gap to the parent's edge that it never kept, as far as
// the parent holds it
TEST(CollapsePaneCases, ARelativeFoldUnfoldsToTheHeightItFoldedFrom) {
    const char* const fold = "<widget name='fold' template='category' anchor='lrtb' relative='1' rect='0 10 200 200'>"
                             "<widget name='leaf' anchor='lrb' rect='10 100 100 50'/></widget>";
    const struct Case {
        std::string file;
        int shrunk;     // the host's height while the fold lies folded
        Point unfolded; // the fold's size unfolded in it
    } cases[] = {
        {fold, 310, Point(200, 200)},
        {fold, 150, Point(200, 147)},
        {fold, 0, Point(200, 0)},
        // no taller than nothing, in a parent that the host squeezes below nothing
        {"<widget name='box' anchor='lrtb' rect='0 50 400 350'><widget name='fold' template='category' anchor='lrtb' "
         "relative='1' rect='0 0 200 0'><widget name='leaf' anchor='lrb' rect='10 0 100 0'/></widget></widget>",
         0, Point(200, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " in a host shrunk to " + std::to_string(c.shrunk));
        Host h(c.file, Point(400, 400));
        const std::string before = h.shape();
        auto* fold = h.get<CollapsePane>("fold");
        fold->setExpanded(false);
        h.host->setSize(400, c.shrunk);
        EXPECT_EQ(text(fold->getSize()), text(Point(200, 20))) << "folded in the shrunk parent";
        fold->setExpanded(true);
        EXPECT_EQ(text(fold->getSize()), text(c.unfolded)) << "unfolded in the shrunk parent";
        EXPECT_EQ(roomFault(h.host), "") << "unfolded in the shrunk parent";
        h.host->setSize(400, 400);
        EXPECT_EQ(h.shape(), before) << "the parent grown back";
    }
}

// A relative child's fractions are taken of its parent's size: the parent
// back at that size puts the child back on the same pixels, however the
// fraction rounds in float
TEST(WidgetCases, ARelativeChildIsBackOnItsPixelsWhenItsParentIsBackToItsSize) {
    const struct {
        Point parent;
        Rect child;
    } cases[] = {
        {Point(71, 93), Rect(13, 55, 55, 19)},
        {Point(23, 22), Rect(7, 0, 14, 14)},
        {Point(812, 82), Rect(252, 21, 512, 48)},
        {Point(30, 97), Rect(3, 4, 20, 81)},
    };
    for (const auto& c : cases) {
        const std::string placed = text(c.child);
        SCOPED_TRACE("a child at " + placed + " in " + text(c.parent));
        Host h("<widget name='p' rect='0 0 " + std::to_string(c.parent.x) + " " + std::to_string(c.parent.y) +
               "'><widget name='w' relative='1' rect='" + placed + "'/></widget>");
        Widget* parent = h.get("p");
        parent->setSize(c.parent.x * 2 + 1, c.parent.y * 2 + 1);
        parent->setSize(c.parent.x, c.parent.y);
        EXPECT_EQ(text(h.get("w")->getRect()), placed) << "the parent resized and back";
    }
}

// A copy of a fold is folded or unfolded as the fold is, with the same
// rectangle and anchor, lies beside it as it does, and unfolds to the same
// size: a fold copied alone or with the autosized fold it stretches in
TEST(CollapsePaneCases, ACopyOfAFoldIsFoldedAsItIs) {
    const struct Case {
        const char* what;
        const char* file; // the fold "fold", which is "copied" or lies in it
        const char* copied;
    } cases[] = {
        {"stretched both ways", "<widget name='fold' template='category' anchor='lrtb' rect='10 10 200 120'/>", "fold"},
        // Its parent places it by its fractions, of its unfolded rectangle
        {"relative", "<widget name='fold' template='category' relative='1' rect='20 20 200 100'/>", "fold"},
        // Unfolded, it grows the autosized fold around it back
        {"stretched both ways in an autosized fold, copied with it",
         "<widget name='copied' template='category' autosize='1' rect='25 0 125 101'><widget name='fold' "
         "template='category' anchor='lrtb' rect='0 10 101 67'/></widget>",
         "copied"},
    };
    for (const Case& c : cases) {
        for (bool folded : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (folded ? ", folded" : ", unfolded"));
            Host h(c.file, Point(300, 200));
            auto* fold = h.get<CollapsePane>("fold");
            if (folded) h.clickHeader("fold");
            Widget* original = h.get(c.copied);
            Widget* copy = original->clone();
            auto* pane = original == fold ? Widget::cast<CollapsePane>(copy) : copy->getWidget<CollapsePane>("fold");
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->isExpanded(), fold->isExpanded());
            EXPECT_EQ(text(pane->getRect()), text(fold->getRect()));
            EXPECT_EQ(pane->getAnchor(), fold->getAnchor());
            h.host->add(copy);
            EXPECT_EQ(text(copy->getRect()), text(original->getRect())) << "added beside the original";
            EXPECT_EQ(text(pane->getRect()), text(fold->getRect())) << "added beside the original";
            for (CollapsePane* f : {fold, pane}) f->setExpanded(true);
            EXPECT_EQ(text(copy->getRect()), text(original->getRect())) << "both unfolded";
            EXPECT_EQ(text(pane->getRect()), text(fold->getRect())) << "both unfolded";
            EXPECT_EQ(pane->getAnchor(), fold->getAnchor()) << "both unfolded";
            EXPECT_EQ(text(pane->getClientRect()), text(fold->getClientRect())) << "both unfolded";
        }
    }
}

// A split pane fills each pane's room, a folded fold's too: only a relative
// fold's own parent, placing it by fractions of its unfolded rectangle, is
// held to the fold's header
TEST(CollapsePaneCases, AFoldedFoldThatIsASplitPanesPaneFillsItsRoom) {
    const std::string templates =
        "<template name='vsplit' class='SplitPane' skin='none' rect='0 0 100 200' orientation='vertical'>"
        "<widget name='_sash' skin='panel' rect='0 97 100 6' anchor='lr'/></template>";
    Host h("<widget name='split' template='vsplit' rect='0 0 200 300'><widget name='fold' template='category' "
           "rect='0 0 200 100'/><widget name='other' rect='0 106 200 100'/></widget>",
           Point(400, 300), templates);
    auto* split = h.get<gui::SplitPane>("split");
    auto* fold = h.get<CollapsePane>("fold");
    const std::string before = text(fold->getRect());
    h.clickHeader("fold");
    ASSERT_FALSE(fold->isExpanded());
    split->setSize(200, 360);
    split->setSize(200, 300);
    EXPECT_EQ(text(fold->getRect()), before) << "folded, the split pane resized and back";
    h.clickHeader("fold");
    EXPECT_EQ(text(fold->getRect()), before) << "unfolded again";
}

// A stretched child that sizes itself does say how wide it must be: an
// autosized parent fits its margins and that
TEST(WidgetCases, AnAutosizedParentFitsAStretchedChildThatSizesItself) {
    Host h("<widget name='box' autosize='1' rect='0 0 300 100'>"
           "<widget name='row' autosize='1' anchor='lr' rect='20 0 200 30'>"
           "<widget name='leaf' rect='10 0 100 20'/></widget></widget>");
    EXPECT_EQ(text(h.get("box")->getSize()), text(Point(210, 20)));
    EXPECT_EQ(text(h.get("row")->getRect()), text(Rect(20, 0, 110, 20)));
}

// A table asks for the width of its columns and, without a data pane, the
// height of its header and rows: an autosized parent fits it as columns and
// rows come and go, as it fits a child that resizes, not only once the
// parent is laid out again for some other reason
TEST(WidgetCases, AnAutosizedParentFitsATableAsItsColumnsAndRowsChange) {
    Host h("<widget name='box' autosize='1' rect='0 0 300 200'>"
           "<widget name='table' template='table' rowheight='10' rect='5 6 100 50'/></widget>",
           Point(400, 300),
           "<template name='table' class='Table' rect='0 0 200 120'><widget name='_header' rect='0 0 200 20' "
           "anchor='lrt'/><widget class='Button' name='_headeritem' rect='0 0 50 20'/></template>");
    auto* table = h.get<gui::Table>("table");
    ASSERT_NE(table, nullptr);
    Widget* box = h.get("box");
    EXPECT_EQ(text(box->getSize()), text(Point(5, 26))) << "loaded with no columns";
    table->addColumn("a", "a", 40);
    table->addColumn("b", "b", 30);
    EXPECT_EQ(text(box->getSize()), text(Point(75, 26))) << "two columns added";
    for (int i = 0; i < 3; ++i) table->addRow();
    EXPECT_EQ(text(box->getSize()), text(Point(75, 56))) << "three rows added";
    table->removeColumn(0);
    table->removeRow(0);
    EXPECT_EQ(text(box->getSize()), text(Point(35, 46))) << "a column and a row removed";
}

// An autosized parent fits a stretched child by its margins, which hold
// also while the child is squeezed below nothing: another child hidden and
// shown again, which shrank the parent and grew it back, leaves every size
// as it was
TEST(WidgetCases, AnAutosizedParentCountsTheMarginsOfAChildSqueezedBelowNothing) {
    struct Case {
        const char* name;
        const char* box;
    };
    const Case cases[] = {
        {"across", "<widget name='box' autosize='1' rect='0 0 87 35'>"
                   "<widget name='wide' anchor='lrtb' rect='17 14 65 11'/><widget name='right' anchor='rt' "
                   "rect='25 5 11 7'/><widget name='thin' anchor='lrt' rect='27 20 5 13'/></widget>"},
        {"down", "<widget name='box' autosize='1' rect='0 0 35 87'>"
                 "<widget name='wide' anchor='lrtb' rect='14 17 11 65'/><widget name='right' anchor='lb' "
                 "rect='5 25 7 11'/><widget name='thin' anchor='ltb' rect='20 27 13 5'/></widget>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h(c.box);
        const std::string loaded = h.shape();
        for (const char* hidden : {"thin", "right", "wide"}) {
            h.get(hidden)->setVisible(false);
            h.get(hidden)->setVisible(true);
            EXPECT_EQ(h.shape(), loaded) << hidden << " hidden and shown";
        }
    }
}

// A child stretched on an axis, hidden and shown again: its autosized parent
// keeps the size on that axis meanwhile, rather than shrink to nothing with
// no sized child left to grow it back
TEST(WidgetCases, AnAutosizedParentKeepsTheRoomOfAHiddenStretchedChild) {
    struct Case {
        const char* name;
        const char* box;
    };
    const Case cases[] = {
        {"a plain parent", "<widget name='box' autosize='1' rect='0 0 120 140'>"
                           "<widget name='child' anchor='lr' rect='40 32 70 82'/></widget>"},
        {"a fold in a fold", "<widget name='box' template='category' autosize='1' rect='1 4 119 138'>"
                             "<widget name='child' anchor='lr' template='category' rect='40 32 70 82'>"
                             "<widget anchor='lrb' rect='14 2 25 35'/></widget></widget>"},
        {"stretched down", "<widget name='box' autosize='1' rect='0 0 140 120'>"
                           "<widget name='child' anchor='tb' rect='32 40 82 70'/></widget>"},
        // An autosized child asks for what its parent gives it: hidden, it
        // still asks, or the parent would shrink to another child's need and
        // the child shown again would ask for no more than that
        {"an autosized child stretched across beside a sized one",
         "<widget name='box' template='category' autosize='1' rect='4 1 174 234'>"
         "<widget anchor='ltb' rect='108 174 32 32'/><widget name='child' anchor='lrt' autosize='1' "
         "rect='57 97 94 28'><widget anchor='lrtb' rect='8 9 68 10'/></widget></widget>"},
        {"an autosized child stretched down beside a sized one",
         "<widget name='box' template='category' autosize='1' rect='122 4 114 73'>"
         "<widget anchor='rb' rect='25 5 4 44'/><widget name='child' anchor='ltb' autosize='1' rect='37 5 76 30'>"
         "<widget anchor='rtb' rect='10 0 20 21'/></widget></widget>"},
        {"a fold loaded shorter than its header, with a child centred down",
         "<widget name='box' template='category' autosize='1' rect='17 0 74 14'>"
         "<widget name='child' anchor='lrb' rect='7 0 64 0'/><widget anchor='ctb' rect='34 0 39 0'/>"
         "<widget anchor='lrm' rect='40 0 22 0'/></widget>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h(c.box);
        const std::string loaded = h.shape();
        h.get("child")->setVisible(false);
        h.get("child")->setVisible(true);
        EXPECT_EQ(h.shape(), loaded) << "the child hidden and shown";
    }
}

// An autosized widget whose children only stretch, grown by a child that
// comes and goes (or is hidden while it is there): nothing left inside says
// how large it must be, and it goes back to the size its file gave it, its
// stretched children with it, rather than keep what the child grew it to
TEST(WidgetCases, AnAutosizedWidgetGrownByAChildThatGoesComesBack) {
    const char* const fold = "<widget name='box' template='category' autosize='1' rect='0 0 200 100'>"
                             "<widget name='leaf' anchor='lrtb' rect='10 10 100 40'/></widget>";
    struct Case {
        const char* name;
        const char* box;
        Point grown;
        // What happens while the child is there
        enum { NOTHING, HIDDEN_AND_SHOWN, FOLDED_AND_UNFOLDED } between;
    };
    const Case cases[] = {
        {"a fold", fold, Point(340, 210), Case::NOTHING},
        {"a plain widget",
         "<widget name='box' autosize='1' rect='0 0 200 100'>"
         "<widget name='leaf' anchor='lrtb' rect='10 10 100 40'/></widget>",
         Point(340, 190), Case::NOTHING},
        {"a fold, the child hidden and shown first", fold, Point(340, 210), Case::HIDDEN_AND_SHOWN},
        // Folding sizes the fold to its header and back: no size given to it
        {"a fold folded and unfolded first", fold, Point(340, 210), Case::FOLDED_AND_UNFOLDED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h(c.box);
        Widget* box = h.get("box");
        const std::string loaded = h.shape();
        Widget* child = new Widget(40, 40);
        box->add(child, 300, 150);
        EXPECT_EQ(text(box->getSize()), text(c.grown)) << "the child added";
        if (c.between == Case::HIDDEN_AND_SHOWN) {
            child->setVisible(false);
            EXPECT_EQ(text(box->getSize()), text(Point(200, 100))) << "the child hidden";
            EXPECT_EQ(text(h.get("leaf")->getSize()), text(Point(100, 40))) << "the child hidden";
            child->setVisible(true);
        } else if (c.between == Case::FOLDED_AND_UNFOLDED) {
            h.clickHeader("box");
            h.clickHeader("box");
        }
        EXPECT_EQ(text(box->getSize()), text(c.grown)) << "before the child is deleted";
        delete child;
        EXPECT_EQ(text(h.get("leaf")->getSize()), text(Point(100, 40))) << "the child deleted";
        EXPECT_EQ(h.shape(), loaded) << "the child deleted";
    }
}

// An autosized fold a file makes shorter than its header, whose children
// only stretch down: they say nothing of its height, so it keeps the height
// the file gives it (its width fits the one child sized across), before and
// after a child is hidden and shown
TEST(WidgetCases, AnAutosizedFoldShorterThanItsHeaderKeepsItsHeightForStretchedChildren) {
    Host h("<widget name='box' template='category' autosize='1' rect='17 0 74 14'>"
           "<widget name='child' anchor='lrtb' rect='7 0 64 0'/><widget anchor='ltb' rect='3 0 9 0'/></widget>");
    EXPECT_EQ(text(h.get("box")->getRect()), text(Rect(17, 0, 12, 14))) << "loaded";
    h.get("child")->setVisible(false);
    h.get("child")->setVisible(true);
    EXPECT_EQ(text(h.get("box")->getRect()), text(Rect(17, 0, 12, 14))) << "a child hidden and shown";
}

// An autosized child stretched across, squeezed past its margins: fitting
// itself, it sets the width it has again, which keeps what went below
// nothing, so that it comes back inside its parent as the room comes back
TEST(WidgetCases, AnAutosizedStretchedChildSqueezedPastItsMarginsComesBackInside) {
    struct Case {
        const char* name;
        const char* box;
    };
    const Case cases[] = {
        {"a fold", "<widget name='box' template='category' autosize='1' anchor='lrt' rect='159 144 136 76'>"
                   "<widget rect='27 0 101 56'/></widget>"},
        {"a plain widget", "<widget name='box' autosize='1' anchor='ltb' rect='40 150 50 60'>"
                           "<widget rect='10 0 30 20'/></widget>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h(c.box, Point(360, 234));
        const std::string loaded = h.shape();
        for (Point size : {Point(21, 18), Point(405, 339), Point(0, 0), Point(360, 234)}) {
            h.host->setSize(size);
            EXPECT_EQ(roomFault(h.host), "") << "host " << text(size);
        }
        EXPECT_EQ(h.shape(), loaded) << "the host resized and back";
    }
}

// Containers loaded smaller than the frame around their client: the client
// goes below nothing, and what a file or a program puts in it lies in what
// shows of it. As the room comes back, every stretched child comes back
// inside its parent, and taking the room again leaves every rectangle as it
// was loaded
TEST(SqueezedContainerCases, StretchedChildrenComeBackInsideAsTheRoomComesBack) {
    const auto host = [](Point by) {
        return [by](Host& h, int way) { h.host->setSize(h.host->getSize() + Point(by.x * way, by.y * way)); };
    };
    const auto grip = [](Point by) {
        return [by](Host& h, int way) { h.dragGrip("win", Point(by.x * way, by.y * way)); };
    };
    const auto asLoaded = [](Host&) {};
    // Three rows, laid out when the tree is next asked where they are
    const auto fillTree = [](Host& h) {
        auto* top = new gui::TreeNode("top");
        for (const char* name : {"a", "b"}) top->add(new gui::TreeNode(name));
        h.get<gui::TreeView>("tree")->setRootNode(top);
        top->expand(true);
    };
    const struct Case {
        const char* what;
        const char* file;
        std::function<void(Host&)> setUp;
        std::function<void(Host&, int)> change; // 1 gives room, -1 takes it back
    } cases[] = {
        {"pages of a tabbed pane shorter than its strip",
         "<widget name='tabs' template='tabbedpane' anchor='lrtb' rect='0 0 60 16'>"
         "<widget name='a' anchor='lrtb' rect='0 0 60 0'/><widget name='b' anchor='lrtb' rect='0 0 60 0'>"
         "<widget anchor='lrtb' rect='5 0 40 0'/></widget></widget>",
         asLoaded, host(Point(50, 50))},
        {"a page a program adds to a tabbed pane shorter than its strip",
         "<widget name='tabs' template='tabbedpane' anchor='lrtb' rect='0 0 60 16'/>",
         [](Host& h) { h.get<TabbedPane>("tabs")->addTab("new"); }, host(Point(50, 50))},
        {"a stretched child of an autosized fold shorter than its header",
         "<widget name='fold' template='category' autosize='1' anchor='lrtb' rect='4 0 91 16'>"
         "<widget anchor='lrtb' rect='14 0 34 0'/></widget>",
         asLoaded, host(Point(30, 40))},
        {"the client of an autosized fold shorter than its header, in a window",
         "<widget name='win' template='window' minimum='60 39' rect='0 0 60 39'>"
         "<widget template='category' autosize='1' rect='0 0 56 15'>"
         "<widget anchor='lt' rect='0 0 54 0'/><widget anchor='ltb' rect='18 0 15 0'/></widget></widget>",
         asLoaded, grip(Point(20, 60))},
        {"a stretched child of a window shorter than its frame",
         "<widget name='win' template='window' minimum='70 22' rect='0 0 70 22'>"
         "<widget anchor='lrtb' rect='18 0 40 0'/></widget>",
         asLoaded, grip(Point(40, 80))},
        {"rows of a tree narrower than their column's margin",
         "<widget name='tree' template='tree' indent='0' anchor='lr' rect='0 0 24 100'/>", fillTree,
         host(Point(200, 0))},
        {"rows of a tree narrower than the margin of its client",
         "<widget name='tree' template='tree' anchor='lr' rect='0 0 10 100'/>", fillTree, host(Point(200, 0))},
        {"rows of a tree narrower than their indent",
         "<widget name='tree' template='tree' anchor='lr' rect='0 0 24 100'/>", fillTree, host(Point(200, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h(c.file);
        c.setUp(h);
        // A tree lays its rows out when it is next asked where they are
        const auto settle = [tree = h.get<gui::TreeView>("tree")] {
            if (tree) tree->getNodeAt(Point(0, 0));
        };
        settle();
        const std::string loaded = h.shape();
        EXPECT_EQ(roomFault(h.host), "") << "loaded";
        c.change(h, 1);
        settle();
        EXPECT_EQ(roomFault(h.host), "") << "given room";
        c.change(h, -1);
        settle();
        EXPECT_EQ(roomFault(h.host), "") << "the room taken back";
        EXPECT_EQ(h.shape(), loaded) << "the room taken back";
    }
}

// An autosized widget squeezed below the margins of a child it stretches,
// while held, fits that child's margins again once let go: they are its
// room less the size the room gave it, also where that went below nothing,
// not the room less the nothing it shows; and hiding and showing the child
// changes nothing
TEST(WidgetCases, AnAutosizedWidgetFitsTheMarginsOfAChildSqueezedBelowNothing) {
    Host h("<widget name='box' autosize='1' rect='0 0 60 30'><widget rect='0 0 10 10'/>"
           "<widget name='child' anchor='lr' rect='10 15 40 10'/></widget>");
    Widget* box = h.get("box");
    const std::string loaded = h.shape();
    ASSERT_EQ(text(box->getSize()), text(Point(20, 25))) << "loaded: the child's margins, 10 and 10";
    box->beginUpdate();
    box->setSize(5, 25);
    box->endUpdate(true);
    EXPECT_EQ(h.shape(), loaded) << "squeezed in a hold and let go";
    h.get("child")->setVisible(false);
    h.get("child")->setVisible(true);
    EXPECT_EQ(h.shape(), loaded) << "the child hidden and shown";
}

// A stretched child squeezed below nothing and moved to a parent with room:
// what went below nothing stays with the parent that squeezed it, so the
// child grows as its new parent grows, from what showed of it
TEST(WidgetCases, AChildSqueezedBelowNothingAndMovedGrowsWithItsNewParent) {
    Host h("<widget name='small' anchor='lr' rect='0 0 100 50'><widget name='child' anchor='lr' rect='10 0 80 20'/>"
           "</widget><widget name='roomy' rect='0 100 300 50'/>");
    h.host->setSize(10, 300);
    Widget* child = h.get("child");
    ASSERT_EQ(child->getSize().x, 0) << "squeezed by its first parent";
    h.get("roomy")->add(child);
    const int moved = child->getSize().x;
    EXPECT_EQ(text(child->getSizeInRoom()), text(child->getSize())) << "moved to a parent with room";
    h.get("roomy")->setSize(310, 50);
    EXPECT_EQ(child->getSize().x, moved + 10) << "its new parent grown by 10";
}

// Shrunk past their margins, stretched children show as nothing and take
// their sizes back as the room comes back, however many times
TEST(WidgetCases, StretchedChildrenShrunkPastTheirMarginsComeBack) {
    Host h("<widget name='box' anchor='lrtb' rect='10 20 200 100'>"
           "<widget name='inner' anchor='lrtb' rect='5 5 190 90'/></widget>");
    const std::string before = h.shape();
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (Point size : {Point(100, 50), Point(0, 0), Point(-10, 30), Point(400, 300)}) {
            h.host->setSize(size.x < 0 ? 0 : size.x, size.y);
            EXPECT_EQ(roomFault(h.host), "") << "host " << text(size) << ", cycle " << cycle;
        }
        h.host->setSize(400, 300);
        EXPECT_EQ(h.shape(), before) << "cycle " << cycle;
    }
}

// A fold in a scroll pane's content folded and unfolded, by the program as
// a header scrolled out of sight must be: the content, which fits its
// children, comes back to its size and place, and so does every widget in it
TEST(CollapsePaneCases, AFoldInScrollContentFoldedAndUnfoldedLeavesEveryWidgetWhereItWas) {
    const struct Case {
        const char* what;
        const char* content; // holds "fold"
    } cases[] = {
        {"a fold stretched both ways in an autosized fold, which grows back to hold it and its gap below",
         "<widget name='outer' template='category' autosize='1' rect='54 0 199 90'>"
         "<widget name='fold' template='category' anchor='lrtb' rect='0 2 189 59'>"
         "<widget anchor='lrtb' rect='0 0 100 20'/></widget></widget>"},
        {"the same in an autosized fold held to the content's bottom, which grows back upwards",
         "<widget rect='0 0 280 400'/><widget name='outer' template='category' autosize='1' anchor='lb' "
         "rect='51 85 103 256'><widget name='fold' template='category' anchor='lrtb' rect='0 7 101 194'/></widget>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h("<widget name='sp' template='scrollpane' fullsize='0' anchor='tb' rect='4 145 359 105'>" +
                   std::string(c.content) + "</widget>",
               Point(400, 300));
        const std::string before = h.shape();
        ASSERT_EQ(roomFault(h.host), "");
        auto* fold = h.get<CollapsePane>("fold");
        fold->setExpanded(false);
        fold->setExpanded(true);
        EXPECT_EQ(roomFault(h.host), "");
        EXPECT_EQ(h.shape(), before) << "folded and unfolded";
    }
}

} // namespace

// A hidden child stretched on an axis counts there as when it shows, also
// one that asks for a size of its own (an autosized scroll pane): hiding it
// left its autosized parent's other children only stretching, and the
// parent took another size as if the child had gone
TEST(WidgetCases, HidingAStretchedChildThatAsksForASizeMovesNothing) {
    Host h(
        "<widget class='ScaleBox' scale='1.5' rect='0 0 127 111'>"
        "<widget name='box' anchor='lrm' autosize='1' rect='21 12 54 60'>"
        "<widget anchor='rtb' rect='8 5 34 32'/><widget name='inner' anchor='lrtb' template='scrollpane' fullsize='1' "
        "showscrollbars='0' rect='0 0 54 60'/></widget></widget>");
    const auto rects = [&] { return text(h.get("box")->getRect()) + ", " + text(h.get("inner")->getRect()); };
    const std::string before = rects();
    h.get("inner")->setVisible(false);
    EXPECT_EQ(rects(), before) << "the scroll pane hidden";
    h.get("inner")->setVisible(true);
    EXPECT_EQ(rects(), before) << "and shown again";
}
