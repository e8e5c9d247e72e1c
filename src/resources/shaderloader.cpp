/*
 * Turns names into shader parts and shaders, and replaces them in place on reload. The pieces of a
 * comma list and a "VS:"/"FS:" pair come from the part manager, while a single file read here
 * yields two parts that only ShaderLoader keeps track of, in m_ownParts. Those go with their
 * shader in free, or at the latest in the destructor; parts from the manager are left to it.
 * Freeing and reloading make OpenGL calls, so the context must be current.
 */
#include "resources/shaderloader.h"

#include "filesystem.h"
#include "opengl.h"
#include "scene/shader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace base {

namespace {
// "name|defines" split at the first '|'
void splitDefines(const char* text, std::string& file, std::string& defines, bool& hasDefines) {
    // Only the first bar splits; a later one stays in the defines. "lit.glsl|FOG" gives "lit.glsl"
    // and "FOG", while "lit.glsl|" gives empty defines with hasDefines still true.
    const char* bar = std::strchr(text, '|');
    hasDefines = bar != nullptr;
    file.assign(text, bar ? (size_t)(bar - text) : std::strlen(text));
    defines = bar ? bar + 1 : "";
}

// The file's text, or false when there is no such file
bool readText(FileSystem* fileSystem, const std::string& file, std::string& text) {
    const FileSystem::File& found = fileSystem->find(file.c_str());
    if (!found.isValid()) return false;
    Stream stream = found.open();
    // A file that is found but cannot be opened is treated like a missing one, and text is left
    // untouched.
    if (!stream.isValid()) return false;
    text.assign(stream.getData(), stream.getSize());
    return true;
}

// Deletes the OpenGL object before the part, since the part holds the only id used to reach it
// here.
void destroyPart(ShaderPart* part) {
    if (part->getShader()) glDeleteShader(part->getShader());
    delete part;
}

std::vector<std::string> splitList(const char* name) {
    std::vector<std::string> pieces;
    for (const char* p = name;;) {
        const char* comma = std::strchr(p, ',');
        const size_t length = comma ? (size_t)(comma - p) : std::strlen(p);
        // Empty pieces are dropped, so "a.vert,,b.frag," gives two names.
        if (length) pieces.emplace_back(p, length);
        if (!comma) break;
        p = comma + 1;
    }
    return pieces;
}
} // namespace

// A stage prefix wins over the extension: "VS:a.frag" is a vertex part of file "a.frag". Without a
// prefix the whole name is searched, so "a.vert|FOG" is still recognised. The stage stays -1 when
// nothing matches, and load refuses such a name.
ShaderPartName ShaderPartName::parse(const char* name) {
    ShaderPartName result;
    const char* file = name;
    if (name[0] && name[1] == 'S' && name[2] == ':') {
        switch (name[0]) {
        case 'V':
            result.stage = ShaderPart::VERTEX;
            break;
        case 'F':
            result.stage = ShaderPart::FRAGMENT;
            break;
        case 'G':
            result.stage = ShaderPart::GEOMETRY;
            break;
        default:
            result.stage = ShaderPart::FRAGMENT;
            break;
        }
        // Strips the three prefix characters only for V, F and G. Any other letter also lands on
        // FRAGMENT but keeps its prefix as part of the file name.
        if (result.stage != ShaderPart::FRAGMENT || name[0] == 'F') file = name + 3;
    } else if (std::strstr(name, ".vert") || std::strstr(name, ".vs")) {
        result.stage = ShaderPart::VERTEX;
    } else if (std::strstr(name, ".frag") || std::strstr(name, ".fs")) {
        result.stage = ShaderPart::FRAGMENT;
    } else if (std::strstr(name, ".geom") || std::strstr(name, ".gs")) {
        result.stage = ShaderPart::GEOMETRY;
    }
    splitDefines(file, result.file, result.defines, result.hasDefines);
    return result;
}

ShaderPart* ShaderPartLoader::load(const char* name, ResourceManager<ShaderPart>* manager) {
    const ShaderPartName parsed = ShaderPartName::parse(name);
    if (parsed.stage < 0) {
        printf("Error: Could not determine type of shader part '%s'\n", name);
        return nullptr;
    }
    // Defines over a file already loaded: share its source, keep its stage
    if (parsed.hasDefines && manager->exists(parsed.file.c_str())) {
        if (ShaderPart* plain = manager->get(parsed.file.c_str())) {
            ShaderPart* part = new ShaderPart(*plain);
            part->setDefines(parsed.defines.c_str());
            return part;
        }
    }
    std::string text;
    if (!readText(m_fileSystem, parsed.file, text)) {
        printf("Error: Missing shader file: '%s'\n", parsed.file.c_str());
        return nullptr;
    }
    // A null list means the name had no bar, as opposed to an empty list after one.
    return new ShaderPart(parsed.stage, text.c_str(), parsed.hasDefines ? parsed.defines.c_str() : nullptr);
}

