/*
 * Builds a projection matrix from one of three kinds of parameters, keeps a position with an
 * orientation, and derives view matrices, culling planes, window coordinates and picking rays from
 * them. Projection setters rebuild m_projection at once, and view matrices are computed on each
 * request. The view-projection matrix and the planes are a snapshot taken by updateFrustum, which
 * has to run after the last change to position, orientation or projection and before the culling
 * tests.
 */
#include "scene/camera.h"
#include <cstdio>

namespace base {

namespace {

// Columns of a rotation matrix.
inline void setColumn(Matrix& m, int c, const vec3& v) {
    m.m[c * 4] = v.x;
    m.m[c * 4 + 1] = v.y;
    m.m[c * 4 + 2] = v.z;
}
inline vec3 column(const Matrix& m, int c) { return vec3(m.m + c * 4); }

// Below this squared sine the up vector is treated as parallel to the view
// direction: the cross product is then mostly rounding error and its
// direction meaningless.
constexpr float PARALLEL_EPSILON = 1e-10f;

void perspectiveMatrix(Matrix& m, float fovDegrees, float aspect, float near, float far) {
    if (aspect == 0) printf("Error: Invalid camera aspect ratio\n");
    float f = 1.f / tanf(fovDegrees * 0.017453292f / 2);
    for (float& e : m.m) e = 0;
    m.m[0] = f / aspect;
    m.m[5] = f;
    // With m[11] = -1 the divisor w is the distance in front of the eye. Near 1 and far 3 give -2
    // here and -3 in m[14], so z = -1 ends at -1 / 1 = -1 and z = -3 at 3 / 3 = 1.
    m.m[10] = (far + near) / (near - far);
    m.m[11] = -1;
    m.m[14] = 2 * far * near / (near - far);
}

// The depth row maps eye z = far to -1 and eye z = near to +1; callers pick
// near and far with this in mind (a shadow camera passes near 10, far -20).
void orthographicMatrix(Matrix& m, float left, float right, float bottom, float top, float near, float far) {
    m.setIdentity();
    m.m[0] = 2 / (right - left);
    m.m[5] = 2 / (top - bottom);
    m.m[10] = -2 / (far - near);
    m.m[12] = -(right + left) / (right - left);
    m.m[13] = -(top + bottom) / (top - bottom);
    m.m[14] = (near + far) / (far - near);
}

void frustumAnglesMatrix(Matrix& m, float left, float right, float bottom, float top, float near, float far) {
    // The tangents are the frustum's edges at distance 1, so near plays no part in the x and y
    // terms. Edges at -45 and 45 degrees give l = -1 and r = 1, hence a scale of 1 and no shift in
    // m[8].
    float l = tanf(left), r = tanf(right), b = tanf(bottom), t = tanf(top);
    m.setIdentity();
    m.m[0] = 2 / (r - l);
    m.m[5] = 2 / (t - b);
    m.m[8] = (r + l) / (r - l);
    m.m[9] = (t + b) / (t - b);
    float d = far - near;
    if (d > 0) {
        m.m[10] = -(near + far) / d;
        m.m[14] = -2 * far * near / d;
    } else {
        // A far value not beyond near selects a projection without a far limit: depth becomes 1 -
        // (near + far) / distance, which approaches 1 as the distance grows.
        m.m[10] = -1;
        m.m[14] = -(near + far);
    }
    m.m[11] = -1;
    m.m[15] = 0;
}

} // namespace

Camera::Camera()
    : m_projectionType(ORTHOGRAPHIC), m_left(-1), m_right(1), m_bottom(-1), m_top(1), m_near(-1), m_far(1) {}

Camera::Camera(int width, int height)
    : m_projectionType(ORTHOGRAPHIC), m_left(0), m_right((float)width), m_bottom(0), m_top((float)height), m_near(-1),
      m_far(1) {
    updateProjection();
}

Camera::Camera(float fov, float aspect, float near, float far)
    : m_projectionType(PERSPECTIVE), m_fov(fov), m_aspect(aspect), m_left(0), m_right(0), m_bottom(0), m_top(0),
      m_near(near), m_far(far) {
    updateProjection();
}

Camera::Camera(float left, float right, float bottom, float top, float near, float far)
    : m_projectionType(FRUSTUM_ANGLES), m_left(left), m_right(right), m_bottom(bottom), m_top(top), m_near(near),
      m_far(far) {
    updateProjection();
}

void Camera::setProjection(int type, float left, float right, float top, float bottom, float near, float far, float fov,
                           float aspect) {
    m_projectionType = type;
    m_left = left;
    m_right = right;
    m_top = top;
    m_bottom = bottom;
    m_near = near;
    m_far = far;
    m_fov = fov;
    m_aspect = aspect;
    updateProjection();
}

void Camera::setOrtho(int width, int height) {
    // Top is 0 and bottom is height, so the y scale is negative and y = 0 lands on the upper edge.
    setProjection(ORTHOGRAPHIC, 0, (float)width, 0, (float)height, -1, 1, 0, 0);
}

void Camera::setOrthoCentred(float width, float height, float near, float far) {
    setProjection(ORTHOGRAPHIC, -width / 2, width / 2, -height / 2, height / 2, near, far, 0, 0);
}

void Camera::setPerspective(float fov, float aspect, float near, float far) {
    setProjection(PERSPECTIVE, 0, 0, 0, 0, near, far, fov, aspect);
}

void Camera::setFrustumAngles(float left, float right, float bottom, float top, float near, float far) {
    setProjection(FRUSTUM_ANGLES, left, right, top, bottom, near, far, 0, 0);
}

void Camera::setClip(float near, float far) {
    m_near = near;
    m_far = far;
    updateProjection();
}

void Camera::setFov(float fov) {
    m_fov = fov;
    updateProjection();
}

void Camera::setAspect(float aspect) {
    m_aspect = aspect;
    updateProjection();
}

// Has to follow any direct change to the stored parameters. A type outside the three cases leaves
// m_projection as it was.
void Camera::updateProjection() {
    switch (m_projectionType) {
    case ORTHOGRAPHIC:
        orthographicMatrix(m_projection, m_left, m_right, m_bottom, m_top, m_near, m_far);
        break;
    case PERSPECTIVE:
        perspectiveMatrix(m_projection, m_fov, m_aspect, m_near, m_far);
        break;
    case FRUSTUM_ANGLES:
        frustumAnglesMatrix(m_projection, m_left, m_right, m_bottom, m_top, m_near, m_far);
        break;
    }
}

void Camera::lookAt(const vec3& position, const vec3& target, const vec3& up) {
    m_position = position;
    vec3 z = position - target;
    // Looking at its own position gives no direction: keep the old orientation.
    if (z.isZero()) return;
    z.normalise();
    // Both factors have unit length, so the squared length of the product is the squared sine that
    // PARALLEL_EPSILON is meant for.
    vec3 x = up.normalised().cross(z);
    if (x.lengthSquared() < PARALLEL_EPSILON) {
        // Up is parallel to the view direction (or zero), so it fixes no
        // roll. Keep the current x axis as far as it is perpendicular to the
        // new z, so that looking straight up or down turns smoothly.
        x = getXAxis();
        x -= z * x.dot(z);
        if (x.lengthSquared() < PARALLEL_EPSILON) {
            // The old x axis is the view direction itself: take any perpendicular.
            vec3 a = fabsf(z.x) < 0.5f ? vec3(1, 0, 0) : vec3(0, 1, 0);
            // Neither choice can be parallel to z: if |z.x| is at least 0.5, |z.y| is at most
            // about 0.87, so at least half of a's length remains once its share along z is
            // removed.
            x = a - z * a.dot(z);
        }
    }
    x.normalise();
    // This order completes a right-handed set. The axes must be perpendicular and of unit length
    // because buildViewMatrix inverts the orientation by transposing it.
    vec3 y = z.cross(x).normalise();
    setColumn(m_orientation, 0, x);
    setColumn(m_orientation, 1, y);
    setColumn(m_orientation, 2, z);
}

// Each case gives the new direction of the axis that follows the turned one, in terms of the old
// axes; a cross product then yields the third. A quarter turn about axis 1 has r = (1, 0, 0), so
// the new z axis is the old x axis. Positive angles turn the view left about axis 1 and down about
// axis 0.
void Camera::rotate(int axis, float angle) {
    float s = sinf(angle), c = cosf(angle);
    vec3 r;
    switch (axis) {
    case 0:
        r.set(0, c, -s);
        break;
    case 1:
        r.set(s, 0, c);
        break;
    case 2:
        r.set(c, s, 0);
        break;
    default:
        return;
    }
    Matrix& o = m_orientation;
    vec3 n = (column(o, 0) * r.x + column(o, 1) * r.y + column(o, 2) * r.z).normalise();
    setColumn(o, (axis + 1) % 3, n);
    setColumn(o, (axis + 2) % 3, column(o, axis).cross(n));
}

void Camera::setAngles(float pitch, float yaw, float roll) {
    vec3 v(sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch));
    lookAt(m_position, m_position + v, vec3(0, 1, 0));
    if (roll != 0) rotate(2, roll);
}

