#pragma once

// Root class of everything a particle script creates, and the registries that
// create those objects by type name and copy script keys into their members.

#include "hashmap.h"
#include "script/variable.h"

#include <functional>
#include <string>
#include <vector>

namespace particle {

class Instance;
class System;
struct Particle;

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;
    virtual void trigger(Instance& instance, Particle& particle);

    System* getOwner() const { return m_owner; }
    int getIndex() const { return m_index; }

    System* m_owner = nullptr;
    // Position in the owning system, or a negative selection mask for
    // affectors and events.
    int m_index = -1;
};

struct Property {
    enum Kind { VALUE = 0, INT = 1, FLOAT = 2, BOOL = 3, VEC3 = 4, RESOURCE = 5, ENUM = 6, GRADIENT = 7 };
    using Setter = std::function<void(Object&, const script::Variable&)>;
    using Getter = std::function<script::Variable(const Object&)>;

    script::Path key;
    int kind = 0;
    Setter setter;
    Getter getter;
    std::vector<const char*> names;
    // The numbers an INT or ENUM key accepts; others are refused
    double minimum = -2147483648.0, maximum = 2147483647.0;
};

struct TypeInfo {
    using Factory = Object* (*)();

    std::vector<Property> properties;
    TypeInfo* parent = nullptr;
    const char* name = nullptr;
    Factory factory = nullptr;

    void addProperty(const Property& property) { properties.push_back(property); }
    // Binds key to a member of T; the kind picks the conversion.
    template<class T, class M>
    TypeInfo& bind(const char* key, int kind, M T::*member, std::vector<const char*> names = {});
    // Narrows the numbers the last key bound accepts
    TypeInfo& range(double minimum, double maximum) {
        properties.back().minimum = minimum;
        properties.back().maximum = maximum;
        return *this;
    }
};

using TypeRegistry = base::HashMap<TypeInfo*>;
TypeRegistry& getEmitterTypes();
TypeRegistry& getAffectorTypes();
TypeRegistry& getRendererTypes();
TypeRegistry& getEventTypes();
TypeInfo* getEventBaseType();

void registerTypes();

// T::registry() names the map that holds T's type.
template<class T> TypeInfo* registerType(const char* name, const char* parentName) {
    TypeRegistry& registry = T::registry();
    TypeInfo*& slot = registry[name];
    // Replacing keeps the record itself, so children pointing at it stay valid.
    if (!slot) slot = new TypeInfo;
    TypeInfo* info = slot;
    info->properties.clear();
    info->parent = parentName ? registry.get(parentName, nullptr) : nullptr;
    info->name = name;
    info->factory = []() -> Object* { return new T; };
    return info;
}

// Copies the keys of value that the type knows into object. A key whose
// numbers the object cannot use (NaN, infinities, beyond a float or the key's
// range) is refused: the member keeps its value and the key goes to refused.
void applyProperties(Object& object, const TypeInfo* type, const script::Variable& value,
                     std::vector<std::string>* refused = nullptr);
int readEnum(const script::Variable& value, const std::vector<const char*>& names);
script::Variable writeEnum(int index, const std::vector<const char*>& names);

// Conversions behind the property kinds.
class Value;
class Gradient;
void convert(Value& out, const script::Variable& in);
void convert(Gradient& out, const script::Variable& in);
void convert(int& out, const script::Variable& in);
void convert(float& out, const script::Variable& in);
void convert(bool& out, const script::Variable& in);
void convert(vec3& out, const script::Variable& in);
script::Variable toVariable(const Value& in);
script::Variable toVariable(const Gradient& in);
script::Variable toVariable(int in);
script::Variable toVariable(float in);
script::Variable toVariable(bool in);
script::Variable toVariable(const vec3& in);

template<class T, class M>
TypeInfo& TypeInfo::bind(const char* key, int kind, M T::*member, std::vector<const char*> names) {
    Property p;
    p.key = script::Path(key);
    p.kind = kind;
    if (kind == Property::ENUM) {
        if constexpr (std::is_same_v<M, int>) {
            p.setter = [member, names](Object& o, const script::Variable& v) {
                static_cast<T&>(o).*member = readEnum(v, names);
            };
            p.getter = [member, names](const Object& o) { return writeEnum(static_cast<const T&>(o).*member, names); };
        }
        p.names = std::move(names);
    } else {
        p.setter = [member](Object& o, const script::Variable& v) { convert(static_cast<T&>(o).*member, v); };
        p.getter = [member](const Object& o) { return toVariable(static_cast<const T&>(o).*member); };
    }
    addProperty(p);
    return *this;
}

} // namespace particle
