// The material editor on the running editor: its windows list a material's
// passes, textures, variables and shared blocks, its state controls change
// the live pass (and so the picture) through real X events, drops only change
// texts, and new materials get names nothing else holds.
#include <gtest/gtest.h>
// The engine before the X11 headers of the fixture: they define COUNT and None.
#include "editor/assetbrowser.h"
#include "editor/materialeditor.h"
#include "gui/button.h"
#include "gui/combobox.h"
#include "gui/label.h"
#include "gui/panes.h"
#include "gui/spinbox.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "model/shapes.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/compositorchain.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "resources/resourcemanager.h"
#include "scene/texture.h"

#include "gltest.h"
#include "editortest.h"
#include "layoutcheck.h"
#include "output.h"
#include "screen.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const flatVertex = "#version 330\n"
                               "in vec3 vertex;\n"
                               "uniform mat4 transform;\n"
                               "void main() { gl_Position = transform * vec4(vertex, 1.0); }\n";
const char* const flatFragment = "#version 330\n"
                                 "out vec4 buf0;\n"
                                 "void main() { buf0 = vec4(1.0); }\n";

// Frees a shader made from text together with its parts
struct TextShaderLoader : base::ResourceLoader<base::Shader> {
    base::Shader* load(const char*, base::ResourceManager<base::Shader>*) override { return nullptr; }
    void free(base::Shader* shader) override { base::ShaderAndPartsDeleter()(shader); }
};

using Rows = std::vector<std::pair<std::string, std::string>>;

class MaterialEditorGL : public editortest::ToolFixture<editor::MaterialEditor> {
protected:
    void SetUp() override {
        editortest::ToolFixture<editor::MaterialEditor>::SetUp();
        if (HasFatalFailure()) return;
        shader = base::Shader::create(flatVertex, flatFragment);
        ASSERT_TRUE(shader && shader->isLinked());
        resources->shaders.add("flat.glsl", shader, new TextShaderLoader(), 0);
    }

    base::Texture* texture(const char* name) {
        unsigned char pixel[4] = {255, 255, 255, 255};
        base::Texture* t = new base::Texture(1, 1, 4, pixel, false);
        resources->textures.add(name, t, nullptr, 0);
        return t;
    }

