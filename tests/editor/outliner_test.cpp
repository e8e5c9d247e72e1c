// The outliner's rows built from a scene made in code: the filter, the
// validity of rows whose objects left the scene, greyed subtrees and the
// order in which property handlers are asked. No display is needed.
#include "editor/outliner.h"
#include "editor/properties.h"
#include "gui/treeview.h"
#include "scene/drawable.h"
#include "scene/material.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class Plain : public base::Drawable {
public:
    void draw(base::RenderState*) override {}
};

// SceneRoot
//   Level [Drawable]
//     Board
//       Block [Null Mesh]
//       Block [Null Mesh] [Drawable]
//   Lamp
//     (no name) [Drawable]
struct Fixture {
    base::Scene scene;
    Plain sky, flame, tag;
    base::DrawableMesh first{nullptr, nullptr}, second{nullptr, nullptr};
    base::SceneNode *level, *board, *blockA, *blockB, *lamp, *wick;
    Fixture() {
        editor::LayoutViewer::registerBuiltinTypes();
        base::SceneNode* root = scene.getRoot();
        level = base::SceneNode::create(root, "Level", &sky, vec3(), Quaternion());
        board = base::SceneNode::create(level, "Board", nullptr, vec3(), Quaternion());
        blockA = base::SceneNode::create(board, "Block", &first, vec3(), Quaternion());
        blockB = base::SceneNode::create(board, "Block", &second, vec3(), Quaternion());
        blockB->addDrawable(&tag);
        lamp = base::SceneNode::create(root, "Lamp", nullptr, vec3(), Quaternion());
        wick = base::SceneNode::create(lamp, nullptr, &flame, vec3(), Quaternion());
    }
};

std::string rowName(const gui::TreeNode* row) {
    const editor::LayoutViewer::ItemInfo info = editor::LayoutViewer::getItemInfo(row);
    const char* name = "?";
    int icon = -1;
    bool visible = false;
    if (info.drawable && info.drawableType)
        info.drawableType->getInfo(info.drawable, name, icon, visible);
    else if (!info.drawable && info.nodeType)
        info.nodeType->getInfo(info.node, name, icon, visible);
    return std::string(info.drawable ? "[" : "") + name + (info.drawable ? "]" : "");
}

// One row a line, children indented under their parent
void dump(const gui::TreeNode* row, int depth, std::string& out) {
    out += std::string((size_t)depth * 2, ' ') + rowName(row) + "\n";
    for (const gui::TreeNode* child : *row) dump(child, depth + 1, out);
}

std::string build(editor::LayoutViewer& viewer, base::SceneNode* root, const char* filter) {
    gui::TreeNode top;
    viewer.buildTree(&top, root, filter);
    std::string out;
    dump(&top, 0, out);
    return out;
}

