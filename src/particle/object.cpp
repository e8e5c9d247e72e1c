/*
 * Carries script values into the members of particle objects and back, driven by a table of keys
 * for each type. registerTypes fills four registries (emitters, affectors, renderers, events) with
 * records that hold bound properties, a parent and usually a factory. applyProperties walks a
 * record and its parents, finds each key in the script value, checks its numbers and calls the
 * setter, which ends in a convert overload or readEnum, or in a resource's own set function. The
 * registries have no lock, and lookups find these types only after registerTypes has run.
 */
#include "particle/object.h"

#include "particle/affectors.h"
#include "particle/emitters.h"
#include "particle/renderer.h"
#include "xml/numbers.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace particle {

void Object::trigger(Instance&, Particle&) {}

namespace {
// Owns the type records until static destruction, so no TypeInfo pointer may be used after that.
// The event base sits in none of the maps and needs its own delete.
struct Registries {
    TypeRegistry emitters{8}, affectors{8}, renderers{8}, events{8};
    TypeInfo* eventBase = nullptr;
    ~Registries() {
        for (TypeRegistry* map : {&emitters, &affectors, &renderers, &events})
            for (auto& node : *map) delete node.value;
        delete eventBase;
    }
};
Registries& registries() {
    // Built on the first call, so the maps exist however early another static initialiser asks for
    // them.
    static Registries r;
    return r;
}
} // namespace

TypeRegistry& getEmitterTypes() { return registries().emitters; }
TypeRegistry& getAffectorTypes() { return registries().affectors; }
TypeRegistry& getRendererTypes() { return registries().renderers; }
TypeRegistry& getEventTypes() { return registries().events; }
TypeInfo* getEventBaseType() { return registries().eventBase; }

// TypeInfo::bind picks among these overloads by the C++ type of the member, not by the property
// kind. The kind separates ENUM keys and steers usableNumbers, so a binding whose kind and member
// type disagree would have the wrong check applied to its numbers.
void convert(Value& out, const script::Variable& in) { out = readValue(in); }
void convert(Gradient& out, const script::Variable& in) { out = readGradient(in); }
void convert(int& out, const script::Variable& in) { out = in.toInt(); }
void convert(float& out, const script::Variable& in) { out = in.toFloat(); }
void convert(bool& out, const script::Variable& in) { out = in.isTrue(); }
void convert(vec3& out, const script::Variable& in) { out = in.toVec3(); }
script::Variable toVariable(const Value& in) { return writeValue(in); }
script::Variable toVariable(const Gradient& in) { return writeGradient(in); }
script::Variable toVariable(int in) {
    script::Variable v;
    v.setInt(in);
    return v;
}
script::Variable toVariable(float in) { return script::Variable(in); }
script::Variable toVariable(bool in) { return script::Variable(in); }
script::Variable toVariable(const vec3& in) { return script::Variable(in); }

// Path lookup that never creates and never indexes into lists: a key such as
// "velocity.x" reaches members of objects and vectors only.
static const script::Variable& lookUp(const script::Variable& value, const script::Path& key) {
    // Walks one path step at a time. For "velocity.x" on {velocity: 5} the first step yields the
    // number 5, which has no members, so the result is the null variable and applyProperties skips
    // the key. The reference returned points into the caller's value and must not outlive it.
    const script::Variable* v = &value;
    for (unsigned id : key) {
        if (!v->isObject() && !v->isVector()) return script::Variable::nullVariable();
        v = &v->get(id);
    }
    return *v;
}

// Script numbers are doubles; a particle keeps floats, and the time, rate and
// position arithmetic of a running effect turns some of them into counts.
static bool usableFloat(const script::Variable& v) {
    if (!v.isNumber()) return true; // other values read as 0
    // A double such as 1e39 is finite yet too large for a float, so it is refused here before any
    // conversion.
    return base::usableNumber(v.toDouble(), -FLT_MAX, FLT_MAX);
}

