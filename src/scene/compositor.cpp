/*
 * Builds and runs the steps of a frame. A graph joins compositors by links, and each compositor
 * holds buffer descriptions, named connectors and the passes that draw into its buffers. Passes
 * may refer to materials and textures by name, so the graph's resolve has to run before such
 * passes execute. Executing a pass binds its target through the queue's render state, then clears,
 * draws one full-viewport quad or renders a range of queues. That render state and the GL context
 * are shared by the passes, so what one leaves set can reach the next.
 */
#include "scene/compositor.h"
#include "hardwarebuffer.h"
#include "opengl.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include <cstdio>
#include <cstring>

namespace base {

namespace {

// Copies a name into a fixed field, cutting what does not fit
void copyName(char (&field)[64], const char* name) {
    // One byte is kept back for the terminator: a name of 70 characters is stored as its first 63,
    // with the zero at field[63]. Null and empty names both give an empty field.
    size_t n = name ? strnlen(name, sizeof(field) - 1) : 0;
    if (n) memcpy(field, name, n);
    field[n] = 0;
}

// The packed colour has alpha in the top byte, then red, green and blue, while the output order is
// red, green, blue, alpha. For example 0x80FF0000 gives 1, 0, 0 and 128/255, about 0.5.
void unpack(unsigned colour, float* out) {
    out[0] = ((colour >> 16) & 255) / 255.f;
    out[1] = ((colour >> 8) & 255) / 255.f;
    out[2] = (colour & 255) / 255.f;
    out[3] = ((colour >> 24) & 255) / 255.f;
}

// One quad and one vertex array serve every quad pass. createQuad makes them on first use, and a
// non-null s_quad means that this has been done.
HardwareVertexBuffer* s_quad = nullptr;
unsigned s_quadVAO = 0;

} // namespace

// ---------------------------------------------------------------------------
// Clear pass

CompositorPassClear::CompositorPassClear(int flags, unsigned colour, float depth) : m_depth(depth), m_colours(4, 0.f) {
    setColour(0, colour);
    setFlags(flags);
}

// A null colour keeps the initial value of zero in all four components, alpha included.
CompositorPassClear::CompositorPassClear(int flags, const vec4* colour, float depth)
    : m_depth(depth), m_colours(4, 0.f) {
    if (colour) setColour(0, colour->x, colour->y, colour->z, colour->w);
    setFlags(flags);
}

// The mask is rebuilt from zero, so the new flags replace the old ones rather than adding to them.
// It is kept in GL's own bits, ready for glClear, and getFlags translates it back.
void CompositorPassClear::setFlags(int flags) {
    m_clearMask = 0;
    if (flags & CLEAR_COLOUR) m_clearMask |= GL_COLOR_BUFFER_BIT;
    if (flags & CLEAR_DEPTH) m_clearMask |= GL_DEPTH_BUFFER_BIT;
    if (flags & CLEAR_STENCIL) m_clearMask |= GL_STENCIL_BUFFER_BIT;
}

int CompositorPassClear::getFlags() const {
    int flags = 0;
    if (m_clearMask & GL_COLOR_BUFFER_BIT) flags |= CLEAR_COLOUR;
    if (m_clearMask & GL_DEPTH_BUFFER_BIT) flags |= CLEAR_DEPTH;
    if (m_clearMask & GL_STENCIL_BUFFER_BIT) flags |= CLEAR_STENCIL;
    return flags;
}

void CompositorPassClear::setColour(int buffer, unsigned colour) {
    float c[4];
    unpack(colour, c);
    setColour(buffer, c[0], c[1], c[2], c[3]);
}

// m_colours holds four floats for each colour, and a length of exactly 4 means that one colour
// serves all draw buffers. Indices outside 0 to 3 are ignored. Once there are several colours,
// setting buffer 0 changes that buffer alone.
void CompositorPassClear::setColour(int buffer, float r, float g, float b, float a) {
    if (buffer < 0 || buffer > 3) return;
    // A single colour serves every draw buffer while it still matches
    if (buffer > 0 && m_colours.size() == 4 && m_colours[0] == r && m_colours[1] == g && m_colours[2] == b &&
        m_colours[3] == a)
        return;
    while (m_colours.size() <= size_t(4 * buffer))
        m_colours.insert(m_colours.end(), m_colours.begin(), m_colours.begin() + 4);
    float* c = &m_colours[4 * buffer];
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

// Drops any colours set for single buffers, so the pass is back to one colour for all of them.
void CompositorPassClear::setColour(float r, float g, float b, float a) { m_colours.assign({r, g, b, a}); }

// A buffer without a colour of its own gets the first one: with two colours stored, getColour(3)
// returns colour 0. The pointer goes into the vector, so do not keep it across a call that sets a
// colour.
const float* CompositorPassClear::getColour(int buffer) const {
    if (buffer < 0 || size_t(4 * buffer) >= m_colours.size()) buffer = 0;
    return &m_colours[4 * buffer];
}

void CompositorPassClear::execute(FrameBuffer* target, const Rect& viewport, RenderQueue* queue, Camera*, Scene*) {
    // glClear ignores the viewport and is limited only by the scissor rectangle, so a viewport
    // smaller than the target needs the scissor test to protect the pixels around it.
    const bool whole = viewport.x == 0 && viewport.y == 0 && viewport.width == target->getWidth() &&
                       viewport.height == target->getHeight();
    queue->getRenderState()->bindTarget(target, viewport);
    if (!whole) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(viewport.x, viewport.y, viewport.width, viewport.height);
    } else {
        // A scissor rectangle left on by other drawing must not clip a full clear.
        glDisable(GL_SCISSOR_TEST);
    }
    // A material may have left any of the write masks off; a clear must reach every plane it names
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(~0u);
    glClearDepth(m_depth);

    const int attachments = target->getColourCount();
    // A single glClear writes the same colour to all enabled draw buffers, which is enough when
    // there is one colour or at most one attachment.
    if (m_colours.size() == 4 || attachments <= 1) {
        glClearColor(m_colours[0], m_colours[1], m_colours[2], m_colours[3]);
        glClear(m_clearMask);
    } else {
        static const GLenum drawBuffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                              GL_COLOR_ATTACHMENT3};
        for (int i = 0; i < attachments; ++i) {
            // Different colours need each attachment selected alone, since there is just one clear
            // colour at a time. Depth and stencil, if named in the mask, are cleared again on each
            // round to the same values, which changes nothing.
            glDrawBuffer(drawBuffers[i]);
            const float* c = getColour(i);
            glClearColor(c[0], c[1], c[2], c[3]);
            glClear(m_clearMask);
        }
        // The loop leaves only the last attachment selected. Without this call later draws into
        // the target would miss the others.
        glDrawBuffers(attachments, drawBuffers);
    }
    if (!whole) glDisable(GL_SCISSOR_TEST);
}

