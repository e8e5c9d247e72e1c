/*
 * Feeds compositor and graph XML to the resource readers and checks the objects they build
 * together with the messages they print for faulty elements. Some tests parse a string directly
 * and delete the compositor themselves; others write a resource file, call mount(), load the file
 * and look the results up in the registry. Three of them go on to build a CompositorChain from the
 * graph and draw it, so that formats, sizes and links are also checked on real framebuffers and
 * pixels. Printed text is captured around the call under test, then compared whole or searched for
 * single lines.
 */
#include "resource_helpers.h"

#include "resources/compositorloader.h"
#include "scene/compositor.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/shadervars.h"
#include "scene/texture.h"
#include "xml/xml.h"

#include <cstring>
#include <string>
#include <vector>

using namespace base;
using restest::quadVert;
using restest::tintFrag;

namespace {

class CompositorFileGL : public restest::RegistryGL {};

// Every line of expected appears in out, in this order
void expectLinesInOrder(const std::string& out, const std::vector<std::string>& expected) {
    // Position just past the last match. A line listed twice must therefore be printed twice, and
    // other output may stand between matches. After a miss it stays where it was, so the remaining
    // lines are still looked for and one missing line does not make the rest fail.
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << out;
        if (found != std::string::npos) at = found + line.size();
    }
}

} // namespace

