// Text boxes: key sequences against text, caret, selection and events; submit
// modes; placing the caret from points; selecting by dragging.
#include "gui/root.h"
#include "gui/scrollpane.h"
#include "gui/skin.h"
#include "gui/textbox.h"
#include "input.h"
#include "widgettest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using gui::Root;
using gui::Textbox;
namespace Key = base::Key;

namespace {

// Characters are 8 wide, lines 16 high.
struct Fixture {
    Root root{400, 300};
    std::unique_ptr<gui::Font> font{widgettest::fixedFont()};
    gui::Skin skin{8};
    Textbox* box = new Textbox();
    int changed = 0, submitted = 0;
    std::string lastChange;

    Fixture(bool multiline = false) {
        for (int s = 0; s < 8; ++s) skin.setState(s, Rect(), gui::Skin::Border(), -1, -1, Point());
        skin.setFont(font.get(), 16, 5);
        box->setSkin(&skin);
        box->setSize(200, multiline ? 100 : 20);
        box->setMultiline(multiline);
        root.getRootWidget()->add(box, 0, 0);
        box->eventChanged.bind([this](Textbox*, const char* text) {
            ++changed;
            lastChange = text;
        });
        box->eventSubmit.bind([this](Textbox*) { ++submitted; });
        box->setFocus();
    }
};

struct Press {
    int key, character, modifiers;
};
const int SHIFT = 2, CTRL = 1;

TEST(Textbox, KeySequences) {
    struct Case {
        const char* what;
        const char* text;
        int caret, selection;
        bool multiline, readOnly;
        std::vector<Press> keys;
        const char* expected;
        int expectedCaret, expectedSelection, changes;
    };
    const Case cases[] = {
        {"shift+right", "abcdef", 3, 0, false, false, {{Key::Right, 0, SHIFT}}, "abcdef", 4, -1, 0},
        {"shift keeps the anchor",
         "abcdef",
         3,
         0,
         false,
         false,
         {{Key::Right, 0, SHIFT}, {Key::Left, 0, SHIFT}, {Key::Left, 0, SHIFT}},
         "abcdef",
         2,
         1,
         0},
        {"arrow without shift drops the selection",
         "abcdef",
         4,
         -2,
         false,
         false,
         {{Key::Left, 0, 0}},
         "abcdef",
         3,
         0,
         0},
        {"ctrl alone types nothing", "ab", 2, 0, false, false, {{Key::X, 'x', CTRL}}, "ab", 2, 0, 0},
        {"ctrl and shift type", "ab", 2, 0, false, false, {{Key::X, 'X', CTRL | SHIFT}}, "abX", 3, 0, 1},
        {"typing replaces a selection to the left",
         "abcdef",
         4,
         -2,
         false,
         false,
         {{Key::X, 'x', 0}},
         "abxef",
         3,
         0,
         1},
        {"backspace", "abc", 2, 0, false, false, {{Key::Backspace, 8, 0}}, "ac", 1, 0, 1},
        {"backspace at the start still reports", "abc", 0, 0, false, false, {{Key::Backspace, 8, 0}}, "abc", 0, 0, 1},
        {"backspace when read-only", "abc", 2, 0, false, true, {{Key::Backspace, 8, 0}}, "abc", 2, 0, 1},
        {"typing when read-only", "abc", 2, 0, false, true, {{Key::X, 'x', 0}}, "abc", 2, 0, 0},
        {"delete", "abc", 1, 0, false, false, {{Key::Delete, 127, 0}}, "ac", 1, 0, 1},
        {"delete at the end", "abc", 3, 0, false, false, {{Key::Delete, 127, 0}}, "abc", 3, 0, 1},
        {"delete a selection", "abcdef", 1, 3, false, false, {{Key::Delete, 127, 0}}, "aef", 1, 0, 1},
        // Whole characters: no lone lead byte is left for drawing to read past
        {"backspace a two-byte character", "caf\xc3\xa9", 5, 0, false, false, {{Key::Backspace, 8, 0}}, "caf", 3, 0, 1},
        {"left over a two-byte character",
         "caf\xc3\xa9",
         5,
         0,
         false,
         false,
         {{Key::Left, 0, 0}},
         "caf\xc3\xa9",
         3,
         0,
         0},
        {"delete a two-byte character", "\xc3\xa9x", 0, 0, false, false, {{Key::Delete, 127, 0}}, "x", 0, 0, 1},
        {"typed non-ASCII is stored as UTF-8", "", 0, 0, false, false, {{Key::E, 0xe9, 0}}, "\xc3\xa9", 2, 0, 1},
        {"home and end", "abcdef", 3, 0, false, false, {{Key::Home, 0, 0}}, "abcdef", 0, 0, 0},
        {"end", "abcdef", 3, 0, false, false, {{Key::End, 0, 0}}, "abcdef", 6, 0, 0},
        {"shift+end selects", "abcdef", 2, 0, false, false, {{Key::End, 0, SHIFT}}, "abcdef", 6, -4, 0},
        {"home on a line", "ab\ncd\nef", 4, 0, true, false, {{Key::Home, 0, 0}}, "ab\ncd\nef", 3, 0, 0},
        {"end on a line stops before its feed",
         "ab\ncd\nef",
         4,
         0,
         true,
         false,
         {{Key::End, 0, 0}},
         "ab\ncd\nef",
         5,
         0,
         0},
        {"up", "ab\ncd\nef", 4, 0, true, false, {{Key::Up, 0, 0}}, "ab\ncd\nef", 1, 0, 0},
        {"up on the first line", "ab\ncd\nef", 1, 0, true, false, {{Key::Up, 0, 0}}, "ab\ncd\nef", 1, 0, 0},
        {"down", "ab\ncd\nef", 1, 0, true, false, {{Key::Down, 0, 0}}, "ab\ncd\nef", 4, 0, 0},
        {"down on the last line", "ab\ncd\nef", 7, 0, true, false, {{Key::Down, 0, 0}}, "ab\ncd\nef", 7, 0, 0},
        {"up and down are not typed on one line", "ab", 1, 0, false, false, {{Key::Up, 0, 0}}, "ab", 1, 0, 0},
        {"return breaks a multi-line box", "ab", 1, 0, true, false, {{Key::Enter, '\n', 0}}, "a\nb", 2, 0, 1},
        {"keypad enter breaks a multi-line box",
         "ab",
         1,
         0,
         true,
         false,
         {{Key::NumpadEnter, '\n', 0}},
         "a\nb",
         2,
         0,
         1},
        // A single line never takes a line feed, whichever Enter sent it
        {"keypad enter on one line", "ab", 1, 0, false, false, {{Key::NumpadEnter, '\n', 0}}, "ab", 1, 0, 0},
        {"return on one line", "ab", 1, 0, false, false, {{Key::Enter, '\n', 0}}, "ab", 1, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f(c.multiline);
        f.box->setText(c.text);
        f.box->select(c.caret, c.selection, false);
        f.box->setReadOnly(c.readOnly);
        for (const Press& p : c.keys) {
            f.root.setKeyModifiers(p.modifiers);
            f.root.keyEvent(p.key, p.character);
        }
        EXPECT_STREQ(f.box->getText(), c.expected) << c.what;
        EXPECT_EQ(f.box->getCaret(), c.expectedCaret) << c.what;
        EXPECT_EQ(f.box->getSelectionLength(), c.expectedSelection) << c.what;
        EXPECT_EQ(f.changed, c.changes) << c.what;
        if (f.changed) { EXPECT_EQ(f.lastChange, c.expected) << c.what; }
        EXPECT_EQ(f.box->getLength(), (int)strlen(c.expected)) << c.what;
    }
}

// An autosized box is as wide as its text plus one for the caret after
// every edit, shrinking as well as growing: typing, Backspace and Delete,
// a selection cut away, and text pasted over a selection
TEST(Textbox, AnAutosizedBoxFitsItsTextAfterEveryEdit) {
    struct Case {
        const char* what;
        std::vector<Press> keys;
        const char* paste;
        const char* expected;
    };
    const Press w{Key::W, 'w', 0}, home{Key::Home, 0, 0}, back{Key::Backspace, 0, 0}, del{Key::Delete, 0, 0},
        selectRight{Key::Right, 0, SHIFT};
    const Case cases[] = {
        {"typed", {w}, nullptr, "hellow"},
        {"typed and erased by Backspace", {w, back}, nullptr, "hello"},
        {"erased by Delete", {home, del, del}, nullptr, "llo"},
        {"a selection cut", {home, selectRight, selectRight, del}, nullptr, "llo"},
        {"pasted over a selection", {home, selectRight, selectRight}, "HE", "HEllo"},
        {"pasted in place of all", {home, selectRight, selectRight, selectRight, selectRight, selectRight}, "x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.box->setAutosize(true);
        f.box->setText("hello");
        f.box->select(5, 0, false);
        ASSERT_EQ(f.box->getSize(), Point(41, 16));
        for (const Press& p : c.keys) {
            f.root.setKeyModifiers(p.modifiers);
            f.root.keyEvent(p.key, p.character);
        }
        if (c.paste) f.box->insertText(c.paste);
        EXPECT_STREQ(f.box->getText(), c.expected);
        EXPECT_EQ(f.box->getSize(), Point(8 * (int)strlen(c.expected) + 1, 16))
            << "the size " << c.expected << " asks for";
    }
}

TEST(Textbox, BuffersGrowAndKeepTheTextInOrder) {
    Fixture f;
    f.box->setText("0123456789");
    f.box->select(8, -4, false); // "4567", left of the caret
    EXPECT_STREQ(f.box->getSelectedText(), "4567");
    f.box->insertText("ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(f.box->getText(), "0123ABCDEFGHIJKLMNOP89");
    EXPECT_EQ(f.box->getCaret(), 20);
    EXPECT_STREQ(f.box->getSelectedText(), "");

    // A text longer than the buffer puts the caret at its end; a shorter one
    // keeps the caret's index, clamped
    f.box->select(3, 0, false);
    const std::string longer(40, 'x');
    f.box->setText(longer.c_str());
    EXPECT_EQ(f.box->getCaret(), 40);
    f.box->select(5, 0, false);
    f.box->setText("abcdefgh");
    EXPECT_EQ(f.box->getCaret(), 5);
    f.box->setText("ab");
    EXPECT_EQ(f.box->getCaret(), 2);
    f.box->setText(nullptr);
    EXPECT_STREQ(f.box->getText(), "");
    EXPECT_EQ(f.changed, 0); // only keyboard edits report
}

TEST(Textbox, ReturnAndFocusLossSubmitByMode) {
    struct Case {
        int mode;
        int submits;
        bool keepsFocus;
    };
    // The keypad's Enter submits a single line as Return does. In mode 2
    // Return submits twice: once as the focus leaves for the root widget,
    // once itself
    for (int key : {(int)Key::Enter, (int)Key::NumpadEnter})
        for (const Case& c : {Case{0, 1, true}, Case{1, 1, false}, Case{2, 2, false}}) {
            SCOPED_TRACE(key);
            Fixture f;
            f.box->setText("ab");
            f.box->setSubmit(c.mode);
            f.root.keyEvent(key, '\n');
            EXPECT_EQ(f.submitted, c.submits) << "mode " << c.mode;
            EXPECT_EQ(f.box->hasFocus(), c.keepsFocus) << "mode " << c.mode;
            EXPECT_STREQ(f.box->getText(), "ab") << "no line break in a single line";
            // Losing the focus submits only in mode 2
            f.box->setFocus();
            f.submitted = 0;
            f.root.getRootWidget()->setFocus();
            EXPECT_EQ(f.submitted, c.mode == 2 ? 1 : 0) << "mode " << c.mode;
        }
    // The reader's "submit" takes decimal or "#" hexadecimal
    Fixture f;
    f.box->initialise(&f.root, widgettest::props({{"submit", "#2"}}));
    EXPECT_EQ(f.box->getSubmit(), 2);
    f.box->initialise(&f.root, widgettest::props({{"submit", "1"}}));
    EXPECT_EQ(f.box->getSubmit(), 1);
}

TEST(Textbox, PointsMapToCharacterBoundaries) {
    struct Case {
        const char* text;
        bool multiline;
        Point at;
        int expected;
    };
    const Case cases[] = {
        {"abc", false, {3, 5}, 0},                                        // left of the middle of 'a'
        {"abc", false, {4, 5}, 1},                                        // at its middle: after it
        {"abc", false, {-5, 5}, 0},     {"abc", false, {100, 5}, 3},      // past the end
        {"ab\ncd", true, {100, 5}, 2},                                    // right of a line's end: before its feed
        {"ab\ncd", true, {12, 20}, 5},                                    // second row
        {"ab\ncd", true, {12, 200}, 5},                                   // rows past the last take the last
        {"ab\ncd", true, {0, -30}, 0},  {"\xc3\xa9x", false, {11, 5}, 2}, // a two-byte character is one step
    };
    for (const Case& c : cases) {
        Fixture f(c.multiline);
        f.box->setText(c.text);
        EXPECT_EQ(f.box->positionAt(c.at), c.expected) << c.text << " at " << c.at.x << "," << c.at.y;
    }
    // No font: every point is index 0, every width 0
    Textbox bare;
    bare.setText("abc");
    EXPECT_EQ(bare.positionAt(Point(50, 5)), 0);
    // A font with no glyph sets has no line height to divide rows by
    gui::Font empty;
    gui::Skin skin(1);
    skin.setFont(&empty, 16, 5);
    Textbox lines;
    lines.setSkin(&skin);
    lines.setMultiline(true);
    lines.setText("a\nb\nc");
    lines.select(4, 0, false);
    EXPECT_EQ(lines.positionAt(Point(3, 40)), 5); // the last row, whose glyphs take no space
}

TEST(Textbox, CaretRectangleCoversTheSelection) {
    Fixture f(true);
    f.root.getRootWidget()->add(f.box, 10, 20); // moving keeps the caret with the box
    f.box->setText("ab\ncd\nef");
    f.box->select(1, 0, false);
    EXPECT_EQ(f.box->getCaretRect(), Rect(18, 20, 1, 16));
    f.box->select(1, 1, false);
    EXPECT_EQ(f.box->getCaretRect(), Rect(18, 20, 8, 16));
    f.box->select(4, 4, false); // "d\nef" ends on the third line
    EXPECT_EQ(f.box->getCaretRect(), Rect(18, 36, 8, 32));
    f.box->setPosition(20, 20);
    EXPECT_EQ(f.box->getCaretRect(), Rect(28, 36, 8, 32));
}

TEST(Textbox, DraggingSelectsBackToTheAnchor) {
    Fixture f;
    f.box->setText("abcdef");
    f.box->onMouseButton(Point(4, 5), 1, 0); // anchor after 'a'
    EXPECT_EQ(f.box->getCaret(), 1);
    f.box->onMouseMove(Point(4, 5), Point(27, 5), 1);
    EXPECT_EQ(f.box->getCaret(), 3);
    EXPECT_STREQ(f.box->getSelectedText(), "bc");
    f.box->onMouseMove(Point(27, 5), Point(0, 5), 1); // back past the anchor
    EXPECT_EQ(f.box->getCaret(), 0);
    EXPECT_EQ(f.box->getSelectionLength(), 1);
    f.box->onMouseMove(Point(0, 5), Point(40, 5), 4); // other buttons select nothing
    EXPECT_EQ(f.box->getCaret(), 0);
}

TEST(Textbox, LongTextScrollsTheCaretIntoView) {
    Fixture f;
    f.box->setSize(80, 20); // ten characters
    f.box->setText("abcdefghijklmnopqrst");
    f.box->select(20, 0, false);
    EXPECT_EQ(f.box->getCaretRect().x, 79); // the right edge, text shifted left
    EXPECT_EQ(f.box->getTextOffset().x, -81);
    f.box->select(0, 0, false);
    EXPECT_EQ(f.box->getCaretRect().x, 0);
    EXPECT_EQ(f.box->getTextOffset().x, 0);
}

// A box scrolled while narrow (given its text before its layout gave it its
// width) scrolls back once wide enough, and only as far as the caret needs
TEST(Textbox, ResizingScrollsOnlyAsFarAsTheCaretNeeds) {
    struct Case {
        int width;
        int offset, caret; // text offset and caret x after the resize
    };
    const Case cases[] = {
        {0, -161, -1}, // the caret just inside the right edge, as text typed into a narrow box
        {80, -81, 79}, {160, -1, 159}, {200, 0, 160}, // the whole text fits: nothing scrolled
        {400, 0, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Fixture f;
        f.box->setSize(0, 20);
        f.box->setText("abcdefghijklmnopqrst");
        f.box->select(20, 0, false);
        f.box->setSize(c.width, 20);
        EXPECT_EQ(f.box->getTextOffset().x, c.offset);
        EXPECT_EQ(f.box->getCaretRect().x, c.caret);
    }
}

TEST(Textbox, CaretMovesKeepItVisibleInAScrollPane) {
    Fixture f(true);
    gui::Scrollpane* pane = new gui::Scrollpane();
    pane->setSize(200, 50);
    gui::Widget* viewport = new gui::Widget(200, 50);
    viewport->setName("_client");
    viewport->markAsTemplateChild();
    pane->add(viewport);
    pane->initialise(&f.root, widgettest::props({}));
    f.root.getRootWidget()->add(pane, 0, 0);
    pane->add(f.box, 0, 0); // into the pane's content
    f.box->setFocus();
    EXPECT_EQ(f.box->getParent(), pane);
    f.box->setSize(200, 160);
    pane->setClientSize(200, 160);
    f.box->setText("a\nb\nc\nd\ne\nf\ng\nh\ni\nj");
    f.box->select(18, 0, false); // the last line, rows 144 to 160
    EXPECT_EQ(pane->getOffset(), Point(0, 110));
    f.root.keyEvent(Key::Up, 0);
    f.root.keyEvent(Key::Up, 0);
    f.root.keyEvent(Key::Up, 0);
    EXPECT_EQ(pane->getOffset(), Point(0, 96)); // row 96 to 112 still shows
    f.box->select(0, 0, false);
    EXPECT_EQ(pane->getOffset(), Point(0, 0));
    EXPECT_EQ(f.box->getTextOffset(), Point(0, 0)); // the pane scrolls, not the text
}

TEST(Textbox, PropertiesAndClones) {
    Root::registerClass<Textbox>();
    Fixture f;
    f.box->initialise(&f.root, widgettest::props({{"text", "hello"},
                                                  {"multiline", "1"},
                                                  {"readonly", "1"},
                                                  {"password", "*x"},
                                                  {"suffix", " kg"},
                                                  {"hint", "name"},
                                                  {"submit", "2"}}));
    EXPECT_STREQ(f.box->getText(), "hello");
    std::unique_ptr<gui::Widget> copy(f.box->clone());
    Textbox* c = gui::Widget::cast<Textbox>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getText(), ""); // the text is not copied
    EXPECT_TRUE(c->isMultiline());
    EXPECT_TRUE(c->isReadOnly());
    EXPECT_EQ(c->getPassword(), '*');
    EXPECT_STREQ(c->getSuffix(), " kg");
    EXPECT_STREQ(c->getHint(), "name");
    EXPECT_EQ(c->getSubmit(), 2);
    // Autosize measures the text plus one for the caret
    f.box->setAutosize(true);
    EXPECT_EQ(f.box->getSize(), Point(41, 16));
}

} // namespace
