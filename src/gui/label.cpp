#include "gui/label.h"
#include "gui/properties.h"

#include "gui/font.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gui {

namespace {
const int MAX_PREFERRED = 4999;

// Characters (not bytes) in text[0, bytes): the renderer counts its limit in characters.
int characterCount(const char* text, size_t bytes) {
    int n = 0;
    for (size_t i = 0; i < bytes; ++i)
        if (((unsigned char)text[i] & 0xc0) != 0x80) ++n;
    return n;
}

long long floorDiv2(long long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
long long floorDiv(long long v, long long d) { return v / d - (v % d != 0 && (v < 0) != (d < 0)); }

// The height of the tallest glyph as the renderer scales it to size; none
// (0) when the size draws no glyph at all
int tallestGlyph(const Font* font, float size) {
    const Font::GlyphSet* set = font->getGlyphSet((int)size);
    if (!set) return 0;
    const float scale = size / set->size;
    int tallest = 0;
    for (const Font::GlyphRange& range : set->ranges)
        for (const Rect& g : range.glyphs) tallest = std::max(tallest, int(g.height * scale));
    return tallest;
}

// The width of a line of the caption that grows to the right, exactly as
// Font::getTextSize gives it for the line's bytes on their own, glyph by
// glyph (Font::addToLine). Widths are not additive (far out a word measures
// differently after other words than at a line's start); the state is the
// line's, and only a restart measures bytes again.
class LineWidth {
public:
    LineWidth(const Font* font, float size, const char* text) : m_text(text) {
        m_set = font->getMeasureSet(size, m_scale);
    }
    // A new line from byte `start`
    void restart(size_t start) {
        m_next = start;
        m_widest = m_line = 0;
    }
    // The width of the bytes from the line's start to `end`; ends asked for
    // since the last restart never go back
    int to(size_t end) {
        if (!m_set) return 0;
        const char* const stop = m_text + end;
        while (m_text + m_next < stop) {
            const char* p = m_text + m_next;
            const unsigned code = decodeUTF8(p);
            if (p > stop) {
                // A sequence that runs past the end is cut there, as in the
                // line's bytes alone; a later, longer end decodes it whole.
                char cut[4] = {};
                memcpy(cut, m_text + m_next, end - m_next);
                const char* c = cut;
                int widest = m_widest, line = m_line;
                add(decodeUTF8(c), widest, line);
                return std::max(widest, line);
            }
            add(code, m_widest, m_line);
            m_next = p - m_text;
        }
        return std::max(m_widest, m_line);
    }

private:
    void add(unsigned code, int& widest, int& line) const {
        if (code == '\n') { // an overlong sequence decodes to a line feed
            widest = std::max(widest, line);
            line = 0;
        } else
            line = Font::addToLine(line, m_set, m_scale, code);
    }

    const char* m_text;
    const Font::GlyphSet* m_set = nullptr;
    float m_scale = 0;
    size_t m_next = 0;            // after the last character measured whole
    int m_widest = 0, m_line = 0; // widest line ended by a decoded line feed; the line since
};
} // namespace

Label::Label(const char* caption) : m_caption(caption) {
    m_rect.set(0, 0, 32, 16);
    setTangible(0);
}

Label::Label(const char* caption, Font* font, int size) : Label(caption) { setFont(font, size); }

Label::~Label() = default;

Font* Label::getEffectiveFont() const { return m_font ? m_font : m_skin ? m_skin->getFont() : nullptr; }
int Label::getEffectiveFontSize() const { return m_fontSize ? m_fontSize : m_skin ? m_skin->getFontSize() : 16; }
int Label::getEffectiveAlignment() const { return m_align ? m_align : m_skin ? m_skin->getFontAlign() : 0; }

void Label::setCaption(const char* text) {
    m_caption = text;
    updateLines();
    updateAutosize();
}

const char* Label::getCaption() const { return m_caption.c_str(); }

void Label::setWordWrap(bool on) {
    m_wordWrap = on;
    updateLines();
}

void Label::setFontSize(int size) {
    m_fontSize = size;
    // Line widths depend on the size whether or not the lines were wrapped
    updateLines();
    updateAutosize();
}

void Label::setAlignment(int align) { m_align = align; }

void Label::setFont(Font* font, int size) {
    m_font = font;
    setFontSize(size);
}

void Label::setSkin(Skin* skin) {
    Widget::setSkin(skin);
    updateLines();
}

void Label::setSize(int width, int height) {
    Widget::setSize(width, height);
    if (m_wordWrap) updateLines();
}

void Label::updateAutosize() {
    if (isAutosize()) setSizeAnchored(getPreferredSize(Point()));
}

void Label::updateLines() {
    m_lines.clear();
    const Font* font = getEffectiveFont();
    const char* text = m_caption.c_str();
    const size_t length = m_caption.length();
    if (!length || !font) return;
    const float size = (float)getEffectiveFontSize();
    const int width = m_rect.width;
    std::string scratch;
    auto measure = [&](size_t from, size_t to) {
        scratch.assign(text + from, to - from);
        return font->getTextSize(scratch.c_str(), size).x;
    };

    if (m_wordWrap && font->getTextSize(text, size).x > width) {
        // The line grows word by word, each measured once onto it; a break
        // carries only the last word, which is measured again at the start
        // of the next line. The width up to the break space was taken when
        // the cursor stood on it.
        LineWidth line(font, size, text);
        size_t lineStart = 0, breakAt = 0, cursor = 0;
        int breakWidth = 0;
        for (;;) {
            while (cursor < length && text[cursor] != ' ' && text[cursor] != '\n') ++cursor;
            int w = line.to(cursor);
            // After a break the line holds one word: it breaks no further
            if (w > width && cursor > lineStart && breakAt > lineStart) {
                m_lines.push_back({(uint32_t)lineStart, breakWidth});
                lineStart = breakAt + 1;
                line.restart(lineStart);
                w = line.to(cursor);
            }
            if (cursor >= length || text[cursor] == '\n') {
                m_lines.push_back({(uint32_t)lineStart, w});
                if (cursor >= length) return;
                lineStart = ++cursor;
                line.restart(lineStart);
            } else {
                breakAt = cursor++;
                breakWidth = w;
            }
        }
    }

    const char* feed = strchr(text, '\n');
    if (!feed || feed == text + length - 1) return;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        m_lines.push_back({(uint32_t)start, measure(start, i)});
        start = i + 1;
    }
    m_lines.push_back({(uint32_t)start, measure(start, length)});
}