    // Two passes: "front" with every kind of row and a state off the
    // defaults, "back" with the defaults and nothing else
    base::Material* makeMaterial(const char* name) {
        base::Material* m = new base::Material();
        base::Pass* front = m->addPass("front");
        front->setShader(shader);
        base::ShaderVars& v = front->getVariables();
        v.setAuto("transform", base::AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
        v.setInt("count", 3);
        const int pair[2] = {4, -5};
        v.setInts("pair", 2, 1, pair);
        v.setFloat("scale", 1.5f);
        v.setVec3("tint", 0.5f, 1, 2);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        v.setMatrix("bones", identity);
        front->setTexture(0, "diffuseMap", texture("stone.png"));
        front->setTexture(1, nullptr, texture("spare.png"));
        constants = new base::ShaderVars();
        constants->setVec3("lightDirection", 0, 1, 0);
        resources->shaderVars.add("constants", constants, nullptr, 0);
        front->addShared(constants);
        front->state.cull = 2;
        front->state.depth = 3;
        front->state.depthWrite = false;
        front->state.colourMask = 13;
        front->state.wireframe = true;
        front->state.offset = 1.5f;
        base::Pass* back = m->addPass("back");
        back->setShader(shader);
        back->getVariables().setAuto("transform", base::AutoVariableSource::MODELVIEWPROJECTION_MATRIX);
        {
            OutputCapture quiet; // the flat shader uses none of the variables
            front->compile();
            back->compile();
        }
        resources->materials.add(name, m, nullptr, 0);
        return m;
    }

    gui::Widget* open(const char* name, int type = editor::Material) {
        editor::Asset asset;
        asset.type = type;
        asset.name = name;
        return adopt(tool->openAsset(asset));
    }

    // A material made by makeMaterial, open in a window placed at (10, 10)
    gui::Widget* openMade(const char* name) {
        makeMaterial(name);
        gui::Widget* window = open(name);
        if (!window) return nullptr;
        place(window, 10, 10);
        step();
        return window;
    }

    static Rows rows(gui::Widget* window, const char* list, const char* valuePart) {
        Rows out;
        gui::Widget* l = window->findWidget(list);
        if (!l) return out;
        for (int i = 0; i < l->getWidgetCount(); ++i) {
            gui::Widget* row = l->getWidget((unsigned)i);
            auto text = [row](const char* part) -> std::string {
                if (auto* box = row->getTemplateWidget<gui::Textbox>(part)) return box->getText();
                if (auto* box = row->getTemplateWidget<gui::Combobox>(part)) return box->getText();
                return "?";
            };
            out.push_back({text("name"), text(valuePart)});
        }
        return out;
    }
    static std::string info(gui::Widget* window, const char* list) {
        gui::Label* label = window->findWidget(list)->getTemplateWidget<gui::Label>("info");
        return label ? label->getCaption() : "?";
    }
    template<class T> static T* part(gui::Widget* window, const char* name) { return window->getWidget<T>(name); }

    // Room between the bottom of the window and the bottom of its lowest
    // control, the last child of the frame that holds the lists
    static int roomBelow(gui::Widget* window) {
        gui::Widget* data = window->findWidget("data");
        const gui::Widget* last = data->getWidget((unsigned)data->getWidgetCount() - 1);
        const Rect w = window->getAbsoluteRect(), c = last->getAbsoluteRect();
        return w.y + w.height - (c.y + c.height);
    }
    // That room as the layout gives it: the margin of the frame that holds
    // the lists, and the frame's gap to the window's edge
    int layoutRoom() const {
        const gui::Widget* t = tool->getTemplate();
        const gui::Widget* data = t->findWidget("data");
        const int margin = data->getWidget(0u)->getRect().y;
        return t->getAbsoluteRect().y + t->getSize().y - data->getAbsoluteRect().y - data->getSize().y + margin;
    }
    static std::string text(const Point& p) { return std::to_string(p.x) + "x" + std::to_string(p.y); }

    base::Shader* shader = nullptr;
    base::ShaderVars* constants = nullptr;
};

TEST_F(MaterialEditorGL, OpensAMaterialAndListsOnePassAtATime) {
    base::Material* material = makeMaterial("edit.mat");
    gui::Widget* window = open("edit.mat");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(gui::Widget::cast<gui::Window>(window), nullptr);
    EXPECT_STREQ(gui::Widget::cast<gui::Window>(window)->getCaption(), "edit.mat");
    auto* technique = part<gui::Combobox>(window, "technique");
    ASSERT_NE(technique, nullptr);
    ASSERT_EQ(technique->getItemCount(), 2u);
    EXPECT_STREQ(technique->getItem(0).getText(0), "front");
    EXPECT_STREQ(technique->getItem(1).getText(0), "back");

    // The first pass is shown at once
    EXPECT_STREQ(part<gui::Combobox>(window, "shader")->getText(), "flat.glsl");
    EXPECT_EQ(rows(window, "textures", "tex"), (Rows{{"diffuseMap", "stone.png"}, {"", "spare.png"}}));
    const Rows variables = rows(window, "variables", "value");
    const std::map<std::string, std::string> values(variables.begin(), variables.end());
    EXPECT_EQ(variables.size(), values.size());
    const std::map<std::string, std::string> expected = {
        {"transform", base::AutoVariableSource::getName(base::AutoVariableSource::MODELVIEWPROJECTION_MATRIX)},
        {"count", "3"},
        {"pair", "4 -5"},
        {"scale", "1.5"},
        {"tint", "0.5 1 2"}};
    EXPECT_EQ(values, expected) << "samplers and matrices get no row";
    EXPECT_EQ(rows(window, "shared", "tex"), (Rows{{"", "constants"}}));
    EXPECT_EQ(info(window, "textures"), "2 Items");
    EXPECT_EQ(info(window, "variables"), "5 Items");
    EXPECT_EQ(info(window, "shared"), "1 Item");

    // The controls show the pass's state
    EXPECT_EQ(part<gui::Combobox>(window, "cull")->getSelectedIndex(), 2);
    EXPECT_EQ(part<gui::Combobox>(window, "depthtest")->getSelectedIndex(), 3);
    struct Box {
        const char* name;
        bool checked;
    };
    for (const Box& b : {Box{"depthmask", false}, Box{"redmask", true}, Box{"greenmask", false}, Box{"bluemask", true},
                         Box{"alphamask", true}, Box{"wireframe", true}})
        EXPECT_EQ(part<gui::Checkbox>(window, b.name)->isChecked(), b.checked) << b.name;
    EXPECT_FLOAT_EQ(part<gui::SpinboxFloat>(window, "depthoffset")->getValue(), 1.5f);

    // Another technique replaces the rows; the controls now act on it alone
    technique->selectItem(1, true);
    EXPECT_EQ(rows(window, "textures", "tex"), Rows{});
    EXPECT_EQ(info(window, "textures"), "Empty");
    EXPECT_EQ(info(window, "shared"), "Empty");
    EXPECT_EQ(info(window, "variables"), "1 Item");
    EXPECT_EQ(part<gui::Combobox>(window, "cull")->getSelectedIndex(), 1);
    EXPECT_TRUE(part<gui::Checkbox>(window, "depthmask")->isChecked());
    base::Pass* front = material->getPass(0);
    base::Pass* back = material->getPass(1);
    const base::RenderStateFlags frontBefore = front->state;
    part<gui::Combobox>(window, "cull")->selectItem(0, true);
    part<gui::Combobox>(window, "depthtest")->selectItem(6, true);
    part<gui::SpinboxFloat>(window, "depthoffset")->setValue(-2, true);
    EXPECT_EQ(back->state.cull, 0);
    EXPECT_EQ(back->state.depth, 6);
    EXPECT_FLOAT_EQ(back->state.offset, -2);
    EXPECT_EQ(front->state, frontBefore);

    // An empty variable row offers the automatic variables by name
    gui::Widget* variablesList = window->findWidget("variables");
    gui::Button* add = variablesList->getTemplateWidget<gui::Button>("add");
    ASSERT_NE(add, nullptr);
    add->eventPressed(add);
    EXPECT_EQ(info(window, "variables"), "2 Items");
    gui::Widget* fresh = variablesList->getWidget(1u);
    auto* value = fresh->getTemplateWidget<gui::Combobox>("value");
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->getItemCount(), 20u);
    EXPECT_STREQ(value->getItem(0).getText(0), "time");
    EXPECT_STREQ(value->getItem(19).getText(0), base::AutoVariableSource::getName(19));
    // Its delete button takes the row away and leaves the pass alone
    gui::Button* del = fresh->getTemplateWidget<gui::Button>("del");
    del->eventPressed(del);
    EXPECT_EQ(info(window, "variables"), "1 Item");
    EXPECT_TRUE(back->getVariables().has("transform"));

    // Passes without names are told apart by their place in the list
    base::Material* twins = new base::Material();
    twins->addPass()->state.cull = 0;
    twins->addPass()->state.cull = 2;
    resources->materials.add("twins.mat", twins, nullptr, 0);
    gui::Widget* twinWindow = open("twins.mat");
    ASSERT_NE(twinWindow, nullptr);
    part<gui::Combobox>(twinWindow, "technique")->selectItem(1, true);
    EXPECT_EQ(part<gui::Combobox>(twinWindow, "cull")->getSelectedIndex(), 2);
    part<gui::Combobox>(twinWindow, "cull")->selectItem(1, true);
    EXPECT_EQ(twins->getPass(0)->state.cull, 0);
    EXPECT_EQ(twins->getPass(1)->state.cull, 1);
}

