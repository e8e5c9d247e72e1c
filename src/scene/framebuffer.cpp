/*
 * Creates OpenGL framebuffer objects, hangs textures and renderbuffers on them and tracks which
 * target is bound. s_current and s_viewport mirror what the last bind gave OpenGL; beginAttach
 * relies on s_current to bind an object that is not current, and endAttach to put the current one
 * back. The attach methods take a texture as lent, while the add methods make the attachment
 * themselves and then mark it owned. release empties a slot of either sort and deletes just what
 * is owned. A GL context must be current before a target with a size is constructed.
 */
#include "scene/framebuffer.h"
#include "glerror.h"
#include "opengl.h"

#include <cstdio>

namespace base {

namespace {
// Holds no GL object, so it can be constructed before a context exists; its name 0 is the window's
// framebuffer.
FrameBuffer screenFrameBuffer;
const GLenum colourBuffers[FrameBuffer::MAX_COLOUR] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                                       GL_COLOR_ATTACHMENT3};

// D24S8 carries stencil bits too, so it needs the combined point; on the depth point alone its
// stencil would not be attached.
GLenum depthAttachmentPoint(int format) {
    return format == Texture::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}
} // namespace

FrameBuffer* const FrameBuffer::screen = &screenFrameBuffer;
FrameBuffer* FrameBuffer::s_current = &screenFrameBuffer;
Rect FrameBuffer::s_viewport;

void FrameBuffer::setScreenSize(int width, int height) {
    screen->m_width = width;
    screen->m_height = height;
}

FrameBuffer::FrameBuffer() = default;

// On failure m_fbo stays 0, which the attach and add methods test before they do anything.
FrameBuffer::FrameBuffer(int width, int height) : m_width(width), m_height(height) {
    glGenFramebuffers(1, &m_fbo);
    if (!m_fbo) printf("Error creating frame buffer\n");
}

FrameBuffer::FrameBuffer(int width, int height, int colourFormat, int depthFormat) : FrameBuffer(width, height) {
    if (!m_fbo) return;
    FrameBuffer* previous = s_current;
    const Rect viewport = s_viewport;
    // While this target is current the attachment calls need no rebinding, and attachColour
    // updates the draw buffers as it goes.
    bind();
    // 0 asks for no attachment of that kind (a depth-only target)
    if (colourFormat) addAttachment(colourFormat);
    if (depthFormat) addAttachment(depthFormat);
    // Back to the previous target as it was, part of it included
    previous->bind(viewport);
}

FrameBuffer::~FrameBuffer() {
    // Deleting the bound object returns OpenGL to the window's framebuffer
    if (s_current == this) s_current = screen;
    for (Attachment& a : m_colour) release(a);
    release(m_depth);
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
}

void FrameBuffer::release(Attachment& a) {
    if (a.owned) {
        if (a.kind == TEXTURE)
            a.texture.destroy();
        else if (a.kind == RENDERBUFFER)
            glDeleteRenderbuffers(1, &a.id);
    }
    // Clearing the slot also clears owned, so a lent texture attached here later is not deleted by
    // mistake.
    a = Attachment();
}

// s_current is left alone, which is how endAttach knows what to bind again. Each beginAttach needs
// its endAttach, or OpenGL and s_current disagree.
void FrameBuffer::beginAttach() const {
    if (s_current != this) glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
}

void FrameBuffer::endAttach() const {
    if (s_current != this) glBindFramebuffer(GL_FRAMEBUFFER, s_current->m_fbo);
    GL_CHECK_ERRORS();
}

// An index out of range gives a reference to one shared empty texture, so the result can be used
// without a null test.
const Texture& FrameBuffer::getColourTexture(int index) const {
    static const Texture none;
    return index >= 0 && index < MAX_COLOUR ? m_colour[index].texture : none;
}

// ---------------------------------------------------------------------------
// Attachments

void FrameBuffer::attachColour(int index, const Texture& texture) {
    if (!m_fbo) {
        printf("Invalid framebuffer\n");
        return;
    }
    if (index < 0 || index >= MAX_COLOUR || !texture.getID()) return;
    Attachment& a = m_colour[index];
    // Attaching the texture the slot already holds must not release it: an owned one would be
    // destroyed just before its reuse.
    if (a.id != texture.getID()) release(a);
    a.kind = TEXTURE;
    a.id = texture.getID();
    a.texture = texture;
    beginAttach();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_2D, a.id, 0);
    // The count is the highest used index plus one, not the number of attachments. Attaching to
    // index 2 first makes it 3, and the next addColour then takes index 3.
    if (index + 1 > m_colourCount) {
        m_colourCount = index + 1;
        // Drawing into the bound framebuffer must reach the new attachment too
        if (isBound()) glDrawBuffers(m_colourCount, colourBuffers);
    }
    endAttach();
    // Colour attachment 0 sets the target's size, which bind() uses as viewport and the add
    // methods use for new attachments.
    if (index == 0) {
        m_width = texture.getWidth();
        m_height = texture.getHeight();
    }
}

