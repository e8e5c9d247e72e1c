#pragma once
// Value syntaxes of gui description files. Numbers are read as strtol reads
// them with base 0, separated by white space; the first text that is not a
// number ends the list. Values that give nothing keep the default.

#include "gui/skin.h"
#include "maths.h"

namespace gui {

// Up to four numbers replace x, y, width and height in that order.
Rect parseRect(const char* text, const Rect& def);
// One number sets both coordinates, two set x and y.
Point parsePoint(const char* text, const Point& def);
// One number for all sides; two for left/right and top/bottom; three for
// left, top and right; four for all.
Skin::Border parseBorder(const char* text, const Skin::Border& def);
// "#" and hexadecimal digits (alpha 0xFF added when at most six follow), or
// three or four numbers r g b [a]; 0xAARRGGBB.
int parseColour(const char* text, int def);
// normal 0, highlight 1, pressed 2, disabled 3, plus 4 with "selected"; -1 when none.
int parseSkinState(const char* text);
// Horizontal bits 0-1 (left 1, right 2, centre 3), vertical bits 2-3 (top, bottom, middle).
int parseAlignment(const char* text);
// Bits 0-3 for the corners "tl", "tr", "bl", "br" the text names.
int parseCorners(const char* text);
// "square" 0, "round" 1, "chamfer" 2; anything else 0.
int parseCornerStyle(const char* text);

} // namespace gui
