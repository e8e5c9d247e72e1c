// Split panes and the folds over them, case by case: layouts that went wrong
// once, each kept here in the smallest file that shows it. The rule they all
// check: the sashes hold the layout and every pane lies between its sashes
// across the whole client; a hidden pane keeps its room, so hiding and
// showing moves nothing; a parent fitting a split pane fits all of it; a
// pane that goes gives its room to a neighbour, and one that comes takes an
// equal share from the others; the sash drawn is the sash the pointer finds.
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/window.h"
#include "splitpanechecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using gui::CollapsePane;
using gui::Root;
using gui::SplitPane;
using gui::Widget;

namespace {

// ---- words and numbers for the messages ----

// A point's or size's coordinates along and across a split pane's axis
Point onAxes(int axis, int along, int across) { return axis ? Point(across, along) : Point(along, across); }

std::string rectString(const Point& p, const Point& s) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(s.x) + " " + std::to_string(s.y);
}
std::string rectString(const Rect& r) { return rectString(r.position(), r.size()); }

std::string listed(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += (s.empty() ? "" : "/") + std::to_string(x);
    return s;
}

int axisOf(const SplitPane* split) { return split->getOrientation() ? 1 : 0; }

std::vector<int> extents(const SplitPane* split) {
    std::vector<int> e;
    for (int i = 0; i < split->getPaneCount(); ++i)
        e.push_back(split->getWidget((unsigned)i)->getSize()[axisOf(split)]);
    return e;
}

std::vector<int> sashesAt(const SplitPane* split) {
    std::vector<int> at;
    for (int i = 0; i + 1 < split->getPaneCount() && split->getSash(i); ++i)
        at.push_back(split->getSash(i)->getPosition()[axisOf(split)]);
    return at;
}

// Where the panes lie in the split pane's frame: a client part may hold them
Rect paneRect(const SplitPane* split, int i) {
    Rect r = split->getWidget((unsigned)i)->getRect();
    for (const Widget* w = split->getClient(); w && w != split; w = w->getParent(true)) {
        r.x += w->getPosition().x;
        r.y += w->getPosition().y;
    }
    return r;
}

// Where the panes and the sashes lie in the split pane's frame: in as much of
// its client as lies in it, which a "_client" part may inset
Rect clientRect(const SplitPane* split) {
    Rect r(Point(0, 0), split->getClient()->getSize());
    for (const Widget* w = split->getClient(); w && w != split; w = w->getParent(true)) {
        r.x += w->getPosition().x;
        r.y += w->getPosition().y;
    }
    const int x = std::max(0, r.x), y = std::max(0, r.y);
    return Rect(x, y, std::max(0, std::min(split->getSize().x, r.right()) - x),
                std::max(0, std::min(split->getSize().y, r.bottom()) - y));
}

// ---- the rule, as checkers that say where a split pane departs from it ----

// Every sash between two panes shows, t thick, across the whole client from
// its side, each past the one before and the last inside the client
std::string sashFault(const SplitPane* split, int t) {
    const int a = axisOf(split), n = split->getPaneCount();
    const Rect client = clientRect(split);
    int from = client.position()[a];
    for (int i = 0; i + 1 < n; ++i) {
        const Widget* sash = split->getSash(i);
        const std::string name = "sash " + std::to_string(i);
        if (!sash) return name + " is missing";
        if (!sash->isVisible()) return name + " is hidden";
        const Rect r = sash->getRect();
        if (r.position()[1 - a] != client.position()[1 - a] || r.size()[1 - a] != client.size()[1 - a] ||
            r.size()[a] != t)
            return name + " lies at " + rectString(r) + ", not across the whole client (" + rectString(client) +
                   ") and " + std::to_string(t) + " thick";
        if (r.position()[a] < from)
            return name + " starts at " + std::to_string(r.position()[a]) + ", before " + std::to_string(from) +
                   " where the one before it or the client ends";
        from = r.position()[a] + t;
    }
    const int end = client.position()[a] + client.size()[a];
    if (from > end)
        return "the last sash ends at " + std::to_string(from) + ", past the client's end at " + std::to_string(end);
    return "";
}

// Each pane runs from past the sash before it to the sash after it (the first
// from the client's start, the last to its end) across the whole client,
// shown or hidden
std::string layoutFault(const SplitPane* split) {
    const int a = axisOf(split), n = split->getPaneCount();
    const Rect client = clientRect(split);
    int from = client.position()[a];
    for (int i = 0; i < n; ++i) {
        const Widget* sash = i + 1 < n ? split->getSash(i) : nullptr;
        if (i + 1 < n && !sash) return "pane " + std::to_string(i) + " has no sash after it";
        const int to = sash ? sash->getPosition()[a] : client.position()[a] + client.size()[a];
        const Rect want(onAxes(a, from, client.position()[1 - a]),
                        onAxes(a, std::max(0, to - from), client.size()[1 - a]));
        const Rect got = paneRect(split, i);
        if (!(got == want))
            return "pane " + std::to_string(i) + " lies at " + rectString(got) + ", between its sashes is " +
                   rectString(want);
        if (sash) from = to + sash->getSize()[a];
    }
    return "";
}

// No pane reaches into the next one along the axis
std::string coverFault(const SplitPane* split) {
    const int a = axisOf(split);
    for (int i = 0; i + 1 < split->getPaneCount(); ++i) {
        const Rect r = paneRect(split, i), next = paneRect(split, i + 1);
        if (r.position()[a] + r.size()[a] > next.position()[a])
            return "pane " + std::to_string(i) + " (" + rectString(r) + ") covers pane " + std::to_string(i + 1) +
                   " (" + rectString(next) + ")";
    }
    return "";
}

// ---- files ----

std::string attribute(const char* name, const char* value) {
    return value && *value ? std::string(" ") + name + "=\"" + value + "\"" : std::string();
}

// The panes of a split pane one after another along the axis, between sashes
struct Panes {
    int axis = 1;
    std::vector<int> extents;
    std::vector<int> hidden;
    const char* resize = "proportional";
    int sash = 6;
    int across = 200;

    int length() const {
        int sum = 0;
        for (int e : extents) sum += e;
        return sum + ((int)extents.size() - 1) * sash;
    }
    Point size() const { return onAxes(axis, length(), across); }
    std::string splitAttributes() const {
        return attribute("orientation", axis ? "vertical" : "horizontal") + attribute("resize", resize);
    }
    std::string sashPart(const char* anchor = nullptr) const {
        return "<widget name=\"_sash\" rect=\"" + rectString(Point(0, 0), onAxes(axis, sash, across)) + "\"" +
               attribute("anchor", anchor) + "/>";
    }
    // Panes as the file gives them, when not one after another
    std::string given;

    // The panes, the first holding `inFirst`
    std::string children(const std::string& inFirst = "") const {
        if (!given.empty()) return given;
        std::string text;
        int at = 0;
        for (int i = 0; i < (int)extents.size(); ++i) {
            const bool shown = std::find(hidden.begin(), hidden.end(), i) == hidden.end();
            text += "<widget rect=\"" + rectString(onAxes(axis, at, 0), onAxes(axis, extents[i], across)) +
                    "\" visible=\"" + (shown ? "1" : "0") + "\"" +
                    (i == 0 && !inFirst.empty() ? ">" + inFirst + "</widget>" : "/>");
            at += extents[i] + sash;
        }
        return text;
    }
};

// A split pane template of one sash part, named after its orientation
std::string splitTemplate(const Panes& p) {
    return "<template name=\"split" + std::to_string(p.axis) + "\" class=\"SplitPane\" rect=\"" +
           rectString(Point(0, 0), p.size()) + "\">" + p.sashPart() + "</template>";
}

std::string splitWidget(const Panes& p, const char* name, const Point& at, const char* anchor = nullptr,
                        const std::string& inFirst = "") {
    return "<widget template=\"split" + std::to_string(p.axis) + "\"" + attribute("name", name) + p.splitAttributes() +
           attribute("anchor", anchor) + " rect=\"" + rectString(at, p.size()) + "\">" + p.children(inFirst) +
           "</widget>";
}

// A split pane named "split" stretched with the first pane of a split pane of
// two panes 100 long along the other axis, as long across as it
std::string nestedSplit(const Panes& p) {
    Panes outer;
    outer.axis = 1 - p.axis;
    outer.extents = {100, 100};
    outer.across = p.length();
    return splitTemplate(p) + splitTemplate(outer) +
           splitWidget(outer, "outer", Point(0, 0), nullptr, splitWidget(p, "split", Point(0, 0), "lrtb"));
}

// An autosized fold over an autosized split pane that is its "_client",
// anchored in it by splitAnchor, below a header 20 high; the panes are given
// to the fold, which hands them to the split pane
std::string foldTemplate(const Panes& p, const char* splitAnchor) {
    const Point s = p.size();
    return "<template name=\"fold\" class=\"CollapsePane\" autosize=\"1\" rect=\"" +
           rectString(Point(0, 0), s + Point(0, 20)) + "\"><widget name=\"_header\" class=\"Button\" rect=\"0 0 " +
           std::to_string(s.x) + " 20\" anchor=\"lr\"/><widget name=\"_client\" class=\"SplitPane\" autosize=\"1\"" +
           p.splitAttributes() + attribute("anchor", splitAnchor) + " rect=\"" + rectString(Point(0, 20), s) + "\">" +
           p.sashPart() + "</widget></template>";
}

// The fold at 10,10 in its parent, anchored there by foldAnchor
std::string foldWidget(const Panes& p, const char* foldAnchor = nullptr) {
    return "<widget template=\"fold\" name=\"fold\"" + attribute("anchor", foldAnchor) + " rect=\"" +
           rectString(Point(10, 10), p.size() + Point(0, 20)) + "\">" + p.children() + "</widget>";
}

