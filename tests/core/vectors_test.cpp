/*
 * Checks the vector, scalar and rectangle maths against results worked out by hand. Most of the
 * tests that need many inputs keep them in a local table of cases and run each row through the
 * function, tracing or printing the row so that a failure names its input. Exact comparison is
 * used where a result must be reached without rounding, and near() or EXPECT_FLOAT_EQ where
 * rounding is acceptable. Much of the weight lies on edges: NaN, infinities, inverted bounds, the
 * ends of the int range, and rectangles of zero or negative size.
 */
#include "maths_helpers.h"
#include <limits>

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Vector, NormaliseLeavesOnlyTheExactZeroVectorAlone) {
    vec3 zero;
    EXPECT_EQ(zero.normalise(), vec3(0, 0, 0));
    EXPECT_EQ(vec3().normalised(), vec3(0, 0, 0));
    // normaliseLength() returns the length the vector had before the call, so zero gives 0, and
    // the next check shows that the vector itself was not turned into NaN by a division by that
    // length.
    EXPECT_EQ(zero.normaliseLength(), 0.f);
    EXPECT_EQ(zero, vec3(0, 0, 0));

    vec3 v(3, 4, 0);
    // The old length, sqrt(9 + 16) = 5, is returned while v is scaled in place to (3/5, 4/5, 0).
    EXPECT_FLOAT_EQ(v.normaliseLength(), 5.f);
    EXPECT_TRUE(near(v, vec3(0.6f, 0.8f, 0)));

    // No small-length threshold: a tiny vector still becomes unit length.
    vec3 tiny(1e-20f, 0, 0);
    // The square of 1e-20 is 1e-40, below the smallest normal float (about 1.2e-38), so a length
    // taken from squares held in float has lost precision here, and a cut-off on small lengths
    // would leave the vector unscaled.
    EXPECT_TRUE(near(tiny.normalised(), vec3(1, 0, 0)));
}

TEST(Vector, ComparisonsAreExact) {
    vec3 n(NaN, 0, 0);
    // NaN equals nothing, itself included, so comparing a vector with itself must still look at
    // the components; a shortcut on identity would break this.
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
    // Floats between 2 and 4 lie about 2.4e-7 apart, so 3.0000005f is stored two steps above 3: a
    // tiny difference, but enough for an exact comparison.
    EXPECT_TRUE(vec3(1, 2, 3) != vec3(1, 2, 3.0000005f));
    EXPECT_FALSE(vec4(1, 2, 3, NaN) == vec4(1, 2, 3, NaN));
}

TEST(Vector, CrossProductIsRightHanded) {
    EXPECT_EQ(vec3(1, 0, 0).cross(vec3(0, 1, 0)), vec3(0, 0, 1));
    EXPECT_EQ(vec3(0, 1, 0).cross(vec3(0, 0, 1)), vec3(1, 0, 0));
    // Swapping the operands of the first check flips the sign: x cross y is +z, y cross x is -z.
    EXPECT_EQ(vec3(0, 1, 0).cross(vec3(1, 0, 0)), vec3(0, 0, -1));
}

TEST(Vector, MoveTowardsStopsAtTheTarget) {
    struct Case {
        float step;
        vec3 expected;
    };
    // The difference is (3, 4, 0), hence length 5. Both points have z = 1, so dropping z keeps the
    // distance and one table serves the vec3 and the vec2 overloads. A step of 2.5 adds half the
    // difference: (1 + 1.5, 1 + 2, 1).
    const vec3 from(1, 1, 1), to(4, 5, 1); // distance 5
    const Case cases[] = {
        {5.f, to},                    // exactly the distance: the target itself
        {100.f, to},                  // never overshoots
        {2.5f, vec3(2.5f, 3.f, 1.f)}, // half way along the line
        {0.f, from},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        vec3 r = moveTowards(from, to, c.step);
        EXPECT_TRUE(near(r, c.expected));
        // Once the step covers the distance the result must equal the target bit for bit in value,
        // not merely lie near it, so that callers can test for arrival with ==.
        if (c.step >= 5.f) { EXPECT_EQ(r, to); }
        vec2 r2 = moveTowards(from.xy(), to.xy(), c.step);
        EXPECT_TRUE(near(vec3(r2.x, r2.y, 1), c.expected));
        if (c.step >= 5.f) { EXPECT_EQ(r2, to.xy()); }
    }
}

