#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "fakes/FakeDesktop.hpp"
#include "fakes/FakeHotKeyBackend.hpp"
#include "fakes/ManualScheduler.hpp"
#include "hotkey/HotKey.hpp"
#include "platform/Editing.hpp"
#include "settings/KeyCodes.hpp"

namespace Corvanta {
namespace {

TEST(HotKeyText, NamesKeysByTheLayoutUpperCased) {
    Fakes::FakeKeyboardLayout layout;
    // The layout names physical keys: A, S, D, F and H as evdev numbers them.
    layout.keys = {{30, "a"}, {31, "\u00DF"}, {32, "\u00E9"}, {33, "1"}, {35, " "}};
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
        {122, "#122"},        // F1, which types nothing
        {0x36, "#54"},        // a modifier key: no key a combination can end in
        {0x10000, "#65536"},  // beyond 16 bits, whatever the layout says
    };
    layout.keys[0x10000] = "x";
    for (const Case& c : cases) {
        EXPECT_EQ(HotKey::keyName(c.code, layout), c.name) << c.code;
    }
}

TEST(HotKeyText, DescribesModifiersInTheirFixedOrder) {
    Fakes::FakeKeyboardLayout layout;
    struct Case {
        std::uint32_t modifiers;
        const char* text;
    };
    const Case cases[] = {
        {0x0900, "\u2325\u2318T"},
        {0x1B00, "\u2303\u2325\u21E7\u2318T"},
        {0x0000, "T"},
        {0x0200, "\u21E7T"},
        // Caps Lock (0x0400) and other bits name no key of ours.
        {0x0400 | 0x0100 | 0x0001, "\u2318T"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotKey::describe(17, c.modifiers, layout), c.text) << c.modifiers;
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
    EXPECT_GT(mapped, 100);
    struct Case {
        std::uint32_t code;
        std::uint32_t evdev;
    };
    // T, A, Q, 1, 0, ISO section, Return, F1, F20, left arrow, keypad 0, JIS Yen.
    const Case known[] = {{17, 20}, {0, 30},   {12, 16},  {18, 2},    {29, 11}, {10, 86},
                          {36, 28}, {122, 59}, {90, 190}, {123, 105}, {82, 82}, {93, 124}};
    for (const Case& c : known) {
        EXPECT_EQ(evdevCode(c.code), c.evdev) << c.code;
    }
    EXPECT_EQ(evdevCode(0x36), std::nullopt);  // a modifier key, never a hot key's key
    EXPECT_EQ(keyCodeForEvdev(0), std::nullopt);
}

}  // namespace
}  // namespace Corvanta

namespace Corvanta {
namespace {

using Fakes::FakeHotKeyBackend;

struct HotKeyFixture : ::testing::Test {
    Fakes::ManualScheduler loop;
    FakeHotKeyBackend desktop;
    std::unique_ptr<HotKey> hotKey = std::make_unique<HotKey>(desktop, loop);
    int actions = 0;

    void SetUp() override {
        hotKey->action = [this] { ++actions; };
    }
};

TEST_F(HotKeyFixture, RegisteringAgainDropsTheOldCombinationFirstAndInstallsOneHandler) {
    EXPECT_TRUE(hotKey->registerKey(17, 0x0900));
    EXPECT_TRUE(hotKey->registerKey(3, 0x0200));
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"installHandler", "register 20/12",
                                                       "unregister", "register 33/1"}));
    desktop.press(20, modifierAlt | modifierSuper);
    desktop.press(33, modifierShift);
    EXPECT_EQ(actions, 0) << "the action runs after the press was handled, not inside it";
    loop.runDue();
    EXPECT_EQ(actions, 1) << "one press of the new combination, none of the old";
}

TEST_F(HotKeyFixture, ARefusedCombinationLeavesNothingActive) {
    ASSERT_TRUE(hotKey->registerKey(17, 0x0900));
    desktop.takenElsewhere.insert({33, modifierShift});
    EXPECT_FALSE(hotKey->registerKey(3, 0x0200));
    EXPECT_EQ(desktop.held, std::nullopt);
    desktop.press(20, modifierAlt | modifierSuper);
    loop.runDue();
    EXPECT_EQ(actions, 0);
    // Nothing is held, so nothing is let go on the next registration.
    desktop.calls.clear();
    EXPECT_TRUE(hotKey->registerKey(17, 0x0900));
    EXPECT_EQ(desktop.calls, std::vector<std::string>{"register 20/12"});
}

