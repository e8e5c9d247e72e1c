// Scroll panes: which bars show for a content size, how the viewport makes
// room for them, where the content sits, and scrolling by wheel, bars and
// ensureVisible.
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using gui::PropertyMap;
using gui::Root;
using gui::Scrollbar;
using gui::Scrollpane;
using gui::Widget;

namespace {

template<class T = Widget>
T* scrollPart(Widget* parent, const char* name, const Rect& r, const char* anchor = nullptr) {
    T* p = new T();
    p->setName(name);
    p->markAsTemplateChild();
    p->setBounds(r);
    parent->add(p);
    if (anchor) p->setAnchor(anchor);
    return p;
}

// A 200 x 100 pane: a viewport of 184 x 84 with a vertical bar on its right
// and a horizontal one below it, each 16 thick and with a 16-pixel block.
struct PaneFixture {
    Root root{640, 480};
    Scrollpane* pane = new Scrollpane();
    Widget* viewport;
    Scrollbar *vbar = nullptr, *hbar = nullptr;

    PaneFixture(bool vertical, bool horizontal, std::initializer_list<std::pair<const char*, const char*>> props = {}) {
        root.getRootWidget()->add(pane);
        pane->setSize(200, 100);
        const int w = vertical ? 184 : 200, h = horizontal ? 84 : 100;
        viewport = scrollPart(pane, "_client", Rect(0, 0, w, h), "lrtb");
        if (vertical) vbar = bar(scrollPart<Scrollbar>(pane, "_vscroll", Rect(w, 0, 16, h), "rtb"), 1);
        if (horizontal) hbar = bar(scrollPart<Scrollbar>(pane, "_hscroll", Rect(0, h, w, 16), "lrb"), 0);
        PropertyMap map(8);
        for (auto& kv : props) map[kv.first] = kv.second;
        pane->initialise(&root, map);
    }
    Scrollbar* bar(Scrollbar* b, int orientation) {
        PropertyMap map(8);
        if (!orientation) map["orientation"] = "horizontal";
        scrollPart(b, "_block", Rect(0, 0, 16, 16));
        b->initialise(&root, map);
        return b;
    }
    Widget* content() const { return pane->getClient(); }
};

// A gui file read into root: a template of a 200 x 100 scroll pane of the
// given parts, and a pane "pane" made from it at rect, holding children
Scrollpane* loadPane(Root& root, const std::string& parts, const std::string& children = "",
                     const char* rect = "10 10 200 100") {
    const std::string file = "<gui><skin name='default'><state coord='0 0 1 1'/></skin>"
                             "<template name='s' class='Scrollpane' rect='0 0 200 100'>" +
                             parts + "</template><widget name='pane' template='s' rect='" + rect + "'>" + children +
                             "</widget></gui>";
    return root.parse(file.c_str()) ? root.getWidget<Scrollpane>("pane") : nullptr;
}

TEST(Scrollpane, BarsShowAsNeededAndTheViewportTakesTheirRoom) {
    struct Case {
        bool vertical, horizontal;
        const char* show;     // "showscrollbars"
        const char* fullsize; // "fullsize"
        Point content;        // given to setClientSize
        bool vshown, hshown;
        Point viewport, finalContent, offset;
    };
    const Case cases[] = {
        // Always shown: the content is at least the viewport
        {true, true, "1", "1", Point(50, 50), true, true, Point(184, 84), Point(184, 84), Point(0, 0)},
        {true, true, "1", "1", Point(400, 300), true, true, Point(184, 84), Point(400, 300), Point(0, 0)},
        // Shown only when needed: small content hides both and the viewport grows
        {true, true, "0", "1", Point(50, 50), false, false, Point(200, 100), Point(200, 100), Point(0, 0)},
        {true, true, "0", "1", Point(150, 300), true, false, Point(184, 100), Point(184, 300), Point(0, 0)},
        {true, true, "0", "1", Point(400, 60), false, true, Point(200, 84), Point(400, 84), Point(0, 0)},
        // Only a vertical bar: the content is exactly as wide as the viewport
        {true, false, "0", "1", Point(500, 300), true, false, Point(184, 100), Point(184, 300), Point(0, 0)},
        // Without full size small content is centred
        {true, true, "0", "0", Point(100, 40), false, false, Point(200, 100), Point(100, 40), Point(-50, -30)},
        {true, true, "1", "0", Point(100, 40), true, true, Point(184, 84), Point(100, 40), Point(-42, -22)},
    };
    for (const Case& c : cases) {
        PaneFixture f(c.vertical, c.horizontal, {{"showscrollbars", c.show}, {"fullsize", c.fullsize}});
        // Shrinking first makes every case start from the same small content
        f.pane->setClientSize(1, 1);
        f.pane->setClientSize(c.content.x, c.content.y);
        const std::string what =
            std::to_string(c.content.x) + "x" + std::to_string(c.content.y) + " show " + c.show + " full " + c.fullsize;
        if (f.vbar) { EXPECT_EQ(f.vbar->isVisible(), c.vshown) << what; }
        if (f.hbar) { EXPECT_EQ(f.hbar->isVisible(), c.hshown) << what; }
        EXPECT_EQ(f.pane->getViewport(), f.viewport);
        EXPECT_EQ(f.viewport->getSize(), c.viewport) << what;
        EXPECT_EQ(f.viewport->getPosition(), Point(0, 0)) << what;
        EXPECT_EQ(f.pane->getClientSize(), c.finalContent) << what;
        EXPECT_EQ(f.pane->getOffset(), c.offset) << what;
        // A bar's range is what lies outside the view
        if (f.vbar && c.vshown) {
            EXPECT_EQ(f.vbar->getRange().second, std::max(0, c.finalContent.y - c.viewport.y)) << what;
        }
        // The bars never overlap in the corner
        if (f.vbar && f.hbar && c.vshown && c.hshown) {
            EXPECT_EQ(f.vbar->getSize().y, 84) << what;
            EXPECT_EQ(f.hbar->getSize().x, 184) << what;
        }
    }

    // A bar before the viewport moves the viewport when it appears or goes
    Root root(300, 300);
    Scrollpane* pane = new Scrollpane();
    root.getRootWidget()->add(pane);
    pane->setSize(200, 100);
    Widget* viewport = scrollPart(pane, "_client", Rect(16, 0, 184, 100));
    Scrollbar* left = scrollPart<Scrollbar>(pane, "_vscroll", Rect(0, 0, 16, 100));
    PropertyMap map(8);
    map["showscrollbars"] = "0";
    pane->initialise(&root, map);
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(viewport->getRect(), Rect(0, 0, 200, 100));
    pane->setClientSize(10, 400);
    EXPECT_TRUE(left->isVisible());
    EXPECT_EQ(viewport->getRect(), Rect(16, 0, 184, 100));
}

TEST(Scrollpane, EmptyContentGivesAWholeTrackBlock) {
    PaneFixture f(true, true, {{"fullsize", "0"}});
    f.pane->setClientSize(0, 0);
    EXPECT_EQ(f.vbar->getBlock()->getSize(), Point(16, 84));
    EXPECT_EQ(f.hbar->getBlock()->getSize(), Point(184, 16));
}

TEST(Scrollpane, WheelScrollsTenPixelsAUnitVerticallyWhenTallElseAcross) {
    struct Case {
        bool bars;
        Point content;
        int delta;
        Point offset;
    };
    const Case cases[] = {
        {true, Point(100, 300), -3, Point(0, 30)},    {true, Point(100, 300), 2, Point(0, 0)},
        {true, Point(500, 50), -2, Point(20, 0)},     // fits vertically: across
        {false, Point(500, 50), -2, Point(20, 0)},    // no bars: the content itself moves
        {false, Point(100, 300), -50, Point(0, 200)}, // clamped to what lies outside
    };
    for (const Case& c : cases) {
        PaneFixture f(c.bars, c.bars);
        if (!c.bars) f.viewport->setSize(184, 100);
        int scrolled = 0;
        f.pane->eventScrolled.bind([&](Scrollpane*) { ++scrolled; });
        f.pane->setClientSize(c.content.x, c.content.y);
        scrolled = 0;
        EXPECT_TRUE(f.pane->onMouseWheel(c.delta));
        EXPECT_EQ(f.pane->getOffset(), c.offset) << c.content.x << "x" << c.content.y << " by " << c.delta;
        EXPECT_GE(scrolled, 1);
    }

    // A bound wheel handler takes the wheel instead
    PaneFixture f(true, true);
    f.pane->setClientSize(100, 300);
    int heard = 0;
    f.pane->eventMouseWheel.bind([&](Widget*, int) { ++heard; });
    EXPECT_TRUE(f.pane->onMouseWheel(-3));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(f.pane->getOffset(), Point(0, 0));

    // Moving a bar moves the content
    f.vbar->setValue(70);
    EXPECT_EQ(f.content()->getPosition(), Point(0, -70));
}

TEST(Scrollpane, EnsureVisibleScrollsTheLeastDistanceAndPrintsNothing) {
    struct Case {
        Point start, target, offset;
    };
    const Case cases[] = {
        {Point(0, 0), Point(50, 40), Point(0, 0)},      // already inside
        {Point(0, 0), Point(50, 200), Point(0, 116)},   // below: lands on the bottom edge
        {Point(0, 150), Point(50, 100), Point(0, 100)}, // above: lands on the top edge
        {Point(0, 0), Point(300, 10), Point(116, 0)},
    };
    for (const Case& c : cases) {
        PaneFixture f(true, true);
        f.pane->setClientSize(500, 500);
        f.pane->setOffset(c.start.x, c.start.y, false);
        testing::internal::CaptureStdout();
        f.pane->ensureVisible(c.target);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.pane->getOffset(), c.offset) << c.target.x << "," << c.target.y;
        EXPECT_EQ(f.vbar->getValue(), c.offset.y);
        // Caret moves in a text box call it at every key: it writes nothing
        EXPECT_EQ(out, "") << "ensureVisible printed to the standard output";
    }
}

