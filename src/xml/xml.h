#pragma once

#include "hashmap.h"

#include <cstddef>
#include <vector>

namespace base {

int parseInt(const char* text);
unsigned parseUnsigned(const char* text);

// C string shared by reference count: copying a tree copies no text.
class XMLString {
public:
    XMLString() : m_text(nullptr), m_refCount(nullptr) {}
    XMLString(const char* text);
    XMLString(const XMLString& other);
    XMLString(XMLString&& other) noexcept : m_text(other.m_text), m_refCount(other.m_refCount) {
        other.m_text = nullptr;
        other.m_refCount = nullptr;
    }
    XMLString& operator=(const XMLString& other);
    XMLString& operator=(const char* text);
    ~XMLString() { release(); }

    void release();
    void append(const char* text);
    const char* str() const { return m_text; }
    const char* c_str() const { return m_text; }
    int getReferenceCount() const { return m_refCount ? *m_refCount : 0; }

    float toFloat() const;
    int toInt() const;
    unsigned toUnsigned() const;

private:
    char* m_text;
    int* m_refCount;
};

class XML;

// One node of a document tree. Children are held by value: a reference to a
// child stays valid only until the next child is added to the same parent.
class XMLElement {
public:
    using iterator = std::vector<XMLElement>::iterator;
    using const_iterator = std::vector<XMLElement>::const_iterator;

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
    const HashMap<XMLString>& getAttributes() const { return m_attributes; }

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
    std::vector<XMLElement> m_children;
    // Slots are allocated with the first attribute: most nodes (texts,
    // comments, plain elements) never hold one.
    HashMap<XMLString> m_attributes;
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

    // Parses a writable NUL-terminated buffer in place, adding to this document.
    void parse(char* buffer);
};

} // namespace base
