// Numbers of generated skin images in gui description files that nothing can
// use: each is refused with a line naming the file, and the image is made as
// with the default.
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "guitest.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <string>

using guitest::RendererGL;

namespace {

class GuiFileNumbersGL : public RendererGL {};

TEST_F(GuiFileNumbersGL, GeneratedImageNumbersAreRefusedForTheirDefaults) {
    struct Case {
        const char* image;     // attributes and children of genimage 'g'
        const char* reference; // the same image as the defaults make it
        const char* refused;   // after "Error: <file>: "
    };
    const Case cases[] = {
        {"glyphs='2147483647'", "glyphs='16'", "genimage glyphs='2147483647' is not a number it can use"},
        {"radius='99999999999'", "", "genimage radius='99999999999' is not a number it can use"},
        {"radius='-1'", "", "genimage radius='-1' is not a number it can use"},
        {"core='2147483647 4'", "core='2 2'", "genimage core='2147483647 4' is not a number it can use"},
        {"line='-2147483648'", "line='1'", "genimage line='-2147483648' is not a number it can use"},
        {"><state back='#123456789'/></genimage", "><state/></genimage",
         "state back='#123456789' is not a number it can use"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string path = dir.write(
            "images.xml", std::string("<gui><genimage name='g' ") + c.image + (c.image[0] == '>' ? ">" : "/>") +
                              "<genimage name='r' " + c.reference + (c.reference[0] == '>' ? ">" : "/>") + "</gui>");
        gui::Root root(guitest::W, guitest::H); // with a renderer of its own
        gui::Renderer* images = root.getRenderer();
        testing::internal::CaptureStdout();
        root.load(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("\nError: " + path + ": " + c.refused + "\n"), std::string::npos) << out;
        const int made = images->getImage("g"), reference = images->getImage("r");
        ASSERT_GE(made, 0);
        ASSERT_GE(reference, 0);
        EXPECT_EQ(images->getImageSize(made), images->getImageSize(reference));
    }
}

} // namespace
