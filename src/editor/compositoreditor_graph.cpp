// The compositor editor's conversion between compositor graphs and the node
// graph, and the compilation of edited graphs into the running scene.
#include "editor/compositoreditor.h"
#include "editor/graphprint.h"
#include "editor/sceneeditor.h"
#include "gui/label.h"
#include "gui/listbox.h"
#include "gui/root.h"
#include "scene/compositorchain.h"
#include "scene/material.h"

#include <algorithm>
#include <cstdio>

namespace editor {

namespace {
// Holds the graphs the editor has made. A static inside a function is built on first use and
// destroyed at program exit, and it is shared by all editors, so a graph can outlive the editor
// that made it.
std::vector<std::unique_ptr<base::CompositorGraph>>& ownedGraphs() {
    static std::vector<std::unique_ptr<base::CompositorGraph>> graphs;
    return graphs;
}
// This list only grows: nothing takes a pass out again, so its passes are deleted at exit.
std::vector<std::unique_ptr<base::CompositorPass>>& removedPasses() {
    static std::vector<std::unique_ptr<base::CompositorPass>> passes;
    return passes;
}
std::vector<std::unique_ptr<base::Compositor>>& ownedCompositors() {
    static std::vector<std::unique_ptr<base::Compositor>> compositors;
    return compositors;
}
} // namespace

// Takes ownership. Null and graphs already held are skipped, because two unique_ptrs to one graph
// would delete it twice.
void CompositorEditor::ownGraph(base::CompositorGraph* graph) {
    if (graph && !ownsGraph(graph)) ownedGraphs().emplace_back(graph);
}

bool CompositorEditor::ownsGraph(const base::CompositorGraph* graph) {
    for (const auto& g : ownedGraphs())
        if (g.get() == graph) return true;
    return false;
}

// Deletes the graph by erasing its keeper entry. A graph that is not in the list, such as one the
// editor did not make, is left untouched.
void CompositorEditor::destroyGraph(base::CompositorGraph* graph) {
    auto& list = ownedGraphs();
    list.erase(std::remove_if(list.begin(), list.end(), [graph](const auto& g) { return g.get() == graph; }),
               list.end());
}

// There is no check for duplicates here, unlike in ownGraph, so a compositor must be handed over
// only once.
void CompositorEditor::ownCompositor(base::Compositor* compositor) {
    if (compositor) ownedCompositors().emplace_back(compositor);
}

void CompositorEditor::destroyCompositor(base::Compositor* compositor) {
    auto& list = ownedCompositors();
    list.erase(std::remove_if(list.begin(), list.end(), [compositor](const auto& c) { return c.get() == compositor; }),
               list.end());
}

void CompositorEditor::keepRemovedPass(base::CompositorPass* pass) {
    if (pass) removedPasses().emplace_back(pass);
}

bool CompositorEditor::ownsCompositor(const base::Compositor* compositor) {
    for (const auto& c : ownedCompositors())
        if (c.get() == compositor) return true;
    return false;
}

// Whatever the running chain still uses stays with the keepers until exit
CompositorEditor::~CompositorEditor() { releasePreviewMaterials(); }

// One compositor may appear as several nodes, so nth picks among them, counting from 0. The &&
// chain lowers nth only at a matching node: with nth 1 the first match is passed over and the
// second is returned.
CompositorNode* CompositorEditor::findNode(const base::Compositor* compositor, int nth) const {
    if (!m_nodeEditor) return nullptr;
    for (gui::Widget* w : *m_nodeEditor) {
        CompositorNode* node = gui::Widget::cast<CompositorNode>(w);
        if (node && node->getCompositor() == compositor && nth-- == 0) return node;
    }
    return nullptr;
}

// Compares the index stored in the node, not its place among the widgets. buildGraph sets it to
// the compositor's place in the graph and rebuild renumbers it, so it fits the graph last built
// from or into the nodes.
CompositorNode* CompositorEditor::findNode(int index) const {
    if (!m_nodeEditor) return nullptr;
    for (gui::Widget* w : *m_nodeEditor) {
        CompositorNode* node = gui::Widget::cast<CompositorNode>(w);
        if (node && (int)node->getIndex() == index) return node;
    }
    return nullptr;
}

// Returns null when there is no GUI, node editor or compositor, and callers must cope with that.
// Connectors are added in the order of the compositor's own inputs and outputs, so a connector
// number is also an index into those lists, which buildGraph relies on when it links.
CompositorNode* CompositorEditor::createNodeWidget(base::Compositor* compositor, int index) {
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    if (!root || !m_nodeEditor || !compositor) return nullptr;
    CompositorNode* node =
        gui::Widget::cast<CompositorNode>(root->createWidget("graphnode", CompositorNode::staticName, nullptr, true));
    if (!node) return nullptr;
    m_nodeEditor->add(node);
    node->setCompositor(compositor, (unsigned)index);
    node->setCaption(getNodeName(compositor, "Output"));
    // A title skin without a font of its own would leave the node nameless
    if (gui::Label* title = node->getTemplateWidget<gui::Label>("_text"); title && !title->getEffectiveFont())
        title->setFont(root->getFont("helvetica"), 14);
    node->setConnectorTemplates(root->getTemplate("nodeinput"), root->getTemplate("nodeoutput"));
    node->eventPressed.bind(this, &CompositorEditor::nodePressed);
    if (compositor == &base::Compositor::Output) node->setLocked(true);
    for (const base::Compositor::Connector& c : compositor->getInputs()) node->addInput(c.name.c_str(), 0, true);
    for (const base::Compositor::Connector& c : compositor->getOutputs()) node->addOutput(c.name.c_str(), 0, false);
    return node;
}

void CompositorEditor::nodePressed(gui::Button* button) {
    if (CompositorNode* node = gui::Widget::cast<CompositorNode>(button)) setCompositor(node->getCompositor());
}

void CompositorEditor::showGraph(base::CompositorGraph* graph) { buildGraph(GraphInfo{graph, {}}); }

// Fills the node editor from a graph. Asking for the graph already shown does nothing, which keeps
// the node positions; a null graph just empties the view.
void CompositorEditor::buildGraph(const GraphInfo& info) {
    if (info.graph == m_graph) return;
    if (m_nodeEditor) {
        // Links are removed while the nodes at both of their ends still exist; only then are the
        // nodes deleted.
        for (gui::Widget* w : *m_nodeEditor)
            if (nodegraph::Node* node = gui::Widget::cast<nodegraph::Node>(w)) m_nodeEditor->removeLinks(node);
        m_nodeEditor->deleteChildren();
    }
    m_graph = info.graph;
    refreshVariables();
    if (!m_graph) return;

    if (m_graphList) {
        // graphChanged reads and replaces the graph held by the selected list item, so the graph
        // shown is given an item of its own if the list has none for it.
        if (gui::ListItem* item = findGraphItem(m_graph)) {
            m_graphList->selectItem((unsigned)item->getIndex(), false);
        } else {
            m_graphList->addItem("Unknown", info);
            m_graphList->selectItem(m_graphList->getItemCount() - 1, false);
        }
    }

    for (size_t i = 0; i < m_graph->size(); ++i) {
        CompositorNode* node = createNodeWidget(m_graph->getCompositor(i), (int)i);
        if (!node) continue;
        // Saved positions go by compositor index. Nodes beyond them are placed on a diagonal, for
        // example index 2 at (340, 160).
        if (i < info.positions.size())
            node->setPosition(info.positions[i]);
        else
            node->setPosition(140 * (int)i + 60, 80 * (int)i);
    }
    for (const base::CompositorGraph::Link& l : m_graph->getLinks()) {
        CompositorNode* source = findNode((int)l.from);
        CompositorNode* target = findNode((int)l.to);
        if (!source || !target || !m_nodeEditor) continue;
        // A link with both connector numbers set is drawn as it is. Otherwise it joins whole
        // compositors: a sole output goes to a sole input whatever their names, and in other cases
        // connectors pair up by name. Outputs a, b against inputs b, c give one link, from output
        // 1 to input 0; names without a partner are skipped.
        if (l.output >= 0 && l.input >= 0) {
            m_nodeEditor->link(source, l.output, target, l.input);
            continue;
        }
        const auto& outputs = source->getCompositor()->getOutputs();
        const auto& inputs = target->getCompositor()->getInputs();
        if (outputs.size() == 1 && inputs.size() == 1) {
            m_nodeEditor->link(source, 0, target, 0);
            continue;
        }
        for (size_t k = 0; k < outputs.size(); ++k) {
            const int j = target->getCompositor()->findInput(outputs[k].name.c_str());
            if (j >= 0) m_nodeEditor->link(source, (int)k, target, j);
        }
    }
    if (info.positions.empty()) layoutGraph();
}

// Walks the links backwards from the output node and puts each round of sources in a column 200
// further left. A node met again in a later round is moved again, so it ends up left of everything
// it feeds, as long as there are no cycles.
void CompositorEditor::layoutGraph() {
    CompositorNode* out = findNode(&base::Compositor::Output, 0);
    if (!out) return;
    out->setPosition(0, 0);
    int left = 0, top = 0, right = out->getSize().x, bottom = out->getSize().y;
    std::vector<nodegraph::Node*> column{out};
    int x = 0;
    // In a cycle the next column is never empty, so the limit on rounds is what ends the walk.
    for (int round = 0; round < 49 && !column.empty(); ++round) {
        std::vector<nodegraph::Node*> next;
        // Once per column: with cycles of several links a column would
        // otherwise double at every step
        for (nodegraph::Node* node : column)
            for (nodegraph::Link* l : node->getLinkList())
                if (l->target == node && std::find(next.begin(), next.end(), l->source) == next.end())
                    next.push_back(l->source);
        x -= 200;
        int y = (int)(next.size() / 2) * 60;
        for (nodegraph::Node* node : next) {
            node->setPosition(x, y);
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x + node->getSize().x), bottom = std::max(bottom, y + node->getSize().y);
            y += 120;
        }
        column.swap(next);
    }
    (void)right, (void)bottom;
    // Moves everything so that the leftmost column starts at x 0. For A to B to output, the
    // columns at -400, -200 and 0 become 0, 200 and 400. Nodes that do not lead to the output are
    // shifted by the same amount.
    for (gui::Widget* w : *m_nodeEditor) w->setPosition(w->getPosition() - Point(left, top));
}

