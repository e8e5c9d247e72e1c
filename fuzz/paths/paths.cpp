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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietOutput();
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
    // so that a run does not change with the folder it was started in (the
    // fuzzer's own files are named relative to that one)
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
