// The three puzzles built from their generated models in a real context,
// placed in a level at an angle and clicked through the level's pick, as the
// game does, until solved; and the disc puzzle's rules on small models made
// here: neighbours, rims, a disc without pieces, crowded discs.
#include "gltest.h"
#include "game/game.h"
#include "building.h"
#include "discpuzzle.h"
#include "discsolver.h"
#include "lightsout.h"
#include "model/mesh.h"
#include "model/meshintersect.h"
#include "model/model.h"
#include "model/shapes.h"
#include "netwalk.h"
#include "nullaudio.h"
#include "output.h"
#include "resources/resources.h"
#include "sanitized.h"
#include "scene/drawable.h"

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

class PuzzlesGL : public ::testing::Test {
protected:
    static inline std::unique_ptr<base::Resources> own;
    static inline std::unique_ptr<NullAudio> sound;

    static void SetUpTestSuite() {
        sound = std::make_unique<NullAudio>();
        // Another suite of this program may already own the window and the registry
        if (!base::Game::getWindow()) gltest::window();
        if (!base::Resources::getInstance()) {
            own = std::make_unique<base::Resources>();
            own->addPath((std::string(OSTRANE_SOURCE_DIR) + "/data").c_str(), true, "");
        }
    }
    static void TearDownTestSuite() {
        own.reset();
        sound.reset();
    }

    void SetUp() override {
        base::Window* w = base::Game::getWindow() ? base::Game::getWindow() : gltest::window();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->makeCurrent());
        level = std::make_unique<Level>();
    }
    void TearDown() override {
        level.reset();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }

    // The board faces +x from (2, 1, -3): its +z axis is the world's +x
    template<class T> T* place(T* puzzle) {
        level->addChild(puzzle, vec3(2, 1, -3), Quaternion(vec3(0, 1, 0), (float)M_PI / 2));
        level->add(puzzle);
        level->update(0);
        return puzzle;
    }

    // Picks along -x through a point of the board's plane given in its own
    // x and y, and clicks what the pick finds
    bool clickAt(float x, float y) {
        const Matrix& m = placed->getDerivedTransform();
        const vec3 onBoard = m * vec3(x, y, 0);
        const Ray ray(onBoard + vec3(4, 0, 0), vec3(-1, 0, 0));
        Level::RayResult hit;
        if (!level->intersect(ray, ~0u, 0.0f, 1000.f, hit)) return false;
        Puzzle* p = object_cast<Puzzle>(hit.object);
        if (!p) return false;
        p->click(ray.point(hit.distance));
        return true;
    }

    void settle(Puzzle& p) {
        for (int i = 0; i < 400 && (p.isActive() || level->getPendingCount()); ++i) level->update(0.05f);
    }

    std::unique_ptr<Level> level;
    base::SceneNode* placed = nullptr;
};

TEST_F(PuzzlesGL, PipeBlocksTurnIntoPlaceFromClicks) {
    srand(21);
    NetWalk* p = place(new NetWalk());
    placed = p;
    const float s = p->getPitch();
    OutputCapture capture;
    int clicks = 0;
    for (int r = 0; r < p->getHeight(); ++r) {
        for (int c = 0; c < p->getWidth(); ++c) {
            NetWalk::Block* b = p->getBlock(c, r);
            ASSERT_GT(b->getDrawableCount(), 0u) << "block model missing";
            const int mask = b->shape == NetWalk::STRAIGHT ? 1 : 3;
            for (int i = 0; i < 4 && ((b->rotation ^ b->solution) & mask); ++i, ++clicks) {
                ASSERT_TRUE(clickAt((c + 0.5f) * s - 1.2f + 0.05f, 0.6f - (r + 0.5f) * s));
                settle(*p);
            }
        }
    }
    if (!clicks) {
        clickAt(-1.2f + 0.1f, 0.5f);
        settle(*p);
    }
    const std::string out = capture.text();
    EXPECT_TRUE(p->isSolved());
    EXPECT_EQ(occurrences(out, "Solved\n"), 1u) << out;
    EXPECT_FALSE(p->isActive());
}

