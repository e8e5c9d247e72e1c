// Models loaded from files, placed on scene nodes with generated and skinned
// materials, and drawn.
#include "resource_helpers.h"

#include "hardwarebuffer.h"
#include "model/animationcontroller.h"
#include "model/mesh.h"
#include "model/model.h"
#include "scene/camera.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "offscreen.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "world/modelplacement.h"

#include <cstring>
#include <sys/stat.h>

using namespace base;

namespace {

// The diffuse texture's colour; a skinned build writes its weight count into
// blue and a tinted build zeroes green, so the pixel shows which variant drew.
const char* objShader = R"(#version 330 core
#pragma vertex_shader
in vec3 vertex;
in vec2 texCoord;
uniform mat4 transform;
out vec2 uv;
void main() { uv = texCoord; gl_Position = transform * vec4(vertex, 1.0); }
#pragma fragment_shader
uniform sampler2D diffuseMap;
in vec2 uv;
out vec4 buf0;
void main() {
    buf0 = vec4(texture(diffuseMap, vec2(0.5)).rgb, 1.0);
#ifdef SKINNED
    buf0.b = float(SKINNED) / 4.0;
#endif
#ifdef TINT
    buf0.g = 0.0;
#endif
}
)";

// A base material around a shader element
std::string materialWith(const std::string& shaderElement) {
    return "<material>" + shaderElement +
           "<texture name=\"diffuseMap\" file=\"#ffffff\"/>"
           "<variable name=\"transform\" type=\"auto\" value=\"modelviewprojection_matrix\"/>"
           "<state cull=\"none\" depth=\"disabled\"/></material>";
}

std::string material(const char* shader) { return materialWith(std::string("<shader name=\"") + shader + "\"/>"); }

// A quad over the middle of the view, material named by usemtl
std::string quadObj(const char* materialName) {
    return std::string("v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n") +
           "usemtl " + materialName + "\nf 1/1 2/2 3/3 4/4\n";
}

// Two meshes under one bone: "body" weighted, "hat" without a skin
const char* skinnedModel = R"(<model version="2">
<mesh name="body" size="4"><material name="stone"/>
 <vertices>-0.5 -0.5 0 0.5 -0.5 0 0.5 0.5 0 -0.5 0.5 0</vertices>
 <texcoords>0 0 1 0 1 1 0 1</texcoords>
 <polygons size="2">0 1 2 0 2 3</polygons>
 <skin size="4" weightspervertex="2"><group name="root"/>
  <weights>1 0 1 0 1 0 1 0</weights><indices>0 0 0 0 0 0 0 0</indices></skin></mesh>
<mesh name="hat" size="3"><material name="stone"/>
 <vertices>0 0 0 1 0 0 0 1 0</vertices><polygons size="1">0 1 2</polygons></mesh>
<skeleton><bone name="root"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></bone></skeleton>
</model>)";

// A base whose second pass (a shadow caster) has a shader and variables of
// its own and samples the colour map for its alpha test
const char* casterShader = R"(#version 330 core
#pragma vertex_shader
in vec3 vertex;
uniform mat4 transform;
void main() { gl_Position = transform * vec4(vertex, 1.0); }
#pragma fragment_shader
uniform sampler2D diffuseMap;
out vec4 buf0;
void main() { buf0 = vec4(texture(diffuseMap, vec2(0.5)).r, 1.0, 0.5, 1.0); }
)";

class PlacementGL : public restest::RegistryGL {
protected:
    static constexpr int SIZE = 32;

