// INI parsing from text; every section and entry is read back in all its conversions, and the "input" section is
// loaded as key bindings that are then queried and saved again
#include "fuzz_common.h"
#include "ini.h"
#include "input.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    volatile unsigned sink = 0;
    base::IniFile ini;
    ini.parse(text.c_str());
    for (const auto& s : ini.getSections()) {
        base::IniSection& section = *s.value;
        FUZZ_CHECK(ini.hasSection(s.key));
        FUZZ_CHECK(&ini.getSection(s.key) == &section);
        for (auto& entry : section) {
            base::IniValue& value = entry.value;
            if (entry.key) FUZZ_CHECK(section.contains(entry.key));
            if (const char* str = value.getString()) sink = sink + (unsigned)strlen(str);
            sink = sink + value.toInt() + value.toUnsigned() + value.toBool() + fuzz::bits(value.toFloat());
            if (const char* str = value.toString()) sink = sink + (unsigned)strlen(str);
        }
        base::IniSection copy(section);
        FUZZ_CHECK(copy.size() == section.size());
    }

    // Every keyed line of "input" is one binding: none may be lost on the way through an input object and back
    size_t keyed = 0;
    for (const auto& entry : ini.getSection("input")) keyed += entry.key != nullptr;
    base::Input input;
    input.loadBindings(ini);
    input.update();
    size_t bound = 0;
    for (int action = 0; input.getBindings(action); ++action) {
        bound += input.getBindings(action)->size();
        sink = sink + input.isActionDown(action) + input.isActionPressed(action) + input.isActionReleased(action);
    }
    FUZZ_CHECK(bound == keyed);
    base::IniFile saved;
    input.saveBindings(saved);
    base::Input reloaded;
    reloaded.loadBindings(saved);
    size_t rebound = 0;
    for (int action = 0; reloaded.getBindings(action); ++action) rebound += reloaded.getBindings(action)->size();
    FUZZ_CHECK(rebound == keyed);

    // A second parse adds to the same document
    ini.parse(text.c_str());
    base::IniFile moved(std::move(ini));
    return 0;
}
