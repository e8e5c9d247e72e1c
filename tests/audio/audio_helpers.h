#pragma once

#define AL_ALEXT_PROTOTYPES
#include "output.h"
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tempdir.h"

// No sound card here: the device the engine opens is OpenAL Soft's null
// output. Set before the library reads its configuration.
inline const bool g_nullOutput = setenv("ALSOFT_DRIVERS", "null", 1) == 0;

// Makes a sound file with sox (and oggenc for .ogg names); returns its path.
inline std::string makeSound(const TempDir& dir, const std::string& name, const std::string& format,
                             const std::string& synth) {
    const std::string path = dir / name;
    const bool ogg = name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0;
    const std::string wav = ogg ? path + ".wav" : path;
    std::string command = "sox -n " + format + " '" + wav + "' synth " + synth;
    if (ogg) command += " && oggenc -Q -o '" + path + "' '" + wav + "'";
    EXPECT_EQ(TempDir::run(command), 0) << command;
    return path;
}

// An OpenAL Soft device that renders into memory: mono float samples at 8000 Hz.
class Loopback {
public:
    static constexpr int RATE = 8000;
    Loopback() {
        m_device = alcLoopbackOpenDeviceSOFT(nullptr);
        const ALCint attributes[] = {
            ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, RATE, 0};
        if (m_device) m_context = alcCreateContext(m_device, attributes);
        if (m_context) alcMakeContextCurrent(m_context);
    }
    ~Loopback() {
        if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
        if (m_context) alcDestroyContext(m_context);
        if (m_device) alcCloseDevice(m_device);
    }
    bool isValid() const { return m_context != nullptr; }
    // Root mean square of the next frames rendered.
    float renderRms(int frames) {
        std::vector<float> samples(frames);
        alcRenderSamplesSOFT(m_device, samples.data(), frames);
        double sum = 0;
        for (float s : samples) sum += (double)s * s;
        return (float)std::sqrt(sum / frames);
    }

private:
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
};
