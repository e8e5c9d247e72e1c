// The built game with its real data, driven from outside as a player would:
// XTest keys into its window, its printed lines read through a pipe, and its
// frames read back from the X server and kept as PNG files in the build folder.
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "image.h"
#include "program.h"
#include "tempdir.h"
#include "xevents.h"
#include "xserver.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#ifdef OSTRANE_PROGRAM
namespace {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// The game running in a private X server, with its output collected
class Game {
public:
    // folder: the working directory, where "data/..." is looked up
    bool start(const char* folder = nullptr) {
        if (pipe(m_out) != 0) return false;
        fcntl(m_out[0], F_SETFL, O_NONBLOCK);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, m_out[1], 1);
        posix_spawn_file_actions_addclose(&actions, m_out[0]);
        if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
        const char* argv[] = {OSTRANE_PROGRAM, nullptr};
        setenv("ALSOFT_DRIVERS", "null", 1);
        const std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS", (asan + ":detect_leaks=0").c_str(), 1);
        const int spawned = posix_spawn(&m_pid, OSTRANE_PROGRAM, &actions, nullptr, (char**)argv, environ);
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        posix_spawn_file_actions_destroy(&actions);
        close(m_out[1]);
        if (spawned != 0) m_pid = -1;
        return m_pid > 0;
    }
    ~Game() {
        if (m_x) XCloseDisplay(m_x);
        if (m_pid > 0 && program::waitExit(m_pid, 0) == -1) program::finish(m_pid);
        close(m_out[0]);
    }

    // Everything printed so far
    const std::string& output() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_out[0], buffer, sizeof buffer)) > 0) m_text.append(buffer, n);
        return m_text;
    }
    bool waitFor(const std::function<bool()>& done, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }
    bool waitForLine(const std::string& text, int timeoutMs) {
        return waitFor([&] { return output().find(text) != std::string::npos; }, timeoutMs);
    }

    bool connect() {
        const std::string info = program::findWindow();
        if (info.empty()) return false;
        m_window = program::windowId(info);
        m_x = XOpenDisplay(nullptr);
        if (!m_x || !xevents::waitViewable(m_x, m_window)) return false;
        // Keys go to the window under the pointer without a window manager
        const Point origin = xevents::rootPosition(m_x, m_window);
        XTestFakeMotionEvent(m_x, DefaultScreen(m_x), origin.x + 640, origin.y + 512, CurrentTime);
        XSetInputFocus(m_x, m_window, RevertToParent, CurrentTime);
        XSync(m_x, False);
        return true;
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, sym), down, CurrentTime);
        XSync(m_x, False);
    }
    void tap(KeySym sym) {
        key(sym, true);
        // Held across a few steps so that a slow frame cannot miss it
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        key(sym, false);
    }

    Frame grab() {
        Frame f;
        XImage* image = XGetImage(m_x, m_window, 0, 0, 1280, 1024, AllPlanes, ZPixmap);
        if (!image) return f;
        f.width = image->width;
        f.height = image->height;
        f.rgb.resize(size_t(f.width) * f.height * 3);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                uint8_t* d = f.rgb.data() + (size_t(y) * f.width + x) * 3;
                d[0] = (p >> 16) & 255, d[1] = (p >> 8) & 255, d[2] = p & 255;
            }
        }
        XDestroyImage(image);
        return f;
    }
    // Kept for a person to look at: the checks below only catch gross faults
    static void save(const Frame& f, const char* name) {
        auto* pixels = new unsigned char[f.rgb.size()];
        memcpy(pixels, f.rgb.data(), f.rgb.size());
        base::Image image(base::Image::RGB8, f.width, f.height, pixels);
        image.savePNG((std::string(OSTRANE_SCREENSHOTS) + "/" + name).c_str());
    }

    int finish() {
        const int code = program::finish(m_pid);
        m_pid = -1;
        output();
        return code;
    }

private:
    pid_t m_pid = -1;
    int m_out[2] = {-1, -1};
    std::string m_text;
    Display* m_x = nullptr;
    ::Window m_window = 0;
};

