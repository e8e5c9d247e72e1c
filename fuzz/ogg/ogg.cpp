// Ogg Vorbis sound files: opened, checked, decoded whole and uploaded into an
// OpenAL buffer (on OpenAL Soft's null device, so nothing is played).
#include "audio/source.h"
#include "fuzz_gl.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    // Must precede alcOpenDevice, as OpenAL Soft reads this variable when it picks a backend; the
    // 1 overrides any inherited value.
    setenv("ALSOFT_DRIVERS", "null", 1);
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    // A failed open leaves context null, so this one test covers device, context and activation.
    if (!context || !alcMakeContextCurrent(context)) {
        fprintf(stderr, "no OpenAL device\n");
        exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Obtained once, on the first input; later inputs only refill the file.
    static const std::string path = fuzz::writeScratch("in.ogg", "", 0);
    fuzz::writeScratch("in.ogg", data, size);
    audio::OggSource source;
    const bool loaded = source.load(path.c_str());
    if (loaded) {
        FUZZ_CHECK(source.m_buffer != 0);
        ALint bytes = 0, channels = 0, bits = 0;
        alGetBufferi(source.m_buffer, AL_SIZE, &bytes);
        alGetBufferi(source.m_buffer, AL_CHANNELS, &channels);
        alGetBufferi(source.m_buffer, AL_BITS, &bits);
        FUZZ_CHECK(bytes > 0 && (channels == 1 || channels == 2) && bits == 16);
    }
    // Outside the loaded branch, so a buffer left by a failed load is released too.
    if (source.m_buffer) alDeleteBuffers(1, &source.m_buffer);
    return 0;
}