// The desktop is asked for physical keys; a stored code that names none is refused like a key
// that does not exist here, and whatever was held before is let go all the same.
TEST_F(HotKeyFixture, AStoredCodeThatNamesNoKeyIsRefusedWithoutAskingTheDesktop) {
    ASSERT_TRUE(hotKey->registerKey(17, 0x0900));
    desktop.calls.clear();
    for (const std::uint32_t code : {0x36u, 0xFFu, 0x10000u}) {
        EXPECT_FALSE(hotKey->registerKey(code, 0x0900)) << code;
        EXPECT_EQ(desktop.held, std::nullopt);
    }
    EXPECT_EQ(desktop.calls, std::vector<std::string>{"unregister"});
}

// A plain key would be taken from every application on the desktop. Bits beside the four
// (Caps Lock's 0x0400, the right-hand modifiers' bits, bit 0) do not make a combination.
TEST_F(HotKeyFixture, ACombinationWithoutControlAltShiftOrSuperIsNeverRegistered) {
    const std::uint32_t plain[] = {0, 1, 0x0400, 0x2000, 0x4000, 0x8000, ~0x1B00u};
    for (const std::uint32_t modifiers : plain) {
        ASSERT_TRUE(hotKey->registerKey(17, 0x0900));
        desktop.calls.clear();
        EXPECT_FALSE(hotKey->registerKey(17, modifiers)) << modifiers;
        EXPECT_EQ(desktop.calls, std::vector<std::string>{"unregister"})
            << "the previous combination is let go and nothing else is held";
        EXPECT_EQ(desktop.held, std::nullopt);
    }
    for (const std::uint32_t modifiers : {0x0100u, 0x0200u, 0x0800u, 0x1000u, 0x0201u}) {
        EXPECT_TRUE(hotKey->registerKey(17, modifiers)) << modifiers;
    }
}

TEST_F(HotKeyFixture, TheActionIsReadAtEachPress) {
    hotKey->action = nullptr;
    ASSERT_TRUE(hotKey->registerKey(17, 0x0900));
    desktop.press(20, modifierAlt | modifierSuper);
    loop.runDue();
    int later = 0;
    hotKey->action = [&] { ++later; };
    desktop.press(20, modifierAlt | modifierSuper);
    // Replaced between the press and its turn of the loop: the newer action runs.
    int latest = 0;
    hotKey->action = [&] { ++latest; };
    loop.runDue();
    EXPECT_EQ(later, 0);
    EXPECT_EQ(latest, 1);
}

TEST_F(HotKeyFixture, AHandlerThatCouldNotBeInstalledIsTriedAgain) {
    desktop.handlerWorks = false;
    EXPECT_TRUE(hotKey->registerKey(17, 0x0900));
    desktop.handlerWorks = true;
    EXPECT_TRUE(hotKey->registerKey(17, 0x0900));
    EXPECT_TRUE(hotKey->registerKey(17, 0x0900));
    EXPECT_EQ(std::count(desktop.calls.begin(), desktop.calls.end(), "installHandler"), 2);
    desktop.press(20, modifierAlt | modifierSuper);
    loop.runDue();
    EXPECT_EQ(actions, 1);
}

TEST_F(HotKeyFixture, PressesDoNothingOnceTheHotKeyIsGone) {
    ASSERT_TRUE(hotKey->registerKey(17, 0x0900));
    desktop.press(20, modifierAlt | modifierSuper);  // queued before the hot key goes
    hotKey.reset();
    desktop.press(20, modifierAlt | modifierSuper);
    loop.runDue();
    EXPECT_EQ(actions, 0);
}

TEST(HotKeyModifiers, KeepOnlyTheFourModifiersOfAHotKey) {
    struct Case {
        std::uint32_t flags;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {modifierSuper | modifierAlt, 0x0900},
        {modifierControl | modifierAlt | modifierShift | modifierSuper, 0x1B00},
        {modifierCapsLock, 0},
        {modifierNumLock | modifierShift, 0x0200},
        {modifierHyper | modifierMeta | modifierControl, 0x1000},
        {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotKey::carbonModifiers(c.flags), c.bits) << c.flags;
    }
}

}  // namespace
}  // namespace Corvanta