// ---------------------------------------------------------------------------
// Quad pass

CompositorPassQuad::CompositorPassQuad(const char* material, const char* technique)
    : m_materialName(material ? material : ""), m_technique(Material::getPassId(technique)), m_textures(8) {}

CompositorPassQuad::CompositorPassQuad(Material* material, const char* technique)
    : m_technique(Material::getPassId(technique)), m_material(material), m_textures(8) {}

// The material is deleted only if it is a clone made by makeUnique or was handed over through
// setMaterial with owned set. Otherwise it belongs to someone else.
CompositorPassQuad::~CompositorPassQuad() {
    if (m_owned) delete m_material;
}

void CompositorPassQuad::setMaterial(Material* material, const char* technique, bool owned) {
    // A material made for this pass alone would be lost otherwise
    if (m_owned && m_material != material) delete m_material;
    m_material = material;
    m_owned = owned;
    m_technique = technique ? Material::getPassId(technique) : 0;
}

// Falls back to the material's pass 0 when it has none for the chosen technique. The result is
// null when no material is set, so callers have to check it.
Pass* CompositorPassQuad::getPass() const {
    if (!m_material) return nullptr;
    if (Pass* pass = m_material->getPassById(m_technique)) return pass;
    return m_material->getPass(0);
}

// Only records the name. Clearing the texture pointer is what makes the next resolve look the
// source up, even if this sampler had a texture before.
void CompositorPassQuad::setTextureSource(const char* sampler, const char* source) {
    Binding& b = m_textures[sampler];
    b.source = source ? source : "";
    b.texture = nullptr;
}

