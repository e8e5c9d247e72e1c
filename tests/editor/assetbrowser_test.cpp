// The asset browser's rules without a display: the filter glob, crumbs,
// tile icons, free names, asset identity across folders, and the file
// operations on a scratch folder, checked on disk afterwards.
#include "children.h"
#include "editor/asset.h"
#include "editor/assetbrowser.h"
#include "editor/fileops.h"
#include "fitnames_reference.h"
#include "filesystem.h"
#include "output.h"
#include "resources/resourcemanager.h"
#include "sanitized.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The text of a file that another program makes at the target of the next
// rename on the disk, the moment before it: after every check that the name is
// free. Renames of this program come through here instead of the C library's.
const char* g_madeBeforeRename = nullptr;

namespace {
void makeAtTarget(const char* to) {
    const char* text = g_madeBeforeRename;
    g_madeBeforeRename = nullptr;
    if (!text) return;
    if (FILE* f = fopen(to, "wb")) {
        fputs(text, f);
        fclose(f);
    }
}
} // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto next = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    makeAtTarget(to);
    return next(from, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
    static const auto next = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
    makeAtTarget(to);
    return next(fromFolder, from, toFolder, to, flags);
}

namespace {

using editor::AssetBrowser;
namespace fileops = editor::fileops;

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(AssetBrowserRules, FilterGlobMatchesWholeNamesCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"*rock*", "rock.png", true},
        {"*rock*", "bigrocks.png", true},
        {"*rock*", "Rock.png", false},
        {"*r?ck*", "rack.png", true},
        {"*r?ck*", "rck.png", false},
        {"*.png", "a.png.bak", false},
        {"*.png*", "a.png.bak", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"**x**", "abxab", true},
        {"?", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssetBrowser::globMatch(c.pattern, c.text), c.match) << c.pattern << " on " << c.text;
}

