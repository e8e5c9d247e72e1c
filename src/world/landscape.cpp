#include "world/landscape.h"
#include "scene/camera.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace base {

const int Patch::s_sideChildren[4][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};

// ---------------------------------------------------------------------------
// Patch: construction and tree operations

Patch::Patch(Landscape* landscape) : m_landscape(landscape) {
    const vec3& o = landscape->m_origin;
    const float s = landscape->m_size;
    m_corners[0] = o;
    m_corners[1] = o + vec3(s, 0, 0);
    m_corners[2] = o + vec3(0, 0, s);
    m_corners[3] = o + vec3(s, 0, s);
}

Patch::Patch(Patch* parent, int q) : m_landscape(parent->m_landscape), m_parent(parent), m_depth(parent->m_depth + 1) {
    const vec3* p = parent->m_corners;
    m_corners[q] = p[q];
    m_corners[q ^ 1] = (p[q] + p[q ^ 1]) * 0.5f;
    m_corners[q ^ 2] = (p[q] + p[q ^ 2]) * 0.5f;
    m_corners[q ^ 3] = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    // A leaf's edge depths are its own depth; zeros would let the parent's
    // recomputed depths hide its deeper neighbours from the merge test.
    for (uint8_t& d : m_edgeDepths) d = (uint8_t)m_depth;
}

Patch::~Patch() {
    if (m_landscape->m_destroyCallback) m_landscape->m_destroyCallback(&m_geometry);
    delete[] m_geometry.vertices;
    delete[] m_geometry.indices;
    if (m_landscape->m_selected == this) m_landscape->m_selected = nullptr;
}

float Patch::getScreenError(const Camera* camera) const {
    const float d = (camera->getPosition() - m_bounds.centre()).length();
    double k = camera->getProjectionMatrix().m[5] / d;
    const float pixels = (float)(k * 0.5 * 768);
    return m_error * pixels;
}

void Patch::updateLod(const Camera* camera) { updateLod(camera, m_parent ? m_parent->getScreenError(camera) : -1); }

// parentError < 0: no parent
void Patch::updateLod(const Camera* camera, float parentError) {
    Landscape* l = m_landscape;
    const float threshold = l->m_maxError;
    if (m_split) {
        // Leaves measure themselves against this patch: compute it once
        bool leafChild = false;
        for (Patch* c : m_children) leafChild |= !c->m_split;
        const float own = leafChild ? getScreenError(camera) : 0;
        int coarse = 0;
        for (Patch* c : m_children) {
            c->updateLod(camera, own);
            if (!c->m_split && c->m_lod <= 0) ++coarse;
        }
        if (coarse == 4 && threshold > own && (uint32_t)m_depth > l->m_minDepth) l->m_mergeQueue.push_back(this);
        return;
    }
    const float e = getScreenError(camera);
    float ep = parentError < 0 ? e : parentError;
    // The parent always counts as coarser than the leaf
    if (e >= ep) ep = (float)(e * 1.001);
    float lod = e != ep ? (threshold - ep) / (e - ep) : 1.0f;
    if ((uint32_t)m_depth < l->m_minDepth) lod = 1;
    if (lod >= 1 && (uint32_t)m_depth < l->m_maxDepth) l->m_splitQueue.push_back(this);
    m_lod = lod;
}

void Patch::growAncestors(const BoundingBox& box) {
    for (Patch* p = this; p; p = p->m_parent) p->m_bounds.addBox(box);
}

int Patch::split() {
    if (m_split) return 0;
    m_split = true;
    for (int q = 0; q < 4; ++q) m_children[q] = new Patch(this, q);

    m_children[0]->setAdjacent(m_children[1], 1);
    m_children[0]->setAdjacent(m_children[2], 3);
    m_children[3]->setAdjacent(m_children[1], 2);
    m_children[3]->setAdjacent(m_children[2], 0);

    for (int s = 0; s < 4; ++s) {
        Patch* n = m_adjacent[s];
        if (!n || !n->m_split) continue;
        for (int k = 0; k < 2; ++k) m_children[childOnSide(s, k)]->setAdjacent(n->m_children[childOnSide(s ^ 1, k)], s);
    }

    const BoundingBox box = m_bounds;
    for (Patch* p = this; p; p = p->m_parent) {
        p->updateEdgeDepths();
        p->m_bounds.addBox(box);
    }

    int count = forceNeighbourSplits();

    for (Patch* c : m_children) {
        c->sampleHeights();
        // Odd samples of the child may lie outside this patch's box: the
        // ancestors must still enclose it, or culling drops visible leaves.
        growAncestors(c->m_bounds);
        c->buildIndices();
    }
    // A split forced from a neighbour tile can come after this tile collected
    // its visible patches: draw the children, as the neighbour stitches to them
    auto& visible = m_landscape->m_visible;
    auto it = std::find(visible.begin(), visible.end(), &m_geometry);
    if (it != visible.end()) {
        *it = &m_children[0]->m_geometry;
        for (int q = 1; q < 4; ++q) visible.push_back(&m_children[q]->m_geometry);
    }
    return count + 1;
}

