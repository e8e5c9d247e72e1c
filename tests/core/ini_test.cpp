/*
 * Tests the ini classes at three depths: parsing text, converting and storing single values and
 * entries, and saving to and loading from disk. dump turns a whole IniFile into one string, so a
 * single comparison covers section names, entries, their order and their text. The parser tests
 * run each text through parse, which also gathers the printed warnings. Values read from text are
 * strings until a conversion is asked for, which is why the round trip checks typed results as
 * well.
 */
#include "output.h"
#include "ini.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using base::IniFile;
using base::IniSection;
using base::IniValue;

namespace {

// Sections sorted by name, each as [name] followed by key=value lines
// (lines without key as -text).
std::string dump(const IniFile& ini) {
    std::vector<std::string> sections;
    for (const auto& node : ini.getSections()) {
        std::string s = std::string("[") + node.value->getName() + "]";
        for (const IniSection::Entry& e : *node.value) {
            const char* text = e.value.getString();
            // A null key marks a line without '='. A null text prints as nothing after '=',
            // because a std::string cannot be built from a null pointer.
            s += e.key ? std::string(" ") + e.key + "=" + (text ? text : "") : std::string(" -") + text;
        }
        sections.push_back(s);
    }
    // Sorting makes the expected strings independent of the order in which getSections yields
    // sections; entries within a section keep theirs.
    std::sort(sections.begin(), sections.end());
    std::string all;
    for (const std::string& s : sections) all += s;
    return all;
}

struct Parsed {
    std::string output;
    std::string dump;
};

Parsed parse(const char* text) {
    // Has to exist before parse runs, so that the messages printed on the way are caught.
    OutputCapture capture;
    IniFile ini;
    ini.parse(text);
    return {capture.text(), dump(ini)};
}

} // namespace

