/*
 * Fills the square cells around a viewer with grass blades or mesh instances. An update creates
 * and queues a chunk for each new cell in range; generate, on a worker or the caller's thread,
 * turns the cell's seed into samples and those into a geometry, and an update that finds the
 * result finished hands it to a drawable. Chunk state and pending results are shared with the
 * workers under the system's mutex. Removed instances are remembered by placement number and cells
 * can be replayed, so the order and number of random draws must stay the same in every path that
 * places a cell.
 */
#include "world/foliagelayer.h"
#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "scene/drawable.h"

#include <cmath>

namespace base {

namespace {

// Placement works with pi and two pi to these digits (two pi is not twice the
// first): a seed must place the same foliage as it always has.
constexpr double PLACEMENT_PI = 3.14159265359;
constexpr double PLACEMENT_TWO_PI = 6.28318530717;
} // namespace

// ---------------------------------------------------------------------------
// FoliageLayer

FoliageLayer::FoliageLayer(float cellSize, float range) : SceneNode(nullptr), m_cellSize(cellSize), m_range(range) {}

FoliageLayer::~FoliageLayer() {
    // A derived layer must have called shutdown in its own destructor: freeing chunks needs its
    // freeGeometry, which can no longer be reached from here. This call then finds no chunks left.
    shutdown();
    if (m_densityMap) m_densityMap->release();
    m_densityMap = nullptr;
}

void FoliageLayer::shutdown() {
    // Waiting jobs point at chunks, so where removeLayer is called it has to come before the
    // chunks are freed.
    if (m_system && m_system != getParent()) m_system->removeLayer(this);
    for (auto& entry : m_chunks) releaseChunk(entry.second);
    m_chunks.clear();
}

void FoliageLayer::releaseChunk(FoliageChunk* chunk) {
    // The drawable goes first because it still refers to the geometry freed after it. Pending may
    // hold a result that no update has taken over.
    delete chunk->drawable;
    freeGeometry(chunk->current);
    freeGeometry(chunk->pending);
    delete chunk;
}

bool FoliageLayer::lockChunks(bool wait) const {
    // Without workers nothing is locked and the answer is still true, so callers need no second
    // path. With wait false the result must be checked, and unlockChunks called only after true.
    if (!m_system || !m_system->getThreadCount()) return true;
    if (wait) {
        m_system->getMutex().lock();
        return true;
    }
    return m_system->getMutex().tryLock();
}

void FoliageLayer::unlockChunks() const {
    // Tests the same condition as lockChunks, so that a mutex that was not taken is not released.
    if (m_system && m_system->getThreadCount()) m_system->getMutex().unlock();
}

void FoliageLayer::setDensityMap(DensityMap* map) {
    // The new reference is taken before the old one is dropped; setting the same map again would
    // otherwise delete it when this layer held the last reference. Cells already generated keep
    // their foliage until they are regenerated.
    if (map) map->addReference();
    if (m_densityMap) m_densityMap->release();
    m_densityMap = map;
}

void FoliageLayer::setClustering(int mode, float clusterDensity, const vec2& radius, float extra) {
    m_clusterMode = mode;
    // A density of zero or less turns clustering off: distribute then scatters over the whole
    // cell.
    m_clusterDensity = clusterDensity;
    m_clusterRadius = radius;
    m_clusterExtra = extra;
}

void FoliageLayer::setClusterNoise(int points, float roughness) {
    m_clusterNoisePoints = points;
    // Distances from a cluster's centre are multiplied by this factor: roughness 0.25 gives 0.75.
    // Roughness 0 gives 1, which distribute takes as no noise at all, and anything from 1 upwards
    // gives 0.
    m_clusterNoiseFactor = fmaxf(0.f, 1.f - roughness);
}

void FoliageLayer::setMaterial(Material* material) {
    m_material = material;
    for (auto& entry : m_chunks) {
        DrawableMesh* d = entry.second->drawable;
        if (!d) continue;
        d->setMaterial(material);
        // Custom attributes are bound by the locations of the new shader
        if (d->getMesh()) d->setMesh(d->getMesh());
    }
}

void FoliageLayer::move(const vec3& offset) {
    SceneNode::move(offset);
    getDerivedTransform();
}

void FoliageLayer::regenerate() {
    if (!m_system) return;
    for (auto& entry : m_chunks) {
        // A NEW chunk is left alone because update queued its first job when it created the chunk.
        FoliageChunk* chunk = entry.second;
        lockChunks(true);
        // A chunk already queued is generated with the present settings anyway;
        // a second job for it would outlive a cancel.
        const bool wanted = chunk->state != FoliageChunk::NEW && !chunk->queued;
        unlockChunks();
        if (wanted) m_system->queueCell(this, entry.first, chunk);
    }
}

void FoliageLayer::regenerateInRange(const vec3& p, float radius) {
    if (!m_system) return;
    std::vector<Point> cells;
    // p is used as it stands, so it must be in the layer's own space; update converts its viewer
    // before making the same call.
    m_system->cellsInRange(m_cellSize, radius, p, cells);
    for (const Point& cell : cells) {
        FoliageChunk* chunk = getChunk(cell);
        if (!chunk) continue;
        lockChunks(true);
        const bool wanted = chunk->state != FoliageChunk::NEW && !chunk->queued;
        unlockChunks();
        if (wanted) m_system->queueCell(this, cell, chunk);
    }
}

void FoliageLayer::update(const vec3& viewer) {
    if (!m_system) return;
    // Mark and sweep: every chunk starts unwanted, the cells in range are marked again below, and
    // the last loop drops the rest.
    for (auto& entry : m_chunks) entry.second->wanted = false;
    const vec3 local = getDerivedTransform().inverseTransform(viewer);
    m_cells.clear();
    m_system->cellsInRange(m_cellSize, m_range, local, m_cells);

    for (const Point& cell : m_cells) {
        FoliageChunk*& slot = m_chunks[cell];
        if (!slot) {
            slot = new FoliageChunk();
            m_system->queueCell(this, cell, slot);
        }
        FoliageChunk* chunk = slot;
        // Set before any continue below, so a cell whose result cannot be taken this frame is not
        // swept away.
        chunk->wanted = true;
        // Back in range before a worker let it go: show it again
        if (chunk->drawable && !chunk->attached) {
            addDrawable(chunk->drawable);
            chunk->attached = true;
        }

        // Take over a finished result; when a worker holds the lock, next frame
        FoliageGeometry result;
        if (!lockChunks(false)) continue;
        const bool taken = chunk->state == FoliageChunk::GENERATED;
        if (taken) {
            result = std::move(chunk->pending);
            // Moving a geometry only copies its raw pointers. Without this reset pending and
            // current would own the same buffers, and both would free them.
            chunk->pending = FoliageGeometry();
            chunk->state = FoliageChunk::SHOWN;
        }
        unlockChunks();
        if (!taken) continue;

        // A finished cell may be empty, for instance after all its instances were removed. The old
        // drawable must then go before its geometry is freed below.
        if (!result.mesh) {
            if (chunk->drawable) {
                if (chunk->attached) removeDrawable(chunk->drawable);
                delete chunk->drawable;
                chunk->drawable = nullptr;
                chunk->attached = false;
            }
        } else {
            // The buffers were filled by generate, possibly on a worker; they are created here, on
            // the thread that calls update.
            if (result.mesh->getVertexBuffer()) result.mesh->getVertexBuffer()->createBuffer();
            if (result.mesh->getIndexBuffer()) result.mesh->getIndexBuffer()->createBuffer();
            if (!chunk->drawable) {
                chunk->drawable = new DrawableMesh(result.mesh, m_material, 0);
                addDrawable(chunk->drawable);
                chunk->attached = true;
            } else {
                chunk->drawable->setMesh(result.mesh);
            }
            if (result.instances) {
                result.instances->createBuffer();
                chunk->drawable->setInstanceBuffer(result.instances);
                chunk->drawable->setInstances((int)result.count);
            }
        }
        // Freed only now that the drawable shows the new mesh and instance buffer, or is gone;
        // earlier it would be left with deleted data.
        freeGeometry(chunk->current);
        chunk->current = std::move(result);
    }

    // Cells out of range go, unless a worker is generating them right now
    for (auto it = m_chunks.begin(); it != m_chunks.end();) {
        FoliageChunk* chunk = it->second;
        if (chunk->wanted) {
            ++it;
            continue;
        }
        if (chunk->drawable && chunk->attached) {
            removeDrawable(chunk->drawable);
            chunk->attached = false;
        }
        // A refused chunk is already off the node but stays in the map, since a worker is still
        // writing to it. Later updates try again, or show it again if the cell comes back in
        // range.
        if (!m_system->cancelCell(chunk)) {
            ++it;
            continue;
        }
        releaseChunk(chunk);
        it = m_chunks.erase(it);
    }
}

size_t FoliageLayer::distribute(const Point& cell, std::vector<Sample>& out, vec3& up) const {
    // Appends to out and returns how many samples were added. On 0 the corners may never have been
    // computed, so up is not to be relied on.
    if (!m_system) return 0;
    const size_t start = out.size();
    Random rng(m_system->cellSeed(cell, m_cellSize));
    // The fractional part of a count becomes one more placement with that
    // probability
    auto draw = [&rng](double n) {
        // With cell size 10 and density 0.025 n is 2.5: a draw of 0.3 is below 0.5 and makes it
        // 3.5, so 3 placements, while 0.7 leaves 2. An n of 0.4 gives one placement in about 40%
        // of cells. The number is drawn even for a whole n.
        const float r = rng.nextFloat();
        if (r < n - floor(n)) n += 1;
        return n;
    };
    vec3 corners[4];
    if (m_clusterDensity <= 0) {
        const double n = draw((double)m_cellSize * m_density * m_cellSize);
        if (n < 1) return 0;
        m_system->cellCorners(cell, corners, up, m_cellSize);
        return scatter(cell, truncatedInt(n), corners, up, out);
    }

    const double n = draw((double)m_cellSize * m_clusterDensity * m_cellSize);
    if (n < 1) return 0;
    m_system->cellCorners(cell, corners, up, m_cellSize);
    std::vector<Sample> centres;
    // Centres pass the same height, slope and density tests as single placements, so a rejected
    // centre loses its whole cluster. Members are tested again, each at its own position.
    if (!scatter(cell, truncatedInt(n), corners, up, centres)) return 0;
    // Clusters are laid out in the plane of the cell, along its two edges from corner 0.
    const vec3 axis1 = (corners[1] - corners[0]).normalised();
    const vec3 axis2 = (corners[2] - corners[0]).normalised();
    // Zero means a round cluster; no rim numbers are drawn then, so switching noise on or off
    // changes all later draws of the cell.
    const int m = m_clusterNoiseFactor < 1 && m_clusterNoisePoints >= 1 ? m_clusterNoisePoints : 0;
    std::vector<float> rim(m + 1);
    const vec3 origin = getTransform().getTranslation();

    for (const Sample& centre : centres) {
        if (m > 0) {
            for (int k = 1; k <= m; ++k) rim[k] = rng.nextFloat();
            rim[0] = rim[m]; // the rim closes
        }
        const float inner = rng.range(m_clusterInnerRadius), outer = rng.range(m_clusterRadius);
        // Members are counted by the area of the ring: radii 1 and 3 give about 25.1, and a
        // density of 0.5 then makes 12. An outer radius below the inner one gives a negative area
        // and so a count below 1.
        const double area = (double)outer * outer * PLACEMENT_PI - (double)inner * inner * PLACEMENT_PI;
        const int count = truncatedInt(m_density * area);
        if (count < 1) {
            // The whole cell is given up; what was placed already goes too, so
            // that the count returned and the samples agree
            out.resize(start);
            return 0;
        }
        for (int k = 0; k < count; ++k) {
            const double angle = rng.nextFloat() * PLACEMENT_TWO_PI;
            // The distance is drawn evenly along the radius, not over the area, so members stand
            // closer together towards the middle.
            double d = (double)rng.nextFloat() * (outer - inner) + inner;
            if (m > 0) {
                // The angle becomes a position among the rim points: with 6 points a quarter turn
                // gives t = 1.5, halfway between rim 1 and rim 2. If those hold 0.4 and 0.8 and
                // the factor is 0.75, a distance of 4 shrinks to 0.75 * 0.6 * 4 = 1.8. The inner
                // radius is scaled as well, so it is no lower limit here.
                const double t = m * angle / PLACEMENT_TWO_PI;
                const int a = (int)floor(t), b = (int)ceil(t);
                d = m_clusterNoiseFactor * lerp(rim[a], rim[b], (float)(t - a)) * d;
            }
            const vec3 p = centre.position + axis1 * (float)(cos(angle) * d) + axis2 * (float)(sin(angle) * d);
            // Sample positions are relative to the layer while place expects world positions,
            // hence the origin added back.
            place(p + origin, origin, up, rng, out);
        }
    }
    return out.size() - start;
}

size_t FoliageLayer::scatter(const Point& cell, int count, const vec3 corners[4], const vec3& up,
                             std::vector<Sample>& out) const {
    const size_t start = out.size();
    const vec3 origin = getTransform().getTranslation();
    // Starts again from the cell's seed instead of continuing distribute's generator, so the
    // positions do not depend on what distribute has drawn.
    Random rng(m_system->cellSeed(cell, m_cellSize));
    for (int i = 0; i < count; ++i) {
        const float u = rng.nextFloat(), v = rng.nextFloat();
        // Corners 0 and 1 span one edge and 2 and 3 the opposite one in the same direction; u runs
        // along the edges and v across them.
        const vec3 p = lerp(lerp(corners[0], corners[1], u), lerp(corners[2], corners[3], u), v) + origin;
        place(p, origin, up, rng, out);
    }
    return out.size() - start;
}

bool FoliageLayer::place(const vec3& world, const vec3& origin, const vec3& up, Random& rng,
                         std::vector<Sample>& out) const {
    Sample sample;
    float height;
    m_system->getHeight(world, sample.position, height);
    // A range whose minimum exceeds its maximum switches its test off; the slope range below works
    // the same way.
    if (m_heightRange.x <= m_heightRange.y && !m_heightRange.inRange(height)) return false;
    m_system->getNormal(world, sample.normal);
    // Slope is one minus the cosine of the angle between normal and up: 0 on level ground, 0.5 at
    // 60 degrees.
    if (m_slopeRange.x <= m_slopeRange.y && !m_slopeRange.inRange(1 - sample.normal.dot(up))) return false;
    // From here the position is relative to the layer, so the density area is given in those
    // coordinates too.
    sample.position -= origin;
    if (m_densityMap) {
        const float d = m_system->sampleDensityMap(m_densityMap, m_densityArea, sample.position);
        // This number is drawn only when a map is set and the earlier tests passed, so adding a
        // map or changing a range moves the later placements of the cell. A density of 1 keeps
        // everything.
        if (rng.nextFloat() > d) return false;
    }
    out.push_back(sample);
    return true;
}

// ---------------------------------------------------------------------------
// GrassLayer

namespace {
// Eleven floats without padding. The attributes added in generate describe this same order and
// must change along with it.
struct GrassVertex {
    vec3 position;
    vec3 normal;
    vec3 tangent;
    vec2 uv;
};
static_assert(sizeof(GrassVertex) == 44, "grass vertex layout");
} // namespace

GrassLayer::~GrassLayer() {
    // Called here, while this class's freeGeometry can still be reached through the base class.
    shutdown();
    if (m_scaleMap) m_scaleMap->release();
}

void GrassLayer::setBladeSize(float width, float height, int count) {
    m_bladeSize = vec2(width, height);
    m_bladeCount = count < 1 ? 1 : count;
}

void GrassLayer::setScaleMap(DensityMap* map, float min, float max) {
    if (map) map->addReference();
    if (m_scaleMap) m_scaleMap->release();
    // min is the factor where the map reads 0 and max where it reads 1. It multiplies the random
    // scale rather than replacing it.
    m_scaleMap = map;
    m_scaleMapRange = vec2(min, max);
}

FoliageGeometry GrassLayer::generate(const Point& cell) {
    FoliageGeometry result;
    // A geometry without a mesh is a valid result: update takes it as a cell with nothing to show.
    if (!m_material || !m_system) return result;
    std::vector<Sample> samples;
    vec3 up;
    if (!distribute(cell, samples, up)) return result;
    // Four vertices per blade and 16-bit indices allow at most 16384 blades; a higher limit would
    // make the indices wrap.
    if (samples.size() > MAX_BLADES) samples.resize(MAX_BLADES);

    const Quaternion q = Quaternion::arc(vec3(0, 1, 0), up);
    const float half = m_bladeSize.x / 2;
    const vec3 height = up * m_bladeSize.y;
    const size_t n = samples.size();
    GrassVertex* vertices = reinterpret_cast<GrassVertex*>(new char[n * 4 * sizeof(GrassVertex)]);
    uint16_t* indices = reinterpret_cast<uint16_t*>(new char[n * 6 * sizeof(uint16_t)]);
    // The seed is fixed, so a blade's angle and random scale depend on its place in the sample
    // list and not on the cell.
    Random rng(0);
    for (size_t i = 0; i < n; ++i) {
        const vec3& p = samples[i].position;
        const double angle = rng.nextFloat() * PLACEMENT_TWO_PI;
        float s = rng.range(m_scaleRange);
        if (m_scaleMap)
            s = (m_scaleMapRange.x +
                 (m_scaleMapRange.y - m_scaleMapRange.x) * m_system->sampleDensityMap(m_scaleMap, m_densityArea, p)) *
                s;
        const vec3 side = q * vec3((float)sin(angle) * half * s, 0, (float)cos(angle) * half * s);
        // Horizontal and at right angles to side, this shifts the top edge by 0.4 of the half
        // width. For a blade 0.5 wide at scale 1 and angle 0 on level ground, side is (0, 0, 0.25)
        // and lean (0.1, 0, 0).
        const vec3 lean(side.z * 0.4f, 0, -side.x * 0.4f);
        const vec3 top = height * s + lean;
        GrassVertex* v = vertices + i * 4;
        const vec3& normal = samples[i].normal;
        v[0] = {p - side, normal, side, vec2(0, 1)};
        v[1] = {p - side + top, normal, side, vec2(0, 0)};
        v[2] = {p + side + top, normal, side, vec2(1, 0)};
        v[3] = {p + side, normal, side, vec2(1, 1)};
        // Two triangles share the diagonal from the first to the third vertex: blade 3 starts at
        // 12 and uses 12, 13, 14 and 12, 14, 15.
        const uint16_t b = (uint16_t)(i * 4);
        uint16_t* t = indices + i * 6;
        t[0] = b, t[1] = (uint16_t)(b + 1), t[2] = (uint16_t)(b + 2);
        t[3] = b, t[4] = (uint16_t)(b + 2), t[5] = (uint16_t)(b + 3);
    }

    // Not uploaded here: this may run on a worker. The layer's update does it.
    HardwareVertexBuffer* vb = new HardwareVertexBuffer();
    VertexFormat& format = vb->getFormat();
    format.addAttribute(POSITION, FLOAT3);
    format.addAttribute(NORMAL, FLOAT3);
    format.addAttribute(TANGENT, FLOAT3);
    format.addAttribute(TEXCOORD, FLOAT2);
    vb->setData(vertices, n * 4, sizeof(GrassVertex), true);
    HardwareIndexBuffer* ib = new HardwareIndexBuffer(HardwareIndexBuffer::INDEX_16);
    ib->setData(indices, n * 6, true);
    Mesh* mesh = new Mesh();
    mesh->setPolygonMode(TRIANGLES);
    mesh->setVertexBuffer(vb);
    mesh->setIndexBuffer(ib);
    mesh->calculateBounds();
    result.mesh = mesh;
    return result;
}

void GrassLayer::freeGeometry(FoliageGeometry& geometry) {
    // Grass owns its mesh, unlike an instance layer. Clearing the pointer makes a second call do
    // nothing.
    if (!geometry.mesh) return;
    delete geometry.mesh;
    geometry.mesh = nullptr;
    geometry.count = 0;
}

// ---------------------------------------------------------------------------
// FoliageInstanceLayer

FoliageInstanceLayer::~FoliageInstanceLayer() { shutdown(); }

void FoliageInstanceLayer::placeInstance(const Sample& sample, const Quaternion& base, const vec3& up, Random& rng,
                                         bool removed, Quaternion& rotation, float& scale) const {
    // A quaternion holds half the angle, so draws up to pi cover a full turn: a draw of 0.5 turns
    // the mesh by 180 degrees.
    const double yaw = rng.nextFloat() * PLACEMENT_PI;
    const Quaternion turn((float)cos(yaw), 0, (float)sin(yaw), 0);
    const vec3 yAxis(0, 1, 0);
    Quaternion q;
    // Mode 1 stands the mesh along the ground normal, 2 tilts it by a random angle about the axis
    // across the slope, 3 goes a random fraction of the way from up to the normal, and any other
    // value keeps it along up.
    switch (m_orientationMode) {
    case 1:
        q = Quaternion::arc(yAxis, sample.normal);
        break;
    case 2: {
        const vec3 axis = up.cross(sample.normal);
        // Drawn even where level ground leaves it unused, so the number of draws per placement
        // does not depend on the terrain.
        const float angle = rng.range(m_tiltRange);
        // Level ground gives no axis to tilt about: no tilt rather than a
        // quaternion that would also scale the mesh
        if (axis.lengthSquared() > 0) q = Quaternion(axis, angle);
        break;
    }
    case 3:
        q = base.slerp(Quaternion::arc(yAxis, sample.normal), rng.range(m_tiltRange));
        break;
    default:
        q = base;
        break;
    }
    rotation = q * turn;
    // A removed placement still draws its number, so later ones keep theirs
    if (removed) {
        rng.next();
        scale = 0;
    } else {
        scale = rng.range(m_scaleRange);
    }
}

FoliageGeometry FoliageInstanceLayer::generate(const Point& cell) {
    FoliageGeometry result;
    if (!m_mesh || !m_material || !m_system) return result;
    std::vector<Sample> samples;
    vec3 up;
    if (!distribute(cell, samples, up)) return result;
    // Placement numbers are stored in 16 bits, so the limit must not exceed 65536.
    if (samples.size() > MAX_INSTANCES) samples.resize(MAX_INSTANCES);

    const Quaternion base = Quaternion::arc(vec3(0, 1, 0), up);
    static const std::set<uint16_t> none;
    // Looked up with find, since indexing would add an empty entry for each cell generated.
    auto found = m_removed.find(cell);
    const std::set<uint16_t>& removed = found == m_removed.end() ? none : found->second;
    // The set is sorted and i only grows, so one iterator is enough: with 2 and 5 removed it waits
    // at 2, skips that placement and moves on to 5.
    auto next = removed.begin();
    Record* records = reinterpret_cast<Record*>(new char[samples.size() * sizeof(Record)]);
    size_t count = 0;
    Random rng(0);
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool skip = next != removed.end() && *next == i;
        Quaternion q;
        float scale;
        placeInstance(samples[i], base, up, rng, skip, q, scale);
        if (skip) {
            ++next;
            continue;
        }
        const vec3& p = samples[i].position;
        // Records are packed while numbers keep the original placement: with placement 1 of 4
        // removed, records 0, 1 and 2 carry numbers 0, 2 and 3.
        records[count] = {{p.x, p.y, p.z, scale}, {q.x, q.y, q.z, q.w}};
        result.numbers.push_back((uint16_t)i);
        ++count;
    }
    if (!count) {
        // Every placement removed: nothing to draw, and an empty instance
        // buffer would still be drawn once
        delete[] reinterpret_cast<char*>(records);
        result.numbers.clear();
        return result;
    }

