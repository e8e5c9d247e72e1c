#include "archive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <minizip/unzip.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace base {

namespace {

// Thin reader over minizip: records where every central-directory record
// lies so that entries can be reached by their index, and extracts one entry
// into a buffer whose size is checked against the record before it is trusted.
class ZipReader {
public:
    ~ZipReader() { close(); }

    bool open(const char* path) {
        close();
        if (!path) return false;
        m_zip = unzOpen64(path);
        if (!m_zip) return false;
        struct stat st;
        m_fileSize = ::stat(path, &st) == 0 ? (uint64_t)st.st_size : UINT64_MAX;
        // A damaged directory ends the walk; the records read so far stay.
        for (int r = unzGoToFirstFile(m_zip); r == UNZ_OK; r = unzGoToNextFile(m_zip)) {
            unz64_file_pos pos;
            if (unzGetFilePos64(m_zip, &pos) != UNZ_OK) break;
            m_positions.push_back(pos);
        }
        return true;
    }

    void close() {
        if (m_zip) unzClose(m_zip);
        m_zip = nullptr;
        m_positions.clear();
    }

    int count() const { return (int)m_positions.size(); }

    bool stat(int index, unz_file_info64& info, std::string* name = nullptr) {
        if (!m_zip || index < 0 || index >= count()) return false;
        if (unzGoToFilePos64(m_zip, &m_positions[index]) != UNZ_OK) return false;
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        if (name) {
            name->assign(info.size_filename, 0);
            if (unzGetCurrentFileInfo64(m_zip, &info, name->data(), info.size_filename + 1, nullptr, 0, nullptr, 0) !=
                UNZ_OK)
                return false;
        }
        return true;
    }

    // A name written in another letter case still finds its entry, but an
    // entry named exactly so always wins: an archive may hold both "A.xml"
    // and "a.xml", and each must stay reachable.
    int locate(const char* name) {
        const size_t length = strlen(name);
        std::string entry;
        unz_file_info64 info;
        int folded = -1;
        for (int i = 0; i < count(); ++i) {
            // Names of another length are passed over without reading them.
            if (!stat(i, info) || info.size_filename != length || !stat(i, info, &entry)) continue;
            if (entry == name) return i;
            if (folded < 0 && strncasecmp(entry.c_str(), name, length) == 0) folded = i;
        }
        return folded;
    }

    // The whole entry in a new[] buffer of size + 1 bytes, NUL-terminated.
    char* extract(int index, uint64_t& size) {
        unz_file_info64 info;
        if (!stat(index, info)) return nullptr;
        uint64_t n = info.uncompressed_size;
        // Stored entries are as long as their data, and deflate cannot expand
        // more than about 1032:1; a record claiming more is damaged or hostile.
        // The compressed data lies inside the archive, so a record claiming
        // more of it than the whole file holds is damaged too.
        if (info.compressed_size > m_fileSize) return nullptr;
        uint64_t bound = info.compression_method == 0 ? info.compressed_size : info.compressed_size * 1032 + 1024;
        if (n > bound || n >= SIZE_MAX / 2) return nullptr;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[n + 1]);
        if (!buffer) return nullptr;
        bool ok = unzOpenCurrentFile(m_zip) == UNZ_OK;
        uint64_t done = 0;
        while (ok && done < n) {
            unsigned chunk = unsigned(std::min<uint64_t>(n - done, 1u << 30));
            int r = unzReadCurrentFile(m_zip, buffer.get() + done, chunk);
            if (r <= 0)
                ok = false;
            else
                done += r;
        }
        // Closing reports a checksum mismatch once everything was read.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK) ok = false;
        if (!ok || done != n) return nullptr;
        buffer[n] = 0;
        size = n;
        return buffer.release();
    }

private:
    unzFile m_zip = nullptr;
    uint64_t m_fileSize = 0;
    std::vector<unz64_file_pos> m_positions;
};

} // namespace

ZipArchive::ZipArchive(const char* path) : m_path(path), m_valid(false) {
    ZipReader zip;
    if (!zip.open(path)) return;
    std::string name;
    unz_file_info64 info;
    for (int i = 0; i < zip.count(); ++i) {
        if (!zip.stat(i, info, &name)) break;
        if (info.uncompressed_size) m_entries.push_back({String(name.c_str()), i});
        m_valid = true;
    }
}

ZipArchive::~ZipArchive() = default;

Stream ZipArchive::openFile(const char* archive, const char* name) {
    if (!name) return Stream();
    ZipReader zip;
    if (!zip.open(archive)) return Stream();
    int index = zip.locate(name);
    if (index < 0) return Stream();
    uint64_t size = 0;
    char* data = zip.extract(index, size);
    if (!data) return Stream();
    return Stream(name, data, size);
}

Stream ZipArchive::open(const char* name) const {
    if (!name) return Stream();
    for (const Entry& e : m_entries) {
        if (!(e.name == name)) continue;
        ZipReader zip;
        if (!zip.open(m_path.c_str())) return Stream();
        uint64_t size = 0;
        char* data = zip.extract(e.index, size);
        if (!data) return Stream();
        return Stream(name, data, size);
    }
    return Stream();
}

} // namespace base
