#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>

namespace audio {

// Sample formats by index: mono 8-bit, stereo 8-bit, mono 16-bit, stereo 16-bit.
int getALFormat(int formatIndex);

// The decoded audio of one sound file in one OpenAL buffer.
class Source {
public:
    virtual ~Source() = default;
    virtual bool load(const char* path) = 0;
    virtual bool stream();

    // True when OpenAL reported an error.
    bool createBuffer();
    // False when OpenAL refused the samples; true also when there is no
    // device, and so no buffer, to take them.
    bool upload(unsigned size, int formatIndex, unsigned rate, const void* data);

    unsigned m_buffer = 0;
    uint64_t m_duration = 0; // microseconds
};

class WaveSource : public Source {
public:
    bool load(const char* path) override;
};

class OggSource : public Source {
public:
    bool load(const char* path) override;
};

// The PCM samples of a RIFF/WAVE file held in memory.
struct WaveData {
    int formatIndex = 0;
    unsigned channels = 0, bits = 0, rate = 0;
    const unsigned char* samples = nullptr; // points into the file data
    unsigned size = 0;                      // whole frames only
    bool truncated = false;                 // the data chunk claimed more than the file holds
    // Why a WAV file was refused for one of its numbers; null otherwise
    const char* refused = nullptr;
};

// The highest sample rate taken: OpenAL is given the rate as an int, and a
// file's 32-bit field can claim up to 4294967295 samples a second
constexpr unsigned MAX_WAVE_RATE = INT_MAX;

// Finds the format and data chunks; false for anything that is not 8- or
// 16-bit mono or stereo PCM at a rate of 1 to MAX_WAVE_RATE holding at least
// one whole frame.
bool readWave(const unsigned char* data, size_t size, WaveData& wave);

} // namespace audio
