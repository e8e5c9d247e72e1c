#pragma once

// Math value types of the engine: vectors, points, rectangles, ranges,
// matrices, quaternions, colours, bounds, rays and planes. Everything here is a
// plain value with inline operations; nothing allocates.

#include <climits>
#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
// Scalars

// The one value of pi; float code takes float(PI).
constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;
constexpr double HALF_PI = PI / 2;

inline float clamp(float v, float lo, float hi) { return fminf(fmaxf(v, lo), hi); }
inline float lerp(float a, float b, float t) { return b * t + (1.f - t) * a; }

// ---------------------------------------------------------------------------
// Pixel bounds and saturating conversions

// Places and extents that pass any screen stop at one of these bounds, each
// far enough in that a place plus an extent is still an int:
// a layout's places and sizes (thousands of children summed, a count times a
// row height),
constexpr int MAX_LAYOUT_PIXELS = 1 << 24;
// a coordinate mapped through a transform scaled near zero, or dragged far,
constexpr int FAR_PIXELS = 1 << 29;
// a text's measure and a list's content.
constexpr int MAX_CONTENT_PIXELS = 1 << 30;

// v as an int within [low, high], the int range unless given
constexpr int saturatedInt(int64_t v, int64_t low = INT_MIN, int64_t high = INT_MAX) {
    return (int)(v < low ? low : v > high ? high : v);
}
// v truncated towards zero as an int within [low, high], the int range unless
// given; what holds no number (NaN) becomes ifNaN. It takes floats and doubles
// alike: a float widens to double exactly, and every int is exact there.
inline int truncatedInt(double v, int ifNaN = 0, int low = INT_MIN, int high = INT_MAX) {
    if (std::isnan(v)) return ifNaN;
    if (v <= (double)low) return low;
    if (v >= (double)high) return high;
    return (int)v;
}

// ---------------------------------------------------------------------------
// vec2

struct vec2 {
    float x, y;

    vec2() : x(0), y(0) {}
    vec2(float v) : x(v), y(v) {}
    vec2(float x, float y) : x(x), y(y) {}

    vec2& set(float nx, float ny) {
        x = nx;
        y = ny;
        return *this;
    }

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    float dot(const vec2& o) const { return x * o.x + y * o.y; }
    vec2 operator+(const vec2& o) const { return vec2(x + o.x, y + o.y); }
    vec2 operator-(const vec2& o) const { return vec2(x - o.x, y - o.y); }
    vec2 operator-() const { return vec2(-x, -y); }
    vec2 operator*(const vec2& o) const { return vec2(x * o.x, y * o.y); }
    vec2 operator*(float s) const { return vec2(x * s, y * s); }
    vec2 operator/(float s) const { return vec2(x / s, y / s); }
    vec2& operator+=(const vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    vec2& operator-=(const vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }

    float lengthSquared() const { return dot(*this); }
    float length() const { return sqrtf(lengthSquared()); }
    static float distance(const vec2& a, const vec2& b) { return (b - a).length(); }

    bool operator==(const vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const vec2& o) const { return !(*this == o); }

    // A vec2 used as a (min, max) pair behaves like a Range.
    bool inRange(float v) const { return x <= v && v <= y; }
    float clampToRange(float v) const { return v < x ? x : v > y ? y : v; }
};

inline vec2 operator/(const vec2& a, const vec2& b) { return vec2(a.x / b.x, a.y / b.y); }
inline vec2 operator*(float s, const vec2& v) { return v * s; }

// ---------------------------------------------------------------------------
// vec3

struct vec3 {
    float x, y, z;

    vec3() : x(0), y(0), z(0) {}
    vec3(float v) : x(v), y(v), z(v) {}
    vec3(float x, float y, float z) : x(x), y(y), z(z) {}
    explicit vec3(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}
    vec3(const vec3& base, float dx, float dy, float dz) : x(base.x + dx), y(base.y + dy), z(base.z + dz) {}

    vec3& set(float nx, float ny, float nz) {
        x = nx;
        y = ny;
        z = nz;
        return *this;
    }

    operator float*() { return &x; }
    operator const float*() const { return &x; }
    vec2 xy() const { return vec2(x, y); }

