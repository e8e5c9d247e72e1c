/*
 * Describes vertex layouts and keeps vertex and index bytes in processor memory, mirroring them
 * into OpenGL buffer objects. A format is a list of attributes whose offsets and stride are
 * derived from a table of type sizes. Buffer data enters through setData or copyData, which
 * replace the processor-side block and then call upload; upload does nothing until createBuffer
 * has made an OpenGL name, and createBuffer sends data that was set earlier. The vertex and index
 * classes turn element counts into byte counts for the shared base. Calls that create, fill, bind
 * or destroy an OpenGL buffer need a current context.
 */
#include "hardwarebuffer.h"
#include "glerror.h"
#include "opengl.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace base {

namespace {

// Indexed by HardwareBuffer::Usage, so the order must match that enum.
const GLenum usageTable[] = {GL_STATIC_DRAW,  GL_STATIC_READ, GL_STATIC_COPY, GL_DYNAMIC_DRAW, GL_DYNAMIC_READ,
                             GL_DYNAMIC_COPY, GL_STREAM_DRAW, GL_STREAM_READ, GL_STREAM_COPY};

// Owned blocks are freed as char arrays, so memory handed over with own set must come from new
// char[].
void releaseArray(void* data) { delete[] static_cast<char*>(data); }

} // namespace

// ---------------------------------------------------------------------------
// VertexFormat

namespace {
struct TypeInfo {
    unsigned glType;
    int components;
    int bytes;
};
// Indexed by AttributeType. Row 0 serves the empty attribute and unknown types; the last two rows
// repeat the sizes of UBYTE4 and UBYTE3 for their _NORM forms, so normalisation cannot be read
// from this table.
const TypeInfo typeTable[] = {
    {0, 0, 0},
    {GL_FLOAT, 1, 4},
    {GL_FLOAT, 2, 8},
    {GL_FLOAT, 3, 12},
    {GL_FLOAT, 4, 16},
    {GL_SHORT, 1, 2},
    {GL_SHORT, 2, 4},
    {GL_SHORT, 3, 6},
    {GL_SHORT, 4, 8},
    {GL_INT, 1, 4},
    {GL_INT, 2, 8},
    {GL_INT, 3, 12},
    {GL_INT, 4, 16},
    {GL_UNSIGNED_BYTE, 1, 1},
    {GL_UNSIGNED_BYTE, 2, 2},
    {GL_UNSIGNED_BYTE, 3, 3},
    {GL_UNSIGNED_BYTE, 4, 4},
    {GL_UNSIGNED_BYTE, 4, 4},
    {GL_UNSIGNED_BYTE, 3, 3},
};
const TypeInfo& typeInfo(int type) {
    if (type < 0 || type >= (int)(sizeof(typeTable) / sizeof(typeTable[0]))) return typeTable[0];
    return typeTable[type];
}

// Shared by all failed non-const lookups: the next miss resets it, so a reference to it must not
// be kept.
VertexFormat::Attribute emptyAttribute;
const VertexFormat::Attribute constEmptyAttribute;
} // namespace

unsigned VertexFormat::glType(int type) { return typeInfo(type).glType; }
int VertexFormat::components(int type) { return typeInfo(type).components; }
int VertexFormat::byteSize(int type) { return typeInfo(type).bytes; }

// Places the attribute at the current end of the vertex: after a FLOAT3 at offset 0, the next one
// gets offset 12.
VertexFormat::Attribute& VertexFormat::addAttribute(int semantic, int type, const char* name, int divisor) {
    return addAttribute(semantic, type, calculateStride(), name, divisor);
}

// The returned reference points into the vector, so adding another attribute may invalidate it.
VertexFormat::Attribute& VertexFormat::addAttribute(int semantic, int type, size_t offset, const char* name,
                                                    int divisor) {
    m_attributes.push_back(Attribute{offset, semantic, type, name, divisor});
    m_stride = calculateStride();
    return m_attributes.back();
}

// The stride is the furthest end of any attribute, not the sum of sizes, so overlaps and gaps are
// allowed. FLOAT3 at 0 and UBYTE4 at 16 give 20. No padding is added at the end.
unsigned VertexFormat::calculateStride() const {
    size_t stride = 0;
    for (const Attribute& a : m_attributes) {
        size_t end = a.offset + byteSize(a.type);
        if (end > stride) stride = end;
    }
    return (unsigned)stride;
}

