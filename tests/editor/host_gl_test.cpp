#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The editor host in a game state on a real window, driven by real X events:
// F12 opens and closes it, and the pointer over its toolbar is the editor's.
#include "editor/assetbrowser.h"
#include "editor/compositoreditor.h"
#include "editor/editorcomponent.h"
#include "editor/outliner.h"
#include "editor/sceneeditor.h"
#include "gui/button.h"
#include "gui/combobox.h"
#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/scrollpane.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "resources/resources.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "model/shapes.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "scene/autovariables.h"
#include "layoutcheck.h"
#include "output.h"
#include "screen.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "editortest.h"

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const int HOST_W = 400, HOST_H = 300;
std::string g_calls;

// A tool with a toolbar button and no window; logs what the host asks of it
class ButtonTool : public editor::EditorComponent {
public:
    void initialise() override { m_button = addToggleButton(nullptr, "editors", "scene"); }
    bool isVisible() const override { return m_open; }
    void show() override { m_open = true, g_calls += "show "; }
    void refresh() override { g_calls += "refresh "; }
    void hide() override { m_open = false, g_calls += "hide "; }
    gui::Button* m_button = nullptr;
    bool m_open = false;
};
ButtonTool* g_tool = nullptr;

class EditorHostGL : public editortest::EditorWindowTest {
protected:
    EditorHostGL() : EditorWindowTest(HOST_W, HOST_H) {}
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        editor::registerEditorComponent(
            "ButtonTool", +[] { return (editor::EditorComponent*)(g_tool = new ButtonTool()); });
        state.addComponent(host = new editor::SceneEditor());
        state.addComponent(probe = new gamewindow::InputProbe());
        moveTo(HOST_W / 2, HOST_H / 2);
        step();
    }
    void TearDown() override {
        if (probe) state.removeComponent(probe);
        EditorWindowTest::TearDown();
    }

    // F12, the editor's banner kept off the console
    void openEditor() {
        OutputCapture quiet;
        type(XK_F12);
    }

    gamewindow::InputProbe* probe = nullptr; // added after the host: updates after it
};

// The line the editor prints as it asks for a tool's file in the source
// folder. A folder deeper than the editor looks in is never asked (the
// program's own copy is read at once), so then there is no such line.
std::string sourceFolderLoad(const char* file) {
    const std::string path = std::string(OSTRANE_SOURCE_DIR) + "/src/editor/data/" + file;
    return path.size() <= 62 ? "Loading gui " + path + "\n" : std::string();
}

