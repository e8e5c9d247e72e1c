/*
 * Turns numbered lists of drawables into draw calls while tracking what is bound in OpenGL. For a
 * list to be drawn, rendering picks a sort mode, orders the drawables by depth along the camera's
 * Z axis, then puts each one's matrix and custom data into a shared variable source and lets it
 * draw with the queue's render state. Materials bound through that state end in one function,
 * which remembers the last pass to leave out repeated work. Overrides and technique are read while
 * binding, so they have to be set beforehand.
 */
#include "scene/renderqueue.h"
#include "hardwarebuffer.h"
#include "opengl.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/shader.h"

#include <algorithm>

namespace base {

// ---------------------------------------------------------------------------
// RenderState

RenderState::RenderState() : m_source(new AutoVariableSource()) {}

RenderState::~RenderState() {
    delete m_source;
    m_source = nullptr;
    // Frees the copied blend and state overrides; the material itself is not owned.
    setMaterialOverride(nullptr);
}

void RenderState::setCamera(Camera* camera) {
    // With null the variable source is left as it was, while getCamera returns null and render
    // stops sorting.
    if (camera) m_source->setCamera(camera);
    m_camera = camera;
}

void RenderState::bindTarget(FrameBuffer* target, const Rect& viewport) {
    if (!target) target = FrameBuffer::screen;
    // Compared with what was really bound last: other code binds framebuffers too
    const Rect& v = FrameBuffer::currentViewport();
    if (FrameBuffer::current() != target || v.x != viewport.x || v.y != viewport.y || v.width != viewport.width ||
        v.height != viewport.height)
        target->bind(viewport);
    // Stored even when the bind was left out, so getViewport matches the last request.
    m_viewport = viewport;
}

void RenderState::bindTarget(FrameBuffer* target) {
    // Resolved here too, because the size is read from the target.
    if (!target) target = FrameBuffer::screen;
    bindTarget(target, Rect(0, 0, target->getWidth(), target->getHeight()));
}

void RenderState::setMaterial(Material* material) {
    // The override wins even when the given material is null.
    Material* m = m_materialOverride ? m_materialOverride : material;
    Pass* pass = nullptr;
    if (m) {
        pass = m->getPassById(m_technique);
        if (!pass) pass = m->getPass(0);
    }
    bindPass(pass);
}

namespace {
// Using an unlinked shader makes the null program current
void useNullShader() {
    static Shader none;
    none.use();
}
} // namespace

void RenderState::bindPass(Pass* pass) {
    if (!pass) {
        useNullShader();
        m_currentPass = nullptr;
        return;
    }
    // Same pass again: shader, textures, blend and state are taken as still bound, and just the
    // variables are passed on, since the model matrix may have changed between two drawables.
    if (pass == m_currentPass) {
        pass->bindVariables(m_source, true);
        return;
    }
    if (Shader* shader = pass->getShader())
        shader->use();
    else
        useNullShader();
    // Comes after the shader is in use, as OpenGL sets uniforms on the current program.
    pass->bindVariables(m_source, false);
    pass->bindTextures();
    (m_blendOverride ? *m_blendOverride : pass->blend).apply();
    (m_stateOverride ? *m_stateOverride : pass->state).apply();
    m_currentPass = pass;
}

void RenderState::setMaterialOverride(Material* material) {
    m_materialOverride = material;
    delete m_blendOverride;
    delete m_stateOverride;
    m_blendOverride = nullptr;
    m_stateOverride = nullptr;
}

// Keeps a copy, so the caller's object may go away. It stays in force until setMaterialOverride,
// which therefore has to be called before this and not after.
void RenderState::setBlendOverride(const Blend& blend) {
    if (m_blendOverride)
        *m_blendOverride = blend;
    else
        m_blendOverride = new Blend(blend);
}

void RenderState::setStateOverride(const RenderStateFlags& state) {
    if (m_stateOverride)
        *m_stateOverride = state;
    else
        m_stateOverride = new RenderStateFlags(state);
}

void RenderState::setTechnique(const char* name) { m_technique = Material::getPassId(name); }

void RenderState::unbindBuffers() {
    static HardwareIndexBuffer noIndices;
    static HardwareVertexBuffer noVertices;
    // The vertex array goes first: an index buffer binding is recorded in the bound vertex array,
    // so the order keeps that array's own binding intact.
    glBindVertexArray(0);
    noIndices.bind();
    noVertices.bind();
}

void RenderState::reset() {
    m_technique = 0;
    setMaterial(nullptr);
    glDepthMask(GL_TRUE);
    static const Blend alpha(Blend::ALPHA);
    static const RenderStateFlags defaults;
    alpha.apply();
    defaults.apply();
    unbindBuffers();
    FrameBuffer* screen = FrameBuffer::screen;
    // The stored viewport follows, or the next bind of a smaller part of the
    // screen would be taken for the one already bound
    m_viewport = Rect(0, 0, screen->getWidth(), screen->getHeight());
    screen->bind(m_viewport);
}

// Affects the whole bound framebuffer, not just the viewport, and leaves depth alone while the
// depth mask is off.
void RenderState::clearBuffers() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

// ---------------------------------------------------------------------------
// RenderQueue

RenderQueue::RenderQueue() {}

RenderQueue::~RenderQueue() {}

void RenderQueue::clear() {
    for (std::vector<Drawable*>& queue : m_queues) queue.clear();
}

// Fills the gap with the last entry, so order is not kept: removing A from A, B, C leaves C, B.
// One call takes out one entry, even if the drawable was added twice.
bool RenderQueue::remove(const Drawable* drawable, uint8_t queue) {
    std::vector<Drawable*>& list = m_queues[queue];
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        if (list[i] == drawable) {
            list[i] = list[n - 1];
            list.pop_back();
            return true;
        }
    }
    return false;
}

