// The game with a gui of three labels of a million lines each, at the top,
// bottom and middle of panels that clip them: frames keep coming, each hands
// the renderer only the lines in view (counted by the preloaded library, not
// timed), and the line the alignment puts in view is drawn in its place. And
// the game with a label far above its clip, in a scale box near zero: it
// draws nothing there and goes on.
#include "datafolder.h"

#include <string>

#ifdef OSTRANE_PROGRAM
namespace {

const int LINES = 1000000;
// Panels of 200 x 160 side by side, black, with the labels in green
const int LABEL_TOP = 300, LABEL_WIDTH = 200, LABEL_HEIGHT = 160;
const int LEFTS[] = {100, 450, 800};
// Lines of a 12-pixel font lie more than 8 apart: no more of them reach into
// a panel. Three panels a frame.
const int64_t MOST_PER_FRAME = 3 * (LABEL_HEIGHT / 8 + 2);

struct LabelCase {
    const char* what;
    int align;
    int marked;   // the one line that holds text, the one in view
    int from, to; // rows of the panel where its text lies
    int clear[2]; // rows without text that the panel has before from - 2 and after to + 2
};
const LabelCase LABEL_CASES[] = {
    {"top", 1 | 4, 0, 0, 20, {0, LABEL_HEIGHT - 22}},
    {"bottom", 1 | 8, LINES - 1, LABEL_HEIGHT - 20, LABEL_HEIGHT, {LABEL_HEIGHT - 22, 0}},
    {"middle",
     1 | 12,
     LINES / 2,
     LABEL_HEIGHT / 2,
     LABEL_HEIGHT / 2 + 20,
     {LABEL_HEIGHT / 2 - 2, LABEL_HEIGHT / 2 - 22}},
};

std::string guiFile() {
    std::string s = "<?xml version=\"1.0\"?>\n<gui width=\"1280\" height=\"1024\">\n"
                    "<font name=\"small\"><face source=\"helvetica\" size=\"12\"/></font>\n"
                    "<skin name=\"back\"><image file=\"blank\"/>"
                    "<state name=\"normal\" coord=\"0 0 1 1\" backcolour=\"#ff000000\"/></skin>\n"
                    "<skin name=\"lines\"><font name=\"small\" size=\"12\" align=\"left top\"/>"
                    "<state name=\"normal\" colour=\"#ff00ff00\"/></skin>\n";
    for (int i = 0; i < 3; ++i) {
        const LabelCase& c = LABEL_CASES[i];
        s += "<widget skin=\"back\" tangible=\"0\" rect=\"" + std::to_string(LEFTS[i]) + " " +
             std::to_string(LABEL_TOP) + " " + std::to_string(LABEL_WIDTH) + " " + std::to_string(LABEL_HEIGHT) + "\">";
        s += "<widget class=\"Label\" skin=\"lines\" align=\"" + std::to_string(c.align) + "\" rect=\"0 0 " +
             std::to_string(LABEL_WIDTH) + " " + std::to_string(LABEL_HEIGHT) + "\" caption=\"";
        s.append(c.marked, '\n');
        s += "HHHHHHHHHHHH";
        s.append(LINES - 1 - c.marked, '\n');
        s += "\"/></widget>\n";
    }
    return s + "</gui>\n";
}

// Green pixels in columns [left, left + LABEL_WIDTH) and rows [LABEL_TOP + from, LABEL_TOP + to)
int greens(const Frame& f, int left, int from, int to) {
    int n = 0;
    for (int y = LABEL_TOP + from; y < LABEL_TOP + to; ++y)
        for (int x = left; x < left + LABEL_WIDTH; ++x) {
            const uint8_t* p = f.at(x, y);
            n += p[1] >= 128 && p[0] < 96 && p[2] < 96;
        }
    return n;
}

TEST(GameProgramGL, LabelsOfAMillionLinesDrawTheirLinesInViewAloneAndInPlace) {
    TempDir folder;
    const std::string gui = guiFile();
    datafolder::layOut(folder, "gui.xml", &gui);
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));
    ASSERT_TRUE(game.connect()) << "no window titled Ostrane\n" << game.output();
    ASSERT_GE(game.texts(), 0) << "the game's renderer was not found, so its texts are not counted";
    ASSERT_TRUE(game.waitFor([&] { return game.frames() >= 2; }, "the first frames")) << game.output();

    // Frames keep coming, each handing on no more lines than can show. The
    // frame under way when the counts are read is allowed its lines too.
    const int64_t frames = game.frames(), texts = game.texts();
    const auto handed = [&] { return game.texts() - texts; };
    const auto allowed = [&] { return (game.frames() - frames + 1) * MOST_PER_FRAME; };
    game.waitFor([&] { return game.frames() >= frames + 10 || handed() > allowed(); }, "ten frames more");
    const int64_t shown = game.frames() - frames, lines = handed();
    EXPECT_GE(shown, 10) << game.ended() << "\n" << game.output();
    EXPECT_LE(lines, (shown + 1) * MOST_PER_FRAME) << "lines handed to the renderer over " << shown << " frames";
    EXPECT_GT(lines, 0) << "no line of the labels was drawn over " << shown << " frames";
    printf("[ counted  ] %lld lines handed to the renderer over %lld frames\n", (long long)lines, (long long)shown);

    const Frame f = game.grab();
    ASSERT_EQ(f.width, GameProgram::WIDTH);
    for (int i = 0; i < 3; ++i) {
        const LabelCase& c = LABEL_CASES[i];
        EXPECT_GT(greens(f, LEFTS[i], c.from, c.to), 20) << c.what << ": no text where line " << c.marked << " lies";
        EXPECT_EQ(greens(f, LEFTS[i], c.from - 2 - c.clear[0], c.from - 2), 0) << c.what << ": text above it";
        EXPECT_EQ(greens(f, LEFTS[i], c.to + 2, c.to + 2 + c.clear[1]), 0) << c.what << ": text below it";
    }

    game.close();
    EXPECT_EQ(game.finish(), 0) << game.output();
}