int CompositorPassQuad::setTexture(const char* sampler, Texture* texture, bool compile) {
    if (!texture) return 0;
    Binding& b = m_textures[sampler];
    b.source.clear();
    b.texture = texture;
    // The material may be shared with other users, so the pass changes a clone of its own. This
    // has to come before getPass, or the texture would be set on the shared material's pass.
    makeUnique();
    Pass* pass = getPass();
    if (!pass) return 0;
    pass->setTexture(sampler, texture);
    return compile ? pass->compile() : 1;
}

// Calling this again does nothing, because m_owned is set by the first clone. Material pointers
// fetched from this pass earlier still refer to the shared material, not to the clone.
void CompositorPassQuad::makeUnique() {
    if (m_material && !m_owned) {
        m_material = m_material->clone();
        m_owned = true;
    }
}

void CompositorPassQuad::resolve(MaterialResolver* resolver) {
    // A material that is already set wins over the name, so the lookup happens once and a repeated
    // resolve does not replace a clone.
    if (!m_materialName.empty() && !m_material) m_material = resolver->getMaterial(m_materialName.c_str());
    // With no texture bindings there is nothing to change in the material, so it stays shared and
    // is not cloned.
    if (m_textures.begin() == m_textures.end()) return;
    makeUnique();
    Pass* pass = getPass();
    for (auto& entry : m_textures) {
        Binding& b = entry.value;
        // Textures found earlier or set directly are kept. A source that was not found leaves the
        // pointer null and is tried again on the next resolve.
        if (b.texture) continue;
        b.texture = resolver->getTexture(b.source.c_str());
        if (pass && b.texture) pass->setTexture(entry.key, b.texture);
    }
    if (pass) pass->compile();
}

// Needs a current GL context. Returns at once when the quad exists, so calling it for each draw is
// cheap.
void CompositorPassQuad::createQuad() {
    if (s_quad) return;
    // Each vertex is x, y, u, v. The order is that of a triangle strip: bottom left, bottom right,
    // top left, top right. Positions are already in clip space from -1 to 1, and texture
    // coordinates run from 0 to 1.
    static float vertices[16] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
    s_quad = new HardwareVertexBuffer();
    s_quad->getFormat().addAttribute(VertexSemantic::POSITION, AttributeType::FLOAT2);
    s_quad->getFormat().addAttribute(VertexSemantic::TEXCOORD, AttributeType::FLOAT2);
    s_quad->setData(vertices, 4, 16, false);
    s_quad->createBuffer();
    s_quad->addReference();

    glGenVertexArrays(1, &s_quadVAO);
    glBindVertexArray(s_quadVAO);
    s_quad->bind();
    // The stride is 16 bytes, four floats, with the position at byte 0 and the texture coordinate
    // after two floats at byte 8. Locations 0 and 3 have to match the attribute locations of the
    // shaders used with the quad.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(0));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(3);
    // Unbinding keeps later attribute calls made elsewhere from changing the quad's vertex array.
    glBindVertexArray(0);
}

