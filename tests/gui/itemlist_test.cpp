// Item lists: item storage shared by groups, selections kept in step with
// item changes, sorting, finding and the items read from properties.
#include "gui/itemlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using gui::Any;
using gui::ItemList;
using gui::ListItem;

namespace {

// The tests build small lists, change them and compare the result with a literal string. texts()
// dumps the items in order and selection() the selected indices, so one literal covers both
// content and order. The table-driven tests start each row on a fresh list and print the row when
// it fails. For groups of lists, each Recording appends to one shared log, which shows the order
// of calls across members and is emptied between steps. texts() also checks each item's own index
// against its position, so every dump tests the numbering too.
std::string texts(const ItemList& list) {
    std::string out;
    for (unsigned i = 0; i < list.getItemCount(); ++i) {
        const char* t = list.getItem(i).getText(0);
        out += (i ? " " : "") + std::string(t ? t : "-");
        EXPECT_EQ(list.getItem(i).getIndex(), (int)i) << out;
    }
    return out;
}

// Indices come out as getSelection() holds them, in the order of selecting and not sorted: b and d
// selected in that order read "3 1" once a descending sort has moved them.
std::string selection(const ItemList& list) {
    std::string out;
    for (unsigned s : list.getSelection()) out += (out.empty() ? "" : " ") + std::to_string(s);
    return out;
}

// Logs its hook calls
class Recording : public ItemList {
public:
    // The log is borrowed and has to outlive the list, so the test declares the string before the
    // lists that write to it.
    explicit Recording(std::string* log, const char* name) : m_log(log), m_name(name) {}
    void itemsChanged() override { *m_log += m_name + ":items "; }
    // The prefix is the list being told, the name in brackets the list whose selection changed.
    // The cast is valid only while each list in the group is a Recording.
    void selectionChanged(ItemList* source) override {
        *m_log += m_name + ":sel(" + static_cast<Recording*>(source)->m_name + ") ";
    }

private:
    std::string* m_log;
    std::string m_name;
};

TEST(ItemList, ValuesOfAnItemAndItsColumns) {
    ListItem item;
    EXPECT_EQ(item.getIndex(), -1);
    EXPECT_TRUE(item.getValue(3).isEmpty());
    EXPECT_EQ(item.getText(0), nullptr);
    // Setting column 2 of an item without columns grows it to three and leaves columns 0 and 1
    // empty.
    item.setValue(2, 7);
    EXPECT_EQ(item.size(), 3u);
    EXPECT_TRUE(item.getValue(0).isEmpty());
    EXPECT_EQ(item.getValue(2).get<int>(0), 7);
    item.setText(0, "");
    EXPECT_EQ(item.getText(0), nullptr) << "an empty string has no text";
    item.setValue(1, Any("literal"));
    EXPECT_STREQ(item.getText(1), "literal");
    EXPECT_EQ(item.getText(2), nullptr) << "an int is not a text";

    ListItem copy(item);
    copy.setValue(2, 8);
    EXPECT_EQ(item.getValue(2).get<int>(0), 7) << "copies clone their values";

    ItemList list;
    // The arguments after the text fill the columns from 1 on, each with its own type.
    list.addItem("a", 1, 2.5f);
    list.addItem("b", "B");
    EXPECT_EQ(list.getItem(0).getValue(1).get<int>(0), 1);
    EXPECT_EQ(list.getItem(0).getValue(2).get<float>(0), 2.5f);
    EXPECT_STREQ(list.getItem(1).getText(1), "B");
    // The match is in column 1, and the result is the address of the stored item, not of a copy.
    EXPECT_EQ(list.findItemByValue(Any(1)), &list.getItem(0));
    EXPECT_EQ(list.findItemByValue(Any(2)), nullptr);
    EXPECT_EQ(list.findItem("b"), &list.getItem(1));
    EXPECT_EQ(list.findItem("c"), nullptr);
    list.addItem(ListItem());
    EXPECT_EQ(list.findItem(nullptr), &list.getItem(2)) << "no text counts as the empty text";
    EXPECT_THROW(list.getItem(3), std::out_of_range);
}

TEST(ItemList, SelectionFollowsInsertedRemovedAndSortedItems) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(ItemList&);
        const char* items;
        const char* selection;
    };
    // Items a b c d e with b and d selected (1 then 3)
    const Case cases[] = {
        {"remove a selected item", [](ItemList& l) { l.removeItem(1); }, "a c d e", "2"},
        {"remove before the selection", [](ItemList& l) { l.removeItem(0); }, "b c d e", "0 2"},
        {"remove out of range", [](ItemList& l) { l.removeItem(5); }, "a b c d e", "1 3"},
        {"insert before", [](ItemList& l) { l.insertItem(1, ListItem()); }, "a - b c d e", "2 4"},
        {"insert past the end appends", [](ItemList& l) { l.insertItem(9, ListItem()); }, "a b c d e -", "1 3"},
        {"sort descending", [](ItemList& l) { l.sortItems(1); }, "e d c b a", "3 1"},
        {"clear", [](ItemList& l) { l.clearItems(); }, "", ""},
    };
    for (const Case& c : cases) {
        ItemList list;
        for (const char* t : {"a", "b", "c", "d", "e"}) list.addItem(t);
        list.selectItem(1);
        list.selectItem(3);
        c.change(list);
        EXPECT_EQ(texts(list), c.items) << c.name;
        EXPECT_EQ(selection(list), c.selection) << c.name;
        // The first entry counts as the selected item, not the lowest index: after the descending
        // sort that is b at 3, although d is at 1. The cleared list has no first entry to read.
        if (list.getSelectionCount()) {
            EXPECT_EQ(list.getSelectedItem(), &list.getItem(list.getSelection()[0])) << c.name;
            EXPECT_EQ(list.getSelectedIndex(), (int)list.getSelection()[0]) << c.name;
        }
    }
}

