#include "audio/source.h"
#include "audio/audiodata.h"
#include "stream.h"

#include <AL/al.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vorbis/vorbisfile.h>

namespace audio {

int getALFormat(int formatIndex) {
    static const int formats[] = {AL_FORMAT_MONO8, AL_FORMAT_STEREO8, AL_FORMAT_MONO16, AL_FORMAT_STEREO16};
    return formats[formatIndex & 3];
}

bool Source::stream() {
    printf("Streaming not supported by format\n");
    return false;
}

bool Source::createBuffer() {
    alGetError(); // an error left by an earlier call is not this buffer's
    alGenBuffers(1, &m_buffer);
    return alGetError() != AL_NO_ERROR;
}

bool Source::upload(unsigned size, int formatIndex, unsigned rate, const void* data) {
    // Without a device there is no buffer: the game runs silent, and the
    // missing device has been reported once already
    if (!m_buffer) return true;
    alBufferData(m_buffer, getALFormat(formatIndex), data, (ALsizei)size, (ALsizei)rate);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        printf("OpenAL Error %x\n", error);
        return false;
    }
    return true;
}

namespace {

uint32_t read32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t read16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Reads a whole file; null when it cannot be opened or read.
unsigned char* readFile(const char* path, size_t& size) {
    FILE* file = base::openForReading(path);
    if (!file) return nullptr;
    unsigned char* data = nullptr;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        data = (unsigned char*)malloc(length > 0 ? (size_t)length : 1);
        if (data && fread(data, 1, (size_t)length, file) != (size_t)length) {
            free(data);
            data = nullptr;
        }
    }
    fclose(file);
    size = data ? (size_t)length : 0;
    return data;
}

} // namespace

bool readWave(const unsigned char* data, size_t size, WaveData& wave) {
    if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return false;

    // Chunks are searched for, so that writers which put a longer format chunk
    // or extra chunks (lists, cue points) before the samples are read too.
    bool haveFormat = false;
    unsigned tag = 0;
    size_t offset = 12;
    while (offset + 8 <= size) {
        const unsigned char* chunk = data + offset;
        const size_t chunkSize = read32(chunk + 4);
        const size_t start = offset + 8;
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || size - start < 16) return false;
            tag = read16(chunk + 8);
            wave.channels = read16(chunk + 10);
            wave.rate = read32(chunk + 12);
            wave.bits = read16(chunk + 22);
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return false;
            if ((wave.bits != 8 && wave.bits != 16) || (wave.channels != 1 && wave.channels != 2) || tag != 1) {
                if (wave.bits > 16) printf("%d bit wav files unsupported\n", (int)wave.bits);
                return false;
            }
            if (wave.rate == 0 || wave.rate > MAX_WAVE_RATE) {
                wave.refused = "its sample rate is out of range";
                return false;
            }
            size_t length = chunkSize;
            if (length > size - start) {
                length = size - start;
                wave.truncated = true;
            }
            // OpenAL takes whole frames only, and sizes that fit an int
            const size_t frame = wave.channels * wave.bits / 8;
            // The size stays a size_t, which saturatedInt (int64_t) does not take
            if (length > (size_t)INT_MAX) length = INT_MAX;
            length -= length % frame;
            // A sound without a sample would play nothing for no time
            if (length == 0) {
                wave.refused = "its data holds no whole sample";
                return false;
            }
            wave.formatIndex = (int)(wave.bits / 16 * 2 + wave.channels - 1);
            wave.samples = data + start;
            wave.size = (unsigned)length;
            return true;
        }
        // Chunks are padded to an even size
        if (chunkSize > size - start) break;
        offset = start + chunkSize + (chunkSize & 1);
    }
    return false;
}

bool WaveSource::load(const char* path) {
    size_t size = 0;
    unsigned char* data = readFile(path, size);
    if (!data) return false;
    WaveData wave;
    bool ok = readWave(data, size, wave);
    if (ok) {
        if (wave.truncated) printf("Warning: %s is truncated\n", path);
        createBuffer();
        // The device has the last word on what it plays: samples it refuses
        // leave the sound without a source rather than silent behind one
        if (upload(wave.size, wave.formatIndex, wave.rate, wave.samples)) {
            m_duration = (uint64_t)wave.size * 1000000u / (wave.channels * wave.bits / 8) / wave.rate;
        } else {
            alDeleteBuffers(1, &m_buffer);
            m_buffer = 0;
            wave.refused = "OpenAL refused its samples";
            ok = false;
        }
    }
    if (wave.refused)
        printf("Error: %s: %s (rate %u, %u channels of %u bits)\n", path, wave.refused, wave.rate, wave.channels,
               wave.bits);
    free(data);
    return ok;
}

bool OggSource::load(const char* path) {
    FILE* file = base::openForReading(path);
    if (!file) return false;
    OggVorbis_File vf;
    if (ov_open(file, &vf, nullptr, 0) < 0) {
        fclose(file);
        return false;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t frames = ov_pcm_total(&vf, -1);
    if (!info || info->rate <= 0 || frames < 0) {
        ov_clear(&vf);
        return false;
    }
    // The stereo format would scramble the channels of a surround file
    if (info->channels > 2) {
        printf("%d channel ogg files unsupported\n", info->channels);
        ov_clear(&vf);
        return false;
    }
    const unsigned channels = (unsigned)info->channels;
    const int formatIndex = channels == 1 ? 2 : 3;
    const unsigned rate = (unsigned)info->rate;
    // The length comes from the file's last page and may lie; one buffer holds at most INT_MAX bytes
    const uint64_t expected = (uint64_t)frames * channels * 2;
    char* buffer = expected <= (uint64_t)INT_MAX ? (char*)malloc(expected ? expected : 1) : nullptr;
    if (!buffer) {
        ov_clear(&vf);
        return false;
    }

    uint64_t decoded = 0;
    int section = 0;
    while (decoded < expected) {
        const long n = ov_read(&vf, buffer + decoded, (int)(expected - decoded), 0, 2, 1, &section);
        if (n <= 0) break;
        decoded += (uint64_t)n;
    }
    if (decoded < expected) printf("Warning: %s is truncated\n", path);
    decoded -= decoded % (channels * 2);
    if (decoded > 0) {
        createBuffer();
        // A refused upload leaves the sound silent behind its source: say which file
        if (!upload((unsigned)decoded, formatIndex, rate, buffer))
            printf("Error: %s: OpenAL refused its samples (rate %u, %u channels of 16 bits)\n", path, rate, channels);
        m_duration = (uint64_t)frames * 1000000u / rate;
    }
    free(buffer);
    ov_clear(&vf);
    return decoded > 0;
}

bool AudioData::loadSource(Sound* sound) {
    if (!sound || sound->file.empty()) return false;
    if (sound->source) return true;
    const char* path = sound->file.c_str();
    printf("Load %s\n", path);
    const size_t length = sound->file.size();
    Source* source = nullptr;
    if (length >= 4 && strcmp(path + length - 4, ".wav") == 0)
        source = new WaveSource();
    else if (length >= 4 && strcmp(path + length - 4, ".ogg") == 0)
        source = new OggSource();
    else {
        printf("No plugin for source '%s'\n", path);
        return false;
    }
    if (!source->load(path)) {
        printf("Failed to load sound '%s'\n", path);
        delete source;
        return false;
    }
    sound->source = source;
    return true;
}

void AudioData::unloadSource(Sound* sound) {
    if (!sound->source) return;
    if (sound->source->m_buffer) alDeleteBuffers(1, &sound->source->m_buffer);
    delete sound->source;
    sound->source = nullptr;
}

} // namespace audio
