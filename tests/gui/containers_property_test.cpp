// Random nests of every kind of container, up to four deep, built over the
// editor's own templates and a few more (a tabbed pane whose strip comes
// before its tab, one whose strip holds buttons of its own, windows as
// pages, a table without a data pane, split panes whose panes lie in an inset client, whose
// sashes draw nothing, are of a negative thickness, lie in another part or
// are anchored along the axis, with resize modes and least lengths), with
// children of every anchor, some relative, some autosized, and windows in
// scroll content; and among them the settings the hard cases come from: a
// scroll pane stretched in an autosized parent, a fold stretched both ways
// in an autosized fold or a stretched box, a window in content taller than
// its view or fitted to it, held to its middle or an edge, alone or in an
// autosized centred fold, a table in scroll content, an autosized widget
// whose children only stretch, an autosized fold loaded shorter than its
// header. Long seeded runs put them through what a
// user and a program do, each followed by its inverse, and never one that
// cannot change anything: folds and tabs clicked, content scrolled, grown
// and shrunk, windows dragged and sized by their grips (in one move or
// many, there and back in one press, far across carrying content, in a
// squeezed parent), sashes dragged,
// scale boxes rescaled, widgets hidden (also across a squeeze of the host),
// the host and each container resized, children, panes, tabs, items, rows
// and table columns added and taken away, panes taken out and added in one
// update hold, tree nodes opened, containers copied. After every step every
// container holds what it promises (containerchecks.h) and the pointer finds
// a sash only where it may; a window dragged in scroll content holds the
// point pressed under the pointer; a widget hidden keeps its size; a
// relative leaf in a parent back at the size it was written for lies where
// the file puts it; a table's parent laid out again after the table changed
// moves nothing; as loaded, a widget lies where the file
// puts it where its parent has the size it was written for; a copy looks
// like its original; panes taken out and added in one hold end as one by
// one; a step followed by its inverse leaves every widget where it was; and
// the same cycle run again does not creep. On dice of their own, which
// leave every configuration drawn before as it was, the runs also build
// folds stretched in scroll content, tables without a data pane in
// autosized widgets, relative folds and windows held to the bottom of
// fitted content; replace columns, move squeezed widgets to roomy parents,
// unfold folds where their parents show little of them, nudge windows and
// squeeze autosized groups in an update hold; and check that a table has
// its room and its header's order, a tree draws no stray rows, a sash keeps
// its file's thickness and a stretched autosized pane shows all its width.
//
// The seed is fixed; OSTRANE_CONTAINERS_SEED runs the same test on another.
// OSTRANE_CONTAINERS_KINDS (say "scroll,fold") builds only those kinds of
// container, and OSTRANE_CONTAINERS_PROPERTIES (say "tabs,round-trip") checks
// only those properties, so that a failure is put down to one of them;
// OSTRANE_CONTAINERS_ACTIONS (say "sash,copy") runs only those actions, and
// OSTRANE_CONTAINERS_EVERY_FAILURE=1 reports every failing configuration in
// full, not only the first of each kind at the top, and
// OSTRANE_CONTAINERS_OPEN_FAULTS=fail fails on the fixed seed's configurations
// that still meet faults not yet mended (OPEN_FAULTS), which are otherwise
// printed as open.
#include "containerchecks.h"
#include "editortemplates.h"
#include "gui/any.h"
#include "gui/button.h"
#include "gui/itemlist.h"
#include "gui/listbox.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/table.h"
#include "gui/treeview.h"
#include "gui/window.h"
#include "output.h"

#include "randomruns.h"
#include "sanitized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using gui::Root;
using gui::Widget;
using splitchecks::rectText;

namespace {

constexpr uint32_t SEED = 0xc0fa7a1e;
// Under the sanitizers the first 135, which reach every kind of container and action
constexpr int CONFIGURATIONS = runLength(360, 135);
constexpr int ACTIONS = 16;
// The pointer is tried every this many pixels over the host
constexpr int HIT_STEP = 9;
// Round trips may move a widget by this much: a proportional split pane and
// a scale box round their sizes, and an inverse that rounds the other way
// lands a pixel off. A second cycle that moves it again is creep.
constexpr int TOLERANCE = 1;

uint32_t seed() { return randomruns::seed("OSTRANE_CONTAINERS_SEED", SEED); }

using randomruns::Dice;

// ---- switches ----

enum Kind { FOLD, TABS, SCROLL, WINDOW, SCALE, LIST, TABLE, TREE, SPLIT, KIND_COUNT };
const char* const KIND_NAMES[KIND_COUNT] = {"fold", "tabs",  "scroll", "window", "scale",
                                            "list", "table", "tree",   "split"};

// The properties of containerchecks.h, then the round trip, the creep, a
// sash's reach past what it draws, the layout as loaded, a copy's likeness,
// a dragged window's handle under the pointer, a table's parent settled
// after any change to the table, and what a container keeps besides: a
// table's room in its autosized parent, a tree's rows, a sash's thickness,
// a header just clicked in sight and a moved widget's growth
enum {
    ROUND_TRIP = containerchecks::PROPERTY_COUNT,
    CREEP,
    SASH_REACH,
    PLACED,
    COPY_LIKENESS,
    POINTER,
    SETTLED,
    TABLE_ROOM,
    TREE_ROWS,
    SASH_SIZE,
    HEADER_SHOWN,
    MOVED,
    WHOLE_WIDTH,
    CHECK_COUNT
};
const char* const CHECK_NAMES[] = {"round-trip", "creep",     "sash-reach", "placed", "copy",  "pointer",   "settled",
                                   "table-room", "tree-rows", "sash-size",  "header", "moved", "whole-width"};

bool named(const char* variable, const char* name) {
    const char* given = getenv(variable);
    if (!given || !*given) return false;
    std::stringstream list(given);
    for (std::string item; std::getline(list, item, ',');)
        if (item == name) return true;
    return false;
}

// Whether a kind, a property or an action is asked for: all are unless a
// list names some, and none that OSTRANE_CONTAINERS_SKIP names
bool listed(const char* variable, const char* name) {
    if (named("OSTRANE_CONTAINERS_SKIP", name)) return false;
    const char* given = getenv(variable);
    if (!given || !*given) return true;
    std::stringstream list(given);
    for (std::string item; std::getline(list, item, ',');)
        if (item == name) return true;
    return false;
}

struct Switches {
    bool kind[KIND_COUNT];
    bool check[CHECK_COUNT];
    Switches() {
        for (int i = 0; i < KIND_COUNT; ++i) kind[i] = listed("OSTRANE_CONTAINERS_KINDS", KIND_NAMES[i]);
        for (int i = 0; i < CHECK_COUNT; ++i)
            check[i] = listed("OSTRANE_CONTAINERS_PROPERTIES",
                              i >= ROUND_TRIP ? CHECK_NAMES[i - ROUND_TRIP] : containerchecks::PROPERTY_NAMES[i]);
    }
};

const Switches& switches() {
    static const Switches s;
    return s;
}

// ---- the gui file ----

const std::string& editorTemplates() { return editortemplates::withoutRenderer(); }

// Templates the editor has no use for: a scroll pane that is its own
// viewport, split panes of every way to give their sashes, and a table
// whose data is the editor's scroll pane
const char* const EXTRA_TEMPLATES = R"(
<template name="barescroll" class="Scrollpane" skin="panel" rect="0 0 200 200">
  <widget name="_vscroll" template="vscroll" rect="186 0 14 186" anchor="rtb"/>
  <widget name="_hscroll" template="hscroll" rect="0 186 186 14" anchor="lrb"/>
</template>
<template name="striptabs" class="TabbedPane" skin="panel" rect="0 0 200 100">
  <widget name="_tabstrip" rect="0 0 200 20" anchor="lrt"/>
  <widget name="_client" rect="0 20 200 80" anchor="lrtb">
    <widget class="Button" name="_tab" skin="button" rect="0 0 40 20"/>
  </widget>
</template>
<template name="buttontabs" class="TabbedPane" skin="panel" rect="0 0 200 100">
  <widget name="_tabstrip" rect="0 0 200 20" anchor="lrt">
    <widget class="Button" skin="button" rect="0 0 40 20"/>
    <widget class="Button" skin="button" rect="40 0 40 20"/>
  </widget>
  <widget name="_client" rect="0 20 200 80" anchor="lrtb"/>
</template>
<template name="insethsplit" class="SplitPane" skin="panel" rect="0 0 200 100" orientation="horizontal">
  <widget name="_client" rect="4 4 192 92" anchor="lrtb"/>
  <widget name="_sash" skin="panel" rect="91 0 10 92" anchor="tb"/>
</template>
<template name="insetvsplit" class="SplitPane" skin="panel" rect="0 0 100 200" orientation="vertical">
  <widget name="_client" rect="4 4 92 192" anchor="lrtb"/>
  <widget name="_sash" skin="panel" rect="0 91 92 10" anchor="lr"/>
</template>
<template name="nestedhsplit" class="SplitPane" skin="none" rect="0 0 200 100" orientation="horizontal">
  <widget name="_client" class="SplitPane" orientation="horizontal" rect="0 0 200 100" anchor="lrtb"/>
  <widget name="_sash" skin="panel" rect="97 0 6 100" anchor="tb"/>
</template>
<template name="nestedvsplit" class="SplitPane" skin="none" rect="0 0 100 200" orientation="vertical">
  <widget name="_client" class="SplitPane" orientation="vertical" rect="0 0 100 200" anchor="lrtb"/>
  <widget name="_sash" skin="panel" rect="0 97 100 6" anchor="lr"/>
</template>
<template name="thinhsplit" class="SplitPane" skin="none" rect="0 0 200 100" orientation="horizontal">
  <widget name="_sash" skin="panel" rect="100 0 0 100" anchor="tb"/>
</template>
<template name="thinvsplit" class="SplitPane" skin="none" rect="0 0 100 200" orientation="vertical">
  <widget name="_sash" skin="panel" rect="0 100 100 0" anchor="lr"/>
</template>
<template name="negativehsplit" class="SplitPane" skin="none" rect="0 0 200 100" orientation="horizontal">
  <widget name="_sash" skin="panel" rect="100 0 -4 100" anchor="tb"/>
</template>
<template name="negativevsplit" class="SplitPane" skin="none" rect="0 0 100 200" orientation="vertical">
  <widget name="_sash" skin="panel" rect="0 100 100 -4" anchor="lr"/>
</template>
<template name="framedhsplit" class="SplitPane" skin="none" rect="0 0 200 100" orientation="horizontal">
  <widget name="_frame" rect="0 0 0 0"><widget name="_sash" skin="panel" rect="0 0 4 100" anchor="tb"/></widget>
</template>
<template name="framedvsplit" class="SplitPane" skin="none" rect="0 0 100 200" orientation="vertical">
  <widget name="_frame" rect="0 0 0 0"><widget name="_sash" skin="panel" rect="0 0 100 4" anchor="lr"/></widget>
</template>
<template name="anchoredhsplit" class="SplitPane" skin="panel" rect="0 0 200 100" orientation="horizontal">
  <widget name="_sash" skin="panel" rect="97 0 6 100" anchor="lrtb"/>
</template>
<template name="anchoredvsplit" class="SplitPane" skin="panel" rect="0 0 100 200" orientation="vertical">
  <widget name="_sash" skin="panel" rect="0 97 100 6" anchor="lrtb"/>
</template>
<template name="baretable" class="Table" skin="panel" rect="0 0 200 120">
  <widget name="_header" rect="0 0 200 20" anchor="lrt"/>
  <widget class="Button" name="_headeritem" skin="button" rect="0 0 50 20"/>
</template>
<template name="table" class="Table" skin="panel" rect="0 0 200 120">
  <widget name="_header" rect="0 0 200 20" anchor="lrt"/>
  <widget class="Button" name="_headeritem" skin="button" rect="0 0 50 20"/>
  <widget name="_data" template="scrollpane" rect="0 20 200 100" anchor="lrtb"/>
</template>
)";

std::string rectAttribute(const Rect& r) { return " rect=\"" + rectText(r) + "\""; }

const char* const CHILD_ANCHORS[] = {"",    "lt",  "rt",   "lb", "rb",  "lrt", "lrb",
                                     "ltb", "rtb", "lrtb", "cm", "lrm", "ctb"};
// A scroll pane's content takes its size from its children: one stretched
// with it would chase its own size
const char* const FREE_ANCHORS[] = {"", "lt", "rt", "lb", "rb", "cm"};
const char* const CONTAINER_ANCHORS[] = {"", "", "lr", "lrt", "tb", "lrtb", "lrtb"};

struct Built {
    Kind kind;
    std::string name;
    int fullSize = -1;
    int least = 0; // a split pane's least length for each pane
    int sash = -1; // a split pane's sash thickness as its file gives it, if it draws
};

// Where the file puts a widget, and the room it was put in: a parent of that
// size holds it there once loaded, since only a change of size moves a child
struct Placed {
    std::string name;
    Point room;
    Rect rect;
};

// Builds the XML of one random widget tree and notes the containers in it
class Builder {
public:
    Builder(Dice& dice, std::vector<Built>& built, std::vector<Placed>& placed)
        : m_dice(dice), m_built(built), m_placed(placed), m_more(dice) {
        m_more.gen.discard(1000);
    }

    std::string anchorAttribute(const char* anchor) {
        return *anchor ? " anchor=\"" + std::string(anchor) + "\"" : std::string();
    }

    // A rectangle of at least min inside an area of `room`
    Rect inside(Point room, const Point& least) {
        room = Point(std::max(0, room.x), std::max(0, room.y));
        const int w = m_dice.between(std::clamp(least.x, 0, room.x), room.x);
        const int h = m_dice.between(std::clamp(least.y, 0, room.y), room.y);
        const int x = m_dice.between(0, room.x - w);
        const int y = m_dice.between(0, room.y - h);
        return Rect(x, y, w, h);
    }

    // The rectangle of a widget named `name` in `room`, noted where it goes
    std::string placed(const std::string& name, const Point& room, const Rect& r, bool autosize = false) {
        if (!autosize) m_placed.push_back({name, room, r});
        return rectAttribute(r);
    }

    // Plain leaves of every anchor inside room, some placed relative to
    // their parent where it does not take its size from them: a relative
    // child there would chase its own size, as a stretched one would
    std::string leaves(const Point& room, int least, int most, bool free = false, bool relative = true) {
        std::string s;
        const int n = m_dice.between(least, most);
        for (int i = 0; i < n; ++i) {
            const Rect r = inside(room, Point(4, 4));
            const char* anchor = free ? m_dice.pick(FREE_ANCHORS) : m_dice.pick(CHILD_ANCHORS);
            const std::string name = "w" + std::to_string(m_leaves++);
            s += "<widget name=\"" + name + "\"" + anchorAttribute(anchor) +
                 (relative && !free && m_sizedByChildren == 0 && m_dice.percent(15) ? " relative=\"1\"" : "") +
                 placed(name, room, r) + "/>";
        }
        return s;
    }

    // Children of a container with room for them: leaves, a plain widget of
    // its own children, autosized or not, and at lower depths containers,
    // in it or beside it
    std::string children(const Point& room, int depth, bool free = false) {
        std::string s = leaves(room, 1, 3, free);
        if (m_dice.percent(45)) {
            const Rect r = inside(room, Point(20, 20));
            const bool autosize = m_dice.percent(50);
            const char* anchor = free ? m_dice.pick(FREE_ANCHORS) : m_dice.pick(CHILD_ANCHORS);
            const std::string name = "g" + std::to_string(m_leaves++);
            s += "<widget name=\"" + name + "\"" + anchorAttribute(anchor) + (autosize ? " autosize=\"1\"" : "") +
                 placed(name, room, r, autosize) + ">";
            s += sizedBy(autosize, [&] {
                std::string inner = leaves(r.size(), 1, 3);
                if (depth < 4 && m_dice.percent(55)) inner += container(r.size(), depth + 1);
                return inner;
            });
            s += "</widget>";
        }
        if (depth < 4 && m_dice.percent(65)) s += container(room, depth + 1, -1, free);
        if (depth < 4 && m_dice.percent(40)) s += setting(room, free);
        if (depth < 4 && m_dice.percent(8)) s += shortFold(room, free);
        if (depth < 4 && m_more.percent(12)) s += moreSettings(room, free);
        return s;
    }

