/*
 * Moves two kinds of camera from one step's input: one flies and looks around from its own
 * position, the other circles a target. An update turns held actions and pointer motion into a
 * displacement and a turn, can ease both through m_velocity and m_turnVelocity, and then renews
 * the orientation with lookAt or rotate. The orbit camera zooms and pans first, then lets a plane
 * drag take the pointer before it is used for looking. Frame times pass through stepTime because
 * turns are divided by them.
 */
#include "scene/cameras.h"
#include "game/game.h"
#include "input.h"

namespace base {

namespace {

// Below this a frame time counts as no time at all. Rates are still divided
// and multiplied by it, so a mouse movement in such a step keeps its angle.
constexpr float MIN_STEP = 1e-6f;

inline bool held(const Input& input, int action) { return action >= 0 && input.isActionDown(action); }

} // namespace

CameraBase::CameraBase(float fov, float aspect, float near, float far)
    : Camera(fov, aspect == 0 ? Game::getAspect() : aspect, near, far) {}

void CameraBase::setSpeed(float moveSpeed, float mouseSensitivity) {
    m_moveSpeed = moveSpeed;
    // The sign holds the inversion chosen with invertMouse, so only the size changes: -0.004 and a
    // new value of 0.01 give -0.01.
    m_sensitivity.x = m_sensitivity.x < 0 ? -mouseSensitivity : mouseSensitivity;
    m_sensitivity.y = m_sensitivity.y < 0 ? -mouseSensitivity : mouseSensitivity;
}

void CameraBase::setSmoothing(float move, float turn) {
    m_moveSmoothing = move;
    m_turnSmoothing = turn;
}

void CameraBase::setUp(const vec3& up) {
    m_up = up.normalised();
    m_hasUp = up.length() > 0;
}

void CameraBase::setMovementActions(int forward, int back, int left, int right, int up, int down) {
    m_forward = forward;
    // m_left and m_right are the action numbers declared in CameraBase. They hide the projection
    // edges of the same names in Camera, which stay untouched.
    m_back = back;
    m_left = left;
    m_right = right;
    m_upAction = up;
    m_downAction = down;
}

void CameraBase::setMouseActions(int look, int drag, int zoomDrag) {
    m_lookAction = look;
    m_dragAction = drag;
    m_zoomDragAction = zoomDrag;
}

void CameraBase::setAxisActions(int turnX, int turnY) {
    m_turnXAction = turnX;
    m_turnYAction = turnY;
}

void CameraBase::invertMouse(bool x, bool y) {
    m_sensitivity.x = x ? -fabsf(m_sensitivity.x) : fabsf(m_sensitivity.x);
    m_sensitivity.y = y ? -fabsf(m_sensitivity.y) : fabsf(m_sensitivity.y);
}

void CameraBase::setMouseMode(bool on) {
    // A repeated switch-on would otherwise save the position of a pointer already held at the
    // centre, and the original one would be lost.
    if (on == m_mouseMode) return;
    m_mouseMode = on;
    Input* input = Input::instance();
    if (!input) return;
    if (on)
        m_savedMouse = input->getMouse().getPosition();
    else
        input->warpMouse(m_savedMouse.x, m_savedMouse.y);
}

void CameraBase::update(int inputFlags) { update(inputFlags, Game::getFrameTime()); }

float CameraBase::stepTime(float frameTime) {
    // fmaxf also turns a NaN frame time into the minimum.
    return fmaxf(fminf(frameTime, 0.25f), MIN_STEP);
}

vec3 CameraBase::readMovement(const Input& input) const {
    vec3 m;
    // Opposite actions do not cancel out: the one tested later wins, so back beats forward, right
    // beats left and down beats up.
    if (held(input, m_forward)) m.z = -1;
    if (held(input, m_back)) m.z = 1;
    if (held(input, m_left)) m.x = -1;
    if (held(input, m_right)) m.x = 1;
    if (held(input, m_upAction)) m.y = 1;
    if (held(input, m_downAction)) m.y = -1;
    return m;
}

Point CameraBase::lookMotion(const Input& input) const {
    if (m_lookAction == -1) return input.getMouse().delta;
    return input.getActionMotion(m_lookAction);
}

void CameraBase::holdPointer(Input& input) const {
    if (m_mouseMode && input.getMouse().delta != Point(0, 0))
        input.warpMouse(Game::getWidth() / 2, Game::getHeight() / 2);
}

// ---------------------------------------------------------------------------

FPSCamera::FPSCamera(float fov, float aspect, float near, float far) : CameraBase(fov, aspect, near, far) {
    setUp(vec3(0, 1, 0));
}

void FPSCamera::update(int inputFlags, float frameTime) {
    if (!m_enabled) return;
    Input* input = Input::instance();
    if (!input) return;
    const float dt = stepTime(frameTime);

    const vec3 m = inputFlags & INPUT_KEYBOARD ? readMovement(*input) : vec3();
    if (m_moveSmoothing > 0) {
        // The velocity is kept in camera space and so turns with the view. At speed 10, smoothing
        // 0.5 and dt 0.1 the permitted change is 10 * 0.1 / 0.5 = 2 per step, reaching full speed
        // after 5 steps or 0.5 seconds.
        m_velocity = moveTowards(m_velocity, m * m_moveSpeed, m_moveSpeed * dt / m_moveSmoothing);
        m_position += m_orientation * m_velocity * dt;
    } else {
        m_position += m_orientation * (m * (m_moveSpeed * dt));
    }

    vec2 turn;
    // turn is an angle for this step. Axis values are rates and need dt, while pointer motion is
    // already an amount and does not.
    if (m_turnXAction != -1) turn.x = input->getAxis(m_turnXAction) * dt;
    if (m_turnYAction != -1) turn.y = input->getAxis(m_turnYAction) * dt;
    if (inputFlags & INPUT_MOUSE) {
        const Point look = lookMotion(*input);
        turn -= vec2((float)look.x, (float)look.y) * m_sensitivity;
    }
    if (m_turnSmoothing > 0) {
        m_turnVelocity = moveTowards(m_turnVelocity, turn / dt, dt / m_turnSmoothing);
        turn = m_turnVelocity * dt;
    }
    if (turn.x != 0) rotate(1, turn.x);
    if (turn.y != 0) rotate(0, turn.y);

    if (m_hasUp) {
        // Upright again: measure the pitch against up and clamp it.
        const vec3 a = getXAxis().cross(m_up);
        vec3 z = getZAxis();
        // a is the level direction behind the camera, so its angle to z is the pitch, positive
        // when looking up. Rounding can push h just outside acosf's domain, hence the two guards.
        // The default limits of -8 and 8 clamp nothing, since the angle stays within -PI to PI.
        const float h = a.dot(z);
        float angle = h > 1 ? 0.f : h < -1 ? (float)PI : acosf(h);
        if (z.dot(m_up) > 0) angle = -angle;
        if (!m_pitchLimits.inRange(angle)) {
            angle = m_pitchLimits.clampToRange(angle);
            z = a * cosf(angle) - m_up * sinf(angle);
        }
        // Past the vertical, z points against a. Negating up then keeps the camera upside down
        // instead of letting lookAt spin it round by half a turn.
        const float s = a.dot(z) > 0 ? 1.f : -1.f;
        lookAt(m_position, m_position - z, m_up * s);
    }

    holdPointer(*input);
}

// ---------------------------------------------------------------------------

OrbitCamera::OrbitCamera(float fov, float aspect, float near, float far) : CameraBase(fov, aspect, near, far) {
    setUp(vec3(0, 1, 0));
    // The camera still sits on its target here, so a positive near pushes it out to that distance
    // along its z axis.
    setDistanceLimits(near, far);
    setSpeed(4, 0.004f);
}

void OrbitCamera::setTarget(const vec3& target) {
    m_position += target - m_target;
    m_target = target;
}

void OrbitCamera::setDistanceLimits(float min, float max) {
    m_minDistance = min;
    m_maxDistance = max;
    const float d = vec3::distance(m_position, m_target);
    if (d < min)
        m_position = m_target + getZAxis() * min;
    else if (d > max)
        m_position = m_target + getZAxis() * max;
}

void OrbitCamera::setOrbit(float yaw, float pitch, float distance) {
    pitch = m_pitchLimits.clampToRange(pitch);
    // f is the pitch as a fraction of a full turn, shifted so that level is 0.5. A pitch of 2
    // radians gives about 0.82, which is past the vertical, so up is negated. floor makes this
    // work for any number of turns.
    const double q = (pitch + PI) / TWO_PI;
    const double f = q - floor(q);
    const float s = f < 0.25 || f > 0.75 ? -1.f : 1.f;
    const vec3 v(sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch));
    lookAt(m_target + v * distance, m_target, m_up * s);
}