// Makes a new graph from the nodes and links on show, plus the preview compositors while a link is
// previewed. The keepers own the result, so the caller must not delete it. As a side effect the
// nodes are renumbered to match the new graph.
base::CompositorGraph* CompositorEditor::rebuild() {
    auto* g = new base::CompositorGraph();
    ownGraph(g);
    // Variables belong to the graph and not to any node, so without this copy every edit would
    // lose them.
    if (m_graph)
        for (const base::CompositorGraph::Variable& v : m_graph->getVariables())
            g->setVariable(v.shared.c_str(), v.name.c_str(), v.value);
    CompositorResourceResolver resolver;
    g->resolve(&resolver);

    std::vector<CompositorNode*> nodes;
    if (m_nodeEditor)
        for (gui::Widget* w : *m_nodeEditor)
            if (CompositorNode* node = gui::Widget::cast<CompositorNode>(w)) {
                // The number is taken before the push, so it equals the compositor's place in the
                // new graph. Deleting node 1 of 0, 1, 2 turns node 2 into 1, and the links below
                // depend on these fresh numbers.
                node->setIndex((unsigned)nodes.size());
                nodes.push_back(node);
                g->addCompositor(node->getCompositor());
            }
    // The preview compositors are added after the nodes, so node numbers stay valid: the preview
    // gets index n and the screen copy n + 1.
    const size_t n = nodes.size();
    const bool previewing = m_previewLink && m_previewCompositor;
    const bool screenCopy = previewing && m_previewOutput;
    if (previewing) {
        g->addCompositor(m_previewCompositor);
        if (screenCopy) g->addCompositor(m_previewOutput);
    }
    for (CompositorNode* node : nodes) {
        // Side 1 is the outputs and side 0 the inputs. Taking only the links that leave a node
        // adds each link once, from its source.
        for (nodegraph::Link* l : node->getLinks(1).collect()) {
            auto* target = gui::Widget::cast<CompositorNode>(l->target);
            if (!target) continue;
            const char* out = node->getConnectorName(1, l->output);
            const char* in = target->getConnectorName(0, l->input);
            const size_t from = node->getIndex(), to = target->getIndex();
            // The previewed link is cut in two around the preview. With three nodes, a link from 1
            // to 2 becomes 1 to 3 and 3 to 2; with a screen copy, a link from 1 to 0 becomes 1 to
            // 3, 3 to 4 and 4 to 0. This relies on node 0 being the output.
            if (previewing && l == m_previewLink) {
                g->link(from, n, out, "o");
                if (screenCopy && to == 0) {
                    g->link(n, n + 1);
                    g->link(n + 1, 0);
                } else {
                    g->link(n, to, "o", in);
                }
            } else if (screenCopy && to == 0) {
                // The other links into node 0 also pass through the screen copy, so none of them
                // bypasses it.
                g->link(from, n + 1, out, "o");
                g->link(n + 1, 0);
            } else {
                g->link(from, to, out, in);
            }
        }
    }
    return g;
}

