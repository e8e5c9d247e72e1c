#pragma once

#include "maths.h"
#include <cstdint>
#include <vector>

namespace base {

class Animation;
class Skeleton;

// One bone of a skeleton. The pose (position, orientation, scale) is an offset
// from the bone's rest pose: position is a point in the rest-local frame and the
// orientation is applied after the rest rotation. The pose setters only record
// that the local transform must be recomposed; Skeleton::update does the work.
class Bone {
public:
    // How animation treats a bone.
    enum Mode : unsigned {
        ANIMATED = 0,   // animated only inside the start bone's subtree proper
        BLENDED = 1,    // animated wherever any mark reaches it
        BARRIER = 2,    // never animated; keeps replace-mode clips out of its subtree
        FIXED = 3,      // never animated nor reset
        CONTROLLED = 4, // absolute transform supplied from outside
    };
    // Which representation of the pose is current (the low three bits of the
    // state); UPDATED is ORed in once the matrices have been rebuilt.
    enum State : int {
        NEW = 0,
        POSE_CHANGED = 1,
        LOCAL_CHANGED = 2,
        SYNCHRONISED = 3,
        ABSOLUTE_CHANGED = 4,
        UPDATED = 8,
    };

    Bone();
    ~Bone();
    Bone(const Bone&) = delete;
    Bone& operator=(const Bone&) = delete;

    void setPosition(const vec3& p) {
        m_position = p;
        m_state = POSE_CHANGED;
    }
    void setScale(float s) {
        m_scale = vec3(s);
        m_state = POSE_CHANGED;
    }
    void setScale(const vec3& s) {
        m_scale = s;
        m_state = POSE_CHANGED;
    }
    void setOrientation(const Quaternion& q) {
        m_orientation = q;
        m_state = POSE_CHANGED;
    }
    // Angles as (pitch, yaw, roll) about x, y and z.
    void setOrientation(const vec3& angles) {
        m_orientation = Quaternion::fromAngles(angles.y, angles.x, angles.z);
        m_state = POSE_CHANGED;
    }
    void move(const vec3& v) {
        m_position += v;
        m_state = POSE_CHANGED;
    }
    void rotate(const Quaternion& q) {
        m_orientation *= q;
        m_state = POSE_CHANGED;
    }
    vec3 getAngles() const { return m_orientation.toAngles(); }

    void setLocalTransform(const Matrix& m) {
        m_local = m;
        m_state = LOCAL_CHANGED;
    }
    // Only bones in CONTROLLED mode keep a supplied absolute transform through
    // Skeleton::update; scale is the accumulated scale that goes with it.
    void setAbsoluteTransform(const Matrix& m, const vec3& scale) {
        m_absolute = m;
        m_accumulatedScale = scale;
        m_state = ABSOLUTE_CHANGED;
    }
    // Brings the local transform and the pose offsets into agreement, in
    // whichever direction the last change requires.
    void synchronise();

    unsigned getIndex() const { return m_index; }
    const char* getName() const { return m_name ? m_name : ""; }
    Bone* getParent() const;
    int getParentIndex() const { return m_parent; }
    Skeleton* getSkeleton() const { return m_skeleton; }
    float getLength() const { return m_length; }
    unsigned getMode() const { return m_mode; }
    void setMode(unsigned mode) { m_mode = mode; }
    int getState() const { return m_state; }

    const Matrix& getLocalTransform() const { return m_local; }
    const Matrix& getAbsoluteTransform() const { return m_absolute; }
    const vec3& getPosition() const { return m_position; }
    const vec3& getScale() const { return m_scale; }
    const vec3& getAccumulatedScale() const { return m_accumulatedScale; }
    const Quaternion& getOrientation() const { return m_orientation; }

private:
    friend class Skeleton;
    void composeLocal(const Matrix& rest);

    Skeleton* m_skeleton = nullptr;
    unsigned m_index = 0;
    int m_parent = 0;
    char* m_name = nullptr; // null for an empty name
    float m_length = 1.f;
    unsigned m_mode = 0;
    int m_state = NEW;
    Matrix m_local;
    Matrix m_absolute;
    vec3 m_position;
    vec3 m_scale = vec3(1.f);
    vec3 m_accumulatedScale;
    Quaternion m_orientation;
};

// A bone hierarchy in parent-before-child order, with the per-bone pose,
// absolute and skinning matrices, and a rest pose shared by all copies.
class Skeleton {
public:
    // Shared by a skeleton and its copies; freed with the last reference.
    struct RestPose {
        int references;
        int count;
        uint32_t key; // never reused, so bone maps cached by it cannot go stale
        Matrix* local;
        Quaternion* orientation;
        vec3* scale;
        Matrix* inverseBind;
    };

    Skeleton();
    Skeleton(const Skeleton& o);
    ~Skeleton();
    Skeleton& operator=(const Skeleton&) = delete;

    // matrix: 16 floats of the local transform, or null for identity. A parent
    // from another skeleton is refused with a warning and the bone becomes a root.
    Bone* addBone(Bone* parent, const char* name, const float* matrix = nullptr, float length = 1.f);
    // Makes the current bones the rest pose.
    void bake();
    void releaseRestBlock();
    bool hasRestPose() const { return m_rest != nullptr; }

    int findBone(const char* name) const;
    Bone* getBone(const char* name) const {
        int i = findBone(name);
        return i < 0 ? nullptr : m_bones[i];
    }
    Bone* getBone(int index) const { return m_bones[index]; }
    int getBoneCount() const { return m_count; }

    const Matrix& getRestMatrix(int index) const { return m_rest->local[index]; }
    const Quaternion& getRestOrientation(int index) const { return m_rest->orientation[index]; }
    const vec3& getRestScale(int index) const { return m_rest->scale[index]; }
    const Matrix& getInverseBindMatrix(int index) const { return m_rest->inverseBind[index]; }
    // Skinning matrices, null before the first update.
    const Matrix* getMatrices() const { return m_matrices; }
    // Equal for a skeleton and all its copies; distinct for every other rest pose.
    uint32_t getCacheKey() const { return m_rest ? m_rest->key : m_key; }

    void setMode(unsigned mode);
    // Returns every bone of mode 0, 1 or 2 to the rest pose.
    void resetPose();
    void resetBone(int index);

    // mode: 0 replace (rest pose blended toward the clip), 1 blend from the
    // current pose, 2 additive. start: first bone of the animated subtree, or -1
    // for all. boneMap: one key-set index per bone (255 for none), or null to
    // use the clip's map for this skeleton. Returns the number of bones changed.
    int applyAnimation(const Animation* animation, float frame, int start, int mode, float weight,
                       const uint8_t* boneMap = nullptr);
    bool applyToBone(Bone* bone, const Animation* animation, int keySet, float frame, int mode, float weight);
    // Rebuilds the absolute and skinning matrices of changed bones and their
    // descendants; true when any skinning matrix was rebuilt.
    bool update();

private:
    void ensureRestPose() {
        if (!m_rest) bake();
    }

    std::vector<Bone*> m_bones;
    int m_count = 0;
    std::vector<uint16_t> m_hints; // rotation, position and scale key hints per bone
    std::vector<uint8_t> m_marks;
    Matrix* m_matrices = nullptr;
    RestPose* m_rest = nullptr;
    uint32_t m_key; // cache key while there is no rest pose
};

} // namespace base
