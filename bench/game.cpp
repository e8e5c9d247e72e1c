// The game's own cost with its real data, in absolute numbers (no other
// program runs this game to compare against). Needs a display; run from the
// repository root so that "data/..." resolves.
// - DemoStep: one fixed update step of the game state while the player walks
//   a long loop (level queries, ground following, foliage, streaming, terrain
//   level of detail); the counter "budget" is the step's share of 16.7 ms.
// - DemoFrame: one whole frame at 1280 x 1024: a step, the draw through the
//   compositor chain with its shadow pass, and the buffer swap, finished on
//   the GPU (llvmpipe under Xvfb on a machine without one); the counter
//   "fps" is frames per second, "triangles" the triangles handed to OpenGL
//   in one frame (the view and the shadow pass), "main_ms" the main
//   thread's processor time per frame and "process_ms" that of the whole
//   process, the driver's raster threads included (on a quiet machine of n
//   cores a frame takes at least the larger of main_ms and process_ms / n).
// - DemoWalk: the frames of a fixed walk of 240 frames from the start, each
//   timed on its own in wall-clock time; the counters "median_ms" and
//   "p95_ms" are the median frame and the 95th percentile, "fps" is one
//   over the median.
// - DemoMaterials: where the start view's frame goes. Frames are drawn
//   with everything, with the drawables of one material hidden (in the view
//   and the shadow pass alike), and with the sun's shadow pass drawing
//   nothing; the settings take turns frame by frame, in a new order every
//   round, so that the machine's load falls on all alike. It prints a table
//   of the process's processor time per frame for each (the median of its
//   frames) and what hiding saved; the counters are the whole frame's and
//   the shadow pass's.
// - BuildingCollision: one step's collision queries against the pyramid (the
//   player's swept sphere of radius 0.5 and the ray down to the ground) for
//   256 players spread over and around it, through the building's own hit
//   test (its bounds, then the mesh) against a brute-force loop over the same
//   triangles held in a flat array; "ratio" is building time over loop time,
//   "mismatches" counts queries whose answers differ (it must be 0).
// - TorchParticles: the particle update of every torch flame in one step,
//   through the game's particle manager, against a bare loop that moves as
//   many plain particles; "ratio" is manager time over loop time.
// - InputStep: the input part of every fixed step: the input update (which
//   asks the X server where the pointer is, one round trip) and the event
//   pump, each in wall-clock time; the counter "budget" is their share of
//   16.7 ms.
#include "building.h"
#include "cputime.h"
#include "demo.h"
#include "geometry.h"
#include "model/mesh.h"
#include "particle/manager.h"
#include "game/game.h"
#include "gui/root.h"
#include "input.h"
#include "opengl.h"
#include "resources/resources.h"
#include "scene/cameras.h"
#include "scene/compositor.h"
#include "scene/drawable.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "window/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <random>
#include <vector>

namespace {

// Processor time of every thread of this process, in seconds
double processSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Setup {
    base::Game* game = nullptr;
    std::unique_ptr<base::Resources> resources;
    std::unique_ptr<gui::Root> gui;
    Setup() {
        Demo::keepFrameMemory(); // as the program does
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
    GLuint query = 0;
    glGenQueries(1, &query);
    // Until the foliage workers have filled the view: the same triangles in
    // three frames running
    GLuint64 last = 0;
    for (int i = 0, same = 0; i < 100 && same < 3; ++i) {
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        manager->update();
        manager->draw();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint64 count = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
        same = count == last ? same + 1 : 0;
        last = count;
    }
    double triangles = 0, main = 0, process = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds(), p0 = processSeconds();
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        manager->update();
        manager->draw();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        base::Window::getInstance()->swapBuffers();
        glFinish();
        main += threadSeconds() - t0;
        process += processSeconds() - p0;
        GLuint64 count = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
        triangles += double(count);
    }
    glDeleteQueries(1, &query);
    const double n = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["triangles"] = triangles / n;
    state.counters["main_ms"] = main / n * 1e3;
    state.counters["process_ms"] = process / n * 1e3;
    manager->quit();
    manager->update();
}
BENCHMARK(DemoFrame)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void DemoWalk(benchmark::State& state) {
    if (!setup().game->isValid()) {
        state.SkipWithError("no display");
        return;
    }
    base::GameStateManager* manager = setup().game->getStateManager();
    Demo* demo = new Demo(setup().gui.get());
    manager->setState(demo);
    manager->update();
    for (int i = 0; i < 5; ++i) manager->draw();
    std::vector<double> frames;
    int step = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        vec3 p = walk(++step);
        p.y = demo->getCamera()->getPosition().y;
        demo->getCamera()->setPosition(p);
        manager->update();
        manager->draw();
        base::Window::getInstance()->swapBuffers();
        glFinish();
        frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(frames.begin(), frames.end());
    const double median = frames[frames.size() / 2];
    state.counters["median_ms"] = median * 1e3;
    state.counters["p95_ms"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)] * 1e3;
    state.counters["fps"] = 1 / median;
    manager->quit();
    manager->update();
}
BENCHMARK(DemoWalk)->Unit(benchmark::kMillisecond)->Iterations(240)->UseRealTime();