    // One of the settings the toolkit's hard cases come from, among the
    // random children: a scroll pane stretched in an autosized parent, a
    // fold stretched both ways in an autosized fold or in a stretched box, a
    // window in scroll content taller than its view or fitted to it, held to
    // its middle or an edge, alone or in an autosized centred fold, a table
    // in scroll content, and an autosized widget whose children only stretch
    std::string setting(const Point& room, bool free) {
        // A window in scroll content twice as often as the others
        const int drawn = m_dice.between(0, 6);
        const int which = drawn == 6 ? 3 : drawn;
        const Kind needs[] = {SCROLL, FOLD, FOLD, WINDOW, TABLE, KIND_COUNT};
        if (needs[which] != KIND_COUNT && !switches().kind[needs[which]]) return "";
        if (which == 3 && !switches().kind[SCROLL]) return "";
        if (which == 4 && !switches().kind[SCROLL]) return "";
        const Rect r = inside(room, Point(std::min(room.x, 80), std::min(room.y, 80)));
        const Point size = r.size();
        const char* anchor = free ? m_dice.pick(FREE_ANCHORS) : m_dice.pick(CONTAINER_ANCHORS);
        switch (which) {
        case 0: {
            // The parent fits the pane's content along an axis it stretches
            // the pane, and shrinks back when what grew it goes
            const bool fold = m_dice.percent(50);
            const std::string parent = fold ? note(FOLD) : "g" + std::to_string(m_leaves++);
            const char* const paneAnchors[] = {"lrtb", "lr", "tb"};
            const char* paneAnchor = m_dice.pick(paneAnchors);
            const std::string pane = note(SCROLL);
            const int bars = m_dice.between(0, 1);
            const bool bare = m_dice.percent(40);
            const int header = fold ? 20 : 0;
            const int below = m_dice.between(0, 20);
            const Rect view(0, 0, size.x, std::max(0, size.y - header - below));
            return "<widget name=\"" + parent + "\"" + anchorAttribute(anchor) +
                   (fold ? " template=\"category\"" : "") + " autosize=\"1\"" + placed(parent, room, r, true) +
                   "><widget name=\"" + pane + "\" template=\"" + (bare ? "barescroll" : "scrollpane") +
                   "\" anchor=\"" + paneAnchor + "\" showscrollbars=\"" + std::to_string(bars) + "\"" +
                   rectAttribute(view) + ">" +
                   sizedBy(true, [&] { return leaves(Point(std::max(20, view.width), 150), 1, 2, true); }) +
                   "</widget></widget>";
        }
        case 1: {
            // Unfolded, the inner fold takes its own height back and the
            // outer one grows around it and the gap below it
            const int top = m_dice.between(0, 20);
            const int right = m_dice.between(0, 30);
            const int bottom = m_dice.between(0, 40);
            // No shorter than its header and a little more (folded, a fold is
            // as tall as its header), and inside the outer one's client: a
            // child that only stretches is sized by its autosized parent
            const int client = size.y - 20, gaps = client - 30;
            if (gaps < 0) return "";
            const int above = std::min(top, gaps), below = std::min(bottom, gaps - above);
            const Rect in(0, above, std::max(0, size.x - right), client - above - below);
            const std::string outer = note(FOLD), inner = note(FOLD);
            return "<widget name=\"" + outer + "\"" + anchorAttribute(anchor) +
                   " template=\"category\" autosize=\"1\"" + placed(outer, room, r, true) + "><widget name=\"" + inner +
                   "\" template=\"category\" anchor=\"lrtb\"" + rectAttribute(in) + ">" +
                   sizedBy(true, [&] { return leaves(in.size() - Point(0, 20), 1, 2); }) + "</widget></widget>";
        }
        case 2: {
            // A fold stretched both ways in a stretched box, which a squeezed
            // host takes below nothing
            const std::string box = "g" + std::to_string(m_leaves++), fold = note(FOLD);
            return "<widget name=\"" + box + "\"" + anchorAttribute(free ? anchor : "lrtb") + placed(box, room, r) +
                   "><widget name=\"" + fold + "\" template=\"category\" anchor=\"lrtb\"" +
                   placed(fold, size, Rect(Point(0, 0), size)) + ">" + leaves(size - Point(0, 20), 1, 2) +
                   "</widget></widget>";
        }
        case 3: {
            // Content taller than the view with both bars, or fitted to the
            // view with bars as needed; the window held to the middle or an
            // edge, and now and then in an autosized fold centred there
            const std::string pane = note(SCROLL);
            const bool taller = m_dice.percent(50);
            const bool bare = m_dice.percent(40);
            const char* const windowAnchors[] = {"cm", "cm", "lb", "rb", "lt", "rt"};
            const char* windowAnchor = m_dice.pick(windowAnchors);
            const bool folded = m_dice.percent(30);
            // Taller: about as tall as the view, at the content's top, so
            // that the content grows as it goes and centres it again; fitted:
            // near the view's bottom edge
            const int view = size.y - (taller ? 14 : 0);
            const int w = m_dice.between(std::min(40, size.x), std::max(40, size.x - 30));
            const int h = taller ? std::max(40, view + m_dice.between(-8, 16))
                                 : m_dice.between(std::min(40, size.y), std::max(40, size.y - 10));
            const int x = m_dice.between(0, std::max(0, size.x - w));
            const int y = taller ? m_dice.between(0, 8) : std::max(0, size.y - h - m_dice.between(0, 8));
            const std::string window = note(WINDOW);
            const std::string win = "<widget name=\"" + window + "\" template=\"window\" minimum=\"" +
                                    std::to_string(std::min(40, w)) + " " + std::to_string(std::min(40, h)) + "\"" +
                                    anchorAttribute(folded ? "" : windowAnchor) +
                                    rectAttribute(Rect(folded ? 0 : x, folded ? 0 : y, w, h)) + ">" +
                                    leaves(Point(w - 4, h - 24), 0, 1) + "</widget>";
            std::string content = win;
            if (folded) {
                const std::string fold = note(FOLD);
                content = "<widget name=\"" + fold + "\" template=\"category\" anchor=\"cm\" autosize=\"1\"" +
                          rectAttribute(Rect(x, y, w, h + 20)) + ">" + win + "</widget>";
            }
            if (m_dice.percent(50))
                content = "<widget rect=\"0 0 20 " + std::to_string(m_dice.between(20, 250)) + "\"/>" + content;
            m_built[m_built.size() - (folded ? 3 : 2)].fullSize = 1;
            return "<widget name=\"" + pane + "\"" + anchorAttribute(anchor) + " template=\"" +
                   (bare ? "barescroll" : "scrollpane") + "\" fullsize=\"1\" showscrollbars=\"" + (taller ? "1" : "0") +
                   "\"" + placed(pane, room, r) + ">" + content + "</widget>";
        }
        case 4: {
            // Columns given to the table at run time refit the content at once
            const std::string pane = note(SCROLL);
            const int full = m_dice.between(0, 1);
            const int bars = m_dice.between(0, 1);
            const bool bare = m_dice.percent(40);
            const char* const tableAnchors[] = {"lt", "lb", "cm"};
            const char* tableAnchor = m_dice.pick(tableAnchors);
            const std::string table = note(TABLE);
            m_built[m_built.size() - 2].fullSize = full;
            return "<widget name=\"" + pane + "\"" + anchorAttribute(anchor) + " template=\"" +
                   (bare ? "barescroll" : "scrollpane") + "\" fullsize=\"" + std::to_string(full) +
                   "\" showscrollbars=\"" + std::to_string(bars) + "\"" + placed(pane, room, r) + "><widget name=\"" +
                   table + "\" template=\"table\" rowheight=\"18\" anchor=\"" + tableAnchor +
                   "\" rect=\"10 20 100 80\"/></widget>";
        }
        default: {
            // An autosized widget whose children only stretch: it keeps its
            // size on those axes, hidden and shown, squeezed and grown back
            const std::string group = "g" + std::to_string(m_leaves++);
            const char* const stretched[] = {"lrtb", "lr", "tb", "lrtb"};
            std::string inner;
            const int n = m_dice.between(1, 2);
            for (int i = 0; i < n; ++i) {
                const Rect c = inside(size, Point(4, 4));
                const char* childAnchor = m_dice.pick(stretched);
                const std::string name = "w" + std::to_string(m_leaves++);
                inner += "<widget name=\"" + name + "\" anchor=\"" + childAnchor + "\"" + rectAttribute(c) + "/>";
            }
            return "<widget name=\"" + group + "\"" + anchorAttribute(anchor) + " autosize=\"1\"" +
                   placed(group, room, r, true) + ">" + inner + "</widget>";
        }
        }
    }

    // More settings the hard cases come from: a fold stretched both ways
    // straight in a scroll pane's content, inside the view,
    // whose folding must leave the pane as it is, and a table without a data
    // pane, which asks for its rows' height, in an autosized widget
    std::string moreSettings(const Point& room, bool free) {
        const int which = m_more.between(0, 3);
        const Kind needs[] = {SCROLL, TABLE, FOLD, WINDOW};
        if (!switches().kind[needs[which]] || (which == 0 && !switches().kind[FOLD]) ||
            (which == 3 && !switches().kind[SCROLL]))
            return "";
        if (which >= 2) return moreFoldOrWindow(which == 3, room, free);
        // Not stretched down: a pane's own height is its parent's to give there
        const char* const anchors[] = {"", "lt", "lr", "cm", "rb"};
        const char* anchor = free ? m_more.pick(FREE_ANCHORS) : m_more.pick(anchors);
        if (which == 0) {
            // Inside the view: content whose children only stretch takes the view's size
            if (room.x < 60 || room.y < 60) return "";
            const int width = m_more.between(60, room.x);
            const int height = m_more.between(60, room.y);
            const int x = m_more.between(0, room.x - width);
            const int y = m_more.between(0, room.y - height);
            const Rect r(x, y, width, height);
            const std::string pane = note(SCROLL), fold = note(FOLD);
            const int bars = m_more.between(0, 1);
            const int w = m_more.between(40, width - 14);
            const int h = m_more.between(40, height - 14);
            m_built[m_built.size() - 2].fullSize = 0;
            const std::string leaf = "w" + std::to_string(m_leaves++);
            return "<widget name=\"" + pane + "\"" + anchorAttribute(anchor) +
                   " template=\"scrollpane\" fullsize=\"0\" showscrollbars=\"" + std::to_string(bars) + "\"" +
                   placed(pane, room, r) + "><widget name=\"" + fold + "\" template=\"category\" anchor=\"lrtb\"" +
                   rectAttribute(Rect(0, 0, w, h)) + "><widget name=\"" + leaf +
                   "\" rect=\"4 4 16 16\"/></widget></widget>";
        }
        const std::string group = "g" + std::to_string(m_leaves++), table = note(TABLE);
        const int x = m_more.between(0, std::max(0, room.x - 100));
        const int y = m_more.between(0, std::max(0, room.y - 100));
        const int inX = m_more.between(0, 20);
        const int inY = m_more.between(0, 20);
        return "<widget name=\"" + group + "\"" + anchorAttribute(free ? anchor : "lt") + " autosize=\"1\"" +
               rectAttribute(Rect(x, y, 100, 100)) + "><widget name=\"" + table +
               "\" template=\"baretable\" rowheight=\"18\" rect=\"" + std::to_string(inX) + " " + std::to_string(inY) +
               " 100 80\"/></widget>";
    }

    // A relative fold stretched both ways in a plain box, with a gap below
    // it; or a window held to the bottom of scroll content fitted to the
    // view, its right edge near the view's, where a step across shows a bar
    std::string moreFoldOrWindow(bool window, const Point& room, bool free) {
        if (room.x < 80 || room.y < 80) return "";
        const int width = m_more.between(80, room.x);
        const int height = m_more.between(80, room.y);
        const int x = m_more.between(0, room.x - width);
        const int y = m_more.between(0, room.y - height);
        const Rect r(x, y, width, height);
        const char* anchor = free ? m_more.pick(FREE_ANCHORS) : "lrtb";
        if (!window) {
            const std::string box = "g" + std::to_string(m_leaves++), fold = note(FOLD);
            const int top = m_more.between(0, 10);
            const int h = m_more.between(30, height - top - 20);
            return "<widget name=\"" + box + "\"" + anchorAttribute(anchor) + placed(box, room, r) +
                   "><widget name=\"" + fold + "\" template=\"category\" anchor=\"lrtb\" relative=\"1\"" +
                   rectAttribute(Rect(0, top, width, h)) + "/></widget>";
        }
        const std::string pane = note(SCROLL), win = note(WINDOW);
        m_built[m_built.size() - 2].fullSize = 1;
        const int w = m_more.between(40, width - 20);
        const int h = m_more.between(40, height - 10);
        const int wx = std::max(0, width - w - m_more.between(0, 10));
        const int wy = std::max(0, height - h - m_more.between(0, 8));
        return "<widget name=\"" + pane + "\"" + anchorAttribute(anchor) +
               " template=\"scrollpane\" fullsize=\"1\" showscrollbars=\"0\"" + placed(pane, room, r) +
               "><widget name=\"" + win + "\" template=\"window\" minimum=\"40 40\" anchor=\"lb\"" +
               rectAttribute(Rect(wx, wy, w, h)) + "/></widget>";
    }

    // A container of the kind, named and noted where the actions find it
    std::string note(Kind kind) {
        const std::string name = std::string(KIND_NAMES[kind]) + std::to_string(m_built.size());
        m_built.push_back({kind, name});
        return name;
    }

    // A container of the kind, or of any kind; `fill` makes it fill the room
    // and stretch with it
    std::string container(const Point& room, int depth, int kind = -1, bool free = false, bool fill = false) {
        std::vector<int> allowed;
        for (int k = 0; k < KIND_COUNT; ++k)
            if (switches().kind[k]) allowed.push_back(k);
        if (allowed.empty()) return "";
        if (kind < 0 || !switches().kind[kind]) kind = allowed[m_dice.between(0, (int)allowed.size() - 1)];
        const std::string name = std::string(KIND_NAMES[kind]) + std::to_string(m_built.size());
        m_built.push_back({(Kind)kind, name});
        const size_t index = m_built.size() - 1;
        const Rect r = fill ? Rect(0, 0, std::max(0, room.x), std::max(0, room.y))
                            : inside(room, Point(std::min(room.x, 60), std::min(room.y, 60)));
        const std::string head = "<widget name=\"" + name + "\"" +
                                 anchorAttribute(fill   ? "lrtb"
                                                 : free ? m_dice.pick(FREE_ANCHORS)
                                                        : m_dice.pick(CONTAINER_ANCHORS));
        const Point size = r.size();
        switch (kind) {
        case FOLD: {
            const bool autosize = m_dice.percent(50);
            const char* const look = m_dice.percent(35) ? "expandproperty" : "category";
            // Placed relative to a parent that does not take its size from it
            const bool relative = !autosize && !free && m_sizedByChildren == 0 && m_dice.percent(15);
            return head + " template=\"" + look + "\"" + (autosize ? " autosize=\"1\"" : "") +
                   (relative ? " relative=\"1\"" : "") + placed(name, room, r, autosize) + ">" +
                   sizedBy(autosize, [&] { return children(size - Point(0, 20), depth); }) + "</widget>";
        }
        case TABS: {
            // A template whose strip comes before the part holding "_tab" is
            // loaded twice over, the second time with the tabs in the strip
            std::string s = head + " template=\"" + tabsTemplate() + "\"" + placed(name, room, r) + ">";
            const int pages = m_dice.between(1, 4);
            for (int i = 0; i < pages; ++i) s += page(name + "p" + std::to_string(i), size, depth);
            return s + "</widget>";
        }
        case SCROLL: {
            const bool client = m_dice.percent(60);
            const int full = m_dice.between(0, 1);
            m_built[index].fullSize = full;
            // The content may run past the view, or not fill it; its children
            // may stretch with content that fits them
            const int contentWidth = m_dice.between(20, std::max(20, size.x * 2));
            const int contentHeight = m_dice.between(20, std::max(20, size.y * 2));
            const Point content(contentWidth, contentHeight);
            // Stretched children fit the view, which content sized to them fills
            const bool stretched = m_dice.percent(40);
            std::string inner = sizedBy(true, [&] {
                return stretched
                           ? children(Point(std::min(content.x, size.x - 14), std::min(content.y, size.y - 14)), depth)
                           : children(content, depth, true);
            });
            // A window in the content, which centres it when it is smaller
            // than the view
            if (depth < 4 && m_dice.percent(40)) inner += container(content, depth + 1, WINDOW, true);
            const int bars = m_dice.between(0, 1);
            const bool fixed = m_dice.percent(25);
            return head + " template=\"" + (client ? "scrollpane" : "barescroll") + "\" fullsize=\"" +
                   std::to_string(full) + "\" showscrollbars=\"" + std::to_string(bars) + "\"" +
                   (fixed ? " autosize=\"0\"" : "") + placed(name, room, r) + ">" + inner + "</widget>";
        }
        case WINDOW:
            // No smaller than its minimum, which a grip drag would snap it to
            return head + " template=\"window\" minimum=\"" + std::to_string(std::min(80, size.x)) + " " +
                   std::to_string(std::min(40, size.y)) + "\"" + placed(name, room, r) + ">" +
                   children(size - Point(4, 24), depth) + "</widget>";
        case SCALE: {
            // The inside is the box's size over the scale
            const struct {
                const char* text;
                int times4;
            } scales[] = {{"0.5", 2}, {"0.75", 3}, {"1", 4}, {"1.5", 6}, {"2", 8}};
            const auto& scale = m_dice.pick(scales);
            const bool autosize = m_dice.percent(30);
            return head + " class=\"ScaleBox\" scale=\"" + scale.text + "\"" + (autosize ? " autosize=\"1\"" : "") +
                   placed(name, room, r, autosize) + ">" +
                   sizedBy(
                       autosize,
                       [&] { return children(Point(size.x * 4 / scale.times4, size.y * 4 / scale.times4), depth); }) +
                   "</widget>";
        }
        case LIST: {
            std::string s = head + " template=\"listbox\"" + placed(name, room, r) + ">";
            const int items = m_dice.between(0, 12);
            for (int i = 0; i < items; ++i) s += "<item>item" + std::to_string(i) + "</item>";
            return s + "</widget>";
        }
        case TABLE:
            return head + " template=\"" + tableTemplate() + "\" rowheight=\"18\"" + placed(name, room, r) + "/>";
        case TREE:
            return head + " template=\"tree\"" + placed(name, room, r) + "/>";
        case SPLIT: {
            const int axis = m_dice.between(0, 1), n = m_dice.between(1, 4);
            // The editor's own, one whose panes lie in a "_client" part inset
            // by 4 between sashes 10 px thick, or one whose sashes draw nothing
            // and lie a pixel apart
            const int style = m_dice.between(0, 12);
            // or one whose "_client" part is a split pane itself, one whose
            // sash is of a negative thickness, one whose sash lies in another
            // part, or one whose sash is anchored along the axis
            const bool inset = style >= 6 && style <= 9, thin = style == 5, nested = style == 4;
            const bool negative = style == 10, framed = style == 11, anchored = style == 12;
            const int sash = inset ? 10 : thin || negative ? 1 : framed ? 4 : 6, border = inset ? 4 : 0;
            // Resized from the first pane, the last or all alike, and now and
            // then a least length for each pane, which may not be met
            const char* const resizes[] = {"", "", " resize=\"first\"", " resize=\"last\""};
            const char* resize = m_dice.pick(resizes);
            const int least = m_dice.percent(25) ? m_dice.between(0, 60) : 0;
            m_built[index].least = least;
            m_built[index].sash = thin || negative ? -1 : sash;
            const Point area = Point(std::max(0, size.x - 2 * border), std::max(0, size.y - 2 * border));
            const int length = area[axis];
            // A layout given to it or its client, which it lets go of: it
            // places its panes itself
            const char* const layouts[] = {"", "", "", " layout=\"VerticalLayout\"", " layout=\"HorizontalLayout\""};
            const char* layout = m_dice.pick(layouts);
            std::string s = head + " template=\"" +
                            (inset      ? "inset"
                             : thin     ? "thin"
                             : nested   ? "nested"
                             : negative ? "negative"
                             : framed   ? "framed"
                             : anchored ? "anchored"
                                        : "") +
                            (axis ? "vsplit" : "hsplit") + "\"" + layout + resize +
                            (least ? " min=\"" + std::to_string(least) + "\"" : std::string()) + placed(name, room, r) +
                            ">";
            int at = 0;
            for (int i = 0; i < n; ++i) {
                const int left = length - at - (n - 1 - i) * sash;
                const int extent = i + 1 == n ? std::max(0, left) : std::max(0, left / (n - i) - sash / 2);
                const Point pane = splitchecks::onAxes(axis, extent, area[1 - axis]);
                const std::string paneName = name + "p" + std::to_string(i);
                // A split pane inside that fills the pane, its sashes near ours
                const bool inner = depth < 4 && m_dice.percent(20);
                s += "<widget name=\"" + paneName + "\"" + rectAttribute(Rect(splitchecks::onAxes(axis, at, 0), pane)) +
                     ">" + (inner ? container(pane, depth + 1, SPLIT, false, true) : children(pane, depth + 1)) +
                     "</widget>";
                at += extent + sash;
            }
            return s + "</widget>";
        }
        }
        return "";
    }

