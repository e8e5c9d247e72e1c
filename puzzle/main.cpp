#include "game/game.h"
#include "input.h"
#include "model/mesh.h"
#include "model/shapes.h"
#include "scene/cameras.h"
#include "scene/compositor.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/scenecomponent.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include "window/window.h"

#include <vector>

namespace {

const char* litVertex = "#version 330\n"
                        "in vec3 vertex;\n"
                        "in vec3 normal;\n"
                        "uniform mat4 transform;\n"
                        "uniform mat4 model;\n"
                        "out vec3 vNormal;\n"
                        "out vec3 vWorld;\n"
                        "void main() {\n"
                        "    vWorld = (model * vec4(vertex, 1.0)).xyz;\n"
                        "    vNormal = mat3(model) * normal;\n"
                        "    gl_Position = transform * vec4(vertex, 1.0);\n"
                        "}\n";

// A warm sun, a sky-tinted ambient term and a soft highlight
const char* litFragment = "#version 330\n"
                          "in vec3 vNormal;\n"
                          "in vec3 vWorld;\n"
                          "uniform vec4 colour;\n"
                          "uniform vec3 eye;\n"
                          "out vec4 buf0;\n"
                          "void main() {\n"
                          "    vec3 n = normalize(vNormal);\n"
                          "    vec3 l = normalize(vec3(0.5, 1.0, 0.3));\n"
                          "    vec3 h = normalize(l + normalize(eye - vWorld));\n"
                          "    float diffuse = max(dot(n, l), 0.0);\n"
                          "    float highlight = pow(max(dot(n, h), 0.0), 40.0) * 0.25;\n"
                          "    vec3 ambient = mix(vec3(0.22, 0.2, 0.18), vec3(0.4, 0.5, 0.65), n.y * 0.5 + 0.5);\n"
                          "    vec3 lit = colour.rgb * (ambient + diffuse * vec3(1.0, 0.93, 0.8)) + highlight;\n"
                          "    buf0 = vec4(lit, 1.0);\n"
                          "}\n";

// The first look at the engine: a few lit blocks on a floor, seen by an
// orbit camera that the right mouse button turns.
class ShowcaseState : public base::GameState {
public:
    ShowcaseState() {
        using namespace base;
        m_shader = Shader::create(litVertex, litFragment);
        Pass* pass = m_material.addPass("default");
        pass->setShader(m_shader);
        ShaderVars& vars = pass->getVariables();
        vars.setAuto("transform", 7);
        vars.setAuto("model", 2);
        vars.setAuto("eye", 17);
        vars.setAuto("colour", 20);
        pass->compile();

        m_scene = new Scene();
        add(createPlane(vec2(24, 24), 4), vec3(0, 0, 0), Quaternion(), vec4(0.55f, 0.6f, 0.45f, 1));
        add(createBox(vec3(2, 2, 2)), vec3(0, 1, 0), Quaternion(vec3(0, 1, 0), 0.4f), vec4(0.85f, 0.35f, 0.2f, 1));
        add(createBox(vec3(1.2f, 3, 1.2f)), vec3(-3, 1.5f, -1.5f), Quaternion(), vec4(0.3f, 0.5f, 0.85f, 1));
        add(createBox(vec3(1, 1, 1)), vec3(2.5f, 0.5f, 1.8f), Quaternion(vec3(0, 1, 0), -0.3f),
            vec4(0.9f, 0.8f, 0.3f, 1));
        add(createBox(vec3(0.8f, 0.8f, 0.8f)), vec3(0.3f, 2.4f, 0.1f), Quaternion(vec3(1, 1, 0).normalised(), 0.6f),
            vec4(0.85f, 0.85f, 0.9f, 1));

        const float aspect = float(Game::getWidth()) / float(Game::getHeight() > 0 ? Game::getHeight() : 1);
        m_camera = new OrbitCamera(60, aspect, 0.1f, 200);
        m_camera->setTarget(vec3(0, 1, 0));
        m_camera->setOrbit(0.6f, 0.45f, 11);
        m_camera->setMouseActions(4);

        // Clear to a pale sky, then draw the whole scene
        m_sky = new Compositor("Showcase");
        m_sky->addPass("out", new CompositorPassClear(CLEAR_COLOUR | CLEAR_DEPTH, 0xff9bb8d8u, 1.f));
        m_sky->addPass("out", new CompositorPassScene(0, 255, static_cast<const char*>(nullptr)));
        m_sky->addOutput("out");
        m_graph.link(m_sky, &Compositor::Output);

        addComponent(new SceneComponent(m_scene, m_camera, &m_graph, true));
    }

    ~ShowcaseState() override {
        // The component goes with the state; what it drew goes here
        while (!getUpdateList().empty() && getUpdateList().back() != this) removeComponent(getUpdateList().back());
        delete m_scene;
        for (base::Drawable* d : m_drawables) delete d;
        for (base::Mesh* m : m_meshes) delete m;
        for (vec4* c : m_colours) delete c;
        delete m_camera;
        delete m_sky;
        for (base::ShaderPart* part : m_shader->getParts()) delete part;
        delete m_shader;
    }

private:
    void add(base::Mesh* mesh, const vec3& position, const Quaternion& orientation, const vec4& colour) {
        auto* drawable = new base::DrawableMesh(mesh, &m_material, 0);
        m_colours.push_back(new vec4(colour));
        drawable->setCustom(m_colours.back());
        base::SceneNode::create(m_scene->getRoot(), nullptr, drawable, position, orientation);
        m_meshes.push_back(mesh);
        m_drawables.push_back(drawable);
    }

    base::Material m_material;
    base::Shader* m_shader = nullptr;
    base::Scene* m_scene = nullptr;
    base::OrbitCamera* m_camera = nullptr;
    base::Compositor* m_sky = nullptr;
    base::CompositorGraph m_graph;
    std::vector<base::Mesh*> m_meshes;
    std::vector<base::Drawable*> m_drawables;
    std::vector<vec4*> m_colours;
};

} // namespace

int main() {
    base::Game* game = base::Game::create(1280, 1024, 32, false, 60, 0);
    if (!game->isValid()) {
        // The window reported why; there is nothing to run without it.
        delete game;
        return 1;
    }
    game->getWindow()->setTitle("Ostrane");

    base::Input* input = base::Game::getInput();
    input->bindKeys(0, base::Key::W, base::Key::Up);
    input->bindKeys(1, base::Key::S, base::Key::Down);
    input->bindKeys(2, base::Key::A, base::Key::Left);
    input->bindKeys(3, base::Key::D, base::Key::Right);
    input->bindMouseButton(4, base::MOUSE_RIGHT);
    input->bindMouseButton(5, base::MOUSE_MIDDLE);

    game->setState(new ShowcaseState());
    game->run();

    delete game;
    return 0;
}
