/*
 * Tests how bank XML becomes the tables of audio::AudioData, without starting the audio system.
 * Text is parsed and read into a fresh AudioData, and the tests look up names in its tables to get
 * ids, follow the ids to entries, and compare fields and printed messages. Besides well-formed
 * banks they cover bad definitions, unusable numbers, reloading and unloading, long names and
 * damaged files. Ids are shared between banks, so the order in which banks are read decides their
 * values.
 */
#include "audio_helpers.h"

#include "audio/audiodata.h"
#include "xml/xml.h"

#include <cstring>

namespace {

// Reads a bank from text; the sounds' files are not loaded.
std::string readBank(audio::AudioData& data, const char* text, const char* file = "bank.xml") {
    // The file name given to readBank identifies the bank and appears in messages; nothing is
    // opened under it. Reading twice with the same name replaces the bank.
    base::XML document(text);
    return captureOutput([&] { data.readBank(document, file); });
}

// An unknown name gives a negative id, which getSound turns into null.
int soundId(audio::AudioData& data, const char* name) { return audio::findName(name, data.m_soundNames); }

// The kind is checked before the cast, so a group gives null just as an unknown name does. Tests
// that use the result directly rely on the name being a plain sound.
const audio::Sound* plain(audio::AudioData& data, const char* name) {
    audio::SoundEntry* e = data.getSound(soundId(data, name));
    return e && e->kind == audio::PLAIN_SOUND ? static_cast<audio::Sound*>(e) : nullptr;
}

int mixer(audio::AudioData& data, const char* name) { return audio::findName(name, data.m_mixerNames); }

} // namespace

