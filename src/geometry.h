#pragma once

// Geometric queries for picking and collision. A ray is an origin and a
// direction; its points are origin + dir * t, with t in units of the
// direction's length. The sphere test (and the capsule test where it falls
// back to its end spheres) needs a unit direction. Every triangle test accepts
// both windings. Outputs are left untouched on a miss unless noted.

#include "maths.h"

// Nearest point of segment ab to p.
vec2 closestPointOnSegment(const vec2& p, const vec2& a, const vec2& b);
vec3 closestPointOnSegment(const vec3& p, const vec3& a, const vec3& b);

// Squared distance between the nearest points of segments p1q1 and p2q2, with
// their parameters s and t in 0..1 (or the points themselves).
float closestPointsOfSegments(const vec3& p1, const vec3& q1, const vec3& p2, const vec3& q2, float& s, float& t);
float closestPointsOfSegments(const vec3& p1, const vec3& q1, const vec3& p2, const vec3& q2, vec3& c1, vec3& c2);

// Plane dot(normal, p) = d. A plane behind the origin still writes its
// negative t but returns false. The hit form always writes the hit (the origin
// when the ray is parallel).
bool intersectRayPlane(const vec3& origin, const vec3& dir, const vec3& normal, float& t, float d);
bool intersectRayPlane(const vec3& origin, const vec3& dir, const vec3& normal, vec3& hit, float d);

// t = entry distance, 0 when the origin is inside. The hit form always writes
// the hit (the origin on a miss).
bool intersectRaySphere(const vec3& origin, const vec3& dir, const vec3& centre, float& t, float radius);
bool intersectRaySphere(const vec3& origin, const vec3& dir, const vec3& centre, vec3& hit, float radius);

// Capsule around segment ab; an origin inside it hits at t = 0.
bool intersectRayCapsule(const vec3& origin, const vec3& dir, const vec3& a, const vec3& b, float& t, float radius);

// Slab test. Returns 0 for a miss, 1 when the origin is inside (t = 0), or
// 2, 3, 4 when the ray enters through a face perpendicular to x, y, z.
int intersectRayBox(const vec3& origin, const vec3& dir, const vec3& centre, const vec3& halfSize, float& t);
int intersectRayBox(const vec3& origin, const vec3& dir, const vec3& centre, const vec3& halfSize, vec3& hit);

// Box rotated by orientation about its centre position.
int intersectRayOrientedBox(const vec3& origin, const vec3& dir, const vec3& position, const vec3& halfSize,
                            const Quaternion& orientation, float& t);
// Box given in the local frame of a rigid (unscaled) transform.
int intersectRayOrientedBox(const vec3& origin, const vec3& dir, const vec3& centre, const vec3& halfSize,
                            const Matrix& transform, float& t);

// True when the ray meets triangle abc at t >= 0; a triangle behind the origin
// writes its negative t. Edges and corners count as hits.
bool intersectRayTriangle(const vec3& origin, const vec3& dir, const vec3& a, const vec3& b, const vec3& c, float& t);

// The infinite line through p and q against triangle abc. weights are the
// barycentric weights of a, b, c; t is the parameter along p->q, unbounded.
bool intersectLineTriangleBarycentric(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c,
                                      vec3& weights);
bool intersectLineTriangle(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c, vec3& hit);
bool intersectLineTriangle(const vec3& p, const vec3& q, const vec3& a, const vec3& b, const vec3& c, float& t);

// Nearest point of triangle abc to p (always written). Returns the feature:
// 0 face, 1 corner a, 2 corner b, 3 corner c, 4 edge ab, 5 edge bc, 6 edge ca.
int closestPointOnTriangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, vec3& closest);
inline int sweepSphereTriangle(const vec3& p, const vec3& a, const vec3& b, const vec3& c, vec3& closest) {
    return closestPointOnTriangle(p, a, b, c, closest);
}

// True when segments a0a1 and b0b1 cross, ends included; s and t are the
// parameters of the crossing. Parallel segments never cross. The point form
// always writes a0 + (a1 - a0) * s, with s = 0 when parallel.
bool intersectSegments2D(const vec2& a0, const vec2& a1, const vec2& b0, const vec2& b1, float& s, float& t);
bool intersectSegments2D(const vec2& a0, const vec2& a1, const vec2& b0, const vec2& b1, vec2& point);
bool intersectSegments2D(const vec2& a0, const vec2& a1, const vec2& b0, const vec2& b1);

// Separating-axis test of two oriented boxes given by centre, half-size and
// orientation. Boxes that only touch overlap.
bool intersectOrientedBoxes(const vec3& centreA, const vec3& halfA, const Quaternion& orientationA, const vec3& centreB,
                            const vec3& halfB, const Quaternion& orientationB);