// Builds a complete replacement first, so a failed load leaves the part as it was. The object
// itself stays at its address, and shaders holding a pointer to it see the new contents.
bool ShaderPartLoader::reload(const char* name, ShaderPart* part, ResourceManager<ShaderPart>* manager) {
    ShaderPart* fresh = load(name, manager);
    if (!fresh) return false;
    // Assignment deletes the compiled object; a relink detaches it from programs.
    *part = *fresh;
    destroyPart(fresh);
    return true;
}

void ShaderPartLoader::free(ShaderPart* part) {
    if (part) destroyPart(part);
}

ShaderLoader::~ShaderLoader() {
    for (ShaderPart* part : m_ownParts) destroyPart(part);
}

// A null name gives a shader without parts. In a comma list, pieces that yield no part are
// skipped, whereas the other forms need both stages or fail.
Shader* ShaderLoader::load(const char* name, ResourceManager<Shader>*) {
    Shader* shader = new Shader();
    if (name && std::strchr(name, ',')) {
        for (const std::string& piece : splitList(name))
            if (ShaderPart* part = m_parts->get(piece.c_str())) shader->attach(part);
    } else if (name) {
        const std::string vsName = std::string("VS:") + name;
        const std::string fsName = std::string("FS:") + name;
        ShaderPart* vertex = m_parts->find(vsName.c_str());
        ShaderPart* fragment = m_parts->find(fsName.c_str());
        std::string file, defines;
        bool hasDefines = false;
        splitDefines(name, file, defines, hasDefines);
        std::string text;
        // The file is read only when neither stage name is registered. With just one of them
        // registered, the other is not made up from the file and the load can fail below.
        if (!m_parts->exists(vsName.c_str()) && !m_parts->exists(fsName.c_str()) &&
            readText(m_fileSystem, file, text)) {
            const char* list = hasDefines ? defines.c_str() : nullptr;
            vertex = new ShaderPart(ShaderPart::VERTEX, text.c_str(), list);
            fragment = new ShaderPart(ShaderPart::FRAGMENT, text.c_str(), list);
            // No manager knows these two parts, so this list is what lets free recognise and
            // destroy them.
            m_ownParts.push_back(vertex);
            m_ownParts.push_back(fragment);
        }
        if (!vertex || !fragment) {
            printf("Failed to create shader %s\n", file.c_str());
            delete shader;
            return nullptr;
        }
        shader->attach(vertex);
        shader->attach(fragment);
    }
    shader->bindStandardAttributes();
    return shader;
}

// Refreshes the parts, builds a new shader from them and moves it into the existing object, so
// pointers to the shader remain usable. Returns false, with the program untouched, when no part
// could be reloaded or the new shader could not be built.
bool ShaderLoader::reload(const char* name, Shader* shader, ResourceManager<Shader>* manager) {
    if (!name) return false;
    std::vector<std::string> pieces;
    if (std::strchr(name, ','))
        pieces = splitList(name);
    else
        pieces = {std::string("VS:") + name, std::string("FS:") + name};
    bool any = false;
    // The |= calls reload for every piece even after one has succeeded; a short-circuiting ||
    // would leave later stages stale.
    for (const std::string& piece : pieces) any |= m_parts->reload(piece.c_str());
    if (!any) return false;

    Shader* fresh = load(name, manager);
    if (!fresh) return false;
    // Must come before the assignment, while the old program id can still be read from the shader.
    if (shader->getProgram()) glDeleteProgram(shader->getProgram());
    *shader = std::move(*fresh);
    delete fresh;
    shader->link();
    // A shader already in use is not bound again by use(); its program changed.
    if (Shader::current() == shader) glUseProgram(shader->isLinked() ? shader->getProgram() : 0);
    return true;
}

// Destroys just the parts found in m_ownParts; the others may be attached to further shaders.
void ShaderLoader::free(Shader* shader) {
    if (!shader) return;
    for (ShaderPart* part : shader->getParts()) {
        auto it = std::find(m_ownParts.begin(), m_ownParts.end(), part);
        if (it != m_ownParts.end()) {
            destroyPart(part);
            m_ownParts.erase(it);
        }
    }
    // OpenGL only flags a shader object that is still attached, and frees it once the program lets
    // go, so deleting the parts first is fine.
    if (shader->getProgram()) glDeleteProgram(shader->getProgram());
    delete shader;
}

} // namespace base
