/*
 * Builds and runs the editor window for compositors and the graphs that connect them. The window
 * layout supplies template rows, which are cloned into lists of connectors, buffers, passes and
 * variables; the callbacks bound to a row then write straight into the compositor, pass or graph
 * it stands for. The compositor in the details panel and the graph in the node view are shared
 * state that nearly every handler reads, so handlers return early or do less when one of them is
 * null. Changes to buffer sizes and removed passes go back through the graph's change handler to
 * rebuild the chain. Initialisation must come first, because it finds the window and binds the
 * events.
 */
#include "editor/compositoreditor.h"

#include "editor/sceneeditor.h"
#include "gui/button.h"
#include "gui/colourpicker.h"
#include "gui/combobox.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/panes.h"
#include "gui/popup.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "resources/resources.h"
#include "scene/compositorchain.h"
#include "scene/material.h"
#include "scene/shadervars.h"
#include "scene/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace editor {

namespace {

// Pairs the text of a format drop list with the number kept in a buffer's format fields.
// setCompositor finds the entry to show by that number, not by the text.
struct FormatName {
    const char* name;
    int format;
};
// A format number with no entry here still gets a row in the details panel, but nothing is
// selected in it.
const FormatName FORMATS[] = {
    {"R8", 1},          {"RG8", 2},      {"RGB8", 3},   {"RGBA8", 4},  {"R16F", 18},   {"RG16F", 19},
    {"RGB16F", 20},     {"RGBA16F", 21}, {"R32F", 14},  {"RG32F", 15}, {"RGB32F", 16}, {"RGBA32F", 17},
    {"R11G11B10F", 22}, {"R5G6B5", 23},  {"D24S8", 28}, {"D16", 24},   {"D24", 25},    {"D32", 26},
};

// A named widget anywhere below w, template parts included: row templates
// put some of their fields inside parts such as a pane's header
gui::Widget* findPart(const gui::Widget* w, const char* name) {
    // The search starts from a missing row without harm, so callers can pass on the result of a
    // failed clone unchecked.
    if (!w || !name) return nullptr;
    // Breadth first: the vector is the queue and q its read position, so the widget nearest to w
    // wins when a name occurs at several depths. At the same parent, template parts are tried
    // before ordinary children. w itself is queued but its own name is not compared.
    std::vector<const gui::Widget*> queue{w};
    for (size_t q = 0; q < queue.size(); ++q) {
        const gui::Widget* at = queue[q];
        for (int i = 0; i < at->getTemplateCount(); ++i) {
            gui::Widget* c = at->getTemplateWidget((unsigned)i);
            if (strcmp(c->getName(), name) == 0) return c;
            queue.push_back(c);
        }
        for (int i = 0; i < at->getWidgetCount(); ++i) {
            gui::Widget* c = at->getWidget((unsigned)i);
            if (strcmp(c->getName(), name) == 0) return c;
            queue.push_back(c);
        }
    }
    return nullptr;
}

// Only the first widget with the name is tried. If it is of another type the search does not go on
// to a later one of the same name.
template<class T> T* part(const gui::Widget* w, const char* name) { return gui::Widget::cast<T>(findPart(w, name)); }

// Packs a variable's value for a swatch. Values outside 0 to 1 are legal for a variable but not
// for a colour, so (2, 0.5, -1, 0.2) is shown as (1, 0.5, 0) and alpha is forced to 1 to keep the
// swatch visible.
int colourOf(const vec4& v) {
    return (int)Colour(std::clamp(v.x, 0.0f, 1.0f), std::clamp(v.y, 0.0f, 1.0f), std::clamp(v.z, 0.0f, 1.0f), 1.0f)
        .toARGB();
}

// The shown value of a user-value drop list
const char* userText(const gui::Widget* w) {
    // A missing widget, user data of another type and a null string all come back as an empty
    // text, which updateVariable reads as "not chosen yet". The pointer refers to the string
    // inside the widget's user data, so it must not be used after that data is replaced.
    if (!w) return "";
    const base::String* s = const_cast<gui::Widget*>(w)->m_userData.cast<base::String>();
    return s && s->str() ? s->str() : "";
}

} // namespace

// ---- resolver ----

base::ShaderVars* CompositorResourceResolver::getShaderVars(const char* name) {
    // This and the two lookups below return null when there is no resource manager. The resolver
    // holds no state of its own, so callers make one on the stack for a single resolve call.
    base::Resources* r = base::Resources::getInstance();
    return r ? r->shaderVars.find(name) : nullptr;
}
base::Material* CompositorResourceResolver::getMaterial(const char* name) {
    base::Resources* r = base::Resources::getInstance();
    return r ? r->materials.get(name) : nullptr;
}
base::Texture* CompositorResourceResolver::getTexture(const char* name) {
    base::Resources* r = base::Resources::getInstance();
    return r ? r->textures.get(name) : nullptr;
}

void CompositorNode::draw() {
    // The base class draws first so that the ring ends up on top of the node.
    nodegraph::Node::draw();
    gui::Root* root = getRoot();
    if (!isVisible() || !isSelected() || !root || !root->getRenderer()) return;
    // The node's edge drawn over in the editor's accent colour; a ring
    // outside it would be cut where the node touches the view's edge
    const gui::Skin* ring = root->getSkin("nodesel");
    if (!ring) return;
    const Rect& r = getRect();
    // Two one-step insets make a thicker ring that stays inside the node. A node at (10, 10) of
    // 100 by 40 gets a skin at (10, 10) of 100 by 40 and another at (11, 11) of 98 by 38.
    for (int inset = 0; inset < 2; ++inset)
        root->getRenderer()->drawSkin(ring, Rect(r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset),
                                      (int)0xff8090f0u, 0, nullptr);
}

void registerCompositorNode() {
    // The check makes repeated calls harmless, so whoever needs the class can call this without
    // knowing whether it was registered before.
    if (!gui::Root::isRegistered(CompositorNode::staticName)) gui::Root::registerClass<CompositorNode>();
}

// ---- tool ----

CompositorEditor::CompositorEditor() = default;

bool CompositorEditor::isVisible() const { return m_window && m_window->isVisible(); }

void CompositorEditor::show() {
    if (m_window) m_window->setVisible(true);
}

// Takes over the graph of the chain that the scene editor is using at the moment. With no window,
// no editor or no chain, the graph already shown stays.
void CompositorEditor::refresh() {
    if (!m_window || !getEditor()) return;
    base::CompositorChain* chain = getEditor()->getCompositorChain();
    if (!chain) return;
    buildGraph(GraphInfo{chain->getGraph(), {}});
    // Looked up after buildGraph, so the list selection follows the graph that is now current. A
    // graph that has no item in the list leaves the selection as it was.
    if (gui::ListItem* item = findGraphItem(m_graph)) m_graphList->selectItem((unsigned)item->getIndex(), false);
}

