// Patch geometry: sampling, normals, geometric error, the triangle strip, edge
// stitching against coarser neighbours, and the height under a point.
#include "world/landscape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace base {

namespace {
// Vertex (i, j) is stored at index j * N + i, with i running along x and j along z.
constexpr int N = Landscape::GRID;
constexpr int STRIDE = 6;      // floats per vertex
// Nine columns give 18 entries and a join adds 4, so row r starts at entry 22 * r. The last row
// has no join, which makes 8 * 22 - 4 = 172 entries. stitchEdge finds its entries by this layout.
constexpr int ROW = 2 * N + 4; // strip entries per row, joins included

inline float heightAt(const float* v, int i, int j) { return v[(j * N + i) * STRIDE + 1]; }
} // namespace

vec3 Patch::spacing() const { return (m_corners[3] - m_corners[0]) / (float)(N - 1); }

// Found by searching the parent's child slots. split fills a slot only once the constructor has
// returned, so a patch must not be sampled from its own constructor.
int Patch::quadrant() const {
    if (!m_parent) return 0;
    for (int q = 0; q < 4; ++q)
        if (m_parent->m_children[q] == this) return q;
    return 0;
}

// The six-neighbour stencil; missing grid neighbours come from the height
// function, so normals agree across borders of equal depth.
vec3 Patch::gridNormal(int i, int j, const vec3& s) const {
    // Ordered as a ring, so consecutive entries span the six triangles around the vertex, along
    // the same diagonal the strip uses.
    static const int offsets[6][2] = {{0, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 1}, {-1, 0}};
    const float* v = m_geometry.vertices;
    const float* p = v + (j * N + i) * STRIDE;
    const float h = p[1];
    vec3 d[6];
    for (int k = 0; k < 6; ++k) {
        const int ni = i + offsets[k][0], nj = j + offsets[k][1];
        d[k] = vec3(offsets[k][0] * s.x, 0, offsets[k][1] * s.z);
        if (ni >= 0 && ni < N && nj >= 0 && nj < N)
            d[k].y = heightAt(v, ni, nj) - h;
        else
            d[k].y = m_landscape->m_heightFunction(vec3(p[0] + d[k].x, 0, p[2] + d[k].z)) - h;
    }
    vec3 sum;
    // Each cross product is as long as twice its triangle's area, so larger faces weigh more. In
    // this ring order the sum points down, hence the negation below.
    for (int k = 0; k < 6; ++k) sum += d[k].cross(d[(k + 1) % 6]);
    return -sum.normalised();
}

// Signed deviation of a vertex from the midpoint of the two coarser-grid
// vertices around it; 0 for vertices of the coarser grid.
float Patch::gridError(int i, int j) const {
    const float* v = m_geometry.vertices;
    int ai, aj, bi, bj;
    if ((i & 1) && (j & 1)) {
        // Odd indices run from 1 to 7, so both ends stay within 0 to 8.
        ai = i - 1, aj = j - 1, bi = i + 1, bj = j + 1;
    } else if (i & 1) {
        ai = i - 1, aj = j, bi = i + 1, bj = j;
    } else if (j & 1) {
        ai = i, aj = j - 1, bi = i, bj = j + 1;
    } else {
        return 0;
    }
    return (heightAt(v, ai, aj) + heightAt(v, bi, bj)) * 0.5f - heightAt(v, i, j);
}

void Patch::sampleHeights() {
    const vec3 s = spacing();
    delete[] m_geometry.vertices;
    float* v = new float[N * N * STRIDE];
    m_geometry.vertices = v;
    // A floor of a tenth of the grid step: even a flat patch keeps a nonzero screen error. With a
    // step of 10 the error is at least 1.
    m_error = s.x * 0.1f;

    const int q = quadrant();
    const float* pv = m_parent ? m_parent->m_geometry.vertices : nullptr;
    const int half = N / 2;
    const int rowBase = (q & 2) ? half : 0, colBase = (q & 1) ? half : 0;
    const Landscape::HeightFunction& height = m_landscape->m_heightFunction;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const float x = m_corners[0].x + i * s.x;
            const float z = m_corners[0].z + j * s.z;
            float h;
            // Even vertices coincide with the parent's grid. In quadrant 3, vertex (2, 4) is the
            // parent's (4 + 1, 4 + 2) = (5, 6). The parent must therefore hold its final heights
            // before a child is sampled.
            if (pv && !(i & 1) && !(j & 1))
                h = heightAt(pv, colBase + i / 2, rowBase + j / 2); // shared with the parent
            else
                h = height(vec3(x, 0, z));
            float* p = v + (j * N + i) * STRIDE;
            p[0] = x;
            p[1] = h;
            p[2] = z;
            // Starting from the first vertex drops any earlier box. The result encloses just this
            // patch's own 81 vertices, so split grows the ancestors afterwards.
            if (i == 0 && j == 0)
                m_bounds.min = m_bounds.max = vec3(x, h, z);
            else
                m_bounds.include(vec3(x, h, z));
        }
    }
    // Normals need a second pass, because gridNormal reads neighbours on all sides and their
    // heights must already be stored.
    for (int j = 0; j < N; ++j) {
        for (int i = 0; i < N; ++i) {
            const vec3 n = gridNormal(i, j, s);
            float* p = v + (j * N + i) * STRIDE;
            p[3] = n.x;
            p[4] = n.y;
            p[5] = n.z;
        }
    }
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) m_error = std::max(m_error, fabsf(gridError(i, j)));

    m_geometry.vertexCount = N * N;
    m_geometry.bounds = &m_bounds;
}

