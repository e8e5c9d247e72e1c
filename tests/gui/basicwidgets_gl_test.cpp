// Labels, images, buttons and check boxes drawn through a real renderer and
// read back: line alignment, skin states, icons and pictures loaded by name.
#include "gui/button.h"
#include "gui/imagewidget.h"
#include "gui/label.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/progressbar.h"
#include "gui/textbox.h"
#include "gui/window.h"
#include "guitest.h"
#include "tempdir.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using guitest::H;
using guitest::near;
using guitest::W;

namespace {

// Counts the texts it is handed at a point with a font: a label hands its
// lines on that way
class CountingRenderer : public gui::Renderer {
public:
    using gui::Renderer::drawText;
    Point drawText(const Point& pos, const char* text, int limit, const gui::Font* font, float size,
                   int colour) override {
        ++texts;
        return gui::Renderer::drawText(pos, text, limit, font, size, colour);
    }
    int texts = 0;
};

class BasicWidgetsGL : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        guitest::glErrors();
        renderer = new CountingRenderer();
        root = std::make_unique<gui::Root>(W, H, renderer);
        std::vector<unsigned> white(8 * 8, 0xffffffffu);
        whiteImage = renderer->addImage("white", 8, 8, 4, white.data());
        font = new gui::Font();
        guitest::BoxFont loader;
        loader.addRange('a', 'z');
        font->addSize(&loader, 16);
        root->addFont("box", font);
    }
    void TearDown() override {
        root.reset();
        EXPECT_EQ(guitest::glErrors(), "");
    }
    // A skin of the white image whose states have these back colours
    std::unique_ptr<gui::Skin> skin(std::initializer_list<unsigned> backs, unsigned fore = 0xffffffffu) {
        auto s = std::make_unique<gui::Skin>((int)backs.size());
        int i = 0;
        for (unsigned back : backs)
            s->setState(i++, Rect(0, 0, 8, 8), gui::Skin::Border(), (int)fore, (int)back, Point());
        s->setImage(whiteImage);
        s->setFont(font, 16, 5);
        return s;
    }
    void frame() {
        glViewport(0, 0, W, H);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer->setSize(Point(W, H), Point(W, H));
        root->getRootWidget()->draw();
        renderer->renderOrtho();
    }
    static std::string show(const gltest::Pixel& p) {
        return std::to_string(p.r) + " " + std::to_string(p.g) + " " + std::to_string(p.b);
    }
    struct Probe {
        Point p;
        int r, g, b;
    };
    void expectPixels(std::initializer_list<Probe> probes, const char* what) {
        for (const Probe& c : probes) {
            gltest::Pixel px = gltest::readPixel(c.p.x, H - 1 - c.p.y);
            EXPECT_TRUE(near(px, c.r, c.g, c.b, 8)) << what << " at " << c.p.x << "," << c.p.y << ": " << show(px);
        }
    }

    CountingRenderer* renderer = nullptr;
    std::unique_ptr<gui::Root> root;
    gui::Font* font = nullptr;
    int whiteImage = 0;
};

TEST_F(BasicWidgetsGL, LabelLinesAlignByTheirOwnWidths) {
    // Glyphs are 8 wide and 16 high, lines 18 apart
    gui::Label* right = new gui::Label("ab\nc", font, 16);
    right->setAlignment(2 | 4);
    right->setBounds(100, 100, 100, 60);
    right->setColour(0xff0000, 1.0f);
    root->getRootWidget()->add(right);
    gui::Label* bottom = new gui::Label("ab\ncd", font, 16);
    bottom->setAlignment(3 | 8); // centred, bottom
    bottom->setBounds(300, 100, 100, 60);
    bottom->setColour(0x00ff00, 1.0f);
    root->getRootWidget()->add(bottom);
    gui::Label* empty = new gui::Label("", font, 16);
    empty->setBounds(100, 200, 50, 50);
    root->getRootWidget()->add(empty);
    frame();
    expectPixels({{{190, 105}, 255, 0, 0}, // "ab" flush right
                  {{182, 105}, 0, 0, 0},
                  {{195, 125}, 255, 0, 0}, // "c" flush right on the second line
                  {{188, 125}, 0, 0, 0},
                  {{150, 110}, 0, 0, 0},
                  {{345, 130}, 0, 255, 0}, // lines end at the bottom: 60 - 36 = 24 down
                  {{345, 120}, 0, 0, 0},
                  {{355, 150}, 0, 255, 0},
                  {{362, 150}, 0, 0, 0}, // "cd" is centred: 342..358
                  {{110, 210}, 0, 0, 0}},
                 "labels");
}