// Buffers, passes and connectors of one compositor element, with every
// message a faulty element prints.
TEST_F(CompositorFileGL, CompositorElementBuildsBuffersPassesAndConnectors) {
    mount();
    const XML e(R"(<compositor name="c">
  <buffer name="half" size="0.5" slot0="RGBA8" format="R8" depth="D24" unique="1"/>
  <buffer name="abs" size="512 256" format="R8" slot2="RG16F"/>
  <buffer name="odd" size="512 256.0" format="RGBA8"/>
  <buffer name="zero" size="0" format="RGBA8"/>
  <buffer name="ref" slot0="gbuffer:depth"/>
  <buffer name="none"/>
  <buffer name="old" format="RGBA8" format1="R8"/>
  <buffer name="bad" size="x" format="RGBA8"/>
  <texture name="tex" source="#ff0000"/>
  <texture name="lost" source="#"/>
  <pass type="blur" target="half"/>
  <pass type="scene" target="half" queue="3"/>
  <pass type="scene" target="half" first="1" sort="back-to-front"><blend mode="add"/><state cull="none"/></pass>
  <pass type="scene" target="half" first="300" last="4" material="m" camera="eye"/>
  <pass type="quad" target="abs"/>
  <pass type="clear" target="half" depth="0.5"/>
  <pass type="clear" target="half" colour="#ff000000" buffer1="#ff00ff00"/>
  <input name="in"/>
  <input buffer="half"/>
  <input/>
  <output buffer="scene:1"/>
  <output name="final"/>
  <output/>
</compositor>)");
    Compositor* c = nullptr;
    const std::string out = captureOutput([&] { c = readCompositor(resources.get(), e); });
    ASSERT_NE(c, nullptr);
    expectLinesInOrder(
        out, {"Error: Invalid resolution for buffer zero of c\n",
              "Error: Invalid resource enum value 'gbuffer:depth'\n", "Error: Invalid format for buffer none of c\n",
              "Error: Old style compositor buffer format no longer supported!\n",
              "Error: Invalid compositor buffer size for bad in c\n",
              "Error: Failed to load texture '#' for compositor 'c'\n", "Invalid compositor pass type 'blur' in c\n",
              "Error: Compositior c pass abs has no shader\n", "Compositor c input has no buffer\n",
              "Compositor c output has no buffer\n"});
    // Even the faulty passes aim at half or abs, which are both buffers, so the check on targets
    // has nothing to report.
    EXPECT_EQ(out.find("has no target buffer"), std::string::npos) << out;

    // What each buffer should hold after parsing. A single decimal point makes both numbers
    // fractions, so odd, with "512 256.0", becomes 512 and 256 times the target and not pixels.
    // The buffers zero and old end with the full target size, 1 by 1: one has its size refused and
    // the other gives none.
    struct BufferCase {
        const char* name;
        // Size in pixels; 0 when the relative pair below is in use, and the other way round.
        int width, height;
        float relativeWidth, relativeHeight;
        // Texture format numbers, 0 for a slot with no format. From the XML, RGBA8 is 4, R8 is 1,
        // RG16F is 19 and D24 is 25. The buffer half gives both slot0 and format, and its 4 shows
        // that slot0 wins.
        int colour0, colour2, depth;
        bool unique;
    } buffers[] = {
        {"half", 0, 0, 0.5f, 0.5f, 4, 0, 25, true}, {"abs", 512, 256, 0, 0, 1, 19, 0, false},
        {"odd", 0, 0, 512, 256, 4, 0, 0, false},    {"zero", 0, 0, 1, 1, 4, 0, 0, false},
        {"old", 0, 0, 1, 1, 4, 0, 0, false},
    };
    for (const BufferCase& b : buffers) {
        const Compositor::Buffer* buffer = c->findBuffer(b.name);
        ASSERT_NE(buffer, nullptr) << b.name;
        EXPECT_EQ(buffer->width, b.width) << b.name;
        EXPECT_EQ(buffer->height, b.height) << b.name;
        EXPECT_EQ(buffer->relativeWidth, b.relativeWidth) << b.name;
        EXPECT_EQ(buffer->relativeHeight, b.relativeHeight) << b.name;
        EXPECT_EQ(buffer->colour[0].format, b.colour0) << b.name;
        EXPECT_EQ(buffer->colour[2].format, b.colour2) << b.name;
        EXPECT_EQ(buffer->depth.format, b.depth) << b.name;
        EXPECT_EQ(buffer->unique, b.unique) << b.name;
    }
    // A slot value that is no format is split at the colon into a source and a part, here
    // "gbuffer" and 1 for depth. The format stays 0, which marks the slot as a link.
    const Compositor::Buffer* ref = c->findBuffer("ref");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->colour[0].format, 0);
    EXPECT_EQ(ref->colour[0].source, "gbuffer");
    EXPECT_EQ(ref->colour[0].part, 1);
    // A bad format or size costs a message but not the buffer, so passes can still name it.
    EXPECT_NE(c->findBuffer("none"), nullptr);
    EXPECT_NE(c->findBuffer("bad"), nullptr);
    // A texture element is stored among the buffers, with its texture taken from the registry
    // under the source string. One that fails to load adds no entry at all.
    ASSERT_NE(c->findBuffer("tex"), nullptr);
    EXPECT_EQ(c->findBuffer("tex")->texture, resources->textures.get("#ff0000"));
    EXPECT_EQ(c->findBuffer("lost"), nullptr);

    const auto& passes = c->getPasses();
    // Seven pass elements give six passes: the unknown type blur is dropped, while the quad
    // without a shader is kept. The indices below therefore start at the first scene pass.
    ASSERT_EQ(passes.size(), 6u);
    auto* s3 = dynamic_cast<CompositorPassScene*>(passes[0].pass);
    auto* s1 = dynamic_cast<CompositorPassScene*>(passes[1].pass);
    auto* s300 = dynamic_cast<CompositorPassScene*>(passes[2].pass);
    ASSERT_TRUE(s3 && s1 && s300);
    EXPECT_EQ(passes[0].target, "half");
    // The queue attribute sets both ends of the range, so "3" gives 3 to 3.
    EXPECT_EQ(s3->getFirst(), 3);
    EXPECT_EQ(s3->getLast(), 3);
    // Sort mode 3 is what a pass without a sort attribute gets; back-to-front gives 2 below.
    EXPECT_EQ(s3->getSortMode(), 3);
    EXPECT_EQ(s3->getOverrideFlags(), 0);
    EXPECT_EQ(s1->getFirst(), 1);
    EXPECT_EQ(s1->getLast(), 0) << "last follows the queue, not first";
    EXPECT_EQ(s1->getSortMode(), 2);
    // The blend and state children each call for an override, unlike the plain pass above, whose
    // flags stay 0.
    EXPECT_NE(s1->getOverrideFlags(), 0);
    // Queue numbers are held in eight bits, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(s300->getFirst(), 300 & 0xff);
    EXPECT_EQ(s300->getLast(), 4);
    EXPECT_STREQ(s300->getCamera(), "eye");
    EXPECT_NE(dynamic_cast<CompositorPassQuad*>(passes[3].pass), nullptr);

    auto* depthOnly = dynamic_cast<CompositorPassClear*>(passes[4].pass);
    auto* colours = dynamic_cast<CompositorPassClear*>(passes[5].pass);
    ASSERT_TRUE(depthOnly && colours);
    // Only the attributes given set flags: a depth alone must leave the colours untouched, and a
    // colour alone must leave the depth, whose value then stays at 1.
    EXPECT_EQ(depthOnly->getFlags(), CLEAR_DEPTH);
    EXPECT_EQ(depthOnly->getDepth(), 0.5f);
    EXPECT_EQ(colours->getFlags(), CLEAR_COLOUR);
    EXPECT_EQ(colours->getDepth(), 1.0f);
    // Colours in the XML are written alpha first, so #ff000000 is opaque black and #ff00ff00
    // opaque green. The colour attribute fills all four slots and buffer1 then replaces slot 1
    // only.
    const float black[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(colours->getColour(i), nullptr) << i;
        EXPECT_EQ(0, memcmp(colours->getColour(i), i == 1 ? green : black, sizeof(black))) << i;
    }

    // An input with neither name nor buffer is reported but still takes the third place, whereas
    // the empty output below is reported and left out.
    ASSERT_EQ(c->getInputs().size(), 3u);
    // Name and buffer stand in for each other: an input with only one of them uses it for both.
    EXPECT_EQ(c->getInputs()[0].name, "in");
    EXPECT_EQ(c->getInputs()[0].buffer, "in");
    EXPECT_EQ(c->getInputs()[1].name, "half");
    EXPECT_EQ(c->getInputs()[1].buffer, "half");
    ASSERT_EQ(c->getOutputs().size(), 2u);
    EXPECT_EQ(c->getOutputs()[0].buffer, "scene");
    // "scene:1" gives part 3 and not 1, because 0 means that no part was named and 1 is depth, as
    // the final output and the ref buffer show.
    EXPECT_EQ(c->getOutputs()[0].part, 3);
    EXPECT_EQ(c->getOutputs()[1].name, "final");
    EXPECT_EQ(c->getOutputs()[1].buffer, "final");
    EXPECT_EQ(c->getOutputs()[1].part, 0);
    delete c;
}

