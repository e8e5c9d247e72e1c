/*
 * Shows the items of an ItemList as a scrolling list, in one of two ways. Without an item
 * template, draw() paints the first text of each visible item itself. With one, updateRows keeps a
 * ring of cloned row widgets just large enough for the view and refills those that come to stand
 * for another item. Item changes, resizing, scrolling and selection changes all end in updateRows,
 * while edits made inside a row travel back through storeValue, which finds the item from the
 * row's position. initialise has to settle row height, column width and template before the items
 * are laid out.
 */
#include "gui/listbox.h"
#include "gui/properties.h"

#include "gui/button.h"
#include "gui/font.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"

#include "gui/scrollbar.h"

#include <algorithm>
#include <cstring>

namespace gui {

namespace {

int scrollValue(const Scrollbar* s) { return s ? s->getValue() : 0; }
void setScrollValue(Scrollbar* s, int value) { s->setValue(value); }
int scrollStep(const Scrollbar* s) { return s->getStep(); }
void setScrollRange(Scrollbar* s, int max, float block) {
    s->setRange(0, max, 16);
    s->setBlockSize(block);
}
Scrollbar* findScrollbar(Widget* w) { return w->getTemplateWidget<Scrollbar>("_scroll"); }

// The % operator keeps the sign of a, so -1 over 5 would give -1; this gives 4, a valid ring slot.
int positiveModulo(int a, int n) { return n ? ((a % n) + n) % n : 0; }

// Rows are counted in 64 bits: a file can give a hundred thousand items and
// rows a million pixels high. Content stops MAX_CONTENT_PIXELS out, where the
// view and a row below it still add up within an int; a row's first place
// stops MAX_LAYOUT_PIXELS out, past any screen.
using Wide = long long;

} // namespace

Listbox::Listbox() = default;

Listbox::~Listbox() {
    // A template or row that has a parent is left to that parent. Spare rows were taken out of the
    // tree by updateRows, so nobody else would delete them.
    if (m_itemTemplate && !m_itemTemplate->getParent(true)) delete m_itemTemplate;
    m_itemTemplate = nullptr;
    for (Widget* row : m_ring)
        if (!row->getParent(true)) delete row;
    m_ring.clear();
    m_shownCount = 0;
}

// ---- geometry ----

int Listbox::getScroll() const { return scrollValue(m_scrollbar); }

// At least one column, also when a column is wider than the client.
int Listbox::getColumns() const {
    // A column width of 0 stands for text rows or a template stretched across the client.
    if (m_columnWidth <= 0) return 1;
    return std::max(1, m_client->getSize().x / m_columnWidth);
}

Widget* Listbox::getRowWidget(int index) const {
    if (m_ring.empty() || index < m_firstShown || index >= m_firstShown + m_shownCount) return nullptr;
    // The ring slot m_ringStart belongs to item m_firstShown and the others follow, wrapping
    // round. With 5 slots, start 3 and first item 10, item 12 is in slot (3 + 2) % 5 = 0.
    return m_ring[positiveModulo(m_ringStart + index - m_firstShown, (int)m_ring.size())];
}

ListItem* Listbox::getItemAt(const Point& p) {
    const int y = p.y + getScroll();
    if (y < 0 || p.x < 0) return nullptr;
    const int row = y / m_rowHeight;
    Wide index = row;
    if (m_columnWidth > 0) {
        const int columns = getColumns();
        // The strip right of the last whole column belongs to no item. Otherwise, with 3 columns
        // of 30, x = 65 in row 2 gives item 2 * 3 + 2 = 8.
        if (p.x >= columns * m_columnWidth) return nullptr;
        index = (Wide)row * columns + p.x / m_columnWidth;
    }
    return index >= 0 && index < (Wide)getItemCount() ? &getItem((unsigned)index) : nullptr;
}

int Listbox::getItemIndex(Widget* widget) const {
    // Climbs from a part to the row directly under the client, then reverses the placing done in
    // updateRows. A row at y = 15 with scroll 25 and row height 20 is row 2. This holds only while
    // rows stand where the current scroll put them.
    Widget* row = widget;
    while (row && row->getParent(true) != m_client) row = row->getParent(true);
    if (!row) return -1;
    int index = (row->getPosition().y + getScroll()) / m_rowHeight * getColumns();
    if (m_columnWidth > 0) index += row->getPosition().x / m_columnWidth;
    return index;
}

void Listbox::scrollToRow(int row) {
    if (!m_scrollbar) return;
    const int height = getAbsoluteClientRect().height;
    const int top = row * m_rowHeight, bottom = top + m_rowHeight;
    const int scroll = getScroll();
    if (top < scroll)
        setScrollValue(m_scrollbar, top);
    else if (bottom > scroll + height)
        setScrollValue(m_scrollbar, bottom - height);
}

void Listbox::ensureVisible(int row) {
    if (!m_scrollbar) return;
    const int height = m_client->getSize().y;
    // Takes a row number, not an item index; they differ once there are several columns. With rows
    // 20 high, a view of 100 and scroll 0, row 7 ends at 160, so the scroll becomes 60.
    const int top = row * m_rowHeight, bottom = top + m_rowHeight;
    const int scroll = getScroll();
    if (top < scroll)
        setScrollValue(m_scrollbar, top);
    else if (bottom > scroll + height)
        setScrollValue(m_scrollbar, bottom - height);
}

int Listbox::getContentWidth() const {
    int widest = 0;
    if (m_itemTemplate) {
        widest = m_itemTemplate->getSize().x;
    } else if (m_skin && m_skin->getFont()) {
        const Font* font = m_skin->getFont();
        for (unsigned i = 0; i < getItemCount(); ++i)
            if (const char* text = getItem(i).getText(0))
                widest = std::max(widest, font->getTextSize(text, (float)m_skin->getFontSize()).x);
        // The text starts at the state's offset; keep as much room after it
        if (widest > 0) widest += 2 * std::max(0, (int)m_skin->getState(0).offset.x);
    }
    return widest + getSize().x - m_client->getSize().x;
}

int Listbox::getContentHeight() const {
    const int columns = getColumns();
    Wide content = ((Wide)getItemCount() + columns - 1) / columns * m_rowHeight;
    // Text drawn lower than its row's top needs as much room below the last row
    if (content > 0 && !m_itemTemplate && m_skin) content += 2 * std::max(0, (int)m_skin->getState(0).offset.y);
    return saturatedInt(content, 0, MAX_CONTENT_PIXELS);
}

void Listbox::updateScrollRange() {
    if (!m_scrollbar) return;
    const int content = getContentHeight();
    const int height = m_client->getSize().y;
    // The block is the visible share of the content: 100 of 400 pixels gives a range of 300 and a
    // block of 0.25. Empty content would divide by zero and counts as fully visible.
    setScrollRange(m_scrollbar, content > height ? content - height : 0,
                   content ? std::min(1.f, (float)height / content) : 1.f);
    // A bar with nothing to scroll only takes room from the rows
    m_scrollbar->setVisible(content > height);
}

// ---- row widgets ----

void Listbox::updateRows(bool force) {
    if (!m_itemTemplate) return;
    const int columns = getColumns();
    const int scroll = getScroll();
    const int count = (int)getItemCount();
    // The first item of the topmost row that is at least partly in view: scroll 50, row height 20
    // and 3 columns give item 6. The end includes one row more, for the one cut off at the bottom.
    const int first = scroll / m_rowHeight * columns;
    const int end = (int)std::min(((Wide)getSize().y + scroll) / m_rowHeight * columns + columns, (Wide)count);
    // The scroll can lie past the last item, which would make this negative.
    const int shown = std::max(0, end - first);

    if (force || shown != m_shownCount || first != m_firstShown) {
        while ((int)m_ring.size() < shown) {
            Widget* row = m_itemTemplate->clone();
            if (!row) return;
            row->clearTemplateChild();
            if ((row->getAnchor() & 15) == STRETCH) row->setSize(m_client->getSize().x, row->getSize().y);
            bindEvents(row);
            // Inserting at the start and moving the start on puts the new row last in ring order,
            // so each row already shown still stands for the same item.
            m_ring.insert(m_ring.begin() + m_ringStart, row);
            ++m_ringStart;
            row->setVisible(false);
            add(row);
        }
        const int size = (int)m_ring.size();
        const int oldShown = force ? 0 : m_shownCount;
        if (shown) {
            // Works with the old m_ringStart and m_firstShown, so both may change only after the
            // two loops below. The position set here is provisional; the last loop of this method
            // sets the real one.
            auto refill = [&](int i) {
                Widget* row = m_ring[positiveModulo(m_ringStart + i - m_firstShown, size)];
                if (!row->getParent(true)) add(row);
                row->setPosition(0, layoutPixels((Wide)m_rowHeight * i));
                fillRow(getItem(i), row);
            };
            // Only items outside the previous range are filled, those before it and then those
            // after it; force empties that range so that all are. Going from items 10-14 to 12-16
            // with 5 slots and start 0 refills 15 and 16 in slots 0 and 1, which held 10 and 11.
            // The start then becomes 2.
            for (int i = first; i < std::min(m_firstShown, end); ++i) refill(i);
            for (int i = std::max(first, m_firstShown + oldShown); i < end; ++i) refill(i);
            m_ringStart = positiveModulo(m_ringStart + first - m_firstShown, size);
            m_firstShown = first;
            m_shownCount = shown;
        } else {
            m_ringStart = m_firstShown = m_shownCount = 0;
        }
        // Rows not needed now leave the widget tree but stay in the ring for later use.
        for (int k = m_shownCount; k < size; ++k) {
            Widget* spare = m_ring[(m_ringStart + k) % size];
            if (spare->getParent(true)) spare->removeFromParent();
        }
    }

    // This part runs even when the range is unchanged, because a scroll of a few pixels moves the
    // rows and selectionChanged relies on it to refresh their selected state.
    const int size = (int)m_ring.size();
    for (int i = first; i < end; ++i) {
        Widget* row = m_ring[(m_ringStart + i - first) % size];
        const int r = i / columns, c = i % columns;
        row->setPosition(c * m_columnWidth, r * m_rowHeight - scroll);
        row->setVisible(true);
        row->setSelected(isItemSelected(i));
    }
}

void Listbox::setItemTemplate(Widget* itemTemplate) {
    // An old template without a parent belongs to the list and goes here. Row height and column
    // width are not recalculated from the new one.
    if (m_itemTemplate && m_itemTemplate != itemTemplate && !m_itemTemplate->getParent(true)) delete m_itemTemplate;
    for (Widget* row : m_ring) delete row;
    m_ring.clear();
    m_ringStart = m_firstShown = m_shownCount = 0;
    m_itemTemplate = itemTemplate;
    updateRows(true);
}

int Listbox::getColumn(const Widget* widget) {
    const char* name = widget->getName();
    // Accepts names such as "_2" for column 2. name[2] is read only once name[1] is known not to
    // be the terminator.
    if (name[0] == '_' && name[1] >= '0' && name[2] == 0) return name[1] - '0';
    if (strcmp(name, "_item") == 0) return 0;
    return -1;
}

void Listbox::fillRow(ListItem& item, Widget* row) {
    ++m_fillCount;
    if (eventUpdateItem) {
        eventUpdateItem(item, row);
        return;
    }
    if (row->getWidgetCount() == 0 && row->getTemplateCount() == 0) {
        setWidgetValue(row, item.getValue(0));
        return;
    }
    auto show = [&item](Widget* part) {
        const int column = getColumn(part);
        if (column >= 0) setWidgetValue(part, item.getValue(column));
    };
    for (Widget* child : *row) show(child);
    for (int i = 0; i < row->getTemplateCount(); ++i) show(row->getTemplateWidget(i));
}

void Listbox::fireSelectedNothing() {
    if (!eventSelected) return;
    // An empty item tells handlers that nothing is selected. It lives only for this call, so they
    // must not keep a reference to it.
    ListItem nothing;
    eventSelected(this, nothing);
}

// ---- selection ----

void Listbox::selectItem(unsigned index, bool notify) {
    if (index < getItemCount()) {
        if (isItemSelected(index)) return;
        if (!m_multiSelect) m_selection.clear();
        ItemList::selectItem((int)index);
        if (notify && eventSelected && index < getItemCount()) eventSelected(this, getItem(index));
    } else {
        // An index past the end, such as -1 converted to unsigned, clears the selection. The event
        // then fires even if nothing was selected.
        clearSelection();
        if (notify) fireSelectedNothing();
    }
}

void Listbox::itemsChanged() {
    // The range comes first because updateRows reads the scroll value. The refill is forced since
    // the same index may now hold another item.
    updateScrollRange();
    updateRows(true);
}

void Listbox::selectionChanged(ItemList* source) {
    if (source == this) updateRows(false);
}

// ---- widget operations ----

void Listbox::setSize(int width, int height) {
    Widget::setSize(width, height);
    updateScrollRange();
    updateRows(false);
}

void Listbox::onScroll(Scrollbar*, int) { updateRows(false); }

int Listbox::getRowState(const Rect& row, int index) const {
    int state = getState() & 3;
    // These states belong to the whole list; only the row under the pointer keeps them. Selection
    // adds 4, so state 1 becomes 5.
    if ((state == 1 || state == 2) && m_root) {
        const Point p = getTransform().toLocal(m_root->getMousePosition());
        if (!row.contains(p)) state = 0;
    }
    return isItemSelected(index) ? state + 4 : state;
}

void Listbox::draw() {
    if (!isVisible()) return;
    drawSkin();
    Renderer* r = m_root ? m_root->getRenderer() : nullptr;
    if (r && !m_itemTemplate && getItemCount() && m_skin) {
        r->pushClip(m_rect);
        r->setTransform(m_client->getTransform());
        const int scroll = getScroll();
        const int width = getSize().x, height = getSize().y;
        // Text rows have a single column, so the row number is also the item index.
        for (int row = scroll / m_rowHeight; (unsigned)row < getItemCount(); ++row) {
            const Rect rect(0, row * m_rowHeight - scroll, width, m_rowHeight);
            if (rect.y >= height) break;
            const int state = getRowState(rect, row);
            if (state & 4) {
                const unsigned fore = (unsigned)m_skin->getState(4).foreColour;
                r->drawRect(rect, (int)((fore & 0xffffffu) | 0x30000000u));
            }
            if (const char* text = getItem(row).getText(0)) r->drawText(rect.position(), text, -1, m_skin, state);
        }
        if (m_parent) r->setTransform(m_parent->getTransform());
        r->popClip();
    }
    drawChildren();
}

void Listbox::onMouseButton(const Point& local, int pressed, int released) {
    if (pressed == 1) {
        if (ListItem* item = getItemAt(local)) {
            // The index is copied because handlers may change the items, after which the pointer
            // could no longer be relied on.
            const int index = item->getIndex();
            if (!isItemSelected(index)) {
                const int modifiers = m_root ? m_root->getKeyModifiers() : 0;
                if (!(m_multiSelect && modifiers == 2)) m_selection.clear();
                selectItem((unsigned)index, false);
                // Handlers may change the items: look the item up again each time
                if (eventSelected && (unsigned)index < getItemCount()) eventSelected(this, getItem(index));
            } else if (m_multiSelect) {
                // With multiple selection, pressing a selected item deselects it whatever the
                // modifiers, and eventSelected is not fired here. With single selection it stays
                // selected and only eventClicked follows.
                deselectItem(index);
            }
            if (eventClicked && (unsigned)index < getItemCount()) eventClicked(this, getItem(index));
        } else if (!m_multiSelect) {
            const bool had = !m_selection.empty();
            clearSelection();
            if (had) fireSelectedNothing();
        }
    }
    Widget::onMouseButton(local, pressed, released);
}

bool Listbox::onMouseWheel(int amount) {
    if (m_scrollbar) setScrollValue(m_scrollbar, getScroll() - amount * scrollStep(m_scrollbar));
    if (eventMouseWheel) eventMouseWheel(this, amount);
    return m_scrollbar != nullptr;
}

void Listbox::copyData(const Widget* source) {
    if (const Listbox* list = cast<Listbox>(source)) {
        for (unsigned i = 0; i < list->getItemCount(); ++i) addItem(list->getItem(i));
        m_multiSelect = list->m_multiSelect;
    }
}

void Listbox::initialise(Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    m_scrollbar = findScrollbar(this);
    if (m_scrollbar) m_scrollbar->eventChanged.bind(this, &Listbox::onScroll);
    if (m_client != this) m_client->setTangible(2);
    readProperty(properties, getTypeName(), "multi", m_multiSelect);
    Widget* found = findWidget("_item");
    if (!found) found = findTemplateWidget("_item");
    if (found && !m_itemTemplate) {
        found->setVisible(false);
        // At least 1, because the row height is a divisor in the hit test and the row layout.
        m_rowHeight = std::max(1, found->getSize().y);
        m_columnWidth = (found->getAnchor() & 15) == STRETCH ? 0 : found->getSize().x;
        // The template has to sit in the client. One found elsewhere is copied there and the
        // original stays hidden; if cloning fails, the original is used.
        if (found->getParent(true) != m_client) {
            Widget* copy = found->clone();
            if (copy) {
                copy->clearTemplateChild();
                copy->setVisible(false);
                add(copy);
                found = copy;
            }
        }
        m_itemTemplate = found;
        bindEvents(found);
    } else if (!found && !m_itemTemplate && m_skin && m_skin->getFont()) {
        // A font reporting no height still leaves rows one pixel high
        m_rowHeight = std::max(1, m_skin->getFont()->getLineHeight((float)m_skin->getFontSize()));
        m_columnWidth = 0;
    }
    // Items are read after the geometry and template are set, because itemsChanged depends on
    // both.
    ItemList::initialise(properties);
    updateScrollRange();
}

} // namespace gui

