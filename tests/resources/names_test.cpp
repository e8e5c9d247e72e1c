/*
 * Two name parsers are checked from tables, with no data folder and no OpenGL context: one splits
 * a shader part name into stage, file and defines, the other tells from a texture's name whether
 * it means a normal map. Failures are labelled with the name from the row.
 */
#include <gtest/gtest.h>

#include "resources/shaderloader.h"
#include "resources/textureloader.h"

#include <string>

using namespace base;

TEST(ShaderPartName, StageFileAndDefines) {
    struct Case {
        const char* name;
        // 0 is vertex, 1 fragment, 2 geometry; -1 means that neither a prefix nor an extension
        // tells the stage.
        int stage;
        const char* file;
        const char* defines; // null: none
    };
    const Case cases[] = {
        {"VS:common.glsl", 0, "common.glsl", nullptr},
        {"FS:common.glsl", 1, "common.glsl", nullptr},
        {"GS:common.glsl|A,B", 2, "common.glsl", "A,B"},
        {"XS:a.frag", 1, "XS:a.frag", nullptr}, // unknown prefix: the whole name is the file
        {"blur.frag|RADIUS=4", 1, "blur.frag", "RADIUS=4"},
        {"quad.vert", 0, "quad.vert", nullptr},
        {"shaders/x.vs", 0, "shaders/x.vs", nullptr},
        {"x.fs", 1, "x.fs", nullptr},
        {"tree.geom", 2, "tree.geom", nullptr},
        {"both.vs.fs", 0, "both.vs.fs", nullptr}, // earlier rows win
        {"a.frag|", 1, "a.frag", ""},
        {"common.glsl", -1, "common.glsl", nullptr},
        {"", -1, "", nullptr},
        {"V", -1, "V", nullptr},
    };
    for (const Case& c : cases) {
        const ShaderPartName n = ShaderPartName::parse(c.name);
        EXPECT_EQ(n.stage, c.stage) << c.name;
        EXPECT_EQ(n.file, c.file) << c.name;
        // The flag and the text are checked apart because a bare trailing bar still counts:
        // "a.frag|" has defines, and their text is empty.
        EXPECT_EQ(n.hasDefines, c.defines != nullptr) << c.name;
        if (c.defines) { EXPECT_EQ(n.defines, c.defines) << c.name; }
    }
}

TEST(TextureLoaderNames, FlatNormalPlaceholderNames) {
    struct Case {
        const char* name;
        bool normal;
    };
    // The mark needs a separator and something before it: "x_n" passes, "_normal.dds" and
    // "rocknormal.dds" do not.
    const Case cases[] = {
        {"rock_normal.dds", true}, {"rock_n.dds", true},        {"rock-norm.png", true},
        {"rock norm.dds", true},   {"rock.n.dds", true},        {"rock.dds", false},
        {"normal.dds", false},     {"_normal.dds", false},      {"x_n", true},
        {"rocknormal.dds", false}, {"rock_normals.dds", false}, {"n.dds", false},
        {"a/b_nrm.dds", false},
    };
    for (const Case& c : cases) EXPECT_EQ(TextureLoader::isNormalMapName(c.name), c.normal) << c.name;
}