    void SetUp() override {
        restest::RegistryGL::SetUp();
        dir.write("obj.glsl", objShader);
        dir.write("object.mat", material("obj.glsl"));
        dir.write("tinted.mat", material("obj.glsl|TINT"));
        dir.convert("stone.png", "-size 1x1 xc:'#ff0000' %");
        dir.convert("stone_n.png", "-size 1x1 xc:'#0000ff' %");
        dir.write("wall.obj", quadObj("stone"));
        dir.write("skinned.bm", skinnedModel);
        ASSERT_EQ(mkdir(dir.at("props").c_str(), 0755), 0);
        // The crate's root is a "model"; the barrel's another name, the same model
        for (const std::string name : {"crate", "barrel"}) {
            const std::string root = name == "crate" ? "model" : "barrel";
            dir.write("props/" + name + ".xml",
                      "<" + root + "><material name=\"wood\"><shader name=\"obj.glsl\"/></material>" +
                          "<mesh name=\"box\" size=\"3\"><material name=\"props/" + name + ".xml:wood\"/>" +
                          "<vertices>0 0 0 2 0 0 0 3 1</vertices></mesh></" + root + ">");
        }
        dir.write("crate.OBJ", quadObj("stone"));
        dir.write(".obj", quadObj("stone"));
        dir.write("caster.glsl", casterShader);
        dir.write("caster.mat", "<material><shader name=\"obj.glsl\"/><texture name=\"diffuseMap\" file=\"#0000ff\"/>"
                                "<variable name=\"transform\" type=\"auto\" value=\"modelviewprojection_matrix\"/>"
                                "<state cull=\"none\"/>"
                                "<scheme name=\"shadow\" material=\"\"><shader file=\"caster.glsl\"/>"
                                "<texture name=\"diffuseMap\" file=\"#0000ff\"/>"
                                "<variable name=\"transform\" type=\"auto\" value=\"modelviewprojection_matrix\"/>"
                                "<state cull=\"none\"/></scheme></material>");
        mount();
        // Named shaders, as a resource file would declare them
        ASSERT_NE(resources->shaders.get("obj.glsl"), nullptr);
        ASSERT_NE(resources->shaders.get("obj.glsl|TINT"), nullptr);
        view = std::make_unique<gltest::Offscreen>(SIZE, SIZE);
        camera.setProjection(Camera::ORTHOGRAPHIC, -1, 1, 1, -1, -10, -0.1f, 0, 0);
        camera.lookAt(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0));
    }
    void TearDown() override {
        view.reset();
        restest::RegistryGL::TearDown();
    }

    // The centre pixel of the scene drawn on black
    gltest::Pixel draw(Scene& scene) {
        view->render(scene, camera, Colour(0, 0, 0, 1));
        return view->at(SIZE / 2, SIZE / 2);
    }

    std::unique_ptr<gltest::Offscreen> view;
    Camera camera;
};

struct SceneGuard {
    Scene scene;
    ~SceneGuard() { scene.getRoot()->deleteDrawables(true); }
};

