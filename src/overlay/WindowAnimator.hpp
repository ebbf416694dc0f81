#pragma once

#include <functional>
#include <memory>

#include "platform/Clock.hpp"
#include "platform/PanelWindow.hpp"

namespace Corvanta {

// A slide that speeds up towards its end (in) or slows down into it (out).
enum class Easing { in, out };

// Plays the overlay's animations from one repeating timer at 120 ticks per second. Each frame is
// computed from elapsed media time, so late ticks never lengthen an animation. Starting an
// animation cuts off the running one where it stands, without its completion.
class WindowAnimator {
  public:
    static constexpr double tickInterval = 1.0 / 120.0;

    WindowAnimator(Clock& clock, Scheduler& scheduler);
    ~WindowAnimator();

    // Moves the view's origin vertically to `toY` (x goes to 0): cubic in or quartic out.
    void slide(View& view, double toY, double duration, Easing easing,
               std::function<void()> completion = nullptr);
    // Moves and resizes the window to `target`; the position overshoots a little and settles, the
    // size never overshoots.
    void move(Window& window, Rect target, double duration,
              std::function<void()> completion = nullptr);

    bool isRunning() const;

    static double easeInCubic(double t);
    static double easeOutQuartic(double t);
    static double easeOutOvershoot(double t);

  private:
    void run(double duration, std::function<double(double)> ease, std::function<void(double)> step,
             std::function<void()> done);

    struct State {
        TaskHandle timer;
    };
    Clock& clock;
    Scheduler& scheduler;
    std::shared_ptr<State> state = std::make_shared<State>();
};

}  // namespace Corvanta
