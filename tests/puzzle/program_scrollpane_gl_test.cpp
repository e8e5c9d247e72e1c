// Scroll panes in the running game, on a gui file of the test's own, seen
// and pressed as a player would: real X input into the game's window, its
// frames read back from the X server. A press on a pane's child reaches the
// child over a frame in the pane's client; a pane without a client shows its
// content only inside its view, as the same pane with a client does, in the
// square between its bars and, scrolled, in the square before them; and a
// press in that square reaches none of the content it hides.
#include "datafolder.h"
#include "image.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef OSTRANE_PROGRAM
namespace {

// A pane of 200 x 160 with its bars at the given rects, and a client at the
// rect the bars leave when client is given
std::string barsTemplate(const char* name, const char* vbar, const char* hbar, const char* client) {
    std::string t = std::string("<template name='") + name + "' class='Scrollpane' skin='back' rect='0 0 200 160'>";
    if (client) t += std::string("<widget name='_client' rect='") + client + "'/>";
    t += std::string("<widget name='_vscroll' class='Scrollbar' skin='bar' rect='") + vbar +
         "'><widget name='_block' skin='block' rect='0 0 20 20'/></widget>";
    t += std::string("<widget name='_hscroll' class='Scrollbar' skin='bar' orientation='horizontal' rect='") + hbar +
         "'><widget name='_block' skin='block' rect='0 0 20 20'/></widget>";
    return t + "</template>\n";
}

// A red child of 600 x 600 with a marker at its top-left corner
std::string barsPane(const char* name, const char* templateName, int x, int y) {
    return std::string("<widget name='") + name + "' template='" + templateName + "' rect='" + std::to_string(x) + " " +
           std::to_string(y) +
           " 200 160'><widget skin='red' rect='0 0 600 600'/><widget skin='mark' rect='0 0 30 30'/></widget>\n";
}

std::string stateSkin(const char* name, const char* states) {
    return std::string("<skin name='") + name + "'><image file='data/white.png'/>" + states + "</skin>\n";
}

// Where the panes lie in the window (the gui's design size is the window's)
const Point FRAMED(40, 40), BELOW(300, 40), BELOW_CLIENT(550, 40), BEFORE(300, 260), BEFORE_CLIENT(550, 260),
    CORNER(40, 260);

std::string scrollpaneGui() {
    std::string gui = "<gui width='1280' height='1024'>\n<skin name='default'/>\n";
    gui += stateSkin("back", "<state name='normal' coord='0 0 4 4' backcolour='#ff304050'/>");
    gui += stateSkin("bar", "<state name='normal' coord='0 0 4 4' backcolour='#ff808080'/>");
    gui += stateSkin("block", "<state name='normal' coord='0 0 4 4' backcolour='#ff202020'/>");
    gui += stateSkin("red", "<state name='normal' coord='0 0 4 4' backcolour='#ffff0000'/>");
    gui += stateSkin("mark", "<state name='normal' coord='0 0 4 4' backcolour='#ff00ff00'/>");
    gui += stateSkin("probe", "<state name='normal' coord='0 0 4 4' backcolour='#ff0000ff'/>"
                              "<state name='pressed' coord='0 0 4 4' backcolour='#ffffff00'/>");
    // A client holding a frame over the whole of it, and a child at 10, 10
    gui += "<template name='framed' class='Scrollpane' skin='back' rect='0 0 200 100'>"
           "<widget name='_client' rect='0 0 200 100' anchor='lrtb'>"
           "<widget name='frame' rect='0 0 200 100' anchor='lrtb'/></widget></template>\n";
    gui += "<widget name='framedpane' template='framed' rect='" + std::to_string(FRAMED.x) + " " +
           std::to_string(FRAMED.y) + " 200 100'><widget skin='probe' rect='10 10 20 20'/></widget>\n";
    // Bars on the right and below; on the left and above
    gui += barsTemplate("below", "180 0 20 140", "0 140 180 20", nullptr);
    gui += barsTemplate("belowclient", "180 0 20 140", "0 140 180 20", "0 0 180 140");
    gui += barsTemplate("before", "0 20 20 140", "20 0 180 20", nullptr);
    gui += barsTemplate("beforeclient", "0 20 20 140", "20 0 180 20", "20 20 180 140");
    gui += barsPane("belowpane", "below", BELOW.x, BELOW.y);
    gui += barsPane("belowclientpane", "belowclient", BELOW_CLIENT.x, BELOW_CLIENT.y);
    gui += barsPane("beforepane", "before", BEFORE.x, BEFORE.y);
    gui += barsPane("beforeclientpane", "beforeclient", BEFORE_CLIENT.x, BEFORE_CLIENT.y);
    // Without a client, a child of the content from inside the view to under
    // the square between the bars
    gui += "<widget name='cornerpane' template='below' rect='" + std::to_string(CORNER.x) + " " +
           std::to_string(CORNER.y) + " 200 160'><widget skin='probe' rect='150 110 50 50'/></widget>\n";
    return gui + "</gui>\n";
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool near(const Rgb& o) const { return std::abs(r - o.r) <= 8 && std::abs(g - o.g) <= 8 && std::abs(b - o.b) <= 8; }
    std::string text() const { return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b); }
};

