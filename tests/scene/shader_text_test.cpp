// Shader source preprocessing and define handling: plain text, no context needed.
#include "scene/shader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using base::ShaderPart;

namespace {

const char* const twoStages = "#version 330\n"
                              "uniform vec4 tint;\n"
                              "#pragma vertex_shader\n"
                              "in vec3 vertex;\n"
                              "void main() {}\n"
                              "#pragma fragment_shader\n"
                              "out vec4 buf0;\n"
                              "void main() { buf0 = tint; }\n";

// One row of the table: a stage number (0 vertex, 1 fragment, 2 geometry), the source, and what
// preprocess should return. When hasText is false the source can be used as it is, and the text
// field is not compared.
struct PreprocessCase {
    const char* name;
    int stage;
    std::string source;
    int version;
    bool hasText;
    std::string text;
};

// With count newlines in front, whatever follows stands on line number count, counted from 0.
std::string manyLines(int count) { return std::string(count, '\n'); }

// A file of `count` sections taking turns between the vertex and fragment
// stages, or what the vertex stage keeps of it
std::string manySections(int count, bool vertexText) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const char* stage = i % 2 ? "fragment_shader" : "vertex_shader";
        if (!vertexText)
            text += std::string("#pragma ") + stage + "\n";
        else if (i % 2 == 0)
            text += "#line " + std::to_string(2 * i) + "\n// " + stage + "\n";
        if (!vertexText || i % 2 == 0) text += "s" + std::to_string(i) + "\n";
    }
    return text;
}

// The stage's text is the common part before the first section, followed by its own sections. Each
// kept section starts with a #line directive so that compile errors still point into the original
// file.
TEST(ShaderText, PreprocessKeepsCommonTextAndOwnSections) {
    // The version directive is blanked by a comment of the same length instead of being cut out,
    // so the lines below it keep their numbers. The version itself is returned separately, as it
    // has to come first in the header.
    const std::string common = "//  --   330\nuniform vec4 tint;\n";
    const PreprocessCase cases[] = {
        {"vertex section of a two-stage file", 0, twoStages, 330, true,
         common + "#line 2\n// vertex_shader\nin vec3 vertex;\nvoid main() {}\n"},
        {"fragment section of a two-stage file", 1, twoStages, 330, true,
         common + "#line 5\n// fragment_shader\nout vec4 buf0;\nvoid main() { buf0 = tint; }\n"},
        {"a stage without a section gets only the common text", 2, twoStages, 330, true, common},
        {"no version and no section compiles unchanged", 0, "void main() {}\n", 0, false, ""},
        {"a foreign pragma stays inside its section", 0,
         "#pragma vertex_shader\n#pragma optimize(off)\nvoid main(){}\n", 0, true,
         "#line 0\n// vertex_shader\n#pragma optimize(off)\nvoid main(){}\n"},
        {"a pragma without a blank after it is ordinary text", 0, "#pragmavertex_shader\nvoid main(){}\n", 0, false,
         ""},
        {"a tab separates the pragma from the stage name", 2, "a\n#pragma\tgeometry_shader\nb\n", 0, true,
         "a\n#line 1\n//\tgeometry_shader\nb\n"},
        {"an indented version is lifted with its profile kept in the comment", 0, "  \t#version 450 core\nx\n", 450,
         true, "  \t//  --   450 core\nx\n"},
        {"a version after other text on its line is not a directive", 0, "// #version 450\nvoid main(){}\n", 0, false,
         ""},
        {"a version without a number", 0, "#version\nx\n", 0, true, "//  --  \nx\n"},
        {"a version of more digits than a number holds", 0, "#version 99999999999\nx\n", INT_MAX, true,
         "//  --   99999999999\nx\n"},
        {"sections of one stage are kept in source order", 0,
         "c\n#pragma vertex_shader A\na\n#pragma fragment_shader\nf\n#pragma vertex_shader B\nb\n", 0, true,
         "c\n#line 1\n// vertex_shader A\na\n#line 5\n// vertex_shader B\nb\n"},
        {"line numbers past six digits", 0, manyLines(1234567) + "#pragma vertex_shader\nv\n", 0, true,
         manyLines(1234567) + "#line 1234567\n// vertex_shader\nv\n"},
        {"more sections than a small fixed table holds", 0, manySections(80, false), 0, true, manySections(80, true)},
    };
    for (const PreprocessCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built without a source, since preprocess works on the text it is handed.
        ShaderPart part(c.stage);
        ShaderPart::Preprocessed out = part.preprocess(c.source.c_str());
        EXPECT_EQ(out.version, c.version);
        EXPECT_EQ(out.hasText, c.hasText);
        // Without text of its own the result means "use the source unchanged", so there is nothing
        // to compare.
        if (c.hasText) { EXPECT_EQ(out.text, c.text); }
    }
}

