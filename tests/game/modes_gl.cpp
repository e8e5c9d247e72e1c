/*
 * Toggles a game window to fullscreen and back, once borderless and once not, under a real window
 * manager, and checks that size, place and mode come back as they were. The fixture starts Xvfb,
 * then openbox on that server, and opens a second connection, m_x, through which the test sees
 * what the server holds. The game's window and the states' log give the other side, and the two
 * must agree. Window manager requests are answered later, so the test pumps events until the
 * server shows the expected result.
 */
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "recorder.h"
#include "game/game.h"
#include "input.h"
#include "xevents.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A private X server with the openbox window manager, so that fullscreen and
// decoration requests are really carried out. DISPLAY points at it while the
// fixture lives.
class WindowManagerGL : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = getenv("DISPLAY");
        m_savedDisplay = saved ? saved : "";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_xvfb = fork();
        // Xvfb picks a free display number itself and writes it to the descriptor named after
        // -displayfd, so parallel runs don't collide.
        if (m_xvfb == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   (char*)nullptr);
            // If exec fails, _exit leaves without running the test process's exit handlers or
            // flushing its copied output buffers.
            _exit(127);
        }
        // With the parent's write end closed, a server that dies early makes the read return 0
        // instead of blocking forever.
        close(fds[1]);
        // Zeroed and read one byte short, so the text is always terminated: "99\n" becomes display
        // ":99".
        char number[16] = {};
        ssize_t n = read(fds[0], number, sizeof(number) - 1);
        close(fds[0]);
        ASSERT_GT(n, 0) << "Xvfb did not start";
        m_display = ":" + std::to_string(atoi(number));
        // Must come before openbox is forked and XOpenDisplay(nullptr) is called, as both find the
        // server through DISPLAY.
        setenv("DISPLAY", m_display.c_str(), 1);

        m_openbox = fork();
        if (m_openbox == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            _exit(127);
        }
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", False);
        bool ready = false;
        // A running window manager sets this property on the root window. It is polled for up to
        // 500 times 10 ms, about five seconds.
        for (int i = 0; i < 500 && !ready; ++i) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(m_x, DefaultRootWindow(m_x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data);
            ready = data && count == 1;
            if (data) XFree(data);
            if (!ready) usleep(10000);
        }
        ASSERT_TRUE(ready) << "openbox did not start";
    }

    // Runs even when an assertion in SetUp failed, so the connection and either process may be
    // absent.
    void TearDown() override {
        if (m_x) XCloseDisplay(m_x);
        // The game's window lives on this server: close it before the server goes.
        base::Game::cleanup();
        for (pid_t pid : {m_openbox, m_xvfb}) {
            // A pid of -1 means not started, and kill(-1) would signal every process the user may
            // reach.
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        setenv("DISPLAY", m_savedDisplay.c_str(), 1);
    }

    bool fullscreenState(::Window window) {
        Atom state = XInternAtom(m_x, "_NET_WM_STATE", False);
        Atom fullscreen = XInternAtom(m_x, "_NET_WM_STATE_FULLSCREEN", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_x, window, state, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data);
        bool found = false;
        // Xlib returns 32-bit format items as an array of longs, which is what Atom is, so the
        // cast also holds on 64-bit systems. Without the property data is null and the answer is
        // false.
        for (unsigned long i = 0; data && i < count; ++i) found = found || ((Atom*)data)[i] == fullscreen;
        if (data) XFree(data);
        return found;
    }

    Point serverSize(::Window window) {
        XWindowAttributes a;
        XGetWindowAttributes(m_x, window, &a);
        return Point(a.width, a.height);
    }

    Display* m_x = nullptr;
    std::string m_savedDisplay, m_display;
    pid_t m_xvfb = -1, m_openbox = -1;
};

TEST_F(WindowManagerGL, FullscreenTogglesSwitchAndRestoreTheWindow) {
    for (bool borderless : {true, false}) {
        SCOPED_TRACE(borderless ? "borderless" : "fullscreen");
        base::Game* game = base::Game::create(400, 300, 32, false, 60);
        ASSERT_TRUE(game->isValid());
        auto* window = static_cast<base::X11Window*>(base::Game::getWindow());
        ::Window handle = window->getHandle();
        Log log;
        game->setState(new RecordingState(log, "state"));
        game->getStateManager()->update();
        base::Input* input = base::Game::getInput();
        ASSERT_TRUE(xevents::waitViewable(m_x, handle));
        ASSERT_TRUE(xevents::pumpUntil(window, input, [&] { return serverSize(handle) == Point(400, 300); }));
        xevents::pumpUntil(
            window, input, [] { return false; }, 200); // let the manager settle
        // Read only after the settling time, since the restored window is compared with this
        // position.
        Point placed = xevents::rootPosition(m_x, handle);
        // Emptied so that entries found below can only come from the toggle.
        log.entries.clear();

        // The states hear of the new size at once (the window manager may
        // pass through other sizes on the way; the last word must be right).
        base::Game::toggleFullscreen(borderless);
        EXPECT_NE(window->getMode(), base::Window::WINDOWED);
        ASSERT_FALSE(log.entries.empty());
        // Before any event is pumped, borderless already reports the screen's size, while the
        // other mode still reports the 400x300 it was created with.
        EXPECT_EQ(log.entries.back(), borderless ? "state.resized 1280x1024" : "state.resized 400x300");
        ASSERT_TRUE(xevents::pumpUntil(window, input, [&] {
            return fullscreenState(handle) && serverSize(handle) == Point(1280, 1024) &&
                   window->getSize() == Point(1280, 1024);
        })) << "the window manager did not make the window fullscreen";
        EXPECT_EQ(log.entries.back(), "state.resized 1280x1024");

        base::Game::toggleFullscreen(borderless);
        EXPECT_EQ(window->getMode(), base::Window::WINDOWED);
        EXPECT_EQ(window->getSize(), Point(400, 300));
        EXPECT_EQ(log.entries.back(), "state.resized 400x300");
        ASSERT_TRUE(xevents::pumpUntil(window, input, [&] {
            return !fullscreenState(handle) && serverSize(handle) == Point(400, 300) &&
                   xevents::rootPosition(m_x, handle) == placed;
        })) << "the window did not return to its size and place";
        // Pumps on for a while, so that a late size event that undid the restore would show in the
        // checks below.
        xevents::pumpUntil(
            window, input, [] { return false; }, 200);
        EXPECT_EQ(log.entries.back(), "state.resized 400x300");
        EXPECT_EQ(window->getSize(), Point(400, 300));

        game->getStateManager()->quit();
        game->getStateManager()->update();
        delete game;
        base::Game::cleanup();
    }
}

} // namespace
