// The object world's request queue, its per-frame updates and its ray queries.
#include "scene/drawable.h"
#include "world/worldobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using base::SceneNode;
using namespace base::world;

namespace {

// Runs an object world through its request queue, per-frame updates and ray queries, and checks
// the results. The test object and test world add a line to one shared journal from their
// lifecycle hooks, so comparing the joined text checks the order of hooks as well as their number.
// A typical test queues requests, calls update, takes the journal and then looks at lists, parents
// and flags, because requests on a world show their effect only once they are applied. Ray queries
// are checked against a brute-force scan of the same objects and against a table of forced
// distances.
class TestWorld;
// Null unless a Journal is alive, so hooks and destructors that run outside its lifetime write
// nothing.
std::vector<std::string>* journal = nullptr;
void note(const std::string& s) {
    if (journal) journal->push_back(s);
}

// An object that writes every hook into the journal. As a ray target it is a
// sphere of its own radius around its position.
class Thing : public WorldObject<TestWorld> {
public:
    explicit Thing(const char* name, float size = 1) : label(name), size(size) {}
    ~Thing() override { note("~" + label); }
    void onAddedToWorld() override {
        note(label + ".added");
        // Runs after the note, so whatever the callback causes is journalled behind the "added"
        // line.
        if (onAdded) onAdded(this);
    }
    void onRemovedFromWorld() override { note(label + ".removing"); }
    void update(float dt) override {
        // The step is written in whole milliseconds: 0.25f becomes 250.
        note(label + ".update " + std::to_string((int)(dt * 1000)));
        if (onUpdate) onUpdate(this);
    }
    // Sweeping a sphere of the given radius against this one equals casting a thin ray at a sphere
    // of size + radius. The quadratic has no leading coefficient, so the direction must have
    // length 1. With size 1, radius 0.5 and a ray aimed at the centre from 10 away, r is 1.5, b is
    // -10, c is 97.75 and disc is 2.25, giving t = 10 - 1.5 = 8.5. A miss returns the hit as it
    // was constructed.
    base::world::RayHit intersect(const Ray& ray, float radius, float maxDistance) override {
        base::world::RayHit hit;
        if (forced) {
            // Negated rather than written as a less-than so that a NaN distance, for which every
            // ordered comparison is false, is still reported to the world.
            if (!(forcedDistance >= maxDistance)) hit.distance = forcedDistance;
            return hit;
        }
        const float r = size + radius;
        const vec3 m = ray.origin - getPosition();
        const float b = m.dot(ray.direction), c = m.dot(m) - r * r;
        float t;
        if (c <= 0) {
            t = 0; // starts inside
        } else {
            const float disc = b * b - c;
            // The origin is outside here, so a positive b means the sphere lies behind the ray; a
            // negative disc means the line passes it by.
            if (b > 0 || disc < 0) return hit;
            t = -b - sqrtf(disc);
        }
        if (t >= maxDistance) return hit;
        hit.distance = t;
        // Points from the centre to where the swept sphere's own centre stands at the hit, not to
        // the contact point; both lie on the same line.
        hit.normal = (ray.origin + ray.direction * t - getPosition()).normalised();
        return hit;
    }

    std::string label;
    float size;
    bool forced = false;
    float forcedDistance = 0;
    std::function<void(Thing*)> onAdded, onUpdate;
};

// A world whose own geometry is the ground plane y = 0, when enabled
class TestWorld : public ObjectWorld<Thing> {
public:
    using ObjectWorld<Thing>::ObjectWorld;
    std::string name = "W";
    bool ground = false;
    void onAdded(Thing* t) override { note(name + ".onAdded " + t->label); }
    void onRemoved(Thing* t) override { note(name + ".onRemoved " + t->label); }
    // The swept sphere touches the plane when its centre is at height radius: from y = 10 straight
    // down with radius 2, t = (2 - 10) / -1 = 8. Level and rising rays leave first, which also
    // keeps the division away from zero. An origin already lower than radius gives a negative t
    // and misses, as does a t equal to maxDistance. The result is written only on a hit.
    bool intersectWorld(unsigned, const Ray& ray, RayResult& result, float radius, float maxDistance) override {
        if (!ground || ray.direction.y >= 0) return false;
        const float t = (radius - ray.origin.y) / ray.direction.y;
        if (t < 0 || t >= maxDistance) return false;
        result.hit = true;
        result.distance = t;
        result.normal = vec3(0, 1, 0);
        return true;
    }
};

// Makes its own lines the target of note() for as long as it lives. Use one at a time: a second
// would take over the pointer, and whichever ends first clears it.
struct Journal {
    std::vector<std::string> lines;
    Journal() { journal = &lines; }
    ~Journal() { journal = nullptr; }
    // Joins the lines and empties them, so each call returns only what was noted since the last
    // one, or an empty string.
    std::string take() {
        std::string s;
        for (const std::string& l : lines) s += (s.empty() ? "" : ", ") + l;
        lines.clear();
        return s;
    }
};

bool holds(const std::vector<WorldObjectBase*>& list, const WorldObjectBase* o) {
    for (const WorldObjectBase* x : list)
        if (x == o) return true;
    return false;
}

// Every object of these tests lives below root; the fixture deletes it
// through the root unless a test deleted it earlier.
struct Stage {
    // Member order matters. The world is built with the root's address, and destruction runs
    // backwards: the log goes first and clears the journal pointer, so objects deleted later
    // through the root do not write into a dead vector.
    SceneNode root{"root"};
    TestWorld world{&root, nullptr};
    Journal log;
};

} // namespace

