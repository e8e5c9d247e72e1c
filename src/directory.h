#pragma once

#include <cstddef>
#include <vector>

namespace base {

// One folder on disk: its normalised path and a listing sorted for display
// (folders first, then names without regard to letter case), plus static
// path utilities. Paths use '/'; a '\\' in an input path is read as '/'.
class Directory {
public:
    static constexpr size_t PATH_SIZE = 4096;
    struct Entry {
        char name[256]; // any name the kernel can report (NAME_MAX + 1)
        int extension;  // index just behind the first '.', or the name's length
        int directory;  // 1 for a folder
    };
    using iterator = std::vector<Entry>::const_iterator;

    explicit Directory(const char* path);
    ~Directory();

    const char* getPath() const { return m_path; }
    // Every call lists the folder again, so changes on disk show up.
    iterator begin();
    iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    void scan();
    bool contains(const char* name);

    // out must hold strlen(path) + 1 characters, and at least 2.
    static size_t normalise(const char* path, char* out);
    // out must hold limit characters (limit <= 0 means PATH_SIZE).
    static size_t getAbsolutePath(const char* path, char* out, int limit = 0);
    // out must hold 3 * PATH_SIZE characters plus the length of path: every
    // folder of the base that is not shared adds a "../".
    static size_t getRelativePath(const char* path, const char* base, char* out);
    static size_t getRelativePath(const char* path, char* out);
    static const char* getWorkingDirectory();
    static bool isRelative(const char* path) { return !path || path[0] != '/'; }
    static bool makeDirectory(const char* path);
    static bool compareEntries(const Entry& a, const Entry& b);

private:
    char m_path[PATH_SIZE];
    std::vector<Entry> m_entries;
};

} // namespace base
