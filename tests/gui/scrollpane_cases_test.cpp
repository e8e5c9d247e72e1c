// Scroll panes built from the editor's own templates, case by case: layouts
// that went wrong once, each in the smallest file that shows it. What they
// all check: a bar's range reaches all of the content, counting the other
// bar's room; the offset lies in that range and is what the bars say, or
// centres content smaller than the view; full-size content is at least the
// view; and an action followed by its inverse leaves every widget as it was.
#include "containerchecks.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/table.h"
#include "gui/window.h"
#include "sanitized.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using gui::Root;
using gui::Scrollbar;
using gui::Scrollpane;
using gui::Table;
using gui::Widget;

namespace {

std::string text(const Point& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string text(const Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}

// The editor's templates, with a plain skin of each name they use so that
// no renderer, font or image is needed
const std::string& editorTemplates() {
    static const std::string templates = [] {
        std::ifstream in(std::string(OSTRANE_SOURCE_DIR) + "/src/editor/data/editor.xml");
        std::stringstream file;
        file << in.rdbuf();
        const std::string all = file.str();
        std::string parts;
        for (size_t at = all.find("<template "); at != std::string::npos; at = all.find("<template ", at)) {
            const size_t close = all.find('>', at);
            const size_t end = all[close - 1] == '/' ? close + 1 : all.find("</template>", at) + 11;
            parts += all.substr(at, end - at);
            at = end;
        }
        std::string skins = "<skin name='default'><state coord='0 0 1 1'/></skin>";
        for (size_t at = parts.find("skin=\""); at != std::string::npos; at = parts.find("skin=\"", at + 1)) {
            const std::string name = parts.substr(at + 6, parts.find('"', at + 6) - at - 6);
            if (skins.find("'" + name + "'") == std::string::npos)
                skins += "<skin name='" + name + "'><state coord='0 0 1 1'/></skin>";
        }
        return skins + parts;
    }();
    return templates;
}

// A gui file of the editor's templates, further templates and a host widget
// at 10,10 holding body
struct Loaded {
    Root root{1000, 800};
    Widget* host = nullptr;

    Loaded(const std::string& body, const Point& hostSize, const std::string& templates = "") {
        const std::string file = "<gui>" + editorTemplates() + templates + "<widget name='host' rect='10 10 " +
                                 std::to_string(hostSize.x) + " " + std::to_string(hostSize.y) + "'>" + body +
                                 "</widget></gui>";
        root.parse(file.c_str());
        host = root.getWidget<Widget>("host");
    }
    Scrollpane* pane() const { return root.getWidget<Scrollpane>("sp"); }
};

// Every widget's rectangle and visibility under w, parts included, one a line
void snapshot(const Widget* w, const std::string& path, std::string& out) {
    out += path + " " + text(w->getRect()) + (w->isVisible() ? "\n" : " hidden\n");
    for (int i = 0; i < w->getTemplateCount(); ++i)
        snapshot(w->getTemplateWidget((unsigned)i), path + "/" + w->getTemplateWidget((unsigned)i)->getName(), out);
    if (w->getClient() != w) return;
    int i = 0;
    for (const Widget* child : *w) {
        snapshot(child, path + "/" + (*child->getName() ? child->getName() : std::to_string(i)), out);
        ++i;
    }
}
std::string snapshot(const Widget* w) {
    std::string out;
    snapshot(w, w->getName(), out);
    return out;
}

// What a scroll pane holds after anything done to it; empty when it does
std::string paneFaults(const Scrollpane* p, bool fullSize) {
    std::string faults;
    const Point content = p->getClientSize(), view = p->getView().size(), offset = p->getOffset();
    const Scrollbar* bars[2] = {p->getHorizontalBar(), p->getVerticalBar()};
    for (int i = 0; i < 2; ++i) {
        const std::string axis = i ? "vertical: " : "horizontal: ";
        const int span = content[i] - view[i];
        if (content[i] < 0 || view[i] < 0) faults += axis + "a negative size\n";
        if (fullSize && span < 0) faults += axis + "full-size content short of the view\n";
        if (span < 0) {
            if (offset[i] != content[i] / 2 - view[i] / 2) faults += axis + "small content not centred\n";
        } else if (offset[i] < 0 || offset[i] > span) {
            faults += axis + "offset " + std::to_string(offset[i]) + " outside 0.." + std::to_string(span) + "\n";
        }
        const Scrollbar* bar = bars[i];
        if (!bar || !bar->isVisible()) continue;
        if (bar->getRange().second != std::max(0, span))
            faults += axis + "range " + std::to_string(bar->getRange().second) + " for content " +
                      std::to_string(content[i]) + " in a view of " + std::to_string(view[i]) + "\n";
        if (span >= 0 && bar->getValue() != offset[i])
            faults += axis + "the bar says " + std::to_string(bar->getValue()) + ", the offset is " +
                      std::to_string(offset[i]) + "\n";
    }
    return faults;
}

// A 50 x 50 child added at a place and taken away again
struct Added {
    Widget* parent;
    Widget* child = new Widget(50, 50);
    Added(Widget* to, const Point& at) : parent(to) { to->add(child, at.x, at.y); }
    ~Added() {
        child->removeFromParent();
        delete child;
    }
};

// Further templates: a pane with a "_client" and a vertical bar only, and a
// pane that is its own client, with both bars, and a table whose data is a
// scroll pane
const char* const moreTemplates =
    "<template name='vpane' class='Scrollpane' skin='panel' rect='0 0 483 174'>"
    "<widget name='_client' rect='0 0 469 174' anchor='lrtb'/>"
    "<widget name='_vscroll' template='vscroll' rect='469 0 14 174' anchor='rtb'/></template>"
    "<template name='bare' class='Scrollpane' skin='panel' rect='0 0 240 220'>"
    "<widget name='_vscroll' template='vscroll' rect='226 0 14 206' anchor='rtb'/>"
    "<widget name='_hscroll' template='hscroll' rect='0 206 226 14' anchor='lrb'/></template>"
    "<template name='table' class='Table' skin='panel' rect='0 0 200 120'>"
    "<widget name='_header' rect='0 0 200 20' anchor='lrt'/>"
    "<widget class='Button' name='_headeritem' skin='button' rect='0 0 50 20'/>"
    "<widget name='_data' template='scrollpane' rect='0 20 200 100' anchor='lrtb'/></template>";

} // namespace

// A bar shown only as needed that hides again gives the content its room
// back: the content fills the view once more, from its corner, rather than
// staying as small as the view the bar left and centred in the larger one.
TEST(ScrollpaneCases, ABarThatHidesGivesTheContentItsRoomBack) {
    enum Action { CHILD, CLIENT_SIZE };
    struct Case {
        const char* name;
        const char* pane; // the pane, "sp", in a 400 x 300 host
        Action action;
        Point there; // where the child goes, or the content's size meanwhile
        Rect content;
    };
    const Case cases[] = {
        {"a client and both bars, a child far down", "template='scrollpane' rect='0 0 240 220'", CHILD, Point(10, 300),
         Rect(0, 0, 240, 220)},
        {"a client and both bars, a child far right", "template='scrollpane' rect='0 0 240 220'", CHILD, Point(300, 10),
         Rect(0, 0, 240, 220)},
        {"a client and a vertical bar, a size given and back", "template='vpane' rect='0 0 483 174' autosize='0'",
         CLIENT_SIZE, Point(669, 274), Rect(0, 0, 483, 174)},
        {"its own client, a child far down", "template='bare' rect='0 0 240 220'", CHILD, Point(10, 300),
         Rect(0, 0, 240, 220)},
        {"its own client, a child far right", "template='bare' rect='0 0 240 220'", CHILD, Point(300, 10),
         Rect(0, 0, 240, 220)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='sp' showscrollbars='0' ") + c.pane +
                     "><widget name='leaf' rect='10 10 100 100'/></widget>",
                 Point(400, 300), moreTemplates);
        Scrollpane* p = f.pane();
        ASSERT_NE(p, nullptr);
        if (c.action == CLIENT_SIZE) p->setClientSize(483, 174);
        const std::string before = snapshot(f.host);
        {
            std::unique_ptr<Added> added;
            if (c.action == CHILD)
                added = std::make_unique<Added>(p, c.there);
            else
                p->setClientSize(c.there.x, c.there.y);
            EXPECT_EQ(paneFaults(p, true), "") << "with the content grown";
            const Scrollbar* bar =
                c.there.y > c.there.x || !p->getHorizontalBar() ? p->getVerticalBar() : p->getHorizontalBar();
            ASSERT_TRUE(bar && bar->isVisible()) << "the bar did not show for the content";
            if (c.action == CLIENT_SIZE) p->setClientSize(483, 174);
        }
        EXPECT_EQ(paneFaults(p, true), "") << "with the content back";
        EXPECT_EQ(text(p->getClient()->getRect()), text(c.content)) << "where the content lies";
        EXPECT_EQ(p->getOffset(), Point(0, 0)) << "the offset is " << text(p->getOffset());
        EXPECT_EQ(snapshot(f.host), before) << "the content grown and back did not leave the widgets as they were";
    }
}

// With both bars shown, each bar's range counts the room the other takes
// from the view, so that the content's far edge can be scrolled into view;
// and content that needs one bar only once the other has shown gets both.
TEST(ScrollpaneCases, EachBarsRangeCountsTheOtherBarsRoom) {
    struct Case {
        Point child;        // where a 50 x 50 child goes in a 240 x 220 pane
        Point content;      // the content's size then
        int hrange, vrange; // -1: the bar is hidden
    };
    const Case cases[] = {
        {Point(300, 300), Point(350, 350), 124, 144},
        {Point(230, 210), Point(280, 260), 54, 54},
        {Point(300, 10), Point(350, 206), 110, -1},
        {Point(10, 300), Point(226, 350), -1, 130},
        // Taller than the view: the vertical bar leaves it 226 wide, and then
        // 230 wide content needs the horizontal bar too
        {Point(180, 300), Point(230, 350), 4, 144},
    };
    for (const Case& c : cases) {
        const std::string what = "a child at " + text(c.child);
        SCOPED_TRACE(what);
        Loaded f("<widget name='sp' template='scrollpane' rect='0 0 240 220' showscrollbars='0'>"
                 "<widget rect='10 10 100 100'/></widget>",
                 Point(400, 300));
        Scrollpane* p = f.pane();
        ASSERT_NE(p, nullptr);
        Added added(p, c.child);
        EXPECT_EQ(p->getClientSize(), c.content) << "the content is " << text(p->getClientSize());
        Scrollbar* bars[2] = {p->getHorizontalBar(), p->getVerticalBar()};
        const int ranges[2] = {c.hrange, c.vrange};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(bars[i]->isVisible(), ranges[i] >= 0) << (i ? "vertical bar" : "horizontal bar");
            if (ranges[i] >= 0) {
                EXPECT_EQ(bars[i]->getRange().second, ranges[i]) << (i ? "vertical range" : "horizontal range");
            }
        }
        EXPECT_EQ(paneFaults(p, true), "");
        // Each bar dragged to its end: the content's far corner is in view
        for (Scrollbar* bar : bars) bar->setValue(1000);
        const Rect view = p->getView();
        const Point far = p->getClient()->getPosition() + p->getClientSize();
        EXPECT_EQ(far, view.position() + view.size()) << "scrolled to its end, the content ends at " << text(far);
    }
}