Rgb at(const Frame& f, const Point& p) {
    const uint8_t* c = f.at(p.x, p.y);
    return {c[0], c[1], c[2]};
}

// The game on the data folder with the gui file above, on a display of its own
class ScrollpaneProgramGL : public ::testing::Test {
protected:
    void SetUp() override {
        datafolder::layOut(folder, "gui.xml", nullptr);
        folder.write("data/gui.xml", scrollpaneGui());
        base::Image white(base::Image::RGBA8, 4, 4, nullptr);
        memset(white.getData(0), 255, 4 * 4 * 4);
        ASSERT_TRUE(white.savePNG((folder / "data/white.png").c_str()));
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(game.start(folder.path().c_str()));
        ASSERT_TRUE(game.connect()) << game.output();
        ASSERT_TRUE(game.waitForDrawn(
            shown, [](const Frame&) { return true; }, "a frame of the game", 2))
            << game.output();
        EXPECT_EQ(game.output().find("Error"), std::string::npos) << game.output();
    }
    void TearDown() override {
        if (!game.running()) return;
        game.tap(XK_Escape);
        EXPECT_EQ(game.finish(), 0) << game.output();
    }

    // A frame the game drew a few frames after the input so far reached it
    Frame later() {
        const int64_t from = game.frames();
        game.waitFor([&] { return game.frames() >= from + 4; }, "four frames more");
        return game.grab();
    }
    // Drags with the left button from one window point to another
    void drag(const Point& from, const Point& to) {
        game.move(from.x, from.y);
        game.button(1, true);
        later();
        game.move(to.x, to.y);
        later();
        game.button(1, false);
        later();
    }

    TempDir folder;
    xserver::PrivateServer server{false};
    GameProgram game;
    Frame shown;
};

// A press at 15, 15 in the pane finds the child at 10, 10: the content lies
// over the client's frame. The child shows its pressed look while the
// button is down, and its own look again after.
TEST_F(ScrollpaneProgramGL, APressReachesTheChildOverTheFrameOfThePanesClient) {
    const Point press = FRAMED + Point(15, 15), look = FRAMED + Point(25, 25);
    game.move(press.x, press.y);
    const Rgb before = at(later(), look);
    game.button(1, true);
    const Rgb held = at(later(), look);
    game.button(1, false);
    const Rgb after = at(later(), look);
    EXPECT_FALSE(held.near(before)) << "the child looks the same pressed (" << held.text() << ") as before ("
                                    << before.text() << "): the press did not reach it";
    EXPECT_TRUE(after.near(before)) << "released: " << after.text() << ", before the press: " << before.text();
}

