#include "output.h"
#include "animation_helpers.h"
#include "model/animation.h"
#include "model/animationcontroller.h"
#include "model/animationkey.h"
#include "model/animationstate.h"
#include "model/model.h"
#include "model/skeleton.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using base::Animation;
using base::AnimationBank;
using base::AnimationController;
using base::AnimationKey;
using base::AnimationState;
using base::Model;
using base::Skeleton;
using Mode = base::ActionMode;
using Blend = AnimationController::ActionBlend;

namespace {

const float DT = 1.f / 30.f;

// A character: root (the root-motion bone), spine and arm; clips at 10 frames
// per second, walking and running along +z.
class ControllerTest : public testing::Test {
protected:
    ControllerTest() : bank("root", vec3(0, 0, 1)) {
        skeleton.addBone(nullptr, "root");
        Matrix up;
        up.setTranslation(vec3(0, 1, 0));
        skeleton.addBone(skeleton.addBone(skeleton.getBone(0), "spine", up.m), "arm", up.m);
        skeleton.bake();

        idle = bend("spine", 20, 10);
        idle2 = bend("spine", 20, -10);
        attack = bend("arm", 10, 80);
        wave = bend("arm", 10, 30);
        walk = move(10, vec3(0, 0, 2)); // 2 units per second
        run = move(10, vec3(0, 0, 6));  // 6 units per second
        turn = std::make_unique<Animation>();
        turn->setRate(10);
        const int k = turn->addKeySet("root");
        turn->setRotationKey(k, 0, Quaternion());
        turn->setRotationKey(k, 10, axisAngle(0, 1, 0, 90));

        bank.addAction(AnimationKey("CtlIdle"), idle.get());
        bank.addAction(AnimationKey("CtlIdle2"), idle2.get());
        bank.addAction(AnimationKey("CtlAttack"), attack.get());
        bank.addAction(AnimationKey("CtlWave"), wave.get());
        bank.addAction(AnimationKey("CtlWalk"), walk.get(), 1, 1.f, true);
        bank.addAction(AnimationKey("CtlRun"), run.get(), 1, 1.f, true);
        bank.addAction(AnimationKey("CtlTurn"), turn.get());
        bank.setRandomSource([](void*) { return 0.25f; }, nullptr);
        controller.setSkeleton(&skeleton, &bank);
    }

    static std::unique_ptr<Animation> bend(const char* bone, int frames, float degrees) {
        auto a = std::make_unique<Animation>();
        a->setRate(10);
        const int k = a->addKeySet(bone);
        a->setRotationKey(k, 0, Quaternion());
        a->setRotationKey(k, frames / 2, axisAngle(1, 0, 0, degrees));
        a->setRotationKey(k, frames, Quaternion());
        return a;
    }
    static std::unique_ptr<Animation> move(int frames, const vec3& d) {
        auto a = std::make_unique<Animation>();
        a->setRate(10);
        const int k = a->addKeySet("root");
        a->setPositionKey(k, 0, vec3(0.f));
        a->setPositionKey(k, frames, d);
        a->setRotationKey(k, 0, Quaternion());
        return a;
    }

    AnimationState& state() { return *controller.getState(); }
    // Weight of every used base, action and locomotion track.
    float crossFadeSum() {
        float sum = 0;
        for (int i = state().nextUsed(-1); i >= 0 && i < controller.getBaseTrackCount(); i = state().nextUsed(i))
            sum += state().getWeight(i);
        return sum;
    }
    int usedTracks() {
        int n = 0;
        for (int i = state().nextUsed(-1); i >= 0; i = state().nextUsed(i)) ++n;
        return n;
    }
    int trackOf(const Animation* a) { return state().findSlot(a, -1); }
    // The root's rotation after one update that plays the bank's "CtlSpin"
    // clip, ten frames long, looped n times from its start; loops is the
    // count of loops the track took
    Quaternion rootAfterLoops(AnimationBank& spin, int n, int& loops) {
        AnimationController ctl;
        ctl.setSkeleton(&skeleton, &spin);
        ctl.play(AnimationKey("CtlSpin"), Mode::Loop, (float)n, Blend(0.f));
        ctl.setActionPosition(0.f);
        ctl.update(1.f); // 10 n frames: n loops, back at frame 0
        loops = ctl.getState()->getLoopCount(ctl.getActionTrack());
        return ctl.getRootRotation();
    }
    // Steps the controller, checking the cross-fade invariant after each step.
    void step(float seconds) {
        const int steps = (int)lroundf(seconds / DT);
        for (int n = 1; n <= steps; ++n) {
            controller.update(DT);
            ASSERT_NEAR(crossFadeSum(), 1.f, 1e-5f) << "after step " << n;
            for (int i = state().nextUsed(-1); i >= 0; i = state().nextUsed(i)) {
                ASSERT_GE(state().getWeight(i), 0.f);
                ASSERT_LE(state().getWeight(i), 1.f);
            }
        }
    }

