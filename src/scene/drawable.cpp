/*
 * Connects vertex and index buffers to a vertex array object and draws meshes with it. Drawable
 * holds the transform and the vertex array; DrawableMesh fills that array from its mesh, turns
 * quads into triangles, and on draw() supplies skin matrices, sets the material and issues the GL
 * call. The vertex array records the bindings, so a change of mesh discards it and binds
 * everything again. The material has to be set before buffers with custom attributes are bound,
 * and the mesh before the skeleton.
 */
#include "scene/drawable.h"
#include "glerror.h"
#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "model/model.h"
#include "model/skeleton.h"
#include "opengl.h"
#include "scene/autovariables.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "scene/shader.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace base {

// ---------------------------------------------------------------------------
// Drawable

Drawable::Drawable() : m_transform(new Matrix()) {}

// The node is told first, so that it keeps no pointer to a destroyed drawable. A shared transform
// belongs to whoever supplied it and is left alone.
Drawable::~Drawable() {
    if (m_node) m_node->forgetDrawable(this);
    if (!m_sharedTransform) delete m_transform;
    deleteVAO();
}

// A given matrix is used by pointer and must outlive its use here. Null goes back to a private
// default matrix, or changes nothing if the transform is private already.
void Drawable::setTransform(Matrix* transform) {
    if (transform) {
        if (!m_sharedTransform) delete m_transform;
        m_transform = transform;
        m_sharedTransform = true;
    } else if (m_sharedTransform) {
        m_transform = new Matrix();
        m_sharedTransform = false;
    }
}

// Created on first use, so building a drawable needs no GL call.
void Drawable::bindVAO() {
    if (!m_vao) glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
}

void Drawable::deleteVAO() {
    if (!m_vao) return;
    glDeleteVertexArrays(1, &m_vao);
    // Zero makes the next bindVAO() create a new array, with none of the old attributes enabled.
    m_vao = 0;
}

namespace {
// Attribute location of each vertex semantic, as the standard attributes of
// shaders are bound
const int semanticLocation[] = {0, 1, 3, 4, 2, 5, 6};
} // namespace

// Records the buffer's attributes in the vertex array. Null is ignored, which lets setMesh() pass
// on optional buffers unchecked.
void Drawable::bindVertexBuffer(HardwareVertexBuffer* buffer) {
    if (!buffer) return;
    const VertexFormat& format = buffer->getFormat();
    // An explicit stride on the buffer wins over the one worked out from the format.
    const size_t stride = buffer->getStride() ? buffer->getStride() : format.getStride();
    if (!stride) {
        printf("Error: Vertex buffer without a stride can't be bound.\n");
        return;
    }
    // Has to come before the attribute calls, as these are stored in whichever vertex array is
    // bound.
    bindVAO();
    buffer->createBuffer();
    const char* base = (const char*)buffer->bind();
    for (unsigned i = 0; i < format.size(); ++i) {
        const VertexFormat::Attribute& a = format.getAttribute(i);
        int location = 0;
        // Custom attributes have no fixed location, so they are looked up by name in the shader of
        // the material's first pass. One that can't be found is skipped, and the rest are still
        // bound.
        if (a.semantic == CUSTOM) {
            if (!m_material) {
                printf("Error: Custom shader attributes can't be bound before material is set.\n");
                continue;
            }
            const Pass* pass = m_material->getPass(0);
            const Shader* shader = pass ? pass->getShader() : nullptr;
            // Location 0 is a real location: only a negative one is missing
            location = shader && shader->isLinked() && a.name ? shader->getAttributeLocation(a.name) : -1;
            if (location < 0) {
                printf("Error: Custom shader attribute '%s' not found.\n", a.name ? a.name : "");
                continue;
            }
        } else if (a.semantic >= 0 && a.semantic < CUSTOM) {
            location = semanticLocation[a.semantic];
        }
        const unsigned type = VertexFormat::glType(a.type);
        const int components = VertexFormat::components(a.type);
        // Normalised bytes reach the shader as fractions, so 255 arrives as 1.0.
        const bool normalised = a.type == UBYTE4_NORM || a.type == UBYTE3_NORM;
        glEnableVertexAttribArray(location);
        // With a buffer object bound, base is null and the pointer is an offset
        // into it: formed as a number, since no object lies at null.
        const void* at = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + a.offset);
        // Bone indices must stay integers in the shader; the other pointer call would convert them
        // to floats.
        if (a.semantic == SKIN_INDICES)
            glVertexAttribIPointer(location, components, type, (GLsizei)stride, at);
        else
            glVertexAttribPointer(location, components, type, normalised, (GLsizei)stride, at);
        // A nonzero divisor advances the attribute once per that many instances instead of once
        // per vertex.
        if (a.divisor) glVertexAttribDivisor(location, a.divisor);
        GL_CHECK_ERRORS();
    }
}

