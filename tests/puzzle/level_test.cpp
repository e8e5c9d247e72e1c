// The game's objects without a display: type ids and casts, the puzzle
// interface's defaults, and the level's nearest-hit query over layers.
#include "building.h"
#include "discpuzzle.h"
#include "item.h"
#include "level.h"
#include "lightsout.h"
#include "netwalk.h"
#include "output.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

TEST(ObjectTypes, EachClassAnswersToItsOwnIdAndToObjectOnly) {
    Puzzle puzzle;
    Item item;
    Building building("none.bm", nullptr, vec3(), Quaternion());
    Door door(&building, nullptr, "Door", vec3(), Quaternion(), vec3(), Quaternion());
    Object plain;
    const Object* objects[] = {&puzzle, &item, &door, &building, &plain};
    const uint32_t ids[] = {typeId<Puzzle>(), typeId<Item>(), typeId<Door>(), typeId<Building>(), typeId<Object>()};
    const char* names[] = {"Puzzle", "Item", "Door", "Building", "Object"};

    EXPECT_EQ(std::set<uint32_t>(std::begin(ids), std::end(ids)).size(), 5u) << "ids must be distinct";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(objects[i]->getType(), ids[i]) << names[i];
        EXPECT_STREQ(objects[i]->getTypeName(), names[i]);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(objects[i]->isType(ids[j]), i == j || j == 4) << names[i] << " as " << names[j];
    }

    EXPECT_EQ(object_cast<Puzzle>(&puzzle), &puzzle);
    EXPECT_EQ(object_cast<Puzzle>(&item), nullptr);
    EXPECT_EQ(object_cast<Puzzle>(&door), nullptr);
    EXPECT_EQ(object_cast<Item>(&item), &item);
    EXPECT_EQ(object_cast<Puzzle>(nullptr), nullptr);
}

TEST(ObjectTypes, TheGamesPuzzlesAnswerAsPuzzles) {
    std::unique_ptr<Puzzle> puzzles[3];
    captureOutput([&] {
        puzzles[0] = std::make_unique<NetWalk>();
        puzzles[1] = std::make_unique<LightsOut>();
        puzzles[2] = std::make_unique<DiscPuzzle>("nowhere/discs.bm");
    });
    for (const auto& p : puzzles) {
        const char* name = p->getName();
        EXPECT_EQ(p->getType(), typeId<Puzzle>()) << name;
        EXPECT_STREQ(p->getTypeName(), "Puzzle") << name;
        EXPECT_EQ(object_cast<Puzzle>(p.get()), p.get()) << name;
        EXPECT_EQ(object_cast<Door>(p.get()), nullptr) << name;
        EXPECT_EQ(object_cast<Item>(p.get()), nullptr) << name;
    }
}

TEST(ObjectTypes, APuzzleWithoutRulesIsSolvedAndKeepsItsKey) {
    Puzzle p;
    EXPECT_TRUE(p.isSolved());
    EXPECT_FALSE(p.click(vec3(0, 0, 0)));
    EXPECT_EQ(p.getKey(), nullptr);
    p.setKey("gold");
    EXPECT_STREQ(p.getKey(), "gold");
    p.setKey("");
    ASSERT_NE(p.getKey(), nullptr) << "an empty key is a key";
    EXPECT_STREQ(p.getKey(), "");
    p.setKey(nullptr);
    EXPECT_EQ(p.getKey(), nullptr);
    EXPECT_FALSE(p.solved);
}

// A flat target facing the ray at a fixed distance, on a layer
class Target : public Object {
public:
    Target(float distance, int layer) : m_distance(distance) { setLayer(layer); }
    base::world::RayHit intersect(const Ray&, float, float maxDistance) override {
        base::world::RayHit hit;
        ++asked;
        // A hit counts only when closer than the best so far
        if (m_distance < maxDistance) hit = {m_distance, vec3(0, 0, 1)};
        return hit;
    }
    int asked = 0;

private:
    float m_distance;
};

class LevelQuery : public ::testing::Test {
protected:
    // The level owns its objects through its node; they enter at its update
    Target* add(float distance, int layer, bool active = true) {
        auto* t = new Target(distance, layer);
        t->setActive(active);
        level.add(t);
        return t;
    }
    Level level;
};

TEST_F(LevelQuery, NearestHitHonoursLayerMasksAndPrefersTheEarlierOfEqualHits) {
    Target* wall = add(5, 0);
    Target* item = add(3, 1);
    Target* puzzle = add(2, 2, false);
    Target* twin = add(3, 1);
    level.update(0);
    ASSERT_EQ(level.getObjectCount(), 4u);
    EXPECT_EQ(wall->getParent(), &level) << "objects hang below the level's node";

    struct Case {
        unsigned mask;
        float maxDistance;
        Object* expected;
        float distance;
    } cases[] = {
        {~0u, 100, puzzle, 2}, // all layers, inactive objects included
        {1, 100, wall, 5},     // the camera's mask sees only layer 0
        {2, 100, item, 3},     // the earlier of two equally near items
        {1 | 2, 100, item, 3}, //
        {4, 100, puzzle, 2},   //
        {1, 5, nullptr, 0},    // a hit at the limit is no hit
        {~0u, 1, nullptr, 0},  //
        {8, 100, nullptr, 0},  // no object on layer 3
    };
    for (const Case& c : cases) {
        Level::RayResult r;
        const bool hit = level.intersect(Ray(vec3(0, 0, 0), vec3(0, 0, -1)), c.mask, 0, c.maxDistance, r);
        EXPECT_EQ(hit, c.expected != nullptr) << "mask " << c.mask;
        EXPECT_EQ(r.object, c.expected) << "mask " << c.mask;
        if (hit) { EXPECT_EQ(r.distance, c.distance) << "mask " << c.mask; }
    }
    EXPECT_NE(twin->asked, 0) << "the twin was asked and lost on equal distance";
}

TEST(LevelLife, DeletingTheLevelDeletesItsObjects) {
    // Under the address sanitizer a kept object would show as a leak; here
    // the scene's deletion of the level node must take its children along.
    auto* scene = new base::SceneNode();
    auto* level = new Level();
    level->setName("Level");
    scene->addChild(level);
    level->add(new Target(1, 0));
    level->add(new Target(2, 1));
    level->update(0);
    EXPECT_EQ(level->getChildCount(), 2u);
    delete scene;
}

} // namespace
