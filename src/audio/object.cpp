/*
 * Playing a sound id resolves groups down to one plain sound, takes a voice slot in the object,
 * registers that voice with the sound's mixer and starts an OpenAL source. Mixers refer to voices
 * by a packed object id and slot index, and timers by object pointer and slot index, so slots keep
 * their positions while the object plays. Variable changes travel from the global or per-object
 * value to the gain and pitch of playing sources. Timers count finite loops and free voices that
 * have ended; freeVoice undoes what play set up.
 */
#include "audio/audiodata.h"
#include "audio/source.h"

#include <AL/al.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace audio {

namespace {
// The low 18 bits of a mixer entry hold the object id, which leaves 14 bits for the voice index.
constexpr unsigned OBJECT_BITS = 18;
constexpr unsigned OBJECT_MASK = (1u << OBJECT_BITS) - 1;
// Groups may name each other; a chain this deep is a loop in the bank.
constexpr int MAX_GROUP_DEPTH = 64;

const char* nameOf(const char* name) { return name ? name : "(unnamed)"; }

// How long one pass of the voice's sound lasts at the pitch its source plays at.
uint64_t passLength(const Voice& voice) {
    // Stays 1 if the query below fails, which gives the unscaled duration.
    float pitch = 1;
    alGetSourcef(voice.source, AL_PITCH, &pitch);
    const uint64_t duration = voice.sound->source->m_duration;
    // A 3000000 microsecond sound at pitch 1.5 lasts 2000000. Pitch 1 skips the floating-point
    // step, and a pitch of 0 must not be divided by.
    return pitch > 0 && pitch != 1 ? (uint64_t)((double)duration / pitch) : duration;
}
} // namespace

unsigned random(unsigned n) {
    static uint32_t state = 0;
    static bool seeded = false;
    if (!seeded) {
        state = (uint32_t)rand();
        seeded = true;
    }
    // The low 16 bits are multiplied and the high 16 bits are added as the carry. From state 1 the
    // next state is 36969, so random(10) returns 9.
    state = (state & 0xFFFF) * 36969u + (state >> 16);
    return state % n;
}

// Mixers

float Mixer::getVolume() const {
    // Volumes multiply along the parent chain: 0.5 under a parent at 0.8 gives 0.4.
    float volume = m_volume.value;
    // Parent chains never loop (the bank reader refuses such targets); the bound only guards that
    const Mixer* m = this;
    for (size_t steps = 0; m->m_parent > 0 && steps < m_data->m_mixers.size(); ++steps) {
        m = &m_data->m_mixers[m->m_parent];
        volume *= m->m_volume.value;
    }
    return volume;
}

bool Mixer::onVariableChanged(int variable, float value) {
    // An unchanged value reports false, which spares setVariable from setting the gains again.
    if (m_volume.variable != variable || m_volume.value == value) return false;
    m_volume.value = value;
    return true;
}

void Mixer::applyGain(float gain) {
    for (uint32_t entry : m_voices) {
        const Object* object = m_data->getObject(entry & OBJECT_MASK);
        const unsigned index = entry >> OBJECT_BITS;
        if (!object || index >= object->m_voices.size() || !object->m_voices[index].sound) continue;
        const Voice& voice = object->m_voices[index];
        // A sound's own gain is an offset from 1, as in play: mixer gain 0.5 with a gain parameter
        // of 0.2 gives 0.5 * 1.2 = 0.6.
        alSourcef(voice.source, AL_GAIN, gain * (1 + object->getParameter(voice.sound->gain)));
    }
}

// Object 5, voice 2 is stored as 5 + 2 * 262144 = 524293; applyGain takes it apart with the mask
// and the shift.
void Mixer::addVoice(unsigned object, unsigned voice) { m_voices.push_back(object | voice << OBJECT_BITS); }

