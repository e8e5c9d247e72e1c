#pragma once

#include "basestring.h"
#include "hashmap.h"

#include <vector>

namespace base {

// Tagged settings value: text as read from a file, or a number or flag set by
// the program; every kind converts to the others.
class IniValue {
public:
    enum Kind { TEXT = 0, REFERENCE = 1, FLOAT = 2, BOOL = 3, INT = 4, UNSIGNED = 5 };

    IniValue() : m_type(TEXT), m_text(nullptr), m_data{} {}
    IniValue(unsigned value) : IniValue() { setUnsigned(value); }
    IniValue(int value) : IniValue() { setInt(value); }
    IniValue(float value) : IniValue() { setFloat(value); }
    IniValue(double value) : IniValue() { setFloat((float)value); }
    IniValue(bool value) : IniValue() { setBool(value); }
    // Kind 0: a copy of the text.
    IniValue(const char* value) : IniValue() { setString(value); }
    IniValue(const IniValue& other);
    IniValue(IniValue&& other) noexcept;
    IniValue& operator=(const IniValue& other);
    IniValue& operator=(IniValue&& other) noexcept;
    ~IniValue();

    int getType() const { return m_type; }
    void setType(int kind);
    void setString(const char* value);
    // Kind 1: points to a text that must outlive the value.
    void setReference(const char* value);
    void setFloat(float value);
    void setBool(bool value);
    void setInt(int value);
    void setUnsigned(unsigned value);

    const char* getString() const;
    const char* toString();
    float toFloat() const;
    double toDouble() const { return toFloat(); }
    bool toBool() const;
    int toInt() const;
    unsigned toUnsigned() const;

private:
    int m_type;
    char* m_text; // kind 0: the text; other kinds: buffer for the text form
    union {
        const char* s;
        float f;
        bool b;
        int i;
        unsigned u;
    } m_data;
};

// A named section of key = value lines. A key may appear in several entries;
// lookups find the first. Lines without a key are kept and written back.
class IniSection {
public:
    struct Entry {
        const char* key; // the key table's own copy, or null for a line without key
        IniValue value;
    };
    using iterator = std::vector<Entry>::const_iterator;

    explicit IniSection(const char* name);
    IniSection(const IniSection& other);
    IniSection& operator=(const IniSection& other) = delete;
    ~IniSection();

    const char* getName() const { return m_name.c_str(); }
    void set(const char* key, const IniValue& value);
    void replace(const char* key, const IniValue& value);
    const IniValue& get(const char* key) const;
    IniValue& getOrCreate(const char* key);
    bool contains(const char* key) const;
    // Appends a line without key.
    void addLine(const char* text);
    size_t size() const { return m_entries.size(); }
    iterator begin() const { return m_entries.begin(); }
    iterator end() const { return m_entries.end(); }
    std::vector<Entry>::iterator begin() { return m_entries.begin(); }
    std::vector<Entry>::iterator end() { return m_entries.end(); }

private:
    String m_name;
    HashMap<int> m_keys;
    std::vector<Entry> m_entries;
};

class IniFile {
public:
    IniFile();
    IniFile(IniFile&& other) noexcept;
    IniFile& operator=(IniFile&& other) noexcept;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    ~IniFile();

    void clear();
    bool hasSection(const char* name) const;
    const IniSection& getSection(const char* name) const;
    IniSection& addSection(const char* name) { return getOrCreateSection(name); }
    IniSection& getOrCreateSection(const char* name);
    const HashMap<IniSection*>& getSections() const { return m_sections; }

    static IniFile load(const char* path);
    bool save(const char* path) const;
    // Adds the sections and lines of a NUL-terminated text to this document.
    void parse(const char* text);

private:
    HashMap<IniSection*> m_sections;
};

} // namespace base