// A window of the given size with a caption 20 high, a client below it and a
// 10-pixel size grip in its bottom-right corner, holding `content`
std::string windowText(const Point& size, const std::string& content) {
    const std::string w = std::to_string(size.x), h = std::to_string(size.y);
    return "<template name=\"window\" class=\"Window\" rect=\"0 0 " + w + " " + h +
           "\"><widget name=\"_caption\" class=\"Button\" rect=\"0 0 " + w +
           " 20\" anchor=\"lrt\"/><widget name=\"_client\" rect=\"0 20 " + w + " " + std::to_string(size.y - 20) +
           "\" anchor=\"lrtb\"/><widget name=\"_sizebr\" rect=\"" + rectString(size - Point(10, 10), Point(10, 10)) +
           "\" anchor=\"rb\"/></template><widget template=\"window\" name=\"win\" minimum=\"10 10\" rect=\"0 0 " + w +
           " " + h + "\">" + content + "</widget>";
}

std::string guiText(const std::string& body) { return "<gui><skin name=\"default\"/>" + body + "</gui>"; }

// ---- the pointer ----

void click(Root& root, const Point& at) {
    root.mouseEvent(at, 0, 0);
    root.mouseEvent(at, 1, 0);
    root.mouseEvent(at, 0, 0);
}

// A press at `from`, the pointer moved by `by` in equal steps with the button
// held, and a release where it ends
void drag(Root& root, const Point& from, const Point& by, int steps = 1) {
    root.mouseEvent(from, 0, 0);
    root.mouseEvent(from, 1, 0);
    Point at = from;
    for (int s = 1; s <= steps; ++s) {
        at = Point(from.x + by.x * s / steps, from.y + by.y * s / steps);
        root.mouseEvent(at, 1, 0);
    }
    root.mouseEvent(at, 0, 0);
}

// A file loaded into a root of its own, with its fold (named "fold") and the
// split pane: the fold's client, or the widget named "split"
struct Loaded {
    Root root{1200, 1200};
    CollapsePane* fold = nullptr;
    SplitPane* split = nullptr;

    explicit Loaded(const std::string& text) {
        root.parse(text.c_str());
        fold = root.getWidget<CollapsePane>("fold");
        split = fold ? Widget::cast<SplitPane>(fold->getClient()) : root.getWidget<SplitPane>("split");
    }
    bool ok() const { return split != nullptr; }
    Widget* pane(int i) const { return split->getWidget((unsigned)i); }
    // The middle of the fold's header, which folds and unfolds it
    void clickHeader() { click(root, fold->getAbsolutePosition() + Point(fold->getSize().x / 2, 10)); }
    // The middle of sash i's centre line, `across` in from the split pane's side
    Point onSash(int i, int across = -1) const {
        const int a = axisOf(split);
        const Widget* sash = split->getSash(i);
        const int middle = across < 0 ? split->getSize()[1 - a] / 2 : across;
        return split->getAbsolutePosition() + onAxes(a, sash->getPosition()[a] + sash->getSize()[a] / 2, middle);
    }
    std::string state() const {
        return "panes " + listed(extents(split)) + ", sashes at " + listed(sashesAt(split)) +
               (fold ? ", the fold " + std::to_string(fold->getSize().x) + " x " + std::to_string(fold->getSize().y)
                     : std::string());
    }
};

// An autosized fold over three vertical panes 100 high between 6-pixel
// sashes, the last hidden: the fold is 20 + 312 high
Panes threeLastHidden(const char* resize = "proportional", int axis = 1) {
    Panes p;
    p.axis = axis;
    p.extents = {100, 100, 100};
    p.hidden = {2};
    p.resize = resize;
    return p;
}

std::string foldFile(const Panes& p, const char* splitAnchor = "lrtb") {
    return guiText(foldTemplate(p, splitAnchor) + foldWidget(p));
}

} // namespace

// Showing and hiding a pane moves nothing: not the panes, not the fold that
// fits the split pane, however often, in any resize mode.
TEST(CollapsePane, ShowingAndHidingTheLastPaneMovesNothing) {
    struct Case {
        const char* what;
        Panes panes;
        const char* splitAnchor;
        int calls;
    };
    Panes four;
    four.extents = {119, 66, 118, 135};
    four.resize = "first";
    four.sash = 7;
    const Case cases[] = {
        {"proportional, the last hidden", threeLastHidden("proportional"), "lrtb", 10},
        {"first, the last hidden", threeLastHidden("first"), "lrtb", 10},
        {"last, the last hidden", threeLastHidden("last"), "lrtb", 10},
        {"first, four panes all shown, split anchored lr", four, "lr", 2},
    };
    for (const Case& c : cases) {
        Loaded f(foldFile(c.panes, c.splitAnchor));
        ASSERT_TRUE(f.ok()) << c.what;
        // The header and all of the split pane, as the file gives them
        const int n = (int)c.panes.extents.size(), height = 20 + c.panes.length();
        const std::string file = listed(c.panes.extents);
        EXPECT_EQ(f.fold->getSize().y, height) << c.what << ": as loaded; " << f.state();
        EXPECT_EQ(listed(extents(f.split)), file) << c.what << ": as loaded; " << f.state();
        for (int call = 1; call <= c.calls; ++call) {
            Widget* last = f.pane(n - 1);
            last->setVisible(!last->isVisible());
            if (f.fold->getSize().y == height && listed(extents(f.split)) == file) continue;
            ADD_FAILURE() << c.what << ": after show/hide call " << call << " (a "
                          << (last->isVisible() ? "show" : "hide") << ") the fold is " << f.fold->getSize().y
                          << " high, in the file " << height << "; panes " << listed(extents(f.split))
                          << ", in the file " << file;
            break;
        }
    }
}

// A fold stretched by its anchor in a window, over a split pane stretched
// with it: a drag of the window's grip 128 pixels in and back out, in steps
// as a user drags, leaves the panes as they were, the hidden one included.
TEST(CollapsePane, AFoldItsAnchorStretchesGetsItsPanesBackThroughAGripDrag) {
    struct Case {
        int axis;
        const char* foldAnchor;
    };
    for (const Case& c : {Case{0, "lr"}, Case{1, "lrtb"}}) {
        const std::string what =
            std::string(c.axis ? "vertical" : "horizontal") + ", the fold anchored " + c.foldAnchor;
        const Panes p = threeLastHidden("proportional", c.axis);
        // The fold 10 in from each side of the window's client
        const Point window = p.size() + Point(20, 20 + 20 + 20);
        Loaded f(guiText(foldTemplate(p, "lrtb") + windowText(window, foldWidget(p, c.foldAnchor))));
        ASSERT_TRUE(f.ok()) << what;
        ASSERT_EQ(listed(extents(f.split)), "100/100/100") << what << ": as loaded";
        const Rect grip = f.root.getWidget<gui::Window>("win")->findTemplateWidget("_sizebr")->getAbsoluteRect();
        const Point on = grip.position() + Point(5, 5);
        drag(f.root, on, onAxes(c.axis, -128, 0), 8);
        const std::string in = f.state();
        drag(f.root, on + onAxes(c.axis, -128, 0), onAxes(c.axis, 128, 0), 8);
        EXPECT_EQ(listed(extents(f.split)), "100/100/100")
            << what << ": dragged in and out, the last hidden; dragged in it was " << in << ", now " << f.state();
        f.pane(2)->setVisible(true);
        EXPECT_EQ(listed(extents(f.split)), "100/100/100") << what << ": the last shown; " << f.state();
        EXPECT_EQ(layoutFault(f.split), "") << what;
    }
}

// A hidden last pane deleted gives its room to the pane before it, and the
// fold that fitted all of the split pane keeps its size.
TEST(CollapsePane, DeletingTheHiddenLastPaneGivesItsRoomToThePaneBefore) {
    for (const char* resize : {"proportional", "first", "last"}) {
        Loaded f(foldFile(threeLastHidden(resize)));
        ASSERT_TRUE(f.ok()) << resize;
        const int loaded = f.fold->getSize().y;
        delete f.pane(2);
        EXPECT_EQ(listed(extents(f.split)), "100/206") << resize << ": " << f.state();
        EXPECT_EQ(f.fold->getSize().y, loaded)
            << resize << ": the fold is " << f.fold->getSize().y << " high, loaded " << loaded;
        EXPECT_EQ(layoutFault(f.split), "") << resize;
    }
}

// A fold stretched by its host across three horizontal panes, the last
// hidden: the host shrunk by 150 (at once or in two steps) and grown back,
// and the last pane shown, gives the panes the room they had.
TEST(CollapsePane, AResizeWhileTheLastPaneIsHiddenLeavesItsRoomToComeBack) {
    const std::vector<int> shrinks[] = {{150}, {75, 150}};
    for (const std::vector<int>& shrink : shrinks) {
        const std::string what = "shrunk by " + listed(shrink) + " and grown back";
        const Panes p = threeLastHidden("proportional", 0);
        const Point host = p.size() + Point(20, 40);
        Loaded f(guiText(foldTemplate(p, "lrtb") + "<widget name=\"host\" rect=\"" + rectString(Point(0, 0), host) +
                         "\">" + foldWidget(p, "lr") + "</widget>"));
        ASSERT_TRUE(f.ok()) << what;
        Widget* hostWidget = f.root.getWidget<Widget>("host");
        std::string steps;
        for (int by : shrink) {
            hostWidget->setSize(host - Point(by, 0));
            steps += (steps.empty() ? "" : "; ") + std::string("shrunk by ") + std::to_string(by) + ": " + f.state();
        }
        hostWidget->setSize(host);
        const std::string back = f.state();
        f.pane(2)->setVisible(true);
        EXPECT_EQ(listed(extents(f.split)), "100/100/100")
            << what << ", the last shown: " << f.state() << " (" << steps << "; grown back: " << back << ")";
        EXPECT_EQ(layoutFault(f.split), "") << what;
    }
}

