/*
 * Runs short scripts and compares the members they leave behind and the messages they print. Most
 * tests are tables passed to checkRuns, which gives each source a fresh context through runScript,
 * so no row sees the variables of another. Later tests call Script and Context directly, because
 * they need a context that is prepared beforehand, kept for a second run or linked to C++ fields.
 * Expected texts list members in name order, not in the order of assignment.
 */
#include "script_helpers.h"

#include <cmath>

using script::Variable;

namespace {

struct RunCase {
    const char* source;
    const char* context;
    const char* output;
};

void checkRuns(const RunCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const RunCase& c = cases[i];
        const ScriptRun r = runScript(c.source);
        EXPECT_EQ(r.context, c.context) << c.source;
        EXPECT_EQ(r.output, c.output) << c.source;
    }
}

} // namespace

TEST(ScriptEvaluate, OperatorsFollowTheTypeOfTheWiderOperand) {
    // The # literals are unsigned integers, so #7 / #2 drops the remainder and prints 0x3, while 2
    // / 4 gives 0.5. Grouping shows in the numbers: #7 * #3 / #2 is 21 / 2, so 0xa, where grouping
    // to the right would give 7 * 1. With ==, two empty objects differ although a == a holds, and
    // a string can match a number. Pairs without a meaning, such as [1] + 2 or 'x1' - 1, give null
    // and print nothing.
    const RunCase cases[] = {
        {"a = 1; b = a * 2", "{ a = 1 b = 2 }", ""},
        {"h = 2 / 4; u = #7 / #2; n = -(#3)", "{ h = 0.5 n = -3 u = 0x3 }", ""},
        {"s = 1 + 'a'; t = 'a' + 2; lt = 'abc' < 'abd'; eq = '10' == 10",
         "{ eq = true lt = true s = \"1a\" t = \"a2\" }", ""},
        {"c = [1, 2] + [3]; r = [0] * 3; l = 3 * [0]; bad = [1] + 2",
         "{ bad = null c = [1, 2, 3] l = [0, 0, 0] r = [0, 0, 0] }", ""},
        {"v = (1, 2) + 1; e = (1, 2) == (1, 2); a = {}; b = {}; o = a + b; same = a == a; other = a == b",
         "{ a = {} b = {} e = true o = null other = false same = true v = (2, 3) }", ""},
        {"x = 0; n = x == null; m = y == null; ne = x != null", "{ m = true n = false ne = true x = 0 }", ""},
        {"d = 8 - 2 - 1; m = -2 * 3; n = !0 && 1; g = 3 > 2; le = 2 <= 1; a = [1]; same = a == a",
         "{ a = [1] d = 5 g = true le = false m = -6 n = true same = false }", ""},
        // Unary minus takes in the operators that bind tighter: -a / b is -(a / b).
        {"a = -(#6) / #3; b = (-(#6)) / -(#3)", "{ a = -2 b = 2 }", ""},
        // Multiplication and division share one level and group to the left, as do + and -.
        {"u = #7 * #3 / #2; w = #9 / #3 * #2; s = 'x' + 1 - 1", "{ s = null u = 0xa w = 0x6 }", ""},
        {"a = 1; a += 2; b = 'x'; b += 1; c = 6; c /= 4", "{ a = 3 b = \"x1\" c = 1.5 }", ""},
        {"x = 1 ? 'a' : 'b'; y = 0 ? 'a' : 'b'; z = x == 'a' ? (1, 2) : 0", "{ x = \"a\" y = \"b\" z = (1, 2) }", ""},
        // Integer division by zero has no value instead of stopping the program.
        {"z = #1 / #0; i = (-(#1)) / (-(#0)); m = (-(#80000000)) / (-(#1))", "{ i = null m = -2147483648 z = null }",
         ""},
        {"n = -true; f = -'text'", "{ f = null n = -1 }", ""},
    };
    checkRuns(cases, std::size(cases));
}

