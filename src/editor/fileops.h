#pragma once
// Changes the asset browser makes to files on disk, kept in step with the
// virtual file system. Each works on one entry of the folder the browser
// shows, prints one progress line and reports whether anything changed. The
// disk comes first: the virtual tree only follows a change that happened, so
// a file never vanishes from view while it still exists.

#include "basestring.h"
#include "filesystem.h"

#include <string>

namespace editor {
namespace fileops {

// The first free variant of name in folder (a virtual path ending in '/', or
// empty or null for the root): name itself, else stem_1.ext, stem_2.ext, ...
// where a stem ending in _<digit> drops it first. Empty when the candidate
// would not fit the path buffer.
base::String uniqueName(const base::FileSystem& fs, const char* name, const char* folder);

// A typed new name is a plain file name: not empty, no '/', not "." or "..".
bool isPlainFileName(const char* name);

// Renames the file of entry to newName in the same folder. Refused with a
// message when the name is not plain, the target exists or the disk rename
// fails; the entry then stays as it was. Archived files are left alone.
bool renameFile(base::FileSystem& fs, const base::FileSystem::File& entry, const char* newName);

// Copies the file under uniqueName in folder; the new entry exists only when
// the copy was written. The new virtual path goes to made when given.
bool duplicateFile(base::FileSystem& fs, const char* folder, const base::FileSystem::File& entry,
                   std::string* made = nullptr);

// Deletes the file from disk, then its entry from the virtual tree.
bool deleteFile(base::FileSystem& fs, const base::FileSystem::File& entry);

} // namespace fileops
} // namespace editor
