/*
 * Exercises the Model container with meshes and nodes built in memory, so no model text is parsed
 * here. Meshes go in through addMesh and are then looked up or removed by index, name or pointer;
 * animation state, extensions and a layout tree are handed over as raw pointers the model has to
 * free. Each test builds its own Model on the stack, and its destructor does the last part of the
 * ownership checks when the scope closes. What a test still wants to look at afterwards therefore
 * needs a reference of its own or has to live outside that scope.
 */
#include "model_helpers.h"
#include "model/animationstate.h"
#include "model/model.h"

#include <cstring>

using namespace base;

namespace {

// Each call makes a new mesh on which the caller holds no reference, so the model it is added to
// becomes its owner.
Mesh* triangleMesh() { return makeMesh({vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {0, 1, 2}); }

// An empty name reads back as null but an empty material reads back as "". Looking up "" must give
// -1 even though mesh 0 has no name.
TEST(Model, EmptyNamesAndMaterialsAreStoredAsNone) {
    Model model;
    EXPECT_EQ(model.addMesh("", triangleMesh(), ""), 0);
    EXPECT_EQ(model.getMeshName(0), nullptr);
    EXPECT_STREQ(model.getMaterial(0), "");
    EXPECT_EQ(model.findMesh(""), -1);
    EXPECT_EQ(model.findMesh(nullptr), -1);

    std::string name = "door";
    EXPECT_EQ(model.addMesh(name.c_str(), triangleMesh(), "wood"), 1);
    name[0] = 'x'; // the model keeps its own copy
    EXPECT_EQ(model.findMesh("door"), 1);
    EXPECT_STREQ(model.getMaterial("door"), "wood");
    EXPECT_STREQ(model.getMaterial("Door"), "");
    EXPECT_STREQ(model.getMaterial(model.getMesh(1)), "wood");
    EXPECT_STREQ(model.getMeshName(model.getMesh(1)), "door");
    // Never added to the model: a lookup by pointer answers as for a mesh with no material and no
    // name.
    Mesh stranger;
    EXPECT_STREQ(model.getMaterial(&stranger), "");
    EXPECT_EQ(model.getMeshName(&stranger), nullptr);

    model.setMaterial("stone");
    EXPECT_STREQ(model.getMaterial(0), "stone");
    model.setMaterial(1, "");
    EXPECT_STREQ(model.getMaterial(1), "");
}

// Names need not be unique. Both meshes are kept and a lookup by name gives the one added first.
TEST(Model, DuplicateNamesFindTheFirst) {
    Model model;
    Mesh* first = triangleMesh();
    model.addMesh("part", first, nullptr);
    model.addMesh("part", triangleMesh(), nullptr);
    EXPECT_EQ(model.getMesh("part"), first);
    EXPECT_EQ(model.getMesh("none"), nullptr);
}

TEST(Model, RemovingMeshesShiftsTheRestAndDropsTheReference) {
    Model model;
    // A new mesh counts no references: ours makes 1 and addMesh makes 2, the count expected below.
    Mesh* kept = triangleMesh();
    kept->addReference(); // ours, so we can watch the model's go
    model.addMesh("a", kept, "m");
    Mesh* b = triangleMesh();
    model.addMesh("b", b, nullptr);
    model.addMesh("c", triangleMesh(), nullptr);
    EXPECT_EQ(kept->getReferenceCount(), 2);

    // Removing index 0 moves b from 1 to 0 and c from 2 to 1, so indices held from before a
    // removal go stale.
    model.removeMesh(0);
    EXPECT_EQ(kept->getReferenceCount(), 1);
    EXPECT_EQ(model.getMeshCount(), 2);
    EXPECT_EQ(model.getMesh(0), b);
    EXPECT_STREQ(model.getMeshName(1), "c");

    // An unknown name and a mesh already removed both change nothing. The pointer to kept is still
    // valid here because of our own reference.
    model.removeMesh("nothing");
    model.removeMesh(kept);
    EXPECT_EQ(model.getMeshCount(), 2);
    model.removeMesh(b);
    model.removeMesh("c");
    EXPECT_EQ(model.getMeshCount(), 0);
    EXPECT_EQ(kept->dropReference(), 0);
}

TEST(Model, AnimationLookupsOutOfRange) {
    Model model;
    EXPECT_EQ(model.getAnimationCount(), 0);
    EXPECT_EQ(model.getAnimation(-1), nullptr);
    EXPECT_EQ(model.getAnimation(0), nullptr);
    EXPECT_EQ(model.getAnimation("walk"), nullptr);
    EXPECT_EQ(model.getSkeleton(), nullptr);
}

// The model owns its animation state: one it replaces is freed at once (the
// leak check of the sanitizer build sees it otherwise), the same one set again
// stays, and the last one goes with the model.
TEST(Model, AnimationStatesAreOwned) {
    Model model;
    AnimationState* first = new AnimationState(nullptr);
    model.setAnimationState(first);
    // Setting the same state again must not free it, or the getSkeleton call below would read
    // freed memory.
    model.setAnimationState(first);
    EXPECT_EQ(model.getAnimationState(), first);
    EXPECT_EQ(first->getSkeleton(), nullptr) << "still alive";
    AnimationState* second = new AnimationState(nullptr);
    model.setAnimationState(second);
    EXPECT_EQ(model.getAnimationState(), second);
    model.setAnimationState(nullptr);
    EXPECT_EQ(model.getAnimationState(), nullptr);
    // Left in place so that the model's destructor has a state to free.
    model.setAnimationState(new AnimationState(nullptr));
}

// getExtension<T> picks by the type number, so 7 and 8 need only differ. The counter belongs to
// the test and is written by the destructor, so it has to outlive the model.
struct Tagged : ModelExtension {
    static int staticType() { return 7; }
    int getType() const override { return staticType(); }
    explicit Tagged(int* deleted) : deleted(deleted) {}
    ~Tagged() override { ++*deleted; }
    int* deleted;
};
struct Other : ModelExtension {
    static int staticType() { return 8; }
    int getType() const override { return staticType(); }
};

TEST(Model, ExtensionsAreFoundByTypeAndDeletedWithTheModel) {
    int deleted = 0;
    {
        Model model;
        auto* first = new Tagged(&deleted);
        auto* second = new Tagged(&deleted);
        model.addExtension(new Other());
        model.addExtension(first);
        model.addExtension(second);
        // The index counts matches of the asked type: Other, added before both, is skipped, so
        // index 0 is first and index 2 is past the end.
        EXPECT_EQ(model.getExtension<Tagged>(), first);
        EXPECT_EQ(model.getExtension<Tagged>(1), second);
        EXPECT_EQ(model.getExtension<Tagged>(2), nullptr);
        EXPECT_NE(model.getExtension<Other>(), nullptr);
    }
    EXPECT_EQ(deleted, 2);
}

// The name is a heap copy because it is handed over with the node. Nested calls build the children
// first, then attach them here.
Model::LayoutNode* node(const char* name, std::initializer_list<Model::LayoutNode*> children = {}) {
    auto* n = new Model::LayoutNode();
    n->name = strdup(name);
    for (auto* c : children) n->addChild(c);
    return n;
}

// The root itself is not visited: its name would otherwise put a lone space in front of the
// result, and a root without children gives an empty string.
std::string walk(Model::LayoutNode* root) {
    std::string order;
    for (Model::LayoutIterator it(root), end = Model::LayoutIterator::end(root); it != end; ++it) {
        order += (*it)->name;
        order += ' ';
    }
    return order;
}

TEST(Model, LayoutIteratorWalksDepthFirst) {
    struct Case {
        const char* name;
        Model::LayoutNode* root;
        const char* order;
    };
    // The deep branch makes the iterator climb from A1a1 through three parents without a sibling
    // before it reaches the end.
    Case cases[] = {
        {"nested", node("", {node("A", {node("A1"), node("A2")}), node("B")}), "A A1 A2 B "},
        {"no children", node(""), ""},
        {"deep last branch", node("", {node("A", {node("A1", {node("A1a", {node("A1a1")})})})}), "A A1 A1a A1a1 "},
        {"leaf between branches", node("", {node("A", {node("A1")}), node("B"), node("C", {node("C1")})}),
         "A A1 B C C1 "},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.root), c.order);
        Model model;
        model.setLayout(c.root); // the model deletes the tree with its properties
        // Added through the test's pointer after the hand-over, so finding it through the model
        // shows that both see the same tree.
        c.root->properties["colour"] = strdup("red");
        EXPECT_STREQ(model.getLayout()->getProperty("colour"), "red");
    }
}

TEST(Model, NewLayoutNodeDefaults) {
    Model::LayoutNode n;
    EXPECT_EQ(n.kind, Model::LayoutNode::NONE);
    EXPECT_EQ(n.orientation, Quaternion(1, 0, 0, 0));
    EXPECT_EQ(n.position, vec3(0, 0, 0));
    EXPECT_EQ(n.scale, vec3(1, 1, 1));
    EXPECT_EQ(n.getProperty("x"), nullptr);
}

} // namespace