void FrameBuffer::attachDepth(const Texture& texture) {
    if (!m_fbo) {
        printf("Invalid framebuffer\n");
        return;
    }
    if (!isDepthFormat(texture.getFormat())) {
        printf("Texture is not a depth format\n");
        return;
    }
    if (!texture.getID()) return;
    beginAttach();
    if (m_depth.id != texture.getID()) {
        // Clearing the depth-stencil point removes the old depth and stencil, which
        // a new depth-only attachment would leave behind
        if (m_depth.kind != NONE)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        // Comes after the old attachment is taken off the framebuffer, and resets the slot before
        // the new texture is recorded.
        release(m_depth);
    }
    m_depth.kind = TEXTURE;
    m_depth.id = texture.getID();
    m_depth.texture = texture;
    glFramebufferTexture2D(GL_FRAMEBUFFER, depthAttachmentPoint(texture.getFormat()), GL_TEXTURE_2D, m_depth.id, 0);
    endAttach();
}

unsigned FrameBuffer::addColour(int format) {
    if (!m_fbo) {
        printf("Invalid framebuffer\n");
        return 0;
    }
    // With all four slots counted nothing is made, and 0 tells the caller so.
    if (m_colourCount >= MAX_COLOUR) return 0;
    if (format == 0) format = Texture::RGBA8;
    Texture texture(m_width, m_height, Texture::Format(format), nullptr, false);
    if (!texture.getID()) return 0;
    int index = m_colourCount;
    attachColour(index, texture);
    // attachColour treats the texture as lent, so ownership is claimed afterwards; without it
    // release would leave the texture undeleted.
    m_colour[index].owned = true;
    return texture.getID();
}

unsigned FrameBuffer::addDepth(int format, int kind) {
    if (!isDepthFormat(format)) return 0;
    if (!m_fbo) {
        printf("Invalid framebuffer\n");
        return 0;
    }
    if (kind == TEXTURE) {
        Texture texture(m_width, m_height, Texture::Format(format), nullptr, false);
        if (texture.getID()) {
            attachDepth(texture);
            m_depth.owned = true;
            return m_depth.id;
        }
    } else if (kind == RENDERBUFFER) {
        unsigned name = 0;
        glGenRenderbuffers(1, &name);
        if (name) {
            glBindRenderbuffer(GL_RENDERBUFFER, name);
            glRenderbufferStorage(GL_RENDERBUFFER, Texture::getInternalFormat(Texture::Format(format)), m_width,
                                  m_height);
            beginAttach();
            if (m_depth.kind != NONE)
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachmentPoint(format), GL_RENDERBUFFER, name);
            endAttach();
            // The old attachment is deleted after the new one has replaced it; release also blanks
            // m_depth, so the new values must be written after it.
            release(m_depth);
            m_depth.kind = RENDERBUFFER;
            m_depth.id = name;
            m_depth.owned = true;
            return name;
        }
    }
    // Reached when no texture or renderbuffer name could be made, and also for a kind that is
    // neither.
    printf("Error attaching depth %s\n", kind == TEXTURE ? "texture" : "renderbuffer");
    return 0;
}

void FrameBuffer::addAttachment(int format) {
    if (m_width <= 0 || m_height <= 0 || format == 0) {
        printf("Error: Invalid framebuffer texture\n");
        return;
    }
    // A second depth format replaces the first after the warning, while colour formats take the
    // next free index.
    if (isDepthFormat(format)) {
        if (m_depth.kind != NONE) printf("Warning: Framebuffer already has a depth attachment\n");
        addDepth(format, TEXTURE);
    } else {
        addColour(format);
    }
}

// ---------------------------------------------------------------------------
// Binding

bool FrameBuffer::bind(const Rect& viewport) {
    // Read before s_current changes, because the screen branch below looks at the target being
    // left.
    FrameBuffer* previous = s_current;
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    s_viewport = viewport;
    if (this != screen) {
        // Draw buffers belong to the bound object, so they are set after binding. A count of 0
        // turns colour output off, as a depth-only target needs. Without an object name 0 is
        // bound, which does not accept colour attachment names.
        if (m_fbo) glDrawBuffers(m_colourCount, colourBuffers);
    } else if (previous->m_colourCount == 0) {
        const GLenum back = GL_BACK;
        glDrawBuffers(1, &back);
    }
    s_current = this;
    GL_CHECK_ERRORS();
    return m_fbo || this == screen;
}

int FrameBuffer::getMaxSize() {
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    const int texture = Texture::getMaxSize();
    // The smaller limit wins: 8192 for renderbuffers and 16384 for textures gives 8192. A query
    // that leaves 0 falls back to the texture limit.
    return renderbuffer > 0 && renderbuffer < texture ? renderbuffer : texture;
}

bool FrameBuffer::isComplete() const {
    // Ask about this framebuffer, whichever is bound
    beginAttach();
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    endAttach();
    return complete;
}

void FrameBuffer::clear(const Colour& colour, float depth) {
    FrameBuffer* previous = s_current;
    const Rect viewport = s_viewport;
    // A target that is already bound keeps its viewport, as glClear ignores it and clears the
    // whole buffer. glClear does obey the colour and depth write masks, so a masked buffer keeps
    // its contents.
    if (previous != this) bind();
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (previous != this) previous->bind(viewport);
    GL_CHECK_ERRORS();
}

} // namespace base