void CompositorEditor::initialise() {
    const EmbeddedFile* file = findEmbeddedFile("compositor.xml");
    // loadGUI is given a C string, while the embedded data comes as a pointer with a size. The
    // copy adds the terminating zero; a file that is not found becomes an empty text.
    const std::string text = file ? std::string((const char*)file->data, file->size) : std::string();
    loadGUI("compositor.xml", text.c_str());
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    m_window = root ? root->getNamedWidget("compositor") : nullptr;
    // Without the window nothing below is bound. m_window stays null, which makes isVisible return
    // false and show and refresh do nothing.
    if (!m_window) {
        printf("ERROR: Missing compositor editor widget\n");
        return;
    }
    m_window->setVisible(false);
    registerCompositorNode();
    addToggleButton(m_window, "editors", "compositor");

    m_graphList = m_window->getWidget<gui::Listbox>("graphlist");
    m_nodeList = m_window->getWidget<gui::Listbox>("nodelist");
    gui::Widget* graph = m_window->findWidget("graph");
    // Widgets that the layout already placed in the graph area are hidden. This has to run before
    // the node editor is added there, or the loop would hide the node editor too.
    if (graph)
        for (gui::Widget* w : *graph) w->setVisible(false);

    m_nodeEditor = new nodegraph::NodeEditor();
    if (graph) {
        m_nodeEditor->setSize(graph->getSize());
        graph->add(m_nodeEditor);
    }
    m_nodeEditor->setAnchor("tlrb");
    m_nodeEditor->eventChanged.bind(this, &CompositorEditor::graphChanged);
    m_nodeEditor->eventLinkHover.bind(this, &CompositorEditor::showLinkPreview);
    // A link removed with the right button fires no change: the preview must
    // not keep pointing at it
    m_nodeEditor->eventUnlinked.bind(this, &CompositorEditor::linkRemoved);

    m_linkPreview = m_window->findWidget("linkpreview");
    m_compileError = m_window->findWidget("compileerror");
    if (m_compileError) m_compileError->setVisible(false);
    if (gui::ScaleBox* box = gui::Widget::cast<gui::ScaleBox>(graph)) {
        // Each wheel step scales by a tenth of the current scale, around the mouse. One step up
        // from 1.0 gives 1.1, and one step down from there gives 0.99, so the steps do not cancel
        // exactly. zoomAt applies the limits.
        box->eventMouseWheel.bind([this, box](gui::Widget*, int delta) {
            zoomAt(box, m_nodeEditor, box->getRoot()->getMousePosition(), (1 + 0.1f * (float)delta) * box->getScale());
        });
        // Dragging zooms as well, but around the centre of the box instead of the mouse, which is
        // moving. A vertical mouse movement of 10 multiplies the scale by 0.9, and one of -10 by
        // 1.1. Any button value other than exactly 2 is left to other handlers.
        m_nodeEditor->eventMouseMove.bind([this, box](gui::Widget*, const Point&, int buttons) {
            if (buttons != 2 || !box->getRoot()) return;
            const Point centre = box->getPosition() + Point(box->getSize().x / 2, box->getSize().y / 2);
            // The box's position is relative to its parent, so the parent's transform is needed to
            // turn the centre into the screen point that zoomAt expects.
            const gui::Widget* parent = box->getParent(true);
            const Point screen = parent ? parent->getTransform().transformPoint(centre) : centre;
            zoomAt(box, m_nodeEditor, screen, (1 - 0.01f * (float)box->getRoot()->getMouseDelta().y) * box->getScale());
        });
    }
    m_nodeEditor->eventMouseDown.bind(this, &CompositorEditor::previewMouseDown);
    if (m_linkPreview) m_linkPreview->setVisible(false);

    if (m_nodeList) {
        m_nodeList->eventMouseMove.bind(this, &CompositorEditor::dragCompositor);
        m_nodeList->eventSelected.bind(this, &CompositorEditor::selectCompositor);
    }
    if (m_graphList) m_graphList->eventSelected.bind(this, &CompositorEditor::selectGraph);
    // Buttons are looked up by name and a missing one is skipped, so the layout may leave out any
    // of them.
    const auto bindButton = [this](const char* name, void (CompositorEditor::*method)()) {
        if (gui::Button* b = m_window->getWidget<gui::Button>(name))
            b->eventPressed.bind([this, method](gui::Button*) { (this->*method)(); });
    };
    bindButton("newgraph", &CompositorEditor::newGraph);
    bindButton("newnode", &CompositorEditor::newCompositor);
    bindButton("addbuffer", &CompositorEditor::addBuffer);
    bindButton("addvariable", &CompositorEditor::addVariable);
    bindButton("addpass", &CompositorEditor::showPassTypes);
    bindButton("newscene", &CompositorEditor::newScenePass);
    bindButton("newquad", &CompositorEditor::newQuadPass);
    bindButton("newclear", &CompositorEditor::newClearPass);
    m_passTypes = m_window->getWidget<gui::Popup>("passtypes");
    // The first turn handles the inputs, the second the outputs. The add button can be a template
    // part of the list or an ordinary child, so both places are tried.
    for (int output = 0; output < 2; ++output) {
        gui::Widget* list = m_window->findWidget(output ? "outputs" : "inputs");
        gui::Button* add = list ? list->getTemplateWidget<gui::Button>("add") : nullptr;
        if (!add && list) add = list->getWidget<gui::Button>("add");
        if (add)
            add->eventPressed.bind(
                [this, output, list](gui::Button*) { newConnector(output != 0, list, output ? "output" : "input"); });
    }

    // The editor owns these two item lists and the drop lists in the rows only get a raw pointer
    // to them through shareItems, so they have to outlive the rows.
    m_formats = std::make_unique<gui::ItemList>();
    for (const FormatName& f : FORMATS) m_formats->addItem(f.name, f.format);
    m_targets = std::make_unique<gui::ItemList>();
    fillLists();
    // With no compositor chosen this just hides the details panel.
    setCompositor(nullptr);
}

// Finds the list item by the graph pointer stored beside its name, so graphs with equal names are
// not mixed up. Items whose graph has not been fetched yet hold a null pointer and are not found
// until selectGraph has filled them in.
gui::ListItem* CompositorEditor::findGraphItem(const base::CompositorGraph* graph) const {
    if (!m_graphList || !graph) return nullptr;
    for (unsigned i = 0; i < m_graphList->getItemCount(); ++i) {
        const GraphInfo* info = m_graphList->getItem(i).getValue(1).cast<GraphInfo>();
        if (info && info->graph == graph) return &m_graphList->getItem(i);
    }
    return nullptr;
}