// Content that fits the whole view shows no bar, even where each bar, once
// both show, would need the other: bars that showed for content now gone
// hide again, whichever bars showed before.
TEST(ScrollpaneCases, BarsThatWouldNeedEachOtherHideForContentThatFitsWithoutThem) {
    for (const char* full : {"1", "0"}) {
        SCOPED_TRACE(std::string("fullsize ") + full);
        // 230 x 210 content: inside 240 x 220, past the 226 x 206 both bars leave
        Loaded f(std::string("<widget name='sp' template='scrollpane' rect='0 0 240 220' showscrollbars='0' "
                             "fullsize='") +
                     full + "'><widget rect='10 10 220 200'/></widget>",
                 Point(400, 300));
        Scrollpane* p = f.pane();
        ASSERT_NE(p, nullptr);
        const std::string before = snapshot(f.host);
        ASSERT_FALSE(p->getVerticalBar()->isVisible() || p->getHorizontalBar()->isVisible());
        {
            Added added(p, Point(300, 300));
            ASSERT_TRUE(p->getVerticalBar()->isVisible() && p->getHorizontalBar()->isVisible());
        }
        EXPECT_FALSE(p->getVerticalBar()->isVisible()) << "the vertical bar stayed";
        EXPECT_FALSE(p->getHorizontalBar()->isVisible()) << "the horizontal bar stayed";
        EXPECT_EQ(paneFaults(p, *full == '1'), "");
        EXPECT_EQ(snapshot(f.host), before) << "the content grown and back did not leave the widgets as they were";
    }
}

// A pane whose content need not fill it, resized, keeps its offset within
// the new range and at the bar's value, and centres content smaller than the
// view, as it does at load.
TEST(ScrollpaneCases, AResizedPaneKeepsItsOffsetInRangeAndSmallContentCentred) {
    // Two panes: the editor's, its bars shown as needed, and one of a
    // "_client" and a vertical bar always shown, so 14 narrower a view
    const char* const panes[2] = {"template='scrollpane' showscrollbars='0'", "template='vpane' showscrollbars='1'"};
    struct Step {
        Point host;   // the host's size; the pane fills it
        int scrollTo; // then the vertical bar's value, -1: untouched
        Point offset[2];
    };
    const Step steps[] = {
        {Point(300, 200), -1, {Point(-100, -10), Point(-93, -10)}}, // as loaded
        {Point(300, 150), -1, {Point(-93, 0), Point(-93, 0)}},      // the vertical range is 30
        {Point(300, 150), 30, {Point(-93, 30), Point(-93, 30)}},
        {Point(300, 170), -1, {Point(-93, 10), Point(-93, 10)}}, // the range shrinks to 10
        {Point(400, 300), -1, {Point(-150, -60), Point(-143, -60)}},
        {Point(300, 200), -1, {Point(-100, -10), Point(-93, -10)}},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(panes[i]);
        Loaded f(std::string("<widget name='sp' rect='0 0 300 200' anchor='lrtb' fullsize='0' ") + panes[i] +
                     "><widget rect='0 0 100 180'/></widget>",
                 Point(300, 200), moreTemplates);
        Scrollpane* p = f.pane();
        ASSERT_NE(p, nullptr);
        const std::string loaded = snapshot(f.host);
        for (const Step& s : steps) {
            const std::string what = "host " + text(s.host) + (s.scrollTo >= 0 ? ", scrolled" : "");
            SCOPED_TRACE(what);
            f.host->setSize(s.host);
            if (s.scrollTo >= 0) p->getVerticalBar()->setValue(s.scrollTo);
            ASSERT_EQ(p->getSize(), s.host);
            EXPECT_EQ(p->getOffset(), s.offset[i]) << "the offset is " << text(p->getOffset());
            EXPECT_EQ(paneFaults(p, false), "");
        }
        EXPECT_EQ(snapshot(f.host), loaded) << "resized and back, the widgets are not as they were";
    }
}

