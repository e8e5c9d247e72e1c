// The asset browser's tile captions: a folder's names shortened to fit the
// tiles, no two different names reading the same. Measured on folders of
// 60-character names that share a long start (a texture set's variants),
// against the browser's first way (kept with the tests) on the same folder
// where that one finishes at all, and against a plain listing of the same
// names (copied, no shortening) as the floor.
#include "cputime.h"
#include "editor/assetbrowser.h"
#include "../tests/editor/fitnames_reference.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Widths of a proportional font of about 12 pixels, as the tiles use
int measure(const char* text) {
    int w = 0;
    for (const char* c = text; *c; ++c) {
        const unsigned char ch = (unsigned char)*c;
        w += ch == 'i' || ch == 'l' || ch == '.' || ch == '_' ? 3 : ch == 'm' || ch == 'w' ? 9 : 6;
    }
    return w;
}

const int TILE = 60; // the text's room in a 64-pixel tile

// count names of 60 characters: a 44-character start shared by all, a
// variant word shared by a few, a number and an extension
std::vector<std::string> folder(int count) {
    std::mt19937 random(5);
    const char* const variants[] = {"rough", "smooth", "mossy", "cracked", "wet"};
    std::vector<std::string> names;
    char line[128];
    for (int i = 0; i < count; ++i) {
        snprintf(line, sizeof(line), "terrain_rock_cliff_face_high_detail_texture_%s_%04u", variants[random() % 5],
                 (unsigned)(random() % 10000));
        std::string name = line;
        name.resize(56, 'x');
        names.push_back(name + ".png");
    }
    return names;
}

template<class Fit> void run(benchmark::State& state, Fit fit) {
    const std::vector<std::string> names = folder((int)state.range(0));
    size_t shown = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        std::vector<std::string> fitted = fit(names);
        const double t1 = threadSeconds();
        shown = fitted.size();
        benchmark::DoNotOptimize(fitted.data());
        state.SetIterationTime(t1 - t0);
    }
    state.counters["names"] = (double)shown;
}

void BM_TileCaptions(benchmark::State& state) {
    run(state,
        [](const std::vector<std::string>& names) { return editor::AssetBrowser::fitNames(names, TILE, measure); });
}

void BM_TileCaptionsFirstWay(benchmark::State& state) {
    run(state,
        [](const std::vector<std::string>& names) { return fitnames_reference::fitNames(names, TILE, measure); });
}

void BM_PlainListing(benchmark::State& state) {
    run(state, [](const std::vector<std::string>& names) {
        std::vector<std::string> copy = names;
        for (const std::string& n : copy) benchmark::DoNotOptimize(measure(n.c_str()));
        return copy;
    });
}

} // namespace

BENCHMARK(BM_TileCaptions)
    ->Arg(10)
    ->Arg(40)
    ->Arg(100)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileCaptionsFirstWay)->Arg(10)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListing)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