// Refills both lists from the resource manager. An entry may still have a null resource here;
// selectGraph and selectCompositor fetch it by name when the item is picked.
void CompositorEditor::fillLists() {
    if (m_nodeList) m_nodeList->clearItems();
    if (m_graphList) m_graphList->clearItems();
    base::Resources* r = base::Resources::getInstance();
    if (!r) return;
    if (m_nodeList) {
        for (auto entry : r->compositors) {
            m_nodeList->addItem(entry.name, entry.resource);
            m_nodeList->sortItems(0);
        }
        m_nodeList->sortItems(0);
    }
    if (m_graphList) {
        for (auto entry : r->graphs) m_graphList->addItem(entry.name, GraphInfo{entry.resource, {}});
        m_graphList->sortItems(3);
    }
}

void CompositorEditor::selectGraph(gui::Listbox* list, gui::ListItem& item) {
    // An item that is not the very element stored in the list at its own index does not count as a
    // choice of graph. The selection is put back on the graph being shown. The range check comes
    // first because getItem needs a valid index.
    if (item.getIndex() < 0 || (unsigned)item.getIndex() >= list->getItemCount() ||
        &list->getItem((unsigned)item.getIndex()) != &item) {
        if (gui::ListItem* shown = findGraphItem(m_graph)) list->selectItem((unsigned)shown->getIndex(), false);
        return;
    }
    const GraphInfo* stored = item.getValue(1).cast<GraphInfo>();
    // Works on a copy, which is written back once the graph has been fetched, so the next
    // selection of this item finds the pointer without asking the resource manager again.
    GraphInfo info = stored ? *stored : GraphInfo{};
    if (!info.graph) {
        base::Resources* r = base::Resources::getInstance();
        info.graph = r ? r->graphs.get(item.getText(0)) : nullptr;
        item.setValue(1, info);
    }
    // The graph is built into the node view first and compiled afterwards; the copy is passed on,
    // not the pointer into the item.
    buildGraph(info);
    compileGraph(info.graph);
}

void CompositorEditor::selectCompositor(gui::Listbox*, gui::ListItem& item) {
    // The item stores a pointer, so the cast gives a pointer to that pointer, or null when the
    // value is of another type. The value needs both checks before use.
    base::Compositor* const* stored = item.getValue(1).cast<base::Compositor*>();
    base::Compositor* c = stored ? *stored : nullptr;
    // Fetches by name on first use and stores the result in the item. getNodeName and
    // setCompositor search the list by this stored pointer, so they would miss the item without
    // it.
    if (!c && item.getIndex() >= 0) {
        base::Resources* r = base::Resources::getInstance();
        c = r ? r->compositors.get(item.getText(0)) : nullptr;
        item.setValue(1, c);
    }
    setCompositor(c);
}

void CompositorEditor::newGraph() {
    auto* graph = new base::CompositorGraph();
    // Ownership is handed over before the graph is used anywhere. The Output compositor added next
    // is a static object, so no graph may delete it.
    ownGraph(graph);
    graph->addCompositor(&base::Compositor::Output);
    if (m_graphList) {
        m_graphList->addItem("New Graph", GraphInfo{graph, {}});
        // The list is not sorted after the item is added, so the new item is taken to be the last
        // one.
        m_graphList->selectItem(m_graphList->getItemCount() - 1, false);
    }
    showGraph(graph);
}

void CompositorEditor::addCompositorItem(const char* name, base::Compositor* compositor) {
    if (!m_nodeList) return;
    m_nodeList->addItem(name, compositor);
    m_nodeList->sortItems(0);
}

void CompositorEditor::newCompositor() {
    // Named after its list item so that printed graphs refer to it by that name
    auto* c = new base::Compositor("New Compositor");
    ownCompositor(c);
    // The new compositor is already current while its item goes into the list.
    m_compositor = c;
    addCompositorItem("New Compositor", c);
    // setCompositor moves the list selection only when the compositor differs from the current
    // one. Resetting it to null makes the new one count as a change, so its item is selected and
    // scrolled into view.
    m_compositor = nullptr;
    setCompositor(c);
}

// Runs on mouse moves over the compositor list. Nothing happens until a button is held and the
// pointer reaches the node editor; then a node for the current compositor is created there and
// takes over the drag.
void CompositorEditor::dragCompositor(gui::Widget* widget, const Point& point, int buttons) {
    if (!buttons || !m_nodeList || m_nodeList->getSelectedIndex() < 0 || !m_graph || !m_compositor || !m_nodeEditor)
        return;
    // The point is relative to the widget under the mouse, while the node editor's rectangle is
    // absolute.
    const Point p = widget->getAbsolutePosition() + point;
    if (!m_nodeEditor->getAbsoluteRect().contains(p)) return;
    // Clears the old selection so that the new node is the only one selected when its drag starts.
    for (gui::Widget* w : *m_nodeEditor) w->setSelected(false);
    CompositorNode* node = createNodeWidget(m_compositor, 0);
    if (!node) return;
    node->setSelected(true);
    node->startDrag();
}

// The text of the list item comes before the compositor's own name, so a node is labelled the way
// the list shows it. Output is tested first because it takes the caller's label in any case. The
// returned text belongs to the item or the compositor and should be copied if kept.
const char* CompositorEditor::getNodeName(const base::Compositor* compositor, const char* fallback) const {
    if (compositor == &base::Compositor::Output) return fallback;
    if (m_nodeList) {
        for (unsigned i = 0; i < m_nodeList->getItemCount(); ++i) {
            base::Compositor* const* c = m_nodeList->getItem(i).getValue(1).cast<base::Compositor*>();
            if (c && *c == compositor) return m_nodeList->getItem(i).getText(0);
        }
    }
    return compositor ? compositor->getName() : fallback;
}

// ---- details panel ----

gui::Widget* CompositorEditor::addPropertyItem(const char* templateName, gui::Widget* parent) {
    // The template stays in the window and only clones of it are shown. A missing template gives
    // null, and callers treat that as a row to skip.
    gui::Widget* tmpl = m_window ? m_window->findWidget(templateName) : nullptr;
    gui::Widget* row = tmpl ? tmpl->clone() : nullptr;
    if (!row) return nullptr;
    // This is the general handler, which finds out from the row's list what to remove. Pass rows
    // bind the button again to removePassRow, because a pass must also be taken out of the
    // compositor.
    if (gui::Button* remove = part<gui::Button>(row, "remove"))
        remove->eventPressed.bind(this, &CompositorEditor::removeItem);
    row->setVisible(true);
    if (parent) parent->add(row);
    return row;
}

