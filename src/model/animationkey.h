#pragma once

#include "maths.h"
#include <cstdint>
#include <vector>

namespace base {

class Animation;

// An interned action name: keys compare as small integers. Ids are dense from
// 0 and live for the whole process; all bits set is the invalid key.
class AnimationKey {
public:
    static constexpr uint32_t INVALID = 0xffffffffu;

    // -1 for a null or empty name; a new name is registered under the next id.
    static uint32_t getId(const char* name);
    // Null for an id that was never registered.
    static const char* getName(uint32_t id);

    AnimationKey() : m_id(INVALID) {}
    AnimationKey(const char* name) : m_id(getId(name)) {}
    AnimationKey(int id) : m_id((uint32_t)id) {}

    uint32_t id() const { return m_id; }
    const char* name() const { return getName(m_id); }
    bool isValid() const;
    bool operator==(const AnimationKey& o) const { return m_id == o.m_id; }
    bool operator!=(const AnimationKey& o) const { return m_id != o.m_id; }
    bool operator<(const AnimationKey& o) const { return m_id < o.m_id; }

private:
    uint32_t m_id;
};

// The actions a model can play, by key: each key has a list of alternative
// clips with a pick weight and a mask of the variants they serve. The bank
// also measures how fast each clip moves the root bone along a forward axis,
// so that locomotion clips can be chosen by speed.
class AnimationBank {
public:
    struct Action {
        AnimationKey key;
        Animation* animation = nullptr; // not owned
        float speed = 0.f;              // root displacement along forward per second
        float weight = 0.f;
        uint32_t variants = 0;
        vec3 startPosition;
        vec3 displacement;
        Quaternion startRotation;
        Quaternion rotationDelta;
        Action* next = nullptr;
    };
    // A uniform number in [0, 1); the default draws from rand().
    using RandomSource = float (*)(void* data);

    AnimationBank(const char* rootBone, const vec3& forward);
    ~AnimationBank();
    AnimationBank(const AnimationBank&) = delete;
    AnimationBank& operator=(const AnimationBank&) = delete;

    // measure: find the clip's root speed, which makes it a locomotion clip
    // when non-zero. Null animations and invalid keys add nothing.
    Action* addAction(const AnimationKey& key, Animation* animation, uint32_t variants = 1, float weight = 1.f,
                      bool measure = false);
    // Removes the key's actions that serve any variant in the mask.
    void removeActions(const AnimationKey& key, uint32_t variants);
    // An action of the key serving the variant, chosen at random by weight.
    const Action* pick(const AnimationKey& key, int variant) const;
    // The locomotion action whose root speed is nearest the speed.
    const Action* pickBySpeed(int variant, float speed) const;
    // The fastest root speed among the variant's locomotion actions (any variant
    // when negative); 0 when none.
    float getMaxSpeed(int variant) const;
    const char* getRootBoneName() const { return m_rootBone; }
    const vec3& getForward() const { return m_forward; }
    void measureAction(Action* action, const char* rootBone) const;
    // True when the clip moves its root straight along the forward axis and
    // returns every other bone to its starting rotation.
    bool isStraightLoop(const Animation* animation) const;

    void setRandomSource(RandomSource source, void* data) {
        m_random = source;
        m_randomData = data;
    }
    float random() const { return m_random(m_randomData); }

    const Action* getActions(const AnimationKey& key) const {
        return key.id() < m_actions.size() ? m_actions[key.id()] : nullptr;
    }
    const std::vector<Action*>& getMovingActions() const { return m_moving; }

private:
    std::vector<Action*> m_actions; // list heads by key id
    std::vector<Action*> m_moving;  // sorted by speed, slowest first
    char* m_rootBone = nullptr;
    vec3 m_forward;
    RandomSource m_random;
    void* m_randomData = nullptr;
};

// Product over all key sets of how closely each rotation at the last frame
// matches the one at frame 0 (1 means a seamless loop).
float loopSimilarity(const Animation* animation);

} // namespace base
