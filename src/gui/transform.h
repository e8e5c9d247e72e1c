#pragma once

#include "maths.h"

#include <algorithm>
#include <cmath>

namespace gui {

// 2 x 3 affine map from a widget's local coordinates to root coordinates:
// (x, y) -> (m0 x + m2 y + tx, m1 x + m3 y + ty).
struct Transform {
    float m[6] = {1, 0, 0, 1, 0, 0};

    Transform() = default;
    Transform(float m0, float m1, float m2, float m3, float tx, float ty) : m{m0, m1, m2, m3, tx, ty} {}

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    bool isAxisAligned() const { return m[1] == 0 && m[2] == 0; }

    void translate(float dx, float dy) {
        m[4] += m[0] * dx + m[2] * dy;
        m[5] += m[1] * dx + m[3] * dy;
    }

    vec2 transform(float x, float y) const { return vec2(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]); }
    Point transformPoint(const Point& p) const {
        vec2 r = transform((float)p.x, (float)p.y);
        return Point(pixel(std::floor(r.x)), pixel(std::floor(r.y)));
    }

    // The inverse map. A degenerate transform (zero scale) has none; every point
    // then maps to the origin rather than to infinities.
    vec2 untransform(const Point& p) const {
        float det = m[0] * m[3] - m[1] * m[2];
        if (det == 0) return vec2(0, 0);
        float dx = p.x - m[4], dy = p.y - m[5];
        return vec2((m[3] * dx - m[2] * dy) / det, (m[0] * dy - m[1] * dx) / det);
    }
    // The pointer's root point in the widget's coordinates. A map scaled up
    // past any screen takes most points to no number (NaN), one scaled down
    // to nothing takes them past the int range: both stay pixels.
    Point toLocal(const Point& p) const {
        vec2 r = untransform(p);
        return Point(pixel(std::floor(r.x + 0.5f)), pixel(std::floor(r.y + 0.5f)));
    }

    // A mapped coordinate as a pixel, truncated: a map that holds no number
    // (NaN) or reaches past the int range gives coordinates that stay within
    // it, far past any screen
    static int pixel(float v) { return truncatedInt(v, 0, -FAR_PIXELS, FAR_PIXELS); }

    // Axis-aligned maps floor the origin and ceil the far corner; others give
    // the bounding box of the four mapped corners.
    Rect transformRect(const Rect& r) const {
        vec2 a = transform((float)r.x, (float)r.y);
        vec2 b = transform((float)(r.x + r.width), (float)(r.y + r.height));
        if (isAxisAligned()) {
            int x = pixel(std::floor(a.x)), y = pixel(std::floor(a.y));
            return Rect(x, y, pixel(std::ceil(b.x)) - x, pixel(std::ceil(b.y)) - y);
        }
        vec2 c = transform((float)(r.x + r.width), (float)r.y);
        vec2 d = transform((float)r.x, (float)(r.y + r.height));
        float x0 = std::fmin(std::fmin(a.x, b.x), std::fmin(c.x, d.x));
        float y0 = std::fmin(std::fmin(a.y, b.y), std::fmin(c.y, d.y));
        float x1 = std::fmax(std::fmax(a.x, b.x), std::fmax(c.x, d.x));
        float y1 = std::fmax(std::fmax(a.y, b.y), std::fmax(c.y, d.y));
        int x = pixel(std::floor(x0)), y = pixel(std::floor(y0));
        return Rect(x, y, pixel(std::ceil(x1)) - x, pixel(std::ceil(y1)) - y);
    }
};

// A place or extent that layouts and lists work out in 64 bits (the sizes of
// thousands of children summed, a count times a row height), back as an int:
// it stops MAX_LAYOUT_PIXELS out, past any screen
inline int layoutPixels(long long v) { return saturatedInt(v, -MAX_LAYOUT_PIXELS, MAX_LAYOUT_PIXELS); }

} // namespace gui
