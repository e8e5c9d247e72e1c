// The streamed terrain's hot paths, in absolute numbers (no library does the
// same job to compare against):
// - LandscapeFrame: one frame of four linked 256 x 256 tiles under a camera
//   flying a loop at 20 units a frame: update (splits, merges, stitching and
//   the level-of-detail pass) and the visible-list refresh of every tile.
// - PatchBuild: splitting a leaf into four sampled, normalled, indexed
//   children and merging them again; items are patches built.
// - RayQuery: downward rays against a refined tile; items are rays.
#include "scene/camera.h"
#include "world/landscape.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using base::Camera;
using base::Landscape;
using base::Patch;

float hills(const vec3& p) {
    return 20 * sinf(p.x * 0.031f) * cosf(p.z * 0.023f) + 6 * sinf(p.x * 0.11f + p.z * 0.07f);
}

Landscape::HeightFunction heights() {
    Landscape::HeightFunction f;
    f.bind(&hills);
    return f;
}

Camera cameraAt(float angle) {
    const vec3 centre(256, 0, 256);
    const vec3 p = centre + vec3(cosf(angle) * 150, 30, sinf(angle) * 150);
    const vec3 ahead = centre + vec3(cosf(angle + 0.3f) * 150, 0, sinf(angle + 0.3f) * 150);
    Camera c(60, 1.33f, 0.5f, 3000);
    c.lookAt(p, ahead, vec3(0, 1, 0));
    c.updateFrustum();
    return c;
}

struct Tiles {
    std::unique_ptr<Landscape> tiles[4];
    Tiles() {
        for (int i = 0; i < 4; ++i) {
            tiles[i] = std::make_unique<Landscape>(vec3(256.0f * (i & 1), 0, 256.0f * (i >> 1)), 256);
            tiles[i]->setMaxError(4);
            tiles[i]->setLimits(1, 8, 1048576);
            tiles[i]->setHeightFunction(heights());
        }
        tiles[1]->setAdjacent(tiles[0].get(), 0);
        tiles[2]->setAdjacent(tiles[0].get(), 2);
        tiles[3]->setAdjacent(tiles[2].get(), 0);
        tiles[3]->setAdjacent(tiles[1].get(), 2);
    }
    ~Tiles() {
        for (auto& t : tiles)
            for (int s = 0; s < 4; ++s) t->setAdjacent(nullptr, s);
    }
    void frame(const Camera& c) {
        for (auto& t : tiles) t->update(&c);
        for (auto& t : tiles) t->getVisiblePatches(&c);
    }
    unsigned patches() const {
        unsigned n = 0;
        for (auto& t : tiles) n += t->getStats().patches;
        return n;
    }
};

void LandscapeFrame(benchmark::State& state) {
    Tiles tiles;
    // 20 units a frame along a circle of radius 150
    const float step = 20.0f / 150;
    float angle = 0;
    for (int i = 0; i < 200; ++i) tiles.frame(cameraAt(angle)); // settle first
    double patches = 0;
    for (auto _ : state) {
        angle += step;
        tiles.frame(cameraAt(angle));
        patches += tiles.patches();
    }
    state.counters["patches"] = patches / (double)state.iterations();
}
BENCHMARK(LandscapeFrame)->Unit(benchmark::kMicrosecond);

void PatchBuild(benchmark::State& state) {
    Landscape l(vec3(), 256);
    l.setHeightFunction(heights());
    Patch* p = l.getRoot();
    for (int d = 0; d < 3; ++d) {
        p->split();
        p = p->getChild(3);
    }
    for (auto _ : state) {
        p->split();
        p->merge();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(PatchBuild);

void RayQuery(benchmark::State& state) {
    Landscape l(vec3(), 256);
    l.setLimits(1, 6, 100000);
    l.setMaxError(2);
    l.setHeightFunction(heights());
    const Camera c = cameraAt(0);
    for (int i = 0; i < 200; ++i) l.update(&c);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<vec3> origins(1024), directions(1024);
    for (int i = 0; i < 1024; ++i) {
        origins[i] = vec3(unit(random) * 256, 40, unit(random) * 256);
        directions[i] = vec3(unit(random) - 0.5f, -1, unit(random) - 0.5f).normalised();
    }
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        float t = 1000;
        vec3 n;
        hits += l.intersect(origins[i & 1023], directions[i & 1023], t, n);
        ++i;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RayQuery);

} // namespace

BENCHMARK_MAIN();
