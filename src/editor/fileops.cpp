#include "editor/fileops.h"

#include "stream.h"

#include <cctype>
#include <climits>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor {
namespace fileops {

namespace {
const size_t CANDIDATE_SIZE = 1024;
const char* const TEMPORARY_SUFFIX = ".part";
const int TEMPORARY_TRIES = 100;

bool existsOnDisk(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Gives a file another name, never replacing one (below)
bool publish(const std::string& from, const std::string& to);

bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The virtual path of an entry and of a sibling with another name
std::string siblingPath(const base::FileSystem::File& entry, const char* name) {
    std::string path = entry.getPath().c_str();
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A disk folder, known by its inode when it exists: two mounts may name one
// folder by different paths
struct DiskFolder {
    std::string path;
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    explicit DiskFolder(const std::string& p) : path(p) {
        struct stat st;
        if (stat(p.c_str(), &st) == 0) {
            known = true;
            device = st.st_dev;
            inode = st.st_ino;
        }
    }
    bool operator==(const DiskFolder& o) const {
        return known && o.known ? device == o.device && inode == o.inode : path == o.path;
    }
};

// Where one disk file shows in the tree: a virtual folder ("" for the root,
// else ending in '/') and the source its entry there uses (-1: none yet).
// With data/compositor mounted at the root and again inside data, one file
// shows in two folders, and every change must reach both.
struct View {
    std::string folder;
    int source;
};

int mountFolder(const base::FileSystem& fs, const base::FileSystem::Source& source) {
    return fs.getFolderIndex((std::string(source.mount.c_str()) + "/x").c_str());
}

void collectViews(const base::FileSystem::Folder& folder, const DiskFolder& disk, const char* name,
                  std::vector<View>& views) {
    for (const base::FileSystem::File& e : folder) {
        if (e.getSource() < 0) {
            if (const base::FileSystem::Folder* sub = e.getFolder()) collectViews(*sub, disk, name, views);
        } else if (!e.isArchived() && strcmp(e.getName(), name) == 0 &&
                   DiskFolder(parentOf(e.getFullPath().c_str())) == disk) {
            views.push_back({folder.getPath().c_str(), e.getSource()});
        }
    }
}

// Every folder where the file disk/name shows, or would show when it exists
std::vector<View> viewsOf(const base::FileSystem& fs, const DiskFolder& disk, const char* name) {
    std::vector<View> views;
    collectViews(fs.getRootFolder(), disk, name, views);
    const std::vector<base::FileSystem::Source>& sources = fs.getSources();
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].archive || !(DiskFolder(sources[i].path.c_str()) == disk)) continue;
        const base::FileSystem::Folder& folder = fs.findFolder(sources[i].mount.c_str());
        if (!folder.isValid()) continue;
        const std::string path = folder.getPath().c_str();
        bool seen = false;
        for (const View& v : views) seen = seen || v.folder == path;
        if (!seen) views.push_back({path, (int)i});
    }
    return views;
}

bool isMountedAt(const base::FileSystem& fs, int source, int folder) {
    const std::vector<base::FileSystem::Source>& sources = fs.getSources();
    return source >= 0 && source < (int)sources.size() && !sources[source].archive &&
           mountFolder(fs, sources[source]) == folder;
}

// Makes the entry name of a view agree with the disk: the last source mounted
// at the folder that holds the file wins, as when mounting; with none, the
// view's own source when its file is there; else the entry goes. Entries of
// archives and folder entries are left alone.
void syncView(base::FileSystem& fs, const View& view, const char* name) {
    const std::string path = view.folder + name;
    const int folder = fs.getFolderIndex(path.c_str());
    if (folder < 0) return;
    const std::vector<base::FileSystem::Source>& sources = fs.getSources();
    int winner = -1;
    for (size_t i = 0; i < sources.size(); ++i)
        if (isMountedAt(fs, (int)i, folder) && isRegularFile(std::string(sources[i].path.c_str()) + "/" + name))
            winner = (int)i;
    if (winner < 0 && view.source >= 0 &&
        isRegularFile(base::FileSystem::File(&fs, name, folder, view.source).getFullPath().c_str()))
        winner = view.source;
    const base::FileSystem::File existing = fs.find(path.c_str());
    if (existing.isValid() && (existing.getSource() < 0 || existing.isArchived())) return;
    const bool stale = existing.isValid() && !isRegularFile(existing.getFullPath().c_str());
    if (winner >= 0) {
        // An entry of some other source stays unless it is stale or loses by mount order
        if (!existing.isValid() || stale || isMountedAt(fs, existing.getSource(), folder) ||
            existing.getSource() == view.source)
            fs.addFile(folder, name, winner);
    } else if (stale) {
        fs.removeFile(path.c_str());
    }
}

void syncViews(base::FileSystem& fs, const std::vector<View>& views, const char* name) {
    for (const View& v : views) syncView(fs, v, name);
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
    // Enter on the unchanged name renames the file onto itself, which the
    // disk leaves as it is; only another name can be taken
    const bool same = strcmp(entry.getName(), newName) == 0;
    const std::string oldPath = entry.getFullPath().c_str();
    if (oldPath.empty()) return false;
    if (!base::isReadable(oldPath.c_str())) return false;
    const size_t slash = oldPath.rfind('/');
    const std::string newPath = (slash == std::string::npos ? std::string() : oldPath.substr(0, slash + 1)) + newName;
    const DiskFolder disk(parentOf(oldPath));
    const std::string oldName = entry.getName();
    std::vector<View> views = viewsOf(fs, disk, oldName.c_str());
    if (views.empty()) views.push_back({siblingPath(entry, ""), entry.getSource()});
    // rename() replaces an existing target without a word; and a name taken in
    // any folder where the file shows would hide one file behind the other
    if (!same && existsOnDisk(newPath.c_str())) {
        printf("Rename refused: %s exists\n", newPath.c_str());
        return false;
    }
    for (const View& v : views) {
        const base::FileSystem::File& taken = fs.find((v.folder + newName).c_str());
        if (same || !taken.isValid()) continue;
        const base::String full = taken.getFullPath();
        printf("Rename refused: %s exists\n", full.empty() ? (v.folder + newName).c_str() : full.c_str());
        return false;
    }
    printf("Rename %s -> %s\n", oldPath.c_str(), newPath.c_str());
    // The checks above name a taken name; this keeps a file made since
    if (!same && !publish(oldPath, newPath)) {
        printf("Rename failed: %s\n", strerror(errno));
        return false;
    }
    syncViews(fs, views, oldName.c_str());
    syncViews(fs, views, newName);
    return true;
}

bool isTemporaryName(const char* name) {
    if (!name || name[0] != '.') return false;
    const size_t n = strlen(name), m = strlen(TEMPORARY_SUFFIX);
    return n > m + 1 && strcmp(name + n - m, TEMPORARY_SUFFIX) == 0;
}

namespace {
// Up to most decimal digits, without a leading zero; -1 when not that
long readCount(const char* from, const char* to, size_t most) {
    const size_t n = (size_t)(to - from);
    if (n == 0 || n > most || (*from == '0' && n > 1)) return -1;
    long value = 0;
    for (const char* c = from; c < to; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
    }
    return value;
}

// The pid in the name of a copy's temporary file, ".<name>.<pid>-<n>.part"
// exactly as openTemporary below makes it; -1 when the name is not of that form
long temporaryWriter(const char* name) {
    if (!name || name[0] != '.') return -1;
    const size_t length = strlen(name), suffix = strlen(TEMPORARY_SUFFIX);
    if (length <= suffix + 1 || strcmp(name + length - suffix, TEMPORARY_SUFFIX) != 0) return -1;
    const char* end = name + length - suffix;
    const char* dash = end;
    while (dash > name && dash[-1] != '-') --dash;
    if (dash == name) return -1;
    const long n = readCount(dash, end, 2);
    if (n < 0 || n >= TEMPORARY_TRIES) return -1;
    const char* dot = dash - 1;
    while (dot > name && dot[-1] != '.') --dot;
    // The pid's own dot may not be the name's leading one: a target name is
    // never empty
    if (dot <= name + 2) return -1;
    const long pid = readCount(dot, dash - 1, 10);
    if (pid <= 0 || pid > INT_MAX) return -1;
    return pid;
}

// What a copy's temporary file holds past the bytes of the copy while they
// are written: a line naming the temporary file and the copy's length. A
// file under a temporary's name is this program's only when it ends so: a
// user's file of that name is not, nor one changed since.
const char* const UNFINISHED_MARK = "\nostrane unfinished copy ";

std::string unfinishedMark(const std::string& name, unsigned long long length) {
    return UNFINISHED_MARK + name + " " + std::to_string(length) + "\n";
}

// Whether the open file fd, of size bytes, carries the mark of an
// unfinished copy named name
bool carriesMark(int fd, unsigned long long size, const std::string& name) {
    const size_t fixed = strlen(UNFINISHED_MARK) + name.size() + 2;
    for (size_t digits = 1; digits <= 20; ++digits) {
        if (size < fixed + digits) break;
        const unsigned long long length = size - fixed - digits;
        const std::string mark = unfinishedMark(name, length);
        if (mark.size() != fixed + digits) continue;
        std::string tail(mark.size(), '\0');
        const ssize_t n = pread(fd, tail.data(), tail.size(), (off_t)length);
        return n == (ssize_t)tail.size() && tail == mark;
    }
    return false;
}

// A regular file at path, named name, that ends with the mark of an
// unfinished copy; its identity goes to st
bool isMarkedTemporary(const std::string& path, const char* name, struct stat& st) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool marked =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && carriesMark(fd, (unsigned long long)st.st_size, name);
    close(fd);
    return marked;
}
} // namespace

