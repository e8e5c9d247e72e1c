/*
 * Checks that the type registries hold a fixed set of particle types and that their property
 * tables carry script values into members and back. The usual path is build: it registers the
 * types, makes an object with its type's factory and applies a script object, after which a test
 * looks at the members or calls a property's getter. Keys are found along the chain of parent
 * types. The registries are shared by the tests, so types must be registered before the first
 * lookup.
 */
#include "helpers.h"
#include "particle/affectors.h"
#include "particle/emitters.h"
#include "particle/renderer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace particle;

namespace {
// Creates a registered type and applies a script object to it.
template<class T> std::unique_ptr<T> build(TypeRegistry& registry, const char* type, const char* script) {
    // Registering here lets a test call build without any setup, whatever test ran before; a
    // second registration leaves the registries as they are.
    registerTypes();
    TypeInfo* info = registry.get(type, nullptr);
    EXPECT_TRUE(info && info->factory) << type;
    // The expectation above only records a failure, and a fatal ASSERT cannot be used in a
    // function that returns a value, so the null case needs its own exit.
    if (!info || !info->factory) return nullptr;
    // T must be the class the factory makes or a base of it, since static_cast checks nothing at
    // run time.
    std::unique_ptr<T> object(static_cast<T*>(info->factory()));
    applyProperties(*object, info, scriptObject(script));
    return object;
}

std::string keyOrder(const TypeInfo* type) {
    std::string out;
    for (; type; type = type->parent)
        for (const Property& p : type->properties) out += std::string(p.key.toString().str()) + " ";
    return out;
}
} // namespace

TEST(ParticleTypes, RegistriesHoldTheFixedTypesOnce) {
    registerTypes();
    const TypeInfo* sphere = getEmitterTypes().get("SphereEmitter", nullptr);
    ASSERT_TRUE(sphere);
    // Own keys first, then each parent's.
    EXPECT_EQ(keyOrder(sphere), "radius cone velocity start limit count inheritVelocity rate scale life mass colour ");
    EXPECT_EQ(keyOrder(getEventTypes().get("Timer", nullptr)), "time once enabled effect ");
    EXPECT_EQ(keyOrder(getEmitterTypes().get("BoxEmitter", nullptr)),
              "size velocity.x velocity.y velocity.z start limit count inheritVelocity rate scale life mass colour ");
    EXPECT_EQ(getAffectorTypes().get("Colourise", nullptr)->parent, nullptr);
    // A null factory marks a type that is registered but cannot be created; build would fail for
    // it.
    EXPECT_EQ(getEmitterTypes().get("Emitter", nullptr)->factory, nullptr);
    EXPECT_EQ(getRendererTypes().get("RenderData", nullptr)->factory, nullptr);
    EXPECT_EQ(getEventTypes().get("Spawn", nullptr)->parent, getEventBaseType());

    const uint32_t sizes[4] = {getEmitterTypes().size(), getAffectorTypes().size(), getRendererTypes().size(),
                               getEventTypes().size()};
    EXPECT_EQ(sizes[0], 6u);
    EXPECT_EQ(sizes[1], 11u);
    EXPECT_EQ(sizes[2], 6u);
    EXPECT_EQ(sizes[3], 3u);
    registerTypes();
    // The same pointer shows that the second registration kept the entry, and the single own
    // property, radius, shows that it did not append the keys again.
    EXPECT_EQ(getEmitterTypes().get("SphereEmitter", nullptr), sphere);
    EXPECT_EQ(getAffectorTypes().size(), sizes[1]);
    EXPECT_EQ(sphere->properties.size(), 1u);

    // Every factory makes an object of its kind.
    for (auto& node : getEventTypes()) {
        // The factory is called without a null check, which holds for Spawn, Death and Timer but
        // would not for a registry with entries such as Emitter.
        std::unique_ptr<Object> o(node.value->factory());
        EXPECT_TRUE(dynamic_cast<Event*>(o.get())) << node.key;
    }
    EXPECT_EQ(
        static_cast<Event*>(std::unique_ptr<Object>(getEventTypes().get("Timer", nullptr)->factory()).get())->m_kind,
        Event::TIMER);
}

