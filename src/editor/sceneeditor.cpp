/*
 * Builds the editor's gui and tools the first time it is switched on, then runs them one step at a
 * time. setActive creates the gui and looks up the scene; update feeds input to the gui first,
 * records what the gui took, offers the rest to the tools in list order and finishes with the
 * tooltip. The tools reach the host through their m_editor pointer, which is set before they are
 * initialised. Leaving a state drops the scene, camera and compositor pointers but keeps the gui
 * and the tools for the next opening.
 */
#include "editor/sceneeditor.h"

#include "editor/assetbrowser.h"
#include "editor/compositoreditor.h"
#include "editor/outliner.h"

#include "game/game.h"
#include "gui/button.h"
#include "gui/guicomponent.h"
#include "gui/label.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/textbox.h"
#include "image.h"
#include "resources/resources.h"
#include "scene/camera.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/scene.h"
#include "scene/scenecomponent.h"
#include "stream.h"

#include <cassert>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace editor {

namespace {
const char* const EDITOR_FILE = "data/editor/editor.xml";
const char* const ICON_SHEET = "data/editor/editoricons.png";

// A null tooltip and an empty one both count as none.
bool hasToolTip(const gui::Widget* w) { return w->getToolTip() && w->getToolTip()[0]; }
} // namespace

SceneEditor::SceneEditor() : base::GameStateComponent(-50, 80, 1) {}

SceneEditor::~SceneEditor() {
    // The host owns its tools, including those passed to addComponent. They are deleted while the
    // gui root still exists, so a tool's destructor can still reach it through the host.
    for (EditorComponent* c : m_components) delete c;
    m_components.clear();
    m_pickTarget.reset();
    m_gui.reset();
}

void SceneEditor::setActive(bool on) {
    // Repeated calls with the same state stop here, so tools are shown or hidden only on a real
    // change.
    if (on == m_active) return;
    m_active = on;
    if (!on) {
        for (EditorComponent* c : m_components) c->hide();
        return;
    }
    // A root that already exists is kept, so createGUI runs once even if no layout could be
    // loaded. A scene set earlier is kept too; after leave() it is null and gets looked up again.
    if (!m_gui) createGUI();
    if (!m_scene) findScene();
    if (m_gui) m_gui->setFocus(m_gui->getRootWidget());
    for (EditorComponent* c : m_components) {
        if (c->isVisible()) {
            c->show();
            c->refresh();
        }
    }
}

void SceneEditor::createGUI() {
    printf("------ EDITOR ------\n");
    if (base::Resources* r = base::Resources::getInstance()) m_fileSystem = r->getFileSystem();
    m_gui = std::make_unique<gui::Root>(base::Game::getWidth(), base::Game::getHeight());
    // The sheet is registered under its path before the layout is read, so the renderer already
    // has that image when widgets are built.
    if (const EmbeddedFile* icons = findEmbeddedFile("editoricons.png"))
        loadIcons(ICON_SHEET, icons->data, (int)icons->size);
    // The file on disk overrides the copy built in; the reader names it. One
    // that is there but cannot be read (a folder, a named pipe, a link that
    // leads round in a loop) is named here, as the reader takes it for a
    // missing file, which is the usual case.
    if (!base::isReadable(EDITOR_FILE)) {
        // errno is copied at once, because later library calls such as printf may overwrite it.
        const int reason = errno;
        if (reason != ENOENT && reason != ENOTDIR)
            printf("Error: Cannot read %s: %s; the built-in copy is used\n", EDITOR_FILE,
                   base::describeUnreadable(reason));
    }
    gui::Widget* loaded = m_gui->load(EDITOR_FILE, nullptr, 31);
    if (!loaded) {
        if (const EmbeddedFile* file = findEmbeddedFile("editor.xml")) {
            // The embedded data comes with a size, while parse takes a C string; the copy supplies
            // the terminating zero.
            const std::string text((const char*)file->data, file->size);
            loaded = m_gui->parse(text.c_str(), nullptr, 31);
        }
    }
    if (loaded) {
        m_tooltip = m_gui->getNamedWidget("tooltip");
        for (const EditorComponentEntry& e : toolList()) {
            printf("[Creating editor component %s]\n", e.name);
            EditorComponent* c = e.create();
            m_components.push_back(c);
            // The tool is in the list and knows its host before initialise runs, so it may call
            // back into the editor from there.
            c->m_editor = this;
            c->initialise();
        }
    }
    printf("--------------------\n");
}

std::vector<EditorComponentEntry> SceneEditor::toolList() {
    // The registry is read, never changed: it holds what the program gave
    // every host, so each host creates each of those once, however many hosts
    // came and went before it, opened or not
    std::vector<EditorComponentEntry> tools = {{"LayoutViewer", &createEditorComponent<LayoutViewer>},
                                               {"CompositorEditor", &createEditorComponent<CompositorEditor>},
                                               {"AssetBrowser", &createEditorComponent<AssetBrowser>}};
    for (const EditorComponentEntry& e : getEditorComponentRegistry()) {
        // Names are compared by text, against entries added by this loop as well. A registry of
        // AssetBrowser, Foo, Foo therefore adds one Foo, giving four tools, and the host's own
        // AssetBrowser wins.
        const bool known = std::any_of(tools.begin(), tools.end(),
                                       [&](const EditorComponentEntry& t) { return strcmp(t.name, e.name) == 0; });
        if (!known) tools.push_back(e);
    }
    return tools;
}