// Colours pass through an unsigned conversion that wraps
static bool usableColour(const script::Variable& v) {
    if (!v.isNumber()) return true;
    // The range spans signed and unsigned 32-bit spellings: 4294967295 and -1 both pass, and
    // wrapping gives them the same bits, while 4294967296 is refused.
    return base::usableNumber(v.toDouble(), INT_MIN, UINT_MAX);
}

// The two components that a point of a curve or a random range reads
static bool usablePair(const script::Variable& v) {
    if (v.isNumber()) return usableFloat(v);
    if (v.isVector() || v.isObject()) return usableFloat(v.get(0u)) && usableFloat(v.get(1u));
    return true;
}

// Whether a script value's numbers fit a key of that property
static bool usableNumbers(const Property& property, const script::Variable& v) {
    switch (property.kind) {
    case Property::VALUE:
        if (v.isArray()) {
            // One unusable point refuses the whole curve, so a member never ends up with part of
            // it.
            for (unsigned i = 0; i < v.size(); ++i)
                if (!usablePair(v.get(i))) return false;
            return true;
        }
        return usablePair(v);
    case Property::FLOAT:
        return usableFloat(v);
    case Property::VEC3:
        if (v.isVector() || v.isObject())
            return usableFloat(v.get(0u)) && usableFloat(v.get(1u)) && usableFloat(v.get(2u));
        return usableFloat(v);
    case Property::INT:
    case Property::ENUM: {
        if (!v.isNumber()) return true;
        // The limits come from the property. For an emitter's "count", narrowed to start at 0, -1
        // is refused; an INT key with no narrowed range accepts it.
        return base::usableNumber(v.toDouble(), property.minimum, property.maximum);
    }
    case Property::GRADIENT:
        if (v.isArray()) {
            for (unsigned i = 0; i < v.size(); ++i) {
                const script::Variable& e = v.get(i);
                // An entry may be a pair, with a float first and a colour second, or a bare
                // colour. The check after this one matters only for bare numbers, since
                // usableColour accepts every value that is not a number.
                if ((e.isVector() || e.isArray()) && !(usableFloat(e.get(0u)) && usableColour(e.get(1u)))) return false;
                if (!usableColour(e)) return false;
            }
            return true;
        }
        return usableColour(v);
    default:
        return true;
    }
}

void applyProperties(Object& object, const TypeInfo* type, const script::Variable& value,
                     std::vector<std::string>* refused) {
    // Goes from the object's own type up to its root, so inherited keys are applied after the
    // type's own. The object must really be of the type described, because the setters static_cast
    // it without a check.
    for (; type; type = type->parent) {
        for (const Property& p : type->properties) {
            const script::Variable& v = lookUp(value, p.key);
            // A key that is absent or null leaves the member as it was, so defaults from the
            // constructor survive.
            if (v.isNull() || !p.setter) continue;
            if (!usableNumbers(p, v)) {
                // Refusing one key does not stop the rest; the caller may pass no list when it has
                // no use for the names.
                if (refused) refused->push_back(p.key.toString().c_str());
                continue;
            }
            p.setter(object, v);
        }
    }
}

int readEnum(const script::Variable& value, const std::vector<const char*>& names) {
    // Numbers are taken as they are, even beyond the list of names, so code using the member must
    // cope with an index that has no name.
    if (value.isNumber()) return value.toInt();
    if (value.isString()) {
        const char* text = value.getString();
        for (size_t i = 0; i < names.size(); ++i)
            if (text && strcmp(names[i], text) == 0) return static_cast<int>(i);
    }
    // Matching is case-sensitive and anything unknown becomes the first name: for an event's
    // "effect", "Toggle" gives 3 but "toggle" gives 0, the same as "Trigger".
    return 0;
}

script::Variable writeEnum(int index, const std::vector<const char*>& names) {
    // An index without a name is written as a plain number, which readEnum takes back unchanged: 7
    // goes out as 7 and returns as 7.
    if (index >= 0 && index < static_cast<int>(names.size())) return script::Variable(names[index]);
    return toVariable(index);
}