void CompositorPassQuad::execute(FrameBuffer* target, const Rect& viewport, RenderQueue* queue, Camera* camera,
                                 Scene*) {
    createQuad();
    RenderState* state = queue->getRenderState();
    // The target first: the camera's automatic variables read its viewport
    state->bindTarget(target, viewport);
    // Only a pass that names a camera sets one; otherwise the camera already in the render state
    // stays in force.
    if (!m_camera.empty()) state->setCamera(camera);
    state->setTechnique(m_technique);
    // Without any material the program in use belongs to someone else
    if (!m_material && !state->getMaterialOverride()) return;
    state->setMaterial(m_material);
    Shader* shader = Shader::current();
    // Setting the material may leave no usable program, and then the quad is skipped rather than
    // drawn with nothing linked.
    if (!shader || !shader->isLinked() || !s_quadVAO) return;
    glBindVertexArray(s_quadVAO);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// ---------------------------------------------------------------------------
// Scene pass

CompositorPassScene::CompositorPassScene(int first, int last, const char* technique)
    : m_first(uint8_t(first)), m_last(uint8_t(last)), m_technique(Material::getPassId(technique)) {}

// The material is only named here and stays null until resolve finds it. Queue numbers are stored
// in eight bits, so they must lie within 0 to 255; 256 would become 0.
CompositorPassScene::CompositorPassScene(int first, int last, const char* material, const char* technique)
    : m_first(uint8_t(first)), m_last(uint8_t(last)), m_materialName(material ? material : ""),
      m_technique(Material::getPassId(technique)) {}

// One queue is a range whose first and last are equal, as both ends of the range are included.
CompositorPassScene::CompositorPassScene(int queue, const char* technique)
    : CompositorPassScene(queue, queue, technique) {}

CompositorPassScene::CompositorPassScene(int first, int last, Material* material, const char* technique)
    : m_first(uint8_t(first)), m_last(uint8_t(last)), m_technique(Material::getPassId(technique)),
      m_material(material) {}

// The stored blend has no effect without its bit in m_overrides, which is why both are set
// together. setState works the same way with its own bit.
void CompositorPassScene::setBlend(const Blend& blend) {
    m_blend = blend;
    m_overrides |= BLEND_OVERRIDE;
}

void CompositorPassScene::setState(const RenderStateFlags& state) {
    m_state = state;
    m_overrides |= STATE_OVERRIDE;
}

// The stored blend and state values stay in place, but with their bits cleared execute no longer
// applies them.
void CompositorPassScene::resetOverrides() {
    m_materialName.clear();
    m_technique = 0;
    m_overrides = 0;
}

void CompositorPassScene::resolve(MaterialResolver* resolver) {
    if (!m_materialName.empty() && !m_material) m_material = resolver->getMaterial(m_materialName.c_str());
}

// Everything that affects drawing goes into the render state before the queue is rendered. The
// resolved material, if there is one, replaces the materials of the drawn objects through the
// override.
void CompositorPassScene::execute(FrameBuffer* target, const Rect& viewport, RenderQueue* queue, Camera* camera,
                                  Scene* scene) {
    RenderState* state = queue->getRenderState();
    state->bindTarget(target, viewport);
    state->setCamera(camera);
    state->setTechnique(m_technique);
    if (m_material) state->setMaterialOverride(m_material);
    if (m_overrides & BLEND_OVERRIDE) state->setBlendOverride(m_blend);
    if (m_overrides & STATE_OVERRIDE) state->setStateOverride(m_state);
    // With a scene the queue is emptied and refilled for this pass's range, using the camera held
    // by the render state. Without one, the pass renders what the caller has already put in the
    // queue.
    if (scene) {
        queue->clear();
        scene->collect(queue, state->getCamera(), m_first, m_last);
    }
    queue->render(m_first, m_last, uint8_t(m_sortMode));
    // The override and technique would otherwise carry over to later passes; a quad pass without a
    // material, for one, draws if it finds an override set.
    state->setMaterialOverride(nullptr);
    state->setTechnique(0u);
}

// ---------------------------------------------------------------------------
// Compositor

Compositor Compositor::Output;

// Compares sizes, texture and formats but not the name or the unique flag. A buffer with a source
// in any slot equals nothing, not even itself, so it is never taken as interchangeable.
bool Compositor::Buffer::operator==(const Buffer& o) const {
    if (width != o.width || height != o.height || relativeWidth != o.relativeWidth ||
        relativeHeight != o.relativeHeight || texture != o.texture)
        return false;
    if (depth.format != o.depth.format || !depth.source.empty() || !o.depth.source.empty()) return false;
    for (int i = 0; i < 4; ++i) {
        if (colour[i].format != o.colour[i].format || !colour[i].source.empty() || !o.colour[i].source.empty())
            return false;
    }
    return true;
}

Compositor::Compositor(const char* name) { copyName(m_name, name); }

// Passes and buffer descriptions belong to the compositor. A texture that a buffer points to does
// not and is left alone.
Compositor::~Compositor() {
    for (PassEntry& p : m_passes) delete p.pass;
    for (Buffer* b : m_buffers) delete b;
}

// Takes ownership of the pass, which must therefore be added to one compositor only and only once.
// Passes keep the order in which they were added.
void Compositor::addPass(const char* target, CompositorPass* pass) { m_passes.push_back({target ? target : "", pass}); }

void Compositor::setPassTarget(CompositorPass* pass, const char* target) {
    for (PassEntry& p : m_passes) {
        if (p.pass == pass) {
            p.target = target ? target : "";
            return;
        }
    }
}

// Deletes the pass, so pointers to it become invalid, and the indices of later passes drop by one.
void Compositor::removePass(int index) {
    if (index < 0 || size_t(index) >= m_passes.size()) return;
    delete m_passes[index].pass;
    m_passes.erase(m_passes.begin() + index);
}

// Ownership moves to the caller, who has to delete the pass.
CompositorPass* Compositor::takePass(int index) {
    if (index < 0 || size_t(index) >= m_passes.size()) return nullptr;
    CompositorPass* pass = m_passes[index].pass;
    m_passes.erase(m_passes.begin() + index);
    return pass;
}

// A repeated name is reported, but the buffer is still added, and findBuffer goes on returning the
// earlier one. Names are compared over 63 characters because that is all the name field stores.
// The count may be at most 4, the number of colour slots.
Compositor::Buffer* Compositor::newBuffer(const char* name, const int* formats, int count, int depthFormat,
                                          bool unique) {
    for (Buffer* b : m_buffers) {
        if (name && strncmp(b->name, name, 63) == 0)
            printf("Error: Compositor %s already has a buffer named %s\n", m_name, name);
    }
    Buffer* b = new Buffer();
    copyName(b->name, name);
    for (int i = 0; i < count; ++i) b->colour[i].format = formats[i];
    b->depth.format = depthFormat;
    b->unique = unique;
    m_buffers.push_back(b);
    return b;
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int width, int height, int format, int depthFormat,
                                          bool unique) {
    Buffer* b = newBuffer(name, &format, 1, depthFormat, unique);
    b->width = width;
    b->height = height;
    return b;
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int width, int height, int format0, int format1,
                                          int depthFormat, bool unique) {
    const int f[2] = {format0, format1};
    Buffer* b = newBuffer(name, f, 2, depthFormat, unique);
    b->width = width;
    b->height = height;
    return b;
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int width, int height, int format0, int format1,
                                          int format2, int depthFormat, bool unique) {
    const int f[3] = {format0, format1, format2};
    Buffer* b = newBuffer(name, f, 3, depthFormat, unique);
    b->width = width;
    b->height = height;
    return b;
}

// Sets only the relative size and leaves width and height at 0, the reverse of the overloads that
// take a size in pixels.
Compositor::Buffer* Compositor::addBuffer(const char* name, int format, int depthFormat, bool unique,
                                          float relativeWidth, float relativeHeight) {
    Buffer* b = newBuffer(name, &format, 1, depthFormat, unique);
    b->relativeWidth = relativeWidth;
    b->relativeHeight = relativeHeight;
    return b;
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int format0, int format1, int depthFormat, bool unique,
                                          float relativeWidth, float relativeHeight) {
    const int f[2] = {format0, format1};
    Buffer* b = newBuffer(name, f, 2, depthFormat, unique);
    b->relativeWidth = relativeWidth;
    b->relativeHeight = relativeHeight;
    return b;
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int format0, int format1, int format2, int depthFormat,
                                          bool unique, float relativeWidth, float relativeHeight) {
    const int f[3] = {format0, format1, format2};
    Buffer* b = newBuffer(name, f, 3, depthFormat, unique);
    b->relativeWidth = relativeWidth;
    b->relativeHeight = relativeHeight;
    return b;
}

// Describes an existing texture: size comes from the texture, the formats stay 0 and the buffer is
// marked unique. A null texture leaves the size at 0 by 0.
Compositor::Buffer* Compositor::addBuffer(const char* name, Texture* texture) {
    Buffer* b = newBuffer(name, nullptr, 0, 0, true);
    b->texture = texture;
    if (texture) {
        b->width = texture->getWidth();
        b->height = texture->getHeight();
    }
    return b;
}

void Compositor::removeBuffer(const char* name) {
    for (size_t i = 0; i < m_buffers.size(); ++i) {
        if (name && strncmp(m_buffers[i]->name, name, 63) == 0) {
            delete m_buffers[i];
            m_buffers.erase(m_buffers.begin() + i);
            return;
        }
    }
}

Compositor::Buffer* Compositor::findBuffer(const char* name) const {
    if (!name) return nullptr;
    for (Buffer* b : m_buffers) {
        if (strncmp(b->name, name, 63) == 0) return b;
    }
    return nullptr;
}

// Returns a position in the list, or -1 for a null or unknown name. Unlike buffer names, connector
// names are compared at full length.
int Compositor::find(const std::vector<Connector>& list, const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) return int(i);
    }
    return -1;
}

