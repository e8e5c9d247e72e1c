/*
 * Implements a dynamically typed script value: a type code with flag bits beside a union that
 * holds a number, an owned pointer, a counted member block or a pointer to outside storage. Member
 * names are interned to small ids, and a block maps an id to a slot in its parallel key and value
 * lists. Setters first try to change the type and, where it is fixed or linked, convert to the
 * type already there. Failed lookups return the shared read-only s_null, whose address callers
 * compare to detect a miss. Assigning an object or array shares its block, while clone makes new
 * ones; dropped blocks go to a per-thread pool for reuse.
 */
#include "script/variable.h"
#include "script/expression.h"
#include "hashmap.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace script {

namespace {

// Process-wide table of member names. Created on first use so that static
// initialisers elsewhere may already intern names; "x" to "w" come first so
// that vector members always have the ids 0 to 3.
struct NameTable {
    base::HashMap<unsigned> map{8};
    // Names by id: an id is the index here, and entries are only ever added, so an id stays valid
    // for the life of the table.
    std::vector<const char*> names;
    NameTable() {
        for (const char* n : {"x", "y", "z", "w"}) intern(n);
    }
    unsigned intern(const char* name) {
        auto it = map.find(name);
        if (it != map.end()) return it->value;
        const unsigned id = static_cast<unsigned>(names.size());
        map[name] = id;
        // Keeps the map's own key, not the caller's pointer, which may be a temporary from
        // withSegment. This relies on a key staying at its address while the map grows.
        names.push_back(map.find(name)->key);
        return id;
    }
};

NameTable& nameTable() {
    static NameTable table;
    return table;
}

// Make the table before main, as the rest of the engine expects.
[[maybe_unused]] const NameTable& s_tableAtStartup = nameTable();

// Runs a callback with a NUL-terminated copy of n characters of text; short
// names stay on the stack.
template<class F> auto withSegment(const char* text, size_t n, F&& f) {
    char small[128];
    // Strictly less, to leave a byte for the terminator: up to 127 characters fit. In both
    // branches the text lives only until the callback returns, so the callback must not keep the
    // pointer.
    if (n < sizeof(small)) {
        std::memcpy(small, text, n);
        small[n] = 0;
        return f(static_cast<const char*>(small));
    }
    base::String copy(text, n);
    return f(copy.c_str());
}

// Float to integer conversions saturate (to int32 through truncatedInt): the
// plain cast is undefined outside the target's range, and script data can
// hold any number.
uint32_t wrapUInt(double v) {
    // NaN is the one value unequal to itself; it becomes 0.
    if (!(v == v)) return 0;
    int64_t i;
    // Both limits are powers of two and thus exact as doubles. INT64_MAX is not, hence the
    // comparison with 2^63 by "or equal".
    if (v <= -9223372036854775808.0)
        i = INT64_MIN;
    else if (v >= 9223372036854775808.0)
        i = INT64_MAX;
    else
        i = static_cast<int64_t>(v);
    // Keeps the low 32 bits, so -1.0 gives 4294967295 and 4294967301.0 gives 5.
    return static_cast<uint32_t>(i);
}

// Picks the conversion at compile time: floating types go through the range-checked function,
// integers through a plain cast that keeps the low 32 bits.
template<class T> int32_t toInt32(T v) {
    if constexpr (std::is_floating_point_v<T>)
        return truncatedInt(v);
    else
        return static_cast<int32_t>(v);
}
template<class T> uint32_t toUInt32(T v) {
    if constexpr (std::is_floating_point_v<T>)
        return wrapUInt(v);
    else
        return static_cast<uint32_t>(v);
}

// Blocks let go of are kept, emptied but with their lists' room, for the
// next objects, arrays and vectors of the same thread: a script builds and
// drops many small ones, each otherwise four allocations and four frees.
struct BlockPool {
    static constexpr size_t KEPT = 64;
    std::vector<MemberBlock*> blocks;
    // Reserving the full number up front means that returning a block to the pool does not
    // allocate.
    BlockPool() { blocks.reserve(KEPT); }
    ~BlockPool();
};
thread_local BlockPool s_pool;
// Set once the pool is gone: a variable of static storage outlives the
// thread's own objects, and its blocks are then freed at once.
thread_local bool s_poolGone = false;

BlockPool::~BlockPool() {
    s_poolGone = true;
    for (MemberBlock* b : blocks) {
        // Pooled blocks were taken off the debug list when they were dropped, and the destructor
        // unlinks them again, so they must be on it first.
        b->track();
        delete b;
    }
}

// Returns an empty block on which the caller holds one reference, to be given back through
// dropBlock. A pooled block may still have list capacity from its earlier use.
MemberBlock* newBlock() {
    if (s_poolGone || s_pool.blocks.empty()) return new MemberBlock;
    MemberBlock* b = s_pool.blocks.back();
    s_pool.blocks.pop_back();
    b->track();
    // The count had reached zero when the block entered the pool.
    b->m_refCount = 1;
    return b;
}

// Gives up one reference and does nothing for null. The last reference empties the block, which
// releases the members and so may come back here for nested blocks.
void dropBlock(MemberBlock* block) {
    if (!block || --block->m_refCount != 0) return;
    // Emptying may drop other blocks into the pool first.
    block->m_values.clear();
    block->m_keys.clear();
    block->m_slots.clear();
    // Room in the pool is checked after the emptying, which may have used some of it. Blocks whose
    // lists grew large are freed, so that one big object does not tie up its memory in the pool.
    if (s_pool.blocks.size() < BlockPool::KEPT && block->m_values.capacity() <= 32 &&
        block->m_slots.capacity() <= 256) {
        block->untrack();
        s_pool.blocks.push_back(block);
    } else {
        delete block;
    }
}

// A private flag beside the public ones: the outside text of a const char*
// link belongs to its owner (it may be a literal) until the variable has
// written a copy of its own there, so it is never freed before that.
constexpr uint32_t BORROWED_TEXT = 0x200;

// Exchanges two variables' contents without any assignment semantics, for
// moving members between slots.
void swapRaw(Variable& a, Variable& b) {
    char t[sizeof(Variable)];
    std::memcpy(t, static_cast<void*>(&a), sizeof(Variable));
    std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof(Variable));
    std::memcpy(static_cast<void*>(&b), t, sizeof(Variable));
}

} // namespace

