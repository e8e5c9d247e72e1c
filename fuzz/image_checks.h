/*
 * Tests a decoded image by reading as many bytes as its format and dimensions claim for each
 * level, then by converting, extracting and trimming it and checking the results. The caller's
 * image is changed in place and ends with one level.
 */
#pragma once

#include "fuzz_common.h"
#include "image.h"

#include <algorithm>

namespace fuzz {

// Walks every level of every face of a loaded image, then runs the level operations a texture goes through after
// loading: vertical flip, conversion (which decodes block formats), extraction and dropping levels
inline void exerciseImage(base::Image& image) {
    using base::Image;
    FUZZ_CHECK(image.getWidth() > 0 && image.getHeight() > 0 && image.getDepth() > 0 && image.getMips() > 0);
    // Volatile, so the compiler has to keep the sums and the reads behind them.
    volatile unsigned sink = 0;
    for (int l = 0; l < image.getMips(); ++l) {
        // Sizes halve per level but stop at 1: for height 2 at level 2, 2 >> 2 is 0, which becomes
        // 1.
        const int w = std::max(1, image.getWidth() >> l), h = std::max(1, image.getHeight() >> l);
        const int d = std::max(1, image.getDepth() >> l);
        for (int f = 0; f < image.getFaceCount(); ++f) {
            const unsigned char* level = image.getData(f, l);
            FUZZ_CHECK(level != nullptr);
            sink = sink + touch(level, Image::getLevelSize(image.getFormat(), w, h, d));
        }
    }

    image.flip();
    const int last = image.getMips() - 1;
    const int targets[] = {Image::RGBA8, Image::RGB8, Image::R8};
    for (int format : targets) {
        Image converted = image.convert(format);
        // For other formats an invalid result is accepted and skipped.
        if (Image::getChannelType(image.getFormat()) == 1 || image.isCompressed()) FUZZ_CHECK(converted.isValid());
        if (converted.isValid()) {
            const unsigned char* level = converted.getData(image.getFaceCount() - 1, last);
            FUZZ_CHECK(level != nullptr);
            sink = sink + touch(level, Image::getLevelSize(format, std::max(1, image.getWidth() >> last),
                                                           std::max(1, image.getHeight() >> last),
                                                           std::max(1, image.getDepth() >> last)));
        }
    }
    Image swizzled = image.convert(Image::RGBA8, "bgra");
    Image extracted = image.extract(image.getFaceCount() - 1, last);
    FUZZ_CHECK(extracted.isValid());
    image.skipLevels(1);
    // Four levels (last = 3) must become three, while a single level (last = 0) must survive the
    // skip.
    FUZZ_CHECK(image.getMips() == std::max(1, last));
    image.removeMipmaps();
    FUZZ_CHECK(image.getMips() == 1 && image.getData(0, 0) != nullptr);
}

} // namespace fuzz
