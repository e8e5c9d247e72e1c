#pragma once

// Perspective cameras that move themselves from input once per update step:
// the first-person camera flies or walks with the keyboard and looks with the
// mouse; the orbit camera circles a target, pans it over the ground, zooms
// with the wheel and can drag the target across a plane.

#include "scene/camera.h"

namespace base {

class Input;

class CameraBase : public Camera {
public:
    // An aspect of 0 takes the window's.
    CameraBase(float fov, float aspect, float near, float far);

    void setSpeed(float moveSpeed, float mouseSensitivity);
    // Seconds to reach full speed; 0 is immediate.
    void setSmoothing(float move, float turn);
    // Keeps the camera upright about up; a zero vector turns that off.
    void setUp(const vec3& up);
    void setPitchLimits(float min, float max) { m_pitchLimits.set(min, max); }
    void setMovementActions(int forward, int back, int left, int right, int up = -1, int down = -1);
    // Mouse turning only while look is held (-1: always); drag moves an orbit
    // camera's target across its drag plane; zoomDrag zooms with vertical movement.
    void setMouseActions(int look, int drag = -1, int zoomDrag = -1);
    void setAxisActions(int turnX, int turnY);
    void invertMouse(bool x, bool y);
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    // While on, the pointer is held at the window centre; switching off puts
    // it back where it was.
    virtual void setMouseMode(bool on);

    // Moves from this step's input over the game's frame time. inputFlags:
    // bit 0 keyboard, bit 1 mouse buttons and movement, bit 2 wheel; a set bit
    // means the camera may use that kind of input.
    void update(int inputFlags);
    // The same over a given frame time in seconds.
    virtual void update(int inputFlags, float frameTime) = 0;

    bool isEnabled() const { return m_enabled; }
    bool getMouseMode() const { return m_mouseMode; }
    float getMoveSpeed() const { return m_moveSpeed; }
    const vec2& getSensitivity() const { return m_sensitivity; }
    const vec3& getVelocity() const { return m_velocity; }

protected:
    // The frame time made safe to step and divide by: at most a quarter of a
    // second, and never 0, which would turn rates into NaN orientations.
    static float stepTime(float frameTime);
    // Camera-space movement from the held movement actions.
    vec3 readMovement(const Input& input) const;
    // Holds the pointer at the window centre after it moved.
    void holdPointer(Input& input) const;
    // The step's pointer movement that turns the view: all of it without a
    // look action, else only what was made while the action was held
    Point lookMotion(const Input& input) const;

    float m_moveSpeed = 10;
    vec2 m_sensitivity = vec2(0.004f, 0.004f);
    float m_moveSmoothing = 0;
    float m_turnSmoothing = 0;
    bool m_enabled = true;
    bool m_mouseMode = false;
    Point m_savedMouse;
    vec3 m_velocity;
    vec2 m_turnVelocity;
    bool m_hasUp = false;
    vec3 m_up;
    vec2 m_pitchLimits = vec2(-8, 8);
    int m_forward = 0, m_back = 1, m_left = 2, m_right = 3;
    int m_upAction = -1, m_downAction = -1;
    int m_lookAction = -1;
    int m_dragAction = -1;
    int m_zoomDragAction = -1;
    int m_turnXAction = -1, m_turnYAction = -1;
};

class FPSCamera : public CameraBase {
public:
    FPSCamera(float fov, float aspect, float near, float far);
    using CameraBase::update;
    void update(int inputFlags, float frameTime) override;
};

class OrbitCamera : public CameraBase {
public:
    OrbitCamera(float fov, float aspect, float near, float far);
    using CameraBase::update;
    void update(int inputFlags, float frameTime) override;

    // The camera moves with the target.
    void setTarget(const vec3& target);
    const vec3& getTarget() const { return m_target; }
    void setOrbit(float yaw, float pitch, float distance);
    void setDistanceLimits(float min, float max);
    void setZoomActions(int zoomIn, int zoomOut) {
        m_zoomInAction = zoomIn;
        m_zoomOutAction = zoomOut;
    }
    // Share of the remaining zoom per wheel step, and share of the pending
    // zoom applied per update.
    void setZoomStep(float step, float lerp = 1) {
        m_zoomStep = step;
        m_zoomLerp = lerp;
    }
    // Dragging moves the target across the plane dot(normal, p) = distance.
    void setDragPlane(const vec3& normal, float distance) {
        m_dragPlaneNormal = normal;
        m_dragPlaneDistance = distance;
    }
    void clearDragPlane() { m_dragPlaneNormal = vec3(); }
    float getMinDistance() const { return m_minDistance; }
    float getMaxDistance() const { return m_maxDistance; }

private:
    vec3 m_target;
    int m_zoomInAction = -1, m_zoomOutAction = -1;
    float m_minDistance = 0, m_maxDistance = 0;
    float m_zoomStep = 0.2f;
    float m_zoomLerp = 1;
    float m_pendingZoom = 0;
    float m_dragPlaneDistance = 0;
    vec3 m_dragPlaneNormal; // zero: no dragging
    vec3 m_dragStart;       // zero: no drag in progress
};

} // namespace base
