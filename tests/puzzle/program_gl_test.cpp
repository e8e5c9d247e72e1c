// The built game with its real data, driven from outside as a player would;
// its frames are kept as PNG files in the build folder.
#include "gameprogram.h"
#include "image.h"
#include "tempdir.h"
#include "xserver.h"

#include <X11/keysym.h>

#include <cmath>
#include <filesystem>
#include <map>

#ifdef OSTRANE_PROGRAM
namespace {

// Kept for a person to look at: the checks below only catch gross faults
// A drawn world rather than a cleared screen or a test pattern (see
// SceneLook): sky above, ground below, many colours and none of them covering
// half the frame. Unshadowed, a world shows fewer colours.
void expectScene(const Frame& f, size_t minColours = 600) {
    ASSERT_EQ(f.width, 1280);
    ASSERT_EQ(f.height, 1024);
    const SceneLook look(f);
    EXPECT_GT(look.colours, minColours) << "too few distinct colours";
    EXPECT_LT(look.largest, f.width * f.height / 2) << "one colour covers half the frame";
    EXPECT_GT(look.sky, 40) << "no sky at the top";
    EXPECT_GT(look.ground, look.groundSamples * 3 / 4) << "no ground at the bottom";
}

// For waiting on: the frame shows the world
std::function<bool(const Frame&)> showsWorld(size_t minColours = 600) {
    return [minColours](const Frame& f) { return SceneLook(f).isWorld(f, minColours); };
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
    GameProgram game;
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane\n" << game.output();
    // The bank is read on the first step: the world is built by then
    ASSERT_TRUE(game.waitForLine("Creating sound 'win'")) << game.output();
    expectInOrder(game.output(), {"Loading gui data/gui.xml", "Audio systems initialised", "Created audio object 0",
                                  "Creating sound 'yoink'", "Creating sound 'stone'", "Creating sound 'win'"});
    EXPECT_EQ(game.output().find("Error"), std::string::npos) << game.output();

    // A few frames in, the view has settled on the ground and the trees
    // around have grown in; the grass still sways, the rest stays: three
    // drawn frames in a row, each a few frames after the one before, agree.
    Frame start;
    const bool settled = game.waitForDrawn(start, showsWorld(), "the view to settle on the world", 3);
    save(start, "game-start.png");
    ASSERT_TRUE(settled) << "the view never settled on the world";
    expectScene(start);

    // Backwards, away from the pyramid, until the terrain ahead streams in:
    // 140 units, slow where the software renderer draws few frames
    game.key(XK_s, true);
    const bool streamed = game.waitForLine("Creating terrain tile");
    game.key(XK_s, false);
    ASSERT_TRUE(streamed) << "no tile streamed while walking\n" << game.output();
    Frame walked;
    const bool drawnWalked = game.waitForDrawn(walked, showsWorld(), "the world after the walk");
    save(walked, "game-walked.png");
    ASSERT_TRUE(drawnWalked) << "the world is not drawn after the walk";
    expectScene(walked);
    EXPECT_GT(start.difference(walked), 10) << "the view did not change while walking";

    // A fresh world puts the player back at the start
    game.tap(XK_r);
    Frame restarted;
    const bool back = game.waitForDrawn(
        restarted, [&](const Frame& f) { return showsWorld()(f) && start.difference(f) < walked.difference(f) / 2; },
        "the view back at the start");
    save(restarted, "game-restarted.png");
    ASSERT_TRUE(back) << "the view did not return to the start";

    game.tap(XK_Escape);
    EXPECT_EQ(game.finish(), 0) << game.output();
}

// A data folder in folder of links to the game's files, all but the
// compositors, the gui and the sound bank
bool linkDataWithoutStartFiles(const TempDir& folder) {
    const std::string data = std::string(OSTRANE_SOURCE_DIR) + "/data";
    const std::string links = "mkdir -p '" + (folder / "data") + "' && for f in '" + data +
                              "'/*; do case \"${f##*/}\" in compositor|gui.xml|audio.xml) ;; *) ln -s \"$f\" '" +
                              (folder / "data") + "'/ ;; esac; done";
    return TempDir::run(links) == 0;
}

TEST(GameProgramGL, RunsWithAMessageForEachMissingFile) {
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    TempDir folder;
    ASSERT_TRUE(linkDataWithoutStartFiles(folder));
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));
    ASSERT_TRUE(game.waitForLine("Loaded discs.bm")) << "the world was not built\n" << game.output();
    ASSERT_TRUE(game.connect()) << "no window\n" << game.output();
    for (const char* message : {
             "Warning: Cannot read the compositor file 'compositor.xml': the game runs without shadows",
             "Warning: Cannot read the gui file 'data/gui.xml': the game runs without its messages",
             "Warning: Cannot read the sound bank 'data/audio.xml': the game runs silent",
         })
        EXPECT_NE(game.output().find(message), std::string::npos) << message << "\n" << game.output();

    // Drawn through the default chain: the world is there, only unshadowed;
    // two drawn frames in a row agree
    Frame frame;
    const bool drawn = game.waitForDrawn(frame, showsWorld(300), "the world, unshadowed", 2);
    save(frame, "game-without-files.png");
    ASSERT_TRUE(drawn) << "the world was never drawn\n" << game.output();
    expectScene(frame, 300);

    game.tap(XK_Escape);
    EXPECT_EQ(game.finish(), 0) << game.output();
}

// Each file the game reads at start-up replaced by a folder of its name: the
// game says it cannot read it, as it does for a missing file, and runs on.
TEST(GameProgramGL, RunsWithAMessageForEachFolderInPlaceOfAFile) {
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* folder;
        const char* message;
    } cases[] = {
        {"data/compositor/compositor.xml",
         "Warning: Cannot read the compositor file 'compositor.xml': the game runs without shadows"},
        {"data/gui.xml", "Warning: Cannot read the gui file 'data/gui.xml': the game runs without its messages"},
        {"data/audio.xml", "Warning: Cannot read the sound bank 'data/audio.xml': the game runs silent"},
    };
    TempDir folder;
    ASSERT_TRUE(linkDataWithoutStartFiles(folder));
    for (const Case& c : cases) ASSERT_TRUE(std::filesystem::create_directories(folder / c.folder)) << c.folder;
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));
    ASSERT_TRUE(game.waitForLine("Loaded discs.bm")) << "the world was not built\n" << game.output();
    ASSERT_TRUE(game.connect()) << "no window\n" << game.output();
    for (const Case& c : cases)
        EXPECT_NE(game.output().find(c.message), std::string::npos) << c.message << "\n" << game.output();
    game.tap(XK_Escape);
    EXPECT_EQ(game.finish(), 0) << game.output();
}

} // namespace
#endif
