#pragma once

#include "basestring.h"
#include "gui/widget.h"

namespace gui {

class Button;
class Textbox;

// A number entry box: a "_text" text box that keeps only text of the right
// number format, optional "_inc" and "_dec" buttons and wheel steps; the
// value is clamped to [min, max] and reported by the subclass's event.
template<class T> class SpinboxT : public Widget {
public:
    explicit SpinboxT(const char* format);

    void initialise(Root* root, const PropertyMap& properties) override;
    void copyData(const Widget* source) override;
    virtual void notifyChanged() = 0;

    T getValue() const { return m_value; }
    T getMin() const { return m_min; }
    T getMax() const { return m_max; }
    void setValue(T value, bool notify = true);
    void setRange(T min, T max);
    void setStep(T step, T wheelStep);
    void setSuffix(const char* text);
    // Shows at most this many decimals (trailing zeros dropped) in place of
    // the shortest exact form; the value itself keeps its precision
    void setDecimals(int decimals);
    Textbox* getTextbox() const { return m_text; }

protected:
    void increment(Button*);
    void decrement(Button*);
    void validate(Textbox*, const char* text);
    void submitted(Textbox*) { apply(true); }
    void focusLost(Widget*) { apply(true); }
    void wheel(Widget*, int delta);
    void apply(bool notify);

    Textbox* m_text = nullptr;
    T m_value = 0, m_min = 0, m_max = 100, m_step = 1, m_wheelStep = 1;
    bool m_edited = false;
    base::String m_lastText;
    const char* m_format;
    int m_decimals = -1;
};

class Spinbox : public SpinboxT<int> {
    GUI_WIDGET_TYPE(Spinbox, SpinboxT<int>, "Spinbox")
public:
    Spinbox() : SpinboxT<int>("%d%n") {}
    void notifyChanged() override {
        if (eventChanged) eventChanged(this, m_value);
    }
    Delegate<void(Spinbox*, int)> eventChanged;
};

class SpinboxFloat : public SpinboxT<float> {
    GUI_WIDGET_TYPE(SpinboxFloat, SpinboxT<float>, "SpinboxFloat")
public:
    SpinboxFloat() : SpinboxT<float>("%g%n") {}
    void notifyChanged() override {
        if (eventChanged) eventChanged(this, m_value);
    }
    Delegate<void(SpinboxFloat*, float)> eventChanged;
};

extern template class SpinboxT<int>;
extern template class SpinboxT<float>;

} // namespace gui
