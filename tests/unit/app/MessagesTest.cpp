/*
 * Feeds page messages as JSON to a delegate on fakes and compares everything they leave behind:
 * notifications, started sounds, stored prices and title rewrites. Most tests are tables whose
 * rows go through check(), which hands the message to dispatch() and compares the result field by
 * field. The helpers posted(), heard() and stored() fill in just the expected part, so whatever a
 * row does not mention is expected to stay empty. The remaining tests cover what a single message
 * cannot show, such as replaced prices, repeated signals and the order of sound and notification.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fakes/DelegateWorld.hpp"
#include "fakes/FakeSoundDevice.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;
using nlohmann::json;
using Posted = FakeNotificationCenter::Posted;

constexpr auto loud = NotificationSound::defaultSound;
constexpr auto silent = NotificationSound::silent;

// Starts like a WAV file, which is all the fake device asks of sound data.
const std::string validWav =
    base64({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});

// The fallback sounds, one burst per pair of direction and tone: Glass for plain up, Submarine for
// plain down, Hero for impulse up and Basso for impulse down. The plain bursts play three times,
// the impulse ones twice.
const std::vector<std::string> glassBurst = {"Glass", "Glass", "Glass"};
const std::vector<std::string> submarineBurst = {"Submarine", "Submarine", "Submarine"};
const std::vector<std::string> heroBurst = {"Hero", "Hero"};
const std::vector<std::string> bassoBurst = {"Basso", "Basso"};

// What one message leaves behind once every deferred sound has played.
struct Outcome {
    std::vector<Posted> notifications;
    std::vector<std::string> sounds;
    std::map<std::string, double> prices;
    // Counts the rewrites of the status item title, not their text.
    std::size_t titles = 0;
};

Outcome posted(std::vector<Posted> notifications, std::vector<std::string> sounds = {}) {
    Outcome outcome;
    outcome.notifications = std::move(notifications);
    outcome.sounds = std::move(sounds);
    return outcome;
}

Outcome heard(std::vector<std::string> sounds) {
    return posted({}, std::move(sounds));
}

// A price stored, and the one title rewrite it asks for.
Outcome stored(std::map<std::string, double> prices) {
    Outcome outcome;
    outcome.prices = std::move(prices);
    outcome.titles = 1;
    return outcome;
}

// Builds a new world per message, so no price, throttle or pending sound of an earlier row can
// influence the next one.
Outcome dispatch(const json& message) {
    DelegateWorld world;
    world.delegate->handle(message);
    // The later sounds of a burst are deferred. Without moving the clock they would be missing
    // from the names read below.
    world.clock.advance(5);
    // Filled by position, so this order has to follow the members of Outcome.
    return {world.notifications.posted, world.sound.playedNames(), world.delegate->prices(),
            world.statusItem.titles.size()};
}

struct Case {
    const char* what;
    json message;
    // An empty outcome, written {} in the tables, is a strict expectation: no notification, no
    // sound, no price and no title rewrite.
    Outcome expected;
};

// Compares the four fields separately, so a failure names the row and shows which effect went
// wrong. A row about sounds thereby also proves that no notification or price appeared.
void check(const Case& c) {
    const Outcome got = dispatch(c.message);
    EXPECT_EQ(got.notifications, c.expected.notifications) << c.what;
    EXPECT_EQ(got.sounds, c.expected.sounds) << c.what;
    EXPECT_EQ(got.prices, c.expected.prices) << c.what;
    EXPECT_EQ(got.titles, c.expected.titles) << c.what;
}

// The symbol is kept whole, "-USDT" included, unlike in notification titles. Whole numbers are
// accepted as well as fractions, and there is no range check: -1 is stored.
TEST(HandleMessage, PriceStoresTheNumberUnderTheSymbolAsSent) {
    const Case cases[] = {
        {"a fractional price",
         {{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", 67123.5}},
         stored({{"BTC-USDT", 67123.5}})},
        {"a whole price",
         {{"type", "price"}, {"symbol", "ETH-USDT"}, {"price", 3456}},
         stored({{"ETH-USDT", 3456}})},
        {"a negative price",
         {{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", -1}},
         stored({{"BTC-USDT", -1}})},
        {"a symbol the title does not show",
         {{"type", "price"}, {"symbol", "SOL-USDT"}, {"price", 150.25}},
         stored({{"SOL-USDT", 150.25}})},
        {"an empty symbol is still a text",
         {{"type", "price"}, {"symbol", ""}, {"price", 1}},
         stored({{"", 1}})},
        {"extra keys are ignored",
         {{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", 2}, {"tf", "1m"}},
         stored({{"BTC-USDT", 2}})},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Values are not converted: the text "67000" and the boolean true are no numbers, and the number
// 42 is no symbol. Such a message must not touch the title either.
TEST(HandleMessage, PriceWithoutAUsableSymbolOrNumberChangesNothing) {
    const Case cases[] = {
        {"price as text", {{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", "67000"}}, {}},
        {"price as boolean", {{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", true}}, {}},
        {"price null", {{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", nullptr}}, {}},
        {"price as list", {{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", {1}}}, {}},
        {"price missing", {{"type", "price"}, {"symbol", "BTC-USDT"}}, {}},
        {"symbol missing", {{"type", "price"}, {"price", 67000}}, {}},
        {"symbol as number", {{"type", "price"}, {"symbol", 42}, {"price", 67000}}, {}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(HandleMessage, LaterPricesReplaceEarlierOnesAndEverySymbolStays) {
    DelegateWorld world;
    world.delegate->handle({{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", 1}});
    world.delegate->handle({{"type", "price"}, {"symbol", "ETH-USDT"}, {"price", 2}});
    world.delegate->handle({{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", 3}});
    // A text is no price, so this message is dropped and the 3 stored before it survives.
    world.delegate->handle({{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", "4"}});
    EXPECT_EQ(world.delegate->prices(),
              (std::map<std::string, double>{{"BTC-USDT", 3}, {"ETH-USDT", 2}}));
    // The clock stands still during the test, so three accepted prices lead to one title rewrite.
    EXPECT_EQ(world.statusItem.titles.size(), 1u) << "the rest fell inside the throttle";
}

// The title is BUY or SELL, a blank, the symbol, a blank and the tf. Absent parts become empty but
// keep their blanks, which is why a bare signal gives "SELL" followed by two blanks. Only the
// exact text "long" gives BUY; anything else, or nothing, is SELL.
TEST(HandleMessage, SignalPostsOneNotificationWithTheDefaultSound) {
    const Case cases[] = {
        {"a full long signal",
         {{"type", "signal"},
          {"side", "long"},
          {"symbol", "ETH-USDT"},
          {"tf", "4h"},
          {"confidence", 72}},
         posted({{"BUY ETH 4h", "Confidence 72", loud}})},
        {"only the type: SELL and two blanks",
         {{"type", "signal"}},
         posted({{"SELL  ", "Confidence 0", loud}})},
        {"short side",
         {{"type", "signal"}, {"side", "short"}, {"symbol", "BTC-USDT"}, {"tf", "15m"}},
         posted({{"SELL BTC 15m", "Confidence 0", loud}})},
        {"\"Long\" in capitals is no long",
         {{"type", "signal"}, {"side", "Long"}, {"symbol", "BTC-USDT"}},
         posted({{"SELL BTC ", "Confidence 0", loud}})},
        {"side as boolean",
         {{"type", "signal"}, {"side", true}},
         posted({{"SELL  ", "Confidence 0", loud}})},
        {"no tf leaves the trailing blank",
         {{"type", "signal"}, {"side", "long"}, {"symbol", "BTC-USDT"}},
         posted({{"BUY BTC ", "Confidence 0", loud}})},
        {"tf as number counts as absent",
         {{"type", "signal"}, {"side", "long"}, {"symbol", "BTC-USDT"}, {"tf", 4}},
         posted({{"BUY BTC ", "Confidence 0", loud}})},
        {"symbol as number counts as absent",
         {{"type", "signal"}, {"side", "long"}, {"symbol", 7}, {"tf", "1h"}},
         posted({{"BUY  1h", "Confidence 0", loud}})},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(HandleMessage, SignalSymbolLosesEveryUsdtSuffixInOnePass) {
    struct Row {
        const char* symbol;
        const char* title;
    };
    // In "--USDTUSDT" the pass removes the "-USDT" that starts at the second character. The
    // leftover "-" and "USDT" then join into a new "-USDT", which stays. The match needs the
    // hyphen and capitals. The blank at the end of the titles comes from the absent tf.
    const Row rows[] = {
        {"BTC-USDT", "SELL BTC "},
        {"BTC-USDT-USDT", "SELL BTC "},
        {"-USDTBTC", "SELL BTC "},
        {"BTC-USDTX", "SELL BTCX "},
        // What forms only after a removal stays: one pass from left to right.
        {"--USDTUSDT", "SELL -USDT "},
        {"btc-usdt", "SELL btc-usdt "},
        {"BTCUSDT", "SELL BTCUSDT "},
        {"-USDT", "SELL  "},
    };
    for (const Row& row : rows) {
        const Outcome got = dispatch({{"type", "signal"}, {"symbol", row.symbol}});
        ASSERT_EQ(got.notifications.size(), 1u) << row.symbol;
        EXPECT_EQ(got.notifications[0].title, row.title) << row.symbol;
    }
}

TEST(HandleMessage, SignalConfidenceIsAWholeNumberOrZero) {
    struct Row {
        const char* what;
        json confidence;
        const char* body;
    };
    // 2^63 is the delicate row: the largest 64-bit value, turned into a double, rounds up to
    // exactly that number. An upper bound tested with "not greater than" would therefore let it
    // through to a conversion that overflows.
    const Row rows[] = {
        {"whole", 72, "Confidence 72"},
        {"negative", -5, "Confidence -5"},
        {"zero", 0, "Confidence 0"},
        {"a fraction", 72.5, "Confidence 0"},
        {"a whole number written with a fraction", 72.0, "Confidence 72"},
        {"large, no grouping", 1234567, "Confidence 1234567"},
        {"the largest 64-bit value", INT64_MAX, "Confidence 9223372036854775807"},
        {"the smallest 64-bit value", INT64_MIN, "Confidence -9223372036854775808"},
        {"beyond 64 signed bits", UINT64_MAX, "Confidence 0"},
        {"2^63 as a float", 9223372036854775808.0, "Confidence 0"},
        {"1e19", 1e19, "Confidence 0"},
        {"text of digits", "72", "Confidence 0"},
        {"boolean", true, "Confidence 0"},
        {"null", nullptr, "Confidence 0"},
    };
    for (const Row& row : rows) {
        const Outcome got = dispatch({{"type", "signal"}, {"confidence", row.confidence}});
        ASSERT_EQ(got.notifications.size(), 1u) << row.what;
        EXPECT_EQ(got.notifications[0].body, row.body) << row.what;
    }
}

// The notification brings its own sound, so a tone in the message must not start a burst on top of
// it.
TEST(HandleMessage, SignalPlaysNoApplicationSound) {
    const Outcome got = dispatch({{"type", "signal"}, {"side", "long"}, {"tone", "impulse"}});
    EXPECT_TRUE(got.sounds.empty());
}

// A file that decodes and that the device accepts plays once, under the name "data", and direction
// and tone are ignored. Otherwise the burst is chosen: only the exact text "down" means down and
// only the exact "impulse" means impulse. The bytes 1, 2, 3 are valid Base64 but no sound, so they
// end in the burst as well.
TEST(HandleMessage, SoundPlaysThePageFileOrFallsBackToTheBurst) {
    const Case cases[] = {
        {"a valid file", {{"type", "sound"}, {"wav", validWav}}, heard({"data"})},
        {"a valid file wins over direction and tone",
         {{"type", "sound"}, {"wav", validWav}, {"direction", "down"}, {"tone", "impulse"}},
         heard({"data"})},
        {"no file, no keys: plain up", {{"type", "sound"}}, heard(glassBurst)},
        {"invalid Base64", {{"type", "sound"}, {"wav", "@@@"}}, heard(glassBurst)},
        {"Base64 of something that is no sound",
         {{"type", "sound"}, {"wav", base64({1, 2, 3})}, {"direction", "down"}},
         heard(submarineBurst)},
        {"wav as number", {{"type", "sound"}, {"wav", 5}}, heard(glassBurst)},
        {"down", {{"type", "sound"}, {"direction", "down"}}, heard(submarineBurst)},
        {"\"Down\" is up", {{"type", "sound"}, {"direction", "Down"}}, heard(glassBurst)},
        {"\"up\"", {{"type", "sound"}, {"direction", "up"}}, heard(glassBurst)},
        {"anything else is up", {{"type", "sound"}, {"direction", "sideways"}}, heard(glassBurst)},
        {"direction as boolean", {{"type", "sound"}, {"direction", false}}, heard(glassBurst)},
        {"impulse up", {{"type", "sound"}, {"tone", "impulse"}}, heard(heroBurst)},
        {"impulse down",
         {{"type", "sound"}, {"direction", "down"}, {"tone", "impulse"}},
         heard(bassoBurst)},
        {"\"Impulse\" is plain", {{"type", "sound"}, {"tone", "Impulse"}}, heard(glassBurst)},
        {"tone as boolean", {{"type", "sound"}, {"tone", true}}, heard(glassBurst)},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// The sound is fixed: a file or direction in the message does not change it.
TEST(HandleMessage, VideoSoundPlaysTheVideoSound) {
    check({"videoSound", {{"type", "videoSound"}}, heard({"Bottle"})});
    check({"extra keys ignored",
           {{"type", "videoSound"}, {"wav", validWav}, {"direction", "down"}},
           heard({"Bottle"})});
}

// Only the boolean false silences an alert; the text "false" and the number 0 do not. The
// notification is silent in all rows, because the application plays the alert's sound itself and a
// second one would overlap it. An absent title becomes "Alarm" with the shortened symbol, but an
// empty title is used as given.
TEST(HandleMessage, AlertSoundsFirstThenPostsASilentNotification) {
    const Case cases[] = {
        {"sound false, no title",
         {{"type", "alert"}, {"sound", false}, {"symbol", "BTC-USDT"}},
         posted({{"Alarm BTC", "", silent}})},
        {"invalid Base64 falls back to the burst of direction and tone",
         {{"type", "alert"},
          {"wav", "not base64"},
          {"direction", "down"},
          {"tone", "impulse"},
          {"symbol", "ETH-USDT"}},
         posted({{"Alarm ETH", "", silent}}, bassoBurst)},
        {"a valid file",
         {{"type", "alert"}, {"wav", validWav}, {"symbol", "BTC-USDT"}},
         posted({{"Alarm BTC", "", silent}}, {"data"})},
        {"sound true",
         {{"type", "alert"}, {"sound", true}},
         posted({{"Alarm ", "", silent}}, glassBurst)},
        {"sound as text \"false\" is no boolean, so it sounds",
         {{"type", "alert"}, {"sound", "false"}},
         posted({{"Alarm ", "", silent}}, glassBurst)},
        {"sound 0 is no boolean either",
         {{"type", "alert"}, {"sound", 0}},
         posted({{"Alarm ", "", silent}}, glassBurst)},
        {"title and label from the page",
         {{"type", "alert"},
          {"sound", false},
          {"symbol", "BTC-USDT"},
          {"title", "BTC boven 70.000"},
          {"label", "Koersalarm"}},
         posted({{"BTC boven 70.000", "Koersalarm", silent}})},
        {"an empty title is still a title",
         {{"type", "alert"}, {"sound", false}, {"symbol", "BTC-USDT"}, {"title", ""}},
         posted({{"", "", silent}})},
        {"title and label of other kinds count as absent",
         {{"type", "alert"}, {"sound", false}, {"symbol", "X-USDT"}, {"title", 1}, {"label", 2}},
         posted({{"Alarm X", "", silent}})},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Records, at the moment a notification is posted, how many sounds have started: the alert's
// own sound must already be under way.
class OrderWitness : public NotificationCenter {
  public:
    explicit OrderWitness(const FakeSoundDevice& sound) : sound(sound) {}
    void requestAuthorization() override {}
    void setIcon(const Picture&) override {}
    void notify(const std::string&, const std::string&, NotificationSound) override {
        // Stores the number of sounds started so far, so one entry appears per notification.
        startedBefore.push_back(sound.plays.size());
    }
    // A reference and not a copy, so the witness sees sounds started after it was made. The device
    // has to outlive it.
    const FakeSoundDevice& sound;
    std::vector<std::size_t> startedBefore;
};

TEST(HandleMessage, AlertStartsItsPageSoundBeforeNotifying) {
    DelegateWorld world;
    OrderWitness witness{world.sound};
    // Set before services() is called, so the delegate built below gets the witness. The world's
    // own delegate already exists and is not used here.
    world.notificationCenter = &witness;
    AppDelegate delegate(world.services(world.settings, world.clock, world.workspace));
    // The clock is not moved, so the sound has to start within this call and not as deferred work.
    delegate.handle({{"type", "alert"}, {"wav", validWav}});
    // With braces this is a list of one element with the value 1: one notification, posted when
    // one sound had started.
    EXPECT_EQ(witness.startedBefore, std::vector<std::size_t>{1});
}

// The type alone decides. A symbol and a price under an unknown, misspelled or absent type are not
// stored. Messages that are not objects, such as a list, a text or null, must be passed over as
// well, without an exception.
TEST(HandleMessage, OtherMessagesDoNothing) {
    const Case cases[] = {
        {"ready", {{"type", "ready"}}, {}},
        {"hide", {{"type", "hide"}}, {}},
        {"panels", {{"type", "panels"}, {"panels", json::array()}}, {}},
        {"unknown type", {{"type", "bogus"}, {"symbol", "BTC-USDT"}, {"price", 1}}, {}},
        {"types compare case-sensitively",
         {{"type", "Price"}, {"symbol", "BTC-USDT"}, {"price", 1}},
         {}},
        {"type with a blank", {{"type", "alert "}}, {}},
        {"no type", {{"symbol", "BTC-USDT"}, {"price", 1}}, {}},
        {"type as number", {{"type", 1}}, {}},
        {"type null", {{"type", nullptr}}, {}},
        {"empty object", json::object(), {}},
        {"not an object: list", json::array({"price"}), {}},
        {"not an object: text", "price", {}},
        {"not an object: null", nullptr, {}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Signals are neither merged nor throttled, unlike the title rewrites that follow prices.
TEST(HandleMessage, IdenticalSignalsAreTwoNotifications) {
    DelegateWorld world;
    const json signal = {{"type", "signal"}, {"side", "long"}, {"symbol", "BTC-USDT"}};
    world.delegate->handle(signal);
    world.delegate->handle(signal);
    EXPECT_EQ(world.notifications.posted.size(), 2u);
}

}  // namespace
}  // namespace Corvanta
