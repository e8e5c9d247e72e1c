#pragma once
// Popups: containers shown on top of everything, at a point or beside an
// owner widget, that hide once the keyboard focus has left them and every
// popup opened from them. A popup opened from a widget inside another popup
// joins that popup's chain and hides with it. Self-deleting popups (menus and
// pickers built on the fly) are deleted at the root's next update after they
// hide, never inside the handler that hid them.
//
// MenuBuilder stacks buttons cloned from a template into a popup; pressing
// one closes the whole chain, then runs its action.

#include "delegate.h"
#include "gui/widget.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {

class Button;
class IconList;

class Popup : public Widget {
    GUI_WIDGET_TYPE(Popup, Widget, "Popup")
public:
    enum Side { LEFT_OF = 0, RIGHT_OF = 1, ABOVE = 2, BELOW = 3 };

    Popup();
    Popup(int width, int height, bool deleteOnClose);
    Popup(Widget* content, bool deleteOnClose);
    ~Popup() override;

    void initialise(Root* root, const PropertyMap& properties) override;

    // At a position of the root widget, moved the least way that keeps it
    // inside the root; owner is the widget it was opened from.
    void popup(Root* root, const Point& position, Widget* owner);
    // Beside the owner's screen rectangle (Side); other sides take its
    // corner. Kept inside the root as above.
    void popup(Widget* owner, int side);
    // Hides the popups opened from this one, then this one.
    void hide();

    void setDeleteOnClose(bool on) { m_deleteOnClose = on; }
    bool isDeleteOnClose() const { return m_deleteOnClose; }
    Popup* getOwner() const { return m_owner; }
    const std::vector<Popup*>& getChildPopups() const { return m_popups; }
    // The first popup at or above a widget, null when it is inside none.
    static Popup* findPopup(Widget* widget);

private:
    void watchFocus(Widget* widget);
    void onFocusWatch(Widget* widget);

    bool m_deleteOnClose = false;
    Popup* m_owner = nullptr;
    std::vector<Popup*> m_popups; // opened from this one; deleted with it
    bool m_deletePending = false;
    // Shared with the focus watches this popup left on widgets: they check it
    // before calling back, so a watch can outlive its popup.
    std::shared_ptr<Popup*> m_self;
};

class MenuBuilder {
public:
    MenuBuilder(Root* root, const char* popupSkin, const char* itemTemplate, const char* subTemplate = nullptr,
                const char* iconList = nullptr);
    ~MenuBuilder();
    MenuBuilder(const MenuBuilder&) = delete;
    MenuBuilder& operator=(const MenuBuilder&) = delete;

    // An item that closes the menu chain, then calls action().
    template<class F> Widget* addAction(const char* caption, const char* icon, const F& action) {
        Delegate<void(Button*)> pressed;
        pressed.bind([action](Button* item) {
            closeChain(item);
            action();
        });
        return addItem(caption, icon, pressed);
    }
    // The menu; the caller shows it and owns it from then on.
    Popup* getPopup() const { return m_popup; }

private:
    Widget* addItem(const char* caption, const char* icon, const Delegate<void(Button*)>& pressed);
    static void closeChain(Button* item);

    Root* m_root;
    std::string m_itemTemplate;
    std::string m_subTemplate;
    IconList* m_icons = nullptr;
    Popup* m_popup;
    std::vector<std::unique_ptr<MenuBuilder>> m_subMenus;
};

} // namespace gui
