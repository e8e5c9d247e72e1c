// The crowns' outline against the sky in the running game, as the player
// sees it from the start and turned about: the leaf cards that break up the
// outline draw no line out of a crown across the sky, at any phase of the
// trees' sway.
#include "gameprogram.h"
#include "image.h"
#include "xserver.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <string>
#include <vector>

#ifdef OSTRANE_PROGRAM
namespace {

bool isSky(const uint8_t* p) { return p[2] > p[0] + 20 && p[2] > p[1] && p[2] > 90; }
bool isGreen(const uint8_t* p) { return p[1] > p[0] && p[1] > p[2]; }

// A run of thin green, bridged across gaps of a few pixels, in the sky
struct Streak {
    int pixels = 0;
    std::vector<std::pair<int, int>> at;
};

// The straight line a streak's pixels lie along (their principal axis), its
// ends where the pixels' reach along it ends, and how far off it nine in ten
// of them lie. A card seen edge-on draws its leaves along one straight line
// from the crown out, a few pixels thick however long; leaf tips that the
// bridging joins along a crown's outline point every way out of it and lie
// well off any one line.
struct Line {
    double from[2] = {0, 0}, to[2] = {0, 0};
    double across = 0;
    double length() const { return std::hypot(to[0] - from[0], to[1] - from[1]); }
};

Line lineThrough(const Streak& s) {
    double mx = 0, my = 0;
    for (const auto& [x, y] : s.at) mx += x, my += y;
    mx /= double(s.at.size()), my /= double(s.at.size());
    double xx = 0, yy = 0, xy = 0;
    for (const auto& [x, y] : s.at) xx += (x - mx) * (x - mx), yy += (y - my) * (y - my), xy += (x - mx) * (y - my);
    const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
    const double ux = std::cos(angle), uy = std::sin(angle);
    double lo = 0, hi = 0;
    std::vector<double> off;
    for (const auto& [x, y] : s.at) {
        const double along = (x - mx) * ux + (y - my) * uy;
        lo = std::min(lo, along), hi = std::max(hi, along);
        off.push_back(std::abs((y - my) * ux - (x - mx) * uy));
    }
    std::sort(off.begin(), off.end());
    Line line;
    line.from[0] = mx + lo * ux, line.from[1] = my + lo * uy;
    line.to[0] = mx + hi * ux, line.to[1] = my + hi * uy;
    line.across = off[off.size() * 9 / 10];
    return line;
}

// Green a few pixels thick or less with sky on both sides, across one of the
// four directions, gathered into streaks, in the rows from the top down to
// `rows`. The leaves on a card facing the eye end in tips of that kind a few
// pixels long; a card seen almost edge-on lines its leaves up along it into
// streaks many times longer.
std::vector<Streak> thinGreenInTheSky(const Frame& f, int rows) {
    constexpr int REACH = 3; // how thin, and the gaps bridged
    const int w = f.width, h = std::min(f.height, rows);
    std::vector<int> label(size_t(w) * h, 0); // 0 none, -1 thin green, else the streak's number
    auto skyAt = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && isSky(f.at(x, y)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!isGreen(f.at(x, y))) continue;
            static const int across[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
            for (const auto& d : across) {
                bool before = false, after = false;
                for (int k = 1; k <= REACH; ++k) {
                    before = before || skyAt(x - k * d[0], y - k * d[1]);
                    after = after || skyAt(x + k * d[0], y + k * d[1]);
                }
                if (before && after) {
                    label[size_t(y) * w + x] = -1;
                    break;
                }
            }
        }
    std::vector<Streak> streaks;
    std::vector<std::pair<int, int>> open;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (label[size_t(y) * w + x] != -1) continue;
            Streak s;
            const int number = int(streaks.size()) + 1;
            label[size_t(y) * w + x] = number;
            open.assign(1, {x, y});
            while (!open.empty()) {
                const auto [px, py] = open.back();
                open.pop_back();
                ++s.pixels;
                s.at.push_back({px, py});
                for (int ny = std::max(0, py - REACH); ny <= std::min(h - 1, py + REACH); ++ny)
                    for (int nx = std::max(0, px - REACH); nx <= std::min(w - 1, px + REACH); ++nx)
                        if (label[size_t(ny) * w + nx] == -1) {
                            label[size_t(ny) * w + nx] = number;
                            open.push_back({nx, ny});
                        }
            }
            streaks.push_back(s);
        }
    return streaks;
}

// Pixels of sky in the rows from the top down to `rows`
int skyIn(const Frame& f, int rows) {
    int sky = 0;
    for (int y = 0; y < std::min(f.height, rows); ++y)
        for (int x = 0; x < f.width; ++x) sky += isSky(f.at(x, y));
    return sky;
}