TEST_F(PlacementGL, ModelFilesLoadByKindWithCarriedMaterials) {
    // Before the model: the carried material is registered under the model's name
    Model* crate = nullptr;
    const std::string out = captureOutput([&] { crate = resources->models.get("props/crate.xml"); });
    ASSERT_NE(crate, nullptr) << out;
    EXPECT_NE(out.find("Loaded props/crate.xml\n"), std::string::npos);
    // The root element's name plays no part
    Model* barrel = nullptr;
    EXPECT_EQ(captureOutput([&] { barrel = resources->models.get("props/barrel.xml"); }), "Loaded props/barrel.xml\n");
    ASSERT_NE(barrel, nullptr);
    ASSERT_EQ(barrel->getMeshCount(), 1);
    EXPECT_FLOAT_EQ(barrel->getMesh(0)->getBounds().max.y, 3);
    EXPECT_NE(resources->materials.getEntry("props/barrel.xml:wood"), nullptr);
    auto* wood = resources->materials.getEntry("props/crate.xml:wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_NE(wood->resource, nullptr);
    EXPECT_EQ(wood->loader, nullptr);
    EXPECT_EQ(resources->materials.get("props/crate.xml:wood"), wood->resource);
    // A mesh without indices is uploaded and bounded all the same
    Mesh* box = crate->getMesh(0);
    EXPECT_EQ(box->getIndexBuffer(), nullptr);
    EXPECT_TRUE(box->getVertexBuffer()->isCreated());
    EXPECT_FLOAT_EQ(box->getBounds().max.x, 2);
    EXPECT_FLOAT_EQ(box->getBounds().max.y, 3);

    struct Case {
        const char* name;
        bool loads;
        const char* message;
    } cases[] = {
        {"wall.obj", true, "Loaded wall.obj\n"},
        // Read as XML, which they are not
        {"crate.OBJ", false,
         "XML Parse Error: No root element on line 10 []\nXML Parse Error: crate.OBJ read only up to line 10\n"
         "Failed to load crate.OBJ\n"},
        {".obj", false,
         "XML Parse Error: No root element on line 10 []\nXML Parse Error: .obj read only up to line 10\n"
         "Failed to load .obj\n"},
        {"missing.obj", false, "ModelLoader: File not found missing.obj\n"},
    };
    for (const Case& c : cases) {
        Model* model = nullptr;
        EXPECT_EQ(captureOutput([&] { model = resources->models.get(c.name); }), c.message) << c.name;
        EXPECT_EQ(model != nullptr, c.loads) << c.name;
        if (!model) continue;
        EXPECT_TRUE(model->getMesh(0)->getVertexBuffer()->isCreated()) << c.name;
        EXPECT_TRUE(model->getMesh(0)->getIndexBuffer()->isCreated()) << c.name;
        EXPECT_FLOAT_EQ(model->getMesh(0)->getBounds().min.x, -0.5f) << c.name;
    }
    // A failed name is not read again
    EXPECT_EQ(captureOutput([&] { EXPECT_EQ(resources->models.get("crate.OBJ"), nullptr); }), "");
}

TEST_F(PlacementGL, GeneratedMaterialsTakeTexturesByPattern) {
    struct Case {
        const char* name;
        unsigned char r, g, b;
        bool normalMap;
        const char* warning; // the colour map is expected; the others are optional
    } cases[] = {
        {"stone", 255, 0, 0, true, nullptr},     // stone.png, stone_n.png
        {"stone.png", 255, 0, 0, true, nullptr}, // the patterns see "stone"
        {"#00ff00", 0, 255, 0, false, nullptr},  // a colour, no patterns
        {"plain", 255, 255, 255, false,          // nothing found: the base's texture
         "Warning: Texture 'plain.png' not found for material 'plain'\n"},
    };
    for (const Case& c : cases) {
        Material* m = nullptr;
        const std::string out = captureOutput([&] { m = getMaterial(c.name); });
        EXPECT_EQ(out.find("Warning") != std::string::npos, c.warning != nullptr) << c.name << ": " << out;
        if (c.warning) { EXPECT_NE(out.find(c.warning), std::string::npos) << out; }
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(resources->materials.getEntry(c.name)->resource, m) << c.name;
        EXPECT_EQ(getMaterial(c.name), m) << c.name;
        EXPECT_EQ(m->getPass(0)->getTexture("normalMap") != nullptr, c.normalMap) << c.name;

        SceneGuard g;
        SceneNode* node = new SceneNode("wall");
        g.scene.getRoot()->addChild(node);
        ASSERT_NE(resources->models.get("wall.obj"), nullptr);
        EXPECT_EQ(addModelMeshes(node, resources->models.get("wall.obj"), nullptr, c.name), 1);
        const gltest::Pixel p = draw(g.scene);
        EXPECT_EQ(p.r, c.r) << c.name;
        EXPECT_EQ(p.g, c.g) << c.name;
        EXPECT_EQ(p.b, c.b) << c.name;
    }
    // A ".mat" name is that file, whatever the weights
    EXPECT_EQ(getMaterial("object.mat", 3), resources->materials.get("object.mat"));
    EXPECT_EQ(getMaterial("nothing.mat"), nullptr);
    EXPECT_EQ(resources->materials.getEntry("nothing.mat_W3"), nullptr);
}

TEST_F(PlacementGL, SkinnedVariantsAreBuiltOnceWithTheDefine) {
    Material* stone = nullptr;
    // The shader samples no normal map and no bones, which compiling reports
    const std::string made = captureOutput([&] { stone = getMaterial("stone", 2); });
    EXPECT_EQ(made.find("Creating object.mat material for 2 weights\n"), 0u) << made;
    EXPECT_EQ(made.find("Creating", 1), std::string::npos) << made;
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(captureOutput([&] { EXPECT_EQ(getMaterial("stone", 2), stone); }), "");
    EXPECT_EQ(resources->materials.getEntry("stone_W2")->resource, stone);
    Material* base = resources->materials.getEntry("object.mat_W2")->resource;
    ASSERT_NE(base, nullptr);
    EXPECT_NE(base, stone);
    EXPECT_STREQ(resources->shaders.getName(base->getPass(0)->getShader()), "obj.glsl|SKINNED 2");
    EXPECT_NE(resources->materials.get("object.mat"), base);
    EXPECT_NE(stone->getPass(0)->getTexture("normalMap"), nullptr);

    // Placed with a controller: the weighted mesh gets the variant and the
    // skeleton, the mesh without weights its plain material.
    SceneGuard g;
    SceneNode* node = new SceneNode("actor");
    g.scene.getRoot()->addChild(node);
    AnimationController* controller = nullptr;
    Model* model = nullptr;
    captureOutput([&] { model = addModel(node, "skinned.bm", &controller, true); });
    ASSERT_NE(model, nullptr);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(node->getDrawableCount(), 2u);
    auto* body = static_cast<DrawableMesh*>(node->getDrawable(0));
    auto* hat = static_cast<DrawableMesh*>(node->getDrawable(1));
    EXPECT_EQ(body->getMaterial(), stone);
    EXPECT_EQ(body->getSkeleton(), controller->getSkeleton());
    EXPECT_EQ(hat->getMaterial(), getMaterial("stone"));
    EXPECT_EQ(hat->getSkeleton(), nullptr);
    hat->setVisible(false);
    const gltest::Pixel p = draw(g.scene);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 128); // SKINNED 2

    // A base whose shader name carries defines keeps them beside SKINNED
    Material* tinted = nullptr;
    captureOutput([&] { tinted = getMaterial("stone", 3, "tinted.mat"); });
    ASSERT_NE(tinted, nullptr);
    EXPECT_NE(tinted->getPass(0)->getShader(), nullptr);
    EXPECT_TRUE(tinted->getPass(0)->getShader()->isLinked());
    body->setMaterial(getMaterial("stone_tint", 3, "tinted.mat"));
    const gltest::Pixel q = draw(g.scene);
    EXPECT_EQ(q.r, 255);
    EXPECT_EQ(q.g, 0);
    EXPECT_EQ(q.b, 191); // SKINNED 3 and TINT
    // The body draws with its skeleton until here
    delete controller;
}

