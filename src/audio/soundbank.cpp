/*
 * Turns bank XML into the tables the audio code works from, and hands out the indices and ids that
 * refer to them. loadBank parses the document, readBank gives the bank its numbered slot,
 * readBankElements walks the elements recursively, and only then are the sources of plain sounds
 * loaded. A name gets its table entry at first mention, whether by reference or definition, so
 * either may come first in the XML. Sound entries belong to their bank and go when it is freed;
 * mixers, attenuations, variables, enums and events are shared by the banks and stay.
 */
#include "audio/audiodata.h"
#include "readingfile.h"
#include "xml/numbers.h"
#include "xml/xml.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace audio {

namespace {
// Indexed by kind - BASIC_GROUP in the creation message, so the order here must follow that of the
// group kinds.
const char* groupTypes[] = {"basic", "random", "sequence", "switch"};

bool isEmpty(const char* text) { return !text || !*text; }

// Number attributes of a bank element, read as the attribute getters read
// them: one that is NaN, an infinity or outside the range is refused with a
// message naming the file, and the default stays
float real(const base::XMLElement& e, const char* name, float def) {
    base::attributeNumber(e, name, def);
    return def;
}
int whole(const base::XMLElement& e, const char* name, int def) {
    base::attributeNumber(e, name, def);
    return def;
}
} // namespace

// Returns -1 for a null or empty name as well as for an unknown one; callers that treat the two
// differently test the name again.
int findName(const char* name, const base::HashMap<int>& table) {
    if (isEmpty(name)) return -1;
    auto it = table.find(name);
    return it != table.end() ? it->value : -1;
}

// Joins the enclosing group's full name and an element's own: "weapons" and "shot" give
// "weapons.shot". An element without a name yields an empty string even below a named group, which
// lets callers refuse it.
std::string makeGroupName(const char* prefix, const char* name) {
    if (isEmpty(name)) return std::string();
    if (isEmpty(prefix)) return name;
    return std::string(prefix) + "." + name;
}

// Returns the mixer's index, creating the mixer at first mention. An empty name creates nothing
// and gives -1. Creation can move the vector's elements, so keep the index across calls and not a
// reference. The attenuation, variable, enum and event lookups below follow the same pattern.
int AudioData::findMixer(const char* name) {
    const int found = findName(name, m_mixerNames);
    if (found >= 0 || isEmpty(name)) return found;
    const int index = (int)m_mixers.size();
    m_mixers.emplace_back(this);
    m_mixers.back().m_volume = Parameter{0, -1, 0};
    m_mixerNames[name] = index;
    return index;
}

int AudioData::findAttenuation(const char* name) {
    const int found = findName(name, m_attenuationNames);
    if (found >= 0 || isEmpty(name)) return found;
    m_attenuations.push_back(Attenuation{});
    return m_attenuationNames[name] = (int)m_attenuations.size() - 1;
}

int AudioData::findVariable(const char* name) {
    const int found = findName(name, m_variableNames);
    if (found >= 0 || isEmpty(name)) return found;
    m_variables.push_back(Variable{});
    return m_variableNames[name] = (int)m_variables.size() - 1;
}

int AudioData::findEnum(const char* name) {
    const int found = findName(name, m_enumNames);
    if (found >= 0 || isEmpty(name)) return found;
    m_enums.emplace_back();
    return m_enumNames[name] = (int)m_enums.size() - 1;
}

int AudioData::findEvent(const char* name) {
    const int found = findName(name, m_eventNames);
    if (found >= 0 || isEmpty(name)) return found;
    m_events.emplace_back();
    return m_eventNames[name] = (int)m_events.size() - 1;
}

// Returns the id for a name, with the bank number above SOUND_INDEX_BITS and the position in that
// bank below. A reference accepts the id the name already has, whichever bank it lies in; a
// definition gets an id in the given bank. An empty name takes a fresh entry that no table lists.
// New entries hold null until store fills them, and -1 means the bank is full.
int AudioData::registerSound(SoundBank* bank, const char* name, bool definition) {
    const bool named = !isEmpty(name);
    if (named) {
        auto it = m_soundNames.find(name);
        if (it != m_soundNames.end()) {
            const int id = it->value;
            if (!definition) return id;
            // A name that was only referenced so far (an empty entry of this
            // bank) takes its definition in that entry, so that references
            // read before the definition play it.
            const unsigned index = (unsigned)id & SOUND_INDEX_MASK;
            if ((unsigned)id >> SOUND_INDEX_BITS == bank->number && index < bank->sounds.size() && !bank->sounds[index])
                return id;
            // The name is held by another bank or by a filled entry. The definition goes on to a
            // new entry and takes the name over, so later lookups find the new one while ids given
            // out earlier keep pointing at the old.
            const unsigned holder = (unsigned)id >> SOUND_INDEX_BITS;
            printf("Warning: sound %s already created by %s\n", name,
                   holder < m_banks.size() && m_banks[holder] ? m_banks[holder]->name.c_str() : bank->name.c_str());
        }
    }
    // The highest index is SOUND_INDEX_MASK itself; one more would spill into the bank number's
    // bits.
    if (bank->sounds.size() > (size_t)SOUND_INDEX_MASK) {
        printf("Error: Too many sounds in bank %s\n", bank->name.c_str());
        return -1;
    }
    // The sixth entry of bank 2 gets 5 | 2 << SOUND_INDEX_BITS.
    const int id = (int)bank->sounds.size() | (int)(bank->number << SOUND_INDEX_BITS);
    bank->sounds.push_back(nullptr);
    if (named) m_soundNames[name] = id;
    return id;
}

