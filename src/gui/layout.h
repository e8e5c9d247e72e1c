#pragma once

#include "maths.h"

namespace gui {

class Widget;

// Places the children of a widget's client. Shared between widgets by a
// reference count; the last widget to drop it deletes it.
class Layout {
public:
    virtual ~Layout() = default;
    virtual void apply(Widget* widget) = 0;
    virtual Point getPreferredSize(const Widget* widget, const Point& hint) const = 0;
    // Space kept free around the children
    virtual int getMargin() const { return 0; }

    int m_references = 0;
};

} // namespace gui
