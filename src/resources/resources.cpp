#include "resources/resources.h"

#include "filesystem.h"
#include "opengl.h"
#include "resources/materialloader.h"
#include "resources/modelloader.h"
#include "resources/particleloader.h"
#include "resources/shaderloader.h"
#include "resources/textureloader.h"
#include "scene/compositor.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "stream.h"
#include "thread.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace base {

namespace {
// Read by the loader thread without a lock, so atomic; clearing it stops the
// thread.
std::atomic<Resources*> s_instance{nullptr};
// The registry the loader thread works for, and its payload, which the
// thread object does not own. The payload is replaced only when the thread
// has returned, and never destroyed at exit, where a thread of a registry
// that was never deleted may still be running it.
Resources* s_threadOwner = nullptr;
Thread::ThreadData* s_payload = nullptr;

// Decodes while the registry that started it is current, resting a little
// whenever there is nothing to do.
void loaderThreadBody(Resources* resources) {
    ResourceLoader<Texture>* loader = resources->textures.getDefaultLoader();
    TextureLoader* textureLoader = dynamic_cast<TextureLoader*>(loader);
    while (s_instance.load(std::memory_order_acquire) == resources) {
        if (loader) loader->backgroundStep();
        Thread::sleep(textureLoader && !textureLoader->hasPending() ? 1000 : 1);
    }
}
} // namespace

Resources::Resources() {
    s_instance.store(this, std::memory_order_release);
    m_fileSystem = new FileSystem();
    Shader::getGLSLVersion();
    textures.setDefaultLoader(new TextureLoader(m_fileSystem));
    shaders.setDefaultLoader(new ShaderLoader(&shaderParts, m_fileSystem));
    shaderParts.setDefaultLoader(new ShaderPartLoader(&shaders, m_fileSystem));
    materials.setDefaultLoader(new MaterialLoader(this));
    models.setDefaultLoader(new ModelLoader(this));
    particles.setDefaultLoader(new ParticleLoader(this));
    shaderVars.setDefaultLoader(new DefaultNullLoader<ShaderVars>());
    // Declared without a loader, these are deleted directly.
    compositors.setDestroyFunction([](Compositor* c) { delete c; });
    graphs.setDestroyFunction([](CompositorGraph* g) { delete g; });
}

Resources::~Resources() {
    Resources* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
    // The thread leaves its loop once this is no longer the current registry.
    if (s_threadOwner == this) {
        getTextureLoaderThread().join();
        s_threadOwner = nullptr;
    }
    // Materials only point at these, so they may go before the managers
    for (Shader* shader : m_ownShaders) {
        for (ShaderPart* part : shader->getParts()) {
            if (part->getShader()) glDeleteShader(part->getShader());
            delete part;
        }
        if (shader->getProgram()) glDeleteProgram(shader->getProgram());
        delete shader;
    }
    m_ownShaders.clear();
    delete m_fileSystem;
    m_fileSystem = nullptr;
}

void Resources::keepShader(Shader* shader) { m_ownShaders.push_back(shader); }

Resources* Resources::getInstance() { return s_instance.load(std::memory_order_acquire); }

void Resources::addPath(const char* path, bool recursive, const char* mountPoint) {
    m_fileSystem->addFolder(path, recursive, mountPoint);
}

bool Resources::addArchive(const char* path, const char* mountPoint) {
    return m_fileSystem->addArchive(path, mountPoint);
}

Stream Resources::open(const char* path) const {
    const FileSystem::File& file = m_fileSystem->find(path);
    return file.isValid() ? file.open() : Stream();
}

void Resources::reportUnopened(const char* reader, const char* path) const {
    const FileSystem::File& file = m_fileSystem->find(path);
    if (!file.isValid()) {
        printf("%s: File not found %s\n", reader, path);
        return;
    }
    // Folders are listed beside the files of theirs
    int reason = EISDIR;
    if (!file.getFolder()) {
        if (file.isArchived()) {
            printf("%s: Cannot read %s\n", reader, path);
            return;
        }
        // The same open again, for its error
        const int fd = openDescriptorForReading(file.getFullPath().c_str());
        reason = fd < 0 ? errno : EIO;
        if (fd >= 0) close(fd);
        // Gone since the folder was scanned
        if (reason == ENOENT) {
            printf("%s: File not found %s\n", reader, path);
            return;
        }
    }
    printf("%s: Cannot read %s: %s\n", reader, path, describeUnreadable(reason));
}

unsigned Resources::update() {
    Thread& thread = getTextureLoaderThread();
    if (!thread.isRunning() && getInstance() == this) {
        using Body = void (*)(Resources*);
        auto* payload = new Thread::ThreadDataLambda<Body, Resources*>(&loaderThreadBody, this);
        delete s_payload; // the previous run has returned
        s_payload = nullptr;
        if (thread.start(payload)) {
            s_payload = payload;
            s_threadOwner = this;
        }
    }
    ResourceLoader<Texture>* loader = textures.getDefaultLoader();
    const ResourceLoader<Texture>::UpdateResult r =
        loader ? loader->update() : ResourceLoader<Texture>::UpdateResult{0, 0};
    if (r.finished == 0 && r.pending == 0)
        m_progress = 0.0f;
    else if (r.pending == 0)
        m_progress = 1.0f;
    else if (r.finished != 0)
        m_progress += (1.0f - m_progress) * (float)r.finished / (float)(r.finished + r.pending);
    return r.finished;
}

} // namespace base
