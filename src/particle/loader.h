#pragma once

// Builds a particle system from the script value that describes it.

#include "particle/object.h"
#include "script/variable.h"

#include <string>
#include <vector>

namespace particle {

class Emitter;
class Event;
class System;

enum ObjectKind { SYSTEM_KIND = -1, EMITTER_KIND = 0, AFFECTOR_KIND = 1, RENDERER_KIND = 2, EVENT_KIND = 3 };

// A value the builder had to skip, kept so that a caller holding the source
// text can point the writer at it.
struct BuildProblem {
    script::Variable value;             // the object that was skipped
    std::string type;                   // the type name it gave (of its target, for an event without one)
    int kind;                           // SYSTEM_KIND for the system's own keys
    bool noTarget;                      // an event whose target could not be made
    std::string key = std::string();    // a key whose number was refused; the object itself was built
    std::string number = std::string(); // that key's value as the script gave it
};

// The objects built during one loadSystem call, keyed by the script value
// they came from, so one script object yields one particle object.
struct ObjectCache {
    struct Entry {
        script::Variable value;
        Object* object;
        int kind;
    };
    std::vector<Entry> entries;
    std::vector<BuildProblem>* problems = nullptr;
};

// The caller owns the returned system; null when the value lists no emitters.
// Skipped values are appended to problems when it is given.
System* loadSystem(const script::Variable& system, std::vector<BuildProblem>* problems = nullptr);
System* readSystem(ObjectCache& cache, const script::Variable& system);
Object* createObject(ObjectCache& cache, const script::Variable& value, int kind, TypeRegistry& registry);
void readEmitterChildren(ObjectCache& cache, Emitter& emitter, const script::Variable& value);
void readEventTarget(ObjectCache& cache, Event& event, const script::Variable& value);

} // namespace particle