// Constant initialisation makes it usable from other static initialisers. Being read-only, it
// ignores the setters, so a caller may write to the result of a failed lookup without effect.
constinit Variable Variable::s_null(Variable::READ_ONLY, 0);

// ---------------------------------------------------------------------------
// Member blocks

#ifndef NDEBUG
static MemberBlock* s_liveBlocks = nullptr;

MemberBlock::MemberBlock() { track(); }

MemberBlock::~MemberBlock() { untrack(); }

// Puts the block at the head of the list of live blocks, which releaseAll walks.
void MemberBlock::track() {
    m_prev = nullptr;
    m_next = s_liveBlocks;
    if (m_next) m_next->m_prev = this;
    s_liveBlocks = this;
}

// A block without a predecessor is the head of the list, so the head pointer moves on instead.
void MemberBlock::untrack() {
    if (m_prev)
        m_prev->m_next = m_next;
    else
        s_liveBlocks = m_next;
    if (m_next) m_next->m_prev = m_prev;
    m_prev = m_next = nullptr;
}

// Frees blocks that keep each other alive in a cycle, which counting alone cannot do. Two objects
// holding each other have a count of 1 each; the extra reference makes it 2, emptying both brings
// it back to 1, and the final drop reaches 0.
void MemberBlock::releaseAll() {
    std::vector<MemberBlock*> blocks;
    for (MemberBlock* b = s_liveBlocks; b; b = b->m_next) blocks.push_back(b);
    // Without this extra reference, emptying one block could delete another that is still in the
    // list.
    for (MemberBlock* b : blocks) ++b->m_refCount;
    for (MemberBlock* b : blocks) {
        std::vector<Variable> values;
        // The values are moved out first, so their destructors run when the block already looks
        // empty.
        values.swap(b->m_values);
        b->m_slots.clear();
        b->m_keys.clear();
    }
    for (MemberBlock* b : blocks) dropBlock(b);
}
#else
MemberBlock::MemberBlock() = default;
MemberBlock::~MemberBlock() = default;
#endif

// ---------------------------------------------------------------------------
// Names

unsigned Variable::getNameId(const char* name) { return nameTable().intern(name ? name : ""); }

// Looks a name up without adding it, so that questions about unknown names do not fill the table.
// The result ~0u means that no member anywhere can have this name.
unsigned Variable::findNameId(const char* name) {
    if (!name) return ~0u;
    NameTable& t = nameTable();
    auto it = t.map.find(name);
    return it != t.map.end() ? it->value : ~0u;
}

const char* Variable::getName(unsigned id) {
    NameTable& t = nameTable();
    // An id that was never handed out yields an empty text, not null.
    return id < t.names.size() ? t.names[id] : "";
}

// ---------------------------------------------------------------------------
// Paths

Path::Path(const char* text) {
    if (!text) return;
    while (*text) {
        const char* end = text;
        while (*end && *end != '.') ++end;
        // Empty segments are skipped, so "a..b." gives the same path as "a.b".
        if (end > text) push(withSegment(text, end - text, [](const char* s) { return Variable::getNameId(s); }));
        // Steps over the dot, or stays on the terminator so that the loop ends.
        text = *end ? end + 1 : end;
    }
}

Path::Path(const Path& o) { *this = o; }

Path::Path(Path&& o) noexcept : m_heap(o.m_heap), m_count(o.m_count), m_capacity(o.m_capacity) {
    // Both inline ids are copied whether or not they are in use; the count tells which of them
    // matter.
    m_inline[0] = o.m_inline[0];
    m_inline[1] = o.m_inline[1];
    // The source gives up its buffer and must fall back to the inline capacity of 2, or a later
    // push would write past the inline ids.
    o.m_heap = nullptr;
    o.m_count = 0;
    o.m_capacity = 2;
}

Path& Path::operator=(const Path& o) {
    if (this == &o) return *this;
    // Only the count is reset, so an existing heap buffer is reused. This is also why
    // self-assignment has to return early: the source would be emptied before it was read.
    m_count = 0;
    for (unsigned id : o) push(id);
    return *this;
}

Path& Path::operator=(Path&& o) noexcept {
    if (this == &o) return *this;
    delete[] m_heap;
    m_heap = o.m_heap;
    m_count = o.m_count;
    m_capacity = o.m_capacity;
    m_inline[0] = o.m_inline[0];
    m_inline[1] = o.m_inline[1];
    o.m_heap = nullptr;
    o.m_count = 0;
    o.m_capacity = 2;
    return *this;
}

void Path::push(unsigned id) {
    // Capacity doubles from the inline 2 to 4, 8 and so on. The ids are copied before the old
    // buffer is deleted, and on the first growth data() still points at the inline ids.
    if (m_count == m_capacity) {
        const unsigned capacity = m_capacity * 2;
        unsigned* heap = new unsigned[capacity];
        std::memcpy(heap, data(), m_count * sizeof(unsigned));
        delete[] m_heap;
        m_heap = heap;
        m_capacity = capacity;
    }
    (m_heap ? m_heap : m_inline)[m_count++] = id;
}

Path& Path::operator+=(const char* name) {
    push(Variable::getNameId(name));
    return *this;
}

Path& Path::operator+=(const Path& o) {
    const Path copy(o); // o may be this path
    for (unsigned id : copy) push(id);
    return *this;
}

bool Path::operator==(const Path& o) const {
    // Comparing ids is enough, as interning gives equal names equal ids.
    return m_count == o.m_count && std::memcmp(data(), o.data(), m_count * sizeof(unsigned)) == 0;
}

base::String Path::toString() const {
    base::String s;
    for (unsigned i = 0; i < m_count; ++i) {
        if (i) s += ".";
        s += Variable::getName(data()[i]);
    }
    return s;
}

