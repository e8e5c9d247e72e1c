#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The compositor editor on the running game's compositor chain, driven by real
// X events: link edits recompile the frame, a graph that does not build keeps
// the old frame, and a link under the pointer shows its buffer.
#include "editor/compositoreditor.h"
#include "editor/sceneeditor.h"
#include "gltest.h"
#include "gui/button.h"
#include "gui/colourpicker.h"
#include "gui/combobox.h"
#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/panes.h"
#include "gui/popup.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "gui/root.h"
#include "output.h"
#include "resources/resources.h"
#include "scene/camera.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/scene.h"
#include "scene/scenecomponent.h"
#include "scene/shadervars.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"
#include "layoutcheck.h"
#include "screen.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

const int COMPOSITOR_W = 1000, COMPOSITOR_H = 800;

// One window, context and resource registry for the whole suite: the
// engine keeps some GL objects (the full-screen quad) once per process
struct Shared {
    gamewindow::GameWindow window{COMPOSITOR_W, COMPOSITOR_H};
    std::unique_ptr<base::Resources> resources;

    Shared() {
        if (!window.ok()) return;
        OutputCapture quiet;
        resources = editortest::gameResources();
        // A second stage that clears the frame red, in a graph of its own
        // where it stands beside the world unlinked
        auto* red = new base::Compositor("red");
        red->addOutput("out");
        red->addPass("out", new base::CompositorPassClear(base::CLEAR_COLOUR | base::CLEAR_DEPTH, 0xFFFF0000u, 1));
        resources->compositors.add("red", red, nullptr, 0);
        auto* two = new base::CompositorGraph();
        two->addCompositor(&base::Compositor::Output);
        two->addCompositor(resources->compositors.get("world"));
        two->addCompositor(red);
        two->link(1, 0);
        resources->graphs.add("Two", two, nullptr, 0);
    }
};

class CompositorEditorGL : public editortest::EditorWindowTest {
protected:
    static void SetUpTestSuite() { shared = new Shared(); }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    CompositorEditorGL() : EditorWindowTest(&shared->window) {}
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        resources = shared->resources.get();
        {
            OutputCapture quiet;
            scene = std::make_unique<base::Scene>();
            camera = std::make_unique<base::Camera>(60.0f, (float)COMPOSITOR_W / COMPOSITOR_H, 0.1f, 100.0f);
            state.addComponent(sceneComponent =
                                   new base::SceneComponent(scene.get(), camera.get(), resources->graphs.get("LDR")));
            state.addComponent(host = new editor::SceneEditor());
            moveTo(COMPOSITOR_W / 2, COMPOSITOR_H / 2);
            step();
            type(XK_F12);
            opened = quiet.text();
        }
        ASSERT_TRUE(host->isActive());
        tool = editortest::findTool<editor::CompositorEditor>(host);
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->getWindow(), nullptr);
        tool->show();
        tool->refresh();
        step();
    }
    void TearDown() override {
        closeHost();
        if (sceneComponent) state.removeComponent(sceneComponent);
        scene.reset();
        EditorWindowTest::TearDown();
    }
    // Presses at one point and releases at another, through the middle
    void drag(Point from, Point to) { EditorWindowTest::drag(from, to, 2); }
    // The frame the scene draws, read left of the editor's window
    gltest::Pixel frame() {
        state.drawComponents();
        base::FrameBuffer::screen->bind();
        return gltest::readPixel(10, COMPOSITOR_H / 2);
    }
    editor::CompositorNode* node(const char* compositor) {
        base::Compositor* c =
            std::string(compositor) == "out" ? &base::Compositor::Output : resources->compositors.get(compositor);
        return tool->findNode(c, 0);
    }
    // The row that a click on Add gives the variable list, or null when it gives none
    gui::Widget* addVariableRow() {
        gui::Widget* list = tool->getWindow()->findWidget("variablelist");
        const int rows = list ? list->getWidgetCount() : 0;
        click(tool->getWindow()->findWidget("addvariable"));
        return list && list->getWidgetCount() == rows + 1 ? list->getWidget((unsigned)rows) : nullptr;
    }
    Point input0(const char* compositor) { return editortest::centre(node(compositor)->getConnectorWidget(0, 0)); }
    Point output0(const char* compositor) { return editortest::centre(node(compositor)->getConnectorWidget(1, 0)); }

    static Shared* shared;
    base::Resources* resources = nullptr;
    std::unique_ptr<base::Scene> scene;
    std::unique_ptr<base::Camera> camera;
    base::SceneComponent* sceneComponent = nullptr;
    editor::CompositorEditor* tool = nullptr;
    std::string opened; // what opening the editor printed
};

Shared* CompositorEditorGL::shared = nullptr;

bool near(gltest::Pixel p, int r, int g, int b) {
    return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
}

