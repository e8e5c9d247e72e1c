/*
 * Finds the gizmo handle under a mouse ray, turns further rays into a new position or orientation,
 * and draws the handles as line strips. A drag starts in beginDrag, which stores the handle and
 * where it was gripped; drag then measures each ray against that grip. Picking, dragging and
 * drawing build their shapes from the same frames and from m_size, so a change to one geometry
 * must be made in the others too. The size follows the camera at draw time or through updateSize,
 * so picking works with the size last computed. Results stay in the parent's frame, while rays and
 * handles are in world space.
 */
#include "editor/gizmo.h"
#include "hardwarebuffer.h"
#include "opengl.h"
#include "scene/autovariables.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/renderqueue.h"
#include "scene/shader.h"
#include "scene/shadervars.h"
#include <cmath>
#include <cstdio>

using namespace base;
using editor::Gizmo;

namespace {

constexpr float TOLERANCE = 36;     // squared pixels: within 6 pixels of a handle
constexpr float NO_TOLERANCE = 1e8; // picking switched off: always a hit
constexpr double HALF_PI = 1.57079632679;

const char* vertexSource =
    "#version 130\nin vec4 vertex;\nuniform mat4 transform;\nvoid main() { gl_Position=transform "
    "* vertex; }\n";
const char* fragmentSource =
    "#version 130\nuniform vec4 colour;\nout vec4 fragment;\nvoid main() { fragment = colour; }\n";

enum { ARROW, BOX, RING, SHAPES };

// Handle geometry and material shared by every gizmo for the whole process
struct Shared {
    HardwareVertexBuffer* buffers[SHAPES] = {};
    unsigned vaos[SHAPES] = {};
    // The ring's 46 vertices are 43 for the circle and 3 for its marker; the rings facing the
    // camera draw just the first 43.
    int counts[SHAPES] = {6, 7, 46};
    Material* material = nullptr;
};
Shared& shared() {
    static Shared s;
    return s;
}

// The pure rotation of a matrix that may carry scale
Quaternion rotationOf(const Matrix& m) {
    // Scale sits in the lengths of the three columns, so normalising them leaves the rotation.
    Matrix r;
    for (int c = 0; c < 3; ++c) {
        vec3 axis = vec3(m.m + c * 4).normalised();
        r.m[c * 4] = axis.x, r.m[c * 4 + 1] = axis.y, r.m[c * 4 + 2] = axis.z;
    }
    return Quaternion(r).normalise();
}

vec3 unitAxis(int k) { return vec3(k == 0, k == 1, k == 2); }

// Gimbal rings 1 to 3 for the orientation relative to the handle frame
void getRings(const Quaternion& relative, Quaternion rings[3]) {
    vec3 z = relative.zAxis();
    vec3 y = relative.yAxis();
    // a is the heading of the relative z axis and b its elevation. For z = (0, 0, 1), a is 0 and b
    // is -pi/2; for z = (1, 0, 0), a is -pi/2 and b is unchanged. The first ring turns with a, the
    // second adds b, and the third follows the whole orientation.
    double a = atan2((double)z.z, (double)z.x) - HALF_PI;
    double b = -atan2((double)z.y, sqrt((double)z.x * z.x + (double)z.z * z.z)) - HALF_PI;
    // The same z axis can also be reached upside down, by half a turn of heading and a pitch over
    // the top. When y points downwards that solution is taken: b = -pi/2 becomes 5pi/2, a quarter
    // turn the other way.
    if (y.y < 0) {
        a = a - 3.14159265359;
        b = 6.28318530717 - b;
    }
    rings[0] = Quaternion(0.707107f, 0.707107f, 0, 0) * Quaternion(vec3(0, 0, 1), (float)a);
    rings[1] = rings[0] * Quaternion(0.5f, 0.5f, 0.5f, 0.5f) * Quaternion(vec3(0, 0, 1), (float)b);
    rings[2] = relative;
}

// Nearest point of the screen segment a-b to the mouse: its fraction t along
// the segment and its window depth
bool segmentTest(const vec2& mouse, const vec3& a, const vec3& b, float tolerance, float& t, float& depth) {
    vec2 d = b.xy() - a.xy();
    float length2 = d.dot(d);
    // An arrow seen end on is a single point: its start
    t = length2 > 0 ? d.dot(mouse - a.xy()) / length2 : 0.f;
    depth = a.z;
    if (tolerance >= NO_TOLERANCE) return true;
    // Clamping makes a mouse beyond an end measure its distance to that end. On a segment from
    // (100, 100) to (200, 100), a mouse at (150, 104) gives t = 0.5 and 16 squared pixels, a hit;
    // one at (207, 100) is clamped to t = 1 and misses with 49.
    t = clamp(t, 0, 1);
    vec2 nearest = a.xy() + d * t;
    if ((mouse - nearest).lengthSquared() > tolerance) return false;
    depth = a.z + (b.z - a.z) * t;
    return true;
}

// Where the ray meets the plane of a ring: the distance along the ray and the
// angle round the ring from its local x axis, positive towards its local +y
bool ringTest(const Gizmo::MouseRay& ray, const vec3& centre, const Quaternion& orientation, float radius,
              float tolerance, float& t, float& angle) {
    vec3 n = orientation.zAxis();
    float den = n.dot(ray.direction);
    // A drag passes NO_TOLERANCE and must get an angle wherever the mouse goes, so the rejections
    // below apply to picking alone. After a false result t and angle may be unset.
    bool picking = tolerance < NO_TOLERANCE;
    if (picking && den == 0) return false;
    // With the plane z = 0 and a ray from (0, 0, 10) along (0, 0, -1), den is -1 and t is -10 / -1
    // = 10.
    t = den != 0 ? (n.dot(centre) - n.dot(ray.origin)) / den : -1.f;
    if (picking && t < 0) return false;
    vec3 p = ray.origin + ray.direction * t;
    // A dragged ray that is parallel to the plane or meets it behind the origin still needs a
    // direction: a point far along the ray, flattened along the normal, supplies it.
    if (den == 0 || t < 0) {
        p = ray.origin + ray.direction * 100000.f;
        p = p - n * n.dot(p);
    }
    vec3 v = (p - centre).normalised();
    if (picking) {
        // The point of the ring at the same angle is compared with the mouse in pixels, so a hit
        // needs the ring's line and not the disc inside it.
        vec3 w = ray.project(centre + v * radius);
        if ((w.xy() - ray.mouse).lengthSquared() > tolerance) return false;
    }
    vec3 x = orientation.xAxis();
    // Rounding can take the cosine just past 1
    angle = acosf(clamp(v.dot(x), -1, 1));
    // acosf gives 0 to pi without a side. For x = (1, 0, 0) and n = (0, 0, 1) the cross product is
    // (0, -1, 0), so v = (0, 1, 0) keeps +pi/2 and v = (0, -1, 0) becomes -pi/2.
    if (v.dot(x.cross(n)) > 0) angle = -angle;
    return true;
}

// The camera's orientation as a quaternion: its z axis is the camera's
Quaternion viewOrientation(const Camera* camera) {
    Quaternion v = rotationOf(camera->getViewMatrix());
    return v.invert();
}

// Solves the linear part of m for v: the parent-frame direction that m maps to
// v. False when m flattens space (a zero scale).
bool inverseDirection(const Matrix& m, const vec3& v, vec3& out) {
    vec3 c0(m.m), c1(m.m + 4), c2(m.m + 8);
    // Cross products of the columns are the rows of the inverse times the determinant. For a
    // uniform scale of 2 and v = (1, 0, 0), r0 is (4, 0, 0) and det is 8, giving (0.5, 0, 0).
    vec3 r0 = c1.cross(c2), r1 = c2.cross(c0), r2 = c0.cross(c1);
    float det = c0.dot(r0);
    // The negated comparison also rejects a determinant that is not a number; out is then left
    // untouched.
    if (!(fabsf(det) > 1e-12f)) return false;
    out = vec3(r0.dot(v), r1.dot(v), r2.dot(v)) / det;
    return true;
}

// Writes red, green and blue only; alpha is up to the caller. Axis 0 is (0.7, 0, 0) normally and
// (1, 0.4, 0.4) when highlighted.
void setAxisColour(float* colour, int i, bool highlight) {
    for (int c = 0; c < 3; ++c) colour[c] = highlight ? (c == i ? 1.f : 0.4f) : (c == i ? 0.7f : 0.f);
}

Material* createMaterial() {
    Material* material = new Material();
    Pass* pass = material->addPass("default");
    Shader* shader = new Shader();
    shader->attach(new ShaderPart(ShaderPart::VERTEX, vertexSource));
    shader->attach(new ShaderPart(ShaderPart::FRAGMENT, fragmentSource));
    shader->bindAttribute("vertex", 0);
    pass->setShader(shader);
    pass->getVariables().setAuto("transform", 7);
    // Declares colour with four components, which draw looks up and overwrites before each change
    // of colour.
    pass->getVariables().setVec4("colour", 1, 1, 1, 1);
    pass->state.depth = RenderStateFlags::ALWAYS;
    pass->blend = Blend(Blend::ALPHA);
    pass->compile();
    return material;
}

} // namespace

