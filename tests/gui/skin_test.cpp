// Skin state fallbacks and icon lists.
#include "gui/skin.h"

#include <gtest/gtest.h>

#include <string>

using gui::IconList;
using gui::Skin;

namespace {

// Gives state i the coordinate rectangle (i, 0, 1, 1) so copies are traceable
void define(Skin& skin, int state) { skin.setState(state, Rect(state, 0, 1, 1), Skin::Border(state), -1, -1, Point()); }

// Each case defines a few states on a fresh skin and reads all eight back. The x that define()
// stores equals the state number, so coord.x names the state a value came from.
TEST(Skin, UndefinedStatesFallBackAlongTheTable) {
    struct Case {
        std::vector<int> defined;
        // The count grows to 1, 4 or 8, just enough for the highest state defined: 2 gives 4, 5
        // gives 8.
        int count;
        int source[8]; // for each state the defined state whose values it shows
    };
    // In the {0, 1, 3, 4} row, 2 takes from 1, 5 from 4, 6 from 5 and so shows 4, and 7 from 3. In
    // the {1} row even state 0 shows 1, the only one defined.
    const Case cases[] = {
        {{0}, 1, {0, 0, 0, 0, 0, 0, 0, 0}},          {{0, 2}, 4, {0, 0, 2, 0, 0, 0, 2, 0}},
        {{1}, 4, {1, 1, 1, 1, 1, 1, 1, 1}},          {{0, 5}, 8, {0, 0, 0, 0, 0, 5, 5, 0}},
        {{0, 1, 3, 4}, 8, {0, 1, 1, 3, 4, 4, 4, 3}}, {{7}, 8, {7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        Skin skin(0);
        for (int s : c.defined) define(skin, s);
        ASSERT_EQ(skin.getStateCount(), c.count);
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(skin.getState(s).coord.x, c.source[s]) << "state " << s << " after " << c.defined.size();
    }
}

TEST(Skin, LookupFoldsSelectedStatesOfSmallSkins) {
    Skin skin(0);
    define(skin, 0);
    define(skin, 2);
    // With four states held, 6 is read as 6 - 4 = 2.
    EXPECT_EQ(skin.getState(6).coord.x, 2);
    define(skin, 5);
    ASSERT_EQ(skin.getStateCount(), 8);
    EXPECT_EQ(skin.getState(6).coord.x, 5); // now its own state, copied from selected highlight
    EXPECT_EQ(skin.getState(2).coord.x, 2);
    EXPECT_EQ(skin.getState(7).border.left, 0); // disabled came from normal
}

TEST(Skin, CopiesAndCountChanges) {
    Skin skin(0);
    define(skin, 0);
    define(skin, 6);
    skin.setFont(nullptr, 12, 3);
    skin.setImage(4);
    Skin copy(skin);
    // Redefined after the copy was made, so the copy still showing 6 rather than 9 proves that it
    // has its own states.
    skin.setState(6, Rect(9, 9, 9, 9), Skin::Border(), 1, 2, Point(1, 1));
    EXPECT_EQ(copy.getStateCount(), 8);
    EXPECT_EQ(copy.getState(6).coord.x, 6);
    EXPECT_EQ(copy.getFontSize(), 12);
    EXPECT_EQ(copy.getFontAlign(), 3);
    EXPECT_EQ(copy.getImage(), 4);

    // Shrinking keeps the larger array; a copy of the shrunk skin holds only its states
    skin.setStateCount(4);
    Skin small(skin);
    EXPECT_EQ(small.getStateCount(), 4);
    // State 6 folds to 2, which was never defined and shows normal's 0; a 9 here would mean the
    // dropped state had been carried over.
    EXPECT_EQ(small.getState(6).coord.x, 0);

    // Capture has to start before the throwing call, because the message is printed before the
    // exception leaves it.
    testing::internal::CaptureStdout();
    EXPECT_THROW(skin.setStateCount(3), int);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: count 3\n");
    EXPECT_EQ(skin.getStateCount(), 4);
}

TEST(IconList, NamesIndicesAndRanges) {
    IconList list;
    EXPECT_EQ(list.getImageIndex(), 0);
    EXPECT_EQ(list.addIcon("a", Rect(0, 0, 16, 16)), 0);
    EXPECT_EQ(list.addIcon("b", Rect(16, 0, 16, 16)), 1);
    // A repeated name is accepted as a new entry, and lookup returns the first match.
    EXPECT_EQ(list.addIcon("a", Rect(32, 0, 16, 16)), 2);
    EXPECT_EQ(list.getIconIndex("a"), 0);
    EXPECT_EQ(list.getIconIndex("B"), -1);
    EXPECT_EQ(list.getIconIndex(nullptr), -1);
    EXPECT_EQ(list.getIconName(-1), nullptr);
    EXPECT_EQ(list.getIconName(3), nullptr);
    EXPECT_EQ(list.getIconRect(3), Rect());
    EXPECT_EQ(list.getIconRect(-1), Rect());

    // Index 3 equals the count, so this checks that setting one past the end does not append.
    list.setIconRect(3, Rect(1, 1, 1, 1));
    list.setIconRect(-1, Rect(1, 1, 1, 1));
    list.setIconName(7, "x");
    EXPECT_EQ(list.getIconCount(), 3);

    // Later icons move down by one: "b" becomes 0 and the second "a" becomes 1, keeping its
    // rectangle.
    list.removeIcon(0);
    EXPECT_EQ(list.getIconIndex("a"), 1);
    EXPECT_EQ(list.getIconRect(1), Rect(32, 0, 16, 16));
    list.removeIcon(5);
    EXPECT_EQ(list.getIconCount(), 2);

    // Names are kept whole however long, so that the same text finds them
    std::string longName(100, 'n');
    int i = list.addIcon(longName.c_str(), Rect());
    EXPECT_EQ(std::string(list.getIconName(i)), longName);
    EXPECT_EQ(list.getIconIndex(longName.c_str()), i);
    EXPECT_EQ(list.getIconIndex(longName.substr(0, 63).c_str()), -1);
    list.setIconName(0, (longName + "x").c_str());
    EXPECT_EQ(std::string(list.getIconName(0)), longName + "x");
    list.clear();
    EXPECT_EQ(list.getIconCount(), 0);
}

} // namespace