// Called with the node editor when the user changes the graph, which drops the preview first,
// without a recompile since one follows here. With a null source the preview stays and rebuild
// splices it in. The new graph becomes the edited one even if it does not compile, so editing can
// go on from it.
void CompositorEditor::graphChanged(nodegraph::NodeEditor* source) {
    if (source) hidePreview(false);
    base::CompositorGraph* g = rebuild();
    // The list item still holds the old graph during the compile, so this tells printGraphXML to
    // take the name from the selected item.
    m_compiling = g;
    compileGraph(g);
    m_compiling = nullptr;

    base::CompositorGraph* old = m_graph;
    if (gui::ListItem* item = m_graphList ? m_graphList->getSelectedItem() : nullptr) {
        if (const GraphInfo* info = item->getValue(1).cast<GraphInfo>()) old = info->graph;
        // Positions are stored in widget order, the order in which rebuild numbered the nodes, so
        // buildGraph can put each node back in its place.
        GraphInfo info{g, {}};
        if (m_nodeEditor)
            for (gui::Widget* w : *m_nodeEditor) info.positions.push_back(w->getPosition());
        item->setValue(1, info);
    }
    // Read after the compile, because success has made g the running graph and freed the old one
    // for deletion. After a failure the old graph is still in use by the chain and must stay.
    base::CompositorChain* chain = getEditor() ? getEditor()->getCompositorChain() : nullptr;
    const base::CompositorGraph* running = chain ? chain->getGraph() : nullptr;
    if (old && old != g && old != running && ownsGraph(old)) destroyGraph(old);
    // Covers an edited graph that differs from the one in the list item; the test against old
    // prevents a second delete.
    if (m_graph && m_graph != old && m_graph != g && m_graph != running && ownsGraph(m_graph)) destroyGraph(m_graph);
    m_graph = g;
}