    HardwareVertexBuffer* buffer = new HardwareVertexBuffer();
    // The offsets follow Record: position and scale in the first 16 bytes, the rotation in the
    // next 16.
    buffer->getFormat().addAttribute(CUSTOM, FLOAT4, (size_t)0, "loc", 1);
    buffer->getFormat().addAttribute(CUSTOM, FLOAT4, (size_t)16, "rot", 1);
    buffer->setData(records, count, sizeof(Record), true);
    // The geometry's own reference; a drawable showing it takes another
    buffer->addReference();
    result.mesh = m_mesh;
    result.instances = buffer;
    result.count = count;
    return result;
}

void FoliageInstanceLayer::freeGeometry(FoliageGeometry& geometry) {
    if (!geometry.mesh) return;
    // Never the shared mesh
    if (geometry.instances && geometry.instances->dropReference() == 0) delete geometry.instances;
    geometry.mesh = nullptr;
    geometry.instances = nullptr;
    geometry.count = 0;
    geometry.numbers.clear();
}

bool FoliageInstanceLayer::isRemoved(const Point& cell, int index) const {
    auto it = m_removed.find(cell);
    // The bounds are checked before the cast, as 65536 would otherwise wrap round and match
    // placement 0.
    return it != m_removed.end() && index >= 0 && index < 65536 && it->second.count((uint16_t)index);
}

