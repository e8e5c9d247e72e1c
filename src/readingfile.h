#pragma once

// Readers print their problems as they meet them, often in text handed to
// them without the name of the file it came from. Whoever opens a file names
// it here for as long as it is read: a reader asks for the name when its
// message must say which file, and reports its problems here so that the
// opener can say afterwards that the file was read with errors.
//
// The names of a thread form a stack: a file read while another one is read
// (the material a compositor names, the image a gui file shows) stands in
// front of it until it is done, and its problems are its own.

#include <string>

namespace base {

class ReadingFile {
public:
    // file may be null or "": problems are still counted, and current() gives
    // null as for text read without a file.
    explicit ReadingFile(const char* file);
    ~ReadingFile();
    ReadingFile(const ReadingFile&) = delete;
    ReadingFile& operator=(const ReadingFile&) = delete;

    // The name, or null when it was opened without one. The scope keeps its
    // own copy: callers often name a file by a temporary string.
    const char* file() const { return m_file.empty() ? nullptr : m_file.c_str(); }
    // Problems reported on this thread while this was the innermost file.
    int problems() const { return m_problems; }

    // The innermost file being read on this thread; null when none is, or
    // when it was opened without a name.
    static const char* current();
    // current(), or otherwise when there is none.
    static const char* currentOr(const char* otherwise);

    // Prints like printf and counts one problem for the innermost file.
    [[gnu::format(printf, 1, 2)]] static void report(const char* format, ...);
    // Counts one problem that the caller printed itself.
    static void count();

private:
    std::string m_file;
    int m_problems = 0;
    ReadingFile* m_outer;
};

} // namespace base
