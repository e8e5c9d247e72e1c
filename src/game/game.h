#pragma once

#include "game/gamestate.h"
#include "maths.h"
#include <cstdint>

namespace base {

class Window;
class Input;

// The process-wide engine object: owns the state manager and runs the main
// loop. The window and the input object outlive it until process exit, so
// that resources can still be released with the OpenGL context alive.
class Game {
public:
    using Clock = uint64_t (*)();
    using Sleep = void (*)(int microseconds);

    static Game* create(int width, int height, int colourBits, bool fullscreen, int fps, int windowParameter = 0);
    Game(int width, int height, int colourBits, bool fullscreen, int windowParameter = 0);
    // Runs on a window the caller made (already created or not); the game
    // takes it over like its own.
    explicit Game(Window* window);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // True when the window is open with its OpenGL context current.
    bool isValid() const { return m_valid; }
    void run();
    void setState(GameState* state);
    void setFrameRate(int fps) { m_targetFps = fps; }
    GameStateManager* getStateManager() const { return m_manager; }

    static Game* getInstance();
    static GameState* getState();
    static void quit();
    static void addGlobalComponent(GameStateComponent* component);
    static void toggleFullscreen(bool borderless);
    static Point getSize();
    static int getWidth();
    static int getHeight();
    static float getAspect();
    static float getFrameTime();
    static float getTime();
    static uint64_t getTicks();
    static uint64_t getTicksPerSecond() { return 1000000; }
    static void getTimings(int& frame, int& interFrame, int& update, int& draw);
    static Window* getWindow();
    static Input* getInput();

    static bool keyDown(int code);
    static bool keyPressed(int code);
    static int getLastKey();
    static char getLastChar();
    static int getMouseButtons();
    static int getMouseState(int& x, int& y);
    static int getMousePressed();
    static float getMouseWheel();
    static void warpMouse(int x, int y);

    // The clock the loop measures with (microseconds) and how it waits.
    // Tests replace them to drive the loop through simulated time.
    static void setClock(Clock clock, Sleep sleep);
    // Deletes the window and the input object; registered to run at exit.
    static void cleanup();

private:
    void initialise(Window* window);
    void runFixed();
    void runVariable();
    void step();

    GameStateManager* m_manager = nullptr;
    int m_targetFps = 0;
    int m_frameTime = 0;
    int m_interFrameTime = 0;
    int m_drawTime = 0;
    int m_stepTime = 0;
    int m_updateTime = 0;
    float m_totalTime = 0;
    float m_frameDelta = 0;
    bool m_valid = false;
};

} // namespace base
