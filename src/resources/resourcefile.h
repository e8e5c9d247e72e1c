#pragma once

// Resource files: declarations of materials, compositors, graphs and shared
// variable blocks, made at once or on first use.

#include "resources/resourcemanager.h"
#include "resources/resources.h"

#include <string>

namespace base {

class XML;
class XMLElement;

void readResourceFile(Resources* resources, const XMLElement& root, const char* path, bool immediate);

// Makes a declared element on first use by reading its file again.
template<class T> class XMLSubResourceLoader : public ResourceLoader<T> {
public:
    XMLSubResourceLoader(Resources* resources, const char* file, const char* tag)
        : m_resources(resources), m_file(file), m_tag(tag) {}
    T* load(const char* name, ResourceManager<T>* manager) override;
    void free(T* object) override { delete object; }

private:
    Resources* m_resources;
    std::string m_file;
    const char* m_tag;
};

} // namespace base
