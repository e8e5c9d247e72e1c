// The compositor editor's live recompilation against loading the chain from
// its resource file, on the game's "LDR" graph at 1280 x 1024. Needs a
// display; run from the repository root so that "data/..." resolves.
// - LinkEditToFrame: one link edit in the editor (the link taken off and made
//   again, then the rebuild, compile and install the edit triggers) and the
//   next frame drawn through the new chain, finished on the GPU.
// - ResourceFileToFrame: a fresh registry reads the resource file, the graph
//   is built into a chain, and one frame is drawn through it.
// The counter "ratio" of the first is its time over the second's (below 1:
// the edit is cheaper than starting from the file).
#include "editor/compositoreditor.h"
#include "editor/sceneeditor.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "opengl.h"
#include "resources/resources.h"
#include "scene/camera.h"
#include "scene/compositorchain.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "scene/scenecomponent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <memory>

namespace {

const int W = 1280, H = 1024;

struct Setup {
    base::Game* game = nullptr;
    std::unique_ptr<base::Resources> resources;
    std::unique_ptr<base::Scene> scene;
    std::unique_ptr<base::Camera> camera;
    base::GameState state;
    editor::SceneEditor* host = nullptr;
    editor::CompositorEditor* tool = nullptr;
    double fileSeconds = 0;

    Setup() {
        game = base::Game::create(W, H, 32, false, 60);
        if (!game->isValid()) return;
        resources = std::make_unique<base::Resources>();
        resources->addPath("data/compositor", true, "");
        resources->addPath("data", true, "");
        resources->loadResourceFile("compositor.xml", true);
        scene = std::make_unique<base::Scene>();
        camera = std::make_unique<base::Camera>(60.0f, (float)W / H, 0.1f, 100.0f);
        state.addComponent(new base::SceneComponent(scene.get(), camera.get(), resources->graphs.get("LDR")));
        state.addComponent(host = new editor::SceneEditor());
        host->setActive(true);
        for (editor::EditorComponent* c : host->getComponents())
            if (auto* e = dynamic_cast<editor::CompositorEditor*>(c)) tool = e;
        if (tool) {
            tool->show();
            tool->refresh();
        }
    }
};

// Every compile prints the graph: standard output goes nowhere while a
// benchmark runs, so that the report stays readable
class Quiet {
public:
    Quiet() : m_saved(dup(1)) {
        fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~Quiet() {
        fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, 1);
            close(m_saved);
        }
    }

private:
    int m_saved;
};

Setup& setup() {
    static Setup* s = [] {
        Quiet quiet;
        return new Setup();
    }();
    return *s;
}

void ResourceFileToFrame(benchmark::State& st) {
    Setup& s = setup();
    if (!s.tool) {
        st.SkipWithError("no display or no editor");
        return;
    }
    base::RenderQueue queue;
    Quiet quiet;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : st) {
        // A registry of its own; the editor's rebuilds need none with this graph
        auto fresh = std::make_unique<base::Resources>();
        fresh->addPath("data/compositor", true, "");
        fresh->loadResourceFile("compositor.xml", true);
        {
            base::CompositorChain chain(fresh->graphs.get("LDR"));
            chain.build(W, H);
            chain.setCamera("default", s.camera.get());
            chain.render(s.scene.get(), &queue);
            glFinish();
        }
        fresh.reset();
    }
    const auto end = std::chrono::steady_clock::now();
    s.fileSeconds = std::chrono::duration<double>(end - start).count() / double(st.iterations());
}
BENCHMARK(ResourceFileToFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void LinkEditToFrame(benchmark::State& st) {
    Setup& s = setup();
    if (!s.tool) {
        st.SkipWithError("no display or no editor");
        return;
    }
    nodegraph::NodeEditor* editor = s.tool->getNodeEditor();
    editor::CompositorNode* world = nullptr;
    editor::CompositorNode* out = s.tool->findNode(&base::Compositor::Output, 0);
    for (gui::Widget* w : *editor)
        if (auto* n = gui::Widget::cast<editor::CompositorNode>(w); n && n != out) world = n;
    if (!world || !out) {
        st.SkipWithError("the graph has no world node");
        return;
    }
    base::RenderQueue queue;
    Quiet quiet;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : st) {
        editor->unlink(world, 0, out, 0);
        editor->link(world, 0, out, 0);
        s.tool->graphChanged(editor);
        // The frame through the chain alone, as from the file
        s.host->getCompositorChain()->render(s.scene.get(), &queue);
        glFinish();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(st.iterations());
    if (s.fileSeconds > 0) {
        st.SetLabel("self: loading the chain from its resource file");
        st.counters["ratio"] = seconds / s.fileSeconds;
    }
}
BENCHMARK(LinkEditToFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
