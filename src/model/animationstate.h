#pragma once

#include <cstdint>
#include <vector>

namespace base {

class Animation;
class Skeleton;

// The clips playing on one skeleton, one per slot, each with its own frame,
// speed, weight, looping, blend mode and start bone. Neither the skeleton nor
// the animations are owned.
class AnimationState {
public:
    struct Slot {
        const Animation* animation = nullptr; // null marks a free slot
        int mode = 0;                         // 0 replace, 1 blend, 2 additive
        int startBone = 0;                    // -1 for the whole skeleton
        float weight = 0.f;
        float speed = 1.f;
        float frame = 0.f;
        bool loop = false;
        bool changed = false;
        int loopCount = 0; // loops wrapped by the last update, negative backwards
        const uint8_t* boneMap = nullptr;
    };

    explicit AnimationState(Skeleton* skeleton) : m_skeleton(skeleton) {}

    Skeleton* getSkeleton() const { return m_skeleton; }

    // loop: negative takes the animation's own looping. slot: negative takes
    // the first free slot. Returns the slot, or -1 for a null animation.
    int play(const Animation* animation, float speed = 1.f, int mode = 0, float weight = 1.f, int loop = -1,
             int startBone = -1, int slot = -1);
    int findSlot(const Animation* animation, int startBone) const;
    int getFirstFreeSlot() const;
    int allocSlot();
    int ensureSlot(int index);
    void stop(int slot);
    void swap(int a, int b);
    // The next used slot after index (-1 starts at slot 0), or -1.
    int nextUsed(int index) const;
    int getSlotCount() const { return (int)m_slots.size(); }

    const Animation* getAnimation(int slot) const {
        return slot >= 0 && slot < (int)m_slots.size() ? m_slots[slot].animation : nullptr;
    }
    float getSpeed(int slot) const { return m_slots[slot].speed; }
    void setSpeed(int slot, float speed) { m_slots[slot].speed = speed; }
    float getFrame(int slot) const { return m_slots[slot].frame; }
    void setFrame(int slot, float frame) {
        Slot& s = m_slots[slot];
        if (s.frame != frame) s.changed = true;
        s.frame = frame;
    }
    // Position in [0, 1] over the played range [0, frame count].
    float getNormalizedFrame(int slot) const;
    void setNormalizedFrame(int slot, float t);
    float getWeight(int slot) const { return m_slots[slot].weight; }
    void setWeight(int slot, float weight) {
        Slot& s = m_slots[slot];
        if (s.weight != weight) s.changed = true;
        s.weight = weight;
    }
    // Step the weight toward 1 or 0; true while it has not arrived.
    bool fadeIn(int slot, float step);
    bool fadeOut(int slot, float step);

    int getMode(int slot) const { return m_slots[slot].mode; }
    bool getLoop(int slot) const { return m_slots[slot].loop; }
    void setLoop(int slot, bool loop) { m_slots[slot].loop = loop; }
    int getLoopCount(int slot) const { return m_slots[slot].loopCount; }
    const uint8_t* getBoneMap(int slot) const { return m_slots[slot].boneMap; }
    const std::vector<Slot>& getSlots() const { return m_slots; }

    // True for a missing or free slot, and for a non-looping clip that has
    // reached the end it is playing toward.
    bool isFinished(int slot) const;
    // Moves one slot's frame by a number of frames, ignoring rate and speed.
    void advance(int slot, float frames);
    // Advances every clip by seconds; returns whether anything changed, or with
    // apply set, whether applying the clips changed the skeleton.
    bool update(float seconds, bool apply = true);
    // Applies every clip in slot order to the skeleton (without resetting it).
    bool apply(bool updateSkeleton = true);

private:
    std::vector<Slot> m_slots;
    Skeleton* m_skeleton;
};

} // namespace base