TEST(Scrollpane, ChildrenAndLayoutMoveIntoTheContentOnceAndClonesScrollThemselves) {
    if (!Root::isRegistered("Scrollpane")) Root::registerClass<Scrollpane>();
    if (!Root::isRegistered("Scrollbar")) Root::registerClass<Scrollbar>();
    Root root(640, 480);
    Scrollpane* pane = new Scrollpane();
    root.getRootWidget()->add(pane);
    pane->setSize(200, 100);
    Widget* viewport = scrollPart(pane, "_client", Rect(0, 0, 184, 100), "lrtb");
    Scrollbar* vbar = scrollPart<Scrollbar>(pane, "_vscroll", Rect(184, 0, 16, 100), "rtb");
    scrollPart(vbar, "_block", Rect(0, 0, 16, 16));
    PropertyMap none(8);
    vbar->initialise(&root, none);
    // Children given before loading, as a gui file gives them
    Widget* a = new Widget(100, 150);
    a->setName("a");
    pane->add(a);
    Widget* b = new Widget(100, 50);
    b->setName("b");
    pane->add(b, 0, 250);
    pane->initialise(&root, none);

    Widget* content = pane->getClient();
    ASSERT_NE(content, pane);
    EXPECT_EQ(content->getParent(true), viewport);
    EXPECT_EQ(a->getParent(true), content);
    EXPECT_EQ(pane->getWidgetCount(), 2);
    EXPECT_EQ(pane->getWidget<Widget>("b"), b);
    // Autosize: the content grows to its children
    pane->setSize(200, 100);
    pane->updateAutosize();
    EXPECT_EQ(pane->getClientSize(), Point(184, 300)) << pane->getClientSize().x << "x" << pane->getClientSize().y;
    EXPECT_EQ(vbar->getRange().second, 200);

    // Loading again finds the same content
    pane->initialise(&root, none);
    EXPECT_EQ(pane->getClient(), content);
    EXPECT_EQ(viewport->getTemplateCount(), 1);

    // A clone has its own content, scrolled by its own bar
    Scrollpane* copy = Widget::cast<Scrollpane>(pane->clone());
    ASSERT_NE(copy, nullptr);
    root.getRootWidget()->add(copy);
    ASSERT_NE(copy->getClient(), content);
    EXPECT_EQ(copy->getWidgetCount(), 2);
    EXPECT_EQ(copy->getViewport()->getTemplateCount(), 1);
    ASSERT_NE(copy->getVerticalBar(), nullptr);
    ASSERT_NE(copy->getVerticalBar(), vbar);
    copy->updateAutosize();
    copy->getVerticalBar()->setValue(40);
    EXPECT_EQ(copy->getOffset(), Point(0, 40));
    EXPECT_EQ(pane->getOffset(), Point(0, 0));
}

