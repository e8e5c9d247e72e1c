/*
 * Builds a board of turnable discs from a model's layout and runs it from click to solution. build
 * records which pieces lie on each disc in the model's own arrangement, then scrambles. A click
 * only moves a disc's target and wakes the puzzle; update turns the disc towards it and tests for
 * the solution once all discs rest. Disc::on links the steps: collectPieces fills it and
 * rotateDisc carries what it lists, so a disc is collected afresh before a new turn. Positions and
 * angles are local to the puzzle, about its z axis.
 */
#include "discpuzzle.h"

#include "audio/audio.h"
#include "building.h"
#include "geometry.h"
#include "model/mesh.h"
#include "model/model.h"
#include "resources/resources.h"
#include "scene/drawable.h"
#include "world/modelplacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using LayoutNode = base::Model::LayoutNode;

// Depth-first below the root, parents before children
void walk(const LayoutNode* node, const std::function<void(const LayoutNode*)>& visit) {
    for (const LayoutNode* child : node->children) {
        visit(child);
        walk(child, visit);
    }
}

bool startsWith(const char* text, const char* prefix, size_t longerThan) {
    return text && strlen(text) > longerThan && strncmp(text, prefix, strlen(prefix)) == 0;
}

// The result lies within -pi to pi, so whole turns are lost; checkSolved compares angles modulo 2
// pi for that reason.
float angleAboutZ(const Quaternion& q) { return atan2f(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z)); }

// The step of one click; a disc built without pieces has none
bool stepOf(const DiscPuzzle::Disc& disc, double& step) {
    if (disc.count <= 0) return false;
    // A disc built with 4 pieces turns by pi / 2, one with 6 by pi / 3.
    step = 2 * M_PI / disc.count;
    return true;
}

} // namespace

DiscPuzzle::DiscPuzzle(const char* modelName) {
    base::Resources* resources = base::Resources::getInstance();
    const base::Model* model = resources ? resources->models.get(modelName) : nullptr;
    if (!model) printf("Invalid puzzle model %s\n", modelName);
    build(model);
}

DiscPuzzle::DiscPuzzle(const base::Model* model) { build(model); }

void DiscPuzzle::build(const base::Model* model) {
    setName("DiscPuzzle");
    setLayer(2);
    m_bounds = BoundingBox(vec3(), vec3(0, 0, 0.02f));
    if (!model || !model->getLayout()) return;

    walk(model->getLayout(), [&](const LayoutNode* node) {
        if (node->kind != LayoutNode::MESH || !startsWith(node->name, "Core", 3)) return;
        Disc* disc = nullptr;
        // Cores at exactly the same x and y belong to one disc. The pointer is good only within
        // this visit, since a later emplace_back may move the discs.
        for (Disc& d : m_discs)
            if (d.x == node->position.x && d.y == node->position.y) disc = &d;
        if (!disc) disc = &m_discs.emplace_back();
        disc->x = node->position.x;
        disc->y = node->position.y;
        base::Mesh* mesh = model->getMesh(node->value);
        if (mesh) {
            const BoundingBox& b = mesh->getBounds();
            // The radius is the largest distance of a bound from the mesh's origin along x or y,
            // taken over all cores of the disc.
            for (float v : {b.max.x, b.min.x, b.max.y, b.min.y}) disc->radius = std::max(disc->radius, fabsf(v));
        }
        base::SceneNode* core = new base::SceneNode(node->name);
        if (mesh) base::addMesh(core, mesh, model->getMaterial(node->value), 0);
        addChild(core, node->position, node->orientation);
        disc->core[disc->core[0] ? 1 : 0] = core;
        disc->start = disc->current = disc->target = angleAboutZ(node->orientation);
        const char* oriented = node->getProperty("oriented");
        if (oriented && oriented[0] == 'T') disc->oriented = true;
    });

    walk(model->getLayout(), [&](const LayoutNode* node) {
        if (node->kind != LayoutNode::MESH || !startsWith(node->name, "Bit", 2)) return;
        // The piece is named after the layout node's value, not its "Bit" name, so pieces with the
        // same value are interchangeable when the solution is checked.
        base::SceneNode* piece = new base::SceneNode(node->value);
        base::addModelMeshes(piece, const_cast<base::Model*>(model), node->value);
        addChild(piece, node->position, node->orientation);
        m_pieces.push_back(piece);
    });

    // Neighbours are discs whose circles overlap or touch, entered on both sides. The pointers go
    // into m_discs itself, so this has to wait until the vector has its final size, and no disc
    // may be added or removed afterwards.
    for (size_t i = 0; i < m_discs.size(); ++i) {
        for (size_t j = i + 1; j < m_discs.size(); ++j) {
            Disc& a = m_discs[i];
            Disc& b = m_discs[j];
            const float dx = a.x - b.x, dy = a.y - b.y, r = a.radius + b.radius;
            if (dx * dx + dy * dy <= r * r) {
                a.neighbours.push_back(&b);
                b.neighbours.push_back(&a);
            }
        }
    }

    // The pieces still lie as the model has them, which defines the solution. This must come
    // before the scramble, or the scrambled state would count as solved.
    for (Disc& disc : m_discs) {
        collectPieces(disc);
        disc.count = (int)disc.on.size();
        for (base::SceneNode* piece : disc.on) disc.expected.push_back(piece->getName());
    }

    if (!m_discs.empty()) {
        // Starts inside out so that the first disc sets all four sides. A disc at x = 1 with
        // radius 0.5 gives 0.5 to 1.5.
        m_bounds.min = vec3(1e37f, 1e37f, 0);
        m_bounds.max = vec3(-1e37f, -1e37f, 0.02f);
        for (const Disc& d : m_discs) {
            m_bounds.min.x = std::min(m_bounds.min.x, d.x - d.radius);
            m_bounds.min.y = std::min(m_bounds.min.y, d.y - d.radius);
            m_bounds.max.x = std::max(m_bounds.max.x, d.x + d.radius);
            m_bounds.max.y = std::max(m_bounds.max.y, d.y + d.radius);
        }
    }
    scramble(60);
}

