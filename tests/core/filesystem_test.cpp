/*
 * Checks a virtual file tree built by mounting disk folders and zip archives, using real files in
 * temporary folders. Each test mounts sources, looks files up by virtual path and compares their
 * content, listing order or disk path with what was written. Mount order matters throughout: it
 * settles which of two equal names wins, the source indices and the default source for new files.
 * Later steps in a test build on the mounts and removals before them.
 */
#include "filesystem.h"

#include "tempdir.h"
#include "zip_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using base::FileSystem;
using base::Stream;

namespace {

std::string text(const FileSystem::File& f) {
    Stream s = f.open();
    // The marker keeps a file that can't be opened apart from an empty one, which gives "".
    return s.isValid() ? std::string(s.getData(), s.getSize()) : "<invalid>";
}

std::vector<std::string> entries(const FileSystem::Folder& folder) {
    std::vector<std::string> list;
    // A trailing slash marks folder entries, so a listing shows kind and order together.
    for (const FileSystem::File& f : folder)
        list.push_back(f.getFolder() ? std::string(f.getName()) + "/" : f.getName());
    return list;
}

// data/x.png, data/textures/y.png, data/textures/stone/z.png, data/.git/config,
// data/.hidden and data/compositor/c.xml.
struct Tree {
    // Must be declared before data, whose initialiser uses it; members are initialised in
    // declaration order.
    TempDir dir;
    std::string data = dir / "data";
    Tree() {
        dir.write("data/x.png", "x");
        dir.write("data/textures/y.png", "y");
        dir.write("data/textures/stone/z.png", "z");
        dir.write("data/.git/config", "git");
        dir.write("data/.hidden", "hidden");
        dir.write("data/compositor/c.xml", "compositor");
    }
};

} // namespace

