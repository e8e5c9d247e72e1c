// Framebuffers: attachments, binding, clearing and ownership in a real context.
#include "output.h"
#include "gl_helpers.h"
#include "scene/framebuffer.h"
#include "scene/texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using base::FrameBuffer;
using base::Texture;
using scenetest::glErrors;

namespace {

// Every test starts with the screen bound and an empty error queue, and ends by binding the screen
// again and requiring that queue to be empty. An OpenGL error raised anywhere in a test body
// therefore fails that test, even if no expectation there looks for it.
class FrameBufferGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        FrameBuffer::screen->bind();
        // Called for its side effect: reading the errors drops them, so TearDown reports only
        // those raised by the test itself.
        glErrors();
    }
    void TearDown() override {
        FrameBuffer::screen->bind();
        // A failure prints the codes in decimal, for example "1282 " for GL_INVALID_OPERATION.
        EXPECT_EQ(glErrors(), "");
    }
};

// Asks OpenGL itself, so tests can compare the real binding with what FrameBuffer::current() and
// isBound() report. The start value of -1 keeps a failed query from passing as 0, the name of the
// screen framebuffer.
GLint boundFramebuffer() {
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

TEST_F(FrameBufferGL, ClearReachesEveryColourAttachmentAndDepth) {
    FrameBuffer fb(5, 3);
    ASSERT_NE(fb.getObject(), 0u);
    // Attaching while bound: drawing must reach the new attachments too
    fb.bind();
    EXPECT_NE(fb.addColour(Texture::RGBA8), 0u);
    EXPECT_NE(fb.addColour(Texture::RGBA16F), 0u);
    // Format 0 is accepted here and read back below as four bytes per pixel, whereas
    // addAttachment(0) is refused in RefusalsPrintTheirMessages.
    EXPECT_NE(fb.addColour(0), 0u);
    EXPECT_NE(fb.addDepth(Texture::D24S8, FrameBuffer::TEXTURE), 0u);
    EXPECT_EQ(fb.getColourCount(), 3);
    EXPECT_TRUE(fb.isComplete());

    fb.clear(Colour(1.0f, 0.5f, 0.0f, 1.0f), 0.25f);
    EXPECT_TRUE(fb.isBound());

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "colour " << i);
        const Texture& texture = fb.getColourTexture(i);
        EXPECT_EQ(texture.getWidth(), 5);
        // getPixels hands over an array that the caller has to free, hence the array form of
        // unique_ptr.
        std::unique_ptr<unsigned char[]> pixels(texture.getPixels());
        ASSERT_NE(pixels, nullptr);
        if (texture.getFormat() == Texture::RGBA16F) {
            // Halves of 1.0, 0.5, 0 and 1.0
            const uint16_t expected[4] = {0x3c00, 0x3800, 0, 0x3c00};
            // 5 x 3 gives 15 pixels, so index 14 is the last one; at four halves of 2 bytes each
            // it starts at byte 112. Checking the last pixel shows that the clear covered the
            // whole area.
            EXPECT_EQ(memcmp(pixels.get() + 8 * 14, expected, 8), 0);
        } else {
            const unsigned char* last = pixels.get() + 4 * 14;
            EXPECT_EQ(last[0], 255);
            // 0.5 * 255 is 127.5, which may be stored as 127 or 128.
            EXPECT_NEAR(last[1], 128, 1);
            EXPECT_EQ(last[2], 0);
        }
    }
    std::unique_ptr<unsigned char[]> depth(fb.getDepthTexture().getPixels());
    ASSERT_NE(depth, nullptr);
    uint32_t packed;
    // Pixel 7 is the middle one, row 1 and column 2 of the 5 x 3 area. Each pixel packs 24 bits of
    // depth above 8 bits of stencil, so the shift drops the stencil and 16777215, which is 2^24 -
    // 1, stands for depth 1.0.
    memcpy(&packed, depth.get() + 4 * 7, 4);
    EXPECT_NEAR((packed >> 8) / 16777215.0, 0.25, 1e-5);

    // Cleared from elsewhere, the framebuffer that was current is bound again
    FrameBuffer::screen->bind();
    fb.clear(Colour(0.0f, 0.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_TRUE(FrameBuffer::screen->isBound());
    EXPECT_EQ(boundFramebuffer(), 0);
    std::unique_ptr<unsigned char[]> pixels(fb.getColourTexture(2).getPixels());
    // Byte 2 is the blue of the first pixel. The first clear left it at 0, so 255 can only come
    // from the second one.
    EXPECT_EQ(pixels[2], 255);
}

TEST_F(FrameBufferGL, DepthStencilRenderbuffer) {
    FrameBuffer fb(16, 16);
    fb.addColour(Texture::RGBA8);
    unsigned name = fb.addDepth(Texture::D24S8, FrameBuffer::RENDERBUFFER);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(fb.getDepthKind(), FrameBuffer::RENDERBUFFER);
    fb.bind();
    GLint type = 0, object = 0, format = 0;
    // OpenGL answers a query of the combined attachment point only when depth and stencil hold the
    // same object; otherwise it raises an error, which TearDown would report.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &object);
    EXPECT_EQ(type, GL_RENDERBUFFER);
    EXPECT_EQ((unsigned)object, name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_DEPTH24_STENCIL8);
    EXPECT_TRUE(fb.isComplete());

    // A depth-only texture in its place leaves no stencil behind, also while
    // another framebuffer is bound
    FrameBuffer::screen->bind();
    // Deleting a renderbuffer detaches it only from the framebuffer bound at that moment. With the
    // screen bound, the old stencil attachment goes away only if addDepth works on fb itself.
    unsigned texture = fb.addDepth(Texture::D16, FrameBuffer::TEXTURE);
    ASSERT_NE(texture, 0u);
    EXPECT_FALSE(glIsRenderbuffer(name));
    fb.bind();
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    EXPECT_EQ(type, GL_NONE);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &object);
    EXPECT_EQ((unsigned)object, texture);
    EXPECT_TRUE(fb.isComplete());

    // Likewise over a depth-stencil texture that belongs to someone else
    Texture external(16, 16, Texture::D24S8, nullptr, false);
    fb.attachDepth(external);
    // The external texture must survive, so no deletion can clear the stencil point here; it has
    // to be detached explicitly.
    fb.addDepth(Texture::D32F, FrameBuffer::TEXTURE);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    EXPECT_EQ(type, GL_NONE);
    EXPECT_TRUE(glIsTexture(external.getID()));
    external.destroy();
}

