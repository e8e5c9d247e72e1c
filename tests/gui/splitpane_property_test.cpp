// A split pane in each kind of container a game puts one in, put through long
// seeded runs of what a user and a program do to it: panes hidden and shown,
// folds by the header, the container shrunk and grown back (also far past
// what the panes can give), sashes dragged, panes added (after the others,
// where chosen, or among them) and taken away. After every step its layout
// holds; a step that undoes another leaves everything where it was; a pane
// keeps room unless a drag took it; a dragged sash follows the pointer; a
// resize moves the sashes by its mode alone; and a pane taken away gives its
// room to its neighbour and moves nothing else.
//
// The seed is fixed; OSTRANE_SPLITPANE_SEED runs the same test on another.
// OSTRANE_SPLITPANE_FEATURES names the generated features to use, separated
// by commas ("none", or "-name" for all but that one): each one reaches a
// part of the split pane the others leave alone, and this shows which one a
// failure needs.
#include "gui/button.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/window.h"
#include "output.h"
#include "splitpanechecks.h"

#include "randomruns.h"
#include "sanitized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using gui::CollapsePane;
using gui::Root;
using gui::SplitPane;
using gui::Widget;
using splitchecks::onAxes;
using splitchecks::rectText;

namespace {

constexpr uint32_t SEED = 0x5a5e5eed;
// Under the sanitizers the first 500, which with the other gui tests run every
// line of the engine the 5000 run
constexpr int CONFIGURATIONS = runLength(5000, 500);
constexpr int MOST_FAILURES = 5;
constexpr int MOST_PANES = 8;
// A header this high above a fold's client; a grip this big past a window's
const int HEADER = 20, GRIP = 10;

// What the generator may use beyond plain panes in plain split panes. The
// dice are thrown for each feature whether it is on or not, so that a run
// without one differs from a run with all of them only where it is used.
enum Feature { SEVERAL_SASHES, PLACED_SASHES, CLIENT_SASH, PART_SASH, MIN, THICK_SASHES, ADD_AT, CLAMP, FEATURES };

const struct {
    Feature feature;
    const char* name;
    const char* what;
} FEATURE_NAMES[] = {
    {SEVERAL_SASHES, "sashes", "several \"_sash\" parts, some after the other parts"},
    {PLACED_SASHES, "placed", "\"_sash\" parts offset along or across, shorter or longer, or anchored"},
    {CLIENT_SASH, "clientsash", "a \"_sash\" part inside the \"_client\" part"},
    {PART_SASH, "partsash", "a \"_sash\" part inside a part other than \"_client\""},
    {MIN, "min", "a \"min\" attribute, also one that cannot be met"},
    {THICK_SASHES, "thick", "sashes 9 to 20 px thick"},
    {ADD_AT, "addat", "panes added at a chosen place along the axis, or inserted at an index"},
    {CLAMP, "clamp", "the container shrunk far enough to clamp the panes, and grown back"},
};

unsigned featuresOn() {
    const char* given = getenv("OSTRANE_SPLITPANE_FEATURES");
    unsigned all = (1u << FEATURES) - 1;
    if (!given || !*given) return all;
    unsigned on = 0;
    bool only = false;
    std::string list = given;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(at, end - at);
        at = end + 1;
        const bool off = !name.empty() && name[0] == '-';
        if (off) name.erase(0, 1);
        if (name.empty()) continue;
        if (name == "none" || name == "all") {
            only = true;
            on = name == "all" ? all : 0;
            continue;
        }
        bool known = false;
        for (const auto& f : FEATURE_NAMES)
            if (name == f.name) {
                known = true;
                if (off) {
                    if (!only) on = all;
                    on &= ~(1u << f.feature);
                } else
                    on |= 1u << f.feature;
                only = true;
            }
        if (!known) ADD_FAILURE() << "OSTRANE_SPLITPANE_FEATURES names no feature \"" << name << "\"";
    }
    return on;
}

bool featureOn(Feature f) {
    static const unsigned on = featuresOn();
    return on & (1u << f);
}

std::string featuresText() {
    std::string on, off;
    for (const auto& f : FEATURE_NAMES) (featureOn(f.feature) ? on : off) += std::string(" ") + f.name;
    return "features on:" + (on.empty() ? std::string(" none") : on) + (off.empty() ? "" : "; off:" + off);
}

uint32_t seed() { return randomruns::seed("OSTRANE_SPLITPANE_SEED", SEED); }

using randomruns::Dice;

// ---- configurations ----

enum class Container { PLAIN, FOLD, FOLD_IN_TAB, OUTER_SPLIT, WINDOW };

const struct {
    Container kind;
    const char* name;
} CONTAINERS[] = {
    {Container::PLAIN, "a plain widget it stretches with"},
    {Container::FOLD, "an autosized fold whose client it is, in a plain widget"},
    {Container::FOLD_IN_TAB, "an autosized fold whose client it is, on a tabbed pane's page"},
    {Container::OUTER_SPLIT, "a pane of an outer split pane"},
    {Container::WINDOW, "a window resized by its grip"},
};

const char* const RESIZE[] = {"proportional", "first", "last"};
const char* const FOLD_ANCHORS[] = {"", "lr", "lrt", "tb", "lrtb"};
const char* const SASH_ANCHORS[] = {"", "r", "b", "rb", "lr", "tb", "rtb", "lrtb"};

// Where a "_sash" part lies in the split pane's template
enum class SashPlace { FIRST, AFTER, CLIENT, OTHER_PART };
const char* const SASH_PLACES[] = {"first among the parts", "after the other parts", "inside \"_client\"",
                                   "inside another part"};

struct SashPart {
    SashPlace place = SashPlace::FIRST;
    Point at, size;
    const char* anchor = "";
};

