#include "particle/renderer.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    cursor = writeList(cursor, pool, list.data(), size_t(thread), list.size(), size_t(threads), bytes * threads, view);
    if (b.cursors) b.cursors[thread] = cursor;
}

uint8_t* RenderData::writeList(uint8_t* cursor, const Particle* pool, const uint32_t* list, size_t first, size_t count,
                               size_t step, size_t stride, const Matrix& view) const {
    for (size_t k = first; k < count; k += step) {
        write(cursor, &pool[list[k]], view);
        cursor += stride;
    }
    return cursor;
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

// Each field goes straight to the destination: a vertex assembled on the
// stack and copied as a whole stalls its stores on failed forwards.
inline void putDirect(uint8_t* at, float x, float y, float z, float u, float v, uint32_t colour) {
    memcpy(at, &x, 4);
    memcpy(at + 4, &y, 4);
    memcpy(at + 8, &z, 4);
    memcpy(at + 12, &u, 4);
    memcpy(at + 16, &v, 4);
    memcpy(at + 20, &colour, 4);
}

#ifdef __SSE2__
namespace {
// The camera's right and up rows of the view, fourth lane 0.
struct ViewAxes {
    __m128 right, up;
    explicit ViewAxes(const Matrix& view) {
        const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        right = _mm_and_ps(_mm_loadu_ps(view.m), xyz);
        up = _mm_and_ps(_mm_loadu_ps(view.m + 4), xyz);
    }
};

// The four vertices are six 16-byte rows. Each corner is worked out in one
// register (fourth lane 0) with the same operations, in the same order, as
// the scalar corners of the other sprite writer, then shuffled into place
// beside its texture coordinates and colour.
inline void writeSpriteQuad(uint8_t* d, const Particle* particle, const ViewAxes& axes) {
    static_assert(offsetof(Particle, position) == 0 && offsetof(Particle, velocity) == 12);
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 P = _mm_and_ps(_mm_loadu_ps(&particle->position.x), xyz);
    __m128 X = axes.right, Y = axes.up;
    if (const float roll = particle->orientation.x; roll != 0) {
        const __m128 c = _mm_set1_ps(cosf(roll)), s = _mm_set1_ps(sinf(roll));
        const __m128 right = X;
        X = _mm_add_ps(_mm_mul_ps(X, c), _mm_mul_ps(Y, s));
        Y = _mm_sub_ps(_mm_mul_ps(Y, c), _mm_mul_ps(right, s));
    }
    X = _mm_mul_ps(X, _mm_set1_ps(particle->scale.x));
    Y = _mm_mul_ps(Y, _mm_set1_ps(particle->scale.y));
    const __m128 left = _mm_sub_ps(P, X), right = _mm_add_ps(P, X);
    const __m128 a = _mm_sub_ps(left, Y), b = _mm_sub_ps(right, Y), e = _mm_add_ps(right, Y), f = _mm_add_ps(left, Y);
    const __m128 c0 = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(particle->colour))); // c 0 0 0
    const __m128 c1 = _mm_or_ps(c0, _mm_set_ps(0, 0, 1, 0));                                   // c 1 0 0
    float* out = reinterpret_cast<float*>(d);
    _mm_storeu_ps(out, a);                                                  // a.xyz 0
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(c0, b, _MM_SHUFFLE(1, 0, 0, 1))); // 0 c b.xy
    _mm_storeu_ps(out + 8,
                  _mm_shuffle_ps(_mm_unpackhi_ps(b, _mm_set_ps(0, 1, 0, 0)), c0, _MM_SHUFFLE(0, 1, 1, 0))); // b.z 1 0 c
    _mm_storeu_ps(out + 12, _mm_or_ps(e, _mm_set_ps(1, 0, 0, 0)));                                          // e.xyz 1
    _mm_storeu_ps(out + 16, _mm_shuffle_ps(c1, f, _MM_SHUFFLE(1, 0, 0, 1)));                                // 1 c f.xy
    _mm_storeu_ps(out + 20,
                  _mm_shuffle_ps(_mm_unpackhi_ps(f, _mm_setzero_ps()), c1, _MM_SHUFFLE(0, 1, 1, 0))); // f.z 0 1 c
}
} // namespace

void SpriteRendererQuads::write(uint8_t* d, const Particle* particle, const Matrix& view) const {
    writeSpriteQuad(d, particle, ViewAxes(view));
}

uint8_t* SpriteRendererQuads::writeList(uint8_t* cursor, const Particle* pool, const uint32_t* list, size_t first,
                                        size_t count, size_t step, size_t stride, const Matrix& view) const {
    const ViewAxes axes(view);
    // The buffer is written in whole lines but the stores alone would fetch
    // each line only when they reach it; asking for the lines a few particles
    // ahead keeps the writes from waiting on them.
    constexpr size_t AHEAD = 8;
    for (size_t k = first; k < count; k += step) {
        if (k + AHEAD * step < count) {
            __builtin_prefetch(cursor + AHEAD * stride, 1);
            __builtin_prefetch(cursor + AHEAD * stride + 64, 1);
        }
        writeSpriteQuad(cursor, &pool[list[k]], axes);
        cursor += stride;
    }
    return cursor;
}
#else
void SpriteRendererQuads::write(uint8_t* d, const Particle* particle, const Matrix& view) const {
    vec3 R, U;
    spriteAxes(particle, view, R, U);
    const vec3& p = particle->position;
    const uint32_t c = particle->colour;
    const vec3 left = p - R, right = p + R;
    putDirect(d, left.x - U.x, left.y - U.y, left.z - U.z, 0, 0, c);
    putDirect(d + 24, right.x - U.x, right.y - U.y, right.z - U.z, 1, 0, c);
    putDirect(d + 48, right.x + U.x, right.y + U.y, right.z + U.z, 1, 1, c);
    putDirect(d + 72, left.x + U.x, left.y + U.y, left.z + U.z, 0, 1, c);
}

uint8_t* SpriteRendererQuads::writeList(uint8_t* cursor, const Particle* pool, const uint32_t* list, size_t first,
                                        size_t count, size_t step, size_t stride, const Matrix& view) const {
    return RenderData::writeList(cursor, pool, list, first, count, step, stride, view);
}
#endif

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
