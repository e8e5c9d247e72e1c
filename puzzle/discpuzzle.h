#pragma once

// The disc puzzle: overlapping discs in a plane with loose pieces lying on
// them. A click turns the smallest disc under the cursor one step, carrying
// the pieces inside it, so pieces travel between overlapping discs. Solved
// when every disc holds the pieces it was built with and every oriented disc
// is back at its start angle. On solution the nodes in front of a door are
// handed to that door so they move with it.

#include "level.h"

#include <string>
#include <vector>

namespace base {
class Model;
}

class DiscPuzzle : public Puzzle {
public:
    static constexpr const char* MODEL = "discs.bm";

    struct Disc {
        float x = 0, y = 0;
        float radius = 0;
        int count = 0; // pieces held when built; one step is 2 pi / count
        float start = 0;
        base::SceneNode* core[2] = {nullptr, nullptr};
        std::vector<base::SceneNode*> on; // pieces inside the radius at the last collection
        std::vector<Disc*> neighbours;
        std::vector<std::string> expected;
        bool oriented = false;
        float current = 0;
        float target = 0;
    };

    // Builds from "discs.bm"
    DiscPuzzle() : DiscPuzzle(MODEL) {}
    // Builds from the named model of the resource registry; a model that
    // cannot be had is reported and gives a puzzle without discs
    explicit DiscPuzzle(const char* modelName);
    // Builds from the given model; null gives a puzzle without discs
    explicit DiscPuzzle(const base::Model* model);

    void onAddedToWorld() override;
    base::world::RayHit intersect(const Ray& ray, float radius, float maxDistance) override;
    void update(float dt) override;

    bool click(const vec3& point) override;
    bool isSolved() const override { return m_solved; }
    void solve() override;
    void scramble(int count) override;

    bool checkSolved();
    void rotateDisc(Disc& disc, float angle);
    void collectPieces(Disc& disc);
    void attachPieces();

    std::vector<Disc>& getDiscs() { return m_discs; }
    const std::vector<base::SceneNode*>& getPieces() const { return m_pieces; }
    const BoundingBox& getBounds() const { return m_bounds; }
    bool isMoving() const;

private:
    void build(const base::Model* model);
    // Turns to an exact angle, so that an animation ends on its target
    void turnTo(Disc& disc, float angle);

    // A node handed to a door on solution, with its place on the puzzle
    struct Attached {
        base::SceneNode* node;
        vec3 position;
        Quaternion orientation;
    };
    // Takes the handed-over nodes back to their places on the puzzle
    void detachPieces();

    bool m_solved = false;
    std::vector<Attached> m_attached;
    std::vector<Disc> m_discs;
    std::vector<base::SceneNode*> m_pieces;
    BoundingBox m_bounds;
};
