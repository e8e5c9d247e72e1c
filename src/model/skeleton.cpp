/*
 * Turns per-bone pose offsets into skinning matrices, measured against a rest pose that a skeleton
 * shares with its copies. Bones are added parent first, and bake, called directly or by the first
 * method that needs a rest pose, records them as the reference. Pose changes then come from the
 * bone setters or from applyAnimation and only lower a bone's state; update walks the bones in
 * index order and rebuilds the changed ones and those below them. The mark array is scratch space
 * for both applyAnimation and update, each of which clears it first, so it carries nothing from
 * one call to the next.
 */
#include "model/skeleton.h"
#include "model/animation.h"
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace base {

namespace {

// Keys identify rest poses (and unbaked skeletons) to the animations' bone-map
// caches. They come from a counter rather than an address, which a later rest
// pose could reuse.
uint32_t newCacheKey() {
    static std::atomic<uint32_t> next{1};
    // Relaxed order is enough: callers need distinct numbers, and no other data is published
    // through the counter.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// out = a * b for matrices whose last row is (0, 0, 0, 1); out must not alias.
inline void multiplyAffine(Matrix& out, const Matrix& a, const Matrix& b) {
    // Each column of b is treated as a direction, which leaves out the translation of a; that is
    // added afterwards to the last column alone. Translations of 5 in a and 2 in b give 2 in the
    // loop and 7 after it.
    const float* x = a.m;
    const float* y = b.m;
    float* r = out.m;
    for (int c = 0; c < 4; ++c) {
        const float b0 = y[c * 4], b1 = y[c * 4 + 1], b2 = y[c * 4 + 2];
        r[c * 4 + 0] = x[0] * b0 + x[4] * b1 + x[8] * b2;
        r[c * 4 + 1] = x[1] * b0 + x[5] * b1 + x[9] * b2;
        r[c * 4 + 2] = x[2] * b0 + x[6] * b1 + x[10] * b2;
        r[c * 4 + 3] = 0.f;
    }
    r[12] += x[12];
    r[13] += x[13];
    r[14] += x[14];
    r[15] = 1.f;
}

// Inverse of the upper 3x3; false when it is singular.
bool invert3x3(const Matrix& m, float out[9]) {
    // The inverse is the transposed cofactor matrix over the determinant. The first three
    // cofactors belong to the top row, so they serve both for the determinant and as the first
    // column of the result.
    const float* a = m.m;
    // Column-major: element (row, col) = a[col * 4 + row].
    const float c00 = a[5] * a[10] - a[9] * a[6];
    const float c01 = a[9] * a[2] - a[1] * a[10];
    const float c02 = a[1] * a[6] - a[5] * a[2];
    const float det = a[0] * c00 + a[4] * c01 + a[8] * c02;
    // Rejects infinite and NaN determinants as well as zero, and leaves out unwritten, so callers
    // must supply their own fallback.
    if (det == 0.f || !std::isfinite(det)) return false;
    const float k = 1.f / det;
    // out is column-major 3x3: out[col * 3 + row].
    out[0] = c00 * k;
    out[1] = c01 * k;
    out[2] = c02 * k;
    out[3] = (a[8] * a[6] - a[4] * a[10]) * k;
    out[4] = (a[0] * a[10] - a[8] * a[2]) * k;
    out[5] = (a[4] * a[2] - a[0] * a[6]) * k;
    out[6] = (a[4] * a[9] - a[8] * a[5]) * k;
    out[7] = (a[8] * a[1] - a[0] * a[9]) * k;
    out[8] = (a[0] * a[5] - a[4] * a[1]) * k;
    return true;
}

// Full inverse of an affine matrix, so that scaled bind poses are undone too.
Matrix inverseAffine(const Matrix& m) {
    float i[9];
    // A bind pose with a zero scale on some axis has no true inverse; the rigid one stands in so
    // that baking still completes.
    if (!invert3x3(m, i)) return m.inverseRigid();
    // Starts as the identity, so the last row, which is not written below, is already (0, 0, 0,
    // 1).
    Matrix r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r.m[c * 4 + row] = i[c * 3 + row];
    const vec3 t = m.getTranslation();
    // The translation is minus the inverted 3x3 times t. With a scale of 2 and a translation of 6
    // it is -0.5 * 6 = -3, so the point 10 goes back to 0.5 * 10 - 3 = 2.
    r.m[12] = -(i[0] * t.x + i[3] * t.y + i[6] * t.z);
    r.m[13] = -(i[1] * t.x + i[4] * t.y + i[7] * t.z);
    r.m[14] = -(i[2] * t.x + i[5] * t.y + i[8] * t.z);
    return r;
}

// Stands in for the rest matrix of a bone without a rest pose. Being a static, it can be bound by
// reference just like a stored rest matrix.
const Matrix& identity() {
    static const Matrix m;
    return m;
}

char* copyBoneName(const char* name) {
    // Null and empty names are both stored as null, so findBone passes over unnamed bones. The
    // copy belongs to the bone, whose destructor frees it.
    if (!name || !name[0]) return nullptr;
    const size_t n = strlen(name) + 1;
    char* copy = new char[n];
    memcpy(copy, name, n);
    return copy;
}

// The skinning matrix: the absolute transform with its axes scaled, times the
// inverse bind matrix.
inline void buildSkinMatrix(Matrix& out, const Matrix& absolute, const vec3& scale, const Matrix& inverseBind) {
    // The scale goes on a copy because children multiply by the absolute transform and must find
    // it free of pose scale.
    Matrix scaled = absolute;
    scaled.scale(scale);
    multiplyAffine(out, scaled, inverseBind);
}

} // namespace

// ---------------------------------------------------------------------------

Bone::Bone() = default;

Bone::~Bone() { delete[] m_name; }

// The parent index of a bone outside any skeleton is 0, not -1, so the skeleton test is needed as
// well.
Bone* Bone::getParent() const { return m_parent >= 0 && m_skeleton ? m_skeleton->getBone(m_parent) : nullptr; }

// local = rest * rotation(orientation), translated to rest * position. The
// pose scale stays out of the local transform: update applies it.
void Bone::composeLocal(const Matrix& rest) {
    // Only the 3x3 parts are multiplied here; the translation is worked out separately below.
    Matrix r;
    m_orientation.toMatrix(r);
    const float* a = rest.m;
    float* l = m_local.m;
    for (int c = 0; c < 3; ++c) {
        const float b0 = r.m[c * 4], b1 = r.m[c * 4 + 1], b2 = r.m[c * 4 + 2];
        l[c * 4 + 0] = a[0] * b0 + a[4] * b1 + a[8] * b2;
        l[c * 4 + 1] = a[1] * b0 + a[5] * b1 + a[9] * b2;
        l[c * 4 + 2] = a[2] * b0 + a[6] * b1 + a[10] * b2;
        l[c * 4 + 3] = 0.f;
    }
    // The position is transformed as a point, so a zero offset lands exactly on the rest
    // translation. With an unrotated rest at (0, 2, 0), an offset of (0, 1, 0) gives (0, 3, 0).
    const vec3 t = rest * m_position;
    l[12] = t.x;
    l[13] = t.y;
    l[14] = t.z;
    l[15] = 1.f;
}

void Bone::synchronise() {
    // The mask drops UPDATED: a local transform set directly is still recorded as such after
    // update has run, and its offsets can be derived then.
    const int s = m_state & 7;
    if (s != POSE_CHANGED && s != LOCAL_CHANGED) return;
    // Does not bake: without a rest pose the offsets are simply taken relative to the identity.
    const Matrix& rest = m_skeleton && m_skeleton->hasRestPose() ? m_skeleton->getRestMatrix(m_index) : identity();
    if (s == LOCAL_CHANGED) {
        // The exact inverse of composeLocal: the offsets are taken relative to
        // the rest transform, not as absolute values.
        float inv[9];
        if (!invert3x3(rest, inv)) {
            // Indices 0, 4 and 8 are the diagonal, so a singular rest matrix is replaced by the
            // identity.
            for (int i = 0; i < 9; ++i) inv[i] = (i % 4 == 0) ? 1.f : 0.f;
        }
        const float* l = m_local.m;
        Matrix rel;
        for (int c = 0; c < 3; ++c) {
            for (int row = 0; row < 3; ++row) {
                // Inverse rest times local leaves the rotation and scale that the pose adds to the
                // rest.
                rel.m[c * 4 + row] = inv[row] * l[c * 4] + inv[3 + row] * l[c * 4 + 1] + inv[6 + row] * l[c * 4 + 2];
            }
        }
        vec3 scale;
        for (int c = 0; c < 3; ++c) {
            // A column's length is the scale of that axis: (0, 2, 0) gives a scale of 2 and the
            // unit column (0, 1, 0). A zero column is left alone to avoid dividing by zero.
            const float len = vec3(rel.m + c * 4).length();
            scale[c] = len;
            if (len != 0.f)
                for (int row = 0; row < 3; ++row) rel.m[c * 4 + row] /= len;
        }
        // Undoes rest * position: subtract the rest translation first, then apply the inverted
        // 3x3.
        const vec3 d = m_local.getTranslation() - rest.getTranslation();
        m_position = vec3(inv[0] * d.x + inv[3] * d.y + inv[6] * d.z, inv[1] * d.x + inv[4] * d.y + inv[7] * d.z,
                          inv[2] * d.x + inv[5] * d.y + inv[8] * d.z);
        m_scale = scale;
        m_orientation.fromMatrix(rel).normalise();
    }
    // Recomposing after a direct local transform drops any scale it carried,
    // which now lives in the pose scale, so update does not apply it twice.
    composeLocal(rest);
    // Assigned without UPDATED, so the next update rebuilds this bone and its descendants.
    m_state = SYNCHRONISED;
}

// ---------------------------------------------------------------------------

Skeleton::Skeleton() : m_key(newCacheKey()) {}

// Deep copy of the bones, but the rest pose is shared by raising its reference count, which also
// gives both skeletons the same cache key. Key hints only speed up sampling, so they restart at 0.
Skeleton::Skeleton(const Skeleton& o)
    : m_count(o.m_count), m_hints(o.m_hints.size(), 0), m_marks(o.m_marks.size(), 0), m_rest(o.m_rest),
      m_key(newCacheKey()) {
    m_bones.resize(m_count);
    for (int i = 0; i < m_count; ++i) {
        const Bone* s = o.m_bones[i];
        Bone* b = new Bone;
        b->m_skeleton = this;
        b->m_index = s->m_index;
        b->m_parent = s->m_parent;
        b->m_name = copyBoneName(s->m_name);
        b->m_length = s->m_length;
        b->m_mode = s->m_mode;
        // The UPDATED flag comes along, so update may skip such bones in the copy; that is why the
        // skinning matrices are copied too.
        b->m_state = s->m_state;
        b->m_local = s->m_local;
        b->m_absolute = s->m_absolute;
        b->m_position = s->m_position;
        b->m_scale = s->m_scale;
        b->m_accumulatedScale = s->m_accumulatedScale;
        b->m_orientation = s->m_orientation;
        m_bones[i] = b;
    }
    if (o.m_matrices) {
        m_matrices = new Matrix[m_count];
        memcpy((void*)m_matrices, o.m_matrices, sizeof(Matrix) * m_count);
    }
    if (m_rest) ++m_rest->references;
}

Skeleton::~Skeleton() {
    // The skeleton owns its bones: pointers obtained from addBone or getBone end with it.
    for (Bone* b : m_bones) delete b;
    delete[] m_matrices;
    releaseRestBlock();
}

Bone* Skeleton::addBone(Bone* parent, const char* name, const float* matrix, float length) {
    if (parent && parent->m_skeleton != this) {
        printf("Warning: Parent '%s' for bone '%s' is invalid\n", parent->getName(), name ? name : "");
        parent = nullptr;
    }
    // Three hints per bone, for rotation, position and scale, and one mark per bone.
    m_hints.resize((size_t)(m_count + 1) * 3, 0);
    m_marks.resize(m_count + 1, 0);
    delete[] m_matrices;
    m_matrices = nullptr;

    Bone* b = new Bone;
    b->m_skeleton = this;
    b->m_index = (unsigned)m_count;
    // The parent is already in this skeleton, so its index is lower than the new one. Every loop
    // that reads a parent's result before its child's depends on this order.
    b->m_parent = parent ? (int)parent->m_index : -1;
    b->m_length = length;
    b->m_name = copyBoneName(name);
    if (matrix) b->m_local = Matrix(matrix);
    // Gives the bone an absolute transform before the first update; pose scales are not applied
    // here.
    if (parent)
        multiplyAffine(b->m_absolute, parent->m_absolute, b->m_local);
    else
        b->m_absolute = b->m_local;
    m_bones.push_back(b);

    // The arrays of the rest block have no entry for the new bone. The next bake takes the local
    // transforms as they stand at that moment.
    releaseRestBlock();
    ++m_count;
    return b;
}

void Skeleton::bake() {
    // Only this skeleton lets go of the old block; copies that share it keep their rest pose and
    // key.
    releaseRestBlock();
    RestPose* r = new RestPose;
    r->references = 1;
    r->count = m_count;
    r->key = newCacheKey();
    r->local = new Matrix[m_count];
    r->orientation = new Quaternion[m_count];
    r->scale = new vec3[m_count];
    r->inverseBind = new Matrix[m_count];

    // The bind pose is what update makes of the rest pose, scales included, so
    // that the skinning matrices are identities at rest.
    std::vector<Matrix> absolute(m_count);
    std::vector<vec3> accumulated(m_count);
    for (int i = 0; i < m_count; ++i) {
        const Bone* b = m_bones[i];
        r->local[i] = b->m_local;
        r->orientation[i] = b->m_orientation;
        r->scale[i] = b->m_scale;

        // The same steps as in update, which must stay in line with these or the skinning matrices
        // stop being identities at rest.
        Matrix local = b->m_local;
        const vec3 parentScale = b->m_parent >= 0 ? accumulated[b->m_parent] : vec3(1.f);
        local.m[12] *= parentScale.x;
        local.m[13] *= parentScale.y;
        local.m[14] *= parentScale.z;
        if (b->m_parent >= 0)
            multiplyAffine(absolute[i], absolute[b->m_parent], local);
        else
            absolute[i] = local;
        // Scales multiply down the chain axis by axis: a parent at 2 and a child at 1.5 accumulate
        // to 3.
        accumulated[i] = parentScale * b->m_scale;
        Matrix bind = absolute[i];
        bind.scale(accumulated[i]);
        r->inverseBind[i] = inverseAffine(bind);
    }
    m_rest = r;
}

// Drops this skeleton's reference, and the last holder frees the arrays. Does nothing without a
// rest pose, so repeated calls are harmless.
void Skeleton::releaseRestBlock() {
    if (!m_rest) return;
    if (--m_rest->references == 0) {
        delete[] m_rest->local;
        delete[] m_rest->orientation;
        delete[] m_rest->scale;
        delete[] m_rest->inverseBind;
        delete m_rest;
    }
    m_rest = nullptr;
}

// Linear search; among bones with the same name the one with the lowest index is returned.
int Skeleton::findBone(const char* name) const {
    if (!name || !name[0]) return -1;
    for (int i = 0; i < m_count; ++i)
        if (m_bones[i]->m_name && strcmp(m_bones[i]->m_name, name) == 0) return i;
    return -1;
}

void Skeleton::setMode(unsigned mode) {
    for (Bone* b : m_bones) b->m_mode = mode;
}

void Skeleton::resetBone(int index) {
    // If nothing was baked yet, this makes the current local transforms the rest pose, and the
    // bone returns to those. The index is not checked.
    ensureRestPose();
    Bone* b = m_bones[index];
    if (b->m_mode == Bone::FIXED || b->m_mode == Bone::CONTROLLED) return;
    b->m_local = m_rest->local[index];
    b->m_scale = m_rest->scale[index];
    b->m_orientation = m_rest->orientation[index];
    // The position is an offset from rest, so rest is zero rather than the rest translation.
    b->m_position = vec3(0.f);
    b->m_state = Bone::SYNCHRONISED;
}

void Skeleton::resetPose() {
    ensureRestPose();
    for (int i = 0; i < m_count; ++i) {
        Bone* b = m_bones[i];
        if (b->m_mode == Bone::FIXED || b->m_mode == Bone::CONTROLLED) continue;
        b->m_local = m_rest->local[i];
        b->m_scale = m_rest->scale[i];
        b->m_orientation = m_rest->orientation[i];
        b->m_position = vec3(0.f);
        // Leaves out UPDATED, so the matrices follow at the next update.
        b->m_state = Bone::SYNCHRONISED;
    }
}

int Skeleton::applyAnimation(const Animation* animation, float frame, int start, int mode, float weight,
                             const uint8_t* boneMap) {
    // Blending or adding at weight 0 changes nothing. Replacing at weight 0 does: it puts the
    // bones in their rest pose, so it goes on.
    if (!animation || m_count == 0 || (weight == 0.f && mode > 0)) return 0;
    ensureRestPose();
    if (!boneMap) boneMap = animation->getBoneMap(this);

    // Marks: 1 inside the start bone's subtree (or everywhere for a negative
    // start), 2 below a barrier bone. Replace-mode bones need exactly 1.
    uint8_t* marks = m_marks.data();
    memset(marks, 0, m_marks.size());
    int count = 0;
    // Descendants have higher indices than their ancestors, so nothing before the start bone can
    // lie in its subtree.
    for (int i = start > 0 ? start : 0; i < m_count; ++i) {
        Bone* b = m_bones[i];
        uint8_t mark = (i == start || start < 0) ? 1 : 0;
        // Marks pass down by OR. For start 2 with a barrier 3 below it and a bone 4 below that,
        // the marks are 1, 2 and 2: bone 4 moves if it is BLENDED but not if it is ANIMATED.
        if (b->m_parent >= 0) mark |= marks[b->m_parent];
        marks[i] = mark;
        bool apply;
        switch (b->m_mode) {
        case Bone::ANIMATED:
            apply = mark == 1;
            break;
        case Bone::BLENDED:
            apply = mark != 0;
            break;
        case Bone::BARRIER:
            // A barrier chosen as the start keeps mark 1 and so lets the clip into its subtree.
            // The barrier itself is still turned down by applyToBone and not counted.
            apply = i == start;
            if (!apply) marks[i] = 2;
            break;
        default:
            apply = false;
            break;
        }
        // Bones without keys in the clip keep their current pose.
        if (apply && boneMap[i] != Animation::NO_KEYS && applyToBone(b, animation, boneMap[i], frame, mode, weight))
            ++count;
    }
    return count;
}

// Samples the clip, weights the result, then adds the current pose in mode 2. The bone must belong
// to this skeleton, since its index selects the hints and the rest values.
bool Skeleton::applyToBone(Bone* bone, const Animation* animation, int keySet, float frame, int mode, float weight) {
    if (bone->m_mode != Bone::ANIMATED && bone->m_mode != Bone::BLENDED) return false;
    ensureRestPose();

    // The hints make sampling a clip frame after frame start at the right key.
    uint16_t* hint = &m_hints[bone->m_index * 3];
    Quaternion r;
    vec3 p, s;
    int h = animation->getRotation(keySet, frame, hint[0], r);
    // A key number that does not fit the 16-bit hint is replaced by 0.
    hint[0] = (uint16_t)(h < 0xffff ? h : 0);
    h = animation->getPosition(keySet, frame, hint[1], p);
    hint[1] = (uint16_t)(h < 0xffff ? h : 0);
    h = animation->getScale(keySet, frame, hint[2], s);
    hint[2] = (uint16_t)(h < 0xffff ? h : 0);

    if (weight != 1.f) {
        if (mode == 1) {
            // Blending starts from the pose offsets, which are out of date after a direct local
            // transform until they are derived from it.
            if ((bone->m_state & 7) == Bone::LOCAL_CHANGED) bone->synchronise();
            r = animationSlerp(bone->m_orientation, r, weight);
            p = animationLerp(bone->m_position, p, weight);
            s = animationLerp(bone->m_scale, s, weight);
        } else {
            // q and -q are the same rotation; this picks the one with w not negative before
            // blending from the rest orientation.
            if (r.w < 0.f) r = Quaternion(-r.w, -r.x, -r.y, -r.z);
            r = animationSlerp(m_rest->orientation[bone->m_index], r, weight);
            s = animationLerp(m_rest->scale[bone->m_index], s, weight);
            // The rest offset is zero, so blending from it is a plain product: 4 at weight 0.25
            // gives 1.
            p *= weight;
        }
    }
    if (mode == 2) {
        if ((bone->m_state & 7) == Bone::LOCAL_CHANGED) bone->synchronise();
        // Orientations and scales combine by multiplication, positions by addition: a current
        // scale of 2 and a clip scale of 1.5 give 3.
        r = bone->m_orientation * r;
        p += bone->m_position;
        s *= bone->m_scale;
    }
    bone->m_orientation = r;
    bone->m_position = p;
    bone->m_scale = s;
    bone->m_state = Bone::POSE_CHANGED;
    return true;
}

bool Skeleton::update() {
    if (m_count == 0) return false;
    ensureRestPose();
    uint8_t* marks = m_marks.data();
    // Here a mark means that the bone was rebuilt in this pass, so its children must follow.
    memset(marks, 0, m_marks.size());
    if (!m_matrices) m_matrices = new Matrix[m_count];

    bool result = false;
    for (int i = 0; i < m_count; ++i) {
        Bone* b = m_bones[i];
        const int parent = b->m_parent;
        if (b->m_mode != Bone::CONTROLLED) {
            // The setters store a state without UPDATED, which makes it less than 8. An absolute
            // transform set on a bone that is not CONTROLLED also gets here and is overwritten
            // from the local transform.
            if (b->m_state < Bone::UPDATED || (parent >= 0 && marks[parent])) {
                marks[i] = 1;
                if (b->m_state == Bone::POSE_CHANGED) {
                    b->composeLocal(m_rest->local[i]);
                    b->m_state = Bone::SYNCHRONISED;
                }
                const vec3 parentScale = parent >= 0 ? m_bones[parent]->m_accumulatedScale : vec3(1.f);
                b->m_accumulatedScale = parentScale * b->m_scale;
                if (parent >= 0) {
                    Matrix local = b->m_local;
                    // The parent's absolute transform holds no pose scale, so the child's offset
                    // is stretched here: under a parent scale of 2, an offset of 3 becomes 6.
                    local.m[12] *= parentScale.x;
                    local.m[13] *= parentScale.y;
                    local.m[14] *= parentScale.z;
                    multiplyAffine(b->m_absolute, m_bones[parent]->m_absolute, local);
                } else {
                    b->m_absolute = b->m_local;
                }
                buildSkinMatrix(m_matrices[i], b->m_absolute, b->m_accumulatedScale, m_rest->inverseBind[i]);
                result = true;
            }
        } else if (b->m_state == Bone::ABSOLUTE_CHANGED) {
            marks[i] = 1;
            buildSkinMatrix(m_matrices[i], b->m_absolute, b->m_accumulatedScale, m_rest->inverseBind[i]);
            result = true;
        }
        // ORed in rather than assigned, so the low bits still tell synchronise which
        // representation was changed last.
        b->m_state |= Bone::UPDATED;
    }
    return result;
}

} // namespace base
