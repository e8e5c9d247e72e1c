#pragma once

// Things the render queue draws. A drawable carries its visibility, world
// bounds, a world matrix (its own, or one lent by a scene node or another
// owner), a material, a custom vector for the shader, its queue number and a
// vertex array object that records its vertex buffers by semantic.

#include "maths.h"

namespace base {

class HardwareIndexBuffer;
class HardwareVertexBuffer;
class Material;
class Mesh;
class RenderState;
class SceneNode;
class Skeleton;

class Drawable {
public:
    Drawable();
    virtual ~Drawable();
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;

    virtual void draw(RenderState* state) = 0;
    virtual void setMaterial(Material* material) { m_material = material; }
    virtual void updateBounds() {}

    // A non-null matrix is lent by its owner and used from now on; null gives a
    // drawable with a lent matrix an identity matrix of its own again.
    void setTransform(Matrix* transform);
    Matrix* getTransform() const { return m_transform; }
    bool hasSharedTransform() const { return m_sharedTransform; }

    Material* getMaterial() const { return m_material; }
    // A queue set here is chosen, by the drawable's owner or by the user, and
    // stands; one that a sort hands out (setSortedQueue) may be sorted again.
    // A new drawable holds the queue it was made with, chosen by nobody.
    void setQueue(unsigned queue) {
        m_queue = (int)queue;
        m_queueChosen = true;
    }
    void setSortedQueue(unsigned queue) { m_queue = (int)queue; }
    bool isQueueChosen() const { return m_queueChosen; }
    unsigned getQueue() const { return (unsigned)m_queue; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    // Not copied: the vector must outlive the drawable's use of it
    void setCustom(vec4* custom) { m_custom = custom; }
    vec4* getCustom() const { return m_custom; }
    const BoundingBox& getBounds() const { return m_bounds; }
    unsigned getVAO() const { return m_vao; }

    void bindVAO();
    void bindVertexBuffer(HardwareVertexBuffer* buffer);
    void bindIndexBuffer(HardwareIndexBuffer* buffer);

protected:
    void deleteVAO();

    bool m_visible = true;
    bool m_queueChosen = false;
    BoundingBox m_bounds;
    Matrix* m_transform;
    bool m_sharedTransform = false;
    Material* m_material = nullptr;
    vec4* m_custom = nullptr;
    int m_queue = 0;
    unsigned m_vao = 0;

private:
    // The node that holds the drawable in its list (the last one, when
    // several do), so that either can be deleted first
    SceneNode* m_node = nullptr;
    friend class SceneNode;
};

// Draws a mesh, optionally skinned by a skeleton and optionally instanced. The
// mesh is not referenced: its owner keeps it alive while the drawable exists.
class DrawableMesh : public Drawable {
public:
    DrawableMesh(Mesh* mesh, Skeleton* skeleton, Material* material, int queue = 0);
    DrawableMesh(Mesh* mesh, Material* material, int queue = 0) : DrawableMesh(mesh, nullptr, material, queue) {}
    ~DrawableMesh() override;

    void draw(RenderState* state) override;
    void updateBounds() override;

    // Rebuilds the vertex array object from the mesh's buffers
    void setMesh(Mesh* mesh);
    void setSkeleton(Skeleton* skeleton);
    // 0 and 1 draw once; 2 or more draw instanced
    void setInstances(int count) { m_instances = count < 0 ? 0 : (unsigned)count; }
    unsigned getInstances() const { return m_instances; }
    void setInstanceBuffer(HardwareVertexBuffer* buffer);
    HardwareVertexBuffer* getInstanceBuffer() const { return m_instanceBuffer; }
    Mesh* getMesh() const { return m_mesh; }
    Skeleton* getSkeleton() const { return m_skeleton; }
    const int* getBoneMap() const { return m_boneMap; }

    void updateSkinMatrices(RenderState* state);
    void drawElements();

private:
    void buildQuadIndices();
    void releaseQuadIndices();

    Mesh* m_mesh = nullptr;
    Skeleton* m_skeleton = nullptr;
    int* m_boneMap = nullptr;
    unsigned m_instances = 1;
    HardwareVertexBuffer* m_instanceBuffer = nullptr;
    // Quads do not exist in the core profile: quad meshes draw their quads as
    // two triangles each through indices made when the mesh is set.
    HardwareIndexBuffer* m_quadIndices = nullptr;
};

} // namespace base
