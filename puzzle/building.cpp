/*
 * Walks a model's layout tree and sorts its nodes into a collision mesh, decoration, doors,
 * puzzles and items. The parts wait in the building's lists until it joins a world, which then
 * receives each of them. A puzzle's solved event leads back to the building, which compares keys
 * and opens the matching doors; a door then slides a step per update until it reaches its target.
 * Sweeps against a door or the building run in local space, and only the resulting normal is
 * turned back to world space.
 */
#include "building.h"

#include "audio/audio.h"
#include "geometry.h"
#include "discpuzzle.h"
#include "item.h"
#include "lightsout.h"
#include "netwalk.h"
#include "model/meshintersect.h"
#include "resources/resources.h"
#include "world/modelplacement.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

// The comparison is exact, so a rotation that is off by rounding, or the equal rotation with w at
// -1, does not count as identity.
bool isIdentity(const Quaternion& q) { return q.w == 1 && q.x == 0 && q.y == 0 && q.z == 0; }

// Capitals and the few characters after them get bit 32, as the model names
// are matched elsewhere
bool containsDoor(const char* name) {
    std::string lower = name ? name : "";
    // The casts matter where char is signed: bytes above 127 would otherwise compare as negative
    // numbers. As an example, 'D' is 68 and becomes 100, which is 'd'.
    for (char& c : lower)
        if ((unsigned char)c > 64 && (unsigned char)c < 128) c = (char)(c | 32);
    return lower.find("door") != std::string::npos;
}

bool startsWith(const char* text, const char* prefix) {
    return text && prefix && strncmp(text, prefix, strlen(prefix)) == 0;
}

const char* nonEmpty(const char* s) { return s && s[0] ? s : nullptr; }

// Bits 0, 1 and 2 pick the maximum on x, y and z: 5 gives max x, min y, max z.
vec3 corner(const BoundingBox& b, int bits) {
    return vec3(bits & 1 ? b.max.x : b.min.x, bits & 2 ? b.max.y : b.min.y, bits & 4 ? b.max.z : b.min.z);
}

// Indexing from x relies on y and z following it directly in memory; axis must be 0 to 2.
float& at(vec3& v, int axis) { return (&v.x)[axis]; }
float at(const vec3& v, int axis) { return (&v.x)[axis]; }

// Rotates a direction: the product also adds the matrix's translation, so that is taken off again.
vec3 toWorld(const Matrix& m, const vec3& v) { return m * v - m.getTranslation(); }

Puzzle* gamePuzzles(PuzzleKind kind) {
    switch (kind) {
    case PuzzleKind::LIGHTS_OUT:
        return new LightsOut();
    case PuzzleKind::NET_WALK:
        return new NetWalk();
    case PuzzleKind::DISC_PUZZLE:
        return new DiscPuzzle();
    default:
        return nullptr;
    }
}

} // namespace

// Puzzles from a replacement must come from new, as the building may delete them.
Puzzle* (*gPuzzleFactory)(PuzzleKind kind) = gamePuzzles;

// Only the start of the name counts, so LightsOut2 is a LIGHTS_OUT. A null name gives NONE.
PuzzleKind puzzleKind(const char* name) {
    if (startsWith(name, "LightsOut")) return PuzzleKind::LIGHTS_OUT;
    if (startsWith(name, "NetWalk")) return PuzzleKind::NET_WALK;
    if (startsWith(name, "DiscPuzzle")) return PuzzleKind::DISC_PUZZLE;
    return PuzzleKind::NONE;
}

bool sameKey(const char* a, const char* b) {
    if (!a || !b) return !a && !b;
    return strcmp(a, b) == 0;
}

bool intersectMovingSphereBox(const vec3& origin, const vec3& dir, const BoundingBox& box, float radius, float& t,
                              vec3& normal) {
    const vec3 grow(radius, radius, radius);
    float entry = 0;
    // The grown box encloses the true rounded shape, so missing it is a miss. Its entry point then
    // tells which region of the box to test exactly.
    if (!intersectRayBox(origin, dir, box.centre(), box.size() * 0.5f + grow, entry)) return false;
    const vec3 p = origin + dir * entry;
    int u = 0, v = 0;
    for (int axis = 0; axis < 3; ++axis) {
        // u collects the axes where the entry point lies below the box and v those where it lies
        // above. No bits or one means a face, two an edge, three a corner.
        if (at(p, axis) < at(box.min, axis)) u |= 1 << axis;
        if (at(p, axis) > at(box.max, axis)) v |= 1 << axis;
    }
    const int mask = u | v;
    const int bits = (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1);
    if (bits <= 1) {
        // A start inside the box itself has no face to push back from
        normal = vec3();
        for (int axis = 0; axis < 3; ++axis) {
            if (u & (1 << axis)) at(normal, axis) = -1;
            if (v & (1 << axis)) at(normal, axis) = 1;
        }
        t = entry;
        return true;
    }
    if (bits == 2) {
        float hit = 0;
        // The two corners differ only on the axis with no bit set, which gives the edge along it.
        // With p above max x and below min z, v is 1 and u is 4: corners 3 and 1 span the y edge
        // at max x, min z.
        if (!intersectRayCapsule(origin, dir, corner(box, u ^ 7), corner(box, v), hit, radius)) return false;
        const vec3 centre = origin + dir * hit;
        // Clamping the sphere's centre to the box gives the contact point, so the normal runs from
        // there to the centre.
        vec3 nearest = centre;
        for (int axis = 0; axis < 3; ++axis)
            at(nearest, axis) = std::min(std::max(at(centre, axis), at(box.min, axis)), at(box.max, axis));
        t = hit;
        normal = centre - nearest;
        return true;
    }
    const float NONE = 100000000.0f;
    float best = NONE;
    const vec3 c = corner(box, v);
    // Near a corner the sphere may touch any of the three edges that meet there, so the nearest
    // capsule hit wins. Flipping one bit of v gives the far end of each edge: from corner 7 these
    // are 6, 5 and 3.
    for (int bit = 1; bit < 8; bit <<= 1) {
        float hit = 0;
        if (intersectRayCapsule(origin, dir, c, corner(box, v ^ bit), hit, radius) && hit < best) best = hit;
    }
    if (best >= NONE) return false;
    t = best;
    normal = (origin + dir * best - c).normalised();
    return true;
}

