/*
 * Runs whole frames through Manager and checks the vertices it hands over, the list of instances
 * it keeps and the way it starts and stops worker threads. RecordingInstance stores a copy of the
 * vertex buffers for each update, so runs can be compared byte by byte. The comparisons reseed
 * rand and replay the same script and views, which leaves the number of workers as the only
 * difference. The tests declare the system first, then the manager, then the instances, so that
 * instances are destroyed before the objects they point to.
 */
#include "fixture.h"
#include "particle/loader.h"
#include "particle/manager.h"
#include "script/expression.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <memory>

using namespace particle;

namespace {
// Keeps a copy of every frame's vertices as the manager hands them over.
class RecordingInstance : public TestInstance {
public:
    using TestInstance::TestInstance;
    // The manager calls this in each update, which lets the tests match frames.size() against the
    // number of updates they made.
    void updateBuffers() override {
        std::vector<uint8_t> frame;
        for (const RendererBuffer& b : getRendererBuffers()) {
            // The count is in particles, not bytes. A buffer with a count of zero adds nothing to
            // the frame.
            const size_t bytes = b.count * b.renderer->getBytesPerParticle();
            frame.insert(frame.end(), b.storage, b.storage + bytes);
        }
        frames.push_back(std::move(frame));
    }
    // Indexed by update: frames[0] holds the vertices of the first one, with the renderers'
    // buffers joined in order.
    std::vector<std::vector<uint8_t>> frames;
};

// A fountain whose dying drops burst into sparks, written as a particle file would be.
const char* const fountain = R"(
    sparks = { type = "PointEmitter" rate = 0 count = 3 life = 0.3 velocity = 1 cone = 0
               particle = { type = "SpriteRenderer" } }
    pop = { type = "Death" target = sparks }
    gravity = { type = "LinearForce" force = { y = -9.8 } }
    drops = { type = "PointEmitter" rate = 40 life = 0.25 velocity = 3 cone = 0 scale = 0.5
              particle = { type = "SpriteRendererQuads" } }
    drops.affectors = [gravity]
    drops.events = [pop]
    system = { pool = 200 emitters = [drops] }
)";

// Returns a raw pointer that the caller must own, or null if the load is refused.
System* loadScript(const char* text) {
    script::Variable context;
    script::Script s;
    EXPECT_TRUE(s.compile(text));
    EXPECT_TRUE(s.run(context));
    return loadSystem(context.get("system"));
}

// Turns the view by 0.1 radians about y per frame, so frame 5 is seen from 0.5 radians. Sprites
// that face the view then get new corners even when their particles stand still.
Matrix turningView(int frame) {
    Matrix m;
    return Quaternion(vec3(0, 1, 0), 0.1f * frame).toMatrix(m);
}
} // namespace

TEST(ParticleManager, WorkersWriteTheSameVerticesAsTheCallingThread) {
    std::unique_ptr<System> system(loadScript(fountain));
    ASSERT_TRUE(system);
    // The script lists just drops. The second emitter is sparks, brought in as the target of the
    // death event.
    ASSERT_EQ(system->getEmitters().size(), 2u);

    std::vector<std::vector<uint8_t>> expected;
    // Zero must come first, because that run on the calling thread supplies the frames the others
    // are compared with.
    for (int workers : {0, 1, 3}) {
        // Without the same seed before each run, the next run would carry on the random sequence
        // and differ for reasons that have nothing to do with threads.
        srand(7);
        Manager manager;
        manager.startThreads(workers);
        RecordingInstance a(system.get()), b(system.get());
        manager.addInstance(&a, true);
        manager.addInstance(&b, false);
        // With no workers the calling thread does the work, and the instance counts it as one
        // thread.
        EXPECT_EQ(a.getThreadCount(), workers ? workers : 1);
        b.transform.setTranslation(vec3(5, 0, 0));
        uint64_t most = 0;
        for (int frame = 0; frame < 40; ++frame) {
            // The second instance is added without emitting and starts in mid-run, so the manager
            // handles instances in different states side by side.
            if (frame == 10) b.setEmitting(true);
            manager.update(turningView(frame), 1 / 60.0f);
            most = std::max(most, manager.getParticleCount());
        }
        // At 40 drops a second living 0.25 seconds, an instance holds about 10 drops, or 20 for
        // the two. Three sparks per dead drop, living 0.3 seconds, add about 36 more per instance,
        // so a peak above 20 shows that the bursts took place.
        EXPECT_GT(most, 20u);
        EXPECT_GT(b.getParticleCount(), 0u);
        // Both the drops and the sparks they burst into were drawn.
        for (const Instance::RendererBuffer& buffer : a.getRendererBuffers()) EXPECT_GT(buffer.count, 0u);
        ASSERT_EQ(a.frames.size(), 40u);
        if (workers == 0) {
            expected = a.frames;
            continue;
        }
        for (size_t f = 0; f < a.frames.size(); ++f) EXPECT_EQ(a.frames[f], expected[f]) << workers << " frame " << f;
    }
}

