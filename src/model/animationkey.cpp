/*
 * Turns action names into small dense ids and keeps, for a bank, the clips that each id can play.
 * The id registry is shared by the whole process, while a bank indexes its own lists with those
 * ids. addAction measures a clip's root movement and also enters it in the speed-sorted m_moving
 * when its speed is kept and non-zero. The lists by key own the actions; m_moving only points at
 * them. Selection is by weighted draw within one key's list (pick) or by walking m_moving
 * (pickBySpeed).
 */
#include "model/animationkey.h"
#include "hashmap.h"
#include "model/animation.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace base {

namespace {

// Built on first use, so that keys made by other static initialisers work too.
struct KeyRegistry {
    HashMap<int> ids{8};
    std::vector<const char*> names; // point at the map's own copies of the keys
};

KeyRegistry& registry() {
    static KeyRegistry r;
    return r;
}

float defaultRandom(void*) { return (float)rand() / 2147483648.f; }

// The variant is reduced to its low five bits to keep the shift defined, so variant 33 shares the
// bit of variant 1.
inline uint32_t variantBit(int variant) { return 1u << ((unsigned)variant & 31u); }

Quaternion normalised(Quaternion q) { return q.normalise(); }

} // namespace

uint32_t AnimationKey::getId(const char* name) {
    if (!name || !name[0]) return INVALID;
    KeyRegistry& r = registry();
    const int next = (int)r.names.size();
    int def = next;
    const int id = r.ids.get(name, def);
    // Registered ids are all below next, so getting next back can only mean that the name is new.
    if (id != next) return (uint32_t)id;
    r.ids.set(name, next);
    r.names.push_back(r.ids.find(name)->key);
    return (uint32_t)next;
}

const char* AnimationKey::getName(uint32_t id) {
    const KeyRegistry& r = registry();
    return id < r.names.size() ? r.names[id] : nullptr;
}

bool AnimationKey::isValid() const { return m_id < registry().names.size(); }

// ---------------------------------------------------------------------------

AnimationBank::AnimationBank(const char* rootBone, const vec3& forward) : m_forward(forward), m_random(defaultRandom) {
    if (rootBone) {
        const size_t n = strlen(rootBone) + 1;
        m_rootBone = new char[n];
        memcpy(m_rootBone, rootBone, n);
    }
}

AnimationBank::~AnimationBank() {
    // m_moving needs no pass of its own, since its actions are also in these lists.
    for (Action* a : m_actions) {
        while (a) {
            Action* next = a->next;
            delete a;
            a = next;
        }
    }
    delete[] m_rootBone;
}

AnimationBank::Action* AnimationBank::addAction(const AnimationKey& key, Animation* animation, uint32_t variants,
                                                float weight, bool measure) {
    // The invalid key's id is all bits set: there is no list to append to.
    if (!animation || !key.isValid()) return nullptr;
    // Ids are process-wide, so this leaves null heads for keys that the bank has no actions for.
    if (key.id() >= m_actions.size()) m_actions.resize(key.id() + 1, nullptr);

    Action* action = new Action;
    action->animation = animation;
    action->speed = 0.f;
    action->weight = weight;
    action->variants = variants;
    action->key = key;
    Action** tail = &m_actions[key.id()];
    while (*tail) tail = &(*tail)->next;
    *tail = action;

    measureAction(action, m_rootBone);
    // The start pose and displacement stay filled in; only the speed is dropped, which keeps the
    // clip out of m_moving.
    if (!measure) action->speed = 0.f;
    if (action->speed != 0.f) {
        m_moving.push_back(action);
        std::stable_sort(m_moving.begin(), m_moving.end(),
                         [](const Action* a, const Action* b) { return a->speed < b->speed; });
    }
    return action;
}

// Removed actions are deleted, so pointers to them obtained earlier from pick or addAction become
// invalid.
void AnimationBank::removeActions(const AnimationKey& key, uint32_t variants) {
    if (key.id() >= m_actions.size()) return;
    Action** link = &m_actions[key.id()];
    while (Action* a = *link) {
        // One shared bit is enough: mask 1 removes an action serving variants 0 and 1 (mask 3) for
        // both.
        if (a->variants & variants) {
            *link = a->next;
            // Relies on non-zero speed meaning membership of m_moving, so an added action's speed
            // must not switch between zero and non-zero.
            if (a->speed != 0.f) m_moving.erase(std::find(m_moving.begin(), m_moving.end(), a));
            delete a;
        } else {
            link = &a->next;
        }
    }
}

