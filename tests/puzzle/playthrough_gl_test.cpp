// The whole game played by a machine player: the real game state over the
// real data in a real window, moved only by keys and mouse events that the X
// server delivers (XTest), stepped with a fixed frame time so that the run
// does not depend on how fast the machine draws. It walks from the start
// into the pyramid, solves the pipes and the discs by clicking, the lights
// with the debug key, goes through the opened door, picks up a torch, wins,
// and drops the torch again.
#include "demoworld.h"
// gtest (through demoworld.h) before the X11 headers: they define None.
#include "audio/audio.h"
#include "building.h"
#include "demo.h"
#include "gui/root.h"
#include "gui/widget.h"
#include "input.h"
#include "item.h"
#include "discpuzzle.h"
#include "discsolver.h"
#include "lightsout.h"
#include "netwalk.h"
#include "output.h"
#include "sanitized.h"
#include "scene/cameras.h"
#include "window/x11window.h"
#include "xevents.h"
#include "xserver.h"

#include <X11/extensions/XTest.h>
// XInput's COUNT, which no test uses, would turn enumerators of that name after it into 0
#undef COUNT
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 0.05f;         // game seconds per step
constexpr float SENSITIVITY = 0.004f; // radians per pixel, as the game sets it

// The part of a frame whose pixels pass a test
template<class F> float share(const std::vector<unsigned char>& rgb, F&& test) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += test(rgb[i], rgb[i + 1], rgb[i + 2]) ? 1 : 0;
    return float(n) / float(rgb.size() / 3);
}
bool amber(int r, int g, int b) { return r > 230 && g > 120 && b < 100; }
bool white(int r, int g, int b) { return r > 240 && g > 240 && b > 240; }
bool green(int r, int g, int b) { return g > r + 25 && g > b + 25; }

// The game's standard output, passed on when it ends so that a failed run
// shows what the game and the test said along the way
class Transcript {
public:
    ~Transcript() { text(); }
    const std::string& text() {
        if (m_capture) {
            m_text = m_capture->text();
            m_capture.reset();
            printf("%s", m_text.c_str());
        }
        return m_text;
    }

private:
    std::unique_ptr<OutputCapture> m_capture = std::make_unique<OutputCapture>();
    std::string m_text;
};

// Drives the game through the X server as a person at the keyboard would.
// Each step: the pointer moves first (the input reads its position when it
// updates), then keys and buttons change and the step waits until the
// window has received them, then the game runs one fixed step.
class Player {
public:
    Player(Demo& demo, base::Input* input) : m_demo(demo), m_input(input) {
        auto* window = static_cast<base::X11Window*>(base::Game::getWindow());
        m_window = window;
        m_display = window->getDisplay();
        // Other windows of this program may stand over the game's on a
        // shared display and take its clicks: the game's comes to the top.
        XRaiseWindow(m_display, window->getHandle());
        xevents::waitViewable(m_display, window->getHandle());
        m_origin = xevents::rootPosition(m_display, window->getHandle());
        m_pointer = Point(320, 240);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), m_origin.x + m_pointer.x, m_origin.y + m_pointer.y,
                             CurrentTime);
        XSetInputFocus(m_display, window->getHandle(), RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    ~Player() {
        // Nothing stays held for the next test
        hold(XK_w, false);
        look(false);
        XSync(m_display, False);
        m_window->pumpEvents(m_input);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    base::FPSCamera* camera() const { return m_demo.getCamera(); }
    vec3 position() const { return camera()->getPosition(); }

    // One game step: the pointer has moved already (movePointer), `events`
    // sends key and button changes, and the window must have them all.
    bool step(const std::function<void()>& events = {}, float dt = STEP) {
        XSync(m_display, False);
        m_input->update();
        if (events) events();
        XSync(m_display, False);
        const bool arrived = xevents::pumpUntil(
            m_window, m_input, [&] { return received(); }, 5000);
        if (!arrived) ADD_FAILURE() << "the window did not receive the keys and buttons of step " << m_steps;
        m_demo.step(dt);
        ++m_steps;
        return arrived;
    }

    void movePointer(Point to) {
        m_pointer = to;
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), m_origin.x + to.x, m_origin.y + to.y, CurrentTime);
    }

    void hold(KeySym key, bool down) {
        if (down == m_keys[key]) return;
        m_keys[key] = down;
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), down, CurrentTime);
    }
    // The right button turns the view while it is held
    void look(bool down) { button(3, down); }
    void button(unsigned xButton, bool down) {
        if (down == m_buttons[xButton]) return;
        m_buttons[xButton] = down;
        XTestFakeButtonEvent(m_display, xButton, down, CurrentTime);
    }

    // A key tapped: down in one step, up in the next
    void tap(KeySym key) {
        step([&] { hold(key, true); });
        step([&] { hold(key, false); });
    }

    // A left click at a window point (from the top-left)
    void click(Point at) {
        movePointer(at);
        step([&] { button(1, true); });
        step([&] { button(1, false); });
    }

    // Signed angle, about the up axis, from the view to a horizontal direction
    float headingError(const vec3& direction) const {
        const vec3 f = -camera()->getZAxis();
        const float cross = f.z * direction.x - f.x * direction.z;
        const float dot = f.x * direction.x + f.z * direction.z;
        return atan2f(cross, dot);
    }

    // Turning: the right button held while the pointer moves sideways. When
    // the pointer runs short of room, it is let go and brought back.
    void turnStep(float error, bool walking) {
        int dx = (int)lroundf(-error / SENSITIVITY);
        dx = std::clamp(dx, -60, 60);
        const int x = m_pointer.x + dx;
        if (x < 40 || x > 600) {
            movePointer(Point(320, m_pointer.y));
            step([&] {
                look(false);
                hold(XK_w, walking);
            });
            return;
        }
        movePointer(Point(x, m_pointer.y));
        step([&] {
            look(true);
            hold(XK_w, walking);
        });
    }

    bool face(const vec3& direction, int maxSteps = 200) {
        for (int i = 0; i < maxSteps; ++i) {
            const float error = headingError(direction);
            if (fabsf(error) < 0.004f) {
                step([&] { look(false); });
                return true;
            }
            turnStep(error, false);
        }
        return false;
    }

    // Walks with W, steering with the mouse, until the eye is within reach
    // of a point on the ground plan; then lets go and waits to stand still.
    bool walkTo(float x, float z, float reach = 0.15f, int maxSteps = 600) {
        bool arrived = false;
        for (int i = 0; i < maxSteps; ++i) {
            const vec3 p = position();
            const vec3 to(x - p.x, 0, z - p.z);
            // Slow near the goal: the camera coasts a little after W goes up
            if (to.length() < reach + 0.25f * std::min(1.0f, camera()->getVelocity().length() / 6)) {
                arrived = true;
                break;
            }
            const float error = headingError(to);
            // Straight on when roughly facing it; turn in place when not
            turnStep(error, fabsf(error) < 0.5f);
        }
        step([&] {
            hold(XK_w, false);
            look(false);
        });
        for (int i = 0; i < 40 && camera()->getVelocity().length() > 1e-3f; ++i) step();
        const vec3 p = position();
        return arrived && vec3(x - p.x, 0, z - p.z).length() < reach + 0.4f;
    }

    // Walks to stand 1.2 in front of a board on the wall and faces it
    bool walkBefore(base::SceneNode* board) {
        const vec3 at = board->getDerivedTransform().getTranslation();
        return walkTo(at.x, at.z + 1.2f) && face(vec3(0, 0, -1));
    }

    // Where a world point shows in the window, from the top-left
    Point screenPoint(const vec3& world) const {
        const vec3 s = camera()->project(world, base::Game::getSize());
        return Point((int)lroundf(s.x), base::Game::getHeight() - (int)lroundf(s.y));
    }

    int steps() const { return m_steps; }

    // Stands on the floor at (x, z), the eye 1.5 above it as the game keeps
    // it, looking at a point: where a walk and a turn would have brought it
    bool standAt(float x, float z, const vec3& target) {
        Level::RayResult floor;
        if (!m_demo.getLevel()->intersect(Ray(vec3(x, target.y, z), vec3(0, -1, 0)), 1, 0, 100, floor)) return false;
        camera()->lookAt(vec3(x, target.y - floor.distance + 1.5f, z), target, vec3(0, 1, 0));
        step();
        return (position() - vec3(x, target.y - floor.distance + 1.5f, z)).length() < 0.01f;
    }