    Skeleton skeleton;
    AnimationBank bank;
    std::unique_ptr<Animation> idle, idle2, attack, wave, walk, run, turn;
    AnimationController controller;
};

} // namespace

TEST_F(ControllerTest, BaseClipStartsAtFullWeightAndCrossFades) {
    controller.play(AnimationKey("CtlIdle"));
    const int first = controller.getBaseTrack();
    EXPECT_EQ(state().getWeight(first), 1.f);
    EXPECT_FLOAT_EQ(state().getFrame(first), 5.f); // random phase a quarter in
    EXPECT_EQ(controller.getBaseKey(), AnimationKey("CtlIdle"));
    step(0.5f);

    controller.play(AnimationKey("CtlIdle")); // already the base clip
    EXPECT_EQ(usedTracks(), 1);

    controller.play(AnimationKey("CtlIdle2"));
    const int second = controller.getBaseTrack();
    EXPECT_NE(second, first);
    EXPECT_EQ(state().getWeight(second), 0.f);
    for (int step = 1; step <= 8; ++step) {
        controller.update(DT);
        EXPECT_NEAR(state().getWeight(second), step * DT / 0.3f, 1e-5f);
        EXPECT_NEAR(state().getWeight(first), 1 - step * DT / 0.3f, 1e-5f);
    }
    step(0.1f);
    // The old clip is freed once the new one is at full weight, and the new
    // one moves down into its track.
    EXPECT_EQ(usedTracks(), 1);
    EXPECT_EQ(controller.getBaseTrack(), 0);
    EXPECT_EQ(state().getAnimation(0), idle2.get());
    EXPECT_EQ(state().getWeight(0), 1.f);
}

// The weights of the cross-faded tracks sum to one through any sequence of
// requests, and emptied tracks are freed.
TEST_F(ControllerTest, CrossFadedWeightsSumToOne) {
    controller.play(AnimationKey("CtlIdle"));
    step(0.2f);
    controller.play(AnimationKey("CtlAttack"), Mode::End, 1.f, Blend(0.5f));
    step(0.2f);
    controller.setMoveSpeed(2);
    step(0.1f);
    controller.play(AnimationKey("CtlIdle2"));
    step(0.1f);
    controller.setMoveSpeed(6);
    step(0.15f);
    controller.play(AnimationKey("CtlAttack"), Mode::Loop, 2.f, Blend(0.2f));
    step(0.1f);
    controller.setMoveSpeed(2);
    step(0.4f);
    controller.setMoveSpeed(0);
    step(0.2f);
    controller.play(AnimationKey("CtlAttack"), Mode::End, 1.f, Blend(0.f));
    step(0.05f);
    controller.play(AnimationKey("CtlWalk"), Mode::Once, -1.f);
    step(2.f);
    EXPECT_EQ(controller.getActionStatus(), 3);
    controller.stopAction();
    step(1.f);
    EXPECT_EQ(usedTracks(), 1);
    EXPECT_EQ(state().getAnimation(controller.getBaseTrack()), idle2.get());
}

