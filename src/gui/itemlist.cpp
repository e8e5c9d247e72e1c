/*
 * Keeps rows of values that several lists can use at once, with a separate selection for each
 * list. The rows and the member pointers sit in one shared block. An edit changes the rows, then
 * corrects the row numbers and the selections of all members, and only then calls the hooks, so
 * that a hook sees indices that fit the rows. Between edits a row's m_index equals its place,
 * which sortItems relies on. Row edits call itemsChanged alone, even when a selection shrinks.
 */
#include "gui/itemlist.h"

#include "gui/properties.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gui {

// ---- items ----

const Any& ListItem::getValue(unsigned column) const {
    static const Any empty;
    return column < m_values.size() ? m_values[column] : empty;
}

const char* ListItem::getText(unsigned column) const {
    const Any& v = getValue(column);
    if (const base::String* s = v.cast<base::String>()) return s->empty() ? nullptr : s->str();
    if (const char* const* t = v.cast<const char*>()) return *t;
    return nullptr;
}

void ListItem::setValue(unsigned column, const Any& value) {
    // Columns skipped on the way become empty values: setting column 3 of a one-column row makes
    // it 4 wide, with 1 and 2 empty.
    if (column >= m_values.size()) m_values.resize(column + 1);
    m_values[column] = value;
}

// ---- the list ----

ItemList::ItemList() : m_shared(std::make_shared<Shared>()) { m_shared->members.push_back(this); }

// The derived part is gone by now, so leaving must not call the hooks: a list
// box's rows would be touched after they were deleted.
ItemList::~ItemList() { leave(false); }

ListItem& ItemList::getItem(unsigned index) { return m_shared->items.at(index); }
const ListItem& ItemList::getItem(unsigned index) const { return m_shared->items.at(index); }

std::vector<ItemList*> ItemList::members() {
    if (!m_shared) return {};
    // A copy: a hook may make a member leave the group
    return m_shared->members;
}

void ItemList::notifyItemsChanged() {
    for (ItemList* list : members()) list->itemsChanged();
}

void ItemList::notifySelectionChanged() {
    for (ItemList* list : members()) list->selectionChanged(this);
}

// The returned reference lasts only until the rows move; another addition may reallocate their
// storage.
ListItem& ItemList::addItem(const ListItem& item) {
    std::vector<ListItem>& items = m_shared->items;
    items.push_back(item);
    items.back().m_index = (int)items.size() - 1;
    notifyItemsChanged();
    return m_shared->items.back();
}

// An index outside the rows appends. Selected rows from index on move up with their items:
// inserting at 2 turns a selection of 1 and 3 into 1 and 4.
void ItemList::insertItem(int index, const ListItem& item) {
    std::vector<ListItem>& items = m_shared->items;
    if (index < 0 || (size_t)index >= items.size()) {
        addItem(item);
        return;
    }
    items.insert(items.begin() + index, item);
    renumberItems(index);
    for (ItemList* list : m_shared->members)
        for (unsigned& s : list->m_selection)
            if (s >= (unsigned)index) ++s;
    notifyItemsChanged();
}

// The removed row has to leave the selection before the others move down. With 3 and 4 selected
// and row 3 removed, 3 is erased and 4 becomes 3; moving first would leave two entries of 3 or
// less to tell apart.
void ItemList::removeFromSelection(unsigned index) {
    auto it = std::find(m_selection.begin(), m_selection.end(), index);
    if (it != m_selection.end()) m_selection.erase(it);
    for (unsigned& s : m_selection)
        if (s > index) --s;
}

void ItemList::removeItem(int index) {
    std::vector<ListItem>& items = m_shared->items;
    if (index < 0 || (size_t)index >= items.size()) return;
    items.erase(items.begin() + index);
    renumberItems(index);
    for (ItemList* list : m_shared->members) list->removeFromSelection(index);
    notifyItemsChanged();
}

void ItemList::clearItems() {
    m_shared->items.clear();
    for (ItemList* list : m_shared->members) list->m_selection.clear();
    notifyItemsChanged();
}

void ItemList::renumberItems(unsigned start) {
    std::vector<ListItem>& items = m_shared->items;
    for (size_t i = start; i < items.size(); ++i) items[i].m_index = (int)i;
}

ListItem* ItemList::findItem(const char* text) {
    return const_cast<ListItem*>(static_cast<const ItemList*>(this)->findItem(text));
}

// A null text searches as an empty one, and rows with no text in column 0 match it.
const ListItem* ItemList::findItem(const char* text) const {
    if (!text) text = "";
    for (const ListItem& item : m_shared->items) {
        const char* t = item.getText(0);
        if (strcmp(t ? t : "", text) == 0) return &item;
    }
    return nullptr;
}

ListItem* ItemList::findItemByValue(const Any& value, unsigned column) {
    for (ListItem& item : m_shared->items)
        if (item.getValue(column) == value) return &item;
    return nullptr;
}

