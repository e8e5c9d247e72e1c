// One frame of the scene graph, updateTransforms and collect, over 10 000
// nodes against a plain recursive traversal of a tree of the same shape that
// computes the same matrix products and gathers the same drawables. Like the
// scene graph, the traversal recomputes a world matrix only where the node or
// one of its ancestors moved since the last frame, so both sides do the same
// work. Both run inside one benchmark iteration; the reported time is the
// scene graph's and the counter "ratio" is scene time / traversal time (below
// 1: faster).
#include "scene/drawable.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"

#include "cputime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Clock {
    static double now() { return threadSeconds(); }
};
double seconds(double a, double b) { return b - a; }

constexpr int NODES = 10000;
constexpr int FANOUT = 6;

struct Nothing : base::Drawable {
    void draw(base::RenderState*) override {}
};

// The reference: a node with the same local transform and a recursive walk
// that skips the products of nodes that did not move.
struct PlainNode {
    vec3 position;
    Quaternion orientation;
    vec3 scale = vec3(1);
    Matrix world;
    std::vector<PlainNode*> children;
    std::vector<base::Drawable*> drawables;
    bool visible = true;
    bool moved = true;

    void setPosition(const vec3& p) {
        position = p;
        moved = true;
    }
};

void traverse(PlainNode* node, const Matrix& parent, bool parentMoved, std::vector<base::Drawable*>* queues) {
    const bool moved = node->moved || parentMoved;
    if (moved) {
        Matrix local;
        node->orientation.toMatrix(local);
        local.setTranslation(node->position);
        local.scale(node->scale);
        node->world = parent * local;
        node->moved = false;
    }
    if (!node->visible) return;
    for (base::Drawable* d : node->drawables) queues[d->getQueue() & 255].push_back(d);
    for (PlainNode* child : node->children) traverse(child, node->world, moved, queues);
}

struct World {
    base::Scene scene;
    std::vector<base::SceneNode*> nodes;
    std::vector<std::unique_ptr<Nothing>> drawables;
    std::vector<std::unique_ptr<PlainNode>> plain;
    base::RenderQueue queue;
    std::vector<base::Drawable*> plainQueues[256];

    World() {
        // Breadth first, FANOUT children a node, until NODES exist: about five levels
        nodes.push_back(scene.getRoot());
        plain.push_back(std::make_unique<PlainNode>());
        for (size_t parent = 0; nodes.size() < NODES; ++parent) {
            for (int k = 0; k < FANOUT && nodes.size() < NODES; ++k) {
                const int i = (int)nodes.size();
                const vec3 position((float)(k - 2), 1.f, (float)(i % 7) * 0.1f);
                const Quaternion orientation(vec3(0, 1, 0), 0.1f * (float)k);
                drawables.push_back(std::make_unique<Nothing>());
                drawables.back()->setQueue((unsigned)(i % 4));
                nodes.push_back(
                    base::SceneNode::create(nodes[parent], nullptr, drawables.back().get(), position, orientation));
                auto p = std::make_unique<PlainNode>();
                p->position = position;
                p->orientation = orientation;
                p->drawables.push_back(drawables.back().get());
                plain[parent]->children.push_back(p.get());
                plain.push_back(std::move(p));
            }
        }
        frame();
    }

    void frame() {
        scene.updateTransforms();
        queue.clear();
        scene.collect(&queue, nullptr, 0, 255);
    }
    void plainFrame() {
        for (auto& q : plainQueues) q.clear();
        traverse(plain[0].get(), Matrix(), false, plainQueues);
    }
};

World& world() {
    static World w;
    return w;
}

void report(benchmark::State& state, double engine, double reference) {
    const double n = double(state.iterations());
    state.counters["scene_us"] = engine * 1e6 / n;
    state.counters["traversal_us"] = reference * 1e6 / n;
    state.SetLabel("baseline: plain traversal skipping unmoved nodes");
    state.counters["ratio"] = engine / reference;
}

// Every node moves (through the root): every world matrix is recomputed
void everythingMoves(benchmark::State& state) {
    World& w = world();
    double engine = 0, reference = 0;
    float t = 0;
    for (auto _ : state) {
        t += 0.001f;
        const auto t0 = Clock::now();
        w.scene.getRoot()->setPosition(vec3(t, 0, 0));
        w.frame();
        benchmark::DoNotOptimize(w.queue.getQueue(0).data());
        const auto t1 = Clock::now();
        w.plain[0]->setPosition(vec3(t, 0, 0));
        w.plainFrame();
        benchmark::DoNotOptimize(w.plainQueues[0].data());
        const auto t2 = Clock::now();
        engine += seconds(t0, t1);
        reference += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, engine, reference);
}

// One node in a hundred moves; both sides recompute only those and their subtrees
void someMove(benchmark::State& state) {
    World& w = world();
    double engine = 0, reference = 0;
    float t = 0;
    for (auto _ : state) {
        t += 0.001f;
        const auto t0 = Clock::now();
        for (size_t i = 1; i < w.nodes.size(); i += 100) w.nodes[i]->setPosition(vec3(t, 1, 0));
        w.frame();
        benchmark::DoNotOptimize(w.queue.getQueue(0).data());
        const auto t1 = Clock::now();
        for (size_t i = 1; i < w.plain.size(); i += 100) w.plain[i]->setPosition(vec3(t, 1, 0));
        w.plainFrame();
        benchmark::DoNotOptimize(w.plainQueues[0].data());
        const auto t2 = Clock::now();
        engine += seconds(t0, t1);
        reference += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    report(state, engine, reference);
}

} // namespace

BENCHMARK(everythingMoves)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(someMove)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
