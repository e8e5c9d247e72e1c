/*
 * Prints vectors, quaternions, colours and rectangles for test messages, and compares values
 * within a tolerance. The comparisons return an AssertionResult, so a failing EXPECT_TRUE shows
 * both values through the stream operators.
 */
#pragma once

#include "maths.h"
#include <gtest/gtest.h>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const vec2& v) { return os << "(" << v.x << ", " << v.y << ")"; }
inline std::ostream& operator<<(std::ostream& os, const vec3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
// w comes first, as in the constructor and in operator[].
inline std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << "(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Colour& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

// eps bounds the difference of each component, not the distance, and does not grow with the
// values.
inline testing::AssertionResult near(const vec3& a, const vec3& b, float eps = 1e-5f) {
    if (fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps && fabsf(a.z - b.z) <= eps)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b << " by more than " << eps;
}

inline testing::AssertionResult near(const Quaternion& a, const Quaternion& b, float eps = 1e-5f) {
    // Written as !(... <= eps) so that a NaN component counts as a difference; a plain > would let
    // it pass.
    for (int i = 0; i < 4; ++i)
        if (!(fabsf(a[i] - b[i]) <= eps)) return testing::AssertionFailure() << a << " differs from " << b;
    return testing::AssertionSuccess();
}

// Same rotation: q and -q are equal as rotations.
inline testing::AssertionResult sameRotation(const Quaternion& a, const Quaternion& b, float eps = 1e-5f) {
    // near() goes component by component and would reject the negated form: (1, 0, 0, 0) and (-1,
    // 0, 0, 0) differ by 2 in w.
    Quaternion n(-b.w, -b.x, -b.y, -b.z);
    if (near(a, b, eps) || near(a, n, eps)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " is not the rotation " << b;
}

inline testing::AssertionResult near(const Colour& a, const Colour& b, float eps = 1e-5f) {
    if (fabsf(a.r - b.r) <= eps && fabsf(a.g - b.g) <= eps && fabsf(a.b - b.b) <= eps && fabsf(a.a - b.a) <= eps)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b;
}
