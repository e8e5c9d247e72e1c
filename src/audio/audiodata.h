#pragma once

// Internal state of the sound system: commands, banks, mixers, objects and voices.

#include "audio/audio.h"
#include "hashmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace base {
class XMLElement;
}

namespace audio {

class Source;
class Object;
class AudioData;

enum CommandKind {
    LOAD_BANK = 0,
    UNLOAD_BANK = 1,
    LOAD_SOUND = 2,
    SET_VARIABLE = 3,
    SET_OBJECT_VARIABLE = 4,
    SET_OBJECT_ENUM = 5,
    SET_OBJECT_POSITION = 6,
    NOTHING = 7,
    PLAY_SOUND = 8,
    SET_LISTENER_POSITION = 9,
    SET_LISTENER_ORIENTATION = 10,
    STOP_SOUND = 11,
    STOP_ALL = 12,
    TRIGGER_EVENT = 13,
    SHUTDOWN = 14,
};

struct Command {
    int kind = 0;
    unsigned object = 0;
    int value = 0;
    char* text = nullptr;    // heap copy, released by the processor
    bool memberFlag = false; // the payload holds a member name
    union Payload {
        float f;
        int i;
        float v[3];
        char* member;
    } payload{};
};

void pushCommand(const Command& command);
// Carries out every queued command, then the due voice timers and pending
// deletes. False once a shutdown command was handled.
bool processCommands();
uint64_t nowMicroseconds();
// Replaces the clock behind nowMicroseconds (null restores the system clock).
void setClock(uint64_t (*clock)());
void log(const char* text);
// The running system's state, or null.
AudioData* getData();

// A number below n from one 32-bit multiply-with-carry state; n must not be 0.
unsigned random(unsigned n);

constexpr int SOUND_INDEX_BITS = 20;
constexpr int SOUND_INDEX_MASK = (1 << SOUND_INDEX_BITS) - 1;
constexpr unsigned MAX_BANKS = 1u << (31 - SOUND_INDEX_BITS);

struct Parameter {
    float value = 0;
    int variable = -1;
    float variance = 0;
};

enum SoundKind { PLAIN_SOUND = 1, BASIC_GROUP = 2, RANDOM_GROUP = 3, SEQUENCE_GROUP = 4, SWITCH_GROUP = 5 };
enum SoundFlags { SOUND_LOOP = 1, SOUND_STREAM = 4 };

// One entry of a bank: a plain sound or a sound group, told apart by kind.
struct SoundEntry {
    explicit SoundEntry(int kind) : kind(kind) {}
    virtual ~SoundEntry() = default;
    int kind;
};

struct Sound : SoundEntry {
    Sound() : SoundEntry(PLAIN_SOUND) {}
    int loopCount = 0;
    Source* source = nullptr;
    std::string file;
    int attenuation = -1;
    int mixer = 0;
    Parameter gain, pitch;
    unsigned flags = 0;
    float fadeIn = 0, fadeOut = 0;
};

struct SoundGroup : SoundEntry {
    explicit SoundGroup(int kind) : SoundEntry(kind) {}
    int enumIndex = -1;
    std::vector<int> members;
    unsigned next = 0; // the member a sequence group plays next
};

struct SoundBank {
    unsigned number = 0;
    std::vector<SoundEntry*> sounds;
    std::string name;
};

struct Attenuation {
    float falloff = 0, distance = 0;
};

struct Variable {
    float value = 0, min = 0, max = 1;
};

struct Enum {
    int defaultValue = 0;
    base::HashMap<int> members{8};
};

struct EventAction {
    int action; // 1 play, 2 stop
    int soundId;
    float value;
};

struct Timer {
    uint64_t time;
    Object* object;
    unsigned voice;
};

class Mixer {
public:
    explicit Mixer(AudioData* data) : m_data(data) {}
    float getVolume() const;
    // True when the mixer follows the variable and took a new value from it.
    bool onVariableChanged(int variable, float value);
    void applyGain(float gain);
    void addVoice(unsigned object, unsigned voice);
    void removeVoice(unsigned object, unsigned voice);

