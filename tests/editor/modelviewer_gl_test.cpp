// The model viewer on the running editor: a preview of a model file drawn
// off-screen and shown in a window, its view list, its camera moved by real
// X events over the picture, and animations played on a pose of its own.
#include <gtest/gtest.h>
// The engine before the X11 headers of the fixture: they define COUNT and None.
#include "editor/modelviewer.h"
#include "gui/combobox.h"
#include "gui/imagewidget.h"
#include "model/animation.h"
#include "model/model.h"
#include "model/shapes.h"
#include "model/skeleton.h"
#include "scene/cameras.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/scene.h"

#include "gltest.h"
#include "editortest.h"
#include "farframes.h"
#include "layoutcheck.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Preview = editor::ModelViewer::Preview;

// The asset browser's preview window: a drop list over an image
const char* const previewWindow = "<gui>\n"
                                  "<widget name=\"filepreview\" template=\"window\" rect=\"40 40 300 300\"\n"
                                  "        layout=\"VerticalLayout\" visible=\"0\">\n"
                                  "  <widget name=\"previewoption\" template=\"droplist\" rect=\"0 0 200 20\"/>\n"
                                  "  <widget name=\"previewscene\" template=\"image\" rect=\"0 0 256 256\"/>\n"
                                  "</widget>\n"
                                  "</gui>\n";

struct ModelSpec {
    std::vector<const char*> meshes;
    bool layout = false;
    bool animations = false;
    float size = 1;
};

class ModelViewerGL : public editortest::ToolFixture<editor::ModelViewer> {
protected:
    void SetUp() override {
        editortest::ToolFixture<editor::ModelViewer>::SetUp();
        if (HasFatalFailure()) return;
        OutputCapture quiet;
        ASSERT_NE(gui()->parse(previewWindow, nullptr, 31), nullptr);
    }

    // Meshes are boxes of the given size; the skeleton is a root bone with a
    // tip one unit up, which "wave" turns a quarter round over 10 frames and
    // "still" holds for one frame
    base::Model* makeModel(const char* name, const ModelSpec& spec) {
        base::Model* model = new base::Model();
        for (const char* mesh : spec.meshes) model->addMesh(mesh, base::createBox(vec3(spec.size)));
        if (spec.layout) {
            auto* root = new base::Model::LayoutNode();
            for (size_t i = 0; i < spec.meshes.size(); ++i) {
                auto* node = new base::Model::LayoutNode();
                node->kind = base::Model::LayoutNode::MESH;
                node->value = strdup(spec.meshes[i]);
                node->position = vec3(2.f * (float)i, 0, 0);
                root->addChild(node);
            }
            model->setLayout(root);
        }
        if (spec.animations) {
            auto* skeleton = new base::Skeleton();
            base::Bone* root = skeleton->addBone(nullptr, "root", nullptr, 1.f);
            const float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
            skeleton->addBone(root, "tip", up, 0.5f);
            skeleton->bake();
            skeleton->update();
            model->setSkeleton(skeleton);
            auto* wave = new base::Animation();
            wave->setName("wave");
            wave->setRate(10);
            int keys = wave->addKeySet("root");
            wave->setRotationKey(keys, 0, Quaternion());
            wave->setRotationKey(keys, 10, Quaternion(vec3(0, 0, 1), 1.5f));
            model->addAnimation(wave);
            auto* still = new base::Animation();
            still->setName("still");
            still->setRate(10);
            keys = still->addKeySet("tip");
            still->setRotationKey(keys, 1, Quaternion(vec3(1, 0, 0), 0.5f));
            model->addAnimation(still);
        }
        resources->models.add(name, model, nullptr, 0);
        return model;
    }