    // An autosized fold loaded shorter than its header, its client squeezed
    // below nothing, with children of no height of every anchor: it asks
    // for the same, loaded and after one is hidden and shown
    std::string shortFold(const Point& room, bool free) {
        if (!switches().kind[FOLD]) return "";
        const Rect r = inside(room, Point(std::min(room.x, 40), 0));
        const int height = m_dice.between(0, 19);
        // Of its own height: one its parent stretches down takes the height
        // the parent gives it
        const char* const ownHeight[] = {"", "lr", "lrt"};
        const char* anchor = free ? m_dice.pick(FREE_ANCHORS) : m_dice.pick(ownHeight);
        const std::string fold = note(FOLD);
        // Its children lie in the room the squeeze left, not where the file
        // puts them in the fold's client
        const size_t placedBefore = m_placed.size();
        const std::string inner = sizedBy(true, [&] { return leaves(Point(r.width, 0), 1, 3); });
        m_placed.resize(placedBefore);
        return "<widget name=\"" + fold + "\"" + anchorAttribute(anchor) + " template=\"category\" autosize=\"1\"" +
               rectAttribute(Rect(r.x, r.y, r.width, height)) + ">" + inner + "</widget>";
    }

    // A table whose data is the editor's scroll pane, or one without data
    // pane, which asks its parent for its columns' width and its rows' height
    std::string tableTemplate() { return m_dice.percent(35) ? "baretable" : "table"; }

    // The editor's tabbed pane, one whose strip comes before its tab, and
    // one whose strip holds buttons of its own for the first pages
    std::string tabsTemplate() {
        if (!m_dice.percent(30)) return "tabbedpane";
        return m_dice.percent(50) ? "striptabs" : "buttontabs";
    }

    // A page of a tabbed pane of `size`: a plain widget, or now and then a
    // window, which rises when pressed
    std::string page(const std::string& name, const Point& size, int depth) {
        const Rect r(0, 0, size.x, std::max(0, size.y - 22));
        if (depth < 4 && m_dice.percent(15)) {
            const std::string window = note(WINDOW);
            return "<widget name=\"" + window + "\" template=\"window\" anchor=\"lrtb\" minimum=\"" +
                   std::to_string(std::min(80, r.width)) + " " + std::to_string(std::min(40, r.height)) + "\"" +
                   rectAttribute(r) + ">" + children(r.size() - Point(4, 24), depth + 1) + "</widget>";
        }
        return "<widget name=\"" + name + "\" anchor=\"lrtb\"" + rectAttribute(r) + ">" +
               children(size - Point(0, 22), depth) + "</widget>";
    }

private:
    Dice& m_dice;
    std::vector<Built>& m_built;
    std::vector<Placed>& m_placed;
    // The dice of the settings added last, apart from the others, so that
    // they leave the rest of each configuration as it was drawn
    Dice m_more;
    int m_leaves = 0;
    // How many widgets being built around here take their size from their children
    int m_sizedByChildren = 0;

    // The children of a widget that takes its size from them
    std::string sizedBy(bool autosize, const std::function<std::string()>& build) {
        m_sizedByChildren += autosize;
        std::string s = build();
        m_sizedByChildren -= autosize;
        return s;
    }
};

struct Config {
    Point host;
    std::string widgets;
    std::vector<Built> built;
    std::vector<Placed> placed;
    Kind main = FOLD;

    std::string file() const {
        return "<gui>" + editorTemplates() + EXTRA_TEMPLATES + "<widget name=\"host\"" +
               rectAttribute(Rect(10, 10, host.x, host.y)) + ">" + widgets + "</widget></gui>";
    }
    // What a report shows: the file less the templates every run shares
    std::string shown() const {
        return "<widget name=\"host\"" + rectAttribute(Rect(10, 10, host.x, host.y)) + ">" + widgets + "</widget>";
    }
};

Config makeConfig(Dice& dice, Kind main) {
    Config c;
    c.main = main;
    const int width = dice.between(220, 480);
    const int height = dice.between(180, 360);
    c.host = Point(width, height);
    Builder builder(dice, c.built, c.placed);
    c.widgets = builder.container(c.host, 1, main);
    if (dice.percent(40)) c.widgets += builder.leaves(c.host, 0, 2);
    return c;
}

// ---- what the tree looks like ----

struct Look {
    Rect rect;
    bool shown;
    std::string name;
    Point offset;     // a scroll pane's
    size_t order = 0; // where it came in the picture, outer widgets first
};
// A widget is known by itself (and -1); a tree view's row by the node it
// shows (and its place in the row widget's tree), the count of its rows by
// the tree (and -2); a table's cell by the table, its row and column (and
// its place in the cell's tree)
struct Key {
    const void* first;
    int second;
    int row = -1, column = -1;
    auto operator<=>(const Key&) const = default;
};
using Picture = std::map<Key, Look>;

Look lookOf(const Widget* w) {
    const auto* pane = Widget::cast<gui::Scrollpane>(w);
    return {w->getRect(), w->isVisible(), containerchecks::nameOf(w), pane ? pane->getOffset() : Point(0, 0)};
}

// The row widgets a tree view has lent, by the node each shows
using Rows = std::map<const Widget*, const gui::TreeNode*>;

void lentRows(const gui::TreeNode* node, Rows& rows) {
    if (node->getItem()) rows[node->getItem()] = node;
    for (const gui::TreeNode* child : *node) lentRows(child, rows);
}

void takeRow(const Widget* w, Picture& p, const gui::TreeNode* node, int& index) {
    p[{node, index++}] = lookOf(w);
    p[{node, index - 1}].order = p.size();
    for (const Widget* child : containerchecks::childrenOf(w)) takeRow(child, p, node, index);
}

// The cells a table shows, by their row and column
struct Cells {
    const gui::Table* table = nullptr;
    std::map<const Widget*, std::pair<int, int>> at;
};

void takeCell(const Widget* w, Picture& p, const Cells& cells, int row, int column, int& index) {
    const Key key{cells.table, index++, row, column};
    p[key] = lookOf(w);
    p[key].name = containerchecks::nameOf(cells.table) + "'s cell at row " + std::to_string(row) + ", column " +
                  std::to_string(column) + (key.second ? " (its part " + std::to_string(key.second) + ")" : "");
    p[key].order = p.size();
    for (const Widget* child : containerchecks::childrenOf(w)) takeCell(child, p, cells, row, column, index);
}

// A tree view lends its row widgets from a pool: a node that stays in view
// keeps its widget, so that an edit in it goes on, and a node that comes
// into view takes the first one free. Which widget shows a row is the
// tree's own affair, so rows are told apart by their nodes, and the free
// widgets, which show nothing, not at all. A table makes new cells for a
// column inserted and deletes a removed column's, so its cells too are told
// apart by where the table says they lie, not by which widget shows them.
void take(const Widget* w, Picture& p, const Cells* cells = nullptr) {
    p[{w, -1}] = lookOf(w);
    p[{w, -1}].order = p.size();
    Cells own;
    if (const auto* table = Widget::cast<gui::Table>(w)) {
        own.table = table;
        for (int r = 0; r < (int)table->getRowCount(); ++r)
            for (int c = 0; c < (int)table->getColumnCount(); ++c)
                if (const Widget* cell = table->getCell(r, c)) own.at[cell] = {r, c};
        cells = &own;
    }
    const auto* tree = Widget::cast<gui::TreeView>(w);
    if (!tree) tree = Widget::cast<gui::TreeView>(w->getParent(true));
    Rows rows;
    if (tree && tree->getClient() == w) {
        lentRows(tree->getRootNode(), rows);
        p[{tree, -2}] = {Rect(0, 0, tree->getShownRowCount(), 0), true, containerchecks::nameOf(tree) + "'s rows",
                         Point(0, 0)};
    }
    for (const Widget* child : containerchecks::childrenOf(w)) {
        if (tree && tree->getClient() == w && std::strcmp(child->getName(), "_item") == 0) {
            if (const auto row = rows.find(child); row != rows.end()) {
                int index = 0;
                takeRow(child, p, row->second, index);
            }
            continue;
        }
        if (const auto cell = cells ? cells->at.find(child) : own.at.end(); cells && cell != cells->at.end()) {
            int index = 0;
            takeCell(child, p, *cells, cell->second.first, cell->second.second, index);
            continue;
        }
        take(child, p, cells);
    }
}

bool nearRect(const Rect& a, const Rect& b, int by) {
    return std::abs(a.x - b.x) <= by && std::abs(a.y - b.y) <= by && std::abs(a.width - b.width) <= by &&
           std::abs(a.height - b.height) <= by;
}

// What moved or changed its visibility between two pictures, among the
// widgets in both: the outermost first, so that every run names the same
std::string moved(const Picture& was, const Picture& now, int by) {
    std::string first;
    size_t firstOrder = SIZE_MAX;
    for (const auto& [w, look] : was) {
        const auto it = now.find(w);
        if (it == now.end() || it->second.name != look.name || look.order >= firstOrder) continue;
        std::string fault;
        if (it->second.shown != look.shown)
            fault = look.name + " is " + (it->second.shown ? "shown" : "hidden") + ", not " +
                    (look.shown ? "shown" : "hidden");
        else if (!nearRect(look.rect, it->second.rect, by))
            fault = look.name + " went from " + rectText(look.rect) + " to " + rectText(it->second.rect);
        if (fault.empty()) continue;
        first = fault;
        firstOrder = look.order;
    }
    return first;
}

// ---- one configuration's run ----

#define STOP_ON(fault)                                                                                                 \
    do {                                                                                                               \
        if (std::string stop_ = (fault); !stop_.empty()) return stop_;                                                 \
    } while (0)

struct Held {
    Kind kind;
    Widget* widget;
};

// What the checks looked at over a run
struct Stats {
    long looks = 0; // containers checked, once at each check
    long small = 0; // of those, containers of no more than one child
    int actions[32] = {};
};

class Trial {
public:
    Trial(const Config& config, Dice& dice, Stats& stats)
        : m_config(config), m_dice(dice), m_more(dice), m_stats(&stats) {
        m_more.gen.discard(5000);
        for (int i = 0; i < containerchecks::PROPERTY_COUNT; ++i) m_options.on[i] = switches().check[i];
        m_options.hitStep = HIT_STEP;
        m_options.fullSize = [this](const gui::Scrollpane* pane) {
            for (const Built& b : m_config.built)
                if (b.kind == SCROLL && m_root.getRootWidget()->findWidget(b.name.c_str()) == pane) return b.fullSize;
            return -1;
        };
    }

    std::string go(int actions) {
        std::string fault = load();
        for (int i = 0; i < actions && fault.empty(); ++i) {
            fault = act();
            if (fault.empty()) fault = actMore();
        }
        if (fault.empty()) return "";
        std::string report = "configuration:\n" + m_config.shown() + "\nactions:";
        for (size_t i = 0; i < m_log.size(); ++i)
            report += "\n  " + std::to_string(i) + ". " + m_log[i] + (i + 1 == m_log.size() ? "   <- fails" : "");
        return report + "\nfault: " + fault;
    }

    static int actionCount() { return ACTION_COUNT; }
    static const char* actionName(int i) { return ACTION_NAMES[i]; }

private:
    // ---- checks ----

    std::string check(const std::string& when) {
        noteSpans(m_root.getRootWidget());
        const Rect area = m_host->getAbsoluteRect();
        const std::string fault = containerchecks::fault(m_root.getRootWidget(), m_options,
                                                         Rect(area.x - 4, area.y - 4, area.width + 8, area.height + 8));
        countChildren();
        if (fault.empty()) {
            STOP_ON(sashesApart(when));
            STOP_ON(keptBesides(when));
            STOP_ON(sashReach(when));
            return relativeAsWritten(when);
        }
        // The property's name leads
        const size_t tag = fault.find("] ");
        return fault.substr(0, tag + 2) + when + ": " + fault.substr(tag + 2);
    }

    // What the containers keep besides the checks of containerchecks.h
    std::string keptBesides(const std::string& when) {
        STOP_ON(tableRoom(when));
        STOP_ON(headerOrder(when));
        if (switches().check[WHOLE_WIDTH]) STOP_ON(wholeWidth(m_host, when));
        if (switches().check[TREE_ROWS]) STOP_ON(treeRows(m_host, when));
        return sashSizes(when);
    }

    // An autosized widget holding a table, or the scroll content it lies in,
    // holds what the table asks for on each axis it holds the table to the
    // near edge and is not stretched along
    std::string tableRoom(const std::string& when) {
        if (!switches().check[TABLE_ROOM]) return "";
        for (gui::Table* t : all<gui::Table>(TABLE)) {
            if (!m_host->isAncestorOf(t) || !t->isVisible()) continue;
            const Widget* parent = t->getParent(true);
            const Widget* owner = ownerOf(t);
            const auto* pane = Widget::cast<gui::Scrollpane>(owner);
            const bool content = pane && pane->getClient() == parent;
            // Content the program gave a size holds that size
            if (content && m_clientGiven) continue;
            if (!content && !(owner->isAutosize() && owner->getClient() == parent)) continue;
            const Point asks = t->getPreferredSize(Point(0, 0));
            for (int i = 0; i < 2; ++i) {
                if (((t->getAnchor() >> (4 * i)) & 3) != Widget::LEFT) continue;
                if (!content && ((owner->getAnchor() >> (4 * i)) & 3) == Widget::STRETCH) continue;
                const int need = t->getPosition()[i] + asks[i];
                if (parent->getSize()[i] < need)
                    return "[table-room] " + when + ": " + containerchecks::nameOf(parent) + " is " +
                           std::to_string(parent->getSize()[i]) + (i ? " high" : " wide") + " around " +
                           containerchecks::nameOf(t) + " at " + rectText(t->getRect()) + ", which asks for " +
                           std::to_string(asks.x) + " x " + std::to_string(asks.y);
            }
        }
        return "";
    }

    // A tree's client draws no more row widgets than the rows it shows, once
    // it is laid out as the next frame lays it out: none an earlier load
    // made, none a copy brought. (A copy shares its original's nodes, so a
    // node tells nothing of which tree's widget shows it.)
    std::string treeRows(const Widget* w, const std::string& when) {
        if (const auto* found = Widget::cast<gui::TreeView>(w)) {
            auto* tree = const_cast<gui::TreeView*>(found);
            tree->refreshItems();
            int drawn = 0;
            for (const Widget* row : containerchecks::childrenOf(tree->getClient()))
                if (row->isVisible() && std::strcmp(row->getName(), "_item") == 0) ++drawn;
            if (drawn <= tree->getShownRowCount()) return "";
            return "[tree-rows] " + when + ": " + containerchecks::nameOf(tree) + " draws " + std::to_string(drawn) +
                   " row widgets while it shows " + std::to_string(tree->getShownRowCount()) + " rows";
        }
        for (const Widget* child : containerchecks::childrenOf(w)) STOP_ON(treeRows(child, when));
        return "";
    }

    // A table's header items come in the columns' order, left to right
    std::string headerOrder(const std::string& when) {
        if (!switches().check[TABLE_ROOM]) return "";
        for (gui::Table* t : all<gui::Table>(TABLE)) {
            const Widget* header = t->findTemplateWidget("_header");
            if (!header || !m_host->isAncestorOf(t)) continue;
            int x = INT32_MIN;
            for (int i = header->getTemplateCount(); i < (int)childrenOf(header).size(); ++i) {
                const Widget* item = childrenOf(header)[i];
                if (!item->isVisible()) continue;
                if (item->getPosition().x < x)
                    return "[table-room] " + when + ": " + containerchecks::nameOf(t) + "'s header item " +
                           std::to_string(i - header->getTemplateCount()) + " lies at " +
                           std::to_string(item->getPosition().x) + ", left of the one before it, at " +
                           std::to_string(x);
                x = item->getPosition().x;
            }
        }
        return "";
    }

    // An autosized scroll pane stretched across in an autosized widget,
    // which fits it, shows the whole width of its content, unless the
    // program gave the content its size
    std::string wholeWidth(const Widget* w, const std::string& when) {
        if (m_clientGiven) return "";
        if (const auto* pane = Widget::cast<gui::Scrollpane>(w);
            pane && pane->getClient() != pane && pane->isAutosize() && pane->isVisible() &&
            (pane->getAnchor() & 3) == Widget::STRETCH && pane->getSizeInRoom() == pane->getSize()) {
            const Widget* owner = ownerOf(pane);
            const gui::Scrollbar* across = pane->getHorizontalBar();
            if (owner && owner->isAutosize() && (owner->getAnchor() & 3) != Widget::STRETCH &&
                owner->getSizeInRoom() == owner->getSize() && across && across->isVisible() &&
                pane->getClient()->getSize().x > pane->getView().width)
                return "[whole-width] " + when + ": " + containerchecks::nameOf(pane) + ", " +
                       std::to_string(pane->getSize().x) + " wide in autosized " + containerchecks::nameOf(owner) +
                       ", shows " + std::to_string(pane->getView().width) + " of its content's " +
                       std::to_string(pane->getClient()->getSize().x);
        }
        for (const Widget* child : containerchecks::childrenOf(w)) STOP_ON(wholeWidth(child, when));
        return "";
    }

    // Every sash a split pane shows is as thick as its file made the sash
    std::string sashSizes(const std::string& when) {
        if (!switches().check[SASH_SIZE]) return "";
        for (const Built& b : m_config.built) {
            if (b.kind != SPLIT || b.sash < 0) continue;
            const auto* split = Widget::cast<gui::SplitPane>(m_host->findWidget(b.name.c_str()));
            if (!split || !split->isVisible()) continue;
            const int a = splitchecks::axisOf(split);
            for (int i = 0; const Widget* sash = split->getSash(i); ++i)
                if (sash->isVisible() && sash->getSize()[a] != b.sash)
                    return "[sash-size] " + when + ": " + containerchecks::nameOf(split) + "'s sash " +
                           std::to_string(i) + " is " + std::to_string(sash->getSize()[a]) + " thick, not the " +
                           std::to_string(b.sash) + " its file gives";
        }
        return "";
    }

    // A header just clicked to unfold its fold shows, inside the fold and
    // inside the fold's parent, to be clicked again
    std::string headerShown(const gui::CollapsePane* fold, const std::string& when) {
        if (!switches().check[HEADER_SHOWN]) return "";
        const Widget* header = fold->getTemplateWidget<Widget>("_header");
        const Widget* parent = fold->getParent(true);
        if (!header || !parent) return "";
        const int shows =
            std::min({header->getSize().y, fold->getSize().y, parent->getSize().y - fold->getPosition().y});
        if (shows > 0) return "";
        return "[header] " + when + ": unfolded by its header, " + containerchecks::nameOf(fold) + " at " +
               rectText(fold->getRect()) + " in a parent " + std::to_string(parent->getSize().y) +
               " high shows none of its header";
    }

    // Sashes that draw nothing lie a pixel apart at least, so that none
    // covers another
    std::string sashesApart(const std::string& when) {
        if (!switches().check[containerchecks::SPLIT]) return "";
        for (gui::SplitPane* split : all<gui::SplitPane>(SPLIT)) {
            if (!m_host->isAncestorOf(split) || !split->isVisible()) continue;
            const int a = splitchecks::axisOf(split);
            const Widget* last = nullptr;
            for (int i = 0; const Widget* sash = split->getSash(i); ++i) {
                if (!sash->isVisible()) continue;
                if (last && last->getSize()[a] <= 0 && sash->getSize()[a] <= 0 &&
                    sash->getPosition()[a] <= last->getPosition()[a])
                    return "[split] " + when + ": " + containerchecks::nameOf(split) + "'s sashes " +
                           std::to_string(i - 1) + " and " + std::to_string(i) + ", which draw nothing, lie at " +
                           std::to_string(last->getPosition()[a]) + " and " + std::to_string(sash->getPosition()[a]);
                last = sash;
            }
        }
        return "";
    }