// A press in the square between the bars of a pane without a client goes to
// the pane: the child lying under the square unseen keeps its own look where
// it shows, in the view. A press on it inside the view still presses it.
TEST_F(ScrollpaneProgramGL, APressInTheSquareBetweenTheBarsReachesNoneOfTheContentItHides) {
    const Point square = CORNER + Point(190, 150), view = CORNER + Point(160, 120), look = CORNER + Point(170, 130);
    game.move(square.x, square.y);
    const Rgb before = at(later(), look);
    game.button(1, true);
    const Rgb held = at(later(), look);
    game.button(1, false);
    later();
    EXPECT_TRUE(held.near(before)) << "pressed in the square between the bars, the child shows " << held.text()
                                   << ", its own look is " << before.text() << ": the press reached it";

    game.move(view.x, view.y);
    later();
    game.button(1, true);
    const Rgb pressed = at(later(), look);
    game.button(1, false);
    const Rgb after = at(later(), look);
    EXPECT_FALSE(pressed.near(before)) << "pressed inside the view, the child shows " << pressed.text()
                                       << ", as it does unpressed: the press did not reach it";
    EXPECT_TRUE(after.near(before)) << "released: " << after.text() << ", before the press: " << before.text();
}

// The square between a pane's bars shows what the same pane with a client
// shows there, not its content; with the bars before the view, scrolled
// content stays out of the square before them.
TEST_F(ScrollpaneProgramGL, APaneWithoutAClientShowsItsContentOnlyInItsView) {
    const Frame f = later();
    const Rgb red = at(f, BELOW + Point(90, 70));
    EXPECT_TRUE(at(f, BELOW_CLIENT + Point(90, 70)).near(red)) << "the content of either pane shows in its view";
    // The square between the bars is 180..199 x 140..159 in the pane: its
    // middle, and its first row and column, which border the view
    std::vector<Point> inSquare{Point(190, 150)};
    for (int i = 0; i < 20; ++i) {
        inSquare.push_back(Point(180 + i, 140));
        inSquare.push_back(Point(180, 140 + i));
    }
    for (const Point& p : inSquare) {
        const Rgb square = at(f, BELOW + p), clientSquare = at(f, BELOW_CLIENT + p);
        const std::string where = "at " + std::to_string(p.x) + ", " + std::to_string(p.y) + " in the pane";
        EXPECT_TRUE(square.near(clientSquare))
            << where << " the square between the bars shows " << square.text() << ", the pane with a client shows "
            << clientSquare.text() << " there; the content is " << red.text();
        EXPECT_FALSE(square.near(red)) << where << " the content shows between the bars";
        if (!square.near(clientSquare) || square.near(red)) break;
    }

    // Both bars' blocks dragged along, in each pane: the marker at the
    // content's corner leaves the view, and red fills the view's corner
    for (const Point& pane : {BEFORE, BEFORE_CLIENT}) {
        SCOPED_TRACE(pane.x == BEFORE.x ? "without a client" : "with a client");
        const Point corner = pane + Point(25, 25);
        const Rgb marked = at(f, corner);
        EXPECT_FALSE(marked.near(red)) << "the marker is not at the view's corner before scrolling";
        drag(pane + Point(30, 10), pane + Point(90, 10));
        drag(pane + Point(10, 30), pane + Point(10, 80));
        const Frame scrolled = later();
        EXPECT_TRUE(at(scrolled, corner).near(red))
            << "not scrolled: the view's corner shows " << at(scrolled, corner).text() << ", was " << marked.text();
    }
    const Frame scrolled = later();
    const Rgb before = at(scrolled, BEFORE + Point(10, 10)), clientBefore = at(scrolled, BEFORE_CLIENT + Point(10, 10));
    EXPECT_TRUE(before.near(clientBefore))
        << "the square before the bars shows " << before.text() << ", the pane with a client shows "
        << clientBefore.text() << " there; the content is " << red.text();
    EXPECT_FALSE(before.near(red)) << "scrolled content shows in the square before the bars";
}

} // namespace
#endif
