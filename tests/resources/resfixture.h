#pragma once
// A private data folder for one test, and a registry over it with a current
// OpenGL context.
#include "gltest.h"
#include "resources/resources.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace restest {

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/ostrane_resources_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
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
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

// Everything printed while f runs
template<class F> std::string printed(F f) {
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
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