TEST(ParticleTypes, PropertiesReachMembersThroughDottedKeys) {
    TypeRegistry& emitters = getEmitterTypes();
    // The key velocity.x is looked up as member x of velocity, so y stays at 0 here, while the
    // single number for size fills all three components.
    auto onlyX = build<BoxEmitter>(emitters, "BoxEmitter", "{ velocity = { x = 3 } size = 2 }");
    EXPECT_FLOAT_EQ(onlyX->m_velocityX.evaluate(0), 3);
    EXPECT_FLOAT_EQ(onlyX->m_velocityY.evaluate(0), 0);
    EXPECT_EQ(onlyX->m_size, vec3(2, 2, 2));

    auto all = build<BoxEmitter>(emitters, "BoxEmitter", "{ velocity = (1, 2, 3) }");
    EXPECT_FLOAT_EQ(all->m_velocityX.evaluate(0), 1);
    EXPECT_FLOAT_EQ(all->m_velocityZ.evaluate(0), 3);
    EXPECT_EQ(all->m_velocityZ.getForm(), Value::CONSTANT);

    // Lists are not looked into by member name.
    auto list = build<BoxEmitter>(emitters, "BoxEmitter", "{ velocity = [1, 2, 3] }");
    EXPECT_FLOAT_EQ(list->m_velocityX.evaluate(0), 0);

    auto sphere = build<SphereEmitter>(emitters, "SphereEmitter",
                                       "{ radius = 2 cone = [0, 1] limit = 7.9 start = 0 count = 3"
                                       " colour = [0, 0xff] rate = (1, 2) missing = 4 }");
    EXPECT_FLOAT_EQ(sphere->m_radius.evaluate(0), 2);
    EXPECT_EQ(sphere->m_cone.getForm(), Value::LINEAR);
    // 7.9 is cut to 7, not rounded, and the unknown key in the script is passed over.
    EXPECT_EQ(sphere->m_limit, 7);
    EXPECT_FALSE(sphere->m_start);
    EXPECT_EQ(sphere->m_count, 3);
    EXPECT_EQ(sphere->m_colour.evaluate(1), 0xffu);
    EXPECT_EQ(sphere->m_rate.getForm(), Value::RANDOM);
    EXPECT_FLOAT_EQ(sphere->m_life.evaluate(0), 1); // untouched default

    // Affectors inherit no keys.
    auto colourise = build<Colourise>(getAffectorTypes(), "Colourise", "{ rate = 5 colour = 0x12 }");
    EXPECT_EQ(colourise->m_colour.evaluate(0), 0x12u);

    auto vortex = build<Vortex>(getAffectorTypes(), "Vortex", "{ axis = (1, 0, 0) centre = 4 rotation = 2 }");
    EXPECT_EQ(vortex->m_axis, vec3(1, 0, 0));
    EXPECT_EQ(vortex->m_centre, vec3(4, 4, 4));
}

TEST(ParticleTypes, EnumerationsAndResourceNames) {
    struct Case {
        const char* script;
        int effect;
        const char* writtenBack;
    };
    // Names match by exact case, so toggle ends at 0. Numbers are stored unchecked: 2 is written
    // back by its name, but 9 has no name and comes back as a number.
    const Case cases[] = {
        {"{ effect = \"Toggle\" }", 3, "Toggle"}, {"{ effect = \"toggle\" }", 0, "Trigger"},
        {"{ effect = 2 }", 2, "Disable"},         {"{ effect = 9 }", 9, "9"},
        {"{ effect = true }", 0, "Trigger"},      {"{ enabled = false }", 0, "Trigger"},
    };
    for (const Case& c : cases) {
        auto event = build<Event>(getEventTypes(), "Death", c.script);
        EXPECT_EQ(event->m_effect, c.effect) << c.script;
        const Property& effect = getEventBaseType()->properties[1];
        EXPECT_STREQ(effect.getter(*event).toString().str(), c.writtenBack) << c.script;
    }
    EXPECT_FALSE(build<Event>(getEventTypes(), "Spawn", "{ enabled = 0 }")->m_enabled);
    EXPECT_TRUE(
        getEventBaseType()->properties[1].getter(*build<Event>(getEventTypes(), "Spawn", "{ effect = 9 }")).isNumber());

    auto named = build<SpriteRenderer>(getRendererTypes(), "SpriteRenderer", "{ material = \"smoke\" }");
    EXPECT_STREQ(named->getMaterial(), "smoke");
    auto numbered = build<SpriteRenderer>(getRendererTypes(), "SpriteRenderer", "{ material = 5 }");
    EXPECT_EQ(numbered->getMaterial(), nullptr);
    auto mesh = build<InstanceRenderer>(getRendererTypes(), "InstanceRenderer", "{ mesh = \"rock\" material = \"m\" }");
    EXPECT_STREQ(mesh->getMesh(), "rock");
    EXPECT_STREQ(mesh->getMaterial(), "m");
    const Property& meshKey = getRendererTypes().get("InstanceRenderer", nullptr)->properties[0];
    EXPECT_STREQ(meshKey.getter(*mesh).getString(), "rock");
    // The mesh already has a name here, so this shows that a number clears it, where the numbered
    // sprite above may just have kept its default.
    meshKey.setter(*mesh, script::Variable(1.0f));
    EXPECT_EQ(mesh->getMesh(), nullptr);
}

TEST(ParticleTypes, GettersReturnWhatSettersStored) {
    registerTypes();
    const TypeInfo* ring = getEmitterTypes().get("RingEmitter", nullptr);
    const script::Variable source =
        scriptObject("{ sequence = [(0, 1), (2, 3)] radius = 2 angle = [0, 4] tangent = (0, 1) velocity = 3 limit = 12"
                     " inheritVelocity = 0.5 start = false colour = [[0.5, 7], [0.7, 9], [1, 3]] }");
    auto a = build<RingEmitter>(getEmitterTypes(), "RingEmitter", "{}");
    applyProperties(*a, ring, source);
    // Read every key back into an object, then apply that to a fresh emitter.
    script::Variable copy;
    copy.makeObject();
    // The properties of a type hold only its own keys, so without this walk the keys declared by a
    // parent would be missing from the copy.
    for (const TypeInfo* t = ring; t; t = t->parent)
        for (const Property& p : t->properties) copy.getOrCreate(p.key) = p.getter(*a);
    auto b = build<RingEmitter>(getEmitterTypes(), "RingEmitter", "{}");
    applyProperties(*b, ring, copy);
    EXPECT_TRUE(a->m_sequence == b->m_sequence);
    EXPECT_TRUE(a->m_angle == b->m_angle);
    EXPECT_TRUE(a->m_tangent == b->m_tangent);
    EXPECT_TRUE(a->m_colour == b->m_colour);
    EXPECT_EQ(b->m_limit, 12);
    EXPECT_FLOAT_EQ(b->m_inheritVelocity, 0.5f);
    EXPECT_FALSE(b->m_start);
}
