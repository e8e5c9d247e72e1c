/*
 * Builds compositors and compositor graphs from XML elements. readCompositor hands each child
 * element to a reader for its kind, and checks pass targets and buffer references only after the
 * last child, because the elements may come in any order. readCompositorGraph joins compositors
 * found by name in the resources, adding a node at the first mention, and resolves the finished
 * graph last. Faults are reported through ReadingFile and reading carries on with a fallback or
 * without the faulty item, so a caller gets an object even from a faulty element.
 */
#include "resources/compositorloader.h"

#include "resources/compositorresolver.h"
#include "resources/materialloader.h"
#include "resources/resources.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/shader.h"
#include "readingfile.h"
#include "xml/numbers.h"
#include "xml/xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace base {

namespace {

// Position is the texture format code
const char* const s_formats[] = {"",       "R8",      "RG8",  "RGB8",  "RGBA8",  "R16",     "RG16",       "RGB16",
                                 "RGBA16", "BC1",     "BC2",  "BC3",   "BC4",    "BC5",     "R32F",       "RG32F",
                                 "RGB32F", "RGBA32F", "R16F", "RG16F", "RGB16F", "RGBA16F", "R11G11B10F", "R5G6B5",
                                 "D16",    "D24",     "D32",  "D24S8", nullptr};
const char* const s_sortModes[] = {"off", "front-to-back", "back-to-front", nullptr};

// Buffer names are limited; longer text in a file is cut rather than trusted
constexpr size_t MAX_BUFFER_NAME = 127;
constexpr size_t MAX_SHADER_NAME = 511;

bool isTag(const XMLElement& e, const char* name) { return e.getType() == XML::TAG && e == name; }

// Up to two numbers of a buffer size, read as scanf reads them: decimal
// fractions of the target's size (relative) or whole numbers of pixels;
// reading stops at the first text that is no number, so "512x256" holds one
// number and "1e3" is 1. Gives how many were read; refused tells that one of
// them was past what its type holds (an infinity, NaN, beyond an int).
int readSizeNumbers(const char* text, bool relative, double out[2], bool& refused) {
    int count = 0;
    refused = false;
    while (count < 2) {
        Scanned read;
        if (relative) {
            float v = 0;
            read = scanNumber(text, v);
            out[count] = v;
        } else {
            int v = 0;
            read = scanNumber(text, v);
            out[count] = v;
        }
        if (read == Scanned::NO_NUMBER) break;
        // A refused number still counts, so the caller can tell a size out of range from a size
        // with no number in it.
        if (read == Scanned::REFUSED) refused = true;
        ++count;
    }
    return count;
}

void readBuffer(const XMLElement& e, Compositor* compositor) {
    const char* name = e.attribute("name", "");
    const char* size = e.attribute("size", "1.0");
    // A dot anywhere makes all numbers fractions: "0.5" is half the target both ways, while "1"
    // without a dot is a buffer of one pixel. A missing size reads as "1.0", the full target.
    const bool relative = strchr(size, '.') != nullptr;
    double v[2] = {0, 0};
    bool refused = false;
    const int count = readSizeNumbers(size, relative, v, refused);
    if (count < 1)
        ReadingFile::report("Error: Invalid compositor buffer size for %s in %s\n", name, compositor->getName());
    else if (count == 1)
        v[1] = v[0];
    // A size is a positive number of pixels the GPU can make, or a positive
    // fraction of the target that could be one; anything else is refused and
    // the buffer follows the target's size, as for a size with no number
    bool usable = count >= 1;
    // Zero gets a message of its own. Refused numbers skip this test, as the value in v then says
    // nothing about the text.
    if (usable && !refused && (v[0] == 0 || v[1] == 0)) {
        ReadingFile::report("Error: Invalid resolution for buffer %s of %s\n", name, compositor->getName());
        usable = false;
    } else if (usable) {
        // A fraction below one pixel in the largest target makes no pixel in any
        const int largest = FrameBuffer::getMaxSize();
        // With a largest side of 16384 a fraction must be at least 1 / 16384 and a pixel count at
        // least 1, which also turns negative sizes away.
        const double smallest = relative ? 1.0 / largest : 1;
        usable = !refused;
        for (double side : v) {
            if (!usableNumber(side, smallest, largest)) usable = false;
        }
        if (!usable)
            ReadingFile::report("Error: Buffer %s of %s has size '%s': not a size this GPU can make (1 to %d pixels)\n",
                                name, compositor->getName(), size, largest);
    }
    // The buffer is added even when its size is refused, at the full size of the target, so passes
    // and references that name it still find it.
    Compositor::Buffer* buffer = nullptr;
    if (!usable)
        buffer = compositor->addBuffer(name, 0, 0, false, 1.0f, 1.0f);
    else if (relative)
        buffer = compositor->addBuffer(name, 0, 0, false, (float)v[0], (float)v[1]);
    else
        buffer = compositor->addBuffer(name, (int)v[0], (int)v[1], 0, 0, false);
    buffer->unique = e.attribute("unique", 0) != 0;
    readBufferFormat(e, buffer->depth, "depth");
    // The first colour slot can also be given as format; when both attributes are present slot0
    // counts.
    readBufferFormat(e, buffer->colour[0], "slot0", "format");
    readBufferFormat(e, buffer->colour[1], "slot1");
    readBufferFormat(e, buffer->colour[2], "slot2");
    readBufferFormat(e, buffer->colour[3], "slot3");
    const auto unset = [](const Compositor::Buffer::Slot& s) { return s.format == 0 && s.source.empty(); };
    // Only depth and the first colour slot are looked at, so a buffer that sets just slot1 is
    // reported as well. The report does not remove the buffer.
    if (unset(buffer->depth) && unset(buffer->colour[0]))
        ReadingFile::report("Error: Invalid format for buffer %s of %s\n", name, compositor->getName());
    if (e.hasAttribute("format1"))
        ReadingFile::report("Error: Old style compositor buffer format no longer supported!\n");
}

void readQuadPass(Resources* resources, const XMLElement& e, Compositor* compositor, const char* target) {
    const char* materialName = e.attribute("material", "");
    const char* technique = e.attribute("technique");
    auto* pass = new CompositorPassQuad(materialName, technique);
    pass->setCamera(e.attribute("camera"));
    compositor->addPass(target, pass);

    // A shader attribute takes precedence over a material: the pass then gets a material made here
    // with one pass in it.
    const char* shaderText = e.attribute("shader", "");
    Material* own = nullptr;
    if (shaderText[0]) {
        // A shader "blur.frag" with defines "H" asks for "quad.vert,blur.frag|H", so each set of
        // defines is a resource name of its own.
        std::string shaderName = std::string("quad.vert,") + shaderText;
        const char* defines = e.attribute("defines", "");
        if (defines[0]) shaderName += std::string("|") + defines;
        if (shaderName.size() > MAX_SHADER_NAME) shaderName.resize(MAX_SHADER_NAME);
        own = new Material();
        Pass* p = own->addPass("default");
        p->setShader(resources->shaders.get(shaderName.c_str()));
        pass->setMaterial(own, technique, true);
        if (p->getShader()) linkShader(p->getShader(), shaderText);
    } else if (materialName[0]) {
        if (Material* m = resources->materials.get(materialName)) pass->setMaterial(m, technique, false);
    }
    if (!shaderText[0] && !materialName[0])
        ReadingFile::report("Error: Compositior %s pass %s has no shader\n", compositor->getName(), target);

    // The element's settings go into the new material's pass, which is compiled only once they are
    // read. The texture loop below is for passes without a shader attribute.
    if (own) {
        readPass(resources, e, own->getPass(0));
        compilePass(own->getPass(0), compositor->getName());
        return;
    }
    for (const XMLElement& t : e) {
        if (!isTag(t, "texture")) continue;
        const char* sampler = t.attribute("name", "");
        Texture* texture = nullptr;
        // A buffer attribute wins over file and may name a part, as in "scene:depth".
        if (const char* buffer = t.attribute("buffer")) {
            const BufferReference ref = parseBufferReference(buffer);
            texture = CompositorTextures::instance()->getTexture(ref.name.c_str(), ref.part);
        } else {
            texture = resources->textures.get(t.attribute("file", ""));
        }
        if (texture) pass->setTexture(sampler, texture, false);
    }
}

void readScenePass(const XMLElement& e, Compositor* compositor, const char* target) {
    const int queue = e.attribute("queue", 0);
    // queue sets both ends of the range and first or last replace one of them: queue 5 with last 8
    // gives 5 to 8. The mask keeps the low 8 bits, so 256 becomes 0.
    const int first = e.attribute("first", queue) & 0xff;
    const int last = e.attribute("last", queue) & 0xff;
    auto* pass = new CompositorPassScene(first, last, e.attribute("material"), e.attribute("technique"));
    pass->setCamera(e.attribute("camera"));
    compositor->addPass(target, pass);
    bool hasBlend = false;
    const XMLElement* state = nullptr;
    for (const XMLElement& c : e) {
        if (isTag(c, "blend")) hasBlend = true;
        if (!state && isTag(c, "state")) state = &c;
    }
    // readBlend gets the pass element itself, whereas readRenderState gets its first state child.
    // Without these children the setters are not called and the pass keeps its defaults.
    if (hasBlend) pass->setBlend(readBlend(e));
    if (state) pass->setState(readRenderState(*state));
    // 3 lies past the last name in s_sortModes, so it stays distinct from each of the named modes.
    pass->setSortMode(parseEnum(e.attribute("sort", ""), s_sortModes, 3));
}

void readClearPass(const XMLElement& e, Compositor* compositor, const char* target) {
    // The presence of an attribute decides, not its value: depth="0" still clears depth, and to 0.
    // Without the attribute the depth value is 1 and its flag is off.
    const int flags = (e.hasAttribute("stencil") ? CLEAR_STENCIL : 0) | (e.hasAttribute("colour") ? CLEAR_COLOUR : 0) |
                      (e.hasAttribute("depth") ? CLEAR_DEPTH : 0);
    const unsigned colour = e.attribute("colour", 0u);
    auto* pass = new CompositorPassClear(flags, colour, e.attribute("depth", 1.0f));
    static const char* const buffers[] = {"buffer0", "buffer1", "buffer2", "buffer3"};
    for (int i = 0; i < 4; ++i) pass->setColour(i, e.attribute(buffers[i], colour));
    compositor->addPass(target, pass);
}

} // namespace

