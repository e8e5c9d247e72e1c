#pragma once

#include "maths.h"
#include <atomic>
#include <cstdint>
#include <vector>

namespace base {

class Skeleton;

inline vec3 animationLerp(const vec3& a, const vec3& b, float t) {
    // This form gives a at t = 0 and b at t = 1 exactly.
    const float s = 1.f - t;
    return vec3(a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t);
}

// Plain slerp: it neither takes the shorter way nor normalises, so clip data
// keeps neighbouring keys in one hemisphere. Nearly equal rotations (and the
// antipodal case) fall back to linear weights.
Quaternion animationSlerp(const Quaternion& a, const Quaternion& b, float t);

// A keyframe clip: one key set per animated bone, matched to bones by name,
// with rotation, position and scale keys at integer frames, played at rate
// frames per second over [0, frame count].
class Animation {
public:
    struct RotationKey {
        int frame;
        Quaternion value;
    };
    struct VectorKey {
        int frame;
        vec3 value;
    };
    struct KeySet {
        char* name; // the target bone's name
        std::vector<RotationKey> rotation;
        std::vector<VectorKey> position;
        std::vector<VectorKey> scale;
    };
    // Bone maps address key sets through one byte; this value means no key set.
    static constexpr uint8_t NO_KEYS = 255;

    Animation();
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    void setName(const char* name); // copies the name
    const char* getName() const { return m_name ? m_name : ""; }
    void setRate(float framesPerSecond) { m_rate = framesPerSecond; }
    float getRate() const { return m_rate; }
    int getFrameCount() const { return m_frameCount; }
    bool getLoop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }

    int getKeySetCount() const { return (int)m_keySets.size(); }
    const KeySet& getKeySet(int index) const { return *m_keySets[index]; }
    int findKeySet(const char* name) const;
    int addKeySet(const char* name);

    void setRotationKey(int keySet, int frame, const Quaternion& value);
    void setPositionKey(int keySet, int frame, const vec3& value);
    void setScaleKey(int keySet, int frame, const vec3& value);
    bool removeRotationKey(int keySet, int frame);
    bool removePositionKey(int keySet, int frame);
    bool removeScaleKey(int keySet, int frame);

    // Sample one channel at a frame. hint is a key index to try first (any
    // value gives the same result); the return value is the hint to pass for a
    // later frame. Empty channels give identity, zero position and unit scale.
    int getRotation(int keySet, float frame, int hint, Quaternion& out) const;
    int getPosition(int keySet, float frame, int hint, vec3& out) const;
    int getScale(int keySet, float frame, int hint, vec3& out) const;

    // One key-set index per bone of the skeleton (NO_KEYS for none), cached per
    // rest pose; the pointer stays valid for the animation's lifetime.
    const uint8_t* getBoneMap(const Skeleton* skeleton) const;

    // A new clip of frames first to last, starting at frame 0; the caller owns it.
    Animation* extract(int first, int last) const;

private:
    struct BoneMapEntry {
        uint8_t* map;
        int size;
        uint32_t key;
        BoneMapEntry* next;
    };

    std::vector<KeySet*> m_keySets;
    char* m_name = nullptr;
    int m_frameCount = 0;
    float m_rate = 0.f;
    bool m_loop = true;
    // Entries are only ever prepended and never move, so readers walk the list
    // without the lock that guards appending.
    mutable std::atomic<BoneMapEntry*> m_boneMaps{nullptr};
};

} // namespace base
