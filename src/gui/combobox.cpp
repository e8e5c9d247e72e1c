/*
 * Shows a text field with a drop-down Listbox that displays the combobox's own items. Opening
 * shares the items with the list and moves it onto the root widget, where it is placed in screen
 * coordinates; closing returns it to m_client with the rectangle from the template. A choice in
 * the list arrives through onListSelected, which updates selection and text, and the mouse release
 * then closes the list. Because the list changes parents, code here checks listAlive before using
 * m_list.
 */
#include "gui/combobox.h"

#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/root.h"

#include "gui/textbox.h"

#include <algorithm>

namespace gui {

Combobox::Combobox() = default;

Combobox::~Combobox() {
    if (m_list && listAlive() && m_list->getParent(false) != m_client) {
        // An open list sits on the root widget, outside our tree: it goes with us
        m_list->removeFromParent();
        delete m_list;
    }
    m_list = nullptr;
}

// Until the first opening the pointer alone decides. Once items are shared, the list must also
// still be a member of the sharing group.
bool Combobox::listAlive() const { return m_list && (!m_listShared || isGroupMember(m_list)); }

bool Combobox::isListOpen() const {
    return m_list && m_root && m_list->getParent(true) == m_root->getRootWidget() && m_list->isVisible();
}

void Combobox::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    if (Listbox* list = getTemplateWidget<Listbox>("_list")) {
        m_list = list;
        // Recorded before the list is ever moved, as hideList restores this rectangle.
        m_listHome = list->getRect();
        list->setMultiSelect(false);
        list->eventSelected.bind(this, &Combobox::onListSelected);
        list->eventMouseUp.bind(this, &Combobox::onListMouseUp);
        list->eventLostFocus.bind(this, &Combobox::onFocusLost);
        list->setVisible(false);
    }
    if (Widget* text = findTemplateWidget("_text")) {
        m_text = text;
        if (Textbox* box = cast<Textbox>(text)) {
            box->eventChanged.bind(this, &Combobox::onTextChanged);
            box->eventSubmit.bind(this, &Combobox::onTextSubmit);
            box->setText(properties.contains("text") ? properties.get("text") : "");
        }
    }
    Widget* button = findTemplateWidget("_button");
    // Without a "_button" part, a press anywhere on the client area opens the list.
    if (!button) button = m_client;
    button->eventMouseDown.bind(this, &Combobox::onButtonDown);
    button->eventLostFocus.bind(this, &Combobox::onFocusLost);
    ItemList::initialise(properties);
}

void Combobox::showList() {
    if (!listAlive() || !m_root) return;
    Listbox* list = m_list;
    // The items must be shared before the list is measured, since its content height and width
    // decide the placement below.
    list->shareItems(this);
    m_listShared = true;
    Widget* top = m_root->getRootWidget();
    // Placed from the field as it stands on the screen now, whatever an
    // earlier opening or a scale above us did to the list
    const Rect field = getAbsoluteRect();
    top->add(list);
    int height = list->getContentHeight();
    // Adds the list's own frame to the content: content 200 in a list 100 high with a client of 94
    // gives 206. An empty list gets 20.
    height = height == 0 ? 20 : height + list->getSize().y - list->getClient()->getSize().y;
    height = std::min(height, 800);
    // Below the field when it fits, else on the roomier side; never over it
    const int below = std::max(0, top->getSize().y - field.bottom());
    const int above = std::max(0, field.y);
    int y = field.bottom();
    // With a screen height of 600, a field from 500 to 520 and a list of 200, there is 80 below
    // and 500 above, so the list goes above at y 300.
    if (height > below && above > below) {
        height = std::min(height, above);
        y = field.y - height;
    } else {
        height = std::min(height, below);
    }
    // As wide as the field, and wide enough for every item whole, within the
    // screen
    const int screen = top->getSize().x;
    const int width = std::min(std::max(field.width, list->getContentWidth()), screen);
    // Shifts the list left when it would overrun the right edge: x 700 with width 180 on a screen
    // of 800 becomes 620.
    const int x = std::clamp(field.x, 0, std::max(0, screen - width));
    list->setPosition(x, y);
    list->setSize(width, height);
    list->setVisible(true);
    list->raise();
    if (eventDropDown) eventDropDown(this, list);
}

