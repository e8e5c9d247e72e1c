/*
 * Reads resource files and registers what they declare with the managers of a Resources object.
 * loadResourceFile parses a file and hands its root to readResourceFile, which follows includes by
 * calling loadResourceFile again and passes each other known element to declare or readShared.
 * With immediate set, declare builds the object at once; otherwise it registers an empty entry
 * whose XMLSubResourceLoader parses the file again on first use. The list of files being read is
 * shared by all nested calls, so pushes and pops must stay paired.
 */
#include "resources/resourcefile.h"
#include "readingfile.h"

#include "resources/compositorloader.h"
#include "resources/materialloader.h"
#include "scene/compositor.h"
#include "scene/material.h"
#include "scene/shadervars.h"
#include "xml/xml.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace base {

namespace {

// The file system first, then the disk
Stream openResourceFile(Resources* resources, const char* path) {
    Stream stream = resources->open(path);
    if (!stream.isValid()) stream = Stream(path, Stream::MEMORY);
    return stream;
}

// A file that can't be opened or has no data gives an empty document rather than an error, so
// callers see an element list with nothing in it.
XML parseResourceFile(Resources* resources, const char* path) {
    XML document;
    Stream stream = openResourceFile(resources, path);
    if (stream.isValid() && stream.getData()) {
        document.parse(stream.getData());
        document.reportDamage(path);
    }
    return document;
}

bool isTag(const XMLElement& e, const char* name) { return e.getType() == XML::TAG && e == name; }

// Files being read: a file that includes itself, directly or not, is refused
// instead of recursing without end.
std::vector<std::string>& filesBeingRead() {
    // Used as a stack: if a.xml includes b.xml and b.xml includes a.xml, the list holds both when
    // a.xml is asked for again, and that request is refused.
    static std::vector<std::string> files;
    return files;
}

// The compositor readers' messages name compositors, not files: a read that
// printed any is followed by one that names the file
template<class T> T* readElement(Resources* resources, const XMLElement& e, const char* path);
template<> Compositor* readElement<Compositor>(Resources* resources, const XMLElement& e, const char* path) {
    ReadingFile reading(path);
    Compositor* compositor = readCompositor(resources, e);
    if (reading.problems()) printf("Error: Compositor %s in %s read with errors\n", compositor->getName(), path);
    return compositor;
}
template<> CompositorGraph* readElement<CompositorGraph>(Resources* resources, const XMLElement& e, const char* path) {
    ReadingFile reading(path);
    CompositorGraph* graph = readCompositorGraph(resources, e);
    if (reading.problems())
        printf("Error: Compositor graph %s in %s read with errors\n", e.attribute("name", ""), path);
    return graph;
}

// Registers one element. The loader is made at the first declaration of its type and shared by the
// later ones in the same readResourceFile call; the manager owns it through the entries and
// deletes it once in clear.
template<class T>
void declare(Resources* resources, ResourceManager<T>& manager, XMLSubResourceLoader<T>*& loader, const char* tag,
             const XMLElement& e, const char* name, const char* path, bool immediate) {
    // The tag outlives the document: it is one of the literals below
    if (!loader) loader = new XMLSubResourceLoader<T>(resources, path, tag);
    T* object = nullptr;
    if (immediate) {
        // Materials need their own branch because readElement is specialized only for compositors
        // and graphs; if constexpr keeps the call from being instantiated for Material.
        if constexpr (std::is_same_v<T, Material>) {
            MaterialReadGuard guard(name);
            if (!guard.isRecursive()) object = readMaterial(resources, e, name);
        } else {
            object = readElement<T>(resources, e, path);
        }
    }
    // A null object makes the manager call the loader on the first get or find. The count of 1 is
    // the declaration's own use: a get raises it to 2 and the matching release returns it to 1, so
    // the object stays.
    manager.add(name, object, loader, 1);
}

// A block that already exists is extended in place, so passes holding its pointer keep a valid
// one.
void readShared(Resources* resources, const XMLElement& e, const char* name) {
    bool changed = false;
    ShaderVars* block = resources->shaderVars.find(name);
    if (!block) {
        block = new ShaderVars();
        resources->shaderVars.add(name, block, nullptr, 1);
        changed = true;
    }
    for (const XMLElement& v : e) {
        if (v.getType() != XML::TAG) continue;
        readShaderVariable(block, v);
        changed = true;
    }
    // An existing block declared again with no variables has changed nothing, so no pass is
    // recompiled.
    if (!changed) return;
    for (auto it = resources->materials.begin(); it != resources->materials.end(); ++it) {
        Material* material = (*it).resource;
        // Materials declared but not yet loaded have no passes to recompile.
        if (!material) continue;
        for (size_t i = 0; i < material->size(); ++i) {
            Pass* pass = material->getPass((int)i);
            if (pass->hasShared(block)) compilePass(pass, (*it).name);
        }
    }
}

} // namespace