void Mixer::removeVoice(unsigned object, unsigned voice) {
    const uint32_t entry = object | voice << OBJECT_BITS;
    for (uint32_t& v : m_voices) {
        if (v == entry) {
            // The last entry fills the gap, since order does not matter here. The loop must end at
            // once because pop_back has changed the vector it walks.
            v = m_voices.back();
            m_voices.pop_back();
            return;
        }
    }
}

void AudioData::setVariable(int variable, float value) {
    m_variables[variable].value = value;
    std::vector<char> changed(m_mixers.size(), 0);
    bool any = false;
    // All mixers take their new value before any gain is applied, because getVolume reads the
    // parents too.
    for (size_t i = 0; i < m_mixers.size(); ++i) any |= changed[i] = m_mixers[i].onVariableChanged(variable, value);
    if (!any) return;
    // A volume change reaches the voices of every mixer below the changed one
    for (size_t i = 0; i < m_mixers.size(); ++i) {
        if (m_mixers[i].m_voices.empty()) continue;
        bool affected = changed[i];
        int parent = m_mixers[i].m_parent;
        // If mixer 1 changed and mixer 2 has it as parent, mixer 2 did not change itself, but this
        // walk finds changed[1] and its voices are updated as well.
        for (size_t steps = 0; !affected && parent > 0 && steps < m_mixers.size(); ++steps) {
            affected = changed[parent];
            parent = m_mixers[parent].m_parent;
        }
        if (affected) m_mixers[i].applyGain(m_mixers[i].getVolume());
    }
}

// Keeps the list sorted by time, which processCommands relies on when it looks only at the front.
// With times 10 and 20 stored, a new 20 goes last and a new 10 goes first.
void AudioData::addTimer(const Timer& timer) {
    auto before = [](const Timer& a, const Timer& b) { return a.time < b.time; };
    if (m_timers.empty() || timer.time <= m_timers.front().time)
        m_timers.insert(m_timers.begin(), timer);
    else
        m_timers.insert(std::upper_bound(m_timers.begin(), m_timers.end(), timer, before), timer);
}

void AudioData::stopVoices(const SoundBank* bank) {
    std::vector<const SoundEntry*> records(bank->sounds.begin(), bank->sounds.end());
    // Sorted pointers let each playing voice be checked by binary search and not by a scan of the
    // whole bank.
    std::sort(records.begin(), records.end());
    for (Object* object : m_objects) {
        if (!object) continue;
        for (unsigned i = 0; i < object->m_voices.size(); ++i) {
            // freeVoice empties the slot without removing it, so the loop's indices stay valid.
            Voice& voice = object->m_voices[i];
            if (voice.sound && std::binary_search(records.begin(), records.end(), voice.sound))
                object->freeVoice(voice, i, true);
        }
    }
}

Sound* AudioData::resolve(const Object& object, int id, int& result) {
    // Every early return below reports -1 unless it sets another result first.
    result = -1;
    SoundEntry* entry = getSound(id);
    if (!entry) return nullptr;
    for (int depth = 0; entry->kind != PLAIN_SOUND; ++depth) {
        if (entry->kind == BASIC_GROUP) {
            result = -2;
            return nullptr;
        }
        if (depth == MAX_GROUP_DEPTH) {
            printf("Error: Sound group %s nests too deep\n", nameOf(getSoundName(id)));
            return nullptr;
        }
        SoundGroup* group = static_cast<SoundGroup*>(entry);
        const size_t count = group->members.size();
        long member = 0;
        if (entry->kind == RANDOM_GROUP) {
            // random divides by its argument, so an empty group must not reach it; it falls
            // through to the range check below.
            member = count ? (long)random((unsigned)count) : 0;
        } else if (entry->kind == SEQUENCE_GROUP) {
            // Each play moves a sequence on to its next member
            member = group->next;
            // The position belongs to the group, so all objects share one sequence: three members
            // play as 0, 1, 2, 0.
            group->next = count ? (unsigned)((group->next + 1) % count) : 0;
        } else if (entry->kind == SWITCH_GROUP) {
            // The enum's default applies when the object has no value of its own; the resulting
            // number is used directly as the member index.
            const int def = group->enumIndex >= 0 && (size_t)group->enumIndex < m_enums.size()
                                ? m_enums[group->enumIndex].defaultValue
                                : 0;
            member = object.getEnum(group->enumIndex, def);
        }
        // This catches enum values outside the group and also empty groups, where member 0 is not
        // below a count of 0.
        if (member < 0 || (size_t)member >= count) {
            printf("Error: Sound group %s has no member %ld\n", nameOf(getSoundName(id)), member);
            return nullptr;
        }
        // Members are looked up by their whole id: a reference may name a sound of another bank
        const int memberId = group->members[member];
        entry = getSound(memberId);
        if (!entry) {
            printf("Error: Sound %s not defined\n", nameOf(getSoundName(memberId)));
            return nullptr;
        }
    }
    result = 0;
    // The loop ends only at a plain sound, which makes this cast valid.
    return static_cast<Sound*>(entry);
}