// These operators work on a copy or a fresh path, so the operands stay unchanged.
Path operator+(const Path& a, unsigned id) { return Path(a) += id; }
Path operator+(unsigned id, const Path& a) { return (Path() += id) += a; }
Path operator+(const Path& a, const char* name) { return Path(a) += name; }
Path operator+(const char* name, const Path& a) { return (Path() += name) += a; }
Path operator+(const Path& a, const Path& b) { return Path(a) += b; }

// ---------------------------------------------------------------------------
// Lifetime and assignment

void Variable::release() {
    // A linked value belongs to the outside storage. Type and value are left as they were, so the
    // caller has to overwrite them before the variable is used again.
    if (m_type & LINKED) return;
    switch (getType()) {
    case OBJECT:
    case ARRAY:
    case VEC2:
    case VEC3:
    case VEC4:
        dropBlock(m_value.block);
        break;
    case STRING:
        // Matches the strdup in setString; delete would be wrong here.
        std::free(m_value.string);
        break;
    case FUNCTION:
        if (m_value.function) m_value.function->release();
        break;
    case PATH:
        delete m_value.path;
        break;
    default:
        break;
    }
}

Variable& Variable::operator=(Variable&& o) noexcept {
    // A free variable simply trades contents with the source, flags and links included, and its
    // old value is released along with the source. A constrained one has to keep its type or
    // storage and goes through assign.
    if (m_type & (TYPE_FIXED | READ_ONLY | LINKED)) {
        assign(o);
    } else {
        std::swap(m_type, o.m_type);
        std::swap(m_value, o.m_value);
    }
    return *this;
}

// Changes the type and resets the value, or returns false if the type may not change. A matching
// type returns true at once even for a read-only variable, so callers that go on to write must
// test READ_ONLY themselves. A real change also drops all flags.
bool Variable::setType(int code) {
    if (static_cast<int>(getType()) == code) return true;
    if (m_type & (TYPE_FIXED | READ_ONLY | LINKED)) return false;
    release();
    m_type = static_cast<uint32_t>(code);
    // Strings, functions and paths start as null pointers, which the setters rely on when they
    // release the previous value.
    m_value.raw = 0;
    switch (code) {
    case OBJECT: {
        // Room for a handful of members at once: objects are built member by
        // member, and growing three lists from nothing costs more than the members.
        MemberBlock* b = m_value.block = newBlock();
        b->m_slots.reserve(32);
        b->m_keys.reserve(8);
        b->m_values.reserve(8);
        break;
    }
    case ARRAY:
        m_value.block = newBlock();
        m_value.block->m_values.reserve(4);
        break;
    case VEC2:
    case VEC3:
    case VEC4: {
        MemberBlock* b = m_value.block = newBlock();
        const unsigned n = static_cast<unsigned>(code - VEC2 + 2);
        b->m_slots.resize(n);
        b->m_keys.resize(n);
        b->m_values.resize(n);
        // Slot i holds id i, and since x, y, z and w have the ids 0 to 3, a component can be
        // reached by name or by number.
        for (unsigned i = 0; i < n; ++i) b->m_slots[i] = static_cast<uint8_t>(b->m_keys[i] = i);
        break;
    }
    default:
        break;
    }
    return true;
}

template<class T> void Variable::store(T v) {
    // Writes v in whatever numeric type the variable has now, into its own value or through its
    // link. Read-only variables and other types are left alone.
    if (m_type & READ_ONLY) return;
    const bool linked = m_type & LINKED;
    switch (getType()) {
    case BOOL:
        if (linked)
            *m_value.linkedBool = v != 0;
        else
            m_value.i = v != 0;
        break;
    case INT:
        if (linked)
            *m_value.linkedInt = toInt32(v);
        else
            m_value.i = toInt32(v);
        break;
    case UINT:
        if (linked)
            *m_value.linkedUInt = toUInt32(v);
        else
            m_value.u = toUInt32(v);
        break;
    case FLOAT:
        if (linked)
            *m_value.linkedFloat = static_cast<float>(v);
        else
            m_value.f = static_cast<float>(v);
        break;
    case DOUBLE:
        if (linked)
            *m_value.linkedDouble = static_cast<double>(v);
        else
            m_value.d = static_cast<double>(v);
        break;
    default:
        break;
    }
}

void Variable::setBool(bool v) {
    // The result is ignored on purpose, here and in the numeric setters below: if the type is
    // fixed, store converts. setBool(true) on a fixed DOUBLE stores 1.0, and setInt(7) on a linked
    // float writes 7.0f to its storage.
    setType(BOOL);
    store(v ? 1 : 0);
}
void Variable::setInt(int v) {
    setType(INT);
    store(v);
}
void Variable::setUInt(unsigned v) {
    setType(UINT);
    store(v);
}
void Variable::setFloat(float v) {
    setType(FLOAT);
    store(v);
}
void Variable::setDouble(double v) {
    setType(DOUBLE);
    store(v);
}

void Variable::setString(const char* text) {
    if ((m_type & READ_ONLY) || !setType(STRING)) return;
    // Copied before the old text is freed, because the argument may be this variable's own string.
    char* copy = strdup(text ? text : "");
    if (m_type & LINKED) {
        if (!(m_type & BORROWED_TEXT)) std::free(*m_value.linkedString);
        *m_value.linkedString = copy;
        // The storage now holds a copy made here, which the next write has to free.
        m_type &= ~BORROWED_TEXT;
    } else {
        std::free(m_value.string);
        m_value.string = copy;
    }
}

void Variable::setVec2(const vec2& v) {
    if (m_type & READ_ONLY) return;
    // The type is noted before setType may change it. A free VEC3 becomes a VEC2, but a fixed one
    // refuses, and then only its x and y are written while z stays.
    const Type t = getType();
    if (!setType(VEC2) && t != VEC3 && t != VEC4) return;
    getOrCreate(0u).setFloat(v.x);
    getOrCreate(1u).setFloat(v.y);
}

void Variable::setVec3(const vec3& v) {
    if (m_type & READ_ONLY) return;
    // Like setVec2, a fixed wider vector takes the components it has room for.
    if (!setType(VEC3) && getType() != VEC4) return;
    getOrCreate(0u).setFloat(v.x);
    getOrCreate(1u).setFloat(v.y);
    getOrCreate(2u).setFloat(v.z);
}

