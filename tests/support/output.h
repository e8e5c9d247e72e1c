#pragma once
// What the code under test prints to standard output. The capture ends when
// text() is called or, should an assertion leave the test early, when the
// object goes out of scope, so that no capture outlives its test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

class OutputCapture {
public:
    OutputCapture() {
        fflush(stdout); // what was printed before is not ours
        testing::internal::CaptureStdout();
    }
    ~OutputCapture() {
        if (m_active) text();
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Ends the capture and returns what was printed.
    std::string text() {
        fflush(stdout);
        m_active = false;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool m_active = true;
};

// How often what appears in text, such as a line in what was printed
inline size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Standard output written while f runs.
template<class F> std::string captureOutput(F&& f) {
    OutputCapture capture;
    f();
    return capture.text();
}