vec3 Gizmo::MouseRay::project(const vec3& world) const { return camera ? camera->project(world, viewport) : vec3(); }

Gizmo::Gizmo() {}

// The vertex arrays belong to all gizmos, so this one lets go of its handle before the base class
// is destroyed.
Gizmo::~Gizmo() { m_vao = 0; }

void Gizmo::makeRay(MouseRay& ray, Camera* camera, int x, int y, int width, int height) {
    ray.camera = camera;
    ray.origin = camera->getPosition();
    ray.mouse = vec2((float)x, (float)y);
    ray.viewport = Point(width, height);
    // The point under the mouse at depth 1 is on the far plane; the line to it from the camera
    // position is the picking ray.
    ray.direction = (camera->unproject(vec3((float)x, (float)y, 1), ray.viewport) - ray.origin).normalised();
}

// Leaves the extra parent rotation from an earlier call of the other overload in force.
void Gizmo::setTransform(const Matrix& parent) { m_parentTransform = parent; }

// The extra rotation affects orientations only: the world centre and the move step use the matrix
// alone.
void Gizmo::setTransform(const Matrix& parent, const Quaternion& rotation) {
    m_parentTransform = parent;
    m_parentRotation = rotation;
}

void Gizmo::setLocalOrientation(const Matrix& frame) {
    m_spaceOrientation = rotationOf(frame);
    m_localSpace = false;
}

