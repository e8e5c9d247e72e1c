/*
 * Steps the first-person and orbit cameras with hand-fed input and checks where they end up and
 * which way they look. The fixture installs its own input object as the shared instance; a test
 * presses keys or writes the mouse state, calls update with the permitted devices and a frame
 * time, and compares the result with numbers worked out by hand. Nothing here advances the input
 * object, so a mouse movement or held key acts again on each further update until the test changes
 * it.
 */
#include "scene/cameras.h"
#include "camera_helpers.h"
#include "input.h"

using base::CameraBase;
using base::FPSCamera;
using base::Input;
using base::OrbitCamera;
namespace Key = base::Key;

namespace {

// The values index the fixture's two key tables, so those must follow this order. FORWARD has to
// stay 0 as well: the smoothing test sets no movement actions and relies on the camera's default
// forward action having that number.
enum Action { FORWARD, BACK, STEP_LEFT, STEP_RIGHT, UP, DOWN, LOOK, ZOOM_IN, ZOOM_OUT, ZOOM_DRAG };
// Bits of update's first argument, naming the devices the camera may use in that step. A case
// drops a bit to act as if something else had already consumed that device.
enum Flags { KEYBOARD = 1, MOUSE = 2, WHEEL = 4, ALL_INPUT = 7 };

// Inverts translateKey by trying the 256 keycodes, because keyEvent is fed X keycodes while the
// tables hold Key codes. The lowest match wins if several keycodes give the same key.
int xKeycode(int code) {
    for (int k = 0; k < 256; ++k)
        if (Input::translateKey(k) == code) return k;
    // Marks the test as failed without leaving it, so a value still has to be returned.
    ADD_FAILURE() << "no X keycode for " << code;
    return 0;
}

// An input object with the camera actions bound and nothing held; tests
// press keys and move the mouse directly, then step the camera with a fixed
// frame time.
class CameraInput : public testing::Test {
protected:
    void SetUp() override {
        // The cameras are handed no input object; they find this one through the shared instance.
        Input::setInstance(&input);
        const int keys[] = {Key::W, Key::S, Key::A, Key::D, Key::Space, Key::C, Key::L, Key::E, Key::Q, Key::Z};
        for (int action = 0; action < 10; ++action) input.bindKey(action, keys[action]);
    }
    // Runs before the fixture's members are destroyed, so the shared pointer does not outlive the
    // object it points to.
    void TearDown() override { Input::setInstance(nullptr); }

    // Sends a key event instead of setting the action's state, so the bindings made in SetUp take
    // part. The key stays down until a call with down set to false.
    void press(int action, bool down = true) {
        const int keys[] = {Key::W, Key::S, Key::A, Key::D, Key::Space, Key::C, Key::L, Key::E, Key::Q, Key::Z};
        input.keyEvent(xKeycode(keys[action]), down);
    }
    // Positive dy is upwards. The pointer position stays as it was; the movement alone is written.
    void mouseMove(int dx, int dy) { input.mouse()->delta = Point(dx, dy); }
    void wheel(float steps) { input.mouse()->wheel = steps; }