TEST_F(ControllerTest, ActionFadesAndStartWeight) {
    controller.play(AnimationKey("CtlIdle"));
    controller.update(DT);

    // Fade time 0 switches at once.
    controller.play(AnimationKey("CtlAttack"), Mode::Loop, 1.f, Blend(0.f));
    EXPECT_EQ(controller.getActionWeight(), 1.f);
    controller.update(DT);
    EXPECT_EQ(state().getWeight(controller.getBaseTrack()), 0.f);
    EXPECT_EQ(controller.getActionStatus(), 2);
    EXPECT_EQ(controller.getActionKey(), AnimationKey("CtlAttack"));

    controller.stopAll();
    EXPECT_EQ(controller.getActionStatus(), 0);
    EXPECT_EQ(controller.getActionPosition(), 0.f);
    EXPECT_EQ(controller.getActionSpeed(), 1.f);
    EXPECT_EQ(usedTracks(), 1);
    EXPECT_EQ(state().getWeight(controller.getBaseTrack()), 1.f);

    // A fade time of 0.5 s raises the weight by dt / 0.5 per update.
    controller.play(AnimationKey("CtlAttack"), Mode::Loop, 1.f, Blend(0.5f));
    for (int step = 1; step <= 5; ++step) {
        controller.update(DT);
        EXPECT_NEAR(controller.getActionWeight(), step * DT / 0.5f, 1e-5f);
    }
    controller.stopAll();

    // With a start weight the clip waits at its first frame until its weight
    // gets there, then runs at the action speed.
    controller.play(AnimationKey("CtlWave"), Mode::Loop, 2.f, Blend(0.3f, 0.5f));
    EXPECT_EQ(controller.getActionSpeed(), 0.f);
    for (int step = 1; step <= 4; ++step) {
        controller.update(DT);
        EXPECT_EQ(controller.getActionPosition(), 0.f) << step;
    }
    controller.update(DT); // weight 5/9 now
    EXPECT_EQ(controller.getActionSpeed(), 2.f);
    controller.update(DT);
    EXPECT_NEAR(state().getFrame(controller.getActionTrack()), 2 * 10 * DT, 1e-5f);
}

// What a clip turns into when it reaches its end.
TEST_F(ControllerTest, FinishedActionsFollowTheirMode) {
    controller.play(AnimationKey("CtlIdle"));
    controller.update(DT);

    // End: the action ends and the base clip fades back in.
    controller.play(AnimationKey("CtlAttack"), Mode::End, 1.f, Blend(0.f));
    step(0.95f);
    EXPECT_EQ(controller.getActionStatus(), 2);
    step(0.1f);
    EXPECT_EQ(controller.getActionStatus(), 0);
    const int base = controller.getBaseTrack();
    EXPECT_LT(state().getWeight(base), 1.f);
    step(0.35f);
    EXPECT_EQ(state().getWeight(base), 1.f);
    EXPECT_EQ(usedTracks(), 1);

    // PingPongEnd: forward, backward, then end.
    controller.play(AnimationKey("CtlAttack"), Mode::PingPongEnd, 1.f, Blend(0.f));
    const int t = controller.getActionTrack();
    step(1.05f);
    EXPECT_LT(state().getSpeed(t), 0.f);
    EXPECT_EQ(controller.getActionMode(), Mode::End);
    step(0.5f);
    EXPECT_NEAR(state().getFrame(t), 5.f, 0.5f); // on the way back
    EXPECT_EQ(controller.getActionStatus(), 2);
    step(0.55f);
    EXPECT_EQ(controller.getActionStatus(), 0);
    step(0.4f);

    // Once holds the end frame; playing it again starts it over.
    controller.play(AnimationKey("CtlAttack"), Mode::Once, 1.f, Blend(0.f));
    step(1.1f);
    EXPECT_EQ(controller.getActionStatus(), 3);
    EXPECT_EQ(controller.getActionPosition(), 1.f);
    controller.play(AnimationKey("CtlAttack"), Mode::Once, 1.f, Blend(0.f));
    EXPECT_EQ(controller.getActionStatus(), 2);
    EXPECT_EQ(controller.getActionPosition(), 0.f);
    step(0.5f);
    EXPECT_NEAR(controller.getActionPosition(), 0.5f, 0.05f);

    // A single-frame clip in End mode is played all the same, with a warning.
    Animation still;
    still.setName("Still");
    still.setRate(10);
    still.setRotationKey(still.addKeySet("arm"), 1, Quaternion());
    bank.addAction(AnimationKey("CtlStill"), &still);
    OutputCapture capture;
    controller.play(AnimationKey("CtlStill"), Mode::End);
    controller.play(AnimationKey("CtlNothing"), Mode::End);
    EXPECT_EQ(capture.text(), "Warning: Trying to play single frame action Still with ActionMode::End\n"
                              "Missing animation CtlNothing\n");
    EXPECT_EQ(controller.getActionStatus(), 0);
    controller.stopAll();
}

