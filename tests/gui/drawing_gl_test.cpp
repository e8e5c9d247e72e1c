// Drawing operations: the vertices each primitive leaves in its batch, and
// the pixels that reach the screen.
#include "gui/skin.h"
#include "children.h"
#include "guitest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using gui::Renderer;
using gui::Skin;
using guitest::near;
using guitest::RendererGL;

namespace {

class DrawingGL : public RendererGL {
protected:
    void SetUp() override {
        RendererGL::SetUp();
        guitest::BoxFont loader;
        loader.addRange('a', 'z');
        ASSERT_TRUE(font.addSize(&loader, 16)); // glyphs 8 x 16, lines 18 apart
    }
    gui::Font font;
};

TEST_F(DrawingGL, NinePatchesKeepTheirBordersAndShrinkThemInProportion) {
    int image = solidImage(16, 16, 0xffffffffu);
    struct Case {
        Rect rect;
        Skin::Border border;
        float columns[4]; // x of the vertex columns
        float rows[4];
    };
    const Case cases[] = {
        {Rect(10, 20, 100, 50), Skin::Border(4, 3, 2, 1), {10, 14, 108, 110}, {20, 23, 69, 70}},
        {Rect(0, 0, 6, 6), Skin::Border(4), {0, 3, 3, 6}, {0, 3, 3, 6}},
        {Rect(0, 0, 5, 4), Skin::Border(1, 3, 4, 5), {0, 1, 1, 5}, {0, 2, 2, 4}},
    };
    for (const Case& c : cases) {
        Skin skin(1);
        skin.setImage(image);
        skin.setState(0, Rect(0, 0, 16, 16), c.border, -1, -1, Point());
        renderer->drawSkin(&skin, c.rect, -1, 0);
        ASSERT_EQ(batchCount(), 1);
        const Renderer::Batch* b = batch(0);
        ASSERT_EQ(b->vertices.size(), 16u);
        EXPECT_EQ(b->indices.size(), 54u);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(b->vertices[r * 4 + k].x, c.columns[k]) << c.rect.width << " col " << k;
                EXPECT_EQ(b->vertices[r * 4 + k].y, c.rows[r]) << c.rect.width << " row " << r;
            }
        renderer->render(Matrix(), false, false);
        renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
    }

    // No border: one stretched quad; no skin or an empty rectangle: nothing
    Skin flat(1);
    flat.setImage(image);
    flat.setState(0, Rect(0, 0, 16, 16), Skin::Border(), -1, -1, Point());
    renderer->drawSkin(&flat, Rect(0, 0, 30, 30), -1, 0);
    renderer->drawSkin(nullptr, Rect(0, 0, 30, 30), -1, 0);
    renderer->drawSkin(&flat, Rect(0, 0, 0, 30), -1, 0);
    renderer->drawSkin(&flat, Rect(50, 0, 30, 30), 0x00ffffff, 0);
    ASSERT_EQ(batchCount(), 1);
    EXPECT_EQ(batch(0)->vertices.size(), 4u);
    renderer->renderOrtho();
}

TEST_F(DrawingGL, TextEndsWhereTheCursorStops) {
    struct Case {
        const char* text;
        Point pos;
        int limit;
        Point end;
        size_t glyphs;
    };
    const Case cases[] = {
        {"ab\ncd", Point(10, 20), 0, Point(26, 38), 4},
        {"\n", Point(10, 20), 0, Point(10, 38), 0},
        {"aB1c", Point(0, 0), 0, Point(16, 0), 2}, // outside the ranges: no space
        {"abcdef", Point(0, 0), 3, Point(24, 0), 3},
        {"a\xc3\xa9z", Point(0, 0), 0, Point(16, 0), 2}, // two-byte character, no glyph
        {"ab\xe2", Point(0, 0), 0, Point(16, 0), 2},     // cut short at the end of the text
    };
    for (const Case& c : cases) {
        Point end = renderer->drawText(c.pos, c.text, c.limit, &font, 16, -1);
        EXPECT_EQ(end, c.end) << c.text;
        size_t vertices = renderer->getFirstBatch() ? renderer->getFirstBatch()->vertices.size() : 0;
        EXPECT_EQ(vertices, c.glyphs * 4) << c.text;
        renderer->render(Matrix(), false, false);
        renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
    }

    EXPECT_EQ(renderer->drawText(Point(5, 5), "abc", 0, &font, 16, 0x00ffffff), Point(5, 5));
    EXPECT_EQ(renderer->getFirstBatch(), nullptr);

    // Twice the size: twice the advance, and glyphs hidden by the clip cost nothing
    renderer->pushClip(Rect(0, 0, 40, 100));
    Point end = renderer->drawText(Point(0, 0), "abcdefgh", 0, &font, 32, -1);
    EXPECT_EQ(end, Point(128, 0));
    EXPECT_EQ(batch(0)->vertices.size(), 3u * 4);
    renderer->popClip();
    renderer->renderOrtho();
}