    Input input;
};

// Pitch of the view direction above the horizontal, and its heading.
float pitchOf(const base::Camera& c) { return asinf(clamp(-c.getZAxis().y, -1, 1)); }

using FPSCameraTest = CameraInput;
using OrbitCameraTest = CameraInput;

// The expected offset is a camera-space direction times speed 10 times the frame time: 0.1 s gives
// 1 unit, and the 1 s frame is cut to 0.25 s and gives 2.5. The diagonal is not normalised, so it
// covers 1 unit along both axes.
TEST_F(FPSCameraTest, MovesAlongHeldActionsForTheFrameTime) {
    struct Case {
        const char* name;
        std::vector<int> held;
        int flags;
        float frameTime;
        vec3 moved; // in camera space
    };
    const Case cases[] = {
        {"forward", {FORWARD}, ALL_INPUT, 0.1f, {0, 0, -1}},
        {"back", {BACK}, ALL_INPUT, 0.1f, {0, 0, 1}},
        {"left", {STEP_LEFT}, ALL_INPUT, 0.1f, {-1, 0, 0}},
        {"right", {STEP_RIGHT}, ALL_INPUT, 0.1f, {1, 0, 0}},
        {"up", {UP}, ALL_INPUT, 0.1f, {0, 1, 0}},
        {"down", {DOWN}, ALL_INPUT, 0.1f, {0, -1, 0}},
        {"back wins over forward", {FORWARD, BACK}, ALL_INPUT, 0.1f, {0, 0, 1}},
        {"diagonal", {FORWARD, STEP_RIGHT}, ALL_INPUT, 0.1f, {1, 0, -1}},
        {"a long frame counts as a quarter second", {FORWARD}, ALL_INPUT, 1.f, {0, 0, -1}},
        {"keyboard taken by another component", {FORWARD}, MOUSE | WHEEL, 0.1f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FPSCamera camera(60, 1, 0.1f, 100);
        camera.setMovementActions(FORWARD, BACK, STEP_LEFT, STEP_RIGHT, UP, DOWN);
        // Turned away from the default heading, so that movement along world axes would not pass
        // for movement along the camera's own.
        camera.lookAt(vec3(1, 2, 3), vec3(11, 2, 3), vec3(0, 1, 0)); // looking along +x
        for (int a : c.held) press(a);
        camera.update(c.flags, c.frameTime);
        // The next case uses the same input object and would otherwise start with these keys held.
        for (int a : c.held) press(a, false);
        // The camera looks along its negative z axis, hence forward is -1 in the table's z.
        const vec3 world =
            camera.getXAxis() * c.moved.x + camera.getYAxis() * c.moved.y + camera.getZAxis() * c.moved.z;
        // Speed 10 for at most a quarter of a second.
        EXPECT_TRUE(near(camera.getPosition(), vec3(1, 2, 3) + world * 10 * fminf(c.frameTime, 0.25f), 1e-5f));
    }
}

// Velocity after each step is 2, 4, 6, 8, 10, 10, 10, and each step moves by the new velocity
// times 0.1 s: 0.2, then 0.2 + 0.4 = 0.6, then 1.2, up to 5.0.
TEST_F(FPSCameraTest, MoveSmoothingRampsUpToFullSpeed) {
    FPSCamera camera(60, 1, 0.1f, 100);
    camera.setSmoothing(0.5f, 0);
    press(FORWARD);
    // Speed 10 reached in 0.5 s: +2 per 0.1 s step.
    const float expected[] = {0.2f, 0.6f, 1.2f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (float z : expected) {
        camera.update(ALL_INPUT, 0.1f);
        EXPECT_TRUE(near(camera.getPosition(), vec3(0, 0, -z), 1e-5f));
    }
    // Letting go slows at the same rate: velocity falls from 10 to 8, so the step adds 0.8 and
    // ends at 5.8.
    press(FORWARD, false);
    camera.update(ALL_INPUT, 0.1f);
    EXPECT_TRUE(near(camera.getPosition(), vec3(0, 0, -5.8f), 1e-5f));
}

// The default sensitivity is 0.004 rad per pixel: 100 pixels turn by 0.4 and 50 by 0.2. A look
// action of -1 lets the mouse turn the camera with no key held.
TEST_F(FPSCameraTest, MouseTurnsAndStaysUpright) {
    struct Case {
        const char* name;
        Point delta;
        int flags;
        bool invertX, holdLook;
        int lookAction;
        float yaw, pitch; // of the view direction afterwards: right and up positive
    };
    const Case cases[] = {
        {"right", {100, 0}, ALL_INPUT, false, false, -1, 0.4f, 0},
        {"up", {0, 50}, ALL_INPUT, false, false, -1, 0, 0.2f},
        {"inverted x", {100, 0}, ALL_INPUT, true, false, -1, -0.4f, 0},
        {"mouse taken by another component", {100, 50}, KEYBOARD | WHEEL, false, false, -1, 0, 0},
        {"look action not held", {100, 50}, ALL_INPUT, false, false, LOOK, 0, 0},
        {"look action held", {100, 0}, ALL_INPUT, false, true, LOOK, 0.4f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FPSCamera camera(60, 1, 0.1f, 100);
        camera.invertMouse(c.invertX, false);
        camera.setMouseActions(c.lookAction);
        if (c.holdLook) press(LOOK);
        mouseMove(c.delta.x, c.delta.y);
        camera.update(c.flags, 0.1f);
        if (c.holdLook) press(LOOK, false);
        const vec3 view = -camera.getZAxis();
        // Heading is measured from -z, the default view direction, and grows to the right.
        EXPECT_NEAR(atan2f(view.x, -view.z), c.yaw, 1e-5f);
        EXPECT_NEAR(pitchOf(camera), c.pitch, 1e-5f);
        EXPECT_TRUE(isRotation(camera.getOrientation()));
        EXPECT_NEAR(camera.getXAxis().y, 0, 1e-6f); // no roll crept in
    }
}

TEST_F(FPSCameraTest, PitchLimitsClampTheView) {
    FPSCamera camera(60, 1, 0.1f, 100);
    camera.setPitchLimits(-1, 1);
    mouseMove(30, 400); // 1.6 rad up
    camera.update(ALL_INPUT, 0.1f);
    EXPECT_NEAR(pitchOf(camera), 1.f, 1e-5f);
    // 1000 pixels down is 4 rad, from 1 to -3, well beyond the lower limit.
    mouseMove(0, -1000);
    camera.update(ALL_INPUT, 0.1f);
    EXPECT_NEAR(pitchOf(camera), -1.f, 1e-5f);
    EXPECT_NEAR(camera.getXAxis().y, 0, 1e-6f);
}

// Looking straight up or down leaves the upright step with an up vector
// along the view direction; the camera must come out of it with a proper
// orientation and keep turning from there.
TEST_F(FPSCameraTest, LookingStraightUpKeepsAValidOrientation) {
    for (float pitch : {(float)M_PI / 2, -(float)M_PI / 2}) {
        SCOPED_TRACE(pitch);
        // Clears the (40, -30) left by the first pass, so that the first update of each pass tests
        // the vertical view without any turn.
        mouseMove(0, 0);
        FPSCamera camera(60, 1, 0.1f, 100);
        // The up vector is -z because the usual +y would be parallel to this view direction.
        camera.lookAt(vec3(), vec3(0, pitch > 0 ? 1.f : -1.f, 0), vec3(0, 0, -1));
        camera.update(ALL_INPUT, 0.1f);
        ASSERT_TRUE(isRotation(camera.getOrientation()));
        EXPECT_TRUE(near(camera.getZAxis(), vec3(0, pitch > 0 ? -1.f : 1.f, 0)));
        mouseMove(40, -30);
        for (int i = 0; i < 3; ++i) camera.update(ALL_INPUT, 0.1f);
        EXPECT_TRUE(isRotation(camera.getOrientation()));
    }
}

// Held keys and mouse movement are both present, and smoothing is on, so a velocity building up
// unseen would show as well. The orientation is compared with zero tolerance.
TEST_F(FPSCameraTest, DisabledCameraIsFrozen) {
    FPSCamera camera(60, 1, 0.1f, 100);
    camera.setEnabled(false);
    camera.setSmoothing(0.5f, 0.5f);
    press(FORWARD);
    mouseMove(100, 100);
    camera.update(ALL_INPUT, 0.1f);
    EXPECT_EQ(camera.getPosition(), vec3());
    EXPECT_TRUE(nearMatrix(camera.getOrientation(), Matrix(), 0));
    EXPECT_EQ(camera.getVelocity(), vec3());
}

TEST_F(FPSCameraTest, SpeedKeepsTheMouseInversion) {
    FPSCamera camera(60, 1, 0.1f, 100);
    camera.invertMouse(true, false);
    // Sensitivity is passed as a magnitude; the signs set by invertMouse survive it.
    camera.setSpeed(5, 0.01f);
    EXPECT_EQ(camera.getSensitivity(), vec2(-0.01f, 0.01f));
    EXPECT_EQ(camera.getMoveSpeed(), 5);
    // Sets both signs afresh, so x returns to positive while y turns negative, with the magnitude
    // 0.01 kept.
    camera.invertMouse(false, true);
    EXPECT_EQ(camera.getSensitivity(), vec2(0.01f, -0.01f));
}

// Catch-up steps can run back to back with a measured frame time of 0. The
// cameras divide rates by the frame time; they must neither produce NaN nor
// lose the mouse movement of such a step.
TEST_F(CameraInput, ZeroFrameTimeKeepsOrientationsFinite) {
    for (float smoothing : {0.f, 0.2f}) {
        SCOPED_TRACE(smoothing);
        FPSCamera fps(60, 1, 0.1f, 100);
        OrbitCamera orbit(60, 1, 0.1f, 100);
        orbit.setOrbit(0, 0, 10);
        fps.setSmoothing(smoothing, smoothing);
        orbit.setSmoothing(smoothing, smoothing);
        mouseMove(100, 0);
        press(FORWARD);
        for (CameraBase* camera : {(CameraBase*)&fps, (CameraBase*)&orbit}) {
            camera->update(ALL_INPUT, 0);
            EXPECT_TRUE(isRotation(camera->getOrientation())) << camera->getOrientation();
            EXPECT_TRUE(std::isfinite(camera->getPosition().length()));
            // The second update has real time but no new movement, so any turn it completes must
            // come from the zero-time step.
            mouseMove(0, 0);
            camera->update(ALL_INPUT, 0.1f);
            EXPECT_TRUE(isRotation(camera->getOrientation())) << camera->getOrientation();
            // Restores the movement for the orbit camera, which must get the same input as the
            // first one.
            mouseMove(100, 0);
        }
        press(FORWARD, false);
        // With smoothing the turn is spread over time, so just the finite results above are
        // checked.
        if (smoothing == 0) {
            // Unsmoothed, the step's mouse movement turned both cameras by its angle.
            EXPECT_NEAR(atan2f(-fps.getZAxis().x, fps.getZAxis().z), 0.4f, 1e-4f);
            // The sign of x differs from the line above: moving the mouse right swings the orbit
            // camera round to +x, while the first-person camera turns its view to +x and its z
            // axis to -x.
            EXPECT_NEAR(atan2f(orbit.getZAxis().x, orbit.getZAxis().z), 0.4f, 1e-4f);
        }
    }
}

// A step in multiplies the distance by 1 - 0.2: 10 becomes 8, then 6.4. Ten steps would give about
// 1.07 and stop at the minimum 2. With a lerp of 0.5 each update covers half the remaining way to
// 8: 9, 8.5, 8.25.
TEST_F(OrbitCameraTest, WheelAndActionsZoomWithinLimits) {
    struct Case {
        const char* name;
        float wheel;
        std::vector<int> held;
        int flags;
        float zoomLerp;
        std::vector<float> distances; // after each update
    };
    const Case cases[] = {
        {"one step in", 1, {}, ALL_INPUT, 1, {8, 8}},
        {"two steps in", 2, {}, ALL_INPUT, 1, {6.4f}},
        {"one step out, limited", -1, {}, ALL_INPUT, 1, {11}},
        {"zoom-in action", 0, {ZOOM_IN}, ALL_INPUT, 1, {8}},
        {"zoom-out action", 0, {ZOOM_OUT}, ALL_INPUT, 1, {11}},
        {"wheel taken by another component", 1, {}, KEYBOARD | MOUSE, 1, {10}},
        {"a wheel fraction is no step", 0.6f, {}, ALL_INPUT, 1, {10}},
        {"eased over steps", 1, {}, ALL_INPUT, 0.5f, {9, 8.5f, 8.25f}},
        {"to the minimum", 10, {}, ALL_INPUT, 1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitCamera camera(60, 1, 0.1f, 100);
        camera.setTarget(vec3(1, 2, 3));
        camera.setOrbit(0.5f, 0.3f, 10);
        camera.setDistanceLimits(2, 11);
        camera.setZoomActions(ZOOM_IN, ZOOM_OUT);
        camera.setZoomStep(0.2f, c.zoomLerp);
        for (int a : c.held) press(a);
        wheel(c.wheel);
        for (float d : c.distances) {
            camera.update(c.flags, 0.1f);
            // The wheel counts for the first update alone; later distances show easing towards a
            // goal the camera remembers.
            wheel(0);
            EXPECT_NEAR(vec3::distance(camera.getPosition(), camera.getTarget()), d, 1e-4f);
        }
        for (int a : c.held) press(a, false);
        // Still looking at the target.
        EXPECT_TRUE(near((camera.getTarget() - camera.getPosition()).normalised(), -camera.getZAxis(), 1e-5f));
    }
}

TEST_F(OrbitCameraTest, ZoomDragChangesTheDistance) {
    OrbitCamera camera(60, 1, 0.1f, 100);
    camera.setOrbit(0.5f, 0.3f, 10);
    // LOOK is not held, so the movement zooms without also orbiting.
    camera.setMouseActions(LOOK, -1, ZOOM_DRAG);
    press(ZOOM_DRAG);
    mouseMove(0, 50);
    camera.update(ALL_INPUT, 0.1f);
    EXPECT_NEAR(vec3::distance(camera.getPosition(), camera.getTarget()), 8, 1e-4f);
    // A huge drag outwards stops at 100, the far plane given to the constructor, since no distance
    // limits were set.
    mouseMove(0, -5000);
    camera.update(ALL_INPUT, 0.1f);
    EXPECT_NEAR(vec3::distance(camera.getPosition(), camera.getTarget()), 100, 1e-3f);
}

// Panning shifts target and camera by the same amount, so their offset is kept. UP follows the
// world's y axis: from (0, 6, 8) the camera's own up leans to (0, 0.8, -0.6) and would give a
// different result.
TEST_F(OrbitCameraTest, KeyboardPansOverTheGround) {
    struct Case {
        const char* name;
        vec3 from; // camera position relative to the target
        int action;
        vec3 moved;
    };
    const Case cases[] = {
        // Looking along -z from above: forward is -z on the ground.
        {"forward", {0, 6, 8}, FORWARD, {0, 0, -4}},
        {"right", {0, 6, 8}, STEP_RIGHT, {4, 0, 0}},
        {"up", {0, 6, 8}, UP, {0, 4, 0}},
        // Straight down, up says nothing about the ground directions; the
        // camera's own x axis still does.
        {"right, looking straight down", {0, 10, 0}, STEP_RIGHT, {4, 0, 0}},
        {"forward, looking straight down", {0, 10, 0}, FORWARD, {0, 0, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool enabled : {true, false}) {
            OrbitCamera camera(60, 1, 0.1f, 100);
            camera.setMovementActions(FORWARD, BACK, STEP_LEFT, STEP_RIGHT, UP, DOWN);
            camera.setTarget(vec3(1, 0, 1));
            camera.lookAt(camera.getTarget() + c.from, camera.getTarget(), vec3(0, 1, 0));
            camera.setEnabled(enabled); // the keyboard pans even when disabled
            const vec3 position = camera.getPosition();
            press(c.action);
            camera.update(ALL_INPUT, 0.1f); // speed 4 per unit of distance 10: 4 units
            press(c.action, false);
            EXPECT_TRUE(near(camera.getTarget(), vec3(1, 0, 1) + c.moved, 1e-4f));
            EXPECT_TRUE(near(camera.getPosition(), position + c.moved, 1e-4f));
        }
    }
}

// Yaw and pitch grow by 0.004 rad per pixel, so 100 pixels take yaw from 0.5 to 0.9. The movement
// is not cleared between updates, which is how the third case goes from 1.2 to 1.6 and on to 2.0.
TEST_F(OrbitCameraTest, MouseOrbitsTheTarget) {
    struct Case {
        const char* name;
        float pitch;
        Point delta;
        bool enabled;
        std::vector<float> pitches, yaws; // after each update
    };
    const Case cases[] = {
        {"yaw", 0.3f, {100, 0}, true, {0.3f}, {0.9f}},
        {"pitch", 0.3f, {0, 100}, true, {0.7f}, {0.5f}},
        // Past the top the camera turns upside down and carries on over.
        {"over the top", 1.2f, {0, 100}, true, {1.6f, 2.0f}, {0.5f, 0.5f}},
        {"disabled", 0.3f, {100, 100}, false, {0.3f}, {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitCamera camera(60, 1, 0.1f, 100);
        camera.setTarget(vec3(1, 2, 3));
        camera.setOrbit(0.5f, c.pitch, 10);
        camera.setEnabled(c.enabled);
        mouseMove(c.delta.x, c.delta.y);
        for (size_t i = 0; i < c.pitches.size(); ++i) {
            camera.update(ALL_INPUT, 0.1f);
            const float p = c.pitches[i], y = c.yaws[i];
            // Yaw 0 and pitch 0 place the camera on the target's +z side, at distance 10.
            vec3 expected = vec3(1, 2, 3) + vec3(sinf(y) * cosf(p), sinf(p), cosf(y) * cosf(p)) * 10;
            EXPECT_TRUE(near(camera.getPosition(), expected, 1e-4f)) << "step " << i;
            EXPECT_TRUE(isRotation(camera.getOrientation()));
            EXPECT_TRUE(near((camera.getTarget() - camera.getPosition()).normalised(), -camera.getZAxis(), 1e-5f));
            // Beyond a pitch of pi/2, about 1.571, the cosine is negative and the camera's up axis
            // must point down.
            EXPECT_EQ(camera.getYAxis().y < 0, cosf(p) < 0);
        }
    }
}

TEST_F(OrbitCameraTest, PitchLimitsHoldWhileOrbiting) {
    OrbitCamera camera(60, 1, 0.1f, 100);
    camera.setPitchLimits(-0.5f, 1.2f);
    // Unclamped, a pitch of 2 would give a height of 9.09 instead of 9.32.
    camera.setOrbit(0, 2, 10); // clamped as well
    EXPECT_NEAR(camera.getPosition().y, 10 * sinf(1.2f), 1e-4f);
    mouseMove(0, -1000);
    camera.update(ALL_INPUT, 0.1f);
    EXPECT_NEAR(camera.getPosition().y, 10 * sinf(-0.5f), 1e-4f);
}

TEST_F(OrbitCameraTest, TargetAndDistanceLimitsMoveTheCamera) {
    OrbitCamera camera(60, 1, 0.5f, 50);
    // Made at the target, the camera steps back to the nearest distance.
    EXPECT_TRUE(near(camera.getPosition(), vec3(0, 0, 0.5f)));
    camera.setOrbit(0, 0, 20);
    camera.setTarget(vec3(5, 0, 0));
    EXPECT_TRUE(near(camera.getPosition(), vec3(5, 0, 20), 1e-5f));
    camera.setDistanceLimits(1, 10);
    EXPECT_TRUE(near(camera.getPosition(), vec3(5, 0, 10), 1e-5f));
    // Raising the minimum moves the camera from 10 to 15, not back to 20: the distance before the
    // earlier cut is forgotten.
    camera.setDistanceLimits(15, 30);
    EXPECT_TRUE(near(camera.getPosition(), vec3(5, 0, 15), 1e-5f));
}

} // namespace
