#pragma once
// Compositor graphs written back as the XML the resource reader takes, so that
// a graph edited in the compositor editor can be pasted into a resource file.

#include <functional>
#include <string>

namespace base {
class Compositor;
class CompositorGraph;
} // namespace base

namespace editor {

// The name a compositor is written under; the graph's output compositor
// should map to the graph's "output" name ("out").
using CompositorNamer = std::function<std::string(const base::Compositor*)>;

// The document text; a compositor met again at a later index is written as
// an alias "name~index" so that the reader makes a second instance of it.
std::string writeGraphXML(const base::CompositorGraph& graph, const char* graphName, const CompositorNamer& names);

} // namespace editor
