#include "fixture.h"

#include <gtest/gtest.h>
#include <limits>

using namespace particle;

TEST(ParticleInstance, EmitsByRateAndBanksTheRemainder) {
    System system;
    system.addEmitter(plainEmitter(10, 5));
    TestInstance instance(&system);
    instance.step(0.25f);
    ASSERT_EQ(instance.getParticleCount(), 2u);
    EXPECT_EQ(instance.particlesOf(0)[0], 1u); // the ring starts after slot 0
    EXPECT_FLOAT_EQ(instance.particleOf(0, 0).birth, 0.25f);
    EXPECT_FLOAT_EQ(instance.particleOf(0, 1).birth, 0.15f);
    EXPECT_NEAR(instance.getEmitterStates()[0].accumulator, 0.05f, 1e-6f);
    EXPECT_FLOAT_EQ(instance.particleOf(0, 1).death, 5.15f);

    instance.setEmitting(false);
    instance.step(1);
    EXPECT_EQ(instance.getParticleCount(), 2u);
}

TEST(ParticleInstance, SpawnsThatFindNoSlotAreLost) {
    struct Case {
        int pool, limit;
        unsigned expected;
    };
    // Ten spawns in one step.
    for (const Case& c : {Case{0, 1000, 0}, Case{4, 1000, 4}, Case{500, 3, 3}}) {
        System system;
        system.setPoolSize(c.pool);
        Emitter* e = plainEmitter(10, 5);
        e->m_limit = c.limit;
        system.addEmitter(e);
        TestInstance instance(&system);
        instance.step(1);
        EXPECT_EQ(instance.getParticleCount(), c.expected) << c.pool << " " << c.limit;
        EXPECT_EQ(instance.particlesOf(0).size(), c.expected);
    }

    // Only the next ring slot is tried: a free slot elsewhere does not help.
    System system;
    system.setPoolSize(3);
    system.addEmitter(plainEmitter(0, 5));
    TestInstance instance(&system);
    Emitter* e = system.getEmitters()[0];
    for (int i = 0; i < 3; ++i) instance.allocParticle(e)->birth = 1;
    EXPECT_EQ(instance.particlesOf(0), (std::vector<uint32_t>{1, 2, 0}));
    instance.freeParticle(instance.getPool()[2]);
    instance.particlesOf(0).erase(instance.particlesOf(0).begin() + 1);
    EXPECT_EQ(instance.allocParticle(e), &Instance::scratchParticle());
    EXPECT_EQ(instance.getParticleCount(), 2u);
}

TEST(ParticleInstance, BankedTimeDoesNotStallEmission) {
    System system;
    PointEmitter* e = plainEmitter(0, 100);
    system.addEmitter(e);
    TestInstance instance(&system);
    instance.step(1e6f);
    EXPECT_EQ(instance.getParticleCount(), 0u);
    e->m_rate = Value(1e4f); // 1e10 steps are owed
    instance.step(0.001f);
    EXPECT_EQ(instance.getParticleCount(), 500u);

    // Nor does a count of a billion, per frame or per burst: the spawns past a
    // pool's worth would all be lost.
    System crowd;
    crowd.addEmitter(plainEmitter(1, 100, 1000000000));
    TestInstance crowded(&crowd);
    crowded.step(1);
    EXPECT_EQ(crowded.getParticleCount(), 500u);
    crowded.clear();
    crowded.burst();
    EXPECT_EQ(crowded.getParticleCount(), 500u);
}

// A rate beyond a float, given as such or grown by a line, asks for as many
// spawns as can be placed; the emitter's banked time stays a time, never NaN,
// and turns into no count it cannot hold.
TEST(ParticleInstance, RatesBeyondAFloatEmitAPoolsWorth) {
    const float infinite = std::numeric_limits<float>::infinity();
    Value growing;
    growing.setLinear(0, 3e38f); // past a float from an instance time of about 1.13
    struct Case {
        const char* name;
        Value rate;
    } cases[] = {{"infinite", Value(infinite)}, {"largest", Value(3.4e38f)}, {"growing", growing}};
    for (const Case& c : cases) {
        System system;
        PointEmitter* e = plainEmitter(0, 0.05f);
        e->m_rate = c.rate;
        system.addEmitter(e);
        TestInstance instance(&system);
        // Every frame runs: a NaN time turns into a count at the next one
        int firstBad = -1;
        float bad = 0;
        for (int frame = 0; frame < 60; ++frame) {
            instance.step(0.1f);
            const float banked = instance.getEmitterStates()[0].accumulator;
            if (firstBad < 0 && !(banked >= 0 && banked < 1)) firstBad = frame, bad = banked;
        }
        EXPECT_EQ(firstBad, -1) << c.name << ": banked time " << bad;
        // Each frame's particles outlive it by nothing: the pool is refilled
        EXPECT_GT(instance.getParticleCount(), 0u) << c.name;
    }
}

TEST(ParticleInstance, DeadParticlesAreFreedAtTheNextUpdate) {
    System system;
    system.addEmitter(plainEmitter(0, 0.5f, 2));
    TestInstance instance(&system);
    instance.burst(); // at time 0: the new slots must still count as busy
    ASSERT_EQ(instance.getParticleCount(), 2u);
    EXPECT_NE(instance.getPool()[1].birth, 0);
    instance.step(1); // both pass their death time in this frame
    EXPECT_EQ(instance.getParticleCount(), 2u);
    instance.step(0.1f); // the first is freed; the second, moved, waits a frame
    EXPECT_EQ(instance.getParticleCount(), 1u);
    instance.step(0.1f);
    EXPECT_EQ(instance.getParticleCount(), 0u);
    EXPECT_TRUE(instance.particlesOf(0).empty());

    // A burst after clear (time 0 again) never hands out a listed slot twice.
    instance.clear();
    instance.burst();
    instance.burst();
    EXPECT_EQ(instance.getParticleCount(), 4u);
    std::vector<uint32_t> slots = instance.particlesOf(0);
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::unique(slots.begin(), slots.end()), slots.end());
}