// Null for a negative id, an unknown bank, a name referenced but not defined, and an id whose bank
// has been freed, since freeBank empties the list the index is checked against. Callers must
// expect null even for an id that once worked.
SoundEntry* AudioData::getSound(int id) const {
    if (id < 0) return nullptr;
    const unsigned bank = (unsigned)id >> SOUND_INDEX_BITS, index = (unsigned)id & SOUND_INDEX_MASK;
    if (bank >= m_banks.size() || !m_banks[bank] || index >= m_banks[bank]->sounds.size()) return nullptr;
    return m_banks[bank]->sounds[index];
}

// Searches the whole table, so the cost grows with the number of names. An entry that was unnamed,
// or whose name a later definition took over, gives null.
const char* AudioData::getSoundName(int id) const {
    for (const auto& entry : m_soundNames)
        if (entry.value == id) return entry.key;
    return nullptr;
}

Parameter AudioData::readParameter(const base::XMLElement& element) {
    Parameter p;
    p.value = real(element, "value", 1.0f);
    p.variance = real(element, "variance", 0.0f);
    p.variable = -1;
    const char* variable = element.attribute("variable");
    if (!isEmpty(variable)) {
        // The count tells whether findVariable has just created the variable. Only then does it
        // start at this parameter's value: if the first mention says 0.5 and a second says 0.8,
        // the variable stays at 0.5.
        const size_t count = m_variables.size();
        p.variable = findVariable(variable);
        if (m_variables.size() > count) m_variables[p.variable].value = p.value;
    }
    return p;
}

// Overwrites just the settings whose elements are present, so whatever the caller copied in
// beforehand remains as the inherited default. Flags are only added: a sound inside a looping or
// streaming group cannot switch that off.
void AudioData::readSoundElements(Sound& sound, const base::XMLElement& element) {
    for (const base::XMLElement& e : element) {
        if (e.getType() != base::XML::TAG) continue;
        if (e == "source") {
            sound.file = e.attribute("file", "");
            if (e.attribute("stream", 0)) sound.flags |= SOUND_STREAM;
        } else if (e == "target") {
            sound.mixer = findMixer(e.attribute("mixer"));
        } else if (e == "gain") {
            sound.gain = readParameter(e);
        } else if (e == "pitch") {
            sound.pitch = readParameter(e);
        } else if (e == "loop") {
            sound.loopCount = whole(e, "count", 0);
            sound.flags |= SOUND_LOOP;
        } else if (e == "attenuation") {
            sound.attenuation = findAttenuation(e.attribute("ref"));
        } else if (e == "transition") {
            sound.fadeIn = real(e, "fadein", 0.0f);
            sound.fadeOut = real(e, "fadeout", 0.0f);
        }
    }
}

namespace {
// Stores an entry at the position its id names; a position filled before (a
// name defined twice in one bank) gives its record up.
void store(SoundBank* bank, int id, SoundEntry* entry) {
    // Only the index part of the id is used, so the id must belong to this bank. That holds for
    // ids registered as definitions, but not for references, which may lead to another bank.
    SoundEntry*& slot = bank->sounds[(unsigned)id & SOUND_INDEX_MASK];
    delete slot;
    slot = entry;
}

// A parent that already hangs below the mixer would make its volume chain endless.
bool wouldLoop(const std::vector<Mixer>& mixers, int mixer, int parent) {
    // Climbs from the proposed parent towards index 0, where a chain ends. If mixer 2 has parent
    // 1, letting 1 target 2 visits 2, then 1, and is refused; a mixer targeting itself is caught
    // at the first step. The step limit ends the walk should it enter a ring that does not contain
    // the mixer.
    for (size_t steps = 0; parent > 0 && steps <= mixers.size(); ++steps) {
        if (parent == mixer) return true;
        parent = mixers[parent].m_parent;
    }
    return parent == mixer && mixer > 0;
}
} // namespace

