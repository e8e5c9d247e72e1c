#include "editor/shortnames.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_set>

namespace editor {

namespace {

const char* const ELLIPSIS = "...";
// Bytes of the longest UTF-8 character
const size_t MOST_CHARACTER_BYTES = 4;

// Character starts, so that a cut never splits a UTF-8 sequence
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if (((unsigned char)text[i] & 0xc0) != 0x80) starts.push_back(i);
    return starts;
}

size_t commonPrefix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// Minimum of any range of a fixed array in constant time
class RangeMin {
public:
    explicit RangeMin(const std::vector<int>& values) {
        m_levels.push_back(values);
        for (size_t width = 2; width <= values.size(); width *= 2) {
            const std::vector<int>& last = m_levels.back();
            std::vector<int> next(values.size() - width + 1);
            for (size_t i = 0; i < next.size(); ++i) next[i] = std::min(last[i], last[i + width / 2]);
            m_levels.push_back(std::move(next));
        }
    }
    // Over [from, to], from <= to
    int get(size_t from, size_t to) const {
        const size_t level = (size_t)(63 - __builtin_clzll((unsigned long long)(to - from + 1)));
        return std::min(m_levels[level][from], m_levels[level][to + 1 - ((size_t)1 << level)]);
    }

private:
    std::vector<std::vector<int>> m_levels;
};

// The distinct names of a list in sorted order, and the same names read
// backwards: names sharing a start lie together in the one order, names
// sharing an end in the other. How much of its start or its end a name
// shares with the others then takes no walk over the list.
class NameIndex {
public:
    explicit NameIndex(const std::vector<std::string>& names) : m_sorted(names) {
        std::sort(m_sorted.begin(), m_sorted.end());
        m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end()), m_sorted.end());
        const size_t n = m_sorted.size();
        std::vector<std::string> reversed(n);
        for (size_t i = 0; i < n; ++i) reversed[i].assign(m_sorted[i].rbegin(), m_sorted[i].rend());
        std::vector<size_t> byEnd(n);
        for (size_t i = 0; i < n; ++i) byEnd[i] = i;
        std::sort(byEnd.begin(), byEnd.end(), [&](size_t a, size_t b) { return reversed[a] < reversed[b]; });
        m_endRank.resize(n);
        for (size_t r = 0; r < n; ++r) m_endRank[byEnd[r]] = (int)r;
        std::vector<int> starts(n, 0), ends(n, 0);
        for (size_t i = 1; i < n; ++i) {
            starts[i] = (int)commonPrefix(m_sorted[i - 1], m_sorted[i]);
            ends[i] = (int)commonPrefix(reversed[byEnd[i - 1]], reversed[byEnd[i]]);
        }
        m_starts = std::make_unique<RangeMin>(starts);
        m_ends = std::make_unique<RangeMin>(ends);
        // Merge-sort tree over the sorted order, of the ranks by the end
        m_tree.assign(2 * n, {});
        for (size_t i = 0; i < n; ++i) m_tree[n + i] = {m_endRank[i]};
        for (size_t i = n - 1; i >= 1 && n > 1; --i) {
            std::merge(m_tree[2 * i].begin(), m_tree[2 * i].end(), m_tree[2 * i + 1].begin(), m_tree[2 * i + 1].end(),
                       std::back_inserter(m_tree[i]));
        }
    }

    size_t size() const { return m_sorted.size(); }
    size_t find(const std::string& name) const {
        return (size_t)(std::lower_bound(m_sorted.begin(), m_sorted.end(), name) - m_sorted.begin());
    }
    const std::string& name(size_t i) const { return m_sorted[i]; }
    size_t sharedStart(size_t a, size_t b) const {
        if (a == b) return m_sorted[a].size();
        return (size_t)m_starts->get(std::min(a, b) + 1, std::max(a, b));
    }
    size_t sharedEnd(size_t a, size_t b) const {
        if (a == b) return m_sorted[a].size();
        const size_t ra = (size_t)m_endRank[a], rb = (size_t)m_endRank[b];
        return (size_t)m_ends->get(std::min(ra, rb) + 1, std::max(ra, rb));
    }
    // The names that share at least bytes of their start with name i: a run
    // of the sorted order around it
    std::pair<size_t, size_t> withStart(size_t i, size_t bytes) const { return runAround(*m_starts, i, bytes); }
    // The same by the end: the run of ranks by the end
    std::pair<size_t, size_t> withEnd(size_t i, size_t bytes) const {
        return runAround(*m_ends, (size_t)m_endRank[i], bytes);
    }
    size_t byEnd(size_t rank) const { return m_byEnd((int)rank); }
    // The most bytes of its end that name i shares with another name that
    // shares at least bytes of its start; -1 when there is none
    long endSharedWithin(size_t i, size_t bytes) const {
        const auto [first, last] = withStart(i, bytes);
        const int rank = m_endRank[i];
        int below = -1, above = INT_MAX;
        // The run's ranks by the end nearest to this name's own
        const size_t n = size();
        for (size_t lo = first + n, hi = last + n + 1; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) nearest(m_tree[lo++], rank, below, above);
            if (hi & 1) nearest(m_tree[--hi], rank, below, above);
        }
        long best = -1;
        if (below >= 0) best = std::max(best, (long)sharedEnd(i, m_byEnd(below)));
        if (above != INT_MAX) best = std::max(best, (long)sharedEnd(i, m_byEnd(above)));
        return best;
    }

