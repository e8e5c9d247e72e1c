#include "maths_helpers.h"
#include <random>

namespace {

const float PI = 3.14159265358979f;

Quaternion randomRotation(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1, 1);
    Quaternion q(u(rng), u(rng), u(rng), u(rng));
    return q.normalise();
}

// Rotation about an axis then a translation, built element by element.
Matrix rigid(const Quaternion& q, const vec3& t) {
    Matrix m;
    q.toMatrix(m);
    m.setTranslation(t);
    return m;
}

TEST(Matrix, LayoutIsColumnMajorWithTranslationAt12) {
    Matrix m;
    m.setTranslation(vec3(5, 6, 7));
    EXPECT_EQ(m.m[12], 5.f);
    EXPECT_EQ(m.m[14], 7.f);
    EXPECT_EQ(m * vec3(1, 2, 3), vec3(6, 8, 10));

    // 90 degrees about z: the first column is the transformed x axis.
    Matrix r;
    Quaternion(vec3(0, 0, 1), PI / 2).toMatrix(r);
    EXPECT_TRUE(near(vec3(r.m[0], r.m[1], r.m[2]), vec3(0, 1, 0)));
    EXPECT_TRUE(near(r * vec3(1, 0, 0), vec3(0, 1, 0)));

    // A product applies its right-hand side first.
    EXPECT_TRUE(near((m * r) * vec3(1, 0, 0), vec3(5, 7, 7)));
    EXPECT_TRUE(near((r * m) * vec3(1, 0, 0), vec3(-6, 6, 7)));
    Matrix acc = m;
    acc *= r;
    EXPECT_TRUE(near(acc * vec3(1, 0, 0), vec3(5, 7, 7)));
}

TEST(Matrix, ProductMatchesTheRawHelperAndComposesTransforms) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3, 3);
    for (int n = 0; n < 50; ++n) {
        Matrix a, b;
        for (int i = 0; i < 16; ++i) a.m[i] = u(rng), b.m[i] = u(rng);
        Matrix ab = a * b;
        float raw[16];
        multiplyMatrices(raw, a, b);
        for (int i = 0; i < 16; ++i) {
            // element (c, r) = sum over k of a(k, r) * b(c, k)
            int c = i / 4, r = i % 4;
            double expected = 0;
            for (int k = 0; k < 4; ++k) expected += (double)a.m[k * 4 + r] * b.m[c * 4 + k];
            EXPECT_NEAR(ab.m[i], expected, 1e-4);
            EXPECT_NEAR(raw[i], expected, 1e-4);
        }
    }
    Matrix id;
    Matrix x = rigid(randomRotation(rng), vec3(1, 2, 3));
    Matrix p = id * x;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.m[i], x.m[i]);
}

TEST(Matrix, PointTransformIgnoresTheFourthRow) {
    Matrix m;
    m.m[3] = 2, m.m[7] = 3, m.m[11] = 4, m.m[15] = 9;
    EXPECT_EQ(m * vec3(1, 2, 3), vec3(1, 2, 3));
}

TEST(Matrix, InverseRigidUndoesRotationAndTranslation) {
    std::mt19937 rng(3);
    for (int n = 0; n < 20; ++n) {
        Matrix m = rigid(randomRotation(rng), vec3(3, -4, 12));
        m.m[15] = 2; // ignored: the inverse's corner is always 1
        Matrix inv;
        for (float& e : inv.m) e = 42; // every element is written
        inv.inverseRigid(m);
        m.m[15] = 1;
        Matrix p = inv * m;
        Matrix id;
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(p.m[i], id.m[i], 1e-5) << i;
        EXPECT_EQ(inv.m[15], 1.f);
        Matrix same = m.inverseRigid();
        for (int i = 0; i < 16; ++i) EXPECT_EQ(same.m[i], inv.m[i]);
        vec3 local(0.5f, 1, -2);
        EXPECT_TRUE(near(m.inverseTransform(m * local), local, 1e-5f));
    }
}

TEST(Matrix, IsAffineRejectsSkewOfEitherSign) {
    std::mt19937 rng(5);
    EXPECT_TRUE(Matrix().isAffine());
    EXPECT_TRUE(rigid(randomRotation(rng), vec3(1, 2, 3)).isAffine());

    struct Case {
        vec3 col0, col1, col2;
        bool affine;
    };
    const Case cases[] = {
        {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, true},   // scale keeps the axes perpendicular
        {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}, false},  // positive skew
        {{1, 0, 0}, {-1, 1, 0}, {0, 0, 1}, false}, // negative skew must not pass either
        {{1, 0, 0}, {0, 1, 0}, {0, -1, 1}, false}, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 1}, false},
    };
    for (const Case& c : cases) {
        Matrix m;
        for (int i = 0; i < 3; ++i) m.m[i] = c.col0[i], m.m[4 + i] = c.col1[i], m.m[8 + i] = c.col2[i];
        EXPECT_EQ(m.isAffine(), c.affine) << c.col0 << c.col1 << c.col2;
    }
}

