/*
 * Manages the lifetime of a mesh's geometry and blends morph targets into a copy of its vertices.
 * Hardware buffers are counted references that several meshes may hold, while skin group names and
 * morph arrays belong to one mesh and die with it. Setting a vertex buffer also refreshes the
 * cached offsets that the bounds and the inline vertex accessors rely on. For morphing,
 * copyForSkinning supplies private vertices, resetMorph restores the rest shape and applyMorph
 * then blends targets in one after another.
 */
#include "model/mesh.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace base {

namespace {

// Takes a reference on the new buffer before letting go of the old one, so
// that setting the buffer a mesh already holds changes nothing.
template<class T> void replaceBuffer(T*& slot, T* buffer) {
    if (buffer) buffer->addReference();
    if (slot && slot->dropReference() == 0) delete slot;
    slot = buffer;
}

// Turns a byte offset into a count of floats, since getVertex steps through a vertex as a float
// array: byte 12 gives 3. A type of 0 marks an attribute the format lacks.
size_t floatOffset(const VertexFormat& format, int semantic) {
    const VertexFormat::Attribute& a = format.findAttribute(semantic, 0);
    return a.type ? a.offset / 4 : Mesh::NO_OFFSET;
}

} // namespace

Mesh::Mesh() {}

// Shares the buffers, so a vertex written through one mesh shows in both. Skin group names, morph
// targets and bounds are not carried over, and the reference count starts at 0.
Mesh::Mesh(const Mesh& other) : m_polygonMode(other.m_polygonMode) {
    replaceBuffer(m_vertexBuffer, other.m_vertexBuffer);
    replaceBuffer(m_skinBuffer, other.m_skinBuffer);
    replaceBuffer(m_indexBuffer, other.m_indexBuffer);
    cacheOffsets();
}

Mesh::Mesh(Mesh&& other) noexcept
    : m_polygonMode(other.m_polygonMode), m_vertexBuffer(other.m_vertexBuffer), m_skinBuffer(other.m_skinBuffer),
      m_indexBuffer(other.m_indexBuffer) {
    // The references pass over uncounted, so the source must forget its pointers or its destructor
    // would drop them a second time.
    other.m_vertexBuffer = nullptr;
    other.m_skinBuffer = nullptr;
    other.m_indexBuffer = nullptr;
    cacheOffsets();
}

Mesh::~Mesh() {
    replaceBuffer(m_vertexBuffer, (HardwareVertexBuffer*)nullptr);
    replaceBuffer(m_skinBuffer, (HardwareVertexBuffer*)nullptr);
    replaceBuffer(m_indexBuffer, (HardwareIndexBuffer*)nullptr);
    freeSkin();
    freeMorphTargets();
}

// A mesh that was never referenced goes from 0 to -1 and is deleted too. After a result of 0 the
// object is gone and must not be touched.
int Mesh::dropReference() {
    if (--m_refCount > 0) return m_refCount;
    delete this;
    return 0;
}

void Mesh::setVertexBuffer(HardwareVertexBuffer* buffer) {
    assert(buffer && "a mesh needs a vertex buffer");
    replaceBuffer(m_vertexBuffer, buffer);
    cacheOffsets();
}

void Mesh::setSkinBuffer(HardwareVertexBuffer* buffer) { replaceBuffer(m_skinBuffer, buffer); }

void Mesh::setIndexBuffer(HardwareIndexBuffer* buffer) { replaceBuffer(m_indexBuffer, buffer); }

void Mesh::cacheOffsets() {
    if (!m_vertexBuffer) {
        m_positionOffset = m_normalOffset = m_tangentOffset = NO_OFFSET;
        return;
    }
    const VertexFormat& format = m_vertexBuffer->getFormat();
    m_positionOffset = floatOffset(format, POSITION);
    m_normalOffset = floatOffset(format, NORMAL);
    m_tangentOffset = floatOffset(format, TANGENT);
}

const BoundingBox& Mesh::calculateBounds() {
    m_bounds.reset();
    if (!hasPositions()) return m_bounds;
    size_t count = getVertexCount();
    for (size_t i = 0; i < count; ++i) m_bounds.include(*getVertex(i));
    return m_bounds;
}

void Mesh::freeSkin() {
    for (int i = 0; i < m_skinGroupCount; ++i) free(m_skinGroupNames[i]);
    delete[] m_skinGroupNames;
    m_skinGroupNames = nullptr;
    m_skinGroupCount = 0;
    m_weightsPerVertex = 0;
}