// A buffer size is read as scanf reads it, and must be a number of pixels the
// GPU can make, or a fraction of the target that can give one. Any other is
// refused with a message, and the buffer follows the target's size, as one
// whose size holds no number.
TEST_F(CompositorFileGL, BufferSizesTheGPUCannotMakeAreRefused) {
    dir.write("sizes.xml", R"(<resources><compositor name="big">
  <buffer name="shadow" size="99999999999" depth="D24"/>
  <pass type="clear" target="shadow"/>
</compositor></resources>)");
    mount();
    // The limit depends on the driver, so the rows at the edge are computed from it and not
    // written as fixed numbers.
    const int largest = FrameBuffer::getMaxSize();
    const std::string tooWide = std::to_string(largest + 1);
    // Half a pixel even on the largest target. With a limit of 16384, 0.5 / 16384 prints as
    // 0.000031, and 0.000031 * 16384 is about 0.51, so no target can give it a whole pixel.
    const std::string tooSmall = std::to_string(0.5 / largest);
    // A size with a decimal point is read as fractions, any other as whole pixels, and a lone
    // number serves for both sides. So "1e3" stops at the e and gives 1, while "1e400." has a
    // point, is read as a fraction and overflows. "512x256" gives 512 twice because the second
    // number cannot start at the x. "inf" has neither point nor digits and counts as no number,
    // unlike "0.5 inf.".
    struct Case {
        std::string size;
        int width, height;
        float relativeWidth, relativeHeight;
        const char* message; // null: none
    } cases[] = {
        {"512 256", 512, 256, 0, 0, nullptr},
        {std::to_string(largest), largest, largest, 0, 0, nullptr},
        {"0.25 2.0", 0, 0, 0.25f, 2, nullptr},
        // Read as scanf reads them: each number ends where its digits do
        {"512x256", 512, 512, 0, 0, nullptr},
        {"1e3", 1, 1, 0, 0, nullptr},
        {"16 1e3", 16, 1, 0, 0, nullptr},
        {"512 256 99", 512, 256, 0, 0, nullptr},
        {"0.5x", 0, 0, 0.5f, 0.5f, nullptr},
        {"99999999999", 0, 0, 1, 1, "has size '99999999999'"},
        {"2147483647", 0, 0, 1, 1, "has size '2147483647'"},
        {"2147483648 16", 0, 0, 1, 1, "has size '2147483648 16'"},
        {tooWide, 0, 0, 1, 1, "has size"},
        {"-1", 0, 0, 1, 1, "has size '-1'"},
        {"64 -1", 0, 0, 1, 1, "has size '64 -1'"},
        {"1e400.", 0, 0, 1, 1, "has size '1e400.'"},
        {"nan.", 0, 0, 1, 1, "has size 'nan.'"},
        {"0.5 inf.", 0, 0, 1, 1, "has size '0.5 inf.'"},
        {"-0.5", 0, 0, 1, 1, "has size '-0.5'"},
        {tooSmall, 0, 0, 1, 1, "has size"},
        {"0", 0, 0, 1, 1, "Error: Invalid resolution for buffer b of c\n"},
        {"inf", 0, 0, 1, 1, "Error: Invalid compositor buffer size for b in c\n"},
    };
    for (const Case& c : cases) {
        const std::string text =
            "<compositor name=\"c\"><buffer name=\"b\" format=\"RGBA8\" size=\"" + c.size + "\"/></compositor>";
        const XML e(text.c_str());
        Compositor* compositor = nullptr;
        const std::string out = captureOutput([&] { compositor = readCompositor(resources.get(), e); });
        ASSERT_NE(compositor, nullptr) << c.size;
        // A refused size must say so, and an accepted one must print nothing at all, even where
        // characters were left unread.
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << c.size << "\n" << out;
        } else {
            EXPECT_EQ(out, "") << c.size;
        }
        // The rows for "0" and "inf" have messages of their own; the other refusals must also name
        // the buffer and the compositor.
        if (c.message && strstr(c.message, "has size")) {
            EXPECT_NE(out.find("Error: Buffer b of c has size"), std::string::npos) << out;
        }
        // The buffer exists in both cases. A refusal replaces the whole size: "64 -1" keeps
        // nothing of its valid 64 and becomes 1 by 1 of the target.
        const Compositor::Buffer* b = compositor->findBuffer("b");
        ASSERT_NE(b, nullptr) << c.size;
        EXPECT_EQ(b->width, c.width) << c.size;
        EXPECT_EQ(b->height, c.height) << c.size;
        EXPECT_EQ(b->relativeWidth, c.relativeWidth) << c.size;
        EXPECT_EQ(b->relativeHeight, c.relativeHeight) << c.size;
        delete compositor;
    }

    // Read from a file, the message is followed by one that names the file
    const std::string out = captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("sizes.xml", true)); });
    // Loading still returns true, so a caller learns of the fault only from this output.
    expectLinesInOrder(out, {"Error: Buffer shadow of big has size '99999999999'",
                             "Error: Compositor big in sizes.xml read with errors\n"});
}