TEST(Matrix, ScaleLeavesTheTranslationAlone) {
    Matrix m;
    m.setTranslation(vec3(1, 2, 3));
    m.scale(2.f);
    EXPECT_EQ(m * vec3(1, 1, 1), vec3(3, 4, 5));
    m.scale(vec3(1, 2, 3));
    EXPECT_EQ(m * vec3(1, 1, 1), vec3(3, 6, 9));
    m.translate(vec3(1, 0, 0)); // world-space offset, not scaled
    EXPECT_EQ(m * vec3(0, 0, 0), vec3(2, 2, 3));
}

TEST(Quaternion, HamiltonProductAndRotation) {
    const Quaternion i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * i, Quaternion(0, 0, 0, -1));
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(i * i, Quaternion(-1, 0, 0, 0));

    // Right-handed: a quarter turn about z takes x to y.
    Quaternion qz(vec3(0, 0, 1), PI / 2);
    EXPECT_TRUE(near(qz * vec3(1, 0, 0), vec3(0, 1, 0)));
    // (a * b) rotates by b first.
    Quaternion qx(vec3(1, 0, 0), PI / 2);
    EXPECT_TRUE(near((qz * qx) * vec3(0, 1, 0), qz * (qx * vec3(0, 1, 0))));
}

TEST(Quaternion, RotationAxesAndMatrixAgree) {
    std::mt19937 rng(11);
    for (int n = 0; n < 50; ++n) {
        Quaternion q = randomRotation(rng);
        Matrix m;
        q.toMatrix(m);
        EXPECT_TRUE(near(q.xAxis(), vec3(m.m[0], m.m[1], m.m[2])));
        EXPECT_TRUE(near(q.yAxis(), vec3(m.m[4], m.m[5], m.m[6])));
        EXPECT_TRUE(near(q.zAxis(), vec3(m.m[8], m.m[9], m.m[10])));
        vec3 v(0.3f, -2, 5);
        EXPECT_TRUE(near(q * v, m * v, 1e-4f));

        // Conjugate and invert both undo the rotation.
        EXPECT_TRUE(near(q.conjugate() * (q * v), v, 1e-4f));
        Quaternion inv = q;
        inv.invert();
        EXPECT_TRUE(near(inv * (q * v), v, 1e-4f));
        EXPECT_EQ(inv.invert(), q); // twice restores it exactly
    }
}

TEST(Quaternion, ToMatrixIsScaleFreeAndClearsTranslation) {
    Matrix m;
    m.setTranslation(vec3(4, 5, 6));
    Quaternion(2, 0, 0, 0).toMatrix(m);
    Matrix id;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], id.m[i]) << i;

    Quaternion(0, 0, 0, 3).toMatrix(m); // half turn about z, any length
    EXPECT_TRUE(near(m * vec3(1, 0, 0), vec3(-1, 0, 0)));
}

TEST(Quaternion, FromMatrixBranches) {
    struct Case {
        const char* name;
        float diag[3];
        float offDiag[6]; // R(0,1), R(0,2), R(1,0), R(1,2), R(2,0), R(2,1)
        Quaternion expected;
    };
    const float h = 0.70710678f;
    const Case cases[] = {
        {"identity", {1, 1, 1}, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0}},
        {"half turn z", {-1, -1, 1}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1}},
        {"half turn x", {1, -1, -1}, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0}},
        {"half turn y", {-1, 1, -1}, {0, 0, 0, 0, 0, 0}, {0, 0, 1, 0}},
        // half turn about (1, 1, 0): x and y diagonals tie, x is taken
        {"half turn xy", {0, 0, -1}, {1, 0, 1, 0, 0, 0}, {0, h, h, 0}},
        // a quarter turn about z has trace 1: the trace branch
        {"quarter turn z", {0, 0, 1}, {-1, 0, 1, 0, 0, 0}, {h, 0, 0, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m;
        m.m[0] = c.diag[0], m.m[5] = c.diag[1], m.m[10] = c.diag[2];
        m.m[4] = c.offDiag[0], m.m[8] = c.offDiag[1], m.m[1] = c.offDiag[2];
        m.m[9] = c.offDiag[3], m.m[2] = c.offDiag[4], m.m[6] = c.offDiag[5];
        EXPECT_TRUE(near(Quaternion(m), c.expected));
    }

    // Every branch on random rotations, including the ones near a half turn.
    std::mt19937 rng(13);
    for (int n = 0; n < 200; ++n) {
        Quaternion q = randomRotation(rng);
        if (n % 4 == 0) q.w *= 0.01f, q.normalise();
        Matrix m;
        q.toMatrix(m);
        Quaternion back;
        back.fromMatrix(m);
        EXPECT_TRUE(sameRotation(back, q, 2e-5f));
    }
}

