#include "stream.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace base {

Stream::Stream() : m_path(nullptr), m_data(nullptr), m_file(nullptr), m_size(0), m_mode(MEMORY) {}

Stream::Stream(const char* path, int mode)
    : m_path(path ? strdup(path) : nullptr), m_data(nullptr), m_file(nullptr), m_size(0), m_mode(mode) {
    open();
}

Stream::Stream(const char* name, char* data, size_t size)
    : m_path(name ? strdup(name) : nullptr), m_data(data), m_file(nullptr), m_size(size), m_mode(MEMORY) {}

Stream::Stream(Stream&& o) noexcept
    : m_path(o.m_path), m_data(o.m_data), m_file(o.m_file), m_size(o.m_size), m_mode(o.m_mode) {
    o.m_path = nullptr;
    o.m_data = nullptr;
    o.m_file = nullptr;
}

Stream& Stream::operator=(Stream&& o) noexcept {
    if (this == &o) return *this;
    release();
    m_path = o.m_path;
    m_data = o.m_data;
    m_file = o.m_file;
    m_size = o.m_size;
    m_mode = o.m_mode;
    o.m_path = nullptr;
    o.m_data = nullptr;
    o.m_file = nullptr;
    return *this;
}

Stream::~Stream() { release(); }

void Stream::release() {
    if (m_file) fclose(m_file);
    delete[] m_data;
    free(m_path);
    m_file = nullptr;
    m_data = nullptr;
    m_path = nullptr;
}

bool Stream::open() {
    if (!m_path) return m_mode != READ && m_mode != MEMORY;
    if (m_mode == READ || m_mode == MEMORY) {
        m_file = fopen(m_path, "rb");
        if (!m_file) return false;
        // A folder opens with fopen on Linux but has no bytes to give, and a
        // failed size query must not turn into a huge allocation.
        struct stat st;
        long end = -1;
        if (fstat(fileno(m_file), &st) == 0 && !S_ISDIR(st.st_mode) && fseek(m_file, 0, SEEK_END) == 0) {
            end = ftell(m_file);
        }
        if (end < 0) {
            fclose(m_file);
            m_file = nullptr;
            return false;
        }
        m_size = (uint64_t)end;
        rewind(m_file);
    } else if (m_mode == WRITE) {
        m_file = fopen(m_path, "wb");
    } else if (m_mode == READ_WRITE) {
        m_file = fopen(m_path, "r+b");
    }
    if (m_mode != MEMORY) return true;

    m_data = new (std::nothrow) char[m_size + 1];
    if (!m_data) {
        fclose(m_file);
        m_file = nullptr;
        m_size = 0;
        return false;
    }
    m_size = fread(m_data, 1, m_size, m_file);
    m_data[m_size] = 0;
    fclose(m_file);
    m_file = nullptr;
    return true;
}

size_t Stream::read(void* dest, size_t bytes) {
    if (!(m_mode & READ) || m_mode == MEMORY || !m_file) return 0;
    return fread(dest, 1, bytes, m_file);
}

size_t Stream::write(const void* src, size_t bytes) {
    if (!(m_mode & WRITE) || m_mode == MEMORY || !m_file) return 0;
    return fwrite(src, 1, bytes, m_file);
}

int Stream::seek(long offset, int origin) {
    if (!(m_mode & READ_WRITE) || m_mode == MEMORY || !m_file) return 1;
    return fseek(m_file, offset, origin);
}

long Stream::tell() const {
    if (!(m_mode & READ_WRITE) || m_mode == MEMORY || !m_file) return 0;
    return ftell(m_file);
}

bool Stream::eof() const {
    if (!(m_mode & READ_WRITE) || m_mode == MEMORY || !m_file) return true;
    return feof(m_file) != 0;
}

} // namespace base
