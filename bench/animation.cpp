// Animation controller updates of a character whose looping clip walks and
// turns its root: each update wraps the clip n times (a clip file with a huge
// rate, a runaway speed), side by side with the same update wrapping it once.
// The counter "ratio" is the time of an update of n loops over that of one
// loop: near 1 for every n while root motion costs the same for any count.
// "ns" is the time of one update; "mismatches" counts updates that did not
// wrap as many loops as asked (it must be 0).
#include "cputime.h"
#include "maths.h"
#include "model/animation.h"
#include "model/animationcontroller.h"
#include "model/animationkey.h"
#include "model/animationstate.h"
#include "model/skeleton.h"

#include <benchmark/benchmark.h>

namespace {

struct Character {
    base::Skeleton skeleton;
    base::Animation clip;
    base::AnimationBank bank{"root", vec3(0, 0, 1)};

    Character() {
        skeleton.addBone(nullptr, "root");
        Matrix up;
        up.setTranslation(vec3(0, 1, 0));
        skeleton.addBone(skeleton.addBone(skeleton.getBone(0), "spine", up.m), "arm", up.m);
        skeleton.bake();
        // 10 frames at 10 a second: a step forward and a turn of 0.7 about
        // an axis of no special direction, the spine bending on the way
        clip.setRate(10);
        const int root = clip.addKeySet("root");
        clip.setPositionKey(root, 0, vec3(0.f));
        clip.setPositionKey(root, 10, vec3(0, 0, 2));
        clip.setRotationKey(root, 0, Quaternion());
        clip.setRotationKey(root, 10, Quaternion(vec3(1, 2, 3).normalised(), 0.7f));
        const int spine = clip.addKeySet("spine");
        clip.setRotationKey(spine, 0, Quaternion());
        clip.setRotationKey(spine, 5, Quaternion(vec3(1, 0, 0), 0.3f));
        clip.setRotationKey(spine, 10, Quaternion());
        bank.addAction(base::AnimationKey("BenchWalkTurn"), &clip);
    }
};

// A controller playing the clip at n loops a second from its first frame, so
// that an update of one second wraps it exactly n times.
struct Player {
    base::AnimationController controller;
    explicit Player(Character& c, int loops) {
        controller.setSkeleton(&c.skeleton, &c.bank);
        controller.play(base::AnimationKey("BenchWalkTurn"), base::ActionMode::Loop, (float)loops,
                        base::AnimationController::ActionBlend(0.f));
        controller.setActionPosition(0.f);
    }
    bool update(int loops) {
        controller.update(1.f);
        benchmark::DoNotOptimize(controller.getRootRotation());
        return controller.getState()->getLoopCount(controller.getActionTrack()) == loops;
    }
};

void UpdateWrapping(benchmark::State& state) {
    const int loops = (int)state.range(0);
    Character character;
    Player many(character, loops), once(character, 1);
    const int updates = 64; // per side and iteration, well above the clock's own cost
    double inMany = 0, inOnce = 0;
    int mismatches = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        for (int i = 0; i < updates; ++i) mismatches += !many.update(loops);
        const double t1 = threadSeconds();
        for (int i = 0; i < updates; ++i) mismatches += !once.update(1);
        const double t2 = threadSeconds();
        inMany += t1 - t0;
        inOnce += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double count = (double)state.iterations() * updates;
    state.SetLabel("self: the same update wrapping the clip once");
    state.counters["ns"] = inMany / count * 1e9;
    state.counters["reference_ns"] = inOnce / count * 1e9;
    state.counters["ratio"] = inMany / inOnce;
    state.counters["mismatches"] = mismatches;
    state.SetItemsProcessed(int64_t(count));
}

} // namespace

BENCHMARK(UpdateWrapping)->Arg(10)->Arg(1000)->Arg(1000000)->Arg(1000000000)->UseManualTime();

BENCHMARK_MAIN();