// A pass draws into a buffer of its compositor or a connector's; a target
// that is neither can never be drawn into and is reported at once.
TEST_F(CompositorFileGL, APassTargetThatNamesNothingIsReported) {
    mount();
    // Four targets are valid in different ways: own is a buffer, in is a connector whose name
    // doubles as its buffer, img is the buffer of the connector fed, and final is an output. That
    // output is declared after the pass that uses it, so targets can be judged only once the whole
    // element has been read.
    const XML e(R"(<compositor name="t">
  <buffer name="own" size="0.5" format="RGBA8"/>
  <input name="in"/>
  <input name="fed" buffer="img"/>
  <pass type="clear" target="own"/>
  <pass type="clear" target="in"/>
  <pass type="clear" target="img"/>
  <pass type="clear" target="nowhere"/>
  <pass type="clear" target="final"/>
  <output name="final"/>
</compositor>)");
    Compositor* c = nullptr;
    const std::string out = captureOutput([&] { c = readCompositor(resources.get(), e); });
    ASSERT_NE(c, nullptr);
    // Compared whole, so a message about one of the four valid targets would fail here too.
    EXPECT_EQ(out, "Error: Compositor t has no target buffer nowhere\n");
    EXPECT_EQ(c->getPasses().size(), 5u) << "the pass stays, as the file has it";
    delete c;
}