// However a pane goes, by remove and delete or by delete alone, its room goes
// to the pane before it (the first pane's to the one after), and no other
// pane shrinks: a plain split pane, and one inside another split pane's pane.
TEST(SplitPane, ARemovedPaneGivesItsRoomToItsNeighbour) {
    struct Case {
        const char* what;
        std::vector<int> panes, hidden;
        bool nested, removeFirst;
        int gone;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"remove then delete pane 1", {50, 100, 150}, {}, false, true, 1, {156, 150}},
        {"delete pane 1", {50, 100, 150}, {}, false, false, 1, {156, 150}},
        {"remove then delete pane 0", {50, 100, 150}, {}, false, true, 0, {156, 150}},
        {"delete the hidden pane 1, nested", {93, 60, 131, 113}, {1}, true, false, 1, {159, 131, 113}},
    };
    for (const Case& c : cases) {
        Panes p;
        p.axis = 0;
        p.extents = c.panes;
        p.hidden = c.hidden;
        p.across = 100;
        Loaded f(guiText(c.nested ? nestedSplit(p) : splitTemplate(p) + splitWidget(p, "split", Point(0, 0))));
        ASSERT_TRUE(f.ok()) << c.what;
        ASSERT_EQ(listed(extents(f.split)), listed(c.panes)) << c.what << ": as loaded";
        Widget* gone = f.pane(c.gone);
        if (c.removeFirst) { ASSERT_TRUE(f.split->remove(gone)) << c.what; }
        delete gone;
        EXPECT_EQ(listed(extents(f.split)), listed(c.after)) << c.what << ": " << f.state();
        std::vector<int> kept = c.panes;
        kept.erase(kept.begin() + c.gone);
        for (int i = 0; i < f.split->getPaneCount() && i < (int)kept.size(); ++i)
            EXPECT_GE(extents(f.split)[i], kept[i]) << c.what << ": pane " << i << " shrank from " << kept[i];
        EXPECT_EQ(layoutFault(f.split), "") << c.what;
        EXPECT_EQ(sashFault(f.split, 6), "") << c.what;
    }
}

// A pane added at run time takes an equal share of the room, which the panes
// there give up with the new sash in proportion to what each has beyond a
// pixel: where it was placed does not matter, and every pane that had room
// keeps some wherever there is a pixel for each. In a "last" split pane inside
// another split pane's pane (24, 125 hidden, 94), in the fold of three, and
// beside panes of little room or none.
TEST(SplitPane, APaneAddedAtRunTimeTakesAnEqualShare) {
    Panes nested;
    nested.extents = {24, 125, 94};
    nested.hidden = {1};
    nested.resize = "last";
    nested.across = 100;
    const auto plain = [](int axis, std::vector<int> extents, int sash) {
        Panes p;
        p.axis = axis;
        p.extents = std::move(extents);
        p.sash = sash;
        p.across = 100;
        return splitTemplate(p) + splitWidget(p, "split", Point(0, 0));
    };
    // An empty split pane 300 high, given its panes one by one
    Panes none;
    none.extents = {300};
    const std::string empty = splitTemplate(none) + "<widget template=\"split1\" name=\"split\" rect=\"0 0 200 300\"/>";
    struct Case {
        const char* what;
        std::string body;
        bool throughFold;
        int index; // where among the panes the new ones go; -1 after them
        int adds;
        int placedAt; // along the axis, which does not matter
        std::vector<int> after;
    };
    const Case cases[] = {
        {"nested, the new pane at 0", nestedSplit(nested), false, -1, 1, 0, {17, 92, 69, 59}},
        {"nested, the new pane at 200", nestedSplit(nested), false, -1, 1, 200, {17, 92, 69, 59}},
        {"the fold of three, added to the split pane",
         foldTemplate(threeLastHidden(), "lrtb") + foldWidget(threeLastHidden()),
         false,
         -1,
         1,
         0,
         {73, 74, 74, 73}},
        {"the fold of three, added to the fold",
         foldTemplate(threeLastHidden(), "lrtb") + foldWidget(threeLastHidden()),
         true,
         -1,
         1,
         0,
         {73, 74, 74, 73}},
        {"100/100/200 and 8-px sashes, the new pane last",
         plain(0, {100, 100, 200}, 8),
         false,
         -1,
         1,
         0,
         {73, 74, 147, 98}},
        {"100/100/200 and 8-px sashes, the new pane first",
         plain(0, {100, 100, 200}, 8),
         false,
         0,
         1,
         0,
         {98, 73, 74, 147}},
        {"the pane before the new one has none", plain(0, {100, 100, 0}, 8), false, -1, 1, 0, {72, 72, 0, 48}},
        {"a pane of 2 px beside one of 20", plain(0, {2, 20}, 8), false, -1, 1, 0, {1, 9, 4}},
        {"a pixel for each and no more", plain(0, {4, 3, 3, 3}, 8), false, 2, 1, 0, {1, 1, 1, 1, 1}},
        {"an empty split pane given three", empty, false, -1, 3, 0, {96, 96, 96}},
    };
    for (const Case& c : cases) {
        Loaded f(guiText(c.body));
        ASSERT_TRUE(f.ok()) << c.what;
        const std::string loaded = f.state();
        const int a = axisOf(f.split), was = f.split->getPaneCount();
        for (int k = 0; k < c.adds; ++k) {
            Widget* pane = new Widget(10, 10);
            pane->setPosition(onAxes(a, c.placedAt, 0));
            Widget* to = c.throughFold ? (Widget*)f.fold : (Widget*)f.split;
            if (c.index >= 0)
                to->add(pane, c.index);
            else
                to->add(pane);
        }
        ASSERT_EQ(f.split->getPaneCount(), was + c.adds) << c.what;
        const std::string what = std::string(c.what) + ": loaded " + loaded + ", now " + f.state();
        EXPECT_EQ(sashFault(f.split, f.split->getSash(0)->getSize()[a]), "") << what;
        EXPECT_EQ(layoutFault(f.split), "") << what;
        EXPECT_EQ(coverFault(f.split), "") << what;
        EXPECT_EQ(listed(extents(f.split)), listed(c.after)) << what;
    }
}

// Panes removed and then added inside one update hold of the split pane end
// where the same steps one by one leave them: a pane is new until the split
// pane has arranged it, however many panes there are, so that a pane that
// came as another went does not take the room of the pane after it.
TEST(SplitPane, PanesRemovedThenAddedInOneHoldEndAsOneByOne) {
    enum Act { REMOVE, DELETE, ADD, TO_END };
    struct Step {
        Act act;
        // The pane removed, deleted or moved after the others, or where a pane
        // is added; -1 after the others
        int index;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<int> after;
    };
    Panes p;
    p.axis = 0;
    p.extents = {100, 100, 200};
    p.across = 100;
    const Case cases[] = {
        {"remove pane 1, add one after the others", {{REMOVE, 1}, {ADD, -1}}, {135, 132, 133}},
        {"delete pane 1, add one after the others", {{DELETE, 1}, {ADD, -1}}, {135, 132, 133}},
        {"remove pane 1, add one where it was", {{REMOVE, 1}, {ADD, 1}}, {135, 133, 132}},
        {"remove pane 0, add it after the others", {{TO_END, 0}}, {135, 132, 133}},
        {"remove panes 0 and 1, add one first", {{REMOVE, 0}, {DELETE, 0}, {ADD, 0}}, {203, 203}},
        {"delete every pane, add two", {{DELETE, 0}, {DELETE, 0}, {DELETE, 0}, {ADD, -1}, {ADD, -1}}, {203, 203}},
    };
    for (const Case& c : cases) {
        std::string oneByOne;
        for (const bool held : {false, true}) {
            Loaded f(guiText(splitTemplate(p) + splitWidget(p, "split", Point(0, 0))));
            ASSERT_TRUE(f.ok()) << c.what;
            if (held) f.split->beginUpdate();
            for (const Step& step : c.steps) {
                if (step.act == ADD) {
                    Widget* pane = new Widget(10, 10);
                    if (step.index >= 0)
                        f.split->add(pane, step.index);
                    else
                        f.split->add(pane);
                    continue;
                }
                Widget* gone = f.pane(step.index);
                if (step.act != DELETE) { ASSERT_TRUE(f.split->remove(gone)) << c.what; }
                if (step.act == TO_END)
                    f.split->add(gone);
                else
                    delete gone;
            }
            if (held) f.split->endUpdate(true);
            const std::string what = std::string(c.what) + (held ? ", in one hold: " : ": ") + f.state();
            EXPECT_EQ(sashFault(f.split, 6), "") << what;
            EXPECT_EQ(layoutFault(f.split), "") << what;
            EXPECT_EQ(listed(extents(f.split)), listed(c.after)) << what;
            if (held) { EXPECT_EQ(listed(extents(f.split)), oneByOne) << what << ", one by one " << oneByOne; }
            oneByOne = listed(extents(f.split));
        }
    }
}

