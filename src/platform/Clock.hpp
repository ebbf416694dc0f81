#pragma once

#include <functional>
#include <memory>

namespace Corvanta {

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic seconds since an arbitrary start; never jumps with the wall clock.
    virtual double mediaTime() const = 0;
};

// A task handed to the scheduler. Cancelling is idempotent and safe after the task ran; dropping
// the handle does not cancel it.
class ScheduledTask {
  public:
    virtual ~ScheduledTask() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

using TaskHandle = std::shared_ptr<ScheduledTask>;

// Delayed work on the main loop. Every task runs on the main thread, never inside the call that
// scheduled it.
class Scheduler {
  public:
    virtual ~Scheduler() = default;
    // Runs `task` once, `seconds` from now.
    virtual TaskHandle after(double seconds, std::function<void()> task) = 0;
    // Runs `tick` every `interval` seconds, the first time one interval from now, until cancelled.
    virtual TaskHandle every(double interval, std::function<void()> tick) = 0;
};

}  // namespace Corvanta
