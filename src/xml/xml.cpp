#include "xml/xml.h"

#include "stream.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace base {

// ---------------------------------------------------------------- numbers

int parseInt(const char* text) {
    if (!text) return 0;
    if (text[0] == '#') return (int)strtol(text + 1, nullptr, 16);
    return (int)strtol(text, nullptr, 0);
}

unsigned parseUnsigned(const char* text) {
    if (!text) return 0;
    if (text[0] == '#') return (unsigned)strtoul(text + 1, nullptr, 16);
    return (unsigned)strtoul(text, nullptr, 0);
}

// ---------------------------------------------------------------- XMLArena

XMLArena* XMLArena::create(size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7); // what allocate rounds a request of bytes to
    XMLArena* arena = new XMLArena();
    arena->m_next = arena->addBlock(bytes);
    arena->m_end = arena->m_next + bytes;
    return arena;
}

void XMLArena::destroy(XMLArena* arena) {
    for (void** block = arena->m_blocks; block;) {
        void** previous = static_cast<void**>(*block);
        std::free(block);
        block = previous;
    }
    delete arena;
}

char* XMLArena::addBlock(size_t bytes) {
    void** block = static_cast<void**>(std::malloc(sizeof(void*) + bytes));
    if (!block) throw std::bad_alloc();
    *block = m_blocks;
    m_blocks = block;
    return reinterpret_cast<char*>(block + 1);
}

void* XMLArena::grow(size_t bytes) {
    // A request as large as half a block gets a block of its own, so the
    // current block keeps its free space.
    if (bytes > BLOCK / 2) return addBlock(bytes);
    m_next = addBlock(BLOCK);
    m_end = m_next + BLOCK;
    void* start = m_next;
    m_next += bytes;
    return start;
}

static_assert(std::is_standard_layout_v<XMLArena>, "strings find their arena from its counter");

// ---------------------------------------------------------------- XMLString

// The counter and the text share one allocation: the counter first, the text
// right behind it.
static void allocate(const char* a, size_t lengthA, const char* b, size_t lengthB, char*& text, int*& count) {
    void* block = malloc(sizeof(int) + lengthA + lengthB + 1);
    count = static_cast<int*>(block);
    *count = 1;
    text = static_cast<char*>(block) + sizeof(int);
    if (lengthA) memcpy(text, a, lengthA);
    if (lengthB) memcpy(text + lengthA, b, lengthB);
    text[lengthA + lengthB] = 0;
}

XMLString::XMLString(const char* text) : m_text(nullptr), m_refCount(nullptr) {
    if (text) allocate(text, strlen(text), nullptr, 0, m_text, m_refCount);
}

XMLString& XMLString::operator=(const XMLString& o) {
    // Taken before releasing, so that self-assignment keeps the text.
    char* text = o.m_text;
    int* count = o.m_refCount;
    if (count) ++*count;
    release();
    m_text = text;
    m_refCount = count;
    return *this;
}

XMLString& XMLString::operator=(const char* text) {
    XMLString copy(text); // the text may be our own
    release();
    std::swap(m_text, copy.m_text);
    std::swap(m_refCount, copy.m_refCount);
    return *this;
}

void XMLString::releaseLast() {
    if (*m_refCount <= 0) {
        printf("Error: Invalid reference %p\n", (void*)m_text);
    } else if (--*m_refCount == 0) {
        // A text of its own lies right behind its counter; any other counter
        // is the one of the arena that holds the text.
        if (m_text == reinterpret_cast<char*>(m_refCount + 1))
            free(m_refCount);
        else
            XMLArena::destroy(reinterpret_cast<XMLArena*>(m_refCount));
    }
    m_text = nullptr;
    m_refCount = nullptr;
}

void XMLString::append(const char* text) {
    if (!text || !*text) return;
    if (!m_text || !*m_text) {
        *this = text;
        return;
    }
    char* joined;
    int* count;
    allocate(m_text, strlen(m_text), text, strlen(text), joined, count);
    release();
    m_text = joined;
    m_refCount = count;
}

float XMLString::toFloat() const { return m_text ? (float)atof(m_text) : 0.f; }
int XMLString::toInt() const { return parseInt(m_text); }
unsigned XMLString::toUnsigned() const { return parseUnsigned(m_text); }

// ---------------------------------------------------------------- XMLChildren

XMLChildren::XMLChildren(const XMLChildren& o) {
    if (!o.m_size) return;
    m_data = static_cast<XMLElement*>(m_memory.allocate(o.m_size * sizeof(XMLElement)));
    m_capacity = o.m_size;
    for (; m_size < o.m_size; ++m_size) new (m_data + m_size) XMLElement(o.m_data[m_size]);
}

XMLChildren& XMLChildren::operator=(const XMLChildren& o) {
    if (this != &o) {
        XMLChildren copy(o);
        swap(copy);
    }
    return *this;
}

XMLChildren& XMLChildren::operator=(XMLChildren&& o) noexcept {
    if (this != &o) {
        XMLChildren taken(std::move(o));
        swap(taken);
    }
    return *this;
}

