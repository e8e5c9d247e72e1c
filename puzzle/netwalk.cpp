/*
 * A scramble generates a maze as connection bits, turns each cell into a model shape plus the
 * quarter turns that solve it, and gives the block a random rotation. Clicks and solve change a
 * block's rotation and target at once and queue it; update turns the queued blocks over time. Once
 * the queue is empty, update compares rotations with solutions, reports a win and makes the puzzle
 * inactive until the next click or solve. The queue holds plain pointers to child blocks, so it
 * must be emptied whenever the children are deleted.
 */
#include "netwalk.h"

#include "audio/audio.h"
#include "geometry.h"
#include "world/modelplacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Index j matches connection bit j: left, up, right, down. The opposite direction is j ^ 2, which
// swaps 0 with 2 and 1 with 3.
const int directionX[4] = {-1, 0, 1, 0};
const int directionY[4] = {0, -1, 0, 1};

// Indexed by Shape, so the order must follow that enum.
const char* const blockModels[4] = {"block.maze0.bm", "block.maze1.bm", "block.maze2.bm", "block.maze3.bm"};

} // namespace

NetWalk::NetWalk() {
    setName("NetWalk Puzzle");
    setLayer(2);
    scramble(0);
}

Quaternion NetWalk::orientation(int rotation) {
    // A quaternion holds half the angle, so a quarter turn adds 45 degrees here. The minus sign
    // makes the turns run from left to up to right, the direction classify counts in.
    const float a = rotation * (float)M_PI / 4;
    return Quaternion(cosf(a), 0, 0, -sinf(a));
}

// Turns the bits back one step at a time until they match a shape's unturned form: up for a dead
// end, up and down for a straight, up and right for a corner, all but up for a tee. A cell open to
// the left, 1, goes through 8 and 4 to 2, so it is a dead end with solution 3. Only 0 and 15 match
// nothing.
void NetWalk::classify(unsigned connections, uint8_t& shape, int8_t& solution) {
    unsigned c = connections & 15;
    for (int turns = 0; turns < 4; ++turns) {
        switch (c) {
        case 2:
            shape = DEAD_END, solution = (int8_t)turns;
            return;
        case 10:
            shape = STRAIGHT, solution = (int8_t)turns;
            return;
        case 6:
            shape = CORNER, solution = (int8_t)turns;
            return;
        case 13:
            shape = TEE, solution = (int8_t)turns;
            return;
        }
        c = (c >> 1) | ((c & 1) << 3);
    }
    shape = DEAD_END;
    solution = 4;
}

// Grows the tree from a random start cell. In a cell, 0 means untouched, 16 marks the start and 32
// a cell that has been queued; the low four bits are its pipes. A cell taken from the list gets
// one link to a cell already in the tree, so no loop can form.
void NetWalk::generate(int width, int height, std::vector<uint8_t>& cells) {
    cells.assign((size_t)width * height, 0);
    uint8_t outside = 15;
    auto at = [&](int x, int y) -> uint8_t& {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            // Outside cells read as having all four pipes, so they never become candidates.
            outside = 15;
            return outside;
        }
        return cells[(size_t)x + (size_t)y * width];
    };
    if (cells.empty()) return;

    const int startY = rand() % height;
    const int startX = rand() % width;
    at(startX, startY) = 16;
    std::vector<int> work{startX + startY * width};
    while (!work.empty()) {
        const int current = work.back();
        work.pop_back();
        const int cx = current % width, cy = current / width;
        int candidates[4];
        int count = 0;
        for (int j = 0; j < 4; ++j) {
            const uint8_t n = at(cx + directionX[j], cy + directionY[j]);
            // The neighbour must be in the tree and must not become a four-way cell. One with 13,
            // lying below the current cell, would gain the up bit 2 and reach 15, so it is
            // refused.
            if ((n & 31) && ((n & 15) | (1 << (j ^ 2))) != 15) candidates[count++] = j;
        }
        bool shuffleOnly = false;
        if (count) {
            const int j = candidates[rand() % count];
            at(cx, cy) |= (uint8_t)(1 << j);
            at(cx + directionX[j], cy + directionY[j]) |= (uint8_t)(1 << (j ^ 2));
        } else {
            // Clearing the mark returns an unjoined cell to 0, so a neighbour joined later can
            // queue it again. The start cell keeps its 16 and goes on to queue its neighbours.
            at(cx, cy) &= (uint8_t)~32;
            // A cell that cannot join now waits for a later neighbour
            shuffleOnly = at(cx, cy) == 0;
        }
        if (!shuffleOnly) {
            for (int j = 0; j < 4; ++j) {
                const int nx = cx + directionX[j], ny = cy + directionY[j];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                uint8_t& n = at(nx, ny);
                if (n == 0) {
                    n = 32;
                    work.push_back(nx + ny * width);
                }
            }
        }
        // Cells are taken from the back, so this shuffle is what makes the growth order random.
        for (size_t i = 0; i < work.size(); ++i) std::swap(work[i], work[(size_t)rand() % work.size()]);
    }
}