struct Config {
    Container container = Container::PLAIN;
    int axis = 0, resize = 0, sash = 1, across = 100, min = 0;
    // Along a split pane with no panes
    int emptyLength = 100;
    std::vector<int> extents;
    std::vector<SashPart> sashParts;
    std::vector<bool> hidden;
    bool hideAfterLoading = false;
    // The panes go into a "_client" part of the split pane, as big as it or
    // inset by this much on every side, the split pane as much bigger
    bool clientPart = false;
    int clientInset = 0;
    const char* foldAnchor = "";
    // An outer split pane: its axis, mode, sash, and its other panes' extents around ours at `index`
    int outerAxis = 0, outerResize = 0, outerSash = 1, index = 0;
    std::vector<int> outerExtents;

    bool folds() const { return container == Container::FOLD || container == Container::FOLD_IN_TAB; }
    int length() const {
        int sum = 0;
        for (int e : extents) sum += e;
        return extents.empty() ? emptyLength : sum + ((int)extents.size() - 1) * sash;
    }
    bool partsIn(SashPlace place) const {
        return std::any_of(sashParts.begin(), sashParts.end(), [&](const SashPart& p) { return p.place == place; });
    }
    int inset() const { return clientPart ? clientInset : 0; }
    // The split pane: the panes and their sashes in its client, and the
    // client's inset all round
    Point size() const { return onAxes(axis, length() + 2 * inset(), across + 2 * inset()); }
};

Config makeConfig(Dice& dice) {
    Config c;
    c.container = CONTAINERS[dice.between(0, 4)].kind;
    c.axis = dice.between(0, 1);
    c.resize = dice.between(0, 2);
    c.sash = dice.between(1, 8);
    const bool thick = dice.percent(30);
    const int thickness = dice.between(9, 20);
    if (thick && featureOn(THICK_SASHES)) c.sash = thickness;
    c.across = dice.between(20, 160);
    // Most runs look at two panes or more, where the sashes are
    const bool few = dice.percent(12);
    const int n = few ? dice.between(0, 1) : dice.between(2, 6);
    c.emptyLength = dice.between(1, 200);
    for (int i = 0; i < n; ++i) {
        c.extents.push_back(dice.percent(15) ? dice.between(1, 4) : dice.between(1, 200));
        c.hidden.push_back(dice.percent(30));
    }
    const bool hasMin = dice.percent(40), bigMin = dice.percent(15);
    const int min = bigMin ? dice.between(100, 65536) : dice.between(1, 60);
    if (hasMin && featureOn(MIN)) c.min = min;
    c.hideAfterLoading = dice.percent(50);
    c.clientPart = !c.folds() && dice.percent(25);
    c.foldAnchor = FOLD_ANCHORS[dice.between(0, 4)];
    c.outerAxis = dice.between(0, 1);
    c.outerResize = dice.between(0, 2);
    c.outerSash = dice.between(1, 8);
    const int outer = dice.between(2, 3);
    c.index = dice.between(0, outer - 1);
    for (int i = 0; i < outer; ++i) c.outerExtents.push_back(i == c.index ? 0 : dice.between(1, 200));
    if (c.clientPart && dice.percent(50)) c.clientInset = dice.between(1, 10);

    // The sash parts: one first among the parts unless asked otherwise
    const int parts = dice.percent(40) ? dice.between(2, 3) : 1;
    for (int k = 0; k < 3; ++k) {
        SashPart part;
        const int place = dice.between(0, 3);
        const bool placed = dice.percent(50);
        const int along = dice.between(-5, 60), acrossAt = dice.between(-10, 20), length = dice.between(-30, 30);
        const int anchor = dice.between(0, 7);
        part.size = onAxes(c.axis, c.sash, c.across);
        if (k >= parts || (k > 0 && !featureOn(SEVERAL_SASHES))) continue;
        if (k > 0) part.place = SashPlace::AFTER;
        if (place == 2 && c.clientPart && featureOn(CLIENT_SASH)) part.place = SashPlace::CLIENT;
        if (place == 3 && featureOn(PART_SASH)) part.place = SashPlace::OTHER_PART;
        if (placed && featureOn(PLACED_SASHES)) {
            part.at = onAxes(c.axis, along, acrossAt);
            part.size = onAxes(c.axis, c.sash, std::max(1, c.across + length));
            part.anchor = SASH_ANCHORS[anchor];
        }
        c.sashParts.push_back(part);
    }
    return c;
}

std::string listed(const std::vector<int>& extents, const std::vector<bool>& hidden, int ours = -1) {
    std::string s;
    for (size_t i = 0; i < extents.size(); ++i)
        s += (i ? ", " : "") + ((int)i == ours ? std::string("ours") : std::to_string(extents[i])) +
             (i < hidden.size() && hidden[i] ? " (hidden)" : "");
    return s;
}

std::string describe(const Config& c) {
    std::string s = "container: " + std::string(CONTAINERS[(int)c.container].name) + "; " +
                    (c.axis ? "vertical" : "horizontal") + ", resize " + RESIZE[c.resize] + ", panes " +
                    listed(c.extents, c.hidden) + (c.hideAfterLoading ? " hidden by setVisible after loading" : "") +
                    "; sashes " + std::to_string(c.sash) + " px; " + std::to_string(c.across) + " px across";
    if (c.extents.empty()) s += "; " + std::to_string(c.emptyLength) + " px along";
    if (c.min) s += "; min " + std::to_string(c.min);
    for (const SashPart& part : c.sashParts)
        s += std::string("; a \"_sash\" part ") + SASH_PLACES[(int)part.place] + " at " +
             rectText(Rect(part.at, part.size)) +
             (*part.anchor ? " anchored \"" + std::string(part.anchor) + "\"" : "");
    if (c.clientPart)
        s += "; the panes in a client part" +
             (c.clientInset ? " inset by " + std::to_string(c.clientInset) + " px" : std::string());
    if (c.folds()) s += "; the fold anchored \"" + std::string(c.foldAnchor) + "\"";
    if (c.container == Container::OUTER_SPLIT)
        s += std::string("; the outer split pane ") + (c.outerAxis ? "vertical" : "horizontal") + ", resize " +
             RESIZE[c.outerResize] + ", panes " + listed(c.outerExtents, {}, c.index) + ", sashes " +
             std::to_string(c.outerSash) + " px";
    return s;
}

// ---- the gui file ----

