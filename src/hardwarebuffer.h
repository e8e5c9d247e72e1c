#pragma once

// OpenGL buffer objects with a processor-side copy of their bytes. The copy
// stays after upload so that readers (bounds, picking, exporters) can walk the
// vertices; the OpenGL object is made lazily by the first bind.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace base {

enum VertexSemantic : int {
    POSITION = 0,
    NORMAL = 1,
    TEXCOORD = 2,
    COLOUR = 3,
    TANGENT = 4,
    SKIN_INDICES = 5,
    SKIN_WEIGHTS = 6,
    CUSTOM = 7,
};

enum AttributeType : int {
    FLOAT1 = 1,
    FLOAT2,
    FLOAT3,
    FLOAT4,
    SHORT1,
    SHORT2,
    SHORT3,
    SHORT4,
    INT1,
    INT2,
    INT3,
    INT4,
    UBYTE1,
    UBYTE2,
    UBYTE3,
    UBYTE4,
    UBYTE4_NORM,
    UBYTE3_NORM,
};

class VertexFormat {
public:
    struct Attribute {
        size_t offset = 0;
        int semantic = 0;
        int type = 0;               // 0: the empty attribute returned by failed lookups
        const char* name = nullptr; // stored, not copied: pass literals
        int divisor = 0;
    };

    VertexFormat() = default;
    VertexFormat(const VertexFormat&) = default;
    VertexFormat& operator=(const VertexFormat& other) = default;
    ~VertexFormat() = default;

    Attribute& addAttribute(int semantic, int type, const char* name = nullptr, int divisor = 0);
    Attribute& addAttribute(int semantic, int type, size_t offset, const char* name = nullptr, int divisor = 0);

    unsigned calculateStride() const;
    unsigned getStride() const { return m_stride; }
    unsigned size() const { return (unsigned)m_attributes.size(); }

    const Attribute& getAttribute(unsigned index) const;
    Attribute& getAttribute(unsigned index);
    const Attribute& findAttribute(int semantic, int nth = 0) const;
    Attribute& findAttribute(int semantic, int nth = 0);
    int countAttributes(int semantic) const;

    int removeAttributes(int semantic, bool pack);
    unsigned packOffsets();

    bool operator==(const VertexFormat& other) const;
    bool operator!=(const VertexFormat& other) const { return !(*this == other); }

    static unsigned glType(int type);
    static int components(int type);
    static int byteSize(int type);

private:
    std::vector<Attribute> m_attributes;
    unsigned m_stride = 0;
};

class HardwareBuffer {
public:
    enum Usage {
        STATIC_DRAW,
        STATIC_READ,
        STATIC_COPY,
        DYNAMIC_DRAW,
        DYNAMIC_READ,
        DYNAMIC_COPY,
        STREAM_DRAW,
        STREAM_READ,
        STREAM_COPY,
    };
    static constexpr unsigned NO_BUFFER = 0xffffffffu;

    HardwareBuffer(const HardwareBuffer&) = delete;
    HardwareBuffer& operator=(const HardwareBuffer&) = delete;
    // Releases owned processor-side data only: the OpenGL buffer goes with the
    // last dropped reference, while a context is surely current.
    ~HardwareBuffer() { freeData(); }

    HardwareBuffer* addReference() {
        ++m_refCount;
        return this;
    }
    // The caller whose drop returns 0 deletes the object.
    int dropReference();
    int getReferenceCount() const { return m_refCount; }

    bool isCreated() const { return m_buffer != NO_BUFFER; }
    void createBuffer();
    void destroyBuffer();
    void upload();
    // Binds the OpenGL buffer and returns null, or, when none exists, unbinds
    // the target and returns the processor-side copy.
    void* bind();

    unsigned getBufferName() const { return m_buffer; }
    unsigned getTarget() const { return m_target; }
    int getUsage() const { return m_usage; }
    void* getData() const { return m_data; }
    size_t getSize() const { return m_size; }

    void freeData();
    void setData(void* data, size_t bytes, bool own);
    void copyData(const void* data, size_t bytes);

protected:
    HardwareBuffer(int usage, unsigned target);

    int m_refCount = 0;
    unsigned m_buffer = NO_BUFFER;
    unsigned m_target;
    int m_usage;
    size_t m_size = 0;
    void* m_data = nullptr;
    bool m_ownsData = false;
};

class HardwareVertexBuffer : public HardwareBuffer {
public:
    explicit HardwareVertexBuffer(int usage = STATIC_DRAW);
    ~HardwareVertexBuffer() {}

    VertexFormat& getFormat() { return m_format; }
    const VertexFormat& getFormat() const { return m_format; }
    void setFormat(const VertexFormat& format) { m_format = format; }

    void setData(void* data, size_t count, size_t stride, bool own);
    void copyData(const void* data, size_t count, size_t stride);

    // 0 when the data was set without a stride; users then take the format's.
    size_t getStride() const { return m_stride; }
    size_t getVertexCount() const { return m_vertexCount; }
    void* getVertex(size_t i) const { return (char*)m_data + i * m_stride; }
    void* getVertexAttribute(const VertexFormat::Attribute* attribute, size_t i) const {
        return (char*)m_data + i * m_stride + attribute->offset;
    }
    unsigned getAttributeOffset(int position) const;

private:
    VertexFormat m_format;
    size_t m_vertexCount = 0;
    size_t m_stride = 0;
};

class HardwareIndexBuffer : public HardwareBuffer {
public:
    enum IndexType : int8_t { INDEX_8 = 0, INDEX_16 = 1, INDEX_32 = 2 };

    explicit HardwareIndexBuffer(int indexType = INDEX_16);
    ~HardwareIndexBuffer() {}

    int getIndexType() const { return m_indexType; }
    // Only on a buffer that holds no data yet.
    void setIndexType(int8_t type);
    unsigned getGLType() const;
    static int indexSize(int type) { return type == INDEX_8 ? 1 : type == INDEX_16 ? 2 : type == INDEX_32 ? 4 : 0; }
    // The smallest index type that can hold the vertex number maxIndex.
    static int8_t typeFor(size_t maxIndex) { return maxIndex < 256 ? INDEX_8 : maxIndex < 65536 ? INDEX_16 : INDEX_32; }

    // Each form sets the index type to its own width, so the size and the
    // index type always agree.
    void setData(uint8_t* indices, size_t count, bool own);
    void setData(uint16_t* indices, size_t count, bool own);
    void setData(uint32_t* indices, size_t count, bool own);
    void copyData(const uint16_t* indices, size_t count);
    void copyData(const uint32_t* indices, size_t count);

    size_t getIndexCount() const {
        int w = indexSize(m_indexType);
        return w ? m_size / w : 0;
    }
    unsigned getIndex(size_t n) const {
        switch (m_indexType) {
        case INDEX_8:
            return ((const uint8_t*)m_data)[n];
        case INDEX_16:
            return ((const uint16_t*)m_data)[n];
        case INDEX_32:
            return ((const uint32_t*)m_data)[n];
        default:
            return 0;
        }
    }
    uint8_t* getIndices8() const { return (uint8_t*)m_data; }
    uint16_t* getIndices16() const { return (uint16_t*)m_data; }
    uint32_t* getIndices32() const { return (uint32_t*)m_data; }

private:
    int8_t m_indexType;
};

} // namespace base