void NetWalk::scramble(int) {
    // A new maze is a new puzzle: solving it, by the debug key or by hand, counts again
    m_solved = false;
    std::vector<uint8_t> cells;
    generate(m_width, m_height, cells);

    deleteChildren(true);
    // The listed blocks were children just deleted; update would otherwise follow dangling
    // pointers.
    m_moving.clear();

    const float s = getPitch();
    for (int row = 0; row < m_height; ++row) {
        for (int column = 0; column < m_width; ++column) {
            const unsigned c = cells[(size_t)column + (size_t)row * m_width] & 15;
            printf("%2x ", c);
            Block* block = new Block();
            classify(c, block->shape, block->solution);
            block->rotation = block->solution == 4 ? 4 : (int8_t)(rand() & 3);
            base::addModel(block, blockModels[block->shape]);
            vec3 position((column + 0.5f) * s - m_width * s / 2, m_height * s / 2 - (row + 0.5f) * s, 0);
            if (block->solution == 4) position.z -= 1;
            block->target = orientation(block->rotation);
            addChild(block, position, block->target);
        }
        printf("\n");
    }
}

NetWalk::Block* NetWalk::getBlock(int column, int row) const {
    if (column < 0 || row < 0 || column >= m_width || row >= m_height) return nullptr;
    return static_cast<Block*>(getChild(column + row * m_width));
}

void NetWalk::onAddedToWorld() { createAudioObject(); }

base::world::RayHit NetWalk::intersect(const Ray& ray, float, float maxDistance) {
    return pickBoard(ray, getPitch(), maxDistance);
}

bool NetWalk::click(const vec3& point) {
    int column, row;
    float fx;
    if (!boardCell(point, m_width, m_height, getPitch(), m_size, column, row, &fx)) return false;

    printf("Hit %d %d\n", column, row);
    Block* block = getBlock(column, row);
    if (!block) return false;
    // A point right of the block's centre adds a turn, one on the left takes one away. Adding 4
    // before the last remainder keeps the result in 0 to 3: from 0, a left click gives -1, then 3.
    block->rotation = (int8_t)(((block->rotation + (fx > 0 ? 1 : -1)) % 4 + 4) % 4);
    block->target = orientation(block->rotation);
    // A block still turning just heads for its new target; it is neither queued nor sounded twice.
    if (std::find(m_moving.begin(), m_moving.end(), block) != m_moving.end()) return false;
    m_moving.push_back(block);
    audio::playSound(m_audio, "stone");
    setActive(true);
    return false;
}

bool NetWalk::testSolved() const {
    for (SceneNode* child : getChildren()) {
        const Block* b = static_cast<const Block*>(child);
        // A straight looks the same after a half turn, so only the lowest bit counts: rotation 3
        // passes for solution 1. Other shapes need both bits equal.
        const int mask = b->shape == STRAIGHT ? 1 : 3;
        if ((b->rotation ^ b->solution) & mask) return false;
    }
    return true;
}

void NetWalk::update(float dt) {
    for (size_t i = 0; i < m_moving.size();) {
        Block* b = m_moving[i];
        const Quaternion& q = b->getOrientation();
        Quaternion target = b->target;
        const float c = q.dot(target);
        // Theta is half the angle left to turn, and each update takes dt off it. The block
        // therefore turns at 2 radians per second, a quarter turn in about 0.79 seconds.
        const float theta = acosf(std::min(fabsf(c), 1.f));
        if (fabsf(c) < 1 && dt <= theta) {
            // A quaternion and its negative show the same orientation; flipping the sign picks the
            // shorter way round.
            if (c < 0) target = Quaternion(-target.w, -target.x, -target.y, -target.z);
            const float f = dt / theta;
            // Spherical interpolation by the fraction f along the shorter arc
            const float sinTheta = sinf(theta);
            const float a = sinf((1 - f) * theta) / sinTheta, bw = sinf(f * theta) / sinTheta;
            b->setOrientation(Quaternion(q.w * a + target.w * bw, q.x * a + target.x * bw, q.y * a + target.y * bw,
                                         q.z * a + target.z * bw));
        } else {
            // Copying the target exactly is what lets the equality test below succeed. This branch
            // also avoids dividing by a zero sine when nothing is left to turn.
            b->setOrientation(b->target);
        }
        const Quaternion& now = b->getOrientation();
        if (now.w == b->target.w && now.x == b->target.x && now.y == b->target.y && now.z == b->target.z) {
            audio::stopSound(m_audio, "stone");
            m_moving[i] = m_moving.back();
            m_moving.pop_back();
        } else {
            ++i;
        }
    }
    if (!m_moving.empty()) return;

    audio::stopAll(m_audio);
    m_solved = testSolved();
    if (m_solved) {
        printf("Solved\n");
        audio::playSound(0, "win");
        if (solved) solved(this);
    }
    // An empty queue does not return early above, so a further update on a solved board would
    // announce the win again.
    setActive(false);
}

void NetWalk::solve() {
    if (m_solved) return;
    for (SceneNode* child : getChildren()) {
        Block* b = static_cast<Block*>(child);
        if (b->rotation == b->solution) continue;
        b->rotation = b->solution;
        b->target = orientation(b->solution);
        if (std::find(m_moving.begin(), m_moving.end(), b) == m_moving.end()) {
            m_moving.push_back(b);
            audio::playSound(m_audio, "stone");
        }
    }
    // Set even if nothing was queued: the next update then finds the queue empty and judges the
    // board.
    setActive(true);
}
