#pragma once
// The in-game editor host: a persistent game-state component that F12
// switches on and off. It owns a gui root of its own and the editor tools;
// while active it updates before every other component, feeds its gui and
// then the tools, and marks the input it took as consumed so that the game
// does not act on a click over an editor window. It draws over everything.

#include "delegate.h"
#include "editor/asset.h"
#include "editor/editorcomponent.h"
#include "game/gamestate.h"

#include <functional>
#include <memory>
#include <vector>

namespace base {
class Camera;
class CompositorChain;
class FileSystem;
class Scene;
class SceneNode;
class Drawable;
class FrameBuffer;
} // namespace base

namespace gui {
class Root;
class Widget;
class Button;
} // namespace gui

namespace editor {

// A list of callbacks that grows to 1, then by 2 at a time
template<class Signature> class CallbackList;
template<class R, class... Args> class CallbackList<R(Args...)> {
public:
    Delegate<R(Args...)>& add() {
        if (m_items.size() == m_capacity) {
            m_capacity = m_capacity == 0 ? 1 : m_capacity + 2;
            m_items.reserve(m_capacity);
        }
        m_items.emplace_back();
        return m_items.back();
    }
    void fire(Args... args) const {
        for (const auto& d : m_items)
            if (d) d(args...);
    }
    size_t size() const { return m_items.size(); }
    size_t capacity() const { return m_capacity; }

private:
    std::vector<Delegate<R(Args...)>> m_items;
    size_t m_capacity = 0;
};

class SceneEditor : public base::GameStateComponent {
public:
    SceneEditor();
    ~SceneEditor() override;
    SceneEditor(const SceneEditor&) = delete;
    SceneEditor& operator=(const SceneEditor&) = delete;

    void setActive(bool on);
    bool isActive() const { return m_active; }
    void setToggleKey(int key) { m_toggleKey = key; }

    void leave() override;
    void update() override;
    void draw() override;
    void resized(const Point& size) override;

    bool findScene();
    void setScene(base::Scene* scene, base::Camera* camera);
    void setCompositorSlot(base::CompositorChain** slot);
    void setCompositor(base::CompositorChain* chain);
    base::CompositorChain* getCompositorChain() const { return m_compositorSlot ? *m_compositorSlot : nullptr; }

    gui::Root* getGUI() const { return m_gui.get(); }
    base::Camera* getCamera() const { return m_camera; }
    base::SceneNode* getSceneRoot() const;
    base::FileSystem* getFileSystem() const { return m_fileSystem; }
    base::SceneNode* getSelectedNode() const { return m_selectedNode; }
    base::Drawable* getSelectedDrawable() const { return m_selectedDrawable; }

    void consumeInput(int flags);
    bool isInputConsumed(int flags) const;
    void cancelSelection(EditorComponent* sender);
    void refreshComponents();
    void addComponent(EditorComponent* tool);
    const std::vector<EditorComponent*>& getComponents() const { return m_components; }

    // The tools the host creates when it first opens: its own (the layout
    // viewer, the compositor editor, the asset browser), then the registry's
    // entries in order, each name once
    static std::vector<EditorComponentEntry> toolList();

    gui::Button* createToolbarButton(const char* iconList, const char* icon);
    bool loadIcons(const char* name, const void* png, int size);

    // The tools the host dispatches to, fed with one step's input. Each pass
    // stops at the first tool that answers true and marks that input consumed.
    void dispatchInput(const EditorInput& input, bool mouseChanged, int lastKey);

    // The node whose drawable is nearest at a window pixel (y from the
    // bottom), or null; a pixel outside the window is moved to its edge.
    // readBacks, when given, receives the number of read-backs made.
    base::SceneNode* pick(const Point& position, int* readBacks = nullptr);
    static Point clampPickPixel(const Point& position, const Point& windowSize);
    // Positions in editor gui coordinates (y from the top)
    bool dropAsset(const Point& position, const Asset& asset);
    bool canDropAsset(const Point& position, const Asset& asset);
    void* dropOnScene(const Asset& asset);

    CallbackList<void(const Asset&, bool)> m_assetChanged;
    CallbackList<void(base::SceneNode*, base::Drawable*)> m_selectionChanged;

private:
    friend class EditorComponent;
    struct PickState {
        Point pixel;
        unsigned bestDepth = 0xFFFFFF;
        std::pair<base::SceneNode*, base::Drawable*> best{nullptr, nullptr};
        std::vector<std::pair<base::SceneNode*, base::Drawable*>> list;
        int readBacks = 0;
    };
    void readPickBuffer(PickState& pick);
    void createGUI();
    void updateTooltip(const base::Input::MouseState& mouse);

    bool m_active = false;
    int m_toggleKey = 58;
    std::unique_ptr<gui::Root> m_gui;
    gui::Widget* m_tooltip = nullptr;
    gui::Widget* m_tooltipTarget = nullptr;
    float m_tooltipTime = 0;
    base::CompositorChain** m_compositorSlot = nullptr;
    base::Camera* m_camera = nullptr;
    base::Scene* m_scene = nullptr;
    base::SceneNode* m_selectedNode = nullptr;
    base::Drawable* m_selectedDrawable = nullptr;
    base::FileSystem* m_fileSystem = nullptr;
    std::unique_ptr<base::FrameBuffer> m_pickTarget;
    std::vector<std::function<void*(const Asset&)>> m_dropHandlers;

protected:
    // Takes a tool into the list without initialising it
    void adoptComponent(EditorComponent* tool) {
        m_components.push_back(tool);
        tool->m_editor = this;
    }
    std::vector<EditorComponent*> m_components;
};

// The editor's own files compiled into the program, by file name; null when absent
struct EmbeddedFile {
    const unsigned char* data;
    size_t size;
};
const EmbeddedFile* findEmbeddedFile(const char* name);

} // namespace editor
