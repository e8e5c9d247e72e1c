/*
 * Holds settings as named sections of tagged values and moves them between memory and ini text.
 * Parsed lines go into a section's entry list, and a key table maps each key to its first entry.
 * Lookups use the table, while saving walks the list, so repeated keys and lines without a key are
 * written back in order. The file object's map owns the sections as heap objects, and lookups that
 * miss return shared constant empties instead of failing.
 */
#include "ini.h"

#include "stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace base {

// Long enough for any float in "%f" form (FLT_MAX has 39 digits) and any int.
static constexpr size_t TEXT_FORM_SIZE = 64;

// ---------------------------------------------------------------- IniValue

IniValue::IniValue(const IniValue& o) : m_type(o.m_type), m_text(nullptr), m_data(o.m_data) {
    // Only real text is duplicated. For a number the buffer is just the output of toString, so the
    // copy starts without one and formats its own when asked.
    if (m_type == TEXT && o.m_text) m_text = strdup(o.m_text);
}

IniValue::IniValue(IniValue&& o) noexcept : m_type(o.m_type), m_text(o.m_text), m_data(o.m_data) { o.m_text = nullptr; }

IniValue& IniValue::operator=(const IniValue& o) {
    if (this != &o) {
        IniValue copy(o);
        *this = std::move(copy);
    }
    return *this;
}

IniValue& IniValue::operator=(IniValue&& o) noexcept {
    if (this != &o) {
        free(m_text);
        m_type = o.m_type;
        m_text = o.m_text;
        m_data = o.m_data;
        o.m_text = nullptr;
    }
    return *this;
}

IniValue::~IniValue() { free(m_text); }

// Discards the old text but leaves the union as it was, so the setters store their payload right
// after this call. After a direct call, the old bits are read as the new kind.
void IniValue::setType(int kind) {
    m_type = kind;
    free(m_text);
    m_text = nullptr;
}

void IniValue::setString(const char* value) {
    char* copy = value ? strdup(value) : nullptr; // value may be our own text
    setType(TEXT);
    m_text = copy;
}

void IniValue::setReference(const char* value) {
    setType(REFERENCE);
    m_data.s = value;
}

void IniValue::setFloat(float value) {
    setType(FLOAT);
    m_data.f = value;
}

void IniValue::setBool(bool value) {
    setType(BOOL);
    // The flag covers only one byte of the union; clearing the int first removes leftover bytes of
    // an earlier number.
    m_data.i = 0;
    m_data.b = value;
}

void IniValue::setInt(int value) {
    setType(INT);
    m_data.i = value;
}

void IniValue::setUnsigned(unsigned value) {
    setType(UNSIGNED);
    m_data.u = value;
}

const char* IniValue::getString() const {
    if (m_type == TEXT) return m_text;
    if (m_type == REFERENCE) return m_data.s;
    return nullptr;
}

// Numbers are formatted into a buffer the value owns, so the pointer is good until the value is
// next set, assigned or destroyed.
const char* IniValue::toString() {
    if (m_type == TEXT || m_type == REFERENCE) return getString();
    if (m_type < FLOAT || m_type > UNSIGNED) return m_text;
    // For number kinds the buffer is either null or of full size, because setType frees the text
    // of other kinds, so it can be reused without a size check.
    if (!m_text) m_text = (char*)malloc(TEXT_FORM_SIZE);
    switch (m_type) {
    case FLOAT:
        snprintf(m_text, TEXT_FORM_SIZE, "%f", m_data.f);
        break;
    case BOOL:
        snprintf(m_text, TEXT_FORM_SIZE, "%s", m_data.b ? "true" : "false");
        break;
    case INT:
        snprintf(m_text, TEXT_FORM_SIZE, "%d", m_data.i);
        break;
    case UNSIGNED:
        snprintf(m_text, TEXT_FORM_SIZE, "%u", m_data.u);
        break;
    }
    return m_text;
}

float IniValue::toFloat() const {
    switch (m_type) {
    case TEXT:
        return m_text ? (float)atof(m_text) : 0.f;
    case REFERENCE:
        return m_data.s ? (float)atof(m_data.s) : 0.f;
    case FLOAT:
        return m_data.f;
    case BOOL:
        return m_data.b ? 1.f : 0.f;
    case INT:
        return (float)m_data.i;
    case UNSIGNED:
        return (float)m_data.u;
    default:
        return 0.f;
    }
}

// The match is exact and case-sensitive: the texts True, on and 2 all give false.
static bool textToBool(const char* s) {
    return s && (strcmp(s, "1") == 0 || strcmp(s, "true") == 0 || strcmp(s, "yes") == 0);
}

