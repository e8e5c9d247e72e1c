#pragma once

// Streamed terrain: one square tile whose heights come from its owner's
// function, kept as a quadtree of patches that is refined near the camera and
// coarsened far from it a bounded amount per frame. Every patch holds its own
// 9 x 9 grid and one triangle strip; the leaves form the surface. Tiles side by
// side are linked so that refinement and crack stitching run across them. The
// landscape knows nothing of the renderer: geometry goes out through three
// callbacks (create, destroy, update).
//
// Sides: 0 -x, 1 +x, 2 -z, 3 +z (opposite = side ^ 1). Quadrants and corners:
// bit 0 the +x half, bit 1 the +z half.

#include "delegate.h"
#include "maths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace base {

class Camera;
class Landscape;

// The arrays of one patch as handed to the owner. Vertices are six floats
// (position, normal); indices one 16-bit triangle strip.
struct PatchGeometry {
    size_t vertexCount = 0;
    size_t indexCount = 0;
    float* vertices = nullptr;
    uint16_t* indices = nullptr;
    BoundingBox* bounds = nullptr;
    void* userData = nullptr; // the callbacks' owner's
};

class Patch {
public:
    explicit Patch(Landscape* landscape);
    Patch(Patch* parent, int quadrant);
    // Fires the destroy callback and frees the arrays; children are destroyed
    // by the tree code before their parent.
    ~Patch();
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    // Level of detail and tree operations
    float getScreenError(const Camera* camera) const;
    void updateLod(const Camera* camera);
    int split();
    int forceNeighbourSplits();
    bool merge();
    void setAdjacent(Patch* p, int side);
    void clearAdjacent(int side);
    void updateEdgeDepths();
    void collectVisible(const Camera* camera, std::vector<PatchGeometry*>& list, int planeMask);
    unsigned countPatches() const;

    // Geometry and stitching
    void sampleHeights();
    void buildIndices();
    void markAllEdgesDirty();
    void markEdgeDirty(int side);
    void updateEdges();
    void stitchEdge(int side);
    int levelsCoarser(int side) const;
    float getHeight(float x, float z, vec3* normal) const;

    // Queries
    Patch* intersect(const vec3& origin, const vec3& direction, float& t, vec3& normal, float radius);
    bool getTriangle(int i, vec3& a, vec3& b, vec3& c) const;
    bool intersectTriangles(const vec3& origin, const vec3& direction, float& t, vec3& normal) const;
    bool sweepTriangles(const vec3& origin, const vec3& direction, float& t, vec3& normal, float radius) const;
    void refreshRegion(const BoundingBox& box, bool normals);
    void print() const;

    Landscape* getLandscape() const { return m_landscape; }
    Patch* getParent() const { return m_parent; }
    Patch* getChild(int quadrant) const { return m_children[quadrant]; }
    Patch* getAdjacent(int side) const { return m_adjacent[side]; }
    int getDepth() const { return m_depth; }
    float getLod() const { return m_lod; }
    bool isSplit() const { return m_split; }
    float getError() const { return m_error; }
    const vec3& getCorner(int i) const { return m_corners[i]; }
    const BoundingBox& getBounds() const { return m_bounds; }
    const PatchGeometry& getGeometry() const { return m_geometry; }
    PatchGeometry& getGeometry() { return m_geometry; }
    int getEdgeDepth(int side) const { return m_edgeDepths[side]; }
    int getDirtyEdges() const { return m_dirtyEdges; }
    // Index of the child on a side: n = 0 first, 1 second
    static int childOnSide(int side, int n) { return s_sideChildren[side][n]; }

private:
    friend class Landscape;
    static const int s_sideChildren[4][2];

    void updateLod(const Camera* camera, float parentError);
    // Leaves of this subtree that touch a side
    void collectSide(int side, std::vector<Patch*>& leaves);
    vec3 spacing() const;
    vec3 gridNormal(int i, int j, const vec3& spacing) const;
    float gridError(int i, int j) const;
    int quadrant() const;
    void growAncestors(const BoundingBox& box);
    template<class F> unsigned forEach(F&& f);

    Landscape* m_landscape;
    BoundingBox m_bounds;
    Patch* m_adjacent[4] = {};
    Patch* m_children[4] = {};
    Patch* m_parent = nullptr;
    int m_depth = 0;
    float m_lod = 0;
    bool m_split = false;
    float m_error = 0;
    vec3 m_corners[4];
    uint8_t m_dirtyEdges = 0;
    uint8_t m_edgeDepths[4] = {};
    PatchGeometry m_geometry;
};