void FoliageInstanceLayer::getInstances(std::vector<Instance>& out, const vec3& position, float radius,
                                        bool includeUngenerated) {
    out.clear();
    if (!m_system) return;
    const float r2 = radius * radius;
    std::vector<Point> cells;
    // Position and results are in the layer's own space, the one that the records and samples use.
    m_system->cellsInRange(m_cellSize, radius, position, cells);
    std::vector<Sample> samples;
    for (const Point& cell : cells) {
        FoliageChunk* chunk = getChunk(cell);
        lockChunks(true);
        // Only a SHOWN chunk is read from its records. One that is waiting, being generated or not
        // yet taken over counts as ungenerated, even if it still displays an older result.
        const bool shown = chunk && chunk->state == FoliageChunk::SHOWN;
        unlockChunks();
        if (shown) {
            // Records carry their placement numbers, so a removal made since
            // the cell was generated neither shifts the numbers nor shows up
            const FoliageGeometry& g = chunk->current;
            for (size_t k = 0; k < g.count; ++k) {
                const Record* record = static_cast<const Record*>(g.instances->getVertex(k));
                const vec3 p(record->loc[0], record->loc[1], record->loc[2]);
                const int number = g.numbers[k];
                if (vec3::distanceSquared(p, position) <= r2 && !isRemoved(cell, number))
                    out.push_back({cell, number, p, record->loc[3]});
            }
        } else if (includeUngenerated) {
            // Replay the cell's placement without building it
            samples.clear();
            vec3 up;
            distribute(cell, samples, up);
            if (samples.size() > MAX_INSTANCES) samples.resize(MAX_INSTANCES);
            const Quaternion base = Quaternion::arc(vec3(0, 1, 0), up);
            // Must match generate in its seed, its limit and its call of placeInstance for removed
            // placements too, or the scales reported would differ from those drawn later.
            Random rng(0);
            for (size_t i = 0; i < samples.size(); ++i) {
                const bool removed = isRemoved(cell, (int)i);
                Quaternion q;
                float scale;
                placeInstance(samples[i], base, up, rng, removed, q, scale);
                if (!removed && vec3::distanceSquared(samples[i].position, position) <= r2)
                    out.push_back({cell, (int)i, samples[i].position, scale});
            }
        }
    }
}

