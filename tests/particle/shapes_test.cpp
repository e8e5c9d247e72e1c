/*
 * Checks the arithmetic of single emitter shapes and affectors, without scripts, managers or
 * drawing. Emitters are given a particle through initParticle, and the tests look at the position
 * and velocity it gets. Affectors are applied to hand-made particles with a chosen time step; they
 * also need an instance, which supplies the current time and transform. Many expected numbers rest
 * on default settings, so changing a default can break a test that never mentions it.
 */
#include "fixture.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace particle;

namespace {
// The instance is built from the address of system, so system has to be declared first. It is then
// also destroyed last.
struct Frame {
    System system;
    TestInstance instance{&system};
};

// The tolerance is an absolute distance, not a relative one. A NaN in either vector makes the
// comparison false, so it fails the test.
bool near(const vec3& a, const vec3& b, float tolerance = 1e-5f) { return (a - b).length() <= tolerance; }
} // namespace

TEST(ParticleEmitterShapes, RingPlacesAndLaunchesInItsPlane) {
    struct Case {
        // A tangent of 0 launches outward and 1 along the ring, and 5 gives the same as 1. At 0.5
        // the two velocities are mixed linearly: half of (0, 0, 2) plus half of (2, 0, 0) is (1,
        // 0, 1), so the speed drops below 2.
        float tangent, turn;
        vec3 position, velocity;
    };
    // Unrotated, and a quarter turn about y (which maps z to x and x to -z).
    const Case cases[] = {
        {0, 0, vec3(0, 0, 3), vec3(0, 0, 2)},          {1, 0, vec3(0, 0, 3), vec3(2, 0, 0)},
        {5, 0, vec3(0, 0, 3), vec3(2, 0, 0)},          {0.5f, 0, vec3(0, 0, 3), vec3(1, 0, 1)},
        {0, 1.5707963f, vec3(3, 0, 0), vec3(2, 0, 0)}, {1, 1.5707963f, vec3(3, 0, 0), vec3(0, 0, -2)},
    };
    for (const Case& c : cases) {
        RingEmitter ring;
        // Fixes the place on the ring, which for 0 lies on the +z side, so the result does not
        // depend on chance.
        ring.m_sequence = Value(0);
        ring.m_radius = Value(3);
        ring.m_velocity = Value(2);
        ring.m_tangent = Value(c.tangent);
        Particle p;
        // Set before the call because initParticle reads it: both the place on the ring and the
        // launch turn with the particle's orientation.
        p.orientation = Quaternion(vec3(0, 1, 0), c.turn);
        ring.initParticle(p, Matrix(), 0);
        EXPECT_TRUE(near(p.position, c.position)) << c.tangent << " " << c.turn;
        EXPECT_TRUE(near(p.velocity, c.velocity)) << c.tangent << " " << c.turn;
    }
    // "angle" tilts the outward launch about the ring's tangent, out of the plane.
    RingEmitter tilted;
    tilted.m_sequence = Value(0);
    tilted.m_velocity = Value(1);
    tilted.m_angle = Value(90);
    Particle p;
    tilted.initParticle(p, Matrix(), 0);
    // At 90 degrees the launch is entirely along the ring's axis. The test accepts either side of
    // the plane.
    EXPECT_NEAR(std::fabs(p.velocity.y), 1, 1e-5f);
}

