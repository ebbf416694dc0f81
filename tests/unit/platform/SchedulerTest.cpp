/*
 * Checks the manual scheduler that other tests use as their clock. Time moves only through
 * advance, which runs the tasks falling due on the way, each at its own due time and not at the
 * end of the step.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/ManualScheduler.hpp"

namespace Corvanta {
namespace {

// Times are kept relative to start, so the clock's first value does not matter. Task a was
// scheduled after b but is due earlier; b and c are due together and keep the order of scheduling.
// The steps 0.49 and 0.01 show that a task due exactly at the end of an advance still runs.
TEST(ManualScheduler, RunsDueTasksInOrderOfTimeThenOfScheduling) {
    Fakes::ManualScheduler scheduler;
    const double start = scheduler.mediaTime();
    std::vector<std::pair<std::string, double>> ran;
    auto record = [&](const char* name) {
        return [&, name] { ran.emplace_back(name, scheduler.mediaTime() - start); };
    };
    scheduler.after(0.5, record("b"));
    scheduler.after(0.2, record("a"));
    scheduler.after(0.5, record("c"));
    scheduler.after(0.3, record("never"))->cancel();
    scheduler.advance(0.49);
    EXPECT_EQ(ran, (std::vector<std::pair<std::string, double>>{{"a", 0.2}}));
    scheduler.advance(0.01);
    EXPECT_EQ(ran,
              (std::vector<std::pair<std::string, double>>{{"a", 0.2}, {"b", 0.5}, {"c", 0.5}}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// Four ticks fit into one second, at 0.25, 0.5, 0.75 and 1.0, the last on the boundary. The second
// one schedules a task for 0.5 + 0.1 = 0.6, which has to run within the same advance, between the
// second and third ticks.
TEST(ManualScheduler, RepeatingTimerTicksEachIntervalAndTasksScheduledFromTasksRunInTime) {
    Fakes::ManualScheduler scheduler;
    const double start = scheduler.mediaTime();
    int ticks = 0;
    double innerRanAt = 0;
    TaskHandle timer = scheduler.every(0.25, [&] {
        if (++ticks == 2) {
            scheduler.after(0.1, [&] { innerRanAt = scheduler.mediaTime() - start; });
        }
    });
    scheduler.advance(1.0);
    EXPECT_EQ(ticks, 4);
    EXPECT_DOUBLE_EQ(innerRanAt, 0.6);
    timer->cancel();
    scheduler.advance(1.0);
    EXPECT_EQ(ticks, 4);
}

}  // namespace
}  // namespace Corvanta
