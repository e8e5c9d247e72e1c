#include "demo.h"

#include "audio/audio.h"
#include "building.h"
#include "game/game.h"
#include "gui/root.h"
#include "gui/widget.h"
#include "heap.h"
#include "input.h"
#include "item.h"
#include "model/model.h"
#include "movement.h"
#include "particle/manager.h"
#include "resources/resources.h"
#include "scene/camera.h"
#include "scene/cameras.h"
#include "scene/compositorchain.h"
#include "scene/scene.h"
#include "scene/scenecomponent.h"
#include "scene/shadervars.h"
#include "world/foliagelayer.h"
#include "world/modelplacement.h"
#include "world/skydome.h"
#include "world/terraindrawable.h"

#include <cmath>
#include <cstdio>
#include <ctime>

particle::Manager* gParticleManager = nullptr;

const vec3 Demo::START(10, 0, 24);

unsigned Demo::randomSeed = 0;

void Demo::keepFrameMemory() {
    // Without a graphics card the driver bins each frame's triangles into
    // tens of megabytes of 64 KiB blocks and frees them once it is drawn;
    // the C library then hands the top of the heap back to the system, and
    // the next frame takes it again page by page. Keeping up to 256 MiB of
    // freed heap stops that: at the start view the main thread spent 24 to
    // 127 ms a frame without it, 23 to 26 ms with it, for 2 MB more at peak.
    base::keepFreedMemory();
}

namespace {
constexpr int KEY_ESCAPE = base::Key::Escape;
constexpr int KEY_FULLSCREEN = base::Key::F11;
constexpr int KEY_RESTART = base::Key::R;
constexpr int KEY_SOLVE = base::Key::O;
constexpr int KEY_SCRAMBLE = base::Key::P;

// Layers of the queries: 1 is the building and its doors, -1 everything
constexpr unsigned SOLID = 1;

// No tree stands within this distance of the origin: the pyramid's stairs
// reach 14 units out, the crown of the largest tree almost 4 more, and the
// trees stand some 4 below the origin.
constexpr float TREE_CLEARING = 20;
// How far a blade of grass reaches from where it grows: half its width and
// its lean
constexpr float GRASS_REACH = 0.75f;
// Grass is cleared under a building within this distance of where it
// stands, across the four tiles of ground round the pyramid: a model whose
// bounds reach farther is damaged, and clearing all of it would cost memory
// with the square of its size
constexpr float FOOTPRINT_LIMIT = TerrainTile::SIZE;
constexpr unsigned EVERYTHING = ~0u;
constexpr float PICK_DISTANCE = 2;

// The sun's shadow camera: the square it covers across the sunlight, and how
// far it reaches towards the sun and away from it
constexpr float SHADOW_SIZE = 20;
constexpr float SHADOW_NEAR = 10;
constexpr float SHADOW_FAR = -20;
// The render queue of the ground (see the compositor file)
constexpr unsigned GROUND_QUEUE = 1;
// The queue of foliage the sun's map does not draw: grass, and trees too far
// from the map's square to cast into it
constexpr unsigned VIEW_ONLY_QUEUE = 2;
// The queue of foliage that neither the view nor the sun's map sees: no pass
// draws it
constexpr unsigned UNSEEN_QUEUE = 3;
// How far the wind moves a tree's crown from where its mesh puts it (at the
// largest scale), and how far a blade of grass reaches from its root, with
// its lean and sway
constexpr float TREE_SWAY = 1.5f;
constexpr float GRASS_EXTENT = 2;

base::Resources* resources() { return base::Resources::getInstance(); }
} // namespace