Point Label::getPreferredSize(const Point&) const {
    const Font* font = getEffectiveFont();
    if (!isAutosize() || !font) return getSize();
    const float size = (float)getEffectiveFontSize();
    Point result;
    // The height in 64 bits: hundreds of thousands of lines at a large size
    // pass the int range. It comes back as a layout's extent.
    long long height;
    if (m_lines.empty()) {
        result = font->getTextSize(m_caption.empty() ? "XX" : m_caption.c_str(), size);
        height = result.y;
    } else {
        for (const Line& line : m_lines) result.x = std::max(result.x, line.width);
        height = (long long)m_lines.size() * font->getLineHeight(size);
    }
    if (m_skin) {
        const Point& offset = m_skin->getState(0).offset;
        result.x += offset.x + offset.x;
        height += 2LL * offset.y;
    }
    result.y = layoutPixels(height);
    // Beyond this the sizes are outside what the toolkit lays out
    result.x = std::min(result.x, MAX_PREFERRED);
    result.y = std::min(result.y, MAX_PREFERRED);
    return result;
}

void Label::draw() {
    // As any widget, one with no room draws nothing: its caption would
    // show over what lies beside it
    if (!isVisible() || m_rect.width < 1 || m_rect.height < 1) return;
    drawCaption();
}