#if BASE_HASHMAP_CHECKS
// Elements dropped with their arena are never destroyed one by one, so the
// attribute tables of the whole tree are checked here instead, where they
// would have checked themselves.
static void checkTablesOfTree(const XMLChildren& list) {
    std::vector<const XMLElement*> pending;
    for (const XMLElement& e : list) pending.push_back(&e);
    while (!pending.empty()) {
        const XMLElement* e = pending.back();
        pending.pop_back();
        e->getAttributes().checkOrEnd();
        for (const XMLElement& c : *e) pending.push_back(&c);
    }
}
#endif

XMLChildren::~XMLChildren() {
    // The list's own reference keeps the arena while the others drop.
    if (m_references && !m_memory.arena()->touched()) {
#if BASE_HASHMAP_CHECKS
        if (checkHashMapsAtTheirEnd) checkTablesOfTree(*this);
#endif
        m_memory.arena()->drop(m_references);
    } else {
        clear();
    }
    if (m_data) m_memory.release(m_data);
}

void XMLChildren::swap(XMLChildren& o) noexcept {
    std::swap(m_data, o.m_data);
    std::swap(m_size, o.m_size);
    std::swap(m_capacity, o.m_capacity);
    std::swap(m_references, o.m_references);
    std::swap(m_memory, o.m_memory);
}

XMLElement& XMLChildren::at(size_t index) {
    if (index >= m_size) throw std::out_of_range("XMLElement: no child at that index");
    return m_data[index];
}

const XMLElement& XMLChildren::at(size_t index) const { return const_cast<XMLChildren*>(this)->at(index); }

void XMLChildren::clear() {
    m_references = 0;
    for (size_t i = 0; i < m_size; ++i) m_data[i].~XMLElement();
    m_size = 0;
}

XMLElement* XMLChildren::grow() {
    const size_t capacity = m_capacity ? 2 * m_capacity : 4;
    return static_cast<XMLElement*>(m_memory.allocate(capacity * sizeof(XMLElement)));
}

void XMLChildren::moveInto(XMLElement* block) {
    for (size_t i = 0; i < m_size; ++i) {
        new (block + i) XMLElement(std::move(m_data[i]));
        m_data[i].~XMLElement();
    }
    if (m_data) m_memory.release(m_data);
    m_data = block;
    m_capacity = m_capacity ? 2 * m_capacity : 4;
}

void XMLChildren::adopt(XMLElement* block, size_t count, const XMLMemory& memory, int references) {
    assert(!m_data);
    m_data = block;
    m_size = m_capacity = static_cast<uint32_t>(count);
    m_memory = memory;
    m_references = memory.arena() ? references : 0;
}

// ---------------------------------------------------------------- XMLElement

XMLElement::XMLElement(int type) : m_type(type), m_attributes(0) {}

XMLElement::XMLElement(const char* name) : m_type(XML::TAG), m_name(name), m_attributes(0) {}

XMLElement& XMLElement::operator=(const XMLElement& o) {
    touch();
    copy(o);
    return *this;
}

XMLElement& XMLElement::operator=(XMLElement&& o) noexcept {
    touch();
    o.touch();
    take(o);
    return *this;
}

void XMLElement::copy(const XMLElement& o) {
    m_type = o.m_type;
    m_name = o.m_name;
    m_children = o.m_children;
    m_attributes = o.m_attributes;
}

void XMLElement::take(XMLElement& o) {
    m_type = o.m_type;
    m_name = o.m_name;
    m_children = std::move(o.m_children);
    m_attributes = std::move(o.m_attributes);
}

void XMLElement::touch() {
    // Every parsed element names itself with a text of its arena.
    if (XMLArena* arena = m_name.arena()) arena->touch();
    if (XMLArena* arena = m_children.arena()) arena->touch();
}

const char* XMLElement::getName() const { return m_type == XML::TAG ? m_name.str() : nullptr; }

const char* XMLElement::getText() const {
    if (m_type == XML::TEXT || m_type == XML::COMMENT) return m_name.str();
    if (m_type == XML::TAG && !m_children.empty() && m_children[0].m_type == XML::TEXT)
        return m_children[0].m_name.str();
    return nullptr;
}

bool XMLElement::operator==(const char* name) const { return m_name.str() && name && strcmp(m_name.str(), name) == 0; }

const XMLElement& XMLElement::child(const char* name, int n) const {
    for (const XMLElement& e : m_children)
        if (e == name && n-- == 0) return e;
    static const XMLElement invalid(XML::TAG);
    return invalid;
}

XMLElement& XMLElement::child(const char* name, int n) {
    return const_cast<XMLElement&>(static_cast<const XMLElement*>(this)->child(name, n));
}

const XMLString* XMLElement::findAttribute(const char* name) const {
    if (m_attributes.empty() || !name) return nullptr;
    auto it = m_attributes.find(name);
    return it == m_attributes.end() ? nullptr : &it->value;
}