void Variable::setVec4(const vec4& v) {
    // No wider vector exists, so a fixed variable of another type is simply left alone.
    if ((m_type & READ_ONLY) || !setType(VEC4)) return;
    getOrCreate(0u).setFloat(v.x);
    getOrCreate(1u).setFloat(v.y);
    getOrCreate(2u).setFloat(v.z);
    getOrCreate(3u).setFloat(v.w);
}

void Variable::setFunction(Function* function) {
    if ((m_type & READ_ONLY) || !setType(FUNCTION)) return;
    // The new reference is taken before the old one is released, so setting the function already
    // held does not destroy it.
    if (function) function->addReference();
    Function* old = m_value.function;
    m_value.function = function;
    if (old) old->release();
}

void Variable::setPath(const Path& path) {
    if (m_type & READ_ONLY) return;
    if (path.empty()) {
        // An empty path is normally stored as null, but a link has to stay in place, so the
        // outside path is cleared instead.
        if ((m_type & LINKED) && getType() == PATH)
            m_value.path->clear();
        else
            setType(NULLTYPE);
        return;
    }
    if (!setType(PATH)) return;
    if (m_value.path)
        *m_value.path = path;
    else
        m_value.path = new Path(path);
}

void Variable::assign(const Variable& o) {
    if (&o == this || (m_type & READ_ONLY)) return;
    // The source may live inside the block this variable is about to let go of.
    MemberBlock* held = hasBlock() ? m_value.block : nullptr;
    // The extra reference is given back at the end of the function. In v = v.child, the child sits
    // in v's own block, which would otherwise be gone before it was read.
    if (held) ++held->m_refCount;
    const Type t = o.getType();
    if (setType(t)) {
        const bool linked = m_type & LINKED;
        switch (t) {
        case OBJECT:
        case ARRAY:
            // Both variables then hold the same block, so a change made through one shows in the
            // other. The source's count goes up before the old block is dropped.
            if (m_value.block != o.m_value.block) {
                ++o.m_value.block->m_refCount;
                dropBlock(m_value.block);
                m_value.block = o.m_value.block;
            }
            break;
        case VEC2:
        case VEC3:
        case VEC4: {
            const MemberBlock* src = o.m_value.block;
            // Vectors are copied component by component instead of shared, so later changes stay
            // separate and linked components write the value to their storage.
            for (size_t i = 0; i < src->m_values.size(); ++i) getOrCreate(src->m_keys[i]).assign(src->m_values[i]);
            break;
        }
        case STRING:
            // Makes a copy of the text, and a null text becomes an empty one.
            setString(o.getString());
            break;
        case BOOL:
            if (linked)
                *m_value.linkedBool = o.isTrue();
            else
                m_value.i = o.isTrue();
            break;
        case INT:
        case UINT:
        case FLOAT: {
            // The same 32 bits whichever of the three types it is.
            const void* from = (o.m_type & LINKED) ? static_cast<const void*>(o.m_value.linkedUInt) : &o.m_value.u;
            void* to = linked ? static_cast<void*>(m_value.linkedUInt) : &m_value.u;
            std::memcpy(to, from, 4);
            break;
        }
        case DOUBLE: {
            const double d = (o.m_type & LINKED) ? *o.m_value.linkedDouble : o.m_value.d;
            if (linked)
                *m_value.linkedDouble = d;
            else
                m_value.d = d;
            break;
        }
        case FUNCTION:
            if (m_value.function != o.m_value.function) {
                if (o.m_value.function) o.m_value.function->addReference();
                Function* old = m_value.function;
                m_value.function = o.m_value.function;
                if (old) old->release();
            }
            break;
        case PATH: {
            const Path* src = o.m_value.path;
            // An existing path object is overwritten in place, which is what carries the value
            // through to a linked path.
            if (m_value.path) {
                if (src)
                    *m_value.path = *src;
                else
                    m_value.path->clear();
            } else if (src) {
                m_value.path = new Path(*src);
            }
            break;
        }
        default:
            break;
        }
    } else {
        // The type could not change, so a numeric source is converted to the type in place. Null,
        // text, vectors, containers, functions and paths have no such conversion and leave the old
        // value.
        switch (t) {
        case BOOL:
        case INT:
            store(o.toInt());
            break;
        case UINT:
            store(o.toUInt());
            break;
        case FLOAT:
            store(o.toFloat());
            break;
        case DOUBLE:
            store(o.toDouble());
            break;
        default:
            printf("Unsupported type conversion\n");
            break;
        }
    }
    // The flag is added from the source; an assignment that keeps the type does not remove one
    // already set.
    if (o.m_type & NO_IMPLICIT_CREATE) m_type |= NO_IMPLICIT_CREATE;
    // Comes last because the source, read just above, may live in this block.
    dropBlock(held);
}

// ---------------------------------------------------------------------------
// Reading

unsigned Variable::size() const {
    // Counts members, elements, components or characters, depending on the type. A number counts
    // as 1, while null, a bool and a function give 0.
    switch (getType()) {
    case OBJECT:
    case ARRAY:
        return static_cast<unsigned>(m_value.block->m_values.size());
    case INT:
    case UINT:
    case FLOAT:
    case DOUBLE:
        return 1;
    case VEC2:
        return 2;
    case VEC3:
        return 3;
    case VEC4:
        return 4;
    case STRING: {
        const char* s = getString();
        return s ? static_cast<unsigned>(strlen(s)) : 0;
    }
    case PATH: {
        const Path* p = m_value.path;
        return p ? p->size() : 0;
    }
    default:
        return 0;
    }
}

int Variable::useCount() const {
    const Type t = getType();
    // Types other than objects and vectors report 1, arrays among them.
    return t == OBJECT || (t >= VEC2 && t <= VEC4) ? m_value.block->m_refCount : 1;
}

