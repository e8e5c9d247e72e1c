/*
 * Checks the intersection and closest-point functions in two ways: tables of cases small enough to
 * work out by hand, and random scenes compared with a slower, independent reference. The
 * references sample a shape, march along a ray in small steps, or repeat the calculation largely
 * in double precision. Outputs start at a marker value, so a test can tell whether a function
 * wrote them. Random cases too close to a boundary are skipped where rounding could tip the answer
 * either way. Generators have fixed seeds, so a failing case number can be reproduced with the
 * same standard library.
 */
#include "geometry.h"
#include "maths_helpers.h"
#include <random>

namespace {

// Put into outputs before a call; finding it afterwards means the function left the output alone.
// It lies well outside the values the scenes can produce.
const float UNTOUCHED = -999.f;

// Draws depend on all draws before them, so adding or reordering a call changes every later case
// of that test.
struct Random {
    std::mt19937 rng;
    explicit Random(unsigned seed) : rng(seed) {}
    float operator()(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    vec3 point(float r) { return vec3((*this)(-r, r), (*this)(-r, r), (*this)(-r, r)); }
    vec3 direction() {
        vec3 d;
        // Vectors shorter than 0.1 are drawn again, since normalising a tiny one would magnify its
        // rounding error.
        do d = point(1);
        while (d.lengthSquared() < 0.01f);
        return d.normalised();
    }
};

// Distance from p to segment ab, by projection in double precision.
double distanceToSegment(const vec3& p, const vec3& a, const vec3& b) {
    // The cast comes before the subtraction so that the difference is also taken in double
    // precision.
    double ab[3] = {(double)b.x - a.x, (double)b.y - a.y, (double)b.z - a.z};
    double ap[3] = {(double)p.x - a.x, (double)p.y - a.y, (double)p.z - a.z};
    double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // A segment of no length would divide by zero; s = 0 makes it the point a.
    double s = len2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2 : 0;
    s = s < 0 ? 0 : s > 1 ? 1 : s;
    double d[3] = {ap[0] - ab[0] * s, ap[1] - ab[1] * s, ap[2] - ab[2] * s};
    return sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Distance from p to segment ab, by sampling the segment.
float sampledDistanceToSegment(const vec3& p, const vec3& a, const vec3& b, int samples = 20000) {
    float best = 1e30f;
    // Both ends are included. Samples lie on the segment, so apart from rounding the result can
    // exceed the true distance but not fall below it.
    for (int i = 0; i <= samples; ++i) best = fminf(best, vec3::distance(p, lerp(a, b, float(i) / samples)));
    return best;
}

TEST(Geometry, ClosestPointOnSegmentAgreesWithSampling) {
    // The projection falls at x = 5, inside the segment. The next two points project to -5 and 15
    // and are clamped to the ends.
    EXPECT_EQ(closestPointOnSegment(vec2(5, 3), vec2(0, 0), vec2(10, 0)), vec2(5, 0));
    EXPECT_EQ(closestPointOnSegment(vec2(-5, 3), vec2(0, 0), vec2(10, 0)), vec2(0, 0));
    EXPECT_EQ(closestPointOnSegment(vec2(15, -3), vec2(0, 0), vec2(10, 0)), vec2(10, 0));
    // A segment of no length (a mesh edge between two equal corners) is its point.
    EXPECT_EQ(closestPointOnSegment(vec2(4, 1), vec2(2, 2), vec2(2, 2)), vec2(2, 2));
    EXPECT_EQ(closestPointOnSegment(vec3(4, 1, 0), vec3(2, 2, 2), vec3(2, 2, 2)), vec3(2, 2, 2));

    Random rnd(29);
    for (int n = 0; n < 100; ++n) {
        vec3 p = rnd.point(5), a = rnd.point(5), b = rnd.point(5);
        vec3 c = closestPointOnSegment(p, a, b);
        // Segments are at most about 17.3 long, so 20000 steps lie less than 0.001 apart and
        // sampling error stays within the tolerance.
        EXPECT_NEAR(vec3::distance(p, c), sampledDistanceToSegment(p, a, b), 2e-3f);
        // The two parts add up to the whole length only when c lies between a and b.
        EXPECT_NEAR(vec3::distance(a, c) + vec3::distance(c, b), vec3::distance(a, b), 1e-4f); // on the segment
    }
}

TEST(Geometry, ClosestPointsOfSegmentsAgreeWithSampling) {
    Random rnd(31);
    for (int n = 0; n < 200; ++n) {
        vec3 p1 = rnd.point(5), q1 = rnd.point(5), p2 = rnd.point(5), q2 = rnd.point(5);
        // Parallel lines have no single closest pair, so they need a path of their own. A negative
        // factor makes the directions opposite.
        if (n % 5 == 0) q2 = p2 + (q1 - p1) * rnd(-2, 2); // parallel pairs
        // A segment shorter than sqrt(0.001) counts as its first point.
        bool shortFirst = n % 7 == 0;
        // The squared length is 0.0001, below the limit of 0.001.
        if (shortFirst) q1 = p1 + rnd.direction() * 0.01f;
        float s = UNTOUCHED, t = UNTOUCHED;
        float d2 = closestPointsOfSegments(p1, q1, p2, q2, s, t);
        ASSERT_TRUE(s >= 0 && s <= 1 && t >= 0 && t <= 1) << s << " " << t;
        vec3 c1, c2;
        // Both forms must return the same squared distance, so exact equality is meant.
        EXPECT_EQ(closestPointsOfSegments(p1, q1, p2, q2, c1, c2), d2);
        EXPECT_TRUE(near(c1, lerp(p1, q1, s), 1e-4f));
        EXPECT_TRUE(near(c2, lerp(p2, q2, t), 1e-4f));
        EXPECT_NEAR(vec3::distanceSquared(c1, c2), d2, 1e-3f);

        // Brute force: the nearest sample pair can be no closer than the answer.
        float best = 1e30f;
        const int N = 300;
        for (int i = 0; i <= N; ++i) {
            vec3 a = lerp(p1, q1, float(i) / N);
            for (int j = 0; j <= N; ++j) best = fminf(best, vec3::distanceSquared(a, lerp(p2, q2, float(j) / N)));
        }
        // Treating the short segment as its first point can shift the distance by up to its length
        // of 0.01.
        float slack = shortFirst ? 0.01f : 0.f;
        // A distance above the best sample would mean a closer pair was overlooked.
        EXPECT_LE(sqrtf(d2), sqrtf(best) + slack + 1e-4f);
        EXPECT_GE(sqrtf(d2), sqrtf(best) - slack - 0.03f); // samples are at most ~0.03 apart
        // A segment treated as its first point must report parameter 0.
        if (shortFirst) { EXPECT_EQ(s, 0.f); }
    }

    // Both shorter than sqrt(0.001): the first points.
    float s = UNTOUCHED, t = UNTOUCHED;
    // The first points are 2 apart and the return value is squared, hence 4.
    EXPECT_FLOAT_EQ(closestPointsOfSegments(vec3(0, 0, 0), vec3(0.03f, 0, 0), vec3(0, 2, 0), vec3(0, 2, 0.03f), s, t),
                    4.f);
    EXPECT_EQ(s, 0.f);
    EXPECT_EQ(t, 0.f);
    // Parallel segments side by side.
    EXPECT_FLOAT_EQ(closestPointsOfSegments(vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(1, 1, 0), s, t), 1.f);
}

TEST(Geometry, RayPlane) {
    struct Case {
        vec3 origin, dir;
        bool result;
        float t; // UNTOUCHED when t must not be written
        vec3 hit;
    };
    const vec3 normal(0, 0, 1);
    // The plane holds the points whose dot product with the normal is d. From z = 7 with direction
    // z = -2 that gives t = (2 - 7) / -2 = 2.5.
    const float d = 2; // the plane z = 2
    const Case cases[] = {
        {{1, 1, 7}, {0, 0, -1}, true, 5, {1, 1, 2}},
        {{1, 1, 7}, {0, 0, -2}, true, 2.5f, {1, 1, 2}},      // t in units of the direction's length
        {{1, 1, -1}, {0, 0, 1}, true, 3, {1, 1, 2}},         // from the back side
        {{1, 1, 7}, {0, 0, 1}, false, -5, {1, 1, 2}},        // behind the origin: t written anyway
        {{1, 1, 7}, {1, 0, 0}, false, UNTOUCHED, {1, 1, 7}}, // parallel: the hit form gives the origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.dir);
        float t = UNTOUCHED;
        EXPECT_EQ(intersectRayPlane(c.origin, c.dir, normal, t, d), c.result);
        // A plane behind the origin returns false but still writes its negative t, so callers must
        // test the result before using t.
        EXPECT_FLOAT_EQ(t, c.t);
        vec3 hit(UNTOUCHED);
        EXPECT_EQ(intersectRayPlane(c.origin, c.dir, normal, hit, d), c.result);
        // Behind the origin, the hit form gives the point on the plane at the negative t.
        EXPECT_TRUE(near(hit, c.hit));
    }
}

TEST(Geometry, RaySphere) {
    struct Case {
        vec3 origin, dir;
        bool result;
        float t;
    };
    // With radius 1 the near side is at x = 4. A ray along y = 1 just touches the sphere at x = 5,
    // while one at y = 1.01 misses.
    const vec3 centre(5, 0, 0);
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, true, 4},
        {{5.5f, 0, 0}, {1, 0, 0}, true, 0},       // inside
        {{5, 0, 0}, {0, -1, 0}, true, 0},         // at the centre
        {{7, 0, 0}, {1, 0, 0}, false, UNTOUCHED}, // pointing away
        {{0, 1, 0}, {1, 0, 0}, true, 5},          // grazing
        {{0, 1.01f, 0}, {1, 0, 0}, false, UNTOUCHED},
        {{7, 0, 0}, {-1, 0, 0}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.dir);
        float t = UNTOUCHED;
        EXPECT_EQ(intersectRaySphere(c.origin, c.dir, centre, t, 1.f), c.result);
        // On a miss t keeps its old value, whether the sphere is behind or beside the ray.
        EXPECT_NEAR(t, c.t, 1e-5f);
        vec3 hit(UNTOUCHED);
        EXPECT_EQ(intersectRaySphere(c.origin, c.dir, centre, hit, 1.f), c.result);
        // The hit form differs on a miss: it writes the ray's origin, which is t = 0 here.
        EXPECT_TRUE(near(hit, c.origin + c.dir * (c.result ? c.t : 0.f)));
    }
}

TEST(Geometry, RayCapsule) {
    struct Case {
        const char* name;
        vec3 origin, dir;
        bool result;
        float t;
    };
    // With radius 1 the surface runs from z = -1 to z = 11. A ray along x at z = -0.5 meets the
    // cap where x² + 0.25 = 1, so from x = -5 it travels 5 - sqrt(0.75).
    const vec3 a(0, 0, 0), b(0, 0, 10);
    const Case cases[] = {
        {"side", {-5, 0, 5}, {1, 0, 0}, true, 4},
        {"cap a along the axis", {0, 0, -5}, {0, 0, 1}, true, 4},
        {"cap b along the axis", {0, 0, 20}, {0, 0, -1}, true, 9},
        {"parallel outside", {2, 0, -5}, {0, 0, 1}, false, UNTOUCHED},
        {"cap a from the side", {-5, 0, -0.5f}, {1, 0, 0}, true, 5 - sqrtf(0.75f)},
        {"cap b from the side", {-5, 0, 10.5f}, {1, 0, 0}, true, 5 - sqrtf(0.75f)},
        {"passes beside", {-5, 3, 5}, {1, 0, 0}, false, UNTOUCHED},
        {"passes beyond the cap", {-5, 0, 11.5f}, {1, 0, 0}, false, UNTOUCHED},
        // An origin inside hits at once, wherever the ray would have entered.
        {"inside the cylinder", {0.5f, 0, 5}, {1, 0, 0}, true, 0},
        {"inside, entry behind the cap plane", {0.9f, 0, 9.2f}, vec3(1, 0, -1).normalised(), true, 0},
        {"inside a cap", {0, 0.5f, -0.5f}, {0, 1, 0}, true, 0},
        {"inside, along the axis", {0, 0, 5}, {0, 0, 1}, true, 0},
        {"oblique onto the side", {-3, 0, 2}, vec3(1, 0, 2).normalised(), true, 2 * sqrtf(5)},
        {"nine degrees off the axis", {-3, 0, -8}, vec3(1, 0, 6).normalised(), true, 2 * sqrtf(37)},
    };
    // The same scene at every scale: whether a ray counts as parallel to the
    // axis must not depend on the capsule's size.
    for (float scale : {1.f, 0.01f, 0.1f, 100.f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            float t = UNTOUCHED;
            // Origin, end points and radius are scaled together while the direction keeps its unit
            // length, so the expected t grows by the same factor.
            EXPECT_EQ(intersectRayCapsule(c.origin * scale, c.dir, a * scale, b * scale, t, scale), c.result);
            // On a miss only the result is checked; t is left open.
            if (c.result) { EXPECT_NEAR(t, c.t * scale, 1e-4f * scale); }
        }
    }

    // A capsule of no length is a sphere.
    float t = UNTOUCHED;
    // The ray passes 5 away from the point, beyond the radius. With both ends equal there is no
    // axis direction to divide by, so this guards the degenerate path.
    EXPECT_FALSE(intersectRayCapsule(vec3(-5, 5, 0), vec3(1, 0, 0), a, a, t, 1.f));
    EXPECT_TRUE(intersectRayCapsule(vec3(-5, 0, 0), vec3(1, 0, 0), a, a, t, 1.f));
    EXPECT_NEAR(t, 4.f, 1e-5f);

    // Against marching along the ray.
    Random rnd(37);
    for (int n = 0; n < 300; ++n) {
        vec3 ca = rnd.point(3), cb = rnd.point(3);
        float radius = rnd(0.2f, 1.5f);
        vec3 origin = rnd.point(6), dir = rnd.direction();
        // Random rays mostly miss, so every third one is aimed near the capsule's middle to get
        // enough hits.
        if (n % 3 == 0) dir = ((ca + cb) * 0.5f + rnd.point(1) - origin).normalised(); // aim near it
        float first = -1;
        const float step = 0.002f;
        // Origins lie within 10.4 of the centre and capsules reach at most 6.7, so 20 units cover
        // any entry.
        for (float s = 0; s < 20; s += step) {
            // Sample 0 is the origin itself, so a start inside gives first = 0, matching the rule
            // that an inside origin hits at t = 0.
            if (distanceToSegment(origin + dir * s, ca, cb) <= radius) {
                first = s;
                break;
            }
        }
        float hit = UNTOUCHED;
        bool result = intersectRayCapsule(origin, dir, ca, cb, hit, radius);
        SCOPED_TRACE(testing::Message() << n << ": first sample " << first << ", hit " << hit);
        if (first >= 0) {
            EXPECT_TRUE(result);
            // The first sample inside comes up to one step after the true entry; the rest of the
            // tolerance is for rounding.
            if (result) { EXPECT_NEAR(hit, first, 0.05f); }
        } else {
            EXPECT_FALSE(result);
        }
    }
}

TEST(Geometry, RayBox) {
    struct Case {
        vec3 origin, dir;
        // 0 is a miss and 1 an origin inside the box; 2, 3 and 4 mean entry through a face across
        // x, y or z.
        int code;
        float t;
    };
    // The second vector holds half sizes, so the box spans -0.5 to 0.5 on each axis.
    const vec3 centre(0, 0, 0), half(0.5f, 0.5f, 0.5f);
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f}, {1, 0, 0}, 1, 0}, // inside
        {{-5, 0, 0}, {1, 0, 0}, 2, 4.5f},
        {{5, 0.2f, 0}, {-1, 0, 0}, 2, 4.5f},
        {{0, -5, 0}, {0, 1, 0}, 3, 4.5f},
        {{0, 0, 5}, {0, 0, -2}, 4, 2.25f},
        {{-1.2f, -2, 0}, vec3(1, 1, 0), 3, 1.5f},    // enters through the bottom face
        {{-5, 0, 0}, {-1, 0, 0}, 0, UNTOUCHED},      // pointing away
        {{-5, 2, 0}, {1, 0, 0}, 0, UNTOUCHED},       // beside
        {{-5, 2, 0}, {1, 0.0005f, 0}, 0, UNTOUCHED}, // counts as parallel to y and outside that slab
        {{-5, 0.2f, 0}, {1, 0.0005f, 0}, 2, 4.5f},   // parallel to y but inside the slab
        {{-5, 0, 0}, {1, 0.2f, 0}, 0, UNTOUCHED},    // passes above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.dir);
        float t = UNTOUCHED;
        // The latest slab entry decides. From (-1.2, -2) along (1, 1) the x slab is entered at 0.7
        // and the y slab at 1.5, so the code is 3 and t is 1.5.
        EXPECT_EQ(intersectRayBox(c.origin, c.dir, centre, half, t), c.code);
        EXPECT_NEAR(t, c.t, 1e-5f);
        vec3 hit(UNTOUCHED);
        EXPECT_EQ(intersectRayBox(c.origin, c.dir, centre, half, hit), c.code);
        // On a miss the box form leaves the hit point unwritten, unlike the plane and sphere
        // forms.
        EXPECT_TRUE(near(hit, c.code ? c.origin + c.dir * c.t : vec3(UNTOUCHED), 1e-5f));
        // Any non-zero direction: a shorter or longer one gives the same answer
        // with t in its own units.
        for (float k : {1e-4f, 1e3f}) {
            SCOPED_TRACE(k);
            float tk = UNTOUCHED;
            EXPECT_EQ(intersectRayBox(c.origin, c.dir * k, centre, half, tk), c.code);
            // A direction k times as long needs t divided by k. Whether it counts as parallel to a
            // slab must therefore depend on its proportions, not its length. The tolerance is
            // scaled the same way.
            EXPECT_NEAR(tk, c.code ? c.t / k : UNTOUCHED, 1e-5f / k);
        }
    }
}

