/*
 * Drives the state manager and bare states through their lifetimes and compares what the
 * components logged. setState only queues a state; the next update makes the switch, or after quit
 * ends the current state, and states not marked as kept are then deleted. Components are counted
 * by the states that list them and go with the last one, so some tests follow the count along with
 * the log. Deletions are logged too, so a log has to be declared before the manager that may cause
 * them.
 */
#include "recorder.h"
#include "game/game.h"
#include "input.h"
#include <gtest/gtest.h>

using base::GameStateManager;
using Names = std::vector<std::string>;

namespace {
// Writes the log entries made since the mark, and moves the mark.
Names since(const Log& log, size_t& mark) {
    // The copy is made before the mark moves, or the range would be empty.
    Names out(log.entries.begin() + mark, log.entries.end());
    mark = log.entries.size();
    return out;
}
} // namespace

TEST(GameStates, UpdateAndDrawFollowPrioritiesWithTiesInInsertionOrder) {
    Log log;
    GameStateManager manager;
    auto* state = new RecordingState(log, "state"); // priorities 0, 0
    state->addComponent(new Recorder(log, "late", 80, -10));
    state->addComponent(new Recorder(log, "early", -50, 80));
    state->addComponent(new Recorder(log, "tieA", 0, 60));
    state->addComponent(new Recorder(log, "tieB", 0, 60));
    state->addComponent(new Recorder(log, "gui", -20, 0));
    manager.setState(state);
    manager.update();
    manager.draw();
    // Update and draw are sorted separately: "early" updates at -50 but draws at 80, so it is
    // first in one list and last in the other. The state comes ahead of its components, so it wins
    // the ties at 0.
    EXPECT_EQ(log.only("update"), (Names{"early", "gui", "state", "tieA", "tieB", "late"}));
    EXPECT_EQ(log.only("draw"), (Names{"late", "state", "gui", "tieA", "tieB", "early"}));
    // quit only asks for the end; one more update carries it out, leaving and deleting the state.
    manager.quit();
    manager.update();
}

TEST(GameStates, SwitchLeavesCarriesPersistentEntersThenDeletesOldState) {
    Log log;
    GameStateManager manager;
    auto* first = new RecordingState(log, "first");
    // The last argument makes the component persistent: it moves on to the next state, while
    // "local" is deleted with the first.
    auto* keep = new Recorder(log, "keep", 10, 0, 1);
    first->addComponent(keep);
    first->addComponent(new Recorder(log, "local", 5));
    manager.setState(first);
    manager.update();
    EXPECT_EQ(log.only("enter"), (Names{"first", "local", "keep"}));

    size_t mark = log.entries.size();
    auto* second = new RecordingState(log, "second");
    manager.setState(second);
    EXPECT_EQ(manager.getState(), first) << "the switch waits for the next update";
    manager.update();
    // The old state is deleted only after the new one was entered with "keep" in it, so the new
    // state's reference carries "keep" through the deletion. The same update call then already
    // updates the new state.
    EXPECT_EQ(since(log, mark), (Names{"first.leave", "local.leave", "keep.leave", "second.enter", "keep.enter",
                                       "first.delete", "local.delete", "second.update", "keep.update"}));
    EXPECT_EQ(manager.getState(), second);
    EXPECT_EQ(manager.getPreviousState(), nullptr) << "the deleted state must not stay reachable";
    EXPECT_EQ(keep->getReferenceCount(), 1);
    EXPECT_EQ(keep->getState(), second);

    manager.quit();
    manager.update();
    EXPECT_EQ(since(log, mark), (Names{"second.leave", "keep.leave", "second.delete", "keep.delete"}));
    EXPECT_FALSE(manager.isRunning());
}

