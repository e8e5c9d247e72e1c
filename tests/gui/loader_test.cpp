// Gui description files without drawing: the value syntaxes, skins, icon
// lists, templates and widgets, the messages for bad definitions, design size
// against parent size, and loading a file a second time.
#include "gui/layout.h"
#include "gui/loader.h"
#include "gui/root.h"
#include "gui/skin.h"
#include "gui/widget.h"
#include "output.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using gui::Root;
using gui::Skin;
using gui::Widget;

namespace {

TEST(GuiValues, RectsPointsAndBorders) {
    // Four different numbers, so a wrong result shows which part came from the default.
    const Rect def(1, 2, 42, 20);
    struct RectCase {
        const char* text;
        Rect expected;
    };
    // Numbers are read from the left, and the first word that isn't one ends the reading: "7 x 9"
    // sets x and leaves the 9 unread. Parts not reached keep the default, and a fifth number is
    // ignored. Prefixes choose the base, so 010 is octal 8. Values too large for an int are held
    // at its limits.
    const RectCase rects[] = {
        {nullptr, def},
        {"", def},
        {"10 20", Rect(10, 20, 42, 20)},
        {"10 20 30 40", Rect(10, 20, 30, 40)},
        {"10 20 30 40 50", Rect(10, 20, 30, 40)},
        {"0x10 010 -5", Rect(16, 8, -5, 20)},
        {"7 x 9", Rect(7, 2, 42, 20)},
        {"x", def},
        {"99999999999 -99999999999", Rect(2147483647, -2147483647 - 1, 42, 20)},
    };
    for (const RectCase& c : rects) EXPECT_EQ(gui::parseRect(c.text, def), c.expected) << (c.text ? c.text : "null");

    struct PointCase {
        const char* text;
        Point expected;
    };
    // A single number serves for both coordinates, unlike in a rect, where the missing parts come
    // from the default.
    const PointCase points[] = {
        {"4", Point(4, 4)}, {"4 5", Point(4, 5)}, {"4 5 6", Point(4, 5)}, {"", Point(2, 2)}, {"a 1", Point(2, 2)},
    };
    for (const PointCase& c : points) EXPECT_EQ(gui::parsePoint(c.text, Point(2, 2)), c.expected) << c.text;

    struct BorderCase {
        const char* text;
        int left, top, right, bottom;
    };
    // One number is used for the four sides, and two are repeated, so "3 5" gives 3 left and
    // right, 5 top and bottom. Three leave the bottom at the default 9. Sides are held to 16 bits:
    // 70000 becomes 32767.
    const BorderCase borders[] = {
        {"4", 4, 4, 4, 4},
        {"3 5", 3, 5, 3, 5},
        {"1 2 3", 1, 2, 3, 9},
        {"1 2 3 4", 1, 2, 3, 4},
        {"", 9, 9, 9, 9},
        {"-2", -2, -2, -2, -2},
        {"70000 -70000", 32767, -32768, 32767, -32768},
    };
    for (const BorderCase& c : borders) {
        const Skin::Border b = gui::parseBorder(c.text, Skin::Border(9));
        EXPECT_EQ(b.left, c.left) << c.text;
        EXPECT_EQ(b.top, c.top) << c.text;
        EXPECT_EQ(b.right, c.right) << c.text;
        EXPECT_EQ(b.bottom, c.bottom) << c.text;
    }
}

TEST(GuiValues, ColoursStatesAlignmentsAndCorners) {
    struct ColourCase {
        const char* text;
        unsigned expected;
    };
    const unsigned def = 0x12345678;
    // With a hash the digits are one hexadecimal number, so "#fff" is 0x000FFF and not white. Up
    // to six digits get full alpha, eight carry it in front. Decimal parts are red, green, blue
    // and then alpha, each held to 0 to 255: "300 -4 0" is pure red. Two parts are too few and
    // give the default.
    const ColourCase colours[] = {
        {"#ff8000", 0xFFFF8000},
        {"#80ff8000", 0x80FF8000},
        {"#fff", 0xFF000FFF},
        {"255 128 0", 0xFFFF8000},
        {"255 128 0 64", 0x40FF8000},
        {"255 128", def},
        {"", def},
        {nullptr, def},
        {"300 -4 0", 0xFFFF0000},
        {"#", 0xFF000000},
    };
    // The parser returns an int, and a colour with high alpha is negative in it; the cast lets the
    // table use plain hexadecimal.
    for (const ColourCase& c : colours)
        EXPECT_EQ((unsigned)gui::parseColour(c.text, (int)def), c.expected) << (c.text ? c.text : "null");

    struct StateCase {
        const char* text;
        int expected;
    };
    // "selected" adds 4 to the base state, so "selected pressed" is 4 + 2 = 6, and the order of
    // the words doesn't matter. Of two base states, "disabled highlight" yields highlight. No
    // known word at all gives -1, which callers must tell apart from normal, 0.
    const StateCase states[] = {
        {"normal", 0},
        {"highlight", 1},
        {"pressed", 2},
        {"disabled", 3},
        {"selected", 4},
        {"selected pressed", 6},
        {"normal selected", 4},
        {"hover", -1},
        {"", -1},
        {nullptr, -1},
        {"disabled highlight", 1},
    };
    for (const StateCase& c : states) EXPECT_EQ(gui::parseSkinState(c.text), c.expected) << (c.text ? c.text : "null");

    struct AlignCase {
        const char* text;
        int expected;
    };
    // The value is a sum of one part for each axis: left 1, right 2, centre 3, and top 4, bottom
    // 8, middle 12. An axis that isn't named counts as left or top, so "right" is 2 + 4 = 6 and
    // "bottom" 1 + 8 = 9.
    const AlignCase aligns[] = {
        {"middlecentre", 15}, {"right", 6}, {"bottom", 9}, {"", 5}, {nullptr, 5}, {"top left", 5}, {"centre", 7},
    };
    for (const AlignCase& c : aligns) EXPECT_EQ(gui::parseAlignment(c.text), c.expected) << (c.text ? c.text : "null");

    // Each corner is a bit, and the names may follow each other without a space. A word that holds
    // no corner name adds nothing.
    EXPECT_EQ(gui::parseCorners("tl br"), 9);
    EXPECT_EQ(gui::parseCorners("tltrblbr"), 15);
    EXPECT_EQ(gui::parseCorners("top"), 0);
    EXPECT_EQ(gui::parseCornerStyle("round"), 1);
    EXPECT_EQ(gui::parseCornerStyle("chamfer"), 2);
    // Style names are matched with their case, and an unknown one falls to 0.
    EXPECT_EQ(gui::parseCornerStyle("Round"), 0);
}

// Records what initialise was handed, while the texts are still valid.
class Recorder : public Widget {
    GUI_WIDGET_TYPE(Recorder, Widget, "Recorder")
public:
    void initialise(Root* root, const gui::PropertyMap& p) override {
        Widget::initialise(root, p);
        // Starts afresh, so a second initialise doesn't leave entries of the first.
        m_seen.clear();
        for (const auto& n : p) m_seen += std::string(n.key) + "=" + n.value + ";";
    }
    std::string m_seen;
    std::string property(const char* key) const {
        // The semicolon in front keeps short keys apart: without it a search for "1=" would also
        // match inside "11=". A missing key gives "-", which differs from an empty value.
        const std::string k = std::string(";") + key + "=";
        const std::string s = ";" + m_seen;
        const size_t at = s.find(k);
        if (at == std::string::npos) return "-";
        return s.substr(at + k.size(), s.find(';', at + k.size()) - at - k.size());
    }
};

// Parses a document and returns what it printed, while the widget that parse() returned goes out
// through result. The default flags, 31, include replacing known definitions; 15 is the same
// without it.
std::string load(Root& root, const std::string& text, int flags = 31, Widget* parent = nullptr,
                 Widget** result = nullptr) {
    // Google Test allows one capture of stdout at a time, so callers must not have one open.
    testing::internal::CaptureStdout();
    Widget* w = root.parse(text.c_str(), parent, flags);
    if (result) *result = w;
    return testing::internal::GetCapturedStdout();
}

TEST(GuiFile, WidgetsTakeTheirAttributesPropertiesAndItems) {
    // The class has to be registered before the document is read; an unknown class name would be
    // built as a plain Widget.
    Root::registerClass<Recorder>();
    Root root(400, 300);
    Widget* first = nullptr;
    const std::string out = load(root, R"(<gui>
      <skin name="default"><state coord="0 0 8 8"/></skin>
      <widget class="Recorder" name="list" rect="10 20 100 50" anchor="lr" tip="hint" colour="#ff0000" alpha="0.5"
              tangible="1" enabled="0" extra="x">
        <property extra="y" more="z"/>
        <item>first</item><item text="second"/><item>third</item>
        <widget name="inner" rect="5 5 10 10" visible="0" relative="1"/>
      </widget>
      <widget name="plain"/>
      <unknown/>
    </gui>)",
                                 31, nullptr, &first);
    // The lone line also shows that the unknown element is passed over without a message.
    EXPECT_EQ(out, "Loading gui\n");
    Recorder* list = root.getWidget<Recorder>("list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(first, list);
    EXPECT_EQ(list->getRect(), Rect(10, 20, 100, 50));
    // Left and right are the bits 1 and 2.
    EXPECT_EQ(list->getAnchor(), 3);
    EXPECT_STREQ(list->getToolTip(), "hint");
    // Half of 255 is 127.5, cut to 127, which is the 7F in front of the red.
    EXPECT_EQ((unsigned)list->getColour(), 0x7FFF0000u);
    EXPECT_EQ(list->getTangible(), 1);
    EXPECT_FALSE(list->isEnabled());
    // No skin was named in the file, so the one called "default" is taken.
    EXPECT_EQ(list->getSkin(), root.getSkin("default"));
    // The property element comes after the attribute of the same name and wins; its other keys are
    // added to the same map.
    EXPECT_EQ(list->property("extra"), "y");
    EXPECT_EQ(list->property("more"), "z");
    EXPECT_EQ(list->property("class"), "Recorder");
    // Items get their position as key, whether the text is in the element or in its attribute.
    // "count" holds the last index, so three items give 2.
    EXPECT_EQ(list->property("0"), "first");
    EXPECT_EQ(list->property("1"), "second");
    EXPECT_EQ(list->property("2"), "third");
    EXPECT_EQ(list->property("count"), "2");
    Widget* inner = root.getNamedWidget("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getParent(), list);
    EXPECT_FALSE(inner->isVisible());
    EXPECT_TRUE(inner->isRelative());
    // With relative set, the rect is turned into fractions of the parent: width 10 in 100 is 0.1.
    EXPECT_FLOAT_EQ(inner->getRelative()[2], 0.1f);
    Widget* plain = root.getNamedWidget("plain");
    ASSERT_NE(plain, nullptr);
    // Without a rect the widget gets the default, 42 by 20 at the origin.
    EXPECT_EQ(plain->getRect(), Rect(0, 0, 42, 20));
    EXPECT_EQ(root.getRootWidget()->getWidgetCount(), 2);

    // No items, no count; item keys of any length stay apart
    std::string many = "<gui><widget class='Recorder' name='many'>";
    // 1201 items have keys up to four digits long, the last being 1200.
    for (int i = 0; i < 1201; ++i) many += "<item>i</item>";
    many += "</widget><widget class='Recorder' name='none'/></gui>";
    load(root, many);
    EXPECT_EQ(root.getWidget<Recorder>("many")->property("count"), "1200");
    EXPECT_EQ(root.getWidget<Recorder>("many")->property("1200"), "i");
    // A list without items has no count at all, so an empty one can't be mistaken for one whose
    // last index is 0.
    EXPECT_EQ(root.getWidget<Recorder>("none")->property("count"), "-");
}

TEST(GuiFile, BadDefinitionsSayWhatWentWrong) {
    Root::registerClass<Recorder>();
    // One root serves all the cases, so their order matters: the first defines the skin "s" that
    // later ones use. No skin called "default" is defined, which is why the template case
    // complains about it.
    Root root(400, 300);
    struct Case {
        const char* document;
        const char* message;
    };
    // Messages are compared whole and in order, so a case also fails when an extra line is
    // printed. The nameless template gives three, as the widget is built before its missing name
    // is noticed. The range 0 to 1114111 includes both ends, hence 1114112 characters.
    const Case cases[] = {
        {"<gui><skin name='s'><state name='hover'/></skin></gui>", "Error: Invalid skin state: hover\n"},
        {"<gui><skin name='t' inherit='nope'/></gui>", "Skin 'nope' not found when creating 't'\n"},
        {"<gui><skin name='u'><generate/></skin></gui>", "Error: Old gui image generator was removed\n"},
        {"<gui><template class='Recorder'/></gui>", "Error: Skin default undefined for Recorder ''\n"
                                                    "Error: widget '' [Recorder] has no skin\n"
                                                    "Error: Template has no name\n"},
        {"<gui><widget template='nope' name='a'/></gui>", "Error: Can't find template 'nope'\n"},
        {"<gui><template template='nope' name='b'/></gui>", "Error: Can't find template 'nope'\n"
                                                            "Failed to load template b\n"},
        {"<gui><widget class='Nope' skin='s' name='c'/></gui>",
         "Error: Widget type Nope not registered. Using Widget as fallback\n"},
        {"<gui><widget skin='missing' name='d'/></gui>", "Error: Skin missing undefined for Widget 'd'\n"},
        {"<gui><widget skin='s' name='e' layout='Spiral'/></gui>", "Error: Layout 'Spiral' undefined\n"},
        {"<gui><widget skin='s' name='f' anchor='q'/></gui>", "Invalid anchor q\n"},
        {"<gui><font name='f'><face source='x.ttf'/></font></gui>",
         "Error: Freetype fonts not enabled.\nError: Font 'f' has no valid faces\n"},
        {"<gui><font name='g' size='0'/><font name='h'><face size='16'/></font></gui>",
         "Error: Font 'g' has no valid faces\nError: Font 'h' has no valid faces\n"},
        // A size past any font image is read as it is (here the face has no
        // loader before that counts); faces whose glyph cells would need
        // gigabytes are refused before any font is asked for
        {"<gui><font name='i' source='x.ttf' size='99999'/><font name='j' source='fixed' range='0 1114111'/></gui>",
         "Error: Freetype fonts not enabled.\n"
         "Error: Font 'i' has no valid faces\n"
         "Error: gui text: font face 'fixed' of size 16 with 1114112 characters is larger than a font image\n"
         "Error: Font 'j' has no valid faces\n"},
        // Content that autosizes past the toolkit's range is held there
        {"<gui><widget skin='s' name='big' autosize='1'><widget skin='s' rect='0 0 90000 10'/></widget></gui>", ""},
        {"<gui><genimage glyphs='12'><state/></genimage></gui>",
         "Error: Generated glyph image cannot also define states"},
    };
    for (const Case& c : cases) {
        if (strstr(c.document, "genimage")) continue; // needs a renderer: the drawing test reads it
        EXPECT_EQ(load(root, c.document), std::string("Loading gui\n") + c.message) << c.document;
    }
    // The bad definitions left sane values behind
    const Skin* s = root.getSkin("s");
    ASSERT_NE(s, nullptr);
    // The unknown state was dropped without adding a slot, so the skin has just the initial state.
    EXPECT_EQ(s->getStateCount(), 1);
    EXPECT_EQ(s->getState(0).coord, Rect());
    // A skin is made even when the one it should inherit from isn't found.
    ASSERT_NE(root.getSkin("t"), nullptr);
    EXPECT_EQ(root.getFont("f"), nullptr);
    Widget* c = root.getNamedWidget("c");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getTypeName(), "Widget");
    // An unknown layout leaves none set, and an unknown anchor letter gives 0; the widgets
    // themselves are kept.
    EXPECT_EQ(root.getNamedWidget("e")->getLayout(), nullptr);
    EXPECT_EQ(root.getNamedWidget("f")->getAnchor(), 0);
    // The child asks for a width of 90000, but the parent that sizes itself to it stops at 4999.
    EXPECT_EQ(root.getNamedWidget("big")->getSize().x, 4999) << root.getNamedWidget("big")->getSize().y;
}

TEST(GuiFile, SkinsStatesAndInheritance) {
    Root root(100, 100);
    load(root, R"(<gui>
      <skin name="base">
        <state coord="1 2 3 4" border="2" colour="#ff0000" backcolour="10 20 30" offset="1"/>
        <state name="selected normal" coord="5 6 7 8"/>
        <font name="nofont" size="12" align="right"/>
      </skin>
      <skin name="child" inherit="base"><state name="disabled" colour="#00ff00" forecolour="#0000ff"/></skin>
      <skin name="hl"><state name="highlight" coord="9 9 9 9"/></skin>
      <skin name="empty"/>
    </gui>)");
    const Skin* base = root.getSkin("base");
    ASSERT_NE(base, nullptr);
    // Naming a selected state extends the skin from the four base states to eight.
    EXPECT_EQ(base->getStateCount(), 8);
    EXPECT_EQ(base->getState(0).coord, Rect(1, 2, 3, 4));
    EXPECT_EQ(base->getState(0).border.right, 2);
    EXPECT_EQ((unsigned)base->getState(0).foreColour, 0xFFFF0000u);
    // The decimal parts 10, 20 and 30 are 0A, 14 and 1E, with full alpha added.
    EXPECT_EQ((unsigned)base->getState(0).backColour, 0xFF0A141Eu);
    EXPECT_EQ(base->getState(0).offset, Point(1, 1));
    // Selected normal started from the state it fell back to: normal
    EXPECT_EQ(base->getState(4).coord, Rect(5, 6, 7, 8));
    // The file gives this state just a coord; the border of 2 was copied from normal.
    EXPECT_EQ(base->getState(4).border.left, 2);
    // State 6, selected pressed, isn't in the file and falls back to selected normal, not to plain
    // pressed.
    EXPECT_EQ(base->getState(6).coord, Rect(5, 6, 7, 8));
    EXPECT_EQ(base->getFontSize(), 12);
    // The font name is unknown, so the font is null, but size and alignment are kept.
    EXPECT_EQ(base->getFontAlign(), 6);
    EXPECT_EQ(base->getFont(), nullptr);

    const Skin* child = root.getSkin("child");
    ASSERT_NE(child, nullptr);
    // The child starts with the base's states and font settings, then changes its own.
    EXPECT_EQ(child->getState(4).coord, Rect(5, 6, 7, 8));
    // The state has both colour and forecolour, and forecolour is the one that stays.
    EXPECT_EQ((unsigned)child->getState(3).foreColour, 0xFF0000FFu);
    EXPECT_EQ(child->getFontSize(), 12);

    const Skin* hl = root.getSkin("hl");
    // A base state alone makes four slots; the selected half isn't added.
    EXPECT_EQ(hl->getStateCount(), 4);
    EXPECT_EQ(hl->getState(0).coord, Rect()); // state 0 was the default first
    EXPECT_EQ(hl->getState(1).coord, Rect(9, 9, 9, 9));
    EXPECT_EQ(root.getSkin("empty")->getStateCount(), 1);
    // -1 is 0xFFFFFFFF, opaque white.
    EXPECT_EQ(root.getSkin("empty")->getState(0).foreColour, -1);
}

// The three placeholders each put a number in an x coordinate of a skin, an icon and a template
// part, so the tests can tell from which load a definition comes. The second icon has no name on
// purpose.
const char* const definitions = R"(<gui>
  <skin name="default"><state coord="0 0 4 4"/></skin>
  <skin name="panel"><state coord="%d 0 4 4"/></skin>
  <iconlist name="icons"><icon name="a" rect="%d 0 8 8"/><icon rect="1 1 1 1"/><icon name="b"/></iconlist>
  <template name="box" rect="0 0 60 30"><widget name="_part" rect="%d 0 10 10"/></template>
  <widget name="w" template="box" rect="5 5"/>
</gui>)";

