// Tabbed, collapsible and split panes: which page shows, where tabs go, what
// folding keeps, how sashes share room on resizes and drags, and that removing
// pages and panes leaves nothing pointing at what was removed.
#include "gui/button.h"
#include "gui/panes.h"
#include "gui/root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using gui::Button;
using gui::Checkbox;
using gui::CollapsePane;
using gui::PropertyMap;
using gui::Root;
using gui::SplitPane;
using gui::TabbedPane;
using gui::Widget;

namespace {

template<class T = Widget> T* part(Widget* parent, const char* name, const Rect& r, const char* anchor = nullptr) {
    T* p = new T();
    p->setName(name);
    p->markAsTemplateChild();
    p->setBounds(r);
    parent->add(p);
    if (anchor) p->setAnchor(anchor);
    return p;
}

Widget* named(const char* name) {
    Widget* w = new Widget(10, 10);
    w->setName(name);
    return w;
}

void press(Widget* w, const Point& p = Point(2, 2)) {
    w->setFocus();
    w->onMouseButton(p, 1, 0);
    w->onMouseButton(p, 0, 1);
}

// A 300 x 200 pane: a strip with the tab template 50 wide at x 4, pages below.
struct TabFixture {
    Root root{640, 480};
    TabbedPane* pane = new TabbedPane();
    std::vector<std::string> changes;

    explicit TabFixture(const char* tab, std::initializer_list<const char*> pages = {"a", "b", "c"}) {
        root.getRootWidget()->add(pane);
        pane->setSize(300, 200);
        Widget* strip = part(pane, "_tabstrip", Rect(0, 0, 300, 20));
        part<Button>(strip, "_tab", Rect(4, 0, 50, 20));
        part(pane, "_client", Rect(0, 20, 300, 180));
        // Children arrive before loading, as a gui file gives them
        for (const char* name : pages) pane->add(named(name));
        pane->eventTabChanged.bind([this](TabbedPane* p) { changes.push_back(p->getCurrentName()); });
        PropertyMap map(8);
        if (tab) map["tab"] = tab;
        pane->initialise(&root, map);
    }
    std::vector<bool> visible() const {
        std::vector<bool> v;
        for (int i = 0; i < pane->getPageCount(); ++i) v.push_back(pane->getPage(i)->isVisible());
        return v;
    }
};

TEST(TabbedPane, TheTabPropertySelectsByNameOrNumberAndTabsLineUp) {
    struct Case {
        const char* tab;
        int current;
        std::vector<bool> visible;
    };
    const Case cases[] = {
        {"b", 1, {false, true, false}},
        {"2", 2, {false, false, true}},
        {"7", 0, {true, false, false}}, // no such page: the first stays
        {nullptr, 0, {true, false, false}},
    };
    for (const Case& c : cases) {
        TabFixture f(c.tab);
        const char* what = c.tab ? c.tab : "(none)";
        EXPECT_EQ(f.pane->getCurrentIndex(), c.current) << what;
        EXPECT_EQ(f.visible(), c.visible) << what;
        for (int i = 0; i < 3; ++i) {
            Button* tab = f.pane->getTab(i);
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->isSelected(), c.visible[i]) << what << " tab " << i;
            EXPECT_STREQ(tab->getCaption(), f.pane->getPageName(i));
            EXPECT_EQ(tab->getPosition(), Point(4 + 50 * i, 0)) << what << " tab " << i;
        }
        EXPECT_EQ(f.pane->getPage(1)->getRect(), Rect(0, 0, 300, 180));
    }

    // A press on a tab selects its page; the current tab or a page outside does nothing
    TabFixture f("a");
    press(f.pane->getTab(2));
    EXPECT_EQ(f.visible(), (std::vector<bool>{false, false, true}));
    f.pane->selectTab(2);
    f.pane->selectTab(3);
    f.pane->selectTab(-1);
    f.pane->selectTab("nothing");
    EXPECT_EQ(f.changes, std::vector<std::string>{"c"});
    // Children added through the pane go into the selected page's tree no more:
    // they become pages with tabs
    f.pane->add(named("d"));
    EXPECT_EQ(f.pane->getPageCount(), 4);
    EXPECT_EQ(f.pane->getTab(3)->getPosition(), Point(154, 0));
    EXPECT_FALSE(f.pane->getPage(3)->isVisible());
}

TEST(TabbedPane, RemovingTheSelectedPageLeavesNoDanglingClient) {
    TabFixture f("b");
    Widget* child = named("inside");
    f.pane->getCurrentPage()->add(child);
    EXPECT_EQ(f.pane->findWidget("inside"), child) << "look-ups go through the selected page";
    f.pane->removeTab(1, true);
    EXPECT_EQ(f.pane->getPageCount(), 2);
    EXPECT_EQ(f.pane->getTab(1)->getPosition(), Point(54, 0)) << "the tabs close up";
    // Neither the client nor the current index refers to the deleted page
    EXPECT_EQ(f.pane->findWidget("inside"), nullptr);
    EXPECT_EQ(f.pane->getWidgetCount(), 2);
    EXPECT_FALSE(f.pane->getPage(1)->isVisible()) << "the page now at that index stays hidden";
    f.pane->selectTab(1);
    EXPECT_STREQ(f.pane->getCurrentName(), "c");
    EXPECT_TRUE(f.pane->getPage(1)->isVisible());
    EXPECT_TRUE(f.pane->getTab(1)->isSelected());
    // Removing a page before the selection keeps the selection on its page
    f.pane->removeTab("a", true);
    EXPECT_STREQ(f.pane->getCurrentName(), "c");
    f.pane->removeTab(5, true);
    EXPECT_EQ(f.pane->getPageCount(), 1);
}

// Once a tab is pressed the pane hands out its page's children: each is the
// page's own and says so, and a widget given to the pane still becomes a page.
TEST(TabbedPane, AfterAPressThePaneListsTheSelectedPagesChildren) {
    Root root(400, 300);
    Widget* loaded = root.parse(R"(<gui>
        <template name="tp" class="TabbedPane" rect="0 0 300 200">
          <widget name="_tabstrip" rect="0 0 300 20"><widget class="Button" name="_tab" rect="0 0 20 20"/></widget>
          <widget name="_client" rect="0 20 300 180"/></template>
        <widget template="tp"><widget name="p1"/><widget name="p2"><widget name="inside"/></widget></widget></gui>)");
    auto* pane = Widget::cast<TabbedPane>(loaded);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->getPageCount(), 2);
    const Rect tab = pane->getTab(1)->getAbsoluteRect();
    const Point middle(tab.x + tab.width / 2, tab.y + tab.height / 2);
    root.mouseEvent(middle, 0, 0);
    root.mouseEvent(middle, 1, 0);
    root.mouseEvent(middle, 0, 0);
    ASSERT_STREQ(pane->getCurrentName(), "p2") << "a press on the second tab";

    Widget* page = pane->getPage(1);
    Widget* inside = root.getWidget<Widget>("inside");
    auto listed = [&] {
        std::vector<std::string> names;
        for (const Widget* child : *pane) names.push_back(child->getName());
        return names;
    };
    EXPECT_EQ(listed(), std::vector<std::string>{"inside"}) << "the pane lists the selected page's children";
    EXPECT_EQ(inside->getParent(), page) << "a page's child reports the page, not the pane";
    EXPECT_EQ(pane->getWidget(0u), inside) << "the pane's first child is the page's";

    Widget* added = named("p3");
    pane->add(added);
    EXPECT_EQ(pane->getPageCount(), 3) << "a widget added to the pane becomes a page";
    EXPECT_EQ(pane->getPage(2), added);
    EXPECT_EQ(added->getParent(true), pane->getTemplateWidget<Widget>("_client"));
    EXPECT_EQ(page->getWidgetCount(), 1) << "the selected page takes no new child";
    EXPECT_EQ(listed(), std::vector<std::string>{"inside"}) << "after adding a page";
}

