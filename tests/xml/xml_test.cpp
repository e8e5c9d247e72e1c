#include "output.h"
#include "xml/xml.h"

#include "hashmapaccess.h"
#include "tempdir.h"
#include "xml_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using base::XML;
using base::XMLElement;

namespace {

struct Parsed {
    std::string output;
    std::string tree;
    int errorLine; // -1 when the text was read whole
};

Parsed parse(const char* text) {
    OutputCapture capture;
    XML doc(text);
    EXPECT_EQ(doc.isComplete(), doc.getErrorLine() < 0);
    return {capture.text(), compact(doc), doc.getErrorLine()};
}

std::string write(const XML& doc) {
    char* text = doc.toString();
    std::string s = text;
    delete[] text;
    return s;
}

} // namespace

TEST(XmlParse, ErrorsPrintTheirMessageAndKeepThePartialTree) {
    struct Case {
        const char* text;
        const char* output;
        const char* tree;
    } cases[] = {
        {"<a><b></c>", "XML: Invalid closing tag 'c'. Expected b\n", "a(b)"},
        {"<a x=\"abc>", "XML Parse Error: No end quote on line 0 [\"abc>]\n", "a"},
        {"\n\n<a x='abc", "XML Parse Error: No end quote on line 2 ['abc]\n", "a"},
        {"<?xml version=\"1.0\"", "XML Parse Error: Extected '>' on line 0 [?xml version=\"1.0\"]\n", "?"},
        {"<!DOCTYPE a", "XML Parse Error: Extected '>' on line 0 [!DOCTYPE a]\n", "?"},
        {"<a>\n<!-- open", "XML Parse Error: Extected '-->' on line 1 [!-- open]\n", "a"},
        {"<a x>", "XML Parse Error: Expected '=' on line 0 [>]\n", "a"},
        {"<a x=1>", "XML Parse Error: Expected \" on line 0 [1>]\n", "a"},
        {"<a/ >", "XML Parse Error: Expected > on line 0 [/ >]\n", "a"},
        {"<a", "XML Parse Error: Expected '>' on line 0 []\n", "a"},
        {"<a></a", "XML Parse Error: Extected '>' on line 0 [/a]\n", "a"},
        {"<a><b y='1'/>\n<c z=\"2", "XML Parse Error: No end quote on line 1 [\"2]\n", "a(b[y=1],c)"},
        // The context shows at most 32 characters.
        {"<a x='0123456789012345678901234567890123456789",
         "XML Parse Error: No end quote on line 0 ['0123456789012345678901234567890]\n", "a"},
        // Closing tags with nothing open are refused, not read from an empty stack.
        {"</a>", "XML: Invalid closing tag 'a'. Expected \n", "?"},
        {"<a/></a>", "XML Parse Error: Content after root element on line 0 [</a>]\n", "a"},
        // Markup that is not read ends the parse, and says so: the rest of
        // the document is lost, as after a damaged comment opening.
        {"<a><b/><![CDATA[x]]><c/></a>", "XML Parse Error: Unsupported markup on line 0 [<![CDATA[x]]><c/></a>]\n",
         "a(b)"},
        {"<a>\n<b/><!-\x01- note --><c/></a>",
         "XML Parse Error: Unsupported markup on line 1 [<!-\x01- note --><c/></a>]\n", "a(b)"},
        // A text that ends inside its elements was cut short.
        {"<a><b x='1'>text", "XML Parse Error: Expected '</b>' on line 0 []\n", "a(b[x=1])"},
        {"<a>\n  <b/>\n", "XML Parse Error: Expected '</a>' on line 2 []\n", "a(b)"},
        // No element at all: a damaged first tag, or no markup.
        {"<!-- c -->\nYa>\n<!-- d -->",
         "Warning: Comment outside root element\nWarning: Comment outside root element\n"
         "XML Parse Error: No root element on line 2 []\n",
         "?"},
        {"plain text", "XML Parse Error: No root element on line 0 []\n", "?"},
        // Nothing after the root element is read, and anything there but
        // blanks and comments is a part of the file that is lost: a second
        // element, a stray closing tag that closed the root early, text, or
        // the children of a root whose start tag is damaged.
        {"<a/><b x='1'/>", "XML Parse Error: Content after root element on line 0 [<b x='1'/>]\n", "a"},
        {"<a y='2'/>\n<b x='1'><c/></b>", "XML Parse Error: Content after root element on line 1 [<b x='1'><c/></b>]\n",
         "a[y=2]"},
        {"<a><b/></a>\n<!-- c -->\n<c/>\n</a>\n",
         "XML Parse Error: Content after root element on line 2 [<c/>\n</a>\n]\n", "a(b)"},
        {"<a></a> x", "XML Parse Error: Content after root element on line 0 [x]\n", "a"},
        {"<a></a><!-- open", "XML Parse Error: Content after root element on line 0 [<!-- open]\n", "a"},
        {"|bank>\n  <!-- one -->\n  <s n='1'><g/></s>\n  <!-- two -->\n  <s n='2'/>\n</bank>\n",
         "Warning: Comment outside root element\n"
         "XML Parse Error: Content after root element on line 4 [<s n='2'/>\n</bank>\n]\n",
         "s[n=1](g)"},
        {" \n", "XML Parse Error: No root element on line 1 []\n", "?"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_EQ(p.output, c.output) << c.text;
        EXPECT_EQ(p.tree, c.tree) << c.text;
        EXPECT_GE(p.errorLine, 0) << c.text;
    }
    // A comment outside the root is dropped with a warning; the document is whole.
    Parsed p = parse("<!-- c --><a/>");
    EXPECT_EQ(p.output, "Warning: Comment outside root element\n");
    EXPECT_EQ(p.tree, "a");
    EXPECT_EQ(p.errorLine, -1);
}

// Copying and freeing a tree recurse over its depth, so nesting is bounded:
// a document as deep as the bound reads whole, a deeper one stops there with
// a message, and both can be copied and freed.
TEST(XmlParse, NestingIsBounded) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<a>";
        for (int i = 0; i < depth; ++i) text += "</a>";
        return text;
    };
    auto depthOf = [](const XMLElement& e) {
        int depth = 1;
        for (const XMLElement* p = &e; p->size() > 0; p = &(*p)[0]) ++depth;
        return depth;
    };
    for (int depth : {4096, 200000}) {
        OutputCapture capture;
        XML doc(nested(depth).c_str());
        const std::string output = capture.text();
        XML copy = doc;
        EXPECT_EQ(depthOf(copy), 4096) << depth;
        if (depth == 4096)
            EXPECT_EQ(output, "");
        else
            EXPECT_EQ(output,
                      "XML Parse Error: Elements nested too deeply on line 0 [" + nested(20).substr(1, 32) + "]\n");
    }
}

