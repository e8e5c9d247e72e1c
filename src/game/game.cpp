/*
 * Ties a window, an input object and a state manager into one running game and drives them until
 * no state is left. Both constructors end in initialise(), which registers the window, hooks its
 * callbacks to the manager and creates the input object. run() then takes the fixed or the
 * variable loop, and each pass pumps events, updates the current state, draws it and swaps
 * buffers. A state must be set before run(), as either loop ends at once when the manager has
 * neither a current nor a next state. The static functions reach the game through s_game.
 */
#include "game/game.h"
#include "glerror.h"
#include "input.h"
#include "opengl.h"
#include "window/window.h"
#include "window/x11window.h"

#include <cstdio>
#include <cstdlib>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace base {

namespace {
Game* s_game = nullptr;

// The loop measures on the monotonic clock, so a change of the system time
// can neither stall it nor make it race through a backlog.
uint64_t monotonicTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so a 32-bit tv_sec cannot overflow. The division drops part
    // microseconds: 2 s and 1500 ns give 2000001.
    return (uint64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}
void sleepMicroseconds(int us) { usleep(us); }

Game::Clock s_clock = monotonicTicks;
Game::Sleep s_sleep = sleepMicroseconds;
} // namespace

// With a game already registered, the size, depth, mode and window parameter are ignored and only
// the frame rate changes. The result of new is not kept because the constructor stores itself in
// s_game.
Game* Game::create(int width, int height, int colourBits, bool fullscreen, int fps, int windowParameter) {
    if (s_game)
        printf("Warning: A game instance already exists.\n");
    else
        new Game(width, height, colourBits, fullscreen, windowParameter);
    // Has to follow construction, since initialise() resets the rate to 0.
    s_game->m_targetFps = fps;
    return s_game;
}

Game::Game(int width, int height, int colourBits, bool fullscreen, int windowParameter) {
    if (s_game) {
        printf("Warning: Cant have more than one Game instance\n");
        return;
    }
    s_game = this;
    // The window of an earlier game in this process goes before its place
    // is taken, or nothing would free it
    delete Window::getInstance();
    X11Window* window = new X11Window(width, height, fullscreen ? 1 : 0, colourBits, 24, windowParameter);
    Window::setInstance(window);
    window->centre();
    // Failure does not stop construction: the manager and input object are still made, and run()
    // later refuses a window that is not open.
    if (window->create()) {
        if (window->makeCurrent())
            window->initialiseGL();
        else
            printf("Error: Failed to make the OpenGL context current\n");
    }
    initialise(window);
}

Game::Game(Window* window) {
    if (s_game) {
        printf("Warning: Cant have more than one Game instance\n");
        // The window is not taken over here and stays with the caller. m_manager remains null,
        // which makes run() return at once.
        return;
    }
    s_game = this;
    initialise(window);
}

void Game::initialise(Window* window) {
    // A window left over from an earlier game in this process goes first.
    Window* old = Window::getInstance();
    // The other constructor has already registered its new window, so old may be the very window
    // being set up.
    if (old && old != window) delete old;
    delete Input::instance();
    Window::setInstance(window);
    // The window outlives the game: look the game up on each call.
    Delegate<void(const Point&)> resized;
    resized.bind([](const Point& size) {
        if (s_game) s_game->m_manager->resized(size);
    });
    window->setResizeCallback(resized);
    Delegate<void(bool)> focus;
    focus.bind([](bool focused) {
        if (s_game) s_game->m_manager->focusChanged(focused);
    });
    window->setFocusCallback(focus);
    m_valid = window->isCreated();
    m_manager = new GameStateManager();
    Input::setInstance(new Input());
    m_targetFps = 0;
    // One exit handler serves the whole process, however many games come and go; cleanup() looks
    // up the instances when it runs.
    static bool registered = false;
    if (!registered) atexit(cleanup);
    registered = true;
}

