#include "world/worldobject.h"
#include "scene/drawable.h"

#include <cassert>

namespace base::world {

namespace {
// Overwrites the first occurrence with the last entry: no shifting, and the
// order of the rest is not kept.
bool eraseSwap(std::vector<WorldObjectBase*>& list, const WorldObjectBase* object) {
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        if (list[i] == object) {
            list[i] = list[n - 1];
            list.pop_back();
            return true;
        }
    }
    return false;
}
} // namespace

// ---------------------------------------------------------------------------
// WorldObjectBase

WorldObjectBase::WorldObjectBase() : SceneNode(nullptr) {}

WorldObjectBase::~WorldObjectBase() { deleteDrawables(true); }

RayHit WorldObjectBase::intersect(const Ray&, float, float) { return RayHit(); }

void WorldObjectBase::setActive(bool active) {
    if (!m_world) {
        m_active = active;
        return;
    }
    if (m_world->isDestroyPending(this)) return;
    // Compared with the state the queue will leave, not the present one, so
    // that the last of several calls in one frame is the one that holds.
    if (active != m_world->requestedActive(this)) m_world->queueActive(this, active);
}

// ---------------------------------------------------------------------------
// ObjectWorldBase

void ObjectWorldBase::setRoot(SceneNode* root, void* user) {
    assert(!m_root && "the world already has a root");
    m_root = root;
    m_user = user;
}

void ObjectWorldBase::add(WorldObjectBase* object) {
    // An object waiting to be deleted must not join a world again
    if (isDestroyPending(object)) return;
    if (object->m_world && object->m_world != this && object->m_world->isDestroyPending(object)) return;
    m_pending.push_back({ADD, object});
}

void ObjectWorldBase::remove(WorldObjectBase* object, bool destroy) {
    if (isDestroyPending(object)) return;
    m_pending.push_back({destroy ? DESTROY : REMOVE, object});
}

bool ObjectWorldBase::isDestroyPending(const WorldObjectBase* object) const {
    for (const Request& r : m_pending)
        if (r.op == DESTROY && r.object == object) return true;
    return false;
}

void ObjectWorldBase::queueActive(WorldObjectBase* object, bool active) {
    m_pending.push_back({active ? ACTIVATE : DEACTIVATE, object});
}

bool ObjectWorldBase::requestedActive(const WorldObjectBase* object) const {
    for (size_t i = m_pending.size(); i-- > 0;) {
        const Request& r = m_pending[i];
        if (r.object == object && (r.op == ACTIVATE || r.op == DEACTIVATE)) return r.op == ACTIVATE;
    }
    return object->m_active;
}

void ObjectWorldBase::takeOut(WorldObjectBase* object) {
    eraseSwap(m_objects, object);
    if (object->m_active) eraseSwap(m_activeObjects, object);
}

bool ObjectWorldBase::applyPending() {
    if (!m_root || m_pending.empty()) return false;
    // Hooks may queue more requests; those run in this same pass
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const Request r = m_pending[i];
        WorldObjectBase* object = r.object;
        switch (r.op) {
        case ADD: {
            if (object->m_world == this) break;
            if (ObjectWorldBase* old = object->m_world) {
                object->onRemovedFromWorld();
                old->onObjectRemoved(object);
                old->takeOut(object);
            }
            object->m_world = this;
            if (!object->isDescendantOf(m_root)) m_root->addChild(object);
            if (object->m_active) m_activeObjects.push_back(object);
            m_objects.push_back(object);
            onObjectAdded(object);
            object->onAddedToWorld();
            break;
        }
        case REMOVE:
        case DESTROY:
            if (object->m_world != this) break; // a destroy never deletes another world's object
            object->onRemovedFromWorld();
            onObjectRemoved(object);
            object->m_world = nullptr;
            m_root->removeChild(object);
            takeOut(object);
            if (r.op == DESTROY) delete object;
            break;
        case ACTIVATE:
            if (object->m_world == this && !object->m_active) {
                m_activeObjects.push_back(object);
                object->m_active = true;
            }
            break;
        case DEACTIVATE:
            if (object->m_world == this) {
                object->m_active = false;
                eraseSwap(m_activeObjects, object);
            }
            break;
        default:
            break;
        }
    }
    m_pending.clear();
    return true;
}

void ObjectWorldBase::update(float dt) {
    applyPending();
    // Every change is queued, so the active list stays as it is during the walk
    for (WorldObjectBase* object : m_activeObjects) object->update(dt);
}

bool ObjectWorldBase::intersect(WorldObjectBase* object, unsigned layerMask, const Ray& ray, float radius,
                                float maxDistance, float& distance, vec3& normal) {
    if (!(layerMask & (1u << (object->m_layer & 31)))) return false;
    const RayHit hit = object->intersect(ray, radius, maxDistance);
    if (!(hit.distance >= 0)) return false; // negative or not a number
    distance = hit.distance;
    normal = hit.normal;
    return true;
}

} // namespace base::world