// Tabs past the 127th: a press on any tab selects its own page
TEST(TabbedPane, APressOnAnyTabSelectsItsPageHoweverManyPages) {
    for (int n : {126, 127, 128, 130, 300}) {
        TabFixture f(nullptr, {});
        for (int i = 0; i < n; ++i) f.pane->add(named(std::to_string(i).c_str()));
        ASSERT_EQ(f.pane->getPageCount(), n);
        for (int i : {n - 1, 127, 126, 0, n - 2}) {
            if (i >= n) continue;
            const std::string what = std::to_string(n) + " pages, tab " + std::to_string(i);
            Button* tab = f.pane->getTab(i);
            ASSERT_NE(tab, nullptr) << what;
            EXPECT_STREQ(tab->getCaption(), std::to_string(i).c_str()) << what;
            press(tab);
            EXPECT_EQ(f.pane->getCurrentIndex(), i) << what;
            EXPECT_TRUE(tab->isSelected()) << what;
            int shown = 0;
            for (bool v : f.visible()) shown += v;
            EXPECT_EQ(shown, 1) << what;
            EXPECT_TRUE(f.pane->getPage(i)->isVisible()) << what;
        }
        // The tabs line up one after another, the last included
        EXPECT_EQ(f.pane->getTab(n - 1)->getPosition(), Point(4 + 50 * (n - 1), 0)) << n << " pages";
    }
}

// A 200 x 150 pane in a 400 x 300 parent: a header 20 high with a check box
// on it, and a client with margins 5 left and right, 25 above, 5 below.
struct CollapseFixture {
    Root root{640, 480};
    Widget* parent = new Widget(400, 300);
    CollapsePane* pane = new CollapsePane();
    Button* header;
    Checkbox* check;
    Widget* client;
    std::vector<bool> checks;

    CollapseFixture(const char* anchor, bool headerIsCheckbox, const char* collapsed = nullptr) {
        root.getRootWidget()->add(parent);
        parent->add(pane);
        pane->setBounds(10, 10, 200, 150);
        header = headerIsCheckbox ? part<Checkbox>(pane, "_header", Rect(0, 0, 200, 20), "lr")
                                  : part<Button>(pane, "_header", Rect(0, 0, 200, 20), "lr");
        check = part<Checkbox>(pane, "_check", Rect(180, 2, 16, 16), "r");
        client = part(pane, "_client", Rect(5, 25, 190, 120));
        pane->setAnchor(anchor);
        pane->eventChecked.bind([this](CollapsePane*, bool on) { checks.push_back(on); });
        PropertyMap map(8);
        map["caption"] = "Title";
        if (collapsed) map["collapsed"] = collapsed;
        pane->initialise(&root, map);
    }
};

TEST(CollapsePane, FoldsToItsHeaderAndRestoresTheClientMargins) {
    struct Case {
        const char* anchor;
        bool checkboxHeader;
        Point collapsedSize;
    };
    const Case cases[] = {
        {"lt", false, Point(200, 20)},
        {"lrtb", false, Point(200, 20)}, // keeps its width, drops its vertical stretch
        {"lrt", true, Point(200, 20)},
    };
    for (const Case& c : cases) {
        CollapseFixture f(c.anchor, c.checkboxHeader);
        EXPECT_STREQ(f.pane->getCaption(), "Title");
        EXPECT_TRUE(f.pane->isExpanded());
        press(f.header);
        EXPECT_FALSE(f.pane->isExpanded()) << c.anchor;
        EXPECT_EQ(f.pane->getSize(), c.collapsedSize) << c.anchor;
        EXPECT_FALSE(f.client->isVisible());
        // The parent grows while folded: the width follows a stretched pane
        f.parent->setSize(500, 300);
        const int width = (f.pane->getAnchor() & 15) == Widget::STRETCH ? 300 : 200;
        EXPECT_EQ(f.pane->getSize(), Point(width, 20)) << c.anchor;
        press(f.header);
        EXPECT_TRUE(f.pane->isExpanded()) << c.anchor;
        EXPECT_TRUE(f.client->isVisible());
        EXPECT_EQ(f.pane->getSize(), Point(width, 150)) << c.anchor;
        EXPECT_EQ(f.client->getRect(), Rect(5, 25, width - 10, 120)) << c.anchor;
        Widget original;
        original.setAnchor(c.anchor);
        EXPECT_EQ(f.pane->getAnchor(), original.getAnchor()) << c.anchor;
        // Folding again and again keeps the same frame
        press(f.header);
        press(f.header);
        EXPECT_EQ(f.pane->getSize(), Point(width, 150)) << c.anchor;
    }

    // The check box on the header reports its state and folds nothing
    CollapseFixture f("lt", false);
    press(f.check);
    EXPECT_EQ(f.checks, std::vector<bool>{true});
    EXPECT_TRUE(f.pane->isChecked());
    EXPECT_TRUE(f.pane->isExpanded());
    // Loaded folded
    CollapseFixture folded("lt", false, "1");
    EXPECT_FALSE(folded.pane->isExpanded());
    EXPECT_EQ(folded.pane->getSize(), Point(200, 20));
}

// A horizontal split pane 416 wide of three panes 100, 100 and 200 wide
// between two 8-pixel sashes.
struct SplitFixture {
    Root root{1000, 480};
    SplitPane* split = new SplitPane(0);
    std::vector<Widget*> panes;

    SplitFixture(std::initializer_list<std::pair<const char*, const char*>> props, int sashWidth = 8) {
        root.getRootWidget()->add(split);
        split->setSize(416, 100);
        part(split, "_sash", Rect(0, 0, sashWidth, 100));
        PropertyMap map(8);
        for (auto& kv : props) map[kv.first] = kv.second;
        split->initialise(&root, map);
        for (int i = 0; i < 3; ++i) {
            panes.push_back(new Widget(10, 10));
            split->add(panes.back());
        }
        split->getSash(0)->setPosition(100, 0);
        split->getSash(1)->setPosition(100 + sashWidth + 100, 0);
        split->refreshLayout();
    }
    std::vector<int> widths() const {
        std::vector<int> w;
        for (Widget* p : panes) w.push_back(p->getSize().x);
        return w;
    }
    int sashAt(int i) const { return split->getSash(i)->getPosition().x; }
};

TEST(SplitPane, ResizingSharesRoomByTheResizeMode) {
    struct Case {
        const char* resize;
        int width;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {nullptr, 832, {204, 204, 408}}, // proportional: 1:1:2 of 832 - 16
        {nullptr, 216, {50, 50, 100}},   {"last", 616, {100, 100, 400}},
        {"first", 616, {300, 100, 200}}, {"first", 200, {0, 0, 184}}, // the sashes pile up at the start
    };
    for (const Case& c : cases) {
        SplitFixture f({{"resize", c.resize ? c.resize : "proportional"}});
        EXPECT_EQ(f.widths(), (std::vector<int>{100, 100, 200}));
        f.split->setSize(c.width, 100);
        EXPECT_EQ(f.widths(), c.widths) << (c.resize ? c.resize : "proportional") << " to " << c.width;
        EXPECT_EQ(f.panes[2]->getPosition().x + f.panes[2]->getSize().x, c.width);
        EXPECT_EQ(f.panes[1]->getSize().y, 100);
    }
}

