/*
 * Tests the audio engine from bank text to rendered sound: a bank is written to a temporary
 * directory, commands are queued through the audio namespace, and a listener move makes the engine
 * carry them out. The checks then look at printed messages, the object's voices, OpenAL source
 * properties and samples rendered in memory. Most tests share a fixture that runs the engine
 * without its thread and gives it a clock they move by hand, so time passes for the engine just
 * when a test says so. The last test starts the real audio thread and judges it by return values
 * and output.
 */
#include "audio_helpers.h"

#include "audio/audio.h"
#include "audio/audiodata.h"
#include "audio/source.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace {

// The time the engine sees, in microseconds: the 0.1 second tone lasts 100000 of them. It is a
// global because fakeClock is a plain function and cannot reach fixture members.
uint64_t g_now = 0;
uint64_t fakeClock() { return g_now; }

// The engine in synchronous mode on its null device, with its sources made on
// a loopback device so that what they play can be rendered and measured.
class PlaybackAudio : public testing::Test {
protected:
    // The order matters here. The loopback context is made current after the engine has started,
    // so sources created from then on belong to the loopback and can be rendered. Loading or
    // playing anything before that point would put it on the null device.
    void SetUp() override {
        g_now = 1000000;
        audio::setClock(fakeClock);
        int result = 0;
        const std::string out = captureOutput([&] { result = audio::initialise(false); });
        ASSERT_EQ(result, 0);
        EXPECT_NE(out.find("Audio: Audio systems initialised\n\n"), std::string::npos) << out;
        m_loopback = std::make_unique<Loopback>();
        ASSERT_TRUE(m_loopback->isValid());
        m_tone = makeSound(m_dir, "tone.wav", "-r 8000 -b 16 -c 1", "0.1 sine 440 vol 0.5");
        m_object = audio::createObject();
    }
    // The engine shuts down while the loopback context still exists, because its voices' sources
    // live in that context. Resetting the loopback first would destroy them underneath the engine.
    void TearDown() override {
        captureOutput([] { audio::shutdown(); });
        m_loopback.reset();
        audio::setClock(nullptr);
    }

    // Queues a bank written from the text, with $ standing for the tone's path.
    std::string loadBank(std::string text) {
        // The search starts again from the front after each replacement, so the tone's path must
        // not contain $ itself. The bank is written to the same path on every call, so a later
        // load replaces the earlier bank.
        for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, m_tone);
        audio::loadSoundBank(m_dir.write("bank.xml", text).c_str());
        return pump();
    }
    // Moves the listener, which runs the queue.
    static std::string pump() {
        // In synchronous mode the queue runs inside this call, so the captured text is what the
        // queued commands printed. It also puts the listener back at the origin, which matters to
        // a test that reads the listener's position.
        return captureOutput([] { audio::setListenerPosition(vec3(0, 0, 0)); });
    }
    std::string play(const char* name) {
        audio::playSound(m_object, name);
        return pump();
    }
    // Plays the tone as the one sound of a fresh bank, with these elements;
    // true when one voice plays it
    bool playTone(const std::string& elements) {
        // A voice left over from earlier would make the count 2 and the result false, so callers
        // must have let the previous tone end.
        loadBank("<bank><sound name='tone'><source file='$'/>" + elements + "</sound></bank>");
        play("tone");
        return playing().size() == 1;
    }
    audio::Object* object() const { return audio::getData()->getObject(m_object); }
    const audio::Voice& voice(size_t i) const { return object()->m_voices.at(i); }
    float sourceFloat(size_t voiceIndex, ALenum what) const {
        // A failed query leaves the value alone, and -1 is no legal gain or pitch, so a failure
        // cannot pass for a reading.
        float value = -1;
        alGetSourcef(voice(voiceIndex).source, what, &value);
        return value;
    }
    // The names of the sounds the object's voices play, in slot order.
    std::vector<std::string> playing() const {
        std::vector<std::string> names;
        // Free slots have a null sound and are skipped, so a position in the result matches a slot
        // index just while no earlier slot is free. The name is what follows the last slash;
        // without a slash, npos + 1 wraps to 0 and the whole string is kept.
        for (const audio::Voice& v : object()->m_voices)
            if (v.sound) names.push_back(v.sound->file.substr(v.sound->file.rfind('/') + 1));
        return names;
    }

    TempDir m_dir;
    std::unique_ptr<Loopback> m_loopback;
    std::string m_tone;
    unsigned m_object = 0;
};

} // namespace

