/*
 * Plays eased movements of views and windows by turning elapsed media time into progress from 0 to
 * 1 on a repeating timer. Both public movements capture their starting geometry and hand a frame
 * step and a finishing step to one shared runner. That runner keeps a single current timer, so a
 * new movement cancels the previous one. Targets and the clock are captured as raw pointers and
 * must outlive the animation.
 */
#include "overlay/WindowAnimator.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Corvanta {

WindowAnimator::WindowAnimator(Clock& clock, Scheduler& scheduler)
    : clock(clock), scheduler(scheduler) {}

WindowAnimator::~WindowAnimator() = default;

double WindowAnimator::easeInCubic(double t) {
    return t * t * t;
}

double WindowAnimator::easeOutQuartic(double t) {
    const double u = 1 - t;
    return 1 - u * u * u * u;
}

// Starts at 1 - 1.9 + 0.9 = 0, peaks near 1.03 at t ≈ 0.68, then settles back to exactly 1.
double WindowAnimator::easeOutOvershoot(double t) {
    const double u = t - 1;
    return 1 + 1.9 * u * u * u + 0.9 * u * u;
}

bool WindowAnimator::isRunning() const {
    return state->timer != nullptr;
}

void WindowAnimator::run(double duration, std::function<double(double)> ease,
                         std::function<void(double)> step, std::function<void()> done) {
    if (state->timer) {
        state->timer->cancel();
    }
    const double start = clock.mediaTime();
    Clock* clockPtr = &clock;
    std::weak_ptr<State> weakState = state;
    // The tick needs its own handle to stop itself; it is filled in right after scheduling.
    auto self = std::make_shared<TaskHandle>();
    *self = scheduler.every(
        tickInterval, [=, ease = std::move(ease), step = std::move(step), done = std::move(done)] {
            double p = (clockPtr->mediaTime() - start) / duration;
            // A zero duration with no elapsed time gives 0 / 0; NaN fails every comparison, so
            // without this the timer would never stop.
            if (p > 1 || std::isnan(p)) {
                p = 1;
            }
            step(ease(p));
            if (p >= 1) {
                (*self)->cancel();
                // The step may have started another animation, whose timer must stay; the weak
                // pointer covers an animator that is already gone.
                if (auto alive = weakState.lock(); alive && alive->timer == *self) {
                    alive->timer.reset();
                }
                self->reset();
                // Runs last, so a completion that starts a new animation finds the old timer
                // already cleared.
                done();
            }
        });
    state->timer = *self;
}

void WindowAnimator::slide(View& view, double toY, double duration, Easing easing,
                           std::function<void()> completion) {
    const double fromY = view.frameOrigin().y;
    View* target = &view;
    run(
        duration, easing == Easing::in ? &easeInCubic : &easeOutQuartic,
        [=](double e) {
            target->setFrameOrigin({0, fromY + (toY - fromY) * e});
        },
        [=, completion = std::move(completion)] {
            // Lands on the exact target, free of interpolation rounding.
            target->setFrameOrigin({0, toY});
            if (completion) {
                completion();
            }
        });
}

void WindowAnimator::move(Window& window, Rect to, double duration,
                          std::function<void()> completion) {
    const Rect from = window.frame();
    Window* target = &window;
    run(
        duration, &easeOutOvershoot,
        [=](double e) {
            // At e = 1.03 a move from x 0 to 100 reaches 103, while the size stops at its target.
            const double s = std::min(e, 1.0);
            target->setFrame(makeRect(from.minX() + e * (to.minX() - from.minX()),
                                      from.minY() + e * (to.minY() - from.minY()),
                                      from.size.width + s * (to.size.width - from.size.width),
                                      from.size.height + s * (to.size.height - from.size.height)),
                             Redraw::immediate);
        },
        [=, completion = std::move(completion)] {
            target->setFrame(to, Redraw::immediate);
            if (completion) {
                completion();
            }
        });
}

}  // namespace Corvanta