int Patch::forceNeighbourSplits() {
    const int D = Landscape::MAX_LEVEL_DIFFERENCE;
    int total = 0;
    for (int s = 0; s < 4; ++s) {
        for (;;) {
            Patch* r = nullptr;
            for (const Patch* p = this; p && !r; p = p->m_parent) r = p->m_adjacent[s];
            if (!r || r->m_depth >= m_depth - D + 1) break;
            const int n = r->split();
            if (!n) break; // the nearest neighbour is always a leaf; never spin if not
            total += n;
        }
    }
    return total;
}

bool Patch::merge() {
    const int D = Landscape::MAX_LEVEL_DIFFERENCE;
    if (!m_split) return false;
    for (Patch* c : m_children)
        if (c->m_split) return false;
    for (int s = 0; s < 4; ++s) {
        const Patch* n = m_adjacent[s];
        if (n && n->m_edgeDepths[s ^ 1] >= m_depth + D) return false;
    }
    for (int s = 0; s < 4; ++s) {
        Patch* n = m_adjacent[s];
        if (!n || !n->m_split) continue;
        for (int k = 0; k < 2; ++k) n->m_children[childOnSide(s ^ 1, k)]->m_adjacent[s ^ 1] = nullptr;
    }
    Landscape* l = m_landscape;
    for (Patch*& c : m_children) {
        std::replace(l->m_dirty.begin(), l->m_dirty.end(), c, (Patch*)nullptr);
        // The visible list is only refreshed by the owner; never leave it naming
        // freed geometry in the meantime.
        auto& visible = l->m_visible;
        visible.erase(std::remove(visible.begin(), visible.end(), &c->m_geometry), visible.end());
        delete c;
        c = nullptr;
    }
    m_split = false;
    for (Patch* p = this; p; p = p->m_parent) p->updateEdgeDepths();
    m_lod = 1.0f;
    markAllEdgesDirty();
    return true;
}

void Patch::setAdjacent(Patch* p, int side) {
    const int opp = side ^ 1;
    m_adjacent[side] = p;
    assert(p && !p->m_adjacent[opp]);
    p->m_adjacent[opp] = this;
    if (p->m_parent != m_parent) {
        // Both sides: when this side is the deeper one, marks spreading from p
        // stop at edges it already marked before the deeper links existed.
        p->markAllEdgesDirty();
        markAllEdgesDirty();
    }
    if (m_split && p->m_split)
        for (int k = 0; k < 2; ++k)
            m_children[childOnSide(side, k)]->setAdjacent(p->m_children[childOnSide(opp, k)], side);
}

void Patch::clearAdjacent(int side) {
    Patch* n = m_adjacent[side];
    if (!n) return;
    n->m_adjacent[side ^ 1] = nullptr;
    m_adjacent[side] = nullptr;
    if (m_split)
        for (int k = 0; k < 2; ++k) m_children[childOnSide(side, k)]->clearAdjacent(side);
}

void Patch::updateEdgeDepths() {
    if (!m_split) {
        for (uint8_t& d : m_edgeDepths) d = (uint8_t)m_depth;
        return;
    }
    for (int s = 0; s < 4; ++s)
        m_edgeDepths[s] =
            std::max(m_children[childOnSide(s, 0)]->m_edgeDepths[s], m_children[childOnSide(s, 1)]->m_edgeDepths[s]);
}

void Patch::collectVisible(const Camera* camera, std::vector<PatchGeometry*>& list, int planeMask) {
    const int r = camera->testBox(m_bounds, planeMask);
    if (!r) return;
    if (!m_split) {
        list.push_back(&m_geometry);
        return;
    }
    for (Patch* c : m_children) c->collectVisible(camera, list, r);
}

void Patch::collectSide(int side, std::vector<Patch*>& leaves) {
    if (!m_split) {
        leaves.push_back(this);
        return;
    }
    for (int k = 0; k < 2; ++k) m_children[childOnSide(side, k)]->collectSide(side, leaves);
}

unsigned Patch::countPatches() const {
    if (!m_split) return 1;
    unsigned n = 1;
    for (const Patch* c : m_children) n += c->countPatches();
    return n;
}

template<class F> unsigned Patch::forEach(F&& f) {
    unsigned n = 1;
    if (m_split)
        for (Patch* c : m_children) n += c->forEach(f);
    f(this);
    return n;
}

// ---------------------------------------------------------------------------
// Landscape

Landscape::Landscape(const vec3& origin, float size) : m_origin(origin), m_size(size) {}

void Landscape::destroyTree(Patch* patch) {
    if (patch->m_split)
        for (Patch*& c : patch->m_children) {
            destroyTree(c);
            c = nullptr;
        }
    delete patch;
}

