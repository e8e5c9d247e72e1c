// The editor's tool registry and the host's dispatch of one step's input to
// its tools, without a display.
#include "editor/editorcomponent.h"
#include "editor/sceneeditor.h"
#include "game/gamestate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string g_log;

// Logs every call and answers the input events with fixed values
class FakeTool : public editor::EditorComponent {
public:
    FakeTool(const char* name = "?", bool consume = false) : m_name(name), m_consume(consume) {}
    void initialise() override { g_log += std::string("init ") + m_name + " "; }
    bool mouseEvent(const editor::EditorInput&) override { return answer("mouse"); }
    bool wheelEvent(const editor::EditorInput&) override { return answer("wheel"); }
    bool keyEvent(int) override { return answer("key"); }
    bool answer(const char* what) {
        g_log += std::string(what) + " " + m_name + " ";
        return m_consume;
    }
    const char* m_name;
    bool m_consume;
};

template<int N> class Registered : public FakeTool {
public:
    Registered() : FakeTool(N == 1 ? "one" : N == 2 ? "two" : "three") {}
};

// A host whose tools are set by the test
class Host : public editor::SceneEditor {
public:
    // The tools stay the test's: the list is emptied before the host goes
    void setTools(std::vector<editor::EditorComponent*> tools) {
        m_components.clear();
        for (editor::EditorComponent* t : tools) adoptComponent(t);
    }
    std::string order() const {
        std::string s;
        for (editor::EditorComponent* c : getComponents()) s += std::string(static_cast<FakeTool*>(c)->m_name) + " ";
        return s;
    }
};

std::vector<std::string> registryNames() {
    std::vector<std::string> names;
    for (const auto& e : editor::getEditorComponentRegistry()) names.push_back(e.name);
    return names;
}

TEST(EditorRegistry, KeepsTheFirstOfEqualNamesInRegistrationOrder) {
    auto& registry = editor::getEditorComponentRegistry();
    const std::vector<editor::EditorComponentEntry> before = registry;
    registry.clear();
    std::string second = "Second"; // compared by content, not by pointer
    editor::registerEditorComponent<Registered<1>>("First");
    editor::registerEditorComponent<Registered<2>>("Second");
    editor::registerEditorComponent<Registered<3>>(second.c_str());
    editor::registerEditorComponent<Registered<3>>("First");
    editor::registerEditorComponent<Registered<3>>("AssetBrowser");
    EXPECT_EQ(registryNames(), (std::vector<std::string>{"First", "Second", "AssetBrowser"}));
    // A host puts its own tools first and leaves out registered tools of their
    // names; the registry is the program's, as it was, while hosts come and go
    for (int i = 0; i < 2; ++i) {
        Host host;
        std::vector<std::string> names;
        for (const auto& e : editor::SceneEditor::toolList()) names.push_back(e.name);
        EXPECT_EQ(names,
                  (std::vector<std::string>{"LayoutViewer", "CompositorEditor", "AssetBrowser", "First", "Second"}))
            << "host " << i + 1;
    }
    EXPECT_EQ(registryNames(), (std::vector<std::string>{"First", "Second", "AssetBrowser"}));
    std::unique_ptr<editor::EditorComponent> made(registry[1].create());
    EXPECT_STREQ(static_cast<FakeTool*>(made.get())->m_name, "two");
    registry = before;
}

TEST(EditorDispatch, FirstTrueConsumesEachKindOfInputSeparately) {
    struct Case {
        bool consume[3];
        bool mouseChanged;
        float wheel;
        int key;
        int consumedBefore;
        const char* log;
        int consumedAfter;
    };
    const Case cases[] = {
        // Nobody takes it: every tool is asked, nothing consumed
        {{false, false, false}, true, 0, 0, 0, "mouse a mouse b mouse c ", 0},
        // The first true stops the pass and marks the mouse
        {{false, true, true}, true, 0, 0, 0, "mouse a mouse b ", base::INPUT_MOUSE},
        // A consumed mouse does not stop the wheel and key passes of the same step
        {{true, false, false},
         true,
         1,
         30,
         0,
         "mouse a wheel a key a ",
         base::INPUT_MOUSE | base::INPUT_WHEEL | base::INPUT_KEYBOARD},
        // No movement, no mouse pass; a wheel or keyboard taken earlier is not offered
        {{true, true, true},
         false,
         1,
         30,
         base::INPUT_WHEEL | base::INPUT_KEYBOARD,
         "",
         base::INPUT_WHEEL | base::INPUT_KEYBOARD},
        {{false, false, true}, false, -2, 0, 0, "wheel a wheel b wheel c ", base::INPUT_WHEEL},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        base::GameState state;
        auto* host = new Host();
        state.addComponent(host);
        FakeTool a("a", c.consume[0]), b("b", c.consume[1]), t("c", c.consume[2]);
        host->setTools({&a, &b, &t});
        state.addConsumedInput(c.consumedBefore);
        base::Input::MouseState mouse;
        mouse.wheel = c.wheel;
        editor::EditorInput in;
        in.mouse = &mouse;
        g_log.clear();
        host->dispatchInput(in, c.mouseChanged, c.key);
        EXPECT_EQ(g_log, c.log) << "case " << i;
        EXPECT_EQ(state.getConsumedInput(), c.consumedAfter) << "case " << i;
        host->setTools({});
        state.removeComponent(host);
    }
}

TEST(EditorDispatch, MoveToFrontAsksThatToolFirst) {
    struct Case {
        int moved;
        const char* order;
    };
    const Case cases[] = {{0, "a b c d "}, {2, "c a b d "}, {3, "d a b c "}};
    for (const Case& c : cases) {
        base::GameState state;
        auto* host = new Host();
        state.addComponent(host);
        FakeTool tools[4] = {{"a", true}, {"b", true}, {"c", true}, {"d", true}};
        host->setTools({&tools[0], &tools[1], &tools[2], &tools[3]});
        tools[c.moved].moveToFront();
        EXPECT_EQ(host->order(), c.order) << "moved " << c.moved;
        base::Input::MouseState mouse;
        editor::EditorInput in;
        in.mouse = &mouse;
        g_log.clear();
        host->dispatchInput(in, true, 0);
        EXPECT_EQ(g_log, std::string("mouse ") + c.order[0] + " ") << "moved " << c.moved;
        host->setTools({});
        state.removeComponent(host);
    }
}

} // namespace
