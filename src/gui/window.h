#pragma once

#include "gui/imagewidget.h"
#include "gui/widget.h"

#include <functional>

namespace gui {

class Button;

// A frame that moves by its "_caption" part (or by itself without one),
// resizes by its "_sizebr" grip down to a minimum size, hides when its
// "_close" button is pressed and comes to the front when pressed anywhere.
class Window : public Widget, public IconInterface {
    GUI_WIDGET_TYPE(Window, Widget, "Window")
public:
    Window();

    void initialise(Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& now, int buttons) override;
    void onChildMouseDown(Widget* child, int pressed) override;

    void setCaption(const char* text);
    const char* getCaption() const;
    void setMinimumSize(int width, int height);
    const Point& getMinimumSize() const { return m_minimumSize; }

    Delegate<void(Window*)> eventClosed;
    Delegate<void(Window*)> eventWindowResized;

protected:
    void dragStart(Widget* grabbed, const Point& at, int buttons);
    void moveDrag(Widget* grabbed, const Point& at, int buttons);
    void sizeDrag(Widget* grabbed, const Point& at, int buttons);
    void closePressed(Button* close);
    // Runs a drag's steps until the grabbed point of the handle is under the
    // pointer, or no step brings it nearer; each step gives the way it went
    void follow(Widget* grabbed, const Point& at, const std::function<Point(const Point&)>& stepBy);

    Button* m_caption = nullptr;
    // Where a left press grabbed the handle, anywhere on it; the drag runs
    // until a move with no button held ends it
    Point m_dragStart;
    bool m_dragging = false;
    // The largest minimum a file may ask for, in pixels: a size drag adds to
    // it. A negative one only lets the window be dragged smaller.
    static constexpr int MAX_MINIMUM = 1 << 20;
    Point m_minimumSize;

private:
    // Where a drag's steps left the window: how far the pointer still lies
    // from the grabbed point, the way the steps went, and on each axis
    // whether a parent moved the window by other than a step
    struct Approach {
        Point left;
        Point went;
        bool carried[2];
    };
    // What an axis has used of its second chances
    struct AxisTries {
        bool retried = false; // a step that reached nothing, tried again
        bool resumed = false; // going on after a step on the other axis moved it
    };
    // How far the pointer lies from the grabbed point, in the handle as it
    // lies now
    Point pointerFromGrab(const Widget* grabbed, const vec2& pointer) const;
    // Steps toward the pointer, left away, from a first step, while that
    // brings the grabbed point nearer; an axis off the pointer whose first
    // step is nothing stays
    Approach approachPointer(const Widget* grabbed, const vec2& pointer, const Point& left, const Point& first,
                             const std::function<Point(const Point&)>& stepBy);
    // The step on an axis after one of length that left the pointer at now
    // rather than at left, and whether moving the window only shrank the
    // parent on it; 0 ends the axis
    static int nextStep(int left, int now, int length, bool otherStepped, bool onlyShrankParent, AxisTries& tries);
    // Short of the pointer: takes back what of the way never reached the
    // screen, and says whether there was any
    bool takeBackWhatWentUnseen(int axis, const Point& first, const Approach& approach,
                                const std::function<Point(const Point&)>& stepBy);
    // On the pointer, where a parent shows the window alike a pixel on
    void takeTheFartherPlace(int axis, const Widget* grabbed, const vec2& pointer,
                             const std::function<Point(const Point&)>& stepBy);
};

// Draws its inner client widget scaled about its top-left corner and maps the
// pointer back, so a layout made for one size can be shown at another.
class ScaleBox : public Widget {
    GUI_WIDGET_TYPE(ScaleBox, Widget, "ScaleBox")
public:
    ScaleBox();

    void setPosition(int x, int y) override;
    using Widget::setPosition;
    void setSize(int width, int height) override;
    using Widget::setSize;
    Point getPreferredSize(const Point& hint) const override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void updateAutosize() override;
    // Autosized, its inside fits its children
    Widget* childrenFitter(int) override { return isAutosize() && m_client != this ? m_client : nullptr; }
    void updateTransform() override;
    Widget* getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates,
                        bool checkBounds) override;
    using Widget::getWidgetAt;
    void copyData(const Widget* source) override;

    // Scales that are not positive (or not numbers) are refused: the inner
    // size is the box's divided by the scale.
    bool setScale(float scale);
    float getScale() const { return m_scale; }

protected:
    void sizeInner();

    float m_scale = 1;
};

} // namespace gui