void Camera::setTransform(const Matrix& transform) {
    m_position = transform.getTranslation();
    m_orientation = transform;
    // A translation left in here would end up in the bottom row when buildViewMatrix transposes
    // the matrix.
    m_orientation.setTranslation(vec3());
}

void Camera::setTransform(const vec3& position, const Quaternion& rotation) {
    rotation.toMatrix(m_orientation);
    m_position = position;
}

void Camera::setReflection(const Camera& source, const vec3& normal, bool flip, float distance) {
    vec3 n = normal.normalised();
    vec3 z = source.getZAxis(), y = source.getYAxis();
    // Moves the position by twice its distance from the plane. With normal (0, 1, 0) and distance
    // 1, a source at y = 5 is 4 above the plane and ends at 5 - 8 = -3.
    vec3 position = source.m_position - n * (2 * (n.dot(source.m_position) - distance));
    z -= n * (2 * n.dot(z));
    y -= n * (2 * n.dot(y));
    // Mirroring all three axes would give a left-handed set. Only z and y are mirrored and lookAt
    // derives x from them, so the orientation stays a proper rotation.
    lookAt(position, position - z, y);
    // Negating left, right and aspect together reverses the projection's x scale whichever type is
    // in use.
    float s = flip ? -1.f : 1.f;
    m_projectionType = source.m_projectionType;
    m_fov = source.m_fov;
    m_aspect = source.m_aspect * s;
    m_left = source.m_left * s;
    m_right = source.m_right * s;
    m_bottom = source.m_bottom;
    m_top = source.m_top;
    m_near = source.m_near;
    m_far = source.m_far;
    updateProjection();
}

