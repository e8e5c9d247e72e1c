#include "editor/modelviewer.h"

#include "editor/sceneeditor.h"
#include "gui/combobox.h"
#include "gui/imagewidget.h"
#include "gui/itemlist.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/window.h"
#include "hardwarebuffer.h"
#include "model/animation.h"
#include "model/mesh.h"
#include "model/model.h"
#include "model/skeleton.h"
#include "opengl.h"
#include "resources/resources.h"
#include "scene/cameras.h"
#include "scene/compositorchain.h"
#include "scene/drawable.h"
#include "scene/framebuffer.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/scene.h"
#include "scene/shadervars.h"
#include "scene/texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace editor {

namespace {

const int PREVIEW_SIZE = 512;
const float STEP = 1.f / 60;

const char* const vertexSource = "#version 330\n"
                                 "in vec4 vertex;\n"
                                 "in vec3 normal;\n"
                                 "uniform mat4 transform;\n"
                                 "uniform mat4 modelView;\n"
                                 "out vec3 viewNormal;\n"
                                 "void main() {\n"
                                 "    gl_Position = transform * vertex;\n"
                                 "    viewNormal = mat3(modelView) * normal;\n"
                                 "}\n";
// Surfaces facing the camera are white
const char* const fragmentSource = "#version 330\n"
                                   "in vec3 viewNormal;\n"
                                   "out vec4 fragment;\n"
                                   "void main() {\n"
                                   "    float z = normalize(viewNormal).z;\n"
                                   "    fragment = vec4(z, z, z, 1.0);\n"
                                   "}\n";

bool isIdentity(const Quaternion& q) { return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1; }

// Every visible drawable under visible nodes, merged into one box
void mergeBounds(base::SceneNode* node, BoundingBox& box) {
    if (!node->isVisible()) return;
    for (base::Drawable* d : node->getDrawables()) {
        if (!d->isVisible()) continue;
        d->updateBounds();
        box.addBox(d->getBounds());
    }
    for (base::SceneNode* child : node->getChildren()) mergeBounds(child, box);
}

} // namespace

ModelViewer::Preview::Preview() = default;
ModelViewer::Preview::~Preview() {
    // The scene's nodes hold the drawables, which hold the material
    scene.reset();
    drawables.clear();
}

ModelViewer::ModelViewer() = default;

ModelViewer::~ModelViewer() {
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    gui::Renderer* renderer = root ? root->peekRenderer() : nullptr;
    for (Preview* p : m_previews) {
        if (renderer && p->image > 0) renderer->deleteImage(p->image);
        // The window shows the image; it goes with the gui
        if (p->window) p->window->setVisible(false);
        delete p;
    }
    m_previews.clear();
}

vec2 ModelViewer::clipRange(float radius) {
    if (radius < 2) return vec2(0.01f, 10);
    if (radius < 50) return vec2(0.1f, 100);
    return vec2(1, 1000);
}

ModelViewer::Preview* ModelViewer::findPreview(const gui::Widget* window) const {
    for (Preview* p : m_previews)
        if (p->window == window) return p;
    return nullptr;
}

base::Material* ModelViewer::createPreviewMaterial() {
    if (!m_shader) m_shader.reset(base::Shader::create(vertexSource, fragmentSource));
    base::Material* material = new base::Material();
    base::Pass* pass = material->addPass();
    pass->setShader(m_shader.get());
    pass->getVariables().setAuto("transform", 7);
    pass->getVariables().setAuto("modelView", 5);
    pass->compile();
    return material;
}

base::Mesh* ModelViewer::getBoneMesh() {
    if (m_boneMesh) return m_boneMesh.get();
    const vec3 p[6] = {vec3(0, 0, 0),
                       vec3(0.06f, 0.06f, 0.1f),
                       vec3(0.06f, -0.06f, 0.1f),
                       vec3(-0.06f, -0.06f, 0.1f),
                       vec3(-0.06f, 0.06f, 0.1f),
                       vec3(0, 0, 1)};
    const int triangles[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                 {1, 5, 2}, {2, 5, 3}, {3, 5, 4}, {4, 5, 1}};
    float data[24 * 6];
    float* out = data;
    for (const auto& t : triangles) {
        const vec3 n = (p[t[1]] - p[t[0]]).cross(p[t[2]] - p[t[0]]).normalised();
        for (int corner : t) {
            const vec3& v = p[corner];
            *out++ = v.x, *out++ = v.y, *out++ = v.z;
            *out++ = n.x, *out++ = n.y, *out++ = n.z;
        }
    }
    base::HardwareVertexBuffer* vb = new base::HardwareVertexBuffer(base::HardwareBuffer::STATIC_DRAW);
    vb->getFormat().addAttribute(base::POSITION, base::FLOAT3);
    vb->getFormat().addAttribute(base::NORMAL, base::FLOAT3);
    vb->copyData(data, 24, 6 * sizeof(float));
    m_boneMesh = std::make_unique<base::Mesh>();
    m_boneMesh->setVertexBuffer(vb);
    m_boneMesh->setPolygonMode(base::TRIANGLES);
    m_boneMesh->calculateBounds();
    return m_boneMesh.get();
}