bool XMLElement::hasAttribute(const char* name) const { return findAttribute(name); }

const char* XMLElement::attribute(const char* name, const char* def) const {
    const XMLString* s = findAttribute(name);
    return s ? s->str() : def;
}

float XMLElement::attribute(const char* name, float def) const {
    const XMLString* s = findAttribute(name);
    return s && s->str() ? (float)atof(s->str()) : def;
}

double XMLElement::attribute(const char* name, double def) const {
    const XMLString* s = findAttribute(name);
    return s && s->str() ? atof(s->str()) : def;
}

int XMLElement::attribute(const char* name, int def) const {
    const XMLString* s = findAttribute(name);
    return s && s->str() ? parseInt(s->str()) : def;
}

unsigned XMLElement::attribute(const char* name, unsigned def) const {
    const XMLString* s = findAttribute(name);
    return s && s->str() ? parseUnsigned(s->str()) : def;
}

void XMLElement::setAttribute(const char* name, const char* value) {
    assert(m_type == XML::TAG);
    touch();
    if (m_attributes.capacity() == 0) m_attributes.rehash(8);
    m_attributes[name] = value;
}

void XMLElement::setAttribute(const char* name, double value) {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%g", value);
    setAttribute(name, buffer);
}

void XMLElement::setAttribute(const char* name, float value) { setAttribute(name, (double)value); }

void XMLElement::setAttribute(const char* name, int value, bool hex, int width) {
    // The width is the caller's, so the buffer is sized for it.
    if (width < 0) width = 0;
    if (width > 1024) width = 1024;
    char buffer[1040];
    snprintf(buffer, sizeof(buffer), hex ? "#%0*x" : "%0*d", width, value);
    setAttribute(name, buffer);
}

void XMLElement::setAttribute(const char* name, unsigned value) {
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%u", value);
    setAttribute(name, buffer);
}

XMLElement& XMLElement::add(const XMLElement& element) {
    assert(m_type == XML::TAG);
    touch();
    return m_children.emplace_back(element);
}

XMLElement& XMLElement::add(const char* name) {
    assert(m_type == XML::TAG);
    touch();
    return m_children.emplace_back(name);
}

XMLElement& XMLElement::addText(const char* text) {
    assert(m_type == XML::TAG);
    touch();
    XMLElement& e = m_children.emplace_back(int(XML::TEXT));
    e.m_name = text;
    return e;
}

void XMLElement::setText(const char* text) {
    touch();
    if (m_type == XML::TEXT || m_type == XML::COMMENT) {
        m_name = text;
    } else if (m_type == XML::TAG) {
        std::string copy = text ? text : ""; // the text may live in a child
        bool null = !text;
        m_children.clear();
        addText(null ? nullptr : copy.c_str());
    }
}

// ---------------------------------------------------------------- XML

XML::XML() : XMLElement(int(TAG)) {}

XML::XML(const char* text) : XMLElement(int(TAG)) { parse(text); }

XML::XML(const XMLElement& root) : XMLElement(root) {}

namespace {

// A first block for the text and what a parse of it usually needs besides,
// while that stays a block of the heap; a longer text gets a block of its own
// and its tree goes into blocks of the heap (see XMLArena::BLOCK).
XMLArena* arenaFor(size_t length) {
    const size_t withTree = 2 * length + 1024;
    return XMLArena::create(withTree <= XMLArena::BLOCK ? withTree : length + 1);
}

} // namespace

XML XML::load(const char* path) {
    XML doc;
    if (!path) return doc;
    Stream stream(path, Stream::MEMORY);
    if (!stream.isValid() || !stream.getData()) return doc;
    // The stream's bytes end at its first NUL, as for any C string.
    const char* data = stream.getData();
    const size_t length = strlen(data);
    XMLArena* arena = arenaFor(length);
    char* text = static_cast<char*>(arena->allocate(length + 1));
    memcpy(text, data, length + 1);
    doc.parse(arena, text, length, data);
    arena->release();
    doc.reportDamage(path);
    return doc;
}

bool XML::reportDamage(const char* file) const {
    if (!file) file = "";
    if (m_strayComments) printf("Warning: Comment outside root element in %s\n", file);
    if (!isComplete()) printf("XML Parse Error: %s read only up to line %d\n", file, m_errorLine);
    return isComplete() && !m_strayComments;
}

void XML::parse(const char* original) {
    if (!original || !*original) return;
    const size_t length = strlen(original);
    XMLArena* arena = arenaFor(length);
    char* text = static_cast<char*>(arena->allocate(length + 1));
    memcpy(text, original, length + 1);
    parse(arena, text, length, original);
    arena->release(); // what the tree holds of it keeps it
}

bool XML::save(const char* path) const {
    FILE* file = path ? fopen(path, "w") : nullptr;
    if (!file) return false;
    const std::unique_ptr<char[]> text(toString());
    size_t length = strlen(text.get());
    bool ok = fwrite(text.get(), 1, length, file) == length;
    // Buffered bytes are written on close; a failure there is a failed save too.
    if (fclose(file) != 0) ok = false;
    return ok;
}