gui::Widget* CompositorEditor::addTextItem(gui::Widget* parent, const char* text) {
    gui::Widget* row = addPropertyItem("textitem", parent);
    if (gui::Textbox* box = part<gui::Textbox>(row, "value")) {
        box->setText(text);
        // A new name takes effect on submit, not while typing, since renameConnector rebuilds all
        // the connectors of that side.
        box->eventSubmit.bind(this, &CompositorEditor::renameConnector);
    }
    return row;
}

gui::Widget* CompositorEditor::addBufferItem(gui::Widget* parent) { return addPropertyItem("buffer", parent); }

// Collects the names offered as targets in the pass rows: the buffers first, then the connectors.
// A connector mapped to a buffer goes in under the buffer's name, so one mapped to "buffer" adds
// nothing when that buffer is already listed, while an unmapped "output" is added as "output".
void CompositorEditor::refreshTargets() {
    if (!m_targets) return;
    m_targets->clearItems();
    if (!m_compositor) return;
    for (const base::Compositor::Buffer* b : m_compositor->getBuffers()) m_targets->addItem(b->name);
    for (const auto* list : {&m_compositor->getInputs(), &m_compositor->getOutputs()}) {
        for (const base::Compositor::Connector& c : *list) {
            const std::string& name = c.buffer.empty() ? c.name : c.buffer;
            if (!m_targets->findItem(name.c_str())) m_targets->addItem(name.c_str());
        }
    }
}

