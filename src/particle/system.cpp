/*
 * Runs particle effects: a System holds the description, an Instance the pool and state of one
 * running copy. In each frame Instance::update comes first: it advances the clock, emits, handles
 * the events and deaths that the last pass recorded and prepares the vertex buffers.
 * Instance::updateParticles then moves the particles and fills the buffers, once per thread,
 * noting events and deaths in lists of that thread's own. The m_index of an emitter or renderer is
 * its position in the System and also in the Instance's state, so after a change to the System an
 * Instance needs reset before its next update.
 */
#include "particle/system.h"

#include "particle/manager.h"
#include "particle/renderer.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace particle {

// ---------------------------------------------------------------------------
// System

System::~System() {
    // Renderers, affectors and events may be shared by several emitters:
    // collect each once before deleting.
    std::unordered_set<Object*> shared;
    for (Emitter* e : m_emitters) {
        if (e->m_renderer) shared.insert(e->m_renderer);
        for (Affector* a : e->m_affectors) shared.insert(a);
        for (Event* ev : e->m_events) shared.insert(ev);
    }
    for (RenderData* r : m_renderers) shared.insert(r);
    // Affectors and events reachable only as event targets belong here too.
    std::vector<Event*> pending;
    for (Object* o : shared)
        if (Event* ev = dynamic_cast<Event*>(o)) pending.push_back(ev);
    while (!pending.empty()) {
        Object* target = pending.back()->m_target;
        pending.pop_back();
        // Targets owned by this system are deleted through its own lists. A failed insert means
        // the target was seen before, which ends the walk when events target each other in a
        // circle.
        if (!target || target->m_owner == this || !shared.insert(target).second) continue;
        if (Event* ev = dynamic_cast<Event*>(target)) pending.push_back(ev);
    }
    // Emitters are deleted through m_emitters, so none may stay in the set as well.
    for (Emitter* e : m_emitters) shared.erase(e);
    for (Emitter* e : m_emitters) delete e;
    for (Object* o : shared) delete o;
}

// An instance sizes its pool in reset, so a new size has no effect on it until then.
void System::setPoolSize(int size) { m_poolSize = size; }

void System::assignMask(Object* object) {
    // Bit 31 marks a mask; bits 0-30 give up to 31 affectors and events a bit
    // of their own, so switching one off leaves the others acting. Past that
    // they keep the all-bits mask.
    if (object->m_index != -1 || m_masksAssigned >= 31) return;
    // The first object gets 0x80000001, the second 0x80000002. As an int both are negative, which
    // is how fireEvent tells a mask from an emitter's position.
    object->m_index = static_cast<int>(0x80000000u | (1u << m_masksAssigned++));
}

void System::addEmitter(Emitter* emitter) {
    assert(!emitter->m_owner && "emitter already belongs to a system");
    emitter->m_index = static_cast<int>(m_emitters.size());
    emitter->m_owner = this;
    m_emitters.push_back(emitter);
    // Masks come before updateMask, since an index still at -1 would set every bit of the
    // emitter's mask.
    for (Affector* a : emitter->m_affectors) assignMask(a);
    for (Event* e : emitter->m_events) assignMask(e);
    emitter->updateMask();
    if (emitter->m_renderer && emitter->m_renderer->m_index < 0) addRenderer(emitter->m_renderer);
}

void System::addRenderer(RenderData* renderer) {
    assert((!renderer->m_owner || renderer->m_owner == this) && "renderer belongs to another system");
    if (renderer->m_owner == this) return;
    renderer->m_index = static_cast<int>(m_renderers.size());
    renderer->m_owner = this;
    m_renderers.push_back(renderer);
}

// Does nothing while an emitter of this system still uses the renderer, so callers detach the
// emitter first. A removed renderer has no owner and is no longer deleted with the system.
void System::removeRenderer(RenderData* renderer) {
    assert(renderer->m_owner == this);
    for (Emitter* e : m_emitters)
        if (e->m_renderer == renderer) return;
    m_renderers.erase(std::remove(m_renderers.begin(), m_renderers.end(), renderer), m_renderers.end());
    // Closes the gap, so that each index matches its position again.
    for (size_t i = 0; i < m_renderers.size(); ++i) m_renderers[i]->m_index = static_cast<int>(i);
    renderer->m_index = -1;
    renderer->m_owner = nullptr;
}

