// Failures inside an output capture reach the console.
//
// GoogleTest prints a failed assertion's message on standard output as it
// happens. While a test captures standard output (OutputCapture, or
// testing::internal::CaptureStdout) file descriptor 1 is a file of the
// capture, so the message would end in the capture, thrown away or compared
// with what the test expected, and the run would show only "FAILED". This
// listener, part of every test program, keeps the standard output the program
// started with and writes each failure there as well whenever standard output
// is not that one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

class CapturedFailures : public testing::EmptyTestEventListener {
public:
    CapturedFailures() : m_console(dup(STDOUT_FILENO)) {}

    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || m_console < 0 || !captured()) return;
        std::string text = "\n";
        if (result.file_name())
            text += std::string(result.file_name()) + ":" + std::to_string(result.line_number()) + ": ";
        text += "Failure inside an output capture\n";
        text += result.message();
        text += "\n";
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(m_console, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    }

private:
    // Whether standard output is now another file than the console
    bool captured() const {
        struct stat now, console;
        if (fstat(STDOUT_FILENO, &now) != 0 || fstat(m_console, &console) != 0) return false;
        return now.st_dev != console.st_dev || now.st_ino != console.st_ino;
    }

    const int m_console;
};

[[maybe_unused]] const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CapturedFailures);
    return true;
}();

} // namespace
