#pragma once

// Readers print their problems as they meet them, without the name of the
// file they are reading (they often read text handed to them). A reader
// counts what it prints here, so that whoever asked it to read a file can
// tell afterwards that it must say which file the problems were in.

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace base {

class ProblemCount {
public:
    int get() const { return m_count; }

    // Prints like printf and counts one problem.
    [[gnu::format(printf, 2, 3)]] void report(const char* format, ...) {
        ++m_count;
        va_list arguments;
        va_start(arguments, format);
        vprintf(format, arguments);
        va_end(arguments);
    }

private:
    std::atomic<int> m_count{0};
};

} // namespace base