private:
    // The window has every key and button this player holds
    bool received() const {
        for (const auto& [key, down] : m_keys)
            if (m_input->keyDown(base::Input::translateKey(XKeysymToKeycode(m_display, key))) != down) return false;
        const int buttons = m_input->getMouse().buttons;
        return ((buttons & base::MOUSE_LEFT) != 0) == m_buttons[1] &&
               ((buttons & base::MOUSE_RIGHT) != 0) == m_buttons[3];
    }

    Demo& m_demo;
    base::Input* m_input;
    base::X11Window* m_window = nullptr;
    Display* m_display = nullptr;
    Point m_origin;
    Point m_pointer;
    std::map<KeySym, bool> m_keys;
    bool m_buttons[6] = {}; // by X button number
    int m_steps = 0;
};

// A fresh world with a player in it, its transcript kept from the first
// step on; ready() takes the first steps, through which the pyramid joins
// the level, and finds its pipe and lights boards
// The pyramid's puzzles and doors as the level holds them
struct Pyramid {
    Building* building = nullptr;
    NetWalk* pipes = nullptr;
    LightsOut* lights = nullptr;
    DiscPuzzle* discs = nullptr;
    Door* west = nullptr;
    Door* east = nullptr;
};
Pyramid findPyramid(Demo& demo) {
    Pyramid found;
    for (base::world::WorldObjectBase* o : demo.getLevel()->getObjects())
        if (Building* b = object_cast<Building>(o)) found.building = b;
    if (!found.building) return found;
    for (Puzzle* p : found.building->getPuzzles()) {
        if (NetWalk* n = dynamic_cast<NetWalk*>(p)) found.pipes = n;
        if (LightsOut* l = dynamic_cast<LightsOut*>(p)) found.lights = l;
        if (DiscPuzzle* d = dynamic_cast<DiscPuzzle*>(p)) found.discs = d;
    }
    for (Door* d : found.building->getDoors()) (d->getClosedPosition().x < 0 ? found.west : found.east) = d;
    return found;
}

struct BoardRound {
    BoardRound(gui::Root& gui, base::Input* input) : demo(std::make_unique<Demo>(&gui)), player(*demo, input) {}
    void ready() {
        ASSERT_TRUE(player.step()) << "the window gets no events";
        player.step();
        const Pyramid found = findPyramid(*demo);
        pipes = found.pipes;
        lights = found.lights;
        ASSERT_TRUE(pipes && lights);
    }
    std::unique_ptr<Demo> demo;
    Transcript transcript;
    Player player;
    NetWalk* pipes = nullptr;
    LightsOut* lights = nullptr;
};

class PlaythroughGL : public ::testing::Test {
protected:
    // The player moves the one pointer and keyboard focus of its X server:
    // a server of its own, unless this program already opened the game on
    // another one. It stops at exit, after the game's window has closed.
    static void SetUpTestSuite() {
        if (worldPointer()) return;
        static xserver::PrivateServer server{false};
        ASSERT_TRUE(server.ok()) << "no private X server";
    }

    void SetUp() override {
        ASSERT_TRUE(world().game->isValid());
        ASSERT_TRUE(base::Game::getWindow()->makeCurrent());
        input = base::Game::getInput();
        input->bindKeys(0, base::Key::W, base::Key::Up);
        input->bindKeys(1, base::Key::S, base::Key::Down);
        input->bindKeys(2, base::Key::A, base::Key::Left);
        input->bindKeys(3, base::Key::D, base::Key::Right);
        input->bindMouseButton(4, base::MOUSE_RIGHT);
        input->bindMouseButton(5, base::MOUSE_MIDDLE);
        gui.load((std::string(OSTRANE_SOURCE_DIR) + "/data/gui.xml").c_str(), nullptr, 31);
        // The sounds the doors, puzzles and pick-up play go to a silent device
        setenv("ALSOFT_DRIVERS", "null", 1);
        captureOutput([&] {
            audioStarted = audio::initialise(false) == 0;
            audio::loadSoundBank((std::string(OSTRANE_SOURCE_DIR) + "/data/audio.xml").c_str());
            audio::createObject();
        });
    }
    void TearDown() override {
        if (audioStarted) captureOutput([] { audio::shutdown(); });
    }

    gui::Root gui{640, 480};
    base::Input* input = nullptr;
    bool audioStarted = false;
};