TEST(IniParse, Lines) {
    struct Case {
        const char* text;
        const char* dump;
        const char* output;
    } cases[] = {
        {"[  input \t]\nkey = value", "[input] key=value", ""},
        {"[sc]\n  key\t=  a value  ; comment\nother=x#y", "[sc] key=a value other=x", ""},
        {"[sc]\nempty =   \n", "[sc]", ""},
        {"[sc]\n= value\n", "[sc]", "INI Warning: found '=' with no name\n"},
        {"[sc]\nkeyless line  \nx\n", "[sc] -keyless line  ", ""},
        {"[sc]\nk=1\nk=2\n", "[sc] k=1 k=2", ""},
        {"[aa]\n[bb]\nk=1\n[aab]\nk=2", "[aa][aab] k=2[bb] k=1", ""},
        {"[aa]\n[x]\nk=1", "[aa] k=1", "Invalid ini section name\n"},
        {"[aa]\n[]\nk=1", "[aa] k=1", "Invalid ini section name\n"},
        {"[aa]\n[broken\nk=1", "[aa] k=1", "Expected ']' for ini section\n"},
        {"# comment\n; comment\nbefore=section\n[sc]\r\n\r\n  # indented comment\r\nk=v\r\n", "[sc] k=v", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_EQ(p.dump, c.dump) << c.text;
        EXPECT_EQ(p.output, c.output) << c.text;
    }
}

TEST(IniParse, LongNamesAreKeptWhole) {
    // Long enough to overrun a small fixed buffer; a shortened name or key would make the lookups
    // below fail.
    std::string name(200, 's'), key(300, 'k');
    std::string text = "[" + name + "]\n" + key + " = v\n";
    IniFile ini;
    ini.parse(text.c_str());
    ASSERT_TRUE(ini.hasSection(name.c_str()));
    EXPECT_STREQ(ini.getSection(name.c_str()).getName(), name.c_str());
    EXPECT_STREQ(ini.getSection(name.c_str()).get(key.c_str()).getString(), "v");
}

TEST(IniValue, Conversions) {
    struct Case {
        IniValue value;
        const char* text;
        float f;
        bool b;
        int i;
        unsigned u;
    } cases[] = {
        {IniValue("1"), "1", 1, true, 1, 1},
        {IniValue("true"), "true", 0, true, 0, 0},
        {IniValue("yes"), "yes", 0, true, 0, 0},
        {IniValue("True"), "True", 0, false, 0, 0},
        {IniValue("on"), "on", 0, false, 0, 0},
        {IniValue("0"), "0", 0, false, 0, 0},
        {IniValue("-2.5"), "-2.5", -2.5f, false, -2, unsigned(-2)},
        {IniValue(), nullptr, 0, false, 0, 0},
        {IniValue(2.9f), "2.900000", 2.9f, true, 2, 2},
        {IniValue(-1.5f), "-1.500000", -1.5f, true, -1, 4294967295u},
        {IniValue(0.f), "0.000000", 0, false, 0, 0},
        {IniValue(123456.f), "123456.000000", 123456.f, true, 123456, 123456},
        {IniValue(-3.0e38f), nullptr, -3.0e38f, true, INT32_MIN, 0},
        {IniValue(true), "true", 1, true, 1, 1},
        {IniValue(false), "false", 0, false, 0, 0},
        {IniValue(-7), "-7", -7, true, -7, unsigned(-7)},
        {IniValue(7u), "7", 7, true, 7, 7},
        {IniValue(4294967295u), "4294967295", 4294967295.f, true, -1, 4294967295u},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        EXPECT_FLOAT_EQ(c.value.toFloat(), c.f);
        EXPECT_DOUBLE_EQ(c.value.toDouble(), double(c.f));
        EXPECT_EQ(c.value.toBool(), c.b);
        EXPECT_EQ(c.value.toInt(), c.i);
        EXPECT_EQ(c.value.toUnsigned(), c.u);
        // A null text in the table means that the string is not checked here: the empty value has
        // none, and the huge float is tested below.
        if (c.text) { EXPECT_STREQ(c.value.toString(), c.text); }
    }
    // Every float has a text form, however large.
    IniValue big(-3.0e38f);
    EXPECT_EQ(std::stof(big.toString()), -3.0e38f);
    IniValue nan(NAN);
    // NaN counts as true because it is not equal to zero, yet its integer form is defined as 0.
    EXPECT_TRUE(nan.toBool());
    EXPECT_EQ(nan.toInt(), 0);

    char shared[] = "12";
    IniValue reference;
    reference.setReference(shared);
    EXPECT_EQ(reference.getType(), IniValue::REFERENCE);
    EXPECT_EQ(reference.toInt(), 12);
    // Compares addresses, not characters: a reference keeps the caller's pointer, so the buffer
    // must outlive it.
    EXPECT_EQ(reference.toString(), shared);
    // Changing the type lets go of the pointer, so no old text remains to be read.
    reference.setType(IniValue::INT);
    EXPECT_EQ(reference.getString(), nullptr);
}

TEST(IniSection, FirstEntryPerKey) {
    IniSection s("s");
    s.set("k", IniValue(1));
    s.set("other", IniValue(2));
    // set appends even if the key exists, and get returns the first match, so the value stays 1.
    // replace changes that first match or appends a new entry.
    s.set("k", IniValue(3));
    EXPECT_EQ(s.get("k").toInt(), 1);
    s.replace("k", IniValue(4));
    EXPECT_EQ(s.get("k").toInt(), 4);
    EXPECT_EQ(s.size(), 3u);
    s.replace("new", IniValue(5));
    EXPECT_EQ(s.size(), 4u);
    EXPECT_FALSE(s.contains("missing"));
    EXPECT_EQ(s.get("missing").getString(), nullptr);
    s.getOrCreate("made").setInt(9);
    EXPECT_EQ(s.get("made").toInt(), 9);

    // A copy's entries point at the copy's own keys.
    IniSection* copy = new IniSection(s);
    IniSection keep(*copy);
    // With the source section freed, keys still pointing into it would be read from dead memory in
    // the lines below.
    delete copy;
    EXPECT_EQ(keep.get("k").toInt(), 4);
    std::vector<std::string> keys;
    for (const IniSection::Entry& e : keep) keys.push_back(e.key);
    // Insertion order is kept, including the second "k" in third place.
    EXPECT_EQ(keys, (std::vector<std::string>{"k", "other", "k", "new", "made"}));
}

TEST(IniFile, SaveAndLoadRoundTrip) {
    TempDir dir;
    IniFile ini;
    IniSection& input = ini.getOrCreateSection("input");
    input.set("flag", IniValue(true));
    input.set("count", IniValue(-12));
    input.set("mask", IniValue(4000000000u));
    input.set("scale", IniValue(0.125f));
    input.set("name", IniValue("some text"));
    input.set("name", IniValue("second"));
    input.addLine("line without key");
    input.getOrCreate("unset"); // no text: written with an empty value, dropped on reading
    ini.getOrCreateSection("other").set("k", IniValue(7u));
    std::string path = dir / "settings.ini";
    ASSERT_TRUE(ini.save(path.c_str()));
    EXPECT_NE(readFile(path).find("k = 7\n"), std::string::npos);

    IniFile loaded = IniFile::load(path.c_str());
    // Both "name" entries survive in order, and 0.125 is saved without trailing zeros, unlike the
    // six decimals that toString gives a float.
    EXPECT_EQ(dump(loaded), "[input] flag=true count=-12 mask=4000000000 scale=0.125 name=some text name=second "
                            "-line without key[other] k=7");
    const IniSection& back = loaded.getSection("input");
    EXPECT_TRUE(back.get("flag").toBool());
    EXPECT_EQ(back.get("count").toInt(), -12);
    EXPECT_EQ(back.get("mask").toUnsigned(), 4000000000u);
    EXPECT_FLOAT_EQ(back.get("scale").toFloat(), 0.125f);

    EXPECT_FALSE(loaded.hasSection("missing"));
    // A missing section reads as an empty one and a missing file loads as an empty IniFile, so
    // callers need no check before reading.
    EXPECT_EQ(loaded.getSection("missing").size(), 0u);
    EXPECT_EQ(dump(IniFile::load((dir / "missing.ini").c_str())), "");
    EXPECT_FALSE(ini.save((dir / "no/folder.ini").c_str()));
    // On Linux this device opens normally but fails writes for lack of space. With buffered output
    // the error may surface only on flush or close, so save has to check that too.
    EXPECT_FALSE(ini.save("/dev/full")); // the bytes never land

    IniFile moved(std::move(loaded));
    EXPECT_TRUE(moved.hasSection("other"));
    EXPECT_FALSE(loaded.hasSection("other"));
    // An object that was moved from must be able to take new contents.
    loaded = std::move(moved);
    EXPECT_TRUE(loaded.hasSection("other"));
}
