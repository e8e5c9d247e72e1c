#pragma once

// Builds a particle system from the script value that describes it.

#include "particle/object.h"
#include "script/variable.h"

#include <vector>

namespace particle {

class Emitter;
class Event;
class System;

enum ObjectKind { EMITTER_KIND = 0, AFFECTOR_KIND = 1, RENDERER_KIND = 2, EVENT_KIND = 3 };

// The objects built during one loadSystem call, keyed by the script value
// they came from, so one script object yields one particle object.
struct ObjectCache {
    struct Entry {
        script::Variable value;
        Object* object;
        int kind;
    };
    std::vector<Entry> entries;
};

// The caller owns the returned system; null when the value lists no emitters.
System* loadSystem(const script::Variable& system);
System* readSystem(ObjectCache& cache, const script::Variable& system);
Object* createObject(ObjectCache& cache, const script::Variable& value, int kind, TypeRegistry& registry);
void readEmitterChildren(ObjectCache& cache, Emitter& emitter, const script::Variable& value);
void readEventTarget(ObjectCache& cache, Event& event, const script::Variable& value);

} // namespace particle
