// The pipe puzzle without a display: the maze is a spanning tree without
// four-way cells, every connection pattern maps to a piece and a turn that
// really points its pipes that way, and clicks turn, animate and solve.
#include "netwalk.h"
#include "output.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

namespace {

const int dx[4] = {-1, 0, 1, 0};
const int dy[4] = {0, -1, 0, 1};

TEST(NetWalkMaze, EverySeedGivesASpanningTreeWithoutCrossings) {
    const int sizes[][2] = {{8, 4}, {1, 1}, {1, 5}, {3, 3}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        for (unsigned seed = 1; seed <= 300; ++seed) {
            srand(seed);
            std::vector<uint8_t> cells;
            NetWalk::generate(w, h, cells);
            ASSERT_EQ(cells.size(), (size_t)(w * h));
            int links = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t c = cells[x + y * w] & 15;
                    EXPECT_NE(c, 15) << "four-way cell at " << x << "," << y << " seed " << seed;
                    for (int j = 0; j < 4; ++j) {
                        if (!(c & (1 << j))) continue;
                        const int nx = x + dx[j], ny = y + dy[j];
                        ASSERT_TRUE(nx >= 0 && ny >= 0 && nx < w && ny < h) << "pipe leaves the board";
                        EXPECT_TRUE(cells[nx + ny * w] & (1 << (j ^ 2))) << "one-sided link, seed " << seed;
                        ++links;
                    }
                }
            }
            // A tree over every cell: n - 1 links, and all reached from cell 0
            EXPECT_EQ(links / 2, w * h - 1) << w << "x" << h << " seed " << seed;
            std::vector<int> stack{0};
            std::vector<bool> seen(cells.size());
            seen[0] = true;
            int reached = 1;
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                for (int j = 0; j < 4; ++j) {
                    if (!(cells[i] & (1 << j))) continue;
                    const int n = i % w + dx[j] + (i / w + dy[j]) * w;
                    if (!seen[n]) seen[n] = true, ++reached, stack.push_back(n);
                }
            }
            EXPECT_EQ(reached, w * h) << w << "x" << h << " seed " << seed;
        }
    }
}

// The pipes of each piece at rotation 0 as unit vectors in the block's plane
std::vector<vec3> pipesOf(uint8_t shape) {
    const vec3 up(0, 1, 0), down(0, -1, 0), left(-1, 0, 0), right(1, 0, 0);
    switch (shape) {
    case NetWalk::DEAD_END:
        return {up};
    case NetWalk::STRAIGHT:
        return {up, down};
    case NetWalk::CORNER:
        return {up, right};
    default:
        return {left, right, down};
    }
}

TEST(NetWalkPieces, EachConnectionPatternIsAPieceTurnedToPointItsPipesThere) {
    struct Case {
        unsigned bits;
        uint8_t shape;
        int solution;
    } cases[] = {
        {2, NetWalk::DEAD_END, 0},  {4, NetWalk::DEAD_END, 1}, {8, NetWalk::DEAD_END, 2}, {1, NetWalk::DEAD_END, 3},
        {10, NetWalk::STRAIGHT, 0}, {5, NetWalk::STRAIGHT, 1}, {6, NetWalk::CORNER, 0},   {12, NetWalk::CORNER, 1},
        {9, NetWalk::CORNER, 2},    {3, NetWalk::CORNER, 3},   {13, NetWalk::TEE, 0},     {11, NetWalk::TEE, 1},
        {7, NetWalk::TEE, 2},       {14, NetWalk::TEE, 3},     {0, NetWalk::DEAD_END, 4}, {15, NetWalk::DEAD_END, 4},
    };
    // Grid directions in the board's plane: rows run down along -y
    const vec3 direction[4] = {vec3(-1, 0, 0), vec3(0, 1, 0), vec3(1, 0, 0), vec3(0, -1, 0)};
    for (const Case& c : cases) {
        uint8_t shape = 99;
        int8_t solution = 99;
        NetWalk::classify(c.bits, shape, solution);
        EXPECT_EQ(shape, c.shape) << c.bits;
        EXPECT_EQ(solution, c.solution) << c.bits;
        if (solution == 4) continue;
        unsigned shown = 0;
        for (const vec3& pipe : pipesOf(shape)) {
            const vec3 p = NetWalk::orientation(solution) * pipe;
            for (int j = 0; j < 4; ++j)
                if ((p - direction[j]).length() < 1e-4f) shown |= 1u << j;
        }
        EXPECT_EQ(shown, c.bits) << "the turned piece points its pipes elsewhere";
    }
}

// The world point at an offset from the centre of a block of a board at the origin
vec3 at(const NetWalk& p, int column, int row, float ox = 0, float oy = 0) {
    const float s = p.getPitch();
    return vec3((column + 0.5f) * s - p.getWidth() * s / 2 + ox, p.getHeight() * s / 2 - (row + 0.5f) * s + oy, 0);
}

// Four rows of eight "%2x " values, each row ending in a newline
bool isGrid(const std::string& text) {
    if (text.size() != 4 * 25) return false;
    for (int row = 0; row < 4; ++row) {
        const char* line = text.c_str() + row * 25;
        if (line[24] != '\n') return false;
        for (int i = 0; i < 8; ++i) {
            const char* v = line + i * 3;
            if (!(v[0] == ' ' || isxdigit(v[0])) || !isxdigit(v[1]) || v[2] != ' ') return false;
            if (v[0] != ' ' && !islower(v[0]) && !isdigit(v[0])) return false;
        }
    }
    return true;
}

