#pragma once

// The pyramid: one model whose layout tree names the building's walkable
// mesh, its decoration, its sliding doors, its puzzles and its items. A door
// slides open once every puzzle sharing its key is solved. The building
// collides through its main mesh only; doors, puzzles and items answer for
// themselves in the level's queries.

#include "level.h"
#include "model/model.h"

#include <memory>
#include <string>
#include <vector>

class Building;
class Item;

// A moving sphere against an axis-aligned box along an unbounded ray, with
// the face, edge and corner regions of the box grown by the radius. dir must
// be unit length. On a hit t is the distance and normal points out of the box
// (unit on faces and corners, radius long on edges).
bool intersectMovingSphereBox(const vec3& origin, const vec3& dir, const BoundingBox& box, float radius, float& t,
                              vec3& normal);

// Keys are equal when both are absent or both hold the same text.
bool sameKey(const char* a, const char* b);

class Door : public Object {
public:
    OBJECT_TYPE(Door)
    enum State : int { CLOSED = 0, OPEN = 1, CLOSING = 2, OPENING = 3, MOVING = 2 };
    static constexpr float SPEED = 0.3f;

    Door(Building* building, base::Model* model, const char* mesh, const vec3& closedPosition,
         const Quaternion& closedOrientation, const vec3& openPosition, const Quaternion& openOrientation);
    ~Door() override;

    void update(float dt) override;
    base::world::RayHit intersect(const Ray& ray, float radius, float maxDistance) override;

    void open();
    void close();

    const char* getKey() const { return m_key ? m_key->c_str() : nullptr; }
    void setKey(const char* key) { m_key = key && key[0] ? std::make_unique<std::string>(key) : nullptr; }
    int getState() const { return m_state; }
    const vec3& getClosedPosition() const { return m_closedPosition; }
    const vec3& getOpenPosition() const { return m_openPosition; }
    const BoundingBox& getBounds() const { return m_bounds; }

private:
    std::unique_ptr<std::string> m_key;
    vec3 m_closedPosition;
    Quaternion m_closedOrientation;
    vec3 m_openPosition;
    Quaternion m_openOrientation;
    int m_state = CLOSED;
    BoundingBox m_bounds;
    unsigned m_audio = 0;
};

enum class PuzzleKind { NONE, LIGHTS_OUT, NET_WALK, DISC_PUZZLE };
// The puzzle a plain layout node's name asks for (a case-sensitive prefix)
PuzzleKind puzzleKind(const char* nodeName);
// Makes a puzzle of a kind, or null when the game has none of that kind.
// Replaceable, so that the building can be exercised with puzzles of its own.
extern Puzzle* (*gPuzzleFactory)(PuzzleKind kind);

class Building : public Object {
public:
    OBJECT_TYPE(Building)

    Building(const char* model, const vec3& position, const Quaternion& orientation);
    // The same from a model already at hand (null prints the failure)
    Building(const char* name, base::Model* model, const vec3& position, const Quaternion& orientation);
    // Parts that never joined a world go with the building
    ~Building() override;

    void onAddedToWorld() override;
    base::world::RayHit intersect(const Ray& ray, float radius, float maxDistance) override;

    base::Mesh* getMainMesh() const { return m_mainMesh; }
    const BoundingBox& getMainBounds() const { return m_mainBounds; }
    const std::vector<Item*>& getItems() const { return m_items; }
    const std::vector<Door*>& getDoors() const { return m_doors; }
    const std::vector<Puzzle*>& getPuzzles() const { return m_puzzles; }

    // A puzzle of this building reports itself solved
    void puzzleSolved(Puzzle* puzzle);

private:
    void build(const char* name, base::Model* model);
    void addDoor(base::Model* model, base::Model::LayoutNode* node);

    base::Mesh* m_mainMesh = nullptr;
    BoundingBox m_mainBounds;
    std::vector<Item*> m_items;
    std::vector<Door*> m_doors;
    std::vector<Puzzle*> m_puzzles;
};

// The building of a model placed in the world, or null when the game has none
// for that model; the caller queues it for the level.
Building* createBuilding(const char* model, const vec3& position, const Quaternion& orientation);