// Each case gets a fresh stage and object, queues its requests and is followed by one update of
// 0.25 s, hence the 250 in the expected hooks.
TEST(ObjectWorld, RequestsRunInQueueOrderAtTheNextUpdate) {
    struct Case {
        const char* name;
        std::function<void(Stage&, Thing*)> requests; // queued before one update
        // Covers only what is journalled after the case's last take(); cases that need the object
        // in the world beforehand run an update of their own and discard its hooks.
        const char* hooks;
        // The active flag belongs to the object and may be true outside a world; membership of the
        // world's active list needs both this and inWorld.
        bool inWorld, active, childOfRoot;
    };
    const Case cases[] = {
        {"add", [](Stage& s, Thing* a) { s.world.add(a); }, "W.onAdded a, a.added", true, false, true},
        {"add twice in one frame",
         [](Stage& s, Thing* a) {
             s.world.add(a);
             s.world.add(a);
         },
         "W.onAdded a, a.added", true, false, true},
        {"add then remove",
         [](Stage& s, Thing* a) {
             s.world.add(a);
             s.world.remove(a);
         },
         "W.onAdded a, a.added, a.removing, W.onRemoved a", false, false, false},
        {"active before adding joins the active list",
         [](Stage& s, Thing* a) {
             a->setActive(true);
             EXPECT_TRUE(a->isActive()); // outside every world it holds at once
             s.world.add(a);
         },
         "W.onAdded a, a.added, a.update 250", true, true, true},
        {"activate and deactivate in one frame: the last call holds",
         [](Stage& s, Thing* a) {
             s.world.add(a);
             // Brings the object into the world first, so that the setActive calls below are
             // queued instead of holding at once.
             s.world.update(0);
             s.log.take();
             a->setActive(true);
             a->setActive(false);
             EXPECT_FALSE(a->isActive()); // nothing changes before the update
         },
         "", true, false, true},
        {"activate, deactivate and activate again",
         [](Stage& s, Thing* a) {
             s.world.add(a);
             s.world.update(0);
             s.log.take();
             a->setActive(true);
             a->setActive(false);
             a->setActive(true);
         },
         "a.update 250", true, true, true},
        {"an activate queued by a hook runs in the same pass",
         [](Stage& s, Thing* a) {
             // This request is made while the queue is being applied. The expected update in the
             // same frame requires the pass to pick up entries appended behind the one it is
             // handling.
             a->onAdded = [](Thing* t) { t->setActive(true); };
             s.world.add(a);
         },
         "W.onAdded a, a.added, a.update 250", true, true, true},
        {"removing keeps the active flag",
         [](Stage& s, Thing* a) {
             a->setActive(true);
             s.world.add(a);
             s.world.update(0);
             s.log.take();
             s.world.remove(a);
         },
         "a.removing, W.onRemoved a", false, true, false},
        {"a removed active object is active again when added back",
         [](Stage& s, Thing* a) {
             a->setActive(true);
             s.world.add(a);
             s.world.remove(a);
             s.world.add(a);
         },
         "W.onAdded a, a.added, a.removing, W.onRemoved a, W.onAdded a, a.added, a.update 250", true, true, true},
        {"remove of an object outside the world is ignored", [](Stage& s, Thing* a) { s.world.remove(a); }, "", false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        Thing* a = new Thing("a");
        c.requests(s, a);
        s.world.update(0.25f);
        EXPECT_EQ(s.log.take(), c.hooks);
        EXPECT_EQ(a->getWorld(), c.inWorld ? &s.world : nullptr);
        EXPECT_EQ(holds(s.world.getObjects(), a), c.inWorld);
        EXPECT_EQ(a->isActive(), c.active);
        EXPECT_EQ(holds(s.world.getActiveObjects(), a), c.inWorld && c.active);
        EXPECT_EQ(a->getParent() == &s.root, c.childOfRoot);
        EXPECT_EQ(s.world.getPendingCount(), 0u);
        // The root deletes only what is still below it, so an object that ended up detached has to
        // be freed here.
        if (!c.childOfRoot) delete a;
    }
}

TEST(ObjectWorld, MovingBetweenWorldsRunsEveryHookOnceInOrder) {
    Stage s;
    SceneNode otherRoot("other");
    TestWorld other(&otherRoot, nullptr);
    other.name = "V";
    Thing* a = new Thing("a");
    a->setActive(true);
    s.world.add(a);
    s.world.update(0);
    s.log.take();

    // No remove is asked of the first world: the second world's update takes the object out of the
    // old one before adding it, and the active flag survives the move, so it is updated in the
    // same frame.
    other.add(a);
    other.update(0.5f);
    EXPECT_EQ(s.log.take(), "a.removing, W.onRemoved a, V.onAdded a, a.added, a.update 500");
    EXPECT_EQ(a->getWorld(), &other);
    EXPECT_EQ(a->getParent(), &otherRoot);
    EXPECT_TRUE(s.world.getObjects().empty());
    EXPECT_TRUE(s.world.getActiveObjects().empty());
    // Shows that the move left no request or active entry behind in the first world.
    s.world.update(0.5f);
    EXPECT_EQ(s.log.take(), "");
    otherRoot.removeChild(a);
    delete a;
}

// The object is a grandchild of the root, so adding must not reparent it. Removing leaves it under
// its group too, unlike an object that the world itself attached to the root, which loses that
// parent.
TEST(ObjectWorld, ObjectsAlreadyBelowTheRootStayWhereTheyAre) {
    Stage s;
    SceneNode* group = new SceneNode("group");
    s.root.addChild(group);
    Thing* a = new Thing("a");
    group->addChild(a);
    s.world.add(a);
    s.world.update(0);
    EXPECT_EQ(a->getParent(), group);
    EXPECT_EQ(a->getWorld(), &s.world);
    s.world.remove(a);
    s.world.update(0);
    EXPECT_EQ(a->getParent(), group);
    EXPECT_EQ(a->getWorld(), nullptr);
}

TEST(ObjectWorld, RemoveAndDeleteDeletesOnceAndLocksOutLaterRequests) {
    Stage s;
    Thing* a = new Thing("a");
    Thing* b = new Thing("b");
    // Its drawables and those of the nodes below it go with it (the leak
    // checker sees any left behind)
    a->addDrawable(new base::DrawableMesh(nullptr, nullptr));
    SceneNode::create(a, "part", new base::DrawableMesh(nullptr, nullptr), vec3(), Quaternion());
    s.world.add(a);
    s.world.add(b);
    s.world.update(0);
    s.log.take();

    // The pending destruction is visible at once, while the deletion itself waits for the update.
    s.world.remove(a, true);
    EXPECT_TRUE(s.world.isDestroyPending(a));
    EXPECT_FALSE(s.world.isDestroyPending(b));
    // None of these may touch the object after it is gone
    s.world.remove(a, true);
    s.world.remove(a);
    a->setActive(true);
    s.world.add(a);
    // The four requests above were all dropped, leaving just the first removal in the queue.
    EXPECT_EQ(s.world.getPendingCount(), 1u);
    s.world.update(0);
    EXPECT_EQ(s.log.take(), "a.removing, W.onRemoved a, ~a");
    EXPECT_FALSE(s.world.isDestroyPending(a));
    ASSERT_EQ(s.world.getObjectCount(), 1u);
    EXPECT_EQ(s.world.getObject(0), b);
    EXPECT_EQ(s.root.getChildCount(), 1u);

    // A destroy request for an object of no world deletes nothing
    Thing* loose = new Thing("loose");
    s.world.remove(loose, true);
    s.world.update(0);
    // An empty journal also proves that no destructor ran, so the object still has to be deleted
    // below.
    EXPECT_EQ(s.log.take(), "");
    delete loose;
}

TEST(ObjectWorld, WithoutARootRequestsWaitUntilOneIsSet) {
    Journal log;
    SceneNode root("root");
    TestWorld world;
    Thing* a = new Thing("a");
    world.add(a);
    // Without a root the call reports that nothing was applied and keeps the request queued.
    EXPECT_FALSE(world.applyPending());
    world.update(0);
    EXPECT_EQ(world.getPendingCount(), 1u);
    EXPECT_EQ(log.take(), "");
    world.setRoot(&root, &log);
    EXPECT_EQ(world.getUserData(), &log);
    EXPECT_TRUE(world.applyPending());
    // The queue was emptied by the call before, so there is nothing left to apply.
    EXPECT_FALSE(world.applyPending());
    EXPECT_EQ(log.take(), "W.onAdded a, a.added");
    EXPECT_EQ(a->getParent(), &root);
}

TEST(ObjectWorld, UpdatesWalkTheActiveListAndQueueTheirChangesForTheNextFrame) {
    Stage s;
    Thing* things[4] = {new Thing("a"), new Thing("b"), new Thing("c"), new Thing("d")};
    for (Thing* t : things) {
        t->setActive(t->label != "d");
        s.world.add(t);
    }
    // b takes a out while the list is walked: a still updates this frame
    things[1]->onUpdate = [&](Thing* self) {
        // This only joins the queue, so the list being walked keeps its entries and c still gets
        // its update after b.
        s.world.remove(things[0]);
        self->onUpdate = nullptr;
    };
    s.world.update(0.1f);
    // Four objects with two add hooks each; they all come before the first update line because
    // requests are applied ahead of the walk.
    s.log.lines.erase(s.log.lines.begin(), s.log.lines.begin() + 8); // the add hooks
    EXPECT_EQ(s.log.take(), "a.update 100, b.update 100, c.update 100");
    // The last active object fills the gap, so the order changes
    s.world.update(0.02f);
    // The active list was a, b, c; c moves into the first slot, giving c, b.
    EXPECT_EQ(s.log.take(), "a.removing, W.onRemoved a, c.update 20, b.update 20");
    things[3]->setActive(true);
    things[2]->setActive(false);
    s.world.update(0.001f);
    // Requests apply in order: d is appended to make c, b, d, then c leaves and d takes its slot,
    // giving d, b.
    EXPECT_EQ(s.log.take(), "d.update 1, b.update 1");
    delete things[0];
}

namespace {
// A brute-force answer: every object tested against the full distance, the
// nearest kept, the earlier one on ties.
struct Expected {
    bool hit = false;
    // Null together with hit set means the world's own geometry was struck.
    const Thing* object = nullptr;
    float distance = 0;
};
Expected bruteForce(TestWorld& world, unsigned mask, const Ray& ray, float radius, float maxDistance) {
    Expected e;
    float best = maxDistance;
    if (world.ground && ray.direction.y < 0) {
        // The ground is tried before the objects, and with the strict comparison below it keeps a
        // tie.
        const float t = (radius - ray.origin.y) / ray.direction.y;
        if (t >= 0 && t < maxDistance) e = {true, nullptr, best = t};
    }
    for (WorldObjectBase* o : world.getObjects()) {
        Thing* t = static_cast<Thing*>(o);
        // The layer is reduced to 0..31 before the shift, so layer 33 tests bit 1; shifting by 32
        // or more would be undefined.
        if (!(mask >> (t->getLayer() & 31) & 1)) continue;
        // The huge limit makes each answer independent of the order of objects and of hits already
        // found.
        const base::world::RayHit h = t->intersect(ray, radius, 1e30f);
        // The first comparison rejects negative distances and NaN alike. The assignment inside the
        // braces lowers the limit along with storing the distance.
        if (h.distance >= 0 && h.distance < best) e = {true, t, best = h.distance};
    }
    return e;
}
} // namespace

TEST(ObjectWorld, RayQueriesMatchABruteForceScanByLayerMask) {
    Stage s;
    // A fixed seed gives the same engine sequence on each run, so a failing index can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-20, 20), unit(-1, 1), size(0.2f, 3);
    for (int i = 0; i < 40; ++i) {
        Thing* t = new Thing("t", size(rng));
        t->setPosition(vec3(coord(rng), coord(rng) * 0.5f + 10, coord(rng)));
        t->setLayer((int)(rng() % 70)); // beyond 31 wraps round
        s.world.add(t);
    }
    s.world.update(0);
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        // Ground, mask, radius and reach follow different divisors of i, so the loop mixes them: i
        // = 0 has ground, all layers, a thick ray and the short reach, while i = 1 has no ground,
        // a random mask, a thin ray and the long reach.
        s.world.ground = i % 3 == 0;
        const Ray ray(vec3(coord(rng), coord(rng) + 10, coord(rng)), vec3(unit(rng), unit(rng), unit(rng)));
        const unsigned mask = i % 5 == 0 ? 0xffffffffu : (unsigned)rng();
        const float radius = i % 2 ? 0 : size(rng);
        const float maxDistance = i % 4 ? 1000.f : 15.f;
        TestWorld::RayResult result;
        const bool hit = s.world.intersect(mask, ray, result, radius, maxDistance);
        const Expected e = bruteForce(s.world, mask, ray, radius, maxDistance);
        ASSERT_EQ(hit, e.hit) << i;
        EXPECT_EQ(result.hit, e.hit) << i;
        EXPECT_EQ(result.object, e.object) << i;
        if (!hit) continue;
        ++hits;
        EXPECT_FLOAT_EQ(result.distance, e.distance) << i;
        // The point where the swept sphere touches the surface
        const vec3 point = ray.origin + ray.direction * result.distance - result.normal * radius;
        EXPECT_NEAR((result.point - point).length(), 0, 1e-4f) << i;
        // At a hit the swept centre is size + radius from the object, and stepping back by radius
        // leaves the object's own size. A sweep that starts inside reports distance 0, where this
        // relation need not hold, so it is skipped.
        if (result.object && radius > 0 && result.distance > 0) {
            EXPECT_NEAR((result.point - result.object->getPosition()).length(), result.object->size, 1e-2f) << i;
        }
    }
    // Guards against the comparisons passing merely because almost nothing was hit.
    EXPECT_GT(hits, 100);
}

