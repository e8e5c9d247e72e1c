#pragma once

// Objects of a game world and the world that holds them. A world never changes
// its lists at once: adding, removing, deleting, activating and deactivating
// are queued and carried out in order at the start of the next update, so the
// lists stay stable while the active objects are updated and while hooks run.

#include "maths.h"
#include "scene/scene.h"

#include <vector>

namespace base::world {

class ObjectWorldBase;

// A ray hit of one object: a negative distance is a miss. The normal is in
// world space and may be zero where the object has none.
struct RayHit {
    float distance = -1;
    vec3 normal;
};

class WorldObjectBase : public SceneNode {
public:
    WorldObjectBase();
    // Deletes the drawables of this node and every node below it. It does not
    // leave its world: remove it first, or delete it by a remove request.
    ~WorldObjectBase() override;

    virtual void onAddedToWorld() {}
    virtual void onRemovedFromWorld() {}
    virtual void update(float) {}
    // A sphere of the given radius swept along the ray; a hit at or beyond
    // maxDistance is a miss.
    virtual RayHit intersect(const Ray& ray, float radius, float maxDistance);

    // Takes effect at the start of the world's next update when the object is
    // in a world, at once otherwise.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    ObjectWorldBase* getWorldBase() const { return m_world; }
    void setLayer(int layer) { m_layer = layer; }
    int getLayer() const { return m_layer; }

protected:
    ObjectWorldBase* m_world = nullptr;
    bool m_active = false;
    int m_layer = 0;

    friend class ObjectWorldBase;
};

// The game derives its object base from this, naming its world class.
template<class T> class WorldObject : public WorldObjectBase {
public:
    T* getWorld() const { return static_cast<T*>(m_world); }
};

class ObjectWorldBase {
public:
    enum Op : int { ADD = 0, REMOVE = 1, DESTROY = 2, ACTIVATE = 3, DEACTIVATE = 4 };
    struct Request {
        int op;
        WorldObjectBase* object;
    };

    explicit ObjectWorldBase(SceneNode* root = nullptr, void* user = nullptr) : m_root(root), m_user(user) {}
    // The objects belong to the scene graph below the root, not to the world.
    virtual ~ObjectWorldBase() = default;
    ObjectWorldBase(const ObjectWorldBase&) = delete;
    ObjectWorldBase& operator=(const ObjectWorldBase&) = delete;

    virtual void update(float dt);
    virtual void onObjectAdded(WorldObjectBase*) {}
    virtual void onObjectRemoved(WorldObjectBase*) {}

    // Only on a world without a root
    void setRoot(SceneNode* root, void* user);
    SceneNode* getRoot() const { return m_root; }
    void* getUserData() const { return m_user; }

    void add(WorldObjectBase* object);
    // With destroy the object is deleted once it has left the world
    void remove(WorldObjectBase* object, bool destroy = false);
    bool isDestroyPending(const WorldObjectBase* object) const;
    // Carries out the queued requests; false when there were none or there is
    // no root yet.
    bool applyPending();

    size_t getObjectCount() const { return m_objects.size(); }
    WorldObjectBase* getObject(size_t index) const { return m_objects[index]; }
    const std::vector<WorldObjectBase*>& getObjects() const { return m_objects; }
    const std::vector<WorldObjectBase*>& getActiveObjects() const { return m_activeObjects; }
    size_t getPendingCount() const { return m_pending.size(); }

    // One object against a ray, filtered by the object's layer bit in the mask.
    // The outputs are written only on a hit.
    static bool intersect(WorldObjectBase* object, unsigned layerMask, const Ray& ray, float radius, float maxDistance,
                          float& distance, vec3& normal);

protected:
    SceneNode* m_root;
    void* m_user;
    std::vector<Request> m_pending;
    std::vector<WorldObjectBase*> m_objects;
    std::vector<WorldObjectBase*> m_activeObjects;

private:
    void queueActive(WorldObjectBase* object, bool active);
    // The active state the object will have once the queued requests have run
    bool requestedActive(const WorldObjectBase* object) const;
    void takeOut(WorldObjectBase* object);

    friend class WorldObjectBase;
};

// A world of the game's objects, T being the game's object base class.
template<class T> class ObjectWorld : public ObjectWorldBase {
public:
    struct RayResult {
        bool hit = false;
        T* object = nullptr; // null when the world itself or nothing was hit
        float distance = 0;
        vec3 point; // where the swept sphere touches the surface
        vec3 normal;
    };

    using ObjectWorldBase::ObjectWorldBase;

    void onObjectAdded(WorldObjectBase* object) override { onAdded(static_cast<T*>(object)); }
    void onObjectRemoved(WorldObjectBase* object) override { onRemoved(static_cast<T*>(object)); }

    // The world's own geometry, tested before the objects; a hit fills result.
    virtual bool intersectWorld(unsigned, const Ray&, RayResult&, float, float) { return false; }
    virtual void onAdded(T*) {}
    virtual void onRemoved(T*) {}

    using ObjectWorldBase::intersect;
    // The nearest hit among the world and its objects; of equally near objects
    // the one earlier in the object list.
    bool intersect(unsigned layerMask, const Ray& ray, RayResult& result, float radius, float maxDistance) {
        result.hit = false;
        result.object = nullptr;
        result.point = vec3();
        result.normal = vec3();
        float limit = maxDistance;
        if (intersectWorld(layerMask, ray, result, radius, maxDistance)) limit = result.distance;
        for (WorldObjectBase* object : m_objects) {
            if (intersect(object, layerMask, ray, radius, limit, result.distance, result.normal)) {
                result.object = static_cast<T*>(object);
                result.hit = true;
                limit = result.distance;
            }
        }
        if (result.hit) result.point = ray.origin + ray.direction * result.distance - result.normal * radius;
        return result.hit;
    }
};

} // namespace base::world