std::string rectAttribute(const Point& p, const Point& s) { return " rect=\"" + rectText(Rect(p, s)) + "\""; }

std::string splitAttributes(int axis, int resize, int min = 0) {
    return std::string(" orientation=\"") + (axis ? "vertical" : "horizontal") + "\" resize=\"" + RESIZE[resize] +
           "\"" + (min ? " min=\"" + std::to_string(min) + "\"" : "");
}

std::string sashParts(const Config& c, SashPlace place) {
    std::string text;
    for (const SashPart& part : c.sashParts)
        if (part.place == place)
            text += "<widget name=\"_sash\"" + (*part.anchor ? " anchor=\"" + std::string(part.anchor) + "\"" : "") +
                    rectAttribute(part.at, part.size) + "/>";
    return text;
}

// Our split pane's parts: its sashes, the client part when asked, inset on
// every side, and a part over it all that the pointer passes through
std::string ourParts(const Config& c) {
    const Point size = c.size();
    std::string parts = sashParts(c, SashPlace::FIRST);
    if (c.clientPart)
        parts += "<widget name=\"_client\" anchor=\"lrtb\"" +
                 rectAttribute(Point(c.inset(), c.inset()), size - Point(2 * c.inset(), 2 * c.inset())) + ">" +
                 sashParts(c, SashPlace::CLIENT) + "</widget>";
    if (c.partsIn(SashPlace::OTHER_PART))
        parts += "<widget name=\"_frame\" tangible=\"0\" anchor=\"lrtb\"" + rectAttribute(Point(), size) + ">" +
                 sashParts(c, SashPlace::OTHER_PART) + "</widget>";
    return parts + sashParts(c, SashPlace::AFTER);
}

std::string ourTemplate(const Config& c) {
    return "<template name=\"split\" class=\"SplitPane\"" + rectAttribute(Point(), c.size()) + ">" + ourParts(c) +
           "</template>";
}

// The outer split pane's template: a sash part
std::string splitTemplate(const char* name, int axis, int sash, const Point& size) {
    const std::string parts =
        "<widget name=\"_sash\"" + rectAttribute(Point(), onAxes(axis, sash, size[1 - axis])) + "/>";
    return "<template name=\"" + std::string(name) + "\" class=\"SplitPane\"" + rectAttribute(Point(), size) + ">" +
           parts + "</template>";
}

// The panes one after another in the client, which holds them exactly
std::string paneElements(const Config& c) {
    std::string text;
    int at = 0;
    for (size_t i = 0; i < c.extents.size(); ++i) {
        text += "<widget name=\"p" + std::to_string(i) + "\"" +
                rectAttribute(onAxes(c.axis, at, 0), onAxes(c.axis, c.extents[i], c.across)) +
                (c.hidden[i] && !c.hideAfterLoading ? " visible=\"0\"" : "") + "/>";
        at += c.extents[i] + c.sash;
    }
    return text;
}

std::string splitElement(const Config& c, const Point& at, const char* anchor) {
    return "<widget template=\"split\" name=\"split\"" + splitAttributes(c.axis, c.resize, c.min) +
           (*anchor ? " anchor=\"" + std::string(anchor) + "\"" : "") + rectAttribute(at, c.size()) + ">" +
           paneElements(c) + "</widget>";
}

std::string foldTemplate(const Config& c) {
    const Point size = c.size();
    return "<template name=\"fold\" class=\"CollapsePane\" autosize=\"1\"" +
           rectAttribute(Point(), size + Point(0, HEADER)) +
           "><widget name=\"_header\" class=\"Button\" anchor=\"lr\"" + rectAttribute(Point(), Point(size.x, HEADER)) +
           "/><widget name=\"_client\" class=\"SplitPane\" autosize=\"1\" anchor=\"lrtb\"" +
           splitAttributes(c.axis, c.resize, c.min) + rectAttribute(Point(0, HEADER), size) + ">" + ourParts(c) +
           "</widget></template>";
}

std::string foldElement(const Config& c) {
    return "<widget template=\"fold\" name=\"fold\"" +
           (*c.foldAnchor ? " anchor=\"" + std::string(c.foldAnchor) + "\"" : std::string()) +
           rectAttribute(Point(5, 5), c.size() + Point(0, HEADER)) + ">" + paneElements(c) + "</widget>";
}

std::string guiFile(const Config& c) {
    std::string text = "<gui><skin name=\"default\"/>";
    const Point size = c.size();
    const Point host = Point(10, 10);
    switch (c.container) {
    case Container::PLAIN:
        text += ourTemplate(c) + "<widget name=\"host\"" + rectAttribute(host, size) + ">" +
                splitElement(c, Point(), "lrtb") + "</widget>";
        break;
    case Container::FOLD:
    case Container::FOLD_IN_TAB: {
        const Point around = size + Point(50, HEADER + 50);
        text += foldTemplate(c) + "<widget name=\"host\"" + rectAttribute(host, around) + ">";
        if (c.container == Container::FOLD_IN_TAB)
            text += "<widget class=\"TabbedPane\" name=\"tabs\" anchor=\"lrtb\"" + rectAttribute(Point(), around) +
                    "><widget name=\"page\" anchor=\"lrtb\"" + rectAttribute(Point(), around) + ">" + foldElement(c) +
                    "</widget></widget>";
        else
            text += foldElement(c);
        text += "</widget>";
        break;
    }
    case Container::OUTER_SPLIT: {
        // Our split pane runs along the outer one's axis for as long as it is along or across its own
        const int oa = c.outerAxis, ours = size[oa], across = size[1 - oa];
        int length = 0;
        for (size_t i = 0; i < c.outerExtents.size(); ++i)
            length += ((int)i == c.index ? ours : c.outerExtents[i]) + (i ? c.outerSash : 0);
        const Point outer = onAxes(oa, length, across);
        text += ourTemplate(c) + splitTemplate("outer", oa, c.outerSash, outer) + "<widget name=\"host\"" +
                rectAttribute(host, outer) + "><widget template=\"outer\" name=\"outer\" anchor=\"lrtb\"" +
                splitAttributes(oa, c.outerResize) + rectAttribute(Point(), outer) + ">";
        int at = 0;
        for (size_t i = 0; i < c.outerExtents.size(); ++i) {
            if ((int)i == c.index)
                text += splitElement(c, onAxes(oa, at, 0), "");
            else
                text += "<widget" + rectAttribute(onAxes(oa, at, 0), onAxes(oa, c.outerExtents[i], across)) + "/>";
            at += ((int)i == c.index ? ours : c.outerExtents[i]) + c.outerSash;
        }
        text += "</widget></widget>";
        break;
    }
    case Container::WINDOW: {
        // The grip sits past the client's corner, where no sash can be
        const Point window = size + Point(GRIP, GRIP);
        text += ourTemplate(c) + "<template name=\"window\" class=\"Window\"" + rectAttribute(Point(), window) +
                "><widget name=\"_client\" anchor=\"lrtb\"" + rectAttribute(Point(), size) +
                "/><widget name=\"_sizebr\" anchor=\"rb\"" + rectAttribute(size, Point(GRIP, GRIP)) +
                "/></template><widget template=\"window\" name=\"window\" minimum=\"1 1\"" +
                rectAttribute(host, window) + ">" + splitElement(c, Point(), "lrtb") + "</widget>";
        break;
    }
    }
    return text + "</gui>";
}

