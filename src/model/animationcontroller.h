#pragma once

#include "maths.h"
#include "model/animationkey.h"
#include <vector>

namespace base {

class AnimationState;
class Bone;
class Model;
class Skeleton;

// What happens when a track's clip reaches its end.
enum class ActionMode : int {
    Once = 0,         // hold the end frame
    Loop = 1,         // never ends
    End = 2,          // end the action and fall back to the base clip
    PingPong = 3,     // turn round, for ever
    PingPongEnd = 4,  // turn round once, then End
    PingPongOnce = 5, // turn round once, then Once
};

// Drives the pose of one model instance from game-level requests: a base
// (idle) clip, actions, locomotion chosen by speed, and overrides on top. Base,
// action and locomotion tracks are cross-faded so that their weights sum to 1;
// the movement of the root bone is taken out of the pose and reported as root
// motion for the owner to apply to its node.
class AnimationController {
public:
    using ActionMode = base::ActionMode;

    enum TrackType : int {
        BASE = 0,
        ACTION = 1, // also the type of every empty track
        MOVE = 2,
        OVERRIDE = 3,
        FADE_IN = 4,
        FADE_OUT = 5,
    };
    struct TrackMeta {
        const AnimationBank::Action* action = nullptr;
        int type = ACTION;
        ActionMode mode = ActionMode::Once;
        vec3 lastPosition;       // root position at the previous root-motion step
        Quaternion lastRotation; // root rotation at the previous root-motion step
    };
    struct ActionBlend {
        ActionBlend(float fadeTime = -1.f, float startWeight = 0.f) : fadeTime(fadeTime), startWeight(startWeight) {}
        float fadeTime;    // seconds; not above 0 means the controller's blend time
        float startWeight; // when non-zero the clip waits until its weight gets here
    };

    AnimationController();
    ~AnimationController();
    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;

    // Poses a private copy of the model's skeleton; forgets every track.
    void setModel(const Model* model, AnimationBank* bank, bool rootMotion = true);
    // The same for a skeleton without a model.
    void setSkeleton(const Skeleton* skeleton, AnimationBank* bank, bool rootMotion = true);
    void setBank(AnimationBank* bank);
    Skeleton* getSkeleton() const;
    AnimationState* getState() const { return m_state; }
    void setBlendTime(float seconds) { m_blendTime = seconds; }
    void setVariant(unsigned variant);
    void setBaseTrackCount(int count);
    int getBaseTrackCount() const { return m_baseTrackCount; }

    // 0 no action track, 1 locomotion, 2 playing, 3 finished.
    int getActionStatus() const;
    ActionMode getActionMode() const;
    const AnimationKey& getActionKey() const { return m_actionKey; }
    const AnimationKey& getBaseKey() const { return m_baseKey; }
    float getActionPosition() const;
    float getActionWeight() const;
    float getActionSpeed() const;
    void setActionPosition(float normalisedFrame);
    void setActionWeight(float weight);
    void setActionSpeed(float speed);
    float getMoveSpeed() const;
    bool currentActionAffectsBone(const Bone* bone) const;
    bool currentActionAffectsBone(unsigned int index) const;

    // The base clip.
    void play(const AnimationKey& key);
    // An action.
    void play(const AnimationKey& key, ActionMode mode, float speed = 1.f, ActionBlend blend = ActionBlend());
    void setMoveSpeed(float speed);
    void stopAction();
    void stopAll();

    void playOverride(const AnimationKey& key, ActionMode mode, float speed = 1.f, bool fadeIn = true,
                      bool additive = true);
    void forceOverride(const AnimationKey& key, unsigned track, float normalisedFrame, float weight, bool additive);
    void stopOverride(const AnimationKey& key, bool fade = true);
    void stopOverrides(bool fade = true);
    int findOverride(const AnimationKey& key) const;
    bool isOverridePlaying(const AnimationKey& key) const { return findOverride(key) >= 0; }
    float getOverridePosition(const AnimationKey& key) const;
    float getOverrideWeight(const AnimationKey& key) const;
    void setOverrideSpeed(const AnimationKey& key, float speed);

    void update(float seconds, bool updateSkeleton = true);
    void updateRootMotion(bool accumulate) { updateRootMotion(accumulate, accumulate); }

    // Root motion of the last update: a displacement in the root's animated
    // frame, and a rotation.
    const vec3& getRootTranslation() const { return m_rootTranslation; }
    const Quaternion& getRootRotation() const { return m_rootRotation; }
    int getBaseTrack() const { return m_baseTrack; }
    int getActionTrack() const { return m_actionTrack; }
    const std::vector<TrackMeta>& getTracks() const { return m_meta; }

private:
    void setTrack(int track, const AnimationBank::Action* action, int type, ActionMode mode);
    void clearTrack(int track);
    int allocTrack();
    float randomUnit() const;
    // wraps: whether the tracks' loop counts from the last state update are
    // still to be accounted for.
    void updateRootMotion(bool accumulate, bool wraps);
    void reset();

    AnimationState* m_state = nullptr;
    AnimationBank* m_bank = nullptr;
    bool m_rootMotion = true;
    unsigned m_variant = 0;
    AnimationKey m_baseKey;
    AnimationKey m_actionKey;
    float m_moveSpeed = 0.f;
    int m_baseTrack = -1;
    int m_actionTrack = -1;
    int m_baseTrackCount = 2;
    int m_playedTrack = -1;
    float m_blendTime = 0.3f;
    ActionBlend m_actionBlend;
    float m_actionSpeed = 1.f;
    int m_rootBone = 0;
    vec3 m_rootTranslation;
    Quaternion m_rootRotation;
    Quaternion m_restRotation;
    Quaternion m_bindRotation;
    std::vector<TrackMeta> m_meta;
};

} // namespace base