// Builds a chain at the installed chain's size, or at the GUI root's size when there is none yet.
// Returns false if the build fails, and then nothing is installed or printed as XML.
bool CompositorEditor::compileGraph(base::CompositorGraph* graph) {
    SceneEditor* host = getEditor();
    base::CompositorChain* installed = host ? host->getCompositorChain() : nullptr;
    int width = 0, height = 0;
    if (installed && installed->getWidth() > 0) {
        width = installed->getWidth();
        height = installed->getHeight();
    } else if (host && host->getGUI()) {
        width = host->getGUI()->getRootWidget()->getSize().x;
        height = host->getGUI()->getRootWidget()->getSize().y;
    }
    auto chain = std::make_unique<base::CompositorChain>(graph);
    const gui::ListItem* item = m_graphList ? m_graphList->getSelectedItem() : nullptr;
    const char* name = item && item->getText(0) ? item->getText(0) : "";
    printf("[Compiling compositor graph: %s at %dx%d]\n", name, width, height);
    // A chain that did not build is dropped here; the running one stays
    if (!chain->build(width, height)) {
        showCompileError(chain->getError().c_str());
        return false;
    }
    showCompileError(nullptr);
    printf("Compiled succesfully\n");
    // Cameras are copied before setCompositor, while the chain they come from is still the
    // installed one.
    if (installed) chain->copyCameras(*installed);
    if (host) {
        // release() empties the unique_ptr, so the address is kept to check whether the host took
        // the chain.
        base::CompositorChain* made = chain.get();
        host->setCompositor(chain.release());
        // Without a scene to take it the chain has no owner
        if (host->getCompositorChain() != made) delete made;
    }
    printGraphXML(graph);
    return true;
}

// Null hides the panel, while an empty reason still shows it, with a stock text in its place.
void CompositorEditor::showCompileError(const char* reason) {
    if (!m_compileError) return;
    if (!reason) {
        m_compileError->setVisible(false);
        return;
    }
    const std::string text = std::string("The graph does not compile:\n") + (reason[0] ? reason : "no reason given");
    if (auto* label = m_compileError->getWidget<gui::Label>("compileerrortext")) label->setCaption(text.c_str());
    m_compileError->setVisible(true);
    // In the bottom left corner of the graph view, away from the nodes laid
    // out from the top, wherever the split has put the view
    const gui::Widget* graph = m_window ? m_window->findWidget("graph") : nullptr;
    const gui::Widget* area = m_compileError->getParent(true);
    // The corner is worked out in absolute coordinates and then made relative to the panel's
    // parent. For a view at (200, 50) that is 400 high and a panel 40 high, the corner is (208,
    // 402); with the parent at (100, 50) the position becomes (108, 352).
    if (graph && area) {
        const Rect r = graph->getAbsoluteRect();
        const Point corner(r.x + 8, r.y + r.height - m_compileError->getSize().y - 8);
        m_compileError->setPosition(corner - area->getAbsolutePosition());
    }
    m_compileError->raise();
}

// The name comes from the selected item for a graph being compiled, otherwise from the graph's own
// list item, and stays empty if it has none.
void CompositorEditor::printGraphXML(base::CompositorGraph* graph) {
    if (!graph) return;
    const char* name = "";
    if (graph == m_compiling && m_graphList && m_graphList->getSelectedItem())
        name = m_graphList->getSelectedItem()->getText(0);
    else if (gui::ListItem* item = findGraphItem(graph))
        name = item->getText(0);
    // Both names are checked for null, since a std::string must not be built from a null pointer.
    const std::string text = writeGraphXML(*graph, name ? name : "", [this](const base::Compositor* c) {
        const char* n = getNodeName(c, "out");
        return std::string(n ? n : "");
    });
    printf("%s", text.c_str());
}

} // namespace editor
