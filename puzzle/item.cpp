/*
 * Builds an item from the model its name leads to, with a glow and a flame at each light, and
 * moves it in the hand or in free fall. setVelocity wakes the item; update then adds gravity,
 * follows the step with a ray and puts the item to sleep once it meets something solid or the
 * terrain. carryTo places it directly and takes the flames' particles along. Without a model the
 * item is a plain box with no lights.
 */
#include "item.h"

#include "demo.h"
#include "geometry.h"
#include "model/model.h"
#include "model/shapes.h"
#include "resources/resources.h"
#include "scene/drawable.h"
#include "terrain.h"
#include "world/modelplacement.h"
#include "world/particleinstance.h"

#include <cmath>

namespace {

// Shared by every item for the program's life
base::Mesh* lightSphere() {
    static base::Mesh* mesh = base::createSphere(12, 8, 1.0f);
    return mesh;
}
vec4* lightValue() {
    // Static, so the pointer given to addMesh stays valid; all glows share this one value.
    static vec4 value(0.16f, 0.12f, 0.04f, 0.2f);
    return &value;
}
base::Mesh* fallbackBox() {
    static base::Mesh* mesh = base::createBox(vec3(0.2f, 0.2f, 0.2f));
    return mesh;
}

constexpr unsigned SOLID_FLAG = 1;
constexpr int GLOW_SHELLS = 16;

} // namespace

std::string Item::modelFile(const char* name) {
    std::string file = name ? name : "";
    // Setting bit 32 turns 'T' (84) into 't' (116), so "Torch" gives "torch.bm". Digits and bytes
    // from 128 up stay as they are, but '_' (95) becomes code 127. A null name gives just ".bm".
    for (char& c : file)
        if ((unsigned char)c > 64 && (unsigned char)c < 128) c = (char)(c | 32);
    return file + ".bm";
}

Item::Item(const char* name) {
    setName(name);
    setLayer(1);
    const std::string file = modelFile(name);
    base::Model* model =
        base::Resources::getInstance()
            ? base::addModel(this, file.c_str(), nullptr, false, base::MeshFilter(), nullptr, nullptr, &m_custom)
            : nullptr;
    if (!model) {
        base::addMesh(this, fallbackBox(), (const char*)nullptr, 0, nullptr);
        m_bounds = BoundingBox(vec3(-0.2f, -0.2f, -0.2f), vec3(0.2f, 0.2f, 0.2f));
        return;
    }
    // Picking uses the bounds of the first mesh alone, however many the model has.
    if (model->getMeshCount() > 0) m_bounds = model->getMesh(0)->getBounds();
    base::Model::LayoutNode* root = model->getLayout();
    if (!root) return;
    for (auto it = base::Model::LayoutIterator(root), end = base::Model::LayoutIterator::end(root); it != end; ++it) {
        const base::Model::LayoutNode* node = *it;
        if (node->kind != base::Model::LayoutNode::LIGHT) continue;
        base::SceneNode* glow =
            base::SceneNode::create(this, "Light", nullptr, node->position, Quaternion(), vec3(2, 2, 2));
        // One instance per shell of the glow's shader (SHELLS in light.glsl)
        if (base::DrawableMesh* sphere = base::addMesh(glow, lightSphere(), "light.mat", 16, lightValue()))
            sphere->setInstances(GLOW_SHELLS);
        particle::System* flame = base::Resources::getInstance()->particles.get("flame.pt");
        // Flames need the particle manager at construction: an item built before it exists keeps
        // its glow but never gets a flame.
        if (flame && gParticleManager) {
            auto* instance = new base::ParticleInstance(gParticleManager, flame, nullptr, 10);
            addChild(instance, node->position, Quaternion());
            m_flames.push_back(instance);
        }
    }
}

Item::~Item() {
    for (base::ParticleInstance* flame : m_flames) delete flame;
}

void Item::carryTo(const vec3& position, const Quaternion& orientation) {
    std::vector<vec3> before;
    // Read before the move, because the particles are shifted by the difference: a flame going
    // from x = 1 to x = 1.5 shifts them by 0.5.
    for (base::ParticleInstance* flame : m_flames) before.push_back(flame->getDerivedTransform().getTranslation());
    setTransform(position, orientation);
    // The derived matrices now, not at the scene's next update: the flames
    // emit through them in this step
    for (size_t i = 0; i < m_flames.size(); ++i)
        m_flames[i]->translate(m_flames[i]->getDerivedTransform().getTranslation() - before[i]);
}

base::world::RayHit Item::intersect(const Ray& ray, float, float maxDistance) {
    base::world::RayHit result;
    float t = 0;
    if (intersectRayOrientedBox(ray.origin, ray.direction, m_bounds.centre(), m_bounds.size() * 0.5f,
                                getDerivedTransform(), t) &&
        t < maxDistance) {
        result.distance = t;
        // The box test yields no surface direction, so the normal is zero and callers can't use
        // it.
        result.normal = vec3();
    }
    return result;
}

void Item::setVelocity(const vec3& velocity) {
    setActive(true);
    // Replaces the old velocity rather than adding to it.
    m_velocity = velocity;
}

void Item::update(float dt) {
    // Speed changes before the position does: from rest with dt 0.1, y speed becomes -0.918 and
    // the step -0.0918.
    m_velocity.y = (float)(m_velocity.y - GRAVITY * (double)dt);
    const vec3 step = m_velocity * dt;
    const float length = step.length();
    vec3 position = getPosition();
    // A step without time or speed has no direction to look along
    if (length > 0) {
        const vec3 direction = step / length;
        Level::RayResult hit;
        // Casting along the whole step keeps a fast item from jumping through a thin wall. The
        // local position is used as a world position, which holds only under a parent without a
        // transform of its own.
        if (getWorld() && getWorld()->intersect(Ray(position, direction), SOLID_FLAG, 0, length, hit)) {
            m_velocity = vec3();
            // The direction has unit length, so the hit distance can be used as it is.
            position = position + direction * hit.distance;
            setActive(false);
        } else {
            position = position + step;
        }
    }
    // The ground is the lowest anything rests, as for the player: what lands
    // on an object below it is lifted onto it
    const float ground = terrainHeight(position);
    // Checked after the move and also after a hit, so the height is that of the place the item has
    // just reached.
    if (ground > position.y) {
        position.y = ground;
        m_velocity = vec3();
        setActive(false);
    }
    setPosition(position);
}