Demo::Demo(gui::Root* gui) : base::GameState(false), m_gui(gui) {
    using namespace base;
    m_scene = new Scene();

    m_camera = new FPSCamera(90, 0, 0.1f, 200);
    m_camera->lookAt(START, vec3(0, 0, 0), vec3(0, 1, 0));
    m_camera->setMouseActions(4, 5, -1);
    m_camera->setSpeed(6, 0.004f);
    m_camera->setSmoothing(0.1f, 0.01f);

    m_shadowCamera = new OrbitCamera(90, 0, 1, 10000);
    m_shadowCamera->setOrthoCentred(SHADOW_SIZE, SHADOW_SIZE, SHADOW_NEAR, SHADOW_FAR);
    m_shadowCamera->setOrbit(-2.5f, -1.0f, 1.0f);

    CompositorGraph* graph = resources() ? resources()->graphs.get("LDR") : nullptr;
    m_sceneComponent = new SceneComponent(m_scene, m_camera, graph, false);
    addComponent(m_sceneComponent);
    if (SceneComponent* component = getComponent<SceneComponent>())
        if (component->m_chain) component->m_chain->setCamera("shadow", m_shadowCamera);

    m_particles = new particle::Manager();
    gParticleManager = m_particles;

    srand(randomSeed ? randomSeed : (unsigned)time(nullptr));

    m_level = new Level();
    m_level->setName("Level");
    m_scene->getRoot()->addChild(m_level);

    m_sky = new SkyDome(false, 16, 8, 160);
    m_level->addDrawable(m_sky);
    const vec3 light = -m_shadowCamera->getZAxis();
    m_sky->setSunDirection(light);
    m_constants = resources() ? resources()->shaderVars.get("constants") : nullptr;
    if (m_constants) m_constants->setVec3("lightDirection", light);

    for (int i = 0; i < TILE_COUNT; ++i) {
        m_tiles[i].node = SceneNode::create(m_scene->getRoot(), "Terrain", nullptr, vec3(), Quaternion());
        buildTerrainTile(m_tiles[i], (i & 1) - 1, (i >> 1) - 1);
    }

    m_trees = new Trees(0);
    m_trees->setName("Foliage");
    auto* trees = new FoliageInstanceLayer(16, 80);
    trees->setOrientation(1, vec2(0, 0));
    trees->setDensity(0.1f);
    trees->setScaleRange(0.6f, 2.0f);
    Model* tree = resources() ? resources()->models.get("tree.bm") : nullptr;
    trees->setMesh(tree && tree->getMeshCount() > 0 ? tree->getMesh(0) : nullptr);
    trees->setMaterial(getMaterial("Tree", 0, "instanced.mat"));
    m_trees->addLayer(trees);
    m_scene->getRoot()->addChild(m_trees);
    std::vector<FoliageInstanceLayer::Instance> cleared;
    trees->getInstances(cleared, vec3(0, 0, 0), TREE_CLEARING, true);
    for (const FoliageInstanceLayer::Instance& instance : cleared) trees->removeInstance(instance);

    auto* grass = new GrassLayer(8, 20);
    grass->setMaterial(getMaterial("grass.mat", 0, nullptr));
    grass->setDensity(2.0f);
    m_trees->addLayer(grass);

    // The pyramid with its doors, puzzles and items joins at the level's next update
    if (Building* building = createBuilding("ziggurat.bm", vec3(0, 0, 0), Quaternion())) {
        m_level->add(building);
        // The ground inside runs below the floor: grass there would show
        // through the stone. The building stands unturned.
        const BoundingBox& bounds = building->getMainBounds();
        const vec3 at = building->getPosition();
        const BoundingBox limit(at - vec3(FOOTPRINT_LIMIT), at + vec3(FOOTPRINT_LIMIT));
        if (bounds.isValid()) {
            const Footprint cleared =
                clearFootprint(grass, BoundingBox(bounds.min + at, bounds.max + at), GRASS_REACH, limit);
            if (cleared == Footprint::CUT)
                printf("Error: %s: the building reaches more than %g units from where it stands; grass is cleared "
                       "only within them\n",
                       building->getName(), FOOTPRINT_LIMIT);
            else if (cleared == Footprint::UNUSABLE)
                printf("Error: %s: the building's bounds are no numbers; no grass is cleared under it\n",
                       building->getName());
        }
    }

    setWidgetVisible("intro", true);
    setWidgetVisible("win", false);
}

Demo::~Demo() {
    // The chain draws this scene: it goes first
    removeComponent(m_sceneComponent);
    delete m_shadowCamera;
    delete m_camera;
    // Scene nodes do not own their drawables: the terrain and the sky are ours
    for (TerrainTile& tile : m_tiles) releaseTerrainTile(tile);
    delete m_scene;
    delete m_sky;
    delete m_particles;
    if (gParticleManager == m_particles) gParticleManager = nullptr;
}

void Demo::buildTerrainTile(TerrainTile& tile, int x, int z) {
    ::buildTerrainTile(tile, x, z, m_tiles, TILE_COUNT, base::getMaterial("terrain.mat", 0, nullptr));
    // The ground is drawn after what stands on it (the compositor's queue
    // order), so that the depth test spares its costly shading wherever
    // grass, trees and the pyramid cover it
    if (tile.drawable) tile.drawable->setQueue(GROUND_QUEUE);
}

void Demo::setWidgetVisible(const char* name, bool visible) {
    // A gui file without the widget shows no message rather than failing
    if (!m_gui) return;
    if (gui::Widget* widget = m_gui->getWidget<gui::Widget>(name)) widget->setVisible(visible);
}

void Demo::update() { step(base::Game::getFrameTime()); }

