#include "gui/popup.h"

#include "gui/button.h"
#include "gui/label.h"
#include "gui/root.h"
#include "gui/skin.h"

#include <algorithm>

namespace gui {

namespace {

// Deletes a hidden self-deleting popup at the root's next update, out of the
// handler that hid it: the handler's widget and the root's own focus change
// may still be running on the popup's widgets.
class DeleteLater : public Animator {
public:
    DeleteLater(Popup* popup, const bool* pending) : Animator(popup), m_pending(pending) {}
    bool update(float) override {
        Widget* popup = m_widget;
        m_widget = nullptr; // the root must not look at it once it is gone
        if (popup && *m_pending) delete popup;
        return true;
    }

private:
    const bool* m_pending;
};

} // namespace

Popup::Popup() : m_self(std::make_shared<Popup*>(this)) {}

Popup::Popup(int width, int height, bool deleteOnClose) : Popup() {
    setSize(width, height);
    m_deleteOnClose = deleteOnClose;
}

Popup::Popup(Widget* content, bool deleteOnClose) : Popup() {
    m_deleteOnClose = deleteOnClose;
    if (content) {
        setSize(content->getSize());
        add(content);
    }
}

Popup::~Popup() {
    m_self.reset();
    std::vector<Popup*> children;
    children.swap(m_popups);
    for (Popup* child : children) {
        child->m_owner = nullptr;
        delete child;
    }
    // Hidden or not, a popup leaves its owner's list when it goes
    if (m_owner) {
        std::vector<Popup*>& list = m_owner->m_popups;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_owner = nullptr;
    }
}

void Popup::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    setVisible(false);
}

Popup* Popup::findPopup(Widget* widget) {
    for (Widget* w = widget; w; w = w->getParent(true))
        if (Popup* p = cast<Popup>(w)) return p;
    return nullptr;
}

void Popup::popup(Root* root, const Point& position, Widget* owner) {
    if (!root) return;
    Widget* top = root->getRootWidget();
    m_deletePending = false;
    if (getParent(true) != top) {
        removeFromParent();
        top->add(this);
    }
    // Kept inside the root, moved the least way: an item off the screen
    // cannot be reached. Larger than the root, it starts at its top left.
    const Point room = top->getSize() - getSize();
    setPosition(std::clamp(position.x, 0, std::max(0, room.x)), std::clamp(position.y, 0, std::max(0, room.y)));
    setVisible(true);
    raise();

    Popup* ownerPopup = findPopup(owner);
    // A popup cannot own itself or one of the popups that own it
    for (Popup* p = ownerPopup; p; p = p->m_owner)
        if (p == this) ownerPopup = nullptr;
    if (ownerPopup == m_owner && ownerPopup) return;
    // Shown from somewhere else: it leaves the chain it was in
    if (m_owner) {
        std::vector<Popup*>& list = m_owner->m_popups;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_owner = nullptr;
    }
    if (ownerPopup) {
        ownerPopup->m_popups.push_back(this);
        m_owner = ownerPopup;
    } else {
        watchFocus(this);
        setFocus();
    }
}

void Popup::popup(Widget* owner, int side) {
    if (!owner) return;
    const Rect r = owner->getAbsoluteRect();
    Point at = r.position();
    switch (side) {
    case LEFT_OF:
        at.x = r.x - getSize().x;
        break;
    case RIGHT_OF:
        at.x = r.x + r.width;
        break;
    case ABOVE:
        at.y = r.y - getSize().y;
        break;
    case BELOW:
        at.y = r.y + r.height;
        break;
    default:
        break;
    }
    popup(owner->getRoot(), at, owner);
}

void Popup::hide() {
    const std::vector<Popup*> children = m_popups;
    for (Popup* child : children) child->hide();
    setVisible(false);
    if (!m_deleteOnClose || m_deletePending) return;
    m_deletePending = true;
    if (m_root)
        m_root->addAnimator(new DeleteLater(this, &m_deletePending));
    else
        delete this;
}