private:
    // The run of places around one whose neighbours share at least bytes
    // with it, given the bytes each place shares with the one before it
    std::pair<size_t, size_t> runAround(const RangeMin& shared, size_t at, size_t bytes) const {
        size_t low = 0, high = at; // first of the run
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if ((size_t)shared.get(mid + 1, at) >= bytes)
                high = mid;
            else
                low = mid + 1;
        }
        const size_t first = low;
        low = at;
        high = size() - 1; // last of the run
        while (low < high) {
            const size_t mid = (low + high + 1) / 2;
            if ((size_t)shared.get(at + 1, mid) >= bytes)
                low = mid;
            else
                high = mid - 1;
        }
        return {first, low};
    }
    static void nearest(const std::vector<int>& ranks, int rank, int& below, int& above) {
        auto at = std::lower_bound(ranks.begin(), ranks.end(), rank);
        if (at != ranks.begin()) below = std::max(below, *(at - 1));
        if (at != ranks.end() && *at == rank) ++at;
        if (at != ranks.end()) above = std::min(above, *at);
    }
    size_t m_byEnd(int rank) const {
        if (m_inverse.empty()) {
            m_inverse.resize(size());
            for (size_t i = 0; i < size(); ++i) m_inverse[(size_t)m_endRank[i]] = i;
        }
        return m_inverse[(size_t)rank];
    }

    std::vector<std::string> m_sorted;
    std::vector<int> m_endRank;
    mutable std::vector<size_t> m_inverse;
    std::unique_ptr<RangeMin> m_starts, m_ends;
    std::vector<std::vector<int>> m_tree;
};