// Bit 1 of the flags sorts descending and bit 2 ignores case. With flags 0 "B" (0x42) goes before
// "a" (0x61); with 3 both bits apply and give "c B a".
TEST(ItemList, SortsByTheFirstColumnWithCaseAndOrderFlags) {
    struct Case {
        const char* items;
        unsigned flags;
        const char* sorted;
    };
    const Case cases[] = {
        {"a B c", 0, "B a c"},       {"a B c", 1, "c a B"}, {"a B c", 2, "a B c"}, {"a B c", 3, "c B a"},
        {"ab a abc", 2, "a ab abc"},                                           // a prefix goes first
        {"- b", 0, "- b"},                                                     // no text sorts as ""
        {"b -", 1, "b -"},           {"[ a", 0, "[ a"},     {"[ a", 2, "a ["}, // folded, 'a' is 'A' (0x41), below '['
                                                                               // (0x5b)
    };
    for (const Case& c : cases) {
        ItemList list;
        std::string all = c.items;
        // Splits at spaces: "- b" gives "-" from 0 and "b" from 2, then start becomes 4, past the
        // size of 3, and the loop ends. A text with a space in it cannot be written this way,
        // hence the separate list below.
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find(' ', start);
            if (end == std::string::npos) end = all.size();
            const std::string t = all.substr(start, end - start);
            // The same sign that texts() prints for an item without text, so input and expected
            // strings read alike.
            if (t == "-")
                list.addItem(ListItem());
            else
                list.addItem(t.c_str());
            start = end + 1;
        }
        list.sortItems(c.flags);
        EXPECT_EQ(texts(list), c.sorted) << c.items << " flags " << c.flags;
    }
    // Ignoring case, a space is not taken for the end of the text
    ItemList list;
    // Added longer text first, so the sort has to move it: left unsorted, the dump would be "a b
    // a".
    list.addItem("a b");
    list.addItem("a");
    list.sortItems(2);
    EXPECT_EQ(texts(list), "a a b");
}

TEST(ItemList, SortingKeepsEachGroupMembersSelectionOnItsItems) {
    ItemList a, b;
    for (const char* t : {"c", "a", "b"}) a.addItem(t);
    b.shareItems(&a);
    a.selectItem(0); // c
    b.selectItem(2); // b
    b.selectItem(1); // a
    // Sorting through a also has to renumber b's selection: b goes from 2 to 1 and a from 1 to 0,
    // still in the order they were selected.
    a.sortItems(0);
    EXPECT_EQ(texts(a), "a b c");
    EXPECT_STREQ(a.getSelectedItem()->getText(0), "c");
    EXPECT_EQ(selection(b), "1 0");
}