// --- Door ----------------------------------------------------------------------------------------------------------

Door::Door(Building* building, base::Model* model, const char* mesh, const vec3& closedPosition,
           const Quaternion& closedOrientation, const vec3& openPosition, const Quaternion& openOrientation)
    : m_closedPosition(closedPosition), m_closedOrientation(closedOrientation), m_openPosition(openPosition),
      m_openOrientation(openOrientation) {
    setName(mesh);
    building->addChild(this);
    setTransform(closedPosition, closedOrientation);
    // The bounds stay in the door's own space and gather every mesh of the given name. Without a
    // match they stay empty and the door cannot be hit.
    m_bounds.reset();
    if (model) {
        base::addModelMeshes(this, model, mesh ? mesh : "");
        for (int i = 0; i < model->getMeshCount(); ++i) {
            if (strcmp(model->getMeshName(i), mesh ? mesh : "") != 0) continue;
            m_bounds.addBox(model->getMesh(i)->getBounds());
        }
    }
    m_audio = audio::createObject();
}

Door::~Door() { audio::destroyObject(m_audio); }

void Door::open() {
    if (m_state == OPEN) return;
    // A door turned round halfway is already sounding, so the sound starts only from rest.
    if (!(m_state & MOVING)) audio::playSound(m_audio, "stone");
    m_state = OPENING;
    setActive(true);
}

void Door::close() {
    if (m_state == CLOSED) return;
    if (!(m_state & MOVING)) audio::playSound(m_audio, "stone");
    m_state = CLOSING;
    setActive(true);
}

void Door::update(float dt) {
    // Bit 1 of the state holds the direction and bit 2 the motion. Clearing MOVING on arrival
    // therefore turns OPENING (3) into OPEN (1) and CLOSING (2) into CLOSED (0).
    const vec3 target = (m_state & 1) ? m_openPosition : m_closedPosition;
    const vec3 gap = target - getPosition();
    const float distance = gap.length();
    const float step = SPEED * dt;
    // The last step lands on the target itself, which the exact comparison below depends on. It
    // also avoids dividing by a distance of zero.
    setPosition(distance <= step ? target : getPosition() + gap * (step / distance));
    audio::setObjectPosition(m_audio, getDerivedTransform().getTranslation());
    if (getPosition() == target) {
        m_state &= ~MOVING;
        audio::stopAll(m_audio);
        setActive(false);
    }
}

base::world::RayHit Door::intersect(const Ray& ray, float radius, float maxDistance) {
    base::world::RayHit result;
    if (!m_bounds.isValid()) return result;
    const Matrix& m = getDerivedTransform();
    float t = 0;
    vec3 normal;
    if (!intersectMovingSphereBox(m.inverseTransform(ray.origin), m.rotateInverse(ray.direction), m_bounds, radius, t,
                                  normal))
        return result;
    if (t >= maxDistance) return result;
    result.distance = t;
    result.normal = toWorld(m, normal);
    return result;
}

// --- Building ------------------------------------------------------------------------------------------------------

Building::Building(const char* model, const vec3& position, const Quaternion& orientation)
    : Building(model, base::Resources::getInstance() ? base::Resources::getInstance()->models.get(model) : nullptr,
               position, orientation) {}

Building::Building(const char* name, base::Model* model, const vec3& position, const Quaternion& orientation) {
    m_mainBounds.reset();
    setName(name);
    setTransform(position, orientation);
    build(name, model);
}