// The index buffer binding is part of the vertex array's state, so the array is bound first.
void Drawable::bindIndexBuffer(HardwareIndexBuffer* buffer) {
    if (!buffer) return;
    bindVAO();
    buffer->createBuffer();
    buffer->bind();
}

// ---------------------------------------------------------------------------
// DrawableMesh

DrawableMesh::DrawableMesh(Mesh* mesh, Skeleton* skeleton, Material* material, int queue) {
    // The queue it is made with, chosen by nobody yet
    m_queue = queue;
    // Before any vertex buffer is bound: custom attributes are looked up in it
    m_material = material;
    if (mesh) setMesh(mesh);
    // Needs the mesh to be set already, as the bone map is made from the pair.
    if (skeleton) setSkeleton(skeleton);
}

DrawableMesh::~DrawableMesh() {
    if (m_instanceBuffer && m_instanceBuffer->dropReference() == 0) delete m_instanceBuffer;
    releaseQuadIndices();
    delete[] m_boneMap;
}

// Starts a new vertex array for the mesh. The bone map is not rebuilt here, so set the skeleton
// again after changing to a mesh with a different skin.
void DrawableMesh::setMesh(Mesh* mesh) {
    m_mesh = mesh;
    // Otherwise attributes of the old mesh that the new one lacks would stay enabled.
    deleteVAO();
    releaseQuadIndices();
    if (!mesh) return;
    bindVertexBuffer(mesh->getVertexBuffer());
    bindVertexBuffer(mesh->getSkinBuffer());
    if (mesh->getPolygonMode() == QUADS)
        buildQuadIndices();
    else
        bindIndexBuffer(mesh->getIndexBuffer());
    // The instance buffer was recorded in the discarded array and has to be bound again.
    bindVertexBuffer(m_instanceBuffer);
}

// The skeleton is kept only if the mesh has skin groups; in other cases both the pointer and the
// map end up null.
void DrawableMesh::setSkeleton(Skeleton* skeleton) {
    delete[] m_boneMap;
    m_boneMap = nullptr;
    m_skeleton = nullptr;
    if (skeleton && m_mesh && m_mesh->getSkinGroupCount() > 0) {
        m_skeleton = skeleton;
        m_boneMap = Model::createBoneMap(skeleton, m_mesh);
    }
}

void DrawableMesh::setInstanceBuffer(HardwareVertexBuffer* buffer) {
    // Leaves early for the same buffer: dropping its last reference would delete it just before it
    // is bound again.
    if (buffer == m_instanceBuffer) return;
    if (m_instanceBuffer && m_instanceBuffer->dropReference() == 0) delete m_instanceBuffer;
    m_instanceBuffer = buffer;
    if (!buffer) return;
    buffer->addReference();
    bindVertexBuffer(buffer);
}

// Splits each quad into two triangles along its first diagonal: 4, 5, 6, 7 becomes 4, 5, 6 and 4,
// 6, 7. Without an index buffer the vertices are taken in order. The result overwrites
// m_quadIndices, so callers make sure that it is null first.
void DrawableMesh::buildQuadIndices() {
    const HardwareIndexBuffer* source = m_mesh->getIndexBuffer();
    const size_t vertices = m_mesh->getVertexCount();
    const size_t count = source ? source->getIndexCount() : vertices;
    std::vector<uint32_t> triangles;
    triangles.reserve(count / 4 * 6);
    uint32_t highest = 0;
    // Adding to q rather than subtracting from the unsigned count keeps counts below 4 from
    // wrapping round. Incomplete quads are dropped: 10 indices give 2 quads.
    for (size_t q = 0; q + 3 < count; q += 4) {
        uint32_t v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = source ? source->getIndex(q + k) : (uint32_t)(q + k);
            if (v[k] > highest) highest = v[k];
        }
        triangles.insert(triangles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    }
    m_quadIndices = new HardwareIndexBuffer(HardwareIndexBuffer::INDEX_32);
    m_quadIndices->addReference();
    // Indices up to 65535 fit in 16 bits, so nothing is lost in the narrower copy.
    if (highest < 65536) {
        std::vector<uint16_t> narrow(triangles.begin(), triangles.end());
        m_quadIndices->copyData(narrow.data(), narrow.size());
    } else {
        m_quadIndices->copyData(triangles.data(), triangles.size());
    }
    bindIndexBuffer(m_quadIndices);
}

