// Picking and dragging the transform gizmo with a camera built in code: no
// display is needed until something is drawn.
#include "editor/gizmo.h"
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using base::Camera;
using editor::Gizmo;

inline std::ostream& operator<<(std::ostream& os, const vec3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace {

constexpr int VIEW = 400;

testing::AssertionResult near(const vec3& a, const vec3& b, float eps) {
    if (fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps && fabsf(a.z - b.z) <= eps)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b << " by more than " << eps;
}

bool finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Quaternion& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// A 60 degree square view of the origin from eye, 400 x 400 pixels
struct View {
    Camera camera{60.f, 1.f, 0.1f, 1000.f};
    explicit View(const vec3& eye, const vec3& up = vec3(0, 1, 0), float fov = 60.f) {
        camera.setFov(fov);
        camera.lookAt(eye, vec3(0, 0, 0), up);
    }
    vec3 project(const vec3& world) { return camera.project(world, Point(VIEW, VIEW)); }
    Gizmo::MouseRay ray(float x, float y) {
        Gizmo::MouseRay r;
        Gizmo::makeRay(r, &camera, (int)lroundf(x), (int)lroundf(y), VIEW, VIEW);
        return r;
    }
    Gizmo::MouseRay rayAt(const vec3& world) {
        vec3 w = project(world);
        return ray(w.x, w.y);
    }
};

// The front view puts the origin at pixel (200, 200), x to the right and y up.
TEST(Gizmo, ArrowPickToleranceIsSixPixels) {
    View view(vec3(0, 0, 10));
    const vec3 midX = view.project(vec3(0.5f, 0, 0)), midY = view.project(vec3(0, 0.5f, 0));
    const vec3 tipX = view.project(vec3(1, 0, 0));
    struct Case {
        float x, y; // whole pixels
        int handle;
    } cases[] = {
        {roundf(midX.x), 206, 1},     {roundf(midX.x), 194, 1},    {roundf(midX.x), 207, 0},
        {roundf(midX.x), 193, 0},     {206, roundf(midY.y), 2},    {193, roundf(midY.y), 0},
        {floorf(tipX.x) + 6, 200, 1}, {ceilf(tipX.x) + 7, 200, 0}, {50, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.x << ", " << c.y);
        Gizmo gizmo;
        Gizmo::MouseRay ray = view.ray(c.x, c.y);
        EXPECT_EQ(gizmo.hitTest(ray), c.handle > 0);
        EXPECT_EQ(gizmo.getHandle(), 0);
        EXPECT_EQ(gizmo.beginDrag(ray), c.handle > 0);
        EXPECT_EQ(gizmo.getHandle(), c.handle);
        EXPECT_EQ(gizmo.isDragging(), c.handle > 0);
    }
}

TEST(Gizmo, OverlappingArrowsPickTheNearerOneAndTiesKeepTheLowerAxis) {
    // Seen from straight down the z axis all three arrows start at the centre.
    View front(vec3(0, 0, 10));
    Gizmo gizmo;
    EXPECT_TRUE(gizmo.beginDrag(front.ray(200, 200)));
    EXPECT_EQ(gizmo.getHandle(), 1);

    // Seen from within the plane x = 0 the y and z arrows lie on one screen
    // line: the one nearer to the camera wins.
    struct Case {
        vec3 eye;
        int handle;
    } cases[] = {{vec3(0, -10, 10), 3}, {vec3(0, 10, -10), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye);
        View view(c.eye);
        vec3 y = view.project(vec3(0, 0.3f, 0)), z = view.project(vec3(0, 0, 0.3f));
        ASSERT_NEAR(y.x, z.x, 0.5f);
        Gizmo gizmo;
        EXPECT_TRUE(gizmo.beginDrag(view.ray(y.x, (y.y + z.y) / 2)));
        EXPECT_EQ(gizmo.getHandle(), c.handle);
    }
}

TEST(Gizmo, HoverReportsOnlyChangesOfHandle) {
    View view(vec3(0, 0, 10));
    Gizmo gizmo;
    vec3 x = view.project(vec3(0.5f, 0, 0)), y = view.project(vec3(0, 0.5f, 0));
    EXPECT_TRUE(gizmo.drag(view.ray(x.x, x.y)));
    EXPECT_EQ(gizmo.getHandle(), 1);
    EXPECT_FALSE(gizmo.drag(view.ray(x.x + 2, x.y)));
    EXPECT_TRUE(gizmo.drag(view.ray(y.x, y.y)));
    EXPECT_EQ(gizmo.getHandle(), 2);
    EXPECT_TRUE(gizmo.drag(view.ray(50, 50)));
    EXPECT_EQ(gizmo.getHandle(), 0);
    EXPECT_FALSE(gizmo.isDragging());
}

Matrix rotationZ(float angle, const vec3& translation, float scale = 1) {
    Matrix m;
    Quaternion(vec3(0, 0, 1), angle).toMatrix(m);
    m.scale(scale);
    m.setTranslation(translation);
    return m;
}

// The grabbed point of an arrow follows the pointer along the arrow's axis in
// each space; the local position moves by the same amount in the parent's units.
TEST(Gizmo, MoveDragFollowsThePointerInEachSpace) {
    enum Space { WORLD, PARENT, LOCAL };
    const float quarter = 1.5707963f, eighth = 0.7853982f;
    struct Case {
        const char* name;
        Space space;
        Matrix parent;
        Quaternion orientation;
        int handle;
        vec3 worldAxis;
        vec3 localStep; // per world unit moved
    } cases[] = {
        {"world x", WORLD, Matrix(), Quaternion(), 1, vec3(1, 0, 0), vec3(1, 0, 0)},
        {"world y under a turned parent", WORLD, rotationZ(quarter, vec3(0.5f, 0, 0)), Quaternion(), 2, vec3(0, 1, 0),
         vec3(1, 0, 0)},
        {"parent x", PARENT, rotationZ(quarter, vec3(0.5f, 0, 0)), Quaternion(), 1, vec3(0, 1, 0), vec3(1, 0, 0)},
        {"local x", LOCAL, Matrix(), Quaternion(vec3(0, 0, 1), eighth), 1, vec3(0.7071068f, 0.7071068f, 0),
         vec3(0.7071068f, 0.7071068f, 0)},
        {"local y under a turned parent", LOCAL, rotationZ(quarter, vec3()), Quaternion(vec3(0, 0, 1), eighth), 2,
         vec3(-0.7071068f, -0.7071068f, 0), vec3(-0.7071068f, 0.7071068f, 0)},
        // A parent scaled by 2 halves the local step
        {"world x under a scaled parent", WORLD, rotationZ(0, vec3(), 2), Quaternion(), 1, vec3(1, 0, 0),
         vec3(0.5f, 0, 0)},
    };
    View view(vec3(0, 0, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gizmo gizmo;
        gizmo.setTransform(c.parent);
        gizmo.setOrientation(c.orientation);
        if (c.space == WORLD) gizmo.setLocalOrientation(Quaternion());
        if (c.space == PARENT) gizmo.setLocalOrientation(c.parent);
        if (c.space == LOCAL) gizmo.updateLocalOrientation();
        const vec3 centre = gizmo.getWorldCentre();
        const vec3 start = gizmo.getPosition();
        const vec3 grab = centre + c.worldAxis * 0.5f;
        ASSERT_TRUE(gizmo.beginDrag(view.rayAt(grab)));
        ASSERT_EQ(gizmo.getHandle(), c.handle);
        // A pixel is about 1/35 of a unit at this distance
        for (float move : {0.6f, -0.4f, 1.5f}) {
            EXPECT_TRUE(gizmo.drag(view.rayAt(grab + c.worldAxis * move)));
            EXPECT_TRUE(near(gizmo.getWorldCentre(), centre + c.worldAxis * move, 0.03f)) << "move " << move;
            EXPECT_TRUE(near(gizmo.getPosition(), start + c.localStep * move, 0.03f)) << "move " << move;
        }
        // Back where it was grabbed: where it started
        EXPECT_TRUE(gizmo.drag(view.rayAt(grab)));
        EXPECT_TRUE(near(gizmo.getPosition(), start, 0.02f));
        gizmo.endDrag();
        EXPECT_FALSE(gizmo.isDragging());
        EXPECT_EQ(gizmo.getHandle(), c.handle);
    }
}

TEST(Gizmo, DegenerateDragsStayFinite) {
    // The x arrow seen end on: every ray through it runs along the axis
    View endOn(vec3(10, 0, 0));
    Gizmo gizmo;
    ASSERT_TRUE(gizmo.beginDrag(endOn.ray(200, 200)));
    ASSERT_EQ(gizmo.getHandle(), 1);
    EXPECT_FALSE(gizmo.drag(endOn.ray(200, 200)));
    EXPECT_EQ(gizmo.getPosition(), vec3(0, 0, 0));

    // A parent of scale 0 leaves no way back into its frame
    View front(vec3(0, 0, 10));
    for (int mode : {Gizmo::MOVE, Gizmo::ROTATE}) {
        SCOPED_TRACE(mode);
        Gizmo flat;
        flat.setMode(mode);
        Matrix zero = rotationZ(0, vec3(0.25f, 0, 0), 0);
        flat.setTransform(zero);
        flat.setLocalOrientation(zero);
        flat.setScale(vec3(0, 0, 0));
        vec3 centre = flat.getWorldCentre();
        vec3 grab = mode == Gizmo::MOVE ? centre + vec3(0.5f, 0, 0) : centre;
        ASSERT_TRUE(flat.beginDrag(front.rayAt(grab)));
        flat.drag(front.rayAt(grab + vec3(0.7f, 0.3f, 0)));
        EXPECT_TRUE(finite(flat.getPosition()));
        EXPECT_TRUE(finite(flat.getOrientation()));
        EXPECT_EQ(flat.getScale(), vec3(0, 0, 0));
    }
}

TEST(Gizmo, RingDragOfAnOrientationThatDriftedFromUnitLengthStaysFinite) {
    // Its x axis is longer than 1, so the cosine of the grab angle comes out
    // above 1 where the pointer lies along it
    View view(vec3(0, 0, 10));
    Gizmo gizmo;
    gizmo.setMode(Gizmo::ROTATE);
    gizmo.setOrientation(Quaternion(0.8f, 0, 0, 0.7f));
    gizmo.updateLocalOrientation();
    vec3 on = view.project(vec3(0, 0.9f, 0));
    ASSERT_TRUE(gizmo.beginDrag(view.ray(200, roundf(on.y))));
    EXPECT_EQ(gizmo.getHandle(), 3);
    EXPECT_TRUE(gizmo.drag(view.ray(190, roundf(on.y))));
    EXPECT_TRUE(finite(gizmo.getOrientation()));
}

// Turns the pointer round the centre on screen; the target turns the same way
// about the axis facing the camera, whichever ring is under the pointer.
TEST(Gizmo, RingDragTurnsAboutTheAxisFacingTheCamera) {
    const float parentTurn = 0.7f;
    struct Case {
        vec3 eye, up;
        float radius; // fraction of the size where the ring is grabbed
        int handles[2];
        bool parent; // under a parent turned about z
        bool local;
    } cases[] = {
        {vec3(0, 0, 10), vec3(0, 1, 0), 0.9f, {3, 3}, false, false},
        {vec3(10, 0, 0), vec3(0, 1, 0), 0.95f, {2, 2}, false, false},
        // The outer ring lies over ring 1 here: either turns the same way
        {vec3(0, 10, 0), vec3(0, 0, -1), 1.0f, {1, 4}, false, false},
        {vec3(0, 0, -10), vec3(0, 1, 0), 1.0f, {4, 4}, false, false},
        {vec3(0, 0, 10), vec3(0, 1, 0), 0.9f, {3, 3}, true, false},
        {vec3(10, 0, 0), vec3(0, 1, 0), 0.95f, {2, 2}, true, false},
        {vec3(0, 10, 0), vec3(0, 0, -1), 1.0f, {4, 4}, true, true},
        {vec3(0, 0, 10), vec3(0, 1, 0), 0.9f, {3, 3}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye << " parent " << c.parent << " local " << c.local);
        // A narrow view and the size on screen put the rings 7 pixels apart
        View view(c.eye, c.up, 30.f);
        Gizmo gizmo;
        gizmo.setMode(Gizmo::ROTATE);
        gizmo.updateSize(view.camera);
        const Quaternion parent = c.parent ? Quaternion(vec3(0, 0, 1), parentTurn) : Quaternion();
        gizmo.setTransform(rotationZ(c.parent ? parentTurn : 0, vec3()));
        if (c.local) gizmo.updateLocalOrientation();
        vec3 centre = view.project(vec3());
        float pixels = view.project(view.camera.getXAxis() * (c.radius * gizmo.getSize())).x - centre.x;
        const float from = 0.4f, turn = 0.5f;
        ASSERT_TRUE(gizmo.beginDrag(view.ray(centre.x + pixels * cosf(from), centre.y + pixels * sinf(from))));
        EXPECT_TRUE(gizmo.getHandle() == c.handles[0] || gizmo.getHandle() == c.handles[1]) << gizmo.getHandle();
        EXPECT_TRUE(gizmo.drag(view.ray(centre.x + pixels * cosf(from + turn), centre.y + pixels * sinf(from + turn))));
        Quaternion expected = Quaternion(view.camera.getZAxis(), turn) * parent;
        Quaternion world = parent * gizmo.getOrientation();
        for (int k = 0; k < 3; ++k) {
            vec3 axis(k == 0, k == 1, k == 2);
            EXPECT_TRUE(near(world * axis, expected * axis, 0.05f)) << "axis " << k;
        }
    }
}

TEST(Gizmo, InnerRingTurnsByAHundredthOfARadianPerPixel) {
    struct Case {
        float dx, dy;
        vec3 axis; // in camera axes: 0 x, 1 y
        float angle;
    } cases[] = {
        {20, 0, vec3(0, 1, 0), 0.2f},
        {0, 30, vec3(1, 0, 0), -0.3f},
        {-10, -10, vec3(), 0}, // both, checked against the composition below
    };
    View view(vec3(6, 3, 8));
    for (const Case& c : cases) {
        Gizmo gizmo;
        gizmo.setMode(Gizmo::ROTATE);
        // The target sits under a turned parent: the turn is still about the camera's axes
        gizmo.setTransform(rotationZ(0.7f, vec3()));
        const Quaternion start(vec3(0, 1, 0), 0.4f);
        gizmo.setOrientation(start);
        vec3 centre = view.project(vec3());
        float x = roundf(centre.x), y = roundf(centre.y);
        ASSERT_TRUE(gizmo.beginDrag(view.ray(x, y)));
        ASSERT_EQ(gizmo.getHandle(), 5);
        EXPECT_TRUE(gizmo.drag(view.ray(x + c.dx, y + c.dy)));
        Quaternion parent(vec3(0, 0, 1), 0.7f);
        Quaternion world = parent * gizmo.getOrientation();
        Quaternion expected;
        if (c.axis.isZero())
            expected =
                Quaternion(view.camera.getYAxis(), c.dx * 0.01f) * Quaternion(view.camera.getXAxis(), -c.dy * 0.01f);
        else
            expected = Quaternion(view.camera.getXAxis() * c.axis.x + view.camera.getYAxis() * c.axis.y, c.angle);
        expected = expected * parent * start;
        for (int k = 0; k < 3; ++k) {
            vec3 axis(k == 0, k == 1, k == 2);
            EXPECT_TRUE(near(world * axis, expected * axis, 1e-4f)) << "axis " << k << " dx " << c.dx;
        }
    }
}

TEST(Gizmo, ScaleHandlesGrabButChangeNothing) {
    View view(vec3(0, 0, 10));
    Gizmo gizmo;
    gizmo.setMode(Gizmo::SCALE);
    gizmo.setPosition(vec3(0.1f, 0.2f, 0.3f));
    gizmo.setScale(vec3(2, 3, 4));
    vec3 grab = gizmo.getWorldCentre() + vec3(0, 0.5f, 0);
    ASSERT_TRUE(gizmo.beginDrag(view.rayAt(grab)));
    EXPECT_EQ(gizmo.getHandle(), 2);
    EXPECT_FALSE(gizmo.drag(view.rayAt(grab + vec3(0.3f, 1, 0))));
    EXPECT_EQ(gizmo.getPosition(), vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(gizmo.getScale(), vec3(2, 3, 4));
    EXPECT_EQ(gizmo.getOrientation(), Quaternion());
}

TEST(Gizmo, KeepsItsSizeOnScreenAtAnyDistance) {
    float pixels = 0;
    for (float distance : {2.f, 10.f, 75.f}) {
        SCOPED_TRACE(distance);
        View view(vec3(0, 0, distance));
        Gizmo gizmo;
        gizmo.updateSize(view.camera);
        EXPECT_NEAR(gizmo.getSize(), 0.2f * distance, 1e-4f * distance);
        float length = view.project(vec3(gizmo.getSize(), 0, 0)).x - view.project(vec3()).x;
        if (pixels == 0) pixels = length;
        EXPECT_NEAR(length, pixels, 0.01f);
        // The tip of the arrow is still where the pointer grabs it
        vec3 tip = view.project(vec3(gizmo.getSize() * 0.95f, 0, 0));
        EXPECT_TRUE(gizmo.hitTest(view.ray(tip.x, tip.y)));
    }
}

} // namespace
