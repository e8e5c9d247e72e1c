// Path utilities on paths as they come from files: normalising, and making paths relative and absolute. Each output
// buffer is exactly as large as the utility promises to need, so any overrun is caught.
#include "directory.h"
#include "fuzz_common.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A file or prefix named relative to the working folder, named again through
// a descriptor of its folder held open for the whole run
std::string fromAnyFolder(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return path; // libFuzzer says so when it cannot write there
    return "/proc/self/fd/" + std::to_string(fd) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

} // namespace

// libFuzzer writes a failing input under -artifact_prefix (or the working
// folder), relative to the working folder at that moment, and the check below
// moves to the root: what failed there would be written under the root and
// lost. The flags are rewritten before libFuzzer reads them, to name the
// folder as /proc/self/fd/N/, which finds it from any working folder and is
// the same text on every clone (the flags are copied onto the heap, whose
// layout reaches the coverage).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::quietOutput();
    static std::vector<std::string> flags;
    static std::vector<char*> args;
    const std::string prefix = "-artifact_prefix=", exact = "-exact_artifact_path=";
    bool prefixed = false;
    for (int i = 0; i < *argc; ++i) {
        std::string flag = (*argv)[i];
        for (const std::string& name : {prefix, exact}) {
            if (flag.compare(0, name.size(), name) != 0) continue;
            flag = name + fromAnyFolder(flag.substr(name.size()));
            prefixed |= name == prefix;
        }
        flags.push_back(flag);
    }
    if (!prefixed) flags.push_back(prefix + fromAnyFolder(""));
    for (std::string& flag : flags) args.push_back(flag.data());
    args.push_back(nullptr);
    *argc = (int)flags.size();
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using base::Directory;
    // The path, then after a line break the base folder
    const std::string input((const char*)data, size);
    const size_t split = input.find('\n');
    const std::string path = input.substr(0, std::min(split, strlen(input.c_str())));
    const std::string base = split == std::string::npos ? "/" : std::string(input.c_str() + split + 1);

    std::vector<char> out(std::max<size_t>(path.size() + 1, 2));
    const size_t length = Directory::normalise(path.c_str(), out.data());
    FUZZ_CHECK(length == strlen(out.data()));
    FUZZ_CHECK(length > 0);
    // A normalised path is its own normal form
    const std::string once(out.data());
    std::vector<char> twice(std::max<size_t>(once.size() + 1, 2));
    Directory::normalise(once.c_str(), twice.data());
    FUZZ_CHECK(once == twice.data());

    std::vector<char> relative(Directory::PATH_SIZE + path.size());
    const size_t relativeLength = Directory::getRelativePath(path.c_str(), base.c_str(), relative.data());
    FUZZ_CHECK(relativeLength == strlen(relative.data()));

    // A relative path is made absolute from the working folder: the root here,
    // so that a run does not change with the folder it was started in. The
    // fuzzer's corpus is named relative to the folder it was started in, so
    // that one is back before the input returns; a failing input is written
    // through the descriptor the flags now name.
    const int startedIn = open(".", O_RDONLY | O_DIRECTORY);
    if (startedIn < 0 || chdir("/") != 0) abort();
    for (int limit : {0, 16, 300}) {
        std::vector<char> absolute(limit > 0 ? limit : Directory::PATH_SIZE);
        const size_t absoluteLength = Directory::getAbsolutePath(path.c_str(), absolute.data(), limit);
        if (absoluteLength) FUZZ_CHECK(absolute[0] == '/');
    }
    if (fchdir(startedIn) != 0) abort();
    close(startedIn);
    return 0;
}