bool IniValue::toBool() const {
    switch (m_type) {
    case TEXT:
        return textToBool(m_text);
    case REFERENCE:
        return textToBool(m_data.s);
    case FLOAT:
        return m_data.f != 0.f;
    case BOOL:
        return m_data.b;
    case INT:
    case UNSIGNED:
        return m_data.i != 0;
    default:
        return false;
    }
}

// Truncation toward zero that stays defined for floats beyond the range.
static int64_t truncate64(float f) {
    if (std::isnan(f)) return 0;
    // As a float this constant rounds to 2^63, the first value that no longer fits; the next
    // smaller float still does.
    if (f >= 9.2233720e18f) return INT64_MAX;
    if (f <= -9.2233720e18f) return INT64_MIN;
    return (int64_t)f;
}

int IniValue::toInt() const {
    switch (m_type) {
    case TEXT:
        return m_text ? atoi(m_text) : 0;
    case REFERENCE:
        return m_data.s ? atoi(m_data.s) : 0;
    case FLOAT: {
        int64_t v = truncate64(m_data.f);
        // Clamps instead of wrapping: 3e9 gives 2147483647 and -3e9 gives -2147483648.
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v;
    }
    case BOOL:
        return m_data.b ? 1 : 0;
    case INT:
    case UNSIGNED:
        return m_data.i;
    default:
        return 0;
    }
}