// A pane without a "_client" is its own viewport. Its size is its parent's to
// give, so a bar that shows or hides takes its room from the view inside the
// pane rather than resizing the pane (which came back to the bars, round and
// round until the stack ran out), and its bars stay on top of the content.
TEST(ScrollpaneDeathTest, APaneWithoutAClientScrollsInsideItselfWithItsBarsOnTop) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    struct Case {
        const char* name;
        const char* bars;     // the template's parts
        const char* fullsize; // "fullsize"
        Point content;        // after a 400 x 300 child and a size of 300 x 150
        Point given;          // after setClientSize(500, 400)
        Rect view;            // where the content shows in the pane
        Rect vbar, hbar;      // empty: no such bar
    };
    const char* const right = "<widget name='_vscroll' class='Scrollbar' rect='184 0 16 100' anchor='rtb'>"
                              "<widget name='_block' rect='0 0 16 16'/></widget>";
    const char* const below = "<widget name='_hscroll' class='Scrollbar' orientation='horizontal' rect='0 84 200 16' "
                              "anchor='lrb'><widget name='_block' rect='0 0 16 16'/></widget>";
    const char* const corner = "<widget name='_vscroll' class='Scrollbar' rect='184 0 16 84' anchor='rtb'>"
                               "<widget name='_block' rect='0 0 16 16'/></widget>"
                               "<widget name='_hscroll' class='Scrollbar' orientation='horizontal' rect='0 84 184 16' "
                               "anchor='lrb'><widget name='_block' rect='0 0 16 16'/></widget>";
    const char* const left = "<widget name='_vscroll' class='Scrollbar' rect='0 0 16 100' anchor='ltb'>"
                             "<widget name='_block' rect='0 0 16 16'/></widget>";
    const Case cases[] = {
        // With only a vertical bar and full size the content is as wide as the view
        {"vertical", right, "1", Point(284, 300), Point(284, 400), Rect(0, 0, 284, 150), Rect(284, 0, 16, 150), Rect()},
        {"vertical", right, "0", Point(400, 300), Point(500, 400), Rect(0, 0, 284, 150), Rect(284, 0, 16, 150), Rect()},
        {"horizontal", below, "1", Point(400, 134), Point(500, 134), Rect(0, 0, 300, 134), Rect(),
         Rect(0, 134, 300, 16)},
        {"horizontal", below, "0", Point(400, 300), Point(500, 400), Rect(0, 0, 300, 134), Rect(),
         Rect(0, 134, 300, 16)},
        {"both", corner, "1", Point(400, 300), Point(500, 400), Rect(0, 0, 284, 134), Rect(284, 0, 16, 134),
         Rect(0, 134, 284, 16)},
        {"both", corner, "0", Point(400, 300), Point(500, 400), Rect(0, 0, 284, 134), Rect(284, 0, 16, 134),
         Rect(0, 134, 284, 16)},
        // A bar before the view moves the view past it
        {"vertical on the left", left, "1", Point(284, 300), Point(284, 400), Rect(16, 0, 284, 150),
         Rect(0, 0, 16, 150), Rect()},
        {"vertical on the left", left, "0", Point(400, 300), Point(500, 400), Rect(16, 0, 284, 150),
         Rect(0, 0, 16, 150), Rect()},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + ", fullsize " + c.fullsize;
        SCOPED_TRACE(what);
        const std::string pane = std::string("<skin name='default'><state coord='0 0 1 1'/></skin><template name='s' "
                                             "class='Scrollpane' showscrollbars='0' fullsize='") +
                                 c.fullsize + "' rect='0 0 200 100'>" + c.bars + "</template>";
        // A template that is never used is loaded all the same
        EXPECT_EXIT(
            {
                Root root(640, 480);
                root.parse(("<gui>" + pane + "</gui>").c_str());
                exit(0);
            },
            testing::ExitedWithCode(0), "")
            << "loading the template alone did not come back";
        if (HasFailure()) return;

        Root root(640, 480);
        const std::string file =
            "<gui>" + pane +
            "<widget name='pane' template='s' rect='10 10 200 100'><widget rect='0 0 400 300'/></widget></gui>";
        ASSERT_NE(root.parse(file.c_str()), nullptr);
        Scrollpane* p = root.getWidget<Scrollpane>("pane");
        ASSERT_NE(p, nullptr);
        p->setSize(300, 150);
        EXPECT_EQ(p->getRect(), Rect(10, 10, 300, 150));
        EXPECT_EQ(p->getViewport(), p);
        EXPECT_EQ(p->getView(), c.view);
        EXPECT_EQ(p->getClientSize(), c.content);
        EXPECT_EQ(p->getOffset(), Point(0, 0));
        EXPECT_EQ(p->getClient()->getPosition(), c.view.position()) << "the content does not start where the view does";

        Scrollbar* bars[2] = {p->getHorizontalBar(), p->getVerticalBar()};
        const Rect expected[2] = {c.hbar, c.vbar};
        for (int i = 0; i < 2; ++i) {
            Scrollbar* bar = bars[i];
            ASSERT_EQ(bar != nullptr, expected[i].width > 0) << (i ? "vertical bar" : "horizontal bar");
            if (!bar) continue;
            SCOPED_TRACE(i ? "vertical bar" : "horizontal bar");
            EXPECT_TRUE(bar->isVisible());
            EXPECT_EQ(bar->getRect(), expected[i]);
            EXPECT_EQ(bar->getRange(), std::make_pair(0, c.content[i] - c.view.size()[i]));

            // The bar takes the pointer over the content: dragging its block scrolls
            const Rect block = bar->getBlock()->getAbsoluteRect();
            Point at(block.x + block.width / 2, block.y + block.height / 2);
            root.mouseEvent(at, 0, 0);
            root.mouseEvent(at, 1, 0);
            EXPECT_EQ(root.getHover(), bar->getBlock());
            at[i] += 20;
            root.mouseEvent(at, 1, 0);
            root.mouseEvent(at, 0, 0);
            EXPECT_GT(bar->getValue(), 0);
            EXPECT_EQ(p->getOffset()[i], bar->getValue());
            EXPECT_EQ(p->getClient()->getPosition()[i], c.view.position()[i] - bar->getValue());
            bar->setValue(0);
        }
        // A size given to the content, as a table gives its rows', is the size it gets
        p->setClientSize(500, 400);
        EXPECT_EQ(p->getClientSize(), c.given);
        EXPECT_EQ(p->getView(), c.view);
        // Content that fits hides the bars and the view is the whole pane again
        p->setClientSize(10, 10);
        p->setClientSize(10, 10);
        for (Scrollbar* bar : bars)
            if (bar) { EXPECT_FALSE(bar->isVisible()); }
        EXPECT_EQ(p->getView(), Rect(0, 0, 300, 150));
        EXPECT_EQ(p->getRect(), Rect(10, 10, 300, 150));
    }
}