TEST(GameStates, KeptStateSurvivesAndPersistentComponentIsNotCountedTwice) {
    Log log;
    GameStateManager manager;
    auto* menu = new RecordingState(log, "menu", true);
    auto* keep = new Recorder(log, "keep", 10, 0, 1);
    menu->addComponent(keep);
    manager.setState(menu);
    manager.update();
    // Back and forth between a kept state and throw-away states: the kept
    // state already lists the persistent component each time it returns.
    for (int i = 0; i < 3; ++i) {
        manager.setState(new RecordingState(log, "level"));
        manager.update();
        manager.setState(menu);
        manager.update();
    }
    EXPECT_EQ(log.only("delete"), (Names{"level", "level", "level"}));
    // Had each of the three returns counted again, this would be 4, and deleting the menu below
    // would not free the component.
    EXPECT_EQ(keep->getReferenceCount(), 1);
    manager.quit();
    manager.update();
    EXPECT_TRUE(log.only("delete").size() == 3) << "a kept state is not deleted by the manager";
    delete menu;
    EXPECT_EQ(log.only("delete"), (Names{"level", "level", "level", "menu", "keep"}));
}

TEST(GameStates, SettingTheCurrentStateAgainDoesNothing) {
    Log log;
    GameStateManager manager;
    auto* state = new RecordingState(log, "state");
    manager.setState(state);
    manager.update();
    size_t mark = log.entries.size();
    // A real switch would log a leave and an enter, and would delete the state, which is not
    // marked as kept.
    manager.setState(state);
    manager.update();
    EXPECT_EQ(since(log, mark), (Names{"state.update"}));
    manager.quit();
    manager.update();
}

TEST(GameStates, ComponentAddedTwiceIsListedOnceAndDeletedOnRemoval) {
    Log log;
    auto* state = new RecordingState(log, "state", true);
    auto* c = new Recorder(log, "c", 1, 1);
    state->addComponent(c);
    state->addComponent(c);
    // Two entries: the state, which is in its own lists, and a single one for c.
    EXPECT_EQ(state->getUpdateList().size(), 2u);
    EXPECT_EQ(state->getDrawList().size(), 2u);
    EXPECT_EQ(c->getReferenceCount(), 1);
    // The state held the only reference, so this deletes c and the pointer must not be used
    // afterwards.
    state->removeComponent(c);
    EXPECT_EQ(log.only("delete"), (Names{"c"}));
    EXPECT_EQ(state->getUpdateList().size(), 1u);
    state->removeComponent(state); // a state never deletes itself
    EXPECT_EQ(log.only("delete"), (Names{"c"}));
    delete state;
}

TEST(GameStates, ComponentSharedByTwoStatesLivesUntilBothReleaseIt) {
    Log log;
    auto* a = new RecordingState(log, "a", true);
    auto* b = new RecordingState(log, "b", true);
    auto* shared = new Recorder(log, "shared");
    a->addComponent(shared);
    b->addComponent(shared);
    EXPECT_EQ(shared->getReferenceCount(), 2);
    delete a;
    EXPECT_EQ(log.only("delete"), (Names{"a"}));
    delete b;
    EXPECT_EQ(log.only("delete"), (Names{"a", "b", "shared"}));
}

TEST(GameStates, GlobalComponentsJoinTheFirstStateAfterPersistentOnes) {
    Log log;
    GameStateManager manager;
    // Without a game object no state is current: components wait.
    auto* global = new Recorder(log, "global", 0, 0, 1);
    base::Game::addGlobalComponent(global);
    // The waiting list is static and belongs to no single manager, so a count of 1 also relies on
    // earlier tests having left it empty.
    ASSERT_EQ(GameStateManager::getPendingComponents().size(), 1u);
    auto* state = new RecordingState(log, "state");
    state->addComponent(new Recorder(log, "own", 0));
    manager.setState(state);
    manager.update();
    EXPECT_TRUE(GameStateManager::getPendingComponents().empty());
    // All three have update priority 0, so the order shows who joined first: the global component
    // came after the state's own.
    EXPECT_EQ(log.only("enter"), (Names{"state", "own", "global"}));
    EXPECT_EQ(global->getState(), state);
    manager.quit();
    manager.update();
    EXPECT_EQ(log.only("delete"), (Names{"state", "own", "global"}));
}