TEST_F(PlaybackAudio, GainFollowsMixersAndVariables) {
    loadBank(R"(<bank>
        <variable name="masterVolume" value="1"/>
        <variable name="musicVolume" value="0.5"/>
        <mixer name="music"><volume value="0.5" variable="musicVolume"/></mixer>
        <mixer name="voices"><volume value="0.5"/><target mixer="music"/></mixer>
        <source file="$"/>
        <sound name="master"/>
        <sound name="plain"><target mixer="music"/></sound>
        <sound name="gained"><target mixer="music"/><gain value="0.5"/></sound>
        <sound name="child"><target mixer="voices"/></sound>
        <sound name="loud"><target mixer="music"/><gain value="0" variable="loudness"/></sound>
        <sound name="pitched"><pitch value="0" variable="rate"/></sound>
    </bank>)");
    // The play order fixes the slots: master is voice 0 and pitched is voice 5. The clock stands
    // still in this test, so all six voices stay on.
    for (const char* name : {"master", "plain", "gained", "child", "loud", "pitched"}) play(name);
    ASSERT_EQ(playing().size(), 6u);

    struct Step {
        const char* what;
        std::function<void()> change;
        float gains[5];
    };
    // The expected gain is the volume of the mixer chain times one plus the sound's gain. Gained
    // is 0.5 * (1 + 0.5) = 0.75, and child is 0.5 * 0.5 = 0.25. Setting musicVolume to 1 makes the
    // music mixer's volume 1 in place of its written 0.5, which doubles the four voices below it.
    // The steps build on each other, so loud ends at 1 * (1 + 1) = 2.
    const Step steps[] = {
        {"as loaded", [] {}, {1.0f, 0.5f, 0.75f, 0.25f, 0.5f}},
        // The change reaches the voices of the mixer below too
        {"music volume", [] { audio::setVariable("musicVolume", 1.0f); }, {1.0f, 1.0f, 1.5f, 0.5f, 1.0f}},
        {"object's loudness",
         [&] { audio::setObjectVariable(m_object, "loudness", 1.0f); },
         {1.0f, 1.0f, 1.5f, 0.5f, 2.0f}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        pump();
        for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(sourceFloat(i, AL_GAIN), step.gains[i]) << i;
    }
    // Pitch follows the same one-plus rule: rate starts at the written value 0 and gives 1, then
    // 0.5 gives 1.5.
    EXPECT_FLOAT_EQ(sourceFloat(5, AL_PITCH), 1.0f);
    audio::setObjectVariable(m_object, "rate", 0.5f);
    pump();
    EXPECT_FLOAT_EQ(sourceFloat(5, AL_PITCH), 1.5f);
}

// What is rendered follows the gain: half the mixer volume, half the signal.
TEST_F(PlaybackAudio, RenderedOutputFollowsMixerVolume) {
    // A mixer and a sound can both be called half, because each kind has its own name table.
    loadBank(R"(<bank><mixer name="half"><volume value="0.5"/></mixer><source file="$"/>
        <sound name="full"/><sound name="half"><target mixer="half"/></sound></bank>)");
    EXPECT_LT(m_loopback->renderRms(400), 1e-6f);
    play("full");
    // These 100 frames are dropped so that the start of the voice does not count. With the 600
    // measured next they make 700 of the tone's 800 frames, so the measurement ends before the
    // tone does.
    m_loopback->renderRms(100);
    const float full = m_loopback->renderRms(600);
    audio::stopAll(m_object);
    play("half");
    m_loopback->renderRms(100);
    const float half = m_loopback->renderRms(600);
    // A sine of amplitude 0.5 has a root mean square of 0.5 * 0.7071, about 0.354.
    EXPECT_NEAR(full, 0.5f * 0.7071f, 0.02f);
    EXPECT_NEAR(half / full, 0.5f, 0.02f);
}

// A sound with loop count 2 plays three passes, however fast it plays, and its voice is freed after the last.
TEST_F(PlaybackAudio, LoopedSoundPlaysEveryPassThenEnds) {
    const struct {
        const char* pitch;
        int framesPerPass;
    } cases[] = {{"", 800}, {"<pitch value='-0.5'/>", 1600}, {"<pitch value='1'/>", 400}};
    ALuint previous = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        ASSERT_TRUE(playTone(std::string("<loop count='2'/>") + c.pitch));
        previous = voice(0).sound->source->m_buffer;
        // The clock time of one pass: 800 frames last 100000 microseconds at normal speed, so 1600
        // frames last 200000 and 400 last 50000. Multiplying before dividing keeps the result
        // exact.
        const uint64_t pass = 100000u * c.framesPerPass / 800;
        std::string out;
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            // The voice stays on for its whole pass, until the pass has run to its very end
            g_now += pass - 1;
            out += pump();
            ASSERT_EQ(playing().size(), 1u);
            // The loopback advances by the frames rendered and knows nothing of the fake clock.
            // Rendering exactly one pass for each pass of clock time keeps the two together.
            EXPECT_GT(m_loopback->renderRms(c.framesPerPass), 0.2f);
            g_now += 1;
            out += pump();
        }
        EXPECT_TRUE(playing().empty());
        EXPECT_LT(m_loopback->renderRms(800), 1e-3f);
        // Three passes print two messages, because the last one ends the voice instead of looping.
        EXPECT_EQ(out, "Finished loop " + m_tone + "\nFinished loop " + m_tone + "\n");
        // The slot keeps its source for the next voice
        EXPECT_NE(voice(0).source, 0u);
    }
    // That source no longer holds the sound's buffer, which goes with its bank
    audio::unloadSoundBank((m_dir / "bank.xml").c_str());
    pump();
    // OpenAL refuses to delete a buffer that is still attached to a source, so the buffer can be
    // gone just when the kept source has let go of it.
    EXPECT_FALSE(alIsBuffer(previous));
}