void Gizmo::setLocalOrientation(const Quaternion& frame) {
    m_spaceOrientation = frame;
    m_localSpace = false;
}

// Takes a snapshot of the current parent and orientation, so call it after setting those. The
// rotation rings recompute their frame from m_localSpace, but arrows and boxes keep this snapshot
// until the next call.
void Gizmo::updateLocalOrientation() {
    m_spaceOrientation = parentRotation() * m_orientation;
    m_localSpace = true;
}

Quaternion Gizmo::parentRotation() const { return rotationOf(m_parentTransform) * m_parentRotation; }

// Splits the world orientation so that frame * relative gives it back in both cases; the rings are
// built from relative and placed by frame.
void Gizmo::getFrames(const Quaternion& orientation, Quaternion& frame, Quaternion& relative) const {
    Quaternion world = parentRotation() * orientation;
    if (m_localSpace) {
        frame = world;
        relative = Quaternion();
    } else {
        frame = m_spaceOrientation;
        relative = m_spaceOrientation.conjugate() * world;
    }
}

// Returns 0 for none, 1 to 3 for an axis or its ring, 4 for the outer ring facing the camera and 5
// for the small one. The nearest hit wins, by distance along the ray for rings and by window depth
// for arrows. grab receives the ring angle or the fraction along the arrow.
int Gizmo::pickHandle(const MouseRay& ray, float tolerance, float& grab) const {
    const vec3 centre = getWorldCentre();
    float best = 1e8f;
    int handle = 0;
    grab = 0;
    if (!ray.camera) return 0;
    if (m_mode == ROTATE) {
        Quaternion frame, relative, rings[3];
        getFrames(m_orientation, frame, relative);
        getRings(relative, rings);
        float t, angle;
        for (int i = 0; i < 3; ++i) {
            // Radii of 1, 0.95 and 0.9 times the size, the same as in draw.
            float radius = (1 - 0.05f * i) * m_size;
            if (ringTest(ray, centre, frame * rings[i], radius, tolerance, t, angle) && t < best) {
                handle = i + 1;
                grab = angle;
                best = t;
            }
        }
        Quaternion view = viewOrientation(ray.camera);
        float radius = m_size;
        for (int j = 0; j < 2; ++j) {
            if (ringTest(ray, centre, view, radius, tolerance, t, angle) && t < best) {
                handle = 4 + j;
                grab = angle;
                best = t;
            }
            radius *= 0.1f;
        }
    } else {
        const vec3 start = ray.project(centre);
        for (int k = 0; k < 3; ++k) {
            vec3 end = centre + (m_spaceOrientation * unitAxis(k)) * m_size;
            float t, depth;
            if (segmentTest(ray.mouse, start, ray.project(end), tolerance, t, depth) && depth < best) {
                handle = k + 1;
                grab = t;
                best = depth;
            }
        }
    }
    return handle;
}

