/*
 * Turns XML into materials. Loading parses a file, then builds the material from its root element,
 * or reads the document as a resource file and picks a material out of it. The root element fills
 * the first pass and scheme elements add more; textures, shader, variables, state and blend go
 * into a pass before it is compiled. Most faults are reported through ReadingFile, and reading
 * goes on with a default or without the part. A stack of names being read stops a material that
 * leads back to itself.
 */
#include "resources/materialloader.h"

#include "readingfile.h"

#include "opengl.h"
#include "resources/compositorloader.h"
#include "resources/resourcefile.h"
#include "resources/resources.h"
#include "scene/autovariables.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "scene/texture.h"
#include "xml/numbers.h"
#include "xml/xml.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace base {

namespace {

const char* const s_wrapModes[] = {"repeat", "clamp", "border", nullptr};
// The position found here is passed on as the stage of a ShaderPart, so the order has to agree
// with its constants.
const char* const s_stages[] = {"vertex", "fragment", "geometry", nullptr};
// The positions in this list and the next are stored directly as state values, so both must keep
// the order of the RenderStateFlags constants.
const char* const s_cullModes[] = {"none", "back", "front", nullptr};
const char* const s_depthModes[] = {"always", "less", "lequal", "greater", "gequal", "equal", "disabled", nullptr};
const char* const s_blendPresets[] = {"none", "alpha", "add", "multiply", nullptr};
// Each position pairs with the same one in s_glFactors: SRC_ALPHA is entry 6 in both. An entry
// added to one needs its partner in the other.
const char* const s_blendFactors[] = {"ZERO",
                                      "ONE",
                                      "SRC_COLOR",
                                      "ONE_MINUS_SRC_COLOR",
                                      "DST_COLOR",
                                      "ONE_MINUS_DST_COLOR",
                                      "SRC_ALPHA",
                                      "ONE_MINUS_SRC_ALPHA",
                                      "DST_ALPHA",
                                      "ONE_MINUS_DST_ALPHA",
                                      "SRC_ALPHA_SATURATE",
                                      nullptr};
const int s_glFactors[] = {GL_ZERO,
                           GL_ONE,
                           GL_SRC_COLOR,
                           GL_ONE_MINUS_SRC_COLOR,
                           GL_DST_COLOR,
                           GL_ONE_MINUS_DST_COLOR,
                           GL_SRC_ALPHA,
                           GL_ONE_MINUS_SRC_ALPHA,
                           GL_DST_ALPHA,
                           GL_ONE_MINUS_DST_ALPHA,
                           GL_SRC_ALPHA_SATURATE};

bool isMaterialTag(const XMLElement& e, const char* name) { return e.getType() == XML::TAG && e == name; }

// A buffer reference's part from an "index" attribute, or -1
int parseIndex(const char* text) {
    // The position plus one is the part number of a BufferReference: "depth" gives 1 and "2" gives
    // 4. Part 0, the whole buffer, has no word here.
    static const char* const words[] = {"depth", "0", "1", "2", "3"};
    for (int i = 0; i < 5; ++i)
        if (strcmp(text, words[i]) == 0) return i + 1;
    return -1;
}

std::vector<std::string>& readingNames() {
    static std::vector<std::string> names;
    return names;
}

} // namespace

// Looks for the name before adding it, so that a guard does not find itself. A null name counts as
// the empty string.
MaterialReadGuard::MaterialReadGuard(const char* name) {
    std::vector<std::string>& names = readingNames();
    const std::string key = name ? name : "";
    m_recursive = std::find(names.begin(), names.end(), key) != names.end();
    // Pushed even when recursive, since the destructor pops one name in every case. Guards must
    // end in the reverse order of their making, as local variables do.
    names.push_back(key);
}

MaterialReadGuard::~MaterialReadGuard() { readingNames().pop_back(); }

