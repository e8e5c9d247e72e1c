#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace base {
class Image;
}

// A PNG file put together chunk by chunk, so tests control filters, chunk order and damage
struct PngSpec {
    int width = 1, height = 1, depth = 8, colour = 2, interlace = 0;
    Bytes rows;               // unfiltered rows in file layout (packed, big-endian samples)
    std::vector<int> filters; // filter per row, repeated; empty means none
    size_t idatSize = 0;      // split the image data into chunks of this size; 0 keeps one chunk
    Bytes palette, transparency, background;
    bool backgroundFirst = true; // bKGD before the image data
};

Bytes makePng(const PngSpec& spec);
Bytes pngChunk(const char* type, const Bytes& data);

// libpng's decode expanded the way the engine stores pixels: palettes to RGB or RGBA, 16-bit samples
// little-endian. Empty on failure.
Bytes libpngDecode(const Bytes& file, int* width = nullptr, int* height = nullptr, int* channels = nullptr);

// The bytes of one mip level of one face
Bytes level(const base::Image& image, int face, int l);

// Scratch directory for files of one test run
std::string tempPath(const std::string& name);
Bytes readBytes(const std::string& path);
void writeFile(const std::string& path, const Bytes& data);
// Runs a shell command; returns its exit code
int run(const std::string& command);
// ImageMagick's raw RGBA decode of a file
Bytes magickRGBA(const std::string& path, int* width = nullptr, int* height = nullptr);

// Deterministic pseudo-random bytes
Bytes noise(size_t count, uint32_t seed);
