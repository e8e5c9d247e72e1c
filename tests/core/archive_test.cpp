#include "archive.h"

#include "tempdir.h"
#include "zip_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using base::Stream;
using base::ZipArchive;

namespace {

std::vector<std::string> names(const ZipArchive& zip) {
    std::vector<std::string> list;
    for (const ZipArchive::Entry& e : zip) list.push_back(std::string(e.name.c_str()) + "@" + std::to_string(e.index));
    return list;
}

std::string text(const Stream& s) { return s.isValid() ? std::string(s.getData(), s.getSize()) : "<invalid>"; }

} // namespace

TEST(ZipArchive, ListsFilesButNotFoldersOrEmptyFiles) {
    TempDir dir;
    std::string big(100000, 'z');
    std::string path = dir / "a.zip";
    ASSERT_TRUE(makeZip(dir, path,
                        {{"maps/", ""},
                         {"maps/a.xml", "<map/>", false},
                         {"maps/level1/b.txt", big, true},
                         {"empty.txt", ""},
                         {"top.txt", "top"}}));
    ZipArchive zip(path.c_str());
    EXPECT_TRUE(zip.isValid());
    EXPECT_EQ(names(zip), (std::vector<std::string>{"maps/a.xml@1", "maps/level1/b.txt@2", "top.txt@4"}));

    // Stored and deflated entries, with a NUL behind the data that is not counted.
    Stream a = ZipArchive::openFile(path.c_str(), "maps/a.xml");
    EXPECT_EQ(text(a), "<map/>");
    EXPECT_STREQ(a.getPath(), "maps/a.xml");
    Stream b = zip.open("maps/level1/b.txt");
    ASSERT_EQ(text(b), big);
    EXPECT_EQ(b.getData()[big.size()], 0);
    EXPECT_EQ(text(zip.open("top.txt")), "top");

    for (const char* missing : {"nothing", "maps/a.xm", ""}) {
        EXPECT_FALSE(ZipArchive::openFile(path.c_str(), missing).isValid()) << missing;
        EXPECT_FALSE(zip.open(missing).isValid()) << missing;
    }
    EXPECT_FALSE(zip.open("maps/").isValid()); // folder records are not listed
    // Reading a file by name ignores letter case; the listed entries keep theirs.
    EXPECT_EQ(text(ZipArchive::openFile(path.c_str(), "MAPS/A.XML")), "<map/>");
    EXPECT_FALSE(zip.open("MAPS/A.XML").isValid());
    EXPECT_FALSE(ZipArchive::openFile((dir / "none.zip").c_str(), "top.txt").isValid());
}

// Two entries that differ only in letter case each stay reachable by their
// exact names; another spelling finds the first of them in the directory.
TEST(ZipArchive, NamesMatchWithLetterCase) {
    TempDir dir;
    std::string path = dir / "case.zip";
    ASSERT_TRUE(makeZip(dir, path, {{"b.txt", "other"}, {"A.xml", "upper"}, {"a.xml", "lower"}}));
    ZipArchive zip(path.c_str());
    EXPECT_EQ(text(ZipArchive::openFile(path.c_str(), "A.XML")), "upper");
    EXPECT_EQ(text(ZipArchive::openFile(path.c_str(), "B.TXT")), "other");
    EXPECT_FALSE(zip.open("A.XML").isValid());
    EXPECT_EQ(text(ZipArchive::openFile(path.c_str(), "a.xml")), "lower");
    EXPECT_EQ(text(ZipArchive::openFile(path.c_str(), "A.xml")), "upper");
    EXPECT_EQ(text(zip.open("a.xml")), "lower");
    EXPECT_EQ(text(zip.open("A.xml")), "upper");
}

