// The game started on a compositor file whose sun's map is a fraction of the
// window too small to come to one pixel. The map is made one pixel on a
// side, one line names the buffer, its compositor and its file, at the start
// and through resizes of the window, and the ground that the shipped data
// shows lit is drawn lit: no frame fails, none is drawn all in shadow.
#include "datafolder.h"
#include "image.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#ifdef OSTRANE_PROGRAM
namespace {

const char* const COMPOSITOR_FILE = "compositor/compositor.xml";

// Kept for a person to look at
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// The output for a failure message: lines of GL errors, thousands when a
// frame fails, are counted rather than shown
std::string shown(const std::string& text) {
    std::string kept, first;
    int errors = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("OpenGL Error") == std::string::npos) {
            kept += line + "\n";
        } else if (errors++ == 0) {
            first = line;
        }
    }
    if (errors) kept += "... and " + std::to_string(errors) + " lines of OpenGL errors, the first: " + first + "\n";
    return kept;
}

// How a run of the game went
struct Played {
    bool drawn = false; // a settled frame of the world came
    bool resized = true;
    Frame frame;
    int code = -1;
    std::string output;
};

// Frames the game may draw while a test waits for something it should show
// in a few: a wait gives up only after so many, however long they take
constexpr int64_t FRAMES = 600;

// Waits until done holds, the game ends, or it has drawn FRAMES frames more
// without done holding. What the game prints is read all along: a game that
// prints every frame would otherwise stop on a full pipe.
bool waitWhileDrawing(GameProgram& game, const std::function<bool()>& done) {
    const int64_t from = game.frames();
    bool held = false;
    game.waitFor(
        [&] {
            game.output();
            held = done();
            return held || game.frames() > from + FRAMES;
        },
        "a change the game should show within a few frames");
    return held;
}

// Waits for a settled frame of the world, however slowly the machine draws
bool waitForWorld(GameProgram& game, Frame& frame) {
    const auto world = [&](const Frame& f) {
        game.output();
        return SceneLook(f).isWorld(f, 600);
    };
    return game.waitForDrawn(frame, world, "a settled frame of the world", 3);
}

// The game on a data folder whose compositor file holds compositor, and the
// world as it draws it. With resize, once the world is drawn, the window is
// made smaller and then its size again, a few frames drawn at each size, and
// the world is the one drawn after that.
Played play(const std::string& compositor, bool resize) {
    Played run;
    TempDir folder;
    datafolder::layOut(folder, COMPOSITOR_FILE, &compositor);
    xserver::PrivateServer server(false);
    GameProgram game;
    if (!server.ok() || !game.start(folder.path().c_str())) {
        run.output = "the game or its display did not start\n" + game.output();
        return run;
    }
    // Loading draws no frames: until the first ones, the wait is for them
    // or for the game's end
    game.waitFor(
        [&] {
            game.output();
            return game.frames() >= 2;
        },
        "the first frames");
    if (!game.running() || !game.connect()) {
        run.code = game.finish();
        run.output = "no window drawn into\n" + game.output();
        return run;
    }
    run.drawn = waitForWorld(game, run.frame);
    if (run.drawn && resize) {
        for (const Point& size : {Point(640, 512), Point(GameProgram::WIDTH, GameProgram::HEIGHT)}) {
            XResizeWindow(game.display(), game.window(), size.x, size.y);
            XSync(game.display(), False);
            const std::string line =
                "Window resized to " + std::to_string(size.x) + "x" + std::to_string(size.y) + " - rebuilding";
            const bool rebuilt = waitWhileDrawing(game, [&] { return game.output().find(line) != std::string::npos; });
            const int64_t shown = game.frames();
            run.resized = run.resized && rebuilt && waitWhileDrawing(game, [&] { return game.frames() >= shown + 3; });
        }
        // The frame to look at is the one drawn through the chain built again
        run.drawn = waitForWorld(game, run.frame);
    }
    game.tap(XK_Escape);
    waitWhileDrawing(game, [&] { return !game.running(); });
    run.code = game.finish();
    run.output = game.output();
    return run;
}