// Makes a compositor current and rebuilds the details panel from it. The rebuild also runs when
// the compositor is the same as before, so it can be used to refresh the panel. Row callbacks hold
// raw pointers to buffers and passes, which is why the old rows are deleted rather than filled
// with new values.
void CompositorEditor::setCompositor(base::Compositor* compositor) {
    if (compositor != m_compositor) {
        m_compositor = compositor;
        if (m_nodeList) {
            for (unsigned i = 0; i < m_nodeList->getItemCount(); ++i) {
                base::Compositor* const* c = m_nodeList->getItem(i).getValue(1).cast<base::Compositor*>();
                if (c && *c == compositor && compositor) {
                    m_nodeList->selectItem(i, false);
                    m_nodeList->ensureVisible((int)i);
                    break;
                }
            }
        }
    }
    if (!m_window) return;
    gui::Widget* details = m_window->findWidget("details");
    // Output can be current but has no details to edit, so the panel is hidden for it as it is for
    // null.
    const bool shown = compositor && compositor != &base::Compositor::Output;
    if (details) details->setVisible(shown);
    if (!shown) return;

    for (int output = 0; output < 2; ++output) {
        gui::Widget* list = m_window->findWidget(output ? "outputs" : "inputs");
        if (!list) continue;
        list->beginUpdate();
        list->deleteChildren();
        // Rows are added in connector order. Removing and renaming use a row's index to find the
        // matching connector on the nodes, so the two orders must stay the same.
        for (const base::Compositor::Connector& c : output ? compositor->getOutputs() : compositor->getInputs())
            addTextItem(list, c.name.c_str());
        list->endUpdate(true);
        showItemCount(list);
    }

    if (gui::Widget* buffers = m_window->findWidget("bufferlist")) {
        buffers->deleteChildren();
        for (base::Compositor::Buffer* b : compositor->getBuffers()) {
            gui::Widget* row = addBufferItem(buffers);
            if (!row) continue;
            bindBufferRow(row, b);
            if (gui::Textbox* name = part<gui::Textbox>(row, "name")) name->setText(b->name);
            // The relative width alone decides how both sizes are read. A buffer with relative
            // sizes 0.5 and 0.5 shows those fractions; one with relative width 0 shows its width
            // and height in pixels.
            const bool relative = b->relativeWidth != 0;
            if (gui::Checkbox* c = part<gui::Checkbox>(row, "relative")) c->setChecked(relative);
            if (auto* w = part<gui::SpinboxFloat>(row, "width"))
                w->setValue(relative ? b->relativeWidth : (float)b->width, false);
            if (auto* h = part<gui::SpinboxFloat>(row, "height"))
                h->setValue(relative ? b->relativeHeight : (float)b->height, false);
            gui::Widget* formats = part<gui::Widget>(row, "buffers");
            // Depth comes first, then the four colour slots. A format of 0 marks an unused slot
            // and gets no row, so a buffer with D24S8 depth (28) and one RGBA8 colour (4) shows
            // two rows.
            const int slots[5] = {b->depth.format, b->colour[0].format, b->colour[1].format, b->colour[2].format,
                                  b->colour[3].format};
            for (int format : slots) {
                if (!format || !formats) continue;
                gui::Widget* item = addPropertyItem("listitem", formats);
                if (gui::Combobox* value = part<gui::Combobox>(item, "value")) {
                    value->shareItems(m_formats.get());
                    if (gui::ListItem* f = value->findItemByValue(gui::Any(format)))
                        value->selectItem(f->getIndex(), false);
                }
            }
            showItemCount(formats);
        }
    }

    // Brought up to date before the pass rows are made, because their target drop lists share
    // m_targets.
    refreshTargets();

    gui::Widget* passes = m_window->findWidget("passlist");
    if (!passes) return;
    passes->deleteChildren();
    // The concrete type of the pass selects the template and the fields to bind. Rows must be
    // added in pass order, since removePassRow takes the index of a row as the index of its pass.
    for (const base::Compositor::PassEntry& entry : compositor->getPasses()) {
        base::CompositorPass* pass = entry.pass;
        gui::Widget* row = nullptr;
        if (auto* clear = dynamic_cast<base::CompositorPassClear*>(pass)) {
            row = addPropertyItem("clearpass", passes);
            if (!row) continue;
            auto* depthbit = part<gui::Checkbox>(row, "depthbit");
            auto* colourbit = part<gui::Checkbox>(row, "colourbit");
            auto* stencilbit = part<gui::Checkbox>(row, "stencilbit");
            auto* depth = part<gui::SpinboxFloat>(row, "depth");
            auto* swatch = part<gui::Widget>(row, "colour");
            const int flags = clear->getFlags();
            if (depthbit) depthbit->setChecked(flags & base::CLEAR_DEPTH);
            if (colourbit) colourbit->setChecked(flags & base::CLEAR_COLOUR);
            if (stencilbit) stencilbit->setChecked(flags & base::CLEAR_STENCIL);
            if (depth) {
                depth->setValue(clear->getDepth(), false);
                // The depth value matters only while depth is cleared, so its field follows the
                // depth flag. The swatch follows the colour flag in the same way, here by
                // visibility; the handlers below keep both in step.
                depth->setEnabled(flags & base::CLEAR_DEPTH);
                depth->eventChanged.bind([clear](gui::SpinboxFloat*, float v) { clear->setDepth(v); });
            }
            const float* c = clear->getColour(0);
            // The pass may have no colour to give, in which case the default colour stands in.
            const Colour colour = c ? Colour(c[0], c[1], c[2], c[3]) : Colour();
            if (swatch) {
                swatch->setVisible(flags & base::CLEAR_COLOUR);
                // The swatch is drawn opaque whatever the alpha of the clear colour. A colour with
                // alpha 0 would otherwise be invisible and impossible to judge.
                swatch->setColour((int)(colour.toARGB() | 0xFF000000u), 1);
            }
            // Reads the flags from the pass at the time of the click and changes a single bit, so
            // the three boxes do not undo each other's changes.
            const auto flag = [clear](int bit, bool on) {
                clear->setFlags(on ? (clear->getFlags() | bit) : (clear->getFlags() & ~bit));
            };
            if (depthbit)
                depthbit->eventChanged.bind([flag, depth](gui::Button* b) {
                    const bool on = static_cast<gui::Checkbox*>(b)->isChecked();
                    flag(base::CLEAR_DEPTH, on);
                    if (depth) depth->setEnabled(on);
                });
            if (colourbit)
                colourbit->eventChanged.bind([flag, swatch](gui::Button* b) {
                    const bool on = static_cast<gui::Checkbox*>(b)->isChecked();
                    flag(base::CLEAR_COLOUR, on);
                    if (swatch) swatch->setVisible(on);
                });
            if (stencilbit)
                stencilbit->eventChanged.bind(
                    [flag](gui::Button* b) { flag(base::CLEAR_STENCIL, static_cast<gui::Checkbox*>(b)->isChecked()); });
            if (swatch)
                swatch->eventMouseDown.bind([this, clear, swatch](gui::Widget*, const Point&, int) {
                    // The colour is read when the swatch is pressed, not when the row was built,
                    // so the picker opens on the last colour picked.
                    const float* now = clear->getColour(0);
                    Delegate<void(const Colour&)> changed;
                    changed.bind([clear, swatch](const Colour& picked) {
                        // The pass takes the picked alpha as well
                        clear->setColour(0, picked.r, picked.g, picked.b, picked.a);
                        swatch->setColour((int)(picked.toARGB() | 0xFF000000u), 1);
                    });
                    openColourPicker(swatch, now ? Colour(now[0], now[1], now[2], now[3]) : Colour(), changed);
                });
        } else if (dynamic_cast<base::CompositorPassQuad*>(pass)) {
            // A quad pass has no fields of its own here; it gets just the parts common to every
            // pass row, bound after the type branches.
            row = addPropertyItem("quadpass", passes);
        } else if (auto* scene = dynamic_cast<base::CompositorPassScene*>(pass)) {
            row = addPropertyItem("scenepass", passes);
            if (!row) continue;
            auto* camera = part<gui::Textbox>(row, "camera");
            auto* first = part<gui::Spinbox>(row, "first");
            auto* last = part<gui::Spinbox>(row, "last");
            if (camera) {
                camera->setText(scene->getCamera() ? scene->getCamera() : "");
                camera->eventSubmit.bind([scene](gui::Textbox* t) { scene->setCamera(t->getText()); });
            }
            if (first) first->setValue(scene->getFirst(), false);
            if (last) last->setValue(scene->getLast(), false);
            // Both fields are needed to keep the range in order. Whichever one is changed pushes
            // the other: with 0 to 10, setting first to 12 moves last to 12 and the pass gets (12,
            // 12); setting last to 5 then moves first to 5.
            if (first && last) {
                first->eventChanged.bind([scene, last](gui::Spinbox*, int a) {
                    if (last->getValue() < a) last->setValue(a, false);
                    scene->setQueues(a, last->getValue());
                });
                last->eventChanged.bind([scene, first](gui::Spinbox*, int a) {
                    if (a < first->getValue()) first->setValue(a, false);
                    scene->setQueues(first->getValue(), a);
                });
            }
        }
        // Reached with null when the pass is of another type or its template was not found.
        if (!row) continue;
        bindActiveBox(row, pass);
        if (gui::Button* remove = part<gui::Button>(row, "remove"))
            remove->eventPressed.bind([this, row](gui::Button*) { removePassRow(row); });
        if (gui::Combobox* target = part<gui::Combobox>(row, "target")) {
            target->shareItems(m_targets.get());
            // Set as plain text, so the stored target is shown even if it is not among the shared
            // names.
            target->setText(entry.target.c_str());
            // The callback keeps the compositor this row was built for instead of reading
            // m_compositor, so it writes to the pass's own compositor.
            base::Compositor* owner = compositor;
            target->eventSelected.bind(
                [owner, pass](gui::Combobox*, gui::ListItem& item) { owner->setPassTarget(pass, item.getText(0)); });
        }
    }
}

void CompositorEditor::openColourPicker(gui::Widget* swatch, const Colour& colour,
                                        const Delegate<void(const Colour&)>& changed) {
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    if (!root) return;
    auto* picker = new gui::ColourPicker();
    picker->setSize(100, 80);
    gui::PropertyMap none(8);
    // The picker is created in code rather than from the layout, so it has to be tied to the root
    // by hand, with an empty set of properties.
    picker->initialise(root, none);
    picker->showAlpha(true);
    picker->setColour(colour);
    // Assigned after setColour, so that loading the starting colour cannot be reported as a pick.
    picker->eventChanged = changed;
    auto* popup = new gui::Popup(picker, true);
    popup->popup(swatch, 3);
}

// ---- connectors ----