// Where every short piece of the names occurs: each character start of each
// name, sorted by the text that follows it (up to a length), so that the
// places of a piece are one run of the order
class PieceIndex {
public:
    PieceIndex(const NameIndex& names, size_t longest) : m_names(names), m_longest(longest) {
        for (size_t j = 0; j < names.size(); ++j) {
            const std::string& name = names.name(j);
            for (size_t at = 0; at < name.size(); ++at)
                if (((unsigned char)name[at] & 0xc0) != 0x80) m_places.push_back({(unsigned)j, (unsigned)at});
        }
        std::sort(m_places.begin(), m_places.end(),
                  [this](const Place& a, const Place& b) { return compare(a, text(b), length(b)) < 0; });
    }
    // The places of a piece: a run of the order
    std::pair<size_t, size_t> run(const char* piece, size_t bytes) const {
        auto first = std::lower_bound(m_places.begin(), m_places.end(), 0,
                                      [&](const Place& p, int) { return comparePrefix(p, piece, bytes) < 0; });
        auto last = std::upper_bound(first, m_places.end(), 0,
                                     [&](int, const Place& p) { return comparePrefix(p, piece, bytes) > 0; });
        return {(size_t)(first - m_places.begin()), (size_t)(last - m_places.begin())};
    }
    size_t nameAt(size_t place) const { return m_places[place].name; }
    size_t positionAt(size_t place) const { return m_places[place].at; }

private:
    struct Place {
        unsigned name, at;
    };
    const char* text(const Place& p) const { return m_names.name(p.name).c_str() + p.at; }
    size_t length(const Place& p) const { return std::min(m_longest, m_names.name(p.name).size() - p.at); }
    int compare(const Place& p, const char* other, size_t otherLength) const {
        const size_t n = length(p);
        const int c = memcmp(text(p), other, std::min(n, otherLength));
        return c ? c : n < otherLength ? -1 : n > otherLength ? 1 : 0;
    }
    // The place's text cut to the piece's length against the piece
    int comparePrefix(const Place& p, const char* piece, size_t bytes) const {
        const size_t n = length(p);
        const int c = memcmp(text(p), piece, std::min(n, bytes));
        return c ? c : n < bytes ? -1 : 0;
    }

    const NameIndex& m_names;
    size_t m_longest;
    std::vector<Place> m_places;
};

// Widths of shortened forms of one name. A text's width is taken as the sum
// of its characters' widths (as the gui's fonts give them), measured once
// per character; a measure that does not add up so is asked for every text.
class Widths {
public:
    Widths(const std::string& text, const std::vector<size_t>& starts, bool additive, int dots,
           const TextMeasure& measure, std::map<std::string, int>& cache)
        : m_text(text), m_starts(starts), m_additive(additive), m_dots(dots), m_measure(measure) {
        if (!additive) return;
        m_sum.assign(starts.size() + 1, 0);
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
            const std::string c = text.substr(starts[k], end - starts[k]);
            auto found = cache.find(c);
            if (found == cache.end()) found = cache.emplace(c, measure(c.c_str())).first;
            m_sum[k + 1] = m_sum[k] + found->second;
        }
    }
    // Characters [from, to)
    long part(size_t from, size_t to) const { return m_sum[to] - m_sum[from]; }
    size_t count() const { return m_starts.size(); }
    std::string head(size_t chars) const { return m_text.substr(0, m_starts[chars]); }
    std::string tail(size_t chars) const { return m_text.substr(chars ? m_starts[count() - chars] : m_text.size()); }
    std::string cut(size_t head, size_t tail) const { return this->head(head) + ELLIPSIS + this->tail(tail); }
    std::string cut(size_t head, size_t at, size_t middle, size_t tail) const {
        return this->head(head) + ELLIPSIS + m_text.substr(m_starts[at], m_starts[at + middle] - m_starts[at]) +
               ELLIPSIS + this->tail(tail);
    }
    long width(size_t head, size_t tail) const {
        if (!m_additive) return m_measure(cut(head, tail).c_str());
        return part(0, head) + m_dots + part(count() - tail, count());
    }
    long width(size_t head, size_t at, size_t middle, size_t tail) const {
        if (!m_additive) return m_measure(cut(head, at, middle, tail).c_str());
        return part(0, head) + 2L * m_dots + part(at, at + middle) + part(count() - tail, count());
    }

private:
    const std::string& m_text;
    const std::vector<size_t>& m_starts;
    bool m_additive;
    long m_dots;
    const TextMeasure& m_measure;
    std::vector<long> m_sum;
};

// ---------------------------------------------------------------- one list

// A cut in the middle with a piece between two "..." keeps at most this many
// characters of either end
const size_t MOST_PIECE_END = 6;
// Tables by the characters kept at each end, 0 to the most
const size_t PIECE_END_SLOTS = MOST_PIECE_END + 1;
// The fewest characters that leave a piece of the middle: one kept at each
// end and one on either side of the piece, which is one at least
const size_t LEAST_FOR_PIECE = 5;

class NameFitter;

