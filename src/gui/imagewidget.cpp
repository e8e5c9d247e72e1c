/*
 * Shows one picture, found by number or by name. An index means an icon of m_group when there is a
 * group and an image of the root's renderer otherwise, so the group has to be set before the
 * picture is. A negative index means no picture. The setImage overloads end in the one taking a
 * plain index, which also updates the size; IconInterface passes its calls on to an Image inside
 * another widget.
 */
#include "gui/imagewidget.h"
#include "gui/properties.h"

#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace gui {

int Root::resolveIcon(const IconList* group, const char* reference) const {
    if (!reference || !*reference) return -1;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so a value left by an earlier
    // call would look like a range error.
    errno = 0;
    const long number = strtol(reference, &end, 10);
    // A leading number makes the reference an index, whatever text follows the digits.
    if (end != reference) {
        // Refused past the int range, not saturated: a bound would name another icon
        if (errno != ERANGE && number <= INT_MAX && number >= INT_MIN) return (int)number;
        base::refuseNumber("icon", "image", reference);
        return -1;
    }
    if (group) return group->getIconIndex(reference);
    if (!m_renderer) return -1;
    const int index = m_renderer->getImage(reference);
    return index >= 0 ? index : m_renderer->addImage(reference);
}

Image::Image() { setInheritState(true); }

Image::Image(int width, int height) : Image() { m_rect.set(0, 0, width, height); }

Image::Image(Root* root, const char* name) : Image() {
    m_root = root;
    setImage(name);
    setAutosize(true);
    setAutosize(false);
}

Image::Image(IconList* group, const char* name) : Image() {
    setImage(group, name);
    setAutosize(true);
    setAutosize(false);
}

void Image::setImage(int index) {
    m_image = index;
    updateAutosize();
}

void Image::setImage(IconList* group, int index) {
    m_group = group;
    setImage(index);
}

void Image::setImage(IconList* group, const char* name) {
    m_group = group;
    setImage(name);
}

// With a group the name is looked up there alone. Otherwise the renderer is asked, and told to add
// a name it doesn't know. Without a root the old picture stays; without a renderer the index
// becomes -1.
void Image::setImage(const char* name) {
    if (m_group) {
        setImage(m_group->getIconIndex(name));
        return;
    }
    if (!m_root) {
        printf("Error: Trying to set image with no root set\n");
        return;
    }
    Renderer* renderer = m_root->getRenderer();
    int index = renderer ? renderer->getImage(name) : -1;
    if (index < 0 && renderer) index = renderer->addImage(name);
    setImage(index);
}

// An empty name means no picture; without a group, null means there is no renderer to ask.
const char* Image::getImageName() const {
    if (m_image < 0) return "";
    if (m_group) return m_group->getIconName(m_image);
    if (!m_root || !m_root->getRenderer()) return nullptr;
    return m_root->getRenderer()->getImageName(m_image);
}

Point Image::getPreferredSize(const Point&) const {
    if (!isAutosize() || m_image < 0 || (!m_root && !m_group)) return getSize();
    Point natural;
    if (m_group)
        natural = m_group->getIconRect(m_image).size();
    else if (m_root->getRenderer())
        natural = m_root->getRenderer()->getImageSize(m_image);
    if (m_anchor == 0x33) return natural;
    // An index with no picture behind it (out of range, or an empty rectangle)
    // has no aspect ratio to keep.
    const bool stretchX = (m_anchor & 15) == STRETCH, stretchY = (m_anchor >> 4) == STRETCH;
    if ((stretchX && natural.x <= 0) || (stretchY && natural.y <= 0)) return getSize();
    Point size = natural;
    // A stretched axis sets the scale for the other one: a 64 by 32 picture stretched to a width
    // of 128 gets the height 32 * 128 / 64 = 64.
    if (stretchX) size.y = natural.y * m_rect.width / natural.x;
    if (stretchY) {
        // The integer division above can round down to 0, as 1 * 50 / 100 does, and the next line
        // divides by size.y.
        if (size.y <= 0) return getSize();
        size.x = natural.x * m_rect.height / size.y;
    }
    return size;
}

void Image::draw() {
    if (!isVisible()) return;
    Renderer* renderer = m_root ? m_root->getRenderer() : nullptr;
    if (renderer && m_image >= 0) {
        Rect rect = m_rect;
        int colour = m_colour;
        if (m_skin) {
            const Skin::State& s = m_skin->getState(getState());
            rect.x += s.offset.x;
            rect.y += s.offset.y;
            colour = mixColour(s.foreColour, m_colour, m_flags2 & 3);
        }
        if (m_group)
            renderer->drawIcon(m_group, m_image, rect, colour, m_angle);
        else
            renderer->drawImage(m_image, rect, colour, m_angle, ((unsigned)colour >> 24) / 255.0f);
    }
    // Children are drawn even when this widget has no picture or renderer.
    drawChildren();
}

void Image::copyData(const Widget* source) {
    if (const Image* s = cast<Image>(source)) {
        m_group = s->m_group;
        m_image = s->m_image;
        m_angle = s->m_angle;
    }
}

void Image::initialise(Root* root, const PropertyMap& p) {
    if (float degrees = 0; readProperty(p, getTypeName(), "angle", degrees)) m_angle = (float)(degrees * 0.0174532);
    if (root) {
        // The group comes first because resolveIcon looks names up in it.
        if (const char* v = p.get("group")) m_group = root->getIconList(v);
        if (const char* v = p.get("image")) setImage(root->resolveIcon(m_group, v));
    }
    if (isAutosize() && m_image >= 0) {
        // The reader initialises widgets before attaching them
        Root* old = m_root;
        // getPreferredSize reaches a renderer image through m_root, so the root is lent for this
        // call; without it a picture with no group would just get its present size back.
        m_root = root;
        setSizeAnchored(getPreferredSize(Point()));
        m_root = old;
    }
}

// ---- icon interface ----

void IconInterface::initialise(Widget* owner, Root* root, const PropertyMap& properties) {
    // The part is given the owner's own properties, so group, image and angle can be written on
    // the composite widget. Without such a part m_icon is null and the setters do nothing.
    m_icon = owner->getTemplateWidget<Image>("_icon");
    if (m_icon) m_icon->initialise(root, properties);
}

void IconInterface::setIcon(int index) {
    if (m_icon) m_icon->setImage(index);
}
void IconInterface::setIcon(const char* name) {
    if (m_icon) m_icon->setImage(name);
}
void IconInterface::setIcon(IconList* group, int index) {
    if (m_icon) m_icon->setImage(group, index);
}
void IconInterface::setIcon(IconList* group, const char* name) {
    if (m_icon) m_icon->setImage(group, name);
}
int IconInterface::getIcon() const { return m_icon ? m_icon->getImage() : 0; }
const char* IconInterface::getIconName() const { return m_icon ? m_icon->getImageName() : nullptr; }
IconList* IconInterface::getIconGroup() const { return m_icon ? m_icon->getGroup() : nullptr; }
void IconInterface::setIconColour(int rgb, float alpha) {
    if (m_icon) m_icon->setColour(rgb, alpha);
}

} // namespace gui
