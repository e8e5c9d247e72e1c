#pragma once

#include "particle/affectors.h"
#include "particle/emitters.h"
#include "particle/renderer.h"

// An effect placed by a plain matrix, its buffers left where the renderers wrote them.
class TestInstance : public particle::Instance {
public:
    explicit TestInstance(particle::System* system, int threads = 1) : Instance(system) {
        setThreadCount(threads);
        reset();
        setEmitting(true);
    }
    Matrix getTransform() const override { return transform; }
    vec3 getVelocity() const override { return velocity; }
    void updateBuffers() override {}

    // One frame as the manager runs it, on one thread.
    void step(float dt) {
        update(dt);
        for (int t = 0; t < getThreadCount(); ++t) updateParticles(t, getThreadCount(), view, dt);
    }
    std::vector<uint32_t>& particlesOf(int emitter) { return getEmitterStates()[emitter].particles; }
    particle::Particle& particleOf(int emitter, size_t k) { return getPool()[particlesOf(emitter)[k]]; }

    Matrix transform;
    Matrix view;
    vec3 velocity;
};

// Emits at a fixed point without randomness.
inline particle::PointEmitter* plainEmitter(float rate, float life, int count = 1) {
    auto* e = new particle::PointEmitter;
    e->m_rate = particle::Value(rate);
    e->m_life = particle::Value(life);
    e->m_count = count;
    return e;
}

// Counts its applications and the time steps it was given.
class CountingAffector : public particle::Affector {
public:
    void apply(particle::Instance&, particle::Particle&, float dt) override {
        ++calls;
        lastDt = dt;
    }
    int calls = 0;
    float lastDt = 0;
};
