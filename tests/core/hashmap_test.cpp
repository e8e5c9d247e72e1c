#include "hashmap.h"

#include "hashmapaccess.h"
#include "sanitized.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using base::HashMap;
using base::HashMapTestAccess;

namespace {

// Slot index -> key for every used slot.
template<class T> std::map<unsigned, std::string> slots(HashMap<T>& m) {
    std::map<unsigned, std::string> r;
    auto** table = HashMapTestAccess::table(m);
    for (unsigned i = 0; i < m.capacity(); ++i)
        if (table[i]) r[i] = table[i]->key;
    return r;
}

std::string numbered(const char* prefix, int i) {
    std::string s = prefix;
    return s += std::to_string(i);
}

// "slot:key" for every used slot, for failure messages.
std::string describe(const std::map<unsigned, std::string>& used) {
    std::string r;
    for (const auto& [slot, key] : used) r += (r.empty() ? "" : " ") + std::to_string(slot) + ":" + key;
    return r;
}

template<class T> std::vector<std::string> order(const HashMap<T>& m) {
    std::vector<std::string> r;
    for (const auto& n : m) r.push_back(n.key);
    return r;
}

TEST(HashMap, HashValuesAndHomeSlots) {
    struct Case {
        const char* key;
        uint32_t hash;
    } cases[] = {
        {"", 0u},
        {"a", 97u},
        {"ab", 12514u},
        {"abc", 1601891u},
        {"\xC3\xA9", 4294959528u}, // bytes above 0x7F count as negative
        {"abcdef", 746141172u},    // long enough for the high bits to come round
    };
    HashMap<int> m(8);
    for (const Case& c : cases) {
        EXPECT_EQ(HashMap<int>::hash(c.key), c.hash) << c.key;
        m[c.key] = 1;
    }

    auto s = slots(m);
    EXPECT_EQ(s[0], "");
    EXPECT_EQ(s[1], "a");
    EXPECT_EQ(s[2], "ab");
    EXPECT_EQ(s[3], "abc");
}

// The hash reads keys eight bytes at a time; it must give what the plain
// byte-by-byte definition gives for every length, alignment and byte value,
// including the rare words it has to redo byte by byte, and must not read
// into the next page when a key ends at the end of one.
TEST(HashMap, HashMatchesTheByteByByteDefinition) {
    auto reference = [](const std::string& key) {
        uint32_t h = 0;
        for (char c : key)
            h = (h << 7) + (h >> 25) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        return h;
    };
    // Whether a four-byte group of a plain eight-byte word meets a state
    // where one of its inner sums carries into bit 25: the case the fast path
    // must redo byte by byte.
    auto needsRedo = [](const std::string& key) {
        auto rotl = [](uint32_t h, int n) { return (h << n) | (h >> (32 - n)); };
        std::vector<uint32_t> state(1, 0); // state[i]: the hash of the first i bytes
        for (char c : key) state.push_back(rotl(state.back(), 7) + uint32_t(int32_t(static_cast<signed char>(c))));
        for (size_t word = 0; word + 8 <= key.size(); word += 8) {
            bool plain = true;
            for (size_t j = word; j < word + 8; ++j) plain = plain && key[j] > 0;
            for (size_t group = word; plain && group < word + 8; group += 4) {
                uint32_t digits = 0;
                for (int k = 1; k < 4; ++k) {
                    digits = digits << 7 | uint32_t(key[group + k - 1]);
                    if (((rotl(state[group], 7 * k) & 0x1FFFFFF) + digits) >> 25) return true;
                }
            }
            if (!plain) break;
        }
        return false;
    };
    std::mt19937 rng(7);
    char buffer[80];
    int redone = 0;
    // Under the sanitizers the first tenth of the keys: every length and
    // alignment comes many times over in it, and so do the redone words
    for (int n = 0; n < runLength(400000, 40000); ++n) {
        std::string key(rng() % 48, ' ');
        for (char& c : key) c = char(rng() % 50 == 0 ? 0x80 + rng() % 128 : 1 + rng() % 127);
        const size_t offset = rng() % 8;
        memcpy(buffer + offset, key.c_str(), key.size() + 1);
        ASSERT_EQ(HashMap<int>::hash(buffer + offset), reference(key)) << key;
        // Given its length, the key needs no terminator: the text behind it
        // (here a name character where the NUL was) is not hashed.
        buffer[offset + key.size()] = 'q';
        ASSERT_EQ(base::hashString(buffer + offset, key.size()), reference(key)) << key;
        redone += needsRedo(key);
    }
    EXPECT_GT(redone, 10); // the slow path was really taken

    // A key that ends on the last byte of a page followed by an unreadable one.
    const long page = sysconf(_SC_PAGESIZE);
    char* pages =
        static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    for (int length = 0; length < 20; ++length) {
        char* key = pages + page - length - 1;
        memset(key, 'k', length);
        key[length] = 0;
        EXPECT_EQ(HashMap<int>::hash(key), reference(std::string(length, 'k')));
    }
    munmap(pages, 2 * page);
}

// Keys shorter than a word at the very end of their blocks: the word read
// past the terminator must not count as an overflow in the sanitised build,
// where every one of these blocks is followed by a poisoned zone.
const char gEmptyKey[1] = "";
const char gThreeKey[3] = "ab";
const char gSevenKey[8] = "sevenxx";
const char gNineKey[10] = "ninechars";

TEST(HashMap, ShortKeysAtTheEndOfTheirBlocks) {
    const std::vector<const char*> globals = {gEmptyKey, gThreeKey, gSevenKey, gNineKey};
    for (const char* key : globals) {
        uint32_t h = 0;
        for (const char* p = key; *p; ++p) h = (h << 7) + (h >> 25) + uint32_t(int32_t(static_cast<signed char>(*p)));
        EXPECT_EQ(HashMap<int>::hash(key), h) << key;
        // The same bytes in a heap block of exactly their size
        std::unique_ptr<char[]> heap(new char[strlen(key) + 1]);
        memcpy(heap.get(), key, strlen(key) + 1);
        EXPECT_EQ(HashMap<int>::hash(heap.get()), h) << key;
        HashMap<int> m;
        m[key] = 1;
        EXPECT_EQ(m.get(heap.get()), 1) << key;
    }
}

TEST(HashMap, GrowthPoints) {
    // Capacity after inserting the n-th key, for the points where it changes.
    const std::map<unsigned, unsigned> growth = {{1, 8}, {7, 12}, {10, 18}, {14, 27}, {20, 40}, {28, 60}, {42, 90}};
    HashMap<int> m(8);
    unsigned expected = 8;
    for (unsigned n = 1; n <= 60; ++n) {
        if (auto it = growth.find(n); it != growth.end()) expected = it->second;
        m[std::to_string(n * 7919).c_str()] = (int)n;
        ASSERT_EQ(m.capacity(), expected) << "after key " << n;
        ASSERT_EQ(m.size(), n);
    }
    // Further on, each step truncates capacity * 1.5.
    std::vector<unsigned> chain = {m.capacity()};
    for (unsigned n = m.size() + 1; n <= 1100; ++n) {
        m[std::to_string(n * 7919).c_str()] = (int)n;
        if (m.capacity() != chain.back()) chain.push_back(m.capacity());
    }
    EXPECT_EQ(chain, (std::vector<unsigned>{90, 135, 202, 303, 454, 681, 1021, 1531, 2296}));
}

TEST(HashMap, InsertOrGetOnExistingKeyNeverGrows) {
    HashMap<int> m(8);
    const char* keys[] = {"k1", "k2", "k3", "k4", "k5", "k6"};
    for (int i = 0; i < 6; ++i) m[keys[i]] = i + 10;
    ASSERT_EQ(m.capacity(), 8u); // 6 * 1.5 > 8 already, but only a new key grows the table
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m[keys[i]], i + 10);
    EXPECT_EQ(m.capacity(), 8u);
    EXPECT_EQ(m.size(), 6u);
    m["k7"];
    EXPECT_EQ(m.capacity(), 12u);
    EXPECT_EQ(m["k7"], 0); // value-initialised
}

