#pragma once
// Drawing into an offscreen colour and depth target through a render queue,
// then reading pixels back from it: what the drawing tests of the scene's
// users do again and again. The queue's render state is reset before the
// queue and the target go, so that no binding outlives them.
#include "gltest.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"

#include <memory>

namespace gltest {

class Offscreen {
public:
    Offscreen(int width, int height)
        : m_target(std::make_unique<base::FrameBuffer>(width, height, base::Texture::RGBA8, base::Texture::D24)),
          m_queue(std::make_unique<base::RenderQueue>()) {}
    ~Offscreen() {
        m_queue->getRenderState()->reset();
        m_queue.reset();
        m_target.reset();
    }
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    bool isComplete() const { return m_target->isComplete(); }
    base::FrameBuffer* target() const { return m_target.get(); }
    base::RenderQueue* queue() const { return m_queue.get(); }
    base::RenderState* state() const { return m_queue->getRenderState(); }

    // The target bound for the camera and cleared to a colour and a depth, the
    // far one unless a test wants the depth test to fail everywhere
    void begin(base::Camera& camera, const Colour& clear, float depth = 1) {
        state()->bindTarget(m_target.get());
        state()->setCamera(&camera);
        glDepthMask(GL_TRUE);
        m_target->clear(clear, depth);
    }
    // What the queue holds now, drawn over the colour
    void render(base::Camera& camera, const Colour& clear) {
        begin(camera, clear);
        m_queue->render(0, 255);
    }
    // What the scene shows the camera, drawn over the colour
    void render(base::Scene& scene, base::Camera& camera, const Colour& clear) {
        scene.updateTransforms();
        m_queue->clear();
        scene.collect(m_queue.get(), &camera, 0, 255);
        render(camera, clear);
    }
    // One drawable in one queue, drawn over the colour
    void render(base::Drawable& drawable, base::Camera& camera, const Colour& clear, uint8_t queue = 0) {
        m_queue->clear();
        m_queue->add(&drawable, queue);
        render(camera, clear);
    }
    // A pixel of the target after a render, while it is still bound; origin bottom left
    Pixel at(int x, int y) const { return readPixel(x, y); }

private:
    std::unique_ptr<base::FrameBuffer> m_target;
    std::unique_ptr<base::RenderQueue> m_queue;
};

} // namespace gltest
