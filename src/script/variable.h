#pragma once

// Dynamic values of the script language, also used by engine objects to expose
// their parameters by name.

#include "basestring.h"
#include "maths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace script {

class Function;
class Variable;

// A dotted member name as a list of interned name ids (array elements by index).
class Path {
public:
    Path() = default;
    Path(const char* text);
    Path(const Path& o);
    Path(Path&& o) noexcept;
    ~Path() { delete[] m_heap; }
    Path& operator=(const Path& o);
    Path& operator=(Path&& o) noexcept;

    void push(unsigned id);
    void clear() { m_count = 0; }
    Path& operator+=(unsigned id) {
        push(id);
        return *this;
    }
    Path& operator+=(const char* name);
    Path& operator+=(const Path& o);

    bool operator==(const Path& o) const;
    bool operator!=(const Path& o) const { return !(*this == o); }
    bool operator==(unsigned id) const { return m_count == 1 && data()[0] == id; }
    bool operator!=(unsigned id) const { return !(*this == id); }

    unsigned size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    unsigned operator[](unsigned index) const { return data()[index]; }
    const unsigned* begin() const { return data(); }
    const unsigned* end() const { return data() + m_count; }

    base::String toString() const;

private:
    const unsigned* data() const { return m_heap ? m_heap : m_inline; }

    // Two ids fit inline; longer paths move every id to the heap.
    unsigned m_inline[2] = {0, 0};
    unsigned* m_heap = nullptr;
    unsigned m_count = 0;
    unsigned m_capacity = 2;
};

Path operator+(const Path& a, unsigned id);
Path operator+(unsigned id, const Path& a);
Path operator+(const Path& a, const char* name);
Path operator+(const char* name, const Path& a);
Path operator+(const Path& a, const Path& b);

// Members of an object, array or vector, shared by every variable holding it.
struct MemberBlock {
    static constexpr uint8_t NONE = 255;
    // Slot numbers are bytes and 255 marks an absent member.
    static constexpr unsigned MAX_MEMBERS = 254;

    std::vector<uint8_t> m_slots; // by name id
    std::vector<unsigned> m_keys; // name id per slot
    std::vector<Variable> m_values;
    int m_refCount = 1;

    MemberBlock();
    ~MemberBlock();
#ifndef NDEBUG
    // Every live block, so that leak checks can break reference cycles that
    // scripts are free to build. A block kept for reuse is not live.
    MemberBlock* m_prev = nullptr;
    MemberBlock* m_next = nullptr;
    static void releaseAll();
    void track();
    void untrack();
#else
    void track() {}
    void untrack() {}
#endif
};

class Variable {
public:
    enum Type {
        NULLTYPE = 0,
        OBJECT = 1,
        BOOL = 2,
        INT = 3,
        UINT = 4,
        FLOAT = 5,
        DOUBLE = 6,
        VEC2 = 7,
        VEC3 = 8,
        VEC4 = 9,
        ARRAY = 10,
        STRING = 11,
        FUNCTION = 12,
        PATH = 13,
    };
    enum Flags : uint32_t {
        TYPE_MASK = 0x0f,
        TYPE_FIXED = 0x20,
        READ_ONLY = 0x40,
        LINKED = 0x80,
        NO_IMPLICIT_CREATE = 0x100,
    };
    // Arrays never grow past this many elements: an index or a repeat count
    // read from a script must not be able to claim gigabytes.
    static constexpr unsigned MAX_ELEMENTS = 1u << 20;

    struct Member {
        const char* name; // null for array elements
        unsigned key;     // name id, or element index
        Variable* value;
    };
    class MemberIterator {
    public:
        MemberIterator(const MemberBlock* block, unsigned index, bool array)
            : m_block(block), m_index(index), m_array(array) {}
        Member operator*() const;
        MemberIterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator==(const MemberIterator& o) const { return m_index == o.m_index; }
        bool operator!=(const MemberIterator& o) const { return m_index != o.m_index; }

    private:
        const MemberBlock* m_block;
        unsigned m_index;
        bool m_array;
    };
    using iterator = MemberIterator;
    using const_iterator = MemberIterator;

    Variable() : m_type(NULLTYPE) { m_value.raw = 0; }
    Variable(const Variable& o) : Variable() {
        // Plain numbers, bools and nulls copy as they are, flags aside.
        const uint32_t t = o.m_type & (TYPE_MASK | LINKED);
        if (t <= DOUBLE && t != OBJECT) {
            m_type = o.m_type & (TYPE_MASK | NO_IMPLICIT_CREATE);
            m_value = o.m_value;
        } else {
            assign(o);
        }
    }
    Variable(Variable&& o) noexcept : m_type(o.m_type), m_value(o.m_value) {
        o.m_type = NULLTYPE;
        o.m_value.raw = 0;
    }
    Variable(const base::String& text) : Variable() { setString(text); }
    // Without this a text literal would pick the bool constructor.
    Variable(const char* text) : Variable() { setString(text); }
    Variable(const Path& path) : Variable() { setPath(path); }
    Variable(const vec2& v) : Variable() { setVec2(v); }
    Variable(const vec3& v) : Variable() { setVec3(v); }
    Variable(const vec4& v) : Variable() { setVec4(v); }
    Variable(unsigned v) : Variable() { setUInt(v); }
    Variable(float v) : Variable() { setFloat(v); }
    Variable(bool v) : Variable() { setBool(v); }
    ~Variable() {
        if (ownsPayload()) release();
    }

    Variable& operator=(const Variable& o) {
        assign(o);
        return *this;
    }
    Variable& operator=(Variable&& o) noexcept;

    // The one read-only null that every failed lookup returns; recognise it by address.
    static Variable& nullVariable() { return s_null; }

