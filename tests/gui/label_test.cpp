// Labels: the line table from line feeds and word wrap, preferred sizes, the
// reader's properties and clones.
#include "gui/label.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using gui::Label;

namespace {

std::vector<std::pair<int, int>> lines(const Label& label) {
    std::vector<std::pair<int, int>> out;
    for (const Label::Line& l : label.getLines()) out.push_back({(int)l.start, l.width});
    return out;
}

// Advances are 8 pixels a character at size 16.
TEST(Label, LineTableFromLineFeedsAndWrapping) {
    std::unique_ptr<gui::Font> font(widgettest::fixedFont());
    struct Case {
        const char* caption;
        bool wrap;
        int width;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"a\nbc\ndef", false, 100, {{0, 8}, {2, 16}, {5, 24}}},
        {"abc\n", false, 100, {}}, // a single trailing line feed draws as one block
        {"abc", false, 10, {}},    // no wrapping asked for
        {"ab\n\n", false, 100, {{0, 16}, {3, 0}, {4, 0}}},
        {"ab cd", true, 100, {}}, // fits: not wrapped
        {"ab cd\nef", true, 100, {{0, 40}, {6, 16}}},
        {"aaa bbb ccc", true, 60, {{0, 56}, {8, 24}}},
        {"abcdefghij xy", true, 40, {{0, 80}, {11, 16}}}, // a long word stays alone
        {"ab  cd", true, 20, {{0, 16}, {3, 24}}},         // never breaks between two spaces
        {"ab cd\nef gh", true, 30, {{0, 16}, {3, 16}, {6, 16}, {9, 16}}},
        {"", true, 10, {}},
    };
    for (const Case& c : cases) {
        Label label(nullptr, font.get(), 16);
        label.setSize(c.width, 16);
        label.setWordWrap(c.wrap);
        label.setCaption(c.caption);
        EXPECT_EQ(lines(label), c.expected) << '"' << c.caption << "\" wrap " << c.wrap << " width " << c.width;
    }
    // Without any font nothing is measured
    Label bare("a\nb");
    bare.setWordWrap(true);
    EXPECT_TRUE(bare.getLines().empty());
}

TEST(Label, LongCaptionsKeepTheirLineOffsetsAndWidths) {
    std::unique_ptr<gui::Font> font(widgettest::fixedFont());
    // Past 65535 bytes and 65535 pixels: 16-bit fields would wrap around
    const std::string caption = "a\n" + std::string(70000, 'b') + "\nc";
    Label label(nullptr, font.get(), 16);
    label.setCaption(caption.c_str());
    ASSERT_EQ(label.getLines().size(), 3u);
    EXPECT_EQ(label.getLines()[2].start, 70003u);
    EXPECT_EQ(label.getLines()[1].width, 560000);
    label.setAutosize(true);
    EXPECT_EQ(label.getPreferredSize(Point()), Point(4999, 48)); // limited to the toolkit's range
}

// Hundreds of thousands of lines at the largest size pass the int range, as
// a text measured and as a label's preferred height: each stops at its bound,
// taller than any screen either way, and fewer lines keep their height
TEST(Label, HundredsOfThousandsOfLinesMeasureWithinTheirBounds) {
    std::unique_ptr<gui::Font> font(widgettest::fixedFont(gui::Font::MAX_SIZE)); // lines 4096 high
    struct Case {
        int lines, size;
        int textHeight, preferredHeight;
    };
    const Case cases[] = {
        {600000, gui::Font::MAX_SIZE, MAX_CONTENT_PIXELS, 4999},
        {600000, -gui::Font::MAX_SIZE, -MAX_CONTENT_PIXELS, -MAX_LAYOUT_PIXELS},
        {3, -gui::Font::MAX_SIZE, -3 * 4096, -3 * 4096},
    };
    for (const Case& c : cases) {
        std::string caption = "a";
        for (int i = 1; i < c.lines; ++i) caption += "\na";
        EXPECT_EQ(font->getTextSize(caption.c_str(), (float)c.size).y, c.textHeight)
            << c.lines << " lines at size " << c.size;
        Label label(caption.c_str(), font.get(), c.size);
        ASSERT_EQ(label.getLines().size(), (size_t)c.lines);
        label.setAutosize(true);
        EXPECT_EQ(label.getPreferredSize(Point()).y, c.preferredHeight) << c.lines << " lines at size " << c.size;
    }
}

