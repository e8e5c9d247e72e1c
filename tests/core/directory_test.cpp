/*
 * Checks Directory's path functions against tables of literal strings, and its listing and folder
 * creation against real files in a temporary folder. Helpers turn output buffers and iterated
 * entries into std::string values that compare directly with the expected ones. The path tests
 * touch no files, though some results depend on the process's working directory. The listing test
 * adds files between passes over one Directory object, so its steps must stay in order.
 */
#include "directory.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using base::Directory;

namespace {

std::string normalised(const char* path) {
    char out[256];
    size_t n = Directory::normalise(path, out);
    // The returned length leaves out the terminator, so "a/b" gives 3.
    EXPECT_EQ(n, strlen(out)) << path;
    return out;
}

std::string relative(const char* path, const char* base) {
    char out[Directory::PATH_SIZE + 256];
    Directory::getRelativePath(path, base, out);
    return out;
}

std::vector<std::string> listing(Directory& dir) {
    std::vector<std::string> names;
    // The prefix puts the entry kind into the string, so one comparison checks kind, name and
    // order.
    for (const Directory::Entry& e : dir) names.push_back(std::string(e.directory ? "D " : "F ") + e.name);
    return names;
}

} // namespace

TEST(Directory, Normalise) {
    struct Case {
        const char* path;
        const char* result;
    } cases[] = {
        {"a//b", "a/b"},
        {"./a/./b/.", "a/b"},
        {"a/b/../c", "a/c"},
        {"a/../c", "c"},
        {"../a", "../a"},
        {"a/../../b", "../b"},
        {"/a/../b", "/b"},
        {"/../a", "/../a"},
        {"a/..", "."},
        {"", "."},
        {"/", "/"},
        {"a\\b", "a/b"},
        {"a/", "a/"},
        {"//a///b//", "/a/b/"},
        {"a/b/../", "a/"},
        {"../../x/..", "../.."},
        {"/a/b/..", "/a"},
        {".", "."},
        {"./", "."},
        {"/./", "/"},
        {"a/.hidden/..x", "a/.hidden/..x"},
        {"x/../../..", "../.."},
    };
    // A ".." removes the folder before it, and stays when there is none left to remove: in
    // "a/../../b" the first takes away "a" and the second remains, giving "../b".
    for (const Case& c : cases) EXPECT_EQ(normalised(c.path), c.result) << c.path;
}

TEST(Directory, RelativeAndAbsolutePaths) {
    struct Case {
        const char* path;
        const char* base;
        const char* result;
    } cases[] = {
        {"/a/b/c", "/a/b", "c"},  {"/a", "/a/b", "../../a"},  {"/a/bd/x", "/a/bc", "../bd/x"},
        {"/a/b/c", "/a/b/", "c"}, {"rel/./x", "/a", "rel/x"}, {"/x/y", "/", "x/y"},
    };
    // Shared text counts only up to a folder boundary. "/a/bd/x" and "/a/bc" agree on "/a/b", but
    // the common folder is "/a", hence one "../" and then "bd/x".
    for (const Case& c : cases) EXPECT_EQ(relative(c.path, c.base), c.result) << c.path << " from " << c.base;

    // A deep base climbs out of each of its folders: three bytes per one-letter folder, far more than the base.
    std::string deep;
    while (deep.size() + 2 < Directory::PATH_SIZE) deep += "/a";
    // Each two-byte "/a" of the base turns into a three-byte "../", so the result is about one and
    // a half times PATH_SIZE.
    std::vector<char> out3(3 * Directory::PATH_SIZE + strlen("/b") + 1);
    const size_t n = Directory::getRelativePath("/b", deep.c_str(), out3.data());
    std::string expected;
    for (size_t i = 0; i < deep.size() / 2; ++i) expected += "../";
    EXPECT_EQ(std::string(out3.data()), expected + "b");
    EXPECT_EQ(n, expected.size() + 1);

    const char* cwd = Directory::getWorkingDirectory();
    ASSERT_NE(cwd, nullptr);
    char out[Directory::PATH_SIZE];
    Directory::getAbsolutePath("x/../y", out);
    EXPECT_EQ(std::string(out), std::string(cwd) + "/y");
    Directory::getAbsolutePath("/p/./q", out);
    EXPECT_STREQ(out, "/p/q");
    // The limit bounds absolute paths too: the output is only that large
    std::vector<char> small(8, 'x');
    // The limit of 8 includes the terminator, which leaves seven characters: "/abcdef".
    EXPECT_EQ(Directory::getAbsolutePath("/abcdef/ghijk", small.data(), 8), 7u);
    EXPECT_STREQ(small.data(), "/abcdef");
    // Without a base argument the path is taken relative to the working directory.
    Directory::getRelativePath((std::string(cwd) + "/in/here").c_str(), out);
    EXPECT_STREQ(out, "in/here");
    EXPECT_TRUE(Directory::isRelative("a/b"));
    EXPECT_FALSE(Directory::isRelative("/a"));
}

TEST(Directory, ListsFoldersFirstThenNamesIgnoringCase) {
    TempDir tmp;
    tmp.write("zeta", "");
    tmp.write("Alpha", "");
    tmp.write("_under", "");
    tmp.write("beta/inner", "");
    tmp.write("archive.tar.gz", "");
    Directory dir(tmp.path().c_str());
    // "_under" comes after "zeta", which fits comparing letters in upper case: '_' follows 'Z' in
    // ASCII but precedes 'a'.
    EXPECT_EQ(listing(dir),
              (std::vector<std::string>{"D .", "D ..", "D beta", "F Alpha", "F archive.tar.gz", "F zeta", "F _under"}));
    EXPECT_TRUE(dir.contains("Alpha"));
    // Lookup respects case even though sorting ignores it.
    EXPECT_FALSE(dir.contains("alpha"));
    for (const Directory::Entry& e : dir) {
        // The extension is an offset into the name, just past the first dot: 8 here, which leaves
        // "tar.gz".
        if (std::string(e.name) == "archive.tar.gz") { EXPECT_STREQ(e.name + e.extension, "tar.gz"); }
    }

    // Every iteration lists the folder again.
    tmp.write("new", "");
    EXPECT_EQ(listing(dir).size(), 8u);

    // A link to nothing is a file; the longest name the kernel allows fits.
    std::string longName(255, 'n');
    tmp.write(longName, "");
    ASSERT_EQ(symlink("/nonexistent/target", (tmp / "dangling").c_str()), 0);
    std::vector<std::string> names = listing(dir);
    EXPECT_NE(std::find(names.begin(), names.end(), "F " + longName), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "F dangling"), names.end());

    Directory missing((tmp / "missing").c_str());
    // A missing folder yields no entries, not even "." and "..".
    EXPECT_TRUE(listing(missing).empty());
    std::string tooLong(5000, 'a');
    Directory overlong(tooLong.c_str());
    // An overlong path becomes empty; cutting it short could name a different folder.
    EXPECT_STREQ(overlong.getPath(), "");
    EXPECT_TRUE(listing(overlong).empty());
}

TEST(Directory, MakeDirectory) {
    TempDir tmp;
    std::string path = tmp / "made";
    EXPECT_TRUE(Directory::makeDirectory(path.c_str()));
    EXPECT_FALSE(Directory::makeDirectory(path.c_str())); // exists already
    // Missing parents are not created along the way.
    EXPECT_FALSE(Directory::makeDirectory((tmp / "no/parent").c_str()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
