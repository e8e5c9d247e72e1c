#include "gui/properties.h"

#include "readingfile.h"
#include "xml/numbers.h"

namespace gui {

namespace {

void refuse(const char* owner, const char* key, const char* text) {
    if (const char* file = base::ReadingFile::current())
        base::ReadingFile::report("Error: %s: %s %s='%s' is not a number it can use\n", file, owner, key, text);
    else
        base::ReadingFile::report("Error: %s %s='%s' is not a number it can use\n", owner, key, text);
}

} // namespace

bool readProperty(const PropertyMap& p, const char* owner, const char* key, int& value, int low, int high) {
    const char* text = p.get(key);
    if (!text) return false;
    if (base::readDecimal(text, value, low, high)) return true;
    refuse(owner, key, text);
    return false;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, float& value, float low, float high) {
    const char* text = p.get(key);
    if (!text) return false;
    if (base::readNumber(text, value, low, high)) return true;
    refuse(owner, key, text);
    return false;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, bool& value) {
    int number = 0;
    if (!readProperty(p, owner, key, number)) return false;
    value = number != 0;
    return true;
}

} // namespace gui