// Stores up to n numbers split by blanks, commas or semicolons and returns how many. It stops at
// the first text that is no number and leaves the rest of out untouched, so callers set defaults
// beforehand: "1, 2 x 3" with n = 4 stores 1 and 2 and returns 2.
int parseFloats(const char* text, float* out, int n) {
    if (!text) return 0;
    int count = 0;
    while (count < n) {
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == ',' || *text == ';') ++text;
        if (!*text) break;
        char* end = nullptr;
        const float value = strtof(text, &end);
        if (end == text) break;
        out[count++] = value;
        text = end;
    }
    return count;
}

// Returns the position of value in a list that ends with a null pointer. A missing or empty value
// gives def silently; any other unknown word gives def with a report.
int parseEnum(const char* value, const char* const* list, int def) {
    if (!value) return def;
    for (int i = 0; list[i]; ++i)
        if (strcmp(value, list[i]) == 0) return i;
    if (value[0]) ReadingFile::report("Error: Invalid resource enum value '%s'\n", value);
    return def;
}

bool linkShader(Shader* shader, const char* name) {
    if (shader->isLinked()) return true;
    int stages = 0;
    // One bit per stage, of which the two lowest, vertex and fragment, are required. Vertex with
    // geometry gives 1 | 4 = 5, and 5 & 3 is 1, so that shader is refused.
    for (const ShaderPart* part : shader->getParts()) stages |= 1 << part->getStage();
    if ((stages & 3) != 3) {
        ReadingFile::report("Incomplete shader %s\n", name);
        return false;
    }
    if (!shader->link()) {
        char log[2048] = {};
        shader->getLog(log, sizeof(log));
        ReadingFile::report("Errors compiling %s:\n%s", name, log);
    }
    return shader->isLinked();
}

// An incomplete pass still counts as success and only prints a warning, without going through
// ReadingFile as a failure does.
bool compilePass(Pass* pass, const char* name) {
    switch (pass->compile()) {
    case Pass::FAILED:
        ReadingFile::report("Failed to compile material %s\n", name);
        return false;
    case Pass::COMPILED:
        return true;
    case Pass::INCOMPLETE:
        printf("Warnings compiling material %s\n", name);
        return true;
    default:
        return false;
    }
}

void readShaderVariable(ShaderVars* block, const XMLElement& e) {
    const char* name = e.attribute("name", "");
    const char* type = e.attribute("type", "");
    const char* value = e.attribute("value", "");
    if (strcmp(type, "int") == 0) {
        block->setInt(name, e.attribute("value", 0));
    } else if (strcmp(type, "float") == 0) {
        block->setFloat(name, e.attribute("value", 0.0f));
    } else if (strlen(type) == 4 && strncmp(type, "vec", 3) == 0) {
        if (type[3] < '2' || type[3] > '4') {
            ReadingFile::report("Material Error: Invalid variable type '%s'\n", type);
            return;
        }
        const int size = type[3] - '0';
        float v[4] = {0, 0, 0, 0};
        // The separate attributes count only when value holds no number at all. A partial value
        // such as "1 2" for a vec4 gives 1 2 0 0.
        if (parseFloats(value, v, size) == 0) {
            static const char* const xyzw[] = {"x", "y", "z", "w"};
            static const char* const rgba[] = {"r", "g", "b", "a"};
            for (int i = 0; i < 4; ++i) {
                v[i] = e.attribute(xyzw[i], v[i]);
                // Each lookup takes the value so far as its default, so r g b a win over x y z w
                // where both are given.
                v[i] = e.attribute(rgba[i], v[i]);
            }
        }
        block->setFloats(name, size, 1, v);
    } else if (strcmp(type, "mat4") == 0) {
        // Elements the text does not supply stay 0; they are not filled from an identity matrix.
        float m[16] = {};
        parseFloats(value, m, 16);
        block->setMatrix(name, m);
    } else if (strcmp(type, "auto") == 0) {
        for (int id = 0; const char* autoName = AutoVariableSource::getName(id); ++id) {
            if (strcmp(autoName, value) == 0) {
                block->setAuto(name, id);
                return;
            }
        }
        ReadingFile::report("Material Error: No such auto variable '%s'\n", value);
    } else {
        ReadingFile::report("Error: Invalid shader variable type %s for %s\n", type, name);
    }
}

