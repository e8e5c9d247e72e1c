// Compositor and compositor-graph elements: buffers and their sizes and
// formats, passes, inputs and outputs; graphs linking compositors found by
// name, aliases and variables. Each compositor read is registered by its name
// so that later graphs of the input can link it.
#include "fuzz_resources.h"
#include "resources/compositorloader.h"
#include "scene/compositor.h"
#include "scene/framebuffer.h"
#include "xml/xml.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    fuzz::prepareDataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    base::XML document(text.c_str());
    std::unique_ptr<base::Resources> resources = fuzz::registryWith("unused", "", 0);
    for (const base::XMLElement& e : document) {
        if (e.getType() != base::XML::TAG) continue;
        for (const auto& a : e.getAttributes()) {
            const base::BufferReference r = base::parseBufferReference(a.value.c_str());
            FUZZ_CHECK(r.part >= 0 && r.part <= 5);
        }
        if (e == "graph") {
            base::CompositorGraph* graph = base::readCompositorGraph(resources.get(), e);
            FUZZ_CHECK(graph != nullptr);
            if (!resources->graphs.add(e.attribute("name", "graph"), graph, nullptr, 1)) delete graph;
        } else {
            base::Compositor* compositor = base::readCompositor(resources.get(), e);
            FUZZ_CHECK(compositor != nullptr);
            // Every buffer read has a size the GPU can make, or one that follows the target
            const double largest = base::FrameBuffer::getMaxSize();
            for (const base::Compositor::Buffer* b : compositor->getBuffers()) {
                if (b->texture) continue;
                const bool relative = b->relativeWidth > 0 && b->relativeWidth <= largest && b->relativeHeight > 0 &&
                                      b->relativeHeight <= largest;
                const bool pixels = b->width >= 1 && b->width <= largest && b->height >= 1 && b->height <= largest;
                FUZZ_CHECK(relative || pixels);
            }
            if (!resources->compositors.add(e.attribute("name", "compositor"), compositor, nullptr, 1))
                delete compositor;
        }
    }
    return 0;
}
