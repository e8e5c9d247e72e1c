#pragma once

#include "resources/resourcemanager.h"

#include <string>
#include <vector>

namespace base {

class FileSystem;
class Shader;
class ShaderPart;

// How a shader-part name reads: "VS:file", "FS:file", "GS:file" or a file
// whose name says its stage (".vert", ".frag", ".geom" ...), optionally
// followed by '|' and defines.
struct ShaderPartName {
    int stage = -1; // -1: none could be determined
    std::string file;
    std::string defines;
    bool hasDefines = false;

    static ShaderPartName parse(const char* name);
};

// Shader parts by name, read from files in the virtual file system. A name
// with defines over a file already loaded shares that part's source.
class ShaderPartLoader : public ResourceLoader<ShaderPart> {
public:
    ShaderPartLoader(ResourceManager<Shader>* shaders, FileSystem* fileSystem)
        : m_shaders(shaders), m_fileSystem(fileSystem) {}

    ShaderPart* load(const char* name, ResourceManager<ShaderPart>* manager) override;
    bool reload(const char* name, ShaderPart* part, ResourceManager<ShaderPart>* manager) override;
    void free(ShaderPart* part) override;
    ResourceManager<Shader>* getShaderManager() const { return m_shaders; }

private:
    ResourceManager<Shader>* m_shaders;
    FileSystem* m_fileSystem;
};

// Shaders by name: parts listed with ',', a pair of registered "VS:"/"FS:"
// parts, or one file holding both stages. Shaders are linked when first used.
class ShaderLoader : public ResourceLoader<Shader> {
public:
    ShaderLoader(ResourceManager<ShaderPart>* parts, FileSystem* fileSystem)
        : m_parts(parts), m_fileSystem(fileSystem) {}
    ~ShaderLoader() override;

    Shader* load(const char* name, ResourceManager<Shader>* manager) override;
    bool reload(const char* name, Shader* shader, ResourceManager<Shader>* manager) override;
    void free(Shader* shader) override;

private:
    ResourceManager<ShaderPart>* m_parts;
    FileSystem* m_fileSystem;
    // Parts made for one shader from its own file, not registered anywhere:
    // they go with that shader.
    std::vector<ShaderPart*> m_ownParts;
};

} // namespace base