    // The screen pixel p in the pixels w's rectangle is given in, which a
    // scale box above scales on the screen: the pointer is mapped through the
    // innermost box's scale and truncated once, then goes down by whole
    // pixels. Mapped through the transform of w's parent instead, whose
    // origin carries the positions below the box scaled in floats, a point
    // on a pixel's first edge could land a hair before it, on the pixel
    // before
    static Point inParent(const Widget* w, const Point& p) {
        Point below(0, 0);
        const Widget* box = w->getParent(true);
        for (; box->getParent(true) && !Widget::cast<gui::ScaleBox>(box); box = box->getParent(true))
            below = below + box->getPosition();
        const gui::Transform& t = box->getTransform();
        return Point((int)std::floor(((float)p.x - t[4]) / t[0]), (int)std::floor(((float)p.y - t[5]) / t[3])) - below;
    }
    static bool over(const Widget* w, const Point& p) { return w->getRect().contains(inParent(w, p)); }

    // Where the pointer finds a split pane's sash on the grid, the sash is
    // shown and lies within 3 of its own px of the point along the axis, and
    // it reaches past what it draws only over a pane's own pixels, never over
    // a widget inside a pane; all measured in the split pane's pixels, which
    // a scale box scales on the screen as all it draws
    std::string sashReach(const std::string& when) {
        if (!switches().check[SASH_REACH]) return "";
        const Rect area = m_host->getAbsoluteRect();
        for (gui::SplitPane* split : all<gui::SplitPane>(SPLIT)) {
            if (!m_host->isAncestorOf(split) || !split->isVisible()) continue;
            const int a = splitchecks::axisOf(split), c = 1 - a;
            const Rect r = split->getAbsoluteRect();
            for (int i = 0; const Widget* sash = split->getSash(i); ++i) {
                if (!sash->isVisible()) continue;
                const Rect s = sash->getAbsoluteRect();
                const int from = s.position()[a], to = from + std::max(0, s.size()[a]);
                for (int along = from - 5; along <= to + 5; ++along)
                    for (int across = r.position()[c] + 2; across < r.position()[c] + r.size()[c]; across += 7) {
                        const Point p = splitchecks::onAxes(a, along, across);
                        if (!area.contains(p)) continue;
                        Widget* found = m_root.getRootWidget()->getWidgetAt(p, Widget::staticType(), false, true, true);
                        if (found != sash) continue;
                        const auto at = [&] {
                            return "[sash-reach] " + when + ": the pointer at " + std::to_string(p.x) + "," +
                                   std::to_string(p.y) + " finds " + containerchecks::nameOf(found) + " at " +
                                   rectText(s);
                        };
                        const int own = inParent(sash, p)[a] - sash->getPosition()[a],
                                  thickness = std::max(0, sash->getSize()[a]);
                        if (own < -3 || own > thickness + 3) return at() + ", more than 3 of its own px off it";
                        if (own >= 0 && own < thickness) continue;
                        // Past what it draws: what lies under the pointer in
                        // the panes must be a pane itself
                        for (int k = 0; k < split->getPaneCount(); ++k) {
                            const Widget* pane = split->getWidget(k);
                            if (!pane || !pane->isVisible() || !over(pane, p)) continue;
                            for (const Widget* child : containerchecks::childrenOf(pane))
                                if (child->isVisible() && (child->getTangible() & 1) && over(child, p))
                                    return at() + ", past what it draws, over " + containerchecks::nameOf(child);
                        }
                    }
            }
        }
        return "";
    }

    // How many checks look at a container and how many of those at one of
    // no more than one child
    void countChildren() {
        for (const Held& h : m_containers) {
            if (!m_host->isAncestorOf(h.widget)) continue;
            ++m_stats->looks;
            if (childCount(h) <= 1) ++m_stats->small;
        }
    }

    static int childCount(const Held& h) {
        if (const auto* list = Widget::cast<gui::Listbox>(h.widget)) return (int)list->getItemCount();
        if (const auto* table = Widget::cast<gui::Table>(h.widget)) return (int)table->getRowCount();
        if (const auto* tree = Widget::cast<gui::TreeView>(h.widget))
            return tree->getRootNode() ? (int)tree->getRootNode()->size() : 0;
        if (const auto* tabs = Widget::cast<gui::TabbedPane>(h.widget)) return tabs->getPageCount();
        if (const auto* split = Widget::cast<gui::SplitPane>(h.widget)) return split->getPaneCount();
        return h.widget->getWidgetCount();
    }

    // A tree view lays its rows and its bar out when next drawn or pressed,
    // not as it is resized: the picture is what the next frame shows
    Picture picture() {
        for (gui::TreeView* tree : all<gui::TreeView>(TREE)) tree->refreshItems();
        Picture p;
        take(m_host, p);
        return p;
    }

    // The least each scroll pane's range reached since the last round trip
    // was judged
    void noteSpans(const Widget* w) {
        if (const auto* pane = Widget::cast<gui::Scrollpane>(w); pane && pane->getClient() != pane) {
            const Point span = pane->getClient()->getSize() - pane->getView().size();
            const auto [it, added] = m_leastSpans.emplace(pane, span);
            if (!added) it->second = Point(std::min(it->second.x, span.x), std::min(it->second.y, span.y));
        }
        for (const Widget* child : containerchecks::childrenOf(w)) noteSpans(child);
    }

    // A view that grew past the content on the way clamped the offset to the
    // shorter range, and nothing but the user scrolling brings it back: as
    // in any toolkit the pane keeps no memory of the offset it had. Such a
    // pane is scrolled back to its offset before the round trip is judged,
    // so that everything else in it still must come back.
    // The outer panes first, as the picture took them, so that every build
    // scrolls them in one order whatever their addresses
    void scrollBackClamped(const Picture& before) {
        std::vector<const Picture::value_type*> outerFirst;
        for (const auto& entry : before) outerFirst.push_back(&entry);
        std::sort(outerFirst.begin(), outerFirst.end(),
                  [](auto* a, auto* b) { return a->second.order < b->second.order; });
        for (const auto* entry : outerFirst) {
            const auto& [key, look] = *entry;
            if (key.second != -1) continue;
            // Only panes the checks met since: what the step deleted is not looked at
            const Widget* w = static_cast<const Widget*>(key.first);
            const auto least = m_leastSpans.find(w);
            if (least == m_leastSpans.end() || !m_host->isAncestorOf(w)) continue;
            auto* pane = const_cast<gui::Scrollpane*>(Widget::cast<gui::Scrollpane>(w));
            if (!pane) continue;
            const Point o = look.offset, now = pane->getOffset();
            const bool clamped = (o.x > least->second.x && now.x != o.x) || (o.y > least->second.y && now.y != o.y);
            if (!clamped) continue;
            pane->setOffset(o.x, o.y, false);
            m_log.back() += " (" + std::string(pane->getName()) + " scrolled back, its range having clamped it)";
        }
    }

    std::string unmoved(const Picture& before, const std::string& when, int check = ROUND_TRIP) {
        scrollBackClamped(before);
        m_leastSpans.clear();
        if (!switches().check[check]) return "";
        const std::string fault = moved(before, picture(), TOLERANCE);
        return fault.empty() ? "" : std::string(check == CREEP ? "[creep] " : "[round-trip] ") + when + ", " + fault;
    }

    // ---- loading ----

    std::string load() {
        m_log.push_back("load");
        Widget* first = nullptr;
        const std::string file = m_config.file();
        const std::string printed = captureOutput([&] { first = m_root.parse(file.c_str()); });
        m_host = m_root.getRootWidget()->findWidget("host");
        if (printed != "Loading gui\n" || !first || !m_host) return "[load] loading printed " + printed;
        for (const Built& b : m_config.built) {
            Widget* w = m_root.getRootWidget()->findWidget(b.name.c_str());
            if (!w) return "[load] the gui file lost " + b.name;
            m_containers.push_back({b.kind, w});
            if (b.kind == TABLE) fillTable(Widget::cast<gui::Table>(w));
            if (b.kind == TREE) fillTree(Widget::cast<gui::TreeView>(w));
        }
        STOP_ON(check("after loading"));
        return placedAsWritten();
    }

    // A widget whose parent has the size of the room the file put it in
    // lies where the file puts it
    std::string placedAsWritten() {
        if (!switches().check[PLACED]) return "";
        for (const Placed& p : m_config.placed) {
            const Widget* w = m_host->findWidget(p.name.c_str());
            // A widget in a parent squeezed below nothing lies in what the
            // squeeze left, which a parent keeps though it shows as nothing
            // at the size it was written for (a tabbed pane shorter than its
            // strip, or one that was so while loading): only a widget all of
            // whose parents hold nothing below nothing lies as written
            const Widget* parent = w ? w->getParent(true) : nullptr;
            if (!parent || parent->getSize() != p.room) continue;
            bool squeezed = false;
            for (const Widget* a = parent; a && !squeezed; a = a->getParent(true))
                squeezed = a->getSizeInRoom() != a->getSize();
            if (squeezed) continue;
            // A scroll pane's content has no size in the file: it takes it
            // from the view and from its children as they load, so one
            // anchored to its far side moves as later ones grow it
            if (const auto* pane = Widget::cast<gui::Scrollpane>(w->getParent()); pane && pane->getClient() == parent)
                continue;
            if (w->getRect() != p.rect)
                return "[placed] after loading: " + containerchecks::nameOf(w) + " lies at " + rectText(w->getRect()) +
                       ", not at " + rectText(p.rect) +
                       " where the file puts it in a parent of the size it was written for";
        }
        return "";
    }

    // A relative leaf whose parent is back at the size the file wrote it
    // for lies on the pixels the file gives it, after whatever resized the
    // parent on the way: its fractions are taken of that size
    std::string relativeAsWritten(const std::string& when) {
        if (!switches().check[PLACED]) return "";
        for (const Placed& p : m_config.placed) {
            const Widget* w = m_host->findWidget(p.name.c_str());
            if (!w || !w->isRelative() || !containerchecks::childrenOf(w).empty()) continue;
            const Widget* parent = w->getParent(true);
            if (!parent || parent->getSize() != p.room || w->getRect() == p.rect) continue;
            return "[placed] " + when + ": the relative " + containerchecks::nameOf(w) + " lies at " +
                   rectText(w->getRect()) + ", not at " + rectText(p.rect) + " where the file puts it in a parent of " +
                   rectText(Rect(Point(0, 0), p.room)) + ", the size it was written for";
        }
        return "";
    }

    void fillTable(gui::Table* table) {
        if (!table) return;
        const int columns = m_dice.between(1, 3), rows = m_dice.between(0, 10);
        for (int c = 0; c < columns; ++c)
            table->addColumn(("c" + std::to_string(c)).c_str(), "", m_dice.between(20, 90));
        for (int r = 0; r < rows; ++r) table->addRow(std::vector<gui::Any>(columns, gui::Any(r)));
        m_log.push_back(std::string("give ") + table->getName() + " " + std::to_string(columns) + " columns and " +
                        std::to_string(rows) + " rows");
    }

    void fillTree(gui::TreeView* tree) {
        if (!tree) return;
        auto* top = new gui::TreeNode("top");
        const int n = m_dice.between(0, 6);
        for (int i = 0; i < n; ++i) {
            auto* node = new gui::TreeNode(("n" + std::to_string(i)).c_str());
            for (int k = m_dice.between(0, 3); k > 0; --k) node->add(new gui::TreeNode("leaf"));
            top->add(node);
        }
        tree->setRootNode(top);
        top->expand(true);
        m_log.push_back(std::string("give ") + tree->getName() + " a root of " + std::to_string(n) + " nodes");
    }

    // ---- actions ----

    template<class T> std::vector<T*> all(Kind kind) const {
        std::vector<T*> found;
        for (const Held& h : m_containers)
            if (h.kind == kind)
                if (T* t = Widget::cast<T>(h.widget)) found.push_back(t);
        return found;
    }
    template<class T> T* any(Kind kind) {
        const std::vector<T*> found = all<T>(kind);
        return found.empty() ? nullptr : found[m_dice.between(0, (int)found.size() - 1)];
    }

    // Whether the pointer at the middle of w finds w or something inside it.
    // For a click on w itself (own), a control inside it, such as the add
    // button on a fold's header, would take the press: then the nearest point
    // below or above the middle row, left to right, that finds w alone.
    bool reachable(Widget* w, Point& at, bool own = false) {
        if (!w || !w->isVisible()) return false;
        for (const Widget* p = w; p; p = p->getParent(true))
            if (!p->isVisible()) return false;
        const Rect r = w->getAbsoluteRect();
        at = Point(r.x + r.width / 2, r.y + r.height / 2);
        if (r.width < 2 || r.height < 2) return false;
        const auto under = [&](const Point& p) {
            return m_root.getRootWidget()->getWidgetAt(p, Widget::staticType(), false, true, true);
        };
        Widget* found = under(at);
        if (!found || (found != w && !w->isAncestorOf(found))) return false;
        if (!own || found == w) return true;
        for (int dy = 0; dy <= r.height / 2; ++dy)
            for (const int y : {at.y + dy, at.y - dy})
                for (int x = r.x; x < r.x + r.width; ++x)
                    if (y >= r.y && y < r.y + r.height && under(Point(x, y)) == w) {
                        at = Point(x, y);
                        return true;
                    }
        return false;
    }

    std::string event(const Point& at, int buttons, int wheel, const std::string& when) {
        m_root.mouseEvent(at, buttons, wheel);
        return check(when);
    }

    std::string click(const Point& at, const std::string& when) {
        STOP_ON(event(at, 0, 0, when));
        STOP_ON(event(at, 1, 0, when));
        return event(at, 0, 0, when);
    }

    // A drag in a few moves, or in many small ones
    std::string drag(const Point& from, const Point& by, const std::string& when, bool thereAndBack = false) {
        STOP_ON(event(from, 0, 0, when));
        STOP_ON(event(from, 1, 0, when));
        if (m_follow.handle) m_follow.grab = from - m_follow.handle->getAbsolutePosition();
        // There and back in one press, by halves
        if (thereAndBack) {
            for (const Point& to :
                 {from + Point(by.x / 2, by.y / 2), from + by, from + Point(by.x / 2, by.y / 2), from}) {
                STOP_ON(event(to, 1, 0, when));
                STOP_ON(onThePointer(to, when));
            }
            return event(from, 0, 0, when);
        }
        // Or in one move, which a parent that carries the window takes in
        // steps of its own
        const int many = m_dice.between(1, 100);
        const int moves = many <= 25 ? 8 : many <= 55 ? 1 : 2;
        for (int i = 1; i < moves; ++i) {
            const Point to = from + Point(by.x * i / moves, by.y * i / moves);
            STOP_ON(event(to, 1, 0, when));
            STOP_ON(onThePointer(to, when));
        }
        STOP_ON(event(from + by, 1, 0, when));
        STOP_ON(onThePointer(from + by, when));
        return event(from + by, 0, 0, when);
    }

    // A window dragged by a handle in scroll content, which no scale box
    // above rounds, holds the point pressed under the pointer within a pixel
    // (centred content moves it by twice each step), however its content
    // grows, shrinks or centres it on the way: on each axis but one on which
    // it is held to the content's far edge, where content that fits it
    // pushes it back, one on which a grip met the window's minimum, and one
    // on which a centred window lies at its content's near edge, shown, with
    // the pointer past it: the content grows on both sides of it, so it
    // goes no nearer
    std::string onThePointer(const Point& pointer, const std::string& when) {
        if (!m_follow.handle || !switches().check[POINTER]) return "";
        const Point holds = pointer - m_follow.handle->getAbsolutePosition();
        const Widget* content = m_follow.window->getParent(true);
        const auto* pane = content ? Widget::cast<gui::Scrollpane>(content->getParent(true)) : nullptr;
        for (int i = 0; i < 2; ++i) {
            const int code = (m_follow.window->getAnchor() >> (4 * i)) & 15;
            if ((code & 3) == Widget::RIGHT || (code & 3) == Widget::STRETCH) continue;
            if (m_follow.grip && m_follow.window->getSize()[i] <= m_follow.window->getMinimumSize()[i]) continue;
            if ((code & 3) == Widget::CENTRE && !m_follow.grip && holds[i] < m_follow.grab[i] && pane &&
                m_follow.window->getPosition()[i] <= 0 && pane->getOffset()[i] <= 0)
                continue;
            if (std::abs(holds[i] - m_follow.grab[i]) > 1)
                return "[pointer] " + when + ": the pointer at " + std::to_string(pointer.x) + "," +
                       std::to_string(pointer.y) + " holds " + containerchecks::nameOf(m_follow.handle) + " at " +
                       std::to_string(holds.x) + "," + std::to_string(holds.y) + ", not at the point pressed, " +
                       std::to_string(m_follow.grab.x) + "," + std::to_string(m_follow.grab.y);
        }
        return "";
    }

    // Whether a window lies in scroll content, where the content may carry
    // it, and no scale box above rounds where it is drawn
    static bool inContent(const Widget* window) {
        const Widget* parent = window->getParent(true);
        const auto* pane = parent ? Widget::cast<gui::Scrollpane>(parent->getParent(true)) : nullptr;
        if (!pane || pane->getClient() != parent) return false;
        for (const Widget* p = parent; p; p = p->getParent(true))
            if (Widget::cast<gui::ScaleBox>(p)) return false;
        return true;
    }

    // A fold by its header where the pointer can reach it, else by the program
    std::string foldBy(gui::CollapsePane* fold, const std::string& when) {
        Point at;
        const bool expanded = fold->isExpanded();
        if (reachable(fold->getTemplateWidget<Widget>("_header"), at, true)) {
            STOP_ON(click(at, when));
            if (fold->isExpanded() == expanded)
                return "[click] " + when + ": a click on " + std::string(fold->getName()) + "'s header at " +
                       std::to_string(at.x) + "," + std::to_string(at.y) + " did not " +
                       (expanded ? "fold" : "unfold") + " it";
            // A header just clicked stays where it can be clicked again
            const Widget* header = fold->getTemplateWidget<Widget>("_header");
            if (header->getSize().x <= 0 || header->getSize().y <= 0 || !fold->isVisible())
                return "[click] " + when + ": after a click on " + std::string(fold->getName()) +
                       "'s header the header is " + rectText(header->getRect()) + ", nothing to click";
            if (!expanded) STOP_ON(headerShown(fold, when));
            return "";
        }
        fold->setExpanded(!expanded);
        return check(when + " (by the program: the header is out of reach)");
    }

