#pragma once

// The render queue: 256 numbered lists of drawables refilled every frame, each
// with a sort mode, and the render state that binds materials for them.

#include "maths.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace base {

class AutoVariableSource;
class Blend;
class Camera;
class Drawable;
class FrameBuffer;
class Material;
class Pass;
struct RenderStateFlags;

// What binding a drawable's material depends on: target and viewport, camera,
// the pass bound last, overrides, the technique and the automatic variables.
class RenderState {
public:
    RenderState();
    ~RenderState();
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    AutoVariableSource* getAutoVariableSource() const { return m_source; }
    Camera* getCamera() const { return m_camera; }
    // Also hands a non-null camera to the automatic variables, which read the
    // viewport: bind the target first.
    void setCamera(Camera* camera);

    // A null target is the screen
    void bindTarget(FrameBuffer* target, const Rect& viewport);
    void bindTarget(FrameBuffer* target);
    const Rect& getViewport() const { return m_viewport; }

    // Picks the pass of the override or of the material for the technique
    // (else pass 0) and binds it
    void setMaterial(Material* material);
    void bindPass(Pass* pass);
    Pass* getCurrentPass() const { return m_currentPass; }

    // Drops the blend and state overrides as well; null clears all overrides
    void setMaterialOverride(Material* material);
    Material* getMaterialOverride() const { return m_materialOverride; }
    void setBlendOverride(const Blend& blend);
    void setStateOverride(const RenderStateFlags& state);
    const Blend* getBlendOverride() const { return m_blendOverride; }
    const RenderStateFlags* getStateOverride() const { return m_stateOverride; }

    void setTechnique(unsigned id) { m_technique = id; }
    void setTechnique(const char* name);
    unsigned getTechnique() const { return m_technique; }

    // Returns OpenGL to the engine's defaults after a frame: no program, alpha
    // blending, default render state, no buffers, the whole screen.
    void reset();

    static void unbindBuffers();
    static void clearBuffers();

private:
    AutoVariableSource* m_source;
    Camera* m_camera = nullptr;
    Pass* m_currentPass = nullptr;
    Material* m_materialOverride = nullptr;
    unsigned m_technique = 0;
    Blend* m_blendOverride = nullptr;
    RenderStateFlags* m_stateOverride = nullptr;
    Rect m_viewport;
};

class RenderQueue {
public:
    static constexpr int QUEUE_COUNT = 256;
    // Sort modes; as the mode given to render, OWN lets each queue use its own
    enum SortMode : uint8_t { UNSORTED = 0, ASCENDING = 1, DESCENDING = 2, SKIP = 3, OWN = 3 };

    RenderQueue();
    ~RenderQueue();
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    void setSortMode(uint8_t queue, uint8_t mode) { m_sortModes[queue] = mode; }
    uint8_t getSortMode(uint8_t queue) const { return m_sortModes[queue]; }

    void clear();
    void add(Drawable* drawable, uint8_t queue) { m_queues[queue].push_back(drawable); }
    bool remove(const Drawable* drawable, uint8_t queue);
    const std::vector<Drawable*>& getQueue(uint8_t queue) const { return m_queues[queue]; }

    // Distance along the camera's Z axis: negative in front of the camera
    static float sortKey(const Camera* camera, const Drawable* drawable);

    // Draws queues first to last inclusive
    void render(uint8_t first, uint8_t last, uint8_t sortMode = OWN);

    RenderState* getRenderState() { return &m_state; }

private:
    void sort(std::vector<Drawable*>& queue, bool descending);

    std::vector<Drawable*> m_queues[QUEUE_COUNT];
    uint8_t m_sortModes[QUEUE_COUNT] = {};
    RenderState m_state;
    // Keys and drawables of the queue being sorted, kept between frames
    std::vector<std::pair<float, Drawable*>> m_sortBuffer;
};

} // namespace base