// Whether a world point lies in a box rotated by q about its centre.
bool insideOrientedBox(const vec3& p, const vec3& centre, const vec3& half, const Quaternion& q) {
    // The conjugate undoes a unit quaternion's rotation. In the box's own frame the test is three
    // comparisons with the half sizes.
    vec3 l = q.conjugate() * (p - centre);
    return fabsf(l.x) <= half.x && fabsf(l.y) <= half.y && fabsf(l.z) <= half.z;
}

TEST(Geometry, RayOrientedBoxBothFormsAgreeWithMarching) {
    // A long box turned a quarter turn about z: its long axis runs along world y.
    float t = UNTOUCHED;
    Quaternion quarter(vec3(0, 0, 1), 1.5707964f);
    // After the turn the box reaches 1 along world x, so the ray enters at 9. That face belongs to
    // the box's own y axis, hence code 3: codes name local axes, not world ones.
    EXPECT_EQ(intersectRayOrientedBox(vec3(0, 0, 0), vec3(1, 0, 0), vec3(10, 0, 0), vec3(3, 1, 1), quarter, t), 3);
    EXPECT_NEAR(t, 9.f, 1e-4f);
    // Along world y the box reaches 3, so from y = -5 the entry is at 2, through a face of its
    // local x axis.
    EXPECT_EQ(intersectRayOrientedBox(vec3(10, -5, 0), vec3(0, 1, 0), vec3(10, 0, 0), vec3(3, 1, 1), quarter, t), 2);
    EXPECT_NEAR(t, 2.f, 1e-4f);

    Random rnd(41);
    for (int n = 0; n < 300; ++n) {
        Quaternion q(rnd.direction(), rnd(-3, 3));
        vec3 centre = rnd.point(3), half(rnd(0.2f, 2), rnd(0.2f, 2), rnd(0.2f, 2));
        vec3 origin = rnd.point(8), dir = rnd.direction();
        if (n % 2 == 0) dir = (centre + rnd.point(1) - origin).normalised();

        float tq = UNTOUCHED, tm = UNTOUCHED;
        int codeQ = intersectRayOrientedBox(origin, dir, centre, half, q, tq);
        // The matrix form takes the box in the transform's local frame.
        Matrix transform;
        q.toMatrix(transform);
        // Chosen so that the local point (1, 2, 3) lands on centre: rotating it and adding this
        // translation cancels the offset. Both forms then describe the same box, and the matrix
        // form is tested with a local centre away from zero.
        transform.setTranslation(centre - q * vec3(1, 2, 3));
        int codeM = intersectRayOrientedBox(origin, dir, vec3(1, 2, 3), half, transform, tm);

        float first = -1;
        // Origins lie within 13.9 of zero and boxes reach at most about 8.7, so 25 units cover any
        // entry.
        for (float s = 0; s < 25; s += 0.002f) {
            if (insideOrientedBox(origin + dir * s, centre, half, q)) {
                first = s;
                break;
            }
        }
        SCOPED_TRACE(testing::Message() << n << ": first sample " << first);
        EXPECT_EQ(codeQ != 0, first >= 0);
        EXPECT_EQ(codeM != 0, first >= 0);
        if (first >= 0) {
            EXPECT_NEAR(tq, first, 0.01f);
            EXPECT_NEAR(tm, first, 0.01f);
            // The first sample is the origin, so first is exactly 0 just when the ray starts
            // inside, which is what code 1 reports.
            EXPECT_EQ(codeQ == 1, first == 0);
        }
    }
}

