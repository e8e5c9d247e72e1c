#include "geometry.h"
#include <utility>

namespace {

// Squared lengths and direction components under this count as degenerate.
// Compared in double so that the threshold is exactly one thousandth.
inline bool belowThreshold(float v) { return (double)v < 0.001; }

inline float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Plücker side values of the line (origin, dir) against the edges of abc: the
// line passes through the triangle when none of them disagree in sign.
inline bool lineTriangleSides(const vec3& origin, const vec3& dir, const vec3& a, const vec3& b, const vec3& c,
                              float& u, float& v, float& w) {
    vec3 m = dir.cross(origin);
    u = dir.dot(c.cross(b)) + m.dot(c - b);
    v = dir.dot(a.cross(c)) + m.dot(a - c);
    w = dir.dot(b.cross(a)) + m.dot(b - a);
    if (u + v + w == 0) return false; // the line lies in the triangle's plane
    bool negative = u < 0 || v < 0 || w < 0;
    bool positive = u > 0 || v > 0 || w > 0;
    return !(negative && positive);
}

} // namespace

vec2 closestPointOnSegment(const vec2& p, const vec2& a, const vec2& b) {
    vec2 ab = b - a;
    float t = (p - a).dot(ab) / ab.dot(ab);
    return a + ab * clamp01(t);
}

vec3 closestPointOnSegment(const vec3& p, const vec3& a, const vec3& b) {
    vec3 ab = b - a;
    float t = (p - a).dot(ab) / ab.dot(ab);
    return a + ab * clamp01(t);
}

float closestPointsOfSegments(const vec3& p1, const vec3& q1, const vec3& p2, const vec3& q2, float& s, float& t) {
    vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float A = d1.dot(d1), E = d2.dot(d2), F = d2.dot(r);
    bool shortA = belowThreshold(A), shortE = belowThreshold(E);
    if (shortA && shortE) {
        s = t = 0;
        return r.dot(r);
    }
    if (shortA) {
        s = 0;
        t = clamp01(F / E);
    } else {
        float C = d1.dot(r);
        if (shortE) {
            t = 0;
            s = clamp01(-C / A);
        } else {
            float B = d1.dot(d2);
            float denom = A * E - B * B;
            s = denom != 0 ? clamp01((B * F - C * E) / denom) : 0.f;
            t = (B * s + F) / E;
            if (t < 0) {
                t = 0;
                s = clamp01(-C / A);
            } else if (t > 1) {
                t = 1;
                s = clamp01((B - C) / A);
            }
        }
    }
    vec3 c1 = p1 + d1 * s, c2 = p2 + d2 * t;
    return (c1 - c2).lengthSquared();
}

float closestPointsOfSegments(const vec3& p1, const vec3& q1, const vec3& p2, const vec3& q2, vec3& c1, vec3& c2) {
    float s, t;
    float result = closestPointsOfSegments(p1, q1, p2, q2, s, t);
    c1 = p1 + (q1 - p1) * s;
    c2 = p2 + (q2 - p2) * t;
    return result;
}

bool intersectRayPlane(const vec3& origin, const vec3& dir, const vec3& normal, float& t, float d) {
    float denom = normal.dot(dir);
    if (denom == 0) return false;
    t = (d - normal.dot(origin)) / denom;
    return t >= 0;
}

bool intersectRayPlane(const vec3& origin, const vec3& dir, const vec3& normal, vec3& hit, float d) {
    float t = 0;
    bool result = intersectRayPlane(origin, dir, normal, t, d);
    hit = origin + dir * t;
    return result;
}

bool intersectRaySphere(const vec3& origin, const vec3& dir, const vec3& centre, float& t, float radius) {
    vec3 m = origin - centre;
    float b = m.dot(dir);
    float c = m.dot(m) - radius * radius;
    if (c > 0 && b > 0) return false; // outside and pointing away
    float disc = b * b - c;
    if (disc < 0) return false;
    float hit = -b - sqrtf(disc);
    t = hit < 0 ? 0.f : hit;
    return true;
}

bool intersectRaySphere(const vec3& origin, const vec3& dir, const vec3& centre, vec3& hit, float radius) {
    float t = 0;
    bool result = intersectRaySphere(origin, dir, centre, t, radius);
    hit = origin + dir * t;
    return result;
}