TEST(XmlParse, ReadsElementsAttributesTextsAndComments) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        {"<a x='1' y=\"2\"/>", "a[x=1,y=2]"},
        {"<a>  hello \n</a>", "a(\"hello\")"},
        // Only the first run of text is kept.
        {"<a>hi<b/>there</a>", "a(\"hi\",b)"},
        {"<a><!-- c  --></a>", "a(<!-- c  -->)"},
        {"<a x='he said \"hi\"' y=\"it's\"/>", "a[x=he said \"hi\",y=it's]"},
        {"<a\n  x = '1'\n  x='2'/>", "a[x=2]"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"a.dtd\">\n<a/>", "a"},
        // An internal subset holds '>' of its own.
        {"<!DOCTYPE a [\n<!ELEMENT a (b)*>\n<!ATTLIST a x CDATA \"]>\">\n<!-- ]> -->\n]>\n<a><b/></a>", "a(b)"},
        // Blanks and comments after the root element are what files end with.
        {"<a/>\n", "a"},
        {"<a><b/></a>\n<!-- end -->\r\n\t<!-- more -->\n", "a(b)"},
        {"<m:a xml:lang='en' d-1.e_f='x'/>", "m:a[d-1.e_f=x,xml:lang=en]"},
        // Standard entities and character references are decoded; unknown ones stay.
        {"<a x='&lt;&amp;&gt;&quot;&apos;'>&#65;&#x42;&#xe9; &unknown; a&b</a>",
         "a[x=<&>\"'](\"AB\xc3\xa9 &unknown; a&b\")"},
        {"", "?"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_EQ(p.tree, c.tree) << c.text;
        EXPECT_EQ(p.output, "") << c.text;
        EXPECT_EQ(p.errorLine, -1) << c.text;
    }
}

