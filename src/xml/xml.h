#pragma once

#include "hashmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

int parseInt(const char* text);
unsigned parseUnsigned(const char* text);

// The memory of one parsed document: its text, in which names, values and
// texts stay where the parser found them, its child lists and its attribute
// tables. Everything that shares a part of it (a string, a child list, an
// attribute table) counts as one reference, so an element or a string copied
// or moved out of the document keeps it alive; the last one frees every block
// at once, without visiting what they hold.
class XMLArena {
public:
    // An arena with one reference, the caller's; the first block holds bytes.
    static XMLArena* create(size_t bytes);
    // The size of every block after the first. The C library maps a block of
    // 128 KiB or more from the system on its own and hands it back when it is
    // freed, so the next parse would fault its pages in afresh (a fault costs
    // more than parsing the bytes it holds); smaller blocks come from the heap,
    // which a program that keeps freed memory (base::keepFreedMemory) reuses.
    // 64 KiB with the C library's and the arena's own headers.
    static constexpr size_t BLOCK = (size_t(1) << 16) - 4 * sizeof(void*);
    static void destroy(XMLArena* arena);

    void retain() { ++m_refCount; }
    void release() {
        if (--m_refCount == 0) destroy(this);
    }
    // The counter that strings holding the arena's texts share.
    int* counter() { return &m_refCount; }
    // Drops the references a whole parsed subtree holds, at once; the caller
    // still holds one of its own.
    void drop(int references) { m_refCount -= references; }
    // Once any parsed element changed, subtrees are no longer taken for what
    // the parser counted in them.
    void touch() { m_touched = true; }
    bool touched() const { return m_touched; }

    void* allocate(size_t bytes) {
        bytes = (bytes + 7) & ~size_t(7);
        if (size_t(m_end - m_next) < bytes) return grow(bytes);
        void* block = m_next;
        m_next += bytes;
        return block;
    }

private:
    XMLArena() = default;
    char* addBlock(size_t bytes);
    void* grow(size_t bytes);

    // First, so that a string finds the arena from its counter. A held text
    // lies right behind its counter; nothing lies behind this one.
    int m_refCount = 1;
    bool m_touched = false;
    char* m_next = nullptr;
    char* m_end = nullptr;
    void** m_blocks = nullptr; // each block starts with the address of the one before
};

// Where attribute tables and child lists take their blocks: a document's
// arena, or the C heap for everything built or copied outside a parse.
class XMLMemory {
public:
    XMLMemory() = default;
    explicit XMLMemory(XMLArena* arena) : m_arena(arena) {
        if (m_arena) m_arena->retain();
    }
    XMLMemory(const XMLMemory& o) : XMLMemory(o.m_arena) {}
    XMLMemory(XMLMemory&& o) noexcept : m_arena(o.m_arena) { o.m_arena = nullptr; }
    XMLMemory& operator=(XMLMemory o) noexcept {
        std::swap(m_arena, o.m_arena);
        return *this;
    }
    ~XMLMemory() {
        if (m_arena) m_arena->release();
    }

    void* allocate(size_t bytes) { return m_arena ? m_arena->allocate(bytes) : std::malloc(bytes); }
    void* allocateZeroed(size_t bytes) {
        if (!m_arena) return std::calloc(1, bytes);
        return std::memset(m_arena->allocate(bytes), 0, bytes);
    }
    void release(void* block) {
        if (!m_arena) std::free(block);
    }
    XMLMemory forCopy() const { return {}; }
    XMLArena* arena() const { return m_arena; }

private:
    XMLArena* m_arena = nullptr;
};

// C string shared by reference count: copying a tree copies no text.
class XMLString {
public:
    XMLString() : m_text(nullptr), m_refCount(nullptr) {}
    XMLString(const char* text);
    XMLString(const XMLString& other) : m_text(other.m_text), m_refCount(other.m_refCount) {
        if (m_refCount) ++*m_refCount;
    }
    XMLString(XMLString&& other) noexcept : m_text(other.m_text), m_refCount(other.m_refCount) {
        other.m_text = nullptr;
        other.m_refCount = nullptr;
    }
    XMLString& operator=(const XMLString& other);
    XMLString& operator=(const char* text);
    ~XMLString() { release(); }

    void release() {
        if (!m_text) return;
        if (*m_refCount > 1) {
            --*m_refCount;
            m_text = nullptr;
            m_refCount = nullptr;
        } else {
            releaseLast();
        }
    }
    void append(const char* text);
    const char* str() const { return m_text; }
    const char* c_str() const { return m_text; }
    int getReferenceCount() const { return m_refCount ? *m_refCount : 0; }