// Disabling stops only the pointer parts: plane drag, zoom drag and looking. Wheel, zoom actions,
// keyboard panning and axis turns go on.
void OrbitCamera::update(int inputFlags, float frameTime) {
    Input* input = Input::instance();
    if (!input) return;
    const float dt = stepTime(frameTime);
    const Input::MouseState& mouse = input->getMouse();
    float dist = vec3::distance(m_position, m_target);

    // Zoom: whole wheel steps and the zoom actions, eased in over steps.
    int steps = inputFlags & INPUT_WHEEL ? (int)mouse.wheel : 0;
    if (inputFlags & INPUT_KEYBOARD) {
        if (held(*input, m_zoomInAction)) ++steps;
        if (held(*input, m_zoomOutAction)) --steps;
    }
    if (steps != 0) {
        // New steps build on the distance still being approached, not on the current one. From 10
        // with a step of 0.2, two steps in give 10 * 0.8 * 0.8 = 6.4 and a pending zoom of -3.6; a
        // lerp of 0.5 then moves to 8.2 and leaves -1.8.
        float t = m_pendingZoom + dist;
        for (int i = steps; i < 0; ++i) t *= 1 + m_zoomStep;
        for (int i = steps; i > 0; --i) t *= 1 - m_zoomStep;
        t = fmaxf(fminf(t, m_maxDistance), m_minDistance);
        m_pendingZoom = t - dist;
    }
    if (m_pendingZoom != 0) {
        const float goal = dist + m_pendingZoom;
        dist = m_zoomLerp * goal + (1 - m_zoomLerp) * dist;
        m_position = m_target + getZAxis() * dist;
        m_pendingZoom = goal - dist;
        if (fabsf(m_pendingZoom) < 0.001f) m_pendingZoom = 0;
    }

    // Keyboard pans over the ground plane.
    vec3 m;
    if (inputFlags & INPUT_KEYBOARD) {
        m = readMovement(*input);
        // Upside down, up cross z points to the left of the picture, so the movement is negated to
        // keep left and right matching the screen.
        if (getYAxis().dot(m_up) < 0) m = -m;
        vec3 r = m_up.cross(getZAxis());
        if (r.lengthSquared() < 1e-10f) {
            // Looking straight along up: the x axis still knows the ground.
            r = getXAxis();
            r -= m_up * r.dot(m_up);
        }
        r.normalise();
        const vec3 f = r.cross(m_up);
        m = r * m.x + m_up * m.y + f * m.z;
    }
    if (m_moveSmoothing > 0) {
        // Scaling by the distance makes panning fast from afar and fine close up: a move speed of
        // 4 gives 40 units a second at distance 10.
        const float speed = m_moveSpeed * dist;
        m_velocity = moveTowards(m_velocity, m * speed, speed * dt / m_moveSmoothing);
        m_position += m_velocity * dt;
        m_target += m_velocity * dt;
    } else {
        const vec3 move = m * (m_moveSpeed * dist * dt);
        m_position += move;
        m_target += move;
    }

    vec2 turn;
    if (m_turnXAction != -1) turn.x = input->getAxis(m_turnXAction);
    if (m_turnYAction != -1) turn.y = input->getAxis(m_turnYAction);

    // Dragging the target across the drag plane takes the mouse for this step.
    if (m_enabled && !m_dragPlaneNormal.isZero()) {
        const vec3& n = m_dragPlaneNormal;
        if ((inputFlags & INPUT_MOUSE) && m_dragAction >= 0 && input->isActionPressed(m_dragAction)) {
            const Ray ray = getRay(mouse.getPosition(), Game::getSize());
            const float den = ray.direction.dot(n);
            // A small den means the ray runs nearly along the plane, where a tiny pointer movement
            // would shift the hit point enormously.
            if (fabsf(den) > 0.1f) {
                const float t = (m_dragPlaneDistance - ray.origin.dot(n)) / den;
                if (t > 0) {
                    m_dragStart = ray.point(t);
                    inputFlags &= ~INPUT_MOUSE;
                }
            }
        } else if (held(*input, m_dragAction) && !m_dragStart.isZero()) {
            const Ray ray = getRay(mouse.getPosition(), Game::getSize());
            const float den = ray.direction.dot(n);
            const float t = den != 0 ? (m_dragPlaneDistance - ray.origin.dot(n)) / den : 0;
            if (t > 0) {
                // m_dragStart stays fixed as the grabbed world point. Moving camera and target by
                // the offset brings that point back under the pointer, so a resting pointer gives
                // an offset of 0 in the next step.
                const vec3 offset = m_dragStart - ray.point(t);
                m_target += offset;
                m_position += offset;
                // Smoothing is in seconds; as a blend weight it must stay
                // within 0..1 or the velocity grows without bound.
                const float w = clamp(m_moveSmoothing, 0, 1);
                m_velocity = m_velocity * (1 - w) + offset * w;
            }
            inputFlags &= ~INPUT_MOUSE;
        } else {
            m_dragStart = vec3();
        }
    }

    const Point& delta = mouse.delta;
    if (m_enabled && (inputFlags & INPUT_MOUSE) && held(*input, m_zoomDragAction) && delta.y != 0) {
        vec3 v = m_position - m_target;
        const float len = v.length();
        if (len > 0) {
            v /= len;
            // A delta.y of 50 at distance 10 gives 10 * (1 - 0.2) = 8. Above 250 the factor turns
            // negative, and the clamp keeps the camera from passing through the target.
            dist = clamp(len * (1 - delta.y * 0.004f), m_minDistance, m_maxDistance);
            m_position = m_target + v * dist;
        }
    }

    if (m_enabled && (inputFlags & INPUT_MOUSE)) {
        const Point look = lookMotion(*input);
        // Here turn is a rate, multiplied by dt again below, so a pointer movement yields the same
        // angle at any frame time when turn smoothing is off.
        turn += vec2((float)look.x, (float)look.y) * m_sensitivity / dt;
        if (m_lookAction == -1 || held(*input, m_lookAction)) holdPointer(*input);
    }

    m_turnVelocity = m_turnSmoothing == 0 ? turn : moveTowards(m_turnVelocity, turn, dt / m_turnSmoothing);
    if (m_turnVelocity == vec2(0, 0)) return;

    if (m_hasUp) {
        const vec3 z = getZAxis();
        double yaw = atan2(z.x, z.z) + m_turnVelocity.x * dt;
        // Rounding can leave |z.y| a little above 1, outside asin's domain.
        double pitch = asin(clamp(z.y, -1, 1));
        // asin covers only the upright half. A true pitch of 2 comes back as about 1.14 with the
        // yaw half a turn off; PI - 1.14 and the added PI restore both.
        if (getYAxis().y < 0) {
            pitch = PI - pitch;
            yaw += PI;
        }
        pitch = m_pitchLimits.clampToRange((float)(pitch + m_turnVelocity.y * dt));
        // Wrapping makes the comparison below valid: 3.5 becomes about -2.78, which is past the
        // vertical and negates up.
        if (pitch > PI) pitch -= TWO_PI;
        const float s = -HALF_PI < pitch && pitch < HALF_PI ? 1.f : -1.f;
        const vec3 v((float)(sin(yaw) * cos(pitch)), (float)sin(pitch), (float)(cos(yaw) * cos(pitch)));
        lookAt(m_target + v * dist, m_target, m_up * s);
    } else {
        if (m_turnVelocity.x != 0) rotate(1, m_turnVelocity.x * dt);
        if (m_turnVelocity.y != 0) rotate(0, m_turnVelocity.y * dt);
        // rotate changes only the orientation, so the camera is put back on its z axis to keep the
        // target centred at the same distance.
        m_position = m_target + getZAxis() * dist;
    }
}

} // namespace base
