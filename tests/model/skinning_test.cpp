/*
 * Loads a two-vertex, two-bone model from text, moves its second bone and checks where skinning
 * puts the vertices. One route calls skinMesh directly, which reads a source mesh through a bone
 * map and writes into a copy; the other is Model::updateSkinning, which keeps such a copy inside
 * the model as a mesh named "skinned". In both the order is the same: move the bone, update the
 * skeleton, then skin. The last test covers how bone maps are rebuilt when a model gets another
 * skeleton.
 */
#include "model_helpers.h"
#include "model/animationstate.h"
#include "model/model.h"
#include "model/skeleton.h"

#include <cstring>
#include <memory>
#include <string>

using namespace base;

namespace {

// Bone "root" at the origin and bone "tip" one unit up, baked; then the tip is
// moved by (0, 0, 5), so its skinning matrix is that translation.
const char* skinnedModel = "<model version='2'>"
                           "<mesh name='body' size='2'><vertices>1 0 0  0 2 0</vertices>"
                           "<polygons size='1'>0 1 1</polygons>"
                           "<skin size='2' weightspervertex='4'><group name='root'/><group name='tip'/>"
                           "<weights>0.75 0.25 0 0.5  1 0 0 0</weights><indices>0 1 0 1  1 0 0 0</indices></skin>"
                           "</mesh>"
                           "<skeleton><bone name='root'><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
                           "<bone name='tip'><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 1 0 1</matrix></bone></bone>"
                           "</skeleton></model>";

// The position set on bone 1, the tip, is an offset from its rest pose: a vertex bound fully to it
// goes from (0, 2, 0) to (0, 2, 5), and the bone's rest height of 1 does not enter the result.
std::unique_ptr<Model> posedModel() {
    std::unique_ptr<Model> model(loadModelData(skinnedModel));
    Skeleton* skeleton = model->getSkeleton();
    skeleton->getBone(1)->setPosition(vec3(0, 0, 5));
    skeleton->update();
    return model;
}

TEST(Skinning, WeightsEndAtTheFirstEmptyOne) {
    auto model = posedModel();
    Mesh* body = model->getMesh(0);
    MeshRef target(body->copyForSkinning());
    // The bone map turns a skin's group number into a bone number, so the weights can keep naming
    // groups whatever order the skeleton has its bones in.
    skinMesh(body, model->getSkeleton(), model->getBoneMap(0), target.get());
    // 0.75 of the rest position plus 0.25 moved by 5; the 0.5 after the zero
    // weight plays no part.
    EXPECT_EQ(*target->getVertex(0), vec3(1, 0, 1.25f));
    // Weight 1 on group 1 gives this vertex the whole move. The source must stay at rest, because
    // later updates start from it again, and the index buffer is shared since skinning changes no
    // triangles.
    EXPECT_EQ(*target->getVertex(1), vec3(0, 2, 5));
    EXPECT_EQ(*body->getVertex(0), vec3(1, 0, 0));
    EXPECT_EQ(target->getIndexBuffer(), body->getIndexBuffer());

    // Bone numbers outside the skeleton leave their group unmoved.
    const int badMap[] = {0, 7};
    // The same target is written a second time. Vertex 1 returns to its rest position, so results
    // replace what the target held and do not add to it.
    skinMesh(body, model->getSkeleton(), badMap, target.get());
    EXPECT_EQ(*target->getVertex(1), vec3(0, 2, 0));
}

// Records of one or three weights are 6 or 18 bytes long, so the second vertex's weights are not float-aligned
TEST(Skinning, OddWeightCountsPerVertex) {
    // Weights are not scaled up to a sum of 1: in the first case the second vertex has a single
    // weight of 0.5, so (0, 2, 5) becomes (0, 1, 2.5).
    struct Case {
        const char* skin;
        vec3 first, second;
    } cases[] = {
        {"<skin size='2' weightspervertex='1'><group name='root'/><group name='tip'/>"
         "<weights>1 0.5</weights><indices>1 1</indices></skin>",
         vec3(1, 0, 5), vec3(0, 1, 2.5f)},
        {"<skin size='2' weightspervertex='3'><group name='root'/><group name='tip'/>"
         "<weights>0.75 0.25 0  0.5 0.5 0</weights><indices>0 1 0  1 0 0</indices></skin>",
         vec3(1, 0, 1.25f), vec3(0, 2, 2.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        std::string text = skinnedModel;
        // The 7 is the length of "</skin>", so the whole element is swapped and the rest of the
        // model text stays as it was.
        const size_t from = text.find("<skin"), to = text.find("</skin>") + 7;
        text.replace(from, to - from, c.skin);
        std::unique_ptr<Model> model(loadModelData(text.c_str()));
        ASSERT_TRUE(model);
        model->getSkeleton()->getBone(1)->setPosition(vec3(0, 0, 5));
        model->getSkeleton()->update();
        Mesh* body = model->getMesh(0);
        MeshRef target(body->copyForSkinning());
        skinMesh(body, model->getSkeleton(), model->getBoneMap(0), target.get());
        EXPECT_EQ(*target->getVertex(0), c.first);
        EXPECT_EQ(*target->getVertex(1), c.second);
    }
}

TEST(Skinning, ModelSkinsIntoItsOwnCopy) {
    auto model = posedModel();
    model->updateSkinning(0); // no animation state: nothing to do
    EXPECT_EQ(model->getMeshCount(), 1);

    model->setAnimationState(new AnimationState(model->getSkeleton()));
    Mesh* other = makeMesh({vec3(7, 7, 7), vec3(8, 8, 8)}, {});
    // Added before the first real skinning, so it takes index 1 and the skinned copy lands at 2.
    // The copy must therefore be found by its name and not by assuming it follows its source.
    model->addMesh("other", other, nullptr);
    model->updateSkinning(0);
    ASSERT_EQ(model->getMeshCount(), 3);
    EXPECT_EQ(*other->getVertex(0), vec3(7, 7, 7)); // an unrelated mesh is left alone
    const int skinned = model->findMesh("skinned");
    ASSERT_EQ(skinned, 2);
    EXPECT_STREQ(model->getMaterial(skinned), "");
    EXPECT_EQ(*model->getMesh(skinned)->getVertex(0), vec3(1, 0, 1.25f));

    model->getSkeleton()->getBone(1)->setPosition(vec3(0, 0, 1));
    model->getSkeleton()->update();
    // A second update must refill the existing copy: the count stays at 3, and the tip's new
    // offset of 1 replaces the old 5 and is not added to it.
    model->updateSkinning(0);
    EXPECT_EQ(model->getMeshCount(), 3);
    EXPECT_EQ(*model->getMesh(skinned)->getVertex(1), vec3(0, 2, 1));
}

TEST(Skinning, ModelsWithNothingToSkinAreLeftAlone) {
    struct Case {
        const char* name;
        const char *from, *to; // text of the skinned model replaced
        int meshes;            // after an update
    };
    const Case cases[] = {
        {"first mesh without a skin", "<skin", "<noskin", 1},
        {"no skeleton", "<skeleton>", "<noskeleton>", 1},
        {"no positions", "<vertices>1 0 0  0 2 0</vertices>", "<normals>1 0 0  0 2 0</normals>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = skinnedModel;
        size_t at;
        while ((at = text.find(c.from)) != std::string::npos) text.replace(at, strlen(c.from), c.to);
        // The closing tag is derived by putting "</" before the text after the "<", so "<skin"
        // also gives "</skin". For the case that replaces a whole element this finds nothing,
        // which is fine because its closing tag was already part of the replacement.
        std::string closing = std::string("</") + (c.from + 1), closingTo = std::string("</") + (c.to + 1);
        while ((at = text.find(closing)) != std::string::npos) text.replace(at, closing.size(), closingTo);
        std::unique_ptr<Model> model;
        captureOutput([&] { model.reset(loadModelData(text.c_str())); });
        ASSERT_TRUE(model);
        model->setAnimationState(new AnimationState(model->getSkeleton()));
        model->updateSkinning(0);
        ASSERT_EQ(model->getMeshCount(), c.meshes);
        // Whatever was copied for skinning keeps the source's data.
        const HardwareVertexBuffer* source = model->getMesh(0)->getVertexBuffer();
        // The last mesh is the copy when there are two meshes. With one mesh it is the source
        // itself, and the comparison holds trivially.
        const HardwareVertexBuffer* shown = model->getMesh(c.meshes - 1)->getVertexBuffer();
        ASSERT_EQ(shown->getSize(), source->getSize());
        EXPECT_EQ(memcmp(shown->getData(), source->getData(), source->getSize()), 0);
    }
}

TEST(Skinning, MissingBonesAreReportedOnEverySkeleton) {
    Model model;
    Mesh* mesh = makeMesh({vec3()}, {});
    // Two groups with one weight per vertex; the vertex weights do not matter here, as the test
    // looks at the group names and the map.
    mesh->initSkin(2, 1);
    mesh->setSkinGroupName(0, "arm");
    mesh->setSkinGroupName(1, "wing");
    model.addMesh("m", mesh, nullptr);
    EXPECT_EQ(model.getBoneMap(0), nullptr);
    auto skeletonWith = [](const char* bone) {
        auto* s = new Skeleton();
        s->addBone(nullptr, "root");
        s->addBone(s->getBone(0), bone);
        s->bake();
        return s;
    };
    std::string output = captureOutput([&] { model.setSkeleton(skeletonWith("arm")); });
    EXPECT_EQ(output, "Error: No bone for skin wing\n");
    EXPECT_EQ(model.getBoneMap(0)[0], 1);
    // A group without a bone falls back to bone 0, the root, so the map holds a usable number for
    // it.
    EXPECT_EQ(model.getBoneMap(0)[1], 0);
    // A new skeleton rebuilds the whole map: "wing" now finds bone 1, and the group that matched
    // before is the one reported.
    output = captureOutput([&] { model.setSkeleton(skeletonWith("wing")); });
    EXPECT_EQ(output, "Error: No bone for skin arm\n");
    EXPECT_EQ(model.getBoneMap(0)[1], 1);
    // Meshes added after the skeleton get their map at once.
    Mesh* late = makeMesh({vec3()}, {});
    late->initSkin(1, 1);
    late->setSkinGroupName(0, "wing");
    model.addMesh("late", late, nullptr);
    EXPECT_EQ(model.getBoneMap(1)[0], 1);
}

} // namespace
