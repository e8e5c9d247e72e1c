#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

// The placement checks are contract checks of debug and test builds,
// compiled out of release builds. Each change checks what it may have
// changed: an insert-or-get the run its key lies in, an erase the run it
// closed its gap in (measured before it starts) and that the key is gone. A
// rehash checks the whole table before it moves the nodes, which would put a
// misplaced one right again, and after. Checking the whole table on every
// insert would make filling a map quadratic, too slow to fuzz the readers
// with. The checks work out hashes and home slots and walk the slots in code
// of their own, so that a fault in the map's probing cannot hide from them.
#ifdef NDEBUG
#define BASE_HASHMAP_CHECKS 0
#else
#define BASE_HASHMAP_CHECKS 1
#endif

namespace base {

// Gives tests access to the slot array so that they can break placement on purpose.
struct HashMapTestAccess;

// Checking builds: while this is set, every map checks its whole table once
// more as it is destroyed, after the last change made to it. The fuzz targets
// set it, so that each table an input builds is checked whole once.
inline bool checkHashMapsAtTheirEnd = false;

// Where a map's slot array and nodes come from: the C heap, unless a map is
// given other memory (an XML document's arena hands out blocks it frees all at
// once, and a map's release is then a no-op).
struct HashMapHeap {
    static void* allocate(size_t bytes) { return std::malloc(bytes); }
    static void* allocateZeroed(size_t bytes) { return std::calloc(1, bytes); }
    static void release(void* block) { std::free(block); }
    // The memory a copy of the map takes its blocks from.
    HashMapHeap forCopy() const { return {}; }
};

// The key hash: rotate left by 7 and add each byte as a signed char.
//
// One byte after the other, that is a chain of two dependent operations per
// byte. Four plain ASCII bytes c0..c3 go in at once as
//     rotl(h, 28) + (c0 << 21 | c1 << 14 | c2 << 7 | c3),
// which equals the four single steps unless one of the inner sums
// rotl(h, 7k) + (the first k bytes as 7-bit digits), k = 1..3, carries into
// bit 25, where the rotation after it would tear it apart. Each such carry
// needs the low 4 bits of h all set, so only those groups are checked, and a
// torn one is hashed again byte by byte. Eight bytes are read at a time
// (never across a page boundary, so never from an unmapped page); bytes past
// the terminator are read but never used, which the address sanitiser cannot
// tell from an overflow.
namespace hashing {

// The word-at-a-time read past a key's terminator, and everything it is
// inlined into, must not be instrumented by the address sanitiser
#if defined(__clang__) || defined(__GNUC__)
#define BASE_HASH_UNCHECKED __attribute__((no_sanitize("address")))
#else
#define BASE_HASH_UNCHECKED
#endif

// Where a key lies decides where the word loop below stops (at a page's end)
// and how many bytes are left to the byte loop. Under the fuzzers' coverage
// every such stop would count as a branch of its own, and the fuzzer would
// keep or drop inputs by the addresses the allocator happened to give: the
// hash of a whole key is kept out of that coverage, and out of line, so that
// no caller takes its branches in with it.
#if defined(__has_feature)
#if __has_feature(coverage_sanitizer)
#define BASE_HASH_NO_COVERAGE __attribute__((noinline, no_sanitize("coverage")))
#endif
#endif
#ifndef BASE_HASH_NO_COVERAGE
#define BASE_HASH_NO_COVERAGE
#endif

inline uint32_t step(uint32_t h, unsigned char c) {
    return (h << 7) + (h >> 25) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define BASE_HASH_WORDS 1
inline uint32_t rotl(uint32_t h, int n) { return (h << n) | (h >> (32 - n)); }

// Four bytes, each 1..127, first in the low byte, and the same as 7-bit digits.
inline uint32_t group(uint32_t h, uint32_t digits, const unsigned char* bytes) {
    if (__builtin_expect((h & 0xF) == 0xF, 0)) {
        const uint32_t s3 = digits >> 7, s2 = digits >> 14, s1 = digits >> 21;
        constexpr uint32_t low = 0x1FFFFFFu;
        if ((((rotl(h, 7) & low) + s1) | ((rotl(h, 14) & low) + s2) | ((rotl(h, 21) & low) + s3)) & (low + 1)) {
            for (int i = 0; i < 4; ++i) h = step(h, bytes[i]);
            return h;
        }
    }
    return rotl(h, 28) + digits;
}

// Adds the eight bytes at p, or returns false and leaves h as it was when one
// of them is a terminator or a byte that adds a negative amount.
BASE_HASH_UNCHECKED inline bool word(uint32_t& h, const unsigned char* p) {
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u, lanes = 0x00FF00FF00FF00FFu;
    constexpr uint64_t halves = 0x0000FFFF0000FFFFu;
    uint64_t bytes;
    __builtin_memcpy(&bytes, p, 8);
    if (((bytes - ones) | bytes) & highs) return false;
    // Lane i of pairs holds (byte 2i << 7) + byte 2i+1; each half of digits four bytes' digits.
    const uint64_t pairs = ((bytes & lanes) << 7) + ((bytes >> 8) & lanes);
    const uint64_t digits = ((pairs & halves) << 14) | ((pairs >> 16) & halves);
    h = group(h, static_cast<uint32_t>(digits), p);
    h = group(h, static_cast<uint32_t>(digits >> 32), p + 4);
    return true;
}
#endif

} // namespace hashing

// The key hash: rotate left by 7 and add each byte as a signed char.
//
// One byte after the other, that is a chain of two dependent operations per
// byte. Four plain ASCII bytes c0..c3 go in at once as
//     rotl(h, 28) + (c0 << 21 | c1 << 14 | c2 << 7 | c3),
// which equals the four single steps unless one of the inner sums
// rotl(h, 7k) + (the first k bytes as 7-bit digits), k = 1..3, carries into
// bit 25, where the rotation after it would tear it apart. Each such carry
// needs the low 4 bits of h all set, so only those groups are checked, and a
// torn one is hashed again byte by byte. Eight bytes are read at a time
// (never across a page boundary, so never from an unmapped page); bytes past
// the terminator are read but never used, which the address sanitiser cannot
// tell from an overflow.
BASE_HASH_UNCHECKED BASE_HASH_NO_COVERAGE inline uint32_t hashString(const char* key) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
    uint32_t h = 0;
#ifdef BASE_HASH_WORDS
    while ((reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 8 && hashing::word(h, p)) p += 8;
#endif
    for (; *p; ++p) h = hashing::step(h, *p);
    return h;
}

// The same hash of the first length bytes of key, which need no terminator:
// a parser hashes a name before it cuts it out of its text.
inline uint32_t hashString(const char* key, size_t length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
    const unsigned char* const end = p + length;
    uint32_t h = 0;
#ifdef BASE_HASH_WORDS
    while (end - p >= 8 && hashing::word(h, p)) p += 8;
#endif
    for (; p < end; ++p) h = hashing::step(h, *p);
    return h;
}

// String-keyed map with open addressing and linear probing. Keys are copied on
// insertion; a key pointer stays valid for as long as its entry exists.
template<class T, class Memory = HashMapHeap> class HashMap {
public:
    struct Node {
        char* key;
        T value;
    };

    template<class NodeT> class Iterator {
    public:
        Iterator(const HashMap* map, Node** slot) : m_slot(slot), m_map(map) {
            if (!atValidSlot()) advance();
        }
        bool atValidSlot() const { return m_slot >= m_map->m_table + m_map->m_capacity || *m_slot; }
        void advance() {
            do ++m_slot;
            while (!atValidSlot());
        }
        Iterator& operator++() {
            advance();
            return *this;
        }
        NodeT& node() const { return **m_slot; }
        NodeT& operator*() const { return **m_slot; }
        NodeT* operator->() const { return *m_slot; }
        bool operator==(const Iterator& o) const { return m_slot == o.m_slot; }
        bool operator!=(const Iterator& o) const { return m_slot != o.m_slot; }

    private:
        Node** m_slot;
        const HashMap* m_map;
    };
    using iterator = Iterator<Node>;
    using const_iterator = Iterator<const Node>;

    static constexpr uint32_t NO_SLOT = 0xffffffffu;

    explicit HashMap(int capacity = 8, const Memory& memory = Memory()) : m_memory(memory) {
        if (capacity > 0) rehash(capacity);
    }
    ~HashMap() {
#if BASE_HASHMAP_CHECKS
        if (checkHashMapsAtTheirEnd) checkOrEnd();
#endif
        clear();
        if (m_table) m_memory.release(block());
    }
    // Deep copy that keeps every entry at its slot index, so the copy iterates in
    // the same order as the source.
    HashMap(const HashMap& o) : m_capacity(o.m_capacity), m_count(o.m_count), m_memory(o.m_memory.forCopy()) {
        if (!o.m_table) return;
        m_table = allocate(m_capacity);
        std::memcpy(hashes(), o.hashes(), m_capacity * sizeof(uint32_t));
        for (uint32_t i = 0; i < m_capacity; ++i)
            if (const Node* n = o.m_table[i]) m_table[i] = newNode(n->key, n->value);
    }
    HashMap(HashMap&& o) noexcept
        : m_table(o.m_table), m_capacity(o.m_capacity), m_count(o.m_count), m_memory(std::move(o.m_memory)) {
        o.m_table = nullptr;
        o.m_capacity = o.m_count = 0;
    }
    HashMap& operator=(const HashMap& o) {
        if (this != &o) {
            HashMap copy(o);
            swap(copy);
        }
        return *this;
    }
    HashMap& operator=(HashMap&& o) noexcept {
        if (this != &o) {
            HashMap taken(std::move(o));
            swap(taken);
        }
        return *this;
    }
    void swap(HashMap& o) noexcept {
        std::swap(m_table, o.m_table);
        std::swap(m_capacity, o.m_capacity);
        std::swap(m_count, o.m_count);
        std::swap(m_memory, o.m_memory);
    }

    uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    uint32_t capacity() const { return m_capacity; }

    T& operator[](const char* key) { return insertOrGet(key, nullptr); }
    // As operator[], but a new entry keeps key itself instead of a copy: the
    // caller's text must live as long as the map's memory (an arena's text).
    T& adopt(char* key) { return insertOrGet(key, key); }
    // As adopt(key), with the key's hash, hash(key), already known.
    T& adopt(char* key, uint32_t keyHash) {
        assert(keyHash == hash(key));
        return insertOrGet(key, key, keyHash);
    }
    void set(const char* key, const T& value) { (*this)[key] = value; }

    // The returned reference is def itself when the key is absent.
    T& get(const char* key, T& def) {
        const uint32_t s = lookup(key);
        return s != NO_SLOT ? m_table[s]->value : def;
    }
    const T& get(const char* key, const T& def) const {
        const uint32_t s = lookup(key);
        return s != NO_SLOT ? m_table[s]->value : def;
    }
    T get(const char* key) const {
        const uint32_t s = lookup(key);
        return s != NO_SLOT ? m_table[s]->value : T();
    }
    bool contains(const char* key) const { return lookup(key) != NO_SLOT; }

    iterator find(const char* key) {
        const uint32_t s = lookup(key);
        return s != NO_SLOT ? iterator(this, m_table + s) : end();
    }
    const_iterator find(const char* key) const {
        const uint32_t s = lookup(key);
        return s != NO_SLOT ? const_iterator(this, m_table + s) : end();
    }

    void erase(const char* key) {
        assert(m_capacity > 0);
        const uint32_t s = probe(key, m_capacity);
#if BASE_HASHMAP_CHECKS
        // The slots the erase may change, counted before it starts
        const uint32_t run = usedFrom(s);
#endif
        if (s < m_capacity && m_table[s]) {
            destroy(m_table[s]);
            m_table[s] = nullptr;
            // Close the gap: every later node of the run is probed again while it
            // still sits in its own slot, so it either stays or drops into an earlier
            // gap on its own probe path. The run may wrap past the last slot.
            uint32_t j = s + 1;
            for (; j < m_capacity && m_table[j]; ++j) settle(j);
            if (j == m_capacity)
                for (j = 0; j < s && m_table[j]; ++j) settle(j);
            --m_count;
        }
#if BASE_HASHMAP_CHECKS
        checkErased(key, s, run);
#endif
    }

    iterator begin() { return iterator(this, m_table); }
    iterator end() { return iterator(this, m_table + m_capacity); }
    const_iterator begin() const { return const_iterator(this, m_table); }
    const_iterator end() const { return const_iterator(this, m_table + m_capacity); }

    void rehash(uint32_t capacity) {
        assert(capacity >= m_count && capacity > 0);
#if BASE_HASHMAP_CHECKS
        // Moving the nodes would put a misplaced one right again
        check();
#endif
        Node** old = m_table;
        const uint32_t oldCapacity = m_capacity;
        const uint32_t* oldHashes = hashesOf(old, oldCapacity);
        m_table = allocate(capacity);
        m_capacity = capacity;
        uint32_t* newHashes = hashes();
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (Node* n = old[i]) {
                // Every key in the old table is distinct: the first empty slot
                // from its home is its place, with no key to compare.
                uint32_t s = home(oldHashes[i]);
                while (m_table[s])
                    if (++s == capacity) s = 0;
                m_table[s] = n;
                newHashes[s] = oldHashes[i];
            }
        }
        if (old) m_memory.release(reinterpret_cast<uint64_t*>(old) - 1);
#if BASE_HASHMAP_CHECKS
        check();
#endif
    }