TEST_F(MaterialEditorGL, ColourBoxesEachChangeOnlyTheirOwnBitOfTheLivePass) {
    base::Material* material = makeMaterial("masks.mat");
    base::Pass* pass = material->getPass(1);
    gui::Widget* window = open("masks.mat");
    ASSERT_NE(window, nullptr);
    part<gui::Combobox>(window, "technique")->selectItem(1, true);
    place(window, 20, 20);
    step();
    struct Case {
        const char* box;
        int mask; // after the click
    };
    const Case cases[] = {{"bluemask", 11}, {"redmask", 10}, {"bluemask", 14}, {"alphamask", 6}};
    for (const Case& c : cases) {
        click(part<gui::Checkbox>(window, c.box));
        EXPECT_EQ(pass->state.colourMask, c.mask) << c.box;
    }
    EXPECT_TRUE(pass->state.depthWrite);
    click(part<gui::Checkbox>(window, "depthmask"));
    click(part<gui::Checkbox>(window, "wireframe"));
    EXPECT_FALSE(pass->state.depthWrite);
    EXPECT_TRUE(pass->state.wireframe);

    // A material freed behind the editor's back is no longer written to
    base::ResourceManager<base::Material>::Entry* entry = resources->materials.getEntry("masks.mat");
    ASSERT_NE(entry, nullptr);
    resources->materials.release(entry, true);
    click(part<gui::Checkbox>(window, "redmask"));
    part<gui::Combobox>(window, "cull")->selectItem(2, true);
    gui::Widget* shared = window->findWidget("shared");
    shared->getTemplateWidget<gui::Button>("add")->eventPressed(nullptr);
    gui::Button* del = shared->getWidget(0u)->getTemplateWidget<gui::Button>("del");
    del->eventPressed(del);
    EXPECT_EQ(info(window, "shared"), "Empty");
}

// A white square in front of the camera, drawn through the default chain
// onto the window; the editor's mask boxes and cull list change it.
TEST_F(MaterialEditorGL, EditsShowInTheNextFrame) {
    base::Material* material = makeMaterial("square.mat");
    base::Pass* pass = material->getPass(1);
    std::unique_ptr<base::Mesh> quad(base::createQuad(vec2(2, 2)));
    base::DrawableMesh drawable(quad.get(), material);
    base::Scene scene;
    base::SceneNode::create(scene.getRoot(), "square", &drawable, vec3(), Quaternion());
    base::Camera camera(60.f, (float)W / H, 0.1f, 100.f);
    camera.lookAt(vec3(0, 3, 0), vec3(), vec3(0, 0, -1)); // the square lies in the ground plane
    std::unique_ptr<base::CompositorChain> chain(base::CompositorChain::createDefault());
    chain->setCamera(&camera);
    base::RenderQueue queue;
    // The centre of the window, away from the editor's windows
    auto frame = [&] {
        scene.updateTransforms();
        chain->render(&scene, &queue);
        queue.getRenderState()->reset(); // as the scene component ends a frame
        glFinish();
        return gltest::readPixel(W / 2, H / 2);
    };

    gui::Widget* window = open("square.mat");
    ASSERT_NE(window, nullptr);
    part<gui::Combobox>(window, "technique")->selectItem(1, true);
    place(window, 10, 10);
    step();
    // The pass draws on the default technique
    material->removePass(material->getPass(0));
    gltest::Pixel p = frame();
    EXPECT_GT(p.r, 200);
    EXPECT_GT(p.g, 200);
    EXPECT_GT(p.b, 200);

    click(part<gui::Checkbox>(window, "redmask"));
    click(part<gui::Checkbox>(window, "bluemask"));
    gltest::Pixel masked = frame();
    EXPECT_LT(masked.r, 60) << "red is no longer written";
    EXPECT_GT(masked.g, 200);
    EXPECT_LT(masked.b, 60) << "blue is no longer written";

    click(part<gui::Checkbox>(window, "redmask"));
    click(part<gui::Checkbox>(window, "bluemask"));
    EXPECT_EQ(pass->state.colourMask, 15);
    EXPECT_GT(frame().r, 200);
    // Culling front faces takes away the square, which faces the camera
    part<gui::Combobox>(window, "cull")->selectItem(2, true);
    gltest::Pixel culled = frame();
    EXPECT_LT(culled.r + culled.g + culled.b, 3 * 60);
}

TEST_F(MaterialEditorGL, OnlyMaterialsOpenAndDropsOnlyChangeTexts) {
    makeMaterial("drops.mat");
    struct Open {
        int type;
        const char* name;
        const char* file; // a file of data/, or null
        bool opens;
    };
    const Open opens[] = {
        {editor::Material, "drops.mat", nullptr, true}, {editor::Material, "missing.mat", nullptr, false},
        {editor::Model, "drops.mat", nullptr, false},   {editor::File, "", "light.mat", true},
        {editor::File, "", "particle.png", false},
    };
    OutputCapture quiet; // the loader's complaint about the missing file
    for (const Open& o : opens) {
        editor::Asset asset;
        asset.type = o.type;
        asset.name = o.name;
        if (o.file) asset.file = resources->getFileSystem()->find(o.file);
        EXPECT_EQ(adopt(tool->openAsset(asset)) != nullptr, o.opens) << o.name << " " << (o.file ? o.file : "");
    }

    gui::Widget* window = open("drops.mat");
    ASSERT_NE(window, nullptr);
    base::Material* material = resources->materials.get("drops.mat");
    auto* shaderBox = part<gui::Combobox>(window, "shader");
    gui::Widget* textureRow = window->findWidget("textures")->getWidget(0u);
    gui::Widget* sharedRow = window->findWidget("shared")->getWidget(0u);
    gui::Widget* other = part<gui::Combobox>(window, "cull");
    struct Drop {
        gui::Widget* target;
        int type;
        const char* name;
        const char* file;
        bool taken;
        const char* text; // of the target's box afterwards
    };
    const Drop drops[] = {
        {nullptr, editor::Shader, "x.glsl", nullptr, false, nullptr},
        {shaderBox, editor::File, "", "grass.glsl", true, "grass.glsl"},
        {shaderBox, editor::Shader, "object.glsl", nullptr, true, "object.glsl"},
        {shaderBox, editor::File, "", "particle.png", false, "object.glsl"},
        {other, editor::Shader, "object.glsl", nullptr, false, nullptr},
        {textureRow, editor::File, "", "particle.png", true, "particle.png"},
        {textureRow, editor::Texture, "Stone.png", nullptr, true, "Stone.png"},
        {textureRow, editor::File, "", "grass.glsl", false, "Stone.png"},
        {sharedRow, editor::Texture, "Stone.png", nullptr, false, "constants"},
        {sharedRow, 5, "$globals", nullptr, true, "globals"},
        // An empty name has no first character to drop
        {sharedRow, 5, "", nullptr, true, ""},
    };
    for (const Drop& d : drops) {
        editor::Asset asset;
        asset.type = d.type;
        asset.name = d.name;
        if (d.file) asset.file = resources->getFileSystem()->find(d.file);
        SCOPED_TRACE(testing::Message() << d.name << (d.file ? d.file : ""));
        EXPECT_EQ(tool->dropAsset(d.target, Point(), asset, true), d.taken);
        if (!d.text) continue;
        if (d.target == shaderBox)
            EXPECT_STREQ(shaderBox->getText(), d.text);
        else
            EXPECT_STREQ(d.target->getTemplateWidget<gui::Textbox>("tex")->getText(), d.text);
    }
    // Dropped by the host at a point of its gui, over the box or the row
    place(window, 20, 20);
    auto centre = [](gui::Widget* w) {
        const Rect r = w->getAbsoluteRect();
        return Point(r.x + r.width / 2, r.y + r.height / 2);
    };
    editor::Asset glsl;
    glsl.file = resources->getFileSystem()->find("light.glsl");
    EXPECT_TRUE(host->dropAsset(centre(shaderBox), glsl));
    EXPECT_STREQ(shaderBox->getText(), "light.glsl");
    editor::Asset png;
    png.file = resources->getFileSystem()->find("Torch.png");
    gui::Widget* texBox = textureRow->findTemplateWidget("tex");
    EXPECT_TRUE(host->dropAsset(centre(texBox), png));
    EXPECT_STREQ(textureRow->getTemplateWidget<gui::Textbox>("tex")->getText(), "Torch.png");
    EXPECT_FALSE(host->dropAsset(centre(part<gui::Checkbox>(window, "wireframe")), png));

    EXPECT_EQ(material->getPass(0)->getShader(), shader) << "the pass keeps its shader";
    EXPECT_EQ(material->getPass(0)->getTexture("diffuseMap"), resources->textures.get("stone.png"));
}

