/*
 * Gives each renderer buffer of a particle instance a drawable on the instance's own scene node. A
 * record hung on the buffer's drawData ties together the vertex buffer, the drawable and, for
 * particles that are not instanced meshes, a mesh built around that buffer. Resetting discards the
 * records and builds new ones, then chooses their materials; after that updateBuffers copies the
 * simulated particles into the vertex buffers. A buffer whose drawable could not be made has no
 * record, and the other steps pass over it.
 */
#include "world/particleinstance.h"

#include "hardwarebuffer.h"
#include "model/mesh.h"
#include "model/model.h"
#include "particle/manager.h"
#include "particle/renderer.h"
#include "resources/resources.h"
#include "scene/drawable.h"
#include "scene/material.h"

#include <cassert>
#include <cstdio>

namespace base {

namespace {
// The record holds a reference of its own on the buffer, beside the mesh's or
// the drawable's, so the buffer goes with whichever lets go last.
void releaseRecord(ParticleInstance::RendererDrawable* record) {
    // Null for instanced particles, whose mesh belongs to the model; deleting null does nothing.
    delete record->mesh;
    if (record->buffer->dropReference() == 0) delete record->buffer;
    delete record;
}
} // namespace

ParticleInstance::ParticleInstance(particle::Manager* manager, particle::System* system, const char* name, int queue)
    : particle::Instance(system), SceneNode(name), m_queue(queue) {
    // Without a manager to join, the constructor builds the drawables itself.
    if (manager)
        manager->addInstance(this, true);
    else
        reset();
}

// Runs before the base class destructors, while the node and the renderer buffers still exist.
ParticleInstance::~ParticleInstance() { dropDrawables(); }

void ParticleInstance::setQueue(int queue) {
    // Kept for drawables made by a later reset; the call below changes those that exist now.
    m_queue = queue;
    setDrawablesQueue(static_cast<unsigned>(queue), false);
}

void ParticleInstance::dropDrawables() {
    // Only the drawables made here go: others attached to the node stay.
    for (RendererBuffer& b : getRendererBuffers()) {
        RendererDrawable* record = getRecord(b);
        if (!record) continue;
        // Order matters: the node lets go of the drawable before it is deleted, and the mesh and
        // buffer it draws from are released after it.
        removeDrawable(record->drawable);
        delete record->drawable;
        releaseRecord(record);
        // Cleared so that a second call, such as the destructor's after a reset, does not free the
        // record again.
        b.drawData = nullptr;
    }
}

void ParticleInstance::reset() {
    // Must come before the base class reset, while the buffers still lead to the old records.
    dropDrawables();
    particle::Instance::reset();
    for (RendererBuffer& b : getRendererBuffers()) {
        // Stored before createRenderer runs, because that looks the record up through drawData.
        b.drawData = createDrawable(b.renderer);
        createRenderer(b.renderer);
    }
}

ParticleInstance::RendererDrawable* ParticleInstance::createDrawable(particle::RenderData* renderer) {
    RendererDrawable* record = new RendererDrawable;
    record->buffer = new HardwareVertexBuffer(HardwareVertexBuffer::STATIC_DRAW);
    record->buffer->setFormat(renderer->getVertexFormat());
    record->buffer->addReference();
    record->stride = static_cast<int>(renderer->getVertexFormat().getStride());
    // No vertices yet, but binding the buffer to a drawable needs its stride.
    record->buffer->setData(nullptr, 0, static_cast<size_t>(record->stride), false);
    Resources* resources = Resources::getInstance();

    if (renderer->getMode() == particle::RenderData::INSTANCES) {
        record->instanced = true;
        Model* model = resources ? resources->models.get(renderer->getMesh()) : nullptr;
        // Only the model's first mesh is drawn as the particle.
        if (model && model->getMeshCount() > 0) {
            DrawableMesh* d = new DrawableMesh(model->getMesh(0), nullptr, 0);
            d->setMaterial(resources->materials.get("particleinst.mat"));
            d->setInstanceBuffer(record->buffer);
            // Nothing is drawn until updateBuffers sets the real count.
            d->setInstances(0);
            d->setQueue(static_cast<unsigned>(m_queue));
            record->drawable = d;
        } else {
            printf("Failed to load mesh '%s'\n", renderer->getMesh() ? renderer->getMesh() : "");
        }
    } else {
        // Indexed by the renderer's mode, so the order must follow the mode values: mode 1 gives
        // quads. A mode outside 0 to 3 falls back to triangles.
        static const uint8_t primitives[] = {TRIANGLES, QUADS, TRIANGLE_STRIP, POINTS};
        record->mesh = new Mesh;
        record->mesh->setVertexBuffer(record->buffer);
        const int mode = renderer->getMode();
        record->mesh->setPolygonMode(mode >= 0 && mode < 4 ? primitives[mode] : (uint8_t)TRIANGLES);
        DrawableMesh* d = new DrawableMesh(record->mesh, nullptr, 0);
        d->setQueue(static_cast<unsigned>(m_queue));
        record->drawable = d;
    }

    // Reached when an instanced particle's mesh could not be loaded; the null result marks the
    // buffer as having nothing to draw.
    if (!record->drawable) {
        releaseRecord(record);
        return nullptr;
    }
    addDrawable(record->drawable);
    // Particles are emitted through the node's world matrix, so their
    // vertices are in world space already: drawing them through the node's
    // matrix again would move them twice.
    record->drawable->setTransform(nullptr);
    return record;
}

// The renderer's material name is first looked up among the materials already held, then tried as
// a texture name. A texture gets its own clone of the particle material, stored under that name so
// that the next renderer using it finds it.
void ParticleInstance::createRenderer(particle::RenderData* renderer) {
    const int index = renderer->getIndex();
    std::vector<RendererBuffer>& buffers = getRendererBuffers();
    if (index < 0 || static_cast<size_t>(index) >= buffers.size()) return;
    RendererDrawable* record = getRecord(buffers[index]);
    if (!record) return;
    Resources* resources = Resources::getInstance();
    if (!resources) return;

    const char* name = renderer->getMaterial();
    Material* material = nullptr;
    if (ResourceManager<Material>::Entry* e = resources->materials.getEntry(name))
        if (e->count != ResourceManager<Material>::FAILED) material = e->resource;
    if (!material) {
        Material* base = resources->materials.get(record->instanced ? "particleinst.mat" : "particle.mat");
        Texture* texture = name && name[0] ? resources->textures.get(name) : nullptr;
        if (base && texture) {
            material = base->clone();
            if (Pass* pass = material->getPass(0)) {
                pass->setTexture("diffuse", texture);
                pass->compile();
            }
            resources->materials.add(name, material, nullptr, 1);
        } else {
            // Without a texture the shared base material is used as it is, not a clone.
            material = base;
        }
    }
    record->drawable->setMaterial(material);
}

void ParticleInstance::updateBuffers() {
    for (RendererBuffer& b : getRendererBuffers()) {
        RendererDrawable* record = getRecord(b);
        // A buffer that has just run empty still goes through once, to hide its drawable; after
        // that it is skipped until particles return.
        if (!record || (record->empty && b.count == 0)) continue;
        assert(record->stride == static_cast<int>(record->buffer->getFormat().getStride()));
        // Ten particles of four vertices each upload 40 vertices.
        const size_t vertices = b.count * b.renderer->getVerticesPerParticle();
        record->buffer->setData(b.storage, vertices, static_cast<size_t>(record->stride), false);
        if (record->mesh && record->mesh->getPolygonMode() == QUADS && vertices != record->quadVertices) {
            // Quads are drawn through triangle indices that cover a vertex
            // count: set the mesh again to rebuild them for the new count.
            record->drawable->setMesh(record->mesh);
            record->quadVertices = vertices;
        }
        record->drawable->setVisible(b.count > 0);
        // Instanced drawing repeats the mesh once per particle, so it needs the particle count as
        // well as the uploaded data.
        if (record->instanced) record->drawable->setInstances(static_cast<int>(b.count));
        record->empty = b.count == 0;
    }
}

} // namespace base
