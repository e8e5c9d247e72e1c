#pragma once

// The transform gizmo: arrows, rings or scale handles drawn over everything at
// the selected node, at a constant size on screen. It never touches the node:
// its owner copies the node's transform in while idle and copies the gizmo's
// values back while a drag is in progress. Picking and dragging need no
// OpenGL; the shared handle geometry and material are made at the first draw
// and live until the process ends.

#include "maths.h"
#include "scene/drawable.h"

namespace base {
class Camera;
class RenderState;
} // namespace base

namespace editor {

class Gizmo : public base::Drawable {
public:
    enum Mode { MOVE = 0, ROTATE = 1, SCALE = 2 };

    // One mouse event as the gizmo sees it. The mouse position is in window
    // coordinates with y counted from the bottom edge.
    struct MouseRay {
        vec3 origin;
        vec3 direction;
        vec2 mouse;
        base::Camera* camera = nullptr;
        Point viewport;
        // Window x, y and depth of a world point
        vec3 project(const vec3& world) const;
    };

    Gizmo();
    ~Gizmo() override;

    static void makeRay(MouseRay& ray, base::Camera* camera, int x, int y, int width, int height);

    void draw(base::RenderState* state) override;

    // The world matrix of the target's parent
    void setTransform(const Matrix& parent);
    void setTransform(const Matrix& parent, const Quaternion& rotation);
    void setPosition(const vec3& position) { m_position = position; }
    void setOrientation(const Quaternion& orientation) { m_orientation = orientation; }
    void setScale(const vec3& scale) { m_scale = scale; }
    const vec3& getPosition() const { return m_position; }
    const Quaternion& getOrientation() const { return m_orientation; }
    const vec3& getScale() const { return m_scale; }

    void setMode(int mode) { m_mode = mode; }
    int getMode() const { return m_mode; }
    int getHandle() const { return m_handle; }
    float getSize() const { return m_size; }

    // Handle frame for world or parent space
    void setLocalOrientation(const Matrix& frame);
    void setLocalOrientation(const Quaternion& frame);
    // Handle frame following the target's own orientation
    void updateLocalOrientation();
    bool isLocalSpace() const { return m_localSpace; }

    bool beginDrag(const MouseRay& ray);
    // While dragging: true when the target changed. Otherwise a hover that
    // returns true when the handle under the pointer changed.
    bool drag(const MouseRay& ray);
    void endDrag() { m_dragging = false; }
    bool isDragging() const { return m_dragging; }
    bool hitTest(const MouseRay& ray) const;

    vec3 getWorldCentre() const { return m_parentTransform * m_position; }
    // Handle length for this camera, a fixed fraction of the view depth so
    // that the gizmo keeps its size on screen; every draw does this
    void updateSize(const base::Camera& camera);

private:
    int pickHandle(const MouseRay& ray, float tolerance, float& grab) const;
    void getFrames(const Quaternion& orientation, Quaternion& frame, Quaternion& relative) const;
    Quaternion parentRotation() const;

    Quaternion m_orientation;
    vec3 m_position;
    vec3 m_scale = vec3(1, 1, 1);
    Matrix m_parentTransform;
    Quaternion m_parentRotation;
    Quaternion m_spaceOrientation;
    bool m_localSpace = false;
    int m_mode = MOVE;
    int m_handle = 0;
    float m_grab = 0;
    bool m_dragging = false;
    float m_screenScale = 0.2f;
    float m_size = 1.0f;
    Quaternion m_dragStart;
};

} // namespace editor
