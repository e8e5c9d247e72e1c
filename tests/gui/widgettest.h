#pragma once
// Helpers of the headless widget tests: a font with fixed advances that needs
// no OpenGL, property maps written inline, and the registration of the
// widget classes that gui files and clones create by name.
#include "gui/font.h"
#include "gui/widget.h"

#include <initializer_list>
#include <ostream>
#include <utility>

inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace widgettest {

// Every character from 32 to 126 and U+00E9 is size/2 wide and size high; a
// line is size high. No texture is made, so it measures but draws nothing.
class FixedFont : public gui::FontLoader {
public:
    FixedFont() {
        addRange(32, 126);
        addRange(0xe9, 0xe9);
    }
    bool build(int size) override {
        beginSize(size, size);
        createGlyphSets();
        for (unsigned c = 32; c <= 126; ++c) setGlyph(c, Rect(0, 0, size / 2, size));
        setGlyph(0xe9, Rect(0, 0, size / 2, size));
        return true;
    }
};

inline gui::Font* fixedFont(int size = 16) {
    gui::Font* font = new gui::Font();
    FixedFont loader;
    font->addSize(&loader, size);
    return font;
}

inline gui::PropertyMap props(std::initializer_list<std::pair<const char*, const char*>> items) {
    gui::PropertyMap map(8);
    for (const auto& [key, value] : items) map[key] = value;
    return map;
}

} // namespace widgettest
