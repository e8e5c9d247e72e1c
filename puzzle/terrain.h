#pragma once

// The game's ground: one fixed height function, the level-of-detail tiles that
// draw it and the foliage that grows on it.

#include "maths.h"
#include "world/foliage.h"

#include <cstdint>
#include <vector>

namespace base {
class Camera;
class FoliageLayer;
class Material;
class SceneNode;
class TerrainDrawable;
} // namespace base

// Height of the ground below p (p.y is ignored). Safe to call from any thread.
float terrainHeight(const vec3& p);

// Cell (x, z) covers world x from 256x to 256x + 256 and z likewise. The node
// stays at the origin; the landscape carries the cell's origin.
struct TerrainTile {
    static constexpr float SIZE = 256;
    int x = 0;
    int z = 0;
    base::TerrainDrawable* drawable = nullptr;
    base::SceneNode* node = nullptr;
};

// Rebuilds a tile for cell (x, z) and links it with every other built tile of
// tiles[0..count) that touches it. The material is the ground's ("terrain.mat").
// The tile's level of detail is left to the caller, once per step.
void buildTerrainTile(TerrainTile& tile, int x, int z, TerrainTile* tiles, int count, base::Material* material);
// Detaches the tile's drawable, unlinks its landscape from the neighbours and
// deletes both; the tile keeps its node and cell.
void releaseTerrainTile(TerrainTile& tile);

// Trees and grass on the ground
class Trees : public base::FoliageSystem {
public:
    explicit Trees(int threads = 0) : base::FoliageSystem(threads) {}
    void getHeight(const vec3& p, vec3& ground, float& height) const override;
    // From forward differences one unit along x and z
    void getNormal(const vec3& p, vec3& normal) const override;
};

// How much of a footprint is kept free of foliage: all of it, the part
// within the limit, or nothing (a box that is no numbers)
enum class Footprint { WHOLE, CUT, UNUSABLE };

// The density samples that keep foliage off a footprint: width x height
// samples over lo..hi, row by row along z, 0 within reach of the footprint's
// x and z and 255 elsewhere. Only the part of the footprint within the
// limit's x and z is laid out, so that a box from a damaged model (thousands
// of units across) cannot take memory without bound. Empty when no part is
// within the limit, or when the box or the reach is no finite number.
struct FootprintMap {
    Footprint kind = Footprint::UNUSABLE;
    vec2 lo, hi;
    int width = 0, height = 0;
    std::vector<uint8_t> density;
};
FootprintMap footprintMap(const BoundingBox& footprint, float reach, const BoundingBox& limit);

// Keeps a layer's foliage off the ground a building stands on: where the
// ground runs below its floor, blades would show through the stone. Nothing
// grows within reach of the footprint (the x and z of the box, cut to the
// limit); the layer's density elsewhere is unchanged. The layer is left as
// it is when the map is empty.
Footprint clearFootprint(base::FoliageLayer* layer, const BoundingBox& footprint, float reach,
                         const BoundingBox& limit);

// Sorts the foliage into render queues, once a step after the cameras have
// moved. A cell of instances (trees) whose box meets the sun's square goes
// to castQueue (drawn by the sun's map and the view); else a cell the view's
// frustum meets goes to viewQueue, and the rest to hiddenQueue, which no
// pass draws: thousands of trees stand in range, a few dozen in the map's
// square and about a third in view. A cell of instances is boxed by its
// instances, each bounded by its mesh turned and scaled as it stands and
// widened by `sway` (how far the wind moves its vertices); a grass cell by
// its ground, widened by grassReach. sun is the map camera's projection
// times view, an orthographic one; view's frustum must be up to date. A
// cell generated after the call stays in the queue it was made with (0)
// until the next call, which costs nothing but its draw.
// A drawable whose queue was chosen (setQueue: the editor's properties panel
// moved it) keeps that queue and is sorted no more.
void sortFoliage(const base::FoliageSystem& system, const Matrix& sun, const base::Camera& view, float sway,
                 float grassReach, unsigned castQueue, unsigned viewQueue, unsigned hiddenQueue);
