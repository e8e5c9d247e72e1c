/*
 * Turns blend settings, render-state flags and passes into OpenGL state, and groups passes into
 * materials. A pass collects a shader, variable blocks and texture units; compile links the shader
 * and resolves a uniform location for each variable slot, and must run before bind can upload
 * values through those locations. bind then makes the program current, uploads the variables,
 * binds the textures and applies blend and state, in that order. Pass names go through one
 * registry shared by all materials, so equal names have equal ids everywhere.
 */
#include "scene/material.h"
#include "glerror.h"
#include "hashmap.h"
#include "opengl.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "scene/texture.h"

#include <algorithm>

namespace base {

// ---------------------------------------------------------------------------
// Blend

void Blend::getPresetFactors(int preset, unsigned short& src, unsigned short& dst) {
    // The result is source times src plus destination times dst. ALPHA with a source alpha of 0.25
    // gives a quarter of the source plus three quarters of the destination; MULTIPLY turns 0.5
    // over 0.8 into 0.4.
    switch (preset) {
    case NONE:
        src = GL_ONE, dst = GL_ZERO;
        break;
    case ALPHA:
        src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
        break;
    case ADD:
        src = GL_ONE, dst = GL_ONE;
        break;
    case MULTIPLY:
        src = GL_DST_COLOR, dst = GL_ZERO;
        break;
    default:
        break;
    }
}

namespace {
// Factors of a preset; an unknown preset writes nothing, so start from those
// of "none" rather than from whatever the stack held
void presetFactors(int preset, uint16_t& src, uint16_t& dst) {
    unsigned short s = GL_ONE, d = GL_ZERO;
    Blend::getPresetFactors(preset, s, d);
    src = s, dst = d;
}
} // namespace

Blend::Blend(int preset) {
    // Leaves mode OFF and no entries, so the result compares equal to a default Blend.
    if (preset == NONE) return;
    Entry e = {0, 0, 0, 0, 0};
    presetFactors(preset, e.src, e.dst);
    e.srcAlpha = e.src, e.dstAlpha = e.dst;
    mode = SINGLE;
    entries.push_back(e);
}

Blend::Blend(int colourPreset, int alphaPreset) {
    if (colourPreset == NONE && alphaPreset == NONE) return;
    Entry e = {0, 0, 0, 0, 0};
    presetFactors(colourPreset, e.src, e.dst);
    presetFactors(alphaPreset, e.srcAlpha, e.dstAlpha);
    // Both pairs are stored in either mode, but SINGLE applies just the first. ALPHA for colour
    // with NONE for alpha gives SEPARATE, whose alpha factors of one and zero overwrite the
    // destination alpha.
    mode = colourPreset == alphaPreset ? SINGLE : SEPARATE;
    entries.push_back(e);
}

Blend::Blend(int src, int dst, int srcAlpha, int dstAlpha) {
    mode = src == srcAlpha && dst == dstAlpha ? SINGLE : SEPARATE;
    entries.push_back(Entry{0, (uint16_t)src, (uint16_t)dst, (uint16_t)srcAlpha, (uint16_t)dstAlpha});
}

void Blend::setBuffer(int buffer, int colourPreset, int alphaPreset) {
    uint16_t f[4];
    presetFactors(colourPreset, f[0], f[1]);
    presetFactors(alphaPreset, f[2], f[3]);
    setBuffer(buffer, f[0], f[1], f[2], f[3]);
}

void Blend::setBuffer(int buffer, int src, int dst, int srcAlpha, int dstAlpha) {
    // An entry left by a constructor has buffer 0 and becomes that buffer's setting. Blend(ALPHA)
    // followed by setBuffer(1, ADD) holds ALPHA for buffer 0 and ADD for buffer 1. Entries keep
    // the order of first setting, and operator== compares them in that order.
    mode = BUFFERS;
    const Entry e = {buffer, (uint16_t)src, (uint16_t)dst, (uint16_t)srcAlpha, (uint16_t)dstAlpha};
    for (Entry& existing : entries) {
        if (existing.buffer == buffer) {
            existing = e;
            return;
        }
    }
    entries.push_back(e);
}

void Blend::apply() const {
    switch (mode) {
    case OFF:
        glDisable(GL_BLEND);
        break;
    case SINGLE:
        glEnable(GL_BLEND);
        if (!entries.empty()) glBlendFunc(entries[0].src, entries[0].dst);
        break;
    case SEPARATE:
        glEnable(GL_BLEND);
        if (!entries.empty())
            glBlendFuncSeparate(entries[0].src, entries[0].dst, entries[0].srcAlpha, entries[0].dstAlpha);
        break;
    case 3:
    case BUFFERS:
        // Enables blending on all draw buffers, so a buffer without an entry blends with whatever
        // factors it had before.
        glEnable(GL_BLEND);
        for (const Entry& e : entries) glBlendFuncSeparatei(e.buffer, e.src, e.dst, e.srcAlpha, e.dstAlpha);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// RenderStateFlags

void RenderStateFlags::apply() const {
    // A value outside the enum leaves the culling state as it was.
    switch (cull) {
    case CULL_NONE:
        glDisable(GL_CULL_FACE);
        break;
    case CULL_BACK:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    case CULL_FRONT:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    default:
        break;
    }
    // Indexed by the Depth enum, so the order here must follow it: LEQUAL is 2 and picks
    // GL_LEQUAL.
    static const GLenum functions[] = {GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL};
    if (depth >= ALWAYS && depth <= EQUAL) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(functions[depth]);
    } else if (depth == DISABLED) {
        // OpenGL writes no depth while the test is off, whatever depthWrite says. ALWAYS keeps the
        // test on, so it can still write depth.
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    // A mask of 7 writes red, green and blue and leaves the destination alpha alone.
    glColorMask(colourMask & 1 ? GL_TRUE : GL_FALSE, colourMask & 2 ? GL_TRUE : GL_FALSE,
                colourMask & 4 ? GL_TRUE : GL_FALSE, colourMask & 8 ? GL_TRUE : GL_FALSE);
    if (offset != 0) {
        // The offset is enabled for the polygon mode set below, as OpenGL keeps separate switches
        // for lines and fills. The constant 1 adds one smallest depth step even to polygons facing
        // the viewer squarely.
        glEnable(wireframe ? GL_POLYGON_OFFSET_LINE : GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(offset, 1);
    } else {
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

// ---------------------------------------------------------------------------
// Pass

Pass::Pass(Material* owner) : m_variables(new ShaderVars()), m_material(owner) {
    // The own block must go in first: the shared-block methods and clone start at index 1 and take
    // block 0 for granted.
    m_blocks.push_back(Block{m_variables, {}});
}

// Shared blocks and textures stay with their owners. An adopted shader goes with m_ownShader if
// this was its last holder.
Pass::~Pass() { delete m_variables; }

// The caller must add the result to the owner's list; the pointer passed here does not do that.
Pass* Pass::clone(Material* owner) const {
    Pass* pass = new Pass(owner);
    pass->m_shader = m_shader;
    // Copying the shared pointer makes the clone a holder of an adopted shader, which then
    // outlives the original pass if need be.
    pass->m_ownShader = m_ownShader;
    pass->blend = blend;
    pass->state = state;
    pass->m_nameId = m_nameId;
    pass->m_units = m_units;
    // Starts at 1 because the constructor has already made the clone's own block. Locations are
    // not copied, hence the compile the clone needs.
    for (size_t i = 1; i < m_blocks.size(); ++i) pass->addShared(m_blocks[i].vars);
    pass->m_variables->copy(*m_variables);
    pass->m_needsCompile = true;
    return pass;
}

void Pass::setShader(Shader* shader) {
    // Setting the shader already held keeps the pass's share; dropping it could delete the very
    // shader being set.
    if (shader != m_ownShader.get()) m_ownShader.reset();
    m_shader = shader;
    m_needsCompile = true;
}

void Pass::adoptShader(Shader* shader) {
    setShader(shader);
    // A second shared pointer made from the same raw pointer would have its own count and delete
    // the shader twice.
    if (!shader || shader == m_ownShader.get()) return;
    // Its program and stages belong to it alone, so they go with it
    m_ownShader.reset(shader, [](Shader* s) {
        // The GL names are read from the shader and its parts, so they are deleted before the
        // deleter is run on those objects. The last holder must therefore go while a GL context is
        // current.
        for (ShaderPart* part : s->getParts())
            if (part->getShader()) glDeleteShader(part->getShader());
        if (s->getProgram()) glDeleteProgram(s->getProgram());
        ShaderAndPartsDeleter()(s);
    });
}

// Looks at the link alone: a pass without a shader is false here although compile returns
// COMPILED.
bool Pass::isCompiled() const { return m_shader && m_shader->isLinked(); }

void Pass::addShared(ShaderVars* vars) {
    if (hasShared(vars)) return;
    m_blocks.push_back(Block{vars, {}});
    m_needsCompile = true;
}

void Pass::removeShared(ShaderVars* vars) {
    // Block 0 is the pass's own and stays
    for (size_t i = 1; i < m_blocks.size(); ++i) {
        if (m_blocks[i].vars == vars) {
            // Each block carries its own locations, so the blocks that move down stay valid
            // without another compile.
            m_blocks.erase(m_blocks.begin() + i);
            return;
        }
    }
}

bool Pass::hasShared(ShaderVars* vars) const {
    for (size_t i = 1; i < m_blocks.size(); ++i)
        if (m_blocks[i].vars == vars) return true;
    return false;
}

unsigned Pass::getTextureUnit(const char* sampler) const {
    if (const int* unit = m_variables->getSampler(sampler)) return (unsigned)*unit;
    // Shared blocks are searched from the last added to the first. Block 0 always exists, so
    // size() - 1 cannot wrap around.
    for (size_t i = m_blocks.size() - 1; i >= 1; --i)
        if (const int* unit = static_cast<const ShaderVars*>(m_blocks[i].vars)->getSampler(sampler))
            return (unsigned)*unit;
    return (unsigned)m_units.size();
}

void Pass::setTexture(const char* sampler, Texture* texture) {
    // Ends as the first unit that already holds this texture, or as the unit count, which makes
    // the call below append a unit.
    unsigned shared = 0;
    while (shared < m_units.size() && m_units[shared].texture != texture) ++shared;
    const unsigned own = getTextureUnit(sampler);
    // The sampler's unit is reused unless other samplers share it. If two samplers name unit 0 and
    // one gets a texture that no unit holds, that one moves to a new unit 1 and the other keeps
    // its texture.
    const unsigned target = own < m_units.size() && m_units[own].users <= 1 ? own : shared;
    setTexture(target, sampler, texture);
}

void Pass::setTexture(size_t unit, const char* sampler, Texture* texture) {
    // Units past what any program can sample from would only raise OpenGL
    // errors at every bind
    if (unit >= MAX_TEXTURE_UNITS) return;
    // Units skipped over are filled with null: setting unit 3 of an empty pass makes four units,
    // three of them without a texture.
    if (m_units.size() <= unit) m_units.resize(unit + 1, TextureUnit{nullptr, 0});
    m_units[unit].texture = texture;
    // Without a sampler the texture is just placed in the unit, and the user counts stay as they
    // are.
    if (!sampler) return;
    // Looked up before setSampler changes the answer. A sampler not yet known gives the unit count
    // and takes no user away; one that stays on its unit loses and regains a user.
    const unsigned previous = getTextureUnit(sampler);
    if (previous < m_units.size()) --m_units[previous].users;
    ++m_units[unit].users;
    m_variables->setSampler(sampler, (unsigned)unit);
}

Texture* Pass::getTexture(const char* sampler) const {
    // The first block that has the sampler decides, starting with the pass's own, even if the unit
    // it names holds no texture.
    for (const Block& block : m_blocks) {
        if (const int* unit = static_cast<const ShaderVars*>(block.vars)->getSampler(sampler))
            return (unsigned)*unit < m_units.size() ? m_units[*unit].texture : nullptr;
    }
    return nullptr;
}

const char* Pass::getName() const { return Material::getPassName(m_nameId); }

void Pass::setName(const char* name) { m_nameId = Material::getPassId(name); }

int Pass::compile() {
    // Cleared before the work, so a failed compile is not asked for again until the shader or the
    // shared blocks change.
    m_needsCompile = false;
    if (!m_shader) return COMPILED;
    if (m_shader->needsLink()) m_shader->link();
    if (!m_shader->isLinked()) return FAILED;
    int result = COMPILED;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        Block& block = m_blocks[i];
        const int slots = block.vars->getSlotCount();
        // Slots start at -1, OpenGL's location for a uniform that is not there, so nothing found
        // for an earlier shader lingers.
        if ((int)block.locations.size() < slots)
            block.locations.assign(slots, -1);
        else
            std::fill(block.locations.begin(), block.locations.begin() + slots, -1);
        const int found =
            block.vars->bindLocations(m_shader, block.locations.data(), (int)block.locations.size(), i == 0);
        // Just the own block counts: with 5 locations and 4 found the pass is INCOMPLETE, while a
        // shared block may hold variables this shader does not use.
        if (i == 0 && found < (int)block.locations.size()) result = INCOMPLETE;
    }
    return result;
}

void Pass::bind(AutoVariableSource* source) {
    if (m_shader)
        m_shader->use();
    else {
        static Shader none; // unlinked: using it makes the null program current
        none.use();
    }
    // Must follow use(), because bindVariables does nothing unless this pass's shader is the
    // current one.
    bindVariables(source, false);
    bindTextures();
    blend.apply();
    state.apply();
}

void Pass::bindTextures() const {
    for (size_t i = 0; i < m_units.size(); ++i) {
        glActiveTexture(GL_TEXTURE0 + (GLenum)i);
        // An empty unit is skipped, so it keeps whatever texture was bound to it before.
        if (m_units[i].texture) m_units[i].texture->bind();
    }
    // Leaves unit 0 active for later code; with a single unit it already is.
    if (m_units.size() > 1) glActiveTexture(GL_TEXTURE0);
}

void Pass::bindVariables(AutoVariableSource* source, bool autoOnly) {
    if (!m_shader || Shader::current() != m_shader) return;
    for (Block& block : m_blocks)
        block.vars->upload(m_shader, block.locations.data(), (int)block.locations.size(), source, autoOnly);
}

// ---------------------------------------------------------------------------
// Material

namespace {
struct PassNames {
    HashMap<unsigned> ids{8};
    std::vector<const char*> names; // the map's own copies, in id order
};
// Built at the first call, so names can be interned even while other static objects are being
// constructed.
PassNames& passNames() {
    static PassNames registry;
    return registry;
}
} // namespace

unsigned Material::getPassId(const char* name) {
    if (!name || !*name) return 0;
    PassNames& r = passNames();
    const unsigned candidate = (unsigned)r.names.size() + 1;
    const unsigned id = r.ids.get(name, candidate);
    // Known ids never exceed the map's size, so a larger one marks a new name. With two names
    // stored the candidate is 3: a known name returns 1 or 2, a new one returns 3 and is stored.
    if (id > r.ids.size()) {
        r.ids[name] = id;
        // Keeps the map's key rather than the caller's pointer, whose string may not last.
        r.names.push_back(r.ids.find(name)->key);
    }
    return id;
}

const char* Material::getPassName(unsigned id) {
    const PassNames& r = passNames();
    return id >= 1 && id <= r.names.size() ? r.names[id - 1] : "";
}

Material::~Material() {
    for (Pass* p : m_passes) delete p;
}

Material* Material::clone() const {
    Material* m = new Material();
    m->m_passes.reserve(m_passes.size());
    // Clones keep their order and name ids and report the new material as their owner.
    for (const Pass* p : m_passes) m->m_passes.push_back(p->clone(m));
    return m;
}

Pass* Material::addPass(const char* name) {
    Pass* pass = new Pass(this);
    // Names need not be unique; a lookup by name returns the first match in list order.
    if (name) pass->setName(name);
    m_passes.push_back(pass);
    return pass;
}

Pass* Material::addPass(const Pass* pass, const char* name) {
    // The source pass may belong to another material, and the copy keeps its name when none is
    // given.
    Pass* copy = pass->clone(this);
    if (name) copy->setName(name);
    m_passes.push_back(copy);
    return copy;
}

void Material::removePass(Pass* pass) {
    auto it = std::find(m_passes.begin(), m_passes.end(), pass);
    // A pass that is not in this material is neither removed nor deleted.
    if (it == m_passes.end()) return;
    delete pass;
    m_passes.erase(it);
}

bool Material::setTexture(const char* sampler, Texture* texture) {
    bool any = false;
    for (Pass* p : m_passes) {
        // A unit below the count means the pass already knows the sampler; the others are skipped,
        // so no pass gains a sampler here.
        if (p->getTextureUnit(sampler) < p->getTextureCount()) {
            p->setTexture(sampler, texture);
            any = true;
        }
    }
    return any;
}

} // namespace base