void Building::build(const char* name, base::Model* model) {
    using Node = base::Model::LayoutNode;
    if (!model || !model->getLayout()) {
        printf("Invalid building model %s\n", name ? name : "");
        return;
    }
    Node* root = model->getLayout();
    for (auto it = base::Model::LayoutIterator(root), end = base::Model::LayoutIterator::end(root); it != end; ++it) {
        Node* node = *it;
        switch (node->kind) {
        case Node::MESH:
            // A mesh node without any offset or turn is the building's own mesh, even if its name
            // contains "door". If several qualify, the last one is used for collision.
            if (node->position == vec3(0, 0, 0) && isIdentity(node->orientation)) {
                m_mainMesh = model->getMesh(node->value);
                m_mainBounds = m_mainMesh ? m_mainMesh->getBounds() : BoundingBox().reset();
                base::addModelMeshes(this, model, node->value);
            } else if (containsDoor(node->name)) {
                addDoor(model, node);
            } else {
                base::SceneNode* part =
                    base::SceneNode::create(this, nonEmpty(node->name), nullptr, node->position, node->orientation);
                base::addModelMeshes(part, model, node->value ? node->value : "");
            }
            break;
        case Node::NONE: {
            const PuzzleKind kind = puzzleKind(node->name);
            if (kind == PuzzleKind::NONE) break;
            Puzzle* puzzle = gPuzzleFactory(kind);
            if (!puzzle) break;
            puzzle->setKey(nonEmpty(node->getProperty("key")));
            puzzle->setTransform(node->position, node->orientation);
            m_puzzles.push_back(puzzle);
            addChild(puzzle);
            // The handler holds a plain pointer to the building, so a puzzle must not report after
            // the building is gone.
            puzzle->solved.bind([this](Puzzle* solved) { puzzleSolved(solved); });
            break;
        }
        case Node::INSTANCE: {
            Item* item = new Item(node->value);
            item->setTransform(node->position, node->orientation);
            // An item is only listed here, not made a child, so until it joins a world the list is
            // what keeps track of it.
            m_items.push_back(item);
            break;
        }
        default:
            break;
        }
    }
}

void Building::addDoor(base::Model* model, base::Model::LayoutNode* door) {
    using Node = base::Model::LayoutNode;
    Node* root = model->getLayout();
    // The name contains "door" by the time build calls this, so the prefix is not empty; an empty
    // one would match every plain node.
    const char* name = door->name ? door->name : "";
    vec3 openPosition = door->position;
    Quaternion openOrientation = door->orientation;
    // The open pose comes from a plain node whose name starts with the door's, such as door1_open
    // for door1. The match is case-sensitive and the last one wins. Without a marker the door
    // opens where it stands.
    for (auto it = base::Model::LayoutIterator(root), end = base::Model::LayoutIterator::end(root); it != end; ++it) {
        const Node* marker = *it;
        if (marker->kind != Node::NONE || !startsWith(marker->name, name)) continue;
        openPosition = marker->position;
        openOrientation = marker->orientation;
    }
    Door* d = new Door(this, model, door->value, door->position, door->orientation, openPosition, openOrientation);
    d->setKey(door->getProperty("key"));
    m_doors.push_back(d);
}

void Building::puzzleSolved(Puzzle* solved) {
    // One unsolved puzzle with the same key keeps the doors shut. Two missing keys match, so
    // puzzles without a key open the doors without one.
    for (Puzzle* puzzle : m_puzzles)
        if (!puzzle->isSolved() && sameKey(puzzle->getKey(), solved->getKey())) return;
    for (Door* door : m_doors)
        if (sameKey(door->getKey(), solved->getKey())) door->open();
}

Building::~Building() {
    // A part that has a parent or a world is left to that holder; deleting it here too could free
    // it twice.
    auto orphan = [](Object* part) { return !part->getParent() && !part->getWorldBase(); };
    for (Door* door : m_doors)
        if (orphan(door)) delete door;
    for (Item* item : m_items)
        if (orphan(item)) delete item;
    for (Puzzle* puzzle : m_puzzles)
        if (orphan(puzzle)) delete puzzle;
}

void Building::onAddedToWorld() {
    base::world::ObjectWorldBase* world = getWorldBase();
    for (Door* door : m_doors) world->add(door);
    for (Item* item : m_items) world->add(item);
    for (Puzzle* puzzle : m_puzzles) world->add(puzzle);
}

base::world::RayHit Building::intersect(const Ray& ray, float radius, float maxDistance) {
    base::world::RayHit result;
    if (!m_mainMesh) return result;
    const Matrix& m = getDerivedTransform();
    const vec3 origin = m.inverseTransform(ray.origin), dir = m.rotateInverse(ray.direction);
    const vec3 grow(radius, radius, radius);
    float entry = 0;
    // Unlike the other objects, a hit at the limit itself counts
    if (!intersectRayBox(origin, dir, m_mainBounds.centre(), m_mainBounds.size() * 0.5f + grow, entry) ||
        entry > maxDistance)
        return result;
    float t = 0;
    vec3 normal;
    if (!base::intersectMesh(origin, dir, m_mainMesh, t, normal, radius) || t > maxDistance) return result;
    result.distance = t;
    result.normal = toWorld(m, normal).normalised();
    return result;
}

// The result is not null even when the model cannot be found: build prints a message and leaves a
// building without mesh or parts.
Building* createBuilding(const char* model, const vec3& position, const Quaternion& orientation) {
    return new Building(model, position, orientation);
}
