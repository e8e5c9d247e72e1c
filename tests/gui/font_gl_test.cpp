// Fonts: nearest glyph sets, measuring, the growing glyph texture and the two
// loaders (bitmap sheets and X core fonts).
#include "children.h"
#include "guitest.h"
#include "image.h"

#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using guitest::BoxFont;

namespace {

class FontGL : public gltest::GLTest {};

std::vector<unsigned char> readTexture(const gui::Font& font) {
    std::vector<unsigned char> pixels((size_t)font.getTextureSize().x * font.getTextureSize().y * 4);
    glBindTexture(GL_TEXTURE_2D, font.getTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(FontGL, NearestSetMeasuresAtAnySize) {
    gui::Font empty;
    EXPECT_EQ(empty.getGlyphSet(12), nullptr);
    EXPECT_EQ(empty.getLoadedSize(12), 0);
    EXPECT_EQ(empty.getTextSize("abc", 12), Point());
    EXPECT_EQ(empty.getCharSize('a', 12), Point());
    EXPECT_EQ(empty.getLineHeight(12), 0);

    gui::Font font;
    for (int size : {16, 24}) {
        BoxFont loader;
        loader.addRange('a', 'z');
        ASSERT_TRUE(font.addSize(&loader, size));
    }
    struct Case {
        int asked, loaded;
    };
    for (Case c : {Case{20, 16}, Case{21, 24}, Case{100, 24}, Case{1, 16}, Case{10023, 0}})
        EXPECT_EQ(font.getLoadedSize(c.asked), c.loaded) << c.asked;

    // Glyphs of 16 are 8 x 16 with lines 18 apart; scaled for other sizes
    EXPECT_EQ(font.getTextSize("ab", 16), Point(16, 18));
    EXPECT_EQ(font.getTextSize("ab", 32), Point(32, 34)); // from the 24 set: 12 wide, lines 26
    EXPECT_EQ(font.getTextSize("abc\na", 16), Point(24, 36));
    EXPECT_EQ(font.getTextSize("a\n", 16), Point(8, 36));
    EXPECT_EQ(font.getTextSize("abcd", 16, 2), Point(16, 18));
    EXPECT_EQ(font.getTextSize("A?", 16), Point(0, 18));
    EXPECT_EQ(font.getTextSize("", 16), Point());
    EXPECT_EQ(font.getTextSize(nullptr, 16), Point());
    EXPECT_EQ(font.getCharSize('a', 8), Point(4, 8));
    EXPECT_EQ(font.getLineHeight(8), 9);
}

TEST_F(FontGL, LaterSizesGrowTheTextureDownwards) {
    gui::Font font;
    BoxFont first(256, 256), second(128, 128);
    first.addRange('a', 'z');
    second.addRange('a', 'z');
    ASSERT_TRUE(font.addSize(&first, 16));
    // Mark one pixel of the first sheet so its survival can be seen
    glBindTexture(GL_TEXTURE_2D, font.getTexture());
    const unsigned char red[4] = {255, 0, 0, 255};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 5, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
    ASSERT_TRUE(font.addSize(&second, 24));
    EXPECT_EQ(font.getTextureSize(), Point(256, 384));
    EXPECT_EQ(gui::Font::getGlyph(font.getGlyphSet(24), 'b'), Rect(12, 256, 12, 24));
    EXPECT_EQ(gui::Font::getGlyph(font.getGlyphSet(16), 'b'), Rect(8, 0, 8, 16));
    EXPECT_EQ(gui::Font::getGlyph(font.getGlyphSet(16), 'B'), Rect());
    std::vector<unsigned char> pixels = readTexture(font);
    const unsigned char* marked = &pixels[(7 * 256 + 5) * 4];
    EXPECT_EQ(marked[0], 255);
    EXPECT_EQ(marked[1], 0);
    EXPECT_EQ(pixels[(300 * 256 + 10) * 4 + 1], 255); // the new sheet
    EXPECT_EQ(pixels[(300 * 256 + 200) * 4 + 3], 0);  // beside it, nothing
}

// Writes a sheet as a PPM and has ImageMagick turn it into a PNG
std::string makeSheet(const char* name, const std::vector<std::string>& rows) {
    std::string ppm = std::string("/tmp/ostrane_gui_") + std::to_string(getpid()) + name + ".ppm";
    std::string png = ppm.substr(0, ppm.size() - 4) + ".png";
    FILE* f = fopen(ppm.c_str(), "w");
    fprintf(f, "P3\n%zu %zu\n255\n", rows[0].size(), rows.size());
    for (const std::string& row : rows)
        for (char c : row) fprintf(f, c == '#' ? "255 0 255\n" : c == 'x' ? "255 255 255\n" : "0 0 0\n");
    fclose(f);
    std::string command = "/usr/bin/convert " + ppm + " " + png;
    EXPECT_EQ(children::run(command), 0) << command;
    remove(ppm.c_str());
    return png;
}

TEST_F(FontGL, BitmapSheetsAreCutAtTheSeparatorColour) {
    // Three cells; the last touches the right and bottom edges of the sheet
    std::string png = makeSheet("cells", {
                                             "##########",
                                             "#x.#xx#xxx",
                                             "#..#xx#xxx",
                                             "####xx#xxx",
                                         });
    struct Case {
        const char* order;
        unsigned codes[3];
        int expectedGlyphs;
    };
    const Case cases[] = {
        {nullptr, {' ', '!', '"'}, 3},
        {"ab", {'a', 'b', 0}, 2},
    };
    for (const Case& c : cases) {
        gui::Font font;
        gui::BitmapFont loader(png.c_str(), c.order);
        ASSERT_TRUE(font.addSize(&loader, 10));
        EXPECT_EQ(font.getTextureSize(), Point(10, 4));
        const gui::Font::GlyphSet* set = font.getGlyphSet(10);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->lineHeight, 10);
        EXPECT_EQ(gui::Font::getGlyph(set, c.codes[0]), Rect(1, 1, 2, 2));
        EXPECT_EQ(gui::Font::getGlyph(set, c.codes[1]), Rect(4, 1, 2, 3));
        if (c.codes[2]) { EXPECT_EQ(gui::Font::getGlyph(set, c.codes[2]), Rect(7, 1, 3, 3)); }
        int glyphs = 0;
        for (const gui::Font::GlyphRange& r : set->ranges)
            for (const Rect& g : r.glyphs) glyphs += g.width > 0;
        EXPECT_EQ(glyphs, c.expectedGlyphs);
        // Separator pixels take the first cell's background (white)
        std::vector<unsigned char> pixels = readTexture(font);
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[1], 255);
    }
    remove(png.c_str());

    testing::internal::CaptureStdout();
    gui::Font font;
    gui::BitmapFont missing("/nonexistent/sheet.png");
    EXPECT_FALSE(font.addSize(&missing, 10));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load bitmap font '/nonexistent/sheet.png'\n");
    EXPECT_EQ(font.getTexture(), 0u);
}

TEST_F(FontGL, SystemFontsDrawCoreFontGlyphs) {
    struct Case {
        const char* family;
        const char* message;
    };
    const Case cases[] = {
        {"helvetica", "Created font helvetica\n"},
        {"no-such-family", "Failed to create font no-such-family - Using fallback\n"},
    };
    for (const Case& c : cases) {
        gui::Font font;
        gui::SystemFont loader(c.family);
        EXPECT_FALSE(font.addSize(&loader, 12)); // no ranges yet
        loader.addRange(32, 126);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(font.addSize(&loader, 12));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        const gui::Font::GlyphSet* set = font.getGlyphSet(12);
        ASSERT_NE(set, nullptr);
        EXPECT_GT(set->lineHeight, 0);
        Point m = font.getTextSize("MMMM", (float)set->size);
        EXPECT_GT(m.x, font.getTextSize("iiii", (float)set->size).x * (c.message[0] == 'C' ? 1 : 0));
        EXPECT_EQ(m.y, set->lineHeight);

        // The glyph of 'M' holds opaque pixels; the one of space none
        std::vector<unsigned char> pixels = readTexture(font);
        auto opaque = [&](const Rect& g) {
            int n = 0;
            for (int y = g.y; y < g.bottom(); ++y)
                for (int x = g.x; x < g.right(); ++x) n += pixels[(y * font.getTextureSize().x + x) * 4 + 3] > 128;
            return n;
        };
        EXPECT_GT(opaque(gui::Font::getGlyph(set, 'M')), 5) << c.family;
        EXPECT_EQ(opaque(gui::Font::getGlyph(set, ' ')), 0) << c.family;
    }
}

} // namespace