TEST_F(FrameBufferGL, BindSetsTargetViewportAndCurrent) {
    FrameBuffer fb(32, 16, Texture::RGBA8, Texture::D24);
    EXPECT_TRUE(FrameBuffer::screen->isBound()) << "the constructor restores the current framebuffer";
    EXPECT_EQ(boundFramebuffer(), 0);

    // The four numbers all differ, so a swapped position or size would show in the viewport read
    // back below.
    EXPECT_TRUE(fb.bind(Rect(2, 3, 10, 11)));
    EXPECT_TRUE(fb.isBound());
    EXPECT_EQ(FrameBuffer::current(), &fb);
    EXPECT_EQ((unsigned)boundFramebuffer(), fb.getObject());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 2);
    EXPECT_EQ(viewport[1], 3);
    EXPECT_EQ(viewport[2], 10);
    EXPECT_EQ(viewport[3], 11);

    // The screen framebuffer has the window's size
    EXPECT_TRUE(FrameBuffer::screen->bind());
    EXPECT_EQ(boundFramebuffer(), 0);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], gltest::window()->getSize().x);
    EXPECT_EQ(viewport[3], gltest::window()->getSize().y);
    EXPECT_EQ(FrameBuffer::screen->getSize(), gltest::window()->getSize());
}

TEST_F(FrameBufferGL, DeletingTheCurrentFramebufferMakesTheScreenCurrent) {
    auto fb = std::make_unique<FrameBuffer>(8, 8, Texture::RGBA8, 0);
    fb->bind();
    // Destroyed while bound: OpenGL falls back to framebuffer 0 by itself, and the engine's record
    // of the current framebuffer has to follow.
    fb.reset();
    EXPECT_EQ(FrameBuffer::current(), FrameBuffer::screen);
    EXPECT_EQ(boundFramebuffer(), 0);
    // A new framebuffer, perhaps at the same address, is not taken for the bound one
    FrameBuffer other(8, 8, Texture::RGBA8, 0);
    EXPECT_FALSE(other.isBound());
    // If the new framebuffer were mistaken for the bound one, this clear would land on the screen
    // and the green byte below would not be 255.
    other.clear(Colour(0, 1, 0, 1), 1.0f);
    std::unique_ptr<unsigned char[]> pixels(other.getColourTexture(0).getPixels());
    EXPECT_EQ(pixels[1], 255);
}

