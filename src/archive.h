#pragma once

#include "basestring.h"
#include "stream.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace base {

// A zip archive mounted into the file system: its files are listed once, and
// one file at a time is read whole into a memory stream. The archive file stays
// open while the object lives, so a read goes straight to its entry instead of
// opening the file and walking its directory again.
class ZipArchive {
public:
    struct Entry {
        String name; // full name inside the archive, '/' between folders
        int index;   // position in the central directory
    };
    using iterator = std::vector<Entry>::const_iterator;

    explicit ZipArchive(const char* path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isValid() const { return m_valid; }
    const char* getPath() const { return m_path.c_str(); }
    iterator begin() const { return m_entries.begin(); }
    iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }

    // The entry of that name as a memory stream with a NUL byte behind the
    // data; the empty stream on any failure. Letter case is ignored when no
    // entry has the name exactly.
    static Stream openFile(const char* archive, const char* name);
    // The listed entry named exactly so (letter case counts), with a NUL
    // byte behind the data. Safe to call from several threads.
    Stream open(const char* name) const;

private:
    class Reader;

    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_byName; // index into m_entries
    std::unique_ptr<Reader> m_reader;
    mutable std::mutex m_mutex; // one read at a time through the open archive
    String m_path;
    bool m_valid;
};

} // namespace base