// Mean brightness of a square of pixels
double brightness(const Frame& f, int x0, int y0, int size) {
    double sum = 0;
    for (int y = y0; y < y0 + size; ++y) {
        for (int x = x0; x < x0 + size; ++x) {
            const uint8_t* p = f.at(x, y);
            sum += 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
        }
    }
    return sum / (size * size);
}

TEST(GameProgramGL, ASunsMapOfNoPixelsIsMadeOnePixelAndNamedOnce) {
    // Two runs of the game, each minutes under the sanitizers; the chain's
    // part in it runs there in the resources tests
    if (SANITIZED) GTEST_SKIP() << "checked in the optimised build";
    const std::string shipped = readFile(datafolder::shipped() + "/" + COMPOSITOR_FILE);
    const std::string from = "<buffer name=\"shadowmap\" size=\"1024\"";
    const size_t at = shipped.find(from);
    ASSERT_NE(at, std::string::npos) << "the shipped compositor file no longer holds " << from;
    std::string tiny = shipped;
    // 0.128 x 0.1024 pixels in the game's window of 1280 x 1024
    tiny.replace(at, from.size(), "<buffer name=\"shadowmap\" size=\"0.0001 0.0001\"");

    const Played normal = play(shipped, false);
    save(normal.frame, "shadowmap-shipped.png");
    ASSERT_TRUE(normal.drawn) << "the shipped data never showed the world\n" << shown(normal.output);
    EXPECT_EQ(normal.code, 0) << shown(normal.output);
    EXPECT_EQ(normal.output.find("OpenGL Error"), std::string::npos) << shown(normal.output);
    const Played small = play(tiny, true);
    save(small.frame, "shadowmap-of-no-pixels.png");
    ASSERT_TRUE(small.drawn) << "the world was never drawn\n" << shown(small.output);
    EXPECT_TRUE(small.resized) << "the resized window was not drawn into\n" << shown(small.output);
    EXPECT_EQ(small.code, 0) << "no clean exit after Escape\n" << shown(small.output);

    // One line, through the start and both resizes, naming the buffer, its
    // compositor and its file; and nothing fails frame after frame
    const std::vector<std::string> named = linesWith(small.output, "Buffer shadowmap of compositor world");
    EXPECT_EQ(named.size(), 1u) << shown(small.output);
    for (const std::string& line : named) {
        EXPECT_NE(line.find("compositor.xml"), std::string::npos) << line;
        EXPECT_NE(line.find("made 1 x 1"), std::string::npos) << line;
    }
    EXPECT_EQ(small.output.find("OpenGL Error"), std::string::npos) << shown(small.output);

    // The ground in front of the player, in squares: the brightest third of
    // them lie in the sun in the shipped data's frame, and stay as bright
    // (the grass sways a little). Drawn all in shadow, they keep about a
    // third of their brightness.
    constexpr int SIZE = 32, TOP = GameProgram::HEIGHT - 7 * SIZE;
    struct Square {
        int x, y;
        double shipped, small;
    };
    std::vector<Square> squares;
    for (int y = TOP; y + SIZE <= GameProgram::HEIGHT; y += SIZE)
        for (int x = 0; x + SIZE <= GameProgram::WIDTH; x += SIZE)
            squares.push_back({x, y, brightness(normal.frame, x, y, SIZE), brightness(small.frame, x, y, SIZE)});
    std::sort(squares.begin(), squares.end(), [](const Square& a, const Square& b) { return a.shipped > b.shipped; });
    squares.resize(squares.size() / 3);
    double shippedSum = 0, smallSum = 0;
    std::string listed;
    for (const Square& s : squares) {
        shippedSum += s.shipped;
        smallSum += s.small;
        listed += "(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") " + std::to_string(int(s.shipped)) +
                  " -> " + std::to_string(int(s.small)) + "\n";
    }
    const double shippedMean = shippedSum / squares.size(), smallMean = smallSum / squares.size();
    EXPECT_GT(smallMean, 0.85 * shippedMean) << "the ground in the sun is drawn in shadow: its brightness falls from "
                                             << shippedMean << " to " << smallMean << "; squares at:\n"
                                             << listed;
}

} // namespace
#endif
