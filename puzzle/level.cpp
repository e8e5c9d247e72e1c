#include "level.h"

bool Object::isType(uint32_t id) const { return id == typeId<Object>(); }
uint32_t Object::getType() const { return typeId<Object>(); }
const char* Object::getTypeName() const { return "Object"; }

bool Puzzle::click(const vec3&) { return false; }

Level::Level() : ObjectWorld<Object>(nullptr, nullptr) { setRoot(this, nullptr); }
