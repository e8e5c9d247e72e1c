// The compositor editor's link preview: a compositor spliced onto the link
// under the pointer copies each attachment of the buffer the link carries
// into a small image of its own.
#include "editor/compositoreditor.h"
#include "editor/sceneeditor.h"
#include "gui/imagewidget.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "scene/compositorchain.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "scene/texture.h"

#include <algorithm>
#include <cstdio>

namespace editor {

namespace {

// Holds both stages in one string, so previewMaterial passes it as vertex and as fragment source
// alike. With FLIP defined, the copy is turned upside down: a texCoord.y of 0.25 reads the source
// at 0.75.
const char* const PREVIEW_SHADER = "#version 330\n"
                                   "#pragma vertex_shader\n"
                                   "in vec2 vertex;\n"
                                   "in vec2 texCoord;\n"
                                   "out vec2 coord;\n"
                                   "void main() {\n"
                                   "    gl_Position = vec4(vertex, 0.0, 1.0);\n"
                                   "#ifdef FLIP\n"
                                   "    coord = vec2(texCoord.x, 1.0 - texCoord.y);\n"
                                   "#else\n"
                                   "    coord = texCoord;\n"
                                   "#endif\n"
                                   "}\n"
                                   "#pragma fragment_shader\n"
                                   "uniform sampler2D source;\n"
                                   "in vec2 coord;\n"
                                   "out vec4 fragment;\n"
                                   "void main() { fragment = texture(source, coord); }\n";

// Describes the screen as if it were a compositor buffer, so that a link into the output node can
// be handled like any other. There is one shared object: its size is refreshed on each call, and a
// reference kept from an earlier call sees the change. The formats are set because previewMask
// tests them for being non-zero.
base::Compositor::Buffer& screenBuffer(const base::CompositorChain* chain) {
    static base::Compositor::Buffer buffer = [] {
        base::Compositor::Buffer b;
        snprintf(b.name, sizeof b.name, "Output");
        return b;
    }();
    buffer.width = chain ? chain->getWidth() : 0;
    buffer.height = chain ? chain->getHeight() : 0;
    buffer.colour[0].format = 3;
    buffer.depth.format = 28;
    return buffer;
}

// False when the compositor, the chain or its graph is null, so callers need no checks of their
// own. The cast only serves indexOf, which takes a non-const pointer.
bool holds(const base::CompositorChain* chain, const base::Compositor* c) {
    return c && chain && chain->getGraph() && chain->getGraph()->indexOf(const_cast<base::Compositor*>(c)) >= 0;
}

} // namespace

// Bit 1 stands for depth and bits 2 to 5 for colour slots 0 to 3, the same numbers createPreview
// uses for its materials and image names. Depth with colour 0 and 2 gives 2 + 4 + 16 = 22. A slot
// with a source counts even when its format is 0, and a buffer with a texture of its own gives 4
// alone.
int CompositorEditor::previewMask(const base::Compositor::Buffer& buffer) {
    if (buffer.texture) return 4;
    const auto used = [](const base::Compositor::Buffer::Slot& s) { return s.format != 0 || !s.source.empty(); };
    int mask = used(buffer.depth) ? 2 : 0;
    for (int i = 0; i < 4; ++i)
        if (used(buffer.colour[i])) mask |= 4 << i;
    return mask;
}

// Width over height: a fixed 512x256 buffer gives 2. A relative buffer has no pixel size of its
// own, so it takes the ratio of the target passed in; showLinkPreview passes 0, 0 when it has
// none, which ends in a square.
float CompositorEditor::previewAspect(const base::Compositor::Buffer& buffer, int targetWidth, int targetHeight) {
    // A size of 0 in either direction gives a square rather than a division by 0
    if (buffer.relativeWidth > 0)
        return targetWidth > 0 && targetHeight > 0 ? (float)targetWidth / (float)targetHeight : 1.0f;
    if (buffer.width > 0 && buffer.height > 0) return (float)buffer.width / (float)buffer.height;
    return 1.0f;
}

// Rounds down to an even width and never goes below 2, so a very narrow buffer still gets an
// image. Size 128 at an aspect of 16:9 gives 227, then 226.
int CompositorEditor::previewWidth(int size, float aspect) {
    const int w = ((int)((float)size * aspect) & 0xFFFF) & ~1;
    return std::max(w, 2);
}

// Drops the preview with its link, so that m_previewLink is not left pointing at a link that is
// gone. The graph is not rebuilt from here, so preview compositors the chain still runs stay alive
// for now.
void CompositorEditor::linkRemoved(const nodegraph::Link* link) {
    if (link && link == m_previewLink) hidePreview(false);
}

// Does nothing while a preview is pinned or before the chain is built. A null link means the
// pointer is over no link, which hides the preview and rebuilds the graph without it.
void CompositorEditor::showLinkPreview(const nodegraph::Link* link) {
    base::CompositorChain* chain = getEditor() ? getEditor()->getCompositorChain() : nullptr;
    if (m_previewPinned || !chain || !chain->isBuilt()) return;
    if (!link) {
        hidePreview(true);
        return;
    }
    m_previewLink = link;
    // The end that feeds the link is asked first; the receiving end is tried only when nothing is
    // found from there.
    LinkBuffer found = findLinkBuffer(link, false, chain);
    if (!found.buffer) found = findLinkBuffer(link, true, chain);
    if (!found.buffer) {
        printf("No buffer found\n");
        return;
    }
    const base::Compositor::Buffer& b = *found.buffer;
    printf("Buffer: %s %dx%d\n", b.name, b.width, b.height);
    // Only a relative buffer needs the chain's real target for its size. The compositor is set
    // whenever a buffer was found, so it can be used here without a check.
    const base::FrameBuffer* fb =
        b.relativeWidth > 0 ? chain->getPassTarget(found.compositor->getName(), b.name) : nullptr;
    const float aspect = fb ? previewAspect(b, fb->getWidth(), fb->getHeight()) : previewAspect(b, 0, 0);
    createPreview(128, previewMask(b), found.screen, aspect);
}

// Walks the graph depth first from one end of the link until some compositor declares the buffer.
// A compositor that merely passes the buffer on has no such declaration, so the search goes on
// through its other connectors that carry the same buffer. The result is empty when no path leads
// to one.
CompositorEditor::LinkBuffer CompositorEditor::findLinkBuffer(const nodegraph::Link* link, bool targetSide,
                                                              base::CompositorChain* chain) const {
    std::vector<const nodegraph::Link*> visited;
    // The lambda receives itself as self because it cannot name itself in its own body. Each link
    // is noted in visited before its node is looked at, which ends the search on graphs with
    // loops.
    const auto search = [&](auto& self, const nodegraph::Link* l, bool target) -> LinkBuffer {
        visited.push_back(l);
        auto* node = gui::Widget::cast<CompositorNode>(target ? l->target : l->source);
        base::Compositor* c = node ? node->getCompositor() : nullptr;
        if (!c) return {};
        const auto& list = target ? c->getInputs() : c->getOutputs();
        const unsigned index = target ? l->input : l->output;
        // The link's connector number may not exist in the compositor's list, so it is checked
        // before use.
        if (index >= list.size()) return {};
        const base::Compositor::Connector& connector = list[index];
        const std::string& bufferName = connector.buffer.empty() ? connector.name : connector.buffer;
        if (const base::Compositor::Buffer* b = c->findBuffer(bufferName.c_str())) return {b, c, false, connector.part};
        // Tested after findBuffer, so a buffer the output declares itself would win over the
        // screen's description.
        if (c == &base::Compositor::Output) return {&screenBuffer(chain), c, true, 0};
        const auto same = [&](const base::Compositor::Connector& k) {
            return (k.buffer.empty() ? k.name : k.buffer) == bufferName;
        };
        // Upstream first: a link that arrives at an input is followed to its source node, hence
        // false for the side.
        for (size_t j = 0; j < c->getInputs().size(); ++j) {
            if (!same(c->getInputs()[j])) continue;
            for (nodegraph::Link* other : node->getLinks(0, (int)j).collect()) {
                if (std::find(visited.begin(), visited.end(), other) != visited.end()) continue;
                LinkBuffer r = self(self, other, false);
                if (r.buffer) return r;
            }
        }
        // Then downstream, where a link that leaves an output is followed to its target node.
        for (size_t k = 0; k < c->getOutputs().size(); ++k) {
            if (!same(c->getOutputs()[k])) continue;
            for (nodegraph::Link* other : node->getLinks(1, (int)k).collect()) {
                if (std::find(visited.begin(), visited.end(), other) != visited.end()) continue;
                LinkBuffer r = self(self, other, true);
                if (r.buffer) return r;
            }
        }
        return {};
    };
    return link ? search(search, link, targetSide) : LinkBuffer{};
}

void CompositorEditor::destroyPreviewCompositors() {
    // Only once no running graph holds them
    base::CompositorChain* chain = getEditor() ? getEditor()->getCompositorChain() : nullptr;
    // The two go together or not at all: if the chain still holds either one, both stay and the
    // pointers are kept for a later try.
    if (m_previewCompositor && !holds(chain, m_previewCompositor) && !holds(chain, m_previewOutput)) {
        destroyCompositor(m_previewCompositor);
        if (m_previewOutput) destroyCompositor(m_previewOutput);
        m_previewCompositor = m_previewOutput = nullptr;
    }
}

// Builds all six materials on the first call and hands out the same ones afterwards; i must be 0
// to 5. Material k samples texture number k of the connector "o". The shaders are kept in a list
// of their own for releasePreviewMaterials to delete.
base::Material* CompositorEditor::previewMaterial(int i) {
    if (m_previewMaterials.empty()) {
        for (int k = 0; k < 6; ++k) {
            auto* m = new base::Material();
            m_previewMaterials.emplace_back(m);
            base::Pass* pass = m->addPass();
            base::Shader* shader = base::Shader::create(PREVIEW_SHADER, PREVIEW_SHADER, k ? "FLIP" : nullptr);
            m_previewShaders.push_back(shader);
            pass->setShader(shader);
            pass->getVariables().setSampler("source", 0);
            pass->setTexture("source", base::CompositorTextures::instance()->getTexture("o", k));
            // The quad must cover the whole image whatever depth or facing the earlier passes
            // left, so depth and culling are off.
            pass->state.depth = base::RenderStateFlags::DISABLED;
            pass->state.depthWrite = false;
            pass->state.cull = base::RenderStateFlags::CULL_NONE;
            pass->compile();
        }
    }
    return m_previewMaterials[(size_t)i].get();
}

void CompositorEditor::releasePreviewMaterials() {
    // Compositors the running chain may still hold lose their materials
    // before these go
    for (base::Compositor* c : m_previewMade) {
        // m_previewMade is not trimmed when destroyPreviewCompositors destroys one, so ownership
        // is checked before the pointer is followed.
        if (!ownsCompositor(c)) continue;
        for (const base::Compositor::PassEntry& p : c->getPasses())
            if (auto* quad = dynamic_cast<base::CompositorPassQuad*>(p.pass))
                quad->setMaterial(nullptr, nullptr, false);
    }
    m_previewMade.clear();
    m_previewMaterials.clear();
    // Shaders go last, after the materials whose passes refer to them.
    for (base::Shader* s : m_previewShaders) base::ShaderAndPartsDeleter()(s);
    m_previewShaders.clear();
}

void CompositorEditor::createPreview(int size, int mask, bool screen, float aspect) {
    previewMaterial(0);
    // The ones shown before stay with the keeper until nothing runs them
    m_previewCompositor = m_previewOutput = nullptr;
    // For the screen, an extra compositor holds a full-size buffer "o" and draws it on to "out"
    // with the unflipped material 0.
    if (screen) {
        m_previewOutput = new base::Compositor("EditorPreviewOutputBuffer");
        ownCompositor(m_previewOutput);
        m_previewMade.push_back(m_previewOutput);
        m_previewOutput->addInput("o");
        m_previewOutput->addOutput("out", nullptr, 0);
        m_previewOutput->addBuffer("o", 4, 28, false, 1.0f, 1.0f);
        m_previewOutput->addPass("out", new base::CompositorPassQuad(previewMaterial(0), nullptr));
    }
    m_previewCompositor = new base::Compositor("EditorPreview");
    ownCompositor(m_previewCompositor);
    m_previewMade.push_back(m_previewCompositor);
    m_previewCompositor->addInput("o");
    m_previewCompositor->addOutput("o", nullptr, 0);
    const int width = previewWidth(size, aspect);
    char name[16];
    // One pass and one buffer for each set bit: mask 6 makes preview1 and preview2, both of the
    // same size.
    for (int i = 0; i < 6; ++i) {
        if (!(mask & (1 << i))) continue;
        snprintf(name, sizeof name, "preview%d", i);
        m_previewCompositor->addPass(name, new base::CompositorPassQuad(previewMaterial(i), nullptr));
        m_previewCompositor->addBuffer(name, width, size, 4, 0, false);
    }
    // Has to come before the widgets are made, as they show the pass targets that getPassTarget
    // finds in the chain.
    graphChanged(nullptr);

    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    if (!root || !m_linkPreview) return;
    gui::Renderer* renderer = root->getRenderer();
    m_linkPreview->deleteChildren();
    m_linkPreview->setVisible(true);
    base::CompositorChain* chain = getEditor()->getCompositorChain();
    for (int i = 0; i < 6 && chain && renderer; ++i) {
        if (!(mask & (1 << i))) continue;
        snprintf(name, sizeof name, "preview%d", i);
        const base::FrameBuffer* fb = chain->getPassTarget("EditorPreview", name);
        if (!fb) continue;
        const unsigned texture = fb->getColourTexture(0).getID();
        // The renderer keeps images by name, so one from an earlier preview is pointed at the new
        // texture instead of being added again.
        int image = renderer->getImage(name);
        if (image < 0)
            image = renderer->addImage(name, fb->getWidth(), fb->getHeight(), texture);
        else
            renderer->setImageTexture(image, fb->getWidth(), fb->getHeight(), texture);
        auto* widget = new gui::Image(fb->getWidth(), fb->getHeight());
        m_linkPreview->add(widget);
        widget->setImage(image);
        widget->setSize(fb->getWidth(), fb->getHeight());
    }
    // In the window's bottom right corner, over the graph; the row's anchor
    // keeps it there when the window is resized
    if (const gui::Widget* area = m_linkPreview->getParent(true)) {
        // Leaves a margin of 4: a 260x132 row in an 800x600 area goes to 536, 464.
        const Point size = m_linkPreview->getSize();
        m_linkPreview->setPosition(area->getSize().x - size.x - 4, area->getSize().y - size.y - 4);
    }
}

// The first destroy succeeds only if the chain has already let go of the compositors. With
// recompile set, the graph is rebuilt and the destroy is tried again; without it, they wait for a
// later call.
void CompositorEditor::hidePreview(bool recompile) {
    if (!m_previewCompositor) return;
    destroyPreviewCompositors();
    m_previewLink = nullptr;
    m_previewPinned = false;
    if (m_linkPreview) m_linkPreview->setVisible(false);
    if (recompile) {
        graphChanged(nullptr);
        destroyPreviewCompositors();
    }
}

// The first button pins the preview of the link under the pointer, or unpins and hides it when
// there is none. A click on the link already shown only pins it.
void CompositorEditor::previewMouseDown(gui::Widget*, const Point&, int buttons) {
    if (buttons != 1 || !m_nodeEditor) return;
    if (const nodegraph::Link* link = m_nodeEditor->getHoverLink()) {
        m_previewPinned = true;
        if (link == m_previewLink) return;
        // showLinkPreview returns at once while pinned, so the pin is lifted for the call and set
        // again after it.
        m_previewPinned = false;
        showLinkPreview(link);
        m_previewPinned = true;
        return;
    }
    m_previewPinned = false;
    hidePreview(true);
}

} // namespace editor
