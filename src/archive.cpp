#include "archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <minizip/unzip.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

// The archive file as minizip sees it. The zip reader seeks before nearly
// every small read (record headers, names, 16 KiB blocks of compressed data);
// over stdio each of those seeks dropped the buffer and cost an lseek and a
// read. Here a seek only moves a position, and reads are served from one
// window of the file that is refilled with pread when they leave it.
class ArchiveFile {
public:
    static constexpr size_t WINDOW = 64 * 1024;

    static ArchiveFile* open(const char* path) {
        // Regular files only, and a named pipe refused without waiting on it
        const int fd = base::openDescriptorForReading(path);
        if (fd < 0) return nullptr;
        struct stat st;
        if (fstat(fd, &st) != 0) {
            ::close(fd);
            return nullptr;
        }
        return new (std::nothrow) ArchiveFile(fd, (uint64_t)st.st_size);
    }

    ~ArchiveFile() { ::close(m_fd); }

    uint64_t size() const { return m_size; }

    unsigned long read(void* out, unsigned long n) {
        char* to = (char*)out;
        unsigned long done = 0;
        while (done < n && m_pos < m_size) {
            if (m_pos >= m_windowStart && m_pos < m_windowStart + m_windowSize) {
                size_t offset = size_t(m_pos - m_windowStart);
                size_t take = std::min<size_t>(m_windowSize - offset, n - done);
                memcpy(to + done, m_window.get() + offset, take);
                done += take;
                m_pos += take;
                continue;
            }
            if (n - done >= WINDOW) {
                // Large reads go straight into the caller's buffer.
                ssize_t r = pread(m_fd, to + done, n - done, (off_t)m_pos);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                done += (unsigned long)r;
                m_pos += (uint64_t)r;
                continue;
            }
            if (!fill()) break;
        }
        if (done < n && m_pos < m_size) m_error = true;
        return done;
    }

    uint64_t tell() const { return m_pos; }

    bool seek(uint64_t offset, int origin) {
        uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? m_pos : origin == ZLIB_FILEFUNC_SEEK_END ? m_size : 0;
        if (origin != ZLIB_FILEFUNC_SEEK_SET && origin != ZLIB_FILEFUNC_SEEK_CUR && origin != ZLIB_FILEFUNC_SEEK_END)
            return false;
        // The reader seeks backwards from the end with unsigned wrap-around.
        m_pos = base + offset;
        return true;
    }

    bool failed() const { return m_error; }

private:
    ArchiveFile(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

    bool fill() {
        // A small archive is held whole; a large one a window at a time.
        const size_t capacity = (size_t)std::min<uint64_t>(WINDOW, std::max<uint64_t>(m_size, 1));
        if (!m_window) {
            m_window.reset(new (std::nothrow) char[capacity]);
            if (!m_window) return false;
        }
        for (;;) {
            ssize_t r = pread(m_fd, m_window.get(), capacity, (off_t)m_pos);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                m_windowSize = 0;
                return false;
            }
            m_windowStart = m_pos;
            m_windowSize = (size_t)r;
            return true;
        }
    }

    int m_fd;
    uint64_t m_size;
    uint64_t m_pos = 0;
    std::unique_ptr<char[]> m_window;
    uint64_t m_windowStart = 0;
    size_t m_windowSize = 0;
    bool m_error = false;
};

voidpf ZCALLBACK openArchive(voidpf, const void* path, int mode) {
    // The reader only ever reads an archive that already exists.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !path) return nullptr;
    return ArchiveFile::open((const char*)path);
}

uLong ZCALLBACK readArchive(voidpf, voidpf file, void* buffer, uLong size) {
    return ((ArchiveFile*)file)->read(buffer, size);
}

uLong ZCALLBACK writeArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellArchive(voidpf, voidpf file) { return ((ArchiveFile*)file)->tell(); }

long ZCALLBACK seekArchive(voidpf, voidpf file, ZPOS64_T offset, int origin) {
    return ((ArchiveFile*)file)->seek(offset, origin) ? 0 : -1;
}

int ZCALLBACK closeArchive(voidpf, voidpf file) {
    delete (ArchiveFile*)file;
    return 0;
}