// Every drawable below a node, foliage layers and level objects included
void collectDrawables(base::SceneNode* node, std::vector<base::Drawable*>& out) {
    for (base::Drawable* d : node->getDrawables()) out.push_back(d);
    for (base::SceneNode* child : node->getChildren()) collectDrawables(child, out);
}

void DemoMaterials(benchmark::State& state) {
    if (!setup().game->isValid()) {
        state.SkipWithError("no display");
        return;
    }
    base::GameStateManager* manager = setup().game->getStateManager();
    Demo* demo = new Demo(setup().gui.get());
    manager->setState(demo);
    for (int i = 0; i < 30; ++i) {
        manager->update();
        manager->draw();
    }

    // The scene passes that draw the sun's map
    std::vector<std::pair<base::CompositorPassScene*, std::pair<int, int>>> shadowPasses;
    const unsigned shadow = base::Material::getPassId("shadow");
    for (auto entry : setup().resources->compositors)
        for (const base::Compositor::PassEntry& p : entry.resource->getPasses())
            if (auto* scene = dynamic_cast<base::CompositorPassScene*>(p.pass))
                if (scene->getTechnique() == shadow)
                    shadowPasses.push_back({scene, {scene->getFirst(), scene->getLast()}});

    // Names of the registered materials; clones made for a model have none
    std::map<const base::Material*, std::string> names;
    for (auto entry : setup().resources->materials)
        if (entry.resource) names[entry.resource] = entry.name;
    std::vector<base::Drawable*> drawables;
    collectDrawables(demo->getScene()->getRoot(), drawables);
    std::vector<const base::Material*> materials;
    for (base::Drawable* d : drawables)
        if (d->getMaterial() && std::find(materials.begin(), materials.end(), d->getMaterial()) == materials.end())
            materials.push_back(d->getMaterial());

    // Setting 0 is the whole frame, 1 the frame without the shadow pass,
    // 2 + i the frame without material i
    const size_t settings = materials.size() + 2;
    // Per setting: the process's processor time, the frame's wall time, the
    // main thread's time (the engine, and the driver's vertex and set-up
    // work) and the triangles handed to OpenGL
    std::vector<std::vector<double>> cost(settings), wall(settings), main(settings), triangles(settings);
    GLuint query = 0;
    glGenQueries(1, &query);
    std::vector<base::Drawable*> hidden;
    // A new order every round: a frame may pay for what the one before it
    // left behind
    std::vector<size_t> order(settings);
    for (size_t s = 0; s < settings; ++s) order[s] = s;
    std::mt19937 rng(1);
    for (auto _ : state) {
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t s : order) {
            manager->update();
            // The game may show its drawables again in its update: hide them
            // after it, and only for this frame
            hidden.clear();
            drawables.clear();
            collectDrawables(demo->getScene()->getRoot(), drawables);
            for (base::Drawable* d : drawables)
                if (s >= 2 && d->isVisible() && d->getMaterial() == materials[s - 2]) {
                    d->setVisible(false);
                    hidden.push_back(d);
                }
            if (s == 1)
                for (auto& p : shadowPasses) p.first->setQueues(1, 0);
            const double p0 = processSeconds(), t0 = threadSeconds();
            const auto w0 = std::chrono::steady_clock::now();
            glBeginQuery(GL_PRIMITIVES_GENERATED, query);
            manager->draw();
            glEndQuery(GL_PRIMITIVES_GENERATED);
            base::Window::getInstance()->swapBuffers();
            glFinish();
            cost[s].push_back(processSeconds() - p0);
            main[s].push_back(threadSeconds() - t0);
            wall[s].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
            GLuint64 count = 0;
            glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
            triangles[s].push_back(double(count) * 1e-3);
            for (base::Drawable* d : hidden) d->setVisible(true);
            for (auto& p : shadowPasses) p.first->setQueues(p.second.first, p.second.second);
        }
    }
    // Medians: a frame that another process slowed down counts for little
    glDeleteQueries(1, &query);
    const auto median = [](std::vector<double>& c) {
        std::sort(c.begin(), c.end());
        return c.empty() ? 0.0 : c[c.size() / 2] * 1e3;
    };
    const auto perFrame = [&](size_t s) { return median(cost[s]); };
    printf("\n%-24s %12s %10s %9s %9s %11s\n", "hidden", "process_ms", "saved", "wall_ms", "main_ms", "triangles");
    const double whole = perFrame(0);
    const auto row = [&](const char* name, size_t s) {
        printf("%-24s %12.1f %9.0f%% %9.1f %9.1f %10.0fk\n", name, perFrame(s),
               whole > 0 ? (whole - perFrame(s)) / whole * 100 : 0.0, median(wall[s]), median(main[s]),
               median(triangles[s]) * 1e-3);
    };
    row("(nothing)", 0);
    row("(the shadow pass)", 1);
    for (size_t i = 0; i < materials.size(); ++i) {
        auto name = names.find(materials[i]);
        std::string label = name != names.end() ? name->second : "unnamed " + std::to_string(i);
        row(label.c_str(), i + 2);
    }
    state.counters["process_ms"] = whole;
    state.counters["shadow_pass_ms"] = whole - perFrame(1);
    manager->quit();
    manager->update();
}
BENCHMARK(DemoMaterials)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

