#pragma once
// Value widgets moved by dragging a block along a track: the integer scroll
// bar that scroll panes, lists and tables use, and the floating-point slider
// that holds one value or a range of two.
//
// Both find their parts by name when initialised ("_block", "_inc", "_dec";
// "_block", "_block2", "_fill") and drive them through the parts' own mouse
// events, so a template decides what the parts look like and where the
// cross-axis coordinate lies; only the coordinate along the axis is theirs.
#include "delegate.h"
#include "gui/widget.h"

#include <cstdint>
#include <utility>

namespace gui {

class Scrollbar : public Widget {
    GUI_WIDGET_TYPE(Scrollbar, Widget, "Scrollbar")
public:
    // The registry makes vertical bars over 0..100.
    explicit Scrollbar(int orientation = 1, int min = 0, int max = 100);

    int getValue() const { return m_value; }
    // Clamped into the range; fires eventChanged only when the value changes.
    void setValue(int value);
    void setRange(int min, int max, int step = 1);
    std::pair<int, int> getRange() const { return {m_min, m_max}; }
    int getStep() const { return m_step; }
    int getOrientation() const { return m_orientation; }
    // Block length as a fraction of the track (the visible part of the content).
    void setBlockSize(float fraction);
    Widget* getBlock() const { return m_block; }

    using Widget::setSize;
    void setSize(int width, int height) override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    bool onMouseWheel(int delta) override;
    void copyData(const Widget* source) override;

    Delegate<void(Scrollbar*, int)> eventChanged;

private:
    void placeBlock();
    int trackLength() const;
    // value + steps x step, past the int range limited to it
    int stepped(int64_t steps) const;
    void stepDown(Widget*, const Point&, int) { setValue(stepped(-1)); }
    void stepUp(Widget*, const Point&, int) { setValue(stepped(1)); }
    void grabBlock(Widget*, const Point& p, int);
    void dragBlock(Widget*, const Point& p, int buttons);

    int m_orientation;
    int m_min, m_max;
    int m_value;
    int m_step = 1;
    Point m_grab;
    // The value and the pointer's place along the track at the press
    int m_grabValue = 0;
    int m_grabAlong = 0;
    Widget* m_block = nullptr;
};

class Slider : public Widget {
    GUI_WIDGET_TYPE(Slider, Widget, "Slider")
public:
    Slider();

    float getValue() const { return m_values[0]; }
    float getValue2() const { return m_values[1]; }
    // Clamps both into the range, collapses the second onto the first when
    // they cross or there is no second block, snaps to the step, and fires
    // eventChanged when notify is set and something changed.
    void setValue(float a, float b, bool notify);
    void setValue(bool notify, float a) { setValue(a, a, notify); }
    void setRange(float min, float max);
    std::pair<float, float> getRange() const { return {m_min, m_max}; }
    void setStep(float step);
    float getStep() const { return m_step; }
    int getOrientation() const { return m_orientation; }

    using Widget::setSize;
    void setSize(int width, int height) override;
    void initialise(Root* root, const PropertyMap& properties) override;
    bool onMouseWheel(int delta) override;
    void copyData(const Widget* source) override;

    // The slider and its two values {value, value2}.
    Delegate<void(Slider*, const float*)> eventChanged;

private:
    void placeParts();
    float fraction(float value) const;
    void grabPart(Widget*, const Point& p, int);
    void dragPart(Widget* part, const Point& p, int buttons);

    int m_orientation = 0;
    Widget* m_block = nullptr;
    Widget* m_block2 = nullptr;
    Widget* m_fill = nullptr;
    int m_grab = -1;
    float m_min = 0, m_max = 1;
    float m_values[2] = {0, 1};
    float m_step = 0;
};

} // namespace gui
