// Reading every entry of a real archive (the game's data folder, zipped by
// Python's zipfile) through the engine, against minizip reading the same
// entries directly with its own stdio file functions.
#include "archive.h"
#include "filesystem.h"

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Zipped once per run from the repository's data folder (the benchmarks run
// from the repository root, as the game does).
const std::string& archivePath() {
    static std::string path = [] {
        std::string p = "/tmp/ostrane-bench-" + std::to_string(getpid()) + ".zip";
        std::string command = "python3 -c \"import os, zipfile, sys\n"
                              "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                              "for root, dirs, files in sorted(os.walk('data')):\n"
                              "    for f in sorted(files): z.write(os.path.join(root, f))\n"
                              "z.close()\" " +
                              p;
        if (std::system(command.c_str()) != 0) p.clear();
        std::atexit([] { ::remove(archivePath().c_str()); });
        return p;
    }();
    return path;
}

// minizip on its own: open the archive and read each entry into a buffer.
size_t minizipReadAll(const char* path) {
    unzFile zip = unzOpen64(path);
    if (!zip) return 0;
    size_t total = 0;
    std::vector<char> buffer;
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (!info.uncompressed_size) continue;
        buffer.resize(info.uncompressed_size + 1);
        if (unzOpenCurrentFile(zip) != UNZ_OK) break;
        int n = unzReadCurrentFile(zip, buffer.data(), (unsigned)info.uncompressed_size);
        unzCloseCurrentFile(zip);
        if (n > 0) total += (size_t)n;
    }
    unzClose(zip);
    return total;
}

size_t readFolder(const base::FileSystem::Folder& folder) {
    size_t total = 0;
    for (const base::FileSystem::File& file : folder) {
        if (base::FileSystem::Folder* sub = file.getFolder())
            total += readFolder(*sub);
        else
            total += file.open().getSize();
    }
    return total;
}

// Engine: mounting lists the archive, then every file is read by its path
// through the virtual file system, as resources are.
size_t engineReadAll(const char* path) {
    base::FileSystem fs;
    if (!fs.addArchive(path, nullptr)) return 0;
    return readFolder(fs.getRootFolder());
}

void ZipReadEveryEntry(benchmark::State& state) {
    const std::string& path = archivePath();
    if (path.empty()) {
        state.SkipWithError("could not zip data/");
        return;
    }
    double ours = 0, theirs = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        size_t a = engineReadAll(path.c_str());
        auto t1 = Clock::now();
        size_t b = minizipReadAll(path.c_str());
        auto t2 = Clock::now();
        if (a != b || !a) state.SkipWithError("the two readers disagree");
        bytes = a;
        const double t = std::chrono::duration<double>(t1 - t0).count();
        ours += t;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(t);
    }
    state.counters["ours_ms"] = ours * 1000 / state.iterations();
    state.counters["minizip_ms"] = theirs * 1000 / state.iterations();
    state.counters["ratio"] = ours / theirs; // engine over reference
    state.SetLabel("library: minizip reading each entry with its own stdio file functions");
    state.counters["data_KB"] = bytes / 1024.0;
}

BENCHMARK(ZipReadEveryEntry)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
