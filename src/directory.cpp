/*
 * Lists one folder and offers static helpers that clean up, join and relate paths as text. The
 * constructor stores a normalised path, scan() rebuilds the sorted entry list from disk, and
 * begin() scans before it hands out an iterator. The absolute and relative path helpers build a
 * string and pass it through normalise(), which writes the result and returns its length.
 */
#include "directory.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

static inline bool isSeparator(char c) { return c == '/' || c == '\\'; }

Directory::Directory(const char* path) {
    m_path[0] = 0;
    // A path that does not fit is refused rather than cut: a cut path would
    // list some other folder. The listing of an empty path is empty.
    if (path && strlen(path) < PATH_SIZE) normalise(path, m_path);
}

Directory::~Directory() = default;

// Rebuilds the vector, so end() has to be taken after begin(), as a range-for does; iterators from
// an earlier begin() are no longer valid.
Directory::iterator Directory::begin() {
    scan();
    return m_entries.begin();
}

void Directory::scan() {
    m_entries.clear();
    if (!m_path[0]) return;
    DIR* dir = opendir(m_path);
    if (!dir) return;
    int fd = dirfd(dir);
    while (dirent* d = readdir(dir)) {
        size_t len = strlen(d->d_name);
        if (len >= sizeof(Entry::name)) continue;
        Entry& e = m_entries.emplace_back();
        memcpy(e.name, d->d_name, len + 1);
        const char* dot = strchr(e.name, '.');
        // "a.tar.gz" gives 2, the start of "tar.gz"; "README" has no dot and gives 6, the position
        // of its terminator.
        e.extension = dot ? int(dot - e.name + 1) : int(len);
        // A link whose target is gone has no status; it is listed as a file.
        struct stat st;
        // The name is looked up relative to the open folder, so no full path has to be built. Flag
        // 0 follows links, so a link to a folder counts as a folder.
        e.directory = fstatat(fd, e.name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
    }
    closedir(dir);
    std::sort(m_entries.begin(), m_entries.end(), compareEntries);
}

bool Directory::contains(const char* name) {
    // Only an empty listing is read from disk; otherwise the answer comes from the last scan and
    // misses later changes. Names compare with regard to case, unlike in the sort.
    if (m_entries.empty()) scan();
    for (const Entry& e : m_entries)
        if (strcmp(e.name, name) == 0) return true;
    return false;
}

bool Directory::compareEntries(const Entry& a, const Entry& b) {
    // std::sort needs a strict order, so names that differ only in ASCII letter case compare as
    // equal and give false both ways. Letters are raised to upper case, which puts "_x" after
    // "zed".
    if (a.directory != b.directory) return a.directory > b.directory;
    const unsigned char* p = (const unsigned char*)a.name;
    const unsigned char* q = (const unsigned char*)b.name;
    for (;; ++p, ++q) {
        unsigned x = *p >= 'a' && *p <= 'z' ? *p - 32 : *p;
        unsigned y = *q >= 'a' && *q <= 'z' ? *q - 32 : *q;
        if (x != y) return x < y;
        if (!x) return false;
    }
}

size_t Directory::normalise(const char* path, char* out) {
    if (!path) path = "";
    const bool absolute = isSeparator(path[0]);
    size_t n = 0;
    if (absolute) out[n++] = '/';
    const size_t base = n;
    const char* p = path;
    while (*p) {
        while (isSeparator(*p)) ++p;
        if (!*p) break;
        const char* s = p;
        while (*p && !isSeparator(*p)) ++p;
        size_t len = p - s;
        if (len == 1 && s[0] == '.') continue;
        if (len == 2 && s[0] == '.' && s[1] == '.' && n > base) {
            // Drop the previous segment unless it is itself "..".
            size_t start = n;
            while (start > base && out[start - 1] != '/') --start;
            if (!(n - start == 2 && out[start] == '.' && out[start + 1] == '.')) {
                // Also removes the slash before the dropped segment: "a/b/../c" goes back to "a"
                // and ends as "a/c". A leading ".." in a relative path has nothing to drop and is
                // kept.
                n = start > base ? start - 1 : base;
                continue;
            }
        }
        if (n > base) out[n++] = '/';
        memcpy(out + n, s, len);
        n += len;
    }
    size_t pathLength = p - path;
    if (n > base && pathLength > 0 && isSeparator(path[pathLength - 1])) out[n++] = '/';
    if (n == 0) out[n++] = '.';
    out[n] = 0;
    return n;
}

size_t Directory::getAbsolutePath(const char* path, char* out, int limit) {
    if (!path) path = "";
    if (limit <= 0) limit = PATH_SIZE;
    // The output holds limit characters, so an absolute path is cut to it like a combined one
    if (path[0] == '/') return normalise(std::string(path, strnlen(path, limit - 1)).c_str(), out);
    char cwd[PATH_SIZE];
    // On failure the result is 0 and out is left unwritten.
    if (!getcwd(cwd, sizeof(cwd))) return 0;
    std::string combined = cwd;
    combined += '/';
    combined += path;
    if (combined.size() > size_t(limit - 1)) combined.resize(limit - 1);
    return normalise(combined.c_str(), out);
}

size_t Directory::getRelativePath(const char* path, const char* base, char* out) {
    if (!path) path = "";
    if (isRelative(path) || !base) return normalise(path, out);
    // The closing slash makes the last folder of the base count as a whole one. For path
    // "/a/b/c.txt" and base "/a/d" the shared part is "/a/"; the "d/" that remains in the base
    // adds one "../", giving "../b/c.txt".
    std::string b(base, strnlen(base, PATH_SIZE - 1));
    if (b.empty() || b.back() != '/') b += '/';

    // Longest common part made of whole folders.
    size_t shared = 0;
    for (size_t i = 0; i < b.size() && path[i] && path[i] == b[i]; ++i)
        if (b[i] == '/') shared = i + 1;
    const char* rest = path + shared;
    while (isSeparator(*rest)) ++rest;

    std::string result;
    for (size_t i = shared; i < b.size(); ++i)
        if (isSeparator(b[i])) result += "../";
    if (result.empty()) result = "./";
    result += rest;
    return normalise(result.c_str(), out);
}

size_t Directory::getRelativePath(const char* path, char* out) {
    const char* cwd = getWorkingDirectory();
    if (!cwd) return normalise(path, out);
    return getRelativePath(path, cwd, out);
}

const char* Directory::getWorkingDirectory() {
    // One buffer serves all callers: the next call overwrites the text an earlier one returned.
    static char buffer[PATH_SIZE];
    return getcwd(buffer, sizeof(buffer));
}

// Creates a single level with access for the owner only; a folder that already exists gives false.
bool Directory::makeDirectory(const char* path) { return path && mkdir(path, 0700) == 0; }

} // namespace base