TEST_F(EditorHostGL, F12OpensTheToolbarAndTheEditorTakesThePointerOverIt) {
    OutputCapture capture;
    type(XK_F12);
    const std::string out = capture.text();
    // The gui reader's own lines fall between the banner and the tools: the
    // editor's file on disk, absent here, then the built-in copy; each tool
    // reads its file from the source folder
    EXPECT_EQ(out.rfind("------ EDITOR ------\nLoading gui data/editor/editor.xml\nLoading gui\n", 0), 0u) << out;
    for (const char* file : {"layout.xml", "compositor.xml", "assets.xml", "material.xml"}) {
        const std::string line = sourceFolderLoad(file);
        if (!line.empty())
            EXPECT_NE(out.find("\n" + line), std::string::npos) << file << "\n" << out;
        else
            EXPECT_EQ(out.find(std::string(OSTRANE_SOURCE_DIR) + "/src/editor/data/" + file), std::string::npos)
                << "a path deeper than the editor looks in was tried\n"
                << out;
    }
    const size_t created = out.find("\n[Creating editor component ButtonTool]\n");
    EXPECT_NE(created, std::string::npos) << out;
    EXPECT_EQ(out.find("--------------------\n"), out.size() - 21) << out;
    EXPECT_EQ(out.find("Error: Skin"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << "the editor's layout asks for nothing this build lacks\n" << out;
    ASSERT_TRUE(host->isActive());
    ASSERT_NE(host->getGUI(), nullptr);
    ASSERT_EQ(editor::getEditorComponentRegistry().size(), 1u) << "the registry stays as the program left it";
    ASSERT_NE(g_tool, nullptr);
    ASSERT_FALSE(host->getComponents().empty());
    ASSERT_EQ(host->getComponents().back(), g_tool) << "tools registered before the host come after its own";
    gui::Widget* toolbar = host->getGUI()->getNamedWidget("editor");
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(g_tool->m_button, nullptr);
    EXPECT_TRUE(toolbar->isAncestorOf(g_tool->m_button)) << "the tool's button is on the toolbar";

    // Over the toolbar the game sees the mouse consumed; elsewhere it does not
    const Rect r = g_tool->m_button->getAbsoluteRect();
    const Point button(r.x + r.width / 2, r.y + r.height / 2);
    moveTo(button.x, button.y);
    step();
    EXPECT_EQ(probe->m_seen & base::INPUT_MOUSE, base::INPUT_MOUSE);
    moveTo(10, HOST_H - 10);
    step();
    EXPECT_EQ(probe->m_seen & base::INPUT_MOUSE, 0);

    // The toolbar button opens the tool, and a second F12 hides it
    g_calls.clear();
    click(button);
    EXPECT_EQ(g_calls, "show refresh ");
    EXPECT_TRUE(g_tool->m_button->isSelected());
    g_calls.clear();
    OutputCapture quiet;
    type(XK_F12);
    EXPECT_FALSE(host->isActive());
    EXPECT_EQ(g_calls, "hide ");
    moveTo(button.x, button.y);
    step();
    EXPECT_EQ(probe->m_seen & base::INPUT_MOUSE, 0) << "a closed editor leaves the pointer to the game";

    // Opening again shows only a tool that says it is visible, and builds nothing anew
    g_calls.clear();
    type(XK_F12);
    EXPECT_TRUE(host->isActive());
    EXPECT_EQ(g_calls, "");
    type(XK_F12);
    g_tool->m_open = true;
    g_calls.clear();
    type(XK_F12);
    EXPECT_EQ(g_calls, "show refresh ");
    EXPECT_EQ(quiet.text(), "");
}

} // namespace

namespace {

const char* const pickVertex = "#version 330\n"
                               "in vec3 vertex;\n"
                               "uniform mat4 transform;\n"
                               "void main() { gl_Position = transform * vec4(vertex, 1.0); }\n";
const char* const pickFragment = "#version 330\n"
                                 "out vec4 buf0;\n"
                                 "void main() { buf0 = vec4(1.0); }\n";

// Boxes 4 units wide seen from the front, one unit per window pixel with the
// origin at the window's centre, so the box at (x, y) covers pixel
// (x + 200, y + 150) counted from the bottom.
// A tool whose layout file is not in the source folder: the gui reader is
// asked for it all the same, and says so, before the copy built in is read
class BuiltInLayoutTool : public editor::EditorComponent {
public:
    void initialise() override { m_window = loadGUI("builtinonly.xml", "<gui><widget name=\"builtinonly\"/></gui>"); }
    gui::Widget* m_window = nullptr;
};
BuiltInLayoutTool* g_builtIn = nullptr;

TEST_F(EditorHostGL, ALayoutMissingFromTheSourceFolderIsAskedForThenReadFromTheProgram) {
    editor::registerEditorComponent(
        "BuiltInLayoutTool", +[] { return (editor::EditorComponent*)(g_builtIn = new BuiltInLayoutTool()); });
    OutputCapture capture;
    type(XK_F12);
    const std::string out = capture.text();
    EXPECT_NE(out.find("[Creating editor component BuiltInLayoutTool]\n" + sourceFolderLoad("builtinonly.xml") +
                       "Loading gui\n"),
              std::string::npos)
        << out;
    ASSERT_NE(g_builtIn, nullptr);
    ASSERT_NE(g_builtIn->m_window, nullptr);
    EXPECT_STREQ(g_builtIn->m_window->getName(), "builtinonly");
    EXPECT_FALSE(g_builtIn->m_window->isVisible()) << "a tool's window starts hidden";
}

// The tools a host created as it opened, as its banner names them
std::string openAndListTools(editor::SceneEditor* host) {
    OutputCapture capture;
    host->setActive(true);
    const std::string out = capture.text();
    std::string names;
    const std::string mark = "[Creating editor component ";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) {
        at += mark.size();
        names += out.substr(at, out.find(']', at) - at) + " ";
    }
    return names;
}

class EditorHostsGL : public editortest::EditorWindowTest {
protected:
    EditorHostsGL() : EditorWindowTest(HOST_W, HOST_H) {}
};

// Two hosts one after the other in one program: the second creates each tool
// once whether the first was opened or not, and the tools the program
// registered before either come in both
TEST_F(EditorHostsGL, EachHostCreatesEveryToolOnceAndTheProgramsToolsStay) {
    struct Case {
        bool programTool;
        bool openFirst;
    };
    const Case cases[] = {{false, false}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.programTool ? "a tool registered first, " : "") +
                     (c.openFirst ? "the first host opened" : "the first host never opened"));
        editortest::KeptRegistry kept;
        if (c.programTool)
            editor::registerEditorComponent(
                "ProgramTool", +[] { return (editor::EditorComponent*)new BuiltInLayoutTool(); });
        const std::string expected =
            std::string("LayoutViewer CompositorEditor AssetBrowser ") + (c.programTool ? "ProgramTool " : "");
        // The asset browser adds its image viewer, model viewer and material editor
        const size_t count = c.programTool ? 7 : 6;
        for (int i = 0; i < 2; ++i) {
            state.addComponent(host = new editor::SceneEditor());
            if (i == 1 || c.openFirst) {
                EXPECT_EQ(openAndListTools(host), expected) << "host " << i + 1;
                EXPECT_EQ(host->getComponents().size(), count) << "host " << i + 1;
            }
            closeHost();
        }
        EXPECT_EQ(editor::getEditorComponentRegistry().size(), c.programTool ? 1u : 0u)
            << "the hosts leave the registry as the program left it";
    }
}

