#include "glerror.h"
#include "opengl.h"

#include <cstdio>
#include <cstring>

const char* getGLErrorString(unsigned code) {
    switch (code) {
    case 0:
        return "No Error";
    case 0x500:
        return "Invalid Enum";
    case 0x501:
        return "Invalid Value";
    case 0x502:
        return "Invalid Operation";
    case 0x503:
        return "Stack Overflow";
    case 0x504:
        return "Stack Underflow";
    case 0x505:
        return "Out Of Memory";
    default:
        return "Unknown error";
    }
}

namespace base {

int drainGLErrors(const char* file, int line) {
    // The build names files from the source tree's root (src/...); a compiler
    // cache may hand the compiler the file relative to the build folder
    // instead (../../src/...).
    while (strncmp(file, "../", 3) == 0 || strncmp(file, "./", 2) == 0) file = strchr(file, '/') + 1;
    int count = 0;
    for (unsigned code = glGetError(); code != GL_NO_ERROR; code = glGetError()) {
        printf("OpenGL Error %s: %s:%d\n", getGLErrorString(code), file, line);
        fflush(stdout);
        // A context that is gone reports the same error forever.
        if (++count >= 64) break;
    }
    return count;
}

} // namespace base
