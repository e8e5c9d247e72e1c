/*
 * Keeps a linked stack of ReadingFile scopes for each thread, through which report and count reach
 * the innermost file.
 */
#include "readingfile.h"

#include <cstdarg>
#include <cstdio>

namespace base {

namespace {
thread_local ReadingFile* s_innermost = nullptr;
} // namespace

ReadingFile::ReadingFile(const char* file) : m_file(file ? file : ""), m_outer(s_innermost) { s_innermost = this; }

// Scopes must end in the reverse order of their creation, as local variables do, because this
// simply puts the outer one back.
ReadingFile::~ReadingFile() { s_innermost = m_outer; }

const char* ReadingFile::current() { return s_innermost ? s_innermost->file() : nullptr; }

const char* ReadingFile::currentOr(const char* otherwise) {
    const char* file = current();
    return file ? file : otherwise;
}

void ReadingFile::count() {
    if (s_innermost) ++s_innermost->m_problems;
}

void ReadingFile::report(const char* format, ...) {
    count();
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

} // namespace base