// ---- what the panes look like ----

// Every rectangle a round trip must leave in place: panes and shown sashes in
// the split pane's coordinates, the split pane and the fold on the screen
struct Picture {
    std::vector<std::string> names;
    std::vector<Rect> panes, sashes;
    std::vector<bool> shown;
    Rect split, fold;
    bool hasFold = false;

    std::string text() const {
        std::string s = "on the screen, split pane " + rectText(split);
        if (hasFold) s += ", fold " + rectText(fold);
        s += "; in the split pane, panes";
        for (size_t i = 0; i < panes.size(); ++i)
            s += (i ? ", " : " ") + names[i] + (shown[i] ? "" : " (hidden)") + " " + rectText(panes[i]);
        s += "; sashes";
        for (size_t i = 0; i < sashes.size(); ++i) s += (i ? ", " : " ") + rectText(sashes[i]);
        return s;
    }
};

bool nearRect(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
           std::abs(a.height - b.height) <= 1;
}

// What moved by more than a pixel between two pictures of the same panes
std::string moved(const Picture& was, const Picture& now) {
    const auto went = [](const std::string& what, const Rect& a, const Rect& b) {
        return what + " went from " + rectText(a) + " to " + rectText(b);
    };
    if (!nearRect(was.split, now.split)) return went("the split pane", was.split, now.split);
    if (was.hasFold && !nearRect(was.fold, now.fold)) return went("the fold", was.fold, now.fold);
    if (was.panes.size() != now.panes.size() || was.sashes.size() != now.sashes.size())
        return "the split pane holds " + std::to_string(now.panes.size()) + " panes and " +
               std::to_string(now.sashes.size()) + " shown sashes, not " + std::to_string(was.panes.size()) + " and " +
               std::to_string(was.sashes.size());
    for (size_t i = 0; i < was.panes.size(); ++i)
        if (!nearRect(was.panes[i], now.panes[i])) return went("pane " + was.names[i], was.panes[i], now.panes[i]);
    for (size_t i = 0; i < was.sashes.size(); ++i)
        if (!nearRect(was.sashes[i], now.sashes[i]))
            return went("sash " + std::to_string(i), was.sashes[i], now.sashes[i]);
    return "";
}

// How far a split pane's panes let it shrink along its axis with none of
// them needing to go below nothing, by its mode. The first and last modes
// may hand the change to the first or last pane or to the first or last one
// shown; proportional ones to all of the panes or to those shown.
int shrinkRoom(const SplitPane* split, int resize) {
    const int a = splitchecks::axisOf(split), n = split->getPaneCount();
    if (n == 0) return split->getSize()[a] - 1;
    std::vector<int> extents;
    int firstShown = -1, lastShown = -1, all = 0, shown = 0;
    for (int i = 0; i < n; ++i) {
        const Widget* pane = split->getWidget((unsigned)i);
        extents.push_back(pane->getSize()[a]);
        all += extents[i];
        if (!pane->isVisible()) continue;
        if (firstShown < 0) firstShown = i;
        lastShown = i;
        shown += extents[i];
    }
    int room = all;
    if (resize == SplitPane::FIRST)
        room = std::min(extents[0], firstShown < 0 ? extents[0] : extents[firstShown]);
    else if (resize == SplitPane::LAST)
        room = std::min(extents[n - 1], lastShown < 0 ? extents[n - 1] : extents[lastShown]);
    else if (firstShown >= 0)
        room = std::min(all, shown);
    return room - 1;
}

// ---- one configuration's run ----

#define STOP_ON(fault)                                                                                                 \
    do {                                                                                                               \
        if (std::string stop_ = (fault); !stop_.empty()) return stop_;                                                 \
    } while (0)

class Trial {
public:
    Trial(const Config& config, Dice& dice) : m_config(config), m_dice(dice) {}

    // Empty when every step held, else what failed and where
    std::string go(int actions) {
        std::string fault = load();
        for (int i = 0; i < actions && fault.empty(); ++i) fault = act();
        if (fault.empty()) return "";
        std::string report = describe(m_config) + "\nactions:";
        for (size_t i = 0; i < m_log.size(); ++i)
            report += "\n  " + std::to_string(i) + ". " + m_log[i] + (i + 1 == m_log.size() ? "   <- fails" : "");
        return report + "\nfault: " + fault + "\nbefore: " + m_before.text() + "\nafter:  " + picture().text();
    }

private:
    struct Pane {
        Widget* widget;
        std::string name;
        // A drag or a new pane may have taken its room since it last had any
        bool squeezed;
    };

    int axis() const { return m_config.axis; }
    int extentOf(const Widget* w) const { return w->getSize()[axis()]; }

