/*
 * Creates textures at once or through a loader thread that decodes files while the caller goes on
 * with a placeholder. In the threaded case a job passes from m_pending through backgroundStep,
 * which decodes it, to m_finished, and update then uploads it into the texture already handed out.
 * The loader thread makes no OpenGL calls; load, reload, update and free do, so they belong on the
 * thread with the context. s_textureMutex covers both lists and m_decoding, through which free
 * cancels work for a texture that is going away.
 */
#include "resources/textureloader.h"
#include "readingfile.h"

#include "scene/texture.h"
#include "thread.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base {

namespace {
// Guards the pending and finished lists and the texture being decoded, on
// both threads.
Mutex s_textureMutex;
// Shared by the whole process. While it is not running, load decodes on the calling thread instead
// of queueing.
Thread s_loaderThread;

// The result starts at the last dot and includes it: "a.b.png" gives ".png". Null when there is no
// dot.
const char* extensionOf(const char* name) { return std::strrchr(name, '.'); }

// The comparison is case-sensitive, so ".PNG" does not count as ".png".
bool hasExtension(const char* name, const char* ext) {
    const char* e = extensionOf(name);
    return e && std::strcmp(e, ext) == 0;
}

// Runs on either thread, so it must stay free of OpenGL calls. Anything not flagged as PNG is read
// as DDS, which means callers have to check the extension first. An unopened file gives an invalid
// image.
Image decode(const FileSystem::File& file, bool png) {
    Stream stream = file.open();
    if (!stream.isValid()) return Image();
    const unsigned size = (unsigned)stream.getSize();
    if (!png) return Image::loadDDS(stream.getData(), size);
    const String path = file.getPath(); // for the message after the reading
    ReadingFile reading(path.c_str());
    Image image = Image::loadPNG(stream.getData(), size, false);
    // A failed image is reported by the caller; one that decoded despite
    // the decoder's complaints is reported here
    if (image.isValid() && reading.problems()) printf("Resource Error: %s read with errors\n", path.c_str());
    return image;
}

Texture::Format textureFormat(int imageFormat) {
    switch (imageFormat) {
    case Image::R8:
        return Texture::R8;
    case Image::RG8:
        return Texture::RG8;
    case Image::RGB8:
        return Texture::RGB8;
    case Image::RGBA8:
        return Texture::RGBA8;
    case Image::BC1:
        return Texture::BC1;
    case Image::BC2:
        return Texture::BC2;
    case Image::BC3:
        return Texture::BC3;
    case Image::BC4:
        return Texture::BC4;
    case Image::BC5:
        return Texture::BC5;
    case Image::R16:
        return Texture::R16;
    case Image::R16F:
        return Texture::R16F;
    case Image::R32F:
        return Texture::R32F;
    default:
        return Texture::NONE;
    }
}

// Takes 0xRRGGBB: 0x8080ff becomes the bytes 128, 128, 255, a normal pointing straight out of the
// surface.
Texture* solidTexture(unsigned rgb) {
    unsigned char pixel[3] = {(unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb};
    return new Texture(Texture::TEX2D, 1, 1, 1, Texture::RGB8, pixel, false);
}
} // namespace

bool isTextureThreadRunning() { return s_loaderThread.isRunning(); }
Thread& getTextureLoaderThread() { return s_loaderThread; }

// A new texture that cannot be created is deleted and null returned. With an existing one the same
// pointer comes back either way, so the result says nothing about success then.
Texture* createTextureFromImage(const Image& image, Texture* existing) {
    int type = Texture::TEX2D;
    if (image.getType() == Image::IMAGE_CUBE)
        type = Texture::CUBE;
    else if (image.getType() == Image::IMAGE_VOLUME)
        type = Texture::TEX3D;
    const bool mipmaps = type == Texture::TEX2D && image.getWidth() == image.getHeight() && image.getMips() == 1;
    Texture* texture = existing ? existing : new Texture();
    if (!texture->create(type, image.getWidth(), image.getHeight(), image.getDepth(), textureFormat(image.getFormat()),
                         (void**)image.getData(), image.getMips(), mipmaps) &&
        !existing) {
        delete texture;
        return nullptr;
    }
    return texture;
}

TextureLoader::~TextureLoader() = default;

Texture* TextureLoader::createColour(const char* name) {
    // Checked by hand because strtoull would also accept leading spaces or a sign.
    if (name[0] != '#' || !std::isxdigit((unsigned char)name[1])) return nullptr;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(name + 1, &end, 16);
    // Characters left over mean this is not a colour, so "#ff8000.png" is looked up as a file.
    if (*end) return nullptr;
    // 0xAARRGGBB with red and blue swapped gives the bytes red, green, blue, alpha.
    const unsigned c = (unsigned)value;
    // For "#ff8000" the bytes are 255, 128, 0 and an alpha of 0, which the RGB8 format below
    // leaves unused.
    unsigned char pixel[4] = {(unsigned char)(c >> 16), (unsigned char)(c >> 8), (unsigned char)c,
                              (unsigned char)(c >> 24)};
    // Counts digits rather than testing the value: "#00ff8000" has eight and keeps its zero alpha,
    // although its number equals that of "#ff8000".
    const bool alpha = end - (name + 1) > 6;
    return new Texture(Texture::TEX2D, 1, 1, 1, alpha ? Texture::RGBA8 : Texture::RGB8, pixel, false);
}

// Looks at the end of the name before its extension. "rock_n.png" has length 6, ends in "n" and
// has '_' before it, so it matches; "iron.png" also ends in "n" but is preceded by 'o', so it does
// not. The length test also keeps the index of the separator from going below zero.
bool TextureLoader::isNormalMapName(const char* name) {
    const char* ext = extensionOf(name);
    const size_t length = ext ? (size_t)(ext - name) : std::strlen(name);
    for (const char* suffix : {"n", "norm", "normal"}) {
        const size_t n = std::strlen(suffix);
        // A separator and at least one character before it
        if (length < n + 2 || std::strncmp(name + length - n, suffix, n) != 0) continue;
        if (std::strchr(" -._", name[length - n - 1])) return true;
    }
    return false;
}

Texture* TextureLoader::load(const char* name, ResourceManager<Texture>*) { return load(name, true); }

// Tries a colour name first, then a file. With background set and the thread running, the returned
// texture is a placeholder whose contents change in a later update; otherwise it is complete on
// return.
Texture* TextureLoader::load(const char* name, bool background) {
    if (Texture* colour = createColour(name)) return colour;
    const FileSystem::File file = m_fileSystem->find(name);
    if (!file.isValid()) return nullptr;
    const bool png = hasExtension(name, ".png");
    const bool dds = hasExtension(name, ".dds");

    if (background && s_loaderThread.isRunning()) {
        // Refused here so that no placeholder is handed out for a file the loader thread could not
        // decode.
        if (!png && !dds) {
            printf("Resource Error: Invalid image file '%s'\n", name);
            return nullptr;
        }
        Texture* placeholder = nullptr;
        if (png) {
            Stream stream = file.open();
            Image preview =
                stream.isValid() ? Image::loadPNG(stream.getData(), (unsigned)stream.getSize(), true) : Image();
            if (preview.isValid()) placeholder = createTextureFromImage(preview);
        }
        // Reached for DDS files and for a PNG whose preview failed. The real decoding is still
        // queued, and reports its own failure in update.
        if (!placeholder) placeholder = solidTexture(isNormalMapName(name) ? 0x8080ff : 0xffffff);
        // Locked only now, after the file reading and texture creation, so the loader thread is
        // not held up by them.
        MutexLock lock(s_textureMutex);
        m_pending.push_back(Job{placeholder, file, Image()});
        return placeholder;
    }

    Image image = png || dds ? decode(file, png) : Image();
    Texture* texture = nullptr;
    if (image.isValid()) {
        // named when the graphics card refuses the image
        ReadingFile reading(file.getPath().c_str());
        texture = createTextureFromImage(image);
    }
    if (!texture) printf("Resource Error: Invalid image file '%s'\n", name);
    return texture;
}

bool TextureLoader::reload(const char* name, Texture* texture, ResourceManager<Texture>*) {
    // Decoded here and now: a queued job would outlive the temporary texture.
    Texture* fresh = load(name, false);
    if (!fresh) return false;
    // Releases the old OpenGL texture before the assignment overwrites the reference to it. A
    // failed load has returned already, leaving the old texture in use.
    texture->destroy();
    *texture = *fresh;
    delete fresh; // its OpenGL texture now belongs to the existing object
    return true;
}

// Withdraws the texture from the three places a job can be: waiting, decoded, or in the loader
// thread's hands. Only then is it destroyed.
void TextureLoader::free(Texture* texture) {
    if (!texture) return;
    {
        // A job must not fill a texture that no longer exists.
        MutexLock lock(s_textureMutex);
        for (auto it = m_pending.begin(); it != m_pending.end();)
            it = it->texture == texture ? m_pending.erase(it) : it + 1;
        for (auto it = m_finished.begin(); it != m_finished.end();)
            it = it->texture == texture ? m_finished.erase(it) : it + 1;
        // A decode in progress is not interrupted. backgroundStep finds that m_decoding no longer
        // matches its job and drops the image.
        if (m_decoding == texture) m_decoding = nullptr;
    }
    texture->destroy();
    delete texture;
}

// Uploads what has been decoded since the last call, on the calling thread. The lock is held
// throughout, so the loader thread waits if it wants to fetch or deliver a job meanwhile.
TextureLoader::UpdateResult TextureLoader::update() {
    MutexLock lock(s_textureMutex);
    for (Job& job : m_finished) {
        printf("Finished loading %s\n", job.file.getName());
        if (job.image.isValid()) {
            // A texture the graphics card refuses keeps its placeholder
            ReadingFile reading(job.file.getPath().c_str());
            createTextureFromImage(job.image, job.texture);
        } else
            printf("Resource Error: Invalid png file '%s'\n", job.file.getName());
    }
    // Taken before the clear, which would make the first count zero. Failed images are included in
    // it, and a job being decoded is in neither number.
    UpdateResult result{(unsigned)m_finished.size(), (unsigned)m_pending.size()};
    m_finished.clear();
    return result;
}

// True while the texture is queued or being decoded; an image already waiting in m_finished no
// longer counts.
bool TextureLoader::isLoading(Texture* texture) {
    if (!texture) return false;
    MutexLock lock(s_textureMutex);
    if (m_decoding == texture) return true;
    for (const Job& job : m_pending)
        if (job.texture == texture) return true;
    return false;
}

// The answer may be out of date once the lock is released, and it leaves out the job being
// decoded.
bool TextureLoader::hasPending() {
    MutexLock lock(s_textureMutex);
    return !m_pending.empty();
}

// Handles at most one job per call and returns at once when none is waiting. The lock is taken
// twice, around fetching and around delivering, so that load, free and update are not blocked
// during the slow decoding between.
void TextureLoader::backgroundStep() {
    Job job{nullptr, FileSystem::File(), Image()};
    {
        MutexLock lock(s_textureMutex);
        if (m_pending.empty()) return;
        job = std::move(m_pending.front());
        m_pending.pop_front();
        // Once popped, the job is in neither list, so this pointer is the only trace by which free
        // and isLoading can find it.
        m_decoding = job.texture;
    }
    const char* name = job.file.getName();
    printf("Loading %s\n", name);
    const size_t length = std::strlen(name);
    const bool png = length > 4 && std::strcmp(name + length - 4, ".png") == 0;
    const bool dds = length > 4 && std::strcmp(name + length - 4, ".dds") == 0;
    // With another extension the image stays invalid, and update reports it.
    if (png || dds) job.image = decode(job.file, png);
    MutexLock lock(s_textureMutex);
    // Dropped when its texture was freed while it was being decoded
    if (m_decoding == job.texture) m_finished.push_back(std::move(job));
    m_decoding = nullptr;
}

} // namespace base
