#include "xml/xml.h"

#include "stream.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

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

// ---------------------------------------------------------------- XMLString

// The counter and the text share one allocation: the counter first, the text
// right behind it. Parsing makes a string for every name, text and value.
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

XMLString::XMLString(const XMLString& o) : m_text(o.m_text), m_refCount(o.m_refCount) {
    if (m_refCount) ++*m_refCount;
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

void XMLString::release() {
    if (!m_text) return;
    if (*m_refCount <= 0) {
        printf("Error: Invalid reference %p\n", (void*)m_text);
    } else if (--*m_refCount == 0) {
        free(m_refCount); // the block that holds the text too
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

// ---------------------------------------------------------------- XMLElement

XMLElement::XMLElement(int type) : m_type(type), m_attributes(0) {}

XMLElement::XMLElement(const char* name) : m_type(XML::TAG), m_name(name), m_attributes(0) {}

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
    return m_children.emplace_back(element);
}

XMLElement& XMLElement::add(const char* name) {
    assert(m_type == XML::TAG);
    return m_children.emplace_back(name);
}

XMLElement& XMLElement::addText(const char* text) {
    assert(m_type == XML::TAG);
    XMLElement& e = m_children.emplace_back(int(XML::TEXT));
    e.m_name = text;
    return e;
}

void XMLElement::setText(const char* text) {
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

XML::XML(const char* text) : XMLElement(int(TAG)) {
    if (!text || !*text) return;
    char* copy = strdup(text);
    parse(copy);
    free(copy);
}

XML::XML(const XMLElement& root) : XMLElement(root) {}

XML XML::load(const char* path) {
    XML doc;
    if (!path) return doc;
    Stream stream(path, Stream::MEMORY);
    if (stream.isValid()) doc.parse(stream.getData());
    return doc;
}

bool XML::save(const char* path) const {
    FILE* file = path ? fopen(path, "w") : nullptr;
    if (!file) return false;
    char* text = toString();
    size_t length = strlen(text);
    bool ok = fwrite(text, 1, length, file) == length;
    delete[] text;
    // Buffered bytes are written on close; a failure there is a failed save too.
    if (fclose(file) != 0) ok = false;
    return ok;
}

// ---------------------------------------------------------------- parser

namespace {

// Name characters: letters, digits, '-', '.', ':', '_' and 0x7F.
struct NameTable {
    bool name[256];
    NameTable() {
        for (int c = 0; c < 256; ++c)
            name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == ':' || c == '_' || c == 0x7F;
    }
};
const NameTable nameTable;

inline bool isNameChar(char c) { return nameTable.name[(unsigned char)c]; }
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline char* skipSpace(char* p) {
    while (isSpace(*p)) ++p;
    return p;
}

void appendUtf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Text with the standard entities and character references replaced. An '&'
// that starts no known reference stays as it is, as older files hold them.
const char* decode(const char* text, size_t length, std::string& out) {
    if (!memchr(text, '&', length)) return nullptr;
    out.clear();
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        if (*p != '&') {
            out += *p++;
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
            out += c;
            p = semi + 1;
            continue;
        }
        if (n >= 2 && e[0] == '#') {
            bool hexadecimal = e[1] == 'x' || e[1] == 'X';
            const char* digits = e + (hexadecimal ? 2 : 1);
            char* stop;
            unsigned long code = strtoul(digits, &stop, hexadecimal ? 16 : 10);
            if (stop == semi && stop > digits && code > 0 && code <= 0x10FFFF) {
                appendUtf8(out, code);
                p = semi + 1;
                continue;
            }
        }
        out += *p++;
    }
    return out.c_str();
}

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
                    p = strstr(p + 4, "-->");
                    if (!p) return nullptr;
                    p += 2;
                }
            }
        }
    }
    return *p ? p : nullptr;
}

struct Parser {
    char* buffer;
    std::string scratch;

    void error(const char* message, const char* at) {
        int line = 0;
        for (const char* p = buffer; p < at; ++p)
            if (*p == '\n') ++line;
        printf("XML Parse Error: %s on line %d [%.32s]\n", message, line, at);
    }
};

} // namespace