TEST(ParticleManager, PausedFrameStillFacesTheNewView) {
    std::unique_ptr<System> system(loadScript(fountain));
    Manager manager;
    RecordingInstance a(system.get());
    manager.addInstance(&a, true);
    // Five frames at 40 drops a second give about three live particles, all drawn with the
    // unturned view.
    for (int frame = 0; frame < 5; ++frame) manager.update(Matrix(), 1 / 60.0f);
    const float time = a.getTime();
    std::vector<vec3> positions;
    // The positions are copied, since the pool entries themselves may be changed by the next
    // update.
    for (uint32_t i : a.particlesOf(0)) positions.push_back(a.getPool()[i].position);

    // A step of zero stands for a paused game. Time and positions must not move, but the buffers
    // still have to be rebuilt for the turned view.
    manager.update(turningView(5), 0);
    EXPECT_EQ(a.getTime(), time);
    ASSERT_EQ(a.particlesOf(0).size(), positions.size());
    for (size_t k = 0; k < positions.size(); ++k) EXPECT_EQ(a.particleOf(0, k).position, positions[k]);
    // The same particles give the same number of bytes. The contents must differ, because the
    // corners follow the new view.
    ASSERT_EQ(a.frames[5].size(), a.frames[4].size());
    EXPECT_NE(a.frames[5], a.frames[4]);
}

TEST(ParticleManager, InstancesLeaveTheManagerButAreNeverDeletedByIt) {
    System system;
    system.addEmitter(plainEmitter(10, 1));
    Manager manager;
    TestInstance outsider(&system);
    auto first = std::make_unique<TestInstance>(&system);
    TestInstance second(&system), third(&system);
    for (TestInstance* i : {first.get(), &second, &third}) manager.addInstance(i, true);
    manager.addInstance(&second, true); // listed twice: both entries leave together
    EXPECT_EQ(manager.getInstances().size(), 4u);

    // Sets up an instance that points at the manager without being in its list. Removing it must
    // clear that pointer and leave the four entries alone.
    outsider.m_manager = &manager;
    manager.removeInstance(&outsider);
    EXPECT_EQ(outsider.m_manager, nullptr);
    EXPECT_EQ(manager.getInstances().size(), 4u);

    manager.removeInstance(&second);
    EXPECT_EQ(manager.getInstances(), (std::vector<Instance*>{first.get(), &third}));
    // Destroying an instance takes it off the manager's list, so no dangling pointer stays behind
    // for the next update.
    first.reset();
    EXPECT_EQ(manager.getInstances(), (std::vector<Instance*>{&third}));
    manager.update(Matrix(), 0.5f);
    // An emitter making 10 particles a second gives 5 in half a second.
    EXPECT_EQ(third.getParticleCount(), 5u);

    // Workers started and stopped again hand the work back to the calling thread.
    manager.startThreads(2);
    // Starting workers also updates instances that were added earlier, not just those added
    // afterwards.
    EXPECT_EQ(third.getThreadCount(), 2);
    manager.update(Matrix(), 0.5f);
    manager.stopThreads();
    EXPECT_EQ(third.getThreadCount(), 1);
    manager.update(Matrix(), 0.1f);
    manager.startThreads(4); // left running: the destructor must release them
}

namespace {
// Lets the first few worker threads start and refuses the rest.
int threadsAllowed = 0;
// Stands in for the manager's usual way of starting a thread. On refusal it deletes the payload
// itself, so the manager must not touch the payload after a false return. The counter also falls
// on refused calls and can go below zero, which is why the test sets it again before each run.
bool startSome(base::Thread& thread, base::Thread::ThreadData* payload) {
    if (threadsAllowed-- > 0) return thread.start(payload);
    delete payload;
    return false;
}
} // namespace

// A worker that cannot be started must not leave the calling thread waiting
// at the barrier for it: the work goes to the workers that did start, or
// stays on the calling thread.
TEST(ParticleManager, WorkersThatFailToStartAreNotWaitedFor) {
    std::unique_ptr<System> system(loadScript(fountain));
    ASSERT_TRUE(system);
    std::vector<std::vector<uint8_t>> expected;
    // The run in which all three workers start goes first and supplies the expected frames.
    for (int allowed : {3, 0, 1, 2}) {
        srand(7);
        Manager manager;
        // Must be set before startThreads, which is where the function gets used.
        manager.setStartFunction(&startSome);
        threadsAllowed = allowed;
        RecordingInstance a(system.get());
        manager.addInstance(&a, true);
        manager.startThreads(3);
        EXPECT_EQ(manager.getThreadCount(), allowed) << allowed;
        EXPECT_EQ(a.getThreadCount(), allowed ? allowed : 1) << allowed;
        // The updates run on another thread so that this one can notice a hang and give up after
        // 20 seconds. The future returned by std::async waits for its task when it is destroyed,
        // so leaving the test normally would hang too. That is why the failure path ends the whole
        // process.
        std::future<void> frames = std::async(std::launch::async, [&] {
            for (int frame = 0; frame < 20; ++frame) manager.update(turningView(frame), 1 / 60.0f);
        });
        if (frames.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "update is stuck at the barrier with " << allowed << " of 3 workers";
            std::_Exit(1); // the stuck thread cannot be joined
        }
        ASSERT_EQ(a.frames.size(), 20u);
        if (expected.empty()) expected = a.frames;
        for (size_t f = 0; f < a.frames.size(); ++f) EXPECT_EQ(a.frames[f], expected[f]) << allowed << " frame " << f;
    }
}
