#pragma once

#include "basestring.h"
#include "stream.h"

#include <vector>

namespace base {

// A zip archive mounted into the file system: its files are listed once, and
// one file at a time is read whole into a memory stream.
class ZipArchive {
public:
    struct Entry {
        String name; // full name inside the archive, '/' between folders
        int index;   // position in the central directory
    };
    using iterator = std::vector<Entry>::const_iterator;

    explicit ZipArchive(const char* path);
    ~ZipArchive();

    bool isValid() const { return m_valid; }
    const char* getPath() const { return m_path.c_str(); }
    iterator begin() const { return m_entries.begin(); }
    iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }

    // The entry of that name as a memory stream with a NUL byte behind the
    // data; the empty stream on any failure. Letter case is ignored when no
    // entry has the name exactly.
    static Stream openFile(const char* archive, const char* name);
    // The listed entry named exactly so (letter case counts).
    Stream open(const char* name) const;

private:
    std::vector<Entry> m_entries;
    String m_path;
    bool m_valid;
};

} // namespace base