BufferReference parseBufferReference(const char* text) {
    BufferReference ref;
    if (!text) return ref;
    const char* colon = strchr(text, ':');
    if (!colon) {
        ref.name.assign(text, std::min(strlen(text), MAX_BUFFER_NAME));
        return ref;
    }
    static const char* const suffixes[] = {":depth", ":d", ":0", ":1", ":2", ":3"};
    // Part 1 is depth and parts 2 to 5 are colour slots 0 to 3, so "scene:d" gives part 1 and
    // "scene:2" gives part 4. The text from the first colon must match a suffix in full.
    static const int parts[] = {1, 1, 2, 3, 4, 5};
    bool known = false;
    for (int i = 0; i < 6 && !known; ++i) {
        if (strcmp(colon, suffixes[i]) == 0) {
            ref.part = parts[i];
            known = true;
        }
    }
    // An unknown suffix is reported but the name before it is still returned, with the default
    // part.
    if (!known) ReadingFile::report("Error: Invalid invalid part '%s'\n", colon);
    ref.name.assign(text, std::min(size_t(colon - text), MAX_BUFFER_NAME));
    return ref;
}

void readBufferFormat(const XMLElement& element, Compositor::Buffer::Slot& slot, const char* attribute,
                      const char* alternative) {
    const char* text = element.attribute(attribute, "");
    if (!text[0] && alternative) text = element.attribute(alternative, "");
    // 0 is the position of the empty name, so it stands for no known format. Other text is taken
    // as a reference to another buffer: "R8" sets format 1, "main:depth" sets source main and part
    // 1. Empty text leaves the slot as it was.
    const int format = parseEnum(text, s_formats, 0);
    if (format != 0) {
        slot.format = format;
    } else if (text[0]) {
        const BufferReference ref = parseBufferReference(text);
        slot.format = 0;
        slot.source = ref.name;
        slot.part = (uint8_t)ref.part;
    }
}

