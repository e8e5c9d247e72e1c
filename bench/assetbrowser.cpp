// The asset browser's tile captions: a folder's names shortened to fit the
// tiles, no two different names reading the same. Measured on folders of
// 60-character names that share a long start and mostly their end too (a
// texture set's variants), against the browser's first way (kept with the
// tests) on small folders, where that one still finishes, and against a plain
// listing of the same names as the floor on large ones.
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

std::vector<std::string> fitted(const std::vector<std::string>& names) {
    return editor::AssetBrowser::fitNames(names, TILE, measure);
}

// Each iteration fits the folder and does the reference's work on the same
// names; the time reported is the browser's
template<class Reference> void compare(benchmark::State& state, Reference reference, const char* label) {
    const std::vector<std::string> names = folder((int)state.range(0));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        std::vector<std::string> shown = fitted(names);
        const double t1 = threadSeconds();
        std::vector<std::string> other = reference(names);
        const double t2 = threadSeconds();
        benchmark::DoNotOptimize(shown.data());
        benchmark::DoNotOptimize(other.data());
        ours += t1 - t0;
        theirs += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = (double)state.iterations();
    state.counters["ms"] = ours / n * 1e3;
    state.counters["reference_ms"] = theirs / n * 1e3;
    state.counters["ratio"] = ours / theirs;
    state.SetLabel(label);
}

// Small folders, where the first way still finishes
void BM_TileCaptionsFirstWay(benchmark::State& state) {
    compare(
        state, [](const std::vector<std::string>& names) { return fitnames_reference::fitNames(names, TILE, measure); },
        "self: the browser's first way of fitting the same names");
}

// The floor: the names listed whole, each measured once
void BM_TileCaptions(benchmark::State& state) {
    compare(
        state,
        [](const std::vector<std::string>& names) {
            std::vector<std::string> copy = names;
            for (const std::string& n : copy) benchmark::DoNotOptimize(measure(n.c_str()));
            return copy;
        },
        "baseline: the names listed whole, each measured once");
}

} // namespace

BENCHMARK(BM_TileCaptionsFirstWay)->Arg(10)->Arg(40)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileCaptions)->Arg(100)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
