/*
 * Checks a registry of named, counted objects by giving it a loader that writes down what it is
 * asked to do. A test drives the manager through calls such as get, find, add, release and clear,
 * then compares the results with the entry's count and with the Log. The loader reaches the Log
 * through a raw pointer, even in its destructor, so the Log must outlive the manager and is
 * declared before it. Tests of what destruction frees put the manager in an inner block and read
 * the Log afterwards.
 */
#include "output.h"
#include <gtest/gtest.h>

#include "resources/resourcemanager.h"

#include <map>
#include <string>
#include <vector>

using namespace base;

namespace {

struct Thing {
    std::string name;
    int version = 1;
};

// Makes a Thing for every name except those listed as failing, and records
// what it was asked to do.
struct Log {
    std::vector<std::string> loads;
    std::vector<std::string> frees;
    int loadersDeleted = 0;
};

class FakeLoader : public ResourceLoader<Thing> {
public:
    explicit FakeLoader(Log* log, std::vector<std::string> failing = {}) : m_log(log), m_failing(std::move(failing)) {}
    ~FakeLoader() override { ++m_log->loadersDeleted; }
    Thing* load(const char* name, ResourceManager<Thing>*) override {
        // Logged before the failure check, so a failed attempt counts as a load too.
        m_log->loads.push_back(name);
        for (const std::string& f : m_failing)
            if (f == name) return nullptr;
        return new Thing{name};
    }
    bool reload(const char*, Thing* thing, ResourceManager<Thing>*) override {
        // Changes the object in place, which lets a test tell a reload (version 2) from a fresh
        // load (version 1).
        ++thing->version;
        return true;
    }
    void free(Thing* thing) override {
        // The name is part of the thing, so it has to be copied before the delete.
        m_log->frees.push_back(thing->name);
        delete thing;
    }

private:
    Log* m_log;
    std::vector<std::string> m_failing;
};

int countOf(ResourceManager<Thing>& m, const char* name) {
    // Reads through getEntry because get and find would raise the very count being checked.
    auto* e = m.getEntry(name);
    return e ? e->count : -1000;
}

} // namespace

// Requests by name: what each sequence of get/find gives, how often the
// loader runs and what the entry's count ends at.
TEST(ResourceManager, GetAndFindLoadOnceAndRememberFailures) {
    struct Case {
        const char* what;
        std::vector<std::string> calls; // "g:name" get, "f:name" find
        const char* lastResult;         // name of the last result, null for none
        int loads;
        const char* entry;
        int count; // -1000: not registered
    };
    // The count is the number of uses after the first: one get ends at 0, a second at 1, a get
    // with two finds at 2. A failed load leaves an entry marked FAILED, which is why three
    // requests for "bad" run the loader once.
    const Case cases[] = {
        {"empty name", {"g:"}, nullptr, 0, "", -1000},
        {"first get", {"g:a"}, "a", 1, "a", 0},
        {"two gets load once", {"g:a", "g:a"}, "a", 1, "a", 1},
        {"find after get counts", {"g:a", "f:a", "f:a"}, "a", 1, "a", 2},
        {"find of an unknown name loads nothing", {"f:a"}, nullptr, 0, "a", -1000},
        {"failed name is never retried",
         {"g:bad", "g:bad", "f:bad"},
         nullptr,
         1,
         "bad",
         ResourceManager<Thing>::FAILED},
    };
    for (const Case& c : cases) {
        Log log;
        ResourceManager<Thing> m(new FakeLoader(&log, {"bad"}));
        Thing* last = nullptr;
        for (const std::string& call : c.calls) {
            // Skips the two-character prefix; "g:" alone leaves an empty name.
            const char* name = call.c_str() + 2;
            last = call[0] == 'g' ? m.get(name) : m.find(name);
        }
        if (c.lastResult) {
            ASSERT_NE(last, nullptr) << c.what;
            EXPECT_EQ(last->name, c.lastResult) << c.what;
        } else {
            EXPECT_EQ(last, nullptr) << c.what;
        }
        EXPECT_EQ((int)log.loads.size(), c.loads) << c.what;
        EXPECT_EQ(countOf(m, c.entry), c.count) << c.what;
        // A failed name has an entry but does not exist, so both -1000 and FAILED must give false.
        EXPECT_EQ(m.exists(c.entry), c.count != -1000 && c.count != ResourceManager<Thing>::FAILED) << c.what;
    }
    Log log;
    ResourceManager<Thing> m(new FakeLoader(&log));
    // Null names give nothing and must leave no entry behind.
    EXPECT_EQ(m.get(nullptr), nullptr);
    EXPECT_EQ(m.find(nullptr), nullptr);
    EXPECT_FALSE(m.exists(nullptr));
    EXPECT_EQ(m.size(), 0u);
}

