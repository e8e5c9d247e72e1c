// The game's generated data is what its generator makes today: regenerated
// into a scratch folder and compared byte for byte with the committed files,
// so neither can change without the other.
#include "model/mesh.h"
#include "model/model.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every file below a folder, as paths relative to it
void list(const std::string& root, const std::string& sub, std::vector<std::string>& out) {
    DIR* d = opendir((root + "/" + sub).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string rel = sub.empty() ? name : sub + "/" + name;
        if (e->d_type == DT_DIR)
            list(root, rel, out);
        else
            out.push_back(rel);
    }
    closedir(d);
}

// Runs a generator into a fresh folder and compares what it made
void expectRegenerated(const char* generator, size_t atLeast, std::initializer_list<const char*> required = {}) {
    TempDir scratch;
    const std::string command = std::string("python3 '") + OSTRANE_SOURCE_DIR + "/tools/data/" + generator + "' '" +
                                scratch.path() + "' >/dev/null";
    ASSERT_EQ(TempDir::run(command), 0) << command;
    std::vector<std::string> files;
    list(scratch.path(), "", files);
    EXPECT_GE(files.size(), atLeast) << generator;
    for (const char* name : required)
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name << " is no longer generated";
    for (const std::string& file : files) {
        const std::string made = readFile(scratch / file);
        const std::string committed = readFile(std::string(OSTRANE_SOURCE_DIR) + "/data/" + file);
        EXPECT_TRUE(made == committed) << "data/" << file << " differs from what its generator makes";
    }
}

TEST(GameData, RegeneratedFilesMatchTheCommittedOnes) {
    // The textures, the tree and the three sounds at least, and the pyramid
    // with its torch, glow and flame
    expectRegenerated("gen_data.py", 12,
                      {"ziggurat.bm", "itemtorch.bm", "Stone.png", "Stone_n.png", "light.mat", "flame.pt"});
}

TEST(GameData, RegeneratedPuzzleModelsMatchTheCommittedOnes) {
    // Four pipe blocks, the light block with its glow, the discs and eight
    // textures with their normal maps
    expectRegenerated("gen_puzzles.py", 20, {"lb.bm", "glow.mat", "glow.glsl", "PuzzleGlow.png", "discs.bm"});
}

// Thousands of trees are drawn twice a frame (the view and the sun's shadow
// map): the tree keeps to a small triangle budget and still fills the space
// of a full tree, its roots in the ground.
TEST(GameData, TheTreeIsLightAndFull) {
    std::unique_ptr<base::Model> model(base::loadModel((std::string(OSTRANE_SOURCE_DIR) + "/data/tree.bm").c_str()));
    ASSERT_TRUE(model && model->getMeshCount() == 1);
    base::Mesh* mesh = model->getMesh(0);
    size_t triangles = 0;
    mesh->forEachTriangle([&](unsigned, unsigned, unsigned) { ++triangles; });
    EXPECT_GT(triangles, 40u);
    EXPECT_LE(triangles, 96u);
    const BoundingBox& box = mesh->calculateBounds();
    EXPECT_LT(box.min.y, -0.3f);
    EXPECT_GT(box.max.y, 5.5f);
    EXPECT_GT(box.max.x - box.min.x, 3.0f);
    EXPECT_GT(box.max.z - box.min.z, 3.0f);
}

} // namespace
