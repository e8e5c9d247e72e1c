#pragma once
// The top of one widget tree. The root owns the root widget, the named fonts,
// skins, icon lists and templates its gui files define, and a share of the
// renderer; it turns the pointer and key state handed to it once per frame
// into hover, focus, mouse and key events, runs animators and draws.
//
// Widget classes and layouts are created by name through two process-wide
// registries shared by every root; the first root registers the built-in ones.
//
// The renderer is made at the first call that needs one (drawing, images,
// fonts) unless one is shared in, so trees built and driven without drawing
// need no OpenGL context.

#include "hashmap.h"
#include "maths.h"

#include <type_traits>
#include <vector>

namespace base {
class XMLElement;
}

namespace gui {

class Font;
class IconList;
class Layout;
class Renderer;
class Skin;
class Widget;

// Something that changes a widget a little every frame until it finishes.
class Animator {
public:
    explicit Animator(Widget* widget, bool owned = true) : m_widget(widget), m_owned(owned) {}
    virtual ~Animator() = default;
    // True when finished.
    virtual bool update(float dt) = 0;

    Widget* m_widget;
    bool m_owned; // deleted by the root when finished or removed
};

class Root {
public:
    using WidgetFactory = Widget* (*)();
    using LayoutFactory = Layout* (*)(int margin, int spacing);

    // Modifier bits of the key-modifier mask
    enum Modifier { CONTROL = 1, SHIFT = 2, ALT = 4, FOURTH = 8 };

    Root(int width, int height, Renderer* shared = nullptr);
    Root(const Point& size, Renderer* shared);
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // The old renderer loses a reference (deleted at none), the new one gains one.
    void setRenderer(Renderer* renderer);
    Renderer* getRenderer();
    // The renderer when there is one already; never makes one.
    Renderer* peekRenderer() const { return m_renderer; }
    Widget* getRootWidget() const { return m_rootWidget; }
    Widget* getFocus() const { return m_focus; }
    Widget* getHover() const { return m_hover; }
    const Point& getMousePosition() const { return m_mousePosition; }
    const Point& getMouseDelta() const { return m_mouseDelta; }
    int getMouseButtons() const { return m_mouseButtons; }
    bool isWheelConsumed() const { return m_wheelConsumed; }
    int getKeyModifiers() const { return m_keyModifiers; }
    void setMouseState(const Point& position, int buttons) {
        m_mousePosition = position;
        m_mouseButtons = buttons;
    }

    // Creation by template, skin or type name. The widget comes back detached.
    Widget* createWidget(const char* templateOrSkin, const char* type, const char* name, bool asType);
    template<class T> T* createWidget(const char* templateOrSkin, const char* name = nullptr);
    Layout* createLayout(const char* name, int margin, int spacing);

    Widget* getTemplate(const char* name) const { return name ? m_templates.get(name) : nullptr; }
    void addTemplate(const char* name, Widget* widget);
    void addTemplate(const char* name, const Widget* source, const char* asType);
    static void markTemplate(Widget* widget);

    // Definitions replaced under a name stay alive until the root dies:
    // widgets may still point at them.
    void addFont(const char* name, Font* font);
    void addSkin(const char* name, Skin* skin);
    void addIconList(const char* name, IconList* list);
    Font* getFont(const char* name) const { return name ? m_fonts.get(name) : nullptr; }
    Skin* getSkin(const char* name) const { return name ? m_skins.get(name) : nullptr; }
    IconList* getIconList(const char* name) const { return name ? m_iconLists.get(name) : nullptr; }
    // An icon reference: a leading number is the index itself, else a name in
    // the group, else (without a group) a renderer image, loaded from a file of
    // that name when the renderer lacks it. Negative when nothing is found.
    int resolveIcon(const IconList* group, const char* reference) const;

    template<class T> T* getWidget(const char* name) const;
    Widget* getNamedWidget(const char* name) const { return name ? m_widgets.get(name) : nullptr; }

    std::vector<const char*> getFontNames() const;
    std::vector<const char*> getSkinNames() const;
    std::vector<const char*> getIconListNames() const;
    std::vector<const char*> getTemplateNames() const;
    static std::vector<const char*> getWidgetTypes();

    void resize(int width, int height);
    void resize(const Point& size) { resize(size.x, size.y); }