int ZCALLBACK archiveError(voidpf, voidpf file) { return ((ArchiveFile*)file)->failed() ? 1 : 0; }

} // namespace

// Thin reader over minizip: records where every central-directory record
// lies so that entries can be reached by their index, and extracts one entry
// into a buffer whose size is checked against the record before it is trusted.
class ZipArchive::Reader {
public:
    // One central-directory record: where it lies, its name and its size.
    struct Record {
        unz64_file_pos pos;
        std::string name;
        uint64_t size;
    };

    ~Reader() { close(); }

    // Opens the archive and reads its directory in one walk. A damaged record
    // ends the walk; the records read before it stay.
    bool open(const char* path) {
        close();
        if (!path) return false;
        zlib_filefunc64_def io = {openArchive, readArchive,  writeArchive, tellArchive,
                                  seekArchive, closeArchive, archiveError, nullptr};
        m_zip = unzOpen2_64(path, &io);
        if (!m_zip) return false;
        struct stat st;
        m_fileSize = ::stat(path, &st) == 0 ? (uint64_t)st.st_size : UINT64_MAX;
        char name[512];
        for (int r = unzGoToFirstFile(m_zip); r == UNZ_OK; r = unzGoToNextFile(m_zip)) {
            Record record;
            unz_file_info64 info;
            if (unzGetFilePos64(m_zip, &record.pos) != UNZ_OK) break;
            if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) break;
            if (info.size_filename < sizeof(name)) {
                record.name.assign(name, info.size_filename);
            } else {
                record.name.assign(info.size_filename, 0);
                if (unzGetCurrentFileInfo64(m_zip, &info, record.name.data(), info.size_filename + 1, nullptr, 0,
                                            nullptr, 0) != UNZ_OK)
                    break;
            }
            record.size = info.uncompressed_size;
            m_records.push_back(std::move(record));
        }
        return true;
    }

    void close() {
        if (m_zip) unzClose(m_zip);
        m_zip = nullptr;
        m_records.clear();
    }

    const std::vector<Record>& records() const { return m_records; }
    int count() const { return (int)m_records.size(); }

    bool stat(int index, unz_file_info64& info) {
        if (!m_zip || index < 0 || index >= count()) return false;
        if (unzGoToFilePos64(m_zip, &m_records[index].pos) != UNZ_OK) return false;
        return unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    }

    // A name written in another letter case still finds its entry, but an
    // entry named exactly so always wins: an archive may hold both "A.xml"
    // and "a.xml", and each must stay reachable.
    int locate(const char* name) const {
        const size_t length = strlen(name);
        int folded = -1;
        for (int i = 0; i < count(); ++i) {
            const std::string& entry = m_records[i].name;
            if (entry.size() != length) continue;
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
    std::vector<Record> m_records;
};

ZipArchive::ZipArchive(const char* path) : m_path(path), m_valid(false) {
    auto zip = std::make_unique<Reader>();
    if (!zip->open(path)) return;
    for (int i = 0; i < zip->count(); ++i) {
        const Reader::Record& record = zip->records()[i];
        if (record.size) {
            m_byName.emplace(record.name, m_entries.size()); // the first of equal names wins
            m_entries.push_back({String(record.name.c_str()), i});
        }
        m_valid = true;
    }
    m_reader = std::move(zip);
}

ZipArchive::~ZipArchive() = default;

Stream ZipArchive::openFile(const char* archive, const char* name) {
    if (!name) return Stream();
    Reader zip;
    if (!zip.open(archive)) return Stream();
    int index = zip.locate(name);
    if (index < 0) return Stream();
    uint64_t size = 0;
    char* data = zip.extract(index, size);
    if (!data) return Stream();
    return Stream(name, data, size);
}

Stream ZipArchive::open(const char* name) const {
    if (!name || !m_reader) return Stream();
    auto found = m_byName.find(name);
    if (found == m_byName.end()) return Stream();
    const Entry& entry = m_entries[found->second];
    std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t size = 0;
    char* data = m_reader->extract(entry.index, size);
    if (!data) return Stream();
    return Stream(name, data, size);
}

} // namespace base
