/*
 * Holds the time-dependent settings of particles and converts them to and from script variables.
 * Curve and Gradient keep their keys sorted by position, which lets evaluate find the pair around
 * a point by halving and blend between the two. Value is a tagged choice of constant, random
 * range, line or curve, and owns its curve. The read functions pick the form from the shape of the
 * variable, and the write functions produce shapes that read back as the same form.
 */
#include "particle/value.h"

#include "script/variable.h"

#include <cstdlib>
#include <utility>

namespace particle {

float random() { return static_cast<float>(rand()) / 2147483648.0f; }

// Index of the first key whose position is not below x (keys sorted).
template<class K, class F> static size_t lowerBound(const std::vector<K>& keys, float x, F pos) {
    // With keys at 0, 2 and 5, an x of 2 gives 1 and an x of 3 gives 2. If all keys are below x
    // the result is the number of keys, so callers deal with that case first.
    size_t lo = 0, hi = keys.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (pos(keys[mid]) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The pair (lo, lo + 1) around x for x strictly inside the key range.
template<class K, class F> static int bracket(const std::vector<K>& keys, float x, F pos) {
    // Needs at least two keys. With keys at 0, 1, 2 and 3, an x of 2.5 moves lo to 1 and then to
    // 2, giving the pair 2 and 3. An x equal to an inner key counts to the pair that starts there.
    int lo = 0, hi = static_cast<int>(keys.size()) - 1;
    while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        if (x < pos(keys[mid]))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

int Curve::addPoint(float x, float y) {
    // Keys that arrive in order are appended without a search. Past this test the last key is not
    // below x, so the index from lowerBound is a valid one.
    if (m_keys.empty() || m_keys.back().x < x) {
        m_keys.push_back({x, y});
        return static_cast<int>(m_keys.size()) - 1;
    }
    size_t i = lowerBound(m_keys, x, [](const Key& k) { return k.x; });
    if (m_keys[i].x == x)
        m_keys[i].y = y;
    else
        m_keys.insert(m_keys.begin() + i, Key{x, y});
    return static_cast<int>(i);
}

float Curve::evaluate(float x) const {
    const size_t n = m_keys.size();
    if (n == 0) return 0;
    // Outside the keys the end values hold, which also gives bracket the inner x it needs.
    if (n == 1 || x <= m_keys[0].x) return m_keys[0].y;
    if (x >= m_keys[n - 1].x) return m_keys[n - 1].y;
    const int lo = bracket(m_keys, x, [](const Key& k) { return k.x; });
    const Key& a = m_keys[lo];
    const Key& b = m_keys[lo + 1];
    // Between the points (0, 10) and (2, 20), an x of 0.5 gives f = 0.25 and a result of 12.5.
    const float f = (x - a.x) / (b.x - a.x);
    return a.y * (1 - f) + b.y * f;
}

bool Curve::operator==(const Curve& o) const {
    if (m_keys.size() != o.m_keys.size()) return false;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].x != o.m_keys[i].x || m_keys[i].y != o.m_keys[i].y) return false;
    return true;
}

// Keeps the keys sorted and unique in the same way as Curve::addPoint.
int Gradient::addKey(uint32_t colour, float position) {
    if (m_keys.empty() || m_keys.back().position < position) {
        m_keys.push_back({position, colour});
        return static_cast<int>(m_keys.size()) - 1;
    }
    size_t i = lowerBound(m_keys, position, [](const Key& k) { return k.position; });
    if (m_keys[i].position == position)
        m_keys[i].colour = colour;
    else
        m_keys.insert(m_keys.begin() + i, Key{position, colour});
    return static_cast<int>(i);
}

uint32_t Gradient::evaluate(float t) const {
    const size_t n = m_keys.size();
    // Without keys every channel is full, so a gradient that was not set leaves particles white
    // and opaque.
    if (n == 0) return 0xffffffffu;
    if (n == 1 || t <= m_keys[0].position) return m_keys[0].colour;
    if (t >= m_keys[n - 1].position) return m_keys[n - 1].colour;
    const int lo = bracket(m_keys, t, [](const Key& k) { return k.position; });
    const Key& a = m_keys[lo];
    const Key& b = m_keys[lo + 1];
    return lerpColour(a.colour, b.colour, (t - a.position) / (b.position - a.position));
}

bool Gradient::operator==(const Gradient& o) const {
    if (m_keys.size() != o.m_keys.size()) return false;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].position != o.m_keys[i].position || m_keys[i].colour != o.m_keys[i].colour) return false;
    return true;
}

uint32_t lerpColour(uint32_t from, uint32_t to, float f) {
    // Keys far apart can give a fraction of NaN or beyond [0, 1]; outside it
    // a channel would leave the range of an int
    if (!(f > 0))
        f = 0;
    else if (f > 1)
        f = 1;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((from >> shift) & 0xff);
        const float b = static_cast<float>((to >> shift) & 0xff);
        // Each 8-bit channel is blended by itself and cut down to a whole number: halfway between
        // 0 and 255 is 127.
        const uint32_t c = static_cast<uint32_t>(static_cast<int>(a * (1 - f) + b * f)) & 0xff;
        out |= c << shift;
    }
    return out;
}

