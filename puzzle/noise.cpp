#include "noise.h"

#include <cmath>
#include <cstdint>

namespace {

template<class T> inline T fade(T t) { return t * t * (3 - 2 * t); }
// Named apart from maths.h's lerp, which rounds otherwise: the landscape
// depends on these exact values
template<class T> inline T noiseLerp(T a, T b, T t) { return a + (b - a) * t; }

inline uint32_t step(uint32_t s) { return s * 1103515245u + 12345u; }

} // namespace

template<class T> Perlin<T>::Perlin() { buildPermutation(); }

template<class T> Perlin<T>::~Perlin() {
    for (T* g : m_gradients) delete[] g;
}

// Not a shuffle: the slot takes the index drawn and the drawn slot takes the
// old value, so values repeat and some go missing. The landscape depends on
// exactly this table.
template<class T> void Perlin<T>::buildPermutation() {
    for (int i = 0; i < 256; ++i) m_permutation[i] = i;
    uint32_t s = 0;
    for (int i = 0; i < 256; ++i) {
        s = step(s);
        const int j = (int)(s & 255);
        const int v = m_permutation[i];
        m_permutation[i] = j;
        m_permutation[j] = v;
    }
}

template<class T> void Perlin<T>::buildGradients(int dimension) {
    if (dimension < 1 || dimension > 3 || m_gradients[dimension - 1]) return;
    T* table = new T[256 * dimension];
    uint32_t s = (uint32_t)m_seed;
    for (int i = 0; i < 256; ++i) {
        T* g = table + i * dimension;
        for (int k = 0; k < dimension; ++k) {
            s = step(s);
            g[k] = (T)(s & 0x7FFFFFFF) * (T)(1.0 / 2147483648.0) * (T)2 - (T)1;
        }
        if (dimension > 1) {
            T length = 0;
            for (int k = 0; k < dimension; ++k) length += g[k] * g[k];
            length = std::sqrt(length);
            if (length > 0)
                for (int k = 0; k < dimension; ++k) g[k] /= length;
        }
    }
    m_gradients[dimension - 1] = table;
}

template<class T> T Perlin<T>::evaluate(const T* p, int dimension) {
    switch (dimension) {
    case 1:
        return noise1(p[0]);
    case 2:
        return noise2(p[0], p[1]);
    case 3:
        return noise3(p[0], p[1], p[2]);
    default:
        return 0;
    }
}

namespace {

// The lattice cell of x, with the fraction of x past it. Within the range of
// an int the cell is the floor itself. Only its low eight bits reach the
// hash, so beyond that range (where a float is a whole number and the
// fraction 0) it is taken modulo 65536, and a cell that is no number is 0:
// the conversion of such a floor to an int would be undefined. It wraps
// rather than saturating as truncatedInt would, so noise far out keeps its
// values.
template<class T> int latticeCell(T x, T& fraction) {
    const T cell = std::floor(x);
    fraction = x - cell;
    if (std::fabs(cell) < (T)2147483648.0) return (int)cell;
    return std::isfinite(cell) ? (int)std::fmod(cell, (T)65536) : 0;
}

} // namespace

template<class T> T Perlin<T>::noise1(T x) {
    if (!m_gradients[0]) buildGradients(1);
    const T* g = m_gradients[0];
    T t;
    const int i = latticeCell(x, t);
    const T a = g[m_permutation[i & 255]] * t;
    const T b = g[m_permutation[(i + 1) & 255]] * (t - 1);
    return noiseLerp(a, b, fade(t));
}

template<class T> T Perlin<T>::noise2(T x, T y) {
    if (!m_gradients[1]) buildGradients(2);
    const T* g = m_gradients[1];
    T fx, fy;
    const int ix = latticeCell(x, fx), iy = latticeCell(y, fy);
    const T* ga = g + 2 * hash(ix, iy);
    const T* gb = g + 2 * hash(ix + 1, iy);
    const T* gc = g + 2 * hash(ix, iy + 1);
    const T* gd = g + 2 * hash(ix + 1, iy + 1);
    const T A = ga[0] * fx + ga[1] * fy;
    const T B = gb[0] * (fx - 1) + gb[1] * fy;
    const T C = gc[0] * fx + gc[1] * (fy - 1);
    const T D = gd[0] * (fx - 1) + gd[1] * (fy - 1);
    const T u = fade(fx);
    return noiseLerp(noiseLerp(A, B, u), noiseLerp(C, D, u), fade(fy));
}

template<class T> T Perlin<T>::noise3(T x, T y, T z) {
    if (!m_gradients[2]) buildGradients(3);
    const T* g = m_gradients[2];
    T fx, fy, fz;
    const int ix = latticeCell(x, fx), iy = latticeCell(y, fy), iz = latticeCell(z, fz);
    T corner[8]; // bit 0 +x, bit 1 +y, bit 2 +z
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        const T* n = g + 3 * ((hash(ix + dx, iy + dy) + ((iz + dz) & 255)) & 255);
        corner[c] = n[0] * (fx - dx) + n[1] * (fy - dy) + n[2] * (fz - dz);
    }
    const T u = fade(fx), v = fade(fy), w = fade(fz);
    const T a = noiseLerp(noiseLerp(corner[0], corner[1], u), noiseLerp(corner[2], corner[3], u), v);
    const T b = noiseLerp(noiseLerp(corner[4], corner[5], u), noiseLerp(corner[6], corner[7], u), v);
    return noiseLerp(a, b, w);
}

template class Perlin<float>;