TEST(SplitPane, DraggedSashesStopAtTheMinimumAndPushTheirNeighbours) {
    struct Case {
        int sash, by;
        std::vector<int> sashes;
    };
    const Case cases[] = {
        // stops at 8 + 20 x 2 and pushes the first along, 20 + 8 before it
        {1, -300, {20, 48}},
        // stops at 416 - (20 + 8) x 2 and pushes the second, 8 + 20 after it
        {0, 300, {360, 388}},
        {0, 30, {130, 208}},
        {1, -100, {80, 108}}, // the first pushed to keep the pane between 20
    };
    for (const Case& c : cases) {
        SplitFixture f({{"min", "20"}});
        Widget* sash = f.split->getSash(c.sash);
        sash->setFocus();
        sash->onMouseButton(Point(4, 50), 1, 0);
        sash->onMouseMove(Point(4, 50), Point(4 + c.by, 50), 1);
        EXPECT_EQ((std::vector<int>{f.sashAt(0), f.sashAt(1)}), c.sashes) << c.sash << " by " << c.by;
        EXPECT_EQ(f.panes[1]->getPosition().x, f.sashAt(0) + 8);
        // Without a held button the drag is over
        sash->onMouseMove(Point(4 + c.by, 50), Point(4 + c.by + 10, 50), 0);
        sash->onMouseMove(Point(4 + c.by, 50), Point(4 + c.by + 10, 50), 1);
        EXPECT_EQ((std::vector<int>{f.sashAt(0), f.sashAt(1)}), c.sashes);
    }
}

TEST(SplitPane, ThinSashesAreHitNearTheirCentreLine) {
    SplitFixture f({}, 2);
    // Sash 0 draws 100 and 101, its centre line between them: the pixels
    // whose middles lie within 3 of it, as many on either side
    EXPECT_EQ(f.split->getWidgetAt(Point(103, 50), false, true), f.split->getSash(0));
    EXPECT_EQ(f.split->getWidgetAt(Point(98, 50), false, true), f.split->getSash(0));
    EXPECT_EQ(f.split->getWidgetAt(Point(104, 50), false, true), f.panes[1]);
    EXPECT_EQ(f.split->getWidgetAt(Point(97, 50), false, true), f.panes[0]);
    EXPECT_EQ(f.split->getWidgetAt(Point(50, 50), false, true), f.panes[0]);
}

TEST(SplitPane, RemovingPanesTakesTheirSashesAlong) {
    for (int removed : {0, 1, 2}) {
        SplitFixture f({});
        const int before = f.split->getTemplateCount();
        EXPECT_EQ(before, 2);
        delete f.panes[removed]; // leaves its parent first
        f.panes.erase(f.panes.begin() + removed);
        int visible = 0;
        for (int i = 0; i < f.split->getTemplateCount(); ++i) visible += f.split->getSash(i)->isVisible();
        EXPECT_EQ(visible, 1) << "pane " << removed;
        f.split->setSize(500, 100);
        EXPECT_EQ(f.panes[1]->getPosition().x + f.panes[1]->getSize().x, 500) << "pane " << removed;
        EXPECT_EQ(f.panes[0]->getPosition().x, 0) << "pane " << removed;
    }
}

// Counts plain widgets made by type, as every pane and sash of these files
// is; past a budget the split pane is taken to be cloning sashes without end,
// and the test stops there rather than wait for memory to run out.
struct MadeWidgets {
    static inline int made = 0, budget = 0;
    explicit MadeWidgets(int limit) {
        made = 0;
        budget = limit;
        Root::registerClass(
            "Widget",
            [] {
                if (++made > budget) {
                    printf("more than %d plain widgets made: the split pane does not stop making sashes\n", budget);
                    fflush(stdout);
                    std::abort();
                }
                return new Widget();
            },
            Widget::staticType());
    }
    ~MadeWidgets() { Root::registerClass<Widget>(); }
};

// A vertical split pane of n panes from a file, each 6 high and 10 apart, so
// that the sashes between them (4 high) sit where the file put the panes'
// edges: either a pane of its own class, which makes its own sash, or a
// template with a sash part, whose clone takes the panes after it is made.
std::string splitFile(int n, bool fromTemplate) {
    std::string text = "<gui><skin name=\"default\"/>";
    const std::string rect = "rect=\"0 0 100 " + std::to_string(10 * n - 4) + "\"";
    if (fromTemplate)
        text += "<template name=\"split\" class=\"SplitPane\" " + rect +
                "><widget name=\"_sash\" rect=\"0 0 100 4\"/></template><widget template=\"split\" " + rect + ">";
    else
        text += "<widget class=\"SplitPane\" " + rect + ">";
    for (int i = 0; i < n; ++i) text += "<widget rect=\"0 " + std::to_string(10 * i) + " 100 6\"/>";
    return text + "</widget></gui>";
}

TEST(SplitPane, EveryPaneAFileGivesGetsItsSashHoweverMany) {
    struct Case {
        int panes;
        bool fromTemplate;
    };
    const Case cases[] = {{127, false}, {128, false}, {129, false}, {130, false}, {300, false},
                          {127, true},  {128, true},  {129, true},  {300, true}};
    for (const Case& c : cases) {
        const int n = c.panes;
        const std::string what = std::to_string(n) + (c.fromTemplate ? " panes from a template" : " panes");
        Root root(400, 300);
        SplitPane* split;
        {
            MadeWidgets counted(4 * n + 16);
            split = Widget::cast<SplitPane>(root.parse(splitFile(n, c.fromTemplate).c_str()));
        }
        ASSERT_NE(split, nullptr) << what;
        ASSERT_EQ(split->getPaneCount(), n) << what;
        EXPECT_EQ(split->getTemplateCount(), n - 1) << what;
        EXPECT_EQ(split->getSash(n - 1), nullptr) << what;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(split->getWidget((unsigned)i)->getRect(), Rect(0, 10 * i, 100, 6)) << what << ", pane " << i;
            if (i == n - 1) break;
            Widget* sash = split->getSash(i);
            ASSERT_NE(sash, nullptr) << what << ", sash " << i;
            EXPECT_TRUE(sash->isVisible()) << what << ", sash " << i;
            EXPECT_EQ(sash->getPosition().y, 10 * i + 6) << what << ", sash " << i;
        }
        // The last sash dragged up by 3 narrows the pane before it and widens the last
        Widget* last = split->getSash(n - 2);
        last->setFocus();
        last->onMouseButton(Point(50, 2), 1, 0);
        last->onMouseMove(Point(50, 2), Point(50, -1), 1);
        EXPECT_EQ(last->getPosition().y, 10 * (n - 2) + 3) << what;
        EXPECT_EQ(split->getWidget((unsigned)n - 2)->getRect(), Rect(0, 10 * (n - 2), 100, 3)) << what;
        EXPECT_EQ(split->getWidget((unsigned)n - 1)->getRect(), Rect(0, 10 * (n - 2) + 7, 100, 9)) << what;
    }
}

// Counts the layout passes of a split pane, and how deeply they nest
class CountedSplit : public SplitPane {
    GUI_WIDGET_TYPE(CountedSplit, SplitPane, "CountedSplit")
public:
    void refreshLayout() override {
        ++passes;
        deepest = std::max(deepest, ++depth);
        SplitPane::refreshLayout();
        --depth;
    }
    void initialise(Root* root, const PropertyMap& properties) override {
        const int before = passes;
        SplitPane::initialise(root, properties);
        passesWhileMade += passes - before;
    }
    static inline int passes = 0, depth = 0, deepest = 0, passesWhileMade = 0;
};