TEST_F(PlaythroughGL, FromTheStartIntoThePyramidToTheWin) {
    auto owned = std::make_unique<Demo>(&gui);
    Demo& demo = *owned;
    gui::Widget* intro = gui.getWidget<gui::Widget>("intro");
    gui::Widget* win = gui.getWidget<gui::Widget>("win");
    ASSERT_NE(intro, nullptr);
    ASSERT_NE(win, nullptr);

    Transcript transcript;
    Player player(demo, input);
    ASSERT_TRUE(player.step()) << "the window gets no events";
    player.step();
    const Pyramid found = findPyramid(demo);
    Building* building = found.building;
    ASSERT_NE(building, nullptr);
    ASSERT_EQ(building->getPuzzles().size(), 3u);
    ASSERT_EQ(building->getDoors().size(), 2u);
    NetWalk* pipes = found.pipes;
    LightsOut* lights = found.lights;
    DiscPuzzle* discs = found.discs;
    ASSERT_TRUE(pipes && lights && discs);
    Door* west = found.west;
    Door* east = found.east;
    ASSERT_TRUE(west && east);
    saveView(demo, "play-1-start.png");
    EXPECT_TRUE(intro->isVisible());

    // Down the slope to the doorway, and in
    ASSERT_TRUE(player.walkTo(0, 12)) << "at " << where(player.position());
    EXPECT_FALSE(intro->isVisible());
    ASSERT_TRUE(player.face(vec3(0, 0, -1)));
    saveView(demo, "play-2-doorway.png");
    ASSERT_TRUE(player.walkTo(0, 5)) << "at " << where(player.position());
    EXPECT_LT(player.position().y, -2) << "not inside the sunken chamber";

    // The pipes: each block clicked until it points its pipes the right way
    ASSERT_TRUE(player.walkBefore(pipes)) << "at " << where(player.position());
    saveView(demo, "play-3-pipes.png");
    auto settle = [&](Puzzle* p) {
        for (int i = 0; i < 200 && (p->isActive() || pipes->getMovingCount()); ++i) player.step();
    };
    auto clickBlock = [&](NetWalk::Block* b) {
        const Point at = player.screenPoint(b->getDerivedTransform().getTranslation());
        player.click(at);
        settle(pipes);
    };
    int clicks = 0;
    for (int r = 0; r < pipes->getHeight(); ++r) {
        for (int c = 0; c < pipes->getWidth(); ++c) {
            NetWalk::Block* b = pipes->getBlock(c, r);
            if (!b) continue;
            const int mask = b->shape == NetWalk::STRAIGHT ? 1 : 3;
            for (int i = 0; i < 4 && ((b->rotation ^ b->solution) & mask); ++i, ++clicks) clickBlock(b);
            ASSERT_FALSE((b->rotation ^ b->solution) & mask) << "block " << c << "," << r << " does not turn";
        }
    }
    if (!clicks) // dealt solved: a full turn of one block solves it again
        for (int i = 0; i < 4; ++i) clickBlock(pipes->getBlock(0, 0));
    ASSERT_TRUE(pipes->isSolved());
    saveView(demo, "play-4-pipes-solved.png");

    // The lights with the debug key, the board under the cursor
    const vec3 lightsAt = lights->getDerivedTransform().getTranslation();
    ASSERT_TRUE(player.walkBefore(lights)) << "at " << where(player.position());
    // Lit blocks glow where the wall shows round them; dark ones do not
    const float litShare = share(saveView(demo, "play-5-lights.png"), amber);
    int lit = 0;
    for (base::SceneNode* child : lights->getChildren())
        if (auto* b = dynamic_cast<LightsOut::Block*>(child)) lit += b->lit;
    if (lit) { EXPECT_GT(litShare, 0.005f) << lit << " lit blocks do not glow"; }
    player.movePointer(player.screenPoint(lightsAt));
    player.tap(XK_o);
    for (int i = 0; i < 400 && !lights->isSolved(); ++i) player.step();
    ASSERT_TRUE(lights->isSolved());
    EXPECT_LT(share(saveView(demo, "play-5-lights-out.png"), amber), 0.001f) << "dark blocks glow";
    EXPECT_NE(west->getState(), Door::CLOSED) << "the west door waits";
    EXPECT_EQ(east->getState(), Door::CLOSED) << "the east door opened without its puzzle";

    // The discs turned back by clicks, left or right of a disc's centre
    ASSERT_TRUE(player.walkBefore(discs)) << "at " << where(player.position());
    saveView(demo, "play-6-discs.png");
    std::vector<int> moves;
    ASSERT_TRUE(findDiscMoves(*discs, moves));
    if (moves.empty()) moves.assign(6, 0); // dealt solved: a whole turn of one disc
    for (int move : moves) {
        const DiscPuzzle::Disc& disc = discs->getDiscs()[size_t(move / 2)];
        const vec3 local(disc.x + (move % 2 ? 0.05f : -0.05f), move / 2 == 0 ? 0.15f : -0.15f, 0);
        player.click(player.screenPoint(discs->getDerivedTransform() * local));
        for (int i = 0; i < 200 && discs->isActive(); ++i) player.step();
    }
    ASSERT_TRUE(discs->isSolved());
    saveView(demo, "play-7-discs-solved.png");
    EXPECT_NE(east->getState(), Door::CLOSED);

    // Through the west door once it has slid aside
    for (int i = 0; i < 400 && west->getState() != Door::OPEN; ++i) player.step();
    ASSERT_EQ(west->getState(), Door::OPEN);
    const vec3 doorway = west->getClosedPosition();
    ASSERT_TRUE(player.walkTo(doorway.x, doorway.z + 1.6f)) << "at " << where(player.position());
    ASSERT_TRUE(player.face(vec3(0, 0, -1)));
    saveView(demo, "play-8-west-door-open.png");
    ASSERT_TRUE(player.walkTo(doorway.x, doorway.z - 2.8f)) << "blocked at " << where(player.position());

    // The torch on its pedestal, picked up with a click
    Item* torch = nullptr;
    for (Item* item : building->getItems())
        if (!torch || (item->getDerivedTransform().getTranslation() - player.position()).length() <
                          (torch->getDerivedTransform().getTranslation() - player.position()).length())
            torch = item;
    ASSERT_NE(torch, nullptr);
    const vec3 torchAt = torch->getDerivedTransform().getTranslation() + vec3(0, 0.13f, 0);
    ASSERT_TRUE(player.face(torchAt - player.position()));
    // The flame is a small fire, not a wall of light; the vault's floor is
    // stone, with no ground or grass poking through it
    const std::vector<unsigned char> vault = saveView(demo, "play-9-torch.png");
    EXPECT_LT(share(vault, white), 0.05f);
    EXPECT_LT(share(vault, green), 0.01f);
    player.click(player.screenPoint(torchAt));
    ASSERT_EQ(demo.getCarried(0), torch) << "the click missed the torch from " << where(player.position());
    for (int i = 0; i < 10; ++i) player.step();
    EXPECT_LT(player.position().y, -2);
    EXPECT_TRUE(win->isVisible()) << "no win at " << where(player.position());
    EXPECT_LT(share(saveView(demo, "play-10-win.png"), white), 0.05f);

    // Dropped again: it falls from the hand and comes to rest on the stone
    const vec3 held = torch->getDerivedTransform().getTranslation();
    player.click(player.screenPoint(held + vec3(0, 0.22f, 0)));
    ASSERT_EQ(demo.getCarried(0), nullptr) << "the click missed the carried torch";
    for (int i = 0; i < 100 && torch->isActive(); ++i) player.step();
    EXPECT_FALSE(torch->isActive()) << "still falling";
    const vec3 rest = torch->getDerivedTransform().getTranslation();
    EXPECT_LT(rest.y, held.y - 0.5f) << "it did not fall";
    Level::RayResult floor;
    ASSERT_TRUE(demo.getLevel()->intersect(Ray(rest + vec3(0, 1, 0), vec3(0, -1, 0)), 1, 0, 3, floor));
    EXPECT_NEAR(floor.distance, 1.0f, 0.05f) << "the torch rests off the floor";
    saveView(demo, "play-11-dropped.png");

    const std::string out = transcript.text();
    printf("played in %d steps of %g s\n", player.steps(), STEP);
    // Each puzzle says it once, in the order they were solved, and the pick-up follows
    const size_t solvedPipes = out.find("Solved\n");
    const size_t solvedLights = out.find("Solved\n", solvedPipes + 1);
    const size_t solvedDiscs = out.find("Solved!\n");
    const size_t yoink = out.find("Yoink\n");
    EXPECT_EQ(occurrences(out, "Solved\n"), 2u) << out;
    EXPECT_EQ(occurrences(out, "Solved!\n"), 1u) << out;
    EXPECT_EQ(occurrences(out, "Yoink\n"), 1u) << out;
    EXPECT_EQ(occurrences(out, "Drop\n"), 1u) << out;
    ASSERT_NE(solvedLights, std::string::npos) << out;
    ASSERT_NE(solvedDiscs, std::string::npos) << out;
    ASSERT_NE(yoink, std::string::npos) << out;
    EXPECT_LT(solvedLights, solvedDiscs);
    EXPECT_LT(solvedDiscs, yoink);
    EXPECT_LT(yoink, out.find("Drop\n"));
    owned.reset();
}

