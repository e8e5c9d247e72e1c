/*
 * Turns shapes into coloured line segments and gets them on screen through a manager, its scene
 * nodes and one drawable per geometry. A DebugGeometry gathers vertices, its mode decides when the
 * manager's update() uploads them, and each node holds the drawables of all registered geometries,
 * so the same lines appear in every attached scene. The owner of a geometry keeps the object,
 * while its drawable is deleted by the manager once it has been queued there.
 */
#pragma once

// Coloured lines drawn into the scene for inspection. Geometries may be made
// and destroyed on any thread: they only queue themselves with the manager,
// which applies the changes on the main thread when the scene is drawn.

#include "hardwarebuffer.h"
#include "maths.h"
#include "scene/drawable.h"
#include "scene/scene.h"
#include "thread.h"
#include <cstdint>
#include <map>
#include <vector>

namespace base {
class DebugGeometry;
class Material;
class RenderState;
} // namespace base

class DebugGeometrySceneNode;

// GPU side of one geometry: holds the uploaded copy of the lines, which stays on screen until
// setVertices() replaces it.
class DebugGeometryDrawable : public base::Drawable {
public:
    DebugGeometryDrawable(float lineWidth, float ghostAlpha);
    ~DebugGeometryDrawable() override;
    void draw(base::RenderState* state) override;
    void setVertices(const void* vertices, size_t count, const BoundingBox& bounds);
    int getVertexCount() const { return m_vertexCount; }

private:
    // Counts vertices, not lines: 10 lines make 20.
    int m_vertexCount = 0;
    float m_lineWidth;
    // Strength of the hidden parts from 0 to 1; at 0 the second draw call is skipped.
    float m_ghostAlpha;
    base::HardwareVertexBuffer m_buffer;
};

// Registers geometries and spreads their drawables over the attached scenes. It is reached through
// a single static pointer, and attach() creates it on demand.
class DebugGeometryManager {
public:
    DebugGeometryManager();
    ~DebugGeometryManager();
    DebugGeometryManager(const DebugGeometryManager&) = delete;
    DebugGeometryManager& operator=(const DebugGeometryManager&) = delete;

    static DebugGeometryManager* instance() { return s_instance; }
    static void attach(base::Scene* scene, int queue, base::Material* material);
    static void attach(base::Scene* scene, int queue, bool onTop);
    static base::Material* getDefaultMaterial();
    static void clearAll();

    void setQueue(int queue);
    void setMaterial(base::Material* material);
    int getQueue() const { return m_queue; }
    base::Material* getMaterial() const { return m_material; }

    void addGeometry(base::DebugGeometry* geometry);
    void removeGeometry(base::DebugGeometry* geometry);
    void update(bool paused);
    void setVisible(bool visible);
    void removeNode(DebugGeometrySceneNode* node);
    // Counts registered geometries; new ones are included after the next update().
    size_t getGeometryCount() const { return m_drawables.size(); }
    size_t getNodeCount() const { return m_nodes.size(); }

private:
    int m_queue = 10;
    // Not deleted by the manager, so a custom material must outlive its use here.
    base::Material* m_material = nullptr;
    // Owns the drawables. A key may point to a destroyed geometry until update() has worked
    // through m_removed, so check that list before using one.
    std::map<base::DebugGeometry*, DebugGeometryDrawable*> m_drawables;
    std::vector<base::DebugGeometry*> m_added;
    std::vector<base::DebugGeometry*> m_removed;
    // Drawables of geometries destroyed before the manager registered them
    std::vector<DebugGeometryDrawable*> m_orphans;
    // One node per attach() call with a scene. Nodes take themselves out when destroyed.
    std::vector<DebugGeometrySceneNode*> m_nodes;
    // Guards the pending lists. Methods such as setQueue() and attach() read m_drawables without
    // it, so they belong on the thread that runs update().
    base::Mutex m_mutex;

    static DebugGeometryManager* s_instance;
};

class DebugGeometrySceneNode : public base::SceneNode {
public:
    DebugGeometrySceneNode() : base::SceneNode("Debug Geometry") {}
    ~DebugGeometrySceneNode() override;
};

namespace base {

class DebugGeometry {
    friend class ::DebugGeometryManager;

public:
    // Update modes: how the manager uploads and clears the lines every frame
    enum Mode { MANUAL = 0, FRAME = 1, FRAME_UNLESS_PAUSED = 2, UNTIL_REPLACED = 3, ACCUMULATE = 4 };

    // Goes to the vertex buffer as it is, with its size as the stride: the order and types of the
    // fields must match the format declared in DebugGeometryDrawable::setVertices().
    struct Vertex {
        vec3 position;
        uint8_t r, g, b, a;
    };

    // With a null manager nothing is queued, and the geometry deletes its own drawable.
    DebugGeometry(DebugGeometryManager* manager, int mode, bool ghost = false, float lineWidth = 1.f);
    explicit DebugGeometry(int mode = FRAME, bool ghost = false, float lineWidth = 1.f);
    ~DebugGeometry();
    DebugGeometry(const DebugGeometry&) = delete;
    DebugGeometry& operator=(const DebugGeometry&) = delete;

    void flush();
    void clear();
    int getMode() const { return m_mode; }
    const std::vector<Vertex>& getVertices() const { return m_vertices; }
    // Remains owned by the geometry or its manager; null once the manager of a registered geometry
    // has been destroyed.
    DebugGeometryDrawable* getDrawable() const { return m_drawable; }

    void line(const vec3& a, const vec3& b, int colour);
    void ray(const vec3& start, const vec3& offset, int colour) { line(start, start + offset, colour); }
    void arrow(const vec3& a, const vec3& b, int colour);
    void cross(const vec3& centre, int colour, float size = 1.f);
    void cross(const vec3& centre, const Quaternion& orientation, int colour, float size = 1.f);
    void axes(const Matrix& transform, float size = 1.f);
    void circle(const vec3& centre, const vec3& normal, float radius, float angle, int segments, int colour);
    // Passes 1e8 as the angle, which the other overload takes as no spoke.
    void circle(const vec3& centre, const vec3& normal, float radius, int segments, int colour) {
        circle(centre, normal, radius, 1e8f, segments, colour);
    }
    void ellipse(const vec3& centre, const Quaternion& orientation, const vec2& radii, int segments, int colour);
    void arc(const vec3& centre, const vec3& from, const vec3& to, int segments, int colour);
    void capsule(const vec3& a, const vec3& b, int segments, int colour, float radius, float cap = 1.f);
    void capsule(const vec3& a, const vec3& b, const vec3& up, float radius, int segments, int colour);
    void box(const BoundingBox& box, int colour);
    void box(const BoundingBox& box, const Matrix& transform, int colour);
    void box(const BoundingBox& box, const vec3& position, const Quaternion& orientation, int colour);
    void box(const vec3& halfSize, const Matrix& transform, int colour);
    void box(const vec3& halfSize, const vec3& position, const Quaternion& orientation, int colour);
    void box(const vec3& halfSize, const vec3& position, int colour);
    void lineStrip(int count, const vec3* points, int colour);
    void lines(int count, const vec3* points, int colour);

private:
    void add(const vec3& p, int colour);
    void boxEdges(const vec3* corners, int colour);

    // Null if there was no manager, or once it has been destroyed; the destructor then deletes
    // m_drawable itself.
    DebugGeometryManager* m_manager;
    int m_mode;
    // Lines added since the last flush, or all lines so far in ACCUMULATE mode.
    std::vector<Vertex> m_vertices;
    BoundingBox m_bounds;
    DebugGeometryDrawable* m_drawable;
};

} // namespace base