// Loading lays the panes out a few times in all, however many there are: a
// pane placed in a pass does not start another pass. The file is designed at
// another size, so that loading also resizes the pane.
TEST(SplitPane, LoadingLaysThePanesOutAFewTimesHoweverMany) {
    Root::registerClass<CountedSplit>();
    std::vector<int> passes;
    for (int n : {8, 64}) {
        Root root(640, 480);
        std::string text = "<gui width=\"400\" height=\"300\"><skin name=\"default\"/>"
                           "<widget class=\"CountedSplit\" rect=\"0 0 300 200\" anchor=\"lrtb\">";
        for (int i = 0; i < n; ++i) text += "<widget rect=\"0 0 42 " + std::to_string(i % 7 + 1) + "\"/>";
        text += "</widget></gui>";
        CountedSplit::passes = CountedSplit::deepest = 0;
        auto* split = Widget::cast<CountedSplit>(root.parse(text.c_str()));
        ASSERT_NE(split, nullptr);
        passes.push_back(CountedSplit::passes);
        EXPECT_EQ(CountedSplit::deepest, 1) << n << " panes: a pass started inside another";
        // Laid out all the same: each pane runs from the sash before it to the one after
        ASSERT_EQ(split->getSize(), Point(540, 380));
        int cursor = 0;
        for (int i = 0; i < n; ++i) {
            const Rect r = split->getWidget((unsigned)i)->getRect();
            const int end = i < n - 1 ? split->getSash(i)->getPosition().y : 380;
            EXPECT_EQ(r, Rect(0, cursor, 540, std::max(0, end - cursor))) << n << " panes, pane " << i;
            cursor = end + 4;
        }
    }
    EXPECT_EQ(passes[1], passes[0]) << "passes for 64 panes against 8";
}

// A file holds each widget it makes until the widget is whole and in place: a
// split pane it makes lays its panes out once that hold ends, not while it is
// still being made, from a template or not.
TEST(SplitPane, LoadingLeavesThePanesToTheEndOfTheFilesHold) {
    Root::registerClass<CountedSplit>();
    for (bool fromTemplate : {false, true}) {
        const char* what = fromTemplate ? "from a template" : "of its own class";
        Root root(640, 480);
        std::string text = "<gui><skin name=\"default\"/>";
        if (fromTemplate) text += "<template name=\"split\" class=\"CountedSplit\" rect=\"0 0 300 200\"/>";
        text += fromTemplate ? "<widget template=\"split\" rect=\"0 0 300 200\">"
                             : "<widget class=\"CountedSplit\" rect=\"0 0 300 200\">";
        for (int i = 0; i < 3; ++i) text += "<widget rect=\"0 " + std::to_string(50 * i) + " 300 46\"/>";
        text += "</widget></gui>";
        CountedSplit::passes = CountedSplit::passesWhileMade = 0;
        auto* split = Widget::cast<CountedSplit>(root.parse(text.c_str()));
        ASSERT_NE(split, nullptr) << what;
        EXPECT_EQ(CountedSplit::passesWhileMade, 0) << what << ": laid out while the file still held it";
        EXPECT_GT(CountedSplit::passes, 0) << what << ": never laid out";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(split->getWidget((unsigned)i)->getRect(), Rect(0, 50 * i, 300, i < 2 ? 46 : 100))
                << what << ", pane " << i;
    }
}

// Counts the layout passes of a plain widget
class CountedPanel : public Widget {
    GUI_WIDGET_TYPE(CountedPanel, Widget, "CountedPanel")
public:
    void refreshLayout() override {
        ++passes;
        Widget::refreshLayout();
    }
    static inline int passes = 0;
};

// An autosized panel at 10,10 holding a strip 120 wide below a horizontal
// split pane 416 wide of two shown panes and a hidden third, with 4-pixel
// sashes at 100 and 204. A split pane that autosizes and stretches with the
// panel, on either axis or both, is as large to the panel as it is, its
// hidden pane included: the panel fits all of it, and a drag that moves the
// room between the panes leaves the panel as it was. One that does not
// autosize tells the panel nothing. So it is with the panes in a client part
// of the split pane. The second sash is dragged back by 50, and the hidden
// pane takes the room.
TEST(SplitPane, AnAutosizedParentFitsTheWholeSplitPaneThroughADrag) {
    Root::registerClass<CountedPanel>();
    struct Case {
        const char* attributes;
        bool held;
        int before, after, passes;
        bool clientPart = false; // the panes in a "_client" part of the split pane
    };
    const Case cases[] = {
        {"autosize=\"1\" anchor=\"lrtb\"", false, 416, 416, 1},
        {"autosize=\"1\" anchor=\"lrt\"", false, 416, 416, 1}, // stretched along its panes only
        {"autosize=\"1\" anchor=\"tb\"", false, 416, 416, 1},  // or across them only
        {"autosize=\"1\" anchor=\"lrtb\"", true, 416, 416, 0},
        {"anchor=\"lrtb\"", false, 120, 120, 0}, // fills what the strip gives the panel
        {"autosize=\"1\" anchor=\"lrtb\"", false, 416, 416, 1, true},
        {"autosize=\"1\" anchor=\"tb\"", false, 416, 416, 1, true},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.attributes) + (c.held ? ", held" : "") + (c.clientPart ? ", a client part" : "");
        Root root(640, 480);
        const std::string text =
            std::string("<gui><skin name=\"default\"/><template name=\"framed\" class=\"SplitPane\">"
                        "<widget name=\"_client\" rect=\"0 0 416 100\" anchor=\"lrtb\"/></template>"
                        "<widget class=\"CountedPanel\" autosize=\"1\" "
                        "rect=\"10 10 416 110\"><widget rect=\"0 100 120 10\"/><widget ") +
            (c.clientPart ? "template=\"framed\"" : "class=\"SplitPane\"") +
            " orientation=\"horizontal\" resize=\"last\" rect=\"0 0 416 100\" " + c.attributes +
            "><widget rect=\"0 0 100 100\"/><widget rect=\"104 0 100 100\"/>"
            "<widget rect=\"208 0 208 100\" visible=\"0\"/></widget></widget></gui>";
        Widget* panel = root.parse(text.c_str());
        ASSERT_NE(panel, nullptr) << what;
        auto* split = Widget::cast<SplitPane>(panel->getWidget(1));
        ASSERT_NE(split, nullptr) << what;
        ASSERT_EQ(panel->getSize().x, c.before) << what;
        if (c.held) split->beginUpdate();
        const int sash = split->getSash(1)->getPosition().x;
        Point at(10 + sash + 2, 50);
        CountedPanel::passes = 0;
        root.mouseEvent(at, 0, 0);
        ASSERT_EQ(root.getHover(), split->getSash(1)) << what;
        root.mouseEvent(at, 1, 0);
        at.x -= 50;
        root.mouseEvent(at, 1, 0);
        root.mouseEvent(at, 0, 0);
        EXPECT_EQ(split->getSash(1)->getPosition().x, sash - 50) << what;
        EXPECT_EQ(split->getWidget(1)->getRect().right(), sash - 50) << what;
        EXPECT_EQ(split->getWidget(2)->getRect(), Rect(sash - 46, 0, split->getSize().x - sash + 46, 100)) << what;
        EXPECT_EQ(panel->getSize().x, c.after) << what << ": the panel's width after the drag";
        EXPECT_EQ(CountedPanel::passes, c.passes) << what << ": the panel's layout passes in the drag";
        if (c.held) split->endUpdate(true);
    }
}