// A number joined to a string reads as the printer writes it: whole numbers
// as plain digits up to six, then in exponent form, negative zero with its
// sign.
TEST(ScriptEvaluate, NumbersJoinStringsInTheirPrintedForm) {
    // Six digits is the turning point: 999999.0 stays plain and 1000000.0 becomes 1e+06. The
    // product 0.5 * 4 is taken before the join, so that text ends in 2.
    const RunCase cases[] = {
        {"a = 'n' + 10; b = 'n' + 2.5; c = 10 + 'n'; d = 'n' + 0",
         "{ a = \"n10\" b = \"n2.5\" c = \"10n\" d = \"n0\" }", ""},
        {"a = 'n' + 999999.0; b = 'n' + 1000000.0; c = 'n' + -123456.0; d = 'n' + 0.5 * 4",
         "{ a = \"n999999\" b = \"n1e+06\" c = \"n-123456\" d = \"n2\" }", ""},
        {"a = 'n' + -0.0; b = 'n' + (-(#80000000)); c = 'n' + #ff; d = 'n' + 1e20",
         "{ a = \"n-0\" b = \"n-2147483648\" c = \"n0xff\" d = \"n1e+20\" }", ""},
        {"a = 'v' + (1, 2.5); c = 'n' + null; d = '' + ''", "{ a = \"v(1, 2.5)\" c = \"nnull\" d = \"\" }", ""},
    };
    checkRuns(cases, std::size(cases));
}

TEST(ScriptEvaluate, AssignmentsCreateAndWalkMembers) {
    // Reading a missing path gives null and creates nothing, so only q appears in the first row;
    // writing makes each missing object on the way. The append []= starts an array when the name
    // is new, wraps a plain value as the first element, so 5 becomes [5, 1], and adds an array as
    // one element, giving [1, [2]].
    const RunCase cases[] = {
        {"q = a.b.c.d", "{ q = null }", ""},
        {"a.b.c.d = 1", "{ a = { b = { c = { d = 1 } } } }", ""},
        {"a []= 1; b = 5; b []= 1; c = [1]; c []= [2]", "{ a = [1] b = [5, 1] c = [1, [2]] }", ""},
        {"a = [1, 2]; b = a[1]; o = {}; o['k'] = 3; c = o['k']; d = o.k; e = a[7]",
         "{ a = [1, 2] b = 2 c = 3 d = 3 e = null o = { k = 3 } }", ""},
        {"a[2] = 1; p = { q = { r = 4 } }; v = p['q.r']; w = p[@q.r]",
         "{ a = [null, null, 1] p = { q = { r = 4 } } v = 4 w = 4 }", ""},
        // Objects are shared: a change through one holder shows through all.
        {"a = { x = 1 }; b = a; b.x = 2", "{ a = { x = 2 } b = { x = 2 } }", ""},
        // Vectors are copied.
        {"a = (1, 2); b = a; b.x = 5", "{ a = (1, 2) b = (5, 2) }", ""},
        // A negative or huge index adds nothing.
        {"a = [1]; a[-1] = 5; a[1e9] = 5", "{ a = [1] }", ""},
    };
    checkRuns(cases, std::size(cases));
}

TEST(ScriptEvaluate, FunctionsAndScopes) {
    // An assignment in a body reaches an outer name only if that name exists when the call runs,
    // which is why y = 0 stands before f(5). An object literal keeps its assignments to itself, so
    // the outer y stays 1. A failed call prints its error and yields null, and the script goes on
    // to the assignment, whereas halt inside a function ends the whole script before b = 2.
    const RunCase cases[] = {
        {"f = function(n) { y = n }; y = 0; f(5)", "{ f = function(n) y = 5 }", ""},
        {"y = 1; o = { y = 7 }", "{ o = { y = 7 } y = 1 }", ""},
        // A name first assigned in a body lives in the call's scope only.
        {"f = function() { t = 1 }; f()", "{ f = function() }", ""},
        {"f = function(x) { return x * 2; y = 1 }; r = f(4)", "{ f = function(x) r = 8 }", ""},
        {"f = function(x) { break x }; r = f(4)", "{ f = function(x) r = null }", ""},
        {"o = { f = function(x) { return x + 1 } }; r = o.f(1)", "{ o = { f = function(x) } r = 2 }", ""},
        // Missing parameters read outer names; extra arguments are never evaluated.
        {"r = 0; s = 0; a = 10; f = function(a, b) { r = a; s = b }; f()",
         "{ a = 10 f = function(a, b) r = 10 s = null }", ""},
        {"c = 0; inc = function() { c = c + 1 }; g = function(x) { }; g(1, inc()); inc()",
         "{ c = 1 g = function(x) inc = function() }", ""},
        // No short circuit.
        {"n = 0; f = function() { n = 1 }; ok = 1 || f()", "{ f = function() n = 1 ok = true }", ""},
        {"f = function() { halt }; a = 1; f(); b = 2", "{ a = 1 f = function() }", ""},
        {"r = g(1)", "{ r = null }", "Error: g is not a function\n"},
        {"a = 1; r = a.b(2)", "{ a = 1 r = null }", "Error: a.b is not a function\n"},
    };
    checkRuns(cases, std::size(cases));
}

