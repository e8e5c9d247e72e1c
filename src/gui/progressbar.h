#pragma once

#include "gui/widget.h"

namespace gui {

// Shows a value between a minimum and a maximum by sizing its "_progress"
// part along one axis, between margins taken from where the template put it.
class ProgressBar : public Widget {
    GUI_WIDGET_TYPE(ProgressBar, Widget, "ProgressBar")
public:
    explicit ProgressBar(int orientation = 0);

    void setSize(int width, int height) override;
    using Widget::setSize;
    void initialise(Root* root, const PropertyMap& properties) override;
    void copyData(const Widget* source) override;

    // Not clamped: values outside the range size the part beyond it.
    void setValue(float value);
    void setRange(float min, float max);
    float getValue() const { return m_value; }
    float getMin() const { return m_min; }
    float getMax() const { return m_max; }
    void setBarColour(int rgb);
    int getOrientation() const { return m_orientation; }
    int getNearMargin() const { return m_nearMargin; }
    int getFarMargin() const { return m_farMargin; }

protected:
    float m_min = 0, m_max = 1, m_value = 1;
    int m_nearMargin = 0, m_farMargin = 0;
    int m_orientation;
    Widget* m_bar = nullptr;
};

} // namespace gui
