#pragma once
// Layouts place the children of a widget's client and say how large the
// widget would like to be. A layout holds only a margin and a spacing, so one
// object can serve several widgets; it is shared by a reference count and the
// last widget to drop it deletes it.

#include "maths.h"

#include <vector>

namespace gui {

class Widget;

class Layout {
public:
    Layout(int margin, int spacing) : m_margin(margin), m_spacing(spacing) {}
    virtual ~Layout() = default;
    virtual int getType() const = 0;
    virtual const char* getTypeName() const = 0;
    virtual void apply(Widget* widget) = 0;
    virtual Point getPreferredSize(const Widget* widget, const Point& hint) const = 0;

    // Puts a child into a cell by its anchor: left, right, centre or stretch on each axis.
    static void placeInCell(const Rect& cell, Widget* child);

    int getMargin() const { return m_margin; }
    int getSpacing() const { return m_spacing; }

    int m_references = 0;

protected:
    // Every child, template parts first
    static const std::vector<Widget*>& getChildren(const Widget* widget);
    // Fractions x, y, width, height of the parent's size, or null
    static const float* getRelative(const Widget* widget);

    const int m_margin;
    const int m_spacing;
};

#define GUI_LAYOUT_TYPE(Class, Number, Name)                                                                           \
public:                                                                                                                \
    static constexpr const char* staticName = Name;                                                                    \
    explicit Class(int margin = 0, int spacing = 0) : Layout(margin, spacing) {}                                       \
    int getType() const override { return Number; }                                                                    \
    const char* getTypeName() const override { return staticName; }                                                    \
    void apply(Widget* widget) override;                                                                               \
    Point getPreferredSize(const Widget* widget, const Point& hint) const override;

// Children side by side; horizontally stretched ones share the free width by weight.
class HorizontalLayout : public Layout {
    GUI_LAYOUT_TYPE(HorizontalLayout, 0, "HorizontalLayout")
};

// Children one below the other; vertically stretched ones share the free height.
class VerticalLayout : public Layout {
    GUI_LAYOUT_TYPE(VerticalLayout, 1, "VerticalLayout")
};

// Children in rows, a new row when the next one does not fit.
class FlowLayout : public Layout {
    GUI_LAYOUT_TYPE(FlowLayout, 2, "FlowLayout")
};

// Equal cells as large as the largest child, filled row by row.
class FixedGridLayout : public Layout {
    GUI_LAYOUT_TYPE(FixedGridLayout, 3, "FixedGridLayout")
};

// As many columns as fit, each as wide as its widest child; rows as high as their highest.
class DynamicGridLayout : public Layout {
    GUI_LAYOUT_TYPE(DynamicGridLayout, 4, "DynamicGridLayout")
};

#undef GUI_LAYOUT_TYPE

} // namespace gui
