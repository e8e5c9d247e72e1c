#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The outliner over the running game: a puzzle block picked in the view is
// selected, then the game deletes it (P rebuilds the pipe puzzle's blocks)
// and restarts (R) while the editor stays open. Nothing may read the freed
// nodes; run under the sanitizers this shows any access. And the outliner's
// window shrunk and grown back by real drags of its size grip, the sash
// between its tree and its details staying where it was in the frames drawn.
#include "building.h"
#include "demo.h"
#include "editor/outliner.h"
#include "editor/properties.h"
#include "editor/sceneeditor.h"
#include "gui/button.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/treeview.h"
#include "netwalk.h"
#include "output.h"
#include "resources/resources.h"
#include "scene/cameras.h"
#include "scene/drawable.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "world/foliage.h"
#include "world/foliagelayer.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"
#include "layoutcheck.h"
#include "screen.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The game's own window size, which the editor's windows are laid out for
const int OUTLINER_GAME_W = 1280, OUTLINER_GAME_H = 1024;

class OutlinerGameGL : public gamewindow::GameWindowTest {
protected:
    OutlinerGameGL() : GameWindowTest(OUTLINER_GAME_W, OUTLINER_GAME_H) {}
    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        resources = editortest::gameResources();
        gui = std::make_unique<gui::Root>(OUTLINER_GAME_W, OUTLINER_GAME_H);
        OutputCapture quiet;
        Demo::randomSeed = 1; // the same world on every run
        auto* demo = new Demo(gui.get());
        demo->addComponent(host = new editor::SceneEditor());
        game->setState(demo);
        moveTo(OUTLINER_GAME_W / 2, OUTLINER_GAME_H / 2);
        step();
        step();
    }
    void TearDown() override {
        OutputCapture quiet;
        GameWindowTest::TearDown();
        gui.reset();
        resources.reset();
    }
    // The game's own state, the demo, updates
    void step() override {
        deliver();
        game->getStateManager()->update();
    }
    Demo* demo() const { return static_cast<Demo*>(game->getStateManager()->getState()); }
    editor::LayoutViewer* viewer() const { return editortest::findTool<editor::LayoutViewer>(host); }
    // F12 opens the editor, the toolbar's first button the outliner
    void openOutliner(editor::LayoutViewer*& outliner) {
        {
            OutputCapture quiet;
            type(XK_F12);
        }
        outliner = viewer();
        ASSERT_NE(outliner, nullptr);
        gui::Button* open = editortest::findInside<gui::Button>(host->getGUI()->getNamedWidget("editor"));
        ASSERT_NE(open, nullptr);
        click(editortest::centre(open));
        ASSERT_TRUE(outliner->isVisible());
    }

    std::unique_ptr<base::Resources> resources;
    std::unique_ptr<gui::Root> gui;
    editor::SceneEditor* host = nullptr;
};

TEST_F(OutlinerGameGL, PuzzleBlocksRebuiltAndGameRestartedUnderTheSelection) {
    NetWalk* pipes = nullptr;
    for (base::world::WorldObjectBase* o : demo()->getLevel()->getObjects())
        if (Building* b = object_cast<Building>(o))
            for (Puzzle* p : b->getPuzzles())
                if (NetWalk* n = dynamic_cast<NetWalk*>(p)) pipes = n;
    ASSERT_NE(pipes, nullptr);
    const vec3 board = pipes->getDerivedTransform().getTranslation();
    demo()->getCamera()->lookAt(board + vec3(0, 0, 1.2f), board, vec3(0, 1, 0));

    editor::LayoutViewer* outliner = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOutliner(outliner));

    // A block under the pointer (the blocks have holes: not the middle), picked in the view
    const Point onBlock(OUTLINER_GAME_W / 2 - 50, OUTLINER_GAME_H / 2 + 50);
    {
        OutputCapture quiet;
        click(onBlock.x, onBlock.y);
    }
    base::SceneNode* block = outliner->getSelectedNode();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->getParent(), pipes) << "a block of the pipe puzzle is selected";
    ASSERT_NE(outliner->getGizmo(), nullptr);
    // The game's own tree and panels, as the user reads them
    step();
    EXPECT_TRUE(layoutcheck::readable(host->getGUI()->getNamedWidget("layout")));

    // P rebuilds every block; the editor keeps running over the game
    {
        OutputCapture quiet;
        type(XK_p);
        for (int i = 0; i < 60; ++i) {
            moveTo(onBlock.x + i % 7, onBlock.y);
            step();
        }
    }
    // The old block is gone. Only a new block made at the very address of
    // the old one (the allocator may reuse it) can still be selected.
    base::SceneNode* kept = outliner->getSelectedNode();
    if (kept) {
        EXPECT_EQ(kept, block);
        EXPECT_TRUE(editor::isNodeInTree(demo()->getScene()->getRoot(), kept));
        EXPECT_EQ(kept->getParent(), pipes);
    } else {
        EXPECT_EQ(outliner->getGizmo(), nullptr);
        EXPECT_EQ(host->getSelectedNode(), nullptr);
    }

    // Select again, then restart the game under it; F12 brings the new world
    {
        OutputCapture quiet;
        click(onBlock.x, onBlock.y);
    }
    ASSERT_NE(outliner->getSelectedNode(), nullptr);
    {
        OutputCapture quiet;
        type(XK_r);
        for (int i = 0; i < 10; ++i) step();
        type(XK_F12);
        for (int i = 0; i < 10; ++i) step();
    }
    ASSERT_TRUE(host->isActive());
    EXPECT_EQ(outliner->getSelectedNode(), nullptr);
    EXPECT_EQ(host->getSceneRoot(), demo()->getScene()->getRoot());
    gui::TreeNode* top = outliner->getTree()->getRootNode();
    bool listsLevel = false;
    for (gui::TreeNode* row : *top)
        if (row->getData(0).get<base::SceneNode*>(nullptr) == demo()->getLevel()) listsLevel = true;
    EXPECT_TRUE(listsLevel) << "the tree lists the new world";
}

