#include "scene/shadervars.h"
#include "camera_helpers.h"
#include <algorithm>
#include <string>

using base::ShaderVars;

namespace {

int slotOf(const ShaderVars& vars, const char* name) {
    auto it = vars.getVariables().find(name);
    return it != vars.getVariables().end() ? it->value.slot : -1;
}

TEST(ShaderVars, SettersGiveTypesSizesAndValues) {
    ShaderVars vars;
    const float floats[6] = {1, 2, 3, 4, 5, 6};
    const int ints[3] = {7, 8, 9};
    Matrix matrix;
    matrix.setTranslation(vec3(4, 5, 6));
    vars.setFloat("f", 0.5f);
    vars.setVec3("v3", vec3(1, 2, 3));
    vars.setVec4("v4", 1, 2, 3, 4);
    vars.setFloats("arr", 2, 3, floats);
    vars.setInt("i", -3);
    vars.setInts("iv", 3, 1, ints);
    vars.setSampler("tex", 5);
    vars.setMatrix("m", matrix);
    vars.setAuto("mvp", 7);

    struct Case {
        const char* name;
        int size, autoId;
        bool isInt, isSampler, isFloat;
        std::vector<float> values; // read through the typed getter
    };
    const Case cases[] = {
        {"f", 1, -1, false, false, true, {0.5f}},
        {"v3", 3, -1, false, false, true, {1, 2, 3}},
        {"v4", 4, -1, false, false, true, {1, 2, 3, 4}},
        {"arr", 6, -1, false, false, true, {1, 2, 3, 4, 5, 6}},
        {"i", 1, -1, true, false, false, {-3}},
        {"iv", 3, -1, true, false, false, {7, 8, 9}},
        {"tex", 1, -1, false, true, false, {5}},
        {"m", 16, -1, false, false, true, std::vector<float>(matrix.m, matrix.m + 16)},
        {"mvp", 0, 7, false, false, false, {}},
        {"missing", 0, -1, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vars.getSize(c.name), c.size);
        EXPECT_EQ(vars.getAutoId(c.name), c.autoId);
        EXPECT_EQ(vars.getInt(c.name) != nullptr, c.isInt);
        EXPECT_EQ(vars.getSampler(c.name) != nullptr, c.isSampler);
        EXPECT_EQ(vars.getFloat(c.name) != nullptr, c.isFloat);
        std::vector<float> got;
        if (const float* f = vars.getFloat(c.name)) got.assign(f, f + c.size);
        if (const int* i = vars.getInt(c.name)) got.assign(i, i + c.size);
        if (const int* s = vars.getSampler(c.name)) got.assign(s, s + c.size);
        EXPECT_EQ(got, c.values);
        EXPECT_EQ(vars.has(c.name), c.name != std::string("missing"));
    }
    std::vector<std::string> names;
    for (const char* n : vars.getNames()) names.push_back(n);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"arr", "f", "i", "iv", "m", "mvp", "tex", "v3", "v4"}));
}

// Slots are handed out once per variable and never reused, so a pass's
// location array stays valid while its block only grows or changes values.
TEST(ShaderVars, SlotsAndStorage) {
    ShaderVars vars;
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    vars.setFloat("first", 1);
    vars.setFloats("colour", 3, 1, a);
    EXPECT_EQ(slotOf(vars, "first"), 0);
    EXPECT_EQ(slotOf(vars, "colour"), 1);

    // The same shape again keeps the storage.
    const float* storage = vars.getFloat("colour");
    vars.setFloats("colour", 3, 1, b);
    EXPECT_EQ(vars.getFloat("colour"), storage);
    EXPECT_EQ(vars.getFloat("colour")[2], 7);

    // A new shape gets new storage but keeps the slot; so does a new type.
    vars.setFloats("colour", 4, 1, b);
    EXPECT_EQ(slotOf(vars, "colour"), 1);
    EXPECT_EQ(vars.getSize("colour"), 4);
    EXPECT_EQ(vars.getFloat("colour")[3], 8);
    vars.setInt("colour", 3);
    EXPECT_EQ(slotOf(vars, "colour"), 1);
    EXPECT_EQ(vars.getFloat("colour"), nullptr);
    EXPECT_EQ(*vars.getInt("colour"), 3);
    vars.setAuto("first", 2);
    EXPECT_EQ(slotOf(vars, "first"), 0);

    // Removing does not give the slot back; coming back takes a new one.
    vars.remove("first");
    EXPECT_FALSE(vars.has("first"));
    vars.remove("first"); // absent: nothing happens
    vars.setFloat("first", 2);
    EXPECT_EQ(slotOf(vars, "first"), 2);
    EXPECT_EQ(vars.getSlotCount(), 3);
}

// Shapes that the 8-bit size and 16-bit count cannot hold would leave the
// stored shape smaller than the values copied in.
TEST(ShaderVars, ShapesThatDoNotFitAreRefused) {
    struct Case {
        const char* name;
        int size, count;
    };
    const Case cases[] = {
        {"count past 16 bits", 1, 40000}, {"size past 8 bits", 200, 1}, {"no components", 0, 1},
        {"negative count", 2, -1},        {"no elements", 4, 0},
    };
    std::vector<float> values(40000, 1.f);
    std::vector<int> ints(40000, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderVars vars;
        vars.setFloats("f", c.size, c.count, values.data());
        vars.setInts("i", c.size, c.count, ints.data());
        EXPECT_FALSE(vars.has("f"));
        EXPECT_FALSE(vars.has("i"));
        EXPECT_EQ(vars.getSlotCount(), 0);
        // An existing variable keeps its value.
        vars.setVec2("v", 1, 2);
        vars.setFloats("v", c.size, c.count, values.data());
        EXPECT_EQ(vars.getSize("v"), 2);
        EXPECT_EQ(vars.getFloat("v")[1], 2);
    }
    // The largest shapes that fit are taken.
    ShaderVars vars;
    vars.setFloats("big", 1, 32767, values.data());
    EXPECT_EQ(vars.getSize("big"), 32767);
}

TEST(ShaderVars, CopyTakesEveryVariable) {
    ShaderVars source;
    const float arr[6] = {1, 2, 3, 4, 5, 6};
    source.setFloats("arr", 3, 2, arr);
    source.setInt("count", 4);
    source.setSampler("tex", 2);
    source.setAuto("time", 0);
    Matrix m;
    m.setTranslation(vec3(1, 2, 3));
    source.setMatrix("m", m);

    ShaderVars target;
    target.setVec4("own", 1, 2, 3, 4);
    target.setFloat("count", 9); // replaced by the int
    EXPECT_EQ(target.copy(source), 5);
    EXPECT_EQ(target.getSize("arr"), 6);
    EXPECT_EQ(target.getFloat("arr")[5], 6);
    EXPECT_NE(target.getFloat("arr"), source.getFloat("arr"));
    EXPECT_EQ(*target.getInt("count"), 4);
    EXPECT_EQ(*target.getSampler("tex"), 2);
    EXPECT_EQ(target.getAutoId("time"), 0);
    EXPECT_EQ(target.getFloat("m")[13], 2);
    EXPECT_EQ(target.getSize("own"), 4);
    // Slots follow the target's own numbering.
    EXPECT_EQ(slotOf(target, "own"), 0);
    EXPECT_EQ(slotOf(target, "count"), 1);
    EXPECT_EQ(target.getSlotCount(), 6);
    // Copying a block onto itself changes nothing.
    EXPECT_EQ(target.copy(target), 6);
    EXPECT_EQ(target.getFloat("arr")[5], 6);
}

} // namespace
