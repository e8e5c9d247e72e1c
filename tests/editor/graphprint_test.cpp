// Compositor graphs written as XML: the exact text, and what the engine's own
// reader makes of it again.
#include "editor/compositoreditor.h"
#include "editor/graphprint.h"
#include "output.h"
#include "resources/compositorloader.h"
#include "resources/resources.h"
#include "scene/compositor.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using base::Compositor;
using base::CompositorGraph;

// Compositors registered by name, as the resource file would declare them
struct Registry {
    // Each test builds its own registry, so names made in one test are unknown in the next.
    // readBack resolves the names in the text against this same set.
    std::unique_ptr<base::Resources> resources = std::make_unique<base::Resources>();
    // Ports are added in the order given, and a link stores its port as an index into these lists.
    // The returned pointer is for use in graphs only: the caller does not delete it.
    Compositor* make(const char* name, std::vector<const char*> inputs, std::vector<const char*> outputs) {
        auto* c = new Compositor(name);
        for (const char* i : inputs) c->addInput(i);
        for (const char* o : outputs) c->addOutput(o);
        resources->compositors.add(name, c, nullptr, 0);
        return c;
    }
};

// The graph's output is recognised by address, not by name, and goes by "out", the word the
// expected texts use. The writer gets this function as its callback, and describe uses it too, so
// both agree on names.
std::string nameOf(const Compositor* c) { return c == &Compositor::Output ? "out" : c->getName(); }

std::string write(const CompositorGraph& g, const char* name = "G") { return editor::writeGraphXML(g, name, nameOf); }

// Links as names, each instance of a compositor numbered by its first use in
// the link list, so that graphs whose compositor order differs compare equal
std::vector<std::string> describe(const CompositorGraph& g) {
    // -1 marks a graph index that no link has used yet; label replaces it with a number on first
    // use.
    std::vector<int> instance(g.size(), -1);
    // Counted per object, not per name. For links 2->1 and then 1->3, where 1 and 3 are the same
    // blur, index 1 becomes blur#0 and index 3 becomes blur#1.
    std::map<const Compositor*, int> used;
    const auto label = [&](size_t index) {
        if (instance[index] < 0) instance[index] = used[g.getCompositor(index)]++;
        return nameOf(g.getCompositor(index)) + "#" + std::to_string(instance[index]);
    };
    std::vector<std::string> out;
    for (const auto& l : g.getLinks()) {
        const Compositor* a = g.getCompositor(l.from);
        const Compositor* b = g.getCompositor(l.to);
        // A negative port index means the link names no port on that side, shown as "-". The
        // source is labelled in this statement and the target in the next, which fixes the
        // numbering order; within one expression the order of the two calls would be unspecified.
        std::string s = label(l.from) + "." + (l.output >= 0 ? a->getOutputs()[l.output].name : std::string("-"));
        s += " -> " + label(l.to) + "." + (l.input >= 0 ? b->getInputs()[l.input].name : std::string("-"));
        out.push_back(s);
    }
    return out;
}

// The caller owns the graph. It points at compositors held by r, so r has to outlive any use of
// them. The parsed XML is gone on return.
std::unique_ptr<CompositorGraph> readBack(Registry& r, const std::string& text) {
    base::XML xml(text.c_str());
    return std::unique_ptr<CompositorGraph>(base::readCompositorGraph(r.resources.get(), xml.getRoot()));
}

