/*
 * Builds particle systems from short scripts and checks the objects that come out: which exist,
 * which are shared, how events find their targets and what is printed about bad input. The tests
 * go through build, which compiles and runs the script, passes its "system" variable to loadSystem
 * and captures the output of that call. A test that gives no output string also demands a silent
 * load. Results are compared by pointer, because the point is often whether two mentions in a
 * script became one object or two.
 */
#include "fixture.h"
#include "particle/loader.h"
#include "script/expression.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace particle;

namespace {
// Runs a particle script and builds its "system"; the printed messages land in out.
std::unique_ptr<System> build(const std::string& text, std::string* out = nullptr) {
    script::Variable context;
    script::Script s;
    // The checks in this helper are EXPECT rather than ASSERT, since gtest's ASSERT macros need a
    // function returning void. A script that fails to compile therefore still goes on to the load,
    // and further failures may follow from the first.
    EXPECT_TRUE(s.compile(text.c_str())) << text;
    EXPECT_TRUE(s.run(context)) << text;
    // Capturing starts after the script has run, so the text compared by the tests is what loading
    // prints, without anything from compiling or running.
    testing::internal::CaptureStdout();
    // The context and the script are destroyed when this function returns, so the tests look at a
    // System that has outlived the script values it was made from.
    System* system = loadSystem(context.get("system"));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Without out there is nobody to look at the messages, so any output at all fails the test and
    // shows the script that caused it.
    if (out)
        *out = printed;
    else
        EXPECT_EQ(printed, "") << text;
    // The caller owns the system from here. A refused load gives an empty pointer, which the tests
    // check before they use it.
    return std::unique_ptr<System>(system);
}
} // namespace

TEST(ParticleLoader, SystemsWithoutEmittersAndPoolSizes) {
    struct Case {
        const char* text;
        bool built;
        // This and the emitter count are read only for rows that expect a system, so the refused
        // rows simply hold zeros.
        int pool;
        size_t emitters;
    };
    // The first three rows give no system: no "system" variable, one without emitters, and one
    // whose emitters is a number. An empty list is enough to get one, with the default pool of
    // 500. The last two rows bracket the size limit: 1048576 is accepted and 2000000000 is not.
    const Case cases[] = {
        {"x = 1", false, 0, 0},
        {"system = { pool = 64 }", false, 0, 0},
        {"system = { emitters = 0 }", false, 0, 0},
        {"system = { emitters = [] }", true, 500, 0},
        {"system = { pool = 64 emitters = [{ type = \"PointEmitter\" }] }", true, 64, 1},
        // Pools no effect can have are refused, and the default stays
        {"system = { pool = -5 emitters = [] }", true, 500, 0},
        {"system = { pool = 2000000000 emitters = [] }", true, 500, 0},
        {"system = { pool = 1048576 emitters = [] }", true, 1 << 20, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<System> s = build(c.text);
        ASSERT_EQ(s != nullptr, c.built) << c.text;
        if (!s) continue;
        EXPECT_EQ(s->getPoolSize(), c.pool) << c.text;
        EXPECT_EQ(s->getEmitters().size(), c.emitters) << c.text;
    }
}

// Sharing follows the identity of the script object, not its contents. A variable used in several
// places gives one particle object, while two inline objects with the same text give two.
TEST(ParticleLoader, SharedScriptObjectsBecomeOneParticleObject) {
    std::unique_ptr<System> s = build(R"(
        sprite = { type = "SpriteRenderer" material = "smoke" }
        drag = { type = "DragForce" amount = 2 }
        a = { type = "PointEmitter" rate = 3 particle = sprite affectors = [drag] }
        system = { emitters = [a,
            { type = "SphereEmitter" particle = sprite affectors = [drag] },
            { type = "PointEmitter" particle = { type = "SpriteRenderer" } },
            { type = "PointEmitter" particle = { type = "SpriteRenderer" } },
            a] }
    )");
    ASSERT_TRUE(s);
    const auto& e = s->getEmitters();
    ASSERT_EQ(e.size(), 4u); // the repeated emitter joins once
    EXPECT_FLOAT_EQ(e[0]->m_rate.evaluate(0), 3);
    // Both emitters name the variable sprite, so they must hold the very same renderer.
    EXPECT_EQ(e[0]->getRenderer(), e[1]->getRenderer());
    EXPECT_STREQ(e[0]->getRenderer()->getMaterial(), "smoke");
    EXPECT_NE(e[2]->getRenderer(), e[3]->getRenderer());
    // Three renderers for four emitters: one from sprite, used by the first two, and one from each
    // inline object.
    EXPECT_EQ(s->getRenderers().size(), 3u);
    ASSERT_EQ(e[1]->getAffectors().size(), 1u);
    EXPECT_EQ(e[0]->getAffectors()[0], e[1]->getAffectors()[0]);
    // An emitter's index must match its place in the system's list, also after the repeated entry
    // was dropped.
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i]->getIndex(), int(i));
}

