// Names for new materials: the first of "material.mat", "material_1.mat", ...
// that no usable material entry and no file of the file system holds.
#include "editor/materialeditor.h"
#include "filesystem.h"
#include "resources/resourcemanager.h"
#include "scene/material.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MaterialEditorNames, SkipLoadedMaterialsAndFilesButNotFailedNames) {
    using Manager = base::ResourceManager<base::Material>;
    struct Case {
        std::vector<const char*> loaded, failed, files;
        const char* expected;
    };
    const Case cases[] = {
        {{}, {}, {}, "material.mat"},
        {{"material.mat"}, {}, {}, "material_1.mat"},
        {{}, {}, {"material.mat"}, "material_1.mat"},
        {{"material.mat"}, {}, {"material_1.mat"}, "material_2.mat"},
        {{}, {"material.mat"}, {}, "material.mat"},
        {{"material_1.mat"}, {}, {}, "material.mat"},
        // A file in a subfolder does not hold the name
        {{}, {}, {"sub/material.mat"}, "material.mat"},
    };
    for (const Case& c : cases) {
        Manager materials;
        materials.setDestroyFunction([](base::Material* m) { delete m; });
        for (const char* name : c.loaded) materials.add(name, new base::Material(), nullptr, 1);
        for (const char* name : c.failed) materials.add(name, nullptr, nullptr, Manager::FAILED);
        TempDir dir;
        for (const char* name : c.files) dir.write(name, "<material/>");
        base::FileSystem files;
        ASSERT_TRUE(files.addFolder(dir.path().c_str()));
        EXPECT_EQ(editor::MaterialEditor::newMaterialName(materials, &files), c.expected)
            << c.loaded.size() << " loaded, " << c.failed.size() << " failed, " << c.files.size() << " files";
    }
}

} // namespace