// An autosized pane that folds over an autosized split pane stretched with
// it, from a file that gives the three panes, 100 high between 6-pixel sashes,
// to the folding pane, so that they reach the split pane through the folding
// pane's add rather than its own. A header 20 high; when framed, the client 5
// in from the sides and 10 from the bottom. The first unfold gives a size that
// every later fold and unfold gives again: all of the panes, the last one
// included when it is hidden.
TEST(CollapsePane, AnAutosizedPaneOverASplitPaneUnfoldsToOneSize) {
    struct Case {
        bool lastHidden, framed;
        int height;
    };
    const Case cases[] = {
        {false, false, 20 + 3 * 100 + 2 * 6},
        {false, true, 20 + 3 * 100 + 2 * 6 + 10},
        {true, false, 20 + 3 * 100 + 2 * 6},
        {true, true, 20 + 3 * 100 + 2 * 6 + 10},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.lastHidden ? "last pane hidden" : "all panes shown") + (c.framed ? ", framed" : "");
        const int frame = c.framed ? 5 : 0, width = 200 + 2 * frame, height = 20 + 312 + 2 * frame;
        const std::string size = std::to_string(width) + " " + std::to_string(height);
        const std::string text =
            "<gui><skin name=\"default\"/><template name=\"fold\" class=\"CollapsePane\" autosize=\"1\" "
            "rect=\"0 0 " +
            size + "\"><widget name=\"_header\" class=\"Button\" rect=\"0 0 " + std::to_string(width) +
            " 20\" anchor=\"lr\"/><widget name=\"_client\" class=\"SplitPane\" autosize=\"1\" anchor=\"lrtb\" "
            "rect=\"" +
            std::to_string(frame) +
            " 20 200 312\"><widget name=\"_sash\" rect=\"0 0 200 6\"/></widget></template>"
            "<widget template=\"fold\" rect=\"10 10 " +
            size +
            "\"><widget rect=\"0 0 200 100\"/><widget rect=\"0 106 200 100\"/><widget rect=\"0 212 200 100\" "
            "visible=\"" +
            (c.lastHidden ? "0" : "1") + "\"/></widget></gui>";
        Root root(640, 480);
        auto* fold = Widget::cast<CollapsePane>(root.parse(text.c_str()));
        ASSERT_NE(fold, nullptr) << what;
        auto* split = Widget::cast<SplitPane>(fold->getClient());
        ASSERT_NE(split, nullptr) << what;
        ASSERT_EQ(split->getPaneCount(), 3) << what;
        const Point header(10 + 50, 10 + 10);
        const auto click = [&] {
            root.mouseEvent(header, 0, 0);
            root.mouseEvent(header, 1, 0);
            root.mouseEvent(header, 0, 0);
        };
        click();
        ASSERT_FALSE(fold->isExpanded()) << what;
        EXPECT_EQ(fold->getSize().y, 20) << what << ": folded to its header";
        click();
        ASSERT_TRUE(fold->isExpanded()) << what;
        const Rect first = fold->getRect(), client = split->getRect();
        EXPECT_EQ(first.height, c.height) << what << ": the pane's height at the first unfold";
        EXPECT_EQ(client.height, c.height - 20 - 2 * frame) << what << ": the split pane's height there";
        // The panes lie in the split pane one after another; a hidden last one keeps its room
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(split->getWidget((unsigned)i)->getRect().bottom(), client.height) << what << ", pane " << i;
        EXPECT_EQ(split->getWidget(2)->getSize().y, client.height - 212) << what;
        for (int pair = 2; pair <= 20; ++pair) {
            click();
            click();
            if (fold->getRect() == first && split->getRect() == client) continue;
            ADD_FAILURE() << what << ": after " << pair << " folds and unfolds the pane is " << fold->getSize().x
                          << " x " << fold->getSize().y << " and its split pane " << split->getSize().y
                          << " high; the first unfold gave " << first.width << " x " << first.height << " and "
                          << client.height;
            break;
        }
    }
}

} // namespace

namespace {

// Which panes of a split pane a file hides
enum class Shown { ALL, FIRST_HIDDEN, LAST_HIDDEN, NONE, EVERY_OTHER };

const char* shownName(Shown s) {
    switch (s) {
    case Shown::ALL:
        return "all shown";
    case Shown::FIRST_HIDDEN:
        return "first hidden";
    case Shown::LAST_HIDDEN:
        return "last hidden";
    case Shown::NONE:
        return "all hidden";
    case Shown::EVERY_OTHER:
        return "every other hidden";
    }
    return "";
}

bool hidden(Shown s, int i, int n) {
    return s == Shown::NONE || (s == Shown::FIRST_HIDDEN && i == 0) || (s == Shown::LAST_HIDDEN && i == n - 1) ||
           (s == Shown::EVERY_OTHER && i % 2 == 1);
}

// A point's or size's coordinates along and across a split pane's axis
Point onAxes(int axis, int along, int across) { return axis ? Point(across, along) : Point(along, across); }

std::string panesRectText(const Point& p, const Point& s) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(s.x) + " " + std::to_string(s.y);
}

// An autosized pane folding over an autosized split pane of n panes, each
// `extent` along the axis and 200 across, between sashes `sash` thick; the
// panes are given to the folding pane in the file, a header 20 high above;
// inside a tabbed pane's page when asked.
std::string foldFile(int axis, const char* resize, const char* anchor, int n, int extent, int sash, Shown shown,
                     bool inTab) {
    const int length = n * extent + (n - 1) * sash;
    const Point split = onAxes(axis, length, 200);
    const std::string size = std::to_string(split.x) + " " + std::to_string(split.y + 20);
    std::string text =
        "<gui><skin name=\"default\"/><template name=\"fold\" class=\"CollapsePane\" autosize=\"1\" "
        "rect=\"0 0 " +
        size + "\"><widget name=\"_header\" class=\"Button\" rect=\"0 0 " + std::to_string(split.x) +
        " 20\" anchor=\"lr\"/><widget name=\"_client\" class=\"SplitPane\" autosize=\"1\" orientation=\"" +
        (axis ? "vertical" : "horizontal") + "\" resize=\"" + resize + "\"" +
        (*anchor ? std::string(" anchor=\"") + anchor + "\"" : std::string()) + " rect=\"" +
        panesRectText(Point(0, 20), split) + "\"><widget name=\"_sash\" rect=\"" +
        panesRectText(Point(0, 0), onAxes(axis, sash, 200)) + "\"/></widget></template>" +
        (inTab ? "<widget class=\"TabbedPane\" rect=\"0 0 4000 4000\"><widget name=\"page\" rect=\"0 0 4000 4000\">"
               : "") +
        "<widget template=\"fold\" name=\"fold\" rect=\"10 10 " + size + "\">";
    for (int i = 0; i < n; ++i)
        text += "<widget rect=\"" + panesRectText(onAxes(axis, i * (extent + sash), 0), onAxes(axis, extent, 200)) +
                "\" visible=\"" + (hidden(shown, i, n) ? "0" : "1") + "\"/>";
    return text + (inTab ? "</widget></widget></widget></gui>" : "</widget></gui>");
}

} // namespace