void Demo::step(float frameTime) {
    using base::Game;
    // Letters and Escape typed into a text box are the box's: the game's keys
    // that end, restart or change the world wait until it lets the keys go.
    // F11 types nothing, and a click reaches the world wherever it lands.
    const bool keys = !(getConsumedInput() & base::INPUT_KEYBOARD);
    auto keyPressed = [keys](int code) { return keys && Game::keyPressed(code); };
    if (keyPressed(KEY_ESCAPE)) changeState(nullptr);
    if (Game::keyPressed(KEY_FULLSCREEN)) Game::toggleFullscreen(true);
    if (keyPressed(KEY_RESTART)) {
        changeState(new Demo(m_gui));
        m_replaced = true;
    }

    m_level->update(frameTime);
    m_trees->update(m_camera->getPosition());
    streamTerrain();
    moveCamera(frameTime);
    followGround(frameTime);
    updateShadow();
    // The carried torches move before the flames emit and fill their
    // vertices, or a walking player's flame is drawn a step behind the hand
    carry();
    m_particles->update(m_camera->getOrientation(), frameTime);
    for (TerrainTile& tile : m_tiles)
        if (tile.drawable) tile.drawable->updateLod(m_camera, true, true);

    audio::setListenerPosition(m_camera->getPosition());
    audio::setObjectPosition(0, m_camera->getPosition());

    if (Game::getMousePressed() == base::MOUSE_LEFT) click();
    if (keyPressed(KEY_SOLVE) || keyPressed(KEY_SCRAMBLE)) {
        int x = 0, y = 0;
        Game::getMouseState(x, y);
        vec3 point;
        if (Puzzle* puzzle = object_cast<Puzzle>(pick(Point(x, y), point))) {
            if (keyPressed(KEY_SOLVE)) puzzle->solve();
            if (keyPressed(KEY_SCRAMBLE)) puzzle->scramble(1);
        }
    }

    // The messages now belong to the world that replaces this one: this
    // world's player would hide its intro and show it a win it has not had
    if (m_replaced) return;
    const vec3 fromStart = m_camera->getPosition() - START;
    if (fromStart.dot(fromStart) > 9) setWidgetVisible("intro", false);
    const char* names[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i)
        if (m_carried[i]) names[i] = m_carried[i]->getName();
    if (isWon(names[0], names[1], m_camera->getPosition().y)) setWidgetVisible("win", true);
}

void Demo::streamTerrain() {
    int x = 0, z = 0;
    const int index = chooseStreamingTile(m_camera->getPosition(), m_tiles, TILE_COUNT, x, z);
    if (index < 0) return;
    printf("Creating terrain tile %d,%d\n", x, z);
    buildTerrainTile(m_tiles[index], x, z);
}

void Demo::moveCamera(float frameTime) {
    const vec3 p0 = m_camera->getPosition();
    // A step without time would turn the camera by 0/0
    if (frameTime > 0) m_camera->update(base::availableInputFlags(getConsumedInput()), frameTime);
    const vec3 p1 = m_camera->getPosition();
    const SweepQuery sweep = [this](const vec3& from, const vec3& direction, float length) {
        Level::RayResult r;
        Sweep s;
        if (m_level->intersect(Ray(from, direction), SOLID, PLAYER_RADIUS, length, r)) {
            s.hit = true;
            s.distance = r.distance;
            s.normal = r.normal;
        }
        return s;
    };
    m_camera->setPosition(collide(p0, p1, sweep));
}

void Demo::followGround(float frameTime) {
    vec3 p = m_camera->getPosition();
    const float terrain = terrainHeight(p);
    Level::RayResult r;
    const bool hit = m_level->intersect(Ray(p, vec3(0, -1, 0)), SOLID, 0, 100000000.0f, r);
    p.y = ::followGround(p.y, groundLevel(terrain, p.y, hit, r.distance), frameTime);
    m_camera->setPosition(p);
}

void Demo::updateShadow() {
    m_shadowCamera->setTarget(m_camera->getPosition());
    const Matrix sun = m_shadowCamera->getProjectionMatrix() * m_shadowCamera->getViewMatrix();
    if (m_constants) m_constants->setMatrix("shadowMatrix", sun.m);
    base::Camera view(*m_camera);
    view.updateFrustum();
    sortFoliage(*m_trees, sun, view, TREE_SWAY, GRASS_EXTENT, 0, VIEW_ONLY_QUEUE, UNSEEN_QUEUE);
}

Object* Demo::pick(const Point& mouse, vec3& point) {
    const Ray ray = m_camera->getRay(mouse, base::Game::getSize());
    Level::RayResult r;
    if (!m_level->intersect(ray, EVERYTHING, 0, PICK_DISTANCE, r)) return nullptr;
    point = ray.origin + ray.direction * r.distance;
    return r.object;
}

void Demo::click() {
    int x = 0, y = 0;
    base::Game::getMouseState(x, y);
    vec3 point;
    Object* object = pick(Point(x, y), point);
    if (Puzzle* puzzle = object_cast<Puzzle>(object)) puzzle->click(point);
    Item* item = object_cast<Item>(object);
    if (!item) return;
    for (Item*& slot : m_carried) {
        if (slot != item) continue;
        printf("Drop\n");
        slot = nullptr;
        item->setVelocity(-m_camera->getZAxis());
        return;
    }
    take(item);
}

bool Demo::take(Item* item) {
    for (Item*& slot : m_carried) {
        if (slot) continue;
        slot = item;
        printf("Yoink\n");
        audio::playSound(0, "yoink");
        carry();
        return true;
    }
    return false;
}

void Demo::carry() {
    const Matrix& orientation = m_camera->getOrientation();
    const Quaternion rotation(orientation);
    const vec3 right = m_camera->getXAxis(), up = m_camera->getYAxis(), back = m_camera->getZAxis();
    for (int i = 0; i < 2; ++i) {
        if (!m_carried[i]) continue;
        const float s = i == 0 ? -0.2f : 0.2f;
        m_carried[i]->carryTo(m_camera->getPosition() + right * s - up * 0.3f - back * 0.25f, rotation);
    }
}