Game::~Game() {
    // Deletes states while s_game is still set, so their destructors can still find this game.
    delete m_manager;
    m_manager = nullptr;
    // A rejected second instance must not unregister the real one.
    if (s_game == this) s_game = nullptr;
}

void Game::cleanup() {
    delete Window::getInstance();
    Window::setInstance(nullptr);
    delete Input::instance();
    Input::setInstance(nullptr);
}

void Game::setClock(Clock clock, Sleep sleep) {
    // Null restores the default, separately for each function.
    s_clock = clock ? clock : monotonicTicks;
    s_sleep = sleep ? sleep : sleepMicroseconds;
}

// The state is only pending until the manager's next update() makes the switch.
void Game::setState(GameState* state) { m_manager->setState(state); }

void Game::run() {
    if (!m_manager) return;
    Window* window = Window::getInstance();
    if (!window || !window->isCreated()) {
        printf("Error: The game has no window\n");
        return;
    }
    if (window->getContext()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        GL_CHECK_ERRORS();
    }
    // The rate is read on entry only, so setFrameRate() during a run waits for the next run().
    // Zero or less means one update per drawn frame.
    if (m_targetFps > 0)
        runFixed();
    else
        runVariable();
}

void Game::step() {
    Input* input = Input::instance();
    input->update();
    // quit() merely clears the next state; the update() below lets the current one leave, after
    // which the loop can end.
    if (Window::getInstance()->pumpEvents(input) == Window::CLOSE_REQUEST) m_manager->quit();
    m_manager->update();
}

void Game::runFixed() {
    const uint64_t stepLength = 1000000 / m_targetFps;
    const uint64_t maxBacklog = 6 * stepLength; // a cap of five plus the step being run
    const float stepSeconds = 1.0f / m_targetFps;
    m_frameDelta = stepSeconds;
    uint64_t accumulator = 0;
    uint64_t lastPass = s_clock();
    uint64_t lastStepStart = lastPass, lastFrameEnd = lastPass;
    m_totalTime = 0;
    while (m_manager->isRunning()) {
        uint64_t now = s_clock();
        accumulator += now - lastPass;
        lastPass = now;
        if (accumulator < stepLength) {
            // Time counted so far stays in the accumulator, so an overlong sleep is made up by
            // later steps. Nothing is drawn while waiting.
            s_sleep(1000);
            continue;
        }
        uint64_t frameStart = now;
        m_interFrameTime = (int)(now - lastFrameEnd);
        // Time beyond the cap is dropped, so the game slows down instead of catching up. At 60 fps
        // a step is 16666 us and the cap 99996: a 2 s stall runs six steps.
        if (accumulator > maxBacklog) accumulator = maxBacklog;
        uint64_t t = now;
        while (accumulator >= stepLength) {
            m_stepTime = (int)stepLength;
            m_totalTime += stepSeconds;
            accumulator -= stepLength;
            t = s_clock();
            // Measured between step starts, unlike m_totalTime, which grows by the nominal step.
            // After 50 ms at 60 fps three steps run: the first sees about 0.05 s, the others only
            // the duration of the step before.
            m_frameDelta = (t - lastStepStart) / 1000000.0f;
            lastStepStart = t;
            step();
            uint64_t end = s_clock();
            // Overwritten by each step, so after a backlog it holds the last step alone, while
            // m_frameTime spans them all.
            m_updateTime = (int)(end - t);
            t = end;
        }
        m_manager->draw();
        Window::getInstance()->swapBuffers();
        uint64_t end = s_clock();
        lastFrameEnd = end;
        m_drawTime = (int)(end - t);
        m_frameTime = (int)(end - frameStart);
    }
}

