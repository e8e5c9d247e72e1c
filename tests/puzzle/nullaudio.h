#pragma once
// A running audio system on OpenAL Soft's null device for the length of a
// test, so the sound commands the puzzles queue are carried out and freed.
// Where another part of the program already runs one, that one serves.
#include "audio/audio.h"
#include "output.h"

#include <cstdlib>

class NullAudio {
public:
    NullAudio() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        captureOutput([&] { m_started = audio::initialise(false) == 0; });
    }
    ~NullAudio() {
        if (m_started) captureOutput([] { audio::shutdown(); });
    }
    NullAudio(const NullAudio&) = delete;
    NullAudio& operator=(const NullAudio&) = delete;

private:
    bool m_started = false;
};
