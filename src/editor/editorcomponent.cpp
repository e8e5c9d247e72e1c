/*
 * Gives editor tools the services they share: a registry of factories, layout loading, toolbar
 * buttons that open and close them, and selection notices. The member functions work through the
 * host pointer m_editor and do nothing, or return null, while it is unset. Layouts come from the
 * developer's folder when one can be loaded there, else from the text passed in.
 */
#include "editor/editorcomponent.h"

#include "editor/sceneeditor.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/root.h"
#include "gui/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef OSTRANE_EDITOR_SOURCE_DIR
#define OSTRANE_EDITOR_SOURCE_DIR ""
#endif

namespace editor {

namespace {
// Longest developer path that is read: tool files deeper than this come from
// the copies compiled into the program
const size_t MAX_PATH_LENGTH = 62;
} // namespace

// The list is a local static, built on the first call, so tools may register during static
// initialisation in whatever order their files run.
std::vector<EditorComponentEntry>& getEditorComponentRegistry() {
    static std::vector<EditorComponentEntry> registry;
    return registry;
}

// Names are compared by text; the first registration wins and a later one is dropped silently.
void registerEditorComponent(const char* name, EditorComponentFactory factory) {
    auto& registry = getEditorComponentRegistry();
    for (const EditorComponentEntry& e : registry)
        if (strcmp(e.name, name) == 0) return;
    registry.push_back({name, factory});
}

base::FileSystem* EditorComponent::getFileSystem() const { return m_editor ? m_editor->getFileSystem() : nullptr; }

// The fixed middle part takes 17 characters, which leaves 45 for folder and file together: 30 and
// 15 pass, 30 and 16 give an empty path.
std::string EditorComponent::developerPath(const char* folder, const char* file) {
    if (!folder || !folder[0] || !file) return std::string();
    std::string path = std::string(folder) + "/src/editor/data/" + file;
    // Not cut to fit: a cut path would open some other file, or none
    if (path.size() > MAX_PATH_LENGTH) return std::string();
    return path;
}

gui::Widget* EditorComponent::loadGUI(const char* file, const char* embedded) {
    gui::Root* root = m_editor ? m_editor->getGUI() : nullptr;
    if (!root) return nullptr;
    gui::Widget* w = nullptr;
    const std::string path = developerPath(OSTRANE_EDITOR_SOURCE_DIR, file);
    if (!path.empty()) w = root->load(path.c_str(), nullptr, 31);
    if (!w && embedded && embedded[0]) w = root->parse(embedded, nullptr, 31);
    // Every layout starts hidden; the tool or its toggle button shows it.
    if (w) w->setVisible(false);
    return w;
}

gui::Button* EditorComponent::addToggleButton(gui::Widget* window, const char* iconList, const char* icon) {
    gui::Button* button = m_editor ? m_editor->createToolbarButton(iconList, icon) : nullptr;
    if (!button) return nullptr;
    // The handler keeps this and window as plain pointers, so both must outlive the button. The
    // new state is worked out from isVisible() before anything changes, and a null window still
    // toggles the tool itself.
    button->eventPressed.bind([this, window](gui::Button* b) {
        const bool open = !isVisible();
        if (window) {
            window->setVisible(open);
            if (open) window->raise();
        }
        if (open) {
            show();
            refresh();
        } else {
            hide();
        }
        b->setSelected(open);
    });
    if (gui::Window* w = gui::Widget::cast<gui::Window>(window)) {
        // The button says what it opens: the window's own title
        if (w->getCaption() && w->getCaption()[0]) button->setToolTip(w->getCaption());
        // Closing the window by its own control bypasses the button, so the button is released
        // here as well.
        w->eventClosed.bind([this, button](gui::Window*) {
            button->setSelected(false);
            hide();
        });
    }
    return button;
}

// The selection is stored before the event fires, so listeners that ask the host already see the
// new one.
void EditorComponent::notifySelection(base::SceneNode* node, base::Drawable* drawable) {
    if (!m_editor) return;
    m_editor->m_selectedNode = node;
    m_editor->m_selectedDrawable = drawable;
    if (m_editor->m_selectionChanged.size()) m_editor->m_selectionChanged.fire(node, drawable);
}

void EditorComponent::moveToFront() {
    if (!m_editor) return;
    auto& list = m_editor->m_components;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end() || it == list.begin()) return;
    // Moves this tool to the front and keeps the others in order: A B C D becomes C A B D for C.
    std::rotate(list.begin(), it, it + 1);
}

void showItemCount(gui::Widget* list) {
    if (!list) return;
    gui::Label* info = list->getTemplateWidget<gui::Label>("info");
    if (!info) info = list->getWidget<gui::Label>("info");
    if (!info) return;
    const int n = list->getWidgetCount();
    char text[32];
    if (n == 0)
        snprintf(text, sizeof text, "Empty");
    else if (n == 1)
        snprintf(text, sizeof text, "1 Item");
    else
        snprintf(text, sizeof text, "%d Items", n);
    info->setCaption(text);
}

} // namespace editor
