// The building without a display: the swept sphere against a box region by
// region, a layout built in code sorted into walls, decoration, doors, their
// open markers, puzzles and items, the key rule that opens doors, and doors
// sliding at their speed.
#include "building.h"
#include "item.h"
#include "model/shapes.h"
#include "output.h"
#include "terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr float EPS = 1e-3f;

void expectNear(const vec3& a, const vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, EPS) << what;
    EXPECT_NEAR(a.y, b.y, EPS) << what;
    EXPECT_NEAR(a.z, b.z, EPS) << what;
}

TEST(MovingSphereBox, EachRegionGivesItsDistanceAndNormal) {
    // With radius 0.5 the box grows to 1.5 on each side. A start at x = -5 therefore meets the min
    // x face after 3.5, and the diagonal start reaches the edge after 4 * sqrt(2) less the radius.
    const BoundingBox box(vec3(-1, -1, -1), vec3(1, 1, 1));
    const float r = 0.5f;
    const float s2 = std::sqrt(2.0f), s3 = std::sqrt(3.0f);
    // Passes the grown box's corner square but stays 0.636 from the edge itself
    const vec3 grazing = vec3(-1.45f, -1.45f, 0) - vec3(1, -1, 0).normalised() * 5;
    struct Case {
        const char* name;
        vec3 origin, dir;
        bool hit;
        float t;
        // Faces and corners give a normal of length 1, while the edge case expects one of length
        // r, here 0.5.
        vec3 normal;
    } cases[] = {
        {"min x face", vec3(-5, 0, 0), vec3(1, 0, 0), true, 3.5f, vec3(-1, 0, 0)},
        {"max y face", vec3(0.3f, 5, -0.2f), vec3(0, -1, 0), true, 3.5f, vec3(0, 1, 0)},
        {"edge", vec3(-5, -5, 0.2f), vec3(1, 1, 0).normalised(), true, 4 * s2 - r, vec3(-r / s2, -r / s2, 0)},
        {"edge region, capsule missed", grazing, vec3(1, -1, 0).normalised(), false, 0, vec3()},
        {"corner", vec3(-5, -5, -5), vec3(1, 1, 1).normalised(), true, 4 * s3 - r, vec3(-1, -1, -1).normalised()},
        {"far corner", vec3(5, 5, 5), vec3(-1, -1, -1).normalised(), true, 4 * s3 - r, vec3(1, 1, 1).normalised()},
        {"beside the box", vec3(-5, 3, 0), vec3(1, 0, 0), false, 0, vec3()},
        {"pointing away", vec3(-5, 0, 0), vec3(-1, 0, 0), false, 0, vec3()},
    };
    for (const Case& c : cases) {
        float t = -7;
        vec3 n;
        const bool hit = intersectMovingSphereBox(c.origin, c.dir, box, r, t, n);
        ASSERT_EQ(hit, c.hit) << c.name;
        if (!hit) continue;
        EXPECT_NEAR(t, c.t, EPS) << c.name;
        expectNear(n, c.normal, c.name);
    }
}

// A puzzle whose solved state the test sets
class TestPuzzle : public Puzzle {
public:
    explicit TestPuzzle(PuzzleKind kind) : kind(kind) {}
    bool isSolved() const override { return done; }
    // done must be set before solved runs, because a door opens only if every puzzle of its key
    // reports itself solved at that moment; in the other order the last puzzle would not count.
    // Calling this again raises solved again.
    void finish() {
        done = true;
        solved(this);
    }
    PuzzleKind kind;
    bool done = false;
};

Puzzle* makeTestPuzzle(PuzzleKind kind) { return new TestPuzzle(kind); }

using Node = base::Model::LayoutNode;

// Builds one layout node below parent and returns it so that further nodes can hang from it. A
// null key leaves the property out, while an empty one stores an empty string, and the tests need
// both. Strings are copied to the heap, so the node does not point at literals.
Node* node(Node* parent, const char* name, unsigned kind, const char* value, const vec3& position,
           const char* key = nullptr, const Quaternion& orientation = Quaternion()) {
    Node* n = new Node();
    n->name = strdup(name);
    n->kind = kind;
    n->value = value ? strdup(value) : nullptr;
    n->position = position;
    n->orientation = orientation;
    if (key) n->properties["key"] = strdup(key);
    parent->addChild(n);
    return n;
}