bool intersectRayCapsule(const vec3& origin, const vec3& dir, const vec3& a, const vec3& b, float& t, float radius) {
    vec3 d = b - a, m = origin - a;
    const vec3& n = dir;
    float md = m.dot(d), nd = n.dot(d), dd = d.dot(d), nn = n.dot(n), mn = m.dot(n);
    float r2 = radius * radius;
    float k = m.dot(m) - r2;
    float c = dd * k - md * md; // dd * (squared distance to the axis - r^2)

    // An origin inside the capsule hits at once, as with the sphere. The
    // cylinder test below would otherwise report a miss from the backward
    // entry point.
    bool inside;
    if (md <= 0)
        inside = k <= 0;
    else if (md >= dd)
        inside = (origin - b).lengthSquared() <= r2;
    else
        inside = c <= 0;
    if (inside) {
        t = 0;
        return true;
    }
    if (dd == 0) return intersectRaySphere(origin, dir, a, t, radius); // a capsule of no length is a sphere

    float A = dd * nn - nd * nd; // dd * nn * sin^2 of the angle to the axis
    // Parallel within a thousandth of a radian, whatever the capsule's length:
    // an absolute bound on A would call a short capsule parallel to rays many
    // degrees off its axis, and miss them.
    if (fabs((double)A) < 1e-6 * (double)dd * (double)nn) {
        // Parallel to the axis: only the end caps can be met.
        if (c > 0) return false;
        if (md < 0) return intersectRaySphere(origin, dir, a, t, radius);
        if (md > dd) return intersectRaySphere(origin, dir, b, t, radius);
        t = 0;
        return true;
    }
    float B = dd * mn - nd * md;
    float disc = B * B - A * c;
    if (disc < 0) return false;
    float hit = (-B - sqrtf(disc)) / A;
    t = hit;
    float along = md + hit * nd;
    if (along < 0) return intersectRaySphere(origin, dir, a, t, radius);
    if (along > dd) return intersectRaySphere(origin, dir, b, t, radius);
    return hit >= 0;
}

int intersectRayBox(const vec3& origin, const vec3& dir, const vec3& centre, const vec3& halfSize, float& t) {
    float tmin = 0, tmax = 1e30f;
    int code = 1;
    // Parallel means less than a thousandth of the direction's length, so that
    // the answer does not depend on how long the direction happens to be.
    const double parallel = 1e-6 * ((double)dir.x * dir.x + (double)dir.y * dir.y + (double)dir.z * dir.z);
    for (int i = 0; i < 3; ++i) {
        if ((double)dir[i] * dir[i] < parallel) {
            // Parallel to this slab: a miss unless the origin lies within it.
            if (fabsf(origin[i] - centre[i]) > halfSize[i]) return 0;
            continue;
        }
        float k = 1.f / dir[i];
        float t1 = (centre[i] - halfSize[i] - origin[i]) * k;
        float t2 = (centre[i] + halfSize[i] - origin[i]) * k;
        if (t1 > t2) std::swap(t1, t2);
        if (t2 < tmax) tmax = t2;
        float m = tmin > t1 ? tmin : t1;
        if (tmax < m) return 0;
        if (t1 > tmin) code = 2 + i;
        tmin = m;
    }
    t = tmin;
    return code;
}

int intersectRayBox(const vec3& origin, const vec3& dir, const vec3& centre, const vec3& halfSize, vec3& hit) {
    float t;
    int code = intersectRayBox(origin, dir, centre, halfSize, t);
    if (code) hit = origin + dir * t;
    return code;
}

int intersectRayOrientedBox(const vec3& origin, const vec3& dir, const vec3& position, const vec3& halfSize,
                            const Quaternion& orientation, float& t) {
    Quaternion inv = orientation.conjugate();
    return intersectRayBox(inv * (origin - position), inv * dir, vec3(0.f), halfSize, t);
}

int intersectRayOrientedBox(const vec3& origin, const vec3& dir, const vec3& centre, const vec3& halfSize,
                            const Matrix& transform, float& t) {
    return intersectRayBox(transform.inverseTransform(origin), transform.rotateInverse(dir), centre, halfSize, t);
}

bool intersectRayTriangle(const vec3& origin, const vec3& dir, const vec3& a, const vec3& b, const vec3& c, float& t) {
    float u, v, w;
    if (!lineTriangleSides(origin, dir, a, b, c, u, v, w)) return false;
    float k = 1.f / (u + v + w);
    vec3 p = a * (u * k) + b * (v * k) + c * (w * k);
    t = dir.dot(p - origin) / dir.dot(dir);
    return t >= 0;
}

