#include "level.h"

#include "audio/audio.h"
#include "geometry.h"
#include "model/mesh.h"
#include "model/meshintersect.h"
#include "scene/drawable.h"

#include <algorithm>
#include <cmath>

bool Object::isType(uint32_t id) const { return id == typeId<Object>(); }
uint32_t Object::getType() const { return typeId<Object>(); }
const char* Object::getTypeName() const { return "Object"; }

Puzzle::~Puzzle() {
    if (m_audio != NO_AUDIO) audio::destroyObject(m_audio);
}

void Puzzle::createAudioObject() {
    if (m_audio != NO_AUDIO) audio::destroyObject(m_audio);
    m_audio = audio::createObject();
    audio::setObjectPosition(m_audio, getPosition());
}

bool Puzzle::click(const vec3&) { return false; }

bool Puzzle::boardCell(const vec3& point, int width, int height, float pitch, float blockSize, int& column, int& row,
                       float* across) {
    const Matrix& m = getDerivedTransform();
    const vec3 d = point - m.getTranslation();
    const float lx = d.dot(vec3(m.m[0], m.m[1], m.m[2]));
    const float ly = d.dot(vec3(m.m[4], m.m[5], m.m[6]));
    const float cx = (lx + width * pitch / 2) / pitch;
    const float cy = (height * pitch / 2 - ly) / pitch;
    if (!(cx >= 0 && cy >= 0 && cx < width && cy < height)) return false;
    column = (int)floorf(cx);
    row = (int)floorf(cy);
    const float fx = lx + width * pitch / 2 - (column + 0.5f) * pitch;
    const float fy = ly - (height * pitch / 2 - (row + 0.5f) * pitch);
    if (across) *across = fx;
    return !(fabsf(fx) > blockSize / 2 && fy > blockSize / 2);
}

base::world::RayHit Puzzle::pickBoard(const Ray& ray, const vec3& halfSize, float maxDistance) {
    // The board's box stands in front of the blocks' faces, and lit lights and
    // pipes stand out of it: a point on the box, seen at an angle, lies over
    // the gap or the next block rather than on the block the pointer shows.
    // So the blocks' own triangles come first; the box is left for the gaps.
    base::world::RayHit hit;
    float nearest = maxDistance;
    for (SceneNode* block : getChildren()) {
        const Matrix& m = block->getDerivedTransform();
        const vec3 origin = m.inverseTransform(ray.origin), direction = m.rotateInverse(ray.direction);
        for (base::Drawable* drawable : block->getDrawables()) {
            auto* shown = dynamic_cast<base::DrawableMesh*>(drawable);
            const base::Mesh* mesh = shown ? shown->getMesh() : nullptr;
            if (!mesh || !mesh->getBounds().isValid()) continue;
            const BoundingBox& bounds = mesh->getBounds();
            float t = 0;
            if (!intersectRayBox(origin, direction, bounds.centre(), bounds.size() * 0.5f, t) || t >= nearest) continue;
            if (base::intersectRayMesh(origin, direction, mesh, t) && t < nearest) {
                nearest = t;
                hit.distance = t;
            }
        }
    }
    if (hit.distance >= 0) {
        // The point a click receives lies a hair inside the surface met, so
        // that the end of a pipe on the line between two cells counts for its
        // own block
        if (hit.distance + 1e-4f < maxDistance) hit.distance += 1e-4f;
        return hit;
    }
    float t = 0;
    if (intersectRayOrientedBox(ray.origin, ray.direction, vec3(), halfSize, getDerivedTransform(), t) &&
        t < maxDistance)
        hit.distance = t;
    return hit;
}

Level::Level() : ObjectWorld<Object>(nullptr, nullptr) { setRoot(this, nullptr); }

Level::~Level() {
    std::vector<base::world::WorldObjectBase*> orphans;
    for (const Request& request : m_pending) {
        base::world::WorldObjectBase* object = request.object;
        if (request.op != ADD || object->getParent()) continue;
        if (std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end()) continue;
        if (std::find(orphans.begin(), orphans.end(), object) == orphans.end()) orphans.push_back(object);
    }
    m_pending.clear();
    for (base::world::WorldObjectBase* object : orphans) delete object;
}