// Bases whose shader is written out in the material file: their skinned
// variants draw with the define, whatever the element calls the shader (its
// name is no file the shader loader could build a variant from).
TEST_F(PlacementGL, SkinnedVariantsOfShadersWrittenOutInTheBase) {
    // Each generated material is named apart: the name alone keys the variant.
    // Without a texture of that name it keeps the base's white.
    struct Case {
        const char* name;
        const char* base;
        const char* shader;
        unsigned char g;
    } cases[] = {
        {"named", "named.mat", "<shader name='mine' file='obj.glsl'/>", 255},
        {"defines", "defines.mat", "<shader file='obj.glsl' defines='TINT'/>", 0},
        {"sources", "sources.mat",
         "<shader name='parts'><source file='obj.glsl' type='vertex'/>"
         "<source file='obj.glsl' type='fragment' defines='TINT'/></shader>",
         0},
    };
    // A folder of its own: the data folder was scanned when it was mounted
    ASSERT_EQ(mkdir(dir.at("bases").c_str(), 0755), 0);
    for (const Case& c : cases) dir.write(std::string("bases/") + c.base, materialWith(c.shader));
    resources->addPath(dir.at("bases").c_str(), true, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        Material* m = nullptr;
        const std::string out = captureOutput([&] { m = getMaterial(c.name, 2, c.base); });
        EXPECT_EQ(out.find("Failed"), std::string::npos) << out;
        ASSERT_NE(m, nullptr);
        Shader* shader = m->getPass(0)->getShader();
        ASSERT_NE(shader, nullptr) << out;
        EXPECT_TRUE(shader->isLinked());
        EXPECT_NE(shader, resources->materials.get(c.base)->getPass(0)->getShader());

        DrawableMesh quad(resources->models.get("wall.obj")->getMesh(0), m);
        SceneGuard g;
        SceneNode* node = new SceneNode("wall");
        g.scene.getRoot()->addChild(node);
        node->addDrawable(&quad);
        const gltest::Pixel p = draw(g.scene);
        node->removeDrawable(&quad);
        EXPECT_EQ(p.r, 255);
        EXPECT_EQ(p.g, c.g);
        EXPECT_EQ(p.b, 128); // SKINNED 2
    }
}