// Each test gets a fresh model with three box meshes and an empty layout root. A test adds its
// nodes first and then constructs the Building, which sorts the layout in its constructor. Puzzles
// come from the swapped factory, so they are TestPuzzle objects whose solved state the test
// controls.
class BuildingLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is a global, so TearDown has to put the old one back for tests outside this
        // fixture.
        gPuzzleFactory = makeTestPuzzle;
        model.addMesh("walls", base::createBox(vec3(4, 2, 4)));
        model.addMesh("slab", base::createBox(vec3(2, 3, 0.5f)));
        model.addMesh("statue", base::createBox(vec3(1, 1, 1)));
        root = new Node();
        model.setLayout(root);
    }
    void TearDown() override { gPuzzleFactory = saved; }

    TestPuzzle* puzzle(Building& b, size_t i) { return static_cast<TestPuzzle*>(b.getPuzzles().at(i)); }

    Puzzle* (*saved)(PuzzleKind) = gPuzzleFactory;
    // Outlives a Building local to a test body, which points at the meshes in here.
    base::Model model;
    Node* root = nullptr;
};

TEST_F(BuildingLayout, NodesBecomeWallsDecorationDoorsPuzzlesAndItems) {
    const Quaternion turned(0.7071f, 0, 0.7071f, 0);
    node(root, "Pyramid", Node::MESH, "walls", vec3(0, 0, 0));
    Node* statue = node(root, "Statue", Node::MESH, "statue", vec3(1, 0, 0));
    // The door hangs below the statue at x = 1, yet its closed position is expected at x = 0: the
    // node's own position counts, without its parent's. Capitals do not matter for finding a door,
    // as Trapdoor is one too.
    node(statue, "FrontDOOR", Node::MESH, "slab", vec3(0, 0, 5), "gold");
    node(root, "FrontDOOROpen", Node::NONE, nullptr, vec3(0, 3, 5), nullptr, turned);
    // Matching a marker to a door does heed case; otherwise this later node would win over
    // FrontDOOROpen and the door would open to (9, 9, 9).
    node(root, "frontdoorWrongCase", Node::NONE, nullptr, vec3(9, 9, 9));
    node(root, "Trapdoor", Node::MESH, "slab", vec3(0, 0, 0), nullptr, turned);
    node(root, "NetWalk1", Node::NONE, nullptr, vec3(0, 1, 2), "gold");
    node(root, "netwalk", Node::NONE, nullptr, vec3());
    node(root, "LightsOut", Node::NONE, nullptr, vec3(), "");
    node(root, "DiscPuzzleA", Node::NONE, nullptr, vec3());
    // The item takes its name from the node's value, ItemTorch, not from the node's name; a door
    // likewise is named after its mesh, slab.
    node(root, "Torch", Node::INSTANCE, "ItemTorch", vec3(2, 1, 0));
    node(root, "Lamp", Node::LIGHT, nullptr, vec3(1, 1, 1));
    node(root, "Box", Node::SHAPE, "box", vec3(1, 1, 1));

    Building b("test.bm", &model, vec3(), Quaternion());
    EXPECT_STREQ(b.getName(), "test.bm");
    EXPECT_EQ(b.getMainMesh(), model.getMesh("walls"));
    expectNear(b.getMainBounds().max, vec3(2, 1, 2), "main bounds");

    ASSERT_EQ(b.getDoors().size(), 2u) << "FrontDOOR and the turned Trapdoor";
    Door* front = b.getDoors()[0];
    EXPECT_STREQ(front->getName(), "slab");
    EXPECT_STREQ(front->getKey(), "gold");
    expectNear(front->getClosedPosition(), vec3(0, 0, 5), "closed");
    expectNear(front->getOpenPosition(), vec3(0, 3, 5), "marker with the door's own capitals");
    expectNear(front->getBounds().max, vec3(1, 1.5f, 0.25f), "door bounds from its mesh");
    EXPECT_EQ(front->getParent(), &b);
    expectNear(b.getDoors()[1]->getOpenPosition(), vec3(0, 0, 0), "no marker: open where it stands");
    EXPECT_EQ(b.getDoors()[1]->getKey(), nullptr);

    ASSERT_EQ(b.getPuzzles().size(), 3u) << "the lowercase name makes none";
    EXPECT_EQ(puzzle(b, 0)->kind, PuzzleKind::NET_WALK);
    EXPECT_STREQ(puzzle(b, 0)->getKey(), "gold");
    expectNear(puzzle(b, 0)->getPosition(), vec3(0, 1, 2), "puzzle placement");
    EXPECT_EQ(puzzle(b, 1)->kind, PuzzleKind::LIGHTS_OUT);
    EXPECT_EQ(puzzle(b, 1)->getKey(), nullptr) << "an empty key is none";
    EXPECT_EQ(puzzle(b, 2)->kind, PuzzleKind::DISC_PUZZLE);
    EXPECT_EQ(puzzle(b, 2)->getParent(), &b);

    ASSERT_EQ(b.getItems().size(), 1u);
    EXPECT_STREQ(b.getItems()[0]->getName(), "ItemTorch");
    expectNear(b.getItems()[0]->getPosition(), vec3(2, 1, 0), "item placement");
    EXPECT_EQ(b.getItems()[0]->getParent(), nullptr) << "the level adopts items";

    base::SceneNode* part = b.findChild("Statue");
    ASSERT_NE(part, nullptr);
    expectNear(part->getPosition(), vec3(1, 0, 0), "decoration placement");
}

