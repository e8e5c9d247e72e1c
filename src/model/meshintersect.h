#pragma once

// Rays and moving spheres against the triangles of a mesh: the nearest contact
// wins. Every triangle is visited, so callers test the bounds first.

#include "maths.h"

namespace base {

class Mesh;

// dir must be unit length so that t is a distance. t and normal are written
// only on a hit; the ray's normal is the unnormalised face normal.
bool intersectRayMesh(const vec3& origin, const vec3& dir, const Mesh* mesh, float& t, vec3& normal);
bool intersectRayMesh(const vec3& origin, const vec3& dir, const Mesh* mesh, float& t);

// A sphere of that radius centred at origin moving along dir. The normal is
// the unit face normal for a face contact, or the vector from the touched edge
// or corner to the centre (length radius). Radius 0 is the ray test.
bool intersectMesh(const vec3& origin, const vec3& dir, const Mesh* mesh, float& t, vec3& normal, float radius);

} // namespace base
