/*
 * Builds one tree of virtual folders out of disk folders and zip archives, and turns its entries
 * into streams and real paths. Mounting appends to m_sources, lets createFolders grow m_folders,
 * and hangs entries on the folders; folder 0 is the root made by the constructor. Sources and
 * folders are referred to by index, because both vectors may reallocate during a mount, so their
 * elements must keep their positions. Lookups walk the tree in memory, while opening, mounting and
 * rescanning go to the disk or the archive.
 */
#include "filesystem.h"

#include "archive.h"
#include "directory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace base {

namespace {

// Marks m_source as a folder index instead of a source index. The top bit makes the value
// negative, so "m_source < 0" is the test for a folder entry: folder 5 is stored as 0x80000005,
// and the mask gives 5 back.
constexpr int FOLDER_BIT = int(0x80000000u);
constexpr int FOLDER_MASK = 0xFFFFFF;

// Compares with a piece of a longer path that has no terminator of its own. The check of t[n]
// rejects longer names: "data2" matches the first 4 characters of "data/x", but t[4] is '2'.
bool equals(const String& s, const char* p, size_t n) {
    const char* t = s.c_str();
    return strncmp(t, p, n) == 0 && t[n] == 0;
}

bool equals(const String& a, const String& b) { return strcmp(a.c_str(), b.c_str()) == 0; }

// A name that may stand for one component of a disk path.
bool isPlainName(const char* s) { return s[0] && strcmp(s, ".") != 0 && strcmp(s, "..") != 0 && !strchr(s, '/'); }

// Lookups return references, so a failure needs an object that outlives the call. This one has no
// file system, which makes isValid() false.
const FileSystem::File& invalidFindResult() {
    static const FileSystem::File file;
    return file;
}

const FileSystem::File& invalidCreateResult() {
    static const FileSystem::File file;
    return file;
}

const FileSystem::Folder& invalidFolder() {
    static const FileSystem::Folder folder(nullptr, nullptr, -1);
    return folder;
}

const FileSystem::Folder& invalidParent() {
    static const FileSystem::Folder folder(nullptr, nullptr, -1);
    return folder;
}

} // namespace

// ---------------------------------------------------------------- File

FileSystem::File::File() : m_fileSystem(nullptr), m_source(0), m_folder(0) {}

FileSystem::File::File(FileSystem* fs, const char* name, int folder, int source)
    : m_name(name), m_fileSystem(fs), m_source(source), m_folder(folder) {}

// The pointer goes into m_folders and can dangle once another folder is created.
FileSystem::Folder* FileSystem::File::getFolder() const {
    if (!m_fileSystem || m_source >= 0) return nullptr;
    return &m_fileSystem->m_folders[m_source & FOLDER_MASK];
}

bool FileSystem::File::isArchived() const {
    if (!m_fileSystem || m_source < 0 || m_name.empty()) return false;
    return m_fileSystem->m_sources[m_source].archive;
}

Stream FileSystem::File::open() const {
    if (!m_fileSystem || m_source < 0 || m_name.empty()) return Stream();
    const Source& source = m_fileSystem->m_sources[m_source];
    if (source.archive) {
        if (!source.zip) return Stream();
        // The zip knows its entries by their full inner name, while m_name holds just the last
        // component, so the source's prefix is put back in front.
        if (source.prefix.empty()) return source.zip->open(m_name.c_str());
        std::string inner = std::string(source.prefix.c_str()) + '/' + m_name.c_str();
        return source.zip->open(inner.c_str());
    }
    String path = m_fileSystem->diskPath(*this);
    if (path.empty()) return Stream();
    return Stream(path.c_str(), Stream::MEMORY);
}

// Empty for folder entries. The folder's path already ends in '/', or is empty for the root, so
// the name is simply appended.
String FileSystem::File::getPath() const {
    if (!m_fileSystem || m_source < 0) return String();
    std::string path = m_fileSystem->m_folders[m_folder].getPath().c_str();
    path += m_name.c_str();
    return String(path.c_str());
}