TEST_F(PlaybackAudio, GroupsChooseTheirMembers) {
    const std::string b = makeSound(m_dir, "b.wav", "-r 8000 -b 16 -c 1", "0.1 sine 440");
    const std::string c = makeSound(m_dir, "c.wav", "-r 8000 -b 16 -c 1", "0.1 sine 440");
    loadBank(R"(<bank>
        <enum name="surface" default="1"><m>wood</m><m>stone</m><m>grass</m></enum>
        <group name="pick" type="random">
            <sound name="a"><source file="$"/></sound>
            <sound name="b"><source file=")" +
             b + R"("/></sound>
            <sound name="c"><source file=")" +
             c + R"("/></sound>
        </group>
        <group name="step" type="switch" enum="surface">
            <sound ref="pick.a"/><sound ref="pick.b"/><sound ref="pick.c"/>
        </group>
        <group name="walk" type="sequence"><sound ref="pick.a"/><sound ref="pick.b"/></group>
        <group name="outer" type="random"><sound ref="step"/></group>
        <group name="empty" type="random"/>
        <group name="round" type="random"><sound ref="round"/></group>
        <group name="plain"><sound ref="pick.a"/></group>
    </bank>)");

    std::set<std::string> seen;
    // The clock does not move, so voices pile up and the last one is the newest. With even,
    // independent picks, 30 plays miss one of the three members about once in 64000 runs.
    for (int i = 0; i < 30; ++i) {
        play("pick");
        seen.insert(playing().back());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"tone.wav", "b.wav", "c.wav"}));
    audio::stopAll(m_object);

    // The rows depend on their order, since the object's enum value and the sequence's position
    // survive stopAll. Step first uses the enum's default 1, then grass is 2. The unknown mud
    // leaves it at 2, so c.wav plays again. Walk has two members and returns to the first on its
    // third play. Round contains itself and must end in an error, not endless recursion. Plain has
    // no type, and playing it starts nothing and prints nothing.
    const struct {
        std::function<void()> before;
        const char* sound;
        const char* plays; // null: nothing starts
        const char* message;
    } cases[] = {
        {[] {}, "step", "b.wav", ""},
        {[&] { audio::setObjectEnum(m_object, "surface", "grass"); }, "step", "c.wav", ""},
        {[&] { audio::setObjectEnum(m_object, "surface", "mud"); }, "step", "c.wav",
         "Error: Enum surface has no member mud\n"},
        {[&] { audio::setObjectEnum(m_object, "surface", 0); }, "outer", "tone.wav", ""},
        {[] {}, "walk", "tone.wav", ""},
        {[] {}, "walk", "b.wav", ""},
        {[] {}, "walk", "tone.wav", ""},
        {[&] { audio::setObjectEnum(m_object, "surface", 7); }, "step", nullptr,
         "Error: Sound group step has no member 7\n"},
        {[] {}, "empty", nullptr, "Error: Sound group empty has no member 0\n"},
        {[] {}, "round", nullptr, "Error: Sound group round nests too deep\n"},
        {[] {}, "plain", nullptr, ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.sound);
        audio::stopAll(m_object);
        t.before();
        const std::string out = play(t.sound);
        EXPECT_EQ(out, t.message);
        EXPECT_EQ(playing(), t.plays ? std::vector<std::string>{t.plays} : std::vector<std::string>{});
    }

    // Stopping a group stops the voice that playing the group started
    audio::stopAll(m_object);
    // The table left the enum at 7, which has no member, so it is set to 1 again for step to play
    // b.wav.
    audio::setObjectEnum(m_object, "surface", 1);
    play("pick.c");
    play("step");
    play("step");
    audio::stopSound(m_object, "step");
    pump();
    EXPECT_EQ(playing(), (std::vector<std::string>{"c.wav", "b.wav"}));
    // One stop ended one of the two step voices. A voice records the id that was asked for, here
    // the group's, not that of the member whose file it plays.
    EXPECT_EQ(voice(2).soundId, audio::findName("step", audio::getData()->m_soundNames));
}