    float toFloat() const;
    int toInt() const;
    unsigned toUnsigned() const;

private:
    friend class XML;
    friend class XMLElement;
    // Shares a text of an arena, counted by the arena's counter.
    void share(char* text, int* counter) {
        ++*counter;
        release();
        m_text = text;
        m_refCount = counter;
    }
    void releaseLast();
    // The arena whose text this is, if any: a text of its own lies right
    // behind its counter.
    XMLArena* arena() const {
        return m_refCount && m_text != reinterpret_cast<char*>(m_refCount + 1) ? reinterpret_cast<XMLArena*>(m_refCount)
                                                                               : nullptr;
    }

    char* m_text;
    int* m_refCount;
};

using XMLAttributes = HashMap<XMLString, XMLMemory>;

class XML;
class XMLElement;

// A child list: one block of elements, of their exact number after a parse,
// doubling when a child is added. A copy lives on the heap, like everything
// copied out of a document.
class XMLChildren {
public:
    using iterator = XMLElement*;
    using const_iterator = const XMLElement*;

    XMLChildren() = default;
    XMLChildren(const XMLChildren& other);
    XMLChildren(XMLChildren&& other) noexcept
        : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity), m_references(other.m_references),
          m_memory(std::move(other.m_memory)) {
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
        other.m_references = 0;
    }
    XMLChildren& operator=(const XMLChildren& other);
    XMLChildren& operator=(XMLChildren&& other) noexcept;
    ~XMLChildren();
    void swap(XMLChildren& other) noexcept;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    inline XMLElement* begin();
    inline XMLElement* end();
    inline const XMLElement* begin() const;
    inline const XMLElement* end() const;
    inline XMLElement& operator[](size_t index);
    inline const XMLElement& operator[](size_t index) const;
    // Raises std::out_of_range for an index not below size().
    XMLElement& at(size_t index);
    const XMLElement& at(size_t index) const;

    template<class... Arguments> XMLElement& emplace_back(Arguments&&... arguments);
    XMLArena* arena() const { return m_memory.arena(); }
    void clear();

    // Takes count elements that were moved bitwise into a block of memory.
    // references: what they hold of the memory's arena, all told, or 0 when
    // they must be destroyed one by one.
    void adopt(XMLElement* block, size_t count, const XMLMemory& memory, int references = 0);

private:
    XMLElement* grow(); // a block of twice the room, the elements not yet moved
    void moveInto(XMLElement* block);

    XMLElement* m_data = nullptr;
    // 32 bits each, so that the count below fits beside them: an element is
    // as small as it can be, and a parsed document is mostly elements.
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    // Nonzero while the elements are as parsed: the references to the arena
    // they hold, which the list drops at once instead of visiting each.
    int m_references = 0;
    XMLMemory m_memory;
};

// One node of a document tree. Children are held by value: a reference to a
// child stays valid only until the next child is added to the same parent.
class XMLElement {
public:
    using Children = XMLChildren;
    using iterator = XMLElement*;
    using const_iterator = const XMLElement*;

    explicit XMLElement(int type);
    explicit XMLElement(const char* name);
    XMLElement(const XMLElement& other) = default;
    // Moving an element out of a parsed tree, or assigning to one in it,
    // changes that tree.
    XMLElement(XMLElement&& other) noexcept : XMLElement(touched(other), Moving{}) {}
    XMLElement& operator=(const XMLElement& other);
    XMLElement& operator=(XMLElement&& other) noexcept;
    ~XMLElement() = default;

    int getType() const { return m_type; }
    const char* getName() const;
    const char* getText() const;
    bool isValid() const { return m_name.str() || m_type == 2; }
    bool operator==(const char* name) const;
    bool operator!=(const char* name) const { return !(*this == name); }

    size_t size() const { return m_children.size(); }
    iterator begin() { return m_children.begin(); }
    iterator end() { return m_children.end(); }
    const_iterator begin() const { return m_children.begin(); }
    const_iterator end() const { return m_children.end(); }
    XMLElement& operator[](unsigned index) { return m_children.at(index); }
    const XMLElement& operator[](unsigned index) const { return m_children.at(index); }
    const XMLElement& child(const char* name, int n = 0) const;
    XMLElement& child(const char* name, int n = 0);
    const XMLAttributes& getAttributes() const { return m_attributes; }

    bool hasAttribute(const char* name) const;
    const char* attribute(const char* name, const char* def = nullptr) const;
    float attribute(const char* name, float def) const;
    double attribute(const char* name, double def) const;
    int attribute(const char* name, int def) const;
    unsigned attribute(const char* name, unsigned def) const;

    void setAttribute(const char* name, const char* value);
    void setAttribute(const char* name, double value);
    void setAttribute(const char* name, float value);
    void setAttribute(const char* name, int value, bool hex = false, int width = 0);
    void setAttribute(const char* name, unsigned value);