    Picture picture() const {
        Picture p;
        if (!m_split) return p;
        p.split = m_split->getAbsoluteRect();
        p.hasFold = m_fold != nullptr;
        if (m_fold) p.fold = m_fold->getAbsoluteRect();
        for (const Pane& pane : m_panes) {
            Rect r;
            splitchecks::rectInSplit(m_split, pane.widget, r);
            p.names.push_back(pane.name);
            p.panes.push_back(r);
            p.shown.push_back(pane.widget->isVisible());
        }
        for (int i = 0; i + 1 < (int)m_panes.size(); ++i)
            if (const Widget* sash = m_split->getSash(i)) p.sashes.push_back(sash->getRect());
        return p;
    }

    // ---- checks ----

    std::string layout(const std::string& when) const {
        const std::string fault = splitchecks::splitPaneFault(m_split);
        return fault.empty() ? "" : "the layout " + when + ": " + fault;
    }

    std::string unmoved(const std::string& when) const {
        const std::string fault = moved(m_before, picture());
        return fault.empty() ? "" : when + ", " + fault;
    }

    // The split pane lists the panes this run gave it, in order
    std::string listsOurPanes() const {
        const int n = m_split->getPaneCount();
        bool same = n == (int)m_panes.size();
        for (int i = 0; same && i < n; ++i) same = m_split->getWidget((unsigned)i) == m_panes[i].widget;
        if (same) return "";
        return "the split pane lists " + std::to_string(n) + " panes, not the " + std::to_string(m_panes.size()) +
               " it was given in order";
    }

    // A shown pane has room unless a drag or a new pane took it
    std::string room() {
        for (Pane& pane : m_panes) {
            if (extentOf(pane.widget) > 0)
                pane.squeezed = false;
            else if (pane.widget->isVisible() && !pane.squeezed)
                return "pane " + pane.name + " is shown with " + std::to_string(extentOf(pane.widget)) +
                       " px along, and no drag or new pane took its room";
        }
        return "";
    }

    // Panes that lost room in a drag or to a new pane
    void markSqueezed(const std::vector<int>& before) {
        for (size_t i = 0; i < m_panes.size() && i < before.size(); ++i)
            if (extentOf(m_panes[i].widget) < before[i]) m_panes[i].squeezed = true;
    }

    std::vector<int> extents() const {
        std::vector<int> e;
        for (const Pane& pane : m_panes) e.push_back(extentOf(pane.widget));
        return e;
    }

    // ---- loading ----

    std::string load() {
        m_log.push_back("load");
        Widget* first = nullptr;
        const std::string printed = captureOutput([&] { first = m_root.parse(guiFile(m_config).c_str()); });
        if (printed != "Loading gui\n") return "loading printed " + printed + "for the file:\n" + guiFile(m_config);
        m_fold = m_root.getWidget<CollapsePane>("fold");
        m_split = m_fold ? Widget::cast<SplitPane>(m_fold->getClient()) : m_root.getWidget<SplitPane>("split");
        m_outer = m_root.getWidget<SplitPane>("outer");
        m_host = m_root.getNamedWidget("host");
        m_window = m_root.getWidget<gui::Window>("window");
        if (!first || !m_split || (m_config.folds() && !m_fold) || (!m_host && !m_window) ||
            m_split->getPaneCount() != (int)m_config.extents.size())
            return "the gui file did not load as written:\n" + guiFile(m_config);
        for (int i = 0; i < (int)m_config.extents.size(); ++i)
            m_panes.push_back({m_split->getWidget((unsigned)i), "p" + std::to_string(i), false});
        m_before = picture();
        STOP_ON(listsOurPanes());
        STOP_ON(layout("after loading"));
        STOP_ON(room());
        if (m_config.hideAfterLoading) {
            std::string which;
            for (size_t i = 0; i < m_panes.size(); ++i)
                if (m_config.hidden[i]) {
                    which += " " + m_panes[i].name;
                    m_panes[i].widget->setVisible(false);
                }
            m_log.push_back("hide" + (which.empty() ? " none" : which) + " by setVisible");
            STOP_ON(layout("after hiding"));
            STOP_ON(unmoved("hiding"));
        }
        return "";
    }

    // ---- actions ----

    enum Action {
        TOGGLE,
        FOLD_PAIR,
        SHRINK_GROW,
        HIDDEN_ACROSS,
        CLAMP_CYCLE,
        DRAG,
        ADD,
        ADD_TO_FOLD,
        REMOVE,
        DELETE,
        FOLD_REMOVE
    };

    // How far the container can shrink along the split pane's axis with nothing clamped
    int shrinkRoomAlong() const {
        const int a = axis();
        int room = shrinkRoom(m_split, m_config.resize);
        if (m_outer && m_config.outerAxis == a) room = std::min(room, shrinkRoom(m_outer, m_config.outerResize));
        const Widget* resized = m_window ? m_window : m_host;
        return std::min(room, resized->getSize()[a] - 1);
    }

    // Steps of 16 px the container can shrink by with nothing clamped
    int shrinkSteps() const { return std::clamp(shrinkRoomAlong() / 16, 0, 8); }

    std::vector<int> panesWhere(bool shown) const {
        std::vector<int> found;
        for (int i = 0; i < (int)m_panes.size(); ++i)
            if (m_panes[i].widget->isVisible() == shown) found.push_back(i);
        return found;
    }

