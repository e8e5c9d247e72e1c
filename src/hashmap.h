#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// The whole-table placement check is a contract check: it runs after every
// insert-or-get, rehash and erase in debug and test builds and is compiled out
// of release builds, where it would make every insertion linear in the capacity.
#ifdef NDEBUG
#define BASE_HASHMAP_CHECK() ((void)0)
#else
#define BASE_HASHMAP_CHECK() check()
#endif

namespace base {

// Gives tests access to the slot array so that they can break placement on purpose.
struct HashMapTestAccess;

// String-keyed map with open addressing and linear probing. Keys are copied on
// insertion; a key pointer stays valid for as long as its entry exists.
template<class T> class HashMap {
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

    explicit HashMap(int capacity = 8) {
        if (capacity > 0) rehash(capacity);
    }
    ~HashMap() {
        clear();
        std::free(m_table);
    }
    // Deep copy that keeps every entry at its slot index, so the copy iterates in
    // the same order as the source.
    HashMap(const HashMap& o) : m_capacity(o.m_capacity), m_count(o.m_count) {
        if (!o.m_table) return;
        m_table = allocate(m_capacity);
        std::memcpy(hashes(), o.hashes(), m_capacity * sizeof(uint32_t));
        for (uint32_t i = 0; i < m_capacity; ++i)
            if (const Node* n = o.m_table[i]) m_table[i] = new Node{strdup(n->key), n->value};
    }
    HashMap(HashMap&& o) noexcept : m_table(o.m_table), m_capacity(o.m_capacity), m_count(o.m_count) {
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
    }

    uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    uint32_t capacity() const { return m_capacity; }

    T& operator[](const char* key) {
        // Below 4 slots the growth rule lets the table fill, and a full table has
        // no slot for a new key.
        assert(m_capacity >= 4 && "HashMap needs at least 4 slots");
        const uint32_t h = hash(key);
        uint32_t s = probe(key, h, m_capacity);
        if (!m_table[s]) {
            if (1.5f * static_cast<float>(m_count) > static_cast<float>(m_capacity)) {
                rehash(static_cast<uint32_t>(static_cast<float>(m_capacity) * 1.5f));
                s = probe(key, h, m_capacity);
            }
            m_table[s] = new Node{strdup(key), T()};
            hashes()[s] = h;
            ++m_count;
        }
        BASE_HASHMAP_CHECK();
        return m_table[s]->value;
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
        BASE_HASHMAP_CHECK();
    }

    iterator begin() { return iterator(this, m_table); }
    iterator end() { return iterator(this, m_table + m_capacity); }
    const_iterator begin() const { return const_iterator(this, m_table); }
    const_iterator end() const { return const_iterator(this, m_table + m_capacity); }

    void rehash(uint32_t capacity) {
        assert(capacity >= m_count && capacity > 0);
        Node** old = m_table;
        const uint32_t oldCapacity = m_capacity;
        const uint32_t* oldHashes = hashesOf(old, oldCapacity);
        m_table = allocate(capacity);
        uint32_t* newHashes = hashesOf(m_table, capacity);
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (Node* n = old[i]) {
                const uint32_t s = probe(n->key, oldHashes[i], capacity);
                assert(s != NO_SLOT);
                m_table[s] = n;
                newHashes[s] = oldHashes[i];
            }
        }
        m_capacity = capacity;
        std::free(old);
        BASE_HASHMAP_CHECK();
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
        return probe(key, hash(key), capacity);
    }
    uint32_t findSlot(const char* key, uint32_t capacity) const { return probe(key, capacity); }

    // Verifies that every node sits where a probe for its key stops; throws the
    // int 1 otherwise.
    bool check() const {
        for (uint32_t i = 0; i < m_capacity; ++i)
            if (const Node* n = m_table[i]; n && (hashes()[i] != hash(n->key) || probe(n->key, m_capacity) != i))
                throw 1;
        return true;
    }

    // Rotate left by 7 and add each byte as a signed char.
    static uint32_t hash(const char* key) {
        uint32_t h = 0;
        for (const signed char* c = reinterpret_cast<const signed char*>(key); *c; ++c)
            h = (h << 7) + (h >> 25) + static_cast<uint32_t>(static_cast<int32_t>(*c));
        return h;
    }
    static bool keysEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

private:
    friend struct HashMapTestAccess;

    // Behind the slot pointers, one block holds the hash of each used slot's
    // key: probing compares these before it touches a node, and growing never
    // hashes a key again.
    static Node** allocate(uint32_t capacity) {
        return static_cast<Node**>(std::calloc(capacity, sizeof(Node*) + sizeof(uint32_t)));
    }
    static uint32_t* hashesOf(Node** table, uint32_t capacity) { return reinterpret_cast<uint32_t*>(table + capacity); }
    uint32_t* hashes() const { return hashesOf(m_table, m_capacity); }

    // Probes the current slot array, which holds capacity slots.
    uint32_t probe(const char* key, uint32_t h, uint32_t capacity) const {
        assert(capacity > 0 && "lookup in a HashMap without slots");
        const uint32_t* hs = hashesOf(m_table, capacity);
        uint32_t s = h % capacity;
        for (uint32_t i = 0; i < capacity; ++i) {
            const Node* n = m_table[s];
            if (!n || (hs[s] == h && keysEqual(n->key, key))) return s;
            if (++s == capacity) s = 0;
        }
        return NO_SLOT;
    }
    uint32_t lookup(const char* key) const {
        const uint32_t s = probe(key, hash(key), m_capacity);
        return s < m_capacity && m_table[s] ? s : NO_SLOT;
    }
    static void destroy(Node* n) {
        std::free(n->key);
        delete n;
    }
    void settle(uint32_t j) {
        uint32_t* hs = hashes();
        const uint32_t t = probe(m_table[j]->key, hs[j], m_capacity);
        if (t != j) {
            m_table[t] = m_table[j];
            hs[t] = hs[j];
            m_table[j] = nullptr;
        }
    }

    Node** m_table = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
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
