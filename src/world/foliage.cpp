/*
 * Samples 8-bit density maps and schedules the generation of foliage cells. Layers queue cells as
 * jobs, and worker threads, or update() when there are none, take them from the back of the queue,
 * nearest first as of the last sort. Each result is parked in the chunk's pending geometry and the
 * chunk is marked GENERATED. With workers running, m_mutex guards the queue, the busy table and
 * the chunks' job state, while generation itself runs unlocked.
 */
#include "world/foliage.h"
#include "world/foliagelayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace base {

// ---------------------------------------------------------------------------
// DensityMap

DensityMap::DensityMap(int width, int height, const uint8_t* data, int stride, bool copy) {
    set(width, height, data, stride, copy);
}

DensityMap::~DensityMap() {
    if (m_owned) delete[] m_data;
}

void DensityMap::set(int width, int height, const uint8_t* data, int stride, bool copy) {
    // The old buffer goes first, so data must not point into a copy this map owns.
    if (m_owned) delete[] m_data;
    m_data = nullptr;
    m_owned = false;
    if (width < 1 || height < 1 || !data) width = height = 0;
    if (stride < 1) stride = 1;
    if (copy && width) {
        const size_t count = (size_t)width * (size_t)height;
        uint8_t* samples = new uint8_t[count];
        if (stride == 1)
            memcpy(samples, data, count);
        else
            for (size_t i = 0; i < count; ++i) samples[i] = data[i * stride];
        m_data = samples;
        // The copy is packed, so the source's stride no longer applies: with stride 4, sample 5
        // came from byte 20 and now sits at 5.
        m_stride = 1;
        m_owned = true;
    } else {
        // Borrowed, not owned: the caller must keep the array alive as long as the map uses it.
        m_data = data;
        m_stride = stride;
    }
    m_width = width;
    m_height = height;
}

// The last release deletes the map, so a counted map must come from new.
void DensityMap::release() {
    if (--m_references < 1) delete this;
}

float DensityMap::sample(float u, float v) const {
    if (!m_data) return 0;
    // Clamped so that the four samples read are always inside the map; a map
    // one sample wide or high reads that one sample.
    auto axis = [](float t, int size, int& i, int& i1, double& f) {
        double x = (double)(size - 1) * t;
        if (!(x > 0)) x = 0; // also not a number
        // Stops just short of the last sample so that i1 is still a valid neighbour. With size 5
        // and t = 1, x becomes 3.9999, giving i = 3, i1 = 4 and f = 0.9999, practically the last
        // sample.
        if (x >= size - 1) x = size > 1 ? size - 1.0001 : 0;
        i = (int)floor(x);
        f = x - i;
        i1 = i + 1 < size ? i + 1 : i;
    };
    int i, i1, j, j1;
    double fx, fy;
    axis(u, m_width, i, i1, fx);
    axis(v, m_height, j, j1, fy);
    auto at = [this](int a, int b) { return (double)m_data[(size_t)m_stride * ((size_t)m_width * b + a)]; };
    // Bilinear blend: the four weights add up to 1, so the division by 255 gives a result from 0
    // to 1.
    const double value =
        at(i, j) * (1 - fx) * (1 - fy) + at(i1, j) * fx * (1 - fy) + at(i, j1) * (1 - fx) * fy + at(i1, j1) * fx * fy;
    return (float)(value / 255);
}

// ---------------------------------------------------------------------------
// FoliageSystem

FoliageSystem::FoliageSystem(int threads) : SceneNode(nullptr), m_threadCount(threads > 0 ? threads : 0) {
    if (!m_threadCount) return;
    m_threads = new Thread[m_threadCount];
    // Sized before the first thread starts, because workers write to their m_busy entry at once
    // and a later resize could move it.
    m_busy.resize(m_threadCount);
    m_payloads.resize(m_threadCount);
    for (int i = 0; i < m_threadCount; ++i) {
        Thread::ThreadData* payload = new Thread::ThreadDataMA<FoliageSystem, int>(this, &FoliageSystem::threadFunc, i);
        // A thread that cannot start has already deleted its payload
        m_payloads[i] = m_threads[i].start(payload) ? payload : nullptr;
    }
}

