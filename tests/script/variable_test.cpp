/*
 * Tests script values from C++, without running scripts: names and ids, conversion, sharing,
 * members, paths and links to C++ fields. Much of it rests on three rules: copies of an object
 * share its members, vectors are copied, and a linked variable keeps its type and writes into the
 * field. Where making or finding a member is refused, the shared null variable comes back, so
 * tests compare addresses to tell it from a new member that is merely null. Captured output shows
 * whether a refusal was reported.
 */
#include "script_helpers.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using script::Path;
using script::Variable;

namespace {

Variable number(float v) { return Variable(v); }

Variable integer(int v) {
    Variable r;
    r.setInt(v);
    return r;
}

// Gives the names in storage order, where text() sorts them, so the effect of erase on the order
// can be seen. Members without a name give their key as digits.
std::vector<std::string> memberNames(const Variable& v) {
    std::vector<std::string> names;
    for (Variable::Member m : v) names.push_back(m.name ? m.name : std::to_string(m.key));
    return names;
}

} // namespace

TEST(ScriptNames, IdsAreHandedOutInOrder) {
    // x, y, z and w hold the first four ids. Other names are checked relative to each other, since
    // tests that ran before in this process may have taken ids.
    EXPECT_EQ(Variable::getNameId("x"), 0u);
    EXPECT_EQ(Variable::getNameId("y"), 1u);
    EXPECT_EQ(Variable::getNameId("z"), 2u);
    EXPECT_EQ(Variable::getNameId("w"), 3u);
    const unsigned first = Variable::getNameId("names_first");
    EXPECT_EQ(Variable::getNameId("names_second"), first + 1);
    EXPECT_EQ(Variable::getNameId("names_first"), first);
    EXPECT_STREQ(Variable::getName(first), "names_first");
    // This id has not been handed out yet, so its name is empty text and not null.
    EXPECT_STREQ(Variable::getName(first + 2), "");
    EXPECT_EQ(Variable::findNameId("names_never_interned"), ~0u);
    // Asked twice to show that the first lookup did not add the name.
    EXPECT_EQ(Variable::findNameId("names_never_interned"), ~0u);
}

TEST(ScriptValues, AssignmentConvertsIntoTargetsThatKeepTheirType) {
    struct Fields {
        // A value of 7 shows when nothing was written, as in the row that assigns a string to a
        // float.
        int i = 7;
        unsigned u = 7;
        float f = 7;
        bool b = false;
    };
    // Floats lose their fraction towards zero, so -2.7 becomes -2. Too large a value stops at the
    // int limit, as 1e10 does, but -1 into an unsigned field wraps to 0xffffffff. A refused type
    // leaves the target as it was and prints a message, while a read-only target stays unchanged
    // without one.
    const struct {
        const char* name;
        std::function<Variable()> source;
        std::function<void(Variable&, Fields&)> target;
        const char* result;
        const char* output;
    } cases[] = {
        {"float into int", [] { return number(2.7f); }, [](Variable& v, Fields& f) { v.link(&f.i); }, "2", ""},
        {"negative float into int", [] { return number(-2.7f); }, [](Variable& v, Fields& f) { v.link(&f.i); }, "-2",
         ""},
        {"huge float into int", [] { return number(1e10f); }, [](Variable& v, Fields& f) { v.link(&f.i); },
         "2147483647", ""},
        {"negative float into uint", [] { return number(-1); }, [](Variable& v, Fields& f) { v.link(&f.u); },
         "0xffffffff", ""},
        {"bool into float", [] { return Variable(true); }, [](Variable& v, Fields& f) { v.link(&f.f); }, "1", ""},
        {"float into bool", [] { return number(0.5f); }, [](Variable& v, Fields& f) { v.link(&f.b); }, "true", ""},
        {"uint into int", [] { return Variable(0xffffffffu); }, [](Variable& v, Fields& f) { v.link(&f.i); }, "-1", ""},
        {"string into float", [] { return Variable("5"); }, [](Variable& v, Fields& f) { v.link(&f.f); }, "7",
         "Unsupported type conversion\n"},
        {"vec4 into linked vec3", [] { return Variable(vec4(1, 2, 3, 4)); },
         [](Variable& v, Fields&) {
             // Static, because the link is used after this function has returned.
             static vec3 field(0, 0, 0);
             v.link(&field);
         },
         "(0, 0, 0)", "Unsupported type conversion\n"},
        {"float into read-only", [] { return number(3); },
         [](Variable& v, Fields&) {
             v.setFloat(1);
             v.setConst();
         },
         "1", ""},
        {"int into unlinked int", [] { return integer(-4); },
         [](Variable& v, Fields& f) {
             v.link(&f.f);
             v.unlink();
         },
         "-4", ""},
        {"vector into plain float", [] { return Variable(vec2(1, 2)); }, [](Variable& v, Fields&) { v.setFloat(1); },
         "(1, 2)", ""},
    };
    for (const auto& c : cases) {
        Fields fields;
        Variable target;
        c.target(target, fields);
        const Variable source = c.source();
        const std::string out = captureOutput([&] { target = source; });
        EXPECT_EQ(text(target), c.result) << c.name;
        EXPECT_EQ(out, c.output) << c.name;
    }
}

