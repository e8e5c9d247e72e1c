// PNG decoding from memory, in full and in one-pixel mode
#include "image_checks.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using base::Image;
    for (bool onePixel : {false, true}) {
        Image image = Image::loadPNG(data, (unsigned)size, onePixel);
        // A refused image skips only this mode, so the one-pixel decode is still tried after a
        // failed full one.
        if (!image.isValid()) continue;
        const int format = image.getFormat();
        // Of the 16-bit layouts only the single-channel one may come out.
        FUZZ_CHECK(format == Image::R8 || format == Image::RG8 || format == Image::RGB8 || format == Image::RGBA8 ||
                   format == Image::R16);
        FUZZ_CHECK(image.getType() == Image::IMAGE_2D && image.getMips() == 1 && image.getDepth() == 1);
        // One-pixel mode must give 1 by 1 whatever size the PNG declares.
        if (onePixel) FUZZ_CHECK(image.getWidth() == 1 && image.getHeight() == 1);
        fuzz::exerciseImage(image);
    }
    return 0;
}