// Every block of the pipes and the lights clicked where the player sees it,
// from where a player stands: in front of the board, close against the wall
// and off to the side. A click near a corner of a block's face, or on its
// stone beside the middle where no pipe runs, turns or presses that block and
// no other; a pipe block turns clockwise when clicked right of its middle.
TEST_F(PlaythroughGL, EveryBlockAnswersAClickWhereItIsSeen) {
    BoardRound round(gui, input);
    ASSERT_NO_FATAL_FAILURE(round.ready());
    Demo& demo = *round.demo;
    Player& player = round.player;
    NetWalk* pipes = round.pipes;
    LightsOut* lights = round.lights;

    struct Spot {
        const char* name;
        float out;        // from the board
        float aside;      // from the cell, sideways, to alternate sides from cell to cell
        bool facingBoard; // in front of the board's middle rather than of the cell
    } spots[] = {{"in front of the board", 1.2f, 0, true},
                 {"against the wall", 0.55f, 0, false},
                 {"off to the side", 1.0f, 0.9f, false}};
    std::vector<std::string> failures;
    // Stands at each spot for a block and clicks the points of its face
    // (board space, from the block's centre) that points() gives for the side
    // the player stands on (+1 right of the block); check says what went
    // wrong, if anything, and reset readies the board for the next click.
    auto clickBlock = [&](Puzzle* board, int c, int r, base::SceneNode* block, float face,
                          const std::function<std::vector<vec2>(float side)>& points,
                          const std::function<std::string(const vec2&)>& check, const std::function<void()>& reset) {
        const Matrix& m = board->getDerivedTransform();
        const vec3 centre = block->getPosition();
        for (const Spot& spot : spots) {
            const float aside = spot.facingBoard ? -centre.x : spot.aside * ((c + r) % 2 ? 1 : -1);
            const vec3 feet = m * vec3(centre.x + aside, 0, spot.out);
            ASSERT_TRUE(player.standAt(feet.x, feet.z, m * vec3(centre.x, centre.y, face))) << spot.name;
            for (const vec2& at : points(aside > 0.01f ? 1.f : aside < -0.01f ? -1.f : 0.f)) {
                const Point pointer = player.screenPoint(m * vec3(centre.x + at.x, centre.y + at.y, face));
                player.click(pointer);
                const std::string wrong = check(at);
                if (!wrong.empty()) {
                    // Where the game's pick lands, from the block's middle
                    vec3 landed;
                    const Object* hit = demo.pick(Point(pointer.x, base::Game::getHeight() - pointer.y), landed);
                    const vec3 l = m.inverseTransform(landed) - vec3(centre.x, centre.y, 0);
                    char text[200];
                    snprintf(text, sizeof text,
                             "%s, cell %d,%d, (%+.3f, %+.3f) from its middle: %s (pick: %s at %+.3f, %+.3f, %.3f)",
                             spot.name, c, r, at.x, at.y, wrong.c_str(), hit ? hit->getTypeName() : "nothing", l.x, l.y,
                             l.z);
                    failures.push_back(text);
                }
                reset();
            }
        }
    };

    // The pipes after P has dealt a new board
    const vec3 pipesAt = pipes->getDerivedTransform().getTranslation();
    auto rotations = [&] {
        std::vector<int> r;
        for (base::SceneNode* child : pipes->getChildren()) r.push_back(static_cast<NetWalk::Block*>(child)->rotation);
        return r;
    };
    auto deal = [&] {
        std::vector<int> d = rotations();
        for (base::SceneNode* child : pipes->getChildren())
            d.push_back(static_cast<NetWalk::Block*>(child)->shape * 8 + static_cast<NetWalk::Block*>(child)->solution);
        return d;
    };
    const std::vector<int> first = deal();
    ASSERT_TRUE(player.standAt(pipesAt.x, pipesAt.z + 1.2f, pipesAt));
    // On a block's middle: the board's own middle is a gap between four
    player.movePointer(player.screenPoint(pipes->getBlock(3, 1)->getDerivedTransform().getTranslation()));
    player.tap(XK_p);
    ASSERT_NE(deal(), first) << "P dealt no new board";
    // Where a block's pipes run (bit 0 up, 1 right, 2 down, 3 left) at
    // rotation 0; each quarter turn is clockwise
    const unsigned runs[4] = {1, 1 | 4, 1 | 2, 2 | 4 | 8};
    // Under the sanitizers the first two rows of each board: blocks on its
    // edges and inside, each clicked from the three places as everywhere
    const int pipeRows = runLength(pipes->getHeight(), 2);
    for (int r = 0; r < pipeRows; ++r) {
        for (int c = 0; c < pipes->getWidth(); ++c) {
            NetWalk::Block* block = pipes->getBlock(c, r);
            if (block->solution == 4) continue; // no pipes: behind the board, out of sight
            const size_t index = c + r * pipes->getWidth();
            std::vector<int> before = rotations();
            // Near the corners; then on the stone close beside the middle,
            // above or below it where no pipe runs, on the side away from the
            // player (a dead end's cap stands too tall for that)
            const auto points = [&](float side) {
                std::vector<vec2> p = {{-0.085f, 0.085f}, {0.085f, 0.085f}, {-0.085f, -0.085f}, {0.085f, -0.085f}};
                const int turns = block->rotation;
                const unsigned run = ((runs[block->shape] << turns) | (runs[block->shape] >> (4 - turns))) & 15;
                const float x = side ? -side * 0.03f : 0.03f;
                if (block->shape != NetWalk::DEAD_END && (run & 5) != 5)
                    p.push_back(vec2(x, run & 1 ? -0.085f : 0.085f));
                return p;
            };
            const auto check = [&](const vec2& at) {
                std::vector<int> expected = before;
                expected[index] = (expected[index] + (at.x > 0 ? 1 : 3)) % 4;
                const std::vector<int> now = rotations();
                if (now == expected) return std::string();
                if (now == before) return std::string("nothing turned");
                if (now[index] != before[index])
                    return std::string(at.x > 0 ? "turned anticlockwise" : "turned clockwise");
                return std::string("another block turned");
            };
            const auto reset = [&] {
                for (int i = 0; i < 20 && pipes->getMovingCount(); ++i) player.step({}, 0.2f);
                before = rotations();
            };
            clickBlock(pipes, c, r, block, 0, points, check, reset);
        }
    }

    // The lights, every one lit: near the corners of its frame
    auto lit = [&] {
        uint32_t bits = 0;
        for (int i = 0; i < 25; ++i) bits |= (uint32_t)lights->getBlock(i % 5, i / 5)->lit << i;
        return bits;
    };
    auto lightAll = [&] {
        for (int i = 0; i < 25; ++i) {
            LightsOut::Block* b = lights->getBlock(i % 5, i / 5);
            b->lit = 1;
            b->setPosition(vec3(b->getPosition().x, b->getPosition().y, 0.1f));
        }
        for (int i = 0; i < 20 && lights->getMovingCount(); ++i) player.step({}, 0.2f);
    };
    lightAll();
    const auto corners = [](float) {
        return std::vector<vec2>{{-0.09f, 0.09f}, {0.09f, 0.09f}, {-0.09f, -0.09f}, {0.09f, -0.09f}};
    };
    for (int i = 0; i < runLength(25, 10); ++i) {
        const int c = i % 5, r = i / 5;
        uint32_t pressed = 1u << i;
        if (c > 0) pressed |= 1u << (i - 1);
        if (c < 4) pressed |= 1u << (i + 1);
        if (r > 0) pressed |= 1u << (i - 5);
        if (r < 4) pressed |= 1u << (i + 5);
        const auto check = [&](const vec2&) {
            const uint32_t now = lit();
            if (now == (0x1FFFFFFu ^ pressed)) return std::string();
            return std::string(now == 0x1FFFFFFu ? "nothing pressed" : "another block pressed");
        };
        // The frame's face: 0.02 before the block's middle, which stands 0.1 out
        clickBlock(lights, c, r, lights->getBlock(c, r), 0.12f, corners, check, lightAll);
    }
    std::string list;
    for (size_t i = 0; i < failures.size() && i < 30; ++i) list += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " clicks went wrong, among them:\n" << list;
    round.demo.reset();
}