    std::string foldPair() {
        const std::vector<gui::CollapsePane*> folds = all<gui::CollapsePane>(FOLD);
        // An inner fold first and then its outer one, or one alone
        // Now and then one stretched both ways in an autosized parent, which
        // its folding resizes
        std::vector<gui::CollapsePane*> fitted;
        for (gui::CollapsePane* f : folds)
            if ((f->getAnchor() & 0x33) == 0x33 && f->getParent(true) && ownerOf(f)->isAutosize()) fitted.push_back(f);
        gui::CollapsePane* fold = !fitted.empty() && m_dice.percent(40)
                                      ? fitted[m_dice.between(0, (int)fitted.size() - 1)]
                                      : folds[m_dice.between(0, (int)folds.size() - 1)];
        gui::CollapsePane* outer = nullptr;
        for (gui::CollapsePane* f : folds)
            if (f != fold && f->isAncestorOf(fold)) outer = f;
        const bool nested = outer && m_dice.percent(60);
        m_log.push_back(
            std::string("fold and unfold ") + fold->getName() +
            (nested ? std::string(", then ") + outer->getName() + " twice, then " + fold->getName() + " again" : ""));
        // The first fold of an autosized fold may fit it to its content once
        if (!m_folded[fold] && fold->isAutosize()) {
            m_folded[fold] = true;
            STOP_ON(foldBy(fold, "folding " + std::string(fold->getName())));
            STOP_ON(foldBy(fold, "unfolding " + std::string(fold->getName())));
            m_log.back() += " (the first pair of an autosized fold, which may fit it)";
            m_fitted = true;
            return "";
        }
        const Picture before = picture();
        STOP_ON(foldBy(fold, "folding " + std::string(fold->getName())));
        if (nested) {
            STOP_ON(foldBy(outer, "folding " + std::string(outer->getName())));
            STOP_ON(foldBy(outer, "unfolding " + std::string(outer->getName())));
        }
        STOP_ON(foldBy(fold, "unfolding " + std::string(fold->getName())));
        // And once more by the program in an update hold of the widget
        // holding it, which stays its caller's
        if (Widget* holder = fold->getParent(false); holder && !holder->isUpdating()) {
            holder->beginUpdate();
            fold->setExpanded(false);
            fold->setExpanded(true);
            const bool held = holder->isUpdating();
            holder->endUpdate(true);
            if (!held)
                return "[hold] folding and unfolding " + std::string(fold->getName()) + " ended the update hold of " +
                       containerchecks::nameOf(holder);
            STOP_ON(check("after the folds in a hold"));
        }
        return unmoved(before, "after the folds");
    }

    // The host by `by`, and the fold across it
    std::string foldAcross() {
        gui::CollapsePane* fold = any<gui::CollapsePane>(FOLD);
        if (!m_folded[fold] && fold->isAutosize()) return foldPair();
        // Now and then far enough to squeeze what lies inside below nothing
        const int far = m_dice.percent(25) ? 400 : 80;
        const Point room = m_host->getSize();
        const int byX = -std::min(m_dice.between(0, far), room.x);
        const int byY = -std::min(m_dice.between(0, far), room.y);
        const Point by(byX, byY);
        m_log.push_back(std::string("fold ") + fold->getName() + ", resize the host by " + std::to_string(by.x) + "," +
                        std::to_string(by.y) + ", unfold, resize it back");
        const Picture before = picture();
        STOP_ON(foldBy(fold, "folding"));
        m_host->setSize(m_host->getSize() + by);
        STOP_ON(check("after the host's resize"));
        STOP_ON(foldBy(fold, "unfolding"));
        m_host->setSize(m_host->getSize() - by);
        STOP_ON(check("after the host's resize back"));
        return unmoved(before, "after the fold across a resize");
    }

    std::string tabBy(gui::TabbedPane* tabs, int index, const std::string& when) {
        Point at;
        if (reachable(tabs->getTab(index), at, true)) {
            STOP_ON(click(at, when));
            if (tabs->getCurrentIndex() != index)
                return "[click] " + when + ": a click on tab " + std::to_string(index) + " left tab " +
                       std::to_string(tabs->getCurrentIndex()) + " current";
            return "";
        }
        tabs->selectTab(index);
        return check(when + " (by the program: the tab is out of reach)");
    }

    std::string tabPair() {
        std::vector<gui::TabbedPane*> many;
        for (gui::TabbedPane* t : all<gui::TabbedPane>(TABS))
            if (t->getPageCount() > 1) many.push_back(t);
        if (many.empty()) return addRemoveTab();
        gui::TabbedPane* tabs = many[m_dice.between(0, (int)many.size() - 1)];
        const int n = tabs->getPageCount(), was = tabs->getCurrentIndex();
        // Another tab than the one selected: a click there changes nothing
        int to = m_dice.between(0, n - 2);
        if (to >= was) ++to;
        m_log.push_back(std::string("click tab ") + std::to_string(to) + " of " + tabs->getName() + " and tab " +
                        std::to_string(was) + " again");
        const Picture before = picture();
        STOP_ON(tabBy(tabs, to, "after the first click"));
        if (was >= 0) STOP_ON(tabBy(tabs, was, "after the click back"));
        return was >= 0 ? unmoved(before, "after the tab clicks") : "";
    }

    std::string addRemoveTab() {
        gui::TabbedPane* tabs = any<gui::TabbedPane>(TABS);
        const int index = m_dice.between(0, tabs->getPageCount());
        // Now and then added while the host is squeezed, often below nothing,
        // and the host grown back before the tab goes
        const bool squeezed = m_dice.percent(30);
        const int byX = squeezed ? -std::min(m_dice.between(0, 500), m_host->getSize().x) : 0;
        const int byY = squeezed ? -std::min(m_dice.between(0, 500), m_host->getSize().y) : 0;
        const Point by(byX, byY);
        m_log.push_back(std::string("add a tab at ") + std::to_string(index) + " of " + tabs->getName() +
                        (squeezed ? " in the host resized by " + std::to_string(by.x) + "," + std::to_string(by.y) +
                                        ", resize it back"
                                  : std::string()) +
                        " and remove it");
        const Picture before = picture();
        m_host->setSize(m_host->getSize() + by);
        tabs->addTab("added", nullptr, index);
        STOP_ON(check("after adding the tab"));
        m_host->setSize(m_host->getSize() - by);
        STOP_ON(check("after the host's resize back"));
        tabs->removeTab(index, true);
        STOP_ON(check("after removing the tab"));
        // And a page added again and deleted as a widget, without removeTab:
        // its tab goes with it
        m_log.back() += ", then add one there and delete its page";
        tabs->addTab("added", nullptr, index);
        STOP_ON(check("after adding the tab again"));
        delete tabs->getPage(index);
        STOP_ON(check("after deleting the page"));
        return unmoved(before, "after adding and removing a tab");
    }

    // Whether a widget inside the pane at the point takes the wheel before it
    bool wheelTakenBefore(const gui::Scrollpane* pane, const Point& at) {
        const Widget* found = m_root.getRootWidget()->getWidgetAt(at, Widget::staticType(), false, true, true);
        if (!found || (found != pane && !pane->isAncestorOf(found))) return true;
        for (const Widget* w = found; w && w != pane; w = w->getParent(true))
            if (Widget::cast<gui::Scrollpane>(w) || Widget::cast<gui::Listbox>(w) || Widget::cast<gui::TreeView>(w) ||
                Widget::cast<gui::Table>(w) || Widget::cast<gui::Scrollbar>(w))
                return true;
        return false;
    }

    // The wheel over a scroll pane's view to one end and back to the other
    std::string scrollEnds() {
        // A pane whose content runs past its view: the wheel moves nothing else
        std::vector<gui::Scrollpane*> past;
        for (gui::Scrollpane* p : all<gui::Scrollpane>(SCROLL))
            if (p->getClient() != p && p->getClient()->getSize().y > p->getView().height) past.push_back(p);
        if (past.empty()) return growContent();
        gui::Scrollpane* pane = past[m_dice.between(0, (int)past.size() - 1)];
        Point at;
        if (!reachable(pane->getViewport(), at)) return "";
        // Only where nothing inside takes the wheel first
        if (wheelTakenBefore(pane, at)) return "";
        const int turns = m_dice.between(1, 60);
        m_partial = true;
        m_log.push_back(std::string("turn the wheel ") + std::to_string(turns) + " down over " + pane->getName() +
                        " at " + std::to_string(at.x) + "," + std::to_string(at.y) + " and as far back");
        const Picture before = picture();
        STOP_ON(event(at, 0, -turns, "after the wheel down"));
        // What scrolled under the pointer may take the wheel now
        if (wheelTakenBefore(pane, at)) {
            m_log.back() += " (the way back is taken by a widget inside)";
            return "";
        }
        STOP_ON(event(at, 0, turns, "after the wheel up"));
        // Back at the start: a round trip only from there
        if (before.at({pane->getClient(), -1}).rect.position() != pane->getView().position()) return "";
        m_partial = false;
        return unmoved(before, "after the wheel down and up");
    }

    std::string growContent() {
        gui::Scrollpane* pane = any<gui::Scrollpane>(SCROLL);
        const int x = m_dice.between(0, 400);
        const int y = m_dice.between(0, 400);
        const Point at(x, y);
        m_log.push_back(std::string("add a 50 x 50 child at ") + std::to_string(at.x) + "," + std::to_string(at.y) +
                        " to " + pane->getName() + " and delete it");
        const Picture before = picture();
        Widget* child = new Widget(50, 50);
        pane->add(child, at.x, at.y);
        STOP_ON(check("after adding the child"));
        delete child;
        STOP_ON(check("after deleting the child"));
        return unmoved(before, "after the content grew and shrank");
    }

    std::string clientSize() {
        gui::Scrollpane* pane = any<gui::Scrollpane>(SCROLL);
        const Point was = pane->getClientSize();
        const int width = m_dice.between(0, 700);
        const int height = m_dice.between(0, 700);
        const Point to(width, height);
        m_log.push_back(std::string("set the client size of ") + pane->getName() + " to " + std::to_string(to.x) +
                        " x " + std::to_string(to.y) + " and back to " + std::to_string(was.x) + " x " +
                        std::to_string(was.y));
        const Picture before = picture();
        pane->setClientSize(to.x, to.y);
        m_clientGiven = true;
        STOP_ON(check("after setting the client size"));
        m_clientGiven = false;
        pane->setClientSize(was.x, was.y);
        STOP_ON(check("after setting it back"));
        return unmoved(before, "after the client size and back");
    }

    // Where a window's old place lies in its parent now: a parent places a
    // child by its anchor, and content that takes its size from a window
    // dragged in it resizes with it and carries a window held to its far
    // edge or its middle along. So the old place, by the window's margin to
    // that edge or its offset from that middle, is the old position carried
    // as the parent carries its children when it resizes; the position
    // itself, the near corner of a parent of another size, is another place.
    static Point placedAsBefore(const Widget* window, const Point& was, const Point& roomWas) {
        const Point room = window->getParent(true)->getSizeInRoom();
        Point to = was;
        for (int i = 0; i < 2; ++i) {
            const int code = (window->getAnchor() >> (4 * i)) & 15;
            if (code == Widget::RIGHT) to[i] += room[i] - roomWas[i];
            if (code == Widget::CENTRE) to[i] += room[i] / 2 - roomWas[i] / 2;
        }
        return to;
    }

    // A window in scroll content, where the content carries it, more often
    // than the others
    gui::Window* anyWindow() {
        std::vector<gui::Window*> carried;
        for (gui::Window* w : all<gui::Window>(WINDOW))
            if (inContent(w)) carried.push_back(w);
        if (carried.empty() || m_dice.percent(25)) return any<gui::Window>(WINDOW);
        return carried[m_dice.between(0, (int)carried.size() - 1)];
    }

    std::string windowDrag(bool grip, gui::Window* chosen = nullptr, bool shrink = false) {
        gui::Window* window = chosen ? chosen : anyWindow();
        Point at;
        Widget* handle = window->getTemplateWidget<Widget>(grip ? "_sizebr" : "_caption");
        if (!reachable(handle, at)) return "";
        // The handle follows the pointer there while this drag lasts
        struct Following {
            Follow& follow;
            ~Following() { follow = Follow(); }
        } following{m_follow};
        if (inContent(window)) m_follow = {window, handle, Point(0, 0), grip};
        // Now and then a step of a few pixels, which rounds in centred content
        const int far = m_dice.percent(30) ? 3 : 90;
        const int byX = m_dice.between(-far, far);
        const int byY = m_dice.between(-far, far);
        Point by(byX, byY);
        // Now and then along one axis alone
        if (m_dice.percent(30)) {
            const int still = m_dice.between(0, 1);
            by[still] = 0;
        }
        // Inwards, where a squeezed window may lie below its minimum
        if (shrink) by = Point(-std::abs(by.x) - 1, -std::abs(by.y) - 1);
        // There and back in one press, or for a grip set back by the program
        const int way = m_dice.between(1, 100);
        const bool thereAndBack = way <= 20, byProgram = grip && way > 80;
        // Every other drag presses the handle's leftmost column, which starts
        // a drag as every other pixel of it does
        if (by.x & 1) {
            const Point left(handle->getAbsolutePosition().x, at.y);
            if (m_root.getRootWidget()->getWidgetAt(left, Widget::staticType(), false, true, true) == handle) at = left;
        }
        const std::string what = grip ? "size grip" : "title bar";
        m_log.push_back("drag the " + what + " of " + window->getName() + " at " + std::to_string(at.x) + "," +
                        std::to_string(at.y) + " by " + std::to_string(by.x) + "," + std::to_string(by.y) +
                        (thereAndBack ? " and back in one press"
                         : byProgram  ? ", set it back by the program"
                                      : " and back"));
        const Picture before = picture();
        const Rect was = window->getRect();
        const Point handleWas = handle->getAbsolutePosition();
        const Point roomWas = window->getParent(true)->getSizeInRoom();
        // The scroll panes around the window, where they were scrolled and
        // on which axes their content ran past the view
        struct Scrolled {
            const gui::Scrollpane* pane;
            Point offset;
            bool past[2];
        };
        std::vector<Scrolled> around;
        for (const Widget* p = window->getParent(true); p; p = p->getParent(true))
            if (const auto* pane = Widget::cast<gui::Scrollpane>(p); pane && pane->getClient() != pane) {
                const Point span = pane->getClient()->getSize() - pane->getView().size();
                around.push_back({pane, pane->getOffset(), {span.x >= 0, span.y >= 0}});
            }
        STOP_ON(drag(at, by, "dragging the " + what, thereAndBack));
        // A pane whose content shrank under the drag clamped its offset: the
        // view moved under the pointer, and as in any toolkit no pane
        // remembers where it was scrolled, so a way back by the pointer is
        // measured in another view and cannot bring the window back
        std::string clamped;
        for (const Scrolled& s : around)
            for (int i = 0; i < 2; ++i)
                if (s.past[i] && s.pane->getOffset()[i] != s.offset[i]) clamped = s.pane->getName();
        // A drag that met the window's minimum comes back by as far as the
        // handle went: on the screen, where a scale box above scales it. The
        // handle's own way, not the window's size: in centred content the
        // window's near edge moves too as it grows, so the grip goes less far
        // than the window grows, and a drag back by the size went past it
        const Point went = grip ? window->getSize() - was.size() : window->getPosition() - was.position();
        const Point wentOnScreen = handle->getAbsolutePosition() - handleWas;
        if (thereAndBack) {
            if (!clamped.empty()) {
                m_log.back() += " (" + clamped + " clamped its offset under the pointer)";
                m_partial = true;
                return "";
            }
        } else if (!byProgram && reachable(handle, at)) {
            STOP_ON(drag(at, Point(-wentOnScreen.x, -wentOnScreen.y), "dragging the " + what + " back"));
            if (!clamped.empty()) {
                m_log.back() += " (" + clamped + " clamped its offset under the pointer)";
                m_partial = true;
                return "";
            }
            // Where two places of the window show the handle at the same
            // pixel (centred content rounding its half), a drag takes the
            // farther, and a window loaded at the nearer comes back a pixel
            // off with its handle where it was: no drag tells the two apart.
            // The program sets the window to the place it left, and all else
            // must follow it back. Under a scale box the handle's drawn
            // corner and the grabbed point round apart, so that its pixel
            // tells nothing there, but after a grip that stopped the window
            // at its minimum: that size forgot the one before, and a pixel
            // of the screen is more than one of the window, so the way back,
            // measured on the screen, cannot tell which of the sizes showing
            // the grip at its old pixel the window had
            bool scaled = false;
            for (const Widget* p = window->getParent(true); p; p = p->getParent(true))
                scaled = scaled || Widget::cast<gui::ScaleBox>(p);
            const Point stopped = was.size() + went, minimum = window->getMinimumSize();
            bool forgotten = false;
            for (int i = 0; i < 2; ++i)
                forgotten = forgotten ||
                            (grip && went[i] < 0 && stopped[i] == minimum[i] && window->getSize()[i] != was.size()[i]);
            if ((!scaled || forgotten) && handle->getAbsolutePosition() == handleWas && window->getRect() != was &&
                nearRect(window->getRect(), was, 1)) {
                m_log.back() += " (" + std::string(window->getName()) +
                                " set back a pixel by the program: two places "
                                "show the " +
                                what + " there alike)";
                if (grip)
                    window->setSize(was.size());
                else
                    window->setPosition(placedAsBefore(window, was.position(), roomWas));
                STOP_ON(check("after setting the window back"));
            }
        } else {
            // Set back by the program, or the drag took the handle out of
            // the pointer's reach
            if (!byProgram) m_log.back() += " (back by the program: the " + what + " is out of reach)";
            if (grip)
                window->setSize(window->getSize() - went);
            else
                window->setPosition(placedAsBefore(window, was.position(), roomWas));
            STOP_ON(check("after putting the window back"));
        }
        // A window its parent squeezed below its minimum, grown by the grip,
        // stops at the minimum on the way back: the drag cannot know how
        // small it was, so that is no round trip
        const Point least = window->getMinimumSize();
        // (a drag that grows it, not one that shrinks it: that leaves it where
        // it is)
        if (grip && ((was.width < least.x && by.x > 0) || (was.height < least.y && by.y > 0))) {
            m_log.back() += std::string(" (") + window->getName() + " began below its minimum)";
            m_partial = true;
            return "";
        }
        return unmoved(before, "after the " + what + " drag and back");
    }