namespace {

// A slot that takes another buffer's attachment names an input of its
// compositor; one that names none (a format name mistyped, "D23" for "D24")
// can never be linked, and the file must say which buffer it was. The chain
// gives such a slot a texture of its own.
void checkReferences(const Compositor* compositor, const Compositor::Buffer& buffer) {
    const auto check = [&](const Compositor::Buffer::Slot& slot, const char* attribute, const char* format) {
        if (slot.source.empty() || compositor->findInput(slot.source.c_str()) >= 0) return;
        ReadingFile::report("Error: Buffer %s of compositor %s in %s: %s '%s' is neither a format nor an input of the "
                            "compositor; it gets a texture of its own (%s)\n",
                            buffer.name, compositor->getName(), ReadingFile::currentOr("text"), attribute,
                            slot.source.c_str(), format);
    };
    check(buffer.depth, "depth", "D24");
    const char* const colours[] = {"slot0", "slot1", "slot2", "slot3"};
    for (int i = 0; i < 4; ++i) check(buffer.colour[i], colours[i], "RGBA8");
}

} // namespace

Compositor* readCompositor(Resources* resources, const XMLElement& element) {
    auto* compositor = new Compositor(element.attribute("name", ""));
    // Its buffers are made long after the file is read, and their faults must still name it
    compositor->setSource(ReadingFile::current());
    const char* name = compositor->getName();
    for (const XMLElement& e : element) {
        if (e.getType() != XML::TAG) continue;
        if (e == "buffer") {
            readBuffer(e, compositor);
        } else if (e == "texture") {
            const char* source = e.attribute("source", "");
            if (Texture* texture = resources->textures.get(source))
                compositor->addBuffer(e.attribute("name", ""), texture);
            else
                ReadingFile::report("Error: Failed to load texture '%s' for compositor '%s'\n", source, name);
        } else if (e == "pass") {
            const char* type = e.attribute("type", "");
            const char* target = e.attribute("target", "");
            if (strcmp(type, "scene") == 0)
                readScenePass(e, compositor, target);
            else if (strcmp(type, "quad") == 0)
                readQuadPass(resources, e, compositor, target);
            else if (strcmp(type, "clear") == 0)
                readClearPass(e, compositor, target);
            else
                ReadingFile::report("Invalid compositor pass type '%s' in %s\n", type, name);
        } else if (e == "input") {
            // name and buffer stand in for each other: either one alone names both the connector
            // and its buffer. An input with neither is reported but still added, whereas an output
            // without a buffer name is left out below.
            std::string buffer = e.attribute("buffer", "");
            const std::string input = e.attribute("name", buffer.c_str());
            if (buffer.empty()) buffer = input;
            if (buffer.empty()) ReadingFile::report("Compositor %s input has no buffer\n", name);
            compositor->addInput(input.c_str(), buffer.c_str());
        } else if (e == "output") {
            std::string buffer = e.attribute("buffer", "");
            const std::string output = e.attribute("name", buffer.c_str());
            if (buffer.empty()) buffer = output;
            // An output may give one part of a buffer, as in "scene:depth"; an input passes its
            // text on as it is.
            const BufferReference ref = parseBufferReference(buffer.c_str());
            if (!ref.name.empty())
                compositor->addOutput(output.c_str(), ref.name.c_str(), ref.part);
            else
                ReadingFile::report("Compositor %s output has no buffer\n", name);
        }
    }
    // A pass draws into one of the compositor's buffers, or the buffer of one
    // of its connectors; any other target can never be drawn into
    const auto connects = [](const std::vector<Compositor::Connector>& connectors, const std::string& buffer) {
        for (const Compositor::Connector& c : connectors)
            if (c.buffer == buffer) return true;
        return false;
    };
    // Runs after all children are read, since buffers, inputs and outputs may stand after the
    // passes that use them.
    for (const Compositor::PassEntry& p : compositor->getPasses())
        if (!compositor->findBuffer(p.target.c_str()) && !connects(compositor->getInputs(), p.target) &&
            !connects(compositor->getOutputs(), p.target))
            ReadingFile::report("Error: Compositor %s has no target buffer %s\n", name, p.target.c_str());
    for (const Compositor::Buffer* buffer : compositor->getBuffers()) checkReferences(compositor, *buffer);
    return compositor;
}