bool Variable::isTrue() const {
    const bool linked = m_type & LINKED;
    switch (getType()) {
    case OBJECT:
    case ARRAY:
    case VEC2:
    case VEC3:
    case VEC4:
        // Containers are true even when empty, unlike strings. Null, functions and paths fall to
        // the default and are false.
        return true;
    case BOOL:
        return linked ? *m_value.linkedBool : m_value.i != 0;
    case INT:
        return (linked ? *m_value.linkedInt : m_value.i) != 0;
    case UINT:
        return (linked ? *m_value.linkedUInt : m_value.u) != 0;
    case FLOAT:
        return (linked ? *m_value.linkedFloat : m_value.f) != 0;
    case DOUBLE:
        return (linked ? *m_value.linkedDouble : m_value.d) != 0;
    case STRING: {
        const char* s = getString();
        return s && *s;
    }
    default:
        return false;
    }
}

int Variable::toInt() const {
    const bool linked = m_type & LINKED;
    switch (getType()) {
    case BOOL:
        return linked ? *m_value.linkedBool : m_value.i != 0;
    case INT:
        return linked ? *m_value.linkedInt : m_value.i;
    case UINT:
        // Keeps the bits, so values above INT_MAX come out negative.
        return static_cast<int>(linked ? *m_value.linkedUInt : m_value.u);
    case FLOAT:
        return truncatedInt(linked ? *m_value.linkedFloat : m_value.f);
    case DOUBLE:
        return truncatedInt(linked ? *m_value.linkedDouble : m_value.d);
    case VEC2:
    case VEC3:
    case VEC4:
        return get(0u).toInt();
    case STRING:
        // Text is not parsed: any non-empty string gives 1, even "12".
        return isTrue() ? 1 : 0;
    default:
        return 0;
    }
}

unsigned Variable::toUInt() const {
    const bool linked = m_type & LINKED;
    switch (getType()) {
    case BOOL:
        return linked ? *m_value.linkedBool : m_value.i != 0;
    case INT:
        return static_cast<unsigned>(linked ? *m_value.linkedInt : m_value.i);
    case UINT:
        return linked ? *m_value.linkedUInt : m_value.u;
    case FLOAT:
        // Wraps as the INT case does, so -1 gives 4294967295 from either type.
        return wrapUInt(linked ? *m_value.linkedFloat : m_value.f);
    case DOUBLE:
        return wrapUInt(linked ? *m_value.linkedDouble : m_value.d);
    case VEC2:
    case VEC3:
    case VEC4:
        return get(0u).toUInt();
    case STRING:
        return isTrue() ? 1 : 0;
    default:
        return 0;
    }
}

double Variable::toDouble() const {
    const bool linked = m_type & LINKED;
    switch (getType()) {
    case BOOL:
        return (linked ? *m_value.linkedBool : m_value.i != 0) ? 1 : 0;
    case INT:
        return linked ? *m_value.linkedInt : m_value.i;
    case UINT:
        return linked ? *m_value.linkedUInt : m_value.u;
    case FLOAT:
        return linked ? *m_value.linkedFloat : m_value.f;
    case DOUBLE:
        return linked ? *m_value.linkedDouble : m_value.d;
    case VEC2:
    case VEC3:
    case VEC4:
        return get(0u).toDouble();
    case STRING:
        return isTrue() ? 1 : 0;
    default:
        return 0;
    }
}

float Variable::toFloat() const {
    const bool linked = m_type & LINKED;
    switch (getType()) {
    case FLOAT:
        return linked ? *m_value.linkedFloat : m_value.f;
    case INT:
        return static_cast<float>(linked ? *m_value.linkedInt : m_value.i);
    case UINT:
        return static_cast<float>(linked ? *m_value.linkedUInt : m_value.u);
    default:
        return static_cast<float>(toDouble());
    }
}

vec2 Variable::toVec2() const {
    const Type t = getType();
    if (t == OBJECT || (t >= VEC2 && t <= VEC4)) return vec2(get(0u).toFloat(), get(1u).toFloat());
    if (t >= INT && t <= DOUBLE) return vec2(toFloat());
    return vec2();
}

vec3 Variable::toVec3() const {
    const Type t = getType();
    // Objects are read through their members x, y and z. A missing one reads as 0 from s_null, so
    // an object with x = 1 and y = 2 gives (1, 2, 0). Arrays are not read and give the default
    // vector.
    if (t == OBJECT || (t >= VEC2 && t <= VEC4)) return vec3(get(0u).toFloat(), get(1u).toFloat(), get(2u).toFloat());
    if (t >= INT && t <= DOUBLE) return vec3(toFloat());
    return vec3();
}

vec4 Variable::toVec4() const {
    const Type t = getType();
    if (t == OBJECT || (t >= VEC2 && t <= VEC4))
        return vec4(get(0u).toFloat(), get(1u).toFloat(), get(2u).toFloat(), get(3u).toFloat());
    if (t >= INT && t <= DOUBLE) return vec4(toFloat());
    return vec4();
}

const char* Variable::getString() const {
    // The text stays the property of the variable or its link, so the pointer is good only until
    // the next write.
    if (getType() != STRING) return nullptr;
    return (m_type & LINKED) ? *m_value.linkedString : m_value.string;
}

Path Variable::toPath() const {
    // A string is split at its dots as a path would be.
    if (getType() == STRING) return Path(getString());
    if (getType() == PATH && m_value.path) return *m_value.path;
    return Path();
}

// ---------------------------------------------------------------------------
// Members

bool Variable::has(const char* name) const {
    const Type t = getType();
    if (t != OBJECT && !(t >= VEC2 && t <= VEC4)) return false;
    const unsigned id = findNameId(name);
    // A name that was never interned cannot be a member, so no block needs to be searched.
    return id != ~0u && has(id);
}

bool Variable::has(unsigned id) const {
    const Type t = getType();
    // For an array the id is an element index, not a name.
    if (t == ARRAY) return id < m_value.block->m_values.size();
    if (t != OBJECT && !(t >= VEC2 && t <= VEC4)) return false;
    const MemberBlock* b = m_value.block;
    return id < b->m_slots.size() && b->m_slots[id] != MemberBlock::NONE;
}

Variable& Variable::get(const char* name) const {
    const Type t = getType();
    if (t != OBJECT && !(t >= VEC2 && t <= VEC4)) return s_null;
    const unsigned id = findNameId(name);
    return id != ~0u ? get(id) : s_null;
}

