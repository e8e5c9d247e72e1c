#pragma once

#include "gui/imagewidget.h"
#include "gui/label.h"

namespace gui {

// A label with a skin background and an optional "_icon" part that fires
// eventPressed when the left button alone is released over it. A "_text"
// part, when the template has one, shows the caption.
class Button : public Label, public IconInterface {
    GUI_WIDGET_TYPE(Button, Label, "Button")
public:
    explicit Button(const char* caption = nullptr);

    void draw() override;
    Point getPreferredSize(const Point& hint) const override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    void setCaption(const char* text) override;
    const char* getCaption() const override;

    Delegate<void(Button*)> eventPressed;

protected:
    Label* m_text = nullptr;
};

// A button that toggles its checked state (the selected flag), shows one icon
// when checked and another when not, toggles with Space, and with drag set
// paints its state over the check boxes that share its drag-th ancestor while
// the pointer is dragged across them.
class Checkbox : public Button {
    GUI_WIDGET_TYPE(Checkbox, Button, "Checkbox")
public:
    explicit Checkbox(const char* caption = nullptr);

    void setChecked(bool on) { setSelected(on); }
    bool isChecked() const { return isSelected(); }
    void setSelected(bool on) override;
    void setIcons(IconList* group, int checked, int unchecked);
    void setIcons(IconList* group, const char* checked, const char* unchecked);
    void setDrag(int levels) { m_drag = levels; }

    void initialise(Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& now, int buttons) override;
    void onKey(int key, int character, int modifiers) override;
    void copyData(const Widget* source) override;

    Delegate<void(Button*)> eventChanged;

protected:
    void toggle();

    int m_drag = 0;
    int m_checkedIcon = -1;
    int m_uncheckedIcon = -1;
};

} // namespace gui
