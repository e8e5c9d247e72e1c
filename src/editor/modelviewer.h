#pragma once
// The model viewer: previews a model file in a window of its own. The model
// is drawn off-screen into a fixed 512 x 512 target that an image of the
// window shows, and redrawn only when something changes (view, camera,
// resize, animation step). A view list chooses the whole model, one mesh or
// one animation, which plays on the skeleton drawn as bones.
//
// A preview poses a copy of the model's skeleton: the model is the shared
// resource, and posing its own skeleton would move every other user of it.
// Previews, their scenes, targets and gui images go with the viewer.

#include "editor/editorcomponent.h"
#include "maths.h"
#include "scene/shader.h"

#include <memory>
#include <vector>

namespace base {
class Animation;
class CompositorChain;
class Drawable;
class FrameBuffer;
class Material;
class Mesh;
class Model;
class OrbitCamera;
class RenderQueue;
class Scene;
class Skeleton;
} // namespace base

namespace gui {
class Combobox;
class ListItem;
} // namespace gui

namespace editor {

class ModelViewer : public EditorComponent {
public:
    // Column 1 of each view-list item
    enum ViewMode { WHOLE = 0, MESH = 1, ANIMATION = 2 };

    struct Preview {
        Preview();
        ~Preview();
        gui::Widget* window = nullptr;
        std::unique_ptr<base::Scene> scene;
        base::Model* model = nullptr;
        std::unique_ptr<base::OrbitCamera> camera;
        std::unique_ptr<base::Material> material;
        std::unique_ptr<base::RenderQueue> queue;
        std::unique_ptr<base::CompositorChain> chain;
        std::unique_ptr<base::FrameBuffer> target;
        base::Animation* animation = nullptr;
        float frame = 0;
        Point last;
        // The preview's own pose of the model's skeleton, and the bone
        // drawables' matrices
        std::unique_ptr<base::Skeleton> skeleton;
        std::vector<Matrix> boneMatrices;
        std::vector<std::unique_ptr<base::Drawable>> drawables;
        int image = -1;
        int renders = 0; // pictures drawn so far
    };

    ModelViewer();
    ~ModelViewer() override;

    void initialise() override {}
    void update() override;
    gui::Widget* openAsset(const Asset& asset) override;

    const std::vector<Preview*>& getPreviews() const { return m_previews; }
    Preview* findPreview(const gui::Widget* window) const;

    base::Material* createPreviewMaterial();
    base::Scene* buildScene(Preview* preview);
    void buildBones(Preview* preview);
    void buildPreview(Preview* preview);
    void poseSkeleton(Preview* preview, float frame);
    void render(Preview* preview);

    void onViewSelected(Preview* preview, const gui::ListItem& item);
    void onPreviewMouse(Preview* preview, const Point& position, int buttons);
    void onPreviewWheel(Preview* preview);
    void onWindowResized(Preview* preview);

    // The near and far clip distances for a framing radius
    static vec2 clipRange(float radius);

private:
    base::Mesh* getBoneMesh();

    std::vector<Preview*> m_previews;
    base::OwningShader m_shader;
    std::unique_ptr<base::Mesh> m_boneMesh;
};

} // namespace editor