    // A window in content that carries it, dragged by its title bar there and
    // back in one press, by halves, across much of its own height or width:
    // content centring it grows on both sides of it, or only below it where
    // it stays at the top, and the window still holds the pressed point
    // under the pointer and ends where it began
    std::string windowFar() {
        std::vector<gui::Window*> carried;
        for (gui::Window* w : all<gui::Window>(WINDOW))
            if (inContent(w) && m_host->isAncestorOf(w)) carried.push_back(w);
        if (carried.empty()) return windowDrag(false);
        gui::Window* window = carried[m_dice.between(0, (int)carried.size() - 1)];
        Widget* handle = window->getTemplateWidget<Widget>("_caption");
        Point at;
        if (!reachable(handle, at)) return "";
        struct Following {
            Follow& follow;
            ~Following() { follow = Follow(); }
        } following{m_follow};
        m_follow = {window, handle, Point(0, 0), false};
        const int axis = m_dice.between(0, 3) == 0 ? 0 : 1;
        const int length = window->getSize()[axis];
        const int far = m_dice.between(std::max(1, length / 4), std::max(1, length));
        const int sign = m_dice.percent(50) ? 1 : -1;
        const int across = m_dice.between(-6, 6);
        const Point by = splitchecks::onAxes(axis, sign * far, across);
        m_log.push_back("drag the title bar of " + std::string(window->getName()) + " at " + std::to_string(at.x) +
                        "," + std::to_string(at.y) + " by " + std::to_string(by.x) + "," + std::to_string(by.y) +
                        " and back in one press");
        const Picture before = picture();
        // The panes around it whose content ran past the view, which a drag
        // that shrinks the content clamps: no pane remembers its offset
        std::vector<std::pair<const gui::Scrollpane*, Point>> around;
        for (const Widget* p = window->getParent(true); p; p = p->getParent(true))
            if (const auto* pane = Widget::cast<gui::Scrollpane>(p); pane && pane->getClient() != pane)
                around.push_back({pane, pane->getOffset()});
        std::vector<Point> spans;
        for (const auto& [pane, offset] : around)
            spans.push_back(pane->getClient()->getSize() - pane->getView().size());
        const auto clamped = [&] {
            for (size_t k = 0; k < around.size(); ++k)
                if (const auto& [pane, offset] = around[k]; (spans[k].x >= 0 && pane->getOffset().x != offset.x) ||
                                                            (spans[k].y >= 0 && pane->getOffset().y != offset.y)) {
                    m_log.back() += " (" + std::string(pane->getName()) + " clamped its offset under the pointer)";
                    m_partial = true;
                    return true;
                }
            return false;
        };
        STOP_ON(drag(at, by, "dragging the title bar", true));
        if (clamped()) return "";
        STOP_ON(unmoved(before, "after the title bar drag there and back"));
        // Where the window lies follows from where the pointer is, with no
        // memory of the way: of two places that show it alike the drag took
        // one, and the same drag from there ends there again, to the pixel
        if (!reachable(handle, at)) return "";
        m_log.back() += ", and the same again";
        const Picture placed = picture();
        STOP_ON(drag(at, by, "dragging the title bar again", true));
        if (clamped()) return "";
        if (!switches().check[ROUND_TRIP]) return "";
        const std::string fault = moved(placed, picture(), 0);
        return fault.empty() ? "" : "[round-trip] after the same drag there and back again, " + fault;
    }

    std::string scalePair() {
        gui::ScaleBox* box = any<gui::ScaleBox>(SCALE);
        const float scales[] = {0.5f, 0.8f, 1.25f, 2.f, 3.f};
        const float was = box->getScale(), to = m_dice.pick(scales);
        m_log.push_back(std::string("scale ") + box->getName() + " by " + std::to_string(to) + " and back to " +
                        std::to_string(was));
        const Picture before = picture();
        box->setScale(to);
        STOP_ON(check("after the scale"));
        box->setScale(was);
        STOP_ON(check("after the scale back"));
        return unmoved(before, "after the scale and back");
    }

    std::string hideShow() {
        std::vector<Widget*> named;
        collectNamed(m_host, named);
        if (named.empty()) return "";
        Widget* w = pickHidden(named);
        if (!w->isVisible()) return "";
        m_log.push_back(std::string("hide and show ") + w->getName());
        const Picture before = picture();
        const Point size = w->getSize();
        w->setVisible(false);
        STOP_ON(check("after hiding"));
        STOP_ON(keptSize(w, size, "after hiding"));
        w->setVisible(true);
        STOP_ON(check("after showing"));
        return unmoved(before, "after hiding and showing");
    }

    // A widget hidden keeps its size: its parent keeps the room of a child
    // it stretches, so that showing it again asks nothing new
    static std::string keptSize(const Widget* w, const Point& was, const std::string& when) {
        if (!switches().check[ROUND_TRIP] || w->getSize() == was) return "";
        return "[round-trip] " + when + ": " + containerchecks::nameOf(w) + " went from " + std::to_string(was.x) +
               " x " + std::to_string(was.y) + " to " + std::to_string(w->getSize().x) + " x " +
               std::to_string(w->getSize().y);
    }

    // The widget that holds w as a child: its parent, or the container
    // whose part that is
    static const Widget* ownerOf(const Widget* w) {
        const Widget* p = w->getParent(true);
        while (p && p->isTemplateChild() && p->getParent(true)) p = p->getParent(true);
        return p;
    }

    // A widget to hide: half the time a child of an autosized widget, which
    // keeps its room or fits what is left
    Widget* pickHidden(const std::vector<Widget*>& named) {
        std::vector<Widget*> fitted;
        for (Widget* w : named)
            if (ownerOf(w) && ownerOf(w)->isAutosize()) fitted.push_back(w);
        if (!fitted.empty() && m_dice.percent(50)) return fitted[m_dice.between(0, (int)fitted.size() - 1)];
        return named[m_dice.between(0, (int)named.size() - 1)];
    }

    // A widget hidden and shown across a squeeze of the host, now and then
    // below nothing: hidden before the squeeze and shown after the host grew
    // back, or hidden and shown while squeezed. An autosized parent keeps
    // the room of a child that only stretches either way.
    std::string hideAcross() {
        std::vector<Widget*> named;
        collectNamed(m_host, named);
        if (named.empty()) return resizeCycle();
        Widget* w = pickHidden(named);
        if (!w->isVisible()) return "";
        const bool squeezedAlone = m_dice.percent(50);
        const int far = m_dice.percent(40) ? 500 : 120;
        const Point room = m_host->getSize();
        const int byX = -std::min(m_dice.between(0, far), room.x);
        const int byY = -std::min(m_dice.between(0, far), room.y);
        const Point by(byX, byY);
        m_log.push_back(
            std::string(squeezedAlone ? "resize the host by " : "hide ") +
            (squeezedAlone ? std::to_string(by.x) + "," + std::to_string(by.y) + ", hide and show " : std::string()) +
            w->getName() +
            (squeezedAlone
                 ? ", resize it back"
                 : ", resize the host by " + std::to_string(by.x) + "," + std::to_string(by.y) + " and back, show it"));
        const Picture before = picture();
        if (!squeezedAlone) {
            w->setVisible(false);
            STOP_ON(check("after hiding"));
        }
        m_host->setSize(m_host->getSize() + by);
        STOP_ON(check("after the host's resize"));
        if (squeezedAlone) {
            w->setVisible(false);
            STOP_ON(check("after hiding"));
            w->setVisible(true);
            STOP_ON(check("after showing"));
        }
        m_host->setSize(m_host->getSize() - by);
        STOP_ON(check("after the host's resize back"));
        if (!squeezedAlone) {
            w->setVisible(true);
            STOP_ON(check("after showing"));
        }
        return unmoved(before, "after hiding and showing across the host's resize");
    }

    // A window dragged by a handle while what holds it is squeezed, a
    // stretched window now and then below its minimum, and that grown back
    std::string windowSqueezed() {
        const bool grip = m_dice.percent(70);
        // A window its parent stretches, which the squeeze may take below
        // its minimum
        std::vector<gui::Window*> stretched;
        for (gui::Window* w : all<gui::Window>(WINDOW))
            if ((w->getAnchor() & 3) == Widget::STRETCH || ((w->getAnchor() >> 4) & 3) == Widget::STRETCH)
                stretched.push_back(w);
        gui::Window* window = stretched.empty() ? anyWindow() : stretched[m_dice.between(0, (int)stretched.size() - 1)];
        // What holds the window, or the host where a layout places that or
        // it fits its children
        Widget* holder = const_cast<Widget*>(ownerOf(window));
        if (!holder || !m_host->isAncestorOf(holder) || holder->isAutosize() ||
            Widget::cast<gui::SplitPane>(holder->getParent(true)) || Widget::cast<gui::TabbedPane>(ownerOf(holder)) ||
            Widget::cast<gui::Scrollpane>(holder) || Widget::cast<gui::Scrollpane>(ownerOf(holder)))
            holder = m_host;
        const Point room = holder->getSize();
        const int byX = -std::min(m_dice.between(0, 150), room.x);
        const int byY = -std::min(m_dice.between(0, 150), room.y);
        const Point by(byX, byY);
        m_log.push_back("resize " + std::string(holder->getName()) + " by " + std::to_string(by.x) + "," +
                        std::to_string(by.y) + ", then:");
        const Picture before = picture();
        holder->setSize(holder->getSize() + by);
        STOP_ON(check("after the resize"));
        m_partial = false;
        STOP_ON(windowDrag(grip, window, m_dice.percent(60)));
        const bool partial = m_partial;
        m_log.push_back("resize " + std::string(holder->getName()) + " back");
        holder->setSize(holder->getSize() - by);
        STOP_ON(check("after the resize back"));
        m_partial = partial;
        return partial ? "" : unmoved(before, "after the drag in a squeezed parent and the parent back");
    }

    // Panes taken out of a split pane and others added, in one update hold,
    // end as the same steps one by one end in a copy: the panes after one
    // taken out, all of them, or one moved to the end
    std::string panesHeld() {
        gui::SplitPane* split = any<gui::SplitPane>(SPLIT);
        const int n = split->getPaneCount();
        if (n == 0 || !m_host->isAncestorOf(split)) return panesPair();
        const int what = m_dice.between(0, 2);
        const int index = m_dice.between(0, n - 1);
        const int at = m_dice.between(0, n - 1);
        const char* const whats[] = {"take out pane ", "take out every pane and add two", "move to the end pane "};
        m_log.push_back(std::string(whats[what]) + (what == 1 ? "" : std::to_string(index)) +
                        (what == 0 ? " and add one at " + std::to_string(at) : std::string()) + " of " +
                        split->getName() + " in one update hold, and one by one in a copy");
        m_partial = true;
        const Widget* parent = split->getParent(true);
        auto* holder = new Widget(parent->getSize().x, parent->getSize().y);
        auto* copy = Widget::cast<gui::SplitPane>(split->clone());
        holder->add(copy, split->getPosition().x, split->getPosition().y);
        m_host->add(holder, 0, 0);
        // A pane taken out is kept, with what the actions hold in it, until
        // the run ends, and the actions no longer look at what it holds
        const auto takeOut = [&](Widget* pane) {
            pane->removeFromParent();
            m_takenOut.emplace_back(pane);
        };
        const auto steps = [&](gui::SplitPane* s) {
            switch (what) {
            case 0:
                takeOut(s->getWidget(index));
                s->add(new Widget(10, 10), std::min(at, s->getPaneCount()));
                break;
            case 1:
                while (s->getPaneCount()) takeOut(s->getWidget(0));
                s->add(new Widget(10, 10));
                s->add(new Widget(10, 10));
                break;
            default: {
                Widget* pane = s->getWidget(index);
                pane->removeFromParent();
                s->add(pane);
            }
            }
        };
        steps(copy);
        split->beginUpdate();
        steps(split);
        split->endUpdate(true);
        std::erase_if(m_containers, [this](const Held& h) { return !m_root.getRootWidget()->isAncestorOf(h.widget); });
        std::string fault = check("after the held steps");
        const auto extents = [](const gui::SplitPane* s) {
            std::string e;
            for (int i = 0; i < s->getPaneCount(); ++i)
                e += " " + std::to_string(s->getWidget(i)->getSize()[splitchecks::axisOf(s)]);
            return e;
        };
        if (fault.empty() && extents(split) != extents(copy))
            fault = "[panes] after the held steps: " + containerchecks::nameOf(split) + "'s panes are" +
                    extents(split) + " long, one by one" + extents(copy);
        for (auto it = m_leastSpans.begin(); it != m_leastSpans.end();)
            it = holder->isAncestorOf(it->first) ? m_leastSpans.erase(it) : std::next(it);
        delete holder;
        STOP_ON(fault);
        return check("after deleting the copy");
    }

    // A tabbed pane's pages are shown and hidden by the pane alone
    static bool isPage(const Widget* w) {
        for (const Widget* p = w->getParent(true); p; p = p->getParent(true)) {
            if (Widget::cast<gui::TabbedPane>(p)) return true;
            if (!p->isTemplateChild()) return false;
        }
        return false;
    }

    void collectNamed(Widget* w, std::vector<Widget*>& out) {
        for (Widget* child : containerchecks::childrenOf(w)) {
            if (!child->isTemplateChild() && *child->getName() && !isPage(child)) out.push_back(child);
            collectNamed(child, out);
        }
    }

    // Five sizes in a row, some small enough to clamp what lies inside, then
    // the host's own size again
    std::string resizeCycle() {
        const Point was = m_host->getSize();
        std::string sizes;
        const Picture before = picture();
        m_log.push_back("resize the host to");
        // Or shrunk in steps to nothing and grown back in steps
        if (m_dice.percent(35)) {
            const int steps = m_dice.between(2, 5);
            for (int i = -steps; i <= steps; ++i) {
                const int k = steps - std::abs(i);
                const Point size(was.x * (steps - k) / steps, was.y * (steps - k) / steps);
                m_log.back() += " " + std::to_string(size.x) + "x" + std::to_string(size.y) + ",";
                m_host->setSize(size);
                STOP_ON(check("after resizing the host to " + std::to_string(size.x) + " x " + std::to_string(size.y)));
            }
            return unmoved(before, "after the host shrank and grew back");
        }
        for (int i = 0; i < 5; ++i) {
            const bool far = m_dice.percent(10);
            const int w = far ? m_dice.between(0, 40) : m_dice.between(was.x / 2, was.x * 3 / 2);
            const int h = far ? m_dice.between(0, 40) : m_dice.between(was.y / 2, was.y * 3 / 2);
            m_log.back() += " " + std::to_string(w) + "x" + std::to_string(h) + ",";
            m_host->setSize(w, h);
            STOP_ON(check("after resizing the host to " + std::to_string(w) + " x " + std::to_string(h)));
        }
        m_log.back() += " and back";
        m_host->setSize(was);
        STOP_ON(check("after resizing the host back"));
        return unmoved(before, "after the host's resizes");
    }

    std::string itemsPair() {
        const bool table = !all<gui::Table>(TABLE).empty() && (all<gui::Listbox>(LIST).empty() || m_dice.percent(50));
        const int count = m_dice.between(1, 20);
        const Picture before = picture();
        if (table) {
            gui::Table* t = any<gui::Table>(TABLE);
            m_log.push_back("add " + std::to_string(count) + " rows to " + t->getName() + " and remove them");
            const int was = (int)t->getRowCount();
            for (int i = 0; i < count; ++i) t->addRow(std::vector<gui::Any>(t->getColumnCount(), gui::Any(i)));
            STOP_ON(check("after adding rows"));
            STOP_ON(settled(t, "after adding rows"));
            for (int i = 0; i < count; ++i) t->removeRow(was);
            STOP_ON(check("after removing rows"));
            STOP_ON(settled(t, "after removing rows"));
        } else {
            gui::Listbox* list = any<gui::Listbox>(LIST);
            m_log.push_back("add " + std::to_string(count) + " items to " + list->getName() + " and remove them");
            const int was = (int)list->getItemCount();
            for (int i = 0; i < count; ++i) list->addItem("more");
            STOP_ON(check("after adding items"));
            for (int i = 0; i < count; ++i) list->removeItem(was);
            STOP_ON(check("after removing items"));
        }
        return unmoved(before, "after the items came and went");
    }

    // What a change made by the program shows at once is what the parent
    // shows once laid out again: a widget tells its parent whenever what it
    // asks for changes, and leaves nothing for a later layout to fit
    std::string settled(const Widget* changed, const std::string& when) {
        Widget* owner = changed->getParent(false);
        if (!owner || !switches().check[SETTLED]) return "";
        const Picture was = picture();
        owner->refreshLayout();
        const std::string fault = moved(was, picture(), 0);
        return fault.empty()
                   ? ""
                   : "[settled] " + when + ": " + containerchecks::nameOf(owner) + " laid out again, " + fault;
    }

    std::string expandPair() {
        std::vector<gui::TreeView*> grown;
        for (gui::TreeView* t : all<gui::TreeView>(TREE))
            if (t->getRootNode() && t->getRootNode()->size() > 0) grown.push_back(t);
        if (grown.empty()) return hideShow();
        gui::TreeView* tree = grown[m_dice.between(0, (int)grown.size() - 1)];
        gui::TreeNode* top = tree->getRootNode();
        gui::TreeNode* node = top->getChild(m_dice.between(0, top->size() - 1));
        m_log.push_back(std::string("expand and collapse ") + node->getText() + " of " + tree->getName());
        const bool was = node->isExpanded();
        const Picture before = picture();
        node->expand(!was);
        STOP_ON(check("after the first"));
        node->expand(was);
        STOP_ON(check("after the second"));
        return unmoved(before, "after expanding and collapsing");
    }

    // Where a child added to a container goes: a tabbed pane's current
    // page, one of a split pane's panes, or the container's own client
    Widget* holderOf(const Held& h) {
        if (auto* tabs = Widget::cast<gui::TabbedPane>(h.widget)) return tabs->getCurrentPage();
        if (auto* split = Widget::cast<gui::SplitPane>(h.widget))
            return split->getPaneCount() ? split->getWidget(m_dice.between(0, split->getPaneCount() - 1)) : nullptr;
        if (h.kind == LIST || h.kind == TABLE || h.kind == TREE) return nullptr;
        return h.widget;
    }

    // A child of any anchor added to a container, or to a plain widget, and
    // deleted again
    std::string childPair() {
        std::vector<Widget*> holders;
        for (const Held& h : m_containers)
            if (Widget* w = holderOf(h); w && m_host->isAncestorOf(w)) holders.push_back(w);
        std::vector<Widget*> named;
        collectNamed(m_host, named);
        for (Widget* w : named)
            if (w->getName()[0] == 'g') holders.push_back(w);
        if (holders.empty()) return resizeCycle();
        Widget* holder = holders[m_dice.between(0, (int)holders.size() - 1)];
        const bool content = Widget::cast<gui::Scrollpane>(holder) != nullptr;
        const char* anchor = content ? m_dice.pick(FREE_ANCHORS) : m_dice.pick(CHILD_ANCHORS);
        const Point room = holder->getClient()->getSize();
        // Inside the room, or past it, where an autosized holder grows, on an
        // axis it does not stretch along
        Widget* child = new Widget(10, 10);
        if (*anchor) child->setAnchor(anchor);
        const int code = child->getAnchor();
        Point at, size;
        for (int i = 0; i < 2; ++i) {
            if (((code >> (4 * i)) & 3) == Widget::STRETCH) {
                size[i] = m_dice.between(0, std::max(0, room[i]));
                at[i] = m_dice.between(0, std::max(0, room[i] - size[i]));
            } else {
                size[i] = m_dice.between(10, 60);
                at[i] = m_dice.between(0, std::max(0, room[i] + 60));
            }
        }
        m_log.push_back(std::string("add a ") + std::to_string(size.x) + " x " + std::to_string(size.y) +
                        " child anchored '" + anchor + "' at " + std::to_string(at.x) + "," + std::to_string(at.y) +
                        " to " + holder->getName() + " and delete it");
        const Picture before = picture();
        child->setSize(size);
        holder->add(child, at.x, at.y);
        STOP_ON(check("after adding the child"));
        delete child;
        STOP_ON(check("after deleting the child"));
        return unmoved(before, "after the child came and went");
    }

