// Images that a gui file names, read while the file is: what is wrong with
// an image is said of the image, not of the gui file that names it.
#include "gui/font.h"
#include "gui/imagewidget.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "guitest.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A font image is read from its whole path, however long: a path cut short
// found no image, and then the image that is there was called damaged
TEST_F(GuiFileImagesGL, AFontImageAtALongPathLoadsMeasuresAndDraws) {
    TempDir dir;
    // One cell of 6 x 10 white pixels framed by the separator colour
    std::string sheet = "P3\n8 12\n255\n";
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x) sheet += x > 0 && x < 7 && y > 0 && y < 11 ? "255 255 255\n" : "255 0 255\n";
    const std::string ppm = dir.write("sheet.ppm", sheet);
    for (const size_t length : {127u, 128u, 300u}) {
        SCOPED_TRACE("a path of " + std::to_string(length) + " characters");
        // Folders of 200 characters, then a file name that makes up the length
        std::string image = dir.path() + "/" + std::to_string(length) + "/";
        while (length - image.size() > 210) image += std::string(200, 'd') + "/";
        ASSERT_GT(length - image.size(), 4u);
        image += std::string(length - image.size() - 4, 'f') + ".png";
        ASSERT_EQ(image.size(), length);
        std::filesystem::create_directories(image.substr(0, image.rfind('/')));
        ASSERT_EQ(TempDir::run("/usr/bin/convert '" + ppm + "' '" + image + "'"), 0);
        ASSERT_TRUE(std::filesystem::is_regular_file(image));

        const std::string file = dir.write(
            "gui.xml", "<gui><font name='long'><face source='" + image +
                           "' size='10' characters='x'/></font><skin name='default'><image file='blank'/>"
                           "<state coord='0 0 1 1' backcolour='#000000'/></skin><widget class='Label' name='text' "
                           "rect='20 20 200 40' font='long' fontsize='10' caption='xxx'/></gui>");
        gui::Root root(guitest::W, guitest::H);
        testing::internal::CaptureStdout();
        root.load(file.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Failed to load bitmap font"), std::string::npos) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        const gui::Font* font = root.getFont("long");
        ASSERT_NE(font, nullptr) << out;
        EXPECT_EQ(font->getTextSize("xxx", 10), Point(18, 10));

        glClear(GL_COLOR_BUFFER_BIT);
        root.draw(Point(guitest::W, guitest::H));
        std::vector<unsigned char> pixels((size_t)200 * 40 * 4);
        glReadPixels(20, guitest::H - 60, 200, 40, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] > 200 && pixels[i + 1] > 200;
        EXPECT_EQ(lit, 3 * 6 * 10) << "the label's three glyphs are not in the frame";
    }
}

// An icon is found by its whole name, however long: a name cut to fit a
// field matched no image's reference, so the image showed nothing
TEST_F(GuiFileImagesGL, AnIconOfALongNameIsFoundMeasuredAndDrawn) {
    TempDir dir;
    // A sheet of a red 8 x 6 icon beside a blue one
    const std::string sheet = dir / "sheet.png";
    ASSERT_EQ(
        TempDir::run("/usr/bin/convert -size 8x6 xc:'#ff0000' -size 8x6 xc:'#0000ff' +append PNG24:'" + sheet + "'"),
        0);
    for (const size_t length : {63u, 64u, 100u, 300u}) {
        SCOPED_TRACE("icon names of " + std::to_string(length) + " characters");
        // The two names differ only in their last character
        const std::string red = std::string(length - 1, 'n') + "r", blue = std::string(length - 1, 'n') + "b";
        const auto image = [](const char* widget, int x, const std::string& icon) {
            return "<widget class='Image' name='" + std::string(widget) + "' rect='" + std::to_string(x) +
                   " 100 40 40' autosize='1' group='icons' image='" + icon + "'/>";
        };
        const std::string file =
            dir.write("gui.xml", "<gui><skin name='default'><image file='blank'/><state coord='0 0 1 1'/></skin>"
                                 "<iconlist name='icons'><image file='" +
                                     sheet + "'/><icon name='" + blue + "' rect='8 0 8 6'/><icon name='" + red +
                                     "' rect='0 0 8 6'/></iconlist>" + image("red", 100, red) +
                                     image("blue", 200, blue) + "</gui>");
        gui::Root root(guitest::W, guitest::H);
        testing::internal::CaptureStdout();
        root.load(file.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        const gui::IconList* icons = root.getIconList("icons");
        ASSERT_NE(icons, nullptr) << out;
        EXPECT_EQ(root.resolveIcon(icons, red.c_str()), 1);
        EXPECT_EQ(root.resolveIcon(icons, blue.c_str()), 0);
        struct Shown {
            const char* widget;
            const std::string& icon;
            int x, r, b;
        };
        const Shown shown[] = {{"red", red, 100, 255, 0}, {"blue", blue, 200, 0, 255}};
        for (const Shown& s : shown) {
            const gui::Image* widget = root.getWidget<gui::Image>(s.widget);
            ASSERT_NE(widget, nullptr) << s.widget;
            EXPECT_EQ(widget->getSize(), Point(8, 6)) << "the " << s.widget << " image is not its icon's size";
            EXPECT_EQ(widget->getImageName(), s.icon);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        root.draw(Point(guitest::W, guitest::H));
        for (const Shown& s : shown)
            for (const Point p : {Point(s.x, 100), Point(s.x + 7, 105)}) {
                const gltest::Pixel seen = at(p.x, p.y);
                EXPECT_TRUE(guitest::near(seen, s.r, 0, s.b))
                    << "the " << s.widget << " icon is not drawn at " << p.x << "," << p.y << ": " << (int)seen.r << " "
                    << (int)seen.g << " " << (int)seen.b;
            }
        // Nothing beyond the icon's size
        EXPECT_TRUE(guitest::near(at(108, 100), 0, 0, 0)) << "the red image is wider than its icon";
    }
}

} // namespace
