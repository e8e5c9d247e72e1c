// The ground's noise and height function against a reference written from the
// generator rules alone, plus the properties the game leans on: a fixed
// landscape, no seams at noise cells and foliage sitting on the same ground.
#include "noise.h"
#include "terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace {

// Reference tables and 2-D noise, kept apart from the game's code on purpose
struct Reference {
    int perm[256];
    std::vector<float> raw; // 3 x 256 draws of the shared generator, unnormalised
    float grad2[512];

    Reference() {
        uint64_t s = 0;
        auto next = [&s] { return (uint32_t)(s = (s * 1103515245ull + 12345ull) & 0xFFFFFFFFull); };
        for (int i = 0; i < 256; ++i) perm[i] = i;
        for (int i = 0; i < 256; ++i) {
            const int j = (int)(next() & 255);
            const int old = perm[i];
            perm[i] = j;
            perm[j] = old;
        }
        s = 0;
        for (int i = 0; i < 3 * 256; ++i) raw.push_back(std::ldexp((float)(next() & 0x7FFFFFFFu), -30) - 1.0f);
        for (int i = 0; i < 256; ++i) {
            const float x = raw[2 * i], y = raw[2 * i + 1];
            const float l = std::sqrt(x * x + y * y);
            grad2[2 * i] = x / l;
            grad2[2 * i + 1] = y / l;
        }
    }

    float noise2(float x, float y) const {
        const float flx = std::floor(x), fly = std::floor(y);
        const int ix = (int)flx, iy = (int)fly;
        const float fx = x - flx, fy = y - fly;
        auto dot = [&](int a, int b, float dx, float dy) {
            const int h = perm[(perm[a & 255] + (b & 255)) & 255];
            return grad2[2 * h] * dx + grad2[2 * h + 1] * dy;
        };
        const float A = dot(ix, iy, fx, fy), B = dot(ix + 1, iy, fx - 1, fy);
        const float C = dot(ix, iy + 1, fx, fy - 1), D = dot(ix + 1, iy + 1, fx - 1, fy - 1);
        const float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
        const float a = A + (B - A) * u, b = C + (D - C) * u;
        return a + (b - a) * v;
    }

    float height(float x, float z) const {
        const float n = noise2(x * 0.25f, z * 0.25f);
        const float m = noise2(x * 0.05f - 1, z * 0.05f);
        const float detail = (float)(0.6 * (double)n);
        return m * m * 8 - 4 + detail;
    }
};

const Reference& reference() {
    static const Reference r;
    return r;
}

// Points off and on lattice lines, both signs, far from the origin
const vec3 samplePoints[] = {
    {0.5f, 0, 0.5f},        {3.7f, 0, -12.2f}, {-0.3f, 0, -0.9f},     {4, 0, 4},
    {255.99f, 0, 17},       {256, 0, 256},     {-256.5f, 0, 511.25f}, {1000.1f, 0, -2047.7f},
    {12345.6f, 0, 6789.1f}, {-5000, 0, 33.3f}, {64.125f, 7, 128.75f}, {-0.001f, 0, 0.001f},
};

