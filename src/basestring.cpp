/*
 * Implements a slice that borrows its text and a string that owns a heap buffer, with null text
 * mostly treated as empty. Buffers come from malloc or strdup and are released with free, so new
 * and delete must not be mixed in. The joining constructors and the + operators all build their
 * result through concat.
 */
#include "basestring.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base {

StringView::StringView(const char* text) : m_ptr(text), m_length(text ? std::strlen(text) : 0) {}

bool StringView::operator==(const char* text) const {
    if (m_length == 0) return !text || !text[0];
    // The order of the tests matters: strncmp stops at the end of a shorter text, so
    // text[m_length] is read only once the text is known to reach that far. The slice "ab" of
    // "abc" equals "ab" but not "abc".
    return m_ptr && text && std::strncmp(m_ptr, text, m_length) == 0 && text[m_length] == 0;
}

bool StringView::endsWith(const char* suffix) const {
    if (!suffix) return true;
    const size_t n = std::strlen(suffix);
    if (n >= m_length) return false;
    return std::memcmp(m_ptr + m_length - n, suffix, n) == 0;
}

// Null and "" both become a null pointer, which is how the empty string is normally kept.
static char* duplicate(const char* text) { return text && text[0] ? strdup(text) : nullptr; }

String::String(const char* text) : m_data(duplicate(text)) {}

String::String(const char* text, size_t n) {
    if (!text || !text[0] || n == 0) return;
    // Stops at n or at a NUL, whichever comes first, so the text needs no terminator within n:
    // "music.ogg" with 5 gives "music".
    const size_t length = strnlen(text, n);
    m_data = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(m_data, text, length);
    m_data[length] = 0;
}

String::String(const char* a, const char* b) {
    concat(a, a ? (int)std::strlen(a) : 0, b, b ? (int)std::strlen(b) : 0, nullptr, 0);
}

String::String(const char* a, const char* b, const char* c) {
    concat(a, a ? (int)std::strlen(a) : 0, b, b ? (int)std::strlen(b) : 0, c, c ? (int)std::strlen(c) : 0);
}

String::String(const StringView& view) : String(view.data(), view.length()) {}

String::String(const String& o) : m_data(duplicate(o.m_data)) {}

String::~String() { std::free(m_data); }

String& String::operator=(String&& o) noexcept {
    if (&o != this) {
        std::free(m_data);
        m_data = o.m_data;
        o.m_data = nullptr;
    }
    return *this;
}

void String::set(const char* text) {
    if (text == m_data) return;
    // Copy before releasing: the text may lie inside the old buffer.
    char* copy = duplicate(text);
    std::free(m_data);
    m_data = copy;
}

size_t String::length() const { return m_data ? std::strlen(m_data) : 0; }

bool String::operator==(const char* text) const {
    if (text == m_data) return true;
    // The text cannot be null here, since two null pointers have already compared equal above.
    if (!m_data) return !text[0];
    return text && std::strcmp(m_data, text) == 0;
}

bool String::operator==(const String& o) const { return m_data == o.m_data || std::strcmp(c_str(), o.c_str()) == 0; }

bool String::startsWith(const char* prefix) const {
    return !prefix || std::strncmp(c_str(), prefix, std::strlen(prefix)) == 0;
}

bool String::endsWith(const char* suffix) const {
    if (!suffix) return true;
    if (!m_data) return false;
    const size_t n = std::strlen(suffix);
    const size_t length = std::strlen(m_data);
    return n <= length && std::memcmp(m_data + length - n, suffix, n) == 0;
}

String String::operator+(const char* text) const {
    String r;
    r.concat(m_data, (int)length(), text, text ? (int)std::strlen(text) : 0, nullptr, 0);
    return r;
}

String String::operator+(const String& o) const {
    String r;
    r.concat(m_data, (int)length(), o.m_data, (int)o.length(), nullptr, 0);
    return r;
}

String String::operator+(const StringView& view) const {
    String r;
    r.concat(m_data, (int)length(), view.data(), (int)view.length(), nullptr, 0);
    return r;
}

String& String::operator+=(const char* text) {
    // The joined text is complete before the old buffer is released, so the argument may point
    // into this string.
    if (text && text[0]) *this = *this + text;
    return *this;
}

void String::concat(const char* a, int lengthA, const char* b, int lengthB, const char* c, int lengthC) {
    assert(lengthA >= 0 && lengthB >= 0 && lengthC >= 0);
    // The cast makes the whole sum a size_t, so large parts do not overflow an int.
    char* data = static_cast<char*>(std::malloc((size_t)lengthA + lengthB + lengthC + 1));
    char* p = data;
    // Empty parts are skipped because their pointer may be null, which memcpy does not allow even
    // for zero bytes.
    if (lengthA) std::memcpy(p, a, lengthA), p += lengthA;
    if (lengthB) std::memcpy(p, b, lengthB), p += lengthB;
    if (lengthC) std::memcpy(p, c, lengthC), p += lengthC;
    *p = 0;
    std::free(m_data); // after copying: a part may lie in the old buffer
    m_data = data;
}

String String::format(const char* fmt, ...) {
    char local[128];
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args); // a va_list is spent by one use
    const int n = vsnprintf(local, sizeof(local), fmt, args);
    va_end(args);
    String r;
    // The count excludes the terminator: 127 characters just fill the local buffer, while 128 need
    // a second pass into 129 bytes. An empty result or a formatting error leaves the string
    // without a buffer.
    if (n > 127) {
        r.m_data = static_cast<char*>(std::malloc((size_t)n + 1));
        vsnprintf(r.m_data, (size_t)n + 1, fmt, again);
    } else if (n > 0) {
        r.m_data = strdup(local);
    }
    va_end(again);
    return r;
}

} // namespace base
