/*
 * Pins what AlertSound plays, when, and how long it holds on to a sound, with a scheduler whose
 * time moves only when a test moves it. Bursts go through the scheduler, so even their first tone
 * waits for runDue or advance, while the video sound and Base64 page sounds start within the call.
 * The fake device records lookups, decoding attempts and plays, and playing() shows the sounds
 * still held. Finished sounds leave that list when a later operation begins, so the order of
 * finishAll, new operations and clock steps decides the counts expected.
 */
#include "sound/AlertSound.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/FakeSoundDevice.hpp"
#include "fakes/ManualScheduler.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;
using Direction = AlertSound::Direction;
using Strength = AlertSound::Strength;

// The 44-byte header of a WAV file with no samples, enough for the fake device to accept.
std::vector<std::uint8_t> tinyWav() {
    std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const std::uint8_t format[] = {'f', 'm', 't', ' ',  16, 0, 0, 0, 1,  0, 1,   0,   0x80, 0xBB,
                                   0,   0,   0,   0x77, 1,  0, 2, 0, 16, 0, 'd', 'a', 't',  'a'};
    // The three pieces are 12, 28 and 4 bytes long, which gives the 44 of the header.
    bytes.insert(bytes.end(), std::begin(format), std::end(format));
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

// The device shares the clock so that each recorded play carries the time at which it began. Being
// declared last, sounds is destroyed first, while the device and clock it uses still exist.
struct AlertSoundFixture : ::testing::Test {
    ManualScheduler clock;
    FakeSoundDevice device{&clock};
    AlertSound sounds{device, clock};

    struct Heard {
        std::string name;
        double at;
        double volume;
        // Compares times exactly, which suits plays at time 0; times reached by advancing the
        // clock are checked with a tolerance instead.
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard() const {
        std::vector<Heard> result;
        for (const auto& play : device.plays) {
            result.push_back({play.name, play.at, play.volume});
        }
        return result;
    }
};

TEST_F(AlertSoundFixture, BurstsPlayTheirToneAtTheirOwnSpacing) {
    struct Case {
        Direction direction;
        Strength strength;
        std::vector<Heard> expected;
    };
    // A plain burst is three plays 0.35 apart, an impulse burst two plays 0.9 apart, and the
    // direction only selects the tone.
    const Case cases[] = {
        {Direction::up, Strength::plain, {{"Glass", 0, 1}, {"Glass", 0.35, 1}, {"Glass", 0.70, 1}}},
        {Direction::down,
         Strength::plain,
         {{"Submarine", 0, 1}, {"Submarine", 0.35, 1}, {"Submarine", 0.70, 1}}},
        {Direction::up, Strength::impulse, {{"Hero", 0, 1}, {"Hero", 0.9, 1}}},
        {Direction::down, Strength::impulse, {{"Basso", 0, 1}, {"Basso", 0.9, 1}}},
    };
    for (const Case& c : cases) {
        // Each row gets its own clock and device, so its times count from 0 and no earlier burst
        // shows up among its plays.
        ManualScheduler scheduler;
        FakeSoundDevice fresh{&scheduler};
        AlertSound alert{fresh, scheduler};
        alert.play(c.direction, c.strength);
        // Goes well past the last expected start at 0.9, so a surplus play would be caught by the
        // size check.
        scheduler.advance(5);
        std::vector<Heard> got;
        for (const auto& play : fresh.plays) {
            got.push_back({play.name, play.at, play.volume});
        }
        // Must stop the test on a difference, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(got.size(), c.expected.size()) << c.expected.front().name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name);
            EXPECT_NEAR(got[i].at, c.expected[i].at, 1e-9) << c.expected[i].name << " " << i;
            EXPECT_EQ(got[i].volume, 1.0);
        }
    }
}

TEST_F(AlertSoundFixture, TheFirstPlayOfABurstWaitsUntilTheCallerHasReturned) {
    sounds.play(Direction::up, Strength::plain);
    EXPECT_TRUE(device.plays.empty());
    EXPECT_TRUE(device.lookups.empty()) << "the tone is looked up only when it plays";
    // The whole burst is scheduled during the call; a play does not schedule its successor.
    EXPECT_EQ(clock.pendingCount(), 3u);
    // Runs what is due without moving time, so just the play at 0 sounds and those at 0.35 and
    // 0.70 stay pending.
    clock.runDue();
    EXPECT_EQ(device.playedNames(), std::vector<std::string>{"Glass"});
}

TEST_F(AlertSoundFixture, InterleavedBurstsKeepTheirOwnTimingAndObjects) {
    sounds.play(Direction::up, Strength::impulse);
    clock.advance(0.1);
    sounds.play(Direction::down, Strength::plain);
    clock.advance(3);
    // The second burst starts at 0.1, so its plays fall at 0.1, 0.45 and 0.8, between the first
    // burst's 0 and 0.9. Neither burst delays or replaces the other.
    const std::vector<Heard> expected = {
        {"Hero", 0, 1},        {"Submarine", 0.1, 1}, {"Submarine", 0.45, 1},
        {"Submarine", 0.8, 1}, {"Hero", 0.9, 1},
    };
    const auto got = heard();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_NEAR(got[i].at, expected[i].at, 1e-9) << i;
    }
    // Five plays, five distinct sound objects, all still held while they play.
    std::set<const void*> objects;
    // The set drops repeated pointers, so a size of five proves that no two plays shared a sound.
    for (const auto& play : device.plays) {
        objects.insert(play.sound);
    }
    EXPECT_EQ(objects.size(), 5u);
    EXPECT_EQ(sounds.playing().size(), 5u);
}

