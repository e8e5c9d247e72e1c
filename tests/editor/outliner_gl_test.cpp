#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The scene outliner in the editor host over a scene built in code, on a real
// window driven by real X events: the tree follows the scene, the filter and
// the visibility boxes work, property boxes and the gizmo move nodes, a click
// in the view selects, and nodes the game deletes leave nothing dangling.
#include "editor/gizmo.h"
#include "editor/outliner.h"
#include "editor/properties.h"
#include "editor/sceneeditor.h"
#include "gui/button.h"
#include "gui/font.h"
#include "gui/skin.h"
#include "gui/label.h"
#include "gui/root.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/treeview.h"
#include "model/mesh.h"
#include "model/shapes.h"
#include "output.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"
#include "gltest.h"
#include "layoutcheck.h"
#include "screen.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tall enough for the whole outliner window, which hangs from the top right
const int OUTLINER_W = 800, OUTLINER_H = 780;

const char* const solidVertex = "#version 330\n"
                                "in vec3 vertex;\n"
                                "uniform mat4 transform;\n"
                                "void main() { gl_Position = transform * vec4(vertex, 1.0); }\n";
const char* const solidFragment = "#version 330\n"
                                  "out vec4 buf0;\n"
                                  "void main() { buf0 = vec4(1.0); }\n";

class OutlinerGL : public editortest::EditorWindowTest {
protected:
    OutlinerGL() : EditorWindowTest(OUTLINER_W, OUTLINER_H) {}
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        buildScene();
        state.addComponent(host = new editor::SceneEditor());
        state.addComponent(probe = new gamewindow::InputProbe());
        host->setScene(scene.get(), &camera);
        moveTo(10, OUTLINER_H - 10);
        step();
        {
            OutputCapture quiet;
            type(XK_F12);
        }
        ASSERT_FALSE(host->getComponents().empty());
        viewer = dynamic_cast<editor::LayoutViewer*>(host->getComponents().front());
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(viewer->getTree(), nullptr);
        // The toolbar's first button is the outliner's
        gui::Widget* toolbar = host->getGUI()->getNamedWidget("editor");
        ASSERT_NE(toolbar, nullptr);
        gui::Button* open = nullptr;
        for (gui::Widget* w : *toolbar)
            if (!open) open = gui::Widget::cast<gui::Button>(w);
        ASSERT_NE(open, nullptr);
        click(open);
        ASSERT_TRUE(viewer->isVisible());
    }
    void TearDown() override {
        if (probe) state.removeComponent(probe);
        closeHost();
        scene.reset();
        drawables.clear();
        material.reset();
        program.reset();
        cube.reset();
        EditorWindowTest::TearDown();
    }

    // Board (0, 0, 0) holding Left (-4, 0, 0) and Right (-1, 0, 0), one box
    // each; Pair (-2.5, 3, 0) with two boxes. Seen from z = 10, all of it
    // lies left of the outliner window.
    void buildScene() {
        program.reset(base::Shader::create(solidVertex, solidFragment));
        ASSERT_TRUE(program->isLinked());
        material = std::make_unique<base::Material>();
        base::Pass* p = material->addPass();
        p->setShader(program.get());
        p->getVariables().setAuto("transform", base::AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
        ASSERT_NE(p->compile(), base::Pass::FAILED);
        cube.reset(base::createBox(vec3(1)));
        scene = std::make_unique<base::Scene>();
        board = base::SceneNode::create(scene->getRoot(), "Board", nullptr, vec3(), Quaternion());
        left = base::SceneNode::create(board, "Left", make(), vec3(-4, 0, 0), Quaternion());
        right = base::SceneNode::create(board, "Right", make(), vec3(-1, 0, 0), Quaternion());
        pair = base::SceneNode::create(scene->getRoot(), "Pair", make(), vec3(-2.5f, 3, 0), Quaternion());
        pair->addDrawable(make());
        scene->updateTransforms();
        camera = base::Camera(60.f, (float)OUTLINER_W / OUTLINER_H, 0.1f, 100.f);
        camera.lookAt(vec3(0, 0, 10), vec3(0, 0, 0), vec3(0, 1, 0));
    }
    base::DrawableMesh* make() {
        drawables.push_back(std::make_unique<base::DrawableMesh>(cube.get(), material.get()));
        return drawables.back().get();
    }

    // The scene's transforms follow the game before the components update
    void step() override {
        deliver();
        scene->updateTransforms();
        state.updateComponents();
    }
    // A world point in window pixels, y from the top
    Point onScreen(const vec3& world) const {
        const vec3 p = camera.project(world, Point(OUTLINER_W, OUTLINER_H));
        return Point((int)lroundf(p.x), OUTLINER_H - (int)lroundf(p.y));
    }

    // The rows on screen, in order, as "name" with a leading '-' for a
    // collapsed row that has children
    std::vector<std::string> shownRows() {
        gui::TreeView* tree = viewer->getTree();
        tree->refreshItems();
        std::vector<std::string> rows;
        std::vector<gui::TreeNode*> stack{tree->getRootNode()};
        while (!stack.empty()) {
            gui::TreeNode* row = stack.back();
            stack.pop_back();
            if (gui::Widget* item = row->getItem()) {
                auto* label = gui::Widget::cast<gui::Label>(item->getWidget(1u));
                std::string name = label ? label->getCaption() : "?";
                if (row->size() && !row->isExpanded()) name = "-" + name;
                rows.push_back(name);
            }
            if (row->isExpanded())
                for (int i = row->size() - 1; i >= 0; --i) stack.push_back(row->getChild(i));
        }
        return rows;
    }
    gui::TreeNode* rowOf(const void* object) {
        std::vector<gui::TreeNode*> stack{viewer->getTree()->getRootNode()};
        while (!stack.empty()) {
            gui::TreeNode* row = stack.back();
            stack.pop_back();
            const gui::Any& v = row->getData(0);
            if (v.get<base::SceneNode*>(nullptr) == object || v.get<base::Drawable*>(nullptr) == object) return row;
            for (gui::TreeNode* c : *row) stack.push_back(c);
        }
        return nullptr;
    }
    gui::Widget* rowPart(const void* object, unsigned part) {
        gui::TreeNode* row = rowOf(object);
        viewer->getTree()->refreshItems();
        return row && row->getItem() ? row->getItem()->getWidget(part) : nullptr;
    }
    gui::SpinboxFloat* box(const char* name) {
        return gui::Widget::cast<gui::SpinboxFloat>(viewer->getDetails()->findWidget(name));
    }

    editor::LayoutViewer* viewer = nullptr;
    gamewindow::InputProbe* probe = nullptr; // added after the host: updates after it

    base::OwningShader program;
    std::unique_ptr<base::Material> material;
    std::unique_ptr<base::Mesh, editortest::MeshDeleter> cube;
    std::vector<std::unique_ptr<base::DrawableMesh>> drawables;
    std::unique_ptr<base::Scene> scene;
    base::Camera camera;
    base::SceneNode *board = nullptr, *left = nullptr, *right = nullptr, *pair = nullptr;
};

