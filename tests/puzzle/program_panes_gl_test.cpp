// Folding and split panes in the running game, on a gui file of the test's
// own, folded and unfolded as a player would: real X clicks on the header
// into the game's window, its frames read back from the X server. An
// autosized pane that folds over an autosized split pane (given to the
// folding pane in the file) of three panes, with all of them shown or with
// the last one hidden, or of two panes with the last one hidden, unfolds to
// the same size every time, the room of all its panes, its shown panes
// keeping theirs. And a split
// pane whose template gives it a client of its own leaves the game drawing,
// its memory bounded.
#include "datafolder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#ifdef OSTRANE_PROGRAM
namespace {

// Folding panes side by side, each 200 wide: a header 20 high over a split
// pane of panes 100 high between 6-pixel sashes, on a backdrop that fills
// the window
const int TOP = 40, HEADER = 20;
struct Fold {
    const char* name;
    int left;
    int panes;
    bool lastHidden;
    int height; // the header, every pane, hidden ones included, and the sashes
};
const Fold FOLDS[] = {
    {"all panes shown", 40, 3, false, HEADER + 3 * 100 + 2 * 6},
    // A hidden pane keeps its room: the fold covers it, unfold after unfold
    {"last pane hidden", 300, 3, true, HEADER + 3 * 100 + 2 * 6},
    {"two panes, the last hidden", 560, 2, true, HEADER + 2 * 100 + 6},
};
// Folds and unfolds clicked: a fold that changes size changes it at each.
// Under the sanitizers the first two: the second already holds an unfold
// against the first, and they run every line of the game the four run but
// those that only a slow frame reaches (the particle tests run them).
const int PAIRS = runLength(4, 2);

std::string skin(const char* name, const char* colour) {
    return std::string("<skin name='") + name +
           "'><image file='blank'/><state name='normal' coord='0 0 1 1' "
           "backcolour='" +
           colour + "'/></skin>\n";
}

std::string panesGui() {
    std::string gui = "<gui width='1280' height='1024'>\n<skin name='default'/>\n";
    gui += skin("backdrop", "#ffff00ff");
    gui += skin("fold", "#ff304050");
    gui += skin("header", "#ff808080");
    gui += skin("sash", "#ffffff00");
    gui += skin("pane", "#ffc02020");
    gui += "<widget skin='backdrop' rect='0 0 1280 1024'/>\n"
           "<template name='fold' class='CollapsePane' skin='fold' autosize='1' rect='0 0 200 332'>"
           "<widget name='_header' class='Button' skin='header' rect='0 0 200 20' anchor='lr'/>"
           "<widget name='_client' class='SplitPane' skin='fold' autosize='1' anchor='lrtb' rect='0 20 200 312'>"
           "<widget name='_sash' skin='sash' rect='0 0 200 6'/></widget></template>\n";
    // Each folding pane is given the room for all of its panes as the file
    // lays them out
    for (const Fold& f : FOLDS) {
        gui += "<widget template='fold' rect='" + std::to_string(f.left) + " " + std::to_string(TOP) + " 200 " +
               std::to_string(HEADER + f.panes * 106 - 6) + "'>";
        for (int i = 0; i < f.panes; ++i)
            gui += "<widget skin='pane' rect='0 " + std::to_string(i * 106) + " 200 100' visible='" +
                   (f.lastHidden && i == f.panes - 1 ? "0" : "1") + "'/>";
        gui += "</widget>\n";
    }
    return gui + "</gui>\n";
}

bool backdrop(const Frame& frame, int x, int y) {
    const uint8_t* c = frame.at(x, y);
    return c[0] >= 224 && c[1] <= 32 && c[2] >= 224;
}

// The first row below the header, down the middle of the pane, that shows
// the backdrop: where the pane ends
int bottom(const Frame& frame, const Fold& f) {
    int y = TOP + HEADER;
    while (y < frame.height && !backdrop(frame, f.left + 100, y)) ++y;
    return y;
}

// The rows below the header, down the middle of the pane, that show a pane
int paneRows(const Frame& frame, const Fold& f) {
    int rows = 0;
    for (int y = TOP + HEADER; y < frame.height; ++y) {
        const uint8_t* c = frame.at(f.left + 100, y);
        rows += c[0] >= 160 && c[0] <= 224 && c[1] <= 64 && c[2] <= 64;
    }
    return rows;
}

TEST(PanesProgramGL, AFoldingPaneOverASplitPaneUnfoldsToOneSizeClickAfterClick) {
    TempDir folder;
    const std::string gui = panesGui();
    datafolder::layOut(folder, "gui.xml", &gui);
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane\n" << game.output();
    Frame frame;
    ASSERT_TRUE(game.waitForDrawn(
        frame, [](const Frame& f) { return backdrop(f, 1000, 900); }, "the gui's backdrop"))
        << game.output();
    EXPECT_EQ(game.output().find("Error"), std::string::npos) << game.output();

    for (const Fold& f : FOLDS) {
        SCOPED_TRACE(f.name);
        const int x = f.left + 100, below = TOP + HEADER + 2;
        // A click on the header, away from the column looked at, and a frame
        // that shows the pane folded or not. A click the game has not shown
        // after many frames more is one it did not take.
        const auto click = [&](bool unfolds) {
            game.move(f.left + 20, TOP + HEADER / 2);
            const int64_t from = game.frames();
            game.button(1, true);
            game.waitFor([&] { return game.frames() >= from + 2; }, "two frames with the button held");
            game.button(1, false);
            return game.waitForDrawn(
                frame, [&](const Frame& shown) { return backdrop(shown, x, below) != unfolds; },
                unfolds ? "the pane unfolded" : "the pane folded to its header", 2, 25, 60);
        };
        EXPECT_EQ(bottom(frame, f), TOP + f.height) << "where the pane ends as loaded";
        ASSERT_TRUE(click(false)) << "the first click did not fold the pane\n" << game.output();
        ASSERT_TRUE(click(true)) << "the second click did not unfold the pane\n" << game.output();
        const int first = bottom(frame, f), room = paneRows(frame, f);
        EXPECT_EQ(first, TOP + f.height) << "where the pane ends at the first unfold";
        for (int pair = 2; pair <= PAIRS; ++pair) {
            ASSERT_TRUE(click(false)) << "fold " << pair << " left the pane unfolded\n" << game.output();
            ASSERT_TRUE(click(true)) << "unfold " << pair << " left the pane folded\n" << game.output();
            const int end = bottom(frame, f), rows = paneRows(frame, f);
            if (end == first && rows == room) continue;
            ADD_FAILURE() << "after " << pair << " folds and unfolds the pane ends at row " << end
                          << "; the first unfold ended it at row " << first << " (the panes shown cover " << rows
                          << " rows; they covered " << room << ")";
            break;
        }
    }

    game.close();
    EXPECT_EQ(game.finish(), 0) << game.output();
}

// The resident memory of a process in MB, as the kernel counts it; -1 once
// it is gone
double residentMB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmRSS:") == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return -1;
}