    void clear() {
        for (uint32_t i = 0; i < m_capacity; ++i) {
            if (m_table[i]) destroy(m_table[i]);
            m_table[i] = nullptr;
        }
        m_count = 0;
    }

    // The key's slot, the first empty slot on its probe path, or NO_SLOT when
    // every slot holds another key.
    // Probes the current slot array; capacity must be its size.
    uint32_t probe(const char* key, uint32_t capacity) const {
        assert(capacity == m_capacity);
        (void)capacity;
        return probeHashed(key, hash(key));
    }
    uint32_t findSlot(const char* key, uint32_t capacity) const { return probe(key, capacity); }

    // Entering the keys of a whole record at once (a parsed element's
    // attributes), with the table they would make one by one.
    //
    // The largest table placement() works out.
    static constexpr uint32_t MAX_PLACED = 256;
    // The slots that entering count keys one by one, in their order, gives a
    // map of CAPACITY slots that holds no key, growing as it does: key i's
    // slot goes to slots[i], and the capacity the map ends with is returned;
    // 0 when two of the keys are equal or the table would outgrow MAX_PLACED.
    // The keys are worked through on a scratch table of indices.
    template<uint32_t CAPACITY>
    static uint32_t placement(uint32_t count, const char* const* keys, const uint32_t* keyHashes, uint8_t* slots) {
        static_assert(CAPACITY >= 4 && CAPACITY <= MAX_PLACED);
        // The keys that enter before the map would grow keep the slots they are given.
        constexpr uint32_t fitting = (2 * CAPACITY) / 3 + 1;
        static_assert(1.5f * static_cast<float>(fitting - 1) <= static_cast<float>(CAPACITY) &&
                      1.5f * static_cast<float>(fitting) > static_cast<float>(CAPACITY));
        if (count > fitting) return placementGrowing(CAPACITY, count, keys, keyHashes, slots);
        uint8_t table[CAPACITY] = {}; // key index + 1 per slot, 0 when empty
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t s = probePlaced(table, CAPACITY, i, keys, keyHashes);
            if (s == NO_SLOT) return 0;
            table[s] = static_cast<uint8_t>(i + 1);
            slots[i] = static_cast<uint8_t>(s);
        }
        return CAPACITY;
    }
    // Makes this map, which has no slots yet, hold count keys at the slots
    // that placement() gave them in a table of capacity slots, taken from
    // memory: the table entering them one by one makes. Each key is kept as
    // adopt() keeps it, and init(i, value) gives key i its value. The slot
    // array and the nodes share one block, so memory must be one that frees
    // its blocks all at once and releases none on its own (an arena).
    template<class Init>
    void adoptPlaced(const Memory& memory, uint32_t capacity, uint32_t count, char* const* keys,
                     const uint32_t* keyHashes, const uint8_t* slots, Init&& init) {
        assert(!m_table && count < capacity);
        m_memory = memory;
        const size_t bytes = blockSize(capacity);
        static_assert(blockSize(8) % alignof(Node) == 0 && alignof(Node) <= 8);
        void* block = m_memory.allocate(((bytes + 7) & ~size_t(7)) + count * sizeof(Node));
        if (capacity == 8) {
            // Tables of 8 slots, the most common, are copies of an empty one:
            // a copy of a known size is a few wide moves, where clearing
            // becomes a string instruction slow to start.
            static constexpr EmptyBlock8 empty{};
            std::memcpy(block, &empty, sizeof(empty));
            m_table = reinterpret_cast<Node**>(static_cast<uint64_t*>(block) + 1);
        } else {
            std::memset(block, 0, bytes);
            m_table = start(block, capacity);
        }
        m_capacity = capacity;
        m_count = count;
        uint32_t* hs = hashes();
        Node* nodes = reinterpret_cast<Node*>(static_cast<char*>(block) + ((bytes + 7) & ~size_t(7)));
        for (uint32_t i = 0; i < count; ++i) {
            assert(keyHashes[i] == hash(keys[i]));
            Node* n = new (nodes + i) Node{keys[i], T()};
            init(i, n->value);
            m_table[slots[i]] = n;
            hs[slots[i]] = keyHashes[i];
        }
#if BASE_HASHMAP_CHECKS
        check();
#endif
    }

