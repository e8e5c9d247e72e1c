/*
 * Small resource XML files are written into a private folder, mounted and read through the
 * registry, and the tests compare what was printed with what the registry then holds. The second
 * argument of loadResourceFile decides how far a read goes: false only declares names with a
 * loader behind them, true makes the objects at once. A later get on a declared name goes back to
 * the file, which is why some tests rewrite a file between two requests. Files and folders have to
 * be laid out before mount(), though the contents of a file already there may change afterwards.
 */
#include "resource_helpers.h"

#include "resources/resourcefile.h"
#include "scene/compositor.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "scene/shadervars.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace base;

namespace {

const char* flatGlsl = "#version 330 core\n#pragma vertex_shader\nin vec2 vertex;\n"
                       "void main() { gl_Position = vec4(vertex, 0.0, 1.0); }\n"
                       "#pragma fragment_shader\nuniform vec4 a;\nuniform vec4 b;\nout vec4 buf0;\n"
                       "void main() { buf0 = a + b; }\n";

class ResourceFileGL : public restest::RegistryGL {};

} // namespace

TEST_F(ResourceFileGL, UnreadableFilesAndUnknownElements) {
    // An empty file has no root element and the next one has a root without children; both are
    // refused with the same message as a file that does not exist.
    dir.write("empty.xml", "");
    dir.write("bare.xml", "<resources/>");
    dir.write("odd.xml", R"(<resources>
  <!-- a comment is skipped -->
  <texture name="t"/>
  <compositor><pass type="clear" target="x"/></compositor>
  <material/>
</resources>)");
    mount();
    struct Case {
        const char* path;
        bool read;
        const char* printed;
    } cases[] = {
        {"empty.xml", false, "Error: Failed to load resource file: empty.xml\n"},
        {"bare.xml", false, "Error: Failed to load resource file: bare.xml\n"},
        {"nowhere.xml", false, "Error: Failed to load resource file: nowhere.xml\n"},
        {"odd.xml", true,
         "Warning: Unknown resource type texture\nWarning: Unnamed compositor in odd.xml\n"
         "Warning: Unnamed material in odd.xml\n"},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the check below fails unless the load
        // really assigns its result.
        bool read = !c.read;
        EXPECT_EQ(captureOutput([&] { read = resources->loadResourceFile(c.path, false); }), c.printed) << c.path;
        EXPECT_EQ(read, c.read) << c.path;
    }
    // Unnamed declarations go under the file's path, which no element's
    // name matches, so they are made only by an immediate read
    EXPECT_TRUE(resources->compositors.exists("odd.xml"));
    EXPECT_EQ(resources->compositors.get("odd.xml"), nullptr);
    EXPECT_EQ(resources->materials.get("odd.xml"), nullptr);

    // A path the file system does not know is read from the disk
    const std::string disk = dir.at("odd.xml");
    // The same file now goes by its full disk path, so its unnamed declarations are entered under
    // that path, apart from those under "odd.xml". The immediate read makes the compositor here,
    // where the lazy one above left nothing to get.
    const std::string out = captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile(disk.c_str(), true)); });
    EXPECT_NE(out.find("Warning: Unnamed compositor in " + disk + "\n"), std::string::npos) << out;
    EXPECT_NE(resources->compositors.get(disk.c_str()), nullptr);
}