TEST(ResourceManager, WithoutDefaultLoaderOnlyDeclaredNamesExist) {
    Log log;
    ResourceManager<Thing> m;
    EXPECT_EQ(m.get("graph"), nullptr);
    EXPECT_EQ(m.size(), 0u) << "an undeclared name must not be registered";

    // Declared without an object: made by its own loader on first use, and a
    // failing declaration is tried again each time
    auto* declaring = new FakeLoader(&log, {"broken"});
    m.add("late", nullptr, declaring, 1);
    m.add("broken", nullptr, declaring, 1);
    Thing* late = m.find("late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(m.get("late"), late);
    // Declared with 1, then one find and one get: 1 + 1 + 1 = 3. The find that makes the object
    // counts as a use as well.
    EXPECT_EQ(countOf(m, "late"), 3);
    EXPECT_EQ(m.get("broken"), nullptr);
    EXPECT_EQ(m.find("broken"), nullptr);
    // "late" was asked for twice but loaded once; "broken" reached the loader both times, unlike a
    // name that fails in the default loader.
    EXPECT_EQ(log.loads, (std::vector<std::string>{"late", "broken", "broken"}));

    // Reload uses the entry's own loader; unknown names give false
    EXPECT_TRUE(m.reload("late"));
    EXPECT_EQ(late->version, 2);
    EXPECT_FALSE(m.reload("nothing"));
}

TEST(ResourceManager, AliasesShareOneEntryFreedOnce) {
    Log log;
    {
        ResourceManager<Thing> m(new FakeLoader(&log));
        Thing* a = m.get("a");
        // The object is already registered as "a", so the new name must lead to that same entry.
        // Two separate entries for one object would free it twice.
        auto* entry = m.add("alias", a, nullptr, 5);
        EXPECT_EQ(entry, m.getEntry("a"));
        EXPECT_EQ(entry->count, 0) << "the loader and count given for an alias are not used";
        EXPECT_STREQ(entry->key, "a");
        EXPECT_EQ(m.get("alias"), a);
        const char* name = m.getName(a);
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(std::string(name) == "a" || std::string(name) == "alias");
        EXPECT_EQ(m.getName(nullptr), nullptr);

        int visits = 0;
        // Iteration goes by name, not by entry, so code that walks the manager can meet a shared
        // object more than once.
        for (auto pair : m) visits += pair.resource == a;
        EXPECT_EQ(visits, 2) << "each name is visited";
    }
    EXPECT_EQ(log.frees, std::vector<std::string>{"a"});
    EXPECT_EQ(log.loadersDeleted, 1);
}

TEST(ResourceManager, AddOverAFreeNameFreesTheOldObjectButNeverOneInUse) {
    Log log;
    {
        ResourceManager<Thing> m(new FakeLoader(&log, {"bad"}));
        m.get("a"); // count 0: free to replace
        Thing* replacement = new Thing{"a2"};
        // The old object has count 0, so add frees it at once instead of keeping it until the
        // manager goes.
        m.add("a", replacement, nullptr, 0);
        EXPECT_EQ(log.frees, std::vector<std::string>{"a"});
        EXPECT_EQ(m.get("a"), replacement);
        m.release(m.getEntry("a"), false); // back to count 0
        // The object must not be freed as if it were the old one, or the next line would read
        // deleted memory.
        EXPECT_EQ(m.add("a", replacement, nullptr, 0), m.getEntry("a")) << "the same object again";
        EXPECT_EQ(m.get("a")->name, "a2");

        m.get("bad"); // a failed name may be declared afterwards
        Thing* declared = new Thing{"bad2"};
        m.add("bad", declared, nullptr, 1);
        EXPECT_EQ(m.get("bad"), declared);

        // "b" is held twice; declaring it again must leave the holders' object alive
        Thing* b = m.get("b");
        m.get("b");
        OutputCapture capture;
        // The count is 1 here, so the manager reports the clash, keeps the displaced object alive
        // and hands out "b2" from now on. The old one goes with the manager, which is why the
        // final list holds both "b" and "b2".
        m.add("b", new Thing{"b2"}, nullptr, 1);
        EXPECT_EQ(capture.text(), "Resource Error: 'b' registered again while in use\n");
        EXPECT_EQ(b->name, "b") << "freed while in use";
        EXPECT_EQ(m.get("b")->name, "b2");
        // Drops the "a" logged earlier, so that the list below holds just what destruction frees.
        log.frees.clear();
    }
    std::vector<std::string> frees = log.frees;
    // Sorted because the order of freeing is not part of the check.
    std::sort(frees.begin(), frees.end());
    EXPECT_EQ(frees, (std::vector<std::string>{"a2", "b", "b2", "bad2"})) << "everything is freed at the end, once";
}

TEST(ResourceManager, ReleaseFreesWithTheLastUseOrWithForce) {
    Log log;
    ResourceManager<Thing> m(new FakeLoader(&log));
    m.get("a");
    m.get("a");
    m.get("a"); // three holders: count 2
    auto* entry = m.getEntry("a");
    // The count goes from 2 to 1 to 0 without freeing; the third release finds it at 0 and frees.
    // The result is true when the entry has no object left.
    EXPECT_FALSE(m.release(entry, false));
    EXPECT_FALSE(m.release(entry, false)) << "one holder is left";
    EXPECT_TRUE(log.frees.empty());
    EXPECT_TRUE(m.release(entry, false));
    EXPECT_EQ(log.frees, std::vector<std::string>{"a"});
    // The entry stays registered with a null resource, so the pointer to it can still be used
    // below.
    EXPECT_EQ(entry->resource, nullptr);
    EXPECT_TRUE(m.release(entry, false)) << "nothing left to free";

    m.get("a"); // loaded again by the default loader
    m.get("a");
    m.get("a");
    // The count is 2 again, yet force frees at once, whoever still holds the object.
    EXPECT_TRUE(m.release(entry, true));
    EXPECT_EQ(entry->count, 0);
    EXPECT_EQ(log.frees.size(), 2u);
}

TEST(ResourceManager, ClearDeletesSharedLoadersOnce) {
    Log log;
    {
        ResourceManager<Thing> m(new FakeLoader(&log));
        auto* shared = new FakeLoader(&log);
        m.add("m1", new Thing{"m1"}, shared, 1);
        // Has no object and is not asked for, so it adds nothing to the frees, but it is one more
        // entry holding the shared loader.
        m.add("m2", nullptr, shared, 1);
        m.add("m3", new Thing{"m3"}, shared, 1);
        m.get("plain");
        // Three entries point at one loader: their objects must be freed through it before it is
        // deleted, and it must be deleted a single time.
        m.clear();
        EXPECT_EQ(log.loadersDeleted, 1) << "the shared loader, not the default one";
        EXPECT_EQ(m.size(), 0u);
        std::vector<std::string> frees = log.frees;
        std::sort(frees.begin(), frees.end());
        EXPECT_EQ(frees, (std::vector<std::string>{"m1", "m3", "plain"}));
        EXPECT_NE(m.get("again"), nullptr) << "the default loader survives clear";
    }
    EXPECT_EQ(log.loadersDeleted, 2);
}