// A counted text may be one line of a longer one, or stand where no zero
// follows it: its last counted byte is put at the end of a readable page
// with an unreadable one after it. Each draw runs in a child, so that a read
// past the count is a signal the test names rather than its own end.
TEST_F(DrawingGL, ACountedTextIsReadNoFurtherThanItsCount) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    char* pages = (char*)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    struct Case {
        const char* text;
        int limit; // characters
        Point end;
        size_t glyphs;
    };
    const Case cases[] = {
        {"ab", 2, Point(16, 0), 2},
        {"a\xc3\xa9", 2, Point(8, 0), 1}, // a two-byte character last
        {"ab\n", 3, Point(0, 18), 2},     // a label's line, with its line feed
    };
    for (const Case& c : cases) {
        const size_t bytes = strlen(c.text);
        char* text = pages + page - bytes;
        memcpy(text, c.text, bytes);
        fflush(stdout);
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            children::endWithParent(parent);
            const Point end = renderer->drawText(Point(0, 0), text, c.limit, &font, 16, -1);
            const Renderer::Batch* b = renderer->getFirstBatch();
            _exit(end == c.end && (b ? b->vertices.size() : 0) == c.glyphs * 4 ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << c.limit << " characters of \"" << c.text << "\": ended by signal "
                                       << WTERMSIG(status) << ", reading past its count into the unreadable page";
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << c.limit << " characters of \"" << c.text << "\": not ending at "
                                              << c.end.x << "," << c.end.y << " with " << c.glyphs << " glyphs";
        }
    }
    munmap(pages, 2 * page);
}

TEST_F(DrawingGL, TextWithSkinsAlignsAndOffsets) {
    Skin skin(1);
    skin.setState(0, Rect(), Skin::Border(), 0xff00ff00, -1, Point(1, 1));
    struct Case {
        int align;
        Point start; // top-left of the text "ab" (16 x 18) in (100, 100, 60, 40)
    };
    const Case cases[] = {
        {5, Point(100, 100)}, {6, Point(144, 100)},  {7, Point(122, 100)},
        {9, Point(100, 122)}, {15, Point(122, 111)}, {0, Point(100, 100)},
    };
    for (const Case& c : cases) {
        skin.setFont(&font, 16, c.align);
        // The state offset applies twice in a rectangle and is taken off the result once
        Point end = renderer->drawText(Rect(100, 100, 60, 40), "ab", 0, &skin, 0);
        EXPECT_EQ(end, c.start + Point(16, 0) + Point(1, 1)) << c.align;
        EXPECT_EQ(batch(0)->vertices[0].x, c.start.x + 2) << c.align;
        EXPECT_EQ(batch(0)->vertices[0].y, c.start.y + 2) << c.align;
        EXPECT_EQ(batch(0)->vertices[0].colour, 0xff00ff00u);
        renderer->render(Matrix(), false, false);
        renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
    }
    // A skin without a font draws no text
    Skin bare(1);
    EXPECT_EQ(renderer->drawText(Point(3, 4), "ab", 0, &bare, 0), Point(3, 4));
    renderer->renderOrtho();
}

TEST_F(DrawingGL, TextReachesTheScreen) {
    renderer->drawText(Point(100, 100), "ab", 0, &font, 16, 0xffff0000);
    renderer->drawText(Point(100, 200), "a", 0, &font, 32, 0xff0000ff);
    renderer->renderOrtho();
    EXPECT_TRUE(near(at(104, 108), 255, 0, 0));
    EXPECT_TRUE(near(at(112, 108), 255, 0, 0));
    EXPECT_TRUE(near(at(120, 108), 0, 0, 0));
    EXPECT_TRUE(near(at(114, 230), 0, 0, 255));
    EXPECT_TRUE(near(at(118, 210), 0, 0, 0));
}