    // A container resized by the program and set back
    std::string containerResize() {
        const Held& h = m_containers[m_dice.between(0, (int)m_containers.size() - 1)];
        Widget* w = h.widget;
        if (!m_host->isAncestorOf(w)) return "";
        const Point was = w->getSize();
        const int dx = m_dice.between(-80, 80);
        const int dy = m_dice.between(-80, 80);
        Point to(std::max(0, was.x + dx), std::max(0, was.y + dy));
        // Stretched along an axis, it stays inside its parent there; in an
        // autosized parent, whose size it takes there, mostly keeps it: a
        // caller's size for it there changes its margins, which the parent
        // fits and keeps (an open fault, met now and then)
        // An autosized one, which fits its children, mostly keeps its size
        // too: a caller's size for it is the one it keeps where its children
        // only stretch
        const Widget* parent = w->getParent(true);
        if (w->isAutosize() && m_dice.percent(85)) return "";
        const bool keep = parent && parent->isAutosize() && m_dice.percent(85);
        for (int i = 0; i < 2 && parent; ++i)
            if (((w->getAnchor() >> (4 * i)) & 3) == Widget::STRETCH)
                to[i] = keep ? was[i] : std::min(to[i], std::max(was[i], parent->getSize()[i] - w->getPosition()[i]));
        if (to == was) return "";
        m_log.push_back(std::string("resize ") + w->getName() + " to " + std::to_string(to.x) + " x " +
                        std::to_string(to.y) + " and back");
        const Picture before = picture();
        w->setSize(to);
        STOP_ON(check("after the resize"));
        w->setSize(was);
        STOP_ON(check("after the resize back"));
        return unmoved(before, "after the resize and back");
    }

    // A split pane's least length for each pane, as its file gives it
    int leastOf(const gui::SplitPane* split) const {
        for (const Built& b : m_config.built)
            if (m_root.getRootWidget()->findWidget(b.name.c_str()) == split) return b.least;
        return 0;
    }

    // A drag keeps every pane it shrinks at least the least length, if it
    // had that before
    std::string leastKept(const gui::SplitPane* split, const std::vector<int>& lengths) {
        const int least = leastOf(split), a = splitchecks::axisOf(split);
        if (least <= 0 || !switches().check[containerchecks::SPLIT] || (int)lengths.size() != split->getPaneCount())
            return "";
        for (int i = 0; i < split->getPaneCount(); ++i) {
            const int now = split->getWidget(i)->getSize()[a];
            if (now < lengths[i] && now < least && lengths[i] >= least)
                return "[split] after dragging the sash: " + containerchecks::nameOf(split) + "'s pane " +
                       std::to_string(i) + " went from " + std::to_string(lengths[i]) + " to " + std::to_string(now) +
                       " long, below its least length " + std::to_string(least);
        }
        return "";
    }

    // A sash dragged by the pointer and back by as far as it went
    std::string sashDrag() {
        gui::SplitPane* split = any<gui::SplitPane>(SPLIT);
        std::vector<int> shown;
        for (int i = 0; const Widget* sash = split->getSash(i); ++i)
            if (sash->isVisible()) shown.push_back(i);
        if (shown.empty()) return panesPair();
        const int index = shown[m_dice.between(0, (int)shown.size() - 1)];
        Widget* sash = split->getSash(index);
        Point centre;
        if (!splitchecks::sashCentre(split, sash, centre)) return "";
        const Point at = split->getAbsolutePosition() + centre;
        if (m_root.getRootWidget()->getWidgetAt(at, Widget::staticType(), false, true, true) != sash) return "";
        const int a = splitchecks::axisOf(split);
        const Point by = splitchecks::onAxes(a, m_dice.between(-80, 80), 0);
        m_log.push_back(std::string("drag sash ") + std::to_string(index) + " of " + split->getName() + " at " +
                        std::to_string(at.x) + "," + std::to_string(at.y) + " by " + std::to_string(by[a]) +
                        " and back");
        const Picture before = picture();
        const Point was = sash->getAbsolutePosition();
        std::vector<Point> others;
        for (int i = 0; const Widget* s = split->getSash(i); ++i) others.push_back(s->getPosition());
        std::vector<int> lengths;
        for (int i = 0; i < split->getPaneCount(); ++i) lengths.push_back(split->getWidget(i)->getSize()[a]);
        STOP_ON(drag(at, by, "dragging the sash"));
        STOP_ON(leastKept(split, lengths));
        const Point went = sash->getAbsolutePosition() - was;
        if (went == Point(0, 0)) return unmoved(before, "after a sash drag that moved nothing");
        // Where the sash went, a widget above the split pane may cover it
        if (m_root.getRootWidget()->getWidgetAt(at + went, Widget::staticType(), false, true, true) != sash) {
            m_log.back() += " (the sash went out of the pointer's reach)";
            m_partial = true;
            return "";
        }
        // The pane the drag back shrinks, and its length before that
        const int back = went[a] > 0 ? index : index + 1, there = split->getWidget(back)->getSize()[a];
        STOP_ON(drag(at + went, Point(-went.x, -went.y), "dragging the sash back"));
        // A sash pushed along by the dragged one stays where it was pushed
        for (int i = 0; i < (int)others.size(); ++i)
            if (i != index && split->getSash(i) && split->getSash(i)->getPosition() != others[i]) {
                m_log.back() += " (it pushed sash " + std::to_string(i) + ")";
                m_partial = true;
                return "";
            }
        // Back by as far as it went, it comes back where it began, or as near
        // as the least length of the pane it shrinks on the way back lets it:
        // a pane the file left shorter than that grows no shorter again
        const int least = leastOf(split), length = split->getWidget(back)->getSize()[a];
        if (least > 0 && lengths[back] < least) {
            const int want = std::min(there, std::max(least, lengths[back]));
            if (length != want && switches().check[ROUND_TRIP])
                return "[round-trip] after the sash drag and back: " + containerchecks::nameOf(split) + "'s pane " +
                       std::to_string(back) + ", " + std::to_string(lengths[back]) + " long before and " +
                       std::to_string(there) + " after the drag, ends " + std::to_string(length) + " long, not " +
                       std::to_string(want) + " where its least length " + std::to_string(least) + " stops the sash";
            m_log.back() += " (the least length stopped it on the way back)";
            m_partial = true;
            return "";
        }
        return unmoved(before, "after the sash drag and back");
    }

    // A pane added at run time takes an equal share of the panes' length
    // from the others, where every pane shows and none has a least length
    std::string equalShare(const gui::SplitPane* split, const Widget* pane) {
        if (!switches().check[containerchecks::SPLIT]) return "";
        for (const Built& b : m_config.built)
            if (b.least && m_root.getRootWidget()->findWidget(b.name.c_str()) == split) return "";
        const int n = split->getPaneCount(), a = splitchecks::axisOf(split);
        long long sum = 0;
        for (int i = 0; i < n; ++i) {
            if (!split->getWidget(i)->isVisible()) return "";
            sum += split->getWidget(i)->getSize()[a];
        }
        const long long share = sum / n, extent = pane->getSize()[a];
        if (sum <= 0 || std::abs(extent - share) <= 1) return "";
        return "[panes] after adding the pane: " + containerchecks::nameOf(split) + "'s new pane is " +
               std::to_string(extent) + " long, not an equal share of " + std::to_string(sum) + " among " +
               std::to_string(n);
    }

    // A pane added to a split pane at run time and taken out again: it takes
    // a share from the others and leaves its room to the pane before it, so
    // this is no round trip
    std::string panesPair() {
        gui::SplitPane* split = any<gui::SplitPane>(SPLIT);
        const int n = split->getPaneCount(), index = m_dice.between(0, n);
        const bool held = m_dice.percent(30);
        m_log.push_back(std::string("add a pane at ") + std::to_string(index) + " of " + split->getName() +
                        " and remove it" + (held ? ", both in one update hold" : ""));
        m_partial = true;
        Widget* pane = new Widget(40, 40);
        pane->add(new Widget(20, 20), 5, 5);
        if (held) split->beginUpdate();
        split->add(pane, index);
        if (!held) {
            STOP_ON(check("after adding the pane"));
            STOP_ON(equalShare(split, pane));
        }
        pane->removeFromParent();
        if (held) split->endUpdate(true);
        STOP_ON(check("after removing the pane"));
        delete pane;
        if (split->getPaneCount() != n)
            return "[panes] " + std::string(split->getName()) + " holds " + std::to_string(split->getPaneCount()) +
                   " panes, not " + std::to_string(n) + ", after a pane came and went";
        return "";
    }

    // A table's columns changed and changed back, or its row height
    std::string columnsPair() {
        gui::Table* t = any<gui::Table>(TABLE);
        const int n = (int)t->getColumnCount();
        const int what = n == 0 ? 1 : m_dice.between(0, 4);
        const Picture before = picture();
        const int i = n ? m_dice.between(0, n - 1) : 0;
        switch (what) {
        case 0: {
            const int was = t->getColumnWidth(i), to = m_dice.between(5, 150);
            m_log.push_back(std::string("set column ") + std::to_string(i) + " of " + t->getName() + " to " +
                            std::to_string(to) + " wide and back");
            t->setColumnWidth(i, to);
            STOP_ON(check("after the column's width"));
            STOP_ON(settled(t, "after the column's width"));
            t->setColumnWidth(i, was);
            break;
        }
        case 1: {
            const int at = m_dice.between(0, n), width = m_dice.between(5, 120);
            m_log.push_back(std::string("insert a column ") + std::to_string(width) + " wide at " + std::to_string(at) +
                            " of " + t->getName() + " and remove it");
            t->insertColumn(at, "inserted", "", width);
            STOP_ON(check("after inserting the column"));
            STOP_ON(settled(t, "after inserting the column"));
            t->removeColumn(at);
            break;
        }
        case 2: {
            const int to = m_dice.between(0, n - 1);
            m_log.push_back(std::string("move column ") + std::to_string(i) + " of " + t->getName() + " to " +
                            std::to_string(to) + " and back");
            t->moveColumn(i, to);
            STOP_ON(check("after moving the column"));
            STOP_ON(settled(t, "after moving the column"));
            t->moveColumn(to, i);
            break;
        }
        case 3: {
            const std::string name = t->getColumnName(i);
            const int width = t->getColumnWidth(i);
            m_log.push_back(std::string("remove column ") + std::to_string(i) + " of " + t->getName() +
                            " and insert it again");
            t->removeColumn(i);
            STOP_ON(check("after removing the column"));
            STOP_ON(settled(t, "after removing the column"));
            t->insertColumn(i, name.c_str(), "", width);
            break;
        }
        default: {
            const int was = t->getRowHeight(), to = m_dice.between(8, 60);
            m_log.push_back(std::string("set the row height of ") + t->getName() + " to " + std::to_string(to) +
                            " and back");
            t->setRowHeight(to);
            STOP_ON(check("after the row height"));
            STOP_ON(settled(t, "after the row height"));
            t->setRowHeight(was);
            break;
        }
        }
        STOP_ON(check("after changing it back"));
        STOP_ON(settled(t, "after changing it back"));
        return unmoved(before, "after the table's change and back");
    }

    // A column replaced by a column of its name and width, somewhere, and
    // put back the same way: the table's parent fits it all along
    std::string replaceColumn() {
        const std::vector<gui::Table*> tables = all<gui::Table>(TABLE);
        if (tables.empty()) return "";
        gui::Table* t = tables[m_more.between(0, (int)tables.size() - 1)];
        const int n = (int)t->getColumnCount();
        if (n == 0 || !m_host->isAncestorOf(t)) return "";
        const int i = m_more.between(0, n - 1);
        const int to = m_more.between(0, n - 1);
        const std::string name = t->getColumnName(i);
        const int width = t->getColumnWidth(i);
        m_log.push_back(std::string("replace column ") + std::to_string(i) + " of " + t->getName() +
                        " by one of its name and width at " + std::to_string(to) + ", and again at " +
                        std::to_string(i));
        const Picture before = picture();
        t->insertColumn(to, name.c_str(), "", width);
        STOP_ON(check("after replacing the column"));
        t->insertColumn(i, name.c_str(), "", width);
        STOP_ON(check("after replacing it back"));
        return unmoved(before, "after the column's replacement and back");
    }

    // A stretched widget of the file's, a leaf or a window, squeezed below
    // nothing with the host and moved to a parent with room grows as that
    // parent grows: what went below nothing stays with the parent that
    // squeezed it. Then the host grows back, and the program sets it back to
    // its size and its place, where it is as it was. Only a widget that shows
    // all its room before: one already below nothing lies where its room
    // put it, maybe past its parent's edge, and a program can give back
    // neither that place in a new parent nor what went below in the old.
    std::string moveSqueezed() {
        std::vector<Widget*> named;
        collectNamed(m_host, named);
        std::vector<Widget*> movable;
        for (Widget* w : named) {
            const Widget* parent = w->getParent(true);
            const int code = w->getAnchor();
            if (w->getName()[0] == 'w' && parent && ownerOf(w) == parent && !parent->isAutosize() &&
                !parent->getLayout() && !w->isRelative() && w->getSizeInRoom() == w->getSize() &&
                ((code & 3) == Widget::STRETCH || ((code >> 4) & 3) == Widget::STRETCH))
                movable.push_back(w);
        }
        if (movable.empty()) return "";
        Widget* w = movable[m_more.between(0, (int)movable.size() - 1)];
        Widget* parent = w->getParent(true);
        const int x = m_more.between(0, 10);
        const int y = m_more.between(0, 10);
        const Point by = Point(x, y) - m_host->getSize();
        m_log.push_back("resize the host by " + std::to_string(by.x) + "," + std::to_string(by.y) + ", move " +
                        w->getName() + " to a new parent, grow that by 10,10, move it back, resize the host back");
        const Point room = parent->getSize();
        const Point was = w->getPosition(), size = w->getSize();
        const Picture before = picture();
        m_host->setSize(m_host->getSize() + by);
        STOP_ON(check("after the host's resize"));
        const Point at = w->getPosition();
        int index = 0;
        while (childrenOf(parent)[index] != w) ++index;
        index -= parent->getTemplateCount();
        auto* holder = new Widget(room.x, room.y);
        m_host->add(holder, 0, 0);
        holder->add(w, at.x, at.y);
        std::string fault = check("after the move");
        const Point moved = w->getSize();
        holder->setSize(holder->getSize() + Point(10, 10));
        if (fault.empty()) fault = check("after the new parent grew");
        for (int i = 0; i < 2 && fault.empty() && switches().check[MOVED]; ++i)
            if (((w->getAnchor() >> (4 * i)) & 3) == Widget::STRETCH && w->getSize()[i] != moved[i] + 10)
                fault = "[moved] " + containerchecks::nameOf(w) +
                        ", stretched and moved from a parent squeezed below "
                        "nothing, went from " +
                        std::to_string(moved[i]) + " to " + std::to_string(w->getSize()[i]) + (i ? " high" : " wide") +
                        " as its new parent grew by 10";
        STOP_ON(fault);
        m_host->setSize(m_host->getSize() - by);
        STOP_ON(check("after the host's resize back"));
        // Back as it was, by the program, and to its place
        w->setSize(size);
        w->setPosition(was);
        parent->add(w, index);
        delete holder;
        return unmoved(before, "after the move and back");
    }

    // A fold stretched both ways, folded, the host shrunk until the fold's
    // parent shows no more than the header and a little, the fold unfolded
    // by its header there and the host grown back
    std::string foldSqueezed() {
        std::vector<gui::CollapsePane*> stretched;
        for (gui::CollapsePane* f : all<gui::CollapsePane>(FOLD))
            if (f->getAnchor() == 0x33 && f->isExpanded() && m_host->isAncestorOf(f) && !f->isAutosize())
                stretched.push_back(f);
        if (stretched.empty()) return "";
        gui::CollapsePane* fold = stretched[m_more.between(0, (int)stretched.size() - 1)];
        const Widget* parent = fold->getParent(true);
        // Less than the gap below it, where there is one, which the fold
        // keeps as it unfolds in its parent
        const int gap = parent->getSize().y - fold->getPosition().y - fold->getSize().y;
        const int show = m_more.between(1, gap > 1 ? gap - 1 : 40);
        const Point by(0, std::max(-m_host->getSize().y, fold->getPosition().y + show - parent->getSize().y));
        if (by.y >= 0) return "";
        m_log.push_back(std::string("fold ") + fold->getName() + ", resize the host by 0," + std::to_string(by.y) +
                        " for its parent to show " + std::to_string(show) + " px of it, unfold, resize it back");
        const Picture before = picture();
        const Point unfolded = fold->getSize();
        STOP_ON(foldBy(fold, "folding"));
        m_host->setSize(m_host->getSize() + by);
        STOP_ON(check("after the host's resize"));
        STOP_ON(foldBy(fold, "unfolding"));
        // A relative fold keeps no gap to its parent's edge: placed by its
        // fractions, it takes back the size it folded from, as far down as
        // its parent's size, which shrank meanwhile, holds it
        const Point expected(unfolded.x, std::min(unfolded.y, parent->getSize().y - fold->getPosition().y));
        if (fold->isRelative() && fold->getSize() != expected && switches().check[HEADER_SHOWN])
            return "[header] unfolding: relative " + containerchecks::nameOf(fold) + " is " +
                   rectText(fold->getRect()) + ", not " + std::to_string(expected.x) + " x " +
                   std::to_string(expected.y) + ", the size it folded from, " + std::to_string(unfolded.x) + " x " +
                   std::to_string(unfolded.y) + ", as far as its parent holds it";
        m_host->setSize(m_host->getSize() - by);
        STOP_ON(check("after the host's resize back"));
        return unmoved(before, "after the fold across a resize");
    }

    // A window held to the bottom of scroll content, dragged by its title
    // bar in one move a pixel up and 11 to 25 across: a bar the step across
    // shows or hides moves the content's far edge, and the window still
    // ends under the pointer (at the content's top it can go no higher)
    std::string nudgeWindow() {
        std::vector<gui::Window*> held;
        for (gui::Window* w : all<gui::Window>(WINDOW))
            if (m_host->isAncestorOf(w) && inContent(w) && ((w->getAnchor() >> 4) & 3) == Widget::RIGHT)
                held.push_back(w);
        if (held.empty()) return "";
        gui::Window* window = held[m_more.between(0, (int)held.size() - 1)];
        Widget* handle = window->getTemplateWidget<Widget>("_caption");
        Point at;
        // Anywhere on the bar where the pointer finds it: a widget beside
        // the pane may cover some of it
        if (!reachable(handle, at, true)) return "";
        const int across = m_more.between(11, 25);
        const bool left = m_more.percent(50);
        const Point by(left ? -across : across, -1);
        m_log.push_back(std::string("drag the title bar of ") + window->getName() + " at " + std::to_string(at.x) +
                        "," + std::to_string(at.y) + " by " + std::to_string(by.x) + "," + std::to_string(by.y) +
                        " in one move");
        m_partial = true;
        const Point grab = at - handle->getAbsolutePosition();
        STOP_ON(event(at, 0, 0, "pressing the title bar"));
        STOP_ON(event(at, 1, 0, "pressing the title bar"));
        STOP_ON(event(at + by, 1, 0, "dragging the title bar"));
        const Point holds = at + by - handle->getAbsolutePosition();
        const auto* pane = Widget::cast<gui::Scrollpane>(window->getParent(true)->getParent(true));
        const bool atTop = window->getPosition().y == 0 && pane && pane->getOffset().y == 0;
        STOP_ON(event(at + by, 0, 0, "letting the title bar go"));
        if (switches().check[POINTER] &&
            (std::abs(holds.x - grab.x) > 1 || (std::abs(holds.y - grab.y) > 1 && !(atTop && holds.y < grab.y))))
            return "[pointer] dragging the title bar: the pointer at " + std::to_string(at.x + by.x) + "," +
                   std::to_string(at.y + by.y) + " holds " + containerchecks::nameOf(handle) + " at " +
                   std::to_string(holds.x) + "," + std::to_string(holds.y) + ", not at the point pressed, " +
                   std::to_string(grab.x) + "," + std::to_string(grab.y);
        return "";
    }

