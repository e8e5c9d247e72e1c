#pragma once
// Helpers of the terrain tests: height functions, a record of the geometry
// callbacks, and checks of the tree's invariants and of crack-free edges that
// work from the patches' own arrays.
#include "scene/camera.h"
#include "world/landscape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace terraintest {

using base::Landscape;
using base::Patch;
using base::PatchGeometry;

// Rolling hills: smooth, never flat, cheap.
inline float hills(const vec3& p) {
    return 20 * sinf(p.x * 0.031f) * cosf(p.z * 0.023f) + 6 * sinf(p.x * 0.11f + p.z * 0.07f);
}

inline Landscape::HeightFunction heightFunction(std::function<float(const vec3&)> f) {
    Landscape::HeightFunction d;
    d.bind([f](const vec3& p) { return f(p); });
    return d;
}

// Counts the callbacks and keeps the set of geometries alive between create
// and destroy; anything out of order lands in faults.
struct CallbackLog {
    int created = 0, destroyed = 0, updated = 0;
    std::set<PatchGeometry*> live;
    std::vector<std::string> faults;

    void attach(Landscape& l) {
        Landscape::GeometryCallback c, d, u;
        c.bind([this](PatchGeometry* g) {
            ++created;
            if (!g->indices || g->indexCount != (size_t)Landscape::INDEX_COUNT || g->vertexCount != 81)
                faults.push_back("create without arrays");
            if (!live.insert(g).second) faults.push_back("created twice");
        });
        d.bind([this](PatchGeometry* g) {
            ++destroyed;
            if (!live.erase(g)) faults.push_back("destroy of unknown geometry");
        });
        u.bind([this](PatchGeometry* g) {
            ++updated;
            if (!live.count(g)) faults.push_back("update of unknown geometry");
        });
        l.setGeometryCallbacks(c, d, u);
    }
};

// A perspective camera at a position looking at a target, frustum ready.
inline base::Camera camera(const vec3& position, const vec3& target, float fov = 60) {
    base::Camera c(fov, 1.33f, 0.5f, 5000);
    c.lookAt(position, target, vec3(0, 1, 0));
    c.updateFrustum();
    return c;
}

// A viewer a million units above the terrain, looking down on it
inline const base::Camera& away() {
    static const base::Camera c = camera(vec3(0, 1e6f, 0), vec3(0, 0, 1));
    return c;
}

inline void collectLeaves(Patch* p, std::vector<Patch*>& out) {
    if (!p->isSplit()) {
        out.push_back(p);
        return;
    }
    for (int q = 0; q < 4; ++q) collectLeaves(p->getChild(q), out);
}

inline void collectAll(Patch* p, std::vector<Patch*>& out) {
    out.push_back(p);
    if (p->isSplit())
        for (int q = 0; q < 4; ++q) collectAll(p->getChild(q), out);
}

inline std::vector<Patch*> leaves(const std::vector<Landscape*>& tiles) {
    std::vector<Patch*> out;
    for (Landscape* l : tiles) collectLeaves(l->getRoot(), out);
    return out;
}

// Square of a patch on x and z
struct Square {
    float x0, z0, x1, z1;
};
inline Square square(const Patch* p) {
    return {p->getCorner(0).x, p->getCorner(0).z, p->getCorner(3).x, p->getCorner(3).z};
}

// Edge depths, symmetric links of equal depth, children's corners; returns
// the first problem found or "".
inline std::string checkTree(Patch* p) {
    std::ostringstream out;
    for (int s = 0; s < 4; ++s) {
        Patch* n = p->getAdjacent(s);
        if (n && (n->getAdjacent(s ^ 1) != p || n->getDepth() != p->getDepth()))
            out << "bad link at depth " << p->getDepth() << " side " << s;
    }
    if (!p->isSplit()) {
        for (int s = 0; s < 4; ++s)
            if (p->getEdgeDepth(s) != p->getDepth()) out << "leaf edge depth " << s;
        return out.str();
    }
    for (int s = 0; s < 4; ++s) {
        int want = std::max(p->getChild(Patch::childOnSide(s, 0))->getEdgeDepth(s),
                            p->getChild(Patch::childOnSide(s, 1))->getEdgeDepth(s));
        if (p->getEdgeDepth(s) != want) out << "edge depth side " << s << " at depth " << p->getDepth();
    }
    for (int q = 0; q < 4; ++q) {
        const Patch* c = p->getChild(q);
        if (c->getParent() != p || c->getDepth() != p->getDepth() + 1) out << "child " << q << " not attached";
        // A parent's box encloses its children's, or culling loses them
        const BoundingBox &a = p->getBounds(), &b = c->getBounds();
        if (b.min.x < a.min.x || b.min.y < a.min.y || b.min.z < a.min.z || b.max.x > a.max.x || b.max.y > a.max.y ||
            b.max.z > a.max.z)
            out << "child " << q << " outside its parent's bounds";
        std::string sub = checkTree(p->getChild(q));
        if (!sub.empty()) return sub;
    }
    return out.str();
}