// Declared names hold no object until first asked for; the declaring file
// is then read again, so what it holds at that time is what is made.
// A folder named as a file in the data folder is no file to read: every
// reader says so, by its name.
TEST_F(ResourceFileGL, AFolderInPlaceOfAFileIsReportedByItsName) {
    for (const char* folder : {"compositor.xml", "stone.png", "wall.mat", "crate.bm", "flat.glsl"})
        ASSERT_EQ(mkdir(dir.at(folder).c_str(), 0755), 0) << folder;
    // These two are proper files that reach a folder indirectly, one through its texture and the
    // other through its shader.
    dir.write("textured.mat", "<material><texture name='diffuseMap' file='stone.png'/></material>");
    dir.write("shaded.mat", "<material><shader file='flat.glsl'/></material>");
    mount();
    struct Case {
        const char* what;
        std::function<bool()> reads;
        const char* message;
    } cases[] = {
        {"resource file", [&] { return resources->loadResourceFile("compositor.xml", true); },
         "Error: Failed to load resource file: compositor.xml\n"},
        {"material", [&] { return resources->materials.get("wall.mat") != nullptr; },
         "MaterialLoader: Cannot read wall.mat: it is not a regular file\n"},
        {"model", [&] { return resources->models.get("crate.bm") != nullptr; },
         "ModelLoader: Cannot read crate.bm: it is not a regular file\n"},
        {"texture of a material",
         [&] {
             Material* m = resources->materials.get("textured.mat");
             // Counts as failed whether the material itself is missing or only its texture.
             return m && m->getPass(0)->getTexture("diffuseMap");
         },
         "Error: Texture 'stone.png' not found\n"},
        {"shader of a material",
         [&] {
             Material* m = resources->materials.get("shaded.mat");
             return m && m->getPass(0)->isCompiled();
         },
         "Error: Shader file not found: flat.glsl\n"},
    };
    for (const Case& c : cases) {
        // Starts as true, so the check below also proves that the case ran.
        bool read = true;
        const std::string out = captureOutput([&] { read = c.reads(); });
        EXPECT_FALSE(read) << c.what;
        // The message is searched for rather than compared whole, since a reader may print other
        // lines around it.
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << " printed:\n" << out;
    }
}