// Parts of a scroll pane's own in a file, and the content made among them:
// a "_client" shows the content over its own parts (a frame over the whole
// client lies under the content), so that a press on a child of the pane
// reaches the child; a pane that is its own client puts the content under
// its bars. Loading again, or copying, finds that same content, never one of
// the parts, named or not.
TEST(Scrollpane, TheContentLiesOverItsClientsOwnPartsAndTakesThePressFirst) {
    struct Case {
        const char* name;
        const char* parts; // the template's parts
        bool client;       // whether they hold a "_client"
        int contentPart;   // where the content lies among the viewport's parts
        int viewportParts; // how many the viewport holds with the content
    };
    const Case cases[] = {
        {"a named frame over the whole client",
         "<widget name='_client' rect='0 0 200 100' anchor='lrtb'>"
         "<widget name='frame' rect='0 0 200 100' anchor='lrtb'/></widget>",
         true, 1, 2},
        {"an unnamed frame over the whole client",
         "<widget name='_client' rect='0 0 200 100' anchor='lrtb'><widget rect='0 0 200 100' anchor='lrtb'/></widget>",
         true, 1, 2},
        {"a client with two parts",
         "<widget name='_client' rect='0 0 200 100' anchor='lrtb'><widget rect='0 0 200 100' anchor='lrtb'/>"
         "<widget name='rim' rect='0 0 200 4' anchor='lrt'/></widget>",
         true, 2, 3},
        {"a client of no parts", "<widget name='_client' rect='0 0 200 100' anchor='lrtb'/>", true, 0, 1},
        // Its own client: the content goes under the pane's bar and under an
        // unnamed part in its corner
        {"no client, with a bar and an unnamed part",
         "<widget name='_vscroll' class='Scrollbar' rect='184 0 16 84' anchor='rtb'>"
         "<widget name='_block' rect='0 0 16 16'/></widget><widget rect='184 84 16 16' anchor='rb'/>",
         false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(640, 480);
        Scrollpane* pane = loadPane(root, c.parts, "<widget name='child' rect='10 10 20 20'/>", "20 30 200 100");
        ASSERT_NE(pane, nullptr);
        Widget* child = pane->getWidget<Widget>("child");
        ASSERT_NE(child, nullptr);
        Widget* content = pane->getClient();
        Widget* viewport = pane->getViewport();
        EXPECT_EQ(viewport == pane, !c.client);
        EXPECT_EQ(child->getParent(true), content);
        // The viewport's parts, for messages
        auto parts = [](const Scrollpane* p) {
            const Widget* w = p->getViewport();
            std::string list;
            for (int i = 0; i < w->getTemplateCount(); ++i) {
                const Widget* part = w->getTemplateWidget((unsigned)i);
                const char* name = part == p->getClient() ? "content" : *part->getName() ? part->getName() : "unnamed";
                list += std::string(" [") + name + "]";
            }
            return list;
        };
        EXPECT_EQ(viewport->getTemplateCount(), c.viewportParts) << parts(pane);
        EXPECT_EQ(viewport->getTemplateWidget((unsigned)c.contentPart), content)
            << "the content is not part " << c.contentPart << " of" << parts(pane);

        // A press at 15, 15 in the pane
        int pressed = 0;
        child->eventMouseDown.bind([&](Widget*, const Point&, int) { ++pressed; });
        const Point at = pane->getAbsolutePosition() + Point(15, 15);
        root.mouseEvent(at, 0, 0);
        root.mouseEvent(at, 1, 0);
        root.mouseEvent(at, 0, 0);
        EXPECT_EQ(root.getHover(), child)
            << "the press went to " << (root.getHover() ? root.getHover()->getName() : "nothing") << ", parts"
            << parts(pane);
        EXPECT_EQ(pressed, 1);

        // Loaded again, and copied: the same content, no second one
        PropertyMap none(8);
        pane->initialise(&root, none);
        EXPECT_EQ(pane->getClient(), content);
        EXPECT_EQ(viewport->getTemplateCount(), c.viewportParts) << parts(pane);
        std::unique_ptr<Widget> copy(pane->clone());
        Scrollpane* copied = Widget::cast<Scrollpane>(copy.get());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->getViewport()->getTemplateCount(), c.viewportParts) << parts(copied);
        EXPECT_EQ(copied->getViewport()->getTemplateWidget((unsigned)c.contentPart), copied->getClient())
            << "the copy's content is not part " << c.contentPart << " of" << parts(copied);
        EXPECT_NE(copied->getWidget<Widget>("child"), nullptr) << "the copy's children are not in its content";
        EXPECT_EQ(copied->getWidgetCount(), 1);
    }
}