// An archived file reads as archive path, ':' and inner name, for example "pack.zip:gfx/a.png".
String FileSystem::File::getFullPath() const {
    if (!m_fileSystem || m_source < 0) return String();
    const Source& source = m_fileSystem->m_sources[m_source];
    if (source.archive) {
        std::string path = source.path.c_str();
        path += ':';
        if (!source.prefix.empty()) path += std::string(source.prefix.c_str()) + '/';
        path += m_name.c_str();
        return String(path.c_str());
    }
    return m_fileSystem->diskPath(*this);
}

// ---------------------------------------------------------------- Folder

FileSystem::Folder::Folder(FileSystem* fs, const char* name, int parent)
    : m_name(name), m_fileSystem(fs), m_parent(parent) {}

String FileSystem::Folder::getPath() const {
    if (!m_fileSystem) return String();
    std::string path;
    // Climbs to the root, whose parent is -1 and which adds nothing, putting each name in front:
    // folder b in a gives "b/", then "a/b/".
    for (const Folder* f = this; f->m_parent >= 0; f = &m_fileSystem->m_folders[f->m_parent])
        path.insert(0, std::string(f->m_name.c_str()) + '/');
    return String(path.c_str());
}

const FileSystem::Folder& FileSystem::Folder::getParent() const {
    if (!m_fileSystem || m_parent < 0) return invalidParent();
    return m_fileSystem->m_folders[m_parent];
}

// ---------------------------------------------------------------- FileSystem

FileSystem::FileSystem() { m_folders.emplace_back(this, nullptr, -1); }

// File and Folder copies hold a raw pointer to this object and must not be used after it is gone.
FileSystem::~FileSystem() {
    m_folders.clear();
    m_sources.clear();
}

int FileSystem::findSubfolder(int folder, const char* name, size_t length) const {
    for (int index : m_folders[folder].m_folders)
        if (equals(m_folders[index].m_name, name, length)) return index;
    return -1;
}

// Walks the folder segments of [begin, end) from the root; -1 when one is missing.
int FileSystem::walk(const char* begin, const char* end) const {
    int folder = 0;
    while (begin < end) {
        const char* s = begin;
        while (s < end && *s != '/') ++s;
        // Empty and "." segments leave the folder unchanged, so "a//./b" walks a, then b. ".."
        // gets no special treatment and is looked up as an ordinary name.
        size_t length = s - begin;
        if (length && !(length == 1 && *begin == '.')) {
            folder = findSubfolder(folder, begin, length);
            if (folder < 0) return -1;
        }
        begin = s + 1;
    }
    return folder;
}

// Can also return the entry that stands for a subfolder. A path ending in '/' has no last name and
// finds nothing.
const FileSystem::File& FileSystem::find(const char* path) const {
    if (!path || !*path) return invalidFindResult();
    const char* slash = strrchr(path, '/');
    int folder = slash ? walk(path, slash) : 0;
    const char* name = slash ? slash + 1 : path;
    if (folder < 0 || !*name) return invalidFindResult();
    for (const File& file : m_folders[folder].m_files)
        if (strcmp(file.m_name.c_str(), name) == 0) return file;
    return invalidFindResult();
}

const FileSystem::Folder& FileSystem::findFolder(const char* path) const {
    if (!path) return m_folders[0];
    int folder = walk(path, path + strlen(path));
    return folder < 0 ? invalidFolder() : m_folders[folder];
}

// Returns the index of the last folder, creating those that are missing; a null or empty path
// gives the root.
int FileSystem::createFolders(const char* path) {
    int folder = 0;
    if (!path) return folder;
    const char* p = path;
    while (*p) {
        const char* s = p;
        while (*s && *s != '/') ++s;
        size_t length = s - p;
        if (length && !(length == 1 && *p == '.')) {
            int sub = findSubfolder(folder, p, length);
            if (sub < 0) {
                std::string name(p, length);
                // The new folder's index is taken before it exists, and both the parent's list and
                // its folder entry store it. Nothing else may be appended to m_folders before the
                // emplace_back below, or they would point at the wrong folder.
                sub = (int)m_folders.size();
                m_folders[folder].m_folders.push_back(sub);
                m_folders[folder].m_files.emplace_back(this, name.c_str(), folder, FOLDER_BIT | sub);
                m_folders.emplace_back(this, name.c_str(), folder);
            }
            folder = sub;
        }
        p = *s ? s + 1 : s;
    }
    return folder;
}