bool isUnfinishedCopy(const base::FileSystem::File& entry) {
    if (!entry.isValid() || entry.getSource() < 0 || entry.isArchived() || temporaryWriter(entry.getName()) <= 0)
        return false;
    struct stat st;
    return isMarkedTemporary(entry.getFullPath().c_str(), entry.getName(), st);
}

int removeStaleTemporaries(base::FileSystem& fs, const char* folder) {
    const base::FileSystem::Folder& listed = fs.findFolder(folder ? folder : "");
    if (!listed.isValid()) return 0;
    const std::vector<base::FileSystem::File> entries(listed.begin(), listed.end());
    int removed = 0;
    for (const base::FileSystem::File& e : entries) {
        if (e.getSource() < 0 || e.isArchived()) continue;
        const long pid = temporaryWriter(e.getName());
        if (pid <= 0) continue;
        // Only once its writer is gone: a copy may still be under way in
        // another instance of the program (or in this one). A pid taken by
        // some other process since keeps the file; so does any doubt.
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
        // And only a file that shows it is a copy this program left: a name
        // and a dead writer alone may be a user's own file
        const std::string path = e.getFullPath().c_str();
        struct stat marked, now;
        if (path.empty() || !isMarkedTemporary(path, e.getName(), marked)) continue;
        // The very file that was read, not one put in its place since
        if (lstat(path.c_str(), &now) != 0 || now.st_dev != marked.st_dev || now.st_ino != marked.st_ino) continue;
        if (unlink(path.c_str()) != 0) {
            // Still hidden from the listing, so said; once, as every listing
            // of the folder comes here
            static std::set<std::string> named;
            const int reason = errno;
            if (named.insert(path).second)
                printf("Cannot remove unfinished copy %s: %s\n", path.c_str(), strerror(reason));
            continue;
        }
        printf("Removed unfinished copy %s\n", path.c_str());
        fs.removeFile(e.getPath().c_str());
        ++removed;
    }
    return removed;
}

