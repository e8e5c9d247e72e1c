/*
 * Presses change the lit flags and queue the affected blocks; update then slides each queued block
 * to the height its flag asks for. When the last one arrives, update judges the board and, if it
 * is dark, plays the win sound and calls the solved delegate. Blocks are found by child index,
 * column + row * width, so the constructor must add them row by row. A scramble skips the slide
 * and sets the heights directly.
 */
#include "lightsout.h"

#include "audio/audio.h"
#include "geometry.h"
#include "world/modelplacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const float litHeight = 0.1f;

} // namespace

LightsOut::LightsOut() {
    setName("LightsOut Puzzle");
    setLayer(2);
    setActive(true);
    const float s = getPitch();
    for (int row = 0; row < m_height; ++row) {
        for (int column = 0; column < m_width; ++column) {
            Block* block = new Block();
            base::addModel(block, "lb.bm");
            // Centres the board on the node, row 0 at the top: with a pitch of 0.3, columns 0 to 4
            // lie at x = -0.6 to 0.6 and rows 0 to 4 at y = 0.6 to -0.6.
            addChild(block, vec3((column + 0.5f) * s - m_width * s / 2, m_height * s / 2 - (row + 0.5f) * s, 0),
                     Quaternion());
        }
    }
    // Must follow the loops: without children the lit count equals the child count, so scramble
    // would stop at once and light nothing.
    scramble(10);
}

LightsOut::Block* LightsOut::getBlock(int column, int row) const {
    if (column < 0 || row < 0 || column >= m_width || row >= m_height) return nullptr;
    return static_cast<Block*>(getChild(column + row * m_width));
}

int LightsOut::getLitCount() const {
    int lit = 0;
    for (SceneNode* child : getChildren()) lit += static_cast<Block*>(child)->lit;
    return lit;
}

void LightsOut::onAddedToWorld() { createAudioObject(); }

base::world::RayHit LightsOut::intersect(const Ray& ray, float, float maxDistance) {
    return pickBoard(ray, getPitch(), maxDistance);
}

void LightsOut::toggle(Block* block) {
    if (!block) return;
    block->lit ^= 1;
    startMoving(block);
}

// Keeps each block in the list at most once; a second entry would move it twice per update.
void LightsOut::startMoving(Block* block) {
    if (std::find(m_moving.begin(), m_moving.end(), block) == m_moving.end()) m_moving.push_back(block);
}

bool LightsOut::click(const vec3& point) {
    int column, row;
    if (!boardCell(point, m_width, m_height, getPitch(), m_size, column, row)) return false;

    printf("Hit %d %d\n", column, row);
    Block* block = getBlock(column, row);
    if (!block || !block->lit) return false;
    // Neighbours beyond the edge come back from getBlock as null, which toggle ignores, so the
    // border needs no special case.
    toggle(block);
    toggle(getBlock(column - 1, row));
    toggle(getBlock(column, row - 1));
    toggle(getBlock(column + 1, row));
    toggle(getBlock(column, row + 1));
    audio::playSound(m_audio, "stone");
    return false;
}

void LightsOut::update(float dt) {
    if (m_moving.empty()) return;
    const float step = 0.5f * dt;
    for (size_t i = 0; i < m_moving.size();) {
        Block* b = m_moving[i];
        const vec3& p = b->getPosition();
        // The target is read from the flag on every update, so a block toggled again in mid-slide
        // simply turns back. At 0.5 units per second the full 0.1 takes 0.2 seconds.
        const vec3 target(p.x, p.y, b->lit ? litHeight : 0.f);
        const vec3 offset = target - p;
        const float distance = offset.length();
        b->setPosition(distance <= step ? target : p + offset * (step / distance));
        const vec3& now = b->getPosition();
        if (now.x == target.x && now.y == target.y && now.z == target.z) {
            // The last entry fills the freed slot, so i stays put to handle that one next.
            m_moving[i] = m_moving.back();
            m_moving.pop_back();
        } else {
            ++i;
        }
    }
    if (!m_moving.empty()) return;

    audio::stopAll(m_audio);
    m_solved = getLitCount() == 0;
    if (m_solved) {
        printf("Solved\n");
        audio::playSound(0, "win");
        if (solved) solved(this);
    }
}

void LightsOut::solve() {
    if (m_solved) return;
    for (SceneNode* child : getChildren()) {
        Block* b = static_cast<Block*>(child);
        if (!b->lit) continue;
        b->lit = 0;
        startMoving(b);
    }
    audio::playSound(m_audio, "stone");
}

void LightsOut::scramble(int count) {
    m_solved = false;
    const int cells = (int)getChildCount();
    for (int i = 0; i < count; ++i) {
        // Every press lights its own block, so a fully lit board has no
        // unlit block left to press: further presses are skipped.
        if (getLitCount() == cells) break;
        int a;
        do a = rand() % cells;
        while (static_cast<Block*>(getChild(a))->lit);
        static_cast<Block*>(getChild(a))->lit = 1;
        auto flip = [&](int index) { static_cast<Block*>(getChild(index))->lit ^= 1; };
        // The index tests stop flips from leaving the board or wrapping to another row: with width
        // 5, block 4 flips 9 and 3 but not 5, which starts the next row.
        if (a >= m_width) flip(a - m_width);
        if (a < cells - m_width) flip(a + m_width);
        if (a % m_width > 0) flip(a - 1);
        if (a % m_width < m_width - 1) flip(a + 1);
    }
    for (SceneNode* child : getChildren()) {
        Block* b = static_cast<Block*>(child);
        const vec3& p = b->getPosition();
        b->setPosition(vec3(p.x, p.y, b->lit ? litHeight : 0.f));
    }
}
