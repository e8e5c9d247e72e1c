#pragma once
// Shared fixture of the gui drawing tests: a renderer drawing into the test
// window with the design size equal to the window, read back by pixel.
#include "gltest.h"
#include "gui/font.h"
#include "gui/renderer/renderer.h"

#include <memory>
#include <string>
#include <vector>

namespace guitest {

const int W = 640, H = 480;

inline std::string glErrors() {
    std::string errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) errors += std::to_string(e) + " ";
    return errors;
}

class RendererGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        glErrors();
        glViewport(0, 0, W, H);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer = std::make_unique<gui::Renderer>();
        renderer->setSize(Point(W, H), Point(W, H));
    }
    void TearDown() override {
        renderer.reset();
        EXPECT_EQ(glErrors(), "");
    }
    // Pixel at design coordinates (y from the top)
    gltest::Pixel at(int x, int y) { return gltest::readPixel(x, H - 1 - y); }
    int batchCount() const {
        int n = 0;
        for (const gui::Renderer::Batch* b = renderer->getFirstBatch(); b; b = b->next) ++n;
        return n;
    }
    const gui::Renderer::Batch* batch(int i) const {
        const gui::Renderer::Batch* b = renderer->getFirstBatch();
        while (b && i--) b = b->next;
        return b;
    }
    int solidImage(int w, int h, unsigned rgba) {
        std::vector<unsigned> pixels(w * h, rgba);
        return renderer->addImage("solid", w, h, 4, pixels.data());
    }

    std::unique_ptr<gui::Renderer> renderer;
};

inline bool near(const gltest::Pixel& p, int r, int g, int b, int tolerance = 3) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// A font whose glyphs for 'a' to 'z' are white boxes size/2 wide and size
// high, side by side in one row; its line height is the size plus 2.
class BoxFont : public gui::FontLoader {
public:
    explicit BoxFont(int sheetWidth = 0, int sheetHeight = 0) : m_w(sheetWidth), m_h(sheetHeight) {}
    bool build(int size) override {
        beginSize(size, size + 2);
        createGlyphSets();
        int w = m_w ? m_w : 26 * (size / 2), h = m_h ? m_h : size;
        for (int c = 'a'; c <= 'z'; ++c) setGlyph(c, Rect((c - 'a') * (size / 2), 0, size / 2, size));
        std::vector<unsigned> pixels(w * h, 0xffffffffu);
        addGlyphImage(w, h, (const unsigned char*)pixels.data());
        return true;
    }

private:
    int m_w, m_h;
};

} // namespace guitest
