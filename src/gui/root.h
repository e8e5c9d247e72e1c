#pragma once

#include "hashmap.h"
#include "maths.h"

namespace gui {

class Renderer;
class Widget;

// The part of the gui root that widgets rely on: the tree's top widget, the
// focused and hovered widgets, the named-widget map, the pointer state, the
// changed flag and the process-wide registry of widget classes.
class Root {
public:
    using WidgetFactory = Widget* (*)();

    // The renderer is shared by reference count and may be null (no drawing).
    Root(int width, int height, Renderer* renderer = nullptr);
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    Widget* getRootWidget() const { return m_root; }
    Renderer* getRenderer() const { return m_renderer; }

    Widget* getFocus() const { return m_focus; }
    Widget* getHover() const { return m_hover; }
    // Moves the focus: the old widget hears of the loss, then the new one of the gain.
    void setFocus(Widget* widget);

    Widget* getNamedWidget(const char* name) const { return m_names.get(name); }

    const Point& getMousePosition() const { return m_mousePosition; }
    int getMouseButtons() const { return m_mouseButtons; }
    void setMouseState(const Point& position, int buttons) {
        m_mousePosition = position;
        m_mouseButtons = buttons;
    }

    // Gui modifier mask of the keys held: 1 Ctrl, 2 Shift, 4 Alt, 8 the fourth.
    void setKeyModifiers(int mask) { m_keyModifiers = mask; }
    int getKeyModifiers() const { return m_keyModifiers; }

    void markChanged() { m_changed = true; }
    bool isChanged() const { return m_changed; }

    // Widgets with animators have them taken away when they leave the tree.
    void removeAnimators(Widget*) {}

    template<class T> static void registerClass() {
        registerClass(T::staticName, [] { return (Widget*)new T(); });
    }
    static void registerClass(const char* name, WidgetFactory factory);
    static bool isRegistered(const char* name);
    static Widget* createWidgetOfType(const char* name);

private:
    friend class Widget;

    Widget* m_root = nullptr;
    Widget* m_focus = nullptr;
    Widget* m_hover = nullptr;
    Renderer* m_renderer = nullptr;
    base::HashMap<Widget*> m_names;
    Point m_mousePosition;
    int m_mouseButtons = 0;
    int m_keyModifiers = 0;
    bool m_changed = true;
};

} // namespace gui
