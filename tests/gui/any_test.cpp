// Values of any type carried by widgets and list items.
#include "basestring.h"
#include "gui/any.h"

#include <gtest/gtest.h>

#include <vector>

using gui::Any;

namespace {

// A value is read only as its exact type: no conversion takes place, not even between int and
// unsigned. On a mismatch, or when empty, cast gives null and get gives the caller's default.
TEST(Any, ReadsBackOnlyAsTheStoredType) {
    Any i(7);
    ASSERT_NE(i.cast<int>(), nullptr);
    EXPECT_EQ(*i.cast<int>(), 7);
    EXPECT_EQ(i.cast<float>(), nullptr);
    EXPECT_EQ(i.cast<unsigned>(), nullptr);
    EXPECT_EQ(i.get<float>(2.5f), 2.5f);
    EXPECT_TRUE(i.isType<int>());
    EXPECT_FALSE(i.isType<long>());

    Any empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isType<int>());
    EXPECT_EQ(empty.cast<int>(), nullptr);
    EXPECT_FALSE(empty.get<bool>(false));
    EXPECT_TRUE(empty.get<bool>(true));
    // A reference bound to the result of a temporary default stays valid (AddressSanitizer watches)
    const float& fallback = empty.get<float>(2.5f);
    // The Any is a temporary too and is gone after this statement, so the text can be read below
    // only because the reference extends the life of a returned value.
    const base::String& text0 = Any(base::String("held")).get<base::String>(base::String("default"));
    EXPECT_EQ(fallback, 2.5f);
    EXPECT_STREQ(text0.c_str(), "held");

    const Any text(base::String("abc"));
    ASSERT_NE(text.cast<base::String>(), nullptr);
    EXPECT_STREQ(text.cast<base::String>()->c_str(), "abc");
    // A literal is stored as a const char* pointer, not as a base::String.
    EXPECT_EQ(Any("lit").cast<const char*>() != nullptr, true);
}

TEST(Any, CopiesAreDeepAndMovesEmptyTheSource) {
    Any a(base::String("first"));
    Any b(a);
    *b.cast<base::String>() = "second";
    EXPECT_STREQ(a.cast<base::String>()->c_str(), "first");

    Any c;
    c = a;
    *a.cast<base::String>() = "changed";
    EXPECT_STREQ(c.cast<base::String>()->c_str(), "first");

    Any& self = c;
    // Self-assignment must keep the value; releasing the old content before copying would lose it.
    c = self;
    EXPECT_STREQ(c.cast<base::String>()->c_str(), "first");

    Any moved(std::move(c));
    // A moved-from Any is promised to be empty, not merely valid.
    EXPECT_TRUE(c.isEmpty());
    EXPECT_STREQ(moved.cast<base::String>()->c_str(), "first");

    moved = Any();
    EXPECT_TRUE(moved.isEmpty());

    std::vector<Any> row = {Any(1), Any(base::String("x"))};
    Any table(row);
    Any copy = table;
    (*copy.cast<std::vector<Any>>())[0] = Any(2);
    // Copying the outer Any copies the vector and each Any in it, so the 2 put into the copy
    // leaves the table's 1.
    EXPECT_EQ(*(*table.cast<std::vector<Any>>())[0].cast<int>(), 1);
}

// Types are compared before values, so 3 and 3.0f differ, and the same holds inside vectors: {1,
// 2} is not {1, 2.f}. Two empty values are equal, but empty differs from 0 whichever side it is
// on.
TEST(Any, EqualityNeedsTheSameTypeAndValue) {
    struct Case {
        Any a, b;
        bool equal;
    };
    const Case cases[] = {
        {Any(3), Any(3), true},
        {Any(3), Any(3.0f), false},
        {Any(3), Any(4), false},
        {Any(true), Any(true), true},
        {Any(1.5f), Any(1.5f), true},
        {Any(base::String()), Any(base::String("")), true},
        {Any(base::String("a")), Any(base::String("b")), false},
        {Any(), Any(), true},
        {Any(), Any(0), false},
        {Any(0), Any(), false},
        {Any(std::vector<Any>{Any(1), Any(2)}), Any(std::vector<Any>{Any(1), Any(2)}), true},
        {Any(std::vector<Any>{Any(1), Any(2)}), Any(std::vector<Any>{Any(1), Any(2.f)}), false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // The operator and equals() must give the same answer for each row.
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
        EXPECT_EQ(cases[i].a.equals(cases[i].b), cases[i].equal) << "case " << i;
    }
}

} // namespace