TEST_F(CompositorEditorGL, ListsTheGraphsAndLaysTheGameGraphOutInColumns) {
    EXPECT_NE(opened.find("[Creating editor component CompositorEditor]\n"), std::string::npos) << opened;
    // The editor's own file asks for a vector font this build may lack; beyond
    // that, the layout must load without a complaint
    std::string rest = opened;
    const std::string freetype = "Error: Freetype fonts not enabled.\n";
    if (size_t at = rest.find(freetype); at != std::string::npos) rest.erase(at, freetype.size());
    for (const char* complaint : {"rror", "arning", "not found", "Missing"})
        EXPECT_EQ(rest.find(complaint), std::string::npos) << opened;
    gui::Widget* window = tool->getWindow();
    auto* graphs = window->getWidget<gui::Listbox>("graphlist");
    auto* compositors = window->getWidget<gui::Listbox>("nodelist");
    ASSERT_TRUE(graphs && compositors);
    ASSERT_EQ(graphs->getItemCount(), 2u);
    EXPECT_STREQ(graphs->getItem(0).getText(0), "Two") << "descending";
    EXPECT_STREQ(graphs->getItem(1).getText(0), "LDR");
    ASSERT_EQ(compositors->getItemCount(), 2u);
    EXPECT_STREQ(compositors->getItem(0).getText(0), "red");
    EXPECT_STREQ(compositors->getItem(1).getText(0), "world");
    EXPECT_EQ(graphs->getSelectedIndex(), 1) << "the running graph is selected";

    ASSERT_EQ(tool->getNodeEditor()->getWidgetCount(), 2);
    editor::CompositorNode* out = node("out");
    editor::CompositorNode* world = node("world");
    ASSERT_TRUE(out && world);
    EXPECT_STREQ(out->getCaption(), "Output");
    EXPECT_STREQ(world->getCaption(), "world");
    // The output at the right, its source one column to the left; the
    // leftmost and topmost edges at the origin
    EXPECT_EQ(world->getPosition(), Point(0, 0));
    EXPECT_EQ(out->getPosition(), Point(200, 0));
    ASSERT_EQ(world->getLinkList().size(), 1u);
    EXPECT_EQ(world->getLinkList()[0]->target, out);
}

TEST_F(CompositorEditorGL, LinkEditsRecompileTheFrameAndABrokenGraphKeepsTheOldOne) {
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde)) << "the world's sky clear";
    // The connector lies on the link: the pointer's arrival previews it
    moveTo(input0("out").x, input0("out").y);
    {
        OutputCapture quiet;
        step();
    }
    base::CompositorChain* before = host->getCompositorChain();

    // Taking the link off the output's input leaves nothing drawing the frame
    OutputCapture broken;
    drag(input0("out"), input0("out") + Point(0, 150));
    std::string out = broken.text();
    EXPECT_NE(out.find("[Compiling compositor graph: LDR at 1000x800]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Compositor chain not linked to output\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Compiled succesfully"), std::string::npos) << out;
    EXPECT_EQ(host->getCompositorChain(), before) << "the old chain stays";
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));

    // Linking it again with the mouse builds and installs a new chain
    OutputCapture relinked;
    drag(output0("world"), input0("out"));
    out = relinked.text();
    EXPECT_NE(out.find("Compiled succesfully\n<?xml version=\"1.0\"?>\n<graph output=\"out\" name=\"LDR\">\n"
                       "\t<link a=\"world\" b=\"out\" sa=\"out\" sb=\"\"/>\n</graph>\n"),
              std::string::npos)
        << out;
    EXPECT_NE(host->getCompositorChain(), before);
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));

    // The other graph: the red stage takes the output's single input
    auto* graphs = tool->getWindow()->getWidget<gui::Listbox>("graphlist");
    {
        OutputCapture quiet;
        graphs->selectItem(0, true);
        step();
    }
    ASSERT_TRUE(node("red"));
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));
    OutputCapture toRed;
    drag(output0("red"), input0("out"));
    out = toRed.text();
    // The world, now linked to nothing, draws into no buffer of its own
    EXPECT_NE(out.find("[Compiling compositor graph: Two at 1000x800]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Compiled succesfully\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\t<link a=\"red\" b=\"out\" sa=\"out\" sb=\"\"/>\n</graph>"), std::string::npos) << out;
    EXPECT_TRUE(near(frame(), 255, 0, 0));
    EXPECT_EQ(node("world")->getLinkList().size(), 0u) << "the single input gave up its old link";

    OutputCapture back;
    drag(output0("world"), input0("out"));
    back.text();
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));
}

TEST_F(CompositorEditorGL, PointingAtALinkPreviewsItsBufferAndAClickPinsIt) {
    frame();
    nodegraph::Link* link = node("world")->getLinkList()[0];
    Point c[4];
    tool->getNodeEditor()->getLinkCurve(link, c);
    const Point onLink = tool->getNodeEditor()->getAbsolutePosition() + nodegraph::bezierPoint(c, 0.5f);

    OutputCapture hover;
    moveTo(onLink.x, onLink.y);
    step();
    std::string out = hover.text();
    EXPECT_EQ(out.find("Buffer: Output 1000x800\n"), 0u) << out;
    EXPECT_NE(out.find("b=\"EditorPreview\""), std::string::npos) << out;
    EXPECT_NE(out.find("a=\"EditorPreviewOutputBuffer\" b=\"out\""), std::string::npos) << out;
    EXPECT_EQ(tool->getPreviewLink(), link);
    gui::Widget* row = tool->getLinkPreview();
    ASSERT_TRUE(row && row->isVisible());
    // Depth and colour 0 of the screen, 128 high with the window's aspect
    ASSERT_EQ(row->getWidgetCount(), 2);
    EXPECT_EQ(row->getWidget(0u)->getSize().x, 160);
    EXPECT_EQ(row->getWidget(0u)->getSize().y, 128);
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde)) << "the frame still reaches the screen through the copy";

    // Pinned by a click: moving off the link changes nothing
    button(1, true);
    step();
    button(1, false);
    step();
    EXPECT_TRUE(tool->isPreviewPinned());
    // Clicking the pinned link again keeps the pin and rebuilds nothing
    OutputCapture again;
    button(1, true);
    step();
    button(1, false);
    step();
    EXPECT_EQ(again.text(), "");
    EXPECT_TRUE(tool->isPreviewPinned());
    OutputCapture pinned;
    moveTo(onLink.x, onLink.y + 120);
    step();
    EXPECT_EQ(pinned.text(), "");
    EXPECT_EQ(tool->getPreviewLink(), link);

    // A click off every link drops the preview and recompiles without it
    OutputCapture dropped;
    button(1, true);
    step();
    button(1, false);
    step();
    out = dropped.text();
    EXPECT_FALSE(tool->isPreviewPinned());
    EXPECT_EQ(tool->getPreviewLink(), nullptr);
    EXPECT_FALSE(row->isVisible());
    EXPECT_NE(out.find("Compiled succesfully"), std::string::npos) << out;
    EXPECT_EQ(out.find("EditorPreview"), std::string::npos) << out;
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));
}