// ---------------------------------------------------------------- parser

namespace {

// Character classes, one table lookup each. Name characters: letters,
// digits, '-', '.', ':', '_' and 0x7F. Space: space, tab, CR and LF.
enum : unsigned char { NAME = 1, SPACE = 2 };
struct CharTable {
    unsigned char type[256] = {};
    CharTable() {
        for (int c = 0; c < 256; ++c)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == ':' || c == '_' || c == 0x7F)
                type[c] = NAME;
        for (unsigned char c : {' ', '\t', '\r', '\n'}) type[c] = SPACE;
    }
};
const CharTable charTable;

inline bool isNameChar(char c) { return charTable.type[(unsigned char)c] & NAME; }
inline bool isSpace(char c) { return charTable.type[(unsigned char)c] & SPACE; }
// Runs are short (names, indentation) but many: four characters per round
// keeps the loop's own branch out of most of them. The NUL at the end is in
// neither class, so no character past it is read.
inline char* skipSpace(char* p) {
    for (;; p += 4) {
        if (!isSpace(p[0])) return p;
        if (!isSpace(p[1])) return p + 1;
        if (!isSpace(p[2])) return p + 2;
        if (!isSpace(p[3])) return p + 3;
    }
}
inline char* skipName(char* p) {
    for (;; p += 4) {
        if (!isNameChar(p[0])) return p;
        if (!isNameChar(p[1])) return p + 1;
        if (!isNameChar(p[2])) return p + 2;
        if (!isNameChar(p[3])) return p + 3;
    }
}

char* putUtf8(char* out, unsigned long c) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Replaces the standard entities and character references in [text, end)
// where they stand (a reference is never shorter than what it stands for) and
// returns the new end. An '&' that starts no known reference stays as it is,
// as older files hold them.
char* decode(char* text, char* end) {
    char* out = text;
    for (char* p = text; p < end;) {
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        const char* semi = (const char*)memchr(p, ';', std::min<size_t>(end - p, 12));
        size_t n = semi ? semi - p - 1 : 0;
        const char* e = p + 1;
        char c = 0;
        if (n == 2 && !strncmp(e, "lt", 2))
            c = '<';
        else if (n == 2 && !strncmp(e, "gt", 2))
            c = '>';
        else if (n == 3 && !strncmp(e, "amp", 3))
            c = '&';
        else if (n == 4 && !strncmp(e, "quot", 4))
            c = '"';
        else if (n == 4 && !strncmp(e, "apos", 4))
            c = '\'';
        if (c) {
            *out++ = c;
            p += n + 2;
            continue;
        }
        if (n >= 2 && e[0] == '#') {
            bool hexadecimal = e[1] == 'x' || e[1] == 'X';
            const char* digits = e + (hexadecimal ? 2 : 1);
            char* stop;
            unsigned long code = strtoul(digits, &stop, hexadecimal ? 16 : 10);
            if (stop == semi && stop > digits && code > 0 && code <= 0x10FFFF) {
                out = putUtf8(out, code);
                p += n + 2;
                continue;
            }
        }
        *out++ = *p++;
    }
    return out;
}

// The "-->" that ends a comment whose text starts at p, or null when the
// text ends first.
inline char* commentEnd(char* p) { return strstr(p, "-->"); }

// The '>' that ends a document type declaration, past an internal subset in
// brackets (whose declarations hold '>' of their own), or null.
char* skipDoctype(char* p) {
    for (; *p && *p != '>'; ++p) {
        if (*p == '"' || *p == '\'') {
            p = strchr(p + 1, *p);
            if (!p) return nullptr;
        } else if (*p == '[') {
            for (++p; *p != ']'; ++p) {
                if (!*p) return nullptr;
                if (*p == '"' || *p == '\'') {
                    p = strchr(p + 1, *p);
                    if (!p) return nullptr;
                } else if (strncmp(p, "<!--", 4) == 0) {
                    p = commentEnd(p + 4);
                    if (!p) return nullptr;
                    p += 2;
                }
            }
        }
    }
    return *p ? p : nullptr;
}

// Characters that end an attribute value: its quote, the start of a
// reference, or the end of the text.
struct ValueStops {
    bool apostrophe[256] = {}, quote[256] = {};
    ValueStops() {
        apostrophe[0] = quote[0] = true;
        apostrophe[(unsigned char)'&'] = quote[(unsigned char)'&'] = true;
        apostrophe[(unsigned char)'\''] = true;
        quote[(unsigned char)'"'] = true;
    }
};
const ValueStops valueStops;

constexpr size_t MAX_DEPTH = 4096;

// The attributes of one tag, cut out of the text, before they enter their
// element's table, and where they go in it. A tag with more than MAX enters
// them one by one.
struct PendingAttributes {
    static constexpr uint32_t MAX = 32;
    uint32_t count = 0;
    char* keys[MAX];
    char* values[MAX];
    uint32_t hashes[MAX];
    uint8_t slots[MAX];