void SceneEditor::leave() {
    // Tools are hidden first, while the scene pointers they may ask for are still set.
    setActive(false);
    m_compositorSlot = nullptr;
    m_camera = nullptr;
    m_scene = nullptr;
}

bool SceneEditor::findScene() {
    // Without a state or a scene component the call fails and leaves the three pointers as they
    // were.
    base::SceneComponent* sc = m_state ? m_state->getComponent<base::SceneComponent>() : nullptr;
    if (!sc) return false;
    // This is the address of the component's own pointer, so a chain replaced through the slot is
    // replaced for the component as well. It must not be kept past the component's life, hence the
    // reset in leave().
    m_compositorSlot = &sc->m_chain;
    m_camera = sc->m_chain ? sc->m_chain->getCamera("default") : nullptr;
    m_scene = sc->getScene();
    return m_scene != nullptr;
}

void SceneEditor::setScene(base::Scene* scene, base::Camera* camera) {
    m_scene = scene;
    m_camera = camera;
    refreshComponents();
}

void SceneEditor::setCompositorSlot(base::CompositorChain** slot) {
    m_compositorSlot = slot;
    refreshComponents();
}

void SceneEditor::setCompositor(base::CompositorChain* chain) {
    // On this early return the chain is not taken and stays with the caller. Otherwise the old
    // chain is deleted and the slot holds the new one.
    if (!chain || !m_compositorSlot) return;
    delete *m_compositorSlot;
    *m_compositorSlot = chain;
}

base::SceneNode* SceneEditor::getSceneRoot() const { return m_scene ? m_scene->getRoot() : nullptr; }

void SceneEditor::consumeInput(int flags) {
    if (m_state) m_state->addConsumedInput(flags);
}

// True if at least one of the given flags is consumed, not necessarily all of them; false without
// a state.
bool SceneEditor::isInputConsumed(int flags) const { return m_state && (m_state->getConsumedInput() & flags); }

void SceneEditor::cancelSelection(EditorComponent* sender) {
    // The sender keeps its selection; a null sender clears every tool's.
    for (EditorComponent* c : m_components)
        if (c != sender) c->cancelSelection();
}

void SceneEditor::refreshComponents() {
    // Hidden tools are skipped here; setActive refreshes the visible ones when the editor opens.
    for (EditorComponent* c : m_components)
        if (c->isVisible()) c->refresh();
}

void SceneEditor::addComponent(EditorComponent* tool) {
    assert(!m_components.empty() && "tools are added once the registered ones exist");
    m_components.push_back(tool);
    tool->m_editor = this;
    tool->initialise();
}

gui::Button* SceneEditor::createToolbarButton(const char* iconList, const char* icon) {
    if (!m_gui) return nullptr;
    gui::Widget* toolbar = m_gui->getNamedWidget("editor");
    gui::Button* button = m_gui->createWidget<gui::Button>("iconbutton");
    if (!button) return nullptr;
    if (toolbar) toolbar->add(button);
    button->setIcon(m_gui->getIconList(iconList), icon);
    return button;
}

bool SceneEditor::loadIcons(const char* name, const void* png, int size) {
    // Rejecting sizes of zero or less also keeps the cast to unsigned below from turning a
    // negative size into a huge one.
    if (!m_gui || !png || size <= 0) return false;
    base::Image image = base::Image::loadPNG(png, (unsigned)size);
    if (!image.isValid()) return false;
    m_gui->getRenderer()->addImage(name, image.getWidth(), image.getHeight(), image.getBytesPerPixel(),
                                   image.getData(0), 0);
    return true;
}

void SceneEditor::dispatchInput(const EditorInput& input, bool mouseChanged, int lastKey) {
    // Unlike the wheel and key passes, this one runs even when the gui has consumed the mouse;
    // tools tell that case by overGUI.
    if (mouseChanged) {
        for (EditorComponent* c : m_components) {
            if (c->mouseEvent(input)) {
                consumeInput(base::INPUT_MOUSE);
                break;
            }
        }
    }
    if (input.mouse && input.mouse->wheel != 0 && !isInputConsumed(base::INPUT_WHEEL)) {
        for (EditorComponent* c : m_components) {
            if (c->wheelEvent(input)) {
                consumeInput(base::INPUT_WHEEL);
                break;
            }
        }
    }
    if (lastKey && !isInputConsumed(base::INPUT_KEYBOARD)) {
        for (EditorComponent* c : m_components) {
            if (c->keyEvent(lastKey)) {
                consumeInput(base::INPUT_KEYBOARD);
                break;
            }
        }
    }
}

