/*
 * Builds PNG files byte by byte from a PngSpec and decodes images by two outside routes, libpng in
 * process and ImageMagick through shell commands, so that tests have reference pixels to compare
 * with. makePng filters the rows, deflates them and wraps each part with pngChunk, so a test can
 * also make single chunks of its own. The file helpers take plain paths, usually from tempPath,
 * whose directory lives as long as the process. Both decoders report failure as empty Bytes.
 */
#include "image_helpers.h"
#include "children.h"
#include "image.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

void put32(Bytes& out, uint32_t v) {
    // Most significant byte first, as PNG wants its integers: 0x01020304 is written as 01 02 03
    // 04. The counter must be signed, or the loop would not end after shift 0.
    for (int s = 24; s >= 0; s -= 8) out.push_back((unsigned char)(v >> s));
}

unsigned char paeth(int a, int b, int c) {
    // Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a=10, b=20, c=12
    // the estimate is 18 and the distances are 8, 2 and 6, so b wins.
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (unsigned char)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

} // namespace

Bytes pngChunk(const char* type, const Bytes& data) {
    Bytes out;
    // The length counts the data alone, while the checksum below covers the four type letters and
    // the data.
    put32(out, (uint32_t)data.size());
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, (const Bytef*)type, 4);
    // zlib's crc32 restarts at its initial value when given a null buffer, which an empty vector
    // may hand out, so empty data must not reach it.
    if (!data.empty()) crc = crc32(crc, data.data(), (uInt)data.size());
    put32(out, (uint32_t)crc);
    return out;
}

