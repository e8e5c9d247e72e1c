// The batched renderer: image registry, batch choice under clips and painter's
// order, and what reaches the screen.
#include "gui/imagegen/imagegen.h"
#include "gui/skin.h"
#include "guitest.h"

#include <gtest/gtest.h>

using gui::Renderer;
using guitest::near;
using guitest::RendererGL;

namespace {

// Index 0 is the built-in blank image, a single pixel at the page's corner, so the first added
// image gets index 1 and starts at x = 1. The expected places in the table depend on the order of
// the cases: the second 16 x 16 image starts at 1 + 16 = 17.
TEST_F(RendererGL, ImagesShareTheAtlasOrGetTheirOwnTexture) {
    const Renderer::ImageInfo* blank = renderer->getImageInfo(0);
    ASSERT_NE(blank, nullptr);
    EXPECT_STREQ(renderer->getImageName(0), "blank");
    EXPECT_TRUE(blank->inAtlas);
    EXPECT_EQ(renderer->getImageSize(0), Point(1, 1));
    ASSERT_EQ(renderer->getPages().size(), 1u);
    EXPECT_EQ(renderer->getPages()[0].placements[0].rect, Rect(0, 0, 1, 1));

    // The place is compared just for the images that go into the atlas; the others carry an empty
    // Rect.
    struct Case {
        int w, h, channels;
        bool inAtlas;
        Rect place;
    };
    const Case cases[] = {
        {16, 16, 4, true, Rect(1, 0, 16, 16)},
        {16, 16, 4, true, Rect(17, 0, 16, 16)},
        {300, 10, 4, false, Rect()},
        {5, 3, 3, false, Rect()},
        {3, 3, 1, false, Rect()},
        {256, 256, 4, false, Rect()},               // the page is no longer empty
        {200, 200, 4, true, Rect(1, 16, 200, 200)}, // below the first 16 x 16
    };
    // One buffer serves the whole table: it holds 360000 bytes, and the largest case, 256 x 256
    // with four channels, reads 262144.
    std::vector<unsigned char> pixels(300 * 300 * 4, 200);
    for (const Case& c : cases) {
        // The seven images share one name, so the lookup of "img" further down has to settle for
        // the first of them, index 1.
        int i = renderer->addImage("img", c.w, c.h, c.channels, pixels.data());
        const Renderer::ImageInfo* info = renderer->getImageInfo(i);
        EXPECT_EQ((bool)info->inAtlas, c.inAtlas) << c.w << "x" << c.h;
        if (c.inAtlas)
            EXPECT_EQ(renderer->getPages()[0].placements.back().rect, c.place);
        else {
            EXPECT_TRUE(glIsTexture(info->texture));
            // The scale turns pixels into texture coordinates of the image's own texture: for the
            // image 5 pixels wide it is 0.2.
            EXPECT_FLOAT_EQ(info->scaleU, 1.f / c.w);
        }
    }
    EXPECT_EQ(renderer->getImage("blank"), 0);
    EXPECT_EQ(renderer->getImage("img"), 1);
    EXPECT_EQ(renderer->getImage("none"), -1);
    EXPECT_EQ(renderer->getImage(nullptr), -1);
    EXPECT_EQ(renderer->addImage("no such file.png"), -1);
    EXPECT_EQ(renderer->addImage(""), -1);
    EXPECT_FALSE(renderer->updateImage(99, 1, 1, 4, pixels.data()));
    EXPECT_FALSE(renderer->setImageTexture(-1, 1, 1, 0));

    // Use counts never go below zero
    EXPECT_EQ(renderer->releaseImage(1), nullptr);
    // The count goes from 0 to 1 here and back to 0 with the next release, which still returns the
    // image. One more release finds nothing to give back and returns null, as does an index past
    // the last image.
    EXPECT_NE(renderer->acquireImage(1), nullptr);
    EXPECT_NE(renderer->releaseImage(1), nullptr);
    EXPECT_EQ(renderer->releaseImage(1), nullptr);
    EXPECT_EQ(renderer->acquireImage(50), nullptr);
}

TEST_F(RendererGL, DeletedImagesDrawBlankAndKeepOtherIndices) {
    // Image pixels hold red in the lowest byte, so 0xff0000ff is red here. The colours given to
    // drawRect have blue there instead: the same number draws blue in the clip test.
    int red = solidImage(8, 8, 0xff0000ffu);
    int green = solidImage(8, 8, 0xff00ff00u);
    std::vector<unsigned char> rgb(8 * 8 * 3, 255);
    int own = renderer->addImage("own", 8, 8, 3, rgb.data());
    renderer->deleteImage(red);
    renderer->deleteImage(own);
    // Deleting the blank image must have no effect, because the deleted slots fall back on it when
    // they are drawn.
    renderer->deleteImage(0);
    EXPECT_STREQ(renderer->getImageName(0), "blank");
    EXPECT_FALSE(renderer->isImageUsed(red));
    EXPECT_TRUE(renderer->isImageUsed(green));
    // Both solid images carry this name. The lookup has to pass over the deleted one, which has
    // the lower index, and find the second.
    EXPECT_EQ(renderer->getImage("solid"), green);

    renderer->drawImage(red, Rect(0, 0, 20, 20), 0x0000ff, 0.f, 1.f);
    renderer->drawImage(green, Rect(40, 0, 20, 20), 0xffffff, 0.f, 1.f);
    renderer->drawImage(own, Rect(80, 0, 20, 20), 0xffffff, 0.f, 1.f);
    renderer->renderOrtho();
    EXPECT_TRUE(near(at(10, 10), 0, 0, 255)) << "blank tinted blue";
    EXPECT_TRUE(near(at(50, 10), 0, 255, 0));
    EXPECT_TRUE(near(at(90, 10), 255, 255, 255));

    // A deleted slot can be given new pixels again
    std::vector<unsigned> yellow(4 * 4, 0xff00ffffu);
    EXPECT_TRUE(renderer->updateImage(red, 4, 4, 4, yellow.data()));
    // Rendering ends the frame and leaves no clip, and without a clip nothing is collected.
    // Setting the size again opens the next frame; without it the following draw would be dropped.
    renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
    renderer->drawImage(red, Rect(0, 0, 20, 20), 0xffffff, 0.f, 1.f);
    renderer->renderOrtho();
    EXPECT_TRUE(near(at(10, 10), 255, 255, 0));
}

TEST_F(RendererGL, PainterOrderSurvivesBatching) {
    int red = solidImage(8, 8, 0xff0000ffu);
    // A one-channel image gets a texture of its own, which is what keeps it out of the batch of
    // atlas images.
    std::vector<unsigned char> grey(4 * 4, 128);
    int own = renderer->addImage("grey", 4, 4, 1, grey.data());

    renderer->drawImage(red, Rect(0, 0, 40, 40), 0xffffff, 0.f, 1.f);  // atlas texture
    renderer->drawImage(own, Rect(20, 0, 40, 40), 0xffffff, 0.f, 1.f); // own texture over it
    renderer->drawRect(Rect(200, 0, 10, 10), 0xff00ff00);              // atlas again, elsewhere: joins batch 1
    EXPECT_EQ(batchCount(), 2);
    // This image covers x = 50 to 70 and the grey one 20 to 60. Joining the first atlas batch
    // would put it under the grey one, so the shared texture is not enough.
    renderer->drawImage(red, Rect(50, 0, 20, 20), 0xffffff, 0.f, 1.f); // over the grey one: a new batch
    EXPECT_EQ(batchCount(), 3);
    renderer->drawRect(Rect(700, 0, 10, 10), -1); // wholly outside the design area
    EXPECT_EQ(batchCount(), 3);
    renderer->renderOrtho();

    EXPECT_TRUE(near(at(10, 10), 255, 0, 0));
    // Both the red and the grey image cover x = 30, so this pixel tells which was drawn last. At x
    // = 55 the order is the other way round, with the later red image on top.
    EXPECT_TRUE(near(at(30, 10), 128, 128, 128)) << "grey images draw grey";
    EXPECT_TRUE(near(at(55, 10), 255, 0, 0));
    EXPECT_TRUE(near(at(205, 5), 0, 255, 0));

    // An own texture given colour pixels shows them in colour
    std::vector<unsigned> blue(4 * 4, 0xffff0000u);
    ASSERT_TRUE(renderer->updateImage(own, 4, 4, 4, blue.data()));
    // Four channels and a small size would qualify a new image for the atlas, but an image that
    // has its own texture keeps it when updated.
    EXPECT_FALSE(renderer->getImageInfo(own)->inAtlas);
    renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
    renderer->drawImage(own, Rect(300, 300, 10, 10), 0xffffff, 0.f, 1.f);
    renderer->renderOrtho();
    EXPECT_TRUE(near(at(305, 305), 0, 0, 255));
}

TEST_F(RendererGL, ClipsJoinBatchesOnlyWhereTheyShowTheSame) {
    // A quad under a narrower clip whose visible part lies inside the open
    // batch's clip, and which that clip would not show more of, joins it.
    renderer->drawRect(Rect(0, 0, 10, 10), -1);
    // The clip spans 100 to 200 both ways. The next rectangle, 120 to 130, lies wholly inside it,
    // so the wider clip of the open batch shows exactly the same pixels.
    renderer->pushClip(Rect(100, 100, 100, 100));
    renderer->drawRect(Rect(120, 120, 10, 10), -1);
    EXPECT_EQ(batchCount(), 1);
    // A quad that would spill out of the clip needs a clipped batch
    renderer->drawRect(Rect(190, 100, 50, 10), 0xff0000ff);
    EXPECT_EQ(batchCount(), 2);
    EXPECT_EQ(batch(1)->clip, Rect(100, 100, 100, 100));
    renderer->popClip();
    renderer->popClip(); // one too many: the whole area stays the clip
    // This rectangle overlaps nothing in the second batch, yet it cannot join it, since that
    // batch's clip would hide it. It opens a third batch with the full clip.
    renderer->drawRect(Rect(300, 0, 10, 10), 0xff00ff00);
    EXPECT_EQ(batchCount(), 3);
    EXPECT_EQ(batch(2)->clip, Rect(0, 0, guitest::W, guitest::H));
    renderer->renderOrtho();

    EXPECT_TRUE(near(at(195, 105), 0, 0, 255));
    // The rectangle runs from x = 190 to 240 and the clip ends at 200, so this pixel is inside the
    // one and outside the other.
    EXPECT_TRUE(near(at(205, 105), 0, 0, 0)) << "clipped away";
    EXPECT_TRUE(near(at(125, 125), 255, 255, 255));
    EXPECT_TRUE(near(at(305, 5), 0, 255, 0));
}

TEST_F(RendererGL, RenderStateAndScissor) {
    // A frame without primitives touches no state
    glDisable(GL_BLEND);
    // Both states are set to known values first, so that finding them unchanged shows the empty
    // frame returned without touching them.
    glEnable(GL_DEPTH_TEST);
    renderer->pushClip(Rect(0, 0, 5, 5));
    renderer->renderOrtho();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Between frames there is no clip: nothing is collected
    renderer->pushClip(Rect(0, 0, 5, 5));
    renderer->drawRect(Rect(0, 0, 10, 10), -1);
    EXPECT_EQ(batchCount(), 0);

    // Without the clip flag nothing is scissored
    renderer->setSize(Point(guitest::W, guitest::H), Point(guitest::W, guitest::H));
    renderer->pushClip(Rect(0, 0, 50, 50));
    renderer->drawRect(Rect(40, 0, 40, 10), 0x80ff0000);
    // Maps x from 0..W to -1..1 and y from 0..H to 1..-1, which puts the origin at the top left as
    // in renderOrtho.
    Matrix ortho;
    ortho.m[0] = 2.f / guitest::W;
    ortho.m[5] = -2.f / guitest::H;
    ortho.m[12] = -1;
    ortho.m[13] = 1;
    renderer->render(ortho, false, true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // An alpha of 0x80 over black leaves 255 * 128 / 255 = 128 of the red. The second pixel, x =
    // 70, is past the clip's edge at 50: the quad itself was not cut, so clipping rests on the
    // scissor alone.
    EXPECT_TRUE(near(at(45, 5), 128, 0, 0));
    EXPECT_TRUE(near(at(70, 5), 128, 0, 0)) << "drawn past the clip";

    // A design area drawn into a viewport of half its size is scissored to scale
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    // The design area is twice the viewport, so the clip from 100 to 200 becomes pixels 50 to 100.
    // The rectangle would reach pixel 200, which makes the black pixels at 45 and 105 the work of
    // the clip.
    renderer->setSize(Point(guitest::W * 2, guitest::H * 2), Point(guitest::W, guitest::H));
    renderer->pushClip(Rect(100, 100, 100, 100));
    renderer->drawRect(Rect(0, 0, 400, 400), 0xffffffff);
    renderer->popClip();
    renderer->renderOrtho();
    EXPECT_TRUE(near(at(75, 75), 255, 255, 255));
    EXPECT_TRUE(near(at(45, 75), 0, 0, 0));
    EXPECT_TRUE(near(at(105, 75), 0, 0, 0));
}

TEST_F(RendererGL, BatchesNeverOutgrowSixteenBitIndices) {
    // Polygons share the batch of rectangles; fill it close to the limit
    std::vector<Point> points(1000);
    // The shape does not matter, just the 1000 vertices it adds. Sixty-five polygons make 65000,
    // and one more would make 66000, past the 65536 that a 16-bit index can address.
    for (int i = 0; i < 1000; ++i) points[i] = Point(i % 7, i % 5 + (i & 1));
    for (int i = 0; i < 65; ++i) renderer->drawPolygon(1000, points.data(), Point(10, 10), 0xffffffff);
    ASSERT_EQ(batchCount(), 1);
    EXPECT_EQ(batch(0)->vertices.size(), 65000u);
    renderer->drawPolygon(1000, points.data(), Point(10, 10), 0xffffffff);
    EXPECT_EQ(batchCount(), 2);
    // Indices count from the start of their own batch, so each must stay below that batch's vertex
    // count.
    for (const Renderer::Batch* b = renderer->getFirstBatch(); b; b = b->next)
        for (uint16_t i : b->indices) ASSERT_LT(i, b->vertices.size());
    renderer->renderOrtho();
}

TEST_F(RendererGL, GeneratedImagesAreRegeneratedInPlace) {
    gui::ImageGenerator g;
    g.radius = 3;
    for (int& c : g.corners) c = 1;
    g.states[0] = {(int)0xffff0000, (int)0xff00ff00};
    int first = renderer->createImage("box", g);
    ASSERT_GT(first, 0);
    EXPECT_EQ(renderer->getImageSize(first), Point(8, 8));
    g.kind = 1;
    // With kind 1 the image has four 8 x 8 tiles in a 16 x 16 square, one for each state. The
    // second colour of a state fills the inside. Making "box" again must reuse its index, so the
    // count stays at two with the blank image.
    for (int s = 1; s < 4; ++s) g.states[s] = {(int)0xffff0000, (int)0xff0000ff};
    EXPECT_EQ(renderer->createImage("box", g), first);
    EXPECT_EQ(renderer->getImageSize(first), Point(16, 16));
    EXPECT_EQ(renderer->getImageCount(), 2);
    gui::ImageGenerator glyphs;
    glyphs.kind = 3;
    glyphs.radius = 3;
    EXPECT_EQ(renderer->createImage("glyphs", glyphs), -1);
    glyphs.radius = 14;
    int sheet = renderer->createImage("glyphs", glyphs);
    // Three columns by two rows of 14 pixels. With a radius of 3 this kind is refused and gives
    // -1.
    EXPECT_EQ(renderer->getImageSize(sheet), Point(42, 28));

    // Tile 0 is green inside, tile 1 blue
    renderer->drawImage(first, Rect(0, 0, 64, 64), 0xffffff, 0.f, 1.f);
    // The box is already queued when this adds another image, so its quad must stay valid until
    // the frame is rendered. The caller owns the returned skin.
    std::unique_ptr<gui::Skin> skin(renderer->createDefaultSkin((int)0xff808080, (int)0xff202020));
    EXPECT_EQ(renderer->getImage("default"), skin->getImage());
    EXPECT_EQ(renderer->getImageSize(skin->getImage()), Point(8, 8));
    EXPECT_EQ(skin->getStateCount(), 4);
    // The four states are 4 x 4 tiles of the 8 x 8 image, so the last one starts at (4, 4).
    EXPECT_EQ(skin->getState(3).coord, Rect(4, 4, 4, 4));
    EXPECT_EQ(skin->getState(2).border.left, 2);
    renderer->drawSkin(skin.get(), Rect(100, 0, 40, 40), -1, 0);
    renderer->drawSkin(skin.get(), Rect(200, 0, 40, 40), -1, 2);
    renderer->renderOrtho();
    // The 16 x 16 image is drawn four times as large, so screen pixel 12 falls on image pixel 3,
    // inside tile 0, and 44 on image pixel 11, inside tile 1.
    EXPECT_TRUE(near(at(12, 12), 0, 255, 0));
    EXPECT_TRUE(near(at(44, 12), 0, 0, 255));
    EXPECT_TRUE(near(at(120, 20), 0x20, 0x20, 0x20));
    EXPECT_TRUE(near(at(100, 20), 0x80, 0x80, 0x80));
    // The pressed state takes 30 from both colours: 0x80 is 128 and gives 98, or 0x62; 0x20 is 32
    // and gives 2.
    EXPECT_TRUE(near(at(200, 20), 0x62, 0x62, 0x62)) << "pressed line 30 darker";
    EXPECT_TRUE(near(at(220, 20), 0x02, 0x02, 0x02));
}

} // namespace