void FoliageInstanceLayer::requeue(const Point& cell) {
    FoliageChunk* chunk = getChunk(cell);
    // A cell without a chunk needs no job: generate reads the removed set whenever the cell is
    // next built.
    if (!chunk || !m_system) return;
    lockChunks(true);
    const bool queued = chunk->queued;
    unlockChunks();
    if (!queued) m_system->queueCell(this, cell, chunk);
}

bool FoliageInstanceLayer::removeInstance(const Instance& instance) {
    if (instance.index < 0 || instance.index >= 65536) return false;
    // False also for a placement removed before, which then queues no needless job.
    if (!m_removed[instance.cell].insert((uint16_t)instance.index).second) return false;
    requeue(instance.cell);
    return true;
}

int FoliageInstanceLayer::removeInstances(const Point& cell, const std::vector<uint16_t>& indices) {
    int added = 0;
    std::set<uint16_t>& set = m_removed[cell];
    // Counts only numbers that are new to the set: 3, 3, 7 with 7 already removed adds 1. The cell
    // is queued once for the whole batch.
    for (uint16_t i : indices) added += set.insert(i).second;
    if (added) requeue(cell);
    return added;
}

void FoliageInstanceLayer::restoreInstance(const Instance& instance) {
    auto it = m_removed.find(instance.cell);
    if (it == m_removed.end() || instance.index < 0 || instance.index >= 65536) return;
    // Queued only if the number really was removed; the cell's other placements keep their numbers
    // and their look.
    if (it->second.erase((uint16_t)instance.index)) requeue(instance.cell);
}

void FoliageInstanceLayer::restoreAll() {
    for (auto& entry : m_removed) requeue(entry.first);
    m_removed.clear();
}

// ---------------------------------------------------------------------------
// CubicCurve

float CubicCurve::evaluate(float x) const {
    // An empty or reversed interval yields the end value and keeps the divisions below from
    // meeting a zero span.
    if (start >= end) return p3;
    const float span = end - start;
    // Outside the interval the curve goes on as a straight line with its end slope, so value and
    // slope do not jump there. With start 0, end 3, p0 = 1 and p1 = 2 the slope is 1, and x = -2
    // gives -1.
    if (x < start) return p0 + 3 * (p1 - p0) / span * (x - start);
    if (x > end) return p3 + 3 * (p3 - p2) / span * (x - end);
    const float t = (x - start) / span, u = 1 - t;
    // Cubic Bezier weights, which always sum to 1: halfway along they are 1/8, 3/8, 3/8 and 1/8.
    // The curve meets p0 and p3, while p1 and p2 only pull it.
    return p0 * u * u * u + 3 * p1 * t * u * u + 3 * p2 * t * t * u + p3 * t * t * t;
}

} // namespace base
