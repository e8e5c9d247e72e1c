// Sound bank reading from XML text, read twice as a reload does, then every sound
// resolved through its groups and every mixer's volume followed up its parents
#include "audio/audiodata.h"
#include "fuzz_common.h"
#include "xml/xml.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    fuzz::checkEveryTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    base::XML document(text.c_str());
    audio::AudioData audio;
    audio.readBank(document, "a.xml");
    audio.readBank(document, "b.xml");
    audio.readBank(document, "a.xml");

    audio::Object object(&audio);
    for (size_t i = 0; i < audio.m_enums.size(); ++i) object.setEnum((int)i, (int)(i % 3) - 1);
    volatile unsigned sink = 0;
    for (const auto& entry : audio.m_soundNames) {
        FUZZ_CHECK(audio.getSoundName(entry.value) != nullptr);
        int result = 0;
        for (int n = 0; n < 3; ++n) {
            const audio::Sound* sound = audio.resolve(object, entry.value, result);
            FUZZ_CHECK(sound ? result == 0 && sound->kind == audio::PLAIN_SOUND : result == -1 || result == -2);
            if (sound) sink = sink + (unsigned)sound->file.size() + (unsigned)sound->mixer;
        }
    }
    for (const audio::Mixer& mixer : audio.m_mixers) sink = sink + fuzz::bits(mixer.getVolume());
    FUZZ_CHECK(audio.unloadBank("b.xml"));
    return 0;
}