bool Gizmo::hitTest(const MouseRay& ray) const {
    float grab;
    return pickHandle(ray, TOLERANCE, grab) > 0;
}

bool Gizmo::beginDrag(const MouseRay& ray) {
    m_handle = pickHandle(ray, TOLERANCE, m_grab);
    m_dragging = m_handle > 0;
    if (m_dragging && m_mode == ROTATE) {
        m_dragStart = m_orientation;
        // Handle 5 needs two numbers, so both coordinates are packed into one float: (320, 240)
        // becomes 1200320. A float is exact for whole numbers up to 16777216, so this holds for x
        // from 0 to 4999 and y from 0 to 3354.
        if (m_handle == 5) m_grab = ray.mouse.y * 5000 + ray.mouse.x;
    }
    return m_dragging;
}

bool Gizmo::drag(const MouseRay& ray) {
    // Without a drag this is a hover: the stored handle is what draw highlights.
    if (!m_dragging) {
        float grab;
        int handle = pickHandle(ray, TOLERANCE, grab);
        bool changed = handle != m_handle;
        m_handle = handle;
        m_grab = grab;
        return changed;
    }
    const vec3 centre = getWorldCentre();
    if (m_mode == MOVE) {
        if (m_handle < 1 || m_handle > 3) return false;
        vec3 axis = m_spaceOrientation * unitAxis(m_handle - 1);
        const vec3& u = ray.direction;
        vec3 w = centre - ray.origin;
        float ud = u.dot(axis);
        float den = axis.dot(axis) - ud * ud;
        // A ray along the axis fixes no point on it
        if (!(fabsf(den) > 1e-6f)) return false;
        // Gives the point on the axis line closest to the ray, as a distance from the centre. For
        // an x axis at the origin and a ray from (3, 0, 10) along (0, 0, -1), s is 3; a grab of
        // 0.5 at size 2 takes off 1, so the centre moves by 2. Repeating the same ray then gives 1
        // - 1 = 0, so steps do not pile up.
        float s = (ud * u.dot(w) - axis.dot(w)) / den;
        s -= m_grab * m_size;
        vec3 step;
        // The position is stored in the parent's frame: under a parent scale of 2 a world step of
        // 2 adds 1. A flattened parent or an unusable distance leaves it unchanged.
        if (!std::isfinite(s) || !inverseDirection(m_parentTransform, axis, step)) return false;
        m_position += step * s;
        return true;
    }
    if (m_mode != ROTATE || !ray.camera) return false;
    Quaternion frame, relative;
    // Rings are rebuilt from the orientation at the grab, not the current one, so they stay still
    // while the target turns and the angle remains comparable with m_grab.
    getFrames(m_dragStart, frame, relative);
    Quaternion toParent = parentRotation().invert();
    float t, angle;
    if (m_handle >= 1 && m_handle <= 3) {
        Quaternion rings[3];
        getRings(relative, rings);
        Quaternion ring = frame * rings[m_handle - 1];
        ringTest(ray, centre, ring, m_size, NO_TOLERANCE, t, angle);
        vec3 axis = (toParent * ring).zAxis();
        // The turn is applied to the starting orientation, so rounding does not build up over a
        // drag: gripped at 0.2 and now at 0.5, the target stands 0.3 radians from its start. The
        // axis is in the parent's frame, hence the multiplication from the left.
        m_orientation = Quaternion(axis, angle - m_grab) * m_dragStart;
    } else if (m_handle == 4) {
        Quaternion view = viewOrientation(ray.camera);
        ringTest(ray, centre, view, m_size, NO_TOLERANCE, t, angle);
        vec3 axis = (toParent * view).zAxis();
        m_orientation = Quaternion(axis, angle - m_grab) * m_dragStart;
    } else if (m_handle == 5) {
        int packed = (int)m_grab;
        // Unpacks the starting point: 1200320 gives x0 = 320 and y0 = 240. At 0.01 radians a
        // pixel, a mouse now at (420, 290) means a yaw of 1 and a pitch of -0.5.
        int x0 = packed % 5000, y0 = packed / 5000;
        float pitch = (ray.mouse.y - (float)y0) * -0.01f;
        float yaw = (ray.mouse.x - (float)x0) * 0.01f;
        Quaternion x(toParent * ray.camera->getXAxis(), pitch);
        Quaternion y(toParent * ray.camera->getYAxis(), yaw);
        m_orientation = y * x * m_dragStart;
    } else {
        return false;
    }
    return true;
}

