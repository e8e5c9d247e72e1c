/*
 * Opens regular files for reading and serves their bytes through an open handle or from a buffer
 * in memory. The opening helpers build on each other: the descriptor version checks the file type,
 * the FILE version wraps that descriptor, and the readability test opens a file and closes it
 * again. A Stream built from a path calls open() at once, which in MEMORY mode loads the whole
 * file and closes it. The read, write, seek and tell methods therefore only do work on streams
 * that keep a file open.
 */
#include "stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace base {

int openDescriptorForReading(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // Without O_NONBLOCK the open itself of a named pipe waits for a writer,
    // before the type could be looked at
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    int reason = 0;
    if (fstat(fd, &st) != 0)
        reason = errno;
    else if (S_ISDIR(st.st_mode))
        reason = EISDIR;
    else if (!S_ISREG(st.st_mode))
        reason = EINVAL;
    else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        reason = errno;
    // close() may overwrite errno, so the reason waits in a local and is put back afterwards.
    if (reason) {
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

FILE* openForReading(const char* path) {
    const int fd = openDescriptorForReading(path);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
    }
    return file;
}

bool isReadable(const char* path) {
    FILE* file = openForReading(path);
    if (file) fclose(file);
    return file != nullptr;
}

const char* describeUnreadable(int reason) {
    return reason == EISDIR || reason == EINVAL ? "it is not a regular file" : strerror(reason);
}

Stream::Stream() = default;

Stream::Stream(const char* path, int mode) : m_mode(mode) {
    if (path) m_path = path;
    open();
}

// The mode stays at its MEMORY default, so the bytes are reached through getData() and read()
// returns 0.
Stream::Stream(const char* name, char* data, size_t size) : m_data(data), m_size(size) {
    if (name) m_path = name;
}

// The moved-from stream keeps no path, bytes or file
Stream::Stream(Stream&& o) noexcept
    : m_path(std::exchange(o.m_path, std::nullopt)), m_data(std::move(o.m_data)), m_file(std::move(o.m_file)),
      m_size(o.m_size), m_mode(o.m_mode) {}

Stream& Stream::operator=(Stream&& o) noexcept {
    if (this == &o) return *this;
    m_path = std::exchange(o.m_path, std::nullopt);
    m_data = std::move(o.m_data);
    m_file = std::move(o.m_file);
    m_size = o.m_size;
    m_mode = o.m_mode;
    return *this;
}

bool Stream::open() {
    if (!m_path) return m_mode != READ && m_mode != MEMORY;
    const char* path = m_path->c_str();
    if (m_mode == READ || m_mode == MEMORY) {
        m_file.reset(openForReading(path));
        if (!m_file) return false;
        // A failed size query must not turn into a huge allocation
        long end = -1;
        if (fseek(m_file.get(), 0, SEEK_END) == 0) end = ftell(m_file.get());
        // ftell gives -1 on failure and end keeps its initial -1 when the seek fails, so one test
        // covers both.
        if (end < 0) {
            m_file.reset();
            return false;
        }
        m_size = (uint64_t)end;
        rewind(m_file.get());
    } else if (m_mode == WRITE) {
        m_file.reset(fopen(path, "wb"));
    } else if (m_mode == READ_WRITE) {
        m_file.reset(fopen(path, "r+b"));
    }
    if (m_mode != MEMORY) return true;

    // One byte more than the file holds, for the closing NUL: a 10-byte file gets 11 bytes with
    // the NUL at index 10.
    m_data.reset(new (std::nothrow) char[m_size + 1]);
    if (!m_data) {
        m_file.reset();
        m_size = 0;
        return false;
    }
    // fread may deliver less than was measured, so the size shrinks to what arrived before the NUL
    // is placed.
    m_size = fread(m_data.get(), 1, m_size, m_file.get());
    m_data[m_size] = 0;
    m_file.reset();
    return true;
}

size_t Stream::read(void* dest, size_t bytes) {
    if (!(m_mode & READ) || m_mode == MEMORY || !m_file) return 0;
    return fread(dest, 1, bytes, m_file.get());
}

size_t Stream::write(const void* src, size_t bytes) {
    if (!(m_mode & WRITE) || m_mode == MEMORY || !m_file) return 0;
    return fwrite(src, 1, bytes, m_file.get());
}

int Stream::seek(long offset, int origin) {
    // The result follows fseek, where 0 is success, so a stream with no file reports 1.
    if (!(m_mode & READ_WRITE) || m_mode == MEMORY || !m_file) return 1;
    return fseek(m_file.get(), offset, origin);
}

long Stream::tell() const {
    if (!(m_mode & READ_WRITE) || m_mode == MEMORY || !m_file) return 0;
    return ftell(m_file.get());
}

bool Stream::eof() const {
    if (!(m_mode & READ_WRITE) || m_mode == MEMORY || !m_file) return true;
    return feof(m_file.get()) != 0;
}

} // namespace base
