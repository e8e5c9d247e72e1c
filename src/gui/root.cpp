#include "gui/root.h"

#include "gui/renderer/renderer.h"
#include "gui/widget.h"

namespace gui {

static base::HashMap<Root::WidgetFactory>& widgetRegistry() {
    static base::HashMap<Root::WidgetFactory> registry(8);
    return registry;
}

void Root::registerClass(const char* name, WidgetFactory factory) { widgetRegistry()[name] = factory; }
bool Root::isRegistered(const char* name) { return name && widgetRegistry().contains(name); }
Widget* Root::createWidgetOfType(const char* name) {
    WidgetFactory f = name ? widgetRegistry().get(name) : nullptr;
    return f ? f() : nullptr;
}

Root::Root(int width, int height, Renderer* renderer) : m_renderer(renderer), m_names(8) {
    if (!isRegistered(Widget::staticName)) registerClass<Widget>();
    if (m_renderer) ++m_renderer->m_references;
    m_root = new Widget(width, height);
    m_root->setTangible(2); // the background is never hit itself
    m_root->setRoot(this);
    m_hover = m_root;
}

Root::~Root() {
    delete m_root; // detaching the tree clears focus, hover and names
    m_root = m_focus = m_hover = nullptr;
    if (m_renderer && --m_renderer->m_references <= 0) delete m_renderer;
}

void Root::setFocus(Widget* widget) {
    if (widget == m_focus) return;
    Widget* old = m_focus;
    m_focus = widget;
    if (old) {
        old->onLostFocus();
        if (old->eventLostFocus) old->eventLostFocus(old);
    }
    if (widget && m_focus == widget) {
        widget->onGainedFocus();
        if (widget->eventGainedFocus) widget->eventGainedFocus(widget);
    }
}

} // namespace gui