// A pane that is its own client shows its content only inside its view, and
// the pointer finds the content only there too: a press or a wheel in the
// square between the bars goes to the pane, not to a child of the content
// that lies under the square unseen. The test for a widget under the pointer
// that leaves out template parts (where an asset is dropped) searches the
// content alone, and finds nothing of it outside the view either, under a
// bar no more than in the square.
TEST(Scrollpane, APaneWithoutAClientTakesThePointerForItsContentOnlyInItsView) {
    enum Who { CHILD, PANE, BAR };
    struct Case {
        const char* name;
        Point at; // in the pane, whose view is 184 x 84
        Who pressed;
    };
    const Case cases[] = {
        {"inside the view", Point(170, 70), CHILD},
        {"the view's last pixel", Point(183, 83), CHILD},
        {"the middle of the square between the bars", Point(192, 92), PANE},
        {"the square's far corner", Point(199, 99), PANE},
        {"the vertical bar", Point(192, 60), BAR},
    };
    const char* const bars = "<widget name='_vscroll' class='Scrollbar' rect='184 0 16 84' anchor='rtb'>"
                             "<widget name='_block' rect='0 0 16 16'/></widget>"
                             "<widget name='_hscroll' class='Scrollbar' orientation='horizontal' rect='0 84 184 16' "
                             "anchor='lrb'><widget name='_block' rect='0 0 16 16'/></widget>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(640, 480);
        // A child of the content from inside the view to the pane's far corner
        Scrollpane* pane = loadPane(root, bars, "<widget name='child' rect='150 50 50 50'/>");
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->getViewport(), pane);
        ASSERT_EQ(pane->getView(), Rect(0, 0, 184, 84));
        Widget* child = pane->getWidget<Widget>("child");
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->getAbsoluteRect(), Rect(160, 60, 50, 50)) << "the child does not reach under the square";
        int down = 0, wheeled = 0;
        child->eventMouseDown.bind([&](Widget*, const Point&, int) { ++down; });
        child->eventMouseWheel.bind([&](Widget*, int) { ++wheeled; });
        auto who = [&](const Widget* w) {
            if (w == child) return CHILD;
            if (w == pane) return PANE;
            for (const Widget* bar : {pane->getVerticalBar(), pane->getHorizontalBar()})
                if (w == bar || bar->isAncestorOf(w)) return BAR;
            return Who(-1);
        };
        auto name = [&](const Widget* w) -> std::string {
            if (!w) return "nothing";
            const char* const names[] = {"the child", "the pane", "a bar"};
            const int i = who(w);
            return i >= 0 ? names[i] : std::string("a ") + w->getTypeName() + " '" + w->getName() + "'";
        };

        const Point at = pane->getAbsolutePosition() + c.at;
        root.mouseEvent(at, 0, 0);
        root.mouseEvent(at, 1, 0);
        EXPECT_EQ(who(root.getHover()), c.pressed) << "the press went to " << name(root.getHover());
        root.mouseEvent(at, 0, 0);
        EXPECT_EQ(down, c.pressed == CHILD ? 1 : 0) << "the child heard " << down << " presses";
        const Widget* dropped = root.getRootWidget()->getWidgetAt(at, false, false);
        EXPECT_EQ(who(dropped), c.pressed == CHILD ? CHILD : PANE)
            << "leaving out template parts, the pointer finds " << name(dropped);
        root.mouseEvent(at, 0, -1);
        EXPECT_EQ(wheeled, c.pressed == CHILD ? 1 : 0) << "the child heard " << wheeled << " wheels";
    }
}

