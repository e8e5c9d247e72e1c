/*
 * Takes a game's window into borderless and fullscreen mode and back on a private X server with
 * openbox, and checks that the game state, the window object and the server agree on its size. The
 * game has its own connection to the server and the test looks on through a second one, so a size
 * read there is the server's and not the window's own record. Waiting means pumping the window's
 * events, because the manager answers a request in its own time. The game and the test's
 * connection have to be closed before the server ends.
 */
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "recorder.h"
#include "game/game.h"
#include "input.h"
#include "xevents.h"
#include "xserver.h"

#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>

namespace {

// Fullscreen and decoration requests need a window manager to carry them
// out: these tests run on a private server with openbox.
class WindowManagerGL : public ::testing::Test {
protected:
    // The server is a member, so it runs and DISPLAY names it before this is called; opening the
    // default display therefore reaches the private server.
    void SetUp() override {
        ASSERT_TRUE(m_server.ok()) << "Xvfb with openbox did not start";
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
    }

    void TearDown() override {
        // The game's window lives on this server: close it before the server
        // goes, also when a failed check left the game running.
        m_game.reset();
        // After a full run the test has already done both steps itself, so cleanup() has to bear a
        // second call in a row.
        base::Game::cleanup();
        if (m_x) XCloseDisplay(m_x);
    }

    // Reads up to 16 atoms of the window's state list. Xlib hands 32-bit items back as longs,
    // hence the cast to Atom. A window without the property gives a count of 0 and so false.
    bool fullscreenState(::Window window) {
        Atom state = XInternAtom(m_x, "_NET_WM_STATE", False);
        Atom fullscreen = XInternAtom(m_x, "_NET_WM_STATE_FULLSCREEN", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_x, window, state, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data);
        bool found = false;
        for (unsigned long i = 0; data && i < count; ++i) found = found || ((Atom*)data)[i] == fullscreen;
        if (data) XFree(data);
        return found;
    }

    // What the server and its manager say of a window that does not show
    std::string whyNotShown(::Window window, const base::X11Window* game) {
        std::string why = "the game's window " + std::to_string(window) + " on the game's display " +
                          (game->getDisplay() ? DisplayString(game->getDisplay()) : "none") +
                          ", the test's display " + DisplayString(m_x) + ": ";
        // Asking about an unknown window raises an X error, which by default ends the process. The
        // first sync leaves older errors to the previous handler, the second brings in those of
        // the query while the quiet handler is still set.
        XSync(m_x, False);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes a = {};
        const bool known = XGetWindowAttributes(m_x, window, &a);
        XSync(m_x, False);
        XSetErrorHandler(previous);
        if (!known)
            why += "not known to the test's server";
        else
            why += std::string("map state ") +
                   (a.map_state == IsViewable ? "viewable" : a.map_state == IsUnviewable ? "unviewable" : "unmapped");
        const pid_t manager = m_server.windowManagerPid();
        // Signal 0 only tests that the pid exists, which a child that ended unreaped still passes.
        // waitpid with WNOHANG returns 0 only while the child runs.
        why += manager > 0 && kill(manager, 0) == 0 && waitpid(manager, nullptr, WNOHANG) == 0
                   ? "; the window manager runs"
                   : "; the window manager has ended";
        return why;
    }

    Point serverSize(::Window window) {
        XWindowAttributes a;
        XGetWindowAttributes(m_x, window, &a);
        return Point(a.width, a.height);
    }

    // Declared first, so it is destroyed last, after the connection and the game.
    xserver::PrivateServer m_server{true};
    Display* m_x = nullptr;
    std::unique_ptr<base::Game> m_game;
};

TEST_F(WindowManagerGL, FullscreenTogglesSwitchAndRestoreTheWindow) {
    for (bool borderless : {true, false}) {
        SCOPED_TRACE(borderless ? "borderless" : "fullscreen");
        // Each round starts with a new game, so the second mode inherits nothing from the first.
        m_game.reset(base::Game::create(400, 300, 32, false, 60));
        base::Game* game = m_game.get();
        ASSERT_TRUE(game->isValid());
        auto* window = static_cast<base::X11Window*>(base::Game::getWindow());
        ::Window handle = window->getHandle();
        Log log;
        game->setState(new RecordingState(log, "state"));
        game->getStateManager()->update();
        base::Input* input = base::Game::getInput();
        ASSERT_TRUE(xevents::waitViewable(m_x, handle)) << whyNotShown(handle, window);
        ASSERT_TRUE(xevents::pumpUntil(window, input, [&] { return serverSize(handle) == Point(400, 300); }));
        // The condition never holds, so this pumps for the full 200 ms and its false result is
        // ignored.
        xevents::pumpUntil(
            window, input, [] { return false; }, 200); // let the manager settle
        // Read only after the manager has settled: a place taken earlier could differ from the one
        // the window returns to.
        Point placed = xevents::rootPosition(m_x, handle);
        log.entries.clear();

        // The states hear of the new size at once (the window manager may
        // pass through other sizes on the way; the last word must be right).
        base::Game::toggleFullscreen(borderless);
        EXPECT_NE(window->getMode(), base::Window::WINDOWED);
        ASSERT_FALSE(log.entries.empty());
        // Borderless takes the 1280x1024 of the screen at once. Fullscreen first reports the
        // 400x300 asked for and comes to the screen's size only when the manager has acted, which
        // the wait below covers.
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
        // Pumps on for a while so that a late size event from the switch would still show up in
        // the log or in getSize().
        xevents::pumpUntil(
            window, input, [] { return false; }, 200);
        EXPECT_EQ(log.entries.back(), "state.resized 400x300");
        EXPECT_EQ(window->getSize(), Point(400, 300));

        game->getStateManager()->quit();
        game->getStateManager()->update();
        m_game.reset();
        base::Game::cleanup();
    }
}

} // namespace