TEST(ScriptValues, ObjectsAreSharedAndVectorsCopied) {
    Variable object;
    object.getOrCreate("a").setFloat(1);
    Variable copy = object;
    copy.getOrCreate("b").setFloat(2);
    // The copy refers to the same members, so b added through it shows in object, and two holders
    // are counted.
    EXPECT_TRUE(object.has("b"));
    EXPECT_EQ(object.useCount(), 2);
    EXPECT_TRUE(object == copy);

    Variable twin;
    twin.getOrCreate("a").setFloat(1);
    twin.getOrCreate("b").setFloat(2);
    // Objects are equal only when they are the same object; equal members are not enough.
    EXPECT_FALSE(object == twin);

    Variable v(vec3(1, 2, 3));
    Variable w = v;
    w.getOrCreate("x").setFloat(9);
    EXPECT_EQ(v.toVec3(), vec3(1, 2, 3));
    EXPECT_EQ(w.toVec3(), vec3(9, 2, 3));
    EXPECT_TRUE(v == Variable(vec3(1, 2, 3)));

    // A member assigned its own container keeps the container alive through the assignment.
    Variable outer;
    outer.getOrCreate("inner").getOrCreate("k").setFloat(5);
    outer = outer.get("inner");
    EXPECT_EQ(text(outer), "{ k = 5 }");

    // Moving leaves the source null; into a linked target it writes the field.
    Variable moved = std::move(copy);
    EXPECT_TRUE(copy.isNull());
    float field = 0;
    Variable linked;
    linked.link(&field);
    // Assigning a temporary must not replace the link as a move into a plain variable would.
    linked = number(4);
    EXPECT_EQ(field, 4.f);
    EXPECT_TRUE(linked.isLinked());
}

