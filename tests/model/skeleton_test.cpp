#include "output.h"
#include "animation_helpers.h"
#include "model/animation.h"
#include "model/skeleton.h"
#include <memory>
#include <set>
#include <vector>

using base::Animation;
using base::Bone;
using base::Skeleton;

namespace {

struct BoneSpec {
    int parent;
    const char* name;
    Matrix local;
    unsigned mode = 0;
};

std::unique_ptr<Skeleton> build(const std::vector<BoneSpec>& bones) {
    auto s = std::make_unique<Skeleton>();
    for (const BoneSpec& b : bones) {
        Bone* bone = s->addBone(b.parent >= 0 ? s->getBone(b.parent) : nullptr, b.name, b.local.m);
        bone->setMode(b.mode);
    }
    return s;
}

// A clip holding one rotation key per named bone.
std::unique_ptr<Animation> rotationClip(const std::vector<const char*>& names, const Quaternion& q) {
    auto a = std::make_unique<Animation>();
    for (const char* n : names) a->setRotationKey(a->addKeySet(n), 0, q);
    return a;
}

testing::AssertionResult allIdentity(const Skeleton& s, float eps = 1e-5f) {
    const Matrix* m = s.getMatrices();
    if (!m) return testing::AssertionFailure() << "no skinning matrices";
    for (int i = 0; i < s.getBoneCount(); ++i)
        if (!near(m[i], Matrix(), eps)) return testing::AssertionFailure() << "bone " << i << ": " << m[i];
    return testing::AssertionSuccess();
}

} // namespace