// An autosized parent of a pane it stretches fits the pane's content, not
// the size it gave the pane: it shrinks back when what grew it goes, rather
// than keeping the pane's grown size as what the pane asks for.
TEST(ScrollpaneCases, AnAutosizedParentShrinksBackAroundAStretchedPane) {
    enum Where { PARENT, PANE };
    struct Case {
        const char* name;
        const char* parent; // "par", holding the pane "sp"
        const char* close;
        const char* anchor; // the pane's
        Where addTo;
    };
    const Case cases[] = {
        {"a fold, a child beside the pane", "<widget name='par' template='category' rect='0 0 300 200' autosize='1'>",
         "</widget>", "lrtb", PARENT},
        {"a fold, a child in the pane", "<widget name='par' template='category' rect='0 0 300 200' autosize='1'>",
         "</widget>", "lrtb", PANE},
        {"a plain parent", "<widget name='par' rect='0 0 300 200' autosize='1'>", "</widget>", "lrtb", PARENT},
        {"a plain parent, the pane stretched across", "<widget name='par' rect='0 0 300 200' autosize='1'>",
         "</widget>", "lr", PARENT},
        {"a vertical layout", "<widget name='par' rect='0 0 300 200' autosize='1' layout='VerticalLayout'>",
         "</widget>", "lr", PANE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* show : {"0", "1"}) {
            SCOPED_TRACE(std::string("showscrollbars ") + show);
            Loaded f(std::string(c.parent) + "<widget name='sp' template='scrollpane' rect='0 0 300 180' anchor='" +
                         c.anchor + "' showscrollbars='" + show + "'><widget rect='10 10 100 100'/></widget>" + c.close,
                     Point(600, 600));
            Widget* parent = f.root.getWidget<Widget>("par");
            Scrollpane* p = f.pane();
            ASSERT_NE(p, nullptr);
            // The parent holds the pane whole, and fits all of the content in
            // the view along an axis it stretches the pane, no more
            const Rect inside(Point(0, 0), p->getParent()->getSize());
            EXPECT_TRUE(inside.contains(p->getRect()))
                << "the pane lies at " << text(p->getRect()) << " in " << text(inside);
            for (int i = 0; i < 2; ++i)
                if (std::string(c.anchor).find(i ? "tb" : "lr") != std::string::npos) {
                    EXPECT_EQ(p->getView().size()[i], 110) << (i ? "the view's height" : "the view's width");
                }
            const std::string loaded = snapshot(f.host);
            const Rect before = parent->getRect();
            for (int round = 0; round < 2; ++round) {
                {
                    Added added(c.addTo == PARENT ? parent : p, Point(10, 300));
                    if (c.addTo == PARENT) {
                        EXPECT_GT(parent->getSize().y, before.height) << "the parent did not grow for the child";
                    }
                    EXPECT_EQ(paneFaults(p, true), "");
                }
                EXPECT_EQ(text(parent->getRect()), text(before)) << "round " << round << ": where the parent lies";
                EXPECT_EQ(paneFaults(p, true), "");
                EXPECT_EQ(snapshot(f.host), loaded) << "round " << round;
            }
        }
    }
}

// An autosized pane stretched across in an autosized parent, its content
// taller than the view: the pane asks for the width that shows all of its
// content beside the vertical bar the content needs, so no horizontal bar
// shows and nothing is cut off across. A pane also stretched down counts
// that bar too when its parent, stretched down itself, does not fit its
// height to it: the pane keeps the height the parent has, not its content's.
TEST(ScrollpaneCases, AnAutosizedPaneStretchedAcrossKeepsRoomForTheBarDown) {
    struct Case {
        const char* name;
        const char* parent; // the anchor of "par", autosized, holding the pane
        const char* pane;   // the pane's
    };
    const Case cases[] = {
        {"stretched across", "", "lr"},
        {"stretched both ways in a parent stretched down", "tb", "lrtb"},
    };
    for (const Case& c : cases)
        for (const char* pane : {"template='scrollpane'", "template='bare'"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + pane);
            Loaded f(std::string("<widget name='par' rect='0 0 300 200' autosize='1' anchor='") + c.parent +
                         "'><widget name='sp' " + pane + " rect='0 0 200 150' anchor='" + c.pane +
                         "' showscrollbars='0'><widget rect='10 10 100 400'/></widget></widget>",
                     Point(600, 600), moreTemplates);
            Scrollpane* p = f.pane();
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(p->getVerticalBar()->isVisible())
                << "content 410 tall in a view of " << text(p->getView().size());
            EXPECT_FALSE(p->getHorizontalBar()->isVisible())
                << "content 110 wide in a view of " << text(p->getView().size()) << ", the pane " << text(p->getRect());
            EXPECT_EQ(p->getView().size().x, 110) << "the view's width";
            EXPECT_EQ(paneFaults(p, true), "");
        }
}

// A pane stretched in an autosized parent, loaded smaller than its bars'
// room: the parent takes it at once to the size that shows all of its
// content beside its bars. Its frame was counted from the view it showed,
// nothing, rather than the room it had, so the pane came a bar short of its
// content, and content that changed later grew it, and the parent, by the
// bar's room: a child added to the parent and deleted did not leave it.
TEST(ScrollpaneCases, APaneLoadedSmallerThanItsBarsTakesTheirRoomAtOnce) {
    struct Case {
        const char* name;
        const char* pane; // "sp", stretched both ways in an autosized parent
    };
    const Case cases[] = {
        {"a client and both bars, a pixel tall", "template='scrollpane' rect='0 0 67 1'"},
        {"a client and both bars, a pixel wide", "template='scrollpane' rect='0 0 1 67'"},
        {"a client and a vertical bar, a pixel wide", "template='vpane' rect='0 0 1 67'"},
        {"its own client, a pixel tall", "template='bare' rect='0 0 67 1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='par' rect='0 0 80 80' autosize='1'><widget name='sp' anchor='lrtb' "
                             "showscrollbars='1' ") +
                     c.pane + "><widget rect='10 10 100 100'/></widget></widget>",
                 Point(600, 600), moreTemplates);
        Scrollpane* p = f.pane();
        Widget* parent = f.root.getWidget<Widget>("par");
        ASSERT_TRUE(p && parent);
        EXPECT_EQ(text(p->getView().size()), text(p->getClientSize()))
            << "as loaded, the view should show all of the content; the pane is " << text(p->getRect());
        EXPECT_EQ(paneFaults(p, true), "");
        const std::string loaded = snapshot(f.host);
        { Added added(parent, Point(27, 6)); }
        EXPECT_EQ(snapshot(f.host), loaded)
            << "a child added to the parent and deleted (above: after, below: as loaded)";
    }
}