void Patch::buildIndices() {
    delete[] m_geometry.indices;
    uint16_t* e = new uint16_t[Landscape::INDEX_COUNT];
    int k = 0;
    for (int r = 0; r < N - 1; ++r) {
        if (r > 0) {
            // Repeating the last index and the next row's first index makes triangles of no area
            // that carry the strip across. Between rows 0 and 1 the entries are 17, 17, 9, 9.
            // Their even number keeps the winding the same in every row.
            const uint16_t previous = e[k - 1];
            e[k++] = previous;
            e[k++] = previous;
            e[k++] = (uint16_t)(N * r);
            e[k++] = (uint16_t)(N * r);
        }
        for (int c = 0; c < N; ++c) {
            e[k++] = (uint16_t)(N * r + c);
            e[k++] = (uint16_t)(N * (r + 1) + c);
        }
    }
    m_geometry.indices = e;
    m_geometry.indexCount = Landscape::INDEX_COUNT;
    // The owner receives the unstitched strip here, so sampleHeights has to run first. Stitched
    // indices follow through the update callback once the dirty list is worked off.
    if (m_landscape->m_createCallback) m_landscape->m_createCallback(&m_geometry);
    markAllEdgesDirty();
}

void Patch::markAllEdgesDirty() {
    if (m_split) {
        for (Patch* c : m_children) c->markAllEdgesDirty();
        return;
    }
    for (int s = 0; s < 4; ++s) markEdgeDirty(s);
}

void Patch::markEdgeDirty(int side) {
    if (m_split) {
        m_children[childOnSide(side, 0)]->markEdgeDirty(side);
        m_children[childOnSide(side, 1)]->markEdgeDirty(side);
        return;
    }
    // Queued only on the first mark, so a patch is listed once however many of its edges are
    // dirty.
    if (!m_dirtyEdges) m_landscape->m_dirty.push_back(this);
    const uint8_t bit = (uint8_t)(1 << side);
    // Also ends the recursion, since the neighbour marks this edge back.
    if (m_dirtyEdges & bit) return;
    m_dirtyEdges |= bit;
    // The link is null where the neighbour is coarser. That one needs no new strip, as the finer
    // side does the bending.
    if (m_adjacent[side]) m_adjacent[side]->markEdgeDirty(side ^ 1);
}

void Patch::updateEdges() {
    const int mask = m_dirtyEdges;
    for (int s = 0; s < 4; ++s)
        if (mask & (1 << s)) stitchEdge(s);
    if (mask && m_landscape->m_updateCallback) m_landscape->m_updateCallback(&m_geometry);
    m_dirtyEdges = 0;
}

// Climbs until an ancestor has a link on this side. If the grandparent is the first linked one,
// the result is 2. A neighbour of equal or finer depth gives 0.
int Patch::levelsCoarser(int side) const {
    if (m_adjacent[side]) return 0;
    if (m_parent) return m_parent->levelsCoarser(side) + 1;
    // Far enough below zero that the 1 added per level never makes it positive, so outer borders
    // keep their full edge.
    return -16777215; // the outer border of the terrain
}