const VertexFormat::Attribute& VertexFormat::getAttribute(unsigned index) const {
    return index < m_attributes.size() ? m_attributes[index] : constEmptyAttribute;
}

VertexFormat::Attribute& VertexFormat::getAttribute(unsigned index) {
    if (index < m_attributes.size()) return m_attributes[index];
    emptyAttribute = Attribute(); // a caller may have written to it
    return emptyAttribute;
}

// nth counts from 0 among attributes of this semantic only, since the decrement runs only after a
// semantic match.
const VertexFormat::Attribute& VertexFormat::findAttribute(int semantic, int nth) const {
    for (const Attribute& a : m_attributes)
        if (a.semantic == semantic && nth-- == 0) return a;
    return constEmptyAttribute;
}

VertexFormat::Attribute& VertexFormat::findAttribute(int semantic, int nth) {
    for (Attribute& a : m_attributes)
        if (a.semantic == semantic && nth-- == 0) return a;
    emptyAttribute = Attribute();
    return emptyAttribute;
}

int VertexFormat::countAttributes(int semantic) const {
    int n = 0;
    for (const Attribute& a : m_attributes) n += a.semantic == semantic;
    return n;
}

// Compacts the list in place, keeping the order of the survivors. With pack, each survivor moves
// down by the bytes removed before it in the list, which presumes list order follows offset order.
// Removing a FLOAT3 at 12 from between a FLOAT3 at 0 and a FLOAT2 at 24 moves the latter to 12,
// and the stride drops from 32 to 20.
int VertexFormat::removeAttributes(int semantic, bool pack) {
    int removed = 0;
    size_t removedBytes = 0;
    size_t out = 0;
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        Attribute a = m_attributes[i];
        if (a.semantic == semantic) {
            ++removed;
            removedBytes += byteSize(a.type);
            continue;
        }
        if (pack) a.offset -= removedBytes;
        m_attributes[out++] = a;
    }
    m_attributes.resize(out);
    m_stride = calculateStride();
    return removed;
}

// Lays attributes end to end in list order without alignment: FLOAT3, UBYTE4, FLOAT2 get offsets
// 0, 12, 16 and stride 24.
unsigned VertexFormat::packOffsets() {
    size_t offset = 0;
    for (Attribute& a : m_attributes) {
        a.offset = offset;
        offset += byteSize(a.type);
    }
    m_stride = (unsigned)offset;
    return m_stride;
}