// The pyramid of a freshly built game, once the level has taken it in
Building* findBuilding(Demo& demo) {
    for (int i = 0; i < 3; ++i) demo.step(1.0f / 60);
    for (base::world::WorldObjectBase* o : demo.getLevel()->getObjects())
        if (Building* b = object_cast<Building>(o)) return b;
    return nullptr;
}

struct Triangle {
    vec3 a, b, c;
};

// A sphere moving from o along the unit d against one triangle facing it:
// the face first, then the capsules round its edges. Radius 0 is a ray,
// which meets a face from either side.
bool sweepTriangle(const Triangle& tri, const vec3& o, const vec3& d, float r, float& t) {
    if (r == 0) {
        float u;
        if (!intersectRayTriangle(o, d, tri.a, tri.b, tri.c, u) || u < 0) return false;
        t = u;
        return true;
    }
    vec3 n = (tri.b - tri.a).cross(tri.c - tri.a);
    if (n.dot(d) > 0) return false;
    n.normalise();
    const float h = n.dot(o - tri.a);
    if (h < 0) return false;
    float u = 0;
    if (h >= r) {
        if (n.dot(d) == 0) return false;
        u = (r - h) / n.dot(d);
    }
    const vec3 q = o + d * u - n * (h < r ? h : r);
    vec3 s;
    if (closestPointOnTriangle(q, tri.a, tri.b, tri.c, s) == 0) {
        t = u;
        return true;
    }
    bool hit = false;
    const vec3* corners[3] = {&tri.a, &tri.b, &tri.c};
    for (int e = 0; e < 3; ++e) {
        float te;
        if (intersectRayCapsule(o, d, *corners[e], *corners[(e + 1) % 3], te, r) && te >= 0 && (!hit || te < t)) {
            t = te;
            hit = true;
        }
    }
    return hit;
}

struct Query {
    vec3 origin, direction;
    float radius, length;
};