// Objects, arrays and vectors that are let go of are built again from the
// same memory: a new one starts empty whatever the old one held, and one
// dropped while a member of it is being read stays whole until the end.
TEST(ScriptValues, NewContainersStartEmptyAfterOthersWereDropped) {
    // Later rounds can be given the memory that earlier rounds dropped, so leftovers would show in
    // a new container.
    for (int round = 0; round < 3; ++round) {
        std::vector<Variable> kept;
        for (int i = 0; i < 100; ++i) {
            Variable object;
            object.getOrCreate("a").setFloat(float(i));
            Variable& inner = object.getOrCreate("zz_late_name"); // an object holding an array
            inner.makeArray(0);
            inner.getOrCreate(5u).setFloat(1);
            Variable array;
            array.makeArray(0);
            array.getOrCreate(7u).setFloat(2);
            // Indexes 0, 3 and so on up to 99 are kept, so kept[k] holds 3 * k in a; the others
            // end with this pass.
            if (i % 3 == 0) kept.push_back(object);
        }
        Variable fresh, list, vector(vec2(3, 4));
        fresh.makeObject();
        list.makeArray(0);
        EXPECT_EQ(fresh.size(), 0u) << round;
        EXPECT_FALSE(fresh.has("a"));
        EXPECT_FALSE(fresh.has("zz_late_name"));
        EXPECT_EQ(text(fresh), "{}");
        EXPECT_EQ(list.size(), 0u);
        EXPECT_EQ(vector.size(), 2u);
        EXPECT_EQ(vector.toVec2(), vec2(3, 4));
        fresh.getOrCreate("b").setFloat(1);
        EXPECT_EQ(text(fresh), "{ b = 1 }");
        // Those still held kept their own members.
        for (size_t k = 0; k < kept.size(); ++k) {
            EXPECT_EQ(kept[k].get("a").toFloat(), float(3 * k));
            EXPECT_EQ(kept[k].get("zz_late_name").size(), 6u);
        }
    }
    Variable outer;
    outer.getOrCreate("inner").getOrCreate("k").setFloat(5);
    outer = outer.get("inner").get("k"); // the block goes while its member is copied out
    EXPECT_EQ(outer.toFloat(), 5.f);
}

TEST(ScriptValues, ReadingConvertsWithoutChanging) {
    // A string counts as 1 or 0 by whether it has text, not by its digits: "0" is true and gives
    // 1. A single number fills the three parts of a vec3, a vec2 leaves the last at 0, and an
    // object is read by member name, so y = 2 becomes (0, 2, 0). An empty object is true, an empty
    // string is false.
    const struct {
        const char* name;
        std::function<Variable()> make;
        bool isTrue;
        int toInt;
        float toFloat;
        vec3 toVec3;
    } cases[] = {
        {"null", [] { return Variable(); }, false, 0, 0, vec3(0.f)},
        {"empty object",
         [] {
             Variable v;
             v.setType(Variable::OBJECT);
             return v;
         },
         true, 0, 0, vec3(0.f)},
        {"object with members",
         [] {
             Variable v;
             v.getOrCreate("y").setFloat(2);
             return v;
         },
         true, 0, 0, vec3(0, 2, 0)},
        {"float", [] { return number(-2.5f); }, true, -2, -2.5f, vec3(-2.5f)},
        {"uint", [] { return Variable(3u); }, true, 3, 3, vec3(3)},
        {"vec2", [] { return Variable(vec2(4, 5)); }, true, 4, 4, vec3(4, 5, 0)},
        {"string", [] { return Variable("0"); }, true, 1, 1, vec3(0.f)},
        {"empty string", [] { return Variable(""); }, false, 0, 0, vec3(0.f)},
        {"null text", [] { return Variable(static_cast<const char*>(nullptr)); }, false, 0, 0, vec3(0.f)},
        {"path", [] { return Variable(Path("a.b")); }, false, 0, 0, vec3(0.f)},
        {"function",
         [] {
             Variable v;
             v.setFunction(script::parseFunction("function(){}"));
             return v;
         },
         false, 0, 0, vec3(0.f)},
    };
    for (const auto& c : cases) {
        const Variable v = c.make();
        EXPECT_EQ(v.isTrue(), c.isTrue) << c.name;
        EXPECT_EQ(v.toInt(), c.toInt) << c.name;
        EXPECT_EQ(v.toFloat(), c.toFloat) << c.name;
        EXPECT_EQ(v.toVec3(), c.toVec3) << c.name;
    }
    // -1 wraps in the unsigned range, and NaN, which has no whole number, gives 0.
    EXPECT_EQ(number(-1).toUInt(), 0xffffffffu);
    EXPECT_EQ(number(NAN).toInt(), 0);
    EXPECT_STREQ(Variable("").getString(), "");
}