// Order matters; names are ignored because they do not affect the layout.
bool VertexFormat::operator==(const VertexFormat& other) const {
    if (m_attributes.size() != other.m_attributes.size()) return false;
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        const Attribute& a = m_attributes[i];
        const Attribute& b = other.m_attributes[i];
        if (a.offset != b.offset || a.semantic != b.semantic || a.divisor != b.divisor || a.type != b.type)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// HardwareBuffer

HardwareBuffer::HardwareBuffer(int usage, unsigned target) : m_target(target), m_usage(usage) {}

int HardwareBuffer::dropReference() {
    if (--m_refCount == 0) {
        destroyBuffer();
        freeData();
    }
    return m_refCount;
}

void HardwareBuffer::createBuffer() {
    if (isCreated()) return;
    GLuint name = 0;
    glGenBuffers(1, &name);
    m_buffer = name;
    if (m_data) upload();
}

void HardwareBuffer::destroyBuffer() {
    if (!isCreated()) return;
    GLuint name = m_buffer;
    glDeleteBuffers(1, &name);
    // Forget the name: OpenGL may hand it out again to another buffer.
    m_buffer = NO_BUFFER;
}

// A null m_data with a nonzero size still reserves storage, with undefined contents.
void HardwareBuffer::upload() {
    if (!isCreated()) return;
    GLenum usage = m_usage >= 0 && m_usage <= STREAM_COPY ? usageTable[m_usage] : GL_STATIC_DRAW;
    glBindBuffer(m_target, m_buffer);
    glBufferData(m_target, (GLsizeiptr)m_size, m_data, usage);
    glBindBuffer(m_target, 0);
    drainGLErrors("src/hardwarebuffer", 51);
}

// The result is the base to add attribute offsets to: null makes them offsets into the bound
// buffer, otherwise they become real addresses.
void* HardwareBuffer::bind() {
    if (isCreated()) {
        glBindBuffer(m_target, m_buffer);
        return nullptr;
    }
    glBindBuffer(m_target, 0);
    return m_data;
}

// Leaves the OpenGL buffer's contents alone; a block that is not owned is merely forgotten.
void HardwareBuffer::freeData() {
    if (m_ownsData) releaseArray(m_data);
    m_data = nullptr;
    m_ownsData = false;
    m_size = 0;
}

void HardwareBuffer::setData(void* data, size_t bytes, bool own) {
    // Passing the current block again keeps it alive, so bytes edited in place can be uploaded
    // anew.
    if (data != m_data) freeData();
    m_data = data;
    m_size = bytes;
    m_ownsData = own;
    upload();
}

void HardwareBuffer::copyData(const void* data, size_t bytes) {
    char* copy = new char[bytes];
    // With null data the new block keeps its size but its bytes stay uninitialised, for the caller
    // to fill.
    if (data) memcpy(copy, data, bytes);
    // Allocate first: data may point into the block being released.
    freeData();
    m_data = copy;
    m_size = bytes;
    m_ownsData = true;
    upload();
}

// ---------------------------------------------------------------------------
// HardwareVertexBuffer

HardwareVertexBuffer::HardwareVertexBuffer(int usage) : HardwareBuffer(usage, GL_ARRAY_BUFFER) {}

void HardwareVertexBuffer::setData(void* data, size_t count, size_t stride, bool own) {
    HardwareBuffer::setData(data, count * stride, own);
    m_stride = stride;
    m_vertexCount = count;
}

void HardwareVertexBuffer::copyData(const void* data, size_t count, size_t stride) {
    HardwareBuffer::copyData(data, count * stride);
    m_stride = stride;
    m_vertexCount = count;
}

// position is an index into the format's list, not a semantic. A negative one becomes a huge
// unsigned value and so also yields 0xffffffff, since 0 is a valid offset.
unsigned HardwareVertexBuffer::getAttributeOffset(int position) const {
    const VertexFormat::Attribute& a = m_format.getAttribute((unsigned)position);
    return a.type ? (unsigned)a.offset : 0xffffffffu;
}

// ---------------------------------------------------------------------------
// HardwareIndexBuffer

HardwareIndexBuffer::HardwareIndexBuffer(int indexType)
    : HardwareBuffer(STATIC_DRAW, GL_ELEMENT_ARRAY_BUFFER), m_indexType((int8_t)indexType) {}

// Changing the width would reinterpret the stored bytes; where assertions are compiled out, the
// request is ignored instead.
void HardwareIndexBuffer::setIndexType(int8_t type) {
    assert(!m_data && "the index type of a filled buffer cannot change");
    if (!m_data) m_indexType = type;
}

unsigned HardwareIndexBuffer::getGLType() const {
    switch (m_indexType) {
    case INDEX_8:
        return GL_UNSIGNED_BYTE;
    case INDEX_16:
        return GL_UNSIGNED_SHORT;
    case INDEX_32:
        return GL_UNSIGNED_INT;
    default:
        return 0;
    }
}

void HardwareIndexBuffer::setData(uint8_t* indices, size_t count, bool own) {
    m_indexType = INDEX_8;
    HardwareBuffer::setData(indices, count, own);
}

// The base takes bytes: 6 indices become 12, which getIndexCount divides by the width to get 6
// again.
void HardwareIndexBuffer::setData(uint16_t* indices, size_t count, bool own) {
    m_indexType = INDEX_16;
    HardwareBuffer::setData(indices, count * 2, own);
}

void HardwareIndexBuffer::setData(uint32_t* indices, size_t count, bool own) {
    m_indexType = INDEX_32;
    HardwareBuffer::setData(indices, count * 4, own);
}

void HardwareIndexBuffer::copyData(const uint16_t* indices, size_t count) {
    m_indexType = INDEX_16;
    HardwareBuffer::copyData(indices, count * 2);
}

void HardwareIndexBuffer::copyData(const uint32_t* indices, size_t count) {
    m_indexType = INDEX_32;
    HardwareBuffer::copyData(indices, count * 4);
}

} // namespace base