using RowNames = std::vector<std::string>;

TEST_F(OutlinerGL, TreeFollowsTheSceneThroughFilterCollapseAndRebuild) {
    EXPECT_EQ(shownRows(), (RowNames{"SceneRoot", "Board", "Left", "Mesh", "Right", "Mesh", "Pair", "Mesh", "Mesh"}));

    // Typed into the filter box: only the path to the matching node
    auto* filter = viewer->getWindow()->getWidget<gui::Textbox>("filter");
    auto* clear = viewer->getWindow()->getWidget<gui::Button>("clearfilter");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled());
    click(filter);
    for (KeySym k : {XK_i, XK_g, XK_h}) type(k);
    EXPECT_STREQ(filter->getText(), "igh");
    EXPECT_EQ(shownRows(), (RowNames{"SceneRoot", "Board", "Right"}));
    EXPECT_TRUE(clear->isEnabled());
    // The clear button beside the box: 14 x 14 with a small "<", which is
    // drawn on screen inside the button
    const Rect box = clear->getAbsoluteRect();
    EXPECT_EQ(box.width, 14);
    EXPECT_EQ(box.height, 14);
    EXPECT_STREQ(clear->getCaption(), "<");
    EXPECT_EQ(clear->getEffectiveFontSize(), 7);
    const Rect field = filter->getAbsoluteRect();
    EXPECT_LE(field.x + field.width, box.x) << "the filter box runs under the clear button";
    // Both as the layout places them in their frame: the box fills the row to
    // 4 px before the button
    auto inFrame = [](const gui::Widget* w) {
        const Rect& r = w->getRect();
        return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
               std::to_string(r.height);
    };
    EXPECT_EQ(inFrame(filter), "2 2 244 20") << "the filter box's place in its frame";
    EXPECT_EQ(inFrame(clear), "250 5 14 14") << "the clear button's place in its frame";
    EXPECT_TRUE(layoutcheck::readable(clear));
    const auto drawn = [&](const char* shot) {
        return screen::grab(
            OUTLINER_W, OUTLINER_H, [&] { state.drawComponents(); }, shot);
    };
    const screen::Frame shown = drawn("editor-outliner-filter.png");
    clear->setCaption("");
    const screen::Frame bare = drawn(nullptr);
    clear->setCaption("<");
    int ink = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            const screen::Frame::Colour a = shown.at(x, y), b = bare.at(x, y);
            ink += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) >= 60;
        }
    EXPECT_GE(ink, 4) << "the clear button's \"<\" shows " << ink << " pixels in " << box.x << "," << box.y << " 14x14";
    click(clear);
    EXPECT_STREQ(filter->getText(), "");
    EXPECT_FALSE(clear->isEnabled());

    // A collapsed row stays collapsed when the scene grows, new rows come
    // expanded, and the selected row stays selected
    rowOf(board)->expand(false);
    click(rowPart(pair, 1));
    ASSERT_EQ(viewer->getSelectedNode(), pair);
    auto* lamp = base::SceneNode::create(scene->getRoot(), "Lamp", make(), vec3(3, 3, 0), Quaternion());
    (void)lamp;
    step();
    EXPECT_EQ(shownRows(), (RowNames{"SceneRoot", "-Board", "Pair", "Mesh", "Mesh", "Lamp", "Mesh"}));
    ASSERT_NE(viewer->getTree()->getSelectedNode(), nullptr);
    EXPECT_EQ(viewer->getTree()->getSelectedNode()->getData(0).get<base::SceneNode*>(nullptr), pair);
    EXPECT_EQ(viewer->getSelectedNode(), pair);
    EXPECT_EQ(host->getSelectedNode(), pair);
}

