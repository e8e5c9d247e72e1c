#pragma once

// A running particle effect placed in the scene: the node's world matrix is
// the emission transform, and each renderer of the effect draws through a
// mesh drawable on the node.

#include "particle/system.h"
#include "scene/scene.h"

namespace particle {
class Manager;
}

namespace base {

class DrawableMesh;
class HardwareVertexBuffer;
class Mesh;

class ParticleInstance : public particle::Instance, public SceneNode {
public:
    struct RendererDrawable {
        DrawableMesh* drawable = nullptr;
        HardwareVertexBuffer* buffer = nullptr;
        Mesh* mesh = nullptr;
        int stride = 0;
        bool instanced = false;
        bool empty = false;
        size_t quadVertices = 0; // vertex count the quad indices were built for
    };

    // Registers with the manager, which resets the instance: the drawables
    // exist when the constructor returns.
    ParticleInstance(particle::Manager* manager, particle::System* system, const char* name, int queue);
    ~ParticleInstance() override;

    void setQueue(int queue);
    int getQueue() const { return m_queue; }

    void reset() override;
    void createRenderer(particle::RenderData* renderer) override;
    Matrix getTransform() const override { return SceneNode::getTransform(); }
    vec3 getVelocity() const override { return vec3(0, 0, 0); }
    void updateBuffers() override;

    static RendererDrawable* getRecord(const RendererBuffer& buffer) {
        return static_cast<RendererDrawable*>(buffer.drawData);
    }

private:
    RendererDrawable* createDrawable(particle::RenderData* renderer);
    void dropDrawables();

    int m_queue;
};

} // namespace base
