#include "gltest.h"
#include "scene/autovariables.h"
#include "scene/camera.h"

namespace {

using AutoVariablesGL = gltest::GLTest;

// The viewport is read from OpenGL when the camera is set, so a pass that
// binds its target first sees the target's size.
TEST_F(AutoVariablesGL, ViewportSizeIsReadWhenTheCameraIsSet) {
    base::AutoVariableSource source;
    base::Camera camera(60.f, 2.f, 1.f, 10.f);
    auto viewport = [&] {
        int size = 0, count = 0;
        const void* data = nullptr;
        EXPECT_EQ(source.getValue(base::AutoVariableSource::VIEWPORT_SIZE, size, count, data), 1);
        EXPECT_EQ(size, 4);
        const float* f = static_cast<const float*>(data);
        return std::vector<float>(f, f + 4);
    };
    glViewport(10, 20, 200, 100);
    source.setCamera(&camera);
    EXPECT_EQ(viewport(), (std::vector<float>{200, 100, 0.005f, 0.01f}));
    // A later viewport change is not seen until the camera is set again.
    glViewport(0, 0, 64, 32);
    EXPECT_EQ(viewport()[0], 200);
    source.setCamera(&camera);
    EXPECT_EQ(viewport(), (std::vector<float>{64, 32, 1 / 64.f, 1 / 32.f}));
}

} // namespace
