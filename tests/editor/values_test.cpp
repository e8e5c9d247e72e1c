// Values of the editor without a display: tool file paths, callback lists and
// the asset record.
#include "editor/asset.h"
#include "editor/editorcomponent.h"
#include "editor/sceneeditor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EditorFiles, DeveloperPathsOfMoreThan62CharactersAreNeverTried) {
    // With "/src/editor/data/layout.xml" (27 characters) behind it, a folder
    // of 35 characters gives a path of 62, one of 36 a path of 63
    const std::string fits = "/home/someone/checkouts/ostrane-dev"; // 35 characters
    const std::string deep = fits + "x";
    struct Case {
        std::string folder;
        const char* file;
        std::string expected;
    };
    // The limit counts the whole path, not the folder: "layouts.xml" has one letter more than
    // "layout.xml", so the folder that fits at 62 is refused at 63. An empty folder gives an empty
    // path, although 27 characters alone would fit.
    const Case cases[] = {
        {"/src", "editor.xml", "/src/src/editor/data/editor.xml"},
        {fits, "layout.xml", fits + "/src/editor/data/layout.xml"},
        // Never a cut path, which would name some other file: the compiled-in copy is used
        {deep, "layout.xml", ""},
        {fits, "layouts.xml", ""},
        {deep + deep + deep, "layout.xml", ""},
        {"", "layout.xml", ""},
    };
    for (const Case& c : cases) {
        const std::string path = editor::EditorComponent::developerPath(c.folder.c_str(), c.file);
        EXPECT_EQ(path, c.expected) << c.folder << " + " << c.file;
        EXPECT_LE(path.size(), 62u);
    }
}

TEST(EditorFiles, EmbeddedFilesAreFoundByName) {
    const editor::EmbeddedFile* xml = editor::findEmbeddedFile("editor.xml");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(std::string((const char*)xml->data, 5), "<?xml");
    // The zero sits at index size, so the size does not count it, but the data can be read as a C
    // string.
    EXPECT_EQ(xml->data[xml->size], 0) << "text files end in a zero byte";
    const editor::EmbeddedFile* png = editor::findEmbeddedFile("editoricons.png");
    ASSERT_NE(png, nullptr);
    // The PNG signature starts with a byte that is not ASCII, so the comparison begins at the
    // second one.
    EXPECT_EQ(std::string((const char*)png->data + 1, 3), "PNG");
    EXPECT_EQ(editor::findEmbeddedFile("missing.xml"), nullptr);
    // The whole name has to match: "editor" is only the start of the two names found above.
    EXPECT_EQ(editor::findEmbeddedFile("editor"), nullptr);
}

TEST(EditorCallbacks, GrowToOneThenByTwoAndFireInOrder) {
    editor::CallbackList<void(int)> list;
    std::string log;
    list.fire(1); // an empty list calls nothing
    // The second callback takes the capacity from 1 to 3, which also holds the third; the fourth
    // takes it to 5, which holds the fifth.
    const size_t capacities[] = {1, 3, 3, 5, 5};
    for (int i = 0; i < 5; ++i) {
        list.add().bind([&log, i](int v) { log += std::to_string(i) + ":" + std::to_string(v) + " "; });
        EXPECT_EQ(list.capacity(), capacities[i]) << "after " << i + 1;
    }
    list.fire(7);
    // Callbacks bound before the list grew still run, in the order they were added.
    EXPECT_EQ(log, "0:7 1:7 2:7 3:7 4:7 ");
}

TEST(EditorAsset, ShortNameAndMatching) {
    struct NameCase {
        const char* name;
        const char* expected;
    };
    // The short name is what follows the last slash, so a name that ends in one has an empty short
    // name.
    const NameCase names[] = {{"models/rock.bm", "rock.bm"}, {"rock", "rock"}, {"a/b/", ""}, {"", ""}};
    for (const NameCase& c : names) {
        editor::Asset a;
        a.name = c.name;
        EXPECT_STREQ(a.getName(), c.expected) << c.name;
    }
    editor::Asset texture;
    texture.type = editor::Texture;
    texture.name = "rock.png";
    editor::Asset copy = texture;
    copy.name = "other.png";
    EXPECT_STREQ(texture.getName(), "rock.png") << "a copy owns its own name";
    EXPECT_FALSE(texture.matches(copy));
    copy.name = "rock.png";
    EXPECT_TRUE(texture.matches(copy));
    // Equal names are not enough: the type has to agree as well.
    copy.type = editor::Model;
    EXPECT_FALSE(texture.matches(copy));
    editor::Asset none, alsoNone;
    EXPECT_TRUE(none.matches(alsoNone)) << "two empty names without files are equal";
}

} // namespace
