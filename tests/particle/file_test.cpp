// Particle files as text: what a broken or misleading file builds and what
// the writer is told about it.
#include "fixture.h"
#include "particle/emitters.h"
#include "particle/system.h"
#include "resources/particleloader.h"

#include <gtest/gtest.h>
#include <climits>
#include <memory>
#include <string>

using base::ParticleLoader;

namespace {
std::unique_ptr<particle::System> build(const char* text, std::string& out) {
    testing::internal::CaptureStdout();
    particle::System* s = ParticleLoader::build("fx.pt", text);
    out = testing::internal::GetCapturedStdout();
    return std::unique_ptr<particle::System>(s);
}
} // namespace

TEST(ParticleFile, ScriptsThatGiveNoSystem) {
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {"", "Particle Error: fx.pt describes no system\n"},
        {"x = 1", "Particle Error: fx.pt describes no system\n"},
        {"system = 5", "Particle Error: fx.pt describes no system\n"},
        // Text the parser cannot read fails the whole file, so the emitters
        // written before it are not built either.
        {"system = { emitters = [{ type = \"PointEmitter\" }] }\n)",
         "Error: Unexpected text on line 1\nParticle Error: fx.pt does not compile\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(build(c.text, out), nullptr) << c.text;
        EXPECT_EQ(out, c.printed) << c.text;
    }
}

// An object literal inside a list shares the scope of the object around it,
// so an inline event's "type" lands on its emitter. The builder skips the
// emitter; the writer learns which value it was and where its type was written.
TEST(ParticleFile, SkippedValuesAreNamedWithTheirLines) {
    std::string out;
    std::unique_ptr<particle::System> s = build("spark = { type = \"PointEmitter\" }\n"
                                                "system = { emitters = [\n"
                                                "  { type = \"PointEmitter\"; events = [{ type = \"Death\" }] },\n"
                                                "  spark, { rate = 2 } ] }\n",
                                                out);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->getEmitters().size(), 1u);
    EXPECT_EQ(out, "Particle error: Undefined emitter type 'Death'\n"
                   "Particle error: Undefined emitter type ''\n"
                   "ParticleLoader: fx.pt: emitter { events = [...] type = \"Death\" } at line 3\n"
                   "ParticleLoader: fx.pt: emitter { rate = 2 }\n");
}

TEST(ParticleFile, EventWithoutTargetPointsAtEveryPlaceItsTargetTypeIsWritten) {
    std::string out;
    std::unique_ptr<particle::System> s = build("quad = { type = \"QuadRenderer\" }\n"
                                                "death = { type = \"Death\" target = quad }\n"
                                                "system = { emitters = [{ type = \"PointEmitter\" events = [death]\n"
                                                "  particle = { type = \"QuadRenderer\" } }] }\n",
                                                out);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->getEmitters()[0]->getEvents().empty());
    EXPECT_EQ(out, "Particle Error: Event has no target\n"
                   "ParticleLoader: fx.pt: event without target { target = {...} type = \"Death\" } at lines 1, 4\n");
}

