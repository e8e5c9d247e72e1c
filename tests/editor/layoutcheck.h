#pragma once
// Walks a widget tree as the user sees it on screen and lists what cannot be
// read: a visible widget that holds text or an image but shows less than
// 2 px of it in either direction, a label whose text is wider than the label
// (or whose last line is more than half cut off), a text box that shows text
// scrolled aside although it fits, a list item wider than its list or cut
// off at its bottom (by the list's edge or by the frame its skin draws), a
// list's scroll bar shown with nothing to scroll, a label's text that runs
// below the back its skin draws or under a widget drawn over it, and a
// visible child that lies wholly outside the area its window (or any
// container) draws, with no scroll bar to bring it in. An open drop list of a
// combo box is checked with its combo box: it must be at least as wide as the
// field, and opaque, since it floats over other widgets' text. A label that
// shortens its text (holding it whole as its tooltip) must show some of it.
// Each finding names the widget by its path.
//
// A spin box's number is misread unless it shows whole: its text box must
// hold it, and its container show all of that.
//
// A caption drawn at a font size below MIN_FONT_SIZE is a smudge, not text;
// the one exception is the outliner's clear-filter button, whose "<" is drawn
// that small by design to fit the 14 px button beside the filter box.
//
// A label that clips its text on purpose says so by carrying the whole text
// as its tooltip: the user can still read it there.
//
// Usage: EXPECT_TRUE(layoutcheck::readable(window)) << ...;
// the assertion's message lists every finding.
#include <gtest/gtest.h>

#include "gui/combobox.h"
#include "gui/font.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/skin.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/widget.h"
#include "opengl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace layoutcheck {

// Smallest on-screen extent of a widget that shows text or an image
constexpr int MIN_EXTENT = 2;
// Least alpha of a floating list's back: anything lower lets text behind show
constexpr int MIN_OPACITY = 250;
// Smallest font size a caption can be read at (the editor's small face is 12)
constexpr int MIN_FONT_SIZE = 10;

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

// How far short of the widget's rectangle its skin is drawn: a skin state
// whose rectangle reaches past its image draws that much of its frame
// inside the widget, over what the widget shows at that edge
inline Point drawnShort(const gui::Widget* w) {
    const gui::Skin* skin = w->getSkin();
    gui::Root* root = w->getRoot();
    const gui::Renderer* r = root ? root->getRenderer() : nullptr;
    if (!skin || !r || skin->getImage() < 0 || skin->getStateCount() <= 0) return Point();
    const gui::Renderer::ImageInfo* info = r->getImageInfo(skin->getImage());
    if (!info) return Point();
    const Rect& c = skin->getState(w->getState()).coord;
    return Point(std::max(0, c.x + c.width - info->size.x), std::max(0, c.y + c.height - info->size.y));
}

