// Material files through the material manager: a "material" root or a
// resource file, with passes, shaders (from files or written inline),
// textures, variables, blends, states, schemes and "extend".
#include "fuzz_resources.h"
#include "resources/materialloader.h"
#include "scene/material.h"
#include "xml/xml.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    fuzz::prepareDataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<base::Resources> resources = fuzz::registryWith("in.mat", data, size);
    if (base::Material* m = resources->materials.get("in.mat")) {
        FUZZ_CHECK(m->size() >= 1);
        for (size_t i = 0; i < m->size(); ++i) FUZZ_CHECK(m->getPass((int)i) != nullptr);
        base::Material* copy = m->clone();
        delete copy;
    }
    // The same element read under a name of its own, as a model file's material is
    const std::string text((const char*)data, size);
    base::XML document(text.c_str());
    if (document.size()) delete base::readMaterial(resources.get(), document, "model.bm:wood");
    return 0;
}
