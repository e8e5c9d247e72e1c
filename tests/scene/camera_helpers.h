#pragma once

#include "maths.h"
#include "scene/camera.h"
#include <vector>
#include <gtest/gtest.h>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const vec3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& os, const vec2& v) { return os << "(" << v.x << ", " << v.y << ")"; }
inline std::ostream& operator<<(std::ostream& os, const Matrix& m) {
    os << "[";
    for (int i = 0; i < 16; ++i) os << m.m[i] << (i == 15 ? "]" : i % 4 == 3 ? " | " : " ");
    return os;
}

inline testing::AssertionResult near(const vec3& a, const vec3& b, float eps = 1e-5f) {
    if (fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps && fabsf(a.z - b.z) <= eps)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b << " by more than " << eps;
}

inline testing::AssertionResult near(const vec2& a, const vec2& b, float eps = 1e-5f) {
    if (fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps) return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b << " by more than " << eps;
}

// Elements compared relative to the larger magnitude, so that large matrix
// entries are held to the same number of digits as small ones.
inline testing::AssertionResult nearMatrix(const Matrix& a, const Matrix& b, float eps) {
    for (int i = 0; i < 16; ++i) {
        float scale = std::max(1.f, std::max(fabsf(a.m[i]), fabsf(b.m[i])));
        if (!(fabsf(a.m[i] - b.m[i]) <= eps * scale))
            return testing::AssertionFailure() << "element " << i << ": " << a << " differs from " << b;
    }
    return testing::AssertionSuccess();
}

// Unit, mutually perpendicular, right-handed axes and no translation.
inline testing::AssertionResult isRotation(const Matrix& m, float eps = 1e-5f) {
    vec3 x(m.m), y(m.m + 4), z(m.m + 8);
    if (!std::isfinite(x.x + x.y + x.z + y.x + y.y + y.z + z.x + z.y + z.z))
        return testing::AssertionFailure() << "not finite";
    if (fabsf(x.length() - 1) > eps || fabsf(y.length() - 1) > eps || fabsf(z.length() - 1) > eps)
        return testing::AssertionFailure() << "axes not unit";
    if (fabsf(x.dot(y)) > eps || fabsf(x.dot(z)) > eps || fabsf(y.dot(z)) > eps)
        return testing::AssertionFailure() << "axes not perpendicular";
    if ((x.cross(y) - z).length() > 10 * eps) return testing::AssertionFailure() << "left-handed";
    if (m.m[12] != 0 || m.m[13] != 0 || m.m[14] != 0) return testing::AssertionFailure() << "translated";
    return testing::AssertionSuccess();
}

// Cameras looking from a few places with every projection type.
inline std::vector<base::Camera> sampleCameras() {
    std::vector<base::Camera> cameras;
    base::Camera c(70.f, 1.25f, 0.5f, 400.f);
    c.lookAt(vec3(3, 4, 12), vec3(-1, 0.5f, 0), vec3(0, 1, 0));
    cameras.push_back(c);
    base::Camera f(-0.3f, 0.7f, -0.45f, 0.25f, 1.f, 80.f);
    f.lookAt(vec3(-6, 2, -3), vec3(2, -1, 4), vec3(0.2f, 1, 0));
    cameras.push_back(f);
    base::Camera o;
    o.setOrthoCentred(30, 24, -40, 40);
    o.lookAt(vec3(2, 10, 5), vec3(0, 0, 0), vec3(0, 0, -1));
    cameras.push_back(o);
    base::Camera s;
    s.setOrthoCentred(20, 20, 10, -20);
    s.setAngles(-0.8f, 2.f, 0.3f);
    cameras.push_back(s);
    return cameras;
}

// Every element within eps of the larger magnitude of the two, however small:
// a projection built for a size one pixel off differs in its smallest
// entries (2 / 801 against 2 / 800) by less than any fixed tolerance.
inline testing::AssertionResult relativeMatrix(const Matrix& a, const Matrix& b, float eps) {
    for (int i = 0; i < 16; ++i) {
        const float scale = std::max(fabsf(a.m[i]), fabsf(b.m[i]));
        if (!(fabsf(a.m[i] - b.m[i]) <= eps * scale))
            return testing::AssertionFailure() << "element " << i << ": " << a << " differs from " << b;
    }
    return testing::AssertionSuccess();
}