Variable& Variable::get(unsigned id) const {
    const Type t = getType();
    // Meaningful only for types with a block, so it must not be used before the checks below.
    MemberBlock* b = m_value.block;
    if (t == ARRAY) return id < b->m_values.size() ? b->m_values[id] : s_null;
    if (t != OBJECT && !(t >= VEC2 && t <= VEC4)) return s_null;
    if (id >= b->m_slots.size() || b->m_slots[id] == MemberBlock::NONE) return s_null;
    // Two steps: the id picks a slot number, and the slot the value. The reference lasts until the
    // block's value list grows or shrinks.
    return b->m_values[b->m_slots[id]];
}

Variable& Variable::get(const Path& path) const {
    if (path.empty()) return s_null;
    const Variable* v = this;
    for (unsigned id : path) {
        // An array on the way takes the id as an index, unlike getPath, which stops at arrays.
        v = &v->get(id);
        if (v == &s_null) break;
    }
    return *const_cast<Variable*>(v);
}

Variable& Variable::getPath(const char* path) const {
    if (!path) return s_null;
    const Variable* v = this;
    const char* s = path;
    for (;;) {
        const Type t = v->getType();
        if (t != OBJECT && !(t >= VEC2 && t <= VEC4)) return s_null;
        const char* end = s;
        while (*end && *end != '.') ++end;
        // Empty segments fail here, so "a..b" and "a." find nothing, although a Path built from
        // the same text skips them.
        if (end == s) return s_null;
        const unsigned id = withSegment(s, end - s, [](const char* n) { return findNameId(n); });
        if (id == ~0u) return s_null;
        v = &v->get(id);
        if (!*end || v == &s_null) return *const_cast<Variable*>(v);
        s = end + 1;
    }
}

Variable& Variable::getOrCreate(const char* name) {
    // The name's id would be taken as an element index: "x" would mean element 0.
    if (getType() == ARRAY) return s_null;
    return getOrCreate(getNameId(name));
}

Variable& Variable::addMember(unsigned id) {
    MemberBlock* b = m_value.block;
    // Slot numbers are stored in a single byte, which is why the number of members is limited.
    if (b->m_values.size() >= MemberBlock::MAX_MEMBERS) return s_null;
    // The slot list is indexed by name id and marked NONE where there is no member: the first
    // member with id 40 makes it 41 entries long.
    if (id >= b->m_slots.size()) b->m_slots.resize(static_cast<size_t>(id) + 1, MemberBlock::NONE);
    // The new member goes to the end, so its slot is the size before the append. Keys and values
    // must grow together.
    b->m_slots[id] = static_cast<uint8_t>(b->m_values.size());
    b->m_keys.push_back(id);
    b->m_values.emplace_back();
    return b->m_values.back();
}

Variable& Variable::getOrCreate(unsigned id) {
    const Type t = getType();
    if (t == ARRAY) {
        std::vector<Variable>& values = m_value.block->m_values;
        // Existing elements are returned even from a read-only array; only growth is refused.
        if (id < values.size()) return values[id];
        if ((m_type & READ_ONLY) || id >= MAX_ELEMENTS) return s_null;
        // Also fills the gap: asking for index 5 of a two-element array leaves six elements.
        values.resize(static_cast<size_t>(id) + 1);
        return values[id];
    }
    if (t == OBJECT || (t >= VEC2 && t <= VEC4)) {
        const MemberBlock* b = m_value.block;
        if (id < b->m_slots.size() && b->m_slots[id] != MemberBlock::NONE)
            return m_value.block->m_values[b->m_slots[id]];
    }
    // A variable of another type loses its value here and becomes an empty object, unless its type
    // is fixed. A vector asked for an id it lacks takes this way too.
    if ((m_type & READ_ONLY) || !setType(OBJECT)) return s_null;
    return addMember(id);
}

Variable& Variable::getOrCreate(const Path& path) {
    if (path.empty()) return s_null;
    Variable* v = this;
    for (unsigned id : path) {
        // With the flag set, this step may only follow what exists, the last one included.
        v = (v->m_type & NO_IMPLICIT_CREATE) ? &v->get(id) : &v->getOrCreate(id);
        if (v == &s_null) break;
    }
    return *v;
}

Variable& Variable::getOrCreatePath(const char* path) {
    if (!path) return s_null;
    Variable* v = this;
    const char* s = path;
    for (;;) {
        if (v->getType() == ARRAY) return s_null;
        const char* end = s;
        while (*end && *end != '.') ++end;
        if (end == s) return s_null;
        const unsigned id = withSegment(s, end - s, [](const char* n) { return getNameId(n); });
        // Here the flag stops only intermediate steps. In "a.b" a missing "a" fails, but a missing
        // "b" may still be added to an existing "a".
        if ((v->m_type & NO_IMPLICIT_CREATE) && *end && !v->has(id)) return s_null;
        v = &v->getOrCreate(id);
        if (!*end || v == &s_null) return *v;
        s = end + 1;
    }
}

void Variable::erase(const char* name) {
    const unsigned id = findNameId(name);
    // Names apply to objects alone; on an array the id would remove the element with that index.
    if (id != ~0u && getType() == OBJECT) erase(id);
}

void Variable::erase(unsigned id) {
    if (m_type & (TYPE_FIXED | READ_ONLY)) return;
    MemberBlock* b = m_value.block;
    if (getType() == ARRAY) {
        std::vector<Variable>& values = b->m_values;
        if (id >= values.size()) return;
        // Shifts the later elements down by swapping, so links move with them. Erasing index 0 of
        // [a, b, c] gives [b, c, a], and the pop then removes a.
        for (size_t i = id; i + 1 < values.size(); ++i) swapRaw(values[i], values[i + 1]);
        values.pop_back();
        return;
    }
    if (getType() != OBJECT || id >= b->m_slots.size() || b->m_slots[id] == MemberBlock::NONE) return;
    const unsigned slot = b->m_slots[id];
    const unsigned last = static_cast<unsigned>(b->m_values.size() - 1);
    b->m_slots[id] = MemberBlock::NONE;
    // The last member fills the hole, which avoids shifting but changes the order. With keys [7,
    // 9, 4], erasing 7 moves the value of 4 to slot 0, leaves keys [4, 9] and sets the slot of id
    // 4 to 0.
    if (slot != last) {
        swapRaw(b->m_values[slot], b->m_values[last]);
        b->m_keys[slot] = b->m_keys[last];
        b->m_slots[b->m_keys[slot]] = static_cast<uint8_t>(slot);
    }
    b->m_keys.pop_back();
    // Popping may destroy blocks; the block itself stays alive through this variable.
    b->m_values.pop_back();
}