// The state shared by the names of one list: what is shown so far (no two
// may read the same), the characters' widths, and the indexes over the names
class ListFitter {
public:
    ListFitter(const std::vector<std::string>& names, int width, const TextMeasure& measure)
        : m_names(names), m_width(width), m_measure(measure), m_dots(measure(ELLIPSIS)), m_shown(names.size()),
          m_whole(names.size()) {}

    std::vector<std::string> fit();

private:
    friend class NameFitter;
    void takeWholeNames();
    // The longest piece of a middle that can fit between two "...", in
    // bytes; 0 bounds nothing
    size_t pieceBound() const;
    const PieceIndex& pieces() {
        if (!m_pieces) m_pieces = std::make_unique<PieceIndex>(*m_index, m_pieceBytes);
        return *m_pieces;
    }

    const std::vector<std::string>& m_names;
    const int m_width;
    const TextMeasure& m_measure;
    const int m_dots;
    std::vector<std::string> m_shown;
    std::vector<bool> m_whole;
    // Every text the list shows, so that no shortened name reads as another one
    std::unordered_set<std::string> m_taken;
    // Widths of single characters, measured once
    std::map<std::string, int> m_characters;
    // Whether characters' widths add up to the names'; else every text is measured
    bool m_additive = true;
    std::unique_ptr<NameIndex> m_index;
    size_t m_pieceBytes = 0;
    std::unique_ptr<PieceIndex> m_pieces; // made when first asked
};

// One name of the list being shortened
class NameFitter {
public:
    NameFitter(ListFitter& list, size_t i, bool sums)
        : m_list(list), m_text(list.m_names[i]), m_starts(characterStarts(m_text)), m_count(m_starts.size()),
          m_sums(sums), m_widths(m_text, m_starts, sums, list.m_dots, list.m_measure, list.m_characters),
          m_self(list.m_index->find(m_text)), m_endNeeded(m_text.size() + 1, -2), m_endRuns(m_text.size() + 1, {0, 0}),
          m_pieceFound(m_count >= 2 ? PIECE_END_SLOTS * PIECE_END_SLOTS * m_count : 0, false) {}

    std::string fit() {
        std::string cut;
        if (cutAtEnds(cut) || cutAroundPiece(cut)) return cut;
        if (!m_fallback.empty()) return m_fallback;
        return m_list.m_dots <= m_list.m_width ? ELLIPSIS : "";
    }

private:
    // A candidate measured by sums is checked once more as a whole text
    bool fitsWhole(const std::string& s) const { return !m_sums || m_list.m_measure(s.c_str()) <= m_list.m_width; }
    bool available(const std::string& s) const { return !m_list.m_taken.count(s) && fitsWhole(s); }
    size_t tailBytes(size_t tail) const { return m_text.size() - (tail ? m_starts[m_count - tail] : m_text.size()); }

    size_t mostKeptAtEnds();
    bool endsApart(size_t headBytes, size_t tailBytes);
    bool tryEnds(size_t head, size_t tail, std::string& cut);
    bool cutAtEnds(std::string& cut);

    size_t longestPieces();
    bool pieceApart(size_t headBytes, size_t tailBytes, size_t from, size_t bytes);
    bool pieceApartByIndex(size_t headBytes, size_t tailBytes, const char* piece, size_t bytes);
    bool pieceApartByRivals(size_t headBytes, size_t tailBytes, const char* piece, size_t bytes);
    void findRivals();
    bool cutAroundPiece(std::string& cut);

    ListFitter& m_list;
    const std::string& m_text;
    const std::vector<size_t> m_starts;
    const size_t m_count;
    const bool m_sums;
    const Widths m_widths;
    const size_t m_self; // the name's place in the index
    // The first cut that fits and is free, though it may read as another name
    std::string m_fallback;

    // Cuts at both ends: per head, the longest tail that fits (-1: none);
    // per head bytes, the most end bytes another name alike there shares
    // (-2: not worked out yet)
    std::vector<long> m_longestTail;
    std::vector<long> m_endNeeded;

