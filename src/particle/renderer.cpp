#include "particle/renderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace particle {

static const unsigned s_verticesPerMode[5] = {6, 4, 2, 1, 1};

RenderData::RenderData(int mode)
    : m_mode(mode), m_verticesPerParticle(mode >= 0 && mode < 5 ? s_verticesPerMode[mode] : 0) {}

RenderData::~RenderData() { free(m_material); }

void RenderData::setMaterial(const char* name) {
    char* copy = name ? strdup(name) : nullptr;
    free(m_material);
    m_material = copy;
}

void RenderData::prepareBuffer(Instance& instance, uint64_t count, int threads) {
    std::vector<Instance::RendererBuffer>& buffers = instance.getRendererBuffers();
    Instance::RendererBuffer& b = buffers[m_index];
    const size_t bytes = getBytesPerParticle();
    if (count * bytes > b.capacity) {
        free(b.storage);
        b.capacity = (count + 16) * bytes;
        b.storage = static_cast<uint8_t*>(malloc(b.capacity));
    }
    // An effect that has drawn nothing yet has no storage to point into.
    for (int t = 0; t < threads; ++t) b.cursors[t] = b.storage ? b.storage + t * bytes : nullptr;
    b.count = count;
}

void RenderData::fill(int thread, int threads, Instance& instance, int emitterIndex, const Matrix& view) {
    Instance::RendererBuffer& b = instance.getRendererBuffers()[m_index];
    std::vector<Instance::EmitterState>& states = instance.getEmitterStates();
    const std::vector<uint32_t>& list = states[emitterIndex].particles;
    // Each emitter's particles start behind those of the earlier emitters that
    // share this renderer, so any number of threads lays them out exactly.
    uint64_t first = 0;
    for (int i = 0; i < emitterIndex; ++i)
        if (states[i].emitter->getRenderer() == this) first += states[i].particles.size();
    if (first + list.size() > b.count) {
        printf("Particle buffer error\n");
        return;
    }
    const size_t bytes = getBytesPerParticle();
    if (bytes == 0) return;
    const Particle* pool = instance.getPool().data();
    // Without storage there is nothing to write, and no place to point at.
    uint8_t* cursor = b.storage ? b.storage + (first + thread) * bytes : nullptr;
    for (size_t k = thread; k < list.size(); k += threads) {
        write(cursor, &pool[list[k]], view);
        cursor += bytes * threads;
    }
    if (b.cursors) b.cursors[thread] = cursor;
}

// ---------------------------------------------------------------------------

namespace {
struct SpriteVertex {
    float x, y, z, u, v;
    uint32_t colour;
};
static_assert(sizeof(SpriteVertex) == 24);

inline void put(uint8_t* at, const vec3& p, float u, float v, uint32_t colour) {
    const SpriteVertex vertex{p.x, p.y, p.z, u, v, colour};
    memcpy(at, &vertex, sizeof vertex);
}

// The six corners of two triangles over the quad spanned by X and Y.
inline void writeTriangles(uint8_t* d, const vec3& p, const vec3& X, const vec3& Y, uint32_t c) {
    put(d, p - X - Y, 0, 0, c);
    put(d + 24, p + X - Y, 1, 0, c);
    put(d + 48, p - X + Y, 0, 1, c);
    put(d + 72, p - X + Y, 0, 1, c);
    put(d + 96, p + X - Y, 1, 0, c);
    put(d + 120, p + X + Y, 1, 1, c);
}

// Camera right and up turned by the particle's roll and scaled.
inline void spriteAxes(const Particle* particle, const Matrix& view, vec3& R, vec3& U) {
    const vec3 right(view.m[0], view.m[1], view.m[2]);
    const vec3 up(view.m[4], view.m[5], view.m[6]);
    const float a = particle->orientation.x;
    if (a == 0) {
        R = right;
        U = up;
    } else {
        const float c = cosf(a), s = sinf(a);
        R = right * c + up * s;
        U = up * c - right * s;
    }
    R *= particle->scale.x;
    U *= particle->scale.y;
}
} // namespace

SpriteRendererQuads::SpriteRendererQuads() : SpriteRendererQuads(QUADS) {}

SpriteRendererQuads::SpriteRendererQuads(int mode) : RenderData(mode) {
    m_format.addAttribute(0, 3);
    m_format.addAttribute(2, 2);
    m_format.addAttribute(3, 17);
}

void SpriteRendererQuads::write(uint8_t* d, const Particle* particle, const Matrix& view) const {
    vec3 R, U;
    spriteAxes(particle, view, R, U);
    const vec3& p = particle->position;
    const uint32_t c = particle->colour;
    put(d, p - R - U, 0, 0, c);
    put(d + 24, p + R - U, 1, 0, c);
    put(d + 48, p + R + U, 1, 1, c);
    put(d + 72, p - R + U, 0, 1, c);
}

void SpriteRenderer::write(uint8_t* d, const Particle* particle, const Matrix& view) const {
    vec3 R, U;
    spriteAxes(particle, view, R, U);
    writeTriangles(d, particle->position, R, U, particle->colour);
}

void QuadRenderer::write(uint8_t* d, const Particle* particle, const Matrix&) const {
    const vec3 X = particle->orientation.xAxis() * particle->scale.x;
    const vec3 Y = particle->orientation.yAxis() * particle->scale.y;
    writeTriangles(d, particle->position, X, Y, particle->colour);
}

InstanceRenderer::InstanceRenderer() : RenderData(INSTANCES) {
    m_format.addAttribute(7, 3, "loc", 1);
    m_format.addAttribute(7, 3, "scale", 1);
    m_format.addAttribute(7, 4, "rot", 1);
    m_format.addAttribute(7, 17, "col", 1);
}

InstanceRenderer::~InstanceRenderer() { free(m_mesh); }

void InstanceRenderer::setMesh(const char* name) {
    char* copy = name ? strdup(name) : nullptr;
    free(m_mesh);
    m_mesh = copy;
}

void InstanceRenderer::write(uint8_t* d, const Particle* p, const Matrix&) const {
    const float f[10] = {p->position.x, p->position.y,    p->position.z,    p->scale.x,       p->scale.y,
                         p->scale.z,    p->orientation.w, p->orientation.x, p->orientation.y, p->orientation.z};
    memcpy(d, f, sizeof f);
    memcpy(d + 40, &p->colour, 4);
}

} // namespace particle
