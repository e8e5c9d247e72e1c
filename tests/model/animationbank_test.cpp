/*
 * Tests the bank that files clips under interned keys, measures their root motion when they are
 * added, and later picks one by key, variant and weight or by speed. The tests build small clips
 * in memory and keep them alive themselves, since the bank is handed plain pointers. Variants are
 * given as bit masks when adding or removing, but as plain numbers when picking.
 */
#include "animation_helpers.h"
#include "model/animation.h"
#include "model/animationkey.h"
#include <climits>
#include <map>
#include <memory>
#include <random>
#include <vector>

using base::Animation;
using base::AnimationBank;
using base::AnimationKey;

namespace {

// Keeps the top 24 bits of a draw, which a float holds exactly, so the result runs from 0 to
// 16777215 / 16777216 and never rounds up to 1. The data pointer must be the generator itself.
float seeded(void* data) {
    auto* rng = static_cast<std::mt19937*>(data);
    return (float)((*rng)() >> 8) / 16777216.f;
}

// A clip of frame count n at rate 10 whose root moves by d over the clip.
std::unique_ptr<Animation> clip(int n, const vec3& d, const char* root = "root") {
    auto a = std::make_unique<Animation>();
    a->setRate(10);
    const int k = a->addKeySet(root);
    a->setPositionKey(k, 0, vec3(0.f));
    // With n = 0 both keys land on frame 0, so the second replaces the first and the clip has no
    // length.
    a->setPositionKey(k, n, d);
    return a;
}

} // namespace

TEST(AnimationKey, NamesAreInternedDensely) {
    EXPECT_EQ(AnimationKey::getId(""), AnimationKey::INVALID);
    EXPECT_EQ(AnimationKey::getId(nullptr), AnimationKey::INVALID);
    EXPECT_EQ(AnimationKey::getName(AnimationKey::INVALID), nullptr);
    EXPECT_FALSE(AnimationKey().isValid());
    EXPECT_FALSE(AnimationKey("").isValid());

    // Ids are shared by the whole process, so both names must be new here or the two ids would not
    // be consecutive.
    const uint32_t first = AnimationKey::getId("KeyTestFirst");
    const uint32_t second = AnimationKey::getId("KeyTestSecond");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(AnimationKey::getId("KeyTestFirst"), first);
    EXPECT_EQ(AnimationKey::getId("keytestfirst"), second + 1); // case-sensitive
    EXPECT_STREQ(AnimationKey::getName(first), "KeyTestFirst");
    // The lower-case spelling above was itself interned and took second + 1, so second + 2 is the
    // first id not yet given out.
    EXPECT_EQ(AnimationKey::getName(second + 2), nullptr);

    const AnimationKey k("KeyTestSecond");
    EXPECT_TRUE(k.isValid());
    EXPECT_EQ(k, AnimationKey((int)second));
    EXPECT_STREQ(k.name(), "KeyTestSecond");
    EXPECT_TRUE(AnimationKey((int)first) < k);
    EXPECT_FALSE(AnimationKey((int)second + 2).isValid());
}

// The invalid key (a clip without a name gives one) adds nothing; its id of all
// bits set must not be taken as an index.
TEST(AnimationBank, InvalidKeysAddNothing) {
    AnimationBank bank("root", vec3(0, 0, 1));
    auto a = clip(10, vec3(0, 0, 5));
    EXPECT_EQ(bank.addAction(AnimationKey(""), a.get(), 1, 1.f, true), nullptr);
    EXPECT_EQ(bank.addAction(AnimationKey(-1), a.get()), nullptr);
    EXPECT_EQ(bank.addAction(AnimationKey("BankIdle"), nullptr), nullptr);
    EXPECT_TRUE(bank.getMovingActions().empty());
    EXPECT_EQ(bank.pick(AnimationKey(""), 0), nullptr);
    EXPECT_EQ(bank.pick(AnimationKey("BankIdle"), 0), nullptr);
    bank.removeActions(AnimationKey(""), ~0u);
}

