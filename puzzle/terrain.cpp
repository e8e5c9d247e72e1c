#include "terrain.h"

#include "noise.h"
#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "world/foliagelayer.h"
#include "world/landscape.h"
#include "world/terraindrawable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The gradients are built up front so that concurrent height queries never
// build them
struct GroundNoise : Perlin<float> {
    GroundNoise() { buildGradients(2); }
};

Perlin<float>& groundNoise() {
    static GroundNoise noise; // built once, thread-safe
    return noise;
}

} // namespace

float terrainHeight(const vec3& p) {
    Perlin<float>& noise = groundNoise();
    const float n = noise.noise2(0.25f * p.x, 0.25f * p.z);
    const float m = noise.noise2(0.05f * p.x - 1.0f, 0.05f * p.z);
    // The detail term is rounded from double: the landscape depends on it
    return 8.0f * m * m - 4.0f + (float)(0.6 * (double)n);
}

void releaseTerrainTile(TerrainTile& tile) {
    if (!tile.drawable) return;
    if (tile.node) tile.node->removeDrawable(tile.drawable);
    base::Landscape* landscape = tile.drawable->getLandscape();
    for (int side = 0; side < 4; ++side) landscape->setAdjacent(nullptr, side);
    // The landscape first: its patches give their GPU objects back through the drawable
    delete landscape;
    delete tile.drawable;
    tile.drawable = nullptr;
}

void buildTerrainTile(TerrainTile& tile, int x, int z, TerrainTile* tiles, int count, base::Material* material) {
    releaseTerrainTile(tile);
    tile.x = x;
    tile.z = z;
    base::Landscape* landscape =
        new base::Landscape(vec3(TerrainTile::SIZE * x, 0, TerrainTile::SIZE * z), TerrainTile::SIZE);
    // Before the height function, so the root's geometry reaches the drawable
    tile.drawable = new base::TerrainDrawable(landscape, material, false);
    base::Landscape::HeightFunction height;
    height.bind(terrainHeight);
    landscape->setHeightFunction(height);
    landscape->setMaxError(4.0f);
    landscape->setLimits(1, 8, 1048576);
    if (tile.node) tile.node->addDrawable(tile.drawable);

    for (int i = 0; i < count; ++i) {
        const TerrainTile& other = tiles[i];
        if (!other.drawable || (other.x == x && other.z == z)) continue;
        int side = -1;
        if (other.z == z && other.x == x - 1)
            side = 0;
        else if (other.z == z && other.x == x + 1)
            side = 1;
        else if (other.x == x && other.z == z - 1)
            side = 2;
        else if (other.x == x && other.z == z + 1)
            side = 3;
        if (side >= 0) landscape->setAdjacent(other.drawable->getLandscape(), side);
    }
}

void Trees::getHeight(const vec3& p, vec3& ground, float& height) const {
    height = terrainHeight(p);
    ground = vec3(p.x, height, p.z);
}

void Trees::getNormal(const vec3& p, vec3& normal) const {
    const float h0 = terrainHeight(p);
    const float hx = terrainHeight(vec3(p.x + 1, 0, p.z));
    const float hz = terrainHeight(vec3(p.x, 0, p.z + 1));
    const vec3 n(h0 - hx, 1, h0 - hz);
    normal = n / n.length();
}

FootprintMap footprintMap(const BoundingBox& footprint, float reach, const BoundingBox& limit) {
    // A sample spacing well below a blade's size; the map's border samples
    // are full density, which the layer reads everywhere outside the map.
    // Density is read between samples, so the cleared samples reach one
    // spacing beyond the reach.
    constexpr float SPACING = 0.25f;
    FootprintMap map;
    const float corners[] = {footprint.min.x, footprint.min.z, footprint.max.x, footprint.max.z, reach};
    for (float v : corners)
        if (!std::isfinite(v)) return map;
    if (!(footprint.min.x <= footprint.max.x && footprint.min.z <= footprint.max.z && reach >= 0)) return map;
    // Only the part within the limit is cleared: the samples, and the memory
    // they take, grow with the square of the box's size
    const float x0 = std::max(footprint.min.x, limit.min.x), x1 = std::min(footprint.max.x, limit.max.x);
    const float z0 = std::max(footprint.min.z, limit.min.z), z1 = std::min(footprint.max.z, limit.max.z);
    const bool whole = x0 == footprint.min.x && x1 == footprint.max.x && z0 == footprint.min.z && z1 == footprint.max.z;
    map.kind = whole ? Footprint::WHOLE : Footprint::CUT;
    if (!(x0 <= x1 && z0 <= z1)) return map; // wholly outside the limit
    const float clear = reach + SPACING;
    map.lo = vec2(x0 - clear - SPACING, z0 - clear - SPACING);
    map.hi = vec2(x1 + clear + SPACING, z1 + clear + SPACING);
    map.width = (int)std::ceil((map.hi.x - map.lo.x) / SPACING) + 1;
    map.height = (int)std::ceil((map.hi.y - map.lo.y) / SPACING) + 1;
    map.density.assign(size_t(map.width) * map.height, 255);
    for (int j = 0; j < map.height; ++j) {
        for (int i = 0; i < map.width; ++i) {
            const float x = map.lo.x + (map.hi.x - map.lo.x) * (float)i / (float)(map.width - 1);
            const float z = map.lo.y + (map.hi.y - map.lo.y) * (float)j / (float)(map.height - 1);
            if (x >= x0 - clear && x <= x1 + clear && z >= z0 - clear && z <= z1 + clear)
                map.density[size_t(j) * map.width + i] = 0;
        }
    }
    return map;
}