TEST(GameProgramGL, NoLineRunsFromACrownIntoTheSky) {
    // What it looks for is drawn by the shader; under the sanitizers these 24
    // frames take minutes and run no game code that the other game tests
    // leave out
    if (SANITIZED) GTEST_SKIP() << "checked in the optimised build";
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    // Held from the first frame of its loop (the one before is the empty
    // window, shown before it has its title) and let on a counted number of
    // frames at a time: with the game's clock moving a step a frame, each
    // frame grabbed shows the same sway after the same input on every run
    game.holdAfter(2);
    // A step of the game's loop a frame, as the game shows them when it
    // draws fast enough
    ASSERT_TRUE(game.start(nullptr, {"OSTRANE_TEST_FRAME_US=" + std::to_string(GameProgram::STEP_US)}));
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane\n" << game.output();
    auto world = [](const Frame& f) { return SceneLook(f).isWorld(f, 600); };
    // Frames for the view to come to rest and the foliage around it to be
    // built, a few cells a frame: after the start, and after each turn
    constexpr int START = 24, SETTLE = 16;
    ASSERT_TRUE(game.advance(START));
    Frame frame = game.grab();
    ASSERT_TRUE(world(frame)) << "frame " << frame.shown << " shows no world";

    // The start view, then turned with the right button held: left, back
    // past the start to the right, and up into the crowns over the path
    const struct View {
        const char* name;
        int dx, dy; // pointer travel while the button is held
    } views[] = {{"start", 0, 0}, {"left", -90, 0}, {"right", 180, 0}, {"up", -90, -60}};
    // Phases of the sway a view is seen at, apart by a sixth of its slower
    // sway's period (some 5.7 s): the frames between them would take long to
    // draw, so the clock moves on between them
    constexpr int FRAMES = 6;
    constexpr int64_t PHASE_US = 950000;
    // The sky over the crowns: the views look level or up, and the top third
    // of the frame lies well above the horizon, where blades of grass on a
    // rise stand thin and green against the sky
    constexpr int SKY_ROWS = GameProgram::HEIGHT * 35 / 100;
    // Pixels: the lines of cards seen edge-on ran 50 to 140 along and 1.5 to
    // 3 across; a long leaf near the eye reaches some 38, and the clumps of
    // leaf tips the bridging joins lay 4.4 to 7 off the lines through them
    constexpr int LONGEST = 40;
    constexpr double THICKEST = 3.5;
    // Between the crowns and the message these rows show some 13 to 20
    // percent sky; with much less there is no sky for a line to run across
    constexpr int MIN_SKY_PERCENT = 5;
    for (const View& v : views) {
        if (v.dx || v.dy) {
            const int x = GameProgram::WIDTH / 2, y = GameProgram::HEIGHT / 2;
            game.move(x, y);
            game.button(3, true);
            // In small moves, a step apart, as a hand drags
            constexpr int MOVES = 10;
            for (int i = 1; i <= MOVES; ++i) {
                game.move(x + v.dx * i / MOVES, y + v.dy * i / MOVES);
                ASSERT_TRUE(game.advance()) << "no frame after a move of the pointer";
            }
            game.button(3, false);
            ASSERT_TRUE(game.advance(SETTLE)) << v.name << ": the game ended while the view settled";
        }
        for (int k = 0; k < FRAMES; ++k) {
            if (k > 0) game.moveClock(PHASE_US);
            ASSERT_TRUE(game.advance()) << v.name << " frame " << k << ": the game ended";
            frame = game.grab();
            ASSERT_TRUE(world(frame)) << v.name << " frame " << k << ": no world drawn";
            const std::string name = std::string("crowns-") + v.name + "-" + std::to_string(k) + ".png";
            // A search with no sky to look in would find no line in it
            const int sky = skyIn(frame, SKY_ROWS), searched = frame.width * std::min(frame.height, SKY_ROWS);
            if (sky < searched * MIN_SKY_PERCENT / 100) {
                save(frame, name);
                ADD_FAILURE() << v.name << " view, frame " << k << " (" << name << "): only " << sky << " of the "
                              << searched << " pixels in the top " << SKY_ROWS << " rows are sky, less than "
                              << MIN_SKY_PERCENT << "%: the search for lines across the sky has little sky to look in";
            }
            for (const Streak& s : thinGreenInTheSky(frame, SKY_ROWS)) {
                const Line line = lineThrough(s);
                if (line.length() < LONGEST || line.across > THICKEST) continue;
                save(frame, name);
                ADD_FAILURE() << v.name << " view, frame " << k << " (" << name << "): a line of " << s.pixels
                              << " thin green pixels runs " << int(line.length()) << " pixels across the sky, from ("
                              << int(line.from[0]) << ", " << int(line.from[1]) << ") to (" << int(line.to[0]) << ", "
                              << int(line.to[1]) << "), nine in ten of them within " << std::fixed
                              << std::setprecision(1) << line.across << " pixels of it";
            }
        }
        save(frame, std::string("crowns-") + v.name + ".png");
    }
    game.holdAfter(0);
    game.tap(XK_Escape);
    EXPECT_EQ(game.finish(), 0) << game.output();
}

} // namespace
#endif
