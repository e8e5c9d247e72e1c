// PNG decoding against libpng on the same bytes, and block decoding throughput.
#include "image.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

using base::Image;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

namespace {

// Smooth gradients with grain: compresses like a real texture
Bytes texture(int w, int h, int channels, uint32_t seed) {
    Bytes out((size_t)w * h * channels);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // One generator step per pixel, wrapping modulo 2^32. Each channel then takes its own
            // four bits of s: bits 12 to 15 for channel 0, 16 to 19 for channel 1, and so on, so
            // the grain differs between channels.
            s = s * 1664525u + 1013904223u;
            for (int c = 0; c < channels; ++c) {
                // The sine part spans 27 to 227 and the grain adds 0 to 15, so v stays between 27
                // and 242 and the cast to a byte cannot overflow.
                const float v = 127.f + 100.f * std::sin(x * 0.01f * (c + 1) + y * 0.013f) + ((s >> (12 + 4 * c)) & 15);
                out[((size_t)y * w + x) * channels + c] = (unsigned char)v;
            }
        }
    }
    return out;
}

// libpng calls this with each piece of the encoded stream, in order. The io pointer is the vector
// that encode passed to png_set_write_fn, so appending builds the whole file in memory.
void writeBytes(png_structp png, png_bytep data, png_size_t size) {
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + size);
}
// There is nothing to flush in a vector, but the function must exist: given a null flush callback,
// libpng falls back to one that treats the io pointer as a FILE*.
void flushBytes(png_structp) {}

