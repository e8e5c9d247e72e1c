#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace base {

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
    ~Stream();

    char* getData() { return m_data; }
    const char* getData() const { return m_data; }
    size_t getSize() const { return m_size; }
    const char* getPath() const { return m_path; }
    int getMode() const { return m_mode; }
    bool isValid() const { return m_data || m_file; }

    size_t read(void* dest, size_t bytes);
    size_t write(const void* src, size_t bytes);
    int seek(long offset, int origin);
    long tell() const;
    bool eof() const;

private:
    bool open();
    void release();

    char* m_path;
    char* m_data;
    FILE* m_file;
    uint64_t m_size;
    int m_mode;
};

} // namespace base