FoliageSystem::~FoliageSystem() {
    // Workers see the flag after their current job. They must be joined before the queue and the
    // layers go, as they use both.
    m_running.store(false, std::memory_order_release);
    for (int i = 0; i < m_threadCount; ++i) {
        if (m_payloads[i]) m_threads[i].join();
        delete m_payloads[i];
    }
    delete[] m_threads;
    m_queue.clear();
    // Deleted while still children, so they do not call back into removeLayer
    std::vector<FoliageLayer*> layers;
    layers.swap(m_layers);
    for (FoliageLayer* layer : layers) delete layer;
}

// Hands the layer to the system, whose destructor deletes it unless removeLayer took it out
// before.
void FoliageSystem::addLayer(FoliageLayer* layer) {
    layer->m_system = this;
    m_layers.push_back(layer);
    addChild(layer);
}

// Gives the layer back to the caller without deleting it. The queue is purged before the wait,
// otherwise a worker could pick up another of its jobs. The call blocks until generation in
// progress for this layer has ended.
void FoliageSystem::removeLayer(FoliageLayer* layer) {
    {
        // Its jobs would otherwise run on a layer that may be deleted next
        MutexLock lock(m_mutex);
        for (size_t i = 0; i < m_queue.size();) {
            if (m_queue[i].layer == layer) {
                m_queue[i].chunk->queued = false;
                // The last job fills the gap, so i stays put to test that one too, and the order
                // is lost.
                m_queue[i] = m_queue.back();
                m_queue.pop_back();
                m_sorted = false;
            } else {
                ++i;
            }
        }
    }
    // and a worker still generating one of its cells is waited for
    for (;;) {
        m_mutex.lock();
        const bool busy = isBusy(layer, nullptr);
        // Unlocked before sleeping, since the worker needs the mutex to clear its busy entry.
        m_mutex.unlock();
        if (!busy) break;
        Thread::sleep(10);
    }
    removeChild(layer);
    layer->m_system = nullptr;
    for (size_t i = 0; i < m_layers.size(); ++i) {
        if (m_layers[i] == layer) {
            m_layers[i] = m_layers.back();
            m_layers.pop_back();
            break;
        }
    }
}

// Call with m_mutex held when workers exist. A null argument is left out of the test, or it would
// match the cleared entries of idle workers.
bool FoliageSystem::isBusy(const FoliageLayer* layer, const FoliageChunk* chunk) const {
    for (const Busy& b : m_busy)
        if ((layer && b.layer == layer) || (chunk && b.chunk == chunk)) return true;
    return false;
}

// The job keeps bare pointers, so layer and chunk must outlive it. cancelCell drops a single
// entry, so a chunk should be in the queue only once at a time.
void FoliageSystem::queueCell(FoliageLayer* layer, const Point& cell, FoliageChunk* chunk) {
    vec3 corners[4], up;
    cellCorners(cell, corners, up, layer->m_cellSize);
    // Corners 0 and 3 are diagonal, so their mean is the centre: cell (2, 3) of size 10 gives (25,
    // 0, 35).
    const Job job{layer, cell, chunk, (corners[0] + corners[3]) * 0.5f};
    MutexLock lock(m_mutex);
    m_queue.push_back(job);
    chunk->queued = true;
    m_sorted = false;
}

// True means no job refers to the chunk any more. On false a worker still holds it, so the caller
// must keep it alive and ask again later.
bool FoliageSystem::cancelCell(FoliageChunk* chunk) {
    MutexLock lock(m_mutex);
    // Two workers may generate one chunk when it was queued again meanwhile:
    // every worker holding it counts, not only the state.
    if (chunk->state == FoliageChunk::GENERATING || isBusy(nullptr, chunk)) return false;
    if (chunk->queued) {
        for (size_t i = 0; i < m_queue.size(); ++i) {
            if (m_queue[i].chunk == chunk) {
                m_queue[i] = m_queue.back();
                m_queue.pop_back();
                break;
            }
        }
        chunk->queued = false;
    }
    return true;
}