TEST(ScriptValues, EqualityNeedsTheSameType) {
    Variable object;
    object.setType(Variable::OBJECT);
    // Stricter than == in a script: int 1 and float 1 differ here, and null does not equal null.
    const struct {
        const char* name;
        Variable a, b;
        bool equal;
    } cases[] = {
        {"int and float", integer(1), number(1), false},
        {"floats", number(1), number(1), true},
        {"NaN", number(NAN), number(NAN), false},
        {"nulls", Variable(), Variable(), false},
        {"strings", Variable("abc"), Variable("abc"), true},
        {"paths", Variable(Path("a.b")), Variable(Path("a.b")), true},
        {"vectors", Variable(vec2(1, 2)), Variable(vec2(1, 2)), true},
        {"vectors of two sizes", Variable(vec2(1, 2)), Variable(vec3(1, 2, 0)), false},
        {"one object", object, object, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    // Paths are the exception: a string and a path with the same text are equal in both
    // directions, but a number does not equal its digits.
    EXPECT_TRUE(Variable("a.b") == Path("a.b"));
    EXPECT_TRUE(Variable(Path("a.b")) == "a.b");
    EXPECT_FALSE(number(1) == "1");
}

TEST(ScriptMembers, CreationFollowsTheType) {
    Variable array;
    array.setType(Variable::ARRAY);
    EXPECT_EQ(&array.getOrCreate("name"), &Variable::nullVariable());
    array.getOrCreate(5u);
    EXPECT_EQ(array.size(), 6u);
    EXPECT_EQ(text(array), "[null, null, null, null, null, null]");
    // Indexes past the limit never allocate.
    EXPECT_EQ(&array.getOrCreate(~0u), &Variable::nullVariable());
    EXPECT_EQ(&array.getOrCreate(Variable::MAX_ELEMENTS), &Variable::nullVariable());
    EXPECT_EQ(array.size(), 6u);

    Variable v(vec2(1, 2));
    // A vec2 has no z, so the variable becomes an object and its x and y are lost.
    v.getOrCreate("z").setFloat(3);
    EXPECT_EQ(text(v), "{ z = 3 }");

    // The shared null never changes.
    Variable::nullVariable().getOrCreate("a").setFloat(1);
    Variable::nullVariable().setFloat(2);
    Variable::nullVariable() = number(3);
    EXPECT_TRUE(Variable::nullVariable().isNull());
    EXPECT_EQ(Variable::nullVariable().size(), 0u);

    // A block holds at most 254 members; more are refused, not corrupted.
    Variable big;
    // member0 to member253 fit; the 46 writes after them must have no effect.
    for (int i = 0; i < 300; ++i) big.getOrCreate(("member" + std::to_string(i)).c_str()).setFloat(i);
    EXPECT_EQ(big.size(), 254u);
    EXPECT_EQ(big.get("member253").toInt(), 253);
    EXPECT_TRUE(big.get("member254").isNull());
}

TEST(ScriptMembers, ErasingMovesTheLastMemberIntoTheGap) {
    Variable o;
    for (const char* n : {"a", "b", "c"}) o.getOrCreate(n).setFloat(1);
    o.erase("a");
    // c moves from the end into the place of a, so lookups by name must find it at its new
    // position.
    EXPECT_EQ(memberNames(o), (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(o.has("c"));
    EXPECT_FALSE(o.has("a"));
    o.erase("missing");
    o.erase("b");
    EXPECT_EQ(memberNames(o), (std::vector<std::string>{"c"}));

    Variable array;
    array.setType(Variable::ARRAY);
    for (unsigned i = 0; i < 4; ++i) array.getOrCreate(i).setFloat(static_cast<float>(i));
    // Elements of an array move down instead, so their order stays: the swap used for objects
    // would give [0, 3, 2].
    array.erase(1u);
    EXPECT_EQ(text(array), "[0, 2, 3]");
}

TEST(ScriptMembers, ObjectsAndArraysConvert) {
    Variable array;
    array.setType(Variable::ARRAY);
    array.getOrCreate(0u).setFloat(10);
    array.getOrCreate(1u).setFloat(20);
    Variable other = array;
    // other shares the elements at this point, so the conversion has to give array members of its
    // own.
    ASSERT_TRUE(array.makeObject());
    EXPECT_EQ(text(array), "{ 0 = 10 1 = 20 }");
    EXPECT_EQ(text(other), "[10, 20]");

    Variable object;
    object.getOrCreate("b").setFloat(1);
    object.getOrCreate("a").setFloat(2);
    // Elements follow storage order, b before a; name order would give [2, 1].
    ASSERT_TRUE(object.makeArray(0));
    EXPECT_EQ(text(object), "[1, 2]");
    ASSERT_TRUE(object.makeArray(4));
    EXPECT_EQ(text(object), "[1, 2, null, null]");

    Variable fixed;
    float field;
    fixed.link(&field);
    EXPECT_FALSE(fixed.makeObject());
    EXPECT_FALSE(fixed.makeArray(0));

    Variable tree;
    tree.getOrCreatePath("a.b").setFloat(1);
    // clone(1) copies the outer level and still shares the object a; clone(2) copies a as well.
    // The write of 2 through tree therefore shows in shallow but not in deep.
    Variable shallow = tree.clone(1);
    Variable deep = tree.clone(2);
    tree.getOrCreatePath("a.b").setFloat(2);
    EXPECT_EQ(shallow.getPath("a.b").toFloat(), 2.f);
    EXPECT_EQ(deep.getPath("a.b").toFloat(), 1.f);
    EXPECT_FALSE(tree == shallow);
}

TEST(ScriptMembers, PathWalks) {
    Variable root;
    root.getOrCreatePath("a.b.c").setFloat(1);
    EXPECT_EQ(root.getPath("a.b.c").toFloat(), 1.f);
    EXPECT_EQ(root.get(Path("a.b.c")).toFloat(), 1.f);
    for (const char* missing : {"", ".a", "a..b", "a.b.c.d", "a.zz", "never_seen_name"})
        EXPECT_EQ(&root.getPath(missing), &Variable::nullVariable()) << missing;
    EXPECT_EQ(&root.getOrCreatePath(".a"), &Variable::nullVariable());
    // Long segments need no fixed-size buffer.
    const std::string longName(300, 'n');
    root.getOrCreatePath(("a." + longName).c_str()).setFloat(3);
    EXPECT_EQ(root.getPath(("a." + longName).c_str()).toFloat(), 3.f);

    // Below a variable that forbids implicit creation only the last segment is made.
    Variable& locked = root.getOrCreate("locked");
    locked.setType(Variable::OBJECT);
    locked.setNoImplicitCreate(true);
    // x is missing and y needs it, so nothing is made; asking for x alone works.
    EXPECT_EQ(&root.getOrCreatePath("locked.x.y"), &Variable::nullVariable());
    EXPECT_NE(&root.getOrCreatePath("locked.x"), &Variable::nullVariable());
    EXPECT_EQ(&root.getOrCreate(Path("locked.q.r")), &Variable::nullVariable());
    Variable copy;
    copy = locked;
    EXPECT_TRUE(copy.isNoImplicitCreate());

    const Variable& inner = root.getPath("a.b");
    // The search goes by identity and not by value: number(1) equals the stored a.b.c but is not
    // found. Depth 1 allows one level below the root's own members, and 0 does not.
    EXPECT_EQ(root.findPath(inner, 1).toString(), base::String("a.b"));
    EXPECT_TRUE(root.findPath(inner, 0).empty());
    EXPECT_TRUE(root.findPath(number(1), 5).empty());
}

TEST(ScriptPaths, TextAndStorage) {
    EXPECT_EQ(Path("a.b.c").toString(), base::String("a.b.c"));
    // Empty segments are skipped here, whereas getPath refuses them.
    EXPECT_EQ(Path("a..b").size(), 2u);
    EXPECT_TRUE(Path("").empty());
    EXPECT_TRUE(Path(nullptr).empty());

    Path p("a");
    for (int i = 0; i < 300; ++i) p += "b";
    EXPECT_EQ(p.size(), 301u);
    const Path copy = p;
    EXPECT_EQ(copy, p);
    EXPECT_NE(copy, Path("a.b"));
    EXPECT_EQ(Path("a") + "b" + Path("c.d"), Path("a.b.c.d"));
    EXPECT_EQ(Variable::getNameId("x") + Path("y"), Path("x.y"));
    EXPECT_TRUE(Path("x") == 0u);

    Path stored;
    Variable v(Path("p.q"));
    ASSERT_TRUE(v.link(&stored, 2));
    EXPECT_EQ(stored, Path("p.q"));
    v.setPath(Path("r"));
    EXPECT_EQ(stored, Path("r"));
    // An empty path is still a path: the type stays.
    v.setPath(Path());
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(v.isPath());
}

TEST(ScriptLinks, FieldsAreReadAndWrittenThroughTheLink) {
    float f = 1.5f;
    Variable v;
    v.setFloat(8);
    // The field takes the variable's 8 and its own 1.5 is lost; reads after that go to the field,
    // so f = 3 is seen at once.
    ASSERT_TRUE(v.link(&f, 2));
    EXPECT_EQ(f, 8.f);
    f = 3;
    EXPECT_EQ(v.toFloat(), 3.f);
    v.setInt(5);
    EXPECT_EQ(f, 5.f);

    // After unlinking the value is the variable's own and its type stays.
    v.unlink();
    f = 0;
    EXPECT_EQ(v.toFloat(), 5.f);
    int i = 0;
    // v is still a float after unlink, so it can be linked to a float but not to an int.
    EXPECT_FALSE(v.link(&i));
    EXPECT_TRUE(v.link(&f));
    const std::string out = captureOutput([&] { v = Variable("text"); });
    EXPECT_EQ(out, "Unsupported type conversion\n");

    // Read-only links refuse writes.
    double d = 2;
    Variable ro;
    ASSERT_TRUE(ro.link(&d, 1));
    ro.setDouble(9);
    EXPECT_EQ(d, 2.0);
    EXPECT_TRUE(ro.isConst());

    vec3 position(1, 2, 3);
    Variable pv;
    ASSERT_TRUE(pv.link(&position));
    EXPECT_EQ(pv.toVec3(), vec3(1, 2, 3));
    pv.setVec3(vec3(4, 5, 6));
    EXPECT_EQ(position, vec3(4, 5, 6));
    // Two parts are written and the third keeps its 6.
    pv.setVec2(vec2(7, 8));
    EXPECT_EQ(position, vec3(7, 8, 6));
    pv = Variable(vec3(0, 0, 1));
    EXPECT_EQ(position, vec3(0, 0, 1));
}

TEST(ScriptLinks, TextSlotsOwnOnlyTheirCopies) {
    // A const slot may start out pointing at a literal, which must never be freed.
    const char* label = "literal";
    Variable v;
    ASSERT_TRUE(v.link(&label));
    EXPECT_STREQ(v.getString(), "literal");
    // The slot is pointed to a new copy and the literal is left alone; from the second write on,
    // the text being replaced is such a copy.
    v.setString("first");
    EXPECT_STREQ(label, "first");
    v.setString("second");
    EXPECT_STREQ(label, "second");
    EXPECT_EQ(v.size(), 6u);
    v.unlink();
    EXPECT_STREQ(v.getString(), "second");
    // unlink left v with text of its own, so the copy in the slot belongs to the test, which frees
    // it.
    free(const_cast<char*>(label));

    // A mutable slot holds heap text that the variable replaces.
    char* owned = strdup("old");
    Variable w(base::String("value"));
    ASSERT_TRUE(w.link(&owned, 2));
    EXPECT_STREQ(owned, "value");
    // Null is stored as empty text, so owned still points to a string.
    w.setString(nullptr);
    EXPECT_STREQ(owned, "");
    free(owned);
}
