/*
 * Checks ray and moving-sphere hits against meshes, first with cases worked out by hand, then with
 * random scenes. The ray scene is compared with referenceHit, a separate double-precision test run
 * over every triangle, and repeated with the triangles reordered and joined into a strip. Sphere
 * sweeps are checked by measuring the distance from the centre to the surface along the path. A
 * radius of 0 means a ray, and directions are of unit length, so t is a distance.
 */
#include "geometry.h"
#include "model_helpers.h"
#include "model/meshintersect.h"
#include "model/shapes.h"

#include <algorithm>
#include <random>

using namespace base;

namespace {

const vec3 down(0, -1, 0), up(0, 1, 0);

// One upward-facing triangle under the origin (wound a, b, c as given).
MeshRef floorTriangle(bool flipped = false, bool indexed = true) {
    std::vector<vec3> p = {vec3(-1, 0, -1), vec3(0, 0, 1), vec3(1, 0, -1)};
    // Swapping two corners reverses the winding and so turns the face downwards without moving it.
    if (flipped) std::swap(p[1], p[2]);
    return MeshRef(makeMesh(p, indexed ? std::vector<uint32_t>{0, 1, 2} : std::vector<uint32_t>{}));
}

TEST(MeshIntersect, Cases) {
    // One row of the table. A zero normal on a hit means that the normal is not checked, and t is
    // ignored when hit is false.
    struct Case {
        const char* name;
        MeshRef mesh;
        vec3 origin, dir;
        float radius;
        bool hit;
        float t;
        vec3 normal;
    };
    // The centre passes 0.5 beside the edge, so a sphere of radius 1 touches it from sqrt(1 -
    // 0.25), about 0.866, above: t is about 4.134 and the normal runs from the edge to the centre,
    // (0.5, 0.866, 0).
    const float sideX = 1.5f; // centre of a sphere passing beside the edge x = 1 of a box face
    // Ray normals are the unscaled cross product of two edges, hence the length 4; sphere normals
    // have length 1. In the sliding case the sphere cuts the plane in a circle of radius
    // sqrt(0.75). The slanted edge crosses z = 0 at x = -0.5, and the circle reaches it when the
    // centre is at x = -(1 + sqrt(3.75)) / 2, about -1.47. Starting from -3, that gives t of about
    // 1.53.
    Case cases[] = {
        {"ray onto a triangle", floorTriangle(), vec3(0, 5, 0), down, 0, true, 5, vec3(0, 4, 0)},
        {"ray onto the back of a triangle", floorTriangle(true), vec3(0, 5, 0), down, 0, true, 5, vec3(0, -4, 0)},
        {"ray beside a triangle", floorTriangle(), vec3(3, 5, 0), down, 0, false, 0, vec3()},
        {"ray away from a triangle", floorTriangle(), vec3(0, 5, 0), up, 0, false, 0, vec3()},
        {"sphere onto a triangle", floorTriangle(), vec3(0, 5, 0), down, 1, true, 4, vec3(0, 1, 0)},
        {"sphere against the back of a triangle", floorTriangle(), vec3(0, -5, 0), up, 1, false, 0, vec3()},
        {"sphere beside an edge", MeshRef(createQuad(vec2(2, 2))), vec3(sideX, 5, 0), down, 1, true, 5 - sqrtf(0.75f),
         vec3(0.5f, sqrtf(0.75f), 0)},
        {"sphere past a corner", floorTriangle(), vec3(2.2f, 5, -1), down, 1, false, 0, vec3()},
        // A sphere that already cuts the face's plane: touching over the face
        // at once, touching an edge while sliding along the plane, and
        // passing beside the face without meeting it.
        {"sphere already cutting a triangle", floorTriangle(), vec3(0, 0.5f, 0), down, 1, true, 0, vec3(0, 1, 0)},
        {"sphere sliding along the plane it cuts", floorTriangle(), vec3(-3, 0.5f, 0), vec3(1, 0, 0), 1, true,
         3 - (1 + sqrtf(3.75f)) / 2, vec3()},
        {"sphere cutting the plane beside a triangle", floorTriangle(), vec3(3, 0.5f, 0), down, 1, false, 0, vec3()},
        {"mesh without indices", floorTriangle(false, false), vec3(0, 5, 0), down, 1, true, 4, vec3(0, 1, 0)},
        {"ray into a strip", MeshRef(createSphere(16, 8, 1)), vec3(0.1f, 0.1f, 5), vec3(0, 0, -1), 0, true, 4.03f,
         vec3()},
        {"sphere into a strip", MeshRef(createCylinder(16, 1, 2)), vec3(0.1f, 5, 0.05f), down, 0.5f, true, 3.5f,
         vec3(0, 1, 0)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.mesh->calculateBounds();
        // Values that no case expects, so that a write on a miss shows.
        float t = -7;
        vec3 normal(9, 9, 9);
        bool hit = intersectMesh(c.origin, c.dir, c.mesh.get(), t, normal, c.radius);
        EXPECT_EQ(hit, c.hit);
        if (!c.hit) {
            EXPECT_EQ(t, -7); // untouched on a miss
            EXPECT_EQ(normal, vec3(9, 9, 9));
            continue;
        }
        // The tolerance allows for flat facets: a true unit sphere would be met at about 4.01 by
        // the ray at x = y = 0.1, and the facets lie slightly inside it.
        EXPECT_NEAR(t, c.t, 3e-2f);
        if (c.normal.isZero()) continue;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(normal[a], c.normal[a], 1e-5f) << a;
    }
}

TEST(MeshIntersect, NearestTriangleWinsWhateverItsOrder) {
    const std::vector<vec3> p = {vec3(-1, 0, -1), vec3(0, 0, 1), vec3(1, 0, -1),
                                 vec3(-1, 2, -1), vec3(0, 2, 1), vec3(1, 2, -1)};
    // With both orders, neither taking the first hit nor taking the last one can pass.
    for (auto order : {std::vector<uint32_t>{0, 1, 2, 3, 4, 5}, std::vector<uint32_t>{3, 4, 5, 0, 1, 2}}) {
        MeshRef mesh(makeMesh(p, order));
        for (float radius : {0.f, 0.5f}) {
            // Passing in 0 shows that the incoming t is not used as an upper limit on the
            // distance.
            float t = 0;
            vec3 n;
            ASSERT_TRUE(intersectMesh(vec3(0, 5, 0), down, mesh.get(), t, n, radius));
            // The upper triangle lies at y = 2, so the ray travels 5 - 2 = 3 and the sphere of
            // radius 0.5 stops at 2.5.
            EXPECT_NEAR(t, 3 - radius, 1e-5f);
            float rayT = 0;
            // Starting between the two, the ray must ignore the lower triangle behind it and meet
            // the upper one from below.
            ASSERT_TRUE(intersectRayMesh(vec3(0, 1, 0), up, mesh.get(), rayT));
            EXPECT_NEAR(rayT, 1, 1e-6f);
        }
    }
}

// Reference ray-triangle test in double precision (Moller-Trumbore). Returns
// the distance, or -1; minWeight is the smallest barycentric weight, so that
// rays grazing an edge can be left out of the comparison.
double referenceHit(const vec3& o, const vec3& d, const Triangle& tri, double& minWeight) {
    auto sub = [](const vec3& a, const vec3& b) {
        // Converting before the subtraction keeps the difference from being rounded to single
        // precision.
        return std::array<double, 3>{(double)a.x - b.x, (double)a.y - b.y, (double)a.z - b.z};
    };
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const std::array<double, 3> dir = {d.x, d.y, d.z};
    auto e1 = sub(tri[1], tri[0]), e2 = sub(tri[2], tri[0]);
    auto p = cross(dir, e2);
    double det = dot(e1, p);
    // The ray runs parallel to the triangle, or the triangle has no area. minWeight is not written
    // here, so callers set it to 1 first.
    if (std::abs(det) < 1e-12) return -1;
    auto s = sub(o, tri[0]);
    double u = dot(s, p) / det;
    auto q = cross(s, e1);
    double v = dot(dir, q) / det;
    double t = dot(e2, q) / det;
    // Set before the miss is returned, so that a ray passing just outside an edge also counts as
    // grazing.
    minWeight = std::min({u, v, 1 - u - v});
    if (minWeight < 0 || t < 0) return -1;
    return t;
}

TEST(MeshIntersect, RandomRaysFindTheNearestHit) {
    // The fixed seed gives the same scene on each run with the same standard library, so a failing
    // ray number can be looked up again.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> box(-2, 2);
    std::vector<vec3> points;
    std::vector<uint32_t> indices;
    for (int i = 0; i < 300; ++i) {
        vec3 centre(box(random), box(random), box(random));
        for (int k = 0; k < 3; ++k) {
            // Corners lie within 0.6 of the centre on each axis, which keeps the triangles small
            // against the box they fill.
            points.push_back(centre + vec3(box(random), box(random), box(random)) * 0.3f);
            indices.push_back((uint32_t)points.size() - 1);
        }
    }
    // The same triangles in another order, and the same again as a strip
    // (each triangle padded so that it starts at an even position).
    std::vector<uint32_t> shuffled = indices;
    std::vector<uint32_t> order(indices.size() / 3);
    for (size_t i = 0; i < order.size(); ++i) order[i] = (uint32_t)i;
    // Whole triangles are shuffled, not single indices, so each keeps its corners and their order.
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i)
        for (int k = 0; k < 3; ++k) shuffled[3 * i + k] = indices[3 * order[i] + k];
    std::vector<uint32_t> strip;
    for (size_t i = 0; i < indices.size(); i += 3) {
        // The join repeats the last index once and the next first index twice more: a b c, c d d,
        // d e f. The four-corner overlaps hold a repeated index and form no triangle, and each
        // real one starts at a multiple of 6.
        if (!strip.empty()) strip.insert(strip.end(), {strip.back(), indices[i], indices[i]});
        strip.insert(strip.end(), {indices[i], indices[i + 1], indices[i + 2]});
    }
    MeshRef list(makeMesh(points, indices));
    MeshRef other(makeMesh(points, shuffled));
    MeshRef stripped(makeMesh(points, strip, TRIANGLE_STRIP));
    const std::vector<Triangle> tris = triangles(list.get());

    int hits = 0, compared = 0;
    for (int i = 0; i < 2000; ++i) {
        // Rays start up to 4 from the middle on each axis but aim at a point in the box of
        // centres, so many of them cross the scene.
        vec3 origin = vec3(box(random), box(random), box(random)) * 2.f;
        vec3 dir = (vec3(box(random), box(random), box(random)) - origin).normalised();
        double nearest = 1e30;
        for (const Triangle& tri : tris) {
            double w = 1, t = referenceHit(origin, dir, tri, w);
            if (t >= 0 && t < nearest) nearest = t;
        }
        // Rays grazing an edge may land on either side of it in single precision.
        bool graze = false;
        // This looks at the whole list, not just the nearest hit, because an edge decided
        // differently on one triangle can change which hit comes first.
        for (const Triangle& tri : tris) {
            double w = 1;
            referenceHit(origin, dir, tri, w);
            graze = graze || std::abs(w) < 1e-4;
        }
        if (graze) continue;
        ++compared;
        float t = -1;
        vec3 normal;
        bool hit = intersectRayMesh(origin, dir, list.get(), t, normal);
        ASSERT_EQ(hit, nearest < 1e30) << i;
        if (!hit) continue;
        ++hits;
        ASSERT_NEAR(t, nearest, 1e-4) << i;
        float t2 = -1, t3 = -1;
        ASSERT_TRUE(intersectRayMesh(origin, dir, other.get(), t2));
        ASSERT_TRUE(intersectRayMesh(origin, dir, stripped.get(), t3));
        // Exact equality relies on the three meshes presenting a triangle's corners in the same
        // order, so that the arithmetic is the same too.
        EXPECT_EQ(t2, t);
        EXPECT_EQ(t3, t);
    }
    // The scene is dense enough for the comparison to mean something.
    EXPECT_GT(hits, 300);
    EXPECT_GT(compared, 1500);
}

TEST(MeshIntersect, SweptSpheresStopAtFirstTouch) {
    // Wherever a moving sphere is reported to touch, its centre is one radius
    // from the surface, and nowhere earlier on its path did it cut into it.
    MeshRef mesh(createIcosphere(1, 2));
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(-1, 1);
    const std::vector<Triangle> tris = triangles(mesh.get());
    // Measures against each triangle in turn, independently of the sweep being checked.
    auto distanceTo = [&](const vec3& centre) {
        float distance = 1e9f;
        for (const Triangle& tri : tris) {
            vec3 closest;
            closestPointOnTriangle(centre, tri[0], tri[1], tri[2], closest);
            distance = std::min(distance, vec3::distance(centre, closest));
        }
        return distance;
    };
    const float radius = 0.5f;
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        vec3 origin = vec3(unit(random), unit(random), unit(random)).normalised() * 6.f;
        // The aim reaches up to 2.5 from the middle on each axis, while a sphere of 0.5 misses a
        // unit ball once its path passes more than 1.5 away, so both outcomes occur.
        vec3 aim = vec3(unit(random), unit(random), unit(random)) * 2.5f;
        vec3 dir = (aim - origin).normalised();
        float t = 0;
        vec3 normal;
        if (!intersectMesh(origin, dir, mesh.get(), t, normal, radius)) {
            // The path starts 6 from the middle and cannot stay within that distance for longer
            // than 12, so these steps cover the part near the mesh.
            for (float s = 0; s < 12; s += 0.05f) ASSERT_GT(distanceTo(origin + dir * s), radius - 1e-4f) << i;
            continue;
        }
        ++hits;
        ASSERT_NEAR(distanceTo(origin + dir * t), radius, 1e-4f) << i;
        // The samples end at 49/50 of the way, just short of the touch.
        for (int k = 0; k < 50; ++k) ASSERT_GT(distanceTo(origin + dir * (t * k / 50)), radius - 1e-4f) << i;
        // The normal must face against the movement, or at most lie across it.
        EXPECT_LE(normal.dot(dir), 0) << i;
    }
    EXPECT_GT(hits, 100);
}

} // namespace
