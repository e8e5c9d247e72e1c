#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// Non-owning slice of a name or path. The text need not end at the slice's end.
class StringView {
public:
    StringView() = default;
    StringView(const char* text);
    StringView(const char* text, size_t length) : m_ptr(text), m_length(text ? length : 0) {}

    const char* data() const { return m_ptr; }
    size_t length() const { return m_length; }
    bool empty() const { return m_length == 0; }

    // Equal when the argument holds exactly the slice's characters. An empty
    // slice equals both null and "".
    bool operator==(const char* text) const;
    // A slice never ends with a suffix as long as itself.
    bool endsWith(const char* suffix) const;

private:
    const char* m_ptr = nullptr;
    uint64_t m_length = 0;
};

// Owning NUL-terminated text in one heap buffer. The empty string is usually
// kept without a buffer; every operation also accepts a buffer holding only
// the NUL, which the concatenating operations produce.
class String {
public:
    String() = default;
    String(const char* text);
    String(const char* text, size_t n);
    String(const char* a, const char* b);
    String(const char* a, const char* b, const char* c);
    String(const StringView& view);
    String(const String& o);
    String(String&& o) noexcept : m_data(o.m_data) { o.m_data = nullptr; }
    ~String();

    String& operator=(const char* text) {
        set(text);
        return *this;
    }
    String& operator=(const String& o) {
        set(o.m_data);
        return *this;
    }
    String& operator=(String&& o) noexcept;

    // Replaces the text; null or "" leave no buffer. The text may point into
    // this string's own buffer.
    void set(const char* text);

    const char* str() const { return m_data; }
    const char* c_str() const { return m_data ? m_data : ""; }
    size_t length() const;
    bool empty() const { return !m_data || !m_data[0]; }
    char operator[](unsigned position) const { return c_str()[position]; }

    // Without a buffer the string equals both null and ""; a buffer holding ""
    // equals "" but not null.
    bool operator==(const char* text) const;
    // Both forms of the empty string compare equal to each other.
    bool operator==(const String& o) const;
    bool operator==(const StringView& view) const { return view == c_str(); }

    bool startsWith(const char* prefix) const;
    bool endsWith(const char* suffix) const;

    String operator+(const char* text) const;
    String operator+(const String& o) const;
    String operator+(const StringView& view) const;
    String& operator+=(const char* text);

    // Replaces the text with the three parts joined; always leaves a buffer.
    void concat(const char* a, int lengthA, const char* b, int lengthB, const char* c, int lengthC);

    static String format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

private:
    char* m_data = nullptr;
};

} // namespace base
