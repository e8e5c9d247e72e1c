// DDS reading from memory, followed by the flips, block decoding and conversions a loaded texture goes through
#include "image_checks.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using base::Image;
    Image image = Image::loadDDS(data, (unsigned)size);
    if (!image.isValid()) return 0;
    FUZZ_CHECK(image.getFormat() != Image::NONE);
    if (image.getType() == Image::IMAGE_CUBE) FUZZ_CHECK(image.getFaceCount() == 6);
    fuzz::exerciseImage(image);
    return 0;
}
