/*
 * Measures text from loaded glyph sets and gives loaders the steps to build those sets and their
 * shared texture. A measurement takes the set nearest in size and scales its glyph widths and line
 * height. Loading runs the other way: load() names the font and calls build(), which opens a set,
 * makes empty slots from the ranges, fills in rectangles and adds the image last, because that
 * step moves the rectangles to where the image lands. Adding an image or destroying a textured
 * font needs a current OpenGL context.
 */
#include "gui/font.h"

#include "opengl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {

// Sizes beyond any font (and NaN) are measured as the largest one (and 0),
// so that scaled glyph sizes stay within the int range
float boundedSize(float size) {
    // Clamping would let NaN through, since comparisons with it are false, and converting it to
    // int later is undefined.
    if (std::isnan(size)) return 0;
    return std::clamp(size, (float)-Font::MAX_SIZE, (float)Font::MAX_SIZE);
}

// A measure as an int. A long text scaled far up would pass the int range;
// it stays MAX_CONTENT_PIXELS out, far past any screen, where a widget's
// position plus the measure is still an int.
int measure(float v) { return truncatedInt(v, 0, -MAX_CONTENT_PIXELS, MAX_CONTENT_PIXELS); }

} // namespace

Font::Font(const char* family, int size) {
    // The loader's result is not kept: if it fails, the font has no sets and its measures come out
    // empty.
    SystemFont loader(family);
    loader.addRange(32, 126);
    loader.load(this, size);
}

Font::~Font() {
    if (m_texture) glDeleteTextures(1, &m_texture);
}

bool Font::addSize(FontLoader* loader, int size) { return loader && loader->load(this, size); }

const Font::GlyphSet* Font::getGlyphSet(int size) const {
    const GlyphSet* best = nullptr;
    int64_t bestDiff = 9999;
    for (const GlyphSet& s : m_sets) {
        const int64_t d = std::abs((int64_t)s.size - size);
        // Strictly less, so a tie goes to the set loaded first: with 12 and then 16 loaded, 14
        // takes 12. The pointer returned refers into m_sets and may dangle once another size is
        // added.
        if (d < bestDiff) {
            bestDiff = d;
            best = &s;
        }
    }
    return best;
}

int Font::getLoadedSize(int size) const {
    const GlyphSet* s = getGlyphSet(size);
    return s ? s->size : 0;
}

const Rect& Font::getGlyph(const GlyphSet* set, unsigned code) {
    static const Rect empty;
    if (!set) return empty;
    for (const GlyphRange& r : set->ranges) {
        if (r.first > code) break;
        // Ranges may overlap or leave gaps, so a code past the end of this one is still looked for
        // in the next.
        if (code - r.first < r.glyphs.size()) return r.glyphs[code - r.first];
    }
    return empty;
}

const Font::GlyphSet* Font::getMeasureSet(float size, float& scale) const {
    size = boundedSize(size);
    const GlyphSet* set = getGlyphSet((int)size);
    // The lookup uses whole sizes but the scale keeps the fraction: 24.5 from a set of size 16
    // gives about 1.53.
    scale = set ? size / set->size : 0;
    return set;
}

int Font::addToLine(int line, const GlyphSet* set, float scale, unsigned code) {
    // Fractions are dropped glyph by glyph: two glyphs of width 7 at scale 1.5 give 10 and then
    // 20, not 21.
    return measure(line + getGlyph(set, code).width * scale);
}

Point Font::getTextSize(const char* text, float size, int limit) const {
    float scale = 0;
    const GlyphSet* set = getMeasureSet(size, scale);
    if (!text || !text[0] || !set) return Point();
    // A height stays within the measure's bound however many lines there are
    int height = measure(set->lineHeight * scale);
    int width = 0, line = 0;
    // The limit counts characters, newlines included, not bytes. The default of -1 counts away
    // from 0, so the terminator ends the loop.
    while (limit-- != 0 && *text) { // the count first: a counted text may have no end
        unsigned code = decodeUTF8(text);
        if (code == '\n') {
            if (line > width) width = line;
            line = 0;
            // A newline adds its line even when nothing follows it, so "a\n" is two lines high.
            height = measure(height + set->lineHeight * scale);
        } else
            line = addToLine(line, set, scale, code);
    }
    if (line > width) width = line;
    return Point(width, height);
}

