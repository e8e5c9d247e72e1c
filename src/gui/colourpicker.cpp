/*
 * Lets the user choose a colour by dragging on a wheel and two bars. The picture parts come from a
 * sheet drawn in code and kept in the root's icon lists. A drag handler converts the pointer
 * position to a new colour and passes it to changed, which stores it through setColour and then
 * notifies listeners. setColour derives tints and marker positions from m_colour and the current
 * part sizes, so refreshLayout calls it again after resizing. The parts exist only after
 * initialise has run with a root.
 */
#include "gui/colourpicker.h"

#include "gui/imagewidget.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"

#include <algorithm>
#include <cmath>

namespace gui {

static const float TWO_PI = 6.28318530717f;

ColourPicker::ColourPicker(Root* root, int width, int height) {
    // The size must be set first, because makeParts derives the part sizes from the height.
    setSize(width, height);
    PropertyMap none(8);
    initialise(root, none);
}

std::vector<uint8_t> ColourPicker::generateSheet(int a) {
    // For a cell of 128 each strip is 16 wide and the sheet 176: wheel at 0, value at 128, alpha
    // at 144, checker at 160.
    const int b = a / 8, width = a + 3 * b;
    std::vector<uint8_t> pixels((size_t)width * a * 4, 0);
    auto put = [&](int x, int y, unsigned r, unsigned g, unsigned bl, unsigned al) {
        uint8_t* p = &pixels[((size_t)y * width + x) * 4];
        p[0] = (uint8_t)r;
        p[1] = (uint8_t)g;
        p[2] = (uint8_t)bl;
        p[3] = (uint8_t)al;
    };
    const float half = a / 2.f;
    for (int y = 0; y < a; ++y) {
        for (int x = 0; x < a; ++x) {
            const float dx = x - half, dy = y - half;
            // Pixels outside the circle keep their initial zeros and so stay fully transparent.
            if (dx * dx + dy * dy > half * half) continue;
            // The angle is measured from straight down, with x as the first argument: down is hue
            // 0 and right is 0.25. The marker and dragWheel use the same convention, so all three
            // must change together.
            const Colour c =
                Colour::fromHSV(std::atan2(dx, dy) / TWO_PI, std::min(1.f, std::sqrt(dx * dx + dy * dy) / half), 1, 1);
            put(x, y, Colour::toByte(c.r), Colour::toByte(c.g), Colour::toByte(c.b), 255);
        }
        const unsigned grey = Colour::toByte(1 - (float)y / (float)a);
        for (int x = 0; x < b; ++x) {
            put(a + x, y, grey, grey, grey, 255);
            put(a + b + x, y, 255, 255, 255, grey);
            // Squares of 4 by 4 pixels: x 5, y 2 gives 1 ^ 0 = 1, the lighter grey.
            const unsigned check = ((x >> 2) ^ (y >> 2)) % 2 == 0 ? 0x60 : 0xA0;
            put(a + 2 * b + x, y, check, check, check, 255);
        }
    }
    return pixels;
}

// The root's shared icon list, made on first use.
static IconList* pickerIcons(Root* root) {
    IconList* list = root->getIconList("colourpicker");
    Renderer* renderer = root->getRenderer();
    // A list made without a renderer has image index -1, so it is reused only until a renderer
    // exists; then a new one with a picture is made.
    if (list && (list->getImageIndex() > 0 || !renderer)) return list;
    const int a = 128, b = a / 8;
    list = new IconList();
    if (renderer) {
        const std::vector<uint8_t> pixels = ColourPicker::generateSheet(a);
        list->setImageIndex(renderer->addImage("colourpicker", a + 3 * b, a, 4, pixels.data()));
    } else {
        list->setImageIndex(-1);
    }
    // The order matters: makeParts refers to these icons by index, 0 for the wheel up to 4 for the
    // dot. The strips are inset by one pixel on every side.
    list->addIcon("wheel", Rect(0, 0, a, a));
    list->addIcon("value", Rect(a + 1, 1, b - 2, a - 2));
    list->addIcon("alpha", Rect(a + 1 + b, 1, b - 2, a - 2));
    list->addIcon("checker", Rect(a + 1 + 2 * b, 1, b - 2, a - 2));
    list->addIcon("dot", Rect(a + 1, 1, 1, 1));
    root->addIconList("colourpicker", list);
    return list;
}

static Image* makePart(Widget* parent, IconList* icons, int icon, const char* name, const Rect& r) {
    Image* image = new Image(r.width, r.height);
    image->setName(name);
    image->setPosition(r.x, r.y);
    image->setImage(icons, icon);
    image->markAsTemplateChild();
    image->setTangible(1);
    parent->add(image);
    return image;
}

void ColourPicker::makeParts(Root* root) {
    IconList* icons = pickerIcons(root);
    // The width plays no part here. A height of 160 gives bars 24 wide, at x 164 and 192.
    const int a = getSize().y, w = a / 8 + 4;
    m_wheel = makePart(this, icons, 0, "_wheel", Rect(0, 0, a, a));
    m_valueBar = makePart(this, icons, 1, "_value", Rect(a + 4, 0, w, a));
    m_alphaBar = makePart(this, icons, 3, "_alpha", Rect(a + w + 8, 0, w, a));
    // The ramp is added before the marker, making it child 0 of the alpha bar and the marker child
    // 1. initialise and setColour look them up by those positions.
    Image* ramp = makePart(m_alphaBar, icons, 2, "_ramp", Rect(0, 0, w, a));
    ramp->setAnchor("lrtb");
    m_wheelMarker = makePart(m_wheel, icons, 4, "_marker", Rect(0, 0, 3, 3));
    m_valueMarker = makePart(m_valueBar, icons, 4, "_marker", Rect(0, 0, w, 1));
    m_valueMarker->setAnchor("lrt");
    m_alphaMarker = makePart(m_alphaBar, icons, 4, "_marker", Rect(0, 0, w, 1));
    m_alphaMarker->setAnchor("lrt");
}

void ColourPicker::initialise(Root* root, const PropertyMap&) {
    if (!root || getWidgetCount() > 0) return;
    // A clone already holds the parts it copied
    m_wheel = getTemplateWidget<Image>("_wheel");
    m_valueBar = getTemplateWidget<Image>("_value");
    m_alphaBar = getTemplateWidget<Image>("_alpha");
    // While updating, refreshLayout takes its plain branch, so it cannot touch bars or markers
    // that are not set yet.
    beginUpdate();
    if (m_wheel && m_valueBar && m_alphaBar) {
        m_wheelMarker = cast<Image>(m_wheel->getTemplateWidget(0u));
        m_valueMarker = cast<Image>(m_valueBar->getTemplateWidget(0u));
        m_alphaMarker = cast<Image>(m_alphaBar->getTemplateWidget(1u));
    } else {
        makeParts(root);
    }
    endUpdate(true);
    m_wheel->eventMouseDown.bind(this, &ColourPicker::dragWheel);
    m_wheel->eventMouseMove.bind(this, &ColourPicker::dragWheel);
    m_valueBar->eventMouseDown.bind(this, &ColourPicker::dragValue);
    m_valueBar->eventMouseMove.bind(this, &ColourPicker::dragValue);
    m_alphaBar->eventMouseDown.bind(this, &ColourPicker::dragAlpha);
    m_alphaBar->eventMouseMove.bind(this, &ColourPicker::dragAlpha);
    // A clone also starts out opaque white, whatever colour its source had.
    setColour(Colour(0xFFFFFF, 1.f));
}

void ColourPicker::refreshLayout() {
    if (!m_wheel || isUpdating()) {
        Widget::refreshLayout();
        return;
    }
    beginUpdate();
    const int h = getSize().y, width = getSize().x;
    // The bars share what the square wheel leaves over. At 200 by 128 that is 72, or 36 each when
    // the alpha bar is visible.
    int d = width - h;
    if (m_alphaBar->isVisible()) d /= 2;
    m_wheel->setBounds(0, 0, h, h);
    m_valueBar->setBounds(h, 0, d, h);
    m_alphaBar->setBounds(h + d, 0, d, h);
    setColour(m_colour);
    m_flags2 &= ~UPDATING;
    updateAutosize();
}

Point ColourPicker::getPreferredSize(const Point&) const {
    if (!m_wheel) return Point(0, 0);
    const Point wheel = m_wheel->getPreferredSize(Point(0, 0));
    const int h = m_wheel->getSize().y;
    return Point(wheel.x + h / 8 + (m_alphaBar && m_alphaBar->isVisible() ? h / 8 : 0), wheel.y);
}

void ColourPicker::setColour(const Colour& colour) {
    m_colour = colour;
    if (!m_wheel) return;
    const vec3 hsv = colour.toHSV();
    const float h = hsv.x, s = hsv.y, v = hsv.z;
    // The white-based pictures are tinted instead of redrawn: the wheel darkens with the value,
    // and the value bar shows the hue and saturation at full brightness.
    m_wheel->setColour((int)Colour(v, v, v, 1).toRGB(), 1);
    m_valueBar->setColour((int)Colour::fromHSV(h, s, 1, 1).toRGB(), 1);
    if (Widget* ramp = m_alphaBar->getTemplateWidget(0u)) ramp->setColour((int)colour.toRGB(), 1);
    // Markers are white on dark colours and black on light ones, so that they stay visible.
    const int tint = v < 0.5f ? 0xFFFFFF : 0;
    m_valueMarker->setPosition(0, (int)(m_valueBar->getSize().y * (1 - v)));
    m_valueMarker->setColour(tint, 1);
    if (m_alphaMarker) {
        m_alphaMarker->setPosition(0, (int)(m_alphaBar->getSize().y * (1 - colour.a)));
        m_alphaMarker->setColour(tint, 1);
    }
    const float angle = h * TWO_PI, W = (float)m_wheel->getSize().x, H = (float)m_wheel->getSize().y;
    // The inverse of dragWheel; the -1 centres the 3-pixel marker. On a 128 wheel, hue 0.25 and
    // saturation 0.5 give x = 64 + 32 - 1 = 95 and y = 63.
    m_wheelMarker->setPosition((int)(W / 2 + W * std::sin(angle) * s / 2) - 1,
                               (int)(H / 2 + H * std::cos(angle) * s / 2) - 1);
    m_wheelMarker->setColour(tint, 1);
}

void ColourPicker::showAlpha(bool show) {
    if (m_alphaBar) m_alphaBar->setVisible(show);
}

void ColourPicker::changed(const Colour& colour) {
    setColour(colour);
    if (eventChanged) eventChanged(m_colour);
}

// A part with no extent has no positions to map to a colour: a drag on it
// would divide by zero and hand out NaN channels.

void ColourPicker::dragWheel(Widget* wheel, const Point& p, int buttons) {
    const int W = wheel->getSize().x, H = wheel->getSize().y;
    if (buttons != 1 || W <= 0 || H <= 0) return;
    const float r = W / 2.f;
    // Scaling dy by W / H treats a stretched wheel as a circle. At 128 by 128, the point (128, 64)
    // gives dx 64 and dy 0, so hue 0.25 and saturation 1; points beyond the rim clamp to 1.
    const float dx = p.x - r, dy = (p.y - r) * W / H;
    const vec3 hsv = m_colour.toHSV();
    // Black has no hue or saturation to recover from its channels, so a small value is used to let
    // the drag on the wheel register.
    const float value = hsv.z <= 0 ? 0.01f : hsv.z;
    changed(Colour::fromHSV(std::atan2(dx, dy) / TWO_PI, std::min(1.f, std::sqrt(dx * dx + dy * dy) / r), value,
                            m_colour.a));
}

void ColourPicker::dragValue(Widget* bar, const Point& p, int buttons) {
    const int H = bar->getSize().y;
    if (buttons != 1 || H <= 0) return;
    const vec3 hsv = m_colour.toHSV();
    // The top of the bar is 1: y 30 on a height of 100 gives 0.7, and positions past either end
    // clamp.
    changed(Colour::fromHSV(hsv.x, hsv.y, std::clamp(1 - (float)p.y / (float)H, 0.f, 1.f), m_colour.a));
}

void ColourPicker::dragAlpha(Widget* bar, const Point& p, int buttons) {
    const int H = bar->getSize().y;
    if (buttons != 1 || H <= 0) return;
    // Changing a copy's alpha alone leaves the colour channels exact, with no round trip through
    // HSV.
    Colour c = m_colour;
    c.a = std::clamp(1 - (float)p.y / (float)H, 0.f, 1.f);
    changed(c);
}

} // namespace gui
