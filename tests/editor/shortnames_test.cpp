// Names shortened at their end, as the outliner's rows show them: the start
// of the name and "...", never half a character, by sums of the characters'
// widths or, where a font's widths do not add up, by measuring the texts.
#include "editor/shortnames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Six pixels a character, counted in characters rather than bytes
int plain(const char* text) {
    int n = 0;
    for (const char* c = text; *c; ++c) n += ((unsigned char)*c & 0xc0) != 0x80;
    return 6 * n;
}

// The same, with "AV" drawn 4 pixels closer (kerning): widths do not add up
int kerned(const char* text) {
    int w = plain(text);
    for (const char* c = text; c[0] && c[1]; ++c)
        if (c[0] == 'A' && c[1] == 'V') w -= 4;
    return w;
}

TEST(ShortNames, RowNamesKeepTheirStartAndEndInDots) {
    struct Case {
        const char* name;
        int width;
        int (*measure)(const char*);
        const char* shown;
    };
    const Case cases[] = {
        {"Scene Node", 60, plain, "Scene Node"},
        {"Scene Node", 59, plain, "Scene ..."},
        {"Level 6 Holder", 23, plain, "..."}, // no character fits beside the dots
        {"Level 6 Holder", 17, plain, ""},    // nor the dots themselves
        {"", 0, plain, ""},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", 35, plain,
         "\xc3\xa4\xc3\xa4..."}, // never half a character
        {"AVAVAVAVAV", 40, kerned, "AVAVAVAVAV"},
        {"AVAVAVAVAV", 32, kerned, "AVA..."}, // measured: by sums only "AV..." would fit
    };
    for (const Case& c : cases) {
        const std::string shown = editor::shortenEnd(c.name, c.width, c.measure);
        EXPECT_EQ(shown, c.shown) << c.name << " in " << c.width;
        EXPECT_LE(c.measure(shown.c_str()), c.width) << c.name;
    }
}

// A long name costs a measure of each different character, not one of every
// start of it: rows are shortened again whenever the window is resized
TEST(ShortNames, ALongRowNameMeasuresEachCharacterOnce) {
    const std::string name = std::string(30, 'a') + std::string(30, 'b') + ".mesh";
    int calls = 0;
    const std::string shown = editor::shortenEnd(name, 120, [&](const char* text) {
        ++calls;
        return plain(text);
    });
    EXPECT_EQ(shown, std::string(17, 'a') + "...");
    // the whole name, "...", and a, b, '.', m, e, s, h once each
    EXPECT_LE(calls, 9);
}

} // namespace