TEST(Vector, LerpIsUnclamped) {
    EXPECT_FLOAT_EQ(lerp(2.f, 4.f, 0.25f), 2.5f);
    // A factor past 1 extrapolates: 2 + (4 - 2) * 2 = 6. The negative factor below goes back
    // behind the start in the same way.
    EXPECT_FLOAT_EQ(lerp(2.f, 4.f, 2.f), 6.f);
    EXPECT_TRUE(near(lerp(vec3(0, 0, 0), vec3(2, 4, 6), -0.5f), vec3(-1, -2, -3)));
}

TEST(Scalar, ClampAndRangeWithNaNAndInvertedBounds) {
    EXPECT_EQ(clamp(5.f, 0.f, 1.f), 1.f);
    EXPECT_EQ(clamp(-5.f, 0.f, 1.f), 0.f);
    EXPECT_EQ(clamp(0.5f, 2.f, 1.f), 1.f); // lo > hi yields hi
    // NaN comes out as the lower bound here, unlike Range::clampToRange() below, which hands NaN
    // back.
    EXPECT_EQ(clamp(NaN, 0.25f, 1.f), 0.25f);

    Range r(1, 3);
    EXPECT_TRUE(r.inRange(1) && r.inRange(3));
    // Both ends belong to the range, so 3 is inside and 3.0001 is not; NaN is in no range.
    EXPECT_FALSE(r.inRange(3.0001f) || r.inRange(NaN));
    EXPECT_EQ(r.clampToRange(0.f), 1.f);
    EXPECT_EQ(r.clampToRange(4.f), 3.f);
    EXPECT_TRUE(std::isnan(r.clampToRange(NaN)));
    EXPECT_TRUE(r.isValid());
    // A range of one value is valid; only a minimum above the maximum is not.
    EXPECT_TRUE(Range(2, 2).isValid());
    EXPECT_FALSE(Range(2, 1).isValid());

    // A vec2 used as (min, max) answers the same way.
    vec2 v(1, 3);
    EXPECT_EQ(v.clampToRange(4.f), 3.f);
    EXPECT_FALSE(v.inRange(NaN));
}

// The conversions to int that every far place, size and count goes through:
// each value past a bound stops at it, and what holds no number becomes the
// caller's choice
TEST(Scalar, SaturatedIntStopsAtItsBounds) {
    const int64_t LAYOUT = MAX_LAYOUT_PIXELS;
    // The value and bounds are 64 bits wide so that rows can lie past the int range, while the
    // result is an int.
    struct Case {
        const char* what;
        int64_t v, low, high;
        int expected;
    };
    // Where a row steps past INT_MAX or INT_MIN, the cast comes before the addition or
    // subtraction, because the same sum in int would overflow, which is undefined.
    const Case cases[] = {
        {"within the int range", -123456789, INT_MIN, INT_MAX, -123456789},
        {"at the top", INT_MAX, INT_MIN, INT_MAX, INT_MAX},
        {"one past the top", (int64_t)INT_MAX + 1, INT_MIN, INT_MAX, INT_MAX},
        {"at the bottom", INT_MIN, INT_MIN, INT_MAX, INT_MIN},
        {"one past the bottom", (int64_t)INT_MIN - 1, INT_MIN, INT_MAX, INT_MIN},
        {"the widest", INT64_MAX, INT_MIN, INT_MAX, INT_MAX},
        {"the widest negative", INT64_MIN, INT_MIN, INT_MAX, INT_MIN},
        {"a layout's far side", LAYOUT + 1, -LAYOUT, LAYOUT, MAX_LAYOUT_PIXELS},
        {"a layout's near side", -LAYOUT - 1, -LAYOUT, LAYOUT, -MAX_LAYOUT_PIXELS},
        {"a layout's edge itself", -LAYOUT, -LAYOUT, LAYOUT, -MAX_LAYOUT_PIXELS},
        {"a range of its own", 10, -3, 7, 7},
        {"below a range of its own", -4, -3, 7, -3},
        {"a magnitude limit keeps INT_MIN out", INT_MIN, -INT_MAX, INT_MAX, -INT_MAX},
        {"nothing below zero", -1, 0, INT_MAX, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturatedInt(c.v, c.low, c.high), c.expected)
            << c.what << ": " << c.v << " within [" << c.low << ", " << c.high << "]";
        // Rows with the full int range also go through the one-argument form, which pins its
        // default bounds.
        if (c.low == INT_MIN && c.high == INT_MAX) { EXPECT_EQ(saturatedInt(c.v), c.expected) << c.what; }
    }
    static_assert(saturatedInt(INT64_MAX) == INT_MAX, "usable in constant expressions");
}

