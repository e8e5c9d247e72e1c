// The game's own cost with its real data, in absolute numbers (no other
// program runs this game to compare against). Needs a display; run from the
// repository root so that "data/..." resolves.
// - DemoStep: one fixed update step of the game state while the player walks
//   a long loop (level queries, ground following, foliage, streaming, terrain
//   level of detail); the counter "budget" is the step's share of 16.7 ms.
// - DemoFrame: one whole frame at 1280 x 1024: a step, the draw through the
//   compositor chain with its shadow pass, and the buffer swap, finished on
//   the GPU (llvmpipe under Xvfb on a machine without one); the counter
//   "fps" is frames per second.
// - InputStep: the input part of every fixed step: the input update (which
//   asks the X server where the pointer is, one round trip) and the event
//   pump, each in wall-clock time; the counter "budget" is their share of
//   16.7 ms.
#include "demo.h"
#include "game/game.h"
#include "gui/root.h"
#include "input.h"
#include "opengl.h"
#include "resources/resources.h"
#include "scene/cameras.h"
#include "window/window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

struct Setup {
    base::Game* game = nullptr;
    std::unique_ptr<base::Resources> resources;
    std::unique_ptr<gui::Root> gui;
    Setup() {
        game = base::Game::create(1280, 1024, 32, false, 60);
        if (!game->isValid()) return;
        resources = std::make_unique<base::Resources>();
        resources->addPath("data/compositor", true, "");
        resources->addPath("data", true, "");
        resources->loadResourceFile("compositor.xml", true);
        gui = std::make_unique<gui::Root>(1280, 1024);
    }
};

Setup& setup() {
    static Setup* s = new Setup();
    return *s;
}

// A point on a loop of 300 units around the start, walked at 6 units a second
vec3 walk(int step) {
    const float a = step * (6.0f / 60.0f) / 300.0f;
    return Demo::START + vec3(std::sin(a) * 300, 0, (1 - std::cos(a)) * 300);
}

void DemoStep(benchmark::State& state) {
    if (!setup().game->isValid()) {
        state.SkipWithError("no display");
        return;
    }
    Demo demo(setup().gui.get());
    int step = 0;
    for (int i = 0; i < 120; ++i) demo.step(1.0f / 60); // settle on the ground
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        vec3 p = walk(++step);
        p.y = demo.getCamera()->getPosition().y;
        demo.getCamera()->setPosition(p);
        demo.step(1.0f / 60);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The step's share of the 1/60 s it stands for
    state.counters["budget"] = seconds / double(state.iterations()) * 60.0;
}
BENCHMARK(DemoStep)->Unit(benchmark::kMillisecond)->MinTime(5);

void InputStep(benchmark::State& state) {
    if (!setup().game->isValid()) {
        state.SkipWithError("no display");
        return;
    }
    base::Input* input = base::Game::getInput();
    base::Window* window = base::Window::getInstance();
    double update = 0, pump = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        input->update();
        const auto t1 = std::chrono::steady_clock::now();
        window->pumpEvents(input);
        const auto t2 = std::chrono::steady_clock::now();
        update += std::chrono::duration<double>(t1 - t0).count();
        pump += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["update_us"] = update / n * 1e6;
    state.counters["pump_us"] = pump / n * 1e6;
    state.counters["budget"] = (update + pump) / n * 60.0;
}
BENCHMARK(InputStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

void DemoFrame(benchmark::State& state) {
    if (!setup().game->isValid()) {
        state.SkipWithError("no display");
        return;
    }
    base::GameStateManager* manager = setup().game->getStateManager();
    manager->setState(new Demo(setup().gui.get()));
    manager->update();
    for (int i = 0; i < 5; ++i) manager->draw();
    for (auto _ : state) {
        manager->update();
        manager->draw();
        base::Window::getInstance()->swapBuffers();
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    manager->quit();
    manager->update();
}
BENCHMARK(DemoFrame)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