TEST(ItemList, GroupsShareItemsKeepSelectionsApartAndNotifyEveryMember) {
    std::string log;
    // Held by pointers so that a member can leave the group at a chosen point.
    auto a = std::make_unique<Recording>(&log, "a");
    auto b = std::make_unique<Recording>(&log, "b");
    a->addItem("x");
    a->selectItem(0);
    log.clear();
    // b takes over a's items, while a keeps its selection; both members get both calls.
    b->shareItems(a.get());
    EXPECT_EQ(log, "a:items b:items a:sel(b) b:sel(b) ");
    EXPECT_EQ(texts(*b), "x");
    EXPECT_EQ(selection(*a), "0");
    log.clear();
    b->shareItems(a.get());
    EXPECT_EQ(log, "") << "sharing again changes nothing";

    b->addItem("y");
    EXPECT_EQ(log, "a:items b:items ");
    log.clear();
    b->selectItem(1);
    EXPECT_EQ(log, "a:sel(b) b:sel(b) ");
    EXPECT_EQ(selection(*a), "0");
    EXPECT_EQ(selection(*b), "1");
    log.clear();
    b->selectItem(7);
    b->deselectItem(0);
    EXPECT_EQ(log, "") << "out of range or not selected";
    b->clearSelection();
    EXPECT_EQ(log, "a:sel(b) b:sel(b) ");

    // Removing an item adjusts every member's selection without a selection notice
    a->selectItem(1);
    // Both members now have "y" selected at 1; removing "x" moves it to 0 for each of them.
    b->selectItem(1);
    log.clear();
    b->removeItem(0);
    EXPECT_EQ(log, "a:items b:items ");
    EXPECT_EQ(selection(*a), "0");
    EXPECT_EQ(selection(*b), "0");

    // The first member leaving keeps the items for the others
    a.reset();
    EXPECT_EQ(texts(*b), "y");
    auto c = std::make_unique<Recording>(&log, "c");
    c->shareItems(b.get());
    log.clear();
    // Sharing with null leaves the group for an empty storage of its own. Only c is told, since
    // nothing changes for b.
    c->shareItems(nullptr);
    EXPECT_EQ(texts(*c), "");
    EXPECT_EQ(texts(*b), "y");
    EXPECT_EQ(log, "c:items c:sel(c) ");
    c->addItem("own");
    EXPECT_EQ(texts(*b), "y");
    log.clear();
    b->releaseItems();
    EXPECT_EQ(log, "b:items ") << "the last member clears the items as it leaves";
    EXPECT_EQ(b->getItemCount(), 0u);
    // A list that released its items can be filled again.
    b->addItem("again");
    EXPECT_EQ(texts(*b), "again");
}

// The count is the last index read, not the number of items: "2" reads keys 0 to 2, three items.
// An index without a key still makes an item, one without text, while a missing or negative count
// reads nothing.
TEST(ItemList, ItemsFromPropertiesCountToTheLastIndex) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> properties;
        const char* items;
    };
    const Case cases[] = {
        {{{"count", "2"}, {"0", "a"}, {"1", "b"}, {"2", "c"}}, "a b c"},
        {{{"0", "a"}}, ""},
        {{{"count", "2"}, {"0", "a"}}, "a - -"},
        {{{"count", "-1"}, {"0", "a"}}, ""},
    };
    for (const Case& c : cases) {
        gui::PropertyMap map;
        for (auto& [k, v] : c.properties) map[k] = v;
        ItemList list;
        list.initialise(map);
        EXPECT_EQ(texts(list), c.items);
    }

    // Keys of six digits and more, and a count from the file that would not end
    gui::PropertyMap map;
    map["count"] = "100000";
    // Only the last key is set, so its text arrives only if the whole six-digit key is looked up.
    map["100000"] = "last";
    ItemList list;
    list.initialise(map);
    ASSERT_EQ(list.getItemCount(), 100001u);
    EXPECT_STREQ(list.getItem(100000).getText(0), "last");
    map["count"] = "2000000000";
    ItemList huge;
    // Text still buffered from earlier would otherwise end up in the capture; the flush after the
    // call brings the warning in before it is read.
    fflush(stdout);
    testing::internal::CaptureStdout();
    huge.initialise(map);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: Item count 2000000001 too large, only 131072 items read\n");
    EXPECT_EQ(huge.getItemCount(), (unsigned)ItemList::MAX_INITIAL_ITEMS);
}

} // namespace