// Wherever the view of a pane that is its own client lies, the pointer finds
// the content everywhere the view shows it, its near edges as much as its far
// ones: in a pane taller than wide, far down its view; past bars placed before
// the view, which move it off the pane's corner (while the square between
// those bars still hides the content scrolled under it); and in a pane with a
// "_client" set in from the pane's edges, where the client alone bounds the
// content and the pane's own view does not apply.
TEST(Scrollpane, APressOnContentThatIsShownReachesItWhereverTheViewLies) {
    enum Who { CHILD, PANE, BAR, OTHER };
    struct Case {
        const char* name;
        const char* parts; // the template's parts
        Point size;        // the pane's, 200 x 100 as loaded
        const char* child; // the child's rect in the content
        Point scroll;      // the content's offset
        Rect view;         // where the content shows in its viewport
        Point at;          // the press, in the pane
        Who pressed;
    };
    const char* const after = "<widget name='_vscroll' class='Scrollbar' rect='184 0 16 84' anchor='rtb'>"
                              "<widget name='_block' rect='0 0 16 16'/></widget>"
                              "<widget name='_hscroll' class='Scrollbar' orientation='horizontal' rect='0 84 184 16' "
                              "anchor='lrb'><widget name='_block' rect='0 0 16 16'/></widget>";
    const char* const before = "<widget name='_vscroll' class='Scrollbar' rect='0 16 16 84' anchor='ltb'>"
                               "<widget name='_block' rect='0 0 16 16'/></widget>"
                               "<widget name='_hscroll' class='Scrollbar' orientation='horizontal' rect='16 0 184 16' "
                               "anchor='lrt'><widget name='_block' rect='0 0 16 16'/></widget>";
    const char* const inset = "<widget name='_client' rect='20 20 160 60' anchor='lrtb'/>";
    const Case cases[] = {
        {"a pane taller than wide, far down its view", after, Point(100, 200), "40 150 40 30", Point(0, 0),
         Rect(0, 0, 84, 184), Point(60, 170), CHILD},
        {"the view's first pixel", after, Point(200, 100), "0 0 20 20", Point(0, 0), Rect(0, 0, 184, 84), Point(0, 0),
         CHILD},
        {"bars before the view, the view's last pixel", before, Point(200, 100), "160 60 24 24", Point(0, 0),
         Rect(16, 16, 184, 84), Point(199, 99), CHILD},
        {"bars before the view, the square between them over scrolled content", before, Point(200, 100), "0 0 300 200",
         Point(20, 20), Rect(16, 16, 184, 84), Point(8, 8), PANE},
        {"an inset client, far in its view", inset, Point(200, 100), "130 30 30 30", Point(0, 0), Rect(0, 0, 160, 60),
         Point(178, 78), CHILD},
    };
    const char* const names[] = {"the child", "the pane", "a bar"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(640, 480);
        Scrollpane* pane = loadPane(root, c.parts, std::string("<widget name='child' rect='") + c.child + "'/>");
        ASSERT_NE(pane, nullptr);
        pane->setSize(c.size);
        pane->setOffset(c.scroll.x, c.scroll.y, true);
        Widget* child = pane->getWidget<Widget>("child");
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(pane->getView(), c.view);
        ASSERT_EQ(pane->getOffset(), c.scroll);
        const Point at = pane->getAbsolutePosition() + c.at;
        // The child lies under the press, shown or not
        ASSERT_TRUE(child->getAbsoluteRect().contains(at)) << "the child is not under the press";
        int down = 0;
        child->eventMouseDown.bind([&](Widget*, const Point&, int) { ++down; });
        auto who = [&](const Widget* w) {
            if (w == child) return CHILD;
            if (w == pane) return PANE;
            for (const Widget* bar : {pane->getVerticalBar(), pane->getHorizontalBar()})
                if (bar && (w == bar || bar->isAncestorOf(w))) return BAR;
            return OTHER;
        };
        auto name = [&](const Widget* w) -> std::string {
            if (!w) return "nothing";
            if (w == pane->getClient()) return "the content";
            const Who i = who(w);
            return i != OTHER ? names[i] : std::string("a ") + w->getTypeName() + " '" + w->getName() + "'";
        };

        root.mouseEvent(at, 0, 0);
        root.mouseEvent(at, 1, 0);
        EXPECT_EQ(who(root.getHover()), c.pressed)
            << c.name << ": the press went to " << name(root.getHover()) << ", not to " << names[c.pressed];
        root.mouseEvent(at, 0, 0);
        EXPECT_EQ(down, c.pressed == CHILD ? 1 : 0) << c.name << ": the child heard " << down << " presses";
    }
}