TEST(GraphPrint, TextOfEachElement) {
    Registry r;
    Compositor* scene = r.make("scene", {}, {"colour", "depth"});
    Compositor* blur = r.make("blur", {"colour"}, {"blurred"});
    Compositor* mix = r.make("mix", {"a", "b"}, {"out"});
    Compositor* other = new Compositor("blur"); // same name, different object: no alias
    // This one is not registered with r, so the test itself has to free it.
    std::unique_ptr<Compositor> keepOther(other);

    struct Case {
        const char* what;
        // Builders refer to compositors by index. The loop below adds the output first, so it is 0
        // and a builder's own compositors start at 1.
        std::function<void(CompositorGraph&)> build;
        const char* text;
    };
    const Case cases[] = {
        {"output only", [](CompositorGraph&) {}, "<?xml version=\"1.0\"?>\n<graph output=\"out\" name=\"G\"/>\n"},
        {"variables",
         [](CompositorGraph& g) {
             // The group "constants" is left out of the expected text, while "fog" on the next
             // line is written as a group attribute.
             g.setVariable("constants", "tint", vec4(1, 0.5f, 0, 1));
             g.setVariable("fog", "colour", vec4(0.25f, 2, -3, 100));
         },
         "<?xml version=\"1.0\"?>\n<graph output=\"out\" name=\"G\">\n"
         "\t<variable value=\"1 0.5 0 1\" name=\"tint\"/>\n"
         "\t<variable value=\"0.25 2 -3 100\" name=\"colour\" group=\"fog\"/>\n</graph>\n"},
        {"alias for a second use; links to it use the alias",
         [&](CompositorGraph& g) {
             g.addCompositor(blur);  // 1
             g.addCompositor(scene); // 2
             // The alias is the compositor's name and this index, hence blur~3. The first use at
             // index 1 keeps the plain name.
             g.addCompositor(blur);  // 3
             // Equal port names on both sides collapse into a single key attribute; the next link,
             // with different names, needs sa and sb.
             g.link(2, 1, "colour", "colour");
             g.link(1, 3, "blurred", "colour");
             g.link(3, 0);
         },
         "<?xml version=\"1.0\"?>\n<graph output=\"out\" name=\"G\">\n"
         "\t<alias compositor=\"blur\" name=\"blur~3\"/>\n"
         "\t<link a=\"scene\" b=\"blur\" key=\"colour\"/>\n"
         "\t<link a=\"blur\" b=\"blur~3\" sa=\"blurred\" sb=\"colour\"/>\n"
         "\t<link a=\"blur~3\" b=\"out\"/>\n</graph>\n"},
        {"one named side only",
         [&](CompositorGraph& g) {
             g.addCompositor(mix);
             g.addCompositor(scene);
             g.link(2, 1, "depth", nullptr);
             g.link(1, 0, nullptr, nullptr);
         },
         "<?xml version=\"1.0\"?>\n<graph output=\"out\" name=\"G\">\n"
         "\t<link a=\"scene\" b=\"mix\" sa=\"depth\"/>\n"
         "\t<link a=\"mix\" b=\"out\"/>\n</graph>\n"},
        {"same name, two objects",
         [&](CompositorGraph& g) {
             // Neither compositor is linked, so neither leaves a trace in the text. A writer that
             // compared names instead of objects would put an alias here.
             g.addCompositor(blur);
             g.addCompositor(other);
         },
         "<?xml version=\"1.0\"?>\n<graph output=\"out\" name=\"G\"/>\n"},
    };
    for (const Case& c : cases) {
        CompositorGraph g;
        // This has to come before build, or every index in the cases would be off by one.
        g.addCompositor(&Compositor::Output);
        captureOutput([&] { c.build(g); });
        EXPECT_EQ(write(g), c.text) << c.what;
    }
}

TEST(GraphPrint, ReadsBackToTheSameGraph) {
    Registry r;
    Compositor* scene = r.make("scene", {}, {"colour", "depth"});
    // Input and output share a name here, so the link between the two blurs takes the key form,
    // and the reader must still tell the two instances apart.
    Compositor* blur = r.make("blur", {"colour"}, {"colour"});
    // Names that only survive the trip when attribute values are escaped
    Compositor* odd = r.make("say \"hi\" <&>", {"a&b", "c"}, {"x<y"});

    CompositorGraph g;
    g.addCompositor(&Compositor::Output);
    g.addCompositor(blur);
    g.addCompositor(scene);
    g.addCompositor(blur);
    g.addCompositor(odd);
    g.link(2, 1, "colour", "colour");
    g.link(1, 3, "colour", "colour");
    g.link(2, 4, "depth", "a&b");
    g.link(3, 4, "colour", "c");
    // Only the source side is named. This link is added last because the expectation for it is
    // patched below through expected.back().
    g.link(4, 0, "x<y", nullptr);
    g.setVariable("constants", "a \"quoted\" name", vec4(1, 2, 3, 4));

    const std::string text = write(g, "<weird & \"name\">");
    std::unique_ptr<CompositorGraph> back;
    // The reader must print nothing: a name damaged by escaping could still yield a graph, and the
    // text is shown on failure.
    EXPECT_EQ(captureOutput([&] { back = readBack(r, text); }), "") << text;
    ASSERT_TRUE(back);
    std::vector<std::string> expected = describe(g);
    // The reader links by both names only; a one-sided name reads as unnamed
    expected.back() = "say \"hi\" <&>#0.- -> out#0.-";
    EXPECT_EQ(describe(*back), expected) << text;
    // Five compositors, with blur counted twice: the alias must come back as a second instance and
    // not be merged with the first.
    EXPECT_EQ(back->size(), g.size());
    ASSERT_EQ(back->getVariables().size(), 1u);
    EXPECT_EQ(back->getVariables()[0].name, "a \"quoted\" name");
    EXPECT_EQ(back->getVariables()[0].value.z, 3.0f);
    // The text is parsed once more because readBack hands over only the graph, and the graph's
    // name is checked on the root element.
    base::XML xml(text.c_str());
    EXPECT_STREQ(xml.getRoot().attribute("name"), "<weird & \"name\">");
}