// The watch rides on the focused widget's lost-focus event without taking
// it over: the widget's own handler is put back and called first. A watch
// left behind by a popup that has gone, or moved on, only does that.
void Popup::watchFocus(Widget* widget) {
    m_self = std::make_shared<Popup*>(this);
    std::weak_ptr<Popup*> self = m_self;
    Delegate<void(Widget*)> previous = widget->eventLostFocus;
    widget->eventLostFocus.bind([previous, self](Widget* lost) {
        lost->eventLostFocus = previous;
        if (previous) previous(lost);
        if (std::shared_ptr<Popup*> popup = self.lock()) (*popup)->onFocusWatch(lost);
    });
}

void Popup::onFocusWatch(Widget*) {
    if (!m_root || !isVisible()) return;
    Widget* focus = m_root->getFocus();
    Popup* inside = findPopup(focus);
    bool inChain = false;
    for (Popup* p = inside; p && !inChain; p = p->m_owner) inChain = p == this;
    if (!inChain) {
        hide();
        return;
    }
    watchFocus(focus);
    // Popups off the way from here to the focused one close
    Popup* at = this;
    while (at != inside) {
        Popup* next = nullptr;
        for (Popup* p = inside; p; p = p->m_owner)
            if (p->m_owner == at) next = p;
        const std::vector<Popup*> children = at->m_popups;
        for (Popup* child : children)
            if (child != next) child->hide();
        at = next;
    }
    const std::vector<Popup*> children = inside->m_popups;
    for (Popup* child : children) child->hide();
}

// ---- stacked items ----

Widget* Widget::addItem(Root* root, const char* templateName, const char* name, const char* caption,
                        const Delegate<void(Button*)>& pressed) {
    Widget* item = root ? root->createWidget(templateName, nullptr, name, false) : nullptr;
    if (!item) return nullptr;
    const int count = getWidgetCount();
    const int y = count ? getWidget(count - 1)->getRect().bottom() : 0;
    if (Label* label = cast<Label>(item)) label->setCaption(caption);
    if (Button* button = cast<Button>(item)) button->eventPressed = pressed;
    item->setName(name);
    item->setSize(getSize().x, item->getSize().y);
    item->setAnchor("lr");
    add(item, 0, y);
    setSize(getSize().x, y + item->getSize().y);
    return item;
}

// ---- menus ----

MenuBuilder::MenuBuilder(Root* root, const char* popupSkin, const char* itemTemplate, const char* subTemplate,
                         const char* iconList)
    : m_root(root), m_itemTemplate(itemTemplate ? itemTemplate : ""),
      m_subTemplate(subTemplate ? subTemplate : m_itemTemplate), m_popup(new Popup()) {
    m_popup->setSize(m_popup->getSize().x, 0);
    if (popupSkin)
        if (Skin* skin = root->getSkin(popupSkin)) m_popup->setSkin(skin);
    if (iconList) m_icons = root->getIconList(iconList);
}

MenuBuilder::~MenuBuilder() = default;

Widget* MenuBuilder::addItem(const char* caption, const char* icon, const Delegate<void(Button*)>& pressed) {
    Widget* item = m_popup->addItem(m_root, m_itemTemplate.c_str(), caption, caption, pressed);
    if (!item) return nullptr;
    if (Button* button = Widget::cast<Button>(item); button && icon) button->setIcon(m_icons, icon);
    item->setAutosize(true);
    const Point preferred = item->getPreferredSize(Point(0, 0));
    if (m_popup->getSize().x < preferred.x) m_popup->setSize(preferred.x, m_popup->getSize().y);
    return item;
}

void MenuBuilder::closeChain(Button* item) {
    Popup* outer = Popup::findPopup(item);
    while (outer && outer->getOwner()) outer = outer->getOwner();
    if (outer) outer->hide();
}

} // namespace gui
