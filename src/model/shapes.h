#pragma once

// Simple shapes built as meshes without a file. Front faces wind
// counter-clockwise seen from outside. Every builder returns a new mesh with a
// reference count of 0 that the caller owns.

#include "maths.h"
#include "model/mesh.h"

#include <cstdint>

namespace base {

// The vertex of every builder but the icosphere: 44 bytes.
struct ShapeVertex {
    vec3 position;
    vec3 normal;
    vec3 tangent;
    vec2 texCoord;
};
static_assert(sizeof(ShapeVertex) == 44, "shape vertices are 11 floats");

// Takes over both arrays (allocated with new[]; indices may be null). The
// index width follows the vertex count: 16 bits while every vertex number
// fits, else 32. The OpenGL buffers are made at once when a context is
// current, otherwise by the first bind.
Mesh* createMesh(size_t vertexCount, ShapeVertex* vertices, size_t indexCount, uint32_t* indices, uint8_t mode);

Mesh* createQuad(const vec2& size, const vec2& textureScale = vec2(1, 1));
Mesh* createPlane(const vec2& size, int divisions, const vec2& textureScale = vec2(1, 1));
Mesh* createBox(const vec3& size);
Mesh* createSphere(int segments, int rings, float radius);
// A sphere split at its equator and stretched by height.
Mesh* createCapsule(int segments, int rings, float radius, float height);
Mesh* createDisc(int segments, float radius);
Mesh* createCylinder(int segments, float radius, float height);
// Position and normal only; at most 6 subdivision levels.
Mesh* createIcosphere(int subdivisions, float radius);

} // namespace base