    // Verifies the whole table: every node sits where a probe for its key
    // stops, under its key's hash, and the count is the number of used
    // slots. Throws the int 1 otherwise.
    bool check() const {
        uint32_t used = 0;
        for (uint32_t i = 0; i < m_capacity; ++i)
            if (m_table[i]) {
                checkReached(i);
                ++used;
            }
        if (used != m_count) throw 1;
        return true;
    }
    // check() where nothing could catch what it throws (in a destructor): a
    // broken table ends the program with a message.
    void checkOrEnd() const noexcept {
        try {
            check();
        } catch (int) {
            std::fprintf(stderr, "HashMap: a table of %u entries in %u slots fails its check\n", m_count, m_capacity);
            std::abort();
        }
    }

    // Rotate left by 7 and add each byte as a signed char.
    static uint32_t hash(const char* key) { return hashString(key); }
    static bool keysEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

private:
    friend struct HashMapTestAccess;

    // One block per slot array: the divisor's reciprocal for the home slot,
    // the slot pointers, then the hash of each used slot's key. Probing
    // compares the hashes before it touches a node, and growing never hashes
    // a key again.
    static constexpr size_t blockSize(uint32_t capacity) {
        return sizeof(uint64_t) + capacity * (sizeof(Node*) + sizeof(uint32_t));
    }
    Node** allocate(uint32_t capacity) { return start(m_memory.allocateZeroed(blockSize(capacity)), capacity); }
    // The slot pointers of a block, once its reciprocal is written.
    static Node** start(void* block, uint32_t capacity) {
        uint64_t* reciprocal = static_cast<uint64_t*>(block);
        // The capacities a map of 8 slots has as it grows first, without a division.
        switch (capacity) {
        case 8:
            *reciprocal = ~uint64_t(0) / 8 + 1;
            break;
        case 12:
            *reciprocal = ~uint64_t(0) / 12 + 1;
            break;
        case 18:
            *reciprocal = ~uint64_t(0) / 18 + 1;
            break;
        default:
            *reciprocal = ~uint64_t(0) / capacity + 1;
        }
        return reinterpret_cast<Node**>(reciprocal + 1);
    }
    void* block() const { return reinterpret_cast<uint64_t*>(m_table) - 1; }
    // The block of an empty table of 8 slots, its reciprocal written.
    struct EmptyBlock8 {
        uint64_t reciprocal = ~uint64_t(0) / 8 + 1;
        uint64_t rest[(blockSize(8) - sizeof(uint64_t)) / sizeof(uint64_t)] = {};
    };
    static_assert(blockSize(8) % sizeof(uint64_t) == 0);
    static uint32_t* hashesOf(Node** table, uint32_t capacity) { return reinterpret_cast<uint32_t*>(table + capacity); }
    uint32_t* hashes() const { return hashesOf(m_table, m_capacity); }
    // h % m_capacity without a division: the remainder is the high half of
    // the fraction h / capacity times capacity (exact for 32-bit operands).
    uint32_t home(uint32_t h) const {
        const uint64_t fraction = reinterpret_cast<const uint64_t*>(m_table)[-1] * h;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(fraction) * m_capacity) >> 64);
    }

    uint32_t probeHashed(const char* key, uint32_t h) const {
        assert(m_capacity > 0 && "lookup in a HashMap without slots");
        const uint32_t* hs = hashes();
        uint32_t s = home(h);
        for (uint32_t i = 0; i < m_capacity; ++i) {
            const Node* n = m_table[s];
            if (!n || (hs[s] == h && keysEqual(n->key, key))) return s;
            if (++s == m_capacity) s = 0;
        }
        return NO_SLOT;
    }
    uint32_t lookup(const char* key) const {
        const uint32_t s = probeHashed(key, hash(key));
        return s < m_capacity && m_table[s] ? s : NO_SLOT;
    }

    // The free slot key i reaches from its home slot in a placement table
    // (key index + 1 per slot), or NO_SLOT when an earlier key equals it.
    static uint32_t probePlaced(const uint8_t* table, uint32_t capacity, uint32_t i, const char* const* keys,
                                const uint32_t* keyHashes) {
        const uint32_t h = keyHashes[i];
        uint32_t s = h % capacity;
        for (; table[s]; s = s + 1 == capacity ? 0 : s + 1) {
            const uint32_t k = table[s] - 1u;
            if (keyHashes[k] == h && keysEqual(keys[k], keys[i])) return NO_SLOT;
        }
        return s;
    }

    // placement() for keys that grow the map on their way in.
    static uint32_t placementGrowing(uint32_t capacity, uint32_t count, const char* const* keys,
                                     const uint32_t* keyHashes, uint8_t* slots) {
        if (count >= MAX_PLACED) return 0;
        uint8_t table[MAX_PLACED];
        std::memset(table, 0, capacity);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t h = keyHashes[i];
            uint32_t s = probePlaced(table, capacity, i, keys, keyHashes);
            if (s == NO_SLOT) return 0;
            // As insertOrGet grows: the old keys in the order of their slots.
            if (1.5f * static_cast<float>(i) > static_cast<float>(capacity)) {
                const uint32_t grown = static_cast<uint32_t>(static_cast<float>(capacity) * 1.5f);
                if (grown > MAX_PLACED) return 0;
                uint8_t old[MAX_PLACED];
                std::memcpy(old, table, capacity);
                std::memset(table, 0, grown);
                for (uint32_t j = 0; j < capacity; ++j) {
                    if (!old[j]) continue;
                    uint32_t t = keyHashes[old[j] - 1u] % grown;
                    while (table[t]) t = t + 1 == grown ? 0 : t + 1;
                    table[t] = old[j];
                }
                capacity = grown;
                for (s = h % capacity; table[s];) s = s + 1 == capacity ? 0 : s + 1;
            }
            table[s] = static_cast<uint8_t>(i + 1);
        }
        for (uint32_t s = 0; s < capacity; ++s)
            if (table[s]) slots[table[s] - 1u] = static_cast<uint8_t>(s);
        return capacity;
    }

    // kept is the caller's own key text, or null to copy key.
    T& insertOrGet(const char* key, char* kept) { return insertOrGet(key, kept, hash(key)); }
    T& insertOrGet(const char* key, char* kept, uint32_t h) {
        // Below 4 slots the growth rule lets the table fill, and a full table has
        // no slot for a new key.
        assert(m_capacity >= 4 && "HashMap needs at least 4 slots");
        uint32_t s = probeHashed(key, h);
        if (!m_table[s]) {
            if (1.5f * static_cast<float>(m_count) > static_cast<float>(m_capacity)) {
                rehash(static_cast<uint32_t>(static_cast<float>(m_capacity) * 1.5f));
                s = probeHashed(key, h);
            }
            m_table[s] = kept ? keepNode(kept) : newNode(key);
            hashes()[s] = h;
            ++m_count;
        }
#if BASE_HASHMAP_CHECKS
        checkEntered(key, s);
#endif
        return m_table[s]->value;
    }

    // The key's copy lives in the node's own block, right behind it.
    template<class... Value> Node* newNode(const char* key, Value&&... value) {
        const size_t length = std::strlen(key) + 1;
        void* block = m_memory.allocate(sizeof(Node) + length);
        char* copy = static_cast<char*>(block) + sizeof(Node);
        std::memcpy(copy, key, length);
        return new (block) Node{copy, T(std::forward<Value>(value)...)};
    }
    Node* keepNode(char* key) { return new (m_memory.allocate(sizeof(Node))) Node{key, T()}; }
    void destroy(Node* n) {
        n->~Node();
        m_memory.release(n);
    }
    void settle(uint32_t j) {
        uint32_t* hs = hashes();
        const uint32_t t = probeHashed(m_table[j]->key, hs[j]);
        if (t != j) {
            m_table[t] = m_table[j];
            hs[t] = hs[j];
            m_table[j] = nullptr;
        }
    }

    // The checks' own code: the hash one byte at a time, the home slot by
    // division and plain walks over the slots, apart from the word-at-a-time
    // hash, the multiplied home slot and the probe that the map works with.
    static uint32_t hashOneByOne(const char* key) {
        uint32_t h = 0;
        for (const char* p = key; *p; ++p)
            h = ((h << 7) | (h >> 25)) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        return h;
    }
    uint32_t after(uint32_t i) const { return i + 1 == m_capacity ? 0 : i + 1; }
    static bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
    // The node in slot i is filed under its key's hash and reached from its
    // home slot over used slots that hold other keys.
    void checkReached(uint32_t i) const {
        const char* key = m_table[i]->key;
        const uint32_t h = hashOneByOne(key);
        if (hashes()[i] != h) throw 1;
        for (uint32_t j = h % m_capacity; j != i; j = after(j))
            if (!m_table[j] || same(m_table[j]->key, key)) throw 1;
    }
    // After an insert-or-get of key that ended at slot s: s holds the key,
    // reached from its home slot, and no later slot of its run holds it too.
    void checkEntered(const char* key, uint32_t s) const {
        if (s >= m_capacity || !m_table[s] || !same(m_table[s]->key, key)) throw 1;
        checkReached(s);
        for (uint32_t j = after(s), k = 1; k < m_capacity && m_table[j]; j = after(j), ++k)
            if (same(m_table[j]->key, key)) throw 1;
    }
    // The number of used slots from s on, up to the first empty one.
    uint32_t usedFrom(uint32_t s) const {
        uint32_t k = 0;
        if (s < m_capacity)
            for (uint32_t j = s; k < m_capacity && m_table[j]; j = after(j)) ++k;
        return k;
    }
    // After an erase of key that started at slot s, where run slots were
    // used: the key is no longer found from its home slot, and those slots
    // hold one node fewer, each reached from its home slot. Nodes past them
    // never had the erased slot on their way.
    void checkErased(const char* key, uint32_t s, uint32_t run) const {
        for (uint32_t j = hashOneByOne(key) % m_capacity, k = 0; k < m_capacity && m_table[j]; j = after(j), ++k)
            if (same(m_table[j]->key, key)) throw 1;
        uint32_t used = 0;
        for (uint32_t j = s, k = 0; k < run; j = after(j), ++k)
            if (m_table[j]) {
                checkReached(j);
                ++used;
            }
        if (run > 0 && used != run - 1) throw 1;
    }

    Node** m_table = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    [[no_unique_address]] Memory m_memory;
};

// Numbers names densely in the order they are first seen. Names are never removed.
class IndexedHashMap {
public:
    IndexedHashMap() : m_map(8) {}

    unsigned insert(const char* name) {
        const unsigned n = static_cast<unsigned>(m_names.size());
        const unsigned i = m_map.get(name, n);
        if (i == n) {
            m_map.set(name, i);
            m_names.push_back(m_map.find(name)->key);
        }
        return i;
    }
    unsigned size() const { return static_cast<unsigned>(m_names.size()); }
    // The map's own copy of the name with index i.
    const char* getName(unsigned i) const { return m_names[i]; }
    // Index of a name seen before, or -1.
    int find(const char* name) const {
        auto it = m_map.find(name);
        return it != m_map.end() ? static_cast<int>(it->value) : -1;
    }

private:
    HashMap<unsigned> m_map;
    std::vector<const char*> m_names;
};

} // namespace base
