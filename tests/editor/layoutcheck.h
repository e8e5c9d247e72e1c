#pragma once
// Walks a widget tree as the user sees it on screen and lists what cannot be
// read: a visible widget that holds text or an image but shows less than
// 2 px of it in either direction, a label whose text is wider than the label
// (or whose last line is more than half cut off), and a visible child that
// lies wholly outside the area its window (or any container) draws, with no
// scroll bar to bring it in. Each finding names the widget by its path.
//
// A label that clips its text on purpose says so by carrying the whole text
// as its tooltip: the user can still read it there.
//
// Usage: EXPECT_TRUE(layoutcheck::readable(window)) << ...;
// the assertion's message lists every finding.
#include <gtest/gtest.h>

#include "gui/font.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/skin.h"
#include "gui/textbox.h"
#include "gui/widget.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace layoutcheck {

// Smallest on-screen extent of a widget that shows text or an image
constexpr int MIN_EXTENT = 2;

namespace detail {

inline std::string describe(const gui::Widget* w) {
    std::string s = w->getTypeName();
    if (w->getName()[0]) s += std::string(" \"") + w->getName() + "\"";
    return s;
}

inline std::string rectText(const Rect& r) {
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + ")";
}

inline Rect overlap(const Rect& a, const Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// A label (a button) whose caption is shown by its "_text" part, checked on its own
inline bool captionInPart(const gui::Label* l) {
    const gui::Label* part = l->getTemplateWidget<gui::Label>("_text");
    return part && part != l;
}

// The text a widget shows, or null when it shows none
inline const char* textOf(const gui::Widget* w) {
    if (const gui::Label* l = gui::Widget::cast<gui::Label>(w)) return captionInPart(l) ? nullptr : l->getCaption();
    if (const gui::Textbox* t = gui::Widget::cast<gui::Textbox>(w)) return t->getText();
    return nullptr;
}

inline bool holdsContent(const gui::Widget* w) {
    const char* text = textOf(w);
    if (text && text[0]) return true;
    const gui::Image* image = gui::Widget::cast<gui::Image>(w);
    return image && image->getImage() >= 0;
}

// Where the label's caption does not fit, why; empty when it fits
inline std::string overflow(const gui::Label* label) {
    const gui::Font* font = label->getEffectiveFont();
    const char* caption = label->getCaption();
    if (!font || !caption || !caption[0]) return {};
    const float size = (float)label->getEffectiveFontSize();
    Point offset;
    if (const gui::Skin* skin = label->getSkin()) offset = skin->getState(0).offset;
    const Point box = label->getSize();

    std::vector<int> widths;
    for (const gui::Label::Line& line : label->getLines()) widths.push_back(line.width);
    if (widths.empty()) widths.push_back(font->getTextSize(caption, size).x);
    const int widest = *std::max_element(widths.begin(), widths.end());
    if (offset.x + widest > box.x)
        return "text \"" + std::string(caption) + "\" is " + std::to_string(widest) + " px wide in " +
               std::to_string(box.x) + " px";
    // The last line must show at least half its height
    const int lineHeight = font->getLineHeight(size);
    const int lines = (int)widths.size();
    if (offset.y + lines * lineHeight - lineHeight / 2 > box.y)
        return "text \"" + std::string(caption) + "\" has " + std::to_string(lines) + " line(s) of " +
               std::to_string(lineHeight) + " px in " + std::to_string(box.y) + " px";
    return {};
}

// The content widget of a scroll pane: its view and the pane above it
inline bool isScrollContent(const gui::Widget* w) {
    const gui::Widget* view = w->getParent(true);
    const gui::Scrollpane* pane = gui::Widget::cast<gui::Scrollpane>(view ? view->getParent(true) : nullptr);
    return pane && pane->getClient() == w;
}

inline bool clipsOnPurpose(const gui::Label* label) {
    const char* tip = label->getToolTip();
    return tip && strcmp(tip, label->getCaption()) == 0;
}

// Visits w (known visible) whose drawn part is confined to clip
inline void walk(const gui::Widget* w, const Rect& clip, const std::string& path, std::vector<std::string>& found) {
    const Rect abs = w->getAbsoluteRect();
    const Rect seen = overlap(abs, clip);
    const std::string here = path.empty() ? describe(w) : path + " / " + describe(w);

    if (holdsContent(w)) {
        if (abs.width < MIN_EXTENT || abs.height < MIN_EXTENT)
            found.push_back(here + " " + rectText(abs) + ": too small to show its content");
        else if (seen.width < MIN_EXTENT || seen.height < MIN_EXTENT)
            found.push_back(here + " " + rectText(abs) + ": cut off to " + rectText(seen) + " by " + rectText(clip));
    } else if (abs.width > 0 && abs.height > 0 && (seen.width <= 0 || seen.height <= 0))
        found.push_back(here + " " + rectText(abs) + ": wholly outside " + rectText(clip));

    if (const gui::Label* label = gui::Widget::cast<gui::Label>(w); label && !captionInPart(label)) {
        const std::string why = overflow(label);
        if (!why.empty() && !clipsOnPurpose(label)) found.push_back(here + ": " + why);
    }

    // A scroll pane's content may be larger than its view where a bar can reach the rest
    const gui::Scrollpane* pane = gui::Widget::cast<gui::Scrollpane>(w);
    const gui::Widget* content = pane ? pane->getClient() : nullptr;
    if (pane && content != pane) {
        const gui::Widget* view = pane->getViewport();
        const Point viewSize = view ? view->getSize() : pane->getSize();
        auto reachable = [](const gui::Scrollbar* bar) { return bar && bar->isVisible(); };
        if (content->getSize().x > viewSize.x && !reachable(pane->getHorizontalBar()))
            found.push_back(here + ": content " + std::to_string(content->getSize().x) + " px wide in a view of " +
                            std::to_string(viewSize.x) + " px with no scroll bar");
        if (content->getSize().y > viewSize.y && !reachable(pane->getVerticalBar()))
            found.push_back(here + ": content " + std::to_string(content->getSize().y) + " px high in a view of " +
                            std::to_string(viewSize.y) + " px with no scroll bar");
    }

    // Children are drawn clipped to this widget's rectangle
    const Rect inner = overlap(abs, clip);
    auto visit = [&](const gui::Widget* child) {
        if (!child->isVisible()) return;
        walk(child, isScrollContent(child) ? child->getAbsoluteRect() : inner, here, found);
    };
    for (int i = 0; i < w->getTemplateCount(); ++i) visit(w->getTemplateWidget((unsigned)i));
    // Ordinary children belong to the client; a separate client is one of the parts above
    if (w->getClient() == w)
        for (const gui::Widget* child : *w) visit(child);
}

} // namespace detail

// Every finding on the visible tree under top, clipped as drawn from the
// topmost widget above it (the screen)
inline std::vector<std::string> problems(const gui::Widget* top) {
    std::vector<std::string> found;
    if (!top) return {"no widget"};
    const gui::Widget* screen = top;
    for (const gui::Widget* p = top; p; p = p->getParent(true)) {
        if (!p->isVisible()) found.push_back(detail::describe(p) + " is hidden");
        screen = p;
    }
    if (!found.empty()) return found;
    detail::walk(top, screen->getAbsoluteRect(), "", found);
    return found;
}

inline ::testing::AssertionResult readable(const gui::Widget* top) {
    const std::vector<std::string> found = problems(top);
    if (found.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << found.size() << " unreadable widget(s) under " << (top ? detail::describe(top) : "null") << ":";
    for (const std::string& s : found) result << "\n  " << s;
    return result;
}

} // namespace layoutcheck