TEST(SoundBank, DefinitionsNamesAndDefaults) {
    audio::AudioData data;
    // The order of elements is part of the test: own targets a mixer defined after it, the
    // bank-wide target follows two sounds, and later and surface are used before they are defined.
    // Reading has to resolve all of these whatever their order.
    const std::string out = readBank(data, R"(<bank>
        <sound name="early"><source file="early.wav"/></sound>
        <sound name="own"><target mixer="music"/><gain value="0.5"/><loop count="3"/></sound>
        <target mixer="effects"/>
        <mixer name="music"><volume value="0.5" variable="musicVolume"/><target mixer="effects"/></mixer>
        <mixer name="master"><volume value="0.8"/></mixer>
        <group name="a">
            <gain variable="loud"/>
            <group name="b" type="random"><sound name="x"/><sound ref="later"/></group>
        </group>
        <group name="doors" type="switch" enum="surface"><sound name="open"/><sound ref="own"/></group>
        <sound name="later"/>
        <enum name="surface" default="1"><m>wood</m><m name="stone"/><m/><m name="glass"/></enum>
        <attenuation name="far" fallloff="2.5" distance="40"/>
        <variable name="speed" value="3" min="1" max="9"/>
        <event name="knock"><play sound="doors"/><set/><stop sound="own"/></event>
    </bank>)");

    // The bank-wide target reaches sounds written before it; a sound's own target wins
    EXPECT_EQ(plain(data, "early")->mixer, mixer(data, "effects"));
    EXPECT_EQ(plain(data, "own")->mixer, mixer(data, "music"));
    EXPECT_EQ(plain(data, "a.b.x")->mixer, mixer(data, "effects"));
    EXPECT_EQ(plain(data, "early")->file, "early.wav");
    EXPECT_EQ(plain(data, "own")->loopCount, 3);
    // A loop count other than zero sets the loop flag, and early, which has none, stays without
    // it.
    EXPECT_TRUE(plain(data, "own")->flags & audio::SOUND_LOOP);
    EXPECT_FALSE(plain(data, "early")->flags & audio::SOUND_LOOP);

    // Parameters: the value defaults to 1; a variable made by a parameter takes its value
    EXPECT_FLOAT_EQ(plain(data, "own")->gain.value, 0.5f);
    // A variable index of -1 means that the parameter follows no variable.
    EXPECT_EQ(plain(data, "early")->gain.variable, -1);
    const int loud = audio::findName("loud", data.m_variableNames);
    ASSERT_GE(loud, 0);
    // The gain is written on group a, yet x sits two levels down in a.b, so parameters pass
    // through nested groups. No value was written, so loud starts at 1.
    EXPECT_EQ(plain(data, "a.b.x")->gain.variable, loud);
    EXPECT_FLOAT_EQ(data.m_variables[loud].value, 1.0f);
    const int musicVolume = audio::findName("musicVolume", data.m_variableNames);
    EXPECT_FLOAT_EQ(data.m_variables[musicVolume].value, 0.5f);

    // Mixers: one only named by a target has no volume; master is mixer 0
    const audio::Mixer& effects = data.m_mixers[mixer(data, "effects")];
    EXPECT_FLOAT_EQ(effects.m_volume.value, 0.0f);
    EXPECT_EQ(data.m_mixers[mixer(data, "music")].m_parent, mixer(data, "effects"));
    // Master has index 0 although music and effects come up earlier in the bank.
    EXPECT_FLOAT_EQ(data.m_mixers[0].m_volume.value, 0.8f);
    EXPECT_EQ(mixer(data, "master"), 0);

    // Groups: nested names, members in document order, a reference read
    // before its definition plays that definition
    ASSERT_TRUE(data.getSound(soundId(data, "a")));
    EXPECT_EQ(data.getSound(soundId(data, "a"))->kind, audio::BASIC_GROUP);
    // The cast is unchecked, so the kind is compared before the members are used.
    auto* b = static_cast<audio::SoundGroup*>(data.getSound(soundId(data, "a.b")));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kind, audio::RANDOM_GROUP);
    ASSERT_EQ(b->members.size(), 2u);
    EXPECT_EQ(b->members[0], soundId(data, "a.b.x"));
    // The reference stands inside a.b but means the top-level sound, so its id is that of later
    // and not of a name under a.b.
    EXPECT_EQ(b->members[1], soundId(data, "later"));
    EXPECT_TRUE(plain(data, "later"));
    auto* doors = static_cast<audio::SoundGroup*>(data.getSound(soundId(data, "doors")));
    EXPECT_EQ(doors->kind, audio::SWITCH_GROUP);
    // The enum is defined further down in the bank, and the group still ends up with its index.
    EXPECT_EQ(doors->enumIndex, audio::findName("surface", data.m_enumNames));
    EXPECT_EQ(doors->members[0], soundId(data, "doors.open"));
    EXPECT_NE(out.find("Sound 'own' referenced from 'doors'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Creating switch group 'doors' as "), std::string::npos) << out;
    EXPECT_NE(out.find("Creating sound 'a.b.x' as "), std::string::npos) << out;

    // Enum members from text or name, empty ones skipped
    const audio::Enum& surface = data.m_enums[audio::findName("surface", data.m_enumNames)];
    EXPECT_EQ(surface.defaultValue, 1);
    EXPECT_EQ(audio::findName("wood", surface.members), 0);
    EXPECT_EQ(audio::findName("stone", surface.members), 1);
    // The empty member takes no number, so glass is 2 and not 3. Switch groups pick members by
    // these numbers, so counting it would shift the choice.
    EXPECT_EQ(audio::findName("glass", surface.members), 2);

    const audio::Attenuation& far = data.m_attenuations[audio::findName("far", data.m_attenuationNames)];
    // The attribute in the bank is spelled fallloff, with three l's, and that spelling is what
    // fills the falloff field.
    EXPECT_FLOAT_EQ(far.falloff, 2.5f);
    EXPECT_FLOAT_EQ(far.distance, 40.0f);
    const audio::Variable& speed = data.m_variables[audio::findName("speed", data.m_variableNames)];
    EXPECT_FLOAT_EQ(speed.value, 3);
    EXPECT_FLOAT_EQ(speed.max, 9);

    const auto& knock = data.m_events[audio::findName("knock", data.m_eventNames)];
    // The set element makes no entry, so the event holds two: play is action 1 and stop is action
    // 2.
    ASSERT_EQ(knock.size(), 2u);
    EXPECT_EQ(knock[0].action, 1);
    EXPECT_EQ(knock[0].soundId, soundId(data, "doors"));
    EXPECT_EQ(knock[1].action, 2);

    // Ids: bank number above the entry's position
    EXPECT_EQ(soundId(data, "early"), 0);
    EXPECT_EQ(data.getSoundName(soundId(data, "a.b.x")), std::string("a.b.x"));
    // Ids that lead to no entry, too large or negative, give null instead of reading out of range.
    EXPECT_EQ(data.getSound(1 << 20), nullptr);
    EXPECT_EQ(data.getSound(-1), nullptr);
}

