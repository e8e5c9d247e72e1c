#pragma once

// A torch the player can pick up, carry and drop. Falling, its model and its
// flames come with the items themselves; the game state only needs the type
// and the throw.

#include "level.h"

class Item : public Object {
public:
    OBJECT_TYPE(Item)
    Item() { setLayer(1); }

    virtual void setVelocity(const vec3& velocity) { m_velocity = velocity; }
    const vec3& getVelocity() const { return m_velocity; }

protected:
    vec3 m_velocity;
};