base::Scene* ModelViewer::buildScene(Preview* preview) {
    base::Model* model = preview->model;
    base::Material* material = preview->material.get();
    base::Scene* scene = new base::Scene();
    auto drawable = [&](base::Mesh* mesh) {
        preview->drawables.push_back(std::make_unique<base::DrawableMesh>(mesh, material));
        return preview->drawables.back().get();
    };
    if (model->getMeshCount() > 0) {
        base::SceneNode* meshes = base::SceneNode::create(scene->getRoot(), "meshes", nullptr, vec3(), Quaternion());
        for (int i = 0; i < model->getMeshCount(); ++i) meshes->addDrawable(drawable(model->getMesh(i)));
    }
    if (base::Model::LayoutNode* layout = model->getLayout()) {
        base::SceneNode* node = base::SceneNode::create(scene->getRoot(), "layout", nullptr, vec3(), Quaternion());
        const auto end = base::Model::LayoutIterator::end(layout);
        for (auto it = base::Model::LayoutIterator(layout); it != end; ++it) {
            base::Model::LayoutNode* n = *it;
            if (n->kind != base::Model::LayoutNode::MESH) continue;
            base::SceneNode* target = node;
            if (n->position != vec3() || !isIdentity(n->orientation) || n->scale != vec3(1, 1, 1))
                target = base::SceneNode::create(node, nullptr, nullptr, n->position, n->orientation, n->scale);
            for (int i = 0; i < model->getMeshCount(); ++i)
                if (n->value && strcmp(model->getMeshName(i), n->value) == 0)
                    target->addDrawable(drawable(model->getMesh(i)));
        }
    }
    return scene;
}

void ModelViewer::buildBones(Preview* preview) {
    base::Skeleton* skeleton = preview->skeleton.get();
    if (!skeleton) return;
    base::Mesh* mesh = getBoneMesh();
    base::SceneNode* node =
        base::SceneNode::create(preview->scene->getRoot(), "animation", nullptr, vec3(), Quaternion());
    preview->boneMatrices.assign(skeleton->getBoneCount(), Matrix());
    for (int i = 0; i < skeleton->getBoneCount(); ++i) {
        preview->drawables.push_back(std::make_unique<base::DrawableMesh>(mesh, preview->material.get()));
        base::Drawable* d = preview->drawables.back().get();
        node->addDrawable(d);
        preview->boneMatrices[i] = skeleton->getBone(i)->getAbsoluteTransform();
        d->setTransform(&preview->boneMatrices[i]);
    }
}

void ModelViewer::buildPreview(Preview* preview) {
    base::Scene* scene = preview->scene.get();
    scene->updateTransforms();
    BoundingBox box;
    box.reset();
    mergeBounds(scene->getRoot(), box);
    if (!box.isValid()) box = BoundingBox(vec3(-1), vec3(1));
    const float r = 0.6f * box.size().length();
    base::OrbitCamera* camera = preview->camera.get();
    camera->setTarget(box.centre());
    // Far enough that the box's bounding sphere fits the narrower of the two
    // view angles: closer, the ends of a long mesh leave the picture
    const float radius = 0.5f * box.size().length();
    const float halfFov = 0.5f * camera->getFov() * float(PI) / 180.f;
    const float half = std::min(halfFov, atanf(tanf(halfFov) * camera->getAspect()));
    camera->setOrbit(2.5f, 2.5f, half > 0 ? std::max(r, radius / sinf(half)) : r);
    const vec2 clip = clipRange(r);
    camera->setClip(clip.x, clip.y);
}

