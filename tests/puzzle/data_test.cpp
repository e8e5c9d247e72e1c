// The game's generated data is what its generator makes today: regenerated
// into a scratch folder and compared byte for byte with the committed files,
// so neither can change without the other.
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return f ? s.str() : std::string("<missing>");
}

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

TEST(GameData, RegeneratedFilesMatchTheCommittedOnes) {
    TempDir scratch;
    const std::string command =
        std::string("python3 '") + OSTRANE_SOURCE_DIR + "/tools/data/gen_data.py' '" + scratch.path() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> files;
    list(scratch.path(), "", files);
    // The textures, the tree and the three sounds at least
    EXPECT_GE(files.size(), 12u);
    // and the pyramid with its torches, glow and flame
    for (const char* made : {"ziggurat.bm", "itemtorch.bm", "Stone.png", "Stone_n.png", "light.mat", "flame.pt"})
        EXPECT_NE(std::find(files.begin(), files.end(), made), files.end()) << made << " is no longer generated";
    for (const std::string& file : files) {
        const std::string made = read(scratch / file);
        const std::string committed = read(std::string(OSTRANE_SOURCE_DIR) + "/data/" + file);
        EXPECT_TRUE(made == committed) << "data/" << file << " differs from what its generator makes";
    }
}

} // namespace
