#pragma once
// The asset browser's first way of shortening a folder's names, which
// measured every candidate text against every other name. Kept to check the
// browser's own against (it must give the same texts) and to time it.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace fitnames_reference {

// Character starts, so that a cut never splits a UTF-8 sequence
inline std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if (((unsigned char)text[i] & 0xc0) != 0x80) starts.push_back(i);
    return starts;
}

inline size_t commonPrefix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

inline size_t commonSuffix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
    return n;
}

inline std::vector<std::string> fitNames(const std::vector<std::string>& names, int width,
                                         const std::function<int(const char*)>& measure) {
    const size_t n = names.size();
    std::vector<std::string> shown(n);
    std::vector<bool> whole(n);
    // Every text the list shows, so that no shortened name reads as another one
    std::vector<std::string> taken;
    for (size_t i = 0; i < n; ++i) {
        whole[i] = measure(names[i].c_str()) <= width;
        if (whole[i]) {
            shown[i] = names[i];
            taken.push_back(names[i]);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (whole[i]) continue;
        const std::string& text = names[i];
        const std::vector<size_t> starts = characterStarts(text);
        const size_t count = starts.size();
        // head + "..." + tail could also be read as another name unless it
        // keeps a byte past their common start or their common end
        std::vector<std::pair<size_t, size_t>> shared;
        for (size_t j = 0; j < n; ++j)
            if (j != i && names[j] != text)
                shared.emplace_back(commonPrefix(text, names[j]), commonSuffix(text, names[j]));
        auto distinct = [&](size_t headBytes, size_t tailBytes) {
            for (const auto& [prefix, suffix] : shared)
                if (headBytes <= prefix && tailBytes <= suffix) return false;
            return true;
        };
        // The first text that fits and that no other name of the list shows
        std::string fallback;
        auto offer = [&](const std::string& fitted, bool apart) {
            if (measure(fitted.c_str()) > width || std::find(taken.begin(), taken.end(), fitted) != taken.end()) return;
            if (fallback.empty()) fallback = fitted;
            if (apart) shown[i] = fitted;
        };
        // The most characters that fit; of those the cut nearest the middle:
        // the end holds the extension and the digits that tell block.maze0.bm
        // from block.maze1.bm, the start what the file is
        for (size_t kept = count ? count - 1 : 0; kept > 0 && shown[i].empty(); --kept) {
            const long balanced = (long)kept / 2;
            for (long d = 0; d <= (long)kept && shown[i].empty(); ++d) {
                // balanced, one more at the end, one more at the start, two more ...
                for (int side = 0; side < (d ? 2 : 1) && shown[i].empty(); ++side) {
                    const long head = side ? balanced + d : balanced - d;
                    // Some of both ends while there are two characters to keep
                    const long least = kept >= 2 ? 1 : 0;
                    if (head < least || head > (long)kept - least) continue;
                    const size_t headBytes = starts[(size_t)head];
                    const size_t tail = kept - (size_t)head;
                    const size_t tailStart = tail ? starts[count - tail] : text.size();
                    offer(text.substr(0, headBytes) + "..." + text.substr(tailStart),
                          distinct(headBytes, text.size() - tailStart));
                }
            }
        }
        // Names alike at both ends differ in the middle: a piece of it between
        // a short start and end, where it tells this name from every other one
        for (size_t kept = count >= 2 ? count - 2 : 0; kept >= 3 && shown[i].empty(); --kept) {
            for (size_t head = 1; head <= 6 && head + 2 <= kept && shown[i].empty(); ++head) {
                for (size_t tail = 1; tail <= 6 && head + tail < kept && shown[i].empty(); ++tail) {
                    const size_t middle = kept - head - tail;
                    const std::string h = text.substr(0, starts[head]);
                    const std::string t = text.substr(starts[count - tail]);
                    for (size_t at = head + 1; at + middle + tail < count && shown[i].empty(); ++at) {
                        const std::string m = text.substr(starts[at], starts[at + middle] - starts[at]);
                        bool apart = true;
                        for (size_t j = 0; j < n && apart; ++j) {
                            const std::string& other = names[j];
                            if (j == i || other == text || other.size() < h.size() + m.size() + t.size()) continue;
                            const size_t found = other.find(m, h.size());
                            apart = !(other.compare(0, h.size(), h) == 0 &&
                                      other.compare(other.size() - t.size(), t.size(), t) == 0 &&
                                      found != std::string::npos && found + m.size() + t.size() <= other.size());
                        }
                        if (apart) offer(h + "..." + m + "..." + t, true);
                    }
                }
            }
        }
        if (shown[i].empty()) shown[i] = !fallback.empty() ? fallback : measure("...") <= width ? "..." : "";
        taken.push_back(shown[i]);
    }
    return shown;
}

} // namespace fitnames_reference
