#pragma once

#include "hashmap.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace base {

template<class T> class ResourceManager;

// Makes and frees the objects of one kind of resource. A loader may decode in
// the background and fill an object it has already handed out later on.
template<class T> class ResourceLoader {
public:
    struct UpdateResult {
        unsigned finished;
        unsigned pending;
    };

    ResourceLoader() = default;
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    // The object for a name, or null on failure
    virtual T* load(const char* name, ResourceManager<T>* manager) = 0;
    // Loads the name again into the existing object, so every holder of the
    // pointer sees the new contents
    virtual bool reload(const char*, T*, ResourceManager<T>*) { return false; }
    virtual void free(T* object) = 0;
    // Main thread: finishes work done in the background
    virtual UpdateResult update() { return {0, 0}; }
    virtual bool isLoading(T*) { return false; }
    // Loader thread: one unit of background work
    virtual void backgroundStep() {}
    virtual ~ResourceLoader() = default;
};

// For kinds that are never made from a file: they exist once declared.
template<class T> class DefaultNullLoader : public ResourceLoader<T> {
public:
    T* load(const char*, ResourceManager<T>*) override { return nullptr; }
    void free(T* object) override { delete object; }
};

class ResourceManagerBase {
public:
    virtual ~ResourceManagerBase() = default;
};

