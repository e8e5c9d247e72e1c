#pragma once

// Numbers and colours of particle objects that may vary over an input time:
// constant, random in a range, linear, or a curve through keys.

#include <cstdint>
#include <vector>

namespace script {
class Variable;
}

namespace particle {

// rand() scaled to [0, 1]; the float rounding makes 1.0 reachable.
float random();

class Curve {
public:
    struct Key {
        float x, y;
    };
    int addPoint(float x, float y);
    float evaluate(float x) const;
    const std::vector<Key>& getKeys() const { return m_keys; }
    bool operator==(const Curve& o) const;

private:
    std::vector<Key> m_keys; // sorted by x, unique x
};

class Gradient {
public:
    struct Key {
        float position;
        uint32_t colour;
    };
    int addKey(uint32_t colour, float position);
    uint32_t evaluate(float t) const;
    const std::vector<Key>& getKeys() const { return m_keys; }
    bool operator==(const Gradient& o) const;

private:
    std::vector<Key> m_keys; // sorted by position, unique positions
};

uint32_t lerpColour(uint32_t from, uint32_t to, float f);

class Value {
public:
    enum Form { CONSTANT = 0, RANDOM = 1, LINEAR = 2, CURVE = 3 };

    Value(float v = 0) : m_a(v), m_b(v) {}
    // Values own their curve: copies are deep so that a copied Value never
    // shares or double-frees the original's keys.
    Value(const Value& o)
        : m_form(o.m_form), m_a(o.m_a), m_b(o.m_b), m_curve(o.m_curve ? new Curve(*o.m_curve) : nullptr) {}
    Value(Value&& o) noexcept : m_form(o.m_form), m_a(o.m_a), m_b(o.m_b), m_curve(o.m_curve) { o.m_curve = nullptr; }
    Value& operator=(const Value& o) {
        if (this != &o) *this = Value(o);
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        std::swap(m_form, o.m_form);
        std::swap(m_a, o.m_a);
        std::swap(m_b, o.m_b);
        std::swap(m_curve, o.m_curve);
        return *this;
    }
    ~Value() { delete m_curve; }

    void setConstant(float v);
    void setRandom(float low, float high);
    void setLinear(float at0, float at1);
    void setCurve(const Curve& curve);

    int getForm() const { return m_form; }
    float getA() const { return m_a; }
    float getB() const { return m_b; }
    const Curve* getCurve() const { return m_curve; }

    float evaluate(float t) const {
        switch (m_form) {
        case CONSTANT:
            return m_a;
        case RANDOM:
            return m_a + random() * (m_b - m_a);
        case LINEAR:
            return m_a + t * (m_b - m_a);
        case CURVE:
            return m_curve->evaluate(t);
        default:
            return 0;
        }
    }
    bool operator==(const Value& o) const;

private:
    int m_form = CONSTANT;
    float m_a, m_b;
    Curve* m_curve = nullptr;
};

Value readValue(const script::Variable& v);
script::Variable writeValue(const Value& value);
Gradient readGradient(const script::Variable& v);
script::Variable writeGradient(const Gradient& gradient);

} // namespace particle