TEST(AssetBrowserRules, PathsAndCrumbs) {
    struct Case {
        const char* path;
        const char* normal;
        std::vector<std::string> crumbs;
    };
    const Case cases[] = {
        {"", "", {}},
        {"./models", "models/", {"models"}},
        {"models/", "models/", {"models"}},
        {"models/rocks", "models/rocks/", {"models", "rocks"}},
        {"a//b/", "a//b/", {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssetBrowser::normalisePath(c.path), c.normal) << c.path;
        EXPECT_EQ(AssetBrowser::splitCrumbs(c.path), c.crumbs) << c.path;
    }
}

TEST(AssetBrowserRules, FileIconsByCaseSensitiveExtension) {
    struct Case {
        const char* name;
        const char* icon;
    };
    const Case cases[] = {{"tree.bm", "cube"},      {"a.obj", "cube"},     {"Stone.png", "image"},
                          {"sky.dds", "image"},     {"x.glsl", "page"},    {"gui.xml", "page"},
                          {"object.mat", "sphere"}, {"win.wav", "sound"},  {"loop.ogg", "sound"},
                          {"README", "page"},       {"photo.PNG", "page"}, {"archive.zip", "page"}};
    for (const Case& c : cases) EXPECT_STREQ(AssetBrowser::extensionIcon(c.name), c.icon) << c.name;
}

TEST(AssetBrowserRules, LongNamesKeepBothEndsWithinTheWidth) {
    // Six pixels a character, counted in characters rather than bytes
    const auto measure = [](const char* text) {
        int n = 0;
        for (const char* c = text; *c; ++c) n += ((unsigned char)*c & 0xc0) != 0x80;
        return 6 * n;
    };
    struct Case {
        const char* name;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        {"audio.xml", 54, "audio.xml"},
        {"block.maze0.bm", 60, "blo...0.bm"},
        {"block.maze1.bm", 61, "blo...1.bm"},
        {"block.maze0.bm", 84, "block.maze0.bm"},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4.png", 60,
         "\xc3\xa4\xc3\xa4\xc3\xa4....png"}, // never half a character
        {"ab.png", 18, "..."},
        {"ab.png", 12, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string shown = AssetBrowser::fitName(c.name, c.width, measure);
        EXPECT_EQ(shown, c.shown) << c.name << " in " << c.width;
        EXPECT_LE(measure(shown.c_str()), c.width) << c.name;
    }
}

// Every name fitted within the width, and no two different names read the same
void expectFittedApart(const std::vector<std::string>& names, int width,
                       const std::function<int(const char*)>& measure) {
    const std::vector<std::string> shown = AssetBrowser::fitNames(names, width, measure);
    ASSERT_EQ(shown.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_LE(measure(shown[i].c_str()), width) << names[i];
        for (size_t j = 0; j < i; ++j)
            if (names[i] != names[j]) { EXPECT_NE(shown[i], shown[j]) << names[i] << " and " << names[j]; }
    }
}

TEST(AssetBrowserRules, ShortenedNamesOfOneListStayApart) {
    const auto measure = [](const char* text) { return 6 * (int)strlen(text); };
    // The game's own textures, as the data folder lists them: the Puzzle ones
    // share their start, their normal maps their end as well
    std::vector<std::string> game;
    for (const auto& e : std::filesystem::directory_iterator(std::string(OSTRANE_SOURCE_DIR) + "/data"))
        if (e.path().extension() == ".png") game.push_back(e.path().filename().string());
    std::sort(game.begin(), game.end());
    ASSERT_GE(std::count_if(game.begin(), game.end(), [](const std::string& n) { return n.rfind("Puzzle", 0) == 0; }),
              10);
    for (int width = 60; width <= 96; width += 6) expectFittedApart(game, width, measure);
    // Where several fitted names once read "Puzz...n.png"
    const std::vector<std::string> shown = AssetBrowser::fitNames(game, 72, measure);
    for (size_t i = 0; i < game.size(); ++i)
        if (game[i] == "PuzzleStone_n.png") { EXPECT_EQ(shown[i], "P...ne_n.png"); }

    struct Case {
        std::vector<std::string> names;
        int width;
    };
    const Case cases[] = {
        // only the middle differs
        {{"level_part_a_final.png", "level_part_b_final.png", "level_part_c_final.png"}, 72},
        // one name is the start of another, and a whole name that looks shortened
        {{"terrain_rock.png", "terrain_rock.png.bak", "ter...png"}, 60},
        // names differing in their first or their last character only
        {{"aaaaaaaaaaaaaaaa", "baaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaab"}, 48},
    };
    for (const Case& c : cases) expectFittedApart(c.names, c.width, measure);
    // A lone name is shortened as before
    EXPECT_EQ(AssetBrowser::fitNames({"block.maze0.bm"}, 60, measure)[0], "blo...0.bm");
}

// Folders of names made alike on purpose (a long shared start, a shared end,
// only the middle differing, the same name twice, characters of two bytes),
// fitted by the browser and by its first, slow way: the texts must be the
// same, with characters of differing widths and with a measure that does not
// add up character by character (kerning)
TEST(AssetBrowserRules, ShortenedNamesAreTheSameAsTheFirstWayGaveThem) {
    std::mt19937 random(7);
    auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
    const char* const pieces[] = {"a", "b", "_", ".", "0", "1", "ab", "\xc3\xa4", "level_", "_final", ".png"};
    auto piece = [&] { return std::string(pieces[pick((int)std::size(pieces))]); };
    auto word = [&](int length) {
        std::string w;
        while ((int)w.size() < length) w += piece();
        return w;
    };
    const std::function<int(const char*)> measures[] = {
        // proportional, as a font's widths
        [](const char* text) {
            int w = 0;
            for (const char* c = text; *c; ++c)
                if (((unsigned char)*c & 0xc0) != 0x80) w += 3 + (unsigned char)*c % 5;
            return w;
        },
        // kerned: "ab" narrower than a and b apart
        [](const char* text) {
            int w = 6 * (int)strlen(text);
            for (const char* c = strstr(text, "ab"); c; c = strstr(c + 1, "ab")) w -= 4;
            return w;
        },
    };
    // Under the sanitizers the first quarter of the lists, which already
    // gives every kind of name and every way a name is shortened
    for (int list = 0; list < runLength(40, 10); ++list) {
        const std::string start = word(pick(14)), end = word(pick(10));
        std::vector<std::string> names;
        const int count = 2 + pick(10);
        for (int i = 0; i < count; ++i) {
            const int shape = pick(4);
            std::string name = shape == 0   ? start + word(1 + pick(8))
                               : shape == 1 ? word(1 + pick(8)) + end
                               : shape == 2 ? start + word(1 + pick(4)) + end
                                            : word(4 + pick(16));
            names.push_back(name);
            if (pick(8) == 0) names.push_back(name);
        }
        for (const auto& measure : measures) {
            for (const int width : {12, 24, 40, 60, 90}) {
                const std::vector<std::string> expected = fitnames_reference::fitNames(names, width, measure);
                const std::vector<std::string> shown = AssetBrowser::fitNames(names, width, measure);
                ASSERT_EQ(shown, expected) << "list " << list << " in " << width << " (" << names.size() << " names)";
            }
        }
    }
}

TEST(AssetBrowserRules, TwoPressesCountAsOneDoubleClickWithinSevenPixels) {
    EXPECT_TRUE(AssetBrowser::isNear(Point(10, 10), Point(14, 13)));
    EXPECT_FALSE(AssetBrowser::isNear(Point(10, 10), Point(14, 14))) << "8 pixels apart (Manhattan)";
    EXPECT_TRUE(AssetBrowser::isNear(Point(10, 10), Point(3, 10)));
}

// A scratch data folder mounted the way the game mounts data/
class AssetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fill(data);
        ASSERT_TRUE(fs.addFolder(data.root.c_str()));
    }
    struct Data {
        const TempDir& dir;
        std::string root = dir / "data";
        void write(const std::string& name, const std::string& content) const { dir.write("data/" + name, content); }
        std::string operator/(const std::string& name) const { return root + "/" + name; }
    };
    // The data one level down, so that a path leaving it stays in the scratch folder
    static void fill(const Data& d) {
        d.write("rock.png", "ROCK");
        d.write("rock_1.png", "R1");
        d.write("rock_12.png", "R12");
        d.write("README", "text");
        d.write("models/tree.bm", "TREE");
    }
    const base::FileSystem::File& entry(const char* path) { return fs.find(path); }
    // Removes the temporaries of dead copies at the root; what that printed goes to said
    int removeStale(std::string& said) {
        OutputCapture out;
        const int removed = fileops::removeStaleTemporaries(fs, "");
        said = out.text();
        return removed;
    }

    TempDir scratch;
    Data data{scratch};
    base::FileSystem fs;
};

