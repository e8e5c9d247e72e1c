/*
 * Owns a widget tree with its named templates, skins, fonts and icon lists, and passes input, time
 * and drawing on to it. Widget and layout factories sit in registries shared by all roots, while
 * the definitions belong to one root each. Mouse input first settles which widget is hovered, then
 * moves the focus on a press, then delivers wheel and button events; keys go to the focused
 * widget. Handlers may change the tree, the focus or the animators while they run, so the code
 * checks its pointers again after calling them. Drawing always goes from the renderer's setSize
 * through the widgets to its render call.
 */
#include "gui/root.h"

#include "gui/font.h"
#include "gui/layout.h"
#include "gui/renderer/renderer.h"
#include "gui/skin.h"
#include "gui/widget.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <map>
#include <string>

namespace gui {

FontLoader* (*freetypeFontLoader)(const char* file) = nullptr;

namespace {

// Built on first use, so a registration made during static initialisation finds it ready, whatever
// the order of the source files.
base::HashMap<Root::WidgetFactory>& widgetRegistry() {
    static base::HashMap<Root::WidgetFactory> registry(8);
    return registry;
}

base::HashMap<Root::LayoutFactory>& layoutRegistry() {
    static base::HashMap<Root::LayoutFactory> registry(8);
    return registry;
}

bool enabledInTree(const Widget* w) { return w->isEnabled() && w->isParentEnabled(); }

Point toLocal(const Widget* w, const Point& p) { return w->getTransform().toLocal(p); }

// Names with a null value are left out: adding a null definition leaves its key in the map.
template<class T> std::vector<const char*> namesOf(const base::HashMap<T>& map) {
    std::vector<const char*> names;
    for (const auto& node : map)
        if (node.value) names.push_back(node.key);
    return names;
}

// The composite a template part belongs to. A part moved onto the root widget
// (an open drop list) stops the climb there.
Widget* ownerOf(const Widget* part, const Widget* rootWidget) {
    // Nested composites resolve to the outermost: for a button in a scroll bar in a list, where
    // button and bar are both template parts, the climb ends at the list.
    Widget* o = part->getParent(true);
    while (o && o->isTemplateChild() && o->getParent(true) != rootWidget) o = o->getParent(true);
    return o;
}

} // namespace

void registerBuiltins();

static std::map<int, std::string>& typeIds() {
    static std::map<int, std::string> ids;
    return ids;
}

bool Root::registerClass(const char* name, WidgetFactory factory, int typeId) {
    assert(factory);
    // emplace leaves an existing entry alone. Registering a name again with its own id therefore
    // just replaces the factory, while a different name on a taken id is refused before the
    // registry is touched.
    auto [it, added] = typeIds().emplace(typeId, name);
    if (!added && it->second != name) {
        printf("Error: Widget type %s has the type id of %s\n", name, it->second.c_str());
        return false;
    }
    widgetRegistry()[name] = factory;
    return true;
}
void Root::registerLayout(const char* name, LayoutFactory factory) { layoutRegistry()[name] = factory; }
bool Root::isRegistered(const char* name) { return name && widgetRegistry().get(name); }
Widget* Root::createWidgetOfType(const char* name) {
    WidgetFactory f = name ? widgetRegistry().get(name) : nullptr;
    return f ? f() : nullptr;
}
std::vector<const char*> Root::getWidgetTypes() { return namesOf(widgetRegistry()); }

Root::Root(const Point& size, Renderer* shared) : Root(size.x, size.y, shared) {}

Root::Root(int width, int height, Renderer* shared)
    : m_fonts(8), m_skins(8), m_iconLists(8), m_templates(8), m_widgets(8) {
    m_rootWidget = new Widget(width, height);
    m_rootWidget->setTangible(2); // only its children can be hit
    m_rootWidget->m_root = this;
    if (shared) setRenderer(shared);
    // The registry outlives the roots, so the built-in types are registered for the first root and
    // found by later ones.
    if (!isRegistered(Widget::staticName)) registerBuiltins();
}

Root::~Root() {
    // From here on getRenderer makes no new renderer, even if a widget asks for one while being
    // destroyed.
    m_closing = true;
    delete m_rootWidget; // detaching the tree clears focus, hover and names
    m_rootWidget = m_focus = m_hover = nullptr;
    for (const auto& n : m_templates) delete n.value;
    for (const auto& n : m_skins) delete n.value;
    // Replaced skins, icon lists and fonts were kept in these lists because widgets could still
    // point at them; with the tree gone they can go too.
    for (Skin* s : m_oldSkins) delete s;
    for (const auto& n : m_iconLists) delete n.value;
    for (IconList* l : m_oldIconLists) delete l;
    for (const auto& n : m_fonts) delete n.value;
    for (Font* f : m_oldFonts) delete f;
    for (Animator* a : m_animators)
        if (a && a->m_owned) delete a;
    m_animators.clear();
    for (Animator* a : m_removed) delete a;
    m_removed.clear();
    // Last: widgets and fonts may still give back images or textures on the way out
    setRenderer(nullptr);
}

// Renderers are counted by the roots holding them, and the last one to let go deletes the
// renderer. A new one starts at zero, so passing it here is enough to hand it over.
void Root::setRenderer(Renderer* renderer) {
    // Gain first, so handing in the renderer already held keeps it alive
    if (renderer) ++renderer->m_references;
    if (m_renderer && --m_renderer->m_references <= 0) delete m_renderer;
    m_renderer = renderer;
}

Renderer* Root::getRenderer() {
    // Made on first need. While the root is closing the result can be null.
    if (!m_renderer && !m_closing) setRenderer(new Renderer());
    return m_renderer;
}

// ---- creation ----

Widget* Root::createWidget(const char* templateOrSkin, const char* type, const char* name, bool asType) {
    // An empty first argument creates a plain widget of the given type. Otherwise a template of
    // that name is cloned, and only without one is a skin of that name used, which then needs a
    // registered type. asType matters only for templates, where it makes the clone a widget of the
    // requested type.
    Widget* w = nullptr;
    if (!templateOrSkin || !*templateOrSkin) {
        if (!type || !*type) type = Widget::staticName;
        w = createWidgetOfType(type);
        if (!w) {
            printf("Error: Widget type %s not found\n", type);
            return nullptr;
        }
    } else if (const Widget* t = getTemplate(templateOrSkin)) {
        w = t->clone(asType ? type : nullptr);
        if (!w) return nullptr;
        if (asType && !w->isType(t->getType())) printf("Warning: Creating %s widget as %s\n", t->getTypeName(), type);
    } else if (Skin* skin = getSkin(templateOrSkin); skin && isRegistered(type)) {
        w = createWidgetOfType(type);
        w->setSkin(skin);
        PropertyMap none(8);
        w->initialise(this, none);
    } else {
        printf("Error: widget template %s not found\n", templateOrSkin);
        return nullptr;
    }
    w->m_name = name ? name : "";
    // Only the top widget loses the mark here. Children that came from the template are not
    // touched.
    w->m_flags &= ~Widget::TEMPLATE;
    return w;
}

Layout* Root::createLayout(const char* name, int margin, int spacing) {
    LayoutFactory f = name ? layoutRegistry().get(name) : nullptr;
    return f ? f(margin, spacing) : nullptr;
}

void Root::markTemplate(Widget* widget) {
    widget->m_flags |= Widget::TEMPLATE;
    for (Widget* child : widget->m_children) markTemplate(child);
}

void Root::addTemplate(const char* name, Widget* widget) {
    if (!name || !widget) return;
    // The marks and counts record which children belong to the template at this moment, for the
    // widget itself and for its client. Children have to be in place before this call.
    markTemplate(widget);
    widget->m_templateCount = (int)widget->m_children.size();
    widget->m_client->m_templateCount = (int)widget->m_client->m_children.size();
    Widget*& slot = m_templates[name];
    // The root owns its templates. An old one can be deleted at once, unlike a skin or font,
    // because createWidget clones templates instead of pointing at them. Adding the same widget
    // again must not delete it.
    if (slot && slot != widget) delete slot;
    slot = widget;
}

void Root::addTemplate(const char* name, const Widget* source, const char* asType) {
    if (source)
        if (Widget* copy = source->clone(asType)) addTemplate(name, copy);
}

// ---- definitions ----

template<class T> static void replace(base::HashMap<T*>& map, std::vector<T*>& old, const char* name, T* value) {
    // The lookup creates a missing entry as null. A replaced value is set aside rather than
    // deleted, as widgets may still use it.
    T*& slot = map[name];
    if (slot && slot != value && std::find(old.begin(), old.end(), slot) == old.end()) old.push_back(slot);
    slot = value;
}

void Root::addFont(const char* name, Font* font) { replace(m_fonts, m_oldFonts, name ? name : "", font); }
void Root::addSkin(const char* name, Skin* skin) { replace(m_skins, m_oldSkins, name ? name : "", skin); }
void Root::addIconList(const char* name, IconList* list) {
    replace(m_iconLists, m_oldIconLists, name ? name : "", list);
}

std::vector<const char*> Root::getFontNames() const { return namesOf(m_fonts); }
std::vector<const char*> Root::getSkinNames() const { return namesOf(m_skins); }
std::vector<const char*> Root::getIconListNames() const { return namesOf(m_iconLists); }
std::vector<const char*> Root::getTemplateNames() const { return namesOf(m_templates); }

void Root::resize(int width, int height) { m_rootWidget->setSize(width, height); }

// ---- input ----

void Root::changeHover(Widget* widget) {
    if (widget) {
        if (widget != m_hover) widget->setHover();
    } else {
        // The widget is told while it still counts as hovered; the pointer is cleared afterwards.
        if (m_hover) m_hover->onMouseLeave();
        m_hover = nullptr;
    }
}

void Root::mouseEvent(const Point& position, int buttons, int wheel) {
    // Bits that are set now but were not before, and the reverse. Going from buttons 1 to 3 gives
    // pressed 2, released 0 and held 1.
    const int pressed = buttons & ~m_mouseButtons;
    const int released = m_mouseButtons & ~buttons;
    const Point old = m_mousePosition;
    m_mouseDelta = position - old;
    m_mousePosition = position;
    m_mouseButtons = buttons;
    const bool moved = position != old;
    // A move that reaches us with a press came before it: the pointer went
    // there with only the earlier buttons down, and the press belongs to the
    // widget where it happened. Only a button held from an earlier step keeps
    // the hovered widget (a drag).
    const int held = buttons & ~pressed;

    if (moved || m_changed || pressed) {
        // The hovered widget gets the move before the hover can change, so a drag keeps reaching
        // it outside its rectangle and it also sees the move that leaves it.
        if (moved && m_hover && enabledInTree(m_hover))
            m_hover->onMouseMove(toLocal(m_hover, old), toLocal(m_hover, position), held);
        Widget* hit = m_rootWidget->getWidgetAt(position, false, true);
        if (hit != m_hover && !held) {
            // The pointer has left the widget by the time the button comes up. It has to hear of
            // the release now, before it loses the hover.
            if (released && m_hover && enabledInTree(m_hover)) {
                m_hover->onMouseButton(toLocal(m_hover, position), 0, released);
                hit = m_rootWidget->getWidgetAt(position, false, true); // the handler may have changed the tree
            }
            if (hit) {
                changeHover(hit);
                hit->onMouseMove(toLocal(hit, old), toLocal(hit, position), held);
            } else {
                changeHover(nullptr);
            }
        }
    }

    // Done before the button event, so the widget already has the focus when it handles the press.
    // Pressing where nothing is hovered clears the focus.
    if (pressed && m_focus != m_hover) setFocus(m_hover);

    if (wheel) {
        // The wheel climbs from the hovered widget until one takes it. A disabled widget ends the
        // climb too and counts as having consumed it; only running out of parents does not.
        Widget* w = m_hover;
        while (w && enabledInTree(w) && !w->onMouseWheel(wheel)) w = w->getParent(true);
        m_wheelConsumed = w != nullptr;
    }

    if (m_hover && enabledInTree(m_hover) && (pressed || released)) {
        Widget* hover = m_hover;
        // The parent hears first, on releases as well, with pressed then 0. It may move the hover
        // or remove the widget, hence the comparison before the widget gets the event.
        if (Widget* parent = hover->getParent(true)) parent->onChildMouseDown(hover, pressed);
        if (m_hover == hover) hover->onMouseButton(toLocal(hover, position), pressed, released);
    }

    // During a drag the hover stayed put wherever the pointer went. Once the last button is up it
    // is looked up again if the pointer ended outside. The rectangle is in the parent's
    // coordinates, so the position is converted to those.
    if (released && !buttons && m_hover) {
        const Widget* parent = m_hover->getParent(true);
        const Point p = parent ? toLocal(parent, position) : position;
        if (!m_hover->getRect().contains(p)) changeHover(m_rootWidget->getWidgetAt(position, false, true));
    }
}

void Root::keyEvent(int key, int character) {
    Widget* w = m_focus;
    if (!w || !enabledInTree(w)) return;
    w->onKey(key, character, m_keyModifiers);
    // onKey may have moved the focus or removed the widget, so the event fires only if the widget
    // still has it.
    if (m_focus == w && w->eventKey) w->eventKey(w, key, character, m_keyModifiers);
}

void Root::setFocus(Widget* w) {
    if (w == m_focus || (w && w->getRoot() != this)) return;
    Widget* old = m_focus;
    // Set before any handler runs, so that handlers see the new focus and may move it on
    // themselves.
    m_focus = w;
    if (old) {
        old->onLostFocus();
        if (old->eventLostFocus) old->eventLostFocus(old);
        if (old->isTemplateChild()) {
            Widget* o = ownerOf(old, m_rootWidget);
            if (o && (o == w || o->isAncestorOf(w))) return; // focus stays inside the composite
            if (o && o->eventLostFocus) {
                o->onLostFocus();
                o->eventLostFocus(o);
            }
        }
    }
    if (!w || m_focus != w) return; // a handler moved the focus on
    w->onGainedFocus();
    if (w->eventGainedFocus) w->eventGainedFocus(w);
    // The owner of a template part is told as well, but only when the focus came from outside it.
    // Going from a separate field to the text box of a composite notifies the box first, then the
    // composite.
    if (w->isTemplateChild()) {
        Widget* o = ownerOf(w, m_rootWidget);
        if (old && o && (o == old || o->isAncestorOf(old))) return;
        if (o && o->eventGainedFocus) {
            o->onGainedFocus();
            o->eventGainedFocus(o);
        }
    }
}

// ---- animators ----

// While the list runs, an animator or what it does (a self-deleting popup
// going, taking its widgets' animators with it) may add to it or take from
// it. Nothing moves during the run: those taken out leave a gap, freed after
// the run; those added wait at the end for the next update.
void Root::update(float dt) {
    if (m_updating) return;
    m_updating = true;
    const size_t count = m_animators.size();
    // Goes by index because addAnimator may make the vector move its storage during the run. With
    // the count fixed beforehand, new entries are not reached.
    for (size_t i = 0; i < count; ++i) {
        Animator* a = m_animators[i];
        // A true result means the animator has finished. If its slot changed during its own
        // update, removeAnimators already took it out and will see to its deletion, so it must not
        // be deleted here too.
        if (!a || !a->update(dt) || m_animators[i] != a) continue;
        m_animators[i] = nullptr;
        Widget* w = a->m_widget;
        if (a->m_owned) delete a;
        // The flag stays while another animator, even one just added, works on the same widget:
        // removeAnimators returns early without it.
        const bool more = std::any_of(m_animators.begin(), m_animators.end(),
                                      [w](const Animator* other) { return other && other->m_widget == w; });
        if (!more && w) w->m_flags2 &= ~Widget::ANIMATED;
    }
    m_animators.erase(std::remove(m_animators.begin(), m_animators.end(), nullptr), m_animators.end());
    m_updating = false;
    // Swapped into a local list, so deleting these can't disturb the loop if a destructor reaches
    // back into the root.
    std::vector<Animator*> removed;
    removed.swap(m_removed);
    for (Animator* a : removed) delete a;
}

void Root::addAnimator(Animator* animator) {
    // An animator needs a widget in this root's tree. It is deleted by the root only if m_owned is
    // set.
    assert(animator && animator->m_widget && animator->m_widget->getRoot() == this);
    animator->m_widget->m_flags2 |= Widget::ANIMATED;
    m_animators.push_back(animator);
}

void Root::removeAnimators(Widget* widget) {
    if (!widget || !(widget->m_flags2 & Widget::ANIMATED)) return;
    for (Animator*& a : m_animators) {
        if (!a || a->m_widget != widget) continue;
        // One may be running: it goes once the run is over
        if (a->m_owned) {
            if (m_updating)
                m_removed.push_back(a);
            else
                delete a;
        }
        a = nullptr;
    }
    // During an update the gaps must stay, as closing them would shift the entries that update is
    // still stepping through.
    if (!m_updating) m_animators.erase(std::remove(m_animators.begin(), m_animators.end(), nullptr), m_animators.end());
    widget->m_flags2 &= ~Widget::ANIMATED;
}

// ---- drawing ----

void Root::draw(const Point& viewport) {
    Renderer* r = getRenderer();
    const Point size = m_rootWidget->getSize();
    // A viewport of zero width stands for the root widget's own size, giving one pixel per design
    // unit.
    r->setSize(size, viewport.x == 0 ? size : viewport);
    m_rootWidget->draw();
    r->renderOrtho();
}

void Root::drawWidget(const Matrix& transform, Widget* widget, bool depthTest) {
    if (!widget) widget = m_rootWidget;
    Renderer* r = getRenderer();
    // The design area reaches to the widget's far corner, so that its offset fits inside: a 100x50
    // widget at (20, 10) needs 120x60. The viewport can be zero because render is called without
    // clipping, the one thing that uses it.
    r->setSize(widget->getRect().bottomRight(), Point(0, 0));
    widget->draw();
    r->render(transform, false, depthTest);
}

} // namespace gui
