/*
 * Reads typed numbers out of a widget's property map. The overloads look the key up, hand its text
 * to the number readers in base and report refused text through refuseNumber; an absent key gives
 * false without a message.
 */
#include "gui/properties.h"

#include "xml/numbers.h"

namespace gui {

bool readProperty(const PropertyMap& p, const char* owner, const char* key, int& value, int low, int high) {
    const char* text = p.get(key);
    if (!text) return false;
    if (base::readDecimal(text, value, low, high)) return true;
    base::refuseNumber(owner, key, text);
    return false;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, float& value, float low, float high) {
    const char* text = p.get(key);
    if (!text) return false;
    if (base::readNumber(text, value, low, high)) return true;
    base::refuseNumber(owner, key, text);
    return false;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, unsigned& value) {
    const char* text = p.get(key);
    if (!text) return false;
    if (text[0] == '#' ? base::readNumber(text, value) : base::readDecimal(text, value)) return true;
    base::refuseNumber(owner, key, text);
    return false;
}

bool readProperty(const PropertyMap& p, const char* owner, const char* key, int* values, int count, int low, int high) {
    const char* text = p.get(key);
    if (!text) return false;
    // Numbers are gathered here first, so that one refused late in the list leaves all of values
    // untouched. The buffer also caps a list at 8 numbers, whatever count says.
    int read[8];
    int n = 0;
    for (const char* at = text; n < count && n < 8; ++n) {
        const base::Scanned scanned = base::scanNumber(at, read[n], low, high);
        if (scanned == base::Scanned::NO_NUMBER) break;
        if (scanned == base::Scanned::REFUSED) {
            base::refuseNumber(owner, key, text);
            return false;
        }
    }
    // With a count of 4 and the text "3 5", n is 2: values[2] and values[3] keep what they held,
    // and the result is still true.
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
