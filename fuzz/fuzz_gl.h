#pragma once

// For targets whose readers build OpenGL objects: one small window with a
// current context for the whole run, and a scratch folder for the files an
// input is read from.
#include "fuzz_common.h"
#include "opengl.h"
#include "window/x11window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

inline void openGLContext() {
    static base::X11Window* window = nullptr;
    if (window) return;
    window = new base::X11Window(64, 64, 0, 32, 24, 0);
    if (!window->create() || !window->makeCurrent()) {
        fprintf(stderr, "this target needs an X display with OpenGL (tools/fuzz.sh starts Xvfb)\n");
        exit(1);
    }
    window->initialiseGL();
}

// A folder of this process, removed at exit. It is in memory where the
// system has such a folder: every input is written there, and on a disk each
// rewrite of a file flushes it, which made writing the input cost more than
// reading it.
inline const std::string& scratchFolder() {
    static const std::string path = [] {
        std::string pattern =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/ostrane-fuzz-XXXXXX" : "/tmp/ostrane-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        if (!made) abort();
        std::string p = made;
        static std::string removeAtExit = "rm -rf '" + p + "'";
        atexit([] {
            if (system(removeAtExit.c_str()) != 0) {}
        });
        return p;
    }();
    return path;
}

inline std::string writeScratch(const std::string& name, const void* data, size_t size) {
    const std::string path = scratchFolder() + "/" + name;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash);
        if (access(folder.c_str(), F_OK) != 0 && system(("mkdir -p '" + folder + "'").c_str()) != 0) abort();
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    return path;
}

} // namespace fuzz