void AudioData::readBankElements(SoundBank* bank, SoundGroup* group, const char* prefix,
                                 const base::XMLElement& element, Sound sound) {
    // The container's own settings are read in a pass before its children, so a gain written after
    // a sound still applies to it. As the sound is passed by value, each nested group changes its
    // own copy and its siblings are unaffected.
    readSoundElements(sound, element);
    for (const base::XMLElement& e : element) {
        if (e.getType() != base::XML::TAG) continue;
        if (e == "sound") {
            if (e.hasAttribute("ref")) {
                if (!group) {
                    printf("Error: Referenced sound outside group\n");
                    continue;
                }
                // References are looked up as written, without the group's prefix, so they need
                // the full dotted name.
                const char* ref = e.attribute("ref", "");
                printf("Sound '%s' referenced from '%s'\n", ref, prefix ? prefix : "");
                const int id = registerSound(bank, ref, false);
                if (id >= 0) group->members.push_back(id);
                continue;
            }
            const std::string name = makeGroupName(prefix, e.attribute("name"));
            if (name.empty()) {
                printf("Error: Sound must have a name\n");
                continue;
            }
            const int id = registerSound(bank, name.c_str(), true);
            if (id < 0) continue;
            printf("Creating sound '%s' as %d\n", name.c_str(), id & SOUND_INDEX_MASK);
            // Starts from the settings inherited from the enclosing elements; the sound's own
            // elements are then read over them.
            Sound* s = new Sound(sound);
            store(bank, id, s);
            if (group) group->members.push_back(id);
            readSoundElements(*s, e);
        } else if (e == "mixer") {
            const std::string name = makeGroupName(prefix, e.attribute("name"));
            if (name.empty()) {
                printf("Error: Mixer must be named\n");
                continue;
            }
            // Index 0 is reserved for the master mixer. Only the full name counts: a mixer called
            // master inside group "weapons" becomes "weapons.master" and is an ordinary one.
            const int index = name == "master" ? 0 : findMixer(name.c_str());
            printf("Creating mixer '%s' as %d\n", name.c_str(), index);
            m_mixers[index].m_id = index;
            // The mixer is indexed anew at each use because looking up a target may create a mixer
            // and move the vector's storage.
            for (const base::XMLElement& c : e) {
                if (c == "volume") {
                    m_mixers[index].m_volume = readParameter(c);
                } else if (c == "target") {
                    // A target without a mixer name leaves the mixer without a parent
                    const int parent = std::max(findMixer(c.attribute("mixer")), 0);
                    if (wouldLoop(m_mixers, index, parent))
                        printf("Error: Mixer %s cannot target %s\n", name.c_str(), c.attribute("mixer", ""));
                    else
                        m_mixers[index].m_parent = parent;
                }
            }
        } else if (e == "group") {
            const std::string name = makeGroupName(prefix, e.attribute("name"));
            if (name.empty()) {
                printf("Error: Group must have a name\n");
                continue;
            }
            const char* type = e.attribute("type");
            int kind = BASIC_GROUP;
            int enumIndex = -1;
            if (type && strcmp(type, "random") == 0)
                kind = RANDOM_GROUP;
            else if (type && strcmp(type, "sequence") == 0)
                kind = SEQUENCE_GROUP;
            else if (type && strcmp(type, "switch") == 0) {
                kind = SWITCH_GROUP;
                // May create the enum before its definition is read; the definition later fills
                // the same index. Without an enum name the index stays -1.
                enumIndex = findEnum(e.attribute("enum"));
            } else if (!isEmpty(type))
                printf("Warning: Undefined group type '%s'\n", type);
            const int id = registerSound(bank, name.c_str(), true);
            if (id < 0) continue;
            if (group) group->members.push_back(id);
            SoundGroup* g = new SoundGroup(kind);
            g->enumIndex = enumIndex;
            store(bank, id, g);
            printf("Creating %s group '%s' as %d\n", groupTypes[kind - BASIC_GROUP], name.c_str(),
                   id & SOUND_INDEX_MASK);
            // The group's full name becomes the prefix of everything inside, so nesting gives
            // names such as "a.b.c". The sound passed on already includes this level's settings.
            readBankElements(bank, g, name.c_str(), e, sound);
        } else if (e == "attenuation") {
            const std::string name = makeGroupName(prefix, e.attribute("name"));
            const int index = findAttenuation(name.c_str());
            if (index < 0) {
                printf("Invalid attenuation name\n");
                continue;
            }
            m_attenuations[index].falloff = real(e, "fallloff", 0.0f);
            m_attenuations[index].distance = real(e, "distance", 0.0f);
        } else if (e == "enum") {
            const std::string name = makeGroupName(prefix, e.attribute("name"));
            const int index = findEnum(name.c_str());
            if (index < 0) {
                printf("Invalid enum name\n");
                continue;
            }
            // The reference stays valid through the loop, as nothing in it adds an enum.
            Enum& en = m_enums[index];
            en.defaultValue = whole(e, "default", 0);
            int member = 0;
            for (const base::XMLElement& c : e) {
                if (c.getType() != base::XML::TAG) continue;
                const char* text = c.getText();
                const char* memberName = !isEmpty(text) ? text : c.attribute("name");
                // Members are numbered from 0 in document order, and one without text or name uses
                // up no number: "grass", an unnamed one, "stone" gives grass 0 and stone 1.
                if (!isEmpty(memberName)) en.members[memberName] = member++;
            }
        } else if (e == "variable") {
            const std::string name = makeGroupName(prefix, e.attribute("name"));
            const int index = findVariable(name.c_str());
            if (index < 0) {
                printf("Invalid variable name\n");
                continue;
            }
            // Replaces the starting value an earlier reference may have given. A reference read
            // after this finds the variable present and leaves it alone.
            m_variables[index] = Variable{real(e, "value", 0.0f), real(e, "min", 0.0f), real(e, "max", 0.0f)};
        } else if (e == "event") {
            const std::string name = makeGroupName(prefix, e.attribute("name"));
            const int index = findEvent(name.c_str());
            if (index < 0) {
                printf("Invalid event name\n");
                continue;
            }
            for (const base::XMLElement& c : e) {
                const int action = c == "play" ? 1 : c == "stop" ? 2 : 0;
                if (!action) continue; // "set" is recognised and holds nothing yet
                // Like a ref, the sound is named in full, and it may be defined further on or in a
                // bank loaded later only if that definition can take this id; otherwise the action
                // keeps the entry made here.
                const int id = registerSound(bank, c.attribute("sound"), false);
                if (id >= 0) m_events[index].push_back(EventAction{action, id, 0});
            }
        }
    }
}