TEST(SoundBank, ReportsBadDefinitions) {
    // The messages are searched for within the output, since reading a bank also prints what it
    // creates.
    const struct {
        const char* bank;
        const char* message;
    } cases[] = {
        {"<b><sound/></b>", "Error: Sound must have a name\n"},
        {"<b><sound ref='x'/></b>", "Error: Referenced sound outside group\n"},
        {"<b><mixer/></b>", "Error: Mixer must be named\n"},
        {"<b><group name='g' type='shuffle'/></b>",
         "Warning: Undefined group type 'shuffle'\nCreating basic group 'g'"},
        {"<b><group type='random'><sound name='s'/></group></b>", "Error: Group must have a name\n"},
        {"<b><attenuation/></b>", "Invalid attenuation name\n"},
        {"<b><enum/></b>", "Invalid enum name\n"},
        {"<b><variable/></b>", "Invalid variable name\n"},
        {"<b><event/></b>", "Invalid event name\n"},
        {"<b><sound name='s'/><sound name='s'/></b>", "Warning: sound s already created by bank.xml\n"},
        // A mixer chain that comes back to itself would have no volume
        {"<b><mixer name='m'><target mixer='m'/></mixer></b>", "Error: Mixer m cannot target m\n"},
        {"<b><mixer name='a'><target mixer='b'/></mixer><mixer name='b'><target mixer='a'/></mixer></b>",
         "Error: Mixer b cannot target a\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bank);
        audio::AudioData data;
        const std::string out = readBank(data, c.bank);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // The volume of a mixer depends on its parents, so each chain must come to an end. In the
        // last row a may target b, but b's target back to a is refused, which breaks the circle. A
        // NaN volume would fail this comparison as well.
        for (const audio::Mixer& m : data.m_mixers) EXPECT_GE(m.getVolume(), 0.0f);
    }
}

// A number that is NaN, an infinity, or outside what its field holds is
// refused with the file's name; the field keeps its default.
TEST(SoundBank, NumbersItCannotUseAreRefusedWithTheFilesName) {
    audio::AudioData data;
    // Each bad number fails in its own way: 1e400 is too large even for a double, 1e39 fits a
    // double but not a float, and 2147483648 is one more than a 32-bit int holds. Good numbers
    // stand beside some of them to show that a refusal affects one attribute and not its whole
    // element.
    const std::string out = readBank(data, R"(<b>
  <sound name="a"><gain value="nan" variance="1e400"/><pitch value="-inf"/><loop count="-1"/></sound>
  <sound name="b"><loop count="99999999999"/><transition fadein="1e39" fadeout="0.5"/></sound>
  <enum name="e" default="2147483648"><x/></enum>
  <variable name="v" value="inf" min="-1e400" max="1"/>
  <attenuation name="t" fallloff="nan" distance="2"/>
</b>)",
                                     "sounds/bank.xml");
    // A message names the element, the attribute and the text as written, after the file name
    // exactly as it was passed in.
    for (const char* refused : {"gain value='nan'", "gain variance='1e400'", "pitch value='-inf'",
                                "loop count='99999999999'", "transition fadein='1e39'", "enum default='2147483648'",
                                "variable value='inf'", "variable min='-1e400'", "attenuation fallloff='nan'"})
        EXPECT_NE(out.find(std::string("Error: sounds/bank.xml: ") + refused + " is not a number it can use\n"),
                  std::string::npos)
            << refused << "\n"
            << out;
    const audio::Sound* a = plain(data, "a");
    const audio::Sound* b = plain(data, "b");
    ASSERT_TRUE(a && b);
    // A parameter's value falls back to 1 and its variance to 0, while a variable's value, checked
    // below, falls back to 0.
    EXPECT_EQ(a->gain.value, 1.0f);
    EXPECT_EQ(a->gain.variance, 0.0f);
    EXPECT_EQ(a->pitch.value, 1.0f);
    EXPECT_EQ(a->loopCount, -1) << "a loop count below zero is the file's to give";
    EXPECT_EQ(b->loopCount, 0);
    EXPECT_EQ(b->fadeIn, 0.0f);
    // The refused fadein next to it does not take this one away. Exact comparison works because
    // 0.5 has an exact float form.
    EXPECT_EQ(b->fadeOut, 0.5f);
    ASSERT_EQ(data.m_enums.size(), 1u);
    EXPECT_EQ(data.m_enums[0].defaultValue, 0);
    ASSERT_EQ(data.m_variables.size(), 1u);
    EXPECT_EQ(data.m_variables[0].value, 0.0f);
    EXPECT_EQ(data.m_variables[0].max, 1.0f);
    ASSERT_EQ(data.m_attenuations.size(), 1u);
    EXPECT_EQ(data.m_attenuations[0].falloff, 0.0f);
    EXPECT_EQ(data.m_attenuations[0].distance, 2.0f);
}