// Objects

Object::~Object() { stopAll(); }

int Object::play(int soundId) {
    int result = 0;
    Sound* s = m_data->resolve(*this, soundId, result);
    if (!s) return result;
    // These refusals come before a slot or mixer entry is taken, so a failed play leaves no voice
    // behind. A sequence group has already moved on by then.
    if (!s->source) {
        printf("Error: Sound %s not loaded\n", s->file.c_str());
        return -1;
    }
    if (s->mixer < 0) {
        printf("Error: Sound %s has no target mixer\n", nameOf(m_data->getSoundName(soundId)));
        return -1;
    }

    unsigned index = 0;
    while (index < m_voices.size() && m_voices[index].sound) ++index;
    // Adding a slot can move the vector, so the reference to the voice is taken only afterwards.
    if (index == m_voices.size()) m_voices.emplace_back();

    Mixer& mixer = m_data->m_mixers[s->mixer];
    mixer.addVoice(m_id, index);
    const float gain = mixer.getVolume() * (1 + getParameter(s->gain));
    const float pitch = 1 + getParameter(s->pitch);

    Voice& voice = m_voices[index];
    // A slot freed by onVoiceTimer may still have its source, which is then used again.
    if (!voice.source) alGenSources(1, &voice.source);
    alSourcei(voice.source, AL_BUFFER, (ALint)s->source->m_buffer);
    alSourcef(voice.source, AL_GAIN, gain);
    alSourcef(voice.source, AL_PITCH, pitch);
    // OpenAL reads three floats from this address, so x, y and z must lie next to each other in
    // vec3.
    alSourcefv(voice.source, AL_POSITION, &m_position.x);
    alSourcefv(voice.source, AL_VELOCITY, &m_velocity.x);
    const bool loops = s->flags & SOUND_LOOP;
    alSourcei(voice.source, AL_LOOPING, loops ? 1 : 0);
    alSourcePlay(voice.source);

    // Marks the slot as taken, and has to precede passLength, which reads the sound's duration
    // through it.
    voice.sound = s;
    // Counted in 8 bits, as the voice keeps it: -1 is 255 more passes
    voice.loopsLeft = (uint8_t)s->loopCount;
    // This is the id asked for, perhaps a group's, so stop finds the voice by the same id
    // whichever member was chosen.
    voice.soundId = soundId;
    voice.endTime = nowMicroseconds() + passLength(voice);
    // A looping sound with count 0 repeats until it is stopped, so it gets no timer.
    if (!loops || s->loopCount != 0) scheduleTimer(index);
    return 0;
}

void Object::freeVoice(Voice& voice, unsigned index, bool deleteSource) {
    if (voice.sound) {
        alSourceStop(voice.source);
        // The mixer is found through the voice's sound, so this must happen before the slot is
        // reset below.
        m_data->m_mixers[voice.sound->mixer].removeVoice(m_id, index);
    }
    unsigned source = voice.source;
    if (deleteSource && source) {
        alDeleteSources(1, &source);
        source = 0;
    } else if (source) {
        // A buffer still attached to a source could not be deleted with its bank
        alSourcei(source, AL_BUFFER, 0);
    }
    // The reset also clears endTime and sound, which makes a timer still waiting for this voice
    // stale.
    voice = Voice{};
    voice.source = source;
}

