// Script text: compiled, printed back, parsed again from its printed form, and
// run on a fresh object when the run is bounded
#include "fuzz_common.h"
#include "script/expression.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The language has no loops, but a function may call itself several times
// per call (down to the scope limit), and every '+' or '*' may double a
// string or an array. Only texts whose run stays small are evaluated: few
// growing operators, and with functions few enough '(' that no body can hold
// more than two calls.
bool boundedRun(const std::string& text) {
    int growth = 0, calls = 0;
    for (char c : text) {
        growth += c == '+' || c == '*';
        calls += c == '(';
    }
    if (text.find("function") == std::string::npos) return growth <= 12;
    return calls <= 3 && growth <= 1;
}

unsigned visit(const script::Variable& v, int depth) {
    unsigned sum = v.getType() + v.size();
    if (depth <= 0) return sum;
    for (script::Variable::Member m : v) {
        FUZZ_CHECK(m.value != nullptr);
        if (m.name) FUZZ_CHECK(v.has(m.name) && &v.get(m.name) == m.value);
        sum += visit(*m.value, depth - 1);
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    volatile unsigned sink = 0;
    {
        script::Script s;
        const bool compiled = s.compile(text.c_str());
        const script::Block* root = s.getRoot();
        FUZZ_CHECK(root != nullptr);
        const base::String printed = root->toString();
        sink = sink + (unsigned)printed.length();

        // The printed tree is script text again
        {
            script::Script again;
            again.compile(printed.c_str());
        }
        if (script::Expression* e = script::parseExpression(text.c_str(), true)) {
            sink = sink + (unsigned)e->toString().length();
            delete e;
        }
        if (script::Function* f = script::parseFunction(text.c_str())) {
            script::Variable holder;
            holder.setFunction(f);
            sink = sink + (unsigned)holder.toString().length();
        }

        if (compiled && boundedRun(text)) {
            script::Variable context;
            FUZZ_CHECK(s.run(context));
            FUZZ_CHECK(context.isObject());
            sink = sink + visit(context, 3);
            sink = sink + (unsigned)context.toString(3, true, 2, 0).length();
            script::Variable copy = context.clone(2);
            sink = sink + (unsigned)copy.findPath(context, 2).size();
            // A second run on the same object overwrites what the first made
            FUZZ_CHECK(s.run(context));
            copy.makeArray(0);
            sink = sink + visit(copy, 2);
        }
    }
#ifndef NDEBUG
    // Scripts may build reference cycles; release them so that only real leaks remain
    script::MemberBlock::releaseAll();
#endif
    return 0;
}