TEST_F(ControllerTest, LocomotionFollowsSpeed) {
    controller.play(AnimationKey("CtlIdle"));
    controller.setMoveSpeed(3); // nearer walk (2) than run (6)
    const int walkTrack = controller.getActionTrack();
    EXPECT_EQ(state().getAnimation(walkTrack), walk.get());
    EXPECT_EQ(state().getSpeed(walkTrack), 1.5f);
    EXPECT_EQ(controller.getActionStatus(), 1);
    EXPECT_FALSE(controller.getActionKey().isValid());
    step(0.1f);
    EXPECT_NEAR(controller.getMoveSpeed(), 3 * state().getWeight(walkTrack), 1e-6f);

    // The same speed again changes nothing.
    const float frame = state().getFrame(walkTrack);
    controller.setMoveSpeed(3);
    EXPECT_EQ(state().getFrame(walkTrack), frame);
    EXPECT_EQ(usedTracks(), 2);

    // A new gait continues the phase of the old one.
    step(0.4f);
    const float phase = state().getNormalizedFrame(walkTrack);
    controller.setMoveSpeed(6);
    const int runTrack = controller.getActionTrack();
    EXPECT_EQ(state().getAnimation(runTrack), run.get());
    EXPECT_FLOAT_EQ(state().getNormalizedFrame(runTrack), phase);
    EXPECT_EQ(state().getSpeed(runTrack), 1.f);

    // Going back to the walk while it still fades out takes its track back.
    step(0.1f);
    controller.setMoveSpeed(2);
    EXPECT_EQ(controller.getActionTrack(), walkTrack);
    step(0.5f);

    // Speed 0 ends locomotion; the base clip takes over.
    controller.setMoveSpeed(0);
    EXPECT_EQ(controller.getActionStatus(), 0);
    step(0.5f);
    EXPECT_EQ(usedTracks(), 1);
    EXPECT_EQ(controller.getMoveSpeed(), 0.f);
}

// A third cross-faded track raises the base-track count and moves the
// overrides up, keeping them intact.
TEST_F(ControllerTest, ThirdTrackMovesOverridesUp) {
    controller.play(AnimationKey("CtlIdle"));
    controller.playOverride(AnimationKey("CtlWave"), Mode::Loop);
    EXPECT_EQ(controller.findOverride(AnimationKey("CtlWave")), 2);
    step(0.2f);
    EXPECT_NEAR(controller.getOverrideWeight(AnimationKey("CtlWave")), 6 * DT / 0.3f, 1e-5f);
    const float overrideFrame = state().getFrame(2);

    controller.play(AnimationKey("CtlAttack"), Mode::Loop);
    EXPECT_EQ(controller.getBaseTrackCount(), 2);
    controller.setMoveSpeed(2);
    EXPECT_EQ(controller.getBaseTrackCount(), 3);
    EXPECT_EQ(controller.getActionTrack(), 2);
    EXPECT_EQ(controller.findOverride(AnimationKey("CtlWave")), 3);
    EXPECT_EQ(state().getAnimation(3), wave.get());
    EXPECT_NEAR(state().getWeight(3), 6 * DT / 0.3f, 1e-5f);
    EXPECT_EQ(state().getFrame(3), overrideFrame);
    step(0.3f);
    EXPECT_EQ(controller.getOverrideWeight(AnimationKey("CtlWave")), 1.f);

    // Stopping with a fade takes the blend time, then frees the track.
    controller.stopOverride(AnimationKey("CtlWave"));
    step(0.1f);
    EXPECT_NEAR(controller.getOverrideWeight(AnimationKey("CtlWave")), 1 - 3 * DT / 0.3f, 1e-5f);
    step(0.3f);
    EXPECT_FALSE(controller.isOverridePlaying(AnimationKey("CtlWave")));
    EXPECT_EQ(state().getAnimation(3), nullptr);
}

