#pragma once

#include "script/expression.h"
#include "script/variable.h"

#include <gtest/gtest.h>
#include <string>

// The value of one script expression, as a particle file would give it.
inline script::Variable scriptValue(const std::string& expression) {
    script::Variable context;
    script::Script s;
    EXPECT_TRUE(s.compile(("v = " + expression).c_str())) << expression;
    EXPECT_TRUE(s.run(context)) << expression;
    return context.get("v");
}

// A whole script object, e.g. "{ radius = 2 }".
inline script::Variable scriptObject(const std::string& text) { return scriptValue(text); }
