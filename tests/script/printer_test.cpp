/*
 * Prints prepared values and compares the exact text for different settings of depth, quoting and
 * line layout. The first half builds the containers, the array holding the object as its last
 * element, and the table then prints them along with plain values; a last check covers toString
 * with its default arguments.
 */
#include "script_helpers.h"

using script::Variable;

TEST(ScriptPrinter, ValuesAsText) {
    Variable nested;
    nested.getOrCreate("b").setFloat(2);
    nested.getOrCreate("a").setString("x");
    // A plain copy would share its members with nested, and the additions below would then show up
    // in the row that prints nested.
    Variable object = nested.clone(1);
    object.getOrCreatePath("o.k").setFloat(1);
    object.getOrCreate("l").setType(Variable::ARRAY);
    object.get("l").getOrCreate(0u).setFloat(1);
    object.getOrCreate("e").setType(Variable::ARRAY);
    object.getOrCreate("n").setType(Variable::OBJECT);
    Variable array;
    array.setType(Variable::ARRAY);
    array.getOrCreate(0u).setFloat(1);
    array.getOrCreate(1u).setString("s");
    array.getOrCreate(2u) = object;
    Variable function;
    function.setFunction(script::parseFunction("function(a, b) { return a }"));
    Variable unsignedValue;
    unsignedValue.setUInt(255);
    Variable zero;
    zero.setUInt(0);
    Variable integer;
    integer.setInt(-3);

    const struct {
        const char* name;
        // Temporaries such as Variable(0.5f) live as long as the table, because brace
        // initialisation binds them to this reference.
        const Variable& value;
        // Depth counts the levels that are opened: at 0 the object is {...}, at 1 its members show
        // but filled containers inside stay closed, while empty ones still print as [] or {}.
        int depth;
        // Applies to the outermost value; strings inside a container are quoted even with false.
        bool quote;
        int multiline;
        const char* text;
    } cases[] = {
        {"uint", unsignedValue, 1, false, 1000, "0xff"},
        {"uint zero", zero, 1, false, 1000, "0"},
        {"int", integer, 1, false, 1000, "-3"},
        {"float", Variable(0.5f), 1, false, 1000, "0.5"},
        {"large float", Variable(1e20f), 1, false, 1000, "1e+20"},
        {"vec3", Variable(vec3(1, 2.5f, -3)), 1, false, 1000, "(1, 2.5, -3)"},
        {"vec4", Variable(vec4(1, 2, 3, 4)), 1, false, 1000, "(1, 2, 3, 4)"},
        {"string", Variable("a \"b\""), 1, false, 1000, "a \"b\""},
        {"quoted string", Variable("s"), 1, true, 1000, "\"s\""},
        {"path", Variable(script::Path("p.q")), 1, false, 1000, "@p.q"},
        {"bool", Variable(false), 1, false, 1000, "false"},
        {"null", Variable(), 1, false, 1000, "null"},
        {"function", function, 1, false, 1000, "function(a, b)"},
        {"object, evaluator's form", nested, 1, false, 1000, "{\n  a = \"x\"\n  b = 2\n}"},
        {"nested members closed", object, 1, false, 1000,
         "{\n  a = \"x\"\n  b = 2\n  e = []\n  l = [...]\n  n = {}\n  o = {...}\n}"},
        {"two levels, indented", object, 2, false, 1000,
         "{\n  a = \"x\"\n  b = 2\n  e = []\n  l = [1]\n  n = {}\n  o = {\n    k = 1\n  }\n}"},
        {"second level on one line", object, 2, false, 1,
         "{\n  a = \"x\"\n  b = 2\n  e = []\n  l = [1]\n  n = {}\n  o = { k = 1 }\n}"},
        {"depth 0", object, 0, false, 1000, "{...}"},
        {"array", array, 2, false, 1000, "[1, \"s\", { a = \"x\" b = 2 e = [] l = [...] n = {} o = {...} }]"},
        {"array at depth 1", array, 1, false, 1000, "[1, \"s\", {...}]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.toString(c.depth, c.quote, c.multiline, 0).c_str(), std::string(c.text)) << c.name;
    EXPECT_EQ(std::string(nested.toString().c_str()), "{\n  a = \"x\"\n  b = 2\n}");
}