TEST(SoundBank, ReadingABankAgainReplacesIt) {
    audio::AudioData data;
    const char* first = "<b><sound name='s'><source file='one.wav'/></sound><sound name='t'/></b>";
    readBank(data, first, "one.xml");
    readBank(data, "<b><sound name='u'/><group name='g'><sound ref='s'/></group></b>", "two.xml");
    // Taken before the reload, while one.xml is bank 0 and two.xml is bank 1.
    const int s = soundId(data, "s");

    // A second bank's group finds a sound of the first bank by its whole id
    auto* g = static_cast<audio::SoundGroup*>(data.getSound(soundId(data, "g")));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->members[0], s);
    // The bits above SOUND_INDEX_BITS hold the bank number, so shifting them down gives 1 for the
    // second bank.
    EXPECT_EQ(soundId(data, "u") >> audio::SOUND_INDEX_BITS, 1);

    // The reload keeps bank number 0, so ids held elsewhere, such as the member of g, go on
    // meaning the same bank. The warnings come because the names are still known from the first
    // reading, and the sounds are defined again all the same.
    const std::string out = readBank(data, first, "one.xml");
    EXPECT_NE(out.find("Loading 'one.xml' as soundbank 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Warning: sound s already created by one.xml\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Warning: sound t already created by one.xml\n"), std::string::npos) << out;
    ASSERT_TRUE(plain(data, "s"));
    EXPECT_EQ(plain(data, "s")->file, "one.wav");

    // Unloading empties the bank; its names stay and resolve to nothing
    EXPECT_TRUE(data.unloadBank("one.xml"));
    EXPECT_FALSE(data.unloadBank("three.xml"));
    EXPECT_EQ(data.getSound(soundId(data, "s")), nullptr);
    // Unloading one bank leaves the entries of the other alone.
    EXPECT_NE(data.getSound(soundId(data, "u")), nullptr);
}

// Names and paths have no length limit
TEST(SoundBank, LongNamesAndPaths) {
    audio::AudioData data;
    // The nested name joins both parts with a dot, which makes 601 characters, and the path has
    // 204.
    const std::string longName(300, 'n');
    const std::string longPath = std::string(200, 'p') + ".wav";
    const std::string bank = "<b><group name='" + longName + "'><sound name='" + longName + "'><source file='" +
                             longPath + "'/></sound></group></b>";
    readBank(data, bank.c_str());
    const audio::Sound* s = plain(data, (longName + "." + longName).c_str());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->file, longPath);
}

// One changed byte can take a bank's sounds away: a broken start tag makes
// its first sound the root, a stray closing tag ends it early. The bank file
// is named either way, and what it still declares is read. A root of another
// name is no damage: its children are the bank's.
TEST(SoundBank, DamagedBankFilesAreNamed) {
    const char* const whole = "<?xml version=\"1.0\"?>\n<bank>\n  <!-- picking up -->\n"
                              "  <sound name=\"yoink\"/>\n  <sound name=\"stone\"/>\n</bank>\n";
    struct Case {
        const char* name;
        std::string from, to;
        std::vector<std::string> lines;  // each printed, with $ for the file
        std::vector<const char*> sounds; // the sounds still read
    } cases[] = {
        {"whole", "", "", {}, {"yoink", "stone"}},
        {"root start tag broken",
         "<bank>",
         "|bank>",
         {"Warning: Comment outside root element in $\n", "XML Parse Error: $ read only up to line 4\n"},
         {}},
        {"root of another name", "bank>", "sounds>", {}, {"yoink", "stone"}},
        {"stray closing tag",
         "  <sound name=\"stone\"/>",
         "</bank>\n  <sound name=\"stone\"/>",
         {"XML Parse Error: $ read only up to line 5\n"},
         {"yoink"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string text = whole;
        // An empty search text matches everywhere and would never let the loop end, so the whole
        // case skips it. Moving past the replacement matters too, since in the last case it
        // contains the text searched for. Renaming bank> changes the opening and the closing tag
        // alike.
        if (!c.from.empty())
            for (size_t at = 0; (at = text.find(c.from, at)) != std::string::npos; at += c.to.size())
                text.replace(at, c.from.size(), c.to);
        const std::string path = dir.write("audio.xml", text);
        audio::AudioData data;
        // Unlike readBank above, loadBank reads the file from disk, so the messages carry its real
        // path.
        const std::string out = captureOutput([&] { data.loadBank(path.c_str()); });
        for (std::string line : c.lines) {
            line.replace(line.find('$'), 1, path);
            EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
        }
        // The parse error has the path followed by a space, so finding that in an undamaged case
        // means a false alarm. The path may still appear in other messages, such as one that puts
        // it in quotes.
        if (c.lines.empty()) { EXPECT_EQ(out.find(path + " "), std::string::npos) << out; }
        for (const char* sound : c.sounds) EXPECT_GE(soundId(data, sound), 0) << sound;
        // Both damaged cases lose stone, so its name must be unknown there.
        if (c.sounds.size() < 2) { EXPECT_LT(soundId(data, "stone"), 0); }
    }
}
