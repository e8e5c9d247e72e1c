/*
 * Edits and draws text held as UTF-8 in one zero-terminated buffer, with a caret and a signed
 * selection counted in bytes. Keys and the mouse become byte positions through positionAt() and
 * the character steps; insertText() and removeBytes() change the buffer and rebuild the line
 * table, and select() moves the caret. The caret rectangle doubles as the selection's box, so
 * select() measures it again from the current text, line table and scroll offset, then scrolls it
 * into view. Drawing reads this state and splits the text into runs by colour.
 */
#include "gui/textbox.h"
#include "gui/properties.h"

#include "gui/font.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/scrollpane.h"
#include "gui/skin.h"
#include "input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace gui {

namespace Key = base::Key;

namespace {
// Bytes of the form 10xxxxxx continue a UTF-8 character; any other byte begins one.
bool continuation(char c) { return ((unsigned char)c & 0xc0) == 0x80; }

int characters(const char* s, int bytes) {
    int n = 0;
    for (int i = 0; i < bytes; ++i)
        if (!continuation(s[i])) ++n;
    return n;
}

// One character as UTF-8
std::string encode(unsigned c) {
    // Covers codes up to 0xffff in one to three bytes. For 0xe9 the top bits give 0xc0 | 3 = 0xc3
    // and the low six 0x80 | 0x29 = 0xa9.
    std::string s;
    if (c < 0x80)
        s += (char)c;
    else if (c < 0x800) {
        s += (char)(0xc0 | (c >> 6));
        s += (char)(0x80 | (c & 0x3f));
    } else {
        s += (char)(0xe0 | ((c >> 12) & 0x0f));
        s += (char)(0x80 | ((c >> 6) & 0x3f));
        s += (char)(0x80 | (c & 0x3f));
    }
    return s;
}
} // namespace

Textbox::Textbox() : m_text(new char[16]), m_caretRect(0, 0, 1, 16) { m_text[0] = 0; }

Textbox::~Textbox() = default;

Font* Textbox::font() const { return m_skin ? m_skin->getFont() : nullptr; }
int Textbox::fontSize() const { return m_skin ? m_skin->getFontSize() : 0; }
// positionAt() and draw() divide by this, so it must be at least 1 even without a font.
int Textbox::lineHeight() const {
    const Font* f = font();
    const int h = f ? f->getLineHeight((float)fontSize()) : 1;
    return h > 0 ? h : 1; // a font without glyph sets has no line height
}
// The origin of unscrolled text. State 0 is used whatever the box's own state, so the text does
// not shift with it.
Point Textbox::baseOffset() const { return m_skin ? m_skin->getState(0).offset : Point(); }

// Takes a range in bytes but measures characters, so `from` must be the start of one. Under a
// password a two-byte character counts as one mask character, as drawRun() paints it.
int Textbox::measure(int from, int bytes) const {
    const Font* f = font();
    if (!f || bytes <= 0) return 0;
    const int chars = characters(m_text.get() + from, bytes);
    if (m_password) return chars * f->getCharSize((unsigned char)m_password, (float)fontSize()).x;
    return f->getTextSize(m_text.get() + from, (float)fontSize(), chars).x;
}

int Textbox::previousCharacter(int index) const {
    if (index <= 0) return 0;
    --index;
    while (index > 0 && continuation(m_text[index])) --index;
    return index;
}

int Textbox::nextCharacter(int index) const {
    if (index >= m_length) return m_length;
    ++index;
    while (index < m_length && continuation(m_text[index])) ++index;
    return index;
}

void Textbox::buildLines() {
    m_lines.clear();
    if (!m_multiline) return;
    for (int i = 0; i < m_length; ++i)
        if (m_text[i] == '\n') m_lines.push_back(i + 1);
}

// Does not raise eventChanged, so a change handler can call it without setting itself off again. A
// text too long for the buffer sends the caret to its end; otherwise the caret keeps its byte
// position, clamped by select().
void Textbox::setText(const char* text) {
    if (!text) text = "";
    const int length = (int)strlen(text);
    if (length >= m_capacity) {
        m_capacity = length + 16;
        m_text.reset(new char[m_capacity]);
        m_caret = length;
    }
    memcpy(m_text.get(), text, length + 1);
    m_length = length;
    buildLines();
    // Placed from the unscrolled origin, so the caret and the text scrolled to
    // show it agree
    m_textOffset = baseOffset();
    const int caret = m_caret;
    m_caret = -1; // always recompute the caret rectangle
    select(caret, 0, false);
    updateAutosize();
}