// The order is fixed: #version first, as GLSL demands, then the defines in list order, then the
// macro naming the stage. Version 0 gives no #version line. The equals sign becomes a blank and
// blanks around it stay, so "X = 2" turns into X, three blanks and 2.
TEST(ShaderText, HeaderHoldsVersionDefinesAndStage) {
    struct Case {
        int stage;
        int version;
        const char* defines;
        std::string header;
    } cases[] = {
        {0, 330, "A=1,B", "#version 330\n#define A 1\n#define B\n#define VERTEX_SHADER\n"},
        {1, 0, nullptr, "#define FRAGMENT_SHADER\n"},
        {2, 150, "X = 2", "#version 150\n#define X   2\n#define GEOMETRY_SHADER\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ShaderPart part(c.stage, nullptr, c.defines);
        EXPECT_EQ(part.buildHeader(c.version), c.header);
    }
}

// Builds DEFINE_0, DEFINE_1 and so on, with comma and semicolon taking turns so that long lists
// test both separators. The list ends with a separator, which must not produce an empty define. If
// names is given, it receives the pieces expected.
std::string longDefineList(int count, std::vector<std::string>* names = nullptr) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        std::string name = "DEFINE_" + std::to_string(i);
        if (names) names->push_back(name);
        list += name + (i % 2 ? ";" : ",");
    }
    return list;
}