// A fold stretched both ways in a scroll pane's content, folded and
// unfolded by its header: the pane holds its content, not itself, to the
// content's size, so neither the pane nor the gap below the fold changes
TEST(ScrollpaneCases, AFoldInAPaneFoldedAndUnfoldedLeavesThePaneAsItWas) {
    struct Case {
        const char* name;
        const char* pane; // "sp" holding the fold "fold"
        Point host;
    };
    const Case cases[] = {
        {"content fitted to the fold, a gap below it",
         "<widget name='sp' template='scrollpane' rect='0 0 200 150' fullsize='0' showscrollbars='0'>"
         "<widget name='fold' template='category' anchor='lrtb' rect='0 0 150 100'/></widget>",
         Point(400, 300)},
        {"a fold taller than the view",
         "<widget name='sp' template='scrollpane' rect='0 0 300 300'>"
         "<widget name='fold' template='category' anchor='lrtb' rect='0 0 200 400'/></widget>",
         Point(445, 363)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(c.pane, c.host);
        Scrollpane* p = f.pane();
        ASSERT_NE(p, nullptr);
        const std::string loaded = snapshot(f.host);
        const Rect pane = p->getRect();
        Widget* header = f.root.getWidget<Widget>("fold")->findTemplateWidget("_header");
        for (int round = 0; round < 2; ++round) {
            for (int click = 0; click < 2; ++click) {
                const Rect r = header->getAbsoluteRect();
                const Point at(r.x + r.width / 2, r.y + r.height / 2);
                f.root.mouseEvent(at, 0, 0);
                f.root.mouseEvent(at, 1, 0);
                f.root.mouseEvent(at, 0, 0);
            }
            EXPECT_EQ(text(p->getRect()), text(pane)) << "round " << round << ": the pane";
            EXPECT_EQ(paneFaults(p, false), "") << "round " << round;
            EXPECT_EQ(snapshot(f.host), loaded) << "round " << round;
        }
    }
}

// Content whose children only stretch across says nothing of its width:
// it takes the view's, so that the pane resized and back, or a child added
// and deleted, leaves the content and the stretched child as they were
// rather than keep the widest size they ever had
TEST(ScrollpaneCases, ContentThatOnlyStretchesAcrossTakesTheViewsWidthBack) {
    struct Case {
        const char* name;
        std::function<void(Scrollpane*, int)> change; // 1 does, -1 undoes
    };
    Widget* added = nullptr;
    const Case cases[] = {
        {"the pane resized", [](Scrollpane* p, int way) { p->setSize(p->getSize() + Point(60 * way, 0)); }},
        {"a child added far right",
         [&added](Scrollpane* p, int way) {
             if (way > 0) {
                 added = new Widget(40, 40);
                 p->add(added, 500, 20);
             } else {
                 delete added;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f("<widget name='sp' template='scrollpane' rect='0 0 300 200'>"
                 "<widget name='leaf' rect='20 20 200 30' anchor='lr'/></widget>",
                 Point(600, 300));
        Scrollpane* p = f.pane();
        ASSERT_NE(p, nullptr);
        const std::string loaded = snapshot(f.host);
        EXPECT_EQ(p->getClientSize().x, p->getView().size().x) << "loaded, the content's width";
        c.change(p, 1);
        EXPECT_EQ(paneFaults(p, true), "");
        c.change(p, -1);
        EXPECT_EQ(text(p->getClientSize()), text(p->getView().size())) << "and back, the content in a view";
        EXPECT_EQ(paneFaults(p, true), "");
        EXPECT_EQ(snapshot(f.host), loaded) << "and back";
    }
}

// An autosized child stretched across whose own children only stretch
// takes whatever width it is given: it asks nothing of its own, so the
// content, grown by a child that went, shrinks back around it rather than
// keep it, and itself, as wide as they grew
TEST(ScrollpaneCases, AStretchedAutosizedChildLetsGrownContentShrinkBack) {
    struct Case {
        const char* name;
        const char* group;
    };
    const Case cases[] = {
        {"a group of a stretched leaf", "<widget name='g' anchor='lr' autosize='1' rect='0 26 63 61'>"
                                        "<widget anchor='lrm' rect='43 55 64 10'/></widget>"},
        {"that group in another",
         "<widget name='g' anchor='lr' autosize='1' rect='0 26 63 61'>"
         "<widget anchor='lr' autosize='1' rect='10 5 40 50'><widget anchor='lrm' rect='3 5 30 10'/></widget>"
         "</widget>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='sp' template='scrollpane' fullsize='0' showscrollbars='0' "
                             "rect='27 32 130 114'><widget anchor='lt' rect='44 26 46 26'/>") +
                     c.group + "</widget>",
                 Point(233, 246));
        Scrollpane* p = f.pane();
        ASSERT_NE(p, nullptr);
        const std::string loaded = snapshot(f.host);
        const Point was = p->getClientSize();
        Widget* added = new Widget(50, 50);
        p->add(added, 343, 141);
        EXPECT_GT(p->getClientSize().x, 343) << "the content grows to hold the child";
        delete added;
        EXPECT_EQ(text(p->getClientSize()), text(was)) << "the child deleted, the content";
        EXPECT_EQ(snapshot(f.host), loaded) << "the child deleted";
    }
}

// A window dragged by its title bar inside content centred in a pane: the
// content grows with the window and centres itself again as the window goes,
// which carried the window off the pointer by a step at each move; its size
// grip, which moves with the far edge, drifted alike. The pressed point stays
// under the pointer all the way, and a drag there and back leaves everything
// where it was.
TEST(ScrollpaneCases, AWindowDraggedInCentredContentStaysUnderThePointer) {
    struct Case {
        const char* name;
        const char* pane;  // further attributes of the pane "sp"
        Point by;          // the drag there, in 6 steps; and back
        bool grip = false; // dragged by its size grip, not its title bar
    };
    const Case cases[] = {
        {"right and down", "", Point(30, 24)},
        {"left and up", "", Point(-30, -24)},
        {"by odd steps", "", Point(7, 13)},
        {"in a pane with bars that show", "showscrollbars='1'", Point(42, 36)},
        {"the grip, out", "", Point(13, 18), true},
        {"the grip, in by odd steps", "", Point(-7, -13), true},
        {"the grip, in a pane with bars that show", "showscrollbars='1'", Point(42, 36), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='sp' template='scrollpane' rect='0 0 300 250' fullsize='0' "
                             "showscrollbars='0' ") +
                     c.pane + "><widget name='win' template='window' rect='40 30 100 80'/></widget>",
                 Point(400, 300));
        Scrollpane* p = f.pane();
        gui::Window* win = f.root.getWidget<gui::Window>("win");
        ASSERT_TRUE(p && win);
        Widget* handle = win->getTemplateWidget<Widget>(c.grip ? "_sizebr" : "_caption");
        ASSERT_NE(handle, nullptr);
        const std::string before = snapshot(f.host);
        // The title bar where it was always grabbed, the grip in its middle
        Point at = c.grip ? handle->getAbsolutePosition() + Point(handle->getSize().x / 2, handle->getSize().y / 2)
                          : win->getAbsolutePosition() + Point(40, 10);
        const Point grab = at - handle->getAbsolutePosition();
        f.root.mouseEvent(at, 0, 0);
        f.root.mouseEvent(at, 1, 0);
        bool held = true;
        for (int sign = 1; sign >= -1 && held; sign -= 2)
            for (int step = 1; step <= 6 && held; ++step) {
                // Steps of the whole drag's sixths, which add up to all of it
                at += Point(sign * (c.by.x * step / 6 - c.by.x * (step - 1) / 6),
                            sign * (c.by.y * step / 6 - c.by.y * (step - 1) / 6));
                f.root.mouseEvent(at, 1, 0);
                const std::string holds = text(at - handle->getAbsolutePosition()), faults = paneFaults(p, false);
                EXPECT_EQ(holds, text(grab))
                    << (sign > 0 ? "there" : "back") << ", step " << step << ": where the pointer holds the window";
                EXPECT_EQ(faults, "");
                held = holds == text(grab) && faults.empty();
            }
        f.root.mouseEvent(at, 0, 0);
        EXPECT_EQ(snapshot(f.host), before) << "dragged there and back, the widgets are not as they were";
    }
}

// A pane squeezed narrower than its bar and grown back, its bars shown as
// needed: the view beside the bar comes back as it was. The bars' room is
// taken from and given back to the view as they show and hide; taken from
// what had gone below nothing, it came back a bar too wide, the content
// running under the bar.
TEST(ScrollpaneCases, APaneSqueezedToNothingAndGrownBackLeavesItsBarItsRoom) {
    const char* const panes[2] = {"template='scrollpane' showscrollbars='0'", "template='vpane' showscrollbars='0'"};
    for (const char* pane : panes) {
        for (const Point squeezed : {Point(0, 200), Point(7, 200), Point(0, 0), Point(300, 0)}) {
            SCOPED_TRACE(std::string(pane) + ", squeezed to " + text(squeezed));
            Loaded f(std::string("<widget name='sp' rect='0 0 300 200' anchor='lrtb' ") + pane +
                         "><widget rect='0 0 100 400' anchor='lrt'/></widget>",
                     Point(300, 200), moreTemplates);
            Scrollpane* p = f.pane();
            ASSERT_NE(p, nullptr);
            const std::string loaded = snapshot(f.host);
            const Rect view = p->getView();
            f.host->setSize(squeezed);
            EXPECT_EQ(paneFaults(p, true), "");
            f.host->setSize(300, 200);
            EXPECT_EQ(text(p->getView()), text(view)) << "the view beside the bar";
            EXPECT_EQ(paneFaults(p, true), "");
            EXPECT_EQ(snapshot(f.host), loaded) << "squeezed and grown back, the widgets are not as they were";
        }
    }
}

// A pane squeezed below its bars' room and grown back: the viewport and the
// bars stretch with the pane, and a bar that shows or hides meanwhile moves
// their margins. They keep within the pane all the way, and the sizes come
// back, rather than keeping the room a bar gave back below nothing.
TEST(ScrollpaneCases, PartsOfAPaneSqueezedPastItsBarsComeBackInsideIt) {
    struct Case {
        const char* name;
        const char* pane;
        std::vector<Point> hosts; // the host's sizes in turn; the pane fills it
    };
    const Case cases[] = {
        {"squeezed to nothing across",
         "template='scrollpane' fullsize='1' showscrollbars='0'",
         {Point(10, 200), Point(0, 200), Point(500, 400)}},
        {"squeezed to nothing down",
         "template='scrollpane' fullsize='0' showscrollbars='0'",
         {Point(300, 8), Point(300, 0), Point(500, 400)}},
        {"squeezed both ways",
         "template='scrollpane' fullsize='0' showscrollbars='0'",
         {Point(5, 5), Point(600, 30), Point(20, 500)}},
        {"its own viewport",
         "template='barescroll' fullsize='1' showscrollbars='0'",
         {Point(10, 10), Point(0, 0), Point(400, 350)}},
    };
    const std::string bare = "<template name='barescroll' class='Scrollpane' skin='panel' rect='0 0 200 200'>"
                             "<widget name='_vscroll' template='vscroll' rect='186 0 14 186' anchor='rtb'/>"
                             "<widget name='_hscroll' template='hscroll' rect='0 186 186 14' anchor='lrb'/></template>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='sp' rect='0 0 300 200' anchor='lrtb' ") + c.pane +
                     "><widget rect='10 10 250 300'/></widget>",
                 Point(300, 200), bare);
        ASSERT_NE(f.pane(), nullptr);
        const std::string loaded = snapshot(f.host);
        for (int round = 0; round < 2; ++round)
            for (const Point& size : c.hosts) {
                f.host->setSize(size);
                std::string faults;
                for (const Widget* part : containerchecks::childrenOf(f.pane()))
                    if (part->isVisible()) faults += containerchecks::stretchFault(part);
                EXPECT_EQ(faults, "") << "round " << round << ", host " << text(size);
            }
        f.host->setSize(300, 200);
        EXPECT_EQ(snapshot(f.host), loaded) << "resized and back, the widgets are not as they were";
    }
}