// Case folding by masking bit 5 of every byte: ASCII letters meet their
// capitals (so do some punctuation pairs). The end is found on the unmasked
// text, since a space masks to the terminator's value.
static int compareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // When one text ends first it sorts first, as "ab" before "ABC".
        if (!*a || !*b) return *a ? 1 : (*b ? -1 : 0);
        const unsigned ca = (unsigned char)*a & 0xdf, cb = (unsigned char)*b & 0xdf;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

// Rows without text sort as empty ones. std::sort isn't stable, so rows that compare equal may
// change places.
void ItemList::sortItems(unsigned flags) {
    std::vector<ListItem>& items = m_shared->items;
    const int sign = (flags & 1) ? -1 : 1;
    const bool fold = flags & 2;
    std::sort(items.begin(), items.end(), [sign, fold](const ListItem& a, const ListItem& b) {
        const char* ta = a.getText(0);
        const char* tb = b.getText(0);
        ta = ta ? ta : "";
        tb = tb ? tb : "";
        const int c = fold ? compareFolded(ta, tb) : strcmp(ta, tb);
        return c * sign < 0;
    });
    // Selections name items, not places: follow each item to its new place
    std::vector<unsigned> newIndex(items.size());
    // m_index still holds each row's old place here, so renumbering has to wait. Sorting c, a, b
    // gives rows with the old places 1, 2, 0; newIndex becomes 2, 0, 1, and a selected c moves
    // from 0 to 2.
    for (size_t i = 0; i < items.size(); ++i) newIndex[items[i].m_index] = (unsigned)i;
    for (ItemList* list : m_shared->members)
        for (unsigned& s : list->m_selection) s = newIndex[s];
    renumberItems(0);
    notifyItemsChanged();
}

// Adds to the selection instead of replacing it. A row already selected isn't entered twice, but
// the hooks are still called.
void ItemList::selectItem(int index) {
    if (index < 0 || (unsigned)index >= getItemCount()) return;
    if (std::find(m_selection.begin(), m_selection.end(), (unsigned)index) == m_selection.end())
        m_selection.push_back(index);
    notifySelectionChanged();
}

void ItemList::deselectItem(int index) {
    auto it = std::find(m_selection.begin(), m_selection.end(), (unsigned)index);
    if (index < 0 || it == m_selection.end()) return;
    m_selection.erase(it);
    notifySelectionChanged();
}

void ItemList::clearSelection() {
    m_selection.clear();
    notifySelectionChanged();
}

bool ItemList::isItemSelected(unsigned index) const {
    return index < getItemCount() && std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end();
}

// The earliest selected of the rows still selected, which need not be the one with the lowest
// index.
ListItem* ItemList::getSelectedItem() { return m_selection.empty() ? nullptr : &m_shared->items[m_selection[0]]; }

void ItemList::shareItems(ItemList* source) {
    // Joining a group this list is already in, or asking for its own storage while alone, changes
    // nothing, so the rows are kept and no hook is called.
    if (source ? sharesItemsWith(source) : (!m_shared || m_shared->members.size() < 2)) return;
    m_selection.clear();
    leave(true);
    if (source) {
        m_shared = source->m_shared;
        m_shared->members.push_back(this);
    } else {
        m_shared = std::make_shared<Shared>();
        m_shared->members.push_back(this);
    }
    notifyItemsChanged();
    notifySelectionChanged();
}

// Leaves the group; the list goes on with an empty storage of its own.
void ItemList::releaseItems() {
    leave(true);
    m_shared = std::make_shared<Shared>();
    m_shared->members.push_back(this);
}

void ItemList::leave(bool notify) {
    if (!m_shared) return;
    std::vector<ItemList*>& list = m_shared->members;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.empty()) {
        m_selection.clear();
        if (notify && !m_shared->items.empty()) {
            // The last member hears of the items going, as from clearItems
            list.push_back(this);
            clearItems();
            list.clear();
        }
    }
    // Gives up this list's hold on the rows, which are freed with the last holder. shareItems and
    // releaseItems give m_shared a new block straight afterwards.
    m_shared.reset();
}

// The property is the last index, so a count of 2 reads the keys 0, 1 and 2. A missing key still
// adds a row with empty text, which keeps later rows in step with their keys.
void ItemList::initialise(const PropertyMap& properties) {
    int last = -1;
    if (!readProperty(properties, "item list", "count", last)) return;
    if (last >= MAX_INITIAL_ITEMS) {
        // The first items are read: a warning, not a fault of the file
        printf("Warning: Item count %lld too large, only %d items read\n", (long long)last + 1, MAX_INITIAL_ITEMS);
        last = MAX_INITIAL_ITEMS - 1;
    }
    char key[16];
    for (int i = 0; i <= last; ++i) {
        snprintf(key, sizeof key, "%d", i);
        const char* text = properties.get(key);
        addItem(text ? text : "");
    }
}

} // namespace gui