// Clicks at the edge of reach, from close against the back wall beside each
// board (between the two boards among them) and a little further out, where
// the far blocks lie just beyond the 2 units a hand reaches. A click on a
// block that shows under the pointer presses or turns that block or, out of
// reach, nothing: never a neighbour. Whether the block shows there is read
// from the frame, with the block hidden and shown.
TEST_F(PlaythroughGL, AClickAnswersOnlyForTheBlockUnderThePointer) {
    BoardRound round(gui, input);
    ASSERT_NO_FATAL_FAILURE(round.ready());
    LightsOut* lights = round.lights;
    NetWalk* pipes = round.pipes;
    Player& player = round.player;
    Demo& demo = *round.demo;

    struct Board {
        const char* name;
        Puzzle* puzzle;
        int width, height;
        float face; // the blocks' fronts, before their middles
        std::function<base::SceneNode*(int, int)> block;
        std::function<std::vector<int>()> state;
        // The state a press of a block leaves
        std::function<bool(const std::vector<int>& before, const std::vector<int>& after, int c, int r)> pressed;
        std::function<void()> settle;
    };
    const auto lightState = [&] {
        std::vector<int> s;
        for (base::SceneNode* child : lights->getChildren()) s.push_back(static_cast<LightsOut::Block*>(child)->lit);
        return s;
    };
    const auto pipeState = [&] {
        std::vector<int> s;
        for (base::SceneNode* child : pipes->getChildren()) s.push_back(static_cast<NetWalk::Block*>(child)->rotation);
        return s;
    };
    int pattern = 0;
    const Board boards[] = {
        {"lights", lights, lights->getWidth(), lights->getHeight(), 0.02f,
         [&](int c, int r) { return (base::SceneNode*)lights->getBlock(c, r); }, lightState,
         [&](const std::vector<int>& before, const std::vector<int>& after, int c, int r) {
             // Only a lit block answers, and with its neighbours
             std::vector<int> expected = before;
             for (const Point& d : {Point(0, 0), Point(-1, 0), Point(1, 0), Point(0, -1), Point(0, 1)})
                 if (c + d.x >= 0 && c + d.x < 5 && r + d.y >= 0 && r + d.y < 5) expected[c + d.x + (r + d.y) * 5] ^= 1;
             return before[c + r * 5] && after == expected;
         },
         [&] {
             // Every other block lit and standing out, the others back in
             // the board behind the board's front; which ones alternates
             for (int i = 0; i < 25; ++i) {
                 auto* b = lights->getBlock(i % 5, i / 5);
                 b->lit = (i % 5 + i / 5 + pattern) % 2;
                 b->setPosition(vec3(b->getPosition().x, b->getPosition().y, b->lit ? 0.1f : 0.f));
             }
             for (int i = 0; i < 20 && lights->getMovingCount(); ++i) player.step({}, 0.2f);
         }},
        {"pipes", pipes, pipes->getWidth(), pipes->getHeight(), 0,
         [&](int c, int r) { return (base::SceneNode*)pipes->getBlock(c, r); }, pipeState,
         [&](const std::vector<int>& before, const std::vector<int>& after, int c, int r) {
             // That block turned a quarter either way, and no other
             for (size_t i = 0; i < after.size(); ++i)
                 if ((after[i] != before[i]) != (i == size_t(c + r * pipes->getWidth()))) return false;
             return true;
         },
         [&] {
             for (int i = 0; i < 20 && pipes->getMovingCount(); ++i) player.step({}, 0.2f);
         }},
    };
    // Board space: x from the board's middle, out from the wall
    const vec2 spots[] = {{-0.9f, 0.5f}, {-1.3f, 0.35f}, {-1.6f, 0.4f}, {0.9f, 0.5f},
                          {1.6f, 0.4f},  {-1.2f, 0.9f},  {0.3f, 1.8f}};
    // Under the sanitizers every other spot, the first and the last among
    // them, left and right of the boards: they click blocks on both sides of
    // the reach and run every line of the engine and the game all seven run
    // but a swept sphere's meeting with a box's edge (its own test runs it)
    const size_t stride = size_t(runLength(1, 2));
    std::vector<std::string> failures;
    int answered = 0, unanswered = 0, unseen = 0;
    for (const Board& board : boards) {
        const Matrix& m = board.puzzle->getDerivedTransform();
        for (size_t tried = 0; tried < std::size(spots); tried += stride) {
            const vec2& spot = spots[tried];
            ++pattern;
            board.settle();
            const vec3 feet = m * vec3(spot.x, 0, spot.y);
            ASSERT_TRUE(player.standAt(feet.x, feet.z, m * vec3(0, 0, board.face))) << board.name << where(feet);
            char name[64];
            snprintf(name, sizeof name, "reach-%s-%+.1f-%.2f.png", board.name, spot.x, spot.y);
            saveView(demo, name);
            for (int r = 0; r < board.height; ++r)
                for (int c = 0; c < board.width; ++c) {
                    base::SceneNode* block = board.block(c, r);
                    const vec3 centre = m * (block->getPosition() + vec3(0, 0, board.face));
                    // Blocks well within reach are the other test's
                    if ((centre - player.position()).length() < 1.7f) continue;
                    const Point pointer = player.screenPoint(centre);
                    if (pointer.x < 2 || pointer.y < 2 || pointer.x > 637 || pointer.y > 477) {
                        ++unseen;
                        continue;
                    }
                    // The block shows under the pointer when hiding it changes
                    // that pixel and the eight round it
                    const std::vector<unsigned char> shown = saveView(demo, nullptr);
                    block->setVisible(false);
                    const std::vector<unsigned char> hidden = saveView(demo, nullptr);
                    block->setVisible(true);
                    bool covers = true;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const size_t at = (size_t(479 - pointer.y - dy) * 640 + pointer.x + dx) * 3;
                            covers = covers && std::abs(shown[at] - hidden[at]) +
                                                       std::abs(shown[at + 1] - hidden[at + 1]) +
                                                       std::abs(shown[at + 2] - hidden[at + 2]) >=
                                                   12;
                        }
                    if (!covers) {
                        ++unseen;
                        continue;
                    }
                    const std::vector<int> before = board.state();
                    player.click(pointer);
                    const std::vector<int> after = board.state();
                    if (after == before)
                        ++unanswered;
                    else if (board.pressed(before, after, c, r))
                        ++answered;
                    else {
                        // Where the game's pick lands, in board space
                        vec3 landed;
                        demo.pick(Point(pointer.x, base::Game::getHeight() - pointer.y), landed);
                        char text[240];
                        snprintf(text, sizeof text,
                                 "%s: block %d,%d at %s, %.2f away, seen from %s: another block answered (pick at %s)",
                                 board.name, c, r, where(block->getPosition()).c_str(),
                                 (centre - player.position()).length(), where(player.position()).c_str(),
                                 where(m.inverseTransform(landed)).c_str());
                        failures.push_back(text);
                    }
                    board.settle();
                }
        }
    }
    std::string list;
    for (size_t i = 0; i < failures.size() && i < 30; ++i) list += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " clicks went wrong, among them:\n" << list;
    // Both sides of the reach were tried
    EXPECT_GT(answered, 10);
    EXPECT_GT(unanswered, 10);
    printf("answered %d, out of reach %d, not seen %d\n", answered, unanswered, unseen);
    round.demo.reset();
}

