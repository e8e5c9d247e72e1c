/*
 * Checks the float projection functions project, unproject, invertMatrix, multiplyMatrices and
 * multiplyMatrixVector against GLU and against values worked out by hand. The helpers build
 * projection matrices that start from a default Matrix, which is the identity, and fill the 16
 * floats column by column, so translation sits in elements 12 to 14. The first test sends points
 * through combinations of projection, view and viewport, to the window and back, comparing each
 * step with GLU's double results. The others pin down the depth range, what failure does to the
 * output, matrix inversion and the column layout.
 */
#include "maths_helpers.h"
#include <GL/glu.h>
#include <random>

namespace {

struct Projection {
    const char* name;
    Matrix m;
};

// The field of view is the full vertical angle in radians. Element 11 is -1 and element 15 is
// cleared from its identity value of 1, so clip w becomes minus eye z and the later divide shrinks
// distant points.
Matrix perspective(float fovy, float aspect, float zNear, float zFar) {
    float f = 1.f / tanf(fovy * 0.5f);
    Matrix m;
    m.m[0] = f / aspect;
    m.m[5] = f;
    m.m[10] = (zFar + zNear) / (zNear - zFar);
    m.m[11] = -1;
    m.m[14] = 2 * zFar * zNear / (zNear - zFar);
    m.m[15] = 0;
    return m;
}

Matrix frustum(float l, float r, float b, float t, float n, float f) {
    Matrix m;
    m.m[0] = 2 * n / (r - l);
    m.m[5] = 2 * n / (t - b);
    // These two terms shift an off-centre window: with l = -0.3 and r = 0.5, element 8 is 0.2 /
    // 0.8 = 0.25. They are zero for a symmetric one.
    m.m[8] = (r + l) / (r - l);
    m.m[9] = (t + b) / (t - b);
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1;
    m.m[14] = -2 * f * n / (f - n);
    m.m[15] = 0;
    return m;
}

// Element 15 keeps the identity's 1, so w stays 1 at any depth. With l = 0 and r = 800 the scale
// is 0.0025 and the shift -1, taking x = 0 to -1 and x = 800 to 1.
Matrix ortho(float l, float r, float b, float t, float n, float f) {
    Matrix m;
    m.m[0] = 2 / (r - l);
    m.m[5] = 2 / (t - b);
    m.m[10] = -2 / (f - n);
    m.m[12] = -(r + l) / (r - l);
    m.m[13] = -(t + b) / (t - b);
    m.m[14] = -(f + n) / (f - n);
    return m;
}

// A camera at (3, 2, 10) turned a little about y and x.
Matrix viewMatrix() {
    Quaternion q = Quaternion(vec3(0, 1, 0), 0.3f) * Quaternion(vec3(1, 0, 0), -0.2f);
    Matrix camera;
    q.toMatrix(camera);
    camera.setTranslation(vec3(3, 2, 10));
    // The camera matrix takes eye space to world space; a view matrix goes the other way, hence
    // the inverse.
    return camera.inverseRigid();
}

void toDouble(const float* in, double* out) {
    for (int i = 0; i < 16; ++i) out[i] = in[i];
}

const Projection projections[] = {
    {"perspective", perspective(1.0f, 4.f / 3.f, 0.5f, 200.f)},
    {"off-centre frustum", frustum(-0.3f, 0.5f, -0.2f, 0.4f, 1.f, 50.f)},
    {"orthographic", ortho(-20, 20, -15, 15, -30, 30)},
    {"off-centre orthographic", ortho(0, 800, 0, 600, -1, 1)},
};
// Each is x, y, width, height. The second has a non-zero origin, so dropping the offset would
// show.
const int viewports[][4] = {{0, 0, 800, 600}, {10, 20, 640, 480}};

TEST(Projection, ProjectAndUnprojectAgreeWithGLU) {
    const Matrix views[] = {Matrix(), viewMatrix()};
    std::mt19937 rng(59);
    std::uniform_real_distribution<float> u(-1, 1);
    for (const Projection& p : projections) {
        for (const Matrix& view : views) {
            for (const int* vp : viewports) {
                SCOPED_TRACE(testing::Message() << p.name << " viewport " << vp[0] << "," << vp[1]);
                double mv[16], pr[16];
                toDouble(view, mv);
                toDouble(p.m, pr);
                for (int n = 0; n < 40; ++n) {
                    // Points in front of the camera, spread over the view.
                    float depth = 1 + 25 * (u(rng) + 1);
                    vec3 eye(u(rng) * depth * 0.5f, u(rng) * depth * 0.4f, -depth);
                    vec3 world = view.inverseRigid() * eye;
                    // The first point replaces the random one. Where element 15 is 0, clip w is
                    // minus eye z, here 0, and there is nothing to divide by; an orthographic w is
                    // still 1.
                    if (n == 0) world = view.inverseRigid() * vec3(1, 2, 0); // eye depth 0
                    if (n == 0 && p.m.m[15] == 0) continue;                  // only orthographic copes with that

                    float out[3] = {-1, -1, -1};
                    double gx, gy, gz;
                    ASSERT_EQ(gluProject(world.x, world.y, world.z, mv, pr, vp, &gx, &gy, &gz), GL_TRUE);
                    ASSERT_TRUE(project(view, p.m, vp, out, world.x, world.y, world.z));
                    // Float error grows with the size of the coordinate: at x = 800 the allowance
                    // is 0.16 of a pixel.
                    double scale = fmax(1.0, fmax(fabs(gx), fabs(gy)));
                    EXPECT_NEAR(out[0], gx, 2e-4 * scale);
                    EXPECT_NEAR(out[1], gy, 2e-4 * scale);
                    EXPECT_NEAR(out[2], gz, 2e-4);

                    // And back, from GLU's window coordinates.
                    float back[3];
                    double ox, oy, oz;
                    ASSERT_EQ(gluUnProject(gx, gy, gz, mv, pr, vp, &ox, &oy, &oz), GL_TRUE);
                    ASSERT_TRUE(unproject(view, p.m, vp, back, (float)gx, (float)gy, (float)gz));
                    // Rounding the window depth to float costs more distance the farther away the
                    // point is, because perspective squeezes far depths together. At depth 50 the
                    // allowance is 0.1.
                    double tolerance = 2e-3 * fmax(1.0, depth);
                    EXPECT_NEAR(back[0], ox, tolerance);
                    EXPECT_NEAR(back[1], oy, tolerance);
                    EXPECT_NEAR(back[2], oz, tolerance);
                    EXPECT_TRUE(near(vec3(back[0], back[1], back[2]), world, (float)tolerance));
                }
            }
        }
    }
}

TEST(Projection, NearAndFarPlanesMapToDepthZeroAndOne) {
    const Matrix view;
    const Matrix proj = perspective(1.2f, 800.f / 600.f, 1.f, 100.f);
    const int vp[4] = {0, 0, 800, 600};
    float out[3];
    // On the near plane clip z is 101/99 - 200/99 = -1 with w = 1, giving window depth 0. At z =
    // -100 it is 100 with w = 100, giving 1. A point on the axis lands at the viewport's centre,
    // 400,300.
    ASSERT_TRUE(project(view, proj, vp, out, 0, 0, -1));
    EXPECT_NEAR(out[0], 400.f, 1e-4f);
    EXPECT_NEAR(out[1], 300.f, 1e-4f);
    EXPECT_NEAR(out[2], 0.f, 1e-5f);
    ASSERT_TRUE(project(view, proj, vp, out, 0, 0, -100));
    EXPECT_NEAR(out[0], 400.f, 1e-4f);
    EXPECT_NEAR(out[2], 1.f, 1e-5f);
}

TEST(Projection, FailuresLeaveTheOutputAlone) {
    const Matrix proj = perspective(1.2f, 1.f, 1.f, 100.f);
    const int vp[4] = {0, 0, 800, 600};
    float out[3] = {7, 8, 9};
    // A point at the camera's depth has no window position.
    EXPECT_FALSE(project(Matrix(), proj, vp, out, 5, 5, 0));
    EXPECT_EQ(vec3(out[0], out[1], out[2]), vec3(7, 8, 9));

    Matrix zero;
    // Clearing the diagonal of an identity leaves all zeros, so the combined matrix has no
    // inverse.
    zero.m[0] = zero.m[5] = zero.m[10] = zero.m[15] = 0;
    EXPECT_FALSE(unproject(zero, proj, vp, out, 400, 300, 0.5f));
    EXPECT_EQ(vec3(out[0], out[1], out[2]), vec3(7, 8, 9));
}

TEST(Projection, InvertMatrix) {
    struct Case {
        const char* name;
        float m[16];
        bool invertible;
    };
    // Each group of four numbers is a column. In the pivot case, subtracting the first row from
    // the second leaves 0 in column 1, counting from 0, so elimination has to swap rows to go on.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        {"rows reversed", {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0}, true},
        {"cycled", {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0}, true},
        {"pivot needed in column 1", {1, 1, 0, 0, 2, 2, 1, 0, 0, 1, 1, 1, 3, 0, 0, 1}, true},
        {"zero column", {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 0, 0, 1}, false},
        {"equal rows", {1, 1, 3, 0, 2, 2, 1, 0, 3, 3, 2, 0, 4, 4, 0, 1}, false},
        {"all zero", {0}, false},
        {"tiny but not zero", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-30f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float out[16];
        // A marker value, to show that a failed inversion writes nothing.
        for (float& v : out) v = 42;
        ASSERT_EQ(invertMatrix(c.m, out), c.invertible);
        if (!c.invertible) {
            for (float v : out) EXPECT_EQ(v, 42.f);
            continue;
        }
        float product[16];
        multiplyMatrices(product, c.m, out);
        Matrix id;
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], id.m[i], 1e-5f) << i;
    }
    float out[16];
    const float tiny[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-30f};
    ASSERT_TRUE(invertMatrix(tiny, out));
    EXPECT_FLOAT_EQ(out[15], 1e30f); // no tolerance: large but finite

    std::mt19937 rng(61);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int n = 0; n < 100; ++n) {
        Matrix m;
        for (float& v : m.m) v = u(rng);
        float inv[16], product[16];
        ASSERT_TRUE(invertMatrix(m, inv));
        // The inverse is on the left here and on the right in the table above, so both orders are
        // covered.
        multiplyMatrices(product, inv, m);
        Matrix id;
        // Random matrices can be poorly conditioned; scale the tolerance.
        float biggest = 0;
        for (float v : inv) biggest = fmaxf(biggest, fabsf(v));
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], id.m[i], 1e-5f * fmaxf(1.f, biggest)) << n << ":" << i;
    }
}

TEST(Projection, MultiplyMatrixVectorUsesColumns) {
    Matrix m;
    m.setTranslation(vec3(1, 2, 3));
    // Element 3 is the bottom of the first column, so it feeds w: 2 * 0.5 + 1 = 2, while x is 2 *
    // 1 + 1 = 3. Reading the matrix by rows would give x = 2.5 and w = 3.
    m.m[3] = 0.5f;
    const float v[4] = {2, 0, 0, 1};
    float out[4];
    multiplyMatrixVector(out, m, v);
    EXPECT_EQ(vec4(out[0], out[1], out[2], out[3]), vec4(3, 2, 3, 2));
}

} // namespace