// Every pane taken out of a split pane, however each leaves, and two added in
// one update hold end as the same steps one by one: the first new pane takes
// the whole room and the second half of it, whether the split pane had one
// pane or showed sashes, whether the panes went inside the hold or before it,
// and in a copy of the split pane made once they went. The panes of a
// 412-pixel split pane between 6-pixel sashes.
TEST(SplitPane, EveryPaneTakenOutAndTwoAddedInOneHoldEndAsOneByOne) {
    enum Route { THROUGH_THE_SPLIT_PANE, BY_ITSELF, DELETED };
    enum When { IN_THE_HOLD, BEFORE_THE_HOLD, BEFORE_A_COPY };
    struct Case {
        const char* what;
        std::vector<int> extents;
        Route route;
        When gone;
    };
    const Case cases[] = {
        {"one pane, removed through the split pane", {412}, THROUGH_THE_SPLIT_PANE, IN_THE_HOLD},
        {"one pane, removed by itself", {412}, BY_ITSELF, IN_THE_HOLD},
        {"one pane, deleted", {412}, DELETED, IN_THE_HOLD},
        {"three panes, each removed by itself", {100, 100, 200}, BY_ITSELF, IN_THE_HOLD},
        {"three panes, each deleted before the hold", {100, 100, 200}, DELETED, BEFORE_THE_HOLD},
        {"one pane, removed by itself before the hold", {412}, BY_ITSELF, BEFORE_THE_HOLD},
        {"one pane, deleted, the two added to a copy", {412}, DELETED, BEFORE_A_COPY},
    };
    const char* const routes[] = {"removed through the split pane", "removed by itself", "deleted"};
    for (const Case& c : cases) {
        Panes p;
        p.axis = 0;
        p.extents = c.extents;
        p.across = 100;
        std::string oneByOne;
        for (const bool held : {false, true}) {
            Loaded f(guiText(splitTemplate(p) + splitWidget(p, "split", Point(0, 0))));
            ASSERT_TRUE(f.ok()) << c.what;
            ASSERT_EQ(f.split->getPaneCount(), (int)c.extents.size()) << c.what;
            if (held && c.gone == IN_THE_HOLD) f.split->beginUpdate();
            std::vector<std::unique_ptr<Widget>> out;
            for (size_t i = 0; i < c.extents.size(); ++i) {
                Widget* gone = f.pane(0);
                if (c.route == THROUGH_THE_SPLIT_PANE) { ASSERT_TRUE(f.split->remove(gone)) << c.what; }
                if (c.route == BY_ITSELF) gone->removeFromParent();
                if (c.route == DELETED)
                    delete gone;
                else
                    out.emplace_back(gone);
            }
            ASSERT_EQ(f.split->getPaneCount(), 0) << c.what << ": panes " << routes[c.route] << " stay";
            if (c.gone == BEFORE_A_COPY) {
                f.split = Widget::cast<SplitPane>(f.split->clone());
                ASSERT_TRUE(f.ok()) << c.what << ": no copy";
                f.root.getRootWidget()->add(f.split);
            }
            if (held && c.gone != IN_THE_HOLD) f.split->beginUpdate();
            f.split->add(new Widget(10, 10));
            f.split->add(new Widget(10, 10));
            if (held) f.split->endUpdate(true);
            const std::string what = std::string(c.what) + (held ? ", in one hold: " : ": ") + f.state();
            EXPECT_EQ(sashFault(f.split, 6), "") << what;
            EXPECT_EQ(layoutFault(f.split), "") << what;
            EXPECT_EQ(listed(extents(f.split)), "203/203") << what;
            if (held) { EXPECT_EQ(listed(extents(f.split)), oneByOne) << what << ", one by one " << oneByOne; }
            oneByOne = listed(extents(f.split));
        }
    }
}

// A pane shown again has its room, whatever was hidden, folded, removed and
// deleted while it was hidden.
TEST(CollapsePane, APaneShownAgainHasItsRoom) {
    enum Act { HIDE, SHOW, HEADER, DELETE_PANE };
    struct Step {
        Act act;
        int pane;
    };
    struct Case {
        const char* what;
        Panes panes;
        const char* splitAnchor;
        bool inTab;
        std::vector<Step> steps;
        std::vector<int> after;
    };
    Panes five;
    five.extents = {99, 45, 40, 128, 71};
    five.hidden = {3};
    five.resize = "last";
    // A pane the file gives 50 high, 10 down a split pane 100 high
    Panes one;
    one.extents = {100};
    one.given = "<widget rect=\"0 10 200 50\"/>";
    const Case cases[] = {
        {"five panes, 'last', the split anchored lrt, in a tabbed pane's page",
         five,
         "lrt",
         true,
         {{HIDE, 1}, {HIDE, 0}, {HIDE, 4}, {HEADER, 0}, {HEADER, 0}, {DELETE_PANE, 2}, {SHOW, 2}},
         {99, 91, 128, 71}},
        {"one pane, given 50 high at 10, hidden across a fold pair",
         one,
         "lrtb",
         false,
         {{HIDE, 0}, {HEADER, 0}, {HEADER, 0}, {SHOW, 0}},
         {100}},
        {"three, the last hidden, the first removed after a fold pair",
         threeLastHidden(),
         "lrtb",
         false,
         {{HEADER, 0}, {HEADER, 0}, {DELETE_PANE, 0}, {SHOW, 0}, {SHOW, 1}},
         {206, 100}},
    };
    const char* acts[] = {"hide", "show", "header click", "remove and delete"};
    for (const Case& c : cases) {
        const std::string fold = foldWidget(c.panes);
        Loaded f(guiText(foldTemplate(c.panes, c.splitAnchor) +
                         (c.inTab ? "<widget class=\"TabbedPane\" rect=\"0 0 1000 1000\"><widget name=\"page\" "
                                    "rect=\"0 0 1000 1000\">" +
                                        fold + "</widget></widget>"
                                  : fold)));
        ASSERT_TRUE(f.ok()) << c.what;
        std::string done;
        for (const Step& s : c.steps) {
            switch (s.act) {
            case HIDE:
                f.pane(s.pane)->setVisible(false);
                break;
            case SHOW:
                f.pane(s.pane)->setVisible(true);
                break;
            case HEADER:
                f.clickHeader();
                break;
            case DELETE_PANE: {
                Widget* gone = f.pane(s.pane);
                f.split->remove(gone);
                delete gone;
                break;
            }
            }
            done += std::string(done.empty() ? "" : ", ") + acts[s.act] +
                    (s.act == HEADER ? "" : " " + std::to_string(s.pane));
        }
        ASSERT_TRUE(f.fold->isExpanded()) << c.what << ": " << done;
        EXPECT_EQ(listed(extents(f.split)), listed(c.after)) << c.what << ", after " << done << ": " << f.state();
        EXPECT_EQ(layoutFault(f.split), "") << c.what;
    }
}

// What is drawn is what is found. A vertical split pane of two panes 98 high
// in a window, from templates whose sash part a file may anchor to a side or
// give inside the client, and once more after the client: every sash between
// panes lies at 0 across and spans the split pane, the pointer on its centre
// line finds it, a drag from there moves it, a press in the middle of a pane
// goes to the pane, and no other sash part shows over a pane.
TEST(SplitPane, TheSashDrawnIsTheSashThePointerFinds) {
    struct Case {
        const char* what;
        const char* parts;
        int widen; // the window's grip dragged right by this much first
    };
    const Case cases[] = {
        {"a sash anchored rt, the window widened by 100", "<widget name=\"_sash\" rect=\"0 0 300 4\" anchor=\"rt\"/>",
         100},
        {"a sash inside the client",
         "<widget name=\"_client\" rect=\"0 0 300 200\" anchor=\"lrtb\"><widget name=\"_sash\" rect=\"0 0 300 4\"/>"
         "</widget>",
         0},
        {"a sash inside the client and a second after it",
         "<widget name=\"_client\" rect=\"0 0 300 200\" anchor=\"lrtb\"><widget name=\"_sash\" rect=\"0 0 300 4\"/>"
         "</widget><widget name=\"_sash\" rect=\"0 0 300 4\"/>",
         0},
    };
    for (const Case& c : cases) {
        const std::string split = std::string("<widget template=\"s\" name=\"split\" anchor=\"lrtb\" rect=\"10 10 300 "
                                              "200\"><widget rect=\"0 0 300 98\"/><widget rect=\"0 102 300 98\"/>") +
                                  "</widget>";
        Loaded f(guiText(std::string("<template name=\"s\" class=\"SplitPane\">") + c.parts + "</template>" +
                         windowText(Point(320, 250), split)));
        ASSERT_TRUE(f.ok()) << c.what;
        ASSERT_EQ(f.split->getPaneCount(), 2) << c.what;
        if (c.widen) {
            const Rect grip = f.root.getWidget<gui::Window>("win")->findTemplateWidget("_sizebr")->getAbsoluteRect();
            drag(f.root, grip.position() + Point(5, 5), Point(c.widen, 0), 4);
            ASSERT_EQ(f.split->getSize().x, 300 + c.widen) << c.what << ": the split pane widened with the window";
        }
        EXPECT_EQ(sashFault(f.split, 4), "") << c.what;
        EXPECT_EQ(layoutFault(f.split), "") << c.what;
        EXPECT_EQ(sashesAt(f.split), std::vector<int>{98}) << c.what << ": " << f.state();

        // No part named as a sash shows over a pane but the sash between them
        std::vector<Widget*> parts;
        for (Widget* owner : {(Widget*)f.split, f.split->getClient()})
            for (int i = 0; i < owner->getTemplateCount(); ++i)
                if (std::string(owner->getTemplateWidget((unsigned)i)->getName()) == "_sash")
                    parts.push_back(owner->getTemplateWidget((unsigned)i));
        for (Widget* part : parts)
            for (int i = 0; i < 2 && part->isVisible(); ++i)
                EXPECT_FALSE(part->getAbsoluteRect().intersects(f.pane(i)->getAbsoluteRect()))
                    << c.what << ": a sash part at " << rectString(part->getAbsoluteRect()) << " shows over pane " << i
                    << " at " << rectString(f.pane(i)->getAbsoluteRect());

        // A press in the middle of each pane goes to the pane
        int presses[2] = {0, 0};
        for (int i = 0; i < 2; ++i)
            f.pane(i)->eventMouseDown.bind([&presses, i](Widget*, const Point&, int) { ++presses[i]; });
        for (int i = 0; i < 2; ++i) {
            const Rect r = f.pane(i)->getAbsoluteRect();
            click(f.root, r.position() + Point(r.width / 2, r.height / 2));
            const Widget* hover = f.root.getHover();
            EXPECT_EQ(presses[i], 1) << c.what << ": a press in the middle of pane " << i << " went to "
                                     << (hover ? (*hover->getName() ? hover->getName() : hover->getTypeName())
                                               : "nothing")
                                     << (hover ? " at " + rectString(hover->getAbsoluteRect()) : std::string());
        }

        // Each shown sash is found on its centre line 20 in from the side and dragged down by 10
        for (int i = 0; f.split->getSash(i); ++i) {
            Widget* sash = f.split->getSash(i);
            if (!sash->isVisible()) continue;
            const int before = sash->getPosition().y;
            const Point on = f.onSash(i, 20);
            f.root.mouseEvent(on, 0, 0);
            EXPECT_EQ(f.root.getHover(), sash) << c.what << ": the pointer at " << on.x << "," << on.y << " on sash "
                                               << i << " at " << rectString(sash->getAbsoluteRect());
            drag(f.root, on, Point(0, 10));
            EXPECT_EQ(sash->getPosition().y, before + 10) << c.what << ": sash " << i << " dragged down by 10";
            EXPECT_EQ(layoutFault(f.split), "") << c.what << ": after the drag";
        }
    }
}

