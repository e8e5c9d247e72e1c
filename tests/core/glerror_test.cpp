/*
 * Compares getGLErrorString's text with a table of codes, two of which get the fallback text.
 */
#include "glerror.h"

#include <gtest/gtest.h>

#include <utility>

TEST(GLErrors, NamesOfErrorCodes) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "No Error"},
        {0x500, "Invalid Enum"},
        {0x501, "Invalid Value"},
        {0x502, "Invalid Operation"},
        {0x503, "Stack Overflow"},
        {0x504, "Stack Underflow"},
        {0x505, "Out Of Memory"},
        {0x506, "Unknown error"},
        {0xffffffff, "Unknown error"},
    };
    // A mismatch prints the code in decimal (0x500 as 1280) and the loop continues.
    for (auto& [code, name] : cases) EXPECT_STREQ(getGLErrorString(code), name) << code;
}