// "File not found" only for a file that is not there: one that is there
// but cannot be read as a file is named with what is wrong with it.
TEST_F(ResourceFileGL, ModelParticleAndMaterialFilesThatCannotBeReadSayWhy) {
    struct Laid {
        const char* stem;
        std::function<bool(const std::string& path)> make; // null: nothing there
        const char* why;                                   // null: not found
    };
    // Opening a pipe for reading normally blocks until something writes to it, so a reader that
    // opened first and checked later would hang here. The device link can be opened and reads as
    // empty, so only its file type gives it away. The loop link points at its own base name:
    // "loop.bm" leads to "loop.bm" in the same folder, and the system gives up with the error text
    // expected here.
    const Laid layouts[] = {
        {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, "it is not a regular file"},
        {"pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "it is not a regular file"},
        {"device", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
         "it is not a regular file"},
        {"loop", [](const std::string& p) { return symlink(p.substr(p.rfind('/') + 1).c_str(), p.c_str()) == 0; },
         "Too many levels of symbolic links"},
        {"missing", nullptr, nullptr},
    };
    // The name opens the reader's messages and the extension completes the file name, so crossing
    // both tables gives fifteen names, from "folder.bm" to "missing.mat".
    struct Reader {
        const char* name;
        const char* extension;
        std::function<bool(Resources&, const char*)> reads;
    };
    const Reader readers[] = {
        {"ModelLoader", ".bm", [](Resources& r, const char* n) { return r.models.get(n) != nullptr; }},
        {"ParticleLoader", ".pt", [](Resources& r, const char* n) { return r.particles.get(n) != nullptr; }},
        {"MaterialLoader", ".mat", [](Resources& r, const char* n) { return r.materials.get(n) != nullptr; }},
    };
    for (const Laid& l : layouts) {
        for (const Reader& r : readers) {
            // An empty function tests false, and calling it would throw. The "missing" names are
            // simply never created.
            if (!l.make) continue;
            ASSERT_TRUE(l.make(dir.at(l.stem + std::string(r.extension)))) << l.stem << r.extension;
        }
    }
    mount();
    for (const Laid& l : layouts) {
        for (const Reader& r : readers) {
            const std::string name = l.stem + std::string(r.extension);
            // For "pipe" and ParticleLoader this gives "ParticleLoader: Cannot read pipe.pt: it is
            // not a regular file"; for "missing" the part after the reader's name is "File not
            // found missing.pt".
            const std::string expected = std::string(r.name) + ": " +
                                         (l.why ? "Cannot read " + name + ": " + l.why : "File not found " + name) +
                                         "\n";
            bool read = true;
            const std::string out = captureOutput([&] { read = r.reads(*resources, name.c_str()); });
            EXPECT_FALSE(read) << name;
            // The whole output is compared, so a second complaint about the same file would fail
            // too.
            EXPECT_EQ(out, expected) << "a " << l.stem << " read as " << name;
        }
    }
}

TEST_F(ResourceFileGL, LazyDeclarationsAreReadOnFirstUse) {
    dir.write("flat.glsl", flatGlsl);
    const char* text = R"(<resources>
  <material name="one"><variable name="x" type="float" value="%V"/></material>
  <material name="two"/>
  <compositor name="comp"><output name="out"/></compositor>
  <graph name="LDR"><link a="comp" b="out"/></graph>
</resources>)";
    // Fills in the one "%V" on a copy, so the same text can be written twice with different
    // values.
    auto withValue = [&](const char* v) {
        std::string s = text;
        s.replace(s.find("%V"), 2, v);
        return s;
    };
    dir.write("res.xml", withValue("1"));
    mount();
    EXPECT_EQ(captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("res.xml", false)); }), "");
    auto* one = resources->materials.getEntry("one");
    auto* two = resources->materials.getEntry("two");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->resource, nullptr);
    // The declaration alone counts as one; the get further down raises it to two.
    EXPECT_EQ(one->count, 1);
    EXPECT_EQ(one->loader, two->loader) << "one loader per file and kind";
    EXPECT_EQ(resources->compositors.getEntry("comp")->resource, nullptr);

    // Only the contents change, under a path that was already there when the folder was mounted.
    // Had the first read kept the value, x would be 1 below and not 7.
    dir.write("res.xml", withValue("7"));
    Material* m = resources->materials.get("one");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*m->getPass(0)->getVariables().getFloat("x"), 7.0f) << "the file is read at first use";
    EXPECT_EQ(one->count, 2);

    CompositorGraph* graph = resources->graphs.get("LDR");
    ASSERT_NE(graph, nullptr);
    // The single link gives two entries, and the size is asserted before index 1 is used.
    ASSERT_EQ(graph->size(), 2u);
    EXPECT_EQ(graph->getCompositor(1), resources->compositors.get("comp")) << "the graph loaded its compositor";
}

// Includes: beside the including file first, read at once; then by the bare
// name with the caller's own flag; a file including itself stops.
TEST_F(ResourceFileGL, IncludesAreFoundBesideTheFileThenByName) {
    mkdir(dir.at("x").c_str(), 0755);
    // The three includes take different ways: b.xml lies beside this file, c.xml only in the data
    // folder's root, and d.xml nowhere.
    dir.write("x/a.xml", R"(<r><include file="b.xml"/><include file="c.xml"/><include file="d.xml"/></r>)");
    dir.write("x/b.xml", R"(<r><material name="near"/></r>)");
    dir.write("c.xml", R"(<r><material name="far"/></r>)");
    dir.write("self.xml", R"(<r><include file="self.xml"/><material name="once"/></r>)");
    mount();
    const std::string out = captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("x/a.xml", false)); });
    // The first line is the try beside the file for c.xml, which then succeeds by its bare name.
    // For d.xml both tries fail and a closing line gives up on it. The outer read still returns
    // true.
    EXPECT_EQ(out, "Error: Failed to load resource file: x/c.xml\n"
                   "Error: Failed to load resource file: x/d.xml\n"
                   "Error: Failed to load resource file: d.xml\n"
                   "Failed to load resource file d.xml\n");
    ASSERT_NE(resources->materials.getEntry("near"), nullptr);
    EXPECT_NE(resources->materials.getEntry("near")->resource, nullptr) << "beside the file: read at once";
    ASSERT_NE(resources->materials.getEntry("far"), nullptr);
    EXPECT_EQ(resources->materials.getEntry("far")->resource, nullptr) << "by bare name: the caller's flag";

    // The nested read of the same file is refused and reported, then the outer read carries on to
    // the material after the include, so "once" is still made.
    EXPECT_EQ(captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("self.xml", true)); }),
              "Error: Failed to load resource file: self.xml\nFailed to load resource file self.xml\n");
    EXPECT_NE(resources->materials.get("once"), nullptr);
}

