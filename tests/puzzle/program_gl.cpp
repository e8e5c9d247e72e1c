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
void save(const Frame& f, const char* name) {
    auto* pixels = new unsigned char[f.rgb.size()];
    memcpy(pixels, f.rgb.data(), f.rgb.size());
    base::Image image(base::Image::RGB8, f.width, f.height, pixels);
    image.savePNG((std::string(OSTRANE_SCREENSHOTS) + "/" + name).c_str());
}

// A drawn world rather than a cleared screen or a test pattern: sky above,
// ground below, many colours and none of them covering half the frame.
// Unshadowed, a world shows fewer colours.
void expectScene(const Frame& f, size_t minColours = 600) {
    ASSERT_EQ(f.width, 1280);
    ASSERT_EQ(f.height, 1024);
    std::map<int, int> counts;
    for (size_t i = 0; i < f.rgb.size(); i += 3)
        ++counts[(f.rgb[i] >> 2) << 12 | (f.rgb[i + 1] >> 2) << 6 | (f.rgb[i + 2] >> 2)];
    int largest = 0;
    for (const auto& c : counts) largest = std::max(largest, c.second);
    // Six bits a channel: shaded flat colours give a few hundred
    EXPECT_GT(counts.size(), minColours) << "too few distinct colours";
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
    GameProgram game;
    ASSERT_TRUE(game.start());
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane";
    // The bank is read on the first step: the world is built by then
    ASSERT_TRUE(game.waitForLine("Creating sound 'win'", 60000)) << game.output();
    expectInOrder(game.output(), {"Loading gui data/gui.xml", "Audio systems initialised", "Created audio object 0",
                                  "Creating sound 'yoink'", "Creating sound 'stone'", "Creating sound 'win'"});
    EXPECT_EQ(game.output().find("Error"), std::string::npos) << game.output();

    // A few frames in, the view has settled on the ground and the trees
    // around have grown in; the grass still sways, the rest stays. Steady
    // over two seconds: a slow (sanitized) build may draw one frame in one.
    Frame start;
    ASSERT_TRUE(game.waitFor(
        [&] {
            start = game.grab();
            for (int i = 0; i < 2; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (difference(start, game.grab()) >= 25) return false;
            }
            return true;
        },
        120000));
    save(start, "game-start.png");
    expectScene(start);

    // Backwards, away from the pyramid, until the terrain ahead streams in:
    // 140 units, slow where the software renderer draws few frames
    game.key(XK_s, true);
    const bool streamed = game.waitForLine("Creating terrain tile", 300000);
    game.key(XK_s, false);
    ASSERT_TRUE(streamed) << "no tile streamed while walking\n" << game.output();
    const Frame walked = game.grab();
    save(walked, "game-walked.png");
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
    save(restarted, "game-restarted.png");

    game.tap(XK_Escape);
    EXPECT_EQ(game.finish(), 0) << game.output();
}

TEST(GameProgramGL, RunsWithAMessageForEachMissingFile) {
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    // Everything but the compositors, the gui and the sound bank
    const std::string data = std::string(OSTRANE_SOURCE_DIR) + "/data";
    TempDir folder;
    const std::string links = "mkdir -p '" + (folder / "data") + "' && for f in '" + data +
                              "'/*; do case \"${f##*/}\" in compositor|gui.xml|audio.xml) ;; *) ln -s \"$f\" '" +
                              (folder / "data") + "'/ ;; esac; done";
    ASSERT_EQ(std::system(links.c_str()), 0);
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));
    ASSERT_TRUE(game.waitForLineOrExit("Loaded discs.bm", 60000)) << "the world was not built\n" << game.output();
    ASSERT_TRUE(game.connect()) << "no window\n" << game.output();
    for (const char* message : {
             "Warning: Cannot read the compositor file 'compositor.xml': the game runs without shadows",
             "Warning: Cannot read the gui file 'data/gui.xml': the game runs without its messages",
             "Warning: Cannot read the sound bank 'data/audio.xml': the game runs silent",
         })
        EXPECT_NE(game.output().find(message), std::string::npos) << message << "\n" << game.output();

    // Drawn through the default chain: the world is there, only unshadowed
    Frame frame;
    ASSERT_TRUE(game.waitFor(
        [&] {
            frame = game.grab();
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            return difference(frame, game.grab()) < 25;
        },
        120000));
    save(frame, "game-without-files.png");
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
    const std::string data = std::string(OSTRANE_SOURCE_DIR) + "/data";
    TempDir folder;
    const std::string links = "mkdir -p '" + (folder / "data") + "' && for f in '" + data +
                              "'/*; do case \"${f##*/}\" in compositor|gui.xml|audio.xml) ;; *) ln -s \"$f\" '" +
                              (folder / "data") + "'/ ;; esac; done";
    ASSERT_EQ(std::system(links.c_str()), 0);
    for (const Case& c : cases) ASSERT_TRUE(std::filesystem::create_directories(folder / c.folder)) << c.folder;
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));
    ASSERT_TRUE(game.waitForLineOrExit("Loaded discs.bm", SANITIZED ? 180000 : 60000)) << "the world was not built\n"
                                                                                       << game.output();
    ASSERT_TRUE(game.connect()) << "no window\n" << game.output();
    for (const Case& c : cases)
        EXPECT_NE(game.output().find(c.message), std::string::npos) << c.message << "\n" << game.output();
    game.tap(XK_Escape);
    EXPECT_EQ(game.finish(), 0) << game.output();
}

} // namespace
#endif
