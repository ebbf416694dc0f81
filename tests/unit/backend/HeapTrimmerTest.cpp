#include <gtest/gtest.h>

#include <vector>

#include "backend/HeapTrimmer.hpp"
#include "fakes/ManualScheduler.hpp"

namespace Corvanta {
namespace {

// A stretch of the page's messages: `rate` a second for `seconds` (rate 0: none).
struct Stretch {
    double rate;
    double seconds;
};

struct Outcome {
    std::vector<double> trims;
    std::size_t pendingAfter = 0;
};

Outcome feed(const std::vector<Stretch>& stretches) {
    Fakes::ManualScheduler loop;
    Outcome run;
    HeapTrimmer trimmer(loop, loop, [&] { run.trims.push_back(loop.mediaTime()); });
    for (const Stretch& stretch : stretches) {
        const double end = loop.mediaTime() + stretch.seconds;
        if (stretch.rate <= 0) {
            loop.advance(stretch.seconds);
            continue;
        }
        while (loop.mediaTime() + 1 / stretch.rate <= end + 1e-9) {
            loop.advance(1 / stretch.rate);
            trimmer.noteMessage();
        }
        loop.advance(end - loop.mediaTime());
    }
    run.pendingAfter = loop.pendingCount();
    return run;
}

TEST(HeapTrimmer, TrimsWhenABurstIsOverAndNeverForATrickle) {
    struct Case {
        const char* what;
        std::vector<Stretch> stretches;
        // [from, until) of the first trim after each burst, in pairs: never before the burst has
        // ended, and soon after.
        std::vector<double> firstTrimWithin;
    };
    const Case cases[] = {
        {"a 10 s flood, then nothing", {{10000, 10}, {0, 20}}, {10, 12.01}},
        {"a flood, then prices at their usual rate", {{5000, 3}, {10, 20}}, {3, 5.01}},
        {"prices at 10 a second for ten minutes", {{10, 600}}, {}},
        {"prices at 50 a second: still no burst", {{50, 60}, {0, 5}}, {}},
        {"a short busy moment, too small to trim for", {{1000, 0.5}, {0, 10}}, {}},
        {"two bursts apart, each trimmed",
         {{2000, 2}, {0, 15}, {2000, 2}, {0, 15}},
         {2, 4.01, 19, 21.01}},
        {"a pause shorter than a window does not split a burst",
         {{2000, 2}, {0, 0.4}, {2000, 2}, {0, 15}},
         {4.4, 6.41}},
    };
    const HeapTrimLimits limits;
    const std::size_t perBurst = 1 + static_cast<std::size_t>(limits.followUpTrims);
    for (const Case& c : cases) {
        const Outcome run = feed(c.stretches);
        ASSERT_EQ(run.trims.size(), c.firstTrimWithin.size() / 2 * perBurst) << c.what;
        for (std::size_t burst = 0; burst < c.firstTrimWithin.size() / 2; ++burst) {
            const double first = run.trims[burst * perBurst];
            EXPECT_GE(first, c.firstTrimWithin[2 * burst]) << c.what;
            EXPECT_LT(first, c.firstTrimWithin[2 * burst + 1]) << c.what;
            // The follow-ups come one window apart, while the engine lets go of the rest.
            for (std::size_t i = 1; i < perBurst; ++i) {
                EXPECT_NEAR(run.trims[burst * perBurst + i] - first, i * limits.window, 0.01)
                    << c.what;
            }
        }
        // Once the messages have stopped and the trims are done, nothing wakes the loop.
        EXPECT_EQ(run.pendingAfter, 0u) << c.what;
    }
}

TEST(HeapTrimmer, ATrimmerGoneDuringABurstLeavesNoTimerBehind) {
    Fakes::ManualScheduler loop;
    int trims = 0;
    {
        HeapTrimmer trimmer(loop, loop, [&] { ++trims; });
        for (int i = 0; i < 3000; ++i) {
            loop.advance(0.001);
            trimmer.noteMessage();
        }
        EXPECT_EQ(loop.pendingCount(), 1u);
    }
    loop.advance(10);
    EXPECT_EQ(trims, 0);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
}  // namespace Corvanta
