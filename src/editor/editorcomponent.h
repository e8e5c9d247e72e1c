#pragma once
// The interface every editor tool implements, the pointer record the editor
// host hands to tools each step, and the registry of tools that the host
// creates when it first opens. Tools are owned by the host (SceneEditor) and
// see input in the host's list order; the first that answers true consumes it.

#include "delegate.h"
#include "editor/asset.h"
#include "input.h"
#include "maths.h"

#include <string>
#include <vector>

namespace base {
class FileSystem;
class SceneNode;
class Drawable;
} // namespace base

namespace gui {
class Widget;
class Button;
class MenuBuilder;
} // namespace gui

namespace editor {

class SceneEditor;

struct EditorInput {
    const base::Input::MouseState* mouse = nullptr;
    Ray ray;
    int modifiers = 0;
    bool overGUI = false;
};

class EditorComponent {
public:
    class AssetCreationBuilder {
    public:
        struct Entry {
            const char* caption;
            Delegate<Asset(const char*)> create;
        };
        template<class F> void add(const char* caption, F&& callable) {
            m_entries.push_back(Entry{caption, Delegate<Asset(const char*)>()});
            m_entries.back().create.bind(std::forward<F>(callable));
        }
        const std::vector<Entry>& getEntries() const { return m_entries; }

    private:
        std::vector<Entry> m_entries;
    };

    virtual ~EditorComponent() = default;
    virtual void initialise() = 0;
    virtual void update() {}
    virtual bool isVisible() const { return false; }
    virtual void cancelSelection() {}
    virtual void refresh() {}
    virtual void show() {}
    virtual void hide() {}
    virtual gui::Widget* openAsset(const Asset&) { return nullptr; }
    virtual void assetCreationActions(AssetCreationBuilder&) {}
    virtual bool assetContextActions(gui::MenuBuilder&, const Asset&) { return false; }
    virtual bool dropAsset(gui::Widget*, const Point&, const Asset&, bool) { return false; }
    virtual bool mouseEvent(const EditorInput&) { return false; }
    virtual bool wheelEvent(const EditorInput&) { return false; }
    virtual bool keyEvent(int) { return false; }

    SceneEditor* getEditor() const { return m_editor; }
    base::FileSystem* getFileSystem() const;
    gui::Widget* loadGUI(const char* file, const char* embedded);
    gui::Button* addToggleButton(gui::Widget* window, const char* iconList, const char* icon);
    void notifySelection(base::SceneNode* node, base::Drawable* drawable);
    void moveToFront();

    // The path of a tool file in the developer's source folder; empty when it
    // is longer than 62 characters, so the compiled-in copy is used.
    static std::string developerPath(const char* folder, const char* file);

private:
    friend class SceneEditor;
    SceneEditor* m_editor = nullptr;
};

using EditorComponentFactory = EditorComponent* (*)();

struct EditorComponentEntry {
    const char* name;
    EditorComponentFactory create;
};

std::vector<EditorComponentEntry>& getEditorComponentRegistry();

template<class T> EditorComponent* createEditorComponent() { return new T(); }

// Appends a tool unless one of the same name is registered; the name is kept, not copied
void registerEditorComponent(const char* name, EditorComponentFactory factory);
template<class T> void registerEditorComponent(const char* name) {
    registerEditorComponent(name, &createEditorComponent<T>);
}

// Writes "Empty", "1 Item" or "N Items" for the list's children into its
// "info" label: a template part, or else a child of that name
void showItemCount(gui::Widget* list);

} // namespace editor
