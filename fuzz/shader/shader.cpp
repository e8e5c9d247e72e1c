// Shader source preprocessing, the text step before compiling, which needs no OpenGL: stage sections, the lifted
// version and the header of defines. The first line of an input is the define list, the rest the source.
#include "fuzz_common.h"
#include "scene/shader.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input((const char*)data, size);
    const size_t split = input.find('\n');
    const std::string defines = input.substr(0, split);
    const std::string source = split == std::string::npos ? std::string() : std::string(input.c_str() + split + 1);

    volatile size_t sink = 0;
    for (int stage = 0; stage < 3; ++stage) {
        base::ShaderPart part(stage, source.c_str(), defines.c_str());
        FUZZ_CHECK(part.getSource() && strcmp(part.getSource(), source.c_str()) == 0);
        const base::ShaderPart::Preprocessed pre = part.preprocess(part.getSource());
        FUZZ_CHECK(pre.version >= 0);
        sink = sink + pre.text.size() + part.buildHeader(pre.version).size();

        // Every define of the list can be found by its name, and removed
        for (int i = 0; i < part.getDefineCount(); ++i) {
            const std::string define = part.getDefine(i);
            const std::string name = define.substr(0, define.find_first_of(" \t="));
            if (!name.empty()) FUZZ_CHECK(part.hasDefine(name.c_str()));
        }
        base::ShaderPart copy(part);
        if (copy.getDefineCount()) {
            const std::string define = copy.getDefine(0);
            const std::string name = define.substr(0, define.find_first_of(" \t="));
            copy.removeDefine(name.c_str());
            copy.addDefine(define.c_str());
            if (!name.empty()) FUZZ_CHECK(copy.hasDefine(name.c_str()));
        }
        base::ShaderPart assigned(2 - stage);
        assigned = copy;
        sink = sink + assigned.preprocess(assigned.getSource()).text.size();
    }
    return 0;
}
