/*
 * Pins down how base::String and base::StringView behave at their edges, above all the difference
 * between an empty string with no buffer and one whose buffer holds just the NUL. str() shows that
 * difference by returning null when there is no buffer, while c_str() gives readable text either
 * way. Tables of cases are run in loops, with SCOPED_TRACE naming the row that failed. The tests
 * share no mutable state, so they can run in any order.
 */
#include "basestring.h"

#include <gtest/gtest.h>

#include <string>

using base::String;
using base::StringView;

namespace {

// The two forms of the empty string: no buffer, and a buffer holding only the NUL.
struct EmptyForm {
    const char* name;
    // A function rather than a stored String, because copying the NUL form would drop its buffer;
    // each call builds a fresh one.
    String (*make)();
    bool hasBuffer;
};
const EmptyForm emptyForms[] = {
    {"no buffer", [] { return String(); }, false},
    {"NUL buffer", [] { return String() + String(); }, true},
};

TEST(String, EmptyFormsAcrossOperations) {
    for (const EmptyForm& form : emptyForms) {
        SCOPED_TRACE(form.name);
        String s = form.make();
        EXPECT_EQ(s.str() != nullptr, form.hasBuffer);
        EXPECT_STREQ(s.c_str(), "");
        EXPECT_EQ(s.length(), 0u);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(s[0], '\0');

        EXPECT_TRUE(s == "");
        // Comparing with a null pointer tells the two forms apart, although both equal "".
        EXPECT_EQ(s == (const char*)nullptr, !form.hasBuffer);
        EXPECT_FALSE(s == "a");
        EXPECT_TRUE(s == String());
        EXPECT_TRUE(String() == s);
        EXPECT_TRUE(s == StringView());
        EXPECT_TRUE(s == StringView("", 0));

        EXPECT_TRUE(s.startsWith(""));
        EXPECT_TRUE(s.startsWith(nullptr));
        EXPECT_FALSE(s.startsWith("a"));
        EXPECT_TRUE(s.endsWith(nullptr));
        // An empty suffix needs a buffer to match, unlike an empty prefix or a null suffix, which
        // match both forms.
        EXPECT_EQ(s.endsWith(""), form.hasBuffer);
        EXPECT_FALSE(s.endsWith("a"));

        for (String joined : {s + "ab", s + String("ab"), s + StringView("abc", 2), String("ab") + s}) {
            EXPECT_STREQ(joined.str(), "ab");
        }
        EXPECT_NE((s + "").str(), nullptr); // concatenation always allocates

        // A separate string, so that s keeps its form for the copies and the move below.
        String appended = form.make();
        appended += "";
        appended += nullptr;
        EXPECT_EQ(appended.str() != nullptr, form.hasBuffer); // unchanged
        appended += "x";
        EXPECT_STREQ(appended.str(), "x");

        EXPECT_EQ(String(s).str(), nullptr); // copies drop an empty buffer
        String assigned("old");
        assigned = s;
        EXPECT_EQ(assigned.str(), nullptr);
        // The move comes last because it takes the buffer away from s; unlike a copy, it hands
        // over even a buffer holding only the NUL.
        String moved(std::move(s));
        EXPECT_EQ(moved.str() != nullptr, form.hasBuffer);
        EXPECT_EQ(s.str(), nullptr);
    }
}

// An empty result from one text or view leaves no buffer, while joining parts allocates even when
// all are empty. The zero length is cast to size_t because a plain 0 would convert equally well to
// a null second part.
TEST(String, Construction) {
    struct Case {
        const char* name;
        String s;
        const char* expected; // null: no buffer
    } cases[] = {
        {"null", String(nullptr), nullptr},
        {"empty text", String(""), nullptr},
        {"text", String("abc"), "abc"},
        {"first 2", String("abc", 2), "ab"},
        {"n past the end", String("abc", 10), "abc"},
        {"n = 0", String("abc", size_t(0)), nullptr},
        {"null with n", String(nullptr, 4), nullptr},
        {"two parts", String("ab", "cd"), "abcd"},
        {"null part", String(nullptr, "cd"), "cd"},
        {"three parts", String("a", nullptr, "c"), "ac"},
        {"empty parts allocate", String("", ""), ""},
        {"view", String(StringView(&"a/b/c"[2], 1)), "b"},
        {"empty view", String(StringView()), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null and "" are different expectations here: "" demands an allocated buffer.
        if (c.expected)
            EXPECT_STREQ(c.s.str(), c.expected);
        else
            EXPECT_EQ(c.s.str(), nullptr);
    }
}

// A null or empty affix matches at both ends, and so does one equal to the whole text; a longer
// one matches at neither.
TEST(String, PrefixesAndSuffixes) {
    struct Case {
        const char* text;
        const char* affix;
        bool starts, ends;
    } cases[] = {
        {"model.obj", ".obj", false, true}, {"model.obj", "", true, true},   {"model.obj", nullptr, true, true},
        {"obj", ".obj", false, false},      {".obj", ".obj", true, true},    {"model.obj", "model", true, false},
        {"ab", "abc", false, false},        {"model.obj", "j", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + (c.affix ? c.affix : "null"));
        String s(c.text);
        EXPECT_EQ(s.startsWith(c.affix), c.starts);
        EXPECT_EQ(s.endsWith(c.affix), c.ends);
    }
}

TEST(String, Comparison) {
    String abc("abc");
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "ab");
    EXPECT_FALSE(abc == "abcd");
    EXPECT_FALSE(abc == (const char*)nullptr);
    EXPECT_TRUE(abc == abc.str());
    EXPECT_TRUE(abc == String("ab", "c"));
    EXPECT_FALSE(abc == String("abd"));
    EXPECT_TRUE(abc == StringView("abcdef", 3));
    // The view spans "abcd", so the lengths differ although the first three characters agree.
    EXPECT_FALSE(abc == StringView("abcdef", 4));
}

TEST(String, SetFromOwnBuffer) {
    String s("textures/stone.png");
    // Skips the 9 characters of "textures/", so the text must be copied out before the old buffer
    // goes.
    s = s.str() + 9; // points into the buffer that is replaced
    EXPECT_STREQ(s.str(), "stone.png");
    s.set(s.str()); // its own start: nothing happens
    EXPECT_STREQ(s.str(), "stone.png");
    const String& same = s;
    s = same;
    EXPECT_STREQ(s.str(), "stone.png");
    s.set(s.str() + 9); // the terminating NUL: empty, without buffer
    EXPECT_EQ(s.str(), nullptr);

    String t("ab");
    // The text doubles twice, from "ab" to "abab" to "abababab".
    t += t.str();
    t = t + t;
    EXPECT_STREQ(t.str(), "abababab");
    String digits("0123456789");
    // Pointer and length pairs taken from the string's own buffer: "23", then "012", then "9".
    digits.concat(digits.str() + 2, 2, digits.str(), 3, digits.str() + 9, 1);
    EXPECT_STREQ(digits.str(), "230129");
}

TEST(String, FormatAroundTheLocalBuffer) {
    for (int length : {0, 1, 126, 127, 128, 129, 500}) {
        SCOPED_TRACE(length);
        // The tail "7:z" takes 3 characters, so length 128 needs 125 fill characters. Lengths 0
        // and 1 cannot hold the tail and are built without format().
        const std::string fill(length > 3 ? length - 3 : 0, 'x');
        const std::string expected = length > 3 ? fill + "7:z" : std::string("7:z").substr(0, length);
        String s = length > 3 ? String::format("%s%d:%c", fill.c_str(), 7, 'z') : String(expected.c_str());
        EXPECT_EQ(s.length(), expected.size());
        EXPECT_STREQ(s.c_str(), expected.c_str());
    }
    EXPECT_EQ(String::format("%s", "").str(), nullptr);
    // Every argument must be read again for the long form, not just the first.
    const std::string longText(200, 'q');
    String s = String::format("%d %s %.1f %s", 42, longText.c_str(), 2.5, "end");
    EXPECT_EQ(std::string(s.c_str()), "42 " + longText + " 2.5 end");
}

TEST(StringView, ComparisonAndSuffixes) {
    const char* path = "data/a.obj/x";
    StringView segment(path + 5, 5); // "a.obj", followed by more text
    EXPECT_EQ(segment.length(), 5u);
    EXPECT_TRUE(segment == "a.obj");
    EXPECT_FALSE(segment == "a.ob");
    EXPECT_FALSE(segment == "a.obj/");
    EXPECT_FALSE(segment == nullptr);
    EXPECT_TRUE(segment.endsWith(".obj"));
    EXPECT_TRUE(segment.endsWith(""));
    EXPECT_TRUE(segment.endsWith(nullptr));
    EXPECT_FALSE(segment.endsWith("a.obj")); // a suffix as long as the view
    EXPECT_FALSE(StringView(".obj").endsWith(".obj"));

    // All empty views behave alike, with or without a pointer behind them. Each equals null, yet
    // does not end with "", since a non-null suffix must be shorter than the view.
    for (StringView empty :
         {StringView(), StringView(nullptr), StringView(""), StringView("abc", 0), StringView(nullptr, 3)}) {
        EXPECT_TRUE(empty.empty());
        EXPECT_TRUE(empty == "");
        EXPECT_TRUE(empty == nullptr);
        EXPECT_FALSE(empty == "a");
        EXPECT_FALSE(empty.endsWith(""));
        EXPECT_TRUE(empty.endsWith(nullptr));
    }
    EXPECT_TRUE(StringView("abc").endsWith(""));
}

} // namespace
