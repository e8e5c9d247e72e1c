// Folding panes in the running game, on a gui file of the test's own, folded
// and unfolded as a player would: real X clicks on the header into the game's
// window, its frames read back from the X server. An autosized pane that
// folds over an autosized split pane of three panes (given to the folding
// pane in the file) unfolds to the same size every time, with all of its
// panes shown or with the last one hidden.
#include "datafolder.h"

#include <cstdlib>
#include <string>

#ifdef OSTRANE_PROGRAM
namespace {

// Two folding panes side by side, each 200 wide: a header 20 high over a
// split pane of three panes 100 high between 6-pixel sashes, on a backdrop
// that fills the window
const int TOP = 40, HEADER = 20;
struct Fold {
    const char* name;
    int left;
    bool lastHidden;
    int height; // the header, the panes shown and the sashes
};
const Fold FOLDS[] = {
    {"all panes shown", 40, false, HEADER + 3 * 100 + 2 * 6},
    {"last pane hidden", 300, true, HEADER + 2 * 100 + 2 * 6},
};

std::string skin(const char* name, const char* colour) {
    return std::string("<skin name='") + name +
           "'><image file='blank'/><state name='normal' coord='0 0 1 1' "
           "backcolour='" +
           colour + "'/></skin>\n";
}

std::string guiFile() {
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
    for (const Fold& f : FOLDS)
        gui += "<widget template='fold' rect='" + std::to_string(f.left) + " " + std::to_string(TOP) +
               " 200 332'><widget skin='pane' rect='0 0 200 100'/><widget skin='pane' rect='0 106 200 100'/>"
               "<widget skin='pane' rect='0 212 200 100' visible='" +
               (f.lastHidden ? "0" : "1") + "'/></widget>\n";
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

TEST(PanesProgramGL, AFoldingPaneOverASplitPaneUnfoldsToOneSizeClickAfterClick) {
    TempDir folder;
    const std::string gui = guiFile();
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
        // that shows the pane folded or not
        const auto click = [&](bool unfolds) {
            game.move(f.left + 20, TOP + HEADER / 2);
            const int64_t from = game.frames();
            game.button(1, true);
            game.waitFor([&] { return game.frames() >= from + 2; }, "two frames with the button held");
            game.button(1, false);
            return game.waitForDrawn(
                frame, [&](const Frame& shown) { return backdrop(shown, x, below) != unfolds; },
                unfolds ? "the pane unfolded" : "the pane folded to its header", 2);
        };
        EXPECT_EQ(bottom(frame, f), TOP + f.height) << "where the pane ends as loaded";
        ASSERT_TRUE(click(false)) << game.output();
        ASSERT_TRUE(click(true)) << game.output();
        const int first = bottom(frame, f);
        EXPECT_EQ(first, TOP + f.height) << "where the pane ends at the first unfold";
        for (int pair = 2; pair <= 4; ++pair) {
            ASSERT_TRUE(click(false)) << game.output();
            ASSERT_TRUE(click(true)) << game.output();
            const int end = bottom(frame, f);
            if (end == first) continue;
            ADD_FAILURE() << "after " << pair << " folds and unfolds the pane ends at row " << end
                          << "; the first unfold ended it at row " << first;
            break;
        }
    }

    game.close();
    EXPECT_EQ(game.finish(), 0) << game.output();
}

} // namespace
#endif