float RenderQueue::sortKey(const Camera* camera, const Drawable* drawable) {
    const float* m = drawable->getTransform()->m;
    const vec3 offset = vec3(m[12], m[13], m[14]) - camera->getPosition();
    // With the camera at the origin and Z axis (0, 0, 1), drawables at z = -10 and z = -2 get keys
    // -10 and -2: ascending draws the far one first, descending the near one.
    return camera->getZAxis().dot(offset);
}

// Needs a camera, which render checks. Drawables with equal keys may end up in either order.
void RenderQueue::sort(std::vector<Drawable*>& queue, bool descending) {
    const Camera* camera = m_state.getCamera();
    // Each key is computed once rather than at every comparison
    m_sortBuffer.clear();
    for (Drawable* d : queue) m_sortBuffer.emplace_back(sortKey(camera, d), d);
    if (descending)
        std::sort(m_sortBuffer.begin(), m_sortBuffer.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
    else
        std::sort(m_sortBuffer.begin(), m_sortBuffer.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < queue.size(); ++i) queue[i] = m_sortBuffer[i].second;
}

void RenderQueue::render(uint8_t first, uint8_t last, uint8_t sortMode) {
    AutoVariableSource* source = m_state.getAutoVariableSource();
    // An int index: a byte would wrap after queue 255 and never end
    for (int i = first; i <= last; ++i) {
        std::vector<Drawable*>& queue = m_queues[i];
        if (queue.empty()) continue;
        // OWN and SKIP share the value 3, so a queue is skipped when its own mode is 3 and the
        // caller passes OWN; another argument replaces that mode and draws it.
        const uint8_t mode = sortMode == OWN ? m_sortModes[i] : sortMode;
        if (mode == SKIP) continue;
        if ((mode == ASCENDING || mode == DESCENDING) && m_state.getCamera() && queue.size() > 1)
            sort(queue, mode == DESCENDING);
        // Indexed, with the size read anew each turn, so the loop stays valid if drawing appends
        // to this queue.
        for (size_t j = 0; j < queue.size(); ++j) {
            Drawable* d = queue[j];
            source->setModelMatrix(*d->getTransform());
            source->setCustom(d->getCustom());
            d->draw(&m_state);
        }
    }
}

} // namespace base
