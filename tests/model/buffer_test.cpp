/*
 * Checks the layout arithmetic of VertexFormat and the processor-side half of the vertex and index
 * buffers; createBuffer is not called here, so the data stays in ordinary memory. The format tests
 * build a layout, change it and compare offsets and stride in bytes. The buffer tests fill through
 * copyData, which copies, or setData, whose last argument says whether the buffer takes over the
 * block, and then read the contents back through the accessors.
 */
#include <gtest/gtest.h>

#include "hardwarebuffer.h"
#include "opengl.h" // after gtest: X11 defines None

#include <cstring>
#include <vector>

using namespace base;

namespace {

VertexFormat positionNormalTexCoord() {
    VertexFormat f;
    f.addAttribute(POSITION, FLOAT3);
    f.addAttribute(NORMAL, FLOAT3);
    f.addAttribute(TEXCOORD, FLOAT2);
    return f;
}

// Gathers the offsets in attribute order, so that one comparison covers both the count and the
// placing.
std::vector<size_t> offsets(const VertexFormat& f) {
    std::vector<size_t> out;
    for (unsigned i = 0; i < f.size(); ++i) out.push_back(f.getAttribute(i).offset);
    return out;
}

TEST(VertexFormat, AttributesFollowEachOtherAndSetTheStride) {
    VertexFormat f = positionNormalTexCoord();
    EXPECT_EQ(offsets(f), (std::vector<size_t>{0, 12, 24}));
    EXPECT_EQ(f.getStride(), 32u);

    // An explicit offset inside the vertex leaves the stride alone; past its
    // end it raises the stride to the new end.
    f.addAttribute(COLOUR, UBYTE4_NORM, 4);
    // The colour covers bytes 4 to 7, inside the 32 bytes already there; overlapping the position
    // is allowed.
    EXPECT_EQ(f.getStride(), 32u);
    f.addAttribute(TANGENT, FLOAT3, 40);
    // 40 + 12 = 52, which becomes the new end.
    EXPECT_EQ(f.getStride(), 52u);
    // Appending without an offset goes to the current end.
    EXPECT_EQ(f.addAttribute(CUSTOM, FLOAT1, "weight").offset, 52u);
}

TEST(VertexFormat, RemovingAttributesWithAndWithoutPacking) {
    VertexFormat packed = positionNormalTexCoord();
    // Packing closes the 12-byte hole: the texture coordinate moves from 24 to 12 and the stride
    // becomes 12 + 8 = 20.
    EXPECT_EQ(packed.removeAttributes(NORMAL, true), 1);
    EXPECT_EQ(offsets(packed), (std::vector<size_t>{0, 12}));
    EXPECT_EQ(packed.getStride(), 20u);

    VertexFormat loose = positionNormalTexCoord();
    // Without packing the hole stays, so vertex data already laid out in the old format can still
    // be read with the new one.
    EXPECT_EQ(loose.removeAttributes(NORMAL, false), 1);
    EXPECT_EQ(offsets(loose), (std::vector<size_t>{0, 24}));
    EXPECT_EQ(loose.getStride(), 32u);

    // Several of one semantic, each shifting only what follows it.
    VertexFormat f;
    f.addAttribute(TEXCOORD, FLOAT2);
    f.addAttribute(POSITION, FLOAT3);
    f.addAttribute(TEXCOORD, FLOAT4);
    f.addAttribute(NORMAL, FLOAT3);
    // The offsets start as 0, 8, 20 and 36 with a stride of 48. The position loses the 8 bytes
    // before it and lands at 0; the normal loses 8 + 16 and lands at 12; the stride drops to 24.
    EXPECT_EQ(f.removeAttributes(TEXCOORD, true), 2);
    EXPECT_EQ(offsets(f), (std::vector<size_t>{0, 12}));
    EXPECT_EQ(f.getStride(), 24u);
    EXPECT_EQ(f.removeAttributes(COLOUR, true), 0);

    VertexFormat gaps;
    gaps.addAttribute(POSITION, FLOAT3, 8);
    gaps.addAttribute(NORMAL, FLOAT3, 40);
    // Packing also removes the 8 bytes in front of the first attribute, and the result is the new
    // stride, 12 + 12.
    EXPECT_EQ(gaps.packOffsets(), 24u);
    EXPECT_EQ(offsets(gaps), (std::vector<size_t>{0, 12}));
}

TEST(VertexFormat, LookupsFallBackToTheEmptyAttribute) {
    VertexFormat f;
    f.addAttribute(TEXCOORD, FLOAT2);
    f.addAttribute(POSITION, FLOAT3);
    f.addAttribute(TEXCOORD, FLOAT3);
    // The second argument counts from 0 among attributes of the same semantic, so 1 is the FLOAT3
    // at 8 + 12 = 20 and 2 is already past the last.
    EXPECT_EQ(f.findAttribute(TEXCOORD, 1).offset, 20u);
    EXPECT_EQ(f.findAttribute(TEXCOORD, 1).type, FLOAT3);
    EXPECT_EQ(f.findAttribute(TEXCOORD, 2).type, 0);
    EXPECT_EQ(f.findAttribute(NORMAL).type, 0);
    EXPECT_EQ(f.countAttributes(TEXCOORD), 2);
    EXPECT_EQ(f.getAttribute(3).type, 0);

    // A caller scribbling on the shared empty attribute must not poison the
    // next failed lookup.
    f.getAttribute(7).type = FLOAT4;
    EXPECT_EQ(f.getAttribute(9).type, 0);
    f.findAttribute(COLOUR).offset = 99;
    EXPECT_EQ(f.findAttribute(COLOUR).offset, 0u);
}

TEST(VertexFormat, EqualityIgnoresNames) {
    VertexFormat a, b;
    a.addAttribute(CUSTOM, FLOAT2, "a");
    b.addAttribute(CUSTOM, FLOAT2, "b");
    EXPECT_TRUE(a == b);
    // The divisor takes part in the comparison although the name does not.
    b.getAttribute(0).divisor = 1;
    EXPECT_TRUE(a != b);
    VertexFormat c = a;
    c.addAttribute(POSITION, FLOAT3);
    EXPECT_TRUE(a != c);
    // Assignment has to replace the stride along with the attributes: c goes from 20 bytes back to
    // 8.
    c = a;
    EXPECT_TRUE(a == c);
    EXPECT_EQ(c.getStride(), 8u);
}

TEST(VertexFormat, TypeTable) {
    struct Case {
        int type;
        unsigned gl;
        int components, bytes;
    };
    // The last three rows are numbers that name no type, one of them negative; they must give
    // zeros, not a read outside a table.
    const Case cases[] = {
        {FLOAT1, GL_FLOAT, 1, 4},
        {FLOAT4, GL_FLOAT, 4, 16},
        {SHORT3, GL_SHORT, 3, 6},
        {INT2, GL_INT, 2, 8},
        {UBYTE1, GL_UNSIGNED_BYTE, 1, 1},
        {UBYTE4, GL_UNSIGNED_BYTE, 4, 4},
        {UBYTE4_NORM, GL_UNSIGNED_BYTE, 4, 4},
        {UBYTE3_NORM, GL_UNSIGNED_BYTE, 3, 3},
        {0, 0, 0, 0},
        {19, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(VertexFormat::glType(c.type), c.gl);
        EXPECT_EQ(VertexFormat::components(c.type), c.components);
        EXPECT_EQ(VertexFormat::byteSize(c.type), c.bytes);
    }
}

TEST(HardwareBuffer, DataWaitsForTheOpenGLBuffer) {
    HardwareVertexBuffer vb;
    vb.getFormat().addAttribute(POSITION, FLOAT4);
    float data[16];
    for (int i = 0; i < 16; ++i) data[i] = (float)i;
    vb.copyData(data, 4, 16);
    data[0] = 99; // the buffer holds its own copy
    EXPECT_FALSE(vb.isCreated());
    EXPECT_EQ(vb.getSize(), 64u);
    EXPECT_EQ(vb.getVertexCount(), 4u);
    // Vertex 2 starts at byte 32, which is float 8, so its second component is 9.
    EXPECT_EQ(((float*)vb.getVertex(2))[1], 9.f);
    EXPECT_EQ(*(float*)vb.getVertexAttribute(&vb.getFormat().getAttribute(0), 0), 0.f);
    EXPECT_EQ(vb.getAttributeOffset(0), 0u);
    // An attribute index past the end gives this marker and not a usable offset.
    EXPECT_EQ(vb.getAttributeOffset(1), 0xffffffffu);
    vb.addReference();
    // The count reaching 0 frees the copy even though the object is on the stack and lives on,
    // hence the null pointer next.
    EXPECT_EQ(vb.dropReference(), 0);
    EXPECT_EQ(vb.getData(), nullptr);
}

TEST(HardwareBuffer, OwnershipOfTheProcessorCopy) {
    // Owned data is released by the last drop (a leak would fail the
    // sanitiser run); borrowed data is left to its owner.
    auto* owned = new HardwareVertexBuffer();
    // Two vertices of 16 bytes need the eight floats allocated here.
    owned->setData(new float[8](), 2, 16, true);
    owned->addReference();
    owned->addReference();
    // dropReference returns the count that is left, so 1 means the data must still be there.
    EXPECT_EQ(owned->dropReference(), 1);
    EXPECT_NE(owned->getData(), nullptr);
    EXPECT_EQ(owned->dropReference(), 0);
    delete owned;

    std::vector<float> mine(8, 1.f);
    auto* borrowed = new HardwareVertexBuffer();
    borrowed->setData(mine.data(), 2, 16, false);
    borrowed->addReference();
    EXPECT_EQ(borrowed->dropReference(), 0);
    delete borrowed;
    // Read after the buffer is gone: had it freed the block, this would touch released memory.
    EXPECT_EQ(mine[7], 1.f);

    // Refilling with the block the buffer already owns keeps it alive.
    HardwareVertexBuffer same;
    float* block = new float[4]{1, 2, 3, 4};
    same.setData(block, 1, 16, true);
    // Releasing the old block before taking the new one would leave the buffer pointing at freed
    // memory, as both are the same.
    same.setData(block, 1, 16, true);
    EXPECT_EQ(((float*)same.getData())[3], 4.f);
}

TEST(HardwareIndexBuffer, WidthsAndIndexReads) {
    HardwareIndexBuffer b8(HardwareIndexBuffer::INDEX_8);
    b8.setData(new uint8_t[3]{1, 200, 255}, 3, true);
    EXPECT_EQ(b8.getIndexCount(), 3u);
    // 255 has to come back as 255; a signed byte would turn it into -1 on the way to a wider type.
    EXPECT_EQ(b8.getIndex(2), 255u);
    EXPECT_EQ(b8.getGLType(), (unsigned)GL_UNSIGNED_BYTE);

    HardwareIndexBuffer b16;
    const uint16_t small[] = {7, 65535};
    b16.copyData(small, 2);
    EXPECT_EQ(b16.getIndexType(), HardwareIndexBuffer::INDEX_16);
    EXPECT_EQ(b16.getIndexCount(), 2u);
    EXPECT_EQ(b16.getIndex(1), 65535u);
    EXPECT_EQ(b16.getIndices16()[0], 7);

    // A 32-bit fill makes the buffer 32-bit so that size and width agree.
    HardwareIndexBuffer b32(HardwareIndexBuffer::INDEX_16);
    const uint32_t wide[] = {70000, 1, 2};
    // Kept at 16 bits, these 12 bytes would count as six indices and 70000 would be split in two.
    b32.copyData(wide, 3);
    EXPECT_EQ(b32.getIndexType(), HardwareIndexBuffer::INDEX_32);
    EXPECT_EQ(b32.getIndexCount(), 3u);
    EXPECT_EQ(b32.getIndex(0), 70000u);
    EXPECT_EQ(b32.getGLType(), (unsigned)GL_UNSIGNED_INT);

    HardwareIndexBuffer empty;
    // With no data to convert, only the width changes and the count stays 0.
    empty.setIndexType(HardwareIndexBuffer::INDEX_32);
    EXPECT_EQ(empty.getIndexType(), HardwareIndexBuffer::INDEX_32);
    EXPECT_EQ(empty.getIndexCount(), 0u);

    // The argument is the highest index to store; each pair of checks sits on the two sides of a
    // width's limit.
    EXPECT_EQ(HardwareIndexBuffer::typeFor(255), HardwareIndexBuffer::INDEX_8);
    EXPECT_EQ(HardwareIndexBuffer::typeFor(256), HardwareIndexBuffer::INDEX_16);
    EXPECT_EQ(HardwareIndexBuffer::typeFor(65535), HardwareIndexBuffer::INDEX_16);
    EXPECT_EQ(HardwareIndexBuffer::typeFor(65536), HardwareIndexBuffer::INDEX_32);
}

} // namespace