// A sash dragged up and then down again moves back, the hidden last pane
// taking the room, and a fold pair keeps what the drags left.
TEST(CollapsePane, ASashDraggedOneWayMovesBackTheOther) {
    struct Drag {
        int by;
        std::vector<int> after;
    };
    const Drag drags[] = {{-40, {100, 60, 140}}, {60, {100, 120, 80}}};
    for (const char* resize : {"proportional", "first", "last"}) {
        Loaded f(foldFile(threeLastHidden(resize)));
        ASSERT_TRUE(f.ok()) << resize;
        for (const Drag& d : drags) {
            drag(f.root, f.onSash(1), Point(0, d.by), 4);
            EXPECT_EQ(listed(extents(f.split)), listed(d.after))
                << resize << ": sash 1 dragged by " << d.by << "; " << f.state();
        }
        f.clickHeader();
        f.clickHeader();
        EXPECT_EQ(listed(extents(f.split)), "100/120/80") << resize << ": after a fold pair; " << f.state();
    }
}

// The pointer finds the sash whose centre line lies nearest the pixel's
// middle, within 3 pixels, as far on either side, and on every pixel it
// draws, however thick. Two 2-pixel sashes side by side, at 100 and 102, or
// at 100 and 104; sashes 8, 12 and 16 thick, the last two touching; a press
// on either of the first pair drags the sash it lands on.
TEST(SplitPane, ThePointerFindsTheSashWhoseCentreLineIsNearest) {
    struct Pair {
        int sash;
        std::vector<int> panes;
        std::vector<std::pair<int, int>> found; // x, then the sash found there or -1 for a pane
    };
    const Pair pairs[] = {
        {2, {100, 0, 196}, {{97, -1}, {98, 0}, {101, 0}, {102, 1}, {103, 1}, {105, 1}, {106, -1}}},
        {2, {100, 2, 194}, {{102, 0}, {103, 1}}},
        {8, {100, 100, 100}, {{99, -1}, {100, 0}, {107, 0}, {108, -1}}},
        {12, {100, 100, 100}, {{99, -1}, {100, 0}, {101, 0}, {102, 0}, {110, 0}, {111, 0}, {112, -1}}},
        {16, {100, 0, 100}, {{99, -1}, {100, 0}, {101, 0}, {115, 0}, {116, 1}, {117, 1}, {131, 1}, {132, -1}}},
    };
    for (const Pair& pair : pairs) {
        Panes p;
        p.axis = 0;
        p.extents = pair.panes;
        p.sash = pair.sash;
        p.across = 100;
        Loaded f(guiText(splitTemplate(p) + splitWidget(p, "split", Point(0, 0))));
        ASSERT_TRUE(f.ok());
        const std::string sashes = listed(sashesAt(f.split));
        const auto name = [&](const Widget* w) -> std::string {
            for (int i = 0; f.split->getSash(i); ++i)
                if (w == f.split->getSash(i)) return "sash " + std::to_string(i);
            for (int i = 0; i < f.split->getPaneCount(); ++i)
                if (w == f.pane(i)) return "pane " + std::to_string(i);
            return w ? w->getTypeName() : "nothing";
        };
        for (const auto& [x, sash] : pair.found) {
            f.root.mouseEvent(Point(x, 50), 0, 0);
            const Widget* hover = f.root.getHover();
            if (sash >= 0)
                EXPECT_EQ(name(hover), "sash " + std::to_string(sash))
                    << pair.sash << "-px sashes at " << sashes << ", the pointer at " << x;
            else
                EXPECT_EQ(name(hover).rfind("pane", 0), 0u)
                    << pair.sash << "-px sashes at " << sashes << ", the pointer at " << x << " finds " << name(hover);
        }
    }
    Panes p;
    p.axis = 0;
    p.extents = {100, 0, 196};
    p.sash = 2;
    p.across = 100;
    for (const auto& [from, after] : {std::pair<int, const char*>{101, "80/102"}, {102, "80/82"}}) {
        Loaded f(guiText(splitTemplate(p) + splitWidget(p, "split", Point(0, 0))));
        ASSERT_TRUE(f.ok());
        drag(f.root, Point(from, 50), Point(-20, 0));
        EXPECT_EQ(listed(sashesAt(f.split)), after)
            << "sashes at 100/102 dragged left by 20 from " << from << ": " << f.state();
    }
}

// Proportional resizes round each sash down: sash i lies at
// floor(cumulative share x (E - (n - 1) t) / total) + t i.
TEST(SplitPane, ProportionalResizesRoundEachSashDown) {
    struct Case {
        int to;
        std::vector<int> after;
    };
    const Case cases[] = {{831, {203, 204, 408}}, {415, {99, 100, 200}}, {417, {100, 100, 201}}};
    for (const Case& c : cases) {
        Panes p;
        p.axis = 0;
        p.extents = {100, 100, 200};
        p.sash = 8;
        p.across = 100;
        Loaded f(guiText(splitTemplate(p) + splitWidget(p, "split", Point(0, 0))));
        ASSERT_TRUE(f.ok());
        ASSERT_EQ(f.split->getSize().x, 416);
        f.split->setSize(c.to, 100);
        EXPECT_EQ(listed(extents(f.split)), listed(c.after)) << "416 resized to " << c.to << ": " << f.state();
    }
}

namespace {

// A horizontal split pane 300 by 100 of the template `parts` at 0,0 holding
// `panes` (rects along x) and the given attributes
std::string horizontalSplit(const std::string& parts, const std::vector<std::pair<int, int>>& panes,
                            const std::string& attributes = "") {
    std::string children;
    for (const auto& [at, extent] : panes)
        children += "<widget rect=\"" + std::to_string(at) + " 0 " + std::to_string(extent) + " 100\"/>";
    return guiText("<template name=\"h\" class=\"SplitPane\" rect=\"0 0 300 100\">" + parts +
                   "</template><widget template=\"h\" name=\"split\" orientation=\"horizontal\" rect=\"0 0 300 100\"" +
                   attributes + ">" + children + "</widget>");
}

const std::vector<std::pair<int, int>> PANES_100_100_88 = {{0, 100}, {106, 100}, {212, 88}};
const char* const SASH_6 = "<widget name=\"_sash\" rect=\"0 0 6 100\"/>";

} // namespace

// The sash template can be taken away and deleted like any part: the next
// sash, or a plain one, takes its place.
TEST(SplitPane, DeletingTheSashTemplateLeavesTheOthersToCarryOn) {
    for (int panes : {3, 2})
        for (const char* client : {"", "<widget name=\"_client\" rect=\"0 0 300 100\" anchor=\"lrtb\"/>"}) {
            std::vector<std::pair<int, int>> given(PANES_100_100_88.begin(), PANES_100_100_88.begin() + panes);
            Loaded f(horizontalSplit(SASH_6 + std::string(client), given));
            ASSERT_TRUE(f.ok());
            Widget* sash = f.split->getSash(0);
            ASSERT_TRUE(f.split->remove(sash));
            delete sash;
            f.split->setSize(400, 100);
            const int t = panes == 3 ? 6 : 4; // the second sash, or a plain one
            const std::string what = std::to_string(panes) + " panes" + (*client ? " in a client part" : "");
            EXPECT_EQ(sashFault(f.split, t), "") << what << ": " << f.state();
            EXPECT_EQ(layoutFault(f.split), "") << what << ": " << f.state();
        }
}

// A "_client" part inset in the split pane holds the panes and the sashes:
// the panes keep the places the file gives them in it and span it across,
// and the sashes lie across it and stop at its ends, however far they are
// dragged or the split pane is resized.
TEST(SplitPane, AnInsetClientHoldsThePanesAndTheSashes) {
    struct Case {
        const char* what;
        int width;    // the split pane resized to this first, unless 0
        int sash, by; // then sash `sash` dragged by `by`, unless -1
        std::vector<int> extents, sashes;
        const char* attributes = "";
    };
    const Case cases[] = {
        {"as loaded", 0, -1, 0, {100, 100, 68}, {110, 216}},
        {"widened to 400", 400, -1, 0, {137, 137, 94}, {147, 290}},
        {"sash 0 dragged left past the client", 0, 0, -105, {0, 200, 68}, {10, 216}},
        {"sash 1 dragged right past the client", 0, 1, 150, {100, 168, 0}, {110, 284}},
        {"min 20, sash 0 dragged left past it", 0, 0, -105, {20, 180, 68}, {30, 216}, " min=\"20\""},
    };
    for (const Case& c : cases) {
        Loaded f(
            horizontalSplit(SASH_6 + std::string("<widget name=\"_client\" rect=\"10 10 280 80\" anchor=\"lrtb\"/>"),
                            {{0, 100}, {106, 100}, {212, 68}}, c.attributes));
        ASSERT_TRUE(f.ok()) << c.what;
        if (c.width) f.split->setSize(c.width, 100);
        if (c.sash >= 0) drag(f.root, f.onSash(c.sash), Point(c.by, 0));
        EXPECT_EQ(extents(f.split), c.extents) << c.what << ": " << f.state();
        EXPECT_EQ(sashesAt(f.split), c.sashes) << c.what << ": " << f.state();
        EXPECT_EQ(sashFault(f.split, 6), "") << c.what;
        EXPECT_EQ(layoutFault(f.split), "") << c.what;
    }
}