const AnimationBank::Action* AnimationBank::pick(const AnimationKey& key, int variant) const {
    if (key.id() >= m_actions.size()) return nullptr;
    const Action* first = m_actions[key.id()];
    if (!first) return nullptr;
    const uint32_t bit = variantBit(variant);
    // A sole action is returned whatever its weight, even 0, and uses up no random number.
    if (!first->next) return (first->variants & bit) ? first : nullptr;

    // Only positive weights take part: a weight-0 action is never drawn, and
    // rounding that leaves r above zero at the end falls to the last candidate.
    float sum = 0.f;
    const Action* last = nullptr;
    for (const Action* a = first; a; a = a->next) {
        if ((a->variants & bit) && a->weight > 0.f) {
            sum += a->weight;
            last = a;
        }
    }
    if (!(sum > 0.f)) return nullptr;
    // With weights 1 and 3 and a draw of 0.5, r starts at 2, drops to 1, then to -2, which picks
    // the second.
    float r = random() * sum;
    for (const Action* a = first; a; a = a->next) {
        if (!(a->variants & bit) || !(a->weight > 0.f)) continue;
        r -= a->weight;
        if (r <= 0.f) return a;
    }
    return last;
}

const AnimationBank::Action* AnimationBank::pickBySpeed(int variant, float speed) const {
    if (speed == 0.f || m_moving.empty()) return nullptr;
    const uint32_t bit = variantBit(variant);
    const Action* candidate = nullptr;
    float b = 0.f;
    for (const Action* a : m_moving) {
        if (!(a->variants & bit)) continue;
        if (!candidate) {
            candidate = a;
            b = a->speed;
            continue;
        }
        const float c = a->speed;
        // Stops at the midpoint between neighbours, which needs the ascending order. For clips at
        // 1, 3 and 6, a request of 4 passes 2 but is below 4.5, giving 3; an exact midpoint goes
        // to the faster clip.
        if (speed < (b + c) * 0.5f) break;
        candidate = a;
        b = c;
    }
    return candidate;
}

float AnimationBank::getMaxSpeed(int variant) const {
    const uint32_t bit = variant < 0 ? 0xffffffffu : variantBit(variant);
    // The first match from the back is the fastest; it is negative if the variant only has clips
    // moving backwards.
    for (auto it = m_moving.rbegin(); it != m_moving.rend(); ++it)
        if ((*it)->variants & bit) return (*it)->speed;
    return 0.f;
}

void AnimationBank::measureAction(Action* action, const char* rootBone) const {
    const Animation* anim = action->animation;
    if (!rootBone || !anim) return;
    const int n = anim->getFrameCount();
    if (n == 0) return;
    const int k = anim->findKeySet(rootBone);
    if (k < 0) return;
    vec3 end;
    Quaternion endRotation;
    anim->getPosition(k, 0.f, 0, action->startPosition);
    anim->getPosition(k, (float)n, n, end);
    anim->getRotation(k, 0.f, 0, action->startRotation);
    anim->getRotation(k, (float)n, n, endRotation);
    action->displacement = end - action->startPosition;
    // Multiplying the start rotation by this delta on the left gives the end rotation.
    action->rotationDelta = endRotation * action->startRotation.conjugate();
    // Moving 4 units forward over 60 frames at rate 30 gives 2 units per second; movement against
    // the forward axis gives a negative speed.
    action->speed = anim->getRate() * m_forward.dot(action->displacement) / (float)n;
}

bool AnimationBank::isStraightLoop(const Animation* animation) const {
    if (!animation || animation->getFrameCount() == 0 || !m_rootBone) return false;
    const int root = animation->findKeySet(m_rootBone);
    if (root < 0) return false;
    const float m = (float)((int64_t)animation->getFrameCount() + 1); // INT_MAX frames and one more
    vec3 start, end;
    animation->getPosition(root, 0.f, 0, start);
    animation->getPosition(root, m, 0, end);
    // Also keeps a zero vector out of the normalisation below.
    if (start == end) return false;
    // The absolute value accepts backward movement too; with a unit forward axis, 0.999 allows
    // about 2.6 degrees of deviation.
    if (fabsf(m_forward.dot((start - end).normalised())) < 0.999f) return false;
    for (int i = 0; i < animation->getKeySetCount(); ++i) {
        if (i == root) continue;
        Quaternion a, b;
        animation->getRotation(i, 0.f, 0, a);
        animation->getRotation(i, m, 0, b);
        // For unit quaternions the dot product is the cosine of half the angle between them, so
        // this tolerates roughly 5 degrees.
        if (fabsf(a.dot(b) - 1.f) > 0.001f) return false;
    }
    return true;
}

// The animation must not be null; one without key sets scores 1.
float loopSimilarity(const Animation* animation) {
    float product = 1.f;
    const float last = (float)animation->getFrameCount();
    for (int i = 0; i < animation->getKeySetCount(); ++i) {
        Quaternion a, b;
        animation->getRotation(i, 0.f, 0, a);
        animation->getRotation(i, last, 0, b);
        // Normalising keeps quaternion length out of the score. Mismatches compound: two key sets
        // at 0.9 give 0.81.
        product *= normalised(a).dot(normalised(b));
    }
    return product;
}

} // namespace base
