// A player mashing everything at once: the real game under a private X
// server, driven through XTest by a seeded random stream of walk keys held
// and released, mouse moves, drags with each button, the wheel, clicks, O, P,
// R, F11 and F12. It must keep drawing, never crash, trip a sanitizer or hang,
// end cleanly on Escape and, over a long run, not grow (R rebuilds the whole
// world: nothing may pile up).
//
// OSTRANE_RANDOM_SEED (1) and OSTRANE_RANDOM_SECONDS (120, of the game's
// clock) set the run; a failure reports its seed and how far it got. The
// game is held between frames and the player's waits are counted in frames,
// so that one seed plays one game, input for input and frame for frame, on
// any machine: the frames at the checks are the same on every run. tools/random-play.sh runs it
// for longer under the sanitizers. The test command runs it in the sanitizer
// build only, where it finds what it is there to find; elsewhere it runs when
// OSTRANE_RANDOM_SECONDS is set.
#include "gameprogram.h"
#include "xserver.h"

#include <X11/keysym.h>

#include <cmath>
#include <fstream>
#include <random>

#ifdef OSTRANE_PROGRAM
namespace {

long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
    return -1;
}

double difference(const Frame& a, const Frame& b) {
    if (a.rgb.size() != b.rgb.size()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3 * 7) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / double(a.rgb.size() / (3 * 7));
}

// The resident memory a world left behind at each restart adds: with the
// scene of each (its level, puzzles, foliage and nodes, without the terrain)
// kept, the game grew by 42 MB over the 13 restarts from the first minute to
// the end of a 3-minute run, against 2.5 MB with none kept. From the first
// minute on, the game may grow by half of a world a restart, and by a little
// more as its heap settles.
constexpr long WORLD_KB = 3000;
constexpr long SETTLING_KB = 8000;

unsigned long setting(const char* name, unsigned long fallback) {
    const char* text = getenv(name);
    return text && *text ? strtoul(text, nullptr, 10) : fallback;
}

class RandomPlayer {
public:
    RandomPlayer(GameProgram& game, unsigned seed) : m_game(game), m_random(seed) {}

    // One random input, and the pause after it
    void act() {
        const int roll = int(m_random() % 1000);
        if (roll < 250) {
            static const KeySym walk[] = {XK_w, XK_a, XK_s, XK_d, XK_Up, XK_Down, XK_Left, XK_Right};
            const int k = int(m_random() % 8);
            m_held[k] = !m_held[k];
            m_game.key(walk[k], m_held[k]);
            ++m_counts[m_held[k] ? "key held" : "key released"];
        } else if (roll < 450) {
            moveSomewhere();
            ++m_counts["move"];
        } else if (roll < 560) {
            const unsigned button = 1 + m_random() % 3;
            moveSomewhere();
            m_game.button(button, true);
            for (int i = int(2 + m_random() % 6); i > 0; --i) {
                moveSomewhere();
                pause(0, 1);
            }
            m_game.button(button, false);
            ++m_counts["drag " + std::to_string(button)];
        } else if (roll < 640) {
            const unsigned button = 4 + m_random() % 2;
            m_game.button(button, true);
            m_game.button(button, false);
            ++m_counts["wheel"];
        } else if (roll < 800) {
            moveSomewhere();
            m_game.button(1, true);
            pause(1, 3);
            m_game.button(1, false);
            ++m_counts["click"];
        } else if (roll < 850) {
            tap(XK_o, "O");
        } else if (roll < 900) {
            tap(XK_p, "P");
        } else if (roll < 905) {
            tap(XK_r, "R");
        } else if (roll < 915) {
            tap(XK_F11, "F11");
        } else if (roll < 945) {
            tap(XK_F12, "F12");
        } else {
            pause(2, 10);
        }
        ++m_inputs;
        // Several inputs may come in one frame, as they do in a slow one
        pause(0, 1);
    }

    // Lets go of everything held
    void release() {
        static const KeySym walk[] = {XK_w, XK_a, XK_s, XK_d, XK_Up, XK_Down, XK_Left, XK_Right};
        for (int k = 0; k < 8; ++k)
            if (m_held[k]) m_game.key(walk[k], false);
        m_held.fill(false);
    }

    unsigned long inputs() const { return m_inputs; }
    // The game ended while the player waited for its frames
    bool ended() const { return m_ended; }
    std::string summary() const {
        std::string s;
        for (const auto& [name, n] : m_counts) s += (s.empty() ? "" : ", ") + name + " " + std::to_string(n);
        return s;
    }

private:
    // The game shows from `least` to `most` frames (none: the next input
    // comes in the same frame), and is held again
    void pause(int least, int most) {
        if (!m_game.advance(least + int(m_random() % (most - least + 1)))) m_ended = true;
    }
    void moveSomewhere() { m_game.move(int(m_random() % GameProgram::WIDTH), int(m_random() % GameProgram::HEIGHT)); }
    void tap(KeySym key, const char* name) {
        m_game.key(key, true);
        pause(1, 2);
        m_game.key(key, false);
        ++m_counts[name];
    }

    GameProgram& m_game;
    std::mt19937 m_random;
    std::array<bool, 8> m_held = {};
    std::map<std::string, unsigned long> m_counts;
    unsigned long m_inputs = 0;
    bool m_ended = false;
};

// The game still draws: looking around with the right button, a frame
// apart, changes the view; false when the game ended first. The frame shown
// at the end goes to `last`.
bool keepsDrawing(GameProgram& game, Frame& last) {
    const Frame before = game.grab();
    game.move(300, 500);
    game.button(3, true);
    if (!game.advance()) return false;
    game.move(900, 520);
    if (!game.advance()) return false;
    game.button(3, false);
    if (!game.advance()) return false;
    last = game.grab();
    if (difference(before, last) > 0.5) return true;
    printf("[ drawing  ] frame %lld shows the view of frame %lld after a turn\n", (long long)last.shown,
           (long long)before.shown);
    return false;
}