    gui::Widget* open(const editor::Asset& asset) { return adopt(tool->openAsset(asset)); }
    // A model made in code, under a name with a file of its own
    gui::Widget* open(const char* name) {
        editor::Asset asset;
        asset.type = editor::Model;
        asset.name = name;
        asset.file = base::FileSystem::File(resources->getFileSystem(), name, 0, 0);
        return open(asset);
    }
    Preview* preview(gui::Widget* window) { return tool->findPreview(window); }
    static gui::Combobox* list(gui::Widget* window) { return gui::Widget::cast<gui::Combobox>(window->getWidget(0u)); }
    static std::vector<std::string> items(gui::Widget* window) {
        std::vector<std::string> out;
        gui::Combobox* l = list(window);
        for (unsigned i = 0; l && i < l->getItemCount(); ++i) out.push_back(l->getItem(i).getText(0));
        return out;
    }
    static base::SceneNode* child(Preview* p, const char* name) { return p->scene->getRoot()->findChild(name); }

    // The preview's picture as RGBA bytes
    static std::vector<unsigned char> picture(Preview* p) {
        std::vector<unsigned char> pixels(512 * 512 * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, p->target->getObject());
        glReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return pixels;
    }
    // Pixels unlike the corner's (the background)
    static int covered(const std::vector<unsigned char>& pixels) {
        int n = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            n += std::abs(pixels[i] - pixels[0]) + std::abs(pixels[i + 1] - pixels[1]) > 30;
        return n;
    }
    static int differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4) n += std::abs(a[i] - b[i]) > 30;
        return n;
    }

    // A drag with a button of choice, by an offset
    void drag(int n, Point from, Point by) { GameWindowTest::drag(from, from + by, 4, n); }
};

TEST_F(ModelViewerGL, TreeShowsAtOnceAndTheMouseMovesTheCamera) {
    editor::Asset asset;
    asset.type = editor::Model;
    asset.file = resources->getFileSystem()->find("tree.bm");
    ASSERT_TRUE(asset.file.isValid());
    gui::Widget* window = open(asset);
    ASSERT_NE(window, nullptr);
    Preview* p = preview(window);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(window->getName(), "tree.bm");
    EXPECT_EQ(window->getClientRect().size(), Point(512, 512));
    EXPECT_FALSE(list(window)->isVisible()) << "one mesh and no animations: nothing to choose";
    EXPECT_EQ(p->renders, 1);
    std::vector<unsigned char> before = picture(p);
    EXPECT_GT(covered(before), 512 * 512 / 50) << "the tree fills part of the picture";

    place(window, 40, 40);
    step();
    gui::Widget* image = window->getWidget(1u);
    const Rect r = image->getAbsoluteRect();
    const Point centre(r.x + r.width / 2, r.y + r.height / 2);
    base::OrbitCamera* camera = p->camera.get();

    // Right: orbit about the target at the same distance
    const vec3 target = camera->getTarget(), position = camera->getPosition();
    const float distance = vec3::distance(position, target);
    drag(3, centre, Point(60, 0));
    EXPECT_GT(vec3::distance(camera->getPosition(), position), 0.05f * distance);
    EXPECT_NEAR(vec3::distance(camera->getPosition(), camera->getTarget()), distance, 0.01f * distance);
    EXPECT_EQ(camera->getTarget(), target);
    std::vector<unsigned char> orbited = picture(p);
    EXPECT_GT(differing(before, orbited), 500) << "the picture follows the camera";

    // Left: pan, the target moving with the camera
    drag(1, centre, Point(-40, 20));
    EXPECT_GT(vec3::distance(camera->getTarget(), target), 0.01f * distance);
    EXPECT_NEAR(vec3::distance(camera->getPosition(), camera->getTarget()), distance, 0.01f * distance);

    // The wheel zooms in
    const float panned = vec3::distance(camera->getPosition(), camera->getTarget());
    moveTo(centre.x, centre.y);
    step();
    button(4, true);
    button(4, false);
    EXPECT_LT(vec3::distance(camera->getPosition(), camera->getTarget()), 0.95f * panned);

    // Middle: zoom; a long drag down stops short of the target
    const float wheeled = vec3::distance(camera->getPosition(), camera->getTarget());
    drag(2, centre, Point(0, -60));
    const float zoomed = vec3::distance(camera->getPosition(), camera->getTarget());
    EXPECT_NEAR(zoomed, wheeled * powf(1.06f, 4), 0.01f * wheeled) << "0.4% of the distance per pixel up";
    moveTo(centre.x, r.y + 5);
    step();
    button(2, true);
    moveTo(centre.x, r.y + 305); // the image keeps the pointer while a button is held
    step();
    button(2, false);
    const float close = vec3::distance(camera->getPosition(), camera->getTarget());
    EXPECT_GT(close, 0.f);
    EXPECT_LT(close, zoomed);
    EXPECT_LT((camera->getTarget() - camera->getPosition()).dot(camera->getZAxis()), 0.f)
        << "the target stays in front of the camera";

    // Both buttons at once do nothing
    const int renders = p->renders;
    moveTo(centre.x, centre.y);
    step();
    button(1, true);
    button(3, true);
    for (int i = 1; i <= 3; ++i) {
        moveTo(centre.x + 10 * i, centre.y + 10 * i);
        step();
    }
    button(3, false);
    button(1, false);
    EXPECT_EQ(p->renders, renders);
}