TEST_F(AlertSoundFixture, AnUnknownToneSkipsOnlyItsOwnPlays) {
    device.knownNames.erase("Hero");
    sounds.play(Direction::up, Strength::impulse);
    sounds.play(Direction::up, Strength::plain);
    clock.advance(2);
    EXPECT_EQ(device.playedNames(), (std::vector<std::string>{"Glass", "Glass", "Glass"}));
    // Both impulse plays looked the tone up, so a failed lookup neither cancels the rest of the
    // burst nor is remembered.
    EXPECT_EQ(std::count(device.lookups.begin(), device.lookups.end(), "Hero"), 2);
}

TEST_F(AlertSoundFixture, VideoSoundPlaysAtOnceSofterAndOverlaps) {
    sounds.playVideo();
    ASSERT_EQ(device.plays.size(), 1u) << "no deferral";
    sounds.playVideo();
    const std::vector<Heard> expected = {{"Bottle", 0, 0.7}, {"Bottle", 0, 0.7}};
    EXPECT_EQ(heard(), expected);
    EXPECT_NE(device.plays[0].sound, device.plays[1].sound);
    EXPECT_EQ(sounds.playing().size(), 2u);
    // The video sound leaves nothing with the scheduler, in contrast to a burst.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(AlertSoundFixture, NoVideoSoundWithoutTheNamedSound) {
    device.knownNames.clear();
    sounds.playVideo();
    EXPECT_TRUE(device.plays.empty());
    // A sound that was not found must not leave an empty entry in the list.
    EXPECT_TRUE(sounds.playing().empty());
}

TEST_F(AlertSoundFixture, PageSoundDataDecodesStrictly) {
    const std::string wav = base64(tinyWav());
    std::string wrapped = wav;
    wrapped.insert(16, "\n");
    std::string unpadded = wav;
    // 44 bytes leave a remainder of 2 when divided by 3, so the encoded text has 60 characters,
    // the last of them a single "=", and this loop shortens it to 59.
    while (!unpadded.empty() && unpadded.back() == '=') {
        unpadded.pop_back();
    }
    struct Case {
        const char* what;
        std::string text;
        bool plays;
        // Tells two kinds of refusal apart: text that fails the Base64 check never gets to the
        // device, while well-formed text is handed over and may be turned down there.
        bool reachesDecoder;
    };
    // In the last row, 16777216 / 3 * 4 + 8 is 22369628 characters, which would decode to 16777221
    // bytes, five more than 16 MiB. The text is otherwise well-formed Base64, so nothing but its
    // length can be the reason for refusing it.
    const Case cases[] = {
        {"a valid WAV", wav, true, true},
        {"empty text: zero bytes are no sound", "", false, true},
        {"broken into lines", wrapped, false, false},
        {"with a trailing line break", wav + "\n", false, false},
        {"with a blank inside", wav.substr(0, 8) + " " + wav.substr(8), false, false},
        {"the URL-safe alphabet", "-_-_", false, false},
        {"padding missing", unpadded, false, false},
        {"not Base64 at all", "not base64!", false, false},
        {"Base64 of bytes that are no sound", base64({1, 2, 3, 4, 5, 6}), false, true},
        // Refused by its length alone, before any work in proportion to it.
        {"longer than any page sound may be", std::string((16u << 20) / 3 * 4 + 8, 'A'), false,
         false},
    };
    for (const Case& c : cases) {
        ManualScheduler scheduler;
        FakeSoundDevice fresh{&scheduler};
        AlertSound alert{fresh, scheduler};
        EXPECT_EQ(alert.play(c.text), c.plays) << c.what;
        EXPECT_EQ(fresh.decodeAttempts, c.reachesDecoder ? 1 : 0) << c.what;
        EXPECT_EQ(fresh.plays.size(), c.plays ? 1u : 0u) << c.what;
        EXPECT_EQ(alert.playing().size(), c.plays ? 1u : 0u) << c.what;
        EXPECT_EQ(scheduler.pendingCount(), 0u) << c.what;
    }
}

TEST_F(AlertSoundFixture, PageSoundPlaysTheDecodedBytesAtFullVolume) {
    ASSERT_TRUE(sounds.play(base64(tinyWav())));
    ASSERT_EQ(device.decoded.size(), 1u);
    // The device must receive the original bytes unchanged, not the Base64 text.
    EXPECT_EQ(device.decoded[0], tinyWav());
    EXPECT_EQ(heard(), (std::vector<Heard>{{"data", 0, 1}}));
}