// Parses the whole file for each object made. Null leaves the entry empty, so the next request
// reads the file again.
template<class T> T* XMLSubResourceLoader<T>::load(const char* name, ResourceManager<T>*) {
    XML document = parseResourceFile(m_resources, m_file.c_str());
    for (const XMLElement& e : document) {
        if (!isTag(e, m_tag) || strcmp(e.attribute("name", ""), name) != 0) continue;
        if constexpr (std::is_same_v<T, Material>) {
            MaterialReadGuard guard(name);
            if (guard.isRecursive()) return nullptr;
            return readMaterial(m_resources, e, nullptr);
        } else {
            return readElement<T>(m_resources, e, m_file.c_str());
        }
    }
    return nullptr;
}

// load is defined here, not in the header, so each type used elsewhere must be instantiated here;
// a new one also needs a readElement specialization or a branch like Material's.
template class XMLSubResourceLoader<Material>;
template class XMLSubResourceLoader<Compositor>;
template class XMLSubResourceLoader<CompositorGraph>;

bool Resources::loadResourceFile(const char* path, bool immediate) {
    std::vector<std::string>& reading = filesBeingRead();
    const bool recursive = std::find(reading.begin(), reading.end(), path) != reading.end();
    XML document;
    // A refused file leaves the document empty and so takes the same failure exit as one that
    // could not be read, before anything is pushed.
    if (!recursive) document = parseResourceFile(this, path);
    if (document.size() == 0) {
        printf("Error: Failed to load resource file: %s\n", path);
        return false;
    }
    reading.push_back(path);
    readResourceFile(this, document, path, immediate);
    reading.pop_back();
    return true;
}

void readResourceFile(Resources* resources, const XMLElement& root, const char* path, bool immediate) {
    XMLSubResourceLoader<Material>* materials = nullptr;
    XMLSubResourceLoader<Compositor>* compositors = nullptr;
    XMLSubResourceLoader<CompositorGraph>* graphs = nullptr;
    for (const XMLElement& e : root) {
        if (e.getType() != XML::TAG) continue;
        if (e == "include") {
            const char* file = e.attribute("file", "");
            bool loaded = false;
            // An include is tried beside the including file first: "glow.xml" in
            // "data/fx/main.xml" becomes "data/fx/glow.xml", read with immediate set whatever this
            // call was given. If that fails, the name is tried as written, with the caller's
            // setting.
            if (const char* slash = strrchr(path, '/')) {
                std::string local = std::string(path, slash - path) + "/" + file;
                if (local.size() > 511) local.resize(511);
                loaded = resources->loadResourceFile(local.c_str(), true);
            }
            if (!loaded) loaded = resources->loadResourceFile(file, immediate);
            if (!loaded) printf("Failed to load resource file %s\n", file);
            continue;
        }
        const bool known = e == "material" || e == "compositor" || e == "graph" || e == "shared";
        if (!known) {
            printf("Warning: Unknown resource type %s\n", e.getName());
            continue;
        }
        const char* name = e.attribute("name", "");
        if (!name[0]) {
            printf("Warning: Unnamed %s in %s\n", e.getName(), path);
            // The managers refuse an empty name, so the file's path stands in for it.
            name = path;
        }
        // The final branch can only be "shared", since other types were turned away above. Shared
        // blocks ignore immediate and are always filled now.
        if (e == "material")
            declare(resources, resources->materials, materials, "material", e, name, path, immediate);
        else if (e == "compositor")
            declare(resources, resources->compositors, compositors, "compositor", e, name, path, immediate);
        else if (e == "graph")
            declare(resources, resources->graphs, graphs, "graph", e, name, path, immediate);
        else
            readShared(resources, e, name);
    }
}

} // namespace base