void SceneEditor::update() {
    const base::Input* input = base::Game::getInput();
    if (!input) return;
    // Tested before the active check, so the key can also open a closed editor.
    if (m_toggleKey && input->keyPressed(m_toggleKey)) setActive(!m_active);
    if (!m_active || !m_gui) return;

    const base::Input::MouseState& mouse = input->getMouse();
    // The gui takes the modifier bits moved down by nine: an input value of 512 becomes 1. Tools
    // receive this shifted form too.
    m_gui->setKeyModifiers(input->getModifiers() >> 9);
    base::GUIComponent::feedPointer(m_gui.get(), *input, (int)mouse.wheel);
    const int key = input->getLastKey();
    base::GUIComponent::feedKeys(m_gui.get(), *input);
    m_gui->update(base::Game::getFrameTime());

    int used = 0;
    if (m_gui->getHover()) used |= base::INPUT_MOUSE;
    if (m_gui->isWheelConsumed()) used |= base::INPUT_WHEEL;
    // A focused text box claims the keyboard, so typed characters do not also reach the tools as
    // keys.
    if (gui::Widget::cast<gui::Textbox>(m_gui->getFocus())) used |= base::INPUT_KEYBOARD;
    // Must come before dispatchInput, which checks these flags to withhold the wheel and keys from
    // the tools.
    if (used) consumeInput(used);

    EditorInput step;
    step.mouse = &mouse;
    if (m_camera) step.ray = m_camera->getRay(mouse.getPosition(), base::Game::getSize());
    step.modifiers = m_gui->getKeyModifiers();
    step.overGUI = m_gui->getHover() != nullptr;
    // A turn of the wheel alone does not count; it has its own pass.
    const bool mouseChanged = mouse.delta.x || mouse.delta.y || mouse.pressed || mouse.released;
    dispatchInput(step, mouseChanged, key);

    for (EditorComponent* c : m_components) c->update();
    if (m_tooltip) updateTooltip(mouse);
}

void SceneEditor::updateTooltip(const base::Input::MouseState& mouse) {
    // The widget under the pointer as this step leaves the tree: the hover
    // was found before the wheel scrolled a list or a tool moved widgets
    const Point pointer = m_gui->getMousePosition();
    gui::Widget* w = m_gui->getRootWidget()->getWidgetAt(pointer, false, true);
    while (w && w->isTemplateChild()) w = w->getParent(true);
    if (w && !hasToolTip(w)) {
        // A part that lets clicks through to the widget under it (a list
        // row's label) may still say something of its own
        gui::Widget* inner = w->getWidgetAt(w->getTransform().toLocal(pointer), true, true);
        for (; inner && inner != w; inner = inner->getParent(true)) {
            if (!inner->isTemplateChild() && hasToolTip(inner)) {
                w = inner;
                break;
            }
        }
    }
    const bool moved = mouse.delta.x || mouse.delta.y;
    // A click that came and went within the step was a press all the same
    const bool pressed = (m_gui->getMouseButtons() | mouse.pressed) & 7;
    // A new target or a held button restarts the wait. Movement does so only while the tip is
    // hidden, so a visible tip follows the pointer within one widget.
    if (w != m_tooltipTarget || pressed)
        m_tooltipTime = 0;
    else if (!m_tooltip->isVisible() && moved)
        m_tooltipTime = 0;
    m_tooltipTarget = w;
    if (m_tooltipTime < 1.0f) {
        m_tooltip->setVisible(false);
    } else if (m_tooltipTarget && hasToolTip(m_tooltipTarget) && !m_tooltip->isVisible()) {
        // The text goes into the tip's first child, provided that is a label.
        if (gui::Label* text = gui::Widget::cast<gui::Label>(m_tooltip->getWidget(0u)))
            text->setCaption(m_tooltipTarget->getToolTip());
        m_tooltip->setVisible(true);
        m_tooltip->raise();
    }
    if (m_tooltip->isVisible()) {
        // Just below and right of the pointer, pushed left to stay inside
        const Point size = m_tooltip->getSize();
        // In an 800 by 600 parent, a 120 by 20 tip for a pointer at (750, 590) starts at (751,
        // 606) and is moved to (680, 580).
        Point p = pointer + Point(1, 16);
        if (const gui::Widget* parent = m_tooltip->getParent()) {
            const Point room = parent->getSize();
            if (p.x + size.x > room.x) p.x = room.x - size.x;
            // and up where it would run off the bottom (or the left) of the
            // screen, where no one could read it
            p.y = std::min(p.y, room.y - size.y);
            // Applied after the upper limits, so a tip larger than its parent keeps its top left
            // corner in view.
            p.x = std::max(p.x, 0);
            p.y = std::max(p.y, 0);
        }
        m_tooltip->setPosition(p);
    }
    // The wait counts updates, not elapsed time: at 0.05 each, about twenty undisturbed updates
    // reach the 1.0 needed to show the tip.
    m_tooltipTime += 0.05f;
}

void SceneEditor::draw() {
    if (m_active && m_gui) m_gui->draw(Point(0, 0));
}

void SceneEditor::resized(const Point& size) {
    // Also applies while the editor is closed. Before the first opening there is nothing to
    // resize, as createGUI takes the game's current size.
    if (m_gui) m_gui->resize(size);
}

} // namespace editor
