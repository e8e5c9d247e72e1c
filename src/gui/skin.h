#pragma once

#include "maths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

class Font;

// How a widget looks in each of its states: 0 normal, 1 highlight, 2 pressed,
// 3 disabled, and the same plus 4 when selected.
class Skin {
public:
    struct Border {
        int16_t left = 0, top = 0, right = 0, bottom = 0;
        Border() = default;
        Border(int all) : left(all), top(all), right(all), bottom(all) {}
        Border(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
        bool isZero() const { return !left && !top && !right && !bottom; }
    };
    struct State {
        Rect coord;
        Border border;
        int foreColour = -1;
        int backColour = -1;
        Point offset;
    };

    explicit Skin(int stateCount);
    Skin(const Skin& o);
    Skin& operator=(const Skin&) = delete;
    ~Skin();

    void setStateCount(int count);
    int getStateCount() const { return m_stateCount; }
    void setState(int index, const Rect& coord, const Border& border, int foreColour, int backColour,
                  const Point& offset);
    void setState(int index, const State& s) {
        setState(index, s.coord, s.border, s.foreColour, s.backColour, s.offset);
    }
    State& getState(int index);
    const State& getState(int index) const { return const_cast<Skin*>(this)->getState(index); }
    void fillUndefinedStates();

    void setFont(Font* font, int size, int align) {
        m_font = font;
        m_fontSize = size;
        m_fontAlign = align;
    }
    Font* getFont() const { return m_font; }
    int getFontSize() const { return m_fontSize; }
    int getFontAlign() const { return m_fontAlign; }

    void setImage(int index) { m_image = index; }
    int getImage() const { return m_image; }

private:
    State* m_states = nullptr;
    int m_stateCount = 0;
    int m_defined = 0;
    Font* m_font = nullptr;
    int m_fontSize = 0;
    int m_fontAlign = 5;
    int m_image = -1;
    int m_capacity = 0; // shrinking keeps the larger array
};

// Named rectangles of one renderer image.
class IconList {
public:
    struct Icon {
        std::string name;
        Rect rect;
    };

    IconList() = default;

    // Names are kept whole, so that a lookup by the same text finds them however long.
    int addIcon(const char* name, const Rect& rect);
    int getIconIndex(const char* name) const;
    int getIconCount() const { return (int)m_icons.size(); }
    // An index outside the list gives an empty rectangle (a shared one, reset on each such call)
    Rect& getIconRect(int index);
    const Rect& getIconRect(int index) const { return const_cast<IconList*>(this)->getIconRect(index); }
    const char* getIconName(int index) const;
    void setIconRect(int index, const Rect& rect);
    void setIconName(int index, const char* name);
    void removeIcon(int index);
    void clear() { m_icons.clear(); }

    int getImageIndex() const { return m_image; }
    void setImageIndex(int image) { m_image = image; }

private:
    std::vector<Icon> m_icons;
    int m_image = 0;
};

} // namespace gui