TEST(PerlinNoise, TablesFollowTheGenerators) {
    Perlin<float> noise;
    const Reference& r = reference();
    const int* perm = noise.getPermutation();
    EXPECT_EQ(noise.getSeed(), 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(perm[i], r.perm[i]) << i;
    // Values worked out by hand from the rule: repeats and gaps, not a shuffle
    EXPECT_EQ(std::set<int>(perm, perm + 256).size(), 172u);
    const int head[] = {13, 21, 76, 1, 54, 116, 25, 218};
    const int tail[] = {231, 148, 61, 50, 131, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(perm[i], head[i]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(perm[250 + i], tail[i]);

    // Tables appear on demand only, and once
    for (int d = 1; d <= 3; ++d) EXPECT_EQ(noise.getGradients(d), nullptr);
    noise.buildGradients(2);
    const float* g2 = noise.getGradients(2);
    noise.buildGradients(2);
    EXPECT_EQ(noise.getGradients(2), g2);
    EXPECT_EQ(noise.getGradients(1), nullptr);
    noise.buildGradients(1);
    noise.buildGradients(3);
    const float* g1 = noise.getGradients(1);
    const float* g3 = noise.getGradients(3);
    ASSERT_TRUE(g1 && g3);

    // First draws: -1 + 2 s / 2^31 rounded to float
    EXPECT_EQ(g1[0], -0x1.fffe7ep-1f);
    EXPECT_EQ(g1[1], 0x1.3dc168p-2f);
    EXPECT_EQ(g1[2], -0x1.8fbd84p-2f);
    EXPECT_EQ(g1[3], 0x1.6651cp-2f);
    for (int i = 0; i < 256; ++i) {
        // Every dimension starts from the same state; 1-D stays raw
        EXPECT_EQ(g1[i], r.raw[i]) << i;
        EXPECT_EQ(g2[2 * i], r.grad2[2 * i]) << i;
        EXPECT_EQ(g2[2 * i + 1], r.grad2[2 * i + 1]) << i;
        const float* a = r.raw.data() + 3 * i;
        const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(g3[3 * i + k], a[k] / l) << i;
    }
}

TEST(PerlinNoise, MatchesReferenceAndHasNoSeams) {
    Perlin<float> noise;
    const Reference& r = reference();
    for (const vec3& p : samplePoints) {
        EXPECT_EQ(noise.noise2(p.x, p.z), r.noise2(p.x, p.z)) << p.x << " " << p.z;
        const float xy[2] = {p.x, p.z};
        EXPECT_EQ(noise.evaluate(xy, 2), noise.noise2(p.x, p.z));
    }
    const float xyz[3] = {1.3f, -2.6f, 7.9f};
    EXPECT_EQ(noise.evaluate(xyz, 1), noise.noise1(1.3f));
    EXPECT_EQ(noise.evaluate(xyz, 3), noise.noise3(1.3f, -2.6f, 7.9f));
    EXPECT_EQ(noise.evaluate(xyz, 0), 0.0f);
    EXPECT_EQ(noise.evaluate(xyz, 4), 0.0f);

    // Zero on the lattice, bounded, and continuous across every cell border
    // in every dimension (the hash must agree on the shared corners)
    for (int k = -3; k <= 3; ++k) {
        const float c = (float)k * 37;
        EXPECT_EQ(noise.noise1(c), 0.0f);
        EXPECT_EQ(noise.noise2(c, c + 5), 0.0f);
        EXPECT_EQ(noise.noise3(c, c - 2, c + 9), 0.0f);
        const float lo = std::nextafter(c, -1e9f), hi = std::nextafter(c, 1e9f);
        const float y = 0.37f * (float)k + 0.21f, z = 0.71f - 0.13f * (float)k;
        EXPECT_NEAR(noise.noise1(lo), noise.noise1(hi), 1e-4f) << c;
        EXPECT_NEAR(noise.noise2(lo, y), noise.noise2(hi, y), 1e-4f) << c;
        EXPECT_NEAR(noise.noise2(y, lo), noise.noise2(y, hi), 1e-4f) << c;
        EXPECT_NEAR(noise.noise3(lo, y, z), noise.noise3(hi, y, z), 1e-4f) << c;
        EXPECT_NEAR(noise.noise3(y, lo, z), noise.noise3(y, hi, z), 1e-4f) << c;
        EXPECT_NEAR(noise.noise3(y, z, lo), noise.noise3(y, z, hi), 1e-4f) << c;
    }
    for (int i = 0; i < 400; ++i) {
        const float x = -50 + 0.2537f * (float)i, y = 13 - 0.173f * (float)i;
        EXPECT_LE(std::fabs(noise.noise2(x, y)), 1.0f);
        EXPECT_LE(std::fabs(noise.noise3(x, y, 0.5f * x)), 1.5f);
    }
}

TEST(TerrainHeight, MatchesReferenceAndIsFlatAtJointLattice) {
    const Reference& r = reference();
    for (const vec3& p : samplePoints) EXPECT_EQ(terrainHeight(p), r.height(p.x, p.z)) << p.x << " " << p.z;
    // A dense sweep: the rounding of the detail term shows at only a few points
    int mismatches = 0;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j) {
            const float x = -300 + 3.0137f * (float)i, z = 150 - 2.7113f * (float)j;
            mismatches += terrainHeight(vec3(x, 0, z)) != r.height(x, z);
        }
    EXPECT_EQ(mismatches, 0);
    // y plays no part
    EXPECT_EQ(terrainHeight(vec3(3.7f, 100, -12.2f)), terrainHeight(vec3(3.7f, -5, -12.2f)));
    // Where both noises sit on lattice points the ground is exactly -4
    for (int a = -3; a <= 3; ++a)
        for (int b = -3; b <= 3; ++b) EXPECT_EQ(terrainHeight(vec3(20.0f * a, 0, 20.0f * b)), -4.0f) << a << " " << b;
    // Not flat elsewhere, and continuous across tile and noise cell borders
    EXPECT_NE(terrainHeight(vec3(10.3f, 0, 7.1f)), -4.0f);
    for (float border : {4.0f, 20.0f, 256.0f, -256.0f, 512.0f})
        for (float along : {0.5f, 91.3f, -17.7f}) {
            const float lo = std::nextafter(border, -1e9f), hi = std::nextafter(border, 1e9f);
            EXPECT_NEAR(terrainHeight(vec3(lo, 0, along)), terrainHeight(vec3(hi, 0, along)), 1e-3f);
            EXPECT_NEAR(terrainHeight(vec3(along, 0, lo)), terrainHeight(vec3(along, 0, hi)), 1e-3f);
        }
}

TEST(TreesGround, FollowsTheHeightFunction) {
    Trees trees;
    const Reference& r = reference();
    for (const vec3& p : samplePoints) {
        vec3 ground(1, 2, 3);
        float height = 99;
        trees.getHeight(p, ground, height);
        EXPECT_EQ(height, terrainHeight(p));
        EXPECT_EQ(ground.x, p.x);
        EXPECT_EQ(ground.y, height);
        EXPECT_EQ(ground.z, p.z);

        // Forward differences of one unit, normalised
        vec3 n;
        trees.getNormal(p, n);
        const float h0 = r.height(p.x, p.z);
        const float dx = h0 - r.height(p.x + 1, p.z), dz = h0 - r.height(p.x, p.z + 1);
        const float l = std::sqrt(dx * dx + 1 + dz * dz);
        EXPECT_NEAR(n.x, dx / l, 1e-6f);
        EXPECT_NEAR(n.y, 1 / l, 1e-6f);
        EXPECT_NEAR(n.z, dz / l, 1e-6f);
        EXPECT_NEAR(n.length(), 1.0f, 1e-6f);
    }
}

} // namespace

namespace {

// The sample of a footprint map nearest a point of the ground; 255 (full
// density, as the layer reads it) outside the map
int densityAt(const FootprintMap& map, float x, float z) {
    if (map.density.empty() || x < map.lo.x || x > map.hi.x || z < map.lo.y || z > map.hi.y) return 255;
    const int i = (int)std::lround((x - map.lo.x) / (map.hi.x - map.lo.x) * (map.width - 1));
    const int j = (int)std::lround((z - map.lo.y) / (map.hi.y - map.lo.y) * (map.height - 1));
    return map.density[size_t(j) * map.width + i];
}

} // namespace

// A building's footprint is laid out only within the limit round it: a model
// whose bounds reach thousands of units, or no number, costs no more than the
// limit's samples (and once cost a grid sized by the whole box: gigabytes, or
// a size that overflowed an int).
TEST(Footprint, LaidOutOnlyWithinTheLimit) {
    constexpr float NaN = NAN, INF = INFINITY, REACH = 0.75f;
    const BoundingBox limit(vec3(-256), vec3(256));
    // Samples of a map over the limit and a little beyond: reach, spacing, border
    const size_t most = size_t((512 + 4) / 0.25f + 2) * size_t((512 + 4) / 0.25f + 2);
    struct Case {
        const char* name;
        BoundingBox box;
        Footprint kind;
        vec2 cleared; // a point kept free of grass
        vec2 grows;   // a point where grass grows
    };
    const Case cases[] = {
        {"the pyramid", BoundingBox(vec3(-7.5f, -5, -7.5f), vec3(7.5f, 4, 7.5f)), Footprint::WHOLE, vec2(7.5f, 8),
         vec2(10, 0)},
        {"a corner at -7.5e9", BoundingBox(vec3(-7.5e9f, -5, -7.5f), vec3(7.5f, 4, 7.5f)), Footprint::CUT,
         vec2(-255, 0), vec2(0, 10)},
        {"a corner at 100000", BoundingBox(vec3(-7.5f, -5, -7.5f), vec3(1e5f, 4, 1e5f)), Footprint::CUT, vec2(255, 255),
         vec2(-10, 0)},
        {"a corner at 2000", BoundingBox(vec3(-7.5f, -5, -7.5f), vec3(2000, 4, 2000)), Footprint::CUT, vec2(100, 200),
         vec2(-10, 0)},
        {"past the largest float", BoundingBox(vec3(-3e38f), vec3(3e38f)), Footprint::CUT, vec2(0, 0), vec2(300, 300)},
        {"wholly outside the limit", BoundingBox(vec3(1000, 0, 0), vec3(1010, 1, 10)), Footprint::CUT, vec2(NaN, NaN),
         vec2(1005, 5)},
        {"an infinite corner", BoundingBox(vec3(-INF, -5, -7.5f), vec3(7.5f, 4, 7.5f)), Footprint::UNUSABLE,
         vec2(NaN, NaN), vec2(0, 0)},
        {"a corner that is no number", BoundingBox(vec3(-7.5f, -5, -7.5f), vec3(7.5f, 4, NaN)), Footprint::UNUSABLE,
         vec2(NaN, NaN), vec2(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FootprintMap map = footprintMap(c.box, REACH, limit);
        EXPECT_EQ((int)map.kind, (int)c.kind);
        EXPECT_EQ(map.density.size(), size_t(map.width) * size_t(map.height));
        EXPECT_LE(map.density.size(), most);
        if (!std::isnan(c.cleared.x)) { EXPECT_EQ(densityAt(map, c.cleared.x, c.cleared.y), 0); }
        EXPECT_EQ(densityAt(map, c.grows.x, c.grows.y), 255);
    }
}

// Points from damaged files (a torch placed at 1e20) reach the height
// function when things fall: a lattice cell past the range of an int, or no
// number, is no undefined conversion. Far out every float is a whole number,
// a lattice point of both noises, where the ground lies at -4.
TEST(TerrainHeight, PointsBeyondTheCellsAnIntCounts) {
    for (float far : {3e9f, -3e9f, 1e20f, -1e20f, 3e38f}) {
        EXPECT_EQ(terrainHeight(vec3(far, 0, far)), -4.f) << far;
        EXPECT_EQ(terrainHeight(vec3(far, 0, 0)), -4.f) << far;
    }
    EXPECT_TRUE(std::isnan(terrainHeight(vec3(NAN, 0, 0))));
    EXPECT_TRUE(std::isnan(terrainHeight(vec3(0, 0, INFINITY))));
}