// Pairs of leaves that share a stretch of edge: (a, b, side of a)
struct Contact {
    Patch *a, *b;
    int side;
};
inline std::vector<Contact> contacts(const std::vector<Patch*>& all) {
    std::vector<Contact> out;
    for (Patch* a : all) {
        const Square sa = square(a);
        for (Patch* b : all) {
            if (a == b) continue;
            const Square sb = square(b);
            const bool overlapZ = std::min(sa.z1, sb.z1) > std::max(sa.z0, sb.z0);
            const bool overlapX = std::min(sa.x1, sb.x1) > std::max(sa.x0, sb.x0);
            if (sa.x1 == sb.x0 && overlapZ) out.push_back({a, b, 1});
            if (sa.z1 == sb.z0 && overlapX) out.push_back({a, b, 3});
        }
    }
    return out;
}

// The surface along one side of a leaf as its strip draws it: the points of
// every triangle edge lying on that side, as (position along the edge, height).
inline std::map<float, float> boundary(const Patch* p, int side) {
    const PatchGeometry& g = p->getGeometry();
    const Square s = square(p);
    auto onSide = [&](const float* v) {
        switch (side) {
        case 0:
            return v[0] == s.x0;
        case 1:
            return v[0] == s.x1;
        case 2:
            return v[2] == s.z0;
        default:
            return v[2] == s.z1;
        }
    };
    std::map<float, float> points;
    for (size_t i = 0; i + 2 < g.indexCount; ++i) {
        const uint16_t t[3] = {g.indices[i], g.indices[i + 1], g.indices[i + 2]};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
        for (int e = 0; e < 3; ++e) {
            const float* u = g.vertices + t[e] * 6;
            const float* w = g.vertices + t[(e + 1) % 3] * 6;
            if (!onSide(u) || !onSide(w)) continue;
            const bool alongZ = side < 2;
            points[alongZ ? u[2] : u[0]] = u[1];
            points[alongZ ? w[2] : w[0]] = w[1];
        }
    }
    return points;
}

// Height of a boundary polyline at a position inside it
inline float along(const std::map<float, float>& line, float x) {
    auto hi = line.lower_bound(x);
    if (hi == line.end()) return NAN;
    if (hi->first == x) return hi->second;
    if (hi == line.begin()) return NAN;
    auto lo = std::prev(hi);
    const float f = (x - lo->first) / (hi->first - lo->first);
    return lo->second + (hi->second - lo->second) * f;
}

// Every shared stretch of edge is drawn the same from both sides: each
// boundary point of one leaf lies on the other's boundary polyline.
inline std::string checkCracks(const std::vector<Patch*>& all) {
    std::ostringstream out;
    int problems = 0;
    for (const Contact& c : contacts(all)) {
        const std::map<float, float> la = boundary(c.a, c.side), lb = boundary(c.b, c.side ^ 1);
        const Square sa = square(c.a), sb = square(c.b);
        const bool alongZ = c.side < 2;
        const float lo = alongZ ? std::max(sa.z0, sb.z0) : std::max(sa.x0, sb.x0);
        const float hi = alongZ ? std::min(sa.z1, sb.z1) : std::min(sa.x1, sb.x1);
        for (const auto* line : {&la, &lb}) {
            for (const auto& [x, h] : *line) {
                if (x < lo || x > hi) continue;
                const float ha = along(la, x), hb = along(lb, x);
                if (!(fabsf(ha - hb) <= 1e-3f * (1 + fabsf(h))) && problems++ < 3)
                    out << "crack between depths " << c.a->getDepth() << " and " << c.b->getDepth() << " at " << x
                        << ": " << ha << " vs " << hb << "\n";
            }
        }
    }
    return out.str();
}

// Largest depth difference between leaves sharing an edge
inline int largestStep(const std::vector<Patch*>& all) {
    int worst = 0;
    for (const Contact& c : contacts(all)) worst = std::max(worst, std::abs(c.a->getDepth() - c.b->getDepth()));
    return worst;
}

} // namespace terraintest
