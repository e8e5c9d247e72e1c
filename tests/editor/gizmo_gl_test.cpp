// The gizmo drawn into a framebuffer, checked by reading pixels back.
#include "editor/gizmo.h"
#include "gltest.h"
#include "offscreen.h"
#include "output.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/texture.h"

#include <memory>
#include <string>

using base::Camera;
using editor::Gizmo;

namespace {

constexpr int SIZE = 128;

std::string glErrors() {
    std::string errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) errors += std::to_string(e) + " ";
    return errors;
}

// A 60 degree view of the origin from (0, 0, 10): the gizmo's handles are 2
// units long, about 22 pixels, and the origin is at pixel (64, 64).
class GizmoGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        glErrors();
        view = std::make_unique<gltest::Offscreen>(SIZE, SIZE);
        ASSERT_TRUE(view->isComplete());
        camera.lookAt(vec3(0, 0, 10), vec3(0, 0, 0), vec3(0, 1, 0));
    }
    void TearDown() override {
        view.reset();
        EXPECT_EQ(glErrors(), "");
    }

    // Depth cleared to the nearest value: only a gizmo that ignores the depth
    // test shows at all
    void draw(Gizmo& gizmo) {
        view->begin(camera, Colour(0, 0, 0, 1), 0);
        gizmo.draw(view->state());
    }

    // The strongest pixel of a line crossing pixel (x, y) in either neighbour
    static gltest::Pixel strongest(int x, int y, bool vertical) {
        gltest::Pixel best = {};
        for (int d = -1; d <= 1; ++d) {
            gltest::Pixel p = vertical ? gltest::readPixel(x + d, y) : gltest::readPixel(x, y + d);
            if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
        }
        return best;
    }

    Camera camera{60.f, 1.f, 0.1f, 100.f};
    std::unique_ptr<gltest::Offscreen> view;
};

TEST_F(GizmoGL, MoveArrowsShowInTheirColoursOverEverything) {
    Gizmo gizmo;
    gizmo.setPosition(vec3(0, 0, 0));
    draw(gizmo);
    EXPECT_NEAR(gizmo.getSize(), 2.f, 1e-4f);
    struct Case {
        int x, y;
        bool vertical;
        int r, g, b;
    } cases[] = {
        {76, 64, false, 178, 0, 0}, // x arrow, red
        {64, 76, true, 0, 178, 0},  // y arrow, green
        {100, 64, false, 0, 0, 0},  // beyond the x arrow's tip
        {76, 76, false, 0, 0, 0},   // between the arrows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y);
        gltest::Pixel p = strongest(c.x, c.y, c.vertical);
        EXPECT_NEAR(p.r, c.r, 30);
        EXPECT_NEAR(p.g, c.g, 30);
        EXPECT_NEAR(p.b, c.b, 30);
    }

    // Hovering the x arrow highlights it
    Gizmo::MouseRay ray;
    Gizmo::makeRay(ray, &camera, 76, 64, SIZE, SIZE);
    EXPECT_TRUE(gizmo.drag(ray));
    EXPECT_EQ(gizmo.getHandle(), 1);
    draw(gizmo);
    gltest::Pixel p = strongest(76, 64, false);
    EXPECT_NEAR(p.r, 255, 30);
    EXPECT_NEAR(p.g, 102, 30);
    EXPECT_NEAR(p.b, 102, 30);
}

TEST_F(GizmoGL, RotateRingsFaceTheCamera) {
    Gizmo gizmo;
    gizmo.setMode(Gizmo::ROTATE);
    draw(gizmo);
    // Outwards from the centre at 30 degrees, clear of the two edge-on rings:
    // first ring 3 (blue, radius 0.9 size) in the view plane, then the white
    // outer ring at the full size, about 20 and 22 pixels out.
    const float c = cosf(0.5235988f), s = sinf(0.5235988f);
    float blue = 0, white = 0;
    for (float r = 12; r <= 30; r += 0.5f) {
        gltest::Pixel p = gltest::readPixel((int)lroundf(64 + r * c), (int)lroundf(64 + r * s));
        if (!blue && p.b > 150 && p.r < 60 && p.g < 60) blue = r;
        if (!white && p.r > 200 && p.g > 200 && p.b > 200) white = r;
        if (r < 15) { EXPECT_EQ(p.r + p.g + p.b, 0) << "radius " << r; }
    }
    EXPECT_NEAR(blue, 20, 2);
    EXPECT_NEAR(white, 22, 2);
    EXPECT_LT(blue, white);
}

TEST_F(GizmoGL, GizmosShareOneMaterialAndGiveTheirArraysBack) {
    auto first = std::make_unique<Gizmo>();
    draw(*first);
    base::Material* material = first->getMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(first->getVAO(), 0u);
    // Deleting a gizmo must leave the shared arrays to the others
    first.reset();
    Gizmo second;
    second.setMode(Gizmo::SCALE);
    draw(second);
    EXPECT_EQ(second.getMaterial(), material);
    EXPECT_EQ(second.getVAO(), 0u);
    EXPECT_NEAR(strongest(76, 64, false).r, 178, 30);
}

TEST_F(GizmoGL, UnusableMaterialIsReportedAndDrawsNothing) {
    base::Material material;
    material.addPass("default"); // no shader
    Gizmo gizmo;
    gizmo.setMaterial(&material);
    std::string out = captureOutput([&] { draw(gizmo); });
    EXPECT_EQ(out, "Gizmo material error\n");
    EXPECT_EQ(strongest(76, 64, false).r, 0);
}

} // namespace
