#pragma once
// A real window with an OpenGL 4.x core context for tests that draw. The
// window is the engine's own, created once per test program on $DISPLAY and
// kept until the program ends; GLTest makes its context current before each
// test.
#include <gtest/gtest.h> // before the X11 headers: they define None
#include "window/x11window.h"
#include "opengl.h"

namespace gltest {

inline base::X11Window* window(int width = 640, int height = 480) {
    static base::X11Window* w = [&] {
        auto* created = new base::X11Window(width, height, 0, 32, 24, 0);
        if (!created->create() || !created->makeCurrent()) {
            delete created;
            return (base::X11Window*)nullptr;
        }
        created->initialiseGL();
        return created;
    }();
    return w;
}

// Reads one pixel of the current framebuffer as RGBA bytes, origin bottom left.
struct Pixel {
    unsigned char r, g, b, a;
};
inline Pixel readPixel(int x, int y) {
    Pixel p = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

// For fixtures that open windows on a private X server: a window of the
// shared display, made before the private server starts (as a base class,
// ahead of the members), whose context keeps the drawing driver loaded until
// the program ends. The driver's own allocations, left behind when a private
// window's context goes, then stay attributed to it, and the leak checker's
// suppressions apply to them.
struct DriverKeeper {
    DriverKeeper() { window(); }
};

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no X display or no OpenGL 4 core context";
        ASSERT_TRUE(window()->makeCurrent());
    }
};

} // namespace gltest
