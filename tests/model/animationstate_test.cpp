#include "animation_helpers.h"
#include "model/animation.h"
#include "model/animationstate.h"
#include "model/skeleton.h"
#include <cmath>
#include <limits>
#include <memory>

using base::Animation;
using base::AnimationState;
using base::Skeleton;

namespace {

// A clip of frame count n at rate 10 moving bone "root" along x by one unit
// per frame.
std::unique_ptr<Animation> walk(int n, bool loop = true) {
    auto a = std::make_unique<Animation>();
    a->setRate(10);
    a->setLoop(loop);
    const int k = a->addKeySet("root");
    a->setPositionKey(k, 0, vec3(0.f));
    a->setPositionKey(k, n, vec3((float)n, 0, 0));
    return a;
}

} // namespace

// Frames wrap for looping clips, counting the wraps, and clamp otherwise.
TEST(AnimationState, FramesWrapOrClamp) {
    auto clip = walk(20);
    struct Case {
        bool loop;
        float speed, start, seconds;
        float frame;
        int loopCount;
        bool finished;
    };
    const Case cases[] = {
        {true, 1, 19, 0.25f, 1.5f, 1, false},   {true, -1, 1, 0.25f, 18.5f, -1, false},
        {true, 1, 5, 0.5f, 10, 0, false},       {true, 2, 0, 4.5f, 10, 4, false},
        {true, -1, 0, 0.05f, 19.5f, -1, false}, {false, 1, 19, 0.25f, 20, 0, true},
        {false, -1, 1, 0.25f, 0, 0, true},      {false, -1, 19, 0.25f, 16.5f, 0, false},
        {false, 1, 0, 0.f, 0, 0, false},        {false, 0, 20, 1.f, 20, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " speed " << c.speed << " from " << c.start);
        AnimationState state(nullptr);
        const int slot = state.play(clip.get(), c.speed, 0, 1.f, c.loop);
        state.setFrame(slot, c.start);
        state.update(c.seconds, false);
        EXPECT_FLOAT_EQ(state.getFrame(slot), c.frame);
        EXPECT_EQ(state.getLoopCount(slot), c.loopCount);
        EXPECT_EQ(state.isFinished(slot), c.finished);
    }

    // A clip switched from looping to once stops counting loops.
    AnimationState state(nullptr);
    const int slot = state.play(clip.get(), 1, 0, 1.f, true);
    state.setFrame(slot, 19);
    state.update(0.25f, false);
    EXPECT_EQ(state.getLoopCount(slot), 1);
    state.setLoop(slot, false);
    state.update(0.1f, false);
    EXPECT_EQ(state.getLoopCount(slot), 0);

    // Stepping by frames ignores rate and speed and keeps the loop count.
    state.setLoop(slot, true);
    state.setSpeed(slot, -5);
    state.advance(slot, 25);
    EXPECT_FLOAT_EQ(state.getFrame(slot), 7.5f);
    state.advance(slot, -10);
    EXPECT_FLOAT_EQ(state.getFrame(slot), 17.5f);
    state.setLoop(slot, false);
    state.advance(slot, 10);
    EXPECT_FLOAT_EQ(state.getFrame(slot), 20);

    // A clip of frame count 0 stays at frame 0 either way.
    Animation empty;
    empty.setRate(10);
    for (bool loop : {false, true}) {
        const int s = state.play(&empty, 1, 0, 1.f, loop);
        state.update(1.f, false);
        EXPECT_EQ(state.getFrame(s), 0.f);
    }
}

// Steps too large to count (a clip file with an absurd rate, a runaway speed)
// keep the frame inside the clip and the loop count bounded.
TEST(AnimationState, HugeAndNonFiniteStepsStayInsideTheClip) {
    auto clip = walk(20);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float speed : {1e30f, -1e30f, 7e21f, inf, -inf, nan}) {
        for (bool loop : {true, false}) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << " loop " << loop);
            AnimationState state(nullptr);
            const int slot = state.play(clip.get(), speed, 0, 1.f, loop);
            state.setFrame(slot, 3);
            state.update(1.f, false);
            const float f = state.getFrame(slot);
            EXPECT_TRUE(f >= 0.f && f <= 20.f) << f;
            EXPECT_LE(std::abs((long long)state.getLoopCount(slot)), 1000000000LL);
            state.advance(slot, speed);
            EXPECT_TRUE(state.getFrame(slot) >= 0.f && state.getFrame(slot) <= 20.f);
        }
    }
}

// The normalised position covers the played range [0, frame count].
TEST(AnimationState, NormalisedFramesCoverThePlayedRange) {
    AnimationState state(nullptr);
    for (int n : {20, 1, 0}) {
        SCOPED_TRACE(n);
        auto clip = walk(n, false);
        const int slot = state.play(clip.get(), 1, 0, 1.f, 0, -1, 0);
        state.update(100.f, false); // clamps at the end
        EXPECT_TRUE(state.isFinished(slot));
        EXPECT_EQ(state.getNormalizedFrame(slot), n ? 1.f : 0.f);
        state.setNormalizedFrame(slot, 0.5f);
        EXPECT_FLOAT_EQ(state.getFrame(slot), 0.5f * (float)n);
        EXPECT_FLOAT_EQ(state.getNormalizedFrame(slot), n ? 0.5f : 0.f);
    }
}

