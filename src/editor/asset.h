#pragma once
// The value the editor tools pass between them to speak about one thing of the
// project: a resource name, a file of the virtual file system, or both.

#include "basestring.h"
#include "filesystem.h"

namespace editor {

enum ResourceType : int { File = 0, Model = 1, Texture = 2, Material = 3, Shader = 4, Particle = 8 };

struct Asset {
    int type = File;
    base::String name;
    base::FileSystem::File file;

    // The part after the last '/' of the resource name, else of the file name
    const char* getName() const;
    // The same asset as another: by file, or by type, name and file together
    bool matches(const Asset& other) const;
};

// File handles compare by source, folder and entry name
bool sameFile(const base::FileSystem::File& a, const base::FileSystem::File& b);

} // namespace editor
