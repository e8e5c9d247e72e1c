/*
 * Checks colour packing, hue conversion, bounding boxes and rays. Tables pair inputs with expected
 * results, conversions are also run backwards, and seeded random colours cover what the tables
 * leave out. The box checks build on one another, so their order matters. Converted colours are
 * compared through near, while packed integers, box corners and ray values must match exactly.
 */
#include "maths_helpers.h"
#include <limits>
#include <random>

namespace {

// The named colours are constants: usable while other statics are built.
const Colour staticOrange = Colour::orange;

TEST(Colour, PackedConstructorsIgnoreTheTopByte) {
    EXPECT_TRUE(near(Colour(0xFF8000), Colour(1, 128 / 255.f, 0, 1)));
    EXPECT_TRUE(near(Colour(0x12FF8000), Colour(1, 128 / 255.f, 0, 1)));
    EXPECT_TRUE(near(Colour(0x123456u, 0.25f), Colour(0x12 / 255.f, 0x34 / 255.f, 0x56 / 255.f, 0.25f)));
    EXPECT_TRUE(near(staticOrange, Colour(1, 0.5f, 0, 1)));
    EXPECT_TRUE(near(Colour(), Colour::black));
}

// Each channel is scaled by 255 and cut, not rounded: 0.999 gives 254.745 and so 0xFE, 0.004 gives
// 1.02 and so 1, 0.0039 gives 0.9945 and so 0. NaN packs as 0, like a negative channel.
TEST(Colour, PackingTruncatesAndKeepsChannelsInTheirBytes) {
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Colour c;
        unsigned rgb, argb;
    };
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, 0xFF7F00u, 0xFFFF7F00u}, // 127.5 truncates to 127
        {{0.2f, 0.4f, 0.6f, 0.5f}, 0x336699u, 0x7F336699u},
        {{1, 1, 1, 1}, 0xFFFFFFu, 0xFFFFFFFFu},
        {{0, 0, 0, 0}, 0u, 0u},
        {{0.999f, 0.004f, 0.0039f, 0.998f}, 0xFE0100u, 0xFEFE0100u},
        // Out of range channels saturate instead of spilling into the
        // neighbouring byte or the sign bit.
        {{2, 0, 0, 1}, 0xFF0000u, 0xFFFF0000u},
        {{0, -0.5f, 1, 3}, 0x0000FFu, 0xFF0000FFu},
        {{NaN, 1, 0, -1}, 0x00FF00u, 0x0000FF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c);
        EXPECT_EQ(c.c.toRGB(), c.rgb);
        EXPECT_EQ(c.c.toARGB(), c.argb);
    }
    // Packing and unpacking round-trip every byte value.
    for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(Colour(int(v << 16 | v << 8 | v)).toRGB(), v << 16 | v << 8 | v);
}

