// The lights puzzle without a display: which blocks a press toggles, that
// only lit blocks press, that scrambled boards can be solved by the game's
// own rule, that a fully lit board cannot hang the scramble, and the
// raise-and-settle animation that ends in one "Solved".
#include "lightsout.h"
#include "output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

// Row 0 is the top row, so y falls as the row grows while x rises with the column. On a board five
// wide, column 2 gives 2.5s - 2.5s = 0, the middle.
vec3 at(const LightsOut& p, int column, int row) {
    const float s = p.getPitch();
    return vec3((column + 0.5f) * s - p.getWidth() * s / 2, p.getHeight() * s / 2 - (row + 0.5f) * s, 0);
}

// Packs the lights into one number, block (c, r) at bit c + 5r, so block (1, 2) is bit 11.
// setBoard, bit and press rely on the same order.
uint32_t board(const LightsOut& p) {
    uint32_t bits = 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (p.getBlock(c, r)->lit) bits |= 1u << (c + r * 5);
    return bits;
}

// Writes the lit flags only and moves no block; a test that needs matching heights calls
// scramble(0) afterwards.
void setBoard(LightsOut& p, uint32_t bits) {
    for (int i = 0; i < 25; ++i) p.getBlock(i % 5, i / 5)->lit = (bits >> i) & 1;
}

uint32_t bit(int c, int r) { return 1u << (c + r * 5); }

TEST(LightsOutPress, CornerEdgeAndInnerBlocksToggleThreeFourAndFive) {
    srand(1);
    LightsOut p;
    struct Case {
        int c, r;
        uint32_t toggled;
    } cases[] = {
        {0, 0, bit(0, 0) | bit(1, 0) | bit(0, 1)},
        {4, 4, bit(4, 4) | bit(3, 4) | bit(4, 3)},
        {4, 0, bit(4, 0) | bit(3, 0) | bit(4, 1)},
        {2, 0, bit(2, 0) | bit(1, 0) | bit(3, 0) | bit(2, 1)},
        {0, 3, bit(0, 3) | bit(0, 2) | bit(0, 4) | bit(1, 3)},
        {2, 2, bit(2, 2) | bit(1, 2) | bit(3, 2) | bit(2, 1) | bit(2, 3)},
    };
    for (const Case& k : cases) {
        // The pressed block must be lit or the click is ignored. The second lit block lies outside
        // the toggled pattern, for (2, 2) it is (0, 2), and shows that distant lights stay as they
        // are.
        const uint32_t before = bit(k.c, k.r) | bit(k.c == 0 ? 4 : 0, 4 - k.r);
        setBoard(p, before);
        EXPECT_FALSE(p.click(at(p, k.c, k.r)));
        // The lights flip during the click itself: no update runs before this comparison.
        EXPECT_EQ(board(p), before ^ k.toggled) << k.c << "," << k.r;
    }
}

TEST(LightsOutPress, UnlitBlocksGapsAndPointsOffTheBoardDoNothing) {
    srand(2);
    LightsOut p;
    const uint32_t start = bit(1, 1) | bit(3, 3);
    setBoard(p, start);
    // Block (1, 1) is lit, so this point leaves the board unchanged only if it misses the block's
    // face.
    const vec3 gapCorner = at(p, 1, 1) + vec3(0.12f, 0.12f, 0);
    for (const vec3& point : {at(p, 2, 2), at(p, 0, 0), gapCorner, vec3(0.76f, 0, 0), vec3(0, -0.76f, 0)}) {
        EXPECT_FALSE(p.click(point));
        EXPECT_EQ(board(p), start);
    }
}

// The game's rule on a bit board: only a lit cell presses
uint32_t press(uint32_t b, int i) {
    // The column checks stop a press from wrapping into the next row: without c > 0, cell 5 would
    // also flip cell 4. The row checks keep the shifts within bits 0 to 24.
    const int c = i % 5, r = i / 5;
    uint32_t t = 1u << i;
    if (c > 0) t |= 1u << (i - 1);
    if (c < 4) t |= 1u << (i + 1);
    if (r > 0) t |= 1u << (i - 5);
    if (r < 4) t |= 1u << (i + 5);
    return b ^ t;
}

