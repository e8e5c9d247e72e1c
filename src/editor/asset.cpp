/*
 * Finds the display name of an asset and decides when two file handles or two assets mean the same
 * thing.
 */
#include "editor/asset.h"

#include <cstring>

namespace editor {

const char* Asset::getName() const {
    const char* text = !name.empty() ? name.c_str() : (file.isValid() ? file.getName() : "");
    const char* slash = strrchr(text, '/');
    return slash ? slash + 1 : text;
}

bool sameFile(const base::FileSystem::File& a, const base::FileSystem::File& b) {
    if (a.isValid() != b.isValid()) return false;
    if (!a.isValid()) return true;
    // Same name in another folder is another file
    return a.getSource() == b.getSource() && a.getFolderIndex() == b.getFolderIndex() &&
           strcmp(a.getName(), b.getName()) == 0;
}

bool Asset::matches(const Asset& other) const {
    // A shared valid file settles it whatever the types and names say. The second test can
    // therefore succeed only when neither asset has a valid file.
    if (file.isValid() && sameFile(file, other.file)) return true;
    return type == other.type && strcmp(name.c_str(), other.name.c_str()) == 0 && sameFile(file, other.file);
}

} // namespace editor
