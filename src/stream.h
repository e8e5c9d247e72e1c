#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace base {

// Opens a file to read its bytes, as fopen(path, "rb") does, or gives null
// with errno set. Anything but a regular file is refused: a folder opens on
// Linux and then gives no bytes, which readers would take for an empty file.
// A named pipe or device is refused like a folder, without waiting on it.
// Every reader of files from the disk opens them through here.
FILE* openForReading(const char* path);
// The same as a file descriptor (close-on-exec, blocking), or -1 with errno set
int openDescriptorForReading(const char* path);
// Whether openForReading would open the path
bool isReadable(const char* path);
// Why a path that is there cannot be read, from the errno of opening it: a
// folder, pipe or device is not a regular file, other errors are worded as
// the system words them
const char* describeUnreadable(int reason);

// Source of file bytes: an open file, or a buffer holding a whole file with a
// NUL byte behind its last byte so that text formats can be parsed in place.
// Moved, never copied. The default stream is the empty, invalid one.
class Stream {
public:
    enum Mode { READ = 1, WRITE = 2, READ_WRITE = 3, MEMORY = 8 };

    Stream();
    Stream(const char* path, int mode = MEMORY);
    // Takes ownership of data (allocated with new[]).
    Stream(const char* name, char* data, size_t size);
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&& other) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() = default;

    char* getData() { return m_data.get(); }
    const char* getData() const { return m_data.get(); }
    size_t getSize() const { return m_size; }
    const char* getPath() const { return m_path ? m_path->c_str() : nullptr; }
    int getMode() const { return m_mode; }
    bool isValid() const { return m_data || m_file; }

    size_t read(void* dest, size_t bytes);
    size_t write(const void* src, size_t bytes);
    int seek(long offset, int origin);
    long tell() const;
    bool eof() const;

private:
    bool open();

    struct FileCloser {
        void operator()(FILE* file) const { fclose(file); }
    };
    std::optional<std::string> m_path; // none for a nameless buffer
    std::unique_ptr<char[]> m_data;
    std::unique_ptr<FILE, FileCloser> m_file;
    uint64_t m_size = 0;
    int m_mode = MEMORY;
};

} // namespace base