    // The capacity of the table the keys make, or 0 when two are equal, and
    // their slots in it. Elements in a row mostly have the same names in the
    // same order (the vertices of a mesh), or one of a few such sets (entries
    // with and without an optional attribute): when the hashes are those of a
    // recent tag and were all different there, so are the slots.
    uint32_t place(const uint8_t*& placed) {
        // One or two keys take their home slots in a table of 8, the second
        // the slot after the first's when they share it.
        if (count <= 2) {
            slots[0] = static_cast<uint8_t>(hashes[0] % 8);
            if (count == 2) {
                slots[1] = static_cast<uint8_t>(hashes[1] % 8);
                if (slots[1] == slots[0]) {
                    if (hashes[1] == hashes[0] && XMLAttributes::keysEqual(keys[0], keys[1])) return 0;
                    slots[1] = static_cast<uint8_t>((slots[0] + 1) % 8);
                }
            }
            placed = slots;
            return 8;
        }
        for (Layout& layout : m_layouts)
            if (layout.count == count && sameHashes(layout)) {
                placed = layout.slots;
                return layout.capacity;
            }
        const uint32_t capacity = XMLAttributes::placement<8>(count, keys, hashes, slots);
        placed = slots;
        if (!capacity) return 0;
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = 0; j < i; ++j)
                if (hashes[i] == hashes[j]) return capacity;
        Layout& layout = m_layouts[m_nextLayout];
        m_nextLayout = (m_nextLayout + 1) % LAYOUTS;
        layout.count = count;
        layout.capacity = capacity;
        std::copy(hashes, hashes + count, layout.hashes);
        std::copy(slots, slots + count, layout.slots);
        return capacity;
    }

    // Enters the attributes into a table, which adopts their names when
    // it is a new one of the parse; share(value, text) makes a value of an
    // attribute's text.
    template<class Share> void enter(XMLAttributes& table, bool adopting, const XMLMemory& memory, Share share) {
        // A new table is made at the size they end up in, at once.
        if (adopting && table.capacity() == 0 && enterPlaced(table, memory, share)) return;
        for (uint32_t i = 0; i < count; ++i) {
            if (adopting) {
                if (table.capacity() == 0) {
                    XMLAttributes made(8, memory);
                    table.swap(made);
                }
                share(table.adopt(keys[i], hashes[i]), values[i]);
            } else {
                share(table[keys[i]], values[i]);
            }
        }
        count = 0;
    }

private:
    template<class Share>
    __attribute__((noinline)) bool enterPlaced(XMLAttributes& table, const XMLMemory& memory, Share share) {
        const uint8_t* placed;
        const uint32_t capacity = place(placed);
        if (!capacity) return false;
        table.adoptPlaced(memory, capacity, count, keys, hashes, placed,
                          [&](uint32_t i, XMLString& value) { share(value, values[i]); });
        count = 0;
        return true;
    }

    // The slots of the keys of a recent tag, all of different hashes.
    struct Layout {
        uint32_t count = 0; // none when 0: a tag without attributes enters no table
        uint32_t capacity = 0;
        uint32_t hashes[MAX];
        uint8_t slots[MAX];
    };
    static constexpr uint32_t LAYOUTS = 4;
    bool sameHashes(const Layout& layout) const {
        for (uint32_t i = 0; i < count; ++i)
            if (hashes[i] != layout.hashes[i]) return false;
        return true;
    }
    Layout m_layouts[LAYOUTS];
    uint32_t m_nextLayout = 0;
};

// strcmp for the short names of closing tags, without a call.
inline bool sameName(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b)
        if (!*a) return true;
    return false;
}

} // namespace

namespace {

// Elements whose parent is still open, in document order. Elements hold no
// pointer into themselves, so they move bitwise: when the list grows and when
// a closing parent takes its children.
class Waiting {
public:
    Waiting() = default;
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() {
        truncate(0);
        std::free(m_data);
    }

    size_t size() const { return m_size; }
    XMLElement& operator[](size_t i) { return m_data[i]; }
    XMLElement& add(int type) {
        if (m_size == m_capacity) {
            const size_t capacity = m_capacity ? 2 * m_capacity : 64;
            auto* data = static_cast<XMLElement*>(std::malloc(capacity * sizeof(XMLElement)));
            if (!data) throw std::bad_alloc();
            if (m_size) std::memcpy(static_cast<void*>(data), static_cast<void*>(m_data), m_size * sizeof(XMLElement));
            std::free(m_data);
            m_data = data;
            m_capacity = capacity;
        }
        return *new (m_data + m_size++) XMLElement(type);
    }
    // Moves the elements from first on into block and forgets them here.
    void relocate(size_t first, XMLElement* block) {
        std::memcpy(static_cast<void*>(block), static_cast<void*>(m_data + first),
                    (m_size - first) * sizeof(XMLElement));
        m_size = first;
    }
    void truncate(size_t size) {
        while (m_size > size) m_data[--m_size].~XMLElement();
    }

private:
    XMLElement* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace

// The tree is built bottom up: elements wait in one list, the children of each
// open element after it, and move into a child list of exactly their number,
// in the arena, when their parent closes (or the parse ends). Names, values
// and texts are cut out of the arena's copy of the text with NUL bytes and
// decoded where they stand.
//
// Each step reads one kind of markup from the character after its '<' and
// gives the '<' of the next tag (which the step before may have cut to a
// NUL), or null when the parse ends there.
class XML::Parser {
public:
    Parser(XML& document, XMLArena* arena, char* text, size_t length, const char* original)
        : m_document(document), m_arena(arena), m_memory(arena), m_counter(arena->counter()), m_text(text),
          m_end(text + length), m_original(original) {}