    float dot(const vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    vec3 cross(const vec3& o) const { return vec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    bool isZero() const { return x == 0 && y == 0 && z == 0; }

    vec3 operator+(const vec3& o) const { return vec3(x + o.x, y + o.y, z + o.z); }
    vec3 operator-(const vec3& o) const { return vec3(x - o.x, y - o.y, z - o.z); }
    vec3 operator-() const { return vec3(-x, -y, -z); }
    vec3 operator*(float s) const { return vec3(x * s, y * s, z * s); }
    vec3 scaled(float s) const { return vec3(x * s, y * s, z * s); }
    vec3 operator/(float s) const { return vec3(x / s, y / s, z / s); }
    vec3 operator*(const vec3& o) const { return vec3(x * o.x, y * o.y, z * o.z); }

    vec3& operator+=(const vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    vec3& operator-=(const vec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    vec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    vec3& operator*=(const vec3& o) {
        x *= o.x;
        y *= o.y;
        z *= o.z;
        return *this;
    }

    float lengthSquared() const { return dot(*this); }
    float length() const { return sqrtf(lengthSquared()); }

    // Only an exactly zero vector is left alone; there is no small-length cut-off.
    vec3& normalise() {
        if (!isZero()) *this /= length();
        return *this;
    }
    vec3 normalised() const { return vec3(*this).normalise(); }
    float normaliseLength() {
        float l = length();
        if (l > 0) *this /= l;
        return l;
    }
    vec3 abs() const { return vec3(fabsf(x), fabsf(y), fabsf(z)); }

    static float distance(const vec3& a, const vec3& b) { return (b - a).length(); }
    static float distanceSquared(const vec3& a, const vec3& b) { return (b - a).lengthSquared(); }

    bool operator==(const vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vec3& o) const { return x != o.x || y != o.y || z != o.z; }
};

inline vec3 operator/(const vec3& a, const vec3& b) { return vec3(a.x / b.x, a.y / b.y, a.z / b.z); }
inline vec3 operator*(float s, const vec3& v) { return v * s; }
inline vec3 lerp(const vec3& a, const vec3& b, float t) { return a * (1.f - t) + b * t; }

inline vec2 moveTowards(const vec2& from, const vec2& to, float maxStep) {
    float d = vec2::distance(from, to);
    if (d <= maxStep) return to;
    return from + (to - from) * (maxStep / d);
}

inline vec3 moveTowards(const vec3& from, const vec3& to, float maxStep) {
    float d = vec3::distance(from, to);
    if (d <= maxStep) return to;
    return from + (to - from) * (maxStep / d);
}

// ---------------------------------------------------------------------------
// vec4

struct vec4 {
    float x, y, z, w;

    vec4() : x(0), y(0), z(0), w(0) {}
    vec4(float v) : x(v), y(v), z(v), w(v) {}
    vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    vec4(const vec4&) = default;
    vec4& operator=(const vec4&) = default;

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    vec4 operator+(const vec4& o) const { return vec4(x + o.x, y + o.y, z + o.z, w + o.w); }
    vec4 operator-(const vec4& o) const { return vec4(x - o.x, y - o.y, z - o.z, w - o.w); }
    vec4 operator*(const vec4& o) const { return vec4(x * o.x, y * o.y, z * o.z, w * o.w); }
    vec4 operator/(const vec4& o) const { return vec4(x / o.x, y / o.y, z / o.z, w / o.w); }

    bool operator==(const vec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const vec4& o) const { return !(*this == o); }
};

// ---------------------------------------------------------------------------
// Point and Rect

struct Point {
    int x, y;

    Point() : x(0), y(0) {}
    Point(int x, int y) : x(x), y(y) {}

    Point& set(int nx, int ny) {
        x = nx;
        y = ny;
        return *this;
    }

    Point operator+(const Point& o) const { return Point(x + o.x, y + o.y); }
    Point operator-(const Point& o) const { return Point(x - o.x, y - o.y); }
    Point operator-() const { return Point(-x, -y); }
    Point& operator+=(const Point& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Point& operator+=(int v) {
        x += v;
        y += v;
        return *this;
    }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return x != o.x || y != o.y; }

    operator int*() { return &x; }
    operator const int*() const { return &x; }
};

// Right and bottom edges are exclusive. A width or height of 0 or less covers
// no pixel but keeps its position; there is no separate empty state.
struct Rect {
    int x, y, width, height;

    Rect() : x(0), y(0), width(0), height(0) {}
    Rect(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
    Rect(const Point& position, const Point& size) : x(position.x), y(position.y), width(size.x), height(size.y) {}
    Rect(const Point& position, int width, int height) : x(position.x), y(position.y), width(width), height(height) {}
    Rect(int x, int y, const Point& size) : x(x), y(y), width(size.x), height(size.y) {}

    Rect& set(int nx, int ny, int w, int h) {
        x = nx;
        y = ny;
        width = w;
        height = h;
        return *this;
    }

    // Position and size are the two halves of the rectangle; writing through
    // them changes it.
    Point& position() { return *reinterpret_cast<Point*>(&x); }
    const Point& position() const { return *reinterpret_cast<const Point*>(&x); }
    Point& size() { return *reinterpret_cast<Point*>(&width); }
    const Point& size() const { return *reinterpret_cast<const Point*>(&width); }

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    Point bottomRight() const { return Point(x + width, y + height); }

    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool contains(const Point& p) const { return contains(p.x, p.y); }
    bool contains(const Rect& o) const {
        return o.x >= x && o.x + o.width <= x + width && o.y >= y && o.y + o.height <= y + height;
    }
    bool intersects(const Rect& o) const {
        return o.x < x + width && x < o.x + o.width && o.y < y + height && y < o.y + o.height;
    }

    // No overlap leaves a width or height of 0 or less.
    Rect& intersect(const Rect& o) {
        int r = right() < o.right() ? right() : o.right();
        int b = bottom() < o.bottom() ? bottom() : o.bottom();
        if (o.x > x) x = o.x;
        if (o.y > y) y = o.y;
        width = r - x;
        height = b - y;
        return *this;
    }
    Rect operator&(const Rect& o) const { return Rect(*this).intersect(o); }

    Rect& include(int px, int py) {
        if (px < x) {
            width += x - px;
            x = px;
        }
        if (py < y) {
            height += y - py;
            y = py;
        }
        if (px >= x + width) width = px - x + 1;
        if (py >= y + height) height = py - y + 1;
        return *this;
    }
    Rect& include(const Point& p) { return include(p.x, p.y); }
    Rect& include(const Rect& o) {
        if (o.width > 0 && o.height > 0) {
            include(o.x, o.y);
            include(o.x + o.width - 1, o.y + o.height - 1);
        }
        return *this;
    }

    // The point moved into the rectangle, far edges included.
    Point clamp(const Point& p) const {
        Point r = p;
        if (r.x > x + width) r.x = x + width;
        if (r.x < x) r.x = x;
        if (r.y > y + height) r.y = y + height;
        if (r.y < y) r.y = y;
        return r;
    }

    bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

static_assert(sizeof(Point) == 2 * sizeof(int) && sizeof(Rect) == 2 * sizeof(Point), "Rect must be two Points");

// ---------------------------------------------------------------------------
// Range: a closed interval of floats.

struct Range {
    float min, max;

    Range() : min(0), max(0) {}
    Range(float min, float max) : min(min), max(max) {}
    Range(const vec2& v) : min(v.x), max(v.y) {}

    bool inRange(float v) const { return min <= v && v <= max; }
    float clampToRange(float v) const { return v < min ? min : v > max ? max : v; }
    bool isValid() const { return max >= min; }
};

// ---------------------------------------------------------------------------
// Matrix: column-major, element = column * 4 + row, translation in 12..14.
// Handed to OpenGL as it is.

struct Matrix {
    float m[16];

    Matrix() { setIdentity(); }
    explicit Matrix(const float* p) {
        for (int i = 0; i < 16; ++i) m[i] = p[i];
    }

    Matrix& setIdentity() {
        for (int i = 0; i < 16; ++i) m[i] = 0;
        m[0] = m[5] = m[10] = m[15] = 1;
        return *this;
    }

    operator float*() { return m; }
    operator const float*() const { return m; }

    Matrix operator*(const Matrix& o) const {
        Matrix r;
        for (int c = 0; c < 4; ++c) {
            const float* b = o.m + c * 4;
            for (int row = 0; row < 4; ++row) {
                r.m[c * 4 + row] = m[row] * b[0] + m[4 + row] * b[1] + m[8 + row] * b[2] + m[12 + row] * b[3];
            }
        }
        return r;
    }
    Matrix& operator*=(const Matrix& o) { return *this = *this * o; }

    // Point transform; the fourth row is ignored and there is no division.
    vec3 operator*(const vec3& v) const {
        return vec3(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                    m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
    }

    Matrix transposed() const {
        Matrix r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) r.m[c * 4 + row] = m[row * 4 + c];
        return r;
    }

    vec3 getTranslation() const { return vec3(m[12], m[13], m[14]); }

    // A world-space offset: not rotated by the matrix.
    Matrix& translate(const vec3& v) {
        m[12] += v.x;
        m[13] += v.y;
        m[14] += v.z;
        return *this;
    }
    Matrix& setTranslation(const vec3& v) {
        m[12] = v.x;
        m[13] = v.y;
        m[14] = v.z;
        return *this;
    }
    Matrix& scale(const vec3& s) {
        for (int i = 0; i < 3; ++i) {
            m[i] *= s.x;
            m[4 + i] *= s.y;
            m[8 + i] *= s.z;
        }
        return *this;
    }
    Matrix& scale(float s) { return scale(vec3(s)); }

    // Inverse of a rotation plus translation: the 3x3 is transposed, so any
    // scale in m is not undone.
    void inverseRigid(const Matrix& o) {
        const float* s = o.m;
        m[0] = s[0], m[1] = s[4], m[2] = s[8], m[3] = 0;
        m[4] = s[1], m[5] = s[5], m[6] = s[9], m[7] = 0;
        m[8] = s[2], m[9] = s[6], m[10] = s[10], m[11] = 0;
        m[12] = -(s[0] * s[12] + s[1] * s[13] + s[2] * s[14]);
        m[13] = -(s[4] * s[12] + s[5] * s[13] + s[6] * s[14]);
        m[14] = -(s[8] * s[12] + s[9] * s[13] + s[10] * s[14]);
        m[15] = 1;
    }
    Matrix inverseRigid() const {
        Matrix r;
        r.inverseRigid(*this);
        return r;
    }

    vec3 rotateInverse(const vec3& v) const {
        return vec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                    m[8] * v.x + m[9] * v.y + m[10] * v.z);
    }
    vec3 inverseTransform(const vec3& v) const { return rotateInverse(v - vec3(m[12], m[13], m[14])); }

    // True when the three axes are mutually perpendicular (to 1e-5), which is
    // what inverseRigid needs.
    bool isAffine() const {
        float d01 = m[0] * m[4] + m[1] * m[5] + m[2] * m[6];
        float d02 = m[0] * m[8] + m[1] * m[9] + m[2] * m[10];
        float d12 = m[4] * m[8] + m[5] * m[9] + m[6] * m[10];
        return fabsf(d01) < 0.00001f && fabsf(d02) < 0.00001f && fabsf(d12) < 0.00001f;
    }
};

// ---------------------------------------------------------------------------
// Quaternion: w first; default identity. Nothing normalises automatically.

struct Quaternion {
    float w, x, y, z;

    Quaternion() : w(1), x(0), y(0), z(0) {}
    Quaternion(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}
    explicit Quaternion(const Matrix& m) { fromMatrix(m); }
    Quaternion(const vec3& axis, float angle) { fromAxisAngle(axis, angle); }

    Quaternion& set(float nw, float nx, float ny, float nz) {
        w = nw;
        x = nx;
        y = ny;
        z = nz;
        return *this;
    }

    float& operator[](int i) { return (&w)[i]; }
    float operator[](int i) const { return (&w)[i]; }

    float dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    float lengthSquared() const { return dot(*this); }
    float length() const { return sqrtf(lengthSquared()); }

    Quaternion& normalise() {
        float l = length();
        if (l != 0) {
            w /= l;
            x /= l;
            y /= l;
            z /= l;
        } else {
            w = 1;
        }
        return *this;
    }

    Quaternion conjugate() const { return Quaternion(w, -x, -y, -z); }
    // Negating w gives the inverse rotation of a unit quaternion.
    Quaternion& invert() {
        w = -w;
        return *this;
    }

    Quaternion operator*(const Quaternion& q) const {
        return Quaternion(w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
                          w * q.y + y * q.w + z * q.x - x * q.z, w * q.z + z * q.w + x * q.y - y * q.x);
    }
    Quaternion& operator*=(const Quaternion& q) { return *this = *this * q; }

    vec3 operator*(const vec3& v) const {
        vec3 u(x, y, z);
        vec3 t = u.cross(v);
        vec3 s = u.cross(t);
        return v + t * (2 * w) + s * 2.f;
    }

    vec3 xAxis() const { return vec3(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y); }
    vec3 yAxis() const { return vec3(2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x); }
    vec3 zAxis() const { return vec3(2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y); }

    // Scale-free: any non-zero length gives a pure rotation. The translation
    // of the target is cleared.
    Matrix& toMatrix(Matrix& out) const {
        float s = 2.f / lengthSquared();
        float xs = x * s, ys = y * s, zs = z * s;
        float* e = out.m;
        e[0] = 1 - (y * ys + z * zs);
        e[1] = x * ys + w * zs;
        e[2] = x * zs - w * ys;
        e[3] = 0;
        e[4] = x * ys - w * zs;
        e[5] = 1 - (x * xs + z * zs);
        e[6] = y * zs + w * xs;
        e[7] = 0;
        e[8] = x * zs + w * ys;
        e[9] = y * zs - w * xs;
        e[10] = 1 - (x * xs + y * ys);
        e[11] = 0;
        e[12] = e[13] = e[14] = 0;
        e[15] = 1;
        return out;
    }

    Quaternion& fromMatrix(const Matrix& m);
    Quaternion& fromAxisAngle(const vec3& axis, float angle);
    [[nodiscard]] static Quaternion arc(const vec3& from, const vec3& to);
    Quaternion slerp(const Quaternion& to, float t) const;
    [[nodiscard]] static Quaternion fromAngles(float a, float b, float c);
    vec3 toAngles() const;

    bool operator==(const Quaternion& q) const { return w == q.w && x == q.x && y == q.y && z == q.z; }
    bool operator!=(const Quaternion& q) const { return w != q.w || x != q.x || y != q.y || z != q.z; }
};

// ---------------------------------------------------------------------------
// Colour: float RGBA, 0..1 by convention (nothing clamps the channels).

struct Colour {
    float r, g, b, a;

    constexpr Colour() : r(0), g(0), b(0), a(1) {}
    constexpr Colour(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    constexpr Colour(int rgb)
        : r(((rgb >> 16) & 255) / 255.f), g(((rgb >> 8) & 255) / 255.f), b((rgb & 255) / 255.f), a(1) {}
    constexpr Colour(unsigned rgb, float alpha)
        : r(((rgb >> 16) & 255) / 255.f), g(((rgb >> 8) & 255) / 255.f), b((rgb & 255) / 255.f), a(alpha) {}

    operator float*() { return &r; }
    operator const float*() const { return &r; }

    // 255 * channel truncated towards zero; a channel outside 0..1 saturates
    // at 0 or 255 rather than spilling into its neighbour.
    static unsigned toByte(float c) {
        float v = c * 255.f;
        if (v >= 255.f) return 255;
        if (v > 0.f) return (unsigned)v;
        return 0; // negative or NaN
    }
    unsigned toRGB() const { return (toByte(r) << 16) | (toByte(g) << 8) | toByte(b); }
    unsigned toARGB() const { return toRGB() | (toByte(a) << 24); }

    vec3 toHSV() const {
        float lo = r < g && r < b ? r : (g < b ? g : b);
        float hi = r > g && r > b ? r : (g > b ? g : b);
        vec3 hsv(0, 0, hi);
        float delta = hi - lo;
        if (delta <= 0) return hsv;
        hsv.y = delta / hi;
        float h;
        if (r == hi)
            h = (g - b) / delta;
        else if (g == hi)
            h = (b - r) / delta + 2;
        else
            h = (r - g) / delta + 4;
        h /= 6;
        hsv.x = h - floorf(h);
        return hsv;
    }

    [[nodiscard]] static Colour fromHSV(float h, float s, float v, float a) {
        if (s <= 0) return Colour(v, v, v, a);
        float h6 = (h - floorf(h)) * 6.f;
        // A tiny negative hue can round h - floor(h) up to exactly 1; a NaN
        // hue must not reach the integer conversion.
        if (!(h6 < 6.f)) h6 = 0;
        int i = (int)floorf(h6);
        float f = h6 - i;
        float p = (1 - s) * v;
        float q = (1 - f * s) * v;
        float t = (1 - (1 - f) * s) * v;
        switch (i) {
        case 0:
            return Colour(v, t, p, a);
        case 1:
            return Colour(q, v, p, a);
        case 2:
            return Colour(p, v, t, a);
        case 3:
            return Colour(p, q, v, a);
        case 4:
            return Colour(t, p, v, a);
        default:
            return Colour(v, p, q, a);
        }
    }

    static const Colour black, white, red, blue, green, cyan, magenta, yellow, orange, rose, grey, transparent;
};

// Constant-initialised, so usable from any static initialiser.
inline constexpr Colour Colour::black{0, 0, 0, 1};
inline constexpr Colour Colour::white{1, 1, 1, 1};
inline constexpr Colour Colour::red{1, 0, 0, 1};
inline constexpr Colour Colour::blue{0, 0, 1, 1};
inline constexpr Colour Colour::green{0, 1, 0, 1};
inline constexpr Colour Colour::cyan{0, 1, 1, 1};
inline constexpr Colour Colour::magenta{1, 0, 1, 1};
inline constexpr Colour Colour::yellow{1, 1, 0, 1};
inline constexpr Colour Colour::orange{1, 0.5f, 0, 1};
inline constexpr Colour Colour::rose{1, 0, 0.5f, 1};
inline constexpr Colour Colour::grey{0.5f, 0.5f, 0.5f, 1};
inline constexpr Colour Colour::transparent{0, 0, 0, 0};

// ---------------------------------------------------------------------------
// BoundingBox: axis-aligned. The default box is a valid zero box at the
// origin; reset() gives the empty (invalid) state that the first include
// replaces.

struct BoundingBox {
    vec3 min, max;

    BoundingBox() {}
    BoundingBox(const vec3& min, const vec3& max) : min(min), max(max) {}

    BoundingBox& reset() {
        min = vec3(1e37f);
        max = vec3(-1e37f);
        return *this;
    }
    bool isValid() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }

    BoundingBox& include(const vec3& p) {
        if (p.x < min.x) min.x = p.x;
        if (p.x > max.x) max.x = p.x;
        if (p.y < min.y) min.y = p.y;
        if (p.y > max.y) max.y = p.y;
        if (p.z < min.z) min.z = p.z;
        if (p.z > max.z) max.z = p.z;
        return *this;
    }
    BoundingBox& addBox(const BoundingBox& o) {
        if (o.isValid()) {
            include(o.min);
            include(o.max);
        }
        return *this;
    }
    vec3 size() const { return max - min; }
    vec3 centre() const { return (min + max) * 0.5f; }
};

// ---------------------------------------------------------------------------
// Ray and Plane

struct Ray {
    vec3 origin, direction;

    Ray() {}
    Ray(const vec3& origin, const vec3& direction) : origin(origin), direction(direction.normalised()) {}
    vec3 point(float t) const { return origin + direction * t; }
};

// The points p with dot(normal, p) + d = 0; dot(normal, p) + d is the signed
// distance, positive on the side the normal points to.
struct Plane {
    vec3 normal;
    float d;

    Plane() : d(0) {}
    Plane(const vec3& normal, float d) : normal(normal), d(d) {}
    float distance(const vec3& p) const { return normal.dot(p) + d; }
};

// ---------------------------------------------------------------------------
// Raw column-major matrix helpers. Viewports are {x, y, width, height}.

// out = a * b; out must not alias a or b.
void multiplyMatrices(float out[16], const float a[16], const float b[16]);
// out = m * v for four-component v.
void multiplyMatrixVector(float out[4], const float m[16], const float v[4]);
// General inverse; false (and out untouched) on an exactly zero pivot.
bool invertMatrix(const float m[16], float out[16]);
// Object space to window coordinates; false (out untouched) when the clip w is 0.
bool project(const float modelview[16], const float projection[16], const int viewport[4], float out[3], float x,
             float y, float z);
// Window coordinates back to object space; false when projection * modelview
// is singular or the resulting w is 0.
bool unproject(const float modelview[16], const float projection[16], const int viewport[4], float out[3], float x,
               float y, float z);