// Puts s in place of the selection, so an empty s just deletes it. In "hello" with the caret at 4
// and a selection of -2, the range is 2 to 4; inserting "y" gives "heyo" with the caret at 3.
// Raising eventChanged is left to the caller.
void Textbox::insertText(const char* s) {
    if (m_readOnly) return;
    if (!s) s = "";
    const int n = (int)strlen(s);
    const int start = std::min(m_caret, m_caret + m_selection);
    const int end = std::max(m_caret, m_caret + m_selection);
    const int length = start + n + (m_length - end);
    if (length + 1 > m_capacity) {
        const int capacity = length + 16;
        std::unique_ptr<char[]> buffer(new char[capacity]);
        memcpy(buffer.get(), m_text.get(), start);
        memcpy(buffer.get() + start, s, n);
        memcpy(buffer.get() + start + n, m_text.get() + end, m_length - end);
        m_text = std::move(buffer);
        m_capacity = capacity;
    } else {
        // The tail moves before s is written, or s could overwrite it; memmove is needed because
        // its old and new places can overlap.
        memmove(m_text.get() + start + n, m_text.get() + end, m_length - end);
        memcpy(m_text.get() + start, s, n);
    }
    m_length = length;
    m_text[m_length] = 0;
    buildLines();
    updateAutosize();
    select(start + n, 0, false);
}

void Textbox::removeBytes(int from, int to) {
    // The extra byte carries the terminating zero along. The caret is not moved, so the caller
    // must have it at or before `from`.
    memmove(m_text.get() + from, m_text.get() + to, m_length - to + 1);
    m_length -= to - from;
    buildLines();
    // An autosized box shrinks to the shorter text as it grows to a longer one
    updateAutosize();
}

// The selection runs from position to position + length, and a negative length reaches backwards
// from the caret. With extend, the far end stays put: from a caret at 5 with nothing selected,
// moving to 4 gives length 5 + 0 - 4 = 1, and moving on to 3 gives 4 + 1 - 3 = 2.
void Textbox::select(int position, int length, bool extend) {
    position = std::clamp(position, 0, m_length);
    if (position + length > m_length) length = m_length - position;
    if (position + length < 0) length = -position;
    if (position == m_caret && length == m_selection) return;
    if (length == 0 && extend) length = m_caret + m_selection - position;
    // The text cached by getSelectedText() belongs to the old range.
    m_selectedText.reset();
    const int start = length < 0 ? position + length : position;
    const int count = std::abs(length);
    const int originX = m_rect.x + m_textOffset.x;
    if (!m_multiline) {
        m_caretRect.x = originX + measure(0, start);
        m_caretRect.y = m_rect.y + m_textOffset.y;
        m_caretRect.width = count ? measure(start, count) : 1;
    } else {
        const int h = lineHeight();
        const int s = getLineIndex(start), e = getLineIndex(start + count);
        const int ls = s ? m_lines[s - 1] : 0;
        m_caretRect.y = m_rect.y + m_textOffset.y + s * h;
        m_caretRect.height = (e - s + 1) * h;
        m_caretRect.x = originX + measure(ls, start - ls);
        if (!count)
            m_caretRect.width = 1;
        else if (s == e)
            m_caretRect.width = measure(start, count);
        else {
            const int le = m_lines[e - 1];
            // Can be negative, when the selection ends further left than it began. From x = 50 on
            // one line to x = 20 on a later one it is -30, and draw() uses the resulting right
            // edge of 20 for the last line.
            m_caretRect.width = originX + measure(le, start + count - le) - m_caretRect.x;
        }
    }
    m_caret = position;
    m_selection = length;
    scrollToCaret(false);
}

// The copy is made on first request, and the pointer lasts only until select() next changes the
// caret or the selection.
const char* Textbox::getSelectedText() {
    if (!m_selection) return "";
    if (!m_selectedText) {
        const int start = std::min(m_caret, m_caret + m_selection);
        m_selectedText = std::make_unique<std::string>(m_text.get() + start, std::abs(m_selection));
    }
    return m_selectedText->c_str();
}

int Textbox::getLineIndex(int position) const {
    return (int)(std::upper_bound(m_lines.begin(), m_lines.end(), position) - m_lines.begin());
}

