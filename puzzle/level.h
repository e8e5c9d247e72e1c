#pragma once

// The game's world: one object world whose objects hang below its own scene
// node, the object base with a small type test, and the puzzle interface
// through which the game clicks, solves and scrambles any puzzle.

#include "delegate.h"
#include "world/worldobject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

class Level;

// The class's 32-bit id: the low bits of its run-time type hash, computed once.
// Ids are only compared with each other within one run.
template<class T> uint32_t typeId() {
    static const uint32_t id = (uint32_t) typeid(T).hash_code();
    return id;
}

class Object : public base::world::WorldObject<Level> {
public:
    // True for the class's own id and for the id of Object
    virtual bool isType(uint32_t id) const;
    virtual uint32_t getType() const;
    virtual const char* getTypeName() const;

    // Handed to the object's drawables as their custom shader value
    vec4 m_custom = vec4(0, 0, 0, 0);
};

// Derived classes name themselves with this in their public section.
#define OBJECT_TYPE(Class)                                                                                             \
    bool isType(uint32_t id) const override { return id == typeId<Class>() || id == typeId<Object>(); }                \
    uint32_t getType() const override { return typeId<Class>(); }                                                      \
    const char* getTypeName() const override { return #Class; }

template<class T> T* object_cast(base::world::WorldObjectBase* object) {
    Object* o = static_cast<Object*>(object);
    return o && o->isType(typeId<T>()) ? static_cast<T*>(o) : nullptr;
}

class Puzzle : public Object {
public:
    OBJECT_TYPE(Puzzle)
    // No sound source: the puzzle has not joined a world, or there is no audio
    static constexpr unsigned NO_AUDIO = ~0u;

    // A world's puzzles go with it: so does their sound source
    ~Puzzle() override;

    // Called with the puzzle when it finds itself solved
    Delegate<void(Puzzle*)> solved;

    // Puzzles and doors with equal keys belong together; null for none
    const char* getKey() const { return m_key ? m_key->c_str() : nullptr; }
    void setKey(const char* key) { m_key = key ? std::make_unique<std::string>(key) : nullptr; }

    virtual bool click(const vec3& point);
    virtual bool isSolved() const { return true; }
    virtual void solve() {}
    virtual void scramble(int) {}

    unsigned getAudioObject() const { return m_audio; }

protected:
    // The puzzle's own sound source, at its node's place; one at a time
    void createAudioObject();

    unsigned m_audio = NO_AUDIO;

    // The cell of a board of width x height blocks, pitch apart and centred on
    // the node in its x-y plane, under a point in world space; false off the
    // board or in the gap beside a block's upper half. across, when given, is
    // the point's x offset from the cell's centre.
    bool boardCell(const vec3& point, int width, int height, float pitch, float blockSize, int& column, int& row,
                   float* across = nullptr);

    // A board of blocks (the puzzle's children, pitch apart) against a pick
    // ray: the nearest of the blocks' drawn triangles, so that the point
    // clicked lies in the cell of the block the player sees there; no hit
    // when that block is maxDistance or further away, or when the ray meets
    // no block (it passes through a gap between them).
    base::world::RayHit pickBoard(const Ray& ray, float pitch, float maxDistance);

private:
    std::unique_ptr<std::string> m_key;
};

class Level : public base::world::ObjectWorld<Object>, public base::SceneNode {
public:
    // Deleting the level deletes its node first, and with it every object
    // below it, then the world's lists.
    Level();
    // Objects still waiting to join belong to nobody else yet
    ~Level() override;

    using ObjectWorld<Object>::intersect;
    // The nearest hit over every object in the list, active or not, whose layer
    // bit is in the mask. Of equally near objects the earlier one wins.
    bool intersect(const Ray& ray, unsigned layerMask, float radius, float maxDistance, RayResult& result) {
        return intersect(layerMask, ray, result, radius, maxDistance);
    }
};
