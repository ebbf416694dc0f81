/*
 * Checks how a hot key is written as text and how key codes translate to evdev codes and back. A
 * keyboard layout faked in memory supplies the characters, so the results do not depend on the
 * machine's own layout. The translation tables are walked in full and then compared with a few
 * known pairs.
 */
#include <gtest/gtest.h>

#include <set>

#include "fakes/FakeDesktop.hpp"
#include "hotkey/HotKeyText.hpp"
#include "hotkey/KeyCodes.hpp"

namespace Corvanta {
namespace {

TEST(HotKeyText, NamesKeysByTheLayoutUpperCased) {
    Fakes::FakeKeyboardLayout layout;
    // Upper-casing may lengthen a name: one sharp s becomes the two letters SS.
    layout.keys = {{0, "a"}, {1, "\u00DF"}, {2, "\u00E9"}, {3, "1"}, {4, " "}};
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {0, "A"},
        {1, "SS"},
        {2, "\u00C9"},
        {3, "1"},
        {4, " "},
        {122, "#122"},        // types nothing
        {0x10000, "#65536"},  // beyond 16 bits, whatever the layout says
    };
    // The layout does know this code, so the expected "#65536" shows that the 16-bit limit wins
    // over the layout.
    layout.keys[0x10000] = "x";
    for (const Case& c : cases) {
        EXPECT_EQ(keyName(c.code, layout), c.name) << c.code;
    }
}

TEST(HotKeyText, DescribesModifiersInTheirFixedOrder) {
    Fakes::FakeKeyboardLayout layout;
    struct Case {
        std::uint32_t modifiers;
        const char* text;
    };
    // The bits are 0x0100 command, 0x0200 shift, 0x0800 option and 0x1000 control. 0x1B00 holds
    // all four and is written control, option, shift, command, then the key.
    const Case cases[] = {
        {0x0900, "\u2325\u2318T"},
        {0x1B00, "\u2303\u2325\u21E7\u2318T"},
        {0x0000, "T"},
        {0x0200, "\u21E7T"},
        // Caps Lock (0x0400) and other bits name no key of ours.
        {0x0400 | 0x0100 | 0x0001, "\u2318T"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describeHotKey(17, c.modifiers, layout), c.text) << c.modifiers;
    }
}

TEST(KeyCodes, EveryPositionMapsBothWaysAndNoCodeIsUsedTwice) {
    std::set<std::uint32_t> evdevSeen;
    int mapped = 0;
    for (std::uint32_t code = 0; code < 0x80; ++code) {
        const auto evdev = evdevCode(code);
        if (!evdev) {
            continue;
        }
        ++mapped;
        EXPECT_TRUE(evdevSeen.insert(*evdev).second) << "evdev " << *evdev << " twice";
        EXPECT_EQ(keyCodeForEvdev(*evdev), code) << code;
    }
    // Unmapped codes are skipped above, so an empty table would pass the loop without this floor.
    EXPECT_GT(mapped, 100);
    struct Case {
        std::uint32_t code;
        std::uint32_t evdev;
    };
    // T, A, Q, 1, 0, ISO section, Return, F1, F20, left arrow, keypad 0, JIS Yen.
    const Case known[] = {{17, 20}, {0, 30},   {12, 16},  {18, 2},    {29, 11}, {10, 86},
                          {36, 28}, {122, 59}, {90, 190}, {123, 105}, {82, 82}, {93, 124}};
    // A consistently wrong table would still map both ways, hence the fixed pairs.
    for (const Case& c : known) {
        EXPECT_EQ(evdevCode(c.code), c.evdev) << c.code;
    }
    EXPECT_EQ(evdevCode(0x36), std::nullopt);  // a modifier key, never a hot key's key
    EXPECT_EQ(keyCodeForEvdev(0), std::nullopt);
}

}  // namespace
}  // namespace Corvanta
