// The game started on data whose numbers nothing can use: a buffer size the
// GPU cannot make, a particle rate or pool past any range, a sound's gain
// that is no number, a blend buffer no framebuffer has, a buffer format
// mistyped. Each is refused with a message that names its file, and the game
// goes on and answers a close request with a clean exit; it never crashes,
// fails frame after frame or, under the sanitizers, trips a check. One test
// per case, so that ctest runs them side by side.
#include "datafolder.h"

#include <cstring>

#ifdef OSTRANE_PROGRAM
namespace {

struct Case {
    const char* name;
    const char* file;           // relative to data/
    const char* from;           // text of the shipped file
    const char* to;             // what stands there instead
    const char* also = nullptr; // further text that the line naming the file holds
};

const Case CASES[] = {
    {"BufferSizeOf1e11", "compositor/compositor.xml", "size=\"1024\"", "size=\"99999999999\""},
    {"BufferSizeOfIntMax", "compositor/compositor.xml", "size=\"1024\"", "size=\"2147483647\""},
    {"BufferSizeNegative", "compositor/compositor.xml", "size=\"1024\"", "size=\"-1\""},
    {"BufferSizeNaN", "compositor/compositor.xml", "size=\"1024\"", "size=\"nan.\""},
    {"ParticleRateInfinite", "flame.pt", "rate = 40", "rate = 1e400"},
    {"ParticleRateNaN", "flame.pt", "rate = 40", "rate = 0.0 / 0.0"},
    {"ParticleLimitPastAnInt", "flame.pt", "rate = 40", "rate = 40; limit = 2147483648; count = -1"},
    {"ParticlePoolOf1e11", "flame.pt", "pool = 60", "pool = 99999999999"},
    {"SoundGainNaN", "audio.xml", "<gain value=\"0.8\"/>", "<gain value=\"nan\" variance=\"1e400\"/>"},
    {"BlendBufferPastAnInt", "particle.mat", "<blend mode=\"add\"/>", "<blend buffer=\"99999999999\" mode=\"add\"/>"},
    {"BlendBufferBelowAnInt", "particle.mat", "<blend mode=\"add\"/>", "<blend buffer=\"-2147483649\" mode=\"add\"/>"},
    {"BufferFormatMistyped", "compositor/compositor.xml", "depth=\"D24\"", "depth=\"D23\"", "Buffer shadowmap"},
};

// A copy of the data folder with the case's file holding the case's text
bool layOut(const TempDir& folder, const Case& c) {
    std::string text = readFile(datafolder::shipped() + "/" + c.file);
    const size_t at = text.find(c.from);
    if (at == std::string::npos) return false;
    text.replace(at, strlen(c.from), c.to);
    datafolder::layOut(folder, c.file, &text);
    return true;
}

void PrintTo(const Case& c, std::ostream* out) { *out << "data/" << c.file << " with " << c.to; }

class DataNumbersGL : public ::testing::TestWithParam<Case> {};

TEST_P(DataNumbersGL, RefusedWithTheFilesNameAndTheGameGoesOn) {
    const Case& c = GetParam();
    SCOPED_TRACE(std::string("data/") + c.file + ": " + c.to);
    TempDir folder;
    ASSERT_TRUE(layOut(folder, c)) << "the shipped file no longer holds " << c.from;

    // Frames drawn after the sounds were read: every file of the cases is in use
    const datafolder::Run run = datafolder::runAndClose(folder, [](GameProgram& game) {
        return game.output().find("Load data/sounds/win.wav") != std::string::npos && game.frames() >= 2;
    });
    ASSERT_TRUE(run.started) << "still starting after the wait\n" << run.output;
    ASSERT_TRUE(run.ran) << "stopped at start, or no window took the close request\n" << run.output;
    EXPECT_EQ(run.code, 0) << "no clean exit after the close request\n" << run.output;
    EXPECT_TRUE(datafolder::namesFile(run.output, c.file, {"Error"}, c.also)) << "no message names the file\n"
                                                                              << run.output;
    // A refused number leaves nothing that fails frame after frame
    EXPECT_EQ(run.output.find("OpenGL Error"), std::string::npos) << run.output;
    printf("[ outcome  ] data/%s %s: %s (status %d)\n", c.file, c.name, run.code == 0 ? "ran" : "stopped", run.code);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Data, DataNumbersGL, ::testing::ValuesIn(CASES), caseName);

} // namespace
#endif
