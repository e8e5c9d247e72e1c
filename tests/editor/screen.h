#pragma once
// The editor's frame as the user sees it: the game state drawn once to the
// screen and read back, for tests that look at pixels of widgets. With
// OSTRANE_SHOTS naming a folder, each frame given a name is also kept there
// as a PNG for a person to look at.
#include "image.h"
#include "maths.h"
#include "opengl.h"
#include "scene/framebuffer.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace screen {

struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // rows from the top

    struct Colour {
        int r = 0, g = 0, b = 0;
        bool operator==(const Colour&) const = default;
    };
    // At a point in window (gui) coordinates; black outside
    Colour at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    Colour at(const Point& p) const { return at(p.x, p.y); }
};

// Reads the screen framebuffer after draw() has drawn into it
template<class Draw> Frame grab(int width, int height, const Draw& draw, const char* name = nullptr) {
    base::FrameBuffer::screen->bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    base::FrameBuffer::screen->bind();
    Frame f;
    f.width = width;
    f.height = height;
    std::vector<unsigned char> up(size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, up.data());
    f.rgb.resize(up.size());
    for (int y = 0; y < height; ++y)
        memcpy(&f.rgb[size_t(y) * width * 3], &up[size_t(height - 1 - y) * width * 3], size_t(width) * 3);
    const char* folder = getenv("OSTRANE_SHOTS");
    if (name && folder && folder[0]) {
        auto* pixels = new unsigned char[f.rgb.size()]; // the image owns it
        memcpy(pixels, f.rgb.data(), f.rgb.size());
        base::Image(base::Image::RGB8, width, height, pixels).savePNG((std::string(folder) + "/" + name).c_str());
    }
    return f;
}

// Which way a light glyph inside r points: 'd' down, 'u' up, 'r' right, 'l'
// left; 0 when too little is drawn there. A triangle's light rows (or
// columns) narrow towards its tip, and stay alike from side to side across it.
inline char arrowIn(const Frame& f, const Rect& r) {
    auto light = [&f](int x, int y) {
        const Frame::Colour c = f.at(x, y);
        return c.r > 200 && c.g > 200 && c.b > 200;
    };
    std::vector<int> rows, columns;
    for (int y = r.y; y < r.y + r.height; ++y) {
        int n = 0;
        for (int x = r.x; x < r.x + r.width; ++x) n += light(x, y);
        if (n) rows.push_back(n);
    }
    for (int x = r.x; x < r.x + r.width; ++x) {
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y) n += light(x, y);
        if (n) columns.push_back(n);
    }
    if (rows.size() < 3 || columns.size() < 3) return 0;
    const int down = rows.front() - rows.back(), right = columns.front() - columns.back();
    if (std::abs(down) > std::abs(right)) return down > 0 ? 'd' : 'u';
    if (std::abs(right) > std::abs(down)) return right > 0 ? 'r' : 'l';
    return 0;
}

} // namespace screen