TEST_F(EditorHostGL, PickFindsTheNearestDrawableAcrossBatchesAndClampsToTheWindow) {
    base::OwningShader program(base::Shader::create(pickVertex, pickFragment));
    ASSERT_TRUE(program->isLinked());
    base::Material solid, noDepth;
    for (base::Material* m : {&solid, &noDepth}) {
        base::Pass* p = m->addPass();
        p->setShader(program.get());
        p->getVariables().setAuto("transform", base::AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
        p->state.depthWrite = m == &solid;
        ASSERT_NE(p->compile(), base::Pass::FAILED);
    }
    std::unique_ptr<base::Mesh, editortest::MeshDeleter> box(base::createBox(vec3(4)));
    std::vector<std::unique_ptr<base::DrawableMesh>> drawables;
    base::Scene scene;
    std::vector<base::SceneNode*> nodes;
    auto add = [&](vec3 at, base::Material* m = nullptr) {
        drawables.push_back(std::make_unique<base::DrawableMesh>(box.get(), m ? m : &solid));
        nodes.push_back(base::SceneNode::create(scene.getRoot(), nullptr, drawables.back().get(), at, Quaternion()));
        return nodes.back();
    };
    // 600 drawables: the filler lies away from every probed pixel; the
    // probes stand at the indices named in the cases, in the order added
    for (int i = 0; i < 600; ++i) add(vec3(-190 + (i % 30) * 6, 20 + (i / 30) * 6, 0));
    auto probe = [&](int index, vec3 at) { nodes[index]->setPosition(at); };
    // Column at x = 50: nearest (z = 3) in the second batch, farther ones in the first and third
    probe(10, vec3(50, -50, -5));
    probe(300, vec3(50, -50, 3));
    probe(550, vec3(50, -50, -1));
    // Column at x = 100: nearest in the first batch hides a farther one of the third
    probe(20, vec3(100, -50, 4));
    probe(580, vec3(100, -50, 0));
    // Column at x = 150: only a hidden node and a drawable that writes no depth
    probe(30, vec3(150, -50, 0));
    nodes[30]->setVisible(false);
    probe(40, vec3(150, -50, 1));
    drawables[40]->setMaterial(&noDepth);
    // The window's bottom-left and top-right corners
    probe(50, vec3(-199, -149, 0));
    probe(60, vec3(199, 149, 0));
    scene.updateTransforms();

    base::Camera camera;
    camera.setProjection(base::Camera::ORTHOGRAPHIC, -200, 200, 150, -150, -100, -0.1f, 0, 0);
    camera.setPosition(vec3(0, 0, 10));
    host->setScene(&scene, &camera);

    struct Case {
        Point pixel;
        int expected; // index of the node, -1 none
    };
    const Case cases[] = {
        {Point(250, 100), 300},
        {Point(300, 100), 20},
        {Point(350, 100), -1},
        {Point(200, 250), -1},
        {Point(-40, -30), 50},
        {Point(0, 0), 50},
        {Point(HOST_W + 80, HOST_H + 5), 60},
    };
    for (const Case& c : cases) {
        int readBacks = 0;
        base::SceneNode* hit = host->pick(c.pixel, &readBacks);
        EXPECT_EQ(hit, c.expected < 0 ? nullptr : nodes[c.expected]) << c.pixel.x << ", " << c.pixel.y;
        EXPECT_EQ(readBacks, 3) << "after 255, after 510 and at the end";
    }
    host->setScene(nullptr, nullptr);
    EXPECT_EQ(host->pick(Point(250, 100)), nullptr);
}

} // namespace