// A buffer whose format is neither a format nor an input of its compositor
// ("D23" for "D24"), or which has no format at all, is named with its file
// once, and still makes a framebuffer that can be drawn into: no frame fails.
TEST_F(CompositorFileGL, ABufferWithoutAUsableFormatIsNamedAndStillDrawnInto) {
    // The buffer fed names an input that is declared further down and that the graph links to
    // nothing. It must be neither reported as a mistyped format nor left without a framebuffer
    // that can be drawn into.
    dir.write("formats.xml", R"(<resources>
  <compositor name="w">
    <buffer name="shadow" size="16" depth="D23"/>
    <buffer name="bare" size="16"/>
    <buffer name="fed" size="16" depth="in" format="RGBA8"/>
    <input name="in"/>
    <pass type="clear" target="shadow" depth="1"/>
    <pass type="clear" target="bare" colour="#ff00ff00" depth="1"/>
    <pass type="clear" target="fed" colour="#ff00ff00" depth="1"/>
    <pass type="clear" target="out" colour="#ff0000ff"/>
    <output name="out"/>
  </compositor>
  <graph name="G" output="screen"><link a="w" b="screen"/></graph>
</resources>)");
    mount();
    std::string out = captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("formats.xml", true)); });
    expectLinesInOrder(out,
                       {"Error: Invalid resource enum value 'D23'\n", "Error: Invalid format for buffer bare of w\n",
                        "Error: Buffer shadow of compositor w in formats.xml: depth 'D23' is neither a format nor "
                        "an input of the compositor; it gets a texture of its own (D24)\n",
                        "Error: Compositor w in formats.xml read with errors\n"});
    EXPECT_EQ(out.find("Buffer fed"), std::string::npos) << "an input is a buffer to link\n" << out;

    CompositorGraph* graph = resources->graphs.get("G");
    ASSERT_NE(graph, nullptr);
    // Compositor::Output is one static object shared by every graph in the process, so the input
    // is added only if no earlier test has done so.
    if (Compositor::Output.getInputs().empty()) Compositor::Output.addInput("");
    CompositorChain chain(graph);
    // Clears errors left by earlier GL calls, so that the check after drawing sees only those
    // raised here.
    while (glGetError() != GL_NO_ERROR) {}
    out = captureOutput([&] {
        // A failed ASSERT returns from the lambda alone; the checks after the capture still run.
        ASSERT_TRUE(chain.build(64, 64));
        for (int frame = 0; frame < 3; ++frame) restest::drawChain(chain, 0, 0, 0, 1);
    });
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(out.find("OpenGL Error"), std::string::npos) << out;
    const std::vector<FrameBuffer*>& buffers = chain.getFrameBuffers();
    // One framebuffer for each of shadow, bare and fed, in that order, which the indices below
    // rely on. The output out is linked to the screen and adds none.
    ASSERT_EQ(buffers.size(), 3u);
    for (const FrameBuffer* fb : buffers) EXPECT_TRUE(fb->isComplete());
    EXPECT_EQ(buffers[0]->getDepthTexture().getFormat(), Texture::D24) << "shadow gets a depth of its own";
    EXPECT_EQ(buffers[1]->getColourCount(), 1) << "bare gets a colour texture";
}