    Type getType() const { return static_cast<Type>(m_type & TYPE_MASK); }
    bool isNull() const { return getType() == NULLTYPE; }
    bool isObject() const { return getType() == OBJECT; }
    bool isBool() const { return getType() == BOOL; }
    bool isNumber() const { return getType() >= INT && getType() <= DOUBLE; }
    bool isVector() const { return getType() >= VEC2 && getType() <= VEC4; }
    bool isArray() const { return getType() == ARRAY; }
    bool isString() const { return getType() == STRING; }
    bool isFunction() const { return getType() == FUNCTION; }
    bool isPath() const { return getType() == PATH; }
    bool isConst() const { return m_type & READ_ONLY; }
    bool isLinked() const { return m_type & LINKED; }
    bool isNoImplicitCreate() const { return m_type & NO_IMPLICIT_CREATE; }
    unsigned size() const;
    int useCount() const;

    bool isTrue() const;
    int toInt() const;
    unsigned toUInt() const;
    float toFloat() const;
    double toDouble() const;
    vec2 toVec2() const;
    vec3 toVec3() const;
    vec4 toVec4() const;
    const char* getString() const;
    Function* getFunction() const { return isFunction() ? m_value.function : nullptr; }
    Path toPath() const;

    bool setType(int code);
    void setBool(bool v);
    void setInt(int v);
    void setUInt(unsigned v);
    void setFloat(float v);
    void setDouble(double v);
    void setString(const char* text);
    void setString(const base::String& text) { setString(text.str()); }
    void setVec2(const vec2& v);
    void setVec3(const vec3& v);
    void setVec4(const vec4& v);
    void setFunction(Function* function);
    void setPath(const Path& path);
    void setConst() { m_type |= READ_ONLY; }
    void fixType() { m_type |= TYPE_FIXED; }
    void setNoImplicitCreate(bool on) {
        if (on)
            m_type |= NO_IMPLICIT_CREATE;
        else
            m_type &= ~NO_IMPLICIT_CREATE;
    }
    void assign(const Variable& o);

    bool has(const char* name) const;
    bool has(unsigned id) const;
    Variable& get(const char* name) const;
    Variable& get(unsigned id) const;
    Variable& get(const Path& path) const;
    Variable& getPath(const char* path) const;
    Variable& getOrCreate(const char* name);
    Variable& getOrCreate(unsigned id);
    Variable& getOrCreate(const Path& path);
    Variable& getOrCreatePath(const char* path);
    void set(unsigned id, const Variable& value) { getOrCreate(id).assign(value); }
    void set(unsigned id, Variable&& value) { getOrCreate(id) = static_cast<Variable&&>(value); }
    void set(const char* path, const Variable& value) { getOrCreatePath(path).assign(value); }
    void erase(const char* name);
    void erase(unsigned id);
    bool makeObject();
    bool makeArray(int minimumSize);

    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    Variable clone(int depth) const;
    Path findPath(const Variable& value, unsigned depth) const;

    bool operator==(const Variable& o) const;
    bool operator!=(const Variable& o) const { return !(*this == o); }
    bool operator==(const char* text) const;
    bool operator==(const Path& path) const;

    // Flags: bit 0 makes the variable read-only, bit 1 first writes its current value into the storage.
    bool link(bool* storage, int flags = 0);
    bool link(int* storage, int flags = 0);
    bool link(unsigned* storage, int flags = 0);
    bool link(float* storage, int flags = 0);
    bool link(double* storage, int flags = 0);
    bool link(char** storage, int flags = 0);
    // The text first found in a const slot is never freed; only copies the variable wrote there are.
    bool link(const char** storage, int flags = 0);
    bool link(vec2* storage, int flags = 0);
    bool link(vec3* storage, int flags = 0);
    bool link(vec4* storage, int flags = 0);
    bool link(Path* storage, int flags = 0);
    void unlink();

    base::String toString(int depth, bool quoteStrings, int multiline, int indent) const;
    base::String toString() const { return toString(1, false, 1000, 0); }

    static unsigned getNameId(const char* name);
    static unsigned findNameId(const char* name);
    static const char* getName(unsigned id);

private:
    constexpr Variable(uint32_t type, int) : m_type(type), m_value{} {}
    bool hasBlock() const {
        const Type t = getType();
        return t == OBJECT || t == ARRAY || (t >= VEC2 && t <= VEC4);
    }
    // Whether the payload holds a block, text, function or path to let go of.
    bool ownsPayload() const {
        const uint32_t t = m_type & (TYPE_MASK | LINKED);
        return t == OBJECT || (t >= VEC2 && t <= PATH);
    }
    void release();
    // Stores a number converted to the variable's present type; other types stay unchanged.
    template<class T> void store(T value);
    Variable& addMember(unsigned id);
    bool linkScalar(int code, void* storage, int flags, bool borrowed = false);
    void addArrayElements(unsigned count);

    uint32_t m_type;
    union Value {
        uint64_t raw;
        MemberBlock* block;
        int32_t i;
        uint32_t u;
        float f;
        double d;
        char* string;
        Function* function;
        Path* path;
        bool* linkedBool;
        int32_t* linkedInt;
        uint32_t* linkedUInt;
        float* linkedFloat;
        double* linkedDouble;
        char** linkedString;
    } m_value;

    static Variable s_null;
    friend struct MemberBlock;
    friend class Context;
};

inline Variable::Member Variable::MemberIterator::operator*() const {
    Variable* value = const_cast<Variable*>(&m_block->m_values[m_index]);
    if (m_array) return Member{nullptr, m_index, value};
    const unsigned key = m_block->m_keys[m_index];
    return Member{Variable::getName(key), key, value};
}

// Appends the text toString() gives for v, without a string of its own.
void appendText(std::string& out, const Variable& v);

} // namespace script
