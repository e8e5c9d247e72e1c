#pragma once
// A drop-down chooser: a text part showing the chosen item (or taking typed
// text), a button part opening a drop list, and that list, a list box sharing
// the combo box's items. While open, the list floats on the root widget above
// everything else; closed, it goes back into the combo box.

#include "delegate.h"
#include "gui/itemlist.h"
#include "gui/widget.h"

namespace gui {

class Listbox;
class Textbox;

class Combobox : public Widget, public ItemList {
    GUI_WIDGET_TYPE(Combobox, Widget, "Combobox")
public:
    Combobox();
    ~Combobox() override;

    void setPosition(int x, int y) override;
    using Widget::setPosition;
    void setVisible(bool on) override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void onLostFocus() override;
    void copyData(const Widget* source) override;
    void itemsChanged() override;

    void showList();
    void hideList();
    bool isListOpen() const;
    Listbox* getList() const { return m_list; }
    Widget* getTextPart() const { return m_text; }

    // Out of range: clears the selection and the text and fires nothing.
    void selectItem(int index, bool notify);
    using ItemList::selectItem;
    // Items, not stacked widgets
    using ItemList::addItem;
    void setText(const char* text);
    const char* getText() const;
    void clearSelection();

    Delegate<void(Combobox*, ListItem&)> eventSelected;
    Delegate<void(Combobox*, const char*)> eventTextChanged;
    Delegate<void(Combobox*)> eventSubmit;
    Delegate<void(Combobox*, Listbox*)> eventDropDown;

protected:
    void onButtonDown(Widget*, const Point&, int);
    void onListSelected(Listbox*, ListItem& item);
    void onListMouseUp(Widget*, const Point&, int);
    void onFocusLost(Widget*);
    void onTextChanged(Textbox*, const char* text);
    void onTextSubmit(Textbox*);
    // The list is alive: a list that has shared our items and left the group
    // has been deleted with the tree it was moved to.
    bool listAlive() const;

    Listbox* m_list = nullptr;
    Widget* m_text = nullptr;
    Rect m_listHome; // where the list sits in us while closed
    bool m_listShared = false;
};

} // namespace gui