TEST_F(CompositorEditorGL, PanelEditsReachTheRunningGraph) {
    base::Compositor* world = resources->compositors.get("world");
    tool->setCompositor(world);
    gui::Widget* window = tool->getWindow();
    ASSERT_TRUE(window->findWidget("details")->isVisible());

    // A renamed output is what the next rebuild links by
    gui::Widget* outputs = window->findWidget("outputs");
    ASSERT_EQ(outputs->getWidgetCount(), 1);
    auto* name = outputs->getWidget(0u)->getWidget<gui::Textbox>("value");
    ASSERT_NE(name, nullptr);
    const auto rename = [&](const char* text) {
        name->setText(text);
        name->eventSubmit(name);
        OutputCapture capture;
        tool->graphChanged(tool->getNodeEditor());
        return capture.text();
    };
    std::string out = rename("final");
    EXPECT_EQ(out.find("Link: No compositor"), std::string::npos) << out;
    EXPECT_NE(out.find("Compiled succesfully"), std::string::npos) << out;
    EXPECT_NE(out.find("<link a=\"world\" b=\"out\" sa=\"final\" sb=\"\"/>"), std::string::npos) << out;
    EXPECT_STREQ(node("world")->getConnectorName(1, 0), "final");
    out = rename("out");
    EXPECT_NE(out.find("sa=\"out\""), std::string::npos) << out;

    // The picked clear colour reaches the pass with its alpha
    gui::Widget* passes = window->findWidget("passlist");
    ASSERT_EQ(passes->getWidgetCount(), (int)world->getPasses().size());
    auto* clear = dynamic_cast<base::CompositorPassClear*>(world->getPasses()[2].pass);
    ASSERT_NE(clear, nullptr);
    const float* was = clear->getColour(0);
    const float sky[4] = {was[0], was[1], was[2], was[3]};
    gui::Widget* swatch = passes->getWidget(2u)->findWidget("colour");
    ASSERT_TRUE(swatch && swatch->isVisible());
    swatch->eventMouseDown(swatch, Point(1, 1), 1);
    gui::ColourPicker* picker = nullptr;
    for (gui::Widget* w : *host->getGUI()->getRootWidget())
        if (auto* popup = gui::Widget::cast<gui::Popup>(w); popup && popup->isVisible())
            for (gui::Widget* inside : *popup)
                if (auto* p = gui::Widget::cast<gui::ColourPicker>(inside)) picker = p;
    ASSERT_NE(picker, nullptr);
    picker->eventChanged(Colour(1, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(clear->getColour(0)[3], 0.5f);
    EXPECT_TRUE(near(frame(), 255, 0, 0)) << "the running chain draws with the edited pass";
    clear->setColour(0, sky[0], sky[1], sky[2], sky[3]);

    // However far the wheel turns, the view keeps a usable scale
    auto* box = window->getWidget<gui::ScaleBox>("graph");
    ASSERT_NE(box, nullptr);
    box->eventMouseWheel(box, -30);
    EXPECT_FLOAT_EQ(box->getScale(), editor::CompositorEditor::MIN_SCALE);
    box->eventMouseWheel(box, 5);
    EXPECT_GT(box->getScale(), editor::CompositorEditor::MIN_SCALE);
}

TEST_F(CompositorEditorGL, ARightClickRemovingThePreviewedLinkDropsThePreview) {
    frame();
    nodegraph::Link* link = node("world")->getLinkList()[0];
    Point c[4];
    tool->getNodeEditor()->getLinkCurve(link, c);
    const Point onLink = tool->getNodeEditor()->getAbsolutePosition() + nodegraph::bezierPoint(c, 0.5f);
    {
        OutputCapture quiet;
        moveTo(onLink.x, onLink.y);
        step();
    }
    ASSERT_EQ(tool->getPreviewLink(), link);
    {
        // The graph as drawn is compiled at once: here it has no way to the
        // screen, so the old chain keeps drawing
        OutputCapture removed;
        button(3, true);
        step();
        button(3, false);
        step();
        const std::string out = removed.text();
        EXPECT_NE(out.find("[Compiling compositor graph: LDR at 1000x800]\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Error: Compositor chain not linked to output\n"), std::string::npos) << out;
    }
    EXPECT_TRUE(node("world")->getLinkList().empty());
    EXPECT_EQ(tool->getPreviewLink(), nullptr);
    EXPECT_FALSE(tool->getLinkPreview()->isVisible());
    // The next edit builds without the link or the preview
    OutputCapture next;
    drag(output0("world"), input0("out"));
    const std::string out = next.text();
    EXPECT_NE(out.find("Compiled succesfully"), std::string::npos) << out;
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));
}

