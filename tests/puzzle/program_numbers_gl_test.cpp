// The game started on data whose numbers nothing can use: a buffer size the
// GPU cannot make, a particle rate or pool past any range, a sound's gain
// that is no number, a blend buffer no framebuffer has, a buffer format
// mistyped, a model vertex far out or no number, a puzzle's position, a
// torch's light, an orientation without length, a texture wider than the GPU
// takes, a sound with no whole sample or a rate past any, gui sizes, angles
// and counts past the int range or no number at all; and an editor file that
// is no file. Each is refused with a message that names its file (a number
// that the game can take is taken without one), and the game goes on and
// ends by itself when Escape is pressed; it never crashes,
// fails frame after frame or, under the sanitizers, trips a check. One test
// per case, so that ctest runs them side by side.
#include "datafolder.h"
#include "image.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#ifdef OSTRANE_PROGRAM
namespace {

namespace fs = std::filesystem;

// How the case's file is laid out
enum Laid {
    EDITED, // the shipped file with one text replaced
    PIPE,   // a named pipe in its place
    FOLDER, // a folder in its place
    LOOP,   // a link to itself in its place
};

const char* const EDITOR_FILE = "editor/editor.xml";

struct NumberCase {
    const char* name;
    const char* file;           // relative to data/
    const char* from;           // text of the shipped file
    const char* to;             // what stands there instead
    const char* also = nullptr; // further text that the line naming the file holds
    // Writes the file at path in place of from and to, given the shipped
    // file's bytes (for files that are not text)
    void (*make)(const std::string& path, std::string shipped) = nullptr;
    Laid laid = EDITED;
    // A number the game takes as it is, far as it lies, or up to a limit
    // with a warning of its own: no line blames the file, and the game runs
    bool taken = false;
};

void put32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (char)(v >> (8 * i));
}
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A canonical 44-byte WAV header: the rate at 24, the data size at 40
void waveOfOneByte(const std::string& path, std::string wave) {
    put32(wave, 40, 1);
    writeBytes(path, wave);
}
void waveAtUintMax(const std::string& path, std::string wave) {
    put32(wave, 24, 0xFFFFFFFFu);
    writeBytes(path, wave);
}
void imageTooWide(const std::string& path, std::string) {
    base::Image(base::Image::RGB8, 20000, 1, nullptr).savePNG(path.c_str());
}

const NumberCase NUMBER_CASES[] = {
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
    {"ModelVertexAt7e9", "ziggurat.bm", "-7.5000 -5.0500 -7.5000", "-7.5000e9 -5.0500 -7.5000"},
    {"ModelVertexAt100000", "ziggurat.bm", "-7.5000 -5.0500 -7.5000", "100000 0 100000"},
    {"ModelVertexAt2000", "ziggurat.bm", "-7.5000 -5.0500 -7.5000", "2000 0 2000"},
    {"ModelVertexNaN", "ziggurat.bm", "-7.5000 -5.0500 -7.5000", "nan -5.0500 -7.5000"},
    {"PuzzlePositionNaN", "ziggurat.bm", "name=\"NetWalk\" position=\"-2.4 -2.5 -0.73\"",
     "name=\"NetWalk\" position=\"nan nan nan\""},
    {"PuzzleOrientationZero", "ziggurat.bm", "name=\"LightsOut\"", "name=\"LightsOut\" orientation=\"0 0 0 0\""},
    {"TorchLightNaN", "itemtorch.bm", "light=\"1 0.7 0.3\"", "light=\"nan inf -inf\""},
    {"TextureWiderThanTheGPUTakes", "Stone.png", "", "an image of 20000 x 1", nullptr, imageTooWide},
    {"SoundDataOfOneByte", "sounds/win.wav", "", "a data size of 1 byte", nullptr, waveOfOneByte},
    {"SoundRateUintMax", "sounds/win.wav", "", "a rate of 4294967295", nullptr, waveAtUintMax},
    {"GuiFaceSizeOfIntMax", "gui.xml", "source=\"helvetica\" size=\"24\"", "source=\"helvetica\" size=\"2147483647\""},
    {"GuiFaceSizeOf1e11", "gui.xml", "source=\"helvetica\" size=\"24\"", "source=\"helvetica\" size=\"99999999999\""},
    {"GuiSkinFontSizeOfIntMax", "gui.xml", "name=\"message\" size=\"24\"", "name=\"message\" size=\"2147483647\""},
    {"GuiSkinFontSizeOfIntMin", "gui.xml", "name=\"message\" size=\"24\"", "name=\"message\" size=\"-2147483648\"",
     nullptr, nullptr, EDITED, true},
    {"GuiLabelFontSizeOfIntMax", "gui.xml", "caption=\"The Ziggurat\"",
     "fontsize=\"2147483647\" caption=\"The Ziggurat\""},
    {"GuiLabelFontSizeOfIntMin", "gui.xml", "caption=\"The Ziggurat\"",
     "fontsize=\"-2147483648\" caption=\"The Ziggurat\"", nullptr, nullptr, EDITED, true},
    {"GuiWidgetAlphaNaN", "gui.xml", "name=\"intro\" skin=\"panel\"", "name=\"intro\" alpha=\"nan\" skin=\"panel\""},
    {"GuiSkinStateCoordPastTheIntRange", "gui.xml", "coord=\"0 0 32 32\"",
     "coord=\"2147483647 -2147483648 2147483647 2147483647\""},
    {"GuiImageAngleNaN", "gui.xml", "</gui>",
     "<widget class=\"Image\" skin=\"panel\" rect=\"10 10 64 64\" image=\"0\" angle=\"nan\"/></gui>"},
    {"GuiListBoxCountOfIntMax", "gui.xml", "</gui>",
     "<widget class=\"Listbox\" skin=\"text\" rect=\"10 10 64 64\" count=\"2147483647\"/></gui>", nullptr, nullptr,
     EDITED, true},
    // The editor reads its file when F12 first opens it
    {"EditorFaceSizeOfIntMax", EDITOR_FILE, "source=\"helvetica\" size=\"12\"",
     "source=\"helvetica\" size=\"2147483647\""},
    {"EditorFileAPipe", EDITOR_FILE, "", "", nullptr, nullptr, PIPE},
    {"EditorFileAFolder", EDITOR_FILE, "", "", nullptr, nullptr, FOLDER},
    {"EditorFileALinkLoop", EDITOR_FILE, "", "", "Too many levels of symbolic links", nullptr, LOOP},
};