TEST_F(ControllerTest, Overrides) {
    controller.play(AnimationKey("CtlIdle"));
    // An override never lands in a free base track.
    controller.forceOverride(AnimationKey("CtlWave"), 1, 0.5f, 0.7f, false);
    EXPECT_EQ(controller.findOverride(AnimationKey("CtlWave")), 3);
    EXPECT_EQ(state().getMode(3), 1);
    EXPECT_FLOAT_EQ(controller.getOverridePosition(AnimationKey("CtlWave")), 0.5f);
    step(0.5f); // placed overrides neither move nor fade
    EXPECT_FLOAT_EQ(controller.getOverridePosition(AnimationKey("CtlWave")), 0.5f);
    EXPECT_FLOAT_EQ(controller.getOverrideWeight(AnimationKey("CtlWave")), 0.7f);
    controller.forceOverride(AnimationKey("CtlAttack"), 1, 0.25f, 0.2f, true); // same track: only moved
    EXPECT_FLOAT_EQ(controller.getOverridePosition(AnimationKey("CtlWave")), 0.25f);
    EXPECT_FLOAT_EQ(controller.getOverrideWeight(AnimationKey("CtlWave")), 0.2f);

    controller.playOverride(AnimationKey("CtlAttack"), Mode::End, 1.f, false, true);
    const int t = controller.findOverride(AnimationKey("CtlAttack"));
    EXPECT_EQ(t, 2);
    EXPECT_EQ(state().getWeight(t), 1.f);
    controller.setOverrideSpeed(AnimationKey("CtlAttack"), 2.f);
    // An End override fades out once it finishes and is then freed.
    step(0.5f);
    EXPECT_EQ(state().getAnimation(t), attack.get());
    step(0.4f);
    EXPECT_FALSE(controller.isOverridePlaying(AnimationKey("CtlAttack")));

    controller.stopOverrides(false);
    controller.update(DT);
    EXPECT_FALSE(controller.isOverridePlaying(AnimationKey("CtlWave")));
    EXPECT_EQ(usedTracks(), 1);
    EXPECT_EQ(controller.findOverride(AnimationKey("")), -1);
}

// The root bone is held at rest; its movement is reported as root motion,
// including across loop wraps in either direction.
TEST_F(ControllerTest, RootMotionAccumulatesAcrossWraps) {
    struct Case {
        const char* key;
        float speed;
        vec3 perSecond;
        float degreesPerSecond;
    };
    const Case cases[] = {
        {"CtlWalk", 1.f, vec3(0, 0, 2), 0.f},   {"CtlRun", 1.5f, vec3(0, 0, 9), 0.f},
        {"CtlWalk", -1.f, vec3(0, 0, -2), 0.f}, {"CtlTurn", 1.f, vec3(0.f), 90.f},
        {"CtlTurn", -2.f, vec3(0.f), -180.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " at " << c.speed);
        AnimationController ctl;
        ctl.setSkeleton(&skeleton, &bank);
        ctl.play(AnimationKey(c.key), Mode::Loop, c.speed, Blend(0.f));
        vec3 travelled(0.f);
        Quaternion turned;
        const float dt = 0.07f; // not a divisor of the loop length
        const int steps = 50;   // 3.5 s: several wraps
        for (int i = 0; i < steps; ++i) {
            ctl.update(dt);
            travelled += ctl.getRootTranslation();
            turned = ctl.getRootRotation() * turned;
            EXPECT_TRUE(near(ctl.getSkeleton()->getBone(0)->getAbsoluteTransform(), Matrix()));
        }
        EXPECT_TRUE(near(travelled, c.perSecond * (steps * dt), 1e-3f));
        EXPECT_TRUE(sameRotation(turned, axisAngle(0, 1, 0, c.degreesPerSecond * steps * dt), 1e-4f));
    }

    // Without root motion the root bone moves.
    AnimationController ctl;
    ctl.setSkeleton(&skeleton, &bank, false);
    ctl.play(AnimationKey("CtlWalk"), Mode::Loop, 1.f, Blend(0.f));
    ctl.update(0.25f);
    EXPECT_TRUE(near(ctl.getSkeleton()->getBone(0)->getAbsoluteTransform().getTranslation(), vec3(0, 0, 0.5f)));
    EXPECT_EQ(ctl.getRootTranslation(), vec3(0.f));
}

