// Wavefront OBJ reading from text; the model is checked, written out and read back
#include "model_checks.h"
#include "model/wavefront.h"

#include <cstdint>
#include <string>
#include <unistd.h>

namespace {

std::string s_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    const char* tmp = getenv("TMPDIR");
    s_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrane-fuzz-" + std::to_string(getpid()) + ".obj";
    atexit([] { unlink(s_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    base::Model* model = base::readWavefront(text.c_str());
    if (!model) return 0;
    volatile unsigned sink = fuzz::checkModel(*model);

    // A written model reads back with the same meshes, vertices and triangles, as long as every mesh is made of whole
    // triangles (faces of fewer than three references leave stray indices that are not written)
    bool whole = true;
    for (int i = 0; i < model->getMeshCount(); ++i)
        whole = whole && model->getMesh(i)->getIndexCount() > 0 && model->getMesh(i)->getIndexCount() % 3 == 0;
    FUZZ_CHECK(base::writeWavefront(model, s_path.c_str()));
    base::Model* again = base::loadWavefront(s_path.c_str());
    if (whole) {
        FUZZ_CHECK(again != nullptr);
        FUZZ_CHECK(again->getMeshCount() == model->getMeshCount());
        for (int i = 0; i < model->getMeshCount(); ++i) {
            FUZZ_CHECK(again->getMesh(i)->getIndexCount() == model->getMesh(i)->getIndexCount());
            FUZZ_CHECK(again->getMesh(i)->getVertexCount() == model->getMesh(i)->getVertexCount());
        }
    }
    if (again) sink = sink + fuzz::checkModel(*again);
    delete again;
    delete model;
    return 0;
}
