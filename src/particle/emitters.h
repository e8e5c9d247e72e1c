#pragma once

// Emitter shapes: where new particles start and which velocity they gain.

#include "particle/system.h"

namespace particle {

class PointEmitter : public Emitter {
public:
    void initParticle(Particle& particle, const Matrix& transform, float t) override;
    Value m_cone = Value(0);     // degrees
    Value m_velocity = Value(0); // speed along the tilted y axis
};

class SphereEmitter : public PointEmitter {
public:
    void initParticle(Particle& particle, const Matrix& transform, float t) override;
    Value m_radius = Value(1);
};

class SphereSurfaceEmitter : public Emitter {
public:
    void initParticle(Particle& particle, const Matrix& transform, float t) override;
    Value m_radius = Value(1);
    Value m_velocity = Value(0);
};

class BoxEmitter : public Emitter {
public:
    void initParticle(Particle& particle, const Matrix& transform, float t) override;
    vec3 m_size = vec3(1, 1, 1);
    Value m_velocityX = Value(0), m_velocityY = Value(0), m_velocityZ = Value(0);
};

class RingEmitter : public Emitter {
public:
    RingEmitter() { m_sequence.setRandom(-3.14f, 3.14f); }
    void initParticle(Particle& particle, const Matrix& transform, float t) override;
    Value m_sequence; // radians around the ring
    Value m_radius = Value(1);
    Value m_angle = Value(0);   // degrees
    Value m_tangent = Value(0); // 0 outward, 1 tangential
    Value m_velocity = Value(0);
};

} // namespace particle