// Depth-first search for at most depth presses. On success presses holds them in playing order; on
// failure each try is popped again, leaving it as it came. The empty board is tested before the
// depth, so a solution using the very last press still counts.
bool search(uint32_t b, int depth, std::vector<int>& presses) {
    if (!b) return true;
    if (!depth) return false;
    for (int i = 0; i < 25; ++i) {
        if (!(b & (1u << i))) continue;
        presses.push_back(i);
        if (search(press(b, i), depth - 1, presses)) return true;
        presses.pop_back();
    }
    return false;
}

TEST(LightsOutScramble, EveryScrambledBoardIsSolvedByPressingLitBlocks) {
    srand(5);
    LightsOut p;
    for (int n = 1; n <= 4; ++n) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            srand(seed * 100 + n);
            setBoard(p, 0);
            p.scramble(n);
            // An empty board would satisfy the search with no presses and prove nothing.
            ASSERT_NE(board(p), 0u);
            std::vector<int> presses;
            // The scramble count is also the search depth, so a solution may take no more presses
            // than the scramble was given.
            ASSERT_TRUE(search(board(p), n, presses)) << "n " << n << " seed " << seed;
            // Played through the puzzle itself
            for (int i : presses) p.click(at(p, i % 5, i / 5));
            // At most 100 steps, 5 seconds of game time, so an animation that never settles fails
            // the check below instead of looping forever.
            for (int i = 0; i < 100 && p.getMovingCount(); ++i) p.update(0.05f);
            EXPECT_TRUE(p.isSolved());
        }
    }
}

TEST(LightsOutScramble, AFullyLitBoardEndsTheScrambleUnchanged) {
    srand(9);
    LightsOut p;
    setBoard(p, (1u << 25) - 1);
    p.scramble(3);
    EXPECT_EQ(board(p), (1u << 25) - 1);
    // setBoard left the heights alone, so it is the scramble that must have stood the lit blocks
    // at 0.1.
    for (int i = 0; i < 25; ++i) EXPECT_FLOAT_EQ(p.getBlock(i % 5, i / 5)->getPosition().z, 0.1f);
    setBoard(p, 0);
    p.scramble(0);
    EXPECT_EQ(board(p), 0u) << "a count of 0 changes no light";
}

TEST(LightsOutAnimation, LitBlocksRiseInAFifthOfASecondAndTheLastToSettleSolves) {
    srand(4);
    OutputCapture capture;
    LightsOut p;
    int calls = 0;
    p.solved.bind([&](Puzzle*) { ++calls; });
    setBoard(p, bit(2, 2));
    // No light changes here, but the lit block is put at its raised height, from which the fall is
    // measured.
    p.scramble(0);
    LightsOut::Block* b = p.getBlock(2, 2);
    ASSERT_FLOAT_EQ(b->getPosition().z, 0.1f);
    const float x = b->getPosition().x, y = b->getPosition().y;
    p.click(at(p, 2, 2));
    EXPECT_EQ(p.getMovingCount(), 5u);
    p.update(0.1f);
    // Half the 0.2 seconds covers half the 0.1 travel, so the sinking block and its rising
    // neighbour pass at 0.05.
    EXPECT_NEAR(b->getPosition().z, 0.05f, 1e-5f);
    EXPECT_NEAR(p.getBlock(2, 1)->getPosition().z, 0.05f, 1e-5f);
    p.update(0.1f);
    // The neighbours are lit now and keep rising; the pressed one is down
    EXPECT_FLOAT_EQ(b->getPosition().z, 0.f);
    EXPECT_EQ(b->getPosition().x, x);
    EXPECT_EQ(b->getPosition().y, y);
    EXPECT_EQ(p.getMovingCount(), 0u);
    EXPECT_FALSE(p.isSolved());
    p.solve();
    for (int i = 0; i < 20; ++i) p.update(0.05f);
    const std::string out = capture.text();
    EXPECT_TRUE(p.isSolved());
    EXPECT_EQ(calls, 1);
    const size_t first = out.find("Solved\n");
    ASSERT_NE(first, std::string::npos) << out;
    // Starting one past the first match keeps that match from being found again.
    EXPECT_EQ(out.find("Solved\n", first + 1), std::string::npos) << "printed once";
}

} // namespace