// Folded and unfolded by twenty pairs of clicks on its header, a pane over a
// split pane unfolds to one size every time, and the panes shown keep the
// room the file gave them; whatever the split pane's orientation, resize mode
// and anchor in the file, and whichever of its panes are hidden.
TEST(CollapsePane, FoldsOverASplitPaneKeepOneSizeAndThePanesShownTheirRoom) {
    struct Panes {
        int n;
        Shown shown;
        int extent, sash;
        bool inTab = false;
    };
    const Panes sets[] = {
        {3, Shown::ALL, 100, 6},        {3, Shown::FIRST_HIDDEN, 100, 6}, {3, Shown::LAST_HIDDEN, 100, 6},
        {3, Shown::NONE, 100, 6},       {1, Shown::ALL, 100, 6},          {2, Shown::LAST_HIDDEN, 100, 6},
        {1000, Shown::ALL, 2, 1},       {1000, Shown::EVERY_OTHER, 2, 1}, {2, Shown::LAST_HIDDEN, 100, 6, true},
        {3, Shown::NONE, 100, 6, true},
    };
    int failed = 0;
    for (int axis : {1, 0})
        for (const char* resize : {"proportional", "first", "last"})
            for (const char* anchor : {"lrtb", "lr", "lrt", "tb", ""})
                for (const Panes& set : sets) {
                    const std::string what = std::string(axis ? "vertical" : "horizontal") + ", " + resize +
                                             ", anchor \"" + anchor + "\", " + std::to_string(set.n) + " panes " +
                                             shownName(set.shown) + (set.inTab ? ", in a tabbed pane's page" : "");
                    Root root(4000, 4000);
                    const std::string text =
                        foldFile(axis, resize, anchor, set.n, set.extent, set.sash, set.shown, set.inTab);
                    Widget* loaded = root.parse(text.c_str());
                    auto* fold = Widget::cast<CollapsePane>(set.inTab && loaded ? loaded->findWidget("fold") : loaded);
                    ASSERT_NE(fold, nullptr) << what;
                    auto* split = Widget::cast<SplitPane>(fold->getClient());
                    ASSERT_NE(split, nullptr) << what;
                    ASSERT_EQ(split->getPaneCount(), set.n) << what;
                    const auto shownRects = [&] {
                        std::vector<Rect> r;
                        for (int i = 0; i < set.n; ++i)
                            if (split->getWidget((unsigned)i)->isVisible())
                                r.push_back(split->getWidget((unsigned)i)->getRect());
                        return r;
                    };
                    // The header's middle as loaded
                    const Point header = fold->getAbsolutePosition() + Point(fold->getSize().x / 2, 10);
                    const auto click = [&] {
                        root.mouseEvent(header, 0, 0);
                        root.mouseEvent(header, 1, 0);
                        root.mouseEvent(header, 0, 0);
                    };
                    Rect first, client;
                    std::string fault;
                    for (int pair = 1; pair <= 20 && fault.empty(); ++pair) {
                        const std::string when = " at click pair " + std::to_string(pair);
                        click();
                        if (fold->isExpanded()) {
                            fault = "the click to fold did not fold it" + when + "; the header is " +
                                    std::to_string(fold->getSize().x) + " wide";
                            break;
                        }
                        click();
                        if (!fold->isExpanded()) {
                            fault = "the click to unfold did not unfold it" + when;
                            break;
                        }
                        if (pair == 1) {
                            first = fold->getRect();
                            client = split->getRect();
                        } else if (!(fold->getRect() == first && split->getRect() == client)) {
                            fault = "the pane unfolded to " + std::to_string(fold->getSize().x) + " x " +
                                    std::to_string(fold->getSize().y) + when + ", the first unfold gave " +
                                    std::to_string(first.width) + " x " + std::to_string(first.height);
                        }
                        const std::vector<Rect> now = shownRects();
                        for (size_t i = 0; i < now.size() && fault.empty(); ++i)
                            if (now[i].size()[axis] != set.extent)
                                fault = "shown pane " + std::to_string(i) + " is " +
                                        std::to_string(now[i].size()[axis]) + " long" + when + ", in the file " +
                                        std::to_string(set.extent);
                    }
                    // Shown again, every hidden pane has room
                    for (int i = 0; i < set.n && set.n <= 3 && fault.empty(); ++i) {
                        split->getWidget((unsigned)i)->setVisible(true);
                        for (int j = 0; j <= i && fault.empty(); ++j)
                            if (split->getWidget((unsigned)j)->getSize()[axis] < 1)
                                fault = "pane " + std::to_string(j) + " has no room once panes up to " +
                                        std::to_string(i) + " are shown";
                    }
                    if (!fault.empty()) {
                        ADD_FAILURE() << what << ": " << fault;
                        if (++failed > 20) return;
                    }
                }
}

namespace {

// Where a split pane's layout departs from its sashes: each pane runs from
// past the sash before it to the sash after it (the last to the end) and
// spans the pane across. Empty when every pane is in place.
std::string layoutFault(const SplitPane* split) {
    const int axis = split->getOrientation() ? 1 : 0, n = split->getPaneCount();
    if (n < 2) return "";
    int cursor = 0;
    for (int i = 0; i < n; ++i) {
        const Widget* sash = i < n - 1 ? split->getSash(i) : nullptr;
        if (i < n - 1 && !sash) return "pane " + std::to_string(i) + " has no sash after it";
        const int end = sash ? sash->getPosition()[axis] : split->getSize()[axis];
        const Rect want(onAxes(axis, cursor, 0), onAxes(axis, std::max(0, end - cursor), split->getSize()[1 - axis]));
        const Rect got = split->getWidget((unsigned)i)->getRect();
        if (!(got == want))
            return "pane " + std::to_string(i) + " lies at " + panesRectText(got.position(), got.size()) + ", not " +
                   panesRectText(want.position(), want.size());
        if (sash) cursor = end + sash->getSize()[axis];
    }
    return "";
}

std::vector<int> extents(const SplitPane* split) {
    std::vector<int> e;
    for (int i = 0; i < split->getPaneCount(); ++i)
        e.push_back(split->getWidget((unsigned)i)->getSize()[split->getOrientation() ? 1 : 0]);
    return e;
}

std::string listed(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += (s.empty() ? "" : "/") + std::to_string(x);
    return s;
}

// A split pane from a template file: panes of the given extents
// along the axis, 100 across, between sashes `sash` thick.
SplitPane* loadSplit(Root& root, int axis, const std::vector<int>& panes, int sash, const char* resize = "") {
    int length = 0;
    for (int e : panes) length += e;
    length += ((int)panes.size() - 1) * sash;
    const std::string rect = panesRectText(Point(0, 0), onAxes(axis, length, 100));
    std::string text = "<gui><skin name=\"default\"/><template name=\"split\" class=\"SplitPane\" rect=\"" + rect +
                       "\"><widget name=\"_sash\" rect=\"" + panesRectText(Point(0, 0), onAxes(axis, sash, 100)) +
                       "\"/></template><widget template=\"split\" orientation=\"" +
                       std::string(axis ? "vertical" : "horizontal") + "\" resize=\"" + resize + "\" rect=\"" + rect +
                       "\">";
    int at = 0;
    for (int e : panes) {
        text += "<widget rect=\"" + panesRectText(onAxes(axis, at, 0), onAxes(axis, e, 100)) + "\"/>";
        at += e + sash;
    }
    return Widget::cast<SplitPane>(root.parse((text + "</widget></gui>").c_str()));
}

} // namespace

// Panes 100, 100 and 200 long between 8-pixel sashes, resized from 416 to 832
// (and on to 216) while some of them are hidden: once shown again they have
// the room they would have had shown, 1:1:2.
TEST(SplitPane, PanesShownAgainHaveTheirShareOfTheRoom) {
    const std::vector<std::vector<int>> hiddenSets = {{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 1, 2}};
    struct Resize {
        std::vector<int> lengths;
        const char* extents;
    };
    const Resize resizes[] = {{{832}, "204/204/408"}, {{832, 216}, "50/50/100"}};
    for (int axis : {0, 1})
        for (const std::vector<int>& hide : hiddenSets)
            for (const Resize& resize : resizes) {
                std::string what = std::string(axis ? "vertical" : "horizontal") + ", hidden";
                for (int i : hide) what += " " + std::to_string(i);
                what += ", resized to";
                for (int length : resize.lengths) what += " " + std::to_string(length);
                Root root(1000, 1000);
                SplitPane* split = loadSplit(root, axis, {100, 100, 200}, 8);
                ASSERT_NE(split, nullptr) << what;
                ASSERT_EQ(extents(split), (std::vector<int>{100, 100, 200})) << what;
                for (int i : hide) split->getWidget((unsigned)i)->setVisible(false);
                for (int length : resize.lengths) split->setSize(onAxes(axis, length, 100));
                // Hidden, they keep their room: nothing here fits the pane to what shows
                EXPECT_EQ(listed(extents(split)), resize.extents) << what << ", while hidden";
                for (int i : hide) split->getWidget((unsigned)i)->setVisible(true);
                EXPECT_EQ(listed(extents(split)), resize.extents) << what;
                EXPECT_EQ(layoutFault(split), "") << what;
            }
}

