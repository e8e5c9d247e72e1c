#include "game/gamestate.h"

#include <algorithm>

namespace base {

namespace {
// Inserts by priority; equal priorities keep insertion order. Returns false
// when the component was already listed before the insertion point.
bool insertOrdered(std::vector<GameStateComponent*>& list, GameStateComponent* c, int priority,
                   int (GameStateComponent::*getPriority)() const) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == c) return false;
        if (priority < (list[i]->*getPriority)()) {
            list.insert(list.begin() + i, c);
            return true;
        }
    }
    list.push_back(c);
    return true;
}

bool contains(const std::vector<GameStateComponent*>& list, GameStateComponent* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}
} // namespace

int GameStateComponent::getConsumedInput() const { return m_state ? m_state->getConsumedInput() : 0; }

GameState::GameState(bool keep) : GameStateComponent(0, 0, 0), m_autoDelete(!keep) { addComponent(this); }

GameState::~GameState() {
    for (GameStateComponent* c : m_updateList) {
        if (c != this && --c->m_refCount <= 0) delete c;
    }
    if (m_manager) {
        if (m_manager->m_previous == this) m_manager->m_previous = nullptr;
        if (m_manager->m_current == this) m_manager->m_current = nullptr;
        if (m_manager->m_next == this) m_manager->m_next = nullptr;
    }
}

void GameState::addComponent(GameStateComponent* component) {
    // The count is the number of states holding the component, so adding it
    // again to a state that already lists it does not raise it.
    bool listed = contains(m_updateList, component);
    if (!listed) {
        ++component->m_refCount;
        insertOrdered(m_updateList, component, component->m_updatePriority, &GameStateComponent::getUpdatePriority);
    }
    insertOrdered(m_drawList, component, component->m_drawPriority, &GameStateComponent::getDrawPriority);
    component->m_state = this;
}

void GameState::removeComponent(GameStateComponent* component) {
    auto d = std::find(m_drawList.begin(), m_drawList.end(), component);
    if (d != m_drawList.end()) m_drawList.erase(d);
    auto u = std::find(m_updateList.begin(), m_updateList.end(), component);
    if (u == m_updateList.end()) return;
    m_updateList.erase(u);
    if (component != this && --component->m_refCount <= 0) delete component;
}

void GameState::updateComponents() {
    m_consumedInput = 0;
    // Indexed walk: a component may add or remove components while we run.
    for (size_t i = 0; i < m_updateList.size(); ++i) m_updateList[i]->update();
}

void GameState::drawComponents() {
    for (size_t i = 0; i < m_drawList.size(); ++i) m_drawList[i]->draw();
}

void GameState::changeState(GameState* next) { m_manager->setState(next); }

GameState* GameState::getPreviousState() const { return m_manager->getPreviousState(); }

std::vector<GameStateComponent*>& GameStateManager::getPendingComponents() {
    static std::vector<GameStateComponent*> pending;
    return pending;
}

GameStateManager::~GameStateManager() {
    setState(nullptr);
    if (m_current && m_current->m_autoDelete) delete m_current;
    // Kept states outlive us: they must not reach back into a deleted manager
    for (GameState* kept : {m_current, m_previous})
        if (kept) kept->m_manager = nullptr;
}

void GameStateManager::setState(GameState* state) {
    GameState* replaced = m_next;
    if (state) state->m_manager = this;
    m_next = state;
    // Nobody else holds a state that was set and replaced before it ran
    if (replaced && replaced != state && replaced != m_current && replaced != m_previous && replaced->m_autoDelete)
        delete replaced;
}

void GameStateManager::update() {
    if (m_next != m_current) {
        if (m_previous && m_previous != m_current && m_previous != m_next) m_previous->m_manager = nullptr;
        m_previous = m_current;
        if (m_current) {
            for (size_t i = 0; i < m_current->m_updateList.size(); ++i) m_current->m_updateList[i]->leave();
        }
        GameState* next = m_next;
        if (next) {
            if (m_current) {
                // Copy first: adding to the next state must not disturb the walk.
                std::vector<GameStateComponent*> list = m_current->m_updateList;
                for (GameStateComponent* c : list) {
                    if (c->isPersistent()) next->addComponent(c);
                }
            }
            std::vector<GameStateComponent*>& pending = getPendingComponents();
            for (GameStateComponent* c : pending) next->addComponent(c);
            pending.clear();
            for (size_t i = 0; i < next->m_updateList.size(); ++i) next->m_updateList[i]->enter();
        }
        m_current = next;
        if (m_previous && m_previous->m_autoDelete) delete m_previous;
    }
    if (m_current) m_current->updateComponents();
}

void GameStateManager::draw() {
    if (m_current) m_current->drawComponents();
}

void GameStateManager::resized(const Point& size) {
    if (!m_current) return;
    for (size_t i = 0; i < m_current->m_updateList.size(); ++i) m_current->m_updateList[i]->resized(size);
}

void GameStateManager::focusChanged(bool focused) {
    if (!m_current) return;
    for (size_t i = 0; i < m_current->m_updateList.size(); ++i) m_current->m_updateList[i]->focusChanged(focused);
}

} // namespace base
