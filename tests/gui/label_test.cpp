// Labels: the line table from line feeds and word wrap, preferred sizes, the
// reader's properties and clones.
#include "gui/label.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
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

// Glyphs of uneven widths for the codes 0 to 126 (so that the codes of cut
// UTF-8 sequences have one too) and for characters of two, three and four
// bytes; loaded at sizes 9 and 40, so that most sizes scale by a fraction.
class UnevenFont : public gui::FontLoader {
public:
    UnevenFont() {
        addRange(0, 126);
        addRange(0xe9, 0xe9);
        addRange(0x20ac, 0x20ac);
        addRange(0x1f600, 0x1f600);
    }
    bool build(int size) override {
        beginSize(size, size);
        createGlyphSets();
        for (unsigned c = 0; c <= 126; ++c) setGlyph(c, Rect(0, 0, size * int(3 + c * 7 % 11) / 9, size));
        setGlyph(0xe9, Rect(0, 0, size * 5 / 9, size));
        setGlyph(0x20ac, Rect(0, 0, size * 10 / 9, size));
        setGlyph(0x1f600, Rect(0, 0, size * 16 / 9, size));
        return true;
    }
};

// The line table as a label builds it when every line's text is measured
// whole, again for each word that might join it
std::vector<std::pair<int, int>> measuredWhole(const gui::Font& font, float size, int width, const std::string& text) {
    auto measure = [&](size_t from, size_t to) {
        return font.getTextSize(text.substr(from, to - from).c_str(), size).x;
    };
    std::vector<std::pair<int, int>> out;
    const size_t length = text.size();
    if (font.getTextSize(text.c_str(), size).x > width) {
        size_t lineStart = 0, breakAt = 0, cursor = 0;
        for (;;) {
            while (cursor < length && text[cursor] != ' ' && text[cursor] != '\n') ++cursor;
            int w = measure(lineStart, cursor);
            while (w > width && cursor > lineStart && breakAt > lineStart) {
                out.push_back({(int)lineStart, measure(lineStart, breakAt)});
                lineStart = breakAt + 1;
                w = measure(lineStart, cursor);
            }
            if (cursor >= length || text[cursor] == '\n') {
                out.push_back({(int)lineStart, w});
                if (cursor >= length) return out;
                lineStart = ++cursor;
            } else
                breakAt = cursor++;
        }
    }
    const size_t feed = text.find('\n');
    if (feed == std::string::npos || feed == length - 1) return out;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        out.push_back({(int)start, measure(start, i)});
        start = i + 1;
    }
    out.push_back({(int)start, measure(start, length)});
    return out;
}

// The caption's first bytes, with line feeds and bytes beyond ASCII escaped
std::string shown(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size() && i < 40; ++i) {
        const unsigned char c = (unsigned char)caption[i];
        char escaped[8];
        snprintf(escaped, sizeof(escaped), "\\x%02x", c);
        out += c == '\n' ? "\\n" : c >= 0x80 ? escaped : std::string(1, (char)c);
    }
    return caption.size() > 40 ? out + "..." : out;
}

// Widths are not additive: a glyph's scaled advance is added to the line's
// whole pixels in a float and truncated at once, and millions of pixels out
// the float sum rounds first, so a word far along a line measures
// differently than at a line's start. A wrapped label keeps exactly the lines
// and widths of measuring each line's text whole, for fractional and negative
// scales, lines that far out, characters of several bytes, cut UTF-8
// sequences (measured whole, the bytes after a lead byte are read only as far
// as the line's text goes) and an overlong sequence that decodes to a line
// feed.
TEST(Label, WrapsAsIfEachLineWereMeasuredWhole) {
    std::unique_ptr<gui::Font> fixed(widgettest::fixedFont());
    gui::Font uneven;
    UnevenFont loader;
    uneven.addSize(&loader, 9);
    uneven.addSize(&loader, 40);

    std::vector<std::string> captions = {
        "aaa bbb ccc",
        "ab  cd  ef   g",
        " lead and trail ",
        "ab cd\nef gh\n\nij kl mn",
        "caf\u00e9 \u20ac12 \U0001F600x \u00e9\u00e9\u00e9 \u20ac\u20ac z \U0001F600\U0001F600",
        "ab\xe2 cd ef\xf0\x9f gh ij\xc3\nkl mn",
        "ab \xc0\x8a cd ef\xc0\x8agh ij",
    };
    // Words of 1 to 7 characters, some of several bytes, in paragraphs of
    // about 1 000 words
    std::minstd_rand random(7);
    const char* const pieces[] = {"a", "m", "W", "i", "\u00e9", "\u20ac", "\U0001F600", "7"};
    std::string words;
    for (int w = 0; w < 1500; ++w) {
        for (int n = 1 + random() % 7; n > 0; --n) words += pieces[random() % 8];
        words += random() % 1000 ? " " : "\n";
    }
    captions.push_back(words);

    struct Case {
        gui::Font* font;
        int size;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {fixed.get(), 16, {0, 20, 45, 100}},
        {fixed.get(), 12, {7, 30, 61}},
        {&uneven, 9, {0, 17, 40, 90, 300}},
        {&uneven, 7, {13, 33, 71}},                           // 7/9
        {&uneven, 24, {25, 100, 250}},                        // 24/9
        {&uneven, 33, {60, 150, 400}},                        // 33/40
        {&uneven, 4096, {30000, 1 << 20, 6000000, 13000000}}, // 102.4: lines far out, where sums round
        {&uneven, 997, {1 << 17, 3000000}},                   // 24.925
        {&uneven, -13, {-1, -40, -300}},                      // negative advances truncate towards 0
    };
    for (const Case& c : cases)
        for (int width : c.widths)
            for (const std::string& caption : captions) {
                Label label(nullptr, c.font, c.size);
                label.setSize(width, 16);
                label.setWordWrap(true);
                label.setCaption(caption.c_str());
                const auto expected = measuredWhole(*c.font, (float)c.size, width, caption);
                EXPECT_EQ(lines(label), expected) << "size " << c.size << " width " << width << " caption \""
                                                  << shown(caption) << "\", " << expected.size() << " lines";
            }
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
