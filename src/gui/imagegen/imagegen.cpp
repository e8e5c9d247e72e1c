/*
 * Draws small gui pictures from numbers alone. createImage picks a generator by kind, hands the
 * pixels to the renderer under a name and then frees them. Both generators plot into a byte mask
 * first, where 0 is outside, 1 is filled and 2 is line, and turn it into RGBA bytes at the end. An
 * outline has to be complete before floodFill runs, since the fill stops only at marked cells and
 * at the sides of the mask.
 */
#include "gui/imagegen/imagegen.h"

#include "gui/renderer/renderer.h"
#include "gui/skin.h"

#include <vector>

namespace gui {

namespace {

// Largest tile side accepted; generated images are small skin pieces
const int maxSide = 4096;

// Fills the 0 cells reachable from start; 1 marks filled. The fill stays inside
// the mask even when the outline is open.
void floodFill(std::vector<unsigned char>& mask, int w, int h, int start) {
    // An explicit stack, so a large tile can't exhaust the call stack. A cell may be pushed more
    // than once; the test after popping drops repeats, line cells and rows outside the mask.
    std::vector<int> work;
    work.push_back(start);
    while (!work.empty()) {
        int i = work.back();
        work.pop_back();
        if (i < 0 || i >= w * h || mask[i]) continue;
        mask[i] = 1;
        // Sideways steps need a column test of their own: i + 1 from the last column is a valid
        // index, but of the next row's first cell.
        int x = i % w;
        if (x + 1 < w) work.push_back(i + 1);
        if (x > 0) work.push_back(i - 1);
        work.push_back(i + w);
        work.push_back(i - w);
    }
}

// Colours are ARGB ints while pixels are RGBA bytes: 0x80112233 is stored as 11 22 33 80.
void putColour(unsigned char* p, int colour) {
    p[0] = (unsigned char)(colour >> 16);
    p[1] = (unsigned char)(colour >> 8);
    p[2] = (unsigned char)colour;
    p[3] = (unsigned char)((unsigned)colour >> 24);
}

} // namespace

// Moves red, green and blue by delta and keeps alpha. Clamping each channel stops a carry into its
// neighbour: 0x80f01010 with 40 gives 0x80ff3838.
int adjustColour(int colour, int delta) {
    int result = colour & 0xff000000;
    for (int shift = 0; shift < 24; shift += 8) {
        int v = ((colour >> shift) & 0xff) + delta;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        result |= v << shift;
    }
    return result;
}

GeneratedImagePixels generateSkinImage(const ImageGenerator& g) {
    GeneratedImagePixels out;
    int tilesX = 0, tilesY = 0;
    if (g.kind == 0)
        tilesX = tilesY = 1;
    else if (g.kind == 1)
        tilesX = tilesY = 2;
    else if (g.kind == 2)
        tilesX = 2, tilesY = 4;
    else
        return out;
    int r = g.radius > 1 ? g.radius : 1;
    // Tested before any size is computed: with r and both core sides at most 4096, a tile side is
    // at most 12288 and W * H still fits the int indices of floodFill.
    if (g.core.x < 0 || g.core.y < 0 || r > maxSide || g.core.x > maxSide || g.core.y > maxSide) return out;
    const int W = g.core.x + 2 * r, H = g.core.y + 2 * r;
    std::vector<unsigned char> mask((size_t)W * H, 0);
    int lw = g.lineWidth < g.radius ? g.lineWidth : g.radius;
    if (lw < 1) lw = 1;

    for (int c = 0; c < 4; ++c) {
        // Corners are worked out as if top left; plot mirrors x for c of 1 and 3, and y for c of 2
        // and 3.
        auto plot = [&](int px, int py) {
            int x = c & 1 ? W - 1 - px : px, y = c & 2 ? H - 1 - py : py;
            if (x >= 0 && x < W && y >= 0 && y < H) mask[(size_t)y * W + x] = 2;
        };
        switch (g.corners[c]) {
        case 0:
            plot(0, 0);
            for (int j = 1; j < r; ++j)
                for (int k = 0; k < lw; ++k) plot(j, k), plot(k, j);
            break;
        case 1:
            // Circle steps about (r, r), each plotted on both sides of the diagonal. With r = 4
            // the outer ring marks (0,3), (0,2) and (1,1), plus the mirrored (3,0) and (2,0); the
            // straight edges carry on from row and column 4.
            for (int n = 0; n < lw; ++n) {
                int x = r - n, y = 0, d = 1 - r;
                while (x > y) {
                    ++y;
                    if (d <= 0)
                        d += 2 * y + 1;
                    else {
                        --x;
                        d += 2 * (y - x) + 1;
                    }
                    plot(r - x, r - y);
                    plot(r - y, r - x);
                }
            }
            break;
        case 2:
            for (int n = 0; n < lw; ++n)
                for (int m = 0; m < r - n; ++m) plot(m + n, r - m);
            break;
        default:
            break;
        }
    }
    // Neighbouring rings of a thick arc can leave single cells between them, which the fill can't
    // reach and which would show as holes. The range leaves out the first and last row, so i - W
    // and i + W stay inside the mask.
    if (lw > 1) {
        for (int i = W + 1; i < W * (H - 1) - 1; ++i)
            if (!mask[i] && mask[i - 1] == 2 && mask[i + 1] == 2 && mask[i - W] == 2 && mask[i + W] == 2) mask[i] = 2;
    }
    for (int f = 0; f < lw; ++f) {
        for (int x = r; x < r + g.core.x; ++x) mask[(size_t)f * W + x] = mask[(size_t)(H - 1 - f) * W + x] = 2;
        for (int y = r; y < r + g.core.y; ++y) mask[(size_t)y * W + f] = mask[(size_t)y * W + W - 1 - f] = 2;
    }
    // The fill moves in four directions only, so even a diagonal line one cell thick holds it in.
    // Cells outside the corners stay 0 and end up transparent.
    floodFill(mask, W, H, W * (H / 2) + W / 2);

    out.size.set(W * tilesX, H * tilesY);
    out.pixels = new unsigned char[(size_t)out.size.x * out.size.y * 4]();
    for (int s = 0; s < tilesX * tilesY; ++s) {
        int ox = W * (s & 1), oy = H * (s / 2);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                unsigned char m = mask[(size_t)y * W + x];
                if (!m) continue;
                unsigned char* p = out.pixels + ((size_t)(oy + y) * out.size.x + ox + x) * 4;
                putColour(p, m == 1 ? g.states[s].back : g.states[s].line);
            }
    }
    return out;
}

