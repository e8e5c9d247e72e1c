/*
 * Declares the parts of a particle effect and what runs it. A System owns Emitters, and through
 * them the renderers, Affectors and Events; it keeps no state of a running effect, so several
 * Instances can share one. An Instance keeps the particle pool, and for each emitter a list of
 * pool indices. Threads record events and deaths during updateParticles, and the next update acts
 * on them.
 */
#pragma once

// Particle systems (shared descriptions of effects) and the instances that run them.

#include "maths.h"
#include "particle/object.h"
#include "particle/value.h"

#include <cstdint>
#include <vector>

namespace particle {

class Instance;
class Manager;
class RenderData;
class System;

struct Particle {
    vec3 position = vec3(0, 0, 0);
    vec3 velocity = vec3(0, 0, 0);
    vec3 scale = vec3(1, 1, 1);
    Quaternion orientation;
    float birth = 0; // a slot is free while this is 0
    // On the instance's clock, like birth; the particle is due for removal once the clock is past
    // it.
    float death = 0;
    float mass = 1;
    uint32_t colour = 0xffffffffu;
    // Tested against the m_index of each affector, and changed by events whose target is an
    // affector or event.
    uint32_t affectorMask = 0xffffffffu;
};

// Ties a moment in a particle's life to an effect on a target. Spawn events fire at once, Timer
// and Death events during the next update.
class Event : public Object {
public:
    // The values index Emitter::m_eventsByKind, so a new kind must stay below EVENT_KINDS.
    enum Kind { SPAWN = 0, DEATH = 1, TIMER = 4 };
    enum Effect { TRIGGER = 0, ENABLE = 1, DISABLE = 2, TOGGLE = 3 };
    explicit Event(int kind) : m_kind(kind) {}

    static TypeRegistry& registry() { return getEventTypes(); }

    // System's destructor follows this pointer and deletes a target the system does not list, so
    // such a target must not be deleted elsewhere.
    Object* m_target = nullptr;
    int m_effect = TRIGGER;
    // Period of a Timer event, in the units of dt.
    float m_time = 1.0f;
    bool m_once = false;
    bool m_enabled = true;
    int m_kind;
};

class Affector : public Object {
public:
    // An event has no time step of its own, so the affector acts as if dt were 1.
    void trigger(Instance& instance, Particle& particle) override { apply(instance, particle, 1.0f); }
    // Called from the threads of updateParticles, so an override should change just the given
    // particle and keep no state of its own between calls without guarding it.
    virtual void apply(Instance& instance, Particle& particle, float dt) = 0;

    static TypeRegistry& registry() { return getAffectorTypes(); }

    bool m_enabled = true;
};

class Emitter : public Object {
public:
    static constexpr int EVENT_KINDS = 5;

    Emitter() = default;
    ~Emitter() override = default;
    void trigger(Instance& instance, Particle& source) override;
    // Places and adjusts a particle that spawnParticle has already filled in. The particle may be
    // the scratch one, so its address is not to be kept.
    virtual void initParticle(Particle& particle, const Matrix& transform, float t) = 0;

    static TypeRegistry& registry() { return getEmitterTypes(); }

    void setRenderer(RenderData* renderer);
    RenderData* getRenderer() const { return m_renderer; }
    void addAffector(Affector* affector);
    void addEvent(Event* event);
    void removeAffector(Affector* affector);
    void removeEvent(Event* event);
    void updateMask();
    const std::vector<Affector*>& getAffectors() const { return m_affectors; }
    const std::vector<Event*>& getEvents() const { return m_events; }
    uint32_t getParticleMask() const { return m_particleMask; }

    void emit(Instance& instance, float dt);
    Particle* spawnParticle(Instance& instance, const vec3& position, const Quaternion& orientation,
                            const vec3& velocity, float t, float timeOffset);
    void processParticles(int thread, int threadCount, Instance& instance, float dt);
    void fireEvent(Instance& instance, Event* event, Particle& particle);
    void queueEvent(Instance& instance, int thread, Event* event, Particle& particle);

    // Such an emitter spawns through events; emit and burst pass it over.
    bool m_triggerOnly = false;
    // The enabled state that reset and clear give the emitter in an instance.
    bool m_start = true;
    // The most particles of this emitter alive in one instance; further spawns get the scratch
    // particle.
    int m_limit = 1000;
    float m_inheritVelocity = 1.0f;
    // Particles per step of m_rate, and per burst when triggered.
    int m_count = 1;
    Value m_rate = Value(10);
    Value m_scale = Value(1);
    Value m_life = Value(1);
    Value m_mass = Value(1);
    Gradient m_colour;

protected:
    // The most spawns one emission or burst makes: a pool's worth, at least 64
    static int spawnBudget(const Instance& instance);