std::string definitionsWith(int n) {
    char text[1024];
    // The text is used as a format, so a literal percent sign in it would have to be doubled, and
    // the arguments must match the placeholders.
    snprintf(text, sizeof(text), definitions, n, n, n);
    return text;
}

TEST(GuiFile, SecondLoadRedefinesOrSkipsByFlags) {
    Root root(300, 200);
    EXPECT_EQ(load(root, definitionsWith(1)), "Loading gui\n");
    Skin* panel = root.getSkin("panel");
    gui::IconList* icons = root.getIconList("icons");
    Widget* box = root.getTemplate("box");
    ASSERT_TRUE(panel && icons && box);
    // The nameless icon takes a place in the list like the others.
    EXPECT_EQ(icons->getIconCount(), 3);
    Widget* w = root.getNamedWidget("w");
    ASSERT_NE(w, nullptr);
    // Position and size aren't merged with the template's: "5 5" leaves 42 by 20, not 60 by 30.
    EXPECT_EQ(w->getRect(), Rect(5, 5, 42, 20)); // a rect given replaces the template's size
    ASSERT_NE(w->findTemplateWidget("_part"), nullptr);
    // The mark is on the parts inside a template and not on the template itself.
    EXPECT_FALSE(box->isTemplateChild());
    EXPECT_TRUE(box->getTemplateWidget(0u)->isTemplateChild());

    // Without the replace flag every known definition stays; widgets are made again
    EXPECT_EQ(load(root, definitionsWith(2), 15), "Loading gui\n");
    EXPECT_EQ(root.getSkin("panel"), panel);
    // The second document had 2 here, so 1 means the first definition was left alone.
    EXPECT_EQ(panel->getState(0).coord.x, 1);
    EXPECT_EQ(icons->getIconRect(0).x, 1);
    EXPECT_EQ(root.getTemplate("box"), box);
    EXPECT_EQ(root.getRootWidget()->getWidgetCount(), 2);

    // With it skins change in place, icons by name, and templates are replaced
    EXPECT_EQ(load(root, definitionsWith(3)),
              "Loading gui\nReplacing skin default\nReplacing skin panel\nReplacing template box\n");
    // The same object is changed, so pointers to the skin held elsewhere stay good. The icon list
    // behaves the same way, though without a message.
    EXPECT_EQ(root.getSkin("panel"), panel);
    EXPECT_EQ(panel->getState(0).coord.x, 3);
    EXPECT_EQ(root.getIconList("icons"), icons);
    EXPECT_EQ(icons->getIconRect(0).x, 3);
    EXPECT_EQ(icons->getIconCount(), 4); // the nameless icon is appended again
    // A template, unlike a skin, becomes a new object. The old pointer is compared here but no
    // longer followed.
    EXPECT_NE(root.getTemplate("box"), box);
    EXPECT_EQ(root.getTemplate("box")->getTemplateWidget(0u)->getRect().x, 3);
    EXPECT_EQ(root.getRootWidget()->getWidgetCount(), 3);
}

