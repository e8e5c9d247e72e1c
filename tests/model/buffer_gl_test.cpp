/*
 * Compares the bytes OpenGL stores for a buffer with the copy kept in processor memory. readBack
 * asks OpenGL for its bytes and cpuCopy takes those of the buffer class, so equal results mean
 * that a fill reached both places. The tests take buffers through filling, creation, refilling,
 * binding and destruction in different orders. Buffers on the stack end with an addReference and
 * dropReference pair, which releases what they hold.
 */
#include "gltest.h" // first: the X11 headers define None

#include "model_helpers.h"
#include "model/shapes.h"

#include <cstring>
#include <vector>

using namespace base;

namespace {

// The bytes OpenGL holds for a buffer object.
std::vector<unsigned char> readBack(const HardwareBuffer& buffer) {
    GLint size = 0;
    // Reading through the copy target leaves GL_ARRAY_BUFFER alone, whose binding a test below
    // inspects.
    glBindBuffer(GL_COPY_READ_BUFFER, buffer.getBufferName());
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    std::vector<unsigned char> bytes(size);
    if (size) glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

std::vector<unsigned char> cpuCopy(const HardwareBuffer& buffer) {
    const unsigned char* p = (const unsigned char*)buffer.getData();
    return std::vector<unsigned char>(p, p + buffer.getSize());
}

class BufferGL : public gltest::GLTest {};

TEST_F(BufferGL, DataWaitsForCreationThenEveryFillReuploads) {
    auto* vb = new HardwareVertexBuffer(HardwareBuffer::DYNAMIC_DRAW);
    vb->addReference();
    vb->getFormat().addAttribute(POSITION, FLOAT4);
    float data[16];
    for (int i = 0; i < 16; ++i) data[i] = i * 0.5f;
    vb->copyData(data, 4, 16);
    EXPECT_FALSE(vb->isCreated());

    vb->createBuffer();
    ASSERT_TRUE(vb->isCreated());
    EXPECT_EQ(readBack(*vb).size(), 64u);
    EXPECT_EQ(readBack(*vb), cpuCopy(*vb));

    // A second createBuffer keeps the buffer; a smaller fill replaces it all.
    const unsigned name = vb->getBufferName();
    vb->createBuffer();
    EXPECT_EQ(vb->getBufferName(), name);
    float two[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    // The last argument leaves the array with this function, so the buffer must be done with it
    // before the function returns.
    vb->setData(two, 2, 16, false);
    EXPECT_EQ(readBack(*vb).size(), 32u);
    EXPECT_EQ(readBack(*vb), cpuCopy(*vb));
    // A null source still sets the size, 3 * 16 = 48 bytes; the contents are not compared.
    vb->copyData(nullptr, 3, 16);
    EXPECT_EQ(readBack(*vb).size(), 48u);

    // The last drop already deletes the OpenGL buffer, while the object itself stays until the
    // delete below.
    EXPECT_EQ(vb->dropReference(), 0);
    EXPECT_FALSE(glIsBuffer(name));
    delete vb;
}

TEST_F(BufferGL, IndexBuffersUploadAtTheirWidth) {
    HardwareIndexBuffer ib;
    ib.createBuffer();
    const uint32_t wide[] = {1, 70000, 3};
    ib.copyData(wide, 3);
    EXPECT_EQ(readBack(ib), cpuCopy(ib));
    EXPECT_EQ(readBack(ib).size(), 12u);
    // Five one-byte indices replace three of four bytes, so both the size and the index type have
    // to change.
    ib.setData(new uint8_t[5]{1, 2, 3, 4, 5}, 5, true);
    EXPECT_EQ(readBack(ib).size(), 5u);
    EXPECT_EQ(ib.getGLType(), (unsigned)GL_UNSIGNED_BYTE);
    ib.addReference();
    ib.dropReference();
}

TEST_F(BufferGL, DestroyedBuffersForgetTheirName) {
    HardwareVertexBuffer vb;
    vb.copyData(nullptr, 1, 12);
    vb.createBuffer();
    const unsigned name = vb.getBufferName();
    vb.destroyBuffer();
    EXPECT_FALSE(vb.isCreated());
    EXPECT_FALSE(glIsBuffer(name));
    // Unbound, the buffer hands out its processor-side copy.
    EXPECT_EQ(vb.bind(), vb.getData());
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // The 12 bytes filled before the first creation survived destroyBuffer and are uploaded again.
    // With a buffer bound, bind returns null as the base for offsets.
    vb.createBuffer();
    EXPECT_EQ(vb.bind(), nullptr);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ((unsigned)bound, vb.getBufferName());
    EXPECT_EQ(readBack(vb).size(), 12u);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    vb.addReference();
    vb.dropReference();
}

TEST_F(BufferGL, UploadReportsPendingErrors) {
    HardwareVertexBuffer vb;
    vb.createBuffer();
    // Raised after createBuffer, so that the upload in copyData is what finds it.
    glEnable(0xFFFF); // an invalid enum waiting in the queue
    std::string printed = captureOutput([&] { vb.copyData(nullptr, 1, 4); });
    EXPECT_EQ(printed, "OpenGL Error Invalid Enum: src/hardwarebuffer:51\n");
    vb.addReference();
    vb.dropReference();
}

TEST_F(BufferGL, BuiltShapesAreUploadedAtOnce) {
    MeshRef box(createBox(vec3(1, 2, 3)));
    ASSERT_TRUE(box->getVertexBuffer()->isCreated());
    ASSERT_TRUE(box->getIndexBuffer()->isCreated());
    EXPECT_EQ(readBack(*box->getVertexBuffer()), cpuCopy(*box->getVertexBuffer()));
    EXPECT_EQ(readBack(*box->getIndexBuffer()), cpuCopy(*box->getIndexBuffer()));
    // 24 vertices of 44 bytes make 1056 bytes.
    EXPECT_EQ(readBack(*box->getVertexBuffer()).size(), 24u * 44u);

    // The icosphere waits for its first bind.
    MeshRef ico(createIcosphere(1, 1));
    EXPECT_FALSE(ico->getVertexBuffer()->isCreated());
}

} // namespace