// At rest every skinning matrix must be the identity, or a skinned mesh is
// drawn distorted before any animation plays; that includes bones whose local
// matrices or pose scales carry a scale.
TEST(Skeleton, RestPoseSkinsToIdentity) {
    struct Case {
        const char* what;
        std::vector<BoneSpec> bones;
        std::vector<vec3> poseScale; // set before baking; empty for none
    };
    const Quaternion r1 = axisAngle(0, 0, 1, 35), r2 = axisAngle(1, 1, 0, -70), r3 = axisAngle(0, 1, 0, 120);
    const std::vector<BoneSpec> rigid = {{-1, "root", transform(r1, vec3(0, 1, 0))},
                                         {0, "spine", transform(r2, vec3(0, 2, 0))},
                                         {1, "head", transform(r3, vec3(0.5f, 1, 0))},
                                         {0, "leg", transform(r3, vec3(1, -1, 0))}};
    const std::vector<BoneSpec> scaled = {{-1, "root", transform(r1, vec3(0, 1, 0), vec3(2))},
                                          {0, "spine", transform(r2, vec3(0, 2, 0), vec3(1, 3, 0.5f))},
                                          {1, "head", transform(r3, vec3(0.5f, 1, 0))},
                                          {0, "leg", transform(r3, vec3(1, -1, 0), vec3(0.25f))}};
    const Case cases[] = {
        {"rigid bones", rigid, {}},
        {"scaled local matrices", scaled, {}},
        {"pose scales", rigid, {vec3(2), vec3(1), vec3(1, 0.5f, 3), vec3(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = build(c.bones);
        for (size_t i = 0; i < c.poseScale.size(); ++i) s->getBone((int)i)->setScale(c.poseScale[i]);
        s->bake();
        s->resetPose();
        EXPECT_TRUE(s->update());
        EXPECT_TRUE(allIdentity(*s, 2e-5f));

        // A clip that adds nothing recomposes every local transform from the
        // pose offsets, which must give the rest transforms back.
        auto clip = rotationClip({"root", "spine", "head", "leg"}, Quaternion());
        s->resetPose();
        EXPECT_EQ(s->applyAnimation(clip.get(), 0, -1, 2, 1.f), 4);
        s->update();
        EXPECT_TRUE(allIdentity(*s, 2e-5f));
    }
}

// A posed parent carries its children and scales the offsets below it.
TEST(Skeleton, PoseMovesSkinnedPoints) {
    auto s =
        build({{-1, "root", transform(Quaternion(), vec3(0.f))}, {0, "child", transform(Quaternion(), vec3(0, 1, 0))}});
    s->bake();
    struct Case {
        const char* what;
        Quaternion rotation;
        vec3 scale;
        vec3 point;    // in the bind pose, skinned to the child
        vec3 expected; // after posing the root
    };
    const Case cases[] = {
        {"quarter turn", axisAngle(0, 0, 1, 90), vec3(1), vec3(0, 1.5f, 0), vec3(-1.5f, 0, 0)},
        {"uniform scale", Quaternion(), vec3(2), vec3(0, 1.5f, 0), vec3(0, 3, 0)},
        {"scale and turn", axisAngle(0, 0, 1, 90), vec3(2), vec3(1, 1, 0), vec3(-2, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->resetPose();
        s->getBone(0)->setOrientation(c.rotation);
        s->getBone(0)->setScale(c.scale);
        s->update();
        EXPECT_TRUE(near(s->getMatrices()[1] * c.point, c.expected, 1e-5f));
    }
}

// Which bones a clip reaches depends on each bone's mode, the start bone and
// the barrier bones (mode 2) between them.
TEST(Skeleton, ApplyReachesBonesByModeAndStart) {
    const Matrix id;
    //   0 root(0) -- 1 barrier(2) -- 2 under0(0)
    //             |               `- 3 under1(1)
    //             |- 4 side0(0) -- 6 side1(1)
    //             `- 5 fixed(3)
    auto s = build({{-1, "root", id, 0},
                    {0, "barrier", id, 2},
                    {1, "under0", id, 0},
                    {1, "under1", id, 1},
                    {0, "side0", id, 0},
                    {0, "fixed", id, 3},
                    {4, "side1", id, 1}});
    s->bake();
    const Quaternion q = axisAngle(1, 0, 0, 40);
    auto clip = rotationClip({"root", "barrier", "under0", "under1", "side0", "fixed", "side1"}, q);

    struct Case {
        int start;
        std::set<int> reached;
    };
    const Case cases[] = {
        {-1, {0, 3, 4, 6}},              // below the barrier only blend-mode bones are reached
        {0, {0, 3, 4, 6}},  {1, {2, 3}}, // from the barrier itself, its subtree but not the barrier
        {4, {4, 6}},        {2, {2}},    {6, {6}},
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(testing::Message() << "start " << c.start << " mode " << mode);
            s->resetPose();
            EXPECT_EQ(s->applyAnimation(clip.get(), 0, c.start, mode, 1.f), (int)c.reached.size());
            for (int i = 0; i < s->getBoneCount(); ++i) {
                const bool changed = c.reached.count(i) != 0;
                const int untouched = i == 5 ? Bone::NEW : Bone::SYNCHRONISED; // fixed bones are not even reset
                EXPECT_EQ(s->getBone(i)->getState(), changed ? Bone::POSE_CHANGED : untouched) << i;
                EXPECT_EQ(sameRotation(s->getBone(i)->getOrientation(), q), changed) << i;
            }
        }
    }

    // A map entry of 255 keeps the bone out without counting it.
    const uint8_t map[] = {0, 1, 2, 3, 255, 5, 6};
    s->resetPose();
    EXPECT_EQ(s->applyAnimation(clip.get(), 0, -1, 0, 1.f, map), 3);
    EXPECT_EQ(s->getBone(4)->getState(), Bone::SYNCHRONISED);
    EXPECT_EQ(s->getBone(6)->getState(), Bone::POSE_CHANGED);

    // Weight 0 resets the reached bones in replace mode and is a no-op otherwise.
    for (int i = 0; i < s->getBoneCount(); ++i) s->getBone(i)->setOrientation(axisAngle(0, 1, 0, 10));
    EXPECT_EQ(s->applyAnimation(clip.get(), 0, -1, 1, 0.f), 0);
    EXPECT_EQ(s->applyAnimation(clip.get(), 0, -1, 2, 0.f), 0);
    EXPECT_TRUE(sameRotation(s->getBone(0)->getOrientation(), axisAngle(0, 1, 0, 10)));
    EXPECT_EQ(s->applyAnimation(clip.get(), 0, -1, 0, 0.f), 4);
    EXPECT_TRUE(sameRotation(s->getBone(0)->getOrientation(), Quaternion()));
    EXPECT_TRUE(sameRotation(s->getBone(2)->getOrientation(), axisAngle(0, 1, 0, 10)));
}

// Replace starts from the rest pose, blend from the current pose, additive
// composes onto the current pose.
TEST(Skeleton, BlendModesCombineSampleWithPose) {
    auto s = build({{-1, "bone", transform(axisAngle(0, 1, 0, 30), vec3(1, 0, 0))}});
    s->bake();
    const Quaternion R = axisAngle(0, 0, 1, 90), Q0 = axisAngle(1, 0, 0, 30);
    const vec3 P(1, 2, 3), P0(0, 1, 0), S(2, 2, 2), S0(1, 1, 3);
    Animation clip;
    int k = clip.addKeySet("bone");
    clip.setRotationKey(k, 0, R);
    clip.setPositionKey(k, 0, P);
    clip.setScaleKey(k, 0, S);

    const Quaternion halfR = Quaternion().slerp(R, 0.5f);
    struct Case {
        int mode;
        float weight;
        Quaternion rotation;
        vec3 position, scale;
    };
    const Case cases[] = {
        {0, 1.f, R, P, S},
        {0, 0.5f, halfR, P * 0.5f, vec3(1.5f)},
        {1, 1.f, R, P, S},
        {1, 0.5f, Q0.slerp(R, 0.5f), (P0 + P) * 0.5f, (S0 + S) * 0.5f},
        {2, 1.f, Q0 * R, P0 + P, S0 * S},
        {2, 0.5f, Q0 * halfR, P0 + P * 0.5f, S0 * vec3(1.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " weight " << c.weight);
        s->resetPose();
        Bone* b = s->getBone(0);
        b->setOrientation(Q0);
        b->setPosition(P0);
        b->setScale(S0);
        EXPECT_EQ(s->applyAnimation(&clip, 0, -1, c.mode, c.weight), 1);
        EXPECT_TRUE(sameRotation(b->getOrientation(), c.rotation));
        EXPECT_TRUE(near(b->getPosition(), c.position));
        EXPECT_TRUE(near(b->getScale(), c.scale));
    }
}

// Synchronising a pose into a local transform and that transform back into a
// pose must give the same pose: offsets are relative to the rest transform.
TEST(Skeleton, SynchroniseRoundTrips) {
    const Matrix rest = transform(axisAngle(0, 1, 0, 40), vec3(1, 2, 3));
    auto s = build({{-1, "root", rest}, {0, "child", transform(Quaternion(), vec3(0, 1, 0))}});
    s->bake();
    Bone* b = s->getBone(0);
    const Quaternion Q = axisAngle(1, 0, 1, 25);
    const vec3 P(0.5f, -1, 2);

    // Pose -> local -> pose.
    s->resetPose();
    b->setOrientation(Q);
    b->setPosition(P);
    b->synchronise();
    EXPECT_EQ(b->getState(), Bone::SYNCHRONISED);
    const Matrix local = b->getLocalTransform();
    EXPECT_TRUE(near(local, transform(axisAngle(0, 1, 0, 40) * Q, rest * P)));
    b->setLocalTransform(local);
    b->synchronise();
    EXPECT_TRUE(sameRotation(b->getOrientation(), Q));
    EXPECT_TRUE(near(b->getPosition(), P));
    EXPECT_TRUE(near(b->getScale(), vec3(1)));

    // Local -> pose -> local.
    const Matrix m = transform(axisAngle(0, 0, 1, -60), vec3(4, 5, 6));
    b->setLocalTransform(m);
    b->synchronise();
    b->setOrientation(b->getOrientation()); // back to a pose change
    b->synchronise();
    EXPECT_TRUE(near(b->getLocalTransform(), m));

    // The rest transform set directly is a zero offset: blending it halfway
    // toward a rest-offset clip stays at rest.
    Animation clip;
    clip.setRotationKey(clip.addKeySet("root"), 0, Quaternion());
    b->setLocalTransform(rest);
    s->applyAnimation(&clip, 0, -1, 1, 0.5f);
    EXPECT_TRUE(sameRotation(b->getOrientation(), Quaternion()));
    EXPECT_TRUE(near(b->getPosition(), vec3(0.f)));

    // A scaled local transform is skinned the same whether it is used directly
    // or first synchronised into a pose scale.
    Skeleton direct(*s), synced(*s);
    const Matrix scaled = transform(axisAngle(0, 1, 0, 70), vec3(1, 2, 3), vec3(2));
    direct.getBone(0)->setLocalTransform(scaled);
    synced.getBone(0)->setLocalTransform(scaled);
    synced.getBone(0)->synchronise();
    EXPECT_TRUE(near(synced.getBone(0)->getScale(), vec3(2)));
    direct.update();
    synced.update();
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(near(direct.getMatrices()[i], synced.getMatrices()[i], 1e-5f)) << i;
}

TEST(Skeleton, UpdateRebuildsOnlyWhatChanged) {
    const Matrix id;
    auto s = build({{-1, "root", id}, {0, "a", transform(Quaternion(), vec3(0, 1, 0))}, {1, "b", id}, {0, "c", id}});
    s->bake();
    s->resetPose();
    EXPECT_TRUE(s->update());
    EXPECT_FALSE(s->update());

    // A moved parent drags its subtree along; its sibling is left alone.
    s->getBone(1)->move(vec3(1, 0, 0));
    EXPECT_TRUE(s->update());
    EXPECT_TRUE(near(s->getBone(2)->getAbsoluteTransform().getTranslation(), vec3(1, 1, 0)));
    EXPECT_FALSE(s->update());

    // A supplied absolute transform survives update only in mode 4.
    const Matrix supplied = transform(axisAngle(0, 0, 1, 90), vec3(5, 5, 5));
    s->getBone(3)->setMode(Bone::CONTROLLED);
    s->getBone(3)->setAbsoluteTransform(supplied, vec3(1));
    s->getBone(2)->setAbsoluteTransform(supplied, vec3(1));
    EXPECT_TRUE(s->update());
    EXPECT_TRUE(near(s->getBone(3)->getAbsoluteTransform(), supplied));
    EXPECT_TRUE(near(s->getMatrices()[3], supplied)); // its bind pose is the identity
    EXPECT_TRUE(near(s->getBone(2)->getAbsoluteTransform().getTranslation(), vec3(1, 1, 0)));
    EXPECT_FALSE(s->update());

    // Resetting leaves fixed and controlled bones as they are.
    s->getBone(2)->setMode(Bone::FIXED);
    s->getBone(2)->setPosition(vec3(7, 0, 0));
    s->resetPose();
    EXPECT_EQ(s->getBone(2)->getPosition(), vec3(7, 0, 0));
    EXPECT_EQ(s->getBone(1)->getPosition(), vec3(0.f));
    EXPECT_EQ(s->getBone(3)->getState(), Bone::ABSOLUTE_CHANGED | Bone::UPDATED);
}

TEST(Skeleton, CopiesShareTheRestPoseOnly) {
    auto source = build({{-1, "root", transform(Quaternion(), vec3(0, 1, 0))}, {0, "tip", Matrix()}});
    source->bake();
    source->resetPose();
    source->update();
    auto copy = std::make_unique<Skeleton>(*source);
    EXPECT_EQ(copy->getCacheKey(), source->getCacheKey());
    EXPECT_EQ(&copy->getInverseBindMatrix(1), &source->getInverseBindMatrix(1));
    EXPECT_EQ(copy->getBone(1)->getSkeleton(), copy.get());
    EXPECT_STREQ(copy->getBone(1)->getName(), "tip");
    EXPECT_EQ(copy->getBone(1)->getParent(), copy->getBone(0));

    copy->getBone(0)->setOrientation(axisAngle(0, 0, 1, 90));
    copy->update();
    EXPECT_TRUE(near(source->getBone(1)->getAbsoluteTransform().getTranslation(), vec3(0, 1, 0)));
    EXPECT_TRUE(allIdentity(*source));

    // The copy keeps a valid rest pose once the source is gone.
    source.reset();
    copy->resetPose();
    copy->update();
    EXPECT_TRUE(allIdentity(*copy));

    // A freshly baked skeleton never shares a key with another rest pose.
    Skeleton other(*copy);
    other.bake();
    EXPECT_NE(other.getCacheKey(), copy->getCacheKey());
}

TEST(Skeleton, BoneLookupAndForeignParents) {
    Skeleton a, b;
    Bone* root = a.addBone(nullptr, "root");
    a.addBone(root, "");
    OutputCapture capture;
    Bone* orphan = b.addBone(root, "orphan", nullptr, 2.5f);
    EXPECT_EQ(capture.text(), "Warning: Parent 'root' for bone 'orphan' is invalid\n");
    EXPECT_EQ(orphan->getParent(), nullptr);
    EXPECT_EQ(orphan->getLength(), 2.5f);

    EXPECT_EQ(a.findBone("root"), 0);
    EXPECT_EQ(a.findBone("Root"), -1);
    EXPECT_EQ(a.findBone(""), -1);
    EXPECT_EQ(a.findBone(nullptr), -1);
    EXPECT_EQ(a.getBone("missing"), nullptr);
    EXPECT_STREQ(a.getBone(1)->getName(), "");

    // An empty skeleton can be posed; there is just nothing to do.
    Skeleton empty;
    Animation clip;
    clip.setRotationKey(clip.addKeySet("root"), 0, Quaternion());
    empty.resetPose();
    EXPECT_EQ(empty.applyAnimation(&clip, 0, -1, 0, 1.f), 0);
    EXPECT_FALSE(empty.update());
}

// Angles round-trip through the bone's orientation, including straight up and
// down, where the yaw and roll axes coincide.
TEST(Skeleton, BoneAnglesRoundTripAtThePoles) {
    const float d = 3.14159265f / 180.f;
    const vec3 cases[] = {
        {10 * d, 20 * d, 30 * d}, {-40 * d, 150 * d, -20 * d}, {90 * d, 0, 0},     {-90 * d, 0, 0},
        {90 * d, 30 * d, 0},      {-90 * d, 0, 45 * d},        {89.99f * d, 0, 0}, {0, 0, 89.9f * d},
    };
    Bone b;
    for (const vec3& angles : cases) {
        SCOPED_TRACE(testing::Message() << angles);
        b.setOrientation(angles);
        const vec3 back = b.getAngles(); // (yaw, pitch, roll)
        ASSERT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z)) << back;
        EXPECT_TRUE(sameRotation(Quaternion::fromAngles(back.x, back.y, back.z), b.getOrientation(), 1e-5f));
    }
}
