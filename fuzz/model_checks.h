#pragma once

#include "fuzz_common.h"
#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "model/model.h"

namespace fuzz {

// Every mesh of a freshly read model: its vertex data as large as its format and count claim, every index naming a
// vertex, and bounds and triangles computable
inline unsigned checkModel(const base::Model& model) {
    unsigned sum = 0;
    for (int i = 0; i < model.getMeshCount(); ++i) {
        base::Mesh* mesh = model.getMesh(i);
        FUZZ_CHECK(mesh != nullptr);
        const base::HardwareVertexBuffer* vb = mesh->getVertexBuffer();
        if (!vb) continue;
        const size_t vertices = vb->getVertexCount();
        FUZZ_CHECK(vb->getStride() >= vb->getFormat().getStride());
        FUZZ_CHECK(vertices == 0 || vb->getData() != nullptr);
        if (vertices) sum += touch((const unsigned char*)vb->getData(), vertices * vb->getStride());
        if (const base::HardwareIndexBuffer* ib = mesh->getIndexBuffer()) {
            const size_t count = ib->getIndexCount();
            FUZZ_CHECK(count == 0 || ib->getData() != nullptr);
            if (count) sum += touch((const unsigned char*)ib->getData(), ib->getSize());
        }
        mesh->calculateBounds();
        mesh->forEachTriangle([&](unsigned a, unsigned b, unsigned c) { sum += a + b + c; });
    }
    return sum;
}

} // namespace fuzz