TEST(AnimationBank, MeasuresRootMotion) {
    AnimationBank bank("root", vec3(0, 0, 1));
    auto walk = clip(20, vec3(1, 0, 4));
    const Quaternion turn = axisAngle(0, 1, 0, 30);
    walk->setRotationKey(0, 0, Quaternion());
    walk->setRotationKey(0, 20, turn);
    const AnimationBank::Action* a = bank.addAction(AnimationKey("BankWalk"), walk.get(), 1, 1.f, true);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->speed, 2.f); // 4 units over 20 frames at 10 frames per second
    // The sideways unit is kept here but not in the speed, which counts movement along the bank's
    // +z axis: the full length would give sqrt(17) / 2, about 2.06.
    EXPECT_EQ(a->displacement, vec3(1, 0, 4));
    EXPECT_TRUE(sameRotation(a->rotationDelta, turn));

    // Unmeasured, missing root bone, or no frames: never a locomotion clip.
    auto other = clip(20, vec3(0, 0, 4), "hips");
    auto still = clip(0, vec3(0.f));
    EXPECT_EQ(bank.addAction(AnimationKey("BankWalk"), walk.get(), 2, 1.f, false)->speed, 0.f);
    EXPECT_EQ(bank.addAction(AnimationKey("BankWalk"), other.get(), 4, 1.f, true)->speed, 0.f);
    EXPECT_EQ(bank.addAction(AnimationKey("BankWalk"), still.get(), 8, 1.f, true)->speed, 0.f);
    EXPECT_EQ(bank.getMovingActions().size(), 1u);
    EXPECT_FLOAT_EQ(bank.getMaxSpeed(-1), 2.f);
    EXPECT_FLOAT_EQ(bank.getMaxSpeed(0), 2.f);
    EXPECT_EQ(bank.getMaxSpeed(1), 0.f);

    AnimationBank rootless(nullptr, vec3(0, 0, 1));
    EXPECT_EQ(rootless.addAction(AnimationKey("BankWalk"), walk.get(), 1, 1.f, true)->speed, 0.f);
}

// The nearest locomotion speed wins; a midpoint goes to the faster clip.
TEST(AnimationBank, PicksLocomotionBySpeed) {
    AnimationBank bank("root", vec3(0, 0, 1));
    auto slow = clip(10, vec3(0, 0, 1)); // speed 1
    auto fast = clip(10, vec3(0, 0, 3)); // speed 3
    auto odd = clip(10, vec3(0, 0, 2));  // speed 2, variant 1 only
    bank.addAction(AnimationKey("BankRun"), fast.get(), 3, 1.f, true);
    bank.addAction(AnimationKey("BankWalk"), slow.get(), 3, 1.f, true);
    bank.addAction(AnimationKey("BankJog"), odd.get(), 2, 1.f, true);

    struct Case {
        int variant;
        float speed;
        const Animation* expected;
    };
    // Variant 0 has speeds 1 and 3, so the choice changes at 2; variant 1 also has 2, so it
    // changes at 1.5 and 2.5. A speed of exactly 0 gets no clip, while -1 simply lies nearest to
    // the slow one. No mask includes variant 2.
    const Case cases[] = {
        {0, 0.f, nullptr},     {0, 0.5f, slow.get()}, {0, 1.9f, slow.get()},  {0, 2.f, fast.get()},
        {0, 10.f, fast.get()}, {0, -1.f, slow.get()}, {1, 1.4f, slow.get()},  {1, 1.5f, odd.get()},
        {1, 2.6f, fast.get()}, {2, 1.f, nullptr},     {32, 1.9f, slow.get()}, // variants wrap at 32
    };
    for (const Case& c : cases) {
        const AnimationBank::Action* a = bank.pickBySpeed(c.variant, c.speed);
        EXPECT_EQ(a ? a->animation : nullptr, c.expected) << "variant " << c.variant << " speed " << c.speed;
    }

    // One shared variant is enough to remove an action whole: the run was added with mask 3, and
    // mask 1 takes it from variant 1 too, leaving two moving actions of three.
    bank.removeActions(AnimationKey("BankRun"), 1);
    EXPECT_EQ(bank.pickBySpeed(0, 10.f)->animation, slow.get());
    EXPECT_EQ(bank.getMovingActions().size(), 2u);
}

TEST(AnimationBank, PickHonoursVariantsAndWeights) {
    AnimationBank bank(nullptr, vec3(0, 0, 1));
    Animation a, b, c;
    const AnimationKey lone("BankLone"), zeros("BankZeros"), mixed("BankMixed");
    bank.addAction(lone, &a, 1, 0.f);
    bank.addAction(zeros, &a, 1, 0.f);
    bank.addAction(zeros, &b, 1, 0.f);
    // Variant 0 sees a and c, with weights 0 and 1; variant 1 sees b and c, with equal weights.
    bank.addAction(mixed, &a, 1, 0.f);
    bank.addAction(mixed, &b, 2, 1.f);
    bank.addAction(mixed, &c, 3, 1.f);

    EXPECT_EQ(bank.pick(lone, 0)->animation, &a); // a lone action's weight is not looked at
    EXPECT_EQ(bank.pick(lone, 1), nullptr);
    // With two candidates the weights do count, and a total of 0 leaves nothing to pick.
    EXPECT_EQ(bank.pick(zeros, 0), nullptr);

    // Whatever the draw, a weight-0 action is never picked and some action is.
    struct Draw {
        float value;
        const Animation* expected;
    };
    // A draw of 0 must step over a, and a draw of exactly 1 must still land on an action.
    for (const Draw& d : {Draw{0.f, &c}, Draw{0.99999994f, &c}, Draw{1.f, &c}}) {
        float v = d.value;
        // The source reads v through the pointer, and v ends with each pass, so the source is set
        // again before the next pick.
        bank.setRandomSource([](void* p) { return *static_cast<float*>(p); }, &v);
        const AnimationBank::Action* picked = bank.pick(mixed, 0);
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(picked->animation, d.expected) << d.value;
    }
    // Two weights of 1 split the draws at one half: 0.49 * 2 = 0.98 falls to b, 0.51 * 2 = 1.02 to
    // c.
    for (const Draw& d : {Draw{0.f, &b}, Draw{0.49f, &b}, Draw{0.51f, &c}, Draw{1.f, &c}}) {
        float v = d.value;
        bank.setRandomSource([](void* p) { return *static_cast<float*>(p); }, &v);
        EXPECT_EQ(bank.pick(mixed, 1)->animation, d.expected) << d.value;
    }

    bank.removeActions(mixed, 2);
    EXPECT_EQ(bank.getActions(mixed)->animation, &a);
    EXPECT_EQ(bank.getActions(mixed)->next, nullptr);
}

