/*
 * Keeps a table of images addressed by index and collects a frame's drawing into batches for
 * OpenGL. Four-channel pixels are first tried in a shared atlas page; whatever does not go there
 * gets a texture of its own. A frame starts with setSize, which pushes the design area as the
 * bottom clip; getBatch then picks or opens a batch for each primitive, in a linked list whose
 * order is the drawing order. render copies that list into reusable buffer slots, recycles the
 * batches, empties the clip stack and draws. Until setSize is called again getBatch returns null.
 * OpenGL calls run throughout, so a context must be current, even on destruction.
 */
#include "gui/renderer/renderer.h"

#include "glerror.h"
#include "opengl.h"
#include "scene/texture.h"

#include <cstdio>
#include <cstring>

namespace gui {

namespace {

// Core profiles accept no GLSL before 1.40, so the shader states its version.
const char* vertexSource = "#version 330 core\n"
                           "in vec2 vertex;in vec2 texcoord;in vec4 colour;uniform mat4 transform;"
                           "out vec2 uv;out vec4 col;"
                           "void main() { gl_Position=transform*vec4(vertex.xy,0,1); col=colour.bgra; uv=texcoord; }";
const char* fragmentSource = "#version 330 core\n"
                             "in vec2 uv;in vec4 col;uniform sampler2D image;out vec4 fragColour;"
                             "void main() { fragColour = col * texture(image, uv); }";

// Shared by all renderers, like the program itself. A negative value makes render look the
// location up again and set the sampler uniform along with it.
int transformLocation = -1;

// Grey and grey-alpha images spread the grey over red, green and blue; the
// texture must be bound.
void setSwizzle(int channels) {
    // With two channels the second one, stored in green, becomes the alpha; a single channel reads
    // alpha as one and so is opaque.
    int grey[4] = {GL_RED, GL_RED, GL_RED, channels == 2 ? GL_GREEN : GL_ONE};
    // Colour images need this set too: updateImage may refill a texture that carried the grey
    // order before.
    int plain[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, channels <= 2 ? grey : plain);
}

// Sizes are tested first, so an empty rectangle overlaps nothing, whatever its position.
bool overlaps(const Rect& a, const Rect& b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.intersects(b);
}

// Whether everything of r that can show lies inside k
bool showsWithin(const Rect& k, const Rect& r) { return r.width <= 0 || r.height <= 0 || k.contains(r); }

} // namespace

// Builds the program on the first call and hands out the same one afterwards. glIsProgram notices
// when the remembered name means nothing to the current context, and the program is then built
// anew.
unsigned Renderer::getProgram() {
    static unsigned program = 0;
    if (program && glIsProgram(program)) return program;
    unsigned vs = glCreateShader(GL_VERTEX_SHADER);
    unsigned fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(vs, 1, &vertexSource, nullptr);
    glShaderSource(fs, 1, &fragmentSource, nullptr);
    glCompileShader(vs);
    glCompileShader(fs);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute locations take effect at linking, so they are bound before it. 0, 3 and 4 must
    // match the numbers uploadBatches uses for its vertex pointers.
    glBindAttribLocation(program, 0, "vertex");
    glBindAttribLocation(program, 3, "texcoord");
    glBindAttribLocation(program, 4, "colour");
    glLinkProgram(program);
    char log[1024];
    int length = 0;
    glGetProgramInfoLog(program, sizeof(log), &length, log);
    if (length > 0) puts(log);
    glDeleteShader(vs); // the program keeps them alive while attached
    glDeleteShader(fs);
    // A location belongs to one linked program, so the remembered one must not outlive it.
    transformLocation = -1;
    return program;
}

// The white pixel becomes image 0. deleteImage relies on that index: it refuses to delete it and
// copies its entry into the slots it empties.
Renderer::Renderer() {
    m_program = getProgram();
    const unsigned char white[4] = {255, 255, 255, 255};
    addImage("blank", 1, 1, 4, white, 0);
}

// freeBatches moves the batches still in the list to m_spare, so a single loop deletes them all.
// The program is left alone because other renderers share it.
Renderer::~Renderer() {
    freeBatches();
    for (Batch* b : m_spare) delete b;
    for (RenderBatch& r : m_renderBatches) {
        if (r.vertexArray) glDeleteVertexArrays(1, &r.vertexArray);
        if (r.vertexBuffer) glDeleteBuffers(1, &r.vertexBuffer);
        if (r.indexBuffer) glDeleteBuffers(1, &r.indexBuffer);
    }
    // Textures made here die with the renderer; textures handed in stay with their owners
    for (ImageInfo& info : m_images)
        if (info.ownTexture && !info.inAtlas && info.texture) {
            // The field is a bit field, whose address can't be taken, hence the copy.
            unsigned t = info.texture;
            glDeleteTextures(1, &t);
        }
    for (AtlasPage& page : m_pages) glDeleteTextures(1, &page.texture);
}

// ---------------------------------------------------------------------------
// Images

int Renderer::addImage(const char* file) {
    // Loads through the image loader if one is set, else as PNG. The image is stored under the
    // name passed in, without the image path, so getImage finds it by that same name. Returns -1
    // when nothing could be loaded or the data is compressed, as the upload needs plain pixels.
    if (!file || !file[0]) return -1;
    base::Image image;
    base::String path(m_imagePath.c_str(), file);
    if (m_imageLoader)
        image = m_imageLoader(path.c_str());
    else
        image = base::Image::loadPNG(m_imagePath.empty() ? file : path.c_str());
    if (!image.isValid() || image.isCompressed()) return -1;
    return addImage(file, image.getWidth(), image.getHeight(), image.getBytesPerPixel(), image.getData(0), 0);
}

// Reserves the table entry first, then finds a home for the pixels: page 0 of the atlas for four
// channels, a separate texture for other formats or when the page has no room. The page is made on
// the first call, filled with zeros so that unused parts are transparent.
int Renderer::addImage(const char* name, int width, int height, int channels, const void* pixels, int) {
    if (m_pages.empty()) {
        AtlasPage page;
        std::vector<unsigned char> zero(page.width * page.height * 4, 0);
        base::Texture texture(page.width, page.height, 4, zero.data(), false);
        texture.setFilter(1);
        texture.setWrap(1);
        page.texture = texture.getID();
        m_pages.push_back(page);
    }
    // The unsigned zero selects the overload that takes a texture name, which only appends an
    // entry.
    int index = addImage(name, width, height, 0u);
    if (channels != 4 || !placeInAtlas(index, 0, pixels)) createOwnTexture(index, width, height, channels, pixels);
    return index;
}

// Registers a texture the caller made. ownTexture stays false, so neither deleteImage nor the
// destructor deletes it.
int Renderer::addImage(const char* name, int width, int height, unsigned texture) {
    ImageInfo info;
    info.name = name;
    info.texture = texture;
    info.size.set(width, height);
    info.scaleU = 1.f / width;
    info.scaleV = 1.f / height;
    m_images.push_back(info);
    return (int)m_images.size() - 1;
}

// Gives the entry a whole texture, owned by the renderer from here on. Clearing inAtlas matters as
// much as setting the name: with the bit set, the name would be read as a page index.
void Renderer::createOwnTexture(int index, int width, int height, int channels, const void* pixels) {
    ImageInfo& info = m_images[index];
    base::Texture texture(width, height, channels, const_cast<void*>(pixels), false);
    texture.setFilter(1);
    texture.setWrap(1);
    setSwizzle(channels);
    info.texture = texture.getID();
    info.inAtlas = 0;
    info.ownTexture = true;
    info.size.set(width, height);
    info.scaleU = 1.f / width;
    info.scaleV = 1.f / height;
    info.offsetU = info.offsetV = 0;
}

// Tries the spots directly right of and directly below each placed rectangle and takes the first
// that stays on the page and hits no other. With only the blank pixel placed, a 32x32 image is
// tried at (1, 0), ends at 33 of 256 and gets offsetU 1/256 and scaleU 1/256. The entry's size
// must be set beforehand; on failure nothing has changed.
bool Renderer::placeInAtlas(int index, int pageIndex, const void* pixels) {
    AtlasPage& page = m_pages[pageIndex];
    ImageInfo& info = m_images[index];
    int w = info.size.x, h = info.size.y;
    if (w > page.width || h > page.height || w <= 0 || h <= 0) return false;
    Rect found(0, 0, w, h);
    if (!page.placements.empty()) {
        bool ok = false;
        for (size_t i = 0; i < page.placements.size() && !ok; ++i) {
            const Rect& s = page.placements[i].rect;
            for (int c = 0; c < 2 && !ok; ++c) {
                Rect r = c == 0 ? Rect(s.x + s.width, s.y, w, h) : Rect(s.x, s.y + s.height, w, h);
                if (r.right() > page.width || r.bottom() > page.height) continue;
                ok = true;
                for (const Placement& p : page.placements)
                    if (p.rect.intersects(r)) {
                        ok = false;
                        break;
                    }
                if (ok) found = r;
            }
        }
        if (!ok) return false;
    }
    glBindTexture(GL_TEXTURE_2D, page.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, found.x, found.y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    info.inAtlas = 1;
    info.ownTexture = false;
    info.texture = pageIndex;
    info.scaleU = 1.f / page.width;
    info.scaleV = 1.f / page.height;
    info.offsetU = (float)found.x / page.width;
    info.offsetV = (float)found.y / page.height;
    page.placements.push_back({index, found});
    return true;
}

void Renderer::removeFromAtlas(int index) {
    ImageInfo& info = m_images[index];
    if (!info.inAtlas) return;
    // A deleted slot shares blank's place without owning it
    if (info.texture < m_pages.size()) {
        std::vector<Placement>& list = m_pages[info.texture].placements;
        // Order in the list carries no meaning beyond the search order for free spots, so the last
        // entry fills the gap. The old pixels stay on the page until something is placed over
        // them.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].image == index) {
                list[i] = list.back();
                list.pop_back();
                break;
            }
    }
    info.inAtlas = 0;
    info.texture = 0;
    info.offsetU = info.offsetV = 0;
}

// Returns the first match, so of two images with one name the earlier is found. Deleted slots have
// an empty name and are passed over.
int Renderer::getImage(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_images.size(); ++i)
        if (!m_images[i].name.empty() && m_images[i].name == name) return (int)i;
    return -1;
}