// A table in the content asks for its columns' width: columns given to it
// at run time refit the content at once, as a child added does, rather than
// at whatever next refits it, so that content grown and shrunk back, or a
// widget hidden and shown, leaves everything as it was.
TEST(ScrollpaneCases, ColumnsGivenToATableInTheContentRefitItAtOnce) {
    struct Case {
        const char* name;
        const char* pane;   // the pane, "sp", in a 400 x 300 host
        const char* anchor; // the table's, at 10,20, 100 x 80
        int width;          // the content's width with columns of 60 and 70; -1: not checked
        bool full;          // the content is at least the view
    };
    const Case cases[] = {
        {"small content, a client", "template='scrollpane' fullsize='0' showscrollbars='1'", "lt", 140, false},
        {"small content, its own client", "template='barescroll' fullsize='0' showscrollbars='0'", "lb", 140, false},
        {"a centred table", "template='scrollpane' fullsize='0' showscrollbars='0'", "cm", -1, false},
        {"full-size content, wider than the view", "template='barescroll' fullsize='1' showscrollbars='0'", "lt", 140,
         true},
    };
    const std::string templates =
        "<template name='barescroll' class='Scrollpane' skin='panel' rect='0 0 200 200'>"
        "<widget name='_vscroll' template='vscroll' rect='186 0 14 186' anchor='rtb'/>"
        "<widget name='_hscroll' template='hscroll' rect='0 186 186 14' anchor='lrb'/></template>"
        "<template name='table' class='Table' skin='panel' rect='0 0 200 120'>"
        "<widget name='_header' rect='0 0 200 20' anchor='lrt'/>"
        "<widget class='Button' name='_headeritem' skin='button' rect='0 0 50 20'/>"
        "<widget name='_data' template='scrollpane' rect='0 20 200 100' anchor='lrtb'/></template>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='sp' rect='0 0 120 150' ") + c.pane +
                     "><widget name='t' template='table' anchor='" + c.anchor + "' rect='10 20 100 80'/></widget>",
                 Point(400, 300), templates);
        Scrollpane* p = f.pane();
        Table* table = f.root.getWidget<Table>("t");
        ASSERT_TRUE(p && table);
        table->addColumn("a", "", 60);
        table->addColumn("b", "", 70);
        if (c.width >= 0) {
            EXPECT_EQ(p->getClientSize().x, c.full ? std::max(c.width, p->getView().width) : c.width)
                << "the content's width";
        }
        EXPECT_EQ(paneFaults(p, false), "");
        const std::string given = snapshot(f.host);
        { Added added(p, Point(300, 300)); }
        EXPECT_EQ(snapshot(f.host), given) << "the content grown and back did not leave the widgets as they were";
        // Without columns the table asks for no width, only its place
        table->clearColumns();
        if (c.width >= 0) {
            EXPECT_EQ(p->getClientSize().x, c.full ? std::max(10, p->getView().width) : 10)
                << "the content's width, no columns";
        }
    }
}