    void run() {
        m_document.m_errorLine = -1;
        m_document.m_strayComments = 0;
        for (char* p = nextTag(m_text); p;) {
            *p++ = 0;
            if (*p == '?' || *p == '!')
                p = declaration(p);
            else if (*p == '/')
                p = closingTag(p);
            else
                p = startTag(p);
        }
        finish();
    }

private:
    struct Open {
        size_t element; // index in waiting, or NONE for the document
        size_t children;
        int references; // the arena's count when the children began
    };
    static constexpr size_t NONE = ~size_t(0);

    // The next '<' from p, or null. Between tags there is mostly a line feed
    // and indentation, which the search takes in one stride unless it is short.
    char* nextTag(char* p) const {
        if (isSpace(p[0]) && isSpace(p[1]) && (p[2] == '<' || (isSpace(p[2]) && p[3] == '<')))
            return p + (p[2] == '<' ? 2 : 3);
        return static_cast<char*>(memchr(p, '<', m_end - p));
    }

    // "<?...>", "<!DOCTYPE ...>" and comments; any other "<!" markup ends the parse.
    char* declaration(char* p) {
        if (*p == '?') {
            char* stop = strchr(p, '>');
            if (!stop) return fail("Extected '>'", p);
            return nextTag(stop + 1);
        }
        if (strncmp(p, "!DOCTYPE", 8) == 0) {
            char* stop = skipDoctype(p + 8);
            if (!stop) return fail("Extected '>'", p);
            return nextTag(stop + 1);
        }
        // Other declarations (CDATA sections, entity declarations) are not
        // read, and a damaged comment opening looks the same: the rest of the
        // text is lost, so it is a fault, not a silent end.
        if (strncmp(p, "!--", 3) != 0) return fail("Unsupported markup", p - 1);
        char* comment = p + 3;
        char* stop = commentEnd(comment);
        if (!stop) return fail("Extected '-->'", p);
        *stop = 0;
        if (m_open.empty()) {
            printf("Warning: Comment outside root element\n");
            ++m_document.m_strayComments;
        } else {
            m_waiting.add(int(COMMENT)).m_name.share(comment, m_counter);
        }
        return nextTag(stop + 3);
    }

    char* closingTag(char* p) {
        char* name = p + 1;
        char* stop = static_cast<char*>(memchr(name, '>', m_end - name));
        if (!stop) return fail("Extected '>'", p);
        *stop = 0;
        const char* expected = m_open.empty() ? nullptr : element(m_open.back()).m_name.str();
        if (!expected || !sameName(name, expected)) {
            printf("XML: Invalid closing tag '%s'. Expected %s\n", name, expected ? expected : "");
            m_document.m_errorLine = lineAt(name);
            return nullptr;
        }
        close();
        return m_open.empty() ? afterRoot(stop + 1) : nextTag(stop + 1);
    }

    char* startTag(char* p) {
        // Copying and destroying a tree recurse over its depth: a document
        // nested deeper than any real data file would exhaust the stack.
        if (m_open.size() >= MAX_DEPTH) return fail("Elements nested too deeply", p);
        char* name = p;
        p = skipName(p);
        m_anyElement = true;
        // The name's end is cut only once the tag is read: the character
        // there may be the '>' or '/' that ends it.
        char* nameEnd = p;
        size_t index = NONE;
        XMLElement* e = &m_document;
        if (!m_open.empty()) {
            index = m_waiting.size();
            e = &m_waiting.add(int(TAG));
        }
        e->m_name.share(name, m_counter);
        p = attributes(*e, p);
        const bool closed = p && *p == '/';
        *nameEnd = 0;
        if (!p) return nullptr;
        if (closed) {
            // A self-closing root ends the document like a closed one: a
            // second top-level element would otherwise rename the root and
            // mix its attributes in
            return m_open.empty() ? afterRoot(p + 2) : nextTag(p + 2);
        }
        m_open.push_back({index, m_waiting.size(), *m_counter});
        return content(p + 1);
    }

