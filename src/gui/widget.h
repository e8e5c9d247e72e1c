#pragma once
// The widget base: a rectangle that owns its children, places them by anchor
// or fraction, and fits itself to them when autosized.
//
// How a size change travels. setSize re-places the children by their anchors
// (or fractions), lays the widget out again through refreshLayout unless it
// is held, then tells its parent through childChanged. childChanged does
// nothing while the parent is held (beginUpdate, or an UpdateHold); an
// autosized parent stretched on an axis first tells its own parent, then
// refreshLayout runs: the client is laid out (its layout applied, or its own
// refreshLayout), then updateAutosize fits the widget to what its client
// asks for (getPreferredSize), which comes back through setSize and on up.
// A hold stops the pass at the held widget; whoever began the hold ends it
// (endUpdate(true) then lays the widget out once), and a step inside never
// ends a hold it did not begin: refreshLayout always ends one, so a step
// lays out a held parent only when that parent is free.
//
// Where a container's own layout belongs:
// - a split pane places its panes between its sashes in its refreshLayout
//   override, and its autosize does nothing;
// - a scroll pane lays out in setClientSize, which its setSize and
//   updateAutosize call: the content given its size, the bars settled, the
//   ranges set and the offset applied;
// - a fold sizes itself as it folds and unfolds (setExpanded) and resizes the
//   widget holding it where that fits its height, then lays out that parent;
// - a window dragged by its caption or grip solves its parent's motion in
//   Window::follow, stepping until the pressed point is under the pointer.