    // Cuts around a piece of the middle
    struct Rival {
        const std::string* name;
        size_t start, end;
    };
    std::vector<Rival> m_rivals;
    bool m_rivalsFound = false;
    // Per other name, how far it is alike at the start and at the end
    std::vector<std::pair<size_t, size_t>> m_shared;
    // Per tail bytes, once found: the run of names alike at the end
    std::vector<std::pair<size_t, size_t>> m_endRuns;
    // Per start and end kept: the longest piece that fits with them
    size_t m_longestPiece[PIECE_END_SLOTS][PIECE_END_SLOTS] = {};
    // Piece starts found in another name already (a shorter piece from there
    // is found as well), per start and end kept
    std::vector<bool> m_pieceFound;
};

// The most characters that fit around one "...", each head's longest tail
// noted on the way
size_t NameFitter::mostKeptAtEnds() {
    m_longestTail.assign(m_count, -1);
    if (!m_sums || !m_count) return m_count ? m_count - 1 : 0;
    size_t mostKept = 0;
    long tail = (long)m_count - 1;
    for (size_t head = 0; head < m_count; ++head) {
        tail = std::min(tail, (long)(m_count - 1 - head));
        while (tail >= 0 && m_widths.width(head, (size_t)tail) > m_list.m_width) --tail;
        if (tail < 0) break;
        m_longestTail[head] = tail;
        mostKept = std::max(mostKept, head + (size_t)tail);
    }
    return mostKept;
}

// Whether a cut keeping so many bytes of each end reads as no other name:
// it keeps a byte past what any name alike at the start shares at the end
bool NameFitter::endsApart(size_t headBytes, size_t tailBytes) {
    if (m_endNeeded[headBytes] == -2) m_endNeeded[headBytes] = m_list.m_index->endSharedWithin(m_self, headBytes);
    return (long)tailBytes > m_endNeeded[headBytes];
}

// Whether keeping head and tail characters gives a cut that fits, is free
// and reads as no other name (then in cut); the first free one that fits
// becomes the fallback
bool NameFitter::tryEnds(size_t head, size_t tail, std::string& cut) {
    if (m_sums ? (long)tail > m_longestTail[head] : m_widths.width(head, tail) > m_list.m_width) return false;
    const bool distinct = endsApart(m_starts[head], tailBytes(tail));
    if (!distinct && !m_fallback.empty()) return false;
    std::string candidate = m_widths.cut(head, tail);
    if (!available(candidate)) return false;
    if (m_fallback.empty()) m_fallback = candidate;
    if (!distinct) return false;
    cut = std::move(candidate);
    return true;
}

// The most characters that fit; of those the cut nearest the middle: the end
// holds the extension and the digits that tell block.maze0.bm from
// block.maze1.bm, the start what the file is. A cut could also be read as
// another name unless it keeps a byte past their common start or their
// common end.
bool NameFitter::cutAtEnds(std::string& cut) {
    for (size_t kept = mostKeptAtEnds(); kept > 0; --kept) {
        const long balanced = (long)kept / 2;
        // Some of both ends while there are two characters to keep
        const long least = kept >= 2 ? 1 : 0;
        // balanced, one more at the end, one more at the start, two more ...
        for (long d = 0; d <= (long)kept; ++d) {
            if (balanced - d < least && balanced + d > (long)kept - least) break;
            for (int side = 0; side < (d ? 2 : 1); ++side) {
                const long head = side ? balanced + d : balanced - d;
                if (head < least || head > (long)kept - least) continue;
                if (tryEnds((size_t)head, kept - (size_t)head, cut)) return true;
            }
        }
    }
    return false;
}

