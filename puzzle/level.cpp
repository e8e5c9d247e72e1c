#include "level.h"

#include <algorithm>

bool Object::isType(uint32_t id) const { return id == typeId<Object>(); }
uint32_t Object::getType() const { return typeId<Object>(); }
const char* Object::getTypeName() const { return "Object"; }

bool Puzzle::click(const vec3&) { return false; }

Level::Level() : ObjectWorld<Object>(nullptr, nullptr) { setRoot(this, nullptr); }

Level::~Level() {
    std::vector<base::world::WorldObjectBase*> orphans;
    for (const Request& request : m_pending) {
        base::world::WorldObjectBase* object = request.object;
        if (request.op != ADD || object->getParent()) continue;
        if (std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end()) continue;
        if (std::find(orphans.begin(), orphans.end(), object) == orphans.end()) orphans.push_back(object);
    }
    m_pending.clear();
    for (base::world::WorldObjectBase* object : orphans) delete object;
}
