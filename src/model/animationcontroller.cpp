/*
 * Plays animation clips on a private copy of a skeleton, mixing a looping base clip, one action or
 * gait, and overrides. Clips sit in the numbered slots of an AnimationState, and m_meta runs
 * parallel to them, so a slot that moves must take its entry along. Slots below m_baseTrackCount
 * share one cross-fade; overrides lie above and fade on their own. The play methods pick a clip
 * from the bank and start it, while update advances time, settles weights, builds the pose,
 * reports root motion and frees spent slots. setSkeleton has to come first: without a state those
 * methods just return.
 */
#include "model/animationcontroller.h"
#include "model/animation.h"
#include "model/animationstate.h"
#include "model/model.h"
#include "model/skeleton.h"
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace base {

namespace {

// The mask keeps the shift below 32, so variant 33 shares bit 1 with variant 1.
inline uint32_t variantBit(unsigned variant) { return 1u << (variant & 31u); }

// The turn of q taken n times over (its inverse for negative n) at one cost for
// any n: n times q's half angle about q's axis. In double, n times the angle
// stays well within a float's step even at a billion loops, where multiplying
// loop by loop drifts and takes seconds. Only the rotation is kept, not q's
// length.
Quaternion turnTimes(const Quaternion& q, int n) {
    const double x = q.x, y = q.y, z = q.z;
    const double s = std::sqrt(x * x + y * y + z * z);
    if (s == 0.0) return Quaternion();
    // atan2 needs only the ratio of s to w, so q need not be unit length. A quarter turn about y
    // has a half angle of 45 degrees; n = 3 gives 135 degrees, which is a turn of 270.
    const double half = (double)n * std::atan2(s, (double)q.w);
    const double k = std::sin(half) / s;
    return Quaternion((float)std::cos(half), (float)(x * k), (float)(y * k), (float)(z * k));
}

} // namespace

AnimationController::AnimationController() = default;

AnimationController::~AnimationController() {
    // The skeleton is reachable only through the state, so its pointer is taken before the state
    // goes.
    Skeleton* skeleton = getSkeleton();
    delete m_state;
    delete skeleton;
}

// Returns playback to the state before any clip, with two base tracks. The bank, the variant, the
// blend time and the root motion switch are settings and survive.
void AnimationController::reset() {
    m_baseKey = AnimationKey();
    m_actionKey = AnimationKey();
    m_moveSpeed = 0.f;
    m_baseTrack = -1;
    m_actionTrack = -1;
    m_baseTrackCount = 2;
    m_playedTrack = -1;
    m_actionBlend = ActionBlend();
    m_actionSpeed = 1.f;
    m_rootBone = 0;
    m_rootTranslation = vec3(0.f);
    m_rootRotation = Quaternion();
    m_restRotation = Quaternion();
    m_bindRotation = Quaternion();
    m_meta.clear();
}

void AnimationController::setModel(const Model* model, AnimationBank* bank, bool rootMotion) {
    setSkeleton(model ? model->getSkeleton() : nullptr, bank, rootMotion);
}

void AnimationController::setSkeleton(const Skeleton* skeleton, AnimationBank* bank, bool rootMotion) {
    Skeleton* old = getSkeleton();
    delete m_state;
    delete old;
    m_state = nullptr;
    // Track numbers, keys and per-track data all referred to the old state.
    reset();
    m_bank = bank;
    if (!skeleton) return;
    // The controller poses its own copy, so instances built from one skeleton do not disturb each
    // other; the copy is deleted along with the state.
    Skeleton* copy = new Skeleton(*skeleton);
    if (!copy->hasRestPose()) copy->bake();
    m_state = new AnimationState(copy);
    // Set before setBank, whose call to updateRootMotion returns early when root motion is off.
    m_rootMotion = rootMotion;
    setBank(bank);
}

void AnimationController::setBank(AnimationBank* bank) {
    m_bank = bank;
    Skeleton* s = getSkeleton();
    if (!bank || !s || s->getBoneCount() == 0) return;
    // A root bone name the skeleton lacks falls back to bone 0.
    const int root = s->findBone(bank->getRootBoneName());
    m_rootBone = root < 0 ? 0 : root;
    m_restRotation = Quaternion(s->getRestMatrix(m_rootBone)).normalise();
    m_bindRotation = Quaternion(s->getInverseBindMatrix(m_rootBone)).normalise();
    // The root bone may have changed, so the stored positions of running tracks are taken afresh
    // without reporting any movement.
    updateRootMotion(false, false);
}

Skeleton* AnimationController::getSkeleton() const { return m_state ? m_state->getSkeleton() : nullptr; }

void AnimationController::setVariant(unsigned variant) {
    m_variant = variant;
    if (m_baseTrack >= 0 && m_baseTrack < (int)m_meta.size()) {
        const AnimationBank::Action* a = m_meta[m_baseTrack].action;
        // The base clip is picked again only when its action does not cover the new variant. With
        // a mask of binary 101, going from variant 0 to 2 leaves it running.
        if (a && !(a->variants & variantBit(variant))) play(m_baseKey);
    }
}

// Only raises the count: the override tracks move up to make room.
void AnimationController::setBaseTrackCount(int count) {
    // Slots from the old count upward shift by d, and m_baseTrack, m_actionTrack and m_playedTrack
    // stay right because they name slots below it. Going from 2 to 3 with overrides in slots 2 and
    // 3 moves 3 to 4, then 2 to 3, and leaves 2 free.
    if (!m_state || count <= m_baseTrackCount) return;
    int last = 0;
    for (int i = (int)m_meta.size() - 1; i >= 0; --i) {
        if (m_meta[i].action) {
            last = i;
            break;
        }
    }
    const int old = m_baseTrackCount;
    const int d = count - old;
    if ((int)m_meta.size() < last + d + 1) m_meta.resize(last + d + 1);
    clearTrack(last + d);
    // Runs from the top down so that each track moves into a slot already vacated.
    for (int j = last; j >= old; --j) {
        m_meta[j + d] = m_meta[j];
        m_state->swap(j, j + d);
    }
    for (int j = old; j < old + d && j <= last; ++j) clearTrack(j);
    m_baseTrackCount = count;
}

void AnimationController::setTrack(int track, const AnimationBank::Action* action, int type, ActionMode mode) {
    // Growing the vector can move its elements, so the reference is taken afterwards. The stored
    // root position and rotation are not set here; code starting a base, action or gait clip
    // follows up with updateRootMotion(false, false).
    if ((int)m_meta.size() <= track) m_meta.resize(track + 1);
    TrackMeta& e = m_meta[track];
    e.action = action;
    e.type = type;
    e.mode = mode;
}

void AnimationController::clearTrack(int track) {
    if (track < 0 || track >= (int)m_meta.size()) return;
    TrackMeta& e = m_meta[track];
    e.action = nullptr;
    // An empty entry counts as ACTION so that the tests for override types pass it by.
    e.type = ACTION;
    e.mode = ActionMode::Once;
}

// Returns a free slot among the base tracks, adding one if they are full. With slots 0 and 1 busy
// and an override in 2, the override moves to 3 and slot 2 is returned.
int AnimationController::allocTrack() {
    const int slot = m_state->getFirstFreeSlot();
    if (slot < m_baseTrackCount) return slot;
    const int old = m_baseTrackCount;
    setBaseTrackCount(old + 1);
    return old;
}

float AnimationController::randomUnit() const { return m_bank ? m_bank->random() : (float)rand() / 2147483648.f; }

// ---------------------------------------------------------------------------
// Queries

int AnimationController::getActionStatus() const {
    if (!m_state || m_actionTrack < 0) return 0;
    if (!m_actionKey.isValid()) return 1;
    return m_state->isFinished(m_actionTrack) ? 3 : 2;
}

ActionMode AnimationController::getActionMode() const {
    return m_actionTrack >= 0 && m_actionTrack < (int)m_meta.size() ? m_meta[m_actionTrack].mode : ActionMode::End;
}

float AnimationController::getActionPosition() const {
    // Reads m_playedTrack, not m_actionTrack: after stopAction the clip goes on fading out, and
    // its position, weight and speed can still be asked for until update has emptied it.
    return m_state && m_playedTrack >= 0 ? m_state->getNormalizedFrame(m_playedTrack) : 0.f;
}

float AnimationController::getActionWeight() const {
    return m_state && m_playedTrack >= 0 ? m_state->getWeight(m_playedTrack) : 0.f;
}

float AnimationController::getActionSpeed() const {
    return m_state && m_playedTrack >= 0 ? m_state->getSpeed(m_playedTrack) : 1.f;
}

void AnimationController::setActionPosition(float normalisedFrame) {
    if (getActionStatus() != 2) return;
    m_state->setNormalizedFrame(m_actionTrack, normalisedFrame);
    // A jump is no wrap: the loop counts of the last update were accounted for.
    updateRootMotion(true, false);
}

void AnimationController::setActionWeight(float weight) {
    if (getActionStatus() == 2) m_state->setWeight(m_actionTrack, weight);
}

void AnimationController::setActionSpeed(float speed) {
    if (getActionStatus() != 2) return;
    m_state->setSpeed(m_actionTrack, speed);
    // Remembered as well, because update applies m_actionSpeed when a clip held back by its start
    // weight is released.
    m_actionSpeed = speed;
}

// Scales the requested speed by the total weight of the gait tracks, so it follows the fade: a
// speed of 4 with gaits at 0.25 and 0.25 gives 2.
float AnimationController::getMoveSpeed() const {
    if (!m_state) return 0.f;
    float sum = 0.f;
    const int n = std::min(m_baseTrackCount, std::min(m_state->getSlotCount(), (int)m_meta.size()));
    for (int i = 0; i < n; ++i)
        if (m_state->getAnimation(i) && m_meta[i].type == MOVE) sum += m_state->getWeight(i);
    return m_moveSpeed * sum;
}

bool AnimationController::currentActionAffectsBone(const Bone* b) const {
    if (!b) return false;
    // The bone must come from the controller's own copy, as returned by getSkeleton, not from the
    // skeleton handed to setSkeleton.
    assert(b->getSkeleton() == getSkeleton());
    return currentActionAffectsBone(b->getIndex());
}

bool AnimationController::currentActionAffectsBone(unsigned int index) const {
    if (!m_state) return false;
    assert(index < (unsigned)getSkeleton()->getBoneCount());
    if (m_actionTrack < 0) return false;
    const uint8_t* map = m_state->getBoneMap(m_actionTrack);
    return map && map[index] != Animation::NO_KEYS;
}

// ---------------------------------------------------------------------------
// Playing

void AnimationController::play(const AnimationKey& key) {
    if (!m_state) return;
    m_baseKey = key;
    const AnimationBank::Action* action = m_bank ? m_bank->pick(key, (int)m_variant) : nullptr;
    if (!action) {
        // With no base track the next base clip starts at full weight instead of fading in.
        m_baseTrack = -1;
        return;
    }
    // Compares clips rather than keys, so a different key that resolves to the running clip does
    // not restart it.
    if (m_baseTrack >= 0 && m_state->getAnimation(m_baseTrack) == action->animation) return;
    const float w = m_baseTrack < 0 ? 1.f : 0.f;
    m_baseTrack = allocTrack();
    m_state->play(action->animation, 1.f, 2, w, 1, -1, m_baseTrack);
    // A clip that starts at full weight starts at a random phase, so that
    // instances placed together do not move in step.
    if (w == 1.f) m_state->setNormalizedFrame(m_baseTrack, randomUnit());
    setTrack(m_baseTrack, action, BASE, ActionMode::Loop);
    updateRootMotion(false, false);
}

// Starts an action, or retunes it when its clip is already the current one; in that case the new
// blend is ignored. A key without an action ends the current action but leaves a gait running.
void AnimationController::play(const AnimationKey& key, ActionMode mode, float speed, ActionBlend blend) {
    if (!m_state) return;
    const AnimationBank::Action* action = m_bank ? m_bank->pick(key, (int)m_variant) : nullptr;
    if (key.isValid() && !action) printf("Missing animation %s\n", key.name());
    if (action && mode == ActionMode::End && action->animation->getFrameCount() == 1)
        printf("Warning: Trying to play single frame action %s with ActionMode::End\n", action->animation->getName());
    if (!action) {
        stopAction();
        return;
    }
    const bool loop = mode == ActionMode::Loop;
    if (m_actionTrack >= 0 && m_state->getAnimation(m_actionTrack) == action->animation) {
        // Already playing: keep its phase, unless it had finished, in which
        // case playing it again means from the start.
        const bool finished = m_state->isFinished(m_actionTrack);
        m_meta[m_actionTrack].mode = mode;
        m_state->setLoop(m_actionTrack, loop);
        m_state->setSpeed(m_actionTrack, speed);
        m_actionSpeed = speed;
        if (finished) {
            const float n = (float)action->animation->getFrameCount();
            m_state->setFrame(m_actionTrack, speed < 0.f ? n : 0.f);
            // Going back to the start is not movement, so the stored root position is renewed.
            updateRootMotion(false, false);
        }
    } else {
        // A fade time of exactly 0 starts at full weight. Otherwise the clip starts at 0 and
        // update raises it, using m_blendTime when the fade time is not positive.
        const float w = blend.fadeTime == 0.f ? 1.f : 0.f;
        m_actionTrack = allocTrack();
        m_actionSpeed = speed;
        // With a start weight the clip stands still until its weight gets there. For a start
        // weight of 0.5, a fade time of 0.5 and steps of 0.125, the weight goes 0.25, 0.5, and the
        // second update lets it run.
        m_state->play(action->animation, blend.startWeight > 0.f ? 0.f : speed, 2, w, loop, -1, m_actionTrack);
        m_playedTrack = m_actionTrack;
        m_actionBlend = blend;
        setTrack(m_actionTrack, action, ACTION, mode);
        if (speed < 0.f) m_state->setNormalizedFrame(m_actionTrack, 1.f);
        updateRootMotion(false, false);
    }
    m_actionKey = key;
    // Zeroed so that asking for the previous move speed again is not dropped by the equality test
    // in setMoveSpeed.
    m_moveSpeed = 0.f;
}

void AnimationController::setMoveSpeed(float speed) {
    if (!m_state || speed == m_moveSpeed) return;
    m_moveSpeed = speed;
    const AnimationBank::Action* action = m_bank ? m_bank->pickBySpeed((int)m_variant, speed) : nullptr;
    if (!action) {
        // Only a gait is let go here; its track then fades out under the base clip.
        if (m_actionTrack >= 0 && m_meta[m_actionTrack].type == MOVE) {
            m_actionTrack = -1;
            m_actionBlend = ActionBlend();
        }
    } else if (m_actionTrack < 0 || m_state->getAnimation(m_actionTrack) != action->animation) {
        // A gait already fading is taken back; a new one continues the phase of
        // the gait it replaces.
        float phase = 0.f;
        int found = -1;
        for (int i = 0; i < (int)m_meta.size(); ++i) {
            if (m_meta[i].type != MOVE || !m_state->getAnimation(i)) continue;
            if (m_meta[i].action == action) {
                found = i;
                break;
            }
            // The last gait passed gives the phase, so a run that replaces a walk at 0.4 of its
            // cycle also starts at 0.4.
            phase = m_state->getNormalizedFrame(i);
        }
        // The blend of an action being replaced does not apply to a gait.
        m_actionBlend = ActionBlend();
        if (found >= 0) {
            m_actionTrack = found;
        } else {
            // A gait replaced before it gained any weight is freed at once, ahead of allocTrack,
            // so that rapid speed changes can reuse its slot instead of adding base tracks.
            if (m_actionTrack >= 0 && m_meta[m_actionTrack].type == MOVE && m_state->getWeight(m_actionTrack) == 0.f) {
                m_state->stop(m_actionTrack);
                clearTrack(m_actionTrack);
            }
            m_actionTrack = allocTrack();
            m_state->play(action->animation, 1.f, 2, 0.f, 1, -1, m_actionTrack);
            if (phase > 0.f) m_state->setNormalizedFrame(m_actionTrack, phase);
            setTrack(m_actionTrack, action, MOVE, ActionMode::Loop);
            updateRootMotion(false, false);
        }
    }
    m_actionKey = AnimationKey();
    for (int i = m_state->nextUsed(-1); i >= 0 && i < (int)m_meta.size(); i = m_state->nextUsed(i)) {
        const TrackMeta& e = m_meta[i];
        // Fading gaits are retimed too. A gait made for speed 2 plays at 1.5 when 3 is asked for;
        // one with speed 0 has no ratio and keeps its rate.
        if (e.type == MOVE && e.action && e.action->speed != 0.f) m_state->setSpeed(i, speed / e.action->speed);
    }
}

// Only gives up the current track. The clip keeps its slot, and m_playedTrack and m_actionKey stay
// until update has faded it to nothing.
void AnimationController::stopAction() {
    if (m_actionTrack >= 0 && m_meta[m_actionTrack].type != MOVE) {
        m_actionTrack = -1;
        m_actionBlend = ActionBlend();
    }
}

void AnimationController::stopAll() {
    if (!m_state) return;
    for (int i = m_state->nextUsed(-1); i >= 0; i = m_state->nextUsed(i)) {
        if (i == m_baseTrack) {
            m_state->setWeight(i, 1.f);
        } else {
            m_state->stop(i);
            clearTrack(i);
        }
    }
    m_actionTrack = -1;
    m_playedTrack = -1;
    m_actionKey = AnimationKey();
    m_actionBlend = ActionBlend();
    m_moveSpeed = 0.f;
    updateRootMotion(false, false);
}

// ---------------------------------------------------------------------------
// Overrides

void AnimationController::playOverride(const AnimationKey& key, ActionMode mode, float speed, bool fadeIn,
                                       bool additive) {
    if (!m_state) return;
    const AnimationBank::Action* action = m_bank ? m_bank->pick(key, (int)m_variant) : nullptr;
    if (!action) return;
    // Overrides live above the base tracks, so that they never take part in
    // the cross-fade and the override numbering stays put.
    int slot = m_baseTrackCount;
    while (m_state->getAnimation(slot)) ++slot;
    m_state->play(action->animation, speed, additive ? 2 : 1, fadeIn ? 0.f : 1.f, mode == ActionMode::Loop, -1, slot);
    // Marked FADE_IN even at full weight, because update turns only that type into a fade-out when
    // an End clip finishes.
    setTrack(slot, action, FADE_IN, mode);
}

void AnimationController::forceOverride(const AnimationKey& key, unsigned number, float normalisedFrame, float weight,
                                        bool additive) {
    if (!m_state) return;
    // Numbers count from the first override slot, so number 1 is slot 3 with two base tracks and
    // still finds its clip in slot 4 once there are three.
    const int track = (int)number + m_baseTrackCount;
    if (!m_state->getAnimation(track)) {
        const AnimationBank::Action* action = m_bank ? m_bank->pick(key, (int)m_variant) : nullptr;
        if (!action) return;
        // Speed 0 leaves the frame to the caller, and the OVERRIDE type keeps update from fading
        // the track.
        m_state->play(action->animation, 0.f, additive ? 2 : 1, weight, 0, -1, track);
        m_state->setNormalizedFrame(track, normalisedFrame);
        setTrack(track, action, OVERRIDE, ActionMode::Once);
    } else {
        assert(m_meta[track].type >= OVERRIDE);
        m_state->setNormalizedFrame(track, normalisedFrame);
        m_state->setWeight(track, weight);
    }
}

void AnimationController::stopOverride(const AnimationKey& key, bool fade) {
    if (!m_state || !key.isValid()) return;
    for (int i = m_state->nextUsed(-1); i >= 0 && i < (int)m_meta.size(); i = m_state->nextUsed(i)) {
        TrackMeta& e = m_meta[i];
        if (e.type < OVERRIDE || !e.action || e.action->key != key) continue;
        e.type = FADE_OUT;
        // A weight of 0 only marks the track as spent; the next update frees the slot.
        if (!fade) m_state->setWeight(i, 0.f);
    }
}

void AnimationController::stopOverrides(bool fade) {
    if (!m_state) return;
    for (int i = m_state->nextUsed(-1); i >= 0 && i < (int)m_meta.size(); i = m_state->nextUsed(i)) {
        TrackMeta& e = m_meta[i];
        if (e.type < OVERRIDE) continue;
        e.type = FADE_OUT;
        if (!fade) m_state->setWeight(i, 0.f);
    }
}

int AnimationController::findOverride(const AnimationKey& key) const {
    if (!m_state || !key.isValid()) return -1;
    for (int i = m_state->nextUsed(-1); i >= 0 && i < (int)m_meta.size(); i = m_state->nextUsed(i)) {
        const TrackMeta& e = m_meta[i];
        // Tracks fading out still match, and with the same key playing twice the lowest slot wins.
        if (e.type >= OVERRIDE && e.action && e.action->key == key) return i;
    }
    return -1;
}

float AnimationController::getOverridePosition(const AnimationKey& key) const {
    const int t = findOverride(key);
    return t >= 0 ? m_state->getNormalizedFrame(t) : 0.f;
}

float AnimationController::getOverrideWeight(const AnimationKey& key) const {
    const int t = findOverride(key);
    return t >= 0 ? m_state->getWeight(t) : 0.f;
}

void AnimationController::setOverrideSpeed(const AnimationKey& key, float speed) {
    const int t = findOverride(key);
    if (t >= 0) m_state->setSpeed(t, speed);
}

// ---------------------------------------------------------------------------
// Update

void AnimationController::update(float dt, bool updateSkeleton) {
    if (!m_state) return;
    Skeleton* skeleton = getSkeleton();
    const int slots = m_state->getSlotCount();
    if ((int)m_meta.size() < slots) m_meta.resize(slots);

    m_state->update(dt, false);

    // Clips that reached their end turn into what their mode asks for.
    for (int i = m_state->nextUsed(-1); i >= 0; i = m_state->nextUsed(i)) {
        if (!m_state->isFinished(i)) continue;
        TrackMeta& e = m_meta[i];
        // PingPong turns round at each end. PingPongEnd turns once and then ends like End, while
        // PingPongOnce turns once and then stays where it stops. Loop and Once need nothing here.
        switch (e.mode) {
        case ActionMode::End:
            if (i == m_actionTrack)
                stopAction();
            else if (e.type == FADE_IN)
                e.type = FADE_OUT;
            break;
        case ActionMode::PingPong:
            m_state->setSpeed(i, -m_state->getSpeed(i));
            break;
        case ActionMode::PingPongEnd:
            m_state->setSpeed(i, -m_state->getSpeed(i));
            e.mode = ActionMode::End;
            break;
        case ActionMode::PingPongOnce:
            m_state->setSpeed(i, -m_state->getSpeed(i));
            e.mode = ActionMode::Once;
            break;
        default:
            break;
        }
    }

    // Cross-fade: the current track rises toward 1 and the other base, action
    // and locomotion tracks share what is left in proportion to their weights.
    int cut = 0;
    const int current = m_actionTrack >= 0 ? m_actionTrack : m_baseTrack;
    if (current >= 0) {
        const float fade = m_actionBlend.fadeTime > 0.f ? m_actionBlend.fadeTime : m_blendTime;
        float w = m_state->getWeight(current) + (fade > 0.f ? dt / fade : 1.f);
        if (m_actionBlend.startWeight != 0.f && w >= m_actionBlend.startWeight) {
            // Released once; later speed changes (ping-pong turns) are its own.
            m_state->setSpeed(current, m_actionSpeed);
            m_actionBlend.startWeight = 0.f;
        }
        if (w > 1.f) w = 1.f;
        m_state->setWeight(current, w);

        int limit = std::min(m_baseTrackCount, slots);
        float sum = 0.f;
        for (int i = 0; i < limit; ++i) {
            if (!m_state->getAnimation(i)) continue;
            // An override among these slots closes the range, since overrides take no part in the
            // shared weights.
            if (m_meta[i].type >= OVERRIDE) {
                limit = i;
                break;
            }
            sum += m_state->getWeight(i);
        }
        // The sum already holds the current track's new weight, so rest is what the others weigh.
        // With w at 0.25 and others at 0.6 and 0.4, scale is 0.75 and they become 0.45 and 0.3,
        // for a total of 1.
        const float rest = sum - w;
        const float scale = w < 1.f ? (1.f - w) / rest : 0.f;
        for (int i = 0; i < limit; ++i) {
            if (i == current || !m_state->getAnimation(i)) continue;
            // At full weight of the current track the others are emptied and cut marks the end of
            // the slots to tidy. The base track is left out: it drops to weight 0 but keeps its
            // slot, ready to rise again when the action stops.
            if (scale == 0.f && i != m_baseTrack) {
                m_state->setWeight(i, 0.f);
                cut = i + 1;
                if (i == m_playedTrack) {
                    m_playedTrack = -1;
                    m_actionKey = AnimationKey();
                }
            } else if (rest != 0.f) {
                m_state->setWeight(i, m_state->getWeight(i) * scale);
            }
        }
    }

    const float step = m_blendTime > 0.f ? dt / m_blendTime : 1.f;
    for (int i = m_state->nextUsed(cut - 1); i >= 0; i = m_state->nextUsed(i)) {
        if (m_meta[i].type == FADE_IN)
            m_state->fadeIn(i, step);
        else if (m_meta[i].type == FADE_OUT)
            m_state->fadeOut(i, step);
    }

    // The pose: every track from the rest pose; with root motion the root bone
    // is held at rest and its movement reported instead.
    if (m_rootMotion) updateRootMotion(true, true);
    skeleton->resetPose();
    m_state->apply(false);
    if (m_rootMotion && skeleton->getBoneCount() > 0) {
        Bone* root = skeleton->getBone(m_rootBone);
        root->setPosition(vec3(0.f));
        root->setOrientation(Quaternion());
    }
    if (updateSkeleton) skeleton->update();

    // Free the tracks the cross-fade has emptied and close the gaps, so that
    // the base tracks stay packed at the bottom.
    bool stopped = false;
    for (int i = 0; i < cut; ++i) {
        if (i == m_baseTrack) continue;
        if (i != m_actionTrack && m_state->getAnimation(i) && m_state->getWeight(i) == 0.f) {
            m_state->stop(i);
            clearTrack(i);
            stopped = true;
        }
        // Only base, action and gait tracks move down; an override keeps its slot. With the base
        // in 0, slot 1 just emptied and the action in 2, the action ends up in 1.
        if (!m_state->getAnimation(i) && m_state->getAnimation(i + 1) && m_meta[i + 1].type <= MOVE) {
            m_state->swap(i, i + 1);
            m_meta[i] = m_meta[i + 1];
            clearTrack(i + 1);
            // Tested before the i + 1 case below; the other way round, a played track just moved
            // down to i would be forgotten.
            if (m_playedTrack == i) m_playedTrack = -1;
            if (m_actionTrack == i + 1) m_actionTrack = i;
            if (m_playedTrack == i + 1) m_playedTrack = i;
            if (m_baseTrack == i + 1) m_baseTrack = i;
        }
    }
    for (int i = m_state->nextUsed(cut - 1); i >= 0; i = m_state->nextUsed(i)) {
        if (m_meta[i].type == FADE_OUT && m_state->getWeight(i) == 0.f) {
            m_state->stop(i);
            clearTrack(i);
            stopped = true;
        }
    }
    // Accumulation is off, so the movement reported by this update is kept.
    if (stopped) updateRootMotion(false, false);
}

// Compares each track's root sample with the one stored last time. With accumulate the differences
// replace the reported totals; without it only the stored samples are renewed, which is what a
// started or rewound clip needs.
void AnimationController::updateRootMotion(bool accumulate, bool wraps) {
    if (!m_rootMotion || !m_state) return;
    Skeleton* skeleton = getSkeleton();
    if (skeleton->getBoneCount() == 0) return;
    if (accumulate) {
        m_rootTranslation = vec3(0.f);
        m_rootRotation = Quaternion();
    }
    if ((int)m_meta.size() < m_state->getSlotCount()) m_meta.resize(m_state->getSlotCount());
    for (int i = m_state->nextUsed(-1); i >= 0; i = m_state->nextUsed(i)) {
        const uint8_t* map = m_state->getBoneMap(i);
        if (!map || map[m_rootBone] == Animation::NO_KEYS) continue;
        const int k = map[m_rootBone];
        const Animation* anim = m_state->getAnimation(i);
        const float frame = m_state->getFrame(i);
        vec3 p;
        Quaternion r;
        anim->getPosition(k, frame, 0, p);
        anim->getRotation(k, frame, 0, r);
        TrackMeta& e = m_meta[i];
        if (accumulate) {
            // For a clip that advances 2 per loop, going from 1.9 past the end to 0.1 gives -1.8,
            // and one wrap adds 2, leaving the true step of 0.2.
            vec3 dp = p - e.lastPosition;
            Quaternion dr = r * e.lastRotation.conjugate();
            // Each wrap jumps back by one loop's motion, which is added back,
            // in either direction.
            const int n = wraps ? m_state->getLoopCount(i) : 0;
            if (n != 0 && e.action) {
                dp += e.action->displacement * (float)n;
                const Quaternion& delta = e.action->rotationDelta;
                // A w of 1 or -1 means the loop does not turn the root, so there is nothing to
                // add.
                if (fabsf(delta.w) < 1.f) dr *= turnTimes(delta, n);
            }
            // Actions carry their full root motion; blended tracks their share.
            if (e.type != ACTION) {
                const float w = m_state->getWeight(i);
                dp *= w;
                if (dr.w < 1.f) dr = Quaternion().slerp(dr, w);
            }
            // The step is taken out of the clip's current root rotation and then turned by the
            // rest rotation, so it is relative to the way the root faces now.
            m_rootTranslation += (m_restRotation * r.conjugate()) * dp;
            m_rootRotation *= dr;
        }
        e.lastPosition = p;
        e.lastRotation = r;
    }
    // Brackets the total turn between the rest and inverse bind rotations; where those two cancel
    // out, a clip without turning reports identity.
    if (accumulate) m_rootRotation = m_restRotation * m_rootRotation * m_bindRotation;
}

} // namespace base
