/*
 * Runs the gate that decides whether a navigation may leave the overlay, on a clock the test moves
 * by hand. A user's act is recorded first and the next question uses it up, if it comes in time.
 * Refused navigations are grouped into bursts, and the verdict says which refusal is to be
 * reported.
 */
#include "overlay/GestureGate.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/ManualScheduler.hpp"

namespace Corvanta {
namespace {

using Verdict = GestureGate::Verdict;

// Each case is a timeline of the user's acts ('u') and navigations ('n'), with the verdicts the
// navigations get.
TEST(GestureGate, OneNavigationPerActWithinTheValidityAndOneReportPerBurst) {
    constexpr double valid = GestureGate::validity;
    struct Step {
        double at;
        char what;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Verdict> verdicts;
    };
    // In the last case the gap counts from the previous navigation: 1.8 follows 0.9 by 0.9 seconds
    // and stays in the burst, while 2.9 comes 1.1 seconds later and starts another.
    const Case cases[] = {
        {"no act",
         {{0, 'n'}, {0, 'n'}, {0.5, 'n'}},
         {Verdict::dropAndReport, Verdict::drop, Verdict::drop}},
        {"an act lets one through",
         {{0, 'u'}, {0.2, 'n'}, {0.2, 'n'}},
         {Verdict::open, Verdict::dropAndReport}},
        {"just within the validity", {{0, 'u'}, {valid, 'n'}}, {Verdict::open}},
        {"past the validity", {{0, 'u'}, {valid + 0.01, 'n'}}, {Verdict::dropAndReport}},
        {"each act its own",
         {{0, 'u'}, {0.1, 'n'}, {0.2, 'u'}, {0.3, 'n'}},
         {Verdict::open, Verdict::open}},
        {"an act before the navigation only",
         {{0, 'n'}, {0.1, 'u'}, {0.2, 'n'}},
         {Verdict::dropAndReport, Verdict::open}},
        {"a quiet gap starts a new burst",
         {{0, 'n'}, {0.9, 'n'}, {1.8, 'n'}, {2.9, 'n'}},
         {Verdict::dropAndReport, Verdict::drop, Verdict::drop, Verdict::dropAndReport}},
    };
    for (const Case& c : cases) {
        Fakes::ManualScheduler clock;
        // At time zero, a gate that took zero for its last act would pass unnoticed.
        clock.advance(100);
        const double start = clock.mediaTime();
        GestureGate gate(clock);
        std::vector<Verdict> verdicts;
        for (const Step& step : c.steps) {
            // Step times count from the start, but the clock moves by differences: from 0.1 to 0.2
            // it advances 0.1.
            clock.advance(start + step.at - clock.mediaTime());
            if (step.what == 'u') {
                gate.userActed();
            } else {
                verdicts.push_back(gate.ask());
            }
        }
        EXPECT_EQ(verdicts, c.verdicts) << c.name;
    }
}

}  // namespace
}  // namespace Corvanta