// A proportional split pane shrunk by a user in 16 steps of 16 pixels and
// grown back, twelve times over, keeps its proportions; after a drag it keeps
// the proportions the drag left.
TEST(SplitPane, ProportionsOutliveAnyNumberOfResizes) {
    struct Case {
        std::vector<int> panes;
        int sash;
    };
    const Case cases[] = {{{300, 400}, 6}, {{100, 100, 200}, 8}, {{123, 45, 678}, 5}, {{7, 300, 1, 90}, 3}};
    for (int axis : {0, 1})
        for (const Case& c : cases) {
            const std::string what = std::string(axis ? "vertical " : "horizontal ") + listed(c.panes);
            Root root(2000, 2000);
            SplitPane* split = loadSplit(root, axis, c.panes, c.sash);
            ASSERT_NE(split, nullptr) << what;
            ASSERT_EQ(extents(split), c.panes) << what;
            const Point size = split->getSize();
            const auto cycles = [&] {
                for (int cycle = 0; cycle < 12; ++cycle) {
                    for (int step = 1; step <= 16; ++step) split->setSize(size - onAxes(axis, 16 * step, 0));
                    for (int step = 15; step >= 0; --step) split->setSize(size - onAxes(axis, 16 * step, 0));
                }
            };
            cycles();
            EXPECT_EQ(listed(extents(split)), listed(c.panes)) << what << ": after 12 cycles";
            EXPECT_EQ(layoutFault(split), "") << what;
            // A drag moves the first sash on by 20; the resizes keep that
            Widget* sash = split->getSash(0);
            const Point at = sash->getAbsolutePosition() + onAxes(axis, 1, 50);
            root.mouseEvent(at, 0, 0);
            root.mouseEvent(at, 1, 0);
            root.mouseEvent(at + onAxes(axis, 20, 0), 1, 0);
            root.mouseEvent(at + onAxes(axis, 20, 0), 0, 0);
            std::vector<int> dragged = c.panes;
            dragged[0] += 20;
            dragged[1] -= 20;
            ASSERT_EQ(listed(extents(split)), listed(dragged)) << what << ": the drag";
            cycles();
            EXPECT_EQ(listed(extents(split)), listed(dragged)) << what << ": after a drag and 12 cycles";
        }
}

// Panes added and removed at run time are laid out with their sashes at
// once, hidden or not, in a pane of its own or one whose sashes were made
// when it was loaded.
TEST(SplitPane, PanesAddedAndRemovedAtRunTimeAreLaidOut) {
    for (int axis : {0, 1})
        for (bool hiddenNew : {false, true}) {
            const std::string what =
                std::string(axis ? "vertical" : "horizontal") + (hiddenNew ? ", new panes hidden" : "");
            Root root(1000, 1000);
            SplitPane* split = loadSplit(root, axis, {100, 100}, 6);
            ASSERT_NE(split, nullptr) << what;
            const int length = split->getSize()[axis];
            for (int added = 1; added <= 3; ++added) {
                Widget* pane = new Widget(10, 10);
                pane->setVisible(!hiddenNew);
                split->add(pane);
                EXPECT_EQ(layoutFault(split), "") << what << ", " << added << " added";
                EXPECT_EQ(pane->getRect().bottomRight()[axis], length) << what << ", " << added << " added";
                EXPECT_EQ(split->getSash(split->getPaneCount() - 2)->isVisible(), true) << what;
            }
            for (int index : {0, 2, 1}) {
                delete split->getWidget((unsigned)index);
                EXPECT_EQ(layoutFault(split), "") << what << ", pane " << index << " removed";
                const Widget* last = split->getWidget((unsigned)split->getPaneCount() - 1);
                EXPECT_EQ(last->getRect().bottomRight()[axis], length) << what << ", pane " << index << " removed";
            }
        }
}

// A split pane template with a "_client" part takes its panes into that part,
// while its sashes stay its own parts, as many as it has panes but one:
// loading ends however the parts are given and however many panes there are.
TEST(SplitPane, AClientPartTakesThePanesAndTheSashesStayTheSplitPanesOwn) {
    struct Case {
        const char* what;
        const char* parts;
        const char* rect; // of the pane made from the template
    };
    const Case cases[] = {
        {"a client alone, no sizes", "<widget name=\"_client\"/>", ""},
        {"a client alone", "<widget name=\"_client\" rect=\"0 0 300 200\" anchor=\"lrtb\"/>", " rect=\"0 0 300 200\""},
        {"a client, then a sash",
         "<widget name=\"_client\" rect=\"0 0 300 200\" anchor=\"lrtb\"/><widget name=\"_sash\" rect=\"0 0 300 4\"/>",
         " rect=\"0 0 300 200\""},
        {"a sash, then a client",
         "<widget name=\"_sash\" rect=\"0 0 300 4\"/><widget name=\"_client\" rect=\"0 0 300 200\" anchor=\"lrtb\"/>",
         " rect=\"0 0 300 200\""},
    };
    for (const Case& c : cases)
        for (int n : {1, 2, 3, 40}) {
            const std::string what = std::string(c.what) + ", " + std::to_string(n) + " panes";
            std::string text = std::string("<gui><skin name=\"default\"/><template name=\"s\" class=\"SplitPane\">") +
                               c.parts + "</template><widget template=\"s\"" + c.rect + ">";
            for (int i = 0; i < n; ++i) text += "<widget/>";
            text += "</widget></gui>";
            Root root(640, 480);
            SplitPane* split;
            {
                MadeWidgets counted(4 * n + 16);
                split = Widget::cast<SplitPane>(root.parse(text.c_str()));
            }
            ASSERT_NE(split, nullptr) << what;
            ASSERT_EQ(split->getPaneCount(), n) << what;
            ASSERT_NE(split->getClient(), split) << what;
            EXPECT_EQ(split->getWidget(0)->getParent(true), split->getClient()) << what;
            int shown = 0;
            for (int i = 0; split->getSash(i); ++i) {
                EXPECT_EQ(split->getSash(i)->getParent(true), split) << what << ", sash " << i;
                shown += split->getSash(i)->isVisible();
            }
            EXPECT_EQ(shown, n - 1) << what << ": sashes shown";
            EXPECT_EQ(split->getSash(n - 1) && split->getSash(n - 1)->isVisible(), false) << what;
            EXPECT_EQ(layoutFault(split), "") << what;
        }
}

