/*
 * Keeps one set of GPU objects for each landscape patch and draws the patches in the landscape's
 * visible list. The landscape calls createGeometry, updateGeometry and destroyGeometry through
 * callbacks bound in the constructor; the record they share travels in the patch's userData.
 * updateLod refreshes the patches and the visible list, and draw walks that list.
 */
#include "world/terraindrawable.h"
#include "hardwarebuffer.h"
#include "opengl.h"
#include "scene/camera.h"
#include "scene/renderqueue.h"
#include "world/landscape.h"

namespace base {

namespace {
// The GPU objects of one patch, kept in its geometry's userData
struct PatchBuffers {
    HardwareVertexBuffer* vertices;
    HardwareIndexBuffer* indices;
    unsigned vertexArray;
};

// Deleted as its own type: the buffer base has no virtual destructor
template<class T> void release(T* buffer) {
    if (buffer->dropReference() == 0) delete buffer;
}
} // namespace

TerrainDrawable::TerrainDrawable(Landscape* landscape, Material* material, bool autoLod)
    : m_landscape(landscape), m_autoLod(autoLod) {
    setMaterial(material);
    Landscape::GeometryCallback create, destroy, update;
    create.bind(this, &TerrainDrawable::createGeometry);
    destroy.bind(this, &TerrainDrawable::destroyGeometry);
    update.bind(this, &TerrainDrawable::updateGeometry);
    landscape->setGeometryCallbacks(create, destroy, update);
}

// Works on a copy, so the caller's camera is untouched. A drawable at x = 100 and a camera at x =
// 130 give a local x of 30. The frustum is rebuilt after the move, and the update comes before the
// collection so that the list reflects the new patches.
void TerrainDrawable::updateLod(const Camera* camera, bool update, bool collect) {
    Camera local(*camera);
    const float* m = m_transform->m;
    local.setPosition(camera->getPosition() - vec3(m[12], m[13], m[14]));
    local.updateFrustum();
    if (update) m_landscape->update(&local);
    if (collect) m_landscape->getVisiblePatches(&local);
}

// Without automatic detail, or without a camera, the list from the last collection is drawn.
void TerrainDrawable::draw(RenderState* state) {
    if (m_autoLod && state->getCamera()) updateLod(state->getCamera(), true, true);
    state->setMaterial(m_material);
    for (const PatchGeometry* g : m_landscape->getVisibleList()) {
        const PatchBuffers* record = (const PatchBuffers*)g->userData;
        if (!record) continue;
        glBindVertexArray(record->vertexArray);
        record->indices->bind();
        glDrawElements(GL_TRIANGLE_STRIP, (GLsizei)g->indexCount, record->indices->getGLType(), nullptr);
    }
    // The element buffer binding is part of a vertex array, so leaving a patch's array bound would
    // let later index buffer binds alter it.
    glBindVertexArray(0);
}

void TerrainDrawable::createGeometry(PatchGeometry* g) {
    // Buffer uploads rebind the element buffer: keep them out of any vertex array
    glBindVertexArray(0);
    PatchBuffers* record = new PatchBuffers();
    record->vertices = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
    record->vertices->getFormat().addAttribute(POSITION, FLOAT3);
    record->vertices->getFormat().addAttribute(NORMAL, FLOAT3);
    record->vertices->setData(g->vertices, g->vertexCount, 6 * sizeof(float), false);
    record->vertices->createBuffer();
    // The patch's own reference, matched by release in destroyGeometry.
    record->vertices->addReference();
    record->indices = new HardwareIndexBuffer(HardwareIndexBuffer::INDEX_16);
    record->indices->setData(g->indices, g->indexCount, false);
    record->indices->createBuffer();
    record->indices->addReference();

    // The base drawable builds the vertex array; the patch keeps it, never the
    // drawable.
    m_vao = 0;
    bindVertexBuffer(record->vertices);
    bindIndexBuffer(record->indices);
    record->vertexArray = m_vao;
    m_vao = 0;
    glBindVertexArray(0);
    g->userData = record;
}

// The record and its vertex array are kept; only the arrays and counts behind the two buffers are
// replaced.
void TerrainDrawable::updateGeometry(PatchGeometry* g) {
    PatchBuffers* record = (PatchBuffers*)g->userData;
    if (!record) return;
    glBindVertexArray(0);
    record->vertices->setData(g->vertices, g->vertexCount, 6 * sizeof(float), false);
    record->indices->setData(g->indices, g->indexCount, false);
}

// Clearing userData makes draw and updateGeometry skip the patch, and a second call does nothing.
void TerrainDrawable::destroyGeometry(PatchGeometry* g) {
    PatchBuffers* record = (PatchBuffers*)g->userData;
    if (!record) return;
    glDeleteVertexArrays(1, &record->vertexArray);
    release(record->indices);
    release(record->vertices);
    g->userData = nullptr;
    delete record;
}

} // namespace base