void ModelViewer::poseSkeleton(Preview* preview, float frame) {
    base::Skeleton* skeleton = preview->skeleton.get();
    if (!skeleton) return;
    skeleton->resetPose();
    if (preview->animation) skeleton->applyAnimation(preview->animation, frame, -1, 0, 1.f);
    skeleton->update();
    const int count = std::min(skeleton->getBoneCount(), (int)preview->boneMatrices.size());
    for (int i = 0; i < count; ++i) {
        const base::Bone* bone = skeleton->getBone(i);
        // The unit bone mesh reaches the bone's length
        preview->boneMatrices[i] = bone->getAbsoluteTransform();
        preview->boneMatrices[i].scale(bone->getLength());
    }
    render(preview);
}

void ModelViewer::render(Preview* preview) {
    if (!preview->chain || !preview->target) return;
    base::FrameBuffer* previous = base::FrameBuffer::current();
    const Rect viewport = base::FrameBuffer::currentViewport();
    preview->scene->updateTransforms();
    preview->chain->render(preview->target.get(), preview->scene.get(), preview->queue.get());
    // The chain clears to a colour without alpha, and the gui blends the
    // picture: make it opaque so that the game behind does not show through
    preview->target->bind();
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    preview->queue->getRenderState()->reset();
    ++preview->renders;
    // The game draws on from where it was
    if (previous) previous->bind(viewport);
}

void ModelViewer::onViewSelected(Preview* preview, const gui::ListItem& item) {
    const int* value = item.getValue(1).cast<int>();
    const int mode = value ? *value : WHOLE;
    preview->animation = nullptr;
    base::Model* model = preview->model;
    const char* text = item.getText(0);
    for (base::SceneNode* child : preview->scene->getRoot()->getChildren()) {
        const char* name = child->getName();
        if (strcmp(name, "meshes") == 0) {
            child->setVisible(mode == MESH || (mode == WHOLE && !model->getLayout()));
            for (base::Drawable* d : child->getDrawables()) {
                if (mode == WHOLE) {
                    d->setVisible(true);
                    continue;
                }
                base::Mesh* mesh = static_cast<base::DrawableMesh*>(d)->getMesh();
                const char* meshName = model->getMeshName(mesh);
                d->setVisible(meshName && text && strcmp(meshName, text) == 0);
            }
        } else if (strcmp(name, "layout") == 0) {
            child->setVisible(mode == WHOLE);
        } else if (strcmp(name, "animation") == 0) {
            preview->frame = 0;
            child->setVisible(mode == ANIMATION);
            base::Animation* const* animation = item.getValue(2).cast<base::Animation*>();
            preview->animation = animation ? *animation : nullptr;
            poseSkeleton(preview, 0);
        }
    }
    buildPreview(preview);
    render(preview);
}

void ModelViewer::onPreviewMouse(Preview* preview, const Point& position, int buttons) {
    base::OrbitCamera* camera = preview->camera.get();
    const int held = buttons & (base::MOUSE_LEFT | base::MOUSE_MIDDLE | base::MOUSE_RIGHT);
    if (held == base::MOUSE_RIGHT) {
        camera->update(base::INPUT_MOUSE);
        render(preview);
    } else if (held == base::MOUSE_MIDDLE) {
        const gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
        const int dy = root ? root->getMouseDelta().y : 0;
        const vec3 target = camera->getTarget();
        const float d = vec3::distance(camera->getPosition(), target);
        // A long drag would put the camera on or behind its target
        const float distance = std::max(d * (1 - 0.004f * (float)dy), camera->getNear());
        camera->setPosition(target + camera->getZAxis() * distance);
        render(preview);
    } else if (held == base::MOUSE_LEFT) {
        const float s = 0.005f * vec3::distance(camera->getTarget(), camera->getPosition());
        const float dx = (float)(position.x - preview->last.x), dy = (float)(position.y - preview->last.y);
        const vec3 move = -(camera->getYAxis() * dy + camera->getXAxis() * dx) * s;
        camera->setTarget(camera->getTarget() + move);
        render(preview);
    }
    preview->last = position;
}

void ModelViewer::onPreviewWheel(Preview* preview) {
    preview->camera->update(base::INPUT_WHEEL);
    render(preview);
}