// A bar takes from the view of a pane that is its own client the room it
// has, never less than none: a bar of a negative width (a file may give one)
// takes nothing and does not move the view, and a pane narrower than its
// shown bar has a view of no width, not less. The content, as wide as the
// view with only a vertical bar, follows.
TEST(Scrollpane, ABarTakesNoLessThanNothingFromAViewOfNoLessThanNothing) {
    struct Case {
        const char* name;
        const char* bar; // the vertical bar's rect
        int width;       // the pane's width, 200 as loaded
        Rect view;
    };
    const Case cases[] = {
        {"a bar of width -16 on the right", "184 0 -16 100", 200, Rect(0, 0, 200, 100)},
        {"a bar of width -16 on the left", "0 0 -16 100", 200, Rect(0, 0, 200, 100)},
        {"a pane of width 10 with a bar of 16 on the left", "0 0 16 100", 10, Rect(16, 0, 0, 100)},
        {"a pane of width 10 with a bar of 16 on the right", "184 0 16 100", 10, Rect(0, 0, 0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(640, 480);
        Scrollpane* pane = loadPane(root, std::string("<widget name='_vscroll' class='Scrollbar' rect='") + c.bar +
                                              "'><widget name='_block' rect='0 0 16 16'/></widget>");
        ASSERT_NE(pane, nullptr);
        pane->setSize(c.width, 100);
        ASSERT_TRUE(pane->getVerticalBar()->isVisible());
        const Rect view = pane->getView();
        EXPECT_EQ(view, c.view) << "the view is " << view.width << " x " << view.height << " at " << view.x << ", "
                                << view.y;
        EXPECT_EQ(pane->getClientSize(), Point(c.view.width, 100));
        EXPECT_EQ(pane->getClient()->getPosition(), c.view.position());
    }
}

// A size given to the content is the size it gets, in a pane whose client
// or bars pass their changes on to it (autosized and stretched, as a file may
// make them) as in a plain one: a layout pass of the pane that such a part
// starts halfway through sized the content anew to its children, lost the
// size given and hid the ranges to scroll.
TEST(Scrollpane, ASizeGivenToTheContentHoldsWhateverThePartsPassOn) {
    struct Case {
        const char* name;
        const char *client, *vbar, *hbar; // further attributes of the parts
    };
    const Case cases[] = {
        {"plain parts", "", "", ""},
        {"an autosized client", "autosize='1'", "", ""},
        {"an autosized vertical bar", "", "autosize='1'", ""},
        {"autosized bars", "", "autosize='1'", "autosize='1'"},
    };
    struct Given {
        Point size, content;
        int vrange, hrange;
    };
    const Given sizes[] = {
        {Point(400, 300), Point(400, 300), 216, 216},
        {Point(100, 300), Point(184, 300), 216, 0},
        {Point(400, 20), Point(400, 84), 0, 216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root(640, 480);
        const std::string parts =
            std::string("<widget name='_client' rect='0 0 184 84' anchor='lrtb' ") + c.client +
            "/><widget name='_vscroll' class='Scrollbar' rect='184 0 16 84' anchor='rtb' " + c.vbar +
            "><widget name='_block' rect='0 0 16 16'/></widget>"
            "<widget name='_hscroll' class='Scrollbar' orientation='horizontal' rect='0 84 184 16' anchor='lrb' " +
            c.hbar + "><widget name='_block' rect='0 0 16 16'/></widget>";
        Scrollpane* pane = loadPane(root, parts, "<widget rect='0 0 150 50'/>");
        ASSERT_NE(pane, nullptr);
        for (const Given& g : sizes) {
            pane->setClientSize(g.size.x, g.size.y);
            const std::string what = "given " + std::to_string(g.size.x) + " x " + std::to_string(g.size.y);
            EXPECT_EQ(pane->getClientSize(), g.content) << what;
            EXPECT_EQ(pane->getViewport()->getSize(), Point(184, 84)) << what;
            EXPECT_EQ(pane->getVerticalBar()->getRange().second, g.vrange) << what;
            EXPECT_EQ(pane->getHorizontalBar()->getRange().second, g.hrange) << what;
        }
    }
}

} // namespace
