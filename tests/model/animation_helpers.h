/*
 * Gives the animation tests printable vectors, quaternions and matrices, comparisons with a
 * tolerance, and short ways to build rotations and transforms. The stream operators come first
 * because the comparisons use them to put both operands into their failure messages. Tolerances
 * are absolute, not scaled to the values compared.
 */
#pragma once

#include "maths.h"
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const vec3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << "(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Matrix& m) {
    os << "[";
    for (int i = 0; i < 16; ++i) os << m.m[i] << (i < 15 ? ", " : "]");
    return os;
}

inline testing::AssertionResult near(const vec3& a, const vec3& b, float eps = 1e-5f) {
    if (fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps && fabsf(a.z - b.z) <= eps)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b;
}

inline testing::AssertionResult near(const Matrix& a, const Matrix& b, float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        if (!(fabsf(a.m[i] - b.m[i]) <= eps)) return testing::AssertionFailure() << a << " differs from " << b;
    return testing::AssertionSuccess();
}

// Same rotation: q and -q are one rotation; lengths are ignored.
inline testing::AssertionResult sameRotation(Quaternion a, Quaternion b, float eps = 1e-5f) {
    a.normalise();
    b.normalise();
    // The dot product of unit quaternions is the cosine of half the angle between them, so an eps
    // of 1e-5 still accepts rotations about half a degree apart.
    if (fabsf(fabsf(a.dot(b)) - 1.f) <= eps) return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " is not the rotation " << b;
}

inline Matrix transform(const Quaternion& q, const vec3& t, const vec3& s = vec3(1.f)) {
    Matrix m;
    q.toMatrix(m);
    m.scale(s);
    m.setTranslation(t);
    return m;
}

inline Quaternion axisAngle(float x, float y, float z, float degrees) {
    return Quaternion(vec3(x, y, z), degrees * 3.14159265f / 180.f);
}