TEST(GameStates, ResizeAndFocusReachEveryComponentOfTheCurrentState) {
    Log log;
    GameStateManager manager;
    manager.resized(Point(1, 1)); // no state: nothing to tell
    auto* state = new RecordingState(log, "state");
    state->addComponent(new Recorder(log, "a", 1));
    state->addComponent(new Recorder(log, "b", -1));
    manager.setState(state);
    manager.update();
    size_t mark = log.entries.size();
    manager.resized(Point(800, 600));
    manager.focusChanged(false);
    // Both events go round by update priority, -1, 0, 1, and include the state itself.
    EXPECT_EQ(since(log, mark), (Names{"b.resized 800x600", "state.resized 800x600", "a.resized 800x600", "b.focus out",
                                       "state.focus out", "a.focus out"}));
    manager.quit();
    manager.update();
}

TEST(GameStates, ConsumedInputIsClearedBeforeEveryUpdatePass) {
    // Notes the input already consumed when its turn comes, then adds its own bits for those after
    // it. Reading has to come first, or it would see its own bits.
    struct Consumer : base::GameStateComponent {
        // Starts at -1 so that a component that was never updated cannot pass for one that saw
        // nothing consumed, which is 0.
        int seen = -1;
        int bits;
        explicit Consumer(int priority, int bits) : GameStateComponent(priority, 0), bits(bits) {}
        void update() override {
            seen = getConsumedInput();
            getState()->addConsumedInput(bits);
        }
        void draw() override {}
    };
    GameStateManager manager;
    auto* state = new base::GameState();
    auto* first = new Consumer(-1, base::INPUT_KEYBOARD);
    auto* second = new Consumer(1, base::INPUT_WHEEL);
    state->addComponent(first);
    state->addComponent(second);
    manager.setState(state);
    // The second pass shows the clearing: without it the first consumer would see the keyboard and
    // wheel bits left by the pass before.
    for (int pass = 0; pass < 2; ++pass) {
        manager.update();
        EXPECT_EQ(first->seen, 0);
        EXPECT_EQ(second->seen, base::INPUT_KEYBOARD);
    }
    manager.quit();
    manager.update();
}

// A game may end before its first update (a close request in the first
// frame) or with a switch still pending: nothing the manager was handed may
// outlive it, except a kept state, which must not reach back into it.
TEST(GameStates, StatesStillHeldWhenTheManagerEndsAreDeleted) {
    struct Case {
        const char* name;
        bool enterFirst;  // "first" becomes current before the end
        bool queueSecond; // "second" is set but never entered
        bool quit;        // quit is asked for, with no update after it
        // In order of deletion: a state still queued goes before the current one, and a queued
        // state that was replaced goes before its replacement. The component follows the state
        // that listed it.
        Names deleted;
    } cases[] = {
        {"never entered", false, false, false, {"first", "own"}},
        {"quit before the first update", false, false, true, {"first", "own"}},
        {"current", true, false, false, {"first", "own"}},
        {"switch pending", true, true, false, {"second", "first", "own"}},
        {"replaced before it ran", false, true, true, {"first", "own", "second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        {
            // The block ends the manager before the log is read, so deletions made by its
            // destructor are seen too.
            GameStateManager manager;
            auto* first = new RecordingState(log, "first");
            first->addComponent(new Recorder(log, "own"));
            manager.setState(first);
            if (c.enterFirst) manager.update();
            if (c.queueSecond) manager.setState(new RecordingState(log, "second"));
            if (c.quit) manager.quit();
        }
        EXPECT_EQ(log.only("delete"), c.deleted);
    }

    Log log;
    auto* kept = new RecordingState(log, "kept", true);
    {
        GameStateManager manager;
        manager.setState(kept);
        // The state is current when the manager ends, yet being kept it stays with the test, which
        // has to delete it.
        manager.update();
    }
    EXPECT_TRUE(log.only("delete").empty());
    delete kept; // would write into the ended manager
    EXPECT_EQ(log.only("delete"), (Names{"kept"}));
}
