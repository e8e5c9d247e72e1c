/*
 * Checks the parser through text: each source is parsed and the tree is printed back, so its
 * grouping can be compared as a string, together with what the parser printed. parse() reads one
 * expression and stops quietly where it ends, while compiled() and Script::compile take a whole
 * script, where leftover text is an error. The last test runs functions built from C++ inside a
 * compiled script.
 */
#include "script_helpers.h"

#include <memory>

using script::Variable;

namespace {

// Tree text of one expression and what the parser printed on the way.
struct Parsed {
    std::string tree;
    std::string output;
};

Parsed parse(const char* source) {
    Parsed p;
    p.output = captureOutput([&] {
        std::unique_ptr<script::Expression> e(script::parseExpression(source, true));
        // The tree is freed at the end of this block, and toString gives a temporary, so the text
        // is copied into p.tree in the same statement.
        p.tree = e ? e->toString().c_str() : "<none>";
    });
    return p;
}

std::string compiled(const char* source) {
    script::Script s;
    s.compile(source);
    return s.getRoot() ? s.getRoot()->toString().c_str() : "<none>";
}

} // namespace

TEST(ScriptParser, ExpressionsPrintBackInTheirGrouping) {
    // Brackets in the expected text show the grouping where the printer writes it: a + b - c comes
    // back as (a+b)-c. An escape that is not known stays as typed, so \q keeps its backslash while
    // \n becomes a line break. Calls take at most eight arguments; the ninth ends the expression,
    // which passes here and fails in compile.
    const struct {
        const char* source;
        const char* tree;
    } cases[] = {
        {"a = b + c * d", "a=b+c*d"},
        {"(a + b) * c", "(a+b)*c"},
        {"-(a + b)", "-(a+b)"},
        {"-a * b", "-a*b"},
        {"f(1, 2)", "f(1,2)"},
        {"x = c ? 1 : 2", "x=((c ? 1 : 2))"},
        {"a ? b : c ? d : e", "(a ? b : (c ? d : e))"},
        {"a = b = c", "a=b=c"},
        {"a - b - c", "a-b-c"},
        {"a - (b - c)", "a-(b-c)"},
        {"a + b - c", "(a+b)-c"},
        {"a * b / c", "(a*b)/c"},
        {"a / b * c", "a/b*c"},
        {"!a && b", "!a&&b"},
        {"a == b != c", "a==b!=c"},
        {"a.b.c = 1", "a.b.c=1"},
        {"a[0].f(1)", "a[0].(f(1))"},
        {"a.f(1)[2]", "a.f(1)[2]"},
        {"a []= 1", "a[] =1"},
        {"a [ ] \n = 1", "a[] =1"},
        // Literals
        {"x = (1, 2, 3)", "x=(1, 2, 3)"},
        {"x = (1, 2, 3, 4)", "x=(1, 2, 3, 4)"},
        {"x = (1)", "x=(1)"},
        {"#ff + 0xff + 255 + -5 + -a", "0xff+0xff+255+-5+-a"},
        {"'it\"s' + \"a\\nb\\\\c\\q\"", "\"it\"s\"+\"a\nb\\c\\q\""},
        {"'' + @a.b", "\"\"+@a.b"},
        {"true || False", "true||false"},
        {"x = [1, [2, 3], ]", "x=([1, [2, 3]])"},
        {"o = { a = 1; b = 2 }", "o=({\na=1\nb=2\n})"},
        {"f = function(a, b) { return a * b }", "f=function(a, b)"},
        // Where an expression stops
        {"a += [1]", "a+="},
        {"f(function(a) { })", "f(function(a),{\n})"},
        {"a b", "a"},
        {"a // comment", "a"},
        {"f(1,2,3,4,5,6,7,8,9)", "f(1,2,3,4,5,6,7,8)"},
        {"", "<none>"},
        {"a.", "a"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.source);
        EXPECT_EQ(p.tree, c.tree) << c.source;
        EXPECT_EQ(p.output, "") << c.source;
    }
}

