#include "scene/camera.h"
#include "camera_helpers.h"
#include <random>

using base::Camera;

namespace {

enum { LEFT = 2, RIGHT = 4, BOTTOM = 8, TOP = 16, NEAR = 32, FAR = 64, ALL = 0x7e };

// An orthographic camera at the origin whose frustum is the slab
// x in [-8, 8], y in [-4, 4], z in [-8, 8]; powers of two keep its planes exact.
Camera slabCamera() {
    Camera camera;
    camera.setProjection(Camera::ORTHOGRAPHIC, -8, 8, 4, -4, -8, 8, 0, 0);
    camera.updateFrustum();
    return camera;
}

TEST(CameraFrustum, PlanesOfTheSlab) {
    Camera camera = slabCamera();
    struct {
        vec3 normal;
        float w;
    } expected[6] = {{{1, 0, 0}, 8}, {{-1, 0, 0}, 8}, {{0, 1, 0}, 4}, {{0, -1, 0}, 4}, {{0, 0, -1}, 8}, {{0, 0, 1}, 8}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(camera.getFrustumPlane(i).normal, expected[i].normal);
        EXPECT_EQ(camera.getFrustumPlane(i).w, expected[i].w);
    }
}

TEST(CameraFrustum, PointMasks) {
    const Camera camera = slabCamera();
    struct Case {
        vec3 point;
        int mask, result;
    };
    const Case cases[] = {
        {{0, 0, 0}, ALL, 1},
        {{8, 4, 8}, ALL, 1}, // on three planes
        {{8.5f, 0, 0}, ALL, 0},
        {{0, -4.5f, 0}, ALL, 0},
        {{0, 0, 9}, ALL, 0},
        {{0, 0, -9}, ALL, 0},
        {{8.5f, 0, 0}, ALL & ~RIGHT, 1}, // the right plane was passed by a parent
        {{8.5f, 0, 0}, 1, 1},
        {{0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point << " mask " << c.mask);
        EXPECT_EQ(camera.testPoint(c.point, c.mask), c.result);
    }
}

TEST(CameraFrustum, SphereMasks) {
    const Camera camera = slabCamera();
    struct Case {
        vec3 centre;
        float radius;
        int mask, result;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1, ALL, 1},        {{8, 0, 0}, 1, ALL, RIGHT}, {{8, 4, 0}, 1, ALL, RIGHT | TOP},
        {{0, 0, 8}, 0.5f, ALL, NEAR},  {{9, 0, 0}, 1, ALL, 0},   // touching from outside
        {{7, 0, 0}, 1, ALL, 1},                                  // touching from inside
        {{0, 0, 0}, 20, ALL, ALL},                               // encloses the frustum
        {{8, 4, 0}, 1, RIGHT, RIGHT},                            // only the selected plane is kept
        {{8, 0, 0}, 1, LEFT | TOP, 1}, {{20, 0, 0}, 1, LEFT, 1}, // outside an unselected plane
        {{20, 0, 0}, 1, 1, 1},         {{0, 0, 0}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre << " r " << c.radius << " mask " << c.mask);
        EXPECT_EQ(camera.testSphere(c.centre, c.radius, c.mask), c.result);
    }
}

TEST(CameraFrustum, BoxMasks) {
    const Camera camera = slabCamera();
    struct Case {
        BoundingBox box;
        int mask, result;
    };
    const Case cases[] = {
        {{{-1, -1, -1}, {1, 1, 1}}, ALL, 1},
        {{{7, -1, -1}, {9, 1, 1}}, ALL, RIGHT},
        {{{7, 3, -1}, {9, 5, 1}}, ALL, RIGHT | TOP},
        {{{8, -1, -1}, {10, 1, 1}}, ALL, 0},    // touching from outside
        {{{6, -1, -1}, {8, 1, 1}}, ALL, RIGHT}, // touching from inside still crosses
        {{{-8, -4, -8}, {8, 4, 8}}, ALL, ALL},  // exactly the frustum
        {{{-100, -100, -100}, {100, 100, 100}}, ALL, ALL},
        {{{-1, -1, 20}, {1, 1, 30}}, ALL, 0}, // in front of the near plane
        {{{7, 3, -1}, {9, 5, 1}}, RIGHT | LEFT, RIGHT},
        {{{20, 0, 0}, {21, 1, 1}}, LEFT | TOP, 1}, // outside an unselected plane
        {{{20, 0, 0}, {21, 1, 1}}, 1, 1},
        {{{-1, -1, -1}, {1, 1, 1}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.min << "-" << c.box.max << " mask " << c.mask);
        EXPECT_EQ(camera.testBox(c.box, c.mask), c.result);
    }
}

// For cameras of every kind and pose, the plane tests must agree with
// clipping the point in clip space.
TEST(CameraFrustum, TestsAgreeWithClipSpace) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    for (Camera camera : sampleCameras()) {
        SCOPED_TRACE(testing::Message() << "projection type " << camera.getProjectionType());
        camera.updateFrustum();
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(camera.getFrustumPlane(i).normal.length(), 1.f, 1e-5f);
        const Matrix& vp = camera.getViewProjectionMatrix();
        EXPECT_TRUE(nearMatrix(vp, camera.getProjectionMatrix() * camera.getViewMatrix(), 1e-5f));
        int inside = 0, outside = 0;
        for (int n = 0; n < 400; ++n) {
            // Points spread around the visible volume: window points pushed a
            // little beyond the viewport and the depth range.
            vec3 window((u(rng) * 0.6f + 0.5f) * 100, (u(rng) * 0.6f + 0.5f) * 100, u(rng) * 0.6f + 0.5f);
            vec3 p = camera.unproject(window, Point(100, 100));
            float c[4];
            const float in[4] = {p.x, p.y, p.z, 1};
            multiplyMatrixVector(c, vp, in);
            // Skip points too close to a boundary for single precision.
            float margin = 1e-3f * fabsf(c[3]);
            bool clipInside = fabsf(c[0]) <= c[3] && fabsf(c[1]) <= c[3] && fabsf(c[2]) <= c[3];
            float edge = std::min({c[3] - fabsf(c[0]), c[3] - fabsf(c[1]), c[3] - fabsf(c[2])});
            if (fabsf(edge) < margin) continue;
            SCOPED_TRACE(testing::Message() << "point " << p);
            int point = camera.testPoint(p);
            EXPECT_EQ(point, clipInside ? 1 : 0);
            (clipInside ? inside : outside)++;
            // A small sphere and box around it can only be where the point is
            // or crossing.
            int sphere = camera.testSphere(p, 0.01f);
            int box = camera.testBox(BoundingBox(p - vec3(0.01f), p + vec3(0.01f)));
            if (clipInside) {
                EXPECT_NE(sphere, 0);
                EXPECT_NE(box, 0);
            } else {
                EXPECT_NE(sphere, 1);
                EXPECT_NE(box, 1);
            }
        }
        EXPECT_GT(inside, 50);
        EXPECT_GT(outside, 50);
    }
}

} // namespace