TEST_F(MaterialEditorGL, NewMaterialsNeverTakeAUsedName) {
    editor::EditorComponent::AssetCreationBuilder builder;
    tool->assetCreationActions(builder);
    ASSERT_EQ(builder.getEntries().size(), 1u);
    EXPECT_STREQ(builder.getEntries()[0].caption, "Material");
    auto create = [&] { return builder.getEntries()[0].create(nullptr); };
    const editor::Asset first = create();
    const editor::Asset second = create();
    EXPECT_EQ(first.type, editor::Material);
    EXPECT_STREQ(first.name.c_str(), "material.mat");
    EXPECT_STREQ(second.name.c_str(), "material_1.mat");
    EXPECT_FALSE(second.file.isValid());
    base::Material* made = resources->materials.get("material.mat");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->size(), 0u);
    EXPECT_NE(resources->materials.get("material_1.mat"), made) << "the first is not overwritten";
    // An empty material opens with an empty technique list
    gui::Widget* window = open("material.mat");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(part<gui::Combobox>(window, "technique")->getItemCount(), 0u);
    EXPECT_EQ(window->findWidget("textures")->getWidgetCount(), 0);
}

// The user reads every part of a material window: a game material as the
// game loads it, and a new empty one
TEST_F(MaterialEditorGL, AGameMaterialWindowIsReadable) {
    // The block the game registers for its materials
    resources->shaderVars.add("constants", new base::ShaderVars(), nullptr, 0);
    {
        OutputCapture quiet; // the shadow map is the compositor's, absent here
        ASSERT_NE(resources->materials.get("terrain.mat"), nullptr);
    }
    gui::Widget* window = open("terrain.mat");
    ASSERT_NE(window, nullptr);
    place(window, 10, 10);
    step();
    EXPECT_TRUE(layoutcheck::readable(window));
    EXPECT_STREQ(part<gui::Combobox>(window, "shader")->getText(), "")
        << "the shader written out in the material has no registered name";
    EXPECT_EQ(rows(window, "textures", "tex"), (Rows{{"grassMap", "terrain_grass.png"},
                                                     {"earthMap", "terrain_earth.png"},
                                                     {"rockMap", "terrain_rock.png"},
                                                     {"shadowMap", ""}}))
        << "the shadow map is the compositor's: the registry has no name for it";
    EXPECT_EQ(rows(window, "shared", "tex"), (Rows{{"", "constants"}}));
    // Text boxes scroll rather than clip, so the check above lets them be
    // narrower than their text: the names must still show whole
    for (const char* list : {"textures", "shared"}) {
        gui::Widget* l = window->findWidget(list);
        for (int i = 0; i < l->getWidgetCount(); ++i) {
            auto* tex = l->getWidget((unsigned)i)->getTemplateWidget<gui::Textbox>("tex");
            ASSERT_NE(tex, nullptr);
            const gui::Skin* skin = tex->getSkin();
            ASSERT_TRUE(skin && skin->getFont());
            const int width = skin->getFont()->getTextSize(tex->getText(), (float)skin->getFontSize()).x;
            EXPECT_LE(width, tex->getSize().x) << list << " row " << i << ": " << tex->getText();
        }
    }
    // The other technique lists its own rows only
    part<gui::Combobox>(window, "technique")->selectItem(1, true);
    step();
    EXPECT_TRUE(layoutcheck::readable(window));
    EXPECT_STREQ(part<gui::Combobox>(window, "shader")->getText(), "");
    EXPECT_EQ(info(window, "textures"), "Empty");
}

