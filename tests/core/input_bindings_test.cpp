#include "ini.h"
#include "input.h"
#include "tempdir.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::IniFile;
using base::Input;

std::vector<int> packed(const Input& input, int action) {
    std::vector<int> out;
    if (const auto* list = input.getBindings(action))
        for (const Input::Binding& b : *list) out.push_back(b.pack());
    return out;
}

std::vector<std::string> entries(const IniFile& ini) {
    std::vector<std::string> out;
    for (const auto& e : ini.getSection("input"))
        if (e.key) out.push_back(std::string(e.key) + "=" + std::to_string(e.value.toUnsigned()));
    return out;
}

// Bindings written to a settings file on disk and read back into a fresh
// input object keep their action, order, codes and modifier bytes.
TEST(KeyBindings, SurviveASaveAndLoadThroughAFile) {
    Input input;
    const int jump = input.getAction("jump");
    const int fire = input.getAction("fire");
    input.bindKeys(jump, 75, 85);              // Space and Down: two entries under one name
    input.bindMouseButton(fire, 1 | (4 << 8)); // left button with Shift
    input.bindKey(fire, 6 | (2 << 8));         // 'f' with Control
    input.bindJoystickButton(jump, 1, 7);

    IniFile ini;
    input.saveBindings(ini);
    EXPECT_EQ(entries(ini),
              (std::vector<std::string>{"jump=19200", "jump=21760", "jump=67330", "fire=262401", "fire=132608"}));

    TempDir dir;
    ASSERT_TRUE(ini.save((dir / "keys.ini").c_str()));
    IniFile loaded = IniFile::load((dir / "keys.ini").c_str());

    Input other;
    other.loadBindings(loaded);
    EXPECT_EQ(packed(other, other.getAction("jump")), packed(input, jump));
    EXPECT_EQ(packed(other, other.getAction("fire")), packed(input, fire));
}

// The game binds its actions by number only; those must not vanish (or
// crash the save) for want of a name.
TEST(KeyBindings, ActionsBoundOnlyByNumberRoundTrip) {
    Input input;
    input.bindKeys(0, 23, 84);
    input.bindMouseButton(4, 4);
    IniFile ini;
    input.saveBindings(ini);
    EXPECT_EQ(entries(ini), (std::vector<std::string>{"0=5888", "0=21504", "4=1025"}));

    Input other;
    other.loadBindings(ini);
    EXPECT_EQ(packed(other, 0), packed(input, 0));
    EXPECT_EQ(packed(other, 4), packed(input, 4));
}

TEST(KeyBindings, SavingAppendsToAnExistingSectionAndLoadingAppendsToActions) {
    IniFile ini;
    ini.parse("[input]\nmenu = 15104\n"); // key 59 (Escape)
    Input input;
    input.bindKey(input.getAction("menu"), 13);
    input.saveBindings(ini);
    EXPECT_EQ(entries(ini), (std::vector<std::string>{"menu=15104", "menu=3328"}));

    Input other;
    const int menu = other.getAction("menu");
    other.bindKey(menu, 1);
    other.loadBindings(ini);
    EXPECT_EQ(packed(other, menu), (std::vector<int>{1 * 256, 59 * 256, 13 * 256}));
}

// Settings files can be edited by hand, so a loaded binding may name any
// type, key, button, joystick or trigger. None of them may reach past the
// key tables or the trigger list, even with every key and button held.
TEST(KeyBindings, OutOfRangeValuesFromAFileNeverMatch) {
    IniFile ini;
    ini.parse("[input]\n"
              "broken = 51200\n"      // key 200: beyond the key tables
              "broken = 16776960\n"   // key 255 with every modifier bit
              "broken = 641027\n"     // axis trigger 200 of joystick 9: no such trigger
              "broken = 16776962\n"   // button 255 of joystick 255
              "broken = 16777215\n"   // type 255
              "broken = 4294967295\n" // wider than a binding
              "fine = 256\n");        // key A
    Input input;
    input.bindJoystickAxis(input.getAction("trigger"), 0, 0, 0.5f); // one real trigger
    input.loadBindings(ini);
    const int broken = input.getAction("broken"), fine = input.getAction("fine");
    ASSERT_EQ(input.getBindings(broken)->size(), 6u);

    for (int keycode = 0; keycode < 256; ++keycode) input.keyEvent(keycode, true);
    for (int button = 1; button <= 32; ++button) input.mouseButtonEvent(button, true, Point());
    EXPECT_TRUE(input.isActionDown(fine));
    EXPECT_TRUE(input.isActionPressed(fine));
    EXPECT_FALSE(input.isActionDown(broken));
    EXPECT_FALSE(input.isActionPressed(broken));
    for (int keycode = 0; keycode < 256; ++keycode) input.keyEvent(keycode, false);
    EXPECT_TRUE(input.isActionReleased(fine));
    EXPECT_FALSE(input.isActionReleased(broken));
    input.update();
}

TEST(KeyBindings, ADocumentWithoutInputSectionLoadsNothing) {
    IniFile ini;
    ini.parse("[video]\nwidth = 1280\n");
    Input input;
    input.loadBindings(ini);
    EXPECT_EQ(input.getBindings(0), nullptr);
    EXPECT_FALSE(ini.hasSection("input"));
}

} // namespace