    std::string act() {
        const int n = (int)m_panes.size();
        const bool shrinks = shrinkSteps() > 0, someShown = !panesWhere(true).empty();
        std::vector<Action> possible;
        const auto allow = [&](Action action, int weight, bool when) {
            for (int i = 0; when && i < weight; ++i) possible.push_back(action);
        };
        allow(TOGGLE, 3, n > 0);
        allow(FOLD_PAIR, 2, m_fold != nullptr);
        allow(SHRINK_GROW, 2, shrinks);
        allow(HIDDEN_ACROSS, 2, someShown && (shrinks || m_foldFitted));
        allow(CLAMP_CYCLE, 2, featureOn(CLAMP) && m_split->getSize()[axis()] > 2);
        allow(DRAG, 4, n > 1);
        // Panes come more often than they go while there are few, so that
        // most steps see sashes
        allow(ADD, n < 2 ? 3 : 1, n < MOST_PANES);
        allow(ADD_TO_FOLD, n < 2 ? 2 : 1, m_fold && n < MOST_PANES);
        allow(REMOVE, 1, n > 1);
        allow(DELETE, 1, n > 0);
        allow(FOLD_REMOVE, 1, m_fold && n > 0);
        m_before = picture();
        const Action chosen = possible[m_dice.between(0, (int)possible.size() - 1)];
        std::string fault;
        switch (chosen) {
        case TOGGLE:
            fault = toggle(m_dice.between(0, n - 1));
            break;
        case FOLD_PAIR:
            fault = foldPair("");
            break;
        case SHRINK_GROW:
            fault = shrinkGrow("", m_dice.between(1, shrinkSteps()));
            break;
        case HIDDEN_ACROSS:
            fault = hiddenAcross(shrinks && (!m_foldFitted || m_dice.percent(50)));
            break;
        case CLAMP_CYCLE:
            fault = clampCycle();
            break;
        case DRAG:
            fault = drag();
            break;
        case ADD:
        case ADD_TO_FOLD:
            fault = add(chosen == ADD_TO_FOLD);
            break;
        case REMOVE:
        case DELETE:
        case FOLD_REMOVE:
            fault = remove(m_dice.between(0, n - 1), chosen == REMOVE ? 0 : chosen == DELETE ? 1 : 2);
            break;
        }
        STOP_ON(fault);
        STOP_ON(listsOurPanes());
        return room();
    }

    // Hiding a pane and showing it again, or the other way about, moves nothing
    std::string toggle(int index) {
        Pane& pane = m_panes[index];
        const bool shown = pane.widget->isVisible();
        m_log.push_back((shown ? "hide and show " : "show and hide ") + pane.name);
        for (bool on : {!shown, shown}) {
            pane.widget->setVisible(on);
            const std::string when = (on ? "showing " : "hiding ") + pane.name;
            STOP_ON(layout("after " + when));
            STOP_ON(unmoved(when));
        }
        return "";
    }

    void click(const Point& at) {
        m_root.mouseEvent(at, 0, 0);
        m_root.mouseEvent(at, 1, 0);
        m_root.mouseEvent(at, 0, 0);
    }

    // A fold and an unfold by clicks on the header: after the first pair,
    // which may fit the fold to its client, everything comes back in place
    std::string foldPair(const std::string& within) {
        if (within.empty())
            m_log.push_back(std::string("fold and unfold by the header") +
                            (m_foldFitted ? "" : " (the first pair, which may fit the fold)"));
        const Rect header = m_fold->getTemplateWidget<Widget>("_header")->getAbsoluteRect();
        const Point at(header.x + header.width / 2, header.y + header.height / 2);
        click(at);
        if (m_fold->isExpanded())
            return "a click on the header at " + std::to_string(at.x) + "," + std::to_string(at.y) + " did not fold it";
        STOP_ON(layout("folded" + within));
        click(at);
        if (!m_fold->isExpanded()) return "a click on the header did not unfold it";
        STOP_ON(layout("unfolded" + within));
        if (!m_foldFitted && within.empty()) {
            m_foldFitted = true;
            return "";
        }
        return within.empty() ? unmoved("after a fold and an unfold") : "";
    }

    // The container along the split pane's axis by `by` px: the window by a
    // drag of its grip, any other by its host's size
    void resizeContainer(int by) {
        const Point change = onAxes(axis(), by, 0);
        if (!m_window) {
            m_host->setSize(m_host->getSize() + change);
            return;
        }
        const Rect grip = m_window->getTemplateWidget<Widget>("_sizebr")->getAbsoluteRect();
        const Point at(grip.x + grip.width / 2, grip.y + grip.height / 2);
        m_root.mouseEvent(at, 0, 0);
        m_root.mouseEvent(at, 1, 0);
        m_root.mouseEvent(at + change, 1, 0);
        m_root.mouseEvent(at + change, 0, 0);
    }

    std::string shrinkGrow(const std::string& within, int steps) {
        if (within.empty())
            m_log.push_back("shrink the " + std::string(m_window ? "window by its grip" : "container") + " by " +
                            std::to_string(steps) + " x 16 px and grow it back");
        for (int step = 1; step <= 2 * steps; ++step) {
            const bool shrinking = step <= steps;
            const std::vector<int> was = sashesAlong();
            const int length = m_split->getSize()[axis()];
            resizeContainer(shrinking ? -16 : 16);
            const int by = 16 * (shrinking ? step : 2 * steps - step);
            const std::string when =
                std::string(shrinking ? "shrunk" : "grown back") + " to " + std::to_string(by) + " px short" + within;
            STOP_ON(layout(when));
            STOP_ON(sashesFollowTheMode(was, m_split->getSize()[axis()] - length, when));
        }
        return within.empty() ? unmoved("after shrinking and growing back") : "";
    }

    std::vector<int> sashesAlong() const {
        std::vector<int> along;
        for (int i = 0; i + 1 < (int)m_panes.size(); ++i)
            if (const Widget* sash = m_split->getSash(i)) along.push_back(sash->getPosition()[axis()]);
        return along;
    }

    // A resize that clamps nothing moves every sash by the change with the
    // first pane taking it, and none with the last, whatever their anchors
    std::string sashesFollowTheMode(const std::vector<int>& was, int change, const std::string& when) const {
        if (m_config.resize == SplitPane::PROPORTIONAL) return "";
        const std::vector<int> now = sashesAlong();
        const int by = m_config.resize == SplitPane::FIRST ? change : 0;
        for (size_t i = 0; i < was.size() && i < now.size(); ++i)
            if (now[i] != was[i] + by)
                return "the split pane " + when + ", resizing \"" + RESIZE[m_config.resize] + "\" by " +
                       std::to_string(change) + " px: sash " + std::to_string(i) + " went from " +
                       std::to_string(was[i]) + " to " + std::to_string(now[i]) + " along, not " +
                       std::to_string(was[i] + by);
        return "";
    }