TEST(Colour, HSVTables) {
    struct Case {
        Colour rgb;
        vec3 hsv;
    };
    // Hue is a fraction of a full turn. For magenta, green minus blue over the range is -1, a raw
    // hue of -1/6 that becomes 5/6. Greys have no hue of their own and must give 0.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 1, 1}},
        {{0, 0, 1, 1}, {2 / 3.f, 1, 1}},
        {{0, 1, 0, 1}, {1 / 3.f, 1, 1}},
        {{1, 1, 0, 1}, {1 / 6.f, 1, 1}},
        {{1, 0, 1, 1}, {5 / 6.f, 1, 1}}, // negative raw hue wraps
        {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.5f}},
        {{0, 0, 0, 1}, {0, 0, 0}},
        {{0.5f, 0.25f, 0.25f, 1}, {0, 0.5f, 0.5f}},
        {{0.25f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb);
        EXPECT_TRUE(near(c.rgb.toHSV(), c.hsv));
        EXPECT_TRUE(near(Colour::fromHSV(c.hsv.x, c.hsv.y, c.hsv.z, 1), c.rgb));
    }

    struct Sector {
        float h;
        Colour expected;
    };
    // A sector spans 1/6 of a turn, so the odd twelfths fall in the middle of one, where the
    // changing channel is 0.5. Other hues wrap by whole turns: -0.25 equals 9/12 and 2.25 equals
    // 3/12. In float, 1 - 1e-9 rounds to exactly 1.
    const Sector sectors[] = {
        {1 / 12.f, {1, 0.5f, 0, 0.5f}},
        {3 / 12.f, {0.5f, 1, 0, 0.5f}},
        {5 / 12.f, {0, 1, 0.5f, 0.5f}},
        {7 / 12.f, {0, 0.5f, 1, 0.5f}},
        {9 / 12.f, {0.5f, 0, 1, 0.5f}},
        {11 / 12.f, {1, 0, 0.5f, 0.5f}},
        {1.f, {1, 0, 0, 0.5f}},
        {-0.25f, {0.5f, 0, 1, 0.5f}},
        {2.25f, {0.5f, 1, 0, 0.5f}},
        // A hue just below 0 wraps to just below 1, which must stay red
        // rather than fall into a seventh sector.
        {-1e-9f, {1, 0, 0, 0.5f}},
        {std::numeric_limits<float>::quiet_NaN(), {1, 0, 0, 0.5f}},
    };
    for (const Sector& s : sectors) {
        SCOPED_TRACE(s.h);
        EXPECT_TRUE(near(Colour::fromHSV(s.h, 1, 1, 0.5f), s.expected));
    }
    EXPECT_TRUE(near(Colour::fromHSV(0.3f, 0, 0.4f, 0.7f), Colour(0.4f, 0.4f, 0.4f, 0.7f)));
    // A negative saturation counts as 0 and gives grey, whatever the hue.
    EXPECT_TRUE(near(Colour::fromHSV(0.3f, -1, 0.4f, 0.7f), Colour(0.4f, 0.4f, 0.4f, 0.7f)));

    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(0, 1);
    for (int n = 0; n < 500; ++n) {
        Colour c(u(rng), u(rng), u(rng), 1);
        vec3 hsv = c.toHSV();
        EXPECT_TRUE(hsv.x >= 0 && hsv.x < 1) << hsv;
        EXPECT_TRUE(near(Colour::fromHSV(hsv.x, hsv.y, hsv.z, 1), c, 1e-5f));
    }
}

// A default box is the single point at the origin, so the first include stretches it from there.
// After reset the first include sets both corners to its point.
TEST(BoundingBox, DefaultBoxKeepsTheOriginResetBoxDoesNot) {
    BoundingBox def;
    def.include(vec3(1, 1, 1));
    EXPECT_EQ(def.min, vec3(0, 0, 0));
    EXPECT_EQ(def.max, vec3(1, 1, 1));

    BoundingBox empty;
    empty.reset();
    EXPECT_FALSE(empty.isValid());
    BoundingBox b = empty;
    b.include(vec3(1, 1, 1));
    EXPECT_EQ(b.min, vec3(1, 1, 1));
    EXPECT_EQ(b.max, vec3(1, 1, 1));
    b.include(vec3(-1, 5, 0));
    EXPECT_EQ(b.min, vec3(-1, 1, 0));
    EXPECT_EQ(b.max, vec3(1, 5, 1));
    EXPECT_EQ(b.size(), vec3(2, 4, 1));
    EXPECT_EQ(b.centre(), vec3(0, 3, 0.5f));

    BoundingBox before = b;
    b.addBox(empty); // an invalid box adds nothing
    EXPECT_EQ(b.min, before.min);
    EXPECT_EQ(b.max, before.max);
    b.addBox(BoundingBox(vec3(0, 0, -3), vec3(9, 1, 0)));
    EXPECT_EQ(b.min, vec3(-1, 0, -3));
    EXPECT_EQ(b.max, vec3(9, 5, 1));

    // Comparisons with NaN are false, so a check that only looked for min above max would accept
    // this box.
    BoundingBox nan(vec3(0, 0, 0), vec3(1, std::nanf(""), 1));
    EXPECT_FALSE(nan.isValid());
}

TEST(Ray, DirectionIsNormalised) {
    Ray r(vec3(1, 2, 3), vec3(0, 0, 5));
    EXPECT_EQ(r.direction, vec3(0, 0, 1));
    EXPECT_EQ(r.point(2), vec3(1, 2, 5));
    // A zero direction has no length to divide by; it must stay zero instead of becoming NaN.
    EXPECT_EQ(Ray(vec3(1, 2, 3), vec3(0, 0, 0)).direction, vec3(0, 0, 0));
}

} // namespace