TEST_F(CompositorEditorGL, BufferAndPassRowsEditTheCompositor) {
    tool->newCompositor();
    base::Compositor* c = tool->getCompositor();
    ASSERT_NE(c, nullptr);
    gui::Widget* window = tool->getWindow();
    EXPECT_TRUE(window->findWidget("details")->isVisible());

    // Outputs named after the base name, numbered once it is taken; a node
    // showing the compositor follows
    editor::CompositorNode* shown = tool->createNodeWidget(c, 1);
    ASSERT_NE(shown, nullptr);
    gui::Widget* outputs = window->findWidget("outputs");
    for (int i = 0; i < 3; ++i) tool->newConnector(true, outputs, "output");
    ASSERT_EQ(c->getOutputs().size(), 3u);
    EXPECT_EQ(c->getOutputs()[2].name, "output.1");
    ASSERT_EQ(shown->getConnectorCount(1), 3);
    ASSERT_EQ(outputs->getWidgetCount(), 3);
    auto* info = gui::Widget::cast<gui::Label>(outputs->findTemplateWidget("info"));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->getCaption(), "3 Items");
    // Removing the middle row takes the middle connector from both
    auto* removeOutput = gui::Widget::cast<gui::Button>(outputs->getWidget(1u)->findTemplateWidget("remove"));
    if (!removeOutput) removeOutput = outputs->getWidget(1u)->getWidget<gui::Button>("remove");
    ASSERT_NE(removeOutput, nullptr);
    removeOutput->eventPressed(removeOutput);
    ASSERT_EQ(c->getOutputs().size(), 2u);
    EXPECT_EQ(c->getOutputs()[1].name, "output.1");
    ASSERT_EQ(shown->getConnectorCount(1), 2);
    EXPECT_STREQ(shown->getConnectorName(1, 1), "output.1");
    EXPECT_STREQ(info->getCaption(), "2 Items");

    OutputCapture capture;
    tool->addBuffer();
    tool->addBuffer();
    ASSERT_EQ(c->getBuffers().size(), 2u);
    EXPECT_STREQ(c->getBuffers()[1]->name, "buffer.0");
    gui::Widget* buffers = window->findWidget("bufferlist");
    ASSERT_EQ(buffers->getWidgetCount(), 2);
    auto* width = buffers->getWidget(1u)->getWidget<gui::SpinboxFloat>("width");
    ASSERT_NE(width, nullptr);
    width->setValue(0.5f);
    EXPECT_FLOAT_EQ(c->getBuffers()[1]->relativeWidth, 0.5f);

    tool->newClearPass();
    tool->newScenePass();
    ASSERT_EQ(c->getPasses().size(), 2u);
    gui::Widget* passes = window->findWidget("passlist");
    ASSERT_EQ(passes->getWidgetCount(), 2);
    base::CompositorPass* scenePass = c->getPasses()[1].pass;
    auto* remove = passes->getWidget(0u)->getWidget<gui::Button>("remove");
    ASSERT_NE(remove, nullptr);
    remove->eventPressed(remove);
    ASSERT_EQ(c->getPasses().size(), 1u);
    EXPECT_EQ(c->getPasses()[0].pass, scenePass);
    EXPECT_EQ(passes->getWidgetCount(), 1);
    const std::string out = capture.text();
    EXPECT_NE(out.find("Compiled succesfully"), std::string::npos) << "each edit rebuilt the running chain";
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));
}

TEST_F(CompositorEditorGL, AVariableJoinsTheGraphOnceNamed) {
    gui::Widget* list = tool->getWindow()->findWidget("variablelist");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getWidgetCount(), 0);
    tool->getWindow()->getWidget<gui::Button>("addvariable")->eventPressed(nullptr);
    ASSERT_EQ(list->getWidgetCount(), 1);
    EXPECT_TRUE(tool->getGraph()->getVariables().empty()) << "no name yet";
    gui::Widget* row = list->getWidget(0u);
    auto* group = gui::Widget::cast<gui::Combobox>(row->findTemplateWidget("group"));
    auto* name = gui::Widget::cast<gui::Combobox>(row->findTemplateWidget("name"));
    ASSERT_TRUE(group && name);
    ASSERT_NE(group->findItem("constants"), nullptr);
    // Every variable of the block first; after choosing the group only those of four floats or fewer
    EXPECT_NE(name->findItem("shadowMatrix"), nullptr);
    group->selectItem(group->findItem("constants")->getIndex(), true);
    EXPECT_EQ(name->findItem("shadowMatrix"), nullptr);
    ASSERT_NE(name->findItem("lightDirection"), nullptr);
    name->selectItem(name->findItem("lightDirection")->getIndex(), true);
    ASSERT_EQ(tool->getGraph()->getVariables().size(), 1u);
    const base::CompositorGraph::Variable& v = tool->getGraph()->getVariables()[0];
    EXPECT_EQ(v.shared, "constants");
    EXPECT_EQ(v.name, "lightDirection");
    EXPECT_FLOAT_EQ(v.value.y, 0.84f);
    EXPECT_FLOAT_EQ(v.value.w, 0.0f);
    // The spin boxes edit the value in place
    gui::Widget* a = row->findWidget("a") ? row->findWidget("a") : row->findTemplateWidget("a");
    ASSERT_NE(gui::Widget::cast<gui::SpinboxFloat>(a), nullptr);
    gui::Widget::cast<gui::SpinboxFloat>(a)->setValue(2.5f);
    EXPECT_FLOAT_EQ(tool->getGraph()->getVariables()[0].value.w, 2.5f);
    auto* remove = gui::Widget::cast<gui::Button>(row->findTemplateWidget("remove"));
    ASSERT_NE(remove, nullptr);
    remove->eventPressed(remove);
    EXPECT_TRUE(tool->getGraph()->getVariables().empty());
    EXPECT_EQ(list->getWidgetCount(), 0);
}