// Every plain node whose name starts with a door's name is an open marker of
// that door, the last one in the tree winning: a door's name that begins
// another door's name takes that door's markers too
TEST_F(BuildingLayout, EveryMarkerStartingWithTheDoorsNameMovesItAndTheLastWins) {
    node(root, "Door1", Node::MESH, "slab", vec3(1, 0, 0));
    node(root, "Door10", Node::MESH, "slab", vec3(10, 0, 0));
    node(root, "Door1Open", Node::NONE, nullptr, vec3(1, 4, 0));
    Node* under = node(root, "Group", Node::NONE, nullptr, vec3());
    node(under, "Door1Up", Node::NONE, nullptr, vec3(1, 5, 0));
    node(root, "Door10Open", Node::NONE, nullptr, vec3(10, 4, 0));
    node(root, "door1Lower", Node::NONE, nullptr, vec3(9, 9, 9));
    Building b("test.bm", &model, vec3(), Quaternion());
    ASSERT_EQ(b.getDoors().size(), 2u);
    // Door1 begins Door1Open, Door1Up and Door10Open, in that tree order, so the marker meant for
    // Door10 is the last to set it. door1Lower comes later still but differs in case.
    expectNear(b.getDoors()[0]->getOpenPosition(), vec3(10, 4, 0), "Door1: the last marker it begins");
    expectNear(b.getDoors()[1]->getOpenPosition(), vec3(10, 4, 0), "Door10");
}

TEST_F(BuildingLayout, DoorsOpenOnlyWhenEveryPuzzleOfTheirKeyIsSolved) {
    node(root, "GoldDoor", Node::MESH, "slab", vec3(0, 0, 1), "gold");
    node(root, "GoldDoorOpen", Node::NONE, nullptr, vec3(0, 3, 1));
    node(root, "PlainDoor", Node::MESH, "slab", vec3(0, 0, 2));
    node(root, "NetWalkA", Node::NONE, nullptr, vec3(), "gold");
    node(root, "LightsOutB", Node::NONE, nullptr, vec3(), "gold");
    node(root, "DiscPuzzleC", Node::NONE, nullptr, vec3());
    Building b("test.bm", &model, vec3(), Quaternion());
    Door* gold = b.getDoors().at(0);
    Door* plain = b.getDoors().at(1);

    puzzle(b, 0)->finish();
    EXPECT_EQ(gold->getState(), Door::CLOSED) << "the second gold puzzle is unsolved";
    puzzle(b, 1)->finish();
    EXPECT_EQ(gold->getState(), Door::OPENING);
    EXPECT_EQ(plain->getState(), Door::CLOSED) << "keyed puzzles leave keyless doors";
    puzzle(b, 2)->finish();
    EXPECT_EQ(plain->getState(), Door::OPENING) << "no key matches no key";

    // It slides at its speed and stops exactly at the marker
    gold->update(1);
    // The way to the marker is 3 long, so the door is still OPENING here only while Door::SPEED
    // stays below 3.
    expectNear(gold->getPosition(), vec3(0, Door::SPEED, 1), "one second");
    EXPECT_EQ(gold->getState(), Door::OPENING);
    gold->update(100);
    expectNear(gold->getPosition(), vec3(0, 3, 1), "arrived");
    EXPECT_EQ(gold->getState(), Door::OPEN);
    EXPECT_FALSE(gold->isActive());
    // This raises solved once more with both gold puzzles solved, so the opening rule meets a door
    // that is already open.
    puzzle(b, 0)->finish();
    EXPECT_EQ(gold->getState(), Door::OPEN) << "an open door stays open";

    // Without a marker the door arrives on its first step, even without time
    plain->update(0);
    EXPECT_EQ(plain->getState(), Door::OPEN);
}

