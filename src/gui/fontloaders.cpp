/*
 * Builds glyph sets from two sources: characters of an X11 font drawn into an off-screen pixmap,
 * and cells found in a PNG sheet. Both checks for a usable source come before the set is opened,
 * so a failed build adds nothing to the font. Glyph rectangles are given in the coordinates of the
 * new image, which is handed over last and then moves them to its place in the font's texture.
 * System glyphs become white with their shape in the alpha channel, while sheets keep their own
 * colours.
 */
#include "gui/font.h"

#include "image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace gui {

namespace {
// Clear pixels between neighbouring glyph rectangles of a system font
constexpr int GLYPH_GAP = 1;
} // namespace

// Names longer than 31 characters are cut to fit.
SystemFont::SystemFont(const char* family) { snprintf(m_family, sizeof(m_family), "%s", family ? family : ""); }

bool SystemFont::build(int size) {
    if (m_ranges.empty()) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    char pattern[128];
    // The point size in an X font name is in tenths, hence the factor: size 12 asks for 120 at 75
    // dpi.
    snprintf(pattern, sizeof(pattern), "-*-%s-%s-r-*-*-*-%i-75-75-*-*-*-*", m_family, "medium", size * 10);
    XFontStruct* font = XLoadQueryFont(display, pattern);
    if (font)
        printf("Created font %s\n", m_family);
    else {
        printf("Failed to create font %s - Using fallback\n", m_family);
        font = XLoadQueryFont(display, "fixed");
        if (!font) {
            XCloseDisplay(display);
            return false;
        }
        // The fallback comes at its own size, so the set is filed under its ascent. With an ascent
        // of 11, text asked for at 40 is then scaled by 40/11.
        size = font->max_bounds.ascent;
    }
    int ascent = font->max_bounds.ascent, lineHeight = ascent + font->max_bounds.descent;
    int count = getGlyphCount();
    // Guesses a square grid with cells as wide as the size: 95 characters need 10 a side, so size
    // 16 gives 160, rounded up to a side of 256.
    int need = size * (int)std::ceil(std::sqrt((double)count));
    if (need < lineHeight) need = lineHeight;
    int side = 1;
    while (side < need) side <<= 1;

    // Lay the glyphs out first: rows that do not fit the square grow it
    // downwards. Some glyphs draw ink beyond their advance ('f' to the right,
    // 'j' to the left at some sizes): each gets room for that overhang, which
    // no glyph's rectangle covers, and a clear pixel round every rectangle
    // keeps filtered (scaled) text from taking in the next glyph's edge.
    struct Placed {
        unsigned code;
        int x, baseline, width;
    };
    std::vector<Placed> placed;
    // The image's own edges count as neighbours too: sampling wraps round
    int x = GLYPH_GAP, baseline = GLYPH_GAP + ascent;
    for (const CharRange& r : m_ranges)
        for (int code = r.first; code <= r.last; ++code) {
            char ch = (char)code;
            int direction = 0, fontAscent = 0, fontDescent = 0;
            XCharStruct ink{};
            XTextExtents(font, &ch, 1, &direction, &fontAscent, &fontDescent, &ink);
            const int width = ink.width;
            // An advance of 5 with ink from -1 to 7 needs 1 pixel on the left and 2 on the right.
            // Starting at x 1, the glyph is placed at 2 and the next one starts at 10.
            const int left = std::max(0, -(int)ink.lbearing), right = std::max(0, ink.rbearing - width);
            // The second test keeps a glyph wider than the whole image from leaving an empty row
            // before it.
            if (x + left + width + right > side && x > GLYPH_GAP) {
                x = GLYPH_GAP;
                baseline += lineHeight + GLYPH_GAP;
            }
            x += left;
            placed.push_back({(unsigned)code, x, baseline, width});
            x += width + right + GLYPH_GAP;
        }
    int height = side;
    while (baseline - ascent + lineHeight > height) height += side;

    Window root = DefaultRootWindow(display);
    int screen = DefaultScreen(display);
    Pixmap pixmap = XCreatePixmap(display, root, side, height, 32);
    // Created for the pixmap, not the root window, because a graphics context works just with
    // drawables of its own depth.
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetFont(display, gc, font->fid);
    XSetForeground(display, gc, BlackPixel(display, screen));
    // A new pixmap has undefined contents, so it is cleared before the text is drawn.
    XFillRectangle(display, pixmap, gc, 0, 0, side, height);
    XSetForeground(display, gc, WhitePixel(display, screen));

    beginSize(size, lineHeight);
    createGlyphSets();
    for (const Placed& p : placed) {
        // The rectangle spans the advance and the full line height, while XDrawString() takes the
        // baseline as its y.
        setGlyph(p.code, Rect(p.x, p.baseline - ascent, p.width, lineHeight));
        char ch = (char)p.code;
        XDrawString(display, pixmap, gc, p.x, p.baseline, &ch, 1);
    }
    XImage* image = XGetImage(display, pixmap, 0, 0, side, height, AllPlanes, ZPixmap);
    // Starts as opaque white; the loop below replaces just the alpha with the low byte of the
    // drawn pixel, so that the text can be tinted.
    std::vector<unsigned char> rgba((size_t)side * height * 4, 255);
    if (image) {
        for (int y = 0; y < height; ++y)
            for (int xx = 0; xx < side; ++xx)
                rgba[((size_t)y * side + xx) * 4 + 3] = (unsigned char)(XGetPixel(image, xx, y) & 0xff);
        XDestroyImage(image);
    }
    addGlyphImage(side, height, rgba.data());
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    XFreeFont(display, font);
    XCloseDisplay(display);
    return true;
}