    // The container shrunk far enough that the panes cannot keep their room,
    // in a few steps, and grown back by the same steps: everything comes back
    std::string clampCycle() {
        const Widget* resized = m_window ? m_window : m_host;
        const int length = resized->getSize()[axis()];
        // Past what the panes can give, short of making the split pane or
        // the window's client less than a pixel long
        const int most = std::max(1, std::min(length - 1 - (m_window ? GRIP : 0), m_split->getSize()[axis()] - 1));
        const int total = m_dice.between(std::clamp(shrinkRoomAlong() + 1, 1, most), most);
        const int steps = m_dice.between(1, 3);
        std::vector<int> by;
        for (int i = 0, left = total; i < steps; ++i) {
            const int step = i + 1 == steps ? left : m_dice.between(0, left);
            by.push_back(step);
            left -= step;
        }
        std::string told;
        for (int step : by) told += (told.empty() ? "" : ", ") + std::to_string(step);
        m_log.push_back("shrink the " + std::string(m_window ? "window by its grip" : "container") + " by " + told +
                        " px, " + std::to_string(total) + " of its " + std::to_string(length) +
                        ", and grow it back by the same steps in turn");
        for (int i = 0; i < 2 * steps; ++i) {
            const bool shrinking = i < steps;
            const int step = shrinking ? by[i] : by[2 * steps - 1 - i];
            resizeContainer(shrinking ? -step : step);
            STOP_ON(layout(std::string(shrinking ? "shrunk" : "grown back") + " by " + std::to_string(step) + " px"));
        }
        return unmoved("after shrinking far and growing back");
    }

    // A pane hidden across a fold pair or a shrink and grow, then shown
    std::string hiddenAcross(bool byShrinking) {
        const std::vector<int> shown = panesWhere(true);
        Pane& pane = m_panes[shown[m_dice.between(0, (int)shown.size() - 1)]];
        const int steps = byShrinking ? m_dice.between(1, shrinkSteps()) : 0;
        m_log.push_back("hide " + pane.name + ", " +
                        (byShrinking ? "shrink the container by " + std::to_string(steps) + " x 16 px and grow it back"
                                     : std::string("fold and unfold by the header")) +
                        ", show " + pane.name);
        pane.widget->setVisible(false);
        STOP_ON(layout("after hiding " + pane.name));
        const std::string within = " while " + pane.name + " is hidden";
        STOP_ON(byShrinking ? shrinkGrow(within, steps) : foldPair(within));
        pane.widget->setVisible(true);
        STOP_ON(layout("after showing " + pane.name));
        return unmoved("with " + pane.name + " hidden across it");
    }

    // A press at a shown sash's centre, a move with the button held, a release
    std::string drag() {
        const int sash = m_dice.between(0, (int)m_panes.size() - 2);
        const int length = m_split->getSize()[axis()];
        // One draw at a time: the order of a call's arguments or of an
        // operator's operands is the compiler's, and the run must be the same
        // whichever builds it
        const int sign = m_dice.percent(50) ? 1 : -1;
        const int by =
            sign * (m_dice.percent(50) ? m_dice.between(1, 24) : m_dice.between(1, std::max(1, length + 30)));
        Point centre;
        if (!splitchecks::sashCentre(m_split, m_split->getSash(sash), centre)) {
            m_log.push_back("drag sash " + std::to_string(sash) + ": its centre lies outside the split pane, no drag");
            return "";
        }
        const Point from = m_split->getAbsolutePosition() + centre, to = from + onAxes(axis(), by, 0);
        m_log.push_back("drag sash " + std::to_string(sash) + " by " + std::to_string(by) + " from " +
                        std::to_string(from.x) + "," + std::to_string(from.y));
        const std::vector<int> before = extents();
        const int was = m_split->getSash(sash)->getPosition()[axis()];
        m_root.mouseEvent(from, 0, 0);
        m_root.mouseEvent(from, 1, 0);
        m_root.mouseEvent(to, 1, 0);
        m_root.mouseEvent(to, 0, 0);
        markSqueezed(before);
        STOP_ON(layout("after the drag"));
        return followsThePointer(sash, was, by);
    }

    // A dragged sash goes the pointer's way and no further; with no minimum
    // it goes as far as the sashes before and after it leave room for
    std::string followsThePointer(int sash, int was, int by) const {
        const int now = m_split->getSash(sash)->getPosition()[axis()];
        const int t = m_split->getSash(0)->getSize()[axis()], n = (int)m_panes.size();
        const Rect client = splitchecks::clientArea(m_split);
        const int start = client.position()[axis()], length = client.size()[axis()];
        const std::string went = "sash " + std::to_string(sash) + " dragged by " + std::to_string(by) +
                                 " px went from " + std::to_string(was) + " to " + std::to_string(now);
        if ((by > 0 && now < was) || (by < 0 && now > was)) return went + ", against the pointer";
        if (std::abs(now - was) > std::abs(by)) return went + ", past the pointer";
        if (m_config.min == 0 && t >= 0 && (long long)(n - 1) * t <= length) {
            const int want = std::clamp(was + by, start + sash * t, start + length - (n - 1 - sash) * t);
            if (now != want) return went + ", not " + std::to_string(want);
        }
        return "";
    }

