#pragma once
// What every container of the toolkit holds after anything done to it, read
// from the outside: a tabbed pane shows exactly its selected page and selects
// exactly its tab; a scroll pane's offset lies within its range and equals its
// bars, whose ranges reach all of the content; full-size content is at least
// the view; a child stretched on an axis stays inside its parent; no size is
// negative; and what the pointer finds at a point is drawn there. Split panes
// are checked by their own checks. Cheap enough to run after every event, by
// the tests and by the gui fuzz target alike.
#include "gui/button.h"
#include "gui/panes.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/widget.h"
#include "gui/window.h"
#include "splitpanechecks.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace containerchecks {

#define CONTAINERCHECKS_STOP(fault)                                                                                    \
    do {                                                                                                               \
        if (std::string stop_ = (fault); !stop_.empty()) return stop_;                                                 \
    } while (0)

// Each property can be switched off alone, so that a failure is put down to
// one of them
enum Property { TABS, SCROLL_OFFSET, SCROLL_RANGE, FULL_SIZE, STRETCHED, NEGATIVE, HIT, SPLIT, PROPERTY_COUNT };

inline const char* const PROPERTY_NAMES[PROPERTY_COUNT] = {
    "tabs", "scroll-offset", "scroll-range", "full-size", "stretched", "negative", "hit", "split",
};

struct Options {
    bool on[PROPERTY_COUNT] = {true, true, true, true, true, true, true, true};
    // Whether a scroll pane was made full size: 1, 0, or -1 when unknown (the
    // pane keeps it to itself), which skips the full-size check
    std::function<int(const gui::Scrollpane*)> fullSize;
    // Steps between the points the pointer is tried at; 0 tries none
    int hitStep = 0;
};

using splitchecks::rectText;

// Every child a widget holds, template parts and ordinary children alike
struct AllChildren : gui::Widget {
    static constexpr std::vector<gui::Widget*> gui::Widget::*list = &AllChildren::m_children;
};

inline const std::vector<gui::Widget*>& childrenOf(const gui::Widget* w) { return w->*AllChildren::list; }

// A widget's name for a report: its own, or its type and index under its parent
inline std::string nameOf(const gui::Widget* w) {
    std::string s = *w->getName() ? std::string(w->getName()) : std::string("(") + w->getTypeName() + ")";
    if (const gui::Widget* p = w->getParent(true)) s = nameOf(p) + "/" + s;
    return s;
}

inline std::string text(long long v) { return std::to_string(v); }

inline std::string tabbedFault(const gui::TabbedPane* tabs) {
    const int n = tabs->getPageCount(), current = tabs->getCurrentIndex();
    if (n > 0 && (current < 0 || current >= n))
        return "tabbed pane " + nameOf(tabs) + " has " + text(n) + " pages and the current index " + text(current);
    for (int i = 0; i < n; ++i) {
        const gui::Widget* page = tabs->getPage(i);
        const gui::Widget* tab = tabs->getTab(i);
        if (page && page->isVisible() != (i == current))
            return "tabbed pane " + nameOf(tabs) + ": page " + text(i) + (i == current ? " is hidden" : " is shown") +
                   " with page " + text(current) + " selected";
        if (tab && tab->isSelected() != (i == current))
            return "tabbed pane " + nameOf(tabs) + ": tab " + text(i) + (i == current ? " is not" : " is also") +
                   " selected with page " + text(current) + " current";
    }
    return "";
}

