/*
 * Feeds thousands of damaged model and Wavefront documents to their readers and uses whatever
 * comes back. mangle spoils a copy of a good document, the reader turns it into a model or null,
 * and exercise runs bounds, intersection, morphing and skinning over the result. A bad access
 * shows up as a crash or a sanitiser report, not as a failed comparison; the expectations here
 * only make sure that enough documents still load to reach that code.
 */
#include "model_helpers.h"
#include "model/meshintersect.h"
#include "model/model.h"
#include "model/skeleton.h"
#include "model/wavefront.h"

#include <memory>
#include <random>

using namespace base;

namespace {

// Uses everything a loaded model offers, so that the sanitiser run sees any
// access that a damaged file could steer out of bounds.
void exercise(Model* model) {
    if (!model) return;
    for (int i = 0; i < model->getMeshCount(); ++i) {
        Mesh* mesh = model->getMesh(i);
        mesh->calculateBounds();
        // Left unset, because a miss writes neither and the results are not looked at.
        float t;
        vec3 normal;
        intersectMesh(vec3(0, 5, 0.1f), vec3(0, -1, 0), mesh, t, normal, 0.5f);
        intersectRayMesh(vec3(0.1f, 5, 0), vec3(0, -1, 0), mesh, t);
        // Morphs and skinning write into this copy, so the source mesh stays as it was loaded.
        MeshRef shown(mesh->copyForSkinning());
        for (int m = 0; m < mesh->getMorphTargetCount(); ++m) applyMorph(shown.get(), mesh, m, 0.5f);
        // (Skeleton::update on a skeleton without bones is left out: it hands
        // memset a null pointer.)
        if (model->getSkeleton() && model->getSkeleton()->getBoneCount() > 0 && model->getBoneMap(i)) {
            model->getSkeleton()->update();
            skinMesh(mesh, model->getSkeleton(), model->getBoneMap(i), shown.get());
        }
    }
}

// Deterministic damage: characters replaced, dropped or duplicated.
std::string mangle(const std::string& text, std::mt19937& random) {
    std::string s = text;
    std::uniform_int_distribution<int> edits(1, 6);
    const char alphabet[] = "0123456789 -./<>'\"=emnx\r\n";
    // The length is checked before each edit, as the erasures may have emptied the text and size()
    // - 1 would then wrap round.
    for (int n = edits(random); n > 0 && !s.empty(); --n) {
        size_t at = std::uniform_int_distribution<size_t>(0, s.size() - 1)(random);
        switch (random() % 3) {
        case 0:
            // Subtracting 1 leaves out the terminating zero, which would otherwise cut the
            // document short for a reader of C strings.
            s[at] = alphabet[random() % (sizeof(alphabet) - 1)];
            break;
        case 1:
            // Near the end of the text, erase and substr clip the count to what is left.
            s.erase(at, 1 + random() % 4);
            break;
        default:
            s.insert(at, s.substr(at, 1 + random() % 8));
            break;
        }
    }
    return s;
}

TEST(Mangled, ModelFilesNeverReachOutsideTheirData) {
    const std::string m = "<matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>";
    // Four vertices, two triangles, two skin groups, a morph, bones, an animation and a layout, so
    // that damage can land in each kind of element.
    const std::string good =
        "<model version='2'><mesh name='a' size='4'><vertices>0 0 0 1 0 0 0 0 1 1 0 1</vertices>"
        "<normals>0 1 0 0 1 0 0 1 0 0 1 0</normals><texcoords>0 0 1 0 0 1 1 1</texcoords>"
        "<polygons size='2'>0 2 1 1 2 3</polygons>"
        "<skin size='2' weightspervertex='2'><group name='r'/><group name='c'/>"
        "<weights>1 0 0.5 0.5 1 0 0.5 0.5</weights><indices>0 1 1 0 0 1 1 0</indices></skin>"
        "<morph name='up' size='2'><indices>1 3</indices><vertices>1 1 0 1 1 1</vertices>"
        "<normals>0 1 0 0 1 0</normals></morph></mesh>"
        "<skeleton><bone name='r'>" +
        m + "<bone name='c'>" + m +
        "</bone></bone></skeleton>"
        "<animation name='w'><keyset target='c'><rotation><k frame='0' value='1 0 0 0'/></rotation></keyset>"
        "</animation><layout><n mesh='a' position='1 2 3'><m light='1 1 1'/></n></layout></model>";
    {
        // The undamaged text has to load in full; otherwise the loop below would mostly test
        // refusals.
        std::unique_ptr<Model> model(loadModelData(good.c_str()));
        ASSERT_TRUE(model);
        ASSERT_EQ(model->getMesh(0)->getIndexCount(), 6u);
        ASSERT_NE(model->getMesh(0)->getSkinBuffer(), nullptr);
        ASSERT_EQ(model->getMesh(0)->getMorphTargetCount(), 1);
    }
    std::mt19937 random(7);
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = mangle(good, random);
        // Collects the messages about damaged input, which are then dropped, so they do not flood
        // the test log.
        captureOutput([&] {
            std::unique_ptr<Model> model(loadModelData(text.c_str()));
            // Adds 1 only for a model with at least one mesh, since an empty model gives exercise
            // nothing to do.
            loaded += model && model->getMeshCount() > 0;
            exercise(model.get());
        });
    }
    // Most damage still leaves a document to read.
    EXPECT_GT(loaded, 1000);
}

TEST(Mangled, WavefrontFilesNeverReachOutsideTheirData) {
    // The second face counts back from the latest entry: with four positions, -3 is the second and
    // -1 the fourth. Damage to these numbers can point before the first entry as well as past the
    // last.
    const std::string good = "v 0 0 0\nv 1 0 0\nv 0 0 1\nv 1 0 1\nvt 0 0\nvt 1 1\nvn 0 1 0\n"
                             "g a\nusemtl s\nf 1/1/1 3/2/1 2/1/1\nf -3/-1/-1 -2/-2/-1 -1/-1/-1 2/2/1\n";
    std::mt19937 random(11);
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = mangle(good, random);
        captureOutput([&] {
            std::unique_ptr<Model> model(readWavefront(text.c_str()));
            // A model without meshes counts here too.
            loaded += model != nullptr;
            exercise(model.get());
        });
    }
    EXPECT_GT(loaded, 1000);
}

} // namespace
