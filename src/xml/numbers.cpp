/*
 * Turns text into numbers and accepts them only when they fit the caller's range. The public
 * readers choose a base and pass the text to one helper for signed, unsigned or real values, which
 * writes the result only after its checks succeed. The attribute readers add the lookup in the
 * element and report a refusal through ReadingFile. The integer helpers share errno with the C
 * library, so they clear it before each conversion.
 */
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
    // Only the very first character counts: "#1F" gives 31, while " #1F" goes to base 0 and reads
    // as 0.
    base = text[0] == '#' ? 16 : 0;
    return base == 16 ? text + 1 : text;
}

// Skips the same leading blanks as strtoull, so the sign found is the one the conversion used.
bool negated(const char* text) {
    while (isspace((unsigned char)*text)) ++text;
    return *text == '-';
}

bool readUnsigned(const char* start, int base, unsigned& out, unsigned low, unsigned high) {
    // The conversion sets errno on overflow but never clears it, so an old ERANGE would refuse a
    // good number.
    errno = 0;
    const unsigned long long value = strtoull(start, nullptr, base);
    if (errno == ERANGE) return false;
    // strtoul gives a negative number as its negation in unsigned arithmetic,
    // which the getter cuts to 32 bits: "-1" is 4294967295. What does not fit
    // in 32 bits before that would wrap.
    const unsigned long long magnitude = negated(start) ? 0 - value : value;
    // "4294967296" is refused here, while "-4294967295" has a magnitude that fits and is cut to 1.
    if (magnitude > UINT_MAX) return false;
    const unsigned cut = (unsigned)value;
    // The range applies to the cut value, so "-1" passes only when high is 4294967295.
    if (cut < low || cut > high) return false;
    out = cut;
    return true;
}

// An int as strtol reads it in base; past sets *past after what was read
// (left as it is when nothing was). NO_NUMBER only when past is given.
Scanned readSigned(const char* start, int base, const char** past, int& out, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(start, &end, base);
    if (past) {
        if (end == start) return Scanned::NO_NUMBER;
        *past = end;
    }
    // The comparison is made in 64 bits, so "4294967295" is refused instead of becoming -1.
    if (errno == ERANGE || value < low || value > high) return Scanned::REFUSED;
    out = (int)value;
    return Scanned::USABLE;
}

template<class T> bool readReal(const char* text, T& out, T low, T high) {
    if (!text) return false;
    const double value = strtod(text, nullptr);
    // Checked as a double before narrowing: "1e39" is finite here but above FLT_MAX, so a float
    // refuses it.
    if (!std::isfinite(value) || !usableNumber(value, low, high)) return false;
    out = (T)value;
    return true;
}

template<class T> bool readAttribute(const XMLElement& e, const char* name, T& value, T low, T high) {
    const char* text = e.attribute(name);
    // T picks the readNumber overload, and with it the text rules.
    if (!text || readNumber(text, value, low, high)) return true;
    refuseAttribute(e, name, text);
    return false;
}

} // namespace

bool readNumber(const char* text, int& out, int low, int high) {
    if (!text) return false;
    int base;
    const char* start = digits(text, base);
    return readSigned(start, base, nullptr, out, low, high) == Scanned::USABLE;
}

bool readDecimal(const char* text, int& out, int low, int high) {
    return text && readSigned(text, 10, nullptr, out, low, high) == Scanned::USABLE;
}

bool readNumber(const char* text, unsigned& out, unsigned low, unsigned high) {
    if (!text) return false;
    int base;
    const char* start = digits(text, base);
    return readUnsigned(start, base, out, low, high);
}

bool readDecimal(const char* text, unsigned& out, unsigned low, unsigned high) {
    return text && readUnsigned(text, 10, out, low, high);
}

bool readNumber(const char* text, float& out, float low, float high) { return readReal(text, out, low, high); }

bool readNumber(const char* text, double& out, double low, double high) { return readReal(text, out, low, high); }

Scanned scanNumber(const char*& text, int& out, int low, int high) {
    // start is a copy of the pointer, so moving text through past doesn't disturb the test for an
    // empty read.
    return readSigned(text, 10, &text, out, low, high);
}

Scanned scanNumber(const char*& text, float& out, float low, float high) {
    char* end = nullptr;
    const double value = strtod(text, &end);
    if (end == text) return Scanned::NO_NUMBER;
    // Moves on before the range check, so a caller can continue the list after a refused number.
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

void refuseAttribute(const XMLElement& e, const char* name, const char* text) {
    // getName gives null for anything but a tag, and "%s" needs a string.
    refuseNumber(e.getName() ? e.getName() : "", name, text);
}

void refuseNumber(const char* owner, const char* name, const char* text) {
    if (const char* file = ReadingFile::current())
        ReadingFile::report("Error: %s: %s %s='%s' is not a number it can use\n", file, owner, name, text);
    else
        ReadingFile::report("Error: %s %s='%s' is not a number it can use\n", owner, name, text);
}

} // namespace base