TEST(ParticleEmitterShapes, RandomShapesStayInsideTheirBounds) {
    // Makes the 500 random samples the same on each run, so a failure can be repeated.
    srand(3);
    SphereSurfaceEmitter surface;
    surface.m_radius = Value(2);
    surface.m_velocity = Value(1);
    SphereEmitter ball;
    ball.m_radius = Value(2);
    BoxEmitter box;
    // The size is the full width, so x stays within 1 of the centre and z within 2. The zero
    // height keeps y at exactly 0.
    box.m_size = vec3(2, 0, 4);
    PointEmitter cone;
    // The cone angle is measured from the emitter's y axis, and launches lie on the cone itself
    // rather than somewhere inside it. That is why y must be close to 0 in each sample.
    cone.m_cone = Value(90);
    cone.m_velocity = Value(5);
    PointEmitter still;
    still.m_cone = Value(45);
    // The limits start the wrong way round, so they reach the values checked after the loop only
    // if samples really land near both sides.
    float boxMinX = 1, boxMaxX = -1;
    for (int i = 0; i < 500; ++i) {
        Particle s, b, x, c, v;
        v.velocity = vec3(1, 2, 3);
        surface.initParticle(s, Matrix(), 0);
        ASSERT_NEAR(s.position.length(), 2, 1e-4f);
        ASSERT_EQ(s.velocity, vec3(1, 1, 1));
        ball.initParticle(b, Matrix(), 0);
        ASSERT_LE(b.position.length(), 2.0001f);
        box.initParticle(x, Matrix(), 0);
        ASSERT_LE(std::fabs(x.position.x), 1);
        ASSERT_EQ(x.position.y, 0);
        ASSERT_LE(std::fabs(x.position.z), 2);
        boxMinX = std::min(boxMinX, x.position.x);
        boxMaxX = std::max(boxMaxX, x.position.x);
        cone.initParticle(c, Matrix(), 0);
        ASSERT_NEAR(c.velocity.y, 0, 1e-4f); // perpendicular to the emitter's y axis
        ASSERT_NEAR(c.velocity.length(), 5, 1e-4f);
        still.initParticle(v, Matrix(), 0); // no speed: the inherited velocity stays
        ASSERT_EQ(v.velocity, vec3(1, 2, 3));
    }
    // The bounds inside the loop would also hold for a box that put each particle at its centre.
    // These two checks demand that the width is used.
    EXPECT_LT(boxMinX, -0.9f);
    EXPECT_GT(boxMaxX, 0.9f);

    PointEmitter straight;
    straight.m_velocity = Value(5);
    Particle p;
    p.orientation = Quaternion(vec3(0, 0, 1), 1.5707963f); // y axis turned to -x
    straight.initParticle(p, Matrix(), 0);
    // The launch follows the particle's own y axis, which the orientation has turned to -x.
    EXPECT_TRUE(near(p.velocity, vec3(-5, 0, 0)));
}