// An entry without a buffer, or with a negative one, applies to all buffers and ends the reading
// at once. Per-buffer entries therefore count only when no such entry is present.
Blend readBlend(const XMLElement& element) {
    Blend blend;
    for (const XMLElement& e : element) {
        if (!isMaterialTag(e, "blend")) continue;
        // Negative means every buffer; a draw buffer past the last a
        // framebuffer has would fail in OpenGL at every frame
        const char* text = e.attribute("buffer");
        int buffer = -1;
        if (text && !readNumber(text, buffer, INT_MIN, FrameBuffer::MAX_COLOUR - 1)) {
            ReadingFile::report("Error: Blend buffer %s is not a draw buffer (0 to %d)\n", text,
                                FrameBuffer::MAX_COLOUR - 1);
            continue;
        }
        if (e.hasAttribute("mode")) {
            const int colour = parseEnum(e.attribute("mode", ""), s_blendPresets, 0);
            // Alpha follows the colour preset unless it is named: mode="add" alone gives 2 for
            // both.
            const int alpha = parseEnum(e.attribute("alpha", ""), s_blendPresets, colour);
            if (buffer < 0) return Blend(colour, alpha);
            blend.setBuffer(buffer, colour, alpha);
        } else {
            // Both factors default to ONE, and the alpha pair to the colour pair. With
            // src="SRC_ALPHA" alone the positions are 6, 1, 6, 1.
            const int src = parseEnum(e.attribute("src", ""), s_blendFactors, 1);
            const int dst = parseEnum(e.attribute("dst", ""), s_blendFactors, 1);
            const int srcAlpha = parseEnum(e.attribute("srcAlpha", ""), s_blendFactors, src);
            const int dstAlpha = parseEnum(e.attribute("dstAlpha", ""), s_blendFactors, dst);
            const int f[4] = {s_glFactors[src], s_glFactors[dst], s_glFactors[srcAlpha], s_glFactors[dstAlpha]};
            if (buffer < 0) return Blend(f[0], f[1], f[2], f[3]);
            blend.setBuffer(buffer, f[0], f[1], f[2], f[3]);
        }
    }
    return blend;
}

// Describes the whole state: whatever the element leaves out gets its default, not the value the
// pass had before.
RenderStateFlags readRenderState(const XMLElement& e) {
    RenderStateFlags state;
    state.cull = parseEnum(e.attribute("cull", ""), s_cullModes, RenderStateFlags::CULL_BACK);
    state.depth = parseEnum(e.attribute("depth", ""), s_depthModes, RenderStateFlags::LEQUAL);
    state.depthWrite = e.attribute("depthWrite", 1) != 0;
    if (e.hasAttribute("colour")) {
        // The attribute lists the channels to write, so the mask starts empty: "rgb" gives 7 and
        // an empty text 0. Without the attribute the default mask stays.
        state.colourMask = 0;
        for (const char* c = e.attribute("colour", ""); *c; ++c) {
            if (*c == 'r') state.colourMask |= 1;
            if (*c == 'g') state.colourMask |= 2;
            if (*c == 'b') state.colourMask |= 4;
            if (*c == 'a') state.colourMask |= 8;
        }
    }
    state.wireframe = e.attribute("wireframe", 0) != 0;
    state.offset = e.attribute("offset", 0.0f);
    return state;
}