TEST_F(BuildingLayout, TheWallsAndADoorBlockASweptSphere) {
    node(root, "Pyramid", Node::MESH, "walls", vec3(0, 0, 0));
    node(root, "Door", Node::MESH, "slab", vec3(0, 0, 6));
    // Placed below a root, as in the level, so that its transform counts
    base::SceneNode level;
    Building* placed = new Building("test.bm", &model, vec3(0, 0, -10), Quaternion());
    level.addChild(placed);
    Building& b = *placed;
    Ray toWall(vec3(0, 0, 0), vec3(0, 0, -1));
    base::world::RayHit hit = b.intersect(toWall, 0.5f, 100);
    EXPECT_NEAR(hit.distance, 7.5f, EPS) << "wall face at z = -8, less the radius";
    expectNear(hit.normal, vec3(0, 0, 1), "wall normal");
    EXPECT_LT(b.intersect(toWall, 0.5f, 7).distance, 0) << "farther than allowed";
    // The walls answer a hit at the limit itself; a door, like every other
    // object, only one closer than it
    EXPECT_EQ(b.intersect(toWall, 0.5f, hit.distance).distance, hit.distance) << "the limit itself is a hit";
    EXPECT_LT(b.intersect(toWall, 0.5f, std::nextafter(hit.distance, 0.f)).distance, 0);

    // The door stands at z = 6 in the building, which is -4 in the level, nearer to the ray's
    // start than the walls. The building still answered 7.5, so its own intersect leaves doors out
    // and they have to be asked themselves.
    Door* door = b.getDoors().at(0);
    hit = door->intersect(toWall, 0.5f, 100);
    EXPECT_NEAR(hit.distance, 3.25f, EPS) << "door face at z = -3.75, less the radius";
    expectNear(hit.normal, vec3(0, 0, 1), "door normal");
    EXPECT_LT(door->intersect(toWall, 0.5f, 3.25f).distance, 0) << "the limit itself is a miss";
}

TEST_F(BuildingLayout, AModelWithoutLayoutOrNoModelIsReportedAndBuildsNothing) {
    base::Model bare;
    bare.addMesh("walls", base::createBox(vec3(4, 2, 4)));
    struct Case {
        const char* name;
        base::Model* model;
    } cases[] = {{"missing.bm", nullptr}, {"bare.bm", &bare}};
    for (const Case& c : cases) {
        OutputCapture capture;
        Building b(c.name, c.model, vec3(), Quaternion());
        EXPECT_EQ(capture.text(), std::string("Invalid building model ") + c.name + "\n");
        EXPECT_STREQ(b.getName(), c.name);
        EXPECT_EQ(b.getMainMesh(), nullptr) << c.name;
        EXPECT_TRUE(b.getDoors().empty() && b.getPuzzles().empty() && b.getItems().empty()) << c.name;
        EXPECT_EQ(b.getChildCount(), 0u) << c.name;
        // The bare model does hold a walls mesh that this ray would meet after 7.5, so a miss
        // shows that the mesh is not used without a layout.
        EXPECT_LT(b.intersect(Ray(vec3(0, 0, 10), vec3(0, 0, -1)), 0.5f, 100).distance, 0) << "nothing to hit";
    }
}

