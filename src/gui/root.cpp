#include "gui/root.h"

#include "gui/font.h"
#include "gui/renderer/renderer.h"
#include "gui/skin.h"
#include "gui/widget.h"

#include <cstdio>

namespace gui {

static base::HashMap<Root::WidgetFactory>& widgetRegistry() {
    static base::HashMap<Root::WidgetFactory> registry(8);
    return registry;
}

static std::map<int, std::string>& typeIds() {
    static std::map<int, std::string> ids;
    return ids;
}

bool Root::registerClass(const char* name, WidgetFactory factory, int typeId) {
    auto [it, added] = typeIds().emplace(typeId, name);
    if (!added && it->second != name) {
        printf("Error: Widget type %s has the type id of %s\n", name, it->second.c_str());
        return false;
    }
    widgetRegistry()[name] = factory;
    return true;
}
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

void Root::addFont(const char* name, Font* font) { m_fonts[name ? name : ""].reset(font); }
Font* Root::getFont(const char* name) const {
    auto it = m_fonts.find(name ? name : "");
    return it == m_fonts.end() ? nullptr : it->second.get();
}
void Root::addIconList(const char* name, IconList* list) { m_iconLists[name ? name : ""].reset(list); }
IconList* Root::getIconList(const char* name) const {
    auto it = m_iconLists.find(name ? name : "");
    return it == m_iconLists.end() ? nullptr : it->second.get();
}

} // namespace gui
