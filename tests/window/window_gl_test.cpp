/*
 * Tests the X11 window, its GL context and its error reports against a live X server. The
 * fixture's tests act on a game's window through a second connection, as another program would,
 * then pump the window until the recording state has logged the effect. Requests on that
 * connection must be flushed or synced before the window can hear of them. The later tests build
 * bare windows, start a server of their own or draw into a shared test window. Several expected
 * values rest on a 1280 x 1024 screen without a window manager.
 */
#include "output.h"
#include <gtest/gtest.h>
// gtest before the X11 headers: they define None.
#include "recorder.h"
#include "game/game.h"
#include "glerror.h"
#include "input.h"
#include "opengl.h"
#include "scene/framebuffer.h"
#include "gltest.h"
#include "xevents.h"
#include "xserver.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using Names = std::vector<std::string>;

namespace {

// A game with a real window on $DISPLAY and one recording state made current.
class GameWindowGL : public ::testing::Test {
protected:
    void SetUp() override {
        game = base::Game::create(320, 240, 32, false, 60);
        ASSERT_TRUE(game->isValid());
        window = static_cast<base::X11Window*>(base::Game::getWindow());
        // A second connection, so that what the tests read comes from the server and not from the
        // window's own fields.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(xevents::waitViewable(display, window->getHandle()));
        state = new RecordingState(log, "state");
        game->setState(state);
        game->getStateManager()->update();
    }
    // Runs also when an assertion in SetUp failed, so the display may still be null here.
    void TearDown() override {
        if (game) {
            game->getStateManager()->quit();
            game->getStateManager()->update();
        }
        delete game;
        if (display) XCloseDisplay(display);
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return xevents::pumpUntil(window, base::Game::getInput(), done);
    }
    // Searches the whole log, so an entry from an earlier step counts too. A test that waits for a
    // new event needs a text not logged before, such as a size not used yet.
    bool logged(const std::string& entry) const {
        for (const std::string& e : log.entries)
            if (e == entry) return true;
        return false;
    }