void ModelViewer::onWindowResized(Preview* preview) {
    const Point size = preview->window->getSize();
    if (size.y > 0) preview->camera->setAspect((float)size.x / (float)size.y);
    render(preview);
}

gui::Widget* ModelViewer::openAsset(const Asset& asset) {
    if (!asset.file.isValid()) return nullptr;
    const char* dot = strrchr(asset.file.getName(), '.');
    if (!dot || (strcmp(dot, ".bm") != 0 && strcmp(dot, ".obj") != 0)) return nullptr;
    base::Resources* resources = base::Resources::getInstance();
    gui::Root* root = getEditor() ? getEditor()->getGUI() : nullptr;
    if (!resources || !root) return nullptr;
    const std::string name = !asset.name.empty() ? asset.name.c_str() : asset.file.getPath().c_str();
    base::Model* model = resources->models.get(name.c_str());
    if (!model) return nullptr;
    gui::Widget* source = root->getNamedWidget("filepreview");
    if (!source) return nullptr;

    auto preview = std::make_unique<Preview>();
    Preview* p = preview.get();
    p->model = model;
    if (model->getSkeleton()) p->skeleton = std::make_unique<base::Skeleton>(*model->getSkeleton());
    p->material.reset(createPreviewMaterial());
    p->scene.reset(buildScene(p));
    p->camera = std::make_unique<base::OrbitCamera>(90.f, 1.f, 0.1f, 100.f);
    p->queue = std::make_unique<base::RenderQueue>();
    p->chain.reset(base::CompositorChain::createDefault());
    p->chain->setCamera(p->camera.get());
    p->target =
        std::make_unique<base::FrameBuffer>(PREVIEW_SIZE, PREVIEW_SIZE, base::Texture::RGBA8, base::Texture::D24S8);
    p->image =
        root->getRenderer()->addImage(name.c_str(), PREVIEW_SIZE, PREVIEW_SIZE, p->target->getColourTexture(0).getID());

    gui::Widget* window = source->clone();
    if (!window) return nullptr;
    p->window = window;
    const Point client = window->getClientRect().size();
    window->setSize(Point(PREVIEW_SIZE, PREVIEW_SIZE) + window->getSize() - client);
    window->setName(name.c_str());

    gui::Combobox* list = gui::Widget::cast<gui::Combobox>(window->getWidget(0u));
    gui::Image* image = gui::Widget::cast<gui::Image>(window->getWidget(1u));
    if (list) {
        if (model->getMeshCount() > 1) {
            list->addItem(model->getLayout() ? "Layout" : "Combined", (int)WHOLE);
            for (int i = 0; i < model->getMeshCount(); ++i)
                if (!list->findItem(model->getMeshName(i))) list->addItem(model->getMeshName(i), (int)MESH);
        }
        if (model->getAnimationCount() > 0 && p->skeleton) {
            buildBones(p);
            if (model->getMeshCount() == 1) list->addItem("Mesh", (int)WHOLE);
            for (int i = 0; i < model->getAnimationCount(); ++i) {
                base::Animation* animation = model->getAnimation(i);
                list->addItem(animation->getName(), (int)ANIMATION, animation);
            }
        }
    }
    if (image) {
        image->setImage(p->image);
        image->eventMouseMove.bind(
            [this, p](gui::Widget*, const Point& position, int buttons) { onPreviewMouse(p, position, buttons); });
        image->eventMouseWheel.bind([this, p](gui::Widget*, int) { onPreviewWheel(p); });
    }
    if (gui::Window* w = gui::Widget::cast<gui::Window>(window))
        w->eventWindowResized.bind([this, p](gui::Window*) { onWindowResized(p); });
    m_previews.push_back(preview.release());
    if (list) list->eventSelected.bind([this, p](gui::Combobox*, gui::ListItem& item) { onViewSelected(p, item); });
    if (list && list->getItemCount() > 0) {
        list->selectItem(0, true);
    } else {
        if (list) list->setVisible(false);
        buildPreview(p);
        render(p);
    }
    return window;
}

void ModelViewer::update() {
    for (Preview* p : m_previews) {
        if (!p->window || !p->window->isVisible() || !p->animation) continue;
        const int frames = p->animation->getFrameCount();
        if (frames <= 1) continue;
        p->frame += p->animation->getRate() * STEP;
        if (p->frame > (float)frames) p->frame -= (float)frames;
        poseSkeleton(p, p->frame);
    }
}

} // namespace editor
