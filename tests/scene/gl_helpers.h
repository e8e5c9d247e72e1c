#pragma once
// Helpers of the rendering tests that need a context.
#include "gltest.h"
#include "scene/shader.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace scenetest {

// Every OpenGL error raised since the last call, as their codes
inline std::string glErrors() {
    std::string errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) errors += std::to_string(e) + " ";
    return errors;
}

// The window starts with blending, depth test and culling on; the drawing
// tests want every fragment written as the shader made it.
inline void plainState() {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// Vertex stage of a triangle that covers the viewport, with no vertex data
inline const char* coverVertexSource() {
    return "#version 330\n"
           "out vec2 uv;\n"
           "void main() {\n"
           "    vec2 p = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID >> 1) * 4 - 1);\n"
           "    uv = p * 0.5 + 0.5;\n"
           "    gl_Position = vec4(p, 0.0, 1.0);\n"
           "}\n";
}

// A vertex array object: the core profile draws nothing without one
struct VertexArray {
    unsigned id = 0;
    VertexArray() {
        glGenVertexArrays(1, &id);
        glBindVertexArray(id);
    }
    ~VertexArray() {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &id);
    }
};

inline bool near(const gltest::Pixel& p, int r, int g, int b, int a, int tolerance = 2) {
    auto close = [&](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(p.r, r) && close(p.g, g) && close(p.b, b) && close(p.a, a);
}

inline std::string str(const gltest::Pixel& p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
           std::to_string(p.a) + ")";
}

// The colour alone, whatever the alpha
inline bool nearRgb(const gltest::Pixel& p, int r, int g, int b, int tolerance = 2) {
    return abs(p.r - r) <= tolerance && abs(p.g - g) <= tolerance && abs(p.b - b) <= tolerance;
}

inline std::string rgbText(const gltest::Pixel& p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

} // namespace scenetest