inline std::string scrollFault(const gui::Scrollpane* pane, const Options& options) {
    // A pane whose content is not made yet has nothing to scroll
    const gui::Widget* content = pane->getClient();
    if (content == pane) return "";
    const Rect view = pane->getView();
    const Point size = content->getSize(), offset = pane->getOffset();
    const gui::Scrollbar* bars[2] = {pane->getHorizontalBar(), pane->getVerticalBar()};
    const char* const axes[2] = {"horizontal", "vertical"};
    // Named only when at fault: the checks run after every event
    const auto who = [&]() {
        return "scroll pane " + nameOf(pane) + " (view " + rectText(view) + ", content " +
               rectText(content->getRect()) + ", offset " + text(offset.x) + "," + text(offset.y) + ")";
    };
    for (int i = 0; i < 2; ++i) {
        const gui::Scrollbar* bar = bars[i];
        const long long span = (long long)size[i] - view.size()[i];
        if (options.on[SCROLL_OFFSET]) {
            if (span >= 0 && (offset[i] < 0 || offset[i] > span))
                return "[scroll-offset] " + who() + ": the " + axes[i] + " offset lies outside 0.." + text(span);
            // Content smaller than the view is centred in it
            const int centred = size[i] / 2 - view.size()[i] / 2;
            if (span < 0 && offset[i] != centred)
                return "[scroll-offset] " + who() + ": the " + axes[i] + " offset is not " + text(centred) +
                       ", which centres the content";
            if (bar && span >= 0 && bar->getValue() != offset[i])
                return "[scroll-offset] " + who() + ": the " + axes[i] + " bar says " + text(bar->getValue());
        }
        if (options.on[SCROLL_RANGE] && bar) {
            const auto range = bar->getRange();
            if (bar->isVisible() && (long long)range.second - range.first < span)
                return "[scroll-range] " + who() + ": the " + axes[i] + " bar's range " + text(range.first) + ".." +
                       text(range.second) + " does not reach the content's far edge";
            if (!bar->isVisible() && span > 0)
                return "[scroll-range] " + who() + ": the " + axes[i] + " bar is hidden with " + text(span) +
                       " px of content out of view";
        }
    }
    if (options.on[FULL_SIZE] && options.fullSize && options.fullSize(pane) == 1 &&
        (size.x < view.width || size.y < view.height))
        return "[full-size] " + who() + ": the content is full size and smaller than the view";
    return "";
}

// The axis along which a split pane places a widget that is one of its
// sashes, whatever the sash's anchor says; -1 for any other widget
inline int sashAxis(const gui::Widget* w) {
    for (const gui::Widget* p = w->getParent(true); p; p = p->getParent(true)) {
        if (const auto* split = gui::Widget::cast<gui::SplitPane>(p)) {
            for (int k = 0; const gui::Widget* sash = split->getSash(k); ++k)
                if (sash == w) return splitchecks::axisOf(split);
            return -1;
        }
        if (!p->isTemplateChild()) return -1;
    }
    return -1;
}

// A child anchored on both sides of an axis keeps within its parent there. A
// window is the user's to drag anywhere, and a sash lies where its split pane
// puts it along the split pane's axis.
inline std::string stretchFault(const gui::Widget* child) {
    const gui::Widget* parent = child->getParent(true);
    if (!parent || gui::Widget::cast<gui::Window>(child)) return "";
    const int code = child->getAnchor();
    const int codes[2] = {code & 3, (code >> 4) & 3};
    const Rect& r = child->getRect();
    const int placedAlong = code ? sashAxis(child) : -1;
    for (int i = 0; i < 2; ++i) {
        if (i == placedAlong) continue;
        // A parent of no size is the negative check's; a child squeezed to
        // nothing on the axis draws nothing there, wherever its margin is
        if (codes[i] != gui::Widget::STRETCH || parent->getSize()[i] < 0 || r.size()[i] == 0) continue;
        const long long from = r.position()[i], to = from + r.size()[i];
        if (from < 0 || to > parent->getSize()[i])
            return nameOf(child) + " at " + rectText(r) + ", stretched " + (i ? "vertically" : "horizontally") +
                   ", leaves its parent, " + text(parent->getSize().x) + " x " + text(parent->getSize().y);
    }
    return "";
}

inline std::string negativeFault(const gui::Widget* w) {
    const Point& s = w->getSize();
    if (s.x < 0 || s.y < 0) return nameOf(w) + " is " + text(s.x) + " x " + text(s.y);
    return "";
}

