#pragma once

#include "output.h"
#include "script/expression.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// One-line text of a value, strings quoted, objects opened to the given depth.
inline std::string text(const script::Variable& v, int depth = 4) { return v.toString(depth, true, 0, 0).c_str(); }

struct ScriptRun {
    bool compiled = false;
    std::string context; // the context object after the run
    std::string output;
};

// Compiles and runs a script on a fresh empty object.
inline ScriptRun runScript(const char* source, int depth = 4) {
    ScriptRun r;
    script::Variable context;
    r.output = captureOutput([&] {
        script::Script s;
        r.compiled = s.compile(source);
        s.run(context);
    });
    r.context = text(context, depth);
    return r;
}
