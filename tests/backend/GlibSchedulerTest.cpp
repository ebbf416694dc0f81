/*
 * Queues callbacks at several delays on one GLib main loop, then checks which ran, in what order
 * and how often.
 */
#include "backend/gtk/GlibScheduler.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvanta {
namespace {

// The real scheduler on GLib's loop: order, cancellation, and a timer that stops itself.
TEST(GlibScheduler, RunsOnTheMainLoopAndHonoursCancel) {
    GlibScheduler scheduler;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::vector<std::string> ran;
    const double start = scheduler.mediaTime();
    scheduler.after(0.03, [&] { ran.push_back("late"); });
    scheduler.after(0.0, [&] { ran.push_back("soon"); });
    auto dropped = scheduler.after(0.01, [&] { ran.push_back("cancelled"); });
    dropped->cancel();
    // Cancelling a handle twice must do no harm.
    dropped->cancel();
    int ticks = 0;
    // Declared ahead of the assignment because the callback captures the handle by reference and
    // cancels it from within its own third tick.
    TaskHandle timer;
    timer = scheduler.every(0.005, [&] {
        if (++ticks == 3) {
            timer->cancel();
        }
    });
    scheduler.after(0.08, [&] { g_main_loop_quit(loop); });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(ran, (std::vector<std::string>{"soon", "late"}));
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(timer->isCancelled());
    // Leaves a millisecond of slack below the 0.08 seconds after which the loop quits.
    EXPECT_GE(scheduler.mediaTime() - start, 0.079);
}

}  // namespace
}  // namespace Corvanta