TEST(ParticleLoader, EventTargetsResolveThroughTheCache) {
    std::unique_ptr<System> s = build(R"(
        burst = { type = "PointEmitter" rate = 0 }
        late = { type = "PointEmitter" }
        // Objects inside lists are written as variables: an element's scope
        // would otherwise write "type" into the enclosing object.
        death = { type = "Death" target = burst }
        spawn = { type = "Spawn" target = late }
        a = { type = "PointEmitter" }
        timer = { type = "Timer" target = a }
        a.events = [death, spawn, timer]
        system = { emitters = [a, late] }
    )");
    ASSERT_TRUE(s);
    const auto& e = s->getEmitters();
    // The list names two emitters, and burst joins as a third because an event of a points at it.
    // The resulting order is a, late, burst.
    ASSERT_EQ(e.size(), 3u);
    ASSERT_EQ(e[0]->getEvents().size(), 3u);
    EXPECT_EQ(e[0]->getEvents()[0]->m_target, e[2]); // made only as a target: placed last
    EXPECT_TRUE(e[2]->m_triggerOnly);
    EXPECT_EQ(e[0]->getEvents()[1]->m_target, e[1]); // listed after being made as a target
    EXPECT_FALSE(e[1]->m_triggerOnly);
    // The timer targets the emitter it belongs to. The check would fail if following this loop in
    // the script had made a second emitter out of a.
    EXPECT_EQ(e[0]->getEvents()[2]->m_target, e[0]);
    EXPECT_FALSE(e[0]->m_triggerOnly);
}

// A bad part costs no more than itself: the load still yields a system, and an emitter with an
// unusable renderer or event stays without it. The messages are compared in full, so their order
// and number count too.
TEST(ParticleLoader, UndefinedTypesAndMissingTargetsAreSkipped) {
    struct Case {
        // Completes the "system = " that ends the fixtures text.
        const char* system;
        const char* messages;
        // The event count, like the renderer flag, describes the first emitter and is not looked
        // at when no emitter is expected.
        size_t emitters, events;
        bool renderer;
    };
    // The base names "Emitter" and "RenderData" are refused just like unknown ones. A list element
    // that is a number and an object without a type are both reported with an empty type name. A
    // target of the wrong family, as in quad, counts as no target.
    const Case cases[] = {
        {"{ emitters = [{ type = \"Fountain\" }] }", "Particle error: Undefined emitter type 'Fountain'\n", 0, 0,
         false},
        {"{ emitters = [{ type = \"Emitter\" }] }", "Particle error: Undefined emitter type 'Emitter'\n", 0, 0, false},
        {"{ emitters = [5, { rate = 2 }] }",
         "Particle error: Undefined emitter type ''\nParticle error: Undefined emitter type ''\n", 0, 0, false},
        {"{ emitters = [{ type = \"PointEmitter\" particle = { type = \"PointEmitter\" } }] }",
         "Particle error: Undefined renderer type 'PointEmitter'\n", 1, 0, false},
        {"{ emitters = [{ type = \"PointEmitter\" particle = { type = \"RenderData\" } }] }",
         "Particle error: Undefined renderer type 'RenderData'\n", 1, 0, false},
        {"{ emitters = [{ type = \"PointEmitter\" events = [quad] }] }", "Particle Error: Event has no target\n", 1, 0,
         false},
        {"{ emitters = [{ type = \"PointEmitter\" events = [base] }] }",
         "Particle error: Undefined emitter type 'Emitter'\nParticle Error: Event has no target\n", 1, 0, false},
        {"{ emitters = [{ type = \"PointEmitter\" events = [bare, boom] }] }",
         "Particle Error: Event has no target\nParticle error: Undefined event type 'Boom'\n", 1, 0, false},
        // An affector object also listed as an emitter is never handed out as one.
        {"{ emitters = [{ type = \"PointEmitter\" particle = { type = \"SpriteRenderer\" } affectors = [d] }, d] }",
         "Particle error: Undefined emitter type 'DragForce'\n", 1, 0, true},
    };
    // These objects are defined for each row, but a row's messages mention just the ones it uses.
    // The first row, for example, reports "Fountain" and says nothing of boom, so objects that
    // cannot be reached from the system are not loaded.
    const char* fixtures = R"(
        d = { type = "DragForce" }
        quad = { type = "Death" target = { type = "QuadRenderer" } }
        base = { type = "Death" target = { type = "Emitter" } }
        bare = { type = "Death" }
        boom = { type = "Boom" }
        system = )";
    for (const Case& c : cases) {
        std::string out;
        std::unique_ptr<System> s = build(std::string(fixtures) + c.system, &out);
        ASSERT_TRUE(s) << c.system;
        EXPECT_EQ(out, c.messages) << c.system;
        ASSERT_EQ(s->getEmitters().size(), c.emitters) << c.system;
        // Without an emitter there is no element 0 to inspect below.
        if (!c.emitters) continue;
        EXPECT_EQ(s->getEmitters()[0]->getEvents().size(), c.events) << c.system;
        EXPECT_EQ(s->getEmitters()[0]->getRenderer() != nullptr, c.renderer) << c.system;
    }
}

TEST(ParticleLoader, TargetOnlyObjectsStayAliveAndAreFreedWithTheSystem) {
    // The inner event has no target but is another event's target: it must
    // outlive the build. Leak checking shows the target-only objects are freed.
    std::string out;
    std::unique_ptr<System> s = build(R"(
        lonely = { type = "Timer" }
        e1 = { type = "Death" effect = "Disable" target = lonely }
        e2 = { type = "Spawn" effect = "Disable" target = { type = "DragForce" } }
        system = { emitters = [{ type = "PointEmitter" events = [e1, e2] }] }
    )",
                                      &out);
    ASSERT_TRUE(s);
    // The one message is about lonely. The events e1 and e2 do have targets, even though these are
    // a timer and an affector rather than emitters.
    EXPECT_EQ(out, "Particle Error: Event has no target\n");
    const auto& events = s->getEmitters()[0]->getEvents();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_NE(events[0]->m_target, nullptr);
    // The cast is valid only if the loader made an Event for lonely. Reading m_kind also touches
    // the object itself, so a target freed too early can show up here under a memory checker.
    EXPECT_EQ(static_cast<Event*>(events[0]->m_target)->m_kind, Event::TIMER);
    EXPECT_NE(events[1]->m_target, nullptr);
}