TEST_F(AlertSoundFixture, APageSoundThatFailsToStartReportsFalseButStaysListed) {
    device.startsSucceed = false;
    EXPECT_FALSE(sounds.play(base64(tinyWav())));
    // The list records the sound whether or not it started, so the return value and the list can
    // disagree.
    EXPECT_EQ(sounds.playing().size(), 1u);
    sounds.playVideo();
    EXPECT_EQ(sounds.playing().size(), 1u) << "the failed one is pruned, the new one listed";
    // The count is 1 before and after playVideo, so only comparing the objects shows that the
    // entry was exchanged.
    EXPECT_NE(sounds.playing()[0].get(), device.plays[0].sound);
}

// Pruning happens at the start of each operation's work and nowhere else: not on a timer, not in
// the deferred plays, not when a page sound is rejected.
TEST_F(AlertSoundFixture, FinishedSoundsLeaveOnlyAtTheStartOfAnOperation) {
    sounds.play(Direction::up, Strength::plain);
    // Passes 0.35 and 0.70, so the whole burst has been played and listed.
    clock.advance(1);
    ASSERT_EQ(sounds.playing().size(), 3u);
    device.finishAll();
    clock.advance(10);
    EXPECT_EQ(sounds.playing().size(), 3u) << "time alone prunes nothing";

    // The two refusals differ: "###" is not Base64, whereas the next text decodes to three bytes
    // that the device does not accept. Neither may get as far as pruning.
    EXPECT_FALSE(sounds.play(std::string("###")));
    EXPECT_FALSE(sounds.play(base64({9, 9, 9})));
    EXPECT_EQ(sounds.playing().size(), 3u) << "a rejected page sound prunes nothing";

    struct Operation {
        const char* what;
        std::function<void()> run;
        // After pruning, only what the operation itself added before returning is left: one sound
        // for those that play at once, none for a burst, whose plays are still waiting.
        std::size_t listedRightAfter;
    };
    const Operation operations[] = {
        {"playVideo", [&] { sounds.playVideo(); }, 1},
        {"play(wav:)", [&] { EXPECT_TRUE(sounds.play(base64(tinyWav()))); }, 1},
        {"play(up:impulse:)", [&] { sounds.play(Direction::down, Strength::impulse); }, 0},
    };
    for (const Operation& operation : operations) {
        sounds.playVideo();  // something finished to prune
        // Has to follow playVideo, so that at least one finished sound is listed when the
        // operation starts; without pruning the count would come out too high.
        device.finishAll();
        operation.run();
        EXPECT_EQ(sounds.playing().size(), operation.listedRightAfter) << operation.what;
    }
}

TEST_F(AlertSoundFixture, DeferredPlaysAppendWithoutPruning) {
    sounds.playVideo();
    device.finishAll();
    sounds.play(Direction::up, Strength::impulse);  // prunes the finished video sound now
    EXPECT_TRUE(sounds.playing().empty());
    // The clock has not moved, so this plays just the burst's first tone and brings the list from
    // empty to one.
    clock.runDue();
    ASSERT_EQ(sounds.playing().size(), 1u);
    device.finishAll();
    clock.advance(0.9);
    EXPECT_EQ(sounds.playing().size(), 2u) << "the second play keeps the finished first";
}

TEST_F(AlertSoundFixture, APendingPlayIsUnaffectedByPruningAndOutlivesNothing) {
    sounds.play(Direction::down, Strength::impulse);
    clock.runDue();
    device.finishAll();
    sounds.playVideo();  // prunes the finished first play; the second is still to come
    clock.advance(0.9);
    EXPECT_EQ(device.playedNames(), (std::vector<std::string>{"Basso", "Bottle", "Basso"}));
    // These are the video sound and the second burst play; the finished first play was removed by
    // playVideo and does not return.
    EXPECT_EQ(sounds.playing().size(), 2u);
}

TEST(AlertSoundLifetime, PlaysScheduledByADestroyedAlertSoundDoNothing) {
    ManualScheduler clock;
    FakeSoundDevice device{&clock};
    {
        // The inner block destroys sounds while the plays at 0.35 and 0.70 are still with the
        // scheduler, which lives on outside it.
        AlertSound sounds{device, clock};
        sounds.play(Direction::up, Strength::plain);
        clock.runDue();
    }
    // Runs past both remaining times. Their callbacks must notice that the owner is gone, so the
    // count stays at the one play made before.
    clock.advance(2);
    EXPECT_EQ(device.plays.size(), 1u);
    // The device keeps only weak references here, so an expired one proves that no other owner was
    // keeping the sound alive.
    for (const auto& weak : device.created) {
        EXPECT_TRUE(weak.expired()) << "the list let go of its sounds with its owner";
    }
}

}  // namespace
}  // namespace Corvanta
