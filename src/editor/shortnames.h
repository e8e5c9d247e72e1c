#pragma once
// Names shortened to fit a width, the one way the editor's lists do it. A
// tree row keeps the start of its name and ends it with "..."; a folder's
// tiles keep both ends of each name around a "..." and keep different names
// reading differently. Widths come from a measure of whole texts (a gui
// font's); where the widths of the characters add up to the text's, each
// character is measured once and every cut is priced by sums.
#include <functional>
#include <string>
#include <vector>

namespace editor {

using TextMeasure = std::function<int(const char*)>;

// The name whole when it fits; else as many of its first characters as fit
// with "..." after them; "..." alone when no character fits beside it, and
// nothing when even that does not fit
std::string shortenEnd(const std::string& name, int width, const TextMeasure& measure);

// The names of one list, each whole when it fits, else its middle replaced by
// "...": as many characters as fit, the cut nearest the middle, and enough of
// either end (or a piece of the middle between two "...") that no two
// different names read the same, as long as the width leaves room for that
std::vector<std::string> shortenMiddle(const std::vector<std::string>& names, int width, const TextMeasure& measure);

} // namespace editor