TEST(Geometry, RayTriangle) {
    struct Case {
        const char* name;
        vec3 origin, dir;
        bool result;
        float t;
    };
    // A right triangle in the plane z = 0, so a hit is inside when x and y are not negative and x
    // + y is at most 1. The slanted ray lands at (0.4, 0.4) after t = 4.
    const vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const Case cases[] = {
        {"face", {0.25f, 0.25f, 5}, {0, 0, -1}, true, 5},
        {"from below", {0.25f, 0.25f, -5}, {0, 0, 1}, true, 5},
        {"long direction", {0.25f, 0.25f, 5}, {0, 0, -2}, true, 2.5f},
        {"slanted", {0, 0, 4}, vec3(0.1f, 0.1f, -1), true, 4},
        {"edge", {0.5f, 0, 5}, {0, 0, -1}, true, 5},
        {"hypotenuse", {0.5f, 0.5f, 5}, {0, 0, -1}, true, 5},
        {"corner", {0, 0, 5}, {0, 0, -1}, true, 5},
        {"outside", {0.6f, 0.6f, 5}, {0, 0, -1}, false, UNTOUCHED},
        {"beside", {-0.01f, 0.5f, 5}, {0, 0, -1}, false, UNTOUCHED},
        {"in the plane", {-1, 0.25f, 0}, {1, 0, 0}, false, UNTOUCHED},
        {"behind", {0.25f, 0.25f, -5}, {0, 0, -1}, false, -5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Swapping b and c turns the triangle's front to the back. Both sides must be hit, with
        // the same t.
        for (int winding = 0; winding < 2; ++winding) {
            float t = UNTOUCHED;
            bool r = winding ? intersectRayTriangle(k.origin, k.dir, a, c, b, t)
                             : intersectRayTriangle(k.origin, k.dir, a, b, c, t);
            EXPECT_EQ(r, k.result) << "winding " << winding;
            // A miss beside the triangle leaves t alone, but a triangle behind the origin writes
            // the negative t while returning false.
            EXPECT_NEAR(t, k.t, 1e-5f) << "winding " << winding;
        }
    }

    // Against a plane-and-barycentric reference in double precision.
    Random rnd(43);
    for (int n = 0; n < 500; ++n) {
        vec3 ta = rnd.point(3), tb = rnd.point(3), tc = rnd.point(3);
        vec3 origin = rnd.point(6), dir = rnd.direction();
        if (n % 2 == 0) dir = ((ta + tb + tc) / 3.f + rnd.point(1.5f) - origin).normalised();

        vec3 nrm = (tb - ta).cross(tc - ta);
        double denom = (double)nrm.x * dir.x + (double)nrm.y * dir.y + (double)nrm.z * dir.z;
        // The direction's share along the normal is below a thousandth, so dividing by it would
        // blow up rounding errors.
        if (fabs(denom) < 1e-3 * nrm.length()) continue; // nearly edge-on
        vec3 ao = ta - origin;
        double tRef = ((double)nrm.x * ao.x + (double)nrm.y * ao.y + (double)nrm.z * ao.z) / denom;
        vec3 p = origin + dir * (float)tRef;
        double area = nrm.length();
        // Each weight is the signed area of the triangle formed by p and the two other corners,
        // divided by the whole. Both areas are doubled by the cross product, which cancels out.
        // The sign turns negative once p crosses the edge opposite that corner.
        double wa = (tb - p).cross(tc - p).dot(nrm) / (area * area);
        double wb = (tc - p).cross(ta - p).dot(nrm) / (area * area);
        double wc = 1 - wa - wb;
        // The smallest weight: positive inside, negative outside, and near zero close to an edge.
        double margin = fmin(wa, fmin(wb, wc));
        if (fabs(margin) < 1e-3) continue; // too close to an edge to call

        float t = UNTOUCHED;
        bool hit = intersectRayTriangle(origin, dir, ta, tb, tc, t);
        SCOPED_TRACE(testing::Message() << n << ": margin " << margin << " t " << tRef);
        EXPECT_EQ(hit, margin > 0 && tRef >= 0);
        // Checked for triangles behind the origin as well, where t must be written although the
        // result is false.
        if (margin > 0) { EXPECT_NEAR(t, tRef, 1e-3); }

        vec3 weights;
        bool lineHit = intersectLineTriangleBarycentric(origin, origin + dir * 2.f, ta, tb, tc, weights);
        EXPECT_EQ(lineHit, margin > 0);
        if (lineHit) {
            // The weights come in the order of the corners a, b, c.
            EXPECT_TRUE(near(weights, vec3((float)wa, (float)wb, (float)wc), 1e-3f));
            float lineT = UNTOUCHED;
            EXPECT_TRUE(intersectLineTriangle(origin, origin + dir * 2.f, ta, tb, tc, lineT));
            // The direction has length 1 and the second point is 2 away, so the parameter is half
            // the distance.
            EXPECT_NEAR(lineT, tRef / 2, 1e-3); // in units of p->q, not limited to 0..1
            vec3 h;
            EXPECT_TRUE(intersectLineTriangle(origin, origin + dir * 2.f, ta, tb, tc, h));
            EXPECT_TRUE(near(h, p, 1e-3f));
        }
    }
}

TEST(Geometry, LineTriangleIgnoresTheSegmentEnds) {
    const vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = UNTOUCHED;
    // Both points above the triangle: the line still meets it, at t = -1.
    EXPECT_TRUE(intersectLineTriangle(vec3(0.25f, 0.5f, 2), vec3(0.25f, 0.5f, 4), a, b, c, t));
    // From z = 2 towards z = 4 the plane z = 0 lies one whole step backwards: (0 - 2) / 2 = -1.
    EXPECT_FLOAT_EQ(t, -1.f);
    vec3 w(UNTOUCHED), h(UNTOUCHED);
    EXPECT_TRUE(intersectLineTriangleBarycentric(vec3(0.25f, 0.5f, 2), vec3(0.25f, 0.5f, 4), a, b, c, w));
    // At (0.25, 0.5) the weight of b is x and that of c is y; a gets the remaining 0.25.
    EXPECT_TRUE(near(w, vec3(0.25f, 0.25f, 0.5f)));
    EXPECT_FALSE(intersectLineTriangle(vec3(2, 2, 1), vec3(2, 2, -1), a, b, c, h));
    // On a miss the hit form leaves the point unwritten.
    EXPECT_EQ(h, vec3(UNTOUCHED));
}

TEST(Geometry, ClosestPointOnTriangleRegions) {
    struct Case {
        const char* name;
        vec3 p;
        // Names the part of the triangle that holds the closest point: 0 the face, 1 to 3 the
        // corners a, b, c, and 4 to 6 the edges ab, bc, ca.
        int region;
        vec3 closest;
    };
    const vec3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    // For edge bc, the line x + y = 4, the point (3, 3) moves back by 1 on both axes to (2, 2);
    // its height doesn't affect the region.
    const Case cases[] = {
        {"face", {1, 1, 3}, 0, {1, 1, 0}},     {"corner a", {-1, -1, 2}, 1, a},
        {"corner b", {5, -1, 0}, 2, b},        {"corner c", {-1, 5, 1}, 3, c},
        {"edge ab", {2, -3, 1}, 4, {2, 0, 0}}, {"edge bc", {3, 3, -2}, 5, {2, 2, 0}},
        {"edge ca", {-2, 2, 0}, 6, {0, 2, 0}}, {"on the face", {1, 2, 0}, 0, {1, 2, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vec3 closest(UNTOUCHED);
        EXPECT_EQ(closestPointOnTriangle(k.p, a, b, c, closest), k.region);
        EXPECT_TRUE(near(closest, k.closest));
        // The sweep function must classify the point the same way as the closest-point function.
        EXPECT_EQ(sweepSphereTriangle(k.p, a, b, c, closest), k.region);
    }

    // Against sampling the triangle.
    Random rnd(47);
    for (int n = 0; n < 200; ++n) {
        vec3 ta = rnd.point(3), tb = rnd.point(3), tc = rnd.point(3), p = rnd.point(5);
        vec3 closest;
        int region = closestPointOnTriangle(p, ta, tb, tc, closest);
        float best = 1e30f;
        const int N = 200;
        for (int i = 0; i <= N; ++i)
            for (int j = 0; i + j <= N; ++j) {
                // The inner loop stops at i + j = N, which keeps the samples within the triangle;
                // going on to N in both would fill the whole parallelogram.
                vec3 q = ta + (tb - ta) * (float(i) / N) + (tc - ta) * (float(j) / N);
                best = fminf(best, vec3::distance(p, q));
            }
        float got = vec3::distance(p, closest);
        // Samples belong to the triangle, so the true closest point can't be farther than the best
        // of them. The next check allows for the grid's spacing.
        EXPECT_LE(got, best + 1e-4f) << n;
        EXPECT_GE(got, best - 0.05f) << n;
        const vec3 corners[3] = {ta, tb, tc};
        // A corner region must return that corner exactly, not a point computed near it.
        if (region >= 1 && region <= 3) { EXPECT_EQ(closest, corners[region - 1]) << n; }
        // An edge region must give a point on that edge. Edges are at most about 10.4 long, so
        // samples lie about 0.01 apart, within the tolerance.
        if (region == 4) { EXPECT_NEAR(sampledDistanceToSegment(closest, ta, tb, 1000), 0.f, 0.02f) << n; }
        if (region == 5) { EXPECT_NEAR(sampledDistanceToSegment(closest, tb, tc, 1000), 0.f, 0.02f) << n; }
        if (region == 6) { EXPECT_NEAR(sampledDistanceToSegment(closest, tc, ta, 1000), 0.f, 0.02f) << n; }
    }
}

TEST(Geometry, Segments2D) {
    struct Case {
        const char* name;
        vec2 a0, a1, b0, b1;
        bool result;
        float s, t; // UNTOUCHED when not written
    };
    const Case cases[] = {
        {"cross", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        {"uneven", {0, 0}, {4, 0}, {1, -1}, {1, 3}, true, 0.25f, 0.25f},
        {"shared end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, true, 1, 0},
        {"end on the other", {0, 0}, {2, 0}, {1, 0}, {1, 5}, true, 0.5f, 0},
        {"lines cross beyond b", {0, 0}, {2, 2}, {0, 2}, {0.5f, 1.5f}, false, 0.5f, 2},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, UNTOUCHED, UNTOUCHED},
        {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, UNTOUCHED, UNTOUCHED},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        float s = UNTOUCHED, t = UNTOUCHED;
        // s runs along the first segment and t along the second; both must be within 0 to 1, ends
        // included. For "lines cross beyond b" the lines meet at (1, 1), which is s = 0.5 but t =
        // 2, so the result is false with both values written.
        EXPECT_EQ(intersectSegments2D(k.a0, k.a1, k.b0, k.b1, s, t), k.result);
        EXPECT_FLOAT_EQ(s, k.s);
        EXPECT_FLOAT_EQ(t, k.t);
        EXPECT_EQ(intersectSegments2D(k.a0, k.a1, k.b0, k.b1), k.result);
        vec2 point(UNTOUCHED);
        EXPECT_EQ(intersectSegments2D(k.a0, k.a1, k.b0, k.b1, point), k.result);
        // The point form writes the crossing of the two lines even when the segments miss it.
        // Parallel segments have no crossing, and then the point is a0.
        vec2 expected = k.a0 + (k.a1 - k.a0) * (k.s == UNTOUCHED ? 0.f : k.s);
        EXPECT_FLOAT_EQ(point.x, expected.x);
        EXPECT_FLOAT_EQ(point.y, expected.y);
    }
}

// Reference overlap test: project all corners of both boxes on each of the 15
// candidate axes, in double precision.
bool boxesOverlapByCorners(const vec3& ca, const vec3& ha, const Quaternion& qa, const vec3& cb, const vec3& hb,
                           const Quaternion& qb, double& margin) {
    vec3 axesA[3] = {qa.xAxis(), qa.yAxis(), qa.zAxis()}, axesB[3] = {qb.xAxis(), qb.yAxis(), qb.zAxis()};
    // Three face normals of each box and the nine cross products of their edges. Two boxes are
    // apart exactly when their projections on at least one of these axes are.
    vec3 candidates[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) candidates[n++] = axesA[i], candidates[n++] = axesB[i];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) candidates[n++] = axesA[i].cross(axesB[j]);
    auto corners = [](const vec3& c, const vec3& h, const vec3* axes, vec3* out) {
        // The three bits of k choose the sign on each axis, so 0 to 7 gives the eight corners.
        for (int k = 0; k < 8; ++k)
            out[k] =
                c + axes[0] * (k & 1 ? h.x : -h.x) + axes[1] * (k & 2 ? h.y : -h.y) + axes[2] * (k & 4 ? h.z : -h.z);
    };
    vec3 pa[8], pb[8];
    corners(ca, ha, axesA, pa);
    corners(cb, hb, axesB, pb);
    margin = 1e30;
    for (const vec3& axis : candidates) {
        double len = axis.length();
        // Edges that are nearly parallel have a cross product close to zero, which is no usable
        // direction; the face normals cover that case.
        if (len < 1e-3) continue;
        double loA = 1e30, hiA = -1e30, loB = 1e30, hiB = -1e30;
        for (int k = 0; k < 8; ++k) {
            // Cross products aren't unit vectors. Dividing by the length makes gaps on different
            // axes comparable as distances.
            double da = ((double)pa[k].x * axis.x + (double)pa[k].y * axis.y + (double)pa[k].z * axis.z) / len;
            double db = ((double)pb[k].x * axis.x + (double)pb[k].y * axis.y + (double)pb[k].z * axis.z) / len;
            loA = fmin(loA, da), hiA = fmax(hiA, da), loB = fmin(loB, db), hiB = fmax(hiB, db);
        }
        double gap = fmax(loB - hiA, loA - hiB); // > 0 separates
        // Keeps the smallest overlap over the axes tested so far. When an axis separates the
        // boxes, margin is minus its gap, so its size tells how clear the verdict is either way.
        margin = fmin(margin, -gap);
        if (gap > 0) return false;
    }
    return true;
}

bool separatedByFaceAxes(const vec3& ca, const vec3& ha, const Quaternion& qa, const vec3& cb, const vec3& hb,
                         const Quaternion& qb) {
    const vec3 axes[6] = {qa.xAxis(), qa.yAxis(), qa.zAxis(), qb.xAxis(), qb.yAxis(), qb.zAxis()};
    for (const vec3& axis : axes) {
        // Half the width of the box's shadow on the axis: each half size counts by how far its own
        // axis points along the tested one. On its own face normal this is simply that half size.
        float ra = fabsf(ha.x * axes[0].dot(axis)) + fabsf(ha.y * axes[1].dot(axis)) + fabsf(ha.z * axes[2].dot(axis));
        float rb = fabsf(hb.x * axes[3].dot(axis)) + fabsf(hb.y * axes[4].dot(axis)) + fabsf(hb.z * axes[5].dot(axis));
        // A distance between centres greater than both half widths leaves a gap. The cross-product
        // axes are left out, so false doesn't mean the boxes overlap.
        if (fabsf((cb - ca).dot(axis)) > ra + rb) return true;
    }
    return false;
}

TEST(Geometry, OrientedBoxes) {
    const Quaternion id;
    const vec3 unit(1, 1, 1);
    Quaternion turn(vec3(0, 0, 1), 0.78539816f);
    struct Case {
        const char* name;
        vec3 centreB;
        Quaternion orientationB;
        bool overlap;
    };
    // Turned by 45 degrees, a unit box reaches sqrt(2), about 1.414, along x. Against the other
    // box's reach of 1 the limit is 2.414, so 2.4 overlaps and 2.5 doesn't. At (2.3, 2.3) the x
    // and y axes don't separate them, but along the diagonal the centres are 3.25 apart, again
    // over a limit of 2.414.
    const Case cases[] = {
        {"faces touch exactly", {2, 0, 0}, id, true},
        {"apart", {2.01f, 0, 0}, id, false},
        {"corners touch", {2, 2, 2}, id, true},
        {"turned corner reaches in", {2.4f, 0, 0}, turn, true},
        {"turned corner falls short", {2.5f, 0, 0}, turn, false},
        {"turned diagonally off", {2.3f, 2.3f, 0}, turn, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(intersectOrientedBoxes(vec3(0, 0, 0), unit, id, k.centreB, unit, k.orientationB), k.overlap);
        // Swapping the boxes must not change the answer.
        EXPECT_EQ(intersectOrientedBoxes(k.centreB, unit, k.orientationB, vec3(0, 0, 0), unit, id), k.overlap);
    }

    // Touching faces in a turned frame: rounding in the rotation must not
    // pull them apart, while a gap of a thousandth still separates.
    Random turns(71);
    for (int n = 0; n < 500; ++n) {
        Quaternion q(turns.direction(), turns(-3, 3));
        vec3 ha(turns(0.2f, 1.5f), turns(0.2f, 1.5f), turns(0.2f, 1.5f)),
            hb(turns(0.2f, 1.5f), turns(0.2f, 1.5f), turns(0.2f, 1.5f));
        // The offset in the boxes' shared frame: exactly touching along x, and shifted by at most
        // 0.1 on the others, where the half sizes add up to at least 0.4. So x alone decides.
        vec3 across(ha.x + hb.x, turns(-0.1f, 0.1f), turns(-0.1f, 0.1f));
        vec3 ca = turns.point(2);
        SCOPED_TRACE(n);
        EXPECT_TRUE(intersectOrientedBoxes(ca, ha, q, ca + q * across, hb, q));
        EXPECT_FALSE(intersectOrientedBoxes(ca, ha, q, ca + q * (across + vec3(1e-3f, 0, 0)), hb, q));
    }

    // Against projecting the corners on all fifteen axes; edge-against-edge
    // separations are common among random pairs.
    Random rnd(53);
    int separatedOnlyByEdges = 0;
    for (int n = 0; n < 2000; ++n) {
        Quaternion qa(rnd.direction(), rnd(-3, 3)), qb(rnd.direction(), rnd(-3, 3));
        vec3 ca = rnd.point(1), cb = rnd.point(3);
        vec3 ha(rnd(0.2f, 1.5f), rnd(0.2f, 1.5f), rnd(0.2f, 1.5f)),
            hb(rnd(0.2f, 1.5f), rnd(0.2f, 1.5f), rnd(0.2f, 1.5f));
        double margin;
        bool expected = boxesOverlapByCorners(ca, ha, qa, cb, hb, qb, margin);
        // Within a thousandth of touching, single and double precision may disagree.
        if (fabs(margin) < 1e-3) continue;
        EXPECT_EQ(intersectOrientedBoxes(ca, ha, qa, cb, hb, qb), expected) << n;
        // Count the cases that only the cross-product axes can settle.
        if (!expected && !separatedByFaceAxes(ca, ha, qa, cb, hb, qb)) ++separatedOnlyByEdges;
    }
    EXPECT_GT(separatedOnlyByEdges, 5); // the table above really exercised the edge axes
}

} // namespace
