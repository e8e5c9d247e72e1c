/*
 * Arranges a widget's children within a margin and works out how large the widget would like to
 * be. Each apply() takes the children's current sizes, computes a cell per child and hands it to
 * placeInCell, which turns the anchor into the final position and size. The getPreferredSize
 * methods move nothing; they do similar sums on preferred sizes, except in the dynamic grid, which
 * reports zero. The horizontal and vertical layouts share one pair of routines that take the axis
 * as a number.
 */
#include "gui/layout.h"

#include "gui/widget.h"

#include <algorithm>

namespace gui {

namespace {

// Sums along a layout are taken in 64 bits: thousands of children, each as
// large as a file may make it, pass the int range. What goes back into a
// widget is held by layoutPixels.
using Wide = long long;

// The anchor packs one code per axis: the low four bits are horizontal, the bits above vertical.
// 0x31 gives 1 and 3.
int horizontal(const Widget* w) { return w->getAnchor() & 15; }
int vertical(const Widget* w) { return w->getAnchor() >> 4; }
bool stretchedBoth(const Widget* w) { return horizontal(w) == Widget::STRETCH && vertical(w) == Widget::STRETCH; }

} // namespace

const std::vector<Widget*>& Layout::getChildren(const Widget* widget) { return widget->m_children; }
const float* Layout::getRelative(const Widget* widget) { return widget->getRelative(); }

void Layout::placeInCell(const Rect& cell, Widget* child) {
    // An anchor without a case below keeps the cell's corner and the child's own size. Only
    // stretching shrinks a child: a right-anchored one 50 wide starts 10 left of a cell 40 wide.
    int x = cell.x, y = cell.y, w = child->getSize().x, h = child->getSize().y;
    switch (horizontal(child)) {
    case Widget::RIGHT:
        x = cell.x + cell.width - w;
        break;
    case Widget::CENTRE:
        x = cell.x + cell.width / 2 - w / 2;
        break;
    case Widget::STRETCH:
        w = cell.width;
        break;
    }
    switch (vertical(child)) {
    case Widget::RIGHT:
        y = cell.y + cell.height - h;
        break;
    case Widget::CENTRE:
        y = cell.y + cell.height / 2 - h / 2;
        break;
    case Widget::STRETCH:
        h = cell.height;
        break;
    }
    child->setPosition(x, y);
    child->setSize(w, h);
}

// ---- horizontal and vertical: one routine, the axis chosen by index ----

namespace {

int axisOf(const Point& p, int axis) { return axis ? p.y : p.x; }

// Places the visible children along one axis; axis 0 is horizontal.
void applyLine(Widget* widget, const std::vector<Widget*>& children, const float*(relative)(const Widget*), int axis,
               int m, int s) {
    const int n = (int)children.size();
    if (!n) return;
    const Point size = widget->getSize();
    Rect cell = axis ? Rect(m, m, size.x - 2 * m, 0) : Rect(m, m, 0, size.y - 2 * m);
    // Every child reserves a spacing, hidden ones too
    Wide fixed = (Wide)s * (n - 1) + 2 * m;
    float total = 0;
    auto stretched = [axis](const Widget* c) { return (axis ? vertical(c) : horizontal(c)) == Widget::STRETCH; };
    for (const Widget* c : children) {
        if (!c->isVisible()) continue;
        if (stretched(c)) {
            const float* r = relative(c);
            total += r ? r[2 + axis] : 1.0f;
        } else {
            fixed += axisOf(c->getSize(), axis);
        }
    }
    // The room left for stretched children. With size 100, margin 5, spacing 10 and three
    // children, one of them fixed at 20, fixed is 20 + 10 + 20 = 50, so two stretched ones of
    // equal weight get 25 each.
    const Wide free = axisOf(size, axis) - fixed;
    Wide along = m;
    for (Widget* c : children) {
        if (!c->isVisible()) continue;
        if (stretched(c)) {
            // Weights that are all zero would divide by zero; with a total of 1 they give shares
            // of 0.
            if (total == 0) total = 1;
            const float* r = relative(c);
            const float weight = r ? r[2 + axis] : 1.0f;
            const float product = (float)free * (weight / total);
            const int share = truncatedInt(product, 0, 0, MAX_LAYOUT_PIXELS);
            if (axis)
                c->setSize(c->getSize().x, share);
            else
                c->setSize(share, c->getSize().y);
        }
        // The size is read back after setSize, so the next child starts after the room this one
        // really takes, and placeInCell stretches it to that same extent.
        const int extent = axisOf(c->getSize(), axis);
        if (axis) {
            cell.y = layoutPixels(along);
            cell.height = extent;
        } else {
            cell.x = layoutPixels(along);
            cell.width = extent;
        }
        Layout::placeInCell(cell, c);
        along += (Wide)extent + s;
    }
}

Point preferredLine(const std::vector<Widget*>& children, const Point& hint, int axis, int m, int s) {
    Wide along = 0, across = 0;
    for (const Widget* c : children) {
        // One spacing per child, hidden ones included, less one after the loop: widths 30 and 40
        // with spacing 5 and margin 2 give 5 + 30 + 5 + 40 - 5 + 4 = 79.
        along += s;
        // A child stretched along one axis takes the room it is given there, so it asks for none
        // unless it is autosized.
        if (!c->isVisible() || stretchedBoth(c)) continue;
        const Point p = c->getPreferredSize(hint);
        const bool alongStretched = (axis ? vertical(c) : horizontal(c)) == Widget::STRETCH;
        const bool acrossStretched = (axis ? horizontal(c) : vertical(c)) == Widget::STRETCH;
        if (!alongStretched || c->isAutosize()) along += axisOf(p, axis);
        if (!acrossStretched || c->isAutosize()) across = std::max(across, (Wide)axisOf(p, 1 - axis));
    }
    if (!children.empty()) along -= s;
    along = layoutPixels(along + 2 * m);
    across = layoutPixels(across + 2 * m);
    return axis ? Point((int)across, (int)along) : Point((int)along, (int)across);
}

} // namespace

void HorizontalLayout::apply(Widget* widget) {
    applyLine(widget, getChildren(widget), getRelative, 0, m_margin, m_spacing);
}
Point HorizontalLayout::getPreferredSize(const Widget* widget, const Point& hint) const {
    return preferredLine(getChildren(widget), hint, 0, m_margin, m_spacing);
}
void VerticalLayout::apply(Widget* widget) {
    applyLine(widget, getChildren(widget), getRelative, 1, m_margin, m_spacing);
}
Point VerticalLayout::getPreferredSize(const Widget* widget, const Point& hint) const {
    return preferredLine(getChildren(widget), hint, 1, m_margin, m_spacing);
}

// ---- flow ----

void FlowLayout::apply(Widget* widget) {
    const int m = m_margin, s = m_spacing, right = widget->getSize().x - m;
    Wide x = m, y = m, rowHeight = 0;
    for (Widget* c : getChildren(widget)) {
        if (!c->isVisible()) continue;
        const Point size = c->getSize();
        // A child too wide for any row stays on the row it starts. Without the second test it
        // would still move down by a spacing.
        if (x + size.x > right && x > m) {
            x = m;
            y += rowHeight + s;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, (Wide)size.y);
        placeInCell(Rect(layoutPixels(x), layoutPixels(y), size.x, size.y), c);
        x += (Wide)size.x + s;
    }
}

Point FlowLayout::getPreferredSize(const Widget* widget, const Point& hint) const {
    const int m = m_margin, s = m_spacing;
    const std::vector<Widget*>& children = getChildren(widget);
    if (children.empty()) return Point(2 * m, 2 * m);
    const int available = hint.x ? hint.x : widget->getSize().x;
    std::vector<Point> sizes;
    int widest = 0;
    for (const Widget* c : children) {
        if (!c->isVisible()) continue;
        sizes.push_back(c->getPreferredSize(Point(0, 0)));
        widest = std::max(widest, sizes.back().x);
    }
    const Wide limit = std::max((Wide)available - 2 * m, (Wide)widest);
    // rowWidth starts one spacing below zero so that the first child brings none. With limit 100
    // and spacing 10, widths 60, 30 and 50 make a row of 60 + 10 + 30 = 100 and one of 50.
    Wide width = widest, height = 0, rowTop = 0, rowWidth = -s;
    for (const Point& p : sizes) {
        if (rowWidth + s + p.x <= limit) {
            rowWidth += s + p.x;
        } else {
            rowTop = height + s;
            rowWidth = p.x;
        }
        width = std::max(width, rowWidth);
        height = std::max(height, rowTop + p.y);
    }
    return Point(layoutPixels(width + 2 * m), layoutPixels(height + 2 * m));
}

// ---- fixed grid ----

void FixedGridLayout::apply(Widget* widget) {
    const std::vector<Widget*>& children = getChildren(widget);
    const int m = m_margin, s = m_spacing, right = widget->getSize().x - m;
    int cw = 0, ch = 0;
    // Hidden children count here: they can enlarge the cells and they occupy one.
    for (const Widget* c : children) {
        cw = std::max(cw, c->getSize().x);
        ch = std::max(ch, c->getSize().y);
    }
    Wide x = m, y = m;
    for (Widget* c : children) {
        placeInCell(Rect(layoutPixels(x), layoutPixels(y), cw, ch), c);
        x += (Wide)cw + s;
        // The wrap is tested after placing, so a row holds at least one cell however narrow the
        // widget is.
        if (x + cw > right) {
            x = m;
            y += (Wide)ch + s;
        }
    }
}

Point FixedGridLayout::getPreferredSize(const Widget* widget, const Point&) const {
    const std::vector<Widget*>& children = getChildren(widget);
    const int m = m_margin, s = m_spacing;
    if (children.empty()) return Point(2 * m, 2 * m);
    int cw = 0, ch = 0;
    for (const Widget* c : children) {
        const Point p = c->getPreferredSize(Point(0, 0));
        cw = std::max(cw, p.x);
        ch = std::max(ch, p.y);
    }
    const Wide cell = (Wide)cw + s;
    // k columns need k * cw + (k - 1) * s, hence the extra spacing before dividing. Width 110,
    // margin 5, spacing 10 and cells of 40 give (100 + 10) / 50 = 2. A zero cell would divide by
    // zero.
    Wide columns = cell > 0 ? ((Wide)widget->getSize().x - 2 * m + s) / cell : 1;
    if (columns < 1) columns = 1;
    const Wide n = (Wide)children.size();
    const Wide rows = (n + columns - 1) / columns;
    return Point(layoutPixels(cw * columns + (columns - 1) * s + 2 * m),
                 layoutPixels(ch * rows + (rows - 1) * s + 2 * m));
}

// ---- dynamic grid ----

void DynamicGridLayout::apply(Widget* widget) {
    const int n = widget->getWidgetCount();
    const int m = m_margin, s = m_spacing, available = widget->getSize().x - 2 * m;
    std::vector<Widget*> kids(n);
    for (int i = 0; i < n; ++i) kids[i] = widget->getWidget(i);

    int columns = n;
    Wide total = 0;
    // Starts with one column per child and adds up the column widths. When column i does not fit,
    // only i columns are kept and the sums start again, since the children now fall into other
    // columns. With 100 available, no spacing and four children 40 wide, the third column reaches
    // 120; the second try, with 2 columns, fits at 80.
    for (int i = 0; i < columns;) {
        int width = 0;
        for (int j = i; j < n; j += columns) width = std::max(width, kids[j]->getSize().x);
        total += width;
        // Columns 0 to i have i gaps between them
        if (total + (Wide)i * s > available) {
            columns = i;
            i = 0;
            total = 0;
            continue;
        }
        ++i;
    }
    // Zero is left when there are no children or the first column alone is too wide, and the
    // divisions below need at least one.
    if (columns < 1) columns = 1;
    const int rows = (n + columns - 1) / columns;

    struct Span {
        Wide position = 0;
        int size = 0;
    };
    std::vector<Span> cols(columns), rowSpans(rows);
    for (int j = 0; j < n; ++j) {
        cols[j % columns].size = std::max(cols[j % columns].size, kids[j]->getSize().x);
        rowSpans[j / columns].size = std::max(rowSpans[j / columns].size, kids[j]->getSize().y);
    }
    for (int c = 0; c < columns; ++c) cols[c].position = c ? cols[c - 1].position + cols[c - 1].size + s : m;
    for (int r = 0; r < rows; ++r) rowSpans[r].position = r ? rowSpans[r - 1].position + rowSpans[r - 1].size + s : m;
    for (int j = 0; j < n; ++j) {
        const Span& c = cols[j % columns];
        const Span& r = rowSpans[j / columns];
        placeInCell(Rect(layoutPixels(c.position), layoutPixels(r.position), c.size, r.size), kids[j]);
    }
}

Point DynamicGridLayout::getPreferredSize(const Widget*, const Point&) const { return Point(0, 0); }

} // namespace gui
