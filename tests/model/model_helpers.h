#pragma once

#include "output.h"
#include "model/mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

using Triangle = std::array<vec3, 3>;

// A position-only mesh. Indices are stored 16-bit unless a vertex number
// needs more; an empty index list makes a mesh without an index buffer.
inline base::Mesh* makeMesh(const std::vector<vec3>& positions, const std::vector<uint32_t>& indices,
                            uint8_t mode = base::TRIANGLES) {
    auto* vb = new base::HardwareVertexBuffer();
    vb->getFormat().addAttribute(base::POSITION, base::FLOAT3);
    vb->copyData(positions.data(), positions.size(), sizeof(vec3));
    auto* mesh = new base::Mesh();
    mesh->setVertexBuffer(vb);
    if (!indices.empty()) {
        auto* ib = new base::HardwareIndexBuffer();
        bool wide = false;
        for (uint32_t i : indices) wide = wide || i > 65535;
        if (wide)
            ib->copyData(indices.data(), indices.size());
        else {
            std::vector<uint16_t> narrow(indices.begin(), indices.end());
            ib->copyData(narrow.data(), narrow.size());
        }
        mesh->setIndexBuffer(ib);
    }
    mesh->setPolygonMode(mode);
    return mesh;
}

// Every triangle of a mesh with its positions, whatever the polygon mode.
inline std::vector<Triangle> triangles(const base::Mesh* mesh) {
    std::vector<Triangle> out;
    mesh->forEachTriangle([&](unsigned a, unsigned b, unsigned c) {
        out.push_back({*mesh->getVertex(a), *mesh->getVertex(b), *mesh->getVertex(c)});
    });
    return out;
}

// Owns a mesh made by a builder for the length of a test.
struct MeshRef {
    base::Mesh* mesh;
    explicit MeshRef(base::Mesh* m) : mesh(m) { mesh->addReference(); }
    ~MeshRef() { mesh->dropReference(); }
    MeshRef(const MeshRef&) = delete;
    base::Mesh* operator->() const { return mesh; }
    base::Mesh* get() const { return mesh; }
};

inline std::string tempPath(const std::string& name) {
    return std::string(testing::TempDir()) + "ostrane_model_" + name;
}