TEST(GraphPrint, GameGraphRoundTrip) {
    Registry r;
    const std::string data = std::string(OSTRANE_SOURCE_DIR) + "/data";
    // The path is added before the load below, which gives only a bare file name.
    r.resources->addPath((data + "/compositor").c_str(), true, "");
    captureOutput([&] { r.resources->loadResourceFile("compositor.xml", true); });
    CompositorGraph* ldr = r.resources->graphs.get("LDR");
    ASSERT_NE(ldr, nullptr);
    const std::string text = write(*ldr, "LDR");
    EXPECT_EQ(
        text,
        "<?xml version=\"1.0\"?>\n<graph output=\"out\" name=\"LDR\">\n\t<link a=\"world\" b=\"out\"/>\n</graph>\n");
    std::unique_ptr<CompositorGraph> back = readBack(r, text);
    EXPECT_EQ(describe(*back), describe(*ldr));
    // describe compares names alone, so this checks that the reader found the registered object
    // itself and did not make another of the same name.
    EXPECT_EQ(back->getCompositor(1), ldr->getCompositor(1)) << "the same declared compositor";
}

} // namespace

// The link preview's geometry and the view's scale, which need no chain
namespace {

using editor::CompositorEditor;

TEST(LinkPreviewGeometry, MaskAspectAndWidth) {
    struct MaskCase {
        const char* what;
        int depth, colour0, colour1;
        const char* source1;
        bool texture;
        int mask;
    };
    const MaskCase masks[] = {
        {"depth and two colours", 28, 4, 4, "", false, 2 + 4 + 8},
        {"a colour taken from another buffer counts", 0, 4, 0, "other", false, 4 + 8},
        {"an external texture shows colour 0 alone", 28, 4, 4, "", true, 4},
        {"nothing", 0, 0, 0, "", false, 0},
    };
    // Only a non-null address is wanted. No texture lies behind it, so previewMask must not look
    // inside.
    base::Texture* someTexture = reinterpret_cast<base::Texture*>(16);
    for (const MaskCase& c : masks) {
        base::Compositor::Buffer b;
        b.depth.format = c.depth;
        b.colour[0].format = c.colour0;
        b.colour[1].format = c.colour1;
        b.colour[1].source = c.source1;
        b.texture = c.texture ? someTexture : nullptr;
        EXPECT_EQ(CompositorEditor::previewMask(b), c.mask) << c.what;
    }

    struct AspectCase {
        const char* what;
        int width, height;
        // Zero means the buffer has an absolute size. Otherwise the value is used for both width
        // and height, so the expected aspect is that of the target: 640 by 480 gives 4/3.
        float relative;
        int targetWidth, targetHeight;
        float aspect;
        int previewWidth;
    };
    const AspectCase aspects[] = {
        {"absolute", 1280, 1024, 0, 0, 0, 1.25f, 160},
        {"absolute without height", 1280, 0, 0, 0, 0, 1.0f, 128},
        {"relative takes the built size", 0, 0, 0.5f, 640, 480, 4.0f / 3.0f, 170},
        {"relative, built with no height", 0, 0, 0.5f, 640, 0, 1.0f, 128},
        {"odd width rounds down to even", 129, 128, 0, 0, 0, 129.0f / 128.0f, 128},
        {"tiny", 1, 1000, 0, 0, 0, 0.001f, 2},
    };
    for (const AspectCase& c : aspects) {
        base::Compositor::Buffer b;
        b.width = c.width;
        b.height = c.height;
        b.relativeWidth = b.relativeHeight = c.relative;
        const float aspect = CompositorEditor::previewAspect(b, c.targetWidth, c.targetHeight);
        EXPECT_FLOAT_EQ(aspect, c.aspect) << c.what;
        // At height 128, an aspect of 4/3 gives 170.67 and so 170, and 129/128 gives 129 and so
        // 128. The tiny case, 0.128, is raised to 2, so a preview keeps some width.
        EXPECT_EQ(CompositorEditor::previewWidth(128, aspect), c.previewWidth) << c.what;
    }
}

TEST(CompositorEditorZoom, ScaleStaysPositiveAndBounded) {
    // Each row is the scale asked for and the scale expected. Zero and negative values both end at
    // the minimum.
    const float scales[][2] = {
        {1, 1},
        {-1, CompositorEditor::MIN_SCALE},
        {0, CompositorEditor::MIN_SCALE},
        {1e9f, CompositorEditor::MAX_SCALE},
        {0.5f, 0.5f},
    };
    for (const auto& s : scales) EXPECT_FLOAT_EQ(CompositorEditor::clampScale(s[0]), s[1]) << s[0];
    // NaN compares false with every number, so a clamp built only from less-than tests could let
    // it through; it has to end at the minimum.
    EXPECT_FLOAT_EQ(CompositorEditor::clampScale(std::nanf("")), CompositorEditor::MIN_SCALE);
}

} // namespace
