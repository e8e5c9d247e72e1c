/*
 * Checks how script values become Value, Gradient and Curve objects, how these evaluate and how
 * they are written back. The shape of the script value picks the form of a Value: a number is
 * constant, a pair in round brackets random, a list of two numbers linear and the other lists a
 * curve. The round trips compare the object read first with the one read from its written form.
 */
#include "helpers.h"
#include "particle/value.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace particle;

TEST(ParticleValue, ReadsEachFormAndEvaluatesIt) {
    struct Case {
        const char* text;
        int form;
        float input, expected;
    };
    // A linear form runs on past 1: [2, 5] at 2 gives 2 + 3 * 2 = 8. A curve holds its end values
    // instead, so [1, 2, 3] gives 1 at 0 and 3 at 9. Input that is not a number, pair or list
    // reads as the constant 0.
    const Case cases[] = {
        {"3", Value::CONSTANT, 100, 3},
        {"[2, 5]", Value::LINEAR, 0, 2},
        {"[2, 5]", Value::LINEAR, 0.5f, 3.5f},
        {"[2, 5]", Value::LINEAR, 2, 8}, // not clamped
        {"[1, 2, 3]", Value::CURVE, 0, 1},
        {"[1, 2, 3]", Value::CURVE, 2.5f, 2.5f},
        {"[1, 2, 3]", Value::CURVE, 9, 3},
        {"[(0, 0), (1, 10)]", Value::CURVE, -1, 0},
        {"[(0, 0), (1, 10)]", Value::CURVE, 0.5f, 5},
        {"[(0, 0), (1, 10)]", Value::CURVE, 3, 10},
        {"[(1, 5), (1, 7)]", Value::CURVE, 0, 7}, // one key, the later y
        {"[(0, 0), (0.5, 1), (1, 0), (2, 4)]", Value::CURVE, 1.5f, 2},
        {"[]", Value::CURVE, 1, 0},
        {"\"text\"", Value::CONSTANT, 1, 0},
        {"true", Value::CONSTANT, 1, 0},
        {"{ x = 1 }", Value::CONSTANT, 1, 0},
    };
    for (const Case& c : cases) {
        const Value v = readValue(scriptValue(c.text));
        EXPECT_EQ(v.getForm(), c.form) << c.text;
        EXPECT_FLOAT_EQ(v.evaluate(c.input), c.expected) << c.text << " at " << c.input;
    }
    EXPECT_EQ(readValue(scriptValue("[(1, 5), (1, 7)]")).getCurve()->getKeys().size(), 1u);
}

TEST(ParticleValue, RandomDrawsFreshNumbersInsideItsRange) {
    srand(7);
    const Value v = readValue(scriptValue("(2, 5)"));
    ASSERT_EQ(v.getForm(), Value::RANDOM);
    float low = 10, high = -10;
    for (int i = 0; i < 2000; ++i) {
        const float x = v.evaluate(0);
        ASSERT_GE(x, 2);
        ASSERT_LE(x, 5);
        low = std::min(low, x);
        high = std::max(high, x);
    }
    // If the draws are even, one in 30 falls below 2.1, so 2000 draws without one would be next to
    // impossible.
    EXPECT_LT(low, 2.1f);
    EXPECT_GT(high, 4.9f);
}

TEST(ParticleValue, CopiesOwnTheirCurves) {
    Value a = readValue(scriptValue("[(0, 0), (1, 10)]"));
    Value b = a;
    Value c;
    c = b;
    a.setConstant(1); // releases a's curve; the copies keep theirs
    EXPECT_FLOAT_EQ(b.evaluate(0.5f), 5);
    EXPECT_FLOAT_EQ(c.evaluate(0.5f), 5);
    Value d = std::move(c);
    EXPECT_FLOAT_EQ(d.evaluate(0.5f), 5);
}

TEST(ParticleValue, WritingAndReadingBackGivesAnEqualValue) {
    for (const char* text : {"3", "(2, 5)", "[1, 0]", "[(0, 0), (0.2, 1), (1, 0)]", "[4, 5, 6]"}) {
        const Value v = readValue(scriptValue(text));
        EXPECT_TRUE(readValue(writeValue(v)) == v) << text;
    }
}

TEST(ParticleGradient, KeysAndInterpolation) {
    struct Case {
        const char* text;
        float t;
        uint32_t expected;
    };
    // Half of 0xff is 127.5, which is cut to 0x7f.
    const Case cases[] = {
        {"[0x00000000, 0x000000ff]", 0.5f, 0x7f},                   // truncated per channel
        {"[0x000000ff, 0xff00ff00, 0x00000000]", 0.5f, 0xff00ff00}, // positions 0, 0.5, 1
        {"[0x000000ff, 0xff00ff00, 0x00000000]", 0.75f, 0x7f007f00},
        {"[0x11223344]", 5, 0x11223344},
        {"0x11223344", -1, 0x11223344},
        {"[[0, 0], [1, 0xffffffff]]", 0.5f, 0x7f7f7f7f},
        {"[(0, 0), (1, 200)]", 0.5f, 100},
        {"[[0, 1], [0, 2]]", 0, 2}, // a later key at one position replaces the colour
        {"\"red\"", 0.3f, 0xffffffff},
        {"[]", 0.3f, 0xffffffff},
    };
    for (const Case& c : cases) EXPECT_EQ(readGradient(scriptValue(c.text)).evaluate(c.t), c.expected) << c.text;
    // The top byte goes from 0 to 255 and gives 63.75, cut to 0x3f; the next goes from 255 to 0
    // and gives 191.25, cut to 0xbf.
    EXPECT_EQ(lerpColour(0x00ff0000, 0xff000000, 0.25f), 0x3fbf0000u);
}

TEST(ParticleGradient, WritesBackInTheShapeItReads) {
    const Gradient empty;
    const script::Variable written = writeGradient(empty);
    // An empty gradient is written as plain white, so reading it back gives one key instead of
    // none, with the same colour.
    EXPECT_EQ(written.toUInt(), 4294967295u);
    const Gradient back = readGradient(written);
    EXPECT_EQ(back.getKeys().size(), 1u);
    EXPECT_EQ(back.evaluate(0.4f), 0xffffffffu);

    for (const char* text : {"[0x10, 0x20]", "[[0, 0x10], [0.5, 0x20], [1, 0xffffffff]]", "[[0.25, 1], [0.75, 2]]"}) {
        const Gradient g = readGradient(scriptValue(text));
        EXPECT_TRUE(readGradient(writeGradient(g)) == g) << text;
    }
    EXPECT_TRUE(writeGradient(readGradient(scriptValue("[0x10, 0x20]"))).get(0u).isNumber());
}

TEST(ParticleCurve, AddPointKeepsKeysSortedAndUnique) {
    Curve c;
    EXPECT_EQ(c.addPoint(1, 1), 0);
    EXPECT_EQ(c.addPoint(3, 3), 1);
    EXPECT_EQ(c.addPoint(2, 2), 1);
    EXPECT_EQ(c.addPoint(0, 0), 0);
    // A key at x = 2 already sits at index 2, so this replaces its y instead of adding a fifth
    // key; the curve at 1.5 is then (1 + 5) / 2 = 3.
    EXPECT_EQ(c.addPoint(2, 5), 2);
    ASSERT_EQ(c.getKeys().size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(c.getKeys()[i].x, float(i));
    EXPECT_FLOAT_EQ(c.evaluate(1.5f), 3);
    EXPECT_FLOAT_EQ(Curve().evaluate(1), 0);
}
