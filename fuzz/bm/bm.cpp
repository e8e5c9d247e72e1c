// Model files (XML, root "model") read from text; every mesh is checked and
// its morph targets and skin are applied, so that counts, sizes and vertex
// numbers taken from the file show up here when they escape their checks
#include "model_checks.h"
#include "model/skeleton.h"
#include "model/model.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    base::Model* model = base::loadModelData(text.c_str());
    if (!model) return 0;
    volatile unsigned sink = fuzz::checkModel(*model);
    base::Skeleton* skeleton = model->getSkeleton();
    for (int i = 0; i < model->getMeshCount(); ++i) {
        base::Mesh* mesh = model->getMesh(i);
        for (int g = 0; g < mesh->getSkinGroupCount(); ++g) {
            const int* map = model->getBoneMap(i);
            FUZZ_CHECK(!skeleton || !map || (map[g] >= 0 && map[g] < skeleton->getBoneCount()) || map[g] == 0);
        }
        base::Mesh* shown = mesh->copyForSkinning();
        shown->addReference();
        for (int m = 0; m < mesh->getMorphTargetCount(); ++m) base::applyMorph(shown, mesh, m, 0.5f);
        if (skeleton && model->getBoneMap(i)) base::skinMesh(mesh, skeleton, model->getBoneMap(i), shown);
        sink = sink + fuzz::touch((const unsigned char*)shown->getVertexBuffer()->getData(),
                                  shown->getVertexBuffer()->getSize());
        shown->dropReference();
    }
    delete model;
    return 0;
}