// Overwrites an entry of the same name in place, which is how a later mount wins and why a name is
// not listed twice.
void FileSystem::addFile(int folder, const char* name, int source) {
    for (File& file : m_folders[folder].m_files) {
        if (strcmp(file.m_name.c_str(), name) == 0) {
            file.m_name = name;
            file.m_source = source;
            return;
        }
    }
    m_folders[folder].m_files.emplace_back(this, name, folder, source);
}

// Registers one source per directory, subfolders included, so an entry's disk folder follows from
// its source. The same disk folder may be mounted again under a different mount path.
bool FileSystem::addFolder(const char* path, bool recursive, const char* mount) {
    String diskPath(path), mountPath(mount);
    for (const Source& s : m_sources)
        if (!s.archive && equals(s.path, diskPath) && equals(s.mount, mountPath)) return false;
    int source = (int)m_sources.size();
    m_sources.push_back({std::move(diskPath), std::move(mountPath), false, String(), nullptr});
    int folder = createFolders(mount);

    struct stat st;
    bool tracked = recursive && path && stat(path, &st) == 0;
    // Holds just the chain of folders now being descended, popped on the way out. A link to an
    // ancestor is skipped, but two sibling links to one outside folder are both mounted.
    if (tracked) m_mounting.emplace_back(st.st_dev, st.st_ino);
    Directory dir(path);
    for (const Directory::Entry& e : dir) {
        if (e.directory) {
            if (!recursive || e.name[0] == '.') continue;
            std::string subPath = std::string(path) + '/' + e.name;
            // stat follows links, so a link shows the device and inode of its target and can be
            // matched against the chain.
            if (stat(subPath.c_str(), &st) == 0 &&
                std::find(m_mounting.begin(), m_mounting.end(),
                          std::make_pair((unsigned long)st.st_dev, (unsigned long)st.st_ino)) != m_mounting.end())
                continue; // a link back to a folder being mounted
            std::string subMount = mount ? std::string(mount) + '/' + e.name : std::string(e.name);
            addFolder(subPath.c_str(), true, subMount.c_str());
        } else {
            addFile(folder, e.name, source);
        }
    }
    if (tracked) m_mounting.pop_back();
    return true;
}

// Makes one source per distinct inner folder, all sharing the open zip. With mount "data", entry
// "gfx/ui/a.png" gets prefix "gfx/ui" and appears in "data/gfx/ui".
bool FileSystem::addArchive(const char* path, const char* mount) {
    for (const Source& s : m_sources)
        if (s.archive && s.path == path) return false;
    auto zip = std::make_shared<const ZipArchive>(path);
    if (!zip->isValid()) return false;

    const int first = (int)m_sources.size();
    for (const ZipArchive::Entry& entry : *zip) {
        const char* full = entry.name.c_str();
        const char* slash = strrchr(full, '/');
        std::string prefix = slash ? std::string(full, slash - full) : std::string();
        const char* name = slash ? slash + 1 : full;
        // A name ending in '/' denotes a folder, which needs no entry of its own here.
        if (!*name) continue;

        int source = -1;
        // Starts at this archive's first source, so an equal prefix in an earlier archive is not
        // picked up.
        for (int i = first; i < (int)m_sources.size(); ++i)
            if (strcmp(m_sources[i].prefix.c_str(), prefix.c_str()) == 0) source = i;
        if (source < 0) {
            source = (int)m_sources.size();
            m_sources.push_back({String(path), String(mount), true, String(prefix.c_str()), zip});
        }
        int folder;
        if (!prefix.empty())
            folder = createFolders((std::string(mount ? mount : "") + '/' + prefix).c_str());
        else
            folder = createFolders(mount);
        addFile(folder, name, source);
    }
    return true;
}