void System::removeEmitter(Emitter* emitter) {
    assert(emitter->m_owner == this);
    m_emitters.erase(std::remove(m_emitters.begin(), m_emitters.end(), emitter), m_emitters.end());
    for (size_t i = 0; i < m_emitters.size(); ++i) m_emitters[i]->m_index = static_cast<int>(i);
    emitter->m_index = -1;
    emitter->m_owner = nullptr;
    // The emitter has left the list by now, so removeRenderer sees just the other users.
    if (emitter->m_renderer && emitter->m_renderer->m_owner == this) removeRenderer(emitter->m_renderer);
}

// ---------------------------------------------------------------------------
// Emitter

void Emitter::setRenderer(RenderData* renderer) {
    if (renderer == m_renderer) return;
    if (m_owner) {
        RenderData* old = m_renderer;
        // Cleared first, as removeRenderer would otherwise find this emitter still using the old
        // renderer and keep it.
        m_renderer = nullptr;
        if (old && old->m_owner == m_owner) m_owner->removeRenderer(old);
        if (renderer) m_owner->addRenderer(renderer);
    }
    m_renderer = renderer;
}

void Emitter::addAffector(Affector* affector) {
    m_affectors.push_back(affector);
    if (m_owner) m_owner->assignMask(affector);
    updateMask();
}

void Emitter::addEvent(Event* event) {
    m_events.push_back(event);
    // An event of a kind outside the table stays in m_events alone, while firing goes by the lists
    // per kind.
    if (event->m_kind >= 0 && event->m_kind < EVENT_KINDS) m_eventsByKind[event->m_kind].push_back(event);
    if (m_owner) m_owner->assignMask(event);
    updateMask();
}

void Emitter::removeAffector(Affector* affector) {
    m_affectors.erase(std::remove(m_affectors.begin(), m_affectors.end(), affector), m_affectors.end());
}

void Emitter::removeEvent(Event* event) {
    m_events.erase(std::remove(m_events.begin(), m_events.end(), event), m_events.end());
    for (std::vector<Event*>& list : m_eventsByKind)
        list.erase(std::remove(list.begin(), list.end(), event), list.end());
}

void Emitter::updateMask() {
    uint32_t mask = 0;
    for (Affector* a : m_affectors)
        if (a->m_enabled) mask |= static_cast<uint32_t>(a->m_index);
    for (Event* e : m_events)
        if (e->m_enabled) mask |= static_cast<uint32_t>(e->m_index);
    // Particles copy this mask when they spawn, so a new value does not reach those already alive.
    m_particleMask = mask;
}

void Emitter::emit(Instance& instance, float dt) {
    assert(m_index >= 0 && m_index < static_cast<int>(instance.m_emitterStates.size()));
    Instance::EmitterState& state = instance.m_emitterStates[m_index];
    state.accumulator += dt;
    const float rate = m_rate.evaluate(instance.m_time);
    // Leaves the time banked in the accumulator. The negated test stops a NaN rate too.
    if (!(rate > 0)) return;
    // Time banked while the rate was zero, or a huge count, can ask for
    // millions of spawns; past a pool's worth every further one is lost anyway.
    int budget = spawnBudget(instance);
    // Whole steps are spent and the rest is carried over: 0.25 banked at a rate of 10 gives 2
    // steps and leaves 0.05 for the next call.
    const float steps = std::floor(state.accumulator * rate);
    int n = 0;
    if (steps < budget) {
        n = static_cast<int>(steps);
        state.accumulator -= steps / rate;
    } else if (steps >= budget) {
        // A rate beyond a float (a curve or line that grew without bound)
        // would leave a time of NaN; what it asks for is a pool's worth now.
        n = budget;
        state.accumulator = std::isfinite(steps) ? state.accumulator - steps / rate : 0.0f;
        if (!(state.accumulator >= 0)) state.accumulator = 0;
    } else {
        state.accumulator = 0; // no time (0 times an infinite rate)
        return;
    }
    if (n <= 0) return;
    const Matrix transform = instance.getTransform();
    const vec3 position = transform.getTranslation();
    const Quaternion orientation(transform);
    const vec3 velocity = instance.getVelocity();
    const float t = instance.m_time;
    // The budget counts particles across both loops: 200 steps of 5 with a budget of 500 stop
    // after 100 steps. Step i is dated i / rate back, so at rate 10 the third step is born 0.2
    // before now, which spreads the ages of one call's particles evenly.
    for (int i = 0; i < n && budget > 0; ++i)
        for (int c = 0; c < m_count && budget > 0; ++c, --budget)
            spawnParticle(instance, position, orientation, velocity, t, -i / rate);
}