CompositorGraph* readCompositorGraph(Resources* resources, const XMLElement& element) {
    auto* graph = new CompositorGraph();
    // Maps names to graph indices. The first entry is the final output, so a link to "out", or to
    // the name in the output attribute, ends there.
    std::vector<std::pair<std::string, size_t>> nodes;
    nodes.emplace_back(element.attribute("output", "out"), graph->addCompositor(&Compositor::Output));

    const auto getGraphNode = [&](const char* name) -> int {
        // Known names, aliases included, come before the resources, so a compositor mentioned in
        // several links is one node. A first mention adds the node; -1 means that no compositor of
        // that name was found.
        for (const auto& n : nodes)
            if (n.first == name) return (int)n.second;
        Compositor* c = resources->compositors.find(name);
        if (!c) return -1;
        const size_t index = graph->addCompositor(c);
        nodes.emplace_back(name, index);
        return (int)index;
    };
    const auto check = [&](int a, int b, const char* aName, const char* bName, const char* output, const char* input) {
        // Only reports: the link is made even if a connector is missing.
        if (graph->getCompositor(a)->findOutput(output) < 0)
            ReadingFile::report("Error: Compositor %s has no output %s\n", aName, output);
        if (graph->getCompositor(b)->findInput(input) < 0)
            ReadingFile::report("Error: Compositor %s has no input %s\n", bName, input);
    };

    for (const XMLElement& e : element) {
        if (e.getType() != XML::TAG) continue;
        if (e == "link") {
            const char* aName = e.attribute("a", "");
            const char* bName = e.attribute("b", "");
            const int a = getGraphNode(aName);
            const int b = getGraphNode(bName);
            if (a < 0) ReadingFile::report("Error: Missing compositor %s\n", aName);
            if (b < 0) ReadingFile::report("Error: Missing compositor %s\n", bName);
            if (a < 0 || b < 0) continue;
            const char* sa = e.attribute("sa", "");
            const char* sb = e.attribute("sb", "");
            const char* key = e.attribute("key", "");
            // sa and sb name the two connectors and count only as a pair. Otherwise key names the
            // same connector on both sides, and without it the nodes are linked with no connector
            // names.
            if (sa[0] && sb[0]) {
                check(a, b, aName, bName, sa, sb);
                graph->link((size_t)a, (size_t)b, sa, sb);
            } else if (key[0]) {
                check(a, b, aName, bName, key, key);
                graph->link((size_t)a, (size_t)b, key, key);
            } else {
                graph->link((size_t)a, (size_t)b);
            }
        } else if (e == "alias") {
            if (Compositor* c = resources->compositors.find(e.attribute("compositor", ""))) {
                // Adding the compositor again gives it a node of its own, so one compositor can
                // appear in a graph more than once. An alias for a name in use redirects later
                // links only; links read before it keep the old node.
                const size_t index = graph->addCompositor(c);
                const char* alias = e.attribute("name", "");
                bool mapped = false;
                for (auto& n : nodes) {
                    if (n.first == alias) {
                        n.second = index;
                        mapped = true;
                    }
                }
                if (!mapped) nodes.emplace_back(alias, index);
            }
        } else if (e == "variable") {
            vec4 value(0, 0, 0, 0);
            // If value holds no number the r, g, b and a attributes are read instead, each 0 when
            // absent. Components that value does not give stay 0.
            if (parseFloats(e.attribute("value", ""), &value.x, 4) == 0)
                value = vec4(e.attribute("r", 0.0f), e.attribute("g", 0.0f), e.attribute("b", 0.0f),
                             e.attribute("a", 0.0f));
            graph->setVariable(e.attribute("group", "constants"), e.attribute("name", ""), value);
        }
    }
    CompositorResourceResolver resolver(resources);
    // Resolving waits until all links, aliases and variables are in. The resolver is local and is
    // gone when this function returns.
    graph->resolve(&resolver);
    return graph;
}

} // namespace base