// Finds the line from y, then walks its characters and stops where x falls in the left half of
// one. With characters 10 wide, x = 14 leaves 4 at the second and returns its start, while x = 16
// goes on to the third. A line feed ends the walk, so a point right of a line gives that line's
// end.
int Textbox::positionAt(const Point& local) const {
    const Font* f = font();
    if (!f) return 0;
    int x = local.x - m_textOffset.x;
    int index = 0;
    if (m_multiline && !m_lines.empty()) {
        const int row = (local.y - m_textOffset.y) / lineHeight();
        if (row >= 1) index = m_lines[std::min(row, (int)m_lines.size()) - 1];
    }
    const float size = (float)fontSize();
    const int masked = m_password ? f->getCharSize((unsigned char)m_password, size).x : 0;
    while (index < m_length) {
        const char* p = m_text.get() + index;
        const unsigned code = decodeUTF8(p);
        const int w = m_password ? masked : f->getCharSize(code, size).x;
        if (x < w / 2 || code == '\n') return index;
        x -= w;
        // decodeUTF8() has moved p past the character, however many bytes it took.
        index = (int)(p - m_text.get());
    }
    return m_length;
}

// Inside a Scrollpane the pane scrolls and the text keeps its base offset. A box of fixed size
// shifts its own text by the least that shows the caret: with a right limit of 109 and the caret
// at 130, text and caret both move by -21. An autosized box does not scroll. With atEnd the
// selection's right end is shown instead of its left.
void Textbox::scrollToCaret(bool atEnd) {
    if (Scrollpane* pane = cast<Scrollpane>(getParent())) {
        const int h = lineHeight();
        Point p = (atEnd ? m_caretRect.bottomRight() : m_caretRect.position()) - getPosition();
        if (atEnd) p.y -= h;
        pane->ensureVisible(p);
        pane->ensureVisible(Point(p.x, p.y + h));
        m_textOffset = baseOffset();
    } else if (!isAutosize()) {
        const int left = m_rect.x + baseOffset().x, right = m_rect.right() - 1;
        const int c = atEnd ? m_caretRect.right() : m_caretRect.x;
        const int shift = c < left ? left - c : c > right ? right - c : 0;
        m_caretRect.x += shift;
        m_textOffset.x += shift;
    } else
        m_textOffset = baseOffset();
}

Point Textbox::getPreferredSize(const Point&) const {
    const Font* f = font();
    if (!isAutosize() || !f) return getSize();
    const Point offset = baseOffset();
    const Point text = f->getTextSize(m_text.get(), (float)fontSize());
    // The extra pixel leaves room for the one-pixel caret after the last character.
    return Point(text.x + offset.x + 1, text.y + offset.y);
}

void Textbox::setPosition(int x, int y) {
    const Point old = getPosition();
    Widget::setPosition(x, y);
    // The caret rectangle lies in the same coordinates as m_rect, not relative to it, so it has to
    // move along.
    m_caretRect.x += m_rect.x - old.x;
    m_caretRect.y += m_rect.y - old.y;
}

void Textbox::setSize(int width, int height) {
    const Point old = getSize();
    Widget::setSize(width, height);
    // A change of height alone needs nothing, as the box scrolls its own text only sideways.
    if (getSize().x == old.x || cast<Scrollpane>(getParent())) return;
    // A scroll made for another width (text given before the layout sized the
    // box) would keep hiding text that now fits: scroll again from the origin
    const int shift = baseOffset().x - m_textOffset.x;
    m_textOffset.x += shift;
    m_caretRect.x += shift;
    scrollToCaret(false);
}

void Textbox::copyData(const Widget* source) {
    const Textbox* s = cast<Textbox>(source);
    if (!s) return;
    m_hint = s->m_hint;
    m_suffix = s->m_suffix;
    m_selectionColour = s->m_selectionColour;
    m_multiline = s->m_multiline;
    m_readOnly = s->m_readOnly;
    m_password = s->m_password;
    m_submit = s->m_submit;
}

void Textbox::initialise(Root*, const PropertyMap& p) {
    if (const char* v = p.get("text")) setText(v);
    readProperty(p, getTypeName(), "multiline", m_multiline);
    readProperty(p, getTypeName(), "readonly", m_readOnly);
    if (const char* v = p.get("password")) m_password = v[0];
    if (const char* v = p.get("suffix")) m_suffix = v;
    if (const char* v = p.get("hint")) m_hint = v;
    // Mode 0 keeps the focus on Return, any other gives it to the root widget, and 2 also submits
    // when the focus is lost.
    if (unsigned submit = 0; readProperty(p, getTypeName(), "submit", submit)) m_submit = (int)submit;
    if (m_skin) m_textOffset = m_skin->getState(0).offset;
    m_caretRect.x = m_rect.x + m_textOffset.x;
    m_caretRect.y = m_rect.y + m_textOffset.y;
}

