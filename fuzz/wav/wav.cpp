// WAV reading from memory: chunk search, format checks and the sample range handed to OpenAL
#include "audio/source.h"
#include "fuzz_common.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio::WaveData wave;
    if (!audio::readWave(data, size, wave)) return 0;
    FUZZ_CHECK(wave.bits == 8 || wave.bits == 16);
    FUZZ_CHECK(wave.channels == 1 || wave.channels == 2);
    FUZZ_CHECK(wave.rate > 0);
    FUZZ_CHECK(wave.formatIndex == (int)(wave.bits / 16 * 2 + wave.channels - 1));
    FUZZ_CHECK(wave.size % (wave.channels * wave.bits / 8) == 0);
    FUZZ_CHECK(wave.samples >= data && wave.samples + wave.size <= data + size);
    volatile unsigned sink = fuzz::touch(wave.samples, wave.size);
    (void)sink;
    return 0;
}
