// The scene graph without a display: world matrices, update lists, ownership
// of nodes and drawables, and collection into the render queue.
#include "fake_helpers.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using base::Scene;
using base::SceneNode;
using scenetest::FakeDrawable;

namespace {

// A quarter turn in radians, rounded to float. Its cosine is therefore not exactly zero, which is
// one reason why positions below are compared with a tolerance.
const float quarter = 1.5707963f;

// Compares axis by axis with an absolute tolerance, so the default suits coordinates of everyday
// size and not very large ones. A NaN in either point makes its comparison false and so counts as
// a failure. Returning an AssertionResult puts both points into the failure message, where a plain
// bool would only print "false".
testing::AssertionResult nearPoint(const vec3& a, const vec3& b, float eps = 1e-4f) {
    if (fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps && fabsf(a.z - b.z) <= eps)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// Transforming the zero point cancels rotation and scale, which leaves the translation: the place
// of the node in world space.
vec3 origin(const Matrix& m) { return m * vec3(0, 0, 0); }

// Searches the lists of all depths and not just the node's current one, so an entry left behind at
// a former depth is found too. Only addresses are compared; the node is not read.
bool listed(const Scene& scene, const SceneNode* node) {
    for (size_t d = 0; d < scene.getUpdateListCount(); ++d)
        for (const SceneNode* n : scene.getUpdateList(d))
            if (n == node) return true;
    return false;
}

// Counts instead of stopping at the first match, because a node can stand in its list twice. A
// depth without a list counts as zero entries, which keeps the index in range.
size_t entries(const Scene& scene, size_t depth, const SceneNode* node) {
    size_t n = 0;
    if (depth < scene.getUpdateListCount())
        for (const SceneNode* e : scene.getUpdateList(depth)) n += e == node;
    return n;
}

// root -> a (at (10,0,0), turned a quarter about z) -> b (at (1,0,0), scale 2) -> c (at (0,1,0))
struct Chain {
    // The members are initialised in the order of declaration, and each create call needs its
    // parent to exist already: scene, a, b, c must stay in this order.
    Scene scene;
    SceneNode* a = SceneNode::create(scene.getRoot(), "a", nullptr, vec3(10, 0, 0), Quaternion(vec3(0, 0, 1), quarter));
    // The scale of 2 doubles every offset below b but not b's own position in a.
    SceneNode* b = SceneNode::create(a, "b", nullptr, vec3(1, 0, 0), Quaternion(), vec3(2));
    SceneNode* c = SceneNode::create(b, "c", nullptr, vec3(0, 1, 0), Quaternion());
};

// Checks the result of a full update, then that of a change near the top, which has to reach c
// although only a was touched.
TEST(SceneGraph, UpdateComputesEveryLevelOnceParentsFirst) {
    Chain t;
    t.scene.updateTransforms();
    // c's origin (0,1,0) in b is (1,2,0) in a, which the quarter turn takes to (-2,1,0)
    EXPECT_TRUE(nearPoint(origin(t.c->getTransform()), vec3(8, 1, 0)));
    // In numbers: (1,0,0) in c is (1,1,0) in b; doubled and moved by (1,0,0) it is (3,2,0) in a;
    // the quarter turn makes that (-2,3,0), and a's position adds 10 to x, giving (8,3,0).
    EXPECT_TRUE(nearPoint(t.c->getTransform() * vec3(1, 0, 0), vec3(8, 3, 0))); // scaled by b, turned by a

    // The second move finds a dirty and queued already, so it must not add another entry. Just the
    // latest position counts: x becomes 30 - 2 = 28 further down.
    t.a->setPosition(vec3(20, 0, 0));
    t.a->setPosition(vec3(30, 0, 0));
    EXPECT_EQ(entries(t.scene, 1, t.a), 1u);
    EXPECT_EQ(t.scene.getUpdateList(2).size(), 0u); // children are queued only when a is computed
    t.scene.updateTransforms();
    EXPECT_TRUE(nearPoint(origin(t.c->getTransform()), vec3(28, 1, 0)));
    // An update has to leave all three kinds of state agreeing: the dirty flag, the queued flag
    // and the lists themselves. A node still flagged as queued without an entry could be passed
    // over by later changes.
    for (SceneNode* n : {t.scene.getRoot(), t.a, t.b, t.c}) {
        EXPECT_FALSE(n->isDirty()) << n->getName();
        EXPECT_FALSE(n->isQueued()) << n->getName();
        EXPECT_FALSE(listed(t.scene, n)) << n->getName();
    }
}

// Every element of every derived matrix is the parent's matrix times the
// node's local one, through a fan of nodes turned about skew axes, scaled
// unevenly and moved, updated whole and then in part.
TEST(SceneGraph, DerivedMatricesAreParentTimesLocalInEveryElement) {
    Scene scene;
    // Index 0 is the root, so the parent formula below works from the first created node on.
    std::vector<SceneNode*> nodes{scene.getRoot()};
    for (int i = 1; i < 40; ++i) {
        const float f = float(i);
        // Each node gets up to three children: nodes 1 to 3 hang under the root, 4 to 6 under node
        // 1, and node 39 under node 12. Since (i - 1) / 3 is less than i, the parent is always in
        // the vector already. The scale stays positive on all axes, its z falling to 1.22 at i =
        // 39.
        nodes.push_back(SceneNode::create(nodes[(i - 1) / 3], nullptr, nullptr, vec3(f, -0.5f * f, 2 - f),
                                          Quaternion(vec3(1, f, 0.5f).normalised(), 0.3f * f),
                                          vec3(1 + 0.1f * f, 0.5f, 2 - 0.02f * f)));
    }
    scene.getRoot()->setPosition(vec3(0.25f, 3, -1));
    // The first pass checks the complete update. The second checks one in which just the two nodes
    // altered at the end of the first pass, and what hangs below them, need new matrices.
    for (int pass = 0; pass < 2; ++pass) {
        scene.updateTransforms();
        for (size_t i = 0; i < nodes.size(); ++i) {
            SceneNode* n = nodes[i];
            Matrix local;
            n->getLocalTransform(local);
            // The root has no parent, so its world matrix is its local one. For the others the
            // parent's stored matrix is used, which is itself compared in this loop; an error high
            // in the tree is thus reported at its own node first.
            const Matrix expected = n == scene.getRoot() ? local : n->getParent()->getTransform() * local;
            // The tolerance grows with the element: 1e-4 near zero, about 0.1 for an element of
            // 1000. A fixed one would be too strict for the large translations that add up down
            // the tree.
            for (int e = 0; e < 16; ++e)
                ASSERT_NEAR(n->getTransform().m[e], expected.m[e], 1e-4f * (1 + fabsf(expected.m[e])))
                    << "node " << i << " element " << e << " pass " << pass;
        }
        // Node 7 is a child of node 2, so the second update meets a changed node below another
        // changed node and must combine both changes.
        nodes[2]->setOrientation(Quaternion(vec3(0, 1, 0), 1.1f));
        nodes[7]->setScale(vec3(3, 1, 0.5f));
    }
}

// The root is a node like the others here: its own position must enter the product. The chain
// alone puts c at (8,1,0), and the root's 5 on z is added to that.
TEST(SceneGraph, RootTransformAppliesToTheWholeTree) {
    Chain t;
    t.scene.getRoot()->setPosition(vec3(0, 0, 5));
    t.scene.updateTransforms();
    EXPECT_TRUE(nearPoint(origin(t.c->getTransform()), vec3(8, 1, 5)));
}

// Covers the two ways to a world matrix: getDerivedTransform, which works it out at once from the
// ancestors, and getTransform, which reads what was last computed. Mixing them between updates is
// what puts a node into its list more than once.
TEST(SceneGraph, OnDemandEvaluationThenUpdate) {
    Chain t;
    t.scene.updateTransforms();
    t.a->setPosition(vec3(0, 0, 0));
    t.c->setPosition(vec3(0, 2, 0));
    // Through the moved grandparent, before the scene gets to it
    EXPECT_TRUE(nearPoint(origin(t.c->getDerivedTransform()), vec3(-4, 1, 0)));
    // Evaluation clears the dirty flag but leaves the list entry in place. The next setPosition
    // sees a clean node and queues it again, which is how the second entry arises.
    EXPECT_FALSE(t.c->isDirty());
    // Dirty again after the evaluation: the node now stands twice in its list
    t.c->setPosition(vec3(0, 3, 0));
    EXPECT_EQ(entries(t.scene, 3, t.c), 2u);
    // One update has to consume both entries and still end with the latest value: (0,3,0) in b is
    // (1,6,0) in a, and the quarter turn takes that to (-6,1,0).
    t.scene.updateTransforms();
    EXPECT_TRUE(nearPoint(origin(t.c->getTransform()), vec3(-6, 1, 0)));
    EXPECT_FALSE(t.c->isQueued());
    EXPECT_FALSE(listed(t.scene, t.c));

    // Both entries go when a twice-queued node leaves the scene
    t.c->getDerivedTransform();
    // The update above left c clean and unlisted, so this move adds the first entry; evaluating
    // and moving once more adds the second.
    t.c->setPosition(vec3(0, 4, 0));
    t.c->getDerivedTransform();
    t.c->setPosition(vec3(0, 5, 0));
    ASSERT_EQ(entries(t.scene, 3, t.c), 2u);
    // Removing just one of the entries would leave the list pointing at a node that is deleted two
    // lines below.
    t.c->detach();
    EXPECT_FALSE(listed(t.scene, t.c));
    // After detach the scene no longer holds c, so the test has to delete it. The pointer in t
    // dangles from here on and must not be used.
    delete t.c;
}

// Follows a three-node subtree that is built on its own, joins a scene and leaves it again. Scene
// pointer, depth and list entries must change for the descendants as well as for the node that is
// attached.
TEST(SceneGraph, AttachingASubtreeQueuesItInTheScene) {
    Scene scene;
    SceneNode* d = new SceneNode("d");
    SceneNode* e = SceneNode::create(d, "e", nullptr, vec3(0, 1, 0), Quaternion());
    SceneNode* f = SceneNode::create(e, "f", nullptr, vec3(0, 0, 1), Quaternion());
    // Outside a scene a node is only marked dirty
    EXPECT_TRUE(f->isDirty());
    EXPECT_FALSE(f->isQueued());
    EXPECT_EQ(f->getScene(), nullptr);

    SceneNode* holder = SceneNode::create(scene.getRoot(), "holder", nullptr, vec3(5, 0, 0), Quaternion());
    // Moved while still outside any scene: there is no list to enter, so attaching must queue the
    // node later.
    d->setPosition(vec3(1, 0, 0));
    holder->addChild(d);
    const struct {
        SceneNode* node;
        size_t depth;
    } expected[] = {{d, 2}, {e, 3}, {f, 4}};
    for (const auto& x : expected) {
        EXPECT_EQ(x.node->getScene(), &scene) << x.node->getName();
        EXPECT_EQ(x.node->getDepth(), x.depth) << x.node->getName();
        EXPECT_EQ(entries(scene, x.depth, x.node), 1u) << x.node->getName();
    }
    // All four offsets add up, as nothing is turned or scaled: x is 5 + 1, y is 1, z is 1.
    scene.updateTransforms();
    EXPECT_TRUE(nearPoint(origin(f->getTransform()), vec3(6, 1, 1)));

    // Queued again, then detached: no entry may outlive the membership
    f->setPosition(vec3(0, 0, 2));
    e->setPosition(vec3(0, 2, 0));
    // The result tells whether the node was a child. A second removal finds nothing, changes
    // nothing and returns false.
    EXPECT_TRUE(holder->removeChild(d));
    EXPECT_FALSE(holder->removeChild(d));
    for (const auto& x : expected) {
        EXPECT_EQ(x.node->getScene(), nullptr) << x.node->getName();
        EXPECT_FALSE(listed(scene, x.node)) << x.node->getName();
    }
    EXPECT_EQ(d->getParent(), nullptr);
    EXPECT_EQ(d->getDepth(), 0u);
    // With the subtree gone, an entry left in a list would be followed here.
    scene.updateTransforms();
    // removeChild detaches without deleting, so d belongs to the test again.
    delete d;
}

// Sets the two ways of changing parents against each other: addChild keeps the local placement, so
// the node moves in the world, while switchParent keeps the world placement and alters the local
// one.
TEST(SceneGraph, ReparentingMovesTheSubtree) {
    Scene scene;
    SceneNode* left = SceneNode::create(scene.getRoot(), "left", nullptr, vec3(-10, 0, 0), Quaternion());
    SceneNode* right = SceneNode::create(scene.getRoot(), "right", nullptr, vec3(0, 0, 0), Quaternion());
    SceneNode* deep = SceneNode::create(right, "deep", nullptr, vec3(0, 10, 0), Quaternion());
    SceneNode* item = SceneNode::create(left, "item", nullptr, vec3(1, 0, 0), Quaternion());
    SceneNode* child = SceneNode::create(item, "child", nullptr, vec3(0, 0, 1), Quaternion());
    scene.updateTransforms();

    // The node still has a parent, so addChild must first take it out of left. Its local (1,0,0)
    // is kept, and its world position goes from (-9,0,0) to (1,10,0).
    deep->addChild(item);
    EXPECT_EQ(left->getChildCount(), 0u);
    EXPECT_EQ(item->getDepth(), 3u);
    EXPECT_EQ(child->getDepth(), 4u);
    scene.updateTransforms();
    EXPECT_TRUE(nearPoint(origin(child->getTransform()), vec3(1, 10, 1)));

    // switchParent keeps the world placement under a turned and moved parent
    left->setOrientation(Quaternion(vec3(0, 1, 0), quarter));
    // Brings the stored matrices up to date with left's turn before the world placement is read.
    scene.updateTransforms();
    // A copy, since a reference would follow the node's matrix and the comparison below would test
    // it against itself.
    const Matrix before = item->getTransform();
    item->switchParent(left);
    EXPECT_EQ(item->getParent(), left);
    scene.updateTransforms();
    // An affine matrix is fixed by where it takes the origin and the three unit points, so
    // equality at these four covers turn, scale and translation together.
    for (const vec3& p : {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)})
        EXPECT_TRUE(nearPoint(item->getTransform() * p, before * p));
    // The child keeps its local placement, and its parent did not move in the world, so it must
    // not have moved either.
    EXPECT_TRUE(nearPoint(origin(child->getTransform()), vec3(1, 10, 1)));
}

// Removal fills the gap with the last child instead of shifting the rest: a, b, c becomes c, b.
// Child order is therefore not stable, and a forward loop that removes as it goes would skip the
// node moved into the current slot.
TEST(SceneGraph, RemovingAChildMovesTheLastIntoItsPlace) {
    SceneNode parent("parent");
    SceneNode* a = SceneNode::create(&parent, "a", nullptr, vec3(), Quaternion());
    SceneNode* b = SceneNode::create(&parent, "b", nullptr, vec3(), Quaternion());
    SceneNode* c = SceneNode::create(&parent, "c", nullptr, vec3(), Quaternion());
    EXPECT_TRUE(parent.removeChild(a));
    ASSERT_EQ(parent.getChildCount(), 2u);
    EXPECT_EQ(parent.getChild(0), c);
    EXPECT_EQ(parent.getChild(1), b);
    // Index 2 was valid before the removal. Indexes past the end and negative ones give null.
    EXPECT_EQ(parent.getChild(2), nullptr);
    EXPECT_EQ(parent.getChild(-1), nullptr);
    EXPECT_EQ(parent.findChild("b"), b);
    EXPECT_EQ(parent.findChild("a"), nullptr);
    EXPECT_TRUE(c->isDescendantOf(&parent));
    // A node does not count as its own descendant.
    EXPECT_FALSE(parent.isDescendantOf(&parent));
    delete a;
}

// A drawable lent a node's matrix must never be left pointing at it once the
// node is gone, whichever of the two is deleted first.
TEST(SceneGraph, DrawablesOutliveTheirNodeWithTheirOwnMatrix) {
    // Declared outside the block so that it outlives the scene and can be examined after the
    // scene's destructor has run.
    FakeDrawable survivor;
    {
        Scene scene;
        SceneNode* n = SceneNode::create(scene.getRoot(), "n", &survivor, vec3(3, 0, 0), Quaternion());
        scene.updateTransforms();
        // The address is compared, not the values: the drawable borrows the node's matrix and so
        // follows later updates without being told.
        EXPECT_EQ(survivor.getTransform(), &n->getTransform());
        EXPECT_TRUE(nearPoint(origin(*survivor.getTransform()), vec3(3, 0, 0)));
        // Deleted while still in the tree and still holding the drawable, so the node's destructor
        // has to give the drawable its own matrix back.
        delete n;
        // A fatal check, since the next line follows the pointer and it would dangle if the matrix
        // were still the node's.
        ASSERT_FALSE(survivor.hasSharedTransform());
        EXPECT_TRUE(nearPoint(origin(*survivor.getTransform()), vec3(0, 0, 0)));

        // The same through the scene's destructor, two levels down
        SceneNode* m = SceneNode::create(scene.getRoot(), "m", nullptr, vec3(), Quaternion());
        SceneNode::create(m, "leaf", &survivor, vec3(1, 1, 1), Quaternion());
    }
    EXPECT_FALSE(survivor.hasSharedTransform());
    EXPECT_TRUE(nearPoint(origin(*survivor.getTransform()), vec3(0, 0, 0)));

    // The drawable first: the node forgets it
    SceneNode* node = new SceneNode("node");
    FakeDrawable* gone = new FakeDrawable();
    node->addDrawable(gone);
    node->addDrawable(&survivor);
    delete gone;
    // Fatal because the next line reads index 0. The deleted drawable must have taken itself out
    // of the node's list.
    ASSERT_EQ(node->getDrawableCount(), 1u);
    EXPECT_EQ(node->getDrawable(0), &survivor);
    delete node;
    EXPECT_FALSE(survivor.hasSharedTransform());
}

// Removal may take back only the matrix the node lent. A drawable that was pointed at another
// matrix in the meantime must keep that pointer.
TEST(SceneGraph, RemovedDrawableKeepsAMatrixItWasGivenElsewhere) {
    SceneNode node("node");
    Matrix mine;
    mine.setTranslation(vec3(7, 0, 0));
    FakeDrawable lent, own;
    node.addDrawable(&lent);
    node.addDrawable(&own);
    // Replaces the borrowed pointer while the drawable is still in the node's list, so the node
    // can no longer assume that its drawables use its matrix.
    own.setTransform(&mine);
    node.removeDrawable(&lent);
    node.removeDrawable(&own);
    node.removeDrawable(&own); // absent: nothing happens
    EXPECT_FALSE(lent.hasSharedTransform());
    EXPECT_EQ(own.getTransform(), &mine);
    EXPECT_EQ(node.getDrawableCount(), 0u);

    // A drawable that owns its matrix keeps it, values and all, when given none
    lent.getTransform()->setTranslation(vec3(1, 2, 3));
    Matrix* kept = lent.getTransform();
    lent.setTransform(nullptr);
    EXPECT_EQ(lent.getTransform(), kept);
    EXPECT_TRUE(nearPoint(origin(*kept), vec3(1, 2, 3)));
}

// The flag of deleteChildren decides who is responsible for the drawables: true deletes them with
// the nodes, false only lets go of them. The counter shows how many were really deleted.
TEST(SceneGraph, DeleteChildrenWithAndWithoutDrawables) {
    int deleted = 0;
    FakeDrawable* kept = new FakeDrawable("kept", nullptr, &deleted);
    {
        SceneNode top("top");
        top.addDrawable(new FakeDrawable("top", nullptr, &deleted));
        SceneNode* mid =
            SceneNode::create(&top, "mid", new FakeDrawable("mid", nullptr, &deleted), vec3(), Quaternion());
        SceneNode::create(mid, "low", new FakeDrawable("low", nullptr, &deleted), vec3(), Quaternion());
        // Three drawables go: top's own, mid's and low's, the last of them two levels down. The
        // node top itself stays usable.
        top.deleteChildren(true);
        EXPECT_EQ(deleted, 3); // the node's own drawable as well
        EXPECT_EQ(top.getChildCount(), 0u);
        EXPECT_EQ(top.getDrawableCount(), 0u);

        SceneNode* other = SceneNode::create(&top, "other", kept, vec3(), Quaternion());
        (void)other;
        top.deleteChildren(false);
        EXPECT_EQ(deleted, 3);
        // The node that lent its matrix is gone, so the drawable must be back on its own.
        EXPECT_FALSE(kept->hasSharedTransform());
    }
    delete kept;
    EXPECT_EQ(deleted, 4);
}

TEST(SceneGraph, CollectIsBreadthFirstOverVisibleNodes) {
    Scene scene;
    // Declared after the scene and so destroyed before it. Each drawable leaves its node while
    // that node still exists.
    FakeDrawable rootD("rootD"), a1("a1"), a2("a2"), b1("b1"), aa1("aa1"), hidden("hidden"), under("under"),
        wrapped("wrapped");
    // Queue numbers are kept in eight bits: 300 wraps to 300 - 256 = 44.
    a2.setQueue(300);
    wrapped.setQueue(300);
    hidden.setVisible(false);
    scene.getRoot()->addDrawable(&rootD);
    SceneNode* a = SceneNode::create(scene.getRoot(), "a", &a1, vec3(), Quaternion());
    a->addDrawable(&a2);
    a->addDrawable(&hidden);
    SceneNode* b = SceneNode::create(scene.getRoot(), "b", &b1, vec3(), Quaternion());
    SceneNode::create(a, "aa", &aa1, vec3(), Quaternion());
    SceneNode* off = SceneNode::create(b, "off", &under, vec3(), Quaternion());
    SceneNode* offChild = SceneNode::create(off, "offChild", &wrapped, vec3(), Quaternion());
    // Hides the whole branch: off's own drawable and the one on its child, although the child
    // itself stays visible.
    off->setVisible(false);

    base::RenderQueue queue;
    scene.collect(&queue, nullptr, 0, 0); // the range does not limit collection
    // The cast is valid because the test puts only FakeDrawables into the scene. The blank after
    // each name keeps the order readable in one string.
    auto names = [&](uint8_t q) {
        std::string s;
        for (base::Drawable* d : queue.getQueue(q)) s += static_cast<FakeDrawable*>(d)->name + " ";
        return s;
    };
    // Depth first would give "rootD a1 aa1 b1 ". The drawable named hidden is absent although its
    // node is visible.
    EXPECT_EQ(names(0), "rootD a1 b1 aa1 ");
    // wrapped has the same queue number, so its absence shows that a hidden node cuts off its
    // descendants too.
    EXPECT_EQ(names(44), "a2 ");
    // The question is about the ancestors alone: off is hidden itself but still gets true, while
    // its child gets false.
    EXPECT_TRUE(off->areParentsVisible());
    EXPECT_FALSE(offChild->areParentsVisible());

    // Emptied first, or the entries of the earlier collection would remain and spoil the check
    // that nothing is collected.
    queue.clear();
    scene.getRoot()->setVisible(false);
    scene.collect(&queue, nullptr, 0, 255);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int q = 0; q < 256; ++q) EXPECT_TRUE(queue.getQueue((uint8_t)q).empty()) << q;

    // Queue numbers for a subtree, and only for the node itself
    scene.getRoot()->setVisible(true);
    // Without the flag only the drawables of a itself are renumbered. aa1, one level down, keeps
    // queue 0 until the second call descends.
    a->setDrawablesQueue(7, false);
    EXPECT_EQ(aa1.getQueue(), 0u);
    a->setDrawablesQueue(7, true);
    EXPECT_EQ(aa1.getQueue(), 7u);
    EXPECT_EQ(a2.getQueue(), 7u);
}

} // namespace
