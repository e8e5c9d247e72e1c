/*
 * Runs the readers that turn resource file text into numbers, shader variables, render states,
 * blends and buffer references, mostly without drawing or a registry. Most tests are tables: each
 * row gives a piece of text, the value it must produce and, where it matters, the exact message
 * printed. Output is captured around the call itself, so an unexpected message fails a row just as
 * a wrong value does. Faulty input is expected to leave a default or an unset value behind, and
 * the rows pin down which.
 */
#include "resource_helpers.h"

#include "opengl.h"
#include "resources/compositorloader.h"
#include "resources/materialloader.h"
#include "scene/shadervars.h"
#include "xml/xml.h"

#include <vector>

using namespace base;

namespace {

XML parse(const char* text) { return XML(text); }

} // namespace

TEST(MaterialReader, NumberListsAndKeywords) {
    // Commas, semicolons and white space all separate numbers, and a run of them counts as one
    // gap, so "1,2;;3" gives three values. Reading ends at the first thing that is not a number,
    // which is why "1 x 2" gives only 1, or once max values are stored.
    struct Case {
        const char* text;
        int max;
        std::vector<float> expected;
    } cases[] = {
        {"1,2;;3", 4, {1, 2, 3}},       {"1 x 2", 4, {1}}, {" \t\r\n0.5\n-2 ", 4, {0.5f, -2}},
        {"1 2 3 4 5", 4, {1, 2, 3, 4}}, {"", 4, {}},       {",;", 4, {}},
    };
    for (const Case& c : cases) {
        float out[8] = {};
        const int n = parseFloats(c.text, out, c.max);
        EXPECT_EQ(std::vector<float>(out, out + n), c.expected) << c.text;
    }

    // The null entry ends the list. The result is an index into it, so "front" gives 2, and the
    // last argument is the fallback: silent for empty text, with a message for an unknown word.
    // Case counts, so "Front" is unknown.
    const char* const words[] = {"none", "back", "front", nullptr};
    EXPECT_EQ(captureOutput([&] { EXPECT_EQ(parseEnum("front", words, 1), 2); }), "");
    EXPECT_EQ(captureOutput([&] { EXPECT_EQ(parseEnum("", words, 1), 1); }), "");
    EXPECT_EQ(captureOutput([&] { EXPECT_EQ(parseEnum("Front", words, 1), 1); }),
              "Error: Invalid resource enum value 'Front'\n");
}

