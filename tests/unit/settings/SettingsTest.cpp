/*
 * Pins how Settings reads, defaults and writes its values over an in-memory store and a fake set
 * of environment variables. A stored value of the wrong kind or range reads as the default. The
 * server URL has two sources: CV_SERVER is looked up on each read and wins over the store, and
 * both are trimmed, but only the stored text must also pass isServerURL. CV_DEV, by contrast, is
 * settled at an object's first use, so tests that need another answer build a new Settings.
 */
#include "settings/Settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes/FakeEnvironment.hpp"
#include "fakes/MemoryStore.hpp"

namespace Corvanta {
namespace {

using Fakes::FakeEnvironment;
using Fakes::MemoryStore;

// The tests change store.values and environment.variables after settings is built, and rely on it
// reading through to these very objects.
struct SettingsFixture : ::testing::Test {
    MemoryStore store;
    FakeEnvironment environment;
    Settings settings{store, environment};
};

TEST_F(SettingsFixture, NothingStoredGivesEveryDefaultAndWritesNothing) {
    EXPECT_EQ(settings.hotKeyCode(), 17u);
    EXPECT_EQ(settings.hotKeyModifiers(), 2304u);
    EXPECT_TRUE(settings.autoHide());
    EXPECT_EQ(settings.serverURL(), Settings::defaultServerURL());
    // Reading a default must not save it; otherwise a later change of the default would not reach
    // a store in which nobody had chosen a value.
    EXPECT_EQ(store.writes, 0);
}

TEST(SettingsDefaults, DefaultServerIsAnHttpsOriginWithoutPath) {
    const std::string url = Settings::defaultServerURL();
    // With position 0, rfind can match only at the start, which makes this a prefix test that does
    // not search the rest of the text.
    ASSERT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_EQ(url.find('/', 8), std::string::npos) << url;
}

// One row serves both hot key properties. Their defaults differ, 17 and 2304, which is why
// expected is left without a value instead of naming a default.
struct UnsignedCase {
    const char* name;
    StoredValue stored;
    std::optional<std::uint32_t> expected;  // no value: the property's default
};

void PrintTo(const UnsignedCase& c, std::ostream* out) {
    *out << c.name;
}

class HotKeyCodeKinds : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(HotKeyCodeKinds, OnlyNumbersThatAreExactUnsigned32BitValuesAreUsed) {
    MemoryStore store;
    FakeEnvironment environment;
    Settings settings(store, environment);
    store.values["hotKeyCode"] = GetParam().stored;
    store.values["hotKeyModifiers"] = GetParam().stored;
    // For the "fraction" row, 40.5, expected is empty, so this line wants 17 and the next one
    // 2304.
    EXPECT_EQ(settings.hotKeyCode(), GetParam().expected.value_or(17u));
    EXPECT_EQ(settings.hotKeyModifiers(), GetParam().expected.value_or(2304u));
}

// The rows surround the limits of a 32-bit unsigned value. 4294967295 is the largest that fits; a
// bare cast would turn 4294967296 into 0, -1 into 4294967295 and 40.5 into 40, each a plausible
// but wrong key code. For 1e300 and NaN such a cast is undefined behaviour in C++, so the range
// has to be checked before converting. The float 40.0 is whole and therefore accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, HotKeyCodeKinds,
    ::testing::Values(
        UnsignedCase{"number", std::int64_t{40}, 40}, UnsignedCase{"zero", std::int64_t{0}, 0},
        UnsignedCase{"largest", std::int64_t{4294967295}, 4294967295u},
        UnsignedCase{"wholeFloat", 40.0, 40}, UnsignedCase{"text", std::string("40"), std::nullopt},
        UnsignedCase{"negative", std::int64_t{-1}, std::nullopt},
        UnsignedCase{"twoToThe32", std::int64_t{4294967296}, std::nullopt},
        UnsignedCase{"fraction", 40.5, std::nullopt},
        UnsignedCase{"hugeFloat", 1e300, std::nullopt},
        UnsignedCase{"nan", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        UnsignedCase{"boolean", true, std::nullopt}, UnsignedCase{"data", Bytes{40}, std::nullopt},
        UnsignedCase{"list", OtherValue{"[40]"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct AutoHideCase {
    const char* name;
    // No value means that the key is not put into the store at all, which differs from storing
    // something of the wrong kind.
    std::optional<StoredValue> stored;
    bool expected;
};

void PrintTo(const AutoHideCase& c, std::ostream* out) {
    *out << c.name;
}

class AutoHideKinds : public ::testing::TestWithParam<AutoHideCase> {};

TEST_P(AutoHideKinds, OnlyABooleanCountsElseTrue) {
    MemoryStore store;
    FakeEnvironment environment;
    Settings settings(store, environment);
    if (GetParam().stored) {
        store.values["autoHide"] = *GetParam().stored;
    }
    EXPECT_EQ(settings.autoHide(), GetParam().expected);
}

// The number 0 and the text "false" both read as true: nothing is converted to a boolean, and the
// default is on.
INSTANTIATE_TEST_SUITE_P(Table, AutoHideKinds,
                         ::testing::Values(AutoHideCase{"absent", std::nullopt, true},
                                           AutoHideCase{"false", false, false},
                                           AutoHideCase{"true", true, true},
                                           AutoHideCase{"zero", std::int64_t{0}, true},
                                           AutoHideCase{"text", std::string("false"), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFixture, WritesStoreEachValueWithItsKind) {
    settings.setHotKeyCode(40);
    settings.setHotKeyModifiers(0x1100);
    settings.setAutoHide(false);
    settings.setServerURL(" https://x.test/ ");
    // Comparing variants checks the alternative held as well as its value, so a 40 stored as a
    // double would fail here.
    EXPECT_EQ(store.values["hotKeyCode"], StoredValue(std::int64_t{40}));
    EXPECT_EQ(store.values["hotKeyModifiers"], StoredValue(std::int64_t{0x1100}));
    EXPECT_EQ(store.values["autoHide"], StoredValue(false));
    // The write keeps the text as given; only reads trim.
    EXPECT_EQ(store.values["serverURL"], StoredValue(std::string(" https://x.test/ ")));
    EXPECT_EQ(settings.hotKeyCode(), 40u);
    EXPECT_EQ(settings.hotKeyModifiers(), 0x1100u);
    EXPECT_FALSE(settings.autoHide());
    EXPECT_EQ(settings.serverURL(), "https://x.test");
}

TEST(ServerURLTrimming, StripsSlashesAndSpacesAtBothEndsOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
        // A trimmed text that is no server URL is taken from CV_SERVER as it is, but a stored
        // one reads as the default.
        bool serverURL;
    };
    const Case cases[] = {
        {"https://a.test/ ", "https://a.test", true},
        {"https://a.test//", "https://a.test", true},
        {" /https://a.test", "https://a.test", true},
        {"https://a.test/x/y/", "https://a.test/x/y", true},
        {"https://a.test\t", "https://a.test\t", true},
        {"\nhttps://a.test/", "\nhttps://a.test", false},
        {"/ / /", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        MemoryStore store;
        FakeEnvironment environment;
        Settings settings(store, environment);
        store.values["serverURL"] = std::string(c.text);
        // This read has to come before CV_SERVER is set, because from then on the variable hides
        // the stored text.
        EXPECT_EQ(settings.serverURL(), c.serverURL ? c.trimmed : Settings::defaultServerURL())
            << "stored: '" << c.text << "'";
        environment.variables["CV_SERVER"] = c.text;
        EXPECT_EQ(settings.serverURL(), c.trimmed) << "CV_SERVER: '" << c.text << "'";
    }
}

// Any other scheme would hand the menu's browser addresses to whatever program claims it, and a
// line break would travel inside every address built from the server URL.
TEST(ServerURLRule, OnlyHttpAndHttpsAsWrittenWithAHostAndNoLineBreak) {
    // A prefix test for "http" would let "httpx-evil:" through, so the scheme must end right at
    // its colon. Case matters in the scheme but not in the host, and the two slashes may be
    // missing. Nothing is trimmed here, so a leading space fails. U+0085, U+2028 and U+2029 are
    // refused as line breaks, while U+00E9 passes: characters beyond ASCII are not banned as such.
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8080", true},
        {"https://example.test", true},
        {"https://example.test/app", true},
        {"https://EXAMPLE.test:443/", true},
        {"http:127.0.0.1:8080", true},
        {"https://example.test\t", true},
        {"httpx-evil://127.0.0.1/", false},
        {"https-x://example.test", false},
        {"http+x://example.test", false},
        {"httpz:example.test", false},
        {"HTTP://example.test", false},
        {"Https://example.test", false},
        {"ftp://example.test", false},
        {"127.0.0.1:8080", false},
        {"example.test", false},
        {"http://", false},
        {"https:", false},
        {"http://host:port", false},
        {"", false},
        {" http://example.test", false},
        {"http://example.test\n", false},
        {"http://exa\nmple.test", false},
        {"http://example.test/\r/x", false},
        {"\nhttp://example.test", false},
        {"http://example.test/\v", false},
        {"http://example.test/\f", false},
        {"http://example.test/\u0085", false},
        {"http://example.test/\u2028", false},
        {"http://example.test/\u2029", false},
        {"http://example.test/\u00E9", true},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Settings::isServerURL(text), expected) << "'" << text << "'";
    }
}

TEST_F(SettingsFixture, AStoredTextThatIsNoServerURLReadsAsTheDefaultAndStaysStored) {
    for (const char* stored : {"httpx-evil://127.0.0.1/", "127.0.0.1:8080", "HTTP://a.test",
                               "http://a.test\n", "http://a.test/\r\nx"}) {
        store.values["serverURL"] = std::string(stored);
        // Starts the count again for each text, so the check below covers this one read.
        store.writes = 0;
        EXPECT_EQ(settings.serverURL(), Settings::defaultServerURL()) << stored;
        // The unusable text is neither corrected nor erased by reading it.
        EXPECT_EQ(store.values["serverURL"], StoredValue(std::string(stored)));
        EXPECT_EQ(store.writes, 0);
    }
}

TEST_F(SettingsFixture, ServerURLOfAnotherKindGivesTheDefault) {
    store.values["serverURL"] = std::int64_t{1};
    EXPECT_EQ(settings.serverURL(), Settings::defaultServerURL());
}

TEST_F(SettingsFixture, EnvironmentServerWinsOnEveryReadUntilItIsGone) {
    settings.setServerURL("https://stored.test");
    environment.variables["CV_SERVER"] = "http://127.0.0.1:8080/ ";
    EXPECT_EQ(settings.serverURL(), "http://127.0.0.1:8080");
    // The write goes to the store even while the variable hides it, so the read below still gives
    // the variable's address.
    settings.setServerURL("https://later.test");
    EXPECT_EQ(settings.serverURL(), "http://127.0.0.1:8080");
    EXPECT_EQ(store.values["serverURL"], StoredValue(std::string("https://later.test")));
    environment.variables["CV_SERVER"] = "";
    EXPECT_EQ(settings.serverURL(), "");
    // Once the variable is gone, the same Settings object returns the address written in the
    // meantime.
    environment.variables.erase("CV_SERVER");
    EXPECT_EQ(settings.serverURL(), "https://later.test");
}

TEST(DevelopmentMode, PresenceOfTheVariableCountsWhateverItsValue) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"", true}, {"0", true}, {"1", true}};
    for (const auto& [value, expected] : cases) {
        // Each case needs its own Settings, since the first call of isDev fixes the answer for
        // that object.
        MemoryStore store;
        FakeEnvironment environment;
        if (value) {
            // Even "0" switches development mode on, as the value is not interpreted.
            environment.variables["CV_DEV"] = *value;
        }
        Settings settings(store, environment);
        EXPECT_EQ(settings.isDev(), expected) << value.value_or("<unset>");
    }
}

TEST_F(SettingsFixture, DevelopmentModeIsFixedAtFirstUse) {
    // This first call settles the answer, so setting the variable afterwards comes too late for
    // this object.
    EXPECT_FALSE(settings.isDev());
    environment.variables["CV_DEV"] = "";
    EXPECT_FALSE(settings.isDev());

    // The answer belongs to the object and not to the process: a second Settings over the same
    // environment decides anew.
    Settings devSettings(store, environment);
    EXPECT_TRUE(devSettings.isDev());
    environment.variables.erase("CV_DEV");
    EXPECT_TRUE(devSettings.isDev());
}

TEST(SharedSettings, IsOneInstanceOverTheConfiguredStore) {
    // Static because the shared instance outlives this test's body and keeps using both objects;
    // locals would leave it with dangling references.
    static MemoryStore store;
    static FakeEnvironment environment;
    // Has to run before the first call of shared, which relies on the store and environment given
    // here.
    Settings::configureShared(store, environment);
    EXPECT_EQ(&Settings::shared(), &Settings::shared());
    Settings::shared().setAutoHide(false);
    EXPECT_EQ(store.values["autoHide"], StoredValue(false));
}

}  // namespace
}  // namespace Corvanta
