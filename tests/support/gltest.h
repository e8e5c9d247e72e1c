#pragma once
// A real window with an OpenGL 4.x core context for tests that draw. The
// window is the engine's own, created once per test program on $DISPLAY and
// kept until the program ends; GLTest makes its context current before each
// test and lets it go after. At exit the window goes first: closing its display joins the driver's
// threads (rasterisers, shader cache writer), which must be gone before
// LeakSanitizer stops every thread of the process to scan their stacks; one
// still winding down crashes the leak checker's tracer.
#include <gtest/gtest.h> // before the X11 headers: they define None
#include "scene/framebuffer.h"
#include "window/x11window.h"
#include "opengl.h"

#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <string>

namespace gltest {

inline base::X11Window* window(int width = 640, int height = 480) {
    // Destroyed by the exit handlers in reverse order of registration: after
    // anything registered later, before what the driver registered while the
    // window was made.
    static std::unique_ptr<base::X11Window> w = [&] {
        auto created = std::make_unique<base::X11Window>(width, height, 0, 32, 24, 0);
        if (!created->create() || !created->makeCurrent()) created.reset();
        if (created) created->initialiseGL();
        // Closing the display unloads the driver; keep every library loaded
        // so far mapped, so that leak reports still name the driver's
        // allocations and the suppressions for them apply.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                if (info->dlpi_name && *info->dlpi_name)
                    dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
        return created;
    }();
    return w.get();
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

// Every OpenGL error raised since the last call, as their codes
inline std::string glErrors() {
    std::string errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) errors += std::to_string(e) + " ";
    return errors;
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
        // The screen framebuffer takes the size of the last window made; a
        // test may have made one of its own since.
        base::FrameBuffer::setScreenSize(window()->getSize().x, window()->getSize().y);
    }
    // The context is let go once the fixture's own objects have gone with it,
    // so that a later test of this program finds the context it left, or none:
    // buffers of another context, bound here by their names, fail.
    ~GLTest() override {
        if (window()) glXMakeCurrent(window()->getDisplay(), 0, nullptr);
    }
};

} // namespace gltest