// Sashes that draw nothing, by a zero or negative thickness, still lie a
// pixel apart, so that no pane covers another and the pointer finds each
// sash at its centre.
TEST(SplitPane, SashesThatDrawNothingLieAPixelApart) {
    struct Case {
        const char* what;
        const char* sash;
        std::vector<std::pair<int, int>> panes;
        std::vector<int> sashes, after;
    };
    const Case cases[] = {
        {"-4 thick",
         "<widget name=\"_sash\" rect=\"0 0 -4 100\"/>",
         {{0, 100}, {96, 100}, {192, 108}},
         {100, 196},
         {100, 96, 104}},
        {"0 thick, the middle pane empty",
         "<widget name=\"_sash\" rect=\"0 0 0 100\"/>",
         {{0, 100}, {100, 0}, {100, 200}},
         {100, 101},
         {100, 1, 199}},
        {"0 thick, three of 100",
         "<widget name=\"_sash\" rect=\"0 0 0 100\"/>",
         {{0, 100}, {100, 100}, {200, 100}},
         {100, 200},
         {100, 100, 100}},
    };
    for (const Case& c : cases) {
        Loaded f(horizontalSplit(c.sash, c.panes));
        ASSERT_TRUE(f.ok()) << c.what;
        EXPECT_EQ(sashesAt(f.split), c.sashes) << c.what << ": " << f.state();
        EXPECT_EQ(extents(f.split), c.after) << c.what << ": " << f.state();
        EXPECT_EQ(sashFault(f.split, 0), "") << c.what;
        EXPECT_EQ(layoutFault(f.split), "") << c.what;
        EXPECT_EQ(coverFault(f.split), "") << c.what;
        for (int i = 0; i < 2; ++i) {
            const Point at(f.split->getSash(i)->getPosition().x, 50);
            EXPECT_EQ(f.split->getWidgetAt(at, false, true), f.split->getSash(i))
                << c.what << ": the pointer at sash " << i << "'s centre, " << at.x << "; " << f.state();
        }
    }
}

// A sash that draws nothing lies on the first pixel of the pane after it,
// where a split pane inside that pane may have a sash of its own on the same
// line: over its pane's pixels that one comes first, and the outer one is
// found on the pixel before, where a drag moves it. Every split pane's checks
// hold, also in one 3 pixels long given itself as a fourth pane, too short
// for the outer sash to keep a pixel of its own, and in one of no length,
// whose sashes lie a pixel apart from its start on, past its end.
TEST(SplitPane, ASashOfNoThicknessLeavesItsLineToASashInsideTheNextPane) {
    const std::string zero =
        "<template name=\"z\" class=\"SplitPane\" orientation=\"horizontal\" rect=\"0 0 300 100\"><widget "
        "name=\"_sash\" rect=\"0 0 0 100\"/></template>";
    struct Case {
        const char* what;
        std::string widgets;
        bool intoItself; // the file loaded once more into its split pane
        int before;      // where the outer sash is found and dragged from, or -1
        size_t splits = 2;
        const char* sashes = nullptr; // where the outer sashes lie, when checked
    };
    const Case cases[] = {
        {"a split pane in the second pane, its first pane empty",
         "<widget template=\"z\" name=\"split\" orientation=\"horizontal\" rect=\"0 0 300 100\"><widget rect=\"0 0 "
         "100 100\"/><widget template=\"z\" name=\"inner\" orientation=\"horizontal\" rect=\"100 0 200 100\">"
         "<widget rect=\"0 0 0 100\"/><widget rect=\"0 0 200 100\"/></widget></widget>",
         false, 99},
        {"3 px long, given itself as a fourth pane",
         "<widget template=\"z\" name=\"split\" orientation=\"horizontal\" rect=\"0 0 3 20\"><widget rect=\"0 0 1 "
         "20\"/><widget rect=\"1 0 1 20\"/><widget rect=\"2 0 1 20\"/></widget>",
         true, -1},
        {"0 px long, three panes given apart",
         "<widget template=\"z\" name=\"split\" orientation=\"horizontal\" rect=\"0 0 0 100\"><widget rect=\"0 0 "
         "100 100\"/><widget rect=\"200 0 0 100\"/><widget rect=\"100 0 200 100\"/></widget>",
         false, -1, 1, "0/1"},
        {"30 px long, given itself as a fifth pane, a sash of the inner one a pixel past the outer one's line",
         "<widget template=\"z\" name=\"split\" orientation=\"horizontal\" rect=\"0 0 30 20\"><widget/><widget/>"
         "<widget/><widget/></widget>",
         true, -1, 2, "21/22/23/24"},
    };
    for (const Case& c : cases) {
        const std::string text = guiText(zero + c.widgets);
        Loaded f(text);
        ASSERT_TRUE(f.ok()) << c.what;
        if (c.intoItself) f.root.parse(text.c_str(), f.split, 31);
        std::vector<const SplitPane*> all;
        const std::function<void(const Widget*)> gather = [&](const Widget* w) {
            if (const SplitPane* s = Widget::cast<SplitPane>(w)) all.push_back(s);
            for (const Widget* child : *w) gather(child);
        };
        gather(f.split);
        ASSERT_EQ(all.size(), c.splits) << c.what;
        if (c.sashes) { EXPECT_EQ(listed(sashesAt(f.split)), c.sashes) << c.what << ": " << f.state(); }
        for (const SplitPane* s : all)
            EXPECT_EQ(splitchecks::splitPaneFault(s), "") << c.what << ", " << s->getPaneCount() << " panes";
        if (c.before < 0) continue;
        f.root.mouseEvent(Point(c.before + 1, 50), 0, 0);
        EXPECT_EQ(f.root.getHover(), all[1]->getSash(0)) << c.what << ": the inner sash on the line";
        f.root.mouseEvent(Point(c.before, 50), 0, 0);
        EXPECT_EQ(f.root.getHover(), f.split->getSash(0)) << c.what << ": the outer sash on the pixel before";
        drag(f.root, Point(c.before, 50), Point(-20, 0));
        EXPECT_EQ(sashesAt(f.split), std::vector<int>{c.before + 1 - 20}) << c.what << ": " << f.state();
    }
}

// A minimum the panes cannot all have stops a sash where it is, never
// sending it the other way from the pointer.
TEST(SplitPane, AMinimumThatCannotBeMetNeverMovesASashAgainstThePointer) {
    struct Case {
        const char* min;
        int by, after;
    };
    const Case cases[] = {{"120", 1, 100},   {"120", -1, 100}, {"65536", -1, 100},
                          {"65536", 1, 100}, {"20", -30, 70},  {"20", 300, 300 - 2 * 26}};
    for (const Case& c : cases) {
        Loaded f(horizontalSplit(SASH_6, PANES_100_100_88, std::string(" min=\"") + c.min + "\""));
        ASSERT_TRUE(f.ok());
        drag(f.root, f.onSash(0), Point(c.by, 0));
        EXPECT_EQ(f.split->getSash(0)->getPosition().x, c.after)
            << "min " << c.min << ", sash 0 at 100 dragged by " << c.by << ": " << f.state();
        EXPECT_EQ(layoutFault(f.split), "") << "min " << c.min;
    }
}

// A sash anchored along the axis is placed by the split pane alone: a resize
// moves it as the mode says, once.
TEST(SplitPane, ASashAnchoredAlongTheAxisMovesOnlyAsTheResizeModeSays) {
    struct Case {
        const char* resize;
        const char* anchor;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"last", "rtb", {100, 100, 188}}, {"first", "rtb", {200, 100, 88}},       {"last", "lrtb", {100, 100, 188}},
        {"first", "lr", {200, 100, 88}},  {"proportional", "r", {134, 135, 119}},
    };
    for (const Case& c : cases) {
        Loaded f(horizontalSplit(std::string("<widget name=\"_sash\" rect=\"0 0 6 100\" anchor=\"") + c.anchor + "\"/>",
                                 PANES_100_100_88, std::string(" resize=\"") + c.resize + "\""));
        ASSERT_TRUE(f.ok());
        f.split->setSize(400, 100);
        EXPECT_EQ(extents(f.split), c.after) << c.resize << ", a sash anchored " << c.anchor << ": " << f.state();
        EXPECT_EQ(layoutFault(f.split), "") << c.resize << ", " << c.anchor;
    }
}