BitmapFont::BitmapFont(const char* file, const char* characters) : m_file(file ? file : "") {
    // A private copy, so the caller's string need not outlive the loader; strdup() memory is
    // released with free().
    if (characters) m_order = strdup(characters);
}

BitmapFont::~BitmapFont() { free(m_order); }

bool BitmapFont::build(int size) {
    base::Image loaded = base::Image::loadPNG(m_file.c_str());
    if (!loaded.isValid() || loaded.isCompressed()) {
        printf("Failed to load bitmap font '%s'\n", m_file.c_str());
        return false;
    }
    // Sheets of any 8-bit format are read as RGBA
    base::Image image =
        loaded.getFormat() == base::Image::RGBA8 ? std::move(loaded) : loaded.convert(base::Image::RGBA8);
    if (!image.isValid()) {
        printf("Failed to load bitmap font '%s'\n", m_file.c_str());
        return false;
    }
    const int w = image.getWidth(), h = image.getHeight();
    unsigned char* pixels = image.getData(0);
    auto at = [&](int x, int y) {
        uint32_t v;
        // Copied out because the byte buffer need not be aligned for 32-bit reads. Colours are
        // compared with their alpha included.
        memcpy(&v, pixels + ((size_t)y * w + x) * 4, 4);
        return v;
    };
    const uint32_t separator = at(0, 0);
    // Outside the sheet counts as separator on every side
    auto isSeparator = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h || at(x, y) == separator; };

    beginSize(size, size);
    addRange(32, 126);
    createGlyphSets();
    uint32_t background = separator;
    bool first = true;
    int cell = 0;
    const char* order = m_order;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A cell starts where a pixel has separators to its left and above. The separator
            // colour must therefore not occur inside a cell, where it would cut the cell short or
            // start another.
            if (isSeparator(x, y) || !isSeparator(x - 1, y) || !isSeparator(x, y - 1)) continue;
            if (first) {
                background = at(x, y);
                first = false;
            }
            unsigned code;
            if (order) {
                // The characters are taken byte by byte, one to a cell, and cells left over when
                // they run out are ignored. Without them cells count up from the space, so cell 33
                // is 65, 'A'.
                if (!*order) goto done;
                code = (unsigned char)*order++;
            } else
                code = 32 + cell;
            ++cell;
            int right = x;
            while (!isSeparator(right, y)) ++right;
            int bottom = y;
            while (!isSeparator(x, bottom)) ++bottom;
            // Right and bottom lie one past the cell: pixels 1 to 8 between separators at 0 and 9
            // give a width of 8. A code outside the ranges is dropped.
            setGlyph(code, Rect(x, y, right - x, bottom - y));
            x = right;
        }
done:
    // Runs after the scan, which needs the separators. Painting them in the first cell's corner
    // colour keeps the frame from bleeding into glyph edges when text is scaled.
    for (int i = 0; i < w * h; ++i) {
        uint32_t v;
        memcpy(&v, pixels + (size_t)i * 4, 4);
        if (v == separator) memcpy(pixels + (size_t)i * 4, &background, 4);
    }
    addGlyphImage(w, h, pixels);
    return true;
}

} // namespace gui
