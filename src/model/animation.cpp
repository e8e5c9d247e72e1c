#include "model/animation.h"
#include "model/skeleton.h"
#include "thread.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace base {

Quaternion animationSlerp(const Quaternion& a, const Quaternion& b, float t) {
    // acos of a dot product rounded past +-1 is NaN, which fails the test below
    // and takes the linear weights as intended.
    const float angle = acosf(a.dot(b));
    const float s = sinf(angle);
    float wa, wb;
    if (s > 0.001f) {
        wa = sinf((1.f - t) * angle) / s;
        wb = sinf(t * angle) / s;
    } else {
        wa = 1.f - t;
        wb = t;
    }
    return Quaternion(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

namespace {

inline Quaternion interpolate(const Quaternion& a, const Quaternion& b, float t) { return animationSlerp(a, b, t); }
inline vec3 interpolate(const vec3& a, const vec3& b, float t) { return animationLerp(a, b, t); }

template<class Key, class Value>
int sampleKeys(const std::vector<Key>& keys, int hint, Value& out, const Value& def, float frame) {
    const int n = (int)keys.size();
    if (n == 0) {
        out = def;
        return 0;
    }
    if (n == 1) {
        out = keys[0].value;
        return 0;
    }
    if (hint > n) hint = n;
    if (hint < 0) hint = 0;
    const Key* k = keys.data();
    if ((hint < n && frame > (float)k[hint].frame) || (hint > 0 && frame < (float)k[hint - 1].frame)) {
        if (frame >= (float)k[n - 1].frame)
            hint = n;
        else
            hint =
                (int)(std::upper_bound(k, k + n, frame, [](float f, const Key& key) { return f < (float)key.frame; }) -
                      k);
    }
    if (hint == 0)
        out = k[0].value;
    else if (hint == n)
        out = k[n - 1].value;
    else {
        const Key& a = k[hint - 1];
        const Key& b = k[hint];
        // The frames' difference in 64 bits: keys near the two ends of the
        // int range lie more than INT_MAX frames apart
        const float t = (frame - (float)a.frame) / (float)((int64_t)b.frame - a.frame);
        out = interpolate(a.value, b.value, t);
    }
    return hint;
}

template<class Key, class Value> void setKey(std::vector<Key>& keys, int frame, const Value& value) {
    Key* key;
    if (keys.empty() || keys.back().frame < frame) {
        key = &keys.emplace_back();
    } else {
        auto it = std::lower_bound(keys.begin(), keys.end(), frame, [](const Key& k, int f) { return k.frame < f; });
        if (it->frame != frame) it = keys.insert(it, Key());
        key = &*it;
    }
    key->frame = frame;
    key->value = value;
}

template<class Key> bool removeKey(std::vector<Key>& keys, int frame) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it->frame == frame) {
            keys.erase(it);
            return true;
        }
    }
    return false;
}

// Frames from first on, counted from 0: a clip across the whole int range
// holds more frames than an int can count, and its last ones are counted
// as INT_MAX
int clipFrame(int frame, int first) { return saturatedInt((int64_t)frame - first); }

// Copies the keys of frames first..last into dst, shifted to start at 0. The
// clip's ends get keys sampled from the source unless a key lies exactly there,
// so the extract moves exactly as the source does over the range.

template<class Key, class Value>
void extractKeys(const std::vector<Key>& src, std::vector<Key>& dst, int first, int last, const Value& def) {
    Value v;
    if (src.size() < 2) {
        sampleKeys(src, 0, v, def, (float)first);
        dst.push_back(Key{0, v});
        return;
    }
    auto begin = std::lower_bound(src.begin(), src.end(), first, [](const Key& k, int f) { return k.frame < f; });
    auto end = std::upper_bound(begin, src.end(), last, [](int f, const Key& k) { return f < k.frame; });
    if (begin == end || begin->frame != first) {
        sampleKeys(src, 0, v, def, (float)first);
        dst.push_back(Key{0, v});
    }
    // Keys past INT_MAX frames from the start all fall on the last frame a
    // clip can count: the last of them is kept
    const auto put = [&dst, first](int frame, const Value& value) {
        const int at = clipFrame(frame, first);
        if (!dst.empty() && dst.back().frame == at)
            dst.back().value = value;
        else
            dst.push_back(Key{at, value});
    };
    for (auto it = begin; it != end; ++it) put(it->frame, it->value);
    if (last != first && (begin == end || (end - 1)->frame != last)) {
        sampleKeys(src, 0, v, def, (float)last);
        put(last, v);
    }
}

Mutex& boneMapLock() {
    static Mutex lock;
    return lock;
}

