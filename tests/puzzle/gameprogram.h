#pragma once
// The built game with its real data, driven from outside as a player would:
// XTest keys and mouse into its window, its printed lines read through a
// pipe, its frames read back from the X server.
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "children.h"
#include "image.h"
#include "program.h"
#include "xevents.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// XInput's COUNT, which no test uses, would turn enumerators of that name after it into 0
#undef COUNT

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

#ifdef OSTRANE_PROGRAM

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // The count of frames the game had shown when this one was grabbed
    int64_t shown = -1;
    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
    // The mean difference of the channels of every pixel, 0 to 255
    double difference(const Frame& other) const {
        if (rgb.size() != other.rgb.size() || rgb.empty()) return 255;
        double sum = 0;
        for (size_t i = 0; i < rgb.size(); ++i) sum += std::abs(int(rgb[i]) - int(other.rgb[i]));
        return sum / double(rgb.size());
    }
};

// Keeps a frame as a PNG beside the tests, for a person to look at
inline void save(const Frame& f, const std::string& name) {
    auto* pixels = new unsigned char[f.rgb.size()]; // the image owns it
    memcpy(pixels, f.rgb.data(), f.rgb.size());
    base::Image image(base::Image::RGB8, f.width, f.height, pixels);
    image.savePNG((std::string(OSTRANE_SCREENSHOTS) + "/" + name).c_str());
}

// What a frame of the world shows at a glance
struct SceneLook {
    size_t colours = 0; // distinct colours at six bits a channel
    int largest = 0;    // pixels of the commonest of them
    int sky = 0;        // samples of sky in the top band (blue above red)
    int ground = 0;     // samples of ground in the bottom band (blue the weakest)
    int groundSamples = 0;

    explicit SceneLook(const Frame& f) {
        // A count for each of the 2^18 colours: a table, not a map, as the
        // tests look at hundreds of frames of a million pixels each
        std::vector<int> counts(size_t(1) << 18);
        for (size_t i = 0; i < f.rgb.size(); i += 3)
            ++counts[(f.rgb[i] >> 2) << 12 | (f.rgb[i + 1] >> 2) << 6 | (f.rgb[i + 2] >> 2)];
        for (const int n : counts) {
            colours += n > 0;
            largest = std::max(largest, n);
        }
        for (int x = 0; x + 8 <= f.width; x += 8) {
            for (int y = 0; y < 120 && y < f.height; y += 8) {
                const uint8_t* p = f.at(x, y);
                sky += p[2] > p[0] + 20 && p[2] > 90;
            }
            for (int y = std::max(0, f.height - 200); y < f.height; y += 8) {
                const uint8_t* p = f.at(x, y);
                ground += p[2] < p[1] && p[2] < p[0] + 40;
                ++groundSamples;
            }
        }
    }
    // A drawn world rather than a cleared screen or a test pattern: many
    // colours (shaded flat colours give a few hundred; unshadowed, a world
    // shows fewer), none of them covering half the frame, some sky at the
    // top and ground across most of the bottom
    bool isWorld(const Frame& f, size_t minColours) const {
        return colours > minColours && largest < f.width * f.height / 2 && sky > 40 && ground > groundSamples * 3 / 4;
    }
};

// The game running on the current DISPLAY, with its output collected
class GameProgram {
public:
    static constexpr int WIDTH = 1280, HEIGHT = 1024;
    // The status of a program that a sanitizer stopped (a report or a leak)
    static constexpr int SANITIZER_EXIT = 66;
    // One step of the game's loop, at sixty a second, in microseconds
    static constexpr int64_t STEP_US = 1000000 / 60;
    // The microseconds the game's clock moves at each frame it shows unless
    // a test asks for other: fifteen steps, a quarter of a second, the
    // longest time the cameras take in one step. The game's own loop lets
    // the time of a slow frame go to its components whole, and the software
    // renderer, on a busy machine, draws the world that slowly: what takes
    // the game time (a walk, a fade) takes no more frames than it did then.
    static constexpr int64_t FRAME_US = 15 * STEP_US;

    GameProgram() = default;
    GameProgram(const GameProgram&) = delete;
    GameProgram& operator=(const GameProgram&) = delete;
    ~GameProgram() {
        if (m_x) XCloseDisplay(m_x);
        if (m_counts) munmap(m_counts, COUNTS_SIZE);
        if (!m_countsPath.empty()) unlink(m_countsPath.c_str());
        // Still running: the test stopped early and has no more use for it
        if (running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out[0] >= 0) ::close(m_out[0]);
    }