TEST_F(PlaybackAudio, CommandsWaitForTheListenerAndReportWhatIsMissing) {
    loadBank(R"(<bank><source file="$"/><sound name="tone"/><event name="knock"><play sound="tone"/></event>
        <enum name="surface"><m>wood</m></enum><variable name="v"/></bank>)");

    // Queued commands run in order when the listener moves, and the listener move last
    audio::setObjectPosition(m_object, vec3(4, 5, 6));
    audio::playSound(m_object, "tone");
    ASSERT_EQ(playing().size(), 0u);
    audio::setListenerPosition(vec3(1, 2, 3));
    ASSERT_EQ(playing().size(), 1u);
    float position[3];
    alGetSourcefv(voice(0).source, AL_POSITION, position);
    EXPECT_EQ(vec3(position[0], position[1], position[2]), vec3(4, 5, 6));
    alGetListenerfv(AL_POSITION, position);
    EXPECT_EQ(vec3(position[0], position[1], position[2]), vec3(1, 2, 3));

    // Let the tone end: its slot is free but keeps a source
    g_now += 200000;
    pump();
    ASSERT_TRUE(playing().empty());
    ASSERT_EQ(object()->m_voices.size(), 1u);

    // The bank does define surface and wood, so the error for stone concerns the member and not
    // the enum. Stopping an unknown sound, or id -1, must stay silent even with a free slot in the
    // voice list.
    const struct {
        std::function<void()> command;
        const char* message;
    } cases[] = {
        {[] { audio::playSound(42, "tone"); }, "Error: Object 42 does not exist\n"},
        {[] { audio::playSound(42, "nope"); }, "Error: Object 42 does not exist\nError: Sound nope not found\n"},
        {[&] { audio::playSound(m_object, "nope"); }, "Error: Sound nope not found\n"},
        {[&] { audio::stopSound(m_object, "nope"); }, ""},
        {[&] { audio::stopSound(m_object, -1); }, ""},
        {[] { audio::setVariable("nope", 1); }, "Error: variable nope not found\n"},
        {[&] { audio::setObjectVariable(m_object, "nope", 1); }, "Error: variable nope not found\n"},
        {[&] { audio::setObjectEnum(m_object, "nope", "wood"); }, "Error: variable nope not found\n"},
        {[&] { audio::setObjectEnum(m_object, "surface", "stone"); }, "Error: Enum surface has no member stone\n"},
        {[] { audio::setObjectPosition(42, vec3(1, 1, 1)); }, "Error: Object 42 does not exist\n"},
        {[] { audio::stopAll(42); }, "Error: Object 42 does not exist\n"},
        {[&] { audio::triggerEvent(m_object, "nope"); }, "Error: Event nope not found\n"},
        {[] { audio::loadSoundBank("/nonexistent/bank.xml"); }, ""},
        {[] { audio::unloadSoundBank("/nonexistent/bank.xml"); }, ""},
    };
    for (const auto& c : cases) {
        c.command();
        // The command itself runs outside the capture, so a match here means the error is printed
        // when the queue runs, not when the command is called.
        EXPECT_EQ(pump(), c.message);
        EXPECT_TRUE(playing().empty());
    }
    // After all those failures the bank and the object still work, and the event plays its sound.
    audio::triggerEvent(m_object, "knock");
    pump();
    EXPECT_EQ(playing(), std::vector<std::string>{"tone.wav"});
}

