#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "camera_helpers.h"
#include "game/game.h"
#include "input.h"
#include "scene/cameras.h"
#include "xevents.h"
#include "xserver.h"

#include <X11/extensions/XTest.h>
// XInput's COUNT, which no test uses, would turn enumerators of that name after it into 0
#undef COUNT

namespace {

using base::Input;

// The cameras in a real game window on a private X server: the pointer they
// hold at the window centre is the server's one pointer, and picking rays
// need the window's size.
class CamerasGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        game = base::Game::create(320, 240, 32, false, 60);
        ASSERT_TRUE(game->isValid());
        window = static_cast<base::X11Window*>(base::Game::getWindow());
        input = base::Game::getInput();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(xevents::waitViewable(x, window->getHandle()));
        origin = xevents::rootPosition(x, window->getHandle());
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        delete game;
        base::Game::cleanup();
    }

    // Moves the pointer to window pixels (y downwards, as X counts) and
    // starts a step that sees the movement.
    void moveTo(int wx, int wy) {
        XTestFakeMotionEvent(x, DefaultScreen(x), origin.x + wx, origin.y + wy, CurrentTime);
        XSync(x, False);
        input->update();
    }
    // The pointer in window pixels, y downwards.
    Point pointer() {
        ::Window root, child;
        int rx, ry, wx = 0, wy = 0;
        unsigned mask;
        // The game warps on its own connection: let the server finish that
        // before asking on ours.
        XSync(window->getDisplay(), False);
        XQueryPointer(x, window->getHandle(), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return Point(wx, wy);
    }

    xserver::PrivateServer server{false};
    base::Game* game = nullptr;
    base::X11Window* window = nullptr;
    Input* input = nullptr;
    Display* x = nullptr;
    Point origin;
};

TEST_F(CamerasGL, MouseModeHoldsThePointerAtTheCentre) {
    base::FPSCamera camera(60, 0, 0.1f, 100);
    EXPECT_FLOAT_EQ(camera.getAspect(), 320.f / 240.f); // the window's
    moveTo(100, 50);
    camera.setMouseMode(true);

    moveTo(130, 60);
    ASSERT_EQ(input->getMouse().delta, Point(30, -10));
    camera.update(7, 0.1f);
    EXPECT_EQ(pointer(), Point(160, 120));
    EXPECT_EQ(input->getMouse().getPosition(), Point(160, 120));
    // The warp is not reported as movement.
    moveTo(165, 120);
    EXPECT_EQ(input->getMouse().delta, Point(5, 0));

    // No movement, no warp.
    moveTo(165, 120);
    ASSERT_EQ(input->getMouse().delta, Point(0, 0));
    camera.update(7, 0.1f);
    EXPECT_EQ(pointer(), Point(165, 120));

    // Switching off puts the pointer back where it was.
    camera.setMouseMode(false);
    EXPECT_EQ(pointer(), Point(100, 50));
    moveTo(101, 50);
    camera.update(7, 0.1f);
    EXPECT_EQ(pointer(), Point(101, 50));
}

// The ground point grabbed under the pointer stays under it while the
// pointer drags, and the drag takes the mouse from turning.
TEST_F(CamerasGL, DraggingMovesTheGrabbedPointWithThePointer) {
    const int drag = 0;
    input->bindMouseButton(drag, base::MOUSE_LEFT);
    base::OrbitCamera camera(60, 0, 0.1f, 100);
    camera.setMovementActions(-1, -1, -1, -1);
    camera.setMouseActions(-1, drag);
    camera.setDragPlane(vec3(0, 1, 0), 0);
    camera.setOrbit(0.3f, -0.8f, 10);
    // Smoothing in seconds, well above 1.
    camera.setSmoothing(3, 0);

    const Point size(320, 240);
    auto groundUnder = [&](const Point& p) {
        Ray ray = camera.getRay(p, size);
        return ray.point(-ray.origin.y / ray.direction.y);
    };
    auto setMouse = [&](const Point& p, bool pressed, bool held = true) {
        Input::MouseState* m = input->mouse();
        m->delta = p - m->getPosition();
        m->x = p.x;
        m->y = p.y;
        m->buttons = held ? base::MOUSE_LEFT : 0;
        m->pressed = pressed ? base::MOUSE_LEFT : 0;
    };

    const Point start(150, 100);
    setMouse(start, true);
    const vec3 grabbed = groundUnder(start);
    const Matrix orientation = camera.getOrientation();
    camera.update(7, 0.1f);
    EXPECT_TRUE(nearMatrix(camera.getOrientation(), orientation, 0));

    float largestStep = 0;
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        const Point p(start.x + 12 * i, start.y - 5 * i);
        setMouse(p, false);
        const vec3 target = camera.getTarget();
        camera.update(7, 0.1f);
        EXPECT_TRUE(near(groundUnder(p), grabbed, 1e-3f));
        EXPECT_TRUE(nearMatrix(camera.getOrientation(), orientation, 0));
        EXPECT_NEAR(camera.getTarget().y, 0, 1e-4f);
        // The drag sets the glide velocity from the step's movement; however
        // long the smoothing, it must not grow beyond that movement.
        largestStep = std::max(largestStep, vec3::distance(camera.getTarget(), target));
        EXPECT_LT(camera.getVelocity().length(), 2 * largestStep);
    }
    EXPECT_GT(largestStep, 0.1f);

    // Released, the mouse turns the camera again.
    setMouse(Point(200, 60), false, false);
    camera.update(7, 0.1f);
    EXPECT_FALSE(nearMatrix(camera.getOrientation(), orientation, 1e-3f));
}

} // namespace