Landscape::~Landscape() {
    if (m_root) {
        // Neighbour tiles must not keep pointers into this tree
        for (int s = 0; s < 4; ++s) m_root->clearAdjacent(s);
        destroyTree(m_root);
        m_root = nullptr;
    }
}

void Landscape::setHeightFunction(const HeightFunction& function) {
    m_heightFunction = function;
    if (m_root) {
        printf("Warning: Terrain height function changed\n");
        return;
    }
    m_root = new Patch(this);
    m_root->sampleHeights();
    m_root->buildIndices();
}

void Landscape::setGeometryCallbacks(const GeometryCallback& create, const GeometryCallback& destroy,
                                     const GeometryCallback& update) {
    if (m_root) printf("Warning: Callbacks set after terrain geometry initialised\n");
    m_createCallback = create;
    m_destroyCallback = destroy;
    m_updateCallback = update;
}

void Landscape::setLimits(int minimumDepth, int maximumDepth, int patchLimit) {
    m_minDepth = (uint32_t)minimumDepth;
    m_maxDepth = (uint32_t)maximumDepth;
    m_patchLimit = (uint32_t)patchLimit;
}

void Landscape::setAdjacent(Landscape* other, int side) {
    assert(m_root);
    if (!m_root) return;
    if (other) {
        assert(other->m_root);
        if (other->m_root) {
            m_root->setAdjacent(other->m_root, side);
            // Roots share no parent, so linking marks nothing; the leaves along
            // a split tile's border were stitched as the terrain's outer edge
            if (m_root->m_split || other->m_root->m_split) {
                // Splits only keep the level difference towards the tiles
                // linked when they happened: refine the other side to it now
                std::vector<Patch*> border;
                m_root->collectSide(side, border);
                other->m_root->collectSide(side ^ 1, border);
                for (Patch* leaf : border)
                    if (leaf->m_parent) leaf->m_parent->forceNeighbourSplits();
                m_root->markEdgeDirty(side);
                other->m_root->markEdgeDirty(side ^ 1);
            }
        }
    } else {
        m_root->clearAdjacent(side);
    }
}

void Landscape::update(const Camera* camera) {
    assert(m_root && "Height function no set up");
    if (!m_root) return;

    // Visible patches first, each group by descending screen error. The keys
    // are computed once rather than in every comparison.
    m_sortBuffer.clear();
    for (Patch* p : m_splitQueue) {
        const float key =
            (camera->testBox(p->m_bounds, Camera::ALL_PLANES) ? 100.0f : 0.0f) + p->getScreenError(camera);
        m_sortBuffer.emplace_back(key, p);
    }
    std::stable_sort(
        m_sortBuffer.begin(), m_sortBuffer.end(),
        [](const std::pair<float, Patch*>& a, const std::pair<float, Patch*>& b) { return a.first > b.first; });

    int split = 0;
    for (size_t i = 0; i < m_sortBuffer.size() && split <= 9; ++i) split += m_sortBuffer[i].second->split();

    const size_t merges = std::min<size_t>(m_mergeQueue.size(), 10);
    for (size_t i = 0; i < merges; ++i) m_mergeQueue[i]->merge();

    m_splitQueue.clear();
    m_mergeQueue.clear();
    m_root->updateLod(camera);

    // Splits here also link and force splits in the tiles beside this one,
    // which may have had their update this frame already: stitch theirs too,
    // or the shared borders crack until their next update.
    std::vector<Landscape*> tiles = {this};
    for (size_t t = 0; t < tiles.size(); ++t) {
        tiles[t]->stitchDirtyEdges();
        for (const Patch* n : tiles[t]->m_root->m_adjacent)
            if (n && std::find(tiles.begin(), tiles.end(), n->m_landscape) == tiles.end())
                tiles.push_back(n->m_landscape);
    }
}

void Landscape::stitchDirtyEdges() {
    // Stitching may mark nothing new, but an update callback could: walk by index
    for (size_t i = 0; i < m_dirty.size(); ++i)
        if (m_dirty[i]) m_dirty[i]->updateEdges();
    m_dirty.clear();
}

unsigned Landscape::getVisiblePatches(const Camera* camera) {
    m_visible.clear();
    if (m_root) m_root->collectVisible(camera, m_visible, Camera::ALL_PLANES);
    return (unsigned)m_visible.size();
}

unsigned Landscape::forEachPatch(const GeometryCallback& callback) {
    if (!m_root) return 0;
    return m_root->forEach([&](Patch* p) { callback(&p->m_geometry); });
}

Landscape::Stats Landscape::getStats() const {
    Stats s = {};
    s.patches = m_root ? m_root->countPatches() : 0;
    s.visible = (unsigned)m_visible.size();
    for (const PatchGeometry* g : m_visible) s.triangles += (int)g->indexCount - 2;
    s.splitQueue = (unsigned)m_splitQueue.size();
    s.mergeQueue = (unsigned)m_mergeQueue.size();
    return s;
}

} // namespace base