    // folder: the working directory, where "data/..." is looked up.
    // variables: "NAME=value" set for the program on top of ours. Sound goes
    // to the null device and leaks are checked unless a variable says else.
    // The game seeds rand() with seed in place of the clock (through a small
    // library preloaded into it), counts for frames(), worlds() and texts(),
    // and takes a clock that moves FRAME_US at each frame it shows (or what
    // OSTRANE_TEST_FRAME_US in variables says), so that what moves with time
    // shows the same in the same frame on every run; holdAfter() and
    // advance() hold it between frames.
    bool start(const char* folder = nullptr, const std::vector<std::string>& variables = {}, unsigned seed = 1) {
        if (pipe(m_out) != 0) return false;
        fcntl(m_out[0], F_SETFL, O_NONBLOCK);
        if (!makeCounts()) return false;
        const char* preload = getenv("LD_PRELOAD");
        std::vector<std::string> env = {"ALSOFT_DRIVERS=null", "OSTRANE_TEST_SEED=" + std::to_string(seed),
                                        "OSTRANE_TEST_COUNTS=" + m_countsPath,
                                        "OSTRANE_TEST_FRAME_US=" + std::to_string(FRAME_US),
                                        std::string("LD_PRELOAD=") + OSTRANE_PROGRAM_SHIM +
                                            (preload && *preload ? std::string(":") + preload : "")};
        const char* asan = getenv("ASAN_OPTIONS");
        const char* ubsan = getenv("UBSAN_OPTIONS");
        const std::string exit = ":exitcode=" + std::to_string(SANITIZER_EXIT);
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=1" + exit);
        env.push_back(std::string("UBSAN_OPTIONS=") + (ubsan ? ubsan : "") + exit);
        for (const std::string& v : variables) set(env, v);
        for (char** e = environ; *e; ++e)
            if (!find(env, *e)) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);