void FoliageSystem::update(const vec3& viewer) {
    {
        MutexLock lock(m_mutex);
        // Sorted again only after the queue was marked unsorted, not whenever the viewer moves.
        if (!m_sorted) {
            // Farthest first: jobs are taken from the back
            std::sort(m_queue.begin(), m_queue.end(), [&viewer](const Job& a, const Job& b) {
                return vec3::distanceSquared(a.centre, viewer) > vec3::distanceSquared(b.centre, viewer);
            });
            m_sorted = true;
        }
    }
    if (!m_threadCount) {
        // Without workers nothing else touches the queue, so no lock is taken; the limit spreads a
        // long queue over several frames.
        for (int n = 0; n < JOBS_PER_FRAME && !m_queue.empty(); ++n) {
            const Job job = m_queue.back();
            m_queue.pop_back();
            FoliageGeometry result = job.layer->generate(job.cell);
            job.layer->freeGeometry(job.chunk->pending);
            job.chunk->pending = std::move(result);
            job.chunk->state = FoliageChunk::GENERATED;
            job.chunk->queued = false;
        }
    }
    // Runs after the jobs, so layers can pick up cells finished in this same call.
    for (size_t i = 0; i < m_layers.size(); ++i) m_layers[i]->update(viewer);
}

void FoliageSystem::threadFunc(int index) {
    while (m_running.load(std::memory_order_acquire)) {
        Job job{};
        {
            MutexLock lock(m_mutex);
            if (!m_queue.empty()) {
                job = m_queue.back();
                m_queue.pop_back();
                job.chunk->state = FoliageChunk::GENERATING;
                job.chunk->queued = false;
                // Set under the same lock as the pop, so removeLayer finds a job either in the
                // queue or here, never in neither.
                m_busy[index] = {job.layer, job.chunk};
            }
        }
        if (!job.layer) {
            Thread::sleep(1);
            continue;
        }
        // Unlocked, so queueing and other workers go on meanwhile. The busy entry keeps
        // removeLayer waiting and thus the layer alive.
        FoliageGeometry result = job.layer->generate(job.cell);
        MutexLock lock(m_mutex);
        // A second job may have finished before the layer took the first result
        job.layer->freeGeometry(job.chunk->pending);
        job.chunk->pending = std::move(result);
        job.chunk->state = FoliageChunk::GENERATED;
        // Cleared last and under the lock: once it is gone, removeLayer may return and the layer
        // may be deleted.
        m_busy[index] = Busy();
    }
}

// Covers the square around p, not a circle. With cell size 10, range 15 and p.x = 12, x runs from
// -1 to 2. Cells are appended, so the count includes what out already held.
size_t FoliageSystem::cellsInRange(float cellSize, float range, const vec3& p, std::vector<Point>& out) const {
    const int loX = (int)floorf((p.x - range) / cellSize), loY = (int)floorf((p.z - range) / cellSize);
    const int hiX = (int)ceilf((p.x + range) / cellSize), hiY = (int)ceilf((p.z + range) / cellSize);
    for (int x = loX; x < hiX; ++x)
        for (int y = loY; y < hiY; ++y) out.push_back(Point(x, y));
    return out.size();
}

// A flat grid at height 0; the cell's y runs along world z.
void FoliageSystem::cellCorners(const Point& cell, vec3 corners[4], vec3& up, float cellSize) const {
    const float s = cellSize, x = cell.x * s, z = cell.y * s;
    corners[0] = vec3(x, 0, z);
    corners[1] = vec3(x + s, 0, z);
    corners[2] = vec3(x, 0, z + s);
    corners[3] = vec3(x + s, 0, z + s);
    up = vec3(0, 1, 0);
}

// Maps the area from corner area[0] to area[1] onto 0 to 1: with (0, 0) and (200, 200), x = 50 and
// z = 100 give 0.25 and 0.5. Points outside read the map's edge.
float FoliageSystem::sampleDensityMap(const DensityMap* map, const vec2* area, const vec3& p) const {
    const vec2 uv = (vec2(p.x, p.z) - area[0]) / (area[1] - area[0]);
    return map->sample(uv.x, uv.y);
}

// Depends on the cell alone, so a cell gets the same seed each time. Unsigned arithmetic lets
// negative cells wrap in a defined way: (1, 2) gives 61449 and (0, -1) gives 7125.
uint32_t FoliageSystem::cellSeed(const Point& cell, float) const {
    return (uint32_t)cell.x * 54321u + (uint32_t)cell.y + 7126u;
}

} // namespace base