void Label::drawCaption() {
    Renderer* renderer = m_root ? m_root->getRenderer() : nullptr;
    Font* font = getEffectiveFont();
    if (renderer && font && !m_caption.empty()) {
        Skin::State fallback;
        const Skin::State& state = m_skin ? m_skin->getState(getState()) : fallback;
        const int colour = mixColour(state.foreColour, m_colour, m_flags2 & 3);
        const int size = getEffectiveFontSize();
        const int align = getEffectiveAlignment();
        const char* text = m_caption.c_str();
        if (m_lines.empty()) {
            if (!m_scratch) m_scratch = std::make_unique<Skin>(1);
            m_scratch->setFont(font, size, align);
            m_scratch->setState(0, Rect(), Skin::Border(), colour, 0, state.offset);
            renderer->drawText(m_rect, text, -1, m_scratch.get(), 0);
        } else {
            // The pen goes down in 64 bits: hundreds of thousands of lines at
            // a large size pass the int range. A line further out than any
            // transform places a pixel is not drawn.
            const long long lineHeight = font->getLineHeight((float)size);
            const int count = (int)m_lines.size();
            long long top = (long long)m_rect.y + state.offset.y;
            if ((align & 12) == 8)
                top += m_rect.height - count * lineHeight;
            else if ((align & 12) == 12)
                top += floorDiv2(m_rect.height - count * lineHeight);
            // Only the lines whose glyphs can reach into the clip are handed
            // on: a line at y draws where y < bottom and y + tallest > top.
            // The renderer would cull the others glyph by glyph, but a visit
            // to each of a million lines costs every frame.
            const Renderer::Edges clip = renderer->getLocalClip();
            const int tallest = tallestGlyph(font, (float)size);
            const long long low = (long long)clip.top - tallest + 1, high = (long long)clip.bottom - 1;
            long long first = 0, last = -1; // none unless some glyph can show
            if (tallest > 0 && low <= high && lineHeight != 0) {
                // top + i * lineHeight within [low, high], lines going up or down
                const long long a = lineHeight > 0 ? low : high, b = lineHeight > 0 ? high : low;
                first = std::max(0LL, -floorDiv(top - a, lineHeight));
                last = std::min(count - 1LL, floorDiv(b - top, lineHeight));
            } else if (tallest > 0 && top >= low && top <= high)
                last = count - 1; // every line in the one place
            // The range stays in 64 bits: under a scale near zero the clip
            // maps to the int range's end, and the first line that could reach
            // it lies further down than an int counts (past the last line)
            for (long long i = first; i <= last; ++i) {
                const long long y = top + i * lineHeight;
                if (y < -FAR_PIXELS || y > FAR_PIXELS) continue;
                const Line& line = m_lines[(size_t)i];
                Point pen(m_rect.x + state.offset.x, (int)y);
                if ((align & 3) == 2)
                    pen.x += m_rect.width - line.width;
                else if ((align & 3) == 3)
                    pen.x += (m_rect.width - line.width) / 2;
                // The caption's length is not kept: the last line is measured alone
                const size_t end =
                    i + 1 < count ? m_lines[(size_t)i + 1].start : line.start + strlen(text + line.start);
                const int chars = characterCount(text + line.start, end - line.start);
                if (chars > 0) renderer->drawText(pen, text + line.start, chars, font, (float)size, colour);
            }
        }
    }
    drawChildren();
}

void Label::copyData(const Widget* source) {
    const Label* s = cast<Label>(source);
    if (!s) return;
    m_align = s->m_align;
    m_wordWrap = s->m_wordWrap;
    m_fontSize = s->m_fontSize;
    m_caption = s->m_caption;
    m_font = s->m_font;
    // Clones are not resized, so nothing else would split the copied caption
    updateLines();
}

void Label::initialise(Root* root, const PropertyMap& p) {
    if (const char* v = p.get("font"))
        if (root) m_font = root->getFont(v);
    readProperty(p, getTypeName(), "align", m_align);
    if (bool wrap; readProperty(p, getTypeName(), "wrap", wrap)) setWordWrap(wrap);
    readProperty(p, getTypeName(), "fontsize", m_fontSize, INT_MIN, Font::MAX_SIZE);
    if (const char* v = p.get("caption")) setCaption(v);
}

} // namespace gui
