/*
 * Turns attributes and whole trees into plain strings in a fixed order, so tests can compare them
 * without depending on the order of the attribute table.
 */
#pragma once

#include "xml/xml.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Returns copies the caller may change; a null value becomes an empty string.
inline std::vector<std::pair<std::string, std::string>> sortedAttributes(const base::XMLElement& e) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& node : e.getAttributes()) list.emplace_back(node.key, node.value.str() ? node.value.str() : "");
    std::sort(list.begin(), list.end());
    return list;
}

// One-line form of a tree: a[x=1](b,"text",<!--c-->). Attributes sorted by name.
inline std::string compact(const base::XMLElement& e) {
    using base::XML;
    // Texts and comments are handled first, since getName gives null for them.
    if (e.getType() == XML::TEXT) return std::string("\"") + e.getText() + "\"";
    if (e.getType() == XML::COMMENT) return std::string("<!--") + e.getText() + "-->";
    // A document without a root element shows as "?".
    std::string s = e.getName() ? e.getName() : "?";
    auto attributes = sortedAttributes(e);
    if (!attributes.empty()) {
        s += '[';
        for (size_t i = 0; i < attributes.size(); ++i)
            s += (i ? "," : "") + attributes[i].first + "=" + attributes[i].second;
        s += ']';
    }
    if (e.size()) {
        s += '(';
        for (size_t i = 0; i < e.size(); ++i) s += (i ? "," : "") + compact(e[i]);
        s += ')';
    }
    return s;
}