TEST_F(OutlinerGL, VisibilityBoxHidesTheNodeAndGreysItsSubtree) {
    auto colourOf = [&](const void* object) {
        auto* check = gui::Widget::cast<gui::Checkbox>(rowPart(object, 2));
        return check && check->getImage() ? check->getImage()->getColour() & 0xffffff : -1;
    };
    auto* check = gui::Widget::cast<gui::Checkbox>(rowPart(board, 2));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    click(check);
    EXPECT_FALSE(board->isVisible());
    EXPECT_FALSE(gui::Widget::cast<gui::Checkbox>(rowPart(board, 2))->isChecked());
    struct Case {
        const void* object;
        int colour;
    };
    const Case cases[] = {{board, 0xffffff}, {left, 0x808080}, {left->getDrawable(0), 0x808080},
                          {right, 0x808080}, {pair, 0xffffff}, {pair->getDrawable(1), 0xffffff}};
    for (const Case& c : cases) EXPECT_EQ(colourOf(c.object), c.colour);
    // A drawable's own box hides only the drawable
    click(rowPart(pair->getDrawable(1), 2));
    EXPECT_FALSE(pair->getDrawable(1)->isVisible());
    EXPECT_TRUE(pair->isVisible());
    EXPECT_EQ(colourOf(pair->getDrawable(1)), 0xffffff);
}

