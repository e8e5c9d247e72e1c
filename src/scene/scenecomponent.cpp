/*
 * Drives one scene view each frame: update() moves the camera, steps the clock and the transforms
 * and passes the time to the automatic shader variables, and draw() then renders the scene through
 * the compositor chain. A default chain fills m_chain whenever no graph has been built, and the
 * other methods rely on that by using it unchecked. The destructor deletes the queue and whatever
 * chain m_chain holds by then, but neither the scene nor the camera.
 */
#include "scene/scenecomponent.h"
#include "game/game.h"
#include "scene/autovariables.h"
#include "scene/cameras.h"
#include "scene/compositorchain.h"
#include "scene/debuggeometry.h"
#include "scene/framebuffer.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include <cstdio>

namespace base {

SceneComponent::SceneComponent(Scene* scene, Camera* camera, CompositorGraph* graph, bool updateCamera)
    : GameStateComponent(80, 0, 0), m_scene(scene), m_camera(camera) {
    // update() uses a static_cast on the camera, so the flag may only start true for a real
    // CameraBase.
    m_updateCamera = updateCamera && dynamic_cast<CameraBase*>(camera);
    m_queue = new RenderQueue();
    DebugGeometryManager::attach(scene, 10, false);
    // Must precede the setCamera call below: m_chain is still null here, and even a null or
    // failing graph leaves a default chain behind.
    setCompositorGraph(graph);
    m_chain->setCamera(camera);
    m_time = Game::getTime();
}

SceneComponent::~SceneComponent() {
    delete m_queue;
    delete m_chain;
}

void SceneComponent::setCamera(Camera* camera) {
    m_camera = camera;
    m_chain->setCamera(camera);
}

void SceneComponent::setCamera(Camera* camera, bool updateCamera) {
    setCamera(camera);
    if (camera && dynamic_cast<CameraBase*>(camera)) m_updateCamera = updateCamera;
}

bool SceneComponent::setCompositorGraph(CompositorGraph* graph) {
    bool result = true;
    if (graph) {
        CompositorChain* chain = new CompositorChain(graph);
        if (chain->build(FrameBuffer::screen->getWidth(), FrameBuffer::screen->getHeight())) {
            // Every camera slot carries over, not only the default one
            if (m_chain) chain->copyCameras(*m_chain);
            delete m_chain;
            m_chain = chain;
        } else {
            printf("Error: Failed to compile compositor graph");
            delete chain;
            result = false;
        }
    } else if (m_chain) {
        // Read before the chain that holds it is deleted.
        Camera* camera = m_chain->getCamera("default");
        delete m_chain;
        m_chain = CompositorChain::createDefault();
        m_chain->setCamera(camera);
    }
    // Still null when the very first graph fails: the result is false, yet a default chain is in
    // place.
    if (!m_chain) m_chain = CompositorChain::createDefault();
    return result;
}

void SceneComponent::update() {
    GameState* state = getState();
    const float frameTime = Game::getFrameTime();
    if (m_updateCamera)
        static_cast<CameraBase*>(m_camera)->update(availableInputFlags(state ? state->getConsumedInput() : 0),
                                                   frameTime);
    // A pause stops m_time only; the camera and the transforms still update.
    if (!state || !state->isPaused()) m_time += frameTime;
    if (m_scene) m_scene->updateTransforms();
    m_queue->getRenderState()->getAutoVariableSource()->setTime(m_time, frameTime);
}

void SceneComponent::draw() {
    GameState* state = getState();
    if (DebugGeometryManager* debug = DebugGeometryManager::instance()) debug->update(state && state->isPaused());
    m_chain->render(m_scene, m_queue);
    m_queue->getRenderState()->reset();
}

void SceneComponent::resized(const Point& size) {
    if (Camera* camera = m_chain->getCamera("default")) {
        // A zero height would divide by zero, so the old aspect stays; 1920x1080 gives about 1.78.
        if (size.y > 0) camera->setAspect(float(size.x) / float(size.y));
    }
    CompositorGraph* graph = m_chain->getGraph();
    if (graph && graph->hasRelativeSizes()) {
        printf("Window resized to %dx%d - rebuilding compositor targets\n", size.x, size.y);
        m_chain->build(size.x, size.y);
    }
}

} // namespace base
