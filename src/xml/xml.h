#pragma once

#include "hashmap.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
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
    static void destroy(XMLArena* arena);

    void retain() { ++m_refCount; }
    void release() {
        if (--m_refCount == 0) destroy(this);
    }
    // The counter that strings holding the arena's texts share.
    int* counter() { return &m_refCount; }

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
    int m_unused = 0;
    char* m_next = nullptr;
    char* m_end = nullptr;
    void** m_blocks = nullptr; // each block starts with the address of the one before
    size_t m_blockSize = 0;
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

// Standard allocator over XMLMemory for child lists. A copied list lives on
// the heap, like everything copied out of a document.
template<class T> class XMLAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    XMLAllocator() = default;
    explicit XMLAllocator(const XMLMemory& memory) : m_memory(memory) {}
    template<class U> XMLAllocator(const XMLAllocator<U>& o) : m_memory(o.memory()) {}

    T* allocate(size_t n) { return static_cast<T*>(m_memory.allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t) { m_memory.release(p); }
    XMLAllocator select_on_container_copy_construction() const { return {}; }
    const XMLMemory& memory() const { return m_memory; }
    template<class U> bool operator==(const XMLAllocator<U>& o) const { return m_memory.arena() == o.memory().arena(); }

private:
    XMLMemory m_memory;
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
    // Shares a text of an arena, counted by the arena's counter.
    void share(char* text, int* counter) {
        ++*counter;
        release();
        m_text = text;
        m_refCount = counter;
    }
    void releaseLast();

    char* m_text;
    int* m_refCount;
};

using XMLAttributes = HashMap<XMLString, XMLMemory>;

class XML;

// One node of a document tree. Children are held by value: a reference to a
// child stays valid only until the next child is added to the same parent.
class XMLElement {
public:
    using Children = std::vector<XMLElement, XMLAllocator<XMLElement>>;
    using iterator = Children::iterator;
    using const_iterator = Children::const_iterator;

    explicit XMLElement(int type);
    explicit XMLElement(const char* name);
    XMLElement(const XMLElement& other) = default;
    XMLElement(XMLElement&& other) noexcept = default;
    XMLElement& operator=(const XMLElement& other) = default;
    XMLElement& operator=(XMLElement&& other) noexcept = default;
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
    void clear() { m_children.clear(); }

protected:
    friend class XML;
    const XMLString* findAttribute(const char* name) const;

    int m_type;
    XMLString m_name;
    Children m_children;
    // Slots are allocated with the first attribute: most nodes (texts,
    // comments, plain elements) never hold one.
    XMLAttributes m_attributes;
};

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
    XML(XML&& other) noexcept = default;
    XML& operator=(const XML& other) = default;
    XML& operator=(XML&& other) noexcept = default;
    ~XML() = default;

    static XML load(const char* path);
    bool save(const char* path) const;
    // The document as text, in an array that the caller releases with delete[].
    char* toString() const;

    XMLElement& getRoot() { return *this; }
    const XMLElement& getRoot() const { return *this; }

    // Parses a NUL-terminated text, adding to this document, which keeps a
    // copy of the text in an arena of its own.
    void parse(const char* text);

private:
    // text is the arena's copy of original, length bytes, parsed in place;
    // messages quote original, which the parser leaves as it was.
    void parse(XMLArena* arena, char* text, size_t length, const char* original);
};

} // namespace base