int Emitter::spawnBudget(const Instance& instance) {
    // A pool of 500 gives 500, one of 10 gives 64.
    return static_cast<int>(std::max<size_t>(instance.m_pool.size(), 64));
}

// Returns a particle even when the pool or the emitter's limit refuses one: the scratch particle
// then takes the writes, and Spawn events still fire. The values are evaluated at t, which is the
// instance's clock in emit and the source's age in trigger; timeOffset shifts the birth and with
// it the death.
Particle* Emitter::spawnParticle(Instance& instance, const vec3& position, const Quaternion& orientation,
                                 const vec3& velocity, float t, float timeOffset) {
    Particle* p = instance.allocParticle(this);
    p->position = position;
    p->orientation = orientation;
    p->velocity = velocity * m_inheritVelocity;
    const float s = m_scale.evaluate(t);
    p->scale = vec3(s, s, s);
    p->birth = instance.m_time + timeOffset;
    // A birth time of exactly 0 would mark a listed slot as free.
    if (p->birth == 0) p->birth = FLT_MIN;
    p->death = p->birth + m_life.evaluate(t);
    p->mass = m_mass.evaluate(t);
    p->colour = m_colour.evaluate(t);
    p->affectorMask = m_particleMask;
    // Runs after the common fields are set, so a derived emitter can build on them or replace
    // them.
    initParticle(*p, instance.getTransform(), t);

    const std::vector<Event*>& spawnEvents = m_eventsByKind[Event::SPAWN];
    if (spawnEvents.empty()) return p;
    // If A's Spawn event triggers B and B's triggers A, the chain holds A and B when A spawns
    // again. That last particle is still made, but fires nothing.
    for (int i = 0; i < instance.m_spawnDepth; ++i)
        if (instance.m_spawnChain[i] == this) return p;
    if (instance.m_spawnDepth >= Instance::MAX_SPAWN_CHAIN) return p;
    instance.m_spawnChain[instance.m_spawnDepth++] = this;
    for (Event* e : spawnEvents) fireEvent(instance, e, *p);
    --instance.m_spawnDepth;
    return p;
}

void Emitter::trigger(Instance& instance, Particle& source) {
    // Copy first: the source may be a slot that this burst's spawns rewrite.
    const Particle src = source;
    // The age of the source picks the point on the curves; burst dates its source now and so gets
    // 0.
    const float t = instance.m_time - src.birth;
    const int n = std::min(m_count, spawnBudget(instance));
    for (int c = 0; c < n; ++c) spawnParticle(instance, src.position, src.orientation, src.velocity, t, 0);
}

void Emitter::processParticles(int thread, int threadCount, Instance& instance, float dt) {
    const Instance::EmitterState& state = instance.m_emitterStates[m_index];
    const std::vector<uint32_t>& list = state.particles;
    const std::vector<Event*>& timers = m_eventsByKind[Event::TIMER];
    const float now = instance.m_time;
    // Threads take turns through the list: of 4 threads, thread 1 handles entries 1, 5, 9 and so
    // on. No particle is shared between threads, and the list itself must not change during the
    // pass.
    for (size_t k = thread; k < list.size(); k += threadCount) {
        Particle& p = instance.m_pool[list[k]];
        for (Affector* a : m_affectors)
            if (static_cast<uint32_t>(a->m_index) & p.affectorMask) a->apply(instance, p, dt);
        p.position += p.velocity * dt;
        // The dead particle stays listed until update removes it, so the entries counted for the
        // vertex buffers still match. The position k lets update find it without a search.
        if (now > p.death) instance.m_deathLists[thread].push_back({this, &p, static_cast<uint32_t>(k)});
        for (Event* e : timers) {
            const float period = e->m_time;
            float age = now - p.birth;
            // Folds the age into the current period: with period 1, an age of 2.95 becomes 0.95,
            // and a dt of 0.1 then crosses the end and fires. With m_once the age is not folded,
            // so just the first crossing counts. One call queues a timer at most once, however
            // many periods dt spans.
            if (!e->m_once) age -= period * std::floor(age / period);
            if (age < period && age + dt >= period) queueEvent(instance, thread, e, p);
        }
    }
}

