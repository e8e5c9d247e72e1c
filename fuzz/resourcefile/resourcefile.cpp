// Resource files: declarations read at once and on first use, includes of
// other files (also of the file itself), and shared blocks that recompile the
// passes using them.
#include "fuzz_resources.h"
#include "scene/compositor.h"
#include "scene/material.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
template<class T> std::vector<std::string> namesOf(base::ResourceManager<T>& manager) {
    std::vector<std::string> names;
    for (auto it = manager.begin(); it != manager.end(); ++it) names.push_back((*it).name);
    return names;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    fuzz::prepareDataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool immediate : {false, true}) {
        std::unique_ptr<base::Resources> resources = fuzz::registryWith("sub/fuzz.xml", data, size);
        resources->loadResourceFile("sub/fuzz.xml", immediate);
        // Declared names are made on first use by reading the file again
        for (const std::string& name : namesOf(resources->materials)) {
            if (base::Material* m = resources->materials.get(name.c_str())) FUZZ_CHECK(m->size() >= 1);
        }
        for (const std::string& name : namesOf(resources->compositors)) resources->compositors.get(name.c_str());
        for (const std::string& name : namesOf(resources->graphs)) resources->graphs.get(name.c_str());
        // Reading the file a second time declares the same names again
        if (!immediate) resources->loadResourceFile("sub/fuzz.xml", true);
    }
    return 0;
}
