/*
 * Turns a compositor graph into XML text in one pass over its parts. Each index first gets a
 * printed name, and an index that repeats an earlier compositor gets a name of its own. Variables,
 * aliases and links are then added under one root element in that order, so an alias stands ahead
 * of the links that use its name. The caller's naming function supplies the base names.
 */
#include "editor/graphprint.h"

#include "scene/compositor.h"
#include "xml/xml.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace editor {

std::string writeGraphXML(const base::CompositorGraph& graph, const char* graphName, const CompositorNamer& names) {
    const size_t count = graph.size();
    std::vector<std::string> printed(count);
    std::vector<bool> alias(count, false);
    for (size_t i = 0; i < count; ++i) {
        const base::Compositor* c = graph.getCompositor(i);
        printed[i] = names(c);
        // The first index of a compositor keeps the plain name; later ones get their own index
        // appended. With "blur" at indices 1 and 3, index 3 prints as "blur~3", so links can tell
        // the two apart.
        for (size_t j = 0; j < i; ++j) {
            if (graph.getCompositor(j) == c) {
                alias[i] = true;
                char buffer[64];
                snprintf(buffer, sizeof buffer, "%s~%d", printed[i].c_str(), (int)i);
                printed[i] = buffer;
                break;
            }
        }
    }

    base::XMLElement root("graph");
    root.setAttribute("name", graphName ? graphName : "");
    root.setAttribute("output", "out");
    for (const base::CompositorGraph::Variable& v : graph.getVariables()) {
        base::XMLElement e("variable");
        if (v.shared != "constants") e.setAttribute("group", v.shared.c_str());
        e.setAttribute("name", v.name.c_str());
        char value[128];
        snprintf(value, sizeof value, "%g %g %g %g", v.value.x, v.value.y, v.value.z, v.value.w);
        e.setAttribute("value", value);
        root.add(e);
    }
    for (size_t i = 0; i < count; ++i) {
        if (!alias[i]) continue;
        base::XMLElement e("alias");
        e.setAttribute("name", printed[i].c_str());
        // Asks for the plain name again, since printed[i] already carries the suffix: name
        // "blur~3", compositor "blur".
        e.setAttribute("compositor", names(graph.getCompositor(i)).c_str());
        root.add(e);
    }
    for (const base::CompositorGraph::Link& link : graph.getLinks()) {
        // Both indices are used below to look up names and compositors, so a link pointing outside
        // the graph is dropped first.
        if (link.from >= count || link.to >= count) continue;
        const base::Compositor* from = graph.getCompositor(link.from);
        const base::Compositor* to = graph.getCompositor(link.to);
        // A negative or too large connector index gives null, and that end is then written without
        // a connector name.
        const char* out = link.output >= 0 && (size_t)link.output < from->getOutputs().size()
                              ? from->getOutputs()[link.output].name.c_str()
                              : nullptr;
        const char* in = link.input >= 0 && (size_t)link.input < to->getInputs().size()
                             ? to->getInputs()[link.input].name.c_str()
                             : nullptr;
        base::XMLElement e("link");
        e.setAttribute("a", printed[link.from].c_str());
        e.setAttribute("b", printed[link.to].c_str());
        // Equal names collapse into one attribute: "colour" to "colour" gives only key, while
        // "colour" to "source" gives sa and sb.
        if (out && in && strcmp(out, in) == 0) {
            e.setAttribute("key", out);
        } else {
            if (out) e.setAttribute("sa", out);
            if (in) e.setAttribute("sb", in);
        }
        root.add(e);
    }
    // The text arrives as an array this function must free; it is copied into the result first,
    // and null becomes an empty string.
    std::unique_ptr<char[]> text(base::XML(root).toString());
    return text ? std::string(text.get()) : std::string();
}

} // namespace editor