bool Renderer::updateImage(int index, int width, int height, int channels, const void* pixels) {
    if (!validIndex(index)) return false;
    ImageInfo& info = m_images[index];
    // Set before anything else because placeInAtlas reads the new size from the entry.
    info.size.set(width, height);
    if (info.inAtlas) {
        // The page has to be read first, since removeFromAtlas zeroes it. Giving up the old place
        // before searching lets the new pixels land there again if they fit.
        int page = info.texture;
        removeFromAtlas(index);
        if (channels != 4 || !placeInAtlas(index, page, pixels))
            createOwnTexture(index, width, height, channels, pixels);
        return true;
    }
    if (!info.ownTexture || !info.texture) {
        // Never write into a texture that belongs to someone else
        createOwnTexture(index, width, height, channels, pixels);
        return true;
    }
    static const unsigned formats[5] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
    static const unsigned sized[5] = {0, GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
    if (channels < 1 || channels > 4) return false;
    glBindTexture(GL_TEXTURE_2D, info.texture);
    // Rows are tightly packed: three RGB pixels take 9 bytes, where the default alignment of 4
    // would step 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, sized[channels], width, height, 0, formats[channels], GL_UNSIGNED_BYTE, pixels);
    setSwizzle(channels);
    unsigned texture = info.texture;
    // Passing the texture the entry already has keeps setImageTexture from deleting it. That call
    // treats every texture as someone else's, so ownership is restored after it.
    setImageTexture(index, width, height, texture);
    m_images[index].ownTexture = true;
    return true;
}

// Points the entry at a texture owned by the caller and deletes the previous one if it was made
// here. Leaving the atlas comes first, so that a page index is never mistaken for a texture name.
bool Renderer::setImageTexture(int index, int width, int height, unsigned texture) {
    if (!validIndex(index)) return false;
    removeFromAtlas(index);
    ImageInfo& info = m_images[index];
    if (info.ownTexture && info.texture && info.texture != texture) {
        unsigned t = info.texture;
        glDeleteTextures(1, &t);
    }
    info.ownTexture = false;
    info.texture = texture;
    info.size.set(width, height);
    info.scaleU = 1.f / width;
    info.scaleV = 1.f / height;
    return true;
}

// The slot is not erased, because that would shift the indices widgets hold. It becomes a copy of
// blank instead, so a stale index still draws something valid, and ownTexture is cleared so the
// copy never deletes blank's texture.
void Renderer::deleteImage(int index) {
    if (index <= 0 || index >= (int)m_images.size()) return;
    ImageInfo& info = m_images[index];
    if (info.inAtlas)
        removeFromAtlas(index);
    else if (info.ownTexture && info.texture) {
        unsigned t = info.texture;
        glDeleteTextures(1, &t);
    }
    info = m_images[0];
    info.name = "";
    info.useCount = 0;
    info.ownTexture = false;
}

Point Renderer::getImageSize(int index) const { return validIndex(index) ? m_images[index].size : Point(); }
const char* Renderer::getImageName(int index) const { return validIndex(index) ? m_images[index].name.c_str() : ""; }
// A slot counts as used while it has a name; deleteImage takes the name away.
bool Renderer::isImageUsed(int index) const { return validIndex(index) && !m_images[index].name.empty(); }

// The pointer leads into a vector, so it holds only until an added image makes the table grow.
Renderer::ImageInfo* Renderer::acquireImage(int index) {
    if (!validIndex(index)) return nullptr;
    ++m_images[index].useCount;
    return &m_images[index];
}

Renderer::ImageInfo* Renderer::releaseImage(int index) {
    // The count never drops below zero: a surplus release, or one after deleteImage reset the
    // count, returns null. Reaching zero deletes nothing here.
    if (!validIndex(index) || m_images[index].useCount <= 0) return nullptr;
    --m_images[index].useCount;
    return &m_images[index];
}

// ---------------------------------------------------------------------------
// Frame state and batching

void Renderer::setSize(const Point& designSize, const Point& viewport) {
    // Expects the empty stack that render leaves behind, because the bottom entry serves as the
    // design size when the frame is drawn.
    m_clip.push_back(Rect(0, 0, designSize.x, designSize.y));
    m_viewport = viewport;
}

// Moves the rectangle into design coordinates and cuts it to the clip below, so each level lies
// inside the one before. Untransformed, (80, 0, 50, 50) pushed on a 100x100 clip leaves (80, 0,
// 20, 50).
void Renderer::pushClip(const Rect& rect) {
    if (m_clip.empty()) return; // no frame begun
    Rect r = m_transform.transformRect(rect);
    r.intersect(m_clip.back());
    m_clip.push_back(r);
}

void Renderer::popClip() {
    // The design area stays: drawing needs a current clip
    if (m_clip.size() > 1) m_clip.pop_back();
}

// The only candidate is the open batch with this texture and line width. It is turned down if its
// clip can't serve the primitive, if a later batch draws over the same spot or if the indices
// would overflow; a new batch then goes to the end of the list. No vertices are added here, that
// is up to the caller.
Renderer::Batch* Renderer::getBatch(const Rect& rect, int image, float lineWidth, int vertexCount) {
    if (m_clip.empty()) return nullptr; // no frame begun
    const Rect r = m_transform.transformRect(rect);
    const Rect& k = m_clip.back();
    if (image < 0 || !overlaps(r, k)) return nullptr;
    unsigned texture;
    if (image & 0x10000)
        texture = image & 0xffff;
    else if (image < (int)m_images.size()) {
        const ImageInfo& info = m_images[image];
        texture = info.inAtlas ? m_pages[info.texture].texture : info.texture;
    } else
        return nullptr;

    // Remembers which open slot to replace; a value equal to the size means there is none yet.
    size_t open = m_openBatches.size();
    Batch* b = nullptr;
    for (size_t i = 0; i < m_openBatches.size(); ++i)
        if (m_openBatches[i]->texture == texture && m_openBatches[i]->lineWidth == lineWidth) {
            b = m_openBatches[i];
            open = i;
            break;
        }

    // Where a new batch gets its clip: from the last batch, from the turned-down candidate, or,
    // for values from 0 up, from that level of the clip stack.
    enum { Inherit = -2, Candidate = -1 };
    int level = Inherit;
    const Rect c = b ? b->clip : m_last ? m_last->clip : k;
    if (c != k) {
        Rect v = r & k;
        if (!c.contains(v)) {
            // The batch's clip would cut off a visible part. The new one takes the outermost clip,
            // short of the design area, that shows no more of the primitive than the current one.
            // A label fully inside its button thus gets the window's clip, and its siblings can
            // join the batch.
            level = (int)m_clip.size() - 1;
            while (level > 1 && showsWithin(k, r & m_clip[level - 1])) --level;
            b = nullptr;
        } else if (!showsWithin(k, r & c)) {
            // Here the old clip would show too much. It may shrink to the current clip if
            // everything collected from this batch on already lies inside, for then nothing drawn
            // earlier is cut.
            bool narrow = b != nullptr;
            for (Batch* n = b; n && narrow; n = n->next)
                if (!showsWithin(k, n->bounds)) narrow = false;
            if (narrow)
                for (Batch* n = b; n; n = n->next) n->clip = k;
            else
                b = nullptr;
            // If the batch is still turned down below, its successor must use the current clip,
            // not the wider one.
            level = (int)m_clip.size() - 1;
        }
    }
    if (b) {
        // Painter's order: a later batch drawing over this primitive must stay on top
        for (Batch* n = b->next; n && b; n = n->next) {
            // The bounds are a quick first test; they also cover gaps, so the single rectangles
            // decide.
            if (!overlaps(n->bounds, r)) continue;
            for (const Rect& q : n->rects)
                if (overlaps(q, r)) {
                    b = nullptr;
                    break;
                }
        }
        if (!b && level == Inherit) level = Candidate;
    }
    // Indices are 16 bits: the whole primitive must fit below 65536 vertices
    if (b && (b->vertices.size() > 65500 || b->vertices.size() + vertexCount > 65536)) {
        // With 65400 vertices present, a primitive of 200 would reach 65600 and so starts a new
        // batch.
        b = nullptr;
        if (level == Inherit) level = Candidate;
    }

    if (b)
        b->bounds.include(r);
    else {
        if (!m_spare.empty()) {
            b = m_spare.back();
            m_spare.pop_back();
        } else
            b = new Batch;
        // A spare batch comes with empty vectors but old values in its other fields, so each of
        // them is set again.
        b->next = nullptr;
        b->texture = texture;
        b->lineWidth = lineWidth;
        b->bounds = r;
        if (level == Inherit)
            b->clip = m_last ? m_last->clip : c;
        else if (level == Candidate)
            b->clip = c;
        else
            b->clip = m_clip[level];
        if (m_last)
            m_last->next = b;
        else
            m_first = b;
        m_last = b;
        // Later primitives join the newest batch of this kind; the replaced one stays in the list
        // and is still drawn.
        if (open < m_openBatches.size())
            m_openBatches[open] = b;
        else
            m_openBatches.push_back(b);
    }
    // Only the visible part counts for the order test, while bounds keeps the full rectangle,
    // which the clip narrowing above depends on.
    b->rects.push_back(r & k);
    return b;
}

// Emptied vectors keep their memory, which the next frame reuses. The open list points at the same
// batches and must be cleared with them.
void Renderer::freeBatches() {
    for (Batch* b = m_first; b;) {
        Batch* next = b->next;
        b->rects.clear();
        b->vertices.clear();
        b->indices.clear();
        m_spare.push_back(b);
        b = next;
    }
    m_first = m_last = nullptr;
    m_openBatches.clear();
}

void Renderer::uploadBatches() {
    size_t slot = 0;
    const Rect* previous = nullptr;
    for (Batch* b = m_first; b; b = b->next) {
        // Besides having nothing to show, a clip of zero width must not get through: render reads
        // that width as a mark.
        if (b->indices.empty() || b->clip.width < 1 || b->clip.height < 1) continue;
        if (slot == m_renderBatches.size()) m_renderBatches.emplace_back();
        RenderBatch& s = m_renderBatches[slot++];
        // Buffers are made once per slot and kept for later frames. The vertex array remembers the
        // pointers and the index buffer binding, so this setup is not repeated.
        if (!s.vertexArray) {
            glGenVertexArrays(1, &s.vertexArray);
            glGenBuffers(1, &s.vertexBuffer);
            glGenBuffers(1, &s.indexBuffer);
            glBindVertexArray(s.vertexArray);
            glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(3);
            glEnableVertexAttribArray(4);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)0);
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)8);
            // Position takes bytes 0 to 7, texture coordinates 8 to 15, colour 16 to 19. On a
            // little-endian machine red, 0xFFFF0000, lies in memory as 00 00 FF FF, which the
            // shader's bgra swizzle turns back into red.
            glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void*)16);
        } else {
            glBindVertexArray(s.vertexArray);
            // The array buffer binding is not part of the vertex array, unlike the index buffer's,
            // so it is bound again before the upload.
            glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
        }
        glBufferData(GL_ARRAY_BUFFER, b->vertices.size() * sizeof(Vertex), b->vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, b->indices.size() * 2, b->indices.data(), GL_STREAM_DRAW);
        s.indexCount = (int)b->indices.size();
        s.texture = b->texture;
        s.lineWidth = b->lineWidth;
        // An empty rectangle tells render that the scissor of the previous batch still applies.
        s.clip = previous && *previous == b->clip ? Rect() : b->clip;
        previous = &b->clip;
    }
    // Slots left over from a busier frame keep their buffers but are skipped when drawing.
    for (size_t i = slot; i < m_renderBatches.size(); ++i) m_renderBatches[i].indexCount = 0;
    if (slot) glBindVertexArray(0);
    freeBatches();
}