// Per start and end kept, the longest piece that fits with them; the most
// characters any such cut keeps
size_t NameFitter::longestPieces() {
    if (!m_sums || m_count < LEAST_FOR_PIECE) return m_count >= 2 ? m_count - 2 : 0;
    size_t mostMiddle = 0;
    for (size_t head = 1; head <= MOST_PIECE_END && head + LEAST_FOR_PIECE - 1 <= m_count; ++head) {
        for (size_t tail = 1; tail <= MOST_PIECE_END && head + tail + LEAST_FOR_PIECE - 2 <= m_count; ++tail) {
            const long room =
                m_list.m_width - m_widths.part(0, head) - 2L * m_list.m_dots - m_widths.part(m_count - tail, m_count);
            // Pieces [at, end) with a character left on either side
            const size_t last = m_count - tail - 1;
            size_t end = head + 1, longest = 0;
            for (size_t at = head + 1; at <= last; ++at) {
                end = std::max(end, at);
                while (end < last && m_widths.part(at, end + 1) <= room) ++end;
                if (m_widths.part(at, end) <= room) longest = std::max(longest, end - at);
            }
            m_longestPiece[head][tail] = longest;
            mostMiddle = std::max(mostMiddle, head + tail + longest);
        }
    }
    return mostMiddle;
}

// Whether a piece between a start and an end of so many bytes reads as no
// other name's: no name that begins and ends alike holds the piece between
// them. Found through the index of pieces where the width bounds their
// length, else by a walk over the names alike in their first and last
// character.
bool NameFitter::pieceApart(size_t headBytes, size_t tailBytes, size_t from, size_t bytes) {
    const char* piece = m_text.c_str() + from;
    if (m_list.m_pieceBytes && bytes <= m_list.m_pieceBytes)
        return pieceApartByIndex(headBytes, tailBytes, piece, bytes);
    return pieceApartByRivals(headBytes, tailBytes, piece, bytes);
}

bool NameFitter::pieceApartByIndex(size_t headBytes, size_t tailBytes, const char* piece, size_t bytes) {
    const NameIndex& index = *m_list.m_index;
    const PieceIndex& pieces = m_list.pieces();
    if (m_shared.empty()) {
        // How far every other name is alike at each end, looked up per place
        m_shared.resize(index.size());
        for (size_t j = 0; j < index.size(); ++j)
            m_shared[j] = {index.sharedStart(m_self, j), index.sharedEnd(m_self, j)};
    }
    // Through the places of the piece or through the names alike at the end,
    // whichever are fewer
    const auto [first, last] = pieces.run(piece, bytes);
    if (m_endRuns[tailBytes].second == 0) m_endRuns[tailBytes] = index.withEnd(m_self, tailBytes);
    const auto [low, high] = m_endRuns[tailBytes];
    if (last - first <= high - low + 1) {
        for (size_t p = first; p < last; ++p) {
            const size_t j = pieces.nameAt(p), at = pieces.positionAt(p);
            if (j != m_self && at >= headBytes && at + bytes + tailBytes <= index.name(j).size() &&
                m_shared[j].first >= headBytes && m_shared[j].second >= tailBytes)
                return false;
        }
        return true;
    }
    for (size_t rank = low; rank <= high; ++rank) {
        const size_t j = index.byEnd(rank);
        const std::string& other = index.name(j);
        if (j == m_self || m_shared[j].first < headBytes || other.size() < headBytes + bytes + tailBytes) continue;
        const size_t found = other.find(piece, headBytes, bytes);
        if (found != std::string::npos && found + bytes + tailBytes <= other.size()) return false;
    }
    return true;
}

// The names alike in the first and the last character, with how far
void NameFitter::findRivals() {
    m_rivalsFound = true;
    const NameIndex& index = *m_list.m_index;
    const auto [first, last] = index.withStart(m_self, m_starts[1]);
    const size_t lastBytes = m_text.size() - m_starts[m_count - 1];
    for (size_t j = first; j <= last; ++j) {
        const size_t end = index.sharedEnd(m_self, j);
        if (j != m_self && end >= lastBytes) m_rivals.push_back({&index.name(j), index.sharedStart(m_self, j), end});
    }
}

bool NameFitter::pieceApartByRivals(size_t headBytes, size_t tailBytes, const char* piece, size_t bytes) {
    if (!m_rivalsFound) findRivals();
    for (size_t r = 0; r < m_rivals.size(); ++r) {
        const Rival& other = m_rivals[r];
        if (other.start < headBytes || other.end < tailBytes) continue;
        if (other.name->size() < headBytes + bytes + tailBytes) continue;
        const size_t found = other.name->find(piece, headBytes, bytes);
        if (found != std::string::npos && found + bytes + tailBytes <= other.name->size()) {
            // The next piece is likely in the same name
            if (r) std::swap(m_rivals[r], m_rivals[0]);
            return false;
        }
    }
    return true;
}