namespace {

TEST_F(EditorHostGL, TooltipShowsAfterTwentyStepsBelowThePointerInsideItsParent) {
    openEditor();
    ASSERT_TRUE(host->isActive());
    ASSERT_NE(g_tool->m_button, nullptr);
    g_tool->m_button->setToolTip("Scene outliner");
    gui::Widget* tooltip = host->getGUI()->getNamedWidget("tooltip");
    ASSERT_NE(tooltip, nullptr);
    // The button's icon is a template part: hovering it counts as the button
    const Rect r = g_tool->m_button->getAbsoluteRect();
    const Point over(r.x + r.width / 2, r.y + r.height / 2);
    moveTo(over.x, over.y);
    step(); // the pointer arrives: the count starts
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(tooltip->isVisible()) << "step " << i;
        step();
    }
    ASSERT_TRUE(tooltip->isVisible());
    gui::Label* text = gui::Widget::cast<gui::Label>(tooltip->getWidget(0u));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->getCaption(), "Scene outliner");
    // The toolbar sits at the right edge: the tooltip is pushed left to stay inside
    const Point at = tooltip->getRect().position();
    const int parentWidth = tooltip->getParent()->getSize().x;
    EXPECT_EQ(at.y, host->getGUI()->getMousePosition().y + 16);
    EXPECT_EQ(at.x, std::min(host->getGUI()->getMousePosition().x + 1, parentWidth - tooltip->getSize().x));
    EXPECT_LE(at.x + tooltip->getSize().x, parentWidth);
    // A press hides it and starts the count again, as the pointer's arrival
    // did: the last step with the button down and twenty more, and the
    // tooltip is back. A click that comes and goes within one step is a press
    // all the same, and a button held down keeps the count at its start
    // however long it is held.
    const struct Press {
        const char* what;
        int held; // steps the button stays down, 0 for up again within the step
    } presses[] = {
        {"a press held into the next step", 1},
        {"a click within one step", 0},
        {"a press held for 25 steps", 25},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(tooltip->isVisible());
        button(1, true);
        if (!p.held) button(1, false);
        step();
        EXPECT_FALSE(tooltip->isVisible()) << p.what << " left the tooltip up";
        for (int i = 1; i < p.held; ++i) {
            step();
            EXPECT_FALSE(tooltip->isVisible()) << "the tooltip shows " << i << " steps into " << p.what;
        }
        if (p.held) button(1, false);
        for (int i = 0; i < 19; ++i) {
            step();
            EXPECT_FALSE(tooltip->isVisible()) << "step " << i << " after " << p.what;
        }
        step();
        EXPECT_TRUE(tooltip->isVisible()) << "the count did not start again after " << p.what;
    }
}