// The passes still to loop are counted in 8 bits: a loop count of -1 is 255
// more passes, not a sound that loops until it is stopped.
TEST_F(PlaybackAudio, LoopCountsWrapToEightBits) {
    // The count is kept modulo 256: -255 + 256 = 1 and 300 - 256 = 44.
    const struct {
        const char* count;
        int loopsLeft;
    } cases[] = {{"-1", 255}, {"-255", 1}, {"300", 44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(playTone(std::string("<loop count='") + c.count + "'/>"));
        EXPECT_EQ(voice(0).loopsLeft, c.loopsLeft);
        int loops = 0;
        // There is one pass more than there are loops, hence the <= in the condition. For 44 loops
        // the voice must be on at the start of 45 passes and gone after the last.
        for (int pass = 0; pass <= c.loopsLeft; ++pass) {
            ASSERT_EQ(playing().size(), 1u) << "ended after " << pass << " passes";
            g_now += 100000u;
            const std::string out = pump();
            // Stepping one character past each match stops the search from finding the same
            // message again.
            for (size_t at = 0; (at = out.find("Finished loop", at)) != std::string::npos; ++at) ++loops;
        }
        EXPECT_TRUE(playing().empty()) << "still playing after " << c.loopsLeft + 1 << " passes";
        EXPECT_EQ(loops, c.loopsLeft);
    }
}

TEST_F(PlaybackAudio, ObjectsAndTheSystemComeAndGo) {
    loadBank(R"(<bank><source file="$"/><sound name="loop"><loop count="5"/></sound></bank>)");
    // A second start is refused without output and leaves the running system in place, as object 0
    // below still exists.
    EXPECT_EQ(captureOutput([] { EXPECT_EQ(audio::initialise(false), -1); }), "");
    EXPECT_EQ(m_object, 0u);

    // Ids are reused from 1 upwards; 0 never again
    std::vector<unsigned> ids;
    // Creating and destroying print at once, with no listener move. Id 1 is free when the third
    // object is made, so it is taken again, and the next one gets 3. Destroying object 0 a second
    // time prints nothing.
    const std::string out = captureOutput([&] {
        ids.push_back(audio::createObject());
        ids.push_back(audio::createObject());
        audio::destroyObject(1);
        audio::destroyObject(m_object);
        audio::destroyObject(m_object);
        ids.push_back(audio::createObject());
        ids.push_back(audio::createObject());
    });
    EXPECT_EQ(ids, (std::vector<unsigned>{1, 2, 1, 3}));
    EXPECT_EQ(out, "Created audio object 1\nCreated audio object 2\nDestroyed audio object 1\n"
                   "Destroyed audio object 0\nCreated audio object 1\nCreated audio object 3\n");

    // A destroyed object's timers go with it
    m_object = 3;
    // The helpers act on m_object, and the fixture's own object 0 is gone, so it now names a live
    // one. Five loops leave a timer pending when the object is destroyed; running the clock ten
    // passes on must then print nothing.
    play("loop");
    ASSERT_EQ(playing().size(), 1u);
    captureOutput([] { audio::destroyObject(3); });
    pump();
    g_now += 1000000;
    EXPECT_EQ(pump(), "");
    EXPECT_TRUE(audio::getData()->m_timers.empty());

    // Shutting down carries out what was queued; the system can start again
    m_object = 2;
    play("loop");
    audio::playSound(2, "loop");
    int result = -1;
    EXPECT_EQ(captureOutput([&] { result = audio::shutdown(); }), "Audio: Audio systems shut down\n\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(audio::getData(), nullptr);
    EXPECT_EQ(audio::shutdown(), -1);
    // The restart also leaves a running system for TearDown to shut down.
    captureOutput([&] { result = audio::initialise(false); });
    EXPECT_EQ(result, 0);
}

// This runs without the fixture, so there is no loopback and no fake clock, and nothing may depend
// on how long the tone takes.
TEST(ThreadedAudio, AudioThreadRunsTheQueue) {
    TempDir dir;
    const std::string tone = makeSound(dir, "tone.wav", "-r 8000 -b 16 -c 1", "0.05 sine 440");
    const std::string bank =
        dir.write("bank.xml", "<bank><sound name='tone'><source file='" + tone + "'/></sound></bank>");
    const std::string out = captureOutput([&] {
        // A failed ASSERT leaves just this lambda, so the output checks after it would still run.
        ASSERT_EQ(audio::initialise(true), 0);
        EXPECT_EQ(audio::initialise(true), -1);
        const unsigned object = audio::createObject();
        audio::loadSoundBank(bank.c_str());
        audio::playSound(object, "tone");
        // The first object has id 0, so this one asks for object 1, which does not exist. As the
        // last command queued, its error shows that the queue was run to its end.
        audio::playSound(object + 1, "tone");
        // Everything queued before the shutdown is carried out first
        EXPECT_EQ(audio::shutdown(), 0);
    });
    EXPECT_NE(out.find("Creating sound 'tone' as 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Object 1 does not exist\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Audio: Audio systems shut down\n"), std::string::npos) << out;
}