// The results fit setting bit 0x20 on characters from 0x40 to 0x5f, not just on letters: _ is 0x5f
// and becomes 0x7f, and [ is 0x5b and becomes {, 0x7b. Bytes above 0x7f stay as they are, and a
// null name counts as empty.
TEST(Items, ModelFileNamesLowerTheNameAndAddTheExtension) {
    struct Case {
        const char* name;
        // One expected text is split into two literals because a hex escape takes all the hex
        // digits that follow it, so the 2 would otherwise be read as part of the escape.
        const char* file;
    } cases[] = {
        {"ItemTorch", "itemtorch.bm"},
        {"Item_2", "item\x7f"
                   "2.bm"},
        {"[Torch]", "{torch}.bm"},
        {"", ".bm"},
        {nullptr, ".bm"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9.bm"},
    };
    for (const Case& c : cases) EXPECT_EQ(Item::modelFile(c.name), c.file) << (c.name ? c.name : "(null)");
}

TEST(Items, AStepWithoutTimeKeepsTheItemWhereItIs) {
    Item item("ItemTorch");
    item.setPosition(vec3(3, 500, 4));
    item.setVelocity(vec3(0, 0, 0));
    // With zero time and zero velocity the step has no length and so no direction; dividing by
    // that length would give NaN, which the check below looks for.
    item.update(0);
    const vec3 p = item.getPosition();
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
    expectNear(p, vec3(3, 500, 4), "no time, no movement");
    EXPECT_TRUE(item.isActive()) << "still falling";
}

TEST(Items, AFallingItemRestsExactlyOnTheTerrain) {
    Item item("ItemTorch");
    item.setPosition(vec3(3, 20, 4));
    item.setVelocity(vec3(1, 0, 0));
    // The item drifts along x while it falls, so the height is compared below at the place where
    // it stopped. The count caps the loop at 50 seconds of movement in case it never rests.
    for (int i = 0; i < 1000 && item.isActive(); ++i) item.update(0.05f);
    EXPECT_FALSE(item.isActive());
    const vec3 p = item.getPosition();
    EXPECT_FLOAT_EQ(p.y, terrainHeight(p));
    expectNear(item.getVelocity(), vec3(), "at rest");
}

// A level floor: a horizontal plane at a height, on the building's layer
class Floor : public Object {
public:
    explicit Floor(float height) : m_height(height) { setLayer(0); }
    // The radius is ignored, so an item comes to rest at the floor's own height. Like a door, the
    // floor answers only a hit closer than maxDistance.
    base::world::RayHit intersect(const Ray& ray, float, float maxDistance) override {
        base::world::RayHit hit;
        // A level or rising ray is a miss, which also keeps the division below away from zero.
        if (ray.direction.y >= 0) return hit;
        const float t = (m_height - ray.origin.y) / ray.direction.y;
        if (t >= 0 && t < maxDistance) hit = {t, vec3(0, 1, 0)};
        return hit;
    }

private:
    float m_height;
};

TEST(Items, AnItemRestsOnWhatItHitsUnlessThatLiesBelowTheGround) {
    const vec3 at(3, 0, 4);
    const float ground = terrainHeight(at);
    struct Case {
        const char* what;
        // In the second case the item starts under the ground and 0.02 above the floor. The floor
        // lies in its way, yet it must end on the terrain, at 0.
        float start, floor; // heights above the ground
        float rest;
    } cases[] = {
        {"a floor above the ground", 2.0f, 1.0f, 1.0f},
        {"a floor under the ground", -0.5f, -0.52f, 0.0f},
    };
    for (const Case& c : cases) {
        Level level;
        level.add(new Floor(ground + c.floor));
        auto* item = new Item("ItemTorch");
        item->setPosition(vec3(at.x, ground + c.start, at.z));
        level.add(item);
        // A step without time lets the level take in the added objects before the item gets its
        // velocity; the loop below also watches the pending count.
        level.update(0);
        item->setVelocity(vec3(0, -1, 0));
        for (int i = 0; i < 200 && (item->isActive() || level.getPendingCount()); ++i) level.update(0.05f);
        EXPECT_FALSE(item->isActive()) << c.what;
        EXPECT_NEAR(item->getPosition().y, ground + c.rest, EPS) << c.what;
        expectNear(item->getVelocity(), vec3(), c.what);
    }
}

} // namespace