TEST(Scalar, TruncatedIntTruncatesWithinItsBoundsAndNaNBecomesTheGivenValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int LAYOUT = MAX_LAYOUT_PIXELS;
    // ifNaN is returned as given and is not held to low and high: with bounds of -LAYOUT and
    // LAYOUT, NaN and an ifNaN of INT_MIN still give INT_MIN.
    struct Case {
        const char* what;
        double v;
        int ifNaN, low, high;
        int expected;
    };
    // Many values sit a fraction from a bound, which double can hold exactly around 2^31:
    // 2147483646.75 truncates to 2147483646, while 2147483648.0 has no int and stops at INT_MAX.
    // Converting such a value to int before limiting it would be undefined.
    const Case cases[] = {
        // No number: the caller's value, whatever the bounds, even outside them
        {"NaN, default", nan, 0, INT_MIN, INT_MAX, 0},
        {"NaN as the least", nan, INT_MIN, INT_MIN, INT_MAX, INT_MIN},
        {"NaN as the most", nan, INT_MAX, INT_MIN, INT_MAX, INT_MAX},
        {"NaN as a value of its own", nan, 7, INT_MIN, INT_MAX, 7},
        {"NaN as -1", -nan, -1, INT_MIN, INT_MAX, -1},
        {"NaN outside narrow bounds", nan, INT_MIN, -LAYOUT, LAYOUT, INT_MIN},
        // Infinities and values past the int range stop at the bounds
        {"+inf", inf, 5, INT_MIN, INT_MAX, INT_MAX},
        {"-inf", -inf, 5, INT_MIN, INT_MAX, INT_MIN},
        {"+inf, narrow", inf, 0, -LAYOUT, LAYOUT, LAYOUT},
        {"-inf, narrow", -inf, 0, -LAYOUT, LAYOUT, -LAYOUT},
        {"the largest double", 1.7e308, 0, INT_MIN, INT_MAX, INT_MAX},
        {"at INT_MAX", 2147483647.0, 0, INT_MIN, INT_MAX, INT_MAX},
        {"just below INT_MAX", 2147483646.75, 0, INT_MIN, INT_MAX, 2147483646},
        {"2^31", 2147483648.0, 0, INT_MIN, INT_MAX, INT_MAX},
        {"at INT_MIN", -2147483648.0, 0, INT_MIN, INT_MAX, INT_MIN},
        {"just above INT_MIN", -2147483647.75, 0, INT_MIN, INT_MAX, -2147483647},
        {"past INT_MIN", -2147483649.0, 0, INT_MIN, INT_MAX, INT_MIN},
        // Truncation towards zero, not rounding, on both sides
        {"a fraction below 3", 2.999, 0, INT_MIN, INT_MAX, 2},
        {"a fraction above -3", -2.999, 0, INT_MIN, INT_MAX, -2},
        {"less than one", 0.75, 9, INT_MIN, INT_MAX, 0},
        {"less than minus one", -0.75, 9, INT_MIN, INT_MAX, 0},
        {"minus zero", -0.0, 9, INT_MIN, INT_MAX, 0},
        // A double keeps the fractions a float would round to the next int
        {"a double just below 4", 3.9999999999, 0, INT_MIN, INT_MAX, 3},
        {"a double just below 2^24", 16777215.9, 0, -LAYOUT, LAYOUT, 16777215},
        {"a double just below 2^30", 1073741823.5, 0, INT_MIN, INT_MAX, 1073741823},
        // Bounds of their own
        {"at a layout's edge", 16777216.0, 0, -LAYOUT, LAYOUT, LAYOUT},
        {"just past a layout's edge", 16777216.5, 0, -LAYOUT, LAYOUT, LAYOUT},
        {"below a floor of zero", -5.5, 3, 0, LAYOUT, 0},
        {"a fraction above a floor of zero", 0.5, 3, 0, LAYOUT, 0},
        {"past a count of 10^9", 1e12, 0, -1000000000, 1000000000, 1000000000},
        {"before a count of -10^9", -1000000001.0, 0, -1000000000, 1000000000, -1000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncatedInt(c.v, c.ifNaN, c.low, c.high), c.expected)
            << c.what << ": " << c.v << " (no number: " << c.ifNaN << ") within [" << c.low << ", " << c.high << "]";

    // Floats convert as they are: the largest, the least and their fractions
    EXPECT_EQ(truncatedInt(3.4e38f), INT_MAX);
    EXPECT_EQ(truncatedInt(-3.4e38f), INT_MIN);
    // Floats just below 2^31 are 128 apart, so this one is 2^31 - 128; it fits an int and must
    // come through unchanged instead of stopping at INT_MAX.
    EXPECT_EQ(truncatedInt(2147483520.f), 2147483520) << "the largest float below 2^31";
    EXPECT_EQ(truncatedInt(-1.5f), -1);
    EXPECT_EQ(truncatedInt(NaN, -7), -7);
}

TEST(Rect, ContainsIsHalfOpen) {
    struct Case {
        Rect rect;
        int x, y;
        bool inside;
    };
    // The near edges are inside and the far edges outside: with x = 0 and width 10, column 9 is in
    // and column 10 is out. A width of zero or less therefore holds no point, not even the
    // rectangle's own corner.
    const Case cases[] = {
        {{0, 0, 10, 10}, 0, 0, true},   {{0, 0, 10, 10}, 9, 9, true},   {{0, 0, 10, 10}, 10, 5, false},
        {{0, 0, 10, 10}, 5, 10, false}, {{0, 0, 10, 10}, -1, 5, false}, {{3, 3, 0, 5}, 3, 3, false},
        {{-5, -5, 3, 3}, -3, -3, true}, {{5, 5, -2, 4}, 4, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect << " " << c.x << "," << c.y);
        EXPECT_EQ(c.rect.contains(c.x, c.y), c.inside);
        EXPECT_EQ(c.rect.contains(Point(c.x, c.y)), c.inside);
    }
}

TEST(Rect, ContainsAndIntersectsRectangles) {
    struct Case {
        Rect a, b;
        bool contains, intersects;
    };
    // A rectangle may share the far edge of the one that contains it: 2 + 8 = 10 fits, 2 + 9 = 11
    // does not. Intersecting needs a strict overlap, so shared edges alone do not count.
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, true, true},   // itself
        {{0, 0, 10, 10}, {2, 2, 8, 8}, true, true},     // edges coincide on the far side
        {{0, 0, 10, 10}, {2, 2, 9, 8}, false, true},    // one column too wide
        {{0, 0, 10, 10}, {-1, 0, 5, 5}, false, true},   // sticks out on the left
        {{0, 0, 10, 10}, {10, 0, 5, 5}, false, false},  // touching edges do not intersect
        {{0, 0, 10, 10}, {0, 10, 5, 5}, false, false},  // touching below
        {{0, 0, 10, 10}, {9, 9, 5, 5}, false, true},    // one pixel of overlap
        {{0, 0, 10, 10}, {5, 5, 0, 0}, true, true},     // zero-sized but strictly inside
        {{0, 0, 10, 10}, {-5, -5, 5, 5}, false, false}, // corner to corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(c.a.contains(c.b), c.contains);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        // Intersecting must not depend on the order of the two, whereas contains() is asked one
        // way only.
        EXPECT_EQ(c.b.intersects(c.a), c.intersects);
    }
}

