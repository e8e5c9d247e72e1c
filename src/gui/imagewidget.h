#pragma once

#include "gui/widget.h"

namespace gui {

class IconList;

// One picture: an icon of an icon list, or (without a list) a whole renderer
// image, optionally rotated. Takes its skin state from its parent.
class Image : public Widget {
    GUI_WIDGET_TYPE(Image, Widget, "Image")
public:
    Image();
    Image(int width, int height);
    // Takes the picture's size once.
    Image(Root* root, const char* name);
    Image(IconList* group, const char* name);

    void draw() override;
    Point getPreferredSize(const Point& hint) const override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void copyData(const Widget* source) override;

    void setImage(int index);
    void setImage(IconList* group, int index);
    void setImage(IconList* group, const char* name);
    void setImage(const char* name);
    int getImage() const { return m_image; }
    const char* getImageName() const;
    IconList* getGroup() const { return m_group; }
    void setAngle(float radians) { m_angle = radians; }
    float getAngle() const { return m_angle; }

protected:
    IconList* m_group = nullptr;
    int m_image = 0;
    float m_angle = 0;
};

// Gives a composite widget an icon: its "_icon" part, found on initialise.
class IconInterface {
public:
    void initialise(Widget* owner, Root* root, const PropertyMap& properties);
    void setIcon(int index);
    void setIcon(const char* name);
    void setIcon(IconList* group, int index);
    void setIcon(IconList* group, const char* name);
    int getIcon() const;
    const char* getIconName() const;
    IconList* getIconGroup() const;
    Image* getImage() const { return m_icon; }
    void setIconColour(int rgb, float alpha);

protected:
    Image* m_icon = nullptr;
};

} // namespace gui