TEST(XmlWrite, LaysOutElementsTextsAndComments) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"<a y=\"2\" x='1'/>", "<a x=\"1\" y=\"2\"/>\n"},
        {"<a>  hello \n</a>", "<a>hello</a>\n"},
        {"<a>hi<b/>there</a>", "<a>\n\thi\n\t<b/>\n</a>\n"},
        {"<a><b><c>t</c></b><!--n--></a>", "<a>\n\t<b>\n\t\t<c>t</c>\n\t</b>\n\t<!--n-->\n</a>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(write(XML(c.text)), std::string("<?xml version=\"1.0\"?>\n") + c.written);
    EXPECT_EQ(write(XML()), "<?xml version=\"1.0\"?>\n");
}

// The writer gives attributes in the order of their table, so a parsed
// element must hold them as setting them one by one would: through every
// growth of the table, for names that collide, with a name given twice, and
// for a run of tags whose names match the one before except in one place.
TEST(XmlWrite, ParsedAttributesKeepTheOrderOfSettingThemOneByOne) {
    const std::vector<std::vector<std::string>> tags = {
        {"x"},
        {"x", "y", "z", "nx", "ny", "nz"},
        {"x", "y", "z", "nx", "ny", "nz", "u", "v"},
        {"x", "y", "z", "nx", "ny", "nz", "u", "v"},
        {"u", "m", "z", "gd", "pa", "mn", "t", "y"}, // the lengths above, other slots
        {"x", "y", "z", "nx", "ny", "nz", "u", "w"},
        {"x", "y", "z", "nx", "ny", "nz", "u", "vv"},
        {"a", "b", "c", "d", "e", "f", "g", "b", "h"},
        {"id", "part2_code", "scope", "type", "name", "common_name", "inverted_name", "part1_code"},
    };
    std::vector<std::vector<std::string>> all = tags;
    // Every count up to past the pending limit, with names of every length
    // and with names that differ only far into them.
    for (int n = 1; n <= 45; ++n) {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i)
            names.push_back(i % 3 == 0 ? std::string(1, char('a' + i % 26)) + std::to_string(i)
                                       : "attribute_with_a_long_name_" + std::to_string(i * 7 % n));
        all.push_back(names);
    }
    std::string text = "<root>";
    XML expected(XMLElement("root"));
    for (const auto& names : all) {
        text += "<e";
        XMLElement& e = expected.add("e");
        int value = 0;
        for (const std::string& name : names) {
            text += " " + name + "=\"" + std::to_string(++value) + "\"";
            e.setAttribute(name.c_str(), value);
        }
        text += "/>";
    }
    text += "</root>";
    const XML parsed(text.c_str());
    ASSERT_TRUE(parsed.isComplete());
    EXPECT_EQ(write(parsed), write(expected));
}