// Over many draws each action is picked in proportion to its weight.
TEST(AnimationBank, PickDistributionFollowsWeights) {
    AnimationBank bank(nullptr, vec3(0, 0, 1));
    Animation clips[4];
    const float weights[4] = {1.f, 2.f, 0.f, 5.f};
    const AnimationKey key("BankDistribution");
    for (int i = 0; i < 4; ++i) bank.addAction(key, &clips[i], 1, weights[i]);
    // The fixed seed gives the same draws on every run, so the limit below cannot fail by chance
    // now and then.
    std::mt19937 rng(1234);
    bank.setRandomSource(seeded, &rng);

    const int draws = 80000;
    std::map<const Animation*, int> counts;
    for (int i = 0; i < draws; ++i) ++counts[bank.pick(key, 0)->animation];
    // Chi-square with 2 degrees of freedom over the three drawable actions;
    // 13.8 is its 0.1% tail.
    double chi2 = 0;
    for (int i = 0; i < 4; ++i) {
        const double expected = draws * weights[i] / 8.0;
        // Weight 0 allows no pick at all, and an expected count of 0 cannot be divided by. The
        // others expect 10000, 20000 and 50000.
        if (expected == 0) {
            EXPECT_EQ(counts[&clips[i]], 0);
            continue;
        }
        const double d = counts[&clips[i]] - expected;
        chi2 += d * d / expected;
    }
    EXPECT_LT(chi2, 13.8);
}

TEST(AnimationBank, StraightLoopsAndLoopSimilarity) {
    AnimationBank bank("root", vec3(0, 0, 1));
    const Quaternion bend = axisAngle(1, 0, 0, 40);
    // The arm bends 40 degrees by frame 5 and reaches endArm at frame 10, so an identity endArm
    // brings it back to its start whatever the root does.
    auto make = [&](const vec3& move, const Quaternion& endArm) {
        auto a = clip(10, move);
        const int arm = a->addKeySet("arm");
        a->setRotationKey(arm, 0, Quaternion());
        a->setRotationKey(arm, 5, bend);
        a->setRotationKey(arm, 10, endArm);
        return a;
    };
    auto straight = make(vec3(0, 0, 3), Quaternion());
    auto sideways = make(vec3(1, 0, 3), Quaternion());
    auto still = make(vec3(0.f), Quaternion());
    auto unreturned = make(vec3(0, 0, -3), bend);
    // The end is sampled one frame past the last: past INT_MAX as well
    auto longest = clip(INT_MAX, vec3(0, 0, 3));
    EXPECT_TRUE(bank.isStraightLoop(straight.get()));
    EXPECT_TRUE(bank.isStraightLoop(longest.get()));
    EXPECT_FALSE(bank.isStraightLoop(sideways.get()));
    EXPECT_FALSE(bank.isStraightLoop(still.get()));
    EXPECT_FALSE(bank.isStraightLoop(unreturned.get()));
    EXPECT_FALSE(bank.isStraightLoop(nullptr));
    EXPECT_FALSE(AnimationBank("hips", vec3(0, 0, 1)).isStraightLoop(straight.get()));

    EXPECT_FLOAT_EQ(base::loopSimilarity(straight.get()), 1.f);
    // The arm ends 40 degrees from its start, and the quaternion dot product is the cosine of half
    // that angle, about 0.94. Root travel does not lower the result: the straight clip moves 3
    // units and still scores 1.
    EXPECT_NEAR(base::loopSimilarity(unreturned.get()), cosf(20.f * 3.14159265f / 180.f), 1e-5f);
    Animation empty;
    EXPECT_EQ(base::loopSimilarity(&empty), 1.f);
}