TEST_F(OutlinerGL, ClickInTheViewSelectsAndPanelAndGizmoMoveTheNode) {
    // A node with one drawable: its drawable's row, with the node's transform
    click(onScreen(vec3(-1, 0, 0)));
    ASSERT_EQ(viewer->getSelectedNode(), right);
    EXPECT_EQ(viewer->getSelectedDrawable(), right->getDrawable(0));
    gui::TreeNode* selected = viewer->getTree()->getSelectedNode();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->getData(0).get<base::Drawable*>(nullptr), right->getDrawable(0));
    for (const char* name : {"p1", "p2", "p3", "o1", "o4", "s3", "Transform", "Drawable", "Mesh", "Material"})
        EXPECT_NE(viewer->getDetails()->findWidget(name), nullptr) << name;
    ASSERT_NE(viewer->getGizmo(), nullptr);
    EXPECT_EQ(viewer->getGizmo()->getMode(), editor::Gizmo::MOVE);
    // A node with two drawables: the node's row
    click(onScreen(vec3(-2.5f, 3, 0)));
    ASSERT_EQ(viewer->getSelectedNode(), pair);
    EXPECT_EQ(viewer->getSelectedDrawable(), nullptr);
    EXPECT_EQ(viewer->getTree()->getSelectedNode()->getData(0).get<base::SceneNode*>(nullptr), pair);
    click(onScreen(vec3(-1, 0, 0)));
    ASSERT_EQ(viewer->getSelectedNode(), right);

    // The up arrow of "p2" moves the node at once
    gui::SpinboxFloat* p2 = box("p2");
    ASSERT_NE(p2, nullptr);
    gui::Widget* up = p2->getTemplateWidget<gui::Widget>("_inc");
    ASSERT_NE(up, nullptr);
    click(up);
    EXPECT_EQ(right->getPosition(), vec3(-1, 1, 0));
    EXPECT_EQ(viewer->getGizmo()->getPosition(), vec3(-1, 1, 0)) << "the gizmo follows the node";

    // Dragging the x arrow: the node follows the pointer along x, the camera is left alone
    editor::Gizmo* gizmo = viewer->getGizmo();
    const vec3 at = right->getPosition();
    const Point grab = onScreen(at + vec3(0.7f * gizmo->getSize(), 0, 0));
    const float pixelsPerUnit = (float)(onScreen(at + vec3(1, 0, 0)).x - onScreen(at).x);
    moveTo(grab);
    step();
    EXPECT_EQ(gizmo->getHandle(), 1) << "the pointer is over the x arrow";
    button(1, true);
    step();
    ASSERT_TRUE(gizmo->isDragging());
    const int dx = 90;
    for (int i = 1; i <= 3; ++i) {
        moveTo(grab.x + dx * i / 3, grab.y + i);
        step();
        EXPECT_EQ(probe->m_seen & base::INPUT_MOUSE, base::INPUT_MOUSE) << "the game's camera stays still";
    }
    button(1, false);
    step();
    EXPECT_FALSE(gizmo->isDragging());
    EXPECT_NEAR(right->getPosition().x, at.x + dx / pixelsPerUnit, 0.02f);
    EXPECT_FLOAT_EQ(right->getPosition().y, at.y);
    EXPECT_FLOAT_EQ(right->getPosition().z, at.z);
    EXPECT_EQ(host->getComponents().front(), viewer) << "the dragging tool is asked first";

    // The boxes follow the node, except one being typed into
    gui::SpinboxFloat* p1 = box("p1");
    ASSERT_NE(p1, nullptr);
    p1->getTextbox()->setFocus();
    const std::string typed = p1->getTextbox()->getText();
    right->setPosition(vec3(-2, 0.5f, 0.25f));
    step();
    EXPECT_EQ(p1->getTextbox()->getText(), typed);
    EXPECT_STREQ(box("p2")->getTextbox()->getText(), "0.5");
    EXPECT_STREQ(box("p3")->getTextbox()->getText(), "0.25");
}

TEST_F(OutlinerGL, SelectionDeletedByTheGameIsDroppedWithoutBeingTouched) {
    click(onScreen(vec3(-4, 0, 0)));
    ASSERT_EQ(viewer->getSelectedNode(), left);
    ASSERT_NE(viewer->getGizmo(), nullptr);
    gui::SpinboxFloat* p2 = box("p2");
    ASSERT_NE(p2, nullptr);
    gui::Widget* up = p2->getTemplateWidget<gui::Widget>("_inc");
    // The button is pressed, the game rebuilds the board, and the release
    // fires the box's edit in the very next step
    moveTo(editortest::centre(up));
    step();
    button(1, true);
    step();
    board->deleteChildren(false);
    left = right = nullptr;
    button(1, false);
    step();
    for (int i = 0; i < 5; ++i) {
        moveTo(20 + i, OUTLINER_H - 20);
        step();
    }
    EXPECT_EQ(viewer->getSelectedNode(), nullptr);
    EXPECT_EQ(viewer->getGizmo(), nullptr);
    EXPECT_EQ(host->getSelectedNode(), nullptr);
    EXPECT_EQ(viewer->getDetails()->findWidget("p1"), nullptr);
    EXPECT_EQ(scene->getRoot()->getDrawableCount(), 0u) << "the gizmo left the scene";

    // The editor moves to another scene and back: the selection and the gizmo
    // leave the first, and the second goes while the marker is elsewhere
    click(onScreen(vec3(-2.5f, 3, 0)));
    ASSERT_EQ(viewer->getSelectedNode(), pair);
    {
        auto other = std::make_unique<base::Scene>();
        base::SceneNode::create(other->getRoot(), "Other", nullptr, vec3(), Quaternion());
        std::swap(other, scene);
        host->setScene(scene.get(), &camera);
        EXPECT_EQ(viewer->getSelectedNode(), nullptr);
        EXPECT_EQ(viewer->getGizmo(), nullptr);
        EXPECT_EQ(other->getRoot()->getDrawableCount(), 0u) << "the gizmo left the old scene";
        host->setScene(other.get(), &camera);
        std::swap(other, scene);
    }
    step();
    EXPECT_EQ(shownRows(), (RowNames{"SceneRoot", "Board", "Pair", "Mesh", "Mesh"}));

    // The whole scene goes: the tree empties
    click(onScreen(vec3(-2.5f, 3, 0)));
    ASSERT_EQ(viewer->getSelectedNode(), pair);
    host->setScene(nullptr, nullptr);
    scene.reset();
    EXPECT_EQ(viewer->getTree()->getRootNode()->size(), 0);
    EXPECT_EQ(viewer->getSelectedNode(), nullptr);
    EXPECT_EQ(viewer->getGizmo(), nullptr);
    scene = std::make_unique<base::Scene>();
    for (int i = 0; i < 3; ++i) {
        moveTo(30 + i, OUTLINER_H - 30);
        step();
    }
}