TEST(XmlWrite, RoundTripKeepsValuesThatNeedEscaping) {
    XML doc(XMLElement("scene"));
    XMLElement& node = doc.add("node");
    node.setAttribute("quote", "say \"hi\" & <bye> 'now'");
    node.setAttribute("amp", "&amp; stays as written");
    node.addText("a < b && c > d");
    doc.add("empty").setAttribute("v", "");
    XMLElement& comment = doc.add(XMLElement(XML::COMMENT));
    comment.setText(" keep  spaces ");
    // Long names and deep nesting must not outgrow the output.
    std::string longName(5000, 'n');
    XMLElement* deep = &doc.add(longName.c_str());
    for (int i = 0; i < 300; ++i) deep = &deep->add("d");
    deep->setAttribute(longName.c_str(), longName.c_str());
    for (int i = 0; i < 200; ++i) deep->setAttribute(("k" + std::to_string(i)).c_str(), i);

    std::string text = write(doc);
    Parsed back = parse(text.c_str());
    EXPECT_EQ(back.output, "");
    EXPECT_EQ(back.tree, compact(doc));
}

TEST(XmlWrite, SaveAndLoadThroughFiles) {
    TempDir dir;
    XML doc("<model name='tree &amp; rock'><mesh count='3'>v &lt; 1</mesh></model>");
    ASSERT_TRUE(doc.save((dir / "m.xml").c_str()));
    XML loaded = XML::load((dir / "m.xml").c_str());
    EXPECT_EQ(compact(loaded), "model[name=tree & rock](mesh[count=3](\"v < 1\"))");

    EXPECT_EQ(compact(XML::load((dir / "missing.xml").c_str())), "?");
    EXPECT_EQ(compact(XML::load(dir.path().c_str())), "?"); // a folder reads as nothing
    EXPECT_FALSE(doc.save((dir / "no/such/folder.xml").c_str()));
    EXPECT_FALSE(doc.save("/dev/full")); // opens, but the bytes never land

    // A file cut short is read as far as it goes, and the message names it.
    const std::string cut = dir.write("cut.xml", "<model>\n<mesh count='3'/>\n<mesh");
    OutputCapture capture;
    XML partial = XML::load(cut.c_str());
    EXPECT_EQ(compact(partial), "model(mesh[count=3],mesh)");
    EXPECT_FALSE(partial.isComplete());
    EXPECT_EQ(partial.getErrorLine(), 2);
    EXPECT_EQ(capture.text(),
              "XML Parse Error: Expected '>' on line 2 []\nXML Parse Error: " + cut + " read only up to line 2\n");
}

// The parser cannot name the file a text came from: reading a file names it
// whenever the parse found anything wrong, a comment outside the root
// included (in a data file it is mostly one of the comments of a root whose
// start tag was damaged). A whole file with a root of another name than its
// reader's is no damage.
TEST(XmlFile, DamageNamesTheFile) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        const char* damage; // what reading the file prints after the parser's own lines, "" for nothing
        const char* root;   // the root the document ends with
    } cases[] = {
        {"whole.xml", "<?xml version=\"1.0\"?>\n<bank>\n  <!-- a -->\n  <s/>\n</bank>\n<!-- end -->\n", "", "bank"},
        {"comment.xml", "<!-- before -->\n<bank><s/></bank>\n", "Warning: Comment outside root element in $\n", "bank"},
        {"renamed.xml", "|bank>\n  <!-- a -->\n  <s x='1'/>\n  <s x='2'/>\n</bank>\n",
         "Warning: Comment outside root element in $\nXML Parse Error: $ read only up to line 3\n", "s"},
        {"stray.xml", "<bank>\n  <s x='1'/>\n</bank>\n  <s x='2'/>\n</bank>\n",
         "XML Parse Error: $ read only up to line 3\n", "bank"},
        {"other.xml", "<sounds>\n  <s x='1'/>\n</sounds>\n", "", "sounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.text);
        auto named = [&](std::string text) {
            for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, path);
            return text;
        };
        OutputCapture capture;
        const XML doc = XML::load(path.c_str());
        const std::string output = capture.text();
        // The parser's own lines come first; the ones that name the file end the output
        const std::string damage = named(c.damage);
        ASSERT_GE(output.size(), damage.size()) << output;
        EXPECT_EQ(output.substr(output.size() - damage.size()), damage) << output;
        if (!*c.damage) { EXPECT_EQ(output, ""); }
        EXPECT_EQ(doc.getName(), std::string(c.root));

        // A reader of text it took from a file names the file the same way
        const XML parsed(c.text);
        OutputCapture again;
        EXPECT_EQ(parsed.reportDamage(path.c_str()), !*c.damage);
        EXPECT_EQ(again.text(), damage);
    }
}