TEST(Quaternion, FromAxisAngleAcceptsAnyAxisLength) {
    const float h = 0.70710678f;
    EXPECT_TRUE(near(Quaternion(vec3(0, 0, 2), PI / 2), Quaternion(h, 0, 0, h)));
    EXPECT_TRUE(near(Quaternion(vec3(0, -0.1f, 0), PI), Quaternion(0, 0, -1, 0)));
    EXPECT_TRUE(near(Quaternion(vec3(0, 0, 0), PI / 2), Quaternion(h, 0, 0, 0)));
}

TEST(Quaternion, ArcTurnsOneDirectionIntoAnother) {
    struct Case {
        vec3 from, to;
        Quaternion expected;
    };
    const float h = 0.70710678f;
    const vec3 past = vec3(1, 0, 0.995f).normalised(); // |z| = 0.7053: between 0.700706 and 1/sqrt(2)
    const Case cases[] = {
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1, 0}}, // opposite: half turn about y
        {{0, 0, 1}, {0, 0, -1}, {0, 0, -1, 0}}, {{0, 3, 0}, {0, -2, 0}, {0, -1, 0, 0}},
        {past, -past, {0, 0, -1, 0}}, // the |z| branch already applies here
        {{1, 0, 0}, {0, 5, 0}, {h, 0, 0, h}},   {{2, 0, 0}, {2, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        Quaternion q = Quaternion::arc(c.from, c.to);
        EXPECT_TRUE(near(q, c.expected));
        EXPECT_TRUE(near(q * c.from.normalised(), c.to.normalised(), 1e-4f));
    }

    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int n = 0; n < 100; ++n) {
        vec3 a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
        Quaternion q = Quaternion::arc(a, b);
        EXPECT_NEAR(q.length(), 1.f, 1e-4f);
        EXPECT_TRUE(near(q * a.normalised(), b.normalised(), 1e-3f));
    }
}

TEST(Quaternion, SlerpEdgeCases) {
    const Quaternion i(0, 1, 0, 0);
    Quaternion q(vec3(1, 2, 3), 0.7f);
    for (float t : {0.f, 0.3f, 1.f, 2.f}) {
        EXPECT_TRUE(near(q.slerp(q, t), q));               // identical: the start for every t
        EXPECT_EQ(i.slerp(Quaternion(0, -1, 0, 0), t), i); // dot of -1: the start unchanged
    }

    const Quaternion id;
    Quaternion quarter(vec3(0, 0, 1), PI / 2);
    Quaternion eighth(vec3(0, 0, 1), PI / 4);
    EXPECT_TRUE(near(id.slerp(quarter, 0.5f), eighth));
    EXPECT_TRUE(near(id.slerp(quarter, 0.f), id));
    EXPECT_TRUE(near(id.slerp(quarter, 1.f), quarter));
    // The negated target is the same rotation: the shorter way is taken.
    Quaternion negated(-quarter.w, -quarter.x, -quarter.y, -quarter.z);
    EXPECT_TRUE(near(id.slerp(negated, 0.5f), eighth));
    // t is not clamped: twice the way is a half turn.
    EXPECT_TRUE(near(id.slerp(quarter, 2.f), Quaternion(0, 0, 0, 1)));
}

TEST(Quaternion, AnglesRoundTrip) {
    std::mt19937 rng(19);
    for (int n = 0; n < 100; ++n) {
        Quaternion q = randomRotation(rng);
        vec3 a = q.toAngles();
        if (fabsf(a.z) > 1.4f) continue; // near the poles single precision loses the split
        EXPECT_TRUE(sameRotation(Quaternion::fromAngles(a.x, a.y, a.z), q, 1e-4f)) << a;
    }
    vec3 a = Quaternion::fromAngles(0.3f, -0.5f, 0.2f).toAngles();
    EXPECT_TRUE(near(a, vec3(0.3f, -0.5f, 0.2f)));
}

TEST(Quaternion, NormaliseAndComparison) {
    Quaternion zero(0, 0, 0, 0);
    EXPECT_EQ(zero.normalise(), Quaternion());
    EXPECT_TRUE(near(Quaternion(0, 3, 0, 4).normalise(), Quaternion(0, 0.6f, 0, 0.8f)));
    Quaternion n(std::nanf(""), 0, 0, 0);
    EXPECT_TRUE(n != n);
    EXPECT_EQ(Quaternion(1, 2, 3, 4)[0], 1.f);
    EXPECT_EQ(Quaternion(1, 2, 3, 4)[3], 4.f);
}

} // namespace