// A drawn world rather than a cleared screen or a test pattern: sky above,
// ground below, many colours and none of them covering half the frame.
void expectScene(const Frame& f) {
    ASSERT_EQ(f.width, 1280);
    ASSERT_EQ(f.height, 1024);
    std::map<int, int> counts;
    for (size_t i = 0; i < f.rgb.size(); i += 3)
        ++counts[(f.rgb[i] >> 2) << 12 | (f.rgb[i + 1] >> 2) << 6 | (f.rgb[i + 2] >> 2)];
    int largest = 0;
    for (const auto& c : counts) largest = std::max(largest, c.second);
    // Six bits a channel: shaded flat colours give a few hundred
    EXPECT_GT(counts.size(), 600u) << "too few distinct colours";
    EXPECT_LT(largest, f.width * f.height / 2) << "one colour covers half the frame";

    // Some sky in the top band (blue above red), ground in the bottom band
    // (green or brown: blue the weakest)
    int sky = 0, ground = 0;
    for (int x = 0; x < f.width; x += 8) {
        for (int y = 0; y < 120; y += 8) {
            const uint8_t* p = f.at(x, y);
            sky += p[2] > p[0] + 20 && p[2] > 90;
        }
        for (int y = f.height - 200; y < f.height; y += 8) {
            const uint8_t* p = f.at(x, y);
            ground += p[2] < p[1] && p[2] < p[0] + 40;
        }
    }
    EXPECT_GT(sky, 40) << "no sky at the top";
    EXPECT_GT(ground, (f.width / 8) * (200 / 8) * 3 / 4) << "no ground at the bottom";
}

double difference(const Frame& a, const Frame& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / double(a.rgb.size());
}

// Every line of expected appears in text, in this order
void expectInOrder(const std::string& text, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << text;
        if (found != std::string::npos) at = found + line.size();
    }
}

TEST(GameProgramGL, StartsWalksStreamsRestartsAndQuits) {
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    Game game;
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane";
    // The bank is read on the first step: the world is built by then
    ASSERT_TRUE(game.waitForLine("Creating sound 'win'", 60000)) << game.output();
    expectInOrder(game.output(), {"Loading gui data/gui.xml", "Audio systems initialised", "Created audio object 0",
                                  "Creating sound 'yoink'", "Creating sound 'stone'", "Creating sound 'win'"});
    EXPECT_EQ(game.output().find("Error"), std::string::npos) << game.output();

    // A few frames in, the view has settled on the ground; the grass still
    // sways, the rest stays
    Frame start;
    ASSERT_TRUE(game.waitFor(
        [&] {
            start = game.grab();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return difference(start, game.grab()) < 25;
        },
        60000));
    Game::save(start, "game-start.png");
    expectScene(start);

    // Backwards, away from the pyramid, until the terrain ahead streams in:
    // 140 units, slow where the software renderer draws few frames
    game.key(XK_s, true);
    const bool streamed = game.waitForLine("Creating terrain tile", 300000);
    game.key(XK_s, false);
    ASSERT_TRUE(streamed) << "no tile streamed while walking\n" << game.output();
    const Frame walked = game.grab();
    Game::save(walked, "game-walked.png");
    expectScene(walked);
    EXPECT_GT(difference(start, walked), 10) << "the view did not change while walking";

    // A fresh world puts the player back at the start
    game.tap(XK_r);
    Frame restarted;
    ASSERT_TRUE(game.waitFor(
        [&] {
            restarted = game.grab();
            return difference(start, restarted) < difference(walked, restarted) / 2;
        },
        120000))
        << "the view did not return to the start";
    Game::save(restarted, "game-restarted.png");

    game.tap(XK_Escape);
    EXPECT_EQ(game.finish(), 0) << game.output();
}

TEST(GameProgramGL, StopsWithAMessageWhenItsDataIsMissing) {
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    const std::string data = std::string(OSTRANE_SOURCE_DIR) + "/data";
    struct Case {
        std::vector<std::string> present; // linked from the real data
        const char* message;
    } cases[] = {
        {{}, "Error: Cannot start the game without the compositor file 'compositor.xml'"},
        {{"compositor"}, "Error: Cannot start the game without the gui file 'data/gui.xml'"},
        {{"compositor", "gui.xml"}, "Error: Cannot start the game without the sound bank 'data/audio.xml'"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        std::string links = "mkdir -p '" + (folder / "data") + "'";
        for (const std::string& name : c.present)
            links += " && ln -s '" + data + "/" + name + "' '" + (folder / "data/") + name + "'";
        ASSERT_EQ(std::system(links.c_str()), 0);
        Game game;
        ASSERT_TRUE(game.start(folder.path().c_str()));
        const int code = game.finish();
        EXPECT_NE(code, 0) << c.message;
        EXPECT_NE(code, -1) << "still running without " << c.message;
        EXPECT_NE(game.output().find(c.message), std::string::npos) << game.output();
    }
}

} // namespace
#endif
