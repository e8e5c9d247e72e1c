#include "model/animationstate.h"
#include "model/animation.h"
#include "model/skeleton.h"
#include <cmath>
#include <utility>

namespace base {

namespace {
// Wraps a frame into [0, n) and returns how many times it wrapped. A frame
// pushed past what a float can count (a huge rate or step) or made non-finite
// starts the clip again instead of turning into garbage; the count saturates.
int wrapFrame(float& frame, int n) {
    if (!std::isfinite(frame)) {
        frame = 0.f;
        return 0;
    }
    const float loops = floorf(frame / (float)n);
    frame -= loops * (float)n;
    if (!(frame >= 0.f && frame < (float)n)) frame = 0.f; // rounding at huge magnitudes
    // Its own bound, 10^9 either way, short of the int range: root motion
    // takes abs() of the count
    constexpr int limit = 1000000000;
    return truncatedInt(loops, 0, -limit, limit);
}

float clampFrame(float frame, int n) {
    if (std::isnan(frame)) return 0.f;
    return frame < 0.f ? 0.f : frame > (float)n ? (float)n : frame;
}
} // namespace

int AnimationState::play(const Animation* animation, float speed, int mode, float weight, int loop, int startBone,
                         int slot) {
    if (!animation) return -1;
    slot = slot < 0 ? allocSlot() : ensureSlot(slot);
    Slot& s = m_slots[slot];
    s.animation = animation;
    s.mode = mode;
    s.startBone = startBone;
    s.weight = weight;
    s.speed = speed;
    s.frame = 0.f;
    s.loop = loop < 0 ? animation->getLoop() : loop != 0;
    s.loopCount = 0;
    s.changed = true;
    s.boneMap = m_skeleton ? animation->getBoneMap(m_skeleton) : nullptr;
    return slot;
}

int AnimationState::findSlot(const Animation* animation, int startBone) const {
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].animation == animation && m_slots[i].startBone == startBone) return (int)i;
    return -1;
}

int AnimationState::getFirstFreeSlot() const {
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (!m_slots[i].animation) return (int)i;
    return (int)m_slots.size();
}

int AnimationState::allocSlot() { return ensureSlot(getFirstFreeSlot()); }

int AnimationState::ensureSlot(int index) {
    if (index >= (int)m_slots.size()) m_slots.resize(index + 1);
    return index;
}

void AnimationState::stop(int slot) {
    if (slot >= 0 && slot < (int)m_slots.size()) m_slots[slot].animation = nullptr;
}

void AnimationState::swap(int a, int b) {
    if (a == b) return;
    ensureSlot(a > b ? a : b);
    std::swap(m_slots[a], m_slots[b]);
}

int AnimationState::nextUsed(int index) const {
    for (int i = index < 0 ? 0 : index + 1; i < (int)m_slots.size(); ++i)
        if (m_slots[i].animation) return i;
    return -1;
}

float AnimationState::getNormalizedFrame(int slot) const {
    const Slot& s = m_slots[slot];
    const int n = s.animation ? s.animation->getFrameCount() : 0;
    return n > 0 ? s.frame / (float)n : 0.f;
}

void AnimationState::setNormalizedFrame(int slot, float t) {
    Slot& s = m_slots[slot];
    const int n = s.animation ? s.animation->getFrameCount() : 0;
    s.frame = (float)n * t;
}

bool AnimationState::fadeIn(int slot, float step) {
    float w = m_slots[slot].weight + step;
    if (w > 1.f) w = 1.f;
    setWeight(slot, w);
    return w < 1.f;
}

bool AnimationState::fadeOut(int slot, float step) {
    float w = m_slots[slot].weight - step;
    if (w < 0.f) w = 0.f;
    setWeight(slot, w);
    return w > 0.f;
}

bool AnimationState::isFinished(int slot) const {
    if (slot < 0 || slot >= (int)m_slots.size()) return true;
    const Slot& s = m_slots[slot];
    if (!s.animation) return true;
    if (s.loop) return false;
    const float n = (float)s.animation->getFrameCount();
    return (s.frame == n && s.speed > 0.f) || (s.frame == 0.f && s.speed < 0.f);
}

void AnimationState::advance(int slot, float frames) {
    Slot& s = m_slots[slot];
    if (!s.animation) return;
    const int n = s.animation->getFrameCount();
    s.frame += frames;
    if (s.loop && n != 0)
        wrapFrame(s.frame, n);
    else
        s.frame = clampFrame(s.frame, n);
}

bool AnimationState::update(float seconds, bool applyClips) {
    int changed = 0;
    for (Slot& s : m_slots) {
        if (!s.animation) continue;
        if (s.speed == 0.f) {
            s.loopCount = 0;
        } else {
            const float old = s.frame;
            const int n = s.animation->getFrameCount();
            s.frame += s.animation->getRate() * s.speed * seconds;
            if (s.loop && n != 0) {
                s.loopCount = wrapFrame(s.frame, n);
            } else {
                // A clip that does not loop wraps nothing; a count left from a
                // looping stretch would be counted again as root motion.
                s.loopCount = 0;
                s.frame = clampFrame(s.frame, n);
            }
            if (s.frame != old) s.changed = true;
        }
        if (s.changed) ++changed;
        s.changed = false;
    }
    if (applyClips && changed) return apply(true);
    return changed != 0;
}

bool AnimationState::apply(bool updateSkeleton) {
    if (!m_skeleton) return false;
    int count = 0;
    for (const Slot& s : m_slots) {
        // A replace slot of weight 0 still returns its bones to the rest offsets.
        if (s.animation && (s.weight != 0.f || s.mode == 0))
            count += m_skeleton->applyAnimation(s.animation, s.frame, s.startBone, s.mode, s.weight, s.boneMap);
    }
    if (!updateSkeleton) return count != 0;
    return count != 0 && m_skeleton->update();
}

} // namespace base
