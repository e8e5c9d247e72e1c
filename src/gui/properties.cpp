#include "gui/properties.h"

#include "readingfile.h"
#include "xml/numbers.h"

#include <cstdlib>

namespace gui {

void refuseProperty(const char* owner, const char* key, const char* text) {
    if (const char* file = base::ReadingFile::current())
        base::ReadingFile::report("Error: %s: %s %s='%s' is not a number it can use\n", file, owner, key, text);
    else
        base::ReadingFile::report("Error: %s %s='%s' is not a number it can use\n", owner, key, text);
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, int& value, int low, int high) {
    const char* text = p.get(key);
    if (!text) return false;
    if (base::readDecimal(text, value, low, high)) return true;
    refuseProperty(owner, key, text);
    return false;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, float& value, float low, float high) {
    const char* text = p.get(key);
    if (!text) return false;
    if (base::readNumber(text, value, low, high)) return true;
    refuseProperty(owner, key, text);
    return false;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, unsigned& value) {
    const char* text = p.get(key);
    if (!text) return false;
    if (text[0] == '#' ? base::readNumber(text, value) : base::readDecimal(text, value)) return true;
    refuseProperty(owner, key, text);
    return false;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, int* values, int count, int low, int high) {
    const char* text = p.get(key);
    if (!text) return false;
    int read[8];
    int n = 0;
    for (const char* at = text; n < count && n < 8; ++n) {
        char* end = nullptr;
        strtol(at, &end, 10);
        if (end == at) break;
        if (!base::readDecimal(at, read[n], low, high)) {
            refuseProperty(owner, key, text);
            return false;
        }
        at = end;
    }
    for (int i = 0; i < n; ++i) values[i] = read[i];
    return true;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, bool& value) {
    int number = 0;
    if (!readProperty(p, owner, key, number)) return false;
    value = number != 0;
    return true;
}

} // namespace gui