GeneratedImagePixels generateGlyphImage(int a) {
    GeneratedImagePixels out;
    if (a <= 3 || a > maxSide) return out;
    const int W = 3 * a, H = 2 * a;
    std::vector<unsigned char> mask((size_t)W * H, 0);
    auto put = [&](int x, int y) {
        if (x >= 0 && x < W && y >= 0 && y < H) mask[(size_t)y * W + x] = 2;
    };
    auto centre = [&](int i) { return Point(i % 3 * a + a / 2, i / 3 * a + a / 2); };

    int t = a / 2 - 1, w = t / 2 + 1;
    // Line k of a triangle is 2k - 1 cells wide and lies k - w from the centre. For a = 16, t is 7
    // and w is 4, so the first triangle points up and widens from 1 to 11 cells over offsets -3 to
    // 2.
    for (int k = 0; k < t; ++k)
        for (int l = 0; l < k; ++l) {
            Point c = centre(0);
            put(c.x + l, c.y + k - w), put(c.x - l, c.y + k - w);
            c = centre(1);
            put(c.x + l, c.y + w - k), put(c.x - l, c.y + w - k);
            c = centre(2);
            put(c.x + k - w, c.y + l), put(c.x + k - w, c.y - l);
            c = centre(3);
            put(c.x + w - k, c.y + l), put(c.x + w - k, c.y - l);
        }

    Point c = centre(4);
    int h = a / 2 - 3 > 1 ? a / 2 - 3 : 1;
    put(c.x + h, c.y), put(c.x - h, c.y), put(c.x, c.y + h), put(c.x, c.y - h);
    int x = h, y = 0, d = 1 - h;
    while (y < x) {
        int x0 = x, y0 = y;
        y = y0 + 1;
        if (d > 0) {
            x = x0 - 1;
            d += 2 * y0 - 2 * x0 + 5;
        } else
            d += 2 * y0 + 3;
        put(c.x + x, c.y + y), put(c.x - x, c.y + y), put(c.x + x, c.y - y), put(c.x - x, c.y - y);
        put(c.x + y, c.y + x), put(c.x - y, c.y + x), put(c.x + y, c.y - x), put(c.x - y, c.y - x);
    }
    // Fill the disc within its own cell only
    {
        std::vector<unsigned char> cell((size_t)a * a);
        int ox = 1 * a, oy = a;
        for (int yy = 0; yy < a; ++yy)
            for (int xx = 0; xx < a; ++xx) cell[(size_t)yy * a + xx] = mask[(size_t)(oy + yy) * W + ox + xx];
        floodFill(cell, a, a, (c.y - oy) * a + (c.x - ox));
        for (int yy = 0; yy < a; ++yy)
            for (int xx = 0; xx < a; ++xx)
                if (cell[(size_t)yy * a + xx]) mask[(size_t)(oy + yy) * W + ox + xx] = 2;
    }

    c = centre(5);
    int n = a / 2 - 3 > 2 ? a / 2 - 3 : 2, s = a / 6 > 1 ? a / 6 : 1;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < s; ++j) {
            put(c.x + i - j, c.y + i), put(c.x + i, c.y + i - j), put(c.x + j - i, c.y + i), put(c.x - i, c.y + i - j);
            put(c.x + i - j, c.y - i), put(c.x + i, c.y + j - i), put(c.x + j - i, c.y - i), put(c.x - i, c.y + j - i);
        }

    out.size.set(W, H);
    out.pixels = new unsigned char[(size_t)W * H * 4]();
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) putColour(out.pixels + i * 4, -1);
    return out;
}

