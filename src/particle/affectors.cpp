/*
 * Changes one particle in place per apply call. Apart from OrientToVelocity, which works from the
 * velocity alone, the affectors read their curves at the particle's age, not at the instance's
 * time. Some add to what they find, such as the forces, while others overwrite it, such as
 * SetVelocity and UniformScale, so changing the order of affectors can change the result.
 */
#include "particle/affectors.h"

#include <algorithm>
#include <cmath>

namespace particle {

// Birth is on the instance's clock: born at 2.0 and seen at 2.5, a particle has age 0.5.
static inline float ageOf(const Instance& instance, const Particle& p) { return instance.getTime() - p.birth; }

// A particle of mass 0 would turn a force into an infinite velocity; such
// particles are treated as unaffected by forces.
static inline bool massless(const Particle& p) { return p.mass == 0; }

void LinearForce::apply(Instance& instance, Particle& p, float dt) {
    const float age = ageOf(instance, p);
    const float fx = m_forceX.evaluate(age), fy = m_forceY.evaluate(age), fz = m_forceZ.evaluate(age);
    if (massless(p)) return;
    p.velocity.x += fx * dt / p.mass;
    p.velocity.y += fy * dt / p.mass;
    p.velocity.z += fz * dt / p.mass;
}

void DragForce::apply(Instance& instance, Particle& p, float dt) {
    p.velocity -= p.velocity * (m_amount.evaluate(ageOf(instance, p)) * dt);
}

void SetVelocity::apply(Instance& instance, Particle& p, float) {
    const float age = ageOf(instance, p);
    p.velocity.x = m_velocityX.evaluate(age);
    p.velocity.y = m_velocityY.evaluate(age);
    p.velocity.z = m_velocityZ.evaluate(age);
}

void Rotator2D::apply(Instance& instance, Particle& p, float dt) {
    p.orientation.x += m_amount.evaluate(ageOf(instance, p)) * dt;
}

void Rotator3D::apply(Instance& instance, Particle& p, float dt) {
    const float angle = m_amount.evaluate(ageOf(instance, p)) * dt;
    const vec3 axis = m_local ? p.orientation * m_axis : m_axis;
    p.orientation *= Quaternion(axis, angle);
}

void Attractor::apply(Instance& instance, Particle& p, float dt) {
    const vec3 c = instance.getTransform() * m_centre;
    const float s = m_strength.evaluate(ageOf(instance, p));
    const float d = (c - p.position).length();
    // Dividing by the distance cancels the length of the vector used below, so the pull is s * dt
    // / mass at any distance from 0.01 up. Nearer than that it fades to zero: with s * dt = 1 and
    // d = 0.005, k is 100 and the push 0.5.
    const float k = s * dt / std::max(0.01f, d);
    if (massless(p)) return;
    p.velocity += (c - p.position) * k / p.mass;
}

void Vortex::apply(Instance& instance, Particle& p, float dt) {
    const vec3 r = p.position - m_centre;
    const Quaternion q(m_axis, m_rotation.evaluate(ageOf(instance, p)) * dt);
    // Position and velocity turn by the same angle, so the particle keeps its heading relative to
    // the centre.
    p.position = m_centre + q * r;
    p.velocity = q * p.velocity;
}

void UniformScale::apply(Instance& instance, Particle& p, float) {
    const float s = m_scale.evaluate(ageOf(instance, p));
    p.scale = vec3(s, s, s);
}

void Colourise::apply(Instance& instance, Particle& p, float) { p.colour = m_colour.evaluate(ageOf(instance, p)); }

static Quaternion fromAxes(const vec3& x, const vec3& y, const vec3& z) {
    const float m[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1};
    return Quaternion(Matrix(m));
}

void OrientToVelocity::apply(Instance&, Particle& p, float) {
    const vec3& v = p.velocity;
    if (v.x == 0 || v.y == 0 || v.z == 0) return;
    const vec3 d = v.normalised();
    const vec3 side = vec3(0, 1, 0).cross(d).normalised();
    const vec3 up = d.cross(side);
    p.orientation = fromAxes(side, up, d);
}

void SetDirection::apply(Instance& instance, Particle& p, float) {
    const float age = ageOf(instance, p);
    vec3 d;
    d.z = m_directionZ.evaluate(age);
    d.y = m_directionY.evaluate(age);
    d.x = m_directionX.evaluate(age);
    if (d.x == 0 && d.y == 0 && d.z == 0) return;
    d.normalise();
    // y is perpendicular to both the new direction and the old x axis. Crossing it with d below
    // gives the part of the old x axis that is perpendicular to d, so the particle turns to d with
    // as little roll as possible.
    const vec3 y = d.cross(p.orientation.xAxis()).normalised();
    // Along the particle's x axis there is no unique turn; keep the orientation.
    if (y.x == 0 && y.y == 0 && y.z == 0) return;
    p.orientation = fromAxes(y.cross(d), y, d);
}

} // namespace particle