// A duplicate name is refused with a warning and the first connector stays as it was. Without a
// buffer name the connector's own name is used, so addInput("depth") refers to a buffer called
// "depth".
void Compositor::addConnector(std::vector<Connector>& list, const char* name, const char* buffer, int part) {
    if (!name) name = "";
    if (find(list, name) >= 0) {
        printf("Warning: Compositor '%s' already has connector '%s'\n", m_name, name);
        return;
    }
    list.push_back({name, buffer ? buffer : name, uint8_t(part)});
}

void Compositor::addInput(const char* name, const char* buffer) { addConnector(m_inputs, name, buffer, 0); }

void Compositor::addOutput(const char* name, const char* buffer, int part) {
    addConnector(m_outputs, name, buffer, part);
}

// Later inputs move down by one, while graph links store positions taken when they were made.
// After input 0 is removed, a link holding 1 means what used to be input 2. The same goes for
// removeOutput.
void Compositor::removeInput(const char* name) {
    int i = findInput(name);
    if (i >= 0) m_inputs.erase(m_inputs.begin() + i);
}

void Compositor::removeOutput(const char* name) {
    int i = findOutput(name);
    if (i >= 0) m_outputs.erase(m_outputs.begin() + i);
}

// ---------------------------------------------------------------------------
// Graph

