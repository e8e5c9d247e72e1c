#include "terrain.h"

#include "noise.h"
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

void clearFootprint(base::FoliageLayer* layer, const BoundingBox& footprint, float reach) {
    // A sample spacing well below a blade's size; the map's border samples
    // are full density, which the layer reads everywhere outside the map.
    // Density is read between samples, so the cleared samples reach one
    // spacing beyond the reach.
    constexpr float SPACING = 0.25f;
    const float clear = reach + SPACING;
    const vec2 lo(footprint.min.x - clear - SPACING, footprint.min.z - clear - SPACING);
    const vec2 hi(footprint.max.x + clear + SPACING, footprint.max.z + clear + SPACING);
    const int width = (int)std::ceil((hi.x - lo.x) / SPACING) + 1;
    const int height = (int)std::ceil((hi.y - lo.y) / SPACING) + 1;
    std::vector<uint8_t> density(size_t(width) * height, 255);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const float x = lo.x + (hi.x - lo.x) * (float)i / (float)(width - 1);
            const float z = lo.y + (hi.y - lo.y) * (float)j / (float)(height - 1);
            if (x >= footprint.min.x - clear && x <= footprint.max.x + clear && z >= footprint.min.z - clear &&
                z <= footprint.max.z + clear)
                density[size_t(j) * width + i] = 0;
        }
    }
    layer->setDensityMap(new base::DensityMap(width, height, density.data()));
    layer->setDensityArea(lo, hi);
}

void sortFoliageForSun(const base::FoliageSystem& system, const Matrix& sun, float tallest, unsigned castQueue,
                       unsigned viewQueue) {
    // The ground may bulge between the corners a cell is measured at
    constexpr float BULGE = 3;
    for (size_t i = 0; i < system.getLayerCount(); ++i) {
        base::FoliageLayer* layer = system.getLayer(i);
        const bool grass = dynamic_cast<base::GrassLayer*>(layer) != nullptr;
        for (const auto& [cell, chunk] : layer->getChunks()) {
            if (!chunk->drawable) continue;
            bool casts = false;
            if (!grass) {
                vec3 corners[4], up;
                system.cellCorners(cell, corners, up, layer->getCellSize());
                float low = 1e30f, high = -1e30f;
                for (vec3& c : corners) {
                    c += layer->getPosition();
                    vec3 ground;
                    float height = 0;
                    system.getHeight(c, ground, height);
                    low = std::min(low, ground.y);
                    high = std::max(high, ground.y);
                }
                // The square the cell's box covers in the map, in the map's
                // clip space
                vec2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
                for (const vec3& c : corners) {
                    for (float y : {low - BULGE, high + tallest + BULGE}) {
                        const vec3 p = sun * vec3(c.x, y, c.z);
                        const vec2 q(p.x, p.y);
                        lo = vec2(std::min(lo.x, q.x), std::min(lo.y, q.y));
                        hi = vec2(std::max(hi.x, q.x), std::max(hi.y, q.y));
                    }
                }
                casts = lo.x <= 1 && hi.x >= -1 && lo.y <= 1 && hi.y >= -1;
            }
            chunk->drawable->setQueue(casts ? castQueue : viewQueue);
        }
    }
}