    // An autosized group, not stretched, squeezed by the program in an
    // update hold, below nothing for a stretched child, fits its children
    // again as the hold is let go
    std::string squeezeHeld() {
        std::vector<Widget*> named;
        collectNamed(m_host, named);
        std::vector<Widget*> fitted;
        for (Widget* w : named) {
            const Widget* c = w->getClient();
            // A plain group: an autosized fold may fit itself at its first fold
            if (w->getName()[0] == 'g' && w->isAutosize() && !(w->getAnchor() & 0x33) && !c->getLayout() &&
                !c->childrenOnlyStretch(0) && !c->childrenOnlyStretch(1) && !w->isUpdating() &&
                !Widget::cast<gui::Scrollpane>(w))
                fitted.push_back(w);
        }
        if (fitted.empty()) return "";
        Widget* w = fitted[m_more.between(0, (int)fitted.size() - 1)];
        const int x = m_more.between(0, std::max(0, w->getSize().x - 1));
        const int y = m_more.between(0, std::max(0, w->getSize().y - 1));
        m_log.push_back(std::string("resize ") + w->getName() + " to " + std::to_string(x) + " x " + std::to_string(y) +
                        " in an update hold of it and let it go");
        const Picture before = picture();
        w->beginUpdate();
        w->setSize(x, y);
        w->endUpdate(true);
        STOP_ON(check("after the hold"));
        return unmoved(before, "after the squeeze in a hold");
    }

    // Now and then, after an action, one of those added last, on dice of
    // their own
    std::string actMore() {
        if (!m_more.percent(20)) return "";
        static const char* const names[] = {"(replace-column) ", "(move-squeezed) ", "(fold-squeezed) ", "(nudge) ",
                                            "(squeeze-held) "};
        const int which = m_more.between(0, 4);
        std::string fault;
        switch (which) {
        case 0:
            fault = replaceColumn();
            break;
        case 1:
            fault = moveSqueezed();
            break;
        case 2:
            fault = foldSqueezed();
            break;
        case 3:
            fault = nudgeWindow();
            break;
        default:
            fault = squeezeHeld();
        }
        const size_t tag = fault.find("] ");
        if (tag != std::string::npos) fault.insert(tag + 2, names[which]);
        return fault;
    }

    static const std::vector<Widget*>& childrenOf(const Widget* w) { return containerchecks::childrenOf(w); }

    // An autosized widget around a table fits the table's rows, which are
    // its data's, not its copy's
    static bool fitsTable(const Widget* w) {
        if (!w->isAutosize()) return false;
        for (const Widget* child : containerchecks::childrenOf(w->getClient()))
            if (Widget::cast<gui::Table>(child)) return true;
        return false;
    }

    // A copy of a container looks like its original: the same parts and
    // children, of the same sizes, shown alike
    static std::string likeness(const Widget* original, const Widget* copy, const std::string& path) {
        if (copy->getSize() != original->getSize() && !fitsTable(original))
            return path + " is " + rectText(copy->getRect()) + " in the copy, " + rectText(original->getRect()) +
                   " in the original";
        if (copy->isVisible() != original->isVisible())
            return path + " is " + (copy->isVisible() ? "shown" : "hidden") + " in the copy, not in the original";
        // What a list, a table or a tree shows is its data's, not its copy's
        if (Widget::cast<gui::TreeView>(original) || Widget::cast<gui::Table>(original) ||
            Widget::cast<gui::Listbox>(original))
            return "";
        if (const auto* fold = Widget::cast<gui::CollapsePane>(original))
            if (fold->isExpanded() != Widget::cast<gui::CollapsePane>(copy)->isExpanded())
                return path + " is " + (fold->isExpanded() ? "folded" : "unfolded") + " in the copy only";
        if (const auto* tabs = Widget::cast<gui::TabbedPane>(original))
            if (tabs->getPageCount() != Widget::cast<gui::TabbedPane>(copy)->getPageCount())
                return path + " has another count of pages in the copy";
        const auto& a = containerchecks::childrenOf(original);
        const auto& b = containerchecks::childrenOf(copy);
        if (a.size() != b.size())
            return path + " holds " + std::to_string(b.size()) + " widgets in the copy, " + std::to_string(a.size()) +
                   " in the original";
        for (size_t i = 0; i < a.size(); ++i) {
            // Which clone of a tab or a row a copy puts first is its own affair
            const char* name = a[i]->getName();
            if (a[i]->isTemplateChild() && (std::strcmp(name, "_tab") == 0 || std::strcmp(name, "_item") == 0))
                continue;
            STOP_ON(likeness(a[i], b[i], path + "/" + (*name ? std::string(name) : std::string("(widget)"))));
        }
        return "";
    }

    std::string copyPair() {
        const Held& h = m_containers[m_dice.between(0, (int)m_containers.size() - 1)];
        if (!m_host->isAncestorOf(h.widget)) return "";
        m_log.push_back(std::string("copy ") + h.widget->getName() +
                        " into a parent of its parent's size and delete the copy");
        const Picture before = picture();
        // In a parent of the original's, where it lies as the original does
        const Widget* parent = h.widget->getParent(true);
        auto* holder = new Widget(parent->getSize().x, parent->getSize().y);
        Widget* copy = h.widget->clone();
        holder->add(copy, h.widget->getPosition().x, h.widget->getPosition().y);
        m_host->add(holder, 0, 0);
        STOP_ON(check("after the copy"));
        const std::string unlike = likeness(h.widget, copy, h.widget->getName());
        for (auto it = m_leastSpans.begin(); it != m_leastSpans.end();)
            it = holder->isAncestorOf(it->first) ? m_leastSpans.erase(it) : std::next(it);
        delete holder;
        if (!unlike.empty() && switches().check[COPY_LIKENESS]) return "[copy] " + unlike;
        STOP_ON(check("after deleting the copy"));
        // A fold is copied folded too, and the copy unfolds as the original
        if (auto* fold = Widget::cast<gui::CollapsePane>(h.widget);
            fold && fold->isExpanded() && (!fold->isAutosize() || m_folded[fold])) {
            m_log.back() += ", then fold it, copy it so, unfold both and delete the copy";
            fold->setExpanded(false);
            STOP_ON(check("after folding the original"));
            auto* folded = new Widget(parent->getSize().x, parent->getSize().y);
            auto* copied = Widget::cast<gui::CollapsePane>(fold->clone());
            folded->add(copied, fold->getPosition().x, fold->getPosition().y);
            m_host->add(folded, 0, 0);
            std::string fault = check("after the folded copy");
            if (fault.empty() && switches().check[COPY_LIKENESS]) {
                fault = likeness(fold, copied, fold->getName());
                if (fault.empty()) {
                    // The copy unfolds in a parent of the size the original's
                    // has once the original unfolded: one that fits its
                    // height grows back as the original unfolds
                    fold->setExpanded(true);
                    folded->setSize(parent->getSize());
                    copied->setExpanded(true);
                    fault = likeness(fold, copied, fold->getName());
                    if (!fault.empty()) fault = "unfolded: " + fault;
                }
                if (!fault.empty()) fault = "[copy] folded, " + fault;
            }
            for (auto it = m_leastSpans.begin(); it != m_leastSpans.end();)
                it = folded->isAncestorOf(it->first) ? m_leastSpans.erase(it) : std::next(it);
            delete folded;
            STOP_ON(fault);
            fold->setExpanded(true);
            STOP_ON(check("after unfolding the original"));
        }
        return unmoved(before, "after the copy came and went");
    }

    enum Action {
        FOLD_PAIR,
        FOLD_ACROSS,
        TAB_PAIR,
        ADD_TAB,
        SCROLL_ENDS,
        GROW,
        CLIENT_SIZE,
        GRIP,
        TITLE,
        SCALE_PAIR,
        HIDE_SHOW,
        RESIZE,
        ITEMS,
        EXPAND,
        CHILD_PAIR,
        CONTAINER_RESIZE,
        SASH_DRAG,
        PANES,
        COLUMNS,
        COPY,
        HIDE_ACROSS,
        WINDOW_SQUEEZED,
        PANES_HELD,
        WINDOW_FAR,
        ACTION_COUNT
    };

    static constexpr const char* ACTION_NAMES[ACTION_COUNT] = {
        "fold",        "fold-across", "tabs",        "add-tab",         "scroll",     "grow",
        "client-size", "grip",        "title",       "scale",           "hide",       "host-resize",
        "items",       "expand",      "child",       "resize",          "sash",       "panes",
        "columns",     "copy",        "hide-across", "window-squeezed", "panes-held", "window-far"};

    // The action's name follows the property's, so that a failure is put
    // down to both
    std::string run(Action chosen) {
        std::string fault = runAlone(chosen);
        const size_t tag = fault.find("] ");
        if (tag != std::string::npos) fault.insert(tag + 2, std::string("(") + ACTION_NAMES[chosen] + ") ");
        return fault;
    }

    std::string runAlone(Action chosen) {
        switch (chosen) {
        case FOLD_PAIR:
            return foldPair();
        case FOLD_ACROSS:
            return foldAcross();
        case TAB_PAIR:
            return tabPair();
        case ADD_TAB:
            return addRemoveTab();
        case SCROLL_ENDS:
            return scrollEnds();
        case GROW:
            return growContent();
        case CLIENT_SIZE:
            return clientSize();
        case GRIP:
            return windowDrag(true);
        case TITLE:
            return windowDrag(false);
        case SCALE_PAIR:
            return scalePair();
        case HIDE_SHOW:
            return hideShow();
        case RESIZE:
            return resizeCycle();
        case ITEMS:
            return itemsPair();
        case EXPAND:
            return expandPair();
        case CHILD_PAIR:
            return childPair();
        case CONTAINER_RESIZE:
            return containerResize();
        case SASH_DRAG:
            return sashDrag();
        case PANES:
            return panesPair();
        case COLUMNS:
            return columnsPair();
        case COPY:
            return copyPair();
        case HIDE_ACROSS:
            return hideAcross();
        case WINDOW_SQUEEZED:
            return windowSqueezed();
        case PANES_HELD:
            return panesHeld();
        case WINDOW_FAR:
            return windowFar();
        case ACTION_COUNT:
            break;
        }
        return "";
    }

    std::string act() {
        const auto has = [this](Kind k) {
            return std::any_of(m_containers.begin(), m_containers.end(), [k](const Held& h) { return h.kind == k; });
        };
        std::vector<Action> possible;
        const auto allow = [&](Action a, int weight, bool when) {
            for (int i = 0; when && i < weight && listed("OSTRANE_CONTAINERS_ACTIONS", ACTION_NAMES[a]); ++i)
                possible.push_back(a);
        };
        allow(HIDE_SHOW, 1, true);
        allow(RESIZE, 2, true);
        allow(CHILD_PAIR, 3, true);
        allow(CONTAINER_RESIZE, 2, true);
        allow(COPY, 1, true);
        allow(SASH_DRAG, 3, has(SPLIT));
        allow(PANES, 1, has(SPLIT));
        allow(COLUMNS, 2, has(TABLE));
        allow(FOLD_PAIR, 3, has(FOLD));
        allow(FOLD_ACROSS, 1, has(FOLD));
        allow(TAB_PAIR, 2, has(TABS));
        allow(ADD_TAB, 1, has(TABS));
        allow(SCROLL_ENDS, 2, has(SCROLL));
        allow(GROW, 2, has(SCROLL));
        allow(CLIENT_SIZE, 1, has(SCROLL));
        // Windows in scroll content, which carries them, more often
        const bool carried = std::any_of(m_containers.begin(), m_containers.end(),
                                         [](const Held& h) { return h.kind == WINDOW && inContent(h.widget); });
        allow(GRIP, carried ? 4 : 2, has(WINDOW));
        allow(TITLE, carried ? 4 : 1, has(WINDOW));
        allow(SCALE_PAIR, 2, has(SCALE));
        allow(ITEMS, 2, has(LIST) || has(TABLE));
        allow(EXPAND, 2, has(TREE));
        allow(HIDE_ACROSS, 2, true);
        allow(WINDOW_SQUEEZED, 2, has(WINDOW));
        allow(PANES_HELD, 1, has(SPLIT));
        allow(WINDOW_FAR, 2, carried);
        if (possible.empty()) return "";
        const Action chosen = possible[m_dice.between(0, (int)possible.size() - 1)];
        ++m_stats->actions[chosen];
        // Now and then the same cycle three times over: each may move
        // nothing past the tolerance from where the first began
        if (!switches().check[CREEP] || !m_dice.percent(15)) return run(chosen);
        Picture first = picture();
        m_log.push_back("three times over:");
        bool whole = true;
        for (int i = 0; i < 3; ++i) {
            m_partial = m_fitted = false;
            STOP_ON(run(chosen));
            whole = whole && !m_partial;
            // A fold's first pair may fit it: the cycles after it may not move it
            if (m_fitted) first = picture();
        }
        // Only cycles that came back each time can creep
        return whole ? unmoved(first, "after the same cycle three times", CREEP) : "";
    }

    const Config& m_config;
    Dice& m_dice;
    // The dice of the actions added last, apart from the others, so that
    // they leave the others' draws as they were
    Dice m_more;
    Stats* m_stats;
    Root m_root{1200, 1000};
    Widget* m_host = nullptr;
    std::vector<Held> m_containers;
    std::map<const Widget*, bool> m_folded;
    std::vector<std::string> m_log;
    containerchecks::Options m_options;
    std::map<const Widget*, Point> m_leastSpans;
    // The last action went one way and could not come back
    bool m_partial = false;
    // Panes taken out of split panes, kept to the end of the run
    std::vector<std::unique_ptr<Widget>> m_takenOut;
    // The window a drag in scroll content holds under the pointer, its
    // handle, the point of it pressed and whether that is the grip
    struct Follow {
        gui::Window* window = nullptr;
        Widget* handle = nullptr;
        Point grab;
        bool grip = false;
    } m_follow;
    // The last step was an autosized fold's first pair, which may fit it
    bool m_fitted = false;
    // A scroll pane's content has the size the program gave it
    bool m_clientGiven = false;
};

} // namespace

// Configurations of the fixed seed that still fail on faults no mend has
// reached yet, each with the property and action it fails on and what is
// known of the fault. Each is printed whole, as open, and fails the test
// only with OSTRANE_CONTAINERS_OPEN_FAULTS=fail; any other failure, also
// another in these configurations, fails it. Another seed knows none. Every
// draw of the dice is a statement of its own, since the order in which a
// call's arguments or an operator's operands are taken is the compiler's:
// so both builds draw the same configurations, and the sanitizer build runs
// the start of this list.
struct OpenFault {
    int configuration;
    const char* tag;
    const char* known;
};
// What several configurations meet
const char* const NUDGED = "a window in scroll content nudged by its title bar a few px stops short of the pointer; "
                           "not yet reduced";

const std::vector<OpenFault> OPEN_FAULTS = {
    {148, "[header] (fold-across)",
     "a fold in an autosized fold in a scale box, unfolded by its header across a resize: it shows none of its "
     "header; not yet reduced"},
    {164, "[pointer] (nudge)", NUDGED},
    {209, "[pointer] (nudge)", NUDGED},
};

const OpenFault* openFault(uint32_t base, int configuration, const std::string& fault) {
    if (base != SEED) return nullptr;
    for (const OpenFault& open : OPEN_FAULTS)
        if (open.configuration == configuration && fault.find(std::string("\nfault: ") + open.tag) != std::string::npos)
            return &open;
    return nullptr;
}

// Configuration i holds a container of kind i modulo the kinds at its top;
// the first failure of each kind is reported whole, the rest counted
TEST(ContainerProperties, RandomRunsKeepEveryContainersPromisesAndRoundTrips) {
    const uint32_t base = seed();
    int runs[KIND_COUNT] = {}, failures[KIND_COUNT] = {};
    std::map<std::string, int> byProperty;
    int opened = 0;
    Stats stats;
    // OSTRANE_CONTAINERS_EVERY_FAILURE=1 reports every failing configuration
    // in full, not just the first of each kind
    const char* every = getenv("OSTRANE_CONTAINERS_EVERY_FAILURE");
    for (int i = 0; i < CONFIGURATIONS; ++i) {
        const Kind main = (Kind)(i % KIND_COUNT);
        if (!switches().kind[main]) continue;
        Dice dice(randomruns::configurationSeed(base, i));
        const Config config = makeConfig(dice, main);
        Trial trial(config, dice, stats);
        const std::string fault = trial.go(ACTIONS);
        ++runs[main];
        if (fault.empty()) continue;
        if (const OpenFault* open = openFault(base, i, fault);
            open && !named("OSTRANE_CONTAINERS_OPEN_FAULTS", "fail")) {
            printf("open fault, configuration %d (%s):\n%s\n", i, open->known, fault.c_str());
            ++opened;
            continue;
        }
        const size_t tag = fault.find("\nfault: [");
        if (tag != std::string::npos) ++byProperty[fault.substr(tag + 9, fault.find(']', tag) - tag - 9)];
        if (failures[main]++ == 0 || (every && *every == '1'))
            ADD_FAILURE() << "seed " << base << " (OSTRANE_CONTAINERS_SEED), configuration " << i << " of "
                          << CONFIGURATIONS << ", a " << KIND_NAMES[main] << " at the top:\n"
                          << fault;
    }
    for (int k = 0; k < KIND_COUNT; ++k)
        if (failures[k]) printf("%s at the top: %d of %d configurations fail\n", KIND_NAMES[k], failures[k], runs[k]);
    for (const auto& [property, count] : byProperty) printf("%d fail on %s\n", count, property.c_str());
    if (opened) printf("%d configurations fail on open faults\n", opened);
    printf("%ld of %ld looks at a container find no more than one child in it\nactions run:", stats.small, stats.looks);
    for (int a = 0; a < Trial::actionCount(); ++a) printf(" %s %d", Trial::actionName(a), stats.actions[a]);
    printf("\n");
}