// Rays that graze the pipe board from either side, across every cell and
// the lines between them: whenever a ray's nearest triangle is a block's,
// the click turns that block and no other, also where the end of a pipe
// meets the next cell
TEST_F(PuzzlesGL, AClickTurnsTheBlockWhoseSurfaceTheRayMeets) {
    srand(5);
    NetWalk* p = place(new NetWalk());
    placed = p;
    const Matrix& m = p->getDerivedTransform();
    const float s = p->getPitch();
    const int cells = p->getWidth() * p->getHeight();
    auto rotations = [&] {
        std::vector<int> r;
        for (base::SceneNode* child : p->getChildren()) r.push_back(static_cast<NetWalk::Block*>(child)->rotation);
        return r;
    };
    // The block whose drawn triangles the ray meets first, or -1; how far
    // along the ray, when asked
    auto nearestBlock = [&](const Ray& ray, float* distance = nullptr) {
        int nearest = -1;
        float best = 1e30f;
        for (int i = 0; i < cells; ++i) {
            base::SceneNode* block = p->getChild(i);
            const Matrix& b = block->getDerivedTransform();
            for (base::Drawable* d : block->getDrawables()) {
                auto* shown = dynamic_cast<base::DrawableMesh*>(d);
                float t = 1e30f;
                if (shown &&
                    base::intersectRayMesh(b.inverseTransform(ray.origin), b.rotateInverse(ray.direction),
                                           shown->getMesh(), t) &&
                    t < best) {
                    best = t;
                    nearest = i;
                }
            }
        }
        if (distance) *distance = best;
        return nearest;
    };
    OutputCapture capture;
    int met = 0;
    std::string wrong;
    // Under the sanitizers every fourth point along a row: still several on
    // each block and beside each edge between two
    const int stride = runLength(1, 4);
    for (const float side : {-1.0f, 1.0f})
        for (const float slant : {0.03f, 0.08f, 0.15f, 0.4f})
            for (int r = 0; r < p->getHeight(); ++r) {
                int point = 0;
                for (float x = -p->getWidth() * s / 2; x < p->getWidth() * s / 2; x += s / 32) {
                    if (point++ % stride) continue;
                    // Along the board's rows, down onto its face at a slant
                    vec3 along(-side, 0, -slant);
                    along = along / along.length();
                    const vec3 target(x, p->getHeight() * s / 2 - (r + 0.5f) * s + (x > 0 ? 0.01f : 0.03f), 0.02f);
                    const vec3 from = m * (target - along * 3);
                    const Ray ray(from, (m * target - from) * (1.0f / 3));
                    const int block = nearestBlock(ray);
                    if (block < 0) continue;
                    ++met;
                    Level::RayResult hit;
                    if (!level->intersect(ray, ~0u, 0.0f, 1000.f, hit) || hit.object != p) {
                        wrong += "a ray that meets block " + std::to_string(block) + " picks nothing\n";
                        continue;
                    }
                    const std::vector<int> before = rotations();
                    p->click(ray.point(hit.distance));
                    const std::vector<int> after = rotations();
                    for (int i = 0; i < cells; ++i)
                        if ((after[i] != before[i]) != (i == block))
                            wrong += "a ray that meets block " + std::to_string(block) + " at x " + std::to_string(x) +
                                     (i == block ? " leaves it" : " turns block " + std::to_string(i)) + "\n";
                }
            }
    EXPECT_GT(met, 100);
    EXPECT_EQ(wrong, "");

    // Where a pipe ends, on the line between its cell and the next: rays that
    // run out along the pipe and graze its top a hair before its end, and
    // rays that come down steeply onto its end face. The surface they meet
    // lies on that line or a hair from it, and the step beyond lies over the
    // next cell; the click still turns the pipe's own block.
    const float half = s / 2;
    const vec2 ways[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const struct Approach {
        const char* name;
        bool outwards;
        float before; // how far before the end the ray meets the pipe
        float height; // above the block's face, on the end face; 0 on the top
        float slope;  // height lost per unit run
    } approaches[] = {{"out along its top", true, 2e-5f, 0, 0.3f}, {"out along its top", true, 6e-5f, 0, 0.3f},
                      {"out along its top", true, 2e-5f, 0, 0.6f}, {"down onto its end", false, 0, 0.010f, 2},
                      {"down onto its end", false, 0, 0.022f, 3},  {"down onto its end", false, 0, 0.035f, 5}};
    int tried[2] = {};
    std::vector<std::string> wrongAtEnds;
    for (int i = 0; i < cells; ++i) {
        const vec3 centre = p->getChild(i)->getPosition();
        for (const vec2& way : ways) {
            const vec3 out(way.x, way.y, 0);
            // A pipe runs this way when a ray straight down just inside the
            // cell's edge meets the block; its top is where it does
            const vec3 above = centre + out * (half - 2e-3f) + vec3(0, 0, 1);
            float down = 0;
            if (nearestBlock(Ray(m * above, m * (above - vec3(0, 0, 1)) - m * above), &down) != i) continue;
            const float top = 1 - down;
            for (const Approach& a : approaches) {
                const vec3 target = centre + out * (half - a.before) + vec3(0, 0, a.outwards ? top : a.height);
                const vec3 along = a.outwards ? out + vec3(0, 0, -a.slope) : -out + vec3(0, 0, -a.slope);
                const vec3 from = target - along.normalised() * 2;
                const Ray ray(m * from, m * target - m * from);
                float t = 0;
                if (nearestBlock(ray, &t) != i) continue; // the next block's pipe covers this end
                ++tried[a.outwards];
                Level::RayResult hit;
                const std::vector<int> before = rotations();
                if (level->intersect(ray, ~0u, 0.0f, 1000.f, hit) && hit.object == p) p->click(ray.point(hit.distance));
                const std::vector<int> after = rotations();
                std::string turned;
                for (int k = 0; k < cells; ++k)
                    if (after[k] != before[k]) turned += (turned.empty() ? "" : " ") + std::to_string(k);
                if (turned != std::to_string(i)) {
                    const vec3 surface = m.inverseTransform(ray.point(t)) - centre;
                    char text[200];
                    snprintf(text, sizeof text, "block %d, pipe %+g,%+g, %s (met at %+.5f, %+.5f, %.4f): turned %s", i,
                             way.x, way.y, a.name, surface.x, surface.y, surface.z,
                             turned.empty() ? "nothing" : turned.c_str());
                    wrongAtEnds.push_back(text);
                }
            }
        }
    }
    capture.text();
    EXPECT_GT(tried[1], 20) << "rays out along a pipe";
    EXPECT_GT(tried[0], 10) << "rays down onto a pipe's end";
    std::string list;
    for (size_t i = 0; i < wrongAtEnds.size() && i < 20; ++i) list += wrongAtEnds[i] + "\n";
    EXPECT_TRUE(wrongAtEnds.empty()) << wrongAtEnds.size() << " rays at a pipe's end went wrong, among them:\n" << list;
}

// A click in a corner of a block's cell, beside the block and above it, is
// ignored: nothing of a block may be drawn there, or a player clicks a block
// he sees and nothing happens. A pipe block turns, so no corner may hold any.
TEST_F(PuzzlesGL, BlocksDrawNothingInTheCornersOfTheirCells) {
    auto* resources = base::Resources::getInstance();
    for (const char* name : {"lb.bm", "block.maze0.bm", "block.maze1.bm", "block.maze2.bm", "block.maze3.bm"}) {
        SCOPED_TRACE(name);
        base::Model* model = resources->models.get(name);
        ASSERT_NE(model, nullptr);
        for (int i = 0; i < model->getMeshCount(); ++i) {
            const base::Mesh* mesh = model->getMesh(i);
            int inCorner = 0;
            mesh->forEachTriangle([&](unsigned a, unsigned b, unsigned c) {
                BoundingBox box;
                box.reset();
                for (unsigned v : {a, b, c}) box.include(*mesh->getVertex(v));
                // Half the block is 0.1; a little over for rounding in the file
                const float half = 0.1f + 1e-4f;
                if ((box.max.x > half || box.min.x < -half) && (box.max.y > half || box.min.y < -half)) ++inCorner;
            });
            EXPECT_EQ(inCorner, 0) << model->getMeshName(i);
        }
    }
}

// Lit-only presses that clear a 5 x 5 bit board, found by deepening search
bool lightsSearch(uint32_t b, int depth, std::vector<int>& presses) {
    if (!b) return true;
    if (!depth) return false;
    for (int i = 0; i < 25; ++i) {
        if (!(b >> i & 1)) continue;
        uint32_t t = 1u << i;
        if (i % 5) t |= 1u << (i - 1);
        if (i % 5 < 4) t |= 1u << (i + 1);
        if (i >= 5) t |= 1u << (i - 5);
        if (i < 20) t |= 1u << (i + 5);
        presses.push_back(i);
        if (lightsSearch(b ^ t, depth - 1, presses)) return true;
        presses.pop_back();
    }
    return false;
}

TEST_F(PuzzlesGL, LightsGoOutFromClicks) {
    srand(22);
    LightsOut* p = place(new LightsOut());
    placed = p;
    ASSERT_GT(p->getBlock(0, 0)->getDrawableCount(), 0u) << "light model missing";
    OutputCapture capture;
    p->solve();
    settle(*p);
    for (int i = 0; i < 10 && p->getMovingCount(); ++i) level->update(0.05f);
    ASSERT_TRUE(p->isSolved());
    p->scramble(3);
    uint32_t board = 0;
    for (int i = 0; i < 25; ++i) board |= (uint32_t)p->getBlock(i % 5, i / 5)->lit << i;
    std::vector<int> presses;
    ASSERT_TRUE(lightsSearch(board, 3, presses));
    const float s = p->getPitch();
    for (int i : presses) {
        ASSERT_TRUE(clickAt((i % 5 + 0.5f) * s - 0.75f, 0.75f - (i / 5 + 0.5f) * s));
        for (int k = 0; k < 20 && p->getMovingCount(); ++k) level->update(0.05f);
    }
    const std::string out = capture.text();
    EXPECT_TRUE(p->isSolved());
    EXPECT_EQ(occurrences(out, "Solved\n"), 2u) << "once for the debug solve, once for the clicks\n" << out;
}

// The disc puzzle as places and moves: each piece sits on one of a fixed set
// of places; a turn of a disc permutes the places inside it.
struct DiscModel {
    std::vector<vec3> places;
    std::vector<std::vector<int>> turn[2]; // per disc: +step and -step place maps
};

TEST_F(PuzzlesGL, DiscsTurnBackFromClicks) {
    srand(23);
    DiscPuzzle* p = place(new DiscPuzzle());
    placed = p;
    auto& discs = p->getDiscs();
    ASSERT_EQ(discs.size(), 2u);
    ASSERT_EQ(p->getPieces().size(), 10u);
    ASSERT_NE(discs[1].core[1], nullptr) << "the arrow is the right disc's second core";
    EXPECT_TRUE(discs[1].oriented);
    EXPECT_EQ(discs[0].count, 6);
    EXPECT_EQ(discs[1].count, 6);
    EXPECT_EQ(discs[0].neighbours.size(), 1u);
    EXPECT_FALSE(p->isMoving()) << "a scramble leaves nothing to animate";
    EXPECT_NEAR(discs[1].current, discs[1].start, 1e-5f) << "an oriented disc is scrambled back upright";

    std::vector<int> moves;
    ASSERT_TRUE(findDiscMoves(*p, moves));

    ASSERT_FALSE(moves.empty()) << "the scramble left the discs solved";
    OutputCapture capture;
    for (int move : moves) {
        const int d = move / 2, dir = move % 2;
        // Left of the centre turns by +step, right of it by -step
        const float x = discs[d].x + (dir ? 0.05f : -0.05f), y = d == 0 ? 0.15f : -0.15f;
        ASSERT_TRUE(clickAt(x, y));
        settle(*p);
    }
    const std::string out = capture.text();
    EXPECT_EQ(occurrences(out, "Rotate disc "), moves.size());
    EXPECT_TRUE(p->isSolved()) << out;
    EXPECT_EQ(occurrences(out, "Solved!\n"), 1u) << out;
    // Solved: further clicks are ignored
    EXPECT_TRUE(clickAt(discs[0].x - 0.05f, 0.15f));
    EXPECT_FALSE(p->isActive());
}

// The debug keys in either order: P on a solved puzzle gives a puzzle to
// play again, which O or the player then solves once more
TEST_F(PuzzlesGL, AScrambledSolvedPuzzleCanBeSolvedAgain) {
    struct Case {
        const char* name;
        std::function<Puzzle*()> make;
    } cases[] = {
        {"pipes", [] { return new NetWalk(); }},
        {"lights", [] { return new LightsOut(); }},
        {"discs", [] { return new DiscPuzzle(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        srand(5);
        OutputCapture capture;
        Puzzle* p = place(c.make());
        p->solve();
        settle(*p);
        ASSERT_TRUE(p->isSolved());
        for (int round = 0; round < 2; ++round) {
            p->scramble(1);
            EXPECT_FALSE(p->isSolved()) << "round " << round << ": a scrambled puzzle is not solved";
            p->solve();
            settle(*p);
            EXPECT_TRUE(p->isSolved()) << "round " << round << ": solving it again";
        }
        capture.text();
        level = std::make_unique<Level>();
    }
}

// A disc puzzle mounted on a door: solved, its nodes ride on the door; P
// brings them back to their places and the discs answer clicks again
TEST_F(PuzzlesGL, DiscsOnADoorRideWithItAndComeBackWhenScrambled) {
    base::Model model;
    model.addMesh("slab", base::createBox(vec3(3, 2, 0.3f)));
    auto* root = new base::Model::LayoutNode();
    model.setLayout(root);
    auto node = [&](const char* name, unsigned kind, const char* mesh, const vec3& position) {
        auto* n = new base::Model::LayoutNode();
        n->name = strdup(name);
        n->kind = kind;
        n->value = mesh ? strdup(mesh) : nullptr;
        n->position = position;
        root->addChild(n);
    };
    // The door's front face lies 0.05 behind the board
    node("Door", base::Model::LayoutNode::MESH, "slab", vec3(0, 0, -0.2f));
    node("DoorOpen", base::Model::LayoutNode::NONE, nullptr, vec3(3, 0, -0.2f));
    node("DiscPuzzle", base::Model::LayoutNode::NONE, nullptr, vec3());
    srand(7);
    OutputCapture capture;
    auto* building = new Building("wall.bm", &model, vec3(2, 1, -3), Quaternion(vec3(0, 1, 0), (float)M_PI / 2));
    level->addChild(building);
    level->add(building);
    level->update(0);
    level->update(0);
    ASSERT_EQ(building->getPuzzles().size(), 1u);
    auto* p = static_cast<DiscPuzzle*>(building->getPuzzles()[0]);
    Door* door = building->getDoors().at(0);
    placed = p;
    const size_t nodes = p->getChildCount();
    ASSERT_EQ(nodes, p->getPieces().size() + 3);
    // Every disc at its start angle: solving turns nothing, and a scramble's
    // one turn is undone exactly
    auto upright = [&] {
        for (auto& d : p->getDiscs()) {
            p->collectPieces(d);
            p->rotateDisc(d, d.start - d.current);
            d.target = d.current;
        }
        level->update(0);
    };
    upright();
    std::map<base::SceneNode*, vec3> before;
    for (base::SceneNode* n : p->getChildren()) before[n] = n->getDerivedTransform().getTranslation();

    p->solve();
    EXPECT_EQ(p->getChildCount(), 0u) << "every core and piece lies in front of the door";
    EXPECT_EQ(door->getChildCount(), nodes);
    for (const auto& [n, at] : before) {
        EXPECT_EQ(n->getParent(), door);
        EXPECT_LT((n->getDerivedTransform().getTranslation() - at).length(), 1e-4f) << "kept in place";
    }
    ASSERT_EQ(door->getState(), Door::OPENING);
    for (int i = 0; i < 400 && door->getState() != Door::OPEN; ++i) level->update(0.1f);
    ASSERT_EQ(door->getState(), Door::OPEN);
    const vec3 slid =
        door->getDerivedTransform().getTranslation() - building->getDerivedTransform() * vec3(0, 0, -0.2f);
    for (const auto& [n, at] : before)
        EXPECT_LT((n->getDerivedTransform().getTranslation() - (at + slid)).length(), 1e-3f) << "rode with the door";

    p->scramble(1);
    EXPECT_EQ(p->getChildCount(), nodes) << "back on the puzzle";
    EXPECT_EQ(door->getChildCount(), 0u);
    upright();
    for (const auto& [n, at] : before)
        EXPECT_LT((n->getDerivedTransform().getTranslation() - at).length(), 1e-3f) << n->getName();
    capture.text();

    OutputCapture clicks;
    ASSERT_TRUE(clickAt(p->getDiscs()[0].x - 0.05f, 0.15f));
    EXPECT_NE(clicks.text().find("Rotate disc "), std::string::npos) << "the puzzle is played again";
    EXPECT_TRUE(p->isMoving());
}

// --- the disc rules on models made here -----------------------------------

base::Mesh* square(float half) {
    auto* vb = new base::HardwareVertexBuffer();
    vb->getFormat().addAttribute(base::POSITION, base::FLOAT3);
    const vec3 corners[] = {vec3(-half, -half, 0), vec3(half, -half, 0), vec3(half, half, 0), vec3(-half, half, 0)};
    vb->copyData(corners, 4, sizeof(vec3));
    auto* mesh = new base::Mesh();
    mesh->setVertexBuffer(vb);
    auto* ib = new base::HardwareIndexBuffer();
    const uint16_t index[] = {0, 1, 2, 0, 2, 3};
    ib->copyData(index, 6);
    mesh->setIndexBuffer(ib);
    mesh->setPolygonMode(base::TRIANGLES);
    mesh->calculateBounds();
    return mesh;
}

struct Layout {
    base::Model model;
    Layout() { model.setLayout(new base::Model::LayoutNode()); }
    void mesh(const char* name, float half) { model.addMesh(name, square(half)); }
    base::Model::LayoutNode* node(const char* name, const char* mesh, float x, float y) {
        auto* n = new base::Model::LayoutNode();
        n->kind = base::Model::LayoutNode::MESH;
        n->name = strdup(name);
        n->value = strdup(mesh);
        n->position = vec3(x, y, 0);
        model.getLayout()->addChild(n);
        return n;
    }
};

TEST_F(PuzzlesGL, DiscsThatTouchAreNeighboursAndRimPiecesAreOff) {
    Layout l;
    l.mesh("CoreMesh", 1);
    l.mesh("CoreSmall", 0.5f);
    l.mesh("BitA", 0.1f);
    l.node("Core1", "CoreMesh", 0, 0);
    l.node("Core2", "CoreMesh", 2, 0);     // touches the first
    l.node("Core3", "CoreSmall", 0, 1.2f); // overlaps the first only
    l.node("Core4", "CoreSmall", 5, 5);    // alone
    l.node("BitOnRim", "BitA", 1, 0);      // on the first disc's rim: on neither
    l.node("BitIn", "BitA", 0.2f, 0);
    l.node("BitTop", "BitA", 0, 1.4f);
    srand(1);
    DiscPuzzle p(&l.model);
    auto& d = p.getDiscs();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_FLOAT_EQ(d[0].radius, 1);
    EXPECT_FLOAT_EQ(d[2].radius, 0.5f);
    auto neighbours = [&](int i) {
        std::vector<int> n;
        for (auto* o : d[i].neighbours) n.push_back((int)(o - d.data()));
        return n;
    };
    EXPECT_EQ(neighbours(0), (std::vector<int>{1, 2}));
    EXPECT_EQ(neighbours(1), (std::vector<int>{0}));
    EXPECT_EQ(neighbours(2), (std::vector<int>{0}));
    EXPECT_TRUE(neighbours(3).empty());
    EXPECT_EQ(d[0].count, 1);
    EXPECT_EQ(d[0].expected, (std::vector<std::string>{"BitA"}));
    EXPECT_EQ(d[1].count, 0);
    EXPECT_FLOAT_EQ(p.getBounds().min.x, -1);
    EXPECT_FLOAT_EQ(p.getBounds().max.x, 5.5f);
    EXPECT_FLOAT_EQ(p.getBounds().max.y, 5.5f);
    EXPECT_FLOAT_EQ(p.getBounds().max.z, 0.02f);

    // The overlap of the first and third turns the smaller third
    OutputCapture capture;
    p.click(p.getDerivedTransform() * vec3(-0.1f, 0.9f, 0));
    const std::string out = capture.text();
    EXPECT_NE(out.find("Rotate disc Core3"), std::string::npos) << out;
}

TEST_F(PuzzlesGL, ADiscWithoutPiecesNeverTurnsAndThePuzzleSettles) {
    Layout l;
    l.mesh("CoreMesh", 1);
    l.mesh("BitA", 0.1f);
    l.node("CoreFull", "CoreMesh", 0, 0);
    l.node("CoreEmpty", "CoreMesh", 3, 0);
    l.node("Bit1", "BitA", 0.5f, 0);
    l.node("Bit2", "BitA", -0.5f, 0);
    srand(2);
    DiscPuzzle p(&l.model); // scrambles 60 times, picking the empty disc too
    for (auto& d : p.getDiscs()) {
        EXPECT_TRUE(std::isfinite(d.current)) << d.core[0]->getName();
        EXPECT_EQ(d.current, d.target);
    }
    OutputCapture capture;
    p.click(vec3(2.8f, 0.3f, 0));
    for (int i = 0; i < 100 && p.isActive(); ++i) p.update(0.05f);
    EXPECT_FALSE(p.isActive());
    p.click(vec3(-0.3f, 0.3f, 0));
    for (int i = 0; i < 100 && p.isActive(); ++i) p.update(0.05f);
    capture.text();
    EXPECT_FALSE(p.isActive()) << "the puzzle comes to rest";
    for (auto& d : p.getDiscs()) EXPECT_TRUE(std::isfinite(d.current));
    EXPECT_TRUE(p.checkSolved()) << "a half turn of two equal pieces is their start again";
}

TEST_F(PuzzlesGL, ACrowdedDiscMatchesEveryPiece) {
    Layout l;
    l.mesh("CoreMesh", 1);
    l.mesh("BitA", 0.01f);
    l.mesh("BitB", 0.01f);
    l.node("Core", "CoreMesh", 0, 0);
    const int pieces = 40;
    std::vector<std::string> names;
    for (int i = 0; i < pieces; ++i) {
        names.push_back("Bit" + std::to_string(i));
        const float a = 2 * (float)M_PI * i / pieces;
        l.node(names.back().c_str(), i == pieces - 1 ? "BitB" : "BitA", 0.5f * cosf(a), 0.5f * sinf(a));
    }
    srand(3);
    DiscPuzzle p(&l.model);
    ASSERT_EQ(p.getDiscs()[0].count, pieces);
    // A turn of one step moves the one odd piece: only a whole turn solves
    auto& d = p.getDiscs()[0];
    p.collectPieces(d);
    p.rotateDisc(d, d.start - d.current);
    OutputCapture capture;
    EXPECT_TRUE(p.checkSolved());
    p.collectPieces(d);
    p.rotateDisc(d, 2 * (float)M_PI / pieces);
    EXPECT_TRUE(p.checkSolved()) << "the odd piece's place is on the disc too";
    // Every piece past the 32nd must count: drop the odd one off the disc
    base::SceneNode* odd = p.getPieces().back();
    odd->setPosition(vec3(5, 5, 0));
    EXPECT_FALSE(p.checkSolved());
    const std::string out = capture.text();
    EXPECT_NE(out.find("Disc Core missing BitB"), std::string::npos) << out;
}

TEST_F(PuzzlesGL, AnOrientedDiscCountsOnlyWithinATenthOfARadianOfItsStart) {
    Layout l;
    l.mesh("CoreMesh", 1);
    l.mesh("BitA", 0.1f);
    l.node("Core", "CoreMesh", 0, 0)->properties["oriented"] = strdup("True");
    l.node("CorePlain", "CoreMesh", 3, 0);
    // Two equal pieces: a half turn puts every name back on its disc
    l.node("Bit1", "BitA", 0.5f, 0);
    l.node("Bit2", "BitA", -0.5f, 0);
    l.node("Bit3", "BitA", 3.5f, 0);
    l.node("Bit4", "BitA", 2.5f, 0);
    srand(4);
    DiscPuzzle p(&l.model);
    auto& oriented = p.getDiscs()[0];
    auto& plain = p.getDiscs()[1];
    ASSERT_TRUE(oriented.oriented);
    ASSERT_FALSE(plain.oriented);
    const float pi = (float)M_PI;
    struct Case {
        float offset; // from the start angle
        bool upright;
    } cases[] = {
        {0, true},      {pi, false},    {2 * pi, true},  {-2 * pi, true},        {0.09f, true},
        {-0.09f, true}, {0.12f, false}, {-0.12f, false}, {6 * pi + 0.05f, true}, {3 * pi, false},
    };
    for (const Case& c : cases) {
        for (auto* d : {&oriented, &plain}) {
            p.collectPieces(*d);
            p.rotateDisc(*d, d->start + c.offset - d->current);
        }
        OutputCapture capture;
        EXPECT_EQ(p.checkSolved(), c.upright) << "offset " << c.offset;
        const std::string out = capture.text();
        EXPECT_EQ(out, c.upright ? "" : "Disc Core the wrong way up\n") << "offset " << c.offset;
    }
}

} // namespace