    int m_id = 0;
    int m_parent = 0; // 0: none
    Parameter m_volume;
    std::vector<uint32_t> m_voices; // object id | voice index << 18

private:
    AudioData* m_data;
};

struct Voice {
    Sound* sound = nullptr; // null: free slot
    unsigned source = 0;    // kept in a free slot for reuse
    uint8_t loopsLeft = 0;
    int soundId = -1;
    uint64_t endTime = 0;
};

class Object {
public:
    explicit Object(AudioData* data) : m_data(data) {}
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // 0 started, -1 failed, -2 the id names a basic group.
    int play(int soundId);
    void stop(int soundId);
    void stopAll();
    void setPosition(const vec3& position);
    void setVariable(int variable, float value);
    void setEnum(int enumIndex, int member);
    // The object's value for an enum, or def when it has none.
    int getEnum(int enumIndex, int def) const;
    float getParameter(const Parameter& parameter) const;
    void scheduleTimer(unsigned voice);
    void onVoiceTimer(const Timer& timer);
    // Stops the voice and frees its slot, keeping the slot's source unless told otherwise.
    void freeVoice(Voice& voice, unsigned index, bool deleteSource);

    unsigned m_id = 0;
    vec3 m_position, m_velocity;
    std::vector<std::pair<int, int>> m_enums;
    std::vector<std::pair<int, float>> m_variables;
    std::vector<Voice> m_voices;

private:
    AudioData* m_data;
};

class AudioData {
public:
    // Starts with the mixer "master" as mixer 0.
    AudioData();
    // Deletes the objects and every bank with its sounds and sources.
    ~AudioData();
    AudioData(const AudioData&) = delete;
    AudioData& operator=(const AudioData&) = delete;

    // Banks
    bool loadBank(const char* file);
    // Reads a parsed bank document; the sounds' audio data is not loaded.
    SoundBank* readBank(const base::XMLElement& document, const char* file);
    bool unloadBank(const char* name);
    void freeBank(SoundBank* bank);
    int registerSound(SoundBank* bank, const char* name, bool definition);
    SoundEntry* getSound(int id) const;
    const char* getSoundName(int id) const;
    // Follows groups from id down to one plain sound for the object. Null
    // with result -1 (failed) or -2 (a basic group) when there is none.
    Sound* resolve(const Object& object, int id, int& result);

    int findMixer(const char* name);
    int findAttenuation(const char* name);
    int findVariable(const char* name);
    int findEnum(const char* name);
    int findEvent(const char* name);

    // Sources of plain sounds
    bool loadSource(Sound* sound);
    void unloadSource(Sound* sound);

    Object* getObject(unsigned id) const { return id < m_objects.size() ? m_objects[id] : nullptr; }
    // Re-applies the gain of every voice on mixers below one whose volume changed.
    void setVariable(int variable, float value);
    void addTimer(const Timer& timer);
    // Stops every voice that plays one of the bank's sounds.
    void stopVoices(const SoundBank* bank);

    std::vector<SoundBank*> m_banks;
    std::vector<Attenuation> m_attenuations;
    std::vector<Mixer> m_mixers;
    std::vector<Variable> m_variables;
    std::vector<Enum> m_enums;
    std::vector<std::vector<EventAction>> m_events;
    base::HashMap<int> m_soundNames{8}, m_attenuationNames{8}, m_mixerNames{8}, m_variableNames{8}, m_enumNames{8},
        m_eventNames{8};
    std::vector<Object*> m_objects;
    std::vector<Object*> m_pendingDeletes;
    std::vector<Timer> m_timers;

private:
    void readBankElements(SoundBank* bank, SoundGroup* group, const char* prefix, const base::XMLElement& element,
                          Sound sound);
    void readSoundElements(Sound& sound, const base::XMLElement& element);
    Parameter readParameter(const base::XMLElement& element);
};

// Index of the name in a name table, or -1.
int findName(const char* name, const base::HashMap<int>& table);
// prefix.name, or name alone without a prefix; empty when name is missing or empty.
std::string makeGroupName(const char* prefix, const char* name);

} // namespace audio