// Encoded by libpng with its default adaptive filtering
Bytes encode(int w, int h, int colour, const Bytes& pixels, int channels) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, writeBytes, flushBytes);
    png_set_IHDR(png, info, w, h, 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes it out ahead of the pixels.
    // With 256 entries every pixel byte is a valid index. Entry 40, for example, is (40, 215, 24),
    // because 280 wraps to 24 in a byte.
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = {(png_byte)i, (png_byte)(255 - i), (png_byte)(i * 7)};
        png_set_PLTE(png, info, palette, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, pixels.data() + (size_t)y * w * channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A read cursor over an encoded file. It borrows the bytes, so the vector must outlive the decode
// that uses it.
struct Reader {
    const Bytes* data;
    size_t pos;
};

// The counterpart of writeBytes: hands libpng the next count bytes and moves the cursor past them,
// so successive calls walk through the file.
void readBytes(png_structp png, png_bytep out, png_size_t count) {
    Reader* r = (Reader*)png_get_io_ptr(png);
    memcpy(out, r->data->data() + r->pos, count);
    r->pos += count;
}

// libpng's decode into one buffer, expanded as the engine expands (palettes to RGB)
void libpngDecode(const Bytes& file, Bytes& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader = {&file, 0};
    png_set_read_fn(png, &reader, readBytes);
    png_read_info(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Applies the palette expansion to the info structure. Without it png_get_rowbytes would
    // report the size before expansion: 2048 instead of 6144 bytes for a row of 2048 indexed
    // pixels.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const int h = png_get_image_height(png, info);
    out.resize(rowBytes * h);
    std::vector<png_bytep> rows(h);
    // The row pointers are taken after the resize, which may move the storage. They lie rowBytes
    // apart, so the decoded image is contiguous.
    for (int y = 0; y < h; ++y) rows[y] = out.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

// Encodes one synthetic square image up front, then decodes it with both decoders in every
// iteration. Only the engine's time is reported to the benchmark library; libpng's is summed
// separately for the counters.
void pngDecode(benchmark::State& state, int colour, int channels) {
    const int size = (int)state.range(0);
    Bytes pixels = texture(size, size, channels, 1);
    const Bytes file = encode(size, size, colour, pixels, channels);
    // Lives outside the loop so that its storage is reused: after the first iteration the resize
    // in libpngDecode finds the capacity already there.
    Bytes reference;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Image image = Image::loadPNG(file.data(), (unsigned)file.size());
        auto t1 = Clock::now();
        libpngDecode(file, reference);
        auto t2 = Clock::now();
        if (!image.isValid()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.getData(0));
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    state.counters["ours_ms"] = ours * 1000 / state.iterations();
    state.counters["libpng_ms"] = theirs * 1000 / state.iterations();
    // The inverse of ratio below. If the engine takes 10 ms and libpng 20 ms, this is 2 and ratio
    // is 0.5.
    state.counters["libpng_over_ours"] = theirs / ours;
    state.SetLabel("library: libpng");
    state.counters["ratio"] = ours / theirs; // engine over reference, as every benchmark reports
    state.counters["file_KB"] = file.size() / 1024.0;
    // Counts decoded bytes. Colour type 3 is the palette type, which stores one byte a pixel but
    // expands to three, so channels would be too small there.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size * size * (colour == 3 ? 3 : channels));
}

void PngRGBA(benchmark::State& s) { pngDecode(s, PNG_COLOR_TYPE_RGBA, 4); }
void PngRGB(benchmark::State& s) { pngDecode(s, PNG_COLOR_TYPE_RGB, 3); }
void PngGrey(benchmark::State& s) { pngDecode(s, PNG_COLOR_TYPE_GRAY, 1); }
void PngIndexed(benchmark::State& s) { pngDecode(s, PNG_COLOR_TYPE_PALETTE, 1); }

BENCHMARK(PngRGBA)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PngRGB)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PngGrey)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PngIndexed)->Arg(2048)->UseManualTime()->Unit(benchmark::kMillisecond);

// Block decoding of a 2048x2048 level; the baseline is copying the decoded bytes once
void blockDecode(benchmark::State& state, int format, int target) {
    const int size = 2048;
    const size_t bytes = Image::getLevelSize(format, size, size, 1);
    unsigned char** data = new unsigned char*[1];
    data[0] = new unsigned char[bytes];
    uint32_t s = 7;
    // Fills the blocks with pseudo-random bytes. The top eight bits are used because the low bits
    // of such a generator repeat after short periods. The fixed seed gives the same bytes on every
    // run.
    for (size_t i = 0; i < bytes; ++i) data[0][i] = (unsigned char)((s = s * 1664525u + 1013904223u) >> 24);
    Image image(Image::IMAGE_2D, format, size, size, 1, 1, data);
    const size_t outBytes = (size_t)size * size * Image::getFormatBytes(target);
    // Both buffers are filled here, so their memory has been touched before the first timed copy.
    Bytes a(outBytes, 1), b(outBytes);
    double decode = 0, copy = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Image out = image.convert(target);
        auto t1 = Clock::now();
        memcpy(b.data(), a.data(), outBytes);
        benchmark::DoNotOptimize(b.data());
        auto t2 = Clock::now();
        // Stands after t2, so it counts in neither time; out is also destroyed only at the end of
        // the iteration.
        benchmark::DoNotOptimize(out.getData(0));
        const double d = std::chrono::duration<double>(t1 - t0).count();
        decode += d;
        copy += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(d);
    }
    // A level is about 4.19 million pixels, so a decode of 10 ms gives some 419 Mpixel/s.
    state.counters["Mpixel_per_s"] = (double)size * size * state.iterations() / decode / 1e6;
    state.counters["decode_over_copy"] = decode / copy;
    state.SetLabel("bound: memcpy");
    state.counters["ratio"] = decode / copy;
}

// The name after the function becomes part of the benchmark's name, as in blockDecode/BC1. The
// last two arguments are the source format and the format to convert to.
BENCHMARK_CAPTURE(blockDecode, BC1, Image::BC1, Image::RGB8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blockDecode, BC1_RGBA, Image::BC1, Image::RGBA8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blockDecode, BC2, Image::BC2, Image::RGBA8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blockDecode, BC3, Image::BC3, Image::RGBA8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blockDecode, BC4, Image::BC4, Image::R8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blockDecode, BC5, Image::BC5, Image::RG8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blockDecode, BC5_Z, Image::BC5, Image::RGB8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