TEST(ScriptEvaluate, RecursionStopsAtTheScopeLimit) {
    // Each call adds 1 to n once its scope is in place, so n counts the scopes: fourteen fit, the
    // next call is refused with one message, and its null comes back through the waiting returns.
    const ScriptRun r = runScript("n = 0; f = function() { n += 1; return f() }; r = f()");
    EXPECT_EQ(r.context, "{ f = function() n = 14 r = null }");
    EXPECT_EQ(r.output, "Error: Script nesting too deep\n");
}

TEST(ScriptEvaluate, RepeatedArraysStayBounded) {
    Variable context;
    script::Script s;
    ASSERT_TRUE(s.compile("b = [0, 0] * 1e9; c = [1] * -2"));
    ASSERT_TRUE(s.run(context));
    EXPECT_EQ(context.get("b").size(), Variable::MAX_ELEMENTS);
    EXPECT_EQ(context.get("c").size(), 0u);
}

TEST(ScriptEvaluate, RunUsesTheCallersObject) {
    script::Script s;
    ASSERT_TRUE(s.compile("a = a + 1; b = { c = 2 }"));

    // Members created by the run are the context's own; a second run sees them.
    Variable context;
    context.getOrCreate("a").setFloat(1);
    ASSERT_TRUE(s.run(context));
    ASSERT_TRUE(s.run(context));
    EXPECT_EQ(text(context), "{ a = 3 b = { c = 2 } }");

    // A non-empty array becomes an object of its elements; other values an empty object.
    Variable array;
    array.setType(Variable::ARRAY);
    array.getOrCreate(0u).setFloat(5);
    ASSERT_TRUE(s.run(array));
    EXPECT_EQ(text(array), "{ 0 = 5 a = 1 b = { c = 2 } }");

    Variable number(2.f);
    ASSERT_TRUE(s.run(number));
    EXPECT_EQ(text(number), "{ a = 1 b = { c = 2 } }");

    // The shared null and a linked number cannot become objects, so both runs are refused. The
    // message has no line break, so the two stand together in the captured text.
    const std::string out = captureOutput([&] {
        EXPECT_FALSE(s.run(Variable::nullVariable()));
        float field = 0;
        Variable linked;
        linked.link(&field);
        EXPECT_FALSE(s.run(linked));
    });
    EXPECT_EQ(out, "Script Error: Invalid contextScript Error: Invalid context");
}