char* copyName(const char* name) {
    if (!name) name = "";
    const size_t n = strlen(name) + 1;
    char* copy = new char[n];
    memcpy(copy, name, n);
    return copy;
}

} // namespace

Animation::Animation() = default;

Animation::~Animation() {
    for (KeySet* set : m_keySets) {
        delete[] set->name;
        delete set;
    }
    for (BoneMapEntry* e = m_boneMaps.load(); e;) {
        BoneMapEntry* next = e->next;
        delete[] e->map;
        delete e;
        e = next;
    }
    delete[] m_name;
}

void Animation::setName(const char* name) {
    delete[] m_name;
    m_name = name && name[0] ? copyName(name) : nullptr;
}

int Animation::findKeySet(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_keySets.size(); ++i)
        if (strcmp(m_keySets[i]->name, name) == 0) return (int)i;
    return -1;
}

int Animation::addKeySet(const char* name) {
    KeySet* set = new KeySet;
    set->name = copyName(name);
    m_keySets.push_back(set);
    return (int)m_keySets.size() - 1;
}

void Animation::setRotationKey(int keySet, int frame, const Quaternion& value) {
    setKey(m_keySets[keySet]->rotation, frame, value);
    if (frame > m_frameCount) m_frameCount = frame;
}

void Animation::setPositionKey(int keySet, int frame, const vec3& value) {
    setKey(m_keySets[keySet]->position, frame, value);
    if (frame > m_frameCount) m_frameCount = frame;
}

void Animation::setScaleKey(int keySet, int frame, const vec3& value) {
    setKey(m_keySets[keySet]->scale, frame, value);
    if (frame > m_frameCount) m_frameCount = frame;
}

bool Animation::removeRotationKey(int keySet, int frame) {
    return keySet >= 0 && keySet < getKeySetCount() && removeKey(m_keySets[keySet]->rotation, frame);
}

bool Animation::removePositionKey(int keySet, int frame) {
    return keySet >= 0 && keySet < getKeySetCount() && removeKey(m_keySets[keySet]->position, frame);
}

bool Animation::removeScaleKey(int keySet, int frame) {
    return keySet >= 0 && keySet < getKeySetCount() && removeKey(m_keySets[keySet]->scale, frame);
}

int Animation::getRotation(int keySet, float frame, int hint, Quaternion& out) const {
    return sampleKeys(m_keySets[keySet]->rotation, hint, out, Quaternion(), frame);
}

int Animation::getPosition(int keySet, float frame, int hint, vec3& out) const {
    return sampleKeys(m_keySets[keySet]->position, hint, out, vec3(0.f), frame);
}

int Animation::getScale(int keySet, float frame, int hint, vec3& out) const {
    return sampleKeys(m_keySets[keySet]->scale, hint, out, vec3(1.f), frame);
}

const uint8_t* Animation::getBoneMap(const Skeleton* skeleton) const {
    const uint32_t key = skeleton->getCacheKey();
    const int size = skeleton->getBoneCount();
    // A key alone could match a map built for another bone count.
    auto find = [&](BoneMapEntry* e) -> const uint8_t* {
        for (; e; e = e->next)
            if (e->key == key && e->size == size) return e->map;
        return nullptr;
    };
    if (const uint8_t* map = find(m_boneMaps.load(std::memory_order_acquire))) return map;

    MutexLock guard(boneMapLock());
    BoneMapEntry* head = m_boneMaps.load(std::memory_order_acquire);
    if (const uint8_t* map = find(head)) return map; // another thread built it meanwhile
    uint8_t* map = new uint8_t[size > 0 ? size : 1];
    for (int i = 0; i < size; ++i) {
        // Key sets past the last one a byte can name stay unmapped rather than
        // wrapping onto the wrong set.
        const int k = findKeySet(skeleton->getBone(i)->getName());
        map[i] = k < 0 || k >= NO_KEYS ? NO_KEYS : (uint8_t)k;
    }
    m_boneMaps.store(new BoneMapEntry{map, size, key, head}, std::memory_order_release);
    return map;
}

Animation* Animation::extract(int first, int last) const {
    if (last < first) last = first;
    Animation* a = new Animation;
    a->m_frameCount = clipFrame(last, first);
    a->m_rate = m_rate;
    for (const KeySet* src : m_keySets) {
        KeySet* dst = a->m_keySets[a->addKeySet(src->name)];
        extractKeys(src->rotation, dst->rotation, first, last, Quaternion());
        extractKeys(src->position, dst->position, first, last, vec3(0.f));
        extractKeys(src->scale, dst->scale, first, last, vec3(1.f));
    }
    return a;
}

} // namespace base
