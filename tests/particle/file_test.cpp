// Particle files as text: what a broken or misleading file builds and what
// the writer is told about it.
#include "particle/emitters.h"
#include "particle/system.h"
#include "resources/particleloader.h"

#include <gtest/gtest.h>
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