// A number an effect cannot use (NaN, an infinity, beyond a float, or beyond
// what a count holds) is refused by key: the object is built with that key's
// default, and the writer is told the file, the object and the key.
TEST(ParticleFile, NumbersAnEffectCannotUseAreRefusedByKey) {
    struct Case {
        const char* keys;    // inside the emitter
        const char* printed; // after "Particle Error: fx.pt: "
    };
    const Case cases[] = {
        {"rate = 1e400", "emitter \"PointEmitter\" key rate = inf"},
        {"rate = -1e400", "emitter \"PointEmitter\" key rate = -inf"},
        {"rate = 0.0 / 0.0", "emitter \"PointEmitter\" key rate = "},
        {"rate = 1e39", "emitter \"PointEmitter\" key rate = inf"},
        {"rate = (1, 1e400)", "emitter \"PointEmitter\" key rate = (1, inf)"},
        {"rate = [(0, 1), (1e400, 2)]", "emitter \"PointEmitter\" key rate = [(0, 1), (inf, 2)]"},
        {"limit = 2147483648", "emitter \"PointEmitter\" key limit = 2.14748e+09"},
        {"limit = -3e9", "emitter \"PointEmitter\" key limit = -3e+09"},
        {"count = 99999999999", "emitter \"PointEmitter\" key count = 1e+11"},
        {"count = -1", "emitter \"PointEmitter\" key count = -1"},
        {"inheritVelocity = 1e400", "emitter \"PointEmitter\" key inheritVelocity = inf"},
        {"colour = [[1e400, #ffffffff]]", "emitter \"PointEmitter\" key colour = [[inf, 0xffffffff]]"},
        {"colour = 1e400", "emitter \"PointEmitter\" key colour = inf"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("system = { emitters = [{ type = \"PointEmitter\"; ") + c.keys + " }] }\n";
        std::string out;
        std::unique_ptr<particle::System> s = build(text.c_str(), out);
        ASSERT_TRUE(s) << c.keys;
        ASSERT_EQ(s->getEmitters().size(), 1u) << c.keys;
        const std::string expected = std::string("Particle Error: fx.pt: ") + c.printed;
        EXPECT_EQ(out.rfind(expected, 0), 0u) << c.keys << "\n" << out;
        EXPECT_NE(out.find("is not a number it can use, line 1\n"), std::string::npos) << out;
        // Every key keeps its default
        const particle::Emitter* e = s->getEmitters()[0];
        EXPECT_EQ(e->m_rate, particle::Value(10)) << c.keys;
        EXPECT_EQ(e->m_limit, 1000) << c.keys;
        EXPECT_EQ(e->m_count, 1) << c.keys;
        EXPECT_EQ(e->m_inheritVelocity, 1.0f) << c.keys;
        EXPECT_EQ(e->m_colour, particle::Gradient()) << c.keys;
    }

    // The system's own pool: out of range keeps the default of 500
    for (const char* pool : {"-1", "99999999999", "1e400", "0.0 / 0.0"}) {
        const std::string text =
            std::string("system = { pool = ") + pool + "; emitters = [{ type = \"PointEmitter\" }] }\n";
        std::string out;
        std::unique_ptr<particle::System> s = build(text.c_str(), out);
        ASSERT_TRUE(s) << pool;
        EXPECT_EQ(s->getPoolSize(), 500) << pool;
        EXPECT_EQ(out.rfind("Particle Error: fx.pt: system key pool = ", 0), 0u) << pool << "\n" << out;
    }
    std::string out;
    std::unique_ptr<particle::System> fine =
        build("system = { pool = 0; emitters = [{ type = \"PointEmitter\"; rate = 3e38; limit = 0 }] }", out);
    ASSERT_TRUE(fine);
    EXPECT_EQ(out, "");
    EXPECT_EQ(fine->getPoolSize(), 0);
    EXPECT_EQ(fine->getEmitters()[0]->m_rate, particle::Value(3e38f));
}

// A limit bounds the particles an emitter owns by a signed comparison: one
// below zero silences the emitter, which is how an effect turns one off.
TEST(ParticleFile, ALimitBelowZeroSilencesItsEmitter) {
    struct Case {
        const char* limit;
        int read;
        unsigned particles; // after ten spawns
    } cases[] = {{"-1", -1, 0}, {"-2147483648", INT_MIN, 0}, {"0", 0, 0}, {"3", 3, 3}, {"100000", 100000, 10}};
    for (const Case& c : cases) {
        const std::string text = std::string("system = { emitters = [{ type = \"PointEmitter\"; rate = 10; life = 5; "
                                             "limit = ") +
                                 c.limit + " }] }\n";
        std::string out;
        std::unique_ptr<particle::System> s = build(text.c_str(), out);
        ASSERT_TRUE(s) << c.limit;
        EXPECT_EQ(out, "") << c.limit;
        ASSERT_EQ(s->getEmitters().size(), 1u);
        EXPECT_EQ(s->getEmitters()[0]->m_limit, c.read) << c.limit;
        TestInstance instance(s.get());
        instance.step(1);
        EXPECT_EQ(instance.getParticleCount(), c.particles) << c.limit;
    }
}

TEST(ParticleFile, LinesOfQuotedText) {
    struct Case {
        const char* text;
        const char* lines;
    };
    const Case cases[] = {
        {"\"x\"", " 1"},
        {"a\n\n b = \"x\" c = \"x\"\n\"x\"", "s 3, 3, 4"},
        {"x = \"xx\"", ""},
        {"\"x\"\"x\"\"x\"\"x\"\"x\"\"x\"\"x\"\"x\"\n\"x\"\"x\"", "s 1, 1, 1, 1, 1, 1, 1, 1, ..."},
    };
    for (const Case& c : cases) EXPECT_EQ(ParticleLoader::linesOf(c.text, "\"x\""), c.lines) << c.text;
}