void DiscPuzzle::onAddedToWorld() { createAudioObject(); }

// Tests one flat box around all discs and ignores the radius. The box also covers gaps between
// discs; click sorts those out by the discs' circles.
base::world::RayHit DiscPuzzle::intersect(const Ray& ray, float, float maxDistance) {
    base::world::RayHit hit;
    if (m_discs.empty()) return hit; // nothing to pick, not even a flat box
    float t;
    if (intersectRayOrientedBox(ray.origin, ray.direction, m_bounds.centre(), m_bounds.size() * 0.5f,
                                getDerivedTransform(), t) &&
        t < maxDistance)
        hit.distance = t;
    return hit;
}

void DiscPuzzle::collectPieces(Disc& disc) {
    disc.on.clear();
    for (base::SceneNode* piece : m_pieces) {
        const float dx = piece->getPosition().x - disc.x, dy = piece->getPosition().y - disc.y;
        // Only the piece's origin counts, and a piece exactly on the rim is outside.
        if (disc.radius * disc.radius > dx * dx + dy * dy) disc.on.push_back(piece);
    }
}

void DiscPuzzle::rotateDisc(Disc& disc, float angle) {
    disc.current += angle;
    const float a = disc.current;
    for (base::SceneNode* core : disc.core)
        if (core) core->setOrientation(Quaternion(cosf(a / 2), 0, 0, sinf(a / 2)));
    const Quaternion q(cosf(angle / 2), 0, 0, sinf(angle / 2));
    const vec3 centre(disc.x, disc.y, 0);
    for (base::SceneNode* piece : disc.on) {
        piece->rotate(q);
        piece->setPosition(centre + q * (piece->getPosition() - centre));
    }
}

void DiscPuzzle::turnTo(Disc& disc, float angle) {
    rotateDisc(disc, angle - disc.current);
    // Adding the difference can miss the angle by a rounding error, and isMoving, click and update
    // compare current with target exactly.
    disc.current = angle;
}

bool DiscPuzzle::isMoving() const {
    for (const Disc& d : m_discs)
        if (d.current != d.target) return true;
    return false;
}

bool DiscPuzzle::click(const vec3& point) {
    if (m_solved) return false;
    const Matrix& m = getDerivedTransform();
    const vec3 d = point - m.getTranslation();
    // Projecting on the matrix's x and y axes gives local coordinates as long as the puzzle is not
    // scaled.
    const float lx = d.dot(vec3(m.m[0], m.m[1], m.m[2]));
    const float ly = d.dot(vec3(m.m[4], m.m[5], m.m[6]));

    Disc* chosen = nullptr;
    for (Disc& disc : m_discs) {
        const float dx = lx - disc.x, dy = ly - disc.y;
        if (!(disc.radius * disc.radius > dx * dx + dy * dy)) continue;
        // Of overlapping discs the smallest wins, and among equal radii the first.
        if (chosen && disc.radius >= chosen->radius) continue;
        // A turning neighbour may be carrying pieces that this disc would collect too, so the
        // click is dropped. The disc's own turn does not block it: a further click adds a step to
        // its target.
        for (const Disc* n : disc.neighbours)
            if (n->current != n->target) return false;
        chosen = &disc;
    }
    double step;
    if (!chosen || !stepOf(*chosen, step)) return false;

    printf("Rotate disc %s\n", chosen->core[0] ? chosen->core[0]->getName() : "");
    // A click left of the centre turns by a positive angle, one to the right by a negative angle,
    // and one exactly on the centre line leaves the target as it is.
    const float side = chosen->x - lx;
    if (side < 0)
        step = -step;
    else if (side == 0)
        step = 0;
    chosen->target = (float)(chosen->target + step);
    collectPieces(*chosen);
    setActive(true);
    audio::playSound(m_audio, "stone");
    return false;
}