// From close against the back wall left of the lights, towards the pipes,
// the blocks of the lights' far column lie just beyond the 2 units a hand
// reaches. A click well inside such a block, as it is drawn, reaches no
// cell: not that block, and not a nearer one through the board's front,
// which stands before a block lying dark in the board. One step closer the
// same click reaches that block, and presses it when it is lit. The game
// says which cell a click reached ("Hit c r"); the lights, what was pressed.
TEST_F(PlaythroughGL, ABlockJustBeyondReachTakesNoClickNorPassesItOn) {
    BoardRound round(gui, input);
    ASSERT_NO_FATAL_FAILURE(round.ready());
    round.transcript.text(); // from here on each click's output is read on its own
    LightsOut* lights = round.lights;
    Player& player = round.player;
    Demo& demo = *round.demo;
    const Matrix& m = lights->getDerivedTransform();
    const float reach = 2;

    const auto lit = [&] {
        uint32_t bits = 0;
        for (int i = 0; i < 25; ++i) bits |= (uint32_t)lights->getBlock(i % 5, i / 5)->lit << i;
        return bits;
    };
    const auto cells = [](uint32_t bits) {
        std::string text;
        for (int i = 0; i < 25; ++i)
            if (bits >> i & 1) text += (text.empty() ? "" : " ") + std::to_string(i % 5) + "," + std::to_string(i / 5);
        return text.empty() ? std::string("none") : text;
    };
    // The cells the game says a click reached
    const auto reached = [](const std::string& said) {
        std::string text;
        for (size_t at = said.find("Hit "); at != std::string::npos; at = said.find("Hit ", at + 1)) {
            int c = -1, r = -1;
            if (sscanf(said.c_str() + at, "Hit %d %d", &c, &r) == 2)
                text += (text.empty() ? "" : " ") + std::to_string(c) + "," + std::to_string(r);
        }
        return text.empty() ? std::string("none") : text;
    };
    // Every block lit and standing out but the last `dark` of the row
    // clicked, which lie back in the board, behind the board's front
    const auto arrange = [&](int row, int dark) {
        for (int i = 0; i < 25; ++i) {
            LightsOut::Block* b = lights->getBlock(i % 5, i / 5);
            b->lit = !(i / 5 == row && i % 5 >= 5 - dark);
            b->setPosition(vec3(b->getPosition().x, b->getPosition().y, b->lit ? 0.1f : 0.f));
        }
        for (int i = 0; i < 20 && lights->getMovingCount(); ++i) player.step({}, 0.2f);
    };
    // A pixel near `near` well inside the block as drawn: hiding the block
    // changes it and every pixel round it, a margin of two if the block is
    // that wide there, else of one. Seen edge-on the block is a thin strip,
    // and its face's middle can fall on the strip's edge.
    const auto inside = [&](base::SceneNode* block, Point near, Point& at) {
        const std::vector<unsigned char> shown = saveView(demo, nullptr);
        block->setVisible(false);
        const std::vector<unsigned char> hidden = saveView(demo, nullptr);
        block->setVisible(true);
        const auto covered = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= 640 || y >= 480) return false;
            const size_t i = (size_t(479 - y) * 640 + x) * 3;
            return std::abs(shown[i] - hidden[i]) + std::abs(shown[i + 1] - hidden[i + 1]) +
                       std::abs(shown[i + 2] - hidden[i + 2]) >=
                   12;
        };
        const auto margin = [&](int x, int y) {
            int k = 0;
            for (; k < 2; ++k)
                for (int dy = -k - 1; dy <= k + 1; ++dy)
                    for (int dx = -k - 1; dx <= k + 1; ++dx)
                        if (!covered(x + dx, y + dy)) return k;
            return k;
        };
        int best = 0, nearest = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const int k = margin(near.x + dx, near.y + dy), d = dx * dx + dy * dy;
                if (k > best || (k == best && k && d < nearest)) {
                    best = k;
                    nearest = d;
                    at = Point(near.x + dx, near.y + dy);
                }
            }
        return best > 0;
    };
    // How far along the ray under a pixel the lights are met, reach aside
    const auto met = [&](Point at) {
        const Ray ray = player.camera()->getRay(Point(at.x, base::Game::getHeight() - at.y), base::Game::getSize());
        Level::RayResult r;
        if (!demo.getLevel()->intersect(ray, ~0u, 0, 100, r) || r.object != lights) return -1.f;
        return r.distance;
    };

    struct Pattern {
        const char* name;
        int dark; // blocks dark from the far end of the row
    } patterns[] = {{"lit", 0}, {"dark, its neighbour lit", 1}, {"dark in its row", 5}};
    // Board space: x from the board's middle, out from the wall
    const vec2 spots[] = {{-1.4f, 0.3f}, {-1.5f, 0.4f}, {-1.5f, 0.5f}, {-1.3f, 0.7f}, {-1.2f, 0.9f}};
    std::vector<std::string> failures;
    int tried[3][3] = {};
    int skipped = 0;
    for (const vec2& spot : spots)
        for (int row = 1; row <= 3; ++row)
            for (int p = 0; p < 3; ++p) {
                const Pattern& pattern = patterns[p];
                LightsOut::Block* block = lights->getBlock(4, row);
                arrange(row, pattern.dark);
                vec3 feet = m * vec3(spot.x, 0, spot.y);
                ASSERT_TRUE(player.standAt(feet.x, feet.z, m * vec3(0, 0, 0.02f))) << where(feet);
                // Near the middle of the block's face
                const vec3 face = m * (block->getPosition() + vec3(0, 0, 0.02f));
                if (row == 2 && pattern.dark == 5) {
                    char name[64];
                    snprintf(name, sizeof name, "reach-lights-far-%+.1f-%.1f.png", spot.x, spot.y);
                    saveView(demo, name);
                }
                Point pointer;
                const bool shown = inside(block, player.screenPoint(face), pointer);
                float distance = shown ? met(pointer) : -1;
                if (!shown || distance <= reach || distance > reach + 0.15f) {
                    ++skipped;
                    continue;
                }
                ++tried[row - 1][p];
                char seen[160];
                snprintf(seen, sizeof seen, "block 4,%d (%s), met %.3f away from %s", row, pattern.name, distance,
                         where(player.position()).c_str());
                uint32_t before = lit();
                std::string said = captureOutput([&] { player.click(pointer); });
                printf("%s", said.c_str());
                if (lit() != before || reached(said) != "none")
                    failures.push_back(std::string(seen) + ": the click reached " + reached(said) + " and toggled " +
                                       cells(lit() ^ before));

                // A step towards the block: the same click reaches it
                arrange(row, pattern.dark);
                vec3 towards = face - feet;
                towards.y = 0;
                feet += towards.normalised() * 0.3f;
                ASSERT_TRUE(player.standAt(feet.x, feet.z, m * vec3(0, 0, 0.02f))) << where(feet);
                distance = inside(block, player.screenPoint(face), pointer) ? met(pointer) : -1;
                snprintf(seen, sizeof seen, "block 4,%d (%s), met %.3f away from %s", row, pattern.name, distance,
                         where(player.position()).c_str());
                if (distance < 0 || distance >= reach) {
                    failures.push_back(std::string(seen) + ": a step closer the block is not shown within reach");
                    continue;
                }
                before = lit();
                said = captureOutput([&] { player.click(pointer); });
                printf("%s", said.c_str());
                uint32_t pressed = 0;
                if (!pattern.dark)
                    for (const Point& d : {Point(0, 0), Point(-1, 0), Point(0, -1), Point(0, 1)})
                        pressed |= 1u << (4 + d.x + (row + d.y) * 5);
                const std::string expected = "4," + std::to_string(row);
                if (lit() != (before ^ pressed) || reached(said) != expected)
                    failures.push_back(std::string(seen) + ", a step closer: the click reached " + reached(said) +
                                       " and toggled " + cells(lit() ^ before) + ", not " + cells(pressed));
            }
    std::string list;
    for (const std::string& failure : failures) list += failure + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " clicks went wrong:\n" << list;
    // Each of the three blocks was clicked just beyond reach, lit and dark
    for (int row = 1; row <= 3; ++row)
        for (int p = 0; p < 3; ++p)
            EXPECT_GT(tried[row - 1][p], 0)
                << "block 4," << row << " (" << patterns[p].name << ") was not shown just beyond reach from any spot";
    printf("clicked just beyond reach %d times, %d blocks not shown just beyond reach\n",
           int(std::size(spots)) * 9 - skipped, skipped);
    round.demo.reset();
}