// A foliage cell's drawable moved to another render queue in the properties
// panel stays there, and is drawn from there, while the game sorts the rest
// of the foliage into its own queues every step
TEST_F(OutlinerGameGL, ARenderQueueSetForAFoliageCellStands) {
    editor::LayoutViewer* outliner = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOutliner(outliner));

    // A grass cell in sight, in the queue the game sorted it into
    base::FoliageLayer* grass = demo()->getTrees()->getLayer(1);
    ASSERT_NE(grass, nullptr);
    base::Drawable* cell = nullptr;
    for (const auto& [at, chunk] : grass->getChunks())
        if (!cell && chunk->drawable && chunk->drawable->getQueue() == 2) cell = chunk->drawable;
    ASSERT_NE(cell, nullptr) << "no grass cell in sight";

    // Its row, under the layer's, clicked
    outliner->selectNode(grass->getNode());
    step();
    gui::TreeView* tree = outliner->getTree();
    tree->refreshItems();
    gui::TreeNode* row = nullptr;
    std::vector<gui::TreeNode*> stack{tree->getRootNode()};
    while (!stack.empty() && !row) {
        gui::TreeNode* n = stack.back();
        stack.pop_back();
        if (n->getData(0).get<base::Drawable*>(nullptr) == cell) row = n;
        for (gui::TreeNode* c : *n) stack.push_back(c);
    }
    ASSERT_NE(row, nullptr);
    tree->ensureVisible(row);
    step();
    tree->refreshItems();
    ASSERT_NE(row->getItem(), nullptr);
    click(editortest::centre(row->getItem()->getWidget(1u)));
    ASSERT_EQ(outliner->getSelectedDrawable(), cell);

    // Typed into the Render Queue box: a queue the game never gives, and 0,
    // one that it gives trees that cast shadows and that a new cell has
    gui::Spinbox* queue = editortest::findInside<gui::Spinbox>(outliner->getDetails()->findWidget("Drawable"));
    ASSERT_NE(queue, nullptr);
    gui::Widget* text = queue->getTemplateWidget<gui::Widget>("_text");
    ASSERT_NE(text, nullptr);
    const struct {
        unsigned queue;
        std::vector<KeySym> keys;
    } typed[] = {{100, {XK_1, XK_0, XK_0}}, {0, {XK_0}}};
    for (const auto& t : typed) {
        SCOPED_TRACE("queue " + std::to_string(t.queue) + " typed");
        click(editortest::centre(text));
        type(XK_End);
        for (int i = 0; i < 4; ++i) type(XK_BackSpace);
        for (KeySym k : t.keys) type(k);
        type(XK_Return);
        EXPECT_EQ(cell->getQueue(), t.queue);

        // The game sorts its foliage on
        for (int i = 0; i < 10; ++i) step();
        EXPECT_EQ(cell->getQueue(), t.queue) << "the game moved the cell back";
        // The scene hands it to that queue when it fills the queues for a frame
        base::RenderQueue queues;
        demo()->getScene()->collect(&queues, demo()->getCamera());
        const std::vector<base::Drawable*>& drawn = queues.getQueue((uint8_t)t.queue);
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), cell), drawn.end())
            << "the scene puts the cell in another queue";
        // The rest of the grass is still sorted
        int sorted = 0;
        for (const auto& [at, chunk] : grass->getChunks())
            sorted += chunk->drawable && chunk->drawable != cell && chunk->drawable->getQueue() == 2;
        EXPECT_GT(sorted, 0);
    }

    // A cell the layer makes may take the address of one it let go since the
    // last step: it is a new drawable in queue 0, sorted like every new one.
    // Made here in place of a sorted cell's drawable, as the allocator may.
    base::FoliageChunk* renewed = nullptr;
    for (const auto& [at, chunk] : grass->getChunks())
        if (!renewed && chunk->drawable && chunk->drawable != cell && chunk->drawable->getQueue() == 2) renewed = chunk;
    ASSERT_NE(renewed, nullptr);
    base::DrawableMesh* gone = renewed->drawable;
    base::Mesh* mesh = gone->getMesh();
    base::Material* material = gone->getMaterial();
    ASSERT_EQ(gone->getInstanceBuffer(), nullptr) << "a grass cell is a plain mesh";
    gone->~DrawableMesh(); // leaves the layer's node with it
    base::DrawableMesh* made = new (gone) base::DrawableMesh(mesh, material, 0);
    grass->getNode()->addDrawable(made);
    ASSERT_EQ(renewed->drawable, made);
    ASSERT_EQ(made->getQueue(), 0u);
    step();
    EXPECT_EQ(made->getQueue(), 2u) << "a new cell at a known address is left in queue 0";
}

} // namespace

