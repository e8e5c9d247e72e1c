#pragma once

#include "hashmap.h"
#include "maths.h"
#include "scene/material.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base {

class Camera;
class FrameBuffer;
class Material;
class Pass;
class RenderQueue;
class Scene;
class ShaderVars;
class Texture;

// Looks up by name what compositor passes and graphs refer to. Whatever
// owns the resources implements it; a returned object counts as a use.
class MaterialResolver {
public:
    virtual ShaderVars* getShaderVars(const char* name) = 0;
    virtual Material* getMaterial(const char* name) = 0;
    virtual Texture* getTexture(const char* name) = 0;

protected:
    ~MaterialResolver() = default;
};

// A resolver over plain name tables, for code that builds its materials
// itself. The tables do not own what they point to.
class NameTableResolver : public MaterialResolver {
public:
    void addShaderVars(const char* name, ShaderVars* vars) { m_vars[name] = vars; }
    void addMaterial(const char* name, Material* material) { m_materials[name] = material; }
    void addTexture(const char* name, Texture* texture) { m_textures[name] = texture; }
    ShaderVars* getShaderVars(const char* name) override { return lookup(m_vars, name); }
    Material* getMaterial(const char* name) override { return lookup(m_materials, name); }
    Texture* getTexture(const char* name) override { return lookup(m_textures, name); }
    virtual ~NameTableResolver() = default;

private:
    template<class T> static T* lookup(const HashMap<T*>& map, const char* name) {
        return name && name[0] ? map.get(name, nullptr) : nullptr;
    }
    HashMap<ShaderVars*> m_vars;
    HashMap<Material*> m_materials;
    HashMap<Texture*> m_textures;
};

// What a clear pass clears
enum ClearFlags { CLEAR_COLOUR = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4 };
inline ClearFlags operator|(ClearFlags a, ClearFlags b) { return ClearFlags(int(a) | int(b)); }

// One piece of work of a compositor, drawing into one of its buffers.
class CompositorPass {
public:
    virtual ~CompositorPass() {}
    virtual void execute(FrameBuffer* target, const Rect& viewport, RenderQueue* queue, Camera* camera,
                         Scene* scene) = 0;
    virtual void resolve(MaterialResolver*) {}
    // Camera slot the pass wants; null keeps the camera of the step before
    virtual const char* getCamera() const { return nullptr; }
    // An inactive pass stays in its compositor but does not run
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

private:
    bool m_active = true;
};

class CompositorPassClear : public CompositorPass {
public:
    CompositorPassClear(int flags, unsigned colour, float depth);
    CompositorPassClear(int flags, const vec4* colour, float depth);
    void execute(FrameBuffer* target, const Rect& viewport, RenderQueue* queue, Camera* camera, Scene* scene) override;

    void setFlags(int flags);
    int getFlags() const;
    void setColour(unsigned colour) { setColour(0, colour); }
    void setColour(int buffer, unsigned colour);
    void setColour(int buffer, float r, float g, float b, float a);
    void setColour(float r, float g, float b, float a);
    const float* getColour(int buffer) const;
    int getColourCount() const { return int(m_colours.size() / 4); }
    float getDepth() const { return m_depth; }
    void setDepth(float depth) { m_depth = depth; }

private:
    float m_depth;
    int m_clearMask = 0;
    std::vector<float> m_colours;
};

class CompositorPassQuad : public CompositorPass {
public:
    CompositorPassQuad(const char* material, const char* technique);
    CompositorPassQuad(Material* material, const char* technique);
    ~CompositorPassQuad() override;
    CompositorPassQuad(const CompositorPassQuad&) = delete;
    CompositorPassQuad& operator=(const CompositorPassQuad&) = delete;

    void execute(FrameBuffer* target, const Rect& viewport, RenderQueue* queue, Camera* camera, Scene* scene) override;
    void resolve(MaterialResolver* resolver) override;
    const char* getCamera() const override { return m_camera.empty() ? nullptr : m_camera.c_str(); }

