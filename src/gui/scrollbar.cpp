#include "gui/scrollbar.h"
#include "gui/properties.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace gui {

// ---- scroll bar ----

Scrollbar::Scrollbar(int orientation, int min, int max)
    : Widget(orientation == 1 ? 16 : 64, orientation == 1 ? 64 : 16), m_orientation(orientation), m_min(min),
      m_max(std::max(min, max)), m_value(min) {}

int Scrollbar::trackLength() const {
    const int axis = m_orientation ? 1 : 0;
    const Widget* track = m_block->getParent(true);
    if (!track) return 0;
    const int64_t length = (int64_t)track->getSize()[axis] - m_block->getSize()[axis];
    return saturatedInt(length);
}

int Scrollbar::stepped(int64_t steps) const { return saturatedInt(m_value + steps * m_step); }

void Scrollbar::placeBlock() {
    if (!m_block) return;
    if (m_min >= m_max) {
        m_block->setPosition(0, 0);
        return;
    }
    // 64 bits: a long range times a long track overflows int
    // and a range from a file can be wider than an int
    const int along = (int)(((int64_t)m_value - m_min) * trackLength() / ((int64_t)m_max - m_min));
    m_block->setPosition(m_orientation ? 0 : along, m_orientation ? along : 0);
}

void Scrollbar::setValue(int value) {
    value = std::clamp(value, m_min, m_max);
    if (value == m_value) return;
    m_value = value;
    placeBlock();
    if (eventChanged) eventChanged(this, m_value);
}

void Scrollbar::setRange(int min, int max, int step) {
    m_min = min;
    m_max = std::max(max, min);
    m_step = step;
    setValue(m_value);
}

void Scrollbar::setBlockSize(float fraction) {
    if (!m_block) return;
    const int axis = m_orientation ? 1 : 0;
    const Widget* track = m_block->getParent(true);
    const int length = track ? track->getSize()[axis] : 0;
    // Fractions outside 0..1 (an empty content gives infinity or NaN) end in
    // the same clamps, without converting a non-finite float to int.
    fraction = std::isnan(fraction) ? 1.f : std::clamp(fraction, 0.f, 1.f);
    // The whole of the longest track rounds to 2^31 as a float: it is the track
    const float rounded = std::floor(length * fraction + 0.5f);
    int extent = rounded >= (float)length ? length : (int)rounded;
    if (extent <= 15) extent = 16;
    if (extent > length) extent = length;
    Point size = m_block->getSize();
    size[axis] = extent;
    m_block->setSize(size);
    placeBlock();
}

void Scrollbar::setSize(int width, int height) {
    Widget::setSize(width, height);
    placeBlock();
}

void Scrollbar::onMouseButton(const Point& local, int pressed, int released) {
    Widget::onMouseButton(local, pressed, released);
}

bool Scrollbar::onMouseWheel(int delta) {
    setValue(stepped(-(int64_t)delta));
    return true;
}

void Scrollbar::copyData(const Widget* source) {
    if (const Scrollbar* s = cast<Scrollbar>(source)) {
        m_min = s->m_min;
        m_max = s->m_max;
        m_value = s->m_value;
        m_orientation = s->m_orientation;
        m_step = s->m_step;
    }
}

void Scrollbar::grabBlock(Widget*, const Point& p, int) {
    if (m_min >= m_max) return;
    m_grab = p;
    m_grabValue = m_value;
    const int axis = m_orientation ? 1 : 0;
    m_grabAlong = saturatedInt((int64_t)p[axis] + m_block->getPosition()[axis]);
}

void Scrollbar::dragBlock(Widget*, const Point& p, int buttons) {
    if (!buttons || m_grab.x < 0) {
        m_grab.x = -1;
        return;
    }
    const int length = trackLength();
    if (length == 0) return;
    const int axis = m_orientation ? 1 : 0;
    // The value moves by the pointer's way from the press, from the value it
    // had then: the block's place is the value truncated, so reading the
    // value back from it would lose up to a pixel's worth at every step.
    // 64 bits: a way along a track up to the int range times a range as wide
    // as every int stays within them
    const int64_t way = saturatedInt((int64_t)p[axis] + m_block->getPosition()[axis] - m_grabAlong);
    setValue(saturatedInt(m_grabValue + way * ((int64_t)m_max - m_min) / length, m_min, m_max));
}