namespace {

// Each glyph of the editor's faces drawn alone, at its own size and scaled
// twice: no pixel lights outside the ink that the X server reports for that
// character (its bearings, ascent and descent), so nothing of the glyphs
// packed beside it in the font's image shows. At 14, 'f' reaches one pixel
// past its advance into the next glyph, and 'j' one before its origin.
class GlyphInkGL : public guitest::RendererGL {};

TEST_F(GlyphInkGL, EveryGlyphShowsOnlyItsOwnInk) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Point origin(40, 40);
    for (const int size : {12, 14, 24}) {
        char pattern[128];
        snprintf(pattern, sizeof pattern, "-*-helvetica-medium-r-*-*-*-%i-75-75-*-*-*-*", size * 10);
        XFontStruct* measure = XLoadQueryFont(display, pattern);
        ASSERT_NE(measure, nullptr) << pattern;
        const int ascent = measure->max_bounds.ascent;
        gui::Font font;
        gui::SystemFont loader("helvetica");
        loader.addRange(32, 126);
        testing::internal::CaptureStdout();
        const bool built = font.addSize(&loader, size);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(built) << size;
        const int lineHeight = font.getGlyphSet(size)->lineHeight;
        for (const int scale : {1, 2}) {
            std::string stray;
            for (int code = 33; code <= 126; ++code) {
                const char text[2] = {(char)code, 0};
                int direction = 0, fontAscent = 0, fontDescent = 0;
                XCharStruct ink{};
                XTextExtents(measure, text, 1, &direction, &fontAscent, &fontDescent, &ink);
                // The ink within the glyph's advance, on the screen; a
                // scaled glyph is filtered, which blurs it by a pixel
                const int blur = scale > 1 ? 1 : 0;
                const Rect own(origin.x + std::max(0, (int)ink.lbearing) * scale - blur,
                               origin.y + (ascent - ink.ascent) * scale - blur,
                               (std::min((int)ink.rbearing, (int)ink.width) - std::max(0, (int)ink.lbearing)) * scale +
                                   2 * blur,
                               (ink.ascent + ink.descent) * scale + 2 * blur);
                glClear(GL_COLOR_BUFFER_BIT);
                renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
                renderer->drawText(origin, text, 0, &font, (float)(size * scale), -1);
                renderer->renderOrtho();
                // Around the glyph's whole cell, a margin included
                const int w = (ink.width + 8) * scale, h = (lineHeight + 8) * scale;
                std::vector<unsigned char> rows((size_t)w * h * 4);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                const int left = origin.x - 4 * scale, top = origin.y - 4 * scale;
                glReadPixels(left, guitest::H - top - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
                int outside = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const unsigned char* p = &rows[((size_t)(h - 1 - y) * w + x) * 4];
                        const Point at(left + x, top + y);
                        outside += std::max({p[0], p[1], p[2]}) > 40 && !own.contains(at);
                    }
                if (outside) stray += "'" + std::string(text) + "' " + std::to_string(outside) + " ";
            }
            EXPECT_EQ(stray, "") << "pixels lit outside the glyph's ink at size " << size << " drawn " << scale
                                 << " times as large";
        }
        XFreeFont(display, measure);
    }
    XCloseDisplay(display);
}

} // namespace
