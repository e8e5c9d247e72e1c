// Images that a gui file names, read while the file is: what is wrong with
// an image is said of the image, not of the gui file that names it.
#include "gui/font.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "guitest.h"
#include "tempdir.h"

#include <gtest/gtest.h>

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

} // namespace