TEST(Rect, IntersectClipsToTheOverlap) {
    struct Case {
        Rect a, b, expected;
    };
    // The overlap runs from the larger near edge to the smaller far edge. For (0, 0, 10, 10) and
    // (20, 20, 5, 5) that is from 20 to 10, hence a size of -10, so a caller has to check the size
    // before using the result.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{5, 5, 10, 10}, {0, 0, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, -5, 3, 30}, {2, 0, 3, 10}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, -10, -10}}, // no overlap: negative size, no other test
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " & " << c.b);
        EXPECT_EQ(c.a & c.b, c.expected);
        Rect inPlace = c.a;
        inPlace.intersect(c.b);
        EXPECT_EQ(inPlace, c.expected);
    }
}

TEST(Rect, IncludeGrowsToCoverPixelsAndRectangles) {
    struct PixelCase {
        Rect start;
        Point p;
        Rect expected;
    };
    // A pixel covers one unit, so the far edge moves to its coordinate plus one: including x = 15
    // in columns 10 to 14 gives width 16 - 10 = 6. Growing towards the near side keeps the far
    // edge: including x = 2 gives width 15 - 2 = 13.
    const PixelCase pixels[] = {
        {{0, 0, 0, 0}, {5, 7}, {0, 0, 6, 8}}, // the origin stays inside: there is no empty rectangle
        {{10, 10, 5, 5}, {2, 3}, {2, 3, 13, 12}},   {{10, 10, 5, 5}, {14, 14}, {10, 10, 5, 5}},
        {{10, 10, 5, 5}, {15, 12}, {10, 10, 6, 5}}, {{10, 10, 5, 5}, {12, 30}, {10, 10, 5, 21}},
    };
    for (const PixelCase& c : pixels) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.p.x << "," << c.p.y);
        Rect r = c.start;
        EXPECT_EQ(r.include(c.p), c.expected);
        EXPECT_TRUE(r.contains(c.p));
    }

    struct RectCase {
        Rect start, other, expected;
    };
    // The result spans both rectangles: far edges 15 and 12 + 10 = 22 give width 22 - 10 = 12. An
    // added rectangle without a positive width and height is ignored, even where its position lies
    // outside the start.
    const RectCase rects[] = {
        {{10, 10, 5, 5}, {0, 0, 2, 2}, {0, 0, 15, 15}},
        {{10, 10, 5, 5}, {12, 12, 10, 1}, {10, 10, 12, 5}},
        {{10, 10, 5, 5}, {0, 0, 0, 20}, {10, 10, 5, 5}}, // zero width changes nothing
        {{10, 10, 5, 5}, {0, 0, 20, -1}, {10, 10, 5, 5}},
    };
    for (const RectCase& c : rects) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.other);
        Rect r = c.start;
        EXPECT_EQ(r.include(c.other), c.expected);
    }
}

TEST(Rect, PositionAndSizeAreViewsIntoTheRectangle) {
    Rect r(1, 2, 3, 4);
    EXPECT_EQ(r.position(), Point(1, 2));
    EXPECT_EQ(r.size(), Point(3, 4));
    // Both accessors refer to the rectangle's own fields, so assigning to position() sets x and y,
    // and size().x sets the width; returning copies would leave r unchanged.
    r.position() = Point(7, 8);
    r.size().x = 20;
    EXPECT_EQ(r, Rect(7, 8, 20, 4));
    // The corner is position plus size, (7 + 20, 8 + 4), which lies one past the last pixel
    // inside.
    EXPECT_EQ(r.bottomRight(), Point(27, 12));
}

} // namespace