// A list scrolled under the resting pointer brings another row under it: the
// tooltip never names a row that has moved away, and the new row's own shows
// once the pointer has rested on it
TEST_F(EditorHostGL, ScrollingAnotherRowUnderThePointerTakesTheTooltipAway) {
    openEditor();
    gui::Root* root = host->getGUI();
    gui::Widget* tooltip = root->getNamedWidget("tooltip");
    ASSERT_NE(tooltip, nullptr);
    auto* pane = root->createWidget<gui::Scrollpane>("scrollpane");
    ASSERT_NE(pane, nullptr);
    pane->setBounds(20, 40, 160, 100);
    root->getRootWidget()->add(pane);
    const int rowHeight = 22;
    for (int i = 0; i < 12; ++i) {
        gui::Button* row = root->createWidget<gui::Button>("button");
        ASSERT_NE(row, nullptr);
        const std::string name = "Row " + std::to_string(i);
        row->setCaption(name.c_str());
        row->setToolTip(name.c_str());
        row->setBounds(0, i * rowHeight, 140, rowHeight);
        pane->add(row);
    }
    pane->setClientSize(140, 12 * rowHeight);
    step();
    // What the tooltip says, and the row the pointer is over
    auto said = [&]() -> std::string {
        if (!tooltip->isVisible()) return "";
        return gui::Widget::cast<gui::Label>(tooltip->getWidget(0u))->getCaption();
    };
    auto under = [&]() -> std::string {
        gui::Widget* w = root->getRootWidget()->getWidgetAt(root->getMousePosition(), false, true);
        while (w && w->isTemplateChild()) w = w->getParent(true);
        return w ? w->getToolTip() : "";
    };
    const Point over(60, 40 + rowHeight / 2);
    moveTo(over);
    for (int i = 0; i < 30 && !tooltip->isVisible(); ++i) step();
    ASSERT_EQ(said(), "Row 0");

    // Notches down, one a step, then rest: after every step the tooltip is
    // away or names the row under the pointer
    auto check = [&](const char* when, int i) {
        const std::string text = said(), now = under();
        EXPECT_TRUE(text.empty() || text == now)
            << when << " " << i << ": the tooltip says " << text << " over " << now;
    };
    for (int i = 0; i < 3; ++i) {
        button(5, true);
        button(5, false);
        step();
        check("notch", i);
    }
    ASSERT_GT(pane->getOffset().y, rowHeight) << "the list did not scroll";
    ASSERT_NE(under(), "Row 0");
    for (int i = 0; i < 22; ++i) {
        step();
        check("resting step", i);
    }
    EXPECT_EQ(said(), under()) << "resting on the new row shows its tooltip";
}

// The host's own toolbar buttons, hovered as the user does: each one's
// tooltip names the window a press on it opens
TEST_F(EditorHostGL, EachToolbarButtonSaysWhatItOpens) {
    std::unique_ptr<base::Resources> resources;
    {
        OutputCapture quiet;
        resources = editortest::gameResources();
        type(XK_F12);
    }
    ASSERT_TRUE(host->isActive());
    gui::Root* root = host->getGUI();
    gui::Widget* toolbar = root->getNamedWidget("editor");
    gui::Widget* tooltip = root->getNamedWidget("tooltip");
    ASSERT_TRUE(toolbar && tooltip);
    std::vector<gui::Button*> buttons;
    for (gui::Widget* w : *toolbar)
        if (auto* b = gui::Widget::cast<gui::Button>(w)) buttons.push_back(b);
    struct Case {
        gui::Widget* window;
        const char* tip;
    };
    const auto* outliner = editortest::findTool<editor::LayoutViewer>(host);
    const auto* compositor = editortest::findTool<editor::CompositorEditor>(host);
    const auto* browser = editortest::findTool<editor::AssetBrowser>(host);
    ASSERT_TRUE(outliner && compositor && browser);
    // In the order the host made its tools
    const Case cases[] = {
        {outliner->getWindow(), "Scene Layout"},
        {compositor->getWindow(), "Compositor Editor"},
        {browser->getWindow(), "Assets Browser"},
    };
    ASSERT_GE(buttons.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.tip);
        ASSERT_NE(c.window, nullptr);
        moveTo(HOST_W / 2, HOST_H / 2);
        step();
        moveTo(editortest::centre(buttons[i]));
        for (int n = 0; n < 22 && !tooltip->isVisible(); ++n) step();
        ASSERT_TRUE(tooltip->isVisible()) << "hovering the button shows no tooltip";
        auto* text = gui::Widget::cast<gui::Label>(tooltip->getWidget(0u));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->getCaption(), c.tip);
        step();
        EXPECT_TRUE(layoutcheck::readable(tooltip));
        const Rect r = tooltip->getAbsoluteRect();
        EXPECT_TRUE(Rect(0, 0, HOST_W, HOST_H).contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;

        // The press opens the window of that title
        {
            OutputCapture quiet;
            click(buttons[i]);
        }
        EXPECT_TRUE(c.window->isVisible());
        auto* window = gui::Widget::cast<gui::Window>(c.window);
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->getCaption(), c.tip);
        // Out of the way of the next button
        c.window->setVisible(false);
    }
}

} // namespace