    std::vector<Affector*> m_affectors;
    std::vector<Event*> m_events;
    // The same pointers as in m_events, sorted by kind, so that processParticles can go through
    // the timers alone.
    std::vector<Event*> m_eventsByKind[EVENT_KINDS];
    uint32_t m_particleMask = 0;
    RenderData* m_renderer = nullptr;
    friend class System;
    friend class Instance;
};

class System : public Object {
public:
    System() = default;
    // Owns its emitters and everything they reference (renderers, affectors,
    // events), which several emitters of one system may share.
    ~System() override;

    void setPoolSize(int size);
    int getPoolSize() const { return m_poolSize; }
    const std::vector<Emitter*>& getEmitters() const { return m_emitters; }
    const std::vector<RenderData*>& getRenderers() const { return m_renderers; }

    void addEmitter(Emitter* emitter);
    void addRenderer(RenderData* renderer);
    void removeRenderer(RenderData* renderer);
    // The emitter goes back to the caller, and the emitters behind it move down one index.
    void removeEmitter(Emitter* emitter);
    // Gives an affector or event its own selection bit, once.
    void assignMask(Object* object);

private:
    std::vector<Emitter*> m_emitters;
    std::vector<RenderData*> m_renderers;
    int m_poolSize = 500;
    // Counts up and is not lowered when an affector is removed, so a bit is not handed out twice.
    int m_masksAssigned = 0;
};

class Instance {
public:
    struct EmitterState {
        Emitter* emitter = nullptr;
        // Time not yet turned into particles, below one step after a normal emit.
        float accumulator = 0;
        bool enabled = false;
        // Indices into the pool, in no fixed order, since a removal moves the last entry into the
        // gap.
        std::vector<uint32_t> particles;
    };
    struct RendererBuffer {
        RenderData* renderer = nullptr;
        uint8_t* storage = nullptr;
        uint64_t count = 0;
        size_t capacity = 0;
        // One write position per thread.
        uint8_t** cursors = nullptr;
        void* drawData = nullptr; // belongs to the derived class
    };
    // Points into the pool, so it is valid until the pool is resized.
    struct EventRecord {
        Event* event;
        Emitter* emitter;
        Particle* particle;
    };
    struct DeathRecord {
        Emitter* emitter;
        Particle* particle;
        // Position in the emitter's particle list, not in the pool; it may be out of date when
        // read, so update checks it.
        uint32_t position;
    };

    explicit Instance(System* system) : m_system(system) {}
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    virtual ~Instance();
    // Must run before the first update, as it creates the pool, the emitter states and the
    // buffers.
    virtual void reset();
    virtual void createRenderer(RenderData*) {}
    virtual Matrix getTransform() const = 0;
    virtual vec3 getVelocity() const { return vec3(0, 0, 0); }
    virtual void updateBuffers() = 0;

    void update(float dt);
    void updateParticles(int thread, int threadCount, const Matrix& view, float dt);
    Particle* allocParticle(Emitter* emitter);
    void freeParticle(Particle& particle);
    void setThreadCount(int count);
    void setEmitting(bool emitting) { m_emitting = emitting; }
    bool isEmitting() const { return m_emitting; }
    void burst();
    void clear();
    void translate(const vec3& offset);
    uint64_t getParticleCount() const { return m_liveCount; }
    float getTime() const { return m_time; }
    System* getSystem() const { return m_system; }
    int getThreadCount() const { return m_threadCount; }

    std::vector<EmitterState>& getEmitterStates() { return m_emitterStates; }
    std::vector<RendererBuffer>& getRendererBuffers() { return m_buffers; }
    // Resizing the pool from outside would leave the indices and records pointing at the wrong
    // slots.
    std::vector<Particle>& getPool() { return m_pool; }
    std::vector<EventRecord>& getEventList(int thread) { return m_eventLists[thread]; }
    std::vector<DeathRecord>& getDeathList(int thread) { return m_deathLists[thread]; }

    static Particle& scratchParticle();

    Manager* m_manager = nullptr;

private:
    friend class Emitter;
    void freeBuffers();

    System* m_system;
    // Equals the total length of the emitters' particle lists.
    uint64_t m_liveCount = 0;
    uint64_t m_ringCursor = 0;
    float m_time = 0;
    bool m_emitting = false;
    std::vector<RendererBuffer> m_buffers;
    std::vector<EmitterState> m_emitterStates;
    std::vector<Particle> m_pool;
    // Indexed by thread, so that each thread appends without a lock.
    std::vector<std::vector<EventRecord>> m_eventLists;
    std::vector<std::vector<DeathRecord>> m_deathLists;
    int m_threadCount = 0;
    // Emitters whose Spawn events are firing right now; a chain that comes back
    // to one of them is cut there, so a self-triggering spawn cannot recurse forever.
    static constexpr int MAX_SPAWN_CHAIN = 16;
    const Emitter* m_spawnChain[MAX_SPAWN_CHAIN] = {};
    int m_spawnDepth = 0;
};

} // namespace particle
