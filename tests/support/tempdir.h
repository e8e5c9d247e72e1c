#pragma once

#include "children.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh folder under /tmp for one test, removed with everything in it when
// the test ends.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/ostrane-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (m_path.size() > 5) std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes a file below the folder, creating its folders. In-process: a
    // test that writes hundreds of files must not start a shell for each.
    std::string write(const std::string& name, const std::string& content) const {
        std::string full = *this / name;
        size_t slash = full.rfind('/');
        std::error_code ignored;
        std::filesystem::create_directories(full.substr(0, slash), ignored);
        FILE* f = fopen(full.c_str(), "wb");
        if (f) {
            fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
        return full;
    }

    // A shell command run to its end (the wait status), ending with the test program
    static int run(const std::string& command) { return children::run(command); }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}