bool Variable::makeObject() {
    if (getType() == ARRAY && !m_value.block->m_values.empty() && !(m_type & (TYPE_FIXED | READ_ONLY))) {
        // A new block: other holders of the array keep seeing an array.
        Variable object;
        object.setType(OBJECT);
        const std::vector<Variable>& values = m_value.block->m_values;
        for (size_t i = 0; i < values.size(); ++i) {
            char name[16];
            snprintf(name, sizeof(name), "%u", static_cast<unsigned>(i));
            // The number becomes a name, "0" or "1", and is interned. Using the index as the id
            // would address x, y, z and w first.
            object.getOrCreate(getNameId(name)).assign(values[i]);
        }
        // The old array ends up in the local variable, whose destructor releases it.
        std::swap(m_type, object.m_type);
        std::swap(m_value, object.m_value);
        return true;
    }
    return setType(OBJECT);
}

void Variable::addArrayElements(unsigned count) {
    std::vector<Variable>& values = m_value.block->m_values;
    if (count > MAX_ELEMENTS) count = MAX_ELEMENTS;
    // Grows only; a longer array keeps its elements. The caller must have made sure that this is
    // an array.
    if (values.size() < count) values.resize(count);
}

bool Variable::makeArray(int minimumSize) {
    if (getType() == OBJECT && !m_value.block->m_values.empty() && !(m_type & (TYPE_FIXED | READ_ONLY))) {
        // A new block: other holders of the object keep seeing the object.
        Variable array;
        array.setType(ARRAY);
        const std::vector<Variable>& values = m_value.block->m_values;
        array.m_value.block->m_values.resize(values.size());
        // Elements follow slot order, which is the order of insertion until a member is erased.
        // The names are lost.
        for (size_t i = 0; i < values.size(); ++i) array.m_value.block->m_values[i].assign(values[i]);
        std::swap(m_type, array.m_type);
        std::swap(m_value, array.m_value);
    }
    if (!setType(ARRAY)) return false;
    // A negative size has to be ruled out before the cast, which would turn it into a huge count.
    if (minimumSize > 0) addArrayElements(static_cast<unsigned>(minimumSize));
    return true;
}

Variable::iterator Variable::begin() { return static_cast<const Variable*>(this)->begin(); }
Variable::iterator Variable::end() { return static_cast<const Variable*>(this)->end(); }

Variable::const_iterator Variable::begin() const {
    // Variables without members give an empty range, as begin and end are then the same.
    if (!hasBlock()) return const_iterator(nullptr, 0, false);
    return const_iterator(m_value.block, 0, getType() == ARRAY);
}

Variable::const_iterator Variable::end() const {
    if (!hasBlock()) return const_iterator(nullptr, 0, false);
    return const_iterator(m_value.block, static_cast<unsigned>(m_value.block->m_values.size()), getType() == ARRAY);
}

Variable Variable::clone(int depth) const {
    const Type t = getType();
    // At depth 0 the result is an ordinary copy, so clone(1) gives a new top level above such
    // copies. A negative depth does not reach 0 and copies every level.
    if (depth == 0 || (t != OBJECT && t != ARRAY)) return *this;
    Variable copy;
    copy.setType(t);
    const MemberBlock* b = m_value.block;
    if (t == ARRAY) {
        copy.m_value.block->m_values.resize(b->m_values.size());
        for (size_t i = 0; i < b->m_values.size(); ++i)
            copy.m_value.block->m_values[i] = b->m_values[i].clone(depth - 1);
    } else {
        for (size_t i = 0; i < b->m_values.size(); ++i)
            copy.getOrCreate(b->m_keys[i]) = b->m_values[i].clone(depth - 1);
    }
    return copy;
}

Path Variable::findPath(const Variable& value, unsigned depth) const {
    const Type sought = value.getType();
    // Only values compared by identity can be located; for others, and when nothing is found, the
    // result is empty.
    if ((sought != OBJECT && sought != ARRAY && sought != FUNCTION) || !hasBlock()) return Path();
    for (Member m : *this) {
        // Direct members are compared before their own contents are entered. At depth 0 only
        // direct members are examined.
        if (*m.value == value) return Path() += m.key;
        const Type t = m.value->getType();
        if (depth > 0 && (t == OBJECT || t == ARRAY)) {
            Path inner = m.value->findPath(value, depth - 1);
            // The path is put together on the way back: if the value is found as b inside member
            // a, inner is "b" and the result "a.b".
            if (!inner.empty()) return m.key + inner;
        }
    }
    return Path();
}

// ---------------------------------------------------------------------------
// Comparison

bool Variable::operator==(const Variable& o) const {
    const Type t = getType();
    // No conversion takes place, so an INT 1 and a FLOAT 1 differ.
    if (t != o.getType()) return false;
    switch (t) {
    case OBJECT:
    case ARRAY:
        // Identity, not contents: two separately built objects with the same members are unequal.
        return m_value.block == o.m_value.block;
    case FUNCTION:
        return m_value.function == o.m_value.function;
    case BOOL:
        return isTrue() == o.isTrue();
    case INT:
        return toInt() == o.toInt();
    case UINT:
        return toUInt() == o.toUInt();
    case FLOAT:
        return toFloat() == o.toFloat();
    case DOUBLE:
        return toDouble() == o.toDouble();
    case VEC2:
    case VEC3:
    case VEC4:
        return toVec4() == o.toVec4();
    case STRING: {
        const char* a = getString();
        const char* b = o.getString();
        return strcmp(a ? a : "", b ? b : "") == 0;
    }
    case PATH:
        return toPath() == o.toPath();
    default:
        // Two nulls end up here as well and compare unequal.
        return false;
    }
}

