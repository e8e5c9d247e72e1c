#include "stream.h"

#include "audio/source.h"
#include "fifo.h"
#include "filesystem.h"
#include "image.h"
#include "ini.h"
#include "model/model.h"
#include "output.h"
#include "tempdir.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

namespace {

// Every reader of files from the disk, by the kind of file it reads; each
// says whether it read something. The model reader also names what it could
// not read (message, followed by the path and a quote).
struct FileReader {
    const char* name;
    std::function<bool(const char*)> reads;
    const char* message;
};

const std::vector<FileReader>& fileReaders() {
    static const std::vector<FileReader> readers = {
        {"gui.xml",
         [](const char* p) {
             FILE* file = base::openForReading(p);
             if (file) fclose(file);
             return file != nullptr;
         },
         nullptr},
        {"gui.xml", [](const char* p) { return base::isReadable(p); }, nullptr},
        {"object.mat", [](const char* p) { return Stream(p, Stream::MEMORY).isValid(); }, nullptr},
        {"object.mat", [](const char* p) { return Stream(p, Stream::READ).isValid(); }, nullptr},
        {"audio.xml",
         [](const char* p) {
             const base::XML doc = base::XML::load(p);
             return doc.getName() && doc.getName()[0];
         },
         nullptr},
        {"editor.ini", [](const char* p) { return base::IniFile::load(p).getSections().size() > 0; }, nullptr},
        {"guiskin.png", [](const char* p) { return base::Image::loadPNG(p).isValid(); }, nullptr},
        {"stone.dds", [](const char* p) { return base::Image::loadDDS(p).isValid(); }, nullptr},
        {"discs.bm",
         [](const char* p) {
             std::unique_ptr<base::Model> model(base::loadModel(p));
             return model != nullptr;
         },
         "Invalid model file '"},
        {"yoink.wav", [](const char* p) { return audio::WaveSource().load(p); }, nullptr},
        {"music.ogg", [](const char* p) { return audio::OggSource().load(p); }, nullptr},
        {"pack.zip",
         [](const char* p) {
             base::FileSystem fs;
             return fs.addArchive(p);
         },
         nullptr},
    };
    return readers;
}

} // namespace

// A folder where a file should be opens on Linux and then gives no bytes:
// every reader of files from the disk takes it for a file it cannot read,
// as it does a missing one, and the readers that report a missing file name
// the folder the same way.
TEST(Stream, AFolderInPlaceOfAFileIsUnreadableForEveryReader) {
    TempDir dir;
    const std::string file = dir.write("file.xml", "<gui/>");
    EXPECT_TRUE(base::isReadable(file.c_str()));
    FILE* opened = base::openForReading(file.c_str());
    ASSERT_NE(opened, nullptr);
    fclose(opened);

    for (const FileReader& c : fileReaders()) {
        const std::string path = dir / c.name;
        std::filesystem::create_directories(path);
        errno = 0;
        EXPECT_EQ(base::openForReading(path.c_str()), nullptr) << c.name;
        EXPECT_EQ(errno, EISDIR) << c.name;
        bool read = true;
        const std::string out = captureOutput([&] { read = c.reads(path.c_str()); });
        EXPECT_FALSE(read) << c.name;
        if (c.message) { EXPECT_NE(out.find(c.message + path + "'"), std::string::npos) << out; }
    }
}

// A named pipe where a file should be: opening it as a file would wait for a
// writer for ever. Every reader refuses it at once, as it does a folder.
TEST(Stream, ANamedPipeInPlaceOfAFileIsRefusedWithoutWaiting) {
    TempDir dir;
    for (const FileReader& c : fileReaders()) {
        NamedPipe pipe(dir / c.name);
        ASSERT_TRUE(pipe.made()) << c.name;
        bool read = true;
        int error = 0;
        std::string out;
        EXPECT_TRUE(pipe.returns([&] {
            out = captureOutput([&] {
                errno = 0;
                read = c.reads(pipe.path().c_str());
                error = errno;
            });
        })) << c.name
            << " waits on the pipe";
        EXPECT_FALSE(read) << c.name;
        if (c.message) { EXPECT_NE(out.find(c.message + pipe.path() + "'"), std::string::npos) << out; }
        // The file opener says why it refuses
        if (&c == &fileReaders()[0]) { EXPECT_EQ(error, EINVAL) << c.name; }
    }

    // Found in a mounted folder, the pipe opens as the empty stream
    NamedPipe pipe(dir / "object.mat");
    ASSERT_TRUE(pipe.made());
    base::FileSystem fs;
    ASSERT_TRUE(fs.addFolder(dir.path().c_str(), true, ""));
    const base::FileSystem::File& file = fs.find("object.mat");
    ASSERT_TRUE(file.isValid());
    bool opened = true;
    EXPECT_TRUE(pipe.returns([&] { opened = file.open().isValid(); })) << "the file system's open waits on the pipe";
    EXPECT_FALSE(opened);
}