    // Reads the attributes from p into e's table and gives the '>' or "/>"
    // that ends the tag, or null after reporting what is wrong. A tag's
    // attributes enter its table once they are all cut: a new table is made at
    // the size they end up in, each at the slot that entering them one by one
    // gives it.
    char* attributes(XMLElement& e, char* p) {
        // The document may hold attributes from another text; new ones in
        // its table are copies of their names.
        const bool adopting = e.m_attributes.capacity() == 0;
        auto share = [counter = m_counter](XMLString& value, char* text) { value.share(text, counter); };
        const char* failure = nullptr;
        char* failedAt = nullptr;
        p = skipSpace(p);
        while (*p && *p != '>' && *p != '/') {
            char* key = p;
            p = skipName(p);
            char* keyEnd = p;
            // Hashed before its end is cut: reading the key back right after
            // a byte is stored into it would wait for the store.
            const uint32_t keyHash = hashString(key, keyEnd - key);
            // Most attributes are written name="value", without spaces.
            if (*p != '=') p = skipSpace(p);
            if (*p != '=') {
                failure = "Expected '='", failedAt = p;
                break;
            }
            ++p;
            if (*p != '"' && *p != '\'') p = skipSpace(p);
            if (*p != '"' && *p != '\'') {
                failure = "Expected \"", failedAt = p;
                break;
            }
            char* value = p + 1;
            bool references = false;
            char* stop = valueEnd(value, *p, references);
            if (!*stop) {
                failure = "No end quote", failedAt = p;
                break;
            }
            *keyEnd = 0;
            *(references ? decode(value, stop) : stop) = 0;
            m_pending.keys[m_pending.count] = key;
            m_pending.values[m_pending.count] = value;
            m_pending.hashes[m_pending.count] = keyHash;
            if (++m_pending.count == PendingAttributes::MAX) m_pending.enter(e.m_attributes, adopting, m_memory, share);
            p = skipSpace(stop + 1);
        }
        if (m_pending.count) m_pending.enter(e.m_attributes, adopting, m_memory, share);
        if (!failure && !*p) failure = "Expected '>'", failedAt = p;
        if (!failure && *p == '/' && p[1] != '>') failure = "Expected >", failedAt = p;
        return failure ? fail(failure, failedAt) : p;
    }

    // The closing quote of a value from its first character, or the text's
    // end; references tells whether an '&' stands before it.
    static char* valueEnd(char* stop, char quote, bool& references) {
        const bool* stops = quote == '"' ? valueStops.quote : valueStops.apostrophe;
        for (;;) {
            while (!stops[(unsigned char)*stop]) {
                if (stops[(unsigned char)stop[1]]) {
                    stop += 1;
                    break;
                }
                if (stops[(unsigned char)stop[2]]) {
                    stop += 2;
                    break;
                }
                if (stops[(unsigned char)stop[3]]) {
                    stop += 3;
                    break;
                }
                stop += 4;
            }
            if (*stop != '&') return stop;
            references = true;
            ++stop;
        }
    }

    // The text between a start tag and the next tag, without the spaces
    // around it, becomes a text child; gives that next tag's '<'.
    char* content(char* p) {
        char* content = skipSpace(p);
        char* next = *content == '<' ? content : static_cast<char*>(memchr(content, '<', m_end - content));
        if (!next) return nullptr;
        char* last = next;
        while (last > content && isSpace(last[-1])) --last;
        if (last > content) {
            if (memchr(content, '&', last - content)) last = decode(content, last);
            // The cut may fall on the '<' itself; the tag is read from there.
            *last = 0;
            m_waiting.add(int(TEXT)).m_name.share(content, m_counter);
        }
        return next;
    }

    // Nothing after the root element is read; blanks and comments there are
    // what files end with, anything else is a part of the file that is lost
    // (a stray closing tag, or the root's own start tag damaged, so that its
    // first child took its place), which must not pass in silence. Nothing
    // after the root has been cut. Ends the parse.
    char* afterRoot(char* p) {
        for (;;) {
            while (p < m_end && isSpace(*p)) ++p;
            if (p == m_end) return nullptr;
            if (strncmp(p, "<!--", 4) != 0) break;
            char* stop = commentEnd(p + 4);
            if (!stop) break;
            p = stop + 3;
        }
        return fail("Content after root element", p);
    }

    // A text cut short ends inside its elements; one without any element (a
    // damaged first tag) holds no document at all.
    void finish() {
        if (m_document.m_errorLine < 0) {
            if (!m_open.empty()) {
                const char* innermost = element(m_open.back()).m_name.str();
                const std::string message = std::string("Expected '</") + (innermost ? innermost : "") + ">'";
                fail(message.c_str(), m_end);
            } else if (!m_anyElement) {
                fail("No root element", m_end);
            }
        }
        while (!m_open.empty()) close();
    }

    XMLElement& element(const Open& o) { return o.element == NONE ? m_document : m_waiting[o.element]; }

    void close() {
        const Open o = m_open.back();
        m_open.pop_back();
        XMLElement& e = element(o);
        const size_t n = m_waiting.size() - o.children;
        if (!n) return;
        if (e.m_children.empty()) {
            auto* block = static_cast<XMLElement*>(m_arena->allocate(n * sizeof(XMLElement)));
            m_waiting.relocate(o.children, block);
            // Everything counted since the children began is theirs.
            e.m_children.adopt(block, n, m_memory, *m_counter - o.references);
        } else {
            // Parsing into a document that has children already.
            for (size_t i = o.children; i < m_waiting.size(); ++i) e.m_children.emplace_back(std::move(m_waiting[i]));
            m_waiting.truncate(o.children);
        }
    }