void Renderer::render(const Matrix& transform, bool clip, bool depthTest) {
    // Read before the stack is cleared. Clearing it ends the frame.
    Point design = m_clip.empty() ? Point() : m_clip[0].size();
    m_clip.clear();
    uploadBatches();
    // Slots fill from the front, so an empty first one means there is nothing to draw.
    if (m_renderBatches.empty() || m_renderBatches[0].indexCount == 0) return;
    GL_CHECK_ERRORS();

    glEnable(GL_BLEND);
    if (!depthTest) glDisable(GL_DEPTH_TEST);
    if (clip) glEnable(GL_SCISSOR_TEST);
    // Polygons may be wound either way; nothing of the gui is back-facing
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The gui may be tested against the scene's depth but never writes its own, so its layers
    // don't hide one another.
    glDepthMask(GL_FALSE);
    glUseProgram(m_program);
    if (transformLocation < 0) {
        transformLocation = glGetUniformLocation(m_program, "transform");
        glUniform1i(glGetUniformLocation(m_program, "image"), 0);
    }
    glUniformMatrix4fv(transformLocation, 1, GL_FALSE, transform.m);
    glActiveTexture(GL_TEXTURE0);

    // Takes the line width to be 1 on entry, the OpenGL default, and puts that back at the end.
    float currentWidth = 1;
    int vw = m_viewport.x, vh = m_viewport.y;
    int dw = design.x > 0 ? design.x : 1, dh = design.y > 0 ? design.y : 1;
    for (const RenderBatch& s : m_renderBatches) {
        if (!s.indexCount) continue;
        if (clip && s.clip.width != 0) {
            const Rect& c = s.clip;
            // Scissor boxes count from the bottom edge, the gui from the top. For an 800x600
            // design on a 1600x1200 viewport, the clip (100, 50, 200, 100) becomes x 200, y 1200 -
            // 300 = 900, 400 wide and 200 high.
            glScissor(vw * c.x / dw, vh - vh * (c.y + c.height) / dh, vw * c.width / dw, vh * c.height / dh);
        }
        if (s.lineWidth != 0 && s.lineWidth != currentWidth) {
            glLineWidth(s.lineWidth);
            currentWidth = s.lineWidth;
        }
        glBindVertexArray(s.vertexArray);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
        glBindTexture(GL_TEXTURE_2D, s.texture);
        glDrawElements(s.lineWidth != 0 ? GL_LINE_STRIP : GL_TRIANGLES, s.indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    if (currentWidth != 1) glLineWidth(1);
    if (clip) glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    GL_CHECK_ERRORS();
}

// Maps the design area onto the -1 to 1 range with y pointing down: at 800 wide, x 800 gives 800 *
// 0.0025 - 1 = 1. The size must be read before render clears the clip stack.
void Renderer::renderOrtho() {
    Point design = m_clip.empty() ? Point(1, 1) : m_clip[0].size();
    Matrix m;
    m.m[0] = 2.f / (design.x ? design.x : 1);
    m.m[5] = -2.f / (design.y ? design.y : 1);
    m.m[10] = 1;
    m.m[12] = -1;
    m.m[13] = 1;
    m.m[14] = 0;
    render(m, true, false);
}

} // namespace gui
