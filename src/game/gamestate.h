#pragma once

#include "maths.h"
#include <vector>

namespace base {

class GameState;
class GameStateManager;

// A part of a game state that is updated and drawn in priority order.
class GameStateComponent {
    friend class GameState;

public:
    GameStateComponent(int updatePriority, int drawPriority, int persistent = 0)
        : m_persistent(persistent), m_updatePriority(updatePriority), m_drawPriority(drawPriority) {}
    virtual ~GameStateComponent() {}
    virtual void enter() {}
    virtual void leave() {}
    virtual void update() = 0;
    virtual void draw() = 0;
    virtual void resized(const Point&) {}
    virtual void focusChanged(bool) {}

    // Carried over into the next state on a switch.
    bool isPersistent() const { return m_persistent == 1; }
    GameState* getState() const { return m_state; }
    int getConsumedInput() const;
    int getUpdatePriority() const { return m_updatePriority; }
    int getDrawPriority() const { return m_drawPriority; }
    int getReferenceCount() const { return m_refCount; }

protected:
    GameState* m_state = nullptr;
    int m_persistent;
    int m_refCount = 0;
    int m_updatePriority;
    int m_drawPriority;
};

// A set of components; the state is one of its own components.
class GameState : public GameStateComponent {
    friend class GameStateManager;

public:
    explicit GameState(bool keep = false);
    ~GameState() override;
    void update() override {}
    void draw() override {}
    virtual void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }

    void addComponent(GameStateComponent* component);
    void removeComponent(GameStateComponent* component);
    void updateComponents();
    void drawComponents();
    void changeState(GameState* next);
    GameState* getPreviousState() const;
    GameStateManager* getManager() const { return m_manager; }
    void addConsumedInput(int bits) { m_consumedInput |= bits; }
    int getConsumedInput() const { return m_consumedInput; }
    const std::vector<GameStateComponent*>& getUpdateList() const { return m_updateList; }
    const std::vector<GameStateComponent*>& getDrawList() const { return m_drawList; }

    template<class T> T* getComponent() const {
        for (GameStateComponent* c : m_updateList) {
            if (T* t = dynamic_cast<T*>(c)) return t;
        }
        return nullptr;
    }

private:
    bool m_paused = false;
    GameStateManager* m_manager = nullptr;
    int m_consumedInput = 0;
    std::vector<GameStateComponent*> m_updateList;
    std::vector<GameStateComponent*> m_drawList;
    bool m_autoDelete;
};

// Holds the current state and switches states at the start of an update.
class GameStateManager {
    friend class GameState;

public:
    GameStateManager() = default;
    // Deletes the states it still holds, entered or not (kept ones excepted)
    ~GameStateManager();
    GameStateManager(const GameStateManager&) = delete;
    GameStateManager& operator=(const GameStateManager&) = delete;

    // A pending state that was never entered is deleted when it is replaced.
    void setState(GameState* state);
    void quit() { setState(nullptr); }
    bool isRunning() const { return m_current || m_next; }
    GameState* getState() const { return m_current; }
    GameState* getNextState() const { return m_next; }
    GameState* getPreviousState() const { return m_previous; }
    void update();
    void draw();
    void resized(const Point& size);
    void focusChanged(bool focused);

    // Components waiting for the first state to become current.
    static std::vector<GameStateComponent*>& getPendingComponents();

private:
    GameState* m_current = nullptr;
    GameState* m_next = nullptr;
    GameState* m_previous = nullptr;
};

} // namespace base