#include "basestring.h"
#include "delegate.h"
#include "gui/any.h"
#include "gui/transform.h"
#include "hashmap.h"
#include "maths.h"

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace gui {

class Button;
class Layout;
class Root;
class Skin;

// Property texts of a widget as read from a gui description file.
using PropertyMap = base::HashMap<const char*>;

// Gives a widget class its type identity: a cached id from the class's
// run-time type hash, its registered name, and the type test that also
// accepts every base class.
#define GUI_WIDGET_TYPE(Class, Base, Name)                                                                             \
public:                                                                                                                \
    static int staticType() {                                                                                          \
        static const int id = (int)typeid(Class).hash_code();                                                          \
        return id;                                                                                                     \
    }                                                                                                                  \
    static constexpr const char* staticName = Name;                                                                    \
    bool isType(int typeId) const override { return typeId == staticType() || Base::isType(typeId); }                  \
    int getType() const override { return staticType(); }                                                              \
    const char* getTypeName() const override { return staticName; }                                                    \
                                                                                                                       \
private:

// Base of every element of the widget toolkit: a rectangle in its parent's
// client coordinates that owns its children. Template parts (children whose
// names begin with '_' that make up a composite widget) sit at the front of the
// child list and are hidden from the ordinary child interface; ordinary
// children go to the client, the "_client" part when there is one.
class Widget {
    friend class Layout;
    friend class Root;

public:
    enum Flags : uint8_t {
        VISIBLE = 1,
        ENABLED = 2,
        TANGIBLE_SELF = 4,
        TANGIBLE_CHILDREN = 8,
        SELECTED = 16,
        TEMPLATE = 32,
        INHERIT_STATE = 64,
        AUTOSIZE = 128,
    };
    enum Flags2 : uint8_t {
        OVERRIDE_RGB = 1,
        OVERRIDE_ALPHA = 2,
        UPDATING = 4,
        ANIMATED = 8,
        ARRANGED = 16,
    };
    enum Anchor { LEFT = 0, RIGHT = 1, CENTRE = 2, STRETCH = 3 };

    Widget();
    Widget(int width, int height);
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    static int staticType() {
        static const int id = (int)typeid(Widget).hash_code();
        return id;
    }
    static constexpr const char* staticName = "Widget";

    virtual bool isType(int typeId) const { return typeId == staticType(); }
    virtual int getType() const { return staticType(); }
    virtual const char* getTypeName() const { return staticName; }
    virtual ~Widget();
    virtual void draw();
    virtual void setPosition(int x, int y);
    virtual void setSize(int width, int height);
    virtual void setEnabled(bool on) { setFlag(ENABLED, on); }
    virtual void setVisible(bool on);
    virtual void setSelected(bool on) { setFlag(SELECTED, on); }
    virtual void setTangible(int value) { m_flags = (m_flags & ~12) | ((value & 3) << 2); }
    virtual void setInheritState(bool on) { setFlag(INHERIT_STATE, on); }
    virtual Point getPreferredSize(const Point& hint) const;
    // Whether the children on an axis (0 across, 1 down) only stretch with
    // this widget, shown or hidden, and none sizes anything there: they say
    // nothing of how large it must be on that axis
    bool childrenOnlyStretch(int axis) const;
    virtual void initialise(Root* root, const PropertyMap& properties);
    virtual void setSkin(Skin* skin);
    virtual void add(Widget* child, int index);
    virtual bool remove(Widget* child);
    virtual int deleteChildren();
    virtual void refreshLayout();
    virtual void onMouseButton(const Point& local, int pressed, int released);
    virtual void onMouseMove(const Point& last, const Point& now, int buttons);
    virtual bool onMouseWheel(int amount);
    virtual void onMouseEnter();
    virtual void onMouseLeave();
    virtual void onKey(int, int, int) {}
    virtual void onGainedFocus() {}
    virtual void onLostFocus() {}
    virtual void childChanged(Widget* child);
    virtual void onAttached() {}
    virtual void onChildMouseDown(Widget* child, int pressed);
    virtual void updateAutosize();
    // The widget that fits its size to this one's client's children along an
    // axis (0 across, 1 down), which a size given to a child stretched there
    // resizes instead: this one where it is autosized on that axis, whatever
    // fits this one where it also stretches there, else none
    virtual Widget* childrenFitter(int axis);
    virtual void copyData(const Widget*) {}
    // Whether a child of this widget or of one of its parts keeps its place
    // among its siblings when raised (the order means more than which is drawn on top)
    virtual bool keepsPlaceOf(const Widget*) const { return false; }
    virtual void updateTransform();
    virtual Widget* getWidgetAt(const Point& local, int typeId, bool ignoreTangible, bool includeTemplates,
                                bool checkBounds);

    // Type
    template<class T> static T* cast(Widget* w) {
        return w && w->isType(T::staticType()) ? static_cast<T*>(w) : nullptr;
    }
    template<class T> static const T* cast(const Widget* w) {
        return w && w->isType(T::staticType()) ? static_cast<const T*>(w) : nullptr;
    }
    template<class T> T* getWidget(const char* name) const { return cast<T>(findWidget(name)); }
    template<class T> T* getTemplateWidget(const char* name) const { return cast<T>(findTemplateWidget(name)); }

    // Geometry
    const Point& getPosition() const { return m_rect.position(); }
    const Point& getSize() const { return m_rect.size(); }
    const Rect& getRect() const { return m_rect; }
    void setPosition(const Point& p) { setPosition(p.x, p.y); }
    void setSize(const Point& s) { setSize(s.x, s.y); }
    void setBounds(int x, int y, int width, int height) {
        setPosition(x, y);
        setSize(width, height);
    }
    void setBounds(const Rect& r) { setBounds(r.x, r.y, r.width, r.height); }
    // A size that the room around the widget gives, as a stretched child's
    // is its parent's less its margins: below nothing it shows as nothing,
    // and what went below is kept, so that the room coming back gives the
    // same size again. Any other size set forgets it on each axis it changes.
    // A widget that must stay in sight (a fold's header the user just
    // clicked) shows at least `least`, the room keeping what that adds.
    void setSizeInRoom(int width, int height, const Point& least = Point(0, 0));
    // The size the room gave, below nothing where it went there
    Point getSizeInRoom() const { return m_rect.size() - m_belowNothing; }
    Rect getAbsoluteRect() const;
    Point getAbsolutePosition() const { return getAbsoluteRect().position(); }
    Rect getClientRect() const;
    Rect getAbsoluteClientRect() const;
    const Transform& getTransform() const { return m_transform; }
    void updateChildTransforms();
    bool isInside(const Point& p) const { return p.x >= 0 && p.y >= 0 && p.x <= m_rect.width && p.y <= m_rect.height; }

    // Placement
    void setAnchor(int code);
    void setAnchor(const char* letters);
    int getAnchor(char* out = nullptr) const;
    void setRelative(float x, float y, float width, float height);
    void setRelative(bool on);
    void updateRelative();
    bool isRelative() const { return m_relative; }
    const float* getRelative() const { return m_relative; }
    void setAutosize(bool on);
    bool isAutosize() const { return m_flags & AUTOSIZE; }
    void setSizeAnchored(const Point& size);

    // State
    bool isVisible() const { return m_flags & VISIBLE; }
    bool isEnabled() const { return m_flags & ENABLED; }
    bool isSelected() const { return m_flags & SELECTED; }
    bool isTemplateChild() const { return m_flags & TEMPLATE; }
    int getTangible() const { return (m_flags >> 2) & 3; }
    bool isParentEnabled() const;
    bool isTangibleInTree() const;
    void markAsTemplateChild() { m_flags |= TEMPLATE; }
    // A copy of a part that joins a container as an ordinary child
    void clearTemplateChild() { m_flags &= ~TEMPLATE; }
    // Whether the parent, which arranges its children itself, has taken this
    // one in since it was added: a widget just added is new to its parent
    bool isArranged() const { return m_flags2 & ARRANGED; }
    void markArranged() { m_flags2 |= ARRANGED; }
    bool isUpdating() const { return m_flags2 & UPDATING; }
    void beginUpdate() { m_flags2 |= UPDATING; }
    void endUpdate(bool refresh);

    // Appearance
    Skin* getSkin() const { return m_skin; }
    int getColour() const { return m_colour; }
    void setColour(int colour, float alpha);
    void setAlpha(float alpha);
    void setToolTip(const char* text) { m_tooltip = text; }
    const char* getToolTip() const { return m_tooltip.str(); }
    int getState() const;
    static int mixColour(int skinColour, int widgetColour, int overrideBits);
    // The colour the skin is drawn with in the current state
    int getSkinColour() const;

    // Drawing
    void drawSkin();
    void drawChildren();

    // Tree
    void add(Widget* child);
    void add(Widget* child, int x, int y);
    void removeFromParent();
    void raise();
    int getWidgetCount() const { return (int)m_client->m_children.size() - m_client->m_templateCount; }
    Widget* getWidget(unsigned index) const;
    int getTemplateCount() const { return m_templateCount; }
    Widget* getTemplateWidget(unsigned index) const {
        return index < (unsigned)m_templateCount ? m_children[index] : nullptr;
    }
    std::vector<Widget*>::const_iterator begin() const {
        return m_client->m_children.begin() + m_client->m_templateCount;
    }
    std::vector<Widget*>::const_iterator end() const { return m_client->m_children.end(); }
    int getIndex() const;
    int getTemplateIndex() const;
    Widget* getParent(bool includeTemplateParents = false) const;
    Widget* getClient() const { return m_client; }
    Root* getRoot() const { return m_root; }
    void setRoot(Root* root);
    bool isAncestorOf(const Widget* w) const;
    Widget* findWidget(const char* name) const;
    Widget* findTemplateWidget(const char* name) const;
    Widget* getWidgetAt(const Point& p, bool ignoreTangible = false, bool includeTemplates = false) {
        return cast<Widget>(getWidgetAt(p, staticType(), ignoreTangible, includeTemplates, true));
    }
    Widget* clone(const char* asType = nullptr) const;
    // Stacks an item cloned from a template under the last child, as wide as
    // this widget, which grows to hold it; a label gets the caption, a button
    // the pressed handler. Null when there is no such template.
    Widget* addItem(Root* root, const char* templateName, const char* name, const char* caption,
                    const Delegate<void(Button*)>& pressed);

    // Names
    const char* getName() const { return m_name.c_str(); }
    void setName(const char* name);

    // Focus and hover
    void setFocus();
    bool hasFocus() const;
    void setHover();
    bool isHovered() const;
    void markChanged();

    // Layout
    void setLayout(Layout* layout);
    Layout* getLayout() const { return m_client->m_layout; }

    Any m_userData;
    Delegate<void(Widget*, const Point&, int)> eventMouseDown;
    Delegate<void(Widget*, const Point&, int)> eventMouseUp;
    Delegate<void(Widget*, const Point&, int)> eventMouseMove;
    Delegate<void(Widget*, int)> eventMouseWheel;
    Delegate<void(Widget*)> eventLostFocus;
    Delegate<void(Widget*)> eventGainedFocus;
    Delegate<void(Widget*, int, int, int)> eventKey;
    Delegate<void(Widget*)> eventResized;
    Delegate<void(Widget*)> eventMouseEnter;
    Delegate<void(Widget*)> eventMouseLeave;

protected:
    // What this widget's visible children need of it, by their places and
    // anchors: a widget fitting itself to this one as its client takes this
    // as its content. A container that places its children itself says so.
    // Children that stretch with it on an axis, shown or hidden, are sized
    // by it and say nothing of how large it must be: where no shown child
    // sizes anything else, the extent there is its own size.
    virtual Point getContentSize() const;
    void setFlag(uint8_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    void moveTransform(float dx, float dy);
    // The list owner that holds child: this widget or its client; null when neither does.
    Widget* ownerOf(const Widget* child) const;

    Rect m_rect;
    // How far below nothing the room left each axis of the size (see setSizeInRoom)
    Point m_belowNothing;
    // The size last given from outside (the file, the parent's layout or a
    // caller), as opposed to one its own autosize took; none yet while negative
    Point m_sizeGiven{-1, -1};
    Skin* m_skin = nullptr;
    int m_colour = -1;
    uint8_t m_anchor = 0;
    uint8_t m_flags = VISIBLE | ENABLED | TANGIBLE_SELF | TANGIBLE_CHILDREN;
    uint8_t m_flags2 = 0;
    // As many as a file gives: a tabbed pane's strip holds a tab per page
    int m_templateCount = 0;
    Layout* m_layout = nullptr;
    float* m_relative = nullptr;
    Widget* m_parent = nullptr;
    Widget* m_client;
    Root* m_root = nullptr;
    base::String m_name;
    base::String m_tooltip;
    Transform m_transform;
    std::vector<Widget*> m_children;
};

// Holds a widget's layout passes for a scope: while a widget moves its own
// children, each of their changes would otherwise lay it out again. The hold
// ends without a pass, and only when this hold began it: a widget that was
// already updating stays so.
class UpdateHold {
public:
    explicit UpdateHold(Widget* w, bool hold = true) : m_widget(hold && !w->isUpdating() ? w : nullptr) {
        if (m_widget) m_widget->beginUpdate();
    }
    ~UpdateHold() { release(); }
    UpdateHold(const UpdateHold&) = delete;
    UpdateHold& operator=(const UpdateHold&) = delete;
    void release() {
        if (m_widget) m_widget->endUpdate(false);
        m_widget = nullptr;
    }
    // Whether this hold began it: the widget was free to lay out
    bool began() const { return m_widget != nullptr; }

private:
    Widget* m_widget;
};

} // namespace gui