    XMLElement& add(const XMLElement& element);
    XMLElement& add(const char* name);
    XMLElement& addText(const char* text);
    void setText(const char* text);
    void clear() {
        touch();
        m_children.clear();
    }

protected:
    friend class XML;
    friend class XMLChildren;
    const XMLString* findAttribute(const char* name) const;

    struct Moving {};
    XMLElement(XMLElement& other, Moving)
        : m_type(other.m_type), m_name(std::move(other.m_name)), m_children(std::move(other.m_children)),
          m_attributes(std::move(other.m_attributes)) {}
    void copy(const XMLElement& other);
    void take(XMLElement& other);
    // Marks the arena of a parsed element as changed.
    void touch();
    static XMLElement& touched(XMLElement& element) {
        element.touch();
        return element;
    }

    int m_type;
    XMLString m_name;
    Children m_children;
    // Slots are allocated with the first attribute: most nodes (texts,
    // comments, plain elements) never hold one.
    XMLAttributes m_attributes;
};

inline XMLElement* XMLChildren::begin() { return m_data; }
inline XMLElement* XMLChildren::end() { return m_data + m_size; }
inline const XMLElement* XMLChildren::begin() const { return m_data; }
inline const XMLElement* XMLChildren::end() const { return m_data + m_size; }
inline XMLElement& XMLChildren::operator[](size_t index) { return m_data[index]; }
inline const XMLElement& XMLChildren::operator[](size_t index) const { return m_data[index]; }

template<class... Arguments> XMLElement& XMLChildren::emplace_back(Arguments&&... arguments) {
    m_references = 0;
    if (m_size < m_capacity) return *new (m_data + m_size++) XMLElement(std::forward<Arguments>(arguments)...);
    // The new element first: the arguments may be one of ours.
    XMLElement* block = grow();
    XMLElement* added = new (block + m_size) XMLElement(std::forward<Arguments>(arguments)...);
    moveInto(block);
    ++m_size;
    return *added;
}

// A whole document; the document object is itself the root element.
class XML : public XMLElement {
public:
    enum Type { TAG = 0, TEXT = 1, COMMENT = 3 };

    XML();
    // Parses a private copy of text.
    explicit XML(const char* text);
    // A document whose root is a copy of the element, e.g. XML(XMLElement("model")).
    explicit XML(const XMLElement& root);
    XML(const XML& other) = default;
    // A document is no element of a parsed tree: moving or assigning it
    // changes no tree of its arena.
    XML(XML&& other)
    noexcept : XMLElement(other, Moving{}), m_errorLine(other.m_errorLine), m_strayComments(other.m_strayComments) {}
    XML& operator=(const XML& other) {
        copy(other);
        m_errorLine = other.m_errorLine;
        m_strayComments = other.m_strayComments;
        return *this;
    }
    XML& operator=(XML&& other) noexcept {
        take(other);
        m_errorLine = other.m_errorLine;
        m_strayComments = other.m_strayComments;
        return *this;
    }
    ~XML() = default;

    // Reads a whole file and says which file it was when it is damaged
    // (see reportDamage).
    static XML load(const char* path);
    bool save(const char* path) const;
    // The document as text, in an array that the caller releases with delete[].
    char* toString() const;

    XMLElement& getRoot() { return *this; }
    const XMLElement& getRoot() const { return *this; }

    // Parses a NUL-terminated text, adding to this document, which keeps a
    // copy of the text in an arena of its own.
    void parse(const char* text);

    // Whether the last parse read its text to a proper end. A text that ends
    // inside an open element, holds markup the parser gives up on, breaks a
    // rule of the syntax or holds no element at all is reported as it is read,
    // and the document keeps what was read before the fault: the readers of
    // files look here to say which file was damaged.
    bool isComplete() const { return m_errorLine < 0; }
    // The line of the fault, counted from 0; -1 when the text was read whole.
    int getErrorLine() const { return m_errorLine; }
    // The parser's messages cannot name the file a text came from; every
    // reader of a file calls this once the file is parsed. It prints what the
    // parse found wrong, naming the file: a fault that ended it early (a cut,
    // a stray closing tag, content after the root element, which is where a
    // damaged root start tag shows) and comments outside the root; false when
    // there was any.
    bool reportDamage(const char* file) const;

private:
    class Parser;
    // text is the arena's copy of original, length bytes, parsed in place;
    // messages quote original, which the parser leaves as it was.
    void parse(XMLArena* arena, char* text, size_t length, const char* original);

    int m_errorLine = -1;
    // Comments the last parse met outside the root element, which it drops
    // with a warning each: in a data file they are mostly the comments of a
    // root whose start tag was damaged.
    int m_strayComments = 0;
};

} // namespace base