TEST(AnimationState, SlotsGrowAndAreReused) {
    auto clip = walk(10);
    AnimationState state(nullptr);
    EXPECT_EQ(state.nextUsed(-1), -1);
    EXPECT_EQ(state.play(nullptr), -1);
    EXPECT_EQ(state.getSlotCount(), 0);

    EXPECT_EQ(state.play(clip.get(), 2, 1, 0.5f, 0, 3, 5), 5);
    ASSERT_EQ(state.getSlotCount(), 6);
    for (int i = 0; i < 5; ++i) {
        const AnimationState::Slot& s = state.getSlots()[i];
        EXPECT_EQ(s.animation, nullptr);
        EXPECT_EQ(s.speed, 1.f);
        EXPECT_EQ(s.weight, 0.f);
        EXPECT_EQ(s.startBone, 0);
    }
    EXPECT_EQ(state.nextUsed(-1), 5);
    EXPECT_EQ(state.nextUsed(5), -1);
    EXPECT_EQ(state.findSlot(clip.get(), 3), 5);
    EXPECT_EQ(state.findSlot(clip.get(), -1), -1);
    EXPECT_EQ(state.getFirstFreeSlot(), 0);
    EXPECT_EQ(state.play(clip.get()), 0);
    EXPECT_TRUE(state.getLoop(0)); // the clip's own looping

    state.swap(0, 7);
    EXPECT_EQ(state.getSlotCount(), 8);
    EXPECT_EQ(state.getAnimation(0), nullptr);
    EXPECT_EQ(state.getAnimation(7), clip.get());
    state.stop(7);
    state.stop(99);
    EXPECT_EQ(state.getAnimation(99), nullptr);
    EXPECT_TRUE(state.isFinished(7));
    EXPECT_TRUE(state.isFinished(-1));
    EXPECT_EQ(state.allocSlot(), 0);
    EXPECT_EQ(state.getSlotCount(), 8);
}

// update reports whether any frame or weight changed since the last update.
TEST(AnimationState, UpdateReportsChanges) {
    auto clip = walk(10);
    AnimationState state(nullptr);
    const int slot = state.play(clip.get(), 0.f);
    EXPECT_TRUE(state.update(0.1f, false)); // started
    EXPECT_FALSE(state.update(0.1f, false));
    state.setWeight(slot, 1.f); // unchanged value
    state.setFrame(slot, 0.f);
    EXPECT_FALSE(state.update(0.1f, false));
    state.setWeight(slot, 0.5f);
    EXPECT_TRUE(state.update(0.1f, false));
    state.setFrame(slot, 3.f);
    EXPECT_TRUE(state.update(0.1f, false));
    state.setSpeed(slot, 1.f);
    EXPECT_TRUE(state.update(0.1f, false));

    EXPECT_TRUE(state.fadeOut(slot, 0.3f));
    EXPECT_FLOAT_EQ(state.getWeight(slot), 0.2f);
    EXPECT_FALSE(state.fadeOut(slot, 0.3f));
    EXPECT_EQ(state.getWeight(slot), 0.f);
    EXPECT_TRUE(state.fadeIn(slot, 0.75f));
    EXPECT_FALSE(state.fadeIn(slot, 0.75f));
    EXPECT_EQ(state.getWeight(slot), 1.f);
}

// Several clips play at once, applied in slot order onto the skeleton.
TEST(AnimationState, ClipsCombineInSlotOrder) {
    Skeleton s;
    s.addBone(s.addBone(nullptr, "root"), "arm");
    s.bake();
    auto move = walk(10);
    Animation turn;
    turn.setRate(10);
    const int k = turn.addKeySet("arm");
    turn.setRotationKey(k, 0, Quaternion());
    turn.setRotationKey(k, 10, axisAngle(0, 0, 1, 90));

    AnimationState state(&s);
    const int a = state.play(move.get(), 1, 0, 1.f, 1);
    const int b = state.play(&turn, 1, 2, 0.5f, 1);
    EXPECT_NE(state.getBoneMap(a), nullptr);
    s.resetPose();
    EXPECT_TRUE(state.update(0.5f));
    EXPECT_TRUE(near(s.getBone(0)->getPosition(), vec3(5, 0, 0)));
    EXPECT_TRUE(sameRotation(s.getBone(1)->getOrientation(), axisAngle(0, 0, 1, 22.5f)));
    EXPECT_TRUE(near(s.getBone(1)->getAbsoluteTransform().getTranslation(), vec3(5, 0, 0)));

    // A replace slot of weight 0 still returns its bones to the rest offsets;
    // other slots of weight 0 are skipped.
    state.setWeight(a, 0.f);
    state.setWeight(b, 0.f);
    EXPECT_TRUE(state.apply(false));
    EXPECT_EQ(s.getBone(0)->getPosition(), vec3(0.f));
    EXPECT_TRUE(sameRotation(s.getBone(1)->getOrientation(), axisAngle(0, 0, 1, 22.5f)));
    state.stop(a);
    EXPECT_FALSE(state.apply(true));
}