        children::Options options;
        options.output = m_out[1];
        options.close = m_out[0];
        options.folder = folder;
        const char* argv[] = {OSTRANE_PROGRAM, nullptr};
        m_pid = children::start(OSTRANE_PROGRAM, argv, envp.data(), options);
        ::close(m_out[1]);
        return m_pid > 0;
    }

    pid_t pid() const { return m_pid; }

    // Everything printed so far
    const std::string& output() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_out[0], buffer, sizeof buffer)) > 0) m_text.append(buffer, n);
        return m_text;
    }
    // Waits until done() holds, however long a busy machine takes, and gives
    // up only when it can no longer come: when the game has ended (done() is
    // asked once more then, for the last lines it printed). Says why it gave
    // up, and once a minute what it still waits for, so that a test that
    // ctest stops at its timeout shows where it stood.
    bool waitFor(const std::function<bool()>& done, const std::string& what) {
        bool held = false;
        keepWaiting(
            [&] {
                // Read all along: a game that prints on every frame would
                // otherwise stop on a full pipe, and the wait would never end
                output();
                const bool alive = running();
                held = done();
                return held || !alive;
            },
            what);
        if (!held) printf("[ waiting  ] %s, waiting for %s\n", ended().c_str(), what.c_str());
        fflush(stdout);
        return held;
    }
    // The line was printed; false when the game ended first
    bool waitForLine(const std::string& text) {
        return waitFor([&] { return output().find(text) != std::string::npos; }, "the line \"" + text + "\"");
    }
    bool running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
        m_status = status;
        m_pid = -1;
        return false;
    }

    // Finds the game's window and waits until it is shown; false when the
    // game ended first
    bool connect() {
        std::string info;
        if (!waitFor([&] { return !(info = program::lookForWindow()).empty(); }, "a window titled Ostrane"))
            return false;
        m_window = program::windowId(info);
        m_x = XOpenDisplay(nullptr);
        if (!m_x) {
            printf("[ waiting  ] no connection to the X server %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
            return false;
        }
        const auto shown = [&] {
            XWindowAttributes a;
            return running() && XGetWindowAttributes(m_x, m_window, &a) && a.map_state == IsViewable;
        };
        if (!waitFor(shown, "the window titled Ostrane to be shown")) return false;
        // Keys go to the window under the pointer without a window manager
        m_origin = xevents::rootPosition(m_x, m_window);
        move(WIDTH / 2, HEIGHT / 2);
        XSetInputFocus(m_x, m_window, RevertToParent, CurrentTime);
        XSync(m_x, False);
        return true;
    }
    Display* display() const { return m_x; }
    ::Window window() const { return m_window; }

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
    // Window coordinates
    void move(int x, int y) {
        // F11 may have moved the window
        m_origin = xevents::rootPosition(m_x, m_window);
        XTestFakeMotionEvent(m_x, DefaultScreen(m_x), m_origin.x + x, m_origin.y + y, CurrentTime);
        XSync(m_x, False);
    }
    // 1 left, 2 middle, 3 right, 4 and 5 the wheel
    void button(unsigned button, bool down) {
        XTestFakeButtonEvent(m_x, button, down, CurrentTime);
        XSync(m_x, False);
    }
    // Asks the window to close, as a window manager's close button does
    void close() { xevents::sendProtocol(m_x, m_window, "WM_DELETE_WINDOW"); }

    // Frames the game has shown so far: buffer swaps it has made
    int64_t frames() const { return m_counts ? __atomic_load_n(&m_counts[SWAPS], __ATOMIC_SEQ_CST) : -1; }
    // Worlds the game has built so far, the first one and each restart's:
    // each seeds rand() once
    int64_t worlds() const { return m_counts ? __atomic_load_n(&m_counts[SEEDS], __ATOMIC_SEQ_CST) : -1; }
    // Texts the gui has handed its renderer at a point with a font, one for
    // each line a label draws; -1 when the game's renderer was not found
    int64_t texts() const { return m_counts ? __atomic_load_n(&m_counts[TEXTS], __ATOMIC_SEQ_CST) : -1; }

    // The game shows frames up to `frame` and then waits until it is let go
    // further (0: it runs freely). May be given before start(), to hold the
    // game from its first frame.
    void holdAfter(int64_t frame) {
        m_limit = frame;
        if (m_counts) __atomic_store_n(&m_counts[LIMIT], frame, __ATOMIC_SEQ_CST);
    }
    // The frame the game last waited after
    int64_t held() const { return m_counts ? __atomic_load_n(&m_counts[HELD], __ATOMIC_SEQ_CST) : -1; }
    // Lets the game show `count` frames more than the one it waits after (or,
    // running freely, than it has shown) and waits until it waits again, with
    // the last of them on the screen; false when the game ended first
    bool advance(int64_t count = 1) {
        const int64_t target = (m_limit > 0 ? held() : frames()) + count;
        holdAfter(target);
        program::Reminder remind("frame " + std::to_string(target));
        for (;;) {
            output();
            const bool alive = running();
            if (held() >= target) return true;
            if (!alive) {
                printf("[ waiting  ] %s, waiting for frame %lld\n", ended().c_str(), (long long)target);
                fflush(stdout);
                return false;
            }
            remind();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The game's clock moves `microseconds` further at the next frame than
    // the frame's own step: for a phase of what moves with time that the
    // frames held would take long to reach
    void moveClock(int64_t microseconds) {
        if (m_counts) __atomic_store_n(&m_counts[MOVE_BY], microseconds, __ATOMIC_SEQ_CST);
    }

    Frame grab() {
        Frame f;
        f.shown = frames();
        XImage* image = XGetImage(m_x, m_window, 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
        if (!image) return f;
        f.width = image->width;
        f.height = image->height;
        f.rgb.resize(size_t(f.width) * f.height * 3);
        // The server's usual layout (32-bit pixels, red in the third byte of
        // four) is read straight from the image; any other through Xlib
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                            image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff;
        for (int y = 0; y < f.height; ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(image->data) + size_t(y) * image->bytes_per_line;
            uint8_t* d = f.rgb.data() + size_t(y) * f.width * 3;
            for (int x = 0; x < f.width; ++x, d += 3) {
                if (direct) {
                    d[0] = row[4 * x + 2], d[1] = row[4 * x + 1], d[2] = row[4 * x];
                } else {
                    const unsigned long p = XGetPixel(image, x, y);
                    d[0] = (p >> 16) & 255, d[1] = (p >> 8) & 255, d[2] = p & 255;
                }
            }
        }
        XDestroyImage(image);
        return f;
    }

    // Waits for a frame the game has drawn that shows what the test looks
    // for: frames grabbed until `shows` holds for `settle` of them in a row,
    // each grabbed after the game drew two frames more than for the one
    // before (so that none is the same frame seen twice, nor the clear colour
    // before the first), differing from each other by less than `tolerance`;
    // false when the game ended first. last is the last frame grabbed, what
    // says what the frame shows, for the messages of a wait that lasts.
    // With `within` above 0 the wait also ends, with false, once the game has
    // drawn that many frames since it began without showing it: for what an
    // event shows in the frames that follow it, such as a click's effect, so
    // that an event the game did not take fails the test at once rather than
    // holding it until the suite's timeout.
    bool waitForDrawn(Frame& last, const std::function<bool(const Frame&)>& shows, const std::string& what,
                      int settle = 1, double tolerance = 25, int64_t within = 0) {
        std::vector<Frame> run;
        const int64_t first = frames();
        bool gaveUp = false;
        const bool drawn = waitFor(
            [&] {
                // Its window goes with it
                if (!running()) return false;
                const int64_t before = run.empty() ? -1 : run.back().shown;
                if (before >= 0 && frames() < before + 2) return false;
                last = grab();
                if (last.shown < 2 || !shows(last)) {
                    run.clear();
                    gaveUp = within > 0 && last.shown >= first + within;
                    return gaveUp;
                }
                if (!run.empty() && run.back().difference(last) >= tolerance) run.clear();
                run.push_back(last);
                return int(run.size()) >= settle;
            },
            what);
        if (gaveUp) {
            printf("[ waiting  ] %lld frames drawn without %s\n", (long long)within, what.c_str());
            fflush(stdout);
        }
        return drawn && !gaveUp;
    }

    // Forgets the X connection without a word to the server: for tests that
    // take the server away under the program
    void dropDisplay() { m_x = nullptr; }

    // The exit code once the program ends (128 for a signal; -1 when it was
    // never started), however long it takes to end
    int finish() {
        // A game held between frames would never get to its end
        holdAfter(0);
        keepWaiting(
            [&] {
                output();
                return !running();
            },
            "the game to end");
        output();
        return m_status < 0 ? -1 : WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128;
    }

    // How the game ended, for messages
    std::string ended() const {
        if (m_pid > 0) return "the game still runs";
        if (m_status < 0) return "the game never started";
        if (WIFSIGNALED(m_status)) return "the game ended by signal " + std::to_string(WTERMSIG(m_status));
        return "the game ended with status " + std::to_string(WEXITSTATUS(m_status));
    }

private:
    // Asks step() every 20 ms until it says the wait is over, saying once a
    // minute what is still waited for
    static void keepWaiting(const std::function<bool()>& step, const std::string& what) {
        program::Reminder remind(what);
        while (!step()) {
            remind();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // A file shared with the game, where the preloaded library counts its
    // frames, its worlds and its texts, and where the test holds it and
    // moves its clock
    enum { SWAPS, SEEDS, TEXTS, LIMIT, MOVE_BY, HELD, COUNTS };
    static constexpr size_t COUNTS_SIZE = COUNTS * sizeof(int64_t);
    bool makeCounts() {
        char path[] = "/tmp/ostrane-counts-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return false;
        m_countsPath = path;
        void* mapped = MAP_FAILED;
        if (ftruncate(fd, COUNTS_SIZE) == 0)
            mapped = mmap(nullptr, COUNTS_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED) return false;
        m_counts = static_cast<int64_t*>(mapped);
        m_counts[LIMIT] = m_limit;
        return true;
    }

    static bool find(const std::vector<std::string>& env, const std::string& variable) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        for (const std::string& v : env)
            if (v.compare(0, name.size(), name) == 0) return true;
        return false;
    }
    static void set(std::vector<std::string>& env, const std::string& variable) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        for (std::string& v : env)
            if (v.compare(0, name.size(), name) == 0) {
                v = variable;
                return;
            }
        env.push_back(variable);
    }

    pid_t m_pid = -1;
    int m_status = -1;
    int m_out[2] = {-1, -1};
    std::string m_text;
    Display* m_x = nullptr;
    ::Window m_window = 0;
    Point m_origin;
    std::string m_countsPath;
    int64_t* m_counts = nullptr;
    int64_t m_limit = 0;
};

#endif