TEST_F(PlacementGL, GeneratedMaterialsDrawWithEveryPass) {
    struct Case {
        const char* name;
        int weights;
        const char* technique;
        unsigned char r, g, b;
    } cases[] = {
        {"stone", 0, nullptr, 255, 0, 0},         // pass 0 with stone.png
        {"stone", 0, "shadow", 255, 255, 128},    // the caster, with stone.png too
        {"#00ff00", 0, "shadow", 0, 255, 128},    // a colour: its red is 0
        {"stone", 2, "shadow", 255, 255, 128},    // from the skinned variant of the base
        {"caster.mat", 0, "shadow", 0, 255, 128}, // the file itself keeps its own map
    };
    for (const Case& c : cases) {
        const std::string label =
            std::string(c.name) + " " + std::to_string(c.weights) + " " + (c.technique ? c.technique : "default");
        Material* m = nullptr;
        captureOutput([&] { m = getMaterial(c.name, c.weights, "caster.mat"); });
        ASSERT_NE(m, nullptr) << label;
        ASSERT_EQ(m->size(), 2u) << label;
        for (size_t i = 0; i < m->size(); ++i)
            EXPECT_FALSE(m->getPass((int)i)->needsCompile()) << label << " pass " << i;

        DrawableMesh quad(resources->models.get("wall.obj")->getMesh(0), m);
        SceneGuard g;
        SceneNode* node = new SceneNode("wall");
        g.scene.getRoot()->addChild(node);
        node->addDrawable(&quad);
        view->state()->setTechnique(c.technique);
        const gltest::Pixel p = draw(g.scene);
        float depth = 1;
        glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        view->state()->setTechnique(nullptr);
        node->removeDrawable(&quad);
        EXPECT_EQ(p.r, c.r) << label;
        EXPECT_EQ(p.g, c.g) << label;
        EXPECT_NEAR(p.b, c.b, 1) << label;
        EXPECT_LT(depth, 1.0f) << label << ": nothing reached the depth buffer";
    }
}

TEST_F(PlacementGL, PlacementFollowsRulesFiltersAndSkeletons) {
    // No skeleton and no controller yet: no animation, plain materials
    SceneGuard g;
    SceneNode* node = new SceneNode("wall");
    g.scene.getRoot()->addChild(node);
    AnimationController* controller = nullptr;
    captureOutput([&] { EXPECT_NE(addModel(node, "wall.obj", &controller, true), nullptr); });
    EXPECT_EQ(controller, nullptr);
    ASSERT_EQ(node->getDrawableCount(), 1u);
    EXPECT_EQ(node->getDrawable(0)->getMaterial(), getMaterial("stone"));

    // A filter taking only "hat", without a controller: plain material
    MeshFilter onlyHat{1, {"h*"}};
    captureOutput([&] { EXPECT_NE(addModel(node, "skinned.bm", nullptr, true, onlyHat), nullptr); });
    ASSERT_EQ(node->getDrawableCount(), 2u);
    EXPECT_EQ(static_cast<DrawableMesh*>(node->getDrawable(1))->getMesh(),
              resources->models.get("skinned.bm")->getMesh("hat"));
    EXPECT_EQ(captureOutput([&] { EXPECT_EQ(addModel(node, "gone.obj"), nullptr); }),
              "ModelLoader: File not found gone.obj\n");
    EXPECT_EQ(node->getDrawableCount(), 2u);

    // Rules: the last matching rule gives base and queue; a second rule for
    // the same pattern changes the base only
    setMaterialRule("tinted.mat", "win*", 5);
    setMaterialRule("object.mat", "win*", 9);
    setMaterialRule("tinted.mat", "win*", 7);
    EXPECT_EQ(getMaterialQueue("window", 0), 5);
    EXPECT_EQ(getMaterialQueue("door", 3), 0);
    captureOutput([&] { addModelMeshes(node, resources->models.get("wall.obj"), nullptr, "window"); });
    EXPECT_EQ(node->getDrawable(2)->getQueue(), 5u);
    const gltest::Pixel p = draw(g.scene);
    EXPECT_EQ(p.g, 0); // tinted base
    EXPECT_EQ(resources->shaders.getName(getMaterial("door")->getPass(0)->getShader()), std::string("obj.glsl"));
    setMaterialRule("object.mat", "win*", 0);
}

TEST(Wildcard, ForwardWalkWithLastStarOnly) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"xab", "*ab", true},
        {"aab", "*ab", false},
        {"abcc", "*c", false},
        {"stone", "s?one", true},
        {"stone", "st*", true},
        {"stone", "*", true},
        {"", "*", true},
        {"", "a", false},
        {"Stone", "stone", false},
        {"stone", "ston", false},
        {"door_left", "door*", true},
    };
    for (const Case& c : cases) EXPECT_EQ(wildcardMatch(c.text, c.pattern, -1), c.match) << c.text << " " << c.pattern;
    EXPECT_TRUE(wildcardMatch("stonewall", "stone", 5));

    const MeshFilter take{1, {"door*"}};
    const MeshFilter leave{0, {"door*"}};
    const MeshFilter all;
    EXPECT_TRUE(take.matches("door_left"));
    EXPECT_FALSE(take.matches("wall"));
    EXPECT_FALSE(leave.matches("door_left"));
    EXPECT_TRUE(leave.matches("wall"));
    EXPECT_TRUE(all.matches("anything"));
}

} // namespace
