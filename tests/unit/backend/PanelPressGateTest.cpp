/*
 * Checks that a press on the panel is held back for a short wait and reported only if no use of
 * the item falls close to it, before or after. A manual scheduler serves as both clock and timer
 * queue, so each test moves time itself and nothing really sleeps.
 */
#include <gtest/gtest.h>

#include "backend/PanelPressGate.hpp"
#include "fakes/ManualScheduler.hpp"

namespace Corvanta {
namespace {

// Times are seconds from the start of each case; a negative use time means no use.
TEST(PanelPressGate, APressIsReportedOnlyWhenTheItemWasNotUsedAroundIt) {
    constexpr double wait = PanelPressGate::wait;
    struct Case {
        const char* what;
        double pressAt;
        double useAt;
        bool reported;
    };
    const Case cases[] = {
        {"press on the rest of the panel", 0.0, -1, true},
        {"click on the item: its call comes after the press", 0.0, 0.15, false},
        {"the call comes just inside the wait", 0.0, wait - 0.01, false},
        {"a call after the wait is another click", 0.0, wait + 0.1, true},
        {"the call came first, the press is read after it", 0.2, 0.1, false},
        {"a call long before the press", 2.0, 0.1, true},
    };
    for (const Case& c : cases) {
        Fakes::ManualScheduler loop;
        PanelPressGate gate(loop, loop);
        int reports = 0;
        struct Step {
            double at;
            std::function<void()> run;
        };
        std::vector<Step> steps{
            {c.pressAt, [&] { gate.pressOnPanel([&](double) { ++reports; }); }}};
        if (c.useAt >= 0) {
            steps.push_back({c.useAt, [&] { gate.itemUsed(); }});
        }
        // Steps have to run in time order because the loop below only moves forward: in the case
        // with the use at 0.1 and the press at 0.2, the use must go first.
        std::sort(steps.begin(), steps.end(),
                  [](const Step& a, const Step& b) { return a.at < b.at; });
        for (const Step& step : steps) {
            loop.advance(step.at - loop.mediaTime());
            step.run();
        }
        // Runs well past the wait, so a press still held comes due before the count is read.
        loop.advance(5);
        EXPECT_EQ(reports, c.reported ? 1 : 0) << c.what;
    }
}

TEST(PanelPressGate, AHeldPressIsReportedWithTheTimeItWasMade) {
    Fakes::ManualScheduler loop;
    PanelPressGate gate(loop, loop);
    loop.advance(3);
    std::vector<double> reported;
    gate.pressOnPanel([&](double pressedAt) { reported.push_back(pressedAt); });
    loop.advance(PanelPressGate::wait + 0.1);
    // The callback gets the time of the press, 3.0, not the later moment when the wait ran out.
    EXPECT_EQ(reported, std::vector<double>{3.0});
}

// The gate is destroyed while the press is still waiting, so the pending timer must neither be
// cancelled with it nor touch its members. The counter lives outside the inner scope for the same
// reason.
TEST(PanelPressGate, AHeldPressStillReportsAfterTheGateIsGone) {
    Fakes::ManualScheduler loop;
    int reports = 0;
    {
        PanelPressGate gate(loop, loop);
        gate.pressOnPanel([&](double) { ++reports; });
    }
    loop.advance(1);
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace Corvanta
