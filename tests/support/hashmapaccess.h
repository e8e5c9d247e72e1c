#pragma once

// Reaches into a hash map's slot array to see placement and to break it the
// ways a fault in the map would, so that tests can show the checks find it.
#include "hashmap.h"

#include <cstdint>
#include <cstring>

namespace base {
struct HashMapTestAccess {
    template<class T, class M> static typename HashMap<T, M>::Node**& table(HashMap<T, M>& m) { return m.m_table; }
    template<class T, class M> static uint32_t* hashes(HashMap<T, M>& m) { return m.hashes(); }
    template<class T, class M> static uint32_t& count(HashMap<T, M>& m) { return m.m_count; }
    // The factor that turns a key's hash into its home slot
    template<class T, class M> static uint64_t& homeFactor(HashMap<T, M>& m) {
        return reinterpret_cast<uint64_t*>(m.m_table)[-1];
    }
    // Moves the node of slot from, with its hash, into the empty slot to.
    template<class T, class M> static void move(HashMap<T, M>& m, uint32_t from, uint32_t to) {
        m.m_table[to] = m.m_table[from];
        m.hashes()[to] = m.hashes()[from];
        m.m_table[from] = nullptr;
    }
    // A second node of key in the empty slot to, counted as an insert counts it.
    template<class T, class M> static void enterAgain(HashMap<T, M>& m, const char* key, uint32_t to) {
        m.m_table[to] = m.newNode(key);
        m.hashes()[to] = HashMap<T, M>::hash(key);
        ++m.m_count;
    }
};
} // namespace base