size_t CompositorGraph::addCompositor(Compositor* compositor) {
    // The same compositor may be added more than once, each time as a separate entry with its own
    // index. The graph stores the pointer and does not delete it.
    m_compositors.push_back(compositor);
    return m_compositors.size() - 1;
}

int CompositorGraph::indexOf(Compositor* compositor, int nth) const {
    for (size_t i = 0; i < m_compositors.size(); ++i) {
        // nth counts down only on a match, because the right side of && is not evaluated
        // otherwise. With entries A, B, A, indexOf(A, 1) passes over index 0 and returns 2.
        if (m_compositors[i] == compositor && nth-- == 0) return int(i);
    }
    return -1;
}

// Names are turned into connector positions now, so the connectors must exist before the link is
// made. An unknown name is reported and the link is still added with -1, the same value as an
// unnamed end.
void CompositorGraph::link(size_t from, size_t to, const char* output, const char* input) {
    int out = -1, in = -1;
    if (output && from < m_compositors.size()) {
        out = m_compositors[from]->findOutput(output);
        if (out < 0) printf("Link: No compositor output '%s'\n", output);
    }
    if (input && to < m_compositors.size()) {
        in = m_compositors[to]->findInput(input);
        if (in < 0) printf("Link: No compositor input '%s'\n", input);
    }
    m_links.push_back({from, to, out, in});
}

