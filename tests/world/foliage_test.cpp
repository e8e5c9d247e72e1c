// Foliage cells without drawing: the job queue, cells and seeds, density maps,
// seeded placement (inline and on workers), removal of instances.
#include "foliage_helpers.h"
#include "sanitized.h"
#include "scene/material.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

using base::DensityMap;
using base::FoliageChunk;
using base::FoliageGeometry;
using base::FoliageInstanceLayer;
using base::FoliageLayer;
using base::GrassLayer;
using foliagetest::bytes;
using foliagetest::Ground;
using foliagetest::RecordingLayer;

namespace {
// Cell x of size 2 on row 0 has its centre at (2x + 1, 0, 1)
std::vector<int> generatedX(const RecordingLayer* layer) {
    std::vector<int> xs;
    for (const Point& p : layer->generated) xs.push_back(p.x);
    return xs;
}
} // namespace

TEST(FoliageSystem, JobsRunNearestFirstAndTenPerFrame) {
    Ground ground;
    RecordingLayer* layer = new RecordingLayer();
    ground.addLayer(layer);
    EXPECT_EQ(layer->getNode()->getParent(), &ground);
    FoliageChunk chunks[16];

    // Centres 5, 49 and 19 away run as 5, 19, 49
    const int first[] = {2, 24, 9};
    for (int i = 0; i < 3; ++i) ground.queueCell(layer, Point(first[i], 0), &chunks[i]);
    EXPECT_TRUE(chunks[0].queued);
    EXPECT_FALSE(ground.isSorted());
    ground.update(vec3(0, 0, 1));
    EXPECT_EQ(generatedX(layer), (std::vector<int>{2, 9, 24}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chunks[i].state, FoliageChunk::GENERATED);
        EXPECT_FALSE(chunks[i].queued);
    }

    // Fourteen jobs: ten now, nearest first; the four farthest stay sorted
    layer->generated.clear();
    for (int i = 0; i < 14; ++i) ground.queueCell(layer, Point(i, 0), &chunks[i]);
    ground.update(vec3(0, 0, 1));
    EXPECT_EQ(generatedX(layer), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(ground.getQueue().size(), 4u);
    EXPECT_TRUE(ground.isSorted());
    // Cancelling a job in the middle moves the last one into its slot and
    // does not sort again
    EXPECT_TRUE(ground.cancelCell(&chunks[12]));
    EXPECT_FALSE(chunks[12].queued);
    EXPECT_TRUE(ground.isSorted());
    EXPECT_TRUE(ground.cancelCell(&chunks[12])); // nothing queued any more
    layer->generated.clear();
    ground.update(vec3(0, 0, 1));
    EXPECT_EQ(generatedX(layer), (std::vector<int>{11, 10, 13}));

    // A job queued after the sort is put in its place by the next update
    layer->generated.clear();
    for (int i = 0; i < 12; ++i) ground.queueCell(layer, Point(20 + i, 0), &chunks[i]);
    ground.update(vec3(0, 0, 1));
    ground.queueCell(layer, Point(-1, 0), &chunks[15]);
    EXPECT_FALSE(ground.isSorted());
    layer->generated.clear();
    ground.update(vec3(0, 0, 1));
    EXPECT_EQ(generatedX(layer), (std::vector<int>{-1, 30, 31}));
}

TEST(FoliageSystem, CellsAroundAPointTheirCornersAndSeeds) {
    Ground ground;
    std::vector<Point> cells;
    EXPECT_EQ(ground.cellsInRange(8, 20, vec3(5, 0, 5), cells), 36u);
    ASSERT_EQ(cells.size(), 36u);
    EXPECT_EQ(cells.front(), Point(-2, -2));
    EXPECT_EQ(cells[1], Point(-2, -1)); // y runs inside x
    EXPECT_EQ(cells.back(), Point(3, 3));
    // Appends
    EXPECT_EQ(ground.cellsInRange(8, 1, vec3(4, 0, 4), cells), 37u);

    vec3 corners[4], up;
    ground.cellCorners(Point(1, -2), corners, up, 8);
    EXPECT_EQ(corners[0], vec3(8, 0, -16));
    EXPECT_EQ(corners[1], vec3(16, 0, -16));
    EXPECT_EQ(corners[2], vec3(8, 0, -8));
    EXPECT_EQ(corners[3], vec3(16, 0, -8));
    EXPECT_EQ(up, vec3(0, 1, 0));

    EXPECT_EQ(ground.cellSeed(Point(1, 2), 8), 61449u);
    EXPECT_EQ(ground.cellSeed(Point(0, 0), 3), 7126u);
    EXPECT_EQ(ground.cellSeed(Point(-1, 0), 3), (uint32_t)(7126 - 54321));

    base::Random r(0);
    EXPECT_EQ(r.next(), 12345u);
    r.seed(0x7fffffff);
    for (int i = 0; i < 1000; ++i) {
        const float f = r.nextFloat();
        ASSERT_TRUE(f >= 0 && f <= 1) << f;
    }
}

TEST(DensityMap, SamplesBilinearlyInsideAndReadsTheNearestEdgeOutside) {
    // 3 x 2 samples, row by row
    const uint8_t data[6] = {0, 51, 102, 153, 204, 255};
    DensityMap map(3, 2, data, 1, true);
    const uint8_t column[3] = {10, 20, 30};
    DensityMap thin(1, 3, column, 1, true); // a single column
    const float nan = std::nanf("");
    const struct {
        const DensityMap* map;
        float u, v, expected;
    } cases[] = {
        {&map, 0, 0, 0},
        {&map, 1, 1, 1},
        {&map, 0.5f, 0, 51 / 255.f},
        {&map, 0.25f, 0.5f, 102 / 255.f},
        {&map, 1, 0, 102 / 255.f},
        {&map, -3, -3, 0},
        {&map, 5, 0.5f, 178.5f / 255},
        {&map, nan, 0, 0},
        {&thin, 0.7f, 0.5f, 20 / 255.f},
        {&thin, -1, 1, 30 / 255.f},
        {&thin, 2, 0, 10 / 255.f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.map->sample(c.u, c.v), c.expected, 1e-4f) << c.u << ", " << c.v;
}

TEST(DensityMap, CopiesWithAStrideOrRefersAndFreesWithTheLastReference) {
    uint8_t source[8] = {10, 99, 20, 99, 30, 99, 40, 99};
    DensityMap* copy = new DensityMap(2, 2, source, 2, true);
    DensityMap* view = new DensityMap(2, 2, source, 2, false);
    EXPECT_TRUE(copy->ownsData());
    EXPECT_FALSE(view->ownsData());
    source[0] = 250;
    EXPECT_NEAR(copy->sample(0, 0), 10 / 255.f, 1e-6f);
    EXPECT_NEAR(view->sample(0, 0), 250 / 255.f, 1e-6f);
    EXPECT_NEAR(copy->sample(0, 1), 30 / 255.f, 2e-4f); // the far edge reads 0.0001 of its neighbour
    EXPECT_NEAR(view->sample(0, 1), 30 / 255.f, 2e-4f);

    // Two holders: the map goes with the second release (the leak checker
    // sees a map or a copy that is never freed)
    copy->addReference();
    copy->addReference();
    copy->release();
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_NEAR(copy->sample(1, 1), 40 / 255.f, 2e-4f);
    copy->release();
    view->addReference();
    view->release();
}

namespace {
// A grass layer in a system without drawing: its update is left out
class BareGrass : public GrassLayer {
public:
    BareGrass(float cellSize, float range) : GrassLayer(cellSize, range) {}
    void update(const vec3&) override {}
};
class BareTrees : public FoliageInstanceLayer {
public:
    BareTrees(float cellSize, float range) : FoliageInstanceLayer(cellSize, range) {}
    void update(const vec3&) override {}
};
} // namespace

TEST(FoliageLayer, CellSizeAndDensityGiveThePlacementsAttempted) {
    Ground ground;
    GrassLayer* grass = new GrassLayer(8, 20);
    grass->setDensity(2);
    GrassLayer* trees = new GrassLayer(16, 80);
    trees->setDensity(0.1f);
    ground.addLayer(grass);
    ground.addLayer(trees);

    std::vector<FoliageLayer::Sample> samples;
    vec3 up;
    EXPECT_EQ(grass->distribute(Point(3, -1), samples, up), 128u);
    EXPECT_EQ(ground.heightCalls, 128);
    EXPECT_EQ(up, vec3(0, 1, 0));
    for (const auto& s : samples) {
        ASSERT_TRUE(s.position.x >= 24 && s.position.x <= 32 && s.position.z >= -8 && s.position.z <= 0);
        ASSERT_EQ(s.normal, vec3(0, 1, 0));
    }

    // 25.6 placements: one more when the cell's first draw is below 0.6
    bool seen25 = false, seen26 = false;
    for (int x = 0; x < 12; ++x) {
        samples.clear();
        ground.heightCalls = 0;
        base::Random first(ground.cellSeed(Point(x, 4), 16));
        const size_t expected = first.nextFloat() < 0.6f ? 26 : 25;
        EXPECT_EQ(trees->distribute(Point(x, 4), samples, up), expected) << x;
        EXPECT_EQ(ground.heightCalls, (int)expected);
        (expected == 26 ? seen26 : seen25) = true;
    }
    EXPECT_TRUE(seen25 && seen26);

    // Below one placement per cell nothing is attempted in most cells
    trees->setDensity(0.001f);
    ground.heightCalls = 0;
    int placed = 0;
    for (int x = 0; x < 20; ++x) placed += (int)trees->distribute(Point(x, 0), samples, up);
    EXPECT_EQ(ground.heightCalls, placed);
    EXPECT_LT(placed, 20);
}

TEST(FoliageLayer, PlacementTestsRejectByHeightSlopeAndDensity) {
    // Height is x / 2: cell (0, 0) of size 8 spans heights 0 to 4; the slope
    // 1 - dot(normal, up) is 1 - 1 / sqrt(1.25), about 0.106, everywhere
    const uint8_t full[1] = {255}, empty[1] = {0}, ramp[4] = {0, 0, 255, 255};
    struct Case {
        const char* name;
        vec2 height, slope;
        const uint8_t* map;
        int mapWidth;
        int minimum, maximum; // samples kept out of 128
        float lowestX;        // no sample below this x
    };
    const Case cases[] = {
        {"no tests", vec2(-1e8f, 1e8f), vec2(-1e8f, 1e8f), nullptr, 0, 128, 128, 0},
        {"height 1 to 2", vec2(1, 2), vec2(-1e8f, 1e8f), nullptr, 0, 16, 48, 2},
        {"an empty height range is no test", vec2(2, 1), vec2(-1e8f, 1e8f), nullptr, 0, 128, 128, 0},
        {"too steep", vec2(-1e8f, 1e8f), vec2(0, 0.1f), nullptr, 0, 0, 0, 0},
        {"steep enough", vec2(-1e8f, 1e8f), vec2(0.1f, 0.2f), nullptr, 0, 128, 128, 0},
        {"full density map", vec2(-1e8f, 1e8f), vec2(-1e8f, 1e8f), full, 1, 128, 128, 0},
        {"empty density map", vec2(-1e8f, 1e8f), vec2(-1e8f, 1e8f), empty, 1, 0, 0, 0},
        // 0 up to a third of the cell, rising to 1 at two thirds
        {"ramp", vec2(-1e8f, 1e8f), vec2(-1e8f, 1e8f), ramp, 4, 30, 80, 8 / 3.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ground ground(0, 0.5f);
        GrassLayer* layer = new GrassLayer(8, 8);
        ground.addLayer(layer);
        layer->setDensity(2);
        layer->setHeightRange(c.height.x, c.height.y);
        layer->setSlopeRange(c.slope.x, c.slope.y);
        if (c.map) {
            layer->setDensityMap(new DensityMap(c.mapWidth, 1, c.map, 1, true));
            layer->setDensityArea(vec2(0, 0), vec2(8, 8));
        }
        std::vector<FoliageLayer::Sample> samples;
        vec3 up;
        const int n = (int)layer->distribute(Point(0, 0), samples, up);
        EXPECT_EQ(n, (int)samples.size());
        EXPECT_GE(n, c.minimum);
        EXPECT_LE(n, c.maximum);
        for (const auto& s : samples) {
            ASSERT_GE(s.position.x, c.lowestX);
            ASSERT_NEAR(s.position.y, s.position.x * 0.5f, 1e-5f); // on the ground
            if (c.height.x <= c.height.y) { ASSERT_TRUE(c.height.inRange(s.position.y)); }
        }
    }
}

TEST(FoliageLayer, ClusteredCellsAndClustersTooSmallToPlaceAnything) {
    Ground ground;
    GrassLayer* layer = new GrassLayer(16, 16);
    ground.addLayer(layer);
    layer->setDensity(1);
    layer->setClustering(1, 0.02f, vec2(2, 3), 0);
    layer->setClusterInnerRadius(vec2(0.5f, 1));
    layer->setClusterNoise(6, 0.5f);
    std::vector<FoliageLayer::Sample> samples, again;
    vec3 up;
    const size_t n = layer->distribute(Point(2, 2), samples, up);
    EXPECT_GT(n, 20u);
    EXPECT_EQ(layer->distribute(Point(2, 2), again, up), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(samples[i].position, again[i].position);
    for (const auto& s : samples)
        ASSERT_TRUE(s.position.x > 32 - 3 && s.position.x < 48 + 3 && s.position.z > 32 - 3 && s.position.z < 48 + 3);

    // A cluster whose area holds less than one placement gives up the whole
    // cell, leaving nothing behind
    layer->setClustering(1, 0.02f, vec2(0.2f, 0.2f), 0);
    layer->setClusterInnerRadius(vec2(0, 0));
    samples.clear();
    EXPECT_EQ(layer->distribute(Point(2, 2), samples, up), 0u);
    EXPECT_TRUE(samples.empty());

    // A cluster's area is outer radius squared times 3.14159265359: one
    // cluster of this density and radius holds 13484 placements, where pi to
    // the last digit would give 13483
    layer->setDensity(0.788f);
    layer->setClustering(1, 1.0f / 256, vec2(73.8025436f, 73.8025436f), 0);
    layer->setClusterNoise(0, 0);
    samples.clear();
    EXPECT_EQ(layer->distribute(Point(2, 2), samples, up), 13484u);
}

TEST(FoliageLayer, CellsComeOutAlikeInlineAndOnWorkers) {
    base::Material material;
    const Point cells[] = {{0, 0}, {3, -2}, {-5, 7}, {1, 1}, {2, 0}, {-1, -1}, {4, 4}, {9, -9}};
    auto setUp = [&](GrassLayer* grass, FoliageInstanceLayer* trees, base::Mesh* mesh) {
        grass->setDensity(2);
        grass->setScaleRange(0.5f, 1.5f);
        grass->setMaterial(&material);
        trees->setDensity(0.1f);
        trees->setScaleRange(0.6f, 2);
        trees->setOrientation(1, vec2(0, 0));
        trees->setMesh(mesh);
        trees->setMaterial(&material);
    };
    base::Mesh mesh;

    // Inline, twice
    Ground inlineGround(0, 0.25f);
    GrassLayer* grass = new GrassLayer(8, 20);
    FoliageInstanceLayer* trees = new FoliageInstanceLayer(16, 80);
    inlineGround.addLayer(grass);
    inlineGround.addLayer(trees);
    setUp(grass, trees, &mesh);
    std::map<std::pair<int, int>, std::string> expected;
    for (const Point& c : cells) {
        for (FoliageLayer* layer : {(FoliageLayer*)grass, (FoliageLayer*)trees}) {
            FoliageGeometry a = layer->generate(c), b = layer->generate(c);
            ASSERT_FALSE(bytes(a).empty());
            EXPECT_EQ(bytes(a), bytes(b));
            expected[{c.x * 2 + (layer == trees), c.y}] = bytes(a);
            layer->freeGeometry(a);
            layer->freeGeometry(b);
        }
    }
    EXPECT_NE(expected[std::make_pair(0, 0)], expected[std::make_pair(2, 1)]);

    // The same cells generated by three workers
    Ground threaded(3, 0.25f);
    BareGrass* wGrass = new BareGrass(8, 20);
    BareTrees* wTrees = new BareTrees(16, 80);
    threaded.addLayer(wGrass);
    threaded.addLayer(wTrees);
    setUp(wGrass, wTrees, &mesh);
    std::vector<std::unique_ptr<FoliageChunk>> chunks;
    for (int round = 0; round < 3; ++round) {
        for (const Point& c : cells) {
            for (FoliageLayer* layer : {(FoliageLayer*)wGrass, (FoliageLayer*)wTrees}) {
                chunks.push_back(std::make_unique<FoliageChunk>());
                threaded.queueCell(layer, c, chunks.back().get());
            }
        }
    }
    threaded.update(vec3(0, 0, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool done = false; !done;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        base::MutexLock lock(threaded.getMutex());
        done = true;
        for (const auto& chunk : chunks) done = done && chunk->state == FoliageChunk::GENERATED;
    }
    size_t i = 0;
    for (int round = 0; round < 3; ++round) {
        for (const Point& c : cells) {
            for (FoliageLayer* layer : {(FoliageLayer*)wGrass, (FoliageLayer*)wTrees}) {
                FoliageChunk& chunk = *chunks[i++];
                EXPECT_FALSE(chunk.queued);
                EXPECT_EQ(bytes(chunk.pending), (expected[{c.x * 2 + (layer == wTrees), c.y}]));
                layer->freeGeometry(chunk.pending);
            }
        }
    }
}

TEST(FoliageInstanceLayer, OrientationModesTurnTheUpAxis) {
    base::Material material;
    base::Mesh mesh;
    const vec3 level(0, 1, 0);
    struct Case {
        int mode;
        vec2 tilt;
        float slope;
        bool followsGround; // the instance's up is the ground normal, else the cell's up
    };
    const Case cases[] = {
        {0, vec2(0, 0), 0.5f, false},    {1, vec2(0, 0), 0.5f, true}, {2, vec2(0, 0), 0, false},
        {2, vec2(0.3f, 0.6f), 0, false}, // level ground: no axis to tilt about
        {3, vec2(0, 0), 0.5f, false},    {3, vec2(1, 1), 0.5f, true}, {7, vec2(0, 0), 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Ground ground(0, c.slope);
        FoliageInstanceLayer* trees = new FoliageInstanceLayer(16, 80);
        ground.addLayer(trees);
        trees->setDensity(0.1f);
        trees->setOrientation(c.mode, c.tilt);
        trees->setMesh(&mesh);
        trees->setMaterial(&material);
        FoliageGeometry g = trees->generate(Point(1, 1));
        ASSERT_GT(g.count, 20u);
        const vec3 normal = vec3(-c.slope, 1, 0).normalised();
        for (size_t k = 0; k < g.count; ++k) {
            const auto* r = static_cast<const FoliageInstanceLayer::Record*>(g.instances->getVertex(k));
            const Quaternion q(r->rot[3], r->rot[0], r->rot[1], r->rot[2]);
            ASSERT_NEAR(q.length(), 1, 1e-5f);
            const vec3 up = q * level;
            const vec3 want = c.followsGround ? normal : level;
            ASSERT_NEAR((up - want).length(), 0, 1e-4f) << k;
            ASSERT_TRUE(r->loc[3] >= 1 && r->loc[3] <= 1.0001f); // default scale range
        }
        trees->freeGeometry(g);
    }
}

TEST(FoliageInstanceLayer, RemovedInstancesLeaveTheOthersAsTheyWere) {
    base::Material material;
    base::Mesh mesh;
    Ground ground(0, 0.2f);
    FoliageInstanceLayer* trees = new BareTrees(16, 80);
    ground.addLayer(trees);
    trees->setDensity(0.1f);
    trees->setScaleRange(0.6f, 2);
    trees->setOrientation(3, vec2(0.2f, 0.8f));
    trees->setMesh(&mesh);
    trees->setMaterial(&material);
    const Point cell(-2, 3);
    using Record = FoliageInstanceLayer::Record;
    auto records = [&](const FoliageGeometry& g) {
        std::vector<std::string> out;
        for (size_t k = 0; k < g.count; ++k) out.emplace_back((const char*)g.instances->getVertex(k), sizeof(Record));
        return out;
    };
    FoliageGeometry whole = trees->generate(cell);
    const std::vector<std::string> all = records(whole);
    ASSERT_GE(all.size(), 10u);

    // Queries over a cell never generated replay its placement exactly
    auto query = [&](bool ungenerated) {
        std::vector<FoliageInstanceLayer::Instance> found, inCell;
        trees->getInstances(found, vec3(-24, 0, 56), 40, ungenerated);
        for (const auto& f : found)
            if (f.cell == cell) inCell.push_back(f);
        return inCell;
    };
    EXPECT_TRUE(query(false).empty());
    std::vector<FoliageInstanceLayer::Instance> found = query(true);
    ASSERT_EQ(found.size(), all.size());
    for (size_t k = 0; k < found.size(); ++k) {
        const Record* r = (const Record*)all[k].data();
        EXPECT_EQ(found[k].index, (int)k);
        EXPECT_EQ(found[k].position, vec3(r->loc[0], r->loc[1], r->loc[2]));
        EXPECT_EQ(found[k].scale, r->loc[3]);
    }

    EXPECT_TRUE(trees->removeInstance(found[3]));
    EXPECT_FALSE(trees->removeInstance(found[3]));
    FoliageGeometry without = trees->generate(cell);
    std::vector<std::string> expected = all;
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(records(without), expected);
    EXPECT_EQ(without.numbers[3], 4);
    std::vector<FoliageInstanceLayer::Instance> after = query(true);
    ASSERT_EQ(after.size(), all.size() - 1);
    EXPECT_EQ(after[3].index, 4);
    EXPECT_EQ(after[3].position, found[4].position);

    EXPECT_EQ(trees->removeInstances(cell, {3, 5, 7}), 2);
    trees->restoreInstance(found[3]);
    EXPECT_FALSE(trees->isRemoved(cell, 3));
    EXPECT_TRUE(trees->isRemoved(cell, 5));
    trees->restoreAll();
    FoliageGeometry back = trees->generate(cell);
    EXPECT_EQ(records(back), all);

    // With every placement removed there is nothing to show
    std::vector<uint16_t> everything;
    for (size_t k = 0; k < all.size(); ++k) everything.push_back((uint16_t)k);
    trees->removeInstances(cell, everything);
    FoliageGeometry none = trees->generate(cell);
    EXPECT_EQ(none.mesh, nullptr);
    EXPECT_EQ(none.instances, nullptr);
    for (FoliageGeometry* g : {&whole, &without, &back, &none}) trees->freeGeometry(*g);
}

TEST(FoliageLayer, GrassBladesStandOnTheirPlacements) {
    base::Material material;
    Ground ground(0, 0);
    GrassLayer* grass = new GrassLayer(8, 20);
    ground.addLayer(grass);
    grass->setDensity(1);
    grass->setBladeSize(0.5f, 2, 1);
    std::vector<FoliageLayer::Sample> samples;
    vec3 up;
    grass->distribute(Point(1, 1), samples, up);
    EXPECT_EQ(grass->generate(Point(1, 1)).mesh, nullptr); // no material yet
    grass->setMaterial(&material);
    FoliageGeometry g = grass->generate(Point(1, 1));
    ASSERT_NE(g.mesh, nullptr);
    EXPECT_EQ(g.instances, nullptr);
    ASSERT_EQ(g.mesh->getVertexCount(), samples.size() * 4);
    ASSERT_EQ(g.mesh->getIndexCount(), samples.size() * 6);
    EXPECT_EQ(g.mesh->getVertexBuffer()->getStride(), 44u);
    EXPECT_FALSE(g.mesh->getVertexBuffer()->isCreated()); // uploaded by the layer's update
    for (size_t i = 0; i < samples.size(); ++i) {
        const vec3 bottomLeft = *g.mesh->getVertex(i * 4), bottomRight = *g.mesh->getVertex(i * 4 + 3);
        const vec3 topLeft = *g.mesh->getVertex(i * 4 + 1);
        // Centred on the placement, half a blade wide, two high, leaning a little
        ASSERT_NEAR(((bottomLeft + bottomRight) * 0.5f - samples[i].position).length(), 0, 1e-4f);
        ASSERT_NEAR((bottomRight - bottomLeft).length(), 0.5f, 1e-4f);
        ASSERT_NEAR(topLeft.y - bottomLeft.y, 2, 1e-4f);
        ASSERT_NEAR((topLeft - bottomLeft - vec3(0, 2, 0)).length(), 0.1f, 1e-4f);
        static const unsigned corners[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) ASSERT_EQ(g.mesh->getIndexBuffer()->getIndex(i * 6 + k), i * 4 + corners[k]);
    }

    // More placements than 16-bit indices can reach are cut off
    grass->setDensity(300);
    FoliageGeometry dense = grass->generate(Point(0, 0));
    ASSERT_NE(dense.mesh, nullptr);
    EXPECT_EQ(dense.mesh->getVertexCount(), GrassLayer::MAX_BLADES * 4);
    unsigned highest = 0;
    for (size_t n = 0; n < dense.mesh->getIndexCount(); ++n)
        highest = std::max(highest, dense.mesh->getIndexBuffer()->getIndex(n));
    EXPECT_EQ(highest, GrassLayer::MAX_BLADES * 4 - 1);
    grass->freeGeometry(g);
    grass->freeGeometry(dense);
}

TEST(CubicCurve, BezierInsideStraightLinesOutside) {
    const base::CubicCurve curve{1, 2, 4, 5, 10, 20};
    const struct {
        float x, expected;
    } cases[] = {
        {10, 1}, {20, 5}, {15, 3}, {5, -0.5f}, {25, 6.5f},
    };
    for (const auto& c : cases) EXPECT_NEAR(curve.evaluate(c.x), c.expected, 1e-5f) << c.x;
    const base::CubicCurve flat{1, 2, 3, 7, 5, 5};
    EXPECT_EQ(flat.evaluate(0), 7);
}

TEST(FoliageLayer, RegeneratingAndLeavingTheRangeLeaveNoStrayJobs) {
    // Without a material every cell is generated empty, so no drawing is needed
    Ground ground;
    GrassLayer* grass = new GrassLayer(8, 20);
    ground.addLayer(grass);
    for (int i = 0; i < 6; ++i) ground.update(vec3(0, 0, 0));
    ASSERT_EQ(grass->getChunks().size(), 36u);
    for (const auto& entry : grass->getChunks()) ASSERT_EQ(entry.second->state, FoliageChunk::SHOWN);

    // Asked twice, each cell is still queued once
    grass->regenerate();
    grass->regenerate();
    grass->regenerateInRange(vec3(0, 0, 0), 4);
    EXPECT_EQ(ground.getQueue().size(), 36u);
    // Far away: every chunk and its job go, and nothing runs on a freed chunk
    ground.update(vec3(1000, 0, 1000));
    EXPECT_EQ(ground.getQueue().size(), 36u); // the new cells
    for (const auto& job : ground.getQueue()) ASSERT_GT(job.cell.x, 100);
    for (int i = 0; i < 6; ++i) ground.update(vec3(1000, 0, 1000));
    EXPECT_TRUE(ground.getQueue().empty());

    // A layer taken out of its system takes its waiting jobs with it
    ground.update(vec3(0, 0, 0));
    EXPECT_FALSE(ground.getQueue().empty());
    ground.removeLayer(grass);
    EXPECT_TRUE(ground.getQueue().empty());
    EXPECT_EQ(ground.getLayerCount(), 0u);
    EXPECT_EQ(grass->getSystem(), nullptr);
    EXPECT_EQ(grass->getNode()->getParent(), nullptr);
    delete grass;
    ground.update(vec3(0, 0, 0));
}

namespace {
// A layer whose generation waits at a gate, to catch workers in the middle of it
class GatedLayer : public FoliageLayer {
public:
    GatedLayer() : FoliageLayer(4, 0) {}
    ~GatedLayer() override { shutdown(); }
    void update(const vec3&) override {}
    FoliageGeometry generate(const Point&) override {
        ++inFlight;
        while (!open) std::this_thread::sleep_for(std::chrono::microseconds(50));
        --inFlight;
        ++done;
        return FoliageGeometry();
    }
    std::atomic<bool> open{false};
    std::atomic<int> inFlight{0}, done{0};
};

// Checks the condition every millisecond, sleeping in between so that the
// workers it waits on have the cores; gives up, saying so, only after a
// minute (several under the sanitizers), long past what a busy machine takes
template<class F> bool waitFor(F&& condition, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience(60000));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            printf("[ waiting  ] gave up after %d s waiting for %s\n", patience(60000) / 1000, what);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(FoliageSystem, WorkersHoldTheirChunksAndLayersUntilDone) {
    Ground ground(2);
    GatedLayer* layer = new GatedLayer();
    ground.addLayer(layer);
    FoliageChunk chunks[8];
    ground.queueCell(layer, Point(0, 0), &chunks[0]);
    ASSERT_TRUE(waitFor([&] { return layer->inFlight == 1; }, "a worker to take the job"));
    {
        base::MutexLock lock(ground.getMutex());
        EXPECT_EQ(chunks[0].state, FoliageChunk::GENERATING);
        EXPECT_FALSE(chunks[0].queued);
    }
    // Being generated: it cannot be cancelled, and nothing changes
    EXPECT_FALSE(ground.cancelCell(&chunks[0]));
    // Queued again meanwhile: still held while the first job runs
    ground.queueCell(layer, Point(0, 0), &chunks[0]);
    ASSERT_TRUE(waitFor([&] { return layer->inFlight == 2; }, "the second worker to take the job queued again"));
    EXPECT_FALSE(ground.cancelCell(&chunks[0]));
    layer->open = true;
    ASSERT_TRUE(waitFor([&] { return layer->done == 2; }, "both jobs to be done"));
    // Free once both workers have stored their results
    ASSERT_TRUE(waitFor([&] { return ground.cancelCell(&chunks[0]); }, "the chunk to be free"));
    {
        base::MutexLock lock(ground.getMutex());
        EXPECT_EQ(chunks[0].state, FoliageChunk::GENERATED);
    }

    // Taken out while workers generate its cells: removeLayer returns only
    // once they are done, so the layer can be deleted at once
    layer->open = false;
    layer->done = 0;
    for (int i = 0; i < 8; ++i) ground.queueCell(layer, Point(i, 0), &chunks[i]);
    ASSERT_TRUE(waitFor([&] { return layer->inFlight == 2; }, "both workers to take a job"));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        layer->open = true;
    });
    ground.removeLayer(layer);
    EXPECT_EQ(layer->inFlight, 0);
    EXPECT_EQ(layer->done, 2);
    opener.join();
    base::MutexLock lock(ground.getMutex());
    EXPECT_TRUE(ground.getQueue().empty());
    delete layer;
}