// A bitmap face of size 1 whose one cell is 8 x 16: its lines are 1 apart.
// In a scale box of 1e-10 whose top stands a pixel above the window, the
// window's clip lies at the end of the int range in the box's units, more
// lines below the label there than an int counts. A label in the same face
// at size 4 on a black panel beside it shows that frames are drawn.
TEST(GameProgramGL, ALabelFarAboveItsClipInAScaleBoxNearZeroLeavesTheGameRunning) {
    TempDir folder;
    std::string sheet = "P3\n10 18\n255\n";
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 10; ++x) sheet += x > 0 && x < 9 && y > 0 && y < 17 ? "255 255 255\n" : "255 0 255\n";
    folder.write("cells.ppm", sheet);
    const std::string cells = folder / "cells.png";
    ASSERT_EQ(TempDir::run("convert '" + (folder / "cells.ppm") + "' PNG32:'" + cells + "'"), 0);
    // The panel beside, and its label's two glyphs of 32 x 64, 4 apart, 20
    // pixels into it
    const Rect panel(580, 480, 100, 120), text(panel.x + 20, panel.y + 20, 32, 68);
    std::string gui = "<gui width='1280' height='1024'>\n<skin name='default'/>\n";
    gui += "<font name='tall'><face source='" + cells + "' size='1' characters='a'/></font>\n";
    gui += "<skin name='back'><image file='blank'/>"
           "<state name='normal' coord='0 0 1 1' backcolour='#ff000000'/></skin>\n";
    gui += "<skin name='lines'><font name='tall' size='1' align='left top'/>"
           "<state name='normal' colour='#ff00ff00'/></skin>\n";
    gui += "<widget class='ScaleBox' rect='0 -1 400 400' scale='1e-10'>"
           "<widget class='Label' skin='lines' rect='0 -1000 100 20' caption='a\na'/></widget>\n";
    gui += "<widget skin='back' tangible='0' rect='" + std::to_string(panel.x) + " " + std::to_string(panel.y) + " " +
           std::to_string(panel.width) + " " + std::to_string(panel.height) + "'>";
    gui += "<widget class='Label' skin='lines' fontsize='4' rect='20 20 60 80' caption='a\na'/></widget>\n</gui>\n";
    datafolder::layOut(folder, "gui.xml", &gui);
    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));
    ASSERT_TRUE(game.connect()) << game.ended() << "\n" << game.output();

    // Green over the label's glyphs, and nowhere else in the panel
    const auto drawn = [&](const Frame& f) {
        for (int y = panel.y; y < panel.bottom(); ++y)
            for (int x = panel.x; x < panel.right(); ++x) {
                const uint8_t* p = f.at(x, y);
                if ((p[1] >= 128 && p[0] < 96 && p[2] < 96) != text.contains(Point(x, y))) return false;
            }
        return true;
    };
    Frame f;
    ASSERT_TRUE(game.waitForDrawn(f, drawn, "the label beside drawn")) << game.ended() << "\n" << game.output();
    const int64_t frames = game.frames();
    ASSERT_TRUE(game.waitFor([&] { return game.frames() >= frames + 10; }, "ten frames more")) << game.ended() << "\n"
                                                                                               << game.output();

    game.close();
    EXPECT_EQ(game.finish(), 0) << game.output();
}

} // namespace
#endif