TEST_F(AssetFiles, UniqueNamesNumberCopiesInTheirFolder) {
    struct Case {
        const char* name;
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {"rock.png", "", "rock_2.png"},        // rock_1.png is taken
        {"rock_1.png", nullptr, "rock_2.png"}, // its _1 is dropped first
        {"rock_12.png", "", "rock_12_1.png"},  {"README", "", "README_1"},
        {"tree.bm", "models/", "tree_1.bm"},   {"new.png", "", "new.png"},
        {"rock.png", "models/", "rock.png"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(fileops::uniqueName(fs, c.name, c.folder).c_str(), c.expected) << c.name << " in " << c.folder;
    // A candidate past the path buffer is no name at all, not a cut one
    const std::string longFolder(1100, 'f');
    EXPECT_TRUE(fileops::uniqueName(fs, "rock.png", (longFolder + "/").c_str()).empty());
    const std::string nearlyFull(1020, 'g');
    fs.createFolders(nearlyFull.c_str());
    EXPECT_TRUE(fileops::uniqueName(fs, "rock.png", (nearlyFull + "/").c_str()).empty());
}

TEST_F(AssetFiles, SameFileNameInAnotherFolderIsAnotherAsset) {
    fs.createFolders("a");
    fs.createFolders("b");
    editor::Asset a, b, again;
    a.file = fs.createFile("a/rock.png", 0);
    b.file = fs.createFile("b/rock.png", 0);
    again.file = fs.find("a/rock.png");
    ASSERT_TRUE(a.file.isValid() && b.file.isValid());
    EXPECT_FALSE(a.matches(b)) << "one source, two folders";
    EXPECT_TRUE(a.matches(again));
    again.type = editor::Texture;
    again.name = "a/rock.png";
    EXPECT_TRUE(a.matches(again)) << "an open file matches whatever type and name";
}

// Each refusal, on data of its own, against what renaming as asked would do:
// move the file out of the data, replace another file, or say "Rename"
// while the disk refused
TEST_F(AssetFiles, RenameStaysInItsFolderAndNeverLosesTheFile) {
    struct Case {
        const char* what;
        const char* text;    // null: a name longer than the disk takes
        const char* message; // what is printed, in part; empty: nothing
        // The text of a file made under the new name after the checks
        const char* madeMeanwhile = nullptr;
    };
    const Case cases[] = {
        {"a name leading out of the data", "../x.png", "not a file name"},
        {"a name with a folder", "sub/x.png", "not a file name"},
        {"a name from the root", "/x.png", "not a file name"},
        {"the parent folder", "..", "not a file name"},
        {"a file's name in the tree", "README", "exists"},
        {"a file's name on disk only", "notes.txt", "exists"},
        {"no name", "", ""},
        {"a name the disk refuses", nullptr, "Rename failed"},
        {"a name taken after the checks", "late.png", "Rename failed: File exists", "late"},
    };
    const std::string tooLong(300, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Data fresh{dir};
        fill(fresh);
        base::FileSystem tree;
        ASSERT_TRUE(tree.addFolder(fresh.root.c_str()));
        fresh.write("notes.txt", "mine"); // made after the listing
        const std::string text = c.text ? c.text : tooLong;
        bool renamed = true;
        std::string printed;
        {
            OutputCapture out;
            g_madeBeforeRename = c.madeMeanwhile;
            renamed = fileops::renameFile(tree, tree.find("rock.png"), text.c_str());
            g_madeBeforeRename = nullptr;
            printed = out.text();
        }
        EXPECT_FALSE(renamed);
        if (c.message[0])
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        else
            EXPECT_EQ(printed, "");
        // Never said to be done without saying it failed
        EXPECT_TRUE(printed.find("Rename /") == std::string::npos || printed.find("Rename failed") != std::string::npos)
            << printed;
        EXPECT_EQ(readFile(fresh / "rock.png"), "ROCK");
        EXPECT_TRUE(tree.find("rock.png").isValid()) << "the entry goes";
        EXPECT_EQ(readFile(fresh / "README"), "text");
        EXPECT_EQ(readFile(fresh / "notes.txt"), "mine");
        EXPECT_FALSE(fileExists(dir / "x.png")) << "the file left the data";
        if (c.madeMeanwhile) {
            EXPECT_EQ(readFile(fresh / text), c.madeMeanwhile) << "the file made under the new name was replaced";
        }
    }

    // The name it has: a rename onto itself, said, and the file stays on
    // disk and in the tree, in a subfolder too
    for (const char* path : {"rock.png", "models/tree.bm"}) {
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string before = readFile(data / path);
        const std::string said =
            captureOutput([&] { EXPECT_TRUE(fileops::renameFile(fs, entry(path), name.c_str())) << path; });
        EXPECT_EQ(said, "Rename " + (data / path) + " -> " + (data / path) + "\n");
        EXPECT_EQ(readFile(data / path), before) << path;
        EXPECT_TRUE(entry(path).isValid()) << path;
    }

    // A file in a subfolder keeps its folder, on disk and in the tree
    const std::string out =
        captureOutput([&] { EXPECT_TRUE(fileops::renameFile(fs, entry("models/tree.bm"), "oak.bm")); });
    EXPECT_EQ(out, "Rename " + (data / "models/tree.bm") + " -> " + (data / "models/oak.bm") + "\n");
    EXPECT_EQ(readFile(data / "models/oak.bm"), "TREE");
    EXPECT_FALSE(fileExists(data / "models/tree.bm"));
    EXPECT_TRUE(entry("models/oak.bm").isValid());
    EXPECT_FALSE(entry("models/tree.bm").isValid());
}

TEST_F(AssetFiles, DuplicateWritesTheCopyOrLeavesNothing) {
    std::string made;
    const std::string out =
        captureOutput([&] { EXPECT_TRUE(fileops::duplicateFile(fs, "", entry("rock.png"), &made)); });
    EXPECT_EQ(made, "rock_2.png");
    EXPECT_EQ(out, "Copy " + (data / "rock.png") + " -> " + (data / "rock_2.png") + "\n");
    EXPECT_EQ(readFile(data / "rock_2.png"), "ROCK");
    EXPECT_TRUE(entry("rock_2.png").isValid());

    // Copies go to the folder shown, named after the file
    EXPECT_TRUE(fileops::duplicateFile(fs, "models/", entry("models/tree.bm"), &made));
    EXPECT_EQ(made, "models/tree_1.bm");
    EXPECT_EQ(readFile(data / "models/tree_1.bm"), "TREE");

    // A source gone from disk leaves no phantom entry
    ASSERT_EQ(remove((data / "README").c_str()), 0);
    OutputCapture quiet;
    EXPECT_FALSE(fileops::duplicateFile(fs, "", entry("README")));
    quiet.text();
    EXPECT_FALSE(entry("README_1").isValid());
    EXPECT_FALSE(fileExists(data / "README_1"));

    // A file on disk that the tree has not seen yet is not overwritten
    data.write("rock_12_1.png", "MINE");
    OutputCapture refused;
    EXPECT_FALSE(fileops::duplicateFile(fs, "", entry("rock_12.png")));
    refused.text();
    EXPECT_EQ(readFile(data / "rock_12_1.png"), "MINE");
    EXPECT_FALSE(entry("rock_12_1.png").isValid());
}

// What a folder holds on disk, hidden files too
std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(AssetFiles, DuplicateThatFailsMidwayLeavesNoFile) {
    // Three megabytes into a folder where files may hold one: the disk fills
    // up after the first megabyte is written
    data.write("big.dat", std::string(3 << 20, 'b'));
    ASSERT_TRUE(fs.rescan());
    const std::vector<std::string> before = listFolder(data.root);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 1 << 20;
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    OutputCapture out;
    const bool copied = fileops::duplicateFile(fs, "", entry("big.dat"));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, handler);
    EXPECT_FALSE(copied);
    EXPECT_NE(out.text().find("Copy failed: cannot write " + (data / "big_1.dat")), std::string::npos);
    EXPECT_EQ(listFolder(data.root), before) << "neither the copy nor its temporary stays";
    EXPECT_FALSE(entry("big_1.dat").isValid());

    // The same copy with room succeeds, and leaves only the copy behind
    OutputCapture again;
    EXPECT_TRUE(fileops::duplicateFile(fs, "", entry("big.dat")));
    again.text();
    std::vector<std::string> after = before;
    after.push_back("big_1.dat");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(listFolder(data.root), after);
    EXPECT_EQ(readFile(data / "big_1.dat").size(), 3u << 20);
}

TEST_F(AssetFiles, DuplicateKilledWhileCopyingLeavesNoFileUnderTheNewName) {
    // As large as the game's largest data files
    const size_t size = 86u << 20;
    {
        std::string block(1 << 20, 0);
        for (size_t i = 0; i < block.size(); ++i) block[i] = (char)(i * 7);
        FILE* f = fopen((data / "big.dat").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (size_t i = 0; i < size / block.size(); ++i) fwrite(block.data(), 1, block.size(), f);
        ASSERT_EQ(fclose(f), 0);
    }
    ASSERT_TRUE(fs.rescan());
    const std::vector<std::string> before = listFolder(data.root);
    // Each try kills the copying child as soon as its temporary file or the
    // new name shows on disk, and tries again until a kill has landed
    // midway. Whatever then holds the new name must be the whole file.
    int landed = 0;
    for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
        fflush(stdout);
        const pid_t parent = getpid();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            children::endWithParent(parent); // held stopped, it would outlive a test that dies
            fileops::duplicateFile(fs, "", entry("big.dat"));
            _exit(0);
        }
        std::string seen;
        int status = 0;
        bool exited = false;
        while (seen.empty() && !exited) {
            for (const std::string& name : listFolder(data.root))
                if (fileops::isTemporaryName(name.c_str()) || name == "big_1.dat") seen = name;
            exited = seen.empty() && waitpid(child, &status, WNOHANG) == child;
        }
        // Held still first: a writer that is alive keeps its temporary
        if (!exited) {
            kill(child, SIGSTOP);
            ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
            fs.rescan();
            EXPECT_EQ(fileops::removeStaleTemporaries(fs, ""), 0) << "the writer is alive";
            kill(child, SIGKILL);
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        if (fileExists(data / "big_1.dat")) {
            EXPECT_EQ(readFile(data / "big_1.dat").size(), size) << "a cut copy under the new name";
            ::remove((data / "big_1.dat").c_str());
        }
        for (const std::string& name : listFolder(data.root)) {
            if (!fileops::isTemporaryName(name.c_str())) continue;
            // Cut short: hidden from the browser's listing, and removed at
            // the next listing now that its writer is gone. Its bytes under
            // another name of that form, or under its own with a byte more at
            // the end, are no longer what it wrote: they stay.
            landed += WIFSIGNALED(status);
            std::string renamed = name;
            renamed.replace(renamed.rfind("-0.part"), 7, "-1.part");
            ASSERT_NE(name, renamed) << "the first temporary is named -0";
            const std::string bytes = readFile(data / name);
            data.write(renamed, bytes);
            ASSERT_TRUE(fs.rescan());
            EXPECT_TRUE(fileops::isUnfinishedCopy(fs.find(name.c_str())));
            EXPECT_FALSE(fileops::isUnfinishedCopy(fs.find(renamed.c_str())));
            std::string said;
            EXPECT_EQ(removeStale(said), 1);
            EXPECT_EQ(said, "Removed unfinished copy " + (data / name) + "\n");
            EXPECT_FALSE(fs.find(name.c_str()).isValid());
            EXPECT_TRUE(readFile(data / renamed) == bytes) << renamed << " changed";
            ::remove((data / renamed).c_str());
            // The same bytes under their own name, a byte longer
            data.write(name, bytes + "x");
            ASSERT_TRUE(fs.rescan());
            EXPECT_EQ(removeStale(said), 0);
            EXPECT_EQ(said, "");
            EXPECT_TRUE(fileExists(data / name));
            ::remove((data / name).c_str());
        }
        EXPECT_EQ(listFolder(data.root), before);
    }
    EXPECT_EQ(landed, 1) << "no kill landed while copying";

    const struct {
        const char* name;
        bool temporary;
    } names[] = {{".big_1.dat.123-0.part", true},
                 {".part", false},
                 {"big.part", false},
                 {".hidden", false},
                 {"big_1.dat", false}};
    for (const auto& n : names) EXPECT_EQ(fileops::isTemporaryName(n.name), n.temporary) << n.name;
}

// An unfinished copy whose folder cannot be written stays on disk, hidden
// from the listing: it is named once, with why it stays.
TEST_F(AssetFiles, AnUnfinishedCopyThatCannotBeRemovedIsNamedOnce) {
    fflush(stdout);
    const pid_t writer = fork(); // a writer that has ended and been reaped
    ASSERT_GE(writer, 0);
    if (writer == 0) _exit(0);
    ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    const std::string name = ".rock_2.png." + std::to_string(writer) + "-0.part";
    data.write(name, "ROCK\nostrane unfinished copy " + name + " 4\n");
    ASSERT_TRUE(fs.rescan());
    ASSERT_TRUE(fileops::isUnfinishedCopy(fs.find(name.c_str())));

    // The listing runs in a child that cannot write the folder: root may
    // write anywhere, so the child is nobody then
    const std::string said = scratch / "said.txt";
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(data.root.c_str(), 0555), 0);
    fflush(stdout);
    const pid_t parent = getpid();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(100);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(101);
        children::endWithParent(parent); // after the change of user, which clears it
        // Twice, as a folder is listed again and again
        const int removed = fileops::removeStaleTemporaries(fs, "") + fileops::removeStaleTemporaries(fs, "");
        fflush(stdout);
        _exit(removed);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(data.root.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "removed, or the child could not start (100, 101)";
    EXPECT_EQ(readFile(said), "Cannot remove unfinished copy " + (data / name) + ": Permission denied\n");
    EXPECT_TRUE(fileExists(data / name));
}

// A user's files named as a copy's temporaries, whose named writer is gone,
// are the user's: a name and a dead process are no proof that this program
// wrote them. The listing leaves them all where they are, and says nothing.
TEST_F(AssetFiles, FilesNamedLikeTemporariesOfDeadCopiesStay) {
    fflush(stdout);
    const pid_t child = fork(); // a process that has ended and been reaped
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string names[] = {
        ".notes.txt.999999-1.part",
        ".rock.png." + dead + "-0.part",
        ".rock_1.png." + dead + "-99.part",
        ".my-rock.v2.png." + dead + "-7.part",
        ".rock.png." + dead + "-100.part",
        ".rock.png." + dead + "-07.part",
        ".rock.png.0" + dead + "-0.part",
        ".rock.png." + dead + "-0.part.bak",
        ".rock.png." + dead + "-0.PART",
        ".rock.png." + dead + "_0.part",
        ".rock.png." + dead + ".part",
        "rock.png." + dead + "-0.part",
        ".." + dead + "-0.part",
        ".rock.png.99999999999-0.part",
    };
    for (const std::string& name : names) data.write(name, "my notes");
    // and an empty one, a folder and a link to a file, named alike
    data.write(".empty.txt." + dead + "-3.part", "");
    ASSERT_EQ(mkdir((data / (".tree.bm." + dead + "-1.part")).c_str(), 0777), 0);
    ASSERT_EQ(symlink((data / "rock.png").c_str(), (data / (".tree.bm." + dead + "-2.part")).c_str()), 0);
    ASSERT_TRUE(fs.rescan());
    const std::vector<std::string> before = listFolder(data.root);

    std::string said;
    EXPECT_EQ(removeStale(said), 0);
    EXPECT_EQ(said, "");
    EXPECT_EQ(listFolder(data.root), before);
    for (const std::string& name : names) {
        EXPECT_EQ(readFile(data / name), "my notes") << name;
        EXPECT_TRUE(fs.find(name.c_str()).isValid()) << name;
        EXPECT_FALSE(fileops::isUnfinishedCopy(fs.find(name.c_str()))) << name << " would not be listed";
    }
}

TEST_F(AssetFiles, DeleteRemovesTheFileThenItsEntry) {
    const std::string out = captureOutput([&] { EXPECT_TRUE(fileops::deleteFile(fs, entry("models/tree.bm"))); });
    EXPECT_EQ(out, "Delete " + (data / "models/tree.bm") + "\n");
    EXPECT_FALSE(fileExists(data / "models/tree.bm"));
    EXPECT_FALSE(entry("models/tree.bm").isValid());
    EXPECT_TRUE(entry("rock.png").isValid()) << "nothing else goes";
    EXPECT_FALSE(fileops::deleteFile(fs, base::FileSystem::File()));
}

// The game mounts data/compositor at the root and then data itself, so every
// file of data/compositor shows twice: at the root and under compositor/.
struct GameData {
    GameData() {
        scratch.write("data/compositor/compositor.xml", "COMP");
        scratch.write("data/compositor/bloom.xml", "BLOOM");
        scratch.write("data/compositor/shared.xml", "HIDDEN");
        scratch.write("data/shared.xml", "SHOWN"); // mounted later: wins at the root
        scratch.write("data/audio.xml", "AUDIO");
        scratch.write("data/textures/x.png", "X");
        fs.addFolder((scratch / "data/compositor").c_str(), true, "");
        fs.addFolder((scratch / "data").c_str(), true, "");
    }
    std::vector<std::string> files(const char* folder) const {
        std::vector<std::string> names;
        for (const base::FileSystem::File& e : fs.findFolder(folder))
            if (e.getSource() >= 0) names.push_back(e.getName());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string read(const char* path) const {
        const base::Stream s = fs.find(path).open();
        return s.isValid() ? std::string((const char*)s.getData(), s.getSize()) : std::string("(unreadable)");
    }
    // Every listed file opens, and every file of a mounted disk folder is listed
    void expectListMatchesDisk() const {
        std::vector<const base::FileSystem::Folder*> folders{&fs.getRootFolder()};
        for (size_t i = 0; i < folders.size(); ++i)
            for (const base::FileSystem::File& e : *folders[i]) {
                if (e.getSource() < 0) {
                    folders.push_back(e.getFolder());
                    continue;
                }
                EXPECT_TRUE(fileExists(e.getFullPath().c_str())) << "listed but gone: " << e.getPath().c_str();
                EXPECT_TRUE(e.open().isValid()) << e.getPath().c_str();
            }
        for (const base::FileSystem::Source& source : fs.getSources())
            for (const auto& file : std::filesystem::directory_iterator(source.path.c_str())) {
                if (!file.is_regular_file()) continue;
                const std::string path = std::string(fs.findFolder(source.mount.c_str()).getPath().c_str()) +
                                         file.path().filename().string();
                EXPECT_TRUE(fs.find(path.c_str()).isValid()) << "on disk but not listed: " << path;
            }
    }

    TempDir scratch;
    base::FileSystem fs;
};

TEST(GameMounts, EveryViewOfAFileFollowsDeleteRenameAndDuplicate) {
    using Files = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<bool(base::FileSystem&)> run;
        bool done;
        Files root, compositor;
        const char* printed; // a part of what is printed
    };
    const auto rename = [](const char* path, const char* to) {
        return [=](base::FileSystem& fs) { return fileops::renameFile(fs, fs.find(path), to); };
    };
    const auto remove = [](const char* path) {
        return [=](base::FileSystem& fs) { return fileops::deleteFile(fs, fs.find(path)); };
    };
    const auto duplicate = [](const char* folder, const char* path) {
        return [=](base::FileSystem& fs) { return fileops::duplicateFile(fs, folder, fs.find(path)); };
    };
    const Case cases[] = {
        {"delete at the root",
         remove("compositor.xml"),
         true,
         {"audio.xml", "bloom.xml", "shared.xml"},
         {"bloom.xml", "shared.xml"},
         "Delete"},
        {"delete in its folder",
         remove("compositor/compositor.xml"),
         true,
         {"audio.xml", "bloom.xml", "shared.xml"},
         {"bloom.xml", "shared.xml"},
         "Delete"},
        {"rename at the root",
         rename("compositor.xml", "main.xml"),
         true,
         {"audio.xml", "bloom.xml", "main.xml", "shared.xml"},
         {"bloom.xml", "main.xml", "shared.xml"},
         "Rename"},
        {"rename in its folder",
         rename("compositor/bloom.xml", "glow.xml"),
         true,
         {"audio.xml", "compositor.xml", "glow.xml", "shared.xml"},
         {"compositor.xml", "glow.xml", "shared.xml"},
         "Rename"},
        // The renamed file would hide the compositor file at the root
        {"rename onto a name shown at the root",
         rename("audio.xml", "compositor.xml"),
         false,
         {"audio.xml", "bloom.xml", "compositor.xml", "shared.xml"},
         {"bloom.xml", "compositor.xml", "shared.xml"},
         "data/compositor/compositor.xml exists"},
        {"rename onto a name shown in the other view",
         rename("compositor/bloom.xml", "audio.xml"),
         false,
         {"audio.xml", "bloom.xml", "compositor.xml", "shared.xml"},
         {"bloom.xml", "compositor.xml", "shared.xml"},
         "data/audio.xml exists"},
        {"duplicate in the compositor folder",
         duplicate("compositor/", "compositor/bloom.xml"),
         true,
         {"audio.xml", "bloom.xml", "bloom_1.xml", "compositor.xml", "shared.xml"},
         {"bloom.xml", "bloom_1.xml", "compositor.xml", "shared.xml"},
         "Copy"},
        {"duplicate at the root",
         duplicate("", "bloom.xml"),
         true,
         {"audio.xml", "bloom.xml", "bloom_1.xml", "compositor.xml", "shared.xml"},
         {"bloom.xml", "compositor.xml", "shared.xml"},
         "Copy"},
        // The file that the deleted one hid shows again
        {"delete a file that hides another",
         remove("shared.xml"),
         true,
         {"audio.xml", "bloom.xml", "compositor.xml", "shared.xml"},
         {"bloom.xml", "compositor.xml", "shared.xml"},
         "Delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameData data; // a fresh copy for every case
        ASSERT_EQ(data.files(""), (Files{"audio.xml", "bloom.xml", "compositor.xml", "shared.xml"}));
        ASSERT_EQ(data.read("shared.xml"), "SHOWN");
        OutputCapture out;
        EXPECT_EQ(c.run(data.fs), c.done);
        EXPECT_NE(out.text().find(c.printed), std::string::npos) << c.printed;
        EXPECT_EQ(data.files(""), c.root);
        EXPECT_EQ(data.files("compositor"), c.compositor);
        data.expectListMatchesDisk();
        // What the root shows once the hiding file is gone is the hidden one
        if (!fileExists(data.scratch / "data/shared.xml")) { EXPECT_EQ(data.read("shared.xml"), "HIDDEN"); }
    }
}

TEST(GameMounts, CatchingUpListsFilesMadeAndDroppedOnDisk) {
    GameData data;
    base::FileSystem& fs = data.fs;
    const TempDir& scratch = data.scratch;
    EXPECT_FALSE(fileops::catchUp(fs, ""));
    scratch.write("data/compositor/new.xml", "NEW");
    scratch.write("data/textures/y.png", "Y");
    ASSERT_EQ(::remove((scratch / "data/audio.xml").c_str()), 0);
    ASSERT_EQ(::remove((scratch / "data/shared.xml").c_str()), 0);
    EXPECT_TRUE(fileops::catchUp(fs, ""));
    EXPECT_TRUE(fs.find("new.xml").isValid());
    EXPECT_TRUE(fs.find("compositor/new.xml").isValid());
    EXPECT_TRUE(fs.find("textures/y.png").isValid());
    EXPECT_FALSE(fs.find("audio.xml").isValid());
    EXPECT_EQ(data.read("shared.xml"), "HIDDEN");
    data.expectListMatchesDisk();
    EXPECT_FALSE(fileops::catchUp(fs, ""));

    // A new asset has no file until it is saved: it stays while unsaved
    ASSERT_TRUE(fs.createFile("draft.mat").isValid());
    const auto unsaved = [](const base::FileSystem::File& f) { return std::string(f.getName()) == "draft.mat"; };
    EXPECT_FALSE(fileops::catchUp(fs, "", unsaved));
    EXPECT_TRUE(fs.find("draft.mat").isValid());
    EXPECT_TRUE(fileops::catchUp(fs, ""));
    EXPECT_FALSE(fs.find("draft.mat").isValid());
}

TEST(AssetResources, RenameMovesALoadedEntryToAFreeName) {
    base::ResourceManager<int> manager;
    manager.setDestroyFunction([](int* v) { delete v; });
    manager.add("fx/flame.pt", new int(1), nullptr, 0);
    manager.add("spark.pt", new int(2), nullptr, 0);
    manager.add("declared.pt", nullptr, nullptr, 0);
    struct Case {
        const char* from;
        const char* to;
        bool moved;
    };
    const Case cases[] = {
        {"fx/flame.pt", "spark.pt", false}, // taken
        {"declared.pt", "other.pt", false}, // holds nothing
        {"missing.pt", "other.pt", false},  {"fx/flame.pt", "", false}, {"fx/flame.pt", "flame.pt", true},
    };
    for (const Case& c : cases) EXPECT_EQ(manager.rename(c.from, c.to), c.moved) << c.from << " -> " << c.to;
    EXPECT_EQ(manager.getEntry("fx/flame.pt"), nullptr);
    ASSERT_NE(manager.getEntry("flame.pt"), nullptr);
    EXPECT_EQ(*manager.getEntry("flame.pt")->resource, 1);
    EXPECT_STREQ(manager.getEntry("flame.pt")->key, "flame.pt");
    EXPECT_EQ(*manager.getEntry("spark.pt")->resource, 2);
}

TEST(AssetIcons, RegeneratedSheetMatchesTheCommittedOne) {
    TempDir scratch;
    const std::string command =
        std::string("python3 '") + OSTRANE_SOURCE_DIR + "/tools/data/gen_asset_icons.py' '" + scratch.path() + "'";
    ASSERT_EQ(TempDir::run(command), 0) << command;
    const std::string made = readFile(scratch / "asseticons.png");
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == readFile(std::string(OSTRANE_SOURCE_DIR) + "/src/editor/data/asseticons.png"))
        << "the committed icon sheet differs from what its generator makes";
}

} // namespace
