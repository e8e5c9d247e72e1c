#pragma once
// Graph fixtures shared by the compositor tests: the graph does not own its
// compositors, so a test keeps them here.
#include "output.h"
#include "scene/compositor.h"
#include "scene/compositorchain.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace comptest {

// Records the order in which passes run and what they were given
struct Log {
    struct Entry {
        std::string name;
        base::FrameBuffer* target;
        Rect viewport;
        base::Camera* camera;
    };
    std::vector<Entry> entries;
};

class LogPass : public base::CompositorPass {
public:
    LogPass(Log* log, const char* name, const char* camera = nullptr)
        : m_log(log), m_name(name), m_camera(camera ? camera : "") {}
    void execute(base::FrameBuffer* target, const Rect& viewport, base::RenderQueue*, base::Camera* camera,
                 base::Scene*) override {
        if (m_log) m_log->entries.push_back({m_name, target, viewport, camera});
    }
    const char* getCamera() const override { return m_camera.empty() ? nullptr : m_camera.c_str(); }

private:
    Log* m_log;
    std::string m_name;
    std::string m_camera;
};

struct Graph {
    base::CompositorGraph graph;
    std::vector<std::unique_ptr<base::Compositor>> owned;

    Graph() {
        // Built chains give the output its input; links made before need it now
        if (base::Compositor::Output.getInputs().empty()) base::Compositor::Output.addInput("");
    }
    base::Compositor* add(const char* name) {
        owned.push_back(std::make_unique<base::Compositor>(name));
        graph.addCompositor(owned.back().get());
        return owned.back().get();
    }
    base::Compositor* out() const { return &base::Compositor::Output; }
};

} // namespace comptest