static Property resourceProperty(const char* key, void (*set)(Object&, const char*),
                                 const char* (*get)(const Object&)) {
    Property p;
    p.key = script::Path(key);
    p.kind = Property::RESOURCE;
    // A value that is not a string reaches the set function as nullptr. Through applyProperties a
    // null value never gets this far, so it cannot be used to clear a resource.
    p.setter = [set](Object& o, const script::Variable& v) { set(o, v.isString() ? v.getString() : nullptr); };
    p.getter = [get](const Object& o) { return script::Variable(get(o)); };
    return p;
}

void registerTypes() {
    Registries& r = registries();
    // The emitter map stands for all four. Running the rest twice would overwrite the records made
    // with plain new and leak the old ones.
    if (!r.emitters.empty()) return;
    using P = Property;

    // The shared event record gets no name, no factory and no registry entry: it exists only as
    // the parent that lends its keys to the event types.
    TypeInfo* eventBase = new TypeInfo;
    eventBase->bind("enabled", P::BOOL, &Event::m_enabled);
    eventBase->bind("effect", P::ENUM, &Event::m_effect, {"Trigger", "Enable", "Disable", "Toggle"});
    r.eventBase = eventBase;
    auto eventType = [&](const char* name, TypeInfo::Factory factory) {
        TypeInfo* t = new TypeInfo;
        t->parent = eventBase;
        t->name = name;
        t->factory = factory;
        r.events[name] = t;
        return t;
    };
    eventType("Timer", []() -> Object* { return new Event(Event::TIMER); })
        ->bind("time", P::FLOAT, &Event::m_time)
        .bind("once", P::BOOL, &Event::m_once);
    eventType("Spawn", []() -> Object* { return new Event(Event::SPAWN); });
    eventType("Death", []() -> Object* { return new Event(Event::DEATH); });

    TypeInfo* emitter = new TypeInfo;
    emitter->name = "Emitter";
    // range narrows only the key bound just before it, so "count" must stay directly ahead of it;
    // "limit" still accepts negative numbers.
    emitter->bind("start", P::BOOL, &Emitter::m_start)
        .bind("limit", P::INT, &Emitter::m_limit)
        .bind("count", P::INT, &Emitter::m_count)
        .range(0, INT_MAX)
        .bind("inheritVelocity", P::FLOAT, &Emitter::m_inheritVelocity)
        .bind("rate", P::VALUE, &Emitter::m_rate)
        .bind("scale", P::VALUE, &Emitter::m_scale)
        .bind("life", P::VALUE, &Emitter::m_life)
        .bind("mass", P::VALUE, &Emitter::m_mass)
        .bind("colour", P::GRADIENT, &Emitter::m_colour);
    r.emitters["Emitter"] = emitter;

    // registerType looks the parent up at once, so a parent must be registered before its children
    // or they lose its keys. The parent named must also be a C++ base of the type, since inherited
    // setters cast to it.
    registerType<PointEmitter>("PointEmitter", "Emitter")
        ->bind("cone", P::VALUE, &PointEmitter::m_cone)
        .bind("velocity", P::VALUE, &PointEmitter::m_velocity);
    registerType<SphereEmitter>("SphereEmitter", "PointEmitter")->bind("radius", P::VALUE, &SphereEmitter::m_radius);
    registerType<SphereSurfaceEmitter>("SphereSurfaceEmitter", "Emitter")
        ->bind("radius", P::VALUE, &SphereSurfaceEmitter::m_radius)
        .bind("velocity", P::VALUE, &SphereSurfaceEmitter::m_velocity);
    registerType<BoxEmitter>("BoxEmitter", "Emitter")
        ->bind("size", P::VEC3, &BoxEmitter::m_size)
        .bind("velocity.x", P::VALUE, &BoxEmitter::m_velocityX)
        .bind("velocity.y", P::VALUE, &BoxEmitter::m_velocityY)
        .bind("velocity.z", P::VALUE, &BoxEmitter::m_velocityZ);
    registerType<RingEmitter>("RingEmitter", "Emitter")
        ->bind("sequence", P::VALUE, &RingEmitter::m_sequence)
        .bind("radius", P::VALUE, &RingEmitter::m_radius)
        .bind("angle", P::VALUE, &RingEmitter::m_angle)
        .bind("tangent", P::VALUE, &RingEmitter::m_tangent)
        .bind("velocity", P::VALUE, &RingEmitter::m_velocity);

    // "Affector" itself is never registered, so affector types carry only their own keys.
    registerType<LinearForce>("LinearForce", "Affector")
        ->bind("force.x", P::VALUE, &LinearForce::m_forceX)
        .bind("force.y", P::VALUE, &LinearForce::m_forceY)
        .bind("force.z", P::VALUE, &LinearForce::m_forceZ);
    registerType<SetVelocity>("SetVelocity", "Affector")
        ->bind("velocity.x", P::VALUE, &SetVelocity::m_velocityX)
        .bind("velocity.y", P::VALUE, &SetVelocity::m_velocityY)
        .bind("velocity.z", P::VALUE, &SetVelocity::m_velocityZ);
    registerType<DragForce>("DragForce", "Affector")->bind("amount", P::VALUE, &DragForce::m_amount);
    registerType<Vortex>("Vortex", "Affector")
        ->bind("rotation", P::VALUE, &Vortex::m_rotation)
        .bind("centre", P::VEC3, &Vortex::m_centre)
        .bind("axis", P::VEC3, &Vortex::m_axis);
    registerType<Attractor>("Attractor", "Affector")
        ->bind("strength", P::VALUE, &Attractor::m_strength)
        .bind("centre", P::VEC3, &Attractor::m_centre);
    registerType<UniformScale>("UniformScale", "Affector")->bind("scale", P::VALUE, &UniformScale::m_scale);
    registerType<Rotator2D>("Rotator2D", "Affector")->bind("amount", P::VALUE, &Rotator2D::m_amount);
    registerType<Rotator3D>("Rotator3D", "Affector")
        ->bind("amount", P::VALUE, &Rotator3D::m_amount)
        .bind("axis", P::VEC3, &Rotator3D::m_axis)
        .bind("local", P::BOOL, &Rotator3D::m_local);
    registerType<SetDirection>("SetDirection", "Affector")
        ->bind("direction.x", P::VALUE, &SetDirection::m_directionX)
        .bind("direction.y", P::VALUE, &SetDirection::m_directionY)
        .bind("direction.z", P::VALUE, &SetDirection::m_directionZ);
    registerType<OrientToVelocity>("OrientToVelocity", "Affector");
    registerType<Colourise>("Colourise", "Affector")->bind("colour", P::GRADIENT, &Colourise::m_colour);

    TypeInfo* renderData = new TypeInfo;
    renderData->name = "RenderData";
    // The accessors are stored as plain function pointers, so these lambdas must not capture
    // anything.
    renderData->addProperty(resourceProperty(
        "material", [](Object& o, const char* name) { static_cast<RenderData&>(o).setMaterial(name); },
        [](const Object& o) { return static_cast<const RenderData&>(o).getMaterial(); }));
    r.renderers["RenderData"] = renderData;
    // The sprite, quad and ribbon renderers bind no keys of their own and take "material" from the
    // RenderData record, which therefore has to be in the map first.
    registerType<SpriteRendererQuads>("SpriteRendererQuads", "RenderData");
    registerType<SpriteRenderer>("SpriteRenderer", "RenderData");
    registerType<QuadRenderer>("QuadRenderer", "RenderData");
    registerType<InstanceRenderer>("InstanceRenderer", "RenderData")
        ->addProperty(resourceProperty(
            "mesh", [](Object& o, const char* name) { static_cast<InstanceRenderer&>(o).setMesh(name); },
            [](const Object& o) { return static_cast<const InstanceRenderer&>(o).getMesh(); }));
    registerType<RibbonRenderer>("RibbonRenderer", "RenderData");
}

} // namespace particle