class Landscape {
public:
    typedef Delegate<float(const vec3&)> HeightFunction;
    typedef Delegate<void(PatchGeometry*)> GeometryCallback;

    static constexpr int GRID = 9;                 // vertices per patch side
    static constexpr int MAX_LEVEL_DIFFERENCE = 3; // between neighbouring leaves
    static constexpr int INDEX_COUNT = (GRID - 1) * (2 * GRID + 4) - 4;

    struct Stats {
        unsigned patches;
        unsigned visible;
        int triangles;
        unsigned splitQueue;
        unsigned mergeQueue;
    };

    Landscape(const vec3& origin, float size);
    ~Landscape();
    Landscape(const Landscape&) = delete;
    Landscape& operator=(const Landscape&) = delete;

    // The first call creates and samples the root.
    void setHeightFunction(const HeightFunction& function);
    void setGeometryCallbacks(const GeometryCallback& create, const GeometryCallback& destroy,
                              const GeometryCallback& update);
    void setLimits(int minimumDepth, int maximumDepth, int patchLimit);
    void setMaxError(float error) { m_maxError = error; }
    // Links this root to other's root on a side; null unlinks that side.
    void setAdjacent(Landscape* other, int side);

    // Carries out the splits and merges chosen by the previous call, chooses
    // the next ones and re-stitches dirty edges.
    void update(const Camera* camera);
    unsigned getVisiblePatches(const Camera* camera);
    const std::vector<PatchGeometry*>& getVisibleList() const { return m_visible; }
    // Children before their parent; returns the number of patches.
    unsigned forEachPatch(const GeometryCallback& callback);
    Stats getStats() const;

    float getHeight(const vec3& p, bool exact = false) const;
    float getHeight(float x, float z, bool exact = false) const;
    float getHeight(float x, float z, vec3* normal, bool exact = false) const;

    // t: on entry the largest distance accepted, on a hit the distance in units
    // of the direction's length. radius 0 casts a ray, above 0 sweeps a sphere.
    bool intersect(const vec3& origin, const vec3& direction, float& t, vec3& normal, float radius) const;
    bool intersect(const vec3& origin, const vec3& direction, float& t, vec3& normal) const;
    bool intersect(const vec3& start, const vec3& end, vec3& hitPoint, vec3& normal) const;
    void refreshRegion(const BoundingBox& box, bool normals);
    bool pick(const vec3& origin, const vec3& direction);
    PatchGeometry* getSelectedGeometry() const { return m_selected ? &m_selected->m_geometry : nullptr; }
    void printSelected() const;

    const vec3& getOrigin() const { return m_origin; }
    float getSize() const { return m_size; }
    Patch* getRoot() const { return m_root; }
    Patch* getSelected() const { return m_selected; }
    unsigned getMinDepth() const { return m_minDepth; }
    unsigned getMaxDepth() const { return m_maxDepth; }
    unsigned getPatchLimit() const { return m_patchLimit; }
    float getMaxError() const { return m_maxError; }
    const std::vector<Patch*>& getSplitQueue() const { return m_splitQueue; }
    const std::vector<Patch*>& getMergeQueue() const { return m_mergeQueue; }
    const std::vector<Patch*>& getDirtyList() const { return m_dirty; }

private:
    friend class Patch;
    void stitchDirtyEdges();
    static void destroyTree(Patch* patch);

    vec3 m_origin;
    float m_size;
    HeightFunction m_heightFunction;
    GeometryCallback m_createCallback, m_destroyCallback, m_updateCallback;
    uint32_t m_minDepth = 0;
    uint32_t m_maxDepth = 32;
    uint32_t m_patchLimit = 1000000; // kept for the owner; nothing enforces it
    float m_maxError = 8.0f;
    Patch* m_root = nullptr;
    std::vector<PatchGeometry*> m_visible;
    std::vector<Patch*> m_dirty; // entries may be null
    std::vector<Patch*> m_splitQueue;
    std::vector<Patch*> m_mergeQueue;
    std::vector<std::pair<float, Patch*>> m_sortBuffer;
    Patch* m_selected = nullptr;
};

} // namespace base