// A shared block declared twice gathers both sets of variables, and passes
// already using it are compiled again so the new variables get locations.
TEST_F(ResourceFileGL, SharedBlocksGrowAndRecompileTheirPasses) {
    dir.write("flat.glsl", flatGlsl);
    dir.write("first.xml", R"(<r>
  <shared name="sky"><variable name="a" type="vec4" value="1 0 0 1"/></shared>
  <material name="lit"><shader file="flat.glsl"/><shared name="sky"/></material>
</r>)");
    // Declares only b, without a value, under the name already in use. The comment node inside the
    // block has to be passed over.
    dir.write("second.xml", R"(<r><shared name="sky"><!-- b too --><variable name="b" type="vec4"/></shared></r>)");
    mount();
    EXPECT_EQ(captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("first.xml", true)); }), "");
    ShaderVars* sky = resources->shaderVars.get("sky");
    Material* lit = resources->materials.get("lit");
    ASSERT_TRUE(sky && lit);
    Pass* pass = lit->getPass(0);
    // The shared block is the second of the pass's two blocks, so index 1 is used from here on.
    ASSERT_EQ(pass->getBlockCount(), 2u);
    EXPECT_EQ(pass->getBlock(1).vars, sky);
    // Only a is declared so far, though the shader also has b.
    EXPECT_EQ(pass->getBlock(1).locations.size(), 1u);

    EXPECT_EQ(captureOutput([&] { EXPECT_TRUE(resources->loadResourceFile("second.xml", true)); }), "");
    // The second declaration extends the same object instead of replacing it, so the pointer held
    // by the pass stays good.
    EXPECT_EQ(resources->shaderVars.get("sky"), sky);
    EXPECT_NE(sky->getFloat("a"), nullptr);
    EXPECT_NE(sky->getFloat("b"), nullptr);
    ASSERT_EQ(pass->getBlock(1).locations.size(), 2u) << "the pass was compiled again";
    // OpenGL gives -1 for a name that is no active uniform, so the second entry must have been
    // looked up in the shader and found there.
    EXPECT_GE(pass->getBlock(1).locations[1], 0);
}

// An immediate read that fails leaves the name declared without an object;
// each later request reads the file again.
TEST_F(ResourceFileGL, FailedImmediateReadIsTriedAgain) {
    // No "parent" is declared, so making the child fails while its own declaration is sound.
    dir.write("r.xml", R"(<r><material name="child" extend="parent"/></r>)");
    mount();
    const char* fault = "Error: Failed to find base material 'parent' for material 'child'\n";
    EXPECT_NE(captureOutput([&] { resources->loadResourceFile("r.xml", true); }).find(fault), std::string::npos);
    ASSERT_NE(resources->materials.getEntry("child"), nullptr);
    EXPECT_EQ(resources->materials.getEntry("child")->count, 1);
    // The same fault printed a second time shows that the request went back to the file and did
    // not settle for the earlier failure.
    EXPECT_NE(captureOutput([&] { EXPECT_EQ(resources->materials.get("child"), nullptr); }).find(fault),
              std::string::npos);
    // Without the base the child can be made. The resource file is not loaded again here: the
    // loader left in the entry is enough for get to pick up the new text.
    dir.write("r.xml", R"(<r><material name="child"/></r>)");
    EXPECT_NE(resources->materials.get("child"), nullptr);
}
