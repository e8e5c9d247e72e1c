#pragma once

#include <string>

namespace fuzz {

// The language has no loops, but a function may call itself several times
// per call (down to the scope limit), and every '+' or '*' may double a
// string or an array. Only texts whose run stays small are evaluated: few
// growing operators, and with functions few enough '(' that no body can hold
// more than two calls.
inline bool boundedRun(const std::string& text) {
    int growth = 0, calls = 0;
    for (char c : text) {
        growth += c == '+' || c == '*';
        calls += c == '(';
    }
    if (text.find("function") == std::string::npos) return growth <= 12;
    return calls <= 3 && growth <= 1;
}

} // namespace fuzz
