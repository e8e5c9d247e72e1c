#pragma once

// The XML vocabulary of compositors and compositor graphs.

#include "scene/compositor.h"

#include <string>

namespace base {

class Resources;
class XMLElement;

// A buffer name with the attachment it names: 0 whole, 1 depth, 2-5 colour 0-3
struct BufferReference {
    std::string name;
    int part = 0;
};
BufferReference parseBufferReference(const char* text);
// Reads one attachment: a format name, or else a reference to another buffer
void readBufferFormat(const XMLElement& element, Compositor::Buffer::Slot& slot, const char* attribute,
                      const char* alternative = nullptr);

// Neither gives null: faults are reported and leave the object partly built.
Compositor* readCompositor(Resources* resources, const XMLElement& element);
CompositorGraph* readCompositorGraph(Resources* resources, const XMLElement& element);
} // namespace base