// Where a one-block label draws its text, in its parent's coordinates, as the
// renderer aligns it
inline Rect textRect(const gui::Label* label) {
    const gui::Font* font = label->getEffectiveFont();
    const char* caption = label->getCaption();
    if (!font || !caption || !caption[0] || !label->getLines().empty()) return Rect();
    const Point size = font->getTextSize(caption, (float)label->getEffectiveFontSize());
    const Rect r = label->getRect();
    Point p = r.position();
    const int align = label->getEffectiveAlignment();
    if (align != 5) {
        if ((align & 3) == 2)
            p.x = r.right() - size.x;
        else if ((align & 3) == 3)
            p.x = r.x + r.width / 2 - size.x / 2;
        if ((align & 12) == 8)
            p.y = r.bottom() - size.y;
        else if ((align & 12) == 12)
            p.y = r.y + r.height / 2 - size.y / 2;
    }
    if (const gui::Skin* skin = label->getSkin(); skin && skin->getStateCount() > 0) p = p + skin->getState(0).offset;
    return Rect(p.x, p.y, size.x, size.y);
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

// The text box of a spin box, which shows a number
inline bool isNumber(const gui::Textbox* box) {
    const gui::Widget* owner = box->getParent(true);
    return owner && (gui::Widget::cast<gui::Spinbox>(owner) || gui::Widget::cast<gui::SpinboxFloat>(owner));
}

inline bool clipsOnPurpose(const gui::Label* label) {
    const char* tip = label->getToolTip();
    return tip && strcmp(tip, label->getCaption()) == 0;
}

// How much of what lies behind a widget its skin covers (0 to 255): the least
// alpha of the skin image's fill (inside the state's borders) times the
// alpha of the colour it is drawn with. Read from the texture the renderer
// drew from; a widget that draws no skin covers nothing.
inline int opacity(const gui::Widget* w) {
    const gui::Skin* skin = w->getSkin();
    gui::Root* root = w->getRoot();
    const gui::Renderer* r = root ? root->getRenderer() : nullptr;
    if (!skin || !r || skin->getImage() < 0) return 0;
    const gui::Renderer::ImageInfo* info = r->getImageInfo(skin->getImage());
    if (!info || info->scaleU <= 0 || info->scaleV <= 0) return 0;
    const unsigned texture = info->inAtlas ? r->getPages()[info->texture].texture : info->texture;
    const int tw = (int)std::lround(1 / info->scaleU), th = (int)std::lround(1 / info->scaleV);
    const int ox = (int)std::lround(info->offsetU * (float)tw), oy = (int)std::lround(info->offsetV * (float)th);
    std::vector<unsigned char> texels(size_t(tw) * th * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const gui::Skin::State& s = skin->getState(w->getState());
    Rect fill(s.coord.x + s.border.left, s.coord.y + s.border.top, s.coord.width - s.border.left - s.border.right,
              s.coord.height - s.border.top - s.border.bottom);
    if (fill.width <= 0 || fill.height <= 0) fill = s.coord;
    int least = 255;
    for (int y = fill.y; y < fill.y + fill.height; ++y)
        for (int x = fill.x; x < fill.x + fill.width; ++x) {
            const int tx = ox + x, ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= tw || ty >= th) return 0;
            least = std::min(least, (int)texels[(size_t(ty) * tw + tx) * 4 + 3]);
        }
    const int tint = (int)((unsigned)w->getSkinColour() >> 24);
    return least * tint / 255;
}

// Items of a list that draws them as text rows, each checked against the
// width of the rows
inline void listItems(const gui::Listbox* list, const std::string& here, std::vector<std::string>& found) {
    if (const gui::Scrollbar* bar = list->getScrollbar();
        bar && bar->isVisible() && bar->getRange().second <= bar->getRange().first)
        found.push_back(here + ": scroll bar shown with nothing to scroll (" + std::to_string(list->getItemCount()) +
                        " items)");
    const gui::Skin* skin = list->getSkin();
    const gui::Font* font = skin ? skin->getFont() : nullptr;
    if (list->getItemTemplate() || !font) return;
    const int room = list->getClient()->getSize().x - skin->getState(0).offset.x;
    for (unsigned i = 0; i < list->getItemCount(); ++i) {
        const char* text = list->getItem(i).getText(0);
        if (!text || !text[0]) continue;
        const int width = font->getTextSize(text, (float)skin->getFontSize()).x;
        if (width > room)
            found.push_back(here + ": item \"" + text + "\" is " + std::to_string(width) + " px wide in " +
                            std::to_string(room) + " px");
    }
    // The last row, scrolled as far as the bar goes, must show whole: its
    // row inside the view, and its glyphs clear of the frame the list's skin
    // draws at its bottom edge (one pixel of line)
    const int count = (int)list->getItemCount();
    if (count == 0) return;
    const gui::Scrollbar* bar = list->getScrollbar();
    const int scrollMax = bar && bar->isVisible() ? bar->getRange().second : 0;
    const char* last = list->getItem((unsigned)count - 1).getText(0);
    const int top = (count - 1) * list->getRowHeight() + skin->getState(0).offset.y - scrollMax;
    const int glyphs = last && last[0] ? font->getTextSize(last, (float)skin->getFontSize()).y : 0;
    const int bottom = std::max(top + list->getRowHeight(), top + glyphs);
    const Rect client = list->getClient()->getAbsoluteRect();
    const Rect box = list->getAbsoluteRect();
    const int frame = box.y + box.height - drawnShort(list).y - 1 - client.y;
    const int view = std::min(client.height, frame);
    if (bottom > view)
        found.push_back(here + ": last item \"" + (last ? last : "") + "\" ends " + std::to_string(bottom) +
                        " px down a view of " + std::to_string(view) + " px");
}

// Text that runs past its label's right edge is drawn under the siblings
// drawn after it there, and text below the back its skin draws is lost on
// whatever lies behind
inline void labelText(const gui::Label* label, const std::string& here, std::vector<std::string>& found) {
    const Rect text = textRect(label);
    if (text.width <= 0) return;
    const Rect r = label->getRect();
    const int shortBy = drawnShort(label).y;
    const int back = r.y + r.height - shortBy;
    if (shortBy > 0 && text.y + text.height > back)
        found.push_back(here + ": text \"" + label->getCaption() + "\" ends " +
                        std::to_string(text.y + text.height - back) + " px below the back its skin draws");
    const gui::Widget* parent = label->getParent(true);
    if (!parent) return;
    // The parent's children in drawing order: its parts, then its own children
    std::vector<const gui::Widget*> siblings;
    for (int i = 0; i < parent->getTemplateCount(); ++i) siblings.push_back(parent->getTemplateWidget((unsigned)i));
    if (parent->getClient() == parent)
        for (const gui::Widget* child : *parent) siblings.push_back(child);
    bool after = false;
    for (const gui::Widget* sibling : siblings) {
        if (sibling == label) {
            after = true;
            continue;
        }
        if (!after || !sibling->isVisible() || sibling->getSize().x <= 0 || sibling->getSize().y <= 0) continue;
        const Rect under = overlap(text, sibling->getRect());
        if (under.width > 0 && under.height > 0)
            found.push_back(here + ": text \"" + label->getCaption() + "\" runs " + std::to_string(under.width) +
                            " px under " + describe(sibling));
    }
}

inline void walk(const gui::Widget* w, const Rect& clip, const std::string& path, std::vector<std::string>& found);

// An open drop list floats on the screen outside the combo box's tree
inline void openList(const gui::Combobox* combo, const std::string& here, std::vector<std::string>& found) {
    const gui::Listbox* list = combo->getList();
    if (!list || !combo->isListOpen()) return;
    const std::string at = here + " / open list";
    if (list->getSize().x < combo->getSize().x)
        found.push_back(at + ": " + std::to_string(list->getSize().x) + " px wide under a field of " +
                        std::to_string(combo->getSize().x) + " px");
    if (const int covers = opacity(list); covers < MIN_OPACITY)
        found.push_back(at + ": see-through, its back covers " + std::to_string(covers) + "/255 of what lies behind");
    const gui::Widget* screen = list->getParent(true);
    // Every row shows without scrolling where the screen has room for them all
    if (const gui::Skin* skin = list->getSkin(); skin && !list->getItemTemplate() && screen) {
        const int rows = (int)list->getItemCount() * list->getRowHeight() + skin->getState(0).offset.y;
        const int view = list->getClient()->getSize().y;
        const int needed = list->getSize().y + rows - view;
        if (rows > view && needed <= screen->getSize().y)
            found.push_back(at + ": shows " + std::to_string(view) + " px of " + std::to_string(rows) +
                            " px of rows with room for all");
    }
    walk(list, screen ? screen->getAbsoluteRect() : list->getAbsoluteRect(), here, found);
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
        const char* tip = label->getToolTip();
        const char* caption = label->getCaption();
        if (label->getType() == gui::Label::staticType() && tip && tip[0] && (!caption || !caption[0]))
            found.push_back(here + ": shows nothing of \"" + tip + "\"");
        labelText(label, here, found);
        if (caption && caption[0] && label->getEffectiveFontSize() < MIN_FONT_SIZE &&
            std::strcmp(label->getName(), "clearfilter") != 0)
            found.push_back(here + ": caption \"" + caption + "\" drawn at " +
                            std::to_string(label->getEffectiveFontSize()) + " px, too small to read");
    }

    // A text box scrolls text too long for it; text that fits must not be scrolled out of view
    if (const gui::Textbox* box = gui::Widget::cast<gui::Textbox>(w); box && box->getText()[0]) {
        const gui::Skin* skin = box->getSkin();
        const gui::Font* font = skin ? skin->getFont() : nullptr;
        if (font && box->getLineCount() == 1) {
            const int base = skin->getState(0).offset.x;
            const int width = font->getTextSize(box->getText(), (float)skin->getFontSize()).x;
            if (base + width <= box->getSize().x && box->getTextOffset().x != base)
                found.push_back(here + ": text \"" + box->getText() + "\" fits but is scrolled by " +
                                std::to_string(base - box->getTextOffset().x) + " px");
            // A number shown in part is misread: a spin box's must show whole
            const int shown = seen.x > abs.x ? 0 : seen.x + seen.width - abs.x;
            if (isNumber(box) && base + width > shown)
                found.push_back(here + ": number \"" + box->getText() + "\" needs " + std::to_string(base + width) +
                                " px, " + std::to_string(std::max(0, shown)) + " px of its box show");
        }
    }

    if (const gui::Listbox* list = gui::Widget::cast<gui::Listbox>(w)) listItems(list, here, found);
    if (const gui::Combobox* combo = gui::Widget::cast<gui::Combobox>(w)) openList(combo, here, found);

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