// Returns a shader already registered under the element's name as it is, ignoring the element's
// files and defines, or else builds one. A true made obliges the caller to take ownership. Faults
// in the build are reported, yet the shader is still returned.
Shader* readShader(Resources* resources, const XMLElement& element, bool* made) {
    if (made) *made = false;
    std::string name = element.attribute("name", "");
    if (Shader* shared = resources->shaders.find(name.c_str())) return shared;

    // Built here for this element alone: no name is registered for it, so an
    // element that builds differently under the same name gets its own shader
    // too. The caller owns it.
    ResourceLoader<Shader>* maker = resources->shaders.getDefaultLoader();
    Shader* shader = maker ? maker->load(nullptr, &resources->shaders) : nullptr;
    if (!shader) {
        shader = new Shader();
        // Attribute locations take effect only at the next link, so they are bound before
        // linkShader runs below.
        shader->bindStandardAttributes();
    }
    if (made) *made = true;

    const char* defines = element.attribute("defines", "");
    const char* file = element.attribute("file", "");
    if (file[0]) {
        if (name.empty()) name = file;
        Stream stream = resources->open(file);
        if (stream.isValid()) {
            // One file serves both stages: the same text is attached twice, with the same defines.
            shader->attach(new ShaderPart(ShaderPart::VERTEX, stream.getData(), defines));
            shader->attach(new ShaderPart(ShaderPart::FRAGMENT, stream.getData(), defines));
        } else {
            ReadingFile::report("Error: Shader file not found: %s\n", file);
        }
    }
    for (const XMLElement& source : element) {
        if (!isMaterialTag(source, "source")) continue;
        const char* sourceFile = source.attribute("file", "");
        const char* typeText = source.attribute("type", "");
        const int stage = parseEnum(typeText, s_stages, -1);
        if (stage < 0) {
            ReadingFile::report("Invalid shader attachment type %s\n", typeText);
            continue;
        }
        Stream stream = resources->open(sourceFile);
        // A source without defines of its own takes those of the shader element.
        if (stream.isValid())
            shader->attach(new ShaderPart(stage, stream.getData(), source.attribute("defines", defines)));
        else
            ReadingFile::report("Error: Shader file not found: %s\n", sourceFile);
    }
    linkShader(shader, name.c_str());
    return shader;
}

// Applies the children in document order on top of what the pass already holds, so a scheme that
// starts from another pass can change only some parts.
void readPass(Resources* resources, const XMLElement& element, Pass* pass) {
    for (const XMLElement& e : element) {
        if (e.getType() != XML::TAG) continue;
        if (e == "texture") {
            const char* sampler = e.attribute("name", "");
            if (const char* buffer = e.attribute("buffer")) {
                BufferReference ref = parseBufferReference(buffer);
                if (const char* index = e.attribute("index")) {
                    const int part = parseIndex(index);
                    if (part < 0)
                        ReadingFile::report("Invalid buffer index %s\n", index);
                    else
                        ref.part = part;
                }
                pass->setTexture(sampler, CompositorTextures::instance()->getTexture(ref.name.c_str(), ref.part));
                continue;
            }
            const char* file = e.attribute("file", "");
            Texture* texture = resources->textures.get(file);
            if (!texture) {
                ReadingFile::report("Error: Texture '%s' not found\n", file);
                continue;
            }
            const int wrap = parseEnum(e.attribute("wrap", ""), s_wrapModes, 0);
            // Repeat is also the default, so it leaves the texture's wrap as it is; only clamp and
            // border set it.
            if (wrap != 0) texture->setWrap(wrap);
            pass->setTexture(sampler, texture);
        } else if (e == "shader") {
            bool made = false;
            if (Shader* shader = readShader(resources, e, &made)) {
                // A shader built for this element has no other owner, so the pass adopts it; a
                // registered one is only set.
                if (made)
                    pass->adoptShader(shader);
                else
                    pass->setShader(shader);
            } else
                ReadingFile::report("Material Error: Shader '%s' not found\n",
                                    e.hasAttribute("name") ? e.attribute("name", "") : e.attribute("file", ""));
        } else if (e == "variable") {
            readShaderVariable(&pass->getVariables(), e);
        } else if (e == "shared") {
            const char* name = e.attribute("name", "");
            if (ShaderVars* vars = resources->shaderVars.get(name)) {
                if (!pass->hasShared(vars)) pass->addShared(vars);
            } else {
                ReadingFile::report("Error: Missing shared shadervars %s\n", name);
            }
        } else if (e == "state") {
            pass->state = readRenderState(e);
        }
    }
    // Assigned even when there is no blend child, so unlike the render state, the blend of a
    // copied pass is not kept.
    pass->blend = readBlend(element);
}