// Adds files that have appeared in mounted disk folders and returns whether there were any.
// Existing entries stay as they are, vanished files are not dropped, and new subfolders are not
// mounted.
bool FileSystem::rescan() {
    bool added = false;
    for (int i = 0; i < (int)m_sources.size(); ++i) {
        if (m_sources[i].archive) continue;
        int folder = createFolders(m_sources[i].mount.c_str());
        Directory dir(m_sources[i].path.c_str());
        for (const Directory::Entry& e : dir) {
            if (e.directory) continue;
            bool known = false;
            for (const File& file : m_folders[folder].m_files)
                if (strcmp(file.m_name.c_str(), e.name) == 0) known = true;
            if (!known) {
                m_folders[folder].m_files.emplace_back(this, e.name, folder, i);
                added = true;
            }
        }
    }
    return added;
}

int FileSystem::findSource(const char* path) const {
    for (size_t i = 0; i < m_sources.size(); ++i)
        if (m_sources[i].path == path) return (int)i;
    return -1;
}

// Picks the last disk source that is not inside the one chosen so far: "data", "data/gfx" gives
// "data", and a following "mods" takes over. Returns -1 without disk sources.
int FileSystem::getDefaultSource() const {
    int choice = -1;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        const Source& s = m_sources[i];
        if (s.archive) continue;
        if (choice >= 0) {
            // A folder inside the chosen one never replaces it; "data2" is not inside "data".
            const char* chosen = m_sources[choice].path.c_str();
            size_t n = strlen(chosen);
            const char* p = s.path.c_str();
            if (strncmp(p, chosen, n) == 0 && (p[n] == 0 || p[n] == '/' || (n && chosen[n - 1] == '/'))) continue;
        }
        choice = (int)i;
    }
    return choice;
}

// Gives the folder holding the last component, so "a/b/c.txt" yields a/b, or -1 if that is
// missing.
int FileSystem::getFolderIndex(const char* path) const {
    if (!path) return 0;
    const char* slash = strrchr(path, '/');
    return slash ? walk(path, slash) : 0;
}

// Adds an entry to the tree without touching the disk. The folder must already exist and the name
// be free; a negative source means the default one. The returned reference can dangle when the
// folder gains more entries.
const FileSystem::File& FileSystem::createFile(const char* path, int source) {
    if (!path || find(path).isValid()) return invalidCreateResult();
    if (source < 0) source = getDefaultSource();
    if (source < 0 || source >= (int)m_sources.size()) return invalidCreateResult();
    int folder = getFolderIndex(path);
    if (folder < 0) return invalidCreateResult();
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (!isPlainName(name)) return invalidCreateResult();
    return m_folders[folder].m_files.emplace_back(this, name, folder, source);
}

bool FileSystem::removeFile(const char* path) {
    int folder = getFolderIndex(path);
    if (folder < 0) return false;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    std::vector<File>& files = m_folders[folder].m_files;
    for (File& file : files) {
        if (strcmp(file.m_name.c_str(), name) == 0) {
            // The last entry fills the gap, so order changes: removing a from a, b, c leaves c, b.
            // The loop must end here, as the vector has shrunk.
            file = files.back();
            files.pop_back();
            return true;
        }
    }
    return false;
}

// The disk file of a disk entry: its source's folder, then the virtual folders
// between the source's mount folder and the entry, then the name. Entries found
// by mounting sit in their source's mount folder; entries made by createFile
// may sit deeper. Components that could leave the source's folder ("..") give
// no path at all.
String FileSystem::diskPath(const File& file) const {
    const Source& source = m_sources[file.m_source];
    const char* mount = source.mount.c_str();
    int mountFolder = walk(mount, mount + strlen(mount));
    if (mountFolder < 0 || !isPlainName(file.m_name.c_str())) return String();
    std::string relative;
    // Climbs from the entry to the mount folder. With source "/game/data" mounted at "data", a.png
    // in "data/ui/icons" collects "icons/", then "ui/icons/", giving "/game/data/ui/icons/a.png".
    // A root mount ends the loop at 0 before the check inside.
    for (int f = file.m_folder; f != mountFolder; f = m_folders[f].m_parent) {
        if (f <= 0) return String(); // the entry is not below the source's mount folder
        const char* name = m_folders[f].m_name.c_str();
        if (!isPlainName(name)) return String();
        relative.insert(0, std::string(name) + '/');
    }
    std::string path = std::string(source.path.c_str()) + '/' + relative + file.m_name.c_str();
    return String(path.c_str());
}

} // namespace base
