// Images that a gui file names, read while the file is: what is wrong with
// an image is said of the image, not of the gui file that names it.
#include "gui/font.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "guitest.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using guitest::RendererGL;

namespace {

class GuiFileImagesGL : public RendererGL {};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GuiFileImagesGL, ADamagedImageIsBlamedAndNotTheGuiFileNamingIt) {
    TempDir dir;
    const std::string whole = dir / "whole.png";
    ASSERT_EQ(TempDir::run("/usr/bin/convert -size 24x16 gradient:red-blue PNG24:'" + whole + "'"), 0);
    const std::string png = bytesOf(whole);
    ASSERT_GT(png.size(), 60u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* said; // of the image, after its path
        bool loads;
    };
    std::string badChecksum = png;
    badChecksum[png.size() - 12 - 1] ^= 0x55; // the image data's
    const Case cases[] = {
        {"end chunk cut off", png.substr(0, png.size() - 12), " read with errors", true},
        {"bad checksum", badChecksum, " read with errors", true},
        {"cut inside the header", png.substr(0, 20), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir.write("damaged.png", c.bytes);
        const std::string file = dir.write("gui.xml", "<gui><skin name='s'><image file='" + image +
                                                          "'/></skin>"
                                                          "<iconlist name='i'><image file='" +
                                                          image +
                                                          "'/></iconlist>"
                                                          "<font name='f'><face source='" +
                                                          image + "'/></font></gui>");
        gui::Root root(guitest::W, guitest::H);
        testing::internal::CaptureStdout();
        root.load(file.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.loads) {
            EXPECT_NE(out.find("Warning: png image " + image + c.said + "\n"), std::string::npos) << out;
            EXPECT_GE(root.getSkin("s")->getImage(), 0) << out;
        } else {
            EXPECT_NE(out.find("Unsupported or invalid png image " + image + "\n"), std::string::npos) << out;
            EXPECT_NE(out.find("Failed to load image '" + image + "' for skin 's'\n"), std::string::npos) << out;
            EXPECT_NE(out.find("Failed to load bitmap font '" + image + "'\n"), std::string::npos) << out;
            EXPECT_EQ(root.getFont("f"), nullptr);
        }
        EXPECT_EQ(out.find(file + " read with errors"), std::string::npos) << out;
    }
}

// A font none of whose faces loads is an error of the gui file naming it,
// unless every face failed on an image that is there but damaged: a missing
// image, a system font that cannot be had or a face the file itself got
// wrong are the file's
TEST_F(GuiFileImagesGL, AFontWithoutFacesCountsAgainstTheGuiFileUnlessOnlyDamagedImagesFailed) {
    TempDir dir;
    const std::string whole = dir / "whole.png";
    ASSERT_EQ(TempDir::run("/usr/bin/convert -size 24x16 gradient:red-blue PNG24:'" + whole + "'"), 0);
    const std::string damaged = dir.write("damaged.png", bytesOf(whole).substr(0, 20)); // cut inside the header
    const std::string missing = dir / "missing.png";
    struct Case {
        const char* name;
        std::string faces;
        const char* display; // the X display system fonts are asked of; null: the test's own
        bool counted;        // against the gui file
    };
    const Case cases[] = {
        {"a damaged image", "<face source='" + damaged + "'/>", nullptr, false},
        {"two damaged images", "<face source='" + damaged + "'/><face source='" + damaged + "' size='8'/>", nullptr,
         false},
        {"a missing image", "<face source='" + missing + "'/>", nullptr, true},
        {"a damaged and a missing image", "<face source='" + damaged + "'/><face source='" + missing + "'/>", nullptr,
         true},
        {"a damaged image and a face of no size", "<face source='" + damaged + "'/><face source='fixed' size='0'/>",
         nullptr, true},
        {"a system font with no display to have it of", "<face source='fixed'/>", ":65000", true},
    };
    const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("gui.xml", "<gui><font name='f'>" + c.faces + "</font></gui>");
        gui::Root root(guitest::W, guitest::H);
        if (c.display) setenv("DISPLAY", c.display, 1);
        testing::internal::CaptureStdout();
        root.load(file.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        setenv("DISPLAY", display.c_str(), 1);
        EXPECT_EQ(root.getFont("f"), nullptr) << out;
        EXPECT_NE(out.find("Error: Font 'f' has no valid faces\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Error: " + file + " read with errors\n") != std::string::npos, c.counted)
            << (c.counted ? "not counted against the gui file:\n" : "counted against the gui file:\n") << out;
    }
}

} // namespace