TEST(XmlElement, TypedAttributesAndSetters) {
    XML doc("<a h='#10' x='0x10' o='010' d='10' f='2.5' neg='-3' bad='abc'/>");
    struct IntCase {
        const char* name;
        int value;
    } ints[] = {{"h", 16}, {"x", 16}, {"o", 8}, {"d", 10}, {"neg", -3}, {"bad", 0}, {"missing", 5}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(doc.attribute(c.name, 5), c.value) << c.name;
        EXPECT_EQ(doc.attribute(c.name, 5u), unsigned(c.value)) << c.name;
    }
    EXPECT_FLOAT_EQ(doc.attribute("f", 1.f), 2.5f);
    EXPECT_DOUBLE_EQ(doc.attribute("missing", 1.5), 1.5);
    EXPECT_STREQ(doc.attribute("d", "def"), "10");
    EXPECT_STREQ(doc.attribute("missing", "def"), "def");
    EXPECT_TRUE(doc.hasAttribute("bad"));
    EXPECT_FALSE(doc.hasAttribute("missing"));

    XMLElement e("e");
    struct SetCase {
        int value;
        bool hex;
        int width;
        const char* text;
    } sets[] = {{255, true, 6, "#0000ff"}, {255, false, 3, "255"}, {7, false, 3, "007"}, {-5, false, 0, "-5"}};
    for (const SetCase& c : sets) {
        e.setAttribute("v", c.value, c.hex, c.width);
        EXPECT_STREQ(e.attribute("v", ""), c.text);
    }
    e.setAttribute("v", 42, false, 300); // wider than any fixed field
    EXPECT_EQ(strlen(e.attribute("v", "")), 300u);
    EXPECT_EQ(e.attribute("v", 0), 042); // leading zeros read as octal
    e.setAttribute("g", 0.25);
    EXPECT_STREQ(e.attribute("g", ""), "0.25");
    e.setAttribute("g", 1e20f);
    EXPECT_STREQ(e.attribute("g", ""), "1e+20");
}

TEST(XmlElement, LookupsAndInvalidElement) {
    XML doc("<a><b n='0'/><c/><b n='1'>text</b></a>");
    EXPECT_STREQ(doc.child("b", 1).attribute("n", ""), "1");
    EXPECT_STREQ(doc.child("b", 1).getText(), "text");
    const XMLElement& none = doc.child("b", 2);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(&none, &doc.child("zzz"));
    EXPECT_TRUE(none != "b");
    EXPECT_EQ(none.getName(), nullptr);
    EXPECT_EQ(doc.getText(), nullptr);
    EXPECT_THROW(doc[3], std::out_of_range);

    // getName is for elements only; == compares the node's own text.
    const XMLElement& text = doc.child("b", 1)[0];
    EXPECT_EQ(text.getName(), nullptr);
    EXPECT_TRUE(text == "text");

    XMLElement& b = doc.child("b");
    b.setText("replaced");
    EXPECT_EQ(compact(b), "b[n=0](\"replaced\")");
    b.setText(b.getText()); // its own text, which setText removes first
    EXPECT_STREQ(b.getText(), "replaced");
    b.clear();
    EXPECT_EQ(b.size(), 0u);
}