    Log log;
    base::Game* game = nullptr;
    base::X11Window* window = nullptr;
    Display* display = nullptr;
    RecordingState* state = nullptr;
};

TEST_F(GameWindowGL, OpensCentredWithCoreContextShowingTheClearColour) {
    // 1280 x 1024 desktop: (1280 - 320) / 2, (1024 - 240) / 2.
    EXPECT_EQ(xevents::rootPosition(display, window->getHandle()), Point(480, 392));
    EXPECT_EQ(window->getSize(), Point(320, 240));
    ASSERT_NE(window->getContext(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), (GLXContext)window->getContext());

    GLint major = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major, 4);
    // The profile comes as a bit mask, so the core bit is tested and not the whole value.
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);

    // The first frame shown is the clear colour (0, 0, 0.1).
    glReadBuffer(GL_BACK);
    unsigned char pixel[4] = {};
    // The middle of the 320 x 240 window.
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    // 0.1 * 255 is 25.5, which may be rounded to 25 or 26; the tolerance takes both.
    EXPECT_NEAR(pixel[2], 26, 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GameWindowGL, ResizeAndFocusReachTheComponents) {
    XResizeWindow(display, window->getHandle(), 300, 200);
    XFlush(display);
    ASSERT_TRUE(pumpUntil([&] { return logged("state.resized 300x200"); }));
    EXPECT_EQ(window->getSize(), Point(300, 200));
    EXPECT_EQ(base::Game::getWidth(), 300);

    // A move reports the same size: nobody is told.
    size_t before = log.entries.size();
    // The server reports a move with the same kind of event as a resize, so the window has to
    // compare sizes before it tells the states.
    XMoveWindow(display, window->getHandle(), 10, 10);
    XFlush(display);
    ASSERT_TRUE(pumpUntil([&] { return xevents::rootPosition(display, window->getHandle()) == Point(10, 10); }));
    // The position comes from the server, which may be ahead of the events already pumped. One
    // more pump takes in a move event that arrived late, before the entries are counted.
    window->pumpEvents(base::Game::getInput());
    EXPECT_EQ(log.entries.size(), before);

    // X refuses the focus to a window that is not viewable, which is why SetUp waits for that.
    XSetInputFocus(display, window->getHandle(), RevertToParent, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil([&] { return logged("state.focus in"); }));
    // PointerRoot takes the focus off the window without needing a second one to give it to.
    XSetInputFocus(display, PointerRoot, RevertToParent, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(pumpUntil([&] { return logged("state.focus out"); }));
    EXPECT_FALSE(window->isFocused());
}

TEST_F(GameWindowGL, OnlyTheDeleteRequestClosesAndLaterEventsStayQueued) {
    ::Window handle = window->getHandle();
    // This has the same message type as the delete request and differs only in its first data
    // item, so the window must look at that item before it closes.
    xevents::sendProtocol(display, handle, "WM_TAKE_FOCUS");
    xevents::sendProtocol(display, handle, "WM_DELETE_WINDOW");
    xevents::sendProtocol(display, handle, "WM_DELETE_WINDOW");
    XResizeWindow(display, handle, 310, 230);
    XSync(display, False);
    // Everything sent above has reached the window's queue after this round trip.
    XSync(window->getDisplay(), False);
    // The first call passes over WM_TAKE_FOCUS and returns at the first delete request. The second
    // stops at the next one, and only the third gets to the resize and returns 0 for an empty
    // queue.
    EXPECT_EQ(window->pumpEvents(base::Game::getInput()), base::Window::CLOSE_REQUEST);
    EXPECT_EQ(window->pumpEvents(base::Game::getInput()), base::Window::CLOSE_REQUEST);
    EXPECT_FALSE(logged("state.resized 310x230")) << "the resize waits behind the second close request";
    EXPECT_EQ(window->pumpEvents(base::Game::getInput()), 0);
    EXPECT_TRUE(logged("state.resized 310x230"));
}

TEST_F(GameWindowGL, DeleteRequestEndsRun) {
    struct Closer : base::GameStateComponent {
        Display* display;
        ::Window window;
        // A reference to the test's own counter, which can still be read after run() whatever has
        // become of the component.
        int& steps;
        Closer(Display* d, ::Window w, int& s) : GameStateComponent(0, 0), display(d), window(w), steps(s) {}
        void update() override {
            ++steps;
            // Sent from inside the running loop, so the loop has to pick it up in a later step.
            if (steps == 5) xevents::sendProtocol(display, window, "WM_DELETE_WINDOW");
            if (steps == 600) base::Game::quit(); // fail-safe: ten seconds
        }
        void draw() override {}
    };
    int steps = 0;
    // Waits in the queue when the loop starts. If it were taken for a close request, run() would
    // end before step 5 and the first check below would fail.
    xevents::sendProtocol(display, window->getHandle(), "WM_TAKE_FOCUS");
    state->addComponent(new Closer(display, window->getHandle(), steps));
    game->run();
    EXPECT_GE(steps, 5);
    EXPECT_LT(steps, 600) << "the delete request did not end the loop";
    EXPECT_FALSE(game->getStateManager()->isRunning());
}

TEST_F(GameWindowGL, ModeChangesWithoutWindowManagerKeepAValidWindow) {
    // No window manager: the fullscreen request goes unanswered, but leaving
    // and re-entering windowed mode must keep the size the window had.
    EXPECT_TRUE(window->setMode(base::Window::FULLSCREEN));
    EXPECT_TRUE(window->setMode(base::Window::WINDOWED));
    XSync(display, False);
    EXPECT_EQ(window->getSize(), Point(320, 240));
    EXPECT_TRUE(logged("state.resized 320x240"));
    EXPECT_TRUE(window->setMode(base::Window::BORDERLESS));
    // Checked without pumping: the window knows its new size as soon as setMode() returns.
    EXPECT_EQ(window->getSize(), Point(1280, 1024));
    EXPECT_TRUE(window->setMode(base::Window::WINDOWED));
    XSync(display, False);
    EXPECT_EQ(window->getSize(), Point(320, 240));
    // The server's view may lag behind getSize(), so this one is waited for.
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a;
        XGetWindowAttributes(display, window->getHandle(), &a);
        return a.width == 320 && a.height == 240;
    }));
    EXPECT_EQ(window->pumpEvents(base::Game::getInput()), 0) << "the connection is still alive";
}

