#include "model/meshintersect.h"
#include "geometry.h"
#include "model/mesh.h"

namespace base {

namespace {
const float FAR = 1e8f;
}

bool intersectRayMesh(const vec3& origin, const vec3& dir, const Mesh* mesh, float& t, vec3& normal) {
    if (!mesh || !mesh->hasPositions()) return false;
    float nearest = FAR;
    bool hit = false;
    mesh->forEachTriangle([&](unsigned ia, unsigned ib, unsigned ic) {
        const vec3& a = *mesh->getVertex(ia);
        const vec3& b = *mesh->getVertex(ib);
        const vec3& c = *mesh->getVertex(ic);
        float d;
        if (intersectRayTriangle(origin, dir, a, b, c, d) && d >= 0 && d < nearest) {
            nearest = t = d;
            normal = (b - a).cross(c - a);
            hit = true;
        }
    });
    return hit;
}

bool intersectRayMesh(const vec3& origin, const vec3& dir, const Mesh* mesh, float& t) {
    vec3 normal;
    return intersectRayMesh(origin, dir, mesh, t, normal);
}

bool intersectMesh(const vec3& origin, const vec3& dir, const Mesh* mesh, float& t, vec3& normal, float radius) {
    if (radius == 0) return intersectRayMesh(origin, dir, mesh, t, normal);
    if (!mesh || !mesh->hasPositions()) return false;
    float nearest = FAR;
    bool hit = false;
    mesh->forEachTriangle([&](unsigned ia, unsigned ib, unsigned ic) {
        const vec3& a = *mesh->getVertex(ia);
        const vec3& b = *mesh->getVertex(ib);
        const vec3& c = *mesh->getVertex(ic);
        vec3 n = (b - a).cross(c - a);
        if (n.dot(dir) > 0) return; // facing away from the motion
        n.normalise();
        // The point of the sphere that meets the plane first.
        vec3 p = origin - n * radius;
        float denom = n.dot(dir);
        if (denom == 0) return;
        float d = (n.dot(a) - n.dot(p)) / denom;
        if (!(d < nearest)) return;
        vec3 q = p + dir * d;
        vec3 s;
        int feature = closestPointOnTriangle(q, a, b, c, s);
        if (feature == 0 && d >= 0) {
            nearest = t = d;
            normal = n;
            hit = true;
            return;
        }
        // The sphere meets an edge or corner: when does it reach s?
        float e;
        if (!intersectRaySphere(s, -dir, origin, e, radius) || e < 0 || !(e < nearest)) return;
        nearest = t = e;
        normal = (origin + dir * e) - s;
        hit = true;
    });
    return hit;
}

} // namespace base