void DiscPuzzle::update(float dt) {
    bool moving = false;
    for (Disc& disc : m_discs) {
        if (disc.current == disc.target) continue;
        const float remaining = disc.target - disc.current;
        // Discs turn by 2 radians per unit of dt. A rest no longer than this step is taken at
        // once, so the disc lands on its target instead of swinging past it.
        if (fabsf(remaining) <= 2 * dt) {
            turnTo(disc, disc.target);
            audio::stopSound(m_audio, "stone");
        } else {
            rotateDisc(disc, remaining > 0 ? 2 * dt : -2 * dt);
            moving = true;
        }
    }
    // The solution is tested only with all discs at rest, as pieces in mid-turn may lie inside
    // other circles.
    if (moving) return;

    audio::stopAll(m_audio);
    setActive(false);
    if (checkSolved()) {
        printf("Solved!\n");
        // Set before the callback, which so sees isSolved() true while the nodes are still on the
        // puzzle.
        m_solved = true;
        audio::playSound(0, "win");
        if (solved) solved(this);
        attachPieces();
    }
}

bool DiscPuzzle::checkSolved() {
    for (Disc& disc : m_discs) {
        const char* name = disc.core[0] ? disc.core[0]->getName() : "";
        if (disc.oriented) {
            const double d = (double)disc.current - disc.start;
            // Takes away the nearest whole number of turns. With start 0 and current 6.30,
            // floor(1.003 + 0.5) is 1, leaving about 0.017, within the tolerance of 0.1.
            const double off = d - 2 * M_PI * floor(d / (2 * M_PI) + 0.5);
            if (fabsf((float)off) > 0.1f) {
                printf("Disc %s the wrong way up\n", name);
                return false;
            }
        }
        collectPieces(disc);
        // Each piece can answer for one expected name only, so a name expected twice needs two
        // pieces. Their order and places on the disc do not matter.
        std::vector<bool> matched(disc.on.size(), false);
        for (const std::string& expected : disc.expected) {
            bool found = false;
            for (size_t i = 0; i < disc.on.size() && !found; ++i) {
                if (matched[i] || expected != disc.on[i]->getName()) continue;
                matched[i] = found = true;
            }
            if (!found) {
                printf("Disc %s missing %s\n", name, expected.c_str());
                return false;
            }
        }
    }
    return true;
}

void DiscPuzzle::scramble(int count) {
    // Scrambled, the puzzle is to be played again: with its nodes back from
    // the doors and its clicks no longer ignored
    detachPieces();
    m_solved = false;
    if (!m_discs.empty()) {
        for (int i = 0; i < count; ++i) {
            Disc& disc = m_discs[(size_t)rand() % m_discs.size()];
            const bool forwards = rand() & 1;
            double step;
            if (!stepOf(disc, step)) continue;
            // The previous turn may have moved pieces into or out of this disc. Whole steps keep
            // the result within what clicks can reach.
            collectPieces(disc);
            rotateDisc(disc, (float)(forwards ? step : -step));
        }
    }
    for (Disc& disc : m_discs) {
        if (!disc.oriented) continue;
        collectPieces(disc);
        // Oriented discs go back to their start angle and take the pieces now on them along.
        turnTo(disc, disc.start);
    }
    // Without this, update would animate the discs back to their old targets.
    for (Disc& disc : m_discs) disc.target = disc.current;
}

// Declares the puzzle solved without sorting the pieces: oriented discs go to their start angle,
// the others stop where they are.
void DiscPuzzle::solve() {
    for (Disc& disc : m_discs) {
        if (disc.oriented) {
            collectPieces(disc);
            turnTo(disc, disc.start);
        }
        disc.target = disc.current;
    }
    setActive(false);
    m_solved = true;
    if (solved) solved(this);
    audio::stopAll(m_audio);
    attachPieces();
}

void DiscPuzzle::attachPieces() {
    Level* level = getWorld();
    // A copy, because switchParent changes the list of children during the loop.
    const std::vector<base::SceneNode*> nodes(getChildren().begin(), getChildren().end());
    if (!level) return;
    const Matrix& world = getDerivedTransform();
    // Normalised so that the 0.2 below is a world distance. The ray starts that far behind the
    // node's centre and runs along the puzzle's z axis; a node whose first hit is not a door stays
    // on the puzzle.
    const vec3 axis = vec3(world.m[8], world.m[9], world.m[10]).normalised();
    for (base::SceneNode* node : nodes) {
        vec3 c = node->getDerivedTransform().getTranslation();
        if (base::Drawable* drawable = node->getDrawable(0)) {
            // Refreshed first, as the node may have turned since its bounds were last worked out.
            drawable->updateBounds();
            c = drawable->getBounds().centre();
        }
        Level::RayResult result;
        const Ray ray(c - axis * 0.2f, axis);
        if (!level->intersect(ray, 1, 0.2f, 100000000.f, result)) continue;
        Door* door = object_cast<Door>(result.object);
        if (!door) continue;
        // The place is noted while the node is still the puzzle's child, since detachPieces
        // restores it relative to the puzzle.
        m_attached.push_back({node, node->getPosition(), node->getOrientation()});
        node->switchParent(door);
    }
}

void DiscPuzzle::detachPieces() {
    for (const Attached& a : m_attached) {
        a.node->switchParent(this);
        // Must follow switchParent, because the stored place is relative to the puzzle.
        // collectPieces relies on these local positions.
        a.node->setTransform(a.position, a.orientation);
    }
    m_attached.clear();
}