void CompositorEditor::newConnector(bool output, gui::Widget* list, const char* base) {
    if (!m_compositor || !list) return;
    static char name[128];
    // Names have to be unique only within one side: an input and an output may share a name.
    const auto taken = [&](const char* n) {
        return output ? m_compositor->findOutput(n) >= 0 : m_compositor->findInput(n) >= 0;
    };
    snprintf(name, sizeof name, "%s", base);
    // Tries the bare name first and then numbers from 0. With "input" and "input.0" in use, i = 0
    // gives "input.0", which is taken, and i = 1 gives "input.1", which is kept.
    for (int i = 0; taken(name); ++i) snprintf(name, sizeof name, "%s.%d", base, i);
    addTextItem(list, name);
    if (output)
        m_compositor->addOutput(name, nullptr, 0);
    else
        m_compositor->addInput(name, nullptr);
    showItemCount(list);
    // A compositor can appear several times in the graph. findNode is asked for its nodes one
    // after the other until it returns null, and each of them gets the new connector, so that
    // nodes and compositor have the same connectors in the same order.
    for (int n = 0; CompositorNode* node = findNode(m_compositor, n); ++n) {
        if (output)
            node->addOutput(name, 0, false);
        else
            node->addInput(name, 0, true);
    }
    refreshTargets();
}

void CompositorEditor::renameConnector(gui::Textbox* text) {
    if (!m_compositor || !text) return;
    gui::Widget* row = text->getParent();
    // The search for the list climbs from the row until a name begins with "i" or "o", as in
    // "inputs" and "outputs". That first letter also tells the side, so a widget in between must
    // not have a name beginning with either.
    gui::Widget* list = row ? row->getParent() : nullptr;
    while (list && list->getName()[0] != 'i' && list->getName()[0] != 'o') list = list->getParent(true);
    if (!row || !list) return;
    const bool input = list->getName()[0] == 'i';
    const int side = input ? 0 : 1;
    // Remove every connector of that side, then add them again from the rows
    while (!(input ? m_compositor->getInputs() : m_compositor->getOutputs()).empty()) {
        // Copied because the removal destroys the connector that holds the name.
        const std::string first = (input ? m_compositor->getInputs() : m_compositor->getOutputs())[0].name;
        if (input)
            m_compositor->removeInput(first.c_str());
        else
            m_compositor->removeOutput(first.c_str());
    }
    const gui::Widget* rows = row->getParent();
    int index = -1, i = 0;
    for (gui::Widget* r : *rows) {
        gui::Textbox* value = part<gui::Textbox>(r, "value");
        // A row without a text box still adds a connector with an empty name, so that row indices
        // and connector indices keep matching.
        const char* name = value ? value->getText() : "";
        if (input)
            m_compositor->addInput(name, nullptr);
        else
            m_compositor->addOutput(name, nullptr, 0);
        // Remembers the position of the edited row. The nodes are not rebuilt; just the connector
        // at this position is given the new name on each of them.
        if (r == row) index = i;
        ++i;
    }
    if (index >= 0) {
        for (int n = 0; CompositorNode* node = findNode(m_compositor, n); ++n) {
            if (gui::Widget* w = node->getConnectorWidget(side, (unsigned)index)) {
                if (gui::Label* label = gui::Widget::cast<gui::Label>(w)) label->setCaption(text->getText());
                // Graphs are rebuilt by connector name: the node must use the new one
                w->setName(text->getText());
            }
        }
    }
    refreshTargets();
}

void CompositorEditor::removeItem(gui::Button* button) {
    // The row is the ancestor whose parent is one of the panel's lists
    static const char* const lists[] = {"inputs", "outputs", "buffers", "textures", "bufferlist", "passlist"};
    gui::Widget* row = nullptr;
    gui::Widget* list = nullptr;
    for (gui::Widget* w = button; w && !list; w = w->getParent(true)) {
        gui::Widget* parent = w->getParent();
        // The button may sit in a template part such as a pane's header. The climb passes through
        // such parts, but only an ordinary child of a list can be the row.
        if (!parent || w->isTemplateChild()) continue;
        for (const char* name : lists) {
            if (strcmp(parent->getName(), name) == 0) {
                row = w;
                list = parent;
                break;
            }
        }
    }
    if (!row || !list) return;
    const char* listName = list->getName();
    // Read while the row is still in the list; the nodes' connectors are removed by this index
    // after the compositor's has been removed by name.
    const int index = row->getIndex();
    if (m_compositor && (strcmp(listName, "inputs") == 0 || strcmp(listName, "outputs") == 0)) {
        const bool input = listName[0] == 'i';
        gui::Textbox* value = part<gui::Textbox>(row, "value");
        const std::string name = value ? value->getText() : "";
        if (input)
            m_compositor->removeInput(name.c_str());
        else
            m_compositor->removeOutput(name.c_str());
        for (int n = 0; CompositorNode* node = findNode(m_compositor, n); ++n)
            node->removeConnector(input ? 0 : 1, (unsigned)index);
    }
    delete row;
    showItemCount(list);
    refreshTargets();
}

// ---- buffers and passes ----

void CompositorEditor::addBuffer() {
    gui::Widget* list = m_window ? m_window->findWidget("bufferlist") : nullptr;
    gui::Widget* row = list ? addBufferItem(list) : nullptr;
    // The buffer is created only together with a row, so a missing template does not leave a
    // buffer that cannot be edited.
    if (m_compositor && row) {
        // A screen-sized colour buffer under a free name, edited from its row
        char name[64];
        snprintf(name, sizeof name, "buffer");
        // The same naming scheme as for connectors: "buffer", then "buffer.0", "buffer.1" and so
        // on until one is free.
        for (int i = 0; m_compositor->findBuffer(name); ++i) snprintf(name, sizeof name, "buffer.%d", i);
        base::Compositor::Buffer* b = m_compositor->addBuffer(name, 4, 0, false, 1.0f, 1.0f);
        if (gui::Textbox* text = part<gui::Textbox>(row, "name")) text->setText(name);
        if (gui::Checkbox* c = part<gui::Checkbox>(row, "relative")) c->setChecked(true);
        if (auto* w = part<gui::SpinboxFloat>(row, "width")) w->setValue(1.0f, false);
        if (auto* h = part<gui::SpinboxFloat>(row, "height")) h->setValue(1.0f, false);
        // Bound last, so that filling the fields does not count as an edit and rebuild the chain.
        bindBufferRow(row, b);
    }
    refreshTargets();
}

// Takes the same path as a change made in the node editor. Without a graph on show there is
// nothing to rebuild.
void CompositorEditor::recompile() {
    if (m_graph && m_nodeEditor) graphChanged(nullptr);
}