    // Input, once per frame: pointer position in root coordinates, held-button
    // mask (bit 0 the first button) and wheel steps.
    void mouseEvent(const Point& position, int buttons, int wheel);
    void setKeyModifiers(int mask) { m_keyModifiers = mask; }
    void setKeyModifiers(bool control, bool shift, bool alt, bool fourth) {
        m_keyModifiers = (control ? CONTROL : 0) | (shift ? SHIFT : 0) | (alt ? ALT : 0) | (fourth ? FOURTH : 0);
    }
    void keyEvent(int key, int character);
    void setFocus(Widget* widget);

    // Runs each animator once. Animators added meanwhile first run at the
    // next update; those removed meanwhile are never run again and are freed
    // at its end. An update called from inside one does nothing.
    void update(float dt);
    void addAnimator(Animator* animator);
    void removeAnimators(Widget* widget);

    // Viewport x 0 means the root widget's size.
    void draw(const Point& viewport);
    // One tree drawn into a 3-D scene; null means the root widget.
    void drawWidget(const Matrix& transform, Widget* widget = nullptr, bool depthTest = false);

    void markChanged() { m_changed = true; }
    bool isChanged() const { return m_changed; }

    // Gui description files. Flags select what is read (see the load flags).
    enum LoadFlags { LOAD_WIDGETS = 1, LOAD_TEMPLATES = 2, LOAD_SKINS = 4, LOAD_ICONS = 8, LOAD_REPLACE = 16 };
    Widget* load(const char* file, Widget* parent = nullptr, int flags = 31);
    Widget* parse(const char* text, Widget* parent = nullptr, int flags = 31);
    Widget* load(const base::XMLElement& document, Widget* parent, int flags);
    Widget* loadWidgetFile(const char* file);
    Widget* createWidget(const base::XMLElement& element, bool isTemplate);
    bool loadFontFace(Font* font, const base::XMLElement& face, const char* defaultSource);

    // Registries
    // A class whose type id equals that of a class registered under another
    // name is refused (false): checked casts could not tell the two apart.
    template<class T> static bool registerClass() {
        return registerClass(
            T::staticName, [] { return (Widget*)new T(); }, T::staticType());
    }
    static bool registerClass(const char* name, WidgetFactory factory, int typeId);
    template<class T> static void registerLayout() {
        registerLayout(T::staticName, [](int margin, int spacing) { return (Layout*)new T(margin, spacing); });
    }
    static void registerLayout(const char* name, LayoutFactory factory);
    static bool isRegistered(const char* name);
    static Widget* createWidgetOfType(const char* name);

private:
    friend class Widget;
    void loadSkin(const base::XMLElement& e, int flags);
    void loadFont(const base::XMLElement& e, int flags);
    // loadFontFace; damaged tells whether the face failed because its font
    // image is there but cannot be decoded
    bool loadFontFace(Font* font, const base::XMLElement& face, const char* defaultSource, bool& damaged);
    void loadGeneratedImage(const base::XMLElement& e);
    void loadIconList(const base::XMLElement& e, int flags);
    void loadTemplate(const base::XMLElement& e, int flags);
    int imageIndex(const char* file);
    void changeHover(Widget* widget);

    Widget* m_focus = nullptr;
    Widget* m_hover = nullptr;
    Widget* m_rootWidget = nullptr;
    int m_keyModifiers = 0;
    Point m_mousePosition;
    Point m_mouseDelta;
    int m_mouseButtons = 0;
    bool m_wheelConsumed = false;
    bool m_changed = false;
    bool m_closing = false;
    base::HashMap<Font*> m_fonts;
    base::HashMap<Skin*> m_skins;
    base::HashMap<IconList*> m_iconLists;
    base::HashMap<Widget*> m_templates;
    base::HashMap<Widget*> m_widgets;
    Renderer* m_renderer = nullptr;
    std::vector<Animator*> m_animators;
    // Owned animators taken out during an update, freed at its end
    std::vector<Animator*> m_removed;
    bool m_updating = false;
    // Definitions replaced while widgets may still use them
    std::vector<Font*> m_oldFonts;
    std::vector<Skin*> m_oldSkins;
    std::vector<IconList*> m_oldIconLists;
};

// A process-wide hook making a loader for TrueType font files; null: none.
class FontLoader;
extern FontLoader* (*freetypeFontLoader)(const char* file);

} // namespace gui

#include "gui/widget.h"

namespace gui {

template<class T> T* Root::createWidget(const char* templateOrSkin, const char* name) {
    // Created as T itself, so a template of a base type gives a T and not a plain widget
    return Widget::cast<T>(createWidget(templateOrSkin, T::staticName, name, !std::is_same_v<T, Widget>));
}

template<class T> T* Root::getWidget(const char* name) const { return Widget::cast<T>(getNamedWidget(name)); }

} // namespace gui