TEST_F(CompositorEditorGL, DraggingACompositorFromTheListAddsOneNode) {
    auto* list = tool->getWindow()->getWidget<gui::Listbox>("nodelist");
    ASSERT_NE(list, nullptr);
    list->selectItem(0u, true); // "red"
    ASSERT_EQ(tool->getCompositor(), resources->compositors.get("red"));
    const int before = tool->getNodeEditor()->getWidgetCount();
    const Rect from = list->getAbsoluteRect();
    const Rect to = tool->getNodeEditor()->getAbsoluteRect();
    const Point start(from.x + 20, from.y + 8), end(to.x + 300, to.y + 300);
    OutputCapture capture;
    moveTo(start.x, start.y);
    step();
    button(1, true);
    step();
    for (int i = 1; i <= 4; ++i) {
        moveTo(start.x + (end.x - start.x) * i / 4, start.y + (end.y - start.y) * i / 4);
        step();
    }
    button(1, false);
    step();
    EXPECT_EQ(capture.text().find("Compiling"), std::string::npos) << "no rebuild until the graph changes";
    ASSERT_EQ(tool->getNodeEditor()->getWidgetCount(), before + 1);
    editor::CompositorNode* added = node("red");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->isSelected());
    // Dropped where the pointer left it
    EXPECT_TRUE(added->getAbsoluteRect().contains(end))
        << added->getAbsoluteRect().x << "," << added->getAbsoluteRect().y;
}

TEST_F(CompositorEditorGL, LayoutOfACycleEnds) {
    tool->newGraph();
    ASSERT_EQ(tool->getNodeEditor()->getWidgetCount(), 1);
    base::Compositor twin("twin");
    twin.addInput("a");
    twin.addInput("b");
    twin.addOutput("x");
    twin.addOutput("y");
    editor::CompositorNode* out = node("out");
    editor::CompositorNode* one = tool->createNodeWidget(&twin, 1);
    editor::CompositorNode* two = tool->createNodeWidget(&twin, 2);
    nodegraph::NodeEditor* e = tool->getNodeEditor();
    ASSERT_TRUE(e->link(one, 0, out, 0));
    // Each node feeds both inputs of the other
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(e->link(two, k, one, k));
        ASSERT_TRUE(e->link(one, k, two, k));
    }
    tool->layoutGraph();
    EXPECT_EQ(out->getPosition().y, 0);
    EXPECT_GT(out->getPosition().x, one->getPosition().x);
    EXPECT_GE(std::min(one->getPosition().x, two->getPosition().x), 0);
    for (gui::Widget* w : *e) e->removeLinks(gui::Widget::cast<nodegraph::Node>(w));
    e->deleteChildren();
}

TEST_F(CompositorEditorGL, TheMiddleButtonZoomsTheView) {
    auto* box = tool->getWindow()->getWidget<gui::ScaleBox>("graph");
    ASSERT_NE(box, nullptr);
    const Rect r = tool->getNodeEditor()->getAbsoluteRect();
    const Point start(r.x + r.width - 40, r.y + r.height - 200); // below and right of the nodes
    moveTo(start.x, start.y);
    step();
    button(2, true);
    step();
    moveTo(start.x, start.y + 20);
    step();
    const float smaller = box->getScale();
    EXPECT_NEAR(smaller, 0.8f, 0.001f);
    moveTo(start.x, start.y - 20);
    step();
    EXPECT_GT(box->getScale(), smaller);
    button(2, false);
    step();
}

TEST_F(CompositorEditorGL, APickedNodeAndALinkPreviewReadWhole) {
    frame();
    editor::CompositorNode* world = node("world");
    const Rect before = world->getAbsoluteRect();
    // The body, below the title and clear of the connectors, takes the node
    const Point body(before.x + 10, before.y + before.height - 6);
    {
        OutputCapture quiet;
        drag(body, body + Point(40, 30));
    }
    EXPECT_TRUE(world->isSelected());
    EXPECT_EQ(tool->getCompositor(), world->getCompositor());
    const Rect r = world->getAbsoluteRect();
    EXPECT_EQ(r.position(), before.position() + Point(40, 30)) << "dragged by its body";

    // Selected, its edge is drawn in another colour than when it is not
    auto edge = [&] {
        frame();
        return gltest::readPixel(r.x, COMPOSITOR_H - 1 - (r.y + r.height / 2));
    };
    const gltest::Pixel on = edge();
    const Rect graph = tool->getNodeEditor()->getAbsoluteRect();
    click(Point(graph.x + graph.width - 20, graph.y + graph.height / 2));
    ASSERT_FALSE(world->isSelected());
    const gltest::Pixel off = edge();
    EXPECT_GT(std::abs(on.r - off.r) + std::abs(on.g - off.g) + std::abs(on.b - off.b), 60)
        << "selected " << (int)on.r << "," << (int)on.g << "," << (int)on.b << " plain " << (int)off.r << ","
        << (int)off.g << "," << (int)off.b;
    {
        OutputCapture quiet;
        click(Point(r.x + 10, r.y + r.height - 6));
    }
    ASSERT_TRUE(world->isSelected());

    // The shadow map's size reads as it is
    gui::Widget* buffers = tool->getWindow()->findWidget("bufferlist");
    ASSERT_NE(buffers, nullptr);
    for (const char* name : {"width", "height"}) {
        auto* box = gui::Widget::cast<gui::SpinboxFloat>(buffers->findWidget(name));
        ASSERT_NE(box, nullptr) << name;
        EXPECT_STREQ(box->getTextbox()->getText(), "1024") << name;
    }

    // The preview sits in the window's bottom right corner, over the graph
    nodegraph::Link* link = world->getLinkList()[0];
    Point c[4];
    tool->getNodeEditor()->getLinkCurve(link, c);
    const Point onLink = tool->getNodeEditor()->getAbsolutePosition() + nodegraph::bezierPoint(c, 0.5f);
    {
        OutputCapture quiet;
        moveTo(onLink.x, onLink.y);
        step();
    }
    gui::Widget* row = tool->getLinkPreview();
    ASSERT_TRUE(row && row->isVisible());
    ASSERT_EQ(row->getWidgetCount(), 2);
    const Rect shown = row->getAbsoluteRect();
    const Rect client = row->getParent(true)->getAbsoluteRect();
    EXPECT_GE(shown.x, graph.x) << "clear of the lists and the details";
    EXPECT_LE(shown.x + shown.width, client.x + client.width);
    EXPECT_GE(shown.x + shown.width, client.x + client.width - 8);
    EXPECT_LE(shown.y + shown.height, client.y + client.height);
    EXPECT_GE(shown.y + shown.height, client.y + client.height - 8);

    EXPECT_TRUE(layoutcheck::readable(tool->getWindow()));
}