namespace {

TEST_F(EditorHostGL, KeysTypedIntoAnEditorTextBoxAreTheEditorsAlone) {
    openEditor();
    gui::Root* root = host->getGUI();
    ASSERT_NE(root, nullptr);
    auto* box = root->createWidget<gui::Textbox>("editbox");
    ASSERT_NE(box, nullptr);
    box->setBounds(10, 100, 120, 20);
    root->getRootWidget()->add(box);
    struct Case {
        bool focused;
        int consumed;
    };
    for (const Case c : {Case{false, 0}, Case{true, base::INPUT_KEYBOARD}}) {
        if (c.focused) box->setFocus();
        key(XK_q, true);
        step();
        EXPECT_EQ(probe->m_seen & base::INPUT_KEYBOARD, c.consumed) << "focused " << c.focused;
        key(XK_q, false);
        step();
    }
    EXPECT_STREQ(box->getText(), "q");
}

// A wheel notch over an editor list scrolls it; it is no press. Its button
// press and release may fall into one step or two: neither way may it take
// the focus from the text box being typed into, or the keys would reach the
// game.
TEST_F(EditorHostGL, AWheelNotchDoesNotTakeTheFocus) {
    openEditor();
    gui::Root* root = host->getGUI();
    auto* box = root->createWidget<gui::Textbox>("editbox");
    auto* pane = root->createWidget<gui::Scrollpane>("scrollpane");
    ASSERT_TRUE(box && pane);
    box->setBounds(10, 60, 120, 20);
    pane->setBounds(10, 100, 160, 100);
    root->getRootWidget()->add(box);
    root->getRootWidget()->add(pane);
    for (int i = 0; i < 12; ++i) {
        gui::Button* row = root->createWidget<gui::Button>("button");
        ASSERT_NE(row, nullptr);
        row->setBounds(0, i * 22, 140, 22);
        pane->add(row);
    }
    pane->setClientSize(140, 12 * 22);
    step();
    const Point over(60, 150);
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "released a step after the press" : "pressed and released in one step");
        click(editortest::centre(box));
        ASSERT_TRUE(box->hasFocus());
        const int offset = pane->getOffset().y;
        moveTo(over);
        step();
        button(5, true);
        if (!split) button(5, false);
        step();
        moveTo(over + Point(20, 20));
        step();
        if (split) button(5, false);
        step();
        EXPECT_GT(pane->getOffset().y, offset) << "the notch did not scroll the list";
        EXPECT_TRUE(box->hasFocus());
        type(XK_q);
        EXPECT_EQ(probe->m_seen & base::INPUT_KEYBOARD, base::INPUT_KEYBOARD) << "the key reached the game";
    }
    EXPECT_STREQ(box->getText(), "qq") << "typing went on into the box";
}

} // namespace