Matrix Camera::getViewMatrix() const {
    Matrix m = m_orientation;
    m.setTranslation(m_position);
    return m.inverseRigid();
}

Matrix Camera::buildViewMatrix() const {
    Matrix v = m_orientation.transposed();
    v.setTranslation(vec3());
    v.setTranslation(v * -m_position);
    return v;
}

void Camera::updateFrustum() {
    m_viewProjection = m_projection * buildViewMatrix();
    const float* m = m_viewProjection.m;
    for (int i = 0; i < 6; ++i) {
        int row = i >> 1;
        float s = (i & 1) ? -1.f : 1.f;
        FrustumPlane& p = m_planes[i];
        // A visible point has each clip coordinate between -w and w, so the fourth matrix row plus
        // or minus row 0, 1 or 2 is a plane: i = 0 stands for w + x >= 0 and i = 1 for w - x >= 0.
        p.normal.set(m[3] + s * m[row], m[7] + s * m[4 + row], m[11] + s * m[8 + row]);
        p.w = m[15] + s * m[12 + row];
        // Dividing w as well leaves the plane where it is and makes dot(normal, p) + w a true
        // distance, which testSphere compares with a radius.
        float len = p.normal.length();
        p.normal /= len;
        p.w /= len;
    }
}

int Camera::testPoint(const vec3& point, int planeMask) const {
    if (planeMask == 0 || planeMask == INSIDE) return planeMask;
    for (int i = 0; i < 6; ++i) {
        if (!(planeMask & (2 << i))) continue;
        const FrustumPlane& p = m_planes[i];
        if (p.normal.dot(point) + p.w < 0) return 0;
    }
    return INSIDE;
}

