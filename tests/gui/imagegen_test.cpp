// Generated skin images and symbol sheets, compared with drawn masks.
#include "gui/imagegen/imagegen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using gui::GeneratedImagePixels;
using gui::ImageGenerator;

namespace {

const int LINE = (int)0xffff0000, BACK = (int)0xff0000ff;

struct Pixels {
    Point size;
    std::unique_ptr<unsigned char[]> data;
    explicit Pixels(GeneratedImagePixels g) : size(g.size), data(g.pixels) {}
    const unsigned char* at(int x, int y) const { return data.get() + ((size_t)y * size.x + x) * 4; }
    bool opaque(int x, int y) const { return at(x, y)[3] != 0; }
    // '#' line colour, 'o' back colour, '.' transparent, '?' anything else
    std::string tile(int ox, int oy, int w, int h) const {
        std::string s;
        for (int y = oy; y < oy + h; ++y) {
            for (int x = ox; x < ox + w; ++x) {
                const unsigned char* p = at(x, y);
                s += p[3] == 0 ? '.' : p[0] == 255 && p[2] == 0 ? '#' : p[2] == 255 && p[0] == 0 ? 'o' : '?';
            }
            s += '\n';
        }
        return s;
    }
    int count(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += opaque(x, y);
        return n;
    }
};

ImageGenerator box(int radius, int corner, int lineWidth = 1) {
    ImageGenerator g;
    g.radius = radius;
    for (int& c : g.corners) c = corner;
    g.lineWidth = lineWidth;
    for (auto& s : g.states) s = {LINE, BACK};
    return g;
}

TEST(ImageGenerator, BoxesHaveTheirCornersOutlineAndFill) {
    struct Case {
        const char* what;
        ImageGenerator generator;
        const char* mask;
    };
    const Case cases[] = {
        {"round", box(3, 1), "..####..\n.#oooo#.\n#oooooo#\n#oooooo#\n#oooooo#\n#oooooo#\n.#oooo#.\n..####..\n"},
        {"chamfer", box(3, 2), "...##...\n..#oo#..\n.#oooo#.\n#oooooo#\n#oooooo#\n.#oooo#.\n..#oo#..\n...##...\n"},
        {"square", box(3, 0), "########\n#oooooo#\n#oooooo#\n#oooooo#\n#oooooo#\n#oooooo#\n#oooooo#\n########\n"},
        {"thick square", box(3, 0, 2),
         "########\n########\n##oooo##\n##oooo##\n##oooo##\n##oooo##\n########\n########\n"},
        {"radius 0 as 1", box(0, 1), "####\n#oo#\n#oo#\n####\n"},
    };
    for (const Case& c : cases) {
        Pixels p(gui::generateSkinImage(c.generator));
        ASSERT_NE(p.data, nullptr) << c.what;
        EXPECT_EQ(p.tile(0, 0, p.size.x, p.size.y), c.mask) << c.what;
    }

    // A line wider than the radius is cut to the radius
    Pixels wide(gui::generateSkinImage(box(3, 1, 9))), fitting(gui::generateSkinImage(box(3, 1, 3)));
    EXPECT_EQ(wide.tile(0, 0, 8, 8), fitting.tile(0, 0, 8, 8));
    EXPECT_EQ(wide.tile(0, 0, 8, 8).find('?'), std::string::npos);

    // Corners of no known style leave the outline open; the fill stays in the image
    Pixels open(gui::generateSkinImage(box(3, 7)));
    EXPECT_EQ(open.size, Point(8, 8));
}

TEST(ImageGenerator, StatesGetTheirOwnTiles) {
    struct Case {
        int kind;
        Point size;
        int tiles;
    };
    for (Case c : {Case{0, Point(8, 8), 1}, Case{1, Point(16, 16), 4}, Case{2, Point(16, 32), 8}}) {
        ImageGenerator g = box(3, 1);
        g.kind = c.kind;
        for (int s = 0; s < 8; ++s) g.states[s] = {(int)0xff000000 | s << 16, (int)0x80000000 | s << 8};
        Pixels p(gui::generateSkinImage(g));
        ASSERT_EQ(p.size, c.size) << c.kind;
        for (int s = 0; s < c.tiles; ++s) {
            int ox = 8 * (s & 1), oy = 8 * (s / 2);
            const unsigned char* line = p.at(ox + 3, oy);
            const unsigned char* back = p.at(ox + 4, oy + 4);
            EXPECT_EQ(line[0], s);
            EXPECT_EQ(line[3], 255);
            EXPECT_EQ(back[1], s);
            EXPECT_EQ(back[3], 0x80);
            EXPECT_EQ(p.at(ox, oy)[3], 0) << "outside the round corner";
        }
    }
    ImageGenerator other = box(3, 1);
    other.kind = 4;
    EXPECT_EQ(gui::generateSkinImage(other).pixels, nullptr);
}

TEST(ImageGenerator, GlyphSheetHoldsArrowsDiscAndCross) {
    EXPECT_EQ(gui::generateGlyphImage(3).pixels, nullptr);
    EXPECT_EQ(gui::generateGlyphImage(-5).pixels, nullptr);
    Pixels p(gui::generateGlyphImage(14));
    ASSERT_EQ(p.size, Point(42, 28));
    const int a = 14, h = a / 2;
    // Width of the first and last drawn row (or column) of a cell: arrows widen towards their base
    auto ends = [&](int cell, bool columns) {
        std::vector<int> widths;
        for (int i = 0; i < a; ++i) {
            int x0 = cell % 3 * a, y0 = cell / 3 * a;
            int n = columns ? p.count(x0 + i, y0, x0 + i + 1, y0 + a) : p.count(x0, y0 + i, x0 + a, y0 + i + 1);
            if (n) widths.push_back(n);
        }
        return std::make_pair(widths.front(), widths.back());
    };
    EXPECT_LT(ends(0, false).first, ends(0, false).second) << "up arrow: wide at the bottom";
    EXPECT_GT(ends(1, false).first, ends(1, false).second) << "down arrow";
    EXPECT_LT(ends(2, true).first, ends(2, true).second) << "left arrow";
    EXPECT_GT(ends(3, true).first, ends(3, true).second) << "right arrow";

    // Disc: solid about the centre, clear in the cell's corners
    int cx = a + h, cy = a + h;
    EXPECT_EQ(p.count(cx - 2, cy - 2, cx + 3, cy + 3), 25);
    EXPECT_FALSE(p.opaque(a, a));
    EXPECT_FALSE(p.opaque(2 * a - 1, 2 * a - 1));
    // Cross: on the diagonals only
    cx = 2 * a + h;
    EXPECT_TRUE(p.opaque(cx, cy));
    EXPECT_TRUE(p.opaque(cx + 3, cy + 3));
    EXPECT_TRUE(p.opaque(cx - 3, cy - 3));
    EXPECT_FALSE(p.opaque(cx + 3, cy));
    // Every drawn pixel is opaque white
    for (int i = 0; i < 42 * 28; ++i) {
        const unsigned char* q = p.data.get() + i * 4;
        ASSERT_TRUE(!q[3] || (q[0] == 255 && q[1] == 255 && q[2] == 255 && q[3] == 255));
    }
}

TEST(ImageGenerator, AdjustColourClampsEachChannel) {
    struct Case {
        unsigned colour;
        int delta;
        unsigned result;
    };
    const Case cases[] = {
        {0x80102030, 40, 0x80384858},
        {0xfff0f0f0, 40, 0xffffffff},
        {0x12102030, -30, 0x12000212},
        {0x00000000, 0, 0x00000000},
    };
    for (const Case& c : cases) EXPECT_EQ((unsigned)gui::adjustColour((int)c.colour, c.delta), c.result);
}

} // namespace