// A short sum of a frame's pixels, for two runs' frames to be compared
uint32_t checksum(const Frame& f) {
    uint32_t sum = 2166136261u;
    for (const uint8_t c : f.rgb) sum = (sum ^ c) * 16777619u;
    return sum;
}

TEST(GameProgramGL, SurvivesASeededRandomPlayer) {
    if (!SANITIZED && !getenv("OSTRANE_RANDOM_SECONDS"))
        GTEST_SKIP() << "runs in the sanitizer build, or with OSTRANE_RANDOM_SECONDS set";
    const unsigned seed = unsigned(setting("OSTRANE_RANDOM_SEED", 1));
    const unsigned long seconds = setting("OSTRANE_RANDOM_SECONDS", 120);
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    // The game's own random choices (scrambles, flames) follow the seed too
    // The address sanitiser holds freed blocks back in a quarantine of up to
    // 256 MB before reusing them, which reads as growth; a small one keeps
    // resident memory a measure of what the game holds
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options =
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
        ":quarantine_size_mb=1:detect_leaks=1:exitcode=" + std::to_string(GameProgram::SANITIZER_EXIT);
    // Held from the first frame of its loop (the one before is the empty
    // window, before it has its title)
    constexpr int64_t FRAME_US = GameProgram::FRAME_US;
    game.holdAfter(2);
    ASSERT_TRUE(game.start(nullptr, {options}, seed));
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane\n" << game.output();
    // A key held down repeats by the X server's clock, which would put its
    // repeats into other frames on each run; the server is the test's own
    XAutoRepeatOff(game.display());
    XSync(game.display(), False);
    ASSERT_TRUE(game.advance()) << game.output();
    ASSERT_NE(game.output().find("Load data/sounds/win.wav"), std::string::npos) << game.output();

    RandomPlayer player(game, seed);
    const int64_t begin = game.held();
    // Seconds of the game's clock
    auto elapsed = [&] { return long((game.held() - begin) * FRAME_US / 1000000); };
    // Resident memory after the first minute, by when the heap the frames
    // use and the sanitizer's quarantine have filled, and after ten; the
    // worlds built by the first minute
    long rss1 = -1, rss10 = -1;
    int64_t worlds1 = -1;
    long nextCheck = 15, nextMinute = 60;
    while (elapsed() < long(seconds)) {
        player.act();
        ASSERT_FALSE(player.ended()) << "the game ended under random input (seed " << seed << ", " << player.inputs()
                                     << " inputs)\n"
                                     << game.finish() << "\n"
                                     << game.output().substr(game.output().size() > 4000 ? game.output().size() - 4000
                                                                                         : 0);
        const std::string where = "seed " + std::to_string(seed) + ", " + std::to_string(player.inputs()) +
                                  " inputs, " + std::to_string(elapsed()) + " s";
        ASSERT_TRUE(game.running()) << "the game ended under random input (" << where << ")\n"
                                    << game.finish() << "\n"
                                    << game.output().substr(game.output().size() > 4000 ? game.output().size() - 4000
                                                                                        : 0);
        if (elapsed() >= nextCheck) {
            nextCheck = elapsed() + 10;
            player.release();
            // A restart at each check as well, so that even a short run
            // builds enough worlds to show one left behind by each
            game.key(XK_r, true);
            ASSERT_TRUE(game.advance()) << "the game ended at a restart (" << where << ")";
            game.key(XK_r, false);
            Frame shown;
            ASSERT_TRUE(keepsDrawing(game, shown)) << "the game stopped drawing (" << where << ")";
            // Where the player stands and looks, and all else the frame shows
            printf("[ frame    ] %lld: %08x (%s)\n", (long long)shown.shown, checksum(shown), where.c_str());
            fflush(stdout);
        }
        if (elapsed() >= nextMinute) {
            const long rss = residentKb(game.pid());
            printf("[ resident ] %ld min: %ld kB after %lu inputs\n", elapsed() / 60, rss, player.inputs());
            fflush(stdout);
            if (nextMinute == 60) rss1 = rss, worlds1 = game.worlds();
            if (nextMinute == 600) rss10 = rss;
            nextMinute += 60;
        }
    }
    player.release();
    const long rssEnd = residentKb(game.pid());
    const int64_t restarts = game.worlds() - worlds1;
    printf("[ resident ] end: %ld kB after %lu inputs, %ld worlds built since the first minute\n", rssEnd,
           player.inputs(), long(restarts));
    printf("[ inputs   ] seed %u, %lu inputs in %lu s: %s\n", seed, player.inputs(), seconds, player.summary().c_str());
    if (rss10 > 0) {
        EXPECT_LE(rss10, rss1 + rss1 / 10) << "resident memory grew from 1 to 10 minutes (seed " << seed << ")";
    }
    // From the first minute to the end, over the restarts in between: a world
    // left behind by each of them would pile up past this
    if (rss1 > 0 && seconds >= 120) {
        EXPECT_GE(restarts, 3) << "too few restarts to tell";
        EXPECT_LE(rssEnd, rss1 + SETTLING_KB + restarts * WORLD_KB / 2)
            << "resident memory grew from the first minute to the end, over " << restarts << " restarts (seed " << seed
            << ")";
    }

    // F12 may have left the editor open: Escape ends the game either way
    game.holdAfter(0);
    game.tap(XK_Escape);
    const int code = game.finish();
    EXPECT_EQ(code, 0) << "seed " << seed << "\n"
                       << game.output().substr(game.output().size() > 4000 ? game.output().size() - 4000 : 0);
}

} // namespace
#endif
