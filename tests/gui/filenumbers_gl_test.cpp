// Numbers of gui description files in use with a renderer: generated skin
// images, font face sizes, and far numbers that widgets take and then lay
// out, draw and hit-test.
#include "gui/button.h"
#include "gui/font.h"
#include "gui/label.h"
#include "gui/panes.h"
#include "gui/renderer/renderer.h"
#include "gui/root.h"
#include "gui/scrollbar.h"
#include "gui/skin.h"
#include "gui/treeview.h"
#include "gui/window.h"
#include "guitest.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using guitest::RendererGL;

namespace {

class GuiFileNumbersGL : public RendererGL {
protected:
    // Pixels of the design area lit in red within rect
    int litWithin(const Rect& rect) {
        std::vector<unsigned char> pixels((size_t)rect.width * rect.height * 4);
        glReadPixels(rect.x, guitest::H - rect.bottom(), rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] > 200;
        return lit;
    }
};

// The gui file around a test's widgets: a white "fixed" font, a dark skin and
// an ordinary label whose text must show in the frame beside them
std::string beside(const std::string& widgets, const std::string& fonts = "") {
    return "<gui><font name='f' source='fixed' size='12'/>" + fonts +
           "<skin name='default'><image file='blank'/><state coord='0 0 1 1' backcolour='#000000'/>"
           "<font name='f'/></skin>" +
           widgets + "<widget class='Label' name='plain' rect='20 400 200 20' caption='Shown'/></gui>";
}
const Rect plainText(20, 400, 100, 20);

// Sizes past what an image can be made of are clamped to the largest one;
// what is no int at all is refused and the image made as with the default
TEST_F(GuiFileNumbersGL, GeneratedImageNumbersAreClampedOrRefusedForTheirDefaults) {
    struct Case {
        const char* image;     // attributes and children of genimage 'g'
        const char* reference; // the same image as the reader takes it
        const char* refused;   // after "Error: <file>: "; null: nothing said
    };
    const Case cases[] = {
        {"glyphs='2147483647'", "glyphs='256'", nullptr},
        {"glyphs='-5'", "glyphs='0'", nullptr},
        {"radius='300'", "radius='256'", nullptr},
        {"radius='-1'", "radius='0'", nullptr},
        {"core='2147483647 -4'", "core='1024 0'", nullptr},
        {"line='-2147483648'", "line='0'", nullptr},
        {"radius='8' line='2147483647'", "radius='8' line='256'", nullptr},
        {"radius='99999999999'", "", "genimage radius='99999999999' is not a number it can use"},
        {"core='1 99999999999'", "", "genimage core='1 99999999999' is not a number it can use"},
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
        if (c.refused)
            EXPECT_NE(out.find("\nError: " + path + ": " + c.refused + "\n"), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        const int made = images->getImage("g"), reference = images->getImage("r");
        ASSERT_EQ(made < 0, reference < 0) << "the glyph sheets of 0 and less are no image";
        if (made < 0) continue;
        EXPECT_EQ(images->getImageSize(made), images->getImageSize(reference));
    }
}

// A face too large for any font image, or whose size is no int, is a face
// that cannot load: one rule for every such size, as for one of 0 or less.
// The 95 glyphs of 32 to 126 fill a 4096 by 4096 image at size 420.
TEST_F(GuiFileNumbersGL, AFaceOfASizeNoFontImageHoldsDoesNotLoad) {
    TempDir dir;
    // A bitmap sheet is built at any size in no time: the edge is cheap to try
    const std::string sheet = dir / "sheet.png";
    ASSERT_EQ(TempDir::run("/usr/bin/convert -size 4x4 xc:white PNG32:'" + sheet + "'"), 0);
    struct Case {
        std::string face;
        std::string said; // after "Error: <file>: "; empty: the face loads
    };
    const Case cases[] = {
        {"source='" + sheet + "' size='420'", ""},
        {"source='" + sheet + "' size='421'",
         "font face '" + sheet + "' of size 421 with 95 characters is larger than a font image"},
        {"source='fixed' size='421'", "font face 'fixed' of size 421 with 95 characters is larger than a font image"},
        {"source='fixed' size='4097'", "font face 'fixed' of size 4097 with 95 characters is larger than a font image"},
        {"source='fixed' size='2147483647'",
         "font face 'fixed' of size 2147483647 with 95 characters is larger than a font image"},
        {"source='fixed' size='99999999999'", "face size='99999999999' is not a number it can use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const std::string path =
            dir.write("fonts.xml", "<gui><font name='f'><face " + c.face +
                                       "/></font><font name='ok'><face source='fixed' size='12'/></font></gui>");
        gui::Root root(guitest::W, guitest::H);
        testing::internal::CaptureStdout();
        root.load(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(root.getFont("ok"), nullptr) << out;
        if (c.said.empty()) {
            EXPECT_EQ(out.find("Error"), std::string::npos) << out;
            ASSERT_NE(root.getFont("f"), nullptr) << "the largest face a font image holds did not load:\n" << out;
            EXPECT_EQ(root.getFont("f")->getLoadedSize(420), 420);
            continue;
        }
        EXPECT_NE(out.find("\nError: " + path + ": " + c.said + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\nError: Font 'f' has no valid faces\n"), std::string::npos) << out;
        EXPECT_EQ(root.getFont("f"), nullptr) << "a working face was made of another size";
    }
}

// A skin's font size is read as a label's own: negative ones too. Widgets
// that lay out, measure and draw their text with it keep to the int range
// (the sanitizers see nothing undefined) and measure it as the font
// measures that size.
TEST_F(GuiFileNumbersGL, NegativeSkinFontSizesAreMeasuredLaidOutAndDrawnWithinTheIntRange) {
    const char* const sizes[] = {"-1", "-12", "-4096", "-9000", "-2147483648"};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        const std::string file = std::string(R"(<gui>
  <font name='f' source='fixed' size='12'/>
  <skin name='default'><image file='blank'/><state coord='0 0 1 1' backcolour='#000000'/></skin>
  <skin name='text'><state colour='#ffffff' offset='2 1'/><font name='f' align='centre middle' size=')") +
                                 size + R"('/></skin>
  <template name='tree' class='TreeView' rect='0 0 200 100' skin='text'>
    <widget name='_client' rect='0 0 200 100' anchor='lrtb'/>
  </template>
  <template name='tabs' class='TabbedPane' rect='0 0 200 100'>
    <widget name='_tabstrip' rect='0 0 200 20'/>
    <widget class='Button' name='_tab' skin='text' rect='0 0 40 20'/>
    <widget name='_client' rect='0 20 200 80' anchor='lrtb'/>
  </template>
  <widget class='Label' name='label' skin='text' rect='10 10 200 40' autosize='1' caption='Far and wide'/>
  <widget class='Label' name='wrapped' skin='text' rect='10 60 30 40' wrap='1' caption='a few words to wrap'/>
  <widget class='Button' name='button' skin='text' rect='10 110 80 20' caption='Press'/>
  <widget class='Textbox' name='box' skin='text' rect='10 140 200 40' multiline='1' text='two&#10;lines'/>
  <widget class='Listbox' name='list' skin='text' rect='220 10 100 100'><item>one</item><item>two</item></widget>
  <widget template='tree' name='tree' rect='220 120 200 100'/>
  <widget template='tabs' name='tabs' rect='10 240 200 100'><widget name='Page'/><widget name='Other'/></widget>
</gui>)";
        gui::Root root(guitest::W, guitest::H);
        testing::internal::CaptureStdout();
        root.parse(file.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        const gui::Skin* skin = root.getSkin("text");
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->getFontSize(), atoi(size));
        const gui::Font* font = root.getFont("f");
        ASSERT_NE(font, nullptr);

        gui::TreeView* tree = root.getWidget<gui::TreeView>("tree");
        ASSERT_NE(tree, nullptr);
        tree->getRootNode()->add(new gui::TreeNode("row"));
        tree->getRootNode()->expand();
        const float measured = (float)skin->getFontSize();
        const Point far = font->getTextSize("Far and wide", measured);
        EXPECT_EQ(root.getWidget<gui::Widget>("label")->getSize(), far + Point(4, 2))
            << "the autosized label is its text as measured, and twice the offset";

        // Pointed at, pressed, typed into: the box measures its text in
        // that size to place the caret
        root.mouseEvent(Point(30, 150), 0, 0);
        root.mouseEvent(Point(30, 150), 1, 0);
        root.mouseEvent(Point(30, 150), 0, 0);
        root.keyEvent('x', 'x');
        root.mouseEvent(Point(250, 20), 1, 0);
        root.mouseEvent(Point(250, 20), 0, 0);

        gui::TabbedPane* tabs = root.getWidget<gui::TabbedPane>("tabs");
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(tabs->getTab(0), nullptr);
        EXPECT_EQ(tabs->getTab(0)->getSize().x, font->getTextSize("Page", measured).x + 6)
            << "a tab is as wide as its name measures, and 6";
        root.draw(Point(guitest::W, guitest::H));
    }
}

// Numbers a widget takes however far they lie: laid out, drawn and hit, they
// stay within the int range (and the sanitizers see nothing undefined)
TEST_F(GuiFileNumbersGL, FarNumbersAreLaidOutDrawnAndHitWithinTheIntRange) {
    const char* const file = R"(<gui>
  <font name='f' source='fixed' size='12'/>
  <skin name='default'><image file='blank'/><state coord='0 0 1 1' backcolour='#404040'/><font name='f'/></skin>
  <template name='tree' class='TreeView' rect='0 0 200 160'>
    <widget name='_client' rect='0 0 200 160' anchor='lrtb'/>
    <widget name='_item' rect='0 0 100 20' anchor='lr' tangible='0'/>
  </template>
  <template name='slider' class='Slider' rect='0 0 220 20'>
    <widget name='_block' rect='0 0 20 20'/><widget name='_block2' rect='200 0 20 20'/>
  </template>
  <template name='bar' class='ProgressBar' rect='0 0 100 10'><widget name='_progress' rect='0 0 100 10'/></template>
  <widget name='negative' rect='300 300 -40 -30'/>
  <widget class='Label' name='label' rect='10 200 100 20' fontsize='-2147483648' caption='Far'/>
  <widget template='tree' name='right' rect='0 0 200 160' indent='2147483647'/>
  <widget template='tree' name='left' rect='200 0 200 160' indent='-2147483648'/>
  <widget template='slider' name='slider' rect='10 170 220 20' min='-3e38' max='3e38' value='-3e38' value2='3e38'/>
  <widget template='bar' name='bar' rect='250 170 100 10' min='-3e38' max='3e38' value='3e38'/>
  <widget class='ScaleBox' name='big' rect='400 0 100 100' scale='3e38' autosize='1'>
    <widget name='inside' rect='0 0 50 50'/>
  </widget>
  <widget class='ScaleBox' name='small' rect='400 200 100 100' scale='1e-38'>
    <widget name='within' rect='0 0 50 50'/>
  </widget>
</gui>)";
    gui::Root root(guitest::W, guitest::H);
    testing::internal::CaptureStdout();
    root.parse(file);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;

    for (const char* name : {"right", "left"}) {
        gui::TreeView* tree = root.getWidget<gui::TreeView>(name);
        ASSERT_NE(tree, nullptr) << name;
        gui::TreeNode* node = tree->getRootNode();
        for (int depth = 0; depth < 3; ++depth) {
            node->add(new gui::TreeNode("row"));
            node->expand();
            node = node->getChild(0);
        }
    }
    root.draw(Point(guitest::W, guitest::H));

    // Rows one level deeper lie further out the same way: none wraps over
    auto rowX = [&](const char* name, int depth) {
        gui::TreeNode* node = root.getWidget<gui::TreeView>(name)->getRootNode();
        while (depth--) node = node->getChild(0);
        return node->getItem() ? node->getItem()->getPosition().x : 0;
    };
    for (int depth = 1; depth < 3; ++depth) {
        EXPECT_GE(rowX("right", depth + 1), rowX("right", depth)) << "depth " << depth;
        EXPECT_LE(rowX("left", depth + 1), rowX("left", depth)) << "depth " << depth;
    }
    EXPECT_GT(rowX("right", 1), 1 << 20);
    EXPECT_LT(rowX("left", 1), -(1 << 20));

    // Values at the ends of a range of the largest floats put the blocks at
    // the ends of the track, and the bar full
    gui::Slider* slider = root.getWidget<gui::Slider>("slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->findTemplateWidget("_block")->getPosition().x, 0);
    EXPECT_EQ(slider->findTemplateWidget("_block2")->getPosition().x, 200);
    EXPECT_EQ(root.getWidget<gui::Widget>("bar")->findTemplateWidget("_progress")->getSize().x, 100);

    // Scaled past any screen, and down to nothing: sizes and hits stay ints
    gui::ScaleBox* big = root.getWidget<gui::ScaleBox>("big");
    ASSERT_NE(big, nullptr);
    EXPECT_GT(big->getSize().x, 1 << 20) << "the inside's 50 pixels, scaled";
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(405, 5)), big->findWidget("inside"));
    gui::ScaleBox* small = root.getWidget<gui::ScaleBox>("small");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getWidgetAt(Point(1, 1), 0, false, false, false), nullptr)
        << "a pixel of the box is far past the inside's children";
    root.draw(Point(guitest::W, guitest::H));
}

// A scale box near zero maps the clip far past the int range in its inside's
// coordinates; the text inside is culled against that clip all the same. A
// box whose corner falls between pixels (off the origin inside a box scaled
// by 1.5) has the clip's left and top edges a fraction of a pixel before its
// corner: far past the range on that side too.
TEST_F(GuiFileNumbersGL, TextInsideAScaleBoxNearZeroIsDrawnWithTheClipItMapsTo) {
    struct Case {
        const char* scale;
        const char* label;           // rect of the label inside the box
        const char* box;             // rect of the box
        const char* outer = nullptr; // scale of a box around it, if any
    };
    const Case cases[] = {
        {"1e-20", "0 0 100 20", "0 0 300 300"},
        {"1e-7", "1000000 0 600 20", "0 0 300 300"},
        {"1e-30", "0 0 100 20", "0 0 300 300"},
        {"1e-20", "0 0 100 20", "1 1 190 190", "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("scale ") + c.scale + ", label at " + c.label + ", box at " + c.box +
                     (c.outer ? std::string(" in a box scaled by ") + c.outer : ""));
        std::string box = std::string("<widget class='ScaleBox' rect='") + c.box + "' scale='" + c.scale +
                          "'><widget class='Label' name='far' rect='" + c.label + "' caption='Far'/></widget>";
        if (c.outer)
            box =
                std::string("<widget class='ScaleBox' rect='0 0 300 300' scale='") + c.outer + "'>" + box + "</widget>";
        const std::string file = beside(box);
        gui::Root root(guitest::W, guitest::H);
        testing::internal::CaptureStdout();
        ASSERT_NE(root.parse(file.c_str()), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(root.getWidget<gui::Label>("far"), nullptr) << out;
        glClear(GL_COLOR_BUFFER_BIT);
        root.draw(Point(guitest::W, guitest::H));
        EXPECT_GT(litWithin(plainText), 20) << "the ordinary label's text is missing from the frame";
        EXPECT_EQ(litWithin(Rect(0, 0, 300, 300)), 0) << "the text scaled to nothing showed";
    }
}

// A bitmap face of size 1 drawn at a label's far font sizes scales a glyph
// 100 pixels wide by 4096: a few thousand of them pass the int range, both
// measured and laid out, and the text is still drawn, cut by the clip
TEST_F(GuiFileNumbersGL, ALongTextInAFaceScaledFarUpIsMeasuredAndDrawn) {
    TempDir dir;
    // One cell, 100 x 1, framed by the separator colour
    std::string sheet = "P3\n102 3\n255\n";
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 102; ++x) sheet += y == 1 && x > 0 && x < 101 ? "255 255 255\n" : "255 0 255\n";
    dir.write("sheet.ppm", sheet);
    ASSERT_EQ(TempDir::run("convert '" + (dir / "sheet.ppm") + "' '" + (dir / "sheet.png") + "'"), 0);
    const std::string face =
        "<font name='wide'><face source='" + (dir / "sheet.png") + "' size='1' characters='x'/></font>";
    struct Case {
        const char* label; // attributes of the label in the box
        int boxLit;        // pixels of the box lit by the first glyph; none for glyphs of negative width
    };
    const Case cases[] = {
        {"rect='10 10 600 20' fontsize='4096'", 190 * 90},
        {"rect='-100 10 60 20' fontsize='4096' align='6'", 0}, // right-aligned: it ends left of the box
        {"rect='10 10 600 20' fontsize='-4096'", 0},
        {"rect='10 10 600 20' fontsize='-9000'", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = beside(std::string("<widget name='box' rect='300 0 200 100'><widget class='Label' "
                                                    "name='long' font='wide' ") +
                                            c.label + " caption='" + std::string(6000, 'x') + "'/></widget>",
                                        face);
        gui::Root root(guitest::W, guitest::H);
        testing::internal::CaptureStdout();
        ASSERT_NE(root.parse(file.c_str()), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(root.getFont("wide"), nullptr) << out;
        ASSERT_NE(root.getWidget<gui::Label>("long"), nullptr) << out;
        glClear(GL_COLOR_BUFFER_BIT);
        root.draw(Point(guitest::W, guitest::H));
        EXPECT_GT(litWithin(plainText), 20) << "the ordinary label's text is missing from the frame";
        EXPECT_EQ(litWithin(Rect(300, 0, 200, 100)), c.boxLit) << "the first glyph covers the box, or none shows";
        EXPECT_EQ(litWithin(Rect(500, 0, 100, 100)), 0) << "text showed past the box that clips it";
    }
}

} // namespace