// A part named as a sash is one wherever the file puts it, also inside a
// part other than the client: it leaves that part and lies between panes.
TEST(SplitPane, ASashInsideAnyPartIsASash) {
    Loaded f(horizontalSplit("<widget name=\"_frame\" rect=\"40 0 30 100\"><widget name=\"_sash\" rect=\"10 0 4 "
                             "100\"/></widget>",
                             {{0, 100}, {104, 196}}));
    ASSERT_TRUE(f.ok());
    const Widget* frame = f.split->findTemplateWidget("_frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getTemplateCount(), 0)
        << "the sash stayed inside its part, at " << rectString(frame->getTemplateWidget(0u)->getAbsoluteRect());
    EXPECT_EQ(sashesAt(f.split), std::vector<int>{100}) << f.state();
    EXPECT_EQ(sashFault(f.split, 4), "");
    EXPECT_EQ(layoutFault(f.split), "");
}

// A resize and its inverse leave the sashes where they were in every mode,
// however far the resize went: also when it clamped them at the end.
TEST(SplitPane, AResizeAndItsInverseLeaveTheSashesWhereTheyWere) {
    const std::vector<int> sizes[] = {{20, 300}, {0, 300}, {150, 20, 400, 300}, {1000, 10, 300}};
    for (const char* resize : {"proportional", "first", "last"})
        for (const std::vector<int>& to : sizes) {
            Loaded f(horizontalSplit(SASH_6, PANES_100_100_88, std::string(" resize=\"") + resize + "\""));
            ASSERT_TRUE(f.ok());
            std::string steps;
            for (int w : to) {
                f.split->setSize(w, 100);
                steps += " " + std::to_string(w);
            }
            EXPECT_EQ(listed(sashesAt(f.split)), "100/206")
                << resize << ", 300 resized to" << steps << ": " << f.state();
        }
}

// A split pane stretched in a parent that fits itself to its children is
// sized again by that parent while its resize goes on, before it has placed
// its sashes: a resize and its inverse still leave them where they were.
TEST(SplitPane, AResizeThatItsFittingParentRepeatsLeavesTheSashesToComeBack) {
    for (const char* resize : {"proportional", "first", "last"})
        for (int width : {150, 0, 500}) {
            const std::string text =
                horizontalSplit(SASH_6, PANES_100_100_88, std::string(" resize=\"") + resize + "\"");
            const std::string split = "<widget template=\"h\"", end = "</widget></gui>";
            std::string fitted = text;
            fitted.insert(fitted.rfind(end) + 9, "</widget></widget>");
            fitted.replace(fitted.find(split), split.size(),
                           "<widget rect=\"0 0 400 200\"><widget autosize=\"1\" anchor=\"lr\" rect=\"0 0 300 100\">" +
                               split + " anchor=\"lr\"");
            Loaded f(fitted);
            ASSERT_TRUE(f.ok()) << fitted;
            ASSERT_EQ(listed(sashesAt(f.split)), "100/206") << resize;
            // Shorter across, which the group fits
            f.split->setSize(width, 50);
            f.split->setSize(300, 100);
            EXPECT_EQ(listed(sashesAt(f.split)), "100/206") << resize << ", 300 x 100 resized to " << width
                                                            << " x 50 and back in an autosized group: " << f.state();
        }
}

// A split pane places its panes itself: a layout given to it as a fold's
// client neither sizes the fold nor stacks the sashes, through fold pairs and
// a hidden pane shown again.
TEST(CollapsePane, ALayoutGivenToTheSplitPaneIsLetGo) {
    const Panes p = threeLastHidden();
    std::string text = foldFile(p);
    const std::string split = "class=\"SplitPane\"";
    text.replace(text.find(split), split.size(), split + " layout=\"VerticalLayout\"");
    Loaded f(text);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.fold->getSize().y, 332) << "as loaded: " << f.state();
    for (int pair = 0; pair < 3; ++pair) {
        f.clickHeader();
        f.clickHeader();
    }
    EXPECT_EQ(f.fold->getSize().y, 332) << "after three fold pairs: " << f.state();
    f.pane(2)->setVisible(true);
    EXPECT_EQ(listed(extents(f.split)), "100/100/100") << "the last pane shown: " << f.state();
    EXPECT_EQ(layoutFault(f.split), "");
    EXPECT_EQ(sashFault(f.split, 6), "");
}

// A split pane stretched in a pane of another comes back with it: the outer
// one shrunk across as far as it goes and grown back leaves the inner one's
// sashes where they were, in every mode.
TEST(SplitPane, ANestedSplitPaneComesBackWithItsParent) {
    for (const char* resize : {"proportional", "first", "last"}) {
        Panes p;
        p.axis = 0;
        p.extents = {100, 100, 88};
        p.resize = resize;
        p.across = 100;
        Loaded f(guiText(nestedSplit(p)));
        ASSERT_TRUE(f.ok()) << resize;
        SplitPane* outer = f.root.getWidget<SplitPane>("outer");
        ASSERT_TRUE(outer) << resize;
        const std::string loaded = f.state();
        const Point size = outer->getSize();
        std::string steps;
        for (int w : {150, 0, 40, size.x}) {
            outer->setSize(w, size.y);
            steps += " " + std::to_string(w);
        }
        EXPECT_EQ(f.state(), loaded) << resize << ", the outer split pane " << size.x << " wide resized to" << steps;
    }
}

// A split pane in a pane of another, each sash 1 pixel thick, the inner one's
// at 99 and the outer one's just after it at 100: a pixel a sash draws finds
// that sash, and elsewhere an inner sash within reach comes before the outer
// one's. A press on the inner sash drags it, not the outer one.
TEST(SplitPane, ThePointerFindsASashOfASplitPaneInsideAnother) {
    Loaded f(guiText("<template name=\"s\" class=\"SplitPane\" orientation=\"horizontal\" rect=\"0 0 300 50\">"
                     "<widget name=\"_sash\" rect=\"0 0 1 50\"/></template>"
                     "<widget template=\"s\" name=\"outer\" orientation=\"horizontal\" rect=\"0 0 300 50\">"
                     "<widget template=\"s\" name=\"split\" orientation=\"horizontal\" rect=\"0 0 100 50\">"
                     "<widget rect=\"0 0 99 50\"/><widget rect=\"100 0 0 50\"/></widget>"
                     "<widget rect=\"101 0 199 50\"/></widget>"));
    ASSERT_TRUE(f.ok());
    const SplitPane* outer = f.root.getWidget<SplitPane>("outer");
    ASSERT_TRUE(outer);
    ASSERT_EQ(listed(sashesAt(f.split)), "99");
    ASSERT_EQ(listed(sashesAt(outer)), "100");
    const auto name = [&](const Widget* w) -> std::string {
        if (w == f.split->getSash(0)) return "the inner sash";
        if (w == outer->getSash(0)) return "the outer sash";
        return "a pane";
    };
    const std::pair<int, const char*> found[] = {
        {95, "a pane"},          {96, "the inner sash"},  {98, "the inner sash"},  {99, "the inner sash"},
        {100, "the outer sash"}, {101, "the outer sash"}, {103, "the outer sash"}, {104, "a pane"},
    };
    for (const auto& [x, want] : found) {
        f.root.mouseEvent(Point(x, 25), 0, 0);
        EXPECT_EQ(name(f.root.getHover()), want) << "the pointer at " << x;
    }
    drag(f.root, Point(99, 25), Point(-20, 0));
    EXPECT_EQ(listed(sashesAt(f.split)) + " " + listed(sashesAt(outer)), "79 100")
        << "the inner and the outer sash after a press at 99 dragged left by 20";
}

// A split pane whose "_client" part is a split pane too holds its panes
// itself, between its own sashes: the inner one, left a part, would lay them
// out again between sashes of its own, and the pointer would find the
// outer's where the inner's are drawn. With one pane holding the others
// too, the panes it holds stay in it.
TEST(SplitPane, ASplitPaneAsTheClientOfAnotherStaysAPart) {
    const std::string templ =
        "<template name=\"f\" class=\"SplitPane\" rect=\"0 0 200 332\"><widget name=\"_client\" class=\"SplitPane\" "
        "rect=\"0 20 200 312\"><widget name=\"_sash\" rect=\"0 0 200 6\"/></widget></template>";
    struct Case {
        const char* what;
        const char* panes;
        int count;
    };
    const Case cases[] = {
        {"two panes", "<widget rect=\"0 0 200 100\"/><widget rect=\"0 106 200 100\"/>", 2},
        {"one pane holding two", "<widget><widget rect=\"0 0 200 100\"/><widget rect=\"0 106 200 100\"/></widget>", 1},
    };
    for (const Case& c : cases) {
        Loaded f(
            guiText(templ + "<widget template=\"f\" name=\"split\" rect=\"5 5 200 332\">" + c.panes + "</widget>"));
        ASSERT_TRUE(f.ok()) << c.what;
        EXPECT_EQ(f.split->getClient(), f.split) << c.what;
        EXPECT_EQ(f.split->getPaneCount(), c.count) << c.what << ": " << f.state();
        EXPECT_EQ(splitchecks::splitPaneFault(f.split), "") << c.what << ": " << f.state();
        const SplitPane* inner = Widget::cast<SplitPane>(f.split->findTemplateWidget("_client"));
        ASSERT_TRUE(inner) << c.what;
        EXPECT_EQ(inner->getPaneCount(), 0) << c.what;
        EXPECT_EQ(splitchecks::splitPaneFault(inner), "") << c.what;
    }
}

// A "_client" part reaching past the split pane's sides holds the panes and
// the sashes only where it lies in the split pane: no pane lies past the
// split pane's edges and no sash starts outside them.
TEST(SplitPane, AClientPastTheEdgesHoldsThePanesInside) {
    struct Case {
        const char* what;
        const char* client;
        std::vector<int> sashes;
    };
    const Case cases[] = {
        {"20 px past the left and 10 above", "<widget name=\"_client\" rect=\"-20 -10 340 120\"/>", {80, 186}},
        {"20 px past the left only", "<widget name=\"_client\" rect=\"-20 0 320 100\"/>", {80, 186}},
        {"10 px above, 10 short of the right", "<widget name=\"_client\" rect=\"0 -10 290 110\"/>", {100, 206}},
    };
    for (const Case& c : cases) {
        Loaded f(horizontalSplit(SASH_6 + std::string(c.client), PANES_100_100_88));
        ASSERT_TRUE(f.ok()) << c.what;
        const Rect whole(Point(0, 0), f.split->getSize());
        for (int i = 0; i < f.split->getPaneCount(); ++i) {
            const Rect r = paneRect(f.split, i);
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.right() <= whole.right() && r.bottom() <= whole.bottom())
                << c.what << ": pane " << i << " lies at " << rectString(r) << ", past the split pane's "
                << rectString(whole);
        }
        for (int i = 0; i + 1 < f.split->getPaneCount(); ++i) {
            const Rect r = f.split->getSash(i)->getRect();
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.bottom() <= whole.bottom())
                << c.what << ": sash " << i << " lies at " << rectString(r) << ", outside the split pane's "
                << rectString(whole);
        }
        EXPECT_EQ(listed(sashesAt(f.split)), listed(c.sashes)) << c.what << ": " << f.state();
        EXPECT_EQ(layoutFault(f.split), "") << c.what;
        EXPECT_EQ(sashFault(f.split, 6), "") << c.what;
    }
}

