#include "stream.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using base::Stream;

TEST(Stream, MemoryModeReadsWholeFileWithTrailingNul) {
    TempDir dir;
    for (size_t n : {0u, 1u, 5000u}) {
        std::string content(n, 'x');
        for (size_t i = 0; i < n; ++i) content[i] = char('a' + i % 26);
        std::string path = dir.write("f" + std::to_string(n), content);
        Stream s(path.c_str(), Stream::MEMORY);
        ASSERT_TRUE(s.isValid()) << n;
        ASSERT_EQ(s.getSize(), n);
        EXPECT_EQ(std::string(s.getData(), n), content);
        EXPECT_EQ(s.getData()[n], 0);
        EXPECT_STREQ(s.getPath(), path.c_str());
    }
}

TEST(Stream, UnreadablePathsGiveInvalidStreams) {
    TempDir dir;
    for (int mode : {int(Stream::READ), int(Stream::MEMORY), int(Stream::READ_WRITE)}) {
        Stream missing((dir / "missing").c_str(), mode);
        EXPECT_FALSE(missing.isValid()) << mode;
        EXPECT_EQ(missing.getData(), nullptr);
        // A folder opens with fopen but is no file of bytes.
        Stream folder(dir.path().c_str(), mode);
        EXPECT_FALSE(folder.isValid()) << mode;
    }
    EXPECT_FALSE(Stream((dir / "no/folder/x").c_str(), Stream::WRITE).isValid());
    Stream empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getSize(), 0u);
    EXPECT_EQ(empty.getPath(), nullptr);
}

TEST(Stream, FileOperationsFollowTheMode) {
    TempDir dir;
    std::string path = dir / "rw.bin";
    {
        Stream w(path.c_str(), Stream::WRITE);
        ASSERT_TRUE(w.isValid());
        EXPECT_EQ(w.write("hello world", 11), 11u);
        char buffer[4];
        EXPECT_EQ(w.read(buffer, 4), 0u); // no read bit
        EXPECT_EQ(w.tell(), 11);
    }
    {
        Stream rw(path.c_str(), Stream::READ_WRITE);
        ASSERT_TRUE(rw.isValid());
        EXPECT_EQ(rw.getSize(), 0u); // only read modes measure the file
        EXPECT_EQ(rw.seek(6, SEEK_SET), 0);
        EXPECT_EQ(rw.write("there", 5), 5u);
    }
    {
        // Offsets past 4 GiB reach their place rather than wrapping; nothing is written there.
        Stream big((dir / "big.bin").c_str(), Stream::WRITE);
        ASSERT_TRUE(big.isValid());
        const long far = 5L << 30;
        EXPECT_EQ(big.seek(far, SEEK_SET), 0);
        EXPECT_EQ(big.tell(), far);
    }
    Stream r(path.c_str(), Stream::READ);
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r.getSize(), 11u);
    EXPECT_EQ(r.getData(), nullptr);
    char text[12] = {};
    EXPECT_EQ(r.read(text, 20), 11u);
    EXPECT_STREQ(text, "hello there");
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(r.write("x", 1), 0u); // no write bit

    // Memory streams have no file to work on.
    Stream m(path.c_str());
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.read(text, 1), 0u);
    EXPECT_EQ(m.write("x", 1), 0u);
    EXPECT_EQ(m.seek(0, SEEK_SET), 1);
    EXPECT_EQ(m.tell(), 0);
    EXPECT_TRUE(m.eof());
}

TEST(Stream, MovesHandOverEverythingOnce) {
    TempDir dir;
    std::string a = dir.write("a", "first"), b = dir.write("b", "second");
    Stream s(a.c_str());
    Stream t(std::move(s));
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(s.getPath(), nullptr);
    ASSERT_TRUE(t.isValid());
    EXPECT_STREQ(t.getData(), "first");

    // Replacing a stream that holds a buffer, and one that holds an open file.
    t = Stream(b.c_str());
    EXPECT_STREQ(t.getData(), "second");
    Stream f(a.c_str(), Stream::READ);
    f = std::move(t);
    EXPECT_STREQ(f.getData(), "second");
    EXPECT_FALSE(t.isValid());
    Stream& same = f;
    f = std::move(same);
    EXPECT_STREQ(f.getData(), "second");

    char* owned = new char[4]{'a', 'b', 'c', 0};
    Stream memory("name", owned, 3);
    EXPECT_TRUE(memory.isValid());
    EXPECT_EQ(memory.getSize(), 3u);
    EXPECT_EQ(memory.getMode(), Stream::MEMORY);
}