// A graph that does not compile says so in the window, with the reason, until
// an edit makes it compile; the pass check boxes show and switch which passes run
TEST_F(CompositorEditorGL, TheWindowSaysWhyTheGraphDoesNotCompile) {
    frame();
    gui::Widget* window = tool->getWindow();
    gui::Widget* error = window->findWidget("compileerror");
    auto* reason = window->getWidget<gui::Label>("compileerrortext");
    ASSERT_TRUE(error && reason);
    EXPECT_FALSE(error->isVisible()) << "the game's graph compiles";

    // A right click takes the output's link away
    nodegraph::Link* link = node("world")->getLinkList()[0];
    Point c[4];
    tool->getNodeEditor()->getLinkCurve(link, c);
    const Point onLink = tool->getNodeEditor()->getAbsolutePosition() + nodegraph::bezierPoint(c, 0.5f);
    {
        OutputCapture quiet;
        moveTo(onLink.x, onLink.y);
        step();
        button(3, true);
        step();
        button(3, false);
        step();
    }
    ASSERT_TRUE(node("world")->getLinkList().empty());
    ASSERT_TRUE(error->isVisible()) << "nothing in the window tells the graph does not compile";
    const std::string said = reason->getCaption();
    EXPECT_NE(said.find("does not compile"), std::string::npos) << said;
    EXPECT_NE(said.find("Compositor chain not linked to output"), std::string::npos) << said;
    step();
    EXPECT_TRUE(layoutcheck::readable(window));
    // Over the graph view, where the broken graph is
    const Rect graph = window->findWidget("graph")->getAbsoluteRect();
    const Rect shown = error->getAbsoluteRect();
    EXPECT_TRUE(graph.contains(shown)) << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;

    // Linked again, it compiles and the message goes
    {
        OutputCapture quiet;
        drag(output0("world"), input0("out"));
    }
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));

    // The other graph: the red stage drawing the frame, its one pass shown ticked
    auto* graphs = window->getWidget<gui::Listbox>("graphlist");
    {
        OutputCapture quiet;
        graphs->selectItem(0, true);
        step();
        drag(output0("red"), input0("out"));
        tool->setCompositor(resources->compositors.get("red"));
        step();
    }
    ASSERT_TRUE(near(frame(), 255, 0, 0));
    gui::Widget* passes = window->findWidget("passlist");
    ASSERT_EQ(passes->getWidgetCount(), 1);
    auto* active = passes->getWidget(0u)->getWidget<gui::Checkbox>("visible");
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->isChecked()) << "the running pass shows as off";
    ASSERT_TRUE(window->getAbsoluteRect().contains(editortest::centre(active)));
    // Unticked, the pass stops: the frame keeps what was there before it
    const auto overGreen = [this] {
        base::FrameBuffer::screen->bind();
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return frame();
    };
    click(active);
    EXPECT_FALSE(active->isChecked());
    EXPECT_TRUE(near(overGreen(), 0, 255, 0));
    click(active);
    EXPECT_TRUE(active->isChecked());
    EXPECT_TRUE(near(overGreen(), 255, 0, 0));
    EXPECT_FALSE(error->isVisible());

    OutputCapture quiet;
    drag(output0("world"), input0("out"));
    EXPECT_TRUE(near(frame(), 0xa9, 0xc4, 0xde));
}

