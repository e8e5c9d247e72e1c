#include "xml/numbers.h"

#include "readingfile.h"
#include "xml/xml.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace base {

namespace {

// The digits the getters read: after a leading '#' in base 16, else in base 0
const char* digits(const char* text, int& base) {
    base = text[0] == '#' ? 16 : 0;
    return base == 16 ? text + 1 : text;
}

bool negated(const char* text) {
    while (isspace((unsigned char)*text)) ++text;
    return *text == '-';
}

template<class T> bool readReal(const char* text, T& out, T low, T high) {
    if (!text) return false;
    const double value = strtod(text, nullptr);
    if (!std::isfinite(value) || !usableNumber(value, low, high)) return false;
    out = (T)value;
    return true;
}

template<class T> bool readAttribute(const XMLElement& e, const char* name, T& value, T low, T high) {
    const char* text = e.attribute(name);
    if (!text || readNumber(text, value, low, high)) return true;
    refuseAttribute(e, name, text);
    return false;
}

} // namespace

bool readNumber(const char* text, int& out, int low, int high) {
    if (!text) return false;
    int base;
    const char* start = digits(text, base);
    errno = 0;
    const long long value = strtoll(start, nullptr, base);
    if (errno == ERANGE || value < low || value > high) return false;
    out = (int)value;
    return true;
}

bool readNumber(const char* text, unsigned& out, unsigned low, unsigned high) {
    if (!text) return false;
    int base;
    const char* start = digits(text, base);
    errno = 0;
    const unsigned long long value = strtoull(start, nullptr, base);
    if (errno == ERANGE) return false;
    // strtoul gives a negative number as its negation in unsigned arithmetic,
    // which the getter cuts to 32 bits: "-1" is 4294967295. What does not fit
    // in 32 bits before that would wrap.
    const unsigned long long magnitude = negated(start) ? 0 - value : value;
    if (magnitude > UINT_MAX) return false;
    const unsigned cut = (unsigned)value;
    if (cut < low || cut > high) return false;
    out = cut;
    return true;
}

bool readNumber(const char* text, float& out, float low, float high) { return readReal(text, out, low, high); }

bool readNumber(const char* text, double& out, double low, double high) { return readReal(text, out, low, high); }

Scanned scanNumber(const char*& text, int& out, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(text, &end, 10);
    if (end == text) return Scanned::NO_NUMBER;
    text = end;
    if (errno == ERANGE || value < low || value > high) return Scanned::REFUSED;
    out = (int)value;
    return Scanned::USABLE;
}

Scanned scanNumber(const char*& text, float& out, float low, float high) {
    char* end = nullptr;
    const double value = strtod(text, &end);
    if (end == text) return Scanned::NO_NUMBER;
    text = end;
    if (!std::isfinite(value) || !usableNumber(value, low, high)) return Scanned::REFUSED;
    out = (float)value;
    return Scanned::USABLE;
}

bool attributeNumber(const XMLElement& e, const char* name, int& value, int low, int high) {
    return readAttribute(e, name, value, low, high);
}

bool attributeNumber(const XMLElement& e, const char* name, unsigned& value, unsigned low, unsigned high) {
    return readAttribute(e, name, value, low, high);
}

bool attributeNumber(const XMLElement& e, const char* name, float& value, float low, float high) {
    return readAttribute(e, name, value, low, high);
}

bool attributeNumber(const XMLElement& e, const char* name, double& value, double low, double high) {
    return readAttribute(e, name, value, low, high);
}

void refuseAttribute(const XMLElement& e, const char* name, const char* text) {
    const char* element = e.getName() ? e.getName() : "";
    if (const char* file = ReadingFile::current())
        ReadingFile::report("Error: %s: %s %s='%s' is not a number it can use\n", file, element, name, text);
    else
        ReadingFile::report("Error: %s %s='%s' is not a number it can use\n", element, name, text);
}

} // namespace base