TEST_F(ModelViewerGL, TheViewListOffersWholeModelMeshesAndAnimations) {
    struct Case {
        const char* name;
        ModelSpec spec;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"one.bm", {{"body"}}, {}},
        {"animated.bm", {{"body"}, false, true}, {"Mesh", "wave", "still"}},
        {"parts.bm", {{"a", "b", "a"}}, {"Combined", "a", "b"}},
        {"laid.bm", {{"a", "b"}, true}, {"Layout", "a", "b"}},
        {"empty.bm", {{}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeModel(c.name, c.spec);
        gui::Widget* window = open(c.name);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(items(window), c.items);
        EXPECT_EQ(list(window)->isVisible(), !c.items.empty());
        Preview* p = preview(window);
        EXPECT_EQ(child(p, "animation") != nullptr, c.spec.animations) << "bones only with animations";
        EXPECT_EQ(child(p, "layout") != nullptr, c.spec.layout);
        EXPECT_GE(p->renders, 1);
    }
    // The whole laid-out model shows its layout; a mesh item shows that mesh alone
    gui::Widget* laid = open("laid.bm");
    Preview* p = preview(laid);
    EXPECT_FALSE(child(p, "meshes")->isVisible());
    EXPECT_TRUE(child(p, "layout")->isVisible());
    list(laid)->selectItem(2, true);
    EXPECT_TRUE(child(p, "meshes")->isVisible());
    EXPECT_FALSE(child(p, "layout")->isVisible());
    EXPECT_FALSE(child(p, "meshes")->getDrawable(0)->isVisible());
    EXPECT_TRUE(child(p, "meshes")->getDrawable(1)->isVisible());
    // Mesh nodes away from the origin get a node of their own
    EXPECT_EQ(child(p, "layout")->getDrawableCount(), 1u);
    EXPECT_EQ(child(p, "layout")->getChildCount(), 1u);

    // Not a model file, or no model behind it
    editor::Asset png;
    png.file = resources->getFileSystem()->find("particle.png");
    EXPECT_EQ(open(png), nullptr);
    OutputCapture quiet;
    EXPECT_EQ(open("nothing.bm"), nullptr);
}

TEST_F(ModelViewerGL, FramingSetsTheClipRangeByTheModelsSize) {
    struct Case {
        float size;
        float near, far;
    };
    // A box of side s gets its clip range by 0.6 x s x sqrt(3), and is seen
    // from where its bounding sphere (radius s x sqrt(3) / 2) fits a 90 degree view
    const Case cases[] = {{1.9f, 0.01f, 10}, {2.f, 0.1f, 100}, {47, 0.1f, 100}, {49, 1, 1000}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "box" + std::to_string(n++) + ".bm";
        ModelSpec spec{{"box"}};
        spec.size = c.size;
        makeModel(name.c_str(), spec);
        Preview* p = preview(open(name.c_str()));
        ASSERT_NE(p, nullptr);
        const float r = 0.6f * c.size * sqrtf(3);
        SCOPED_TRACE(testing::Message() << "radius " << r);
        const float d = 0.5f * c.size * sqrtf(3) / sinf(float(PI) / 4);
        EXPECT_NEAR(vec3::distance(p->camera->getPosition(), p->camera->getTarget()), d, 1e-3f * d);
        EXPECT_FLOAT_EQ(p->camera->getNear(), c.near);
        EXPECT_FLOAT_EQ(p->camera->getFar(), c.far);
    }
}

TEST_F(ModelViewerGL, AnimationsPlayOnThePreviewsOwnPose) {
    base::Model* model = makeModel("rig.bm", {{"body"}, false, true});
    const Matrix tipBefore = model->getSkeleton()->getBone(1)->getAbsoluteTransform();
    gui::Widget* window = open("rig.bm");
    ASSERT_NE(window, nullptr);
    Preview* p = preview(window);
    ASSERT_EQ(items(window), (std::vector<std::string>{"Mesh", "wave", "still"}));
    EXPECT_TRUE(child(p, "meshes")->isVisible());
    EXPECT_FALSE(child(p, "animation")->isVisible());
    EXPECT_EQ(p->animation, nullptr);

    list(window)->selectItem(1, true);
    EXPECT_FALSE(child(p, "meshes")->isVisible());
    EXPECT_TRUE(child(p, "animation")->isVisible());
    EXPECT_EQ(p->animation, model->getAnimation(0));
    EXPECT_EQ(p->frame, 0.f);
    // Framed on the bones, which reach from the origin to the tip's end
    EXPECT_GT(p->camera->getTarget().y, 0.3f);
    const std::vector<unsigned char> first = picture(p);
    EXPECT_GT(covered(first), 100);

    place(window, 40, 40);
    const int renders = p->renders;
    for (int i = 0; i < 3; ++i) tool->update();
    EXPECT_NEAR(p->frame, 0.5f, 1e-5f) << "1/6 of a frame per update at 10 frames a second";
    EXPECT_EQ(p->renders, renders + 3);
    for (int i = 0; i < 27; ++i) tool->update();
    EXPECT_NEAR(p->frame, 5.f, 1e-4f);
    EXPECT_GT(differing(first, picture(p)), 100) << "the bones moved";
    // The model's own skeleton stays as it was for everyone else
    const Matrix& tipAfter = model->getSkeleton()->getBone(1)->getAbsoluteTransform();
    EXPECT_EQ(memcmp(tipBefore.m, tipAfter.m, sizeof tipBefore.m), 0);
    // The bone mesh is stretched to the bone's length: the tip's is 0.5
    const Matrix& tipBone = p->boneMatrices[1];
    EXPECT_NEAR(vec3(tipBone.m + 8).length(), 0.5f, 1e-4f);

    for (int i = 0; i < 31; ++i) tool->update();
    EXPECT_NEAR(p->frame, 0.1667f, 1e-3f) << "past the last frame it wraps once";

    // A hidden window stops; an animation of one frame never advances
    window->setVisible(false);
    tool->update();
    EXPECT_NEAR(p->frame, 0.1667f, 1e-3f);
    window->setVisible(true);
    list(window)->selectItem(2, true);
    const int still = p->renders;
    tool->update();
    EXPECT_EQ(p->frame, 0.f);
    EXPECT_EQ(p->renders, still);
}

TEST_F(ModelViewerGL, ResizingTheWindowSetsTheCameraAspect) {
    makeModel("resized.bm", {{"body"}});
    gui::Widget* window = open("resized.bm");
    ASSERT_NE(window, nullptr);
    Preview* p = preview(window);
    place(window, 20, 50);
    step();
    gui::Widget* handle = window->findTemplateWidget("_sizebr");
    ASSERT_NE(handle, nullptr);
    const Rect r = handle->getAbsoluteRect();
    const Point grip(r.x + r.width / 2, r.y + r.height / 2);
    const int renders = p->renders;
    drag(1, grip, Point(-200, 0));
    const Point size = window->getSize();
    EXPECT_LT(size.x, size.y);
    EXPECT_NEAR(p->camera->getAspect(), (float)size.x / (float)size.y, 1e-4f);
    EXPECT_GT(p->renders, renders);
}

TEST_F(ModelViewerGL, ALongMeshStaysInsideAnOpaquePicture) {
    struct Case {
        const char* name;
        vec3 size;
    };
    const Case cases[] = {{"rodx.bm", vec3(8, 0.5f, 0.5f)},
                          {"rody.bm", vec3(0.5f, 8, 0.5f)},
                          {"rodz.bm", vec3(0.5f, 0.5f, 8)},
                          {"slab.bm", vec3(6, 0.2f, 6)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* model = new base::Model();
        model->addMesh("rod", base::createBox(c.size));
        resources->models.add(c.name, model, nullptr, 0);
        gui::Widget* window = open(c.name);
        ASSERT_NE(window, nullptr);
        const std::vector<unsigned char> pixels = picture(preview(window));
        EXPECT_GT(covered(pixels), 512 * 512 / 100) << "the mesh shows";
        // Nothing of it touches the picture's edge
        int edge = 0;
        for (int i = 0; i < 512; ++i)
            for (const int at : {i, 511 * 512 + i, i * 512, i * 512 + 511}) {
                const unsigned char* p = &pixels[(size_t)at * 4];
                edge += std::abs(p[0] - pixels[0]) + std::abs(p[1] - pixels[1]) > 30;
            }
        EXPECT_EQ(edge, 0) << "pixels of the mesh on the picture's edge";
        // The background covers what lies behind the window
        for (size_t i = 3; i < pixels.size(); i += 4 * 997) ASSERT_EQ(pixels[i], 255) << "alpha at " << i / 4;
    }

    // On screen, over a red frame, the picture's corner shows the preview's background
    gui::Widget* window = open("rodx.bm");
    place(window, 40, 40);
    step();
    EXPECT_TRUE(layoutcheck::readable(window));
    const Rect r = window->getWidget(1u)->getAbsoluteRect();
    base::FrameBuffer::screen->bind();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    state.drawComponents();
    base::FrameBuffer::screen->bind();
    const gltest::Pixel corner = gltest::readPixel(r.x + 4, H - 1 - (r.y + 4));
    const std::vector<unsigned char> pixels = picture(preview(window));
    EXPECT_NEAR(corner.r, pixels[0], 3) << "the game's red shows through";
    EXPECT_NEAR(corner.g, pixels[1], 3);
    EXPECT_NEAR(corner.b, pixels[2], 3);
}

} // namespace

// A model file whose keys stand at the two ends of the int range, opened from
// the asset browser and played: the step between them is more than INT_MAX
// frames (counted in an int it overflowed, and the pose went wild)
TEST_F(ModelViewerGL, KeysAtTheEndsOfTheIntRangePlayBetweenThem) {
    base::Model* model = nullptr;
    {
        OutputCapture quiet;
        model = base::loadModelData(KEYS_AT_THE_ENDS_OF_THE_INT_RANGE);
    }
    ASSERT_NE(model, nullptr);
    resources->models.add("far.bm", model, nullptr, 0);
    gui::Widget* window = open("far.bm");
    ASSERT_NE(window, nullptr);
    Preview* p = preview(window);
    ASSERT_EQ(items(window), (std::vector<std::string>{"far"}));
    list(window)->selectItem(0, true);
    ASSERT_EQ(p->animation, model->getAnimation(0));
    place(window, 40, 40);
    for (int i = 0; i < 3; ++i) tool->update();
    // Halfway between the keys: a turn of 0.75 about z, half the last key's 1.5
    const Matrix& root = p->boneMatrices[0];
    EXPECT_NEAR(root.m[0], cosf(0.75f), 1e-3f);
    EXPECT_NEAR(root.m[1], sinf(0.75f), 1e-3f);
}
