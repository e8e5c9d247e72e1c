#pragma once

#include "hashmap.h"
#include "maths.h"
#include "scene/compositor.h"
#include "scene/texture.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base {

class Camera;
class FrameBuffer;
class RenderQueue;
class Scene;

// Proxy textures through which materials sample compositor buffers by name.
// A chain copies the real framebuffer texture into the proxies just before
// the passes that may see it.
class CompositorTextures {
public:
    static CompositorTextures* instance();

    size_t getIndex(const char* name) { return m_names.insert(name); }
    // Never null; part 0 means colour 0
    Texture* getTexture(const char* name, int part);
    void setFrameBuffer(size_t index, const FrameBuffer* fb);
    void setTexture(size_t index, const Texture* texture);
    void clear(size_t index);
    void clearAll();

private:
    CompositorTextures() = default;
    struct Proxy {
        Texture* texture;
        uint8_t part;
        Proxy* next;
    };
    std::vector<Proxy*> m_lists;
    IndexedHashMap m_names;
};

// A compositor graph compiled for one screen size into a flat list of steps.
class CompositorChain {
public:
    struct TextureBinding {
        size_t index;
        FrameBuffer* framebuffer;
        const Texture* texture;
    };
    struct Step {
        CompositorPass* pass;
        FrameBuffer* target; // null: the target given to render
        size_t camera;
        std::vector<TextureBinding> bindings;
        std::vector<size_t> clears;
    };
    struct CameraSlot {
        Camera* camera;
        char name[64];
    };

    explicit CompositorChain(CompositorGraph* graph);
    ~CompositorChain();
    CompositorChain(const CompositorChain&) = delete;
    CompositorChain& operator=(const CompositorChain&) = delete;

    void clear();
    int isBuilt() const { return m_built; }
    CompositorGraph* getGraph() const { return m_graph; }
    bool build(int width, int height);
    // Why the last build failed; empty after one that succeeded
    const std::string& getError() const { return m_error; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    const std::vector<Step>& getSteps() const { return m_steps; }
    const std::vector<FrameBuffer*>& getFrameBuffers() const { return m_frameBuffers; }

    static CompositorChain* createDefault();

    void render(Scene* scene, RenderQueue* queue);
    void render(FrameBuffer* target, Scene* scene, RenderQueue* queue);
    void render(FrameBuffer* target, const Rect& viewport, Scene* scene, RenderQueue* queue);
    void applyVariables();

    void setCamera(Camera* camera) { m_cameras[0].camera = camera; }
    void setCamera(const char* name, Camera* camera) { m_cameras[findCameraSlot(name)].camera = camera; }
    size_t findCameraSlot(const char* name);
    Camera* getCamera(const char* name) const;
    const std::vector<CameraSlot>& getCameraSlots() const { return m_cameras; }
    void copyCameras(const CompositorChain& other);

    FrameBuffer* getPassTarget(const char* compositor, const char* pass) const;

private:
    struct Build;
    int find(const char* name) const;

    std::vector<FrameBuffer*> m_frameBuffers;
    std::vector<CameraSlot> m_cameras;
    std::vector<Step> m_steps;
    CompositorGraph* m_graph;
    int m_built = 0;
    int m_width = 0;
    int m_height = 0;
    std::string m_error;
};

} // namespace base
