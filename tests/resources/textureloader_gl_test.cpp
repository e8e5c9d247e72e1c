/*
 * Checks textures made from colour names and image files, both in the request itself and through
 * the loader thread. Until the first call of update no thread runs and a request decodes its file
 * before returning. That call starts the thread; from then on a file request returns a 1 x 1
 * placeholder, the thread decodes, and later updates on the main thread upload into the same
 * object. The tests therefore choose the path by whether they call update before asking. Deleting
 * the registry must stop the thread, whatever is still queued.
 */
#include "resource_helpers.h"

#include "filesystem.h"
#include "image.h"
#include "resources/textureloader.h"
#include "scene/texture.h"
#include "thread.h"

#include <chrono>
#include <cstring>
#include <vector>

using namespace base;

namespace {

// Reads the texture back from OpenGL as one int per byte, so that expectations can be written as
// plain numbers. The array from getPixels belongs to the caller and is deleted here; a null one
// gives an empty list.
std::vector<int> pixelsOf(const Texture* t) {
    unsigned char* p = t->getPixels();
    if (!p) return {};
    const int size = Texture::getDataSize(t->getFormat(), t->getWidth(), t->getHeight(), 1);
    std::vector<int> v(p, p + size);
    delete[] p;
    return v;
}

// Meant for RGB8 and RGBA8: anything but RGBA8 is cut to three values. A shorter list, such as the
// empty one of a failed read, is returned as it is.
std::vector<int> firstPixel(const Texture* t) {
    std::vector<int> v = pixelsOf(t);
    const size_t channels = t->getFormat() == Texture::RGBA8 ? 4 : 3;
    if (v.size() > channels) v.resize(channels);
    return v;
}

// Leaves the texture bound. A result of -1 means that the query wrote nothing.
int maxLevel(const Texture* t) {
    int level = -1;
    t->bind();
    glGetTexParameteriv(t->getTarget(), GL_TEXTURE_MAX_LEVEL, &level);
    return level;
}

// An uncompressed 4 x 4 DDS written by the engine itself, of one colour
void writeDDS(const std::string& path, int r, int g, int b) {
    Image image(Image::RGBA8, 4, 4, nullptr);
    unsigned char* p = image.getData(0);
    for (int i = 0; i < 16; ++i) {
        p[i * 4] = (unsigned char)r;
        p[i * 4 + 1] = (unsigned char)g;
        p[i * 4 + 2] = (unsigned char)b;
        p[i * 4 + 3] = 255;
    }
    // ASSERT returns from this helper only, so the calling test runs on after a failure here.
    ASSERT_TRUE(image.saveDDS(path.c_str()));
}

class TextureLoaderGL : public restest::RegistryGL {};

} // namespace

TEST_F(TextureLoaderGL, ColourNamesMakeOnePixelTextures) {
    mount();
    struct Case {
        const char* name;
        Texture::Format format; // NONE: not a colour, and no such file
        std::vector<int> bytes;
    };
    // The digits are read as one hexadecimal number, not digit by digit: "#abc" is 0x000abc and
    // gives 0, 0x0a, 0xbc. More than six digits add alpha in the top byte, so "#1234567" is
    // 0x01234567 with alpha 0x01 and red 0x23. Nine digits overflow and keep the low 32 bits,
    // 0x23456789. No digits, a stray letter or a space mean that the name is not a colour.
    const Case cases[] = {
        {"#ff0000", Texture::RGB8, {255, 0, 0}},
        {"#0000ff", Texture::RGB8, {0, 0, 255}},
        {"#abc", Texture::RGB8, {0, 0x0a, 0xbc}},
        {"#80ff0000", Texture::RGBA8, {255, 0, 0, 0x80}},
        {"#1234567", Texture::RGBA8, {0x23, 0x45, 0x67, 0x01}},
        {"#123456789", Texture::RGBA8, {0x45, 0x67, 0x89, 0x23}}, // the low 32 bits
        {"#", Texture::NONE, {}},
        {"#12zz", Texture::NONE, {}},
        {"# 12", Texture::NONE, {}},
    };
    for (const Case& c : cases) {
        std::string out;
        Texture* t = nullptr;
        out = captureOutput([&] { t = resources->textures.get(c.name); });
        // Holds for the refused names too: they fail without a message.
        EXPECT_EQ(out, "") << c.name;
        if (c.format == Texture::NONE) {
            EXPECT_EQ(t, nullptr) << c.name;
            EXPECT_FALSE(resources->textures.exists(c.name)) << c.name;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->getFormat(), c.format) << c.name;
        EXPECT_EQ(t->getWidth(), 1) << c.name;
        EXPECT_EQ(t->getHeight(), 1) << c.name;
        EXPECT_EQ(pixelsOf(t), c.bytes) << c.name;
    }
}