// Uses the first entry of each compositor and adds those not yet in the graph. To reach a second
// entry of the same compositor, link by index.
void CompositorGraph::link(Compositor* from, Compositor* to, const char* output, const char* input) {
    int a = indexOf(from, 0);
    if (a < 0) a = int(addCompositor(from));
    // Looked up only after the first compositor has been added, so linking a compositor to itself
    // does not add it twice.
    int b = indexOf(to, 0);
    if (b < 0) b = int(addCompositor(to));
    link(size_t(a), size_t(b), output, input);
}

// Covers inactive passes too, so they can be switched on later without another resolve. Variable
// blocks are looked up afresh on each call.
void CompositorGraph::resolve(MaterialResolver* resolver) {
    for (Compositor* c : m_compositors) {
        for (const Compositor::PassEntry& p : c->getPasses()) p.pass->resolve(resolver);
    }
    for (Variable& v : m_variables) v.resolved = resolver->getShaderVars(v.shared.c_str());
}

bool CompositorGraph::hasRelativeSizes() const {
    for (Compositor* c : m_compositors) {
        for (const Compositor::Buffer* b : c->getBuffers()) {
            if (b->relativeWidth != 0 || b->relativeHeight != 0) return true;
        }
    }
    return false;
}

void CompositorGraph::setVariable(const char* shared, const char* name, const vec4& value) {
    for (Variable& v : m_variables) {
        if (v.shared == shared && v.name == name) {
            v.value = value;
            return;
        }
    }
    // A new variable has no block until the next resolve, whereas changing the value of an
    // existing one keeps the block already found.
    m_variables.push_back({shared, name, value, nullptr});
}

void CompositorGraph::removeVariable(const char* shared, const char* name) {
    for (size_t i = 0; i < m_variables.size();) {
        if (m_variables[i].shared == shared && m_variables[i].name == name) {
            // The last entry fills the gap, so the order of variables is not kept. The index stays
            // put to let the moved entry be tested as well, and the size check avoids moving the
            // last entry onto itself.
            if (i + 1 < m_variables.size()) m_variables[i] = std::move(m_variables.back());
            m_variables.pop_back();
        } else {
            ++i;
        }
    }
}

// Built on the first call and then shared by all callers, so a change made to it is seen
// everywhere. It is kept for the life of the program.
CompositorGraph* CompositorGraph::getDefault() {
    static CompositorGraph* graph = nullptr;
    if (!graph) {
        Compositor* c = new Compositor();
        // The clear has to come before the scene pass, or it would wipe what was drawn. The colour
        // 0x20 unpacks to a dark blue of 32/255 with alpha 0.
        c->addPass("out", new CompositorPassClear(CLEAR_COLOUR | CLEAR_DEPTH, 0x20u, 1.0f));
        c->addPass("out", new CompositorPassScene(0, 255, static_cast<const char*>(nullptr)));
        c->addOutput("out", "out", 0);
        graph = new CompositorGraph();
        graph->link(c, &Compositor::Output);
    }
    return graph;
}

} // namespace base