TEST(GuiFile, DesignSizeFitsTheParent) {
    // The root is 400 by 300 and the design 200 by 100, so there are 200 extra pixels each way for
    // the anchors to share out.
    Root root(400, 300);
    const char* text = R"(<gui width="200" height="100">
      <skin name="default"/>
      <widget name="left" rect="10 10 50 20"/>
      <widget name="right" rect="140 70 50 20" anchor="rb"/>
      <widget name="wide" rect="10 40 180 20" anchor="lrt"/>
      <widget name="half" rect="100 0 100 50" relative="1"/>
    </gui>)";
    Widget* first = nullptr;
    load(root, text, 31, nullptr, &first);
    EXPECT_EQ(first, root.getNamedWidget("left"));
    struct Case {
        const char* name;
        Rect rect;
    };
    // "right" moves by the extra 200 both ways: 140 to 340 and 70 to 270. "wide" is held on both
    // sides, so its width grows from 180 to 380. "half" keeps its fractions, half the width and
    // half the height, giving 200 by 150.
    const Case cases[] = {
        {"left", Rect(10, 10, 50, 20)},
        {"right", Rect(340, 270, 50, 20)},
        {"wide", Rect(10, 40, 380, 20)},
        {"half", Rect(200, 0, 200, 150)},
    };
    for (const Case& c : cases) {
        Widget* w = root.getNamedWidget(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->getRect(), c.rect) << c.name;
        // The widgets end up directly under the root, with no frame of the design size between.
        EXPECT_EQ(w->getParent(), root.getRootWidget()) << c.name;
    }
    EXPECT_EQ(root.getRootWidget()->getWidgetCount(), 4);

    // The same file under a parent of the design size stays as written
    Widget* holder = new Widget(200, 100);
    root.getRootWidget()->add(holder);
    load(root, text, 1, holder);
    // Parent and design are the same size, so there is nothing to share out and the anchored
    // widget keeps its written rect.
    EXPECT_EQ(holder->getWidgetCount(), 4);
    EXPECT_EQ(holder->getWidget(1)->getRect(), Rect(140, 70, 50, 20));

    // A design size that is no size, or beyond 2^20, is taken as the parent's;
    // a rect beyond that range, or of a negative size, is refused for the default
    const char* sizes[] = {"width='0' height='-5'", "width='1048577' height='99999999999'", "width='x'"};
    // The second width is one more than 2^20, and the third isn't a number.
    for (const char* size : sizes) {
        Widget* frame = new Widget(200, 100);
        root.getRootWidget()->add(frame);
        load(root,
             std::string("<gui ") + size +
                 "><widget name='r' rect='10 10 50 20' anchor='rb'/><widget rect='-9999999 0 9999999 -3'/></gui>",
             1, frame);
        ASSERT_EQ(frame->getWidgetCount(), 2) << size;
        // The widget is anchored right and bottom, so a design size other than the parent's 200 by
        // 100 would have moved it.
        EXPECT_EQ(frame->getWidget(0)->getRect(), Rect(10, 10, 50, 20)) << size;
        // One bad part refuses the whole rect, not just that number.
        EXPECT_EQ(frame->getWidget(1)->getRect(), Rect(0, 0, 42, 20)) << size;
        // Taken out of the root first, so the tree isn't left with a pointer to a deleted widget.
        frame->removeFromParent();
        delete frame;
    }

    // Only definitions: nothing to return
    Widget* none = root.getRootWidget();
    // The pointer starts out non-null, so finding null afterwards proves that parse() returned it.
    load(root, "<gui><skin name='x'/></gui>", 31, nullptr, &none);
    EXPECT_EQ(none, nullptr);
}