TEST(FileSystem, MountsFoldersRecursively) {
    Tree tree;
    FileSystem fs;
    // Mounting this folder at the root first, and then again as part of its parent, makes c.xml
    // reachable both as "c.xml" and as "compositor/c.xml".
    EXPECT_TRUE(fs.addFolder((tree.data + "/compositor").c_str(), true, ""));
    EXPECT_TRUE(fs.addFolder(tree.data.c_str(), true, ""));
    EXPECT_FALSE(fs.addFolder(tree.data.c_str(), true, "")); // already there
    // Remembered so that the later mount can be checked to add exactly one source.
    size_t sources = fs.getSources().size();

    // Folders first (each mounted before the folder's own files), hidden folders never.
    EXPECT_EQ(entries(fs.getRootFolder()),
              (std::vector<std::string>{"c.xml", "compositor/", "textures/", ".hidden", "x.png"}));
    EXPECT_EQ(entries(fs.findFolder("textures")), (std::vector<std::string>{"stone/", "y.png"}));

    struct Case {
        const char* path;
        const char* content;
    } cases[] = {
        {"x.png", "x"},          {"/x.png", "x"},          {"./x.png", "x"},
        {"textures/y.png", "y"}, {"textures//y.png", "y"}, {"./textures/./stone/z.png", "z"},
        {".hidden", "hidden"},   {"c.xml", "compositor"},  {"compositor/c.xml", "compositor"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(fs.find(c.path)), c.content) << c.path;
    // A trailing slash finds nothing here, though findFolder accepts it. "textures/x.png" shows
    // that a miss in a folder doesn't fall back to the same name in the root.
    for (const char* missing : {"", "textures/", "nothing", "textures/x.png", ".git/config", "../data/x.png"})
        EXPECT_FALSE(fs.find(missing).isValid()) << missing;
    EXPECT_FALSE(fs.find(nullptr).isValid());

    // A folder's own path finds its folder entry.
    const FileSystem::File& folder = fs.find("textures");
    ASSERT_TRUE(folder.isValid());
    ASSERT_NE(folder.getFolder(), nullptr);
    EXPECT_STREQ(folder.getFolder()->getName(), "textures");
    // A folder entry is valid and yet has no content and no path of its own; callers must go
    // through getFolder.
    EXPECT_FALSE(folder.open().isValid());
    EXPECT_STREQ(folder.getPath().c_str(), "");
    EXPECT_FALSE(folder.isArchived());
    EXPECT_TRUE(fs.findFolder("textures/").isValid());
    EXPECT_FALSE(fs.findFolder("textures/none").isValid());
    EXPECT_STREQ(fs.findFolder("textures/stone").getPath().c_str(), "textures/stone/");
    EXPECT_STREQ(fs.findFolder("textures/stone").getParent().getName(), "textures");
    EXPECT_FALSE(fs.getRootFolder().getParent().isValid());

    const FileSystem::File& z = fs.find("textures/stone/z.png");
    EXPECT_STREQ(z.getPath().c_str(), "textures/stone/z.png");
    // The virtual path is relative to the root, while the full path puts the mounted disk folder
    // in front.
    EXPECT_EQ(std::string(z.getFullPath().c_str()), tree.data + "/textures/stone/z.png");

    // The same folder at another mount point is a new source.
    EXPECT_TRUE(fs.addFolder(tree.data.c_str(), false, "again"));
    EXPECT_EQ(fs.getSources().size(), sources + 1);
    EXPECT_EQ(text(fs.find("again/x.png")), "x");
    EXPECT_FALSE(fs.find("again/textures/y.png").isValid()); // not recursive
    // Two sources now have this disk path, and the index of the earlier is returned. Index 0 is
    // the compositor folder, mounted first.
    EXPECT_EQ(fs.findSource(tree.data.c_str()), 1);
    EXPECT_EQ(fs.findSource("nowhere"), -1);
}

TEST(FileSystem, LaterMountsWin) {
    TempDir dir;
    dir.write("a/same.txt", "from a");
    dir.write("b/same.txt", "from b");
    dir.write("b/only.txt", "only b");
    std::string zip = dir / "c.zip";
    ASSERT_TRUE(makeZip(dir, zip, {{"same.txt", "from zip"}, {"sub/", ""}, {"sub/deep.txt", "deep", false}}));

    FileSystem fs;
    fs.addFolder((dir / "a").c_str(), true, "");
    fs.addFolder((dir / "b").c_str(), true, "");
    EXPECT_EQ(text(fs.find("same.txt")), "from b");
    // The later file replaces the entry in place: "same.txt" keeps the slot it got from the first
    // folder, and "only.txt" is appended.
    EXPECT_EQ(entries(fs.getRootFolder()), (std::vector<std::string>{"same.txt", "only.txt"}));

    EXPECT_TRUE(fs.addArchive(zip.c_str(), ""));
    // An archive is refused a second time even at another mount point, unlike a folder.
    EXPECT_FALSE(fs.addArchive(zip.c_str(), "elsewhere"));
    const FileSystem::File& same = fs.find("same.txt");
    EXPECT_EQ(text(same), "from zip");
    EXPECT_TRUE(same.isArchived());
    // For archived files the full path is the archive's path, a colon and the path inside it, so
    // it can't be passed to fopen.
    EXPECT_EQ(std::string(same.getFullPath().c_str()), zip + ":same.txt");
    const FileSystem::File& deep = fs.find("sub/deep.txt");
    EXPECT_EQ(text(deep), "deep");
    EXPECT_EQ(std::string(deep.getFullPath().c_str()), zip + ":sub/deep.txt");
    // The archive counts once for its top level and once for "sub".
    EXPECT_EQ(fs.getSources().size(), 4u); // two folders and two archive folders

    std::string bad = dir.write("bad.zip", "not a zip");
    EXPECT_FALSE(fs.addArchive(bad.c_str(), ""));
    EXPECT_FALSE(fs.addArchive((dir / "missing.zip").c_str(), ""));
}

TEST(FileSystem, ArchiveFoldersShareOneSourceAndMountBelowAPoint) {
    TempDir dir;
    std::string zip = dir / "maps.zip";
    ASSERT_TRUE(makeZip(dir, zip, {{"maps/level1/a.xml", "A"}, {"maps/level1/b.xml", "B"}, {"readme", "R"}}));
    FileSystem fs;
    ASSERT_TRUE(fs.addArchive(zip.c_str(), "packs"));
    EXPECT_EQ(text(fs.find("packs/maps/level1/a.xml")), "A");
    EXPECT_EQ(text(fs.find("packs/maps/level1/b.xml")), "B");
    EXPECT_EQ(text(fs.find("packs/readme")), "R");
    // Files of one archive folder share a source index. With the top level holding "readme", that
    // makes two sources; "maps", which holds just a folder, adds none.
    EXPECT_EQ(fs.find("packs/maps/level1/a.xml").getSource(), fs.find("packs/maps/level1/b.xml").getSource());
    EXPECT_EQ(fs.getSources().size(), 2u);
    EXPECT_EQ(fs.getDefaultSource(), -1); // archives never take new files
    EXPECT_FALSE(fs.createFile("packs/new.txt").isValid());
}

TEST(FileSystem, CreatedFilesOpenTheFileWrittenAtTheirFullPath) {
    Tree tree;
    FileSystem fs;
    fs.addFolder((tree.data + "/compositor").c_str(), true, "");
    fs.addFolder(tree.data.c_str(), true, "");
    // The compositor folder has index 0 and data index 1. The subfolders mounted after data lie
    // inside it and don't take over as default.
    ASSERT_EQ(fs.getDefaultSource(), 1);

    // The caller writes the new file where getFullPath says; open reads it back.
    for (const char* path : {"new.txt", "textures/new.png", "textures/stone/new.png"}) {
        // Creating adds an entry to the tree; the file on disk appears when the caller writes it.
        const FileSystem::File& file = fs.createFile(path);
        ASSERT_TRUE(file.isValid()) << path;
        std::string full = file.getFullPath().c_str();
        // Holds in subfolders too: the default source's path is followed by the whole virtual
        // path.
        EXPECT_EQ(full, tree.data + "/" + path);
        FILE* f = fopen(full.c_str(), "w");
        ASSERT_NE(f, nullptr) << full;
        fputs(path, f);
        fclose(f);
        EXPECT_EQ(text(fs.find(path)), path);
    }
    EXPECT_FALSE(fs.createFile("x.png").isValid());          // exists
    // Missing virtual folders are not created for the new file.
    EXPECT_FALSE(fs.createFile("nofolder/x.png").isValid()); // no such folder
    EXPECT_FALSE(fs.createFile("textures/..").isValid());
    EXPECT_FALSE(fs.createFile("textures/").isValid());
    FileSystem empty;
    // With nothing mounted there is no source to put the file in.
    EXPECT_FALSE(empty.createFile("x.png").isValid());

    // Virtual folders named ".." (as an archive may hold) never lead a disk path out.
    std::string zip = tree.dir / "evil.zip";
    ASSERT_TRUE(makeZip(tree.dir, zip, {{"../../escape.txt", "E"}}));
    ASSERT_TRUE(fs.addArchive(zip.c_str(), ""));
    // The archive's entry has created virtual folders named "..", so the lookup of the parent
    // succeeds and the new file is valid. Joined to the source's path it would point two levels
    // above data, so the full path comes back empty and opening fails.
    const FileSystem::File& escaped = fs.createFile("../../new.txt", fs.getDefaultSource());
    ASSERT_TRUE(escaped.isValid());
    EXPECT_STREQ(escaped.getFullPath().c_str(), "");
    EXPECT_FALSE(escaped.open().isValid());
}

TEST(FileSystem, DefaultSourceIsTheLastTopLevelFolder) {
    TempDir dir;
    for (const char* f : {"data/a", "data/sub/b", "data2/c", "other/d"}) dir.write(f, "");
    FileSystem fs;
    fs.addFolder((dir / "data").c_str(), true, ""); // data/sub, mounted after it, is inside it
    // The last source is data/sub, but it lies inside data, so data stays the default.
    EXPECT_EQ(std::string(fs.getSources()[fs.getDefaultSource()].path.c_str()), dir / "data");
    fs.addFolder((dir / "data2").c_str(), true, "two"); // beside data, though its name starts the same
    // The containment test has to respect folder boundaries: "data" is a prefix of "data2" as text
    // but not its parent.
    EXPECT_EQ(std::string(fs.getSources()[fs.getDefaultSource()].path.c_str()), dir / "data2");
}

TEST(FileSystem, RemoveAndRescan) {
    TempDir dir;
    for (const char* f : {"d/one", "d/two", "d/three", "d/sub/s"}) dir.write(f, f);
    FileSystem fs;
    fs.addFolder((dir / "d").c_str(), true, "");
    EXPECT_EQ(entries(fs.getRootFolder()), (std::vector<std::string>{"sub/", "one", "three", "two"}));
    EXPECT_TRUE(fs.removeFile("sub"));
    // Removal moves the last entry into the freed slot, so "two" comes first. Order isn't kept,
    // and removing entries while walking forward would skip the moved one.
    EXPECT_EQ(entries(fs.getRootFolder()), (std::vector<std::string>{"two", "one", "three"}));
    EXPECT_FALSE(fs.removeFile("sub"));
    EXPECT_FALSE(fs.removeFile("missing/one"));
    EXPECT_TRUE(fs.find("sub/s").isValid()); // the folder record stays

    // Nothing on disk has changed, and the removed folder entry doesn't count as a change.
    EXPECT_FALSE(fs.rescan());
    dir.write("d/four", "4");
    dir.write("d/sub/t", "t");
    EXPECT_TRUE(fs.rescan());
    EXPECT_EQ(text(fs.find("four")), "4");
    // The rescan covers subfolders as well, including the one whose entry was removed.
    EXPECT_EQ(text(fs.find("sub/t")), "t");
    // The files just picked up are known now, so a second pass reports no change.
    EXPECT_FALSE(fs.rescan());
}

TEST(FileSystem, LinksBackToAMountedFolderAreNotFollowed) {
    TempDir dir;
    dir.write("d/f", "f");
    dir.write("d/sub/g", "g");
    // Two links to an ancestor would multiply the tree at every level.
    ASSERT_EQ(symlink("..", (dir / "d/sub/up").c_str()), 0);
    // This link resolves to d itself, so following it would nest d inside d without end.
    ASSERT_EQ(symlink(".", (dir / "d/self").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir / "d/alias").c_str()), 0);
    FileSystem fs;
    ASSERT_TRUE(fs.addFolder((dir / "d").c_str(), true, ""));
    // "self" is left out of the listing altogether, while "alias" is mounted although it leads to
    // the same folder as "sub".
    EXPECT_EQ(entries(fs.getRootFolder()), (std::vector<std::string>{"alias/", "sub/", "f"}));
    EXPECT_EQ(text(fs.find("alias/g")), "g"); // a link elsewhere is a folder like any other
    EXPECT_EQ(entries(fs.findFolder("sub")), (std::vector<std::string>{"g"}));
}
