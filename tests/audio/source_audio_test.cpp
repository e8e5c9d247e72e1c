#include "audio_helpers.h"

#include "audio/audiodata.h"
#include "audio/source.h"

#include <filesystem>
#include <functional>

namespace {

// A context on the engine's kind of device, current for the test.
struct NullDevice {
    NullDevice() {
        device = alcOpenDevice(nullptr);
        if (device) context = alcCreateContext(device, nullptr);
        if (context) alcMakeContextCurrent(context);
    }
    ~NullDevice() {
        alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

struct Loaded {
    bool ok;
    std::string output;
    int bits = 0, channels = 0, rate = 0, size = 0;
    uint64_t duration = 0;
};

Loaded load(const std::string& path) {
    audio::AudioData data;
    audio::Sound sound;
    sound.file = path;
    Loaded result;
    result.output = captureOutput([&] { result.ok = data.loadSource(&sound); });
    if (sound.source) {
        const ALuint buffer = sound.source->m_buffer;
        alGetBufferi(buffer, AL_BITS, &result.bits);
        alGetBufferi(buffer, AL_CHANNELS, &result.channels);
        alGetBufferi(buffer, AL_FREQUENCY, &result.rate);
        alGetBufferi(buffer, AL_SIZE, &result.size);
        result.duration = sound.source->m_duration;
        data.unloadSource(&sound);
    }
    return result;
}

std::string readAll(const std::string& path) { return readFile(path); }
void writeAll(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
void put32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (char)(v >> (8 * i));
}

// The Ogg Vorbis file with the sample rate of its identification header
// replaced; the checksum of the first page, which holds that header alone, is
// made anew, or the decoder would skip the page
std::string oggWithRate(std::string ogg, uint32_t rate) {
    const size_t header = ogg.find("\x01vorbis");
    if (ogg.compare(0, 4, "OggS") != 0 || header == std::string::npos) return {};
    put32(ogg, header + 12, rate); // after the type, "vorbis", the version and the channel count
    size_t length = 27 + (uint8_t)ogg[26];
    for (size_t i = 0; i < (uint8_t)ogg[26]; ++i) length += (uint8_t)ogg[27 + i];
    put32(ogg, 22, 0);
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= (uint32_t)(uint8_t)ogg[i] << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    put32(ogg, 22, crc);
    return ogg;
}

} // namespace

TEST(SourceAudio, DecodesFilesOfEveryFormat) {
    NullDevice device;
    ASSERT_TRUE(device.context);
    TempDir dir;
    struct Case {
        const char* name;
        const char* format;
        const char* synth;
        int bits, channels, rate, size;
        uint64_t duration;
    };
    const Case cases[] = {
        {"mono8.wav", "-r 8000 -b 8 -c 1", "0.5 sine 440", 8, 1, 8000, 4000, 500000},
        {"stereo8.wav", "-r 11025 -b 8 -c 2", "1 sine 440", 8, 2, 11025, 22050, 1000000},
        {"mono16.wav", "-r 8000 -b 16 -c 1", "0.25 sine 440", 16, 1, 8000, 4000, 250000},
        {"stereo16.wav", "-r 44100 -b 16 -c 2", "1 sine 440", 16, 2, 44100, 176400, 1000000},
        // 8000 / 3 frames: the duration is truncated to whole microseconds
        {"third.wav", "-r 24000 -b 16 -c 1", "0.333333333 sine 440", 16, 1, 24000, 16000, 333333},
        {"mono.ogg", "-r 8000 -b 16 -c 1", "0.5 sine 440", 16, 1, 8000, 8000, 500000},
        {"stereo.ogg", "-r 44100 -b 16 -c 2", "1 sine 440", 16, 2, 44100, 176400, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(makeSound(dir, c.name, c.format, c.synth));
        ASSERT_TRUE(l.ok) << l.output;
        EXPECT_EQ(l.output, "Load " + dir / c.name + "\n");
        EXPECT_EQ(l.bits, c.bits);
        EXPECT_EQ(l.channels, c.channels);
        EXPECT_EQ(l.rate, c.rate);
        EXPECT_EQ(l.size, c.size);
        EXPECT_EQ(l.duration, c.duration);
    }
}

// Broken and unsupported files give a message and no source, or keep what
// they hold with a warning; never more than that.
TEST(SourceAudio, DamagedAndUnsupportedFiles) {
    NullDevice device;
    ASSERT_TRUE(device.context);
    TempDir dir;
    // 16-bit mono, 8000 Hz, 0.25 s: a 44-byte header, then 4000 bytes of samples
    const std::string wav = readAll(makeSound(dir, "base.wav", "-r 8000 -b 16 -c 1", "0.25 sine 440"));
    ASSERT_EQ(wav.size(), 4044u);
    const std::string ogg = readAll(makeSound(dir, "base.ogg", "-r 8000 -b 16 -c 1", "2 sine 440"));

    using Edit = std::function<std::string()>;
    // The shipped WAV with one 32-bit field changed
    const auto with = [&wav](size_t at, uint32_t value) -> Edit {
        return [&wav, at, value] {
            std::string b = wav;
            put32(b, at, value);
            return b;
        };
    };
    struct Case {
        const char* name;
        Edit bytes; // null: the file is made by sox
        const char* format;
        bool ok;
        int size; // bytes uploaded when ok
        const char* message;
    };
    const Case cases[] = {
        {"24bit.wav", nullptr, "-r 8000 -b 24 -c 1", false, 0, "24 bit wav files unsupported\n"},
        {"3channels.wav", nullptr, "-r 8000 -b 16 -c 3", false, 0, "Failed to load sound"},
        {"upper.WAV", [&] { return wav; }, nullptr, false, 0, "No plugin for source"},
        {"empty.wav", [] { return std::string(); }, nullptr, false, 0, "Failed to load sound"},
        {"header.wav", [&] { return wav.substr(0, 30); }, nullptr, false, 0, "Failed to load sound"},
        {"notriff.wav", [&] { return "RIFX" + wav.substr(4); }, nullptr, false, 0, "Failed to load sound"},
        {"ratezero.wav", with(24, 0), nullptr, false, 0, "Failed to load sound"},
        {"fmtlies.wav", with(16, 0xFFFFFF00u), nullptr, false, 0, "Failed to load sound"},
        // Numbers no sound can have: named with the file, and no sound
        {"onebyte.wav", with(40, 1), nullptr, false, 0, "onebyte.wav: its data holds no whole sample"},
        // OpenAL is given the rate as an int: one past it would reach it negative
        {"ratepastint.wav", with(24, 0x80000000u), nullptr, false, 0,
         "ratepastint.wav: its sample rate is out of range (rate 2147483648,"},
        {"ratemax.wav", with(24, 0xFFFFFFFFu), nullptr, false, 0,
         "ratemax.wav: its sample rate is out of range (rate 4294967295,"},
        {"rateintmax.wav", with(24, 0x7FFFFFFFu), nullptr, true, 4000, "Load "},
        {"nodata.wav", [&] { return wav.substr(0, 36) + "junk" + wav.substr(40); }, nullptr, false, 0,
         "Failed to load sound"},
        // The samples that are there are kept, in whole frames
        {"truncated.wav", [&] { return wav.substr(0, 44 + 1001); }, nullptr, true, 1000,
         "truncated.wav is truncated\n"},
        {"datalies.wav", with(40, 0xFFFFFFF0u), nullptr, true, 4000, "datalies.wav is truncated\n"},
        // A longer format chunk and a list chunk before the samples
        {"chunks.wav",
         [&] {
             std::string b = wav.substr(0, 36) + std::string("LIST\x06\0\0\0INFOab", 14) + wav.substr(36);
             b.insert(36, 2, '\0');
             put32(b, 16, 18);
             return b;
         },
         nullptr, true, 4000, "Load "},
        {"badheader.ogg", [&] { return "XggS" + ogg.substr(4); }, nullptr, false, 0, "Failed to load sound"},
        // A rate past the int OpenAL is given: the sound keeps its source, silent, and the file is named
        {"ratepastint.ogg", [&] { return oggWithRate(ogg, 0x80000000u); }, nullptr, true, 0,
         "ratepastint.ogg: OpenAL refused its samples (rate 2147483648, 1 channels of 16 bits)\n"},
        {"ratemax.ogg", [&] { return oggWithRate(ogg, 0xFFFFFFFFu); }, nullptr, true, 0,
         "ratemax.ogg: OpenAL refused its samples (rate 4294967295, 1 channels of 16 bits)\n"},
        {"rateintmax.ogg", [&] { return oggWithRate(ogg, 0x7FFFFFFFu); }, nullptr, true, 32000, "Load "},
        {"sixchannels.ogg", nullptr, "-r 8000 -b 16 -c 6", false, 0, "6 channel ogg files unsupported\n"},
        {"missing.wav", nullptr, nullptr, false, 0, "Failed to load sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / c.name;
        if (c.bytes)
            writeAll(path, c.bytes());
        else if (c.format)
            path = makeSound(dir, c.name, c.format, "0.1 sine 440");
        const Loaded l = load(path);
        EXPECT_EQ(l.ok, c.ok) << l.output;
        EXPECT_NE(l.output.find(c.message), std::string::npos) << l.output;
        if (c.ok) {
            EXPECT_EQ(l.size, c.size);
        } else {
            EXPECT_EQ(l.output.find("truncated"), std::string::npos);
        }
    }
}

// Studio rates far above what a sound card plays are resampled by OpenAL
// like any other: the files load whole and sound.
TEST(SourceAudio, HighSampleRatesLoadAndPlay) {
    Loopback device;
    ASSERT_TRUE(device.isValid());
    TempDir dir;
    struct Case {
        const char* name;
        const char* format;
        int rate, channels;
    };
    const Case cases[] = {
        {"705k6.wav", "-r 705600 -b 16 -c 2", 705600, 2},
        {"768k.wav", "-r 768000 -b 16 -c 1", 768000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tenth of a second
        const std::string path = makeSound(dir, c.name, c.format, "0.1 sine 440 vol 0.5");
        audio::AudioData data;
        audio::Sound sound;
        sound.file = path;
        bool ok = false;
        const std::string output = captureOutput([&] { ok = data.loadSource(&sound); });
        EXPECT_TRUE(ok) << c.name << " at " << c.rate << " Hz: " << output;
        if (!ok) continue;
        EXPECT_EQ(output, "Load " + path + "\n");
        ALint rate = 0, size = 0;
        alGetBufferi(sound.source->m_buffer, AL_FREQUENCY, &rate);
        alGetBufferi(sound.source->m_buffer, AL_SIZE, &size);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(size, c.rate / 10 * c.channels * 2);
        EXPECT_EQ(sound.source->m_duration, 100000u);

        ALuint source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, (ALint)sound.source->m_buffer);
        EXPECT_LT(device.renderRms(100), 1e-6f);
        alSourcePlay(source);
        // 50 ms of the 100 the tone lasts
        const float rms = device.renderRms(Loopback::RATE / 20);
        EXPECT_GT(rms, 0.1f) << c.name << " rendered at rms " << rms;
        alDeleteSources(1, &source);
        data.unloadSource(&sound);
    }
}

// A folder named as a sound or a sound bank is no file: each is reported
// like a missing one, by its path.
TEST(SourceAudio, AFolderInPlaceOfAFileIsNoSound) {
    NullDevice device;
    ASSERT_TRUE(device.context);
    TempDir dir;
    for (const char* name : {"step.wav", "wind.ogg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        std::filesystem::create_directories(path);
        const Loaded l = load(path);
        EXPECT_FALSE(l.ok);
        EXPECT_NE(l.output.find("Failed to load sound '" + path + "'"), std::string::npos) << l.output;
    }
    const std::string bank = dir / "audio.xml";
    std::filesystem::create_directories(bank);
    audio::AudioData data;
    EXPECT_FALSE(data.loadBank(bank.c_str()));
}

// Decoding that stops early keeps what was decoded, with the length the file claims.
TEST(SourceAudio, OggDecodingStopsAtDamage) {
    NullDevice device;
    ASSERT_TRUE(device.context);
    TempDir dir;
    const std::string ogg = readAll(makeSound(dir, "long.ogg", "-r 8000 -b 16 -c 1", "4 whitenoise vol 0.5"));
    std::string damaged = ogg;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 400; ++i) damaged[i] = (char)0x55;
    writeAll(dir / "damaged.ogg", damaged);
    const Loaded l = load(dir / "damaged.ogg");
    ASSERT_TRUE(l.ok) << l.output;
    EXPECT_NE(l.output.find("Warning: " + dir / "damaged.ogg" + " is truncated\n"), std::string::npos) << l.output;
    EXPECT_GT(l.size, 0);
    EXPECT_LT(l.size, 4 * 8000 * 2);
    EXPECT_EQ(l.duration, 4000000u);
}
