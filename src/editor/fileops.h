#pragma once
// Changes the asset browser makes to files on disk, kept in step with the
// virtual file system. Each works on one entry of the folder the browser
// shows, prints one progress line and reports whether anything changed. The
// disk comes first: the virtual tree only follows a change that happened, so
// a file never vanishes from view while it still exists.

#include "basestring.h"
#include "filesystem.h"

#include <functional>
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

// A disk file may show in several folders of the tree (a folder mounted
// twice, as the game mounts data/compositor at the root and inside data).
// Each operation brings every one of them in step with the disk, and a file
// that the changed one hid by mount order shows again.

// Renames the file of entry to newName in the same folder. Refused with a
// message when the name is not plain, the target exists on disk or in any
// folder where the file shows, or the disk rename fails; the entry then stays
// as it was. Archived files are left alone.
bool renameFile(base::FileSystem& fs, const base::FileSystem::File& entry, const char* newName);

// Copies the file under uniqueName in folder; the new entry exists only when
// the copy was written. The bytes go to a hidden temporary file beside the
// target, which takes the new name once complete: a copy that fails, or that
// the end of the program cuts short, leaves nothing under the new name. The
// new virtual path goes to made when given.
bool duplicateFile(base::FileSystem& fs, const char* folder, const base::FileSystem::File& entry,
                   std::string* made = nullptr);

// Whether a name has the form of the temporary files a copy writes
bool isTemporaryName(const char* name);

// Whether an entry is a temporary file this program wrote for a copy not
// finished (yet, or ever): named so, and holding the mark that a copy keeps
// at its end until it is complete. The browser does not list them.
bool isUnfinishedCopy(const base::FileSystem::File& entry);

// Removes from disk and from folder the temporary files of copies whose
// writing process is gone (killed midway), known by their name and mark; a
// live writer's stay, and so does any file not shown to be one (a user's own
// file of such a name). Returns how many went.
int removeStaleTemporaries(base::FileSystem& fs, const char* folder);

// Deletes the file from disk, then its entry from the virtual tree.
bool deleteFile(base::FileSystem& fs, const base::FileSystem::File& entry);

// Catches up with changes made on disk behind the editor's back: new files of
// every mounted disk folder are added, and entries of folder whose files are
// gone are dropped, except those that unsaved names (a new asset has no file
// until it is saved). True when anything changed.
bool catchUp(base::FileSystem& fs, const char* folder,
             const std::function<bool(const base::FileSystem::File&)>& unsaved = nullptr);

} // namespace fileops
} // namespace editor
