#pragma once

#include "maths.h"
#include "scene/texture.h"

namespace base {

// A render target: an OpenGL framebuffer object with up to four colour
// attachments and one depth attachment. The static screen framebuffer stands
// for the window's own (OpenGL name 0).
class FrameBuffer {
public:
    enum AttachmentKind { NONE = 0, TEXTURE = 1, RENDERBUFFER = 2 };
    static constexpr int MAX_COLOUR = 4;

    // The screen framebuffer's form: no object
    FrameBuffer();
    FrameBuffer(int width, int height);
    // With a colour and a depth attachment made for it (0 for none)
    FrameBuffer(int width, int height, int colourFormat, int depthFormat);
    // Deletes the textures and renderbuffer it made itself; attached textures stay with their owners
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    static void setScreenSize(int width, int height);
    static FrameBuffer* const screen;
    static FrameBuffer* current() { return s_current; }
    // The viewport of the last bind, which is OpenGL's as long as every
    // viewport change goes through bind
    static const Rect& currentViewport() { return s_viewport; }

    void addAttachment(int format);
    unsigned addColour(int format);
    unsigned addDepth(int format, int kind);
    void attachColour(int index, const Texture& texture);
    void attachDepth(const Texture& texture);

    bool bind(const Rect& viewport);
    bool bind() { return bind(Rect(0, 0, m_width, m_height)); }
    bool isBound() const { return s_current == this; }
    bool isComplete() const;
    void clear(const Colour& colour, float depth);

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    Point getSize() const { return Point(m_width, m_height); }
    unsigned getObject() const { return m_fbo; }
    int getColourCount() const { return m_colourCount; }
    const Texture& getColourTexture(int index) const;
    const Texture& getDepthTexture() const { return m_depth.texture; }
    // Kind of the depth attachment, and its texture or renderbuffer name
    int getDepthKind() const { return m_depth.kind; }
    unsigned getDepthID() const { return m_depth.id; }

    static bool isDepthFormat(int format) { return format >= Texture::D16 && format <= Texture::D24S8; }
    // The largest width or height of a target whose attachments the current
    // context can make, as textures and as renderbuffers
    static int getMaxSize();

private:
    struct Attachment {
        int kind = NONE;
        unsigned id = 0;
        Texture texture;
        bool owned = false; // made by this framebuffer, which deletes it
    };

    // Binds this object for an attachment call when another one is current
    void beginAttach() const;
    void endAttach() const;
    static void release(Attachment& attachment);

    int m_width = 0;
    int m_height = 0;
    unsigned m_fbo = 0;
    Attachment m_colour[MAX_COLOUR];
    Attachment m_depth;
    int m_colourCount = 0;

    static FrameBuffer* s_current;
    static Rect s_viewport;
};

} // namespace base
