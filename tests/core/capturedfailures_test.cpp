// A failed assertion inside an output capture still prints its message on the
// console: this program runs itself with one failing capture and reads what
// the run printed.
#include "children.h"
#include "output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const char* const CHILD = "OSTRANE_CAPTURED_FAILURE_CHILD";

// Fails inside a capture when this program was started by the test below; in
// any other run it has nothing to do.
TEST(CapturedFailures, ChildFailsInsideACaptureWhenAsked) {
    if (!getenv(CHILD)) return;
    OutputCapture capture;
    printf("printed while captured\n");
    EXPECT_EQ(6 * 7, 41) << "the message of a failure inside a capture";
    capture.text();
}

TEST(CapturedFailures, ReachTheConsole) {
    const std::string command = std::string(CHILD) + "=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=CapturedFailures.ChildFailsInsideACaptureWhenAsked 2>&1";
    int status = -1;
    const std::string out = children::capture(command, &status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("the message of a failure inside a capture"), std::string::npos) << out;
    EXPECT_NE(out.find("Which is: 42"), std::string::npos) << out;
    EXPECT_NE(out.find("capturedfailures_test.cpp:"), std::string::npos) << out;
    // What the capture took stays the test's own
    EXPECT_EQ(out.find("printed while captured"), std::string::npos) << out;
}

} // namespace