void Scrollbar::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    readProperty(properties, getTypeName(), "min", m_min);
    readProperty(properties, getTypeName(), "max", m_max);
    m_max = std::max(m_max, m_min);
    // Start one below so that the value always counts as a change: the block
    // is placed and a bound handler hears the initial value.
    int n = 0;
    readProperty(properties, getTypeName(), "value", n);
    m_value = n > INT_MIN ? n - 1 : n + 1;
    setValue(n);
    if (const char* o = properties.get("orientation"))
        if (strcmp(o, "horizontal") == 0) m_orientation = 0;

    if (Widget* dec = getTemplateWidget<Widget>("_dec")) dec->eventMouseDown.bind(this, &Scrollbar::stepDown);
    if (Widget* inc = getTemplateWidget<Widget>("_inc")) inc->eventMouseDown.bind(this, &Scrollbar::stepUp);
    m_block = getTemplateWidget<Widget>("_block");
    if (m_block) {
        m_block->eventMouseDown.bind(this, &Scrollbar::grabBlock);
        m_block->eventMouseMove.bind(this, &Scrollbar::dragBlock);
        placeBlock();
    }
}

// ---- slider ----

Slider::Slider() {}

float Slider::fraction(float value) const {
    // An empty range puts every part at its start instead of dividing by zero.
    if (!(m_max > m_min)) return 0.f;
    const float range = m_max - m_min;
    if (std::isfinite(range)) return (value - m_min) / range;
    // A range between the largest floats is wider than any float: halved, it
    // is one
    return (value * 0.5f - m_min * 0.5f) / (m_max * 0.5f - m_min * 0.5f);
}

namespace {
// A part's place along the slider: values set past the range from code, or
// snapped out to infinity by a fine step, put it far off or nowhere, still
// an int
int sliderPixels(float v) { return Transform::pixel(v); }
int toInt(int64_t v) { return saturatedInt(v); }
} // namespace

void Slider::placeParts() {
    const int axis = m_orientation ? 1 : 0;
    const int extent = getSize()[axis];
    const int size1 = m_block ? m_block->getSize()[axis] : 0;
    const int size2 = m_block2 ? m_block2->getSize()[axis] : 0;
    // Extents are summed as 64 bits: those a layout gives may reach the ends
    // of the int range
    if (m_block) {
        Point p = m_block->getPosition();
        p[axis] = sliderPixels((float)((int64_t)extent - size1 - size2) * fraction(m_values[0]));
        m_block->setPosition(p);
    }
    if (m_block2) {
        const int64_t far = (int64_t)extent - size2;
        Point p = m_block2->getPosition();
        p[axis] = sliderPixels(size1 + (float)(far - size1) * fraction(m_values[1]));
        m_block2->setPosition(p);
    }
    if (m_fill) {
        const int start = toInt((int64_t)m_block->getPosition()[axis] + size1);
        Point p = m_fill->getPosition();
        p[axis] = start;
        m_fill->setPosition(p);
        Point s = m_fill->getSize();
        s[axis] = toInt((int64_t)m_block2->getPosition()[axis] - start);
        m_fill->setSize(s);
    }
}

void Slider::setValue(float a, float b, bool notify) {
    a = std::clamp(a, m_min, m_max);
    b = std::clamp(b, m_min, m_max);
    if (a > b || !m_block2) b = a;
    if (m_step > 0) {
        // Snapping comes after the clamp, so a step that does not divide the
        // range can land beyond its end (max 1, step 0.4: 1 becomes 1.2).
        a = m_step * std::floor(a / m_step + 0.5f);
        b = m_step * std::floor(b / m_step + 0.5f);
    }
    if (a == m_values[0] && b == m_values[1]) return;
    m_values[0] = a;
    m_values[1] = b;
    placeParts();
    if (notify && eventChanged) eventChanged(this, m_values);
}

