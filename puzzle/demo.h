#pragma once

// The game: the one game state of the program. Its constructor builds the
// whole world; each fixed step reads the keys and the mouse, moves the player
// with collision and ground following, streams terrain tiles around the
// player, keeps the shadow camera over the player and runs the world's
// services. A restart builds a fresh Demo; only the persistent gui and editor
// components and the gui root carry over.

#include "game/gamestate.h"
#include "level.h"
#include "terrain.h"

namespace base {
class FPSCamera;
class OrbitCamera;
class Scene;
class SceneComponent;
class SkyDome;
class ShaderVars;
} // namespace base
namespace gui {
class Root;
class Widget;
} // namespace gui
namespace particle {
class Manager;
}

class Item;

// The running game's particle manager; items start their flames on it
extern particle::Manager* gParticleManager;

class Demo : public base::GameState {
public:
    static constexpr int TILE_COUNT = 4;
    // Where the player starts, and how far to walk before the intro goes
    static const vec3 START;

    // Keeps the memory that a frame's drawing frees for the next frame; the
    // program calls it once before anything is drawn.
    static void keepFrameMemory();

    // What each new world seeds rand() with (the scrambles, the flames): 0,
    // as the game leaves it, takes the clock, so that every game differs.
    // Tests set a number to see the same world on every run.
    static unsigned randomSeed;

    // The gui root is not owned and may be null (no messages then)
    explicit Demo(gui::Root* gui);
    ~Demo() override;
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    void update() override;

    // One fixed step with the given frame time; update passes the game's.
    void step(float frameTime);

    base::FPSCamera* getCamera() const { return m_camera; }
    base::OrbitCamera* getShadowCamera() const { return m_shadowCamera; }
    base::Scene* getScene() const { return m_scene; }
    Level* getLevel() const { return m_level; }
    Trees* getTrees() const { return m_trees; }
    const TerrainTile* getTiles() const { return m_tiles; }
    Item* getCarried(int slot) const { return m_carried[slot]; }
    // Into a free hand; false with both hands full
    bool take(Item* item);

    // The level's nearest hit along a ray from the camera through a window
    // point (y from the bottom), over all layers and at most 2 units away.
    Object* pick(const Point& mouse, vec3& point);

private:
    void buildTerrainTile(TerrainTile& tile, int x, int z);
    void streamTerrain();
    void moveCamera(float frameTime);
    void followGround(float frameTime);
    void updateShadow();
    void click();
    void carry();
    void setWidgetVisible(const char* name, bool visible);

    base::FPSCamera* m_camera = nullptr;
    base::OrbitCamera* m_shadowCamera = nullptr;
    particle::Manager* m_particles = nullptr;
    gui::Root* m_gui = nullptr;
    base::Scene* m_scene = nullptr;
    Level* m_level = nullptr;
    Trees* m_trees = nullptr;
    Item* m_carried[2] = {nullptr, nullptr};
    TerrainTile m_tiles[TILE_COUNT];

    base::SceneComponent* m_sceneComponent = nullptr;
    base::SkyDome* m_sky = nullptr;
    base::ShaderVars* m_constants = nullptr;
    bool m_replaced = false; // a restart was asked for
};