TEST(ParticleAffectors, EachChangesTheParticleAsDefined) {
    Frame f;
    // Particles born at 0.5 are thus half a second old, which is where the linear values below are
    // read.
    f.instance.step(1); // instance time 1; particles below are born at 0.5
    auto particle = [](vec3 position, vec3 velocity, float mass = 1) {
        Particle p;
        p.birth = 0.5f;
        p.position = position;
        p.velocity = velocity;
        p.mass = mass;
        return p;
    };

    LinearForce force;
    force.m_forceY = Value(-9.8f);
    Particle p = particle(vec3(), vec3(0, 0, 0), 2);
    force.apply(f.instance, p, 0.1f);
    // Force is divided by mass: -9.8 / 2 * 0.1 = -0.49. A mass of zero, tried next, must leave the
    // velocity alone instead of dividing by zero.
    EXPECT_FLOAT_EQ(p.velocity.y, -0.49f);
    Particle massless = particle(vec3(), vec3(1, 0, 0), 0);
    force.apply(f.instance, massless, 0.1f);
    EXPECT_EQ(massless.velocity, vec3(1, 0, 0));

    DragForce drag;
    drag.m_amount = Value(0.5f);
    p = particle(vec3(), vec3(10, 0, 0));
    drag.apply(f.instance, p, 0.1f);
    // Drag takes away amount times step of the velocity: 10 * (1 - 0.5 * 0.1) = 9.5. The trigger
    // below then gives 9.5 * (1 - 0.1 * 1) = 8.55.
    EXPECT_FLOAT_EQ(p.velocity.x, 9.5f);
    drag.m_amount = Value(0.1f);
    drag.trigger(f.instance, p); // one application with a step of 1
    EXPECT_FLOAT_EQ(p.velocity.x, 8.55f);

    SetVelocity set;
    set.m_velocityX = Value(0);
    set.m_velocityZ.setLinear(0, 4); // at age 0.5
    set.apply(f.instance, p, 0.1f);
    // The velocity is replaced, not added to: x falls from 8.55 to 0, and z becomes 0.5 * 4 = 2.
    EXPECT_EQ(p.velocity, vec3(0, 0, 2));

    Attractor attractor;
    attractor.m_centre = vec3(1, 0, 0);
    f.instance.transform.setTranslation(vec3(0, 1, 0)); // the centre is in the instance's frame
    // The centre (1, 0, 0) lies at (1, 1, 0) once the instance is moved, so this particle is 0.005
    // above it. The pull is the offset divided by the distance, but by no less than 0.01, which
    // makes it fade close to the centre. From 10 away it is a full unit, giving 0.1 for a step of
    // 0.1.
    p = particle(vec3(1, 1.005f, 0), vec3());
    attractor.apply(f.instance, p, 0.1f);
    EXPECT_NEAR(p.velocity.y, -0.005f * 0.1f / 0.01f, 1e-6f);
    p = particle(vec3(1, 1, 0), vec3());
    attractor.apply(f.instance, p, 0.1f);
    // At the centre itself the offset is zero, and the result must be zero too rather than NaN.
    EXPECT_EQ(p.velocity, vec3());
    p = particle(vec3(1, 11, 0), vec3());
    attractor.apply(f.instance, p, 0.1f);
    EXPECT_NEAR(p.velocity.y, -0.1f, 1e-6f);

    Vortex vortex;
    p = particle(vec3(1, 0, 0), vec3(1, 0, 0));
    vortex.apply(f.instance, p, 0.5f);
    // By default the vortex turns by one radian a second, so a step of 0.5 gives half a radian
    // about y. Position and velocity have to turn together.
    const vec3 turned = Quaternion(vec3(0, 1, 0), 0.5f) * vec3(1, 0, 0);
    EXPECT_TRUE(near(p.position, turned));
    EXPECT_TRUE(near(p.velocity, turned));

    UniformScale scale;
    scale.m_scale.setLinear(1, 3);
    scale.apply(f.instance, p, 0.1f);
    // Halfway from 1 to 3 is 2, set on all three axes.
    EXPECT_EQ(p.scale, vec3(2, 2, 2));

    Rotator2D roll;
    roll.apply(f.instance, p, 0.5f);
    // The roll is kept in orientation.x as a plain angle, not as part of a rotation. The default
    // speed adds 0.1 * 0.5 = 0.05.
    EXPECT_FLOAT_EQ(p.orientation.x, 0.05f);

    Colourise colourise;
    p.colour = 5;
    colourise.apply(f.instance, p, 0.1f);
    EXPECT_EQ(p.colour, 0xffffffffu);
}

TEST(ParticleAffectors, OrientationFollowsVelocityAndDirection) {
    Frame f;
    OrientToVelocity orient;
    Particle level;
    level.velocity = vec3(3, 0, 4);
    orient.apply(f.instance, level, 0.1f);
    EXPECT_EQ(level.orientation, Quaternion());
    Particle rising;
    rising.velocity = vec3(3, 1, 4);
    orient.apply(f.instance, rising, 0.1f);
    // The particle's z axis is the one pointed along the velocity.
    EXPECT_TRUE(near(rising.orientation.zAxis(), rising.velocity.normalised()));

    SetDirection direction;
    Particle p;
    direction.apply(f.instance, p, 0.1f);
    // With no direction set there is nothing to turn towards, so the orientation stays as it was.
    EXPECT_EQ(p.orientation, Quaternion());
    // The length of 2 must not matter, because only the direction is used. The x axis stays where
    // it was while z turns to y.
    direction.m_directionY = Value(2);
    direction.apply(f.instance, p, 0.1f);
    EXPECT_TRUE(near(p.orientation.zAxis(), vec3(0, 1, 0)));
    EXPECT_TRUE(near(p.orientation.xAxis(), vec3(1, 0, 0)));
    // Along the particle's own x axis there is no turn to make; no NaN either.
    SetDirection along;
    along.m_directionX = Value(1);
    Particle q;
    along.apply(f.instance, q, 0.1f);
    EXPECT_EQ(q.orientation, Quaternion());

    Rotator3D spin;
    spin.m_amount = Value(1);
    Particle r;
    spin.apply(f.instance, r, 0.5f);
    // An amount of 1 over half a second gives 0.5 radians, about y unless another axis is set.
    EXPECT_TRUE(near(r.orientation.zAxis(), Quaternion(vec3(0, 1, 0), 0.5f).zAxis()));
}