namespace {
bool writeAllAt(int fd, const std::string& bytes, off_t at) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// Opens a new hidden file beside target, named after it, for a copy of
// length bytes; -1 when none can be made. The file carries the mark of an
// unfinished copy past those bytes from the moment it shows under its name:
// it is made unnamed, marked, then named, where the file system allows.
int openTemporary(const std::string& target, std::string& made, unsigned long long length) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    auto nameFor = [&](int n) {
        return "." + name + "." + std::to_string((long)getpid()) + "-" + std::to_string(n) + TEMPORARY_SUFFIX;
    };
    const int unnamed = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        for (int n = 0; n < TEMPORARY_TRIES; ++n) {
            made = folder + nameFor(n);
            if (ftruncate(unnamed, (off_t)length) != 0 ||
                !writeAllAt(unnamed, unfinishedMark(nameFor(n), length), (off_t)length))
                break;
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, made.c_str(), AT_SYMLINK_FOLLOW) == 0) return unnamed;
            if (errno != EEXIST) break;
        }
        close(unnamed);
    }
    // No unnamed files here (or no way to name one): named first, marked at once
    for (int n = 0; n < TEMPORARY_TRIES; ++n) {
        made = folder + nameFor(n);
        const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0 && !writeAllAt(fd, unfinishedMark(nameFor(n), length), (off_t)length)) {
            close(fd);
            unlink(made.c_str());
            return -1;
        }
        return fd;
    }
    return -1;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// Copies a disk file into fd a block at a time, so that a large one never
// sits whole in memory
bool copyInto(const std::string& path, int fd) {
    // A named pipe under the asset's name would block the open for good
    const int in = base::openDescriptorForReading(path.c_str());
    if (in < 0) return false;
    std::vector<char> block(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0 || !writeAll(fd, block.data(), (size_t)n)) {
            ok = ok && n == 0;
            break;
        }
    }
    close(in);
    return ok;
}