void CompositorEditor::bindBufferRow(gui::Widget* row, base::Compositor::Buffer* buffer) {
    auto* relative = part<gui::Checkbox>(row, "relative");
    auto* width = part<gui::SpinboxFloat>(row, "width");
    auto* height = part<gui::SpinboxFloat>(row, "height");
    // The size fields act on the buffer and rebuild the running chain with it
    const auto apply = [this, buffer, relative, width, height] {
        const float w = width ? width->getValue() : 0, h = height ? height->getValue() : 0;
        // A buffer uses either relative or pixel sizes, and the pair not in use is set to 0.
        // setCompositor tells the two apart by a relative width other than 0, so relative sizes of
        // 0 or less become 1 here.
        if (relative && relative->isChecked()) {
            buffer->relativeWidth = w > 0 ? w : 1;
            buffer->relativeHeight = h > 0 ? h : 1;
            buffer->width = buffer->height = 0;
        } else {
            // Pixel sizes are cut to whole numbers and are at least 1. If the relative box is
            // cleared while the field still reads 0.5, the buffer becomes 1 pixel wide; 512.7
            // becomes 512.
            buffer->width = w >= 1 ? (int)w : 1;
            buffer->height = h >= 1 ? (int)h : 1;
            buffer->relativeWidth = buffer->relativeHeight = 0;
        }
        recompile();
    };
    if (relative) relative->eventChanged.bind([apply](gui::Button*) { apply(); });
    if (width) width->eventChanged.bind([apply](gui::SpinboxFloat*, float) { apply(); });
    if (height) height->eventChanged.bind([apply](gui::SpinboxFloat*, float) { apply(); });
}

void CompositorEditor::bindActiveBox(gui::Widget* row, base::CompositorPass* pass) {
    auto* box = part<gui::Checkbox>(row, "visible");
    if (!box || !pass) return;
    // The running chain holds the same pass: switching it takes effect at the next frame
    box->setChecked(pass->isActive());
    box->eventChanged.bind([pass](gui::Button* b) { pass->setActive(static_cast<gui::Checkbox*>(b)->isChecked()); });
}

// Takes the pass out of the compositor and deletes its row. The row's index selects the pass, so
// it is read before the row goes.
void CompositorEditor::removePassRow(gui::Widget* row) {
    gui::Widget* passes = row ? row->getParent() : nullptr;
    const int index = row ? row->getIndex() : -1;
    if (m_compositor && passes && index >= 0 && index < (int)m_compositor->getPasses().size()) {
        // The running chain holds the same pass object, so it is kept instead of deleted here. The
        // rebuild that follows makes a chain from the compositor without it.
        keepRemovedPass(m_compositor->takePass(index));
        recompile();
    }
    delete row;
}

void CompositorEditor::showPassTypes() {
    // The pass types in the popup add to the current compositor, so there is no point in opening
    // it without one. addPass closes it again.
    if (!m_compositor || !m_passTypes) return;
    gui::Widget* button = m_window->findWidget("addpass");
    m_passTypes->popup(button, 3);
}

// Takes ownership of the pass: it goes to the compositor, or is deleted at once when there is
// none. The pass is added even if its row template is missing.
void CompositorEditor::addPass(const char* templateName, base::CompositorPass* pass) {
    gui::Widget* passes = m_window ? m_window->findWidget("passlist") : nullptr;
    if (!m_compositor) {
        delete pass;
        return;
    }
    gui::Widget* tmpl = m_window->findWidget(templateName);
    gui::Widget* row = tmpl ? tmpl->clone() : nullptr;
    if (row) {
        bindActiveBox(row, pass);
        if (gui::Button* remove = part<gui::Button>(row, "remove"))
            remove->eventPressed.bind([this, row](gui::Button*) { removePassRow(row); });
        row->setVisible(true);
        if (passes) passes->add(row);
        if (gui::Combobox* target = part<gui::Combobox>(row, "target")) target->shareItems(m_targets.get());
    }
    m_compositor->addPass("", pass);
    if (m_passTypes) m_passTypes->hide();
}

void CompositorEditor::newScenePass() { addPass("scenepass", new base::CompositorPassScene(0, 10, nullptr)); }
void CompositorEditor::newQuadPass() {
    // The cast gives the null pointer a type, so that the constructor taking a Material is chosen.
    addPass("quadpass", new base::CompositorPassQuad((base::Material*)nullptr, nullptr));
}
void CompositorEditor::newClearPass() {
    // Starts with colour and depth cleared and stencil left alone, which the check boxes in the
    // row can change.
    addPass("clearpass", new base::CompositorPassClear(base::CLEAR_COLOUR | base::CLEAR_DEPTH, 0u, 1.0f));
}

// ---- variables ----

void CompositorEditor::refreshVariables() {
    gui::Widget* list = m_window ? m_window->findWidget("variablelist") : nullptr;
    if (!list) return;
    // The rows are rebuilt from the graph alone. A row whose name was never chosen is not yet a
    // variable of the graph, so it disappears here.
    list->deleteChildren();
    if (!m_graph) return;
    for (const base::CompositorGraph::Variable& v : m_graph->getVariables())
        addVariableWidget(list, v.shared.c_str(), v.name.c_str(), v.value);
}

void CompositorEditor::addVariable() {
    // Adds a row only. With its empty name it does not reach the graph until a name is picked,
    // because updateVariable needs both group and name.
    if (gui::Widget* list = m_window ? m_window->findWidget("variablelist") : nullptr)
        addVariableWidget(list, "constants", "", vec4(1, 1, 1, 1));
}