void Slider::setRange(float min, float max) {
    m_min = min;
    m_max = std::max(max, min);
    placeParts();
}

void Slider::setStep(float step) {
    m_step = std::max(0.f, step);
    setValue(false, m_values[0]);
}

void Slider::setSize(int width, int height) {
    Widget::setSize(width, height);
    placeParts();
}

bool Slider::onMouseWheel(int delta) {
    float change = m_step != 0 ? delta * m_step : (m_max - m_min) * delta * 0.05f;
    // A range between the largest floats is wider than any float: its
    // twentieth is not
    if (m_step == 0 && !std::isfinite(change)) change = (m_max * 0.05f - m_min * 0.05f) * delta;
    setValue(m_values[0] + change, m_values[1] + change, true);
    return true;
}

void Slider::copyData(const Widget* source) {
    if (const Slider* s = cast<Slider>(source)) {
        m_orientation = s->m_orientation;
        m_step = s->m_step;
        m_min = s->m_min;
        m_max = s->m_max;
        m_values[0] = s->m_values[0];
        m_values[1] = s->m_values[1];
    }
}

void Slider::grabPart(Widget*, const Point& p, int) {
    if (m_max != m_min) m_grab = p[m_orientation ? 1 : 0];
}

void Slider::dragPart(Widget* part, const Point& p, int buttons) {
    if (!buttons || m_grab < 0) {
        m_grab = -1;
        return;
    }
    const int axis = m_orientation ? 1 : 0;
    const int extent = getSize()[axis];
    const int64_t start = (m_block && part != m_block) ? m_block->getSize()[axis] : 0;
    const int64_t end = (m_block2 && part != m_block2) ? (int64_t)extent - m_block2->getSize()[axis] : extent;
    if (start >= end) return;
    const int64_t near = (int64_t)p[axis] + part->getPosition()[axis] - m_grab;
    float f = (m_max - m_min) * (float)(near - start) / (float)(end - start) + m_min;
    if (!std::isfinite(f)) {
        // Past the floats on the way (a range between the largest ones): the
        // same place as a share of the way from min to max, which the clamp
        // below keeps within the range anyway
        const float t = std::clamp((float)(near - start) / (end - start), 0.f, 1.f);
        f = m_min * (1 - t) + m_max * t;
    }
    f = std::clamp(f, m_min, m_max);
    if (part == m_block)
        setValue(f, std::max(f, m_values[1]), true);
    else if (part == m_block2)
        setValue(std::min(f, m_values[0]), f, true);
    else if (part == m_fill) {
        const float width = m_values[1] - m_values[0];
        f = std::min(f, m_max - width);
        setValue(f, f + width, true);
    }
}

void Slider::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    readProperty(properties, getTypeName(), "min", m_min);
    readProperty(properties, getTypeName(), "max", m_max);
    m_block = getTemplateWidget<Widget>("_block");
    m_block2 = getTemplateWidget<Widget>("_block2");
    m_fill = m_block && m_block2 ? getTemplateWidget<Widget>("_fill") : nullptr;
    // The key is spelt "orientaton"; without it a slider is horizontal, also a
    // clone of a vertical one (clones are initialised without properties).
    const char* o = properties.get("orientaton");
    m_orientation = o && strcmp(o, "vertical") == 0 ? 1 : 0;
    for (Widget* part : {m_block, m_block2, m_fill}) {
        if (!part) continue;
        part->eventMouseDown.bind(this, &Slider::grabPart);
        part->eventMouseMove.bind(this, &Slider::dragPart);
    }
    if (float a = 0; readProperty(properties, getTypeName(), "value", a)) {
        float b = a;
        readProperty(properties, getTypeName(), "value2", b);
        setValue(a, b, false);
    }
}

} // namespace gui
