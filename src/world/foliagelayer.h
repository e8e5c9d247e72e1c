#pragma once

// Foliage layers: one kind of foliage over the ground around the viewer. A
// layer keeps one chunk per cell within its range, has its system generate the
// cells that come into range, shows each finished cell with one mesh drawable
// on the layer's node and lets cells that leave the range go. Placement is
// seeded per cell, so a cell generated again looks the same.

#include "world/foliage.h"

#include <map>
#include <set>
#include <vector>

namespace base {

class Material;

class FoliageLayer : protected SceneNode {
public:
    // One placement, in the layer's space with y on the ground
    struct Sample {
        vec3 position;
        vec3 normal;
    };
    using ChunkMap = std::map<Point, FoliageChunk*, PointLess>;

    FoliageLayer(float cellSize, float range);
    ~FoliageLayer() override;

    void setRange(float range) { m_range = range; }
    void setDensity(float density) { m_density = density; }
    void setHeightRange(float min, float max) { m_heightRange = vec2(min, max); }
    void setSlopeRange(float min, float max) { m_slopeRange = vec2(min, max); }
    void setScaleRange(float min, float max) { m_scaleRange = vec2(min, max); }
    void setDensityArea(const vec2& min, const vec2& max) {
        m_densityArea[0] = min;
        m_densityArea[1] = max;
    }
    // Holds a reference on the map
    void setDensityMap(DensityMap* map);
    void setClustering(int mode, float clusterDensity, const vec2& radius, float extra);
    void setClusterInnerRadius(const vec2& radius) { m_clusterInnerRadius = radius; }
    void setClusterNoise(int points, float roughness);
    void setMaterial(Material* material);
    void setName(const char* name) { SceneNode::setName(name); }
    // Moves the node and brings its derived matrix up to date at once
    void move(const vec3& offset);

    // Generates again every cell that has been generated at least once
    void regenerate();
    void regenerateInRange(const vec3& p, float radius);

    virtual void update(const vec3& viewer);
    // Pure: may run on a worker thread and touches no OpenGL state
    virtual FoliageGeometry generate(const Point& cell) = 0;
    virtual void freeGeometry(FoliageGeometry&) {}

    // The seeded placements of a cell and its up vector; the number added
    size_t distribute(const Point& cell, std::vector<Sample>& out, vec3& up) const;
    size_t scatter(const Point& cell, int count, const vec3 corners[4], const vec3& up, std::vector<Sample>& out) const;

    FoliageSystem* getSystem() const { return m_system; }
    Material* getMaterial() const { return m_material; }
    float getCellSize() const { return m_cellSize; }
    float getRange() const { return m_range; }
    const ChunkMap& getChunks() const { return m_chunks; }
    FoliageChunk* getChunk(const Point& cell) const {
        auto it = m_chunks.find(cell);
        return it == m_chunks.end() ? nullptr : it->second;
    }
    SceneNode* getNode() { return this; }
    using SceneNode::getDrawable;
    using SceneNode::getDrawableCount;
    using SceneNode::getName;
    using SceneNode::getPosition;

protected:
    // Leaves the system (unless the system is deleting the layer) and releases
    // every chunk. Subclasses call it in their destructors, while their own
    // freeGeometry still runs.
    void shutdown();
    // The placement tests for a world point; a passing sample goes to out
    bool place(const vec3& world, const vec3& origin, const vec3& up, Random& rng, std::vector<Sample>& out) const;
    void releaseChunk(FoliageChunk* chunk);
    // The system's lock around chunk state, needed only with workers
    bool lockChunks(bool wait) const;
    void unlockChunks() const;

    FoliageSystem* m_system = nullptr;
    Material* m_material = nullptr;
    float m_cellSize;
    float m_range;
    float m_density = 1;
    vec2 m_heightRange{-1e8f, 1e8f};
    vec2 m_slopeRange{-1e8f, 1e8f};
    vec2 m_scaleRange{1, 1};
    vec2 m_densityArea[2];
    DensityMap* m_densityMap = nullptr;
    int m_clusterMode = 0;
    float m_clusterDensity = 0;
    vec2 m_clusterRadius{0, 0};
    vec2 m_clusterInnerRadius{0, 0};
    int m_clusterNoisePoints = 0;
    float m_clusterNoiseFactor = 1;
    float m_clusterExtra = 0;
    ChunkMap m_chunks;
    std::vector<Point> m_cells; // work list of update

    friend class FoliageSystem;
};

// Blades of grass: a quad per placement, leaning and turned at random
class GrassLayer : public FoliageLayer {
public:
    // 16-bit indices: four vertices per blade
    static constexpr size_t MAX_BLADES = 16384;

    GrassLayer(float cellSize, float range) : FoliageLayer(cellSize, range) {}
    ~GrassLayer() override;

    void setBladeSize(float width, float height, int count);
    // Holds a reference on the map
    void setScaleMap(DensityMap* map, float min, float max);

    FoliageGeometry generate(const Point& cell) override;
    void freeGeometry(FoliageGeometry& geometry) override;

private:
    vec2 m_bladeSize{1, 1};
    int m_bladeCount = 1;
    DensityMap* m_scaleMap = nullptr;
    vec2 m_scaleMapRange{0, 0};
};

// One shared mesh drawn instanced at every placement (trees). Single
// instances can be removed; the removals outlive the cells' chunks.
class FoliageInstanceLayer : public FoliageLayer {
public:
    struct Instance {
        Point cell;
        int index; // placement number within the cell, counting removed ones
        vec3 position;
        float scale;
    };
    // Instance record: "loc" (position, scale) and "rot" (quaternion x, y, z, w)
    struct Record {
        float loc[4];
        float rot[4];
    };
    // Placement numbers are 16-bit
    static constexpr size_t MAX_INSTANCES = 65536;

    FoliageInstanceLayer(float cellSize, float range) : FoliageLayer(cellSize, range) {}
    ~FoliageInstanceLayer() override;

    // Not owned
    void setMesh(Mesh* mesh) { m_mesh = mesh; }
    Mesh* getMesh() const { return m_mesh; }
    void setOrientation(int mode, const vec2& tiltRange) {
        m_orientationMode = mode;
        m_tiltRange = tiltRange;
    }

    void getInstances(std::vector<Instance>& out, const vec3& position, float radius, bool includeUngenerated);
    bool removeInstance(const Instance& instance);
    int removeInstances(const Point& cell, const std::vector<uint16_t>& indices);
    void restoreInstance(const Instance& instance);
    void restoreAll();
    bool isRemoved(const Point& cell, int index) const;

    FoliageGeometry generate(const Point& cell) override;
    void freeGeometry(FoliageGeometry& geometry) override;

private:
    // Exactly the draws generate makes for one placement
    void placeInstance(const Sample& sample, const Quaternion& base, const vec3& up, Random& rng, bool removed,
                       Quaternion& rotation, float& scale) const;
    void requeue(const Point& cell);

    Mesh* m_mesh = nullptr;
    vec2 m_tiltRange{0, 0};
    int m_orientationMode = 0;
    std::map<Point, std::set<uint16_t>, PointLess> m_removed;
};

// A cubic Bezier between start and end, continued by straight lines outside
struct CubicCurve {
    float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    float start = 0, end = 1;
    float evaluate(float x) const;
};

} // namespace base
