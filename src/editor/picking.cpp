// Picking draws the scene once more into a depth-stencil target, each
// drawable writing its running index into the 8-bit stencil, and reads back
// the pixel under the pointer after every 255 drawables. Depth survives from
// batch to batch, so later batches are tested against nearer earlier hits.
#include "editor/sceneeditor.h"
#include "game/game.h"
#include "gui/root.h"
#include "gui/transform.h"
#include "gui/widget.h"
#include "opengl.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture.h"

#include <algorithm>

namespace editor {

namespace {

// The 8-bit stencil leaves the values 1 to 255 for drawables, as 0 means nothing in the batch
// covered the pixel.
const size_t BATCH = 255;

// Depth writing is required because a hit is ranked by the depth read back: without it the
// drawable's index would be paired with the depth of something behind it.
bool isPickable(const base::Drawable* d) {
    base::Material* m = d->getMaterial();
    base::Pass* pass = m ? m->getPass(0) : nullptr;
    return pass && pass->getShader() && pass->getShader()->isLinked() && pass->state.depthWrite;
}

} // namespace

// The inner max keeps the upper bound from falling below 0. In an 800 x 600 target, (900, -5)
// becomes (799, 0).
Point SceneEditor::clampPickPixel(const Point& p, const Point& size) {
    // Outside the target the read-back is undefined
    return Point(std::clamp(p.x, 0, std::max(size.x - 1, 0)), std::clamp(p.y, 0, std::max(size.y - 1, 0)));
}

void SceneEditor::readPickBuffer(PickState& pick) {
    // Depth and stencil apart: the packed read-back leaks inside the
    // software driver, and the two reads give the same 24 + 8 bits
    GLuint depthBits = 0;
    GLubyte stencilBits = 0;
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(pick.pixel.x, pick.pixel.y, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &depthBits);
    glReadPixels(pick.pixel.x, pick.pixel.y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencilBits);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    ++pick.readBacks;
    const unsigned stencil = stencilBits;
    // The 24-bit depth sits in the upper bits of the 32-bit value, so the far plane's 0xFFFFFFFF
    // becomes 0xFFFFFF.
    const unsigned depth = depthBits >> 8;
    // Stencil n names entry n - 1 of this batch. At equal depth the later batch wins.
    if (stencil && stencil <= pick.list.size() && depth <= pick.bestDepth) {
        pick.best = pick.list[stencil - 1];
        pick.bestDepth = depth;
    }
    // List and stencil are emptied together, so the next batch can number from 1 again without
    // meeting old indices.
    pick.list.clear();
    glClear(GL_STENCIL_BUFFER_BIT);
}

base::SceneNode* SceneEditor::pick(const Point& position, int* readBacks) {
    if (!m_scene || !m_camera) return nullptr;
    const Point size = base::Game::getSize();
    if (size.x <= 0 || size.y <= 0) return nullptr;
    base::RenderState rs;
    if (!m_pickTarget || m_pickTarget->getWidth() != size.x || m_pickTarget->getHeight() != size.y) {
        m_pickTarget.reset(new base::FrameBuffer(size.x, size.y));
        m_pickTarget->addAttachment(base::Texture::D24S8);
    }
    rs.bindTarget(m_pickTarget.get());
    rs.setCamera(m_camera);
    glEnable(GL_STENCIL_TEST);
    // Only fragments that pass the depth test replace the stencil, so the pixel ends up with the
    // index of the drawable left in front.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glStencilMask(0xFF);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    PickState state;
    state.pixel = clampPickPixel(position, size);
    // Depth-first walk without recursion: each entry is a node and the index of its next child.
    // The root only supplies children; its own drawables are not drawn.
    std::vector<std::pair<base::SceneNode*, int>> stack;
    stack.push_back({m_scene->getRoot(), 0});
    while (!stack.empty()) {
        auto& top = stack.back();
        base::SceneNode* child = top.first->getChild(top.second);
        if (!child) {
            stack.pop_back();
            continue;
        }
        // Advanced before the push below, which may reallocate the stack and leave this reference
        // dangling.
        ++top.second;
        // A hidden node takes its whole subtree out of the pick.
        if (!child->isVisible()) continue;
        for (base::Drawable* d : child->getDrawables()) {
            if (!isPickable(d)) continue;
            state.list.push_back({child, d});
            glStencilFunc(GL_ALWAYS, (int)state.list.size(), 0xFF);
            base::AutoVariableSource* source = rs.getAutoVariableSource();
            if (source) {
                if (d->getTransform()) source->setModelMatrix(*d->getTransform());
                source->setCustom(d->getCustom());
            }
            d->draw(&rs);
            // The batch is read before a 256th index is needed, which 8 bits could not hold.
            if (state.list.size() == BATCH) readPickBuffer(state);
        }
        if (child->getChildCount()) stack.push_back({child, 0});
    }
    // Reads the last, partly filled batch. It runs even when the list is empty, so 300 drawables
    // cost two read-backs and 255 also cost two.
    readPickBuffer(state);
    glDisable(GL_STENCIL_TEST);
    rs.bindTarget(nullptr);
    rs.reset();
    if (readBacks) *readBacks = state.readBacks;
    return state.best.first;
}

// A widget under the pointer shields the scene: if no component takes the asset, the drop fails
// without asking the handlers.
bool SceneEditor::dropAsset(const Point& position, const Asset& asset) {
    if (!m_gui) return false;
    gui::Widget* w = m_gui->getRootWidget()->getWidgetAt(position, false, false);
    if (w) {
        const Point local = w->getTransform().toLocal(position);
        for (EditorComponent* c : m_components)
            if (c->dropAsset(w, local, asset, true)) return true;
        return false;
    }
    for (const auto& handler : m_dropHandlers)
        if (handler && handler(asset)) return true;
    return false;
}

// Asks the components as dropAsset does, but with false as the last argument. Away from widgets
// the answer is false and no handler is called.
bool SceneEditor::canDropAsset(const Point& position, const Asset& asset) {
    if (!m_gui) return false;
    gui::Widget* w = m_gui->getRootWidget()->getWidgetAt(position, false, false);
    if (!w) return false;
    const Point local = w->getTransform().toLocal(position);
    for (EditorComponent* c : m_components)
        if (c->dropAsset(w, local, asset, false)) return true;
    return false;
}

// Goes from the last handler to the first and returns the first non-null result.
void* SceneEditor::dropOnScene(const Asset& asset) {
    for (auto it = m_dropHandlers.rbegin(); it != m_dropHandlers.rend(); ++it)
        if (*it)
            if (void* r = (*it)(asset)) return r;
    return nullptr;
}

} // namespace editor