// The lists' headers as the user clicks them: "+" on the connector lists adds
// a connector to the compositor shown, a click beside it folds the list and
// the arrow points down exactly while a list is open; a variable row's header
// holds lists and a remove button that take their own clicks
TEST_F(CompositorEditorGL, PlusAddsAConnectorAndTheHeaderFoldsItsList) {
    base::Compositor shown("shown");
    shown.addOutput("output");
    tool->setCompositor(&shown);
    step();
    gui::Widget* window = tool->getWindow();
    struct Case {
        const char* list;
        const char* name; // of the connector added
    };
    const Case cases[] = {{"inputs", "input"}, {"outputs", "output.0"}, {"outputs", "output.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* pane = window->getWidget<gui::CollapsePane>(c.list);
        ASSERT_NE(pane, nullptr);
        const int rows = pane->getWidgetCount();
        click(pane->findTemplateWidget("add"));
        EXPECT_EQ(pane->getWidgetCount(), rows + 1) << "no row added";
        EXPECT_TRUE(pane->isExpanded()) << "the click folded the list";
        const auto& connectors = c.list[0] == 'i' ? shown.getInputs() : shown.getOutputs();
        ASSERT_FALSE(connectors.empty());
        EXPECT_EQ(connectors.back().name, c.name);
    }
    EXPECT_EQ(shown.getInputs().size(), 1u);
    EXPECT_EQ(shown.getOutputs().size(), 3u);

    auto* inputs = window->getWidget<gui::CollapsePane>("inputs");
    auto* outputs = window->getWidget<gui::CollapsePane>("outputs");
    auto arrows = [&](const char* shot) {
        const screen::Frame f = screen::grab(
            COMPOSITOR_W, COMPOSITOR_H, [&] { state.drawComponents(); }, shot);
        std::string out;
        for (gui::Widget* pane : {(gui::Widget*)inputs, (gui::Widget*)outputs})
            out += screen::arrowIn(f, pane->findTemplateWidget("_state")->getAbsoluteRect());
        return out;
    };
    EXPECT_EQ(arrows("editor-compositor-open.png"), "dd");
    click(inputs->findTemplateWidget("_text"));
    EXPECT_FALSE(inputs->isExpanded());
    EXPECT_EQ(arrows("editor-compositor-closed.png"), "rd");
    click(inputs->findTemplateWidget("_text"));
    EXPECT_TRUE(inputs->isExpanded());

    // A variable row, made and removed by clicks
    gui::Widget* list = window->findWidget("variablelist");
    ASSERT_NE(list, nullptr);
    gui::Widget* row = addVariableRow();
    ASSERT_NE(row, nullptr);
    auto* group = gui::Widget::cast<gui::Combobox>(row->findTemplateWidget("group"));
    ASSERT_NE(group, nullptr);
    click(group);
    EXPECT_TRUE(group->isListOpen()) << "the group list does not open";
    click(group);
    EXPECT_FALSE(group->isListOpen());
    click(row->findTemplateWidget("remove"));
    EXPECT_EQ(list->getWidgetCount(), 0) << "the remove button is out of reach";
    tool->setCompositor(nullptr);
}

// A variable row opened as a user opens it: each channel's number whole
// beside its arrows, the row within the panel, and the panel following the
// sash as it is dragged, its lists and rows as wide as it is
TEST_F(CompositorEditorGL, AnOpenVariableRowReadsWholeAndFollowsTheSash) {
    // The sun's direction as the game sets it, to a float's precision
    base::ShaderVars* constants = resources->shaderVars.get("constants");
    ASSERT_NE(constants, nullptr);
    float* light = constants->getFloat("lightDirection");
    ASSERT_NE(light, nullptr);
    const vec3 was(light[0], light[1], light[2]);
    const vec3 sun(std::cos(1.0f) * std::sin(2.5f), std::sin(1.0f), -std::cos(1.0f) * std::cos(2.5f));
    constants->setVec3("lightDirection", sun);
    struct Restore {
        base::ShaderVars* vars;
        vec3 value;
        ~Restore() { vars->setVec3("lightDirection", value); }
    } restore{constants, was};
    // The row's variable joins the suite's graph, which the next test reads
    struct KeepVariables {
        base::CompositorGraph* graph;
        std::vector<base::CompositorGraph::Variable> saved;
        ~KeepVariables() {
            const std::vector<base::CompositorGraph::Variable> now = graph->getVariables();
            for (const auto& v : now) graph->removeVariable(v.shared.c_str(), v.name.c_str());
            for (const auto& v : saved) graph->setVariable(v.shared.c_str(), v.name.c_str(), v.value);
        }
    };
    ASSERT_NE(tool->getGraph(), nullptr);
    KeepVariables keep{tool->getGraph(), tool->getGraph()->getVariables()};
    frame();
    editor::CompositorNode* world = node("world");
    const Rect body = world->getAbsoluteRect();
    {
        OutputCapture quiet;
        click(Point(body.x + 10, body.y + body.height - 6));
    }
    ASSERT_TRUE(world->isSelected());
    gui::Widget* window = tool->getWindow();
    gui::Widget* row = addVariableRow();
    ASSERT_NE(row, nullptr);
    auto* names = gui::Widget::cast<gui::Combobox>(row->findTemplateWidget("name"));
    ASSERT_NE(names, nullptr);
    click(names);
    ASSERT_TRUE(names->isListOpen());
    int item = -1;
    for (unsigned i = 0; i < names->getList()->getItemCount(); ++i)
        if (std::string(names->getList()->getItem(i).getText(0)) == "lightDirection") item = (int)i;
    ASSERT_GE(item, 0) << "no lightDirection among the constants";
    const Rect open = names->getList()->getClient()->getAbsoluteRect();
    const int rowHeight = names->getList()->getRowHeight();
    click(Point(open.x + 20, open.y + item * rowHeight + rowHeight / 2));
    ASSERT_STREQ(names->getText(), "lightDirection");
    auto* pane = gui::Widget::cast<gui::CollapsePane>(row);
    ASSERT_NE(pane, nullptr);
    click(row->findTemplateWidget("_state"));
    ASSERT_TRUE(pane->isExpanded());
    step();
    const char* channels[] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        auto* box = gui::Widget::cast<gui::SpinboxFloat>(row->findTemplateWidget(channels[i]));
        ASSERT_NE(box, nullptr) << channels[i];
        EXPECT_FLOAT_EQ(box->getValue(), (&sun.x)[i]) << channels[i];
    }
    screen::grab(
        COMPOSITOR_W, COMPOSITOR_H, [&] { state.drawComponents(); }, "editor-compositor-variable.png");
    EXPECT_TRUE(layoutcheck::readable(window));

    // Dragged by its sash, the panel's width goes to its lists, the row
    // and the details, and the graph starts where the sash ends. The sash
    // goes all the way to the window's edge, folding the panel away; opened
    // again to the width its rows were laid out for, they read whole as before
    auto* split = window->getWidget<gui::SplitPane>("split");
    ASSERT_NE(split, nullptr);
    gui::Widget* sash = split->getSash(0);
    gui::Widget* left = window->findWidget("leftpanel");
    gui::Widget* graph = window->findWidget("graph");
    ASSERT_TRUE(sash && left && graph);
    const int designed = left->getSize().x;
    // The buttons at the right end of the buffer and pass rows (remove, and
    // the "+" of a buffer's formats) keep their distance from the panel's
    // right edge as it moves, as the rows above them do
    struct EndButton {
        const gui::Widget* button;
        std::string name;
        int gap;
    };
    std::vector<EndButton> ends;
    auto panelRight = [&] { return left->getAbsoluteRect().x + left->getSize().x; };
    for (const char* listName : {"bufferlist", "passlist"}) {
        gui::Widget* list = window->findWidget(listName);
        ASSERT_NE(list, nullptr) << listName;
        ASSERT_GT(list->getWidgetCount(), 0) << "the world node shows no " << listName << " rows";
        int index = 0;
        for (gui::Widget* item : *list) {
            const std::string at = std::string(listName) + " row " + std::to_string(index++);
            const gui::Widget* buttons[] = {
                item->findWidget("remove"),
                item->findWidget("buffers") ? item->findWidget("buffers")->findTemplateWidget("add") : nullptr};
            ASSERT_NE(buttons[0], nullptr) << at << " has no remove button";
            for (const gui::Widget* b : buttons) {
                if (!b) continue;
                const Rect r = b->getAbsoluteRect();
                ends.push_back({b, at + (b == buttons[0] ? " X" : " +"), panelRight() - (r.x + r.width)});
            }
        }
    }
    const struct {
        int by, width;
        const char* shot;
    } drags[] = {{120, designed + 120, "editor-compositor-sash-wider.png"},
                 {-100, designed + 20, "editor-compositor-sash-back.png"},
                 {-20, designed, "editor-compositor-sash-designed.png"},
                 {-designed - 20, 0, "editor-compositor-sash-folded.png"},
                 {designed, designed, "editor-compositor-sash-reopened.png"}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.shot);
        const Point grip = editortest::centre(sash);
        drag(grip, grip + Point(d.by, 0));
        const Rect panel = left->getAbsoluteRect();
        EXPECT_EQ(panel.width, d.width);
        EXPECT_EQ(sash->getAbsoluteRect().x, panel.x + panel.width);
        EXPECT_EQ(graph->getAbsoluteRect().x, sash->getAbsoluteRect().x + sash->getSize().x) << "a gap or an overlap";
        if (d.width == 0) {
            // Folded away: the graph starts at the window's left edge
            EXPECT_EQ(sash->getAbsoluteRect().x, split->getAbsoluteRect().x) << "the sash stops short of the edge";
            screen::grab(
                COMPOSITOR_W, COMPOSITOR_H, [&] { state.drawComponents(); }, d.shot);
            continue;
        }
        for (const gui::Widget* child : *left) {
            const Rect r = child->getAbsoluteRect();
            EXPECT_EQ(r.x, panel.x) << child->getName();
            EXPECT_EQ(r.x + r.width, panel.x + panel.width) << child->getName() << " does not follow the panel";
        }
        const Rect a = row->findTemplateWidget("a")->getAbsoluteRect();
        // (the boxes share the row's width, give or take a pixel of rounding)
        EXPECT_GE(a.x + a.width, row->getAbsoluteRect().x + row->getSize().x - 2) << "the row keeps its width";
        EXPECT_LE(a.x + a.width, panel.x + panel.width) << "the A box runs under the panel's edge";
        for (const EndButton& e : ends) {
            const Rect r = e.button->getAbsoluteRect();
            EXPECT_EQ(panelRight() - (r.x + r.width), e.gap) << e.name << " stays behind as the panel's edge moves";
        }
        screen::grab(
            COMPOSITOR_W, COMPOSITOR_H, [&] { state.drawComponents(); }, d.shot);
        EXPECT_TRUE(layoutcheck::readable(window));
    }
}

} // namespace