void Gizmo::updateSize(const Camera& camera) {
    // Depth is measured along the camera's z axis, which points backwards, so a centre in front
    // gives a positive size: 10 units away at scale 0.2 makes handles 2 long.
    m_size = (camera.getPosition() - getWorldCentre()).dot(camera.getZAxis()) * m_screenScale;
}

void Gizmo::draw(RenderState* state) {
    Shared& s = shared();
    if (!m_material) {
        if (!s.material) s.material = createMaterial();
        m_material = s.material;
    }
    Pass* pass = m_material ? m_material->getPass(0) : nullptr;
    if (!pass || !pass->getShader() || !pass->getShader()->isLinked()) {
        printf("Gizmo material error\n");
        return;
    }
    Camera* camera = state->getCamera();
    if (!camera) return;
    // The first gizmo drawn builds the geometry for all, which needs a current OpenGL context.
    if (!s.buffers[ARROW]) {
        // Handles run along y from 0 to 1, so scaling by m_size gives the length that pickHandle
        // tests.
        static const float arrow[] = {0, 0, 0, 0.9f, 0.05f, 0.9f, 0, 1, -0.05f, 0.9f, 0, 0.9f};
        static const float box[] = {0, 0, 0, 0.9f, 0.05f, 0.9f, 0.05f, 1, -0.05f, 1, -0.05f, 0.9f, 0, 0.9f};
        // The buffer takes the ring's bytes and releases them as a char array
        char* ringData = new char[46 * 2 * sizeof(float)];
        float* ring = reinterpret_cast<float*>(ringData);
        // The step is 2pi / 42, so point 42 lands on point 0 at (0, 1) and closes the circle. The
        // marker continues the strip from there and ends at (0, 1) again.
        for (int i = 0; i <= 42; ++i) {
            ring[i * 2] = sinf(i * 0.14959966f);
            ring[i * 2 + 1] = cosf(i * 0.14959966f);
        }
        const float marker[] = {0.06f, 0.9f, -0.06f, 0.9f, 0, 1};
        for (int i = 0; i < 6; ++i) ring[86 + i] = marker[i];
        for (int i = 0; i < SHAPES; ++i) {
            s.buffers[i] = new HardwareVertexBuffer(HardwareBuffer::STATIC_DRAW);
            s.buffers[i]->getFormat().addAttribute(POSITION, FLOAT2);
        }
        s.buffers[ARROW]->copyData(arrow, 6, 8);
        s.buffers[BOX]->copyData(box, 7, 8);
        s.buffers[RING]->setData(ringData, 46, 8, true);
        unsigned own = m_vao;
        // The base class works through m_vao, so it is cleared before each bind and read back
        // after, and the gizmo's own value is put back at the end.
        for (int i = 0; i < SHAPES; ++i) {
            m_vao = 0;
            bindVertexBuffer(s.buffers[i]);
            s.vaos[i] = m_vao;
        }
        m_vao = own;
        glBindVertexArray(0);
    }

    state->setMaterial(m_material);
    // Colours must go to the pass actually in use, which may differ from pass 0.
    if (state->getCurrentPass()) pass = state->getCurrentPass();
    float fallback[4] = {1, 1, 1, 1};
    float* colour = pass->getVariables().getFloat("colour");
    // If the pass has no colour of four floats, the writes below land in a scratch array and need
    // no checks.
    if (!colour || pass->getVariables().getSize("colour") < 4) colour = fallback;
    glLineWidth(1.5f);

    const vec3 centre = getWorldCentre();
    const vec3 cameraZ = camera->getZAxis();
    updateSize(*camera);
    AutoVariableSource* source = state->getAutoVariableSource();
    auto drawStrip = [&](int shape, int count, const Matrix& model, bool autoOnly) {
        // The model matrix is set before binding, because the automatic transform is taken from
        // the source at that moment.
        source->setModelMatrix(model);
        pass->bindVariables(source, autoOnly);
        m_vao = s.vaos[shape];
        bindVAO();
        glDrawArrays(GL_LINE_STRIP, 0, count);
    };

    if (m_mode == ROTATE) {
        Quaternion frame, relative, rings[3];
        getFrames(m_orientation, frame, relative);
        getRings(relative, rings);
        colour[3] = 1;
        for (int i = 0; i < 3; ++i) {
            setAxisColour(colour, i, i == m_handle - 1);
            Matrix model;
            (frame * rings[i]).toMatrix(model);
            model.scale((1 - 0.05f * i) * m_size);
            model.setTranslation(centre);
            drawStrip(RING, s.counts[RING], model, false);
        }
        vec3 up(0, 1, 0);
        // Within about 37 degrees of the vertical the cross product with up would become short and
        // unstable, so the x axis stands in.
        if (fabsf(up.dot(cameraZ)) > 0.8f) up = vec3(1, 0, 0);
        vec3 side = up.cross(cameraZ).normalised();
        up = cameraZ.cross(side);
        Matrix model;
        for (int i = 0; i < 3; ++i) {
            model.m[i] = side[i];
            model.m[4 + i] = up[i];
            model.m[8 + i] = cameraZ[i];
        }
        model.scale(m_size);
        model.setTranslation(centre);
        colour[0] = colour[1] = colour[2] = colour[3] = 1;
        drawStrip(RING, 43, model, false);
        model.scale(0.1f);
        // The colour is still white, so just the automatic variables are bound again for the
        // smaller ring.
        drawStrip(RING, 43, model, true);
    } else {
        const vec3 view = (centre - camera->getPosition()).normalised();
        const int shape = m_mode == SCALE ? BOX : ARROW;
        for (int k = 0; k < 3; ++k) {
            vec3 axis = m_spaceOrientation * unitAxis(k);
            // Fades an arrow that points along the line of sight: a cosine of 0.995 gives an alpha
            // of 0.4, and from 0.9875 down, about 9 degrees off, it reaches 1 or more and is
            // opaque.
            colour[3] = (1 - fabsf(axis.dot(view))) * 80;
            setAxisColour(colour, k, k == m_handle - 1);
            // The flat handle is turned about its own axis until its face is towards the viewer,
            // so it is not seen edge on.
            vec3 side = axis.cross(view).normalised();
            vec3 facing = side.cross(axis).normalised();
            Matrix model;
            for (int i = 0; i < 3; ++i) {
                model.m[i] = side[i];
                model.m[4 + i] = axis[i];
                model.m[8 + i] = facing[i];
            }
            model.scale(m_size);
            model.setTranslation(centre);
            drawStrip(shape, s.counts[shape], model, false);
        }
    }
    glLineWidth(1.0f);
    glBindVertexArray(0);
    // Drops the shared vertex array, which drawStrip left in the gizmo's own member.
    m_vao = 0;
}
