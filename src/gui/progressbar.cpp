/*
 * Turns a value into the length and position of one child part. setRange and setSize end in
 * setValue, which lays the part out again from the stored fields and its parent's extent. Until
 * initialise has found the part, setValue only stores the number. The margins are measured from a
 * template that shows the bar full, and copyData hands them on to copies.
 */
#include "gui/progressbar.h"
#include "gui/properties.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gui {

ProgressBar::ProgressBar(int orientation) : m_orientation(orientation) {}

void ProgressBar::setValue(float value) {
    m_value = value;
    Widget* parent = m_bar ? m_bar->getParent(true) : nullptr;
    if (!parent) return;
    const int axis = m_orientation == 1 ? 1 : 0;
    const int extent = parent->getSize()[axis];
    // An empty range shows a full bar at or past its end and an empty one before it
    double fraction = m_max != m_min ? ((double)value - m_min) / ((double)m_max - m_min) : (value >= m_max ? 1 : 0);
    if (std::isnan(fraction)) fraction = 0;
    // With an extent of 200, margins of 10 and 10 and a value of 1 in the range 0 to 4, this is
    // 180 * 0.25 = 45.
    const double length = (extent - m_nearMargin - m_farMargin) * fraction;
    const int part = truncatedInt(length, 0, -MAX_LAYOUT_PIXELS, MAX_LAYOUT_PIXELS);
    Point size = m_bar->getSize();
    size[axis] = part;
    m_bar->setSize(size);
    // The widget's own anchor picks the end that stays fixed: its low four bits for a horizontal
    // bar, the bits above them for a vertical one.
    const int anchor = axis ? m_anchor >> 4 : m_anchor & 15;
    Point position = m_bar->getPosition();
    if (anchor == CENTRE)
        position[axis] = extent / 2 - part / 2 + m_farMargin - m_nearMargin;
    else if (anchor == RIGHT)
        position[axis] = extent - part - m_farMargin;
    else
        position[axis] = m_nearMargin;
    m_bar->setPosition(position);
}

void ProgressBar::setRange(float min, float max) {
    m_min = min;
    m_max = max;
    setValue(m_value);
}

void ProgressBar::setBarColour(int rgb) {
    if (m_bar) m_bar->setColour(rgb, 1.0f);
}

void ProgressBar::setSize(int width, int height) {
    Widget::setSize(width, height);
    setValue(m_value);
}

void ProgressBar::copyData(const Widget* source) {
    // m_bar is left out because it points at the source's part; initialise looks up the copy's
    // own.
    if (const ProgressBar* s = cast<ProgressBar>(source)) {
        m_orientation = s->m_orientation;
        m_min = s->m_min;
        m_max = s->m_max;
        m_value = s->m_value;
        m_nearMargin = s->m_nearMargin;
        m_farMargin = s->m_farMargin;
    }
}

void ProgressBar::initialise(Root*, const PropertyMap& p) {
    m_bar = getTemplateWidget<Widget>("_progress");
    if (const char* v = p.get("orientation"))
        if (strcmp(v, "vertical") == 0) m_orientation = 1;
    if (m_bar) {
        const int axis = m_orientation == 1 ? 1 : 0;
        if (m_value == m_max) {
            // The template shows a full bar: its margins are where the part stops short
            Widget* parent = m_bar->getParent(true);
            const int extent = parent ? parent->getSize()[axis] : 0;
            m_nearMargin = m_bar->getPosition()[axis];
            m_farMargin = extent - m_nearMargin - m_bar->getSize()[axis];
        } else
            setValue(m_max);
        if (unsigned colour = 0; readProperty(p, getTypeName(), "barcolour", colour)) setBarColour((int)colour);
    }
    // Read after the margins are measured: a max of 100 taken earlier would differ from the
    // default value of 1, and the measuring branch above would be skipped.
    readProperty(p, getTypeName(), "min", m_min);
    readProperty(p, getTypeName(), "max", m_max);
    readProperty(p, getTypeName(), "value", m_value);
    setValue(m_value);
}

} // namespace gui