bool Variable::operator==(const char* text) const {
    if (getType() == PATH) return toPath() == Path(text);
    if (getType() == STRING) {
        const char* s = getString();
        return s == text || (s && text && strcmp(s, text) == 0);
    }
    return false;
}

bool Variable::operator==(const Path& path) const {
    if (getType() == PATH) return toPath() == path;
    // The text is parsed first, so a string "a..b" equals the path a.b.
    if (getType() == STRING) return Path(getString()) == path;
    return false;
}

// ---------------------------------------------------------------------------
// Links

bool Variable::linkScalar(int code, void* storage, int flags, bool borrowed) {
    // Ends an earlier link, taking over its value. That also fixes the type, so linking again to
    // storage of another type fails below.
    unlink();
    // The value is read in the target's type before setType can release it; this and the string
    // copy below serve flag 2, which writes the variable's value to the storage.
    Value current{};
    const char* text = nullptr;
    switch (code) {
    case BOOL:
        current.i = isTrue();
        break;
    case INT:
        current.i = toInt();
        break;
    case UINT:
        current.u = toUInt();
        break;
    case FLOAT:
        current.f = toFloat();
        break;
    case DOUBLE:
        current.d = toDouble();
        break;
    default:
        text = getString();
        break;
    }
    char* copy = (flags & 2) && text ? strdup(text) : nullptr;
    if (!setType(code)) {
        std::free(copy);
        return false;
    }
    // A variable that was already a string still has its own text, which would leak once the
    // pointer is replaced.
    if (code == STRING) std::free(m_value.string);
    m_type |= LINKED;
    if (borrowed) m_type |= BORROWED_TEXT;
    m_value.raw = 0;
    // One assignment serves every type, as the linked pointers share the union.
    m_value.linkedString = static_cast<char**>(storage);
    // Flag 1 makes the variable read-only. The writes below go straight to the storage, because
    // store would refuse them from now on.
    if (flags & 1) m_type |= READ_ONLY;
    if (flags & 2) {
        switch (code) {
        case BOOL:
            *m_value.linkedBool = current.i != 0;
            break;
        case INT:
            *m_value.linkedInt = current.i;
            break;
        case UINT:
            *m_value.linkedUInt = current.u;
            break;
        case FLOAT:
            *m_value.linkedFloat = current.f;
            break;
        case DOUBLE:
            *m_value.linkedDouble = current.d;
            break;
        default:
            // Without text to write, the storage keeps what it has.
            if (copy) {
                if (!(m_type & BORROWED_TEXT)) std::free(*m_value.linkedString);
                *m_value.linkedString = copy;
                m_type &= ~BORROWED_TEXT;
            }
            break;
        }
    }
    return true;
}

bool Variable::link(bool* storage, int flags) { return linkScalar(BOOL, storage, flags); }
bool Variable::link(int* storage, int flags) { return linkScalar(INT, storage, flags); }
bool Variable::link(unsigned* storage, int flags) { return linkScalar(UINT, storage, flags); }
bool Variable::link(float* storage, int flags) { return linkScalar(FLOAT, storage, flags); }
bool Variable::link(double* storage, int flags) { return linkScalar(DOUBLE, storage, flags); }
// Text found at the storage is freed on the next write, so it must be null or come from malloc or
// strdup.
bool Variable::link(char** storage, int flags) { return linkScalar(STRING, storage, flags); }

bool Variable::link(const char** storage, int flags) { return linkScalar(STRING, storage, flags, true); }

static bool linkVector(Variable& v, int code, float* components, int count, int flags) {
    v.unlink();
    if (!v.setType(code)) return false;
    // The link sits on each component, not on the vector, and components + i requires the fields
    // to be consecutive floats.
    for (int i = 0; i < count; ++i) v.getOrCreate(static_cast<unsigned>(i)).link(components + i, flags);
    // The vector keeps its type, so that assigning another vector writes the
    // linked fields instead of replacing the linked members.
    v.fixType();
    return true;
}

bool Variable::link(vec2* storage, int flags) { return linkVector(*this, VEC2, &storage->x, 2, flags); }
bool Variable::link(vec3* storage, int flags) { return linkVector(*this, VEC3, &storage->x, 3, flags); }
bool Variable::link(vec4* storage, int flags) { return linkVector(*this, VEC4, &storage->x, 4, flags); }

bool Variable::link(Path* storage, int flags) {
    if (!setType(PATH)) return false;
    // An already linked path belongs to its storage and must not be deleted; only the variable's
    // own is copied out on flag 2 and then freed.
    if (!(m_type & LINKED)) {
        if ((flags & 2) && m_value.path) *storage = *m_value.path;
        delete m_value.path;
    }
    m_value.path = storage;
    m_type |= LINKED;
    if (flags & 1) m_type |= READ_ONLY;
    return true;
}

// Turns a link into a value the variable owns. Each case reads through the pointer before
// overwriting it in the same union.
void Variable::unlink() {
    if (!(m_type & LINKED)) return;
    switch (getType()) {
    case BOOL:
        m_value.i = *m_value.linkedBool;
        break;
    case INT:
        m_value.i = *m_value.linkedInt;
        break;
    case UINT:
        m_value.u = *m_value.linkedUInt;
        break;
    case FLOAT: {
        const float f = *m_value.linkedFloat;
        m_value.raw = 0;
        m_value.f = f;
        break;
    }
    case DOUBLE:
        m_value.d = *m_value.linkedDouble;
        break;
    case STRING: {
        const char* s = *m_value.linkedString;
        // Copied even when the text was borrowed, because release will free it.
        m_value.string = s ? strdup(s) : nullptr;
        break;
    }
    case PATH: {
        const Path* p = m_value.path;
        m_value.path = p->empty() ? nullptr : new Path(*p);
        break;
    }
    default:
        break;
    }
    // The type stays fixed after the link is gone, so a former float still converts what is
    // assigned to it. A read-only flag also remains.
    m_type = (m_type & ~(LINKED | BORROWED_TEXT)) | TYPE_FIXED;
}

} // namespace script