Bytes makePng(const PngSpec& spec) {
    // Samples per pixel, indexed by PNG colour type. Types 1 and 5 do not exist and hold 0; colour
    // must stay within 0 to 6.
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const int bits = spec.depth * channels[spec.colour];
    // Rows are packed and rounded up to whole bytes: five 4-bit grey pixels take 20 bits, so 3
    // bytes. The filter distance bpp rounds up too and is 1 for pixels smaller than a byte.
    const size_t row = ((size_t)spec.width * bits + 7) / 8;
    const size_t bpp = (bits + 7) / 8;

    Bytes raw;
    Bytes zero(row, 0);
    for (int y = 0; y < spec.height; ++y) {
        const unsigned char* cur = spec.rows.data() + y * row;
        const unsigned char* up = y ? cur - row : zero.data();
        // The filter list repeats down the image: {1, 4} gives 1, 4, 1, 4. A number above 4 is
        // still written to the row, with the bytes left unpredicted.
        const int filter = spec.filters.empty() ? 0 : spec.filters[y % spec.filters.size()];
        raw.push_back((unsigned char)filter);
        for (size_t i = 0; i < row; ++i) {
            // Neighbours come from the unfiltered rows, not from raw, because a decoder predicts
            // from bytes it has already restored. Those left of the first pixel or above the first
            // row count as 0.
            const int a = i >= bpp ? cur[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
            int pred = 0;
            switch (filter) {
            case 1:
                pred = a;
                break;
            case 2:
                pred = b;
                break;
            case 3:
                pred = (a + b) / 2;
                break;
            case 4:
                pred = paeth(a, b, c);
                break;
            }
            // The difference wraps modulo 256: byte 5 with prediction 10 is stored as 251, and
            // adding 10 again gives 5.
            raw.push_back((unsigned char)(cur[i] - pred));
        }
    }
    uLongf size = compressBound(raw.size());
    Bytes z(size);
    // size goes in as the buffer's capacity and comes back as the bytes used, hence the resize
    // after it.
    compress2(z.data(), &size, raw.data(), raw.size(), 9);
    z.resize(size);

    Bytes out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    Bytes ihdr;
    put32(ihdr, spec.width);
    put32(ihdr, spec.height);
    ihdr.push_back((unsigned char)spec.depth);
    ihdr.push_back((unsigned char)spec.colour);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back((unsigned char)spec.interlace);
    auto append = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    append(pngChunk("IHDR", ihdr));
    // The order matters to PNG readers: the palette must precede tRNS and bKGD, and all three must
    // precede the image data.
    if (!spec.palette.empty()) append(pngChunk("PLTE", spec.palette));
    if (!spec.transparency.empty()) append(pngChunk("tRNS", spec.transparency));
    if (!spec.background.empty() && spec.backgroundFirst) append(pngChunk("bKGD", spec.background));
    const size_t step = spec.idatSize ? spec.idatSize : z.size();
    // The last chunk takes what is left: 10 compressed bytes with idatSize 4 become chunks of 4, 4
    // and 2. The step cannot be 0, as a zlib stream has at least its header.
    for (size_t at = 0; at < z.size(); at += step)
        append(pngChunk("IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + step))));
    append(pngChunk("IEND", {}));
    return out;
}

namespace {

struct Reader {
    const Bytes* data;
    size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    Reader* r = (Reader*)png_get_io_ptr(png);
    // png_error does not return; it jumps to the setjmp in libpngDecode, so the copy below never
    // reads past the end of the file.
    if (r->pos + count > r->data->size()) png_error(png, "short");
    memcpy(out, r->data->data() + r->pos, count);
    r->pos += count;
}

} // namespace

Bytes libpngDecode(const Bytes& file, int* width, int* height, int* channels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader = {&file, 0};
    Bytes out;
    std::vector<png_bytep> rows;
    // Any libpng error during reading lands here. The width, height and channels outputs are set
    // only after the last row, so a failed decode leaves them untouched.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        // Transparency becomes an alpha channel for palette images only; grey and RGB images with
        // tRNS keep their channel count.
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    }
    if (depth == 16) png_set_swap(png);
    // Must follow the transformations above, since the row size and channel count read below have
    // to describe the converted pixels.
    png_read_update_info(png, info);
    const int w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    out.resize(rowBytes * h);
    // Row pointers are taken only after the resize, which may move the buffer.
    for (int y = 0; y < h; ++y) rows.push_back(out.data() + y * rowBytes);
    png_read_image(png, rows.data());
    if (width) *width = w;
    if (height) *height = h;
    if (channels) *channels = png_get_channels(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

namespace {

struct ScratchDir {
    std::string path;
    ScratchDir() {
        // mkdtemp writes the final name over the X letters, so the pattern has to be a writable
        // array. If it fails, path stays empty and the destructor removes nothing.
        char pattern[] = "/tmp/ostrane-image-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

Bytes level(const base::Image& image, int face, int l) {
    // Each side halves per level and stops at 1: a 5x3 image is 2x1 at level 1 and 1x1 at level 2.
    const int w = std::max(1, image.getWidth() >> l), h = std::max(1, image.getHeight() >> l),
              d = std::max(1, image.getDepth() >> l);
    const unsigned char* p = image.getData(face, l);
    return Bytes(p, p + base::Image::getLevelSize(image.getFormat(), w, h, d));
}

std::string tempPath(const std::string& name) {
    // Created by the first call and removed when the program exits, so the tests of one process
    // share it and need distinct file names.
    static ScratchDir dir;
    return dir.path + "/" + name;
}

Bytes readBytes(const std::string& path) {
    // A file that cannot be opened and an empty file give the same empty result.
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return out;
}

void writeFile(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

int run(const std::string& command) {
    const int status = children::run(command);
    // Only a normal exit has a code; a command ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes magickRGBA(const std::string& path, int* width, int* height) {
    const std::string raw = path + ".rgba";
    // The path sits between single quotes and so must not contain one itself. Depth 8 fixes the
    // output at four bytes per pixel, and the raw file stays beside the input.
    if (run("/usr/bin/convert '" + path + "' -depth 8 rgba:'" + raw + "'") != 0) return {};
    if (width || height) {
        const std::string dims = path + ".size";
        run("/usr/bin/identify -format '%w %h' '" + path + "' > '" + dims + "'");
        Bytes text = readBytes(dims);
        // sscanf needs a terminated string. If identify printed nothing usable, both sizes are
        // reported as 0.
        text.push_back(0);
        int w = 0, h = 0;
        sscanf((const char*)text.data(), "%d %d", &w, &h);
        if (width) *width = w;
        if (height) *height = h;
    }
    return readBytes(raw);
}

Bytes noise(size_t count, uint32_t seed) {
    Bytes out(count);
    // The + 1 gives seed 0 the state 1, since the xorshift steps would keep a zero state at zero
    // forever. Seed 0 then moves to 0x42021 and yields 0x40 as its first byte.
    uint32_t s = seed * 2654435761u + 1;
    for (auto& b : out) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = (unsigned char)(s >> 7);
    }
    return out;
}
