#pragma once
// The compositor editor: lists the compositor graphs and compositors of the
// resource registry, shows one graph as a node graph (a node per compositor
// instance) and the selected compositor's connectors, buffers and passes.
// Every change of the node graph rebuilds a graph from the nodes, compiles it
// into a chain at the running size and installs it in the scene; a graph that
// does not build leaves the running chain as it was. Pointing at a link
// splices a small preview compositor onto it to show the buffer it carries.

#include "editor/editorcomponent.h"
#include "editor/nodegraph.h"
#include "maths.h"
#include "scene/compositor.h"

#include <memory>
#include <vector>

namespace base {
class CompositorChain;
class Material;
class Shader;
} // namespace base

namespace gui {
class Button;
class Checkbox;
class Combobox;
class ItemList;
class ListItem;
class Listbox;
class Popup;
class Root;
class ScaleBox;
class Textbox;
} // namespace gui

namespace editor {

// A node showing one compositor instance of the graph being edited
class CompositorNode : public nodegraph::Node {
    GUI_WIDGET_TYPE(CompositorNode, nodegraph::Node, "CompositorNode")
public:
    void setCompositor(base::Compositor* compositor, unsigned index) {
        m_compositor = compositor;
        m_index = index;
    }
    base::Compositor* getCompositor() const { return m_compositor; }
    unsigned getIndex() const { return m_index; }
    void setIndex(unsigned index) { m_index = index; }
    void draw() override;

private:
    base::Compositor* m_compositor = nullptr;
    unsigned m_index = 0;
};

void registerCompositorNode();

// Resolves rebuilt graphs through the resource registry: declared shared
// variable blocks only, materials and textures by name
class CompositorResourceResolver : public base::MaterialResolver {
public:
    base::ShaderVars* getShaderVars(const char* name) override;
    base::Material* getMaterial(const char* name) override;
    base::Texture* getTexture(const char* name) override;
    virtual ~CompositorResourceResolver() = default;
};

class CompositorEditor : public EditorComponent {
public:
    struct GraphInfo {
        base::CompositorGraph* graph = nullptr;
        std::vector<Point> positions;
        bool operator==(const GraphInfo& o) const { return graph == o.graph; }
    };
    struct LinkBuffer {
        const base::Compositor::Buffer* buffer = nullptr;
        base::Compositor* compositor = nullptr;
        bool screen = false;
        uint8_t part = 0;
    };

    CompositorEditor();
    ~CompositorEditor() override;

    void initialise() override;
    bool isVisible() const override;
    void refresh() override;
    void show() override;
    void hide() override {}

    void setCompositor(base::Compositor* compositor);
    gui::Widget* addVariableWidget(gui::Widget* list, const char* group, const char* name, const vec4& value);
    void refreshVariables();
    void refreshTargets();
    void fillLists();
    const char* getNodeName(const base::Compositor* compositor, const char* fallback) const;
    CompositorNode* findNode(const base::Compositor* compositor, int nth) const;
    CompositorNode* findNode(int index) const;

    void showGraph(base::CompositorGraph* graph);
    void buildGraph(const GraphInfo& info);
    void layoutGraph();
    CompositorNode* createNodeWidget(base::Compositor* compositor, int index);
    base::CompositorGraph* rebuild();
    void graphChanged(nodegraph::NodeEditor* source);
    bool compileGraph(base::CompositorGraph* graph);
    void printGraphXML(base::CompositorGraph* graph);

    void showLinkPreview(const nodegraph::Link* link);
    LinkBuffer findLinkBuffer(const nodegraph::Link* link, bool targetSide, base::CompositorChain* chain) const;
    void createPreview(int size, int mask, bool screen, float aspect);
    void hidePreview(bool recompile);

    // Preview geometry: the attachments a buffer shows, and the width of an
    // image of a given height (even, at least 2)
    static int previewMask(const base::Compositor::Buffer& buffer);
    static int previewWidth(int size, float aspect);
    // Width over height of a buffer; a relative buffer takes the size the
    // chain built for it
    static float previewAspect(const base::Compositor::Buffer& buffer, int targetWidth, int targetHeight);
    // Scales of the graph view stay within these
    static constexpr float MIN_SCALE = 0.05f, MAX_SCALE = 20.0f;
    static float clampScale(float scale);