namespace gui {

void Listbox::setWidgetValue(Widget* widget, const Any& value) {
    if (value.isEmpty()) return;
    if (Checkbox* box = cast<Checkbox>(widget)) {
        box->setChecked(value.get<bool>(false));
        return;
    }
    // Text reaches labels, text boxes and images only; for any other widget it is dropped. In
    // turn, a value that is not text leaves a label or text box unchanged.
    if (const base::String* text = value.cast<base::String>()) {
        if (Label* label = cast<Label>(widget))
            label->setCaption(text->c_str());
        else if (Textbox* box = cast<Textbox>(widget))
            box->setText(text->c_str());
        else if (Image* image = cast<Image>(widget))
            image->setImage(text->c_str());
        return;
    }
    if (Image* image = cast<Image>(widget))
        image->setImage(value.get<int>(-1));
    else if (Spinbox* spin = cast<Spinbox>(widget))
        spin->setValue(value.get<int>(0), false);
    else if (SpinboxFloat* spin = cast<SpinboxFloat>(widget))
        spin->setValue(value.get<float>(0), false);
}

void Listbox::onRowPressed(Button* button) { storeValue(button, true); }
void Listbox::onRowChecked(Button* box) { storeValue(box, box->isSelected()); }
void Listbox::onRowSpin(Spinbox* spin, int value) { storeValue(spin, value); }
void Listbox::onRowSpinFloat(SpinboxFloat* spin, float value) { storeValue(spin, value); }
void Listbox::onRowTextSubmit(Textbox* box) {
    // Nothing is stored here: moving the focus away leaves that to onRowTextLostFocus.
    if (Widget* parent = box->getParent(true)) parent->setFocus();
}
void Listbox::onRowTextFocus(Widget* box) {
    const int index = getItemIndex(box);
    if (index >= 0) selectItem((unsigned)index, true);
}
void Listbox::onRowTextLostFocus(Widget* widget) {
    Textbox* box = cast<Textbox>(widget);
    if (!box) return;
    storeText(box, box->getText());
    box->select(0, 0, false);
}

void Listbox::bindEvents(Widget* widget) {
    // Checkbox is tested before Button so that a box stores its checked state, and not the plain
    // true of a button press.
    if (Checkbox* box = cast<Checkbox>(widget))
        box->eventChanged.bind(this, &Listbox::onRowChecked);
    else if (Button* button = cast<Button>(widget))
        button->eventPressed.bind(this, &Listbox::onRowPressed);
    else if (Spinbox* spin = cast<Spinbox>(widget))
        spin->eventChanged.bind(this, &Listbox::onRowSpin);
    else if (SpinboxFloat* spin = cast<SpinboxFloat>(widget))
        spin->eventChanged.bind(this, &Listbox::onRowSpinFloat);
    else if (Textbox* box = cast<Textbox>(widget)) {
        box->eventSubmit.bind(this, &Listbox::onRowTextSubmit);
        box->eventGainedFocus.bind(this, &Listbox::onRowTextFocus);
        box->eventLostFocus.bind(this, &Listbox::onRowTextLostFocus);
    }
    for (Widget* child : *widget) bindEvents(child);
    // Template parts are followed only in plain widgets. Those of a control such as a spin box are
    // its own inner workings, not parts of the row.
    if (widget->getType() == Widget::staticType())
        for (int i = 0; i < widget->getTemplateCount(); ++i) bindEvents(widget->getTemplateWidget(i));
}

template<class T> void Listbox::storeValue(Widget* widget, const T& value) {
    const int index = getItemIndex(widget);
    if (index < 0 || (unsigned)index >= getItemCount()) return;
    ListItem& item = getItem(index);
    // With eventUpdateItem set, the handler decides how items map to widgets, so nothing is stored
    // for it and only eventItemEdited reports the edit.
    if (!eventUpdateItem) {
        const int column = getColumn(widget);
        if (column >= 0) item.setValue((unsigned)column, value);
    }
    if (eventItemEdited) eventItemEdited(this, item, widget);
}

// Wrapped so that the item holds a base::String, the type setWidgetValue looks for when it fills a
// row.
void Listbox::storeText(Widget* widget, const char* text) { storeValue(widget, base::String(text)); }

} // namespace gui