TEST(ShaderText, SetDefinesSplitsTheList) {
    std::vector<std::string> many;
    // Fills many as a side effect, so it has to run before the table below copies that vector. The
    // string must also outlive the table, which keeps only a pointer to its characters.
    const std::string manyList = longDefineList(300, &many);
    struct Case {
        const char* name;
        const char* list;
        std::vector<std::string> defines;
    } cases[] = {
        {"comma, blank and an empty piece", "A, B;;C", {"A", "B", "C"}},
        {"leading blanks dropped, tabs and trailing blanks kept", "  A\t ,B ", {"A\t ", "B "}},
        {"empty list", "", {}},
        {"null list", nullptr, {}},
        {"only separators and blanks", ",; ,  ;", {}},
        {"values stay with their names", "N=3;M 4", {"N=3", "M 4"}},
        {"a list far longer than 511 characters", manyList.c_str(), many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a define already set, so every row, the empty and null lists included, also
        // shows that the old list is replaced and not added to.
        ShaderPart part(0, nullptr, "OLD");
        part.setDefines(c.list);
        EXPECT_TRUE(part.isDirty());
        std::vector<std::string> got;
        for (int i = 0; i < part.getDefineCount(); ++i) got.push_back(part.getDefine(i));
        EXPECT_EQ(got, c.defines);
    }
}

// Checks that nothing is cut off on the way from a long list to the header: 400 defines make well
// over 7000 characters. The last define must be complete and directly followed by the stage macro.
TEST(ShaderText, LongDefineListsReachTheHeaderWhole) {
    ShaderPart part(1, nullptr, longDefineList(400).c_str());
    std::string header = part.buildHeader(330);
    EXPECT_GT(header.size(), 2048u);
    EXPECT_NE(header.find("#define DEFINE_399\n#define FRAGMENT_SHADER\n"), std::string::npos);
}

// A define's name ends at an equals sign, tab or blank, and names are compared whole: "A" does not
// find AB, and "ABC" finds nothing. The name looked up may carry a value itself, as "A=1" does.
TEST(ShaderText, DefinesAreFoundAndReplacedByName) {
    ShaderPart part(0, nullptr, "A=1,AB,C\t2,D 3,E");
    struct {
        const char* name;
        int index;
    } lookups[] = {{"A", 0}, {"AB", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"F", -1}, {"A=1", 0}, {"ABC", -1}};
    for (auto& l : lookups) EXPECT_EQ(part.findDefine(l.name), l.index) << l.name;

    // A new value replaces the old one instead of defining the macro twice
    part.addDefine("A=2");
    // Still five, because A was replaced and not added. Its index is looked up again instead of
    // being taken as unchanged.
    EXPECT_EQ(part.getDefineCount(), 5);
    EXPECT_STREQ(part.getDefine(part.findDefine("A")), "A=2");

    // Removal goes by name alone, whatever the value, and an unknown name leaves the list as it
    // is.
    part.removeDefine("C");
    EXPECT_FALSE(part.hasDefine("C"));
    EXPECT_TRUE(part.hasDefine("AB"));
    EXPECT_EQ(part.getDefineCount(), 4);
    part.removeDefine("missing");
    EXPECT_EQ(part.getDefineCount(), 4);
}

// Copies point to one source text, which has to live as long as any part uses it, while defines
// belong to each part alone. The test takes this through copying, assigning, self-assignment and
// moving.
TEST(ShaderText, CopiesShareTheSourceAndOwnTheirDefines) {
    ShaderPart a(1, "void main() {}\n", "X");
    ShaderPart b(a);
    EXPECT_EQ(b.getSource(), a.getSource());
    EXPECT_EQ(b.getStage(), 1);
    // A copy has nothing compiled yet, so it has to start dirty.
    EXPECT_TRUE(b.isDirty());
    b.addDefine("Y");
    EXPECT_FALSE(a.hasDefine("Y"));

    // Replaces the text for b only; a must keep reading the old one.
    b.setSource("other");
    EXPECT_STREQ(a.getSource(), "void main() {}\n");

    ShaderPart c(0, "mine");
    c = a;
    EXPECT_EQ(c.getSource(), a.getSource());
    EXPECT_EQ(c.getStage(), 1);
    EXPECT_TRUE(c.hasDefine("X"));
    // Going through a reference hides the self-assignment from compiler warnings.
    ShaderPart& self = c;
    c = self; // self-assignment keeps the text alive
    EXPECT_STREQ(c.getSource(), "void main() {}\n");

    ShaderPart d(std::move(c));
    // Moving hands the text over and leaves the source part without one.
    EXPECT_EQ(c.getSource(), nullptr);
    EXPECT_EQ(d.getSource(), a.getSource());
    d.setSource(nullptr);
    EXPECT_EQ(d.getSource(), nullptr);
    // By now three other parts have shared this text and let go of it or still hold it; a's
    // pointer must be valid throughout.
    EXPECT_STREQ(a.getSource(), "void main() {}\n");
}

// Without a shader object the log is a fixed message, cut to fit like a real one: size 10 leaves
// nine characters and the terminator, size 1 leaves only the terminator.
TEST(ShaderText, LogWithoutAShaderObject) {
    ShaderPart part(0, "x");
    struct {
        int size;
        const char* text;
    } cases[] = {{64, "Error: program not created\n"}, {10, "Error: pr"}, {1, ""}};
    for (auto& c : cases) {
        char buffer[64];
        // Filled with a nonzero byte so that the terminator seen afterwards must have been written
        // by getLog.
        memset(buffer, 'z', sizeof(buffer));
        int length = part.getLog(buffer, c.size);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(length, (int)strlen(c.text));
    }
}

// With no source, compile has to give up before it makes a GL call, since there is no context
// here. The dirty flag is cleared all the same, so the failure is not retried until something
// changes.
TEST(ShaderText, CompileWithoutSourceFails) {
    ShaderPart part(0);
    EXPECT_FALSE(part.compile());
    EXPECT_FALSE(part.isDirty());
    EXPECT_EQ(part.getShader(), 0u);
}

} // namespace