// Gives the finished copy (or a renamed file) its name; never replaces a file
// that took the name meanwhile (one on disk that the tree has not seen yet)
bool publish(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link is just as exclusive
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}
} // namespace

bool duplicateFile(base::FileSystem& fs, const char* folder, const base::FileSystem::File& entry, std::string* made) {
    if (!entry.isValid()) return false;
    const std::string oldPath = entry.getFullPath().c_str();
    if (oldPath.empty()) return false;
    const char* slash = strrchr(entry.getName(), '/');
    const base::String name = uniqueName(fs, slash ? slash + 1 : entry.getName(), folder);
    if (name.empty()) return false;
    const std::string path = std::string(folder ? folder : "") + name.c_str();
    // Read first: a source that cannot be read leaves no entry behind. (The
    // entry may live in the tree, which the new entry changes.)
    const bool archived = entry.isArchived();
    base::Stream packed;
    if (archived) packed = entry.open();
    struct stat source;
    if (archived ? !packed.isValid() : stat(oldPath.c_str(), &source) != 0 || !S_ISREG(source.st_mode)) {
        printf("Copy failed: cannot read %s\n", oldPath.c_str());
        return false;
    }
    const unsigned long long length = archived ? packed.getSize() : (unsigned long long)source.st_size;
    const base::FileSystem::File& created = fs.createFile(path.c_str());
    if (!created.isValid()) return false;
    const std::string newPath = created.getFullPath().c_str();
    const int createdSource = created.getSource();
    printf("Copy %s -> %s\n", oldPath.c_str(), newPath.c_str());
    // The copy is written under a hidden name and takes its own only when
    // whole: a copy cut short, by an error or by the program's end, never
    // shows under the new name
    std::string temporary;
    const int out = newPath.empty() ? -1 : openTemporary(newPath, temporary, length);
    bool written = out >= 0 && (archived ? writeAll(out, packed.getData(), packed.getSize()) : copyInto(oldPath, out));
    // The mark goes: the copy ends where its bytes end
    const off_t copied = written ? lseek(out, 0, SEEK_CUR) : -1;
    written = written && copied >= 0 && ftruncate(out, copied) == 0 && fsync(out) == 0;
    if (out >= 0 && close(out) != 0) written = false;
    if (written && !publish(temporary, newPath)) written = false;
    if (!written) {
        if (out >= 0) unlink(temporary.c_str());
        printf("Copy failed: cannot write %s\n", newPath.c_str());
        fs.removeFile(path.c_str());
        return false;
    }
    // The new file shows wherever its disk folder is mounted
    std::vector<View> views = viewsOf(fs, DiskFolder(parentOf(newPath)), name.c_str());
    views.push_back({folder ? folder : "", createdSource});
    syncViews(fs, views, name.c_str());
    if (made) *made = path;
    return true;
}

bool deleteFile(base::FileSystem& fs, const base::FileSystem::File& entry) {
    if (!entry.isValid() || entry.isArchived()) return false;
    const std::string oldPath = entry.getFullPath().c_str();
    if (oldPath.empty()) return false;
    const std::string name = entry.getName();
    std::vector<View> views = viewsOf(fs, DiskFolder(parentOf(oldPath)), name.c_str());
    views.push_back({siblingPath(entry, ""), entry.getSource()});
    printf("Delete %s\n", oldPath.c_str());
    if (remove(oldPath.c_str()) != 0 && existsOnDisk(oldPath.c_str())) {
        printf("Delete failed: %s\n", strerror(errno));
        return false;
    }
    // A file of the same name that this one hid shows again
    syncViews(fs, views, name.c_str());
    return true;
}

bool catchUp(base::FileSystem& fs, const char* folder,
             const std::function<bool(const base::FileSystem::File&)>& unsaved) {
    bool changed = fs.rescan();
    const base::FileSystem::Folder& listed = fs.findFolder(folder);
    if (!listed.isValid()) return changed;
    const std::string path = listed.getPath().c_str();
    const std::vector<base::FileSystem::File> entries(listed.begin(), listed.end());
    for (const base::FileSystem::File& e : entries) {
        if (e.getSource() < 0 || e.isArchived() || isRegularFile(e.getFullPath().c_str())) continue;
        if (unsaved && unsaved(e)) continue;
        syncView(fs, {path, e.getSource()}, e.getName());
        changed = true;
    }
    return changed;
}

} // namespace fileops
} // namespace editor