TEST(GuiFile, FilesByPathAndSingleWidgetFiles) {
    TempDir dir;
    // The directory object is declared first and outlives the loads that read from it.
    const std::string path =
        dir.write("one.xml", "<gui><skin name='default'/><widget name='a' rect='1 2 3 4'/><widget name='b'/></gui>");
    Root root(100, 100);
    testing::internal::CaptureStdout();
    // Of the two widgets in the file the first is returned.
    Widget* a = root.load(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading gui " + path + "\n");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getRect(), Rect(1, 2, 3, 4));

    // This one has no parent and isn't found by name in the root, where "a" is still the widget
    // from the first load. The caller owns it and must delete it.
    Widget* single = root.loadWidgetFile(path.c_str());
    ASSERT_NE(single, nullptr);
    EXPECT_STREQ(single->getName(), "a");
    EXPECT_EQ(single->getParent(), nullptr);
    EXPECT_EQ(root.getNamedWidget("a"), a);
    delete single;

    testing::internal::CaptureStdout();
    // A missing file gives null from both loaders. What is printed on the way isn't compared, just
    // kept off the test output.
    EXPECT_EQ(root.load((dir.path() + "/missing.xml").c_str()), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(root.loadWidgetFile((dir.path() + "/missing.xml").c_str()), nullptr);
}

// Widgets are built at every level of nesting the XML reader gives (4095
// levels below the root element), on the main thread's stack; the deepest
// widget is reached, drawn through and torn down.
TEST(GuiFile, NestingAsDeepAsTheXMLReaderGoesIsBuiltWhole) {
    TempDir dir;
    // The root element is level 1 and the top widget level 2
    const int levels = 4094;
    std::string text = "<gui><skin name='default'/>";
    // The tags with a rect take levels 2 to 4095, and the deepest widget sits inside the last of
    // them.
    for (int i = 0; i < levels; ++i) text += "<widget rect='0 0 10 10'>";
    text += "<widget name='deepest'/>";
    for (int i = 0; i < levels; ++i) text += "</widget>";
    // A sibling after the deep part shows that reading came back up to the right level.
    text += "<widget name='after' rect='50 50 10 10'/></gui>";
    const std::string path = dir.write("deep.xml", text);
    Root root(100, 100);
    testing::internal::CaptureStdout();
    Widget* top = root.load(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Loading gui " + path + "\n");
    ASSERT_NE(top, nullptr);
    int depth = 0;
    // Counts the widgets that have a child, which leaves out the deepest: 4094 and not 4095.
    for (Widget* w = top; w->getWidgetCount(); w = w->getWidget(0)) ++depth;
    EXPECT_EQ(depth, levels);
    Widget* deepest = root.getNamedWidget("deepest");
    ASSERT_NE(deepest, nullptr);
    // The ancestors are all at the origin, so the offsets add up to 0, and the size is the default
    // because no rect was given.
    EXPECT_EQ(deepest->getAbsoluteRect(), Rect(0, 0, 42, 20));
    EXPECT_EQ(root.getRootWidget()->getWidgetAt(Point(5, 5)), deepest) << "hit-testing walks every level";
    EXPECT_NE(root.getNamedWidget("after"), nullptr);
}

// A broken start tag of the root makes its first definition the root, and
// the rest of the file is not read: the intro and win panels of the game
// were lost that way without a word of which file. The parse's damage report
// names the file.
TEST(GuiFile, ABrokenRootStartTagNamesTheFile) {
    TempDir dir;
    const std::string path = dir.write("gui.xml", "<?xml version=\"1.0\"?>\n|gui width='100' height='100'>\n"
                                                  "  <!-- panels -->\n  <skin name='default'/>\n"
                                                  "  <widget name='intro'/>\n</gui>\n");
    Root root(100, 100);
    testing::internal::CaptureStdout();
    root.load(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    // Each message is searched for within the output, so other lines around them don't matter.
    for (const std::string& line : {"Warning: Comment outside root element in " + path + "\n",
                                    "XML Parse Error: " + path + " read only up to line 4\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
    EXPECT_EQ(root.getNamedWidget("intro"), nullptr);

    testing::internal::CaptureStdout();
    // The single widget loader finds nothing in the skin that became the root, and it must name
    // the file as well.
    EXPECT_EQ(root.loadWidgetFile(path.c_str()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("XML Parse Error: " + path + " read only up to line 4\n"),
              std::string::npos);
}

// The root element's name is not looked at: a whole file with a root of any
// name is read as one named "gui", without a word.
TEST(GuiFile, AnyRootNameIsRead) {
    TempDir dir;
    // "skin" is also the name of a definition, so it checks that the root isn't taken for one.
    for (const char* rootName : {"gui", "interface", "skin"}) {
        SCOPED_TRACE(rootName);
        const std::string name = rootName;
        const std::string path = dir.write(name + ".xml", "<" + name +
                                                              " width='100' height='100'>\n"
                                                              "  <skin name='default'/>\n  <widget name='intro'/>\n</" +
                                                              name + ">\n");
        // A new root each time; in a shared one the second load would print that it replaces the
        // skin.
        Root root(100, 100);
        const std::string out = captureOutput([&] { root.load(path.c_str()); });
        EXPECT_EQ(out, "Loading gui " + path + "\n");
        EXPECT_NE(root.getNamedWidget("intro"), nullptr);
        EXPECT_NE(root.getSkin("default"), nullptr);
        Widget* widget = nullptr;
        // Unlike load(), this prints no "Loading" line, and the widget belongs to the caller,
        // hence the delete.
        EXPECT_EQ(captureOutput([&] { widget = root.loadWidgetFile(path.c_str()); }), "");
        EXPECT_NE(widget, nullptr);
        delete widget;
    }
}

} // namespace