    // A pane added at run time, through the split pane or through the fold:
    // after the others, or where chosen along the axis, or inserted among
    // them. The new pane and every pane that had room have some, unless the
    // split pane has no pixel for each.
    std::string add(bool throughFold) {
        const int width = m_dice.between(1, 150);
        const Point size(width, m_dice.between(1, 150));
        const std::string name = "p" + std::to_string(m_named++);
        const int n = (int)m_panes.size(), a = axis();
        const bool insert = m_dice.percent(40);
        const int index = m_dice.between(0, n), place = m_dice.between(0, 2);
        const int length = m_split->getSize()[a], anywhere = m_dice.between(0, std::max(0, length));
        int at = 0;
        if (featureOn(ADD_AT) && place == 1)
            at =
                index < n ? m_panes[index].widget->getPosition()[a] + clientOffset()[a] : std::max(0, length - size[a]);
        else if (featureOn(ADD_AT) && place == 2)
            at = anywhere;
        const int goesTo = featureOn(ADD_AT) && insert ? index : n;
        m_log.push_back("add " + name + ", " + std::to_string(size.x) + " x " + std::to_string(size.y) + " at " +
                        std::to_string(at) + " along, through " + (throughFold ? "the fold" : "the split pane") +
                        (goesTo < n ? " as pane " + std::to_string(goesTo) : std::string()));
        // What each pane had, the new one counted as having a pixel
        std::vector<int> before = extents();
        before.insert(before.begin() + goesTo, 1);
        Widget* pane = new Widget(size.x, size.y);
        pane->setName(name.c_str());
        pane->setPosition(onAxes(a, at, 0) - clientOffset());
        Widget* to = throughFold ? (Widget*)m_fold : (Widget*)m_split;
        if (goesTo < n)
            to->add(pane, goesTo);
        else
            to->add(pane);
        m_panes.insert(m_panes.begin() + goesTo, {pane, name, false});
        STOP_ON(layout("after adding " + name));
        const int t = m_split->getSash(0)->getSize()[a];
        if ((long long)splitchecks::clientArea(m_split).size()[a] - (long long)n * t < n + 1) {
            markSqueezed(before);
            return "";
        }
        for (int i = 0; i <= n; ++i) {
            const int had = i == goesTo ? 2 : before[i];
            if (had >= 2 && extentOf(m_panes[i].widget) < 1)
                return "pane " + m_panes[i].name +
                       (i == goesTo ? ", just added," : " (" + std::to_string(had) + " px)") +
                       " has no room after adding " + name;
        }
        markSqueezed(before);
        return "";
    }

    // Where the split pane's client lies in it
    Point clientOffset() const {
        Point offset(0, 0);
        for (const Widget* w = m_split->getClient(); w && w != m_split; w = w->getParent(true))
            offset = offset + w->getPosition();
        return offset;
    }

    // A pane taken away: removed and deleted, deleted, or removed through the
    // fold and deleted. Its room, with the sash after it, goes to the pane
    // before it (the first pane's, with the sash before the next, to that
    // one), and nothing else moves.
    std::string remove(int index, int how) {
        const char* const ways[] = {"remove through the split pane and delete", "delete",
                                    "remove through the fold and delete"};
        const int a = axis(), n = (int)m_panes.size();
        Widget* pane = m_panes[index].widget;
        const std::string name = m_panes[index].name;
        m_log.push_back(std::string(ways[how]) + " " + name);
        // Where each pane should lie after, in the split pane: as before, the
        // neighbour spanning both its room and the removed one's
        std::vector<Rect> want;
        for (const Pane& p : m_panes) {
            Rect r;
            splitchecks::rectInSplit(m_split, p.widget, r);
            want.push_back(r);
        }
        const int t = n > 1 ? m_split->getSash(0)->getSize()[a] : 0;
        const bool fits = t >= 0 && (long long)(n - 1) * t <= splitchecks::clientArea(m_split).size()[a];
        if (n > 1) {
            const int neighbour = index > 0 ? index - 1 : 1;
            const int from = std::min(want[neighbour].position()[a], want[index].position()[a]);
            const Rect& last = want[std::max(neighbour, index)];
            Point at = want[neighbour].position(), size = want[neighbour].size();
            at[a] = from;
            size[a] = last.position()[a] + last.size()[a] - from;
            want[neighbour] = Rect(at, size);
        }
        want.erase(want.begin() + index);
        m_panes.erase(m_panes.begin() + index);
        std::vector<int> before = extents();
        bool removed = true;
        if (how == 0) removed = m_split->remove(pane);
        if (how == 2) removed = m_fold->remove(pane);
        delete pane;
        if (!removed) return "the " + std::string(how == 2 ? "fold" : "split pane") + " did not remove " + name;
        STOP_ON(layout("after taking " + name + " away"));
        for (size_t i = 0; i < m_panes.size(); ++i) {
            Rect got;
            splitchecks::rectInSplit(m_split, m_panes[i].widget, got);
            const std::string which = "pane " + m_panes[i].name + (m_panes[i].widget->isVisible() ? "" : " (hidden)");
            // Sashes that do not all fit are clamped again with one fewer
            if (fits && !(got == want[i]))
                return which + " lies at " + rectText(got) + ", not " + rectText(want[i]) + ", after " + name +
                       " was taken away";
            if (extentOf(m_panes[i].widget) < before[i])
                return which + " shrank from " + std::to_string(before[i]) + " to " +
                       std::to_string(extentOf(m_panes[i].widget)) + " px when " + name + " was taken away";
        }
        return "";
    }

    const Config& m_config;
    Dice& m_dice;
    Root m_root{2400, 2400};
    SplitPane* m_split = nullptr;
    SplitPane* m_outer = nullptr;
    CollapsePane* m_fold = nullptr;
    Widget* m_host = nullptr;
    gui::Window* m_window = nullptr;
    std::vector<Pane> m_panes;
    std::vector<std::string> m_log;
    Picture m_before;
    bool m_foldFitted = false;
    int m_named = MOST_PANES;
};

} // namespace

TEST(SplitPaneProperties, RandomRunsKeepTheLayoutTheRoundTripsAndThePanesRoom) {
    const uint32_t base = seed();
    int failures = 0;
    for (int i = 0; i < CONFIGURATIONS && failures < MOST_FAILURES; ++i) {
        Dice dice(randomruns::configurationSeed(base, i));
        const Config config = makeConfig(dice);
        Trial trial(config, dice);
        const std::string fault = trial.go(dice.between(20, 40));
        if (fault.empty()) continue;
        ++failures;
        ADD_FAILURE() << "seed " << base << " (OSTRANE_SPLITPANE_SEED), configuration " << i << " of " << CONFIGURATIONS
                      << ", " << featuresText() << ":\n"
                      << fault;
    }
    if (failures >= MOST_FAILURES) printf("stopped after %d failing configurations\n", failures);
}
