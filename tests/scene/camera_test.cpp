/*
 * Checks a camera's projections, placement, window mapping, picking rays and reflections.
 * Projection matrices are compared with references computed in double precision, and project and
 * unproject with GLU, so an error in the camera is not repeated in the expected value. Later tests
 * build on that mapping: rays are checked against unprojected points, and a reflected camera
 * against what its source camera projects. Window coordinates depend on the Point size passed to
 * each call, so calls that are compared with each other must use the same size. The tests set up
 * their own cameras and share no objects.
 */
#include "output.h"
#include "scene/camera.h"
#include "camera_helpers.h"
#include <GL/glu.h>
#include <random>

using base::Camera;

namespace {

// Independent double-precision references for the three projections.
Matrix perspectiveReference(double fovDegrees, double aspect, double n, double f) {
    // Dividing by 360 instead of 180 halves the angle along with the conversion to radians. For 60
    // degrees, t = 1 / tan(30 degrees) = 1.732, and with an aspect of 1.5 m[0] becomes 1.155.
    double t = 1.0 / std::tan(fovDegrees * M_PI / 360.0);
    Matrix m;
    m.m[0] = (float)(t / aspect);
    m.m[5] = (float)t;
    m.m[10] = (float)((f + n) / (n - f));
    m.m[11] = -1;
    m.m[14] = (float)(2 * f * n / (n - f));
    // A Matrix starts as identity, so the corner has to be cleared for w to be just -z, as set by
    // m[11]. The entries not assigned here keep their identity values.
    m.m[15] = 0;
    return m;
}

// glFrustum with the near-plane extents given as angles.
Matrix frustumReference(double l, double r, double b, double t, double n, double f) {
    // The angles are in radians, measured from the view axis, with left and bottom normally
    // negative. Near cancels out of m[0], m[5], m[8] and m[9]: for angles of -0.5 and 0.5, m[0] is
    // 2 / (2 * tan 0.5) = 1.83 at any near distance.
    double L = n * std::tan(l), R = n * std::tan(r), B = n * std::tan(b), T = n * std::tan(t);
    Matrix m;
    m.m[0] = (float)(2 * n / (R - L));
    m.m[5] = (float)(2 * n / (T - B));
    m.m[8] = (float)((R + L) / (R - L));
    m.m[9] = (float)((T + B) / (T - B));
    m.m[10] = (float)(-(f + n) / (f - n));
    m.m[11] = -1;
    m.m[14] = (float)(-2 * f * n / (f - n));
    m.m[15] = 0;
    return m;
}

// glOrtho except for the depth offset, which this engine keeps positive.
Matrix orthoReference(double l, double r, double b, double t, double n, double f) {
    Matrix m;
    m.m[0] = (float)(2 / (r - l));
    m.m[5] = (float)(2 / (t - b));
    m.m[10] = (float)(-2 / (f - n));
    m.m[12] = (float)(-(r + l) / (r - l));
    m.m[13] = (float)(-(t + b) / (t - b));
    // glOrtho has a minus sign here. The two agree when near and far are symmetric about zero, as
    // with -50 and 50, so only an asymmetric range such as 10 and -20 tells them apart.
    m.m[14] = (float)((f + n) / (f - n));
    return m;
}

TEST(Camera, ProjectionMatricesMatchReferences) {
    struct Case {
        const char* name;
        Camera camera;
        Matrix expected;
    };
    Camera perspective;
    perspective.setPerspective(60, 1.5f, 0.5f, 300);
    Camera pixels(800, 600);
    Camera pixelsDown;
    pixelsDown.setOrtho(800, 600);
    Camera centred;
    centred.setOrthoCentred(40, 30, -50, 50);
    Camera shadow;
    shadow.setOrthoCentred(20, 20, 10, -20);
    Camera angles;
    angles.setFrustumAngles(-0.4f, 0.6f, -0.3f, 0.5f, 0.2f, 90);
    // With far not beyond near the depth row degenerates instead of dividing by zero.
    Matrix flat = frustumReference(-0.5, 0.5, -0.5, 0.5, 1, 2);
    // Near and far of 1 and 2 above only keep the helper from dividing by zero; the x and y
    // entries do not depend on them. The two depth entries are then replaced by those expected for
    // near = far = 3, which makes m[14] equal to -6.
    flat.m[10] = -1;
    flat.m[14] = -(3.f + 3.f);
    Case cases[] = {
        {"default is identity", Camera(), Matrix()},
        {"perspective constructor", Camera(75.f, 4 / 3.f, 1.f, 1000.f), perspectiveReference(75, 4 / 3.0, 1, 1000)},
        {"setPerspective", perspective, perspectiveReference(60, 1.5, 0.5, 300)},
        {"pixel constructor is y-up", pixels, orthoReference(0, 800, 0, 600, -1, 1)},
        {"setOrtho is y-down", pixelsDown, orthoReference(0, 800, 600, 0, -1, 1)},
        {"setOrthoCentred", centred, orthoReference(-20, 20, 15, -15, -50, 50)},
        {"shadow camera depth", shadow, orthoReference(-10, 10, 10, -10, 10, -20)},
        {"frustum angles", angles, frustumReference(-0.4, 0.6, -0.3, 0.5, 0.2, 90)},
        {"angle constructor", Camera(-0.5f, 0.5f, -0.5f, 0.5f, 1.f, 50.f),
         frustumReference(-0.5, 0.5, -0.5, 0.5, 1, 50)},
        {"angles with far = near", Camera(-0.5f, 0.5f, -0.5f, 0.5f, 3.f, 3.f), flat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance shrinks with the elements compared, so an entry expected to be zero must
        // be exactly zero.
        EXPECT_TRUE(relativeMatrix(c.camera.getProjectionMatrix(), c.expected, 1e-5f));
    }
}

TEST(Camera, OrthographicDepthRangeFollowsNearAndFar) {
    // near 10, far -20: eye z from -20 to 10 fills the clip range, -20 at
    // depth 0 and 10 at depth 1.
    Camera shadow;
    // Far minus near is -30, so m[10] = -2 / -30 = 0.0667 and m[14] = -10 / -30 = 0.333. Eye z -20
    // gives clip z -1 and depth 0, z 10 gives 1 and depth 1, and z -5 gives 0 and depth 0.5. Depth
    // therefore grows towards the viewer. The camera is unplaced, so world and eye z are the same.
    shadow.setOrthoCentred(20, 20, 10, -20);
    const Point size(100, 100);
    EXPECT_NEAR(shadow.project(vec3(0, 0, -20), size).z, 0.f, 1e-6f);
    EXPECT_NEAR(shadow.project(vec3(0, 0, 10), size).z, 1.f, 1e-6f);
    EXPECT_NEAR(shadow.project(vec3(0, 0, -5), size).z, 0.5f, 1e-6f);
}

TEST(Camera, InvalidAspectReportsAndGivesInfiniteMatrix) {
    // Has to exist before the camera, because the message is written while the constructor runs.
    // The comparison covers the whole text, so a second report would fail too.
    OutputCapture capture;
    Camera camera(60.f, 0.f, 1.f, 10.f);
    EXPECT_EQ(capture.text(), "Error: Invalid camera aspect ratio\n");
    EXPECT_TRUE(std::isinf(camera.getProjectionMatrix().m[0]));
}

// Axes are given in world space, and z points backwards, against the view direction. Quarter turns
// keep every expected component at 0, 1 or -1, so a swapped axis or a wrong sign is easy to spot.
TEST(Camera, PlacementGivesExpectedAxes) {
    struct Case {
        const char* name;
        Camera camera;
        vec3 x, y, z;
    };
    Camera looking;
    looking.lookAt(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0));
    Camera turned;
    turned.rotate(1, (float)M_PI / 2);
    Camera pitched;
    pitched.rotate(0, (float)M_PI / 2);
    Camera rolled;
    rolled.rotate(2, (float)M_PI / 2);
    Camera ignored;
    // Only 0, 1 and 2 name an axis; any other index must leave the orientation alone.
    ignored.rotate(3, 1);
    Camera angles;
    // Angles of zero look along +z, unlike a new camera, which looks along -z. A yaw of a quarter
    // turn moves the view from +z to +x, so the z axis becomes (-1, 0, 0). The roll case below
    // shows the same base direction: its z axis is (0, 0, -1).
    angles.setAngles(0, (float)M_PI / 2, 0); // looking along +x
    Camera rolledAngles;
    rolledAngles.setAngles(0, 0, (float)M_PI / 2);
    Camera quaternion;
    quaternion.setTransform(vec3(1, 2, 3), Quaternion(vec3(0, 1, 0), (float)M_PI / 2));
    Case cases[] = {
        {"lookAt down -z", looking, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"rotate about y", turned, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"rotate about x", pitched, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"rotate about z", rolled, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"unknown axis does nothing", ignored, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"setAngles yaw", angles, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"setAngles roll", rolledAngles, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"quaternion transform", quaternion, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(c.camera.getXAxis(), c.x));
        EXPECT_TRUE(near(c.camera.getYAxis(), c.y));
        EXPECT_TRUE(near(c.camera.getZAxis(), c.z));
    }
    // The view matrix takes world points into eye space, where visible things have negative z: the
    // origin, 5 units ahead of this camera, lands at -5.
    EXPECT_TRUE(near(looking.getViewMatrix() * vec3(0, 0, 0), vec3(0, 0, -5)));
    EXPECT_EQ(quaternion.getPosition(), vec3(1, 2, 3));
}

TEST(Camera, SetTransformSplitsTranslationFromRotation) {
    Matrix m;
    Quaternion(vec3(1, 2, 3).normalised(), 0.7f).toMatrix(m);
    m.setTranslation(vec3(4, 5, 6));
    Camera camera;
    camera.setTransform(m);
    // Compared exactly, as the translation should be taken over without arithmetic. The
    // orientation must then have none left, or it would be applied twice in the view matrix.
    EXPECT_EQ(camera.getPosition(), vec3(4, 5, 6));
    EXPECT_EQ(camera.getOrientation().getTranslation(), vec3(0, 0, 0));
    // The view matrix undoes the transform.
    EXPECT_TRUE(nearMatrix(camera.getViewMatrix() * m, Matrix(), 1e-5f));
}

// Looking straight along the up vector leaves up without any say in the
// roll. The camera must still get a proper rotation, and the nearest one to
// its previous orientation.
TEST(Camera, LookAtAlongUpKeepsAnOrthonormalOrientation) {
    struct Case {
        const char* name;
        vec3 target, up;
    };
    const Case cases[] = {
        {"straight down", {0, -10, 0}, {0, 1, 0}},
        {"straight up", {0, 10, 0}, {0, 1, 0}},
        {"up along view with length", {3, 0, 0}, {-2, 0, 0}},
        {"zero up", {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        // Gives the camera axes that are not lined up with the world, so falling back to the
        // previous orientation is tested with something other than identity.
        camera.setAngles(0.3f, 0.2f, 0); // some previous orientation
        camera.lookAt(vec3(), c.target, c.up);
        EXPECT_TRUE(isRotation(camera.getOrientation())) << camera.getOrientation();
        // The camera stands at the origin, so the target is also the view direction, and z must be
        // its opposite whatever happens to the roll.
        EXPECT_TRUE(near(camera.getZAxis(), -c.target.normalised()));
    }
    // Up and the old x axis both along the new view direction.
    Camera fresh;
    fresh.lookAt(vec3(), vec3(5, 0, 0), vec3(1, 0, 0));
    // With view direction, up and old x axis all equal to (1, 0, 0), nothing given fixes the roll,
    // so only a proper rotation and the right z axis are required.
    EXPECT_TRUE(isRotation(fresh.getOrientation())) << fresh.getOrientation();
    EXPECT_TRUE(near(fresh.getZAxis(), vec3(-1, 0, 0)));
    // The previous x axis survives a pitch to the pole.
    Camera camera;
    camera.setAngles(0, 0.5f, 0);
    // A yaw alone leaves x horizontal, already perpendicular to the vertical view direction that
    // follows, so it can be kept unchanged. It is saved by value before lookAt replaces the
    // orientation.
    vec3 x = camera.getXAxis();
    camera.lookAt(vec3(), vec3(0, -1, 0), vec3(0, 1, 0));
    EXPECT_TRUE(near(camera.getXAxis(), x));
    // setAngles at the pole goes through the same path.
    camera.setAngles((float)M_PI / 2, 1.0f, 0);
    EXPECT_TRUE(isRotation(camera.getOrientation()));
    // A positive pitch of a quarter turn looks straight up, so z points down.
    EXPECT_TRUE(near(camera.getZAxis(), vec3(0, -1, 0)));
}

TEST(Camera, LookAtOwnPositionKeepsOrientation) {
    Camera camera;
    camera.lookAt(vec3(1, 1, 1), vec3(4, 2, 0), vec3(0, 1, 0));
    Matrix before = camera.getOrientation();
    // Eye and target coincide, so there is no direction to look in. The position must still move,
    // while the orientation stays the same to the last bit, hence the tolerance of 0.
    camera.lookAt(vec3(2, 2, 2), vec3(2, 2, 2), vec3(0, 1, 0));
    EXPECT_EQ(camera.getPosition(), vec3(2, 2, 2));
    EXPECT_TRUE(nearMatrix(camera.getOrientation(), before, 0));
}

TEST(Camera, ProjectAndUnprojectAgreeWithGLU) {
    std::mt19937 rng(7);
    // Depth stays away from 0 and 1 to keep the points clear of the clip planes.
    std::uniform_real_distribution<float> u(-1, 1), depth(0.05f, 0.95f);
    const Point size(640, 480);
    const GLint viewport[4] = {0, 0, size.x, size.y};
    for (const Camera& camera : sampleCameras()) {
        SCOPED_TRACE(testing::Message() << "projection type " << camera.getProjectionType());
        double mv[16], pr[16];
        Matrix view = camera.getViewMatrix();
        // GLU takes doubles, so both matrices are widened element by element; they share the
        // column-major layout.
        for (int i = 0; i < 16; ++i) mv[i] = view.m[i], pr[i] = camera.getProjectionMatrix().m[i];
        for (int n = 0; n < 50; ++n) {
            // A visible point: unproject a random window point with GLU.
            double wx = (u(rng) * 0.5 + 0.5) * size.x, wy = (u(rng) * 0.5 + 0.5) * size.y, wz = depth(rng);
            double px, py, pz;
            ASSERT_TRUE(gluUnProject(wx, wy, wz, mv, pr, viewport, &px, &py, &pz));
            vec3 world = camera.unproject(vec3((float)wx, (float)wy, (float)wz), size);
            // The allowed error grows with distance: 0.002 up to one unit from the camera, since
            // 20 * 1e-4 = 0.002, and 0.2 at 100 units.
            float scale = 1e-4f * std::max(1.f, vec3::distance(camera.getPosition(), world));
            EXPECT_TRUE(near(world, vec3((float)px, (float)py, (float)pz), 20 * scale));

            // Starts from GLU's point and not from world, so an error in unproject cannot cancel a
            // matching one in project.
            vec3 window = camera.project(vec3((float)px, (float)py, (float)pz), size);
            EXPECT_NEAR(window.x, wx, 0.01);
            EXPECT_NEAR(window.y, wy, 0.01);
            EXPECT_NEAR(window.z, wz, 1e-4);
        }
    }
}

TEST(Camera, FailedProjectionsGiveZero) {
    // This camera sits at the origin looking along -z, so a point with z = 0 gets w = 0 and the
    // perspective division has no result.
    Camera camera(60.f, 1.f, 1.f, 10.f);
    // A point in the camera's own plane has no window position.
    EXPECT_EQ(camera.project(vec3(3, 1, 0), Point(100, 100)), vec3(0, 0, 0));
    Matrix zero;
    // A new Matrix is identity, so the zeros have to be written by hand.
    for (float& e : zero.m) e = 0;
    Camera flat;
    flat.setTransform(zero); // a singular view
    EXPECT_EQ(flat.unproject(vec3(50, 50, 0.5f), Point(100, 100)), vec3(0, 0, 0));
}

// A picking ray through a window point passes through every point that
// projects there, and reaches it at a positive distance.
TEST(Camera, PickingRayPassesThroughProjectedPoints) {
    const Point size(320, 240);
    const Point pixels[] = {{160, 120}, {0, 0}, {319, 5}, {40, 200}};
    for (const Camera& camera : sampleCameras()) {
        SCOPED_TRACE(testing::Message() << "projection type " << camera.getProjectionType());
        for (const Point& pixel : pixels) {
            Ray ray = camera.getRay(pixel, size);
            EXPECT_NEAR(ray.direction.length(), 1.f, 1e-5f);
            for (float d : {0.f, 0.3f, 0.999f, 1.f}) {
                vec3 p = camera.unproject(vec3((float)pixel.x, (float)pixel.y, d), size);
                // The direction has unit length, so the dot product is the distance along the ray
                // to the point nearest p.
                float t = (p - ray.origin).dot(ray.direction);
                // Allows slight rounding below zero where the ray starts on the point itself. The
                // last sample camera has its depth reversed, with depth 1 nearest the viewer, so a
                // ray that simply ran from depth 0 to depth 1 would point the wrong way there.
                EXPECT_GE(t, -1e-3f) << "depth " << d;
                float scale = std::max(1.f, t);
                EXPECT_TRUE(near(ray.point(t), p, 1e-4f * scale)) << "depth " << d;
            }
            // The ray looks into the scene, never back at the viewer.
            EXPECT_LT(ray.direction.dot(camera.getZAxis()), 0);
        }
    }
}

TEST(Camera, OrthographicPickingRaysAreParallel) {
    Camera camera;
    camera.setOrthoCentred(40, 30, -50, 50);
    camera.lookAt(vec3(0, 20, 0), vec3(0, 0, 0), vec3(0, 0, -1));
    const Point size(400, 300);
    // Opposite corners of the window. x from 0 to 400 covers -20 to 20, and y from 0 to 300 covers
    // eye y 15 down to -15. Up is world -z, so the first corner has z = -15 and the second z = 15.
    Ray a = camera.getRay(Point(0, 0), size), b = camera.getRay(Point(400, 300), size);
    EXPECT_TRUE(near(a.direction, vec3(0, -1, 0)));
    EXPECT_TRUE(near(b.direction, vec3(0, -1, 0)));
    // The rays start at the top of the visible slab, 50 units above the
    // camera; the centred projection has y growing downwards, towards +z here.
    EXPECT_TRUE(near(a.origin, vec3(-20, 70, -15), 1e-4f));
    EXPECT_TRUE(near(b.origin, vec3(20, 70, 15), 1e-4f));
}

TEST(Camera, PickingRayThroughCentreLooksAlongMinusZ) {
    Camera camera(60.f, 4 / 3.f, 1.f, 100.f);
    camera.lookAt(vec3(2, 3, 4), vec3(2, 3, -10), vec3(0, 1, 0));
    // Half of 640 by 480 is the centre, where the ray follows the view axis. With a perspective
    // camera it starts at the camera position, unlike the orthographic rays above.
    Ray ray = camera.getRay(Point(320, 240), Point(640, 480));
    EXPECT_TRUE(near(ray.origin, vec3(2, 3, 4)));
    EXPECT_TRUE(near(ray.direction, vec3(0, 0, -1)));
}

// The mirror camera sees the mirrored scene; flip turns its picture back so
// that it matches the source camera's.
TEST(Camera, ReflectionSeesTheMirroredScene) {
    const Point size(200, 100);
    Camera perspective(50.f, 2.f, 0.5f, 100.f);
    perspective.lookAt(vec3(1, 6, 9), vec3(0, 0, -2), vec3(0, 1, 0));
    Camera ortho;
    ortho.setOrthoCentred(20, 10, -30, 30);
    ortho.lookAt(vec3(-2, 4, 3), vec3(1, 1, 0), vec3(0, 1, 0));
    // Deliberately not of unit length: the mirror plane must still be y = 1.
    const vec3 normal(0, 2, 0);
    const float height = 1;
    // Reflects in the plane y = height, so with height 1 a point at y = 3 goes to -1 and the
    // perspective camera at y = 6 goes to -4.
    auto mirror = [&](const vec3& p) { return vec3(p.x, 2 * height - p.y, p.z); };
    const vec3 points[] = {{0, 2, -1}, {1.5f, 3, 0.5f}, {-1, 1.5f, -4}};
    for (const Camera* source : {&perspective, &ortho}) {
        SCOPED_TRACE(testing::Message() << "projection type " << source->getProjectionType());
        Camera flipped, plain;
        flipped.setReflection(*source, normal, true, height);
        plain.setReflection(*source, normal, false, height);
        EXPECT_TRUE(near(flipped.getPosition(), mirror(source->getPosition())));
        // A pure mirroring of the axes would make them left-handed. Even the flipped camera must
        // keep a proper rotation, so the left-right reversal has to come from its projection.
        EXPECT_TRUE(isRotation(flipped.getOrientation()));
        for (const vec3& p : points) {
            vec3 seen = source->project(p, size);
            vec3 a = flipped.project(mirror(p), size);
            EXPECT_NEAR(a.x, seen.x, 1e-3f);
            EXPECT_NEAR(a.y, seen.y, 1e-3f);
            EXPECT_NEAR(a.z, seen.z, 1e-5f);
            vec3 b = plain.project(mirror(p), size);
            // Without the flip the picture is reversed left to right: a point seen at x = 50 in
            // the 200 wide window appears at 150. Height in the window is the same either way.
            EXPECT_NEAR(b.x, size.x - seen.x, 1e-3f);
            EXPECT_NEAR(b.y, seen.y, 1e-3f);
        }
    }
}

} // namespace
