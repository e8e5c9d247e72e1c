#pragma once
// A colour chooser: a hue and saturation wheel, a value bar and an optional
// alpha bar over a checker pattern, each an image part with a small marker.
// The pictures come from a generated icon list "colourpicker" that the first
// picker of a root makes and later pickers share. Not created from gui files:
// code makes it and reads eventChanged.
#include "delegate.h"
#include "gui/widget.h"

#include <cstdint>
#include <vector>

namespace gui {

class Image;

class ColourPicker : public Widget {
    GUI_WIDGET_TYPE(ColourPicker, Widget, "ColourPicker")
public:
    ColourPicker() = default;
    // Sized and initialised in root at once.
    ColourPicker(Root* root, int width, int height);

    Point getPreferredSize(const Point& hint) const override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void refreshLayout() override;

    // Moves the markers and tints; tells nobody.
    void setColour(const Colour& colour);
    const Colour& getColour() const { return m_colour; }
    void showAlpha(bool show);

    // The pixels (RGBA, rows from the top) of the icon sheet for a cell size:
    // the wheel, the value and alpha ramps and the checker, side by side.
    static std::vector<uint8_t> generateSheet(int cell);

    Delegate<void(const Colour&)> eventChanged;

private:
    void makeParts(Root* root);
    void bindParts();
    void changed(const Colour& colour);
    void dragWheel(Widget*, const Point& p, int buttons);
    void dragValue(Widget*, const Point& p, int buttons);
    void dragAlpha(Widget*, const Point& p, int buttons);

    Colour m_colour;
    Image* m_wheel = nullptr;
    Image* m_valueBar = nullptr;
    Image* m_alphaBar = nullptr;
    Image* m_wheelMarker = nullptr;
    Image* m_valueMarker = nullptr;
    Image* m_alphaMarker = nullptr;
};

} // namespace gui