// Returns null only when the base material is missing; other faults still give a material, which
// the caller owns. The name serves for messages, and the argument wins over the attribute.
Material* readMaterial(Resources* resources, const XMLElement& element, const char* name) {
    if (!name || !name[0]) name = element.attribute("name", "");
    Material* material = nullptr;
    const char* base = element.attribute("extend", "");
    if (base[0]) {
        Material* parent = resources->materials.get(base);
        if (!parent) {
            ReadingFile::report("Error: Failed to find base material '%s' for material '%s'\n", base, name);
            return nullptr;
        }
        // Working on a clone leaves the parent unchanged. Pass 0 must exist for the code below.
        material = parent->clone();
        if (material->size() == 0) material->addPass("default");
        // The inherited schemes keep the parent's settings but, as clones,
        // have no uniform locations until compiled
        for (size_t i = 1; i < material->size(); ++i) compilePass(material->getPass((int)i), name);
    } else {
        material = new Material();
        material->addPass("default");
    }
    // The first pass is read before the schemes because those without a material attribute start
    // from it.
    Pass* first = material->getPass(0);
    readPass(resources, element, first);
    compilePass(first, name);

    for (const XMLElement& e : element) {
        if (!isMaterialTag(e, "scheme")) continue;
        const char* scheme = e.attribute("name", "");
        Pass* pass = nullptr;
        // A named material lends its first pass, an empty attribute gives a new pass, and no
        // attribute starts from this material's first pass. The scheme's own children are then
        // applied on top.
        if (const char* from = e.attribute("material")) {
            if (from[0]) {
                Material* other = resources->materials.get(from);
                if (!other || !other->getPass(0)) {
                    ReadingFile::report("Could not locate material %s referenced by material %s\n", from, name);
                    continue;
                }
                pass = material->addPass(other->getPass(0), scheme);
            } else {
                pass = material->addPass(scheme);
            }
        } else {
            pass = material->addPass(first, scheme);
        }
        readPass(resources, e, pass);
        compilePass(pass, name);
    }
    return material;
}

// Returns null for a name already being read, as when a material extends itself through another,
// and for a file that does not open.
Material* MaterialLoader::load(const char* name, ResourceManager<Material>*) {
    MaterialReadGuard guard(name);
    if (guard.isRecursive()) return nullptr;
    Stream stream = m_resources->open(name);
    if (!stream.isValid()) {
        m_resources->reportUnopened("MaterialLoader", name);
        return nullptr;
    }
    XML document;
    document.parse(stream.getData());
    document.reportDamage(name);
    if (document == "material") {
        // Stays alive through readMaterial and the shader test, so that problems() can take in
        // what both report.
        ReadingFile reading(name);
        Material* material = readMaterial(m_resources, document, name);
        // A material file is there to be drawn, which takes a shader: one that
        // lost its shader element must not pass for a finished material.
        if (material && !material->getPass(0)->getShader())
            ReadingFile::report("Material Error: No shader in material %s\n", name);
        if (reading.problems()) printf("Material Error: %s read with errors\n", name);
        return material;
    }
    // Any other root is read as a resource file, which may declare materials
    readResourceFile(m_resources, document, name, true);
    // The first material element alone decides: the result of looking up its name is returned,
    // even if that is null.
    for (const XMLElement& e : document)
        if (isMaterialTag(e, "material")) return m_resources->materials.find(e.attribute("name", ""));
    printf("Material Error: No material in %s\n", name);
    return nullptr;
}

void MaterialLoader::free(Material* material) { delete material; }

} // namespace base
