/*
 * Gives a new particle its starting offset and velocity. Both are added to what the particle
 * already holds, and several shapes take their directions from its orientation, so position,
 * velocity and orientation must be set before initParticle runs. SphereEmitter gets its velocity
 * from PointEmitter and adds only the offset.
 */
#include "particle/emitters.h"

#include <cmath>

namespace particle {

static float toRadians(float degrees) { return static_cast<float>(degrees * 3.14159265359 / 180.0); }

// A point in the unit ball by rejection; z, y, x drawn in that order.
static vec3 randomInBall() {
    vec3 p;
    do {
        p.z = 2 * random() - 1;
        p.y = 2 * random() - 1;
        p.x = 2 * random() - 1;
    } while (p.lengthSquared() > 1);
    return p;
}

void PointEmitter::initParticle(Particle& particle, const Matrix&, float t) {
    if (m_velocity.evaluate(t) == 0) return;
    const Quaternion& q = particle.orientation;
    const vec3 d = q.yAxis();
    const float cone = toRadians(m_cone.evaluate(t));
    if (cone == 0) {
        particle.velocity += d * m_velocity.evaluate(t);
        return;
    }
    // The x axis, spun about d by a random angle, serves as the hinge for the tilt. The directions
    // therefore lie on the surface of the cone, not inside it: a cone of 30 tilts each one by
    // exactly 30 degrees and leaves the speed unchanged.
    const float azimuth = random() * 6.28318530717f;
    const vec3 x = Quaternion(d, azimuth) * q.xAxis();
    const vec3 tilted = Quaternion(x, cone) * d;
    particle.velocity += tilted * m_velocity.evaluate(t);
}

void SphereEmitter::initParticle(Particle& particle, const Matrix& transform, float t) {
    PointEmitter::initParticle(particle, transform, t);
    const float r = m_radius.evaluate(t);
    if (r == 0) return;
    particle.position += randomInBall() * r;
}

void SphereSurfaceEmitter::initParticle(Particle& particle, const Matrix&, float t) {
    const float r = m_radius.evaluate(t);
    // Normalising a point of the ball favours no direction; a point of the whole cube would favour
    // its corners.
    vec3 p = randomInBall();
    p.normalise();
    particle.position += p * r;
    const float v = m_velocity.evaluate(t);
    particle.velocity += vec3(v, v, v);
}

void BoxEmitter::initParticle(Particle& particle, const Matrix&, float t) {
    // Offsets are centred on the emitter: a size of 4 and a draw of 0.25 give 1 - 2 = -1.
    const double r1 = random(), r2 = random(), r3 = random();
    const vec3 d(static_cast<float>(m_size.x * r1 - m_size.x * 0.5), static_cast<float>(m_size.y * r2 - m_size.y * 0.5),
                 static_cast<float>(m_size.z * r3 - m_size.z * 0.5));
    particle.position += particle.orientation * d;
    vec3 w;
    w.x = m_velocityX.evaluate(t);
    w.y = m_velocityY.evaluate(t);
    w.z = m_velocityZ.evaluate(t);
    particle.velocity += particle.orientation * w;
}

void RingEmitter::initParticle(Particle& particle, const Matrix&, float t) {
    const float r = m_radius.evaluate(t);
    const float s = m_sequence.evaluate(t);
    const float sn = sinf(s), cs = cosf(s);
    // The angle runs from the z axis towards x, so 0 lies on +z and a quarter turn on +x.
    const vec3 radial(sn, 0, cs);
    const Quaternion& q = particle.orientation;
    particle.position += (q * radial) * r;
    const float v = m_velocity.evaluate(t);
    if (v == 0) return;
    const float k = m_tangent.evaluate(t);
    const vec3 tangential(cs * v, 0, -sn * v);
    vec3 w = tangential;
    // Blends tangential and outward motion: k = 0.25 and v = 8 give 2 along the ring and 6
    // outward. At 1 and beyond the motion stays purely tangential.
    if (fabsf(k) < 1) {
        const float a = toRadians(m_angle.evaluate(t));
        // Turning about the tangent lifts the outward direction out of the ring's plane; 90
        // degrees points it along the ring's axis.
        const Quaternion tilt(vec3(cs, 0, -sn), a);
        w = tangential * k + (tilt * radial) * ((1 - k) * v);
    }
    particle.velocity += q * w;
}

} // namespace particle
