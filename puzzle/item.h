#pragma once

// A torch the player can pick up, carry and drop. It shows the model named
// after it, a glow and a flame at each light of that model, and once thrown
// it falls until it rests on the building or the terrain. Items sit on layer
// 1: the pick ray finds them, the collision queries (mask 1) pass through.

#include "level.h"

namespace base {
class ParticleInstance;
}

#include <string>
#include <vector>

class Item : public Object {
public:
    OBJECT_TYPE(Item)
    static constexpr double GRAVITY = 9.18;

    explicit Item(const char* name);
    Item() : Item(nullptr) {}
    ~Item() override;

    base::world::RayHit intersect(const Ray& ray, float radius, float maxDistance) override;
    void update(float dt) override;

    // Wakes the item: it falls from here on
    virtual void setVelocity(const vec3& velocity);
    // Moves the item in the hand: its flames' live particles go along, and
    // the flames emit from the new place at once, so a walking player's
    // torch keeps its flame instead of leaving it behind
    void carryTo(const vec3& position, const Quaternion& orientation);
    const vec3& getVelocity() const { return m_velocity; }
    const BoundingBox& getBounds() const { return m_bounds; }

    // The model file of an item name: capitals (and the characters of codes
    // 65..127) get bit 32, then ".bm"
    static std::string modelFile(const char* name);

protected:
    BoundingBox m_bounds;
    vec3 m_velocity;

private:
    // The flames free their own drawables: they go before the object base
    // deletes every drawable below the item
    std::vector<base::ParticleInstance*> m_flames;
};