bool intersectLineTriangleBarycentric(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c,
                                      vec3& weights) {
    float u, v, w;
    if (!lineTriangleSides(p, q - p, a, b, c, u, v, w)) return false;
    float k = 1.f / (u + v + w);
    weights = vec3(u * k, v * k, w * k);
    return true;
}

bool intersectLineTriangle(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c, vec3& hit) {
    vec3 weights;
    if (!intersectLineTriangleBarycentric(p, q, a, b, c, weights)) return false;
    hit = a * weights.x + b * weights.y + c * weights.z;
    return true;
}

bool intersectLineTriangle(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c, float& t) {
    vec3 weights;
    if (!intersectLineTriangleBarycentric(p, q, a, b, c, weights)) return false;
    vec3 hit = a * weights.x + b * weights.y + c * weights.z;
    vec3 pq = q - p;
    t = pq.dot(hit - p) / pq.dot(pq);
    return true;
}

int closestPointOnTriangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, vec3& closest) {
    vec3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) {
        closest = a;
        return 1;
    }
    vec3 bp = p - b;
    float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) {
        closest = b;
        return 2;
    }
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        closest = a + ab * (d1 / (d1 - d3));
        return 4;
    }
    vec3 cp = p - c;
    float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) {
        closest = c;
        return 3;
    }
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        closest = a + ac * (d2 / (d2 - d6));
        return 6;
    }
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        closest = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return 5;
    }
    float k = 1.f / (va + vb + vc);
    closest = a + ab * (vb * k) + ac * (vc * k);
    return 0;
}

bool intersectSegments2D(const vec2& a0, const vec2& a1, const vec2& b0, const vec2& b1, float& s, float& t) {
    vec2 da = a1 - a0, db = b1 - b0;
    float x = da.x * db.y - da.y * db.x;
    if (x == 0) return false; // parallel or collinear
    s = ((a0.x - b0.x) * db.y - (a0.y - b0.y) * db.x) / -x;
    t = ((b0.x - a0.x) * da.y - (b0.y - a0.y) * da.x) / x;
    return s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

bool intersectSegments2D(const vec2& a0, const vec2& a1, const vec2& b0, const vec2& b1, vec2& point) {
    float s = 0, t;
    bool result = intersectSegments2D(a0, a1, b0, b1, s, t);
    point = a0 + (a1 - a0) * s;
    return result;
}

bool intersectSegments2D(const vec2& a0, const vec2& a1, const vec2& b0, const vec2& b1) {
    float s, t;
    return intersectSegments2D(a0, a1, b0, b1, s, t);
}

bool intersectOrientedBoxes(const vec3& centreA, const vec3& halfA, const Quaternion& orientationA, const vec3& centreB,
                            const vec3& halfB, const Quaternion& orientationB) {
    // Work in A's frame: R holds B's axes as columns, T the offset of B.
    Quaternion inverseA = orientationA.conjugate();
    Quaternion rel = inverseA * orientationB;
    const vec3 axes[3] = {rel.xAxis(), rel.yAxis(), rel.zAxis()};
    float R[3][3], Q[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            R[i][j] = axes[j][i];
            // The small margin keeps rounding in R and T from separating boxes
            // that touch, and edge axes of near-parallel edges from degenerating.
            Q[i][j] = fabsf(R[i][j]) + 1e-6f;
        }
    }
    const vec3 T = inverseA * (centreB - centreA);
    const float* eA = halfA;
    const float* eB = halfB;

    for (int i = 0; i < 3; ++i) {
        if (fabsf(T[i]) > eA[i] + (eB[0] * Q[i][0] + eB[1] * Q[i][1] + eB[2] * Q[i][2])) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float proj = T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j];
        if (fabsf(proj) > (eA[0] * Q[0][j] + eA[1] * Q[1][j] + eA[2] * Q[2][j]) + eB[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float lhs = fabsf(T[i2] * R[i1][j] - T[i1] * R[i2][j]);
            float rhs = (eA[i1] * Q[i2][j] + eA[i2] * Q[i1][j]) + (eB[j1] * Q[i][j2] + eB[j2] * Q[i][j1]);
            if (lhs > rhs) return false;
        }
    }
    return true;
}