SoundBank* AudioData::readBank(const base::XMLElement& document, const char* file) {
    // A file loaded before gets its old number back; a new one takes the next free position.
    unsigned number = (unsigned)m_banks.size();
    for (size_t i = 0; i < m_banks.size(); ++i)
        if (m_banks[i] && m_banks[i]->name == file) number = (unsigned)i;
    if (number >= MAX_BANKS) {
        printf("Error: Too many sound banks for %s\n", file);
        return nullptr;
    }
    printf("Loading '%s' as soundbank %u\n", file, number);

    // A bank read again replaces the earlier one, whose voices are stopped
    // before its records go
    if (number < m_banks.size()) {
        freeBank(m_banks[number]);
        delete m_banks[number];
        m_banks[number] = nullptr;
    }
    SoundBank* bank = new SoundBank;
    bank->number = number;
    bank->name = file;
    // The bank must sit at the position equal to its number, because getSound uses the number
    // taken from an id as the index here.
    if (number == m_banks.size())
        m_banks.push_back(bank);
    else
        m_banks[number] = bank;
    base::ReadingFile reading(file);
    readBankElements(bank, nullptr, nullptr, document, Sound());
    return bank;
}

bool AudioData::loadBank(const char* file) {
    base::XML document = base::XML::load(file);
    // The bank's definitions are the root's children, whatever its name
    if (!document.getName() || !*document.getName()) return false;
    SoundBank* bank = readBank(document, file);
    if (!bank) return false;
    printf("Loading audio data\n");
    // Null entries are names that were referenced but not defined. A source that fails to load
    // leaves its sound without one and does not fail the bank.
    for (SoundEntry* entry : bank->sounds)
        if (entry && entry->kind == PLAIN_SOUND) loadSource(static_cast<Sound*>(entry));
    return true;
}

bool AudioData::unloadBank(const char* name) {
    for (SoundBank* bank : m_banks) {
        if (bank && bank->name == name) {
            // The emptied bank keeps its slot and name, so the numbers of the other banks stay
            // valid and loading the same file again reuses the slot.
            freeBank(bank);
            return true;
        }
    }
    return false;
}

void AudioData::freeBank(SoundBank* bank) {
    // Voices go first: OpenAL refuses to delete a buffer that is still attached to a source.
    stopVoices(bank);
    for (SoundEntry* entry : bank->sounds) {
        if (!entry) continue;
        if (entry->kind == PLAIN_SOUND) unloadSource(static_cast<Sound*>(entry));
        delete entry;
    }
    // Clearing the list makes old ids resolve to null and lets readBank free an already unloaded
    // bank again without deleting an entry twice.
    bank->sounds.clear();
}

} // namespace audio
