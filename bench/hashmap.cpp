// base::HashMap against std::unordered_map<std::string, int> on the same keys.
// Both run inside one benchmark iteration (in processor time of the thread);
// the reported time is the engine map's, and the counter "ratio" is engine time / std time (below 1: faster).
#include "hashmap.h"

#include "cputime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Clock {
    static double now() { return threadSeconds(); }
};

// Resource-like names, as the engine's tables hold.
std::vector<std::string> makeKeys(int n, const char* tag) {
    std::vector<std::string> keys;
    keys.reserve(n);
    char buffer[64];
    for (int i = 0; i < n; ++i) {
        snprintf(buffer, sizeof(buffer), "%s/textures/stone_%d.png", tag, i * 7 + 3);
        keys.push_back(buffer);
    }
    return keys;
}

double seconds(double a, double b) { return b - a; }

// Timed stretches repeat the work often enough to outlast the clock's own cost.
int repeats(size_t keys) { return keys >= 4096 ? 1 : int(4096 / keys); }

void report(benchmark::State& state, double engine, double reference, double operations) {
    const double n = double(state.iterations()) * operations;
    state.counters["hashmap_ns"] = engine * 1e9 / n;
    state.counters["unordered_ns"] = reference * 1e9 / n;
    state.SetLabel("library: std::unordered_map");
    state.counters["ratio"] = engine / reference;
}

// Filling a new map from 8 slots, then destroying it.
void insert(benchmark::State& state) {
    const auto keys = makeKeys(int(state.range(0)), "data");
    const int times = repeats(keys.size());
    double engine = 0, reference = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int r = 0; r < times; ++r) {
            base::HashMap<int> map(8);
            for (size_t i = 0; i < keys.size(); ++i) map[keys[i].c_str()] = int(i);
            benchmark::DoNotOptimize(map.size());
        }
        const auto t1 = Clock::now();
        for (int r = 0; r < times; ++r) {
            std::unordered_map<std::string, int> map;
            for (size_t i = 0; i < keys.size(); ++i) map[keys[i]] = int(i);
            benchmark::DoNotOptimize(map.size());
        }
        const auto t2 = Clock::now();
        engine += seconds(t0, t1);
        reference += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, engine, reference, double(keys.size()) * times);
}

// Every key once, then as many absent keys.
void lookup(benchmark::State& state) {
    const auto keys = makeKeys(int(state.range(0)), "data");
    const auto missing = makeKeys(int(state.range(0)), "gone");
    base::HashMap<int> engineMap(8);
    std::unordered_map<std::string, int> referenceMap;
    for (size_t i = 0; i < keys.size(); ++i) engineMap[keys[i].c_str()] = referenceMap[keys[i]] = int(i);
    const int times = repeats(keys.size());

    double engine = 0, reference = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        long sum = 0;
        for (int r = 0; r < times; ++r) {
            for (const auto& k : keys) sum += engineMap.get(k.c_str());
            for (const auto& k : missing) sum += engineMap.contains(k.c_str());
        }
        benchmark::DoNotOptimize(sum);
        const auto t1 = Clock::now();
        sum = 0;
        for (int r = 0; r < times; ++r) {
            for (const auto& k : keys) sum += referenceMap.find(k)->second;
            for (const auto& k : missing) sum += referenceMap.count(k);
        }
        benchmark::DoNotOptimize(sum);
        const auto t2 = Clock::now();
        engine += seconds(t0, t1);
        reference += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, engine, reference, 2.0 * double(keys.size()) * times);
}

} // namespace

BENCHMARK(insert)->Arg(16)->Arg(1000)->Arg(100000)->UseManualTime();
BENCHMARK(lookup)->Arg(16)->Arg(1000)->Arg(100000)->UseManualTime();

BENCHMARK_MAIN();