// A window held to the far edge of content it sets the size of: the content
// keeps the window's margin to that edge and moves the window with it, so a
// drag toward the near edge only grew the content under it, unseen but for
// the bar, and a drag back by as far as the window went (nowhere) left it
// so. The window goes as far as it can, and the content stays as it was.
TEST(ScrollpaneCases, AWindowItsContentHoldsInPlaceLeavesTheContentAsItWas) {
    struct Case {
        const char* name;
        const char* window; // the window's anchor and rectangle
        Point by;           // the drag toward the near edge
        Point moved;        // how far the window goes on the screen
    };
    const Case cases[] = {
        {"held to the bottom, dragged up", "anchor='lb' rect='10 0 100 100'", Point(0, -30), Point(0, 0)},
        {"held to the right, dragged left", "anchor='rt' rect='0 10 150 100'", Point(-30, 0), Point(0, 0)},
        // In content as tall as the view it has 30 px to go before its
        // margin would set the content's height
        {"held to the bottom, some way down", "anchor='lb' rect='10 30 100 100'", Point(0, -40), Point(0, -30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='sp' template='scrollpane' rect='0 0 200 150' fullsize='1' "
                             "showscrollbars='1'><widget name='win' template='window' ") +
                     c.window + "/></widget>",
                 Point(400, 300));
        Scrollpane* p = f.pane();
        Widget* win = f.root.getWidget<Widget>("win");
        ASSERT_TRUE(p && win);
        const std::string before = snapshot(f.host);
        const Point content = p->getClientSize(), was = win->getAbsolutePosition();
        const Point at = was + Point(40, 10);
        f.root.mouseEvent(at, 0, 0);
        f.root.mouseEvent(at, 1, 0);
        f.root.mouseEvent(at + c.by, 1, 0);
        f.root.mouseEvent(at + c.by, 0, 0);
        EXPECT_EQ(paneFaults(p, true), "");
        EXPECT_EQ(text(win->getAbsolutePosition() - was), text(c.moved)) << "how far the window went";
        EXPECT_EQ(text(p->getClientSize()), text(content)) << "the content's size";
        if (c.moved == Point(0, 0)) {
            EXPECT_EQ(snapshot(f.host), before) << "dragged where it cannot go, the widgets are not as they were";
        }
    }
}

// An autosized parent asks a pane it stretches on one axis for what shows
// all of the content there, and the pane counts the bar across that axis
// only while its content needs it: the parent asks while the content
// changes, before the pane has settled its bars, and a bar about to hide
// kept its room in the parent for good.
TEST(ScrollpaneCases, AnAutosizedParentKeepsNoRoomForABarTheContentNoLongerNeeds) {
    struct Case {
        const char* name;
        const char* parent; // "par", holding the pane "sp" and closed by </widget>
        const char* anchor; // the pane's
        Point child;        // where a 50 x 50 child goes in the pane, and goes again
        int keeps;          // the axis on which the parent keeps its size meanwhile; -1: none
    };
    const Case cases[] = {
        {"a fold, stretched down, a child far right",
         "<widget name='par' template='category' rect='0 0 300 200' autosize='1'>", "tb", Point(400, 10), -1},
        {"a fold, stretched across, a child far down",
         "<widget name='par' template='category' rect='0 0 300 200' autosize='1'>", "lr", Point(10, 400), -1},
        {"a plain parent, stretched down, a child far right", "<widget name='par' rect='0 0 300 200' autosize='1'>",
         "tb", Point(400, 10), -1},
        // Content just as wide as the view needs no bar across it
        {"a fold, stretched down, a child just as far right as the view",
         "<widget name='par' template='category' rect='0 0 300 200' autosize='1'>", "tb", Point(150, 10), 1},
        // Given all of its content both ways, it needs no bar at all
        {"a fold, stretched both ways, a child far down",
         "<widget name='par' template='category' rect='0 0 300 200' autosize='1'>", "lrtb", Point(10, 400), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* pane : {"template='scrollpane'", "template='bare'"}) {
            SCOPED_TRACE(pane);
            Loaded f(std::string(c.parent) + "<widget name='sp' " + pane + " rect='0 0 200 150' anchor='" + c.anchor +
                         "' showscrollbars='0'><widget rect='10 10 100 100'/></widget></widget>",
                     Point(600, 600), moreTemplates);
            Widget* parent = f.root.getWidget<Widget>("par");
            Scrollpane* p = f.pane();
            ASSERT_TRUE(parent && p);
            const std::string loaded = snapshot(f.host);
            const Point before = parent->getSize();
            {
                Added added(p, c.child);
                EXPECT_EQ(paneFaults(p, true), "");
                if (c.keeps >= 0) {
                    EXPECT_EQ(parent->getSize()[c.keeps], before[c.keeps]) << "the parent's size, the content grown";
                }
            }
            EXPECT_EQ(paneFaults(p, true), "");
            EXPECT_EQ(snapshot(f.host), loaded) << "the content grown and back did not leave the widgets as they were";
        }
    }
}

