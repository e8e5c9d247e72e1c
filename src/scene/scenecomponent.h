#pragma once

#include "game/gamestate.h"
#include "input.h"
#include "maths.h"

namespace base {

class Camera;
class CompositorChain;
class CompositorGraph;
class RenderQueue;
class Scene;

// The input kinds (bit 0 keyboard, 1 mouse, 2 wheel) no earlier component took
inline int availableInputFlags(int consumedFlags) {
    constexpr int all = INPUT_KEYBOARD | INPUT_MOUSE | INPUT_WHEEL;
    return all - (consumedFlags & all);
}

// Makes a scene visible: moves the camera, advances the scene time and
// transforms every update, and draws the scene through a compositor chain.
class SceneComponent : public GameStateComponent {
public:
    SceneComponent(Scene* scene, Camera* camera, CompositorGraph* graph = nullptr, bool updateCamera = false);
    ~SceneComponent() override;
    SceneComponent(const SceneComponent&) = delete;
    SceneComponent& operator=(const SceneComponent&) = delete;

    void update() override;
    void draw() override;
    void resized(const Point& size) override;

    void setCamera(Camera* camera);
    void setCamera(Camera* camera, bool updateCamera);
    Camera* getCamera() const { return m_camera; }
    // False when the graph does not build; the chain in use is kept then
    bool setCompositorGraph(CompositorGraph* graph);

    Scene* getScene() const { return m_scene; }
    RenderQueue* getRenderQueue() const { return m_queue; }
    float getTime() const { return m_time; }
    bool isUpdatingCamera() const { return m_updateCamera; }

    // Editor tools may put a chain of their own here after deleting this one
    CompositorChain* m_chain = nullptr;

private:
    Scene* m_scene;
    RenderQueue* m_queue = nullptr;
    Camera* m_camera;
    bool m_updateCamera = false;
    float m_time = 0;
};

} // namespace base