// Where the pointer at p finds a widget, that widget and every widget it lies
// in are shown and hold p: the far edges count as inside, as they do for the
// pointer, though nothing is drawn there. A scroll pane without a "_client"
// draws its content only in its view.
inline std::string hitFault(gui::Widget* top, const Point& p) {
    gui::Widget* found = top->getWidgetAt(p, gui::Widget::staticType(), false, true, true);
    if (!found) return "";
    // A split pane finds a thin sash a few pixels off it, so that it can be
    // grabbed: the split pane's own checks hold it to that
    for (const gui::Widget* w = found; w && w != top; w = w->getParent(true))
        if (w->isTemplateChild() && gui::Widget::cast<gui::SplitPane>(w->getParent(true))) return "";
    // A scale box maps the pointer back to its unscaled inside, rounding: by
    // as much as a scaled pixel's width
    long long slack = 0;
    for (const gui::Widget* w = found; w && w != top; w = w->getParent(true))
        if (const gui::ScaleBox* box = gui::Widget::cast<gui::ScaleBox>(w))
            slack += 1 + (long long)std::clamp(box->getScale(), 0.f, 1e6f);
    // Wide sums: a file's rectangles may reach the ends of the int range
    const auto holds = [&p, slack](long long x, long long y, long long width, long long height) {
        return p.x >= x - slack && p.y >= y - slack && p.x <= x + width + slack && p.y <= y + height + slack;
    };
    const auto at = [&]() { return "the pointer at " + text(p.x) + "," + text(p.y) + " finds " + nameOf(found); };
    for (const gui::Widget* w = found; w && w != top; w = w->getParent(true)) {
        if (!w->isVisible()) return at() + ", but " + nameOf(w) + " is hidden";
        const Rect r = w->getAbsoluteRect();
        if (!holds(r.x, r.y, r.width, r.height)) return at() + ", outside " + nameOf(w) + " at " + rectText(r);
        if (const gui::Scrollpane* pane = gui::Widget::cast<gui::Scrollpane>(w)) {
            if (pane->getClient() == pane || pane->getViewport() != pane) continue;
            if (found != pane->getClient() && !pane->getClient()->isAncestorOf(found)) continue;
            // The view in the pane's own pixels, which a scale box around it
            // draws larger or smaller on the screen
            double scale = 1;
            for (const gui::Widget* o = pane->getParent(true); o && o != top; o = o->getParent(true))
                if (const gui::ScaleBox* box = gui::Widget::cast<gui::ScaleBox>(o)) scale *= box->getScale();
            const Rect view = pane->getView();
            if (!holds((long long)r.x + (long long)(view.x * scale), (long long)r.y + (long long)(view.y * scale),
                       (long long)(view.width * scale), (long long)(view.height * scale)))
                return at() + ", outside the view " + rectText(view) + " of " + nameOf(pane);
        }
    }
    return "";
}

// A fault named by its property, so that a report can be sorted by them
inline std::string tagged(int property, const std::string& fault) {
    return fault.empty() ? fault : std::string("[") + PROPERTY_NAMES[property] + "] " + fault;
}

// Every property of w and everything below it; empty when they all hold
inline std::string treeFault(const gui::Widget* w, const Options& options) {
    if (options.on[NEGATIVE]) CONTAINERCHECKS_STOP(tagged(NEGATIVE, negativeFault(w)));
    if (options.on[STRETCHED]) CONTAINERCHECKS_STOP(tagged(STRETCHED, stretchFault(w)));
    if (const gui::TabbedPane* tabs = gui::Widget::cast<gui::TabbedPane>(w); tabs && options.on[TABS])
        CONTAINERCHECKS_STOP(tagged(TABS, tabbedFault(tabs)));
    if (const gui::Scrollpane* pane = gui::Widget::cast<gui::Scrollpane>(w))
        CONTAINERCHECKS_STOP(scrollFault(pane, options));
    if (const gui::SplitPane* split = gui::Widget::cast<gui::SplitPane>(w); split && options.on[SPLIT])
        if (std::string fault = splitchecks::splitPaneFault(split); !fault.empty())
            return "[split] split pane " + nameOf(split) + ": " + fault;
    for (const gui::Widget* child : childrenOf(w)) CONTAINERCHECKS_STOP(treeFault(child, options));
    return "";
}

// The tree's properties, then the pointer over the area on a grid
inline std::string fault(gui::Widget* top, const Options& options, const Rect& area) {
    CONTAINERCHECKS_STOP(treeFault(top, options));
    if (!options.on[HIT] || options.hitStep <= 0) return "";
    for (long long y = area.y; y <= (long long)area.y + area.height; y += options.hitStep)
        for (long long x = area.x; x <= (long long)area.x + area.width; x += options.hitStep)
            CONTAINERCHECKS_STOP(tagged(HIT, hitFault(top, Point((int)x, (int)y))));
    return "";
}

#undef CONTAINERCHECKS_STOP

} // namespace containerchecks