// A split pane among an outer split pane's parts, given before its "_sash",
// keeps its sashes: the outer one's sash is the file's, 6 px, between panes
// at 0-97 and 103-200.
TEST(SplitPane, ASplitPanePartKeepsItsSashesFromTheOuterOne) {
    struct Case {
        const char* what;
        const char* part;
    };
    const Case cases[] = {
        {"a split pane as the client", "<widget name=\"_client\" class=\"SplitPane\" rect=\"0 0 200 100\"/>"},
        {"a split pane part of its own sash",
         "<widget name=\"_frame\" class=\"SplitPane\" rect=\"0 0 200 10\"><widget name=\"_sash\" rect=\"0 0 2 10\"/>"
         "</widget>"},
        {"a split pane inside another part",
         "<widget name=\"_frame\" rect=\"0 0 200 10\"><widget name=\"_inner\" class=\"SplitPane\" rect=\"0 0 200 "
         "10\"/></widget>"},
    };
    for (const Case& c : cases) {
        Loaded f(guiText("<template name=\"o\" class=\"SplitPane\" rect=\"0 0 200 100\">" + std::string(c.part) +
                         "<widget name=\"_sash\" rect=\"97 0 6 100\"/></template><widget template=\"o\" "
                         "name=\"split\" orientation=\"horizontal\" rect=\"0 0 200 100\"><widget rect=\"0 0 97 "
                         "100\"/><widget rect=\"103 0 97 100\"/></widget>"));
        ASSERT_TRUE(f.ok()) << c.what;
        std::string panes;
        for (int i = 0; i < f.split->getPaneCount(); ++i) {
            const Rect r = paneRect(f.split, i);
            panes += (panes.empty() ? "" : ", ") + std::to_string(r.x) + "-" + std::to_string(r.right());
        }
        EXPECT_EQ(panes, "0-97, 103-200") << c.what << ": " << f.state();
        EXPECT_EQ(sashFault(f.split, 6), "") << c.what;
    }
}

// The minimum holds for every pane a dragged sash passes: the sashes it
// pushes keep it between them, as far as the room allows.
TEST(SplitPane, TheMinimumHoldsForEveryPaneADragPasses) {
    struct Case {
        const char* min;
        int sash, by;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"50", 1, -150, {50, 50, 188}}, {"50", 0, 150, {188, 50, 50}},  {"50", 1, -40, {94, 54, 140}},
        {"0", 1, -150, {38, 0, 250}},   {"-30", 1, -150, {38, 0, 250}}, {"120", 1, -50, {94, 94, 100}},
    };
    for (const Case& c : cases) {
        Loaded f(horizontalSplit(SASH_6, {{0, 94}, {100, 94}, {200, 100}}, std::string(" min=\"") + c.min + "\""));
        ASSERT_TRUE(f.ok());
        drag(f.root, f.onSash(c.sash), Point(c.by, 0));
        EXPECT_EQ(listed(extents(f.split)), listed(c.after))
            << "min " << c.min << ", panes 94/94/100, sash " << c.sash << " dragged by " << c.by << ": " << f.state();
        EXPECT_EQ(layoutFault(f.split), "") << "min " << c.min;
    }
}

// A pane the file left shorter than the minimum, or a minimum the panes
// cannot all have, holds back only a sash that would shrink that pane: any
// other drag goes as far as the panes it shrinks keep the minimum, so a sash
// dragged and back in one press comes back under the pointer.
TEST(SplitPane, AShortPaneHoldsBackOnlyTheSashesThatWouldShrinkIt) {
    struct Case {
        const char* min;
        int sash, by;
        bool back; // and back to where it was pressed, in the same press
        std::vector<int> after;
    };
    const Case cases[] = {
        {"95", 0, 10, false, {105, 95, 88}},  {"97", 0, 5, false, {103, 97, 88}},  {"97", 0, -30, true, {100, 100, 88}},
        {"97", 1, 10, false, {100, 100, 88}}, {"95", 1, -20, false, {95, 95, 98}},
    };
    for (const Case& c : cases) {
        Loaded f(horizontalSplit(SASH_6, PANES_100_100_88, std::string(" min=\"") + c.min + "\""));
        ASSERT_TRUE(f.ok());
        const Point from = f.onSash(c.sash);
        f.root.mouseEvent(from, 0, 0);
        f.root.mouseEvent(from, 1, 0);
        f.root.mouseEvent(from + Point(c.by, 0), 1, 0);
        const Point to = c.back ? from : from + Point(c.by, 0);
        f.root.mouseEvent(to, 1, 0);
        f.root.mouseEvent(to, 0, 0);
        EXPECT_EQ(listed(extents(f.split)), listed(c.after))
            << "min " << c.min << ", panes 100/100/88, sash " << c.sash << " dragged by " << c.by
            << (c.back ? " and back" : "") << ": " << f.state();
        EXPECT_EQ(layoutFault(f.split), "") << "min " << c.min;
    }
}

// A sash that draws nothing reaches past its line only over a pane's own
// pixels: a control flush against it keeps its columns, and over the bare
// pane beside it the sash is found within 3 px of its line.
TEST(SplitPane, ASashOfNoThicknessLeavesAControlFlushAgainstItItsPixels) {
    struct Case {
        const char* what;
        const char* button; // in the first pane
        std::vector<std::pair<int, const char*>> found;
        const char* after = ""; // in the second pane
    };
    const Case cases[] = {
        {"a button flush against the sash",
         "<widget name=\"b\" class=\"Button\" rect=\"50 0 50 100\"/>",
         {{96, "the button"}, {97, "the button"}, {99, "the button"}, {100, "the sash"}, {102, "the sash"}}},
        {"a button 10 px short of it",
         "<widget name=\"b\" class=\"Button\" rect=\"40 0 50 100\"/>",
         {{89, "the button"}, {96, "a pane"}, {97, "the sash"}, {99, "the sash"}, {103, "a pane"}}},
        {"a button flush after the sash",
         "",
         {{97, "the sash"}, {99, "the sash"}, {100, "the button"}, {102, "the button"}},
         "<widget name=\"b\" class=\"Button\" rect=\"0 0 50 100\"/>"},
    };
    for (const Case& c : cases) {
        Loaded f(guiText(
            "<template name=\"z\" class=\"SplitPane\" rect=\"0 0 200 100\"><widget name=\"_sash\" rect=\"0 0 0 100\"/>"
            "</template><widget template=\"z\" name=\"split\" orientation=\"horizontal\" rect=\"0 0 200 100\">"
            "<widget rect=\"0 0 100 100\">" +
            std::string(c.button) + "</widget><widget rect=\"100 0 100 100\">" + c.after + "</widget></widget>"));
        ASSERT_TRUE(f.ok()) << c.what;
        ASSERT_EQ(listed(sashesAt(f.split)), "100") << c.what;
        const Widget* button = f.root.getWidget<Widget>("b");
        for (const auto& [x, want] : c.found) {
            f.root.mouseEvent(Point(x, 50), 0, 0);
            const Widget* hover = f.root.getHover();
            const std::string seen = hover == f.split->getSash(0)               ? "the sash"
                                     : hover == button                          ? "the button"
                                     : hover == f.pane(0) || hover == f.pane(1) ? "a pane"
                                                                                : "another widget";
            EXPECT_EQ(seen, want) << c.what << ": the pointer at " << x;
        }
        EXPECT_EQ(splitchecks::splitPaneFault(f.split), "") << c.what;
    }
}

// A sash reaches 3 of its split pane's own pixels past what it draws, so in
// a scale box its reach on the screen scales with everything else the box
// draws: the pointer, scaled and truncated once, finds the sash where it
// would find it unscaled. A sash of no thickness at 100 is found over the
// box's pixels 97 to 102, moved by where the split pane lies in the box. A
// screen column whose left edge is the first edge of a box's pixel lies on
// that pixel, however far in the box the split pane lies: at 0.8 column 96
// begins the box's pixel 120, the first the sash of a split pane at 23
// reaches, though its place scaled in floats puts the sash's reach a hair
// right of the column's edge.
TEST(SplitPane, ASashInAScaleBoxReachesItsOwnPixelsScaled) {
    struct Case {
        const char* scale;
        int at;          // where the split pane lies in the box
        int first, last; // the screen columns where the pointer finds the sash
    };
    const Case cases[] = {
        {"1", 0, 97, 102}, {"2", 0, 194, 205}, {"1.5", 0, 146, 154}, {"0.5", 0, 49, 51}, {"0.8", 23, 96, 100},
    };
    for (const Case& c : cases) {
        Loaded f(guiText(
            "<template name=\"z\" class=\"SplitPane\" rect=\"0 0 200 100\"><widget name=\"_sash\" rect=\"0 0 0 100\"/>"
            "</template><widget name=\"box\" class=\"ScaleBox\" scale=\"" +
            std::string(c.scale) +
            "\" rect=\"0 0 600 400\"><widget template=\"z\" name=\"split\" orientation=\"horizontal\" rect=\"" +
            std::to_string(c.at) +
            " 0 200 100\"><widget rect=\"0 0 100 100\"/><widget rect=\"100 0 100 100\"/></widget></widget>"));
        ASSERT_TRUE(f.ok()) << "scale " << c.scale;
        ASSERT_EQ(listed(sashesAt(f.split)), "100") << "scale " << c.scale;
        int first = -1, last = -1;
        for (int x = 0; x < 600; ++x) {
            f.root.mouseEvent(Point(x, 20), 0, 0);
            if (f.root.getHover() != f.split->getSash(0)) continue;
            if (first < 0) first = x;
            last = x;
        }
        EXPECT_EQ(std::to_string(first) + ".." + std::to_string(last),
                  std::to_string(c.first) + ".." + std::to_string(c.last))
            << "the screen columns where the pointer finds the sash, scale " << c.scale;
    }
}
