#pragma once

#include "maths.h"

namespace gui {

// Description of a box image drawn by the program: one tile per widget state
// (kind 0 one, 1 four, 2 eight), or a sheet of symbol glyphs (kind 3).
struct ImageGenerator {
    struct StateColours {
        int line = 0;
        int back = 0;
    };
    int kind = 0;
    int radius = 0;                // corner radius, or the glyph cell size of kind 3
    int corners[4] = {0, 0, 0, 0}; // top left, top right, bottom left, bottom right: 0 square, 1 round, 2 chamfer
    StateColours states[8];
    int lineWidth = 1;
    Point core = Point(2, 2);
};

// RGBA pixels, rows from the top, owned by the caller (delete[]); null for none
struct GeneratedImagePixels {
    Point size;
    unsigned char* pixels = nullptr;
};

GeneratedImagePixels generateSkinImage(const ImageGenerator& generator);
GeneratedImagePixels generateGlyphImage(int cellSize);
int adjustColour(int colour, int delta);

} // namespace gui
