#include "building.h"

Building* createBuilding(const char*, const vec3&, const Quaternion&) { return nullptr; }