// Each variable element against the values it leaves in a block, or the
// message it prints instead.
TEST(MaterialReader, ShaderVariables) {
    // Components left out become zero and surplus ones are dropped. Where x and r name the same
    // component, r wins: x='1' r='2' w='3' gives 2, 0, 0, 3. The two wordings for a bad type
    // differ by its form: "vec5" and "veca" get one, "vec" and "vector3" the other.
    struct Case {
        const char* element;
        std::vector<float> values; // empty: the variable is not set
        const char* message;
    } cases[] = {
        {"<variable name='v' type='vec3' value='1 2'/>", {1, 2, 0}, ""},
        {"<variable name='v' type='vec3' r='0.5'/>", {0.5f, 0, 0}, ""},
        {"<variable name='v' type='vec4' x='1' r='2' w='3'/>", {2, 0, 0, 3}, ""},
        {"<variable name='v' type='vec2' value='4,5,6'/>", {4, 5}, ""},
        {"<variable name='v' type='float' value='2.5'/>", {2.5f}, ""},
        {"<variable name='v' type='mat4' value='1 2 3'/>", {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {"<variable name='v' type='vec5' value='1'/>", {}, "Material Error: Invalid variable type 'vec5'\n"},
        {"<variable name='v' type='veca' value='1'/>", {}, "Material Error: Invalid variable type 'veca'\n"},
        {"<variable name='v' type='vector3' value='1'/>", {}, "Error: Invalid shader variable type vector3 for v\n"},
        {"<variable name='v' type='vec' value='1'/>", {}, "Error: Invalid shader variable type vec for v\n"},
        {"<variable name='v' value='1'/>", {}, "Error: Invalid shader variable type  for v\n"},
        {"<variable name='v' type='auto' value='sky'/>", {}, "Material Error: No such auto variable 'sky'\n"},
    };
    for (const Case& c : cases) {
        ShaderVars vars;
        const XML e = parse(c.element);
        EXPECT_EQ(captureOutput([&] { readShaderVariable(&vars, e); }), c.message) << c.element;
        const float* v = vars.getFloat("v");
        if (c.values.empty()) {
            EXPECT_EQ(v, nullptr) << c.element;
            continue;
        }
        ASSERT_NE(v, nullptr) << c.element;
        // The pointer leads to the variable's components in sequence, so one comparison serves a
        // single float and all sixteen of a mat4.
        EXPECT_EQ(std::vector<float>(v, v + c.values.size()), c.values) << c.element;
    }

    ShaderVars vars;
    // A leading # marks the digits as hexadecimal, so #10 is 16.
    EXPECT_EQ(captureOutput([&] { readShaderVariable(&vars, parse("<variable name='n' type='int' value='#10'/>")); }),
              "");
    readShaderVariable(&vars, parse("<variable name='s' type='auto' value='skin_matrices'/>"));
    ASSERT_NE(vars.getInt("n"), nullptr);
    EXPECT_EQ(*vars.getInt("n"), 16);
    EXPECT_EQ(vars.getAutoId("s"), 19);
}

TEST(MaterialReader, RenderStates) {
    // An absent colour attribute leaves all four channels on (15), while an empty one turns them
    // all off (0). Each letter adds its bit, r being 1 and b 4, so "rb" gives 5, and the order of
    // the letters is free.
    struct Case {
        const char* element;
        int cull, depth;
        bool depthWrite;
        int mask;
        bool wireframe;
        float offset;
    } cases[] = {
        {"<state/>", 1, 2, true, 15, false, 0},
        {"<state colour='rb'/>", 1, 2, true, 5, false, 0},
        {"<state colour=''/>", 1, 2, true, 0, false, 0},
        {"<state cull='none' depth='disabled' depthWrite='0' colour='abgr' wireframe='1' offset='2.5'/>", 0, 6, false,
         15, true, 2.5f},
        {"<state cull='front' depth='greater'/>", 2, 3, true, 15, false, 0},
    };
    for (const Case& c : cases) {
        const RenderStateFlags s = readRenderState(parse(c.element));
        EXPECT_EQ(s.cull, c.cull) << c.element;
        EXPECT_EQ(s.depth, c.depth) << c.element;
        EXPECT_EQ(s.depthWrite, c.depthWrite) << c.element;
        EXPECT_EQ(s.colourMask, c.mask) << c.element;
        EXPECT_EQ(s.wireframe, c.wireframe) << c.element;
        EXPECT_EQ(s.offset, c.offset) << c.element;
    }
}

TEST(MaterialReader, Blends) {
    // One mode covers colour and alpha unless alpha is given separately. With explicit factors, a
    // missing src is GL_ONE, and missing alpha factors follow the colour ones: dst='ZERO'
    // dstAlpha='DST_ALPHA' gives ONE, ZERO, ONE, DST_ALPHA.
    struct Case {
        const char* element;
        Blend expected;
    } cases[] = {
        {"<m/>", Blend()},
        {"<m><blend mode='alpha'/></m>", Blend(Blend::ALPHA, Blend::ALPHA)},
        {"<m><blend mode='add' alpha='none'/></m>", Blend(Blend::ADD, Blend::NONE)},
        {"<m><blend src='SRC_ALPHA' dst='ONE_MINUS_SRC_ALPHA'/></m>",
         Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)},
        {"<m><blend dst='ZERO' dstAlpha='DST_ALPHA'/></m>", Blend(GL_ONE, GL_ZERO, GL_ONE, GL_DST_ALPHA)},
        // A blend for all buffers ends the reading and drops single buffers
        {"<m><blend buffer='1' mode='add'/><blend mode='multiply'/><blend buffer='2' mode='alpha'/></m>",
         Blend(Blend::MULTIPLY, Blend::MULTIPLY)},
    };
    for (const Case& c : cases) EXPECT_TRUE(readBlend(parse(c.element)) == c.expected) << c.element;

    // With no blend for all buffers among the children, the single-buffer ones add up in one
    // Blend.
    Blend buffers;
    buffers.setBuffer(1, Blend::ADD, Blend::ADD);
    buffers.setBuffer(0, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    EXPECT_TRUE(readBlend(parse("<m><blend buffer='1' mode='add'/><blend buffer='0' dst='ZERO'/></m>")) == buffers);
    EXPECT_EQ(captureOutput([] { readBlend(parse("<m><blend mode='screen'/></m>")); }),
              "Error: Invalid resource enum value 'screen'\n");

    // A draw buffer no framebuffer has is refused, however it is written;
    // the children after it are still read
    for (const char* buffer : {"4", "99999999999", "2147483648", "#7fffffff", "-2147483649"}) {
        // The numbers sit at the edges: 4 is one past the last buffer, 2147483648 and -2147483649
        // lie just outside a 32-bit int, and #7fffffff is its largest value. The message must
        // quote the text as written, not a converted number.
        const std::string element =
            std::string("<m><blend buffer='") + buffer + "' mode='add'/><blend buffer='1' mode='add'/></m>";
        Blend read;
        EXPECT_EQ(captureOutput([&] { read = readBlend(parse(element.c_str())); }),
                  std::string("Error: Blend buffer ") + buffer + " is not a draw buffer (0 to 3)\n");
        // Equality with a blend holding buffer 1 alone shows that the refused element left nothing
        // behind and did not stop its sibling.
        Blend one;
        one.setBuffer(1, Blend::ADD, Blend::ADD);
        EXPECT_TRUE(read == one) << buffer;
    }
}

TEST(CompositorReader, BufferReferences) {
    // Part 0 is the buffer as a whole, 1 is depth (also written "d"), and colour attachment n is n
    // + 2, so ":0" gives 2 and ":3" gives 5. An invalid part prints a message and falls back to 0,
    // but the name before the colon is kept.
    struct Case {
        const char* text;
        const char* name;
        int part;
        const char* message;
    } cases[] = {
        {"scene", "scene", 0, ""},
        {"scene:1", "scene", 3, ""},
        {"gbuffer:depth", "gbuffer", 1, ""},
        {"g:d", "g", 1, ""},
        {"g:0", "g", 2, ""},
        {"g:3", "g", 5, ""},
        {"g:4", "g", 0, "Error: Invalid invalid part ':4'\n"},
        {"g:", "g", 0, "Error: Invalid invalid part ':'\n"},
    };
    for (const Case& c : cases) {
        BufferReference ref;
        EXPECT_EQ(captureOutput([&] { ref = parseBufferReference(c.text); }), c.message) << c.text;
        EXPECT_EQ(ref.name, c.name) << c.text;
        EXPECT_EQ(ref.part, c.part) << c.text;
    }
    // A name longer than any buffer's is cut, not copied past its end
    const std::string longName(300, 'x');
    // Of the 300 characters before the colon, the first 127 are kept.
    EXPECT_EQ(parseBufferReference((longName + ":1").c_str()).name, std::string(127, 'x'));
}