TEST_F(MaterialEditorGL, ANewEmptyMaterialWindowIsReadable) {
    const editor::Asset asset = tool->createMaterial();
    gui::Widget* window = open(asset.name.c_str());
    ASSERT_NE(window, nullptr);
    place(window, 10, 10);
    step();
    EXPECT_TRUE(layoutcheck::readable(window));
    for (const char* list : {"textures", "variables", "shared"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(info(window, list), "Empty");
        EXPECT_GE(window->findWidget(list)->getSize().y, 20) << "the list's header shows";
    }
}

// A material window hides what lies behind it, another material window too
TEST_F(MaterialEditorGL, WindowsAreOpaque) {
    makeMaterial("one.mat");
    makeMaterial("two.mat");
    gui::Widget* first = open("one.mat");
    gui::Widget* second = open("two.mat");
    ASSERT_TRUE(first && second);
    place(first, 10, 10);
    place(second, 26, 26);
    // A point of the second window's background over the first's text
    gui::Widget* label = first->findWidget("shader");
    ASSERT_NE(label, nullptr);
    const Point p = label->getAbsolutePosition() + Point(20, 10);
    ASSERT_TRUE(second->getAbsoluteRect().contains(p));
    auto pixel = [&] {
        step();
        base::FrameBuffer::screen->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        state.drawComponents();
        base::FrameBuffer::screen->bind();
        return gltest::readPixel(p.x, H - 1 - p.y);
    };
    const gltest::Pixel over = pixel();
    first->setVisible(false);
    const gltest::Pixel alone = pixel();
    auto rgb = [](const gltest::Pixel& p) {
        return std::to_string(p.r) + " " + std::to_string(p.g) + " " + std::to_string(p.b);
    };
    EXPECT_EQ(rgb(over), rgb(alone)) << "the window below shows through";
}

// The drop lists open readable over the window: the Technique list over the
// shader's name, the Culling and Blend lists over the fields below them, each
// with every item whole and no scroll bar for a few items
TEST_F(MaterialEditorGL, OpenListsCanBeRead) {
    resources->shaderVars.add("constants", new base::ShaderVars(), nullptr, 0);
    {
        OutputCapture quiet; // the shadow map is the compositor's, absent here
        ASSERT_NE(resources->materials.get("terrain.mat"), nullptr);
    }
    gui::Widget* window = open("terrain.mat");
    ASSERT_NE(window, nullptr);
    place(window, 10, 10);
    step();
    struct Case {
        const char* field;
        const char* opener; // the part clicked, or null for the field itself
        const char* shot;
    };
    const Case cases[] = {{"technique", "_button", "widgets-technique-list.png"},
                          {"cull", nullptr, "widgets-culling-list.png"},
                          {"blend", nullptr, "widgets-blend-list.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto* combo = part<gui::Combobox>(window, c.field);
        ASSERT_NE(combo, nullptr);
        gui::Widget* opener = c.opener ? combo->findTemplateWidget(c.opener) : combo;
        ASSERT_NE(opener, nullptr);
        click(opener);
        ASSERT_TRUE(combo->isListOpen());
        EXPECT_GE(combo->getList()->getItemCount(), 2u);
        EXPECT_TRUE(layoutcheck::readable(window));
        screen::grab(
            W, H, [&] { state.drawComponents(); }, c.shot);
        click(opener);
        EXPECT_FALSE(combo->isListOpen());
    }
}

// The arrows on combo and spin buttons, as drawn: a glyph whose light rows
// narrow towards the way it points
TEST_F(MaterialEditorGL, ComboAndSpinButtonsShowWhichWayTheyGo) {
    gui::Widget* window = openMade("one.mat");
    ASSERT_NE(window, nullptr);
    const screen::Frame f = screen::grab(
        W, H, [&] { state.drawComponents(); }, "widgets-spinbox.png");
    // Widths of the light rows of a rectangle, top to bottom, empty rows left out
    auto rows = [&f](const Rect& r) {
        std::vector<int> widths;
        for (int y = r.y; y < r.y + r.height; ++y) {
            int n = 0;
            for (int x = r.x; x < r.x + r.width; ++x) {
                const screen::Frame::Colour c = f.at(x, y);
                n += c.r > 200 && c.g > 200 && c.b > 200;
            }
            if (n) widths.push_back(n);
        }
        return widths;
    };
    struct Case {
        const char* widget;
        const char* button;
        bool up;
    };
    const Case cases[] = {{"technique", "_button", false},
                          {"depthoffset", "_inc", true},
                          {"depthoffset", "_dec", false},
                          {"cull", "_arrow", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.widget) + " " + c.button);
        gui::Widget* w = window->findWidget(c.widget);
        ASSERT_NE(w, nullptr);
        const gui::Widget* button = w->findTemplateWidget(c.button);
        ASSERT_NE(button, nullptr);
        const std::vector<int> widths = rows(button->getAbsoluteRect());
        EXPECT_GE(widths.size(), 3u) << "no arrow drawn";
        if (widths.size() < 3) continue;
        if (c.up)
            EXPECT_LT(widths.front(), widths.back()) << "the arrow does not point up";
        else
            EXPECT_GT(widths.front(), widths.back()) << "the arrow does not point down";
    }
}

} // namespace