void Patch::stitchEdge(int side) {
    uint16_t* e = m_geometry.indices;
    if (!e) return;
    const int levels = levelsCoarser(side);
    // Past 4 levels every inner edge vertex rounds to 0 alike; the cap keeps
    // the shift defined for deep trees.
    const int c = levels <= 0 ? 1 : 1 << std::min(levels, 16);
    const int half = c / 2;
    // Inner edge vertices are moved onto the nearest one the coarser neighbour also has, while the
    // corners stay. Two levels give c = 4: k = 1 becomes 0 and k = 3 becomes 4. The tie k = 2 goes
    // to 0 on sides 0 and 2, and to 4 on sides 1 and 3. With c = 1 every index returns to its own
    // vertex, which undoes earlier stitching.
    for (int k = 1; k <= N - 2; ++k) {
        const int rho = k % c;
        int f;
        if (side == 0 || side == 2)
            f = rho > half ? k - rho + c : k - rho;
        else
            f = c == 1 ? k : rho < half ? k - rho : k - rho + c;
        switch (side) {
        case 0: {
            const uint16_t value = (uint16_t)(N * f);
            // A left edge vertex occurs four times: at the start of row k, twice in the join
            // before it, and as the second entry of row k - 1. All must change together or the
            // join triangles gain area.
            e[k * ROW] = e[k * ROW - 1] = e[k * ROW - 2] = e[(k - 1) * ROW + 1] = value;
            break;
        }
        case 1: {
            const uint16_t value = (uint16_t)(N * f + N - 1);
            e[k * ROW + 2 * N - 2] = e[k * ROW - 3] = e[k * ROW - 4] = e[k * ROW - 5] = value;
            break;
        }
        case 2:
            e[2 * k] = (uint16_t)f;
            break;
        case 3:
            e[(N - 2) * ROW + 2 * k + 1] = (uint16_t)(N * (N - 1) + f);
            break;
        }
    }
}

// Descends to the leaf under the point and interpolates in its full grid, regardless of edge
// stitching. A point outside gives 0 and leaves the normal unwritten.
float Patch::getHeight(float x, float z, vec3* normal) const {
    if (m_split) {
        const vec3& m = m_children[0]->m_corners[3];
        return m_children[(x >= m.x ? 1 : 0) + (z >= m.z ? 2 : 0)]->getHeight(x, z, normal);
    }
    const float u = (N - 1) * (x - m_corners[0].x) / (m_corners[3].x - m_corners[0].x);
    const float v = (N - 1) * (z - m_corners[0].z) / (m_corners[3].z - m_corners[0].z);
    // Up to one grid step past the far edges counts as inside; NaN never does
    if (!(u >= 0 && v >= 0 && u <= N && v <= N)) return 0;
    int i = (int)u, j = (int)v;
    float fu = u - i, fv = v - j;
    // A full grid step past the last column or row names no vertex of the
    // patch: said, and read as the edge like everything else past it
    if (i >= N || j >= N) printf("Error: Index out of bounds\n");
    // At u = 8 the cell becomes 7 with fu = 1, the same place, so the reads below stay inside the
    // grid.
    if (i >= N - 1) i = N - 2, fu = 1;
    if (j >= N - 1) j = N - 2, fv = 1;

    const float* vert = m_geometry.vertices;
    const float* a = vert + (j * N + i + 1) * STRIDE;
    const float* b = vert + ((j + 1) * N + i) * STRIDE;
    const float* c;
    if (fu + fv <= 1) {
        c = vert + (j * N + i) * STRIDE;
    } else {
        c = vert + ((j + 1) * N + i + 1) * STRIDE;
        // Beyond the diagonal the weights are taken from the opposite corner. For fu = 0.75 and fv
        // = 0.5 they become a 0.5, b 0.25 and c 0.25.
        const float t = fu;
        fu = 1 - fv;
        fv = 1 - t;
    }
    const float wc = 1 - fu - fv;
    // A weighted sum that is not normalised again, so it can be shorter than 1.
    if (normal) *normal = vec3(a + 3) * fu + vec3(c + 3) * wc + vec3(b + 3) * fv;
    return a[1] * fu + c[1] * wc + b[1] * fv;
}

// ---------------------------------------------------------------------------
// Landscape height queries

float Landscape::getHeight(const vec3& p, bool exact) const {
    // Asks the height function directly, so the answer does not depend on how far the tree is
    // currently refined.
    if (exact) return m_heightFunction(p);
    return m_root ? m_root->getHeight(p.x, p.z, nullptr) : 0;
}

float Landscape::getHeight(float x, float z, bool exact) const {
    if (exact) return m_heightFunction(vec3(x, 0, z));
    return m_root ? m_root->getHeight(x, z, nullptr) : 0;
}

float Landscape::getHeight(float x, float z, vec3* normal, bool exact) const {
    if (exact) return m_heightFunction(vec3(x, 0, z));
    return m_root ? m_root->getHeight(x, z, normal) : 0;
}

} // namespace base
