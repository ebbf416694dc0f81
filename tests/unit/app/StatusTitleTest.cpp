/*
 * Checks the text that updateStatusTitle writes to the status item and how often it may write it.
 * The formatting tests set prices on a new delegate, ask for one rewrite and compare the whole
 * title. The throttle tests keep one delegate, move a fake clock between calls and look at the
 * list of titles written. Prices are stored even when the title is not rewritten, so a later
 * rewrite shows the latest ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fakes/DelegateWorld.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

// The sign and the space after it. The expected titles add one leading space and put two spaces
// between the two prices.
const std::string btc = "\u20BF ";
const std::string eth = "\u039E ";
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The title one rewrite makes of these prices.
std::string titleFor(const std::map<std::string, double>& prices) {
    // A new world for every row, because a second call on the same delegate at the same clock time
    // would be throttled.
    DelegateWorld world;
    world.delegate->prices = prices;
    world.delegate->updateStatusTitle();
    // The marker avoids calling back() on an empty list and makes a missing title readable in the
    // failure output.
    return world.statusItem.titles.empty() ? "<no title>" : world.statusItem.titles.back();
}

TEST(StatusTitle, ShowsBitcoinAndEtherTheDutchWay) {
    struct Row {
        const char* what;
        std::map<std::string, double> prices;
        std::string title;
    };
    // Bitcoin is shown without decimals and Ether with one, with full stops between thousands and
    // a comma before the decimal. The tie values end in .5, .25 or .75, which a double holds
    // exactly, so they are true ties: 1234567.25 becomes 1.234.567,2.
    const Row rows[] = {
        {"both",
         {{"BTC-USDT", 67123.4}, {"ETH-USDT", 3456.78}},
         " " + btc + "67.123  " + eth + "3.456,8"},
        {"only Bitcoin", {{"BTC-USDT", 67123.4}}, " " + btc + "67.123"},
        {"only Ether", {{"ETH-USDT", 3456.78}}, " " + eth + "3.456,8"},
        {"a whole Ether price keeps its one decimal", {{"ETH-USDT", 3456}}, " " + eth + "3.456,0"},
        {"neither", {}, " \u2026"},
        {"only other symbols", {{"SOL-USDT", 150}, {"BTC", 1}, {"btc-usdt", 2}}, " \u2026"},
        {"others beside the two are left out",
         {{"SOL-USDT", 150}, {"ETH-USDT", 2000}},
         " " + eth + "2.000,0"},
        // Half to even: the tie goes to the even neighbour.
        {"67123.5 rounds up to even", {{"BTC-USDT", 67123.5}}, " " + btc + "67.124"},
        {"67122.5 rounds down to even", {{"BTC-USDT", 67122.5}}, " " + btc + "67.122"},
        {"0.5 rounds to 0", {{"BTC-USDT", 0.5}}, " " + btc + "0"},
        {"Ether 0.25 rounds to 0,2", {{"ETH-USDT", 0.25}}, " " + eth + "0,2"},
        {"Ether 0.75 rounds to 0,8", {{"ETH-USDT", 0.75}}, " " + eth + "0,8"},
        {"Ether rounding carries into the thousands",
         {{"ETH-USDT", 999.96}},
         " " + eth + "1.000,0"},
        {"above a million: two full stops", {{"BTC-USDT", 1234567.4}}, " " + btc + "1.234.567"},
        {"Ether above a million", {{"ETH-USDT", 1234567.25}}, " " + eth + "1.234.567,2"},
        {"below a thousand: no separator", {{"BTC-USDT", 999}}, " " + btc + "999"},
        {"negative Bitcoin", {{"BTC-USDT", -67123.5}}, " " + btc + "-67.124"},
        {"negative Ether", {{"ETH-USDT", -3456.78}}, " " + eth + "-3.456,8"},
        {"zero", {{"BTC-USDT", 0}, {"ETH-USDT", 0}}, " " + btc + "0  " + eth + "0,0"},
        {"NaN", {{"BTC-USDT", nan}, {"ETH-USDT", nan}}, " " + btc + "NaN  " + eth + "NaN"},
        {"infinity",
         {{"BTC-USDT", inf}, {"ETH-USDT", -inf}},
         " " + btc + "\u221E  " + eth + "-\u221E"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(titleFor(row.prices), row.title) << row.what;
    }
}

struct ThrottleFixture : ::testing::Test {
    DelegateWorld world;

    // The time is absolute, so calls must come in rising order: 0, 0.5 and 1.0 advance the clock
    // by 0, 0.5 and 0.5.
    void priceAt(double time, double btcPrice) {
        world.clock.advance(time - world.clock.mediaTime());
        world.delegate->prices["BTC-USDT"] = btcPrice;
        world.delegate->updateStatusTitle();
    }
    const std::vector<std::string>& titles() const { return world.statusItem.titles; }
};

TEST_F(ThrottleFixture, TheFirstCallAlwaysWrites) {
    world.delegate->updateStatusTitle();
    EXPECT_EQ(titles(), std::vector<std::string>{" \u2026"});
}

TEST_F(ThrottleFixture, CallsInsideTheIntervalWriteNothingAndNothingLater) {
    priceAt(0, 1);
    priceAt(0.5, 2);
    EXPECT_EQ(titles().size(), 1u);
    // Long enough for a postponed rewrite to have fired, had the skipped call scheduled one.
    world.clock.advance(10);
    EXPECT_EQ(titles().size(), 1u) << "no deferred or trailing rewrite";
    EXPECT_EQ(world.clock.pendingCount(), 0u);
}

TEST_F(ThrottleFixture, AThirdCallAfterOneSecondWritesTheLatestPrices) {
    priceAt(0, 1);
    priceAt(0.5, 2);
    priceAt(1.0, 3);
    // The price 2 is never shown: its call came 0.5 s after the first rewrite and nothing keeps it
    // for later.
    EXPECT_EQ(titles(), (std::vector<std::string>{" " + btc + "1", " " + btc + "3"}));
}

TEST_F(ThrottleFixture, ExactlyTheIntervalDoesNotPass) {
    priceAt(0, 1);
    priceAt(0.8, 2);
    EXPECT_EQ(titles().size(), 1u);
    // The elapsed time must be greater than 0.8 s, so a microsecond more is enough to pass.
    priceAt(0.8 + 1e-6, 3);
    EXPECT_EQ(titles().back(), " " + btc + "3");
}

// A price every 0.3 s: the interval counts from the last rewrite, not from the last call, so the
// title moves at 0, 0.9, 1.8 and 2.7 s, each time with the price that has just come in.
TEST_F(ThrottleFixture, PriceMessagesReachTheTitleAtMostOncePerInterval) {
    for (int i = 0; i <= 10; ++i) {
        // The first message arrives at time 0, so message i comes in at i times 0.3 s.
        world.clock.advance(i == 0 ? 0 : 0.3);
        world.delegate->handle({{"type", "price"}, {"symbol", "ETH-USDT"}, {"price", 3000 + i}});
    }
    EXPECT_EQ(titles(), (std::vector<std::string>{" " + eth + "3.000,0", " " + eth + "3.003,0",
                                                  " " + eth + "3.006,0", " " + eth + "3.009,0"}));
    // The last message arrives at 3.0 s, just 0.3 s after the rewrite at 2.7 s, so its price is
    // stored but not shown.
    EXPECT_EQ(world.delegate->prices.at("ETH-USDT"), 3010);
}

}  // namespace
}  // namespace Corvanta