TEST(ScriptParser, ErrorsNameTheProblemAndLine) {
    const struct {
        const char* source;
        const char* output;
    } cases[] = {
        {"(1, 2, 3, 4, 5)", "Error: Missing ')' on line 0\n"},
        {"a + b = 3", "Error: Unexpected '=' on line 0\n"},
        {"= 1", "Error: Unexpected operator on line 0\n"},
        {"a[1", "Error: Expected ']' on line 0\n"},
        {"a[]", "Error: Invalid subtext on line 0\n"},
        {"a[0]. = 1", "Error: Expected variable name on line 0\n"},
        {"x = [1 2]", "Error: Expected ] on line 0\n"},
        {"x = [,]", "Error: Expected expression on line 0\n"},
        {"a ? b", "Error: Expected a ':' on line 0\n"},
        {"a ? : b", "Error: Unexpected ? on line 0\n"},
        {"a ? b :", "Error: Expected expression on line 0\n"},
        {"f(1, )", "<ok>"},
        {"f(;", "Error: - on line 0\n"},
        {"f(a[)", "Error: Invalid subtext on line 0\nError: - on line 0\n"},
        {"x = {a = 1", "Error: Missing '}' on line 0\n"},
        {"x = \n\n(1, 2, 3, 4, 5)", "Error: Missing ')' on line 2\n"},
        {"f = function x", "Error: Function expects parameter list\n"},
        {"f = function(a b) {}", "Error: Expected ')'\n"},
        {"f = function(a,) {}", "Error: Expected parameter name\n"},
        {"f = function(a", "Error: Expected ')'\n"},
        {"f = function(a)", "Error: Expected block\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.source);
        if (std::string(c.output) == "<ok>")
            EXPECT_EQ(p.output, "") << c.source;
        else
            EXPECT_EQ(p.output, c.output) << c.source;
    }
}

TEST(ScriptParser, StatementListsAndFunctionBodies) {
    EXPECT_EQ(compiled("a = 1; b = a + 2"), "{\na=1\nb=a+2\n}");
    EXPECT_EQ(compiled("a = 1 b = a + 2"), "{\na=1\nb=a+2\n}");
    EXPECT_EQ(compiled(";; a = 1 /* note */ ; // end"), "{\na=1\n}");
    // Control words are names outside function bodies.
    EXPECT_EQ(compiled("return = 2"), "{\nreturn=2\n}");

    // Statements after return or break do not appear in the printed body, so y = 1 is missing from
    // the first two texts.
    const struct {
        const char* source;
        const char* text;
    } functions[] = {
        {"function() { return x; y = 1 }", "function(){\nx\n}"},
        {"function() { break 1 + 2; y = 1 }", "function(){\n}"},
        {"function(a) { a = 1 halt }", "function(a){\na=1\n}"},
        {"function(\n a ,\tb ) \n { }", "function(a, b){\n}"},
    };
    for (const auto& f : functions) {
        script::Function* function = script::parseFunction(f.source);
        // Stops the test here on null, since the function is used through its pointer below.
        ASSERT_NE(function, nullptr) << f.source;
        Variable holder;
        holder.setFunction(function);
        EXPECT_EQ(function->toString().c_str(), std::string(f.text)) << f.source;
    }

    // Nineteen parameters are the most a function takes.
    std::string params = "p0";
    // p0 and p1 to p18 make 19; adding p19 below makes 20, which is refused with null.
    for (int i = 1; i < 19; ++i) params += ",p" + std::to_string(i);
    Variable nineteen;
    nineteen.setFunction(script::parseFunction(("function(" + params + ") {}").c_str()));
    EXPECT_EQ(nineteen.getFunction()->getParameterCount(), 19);
    const std::string out =
        captureOutput([&] { EXPECT_EQ(script::parseFunction(("function(" + params + ",p19) {}").c_str()), nullptr); });
    EXPECT_EQ(out, "Error: unction has too many arguments");
}

TEST(ScriptParser, UnreadableTextFailsTheCompile) {
    const struct {
        const char* source;
        const char* output;
    } cases[] = {
        {"a = 1 $ b = 2", "Error: Unexpected text on line 0\n"},
        {"a = 1\n}", "Error: Unexpected text on line 1\n"},
        {"f(1,2,3,4,5,6,7,8,9)", "Error: Unexpected text on line 0\n"},
    };
    for (const auto& c : cases) {
        script::Script s;
        bool ok = true;
        const std::string out = captureOutput([&] { ok = s.compile(c.source); });
        EXPECT_FALSE(ok) << c.source;
        EXPECT_EQ(out, c.output) << c.source;
    }
    script::Script s;
    // No text at all is a failure, but text without statements compiles.
    EXPECT_FALSE(s.compile(nullptr));
    EXPECT_TRUE(s.compile(""));
    EXPECT_TRUE(s.compile("  // only a comment\n"));
}

TEST(ScriptParser, DeepNestingIsRefused) {
    // Each opening is repeated 2000 times and left unclosed, so the depth limit must act before
    // the missing ends matter. Other messages may follow, hence the search instead of an exact
    // match.
    for (const char* open : {"(", "-(", "x = {y = ", "[", "a ? ", "f = function(a) { g = "}) {
        std::string source = "z = ";
        for (int i = 0; i < 2000; ++i) source += open;
        source += "1";
        script::Script s;
        bool ok = true;
        const std::string out = captureOutput([&] { ok = s.compile(source.c_str()); });
        EXPECT_FALSE(ok) << open;
        EXPECT_NE(out.find("Error: Expression too deep on line 0\n"), std::string::npos) << open;
    }
    // Brackets are not needed to get deep: grouping to the left makes each result an operand of
    // the next minus, so 2000 of them nest 2000 levels.
    std::string chain = "z = 1";
    for (int i = 0; i < 2000; ++i) chain += " - 1";
    script::Script s;
    const std::string out = captureOutput([&] { EXPECT_FALSE(s.compile(chain.c_str())); });
    EXPECT_NE(out.find("Error: Expression too deep"), std::string::npos);
}

TEST(ScriptParser, CompiledFunctionsReturnTheirLastValue) {
    const char* names[] = {"a", "b"};
    Variable f;
    // The last statement's value is the result without a return: c is 2 * 3 = 6, so the call gives
    // 7.
    f.setFunction(script::compileFunction("c = a * b; c + 1", 2, names));
    ASSERT_TRUE(f.isFunction());
    EXPECT_EQ(script::compileFunction("", 0, nullptr), nullptr);

    script::Script s;
    ASSERT_TRUE(s.compile("r = f(2, 3)"));
    Variable context;
    context.getOrCreate("f") = f;
    ASSERT_TRUE(s.run(context));
    EXPECT_EQ(context.get("r").toFloat(), 7.f);

    script::Expression* body = script::parseExpression("a - b", false);
    Variable g;
    g.setFunction(new script::Function(body, 2, names));
    // The same compiled script must call the new function, so f is looked up at each run: 2 - 3 =
    // -1.
    context.getOrCreate("f") = g;
    ASSERT_TRUE(s.run(context));
    EXPECT_EQ(context.get("r").toFloat(), -1.f);
}