// Every tool builds its widgets from the host's templates by name: each one
// must exist, be of its class and carry the parts the widget looks for
TEST_F(EditorHostGL, EveryTemplateOfTheEditorGuiBuildsItsClassWithItsParts) {
    type(XK_F12);
    gui::Root* gui = host->getGUI();
    ASSERT_NE(gui, nullptr);
    struct Case {
        const char* name;
        const char* type;
        std::vector<const char*> parts;
    };
    const Case cases[] = {
        {"frame", "Widget", {}},
        {"editbox", "Textbox", {}},
        {"button", "Button", {}},
        {"image", "Image", {}},
        {"icon", "Image", {}},
        {"label", "Label", {}},
        {"checkbox", "Checkbox", {"_box", "_icon", "_text"}},
        {"hsplit", "SplitPane", {"_sash"}},
        {"vsplit", "SplitPane", {"_sash"}},
        {"iconbutton", "Button", {"_icon"}},
        {"spinbox", "Spinbox", {"_text", "_dec", "_inc"}},
        {"spinboxf", "SpinboxFloat", {"_text", "_dec", "_inc"}},
        {"window", "Window", {"_close", "_caption", "_client", "_sizebr"}},
        {"vscroll", "Scrollbar", {"_dec", "_inc", "_block"}},
        {"hscroll", "Scrollbar", {"_dec", "_inc", "_block"}},
        {"listbox", "Listbox", {"_client", "_text", "_scroll"}},
        {"droplist", "Combobox", {"_list", "_text"}},
        {"combobox", "Combobox", {"_list", "_text", "_button"}},
        {"scrollpane", "Scrollpane", {"_vscroll", "_hscroll", "_client"}},
        {"tree", "TreeView", {"_client", "_scroll", "_expand", "_item"}},
        {"graphnode", "Widget", {"_text", "_in", "_out"}},
        {"category", "CollapsePane", {"_header", "_client"}},
        {"connector", "Image", {}},
        {"tabbedpane", "TabbedPane", {"_tabstrip", "_tab", "_client"}},
        {"expandproperty", "CollapsePane", {"_header", "_text", "_state", "_client", "info", "add"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::Widget* w = nullptr;
        const std::string printed = captureOutput([&] { w = gui->createWidget(c.name, nullptr, nullptr, false); });
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(printed, "");
        EXPECT_STREQ(w->getTypeName(), c.type);
        for (const char* part : c.parts) EXPECT_NE(w->findTemplateWidget(part), nullptr) << part;
        delete w;
    }
}

// Every control of the editor's layouts lies where the pointer reaches it:
// none sits inside a widget that keeps its children from being hit (a button
// takes the clicks on its parts itself unless it passes them on)
TEST_F(EditorHostGL, NoControlIsHiddenFromThePointerInsideAnother) {
    openEditor();
    gui::Root* root = host->getGUI();
    ASSERT_NE(root, nullptr);
    auto isControl = [](const gui::Widget* w) {
        return gui::Widget::cast<gui::Button>(w) || gui::Widget::cast<gui::Textbox>(w) ||
               gui::Widget::cast<gui::Combobox>(w) || gui::Widget::cast<gui::Listbox>(w) ||
               gui::Widget::cast<gui::Scrollbar>(w) || gui::Widget::cast<gui::Spinbox>(w) ||
               gui::Widget::cast<gui::SpinboxFloat>(w);
    };
    std::vector<std::string> found;
    int controls = 0;
    // Parts first, then the client's children; blocked names the ancestor that stops hits
    std::function<void(const gui::Widget*, const std::string&, const gui::Widget*)> walk =
        [&](const gui::Widget* w, const std::string& path, const gui::Widget* blocked) {
            const std::string here = path + "/" + (w->getName()[0] ? w->getName() : w->getTypeName());
            if (isControl(w) && (w->getTangible() & 1)) {
                ++controls;
                if (blocked)
                    found.push_back(here + " inside " + blocked->getTypeName() + " \"" + blocked->getName() + "\"");
            }
            const gui::Widget* next = blocked ? blocked : (w->getTangible() & 2) ? nullptr : w;
            for (int i = 0; i < w->getTemplateCount(); ++i) walk(w->getTemplateWidget((unsigned)i), here, next);
            if (w->getClient() == w)
                for (const gui::Widget* child : *w) walk(child, here, next);
        };
    for (const char* name : root->getTemplateNames())
        if (const gui::Widget* t = root->getTemplate(name)) walk(t, std::string("template ") + name, nullptr);
    for (const gui::Widget* w : *root->getRootWidget()) walk(w, "", nullptr);
    EXPECT_GT(controls, 100) << "the tools' layouts are not all loaded";
    std::string list;
    for (const std::string& f : found) list += f + "\n";
    EXPECT_TRUE(found.empty()) << list;
}

// The toolbar and a tooltip as the user reads them: a tooltip takes the size
// of its text (an asset's three lines too) and stays on the screen
TEST_F(EditorHostGL, TheToolbarAndTooltipsAreReadable) {
    openEditor();
    ASSERT_TRUE(host->isActive());
    gui::Root* root = host->getGUI();
    gui::Widget* toolbar = root->getNamedWidget("editor");
    gui::Widget* tooltip = root->getNamedWidget("tooltip");
    ASSERT_TRUE(toolbar && tooltip);
    EXPECT_TRUE(layoutcheck::readable(toolbar));

    // A button at the top right, and one at the bottom left of the screen
    gui::Button* low = root->createWidget<gui::Button>("button");
    ASSERT_NE(low, nullptr);
    low->setCaption("Low");
    root->getRootWidget()->add(low, 0, HOST_H - low->getSize().y);
    struct Case {
        gui::Widget* target;
        const char* tip;
    };
    const Case cases[] = {
        {g_tool->m_button, "Door.png\nTexture: Door.png\nPath: /work/ostrane/data/Door.png"},
        {g_tool->m_button, "Asset types to list"},
        {low, "Create a new asset here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        c.target->setToolTip(c.tip);
        moveTo(HOST_W / 2, HOST_H / 2);
        step();
        moveTo(editortest::centre(c.target));
        for (int i = 0; i < 22 && !tooltip->isVisible(); ++i) step();
        ASSERT_TRUE(tooltip->isVisible());
        step();
        EXPECT_TRUE(layoutcheck::readable(tooltip));
        const Rect r = tooltip->getAbsoluteRect();
        EXPECT_TRUE(Rect(0, 0, HOST_W, HOST_H).contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

// The tooltip sits one pixel right of and sixteen below the pointer wherever
// that is on the widget, pushed left to stay inside, and up only where it
// would run off the bottom of the screen
TEST_F(EditorHostGL, TooltipSitsJustBelowAndRightOfThePointer) {
    openEditor();
    gui::Root* root = host->getGUI();
    gui::Widget* tooltip = root->getNamedWidget("tooltip");
    ASSERT_NE(tooltip, nullptr);
    // Tall and wide: the pointer can rest high on it, at its right and low
    gui::Button* big = root->createWidget<gui::Button>("button");
    ASSERT_NE(big, nullptr);
    big->setBounds(20, 40, HOST_W - 25, HOST_H - 45);
    big->setToolTip("A large target");
    root->getRootWidget()->add(big);
    struct Case {
        Point pointer;
        bool pushedLeft, liftedUp;
    };
    const Case cases[] = {
        {Point(40, 60), false, false},
        {Point(HOST_W - 10, 100), true, false},
        {Point(60, HOST_H - 10), false, true},
        {Point(HOST_W - 10, HOST_H - 10), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pointer.x) + "," + std::to_string(c.pointer.y));
        moveTo(5, 5);
        step();
        moveTo(c.pointer);
        for (int i = 0; i < 22 && !tooltip->isVisible(); ++i) step();
        ASSERT_TRUE(tooltip->isVisible());
        step();
        const Rect r = tooltip->getAbsoluteRect();
        EXPECT_EQ(r.x, c.pushedLeft ? HOST_W - r.width : c.pointer.x + 1);
        EXPECT_EQ(r.y, c.liftedUp ? HOST_H - r.height : c.pointer.y + 16);
        if (c.pushedLeft && c.liftedUp)
            screen::grab(
                HOST_W, HOST_H, [&] { state.drawComponents(); }, "editor-tooltip-corner.png");
        EXPECT_TRUE(Rect(0, 0, HOST_W, HOST_H).contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}