    void setCamera(const char* name) { m_camera = name ? name : ""; }
    void setMaterial(Material* material, const char* technique, bool owned);
    Material* getMaterial() const { return m_material; }
    const char* getMaterialName() const { return m_materialName.empty() ? nullptr : m_materialName.c_str(); }
    unsigned getTechnique() const { return m_technique; }
    Pass* getPass() const;
    void setTextureSource(const char* sampler, const char* source);
    int setTexture(const char* sampler, Texture* texture, bool compile);
    void makeUnique();

    static void createQuad();

private:
    struct Binding {
        std::string source;
        Texture* texture = nullptr;
    };
    std::string m_materialName;
    unsigned m_technique = 0;
    Material* m_material = nullptr;
    std::string m_camera;
    bool m_owned = false;
    HashMap<Binding> m_textures;
};

class CompositorPassScene : public CompositorPass {
public:
    enum { BLEND_OVERRIDE = 1, STATE_OVERRIDE = 2 };

    CompositorPassScene(int first, int last, const char* technique);
    CompositorPassScene(int first, int last, const char* material, const char* technique);
    CompositorPassScene(int queue, const char* technique);
    CompositorPassScene(int first, int last, Material* material, const char* technique);

    void execute(FrameBuffer* target, const Rect& viewport, RenderQueue* queue, Camera* camera, Scene* scene) override;
    void resolve(MaterialResolver* resolver) override;
    const char* getCamera() const override { return m_camera.empty() ? nullptr : m_camera.c_str(); }

    void setCamera(const char* name) { m_camera = name ? name : ""; }
    void setBlend(const Blend& blend);
    void setState(const RenderStateFlags& state);
    void setSortMode(int mode) { m_sortMode = mode; }
    int getSortMode() const { return m_sortMode; }
    void resetOverrides();
    void setQueues(int first, int last) {
        m_first = (uint8_t)first;
        m_last = (uint8_t)last;
    }
    int getFirst() const { return m_first; }
    int getLast() const { return m_last; }
    Material* getMaterial() const { return m_material; }
    unsigned getTechnique() const { return m_technique; }
    int getOverrideFlags() const { return m_overrides; }

private:
    uint8_t m_first, m_last;
    std::string m_materialName;
    unsigned m_technique = 0;
    std::string m_camera;
    Material* m_material = nullptr;
    Blend m_blend;
    RenderStateFlags m_state;
    int m_overrides = 0;
    int m_sortMode = 3;
};

// One stage of a frame: the buffers it owns, the connectors through which it
// takes and hands on buffers, and the passes that draw into its buffers.
class Compositor {
public:
    // Parts of a buffer named by connectors, buffer slots and compositor textures
    enum Part { WHOLE = 0, DEPTH = 1, COLOUR0 = 2, COLOUR1 = 3, COLOUR2 = 4, COLOUR3 = 5 };

    struct Connector {
        std::string name;
        std::string buffer;
        uint8_t part = 0;
    };

    struct Buffer {
        struct Slot {
            int format = 0;
            std::string source; // empty: no source
            uint8_t part = 0;
        };
        char name[64] = {};
        int width = 0, height = 0;
        float relativeWidth = 0, relativeHeight = 0;
        Slot colour[4];
        Slot depth;
        bool unique = false;
        Texture* texture = nullptr;
        // A chain has said that this buffer came to no pixels on a side: it
        // says so once for the description, not on every build at every size
        mutable bool toldEmpty = false;

        // Interchangeable for sharing along a link
        bool operator==(const Buffer& other) const;
    };

    struct PassEntry {
        std::string target;
        CompositorPass* pass;
    };

    explicit Compositor(const char* name = nullptr);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    const char* getName() const { return m_name; }
    // The file the compositor was read from, for messages; empty when it was
    // built otherwise
    const std::string& getSource() const { return m_source; }
    void setSource(const char* file) { m_source = file ? file : ""; }
    const std::vector<Connector>& getInputs() const { return m_inputs; }
    const std::vector<Connector>& getOutputs() const { return m_outputs; }
    const std::vector<PassEntry>& getPasses() const { return m_passes; }
    const std::vector<Buffer*>& getBuffers() const { return m_buffers; }