TEST_F(OutlinerGL, GizmoBarAndPanelsOfTheSelectedDrawable) {
    click(onScreen(vec3(-1, 0, 0)));
    ASSERT_EQ(viewer->getSelectedDrawable(), right->getDrawable(0));
    // The drawable's panels under the node's transform; nothing is registered by name
    std::vector<std::string> labels;
    std::vector<gui::Widget*> stack{viewer->getDetails()};
    while (!stack.empty()) {
        gui::Widget* w = stack.back();
        stack.pop_back();
        if (w->getType() == gui::Label::staticType()) labels.push_back(static_cast<gui::Label*>(w)->getCaption());
        for (auto it = w->end(); it != w->begin();) stack.push_back(*--it);
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Position", "Orientation", "Scale", "Render Queue", "Visible", "Model: Unknown",
                                        "Material: Unknown", "Shader: Unknown", "Variables", "  transform"}));
    // The render queue box moves the drawable, within 0 to 100
    gui::Spinbox* queue = nullptr;
    stack = {viewer->getDetails()->findWidget("Drawable")};
    ASSERT_NE(stack[0], nullptr);
    while (!stack.empty() && !queue) {
        gui::Widget* w = stack.back();
        stack.pop_back();
        queue = gui::Widget::cast<gui::Spinbox>(w);
        for (gui::Widget* c : *w) stack.push_back(c);
    }
    ASSERT_NE(queue, nullptr);
    click(queue->getTemplateWidget<gui::Widget>("_inc"));
    EXPECT_EQ(right->getDrawable(0)->getQueue(), 1u);
    queue->setValue(150, true);
    EXPECT_EQ(right->getDrawable(0)->getQueue(), 100u);

    // Mode and space buttons, each marked alone
    gui::Widget* bar = viewer->getDetails()->findWidget("gizmo");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    struct Case {
        const char* button;
        int mode, space;
    };
    const Case cases[] = {{"rotate", 1, 0}, {"local", 1, 2}, {"scale", 2, 2}, {"parent", 2, 1}, {"move", 0, 1}};
    for (const Case& c : cases) {
        click(bar->findWidget(c.button));
        ASSERT_NE(viewer->getGizmo(), nullptr) << c.button;
        EXPECT_EQ(viewer->getGizmo()->getMode(), c.mode) << c.button;
        EXPECT_EQ(viewer->getGizmoSpace(), c.space) << c.button;
        const char* names[] = {"move", "rotate", "scale", "global", "parent", "local"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bar->findWidget(names[i])->isSelected(), i < 3 ? i == c.mode : i - 3 == c.space)
                << c.button << " " << names[i];
    }
    // Another tool takes the selection: the panels stay, the gizmo goes, and
    // the next selection brings a new one in move mode and global space
    click(bar->findWidget("rotate"));
    viewer->cancelSelection();
    EXPECT_EQ(viewer->getGizmo(), nullptr);
    EXPECT_NE(viewer->getDetails()->findWidget("p1"), nullptr);
    EXPECT_EQ(scene->getRoot()->getDrawableCount(), 0u);
    click(onScreen(vec3(-4, 0, 0)));
    ASSERT_EQ(viewer->getSelectedNode(), left);
    ASSERT_NE(viewer->getGizmo(), nullptr);
    EXPECT_EQ(viewer->getGizmo()->getMode(), editor::Gizmo::MOVE);
    EXPECT_EQ(viewer->getGizmoSpace(), 0);
    EXPECT_TRUE(bar->findWidget("move")->isSelected());
    EXPECT_TRUE(bar->findWidget("global")->isSelected());
}