// Both objects report the distances given in the table whatever their position, so each case
// isolates how the world filters layers and chooses among the reported hits.
TEST(ObjectWorld, RayEdgeCases) {
    struct Case {
        const char* name;
        int layerA, layerB;
        float distanceA, distanceB; // what each object reports
        unsigned mask;
        bool ground;
        int expected; // 0 none, 1 a, 2 b, 3 the world
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"layer 33 is bit 1", 33, 5, 2, 1, 0x2, false, 1},
        {"mask 0 hits nothing", 0, 0, 2, 1, 0, false, 0},
        {"distance 0 is a hit", 0, 0, 0, -1, 1, false, 1},
        {"-1 is a miss", 0, 0, -1, 3, 1, false, 2},
        {"not a number is a miss", 0, 0, 3, nan, 1, false, 1},
        {"ties go to the earlier object", 0, 0, 4, 4, 1, false, 1},
        {"the nearer object wins", 0, 0, 4, 3, 1, false, 2},
        {"the world's own hit hides objects behind it", 0, 0, 12, 11, 1, true, 3},
        {"objects before the world's hit", 0, 0, 12, 9, 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        s.world.ground = c.ground;
        Thing* a = new Thing("a");
        Thing* b = new Thing("b");
        a->setLayer(c.layerA);
        b->setLayer(c.layerB);
        a->forced = b->forced = true;
        a->forcedDistance = c.distanceA;
        b->forcedDistance = c.distanceB;
        s.world.add(a);
        s.world.add(b);
        s.world.update(0);
        // Straight down from y = 10: the ground is 10 away
        TestWorld::RayResult result;
        // A marker that no hit in the table produces, used to see whether a miss writes to the
        // result.
        result.distance = -7;
        const bool hit = s.world.intersect(c.mask, Ray(vec3(0, 10, 0), vec3(0, -1, 0)), result, 0, 100);
        // Outcomes 0 and 3 both expect a null object; the returned flag tells them apart.
        const Thing* expectedObject = c.expected == 1 ? a : c.expected == 2 ? b : nullptr;
        EXPECT_EQ(hit, c.expected != 0);
        if (c.expected == 3) {
            EXPECT_EQ(result.distance, 10);
            EXPECT_EQ(result.normal, vec3(0, 1, 0));
        }
        if (c.expected == 0) {
            EXPECT_EQ(result.distance, -7); // written only by a hit
        }
        EXPECT_EQ(result.object, expectedObject);
    }
}