void XML::parse(char* buffer) {
    if (!buffer) return;
    Parser parser{buffer, {}};
    std::vector<XMLElement*> open;
    bool rootDone = false; // a self-closing root never enters the stack
    char* p = buffer;
    for (;;) {
        p = strchr(p, '<');
        if (!p) return;
        *p++ = 0;

        if (*p == '?') {
            char* end = strchr(p, '>');
            if (!end) return parser.error("Extected '>'", p);
            p = end + 1;
            continue;
        }
        if (strncmp(p, "!DOCTYPE", 8) == 0) {
            char* end = skipDoctype(p + 8);
            if (!end) return parser.error("Extected '>'", p);
            p = end + 1;
            continue;
        }
        if (*p == '!') {
            if (strncmp(p, "!--", 3) != 0) return; // other declarations are not read
            char* text = p + 3;
            char* end = strstr(text, "-->");
            if (!end) return parser.error("Extected '-->'", p);
            *end = 0;
            if (open.empty()) {
                printf("Warning: Comment outside root element\n");
            } else {
                XMLElement& comment = open.back()->m_children.emplace_back(int(COMMENT));
                comment.m_name = text;
            }
            p = end + 3;
            continue;
        }
        if (*p == '/') {
            char* name = p + 1;
            char* end = strchr(name, '>');
            if (!end) return parser.error("Extected '>'", p);
            *end = 0;
            p = end + 1;
            if (open.empty()) {
                printf("XML: Invalid closing tag '%s'. Expected %s\n", name, "");
                return;
            }
            const char* expected = open.back()->m_name.str();
            if (!expected || strcmp(name, expected) != 0) {
                printf("XML: Invalid closing tag '%s'. Expected %s\n", name, expected ? expected : "");
                return;
            }
            open.pop_back();
            if (open.empty()) return; // nothing after the root element is read
            continue;
        }

        // Opening tag. A second top-level element would otherwise rename the
        // root and mix its attributes in; like everything else after the
        // root, it is not read.
        if (open.empty() && rootDone) return;
        char* name = p;
        while (isNameChar(*p)) ++p;
        char saved = *p;
        *p = 0;
        XMLElement* element;
        if (open.empty()) {
            m_name = name;
            element = this;
        } else {
            element = &open.back()->add(name);
        }
        *p = saved;

        p = skipSpace(p);
        while (*p && *p != '>' && *p != '/') {
            char* key = p;
            while (isNameChar(*p)) ++p;
            char* keyEnd = p;
            p = skipSpace(p);
            if (*p != '=') return parser.error("Expected '='", p);
            p = skipSpace(p + 1);
            if (*p != '"' && *p != '\'') return parser.error("Expected \"", p);
            char* value = p + 1;
            char* end = strchr(value, *p);
            if (!end) return parser.error("No end quote", p);
            *keyEnd = 0;
            *end = 0;
            const char* decoded = decode(value, end - value, parser.scratch);
            element->setAttribute(key, decoded ? decoded : value);
            p = skipSpace(end + 1);
        }
        if (!*p) return parser.error("Expected '>'", p);
        if (*p == '/') {
            if (p[1] != '>') return parser.error("Expected >", p);
            p += 2;
            rootDone = open.empty();
            continue;
        }

        ++p;
        open.push_back(element);
        char* text = skipSpace(p);
        char* next = strchr(text, '<');
        if (!next) return;
        char* end = next;
        while (end > text && isSpace(end[-1])) --end;
        if (end > text) {
            const char* decoded = decode(text, end - text, parser.scratch);
            if (decoded) {
                element->addText(decoded);
            } else {
                char c = *end;
                *end = 0;
                element->addText(text);
                *end = c;
            }
        }
        p = next;
    }
}

// ---------------------------------------------------------------- writer

namespace {

// Output text that grows as needed: every write fits, however long the names,
// values or nesting.
class Writer {
public:
    Writer() : m_data(new char[1024]), m_size(0), m_capacity(1024) {}
    ~Writer() { delete[] m_data; }

    void reserve(size_t extra) {
        if (m_size + extra <= m_capacity) return;
        size_t capacity = m_capacity * 2;
        if (capacity < m_size + extra) capacity = m_size + extra + 256;
        char* data = new char[capacity];
        memcpy(data, m_data, m_size);
        delete[] m_data;
        m_data = data;
        m_capacity = capacity;
    }
    void put(char c) {
        reserve(1);
        m_data[m_size++] = c;
    }
    void put(const char* s, size_t n) {
        reserve(n);
        memcpy(m_data + m_size, s, n);
        m_size += n;
    }
    void put(const char* s) { put(s, strlen(s)); }
    void tabs(size_t n) {
        reserve(n);
        memset(m_data + m_size, '\t', n);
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
    char* release() {
        put('\0');
        char* data = m_data;
        m_data = nullptr;
        return data;
    }

private:
    char* m_data;
    size_t m_size;
    size_t m_capacity;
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