TEST_F(GameWindowGL, CursorTypesAndSlotsOutsideTheTableAreSafe) {
    // 4 x 4 pixels of four bytes each.
    const unsigned char pixels[4 * 4 * 4] = {};
    window->setCustomCursor(12, pixels, 4, 4, 1, 1);
    window->setCustomCursor(40, pixels, 4, 4, 1, 1); // no such slot: ignored
    window->setCustomCursor(-1, pixels, 4, 4, 1, 1);
    // Mixes types inside and outside the table. getCursor() gives back the type as it was set,
    // even 1000 or -5, for which there is no cursor.
    for (int type : {0, 1, 5, 10, 11, 12, 20, 31, 32, 1000, -5}) {
        window->setCursor(type);
        EXPECT_EQ(window->getCursor(), type);
    }
    // Makes the server work through the cursor requests, so an error caused by one of them arrives
    // here and not in a later test.
    XSync(window->getDisplay(), False);
    EXPECT_EQ(window->pumpEvents(base::Game::getInput()), 0);
}

TEST(WindowGL, FullscreenWithoutVideoModesFallsBackToADesktopWindow) {
    ASSERT_EQ(base::Window::getVideoModes().size(), 1u) << "this test needs a server without XF86VidMode";
    base::X11Window window(640, 480, base::Window::FULLSCREEN);
    // Capturing starts before create(), which is the call that prints the message.
    OutputCapture capture;
    ASSERT_TRUE(window.create());
    std::string out = capture.text();
    EXPECT_NE(out.find("Video modes are not available"), std::string::npos) << out;
    // The window gives up the mode it was built with and reports the one it really uses.
    EXPECT_EQ(window.getMode(), base::Window::BORDERLESS);
    EXPECT_EQ(window.getSize(), base::Window::getDesktopSize());
    ASSERT_TRUE(window.makeCurrent());
    XWindowAttributes a;
    XGetWindowAttributes(window.getDisplay(), window.getHandle(), &a);
    EXPECT_EQ(a.width, 1280);
    EXPECT_EQ(a.height, 1024);
    // With this attribute set a window manager leaves the window alone, so the size holds with or
    // without one.
    EXPECT_TRUE(a.override_redirect);
    // Back to windowed mode at the size first asked for.
    EXPECT_TRUE(window.setMode(base::Window::WINDOWED));
    EXPECT_EQ(window.getSize(), Point(640, 480));
}

TEST(WindowGL, VSyncNeedsTheExtensionAndACurrentWindow) {
    base::X11Window window(64, 64);
    EXPECT_FALSE(window.setVSync(true)) << "not created";
    ASSERT_TRUE(window.create());
    Display* display = window.getDisplay();
    // Nothing current: there is no drawable whose interval could be set.
    glXMakeCurrent(display, 0, nullptr);
    EXPECT_FALSE(window.setVSync(true));
    XSync(display, False);

    ASSERT_TRUE(window.makeCurrent());
    // The spaces at both ends let the name be matched whole, also as first or last in the list.
    // Without them GLX_EXT_swap_control_tear alone would count as a match.
    const std::string extensions = std::string(" ") + glXQueryExtensionsString(display, DefaultScreen(display)) + " ";
    const bool listed = extensions.find(" GLX_EXT_swap_control ") != std::string::npos;
    EXPECT_EQ(window.setVSync(true), listed);
    if (listed) {
        // Starts at 0, so the check for 1 fails if the query writes nothing. The later check for 0
        // starts from that 1 in the same way.
        unsigned interval = 0;
        glXQueryDrawable(display, window.getHandle(), GLX_SWAP_INTERVAL_EXT, &interval);
        EXPECT_EQ(interval, 1u);
        EXPECT_TRUE(window.setVSync(false));
        glXQueryDrawable(display, window.getHandle(), GLX_SWAP_INTERVAL_EXT, &interval);
        EXPECT_EQ(interval, 0u);
    }
}

