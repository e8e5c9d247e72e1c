#pragma once

#include "gui/widget.h"

namespace gui {

// Dragging the handle moves its target (the first ancestor that is not a
// template part), resizes it from the edge the handle is anchored to, or,
// in a parent with a layout, moves it to another place in the parent's order.
class DragHandle : public Widget {
    GUI_WIDGET_TYPE(DragHandle, Widget, "DragHandle")
public:
    enum Mode { MOVE = 0, SIZE = 1, ORDER = 2 };

    explicit DragHandle(int mode = MOVE);

    void initialise(Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& now, int buttons) override;
    void copyData(const Widget* source) override;

    int getMode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    void setClamp(bool on) { m_clamp = on; }
    bool getClamp() const { return m_clamp; }

    // The target and the mode, when a drag ends
    Delegate<void(Widget*, int)> eventFinished;

protected:
    void dragOrder(const Point& delta);
    void dragSize(const Point& delta);
    // Puts the target back at an index of its parent, the focus kept
    void reinsert(Widget* parent, Widget* target, int index);

    Widget* m_target = nullptr;
    int m_mode;
    bool m_clamp = false;
    Point m_grab;
    int m_index = 0;
};

} // namespace gui