namespace {

// The lists' headers as the user clicks them: "+" adds a row to its list and
// leaves the list open, a click on the rest of the header folds the list, and
// the arrow points down exactly while the list is open
TEST_F(MaterialEditorGL, PlusAddsARowAndTheHeaderFoldsItsList) {
    makeMaterial("clicks.mat");
    gui::Widget* window = open("clicks.mat");
    ASSERT_NE(window, nullptr);
    place(window, 10, 10);
    step();
    const char* const lists[] = {"textures", "variables", "shared"};
    auto arrows = [&](const char* shot) {
        const screen::Frame f = screen::grab(
            W, H, [&] { state.drawComponents(); }, shot);
        std::string out;
        for (const char* list : lists)
            out += screen::arrowIn(f, window->findWidget(list)->findTemplateWidget("_state")->getAbsoluteRect());
        return out;
    };
    EXPECT_EQ(arrows("editor-material-open.png"), "ddd") << "open lists point down";

    struct Case {
        const char* list;
        const char* info; // after the click
    };
    const Case cases[] = {{"textures", "3 Items"}, {"variables", "6 Items"}, {"shared", "2 Items"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        auto* pane = window->getWidget<gui::CollapsePane>(c.list);
        ASSERT_NE(pane, nullptr);
        gui::Widget* add = pane->findTemplateWidget("add");
        ASSERT_NE(add, nullptr);
        const int rows = pane->getWidgetCount();
        click(add);
        EXPECT_EQ(pane->getWidgetCount(), rows + 1) << "no row added";
        EXPECT_EQ(info(window, c.list), c.info);
        EXPECT_TRUE(pane->isExpanded()) << "the click folded the list";
    }

    // The header beside "+" folds and unfolds the list
    for (const char* list : lists) {
        auto* pane = window->getWidget<gui::CollapsePane>(list);
        click(pane->findTemplateWidget("_text"));
        EXPECT_FALSE(pane->isExpanded()) << list;
    }
    EXPECT_EQ(arrows("editor-material-closed.png"), "rrr") << "closed lists point right";
    click(window->getWidget<gui::CollapsePane>("variables")->findTemplateWidget("_text"));
    EXPECT_TRUE(window->getWidget<gui::CollapsePane>("variables")->isExpanded());
    EXPECT_EQ(arrows("editor-material-mixed.png"), "rdr");
    // "+" on a folded list adds its row all the same
    auto* textures = window->getWidget<gui::CollapsePane>("textures");
    click(textures->findTemplateWidget("add"));
    EXPECT_EQ(info(window, "textures"), "4 Items");
    EXPECT_FALSE(textures->isExpanded());
}

// Four quick clicks on "+" (200 ms apart) at a low frame rate add four rows,
// however the presses and releases fall into the steps
TEST_F(MaterialEditorGL, QuickClicksOnPlusAddARowEach) {
    makeMaterial("quick.mat");
    gui::Widget* window = open("quick.mat");
    ASSERT_NE(window, nullptr);
    place(window, 10, 0); // at the top: growing with its rows does not move it
    step();
    auto* textures = window->getWidget<gui::CollapsePane>("textures");
    ASSERT_NE(textures, nullptr);
    gui::Widget* add = textures->findTemplateWidget("add");
    ASSERT_NE(add, nullptr);
    for (const gamewindow::ClickSteps& c : gamewindow::FOUR_CLICK_STEPS) {
        SCOPED_TRACE(c.name);
        const int rows = textures->getWidgetCount();
        const Point at = editortest::centre(add);
        quickClicks({at, at, at, at}, c.steps, 1, 60, 140);
        step();
        EXPECT_EQ(textures->getWidgetCount(), rows + 4);
    }
}

// A list folded and unfolded, or given a row while folded, by the user's
// clicks: the window follows its content as it does when it opens, with
// the controls below the lists in view and no more room under them than then
TEST_F(MaterialEditorGL, TheWindowFollowsItsListsAsTheyFoldAndGrow) {
    gui::Widget* window = openMade("edit.mat");
    ASSERT_NE(window, nullptr);
    const int designed = tool->getTemplate()->getSize().y;
    const int opened = window->getSize().y;
    ASSERT_GT(opened, designed) << "the rows of edit.mat need more than the window's first size";
    gui::Widget* wireframe = window->findWidget("wireframe");
    // Room below the controls, as the window opened with it
    auto room = [&] {
        const Rect w = window->getAbsoluteRect(), c = wireframe->getAbsoluteRect();
        return w.y + w.height - (c.y + c.height);
    };
    const int openedRoom = room();
    EXPECT_TRUE(layoutcheck::readable(window));
    screen::grab(
        W, H, [&] { state.drawComponents(); }, "editor-material-opened.png");

    auto* variables = part<gui::CollapsePane>(window, "variables");
    ASSERT_NE(variables, nullptr);
    gui::Widget* header = variables->findTemplateWidget("_text");
    gui::Widget* plus = variables->findTemplateWidget("add");
    ASSERT_TRUE(header && plus);
    const struct Step {
        const char* what;
        gui::Widget* clicked;
        bool expanded;
        int rows;
        const char* shot;
    } steps[] = {
        {"folded", header, false, 5, "editor-material-folded.png"},
        {"unfolded", header, true, 5, "editor-material-unfolded.png"},
        {"folded again", header, false, 5, nullptr},
        {"given a row while folded", plus, false, 6, "editor-material-folded-plus.png"},
        {"unfolded with the new row", header, true, 6, "editor-material-unfolded-plus.png"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        click(s.clicked);
        ASSERT_EQ(variables->isExpanded(), s.expanded);
        ASSERT_EQ(variables->getWidgetCount(), s.rows);
        if (s.shot)
            screen::grab(
                W, H, [&] { state.drawComponents(); }, s.shot);
        EXPECT_TRUE(layoutcheck::readable(window));
        const int height = window->getSize().y;
        if (!s.expanded) {
            // Folded, the rows need less than the first size: the window
            // takes that size again
            EXPECT_EQ(height, designed) << "the window keeps the room of the folded rows";
        } else if (height < H) {
            EXPECT_EQ(room(), openedRoom) << "the window does not follow its rows";
        }
        if (s.rows == 5 && s.expanded) { EXPECT_EQ(height, opened) << "back as it opened"; }
    }
    EXPECT_GT(window->getSize().y, opened) << "the new row took no room";
}

// A material opened from the asset browser under a long file name: the
// browser widens its window so that the caption shows whole, and the window
// keeps that width as the user folds, unfolds and adds to its lists and
// chooses another pass, while its height follows the lists
TEST_F(MaterialEditorGL, AWindowWidenedForItsCaptionKeepsItsWidth) {
    const char* const name = "weathered_copper_roof_panels_with_green_verdigris_streaks.mat";
    makeMaterial(name);
    auto* browser = editortest::findTool<editor::AssetBrowser>(host);
    ASSERT_NE(browser, nullptr);
    editor::Asset asset;
    asset.type = editor::Material;
    asset.name = name;
    {
        OutputCapture quiet; // the browser says what it opened
        ASSERT_TRUE(browser->showAsset(asset));
    }
    ASSERT_FALSE(browser->getOpenAssets().empty());
    auto* window = gui::Widget::cast<gui::Window>(browser->getOpenAssets().back().window);
    ASSERT_NE(window, nullptr);
    ASSERT_STREQ(window->getCaption(), name);
    place(window, 10, 10);
    step();
    const Point designed = tool->getTemplate()->getSize();
    const int opened = window->getSize().x;
    ASSERT_GT(opened, designed.x) << "the caption fits in the window's first width: take a longer name";

    // Where the caption's text is cut, by its own button or by the close
    // button drawn over its end; empty when it shows whole
    auto captionCut = [&]() -> std::string {
        const gui::Label* caption = window->getTemplateWidget<gui::Label>("_caption");
        const gui::Widget* close = window->findTemplateWidget("_close");
        if (!caption || !close || !caption->getEffectiveFont() || !caption->getSkin()) return "no caption or close";
        const Rect c = caption->getAbsoluteRect(), x = close->getAbsoluteRect(), w = window->getAbsoluteRect();
        const int start = c.x + caption->getSkin()->getState(0).offset.x;
        const int end =
            start + caption->getEffectiveFont()->getTextSize(name, (float)caption->getEffectiveFontSize()).x;
        std::string cut;
        if (end > c.x + c.width)
            cut += "the text ends at " + std::to_string(end) + ", past its button's right edge at " +
                   std::to_string(c.x + c.width) + "; ";
        if (end > x.x)
            cut += "the text ends at " + std::to_string(end) + ", under the close button from " + std::to_string(x.x) +
                   "; ";
        if (x.x + x.width > w.x + w.width)
            cut += "the close button ends at " + std::to_string(x.x + x.width) + ", past the window's edge at " +
                   std::to_string(w.x + w.width);
        return cut;
    };
    EXPECT_EQ(captionCut(), "") << "as it opened, " << text(window->getSize());

    auto* variables = part<gui::CollapsePane>(window, "variables");
    auto* technique = part<gui::Combobox>(window, "technique");
    ASSERT_TRUE(variables && technique);
    const int layoutRoom = this->layoutRoom();
    // A pass chosen from the open list as the user does
    auto choosePass = [&](unsigned item) {
        click(technique->findTemplateWidget("_button"));
        ASSERT_TRUE(technique->isListOpen());
        const Rect list = technique->getList()->getClient()->getAbsoluteRect();
        const int row = technique->getList()->getRowHeight();
        click(Point(list.x + 20, list.y + (int)item * row + row / 2));
        ASSERT_EQ(technique->getSelectedIndex(), (int)item);
    };
    const struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"folded", [&] { click(variables->findTemplateWidget("_text")); }},
        {"unfolded", [&] { click(variables->findTemplateWidget("_text")); }},
        {"given a row by \"+\"", [&] { click(variables->findTemplateWidget("add")); }},
        {"showing another pass", [&] { choosePass(1); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int tall = window->getSize().y;
        s.act();
        EXPECT_EQ(window->getSize().x, opened)
            << "the window no longer has the width its caption took, " << text(window->getSize());
        EXPECT_EQ(captionCut(), "") << text(window->getSize());
        EXPECT_TRUE(layoutcheck::readable(window));
        EXPECT_GE(roomBelow(window), layoutRoom) << "the controls are cut";
        if (window->getSize().y > designed.y) {
            EXPECT_EQ(roomBelow(window), layoutRoom) << "the window does not follow its lists, " << tall << " before";
        }
    }
    screen::grab(
        W, H, [&] { state.drawComponents(); }, "editor-material-long-caption.png");
}

// The size grip of glow.mat's window, dragged by the user's hand: the window
// follows the pointer, keeps the size it was let go at, grows and shrinks on
// both axes, and stops where its content would be cut
TEST_F(MaterialEditorGL, TheSizeGripGivesTheWindowTheSizeItIsDraggedTo) {
    gui::Widget* window = open("glow.mat");
    ASSERT_NE(window, nullptr);
    place(window, 10, 10);
    step();
    const int layoutRoom = this->layoutRoom();
    const Point designed = tool->getTemplate()->getSize();
    ASSERT_EQ(text(window->getSize()), text(designed)) << "glow.mat's rows fit in the window's first size";
    ASSERT_GT(roomBelow(window), layoutRoom) << "the window has room to shrink";

    const struct Drag {
        const char* what;
        Point by;
        // After the drag; 0 × 0 for as small as the content lets it, -1 × -1
        // for that size and the drag
        Point size;
    } drags[] = {
        {"grown 120 px right and 108 px down", Point(120, 108), designed + Point(120, 108)},
        {"shrunk 70 px left and 50 px up", Point(-70, -50), designed + Point(50, 58)},
        {"grown in width alone", Point(30, 0), designed + Point(80, 58)},
        {"shrunk in height alone, below the first size", Point(0, -90), designed + Point(80, -32)},
        {"shrunk far past its content", Point(-300, -300), Point(0, 0)},
        {"grown again from there", Point(100, 100), Point(-1, -1)},
    };
    Point tight;
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.what);
        const Point before = window->getSize(), at = window->getPosition();
        // Each step of the drag, the window's corner is under the pointer
        dragGrip(window, d.by, ~0u, 4, [&](int i) {
            if (d.size.x != 0) {
                EXPECT_EQ(text(window->getSize()), text(before + Point(d.by.x * i / 4, d.by.y * i / 4)))
                    << "the window does not follow the pointer at move " << i;
            }
        });
        EXPECT_EQ(text(window->getPosition()), text(at)) << "the window moved";
        EXPECT_TRUE(layoutcheck::readable(window));
        EXPECT_GE(roomBelow(window), layoutRoom) << "the controls are cut";
        if (d.size.x > 0) {
            EXPECT_EQ(text(window->getSize()), text(d.size)) << "the window does not keep the size it was let go at";
        } else if (d.size.x == 0) {
            tight = window->getSize();
            EXPECT_EQ(tight.x, designed.x) << "the fixed-width controls need the window's first width";
            EXPECT_EQ(roomBelow(window), layoutRoom) << "the window stopped short of its content";
        } else {
            EXPECT_EQ(text(window->getSize()), text(tight + d.by)) << "the grip is not where the window ends";
        }
    }

    // What the user sees: the window's edges where it was dragged to
    const Rect r = window->getAbsoluteRect();
    const screen::Frame f = screen::grab(
        W, H, [&] { state.drawComponents(); }, "editor-material-dragged.png");
    auto lit = [&f](int x, int y) {
        const screen::Frame::Colour c = f.at(x, y);
        return c.r + c.g + c.b > 60;
    };
    const struct Edge {
        const char* what;
        Point inside, outside;
    } edges[] = {
        {"right", Point(r.x + r.width - 1, r.y + r.height / 2), Point(r.x + r.width + 1, r.y + r.height / 2)},
        {"bottom", Point(r.x + r.width / 2, r.y + r.height - 1), Point(r.x + r.width / 2, r.y + r.height + 1)}};
    for (const Edge& e : edges) {
        EXPECT_TRUE(lit(e.inside.x, e.inside.y)) << "no window at its " << e.what << " edge " << text(e.inside);
        EXPECT_FALSE(lit(e.outside.x, e.outside.y)) << "window past its " << e.what << " edge " << text(e.outside);
    }
}

// A size the user dragged to stands as the lists fold and unfold. Rows added
// past it grow the window so that nothing is cut; folded away, the window
// goes back to the user's size. Dragged smaller than its content, the window
// stops there and follows the content both ways.
TEST_F(MaterialEditorGL, TheDraggedSizeStandsAsTheListsFoldAndGrow) {
    gui::Widget* window = openMade("edit.mat");
    ASSERT_NE(window, nullptr);
    const int layoutRoom = this->layoutRoom();
    const Point opened = window->getSize();
    ASSERT_EQ(roomBelow(window), layoutRoom) << "edit.mat's rows need more than the window's first size";
    auto* variables = part<gui::CollapsePane>(window, "variables");
    ASSERT_NE(variables, nullptr);
    gui::Widget* header = variables->findTemplateWidget("_text");
    gui::Widget* plus = variables->findTemplateWidget("add");
    ASSERT_TRUE(header && plus);
    const Point user = opened + Point(60, 40);
    ASSERT_LE(opened.y + 44, H - 10) << "the rows added below fit on the screen";
    Point tight; // as small as the content lets it, folded
    const struct Step {
        const char* what;
        std::function<void()> act;
        std::function<Point()> size; // after the step; a height of 0 for the content's
    } steps[] = {
        {"dragged 60 px wider and 40 px taller", [&] { dragGrip(window, Point(60, 40), ~0u); }, [&] { return user; }},
        {"folded", [&] { click(header); }, [&] { return user; }},
        {"unfolded", [&] { click(header); }, [&] { return user; }},
        {"given two rows, more than the user's size holds",
         [&] {
             click(plus);
             click(plus);
         },
         [&] { return Point(user.x, 0); }},
        {"folded with them", [&] { click(header); }, [&] { return user; }},
        {"dragged far smaller",
         [&] {
             dragGrip(window, Point(-300, -300), ~0u);
             tight = window->getSize();
         },
         [&] { return Point(tool->getTemplate()->getSize().x, 0); }},
        {"unfolded when dragged small", [&] { click(header); }, [&] { return Point(tight.x, 0); }},
        {"folded again when dragged small", [&] { click(header); }, [&] { return tight; }},
        {"unfolded once more", [&] { click(header); }, [&] { return Point(tight.x, 0); }},
        // Less than folding gives back: the grip stops at the rows, so the
        // fold below still takes the window down to what it needs
        {"dragged a little up, into its rows", [&] { dragGrip(window, Point(0, -30), ~0u); },
         [&] { return Point(tight.x, 0); }},
        {"folded after that drag", [&] { click(header); }, [&] { return Point(tight.x, 0); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_TRUE(layoutcheck::readable(window));
        const Point want = s.size();
        EXPECT_EQ(window->getSize().x, want.x) << "width " << text(window->getSize());
        if (want.y) {
            EXPECT_EQ(window->getSize().y, want.y) << "the window does not keep the user's size";
            EXPECT_GE(roomBelow(window), layoutRoom) << "the controls are cut";
        } else {
            EXPECT_EQ(roomBelow(window), layoutRoom) << "the window does not follow its content";
        }
    }
    EXPECT_EQ(variables->getWidgetCount(), 7);
    EXPECT_LT(tight.y, tool->getTemplate()->getSize().y) << "the window keeps the room of its first size";
}

} // namespace

namespace {

// Every widget's rectangle and visibility under w, one a line
std::string shape(const gui::Widget* w, const std::string& at = "") {
    const Rect r = w->getRect();
    std::string s = at + w->getName() + " " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                    std::to_string(r.width) + " " + std::to_string(r.height) + (w->isVisible() ? "" : " hidden") + "\n";
    for (int i = 0; i < w->getTemplateCount(); ++i) s += shape(w->getTemplateWidget((unsigned)i), at + "  ");
    if (w->getClient() == w)
        for (const gui::Widget* child : *w) s += shape(child, at + "  ");
    return s;
}

// A grip drag and its inverse, by the user's hand, leave the window and all
// it holds as they were, and the grip drags on after: folded or not, with
// rows that need more than the window's first size or fewer. (A drag that
// stops at the content is not undone by the opposite drag: the grip is
// pressed again where it stopped.)
TEST_F(MaterialEditorGL, AGripDragAndItsInverseLeaveTheWindowAsItWas) {
    const struct Case {
        const char* what;
        const char* material; // made for the test when not glow.mat
        bool folded;
        Point by;
    } cases[] = {
        {"glow.mat grown, then shrunk", "glow.mat", false, Point(60, 80)},
        {"glow.mat folded, grown, then shrunk", "glow.mat", true, Point(60, 80)},
        {"glow.mat grown in height alone, then shrunk", "glow.mat", false, Point(0, 52)},
        {"glow.mat shrunk in height alone, within its content, then grown", "glow.mat", false, Point(0, -20)},
        {"glow.mat folded, shrunk in height alone, then grown", "glow.mat", true, Point(0, -40)},
        {"edit.mat grown, then shrunk", "edit.mat", false, Point(60, 80)},
        {"edit.mat folded, grown, then shrunk", "edit.mat", true, Point(40, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui::Widget* window = nullptr;
        if (std::string(c.material) == "glow.mat") {
            window = open(c.material);
            ASSERT_NE(window, nullptr);
            place(window, 10, 10);
            step();
        } else {
            window = openMade(c.material);
            ASSERT_NE(window, nullptr);
        }
        if (c.folded) click(part<gui::CollapsePane>(window, "variables")->findTemplateWidget("_text"));
        // Taller than the screen's room the grip would leave reach: the
        // first drag of each pair stays on the screen
        const std::string before = shape(window);
        const Point size = window->getSize();
        dragGrip(window, c.by, ~0u);
        dragGrip(window, -c.by, ~0u);
        const std::string after = shape(window);
        // The first line that differs, rather than the whole window
        size_t from = 0;
        while (from < before.size() && from < after.size() && before[from] == after[from]) ++from;
        from = before.rfind('\n', from) + 1;
        EXPECT_EQ(after, before) << "after a drag by " << text(c.by)
                                 << " and back, first at: " << after.substr(from, after.find('\n', from) - from)
                                 << " (was " << before.substr(from, before.find('\n', from) - from) << ")";
        dragGrip(window, Point(30, 20), ~0u);
        EXPECT_EQ(text(window->getSize()), text(size + Point(30, 20))) << "a later drag";
        window->setVisible(false);
    }
}

} // namespace
