#pragma once

#include "resources/resourcemanager.h"
#include "stream.h"

#include <vector>

namespace particle {
class System;
}

namespace base {

class FileSystem;
class Model;
class Texture;
class Material;
class Shader;
class ShaderPart;
class ShaderVars;
class Compositor;
class CompositorGraph;

// The one registry of named assets: the virtual file system they are found in
// and a manager per kind of asset. Create it with an OpenGL context current
// and delete it while the context still exists, so that every object is freed
// through its loader.
class Resources {
public:
    Resources();
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    static Resources* getInstance();

    void addPath(const char* path, bool recursive = true, const char* mountPoint = nullptr);
    bool addArchive(const char* path, const char* mountPoint = nullptr);
    Stream open(const char* path) const;
    // Prints why open gave no stream for path, after the reader's name:
    // "File not found" only when there is no such file
    void reportUnopened(const char* reader, const char* path) const;
    FileSystem* getFileSystem() const { return m_fileSystem; }

    // Declares what a resource file names; false when it cannot be read
    bool loadResourceFile(const char* path, bool immediate);
    // Keeps a shader built outside the shader manager (a skinned variant made
    // from copies of another's parts) until the registry goes, with its parts.
    void keepShader(Shader* shader);

    // Keeps the background texture loader running, uploads what it has
    // decoded and gives the number of textures uploaded.
    unsigned update();
    float getProgress() const { return m_progress; }

private:
    float m_progress = 1.0f;
    FileSystem* m_fileSystem = nullptr;
    std::vector<Shader*> m_ownShaders;

public:
    // Declared in this order: constructed in it, destroyed in reverse.
    ResourceManager<Model> models;
    ResourceManager<Texture> textures;
    ResourceManager<Material> materials;
    ResourceManager<Shader> shaders;
    ResourceManager<ShaderPart> shaderParts;
    ResourceManager<ShaderVars> shaderVars;
    ResourceManager<Compositor> compositors;
    ResourceManager<CompositorGraph> graphs;
    ResourceManager<particle::System> particles;
};

} // namespace base
