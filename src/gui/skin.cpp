/*
 * Stores a widget's look per state and fills in the states nobody defined, and keeps a list of
 * named rectangles. Each setState grows the state array if needed, marks the state in the
 * m_defined bit mask, then refills the unmarked states from defined ones, so getState can return a
 * usable look without checking the mask. The icon list is addressed by position, with names
 * searched in order.
 */
#include "gui/skin.h"

#include <cassert>
#include <cstdio>

namespace gui {

namespace {
// Each entry past the first is lower than its own index, so one ascending pass finds every source
// already filled: with only 0 and 1 defined, 2 copies 1, while 6 copies 5, which came from 4 and
// so from 0.
const int fallback[8] = {0, 0, 1, 0, 0, 4, 5, 3};
} // namespace

Skin::Skin(int stateCount) : m_stateCount(stateCount), m_capacity(stateCount) {
    if (stateCount > 0) m_states = new State[stateCount];
}

Skin::Skin(const Skin& o)
    : m_stateCount(o.m_stateCount), m_defined(o.m_defined), m_font(o.m_font), m_fontSize(o.m_fontSize),
      m_fontAlign(o.m_fontAlign), m_image(o.m_image), m_capacity(o.m_stateCount) {
    if (m_stateCount > 0) {
        m_states = new State[m_stateCount];
        for (int i = 0; i < m_stateCount; ++i) m_states[i] = o.m_states[i];
    }
}

Skin::~Skin() { delete[] m_states; }

void Skin::setStateCount(int count) {
    if (count == 0) {
        m_defined = 0;
        count = 1;
    }
    if (count != 1 && count != 4 && count != 8) {
        printf("Error: count %d\n", count);
        throw 1;
    }
    if (m_capacity < count) {
        State* states = new State[count];
        for (int i = 0; i < m_stateCount && i < count; ++i) states[i] = m_states[i];
        delete[] m_states;
        m_states = states;
        m_capacity = count;
    } else {
        // Forgets the dropped states, so growing back within the capacity treats them as
        // undefined: mask 33 cut to 4 states leaves 1.
        m_defined &= (1 << count) - 1;
    }
    m_stateCount = count;
}

void Skin::setState(int index, const Rect& coord, const Border& border, int fore, int back, const Point& offset) {
    assert(index >= 0 && index < 8);
    int needed = index == 0 ? 1 : index < 4 ? 4 : 8;
    if (m_stateCount < needed) setStateCount(needed);
    // Taken only after the growth above, which may replace the array.
    State& s = m_states[index];
    s.coord = coord;
    s.border = border;
    s.foreColour = fore;
    s.backColour = back;
    s.offset = offset;
    m_defined |= 1 << index;
    fillUndefinedStates();
}

Skin::State& Skin::getState(int index) {
    if (m_stateCount == 1) return m_states[0];
    // Selected states share the plain looks here: 6 & 3 gives 2.
    if (m_stateCount == 4) return m_states[index & 3];
    return m_states[index];
}

void Skin::fillUndefinedStates() {
    if (!(m_defined & 1)) {
        for (int i = 1; i < m_stateCount; ++i) {
            if (m_defined & (1 << i)) {
                m_states[0] = m_states[i];
                break;
            }
        }
    }
    // Copies are not marked as defined, so a later setState refreshes them.
    for (int i = 0; i < m_stateCount; ++i) {
        if (!(m_defined & (1 << i)) && i) m_states[i] = m_states[fallback[i]];
    }
}

int IconList::addIcon(const char* name, const Rect& rect) {
    m_icons.push_back(Icon{name ? name : "", rect});
    return (int)m_icons.size() - 1;
}

int IconList::getIconIndex(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_icons.size(); ++i)
        if (m_icons[i].name == name) return (int)i;
    return -1;
}

Rect& IconList::getIconRect(int index) {
    if (index >= 0 && index < (int)m_icons.size()) return m_icons[index].rect;
    static Rect empty;
    empty = Rect();
    return empty;
}

const char* IconList::getIconName(int index) const {
    return index >= 0 && index < (int)m_icons.size() ? m_icons[index].name.c_str() : nullptr;
}

void IconList::setIconRect(int index, const Rect& rect) {
    if (index >= 0 && index < (int)m_icons.size()) m_icons[index].rect = rect;
}

void IconList::setIconName(int index, const char* name) {
    if (index >= 0 && index < (int)m_icons.size()) m_icons[index].name = name ? name : "";
}

void IconList::removeIcon(int index) {
    // Later icons move down by one, so indices held for them go stale.
    if (index >= 0 && index < (int)m_icons.size()) m_icons.erase(m_icons.begin() + index);
}

} // namespace gui