void Textbox::onLostFocus() {
    if (m_submit == 2 && eventSubmit) eventSubmit(this);
}

void Textbox::submit() {
    // In mode 2 the focus leaving submits as well, so Return submits twice:
    // handlers of such boxes take the same text twice alike
    if (m_submit && m_root) m_root->getRootWidget()->setFocus();
    if (eventSubmit) eventSubmit(this);
}

void Textbox::onKey(int key, int character, int modifiers) {
    const bool extend = modifiers == 2;
    const bool enter = key == Key::Enter || key == Key::NumpadEnter;
    if (enter && !m_multiline) {
        // Neither Enter puts a line break into a single line
        submit();
        return;
    }
    // A change handler that refuses an edit puts the text from before it
    // back: the caret and the selection go back with it
    const std::string before(m_text.get(), m_length);
    const int caret = m_caret, selection = m_selection;
    auto reportChange = [&] {
        if (!eventChanged) return;
        const std::string edited(m_text.get(), m_length);
        eventChanged(this, getText());
        // If "12" becomes "1x2" and the handler sets "12" again, the caret returns to 1. An edit
        // the handler lets stand leaves the caret where the edit put it.
        if (edited != before && before == getText()) select(caret, selection, false);
    };
    switch (key) {
    case Key::Left:
        select(previousCharacter(m_caret), 0, extend);
        return;
    case Key::Right:
        select(nextCharacter(m_caret), 0, extend);
        return;
    case Key::Up:
        if (!m_multiline) break;
        // Aims two pixels above the caret rectangle, and Down two below it, so positionAt() picks
        // the neighbouring line at about the same x.
        select(positionAt(Point(m_caretRect.x - m_rect.x, m_caretRect.y - m_rect.y - 2)), 0, extend);
        return;
    case Key::Down:
        if (!m_multiline) break;
        select(positionAt(Point(m_caretRect.x - m_rect.x, m_caretRect.bottom() - m_rect.y + 2)), 0, extend);
        return;
    case Key::Home: {
        const int line = getLineIndex(m_caret);
        select(line ? m_lines[line - 1] : 0, 0, extend);
        return;
    }
    case Key::End: {
        const int line = getLineIndex(m_caret);
        select(line < (int)m_lines.size() ? m_lines[line] - 1 : m_length, 0, extend);
        return;
    }
    case Key::Backspace:
        if (m_selection)
            insertText("");
        else if (m_caret > 0 && !m_readOnly) {
            // The caret steps back first, since removeBytes() leaves it alone; the old position
            // then marks the end of the character's bytes.
            const int end = m_caret;
            select(previousCharacter(m_caret), 0, false);
            removeBytes(m_caret, end);
        }
        reportChange();
        return;
    case Key::Delete:
        if (m_selection)
            insertText("");
        else if (m_caret < m_length && !m_readOnly)
            removeBytes(m_caret, nextCharacter(m_caret));
        reportChange();
        return;
    default:
        break;
    }
    // Control characters are dropped except the line feed, which gets here only in a multi-line
    // box if it comes with an Enter key.
    if ((character >= 32 || character == '\n') && !m_readOnly && modifiers != 1) {
        insertText(encode((unsigned)character).c_str());
        reportChange();
    }
}

void Textbox::onMouseButton(const Point& local, int pressed, int released) {
    if (pressed == 1) {
        m_dragAnchor = positionAt(local);
        select(m_dragAnchor, 0, false);
    }
    Widget::onMouseButton(local, pressed, released);
}

void Textbox::onMouseMove(const Point& last, const Point& now, int buttons) {
    Widget::onMouseMove(last, now, buttons);
    if (buttons != 1) return;
    const int p = positionAt(now);
    // The caret follows the mouse and the length reaches back to the anchor: from 2 to 6 it is -4.
    select(p, m_dragAnchor - p, false);
    // select() has scrolled to the selection's left edge, so a drag to the right must scroll again
    // to its right edge, where the mouse is.
    scrollToCaret(m_dragAnchor < p);
}

// ---- drawing ----