int Camera::testSphere(const vec3& centre, float radius, int planeMask) const {
    if (planeMask == 0 || planeMask == INSIDE) return planeMask;
    int result = planeMask & ALL_PLANES;
    for (int i = 0; i < 6; ++i) {
        int bit = 2 << i;
        if (!(result & bit)) continue;
        const FrustumPlane& p = m_planes[i];
        float f = p.normal.dot(centre) + p.w;
        if (f <= -radius) return 0;
        // The sphere lies wholly in front of this plane, so its children need not be tested
        // against it. With radius 2, a distance of 3 clears the bit, 1 keeps it and -2 has already
        // returned 0.
        if (f >= radius) result &= ~bit;
    }
    // An empty mask means that every plane was passed, but 0 is the code for outside, so INSIDE
    // replaces it.
    return result ? result : INSIDE;
}

int Camera::testBox(const BoundingBox& box, int planeMask) const {
    if (planeMask == 0 || planeMask == INSIDE) return planeMask;
    int result = planeMask & ALL_PLANES;
    for (int i = 0; i < 6; ++i) {
        int bit = 2 << i;
        if (!(result & bit)) continue;
        const FrustumPlane& p = m_planes[i];
        const vec3& n = p.normal;
        // These are the box corners farthest along and farthest against the plane normal, not clip
        // distances. If the first is behind the plane the whole box is; if the second is in front
        // the whole box is.
        vec3 far(n.x > 0 ? box.max.x : box.min.x, n.y > 0 ? box.max.y : box.min.y, n.z > 0 ? box.max.z : box.min.z);
        vec3 near(n.x > 0 ? box.min.x : box.max.x, n.y > 0 ? box.min.y : box.max.y, n.z > 0 ? box.min.z : box.max.z);
        if (n.dot(far) + p.w <= 0) return 0;
        if (n.dot(near) + p.w > 0) result &= ~bit;
    }
    return result ? result : INSIDE;
}

vec3 Camera::project(const vec3& world, const Point& viewportSize) const {
    const int viewport[4] = {0, 0, viewportSize.x, viewportSize.y};
    vec3 out;
    if (!::project(buildViewMatrix(), m_projection, viewport, out, world.x, world.y, world.z)) return vec3();
    return out;
}

vec3 Camera::unproject(const vec3& window, const Point& viewportSize) const {
    const int viewport[4] = {0, 0, viewportSize.x, viewportSize.y};
    vec3 out;
    if (!::unproject(buildViewMatrix(), m_projection, viewport, out, window.x, window.y, window.z)) return vec3();
    return out;
}

Ray Camera::getRay(const Point& screen, const Point& viewportSize) const {
    const int viewport[4] = {0, 0, viewportSize.x, viewportSize.y};
    const Matrix view = buildViewMatrix();
    const float x = (float)screen.x, y = (float)screen.y;
    const vec3 forward = -getZAxis();
    vec3 far;
    if (m_projectionType != ORTHOGRAPHIC) {
        // Every ray of a perspective camera starts at its position.
        if (!::unproject(view, m_projection, viewport, far, x, y, 1)) return Ray(m_position, forward);
        return Ray(m_position, far - m_position);
    }
    // Orthographic rays are parallel to the view direction. They start at the
    // front-most visible depth, which may lie behind the camera's position
    // since the depth range can include negative distances.
    vec3 near;
    if (!::unproject(view, m_projection, viewport, near, x, y, 0) ||
        !::unproject(view, m_projection, viewport, far, x, y, 1))
        return Ray(m_position, forward);
    const vec3 z = getZAxis();
    // The z axis points towards the viewer, so the larger dot product is the front-most point.
    // With near 10 and far -20, depth 0 lies at eye z = -20 and depth 1 at eye z = 10, and the ray
    // starts at the latter.
    return Ray(near.dot(z) > far.dot(z) ? near : far, forward);
}

} // namespace base
