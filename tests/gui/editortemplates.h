#pragma once
// The editor's skins and templates as a gui file's body, with its fonts and
// images taken out so that nothing needs a renderer, and without the
// editor's own widgets, which follow its templates in the file
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace editortemplates {

inline const std::string& withoutRenderer() {
    static const std::string text = [] {
        std::ifstream in(std::string(OSTRANE_SOURCE_DIR) + "/src/editor/data/editor.xml", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::string s = all.str();
        const std::regex out[] = {
            std::regex("<\\?xml[^>]*\\?>"),
            std::regex("<!--([^-]|-[^-])*-->"),
            std::regex("<font[^>]*/>"),
            std::regex("<font[^>]*>([^<]|<face[^>]*>)*</font>"),
            std::regex("<genimage[^>]*/>"),
            std::regex("<genimage[^>]*>([^<]|<(state|corner)[^>]*>)*</genimage>"),
            std::regex("<iconlist[^>]*>([^<]|<(image|icon)[^>]*>)*</iconlist>"),
            std::regex("<image [^>]*/>"),
            std::regex(" (group|image|icon)=\"[^\"]*\""),
            std::regex("<gui[^>]*>"),
            std::regex("</gui>"),
        };
        for (const std::regex& r : out) s = std::regex_replace(s, r, "");
        const size_t widgets = s.find("<widget name=\"editor\"");
        return widgets == std::string::npos ? s : s.substr(0, widgets);
    }();
    return text;
}

} // namespace editortemplates
