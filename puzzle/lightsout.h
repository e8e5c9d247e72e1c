#pragma once

// The lights puzzle: a 5 x 5 board of light blocks, a lit one raised. Only a
// lit block can be pressed; a press toggles it and its four neighbours, and
// the board is solved when every light is out. The scramble presses unlit
// blocks backwards from the dark board, so every board it makes is solvable.

#include "level.h"

#include <cstdint>
#include <vector>

class LightsOut : public Puzzle {
public:
    class Block : public base::SceneNode {
    public:
        Block() : SceneNode("Block") {}
        uint8_t lit = 0;
    };

    LightsOut();

    void onAddedToWorld() override;
    base::world::RayHit intersect(const Ray& ray, float radius, float maxDistance) override;
    void update(float dt) override;

    bool click(const vec3& point) override;
    bool isSolved() const override { return m_solved; }
    void solve() override;
    void scramble(int count) override;

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    float getPitch() const { return m_size + m_gap; }
    Block* getBlock(int column, int row) const;
    int getLitCount() const;
    size_t getMovingCount() const { return m_moving.size(); }

private:
    void toggle(Block* block);
    void startMoving(Block* block);

    int m_width = 5;
    int m_height = 5;
    float m_size = 0.2f;
    float m_gap = 0.1f;
    std::vector<Block*> m_moving;
    bool m_solved = false;
};
