#include "gui/spinbox.h"

#include "gui/button.h"
#include "gui/properties.h"
#include "gui/textbox.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gui {

namespace {

// Reads a number as the box's format would, giving the characters consumed
// (0 when there is no number). Out-of-range whole numbers are limited to the
// int range rather than read into undefined values, and "nan" is no number.
int scan(const char* text, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text) return 0;
    out = saturatedInt(v);
    return (int)(end - text);
}

int scan(const char* text, float& out) {
    char* end = nullptr;
    const float v = strtof(text, &end);
    if (end == text || std::isnan(v)) return 0;
    out = v;
    return (int)(end - text);
}

std::string print(int v, int) { return std::to_string(v); }
std::string print(float v, int decimals) {
    char buffer[64];
    if (decimals < 0 || !std::isfinite(v)) {
        snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative value rounds to zero, shown without its sign
    if (text == "-0") text = "0";
    return text;
}

// value + delta steps, past the int range limited to it (setValue then
// clamps into the box's range); the wheel may bring several notches at once,
// and the down arrow is one step back, which for the least int is past the
// largest
int steps(int value, int delta, int step) {
    const long long s = value + (long long)delta * step;
    return saturatedInt(s);
}
float steps(float value, int delta, float step) { return value + (float)delta * step; }

template<class T> T snapWheel(T v) { return v; }
template<> float snapWheel(float v) { return std::fabs(v) < 0.000001f ? 0.f : v; }

} // namespace

template<class T> SpinboxT<T>::SpinboxT(const char* format) : m_format(format) {}

template<class T> void SpinboxT<T>::setValue(T value, bool notify) {
    if (value < m_min)
        value = m_min;
    else if (value > m_max)
        value = m_max;
    if (m_text) {
        const std::string text = print(value, m_decimals);
        m_text->setText(text.c_str());
        m_lastText = text.c_str();
    }
    if (value == m_value) return;
    m_value = value;
    if (notify) notifyChanged();
}

template<class T> void SpinboxT<T>::setRange(T min, T max) {
    m_min = min;
    m_max = max;
    setValue(m_value, true);
}

template<class T> void SpinboxT<T>::setStep(T step, T wheelStep) {
    m_step = step;
    m_wheelStep = wheelStep;
}

template<class T> void SpinboxT<T>::setSuffix(const char* text) {
    if (m_text) m_text->setSuffix(text);
}

template<class T> void SpinboxT<T>::setDecimals(int decimals) {
    m_decimals = decimals;
    setValue(m_value, false);
}

template<class T> void SpinboxT<T>::copyData(const Widget* source) {
    // Only boxes of the same value type share this layout
    const SpinboxT<T>* s = dynamic_cast<const SpinboxT<T>*>(source);
    if (!s) return;
    m_min = s->m_min;
    m_max = s->m_max;
    m_value = s->m_value;
    m_wheelStep = s->m_wheelStep;
    m_step = s->m_step;
    m_decimals = s->m_decimals;
}

template<class T> void SpinboxT<T>::initialise(Root*, const PropertyMap& p) {
    // Text that is no number reads as 0; a number the box cannot hold is refused
    auto read = [&](const char* key, T& target) { return readProperty(p, getTypeName(), key, target); };
    read("value", m_value);
    read("min", m_min);
    read("max", m_max);
    if (read("step", m_step)) m_wheelStep = m_step;
    if (const char* t = p.get("suffix"))
        if (Textbox* text = getTemplateWidget<Textbox>("_text")) text->setSuffix(t);
    m_text = getTemplateWidget<Textbox>("_text");
    if (Button* inc = getTemplateWidget<Button>("_inc")) inc->eventPressed.bind(this, &SpinboxT<T>::increment);
    if (Button* dec = getTemplateWidget<Button>("_dec")) dec->eventPressed.bind(this, &SpinboxT<T>::decrement);
    if (!m_text) return;
    m_text->eventChanged.bind(this, &SpinboxT<T>::validate);
    m_text->eventSubmit.bind(this, &SpinboxT<T>::submitted);
    m_text->eventLostFocus.bind(this, &SpinboxT<T>::focusLost);
    m_text->eventMouseWheel.bind(this, &SpinboxT<T>::wheel);
    setValue(m_value, false);
}

template<class T> void SpinboxT<T>::increment(Button*) { setValue(steps(m_value, 1, m_step), true); }
template<class T> void SpinboxT<T>::decrement(Button*) { setValue(steps(m_value, -1, m_step), true); }

template<class T> void SpinboxT<T>::validate(Textbox*, const char* text) {
    T v;
    const int length = (int)strlen(text);
    bool accepted = scan(text, v) == length;
    if (!accepted && length <= 2) {
        // Partial entries: a lone sign or decimal point
        const std::string padded = std::string(text) + "0";
        accepted = scan(padded.c_str(), v) == length + 1;
    }
    if (accepted) {
        m_edited = true;
        m_lastText = text;
    } else
        m_text->setText(m_lastText.c_str());
}

template<class T> void SpinboxT<T>::apply(bool notify) {
    if (!m_edited) return;
    T v = 0;
    scan(m_text->getText(), v);
    setValue(v, notify);
    m_edited = false;
}

template<class T> void SpinboxT<T>::wheel(Widget*, int delta) {
    apply(false);
    setValue(snapWheel(steps(m_value, delta, m_wheelStep)), true);
}

template class SpinboxT<int>;
template class SpinboxT<float>;

} // namespace gui
