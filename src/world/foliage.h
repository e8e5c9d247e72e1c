#pragma once

// Foliage generated around the viewer in square cells. The system owns the
// layers, keeps the queue of cells waiting to be generated (nearest first) and
// runs those jobs a few per frame on the caller's thread or on worker threads.
// Its subclass supplies the ground; every other thing a layer asks of the world
// is a virtual operation with a default.

#include "maths.h"
#include "scene/scene.h"
#include "thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace base {

class DrawableMesh;
class FoliageLayer;
class HardwareVertexBuffer;
class Mesh;

// Cells are ordered by x, then y
struct PointLess {
    bool operator()(const Point& a, const Point& b) const { return a.x < b.x || (a.x == b.x && a.y < b.y); }
};

// What one cell shows. All null means nothing. Grass fills only the mesh; an
// instance cell holds the layer's shared mesh, an instance buffer and the
// number of records, with the placement number of each record.
struct FoliageGeometry {
    Mesh* mesh = nullptr;
    HardwareVertexBuffer* instances = nullptr;
    size_t count = 0;
    std::vector<uint16_t> numbers;
};

struct FoliageChunk {
    enum State { NEW = 0, GENERATING = 1, GENERATED = 2, SHOWN = 3 };
    DrawableMesh* drawable = nullptr;
    FoliageGeometry current;
    FoliageGeometry pending; // a result the layer has not taken over yet
    int state = NEW;
    bool queued = false;
    bool wanted = false;
    bool attached = false; // the drawable is on the layer's node
};

// A reference-counted 8-bit map that thins or scales foliage
class DensityMap {
public:
    DensityMap(int width, int height, const uint8_t* data, int stride = 1, bool copy = true);
    ~DensityMap();
    DensityMap(const DensityMap&) = delete;
    DensityMap& operator=(const DensityMap&) = delete;

    // With copy the samples are copied (every stride-th byte) and owned;
    // otherwise the caller's data is used in place and must outlive the map.
    void set(int width, int height, const uint8_t* data, int stride, bool copy);
    // Bilinear, 0 to 1, (0, 0) the first sample and (1, 1) the last; outside
    // that square the nearest edge is read.
    float sample(float u, float v) const;

    void addReference() { ++m_references; }
    // Deletes the map when the last reference goes; the holder forgets it.
    void release();
    int getReferenceCount() const { return m_references; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    bool ownsData() const { return m_owned; }

private:
    int m_width = 0;
    int m_height = 0;
    int m_stride = 1;
    const uint8_t* m_data = nullptr;
    bool m_owned = false;
    int m_references = 0;
};

// The generator behind every random decision about a cell, so that a cell
// seeded alike comes out alike on any thread.
class Random {
public:
    explicit Random(uint32_t seed = 0) : m_state(seed) {}
    void seed(uint32_t s) { m_state = s; }
    uint32_t next() {
        m_state = m_state * 1103515245u + 12345u;
        return m_state & 2147483647u;
    }
    float nextFloat() { return (float)next() / 2147483648.f; }
    float range(float a, float b) { return a + (b - a) * nextFloat(); }
    float range(const vec2& r) { return range(r.x, r.y); }

private:
    uint32_t m_state;
};

class FoliageSystem : public SceneNode {
public:
    struct Job {
        FoliageLayer* layer;
        Point cell;
        FoliageChunk* chunk;
        vec3 centre;
    };
    // Jobs run on the caller's thread in update without workers
    static constexpr int JOBS_PER_FRAME = 10;

    explicit FoliageSystem(int threads = 0);
    // Stops and joins the workers before any layer is deleted
    ~FoliageSystem() override;

    virtual void update(const vec3& viewer);
    // The system owns its layers
    virtual void addLayer(FoliageLayer* layer);
    // The layer is given back, not deleted; its waiting jobs are dropped
    virtual void removeLayer(FoliageLayer* layer);
    // Appends the cells of the square within range of p; the size of out
    virtual size_t cellsInRange(float cellSize, float range, const vec3& p, std::vector<Point>& out) const;
    virtual void cellCorners(const Point& cell, vec3 corners[4], vec3& up, float cellSize) const;
    // The ground below p (p's x and z, the ground's y) and its height. Called
    // from the workers as well: must be safe to call concurrently.
    virtual void getHeight(const vec3& p, vec3& ground, float& height) const = 0;
    // The unit ground normal at p; the same thread rules as getHeight
    virtual void getNormal(const vec3& p, vec3& normal) const = 0;
    // area holds the min and max corners that the map covers
    virtual float sampleDensityMap(const DensityMap* map, const vec2* area, const vec3& p) const;
    virtual uint32_t cellSeed(const Point& cell, float cellSize) const;

    // Does not check chunk->queued: a caller that must not queue twice does.
    void queueCell(FoliageLayer* layer, const Point& cell, FoliageChunk* chunk);
    // False while a worker generates the chunk; otherwise no job for it is
    // queued or running any more.
    bool cancelCell(FoliageChunk* chunk);

    int getThreadCount() const { return m_threadCount; }
    Mutex& getMutex() { return m_mutex; }
    size_t getLayerCount() const { return m_layers.size(); }
    FoliageLayer* getLayer(size_t index) const { return m_layers[index]; }
    // Not locked: for callers that know no worker is running
    const std::vector<Job>& getQueue() const { return m_queue; }
    bool isSorted() const { return m_sorted; }

private:
    struct Busy {
        FoliageLayer* layer = nullptr;
        FoliageChunk* chunk = nullptr;
    };
    void threadFunc(int index);
    bool isBusy(const FoliageLayer* layer, const FoliageChunk* chunk) const;

    std::vector<FoliageLayer*> m_layers;
    Thread* m_threads = nullptr;
    std::vector<Thread::ThreadData*> m_payloads;
    std::vector<Busy> m_busy; // what each worker is generating
    Mutex m_mutex;
    int m_threadCount;
    std::atomic<bool> m_running{true};
    bool m_sorted = false;
    std::vector<Job> m_queue;
};

} // namespace base