unsigned IniValue::toUnsigned() const {
    switch (m_type) {
    case TEXT:
        return m_text ? (unsigned)atoi(m_text) : 0;
    case REFERENCE:
        return m_data.s ? (unsigned)atoi(m_data.s) : 0;
    case FLOAT:
        // Going through 64 bits makes the result wrap modulo 2^32: -1.0 gives 4294967295 and 5e9
        // gives 705032704.
        return (unsigned)(uint64_t)truncate64(m_data.f);
    case BOOL:
        return m_data.b ? 1 : 0;
    case INT:
    case UNSIGNED:
        return m_data.u;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- IniSection

static const IniValue& emptyValue() {
    static const IniValue value;
    return value;
}

static const IniSection& emptySection() {
    static const IniSection section("");
    return section;
}

IniSection::IniSection(const char* name) : m_name(name), m_keys(8) {}

// Copied positions stay valid because the entries keep their order; only the key pointers would
// still lead into the other section's table and dangle once it is gone.
IniSection::IniSection(const IniSection& o) : m_name(o.m_name), m_keys(o.m_keys), m_entries(o.m_entries) {
    // Entry keys point at the key table's copies; point them at ours.
    for (Entry& e : m_entries)
        if (e.key) e.key = m_keys.find(e.key)->key;
}

IniSection::~IniSection() = default;

// Always appends. A key seen before keeps its table position, so after a = 1 and a = 2 the section
// has two entries, get returns 1 and both lines are saved.
void IniSection::set(const char* key, const IniValue& value) {
    int index = (int)m_entries.size();
    auto it = m_keys.find(key);
    if (it == m_keys.end()) {
        m_keys[key] = index;
        // Looked up again because the entry needs the table's own copy of the key; the caller's
        // may be a temporary. These copies must stay in place while the table grows.
        it = m_keys.find(key);
    }
    m_entries.push_back({it->key, value});
}

// Changes only the first entry of a repeated key, the one get sees; later ones stay.
void IniSection::replace(const char* key, const IniValue& value) {
    auto it = m_keys.find(key);
    if (it != m_keys.end())
        m_entries[it->value].value = value;
    else
        set(key, value);
}

const IniValue& IniSection::get(const char* key) const {
    auto it = m_keys.find(key);
    return it == m_keys.end() ? emptyValue() : m_entries[it->value].value;
}

// The reference points into the entry vector, so a later set, addLine or creation of another key
// can invalidate it.
IniValue& IniSection::getOrCreate(const char* key) {
    auto it = m_keys.find(key);
    if (it == m_keys.end()) {
        set(key, IniValue());
        return m_entries.back().value;
    }
    return m_entries[it->value].value;
}

bool IniSection::contains(const char* key) const { return m_keys.contains(key); }

void IniSection::addLine(const char* text) { m_entries.push_back({nullptr, IniValue(text)}); }

// ---------------------------------------------------------------- IniFile

IniFile::IniFile() : m_sections(8) {}

IniFile::IniFile(IniFile&& o) noexcept : m_sections(8) { m_sections.swap(o.m_sections); }

IniFile& IniFile::operator=(IniFile&& o) noexcept {
    m_sections.swap(o.m_sections);
    return *this;
}

IniFile::~IniFile() { clear(); }

void IniFile::clear() {
    for (auto& node : m_sections) delete node.value;
    m_sections.clear();
}

bool IniFile::hasSection(const char* name) const { return m_sections.contains(name); }

// An unknown name yields the shared empty section, so a chained get still works and ends at the
// empty value.
const IniSection& IniFile::getSection(const char* name) const {
    IniSection* section = m_sections.get(name);
    return section ? *section : emptySection();
}

IniSection& IniFile::getOrCreateSection(const char* name) {
    IniSection*& section = m_sections[name];
    if (!section) section = new IniSection(name);
    return *section;
}

IniFile IniFile::load(const char* path) {
    IniFile ini;
    if (!path) return ini;
    Stream stream(path, Stream::MEMORY);
    if (stream.isValid()) ini.parse(stream.getData());
    return ini;
}

// Write errors are only noted, so the loop goes on and the file still gets closed. Comments are
// not written, as parse drops them.
bool IniFile::save(const char* path) const {
    FILE* file = path ? fopen(path, "w") : nullptr;
    if (!file) return false;
    bool ok = true;
    for (const auto& node : m_sections) {
        const IniSection& section = *node.value;
        if (fprintf(file, "[%s]\n", section.getName()) < 0) ok = false;
        for (const IniSection::Entry& e : section) {
            const IniValue& v = e.value;
            int r;
            if (!e.key) {
                const char* text = v.getString();
                r = fprintf(file, "%s\n", text ? text : "");
                if (r >= 0) continue;
                ok = false;
                continue;
            }
            switch (v.getType()) {
            case IniValue::BOOL:
                r = fprintf(file, "%s = %s\n", e.key, v.toBool() ? "true" : "false");
                break;
            case IniValue::INT:
                r = fprintf(file, "%s = %d\n", e.key, v.toInt());
                break;
            case IniValue::FLOAT:
                // %g keeps six significant digits: 1234567 is written as 1.23457e+06.
                r = fprintf(file, "%s = %g\n", e.key, v.toFloat());
                break;
            case IniValue::UNSIGNED:
                r = fprintf(file, "%s = %u\n", e.key, v.toUnsigned());
                break;
            // Text kinds. A null text is written as an empty value, which parse skips when the
            // file is read again.
            default: {
                const char* text = v.getString();
                r = fprintf(file, "%s = %s\n", e.key, text ? text : "");
            }
            }
            if (r < 0) ok = false;
        }
        if (fputc('\n', file) == EOF) ok = false;
    }
    // Buffered bytes reach the disk on close; a failure there loses them too.
    if (fclose(file) != 0) ok = false;
    return ok;
}

static inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
static inline bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == 0; }

// Handles one line per round: a branch reads what it needs and the loop at the end skips the rest.
// Sections already present are extended, so several texts can be parsed into one object. Lines
// before the first valid header are dropped.
void IniFile::parse(const char* text) {
    if (!text) return;
    IniSection* current = nullptr;
    const char* p = text;
    std::string key;
    for (;;) {
        while (isBlank(*p) || *p == '\n' || *p == '\r') ++p;
        if (!*p) break;

        if (*p == '#' || *p == ';') {
            // comment line
        } else if (*p == '[') {
            ++p;
            while (isBlank(*p)) ++p;
            const char* start = p;
            while (*p != ']' && !isLineEnd(*p)) ++p;
            if (*p == ']') {
                const char* end = p;
                while (end > start && isBlank(end[-1])) --end;
                // Names need two characters: [ab] is accepted, [a] is not. After a rejected header
                // the lines below go to the previous section, if there is one.
                if (end - start >= 2) {
                    key.assign(start, end);
                    current = &getOrCreateSection(key.c_str());
                } else {
                    printf("Invalid ini section name\n");
                }
            } else {
                printf("Expected ']' for ini section\n");
            }
        } else if (current) {
            const char* start = p;
            while (*p != '=' && *p != ';' && *p != '#' && !isLineEnd(*p)) ++p;
            // A comment sign ends the scan too, so in 'foo ; a=1' no '=' is reached and 'foo ' is
            // kept as a line without key.
            if (*p == '=') {
                const char* end = p;
                while (end > start && isBlank(end[-1])) --end;
                if (end == start) {
                    printf("INI Warning: found '=' with no name\n");
                } else {
                    key.assign(start, end);
                    ++p;
                    while (isBlank(*p)) ++p;
                    // The value runs to a comment sign or line end and is trimmed: 'a = x=y ;
                    // note' stores x=y.
                    const char* value = p;
                    while (*p != ';' && *p != '#' && !isLineEnd(*p)) ++p;
                    const char* valueEnd = p;
                    while (valueEnd > value && isBlank(valueEnd[-1])) --valueEnd;
                    if (valueEnd > value) current->set(key.c_str(), IniValue(std::string(value, valueEnd).c_str()));
                }
            } else if (p - start >= 2) {
                current->addLine(std::string(start, p).c_str());
            }
        }
        while (!isLineEnd(*p)) ++p;
    }
}

} // namespace base
