/*
 * Holds the settings of the affectors, one class per effect, which the system drives through
 * Affector's apply with a time step. Settings that vary over a particle's life are curves, while
 * centres and axes are fixed vectors. Defaults matter: zero forces and a zero direction change
 * nothing, whereas SetVelocity left at its defaults stops the particle.
 */
#pragma once

// Affectors change live particles every frame.

#include "particle/system.h"

namespace particle {

class LinearForce : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Value m_forceX = Value(0), m_forceY = Value(0), m_forceZ = Value(0);
};

class SetVelocity : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Value m_velocityX = Value(0), m_velocityY = Value(0), m_velocityZ = Value(0);
};

class DragForce : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Value m_amount = Value(0.1f);
};

class Vortex : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    // Radians per unit of time; the default turns a particle by 0.1 in a step of 0.1.
    Value m_rotation = Value(1);
    vec3 m_centre = vec3(0, 0, 0);
    vec3 m_axis = vec3(0, 1, 0);
};

class Attractor : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Value m_strength = Value(1);
    // Given in the instance's space and put through its transform on each apply, so the centre
    // follows a moving instance.
    vec3 m_centre = vec3(0, 0, 0);
};

class UniformScale : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Value m_scale = Value(1);
};

class Rotator2D : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Value m_amount = Value(0.1f);
};

class Rotator3D : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Value m_amount = Value(0.1f);
    vec3 m_axis = vec3(0, 1, 0);
    // True passes m_axis through the particle's orientation first; false uses it as given.
    bool m_local = true;
};

class SetDirection : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Value m_directionX = Value(0), m_directionY = Value(0), m_directionZ = Value(0);
};

class OrientToVelocity : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
};

class Colourise : public Affector {
public:
    void apply(Instance& instance, Particle& particle, float dt) override;
    Gradient m_colour;
};

} // namespace particle
