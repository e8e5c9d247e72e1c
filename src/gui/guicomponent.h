#pragma once
// Connects a gui root to a game state: each step hands the engine's pointer,
// wheel and keys to the root and marks the input the gui used as consumed, so
// that components updated later leave it alone; each frame draws the gui over
// what was drawn before.

#include "game/gamestate.h"

namespace gui {
class Root;
class Widget;
} // namespace gui

namespace base {

class Input;

class GUIComponent : public GameStateComponent {
public:
    // Takes the root over; it dies with the component.
    explicit GUIComponent(gui::Root* root);
    ~GUIComponent() override;
    GUIComponent(const GUIComponent&) = delete;
    GUIComponent& operator=(const GUIComponent&) = delete;

    void update() override;
    void draw() override;
    void resized(const Point& size) override;

    gui::Root* getRoot() const { return m_root; }
    // Lays the gui out as if the window were this many units high (0: window pixels).
    void setVirtualHeight(float height);
    float getVirtualHeight() const { return m_virtualHeight; }
    float getScale() const { return m_scale; }
    // Hands every key pressed in this step to a root, in order.
    static void feedKeys(gui::Root* root, const Input& input);
    // Hands the step's pointer to a root: every press and release in order,
    // each at its own position, then the pointer where it is now with the
    // wheel. Positions are window pixels times scale, y from the top.
    static void feedPointer(gui::Root* root, const Input& input, int wheel, float scale = 1.0f);

private:
    gui::Root* m_root;
    float m_scale = 1.0f;
    float m_virtualHeight = 0;
};

} // namespace base