TEST_F(TextureLoaderGL, FilesFromOtherToolsDecodeInTheRequest) {
    dir.convert("wide.png", "-size 256x128 xc:'#204060' PNG24:%");
    dir.convert("square.png", "-size 256x256 xc:'#406080' PNG24:%");
    dir.convert("alpha.png", "-size 8x8 xc:'#ff000080' PNG32:%");
    dir.convert("dxt.dds", "-size 8x8 xc:blue -define dds:compression=dxt1 -define dds:mipmaps=0 %");
    dir.convert("pic.tga", "-size 4x4 xc:red %");
    dir.write("junk.png", "not a png at all");
    writeDDS(dir.at("own.dds"), 10, 200, 30);
    // No update follows, so the loader thread is not started and each get below decodes before it
    // returns.
    mount();

    struct Case {
        const char* name;
        Texture::Format format; // NONE: no texture
        int width, height, maxLevel;
        std::vector<int> first; // first pixel, empty for compressed data
        const char* message;
    };
    // A square image gets levels down to 1 x 1: 256 gives 8, 8 gives 3 and 4 gives 2, while 256 x
    // 128 stays at level 0. The DDS files bring a single level and have the rest made as well. An
    // unreadable file prints an error; a name without a file gives no message of the loader's own.
    const Case cases[] = {
        {"wide.png", Texture::RGB8, 256, 128, 0, {0x20, 0x40, 0x60}, ""},
        {"square.png", Texture::RGB8, 256, 256, 8, {0x40, 0x60, 0x80}, ""},
        {"alpha.png", Texture::RGBA8, 8, 8, 3, {255, 0, 0, 128}, ""},
        {"dxt.dds", Texture::BC1, 8, 8, 3, {}, "DDS: 1 surfaces, 1 mipmaps\n"},
        {"own.dds", Texture::RGBA8, 4, 4, 2, {10, 200, 30, 255}, "DDS: 1 surfaces, 1 mipmaps\n"},
        {"pic.tga", Texture::NONE, 0, 0, 0, {}, "Resource Error: Invalid image file 'pic.tga'\n"},
        {"junk.png", Texture::NONE, 0, 0, 0, {}, "Resource Error: Invalid image file 'junk.png'\n"},
        {"missing.png", Texture::NONE, 0, 0, 0, {}, ""},
    };
    for (const Case& c : cases) {
        Texture* t = nullptr;
        const std::string out = captureOutput([&] { t = resources->textures.get(c.name); });
        if (c.format == Texture::NONE) {
            // The decoder may say why before the loader's own line
            EXPECT_TRUE(out.size() >= strlen(c.message) && out.ends_with(c.message)) << c.name << ": " << out;
            EXPECT_EQ(t, nullptr) << c.name;
            EXPECT_FALSE(resources->textures.exists(c.name)) << c.name;
            // Remembered: the loader is not asked again, so nothing is printed
            EXPECT_EQ(captureOutput([&] { resources->textures.get(c.name); }), "") << c.name;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(out, c.message) << c.name;
        EXPECT_EQ(t->getType(), Texture::TEX2D) << c.name;
        EXPECT_EQ(t->getFormat(), c.format) << c.name;
        EXPECT_EQ(t->getWidth(), c.width) << c.name;
        EXPECT_EQ(t->getHeight(), c.height) << c.name;
        EXPECT_EQ(maxLevel(t), c.maxLevel) << c.name << ": mipmaps only for square single-level images";
        // Compressed data has no bytes per pixel to compare, so dxt.dds lists none.
        if (!c.first.empty()) { EXPECT_EQ(firstPixel(t), c.first) << c.name; }
        EXPECT_EQ(resources->textures.get(c.name), t) << c.name << " loaded once";
    }
}

TEST_F(TextureLoaderGL, ReloadRefillsTheSameObject) {
    dir.convert("tile.png", "-size 4x4 xc:'#ff0000' PNG24:%");
    mount();
    Texture* t = resources->textures.get("tile.png");
    ASSERT_NE(t, nullptr);
    // Size and colour both change, so the checks below cannot pass on the old contents.
    dir.convert("tile.png", "-size 8x8 xc:'#00ff00' PNG24:%");
    EXPECT_TRUE(resources->textures.reload("tile.png"));
    // The pointer must stay the same, because whoever already holds the texture is to see the new
    // image.
    EXPECT_EQ(resources->textures.get("tile.png"), t);
    EXPECT_EQ(t->getWidth(), 8);
    EXPECT_EQ(firstPixel(t), (std::vector<int>{0, 255, 0}));

    std::remove(dir.at("tile.png").c_str());
    EXPECT_FALSE(resources->textures.reload("tile.png"));
    EXPECT_EQ(firstPixel(t), (std::vector<int>{0, 255, 0})) << "a failed reload leaves the texture as it was";
}

// Requests made while the loader thread runs get placeholders at once; the
// thread decodes them concurrently with further requests, and each update
// fills the very objects handed out.
TEST_F(TextureLoaderGL, LoaderThreadFillsPlaceholdersInPlace) {
    writeDDS(dir.at("rock_normal.dds"), 1, 2, 3);
    writeDDS(dir.at("rock.dds"), 4, 5, 6);
    writeDDS(dir.at("normal.dds"), 7, 8, 9);
    // Red except for a lime pixel at 0,0. Without a bKGD chunk the file carries no background
    // colour, so the lime placeholder expected below can only come from that pixel.
    dir.convert("rock.png", "-size 16x16 xc:red -fill lime -draw 'point 0,0' -define png:exclude-chunk=bKGD PNG24:%");
    // Starts with a valid PNG signature, so the request accepts it and the failure shows up later,
    // in the decoding.
    dir.write("broken.png", "\x89PNG\r\n\x1a\n truncated");
    dir.convert("pic.tga", "-size 4x4 xc:red %");
    const int many = 24;
    std::string args = "-size 64x64";
    // Image i has the red value i * 10, at most 230 for i = 23, so every tile can be told from the
    // others.
    for (int i = 0; i < many; ++i) args += " xc:'rgb(" + std::to_string(i * 10) + ",7,9)'";
    dir.convert("t%d.png", args + " +adjoin PNG24:%"); // t0.png, t1.png ...
    dir.convert("late.png", "-size 64x64 xc:red PNG24:%");
    mount();

    // Starts the loader thread; nothing has been requested, so nothing is uploaded.
    EXPECT_EQ(resources->update(), 0u);
    EXPECT_EQ(resources->getProgress(), 0.0f) << "nothing queued, nothing finished";
    ASSERT_TRUE(isTextureThreadRunning());

    struct Case {
        const char* name;
        std::vector<int> placeholder;
        int width;
        std::vector<int> full; // first pixel once loaded
    };
    // The name decides the DDS placeholder: "rock_normal.dds" gets the blue of a flat normal,
    // whereas "normal.dds" gets white like "rock.dds".
    const Case cases[] = {
        {"rock_normal.dds", {0x80, 0x80, 0xff}, 4, {1, 2, 3, 255}}, {"rock.dds", {255, 255, 255}, 4, {4, 5, 6, 255}},
        {"normal.dds", {255, 255, 255}, 4, {7, 8, 9, 255}},         {"rock.png", {0, 255, 0}, 16, {0, 255, 0}},
        {"broken.png", {255, 255, 255}, 1, {255, 255, 255}}, // stays the placeholder
    };
    // The pointers are kept to prove later that the same objects were filled.
    std::vector<Texture*> got;
    std::string out = captureOutput([&] {
        for (const Case& c : cases) got.push_back(resources->textures.get(c.name));
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_NE(got[i], nullptr) << cases[i].name;
        // Only the main thread uploads, so nothing is filled before update
        EXPECT_EQ(got[i]->getWidth(), 1) << cases[i].name;
        EXPECT_EQ(firstPixel(got[i]), cases[i].placeholder) << cases[i].name;
    }
    out += captureOutput([&] {
        // An unsupported or absent file is refused in the request, even with the thread running,
        // instead of getting a placeholder that nothing would fill.
        EXPECT_EQ(resources->textures.get("pic.tga"), nullptr);
        EXPECT_EQ(resources->textures.get("missing.png"), nullptr);
        EXPECT_NE(resources->textures.get("#ff00ff"), nullptr) << "colours are made at once";
    });
    // Searched for rather than compared whole, as other lines may be printed along with it.
    EXPECT_NE(out.find("Resource Error: Invalid image file 'pic.tga'\n"), std::string::npos) << out;

    // More requests while the thread is busy; one is freed before it is done.
    // The deadline only stops a stuck loader: a loaded sanitizer run is slow.
    std::vector<Texture*> tiles;
    for (int i = 0; i < many; ++i) tiles.push_back(resources->textures.get(("t" + std::to_string(i) + ".png").c_str()));
    resources->textures.get("late.png");
    // Forced, so the object goes while its file may be queued or half decoded. The loader has to
    // drop that work rather than fill a deleted texture.
    resources->textures.release(resources->textures.getEntry("late.png"), true);

    unsigned uploaded = 0;
    float lastProgress = 0;
    const auto start = std::chrono::steady_clock::now();
    out += captureOutput([&] {
        // Waits for 5 + 24 = 29 finished textures. broken.png is among them, since a failed decode
        // also counts as finished; the freed late.png, the refused files and the colour are not.
        while (uploaded < std::size(cases) + many &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
            uploaded += resources->update();
            // Read right after each update, so the last value belongs to the update that finished
            // the queue.
            lastProgress = resources->getProgress();
            EXPECT_GE(lastProgress, 0.0f);
            EXPECT_LE(lastProgress, 1.0f);
            Thread::sleep(1000);
        }
    });
    EXPECT_EQ(uploaded, std::size(cases) + many);
    // The loop stops at the full count because one more update would set the progress back to 0,
    // as checked further down.
    EXPECT_EQ(lastProgress, 1.0f);
    EXPECT_NE(out.find("Resource Error: Invalid png file 'broken.png'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Finished loading rock.dds\n"), std::string::npos) << out;

    for (size_t i = 0; i < std::size(cases); ++i) {
        // Asking again returns the object handed out as a placeholder, now with the real size and
        // pixels.
        EXPECT_EQ(resources->textures.get(cases[i].name), got[i]) << cases[i].name;
        EXPECT_EQ(got[i]->getWidth(), cases[i].width) << cases[i].name;
        EXPECT_EQ(firstPixel(got[i]), cases[i].full) << cases[i].name;
    }
    auto* loader = resources->textures.getDefaultLoader();
    for (int i = 0; i < many; ++i) {
        EXPECT_FALSE(loader->isLoading(tiles[i]));
        EXPECT_EQ(tiles[i]->getWidth(), 64) << i;
        // Tile 5, for example, must be {50, 7, 9}; a mix-up between queued files would show here.
        EXPECT_EQ(firstPixel(tiles[i]), (std::vector<int>{i * 10, 7, 9})) << i;
    }

    // Reloading while the thread runs decodes at once into the same object
    dir.convert("t0.png", "-size 2x2 xc:blue PNG24:%");
    // No update comes between this and the next check, so the new pixels cannot have gone through
    // the queue.
    EXPECT_TRUE(resources->textures.reload("t0.png"));
    EXPECT_EQ(firstPixel(tiles[0]), (std::vector<int>{0, 0, 255}));
    EXPECT_FALSE(loader->isLoading(tiles[0]));

    // With nothing left to finish, this update also starts the progress afresh.
    EXPECT_EQ(resources->update(), 0u);
    EXPECT_EQ(resources->getProgress(), 0.0f);
    // Deletes the textures too, so got and tiles must not be used after this.
    resources.reset();
    EXPECT_FALSE(isTextureThreadRunning()) << "deleting the registry stops the thread";
}

// The registry may go while the thread still has work queued: it stops the
// thread before the loader and the textures go.
TEST_F(TextureLoaderGL, DeletingTheRegistryStopsTheThreadMidQueue) {
    dir.convert("t%d.png", "-size 256x256 xc:red xc:lime xc:blue xc:white xc:black xc:gray +adjoin PNG24:%");
    mount();
    // Starts the thread before the requests, so that they are queued instead of decoded at once.
    resources->update();
    ASSERT_TRUE(isTextureThreadRunning());
    captureOutput([&] {
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(resources->textures.get(("t" + std::to_string(i) + ".png").c_str()), nullptr);
        // Comes straight after the requests with no update between, so none of the six has been
        // uploaded when the registry goes.
        resources.reset();
    });
    EXPECT_FALSE(isTextureThreadRunning());
    // The global pointer must be cleared as well, or it would lead to the deleted registry.
    EXPECT_EQ(Resources::getInstance(), nullptr);

    // A new registry starts a new thread
    mount();
    resources->update();
    EXPECT_TRUE(isTextureThreadRunning());
    resources.reset();
    EXPECT_FALSE(isTextureThreadRunning());
}

// An image wider or higher than the graphics card takes is refused before it
// reaches OpenGL, with a line naming its file: read in the request it gives
// no texture, read by the loader thread its placeholder stays. OpenGL is left
// without an error either way (it once reported one with a source line, and
// no file).
TEST_F(TextureLoaderGL, ImagesLargerThanTheGraphicsCardTakes) {
    // The limit depends on the machine, so the image sizes are derived from it. One pixel too many
    // in one direction is enough, and a single row or column keeps the files small.
    const int largest = Texture::getMaxSize();
    ASSERT_TRUE(Image(Image::R8, largest + 1, 1, nullptr).savePNG(dir.at("wide.png").c_str()));
    ASSERT_TRUE(Image(Image::R8, 1, largest + 1, nullptr).savePNG(dir.at("tall.png").c_str()));
    ASSERT_TRUE(Image(Image::R8, largest + 1, 1, nullptr).savePNG(dir.at("later.png").c_str()));
    mount();
    // Builds the expected line from the file name and size; the closing 1 is the depth.
    const auto refusal = [](const char* file, int width, int height) {
        return std::string("Error: ") + file + ": texture of " + std::to_string(width) + " x " +
               std::to_string(height) + " x 1 is larger than the graphics card takes\n";
    };
    for (const char* name : {"wide.png", "tall.png"}) {
        Texture* t = nullptr;
        const std::string out = captureOutput([&] { t = resources->textures.get(name); });
        EXPECT_EQ(t, nullptr) << name;
        // The first letter tells which side is too long: wide.png is largest + 1 by 1, tall.png is
        // 1 by largest + 1.
        const bool wide = name[0] == 'w';
        EXPECT_NE(out.find(refusal(name, wide ? largest + 1 : 1, wide ? 1 : largest + 1)), std::string::npos) << out;
        // Reading the error also clears it, so each file is judged on its own.
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << name;
    }

    resources->update(); // starts the loader thread
    ASSERT_TRUE(isTextureThreadRunning());
    Texture* later = resources->textures.get("later.png");
    // Unlike the request without a thread, this one has already handed out an object when the size
    // is found to be too large.
    ASSERT_NE(later, nullptr);
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    out += captureOutput([&] {
        // A refused image still counts as finished, so update returns non-zero for it and ends the
        // wait; the 120 seconds only stop a stuck loader.
        while (resources->update() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
            Thread::sleep(1000);
    });
    EXPECT_NE(out.find(refusal("later.png", largest + 1, 1)), std::string::npos) << out;
    EXPECT_EQ(later->getWidth(), 1) << "the placeholder stays";
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