// The processor time the process and all its threads have used, in seconds;
// -1 when it is gone
double processorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = text.rfind(')');
    if (name == std::string::npos) return -1;
    // After the name: state, then fields 4 to 13, then user and system time
    std::istringstream fields(text.substr(name + 2));
    std::string field;
    for (int i = 3; i <= 13; ++i) fields >> field;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// A split pane whose template gives it a client of its own, with three panes
// given to it in the file (they go to the client), over a backdrop: the game
// keeps drawing frames that show the backdrop, its memory bounded, and ends
// when asked. A game caught in a loop draws no more frames, spends processor
// time all the while and may take more memory all the time: the waits for
// frames end once the game has spent far more processor time than they take
// (which a busy machine does not change, as it would the time on the clock),
// or once the memory has grown past any that frames take, and the game is
// killed.
TEST(PanesProgramGL, ASplitPaneWhoseTemplateGivesItAClientLeavesTheGameDrawing) {
    TempDir folder;
    const std::string gui = "<gui width='1280' height='1024'>\n<skin name='default'/>\n" +
                            skin("backdrop", "#ffff00ff") +
                            "<widget skin='backdrop' rect='0 0 1280 1024'/>\n"
                            "<template name='s' class='SplitPane'><widget name='_client'/></template>\n"
                            "<widget template='s'><widget/><widget/><widget/></widget>\n</gui>\n";
    datafolder::layOut(folder, "gui.xml", &gui);
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));

    // Each wait ends once it holds, once the game has spent a minute of
    // processor time more (several under the sanitizers; the world loads and
    // the frames draw in a few seconds), or once the memory has grown by more
    // than growth (after the first frame, more than the world's loading adds:
    // some 64 MB)
    const double LIMIT = patience(60000) / 1000.0;
    const double GROWTH = 512;
    const pid_t pid = game.pid();
    double before = residentMB(pid), most = before;
    double begun = 0, spent = 0;
    const auto waitWithin = [&](const std::function<bool()>& done, double growth, const std::string& what) {
        begun = processorSeconds(pid);
        game.waitFor(
            [&] {
                most = std::max(most, residentMB(pid));
                spent = processorSeconds(pid) - begun;
                return done() || most > before + growth || spent >= LIMIT;
            },
            what);
        return done();
    };
    const auto seconds = [&] { return std::to_string(int(spent)) + " s of the game's processor time"; };
    const auto memory = [&] {
        return "memory grew from " + std::to_string(int(before)) + " to " + std::to_string(int(most)) + " MB";
    };

    ASSERT_TRUE(waitWithin([&] { return game.frames() >= 1; }, HUGE_VAL, "the first frame"))
        << "no frame within " << seconds() << ", " << memory() << "; " << game.ended() << "\n"
        << game.output();
    // Frames after the first. Under the sanitizers the first 10: they run
    // every line the 30 run but a particle spawn that only a slow frame
    // reaches (the particle tests run it); the optimised build draws all 30,
    // which bound a slower growth of the memory.
    const int FRAMES = runLength(30, 10);
    const int64_t first = game.frames();
    before = most = residentMB(pid);
    const bool drawing = waitWithin([&] { return game.frames() >= first + FRAMES; }, GROWTH, "frames after the first");
    const int64_t shown = game.frames() - first;
    ASSERT_TRUE(drawing) << (shown ? std::to_string(shown) : std::string("no")) << " frame" << (shown == 1 ? "" : "s")
                         << " after the first within " << seconds() << ", " << memory() << "; " << game.ended() << "\n"
                         << game.output();
    EXPECT_LE(most, before + GROWTH) << memory() << " over " << FRAMES << " frames";

    ASSERT_TRUE(game.connect()) << "no window titled Ostrane\n" << game.output();
    Frame frame;
    EXPECT_TRUE(game.waitForDrawn(
        frame, [](const Frame& f) { return backdrop(f, 20, 20) && backdrop(f, 640, 512) && backdrop(f, 1260, 1000); },
        "the gui's backdrop", 1, 25, 60))
        << game.output();
    game.close();
    EXPECT_EQ(game.finish(), 0) << game.output();
}

} // namespace
#endif
