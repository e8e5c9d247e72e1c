#pragma once

// Materials: ordered lists of passes. A pass holds everything needed to draw
// with one program: the shader, its own block of shader variables plus shared
// blocks, the textures of its texture units, a blend and a render-state
// setting. Pass, technique and scheme names are interned into small ids so that
// choosing a pass at draw time compares integers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace base {

class AutoVariableSource;
class Material;
class Shader;
class ShaderVars;
class Texture;

class Blend {
public:
    enum Mode : uint8_t { OFF = 0, SINGLE = 1, SEPARATE = 2, BUFFERS = 4 };
    enum Preset { NONE = 0, ALPHA = 1, ADD = 2, MULTIPLY = 3 };

    struct Entry {
        int buffer;
        uint16_t src, dst, srcAlpha, dstAlpha;
        bool operator==(const Entry& o) const {
            return buffer == o.buffer && src == o.src && dst == o.dst && srcAlpha == o.srcAlpha &&
                   dstAlpha == o.dstAlpha;
        }
    };

    Blend() = default;
    explicit Blend(int preset);
    Blend(int colourPreset, int alphaPreset);
    // Explicit OpenGL blend factors
    Blend(int src, int dst, int srcAlpha, int dstAlpha);

    // Per draw buffer; switches the blend to mode BUFFERS
    void setBuffer(int buffer, int preset) { setBuffer(buffer, preset, preset); }
    void setBuffer(int buffer, int colourPreset, int alphaPreset);
    void setBuffer(int buffer, int src, int dst, int srcAlpha, int dstAlpha);

    void apply() const;

    // Factors of a preset; an unknown preset leaves src and dst as they are
    static void getPresetFactors(int preset, unsigned short& src, unsigned short& dst);

    bool operator==(const Blend& o) const { return mode == o.mode && entries == o.entries; }
    bool operator!=(const Blend& o) const { return !(*this == o); }

    uint8_t mode = OFF;
    std::vector<Entry> entries;
};

struct RenderStateFlags {
    enum Cull { CULL_NONE = 0, CULL_BACK = 1, CULL_FRONT = 2 };
    enum Depth { ALWAYS = 0, LESS = 1, LEQUAL = 2, GREATER = 3, GEQUAL = 4, EQUAL = 5, DISABLED = 6 };

    int cull = CULL_BACK;
    int depth = LEQUAL;
    bool depthWrite = true;
    uint8_t colourMask = 15; // bit 0 red, 1 green, 2 blue, 3 alpha
    bool wireframe = false;
    float offset = 0; // polygon offset factor; 0 for none

    void apply() const;

    bool operator==(const RenderStateFlags& o) const {
        return cull == o.cull && depth == o.depth && depthWrite == o.depthWrite && wireframe == o.wireframe &&
               colourMask == o.colourMask && offset == o.offset;
    }
    bool operator!=(const RenderStateFlags& o) const { return !(*this == o); }
};

class Pass {
public:
    // More units than any program can sample from are refused
    static constexpr unsigned MAX_TEXTURE_UNITS = 32;

    struct TextureUnit {
        Texture* texture;
        int users; // sampler variables naming this unit
    };
    // Block 0 is the pass's own; the others are shared and not owned. The
    // locations are resolved for the shader of the last compile.
    struct Block {
        ShaderVars* vars;
        std::vector<int> locations;
    };

    explicit Pass(Material* owner);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Same shader, settings, name, textures and shared blocks, with a copy of
    // the own variables; needs compiling.
    Pass* clone(Material* owner) const;

    Shader* getShader() const { return m_shader; }
    // Another shader than the one the pass holds gives up the pass's share of it
    void setShader(Shader* shader);
    // Makes a shader that nothing else owns the pass's: it goes, with its parts,
    // when the last pass holding it (this one or a clone) lets it go.
    void adoptShader(Shader* shader);
    ShaderVars& getVariables() { return *m_variables; }
    const ShaderVars& getVariables() const { return *m_variables; }
    Material* getMaterial() const { return m_material; }
    bool isCompiled() const;
    bool needsCompile() const { return m_needsCompile; }

    void addShared(ShaderVars* vars);
    void removeShared(ShaderVars* vars);
    bool hasShared(ShaderVars* vars) const;
    size_t getBlockCount() const { return m_blocks.size(); }
    const Block& getBlock(size_t index) const { return m_blocks[index]; }

    // The unit a sampler variable names, or the unit count when none does
    unsigned getTextureUnit(const char* sampler) const;
    void setTexture(const char* sampler, Texture* texture);
    void setTexture(size_t unit, const char* sampler, Texture* texture);
    Texture* getTexture(const char* sampler) const;
    Texture* getTexture(unsigned index) const { return index < m_units.size() ? m_units[index].texture : nullptr; }
    unsigned getTextureCount() const { return (unsigned)m_units.size(); }
    int getTextureUsers(unsigned index) const { return index < m_units.size() ? m_units[index].users : 0; }

    const char* getName() const;
    void setName(const char* name);
    unsigned getNameId() const { return m_nameId; }

    enum CompileResult { FAILED = 0, COMPILED = 1, INCOMPLETE = 2 };
    // Links the shader when needed and resolves the uniform locations of every block
    int compile();
    void bind(AutoVariableSource* source);
    void bindTextures() const;
    void bindVariables(AutoVariableSource* source, bool autoOnly);

    Blend blend;
    RenderStateFlags state;

private:
    ShaderVars* m_variables;
    std::vector<TextureUnit> m_units;
    std::vector<Block> m_blocks;
    Material* m_material;
    Shader* m_shader = nullptr;
    std::shared_ptr<Shader> m_ownShader; // set when m_shader is adopted
    bool m_needsCompile = true;
    unsigned m_nameId = 0;
};

class Material {
public:
    Material() = default;
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    Material* clone() const;

    size_t size() const { return m_passes.size(); }
    Pass* getPass(int index) const { return index >= 0 && (size_t)index < m_passes.size() ? m_passes[index] : nullptr; }
    // Interns the name as a side effect
    Pass* getPass(const char* name) const { return getPassById(getPassId(name)); }
    Pass* getPassById(unsigned id) const {
        for (Pass* p : m_passes)
            if (p->getNameId() == id) return p;
        return nullptr;
    }

    Pass* addPass(const char* name = nullptr);
    // Appends a clone of pass, renamed when name is given
    Pass* addPass(const Pass* pass, const char* name);
    void removePass(Pass* pass);

    // Gives the texture to every pass whose units include the sampler;
    // false when no pass has it
    bool setTexture(const char* sampler, Texture* texture);

    // Ids 1, 2, 3, ... in order of first use; 0 for a null or empty name
    static unsigned getPassId(const char* name);
    // The name of an id, or "" for 0 and ids never handed out
    static const char* getPassName(unsigned id);

private:
    std::vector<Pass*> m_passes;
};

} // namespace base