// Keys given as single characters: 'g', 'o', 'w' all have home slot 7 of 8,
// 'i' and 'q' home slot 1, 'b' home slot 2.
TEST(HashMap, EraseClosesGapsInRuns) {
    struct Case {
        const char* name;
        std::vector<const char*> inserts;
        const char* erased;
        std::map<unsigned, std::string> before, after;
    } cases[] = {
        {"same home, erase first", {"a", "i"}, "a", {{1, "a"}, {2, "i"}}, {{1, "i"}}},
        {"run wraps round the end", {"g", "o", "w"}, "g", {{7, "g"}, {0, "o"}, {1, "w"}}, {{7, "o"}, {0, "w"}}},
        {"node at its home stays, a later one moves",
         {"g", "o", "i", "w"},
         "o",
         {{7, "g"}, {0, "o"}, {1, "i"}, {2, "w"}},
         {{7, "g"}, {0, "w"}, {1, "i"}}},
        {"erase inside the wrapped part",
         {"g", "o", "w", "b"},
         "o",
         {{7, "g"}, {0, "o"}, {1, "w"}, {2, "b"}},
         {{7, "g"}, {0, "w"}, {2, "b"}}},
        {"erase last slot of a run that restarts at 0",
         {"o", "g", "a"}, // 'o' takes 7, 'g' wraps to 0, 'a' (home 1) to 1
         "o",
         {{7, "o"}, {0, "g"}, {1, "a"}},
         {{7, "g"}, {1, "a"}}},
        {"missing key", {"g", "o"}, "q", {{7, "g"}, {0, "o"}}, {{7, "g"}, {0, "o"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HashMap<int> m(8);
        for (const char* k : c.inserts) m[k] = 1;
        ASSERT_EQ(slots(m), c.before);
        m.erase(c.erased);
        EXPECT_EQ(slots(m), c.after);
        EXPECT_EQ(m.size(), c.after.size());
        EXPECT_TRUE(m.check());
        for (const auto& [slot, key] : c.after) EXPECT_TRUE(m.contains(key.c_str()));
        EXPECT_FALSE(m.contains(c.erased));
    }
}

TEST(HashMap, CheckThrowsOnMisplacedNode) {
    HashMap<int> m(8);
    m["a"] = 1; // home slot 1
    auto** table = HashMapTestAccess::table(m);
    ASSERT_NE(table[1], nullptr);
    std::swap(table[1], table[5]); // an empty slot now cuts it off from its home
    try {
        m.check();
        FAIL() << "check passed a misplaced node";
    } catch (int e) { EXPECT_EQ(e, 1); }
    std::swap(table[1], table[5]);
    EXPECT_TRUE(m.check());
}

// A checking build checks what each change touched, and the whole table as
// the map grows: a node filed under a hash that is not its key's, as a fault
// in the map would leave it, is caught by the next change that reaches it.
TEST(HashMap, ChangesCheckTheSlotsTheyTouch) {
    struct Case {
        const char* name;
        std::function<void(HashMap<int>&)> change;
    } cases[] = {
        {"an erase closing its gap over the node", [](HashMap<int>& m) { m.erase("a"); }},
        {"growing past 6 keys",
         [](HashMap<int>& m) {
             for (int i = 0; i < 6; ++i) m[numbered("k", i).c_str()] = i;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HashMap<int> m(8);
        m["a"] = 1; // home slot 1
        m["i"] = 2; // home slot 1 too, so in slot 2
        ASSERT_EQ(slots(m), (std::map<unsigned, std::string>{{1, "a"}, {2, "i"}}));
        HashMapTestAccess::hashes(m)[2] += 8; // another hash of the same home
        EXPECT_THROW(c.change(m), int);
    }
}

// Each fault that a change could leave in a table, put in by hand, is caught
// by the next change that meets it. A check that found keys with the map's
// own probe, or that let a rehash move the nodes before looking at them,
// would let every one of these through.
TEST(HashMap, ChangesCatchTheFaultsTheyMeet) {
    using Map = HashMap<int>;
    // "a" and "i" have home slot 1 of 8, so "i" lies in slot 2; "b" has home slot 2.
    // Filed under another hash of the same home, "a" is passed by every probe.
    auto hideA = [](Map& m) { HashMapTestAccess::hashes(m)[1] += 8; };
    // An empty slot 2 between "i" and its home
    auto cutOffI = [](Map& m) { HashMapTestAccess::move(m, 2, 3); };
    auto enterIAgain = [](Map& m) { HashMapTestAccess::enterAgain(m, "i", 3); };
    // Home slots as if the table had 7 slots: "b" goes to slot 0
    auto wrongHomes = [](Map& m) { HashMapTestAccess::homeFactor(m) = ~uint64_t(0) / 7 + 1; };
    struct Case {
        const char* name;
        std::function<void(Map&)> fault, change;
    } cases[] = {
        {"a hidden key, entered again", hideA, [](Map& m) { m["a"] = 3; }},
        {"a hidden key, erased", hideA, [](Map& m) { m.erase("a"); }},
        {"a key cut off from its home, entered again", cutOffI, [](Map& m) { m["i"] = 3; }},
        {"a key cut off from its home, then the table grows", cutOffI, [](Map& m) { m.rehash(12); }},
        {"a key entered twice, entered again", enterIAgain, [](Map& m) { m["i"] = 3; }},
        {"a key entered twice, erased", enterIAgain, [](Map& m) { m.erase("i"); }},
        {"home slots worked out wrong, a new key entered", wrongHomes, [](Map& m) { m["b"] = 3; }},
    };
    for (const Case& c : cases) {
        Map m(8);
        m["a"] = 1;
        m["i"] = 2;
        ASSERT_EQ(slots(m), (std::map<unsigned, std::string>{{1, "a"}, {2, "i"}}));
        c.fault(m);
        try {
            c.change(m);
            ADD_FAILURE() << c.name << ": passed unnoticed, leaving slots " << describe(slots(m));
        } catch (int e) { EXPECT_EQ(e, 1) << c.name; }
    }
}

// The whole-table check, which every rehash runs and the fuzz targets run on
// each table they build, finds each kind of broken table.
TEST(HashMap, CheckFindsEachBrokenTable) {
    using Map = HashMap<int>;
    struct Case {
        const char* name;
        std::function<void(Map&)> fault;
    } cases[] = {
        {"a node filed under a hash not its key's", [](Map& m) { HashMapTestAccess::hashes(m)[2] += 8; }},
        {"a key cut off from its home", [](Map& m) { HashMapTestAccess::move(m, 2, 3); }},
        {"a key entered twice", [](Map& m) { HashMapTestAccess::enterAgain(m, "i", 3); }},
        {"a count one over", [](Map& m) { ++HashMapTestAccess::count(m); }},
    };
    for (const Case& c : cases) {
        Map m(8);
        m["a"] = 1; // slot 1
        m["i"] = 2; // slot 2, from home slot 1
        ASSERT_TRUE(m.check()) << c.name;
        c.fault(m);
        try {
            m.check();
            ADD_FAILURE() << c.name << ": passed, slots " << describe(slots(m)) << ", count " << m.size();
        } catch (int e) { EXPECT_EQ(e, 1) << c.name; }
    }
}

TEST(HashMap, DifferentialAgainstUnorderedMap) {
    // A small key pool with short keys gives long runs, collisions and wrapping;
    // a few keys have bytes above 0x7F and one is empty.
    std::vector<std::string> pool = {"", "\xC3\xA9", "\xFF", "\x80x"};
    for (int i = 0; i < 300; ++i) pool.push_back(std::to_string(i * 37 % 1000));
    for (char c = 'a'; c <= 'z'; ++c) pool.push_back(std::string(1, c));

    std::mt19937 rng(12345);
    HashMap<int> m(8);
    std::unordered_map<std::string, int> ref;
    for (int step = 0; step < 20000; ++step) {
        const std::string& key = pool[rng() % pool.size()];
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
            const int v = (int)rng();
            m[key.c_str()] = v;
            ref[key] = v;
            break;
        }
        case 3:
        case 4:
            m.erase(key.c_str());
            ref.erase(key);
            break;
        case 5: {
            auto it = ref.find(key);
            const int def = -7;
            EXPECT_EQ(m.contains(key.c_str()), it != ref.end());
            EXPECT_EQ(m.get(key.c_str(), def), it != ref.end() ? it->second : def);
            auto f = m.find(key.c_str());
            ASSERT_EQ(f != m.end(), it != ref.end());
            if (f != m.end()) { EXPECT_EQ(f->key, key); }
            break;
        }
        case 6:
            if (step % 50 == 0) {
                HashMap<int> copy(m);
                EXPECT_EQ(order(copy), order(m));
                HashMap<int> moved(8);
                moved["stale"] = 3;
                moved = std::move(copy);
                EXPECT_EQ(order(moved), order(m));
            }
            break;
        case 7:
            if (step % 20 == 0 && !ref.empty() && rng() % 40 == 0) {
                m.clear();
                ref.clear();
            }
            break;
        }
        ASSERT_EQ(m.size(), ref.size()) << "step " << step;
        if (step % 97 == 0) {
            ASSERT_TRUE(m.check());
            std::unordered_map<std::string, int> seen;
            for (const auto& n : m) ASSERT_TRUE(seen.emplace(n.key, n.value).second) << "visited twice: " << n.key;
            ASSERT_EQ(seen, ref);
        }
    }
}

TEST(HashMap, CopiesAndAssignmentsOwnTheirNodes) {
    HashMap<std::string> a(8);
    for (int i = 0; i < 20; ++i) a[numbered("key", i).c_str()] = std::string(40, char('a' + i));
    a.erase("key3");

    HashMap<std::string> b(a);
    EXPECT_EQ(order(b), order(a));
    EXPECT_EQ(b.capacity(), a.capacity());
    EXPECT_NE(b.find("key4")->key, a.find("key4")->key); // own key copies
    b["key4"] = "changed";
    EXPECT_EQ(a["key4"], std::string(40, 'e'));

    HashMap<std::string> c(8);
    c["other"] = "x";
    c = a; // replaces, never shares
    const auto& same = c;
    c = same;
    EXPECT_EQ(order(c), order(a));
    a.clear();
    EXPECT_EQ(c["key5"], std::string(40, 'f'));
    EXPECT_EQ(a.capacity(), 40u); // clear keeps the slots
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.begin(), a.end());

    HashMap<std::string> d(std::move(c));
    EXPECT_EQ(c.capacity(), 0u);
    EXPECT_EQ(c.begin(), c.end());
    EXPECT_EQ(d.size(), 19u);
    c = std::move(d); // a moved-from map can take another's contents
    EXPECT_EQ(c.size(), 19u);
    EXPECT_EQ(c.get("key0"), std::string(40, 'a'));
}

TEST(HashMap, GetNeverInserts) {
    HashMap<const char*> props(8);
    props["font"] = "sans";
    const char* def = "fallback";
    EXPECT_EQ(&props.get("size", def), &def); // def itself, not a copy
    EXPECT_EQ(props.get("size"), nullptr);
    EXPECT_STREQ(props.get("font", def), "sans");
    EXPECT_FALSE(props.contains("size"));
    EXPECT_EQ(props.size(), 1u);
    props.set("size", "12");
    EXPECT_STREQ(props.get("size"), "12");
}

TEST(HashMap, IndexedNamesInOrderOfFirstSight) {
    base::IndexedHashMap names;
    EXPECT_EQ(names.insert("depth"), 0u);
    EXPECT_EQ(names.insert("colour"), 1u);
    EXPECT_EQ(names.insert("normal"), 2u);
    EXPECT_EQ(names.insert("depth"), 0u);
    EXPECT_EQ(names.size(), 3u);
    // The name list keeps the map's key copies; they must survive growth.
    for (int i = 3; i < 50; ++i) EXPECT_EQ(names.insert(numbered("t", i).c_str()), (unsigned)i);
    EXPECT_STREQ(names.getName(0), "depth");
    EXPECT_STREQ(names.getName(2), "normal");
    EXPECT_STREQ(names.getName(49), "t49");
    EXPECT_EQ(names.find("t20"), 20);
    EXPECT_EQ(names.find("missing"), -1);
}

#if BASE_HASHMAP_CHECKS
// The fuzz targets have every table checked whole as it is destroyed, which
// finds what no change's own check looks at, such as a count gone wrong.
TEST(HashMapDeathTest, TablesAreCheckedWholeAtTheirEndWhenAsked) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto countOneOver = [] {
        HashMap<int> m(8);
        m["a"] = 1;
        ++HashMapTestAccess::count(m);
    };
    countOneOver(); // not asked: destroyed unchecked
    EXPECT_DEATH(
        {
            base::checkHashMapsAtTheirEnd = true;
            countOneOver();
        },
        "fails its check");
}
#endif

#ifndef NDEBUG
TEST(HashMapDeathTest, TooFewSlotsAreRefused) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            HashMap<int> m(0);
            m["a"] = 1;
        },
        "at least 4 slots");
    EXPECT_DEATH(
        {
            HashMap<int> m(3);
            m["a"] = 1;
        },
        "at least 4 slots");
    EXPECT_DEATH(
        {
            HashMap<int> m(0);
            (void)m.contains("a");
        },
        "without slots");
}
#endif

} // namespace
