#pragma once

// One draw call's worth of geometry: a polygon mode, bounds, an interleaved
// vertex buffer, an optional skin buffer and index buffer, skin group names and
// morph targets. Meshes are shared by reference count; the last drop deletes.

#include "hardwarebuffer.h"
#include "maths.h"

#include <cstddef>
#include <cstdint>

namespace base {

class Skeleton;

enum PolygonMode : uint8_t {
    TRIANGLES = 0,
    QUADS = 1,
    LINES = 2,
    POINTS = 3,
    TRIANGLE_STRIP = 4,
    LINE_STRIP = 5,
};

// Absolute target positions and normals for a subset of the vertices. The mesh
// takes over the name (malloc'd) and the arrays (new[]).
struct MorphTarget {
    int count = 0;
    char* name = nullptr;
    uint16_t* indices = nullptr;
    vec3* vertices = nullptr;
    vec3* normals = nullptr;
};

class Mesh {
public:
    static constexpr size_t NO_OFFSET = 0xffffffffu;

    Mesh();
    Mesh(const Mesh& other);
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    Mesh* addReference() {
        ++m_refCount;
        return this;
    }
    int dropReference();
    int getReferenceCount() const { return m_refCount; }

    void setPolygonMode(uint8_t mode) { m_polygonMode = mode; }
    uint8_t getPolygonMode() const { return m_polygonMode; }

    void setVertexBuffer(HardwareVertexBuffer* buffer);
    void setSkinBuffer(HardwareVertexBuffer* buffer);
    void setIndexBuffer(HardwareIndexBuffer* buffer);
    HardwareVertexBuffer* getVertexBuffer() const { return m_vertexBuffer; }
    HardwareVertexBuffer* getSkinBuffer() const { return m_skinBuffer; }
    HardwareIndexBuffer* getIndexBuffer() const { return m_indexBuffer; }

    size_t getVertexCount() const { return m_vertexBuffer ? m_vertexBuffer->getVertexCount() : 0; }
    uint32_t getIndexCount() const { return m_indexBuffer ? (uint32_t)m_indexBuffer->getIndexCount() : 0; }

    // Offsets in floats inside a vertex; NO_OFFSET when the format lacks it.
    size_t getPositionOffset() const { return m_positionOffset; }
    size_t getNormalOffset() const { return m_normalOffset; }
    size_t getTangentOffset() const { return m_tangentOffset; }
    bool hasPositions() const { return m_positionOffset != NO_OFFSET; }
    bool hasNormals() const { return m_normalOffset != NO_OFFSET; }

    // Unchecked: i below the vertex count, n below the index count.
    vec3* getVertex(size_t i) const { return (vec3*)((float*)m_vertexBuffer->getVertex(i) + m_positionOffset); }
    vec3* getNormal(size_t i) const { return (vec3*)((float*)m_vertexBuffer->getVertex(i) + m_normalOffset); }
    vec3* getIndexedVertex(size_t n) const { return getVertex(m_indexBuffer->getIndex(n)); }
    vec3* getIndexedNormal(size_t n) const { return getNormal(m_indexBuffer->getIndex(n)); }

    // Calls f(a, b, c) with the vertex numbers of every triangle, whatever the
    // polygon mode and whether or not the mesh has indices. Strips keep their
    // winding; their degenerate joins and triangles naming a vertex beyond the
    // vertex count are skipped.
    template<class F> void forEachTriangle(F&& f) const;

    const BoundingBox& calculateBounds();
    const BoundingBox& getBounds() const { return m_bounds; }

    void initSkin(int groupCount, int weightsPerVertex);
    void setSkinGroupName(int index, const char* name);
    const char* getSkinGroupName(int index) const;
    int getSkinGroupCount() const { return m_skinGroupCount; }
    int getWeightsPerVertex() const { return m_weightsPerVertex; }

    void setMorphTargets(int count, const MorphTarget* targets);
    int getMorphTargetCount() const { return m_morphTargetCount; }
    const MorphTarget* getMorphTarget(int index) const {
        return index >= 0 && index < m_morphTargetCount ? &m_morphTargets[index] : nullptr;
    }

    // A mesh sharing this one's index buffer with a private copy of its
    // vertices: the target of skinMesh and applyMorph.
    Mesh* copyForSkinning() const;

private:
    void cacheOffsets();
    void freeSkin();
    void freeMorphTargets();

    int m_refCount = 0;
    uint8_t m_polygonMode = TRIANGLES;
    BoundingBox m_bounds;
    HardwareVertexBuffer* m_vertexBuffer = nullptr;
    HardwareVertexBuffer* m_skinBuffer = nullptr;
    HardwareIndexBuffer* m_indexBuffer = nullptr;
    size_t m_positionOffset = NO_OFFSET;
    size_t m_normalOffset = NO_OFFSET;
    size_t m_tangentOffset = NO_OFFSET;
    int m_skinGroupCount = 0;
    int m_weightsPerVertex = 0;
    char** m_skinGroupNames = nullptr;
    int m_morphTargetCount = 0;
    MorphTarget* m_morphTargets = nullptr;
};

template<class F> void Mesh::forEachTriangle(F&& f) const {
    if (!m_vertexBuffer) return;
    const size_t vertices = getVertexCount();
    const HardwareIndexBuffer* ib = m_indexBuffer;
    const size_t count = ib ? ib->getIndexCount() : vertices;
    auto index = [ib](size_t i) { return ib ? ib->getIndex(i) : (unsigned)i; };
    auto emit = [&](unsigned a, unsigned b, unsigned c) {
        if (a < vertices && b < vertices && c < vertices) f(a, b, c);
    };
    switch (m_polygonMode) {
    case TRIANGLES:
        for (size_t i = 0; i + 2 < count; i += 3) emit(index(i), index(i + 1), index(i + 2));
        break;
    case QUADS:
        for (size_t i = 0; i + 3 < count; i += 4) {
            unsigned a = index(i), b = index(i + 1), c = index(i + 2), d = index(i + 3);
            emit(a, b, c);
            emit(a, c, d);
        }
        break;
    case TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < count; ++i) {
            unsigned a = index(i), b = index(i + 1), c = index(i + 2);
            if (a == b || b == c || a == c) continue;
            if (i & 1)
                emit(b, a, c);
            else
                emit(a, b, c);
        }
        break;
    default:
        break;
    }
}

// Skinned positions of source written into target (made by copyForSkinning).
// boneMap maps each skin group of source to a bone of the skeleton.
void skinMesh(const Mesh* source, Skeleton* skeleton, const int* boneMap, Mesh* target);

// Morphing works on two meshes sharing one index buffer: base holds the rest
// shape and the targets, shown a private copy of the vertices.
void resetMorph(Mesh* shown, const Mesh* base);
void applyMorph(Mesh* shown, const Mesh* base, int target, float weight);

} // namespace base
