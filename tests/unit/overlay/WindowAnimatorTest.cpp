/*
 * Checks an animator that moves views and windows by repeated ticks of a scheduler. Each step is
 * computed from the time elapsed, not from the number of ticks, and the last one lands exactly on
 * the target. One animator runs one animation at a time: starting a slide or a move drops the one
 * under way together with its completion. The manual scheduler serves as both constructor
 * arguments, so the tests decide exactly when ticks happen.
 */
#include "overlay/WindowAnimator.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/FakePanelWindow.hpp"
#include "fakes/ManualScheduler.hpp"

namespace Corvanta {
namespace {

using Fakes::FakePanelWindow;
using Fakes::FakeView;
using Fakes::ManualScheduler;

constexpr double tick = WindowAnimator::tickInterval;

struct AnimatorFixture : ::testing::Test {
    ManualScheduler scheduler;
    WindowAnimator animator{scheduler, scheduler};
    FakeView view;
    FakePanelWindow window;
};

// At the halfway point ease-in gives 0.5³ = 0.125 and ease-out 1 - 0.5⁴ = 0.9375. The ends are
// compared with a small tolerance because rounding may leave them a hair off.
TEST(Easing, CurvesStartAtZeroEndAtOne) {
    for (auto ease : {&WindowAnimator::easeInCubic, &WindowAnimator::easeOutQuartic,
                      &WindowAnimator::easeOutOvershoot}) {
        EXPECT_NEAR(ease(0), 0, 1e-12);
        EXPECT_NEAR(ease(1), 1, 1e-12);
    }
    EXPECT_DOUBLE_EQ(WindowAnimator::easeInCubic(0.5), 0.125);
    EXPECT_DOUBLE_EQ(WindowAnimator::easeOutQuartic(0.5), 0.9375);
}

// Samples the curve at 1001 points and keeps the highest. A step of 0.001 is fine enough for the
// tolerance of 0.02 on the position.
TEST(Easing, TheMoveCurveOvershootsAboutThreePercentAtTwoThirds) {
    double peak = 0;
    double peakAt = 0;
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        if (WindowAnimator::easeOutOvershoot(t) > peak) {
            peak = WindowAnimator::easeOutOvershoot(t);
            peakAt = t;
        }
    }
    EXPECT_NEAR(peak, 1.03, 0.005);
    EXPECT_NEAR(peakAt, 2.0 / 3.0, 0.02);
}

// With a duration of zero, progress cannot be elapsed time divided by duration; it has to count as
// complete at the first tick. The empty pending count at the end shows that the repeating timer
// was stopped as well.
TEST_F(AnimatorFixture, ZeroDurationFinishesOnTheFirstTick) {
    view.origin = {0, 300};
    int completions = 0;
    animator.slide(view, 0, 0, Easing::out, [&] { ++completions; });
    EXPECT_TRUE(view.history.empty()) << "no step before the first tick";
    scheduler.advance(tick);
    EXPECT_EQ(view.history, (std::vector<Point>{{0, 0}, {0, 0}}));  // one step at e(1), then done
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(animator.isRunning());
    scheduler.advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(AnimatorFixture, SlideFollowsElapsedTimeOnItsCurveAndSetsXToZero) {
    view.origin = {12, 300};
    animator.slide(view, 0, 0.36, Easing::out);
    // Three ticks in, progress is 3 * tick / 0.36, and the height is the start of 300 less that
    // share of the way along the curve. The x of 12 is dropped at once, not eased.
    scheduler.advance(3 * tick);
    EXPECT_EQ(view.origin.x, 0);
    EXPECT_DOUBLE_EQ(view.origin.y, 300 - 300 * WindowAnimator::easeOutQuartic(3 * tick / 0.36));
    // A blocked loop does not stretch the animation: the late tick jumps to where time says.
    scheduler.stall(0.2);
    EXPECT_DOUBLE_EQ(view.origin.y,
                     300 - 300 * WindowAnimator::easeOutQuartic((3 * tick + 0.2) / 0.36));
    scheduler.advance(0.36);
    EXPECT_EQ(view.origin, (Point{0, 0}));
    EXPECT_FALSE(animator.isRunning());
}

TEST_F(AnimatorFixture, ANewAnimationCutsTheOldOneWithoutItsCompletion) {
    view.origin = {0, 0};
    bool hidden = false;
    // The completion stands for ordering a window out. If it ran after the slide was replaced,
    // something just shown again would vanish.
    animator.slide(view, 400, 0.26, Easing::in, [&] { hidden = true; });
    scheduler.advance(0.1);
    const double reached = view.origin.y;
    ASSERT_GT(reached, 0);
    ASSERT_LT(reached, 400);
    view.history.clear();
    animator.slide(view, 0, 0.36, Easing::out);
    scheduler.advance(tick);
    // The second slide starts from where the first one stood.
    EXPECT_LT(view.origin.y, reached);
    EXPECT_GT(view.origin.y, 0);
    // Well past the 0.26 seconds of the first slide, so its completion is proved dropped, not
    // merely delayed.
    scheduler.advance(1);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(view.origin, (Point{0, 0}));

    // A move cuts a slide the same way.
    animator.slide(view, 400, 0.26, Easing::in, [&] { hidden = true; });
    scheduler.advance(0.05);
    // The slide acts on a view and the move on a window, yet both share the animator's single
    // running animation. The empty pending count below shows that no timer of the cut slide is
    // left.
    animator.move(window, makeRect(0, 0, 10, 10), 0.28);
    scheduler.advance(1);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// The window travels 800 points to the left, so three percent beyond the target is 24 points, an x
// near 176; the bounds allow 172 to 184. With the same overshoot the width, shrinking by 860,
// would dip to about 394, hence the check that it never goes below 420.
TEST_F(AnimatorFixture, MoveOvershootsInPositionButNeverInSize) {
    window.currentFrame = makeRect(1000, 500, 1280, 760);
    const Rect target = makeRect(200, 300, 420, 300);
    bool saved = false;
    animator.move(window, target, 0.28, [&] { saved = true; });
    scheduler.advance(0.5);
    double minX = 1e9;
    double minWidth = 1e9;
    for (const auto& [frame, redraw] : window.frames) {
        EXPECT_EQ(redraw, Redraw::immediate);
        minX = std::min(minX, frame.minX());
        minWidth = std::min(minWidth, frame.size.width);
    }
    EXPECT_LT(minX, 200 - 0.02 * 800) << "passes beyond the target";
    EXPECT_GT(minX, 200 - 0.035 * 800) << "by about three percent of the distance";
    EXPECT_EQ(minWidth, 420) << "the size stops at the target";
    EXPECT_EQ(window.frames.back().first, target);
    EXPECT_TRUE(saved);
}

// The animator must clear its running animation before it calls the completion. Clearing it
// afterwards would wipe out the slide that the completion has just started.
TEST_F(AnimatorFixture, TheCompletionRunsIdleSoItCanStartTheNextAnimation) {
    view.origin = {0, 0};
    bool runningDuringCompletion = true;
    animator.slide(view, 100, 0.1, Easing::out, [&] {
        runningDuringCompletion = animator.isRunning();
        animator.slide(view, 0, 0.1, Easing::out);
    });
    scheduler.advance(0.1 + tick);
    EXPECT_FALSE(runningDuringCompletion);
    EXPECT_TRUE(animator.isRunning());
    scheduler.advance(0.2);
    EXPECT_EQ(view.origin, (Point{0, 0}));
}

// The scheduled work must own what it needs rather than reach back into the animator, which is
// destroyed before the first tick. The view and the scheduler do have to outlive the slide, and
// here they belong to the fixture.
TEST_F(AnimatorFixture, AnAnimationOutlivingItsAnimatorStillFinishes) {
    view.origin = {0, 0};
    bool done = false;
    {
        WindowAnimator shortLived(scheduler, scheduler);
        shortLived.slide(view, 50, 0.1, Easing::out, [&] { done = true; });
    }
    scheduler.advance(0.2);
    EXPECT_TRUE(done);
    EXPECT_EQ(view.origin, (Point{0, 50}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace Corvanta