void settle(Puzzle& p, float dt = 0.05f) {
    for (int i = 0; i < 200 && p.isActive(); ++i) p.update(dt);
}

TEST(NetWalkClick, PointsTurnTheBlockUnderThemOrNothing) {
    srand(7);
    NetWalk p;
    struct Case {
        float x, y;            // offset from the centre of block (2, 1)
        int column, row, turn; // turn 0: ignored
    } cases[] = {
        {0.05f, 0, 2, 1, 1},     {-0.05f, 0.02f, 2, 1, -1}, {0.14f, -0.14f, 2, 1, 1}, {-0.12f, -0.12f, 2, 1, -1},
        {0.12f, 0.12f, 2, 1, 0}, {-0.12f, 0.12f, 2, 1, 0},  {0.05f, 0.12f, 2, 1, 1},  {0.12f, 0.05f, 2, 1, 1},
    };
    for (const Case& c : cases) {
        NetWalk::Block* b = p.getBlock(c.column, c.row);
        const int before = b->rotation;
        EXPECT_FALSE(p.click(at(p, 2, 1, c.x, c.y)));
        EXPECT_EQ(b->rotation, ((before + c.turn) % 4 + 4) % 4) << c.x << "," << c.y;
        if (c.turn) { EXPECT_TRUE(p.isActive()); }
        settle(p);
    }
    // Beyond the board nothing turns and nothing starts
    for (const vec3& outside : {vec3(1.21f, 0, 0), vec3(-1.21f, 0, 0), vec3(0, 0.61f, 0), vec3(0, -0.61f, 0)}) {
        p.click(outside);
        EXPECT_EQ(p.getMovingCount(), 0u);
    }
}

TEST(NetWalkClick, ABlockTurnsAtTwoRadiansASecondAndIsListedOnce) {
    srand(3);
    NetWalk p;
    NetWalk::Block* b = p.getBlock(0, 0);
    const int r = b->rotation;
    p.click(at(p, 0, 0, 0.05f));
    p.click(at(p, 0, 0, 0.05f));
    EXPECT_EQ(p.getMovingCount(), 1u) << "a turning block is not listed twice";
    EXPECT_EQ(b->rotation, (r + 2) % 4);
    p.update(0.5f);
    EXPECT_EQ(p.getMovingCount(), 1u);
    // Half a turn apart is a quaternion angle of pi / 2, closed at 1 per second
    EXPECT_NEAR(std::acos(std::fabs(b->getOrientation().dot(b->target))), M_PI / 2 - 0.5, 1e-3);
    p.update(0.5f);
    p.update(M_PI / 2 - 1.0f + 0.01f);
    EXPECT_EQ(p.getMovingCount(), 0u);
    const Quaternion q = b->getOrientation(), t = NetWalk::orientation((r + 2) % 4);
    EXPECT_NEAR(std::fabs(q.dot(t)), 1.f, 1e-5f);
    EXPECT_FALSE(p.isActive());
}

TEST(NetWalkSolve, SolvingPrintsOnceAndStraightPiecesMayBeUpsideDown) {
    srand(11);
    std::string out;
    int calls = 0;
    std::unique_ptr<NetWalk> p;
    out = captureOutput([&] { p = std::make_unique<NetWalk>(); });
    // The printed grid: four rows of eight two-digit hexadecimal values
    EXPECT_TRUE(isGrid(out)) << out;
    p->solved.bind([&](Puzzle*) { ++calls; });
    out = captureOutput([&] {
        p->solve();
        settle(*p);
    });
    EXPECT_TRUE(p->isSolved());
    EXPECT_EQ(calls, 1);
    const size_t first = out.find("Solved\n");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("Solved\n", first + 1), std::string::npos) << "printed once";

    // A straight block half a turn round still connects; any other does not
    NetWalk::Block *straight = nullptr, *other = nullptr;
    int sc = 0, sr = 0, oc = 0, orow = 0;
    for (int r = 0; r < p->getHeight(); ++r)
        for (int c = 0; c < p->getWidth(); ++c) {
            NetWalk::Block* b = p->getBlock(c, r);
            if (b->shape == NetWalk::STRAIGHT && !straight) straight = b, sc = c, sr = r;
            if (b->shape != NetWalk::STRAIGHT && !other) other = b, oc = c, orow = r;
        }
    ASSERT_TRUE(other);
    out = captureOutput([&] {
        if (straight) {
            p->click(at(*p, sc, sr, 0.05f));
            p->click(at(*p, sc, sr, 0.05f));
            settle(*p);
        }
    });
    EXPECT_TRUE(p->isSolved());
    if (straight) { EXPECT_NE(out.find("Solved\n"), std::string::npos) << "each completion tests again"; }
    out = captureOutput([&] {
        p->click(at(*p, oc, orow, -0.05f));
        settle(*p);
    });
    EXPECT_FALSE(p->isSolved());
    EXPECT_EQ(out.find("Solved"), std::string::npos);
}

} // namespace