TEST(ZipArchive, DamagedArchivesGiveNothing) {
    TempDir dir;
    std::string content = "the quick brown fox jumps over the lazy dog, again and again and again";
    std::string good = dir / "good.zip";
    ASSERT_TRUE(makeZip(dir, good, {{"f.txt", content, false}, {"g.txt", content, true}}));
    std::string bytes = readFile(good);

    // No entries at all, only an empty file, cut short, and not a zip.
    std::string empty = dir / "empty.zip";
    ASSERT_TRUE(makeZip(dir, empty, {}));
    EXPECT_FALSE(ZipArchive(empty.c_str()).isValid());
    std::string onlyEmpty = dir / "onlyempty.zip";
    ASSERT_TRUE(makeZip(dir, onlyEmpty, {{"e.txt", ""}}));
    ZipArchive emptyFile(onlyEmpty.c_str());
    EXPECT_TRUE(emptyFile.isValid());
    EXPECT_TRUE(names(emptyFile).empty());
    for (size_t cut : {size_t(0), size_t(10), bytes.size() / 2, bytes.size() - 22}) {
        std::string truncated = dir.write("cut.zip", bytes.substr(0, cut));
        ZipArchive zip(truncated.c_str());
        EXPECT_FALSE(zip.isValid()) << cut;
        EXPECT_FALSE(zip.open("f.txt").isValid()) << cut;
        EXPECT_FALSE(ZipArchive::openFile(truncated.c_str(), "f.txt").isValid()) << cut;
    }
    EXPECT_FALSE(ZipArchive(dir.write("text.zip", "PK not really").c_str()).isValid());
    EXPECT_FALSE(ZipArchive((dir / "missing.zip").c_str()).isValid());

    // A flipped byte in the stored data fails the checksum; in the deflated data
    // it fails the checksum or the inflation.
    size_t stored = bytes.find("quick");
    ASSERT_NE(stored, std::string::npos);
    std::string corrupt = bytes;
    corrupt[stored] ^= 0x20;
    std::string corruptPath = dir.write("corrupt.zip", corrupt);
    ZipArchive zip(corruptPath.c_str());
    EXPECT_TRUE(zip.isValid());
    EXPECT_FALSE(zip.open("f.txt").isValid());
    EXPECT_FALSE(ZipArchive::openFile(corruptPath.c_str(), "f.txt").isValid());
    EXPECT_EQ(text(zip.open("g.txt")), content);

    // A directory record that claims a huge size is refused before allocating.
    std::string huge = bytes;
    size_t central = huge.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    for (int i = 0; i < 4; ++i) huge[central + 24 + i] = char(0xFF); // uncompressed size
    std::string hugePath = dir.write("huge.zip", huge);
    EXPECT_FALSE(ZipArchive::openFile(hugePath.c_str(), "f.txt").isValid());
}

TEST(ZipArchive, RandomDamageIsSurvived) {
    TempDir dir;
    std::string path = dir / "sample.zip";
    std::string text = "some text that compresses, some text that compresses, some text that compresses";
    ASSERT_TRUE(makeZip(dir, path, {{"a/", ""}, {"a/one.txt", text, false}, {"a/two.txt", text, true}, {"b", "b"}}));
    const std::string bytes = readFile(path);
    std::mt19937 random(99);
    int opened = 0;
    for (int i = 0; i < 400; ++i) {
        std::string damaged = bytes;
        for (int n = 1 + random() % 3; n > 0; --n) damaged[random() % damaged.size()] = char(random());
        std::string file = dir.write("damaged.zip", damaged);
        ZipArchive zip(file.c_str());
        for (const ZipArchive::Entry& e : zip) {
            Stream s = zip.open(e.name.c_str());
            Stream t = ZipArchive::openFile(file.c_str(), e.name.c_str());
            opened += s.isValid();
            // Whatever is read whole is exactly what was stored.
            if (s.isValid() && e.name == "a/one.txt") { EXPECT_EQ(std::string(s.getData(), s.getSize()), text); }
            EXPECT_EQ(s.isValid(), t.isValid());
        }
    }
    EXPECT_GT(opened, 0);
}

// Entries read through the open archive in any order come back whole, also
// when they are larger than what the reader keeps of the file at a time, and
// the archive stays readable while it is open even after its file is removed.
TEST(ZipArchive, EntriesReadInAnyOrderThroughTheOpenArchive) {
    TempDir dir;
    std::mt19937 random(7);
    std::vector<ZipItem> items;
    for (int i = 0; i < 24; ++i) {
        size_t size = i % 3 == 0 ? 150000 + random() % 50000 : 1 + random() % 3000;
        std::string content(size, ' ');
        for (char& c : content) c = char('a' + random() % 26);
        items.push_back({"dir" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt", content, i % 2 == 0});
    }
    std::string path = dir / "many.zip";
    ASSERT_TRUE(makeZip(dir, path, items));
    ZipArchive zip(path.c_str());
    ASSERT_EQ(zip.size(), items.size());
    auto readAll = [&](const char* when) {
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < items.size(); ++k) {
                const ZipItem& item = pass ? items[items.size() - 1 - k] : items[(k * 7) % items.size()];
                Stream s = zip.open(item.name.c_str());
                ASSERT_TRUE(s.isValid()) << when << ' ' << item.name;
                EXPECT_EQ(s.getSize(), item.content.size()) << when << ' ' << item.name;
                EXPECT_TRUE(std::string(s.getData(), s.getSize()) == item.content) << when << ' ' << item.name;
                EXPECT_EQ(s.getData()[s.getSize()], 0);
            }
    };
    readAll("mounted");
    ASSERT_EQ(::remove(path.c_str()), 0);
    readAll("removed");
    EXPECT_FALSE(ZipArchive::openFile(path.c_str(), items[0].name.c_str()).isValid());
}