TEST(Label, RebuildsWhenWrapSizeSkinOrFontChange) {
    std::unique_ptr<gui::Font> font(widgettest::fixedFont());
    {
        Label label("aa bb", font.get(), 16);
        label.setSize(100, 16);
        label.setWordWrap(true);
        EXPECT_TRUE(label.getLines().empty());
        label.setSize(30, 16); // narrower while wrapping
        EXPECT_EQ(lines(label), (std::vector<std::pair<int, int>>{{0, 16}, {3, 16}}));
        label.setWordWrap(false);
        EXPECT_TRUE(label.getLines().empty());
    }
    {
        // A skin brings the font
        Label label("a\nb");
        EXPECT_TRUE(label.getLines().empty());
        gui::Skin skin(1);
        skin.setFont(font.get(), 16, 5);
        label.setSkin(&skin);
        EXPECT_EQ(lines(label), (std::vector<std::pair<int, int>>{{0, 8}, {2, 8}}));
    }
    {
        // A new font size re-measures the lines even without wrapping, so an
        // autosized label does not keep the old widths
        Label label(nullptr, font.get(), 16);
        label.setAutosize(true);
        label.setCaption("a\nbc");
        EXPECT_EQ(label.getSize(), Point(16, 32));
        label.setFontSize(32);
        EXPECT_EQ(lines(label), (std::vector<std::pair<int, int>>{{0, 16}, {2, 32}}));
        EXPECT_EQ(label.getSize(), Point(32, 64));
    }
}

TEST(Label, PreferredSize) {
    std::unique_ptr<gui::Font> font(widgettest::fixedFont());
    gui::Skin skin(4);
    for (int s = 0; s < 4; ++s) skin.setState(s, Rect(), gui::Skin::Border(), -1, -1, Point(2, 3));
    skin.setFont(font.get(), 16, 5);
    struct Case {
        const char* caption;
        bool autosize;
        bool withSkin;
        bool withFont;
        Point expected;
    };
    const Case cases[] = {
        {"abc", true, false, true, {24, 16}},
        {"", true, false, true, {16, 16}}, // measured as "XX" so it keeps a line's height
        {"a\nbcd", true, false, true, {24, 32}},
        {"abc", true, true, true, {28, 22}}, // the skin's offset is a margin on both sides
        {"abc", false, false, true, {40, 20}},
        {"abc", true, false, false, {40, 20}}, // no font: the size stays
    };
    for (const Case& c : cases) {
        Label label(c.caption);
        label.setSize(40, 20);
        if (c.withFont) label.setFont(font.get(), 16);
        if (c.withSkin) label.setSkin(&skin);
        label.setAutosize(c.autosize);
        EXPECT_EQ(label.getPreferredSize(Point()), c.expected) << '"' << c.caption << '"';
    }
}

TEST(Label, PropertiesAndClones) {
    gui::Root::registerClass<Label>();
    gui::Root root(200, 100);
    gui::Font* font = widgettest::fixedFont(20);
    root.addFont("big", font);
    Label* label = new Label();
    // "fontsize" is stored after "wrap" rebuilt the lines; "caption" rebuilds with it
    label->initialise(&root, widgettest::props({{"font", "big"},
                                                {"align", "10"},
                                                {"wrap", "1"},
                                                {"fontsize", "20"},
                                                {"caption", "aa bb cc"},
                                                {"missing", "x"}}));
    root.getRootWidget()->add(label);
    EXPECT_EQ(label->getFont(), font);
    EXPECT_EQ(label->getAlignment(), 10);
    EXPECT_TRUE(label->isWordWrap());
    EXPECT_EQ(label->getFontSize(), 20);
    EXPECT_STREQ(label->getCaption(), "aa bb cc");
    EXPECT_EQ(label->getLines().size(), 3u); // 32 pixels wide, 10 a character
    // An absent key leaves the value
    label->initialise(&root, widgettest::props({{"align", "3"}}));
    EXPECT_EQ(label->getAlignment(), 3);
    EXPECT_STREQ(label->getCaption(), "aa bb cc");

    std::unique_ptr<gui::Widget> copy(label->clone());
    Label* l = gui::Widget::cast<Label>(copy.get());
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->getCaption(), "aa bb cc");
    EXPECT_EQ(l->getFont(), font);
    EXPECT_EQ(l->getFontSize(), 20);
    EXPECT_EQ(l->getAlignment(), 3);
    EXPECT_TRUE(l->isWordWrap());
    EXPECT_EQ(l->getLines().size(), 3u);
    // Labels let the pointer through
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(5, 5)), nullptr);
}

} // namespace
