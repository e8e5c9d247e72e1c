// The game started with one of its data files missing, cut short or with
// bytes changed: it either runs without what it could not read, saying so,
// or stops with a message and a non-zero status. It never crashes, hangs or,
// under the sanitizers, leaks or trips a check.
//
// One test per file and kind of damage, so that ctest runs them side by
// side. The damage is drawn from OSTRANE_DAMAGE_SEED (1 by default) and the
// case's name, so a failure replays with the seed it reports. Under the
// sanitizers a run is several times slower: there each file is tried with one
// kind of damage, chosen by the seed, and the other builds try the other two,
// so that the test pass and the sanitizer pass together try every case once.
// OSTRANE_DAMAGE_ALL tries all three in either build (tools/damage-sweep.sh
// runs every case with a fresh seed).
#include "gameprogram.h"
#include "tempdir.h"
#include "xserver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef OSTRANE_PROGRAM
namespace {

namespace fs = std::filesystem;

enum Damage { MISSING, TRUNCATED, CHANGED, DAMAGE_KINDS };
const char* const DAMAGE_NAMES[] = {"missing", "truncated", "changed"};

struct Case {
    std::string file; // relative to data/
    Damage damage;
};

std::string dataFolder() { return std::string(OSTRANE_SOURCE_DIR) + "/data"; }

// Every file the game ships, in name order
std::vector<std::string> dataFiles() {
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dataFolder()))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dataFolder()).string());
    std::sort(files.begin(), files.end());
    return files;
}

unsigned seed() {
    const char* text = getenv("OSTRANE_DAMAGE_SEED");
    return text ? unsigned(strtoul(text, nullptr, 10)) : 1u;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    const std::vector<std::string> files = dataFiles();
    const bool all = getenv("OSTRANE_DAMAGE_ALL");
    for (size_t i = 0; i < files.size(); ++i)
        for (int d = 0; d < DAMAGE_KINDS; ++d) {
            const bool sanitizersKind = (i + seed()) % DAMAGE_KINDS == unsigned(d);
            if (all || sanitizersKind == SANITIZED) out.push_back({files[i], Damage(d)});
        }
    return out;
}

// The damaged contents and a description of what was done to them
std::string damage(const std::string& bytes, Damage kind, std::mt19937& random, std::string& what) {
    if (kind == TRUNCATED) {
        const size_t length = bytes.empty() ? 0 : random() % bytes.size();
        what = "cut to " + std::to_string(length) + " of " + std::to_string(bytes.size()) + " bytes";
        return bytes.substr(0, length);
    }
    // A few bytes anywhere, more in bigger files: enough to break most
    // formats somewhere without turning the file into noise
    std::string out = bytes;
    const size_t changes = std::min<size_t>(out.size(), 4 + out.size() / 2000);
    what = std::to_string(changes) + " bytes changed at";
    for (size_t i = 0; i < changes; ++i) {
        const size_t at = random() % out.size();
        out[at] = char(out[at] ^ (1 + random() % 255));
        what += " " + std::to_string(at);
    }
    return out;
}

// A copy of the data folder made of links to the real files, with the one
// file left out or replaced by its damaged contents
void layOut(const TempDir& folder, const Case& c, const std::string* contents) {
    for (const std::string& file : dataFiles()) {
        const fs::path target = fs::path(folder / "data") / file;
        fs::create_directories(target.parent_path());
        if (file != c.file)
            fs::create_symlink(fs::path(dataFolder()) / file, target);
        else if (contents)
            std::ofstream(target, std::ios::binary) << *contents;
    }
}

// A line that tells of a problem and names the file
bool namesFile(const std::string& output, const std::string& file) {
    const std::string name = fs::path(file).filename().string();
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(name) == std::string::npos) continue;
        for (const char* word : {"Error", "Warning", "Failed", "failed", "Cannot", "not found", "Missing", "Invalid"})
            if (line.find(word) != std::string::npos) return true;
    }
    return false;
}

void PrintTo(const Case& c, std::ostream* out) { *out << "data/" << c.file << " " << DAMAGE_NAMES[c.damage]; }

class DataDamageGL : public ::testing::TestWithParam<Case> {};

TEST_P(DataDamageGL, RunsWithoutTheFileOrStopsWithAMessage) {
    const Case& c = GetParam();
    const unsigned runSeed = seed();
    std::seed_seq sequence(c.file.begin(), c.file.end());
    std::mt19937 random(sequence);
    random.discard(runSeed * 3 + c.damage);

    std::string what = "removed";
    std::string contents;
    if (c.damage != MISSING) contents = damage(readFile(dataFolder() + "/" + c.file), c.damage, random, what);
    SCOPED_TRACE("data/" + c.file + " " + what + " (OSTRANE_DAMAGE_SEED=" + std::to_string(runSeed) + ")");
    TempDir folder;
    layOut(folder, c, c.damage == MISSING ? nullptr : &contents);

    xserver::PrivateServer server(false);
    ASSERT_TRUE(server.ok());
    GameProgram game;
    ASSERT_TRUE(game.start(folder.path().c_str()));
    // Past the first step once the sounds are read; a game without its bank
    // has gone quiet by then instead
    const int patience = SANITIZED ? 180000 : 60000;
    size_t printed = 0;
    auto quietSince = std::chrono::steady_clock::now();
    const bool started = game.waitFor(
        [&] {
            if (!game.running()) return true;
            const std::string& out = game.output();
            if (out.find("Load data/sounds/win.wav") != std::string::npos) return true;
            if (out.size() != printed) {
                printed = out.size();
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(SANITIZED ? 6 : 3);
        },
        patience);
    ASSERT_TRUE(started) << "still starting after " << patience / 1000 << " s\n" << game.output();

    // Still running: it must answer a close request with a clean exit. It
    // may also stop by itself at any point with a message.
    const bool ran = game.running() && game.connect();
    if (ran) game.close();
    const int code = game.finish(patience);
    ASSERT_NE(code, -1) << (ran ? "no answer to the close request\n" : "running without a window\n") << game.output();
    EXPECT_NE(code, 128) << "ended by a signal\n" << game.output();
    EXPECT_NE(code, GameProgram::SANITIZER_EXIT) << "a sanitizer's report\n" << game.output();
    // For the sweep's summary
    printf("[ outcome  ] data/%s %s: %s (status %d)\n", c.file.c_str(), DAMAGE_NAMES[c.damage],
           code == 0 ? "ran" : "stopped", code);
    if (code == 0) {
        EXPECT_TRUE(ran) << "stopped at start with status 0\n" << game.output();
        // A normal map is optional: a surface without one is shaded flat
        const bool optional = c.file.size() > 6 && c.file.compare(c.file.size() - 6, 6, "_n.png") == 0;
        if (c.damage == MISSING && !optional) {
            EXPECT_TRUE(namesFile(game.output(), c.file)) << "no message names the missing file\n" << game.output();
        }
    } else {
        EXPECT_TRUE(namesFile(game.output(), c.file) || game.output().find("Error") != std::string::npos)
            << "stopped without a message\n"
            << game.output();
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.file + "_" + DAMAGE_NAMES[info.param.damage];
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Data, DataDamageGL, ::testing::ValuesIn(cases()), caseName);

} // namespace
#endif
