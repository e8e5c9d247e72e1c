#include "window_helpers.h"
#include "recorder.h"
#include "game/game.h"
#include <gtest/gtest.h>

namespace {

// Simulated microsecond clock: it moves only when the loop sleeps or when a
// test advances it.
uint64_t s_now = 0;
std::vector<int> s_sleeps;
uint64_t fakeClock() { return s_now; }
void fakeSleep(int us) {
    s_sleeps.push_back(us);
    s_now += us;
}

struct StepRecord {
    uint64_t at;
    float time;
    float frameDelta;
    int swapsBefore;
};

struct Record {
    std::vector<StepRecord> steps;
    std::function<void(int)> work; // may move the clock; gets the step number
};

// Records every update step into a record that outlives the state.
class Probe : public base::GameStateComponent {
public:
    Probe(FakeWindow* window, Record& record) : GameStateComponent(0, 0), m_window(window), m_record(record) {}
    void update() override {
        m_record.steps.push_back({s_now, base::Game::getTime(), base::Game::getFrameTime(), m_window->swaps});
        if (m_record.work) m_record.work((int)m_record.steps.size());
    }
    void draw() override {}

private:
    FakeWindow* m_window;
    Record& m_record;
};

class GameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        s_now = 1000000000;
        s_sleeps.clear();
        base::Game::setClock(fakeClock, fakeSleep);
        window = new FakeWindow();
        game = new base::Game(window);
        probe = &record;
        auto* state = new base::GameState();
        state->addComponent(new Probe(window, record));
        game->setState(state);
    }
    void TearDown() override {
        delete game;
        base::Game::setClock(nullptr, nullptr);
    }
    // Steps of the frame that ended with the given swap count.
    int stepsInFrame(int swap) const {
        int n = 0;
        for (const StepRecord& s : probe->steps) n += s.swapsBefore == swap - 1;
        return n;
    }

    FakeWindow* window; // owned by the game's exit handling
    base::Game* game;
    Record record;
    Record* probe;
};

TEST_F(GameLoop, FixedStepsAdvanceGameTimeExactlyAndMeasureFrameTime) {
    game->setFrameRate(60);
    window->onPump = [&] { return window->pumps == 5 ? base::Window::CLOSE_REQUEST : 0; };
    uint64_t start = s_now;
    game->run();

    // 1000000 / 60 = 16666 us: the loop sleeps 1 ms at a time until a whole
    // step has built up, so the first step begins after 17 sleeps.
    ASSERT_EQ(probe->steps.size(), 4u) << "the close request ends the state before the fifth update";
    EXPECT_EQ(probe->steps[0].at, start + 17000);
    for (int us : s_sleeps) EXPECT_EQ(us, 1000);
    for (size_t i = 0; i < probe->steps.size(); ++i) {
        EXPECT_FLOAT_EQ(probe->steps[i].time, (i + 1) / 60.0f) << "step " << i;
    }
    // The frame time is measured, not the nominal 1/60 s.
    EXPECT_FLOAT_EQ(probe->steps[0].frameDelta, 0.017f);
    EXPECT_EQ(window->swaps, 5) << "one draw and swap per frame, including the closing one";
    int frame, interFrame, update, draw;
    base::Game::getTimings(frame, interFrame, update, draw);
    EXPECT_EQ(update, 0);
    EXPECT_EQ(draw, 0);
}

TEST_F(GameLoop, LongStallRunsAtMostSixStepsWithShortDeltasAfterTheFirst) {
    game->setFrameRate(60);
    probe->work = [&](int n) {
        s_now += 100;                 // every update takes 0.1 ms
        if (n == 1) s_now += 2000000; // then the first one stalls for two seconds
    };
    window->onPump = [&] { return probe->steps.size() == 10 ? base::Window::CLOSE_REQUEST : 0; };
    game->run();

    ASSERT_GE(window->swaps, 3);
    EXPECT_EQ(stepsInFrame(1), 1);
    EXPECT_EQ(stepsInFrame(2), 6) << "the backlog is capped at six steps";
    // Inside the catch-up frame: the first step measures the stall, the rest
    // only the time since the previous step began.
    std::vector<StepRecord>& s = probe->steps;
    EXPECT_NEAR(s[1].frameDelta, 2.0001f, 1e-4);
    for (int i = 2; i < 7; ++i) EXPECT_FLOAT_EQ(s[i].frameDelta, 0.0001f) << "step " << i;
    EXPECT_FLOAT_EQ(s[6].time, 7 / 60.0f);
}

TEST_F(GameLoop, FrameAfterExactlyOneStepOfTimeRunsOneStep) {
    game->setFrameRate(50); // 20000 us: a multiple of the 1 ms sleep
    window->onPump = [&] { return window->pumps == 3 ? base::Window::CLOSE_REQUEST : 0; };
    game->run();
    ASSERT_EQ(window->swaps, 3);
    for (int swap = 1; swap <= 2; ++swap) EXPECT_EQ(stepsInFrame(swap), 1);
    EXPECT_EQ(s_sleeps.size(), 60u);
}

TEST_F(GameLoop, CloseRequestInMultiStepFrameFinishesTheFrame) {
    game->setFrameRate(60);
    probe->work = [&](int n) {
        if (n == 1) s_now += 3 * 16666; // three steps due in the next frame
    };
    // The second frame's first step sees the close request.
    window->onPump = [&] { return window->pumps == 2 ? base::Window::CLOSE_REQUEST : 0; };
    game->run();
    EXPECT_EQ(probe->steps.size(), 1u) << "the state is gone at the step that pumped the close";
    EXPECT_EQ(window->pumps, 4) << "the remaining steps of that frame still run";
    EXPECT_EQ(window->swaps, 2) << "and the frame is drawn and swapped before run returns";
}

TEST_F(GameLoop, VariableStepHandsMeasuredTimeToEveryUpdate) {
    game->setFrameRate(0);
    probe->work = [&](int n) { s_now += n * 1000; };
    window->onPump = [&] { return window->pumps == 4 ? base::Window::CLOSE_REQUEST : 0; };
    game->run();
    ASSERT_EQ(probe->steps.size(), 3u);
    EXPECT_TRUE(s_sleeps.empty());
    EXPECT_FLOAT_EQ(probe->steps[0].frameDelta, 0);
    EXPECT_FLOAT_EQ(probe->steps[1].frameDelta, 0.001f);
    EXPECT_FLOAT_EQ(probe->steps[2].frameDelta, 0.002f);
    EXPECT_FLOAT_EQ(probe->steps[2].time, 0.003f);
    EXPECT_EQ(window->swaps, 4);
}

TEST_F(GameLoop, QuitFromAComponentEndsRunAfterThatFrame) {
    game->setFrameRate(60);
    probe->work = [&](int n) {
        if (n == 3) base::Game::quit();
    };
    game->run();
    EXPECT_EQ(probe->steps.size(), 3u);
    EXPECT_EQ(window->swaps, 4);
}

} // namespace