    void addPass(const char* target, CompositorPass* pass);
    void setPassTarget(CompositorPass* pass, const char* target);
    void removePass(int index);
    // Removes a pass without deleting it, for a caller whose built chains may
    // still run it; null for an index out of range
    CompositorPass* takePass(int index);

    Buffer* addBuffer(const char* name, int width, int height, int format, int depthFormat, bool unique);
    Buffer* addBuffer(const char* name, int width, int height, int format0, int format1, int depthFormat, bool unique);
    Buffer* addBuffer(const char* name, int width, int height, int format0, int format1, int format2, int depthFormat,
                      bool unique);
    Buffer* addBuffer(const char* name, int format, int depthFormat, bool unique, float relativeWidth,
                      float relativeHeight);
    Buffer* addBuffer(const char* name, int format0, int format1, int depthFormat, bool unique, float relativeWidth,
                      float relativeHeight);
    Buffer* addBuffer(const char* name, int format0, int format1, int format2, int depthFormat, bool unique,
                      float relativeWidth, float relativeHeight);
    Buffer* addBuffer(const char* name, Texture* texture);
    void removeBuffer(const char* name);
    Buffer* findBuffer(const char* name) const;

    void addInput(const char* name, const char* buffer = nullptr);
    void addOutput(const char* name, const char* buffer = nullptr, int part = 0);
    int findInput(const char* name) const { return find(m_inputs, name); }
    int findOutput(const char* name) const { return find(m_outputs, name); }
    void removeInput(const char* name);
    void removeOutput(const char* name);

    // Where every compositor graph ends
    static Compositor Output;

private:
    Buffer* newBuffer(const char* name, const int* formats, int count, int depthFormat, bool unique);
    static int find(const std::vector<Connector>& list, const char* name);
    void addConnector(std::vector<Connector>& list, const char* name, const char* buffer, int part);

    std::vector<PassEntry> m_passes;
    std::vector<Buffer*> m_buffers;
    std::vector<Connector> m_inputs;
    std::vector<Connector> m_outputs;
    char m_name[64] = {};
    std::string m_source;
};

// Compositors joined by links from an output of one to an input of another,
// ending at Compositor::Output; plus constants for shared variable blocks.
class CompositorGraph {
public:
    struct Link {
        size_t from, to;
        int output, input; // -1: unnamed
    };
    struct Variable {
        std::string shared;
        std::string name;
        vec4 value;
        ShaderVars* resolved = nullptr;
    };

    CompositorGraph() = default;
    CompositorGraph(const CompositorGraph&) = delete;
    CompositorGraph& operator=(const CompositorGraph&) = delete;

    size_t addCompositor(Compositor* compositor);
    Compositor* getCompositor(size_t index) const { return m_compositors[index]; }
    size_t size() const { return m_compositors.size(); }
    int indexOf(Compositor* compositor, int nth = 0) const;

    void link(size_t from, size_t to, const char* output, const char* input);
    void link(size_t from, size_t to) { link(from, to, nullptr, nullptr); }
    void link(size_t from, size_t to, const char* name) { link(from, to, name, name); }
    void link(Compositor* from, Compositor* to, const char* output, const char* input);
    void link(Compositor* from, Compositor* to) { link(from, to, nullptr, nullptr); }
    void link(Compositor* from, Compositor* to, const char* name) { link(from, to, name, name); }
    const std::vector<Link>& getLinks() const { return m_links; }

    void resolve(MaterialResolver* resolver);
    bool hasRelativeSizes() const;

    void setVariable(const char* shared, const char* name, const vec4& value);
    void removeVariable(const char* shared, const char* name);
    const std::vector<Variable>& getVariables() const { return m_variables; }

    // Clears and draws the whole scene to the output
    static CompositorGraph* getDefault();

private:
    std::vector<Compositor*> m_compositors;
    std::vector<Link> m_links;
    std::vector<Variable> m_variables;
};

} // namespace base
