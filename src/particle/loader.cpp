/*
 * Turns a script value into a system of emitters, with their renderers, affectors and events.
 * readSystem walks the listed emitters, and createObject builds each object and recurses into its
 * children, so emitters and events can refer to one another. The shared cache maps script values
 * to built objects during the walk. Afterwards readSystem uses it to find objects that nothing has
 * claimed, which it either adds to the system or deletes. Bad input is skipped and recorded, and
 * the rest of the system still loads.
 */
#include "particle/loader.h"

#include "particle/renderer.h"
#include "particle/system.h"

#include <algorithm>
#include <cstdio>

namespace particle {

namespace {
// Indexed by ObjectKind from 0 to 3; SYSTEM_KIND is -1 and must not be used here.
const char* const kindNames[] = {"emitter", "affector", "renderer", "event"};

// Pools beyond this would only come from a broken file; each slot costs a Particle.
constexpr int MAX_POOL = 1 << 20;

const char* typeName(const script::Variable& value) {
    const script::Variable& type = value.get("type");
    return type.isString() ? type.getString() : nullptr;
}

// Accepts an object's members as well as array elements; any other value counts as an empty list.
template<class F> void forEachElement(const script::Variable& list, F f) {
    if (!list.isArray() && !list.isObject()) return;
    for (script::Variable::Member m : list) f(*m.value);
}
} // namespace

System* loadSystem(const script::Variable& system, std::vector<BuildProblem>* problems) {
    registerTypes();
    ObjectCache cache;
    cache.problems = problems;
    return readSystem(cache, system);
}

System* readSystem(ObjectCache& cache, const script::Variable& value) {
    const script::Variable& emitters = value.get("emitters");
    if (!emitters.isTrue()) return nullptr;

    System* system = new System;
    if (value.has("pool")) {
        // A pool beyond the bound, or none at all, is the file's mistake: the
        // default is kept rather than a size the file did not mean
        const script::Variable& pool = value.get("pool");
        // Read as a double so that the range is checked before the cast to int. -1, 1048577 and
        // NaN all fail the test below, while 10.5 passes and is cut to 10.
        const double size = pool.toDouble();
        if (size >= 0 && size <= MAX_POOL)
            system->setPoolSize(static_cast<int>(size));
        else if (cache.problems)
            cache.problems->push_back({value, "", SYSTEM_KIND, false, "pool", pool.toString().c_str()});
    }

    forEachElement(emitters, [&](const script::Variable& element) {
        auto* emitter = static_cast<Emitter*>(createObject(cache, element, EMITTER_KIND, getEmitterTypes()));
        // The same emitter listed twice belongs to the system once.
        if (emitter && !emitter->getOwner()) system->addEmitter(emitter);
    });

    // Targets of events with a target stay reachable; a target-less event named
    // by one of them is kept alive rather than left dangling.
    std::vector<Object*> targets;
    for (const ObjectCache::Entry& e : cache.entries)
        if (e.kind == EVENT_KIND && static_cast<Event*>(e.object)->m_target)
            targets.push_back(static_cast<Event*>(e.object)->m_target);

    for (const ObjectCache::Entry& e : cache.entries) {
        if (e.kind == EMITTER_KIND) {
            auto* emitter = static_cast<Emitter*>(e.object);
            // An emitter without an owner at this point was reached only as an event's target, so
            // it must wait for that event. Marking has to follow the loop over the list: an
            // emitter that is both listed and targeted may be built through the event first, yet
            // must still run by itself.
            if (!emitter->getOwner()) {
                emitter->m_triggerOnly = true;
                system->addEmitter(emitter);
            }
        } else if (e.kind == EVENT_KIND) {
            auto* event = static_cast<Event*>(e.object);
            // readEmitterChildren did not attach an event without a target, so no emitter holds it
            // and it is freed here. The targets were gathered beforehand so that an event another
            // one points to is spared.
            if (!event->m_target && std::find(targets.begin(), targets.end(), event) == targets.end()) delete event;
        }
    }
    // Entries may now point to deleted events, so the cache must not hand them out again.
    cache.entries.clear();
    return system;
}

Object* createObject(ObjectCache& cache, const script::Variable& value, int kind, TypeRegistry& registry) {
    // A missing value is not an error: an emitter without "particle" gets a null renderer and no
    // problem is recorded.
    if (value.isNull()) return nullptr;
    // The kind takes part in the match so an object built as one kind is never
    // handed out as another.
    for (const ObjectCache::Entry& e : cache.entries)
        if (e.kind == kind && e.value == value) return e.object;

    const char* name = typeName(value);
    TypeInfo* type = name ? registry.get(name, nullptr) : nullptr;
    if (!type || !type->factory) {
        printf("Particle error: Undefined %s type '%s'\n", kindNames[kind], name ? name : "");
        if (cache.problems) cache.problems->push_back({value, name ? name : "", kind, false});
        return nullptr;
    }
    Object* object = type->factory();
    // Must come before the children are read. An event may target the emitter that lists it; the
    // second request then finds this entry and returns the object, still being filled, instead of
    // recursing without end.
    cache.entries.push_back({value, object, kind});
    std::vector<std::string> refused;
    // A refused key does not discard the object; the key and its value are only reported.
    applyProperties(*object, type, value, &refused);
    if (cache.problems)
        for (const std::string& key : refused)
            cache.problems->push_back({value, name, kind, false, key,
                                       value.get(script::Path(key.c_str())).toString(3, false, 1000, 0).c_str()});
    if (kind == EMITTER_KIND)
        readEmitterChildren(cache, *static_cast<Emitter*>(object), value);
    else if (kind == EVENT_KIND)
        readEventTarget(cache, *static_cast<Event*>(object), value);
    return object;
}

void readEmitterChildren(ObjectCache& cache, Emitter& emitter, const script::Variable& value) {
    emitter.setRenderer(
        static_cast<RenderData*>(createObject(cache, value.get("particle"), RENDERER_KIND, getRendererTypes())));
    forEachElement(value.get("affectors"), [&](const script::Variable& element) {
        if (Object* a = createObject(cache, element, AFFECTOR_KIND, getAffectorTypes()))
            emitter.addAffector(static_cast<Affector*>(a));
    });
    forEachElement(value.get("events"), [&](const script::Variable& element) {
        auto* event = static_cast<Event*>(createObject(cache, element, EVENT_KIND, getEventTypes()));
        // Events without a target are left out here; readSystem decides later whether to delete
        // them.
        if (event && event->m_target) emitter.addEvent(event);
    });
}

// The target's type name alone decides its kind. The registries are tried in the order emitter,
// event, affector, so a name present in two of them resolves to the earlier one.
void readEventTarget(ObjectCache& cache, Event& event, const script::Variable& value) {
    const script::Variable& target = value.get("target");
    const char* name = typeName(target);
    if (name) {
        if (getEmitterTypes().contains(name))
            event.m_target = createObject(cache, target, EMITTER_KIND, getEmitterTypes());
        else if (getEventTypes().contains(name))
            event.m_target = createObject(cache, target, EVENT_KIND, getEventTypes());
        else if (getAffectorTypes().contains(name))
            event.m_target = createObject(cache, target, AFFECTOR_KIND, getAffectorTypes());
    }
    // Reached for an absent or unknown type name and also when createObject failed.
    if (!event.m_target) {
        printf("Particle Error: Event has no target\n");
        if (cache.problems) cache.problems->push_back({value, name ? name : "", EVENT_KIND, true});
    }
}

} // namespace particle