    base::CompositorGraph* getGraph() const { return m_graph; }
    base::Compositor* getCompositor() const { return m_compositor; }
    nodegraph::NodeEditor* getNodeEditor() const { return m_nodeEditor; }
    gui::Widget* getWindow() const { return m_window; }
    gui::Widget* getLinkPreview() const { return m_linkPreview; }
    const nodegraph::Link* getPreviewLink() const { return m_previewLink; }
    bool isPreviewPinned() const { return m_previewPinned; }

    // Handlers, public so that tests can drive what a click would
    void newGraph();
    void newCompositor();
    void newConnector(bool output, gui::Widget* list, const char* base);
    void renameConnector(gui::Textbox* text);
    void removeItem(gui::Button* button);
    void addBuffer();
    void newScenePass();
    void newQuadPass();
    void newClearPass();
    void addVariable();
    void zoomAt(gui::ScaleBox* box, gui::Widget* content, const Point& point, float scale);

private:
    void selectGraph(gui::Listbox* list, gui::ListItem& item);
    void selectCompositor(gui::Listbox* list, gui::ListItem& item);
    void dragCompositor(gui::Widget* widget, const Point& point, int buttons);
    void nodePressed(gui::Button* button);
    void showPassTypes();
    void addPass(const char* templateName, base::CompositorPass* pass);
    gui::Widget* addPropertyItem(const char* templateName, gui::Widget* parent);
    gui::Widget* addTextItem(gui::Widget* parent, const char* text);
    gui::Widget* addBufferItem(gui::Widget* parent);
    void updateVariable(gui::Widget* widget);
    void openColourPicker(gui::Widget* swatch, const Colour& colour, const Delegate<void(const Colour&)>& changed);
    void addCompositorItem(const char* name, base::Compositor* compositor);
    gui::ListItem* findGraphItem(const base::CompositorGraph* graph) const;
    void replaceGraph(base::CompositorGraph* old);
    void linkRemoved(const nodegraph::Link* link);
    void previewMouseDown(gui::Widget* widget, const Point& point, int buttons);
    void destroyPreviewCompositors();
    base::Material* previewMaterial(int index);
    void releasePreviewMaterials();
    // Graphs and compositors the editor made; those still used by the running
    // chain outlive the editor and go at exit
    static void ownGraph(base::CompositorGraph* graph);
    static bool ownsGraph(const base::CompositorGraph* graph);
    static void destroyGraph(base::CompositorGraph* graph);
    static void ownCompositor(base::Compositor* compositor);
    static void destroyCompositor(base::Compositor* compositor);
    static bool ownsCompositor(const base::Compositor* compositor);
    // A pass taken out of a compositor: chains built before may still run it
    static void keepRemovedPass(base::CompositorPass* pass);
    void removePassRow(gui::Widget* row);
    // A pass row's check box shows and switches whether the pass runs
    void bindActiveBox(gui::Widget* row, base::CompositorPass* pass);
    // Says in the window why the graph shown does not compile; null clears it
    void showCompileError(const char* reason);
    void bindBufferRow(gui::Widget* row, base::Compositor::Buffer* buffer);
    void recompile();

    gui::Widget* m_window = nullptr;
    base::CompositorGraph* m_graph = nullptr;
    base::Compositor* m_compositor = nullptr;
    gui::Listbox* m_graphList = nullptr;
    gui::Listbox* m_nodeList = nullptr;
    nodegraph::NodeEditor* m_nodeEditor = nullptr;
    gui::Popup* m_passTypes = nullptr;
    std::unique_ptr<gui::ItemList> m_targets;
    std::unique_ptr<gui::ItemList> m_formats;
    base::Compositor* m_previewCompositor = nullptr;
    base::Compositor* m_previewOutput = nullptr;
    const nodegraph::Link* m_previewLink = nullptr;
    bool m_previewPinned = false;
    gui::Widget* m_linkPreview = nullptr;
    gui::Widget* m_compileError = nullptr; // a panel holding the label that says why
    base::CompositorGraph* m_compiling = nullptr;
    std::vector<std::unique_ptr<base::Material>> m_previewMaterials;
    std::vector<base::Shader*> m_previewShaders;
    std::vector<base::Compositor*> m_previewMade;
};

} // namespace editor
