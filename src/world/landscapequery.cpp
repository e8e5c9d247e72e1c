// Ray and swept-sphere queries on the surface the landscape currently holds,
// re-sampling of a region after its heights changed, and debugging aids.
#include "geometry.h"
#include "world/landscape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

namespace base {

namespace {
// Samples along one side of a patch's grid; column i of row j is vertex j * N + i.
constexpr int N = Landscape::GRID;
// Floats per vertex: position at offsets 0 to 2, normal at 3 to 5.
constexpr int STRIDE = 6;

// Grid index of a scaled coordinate, clamped to the grid; NaN gives 0
inline int clampIndex(float v) {
    if (!(v > 0)) return 0;
    // Compared before the cast, because converting a float too large for int is undefined.
    if (v > N - 1) return N - 1;
    return (int)v;
}
} // namespace

// On entry t is the farthest distance accepted, in units of direction's length. A hit lowers it,
// so patches tested later can replace the result only with one that is no farther. On a miss t and
// normal keep their values.
Patch* Patch::intersect(const vec3& origin, const vec3& direction, float& t, vec3& normal, float radius) {
    if (m_split) {
        // Children nearer along z first, then nearer along x
        Patch* result = nullptr;
        for (int j = 0; j < 4; ++j) {
            // Bit 0 of a child's index is its x half and bit 1 its z half, so flipping a bit
            // mirrors the order on that axis. A direction of (-1, 0, -1) gives 3, 2, 1, 0.
            const int b = direction.x > 0 ? j : j ^ 1;
            Patch* hit = m_children[direction.z < 0 ? b ^ 2 : b]->intersect(origin, direction, t, normal, radius);
            if (hit) {
                result = hit;
                // A ray passes the children front to back, so its first hit is the nearest. A
                // sphere can touch a neighbour's triangle sooner, so the other children are still
                // tried against the lowered t.
                if (radius <= 0) break;
            }
        }
        return result;
    }

    // Clips the interval from 0 to t against the box grown by the radius, axis by axis. Origin 0,
    // direction 2 and planes at 4 and 10 leave 2 to 5; an empty interval is a miss.
    float start = 0, end = t;
    for (int a = 0; a < 3; ++a) {
        const float lo = m_bounds.min[a] - radius, hi = m_bounds.max[a] + radius;
        if (direction[a] != 0) {
            float t1 = (lo - origin[a]) / direction[a];
            float t2 = (hi - origin[a]) / direction[a];
            if (t1 > t2) std::swap(t1, t2);
            if (t1 > start) start = t1;
            if (t2 < end) end = t2;
            if (start > end || start > t) return nullptr;
        } else if (origin[a] < lo || origin[a] > hi) {
            return nullptr;
        }
    }
    const bool hit = radius <= 0 ? intersectTriangles(origin, direction, t, normal)
                                 : sweepTriangles(origin, direction, t, normal, radius);
    return hit ? this : nullptr;
}

// Reads the strip triangle starting at index i, which needs two more indices after it. Returns
// false, with the corners untouched, when two indices are equal and the triangle has no area.
bool Patch::getTriangle(int i, vec3& a, vec3& b, vec3& c) const {
    const uint16_t* e = m_geometry.indices;
    const uint16_t i0 = e[i], i1 = e[i + 1], i2 = e[i + 2];
    if (i0 == i1 || i1 == i2 || i0 == i2) return false;
    const float* v = m_geometry.vertices;
    a = vec3(v + i0 * STRIDE);
    // Odd triangles of a strip are wound the other way
    if (i & 1) {
        b = vec3(v + i2 * STRIDE);
        c = vec3(v + i1 * STRIDE);
    } else {
        b = vec3(v + i1 * STRIDE);
        c = vec3(v + i2 * STRIDE);
    }
    return true;
}

bool Patch::intersectTriangles(const vec3& origin, const vec3& direction, float& t, vec3& normal) const {
    bool hit = false;
    vec3 a, b, c;
    // A strip of 10 indices holds 8 triangles. The signed bound goes negative for fewer than two
    // indices, so the loop does not run.
    const int last = (int)m_geometry.indexCount - 2;
    for (int i = 0; i < last; ++i) {
        if (!getTriangle(i, a, b, c)) continue;
        float d;
        if (intersectRayTriangle(origin, direction, a, b, c, d) && d < t) {
            normal = (b - a).cross(c - a).normalised();
            t = d;
            hit = true;
        }
    }
    return hit;
}

bool Patch::sweepTriangles(const vec3& origin, const vec3& direction, float& t, vec3& normal, float radius) const {
    bool hit = false;
    vec3 a, b, c, closest;
    // The sphere test wants a unit direction; its distance is converted back
    // into units of the direction's length.
    const float length = direction.length();
    if (length == 0) return false;
    const vec3 back = -direction / length;
    const int last = (int)m_geometry.indexCount - 2;
    for (int i = 0; i < last; ++i) {
        if (!getTriangle(i, a, b, c)) continue;
        vec3 n = (b - a).cross(c - a);
        if (n.dot(direction) > 0) continue; // faces away from the motion
        n.normalise();
        const vec3 p0 = origin - n * radius; // the sphere's point that meets the plane first
        const float denominator = n.dot(direction);
        if (denominator == 0) continue;
        // Solves n.dot(p0 + direction * d) = n.dot(a). A sphere of radius 1 at height 5 moving (0,
        // -2, 0) towards a floor at 0 has p0 at height 4, so d = (0 - 4) / -2 = 2.
        const float d = (n.dot(a) - n.dot(p0)) / denominator;
        const vec3 q = p0 + direction * d;
        const bool inside = sweepSphereTriangle(q, a, b, c, closest) == 0;
        if (inside && d >= 0) {
            if (d <= t) {
                normal = n;
                t = d;
                hit = true;
            }
            continue;
        }
        float e;
        // Casts from the triangle's point back against the motion to the sphere at its start,
        // which gives the travel before they touch. A point 10 straight ahead, radius 1 and a
        // direction of length 2 give 9, so e becomes 4.5.
        if (intersectRaySphere(closest, back, origin, e, radius)) {
            e /= length;
            if (e >= 0 && e <= t) {
                normal = origin + direction * e - closest;
                t = e;
                hit = true;
            }
        }
    }
    return hit;
}

void Patch::refreshRegion(const BoundingBox& box, bool normals) {
    if (m_split) {
        // The corner where the four children meet. Equality counts in the tests below, so a box
        // touching a dividing line refreshes the shared edge samples in the children on both
        // sides.
        const vec3& m = m_children[0]->m_corners[3];
        if (box.min.x <= m.x && box.min.z <= m.z) m_children[0]->refreshRegion(box, normals);
        if (m.x <= box.max.x && box.min.z <= m.z) m_children[1]->refreshRegion(box, normals);
        if (box.min.x <= m.x && m.z <= box.max.z) m_children[2]->refreshRegion(box, normals);
        if (m.x <= box.max.x && m.z <= box.max.z) m_children[3]->refreshRegion(box, normals);
    }
    const vec3 s = spacing();
    const vec3& c0 = m_corners[0];
    // Rounds inwards to samples inside the box: with c0.x = 0, spacing 2 and a box from 3 to 9,
    // columns 2 to 4 are taken. A box lying between two samples gives a low end above the high
    // one, and the loops do nothing.
    const int loX = clampIndex(ceilf((box.min.x - c0.x) / s.x)), hiX = clampIndex(floorf((box.max.x - c0.x) / s.x));
    const int loZ = clampIndex(ceilf((box.min.z - c0.z) / s.z)), hiZ = clampIndex(floorf((box.max.z - c0.z) / s.z));
    float* v = m_geometry.vertices;
    const Landscape::HeightFunction& height = m_landscape->m_heightFunction;
    for (int j = loZ; j <= hiZ; ++j) {
        for (int i = loX; i <= hiX; ++i) {
            float* p = v + (j * N + i) * STRIDE;
            p[1] = height(vec3(p[0], 0, p[2]));
            m_bounds.include(vec3(p[0], p[1], p[2]));
        }
    }
    // A separate pass, so that the region's heights are all new before normals are taken from the
    // grid.
    if (normals) {
        for (int j = loZ; j <= hiZ; ++j) {
            for (int i = loX; i <= hiX; ++i) {
                const vec3 n = gridNormal(i, j, s);
                float* p = v + (j * N + i) * STRIDE + 3;
                p[0] = n.x;
                p[1] = n.y;
                p[2] = n.z;
            }
        }
    }
    m_error = 0.3f * s.x;
    // Samples with an odd column or row are those a grid of half the resolution lacks: (2, 3) is
    // measured, (2, 4) is not.
    for (int j = loZ; j <= hiZ; ++j)
        for (int i = loX; i <= hiX; ++i)
            if ((i | j) & 1) m_error = std::max(m_error, gridError(i, j));
    if (m_split) {
        for (const Patch* c : m_children) {
            // A parent's error is kept at least as large as its children's, which is why the
            // children are refreshed first.
            m_error = std::max(m_error, c->m_error);
            // Children's new samples may rise above this patch's own grid
            m_bounds.addBox(c->m_bounds);
        }
    }
    if (m_landscape->m_updateCallback) m_landscape->m_updateCallback(&m_geometry);
}

void Patch::print() const {
    std::string path;
    // Walks up to the root, putting each digit in front, so the path reads from the root down; the
    // root's own path is empty.
    for (const Patch* p = this; p->m_parent; p = p->m_parent) path.insert(path.begin(), (char)('0' + p->quadrant()));
    printf("Patch %s [%d] lod:%g error:%g,%g\n", path.c_str(), m_depth, (double)m_lod, (double)m_error,
           (double)(m_parent ? m_parent->m_error : 0.0f));
}

// ---------------------------------------------------------------------------
// Landscape

bool Landscape::intersect(const vec3& origin, const vec3& direction, float& t, vec3& normal, float radius) const {
    return m_root && m_root->intersect(origin, direction, t, normal, radius);
}

bool Landscape::intersect(const vec3& origin, const vec3& direction, float& t, vec3& normal) const {
    return intersect(origin, direction, t, normal, 0);
}

bool Landscape::intersect(const vec3& start, const vec3& end, vec3& hitPoint, vec3& normal) const {
    vec3 direction = end - start;
    // The segment's length becomes the limit for t, so hits beyond end are rejected.
    float t = direction.normaliseLength();
    if (!intersect(start, direction, t, normal, 0)) return false;
    hitPoint = start + direction * t;
    return true;
}

void Landscape::refreshRegion(const BoundingBox& box, bool normals) {
    if (m_root) m_root->refreshRegion(box, normals);
}

// A miss leaves the earlier selection in place.
bool Landscape::pick(const vec3& origin, const vec3& direction) {
    if (!m_root) return false;
    float t = FLT_MAX; // the whole ray
    vec3 normal;
    Patch* hit = m_root->intersect(origin, direction.normalised(), t, normal, 0);
    if (hit) m_selected = hit;
    return hit != nullptr;
}

void Landscape::printSelected() const {
    if (m_selected) m_selected->print();
}

} // namespace base