void Object::stop(int soundId) {
    for (unsigned i = 0; i < m_voices.size(); ++i) {
        if (m_voices[i].sound && m_voices[i].soundId == soundId) {
            freeVoice(m_voices[i], i, true);
            // Each call ends one voice; further voices with the same id play on.
            return;
        }
    }
}

void Object::stopAll() {
    // Empty slots are included because they may still hold a kept source that has to be deleted.
    for (unsigned i = 0; i < m_voices.size(); ++i) freeVoice(m_voices[i], i, true);
    m_voices.clear();
}

void Object::setPosition(const vec3& position) {
    m_position = position;
    for (const Voice& voice : m_voices)
        if (voice.sound) alSourcefv(voice.source, AL_POSITION, &m_position.x);
}

void Object::setVariable(int variable, float value) {
    auto it = std::find_if(m_variables.begin(), m_variables.end(), [&](auto& v) { return v.first == variable; });
    if (it != m_variables.end())
        it->second = value;
    else
        m_variables.emplace_back(variable, value);
    for (const Voice& voice : m_voices) {
        if (!voice.sound) continue;
        // Uses the same 1 + value rule as play, so a playing voice ends up as if it had been
        // started with the new value.
        if (voice.sound->pitch.variable == variable) alSourcef(voice.source, AL_PITCH, 1 + value);
        if (voice.sound->gain.variable == variable)
            alSourcef(voice.source, AL_GAIN, (1 + value) * m_data->m_mixers[voice.sound->mixer].getVolume());
    }
}

void Object::setEnum(int enumIndex, int member) {
    auto it = std::find_if(m_enums.begin(), m_enums.end(), [&](auto& e) { return e.first == enumIndex; });
    if (it != m_enums.end())
        it->second = member;
    else
        m_enums.emplace_back(enumIndex, member);
}

int Object::getEnum(int enumIndex, int def) const {
    for (const auto& e : m_enums)
        if (e.first == enumIndex) return e.second;
    return def;
}

// A parameter tied to a variable takes the object's own value first, then the global one; its
// fixed value serves when it has no variable or the index is out of range.
float Object::getParameter(const Parameter& parameter) const {
    if (parameter.variable < 0) return parameter.value;
    for (const auto& v : m_variables)
        if (v.first == parameter.variable) return v.second;
    return (size_t)parameter.variable < m_data->m_variables.size() ? m_data->m_variables[parameter.variable].value
                                                                   : parameter.value;
}

void Object::scheduleTimer(unsigned voice) { m_data->addTimer(Timer{m_voices[voice].endTime, this, voice}); }

void Object::onVoiceTimer(const Timer& timer) {
    // A timer whose voice has ended, or was started again since, is stale
    if (timer.voice >= m_voices.size()) return;
    Voice& voice = m_voices[timer.voice];
    if (!voice.sound || voice.endTime != timer.time) return;
    // With loopCount 2 the first timer leaves 1, the second turns looping off and leaves 0, and
    // the third frees the voice: three passes in all.
    if (voice.loopsLeft > 0) {
        printf("Finished loop %s\n", voice.sound->file.c_str());
        // The source plays its last pass without looping
        if (voice.loopsLeft == 1) alSourcei(voice.source, AL_LOOPING, 0);
        // The new end is counted from the old one, not from the current time, so late polling does
        // not add up. It must be set before scheduleTimer, which copies it into the timer.
        voice.endTime += passLength(voice);
        scheduleTimer(timer.voice);
        --voice.loopsLeft;
        return;
    }
    // The source stays in the slot for the next voice
    freeVoice(voice, timer.voice, false);
}

} // namespace audio