// A window in content that takes its size from it, held to the content's
// far edge or its middle, dragged by its title bar there and back. A
// centred window in content larger than the view moves by twice each step,
// the content growing on both sides of it, and the drag stopped where a step
// went past the pointer, or short of it where the step carried it past its
// content's middle (above it, it stays at the top as the content grows);
// a step across that shows or hides a bar resizes full-size content and
// carries a window held to its bottom, and the drag stopped there too. The
// pressed point stays under the pointer, and the drag back leaves
// everything where it was.
TEST(ScrollpaneCases, AWindowItsContentCarriesStaysUnderThePointer) {
    struct Case {
        const char* name;
        const char* pane;   // "sp"'s size and flags, in a 300 x 300 host
        const char* window; // "win"'s anchor and rectangle
        // The pointer's moves from the title bar, there and back: even ones
        // where the window moves by twice each step
        std::vector<Point> path;
        // How near the pressed point comes to the pointer: a window that
        // moves by twice each step comes within a pixel of an odd move
        int near = 0;
    };
    const char* const centred = "anchor='cm' rect='40 60 100 100'";
    const char* const taller = "rect='0 0 200 150' fullsize='1' showscrollbars='1'";
    const char* const bottom = "anchor='lb' rect='12 42 72 75'";
    const char* const fitted = "rect='0 0 94 122' fullsize='1' showscrollbars='0'";
    const Case cases[] = {
        {"centred in content taller than the view, up and back",
         taller,
         centred,
         {Point(0, -6), Point(0, -12), Point(0, -6), Point(0, 0)}},
        {"centred in content taller than the view, down and back",
         taller,
         centred,
         {Point(0, 4), Point(0, 10), Point(0, 6), Point(0, 0)}},
        {"centred in content taller than the view, by an odd move", taller, centred, {Point(0, -7), Point(0, 0)}, 1},
        {"held to the bottom, across past the view's edge and back",
         fitted,
         bottom,
         {Point(15, 5), Point(31, 11), Point(16, 6), Point(0, 0)}},
        {"held to the bottom, only across past the view's edge and back", fitted, bottom, {Point(31, 0), Point(0, 0)}},
        // Loaded 4 px below the middle, so that the step back carries it
        // above, where the content grows below it and it stays at the top
        // whatever the step: the way back is between the two places
        {"centred just below the middle, down and back across it",
         taller,
         "anchor='cm' rect='40 0 100 144'",
         {Point(0, 44), Point(0, 88), Point(0, 44), Point(0, 0)}},
        // Back at the top, the content that grew below the window shrinks
        // by twice each step before the window moves down at all
        {"centred near the top of content taller than the view, down and back",
         "rect='0 0 144 52' fullsize='1' showscrollbars='1'",
         "anchor='cm' minimum='40 40' rect='90 0 44 44'",
         {Point(36, 32), Point(72, 64), Point(36, 32), Point(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='sp' template='scrollpane' ") + c.pane +
                     "><widget name='win' template='window' " + c.window + "/></widget>",
                 Point(300, 300));
        Scrollpane* p = f.pane();
        gui::Window* win = f.root.getWidget<gui::Window>("win");
        ASSERT_TRUE(p && win);
        Widget* caption = win->getTemplateWidget<Widget>("_caption");
        const std::string before = snapshot(f.host);
        const Point from = caption->getAbsolutePosition() + Point(caption->getSize().x / 2, 10);
        const Point grab = from - caption->getAbsolutePosition();
        f.root.mouseEvent(from, 0, 0);
        f.root.mouseEvent(from, 1, 0);
        for (const Point& by : c.path) {
            f.root.mouseEvent(from + by, 1, 0);
            const Point holds = from + by - caption->getAbsolutePosition();
            EXPECT_TRUE(std::abs(holds.x - grab.x) <= c.near && std::abs(holds.y - grab.y) <= c.near)
                << "the pointer moved by " << text(by) << ": it holds the window at " << text(holds) << ", not "
                << text(grab);
            EXPECT_EQ(paneFaults(p, true), "");
        }
        f.root.mouseEvent(from, 0, 0);
        EXPECT_EQ(snapshot(f.host), before) << "dragged there and back, the widgets are not as they were";
    }
}

// A window sized by its grip in an autosized fold centred in content that
// need not fill the pane: the fold grows around the window and keeps its
// middle, step by step as the drag follows the grip, and the content grows
// with it once it runs past. Set back to its size, the window leaves the
// fold and the content where they were; the fold kept its middle by half of
// each step, rounded each time, and came back a pixel or two lower.
TEST(ScrollpaneCases, AWindowSizedInACentredFoldAndSetBackLeavesItWhereItWas) {
    struct Case {
        const char* name;
        Point by; // the grip's drag, in two moves
    };
    const Case cases[] = {
        {"down, inside the content", Point(0, 31)},
        {"down, the content growing past the view", Point(0, 69)},
        {"in past its minimum and down", Point(-77, 69)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f("<widget name='sp' template='scrollpane' rect='0 0 63 248' fullsize='0' showscrollbars='0'>"
                 "<widget rect='0 0 48 227'/><widget name='fold' anchor='cm' template='category' autosize='1' "
                 "rect='0 115 37 64'><widget name='win' template='window' minimum='37 40' rect='0 0 37 44'/>"
                 "</widget></widget>",
                 Point(300, 300));
        Scrollpane* p = f.pane();
        gui::Window* win = f.root.getWidget<gui::Window>("win");
        Widget* fold = f.root.getWidget<Widget>("fold");
        ASSERT_TRUE(p && win && fold);
        Widget* grip = win->getTemplateWidget<Widget>("_sizebr");
        const std::string before = snapshot(f.host);
        const Rect foldWas = fold->getRect();
        const Point size = win->getSize(),
                    at = grip->getAbsolutePosition() + Point(grip->getSize().x / 2, grip->getSize().y / 2);
        f.root.mouseEvent(at, 0, 0);
        f.root.mouseEvent(at, 1, 0);
        f.root.mouseEvent(at + Point(c.by.x / 2, c.by.y / 2), 1, 0);
        f.root.mouseEvent(at + c.by, 1, 0);
        f.root.mouseEvent(at + c.by, 0, 0);
        ASSERT_GT(win->getSize().y, size.y) << "the drag did not grow the window";
        EXPECT_EQ(paneFaults(p, false), "");
        win->setSize(size);
        EXPECT_EQ(text(fold->getRect()), text(foldWas)) << "where the fold lies";
        EXPECT_EQ(paneFaults(p, false), "");
        EXPECT_EQ(snapshot(f.host), before) << "sized and set back, the widgets are not as they were";
    }
}

// A window in content that takes its size from it, dragged by its title bar
// by every single move within 25 px on both axes, each from where it was
// loaded and back. Held to the content's bottom, a step across that showed
// the horizontal bar carried it up by the bar's height, and a 1-px step up
// taken as the step that went past the pointer was halved to nothing: it
// ended 14 px off. A centred window moves by twice each step, so an odd
// move ends within a pixel, and once at its content's top it stays there as
// the content grows below it.
TEST(ScrollpaneCases, AWindowMovedOnceInContentThatCarriesItEndsOnThePointer) {
    struct Case {
        const char* name;
        const char* pane;   // "sp"'s size and flags, in a 300 x 300 host
        const char* window; // "win"'s anchor and rectangle
        int near;           // how near the pressed point comes to the pointer
    };
    const char* const fitted = "rect='0 0 94 122' fullsize='1' showscrollbars='0'";
    const Case cases[] = {
        {"held to the bottom", fitted, "anchor='lb' rect='12 42 72 75'", 0},
        {"held to the top", fitted, "anchor='lt' rect='12 0 72 75'", 0},
        {"centred just below the middle", "rect='0 0 200 150' fullsize='1' showscrollbars='1'",
         "anchor='cm' rect='40 0 100 144'", 1},
    };
    const int reach = 25, stride = runLength(1, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(std::string("<widget name='sp' template='scrollpane' ") + c.pane +
                     "><widget name='win' template='window' " + c.window + "/></widget>",
                 Point(300, 300));
        Scrollpane* p = f.pane();
        gui::Window* win = f.root.getWidget<gui::Window>("win");
        ASSERT_TRUE(p && win);
        Widget* caption = win->getTemplateWidget<Widget>("_caption");
        const std::string loaded = snapshot(f.host);
        const Point from = caption->getAbsolutePosition() + Point(caption->getSize().x / 2, 10);
        const Point grab = from - caption->getAbsolutePosition();
        int off = 0, moves = 0;
        std::string first;
        for (int dy = -reach; dy <= reach; dy += stride)
            for (int dx = -reach; dx <= reach; dx += stride) {
                const Point by(dx, dy);
                f.root.mouseEvent(from, 0, 0);
                f.root.mouseEvent(from, 1, 0);
                f.root.mouseEvent(from + by, 1, 0);
                const Point holds = from + by - caption->getAbsolutePosition();
                // A window at its content's top can go no higher
                const bool atTop = dy < 0 && win->getPosition().y == 0 && p->getOffset().y == 0;
                const bool near = std::abs(holds.x - grab.x) <= c.near &&
                                  (std::abs(holds.y - grab.y) <= c.near || (atTop && holds.y < grab.y));
                const std::string faults = paneFaults(p, true);
                f.root.mouseEvent(from, 1, 0);
                f.root.mouseEvent(from, 0, 0);
                const bool back = snapshot(f.host) == loaded;
                ++moves;
                if (near && faults.empty() && back) continue;
                if (++off <= 5)
                    first += "\n  moved by " + text(by) + ": it holds the window at " + text(holds) + ", not " +
                             text(grab) + (faults.empty() ? "" : "; " + faults) +
                             (back ? "" : "; moved back, the widgets are not as they were");
                if (!back) {
                    ADD_FAILURE() << "stopped at the first move that left the widgets changed:" << first;
                    return;
                }
            }
        EXPECT_EQ(off, 0) << "of " << moves << " moves, " << off << " end off the pointer; the first:" << first;
    }
}

// A centred autosized child keeps its centre as it grows (it moves by the
// difference of its halves), so the content fits it around that centre: a
// table given columns widens its centred holder, and resizing the table to
// nothing and back leaves the content as it was
TEST(ScrollpaneCases, ContentFitsACentredChildAroundTheCentreItKeepsAsItGrows) {
    Loaded l("<widget name='sp' template='bare' fullsize='1' showscrollbars='0' rect='169 5 92 171'>"
             "<widget name='holder' anchor='ctb' autosize='1' rect='40 97 36 31'>"
             "<widget name='table' template='table' rowheight='18' rect='0 0 36 31'/></widget></widget>",
             Point(286, 180), moreTemplates);
    Table* table = l.root.getWidget<Table>("table");
    table->addColumn("c0", "", 40);
    table->addColumn("c1", "", 60);
    EXPECT_EQ(text(l.pane()->getClientSize()), "138,157")
        << "the holder, 100 wide, its centre 19 px right of the content's middle, asks for 2 * (19 + 50)";
    const std::string before = snapshot(l.host);
    table->setSize(0, 0);
    table->setSize(36, 31);
    EXPECT_EQ(snapshot(l.host), before) << "the table resized to nothing and back moved the content (above: "
                                           "after, below: as the columns left it)";
}

// Content whose children only stretch across takes the view's width as the
// bars leave it: a child that showed both bars and went leaves the content
// as wide as the whole view again, not as the view beside the bar that hid
TEST(ScrollpaneCases, ContentThatOnlyStretchesAcrossTakesTheViewABarThatHidLeaves) {
    Loaded l("<widget name='sp' template='bare' fullsize='0' showscrollbars='0' rect='0 12 38 73'>"
             "<widget name='leaf' anchor='lrb' rect='2 23 22 31'/>"
             "<widget name='line' anchor='lrm' rect='10 6 14 7'/></widget>",
             Point(375, 357), moreTemplates);
    const std::string before = snapshot(l.host);
    EXPECT_EQ(text(l.pane()->getClientSize()), "38,46") << "after load, the content should be the view's width";
    { Added child(l.pane()->getClient(), Point(116, 130)); }
    EXPECT_EQ(text(l.pane()->getClientSize()), "38,46")
        << "the child that showed the bars went: the content should be the whole view's width again";
    EXPECT_EQ(snapshot(l.host), before) << "(above: after the child came and went, below: after load)";
}

// An autosized child stretched down whose own children only stretch down
// asks for the height it was given, which its autosized parent gave it: the
// parent counts only its margins, as of any stretched child, so a child
// that grew the parent and went leaves it (and the content) as it was
TEST(ScrollpaneCases, AnAutosizedParentShrinksBackAroundAnAutosizedChildThatOnlyStretches) {
    Loaded l("<widget name='sp' template='scrollpane' showscrollbars='1' rect='0 0 201 40'>"
             "<widget name='fold' anchor='lrtb' template='category' autosize='1' rect='0 0 27 26'>"
             "<widget name='w' anchor='lb' rect='5 1 20 5'/>"
             "<widget name='g' anchor='rtb' autosize='1' rect='0 0 27 6'>"
             "<widget name='leaf' anchor='rtb' rect='6 0 18 4'/></widget></widget></widget>",
             Point(201, 40));
    const std::string before = snapshot(l.host);
    Widget* fold = l.root.getWidget<Widget>("fold");
    { Added child(fold->getClient(), Point(35, 61)); }
    EXPECT_EQ(text(fold->getSize()), "27,26") << "the child that grew the fold went: it should be as after load";
    EXPECT_EQ(snapshot(l.host), before) << "(above: after the child came and went, below: after load)";
}

// A centred window in content that takes its size from it, dragged past the
// content's near edge where the pane shows that edge: the content grows on
// both sides of it, so it stops at the edge however far the pointer goes,
// while on the other axis it follows the pointer, also where a bar that
// shows on the way narrows the view. The drag back leaves everything where
// it was.
TEST(ScrollpaneCases, ACentredWindowDraggedPastItsContentsNearEdgeStopsThere) {
    struct Case {
        const char* name;
        Point by;     // from the title bar, in one move
        bool past[2]; // the axes on which the pointer goes past the near edge
    };
    const Case cases[] = {
        {"left past the edge", Point(-73, 0), {true, false}},
        {"left past the edge and down, a bar showing", Point(-73, 50), {true, false}},
        {"left and up past both edges", Point(-73, -40), {true, true}},
        // Pushed up past the edge the content grew above the window and
        // showed the bar down; what went past is taken back, the bar hides
        // and the window centres again across, by half the bar
        {"up and left past the top edge, the bar down hiding as it stops", Point(-25, -25), {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f("<widget name='sp' template='scrollpane' rect='0 0 155 66' fullsize='1' showscrollbars='0'>"
                 "<widget name='win' template='window' anchor='cm' minimum='40 40' rect='52 15 90 45'/></widget>",
                 Point(300, 300));
        Scrollpane* p = f.pane();
        gui::Window* win = f.root.getWidget<gui::Window>("win");
        ASSERT_TRUE(p && win);
        Widget* caption = win->getTemplateWidget<Widget>("_caption");
        const std::string loaded = snapshot(f.host);
        const Point from = caption->getAbsolutePosition() + Point(caption->getSize().x / 2, 10);
        const Point grab = from - caption->getAbsolutePosition();
        f.root.mouseEvent(from, 0, 0);
        f.root.mouseEvent(from, 1, 0);
        f.root.mouseEvent(from + c.by, 1, 0);
        const Point holds = from + c.by - caption->getAbsolutePosition();
        for (int i = 0; i < 2; ++i) {
            const char* axis = i ? "vertical" : "horizontal";
            if (c.past[i]) {
                EXPECT_EQ(win->getPosition()[i], 0) << axis << ": the window's place in the content";
                EXPECT_EQ(p->getOffset()[i], 0) << axis << ": the pane's offset";
            } else {
                EXPECT_LE(std::abs(holds[i] - grab[i]), 1)
                    << axis << ": the pointer holds the window at " << text(holds) << ", not " << text(grab);
            }
        }
        EXPECT_EQ(paneFaults(p, true), "");
        f.root.mouseEvent(from, 1, 0);
        f.root.mouseEvent(from, 0, 0);
        EXPECT_EQ(snapshot(f.host), loaded) << "dragged there and back, the widgets are not as they were";
    }
}

// A centred window's size grip in content that takes its size from it,
// dragged across by every single move within 40 px, each from where it was
// loaded and back. The window grows on both sides of its
// centre and the content with it, so the grip moves by about twice each
// step; halving back from past the pointer, a 1-px step that went past to
// farther off than it began halved to nothing and stopped there, 2 px off.
// It is taken back, and the grip ends within a pixel.
TEST(ScrollpaneCases, ACentredWindowsGripMovedOnceEndsWithinAPixel) {
    Loaded f("<widget name='sp' template='scrollpane' rect='0 0 155 66' fullsize='1' showscrollbars='0'>"
             "<widget name='win' template='window' anchor='cm' minimum='40 40' rect='52 15 90 45'/></widget>",
             Point(300, 300));
    Scrollpane* p = f.pane();
    gui::Window* win = f.root.getWidget<gui::Window>("win");
    ASSERT_TRUE(p && win);
    Widget* grip = win->getTemplateWidget<Widget>("_sizebr");
    const std::string loaded = snapshot(f.host);
    const Point from = grip->getAbsolutePosition() + Point(grip->getSize().x / 2, grip->getSize().y / 2);
    const Point grab = from - grip->getAbsolutePosition();
    const int stride = runLength(1, 3);
    int off = 0, moves = 0;
    std::string first;
    for (int dx = -40; dx <= 40; dx += stride) {
        const Point by(dx, 0);
        f.root.mouseEvent(from, 0, 0);
        f.root.mouseEvent(from, 1, 0);
        f.root.mouseEvent(from + by, 1, 0);
        const Point holds = from + by - grip->getAbsolutePosition();
        // The minimum stops the grip short
        const bool least = win->getSize().x <= win->getMinimumSize().x;
        const bool near = (least || std::abs(holds.x - grab.x) <= 1) && holds.y == grab.y;
        const std::string faults = paneFaults(p, true);
        f.root.mouseEvent(from, 1, 0);
        f.root.mouseEvent(from, 0, 0);
        const bool back = snapshot(f.host) == loaded;
        ++moves;
        if (near && faults.empty() && back) continue;
        if (++off <= 5)
            first += "\n  moved by " + text(by) + ": it holds the grip at " + text(holds) + ", not " + text(grab) +
                     (faults.empty() ? "" : "; " + faults) +
                     (back ? "" : "; moved back, the widgets are not as they were");
        if (!back) {
            ADD_FAILURE() << "stopped at the first move that left the widgets changed:" << first;
            return;
        }
    }
    EXPECT_EQ(off, 0) << "of " << moves << " moves, " << off << " end off the pointer; the first:" << first;
}