Footprint clearFootprint(base::FoliageLayer* layer, const BoundingBox& footprint, float reach,
                         const BoundingBox& limit) {
    const FootprintMap map = footprintMap(footprint, reach, limit);
    if (map.density.empty()) return map.kind;
    layer->setDensityMap(new base::DensityMap(map.width, map.height, map.density.data()));
    layer->setDensityArea(map.lo, map.hi);
    return map.kind;
}

namespace {

// The box round a cell's instances: each is bounded by the sphere round its
// mesh's box, turned and scaled as the instance is, widened by `sway`
BoundingBox instanceBounds(const base::FoliageInstanceLayer& layer, const base::FoliageChunk& chunk, float sway) {
    BoundingBox box;
    box.reset();
    const base::HardwareVertexBuffer* records = chunk.current.instances;
    const base::Mesh* mesh = layer.getMesh();
    if (!records || !mesh || !mesh->getBounds().isValid()) return box;
    const vec3 centre = mesh->getBounds().centre();
    const float radius = mesh->getBounds().size().length() * 0.5f;
    const vec3 origin = layer.getPosition();
    for (size_t i = 0; i < chunk.current.count; ++i) {
        const auto* r = (const base::FoliageInstanceLayer::Record*)records->getVertex(i);
        const Quaternion turn(r->rot[3], r->rot[0], r->rot[1], r->rot[2]);
        const vec3 c = origin + vec3(r->loc[0], r->loc[1], r->loc[2]) + turn * (centre * r->loc[3]);
        const float reach = radius * r->loc[3] + sway;
        box.include(c - vec3(reach));
        box.include(c + vec3(reach));
    }
    return box;
}

// The box over a cell's ground, widened by `reach` on every side
BoundingBox groundBounds(const base::FoliageSystem& system, const base::FoliageLayer& layer, const Point& cell,
                         float reach) {
    // The ground may bulge between the corners a cell is measured at
    constexpr float BULGE = 3;
    vec3 corners[4], up;
    system.cellCorners(cell, corners, up, layer.getCellSize());
    BoundingBox box;
    box.reset();
    for (vec3& c : corners) {
        c += layer.getPosition();
        vec3 ground;
        float height = 0;
        system.getHeight(c, ground, height);
        box.include(ground);
    }
    box.min -= vec3(reach + BULGE);
    box.max += vec3(reach + BULGE);
    return box;
}

// Whether a box meets the square of an orthographic map camera (projection
// times view)
bool meetsMap(const Matrix& map, const BoundingBox& box) {
    vec2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    for (int k = 0; k < 8; ++k) {
        const vec3 p =
            map * vec3(k & 1 ? box.max.x : box.min.x, k & 2 ? box.max.y : box.min.y, k & 4 ? box.max.z : box.min.z);
        lo = vec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = vec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    return lo.x <= 1 && hi.x >= -1 && lo.y <= 1 && hi.y >= -1;
}

} // namespace

void sortFoliage(const base::FoliageSystem& system, const Matrix& sun, const base::Camera& view, float sway,
                 float grassReach, unsigned castQueue, unsigned viewQueue, unsigned hiddenQueue) {
    for (size_t i = 0; i < system.getLayerCount(); ++i) {
        base::FoliageLayer* layer = system.getLayer(i);
        const auto* instances = dynamic_cast<const base::FoliageInstanceLayer*>(layer);
        for (const auto& [cell, chunk] : layer->getChunks()) {
            base::Drawable* drawable = chunk->drawable;
            // A queue chosen from outside (the editor's properties panel)
            // stands, whatever its number. A cell made since, even at the
            // address of one gone, is a new drawable that nobody chose for.
            if (!drawable || drawable->isQueueChosen()) continue;
            const BoundingBox box =
                instances ? instanceBounds(*instances, *chunk, sway) : groundBounds(system, *layer, cell, grassReach);
            unsigned queue = hiddenQueue;
            // Only instances cast shadows; grass does not
            if (instances && box.isValid() && meetsMap(sun, box))
                queue = castQueue;
            else if (box.isValid() && view.testBox(box))
                queue = viewQueue;
            drawable->setSortedQueue(queue);
        }
    }
}
