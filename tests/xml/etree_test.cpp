// The parser against Python's ElementTree on real XML files of the system.
#include "output.h"
#include "xml/xml.h"

#include "directory.h"
#include "tempdir.h"
#include "xml_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using base::XML;
using base::XMLElement;

namespace {

// The backslash is escaped along with the control characters, so a real line break and a typed
// backslash followed by n stay distinct. Each text then fits on one line of the dump.
std::string escape(const char* s) {
    std::string out;
    for (; *s; ++s) {
        switch (*s) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += *s;
        }
    }
    return out;
}

// Same form as etree_dump.py writes.
void dump(const XMLElement& e, std::string& out) {
    out += "E ";
    out += e.getName();
    out += '\n';
    // The pairs are sorted copies: the order of the attribute table does not show, and the loop
    // may change values without touching the tree.
    for (auto& [key, value] : sortedAttributes(e)) {
        // XML has literal tabs and line breaks in attribute values read as spaces, as ElementTree
        // does, so the copy is brought to that form before it is compared.
        for (char& c : value)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        out += "A " + escape(key.c_str()) + "=" + escape(value.c_str()) + "\n";
    }
    if (const char* text = e.getText()) out += "T " + escape(text) + "\n";
    // Comment and text children are passed over here. The closing slash line shows the nesting: a
    // holding b gives E a, E b, /, /.
    for (const XMLElement& child : e)
        if (child.getType() == XML::TAG) dump(child, out);
    out += "/\n";
}

// Walks the folder recursively. Skipping names that start with a dot also keeps "." and ".." from
// recursing without end. A name that is only the extension, and an empty file, are left out.
void addFiles(std::vector<std::string>& files, const char* folder, const char* extension) {
    base::Directory dir(folder);
    for (const base::Directory::Entry& e : dir) {
        std::string name = e.name;
        if (e.directory) {
            if (name[0] != '.') addFiles(files, (std::string(folder) + "/" + name).c_str(), extension);
        } else if (name.size() > strlen(extension) && name.ends_with(extension)) {
            std::string path = std::string(folder) + "/" + name;
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && st.st_size > 0) files.push_back(path);
        }
    }
}

} // namespace

TEST(XmlAgreement, MatchesElementTreeOnSystemFiles) {
    std::vector<std::string> files;
    addFiles(files, "/usr/share/mime", ".xml");
    addFiles(files, "/usr/share/xml/iso-codes", ".xml");
    addFiles(files, "/usr/share/X11/xkb/rules", ".xml");
    addFiles(files, "/etc/fonts", ".conf");
    if (files.empty()) GTEST_SKIP() << "no system XML files here";

    TempDir dir;
    std::string list;
    // The position in this list is the key between both sides: the result for files[i] is read
    // back from i.txt.
    for (const std::string& f : files) list += f + "\n";
    dir.write("list.txt", list);
    std::string script = std::string(OSTRANE_TEST_DATA) + "/etree_dump.py";
    ASSERT_EQ(TempDir::run("python3 '" + script + "' '" + (dir / "list.txt") + "' '" + dir.path() + "'"), 0);

    int compared = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string expected = readFile(dir / (std::to_string(i) + ".txt"));
        if (expected.empty()) continue; // ElementTree rejects it too
        OutputCapture capture;
        XML doc = XML::load(files[i].c_str());
        std::string messages = capture.text();
        std::string ours;
        // Without a root element ours stays empty, which then differs from the expected text and
        // fails.
        if (doc.getName()) dump(doc, ours);
        // Comments before the root element are dropped with a warning; nothing else may be reported.
        EXPECT_EQ(messages.find("XML"), std::string::npos) << files[i] << ": " << messages.substr(0, 200);
        if (ours != expected) {
            // Ends at the first differing byte, or at the length of the shorter text when one
            // begins the other. For "E a\nT x\n" against "E a\nT y\n" it is 6, and the line shown
            // starts at 4.
            size_t at = 0;
            while (at < ours.size() && at < expected.size() && ours[at] == expected[at]) ++at;
            size_t line = ours.rfind('\n', at);
            line = line == std::string::npos ? 0 : line + 1;
            ADD_FAILURE() << files[i] << " differs at byte " << at << ":\n ours: " << ours.substr(line, 120)
                          << "\n etree: " << expected.substr(line, 120);
        }
        ++compared;
    }
    // Fails the test when every file was passed over, as it would otherwise succeed without
    // comparing anything.
    EXPECT_GT(compared, 0);
    printf("compared %d files\n", compared);
}