void Game::runVariable() {
    uint64_t lastPass = s_clock();
    uint64_t lastFrameEnd = lastPass;
    m_totalTime = 0;
    Input* input = Input::instance();
    while (m_manager->isRunning()) {
        uint64_t now = s_clock();
        // Length of the previous pass, close to zero on the first.
        m_stepTime = (int)(now - lastPass);
        lastPass = now;
        input->update();
        if (Window::getInstance()->pumpEvents(input) == Window::CLOSE_REQUEST) m_manager->quit();
        // Taken after the events are pumped, so their cost counts as inter-frame time here; in the
        // fixed loop it is part of the update time.
        uint64_t t2 = s_clock();
        m_interFrameTime = (int)(t2 - lastFrameEnd);
        m_frameDelta = m_stepTime / 1000000.0f;
        m_totalTime += m_frameDelta;
        m_frameTime = m_stepTime;
        m_manager->update();
        uint64_t t3 = s_clock();
        m_updateTime = (int)(t3 - t2);
        m_manager->draw();
        Window::getInstance()->swapBuffers();
        uint64_t t4 = s_clock();
        m_drawTime = (int)(t4 - t3);
        lastFrameEnd = t4;
    }
}

Game* Game::getInstance() { return s_game; }
GameState* Game::getState() { return s_game && s_game->m_manager ? s_game->m_manager->getState() : nullptr; }

void Game::quit() {
    if (s_game && s_game->m_manager) s_game->m_manager->quit();
}

// Before the first switch there is no current state, even if one is pending. The component then
// waits in a static list, which works without a game, and joins the next state entered.
void Game::addGlobalComponent(GameStateComponent* component) {
    GameState* state = getState();
    if (state)
        state->addComponent(component);
    else
        GameStateManager::getPendingComponents().push_back(component);
}

void Game::toggleFullscreen(bool borderless) {
    Window* window = getWindow();
    if (!window) return;
    // Either fullscreen mode goes back to windowed; borderless matters only when leaving windowed
    // mode.
    if (window->getMode() != Window::WINDOWED)
        window->setMode(Window::WINDOWED);
    else
        window->setMode(borderless ? Window::BORDERLESS : Window::FULLSCREEN);
}

Point Game::getSize() { return getWindow() ? getWindow()->getSize() : Point(0, 0); }
int Game::getWidth() { return getSize().x; }
int Game::getHeight() { return getSize().y; }
float Game::getAspect() {
    Point s = getSize();
    // A height of zero, as when there is no window, yields 1 instead of a division by zero.
    return s.y ? (float)s.x / (float)s.y : 1.0f;
}
float Game::getFrameTime() { return s_game ? s_game->m_frameDelta : 0; }
float Game::getTime() { return s_game ? s_game->m_totalTime : 0; }

// Wall-clock time, which can jump when the system time is set and ignores setClock(). Do not mix
// it with the loop's ticks.
uint64_t Game::getTicks() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (uint64_t)tv.tv_sec * 1000000 + tv.tv_usec;
}

// Microseconds. Called during an update, the draw and update figures still come from earlier work,
// while interFrame already belongs to the current frame.
void Game::getTimings(int& frame, int& interFrame, int& update, int& draw) {
    if (!s_game) {
        frame = interFrame = update = draw = 0;
        return;
    }
    frame = s_game->m_frameTime;
    interFrame = s_game->m_interFrameTime;
    update = s_game->m_updateTime;
    draw = s_game->m_drawTime;
}

Window* Game::getWindow() { return Window::getInstance(); }
Input* Game::getInput() { return Input::instance(); }

bool Game::keyDown(int code) { return Input::instance()->keyDown(code); }
bool Game::keyPressed(int code) { return Input::instance()->keyPressed(code); }
int Game::getLastKey() { return Input::instance()->getLastKey(); }
char Game::getLastChar() { return Input::instance()->getLastChar(); }
int Game::getMouseButtons() { return Input::instance()->getMouse().buttons; }
int Game::getMouseState(int& x, int& y) {
    const Input::MouseState& m = Input::instance()->getMouse();
    x = m.x;
    y = m.y;
    return m.buttons;
}
int Game::getMousePressed() { return Input::instance()->getMouse().pressed; }
float Game::getMouseWheel() { return Input::instance()->getMouse().wheel; }
void Game::warpMouse(int x, int y) { Input::instance()->warpMouse(x, y); }

} // namespace base