// Keeps the bare names of the objects fb makes, so that glIsTexture and glIsRenderbuffer can tell
// after each replacement, and after fb is gone, which were deleted. The two external textures have
// to outlive every step.
TEST_F(FrameBufferGL, OwnsOnlyTheTexturesItMade) {
    Texture external(4, 4, Texture::RGBA8, nullptr, false);
    Texture externalDepth(4, 4, Texture::D32F, nullptr, false);
    unsigned made, madeDepth, renderbuffer;
    {
        FrameBuffer fb(4, 4);
        made = fb.addColour(Texture::RGBA8);
        fb.attachColour(1, external);
        madeDepth = fb.addDepth(Texture::D24, FrameBuffer::TEXTURE);
        EXPECT_EQ(fb.getColourCount(), 2);

        // A second depth attachment replaces the first, which goes
        OutputCapture capture;
        // A depth format sent through addAttachment goes to the depth slot. It warns about the
        // occupied slot but still replaces what was there.
        fb.addAttachment(Texture::D16);
        EXPECT_EQ(capture.text(), "Warning: Framebuffer already has a depth attachment\n");
        EXPECT_FALSE(glIsTexture(madeDepth));
        EXPECT_EQ(fb.getDepthTexture().getFormat(), Texture::D16);
        // From here the variable names the D16 texture, the next one to be replaced.
        madeDepth = fb.getDepthID();
        renderbuffer = fb.addDepth(Texture::D24S8, FrameBuffer::RENDERBUFFER);
        EXPECT_FALSE(glIsTexture(madeDepth));
        fb.attachDepth(externalDepth);
        EXPECT_FALSE(glIsRenderbuffer(renderbuffer));
        EXPECT_TRUE(fb.isComplete());
    }
    EXPECT_FALSE(glIsTexture(made));
    EXPECT_TRUE(glIsTexture(external.getID()));
    EXPECT_TRUE(glIsTexture(externalDepth.getID()));
    external.destroy();
    externalDepth.destroy();
}

TEST_F(FrameBufferGL, ColourZeroSetsTheSizeAndFourIsTheLimit) {
    FrameBuffer fb(1024, 1024);
    Texture texture(512, 256, Texture::RGBA8, nullptr, false);
    // The texture at index 0 overrides the size given to the constructor, so 1024 x 1024 becomes
    // 512 x 256.
    fb.attachColour(0, texture);
    EXPECT_EQ(fb.getWidth(), 512);
    EXPECT_EQ(fb.getHeight(), 256);
    for (int i = 1; i < 4; ++i) EXPECT_NE(fb.addColour(Texture::R8), 0u);
    EXPECT_EQ(fb.getColourCount(), 4);
    EXPECT_EQ(fb.addColour(Texture::R8), 0u);
    // Indices outside 0 to 3 are ignored: the count stays at 4, and reading index 4 yields a
    // texture with the name 0.
    fb.attachColour(4, texture);
    fb.attachColour(-1, texture);
    EXPECT_EQ(fb.getColourCount(), 4);
    EXPECT_EQ(fb.getColourTexture(4).getID(), 0u);
    // Shows that later attachments were made at the new size. isComplete alone would not, since
    // OpenGL allows attachments of different sizes.
    EXPECT_EQ(fb.getColourTexture(3).getWidth(), 512);
    EXPECT_TRUE(fb.isComplete());
    texture.destroy();
}

TEST_F(FrameBufferGL, RefusalsPrintTheirMessages) {
    Texture colour(4, 4, Texture::RGBA8, nullptr, false);
    FrameBuffer fb(4, 4);
    FrameBuffer empty(0, 0);
    // Each row is one refused call and the exact text it prints. Rows with an empty text are
    // refused silently, so for them the checks after the loop matter: nothing may have been
    // attached to fb.
    const struct {
        const char* name;
        std::function<void()> call;
        const char* output;
    } cases[] = {
        {"colour on the screen", [&] { FrameBuffer::screen->attachColour(0, colour); }, "Invalid framebuffer\n"},
        {"depth on the screen", [&] { FrameBuffer::screen->attachDepth(colour); }, "Invalid framebuffer\n"},
        {"colour texture as depth", [&] { fb.attachDepth(colour); }, "Texture is not a depth format\n"},
        {"format 0", [&] { fb.addAttachment(0); }, "Error: Invalid framebuffer texture\n"},
        {"no size", [&] { empty.addAttachment(Texture::RGBA8); }, "Error: Invalid framebuffer texture\n"},
        {"unknown depth kind", [&] { fb.addDepth(Texture::D16, 3); }, "Error attaching depth renderbuffer\n"},
        {"colour format as depth", [&] { fb.addDepth(Texture::RGBA8, 1); }, ""},
        {"texture without a name", [&] { fb.attachColour(0, Texture()); }, ""},
    };
    for (auto& c : cases) {
        // A fresh capture for each row keeps the output of one call out of the next comparison.
        OutputCapture capture;
        c.call();
        EXPECT_EQ(capture.text(), c.output) << c.name;
    }
    EXPECT_EQ(fb.getColourCount(), 0);
    EXPECT_EQ(fb.getDepthKind(), FrameBuffer::NONE);
    colour.destroy();
}

} // namespace
