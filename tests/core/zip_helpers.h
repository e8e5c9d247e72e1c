#pragma once

#include "tempdir.h"

#include <string>
#include <vector>

// Zip archives written by Python's zipfile, so the reader is tested on files
// another tool made.
struct ZipItem {
    std::string name;    // a name ending in '/' is a folder record
    std::string content; // bytes; kept printable so they pass through the script
    bool deflate = true;
};

inline bool makeZip(const TempDir& dir, const std::string& path, const std::vector<ZipItem>& items) {
    std::string script = "import zipfile\nz = zipfile.ZipFile(" + std::string("r'''") + path + "''', 'w')\n";
    for (const ZipItem& item : items) {
        const char* method = item.deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED";
        if (!item.name.empty() && item.name.back() == '/')
            script += "z.writestr(zipfile.ZipInfo(r'''" + item.name + "'''), b'')\n";
        else
            script += "z.writestr(r'''" + item.name + "''', r'''" + item.content + "'''.encode(), " + method + ")\n";
    }
    script += "z.close()\n";
    std::string scriptPath = dir.write("makezip.py", script);
    return TempDir::run("python3 '" + scriptPath + "'") == 0;
}
