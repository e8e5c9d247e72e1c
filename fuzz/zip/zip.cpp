// Zip archives mounted into the virtual file system: every folder is listed and every file found by its path and
// read, through the file system and through the archive itself
#include "archive.h"
#include "filesystem.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string s_path;
// Every read opens the archive and walks its directory again, so reading every entry of a large directory would
// take most of the time; a few reads per input cover the same code
constexpr int MAX_READS = 2;
int s_reads = 0;

unsigned readStream(const base::Stream& stream) {
    if (!stream.isValid()) return 0;
    const unsigned char* data = (const unsigned char*)stream.getData();
    FUZZ_CHECK(data != nullptr);
    // The archive reader promises a NUL behind the data
    FUZZ_CHECK(data[stream.getSize()] == 0);
    return fuzz::touch(data, stream.getSize());
}

unsigned walk(base::FileSystem& fs, const base::FileSystem::Folder& folder, int depth) {
    FUZZ_CHECK(depth < 10000);
    unsigned sum = 0;
    for (const base::FileSystem::File& file : folder) {
        FUZZ_CHECK(file.isValid());
        if (base::FileSystem::Folder* sub = file.getFolder()) {
            FUZZ_CHECK(!file.open().isValid());
            FUZZ_CHECK(file.getPath().c_str()[0] == 0);
            sum += walk(fs, *sub, depth + 1);
            continue;
        }
        FUZZ_CHECK(file.isArchived());
        const base::String path = file.getPath();
        const base::String full = file.getFullPath();
        const base::FileSystem::File& found = fs.find(path.c_str());
        FUZZ_CHECK(found.isValid());
        if (s_reads++ < MAX_READS) sum += readStream(file.open());
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
    const char* tmp = getenv("TMPDIR");
    s_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrane-fuzz-" + std::to_string(getpid()) + ".zip";
    atexit([] { unlink(s_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fopen(s_path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(fwrite(data, 1, size, file) == size);
    fclose(file);

    volatile unsigned sink = 0;
    {
        base::FileSystem fs;
        if (fs.addArchive(s_path.c_str(), "")) {
            s_reads = 0;
            sink = sink + walk(fs, fs.getRootFolder(), 0);
        }
    }
    // The archive's own reads by recorded index (the file system reads by name)
    base::ZipArchive archive(s_path.c_str());
    int reads = 0;
    for (const base::ZipArchive::Entry& entry : archive) {
        if (reads++ == MAX_READS) break;
        base::Stream direct = archive.open(entry.name.c_str());
        if (direct.isValid()) sink = sink + fuzz::touch((const unsigned char*)direct.getData(), direct.getSize());
    }
    return 0;
}