void BuildingCollision(benchmark::State& state) {
    if (!setup().game->isValid()) {
        state.SkipWithError("no display");
        return;
    }
    Demo demo(setup().gui.get());
    Building* building = findBuilding(demo);
    if (!building || !building->getMainMesh()) {
        state.SkipWithError("no pyramid");
        return;
    }
    const Matrix& m = building->getDerivedTransform();
    const base::Mesh* mesh = building->getMainMesh();
    std::vector<Triangle> triangles;
    mesh->forEachTriangle([&](unsigned a, unsigned b, unsigned c) {
        triangles.push_back({m * *mesh->getVertex(a), m * *mesh->getVertex(b), m * *mesh->getVertex(c)});
    });

    // Players over and around the pyramid, each walking a tenth of a unit
    // one way and looking for the ground below
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> across(-14, 14), height(-3, 4), angle(0, 6.2831853f);
    std::vector<Query> queries;
    for (int i = 0; i < 256; ++i) {
        const vec3 p(across(rng), height(rng), across(rng));
        const float a = angle(rng);
        queries.push_back({p, vec3(std::cos(a), 0, std::sin(a)), 0.5f, 0.1f});
        queries.push_back({p, vec3(0, -1, 0), 0.0f, 1e8f});
    }

    std::vector<float> fromBuilding(queries.size()), fromLoop(queries.size());
    double inBuilding = 0, inLoop = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        for (size_t i = 0; i < queries.size(); ++i) {
            const Query& q = queries[i];
            fromBuilding[i] = building->intersect(Ray(q.origin, q.direction), q.radius, q.length).distance;
        }
        benchmark::DoNotOptimize(fromBuilding.data());
        const double t1 = threadSeconds();
        for (size_t i = 0; i < queries.size(); ++i) {
            const Query& q = queries[i];
            float nearest = -1;
            for (const Triangle& tri : triangles) {
                float t = 0;
                if (sweepTriangle(tri, q.origin, q.direction, q.radius, t) && t <= q.length &&
                    (nearest < 0 || t < nearest))
                    nearest = t;
            }
            fromLoop[i] = nearest;
        }
        benchmark::DoNotOptimize(fromLoop.data());
        const double t2 = threadSeconds();
        inBuilding += t1 - t0;
        inLoop += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    int mismatches = 0;
    for (size_t i = 0; i < queries.size(); ++i)
        if ((fromBuilding[i] < 0) != (fromLoop[i] < 0) || std::fabs(fromBuilding[i] - fromLoop[i]) > 1e-3f)
            ++mismatches;
    const double n = double(state.iterations());
    state.counters["triangles"] = double(triangles.size());
    state.counters["building_us"] = inBuilding * 1e6 / n;
    state.counters["loop_us"] = inLoop * 1e6 / n;
    state.SetLabel("baseline: brute-force loop over the same triangles");
    state.counters["ratio"] = inBuilding / inLoop;
    state.counters["mismatches"] = mismatches;
}
BENCHMARK(BuildingCollision)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The least any particle update could cost: position, velocity and age
struct Plain {
    vec3 position, velocity;
    float age, life;
};

void TorchParticles(benchmark::State& state) {
    if (!setup().game->isValid()) {
        state.SkipWithError("no display");
        return;
    }
    Demo demo(setup().gui.get());
    if (!findBuilding(demo) || !gParticleManager || gParticleManager->getInstances().empty()) {
        state.SkipWithError("no torches");
        return;
    }
    const Matrix view = demo.getCamera()->getOrientation();
    const float dt = 1.0f / 60;
    for (int i = 0; i < 120; ++i) gParticleManager->update(view, dt); // flames at full size
    const size_t live = std::max<uint64_t>(gParticleManager->getParticleCount(), 1);
    std::vector<Plain> plain(live);
    for (size_t i = 0; i < live; ++i) plain[i] = {vec3(0, float(i) * 0.01f, 0), vec3(0, 0.3f, 0), 0, 0.4f};

    double inManager = 0, inLoop = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        gParticleManager->update(view, dt);
        const double t1 = threadSeconds();
        for (Plain& p : plain) {
            p.velocity.y += 0.6f * dt;
            p.velocity *= 1 - 1.5f * dt;
            p.position += p.velocity * dt;
            p.age += dt;
            if (p.age > p.life) p.age = 0;
        }
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        const double t2 = threadSeconds();
        inManager += t1 - t0;
        inLoop += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = double(state.iterations());
    state.counters["instances"] = double(gParticleManager->getInstances().size());
    state.counters["particles"] = double(live);
    state.counters["manager_us"] = inManager * 1e6 / n;
    state.counters["loop_us"] = inLoop * 1e6 / n;
    state.SetLabel("baseline: bare loop moving as many particles");
    state.counters["ratio"] = inManager / inLoop;
}
BENCHMARK(TorchParticles)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
