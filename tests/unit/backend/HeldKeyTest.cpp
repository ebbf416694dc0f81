#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/HeldKey.hpp"

namespace Corvanta {
namespace {

// One key event at a server time: a press ('p') or a release ('r').
struct KeyEvent {
    char kind;
    std::uint64_t time;
};

struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    // For each press in order, whether it started a hold.
    std::vector<bool> starts;
};

TEST(HeldKey, OnlyTheFirstPressOfAHoldCounts) {
    const Case cases[] = {
        {"single taps", {{'p', 10}, {'r', 90}, {'p', 200}, {'r', 260}}, {true, true}},
        {"detectable repeats: presses without releases",
         {{'p', 10}, {'p', 510}, {'p', 540}, {'p', 570}, {'r', 600}, {'p', 900}},
         {true, false, false, false, true}},
        {"undetectable repeats: release and press at the same time",
         {{'p', 10}, {'r', 510}, {'p', 510}, {'r', 540}, {'p', 540}, {'r', 600}, {'p', 900}},
         {true, false, false, true}},
        {"a quick tap right after a release is a new press",
         {{'p', 10}, {'r', 50}, {'p', 51}},
         {true, true}},
        {"a release without a press before it", {{'r', 5}, {'p', 10}}, {true}},
    };
    for (const Case& c : cases) {
        HeldKey key;
        std::vector<bool> starts;
        for (const KeyEvent& event : c.events) {
            if (event.kind == 'p') {
                starts.push_back(key.press(event.time));
            } else {
                key.release(event.time);
            }
        }
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

TEST(HeldKey, ResetStartsAFreshHold) {
    // The key was down when its grab was let go, so its release never reaches us.
    HeldKey key;
    EXPECT_TRUE(key.press(10));
    key.reset();
    EXPECT_TRUE(key.press(2000));
    key.release(2100);
    key.reset();
    EXPECT_TRUE(key.press(2100)) << "a release from before the reset is forgotten";
}

}  // namespace
}  // namespace Corvanta