TEST(WindowGL, MissingDisplayFailsCleanly) {
    const char* saved = getenv("DISPLAY");
    // Copied, because setenv() may invalidate the text that getenv() returned.
    std::string display = saved ? saved : "";
    setenv("DISPLAY", ":4093", 1);
    base::X11Window window(64, 64);
    OutputCapture capture;
    EXPECT_FALSE(window.create());
    std::string out = capture.text();
    // Restored before the checks, so the tests that follow find their display whatever the outcome
    // here.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(out, "Cannot open X11 display\n");
    EXPECT_FALSE(window.isCreated());
    EXPECT_FALSE(window.makeCurrent());
    // Without a window there is nothing to pump, so even a null input is accepted.
    EXPECT_EQ(window.pumpEvents(nullptr), 0);
    EXPECT_FALSE(window.setMode(base::Window::BORDERLESS)) << "a window that is not created cannot change mode";
    // The call above returned false, yet the mode asked for is recorded.
    EXPECT_EQ(window.getMode(), base::Window::BORDERLESS);
}

// The top-level windows of the X server
std::vector<::Window> topLevelWindows(Display* display) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<::Window> windows;
    // A failed query gives an empty list. The ids are copied out because Xlib owns the array until
    // XFree.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        windows.assign(children, children + count);
        if (children) XFree(children);
    }
    return windows;
}

TEST(GameGL, ASecondGameInTheProcessClosesTheFirstOnesWindow) {
    // A server of its own: on a shared one, other programs' windows come
    // and go between the counts
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    base::Game* first = base::Game::create(320, 240, 32, false, 60);
    ASSERT_TRUE(first->isValid());
    XSync(display, False);
    // A window's number may come back with the next connection: count them
    const size_t withTheFirst = topLevelWindows(display).size();
    // No cleanup() between the two games: what becomes of the first window without it is the point
    // of the test. If it stayed open, the second count would be one higher than the first.
    delete first;
    base::Game* second = base::Game::create(320, 240, 32, false, 60);
    ASSERT_TRUE(second->isValid());
    XSync(display, False);
    const size_t withTheSecond = topLevelWindows(display).size();
    delete second;
    XCloseDisplay(display);
    // The window lives on this server: close it before the server goes
    base::Game::cleanup();
    EXPECT_EQ(withTheSecond, withTheFirst) << "top-level windows with the second game, against those with the first: "
                                              "the first game's window stays open beside the second's when nothing "
                                              "frees it";
}

} // namespace

namespace {

class SharedWindowGL : public gltest::GLTest {};

TEST_F(SharedWindowGL, DrawsIntoTheTestWindowAndReportsGLErrors) {
    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gltest::Pixel p = gltest::readPixel(10, 10);
    EXPECT_EQ(p.r, 255);
    EXPECT_NEAR(p.g, 128, 1);
    EXPECT_EQ(p.b, 0);

    // Shows that no error is pending, so the count of 1 below belongs to the bad bind alone.
    EXPECT_EQ(GL_CHECK_ERRORS(), 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0xdead); // never generated: a core context refuses it
    OutputCapture capture;
    // Holds the number of the very next line, which the message must name. Nothing may be put
    // between the two, not even a comment.
    int line = __LINE__ + 1;
    EXPECT_EQ(GL_CHECK_ERRORS(), 1);
    // Named from the source tree's root, wherever the clone lies
    EXPECT_EQ(capture.text(),
              "OpenGL Error Invalid Operation: tests/window/window_gl_test.cpp:" + std::to_string(line) + "\n");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // A check inside the engine, in a clone whose own path may hold a src/
    glBindBuffer(GL_ARRAY_BUFFER, 0xdead);
    OutputCapture engine;
    // Called only for the error check inside it; the result does not matter.
    base::FrameBuffer::screen->isComplete();
    const std::string out = engine.text(), prefix = "OpenGL Error Invalid Operation: src/scene/framebuffer.cpp:";
    EXPECT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
    // The first character after the prefix that is not a digit must be the last one of the output.
    // With "57\n" after the prefix it is found at prefix.size() + 2, which is out.size() - 1, so a
    // second message would fail.
    EXPECT_EQ(out.find_first_not_of("0123456789", prefix.size()), out.size() - 1) << out;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
