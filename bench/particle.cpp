// Particle vertex output: the quads renderer writing 10 000 camera-facing
// sprites (four vertices each) from an emitter's particle list, as a frame's
// fill does, against memcpy of the same number of bytes, the most any vertex
// writer could hope for. The counter "ratio" is write time over copy time (2
// means half of memcpy's bandwidth).
#include "particle/renderer.h"

#include "cputime.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int PARTICLES = 10000;

void quads(benchmark::State& state) {
    particle::SpriteRendererQuads renderer;
    const unsigned bytes = renderer.getBytesPerParticle();
    std::vector<particle::Particle> particles(PARTICLES);
    std::vector<uint32_t> list(PARTICLES);
    for (uint32_t i = 0; i < PARTICLES; ++i) list[i] = i;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spread(-10.f, 10.f), size(0.1f, 1.f);
    for (particle::Particle& p : particles) {
        p.position = vec3(spread(rng), spread(rng), spread(rng));
        const float s = size(rng);
        p.scale = vec3(s, s, s);
        p.colour = static_cast<uint32_t>(rng());
        p.birth = 1;
        p.death = 3;
    }
    std::vector<uint8_t> vertices(size_t(bytes) * PARTICLES), source(vertices.size(), 7), copy(vertices.size());
    Matrix view;
    view.setTranslation(vec3(0, -2, -20));

    double write = 0, reference = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        renderer.writeList(vertices.data(), particles.data(), list.data(), 0, list.size(), 1, bytes, view);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
        const double t1 = threadSeconds();
        std::memcpy(copy.data(), source.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const double t2 = threadSeconds();
        write += t1 - t0;
        reference += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = double(state.iterations());
    state.counters["write_us"] = write * 1e6 / n;
    state.counters["memcpy_us"] = reference * 1e6 / n;
    state.counters["write_GBps"] = double(vertices.size()) * n / write / 1e9;
    state.SetLabel("bound: memcpy");
    state.counters["ratio"] = write / reference;
}

} // namespace

BENCHMARK(quads)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
