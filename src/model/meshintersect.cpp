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
        const float height = n.dot(origin - a);
        if (height < 0) return; // the centre is already behind the face

        // The face: the sphere's leading point meets the plane inside the
        // triangle. A sphere already cutting the plane touches at once.
        const float denom = n.dot(dir);
        float d = 0;
        if (height >= radius) {
            if (denom == 0) return;
            d = (radius - height) / denom;
        }
        if (d < nearest) {
            vec3 q = origin + dir * d - n * (height < radius ? height : radius);
            vec3 s;
            if (closestPointOnTriangle(q, a, b, c, s) == 0) {
                nearest = t = d;
                normal = n;
                hit = true;
                return;
            }
        }

        // Otherwise the first contact is with an edge or a corner: where the
        // centre's path enters the capsule of that radius around each edge.
        const vec3* corners[3] = {&a, &b, &c};
        for (int e = 0; e < 3; ++e) {
            const vec3& p0 = *corners[e];
            const vec3& p1 = *corners[(e + 1) % 3];
            float te;
            if (!intersectRayCapsule(origin, dir, p0, p1, te, radius) || te < 0 || !(te < nearest)) continue;
            vec3 centre = origin + dir * te;
            nearest = t = te;
            normal = centre - closestPointOnSegment(centre, p0, p1);
            hit = true;
        }
    });
    return hit;
}

} // namespace base