// Names alike at both ends differ in the middle: a piece of it between a
// short start and end, where it tells this name from every other one
bool NameFitter::cutAroundPiece(std::string& cut) {
    for (size_t kept = longestPieces(); kept >= 3; --kept) {
        for (size_t head = 1; head <= MOST_PIECE_END && head + 2 <= kept; ++head) {
            for (size_t tail = 1; tail <= MOST_PIECE_END && head + tail < kept; ++tail) {
                const size_t middle = kept - head - tail;
                if (m_sums && middle > m_longestPiece[head][tail]) continue;
                const size_t headBytes = m_starts[head], endBytes = tailBytes(tail);
                for (size_t at = head + 1; at + middle + tail < m_count; ++at) {
                    if (m_widths.width(head, at, middle, tail) > m_list.m_width) continue;
                    const size_t seen = (head * PIECE_END_SLOTS + tail) * m_count + at;
                    if (m_sums && m_pieceFound[seen]) continue;
                    const size_t from = m_starts[at], bytes = m_starts[at + middle] - from;
                    if (!pieceApart(headBytes, endBytes, from, bytes)) {
                        if (m_sums) m_pieceFound[seen] = true;
                        continue;
                    }
                    std::string candidate = m_widths.cut(head, at, middle, tail);
                    if (!available(candidate)) continue;
                    cut = std::move(candidate);
                    return true;
                }
            }
        }
    }
    return false;
}

// Names that fit are shown whole; the others' characters tell whether widths
// add up
void ListFitter::takeWholeNames() {
    for (size_t i = 0; i < m_names.size(); ++i) {
        const int full = m_measure(m_names[i].c_str());
        m_whole[i] = full <= m_width;
        if (m_whole[i]) {
            m_shown[i] = m_names[i];
            m_taken.insert(m_names[i]);
        } else if (m_additive) {
            const std::vector<size_t> starts = characterStarts(m_names[i]);
            const Widths w(m_names[i], starts, true, m_dots, m_measure, m_characters);
            m_additive = w.part(0, starts.size()) == full;
        }
    }
}

size_t ListFitter::pieceBound() const {
    if (!m_additive) return 0;
    int narrowest = INT_MAX;
    for (const auto& c : m_characters) narrowest = std::min(narrowest, c.second);
    if (narrowest <= 0 || narrowest == INT_MAX) return 0;
    return MOST_CHARACTER_BYTES * (size_t)std::max(0, (m_width - 2 * m_dots) / narrowest + 1);
}

std::vector<std::string> ListFitter::fit() {
    takeWholeNames();
    m_index = std::make_unique<NameIndex>(m_names);
    m_pieceBytes = pieceBound();
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_whole[i]) continue;
        m_shown[i] = NameFitter(*this, i, m_additive).fit();
        m_taken.insert(m_shown[i]);
    }
    return std::move(m_shown);
}

} // namespace

std::vector<std::string> shortenMiddle(const std::vector<std::string>& names, int width, const TextMeasure& measure) {
    return ListFitter(names, width, measure).fit();
}

std::string shortenEnd(const std::string& name, int width, const TextMeasure& measure) {
    const int full = measure(name.c_str());
    if (full <= width || name.empty()) return name;
    const std::vector<size_t> starts = characterStarts(name);
    std::map<std::string, int> characters;
    const int dots = measure(ELLIPSIS);
    const Widths sums(name, starts, true, dots, measure, characters);
    const Widths measured(name, starts, false, dots, measure, characters);
    // Widths of the cuts grow with the characters kept: the most that fit,
    // by sums where the characters' widths add up, else measured
    const Widths& w = sums.part(0, starts.size()) == full ? sums : measured;
    size_t low = 0, high = starts.size() - 1;
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (w.width(mid, 0) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    if (w.width(low, 0) > width) return "";
    return w.cut(low, 0);
}

} // namespace editor