void DrawableMesh::releaseQuadIndices() {
    if (m_quadIndices && m_quadIndices->dropReference() == 0) delete m_quadIndices;
    // Null is what tells drawElements() to build the triangles again.
    m_quadIndices = nullptr;
}

// Does nothing until a buffer has been bound, as there is no vertex array before that.
void DrawableMesh::draw(RenderState* state) {
    if (!m_vao) return;
    GL_CHECK_ERRORS();
    // Runs before setMaterial(), so that the variable source already holds this mesh's matrices
    // when the material is applied.
    updateSkinMatrices(state);
    state->setMaterial(m_material);
    GL_CHECK_ERRORS();
    const Shader* shader = Shader::current();
    // The current shader is known only after the material has been set; without a linked one the
    // draw is skipped.
    if (!shader || !shader->isLinked()) return;
    bindVAO();
    GL_CHECK_ERRORS();
    drawElements();
    GL_CHECK_ERRORS();
}

void DrawableMesh::updateSkinMatrices(RenderState* state) {
    AutoVariableSource* source = state ? state->getAutoVariableSource() : nullptr;
    if (!source) return;
    const int groups = m_mesh ? m_mesh->getSkinGroupCount() : 0;
    if (m_skeleton && m_skeleton->getMatrices()) {
        source->setSkinMatrices(groups, m_skeleton->getMatrices(), m_boneMap);
    } else if (groups > 0) {
        // Identities for a skinned mesh drawn without a skeleton, shared by all
        // and grown to the largest skin seen
        static std::vector<Matrix> identities(100);
        if (identities.size() < (size_t)groups) identities.resize(groups);
        source->setSkinMatrices(groups, identities.data(), nullptr);
    } else {
        // Clears the matrices, so that those of the mesh drawn before are not left in the source.
        source->setSkinMatrices(0, nullptr, nullptr);
    }
}

void DrawableMesh::drawElements() {
    // Indexed by polygon mode, so the order must follow that enum. GL_TRIANGLES stands there twice
    // because quads are drawn as triangles.
    static const GLenum primitives[] = {GL_TRIANGLES, GL_TRIANGLES,      GL_LINES,
                                        GL_POINTS,    GL_TRIANGLE_STRIP, GL_LINE_STRIP};
    if (!m_mesh) return;
    const uint8_t mode = m_mesh->getPolygonMode();
    // Keeps unknown modes from reading past the end of the table.
    if (mode > LINE_STRIP) return;
    // A mesh that became a quad mesh after it was set gets its triangles now
    if (mode == QUADS && !m_quadIndices) buildQuadIndices();
    HardwareIndexBuffer* indices = mode == QUADS ? m_quadIndices : m_mesh->getIndexBuffer();
    const GLenum primitive = primitives[mode];
    // An instance count of 0 or 1 takes the plain draw calls.
    if (m_instances < 2) {
        if (indices) {
            indices->bind();
            glDrawElements(primitive, (GLsizei)indices->getIndexCount(), indices->getGLType(), nullptr);
        } else {
            glDrawArrays(primitive, 0, (GLsizei)m_mesh->getVertexCount());
        }
    } else if (indices) {
        const void* offset = indices->bind();
        glDrawElementsInstanced(primitive, (GLsizei)indices->getIndexCount(), indices->getGLType(), offset,
                                (GLsizei)m_instances);
    } else {
        glDrawArraysInstanced(primitive, 0, (GLsizei)m_mesh->getVertexCount(), (GLsizei)m_instances);
    }
}

// Encloses all eight transformed corners, because after a rotation the extremes may come from any
// of them. The bits of i choose between max and min: 3 gives max x, max y, min z. Without a mesh
// the bounds stay reset.
void DrawableMesh::updateBounds() {
    m_bounds.reset();
    if (!m_mesh) return;
    const BoundingBox& box = m_mesh->getBounds();
    for (int i = 0; i < 8; ++i) {
        const vec3 corner(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z);
        m_bounds.include(*m_transform * corner);
    }
}

} // namespace base