void Mesh::initSkin(int groupCount, int weightsPerVertex) {
    freeSkin();
    if (groupCount < 0) groupCount = 0;
    m_skinGroupCount = groupCount;
    m_weightsPerVertex = weightsPerVertex;
    // The trailing parentheses null the names, so freeSkin and setSkinGroupName can free entries
    // that were never set.
    m_skinGroupNames = groupCount ? new char*[groupCount]() : nullptr;
}

void Mesh::setSkinGroupName(int index, const char* name) {
    assert(index >= 0 && index < m_skinGroupCount);
    if (index < 0 || index >= m_skinGroupCount) return;
    free(m_skinGroupNames[index]);
    m_skinGroupNames[index] = name ? strdup(name) : nullptr;
}

const char* Mesh::getSkinGroupName(int index) const {
    return index >= 0 && index < m_skinGroupCount ? m_skinGroupNames[index] : nullptr;
}

void Mesh::freeMorphTargets() {
    for (int i = 0; i < m_morphTargetCount; ++i) {
        MorphTarget& t = m_morphTargets[i];
        free(t.name);
        delete[] t.indices;
        delete[] t.vertices;
        delete[] t.normals;
    }
    delete[] m_morphTargets;
    m_morphTargets = nullptr;
    m_morphTargetCount = 0;
}

// Copies the structs but not what they point to: the mesh now owns each name and array, while the
// targets array itself stays with the caller.
void Mesh::setMorphTargets(int count, const MorphTarget* targets) {
    freeMorphTargets();
    if (count <= 0 || !targets) return;
    m_morphTargetCount = count;
    m_morphTargets = new MorphTarget[count];
    for (int i = 0; i < count; ++i) m_morphTargets[i] = targets[i];
}

// The result has no references yet; the caller adds one or hands it to an owner such as
// Model::addMesh.
Mesh* Mesh::copyForSkinning() const {
    Mesh* copy = new Mesh();
    HardwareVertexBuffer* vb = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
    if (m_vertexBuffer) {
        vb->setFormat(m_vertexBuffer->getFormat());
        vb->copyData(m_vertexBuffer->getData(), m_vertexBuffer->getVertexCount(), m_vertexBuffer->getStride());
    }
    copy->setVertexBuffer(vb);
    copy->setIndexBuffer(m_indexBuffer);
    return copy;
}

// ---------------------------------------------------------------------------
// Morphing

namespace {
bool morphPair(const Mesh* shown, const Mesh* base) {
    assert(shown != base && shown->getIndexBuffer() == base->getIndexBuffer());
    return shown != base && shown->getVertexBuffer() && base->getVertexBuffer();
}
} // namespace

void resetMorph(Mesh* shown, const Mesh* base) {
    if (!morphPair(shown, base)) return;
    HardwareVertexBuffer* from = base->getVertexBuffer();
    HardwareVertexBuffer* to = shown->getVertexBuffer();
    // The smaller size keeps both buffers within bounds. Bytes are copied raw, so the two need the
    // same vertex layout.
    size_t bytes = from->getSize() < to->getSize() ? from->getSize() : to->getSize();
    if (bytes) memcpy(to->getData(), from->getData(), bytes);
}

// Blends from the current values in shown, not from base, so targets compound: a coordinate at 0
// pulled towards 1 with weight 0.5 becomes 0.5, and a second target of 0 with weight 0.5 then
// makes it 0.25. Call resetMorph first to start from the rest shape.
void applyMorph(Mesh* shown, const Mesh* base, int target, float weight) {
    const MorphTarget* morph = base->getMorphTarget(target);
    if (!morph || !morphPair(shown, base)) return;
    HardwareVertexBuffer* vb = shown->getVertexBuffer();
    const VertexFormat::Attribute& position = vb->getFormat().findAttribute(POSITION);
    const VertexFormat::Attribute& normal = vb->getFormat().findAttribute(NORMAL);
    size_t count = vb->getVertexCount();
    for (int i = 0; i < morph->count; ++i) {
        size_t v = morph->indices[i];
        if (v >= count) continue;
        if (position.type) {
            vec3* p = (vec3*)vb->getVertexAttribute(&position, v);
            *p = lerp(*p, morph->vertices[i], weight);
        }
        if (normal.type) {
            vec3* n = (vec3*)vb->getVertexAttribute(&normal, v);
            *n = lerp(*n, morph->normals[i], weight);
        }
    }
}

} // namespace base
