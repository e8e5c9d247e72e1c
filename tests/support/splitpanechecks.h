#pragma once
// What a split pane's layout holds after anything done to it, read from the
// outside: the sashes between its panes are shown, in order and apart, inside
// its client; every pane lies between its sashes across the whole client; and
// the pointer finds a
// sash only on a shown one, near its centre line and within what it draws,
// and finds each one at its centre. Cheap enough to run after every event,
// by the tests and by the gui fuzz target alike.
#include "gui/panes.h"
#include "gui/widget.h"

#include <algorithm>
#include <string>
#include <vector>

namespace splitchecks {

// Sums of a file's numbers leave the int range: every sum here is taken wide
using Wide = long long;

inline int axisOf(const gui::SplitPane* split) { return split->getOrientation() ? 1 : 0; }

inline Point onAxes(int axis, int along, int across) { return axis ? Point(across, along) : Point(along, across); }

inline std::string rectText(const Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}

// A widget's rectangle in the split pane's own coordinates, through any part
// (a "_client") between them. False when the split pane holds no such widget.
inline bool rectInSplit(const gui::SplitPane* split, const gui::Widget* w, Rect& out) {
    Wide x = w->getPosition().x, y = w->getPosition().y;
    const gui::Widget* p = w->getParent(true);
    for (; p && p != split; p = p->getParent(true)) {
        x += p->getPosition().x;
        y += p->getPosition().y;
    }
    if (!p) return false;
    out = Rect((int)x, (int)y, w->getSize());
    return x == out.x && y == out.y;
}

// Where the panes and the sashes lie, in the split pane's frame: as much of
// its client's rectangle as lies in it, however a "_client" part is inset,
// or the whole split pane
inline Rect clientArea(const gui::SplitPane* split) {
    Rect client(Point(0, 0), split->getSize());
    if (split->getClient() != split) rectInSplit(split, split->getClient(), client);
    Rect area;
    for (int i = 0; i < 2; ++i) {
        const Wide from = std::max(0, client.position()[i]);
        const Wide to = std::min<Wide>(split->getSize()[i], (Wide)client.position()[i] + client.size()[i]);
        area.position()[i] = (int)from;
        area.size()[i] = (int)std::max<Wide>(0, to - from);
    }
    return area;
}

// Where the pointer must find a sash: on its centre line along the axis, in
// the middle of what it spans across within the split pane. False when it
// spans nothing there or its centre lies outside the split pane.
inline bool sashCentre(const gui::SplitPane* split, const gui::Widget* sash, Point& out) {
    const int a = axisOf(split), c = 1 - a;
    const Wide along = (Wide)sash->getPosition()[a] + sash->getSize()[a] / 2;
    const Wide from = std::max<Wide>(0, sash->getPosition()[c]);
    const Wide to = std::min<Wide>(split->getSize()[c], (Wide)sash->getPosition()[c] + sash->getSize()[c]);
    if (from >= to || along < 0 || along >= split->getSize()[a]) return false;
    out = onAxes(a, (int)along, (int)(from + (to - from) / 2));
    return true;
}

namespace detail {

inline std::string text(Wide v) { return std::to_string(v); }

// The index of the sash that w is, or lies inside; -1 for none
inline int sashHolding(const std::vector<const gui::Widget*>& sashes, const gui::SplitPane* split,
                       const gui::Widget* w) {
    for (; w && w != split; w = w->getParent(true))
        for (size_t i = 0; i < sashes.size(); ++i)
            if (sashes[i] == w) return (int)i;
    return -1;
}

// At most `budget` of count indices, the first and the last among them,
// spread evenly: a split pane of a thousand panes is probed at a few sashes
inline std::vector<int> spread(int count, int budget) {
    std::vector<int> picked;
    if (count <= budget) {
        for (int i = 0; i < count; ++i) picked.push_back(i);
    } else {
        for (int k = 0; k < budget; ++k) picked.push_back((int)((Wide)k * (count - 1) / std::max(1, budget - 1)));
    }
    return picked;
}

// The sashes, sash i being getSash(i). getSash counts the sashes from the
// front of the split pane's parts, where they lead, at every call, so that
// a thousand of them looked up one by one would take a million steps: their
// count is found by halving instead, and they are read off the parts and
// compared with getSash at a few places.
inline std::string readSashes(const gui::SplitPane* split, std::vector<const gui::Widget*>& sashes) {
    int lo = 0, hi = split->getTemplateCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (split->getSash(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = 0; i < lo; ++i) sashes.push_back(split->getTemplateWidget((unsigned)i));
    for (int i : spread(lo, 8))
        if (split->getSash(i) != sashes[i])
            return "sash " + text(i) + " is not the split pane's part " + text(i) + ", where the sashes lead";
    if (split->getSash(lo)) return "the split pane has more sashes than parts";
    return "";
}

inline std::string hitFault(const gui::SplitPane* split, const std::vector<const gui::Widget*>& sashes, int shown) {
    const int a = axisOf(split), c = 1 - a;
    auto* hitSplit = const_cast<gui::SplitPane*>(split);
    const Point size = split->getSize();
    const auto inside = [&](Wide along, Wide across) {
        return along >= 0 && along <= size[a] && across >= 0 && across <= size[c];
    };
    const auto hit = [&](const Point& p) {
        return hitSplit->getWidgetAt(p, gui::Widget::staticType(), false, true, true);
    };
    const auto at = [&](const Point& p) { return " (the point " + text(p.x) + "," + text(p.y) + ")"; };
    const auto named = [&](const gui::Widget* found) {
        const int j = sashHolding(sashes, split, found);
        return j >= 0 ? "sash " + text(j) : found ? std::string("a ") + found->getTypeName() : std::string("nothing");
    };
    // The shown sash that draws a pixel, if any: drawing stops at the split
    // pane's edges, whose inclusive far edge draws nothing
    const auto drawnBy = [&](Wide along, Wide across) {
        if (along < 0 || along >= size[a] || across < 0 || across >= size[c]) return -1;
        for (int j = 0; j < shown; ++j) {
            const gui::Widget* s = sashes[j];
            const Wide from = s->getPosition()[a], cross = s->getPosition()[c];
            if (along >= from && along < from + s->getSize()[a] && across >= cross && across < cross + s->getSize()[c])
                return j;
        }
        return -1;
    };

    // Each search for the pointer runs through every sash: a long split pane
    // is probed at fewer of them
    const bool many = shown > 32;

    // A sash of a split pane inside this one that draws the pixel, or lies
    // within the pointer's reach of it along the axis: 3 px either side of
    // what it draws
    const auto innerSashOn = [&](const gui::Widget* found, Wide along) {
        if (!found || !found->isTemplateChild() || std::string(found->getName()) != "_sash") return false;
        const gui::Widget* owner = found->getParent(true);
        Rect r;
        if (owner == split || !gui::Widget::cast<gui::SplitPane>(owner) || !split->isAncestorOf(owner) ||
            !rectInSplit(split, found, r))
            return false;
        return along >= (Wide)r.position()[a] - 3 && along <= (Wide)r.position()[a] + std::max(0, r.size()[a]) + 3;
    };

    // A widget a program put in a pane, found where no sash draws: a sash
    // reaches past what it draws only over a pane's own pixels
    const auto inAPane = [&](const gui::Widget* found) {
        if (!found || sashHolding(sashes, split, found) >= 0) return false;
        for (const gui::Widget* w = found; w && w != split; w = w->getParent(true))
            if (w->getParent(true) == split->getClient() && !w->isTemplateChild()) return w != found;
        return false;
    };

    // Each shown sash that can be pressed is found at its centre. A sash that
    // draws nothing lies on the first pixel of the pane after it, where a
    // sash of a split pane inside that pane may lie as well, or near enough
    // to reach it, or a widget in that pane: over its own pane's pixels that
    // one comes first, and this one is found on the pixel before its line,
    // unless that pixel is as near the sash before it or a widget in the pane
    // before holds it
    for (int i : spread(shown, many ? 4 : 16)) {
        const gui::Widget* sash = sashes[i];
        Point centre;
        if (!(sash->getTangible() & 1) || !sashCentre(split, sash, centre)) continue;
        const gui::Widget* found = hit(centre);
        if (sashHolding(sashes, split, found) == i) continue;
        if (sash->getSize()[a] <= 0 && (innerSashOn(found, centre[a]) || inAPane(found))) {
            Point before = centre;
            before[a] -= 1;
            if (before[a] < 0 || (i > 0 && sashes[i - 1]->getPosition()[a] >= before[a])) continue;
            const gui::Widget* beside = hit(before);
            if (sashHolding(sashes, split, beside) == i || inAPane(beside)) continue;
            return "the pointer finds " + named(found) + " inside a pane on sash " + text(i) + "'s line" + at(centre) +
                   ", and " + named(beside) + " on the pixel before it" + at(before);
        }
        return "the pointer at sash " + text(i) + "'s centre" + at(centre) + " finds " + named(found);
    }
    // Around a few sashes and across all of them: a pixel a sash draws finds
    // that sash, however thick it is; elsewhere, whatever sash the pointer
    // finds is shown, and the point lies near its centre line or within what
    // it draws along, and within what it draws across
    for (int i : spread(shown, many ? 2 : 8)) {
        const gui::Widget* sash = sashes[i];
        const Wide from = sash->getPosition()[a], thick = std::max(0, sash->getSize()[a]);
        const Wide start = sash->getPosition()[c], end = start + sash->getSize()[c];
        const Wide acrossPoints[] = {start - 1, start, start + (end - start) / 2, end - 1, end};
        // Every pixel of the sash and a few on each side, and 6 each way of
        // its centre line; a sash a file made very thick is probed at its
        // ends and its centre
        std::vector<Wide> alongPoints;
        const auto probe = [&](Wide lo, Wide hi) {
            for (Wide v = std::max<Wide>(lo, -1); v <= std::min<Wide>(hi, (Wide)size[a] + 1); ++v)
                alongPoints.push_back(v);
        };
        if (thick <= 48) {
            probe(std::min(from - 2, from + thick / 2 - 6), std::max(from + thick + 1, from + thick / 2 + 6));
        } else {
            probe(from - 6, from + 6);
            probe(from + thick / 2 - 6, from + thick / 2 + 6);
            probe(from + thick - 6, from + thick + 6);
        }
        for (Wide across : acrossPoints)
            for (Wide along : alongPoints) {
                if (!inside(along, across)) continue;
                const Point p = onAxes(a, (int)along, (int)across);
                const gui::Widget* found = hit(p);
                const int j = sashHolding(sashes, split, found);
                const int drawn = drawnBy(along, across);
                if (drawn >= 0 && (sashes[drawn]->getTangible() & 1) && j != drawn)
                    return "the pointer finds " + named(found) + at(p) + " where sash " + text(drawn) +
                           " draws, from " + text(sashes[drawn]->getPosition()[a]) + " to " +
                           text((Wide)sashes[drawn]->getPosition()[a] + sashes[drawn]->getSize()[a]) + " along";
                if (j < 0) continue;
                const gui::Widget* s = sashes[j];
                const Wide line = (Wide)s->getPosition()[a] + s->getSize()[a] / 2;
                const Wide spanFrom = s->getPosition()[c], spanTo = spanFrom + s->getSize()[c];
                if (j >= shown || !s->isVisible()) return "the pointer finds hidden sash " + text(j) + at(p);
                const bool alongDrawn =
                    along >= s->getPosition()[a] && along < (Wide)s->getPosition()[a] + s->getSize()[a];
                if (drawn < 0 && !alongDrawn && (along - line >= 4 || line - along >= 4))
                    return "the pointer finds sash " + text(j) + at(p) + " " +
                           text(std::max(along - line, line - along)) + " px from its centre line at " + text(line);
                if (across < spanFrom || across >= spanTo)
                    return "the pointer finds sash " + text(j) + at(p) + " outside what it spans across, " +
                           text(spanFrom) + " to " + text(spanTo);
            }
    }
    return "";
}

// A part named as a sash that shows but is none of the split pane's shown
// sashes: it draws where the pointer cannot find it. The panes, which hold
// what a program put in them, are not looked into.
inline std::string straySash(const gui::SplitPane* split, const std::vector<const gui::Widget*>& sashes, int shown,
                             const gui::Widget* w) {
    for (int i = 0; i < w->getTemplateCount(); ++i) {
        const gui::Widget* child = w->getTemplateWidget((unsigned)i);
        const bool isSash = std::find(sashes.begin(), sashes.begin() + shown, child) != sashes.begin() + shown;
        if (isSash) continue;
        if (child->isVisible() && child->getName() && std::string(child->getName()) == "_sash") {
            Rect r;
            rectInSplit(split, child, r);
            return "a part named \"_sash\" shows at " + rectText(r) + " and is none of the " + text(shown) +
                   " shown sashes";
        }
        if (child->isVisible())
            if (std::string fault = straySash(split, sashes, shown, child); !fault.empty()) return fault;
    }
    return "";
}

} // namespace detail

// Empty when the layout holds, else one line naming what is wrong
inline std::string splitPaneFault(const gui::SplitPane* split) {
    using detail::text;
    if (!split) return "no split pane";
    const int a = axisOf(split), c = 1 - a, n = split->getPaneCount();
    const Rect area = clientArea(split);
    const Wide start = area.position()[a], extent = area.size()[a], end = start + extent;
    const Wide acrossAt = area.position()[c], across = area.size()[c];

    // Sashes 0..n-2 separate the panes and show; any further one is hidden
    std::vector<const gui::Widget*> sashes;
    if (std::string fault = detail::readSashes(split, sashes); !fault.empty()) return fault;
    const int shown = std::max(0, n - 1);
    if ((int)sashes.size() < shown)
        return text(n) + " panes and " + text((Wide)sashes.size()) + " sashes: sash " + text((Wide)sashes.size()) +
               " is missing";
    for (int i = 0; i < (int)sashes.size(); ++i)
        if (sashes[i]->isVisible() != (i < shown))
            return "sash " + text(i) + " of " + text((Wide)sashes.size()) + " is " + (i < shown ? "hidden" : "shown") +
                   " with " + text(n) + " panes";

    // In order and apart inside the client; past its end only when they
    // cannot all fit. Sashes that draw nothing still lie a pixel apart, so
    // each but the last takes a pixel at the least.
    Wide need = 0;
    for (int i = 0; i < shown; ++i) need += std::max(i + 1 < shown ? 1 : 0, sashes[i]->getSize()[a]);
    for (int i = 0; i < shown; ++i) {
        const Wide at = sashes[i]->getPosition()[a], to = at + std::max(0, sashes[i]->getSize()[a]);
        if (i == 0 && at < start) return "sash 0 lies at " + text(at) + ", before the client's start at " + text(start);
        if (i + 1 < shown && sashes[i + 1]->getPosition()[a] < to)
            return "sash " + text(i + 1) + " at " + text(sashes[i + 1]->getPosition()[a]) + " overlaps sash " +
                   text(i) + " at " + text(at) + " to " + text(to);
        if (to > end && extent >= need)
            return "sash " + text(i) + " runs to " + text(to) + ", past the client's end at " + text(end);
    }

    // Each shown sash lies across the whole client, as thick as the first
    const Wide sashAcross = std::max<Wide>(0, across);
    for (int i = 0; i < shown; ++i) {
        const gui::Widget* sash = sashes[i];
        if (sash->getPosition()[c] != acrossAt || sash->getSize()[c] != sashAcross ||
            sash->getSize()[a] != sashes[0]->getSize()[a])
            return "sash " + text(i) + " lies at " + rectText(sash->getRect()) + ", not across the whole " +
                   text(sashAcross) + " px of the client from " + text(acrossAt) + " and " +
                   text(sashes[0]->getSize()[a]) + " px thick as sash 0";
    }

    // Every pane between its sashes, across the whole client
    Wide cursor = start;
    for (int i = 0; i < n; ++i) {
        const gui::Widget* pane = split->getWidget((unsigned)i);
        if (!pane) return "pane " + text(i) + " of " + text(n) + " is missing";
        const Wide to = i < shown ? sashes[i]->getPosition()[a] : end;
        Rect got;
        if (!rectInSplit(split, pane, got)) return "pane " + text(i) + " lies outside the split pane's reach";
        const Wide gotAt = got.position()[a], gotSize = got.size()[a];
        const Wide wantSize = std::max<Wide>(0, to - cursor);
        if (gotAt != cursor || gotSize != wantSize || got.position()[c] != acrossAt || got.size()[c] != across)
            return "pane " + text(i) + (pane->isVisible() ? "" : " (hidden)") + " lies at " + rectText(got) + ", not " +
                   (a ? text(acrossAt) + " " + text(cursor) + " " + text(across) + " " + text(wantSize)
                      : text(cursor) + " " + text(acrossAt) + " " + text(wantSize) + " " + text(across));
        if (i < shown) cursor = to + std::max(0, sashes[i]->getSize()[a]);
    }

    if (std::string fault = detail::straySash(split, sashes, shown, split); !fault.empty()) return fault;
    return detail::hitFault(split, sashes, shown);
}

} // namespace splitchecks
