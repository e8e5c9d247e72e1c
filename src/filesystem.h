#pragma once

#include "basestring.h"
#include "stream.h"

#include <memory>
#include <utility>
#include <vector>

namespace base {

class ZipArchive;

// One tree of virtual folders over mounted disk folders and zip archives.
// Virtual paths are '/'-separated; empty and "." segments are skipped. The
// source mounted last wins where two sources hold the same virtual path.
class FileSystem {
public:
    struct Source {
        String path;  // disk folder, or the archive file
        String mount; // virtual folder its files appear under
        bool archive;
        String prefix;                         // archives: the folder inside the archive
        std::shared_ptr<const ZipArchive> zip; // archives: open while mounted, shared by its sources
    };

    class Folder;

    // Small value handle of one entry: a file, or a folder entry standing for
    // a subfolder. Handles are copied; references into the tree are not kept.
    class File {
    public:
        File();
        File(FileSystem* fs, const char* name, int folder, int source);
        File(const File&) = default;
        File& operator=(const File&) = default;
        ~File() = default;

        bool isValid() const { return m_fileSystem; }
        const char* getName() const { return m_name.c_str(); }
        int getSource() const { return m_source; }
        int getFolderIndex() const { return m_folder; }
        Folder* getFolder() const;
        bool isArchived() const;
        Stream open() const;
        String getPath() const;
        String getFullPath() const;

    private:
        friend class FileSystem;
        String m_name;
        FileSystem* m_fileSystem;
        int m_source; // folder entries: top bit set, folder index below
        int m_folder;
    };

    class Folder {
    public:
        Folder(FileSystem* fs, const char* name, int parent);
        using iterator = std::vector<File>::const_iterator;

        const char* getName() const { return m_name.c_str(); }
        bool isValid() const { return m_fileSystem; }
        String getPath() const;
        const Folder& getParent() const;
        iterator begin() const { return m_files.begin(); }
        iterator end() const { return m_files.end(); }
        size_t size() const { return m_files.size(); }
        const std::vector<int>& getFolders() const { return m_folders; }

    private:
        friend class FileSystem;
        friend class File;
        String m_name;
        FileSystem* m_fileSystem;
        int m_parent;
        std::vector<File> m_files;
        std::vector<int> m_folders;
    };

    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    const File& find(const char* path) const;
    const Folder& findFolder(const char* path) const;
    const Folder& getRootFolder() const { return m_folders[0]; }
    int createFolders(const char* path);
    void addFile(int folder, const char* name, int source);
    bool addFolder(const char* path, bool recursive = true, const char* mount = nullptr);
    bool addArchive(const char* path, const char* mount = nullptr);
    bool rescan();
    int findSource(const char* path) const;
    int getDefaultSource() const;
    int getFolderIndex(const char* path) const;
    const File& createFile(const char* path, int source = -1);
    bool removeFile(const char* path);

    const std::vector<Source>& getSources() const { return m_sources; }

private:
    int walk(const char* begin, const char* end) const;
    int findSubfolder(int folder, const char* name, size_t length) const;
    String diskPath(const File& file) const;

    std::vector<Source> m_sources;
    std::vector<Folder> m_folders;
    // Disk folders (device, inode) of the recursive mount in progress, so that
    // a link back to one of them is not followed round and round.
    std::vector<std::pair<unsigned long, unsigned long>> m_mounting;
};

} // namespace base