// An update that wraps a turning clip n times (a huge rate or speed) turns the
// root by n times the clip's turn about its axis, in either direction and for
// any n the state counts, and the turn stays a rotation.
TEST_F(ControllerTest, RootTurnOfManyWrapsIsTheClipTurnTimesTheLoopCount) {
    struct Turn {
        const char* name;
        Quaternion end; // the clip's root rotation at its last frame
        vec3 across;    // a unit vector square to the turn's axis
    };
    const float c = sqrtf(0.5f); // same w and y: exactly a quarter turn, whatever its length
    const Turn turns[] = {
        {"quarter about y", Quaternion(c, 0, c, 0), vec3(1, 0, 0)},
        {"0.7 about (1, 2, 3)", Quaternion(vec3(1, 2, 3).normalised(), 0.7f), vec3(0, 3, -2).normalised()},
        {"5 about z", Quaternion(vec3(0, 0, 1), 5.f), vec3(0, 1, 0)},
    };
    const int counts[] = {1, 2, 3, 7, -1, -2, -7, 1000, -1000, 1000000, -1000000, 1000000000, -1000000000};
    for (const Turn& t : turns) {
        Animation clip;
        clip.setRate(10);
        const int k = clip.addKeySet("root");
        clip.setRotationKey(k, 0, Quaternion());
        clip.setRotationKey(k, 10, t.end);
        AnimationBank turning("root", vec3(0, 0, 1));
        turning.addAction(AnimationKey("CtlSpin"), &clip);
        const Quaternion delta = turning.pick(AnimationKey("CtlSpin"), 0)->rotationDelta;
        // The clip's turn, axis and angle, from its own float values
        const long double s =
            sqrtl((long double)delta.x * delta.x + (long double)delta.y * delta.y + (long double)delta.z * delta.z);
        const long double angle = 2 * atan2l(s, delta.w);
        const vec3 axis((float)(delta.x / s), (float)(delta.y / s), (float)(delta.z / s));
        ASSERT_NEAR(axis.dot(t.across), 0.f, 1e-6f) << t.name;

        for (int n : counts) {
            SCOPED_TRACE(testing::Message() << t.name << ", " << n << " loops");
            int loops = 0;
            const Quaternion got = rootAfterLoops(turning, n, loops);
            ASSERT_EQ(loops, n);

            EXPECT_NEAR(got.length(), 1.f, 1e-5f) << "root rotation " << got;
            Quaternion unit = got;
            unit.normalise();
            EXPECT_TRUE(near(unit * axis, axis, 1e-5f)) << "the axis moved: " << got;
            const vec3 turned = unit * t.across;
            const double measured = atan2(axis.dot(t.across.cross(turned)), t.across.dot(turned));
            const double wanted = (double)fmodl(n * angle, 2 * (long double)PI);
            EXPECT_NEAR(remainder(measured - wanted, TWO_PI), 0.0, 1e-5)
                << "turned " << measured << " rad, not n times " << (double)angle << " rad (mod 2 pi) = " << wanted
                << "; root rotation " << got;

            if (abs(n) <= 7) {
                // Few loops: the same as turning loop by loop
                Quaternion stepwise;
                for (int i = 0; i < abs(n); ++i) stepwise *= n > 0 ? delta : delta.conjugate();
                const float apart = std::max({fabsf(got.w - stepwise.w), fabsf(got.x - stepwise.x),
                                              fabsf(got.y - stepwise.y), fabsf(got.z - stepwise.z)});
                EXPECT_LE(apart, 1e-6f) << got << " loop by loop is " << stepwise;
            }
        }
    }
}