// Clicks into the gaps between blocks, seen at a grazing angle from beside
// each board, close to its wall: the pointer shows the wall between two
// blocks (or under a lit one, which stands out of the board) and nothing of
// any block. Such a ray meets no block, so no block is pressed or turned and
// the game names no cell ("Hit c r"), though the ray passes through the
// board's box in front of blocks further along. Among the gaps: between
// dark 3,2 of the lights and the lit side of 4,2. Whether a block shows
// under the pointer is read from the frame, with every block hidden and shown.
TEST_F(PlaythroughGL, AClickIntoAGapBetweenBlocksPressesNone) {
    BoardRound round(gui, input);
    ASSERT_NO_FATAL_FAILURE(round.ready());
    round.transcript.text(); // from here on each click's output is read on its own
    LightsOut* lights = round.lights;
    NetWalk* pipes = round.pipes;
    Player& player = round.player;
    Demo& demo = *round.demo;
    const float reach = 2;

    // Both boards: each light, then each pipe's turn
    const auto state = [&] {
        std::vector<int> s;
        for (base::SceneNode* child : lights->getChildren()) s.push_back(static_cast<LightsOut::Block*>(child)->lit);
        for (base::SceneNode* child : pipes->getChildren()) s.push_back(static_cast<NetWalk::Block*>(child)->rotation);
        return s;
    };
    const auto changed = [&](const std::vector<int>& before, const std::vector<int>& after) {
        std::string text;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i]) continue;
            const bool light = i < 25;
            const int k = int(light ? i : i - 25), w = light ? 5 : pipes->getWidth();
            text += std::string(text.empty() ? "" : " ") + (light ? "light " : "pipe ") + std::to_string(k % w) + "," +
                    std::to_string(k / w);
        }
        return text.empty() ? std::string("nothing") : text;
    };
    // The lights in a checkerboard, the lit ones standing out of the board:
    // every gap lies between a dark block's face and a lit block's side. With
    // odd set, 3,2 is dark and 4,2 lit.
    const auto arrange = [&](bool odd) {
        for (int i = 0; i < 25; ++i) {
            LightsOut::Block* b = lights->getBlock(i % 5, i / 5);
            b->lit = (i % 5 + i / 5 + odd) % 2;
            b->setPosition(vec3(b->getPosition().x, b->getPosition().y, b->lit ? 0.1f : 0.f));
        }
        for (int i = 0; i < 20 && (lights->getMovingCount() || pipes->getMovingCount()); ++i) player.step({}, 0.2f);
    };
    // The frame, and the frame without a block of either board
    std::vector<unsigned char> shown, bare;
    const auto look = [&] {
        shown = saveView(demo, nullptr);
        for (Puzzle* board : {(Puzzle*)lights, (Puzzle*)pipes})
            for (base::SceneNode* block : board->getChildren()) block->setVisible(false);
        bare = saveView(demo, nullptr);
        for (Puzzle* board : {(Puzzle*)lights, (Puzzle*)pipes})
            for (base::SceneNode* block : board->getChildren()) block->setVisible(true);
    };
    // A pixel near `near` where no block shows, nor within two pixels round
    // it: the pixels are the same to the last bit with the blocks and
    // without, since a block's dark stone can come within a few levels of
    // the wall's
    const auto clear = [&](Point near, Point& at) {
        const auto same = [&](int x, int y) {
            if (x < 2 || y < 2 || x > 637 || y > 477) return false;
            const size_t i = (size_t(479 - y) * 640 + x) * 3;
            return shown[i] == bare[i] && shown[i + 1] == bare[i + 1] && shown[i + 2] == bare[i + 2];
        };
        int nearest = -1;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                bool all = true;
                for (int ky = -2; ky <= 2 && all; ++ky)
                    for (int kx = -2; kx <= 2 && all; ++kx) all = same(near.x + dx + kx, near.y + dy + ky);
                if (all && (nearest < 0 || dx * dx + dy * dy < nearest)) {
                    nearest = dx * dx + dy * dy;
                    at = Point(near.x + dx, near.y + dy);
                }
            }
        return nearest >= 0;
    };

    struct Board {
        const char* name;
        Puzzle* puzzle;
        int width, height;
        int patterns; // the lights in both checkerboards
    } boards[] = {{"lights", lights, lights->getWidth(), lights->getHeight(), 2},
                  {"pipes", pipes, pipes->getWidth(), pipes->getHeight(), 1}};
    // Board space: x from the board's middle, out from the wall
    const vec2 spots[] = {{-0.9f, 0.5f}, {-1.3f, 0.35f}, {-1.6f, 0.4f}, {0.9f, 0.5f}, {1.3f, 0.35f}, {1.6f, 0.4f}};
    // Under the sanitizers every other spot from the first, left and right
    // of the boards: the gaps they click reach every line of the engine and
    // the game all six reach but a swept sphere's meeting with a box's edge
    // as the player stands (its own test runs it)
    const size_t stride = size_t(runLength(1, 2));
    std::vector<std::string> failures;
    int clicked = 0, inReach = 0, hidden = 0;
    bool clickedBetweenDark32AndLit42 = false;
    for (const Board& board : boards) {
        const Matrix& m = board.puzzle->getDerivedTransform();
        const float s = board.puzzle == lights ? lights->getPitch() : pipes->getPitch();
        for (size_t k = 0; k < std::size(spots); k += stride)
            for (int pattern = 0; pattern < board.patterns; ++pattern) {
                const vec2& spot = spots[k];
                arrange(pattern == 1);
                const vec3 feet = m * vec3(spot.x, 0, spot.y);
                ASSERT_TRUE(player.standAt(feet.x, feet.z, m * vec3(0, 0, 0.02f))) << board.name << where(feet);
                look();
                // Between c,r and c+1,r, then between c,r and c,r+1
                for (int across = 0; across < 2; ++across)
                    for (int r = 0; r < board.height - across; ++r)
                        for (int c = 0; c < board.width - 1 + across; ++c) {
                            const vec3 gap((c + (across ? 0.5f : 1.f)) * s - board.width * s / 2,
                                           board.height * s / 2 - (r + (across ? 1.f : 0.5f)) * s, 0);
                            const float distance = (m * gap - player.position()).length();
                            if (distance > reach + 0.3f) continue;
                            Point pointer;
                            if (!clear(player.screenPoint(m * gap), pointer)) {
                                ++hidden;
                                continue;
                            }
                            char name[160];
                            snprintf(name, sizeof name, "%s%s, gap %d,%d-%d,%d, %.2f away, seen from %s at (%d, %d)",
                                     board.name, board.patterns > 1 ? (pattern ? " (3,2 dark)" : " (3,2 lit)") : "", c,
                                     r, c + !across, r + across, distance, where(player.position()).c_str(), pointer.x,
                                     pointer.y);
                            ++clicked;
                            inReach += distance < reach;
                            if (board.puzzle == lights && pattern == 1 && !across && c == 3 && r == 2 &&
                                distance < reach)
                                clickedBetweenDark32AndLit42 = true;
                            const std::vector<int> before = state();
                            const std::string said = captureOutput([&] { player.click(pointer); });
                            printf("%s", said.c_str());
                            const std::vector<int> after = state();
                            if (after == before && said.find("Hit ") == std::string::npos) continue;
                            // Where the game's pick lands, in board space
                            vec3 landed;
                            demo.pick(Point(pointer.x, base::Game::getHeight() - pointer.y), landed);
                            failures.push_back(std::string(name) + ": the game said \"" +
                                               said.substr(0, said.find('\n')) + "\" and " + changed(before, after) +
                                               " changed (pick at " + where(m.inverseTransform(landed)) + ")");
                            // The boards as they were, and the frames with them
                            for (int i = 0; i < 20 && pipes->getMovingCount(); ++i) player.step({}, 0.2f);
                            arrange(pattern == 1);
                            look();
                        }
            }
    }
    std::string list;
    for (size_t i = 0; i < failures.size() && i < 30; ++i) list += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << clicked << " clicks into gaps pressed:\n" << list;
    EXPECT_GT(inReach, 20) << "clicks into gaps within reach";
    EXPECT_TRUE(clickedBetweenDark32AndLit42) << "no click within reach between dark 3,2 and lit 4,2 of the lights";
    printf("clicked into %d gaps, %d within reach; %d gaps not seen clear\n", clicked, inReach, hidden);
    round.demo.reset();
}

} // namespace