// Returns -1 for an unknown kind or refused sizes. A name already known to the renderer is updated
// and keeps its index.
int Renderer::createImage(const char* name, const ImageGenerator& generator) {
    GeneratedImagePixels g;
    if (generator.kind >= 0 && generator.kind <= 2)
        g = generateSkinImage(generator);
    else if (generator.kind == 3)
        g = generateGlyphImage(generator.radius);
    if (!g.pixels) return -1;
    int index = getImage(name);
    if (index >= 0)
        updateImage(index, g.size.x, g.size.y, 4, g.pixels);
    else
        index = addImage(name, g.size.x, g.size.y, 4, g.pixels, 0);
    delete[] g.pixels;
    return index;
}

// The radius stays 0, which generateSkinImage raises to 1, so with the 2 by 2 core each tile is 4
// by 4 and the sheet 8 by 8. The rectangles below depend on this and must change along with
// radius, core or kind.
Skin* Renderer::createDefaultSkin(int line, int back) {
    ImageGenerator g;
    g.kind = 1;
    g.states[0] = {line, back};
    g.states[1] = {adjustColour(line, 40), back};
    g.states[2] = {adjustColour(line, -30), adjustColour(back, -30)};
    g.states[3] = {adjustColour(line, -60), adjustColour(back, -30)};
    int image = createImage("default", g);
    Skin* skin = new Skin(0);
    skin->setImage(image);
    const Rect coords[4] = {Rect(0, 0, 4, 4), Rect(4, 0, 4, 4), Rect(0, 4, 4, 4), Rect(4, 4, 4, 4)};
    for (int i = 0; i < 4; ++i) skin->setState(i, coords[i], Skin::Border(2), -1, -1, Point());
    return skin;
}

} // namespace gui
