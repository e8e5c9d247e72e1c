#pragma once

// A viewpoint to draw from: a projection, a position with a rotation-only
// orientation, the view matrix derived from them, frustum planes for culling
// and conversions between world points, window coordinates and picking rays.

#include "maths.h"

namespace base {

class Camera {
public:
    enum ProjectionType { ORTHOGRAPHIC = 0, PERSPECTIVE = 1, FRUSTUM_ANGLES = 2 };

    // A point p is inside when dot(normal, p) + w >= 0.
    struct FrustumPlane {
        vec3 normal;
        float w;
    };

    // Plane masks for the culling tests: bit (2 << i) selects plane i
    // (left, right, bottom, top, near, far); the value 1 means wholly inside
    // and 0 outside.
    static constexpr int INSIDE = 1;
    static constexpr int ALL_PLANES = 0x7e;

    Camera();
    // Orthographic pixel camera with y growing upwards.
    Camera(int width, int height);
    Camera(float fov, float aspect, float near, float far);
    // Off-axis frustum from four angles in radians.
    Camera(float left, float right, float bottom, float top, float near, float far);
    virtual ~Camera() {}

    virtual Matrix getViewMatrix() const;

    // Note the order: top before bottom.
    void setProjection(int type, float left, float right, float top, float bottom, float near, float far, float fov,
                       float aspect);
    // y grows downwards, unlike the (width, height) constructor.
    void setOrtho(int width, int height);
    void setOrthoCentred(float width, float height, float near, float far);
    void setPerspective(float fov, float aspect, float near, float far);
    void setFrustumAngles(float left, float right, float bottom, float top, float near, float far);
    void setClip(float near, float far);
    void setFov(float fov);
    void setAspect(float aspect);
    void updateProjection();

    void lookAt(const vec3& position, const vec3& target, const vec3& up);
    void setAngles(float pitch, float yaw, float roll);
    // Rotates the orientation about its own axis 0, 1 or 2.
    void rotate(int axis, float angle);
    void setTransform(const Matrix& transform);
    void setTransform(const vec3& position, const Quaternion& rotation);
    // The mirror image of source in the plane dot(normal, p) = distance; flip
    // mirrors the picture horizontally as well.
    void setReflection(const Camera& source, const vec3& normal, bool flip, float distance);
    void setPosition(const vec3& position) { m_position = position; }

    const vec3& getPosition() const { return m_position; }
    const Matrix& getOrientation() const { return m_orientation; }
    vec3 getXAxis() const { return vec3(m_orientation.m); }
    vec3 getYAxis() const { return vec3(m_orientation.m + 4); }
    // Points from what the camera looks at back to the camera.
    vec3 getZAxis() const { return vec3(m_orientation.m + 8); }
    const Matrix& getProjectionMatrix() const { return m_projection; }
    const Matrix& getViewProjectionMatrix() const { return m_viewProjection; }
    int getProjectionType() const { return m_projectionType; }
    float getFov() const { return m_fov; }
    float getAspect() const { return m_aspect; }
    float getNear() const { return m_near; }
    float getFar() const { return m_far; }

    // Only callers that cull update the planes; nothing else keeps them current.
    void updateFrustum();
    const FrustumPlane& getFrustumPlane(int index) const { return m_planes[index]; }
    const FrustumPlane* getFrustumPlanes() const { return m_planes; }

    // Each test takes the mask returned for the parent of a hierarchy, so
    // planes already passed are not tested again.
    int testPoint(const vec3& point, int planeMask = ALL_PLANES) const;
    int testSphere(const vec3& centre, float radius, int planeMask = ALL_PLANES) const;
    int testBox(const BoundingBox& box, int planeMask = ALL_PLANES) const;

    // Window coordinates: origin at the bottom left, depth 0 at the near plane
    // and 1 at the far plane. Failures give (0, 0, 0).
    vec3 project(const vec3& world, const Point& viewportSize) const;
    vec3 unproject(const vec3& window, const Point& viewportSize) const;
    // The picking ray through a window point, pointing into the scene.
    Ray getRay(const Point& screen, const Point& viewportSize) const;

protected:
    // The view matrix built directly from position and orientation.
    Matrix buildViewMatrix() const;

    int m_projectionType;
    float m_fov = 0;
    float m_aspect = 0;
    float m_left, m_right, m_bottom, m_top;
    float m_near, m_far;

public:
    // Public so that the input-driven cameras and tools can move the camera
    // directly; the orientation's translation stays 0.
    vec3 m_position;
    Matrix m_orientation;

protected:
    Matrix m_projection;
    Matrix m_viewProjection;
    FrustumPlane m_planes[6] = {};
};

} // namespace base