// Every sash between two panes shows, however the panes came in, and the
// pointer finds a sash where one is drawn and nowhere else: moved over each
// sash's centre line it hovers that sash only when it shows, and a drag from
// there moves panes only then.
TEST(SplitPane, TheSashesShownAreTheSashesThePointerFinds) {
    enum Way { OWN_CLASS, TEMPLATE, FOLDING_PANE, ADDED, ONE_REMOVED, ONE_REMOVED_FROM_FOLD };
    const char* ways[] = {"a pane of its own class", "a template",
                          "a folding pane's client", "added at run time",
                          "one removed at run time", "one removed from a folding pane"};
    for (Way way : {OWN_CLASS, TEMPLATE, FOLDING_PANE, ADDED, ONE_REMOVED, ONE_REMOVED_FROM_FOLD})
        for (int n : {1, 2, 3})
            for (bool lastHidden : {false, true}) {
                const std::string what = std::string(ways[way]) + ", " + std::to_string(n) + " panes" +
                                         (lastHidden ? ", the last hidden" : "");
                const bool fold = way == FOLDING_PANE || way == ONE_REMOVED_FROM_FOLD;
                const int given = way == ADDED ? 0 : way == ONE_REMOVED || way == ONE_REMOVED_FROM_FOLD ? n + 1 : n;
                std::string panes;
                for (int i = 0; i < given; ++i) panes += "<widget rect=\"0 " + std::to_string(100 * i) + " 200 94\"/>";
                const std::string length = std::to_string(std::max(1, given) * 100 - 6);
                std::string text = "<gui><skin name=\"default\"/>";
                if (way == OWN_CLASS)
                    text += "<widget class=\"SplitPane\" rect=\"10 10 200 " + length + "\">" + panes + "</widget>";
                else if (fold)
                    text += "<template name=\"fold\" class=\"CollapsePane\" rect=\"0 0 200 " +
                            std::to_string(std::max(1, given) * 100 + 14) +
                            "\"><widget name=\"_header\" class=\"Button\" rect=\"0 0 200 20\"/>"
                            "<widget name=\"_client\" class=\"SplitPane\" anchor=\"lrtb\" rect=\"0 20 200 " +
                            length +
                            "\"><widget name=\"_sash\" rect=\"0 0 200 6\"/></widget></template>"
                            "<widget template=\"fold\" rect=\"10 -10 200 " +
                            std::to_string(std::max(1, given) * 100 + 14) + "\">" + panes + "</widget>";
                else
                    text += "<template name=\"split\" class=\"SplitPane\"><widget name=\"_sash\" rect=\"0 0 200 "
                            "6\"/></template><widget template=\"split\" rect=\"10 10 200 " +
                            length + "\">" + panes + "</widget>";
                Root root(640, 640);
                Widget* loaded = root.parse((text + "</gui>").c_str());
                ASSERT_NE(loaded, nullptr) << what;
                auto* split = Widget::cast<SplitPane>(fold ? loaded->getClient() : loaded);
                ASSERT_NE(split, nullptr) << what;
                if (way == ADDED)
                    for (int i = 0; i < n; ++i) split->add(new Widget(200, 94));
                if (way == ONE_REMOVED || way == ONE_REMOVED_FROM_FOLD) delete split->getWidget(1);
                ASSERT_EQ(split->getPaneCount(), n) << what;
                // Panes from the file keep the room it gave them, between
                // sashes as thick as the gaps it left
                for (int i = 0; i < n && (way == TEMPLATE || way == FOLDING_PANE); ++i) {
                    const Rect r = split->getWidget((unsigned)i)->getRect();
                    EXPECT_EQ(panesRectText(r.position(), r.size()), "0 " + std::to_string(100 * i) + " 200 94")
                        << what << ", pane " << i;
                }
                if (lastHidden) split->getWidget((unsigned)n - 1)->setVisible(false);
                int shown = 0;
                for (int i = 0; Widget* sash = split->getSash(i); ++i) {
                    shown += sash->isVisible();
                    const Rect r = sash->getAbsoluteRect();
                    const Point centre(r.x + 100, r.y + r.height / 2);
                    const std::vector<int> before = extents(split);
                    root.mouseEvent(centre, 0, 0);
                    // Of two sashes on one line (a pane added at run time
                    // gets its sash where the template lies) the later is found
                    const Widget* hover = root.getHover();
                    const bool found = hover == sash || (hover && hover->getParent(true) == split &&
                                                         hover->isVisible() && hover->getRect() == sash->getRect());
                    root.mouseEvent(centre, 1, 0);
                    root.mouseEvent(centre + Point(0, 30), 1, 0);
                    root.mouseEvent(centre + Point(0, 30), 0, 0);
                    const bool moved = extents(split) != before;
                    EXPECT_EQ(found, sash->isVisible())
                        << what << ": sash " << i << (sash->isVisible() ? " shows" : " is hidden")
                        << (found ? ", and the pointer finds it" : ", and the pointer does not find it");
                    EXPECT_EQ(moved, sash->isVisible())
                        << what << ": a drag from sash " << i << (sash->isVisible() ? ", shown," : ", hidden,")
                        << (moved ? " moved panes" : " moved nothing");
                }
                EXPECT_EQ(shown, n - 1) << what << ": sashes shown";
                EXPECT_EQ(layoutFault(split), "") << what;
            }
}

// A sash wider than the pane it divides, with no anchor, never widens an
// autosized folding pane over it: the fold keeps the width it was placed
// with, through folds and unfolds, along either axis.
TEST(CollapsePane, ASashWiderThanItsSplitPaneNeverWidensTheFold) {
    for (int axis : {1, 0}) {
        const std::string what = axis ? "vertical" : "horizontal";
        // Three panes 100 long and 180 across; the sash template 200 across
        const Point split = onAxes(axis, 312, 180), template_ = onAxes(axis, 312, 200);
        std::string text =
            "<gui><skin name=\"default\"/><template name=\"fold\" class=\"CollapsePane\" autosize=\"1\" rect=\"" +
            panesRectText(Point(0, 0), template_ + Point(0, 20)) +
            "\"><widget name=\"_header\" class=\"Button\" rect=\"0 0 " + std::to_string(template_.x) +
            " 20\" anchor=\"lr\"/><widget name=\"_client\" class=\"SplitPane\" " +
            "autosize=\"1\" anchor=\"lrtb\" orientation=\"" + (axis ? "vertical" : "horizontal") + "\" rect=\"" +
            panesRectText(Point(0, 20), template_) + "\"><widget name=\"_sash\" rect=\"" +
            panesRectText(Point(0, 0), onAxes(axis, 6, 200)) + "\"/></widget></template>";
        for (int fold = 0; fold < 2; ++fold) {
            text += "<widget template=\"fold\" rect=\"" +
                    panesRectText(Point(10 + fold * (split.x + 20), 10), split + Point(0, 20)) + "\">";
            for (int i = 0; i < 3; ++i)
                text += "<widget rect=\"" + panesRectText(onAxes(axis, 106 * i, 0), onAxes(axis, 100, 180)) + "\"/>";
            text += "</widget>";
        }
        Root root(2000, 1000);
        ASSERT_NE(root.parse((text + "</gui>").c_str()), nullptr) << what;
        std::vector<CollapsePane*> folds;
        for (Widget* w : *root.getRootWidget())
            if (auto* f = Widget::cast<CollapsePane>(w)) folds.push_back(f);
        ASSERT_EQ(folds.size(), 2u) << what;
        for (int pair = 0; pair <= 3; ++pair) {
            for (CollapsePane* f : folds) {
                EXPECT_EQ(f->getSize().x, split.x) << what << ": the fold's width after " << pair << " folds";
                EXPECT_EQ(f->getClient()->getSize()[1 - axis], 180) << what << ": the split pane across";
            }
            EXPECT_EQ(folds[1]->getPosition().x - folds[0]->getRect().right(), 20) << what << ": the gap between";
            for (CollapsePane* f : folds) {
                f->setExpanded(false);
                f->setExpanded(true);
            }
        }
    }
}

// A pane that sizes itself to its content (an autosized row of buttons, say)
// fills the room its sashes give it, as any pane does: as loaded, when the
// split pane is resized, and when the pane's content changes.
TEST(SplitPane, AnAutosizedPaneFillsItsRoom) {
    for (int axis : {1, 0}) {
        const std::string what = axis ? "vertical" : "horizontal";
        Root root(640, 480);
        const std::string text =
            std::string("<gui><skin name=\"default\"/><widget class=\"SplitPane\" orientation=\"") +
            (axis ? "vertical" : "horizontal") + "\" rect=\"0 0 300 200\"><widget rect=\"" +
            panesRectText(Point(0, 0), onAxes(axis, 96, 300)) + "\"/><widget name=\"row\" rect=\"" +
            panesRectText(onAxes(axis, 100, 0), onAxes(axis, 40, 40)) +
            "\" layout=\"HorizontalLayout\" margin=\"2\" autosize=\"1\"><widget rect=\"0 0 20 "
            "20\"/></widget></widget></gui>";
        auto* split = Widget::cast<SplitPane>(root.parse(text.c_str()));
        ASSERT_NE(split, nullptr) << what;
        Widget* row = root.getWidget<Widget>("row");
        ASSERT_NE(row, nullptr) << what;
        EXPECT_EQ(layoutFault(split), "") << what << ": as loaded";
        split->setSize(400, 260);
        EXPECT_EQ(layoutFault(split), "") << what << ": resized";
        row->add(new Widget(30, 30));
        EXPECT_EQ(layoutFault(split), "") << what << ": a child added to the pane";
        EXPECT_EQ(row->getSize()[1 - axis], split->getSize()[1 - axis]) << what << ": the pane across";
    }
}