// Records the event for update to fire, because effects such as spawning change lists that other
// threads are reading.
void Emitter::queueEvent(Instance& instance, int thread, Event* event, Particle& particle) {
    instance.m_eventLists[thread].push_back({event, this, &particle});
}

void Emitter::fireEvent(Instance& instance, Event* event, Particle& particle) {
    Object* target = event->m_target;
    if (!target) return;
    const int index = target->m_index;
    // A target emitter added since the last reset has no state here yet, so the event is dropped.
    if (index >= static_cast<int>(instance.m_emitterStates.size())) return;
    switch (event->m_effect) {
    case Event::TRIGGER:
        target->trigger(instance, particle);
        break;
    case Event::ENABLE:
        // A negative index is a mask and changes this one particle; otherwise the index names an
        // emitter, which is switched for the whole instance.
        if (index < 0)
            particle.affectorMask |= static_cast<uint32_t>(index);
        else
            instance.m_emitterStates[index].enabled = true;
        break;
    case Event::DISABLE:
        if (index < 0)
            particle.affectorMask &= ~static_cast<uint32_t>(index);
        else
            instance.m_emitterStates[index].enabled = false;
        break;
    case Event::TOGGLE:
        if (index < 0)
            particle.affectorMask ^= static_cast<uint32_t>(index);
        else
            instance.m_emitterStates[index].enabled = !instance.m_emitterStates[index].enabled;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Instance

Particle& Instance::scratchParticle() {
    // One particle serves all instances as a sink for refused spawns, so its contents last just
    // until the next one.
    static Particle scratch;
    return scratch;
}

Instance::~Instance() {
    if (m_manager) m_manager->removeInstance(this);
    freeBuffers();
}

void Instance::freeBuffers() {
    for (RendererBuffer& b : m_buffers) {
        std::free(b.storage);
        delete[] b.cursors;
    }
    m_buffers.clear();
}

void Instance::reset() {
    if (!m_system) return;
    const int poolSize = std::max(0, m_system->getPoolSize());
    m_pool.resize(static_cast<size_t>(poolSize));
    // With nothing alive every birth is already 0, and slots added by resize start at 0, so the
    // sweep can be skipped.
    if (m_liveCount != 0)
        for (Particle& p : m_pool) p.birth = 0;
    m_liveCount = 0;
    m_ringCursor = 0;

    const std::vector<Emitter*>& emitters = m_system->getEmitters();
    m_emitterStates.clear();
    m_emitterStates.resize(emitters.size());
    for (size_t i = 0; i < emitters.size(); ++i) {
        assert(emitters[i]->m_index >= 0);
        m_emitterStates[i].emitter = emitters[i];
        m_emitterStates[i].enabled = emitters[i]->m_start;
    }

    freeBuffers();
    // Built in the order of the system's renderers, so that a renderer's m_index finds its buffer.
    for (RenderData* r : m_system->getRenderers()) {
        RendererBuffer b;
        b.renderer = r;
        if (m_threadCount) b.cursors = new uint8_t*[m_threadCount]();
        m_buffers.push_back(b);
    }
    // The records point into the pool, which resize may have moved.
    for (auto& list : m_eventLists) list.clear();
    for (auto& list : m_deathLists) list.clear();
}

void Instance::setThreadCount(int count) {
    if (count == m_threadCount) return;
    // Pending records are dropped. Dead particles are still listed and get recorded again by the
    // next pass; queued timer events are not.
    m_eventLists.assign(count, {});
    m_deathLists.assign(count, {});
    for (RendererBuffer& b : m_buffers) {
        delete[] b.cursors;
        b.cursors = count ? new uint8_t*[count]() : nullptr;
    }
    m_threadCount = count;
}

Particle* Instance::allocParticle(Emitter* emitter) {
    const uint64_t size = m_pool.size();
    // Also keeps an empty pool from reaching the modulo below.
    if (m_liveCount >= size) return &scratchParticle();
    EmitterState& state = m_emitterStates[emitter->m_index];
    if (static_cast<int64_t>(state.particles.size()) >= emitter->m_limit) return &scratchParticle();
    // Tries a single slot per call. If that one is taken the spawn is refused, even with free
    // slots elsewhere, but the cursor has moved on and the next call tries the next slot.
    m_ringCursor = (m_ringCursor + 1) % size;
    Particle& p = m_pool[m_ringCursor];
    if (p.birth != 0) return &scratchParticle();
    state.particles.push_back(static_cast<uint32_t>(m_ringCursor));
    ++m_liveCount;
    return &p;
}

// Marks the slot as free but leaves its index in the emitter's list; the caller must take it out,
// or the slot could be listed twice after reuse.
void Instance::freeParticle(Particle& particle) {
    particle.death = 0;
    particle.birth = 0;
    --m_liveCount;
}

void Instance::update(float dt) {
    // A paused frame keeps the last counts and all pending records, and just prepares the buffers
    // for another fill.
    if (dt == 0) {
        for (RendererBuffer& b : m_buffers) b.renderer->prepareBuffer(*this, b.count, m_threadCount);
        return;
    }
    m_time += dt;
    if (m_emitting)
        for (EmitterState& s : m_emitterStates)
            if (s.enabled && !s.emitter->m_triggerOnly) s.emitter->emit(*this, dt);

    for (int t = 0; t < m_threadCount; ++t) {
        // Firing may spawn into this same list's emitter states, never into the list itself.
        std::vector<EventRecord>& events = m_eventLists[t];
        // Events go before this thread's deaths, while the particles they point to still hold
        // their slots.
        for (size_t i = 0; i < events.size(); ++i)
            events[i].emitter->fireEvent(*this, events[i].event, *events[i].particle);
        events.clear();

        for (const DeathRecord& d : m_deathLists[t]) {
            std::vector<uint32_t>& list = m_emitterStates[d.emitter->m_index].particles;
            // The entry at the recorded position must still be the dead particle:
            // an earlier removal may have moved another one there.
            if (d.position >= list.size() || &m_pool[list[d.position]] != d.particle) continue;
            for (Event* e : d.emitter->m_eventsByKind[Event::DEATH]) d.emitter->fireEvent(*this, e, *d.particle);
            // The Death events may have spawned into this emitter's list; look again.
            if (d.position >= list.size() || &m_pool[list[d.position]] != d.particle) continue;
            freeParticle(*d.particle);
            // The last entry fills the gap. With A, B, C listed and A and C dead, removing A puts
            // C at position 0, so C's record for position 2 no longer fits and is skipped; C is
            // recorded again in the next pass.
            list[d.position] = list.back();
            list.pop_back();
        }
        m_deathLists[t].clear();
    }

    // Counted after the deaths and spawns above, as the threads write one record per listed
    // particle. Emitters sharing a renderer add up in one buffer.
    for (RendererBuffer& b : m_buffers) b.count = 0;
    for (EmitterState& s : m_emitterStates)
        if (RenderData* r = s.emitter->m_renderer) m_buffers[r->m_index].count += s.particles.size();
    for (RendererBuffer& b : m_buffers) b.renderer->prepareBuffer(*this, b.count, m_threadCount);
}

void Instance::updateParticles(int thread, int threadCount, const Matrix& view, float dt) {
    if (!m_system) return;
    const std::vector<Emitter*>& emitters = m_system->getEmitters();
    // Without time to advance the particles stay put, but their vertices are still written, since
    // the view may have changed.
    if (dt > 0)
        for (Emitter* e : emitters) e->processParticles(thread, threadCount, *this, dt);
    for (Emitter* e : emitters)
        if (e->m_renderer) e->m_renderer->fill(thread, threadCount, *this, e->m_index, view);
}

void Instance::burst() {
    if (!m_emitting || !m_system) return;
    const Matrix transform = getTransform();
    Particle source;
    source.position = transform.getTranslation();
    source.orientation = Quaternion(transform);
    source.velocity = getVelocity();
    source.birth = m_time;
    // Goes by m_triggerOnly alone, so emitters that an event has switched off burst too.
    for (Emitter* e : m_system->getEmitters())
        if (!e->m_triggerOnly) e->trigger(*this, source);
}

void Instance::clear() {
    m_time = 0;
    // The records must go before the particles they point to are freed. No Death events fire for
    // particles removed this way.
    for (auto& list : m_eventLists) list.clear();
    for (auto& list : m_deathLists) list.clear();
    for (EmitterState& s : m_emitterStates) {
        s.enabled = s.emitter->m_start;
        for (uint32_t i : s.particles) freeParticle(m_pool[i]);
        s.particles.clear();
    }
}

void Instance::translate(const vec3& offset) {
    for (EmitterState& s : m_emitterStates)
        for (uint32_t i : s.particles) m_pool[i].position += offset;
}

} // namespace particle
