// Names asked of the registry: shader-part names (stage prefixes and
// extensions, '|' defines), shader names (',' lists, "VS:"/"FS:" pairs, one
// file for both stages) and texture names, "#" colours among them. Each line
// of an input is one name, asked of the part, shader and texture managers.
#include "fuzz_resources.h"
#include "resources/shaderloader.h"
#include "resources/textureloader.h"
#include "scene/shader.h"
#include "scene/texture.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    fuzz::prepareDataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<base::Resources> resources = fuzz::registryWith("unused", "", 0);
    const std::string text((const char*)data, size);
    size_t start = 0;
    for (int line = 0; line < 8 && start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string name = text.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name.find('\0') != std::string::npos) continue;

        const base::ShaderPartName parsed = base::ShaderPartName::parse(name.c_str());
        FUZZ_CHECK(parsed.stage >= -1 && parsed.stage <= 2);
        FUZZ_CHECK(parsed.file.size() <= name.size());
        resources->shaderParts.get(name.c_str());
        if (resources->shaders.get(name.c_str())) resources->shaders.reload(name.c_str());

        base::Texture* colour = base::TextureLoader::createColour(name.c_str());
        // A colour is "#" and a number in base 16 as the C library reads it,
        // "0x" before the digits included, that runs to the end of the name.
        // A blank or a sign straight after the '#' makes the name a file's.
        const char* const digits = "0123456789abcdefABCDEF";
        size_t first = 1;
        if (name.size() > 3 && name[1] == '0' && (name[2] == 'x' || name[2] == 'X') && strchr(digits, name[3]))
            first = 3;
        const bool hex =
            name.size() > first && name[0] == '#' && strspn(name.c_str() + first, digits) == name.size() - first;
        FUZZ_CHECK((colour != nullptr) == hex);
        // Seven or more characters of number give the colour an alpha
        FUZZ_CHECK(!colour ||
                   colour->getFormat() == (name.size() - 1 > 6 ? base::Texture::RGBA8 : base::Texture::RGB8));
        if (colour) colour->destroy();
        delete colour;
        resources->textures.get(name.c_str());
    }
    return 0;
}