TEST(OutlinerTree, FilterListsEveryMatchWithThePathToIt) {
    Fixture f;
    editor::LayoutViewer viewer;
    struct Case {
        const char* filter;
        const char* rows;
    };
    const Case cases[] = {
        {nullptr, "SceneRoot\n  Level\n    [Drawable]\n    Board\n      Block\n        [Null Mesh]\n      Block\n      "
                  "  [Null Mesh]\n"
                  "        [Drawable]\n  Lamp\n    \n      [Drawable]\n"},
        // Only matching drawables get rows; a node leads to them even when its own does not match
        {"Mesh", "SceneRoot\n  Level\n    Board\n      Block\n        [Null Mesh]\n      Block\n        [Null Mesh]\n"},
        // A node that matches by name shows none of its drawables that do not
        {"Block", "SceneRoot\n  Level\n    Board\n      Block\n      Block\n"},
        // Reached through an unnamed node, and not through a node whose own drawable misses
        {"Drawable", "SceneRoot\n  Level\n    [Drawable]\n    Board\n      Block\n        [Drawable]\n  Lamp\n    \n   "
                     "   [Drawable]\n"},
        {"mesh", "SceneRoot\n"},
        {"", "SceneRoot\n  Level\n    [Drawable]\n    Board\n      Block\n        [Null Mesh]\n      Block\n        "
             "[Null Mesh]\n"
             "        [Drawable]\n  Lamp\n    \n      [Drawable]\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(build(viewer, f.scene.getRoot(), c.filter), c.rows) << c.filter;
}

TEST(OutlinerTree, RowsOfObjectsThatLeftTheSceneAreInvalidAndHiddenNodesGreyTheirSubtree) {
    Fixture f;
    editor::LayoutViewer viewer;
    gui::TreeNode top;
    viewer.buildTree(&top, f.scene.getRoot(), nullptr);
    gui::TreeNode* level = top.getChild(0);
    gui::TreeNode* board = level->getChild(1);
    gui::TreeNode* blockB = board->getChild(1);
    gui::TreeNode* tag = blockB->getChild(1);
    gui::TreeNode* lamp = top.getChild(1);
    ASSERT_EQ(rowName(tag), "[Drawable]");

    // A hidden node keeps its own box white and greys everything under it
    f.board->setVisible(false);
    struct Shown {
        const gui::TreeNode* row;
        bool shown;
    };
    for (const Shown s : {Shown{&top, true}, Shown{level, true}, Shown{board, true}, Shown{blockB, false},
                          Shown{tag, false}, Shown{lamp, true}})
        EXPECT_EQ(editor::LayoutViewer::isItemShown(s.row), s.shown) << rowName(s.row);
    f.board->setVisible(true);

    // The game deletes the board's blocks: their rows (and rows under them) are
    // recognised as stale by comparing pointers alone, never reading the freed nodes
    f.blockB->removeDrawable(&f.tag);
    EXPECT_FALSE(editor::LayoutViewer::isItemValid(tag)) << "a drawable taken off its node";
    f.board->deleteChildren(false);
    for (const gui::TreeNode* row : {board->getChild(0), blockB, board->getChild(0)->getChild(0), tag})
        EXPECT_FALSE(editor::LayoutViewer::isItemValid(row));
    for (const gui::TreeNode* row : {&top, level, board, lamp, lamp->getChild(0)->getChild(0)})
        EXPECT_TRUE(editor::LayoutViewer::isItemValid(row)) << rowName(row);
    // Under a row that is no longer valid the greying is not decided by it
    EXPECT_TRUE(editor::LayoutViewer::isItemShown(blockB));

    // Pointer-only searches for the selection
    EXPECT_TRUE(editor::isNodeInTree(f.scene.getRoot(), f.wick));
    EXPECT_TRUE(editor::isDrawableInTree(f.scene.getRoot(), &f.flame));
    EXPECT_FALSE(editor::isNodeInTree(f.scene.getRoot(), f.blockA));
    EXPECT_FALSE(editor::isDrawableInTree(f.scene.getRoot(), &f.first));
}

class Named : public editor::DrawableType {
public:
    bool handles(base::Drawable* d) override { return dynamic_cast<Plain*>(d); }
    void getInfo(base::Drawable*, const char*& name, int& icon, bool& visible) override {
        name = "Custom";
        icon = 4;
        visible = true;
    }
};

TEST(OutlinerHandlers, HandlerAddedLaterIsAskedFirstAndNamesFollowTheDrawable) {
    Fixture f;
    struct Case {
        base::Drawable* drawable;
        const char* before;
        const char* after;
    };
    const Case cases[] = {{&f.sky, "Drawable", "Custom"}, {&f.first, "Null Mesh", "Null Mesh"}};
    auto name = [](base::Drawable* d) {
        const char* n = nullptr;
        int icon = -1;
        bool visible = false;
        editor::LayoutViewer::findDrawableType(d)->getInfo(d, n, icon, visible);
        return std::string(n);
    };
    for (const Case& c : cases) EXPECT_EQ(name(c.drawable), c.before);
    auto& list = editor::getDrawableTypes();
    const size_t count = list.size();
    editor::LayoutViewer::addDrawableType(new Named());
    for (const Case& c : cases) EXPECT_EQ(name(c.drawable), c.after);
    list.erase(list.begin());
    ASSERT_EQ(list.size(), count);

    // Without a resource registry nothing is found by name
    base::Material material;
    EXPECT_STREQ(editor::materialName(nullptr), "None");
    EXPECT_STREQ(editor::materialName(&material), "Unknown");
}

} // namespace
