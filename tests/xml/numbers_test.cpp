/*
 * Checks the readers that refuse a number its type or the caller's range cannot hold. The first
 * two tests run tables of texts through one template, which compares the checked reader with the
 * expected value and with the plain attribute getter. The other two cover ranges given by the
 * caller, null text, and the message and problem count for a refused attribute, with and without a
 * file being read.
 */
#include "output.h"
#include "readingfile.h"
#include "xml/numbers.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <thread>

using base::XMLElement;

namespace {

// A double holds every 32-bit int and unsigned value exactly, so one struct serves the integer and
// the real tables.
struct Case {
    const char* text;
    bool usable;
    double value; // when usable
};

// Each text is read by the checked reader and, as an attribute, by the plain
// getter of the same type: a number the checked reader takes must be the one
// the getter gives.
template<class T> void check(const Case& c, T low, T high) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    // 42 is the value of no case in the tables, so a refused read that still wrote its result
    // would show.
    T read = T(42);
    const bool usable = base::readNumber(c.text, read, low, high);
    EXPECT_EQ(usable, c.usable);
    if (!usable) {
        EXPECT_EQ(read, T(42)) << "a refused number leaves the default";
        return;
    }
    // The cast rounds the expected double to T, so 1e38 is compared as the nearest float.
    EXPECT_EQ(read, (T)c.value);
    XMLElement e("n");
    e.setAttribute("v", c.text);
    EXPECT_EQ(read, e.attribute("v", T(0))) << "the getter reads the text otherwise";
}

} // namespace

TEST(Numbers, IntegersAreReadAsTheGettersReadThemAndRefusedWhenTheyDoNotFit) {
    // A leading 0 means octal, so "017" is 1*8+7 = 15, while 0x and # mean hexadecimal. Text
    // without a leading number, such as "nan" or "", counts as a usable 0. The last accepted and
    // first refused values sit on both sides of INT_MAX and INT_MIN.
    const Case ints[] = {
        {"17", true, 17},
        {"0x1F", true, 31},
        {"017", true, 15},
        {"#ff", true, 255},
        {"#7fffffff", true, INT_MAX},
        {" -8", true, -8},
        {"1e400", true, 1}, // strtol stops at the 'e'
        {"1.9", true, 1},
        {"nan", true, 0},
        {"inf", true, 0},
        {"", true, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"#80000000", false, 0},
        {"99999999999999999999", false, 0},
        {"-99999999999999999999", false, 0},
    };
    for (const Case& c : ints) check<int>(c, INT_MIN, INT_MAX);

    // A minus sign wraps around 2^32: "-4294967295" gives 4294967296 - 4294967295 = 1.
    // "-4294967296" is refused because its magnitude is already too large.
    const Case unsignedInts[] = {
        {"4294967295", true, 4294967295.0}, {"#ffffffff", true, 4294967295.0},
        {"-1", true, 4294967295.0}, // strtoul negates in unsigned arithmetic
        {"-4294967295", true, 1},           {"1e400", true, 1},
        {"4294967296", false, 0},           {"-4294967296", false, 0},
        {"#100000000", false, 0},           {"99999999999999999999", false, 0},
    };
    for (const Case& c : unsignedInts) check<unsigned>(c, 0, UINT_MAX);
}

TEST(Numbers, RealsRefuseNaNInfinitiesAndWhatTheirTypeCannotHold) {
    const Case floats[] = {
        {"1.5", true, 1.5},   {"-2e3", true, -2000}, {"0x10", true, 16}, {"abc", true, 0},
        {"1e38", true, 1e38}, {"nan", false, 0},     {"-nan", false, 0}, {"inf", false, 0},
        {"-inf", false, 0},   {"1e400", false, 0},   {"1e39", false, 0}, {"-1e39", false, 0},
    };
    // The low bound is -FLT_MAX because FLT_MIN is the smallest positive normal float, not the
    // most negative one. FLT_MAX is about 3.4e38, so 1e38 fits and 1e39 does not.
    for (const Case& c : floats) check<float>(c, -FLT_MAX, FLT_MAX);

    // 1e39, refused as a float above, is taken here: the limit follows the type.
    const Case doubles[] = {{"1e39", true, 1e39}, {"1e308", true, 1e308}, {"1e400", false, 0}, {"nan", false, 0}};
    for (const Case& c : doubles) check<double>(c, -DBL_MAX, DBL_MAX);
}

TEST(Numbers, RangesOfTheCallerBoundEveryType) {
    int i = 0;
    // Both bounds are inclusive: 10 passes in 0 to 10 and 11 does not, just as #ff passes below
    // with a limit of 255.
    EXPECT_TRUE(base::readNumber("10", i, 0, 10));
    EXPECT_FALSE(base::readNumber("11", i, 0, 10));
    EXPECT_FALSE(base::readNumber("-1", i, 0, 10));
    unsigned u = 0;
    EXPECT_FALSE(base::readNumber("-1", u, 0, 255)) << "4294967295 is beyond 255";
    EXPECT_TRUE(base::readNumber("#ff", u, 0, 255));
    float f = 0;
    EXPECT_FALSE(base::readNumber("0.5", f, 1.f, 2.f));
    EXPECT_FALSE(base::readNumber(nullptr, i));
}

TEST(Numbers, AttributesKeepTheirDefaultAndNameTheFileWhenRefused) {
    XMLElement e("sound");
    e.setAttribute("gain", "nan");
    e.setAttribute("count", "7");
    float gain = 1.f;
    int count = 0, missing = 3;
    // Results are gathered inside the captured call and checked after it, apart from the output
    // under test.
    bool read[4] = {};
    int problems = 0;
    const std::string out = captureOutput([&] {
        // Messages name this file while the object lives, so its problem count is read before the
        // lambda ends.
        base::ReadingFile reading("data/audio.xml");
        read[0] = base::attributeNumber(e, "gain", gain);
        read[1] = base::attributeNumber(e, "count", count, 0, 255);
        read[2] = base::attributeNumber(e, "none", missing);
        // The stored 7 lies below 8, so this read is refused and count keeps the 7 from the
        // earlier read.
        read[3] = base::attributeNumber(e, "count", count, 8, 9);
        problems = reading.problems();
    });
    EXPECT_FALSE(read[0]);
    EXPECT_TRUE(read[1]);
    EXPECT_TRUE(read[2]) << "a missing attribute is no fault";
    EXPECT_FALSE(read[3]);
    EXPECT_EQ(out, "Error: data/audio.xml: sound gain='nan' is not a number it can use\n"
                   "Error: data/audio.xml: sound count='7' is not a number it can use\n");
    EXPECT_EQ(gain, 1.f);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(missing, 3);
    // Only the two refused reads count; the missing attribute does not.
    EXPECT_EQ(problems, 2);
    // Text read without a file: the message names what there is
    EXPECT_EQ(captureOutput([&] { base::attributeNumber(e, "gain", gain); }),
              "Error: sound gain='nan' is not a number it can use\n");
}