// Shrunk by its grip as far as it goes and grown back, the window shows its
// left column as before: the sash comes back to where it was
TEST_F(CompositorEditorGL, ShrunkByItsGripToItsMinimumAndGrownBackTheColumnsAreAsBefore) {
    gui::Widget* window = tool->getWindow();
    gui::Widget* grip = window->findTemplateWidget("_sizebr");
    auto* split = window->getWidget<gui::SplitPane>("split");
    gui::Widget* left = window->findWidget("leftpanel");
    ASSERT_TRUE(grip && split && left);
    const Point size = window->getSize();
    const int sash = split->getSash(0)->getPosition().x, column = left->getSize().x;
    const Point from = editortest::centre(grip);
    drag(from, Point(0, 0));
    ASSERT_LT(window->getSize().x, size.x) << "the grip did not shrink the window";
    const std::string shrunk = "shrunk to " + std::to_string(window->getSize().x) + " x " +
                               std::to_string(window->getSize().y) + ", the sash at " +
                               std::to_string(split->getSash(0)->getPosition().x);
    drag(editortest::centre(grip), from);
    ASSERT_EQ(window->getSize(), size) << "the grip did not grow the window back; " << shrunk;
    EXPECT_EQ(split->getSash(0)->getPosition().x, sash) << shrunk;
    EXPECT_EQ(left->getSize().x, column) << shrunk;
    EXPECT_TRUE(layoutcheck::readable(window));
}