// Half a million lines at size 4096 reach past the int range below the top
// line and above the bottom one: the line the alignment puts in view is
// drawn there, the others far off. Glyphs are 2048 x 4096, lines 4608 apart.
TEST_F(BasicWidgetsGL, HalfAMillionLinesAlignedTopBottomOrMiddleShowTheirLineInPlace) {
    std::string caption = "a";
    for (int i = 1; i < 500001; ++i) caption += "\na";
    struct Case {
        const char* what;
        int align;
        Rect rect;
        Point lit, dark; // inside and above or below the line in view
    };
    const Case cases[] = {
        {"top", 1 | 4, {100, 300, 200, 100}, {150, 400}, {150, 200}},       // the first line from 300 down
        {"bottom", 1 | 8, {100, 0, 200, 700}, {150, 100}, {150, 300}},      // the last line ends at 700 - 512
        {"middle", 1 | 12, {100, -1592, 200, 100}, {150, 100}, {150, 400}}, // the middle line ends at 250
    };
    for (const Case& c : cases) {
        gui::Label* label = new gui::Label(caption.c_str(), font, 4096);
        label->setAlignment(c.align);
        label->setBounds(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        label->setColour(0xff0000, 1.0f);
        root->getRootWidget()->add(label);
        frame();
        expectPixels({{c.lit, 255, 0, 0}, {c.dark, 0, 0, 0}, {{50, c.lit.y}, 0, 0, 0}}, c.what);
        root->getRootWidget()->remove(label);
        delete label;
    }
}

// A label draws the lines in view in place and hands the renderer no other
// line: a million lines cost a frame what a few cost. The label fills a
// panel at 100,100 of 200 x 160, which clips it; lines of "a" are 18 apart,
// their glyphs 16 high.
TEST_F(BasicWidgetsGL, AMillionLinesCostAFrameOnlyTheLinesInView) {
    struct Case {
        const char* what;
        int lines, align;
        int handed;      // lines handed to the renderer: those with a glyph in the panel
        int lit, gap;    // rows in a line's glyphs and between two lines
        int unlitBefore; // a row of the panel before the first line, or -1
    };
    const Case cases[] = {
        {"3 lines at the top", 3, 1 | 4, 3, 108, 116, -1},
        {"a million lines at the top", 1000000, 1 | 4, 9, 108, 116, -1},
        {"3 lines at the bottom", 3, 1 | 8, 3, 250, 240, 150},
        {"a million lines at the bottom", 1000000, 1 | 8, 9, 250, 258, -1},
        // 3 lines from 153, a million with line 500 000 from 180
        {"3 lines in the middle", 3, 1 | 12, 3, 160, 169, 150},
        {"a million lines in the middle", 1000000, 1 | 12, 10, 188, 178, -1},
    };
    for (const Case& c : cases) {
        std::string caption = "a";
        for (int i = 1; i < c.lines; ++i) caption += "\na";
        gui::Widget* panel = new gui::Widget();
        panel->setBounds(100, 100, 200, 160);
        gui::Label* label = new gui::Label(caption.c_str(), font, 16);
        label->setAlignment(c.align);
        label->setBounds(0, 0, 200, 160);
        label->setColour(0xff0000, 1.0f);
        panel->add(label);
        root->getRootWidget()->add(panel);
        renderer->texts = 0;
        frame();
        EXPECT_EQ(renderer->texts, c.handed) << c.what << ": lines handed to the renderer";
        expectPixels({{{104, c.lit}, 255, 0, 0}, {{104, c.gap}, 0, 0, 0}, {{112, c.lit}, 0, 0, 0}}, c.what);
        if (c.unlitBefore >= 0) expectPixels({{{104, c.unlitBefore}, 0, 0, 0}}, c.what);
        // Lines beyond the panel stay hidden
        expectPixels({{{104, 96}, 0, 0, 0}, {{104, 264}, 0, 0, 0}}, c.what);
        root->getRootWidget()->remove(panel);
        delete panel;
    }
}

// Lines whose glyphs just reach into a panel's clip are drawn, in their
// place, and the lines just beyond it are not handed to the renderer: a
// line showing only its last glyph row at the clip's top, and one starting
// on the clip's last row. The label fills the panel at 100,100, or a scale
// box of 2 in it whose top stands even with the clip's top or a pixel
// above it (so that the clip's edges fall between the box's units).
// Glyphs are 16 high and lines 18 apart, in the box's units.
TEST_F(BasicWidgetsGL, LinesReachingIntoTheClipAtItsEdgesAreDrawnAndNoneBeyond) {
    struct Case {
        const char* what;
        int scale, boxTop; // the scale box in the panel; scale 0: none
        int labelTop, lines, panelHeight;
        int handed;
        std::vector<int> lit, dark; // rows of the window at x 104
    };
    const Case cases[] = {
        // Line 0 from 85 shows its last row at 100; line 9 starts at 247
        {"touching the edges", 0, 0, -15, 11, 148, 10, {100, 244, 247}, {99, 101, 102, 245, 246, 248}},
        // Line 0 ends at 100, line 10 starts at 264: neither shows
        {"just beyond the edges", 0, 0, -16, 11, 164, 9, {102, 261}, {99, 100, 101, 262, 263, 264}},
        // Line 0 shows its last row as 100 and 101; line 4 starts at 214
        {"scaled, touching the edges", 2, 0, -15, 6, 116, 5, {100, 101, 214, 215}, {99, 102, 103, 213, 216}},
        // From a box at 99, line 0 shows the lower half of its last row at
        // 100; line 4 starts at 213, the last row of a clip ending 57.5 units down
        {"scaled from 99, touching the edges", 2, -1, -15, 6, 114, 5, {100, 208, 213}, {99, 101, 102, 209, 212, 214}},
        // Line 0 ends at 100, line 4 starts at 212 below the clip
        {"scaled, just beyond the edges", 2, 0, -16, 5, 112, 3, {104, 207}, {99, 100, 103, 208, 211, 212}},
    };
    for (const Case& c : cases) {
        std::string caption = "a";
        for (int i = 1; i < c.lines; ++i) caption += "\na";
        gui::Widget* panel = new gui::Widget();
        panel->setBounds(100, 100, 200, c.panelHeight);
        root->getRootWidget()->add(panel);
        gui::Widget* parent = panel;
        if (c.scale) {
            gui::ScaleBox* box = new gui::ScaleBox();
            panel->add(box, 0, c.boxTop);
            box->setSize(200, 400);
            box->setScale((float)c.scale);
            parent = box;
        }
        gui::Label* label = new gui::Label(caption.c_str(), font, 16);
        label->setAlignment(1 | 4);
        label->setBounds(0, c.labelTop, 100, 20);
        label->setColour(0xff0000, 1.0f);
        parent->add(label);
        renderer->texts = 0;
        frame();
        EXPECT_EQ(renderer->texts, c.handed) << c.what << ": lines handed to the renderer";
        for (int y : c.lit) expectPixels({{{104, y}, 255, 0, 0}}, c.what);
        for (int y : c.dark) expectPixels({{{104, y}, 0, 0, 0}}, c.what);
        root->getRootWidget()->remove(panel);
        delete panel;
    }
}

// A glyph reaching into a scaled clip at its left or right side shows its
// column there. A scale box of 2 stands a pixel left of a panel at 100,100,
// 200 wide, so the clip's sides fall mid-unit: its first column, 100, is the
// right half of the box's unit 0, and its last, 299, the left half of unit
// 100. Glyphs are 8 units (16 columns) wide: one from unit -7 ends on column
// 100, one from unit 100 starts on column 299.
TEST_F(BasicWidgetsGL, GlyphsReachingIntoAScaledClipAtItsSidesShowTheirEdgeColumn) {
    struct Case {
        const char* what;
        int labelX;  // in the box's units
        int edge;    // the clip's column the glyph must light
        int inside;  // the next column inside the clip, past the glyph's end
        int outside; // the next column outside the clip, under the glyph
    };
    const Case cases[] = {
        {"the clip's first column", -7, 100, 101, 99},
        {"the clip's last column", 100, 299, 298, 300},
    };
    const int row = 130; // glyphs cover rows 120 to 151
    for (const Case& c : cases) {
        gui::Widget* panel = new gui::Widget();
        panel->setBounds(100, 100, 200, 100);
        root->getRootWidget()->add(panel);
        gui::ScaleBox* box = new gui::ScaleBox();
        panel->add(box, -1, 0);
        box->setSize(220, 200);
        box->setScale(2.f);
        gui::Label* label = new gui::Label("a", font, 16);
        label->setAlignment(1 | 4);
        label->setBounds(c.labelX, 10, 8, 20);
        label->setColour(0xff0000, 1.0f);
        box->add(label);
        frame();
        const struct {
            int x;
            bool lit;
            const char* role;
        } columns[] = {
            {c.edge, true, c.what}, {c.inside, false, "past the glyph"}, {c.outside, false, "outside the clip"}};
        for (const auto& k : columns) {
            const gltest::Pixel px = gltest::readPixel(k.x, H - 1 - row);
            const bool red = near(px, 255, 0, 0, 8), black = near(px, 0, 0, 0, 8);
            const char* seen = black ? "dark" : red ? "lit" : "neither dark nor lit";
            EXPECT_TRUE(k.lit ? red : black)
                << "glyph from unit " << c.labelX << ": column " << k.x << " (" << k.role << ") is " << seen
                << ", reading " << show(px) << " at row " << row << "; it should be " << (k.lit ? "lit" : "dark");
        }
        root->getRootWidget()->remove(panel);
        delete panel;
    }
}

// Centred lines taller than their label overflow it by the same height
// above and below, the odd pixel above. Lines of 18 from a label at 100.
TEST_F(BasicWidgetsGL, CentredLinesTallerThanTheLabelOverflowItsTopByTheOddPixel) {
    struct Case {
        const char* what;
        int lines, height;
        int first; // the first line's top: 100 + floor((height - 18 * lines) / 2)
    };
    const Case cases[] = {
        {"one pixel over", 2, 35, 99},
        {"53 pixels over", 3, 1, 73},
    };
    for (const Case& c : cases) {
        std::string caption = "a";
        for (int i = 1; i < c.lines; ++i) caption += "\na";
        gui::Label* label = new gui::Label(caption.c_str(), font, 16);
        label->setAlignment(1 | 12);
        label->setBounds(100, 100, 100, c.height);
        label->setColour(0xff0000, 1.0f);
        root->getRootWidget()->add(label);
        frame();
        const int last = c.first + 18 * (c.lines - 1);
        expectPixels({{{104, c.first - 1}, 0, 0, 0},
                      {{104, c.first}, 255, 0, 0},
                      {{104, c.first + 15}, 255, 0, 0},
                      {{104, c.first + 16}, 0, 0, 0},
                      {{104, last + 15}, 255, 0, 0},
                      {{104, last + 16}, 0, 0, 0}},
                     c.what);
        root->getRootWidget()->remove(label);
        delete label;
    }
}

// A face of size 1 whose glyphs are 16 high, as a bitmap sheet of such cells
// loads: lines 1 apart
class TallCells : public gui::FontLoader {
public:
    bool build(int size) override {
        beginSize(size, size);
        addRange('a', 'a');
        createGlyphSets();
        setGlyph('a', Rect(0, 0, 8, 16));
        std::vector<unsigned> pixels(8 * 16, 0xffffffffu);
        addGlyphImage(8, 16, (const unsigned char*)pixels.data());
        return true;
    }
};

// A scale box near zero whose top stands above the clip maps the clip to the
// end of the int range, more lines below a label above the box's top than an
// int counts: the label draws nothing, and the frame goes on to the label
// beside it.
TEST_F(BasicWidgetsGL, ALabelScaledNearZeroFarAboveItsClipDrawsNothing) {
    gui::Font* tall = new gui::Font();
    TallCells loader;
    tall->addSize(&loader, 1);
    root->addFont("tall", tall);
    struct Case {
        int boxTop, labelTop;
    };
    const Case cases[] = {{-1, 0}, {-1, -16}, {-1, -1000}, {-300, -100000}};
    for (const Case& c : cases) {
        const std::string what = "box at " + std::to_string(c.boxTop) + ", label at " + std::to_string(c.labelTop);
        gui::ScaleBox* box = new gui::ScaleBox();
        root->getRootWidget()->add(box, 0, c.boxTop);
        box->setSize(300, 400);
        box->setScale(1e-10f);
        gui::Label* far = new gui::Label("a\na", tall, 1);
        far->setBounds(0, c.labelTop, 100, 20);
        box->add(far);
        gui::Label* beside = new gui::Label("a\na", tall, 1);
        beside->setBounds(400, 100, 100, 20);
        beside->setColour(0xff0000, 1.0f);
        root->getRootWidget()->add(beside);
        renderer->texts = 0;
        frame();
        EXPECT_EQ(renderer->texts, 2) << what << ": lines handed to the renderer, the label beside's two";
        expectPixels({{{404, 100}, 255, 0, 0}, {{404, 116}, 255, 0, 0}, {{404, 117}, 0, 0, 0}, {{4, 0}, 0, 0, 0}},
                     what.c_str());
        root->getRootWidget()->remove(box);
        root->getRootWidget()->remove(beside);
        delete box;
        delete beside;
    }
}

// A label or a button with no width or no height draws nothing, its caption
// neither: a pane pushed to nothing in a split pane would otherwise write its
// caption over the pane beside it.
TEST_F(BasicWidgetsGL, ALabelOrButtonOfNoWidthOrHeightDrawsNoCaption) {
    auto buttonSkin = skin({0xff0000ff}, 0xffff0000);
    struct Case {
        const char* what;
        bool button;
        Point size;
    };
    const Case cases[] = {
        {"a label 0 wide", false, Point(0, 30)},   {"a label 0 high", false, Point(80, 0)},
        {"a button 0 wide", true, Point(0, 30)},   {"a button 0 high", true, Point(80, 0)},
        {"a label -4 wide", false, Point(-4, 30)},
    };
    for (const Case& c : cases) {
        gui::Label* w = c.button ? new gui::Button("ab") : new gui::Label("ab", font, 16);
        if (c.button) w->setSkin(buttonSkin.get());
        w->setColour(0xff0000, 1.0f);
        w->setBounds(100, 100, c.size.x, c.size.y);
        root->getRootWidget()->add(w);
        frame();
        expectPixels({{{104, 108}, 0, 0, 0}, {{112, 108}, 0, 0, 0}}, c.what);
        root->getRootWidget()->remove(w);
        delete w;
    }
}

TEST_F(BasicWidgetsGL, ButtonsAndCheckBoxesDrawTheirSkinStates) {
    auto buttonSkin = skin(
        {0xff0000ff, 0xff00ff00, 0xffff0000, 0xff808080, 0xffffff00, 0xff00ffff, 0xffff00ff, 0xff404040}, 0xff000000);
    gui::Button* button = new gui::Button("ab");
    button->setSkin(buttonSkin.get());
    button->setBounds(100, 100, 80, 30);
    root->getRootWidget()->add(button);
    gui::Checkbox* box = new gui::Checkbox();
    box->setSkin(buttonSkin.get());
    box->setBounds(300, 100, 30, 30);
    root->getRootWidget()->add(box);

    frame();
    // Normal: blue, with the black caption at the top left
    expectPixels({{{150, 120}, 0, 0, 255}, {{104, 104}, 0, 0, 0}, {{315, 115}, 0, 0, 255}}, "normal");
    button->setHover();
    frame();
    expectPixels({{{150, 120}, 0, 255, 0}}, "hovered");
    root->setMouseState(Point(150, 120), 1);
    frame();
    expectPixels({{{150, 120}, 255, 0, 0}}, "pressed");
    root->setMouseState(Point(150, 120), 0);
    button->setEnabled(false);
    box->setChecked(true);
    frame();
    expectPixels({{{150, 120}, 128, 128, 128}, {{315, 115}, 255, 255, 0}}, "disabled and checked");
}

TEST_F(BasicWidgetsGL, ImagesDrawIconsAndPicturesFoundByName) {
    TempDir dir;
    ASSERT_EQ(TempDir::run("convert -size 4x2 xc:'#00ff00' '" + (dir / "green.png") + "'"), 0);
    std::vector<unsigned> sheet(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) sheet[y * 16 + x] = x < 8 ? 0xff0000ffu : 0xffff0000u; // red | blue
    const int sheetImage = renderer->addImage("sheet", 16, 8, 4, sheet.data());
    gui::IconList* icons = new gui::IconList();
    icons->setImageIndex(sheetImage);
    icons->addIcon("red", Rect(0, 0, 8, 8));
    icons->addIcon("blue", Rect(8, 0, 8, 8));
    root->addIconList("icons", icons);

    gui::Image* icon = new gui::Image();
    icon->setBounds(100, 100, 40, 40);
    icon->initialise(root.get(), widgettest::props({{"group", "icons"}, {"image", "blue"}}));
    root->getRootWidget()->add(icon);
    // A picture loaded from a file the first time its name is used, sized by it
    renderer->setImagePath((dir.path() + "/").c_str());
    gui::Image* picture = new gui::Image(root.get(), "green.png");
    root->getRootWidget()->add(picture, 200, 100);
    EXPECT_EQ(picture->getSize(), Point(4, 2));
    picture->setSize(40, 20);
    // A name nothing knows loads nothing and draws nothing
    gui::Image* missing = new gui::Image();
    missing->setBounds(300, 100, 40, 40);
    missing->initialise(root.get(), widgettest::props({{"image", "nothing-here.png"}}));
    EXPECT_LT(missing->getImage(), 0);
    root->getRootWidget()->add(missing);
    // Out of the list's range: nothing drawn, nothing broken
    gui::Image* beyond = new gui::Image();
    beyond->setBounds(400, 100, 40, 40);
    beyond->setImage(icons, 9);
    beyond->setAutosize(true);
    root->getRootWidget()->add(beyond);
    frame();
    expectPixels({{{120, 120}, 0, 0, 255}, {{220, 110}, 0, 255, 0}, {{320, 120}, 0, 0, 0}, {{420, 120}, 0, 0, 0}},
                 "images");
    icon->setImage("red");
    frame();
    expectPixels({{{120, 120}, 255, 0, 0}}, "icon changed by name");
}

TEST_F(BasicWidgetsGL, TextBoxesDrawSelectionSuffixHintAndMaskedText) {
    // White text, red when selected, on a blue box; glyphs are 8 x 16 boxes
    auto textSkin = skin({0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff}, 0xffffffffu);
    textSkin->getState(4).foreColour = (int)0xffff0000;
    auto make = [&](const char* text, int y) {
        gui::Textbox* box = new gui::Textbox();
        box->setSkin(textSkin.get());
        box->setBounds(100, y, 200, 20);
        root->getRootWidget()->add(box);
        box->initialise(root.get(), widgettest::props({}));
        box->setText(text);
        return box;
    };
    gui::Textbox* selected = make("abcd", 100);
    selected->setSuffix("ef");
    selected->select(1, 2, false); // "bc"
    gui::Textbox* hinted = make("", 140);
    hinted->setHint("hint");
    gui::Textbox* masked = make("abc", 180);
    masked->setPassword('*'); // the box font has no '*': masked text shows nothing
    gui::Textbox* lines = make("ab\ncd\nef", 220);
    lines->setSize(200, 60);
    lines->setMultiline(true);
    lines->setText("ab\ncd\nef");
    lines->select(1, 6, false); // from after 'a' to after 'e', over three lines
    frame();
    expectPixels({{{104, 108}, 255, 255, 255}, // 'a'
                  {{112, 104}, 255, 0, 0},     // 'b' in the selected colour
                  {{120, 104}, 255, 0, 0},     // 'c'
                  {{128, 108}, 255, 255, 255}, // 'd'
                  {{136, 108}, 255, 255, 255}, // the suffix after the text
                  {{144, 108}, 255, 255, 255},
                  {{164, 108}, 0, 0, 255},
                  {{104, 148}, 63, 63, 255}, // the hint, faint
                  {{104, 188}, 0, 0, 255},   // masked
                  // Lines are 18 apart: the highlight runs from 'b' to the
                  // right edge, across the middle line, and to the end of 'e'
                  {{150, 225}, 128, 128, 127},
                  {{104, 236}, 0, 0, 255},
                  {{150, 240}, 128, 128, 127},
                  {{104, 260}, 255, 0, 0},     // 'e' selected
                  {{112, 260}, 255, 255, 255}, // 'f' after the selection
                  {{150, 262}, 0, 0, 255}},
                 "text boxes");
    hinted->setFocus(); // no hint while focused
    masked->setPassword(0);
    frame();
    expectPixels({{{104, 148}, 0, 0, 255}, {{104, 188}, 255, 255, 255}}, "focused and unmasked");
}

TEST_F(BasicWidgetsGL, ScaleBoxesAndProgressBarsDrawTheirParts) {
    auto red = skin({0xffff0000});
    auto green = skin({0xff00ff00});
    gui::ScaleBox* box = new gui::ScaleBox();
    root->getRootWidget()->add(box, 400, 100);
    box->setSize(100, 100);
    box->setScale(2);
    gui::Widget* child = new gui::Widget(10, 10);
    child->setSkin(red.get());
    box->add(child, 10, 10);

    gui::ProgressBar* bar = new gui::ProgressBar();
    bar->setSize(100, 20);
    bar->setSkin(green.get());
    gui::Widget* part = new gui::Widget();
    part->setName("_progress");
    part->markAsTemplateChild();
    part->setBounds(2, 2, 96, 16);
    part->setSkin(red.get());
    bar->add(part);
    bar->initialise(root.get(), widgettest::props({{"value", "0.25"}}));
    root->getRootWidget()->add(bar, 100, 300);
    frame();
    expectPixels({{{425, 125}, 255, 0, 0}, // the child at twice its offset and size
                  {{438, 138}, 255, 0, 0},
                  {{442, 130}, 0, 0, 0},
                  {{415, 115}, 0, 0, 0},
                  {{110, 310}, 255, 0, 0}, // a quarter of the 96 inner pixels
                  {{130, 310}, 0, 255, 0},
                  {{101, 301}, 0, 255, 0}}, // the margin
                 "scaled and progress");
}

} // namespace