    // Reports a fault at a place of the text, with its line; ends the parse.
    char* fail(const char* message, const char* at) {
        m_document.m_errorLine = lineAt(at);
        printf("XML Parse Error: %s on line %d [%.32s]\n", message, m_document.m_errorLine, m_original + (at - m_text));
        return nullptr;
    }

    // The original text, untouched by the cuts, has every line feed.
    int lineAt(const char* at) const {
        const char* from = m_original + (at - m_text);
        int line = 0;
        for (const char* p = m_original; p < from; ++p)
            if (*p == '\n') ++line;
        return line;
    }

    XML& m_document;
    XMLArena* const m_arena;
    const XMLMemory m_memory;
    int* const m_counter;
    char* const m_text;
    char* const m_end;
    const char* const m_original;
    Waiting m_waiting;
    std::vector<Open> m_open;
    PendingAttributes m_pending;
    bool m_anyElement = false;
};

void XML::parse(XMLArena* arena, char* text, size_t length, const char* original) {
    Parser(*this, arena, text, length, original).run();
}

// ---------------------------------------------------------------- writer

namespace {

// Output text that grows as needed: every write fits, however long the names,
// values or nesting.
class Writer {
public:
    void reserve(size_t extra) {
        if (m_size + extra <= m_capacity) return;
        size_t capacity = m_capacity * 2;
        if (capacity < m_size + extra) capacity = m_size + extra + 256;
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }
    void put(char c) {
        reserve(1);
        m_data[m_size++] = c;
    }
    void put(const char* s, size_t n) {
        reserve(n);
        memcpy(m_data.get() + m_size, s, n);
        m_size += n;
    }
    void put(const char* s) { put(s, strlen(s)); }
    void tabs(size_t n) {
        reserve(n);
        memset(m_data.get() + m_size, '\t', n);
        m_size += n;
    }
    // Escapes what the parser would otherwise misread: '&' always, '<' and
    // '>' in texts, and the double quote that delimits attribute values.
    void escaped(const char* s, bool attribute) {
        if (!s) return;
        const char* run = s;
        for (; *s; ++s) {
            const char* entity = nullptr;
            switch (*s) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = attribute ? nullptr : "&gt;";
                break;
            case '"':
                entity = attribute ? "&quot;" : nullptr;
                break;
            }
            if (!entity) continue;
            put(run, s - run);
            put(entity);
            run = s + 1;
        }
        put(run, s - run);
    }
    // The text for the caller to delete[]
    char* release() {
        put('\0');
        return m_data.release();
    }

private:
    std::unique_ptr<char[]> m_data = std::make_unique_for_overwrite<char[]>(1024);
    size_t m_size = 0;
    size_t m_capacity = 1024;
};

} // namespace

char* XML::toString() const {
    Writer out;
    out.put("<?xml version=\"1.0\"?>\n");
    if (!m_name.str()) return out.release(); // an empty document has no root element

    struct Open {
        const XMLElement* element;
        size_t next;
    };
    std::vector<Open> stack;
    bool indent = true;
    const XMLElement* node = this;
    for (;;) {
        if (indent) out.tabs(stack.size());
        const char* name = node->m_name.str();
        switch (node->m_type) {
        case TAG: {
            out.put('<');
            out.put(name ? name : "");
            for (const auto& attribute : node->m_attributes) {
                out.put(' ');
                out.put(attribute.key);
                out.put("=\"", 2);
                out.escaped(attribute.value.str(), true);
                out.put('"');
            }
            if (node->m_children.empty()) {
                out.put("/>\n", 3);
                indent = true;
            } else {
                out.put('>');
                bool inlineText = node->m_children.size() == 1 && node->m_children[0].m_type == TEXT;
                if (!inlineText) out.put('\n');
                indent = !inlineText;
                stack.push_back({node, 0});
            }
            break;
        }
        case TEXT:
            out.escaped(name, false);
            if (indent) out.put('\n');
            break;
        case COMMENT:
            out.put("<!--", 4);
            out.put(name ? name : "");
            out.put("-->\n", 4);
            indent = true;
            break;
        default:
            break;
        }

        // Next node: the next child of the innermost open element, closing
        // every element whose children are all written.
        node = nullptr;
        while (!stack.empty()) {
            Open& top = stack.back();
            if (top.next < top.element->m_children.size()) {
                node = &top.element->m_children[top.next++];
                break;
            }
            const char* closing = top.element->m_name.str();
            stack.pop_back();
            if (indent) out.tabs(stack.size());
            out.put("</", 2);
            out.put(closing ? closing : "");
            out.put(">\n", 2);
            indent = true;
        }
        if (!node) break;
    }
    return out.release();
}

} // namespace base