// Rotation keys without an axis, a bare number such as "0.5 0 0 0" that the
// reader takes as it is, turn nothing. A looping clip whose root keys are such
// numbers still has a change of length between its ends; one update wrapping
// it any number of times, either way, turns the root by nothing at all rather
// than by n times an angle about no axis.
TEST_F(ControllerTest, RootKeysWithoutAnAxisWrapIntoNoTurn) {
    struct Keys {
        const char* first;
        const char* last;
    };
    const Keys keys[] = {{"1 0 0 0", "0.5 0 0 0"}, {"1 0 0 0", "-0.5 0 0 0"}, {"0.5 0 0 0", "0.5 0 0 0"}};
    const int counts[] = {1, 3, -2};
    for (const Keys& k : keys) {
        const std::string text = std::string("<model version='2'><animation name='spin' rate='10'>"
                                             "<keyset target='root'><rotation><key frame='0' value='") +
                                 k.first + "'/><key frame='10' value='" + k.last +
                                 "'/></rotation></keyset></animation></model>";
        Model* read = nullptr;
        const std::string printed = captureOutput([&] { read = base::loadModelData(text.c_str()); });
        const std::unique_ptr<Model> model(read);
        ASSERT_TRUE(model) << text;
        ASSERT_EQ(printed, "") << text;
        AnimationBank spinning("root", vec3(0, 0, 1));
        spinning.addAction(AnimationKey("CtlSpin"), model->getAnimation("spin"));
        const Quaternion delta = spinning.pick(AnimationKey("CtlSpin"), 0)->rotationDelta;
        // The clip's ends differ in length alone: a turn by no angle about no axis
        ASSERT_TRUE(delta.x == 0.f && delta.y == 0.f && delta.z == 0.f && fabsf(delta.w) < 1.f)
            << k.first << " to " << k.last << " changes by " << delta;

        for (int n : counts) {
            SCOPED_TRACE(testing::Message() << "keys " << k.first << " to " << k.last << ", " << n << " loops");
            int loops = 0;
            const Quaternion got = rootAfterLoops(spinning, n, loops);
            ASSERT_EQ(loops, n);
            if (!(std::isfinite(got.w) && std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z))) {
                ADD_FAILURE() << "root rotation " << got << " is not finite after wrapping " << n << " times by "
                              << delta;
                continue;
            }
            // No turn: the root's frame-0 key against itself, an axis-free
            // number with the sign of a rotation by nothing
            EXPECT_TRUE(got.x == 0.f && got.y == 0.f && got.z == 0.f && got.w > 0.f)
                << "root rotation " << got << " is a turn";
        }
    }
}

// Setting another skeleton forgets every track of the old one.
TEST_F(ControllerTest, NewSkeletonStartsClean) {
    controller.play(AnimationKey("CtlIdle"));
    controller.play(AnimationKey("CtlAttack"), Mode::Loop);
    controller.setMoveSpeed(2);
    controller.play(AnimationKey("CtlWave"), Mode::Loop);
    controller.playOverride(AnimationKey("CtlWave"), Mode::Loop);
    step(0.2f);
    EXPECT_EQ(controller.getBaseTrackCount(), 4);

    Skeleton other;
    other.addBone(nullptr, "arm");
    other.bake();
    controller.setSkeleton(&other, &bank);
    EXPECT_EQ(controller.getActionStatus(), 0);
    EXPECT_EQ(controller.getBaseTrack(), -1);
    EXPECT_EQ(controller.getBaseTrackCount(), 2);
    EXPECT_FALSE(controller.getBaseKey().isValid());
    EXPECT_TRUE(controller.getTracks().empty());
    EXPECT_EQ(controller.getSkeleton()->getBoneCount(), 1);

    controller.play(AnimationKey("CtlAttack"), Mode::Loop, 1.f, Blend(0.f));
    EXPECT_EQ(controller.getActionTrack(), 0);
    step(0.2f);
    EXPECT_TRUE(controller.currentActionAffectsBone(0u));
    EXPECT_TRUE(controller.currentActionAffectsBone(controller.getSkeleton()->getBone(0)));
    EXPECT_FALSE(controller.currentActionAffectsBone(nullptr));

    controller.setSkeleton(nullptr, &bank);
    EXPECT_EQ(controller.getSkeleton(), nullptr);
    controller.play(AnimationKey("CtlIdle"));
    controller.update(DT);
    EXPECT_EQ(controller.getActionStatus(), 0);
}

// A variant the base clip does not serve brings in one that does.
TEST_F(ControllerTest, VariantSwitchesTheBaseClip) {
    AnimationBank variants("root", vec3(0, 0, 1));
    variants.addAction(AnimationKey("CtlVariantIdle"), idle.get(), 1);
    variants.addAction(AnimationKey("CtlVariantIdle"), idle2.get(), 2);
    AnimationController ctl;
    ctl.setSkeleton(&skeleton, &variants);
    ctl.play(AnimationKey("CtlVariantIdle"));
    EXPECT_EQ(ctl.getState()->getAnimation(ctl.getBaseTrack()), idle.get());
    ctl.setVariant(1);
    EXPECT_EQ(ctl.getState()->getAnimation(ctl.getBaseTrack()), idle2.get());
    for (int i = 0; i < 15; ++i) ctl.update(DT);
    EXPECT_EQ(ctl.getState()->getAnimation(0), idle2.get());
    EXPECT_EQ(ctl.getState()->nextUsed(0), -1);
}
