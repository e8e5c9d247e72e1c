#pragma once
// A private data folder for one test, and a registry over it with a current
// OpenGL context.
#include "children.h"
#include "output.h"
#include "gltest.h"
#include "resources/resources.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/renderqueue.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace restest {

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/ostrane_resources_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string at(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(at(name), std::ios::binary) << text;
    }
    // Runs ImageMagick with "%" in the arguments standing for the file's path
    void convert(const std::string& name, const std::string& arguments) const {
        std::string args = arguments;
        const size_t p = args.find('%');
        args.replace(p, 1, "'" + at(name) + "'");
        const std::string command = "/usr/bin/convert " + args;
        ASSERT_EQ(children::run(command), 0) << command;
    }
};

// The full-screen quad's vertex stage, and a fragment stage whose colour comes
// from a variable, blue from the texture's red channel, and alpha from the
// define OPAQUE (so that a test sees whether defines were passed on).
inline const char* quadVert = "#version 330 core\nin vec2 vertex;\nin vec2 texCoord;\nout vec2 uv;\n"
                              "void main() { uv = texCoord; gl_Position = vec4(vertex, 0.0, 1.0); }\n";
inline const char* tintFrag = "#version 330 core\nuniform vec3 colour;\nuniform sampler2D image;\nin vec2 uv;\n"
                              "out vec4 buf0;\nvoid main() {\n#ifdef OPAQUE\n float a = 1.0;\n#else\n float a = 0.0;\n"
                              "#endif\n buf0 = vec4(colour.rg, texture(image, uv).r, a);\n}\n";

// Draws a built 64 x 64 chain onto the screen cleared to clear and reads the
// middle pixel back.
inline gltest::Pixel drawChain(base::CompositorChain& chain, float r, float g, float b, float a) {
    base::FrameBuffer::screen->bind();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    base::RenderQueue queue;
    chain.render(base::FrameBuffer::screen, Rect(0, 0, 64, 64), nullptr, &queue);
    base::FrameBuffer::screen->bind();
    return gltest::readPixel(32, 32);
}

class RegistryGL : public gltest::GLTest {
protected:
    // Files are written first, then mounted: a mounted folder is scanned once.
    void mount() {
        resources = std::make_unique<base::Resources>();
        resources->addPath(dir.path.c_str(), true, nullptr);
    }
    void TearDown() override { resources.reset(); }

    TempDir dir;
    std::unique_ptr<base::Resources> resources;
};

} // namespace restest