TEST_F(OutlinerGL, MeshRowsAreNamedByWhatTheyDraw) {
    base::Mesh skinned;
    skinned.initSkin(2, 4);
    base::DrawableMesh none(nullptr, nullptr), plain(cube.get(), nullptr), many(cube.get(), nullptr),
        skin(&skinned, nullptr);
    many.setInstances(3);
    struct Case {
        base::Drawable* drawable;
        const char* name;
    };
    const Case cases[] = {{&none, "Null Mesh"}, {&plain, "Mesh"}, {&many, "Instanced mesh"}, {&skin, "Skinned Mesh"}};
    for (const Case& c : cases) {
        const char* name = nullptr;
        int icon = -1;
        bool visible = false;
        editor::LayoutViewer::findDrawableType(c.drawable)->getInfo(c.drawable, name, icon, visible);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(icon, 1);
        EXPECT_TRUE(visible);
    }
}

TEST_F(OutlinerGL, APickedNodeReadsWhole) {
    // Float noise and long fractions, as a turned node carries them
    right->setOrientation(Quaternion(0.901451f, -0.433884f, -4.37114e-08f, 0));
    click(onScreen(vec3(-1, 0, 0)));
    ASSERT_EQ(viewer->getSelectedDrawable(), right->getDrawable(0));
    gui::Widget* window = host->getGUI()->getNamedWidget("layout");
    EXPECT_TRUE(layoutcheck::readable(window));

    // Every property box shows its whole number
    struct Case {
        const char* box;
        const char* text;
    };
    const Case cases[] = {{"p1", "-1"}, {"o1", "0.901"}, {"o2", "-0.434"}, {"o3", "0"}, {"s1", "1"}};
    for (const Case& c : cases) {
        gui::SpinboxFloat* b = box(c.box);
        ASSERT_NE(b, nullptr) << c.box;
        gui::Textbox* text = b->getTextbox();
        EXPECT_STREQ(text->getText(), c.text) << c.box;
        const gui::Skin* skin = text->getSkin();
        ASSERT_TRUE(skin && skin->getFont()) << c.box;
        EXPECT_LE(skin->getFont()->getTextSize(text->getText(), (float)skin->getFontSize()).x + 2, text->getSize().x)
            << c.box << " shows \"" << text->getText() << "\"";
    }
    // The widest the orientation can read still fits
    gui::SpinboxFloat* o2 = box("o2");
    o2->setValue(-0.999999f, false);
    const gui::Skin* skin = o2->getTextbox()->getSkin();
    EXPECT_STREQ(o2->getTextbox()->getText(), "-1");
    o2->setValue(-0.123456f, false);
    EXPECT_LE(skin->getFont()->getTextSize(o2->getTextbox()->getText(), (float)skin->getFontSize()).x + 2,
              o2->getTextbox()->getSize().x);

    // The visibility boxes stay clear of the scroll bar, drawn parts included
    gui::TreeView* tree = viewer->getTree();
    const Rect client = tree->getClient()->getAbsoluteRect();
    for (const void* object : {(const void*)board, (const void*)right, (const void*)right->getDrawable(0)}) {
        gui::Widget* check = rowPart(object, 2);
        ASSERT_NE(check, nullptr);
        for (int i = 0; i < check->getTemplateCount(); ++i) {
            const Rect r = check->getTemplateWidget((unsigned)i)->getAbsoluteRect();
            // A part squeezed to no width draws nothing, wherever it lies
            if (r.width < 1 || r.height < 1) continue;
            EXPECT_GE(r.x, client.x);
            EXPECT_LE(r.x + r.width, client.x + client.width)
                << check->getTemplateWidget((unsigned)i)->getName() << " passes the tree's edge";
        }
    }

    // The selected row stands out: the same blank spot of a row and of the
    // selected row below it differ on screen
    gui::Widget* selected = rowPart(right->getDrawable(0), 1);
    gui::Widget* plain = rowPart(left->getDrawable(0), 1);
    ASSERT_TRUE(selected && plain);
    const Rect a = selected->getAbsoluteRect(), b = plain->getAbsoluteRect();
    ASSERT_EQ(a.x, b.x) << "two rows at the same depth";
    state.drawComponents();
    base::FrameBuffer::screen->bind();
    const int x = a.x + a.width - 4;
    const gltest::Pixel on = gltest::readPixel(x, OUTLINER_H - 1 - (a.y + a.height / 2));
    const gltest::Pixel off = gltest::readPixel(x, OUTLINER_H - 1 - (b.y + b.height / 2));
    EXPECT_GT(std::abs(on.r - off.r) + std::abs(on.g - off.g) + std::abs(on.b - off.b), 60)
        << "selected " << (int)on.r << "," << (int)on.g << "," << (int)on.b << " plain " << (int)off.r << ","
        << (int)off.g << "," << (int)off.b;
}

} // namespace