// A size given as a fraction can come to no pixel at the target's size
// (0.0005 of 1280 is 0.64). Such a side is held at one pixel, with one line
// that names the buffer, its compositor and its file, however often the
// chain is built again at whatever size; every other side keeps its size,
// and frames that draw into the buffers and sample them fail nothing.
TEST_F(CompositorFileGL, ASideOfNoPixelsIsMadeOnePixelAndNamedOnce) {
    dir.write("quad.vert", quadVert);
    dir.write("tint.frag", tintFrag);
    // Each of the six buffers has a pass that clears it, and dot, the one the quad samples, is
    // cleared last. At 1280 x 1024 edge comes to 1.28 by 1.024 and rounds down to one pixel
    // without help; at 640 x 480 it comes to 0.64 by 0.48 and has to be held at one. The buffer
    // column has no colour format, which covers a target with depth alone.
    dir.write("small.xml", R"(<resources>
  <compositor name="small">
    <buffer name="dot" size="0.0005 0.0005" format="RGBA8" depth="D24"/>
    <buffer name="row" size="1.0 0.0005" format="RGBA8"/>
    <buffer name="column" size="0.0005 0.5" depth="D24"/>
    <buffer name="half" size="0.5" format="RGBA8"/>
    <buffer name="edge" size="0.001" format="RGBA8"/>
    <buffer name="fixed" size="16" format="RGBA8"/>
    <pass type="clear" target="row" colour="#ffffffff"/>
    <pass type="clear" target="column" depth="1"/>
    <pass type="clear" target="half" colour="#ffffffff"/>
    <pass type="clear" target="edge" colour="#ffffffff"/>
    <pass type="clear" target="fixed" colour="#ffffffff"/>
    <pass type="clear" target="dot" colour="#ffff0000" depth="1"/>
    <pass type="quad" target="out" shader="tint.frag" defines="OPAQUE">
      <texture name="image" buffer="dot"/>
      <variable name="colour" type="vec3" value="0 1 0"/>
      <state depth="disabled" cull="none"/>
    </pass>
    <output name="out"/>
  </compositor>
  <graph name="G" output="screen"><link a="small" b="screen"/></graph>
</resources>)");
    mount();
    std::string out = captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("small.xml", true)); });
    // Loading cannot know the target's size. A fraction of 0.0005 gives a whole pixel from 2000
    // upwards, so it is accepted here and judged when the chain is built.
    EXPECT_EQ(out.find("Error"), std::string::npos) << "every fraction is one a target can make\n" << out;
    CompositorGraph* graph = resources->graphs.get("G");
    ASSERT_NE(graph, nullptr);
    if (Compositor::Output.getInputs().empty()) Compositor::Output.addInput("");
    CompositorChain chain(graph);

    // The one line expected for a buffer; wanted carries both the size it came to and the size of
    // the target.
    const auto madeOne = [](const char* buffer, const char* wanted, const char* made) {
        return std::string("Error: Buffer ") + buffer + " of compositor small in small.xml would be " + wanted +
               ", and a side needs at least one; it is made " + made + "\n";
    };
    struct Size {
        const char* buffer;
        int width, height;
    };
    // One build of the chain with everything it should print. The first text lists row, column and
    // dot in the order of the passes that clear them, not of the buffer elements. The third build
    // repeats the first size and expects silence, since each of those buffers has been named
    // already.
    const struct Build {
        int width, height;
        std::vector<Size> sizes;
        std::string said;
    } builds[] = {
        {1280,
         1024,
         {{"dot", 1, 1}, {"row", 1280, 1}, {"column", 1, 512}, {"half", 640, 512}, {"edge", 1, 1}, {"fixed", 16, 16}},
         madeOne("row", "1280 x 0 pixels at 1280 x 1024", "1280 x 1") +
             madeOne("column", "0 x 512 pixels at 1280 x 1024", "1 x 512") +
             madeOne("dot", "0 x 0 pixels at 1280 x 1024", "1 x 1")},
        // The window made smaller: only the buffer that now comes to no pixel is named
        {640,
         480,
         {{"dot", 1, 1}, {"row", 640, 1}, {"column", 1, 240}, {"half", 320, 240}, {"edge", 1, 1}, {"fixed", 16, 16}},
         madeOne("edge", "0 x 0 pixels at 640 x 480", "1 x 1")},
        {1280,
         1024,
         {{"dot", 1, 1}, {"row", 1280, 1}, {"column", 1, 512}, {"half", 640, 512}, {"edge", 1, 1}, {"fixed", 16, 16}},
         ""},
    };
    while (glGetError() != GL_NO_ERROR) {}
    // The same chain is built three times over, as when a window is resized, so sizes must follow
    // the target while the messages do not come back.
    for (const Build& b : builds) {
        SCOPED_TRACE(std::to_string(b.width) + " x " + std::to_string(b.height));
        // Declared outside the lambda so that the last frame's pixel is still there for the checks
        // below.
        gltest::Pixel drawn;
        out = captureOutput([&] {
            ASSERT_TRUE(chain.build(b.width, b.height));
            for (int frame = 0; frame < 3; ++frame) drawn = restest::drawChain(chain, 0, 0, 0, 1);
        });
        // Compared whole, so a line repeated by any of the three frames would fail as well.
        EXPECT_EQ(out, b.said);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        for (const Size& size : b.sizes) {
            FrameBuffer* fb = chain.getPassTarget("small", size.buffer);
            ASSERT_NE(fb, nullptr) << size.buffer;
            EXPECT_EQ(fb->getWidth(), size.width) << size.buffer;
            EXPECT_EQ(fb->getHeight(), size.height) << size.buffer;
            // The buffer column has no colour texture to ask, so its depth texture is measured
            // instead.
            const Texture& texture = fb->getColourCount() ? fb->getColourTexture(0) : fb->getDepthTexture();
            EXPECT_EQ(texture.getWidth(), size.width) << size.buffer;
            EXPECT_EQ(texture.getHeight(), size.height) << size.buffer;
            EXPECT_TRUE(fb->isComplete()) << size.buffer;
        }
        // The quad turns the red it samples from the buffer of one pixel into blue
        EXPECT_EQ(drawn.r, 0);
        EXPECT_EQ(drawn.g, 255);
        EXPECT_EQ(drawn.b, 255) << "the one pixel holds what was cleared into it";
    }
}