gui::Widget* CompositorEditor::addVariableWidget(gui::Widget* list, const char* group, const char* name,
                                                 const vec4& value) {
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    if (!root || !list) return nullptr;
    gui::Widget* row = root->createWidget("variableproperty", nullptr, nullptr, false);
    if (!row) return nullptr;
    list->add(row);
    row->setAnchor("tlr");
    if (auto* pane = gui::Widget::cast<gui::CollapsePane>(row)) pane->setExpanded(false);

    auto* groupList = part<gui::Combobox>(row, "group");
    auto* nameList = part<gui::Combobox>(row, "name");
    if (groupList) {
        groupList->setText(group);
        // The user data of the group and name boxes records the pair under which the graph stores
        // the value. The selection handlers need it to remove the old entry, since by then the
        // item picked is a different one.
        groupList->m_userData = base::String(group);
    }
    if (nameList) {
        nameList->setText(name);
        nameList->m_userData = base::String(name);
    }
    base::Resources* r = base::Resources::getInstance();
    // Fills the name list with the variables of one shader block. With small set, variables of
    // more than 4 floats are left out, because the row has just the four fields r, g, b and a. A
    // block that getEntry does not know leaves the list empty.
    const auto fillNames = [r](gui::Combobox* names, const char* block, bool small) {
        if (!names) return;
        names->clearItems();
        base::ShaderVars* vars = r ? r->shaderVars.getEntry(block) ? r->shaderVars.find(block) : nullptr : nullptr;
        if (!vars) return;
        for (const char* n : vars->getNames())
            if (!small || vars->getSize(n) <= 4) names->addItem(n);
    };
    if (groupList && r)
        for (auto entry : r->shaderVars) groupList->addItem(entry.name);
    fillNames(nameList, group, false);

    const char* channels[4] = {"r", "g", "b", "a"};
    const float values[4] = {value.x, value.y, value.z, value.w};
    for (int i = 0; i < 4; ++i)
        if (auto* s = part<gui::SpinboxFloat>(row, channels[i])) {
            s->setValue(values[i], false);
            s->eventChanged.bind([this](gui::SpinboxFloat* box, float) { updateVariable(box); });
        }
    if (gui::Widget* swatch = part<gui::Widget>(row, "value")) swatch->setColour(colourOf(value), 1);

    if (groupList)
        groupList->eventSelected.bind([this, nameList, fillNames](gui::Combobox* box, gui::ListItem& item) {
            const std::string oldGroup = userText(box);
            // The old pair is removed while the user data still holds it. The new group is
            // recorded after that, and the names offered are those of the new block.
            if (m_graph) m_graph->removeVariable(oldGroup.c_str(), nameList ? userText(nameList) : "");
            box->m_userData = base::String(item.getText(0));
            fillNames(nameList, item.getText(0), true);
            CompositorResourceResolver resolver;
            if (m_graph) m_graph->resolve(&resolver);
        });
    if (nameList)
        nameList->eventSelected.bind([this, row, groupList, channels](gui::Combobox* box, gui::ListItem& item) {
            const std::string group = groupList ? userText(groupList) : "";
            // The variable under the old name is dropped first; otherwise the graph would keep
            // overriding it after the row has moved on to another.
            if (m_graph) m_graph->removeVariable(group.c_str(), userText(box));
            base::Resources* r = base::Resources::getInstance();
            base::ShaderVars* vars =
                r && r->shaderVars.getEntry(group.c_str()) ? r->shaderVars.find(group.c_str()) : nullptr;
            if (vars) {
                const float* f = vars->getFloat(item.getText(0));
                // Starts the row from the shader block's present value, with fields beyond its
                // size set to 0. A variable of 3 floats fills r, g and b and gives 0 for a; one
                // without float data gives four zeros.
                const int size = f ? std::min(vars->getSize(item.getText(0)), 4) : 0;
                for (int i = 0; i < 4; ++i)
                    if (auto* s = part<gui::SpinboxFloat>(row, channels[i])) s->setValue(i < size ? f[i] : 0.0f, false);
            }
            // Has to come before updateVariable, which takes the name from this user data and
            // would otherwise store the value under the old name.
            box->m_userData = base::String(item.getText(0));
            updateVariable(box);
            CompositorResourceResolver resolver;
            if (m_graph) m_graph->resolve(&resolver);
        });
    if (gui::Button* remove = part<gui::Button>(row, "remove"))
        remove->eventPressed.bind([this, row, groupList, nameList](gui::Button*) {
            if (m_graph && groupList && nameList) m_graph->removeVariable(groupList->getText(), nameList->getText());
            delete row;
        });
    if (gui::Widget* swatch = part<gui::Widget>(row, "value"))
        swatch->eventMouseDown.bind([this, row, swatch, channels](gui::Widget*, const Point&, int) {
            float v[4] = {0, 0, 0, 0};
            // The picker handles 0 to 1, so larger values are cut for it. The fields keep their
            // own values until a colour is picked.
            for (int i = 0; i < 4; ++i)
                if (auto* s = part<gui::SpinboxFloat>(row, channels[i])) v[i] = std::clamp(s->getValue(), 0.0f, 1.0f);
            Delegate<void(const Colour&)> changed;
            changed.bind([this, row, channels](const Colour& c) {
                const float picked[4] = {c.r, c.g, c.b, c.a};
                // The fields are filled first because updateVariable reads the value back from
                // them.
                for (int i = 0; i < 4; ++i)
                    if (auto* s = part<gui::SpinboxFloat>(row, channels[i])) s->setValue(picked[i], false);
                updateVariable(row);
            });
            openColourPicker(swatch, Colour(v[0], v[1], v[2], v[3]), changed);
        });
    return row;
}

// Writes the value of a row to the graph. It accepts the row or any widget inside it and climbs,
// through template parts too, to the enclosing collapsible pane, which is the row.
void CompositorEditor::updateVariable(gui::Widget* widget) {
    gui::Widget* row = widget;
    while (row && !gui::Widget::cast<gui::CollapsePane>(row)) row = row->getParent(true);
    if (!row) return;
    const char* group = userText(part<gui::Widget>(row, "group"));
    const char* name = userText(part<gui::Widget>(row, "name"));
    const char* channels[4] = {"r", "g", "b", "a"};
    float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (auto* s = part<gui::SpinboxFloat>(row, channels[i])) v[i] = s->getValue();
    const vec4 value(v[0], v[1], v[2], v[3]);
    // The swatch shows a clamped colour while the graph gets the value as entered: a red of 3 is
    // drawn as 1 but stored as 3. The swatch is updated even when the row has no name yet.
    if (gui::Widget* swatch = part<gui::Widget>(row, "value")) swatch->setColour(colourOf(value), 1);
    if (m_graph && group[0] && name[0]) m_graph->setVariable(group, name, value);
}

// ---- zoom ----

float CompositorEditor::clampScale(float scale) {
    // Written as a negated comparison so that a scale that is not a number also ends up at the
    // minimum, since every comparison with it is false.
    if (!(scale > MIN_SCALE)) return MIN_SCALE;
    return std::min(scale, MAX_SCALE);
}

// Changes the scale while keeping the content under the given screen point in place. This is done
// by moving the children of the content, not the content itself.
void CompositorEditor::zoomAt(gui::ScaleBox* box, gui::Widget* content, const Point& point, float scale) {
    if (!box || !content) return;
    const vec2 before = box->getTransform().untransform(point);
    box->setScale(clampScale(scale));
    // The same screen point is converted again under the new scale, and the difference is how far
    // the content must move. With plain scaling from the origin, screen x 200 is content x 200 at
    // scale 1 and 100 at scale 2, so the widgets move by -100 and the one at 200 is still drawn at
    // 200.
    const vec2 after = box->getTransform().untransform(point);
    const Point delta((int)(after.x - before.x), (int)(after.y - before.y));
    // Nothing moves when the scale was already at its limit or the shift is less than one whole
    // unit.
    if (delta == Point()) return;
    for (gui::Widget* w : *content) w->setPosition(w->getPosition() + delta);
}

} // namespace editor