TEST(ParticleInstance, PausedStepChangesNothingButPreparesBuffers) {
    System system;
    Emitter* e = plainEmitter(10, 5);
    e->setRenderer(new SpriteRenderer);
    system.addEmitter(e);
    TestInstance instance(&system);
    instance.step(0.5f);
    const Particle before = instance.particleOf(0, 0);
    instance.getRendererBuffers()[0].count = 0;
    instance.step(0);
    EXPECT_FLOAT_EQ(instance.getTime(), 0.5f);
    EXPECT_EQ(instance.particleOf(0, 0).position, before.position);
    EXPECT_EQ(instance.getParticleCount(), 5u);
    EXPECT_GE(instance.getRendererBuffers()[0].capacity, 5u * 144);
}

TEST(ParticleEvents, DeathTriggersABurstOfAnotherEmitter) {
    System system;
    PointEmitter* a = plainEmitter(1, 0.5f);
    PointEmitter* b = plainEmitter(0, 5, 3);
    b->m_triggerOnly = true;
    b->m_inheritVelocity = 2;
    Event* death = new Event(Event::DEATH);
    death->m_target = b;
    a->addEvent(death);
    system.addEmitter(a);
    system.addEmitter(b);
    TestInstance instance(&system);
    instance.velocity = vec3(1, 0, 0);
    instance.step(1); // one particle of a, born at 1 and moved to x = 1 in its first frame
    ASSERT_EQ(instance.particlesOf(0).size(), 1u);
    instance.setEmitting(false);
    instance.step(0.3f);
    instance.step(0.3f); // past its death time at x = 1.6
    EXPECT_EQ(instance.particlesOf(1).size(), 0u);
    instance.update(0.1f);
    ASSERT_EQ(instance.particlesOf(1).size(), 3u);
    EXPECT_TRUE(instance.particlesOf(0).empty());
    const Particle& p = instance.particleOf(1, 0);
    EXPECT_FLOAT_EQ(p.position.x, 1.6f);
    EXPECT_EQ(p.velocity, vec3(2, 0, 0));
}

TEST(ParticleEvents, TimersFireAtTheirPeriodOfAge) {
    struct Case {
        float time;
        bool once;
        int fires;
    };
    for (const Case& c : {Case{0.5f, false, 3}, Case{0.5f, true, 1}, Case{0, false, 0}}) {
        System system;
        PointEmitter* e = plainEmitter(0, 1.7f);
        CountingAffector* counter = new CountingAffector;
        Event* timer = new Event(Event::TIMER);
        timer->m_time = c.time;
        timer->m_once = c.once;
        timer->m_target = counter;
        e->addEvent(timer);
        system.addEmitter(e);
        TestInstance instance(&system);
        instance.step(0.05f);
        instance.burst(); // born at 0.05; ages below stay clear of the multiples of 0.5
        instance.step(0.03f);
        // The counter is no affector of the emitter: only the timer applies it.
        for (int i = 0; i < 40; ++i) instance.step(0.1f);
        EXPECT_EQ(counter->calls, c.fires) << c.time << " " << c.once;
        if (c.fires) { EXPECT_EQ(counter->lastDt, 1.0f); }
        // The system owns the counter: it is reachable as the timer's target.
    }
}

TEST(ParticleEvents, DisablingOneAffectorLeavesTheOthersActing) {
    System system;
    PointEmitter* e = plainEmitter(1, 10);
    CountingAffector* first = new CountingAffector;
    CountingAffector* second = new CountingAffector;
    e->addAffector(first);
    e->addAffector(second);
    Event* spawn = new Event(Event::SPAWN);
    spawn->m_effect = Event::DISABLE;
    spawn->m_target = first;
    e->addEvent(spawn);
    // A disabled event still fires.
    spawn->m_enabled = false;
    system.addEmitter(e);
    TestInstance instance(&system);
    instance.step(1);
    instance.step(0.1f);
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(second->calls, 2);
}

TEST(ParticleEvents, EmitterSwitchesAndSelfTriggeringSpawnsEnd) {
    // A timer aimed at emitter b toggles its emission in this instance.
    System system;
    PointEmitter* a = plainEmitter(0, 10);
    PointEmitter* b = plainEmitter(10, 10);
    Event* timer = new Event(Event::TIMER);
    timer->m_time = 0.5f;
    timer->m_once = true;
    timer->m_effect = Event::DISABLE;
    timer->m_target = b;
    a->addEvent(timer);
    system.addEmitter(a);
    system.addEmitter(b);
    TestInstance instance(&system);
    instance.burst();
    for (int i = 0; i < 10; ++i) instance.step(0.1f);
    EXPECT_FALSE(instance.getEmitterStates()[1].enabled);
    const size_t emitted = instance.particlesOf(1).size();
    instance.step(0.5f);
    EXPECT_EQ(instance.particlesOf(1).size(), emitted);

    // A spawn that bursts its own emitter ends instead of recursing.
    System loop;
    PointEmitter* c = plainEmitter(1, 10, 2);
    Event* spawn = new Event(Event::SPAWN);
    spawn->m_target = c;
    c->addEvent(spawn);
    loop.addEmitter(c);
    TestInstance looping(&loop);
    looping.step(1);
    // Each of the two spawns bursts two more, whose own spawns do not fire again.
    EXPECT_EQ(looping.getParticleCount(), 6u);
}
