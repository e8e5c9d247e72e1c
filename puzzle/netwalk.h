#pragma once

// The pipe puzzle: an 8 x 4 board of pipe blocks cut from a random spanning
// tree over the grid. A click turns one block a quarter turn; the board is
// solved when every block lies in its tree orientation.

#include "level.h"

#include <cstdint>
#include <vector>

class NetWalk : public Puzzle {
public:
    enum Shape : uint8_t { DEAD_END = 0, STRAIGHT = 1, CORNER = 2, TEE = 3 };

    class Block : public base::SceneNode {
    public:
        Block() : SceneNode("Block") {}
        uint8_t shape = DEAD_END;
        int8_t rotation = 0; // quarter turns 0-3; 4 for a block without pipes
        int8_t solution = 0; // quarter turns that connect it; 4 without pipes
        Quaternion target;
    };

    NetWalk();

    void onAddedToWorld() override;
    base::world::RayHit intersect(const Ray& ray, float radius, float maxDistance) override;
    void update(float dt) override;

    bool click(const vec3& point) override;
    bool isSolved() const override { return m_solved; }
    void solve() override;
    // Builds a new maze; the count is not used
    void scramble(int count) override;

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    float getPitch() const { return m_size + m_gap; }
    Block* getBlock(int column, int row) const;
    size_t getMovingCount() const { return m_moving.size(); }

    // The orientation shown for a number of quarter turns
    static Quaternion orientation(int rotation);
    // The shape and the quarter turns of a cell's connection bits (bit 0
    // left, 1 up, 2 right, 3 down); solution 4 for a cell that matches none
    static void classify(unsigned connections, uint8_t& shape, int8_t& solution);
    // Fills cells (width x height, row-major) with the connection bits of a
    // random spanning tree that has no four-way cell
    static void generate(int width, int height, std::vector<uint8_t>& cells);

private:
    bool testSolved() const;

    int m_width = 8;
    int m_height = 4;
    float m_size = 0.2f;
    float m_gap = 0.1f;
    std::vector<Block*> m_moving;
    bool m_solved = false;
};
