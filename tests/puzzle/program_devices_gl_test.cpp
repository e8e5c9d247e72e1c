// The whole game at its edges: quitting in each way a player can, and the
// devices it needs failing under it. Under the sanitizers a leak at exit
// makes the exit status non-zero, so a status of 0 also means a clean exit.
// (No display and no OpenGL 4.0 at start are covered with the window's own
// program tests.)
#include "gameprogram.h"
#include "output.h"
#include "xserver.h"

#include <X11/keysym.h>

#ifdef OSTRANE_PROGRAM
namespace {

// The bank is read on the first step: the world is built by then
const char* const WORLD_BUILT = "Creating sound 'win'";

TEST(GameProgramGL, QuitsCleanlyOnEscapeAndOnTheCloseButton) {
    struct Case {
        const char* name;
        bool waitForWorld; // false: the request comes before the first step
        bool escape;       // else the window's close button
    } cases[] = {
        {"escape", true, true},
        {"close button", true, false},
        {"close button while starting", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xserver::PrivateServer server(false);
        ASSERT_TRUE(server.ok());
        GameProgram game;
        ASSERT_TRUE(game.start());
        ASSERT_TRUE(game.connect()) << "no window titled Ostrane";
        if (c.waitForWorld) { ASSERT_TRUE(game.waitForLine(WORLD_BUILT)) << game.output(); }
        if (c.escape)
            game.tap(XK_Escape);
        else
            game.close();
        EXPECT_EQ(game.finish(), 0) << game.output();
        // The sound device is left open for the end of the process to close
        EXPECT_EQ(game.output().find("Audio systems shut down"), std::string::npos) << game.output();
    }
}

TEST(GameProgramGL, RunsSilentWithOneMessageWithoutASoundDevice) {
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    // No backend of that name: the library finds no device at all
    ASSERT_TRUE(game.start(nullptr, {"ALSOFT_DRIVERS=none"}));
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane";
    ASSERT_TRUE(game.waitForLine(WORLD_BUILT)) << game.output();
    ASSERT_TRUE(game.waitForLine("Load data/sounds/win.wav")) << game.output();
    // Walking and clicking play sounds
    game.key(XK_w, true);
    game.button(1, true);
    game.button(1, false);
    game.key(XK_w, false);
    game.tap(XK_Escape);
    EXPECT_EQ(game.finish(), 0) << game.output();
    EXPECT_EQ(occurrences(game.output(), "Failed to open audio device"), 1u) << game.output();
    EXPECT_EQ(occurrences(game.output(), "Error"), 0u) << game.output();
}

TEST(GameProgramGL, EndsWithAMessageWhenTheXServerGoes) {
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane";
    ASSERT_TRUE(game.waitForLine(WORLD_BUILT)) << game.output();
    // Our own connection dies with the server
    XCloseDisplay(game.display());
    game.dropDisplay();
    server.killServer();
    const int code = game.finish();
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 128) << "ended by a signal";
    EXPECT_NE(game.output().find("Error: Lost the connection to the X server"), std::string::npos) << game.output();
}

} // namespace
#endif