Point Textbox::drawRun(const Point& pen, int from, int bytes, int colour) {
    // Returns the pen after the run, so that the next one can continue from it. Line feeds stay
    // unmasked under a password, or its lines would run together.
    if (bytes <= 0 || from >= m_length) return pen;
    Renderer* r = m_root->getRenderer();
    const char* text = m_text.get() + from;
    const int chars = characters(text, bytes);
    if (!m_password) return r->drawText(pen, text, chars, font(), (float)fontSize(), colour);
    std::string masked;
    for (int i = 0; i < bytes; ++i)
        if (!continuation(text[i])) masked += text[i] == '\n' ? '\n' : m_password;
    return r->drawText(pen, masked.c_str(), chars, font(), (float)fontSize(), colour);
}

void Textbox::draw() {
    if (!isVisible()) return;
    drawSkin();
    Renderer* r = m_root ? m_root->getRenderer() : nullptr;
    Font* f = font();
    if (!f || !r) return;
    r->pushClip(m_rect);
    const int state = getState();
    const int textColour = m_skin->getState(state).foreColour;
    const int selectedColour = m_skin->getState(4).foreColour;
    const float size = (float)fontSize();
    const int originX = m_rect.x + m_textOffset.x;
    Point pen = m_rect.position() + m_textOffset;
    const int start = std::min(m_caret, m_caret + m_selection);
    const int end = std::max(m_caret, m_caret + m_selection);
    const char* text = m_text.get();
    const bool hasFeeds = memchr(text, '\n', m_length) != nullptr;

    if (!m_selection) {
        pen = drawRun(pen, 0, m_length, textColour);
        if (!m_suffix.empty()) pen = r->drawText(pen, m_suffix.c_str(), -1, f, size, textColour);
        // The caret blinks as this bit of clock() flips, every 4096 ticks.
        if (hasFocus() && (clock() & 0x1000)) r->drawRect(m_caretRect, m_selectionColour);
        if (!m_length && !m_hint.empty() && !hasFocus()) {
            // Keeps the colour and cuts its alpha to a quarter: 0xff becomes 0x3f.
            const int faint = (int)(((unsigned)textColour & 0xffffffu) | ((((unsigned)textColour >> 24) >> 2) << 24));
            r->drawText(pen, m_hint.c_str(), -1, f, size, faint);
        }
    } else if (!m_multiline || !hasFeeds) {
        // Drawn before the text, so the selected characters lie on top of it.
        r->drawRect(m_caretRect, m_selectionColour);
        pen = drawRun(pen, 0, start, textColour);
        pen = drawRun(pen, start, end - start, selectedColour);
        pen = drawRun(pen, end, m_length - end, textColour);
        if (!m_suffix.empty()) r->drawText(pen, m_suffix.c_str(), -1, f, size, textColour);
    } else {
        const int h = lineHeight();
        const Rect& c = m_caretRect;
        // The first line is filled from the selection's start to the right edge, the last from the
        // left edge to its end, and those between in full. At a line height of 16, a rectangle 80
        // high has five lines and a middle block of 48.
        const int n = c.height / h;
        if (n <= 1)
            r->drawRect(c, m_selectionColour);
        else {
            r->drawRect(Rect(c.x, c.y, m_rect.right() - c.x, h), m_selectionColour);
            r->drawRect(Rect(m_rect.x, c.bottom() - h, c.right() - m_rect.x, h), m_selectionColour);
            if (n > 2) r->drawRect(Rect(m_rect.x, c.y + h, m_rect.width, c.height - 2 * h), m_selectionColour);
        }
        // Every run that begins at a line feed must start from the left edge
        pen = drawRun(pen, 0, start, textColour);
        // In "ab\ncd\nef" with 1 to 4 selected, the runs are "a", "b", "\nc", "d" and "\nef";
        // before the two that open with a line feed, the pen's x goes back to the origin.
        const char* feed = (const char*)memchr(text + start, '\n', end - start);
        int from = start;
        if (feed) {
            const int f0 = (int)(feed - text);
            pen = drawRun(pen, start, f0 - start, selectedColour);
            pen.x = originX;
            from = f0;
        }
        pen = drawRun(pen, from, end - from, selectedColour);
        const char* after = (const char*)memchr(text + end, '\n', m_length - end);
        from = end;
        if (after) {
            const int g = (int)(after - text);
            pen = drawRun(pen, end, g - end, textColour);
            pen.x = originX;
            from = g;
        }
        drawRun(pen, from, m_length - from, textColour);
    }
    // The clip ends here, so the children are not cut by it.
    r->popClip();
    drawChildren();
}

} // namespace gui
