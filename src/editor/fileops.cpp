#include "editor/fileops.h"

#include "stream.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace editor {
namespace fileops {

namespace {
const size_t CANDIDATE_SIZE = 1024;

bool existsOnDisk(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// The virtual path of an entry and of a sibling with another name
std::string siblingPath(const base::FileSystem::File& entry, const char* name) {
    std::string path = entry.getPath().c_str();
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}
} // namespace

base::String uniqueName(const base::FileSystem& fs, const char* name, const char* folder) {
    if (!folder) folder = "";
    if (!name) name = "";
    const char* dot = strrchr(name, '.');
    const char* ext = dot ? dot : name + strlen(name);
    int stem = (int)(ext - name);
    // Copies of rock_1.png are numbered like copies of rock.png
    if (stem > 2 && name[stem - 2] == '_' && isdigit((unsigned char)name[stem - 1])) stem -= 2;

    char candidate[CANDIDATE_SIZE];
    int length = snprintf(candidate, sizeof(candidate), "%s%s", folder, name);
    for (int n = 1; length >= 0 && (size_t)length < sizeof(candidate) && fs.find(candidate).isValid(); ++n)
        length = snprintf(candidate, sizeof(candidate), "%s%.*s_%d%s", folder, stem, name, n, ext);
    // A cut candidate names some other file
    if (length < 0 || (size_t)length >= sizeof(candidate)) return base::String();
    return base::String(candidate + strlen(folder));
}

bool isPlainFileName(const char* name) {
    return name && name[0] && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool renameFile(base::FileSystem& fs, const base::FileSystem::File& entry, const char* newName) {
    if (!entry.isValid() || entry.isArchived() || !newName || !newName[0]) return false;
    if (!isPlainFileName(newName)) {
        printf("Rename refused: \"%s\" is not a file name\n", newName);
        return false;
    }
    const std::string oldPath = entry.getFullPath().c_str();
    if (oldPath.empty()) return false;
    FILE* f = fopen(oldPath.c_str(), "rb");
    if (!f) return false;
    fclose(f);
    const size_t slash = oldPath.rfind('/');
    const std::string newPath = (slash == std::string::npos ? std::string() : oldPath.substr(0, slash + 1)) + newName;
    const std::string newVirtual = siblingPath(entry, newName);
    // rename() replaces an existing target without a word
    if (existsOnDisk(newPath.c_str()) || fs.find(newVirtual.c_str()).isValid()) {
        printf("Rename refused: %s exists\n", newPath.c_str());
        return false;
    }
    printf("Rename %s -> %s\n", oldPath.c_str(), newPath.c_str());
    if (rename(oldPath.c_str(), newPath.c_str()) != 0) {
        printf("Rename failed: %s\n", strerror(errno));
        return false;
    }
    const std::string oldVirtual = entry.getPath().c_str();
    const int folder = entry.getFolderIndex(), source = entry.getSource();
    fs.removeFile(oldVirtual.c_str());
    fs.addFile(folder, newName, source);
    return true;
}

bool duplicateFile(base::FileSystem& fs, const char* folder, const base::FileSystem::File& entry, std::string* made) {
    if (!entry.isValid()) return false;
    const std::string oldPath = entry.getFullPath().c_str();
    if (oldPath.empty()) return false;
    const char* slash = strrchr(entry.getName(), '/');
    const base::String name = uniqueName(fs, slash ? slash + 1 : entry.getName(), folder);
    if (name.empty()) return false;
    const std::string path = std::string(folder ? folder : "") + name.c_str();
    // Read first: a source that cannot be read leaves no entry behind
    base::Stream source = entry.open();
    if (!source.isValid()) {
        printf("Copy failed: cannot read %s\n", oldPath.c_str());
        return false;
    }
    const base::FileSystem::File& created = fs.createFile(path.c_str());
    if (!created.isValid()) return false;
    const std::string newPath = created.getFullPath().c_str();
    printf("Copy %s -> %s\n", oldPath.c_str(), newPath.c_str());
    // "x": a file on disk that the tree does not know yet is not overwritten
    FILE* out = newPath.empty() ? nullptr : fopen(newPath.c_str(), "wbx");
    bool written = out != nullptr;
    if (out) {
        if (source.getSize() && fwrite(source.getData(), 1, source.getSize(), out) != source.getSize()) written = false;
        if (fclose(out) != 0) written = false;
        if (!written) remove(newPath.c_str());
    }
    if (!written) {
        printf("Copy failed: cannot write %s\n", newPath.c_str());
        fs.removeFile(path.c_str());
        return false;
    }
    if (made) *made = path;
    return true;
}

bool deleteFile(base::FileSystem& fs, const base::FileSystem::File& entry) {
    if (!entry.isValid() || entry.isArchived()) return false;
    const std::string oldPath = entry.getFullPath().c_str();
    if (oldPath.empty()) return false;
    printf("Delete %s\n", oldPath.c_str());
    if (remove(oldPath.c_str()) != 0 && existsOnDisk(oldPath.c_str())) {
        printf("Delete failed: %s\n", strerror(errno));
        return false;
    }
    fs.removeFile(entry.getPath().c_str());
    return true;
}

} // namespace fileops
} // namespace editor