TEST(XmlElement, CopiesShareTextsButNotChanges) {
    XML a("<a x='1'><b y='2'/></a>");
    XML b = a;
    b.child("b").setAttribute("y", "3");
    b.setAttribute("x", "9");
    EXPECT_EQ(compact(a), "a[x=1](b[y=2])");
    EXPECT_EQ(compact(b), "a[x=9](b[y=3])");

    base::XMLString s("abc");
    {
        base::XMLString t = s;
        EXPECT_EQ(t.str(), s.str());
        EXPECT_EQ(s.getReferenceCount(), 2);
        t.append("def"); // a new text of its own; s keeps the old one
        EXPECT_STREQ(t.str(), "abcdef");
        EXPECT_EQ(t.getReferenceCount(), 1);
    }
    EXPECT_STREQ(s.str(), "abc");
    EXPECT_EQ(s.getReferenceCount(), 1);
    base::XMLString& same = s;
    s = same; // self-assignment keeps the text
    EXPECT_STREQ(s.str(), "abc");
    s = s.str(); // assigning its own text
    EXPECT_STREQ(s.str(), "abc");
    EXPECT_EQ(base::XMLString(nullptr).str(), nullptr);
    EXPECT_EQ(base::XMLString("0x1F").toInt(), 31);
    EXPECT_EQ(base::XMLString("#ff").toUnsigned(), 255u);
}

// A parsed tree gives back what it holds of its text in one step when it goes,
// unless a part of it changed: whatever was taken out of it, or put into it,
// must stay valid, and the text must go with its last holder.
TEST(XmlElement, PartsTakenFromAParsedTreeOutliveIt) {
    const char* text = "<a><b x='1'><c y='2'>t<!--n--></c></b><d/></a>";
    struct Case {
        const char* name;
        void (*change)(XML& doc, XMLElement& out);
        const char* out; // what was taken out, once the document is gone
    };
    const Case cases[] = {
        {"unchanged", [](XML&, XMLElement&) {}, ""},
        {"element moved out", [](XML& doc, XMLElement& out) { out = std::move(doc[0]); },
         "b[x=1](c[y=2](\"t\",<!--n-->))"},
        {"element moved into a new one",
         [](XML& doc, XMLElement& out) {
             XMLElement taken(std::move(doc[0][0]));
             out = taken;
         },
         "c[y=2](\"t\",<!--n-->)"},
        {"element assigned over", [](XML& doc, XMLElement&) { doc[0] = XMLElement("z"); }, ""},
        {"element copied out", [](XML& doc, XMLElement& out) { out = doc[0][0]; }, "c[y=2](\"t\",<!--n-->)"},
        {"attribute set", [](XML& doc, XMLElement&) { doc[0][0].setAttribute("y", "3"); }, ""},
        {"child added", [](XML& doc, XMLElement&) { doc[1].add("e"); }, ""},
        {"children cleared", [](XML& doc, XMLElement&) { doc[0].clear(); }, ""},
        {"text replaced", [](XML& doc, XMLElement&) { doc[0][0][0].setText("u"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::XMLString kept;
        XMLElement out(XML::TAG);
        {
            XML doc(text);
            kept = doc[0].getAttributes().find("x")->value;
            c.change(doc, out);
        }
        EXPECT_STREQ(kept.str(), "1");
        EXPECT_EQ(out.isValid() ? compact(out) : "", c.out);
        out = XMLElement(XML::TAG);
        EXPECT_EQ(kept.getReferenceCount(), 1); // the text's last holder
    }
}

#if BASE_HASHMAP_CHECKS
// A parsed tree is dropped with its arena, not destroyed element by element.
// When the fuzz targets ask for every table to be checked whole at its end,
// the attribute tables of such a tree are checked too, at any depth.
TEST(XmlDeathTest, DroppedTreesHaveTheirTablesChecked) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const char* text = "<a p='0'><b q='1'><c x='1' y='2'/></b></a>";
    base::checkHashMapsAtTheirEnd = true;
    { XML sound(text); }
    base::checkHashMapsAtTheirEnd = false;
    EXPECT_DEATH(
        {
            base::checkHashMapsAtTheirEnd = true;
            XML doc(text);
            auto& table = const_cast<base::XMLAttributes&>(doc[0][0].getAttributes());
            ++base::HashMapTestAccess::count(table);
        },
        "fails its check");
}
#endif
