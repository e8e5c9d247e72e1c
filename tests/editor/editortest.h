#pragma once
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
// The editor host over a game window driven by XTest (see gamewindow.h), and
// ToolFixture: the host open over the resource registry of data/, with one
// tool of the test's choice registered in it.
#include "editor/editorcomponent.h"
#include "editor/sceneeditor.h"
#include "gui/root.h"
#include "model/mesh.h"
#include "output.h"
#include "resources/resources.h"
// Last: the X11 headers define names (COUNT, None) the engine's headers use
#include "gamewindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editortest {

// Owns a mesh that a test gives its drawables
struct MeshDeleter {
    void operator()(base::Mesh* m) const { delete m; }
};

// Where a click on a widget lands
inline Point centre(const gui::Widget* w) {
    const Rect r = w->getAbsoluteRect();
    return Point(r.x + r.width / 2, r.y + r.height / 2);
}

// The first widget of a type in a tree of widgets, depth first; null for none
template<class T> T* findInside(gui::Widget* top) {
    std::vector<gui::Widget*> stack;
    if (top) stack.push_back(top);
    while (!stack.empty()) {
        gui::Widget* w = stack.back();
        stack.pop_back();
        if (T* found = gui::Widget::cast<T>(w)) return found;
        for (auto it = w->end(); it != w->begin();) stack.push_back(*--it);
    }
    return nullptr;
}

// A resource registry over the game's data, its compositor chain loaded
inline std::unique_ptr<base::Resources> gameResources() {
    auto resources = std::make_unique<base::Resources>();
    const std::string data = std::string(OSTRANE_SOURCE_DIR) + "/data";
    resources->addPath((data + "/compositor").c_str(), true, "");
    resources->addPath(data.c_str(), true, "");
    resources->loadResourceFile("compositor.xml", true);
    return resources;
}

// The host's first tool of a type, or null
template<class T> T* findTool(const editor::SceneEditor* host) {
    for (editor::EditorComponent* c : host->getComponents())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

// Gives the tool registry back as it was when it was made, whatever a test
// registered in between: the registry outlives every test of the program
class KeptRegistry {
public:
    KeptRegistry() : m_saved(editor::getEditorComponentRegistry()) {}
    ~KeptRegistry() { editor::getEditorComponentRegistry() = m_saved; }
    KeptRegistry(const KeptRegistry&) = delete;
    KeptRegistry& operator=(const KeptRegistry&) = delete;

private:
    std::vector<editor::EditorComponentEntry> m_saved;
};

// A game window whose state holds the editor host (added by the fixture)
class EditorWindowTest : public gamewindow::GameWindowTest {
protected:
    using GameWindowTest::GameWindowTest;

    void TearDown() override {
        closeHost();
        GameWindowTest::TearDown();
    }
    // For fixtures that free what the host shows before the window goes
    void closeHost() {
        if (host) state.removeComponent(host);
        host = nullptr;
    }

    using GameWindowTest::click;
    void click(const gui::Widget* w) { click(centre(w)); }

    // A window's size grip pressed at its centre, moved by `by` in `moves`
    // even moves and let go. A step runs only after the events whose bit is
    // set in steps (bit 0 the pointer reaching the grip, bit 1 the press,
    // bit 1 + i the i-th move), and after the release; moved(i) is called
    // after the step that follows the i-th move.
    void dragGrip(gui::Widget* window, Point by, unsigned steps, int moves = 4,
                  const std::function<void(int)>& moved = nullptr) {
        gui::Widget* grip = window->findTemplateWidget("_sizebr");
        ASSERT_NE(grip, nullptr);
        const Point from = centre(grip);
        moveTo(from);
        if (steps & 1) step();
        GameWindowTest::button(1, true);
        if (steps & 2) step();
        for (int i = 1; i <= moves; ++i) {
            moveTo(from + Point(by.x * i / moves, by.y * i / moves));
            if (steps & (2u << i)) {
                step();
                if (moved) moved(i);
            }
        }
        GameWindowTest::button(1, false);
        step();
        step(); // the step after the drag leaves the size alone
    }

    editor::SceneEditor* host = nullptr;
    KeptRegistry keptRegistry;
};

template<class Tool> class ToolFixture : public EditorWindowTest {
protected:
    static constexpr int W = 800, H = 600;
    ToolFixture() : EditorWindowTest(W, H) {}

    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        resources = std::make_unique<base::Resources>();
        resources->addPath("data");
        editor::registerEditorComponent(
            "Tool", +[] { return (editor::EditorComponent*)new Tool(); });
        state.addComponent(host = new editor::SceneEditor());
        {
            OutputCapture quiet;
            host->setActive(true);
        }
        // The host's own tools come first; the one registered here is last
        ASSERT_FALSE(host->getComponents().empty());
        tool = dynamic_cast<Tool*>(host->getComponents().back());
        ASSERT_NE(tool, nullptr);
        moveTo(W - 5, H - 5);
        step();
    }
    void TearDown() override {
        closeHost();
        resources.reset();
        EditorWindowTest::TearDown();
    }

    gui::Root* gui() const { return host->getGUI(); }
    // A tool window belongs to the gui once the asset browser added it there
    gui::Widget* adopt(gui::Widget* w) {
        if (w && !w->getParent()) gui()->getRootWidget()->add(w);
        return w;
    }
    // Places a tool window on the gui as the asset browser does
    void place(gui::Widget* w, int left, int top) {
        adopt(w);
        w->setPosition(left, top);
        w->setVisible(true);
        w->raise();
    }
    // A button pressed or released, then a step
    void button(int n, bool down) {
        GameWindowTest::button(n, down);
        step();
    }

    std::unique_ptr<base::Resources> resources;
    Tool* tool = nullptr;
};

} // namespace editortest