void Combobox::hideList() {
    if (!listAlive()) return;
    Listbox* list = m_list;
    list->setVisible(false);
    // Only a list that sits on the root is moved back, so calling this for a closed list changes
    // no parents.
    if (m_root && list->getParent(true) == m_root->getRootWidget()) {
        m_root->getRootWidget()->remove(list);
        m_client->add(list);
        // Back to the place and size the template gave it
        list->setPosition(m_listHome.position());
        list->setSize(m_listHome.size());
    }
}

void Combobox::selectItem(int index, bool notify) {
    // Clears the list's selection as well as ours, leaving at most the new item selected.
    clearSelection();
    ItemList::selectItem(index);
    const ListItem* item = getSelectedItem();
    const char* text = item ? item->getText(0) : nullptr;
    setText(text ? text : "");
    // An index outside the items, such as -1, raises no event.
    if (notify && eventSelected && index >= 0 && (unsigned)index < getItemCount()) eventSelected(this, getItem(index));
}

void Combobox::setText(const char* text) {
    if (Label* label = cast<Label>(m_text))
        label->setCaption(text);
    else if (Textbox* box = cast<Textbox>(m_text))
        box->setText(text);
}

const char* Combobox::getText() const {
    if (const Label* label = cast<Label>(m_text)) return label->getCaption();
    if (const Textbox* box = cast<Textbox>(m_text)) return box->getText();
    if (m_selection.empty()) return nullptr;
    return getItem(m_selection[0]).getText(0);
}

void Combobox::clearSelection() {
    ItemList::clearSelection();
    if (listAlive()) m_list->clearSelection();
}

// ---- handlers ----

void Combobox::onButtonDown(Widget*, const Point&, int) {
    if (!listAlive()) return;
    if (m_list->isVisible())
        hideList();
    else
        showList();
}

void Combobox::onListSelected(Listbox*, ListItem& item) {
    const int index = item.getIndex();
    // Passing false keeps selectItem quiet, so listeners get a single event from the next line.
    selectItem(index, false);
    if (eventSelected && index >= 0 && (unsigned)index < getItemCount()) eventSelected(this, getItem(index));
}

void Combobox::onListMouseUp(Widget*, const Point&, int) { hideList(); }

void Combobox::onFocusLost(Widget*) { onLostFocus(); }

void Combobox::onTextChanged(Textbox*, const char* text) {
    hideList();
    // Typed text need not match an item, so the selection goes while the text itself is left
    // alone.
    clearSelection();
    if (eventTextChanged) eventTextChanged(this, text);
}

void Combobox::onTextSubmit(Textbox*) {
    if (eventSubmit) eventSubmit(this);
}

// ---- widget operations ----

void Combobox::onLostFocus() {
    // Focus moving into the list must not close it, or the click on an item would never complete.
    if (!listAlive() || !m_list->hasFocus()) hideList();
    Widget::onLostFocus();
}

void Combobox::setPosition(int x, int y) {
    // An open list was placed from the old field position, so it closes before the move.
    hideList();
    Widget::setPosition(x, y);
}

void Combobox::setVisible(bool on) {
    Widget::setVisible(on);
    hideList();
}

void Combobox::itemsChanged() {
    // The list shows these same items, so its scroll range has to follow their number.
    if (listAlive()) m_list->updateScrollRange();
}

void Combobox::copyData(const Widget* source) {
    if (const Combobox* combo = cast<Combobox>(source))
        for (unsigned i = 0; i < combo->getItemCount(); ++i) addItem(combo->getItem(i));
}

} // namespace gui