namespace {

// The editor's split panes have sashes 6 px thick, drawn in the panel skin
// with a line at their first and last rows, between panes drawn in the same
// skin
const int SASH = 6;

// The first row of the sash between the tree and the details in a column of
// the frame, from row from: a band of SASH rows whose first and last show
// the panel's line, with the line of the pane above and of the pane below
// against them and none inside; -1 when the column shows no such band
int sashRow(const screen::Frame& f, int x, int from, int to) {
    const auto line = [&](int y) {
        const screen::Frame::Colour c = f.at(x, y);
        return std::abs(c.r - 0x68) <= 8 && std::abs(c.g - 0x76) <= 8 && std::abs(c.b - 0xd7) <= 8;
    };
    for (int y = from + 1; y + SASH < to; ++y) {
        bool inside = false;
        for (int i = 1; i < SASH - 1; ++i) inside = inside || line(y + i);
        if (line(y - 1) && line(y) && !inside && line(y + SASH - 1) && line(y + SASH)) return y;
    }
    return -1;
}

// The Scene Layout window shrunk by its size grip and grown back twelve
// times as a user drags it: pressed on the grip, moved up 16 px at a time,
// a frame each, to 256 px above and back, and let go. After each time the
// window has its height again, and the sash between the tree and the
// details lies where it started, seen in the frame drawn then.
TEST_F(OutlinerGameGL, TheLayoutsSashStaysPutAsTheWindowIsShrunkAndGrownByItsGrip) {
    editor::LayoutViewer* outliner = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOutliner(outliner));
    gui::Widget* window = host->getGUI()->getNamedWidget("layout");
    ASSERT_NE(window, nullptr);
    gui::Widget* outline = window->findWidget("outline");
    gui::Widget* grip = window->findTemplateWidget("_sizebr");
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(grip, nullptr);
    const Rect shown = window->getAbsoluteRect();
    const int x = shown.x + shown.width / 2;
    const auto sash = [&] {
        const screen::Frame f =
            screen::grab(OUTLINER_GAME_W, OUTLINER_GAME_H, [&] { game->getStateManager()->draw(); });
        return sashRow(f, x, shown.y, shown.y + shown.height);
    };
    const int start = sash();
    ASSERT_EQ(start, outline->getAbsoluteRect().bottom())
        << "the frame shows no sash where the tree's frame ends, in column " << x;

    // Each cycle's frame is looked at: the first that shows the sash moved
    // is named as well as where the sash ends
    const int STEPS = 16, STEP = 16, CYCLES = 12;
    int moved = 0, movedTo = start, now = start;
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        const Point from = editortest::centre(grip);
        moveTo(from);
        step();
        button(1, true);
        step();
        int smallest = shown.height;
        for (int i = 1; i <= 2 * STEPS; ++i) {
            moveTo(from.x, from.y - STEP * (i <= STEPS ? i : 2 * STEPS - i));
            step();
            smallest = std::min(smallest, window->getSize().y);
        }
        button(1, false);
        step();
        step();
        ASSERT_EQ(smallest, shown.height - STEPS * STEP) << "the grip did not shrink the window in cycle " << cycle;
        ASSERT_EQ(window->getAbsoluteRect(), shown)
            << "the grip did not give the window its place back in cycle " << cycle;
        now = sash();
        if (!moved && std::abs(now - start) > 1) moved = cycle, movedTo = now;
    }
    EXPECT_EQ(moved, 0) << "after " << CYCLES << " grip cycles the sash lies at row " << now << "; it started at row "
                        << start << ", and cycle " << moved << " moved it to row " << movedTo
                        << (now < 0 || movedTo < 0
                                ? " (-1: the frame shows no sash in column " + std::to_string(x) + ")"
                                : std::string());
}

} // namespace