TEST_F(DrawingGL, ImagesColoursAndRotation) {
    int image = solidImage(4, 4, 0xffffffffu);
    renderer->drawImage(image, Rect(0, 0, 10, 10), 0xffffff, 0.f, 0.5f);
    EXPECT_EQ(batch(0)->vertices[0].colour, 0x7fffffffu);
    renderer->render(Matrix(), false, false);

    renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
    renderer->drawImage(image, Rect(0, 0, 100, 100), 0xffff0000, 0xff0000ff, true);
    renderer->drawImage(image, Rect(200, 0, 100, 100), 0xffff0000, 0xff0000ff, false);
    renderer->drawImage(image, Rect(400, 0, 100, 100), 0, 0, false); // transparent yet drawn
    // A thin bar turned a quarter turn about its centre stands upright
    renderer->drawImage(image, Rect(300, 240, 100, 10), 0x00ff00, (float)M_PI / 2, 1.f);
    EXPECT_EQ(batchCount(), 1);
    renderer->renderOrtho();
    EXPECT_TRUE(near(at(50, 2), 252, 0, 2, 6));
    EXPECT_TRUE(near(at(50, 97), 2, 0, 252, 6));
    EXPECT_TRUE(near(at(202, 50), 252, 0, 2, 6));
    EXPECT_TRUE(near(at(297, 50), 2, 0, 252, 6));
    EXPECT_TRUE(near(at(350, 200), 0, 255, 0));
    EXPECT_TRUE(near(at(320, 245), 0, 0, 0));

    gui::IconList icons;
    icons.setImageIndex(image);
    icons.addIcon("i", Rect(0, 0, 4, 4));
    renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
    renderer->drawIcon(&icons, 1, Rect(0, 0, 10, 10), -1);
    renderer->drawIcon(&icons, -1, Rect(0, 0, 10, 10), -1);
    renderer->drawIcon(nullptr, 0, Rect(0, 0, 10, 10), -1);
    EXPECT_EQ(batchCount(), 0);
    renderer->drawIcon(&icons, 0, Rect(0, 0, 10, 10), -1);
    EXPECT_EQ(batchCount(), 1);
    renderer->renderOrtho();
}

TEST_F(DrawingGL, LinesAndPolygons) {
    const Point one[] = {Point(5, 5)};
    const Point two[] = {Point(0, 10), Point(100, 10)};
    const Point tri[] = {Point(0, 0), Point(40, 0), Point(0, 40)};
    renderer->drawLines(1, one, Point(), -1, 1);
    renderer->drawPolygon(2, two, Point(), -1);
    EXPECT_EQ(batchCount(), 0);

    renderer->drawLines(2, two, Point(0, 100), 0xffff0000, 1);
    renderer->drawLines(2, two, Point(0, 110), 0xff00ff00, 1);
    ASSERT_EQ(batchCount(), 1);
    const Renderer::Batch* lines = batch(0);
    ASSERT_EQ(lines->vertices.size(), 6u);
    EXPECT_EQ(lines->vertices[2].colour, 0u); // the joint is invisible
    EXPECT_EQ(lines->vertices[3].colour, 0u);
    EXPECT_EQ(lines->vertices[3].y, 120.f);
    EXPECT_EQ(lines->indices.size(), 6u);

    renderer->drawPolygon(3, tri, Point(200, 200), 0xff0000ff);
    renderer->drawLines(2, two, Point(0, 300), 0xffffffff, 3); // another width: its own batch
    renderer->drawRect(Rect(300, 200, 10, 10), 0xff0000ff);
    EXPECT_EQ(batchCount(), 3); // polygons share the rectangles' batch
    renderer->renderOrtho();
    EXPECT_TRUE(near(at(50, 110), 255, 0, 0));
    EXPECT_TRUE(near(at(50, 120), 0, 255, 0));
    EXPECT_TRUE(near(at(50, 115), 0, 0, 0));
    EXPECT_TRUE(near(at(210, 210), 0, 0, 255));
    EXPECT_TRUE(near(at(235, 235), 0, 0, 0));
    EXPECT_TRUE(near(at(50, 310), 255, 255, 255));
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.f);
}

} // namespace