// Maps names to resources. An object is loaded on first request and stays
// until it is released; a name whose load failed is remembered and not tried
// again.
template<class T> class ResourceManager : public ResourceManagerBase {
public:
    static constexpr int FAILED = -999;

    struct Entry {
        T* resource;
        int count; // uses after the first; FAILED for a name that failed to load
        ResourceLoader<T>* loader;
        const char* key; // the map's copy of the name it was first added under
    };

    using Map = HashMap<Entry*>;

    class iterator {
    public:
        struct Pair {
            const char* name;
            T* resource;
        };
        explicit iterator(typename Map::iterator it) : m_it(it) {}
        Pair operator*() const { return {m_it->key, m_it->value->resource}; }
        iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator==(const iterator& o) const { return m_it == o.m_it; }
        bool operator!=(const iterator& o) const { return m_it != o.m_it; }

    private:
        typename Map::iterator m_it;
    };

    explicit ResourceManager(ResourceLoader<T>* defaultLoader = nullptr) : m_map(8), m_defaultLoader(defaultLoader) {}
    ~ResourceManager() override {
        clear();
        delete m_defaultLoader;
    }
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    T* get(const char* name) {
        if (!name || !name[0]) return nullptr;
        if (Entry* e = m_map.get(name)) {
            if (e->count == FAILED) return nullptr;
            ++e->count;
            // A declared entry that failed to load is tried again next time.
            if (!e->resource && e->loader) e->resource = e->loader->load(name, this);
            return e->resource;
        }
        if (!m_defaultLoader) return nullptr;
        T* resource = m_defaultLoader->load(name, this);
        add(name, resource, m_defaultLoader, resource ? 0 : FAILED);
        return resource;
    }

    // Only names already registered; a declared entry is loaded on first use.
    T* find(const char* name) {
        if (!name || !name[0]) return nullptr;
        Entry* e = m_map.get(name);
        if (!e || e->count == FAILED) return nullptr;
        if (!e->resource) {
            if (e->loader)
                e->resource = e->loader->load(name, this);
            else if (m_defaultLoader)
                e->resource = m_defaultLoader->load(name, this);
        }
        ++e->count;
        return e->resource;
    }

    bool exists(const char* name) const {
        if (!name || !name[0]) return false;
        const Entry* e = m_map.get(name);
        return e && e->count != FAILED;
    }

    // The entry holding a name, or null; loads and counts nothing.
    Entry* getEntry(const char* name) const { return name && name[0] ? m_map.get(name) : nullptr; }

    Entry* add(const char* name, T* resource, ResourceLoader<T>* loader, int count) {
        if (!name || !name[0]) return nullptr;
        if (Entry* old = m_map.get(name)) {
            // The same object under the same name: freeing it would leave the
            // entry pointing at freed memory.
            if (resource && old->resource == resource) return old;
            const bool inUse = old->count != 0 && old->count != FAILED;
            // An object in use is never freed here: its holders keep it, and it
            // goes with the rest when the manager is cleared. The name moves to
            // the new entry.
            if (inUse)
                printf("Resource Error: '%s' registered again while in use\n", name);
            else
                release(old, false);
            unlink(name, old, inUse);
        }
        if (resource) {
            for (auto& node : m_map) {
                if (node.value->resource == resource) {
                    m_map[name] = node.value;
                    return node.value;
                }
            }
        }
        Entry* e = new Entry{resource, count, loader, nullptr};
        m_map[name] = e;
        e->key = m_map.find(name)->key;
        return e;
    }

    // Moves an entry to a new name; false when the new name is taken or the
    // old one holds no resource.
    bool rename(const char* from, const char* to) {
        if (!from || !to || !to[0]) return false;
        Entry* e = m_map.get(from);
        if (!e || !e->resource || m_map.contains(to)) return false;
        m_map[to] = e;
        m_map.erase(from);
        // The old key text is gone; the entry is known by its new name now
        e->key = m_map.find(to)->key;
        return true;
    }

    bool reload(const char* name) {
        Entry* e = name ? m_map.get(name) : nullptr;
        if (!e || !e->loader) return false;
        return e->loader->reload(name, e->resource, this);
    }

    // Gives one use back; the object is freed with its last use, or at once
    // with force.
    bool release(Entry* entry, bool force) {
        if (entry->count == FAILED || !entry->resource) return true;
        if (entry->count > 0 && !force) {
            --entry->count;
            return false;
        }
        if (ResourceLoader<T>* loader = entry->loader ? entry->loader : m_defaultLoader)
            loader->free(entry->resource);
        else if (m_destroy)
            m_destroy(entry->resource);
        entry->resource = nullptr;
        entry->count = 0;
        return true;
    }

    void clear() {
        std::vector<ResourceLoader<T>*> loaders;
        std::vector<Entry*> entries;
        auto collect = [&](Entry* e) {
            release(e, true);
            if (e->loader && e->loader != m_defaultLoader &&
                std::find(loaders.begin(), loaders.end(), e->loader) == loaders.end())
                loaders.push_back(e->loader);
            if (std::find(entries.begin(), entries.end(), e) == entries.end()) entries.push_back(e);
        };
        for (auto& node : m_map) collect(node.value);
        for (Entry* e : m_retired) collect(e);
        for (ResourceLoader<T>* loader : loaders) delete loader;
        for (Entry* e : entries) delete e;
        m_retired.clear();
        m_map.clear();
    }

    const char* getName(const T* resource) const {
        for (const auto& node : m_map)
            if (node.value->resource == resource) return node.key;
        return nullptr;
    }

    void setDefaultLoader(ResourceLoader<T>* loader) { m_defaultLoader = loader; }
    ResourceLoader<T>* getDefaultLoader() const { return m_defaultLoader; }

    // Frees objects of entries that have neither their own nor a default loader.
    void setDestroyFunction(void (*destroy)(T*)) { m_destroy = destroy; }

    iterator begin() { return iterator(m_map.begin()); }
    iterator end() { return iterator(m_map.end()); }
    size_t size() const { return m_map.size(); }

private:
    // Takes a name off an entry. A record left without names is deleted, or
    // kept aside while its object is in use.
    void unlink(const char* name, Entry* entry, bool inUse) {
        m_map.erase(name);
        for (auto& node : m_map)
            if (node.value == entry) {
                entry->key = node.key;
                return;
            }
        entry->key = nullptr;
        if (inUse)
            m_retired.push_back(entry);
        else
            delete entry;
    }

    Map m_map;
    ResourceLoader<T>* m_defaultLoader;
    std::vector<Entry*> m_retired; // replaced while in use, kept until clear
    void (*m_destroy)(T*) = nullptr;
};

} // namespace base