// The other setters call this first, so that an old curve is freed and m_curve stays null in every
// form but CURVE.
void Value::setConstant(float v) {
    delete m_curve;
    m_curve = nullptr;
    m_form = CONSTANT;
    // Both are set because operator== compares both.
    m_a = m_b = v;
}

void Value::setRandom(float low, float high) {
    setConstant(0);
    m_form = RANDOM;
    m_a = low;
    m_b = high;
}

void Value::setLinear(float at0, float at1) {
    setConstant(0);
    m_form = LINEAR;
    m_a = at0;
    m_b = at1;
}

void Value::setCurve(const Curve& curve) {
    // Copied before setConstant deletes the old curve, since the argument may be that very curve.
    Curve* copy = new Curve(curve);
    setConstant(0);
    m_form = CURVE;
    m_curve = copy;
}

bool Value::operator==(const Value& o) const {
    if (m_form != o.m_form) return false;
    // Compares the points, not the pointers, as each value has a copy of its own.
    if (m_form == CURVE) return *m_curve == *o.m_curve;
    return m_a == o.m_a && m_b == o.m_b;
}

Value readValue(const script::Variable& v) {
    Value out;
    if (v.isNumber()) {
        out.setConstant(v.toFloat());
    } else if (v.isVector()) {
        const vec2 r = v.toVec2();
        out.setRandom(r.x, r.y);
    } else if (v.isArray()) {
        const unsigned n = v.size();
        // Two plain numbers are a line from the first to the second. Any other array is read as a
        // list of points, and a variable of no known shape leaves the default value.
        if (n == 2 && v.get(0u).isNumber() && v.get(1u).isNumber()) {
            out.setLinear(v.get(0u).toFloat(), v.get(1u).toFloat());
        } else {
            Curve curve;
            for (unsigned i = 0; i < n; ++i) {
                const vec2 k = v.get(i).toVec2();
                curve.addPoint(k.x, k.y);
            }
            out.setCurve(curve);
        }
    }
    return out;
}

static script::Variable makeList() {
    script::Variable list;
    list.makeArray(0);
    return list;
}

script::Variable writeValue(const Value& value) {
    switch (value.getForm()) {
    case Value::CONSTANT:
        return script::Variable(value.getA());
    case Value::RANDOM:
        return script::Variable(vec2(value.getA(), value.getB()));
    case Value::LINEAR: {
        script::Variable list = makeList();
        list.getOrCreate(0u) = script::Variable(value.getA());
        list.getOrCreate(1u) = script::Variable(value.getB());
        return list;
    }
    case Value::CURVE: {
        script::Variable list = makeList();
        const std::vector<Curve::Key>& keys = value.getCurve()->getKeys();
        // Points are written as vectors, so a curve of two points is not taken for a line when
        // read back.
        for (unsigned i = 0; i < keys.size(); ++i) list.getOrCreate(i) = script::Variable(vec2(keys[i].x, keys[i].y));
        return list;
    }
    default:
        return script::Variable();
    }
}

Gradient readGradient(const script::Variable& v) {
    Gradient g;
    if (v.isNumber()) {
        // A single colour becomes one key, which evaluate returns for any t.
        g.addKey(v.toUInt(), 0);
    } else if (v.isArray()) {
        const unsigned n = v.size();
        for (unsigned i = 0; i < n; ++i) {
            const script::Variable& e = v.get(i);
            // A pair holds the position first and then the colour. Plain colours are spread evenly
            // instead: three of them land at 0, 0.5 and 1.
            if (e.isVector() || e.isArray())
                g.addKey(e.get(1u).toUInt(), e.get(0u).toFloat());
            else if (e.isNumber())
                g.addKey(e.toUInt(), static_cast<float>(i) / static_cast<float>(n - 1));
        }
    }
    return g;
}

script::Variable writeGradient(const Gradient& gradient) {
    const std::vector<Gradient::Key>& keys = gradient.getKeys();
    // One key gives the same colour everywhere, so its position is not written. An empty gradient
    // is written as the white it evaluates to.
    if (keys.size() <= 1) return script::Variable(static_cast<unsigned>(gradient.evaluate(0)));
    script::Variable list = makeList();
    // Two keys at 0 and 1 are just where readGradient puts two plain colours, so the positions can
    // be left out.
    if (keys.size() == 2 && keys[0].position == 0 && keys[1].position == 1) {
        list.getOrCreate(0u) = script::Variable(static_cast<unsigned>(keys[0].colour));
        list.getOrCreate(1u) = script::Variable(static_cast<unsigned>(keys[1].colour));
        return list;
    }
    for (unsigned i = 0; i < keys.size(); ++i) {
        script::Variable pair = makeList();
        pair.getOrCreate(0u) = script::Variable(keys[i].position);
        pair.getOrCreate(1u) = script::Variable(static_cast<unsigned>(keys[i].colour));
        list.getOrCreate(i) = pair;
    }
    return list;
}

} // namespace particle