// The shipped text of a case's file: the editor's file is not shipped in
// data/ but built in, and a copy in data/ takes its place
std::string shippedFile(const NumberCase& c) {
    if (strcmp(c.file, EDITOR_FILE) == 0)
        return readFile(std::string(OSTRANE_SOURCE_DIR) + "/src/editor/data/editor.xml");
    return readFile(datafolder::shipped() + "/" + c.file);
}

// A copy of the data folder with the case's file holding the case's text,
// what the case's maker writes, or a pipe or a folder
bool layOut(const TempDir& folder, const NumberCase& c) {
    datafolder::layOut(folder, c.file, nullptr);
    const fs::path path = folder / ("data/" + std::string(c.file));
    fs::create_directories(path.parent_path());
    if (c.laid == PIPE) return mkfifo(path.c_str(), 0600) == 0;
    if (c.laid == FOLDER) return fs::create_directory(path);
    if (c.laid == LOOP) {
        std::error_code error;
        fs::create_symlink(path.filename(), path, error);
        return !error;
    }
    std::string text = shippedFile(c);
    if (c.make) {
        c.make(path.string(), text);
        return true;
    }
    const size_t at = text.find(c.from);
    if (at == std::string::npos) return false;
    text.replace(at, strlen(c.from), c.to);
    std::ofstream(path, std::ios::binary) << text;
    return true;
}

void PrintTo(const NumberCase& c, std::ostream* out) { *out << "data/" << c.file << " with " << c.to; }

class DataNumbersGL : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DataNumbersGL, RefusedWithTheFilesNameAndTheGameGoesOn) {
    const NumberCase& c = GetParam();
    SCOPED_TRACE(std::string("data/") + c.file + ": " + c.to);
    TempDir folder;
    ASSERT_TRUE(layOut(folder, c)) << "the shipped file no longer holds " << c.from;

    // Frames drawn after the sounds were read: every file of the cases is in use
    const datafolder::Run run = datafolder::runAndClose(
        folder,
        [](GameProgram& game) {
            return game.output().find("Load data/sounds/win.wav") != std::string::npos && game.frames() >= 2;
        },
        datafolder::ESCAPE,
        [&](GameProgram& game) {
            if (strcmp(c.file, EDITOR_FILE) != 0) return true;
            // The editor reads its file when F12 first opens it; then back
            // to the game, whose keys the editor's focus may hold
            game.tap(XK_F12);
            if (!game.waitForLine("--------------------\n")) return false;
            game.tap(XK_F12);
            return true;
        });
    ASSERT_TRUE(run.ran) << "stopped at start, or no window to press Escape in\n" << run.output;
    EXPECT_TRUE(run.meanwhile) << "the editor did not open\n" << run.output;
    EXPECT_EQ(run.code, 0) << "no clean exit after Escape\n" << run.output;
    if (c.taken)
        EXPECT_FALSE(datafolder::namesFile(run.output, c.file, {"Error"}, c.also)) << "a message blames the file\n"
                                                                                   << run.output;
    else
        EXPECT_TRUE(datafolder::namesFile(run.output, c.file, {"Error"}, c.also)) << "no message names the file\n"
                                                                                  << run.output;
    // A refused number leaves nothing that fails frame after frame
    EXPECT_EQ(run.output.find("OpenGL Error"), std::string::npos) << run.output;
    printf("[ outcome  ] data/%s %s: %s (status %d)\n", c.file, c.name, run.code == 0 ? "ran" : "stopped", run.code);
}

std::string numberCaseName(const ::testing::TestParamInfo<NumberCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Data, DataNumbersGL, ::testing::ValuesIn(NUMBER_CASES), numberCaseName);

} // namespace
#endif