namespace {

// A narrowed window keeps every row's name clear of its visibility box: a
// name that does not fit shows its start and "...", and whole as its tooltip
TEST_F(OutlinerGL, ANarrowedOutlinerKeepsNamesClearOfTheirBoxes) {
    base::SceneNode::create(scene->getRoot(), "Debug Geometry Node", nullptr, vec3(), Quaternion());
    gui::Widget* window = host->getGUI()->getNamedWidget("layout");
    ASSERT_NE(window, nullptr);
    for (int width : {272, 200, 160}) {
        SCOPED_TRACE(width);
        window->setSize(width, window->getSize().y);
        step();
        // Rows are laid out as they are drawn
        screen::grab(
            OUTLINER_W, OUTLINER_H, [&] { state.drawComponents(); },
            width == 160 ? "gui-outliner-narrow.png" : nullptr);
        EXPECT_TRUE(layoutcheck::readable(window));
    }
    // Widened again, the names show whole
    window->setSize(272, window->getSize().y);
    step();
    screen::grab(OUTLINER_W, OUTLINER_H, [&] { state.drawComponents(); });
    const std::vector<std::string> rows = shownRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Debug Geometry Node"), rows.end());
}

} // namespace

namespace {

// Rows six levels deep in a window narrowed to 150 px: every row still shows
// a name (shortened to its start and "...") and a visibility box that a
// real click reaches
TEST_F(OutlinerGL, DeepRowsOfANarrowOutlinerKeepANameAndABoxToClick) {
    std::vector<base::SceneNode*> chain;
    base::SceneNode* parent = scene->getRoot();
    for (int level = 1; level <= 6; ++level) {
        const std::string name = "Level " + std::to_string(level) + " Holder";
        parent = base::SceneNode::create(parent, name.c_str(), nullptr, vec3(), Quaternion());
        chain.push_back(parent);
    }
    gui::Widget* window = host->getGUI()->getNamedWidget("layout");
    ASSERT_NE(window, nullptr);
    window->setSize(150, window->getSize().y);
    step();
    viewer->getTree()->ensureVisible(rowOf(chain.back()));
    step();
    screen::grab(
        OUTLINER_W, OUTLINER_H, [&] { state.drawComponents(); }, "gui-outliner-deep-150.png");
    EXPECT_TRUE(layoutcheck::readable(window));

    for (base::SceneNode* node : chain) {
        SCOPED_TRACE(node->getName());
        auto* label = gui::Widget::cast<gui::Label>(rowPart(node, 1));
        ASSERT_NE(label, nullptr);
        const std::string caption = label->getCaption();
        EXPECT_TRUE(caption == node->getName() ||
                    (caption.size() >= 3 && caption.compare(caption.size() - 3, 3, "...") == 0 &&
                     std::string(node->getName()).compare(0, caption.size() - 3, caption, 0, caption.size() - 3) == 0))
            << "shows \"" << caption << "\"";
    }

    // The deepest row's box, clicked as the user clicks it, hides its node
    base::SceneNode* deepest = chain.back();
    gui::Widget* check = rowPart(deepest, 2);
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(deepest->isVisible());
    click(check);
    EXPECT_FALSE(deepest->isVisible()) << "the click at " << editortest::centre(check).x << ","
                                       << editortest::centre(check).y << " did not reach the box";
    EXPECT_TRUE(chain[4]->isVisible());

    // A deep row's expand button is where it is drawn, left of its row
    gui::TreeView* tree = viewer->getTree();
    gui::Widget* row = rowPart(chain[4], 0)->getParent();
    ASSERT_NE(row, nullptr);
    const Rect r = row->getAbsoluteRect();
    ASSERT_TRUE(rowOf(chain[4])->isExpanded());
    click(Point(r.x - tree->getIndent() + 9, r.y + 9));
    EXPECT_FALSE(rowOf(chain[4])->isExpanded()) << "a click at " << r.x - tree->getIndent() + 9 << "," << r.y + 9;
}

// A name cut short in a narrowed window reads whole in the tooltip once the
// pointer rests on its row, although the label lets clicks through to the tree
TEST_F(OutlinerGL, ARowCutShortShowsItsWholeNameWhenThePointerRests) {
    const char* const name = "Debug Geometry Node";
    base::SceneNode* node = base::SceneNode::create(scene->getRoot(), name, nullptr, vec3(), Quaternion());
    gui::Root* root = host->getGUI();
    gui::Widget* window = root->getNamedWidget("layout");
    gui::Widget* tooltip = root->getNamedWidget("tooltip");
    ASSERT_TRUE(window && tooltip);
    window->setSize(160, window->getSize().y);
    viewer->refresh();
    step();
    auto* label = gui::Widget::cast<gui::Label>(rowPart(node, 1));
    ASSERT_NE(label, nullptr);
    ASSERT_STRNE(label->getCaption(), name) << "the row is not cut short";
    ASSERT_EQ(label->getTangible(), 0) << "the label no longer lets clicks through";

    moveTo(editortest::centre(label));
    for (int i = 0; i < 22 && !tooltip->isVisible(); ++i) step();
    ASSERT_TRUE(tooltip->isVisible()) << "resting on the row shows no tooltip";
    auto* text = gui::Widget::cast<gui::Label>(tooltip->getWidget(0u));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->getCaption(), name);
    step();
    EXPECT_TRUE(layoutcheck::readable(tooltip));
    const Rect r = tooltip->getAbsoluteRect();
    ASSERT_TRUE(Rect(0, 0, OUTLINER_W, OUTLINER_H).contains(r)) << layoutcheck::detail::rectText(r);
    // Drawn over the outliner: light inside, with the dark of its text
    const screen::Frame f = screen::grab(
        OUTLINER_W, OUTLINER_H, [&] { state.drawComponents(); }, "editor-outliner-row-tooltip.png");
    int light = 0, dark = 0;
    for (int y = r.y + 3; y < r.y + r.height - 3; ++y)
        for (int x = r.x + 3; x < r.x + r.width - 3; ++x) {
            const screen::Frame::Colour c = f.at(x, y);
            light += c.r > 200 && c.g > 200 && c.b > 200;
            dark += c.r < 100 && c.g < 100 && c.b < 100;
        }
    const int area = (r.width - 6) * (r.height - 6);
    EXPECT_GT(light, area / 2) << "the tooltip is not drawn there";
    EXPECT_GT(dark, 20) << "no text in the tooltip";

    // Resting on the row's icon, just left of the label, names it as well
    moveTo(Point(10, 10));
    step();
    ASSERT_FALSE(tooltip->isVisible());
    gui::Widget* icon = rowPart(node, 0);
    ASSERT_NE(icon, nullptr);
    moveTo(editortest::centre(icon));
    for (int i = 0; i < 22 && !tooltip->isVisible(); ++i) step();
    ASSERT_TRUE(tooltip->isVisible()) << "resting on the row's icon shows no tooltip";
    EXPECT_STREQ(text->getCaption(), name);
    screen::grab(
        OUTLINER_W, OUTLINER_H, [&] { state.drawComponents(); }, "editor-outliner-icon-tooltip.png");

    // Resting on another row names that row instead
    auto* other = gui::Widget::cast<gui::Label>(rowPart(board, 1));
    ASSERT_NE(other, nullptr);
    moveTo(editortest::centre(other));
    step();
    EXPECT_FALSE(tooltip->isVisible());
    for (int i = 0; i < 22 && !tooltip->isVisible(); ++i) step();
    ASSERT_TRUE(tooltip->isVisible());
    EXPECT_STREQ(text->getCaption(), "Board");
}

} // namespace