Point Font::getCharSize(unsigned code, float size) const {
    size = boundedSize(size);
    const GlyphSet* set = getGlyphSet((int)size);
    if (!set) return Point();
    float scale = size / set->size;
    const Rect& g = getGlyph(set, code);
    return Point(int(g.width * scale), int(scale * g.height));
}

int Font::getLineHeight(float size) const {
    size = boundedSize(size);
    const GlyphSet* set = getGlyphSet((int)size);
    return set ? int(size * set->lineHeight / set->size) : 0;
}

// ---------------------------------------------------------------------------

void FontLoader::addRange(int first, int last) {
    if (first < 0) first = 0;
    // This also drops a range that is wholly negative, since its start has just been raised to 0.
    if (last < first) return;
    // Kept sorted: glyph searches stop at the first range above the code
    size_t i = 0;
    while (i < m_ranges.size() && m_ranges[i].first <= first) ++i;
    m_ranges.insert(m_ranges.begin() + i, {first, last});
}

bool FontLoader::load(Font* font, int size) {
    // Set before build(), whose helper steps write through m_font. The ranges are kept, so one
    // loader can load several sizes.
    m_font = font;
    m_set = nullptr;
    return build(size);
}

int FontLoader::getGlyphCount() const {
    int n = 0;
    for (const CharRange& r : m_ranges) n += r.last - r.first + 1;
    return n;
}

void FontLoader::beginSize(int size, int lineHeight) {
    m_font->m_sets.push_back({size, lineHeight, {}});
    // Points into the font's vector, so it holds until the next set is added.
    m_set = &m_font->m_sets.back();
}

void FontLoader::createGlyphSets() {
    // Slots are made for the ranges known now; a range added later gets none in this set, and a
    // slot left unfilled measures as empty.
    for (const CharRange& r : m_ranges)
        m_set->ranges.push_back({(unsigned)r.first, std::vector<Rect>(r.last - r.first + 1)});
}

bool FontLoader::setGlyph(unsigned code, const Rect& rect) {
    for (Font::GlyphRange& r : m_set->ranges) {
        if (r.first > code) break;
        // With overlapping ranges the first match is filled, which is also the one getGlyph()
        // finds.
        if (code - r.first < r.glyphs.size()) {
            r.glyphs[code - r.first] = rect;
            return true;
        }
    }
    return false;
}

void FontLoader::addGlyphImage(int width, int height, const unsigned char* pixels) {
    Font& f = *m_font;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!f.m_texture) {
        glGenTextures(1, &f.m_texture);
        glBindTexture(GL_TEXTURE_2D, f.m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        f.m_textureSize.set(width, height);
        return;
    }
    Point old = f.m_textureSize;
    // Resizing the texture discards its contents, so the old pixels are read back first and
    // uploaded again at the top.
    std::vector<unsigned char> previous((size_t)old.x * old.y * 4);
    glBindTexture(GL_TEXTURE_2D, f.m_texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, previous.data());
    int w = width > old.x ? width : old.x, h = old.y + height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, old.x, old.y, GL_RGBA, GL_UNSIGNED_BYTE, previous.data());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, old.y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    f.m_textureSize.set(w, h);
    // The new image sits below the old ones: 128 by 128 added to 256 by 256 makes 256 by 384 and
    // moves these glyphs down by 256. A second image for the same set would move them again, so a
    // set gets one image.
    for (Font::GlyphRange& r : m_set->ranges)
        for (Rect& g : r.glyphs) g.y += old.y;
}

} // namespace gui