TEST(ScriptEvaluate, LinkedFieldsChangeThroughScripts) {
    struct {
        float speed = 1;
        vec3 colour{0, 0, 0};
        int count = 0;
    } fields;
    Variable root;
    root.getOrCreatePath("sky.speed").link(&fields.speed);
    root.getOrCreatePath("sky.colour").link(&fields.colour);
    root.getOrCreatePath("sky.count").link(&fields.count);
    script::Script s;
    // The steps give 1 * 3 = 3 for speed, cut 2.7 to 2 for count, and leave colour at (1, 2, 3),
    // because a single number assigned to a linked vec3 is dropped without a message.
    ASSERT_TRUE(s.compile("sky.speed *= 3; sky.colour = (1, 2, 3); sky.count = 2.7; sky.colour = 5"));
    const std::string out = captureOutput([&] { s.run(root); });
    EXPECT_EQ(fields.speed, 3.f);
    EXPECT_EQ(fields.colour, vec3(1, 2, 3));
    EXPECT_EQ(fields.count, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(root.getPath("sky.colour").toVec3(), vec3(1, 2, 3));
}

TEST(ScriptEvaluate, MembersThatMayNotBeCreatedAreReported) {
    Variable root;
    Variable& settings = root.getOrCreate("settings");
    settings.getOrCreate("known").setFloat(1);
    // The flag stops members from being made on the way to another, not the last one: fresh is
    // created, but deep would have to exist before er.
    settings.setNoImplicitCreate(true);
    script::Script s;
    ASSERT_TRUE(s.compile("settings.known = 2; settings.fresh = 3; settings.deep.er = 4"));
    const std::string out = captureOutput([&] { s.run(root); });
    EXPECT_EQ(out, "Error: Cannot implicitly create variable: settings.deep.er\n");
    EXPECT_EQ(text(root), "{ settings = { fresh = 3 known = 2 } }");
}

TEST(ScriptEvaluate, ReferenceCyclesCanBeReleased) {
    // Scripts may build cycles; the leak check breaks them before it looks.
    const ScriptRun r = runScript("a = {}; a.self = a; b = [1]; b []= b; a = 0", 2);
    // The depth of 2 ends the printing of b inside itself. Setting a to 0 drops the name, but the
    // object still holds itself through self.
    EXPECT_EQ(r.context, "{ a = 0 b = [1, [...]] }");
#ifndef NDEBUG
    script::MemberBlock::releaseAll();
#endif
}

TEST(ScriptContext, ScopesHideAndIsolate) {
    Variable root;
    root.getOrCreatePath("a.b").setFloat(1);
    script::Context context(root);
    const int a = static_cast<int>(Variable::getNameId("a"));
    const int c = static_cast<int>(Variable::getNameId("c"));

    Variable inner;
    inner.getOrCreate("a").setFloat(2);
    ASSERT_TRUE(context.push(inner, false));
    EXPECT_EQ(context.find(a).toFloat(), 2.f);
    // The inner a hides the outer one entirely: the lookup settles on it and does not fall back to
    // the root when b is missing there.
    EXPECT_EQ(&context.find("a.b"), &Variable::nullVariable());
    context.pop();
    EXPECT_EQ(context.find("a.b").toFloat(), 1.f);

    // Writes below an isolating scope stop there; reads still see through it.
    Variable isolated;
    isolated.setType(Variable::OBJECT);
    ASSERT_TRUE(context.push(isolated, true));
    EXPECT_EQ(context.find("a.b").toFloat(), 1.f);
    // The root's a can be read from here but is not offered for writing, so a.d below starts a new
    // a inside isolated.
    EXPECT_EQ(&context.findForWrite(a), &Variable::nullVariable());
    context.set(c, Variable(3.f));
    context.set("a.d", Variable(4.f));
    EXPECT_EQ(text(isolated), "{ a = { d = 4 } c = 3 }");
    context.pop();
    context.set("a.e", Variable(5.f));
    EXPECT_EQ(text(root), "{ a = { b = 1 e = 5 } }");

    // Fourteen scopes fit above the context object; the last slot is the return value.
    int pushed = 0;
    while (context.push(Variable(), false)) ++pushed;
    EXPECT_EQ(pushed, 14);
    // More pops than pushes: the surplus must leave the root in place.
    for (int i = 0; i < 20; ++i) context.pop();
    EXPECT_EQ(context.find("a.b").toFloat(), 1.f);

    context.setState(script::Block::RETURN, Variable(7.f));
    EXPECT_EQ(context.returnValue().toFloat(), 7.f);
    context.setState(script::Block::HALT, Variable());
    context.setState(0, Variable());
    EXPECT_EQ(context.state(), script::Block::HALT);
}
