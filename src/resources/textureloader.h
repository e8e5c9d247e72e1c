#pragma once

#include "filesystem.h"
#include "image.h"
#include "resources/resourcemanager.h"

#include <deque>
#include <vector>

namespace base {

class Texture;

// Makes textures from "#RRGGBB" / "#AARRGGBB" colour names and from PNG and
// DDS files. While the loader thread runs, a file is handed out at once as a
// one-pixel placeholder and filled in by a later update.
class TextureLoader : public ResourceLoader<Texture> {
public:
    explicit TextureLoader(FileSystem* fileSystem) : m_fileSystem(fileSystem) {}
    ~TextureLoader() override;

    Texture* load(const char* name, ResourceManager<Texture>* manager) override;
    bool reload(const char* name, Texture* texture, ResourceManager<Texture>* manager) override;
    void free(Texture* texture) override;
    UpdateResult update() override;
    bool isLoading(Texture* texture) override;
    void backgroundStep() override;

    // Whether the loader thread has work waiting
    bool hasPending();

    // The texture of a colour name, or null when the name is not one
    static Texture* createColour(const char* name);
    // Whether a file's placeholder should be a flat normal rather than white
    static bool isNormalMapName(const char* name);

private:
    struct Job {
        Texture* texture;
        FileSystem::File file;
        Image image;
    };

    Texture* load(const char* name, bool background);

    std::deque<Job> m_pending;
    std::vector<Job> m_finished;
    Texture* m_decoding = nullptr;
    FileSystem* m_fileSystem;
};

// Fills an existing texture from an image, or a new one when existing is null.
// Mipmaps are generated only for square 2D images of a single level.
Texture* createTextureFromImage(const Image& image, Texture* existing = nullptr);

class Thread;
// The process-wide thread that decodes textures in the background
Thread& getTextureLoaderThread();
bool isTextureThreadRunning();

} // namespace base
