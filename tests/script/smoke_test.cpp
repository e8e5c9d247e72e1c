/*
 * Compiles a two-statement script, runs it and checks that b is 2.
 */
#include "script/expression.h"
#include <gtest/gtest.h>
TEST(ScriptSmoke, Runs) {
    script::Script s;
    ASSERT_TRUE(s.compile("a = 1; b = a * 2"));
    script::Variable v;
    ASSERT_TRUE(s.run(v));
    EXPECT_EQ(v.get("b").toFloat(), 2.f);
}
