#pragma once
// The item model of the list and combo boxes: an ordered list of rows of any
// values plus a selection of item indices. Several lists may share one item
// storage (a combo box and its drop list), each keeping its own selection;
// the storage lives as long as one member of its group does.

#include "basestring.h"
#include "gui/any.h"
#include "gui/widget.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace gui {

class ItemList;

// One row: a value per column, column 0 normally the item's text.
class ListItem {
public:
    ListItem() = default;
    ListItem(const ListItem&) = default;
    ListItem& operator=(const ListItem&) = default;

    unsigned size() const { return (unsigned)m_values.size(); }
    int getIndex() const { return m_index; }

    // An absent column reads as a shared empty value, which is why it is const.
    const Any& getValue(unsigned column) const;
    // The text of a held string or text pointer; null for an empty string or
    // any other value.
    const char* getText(unsigned column) const;

    void setValue(unsigned column, const Any& value);
    template<class T> void setValue(unsigned column, const T& value) { setValue(column, Any(value)); }
    void setText(unsigned column, const char* text) { setValue(column, Any(base::String(text))); }

private:
    friend class ItemList;
    std::vector<Any> m_values;
    int m_index = -1;
};

class ItemList {
public:
    ItemList();
    virtual ~ItemList();
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    // Hooks: after the items changed, and after the selection of source changed.
    virtual void itemsChanged() {}
    virtual void selectionChanged(ItemList*) {}

    unsigned getItemCount() const { return m_shared ? (unsigned)m_shared->items.size() : 0; }
    ListItem& getItem(unsigned index);
    const ListItem& getItem(unsigned index) const;

    // Appends an item with one text per column.
    template<class... More> ListItem& addItem(const char* text, const More*... more) {
        ListItem item;
        item.setText(0, text);
        unsigned column = 1;
        (item.setText(column++, more), ...);
        return addItem(item);
    }
    // Appends an item whose column 0 is the text, followed by the given values.
    template<class V, class... More>
    ListItem& addItem(const char* text, const V& value,
                      const More&... more) requires(!std::is_convertible_v<V, const char*>) {
        ListItem item;
        item.setText(0, text);
        item.setValue(1, Any(value));
        unsigned column = 2;
        (item.setValue(column++, Any(more)), ...);
        return addItem(item);
    }
    ListItem& addItem(const ListItem& item);
    void insertItem(int index, const ListItem& item);
    void removeItem(int index);
    void clearItems();

    ListItem* findItem(const char* text);
    const ListItem* findItem(const char* text) const;
    // The first item whose value in the column equals the given value.
    ListItem* findItemByValue(const Any& value, unsigned column = 1);

    // Flags: 1 descending, 2 ignoring case. The selection follows its items.
    void sortItems(unsigned flags);
    void renumberItems(unsigned start);

    void selectItem(int index);
    void deselectItem(int index);
    void clearSelection();
    bool isItemSelected(unsigned index) const;
    unsigned getSelectionCount() const { return (unsigned)m_selection.size(); }
    const std::vector<unsigned>& getSelection() const { return m_selection; }
    ListItem* getSelectedItem();
    // The first selected index, -1 when nothing is selected.
    int getSelectedIndex() const { return m_selection.empty() ? -1 : (int)m_selection[0]; }

    // Uses the items of source (null: a storage of its own again).
    void shareItems(ItemList* source);
    void releaseItems();
    bool sharesItemsWith(const ItemList* other) const { return other && m_shared && m_shared == other->m_shared; }

    void notifyItemsChanged();
    void notifySelectionChanged();

    // Items "0" to the number in "count" (the index of the last item).
    void initialise(const PropertyMap& properties);

    // Items read from a file stop at this many.
    static constexpr int MAX_INITIAL_ITEMS = 1 << 17;

private:
    struct Shared {
        std::vector<ListItem> items;
        std::vector<ItemList*> members; // in the order they joined
    };
    void removeFromSelection(unsigned index);
    void leave(bool notify);
    std::vector<ItemList*> members();

    std::shared_ptr<Shared> m_shared;

protected:
    // Compares pointers only: safe for a list that may already be gone.
    bool isGroupMember(const ItemList* list) const {
        return m_shared &&
               std::find(m_shared->members.begin(), m_shared->members.end(), list) != m_shared->members.end();
    }

    std::vector<unsigned> m_selection;
};

} // namespace gui