// A colour slot whose format is mistyped is named by the slot the file
// meant, with the format its texture gets instead; a slot that names an
// input of its compositor is a link and says nothing.
TEST_F(CompositorFileGL, AMistypedColourFormatIsNamedByItsSlot) {
    mount();
    struct Case {
        const char* attributes;
        // Text read from a string has no file name, so the message says "in text" in its place.
        const char* message; // the whole line; null: none about the buffer
    };
    // The format attribute is reported as slot0, the slot it fills. Format names are matched by
    // case, so "rgba8" is as unknown as "RGBA7", and the replacement is RGBA8 even where the
    // typing resembles another format, as "RG16X" does.
    const Case cases[] = {
        {"format='RGBA7'", "Error: Buffer b of compositor t in text: slot0 'RGBA7' is neither a format nor an input of "
                           "the compositor; it gets a texture of its own (RGBA8)\n"},
        {"slot0='RGBA8' slot2='RG16X'", "Error: Buffer b of compositor t in text: slot2 'RG16X' is neither a format "
                                        "nor an input of the compositor; it gets a texture of its own (RGBA8)\n"},
        {"slot0='rgba8' depth='D24'", "Error: Buffer b of compositor t in text: slot0 'rgba8' is neither a format "
                                      "nor an input of the compositor; it gets a texture of its own (RGBA8)\n"},
        {"slot0='RGBA8' slot3='in'", nullptr},
    };
    for (const Case& c : cases) {
        const XML e(("<compositor name='t'><input name='in'/><buffer name='b' size='16' " + std::string(c.attributes) +
                     "/><output name='o'/></compositor>")
                        .c_str());
        Compositor* compositor = nullptr;
        const std::string out = captureOutput([&] { compositor = readCompositor(resources.get(), e); });
        ASSERT_NE(compositor, nullptr) << c.attributes;
        // Searched for and not compared whole, because the reader also prints a line of its own
        // about a value it does not know as a format. For the same reason the last case only rules
        // out a line that names the buffer.
        if (c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << c.attributes << " printed:\n" << out;
        else
            EXPECT_EQ(out.find("Buffer b"), std::string::npos) << c.attributes << " printed:\n" << out;
        delete compositor;
    }
}

// A graph read from a resource file: a compositor clears its buffer, a
// second one samples it through a quad pass built from a shader name and
// draws to the screen; links, aliases, variables and their faults.
TEST_F(CompositorFileGL, GraphFromResourceFileDraws) {
    dir.write("quad.vert", quadVert);
    dir.write("tint.frag", tintFrag);
    // The bg and post compositors and the first two links are sound, and the rest is there to
    // fail: stray draws into nothing, the alias lost and one link name a compositor that does not
    // exist, and key="missing" is used for both ends of its link, which gives one message for the
    // output and one for the input.
    dir.write("compositor.xml", R"(<resources>
  <shared name="globals"><variable name="tint" type="vec4"/></shared>
  <compositor name="bg">
    <buffer name="img" size="1.0" format="RGBA8"/>
    <pass type="clear" target="img" colour="#ffff0000"/>
    <output name="img"/>
  </compositor>
  <compositor name="stray">
    <pass type="clear" target="nowhere"/>
  </compositor>
  <compositor name="post">
    <input name="src"/>
    <output name="out"/>
    <pass type="quad" target="out" shader="tint.frag" defines="OPAQUE">
      <texture name="image" buffer="src"/>
      <variable name="colour" type="vec3" value="0 1 0"/>
      <state depth="disabled" cull="none"/>
    </pass>
  </compositor>
  <graph name="LDR" output="screen">
    <link a="bg" b="post" sa="img" sb="src"/>
    <link a="post" b="screen"/>
    <alias name="again" compositor="bg"/>
    <alias name="lost" compositor="nothing"/>
    <link a="again" b="nothing"/>
    <link a="bg" b="post" key="missing"/>
    <variable group="globals" name="tint" value="1 0.5"/>
    <variable name="plain" g="1"/>
  </graph>
</resources>)");
    mount();
    std::string out = captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("compositor.xml", true)); });
    // The readers name compositors; the file is named after them
    expectLinesInOrder(out, {"Error: Compositor stray has no target buffer nowhere\n",
                             "Error: Compositor stray in compositor.xml read with errors\n",
                             "Error: Missing compositor nothing\n", "Error: Compositor bg has no output missing\n",
                             "Error: Compositor post has no input missing\n",
                             "Error: Compositor graph LDR in compositor.xml read with errors\n"});
    // The faulty links mention bg and post, but the fault belongs to the graph; neither compositor
    // may be reported as read with errors.
    EXPECT_EQ(out.find("Compositor bg in"), std::string::npos) << out;
    EXPECT_EQ(out.find("Compositor post in"), std::string::npos) << out;
    CompositorGraph* graph = resources->graphs.get("LDR");
    ASSERT_NE(graph, nullptr);
    Compositor* bg = resources->compositors.get("bg");
    Compositor* post = resources->compositors.get("post");
    ASSERT_TRUE(bg && post);
    ASSERT_EQ(graph->size(), 4u) << "output, bg, post and the alias of bg";
    // Entries follow the order of first mention, with the graph's output at 0. An alias gets an
    // entry of its own that points to the same compositor, so 1 and 3 are equal, and the alias
    // lost adds none.
    EXPECT_EQ(graph->getCompositor(0), &Compositor::Output);
    EXPECT_EQ(graph->getCompositor(1), bg);
    EXPECT_EQ(graph->getCompositor(2), post);
    EXPECT_EQ(graph->getCompositor(3), bg);
    const auto& vars = graph->getVariables();
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].resolved, resources->shaderVars.get("globals"));
    // Components that are not given become 0: "1 0.5" fills x and y, and g="1" alone gives 0 1 0
    // 0. A variable without a group goes to the one called constants.
    EXPECT_EQ(vars[0].value, vec4(1, 0.5f, 0, 0));
    EXPECT_EQ(vars[1].shared, "constants");
    EXPECT_EQ(vars[1].value, vec4(0, 1, 0, 0));

    // Draw without the broken links: a graph of just the two compositors
    const XML clean(R"(<graph output="screen"><link a="bg" b="post" sa="img" sb="src"/>
      <link a="post" b="screen"/></graph>)");
    // This graph is read from a string and does not enter the registry, so the test deletes it;
    // its compositors are the ones already loaded from the file.
    CompositorGraph* drawn = readCompositorGraph(resources.get(), clean);
    if (Compositor::Output.getInputs().empty()) Compositor::Output.addInput("");
    CompositorChain chain(drawn);
    ASSERT_TRUE(chain.build(64, 64));
    const gltest::Pixel p = restest::drawChain(chain, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 255) << "the quad samples the cleared buffer of the first compositor";
    EXPECT_EQ(p.a, 255) << "defines reach the fragment part";
    delete drawn;
}
