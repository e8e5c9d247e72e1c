#include "level.h"

#include "audio/audio.h"
#include "geometry.h"
#include "model/mesh.h"
#include "model/meshintersect.h"
#include "scene/drawable.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

base::world::RayHit Puzzle::pickBoard(const Ray& ray, float pitch, float maxDistance) {
    // The board's box stands in front of the blocks' faces, and lit lights and
    // pipes stand out of it: a point on the box, seen at an angle, lies over
    // the gap or the next block rather than on the block the pointer shows.
    // So only the blocks' own triangles count, at any distance: a block met
    // beyond reach is not clicked, and neither is the box in front of it,
    // which would hand the click to a nearer block. A ray through a gap meets
    // no block and goes on to whatever lies behind the board.
    base::world::RayHit hit;
    float nearest = std::numeric_limits<float>::max();
    const SceneNode* met = nullptr;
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
                met = block;
            }
        }
    }
    if (!met || nearest >= maxDistance) return hit;
    // The point a click receives lies inside the cell of the block met
    // (a pipe's end reaches the line between two cells): the part of the
    // ray over that cell, a hair in from its edges, nearest the surface
    const Matrix& board = getDerivedTransform();
    const vec3 origin = board.inverseTransform(ray.origin), direction = board.rotateInverse(ray.direction);
    const vec3& centre = met->getPosition();
    const float half = pitch / 2 - 1e-3f;
    float lo = 0, hi = maxDistance;
    for (int axis = 0; axis < 2; ++axis) {
        const float o = axis ? origin.y : origin.x, d = axis ? direction.y : direction.x;
        const float c = axis ? centre.y : centre.x;
        if (fabsf(d) < 1e-9f) {
            if (fabsf(o - c) > half) lo = hi + 1;
            continue;
        }
        const float t0 = (c - half - o) / d, t1 = (c + half - o) / d;
        lo = std::max(lo, std::min(t0, t1));
        hi = std::min(hi, std::max(t0, t1));
    }
    // No part of the ray within reach lies over that cell: nothing
    if (lo >= hi) return hit;
    hit.distance = std::clamp(nearest, lo, hi);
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
