#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Clock.hpp"

namespace Corvanta::Fakes {

// A clock that moves only when told, and a scheduler whose tasks run when the clock passes them,
// in order of due time and then of scheduling.
class ManualScheduler : public Clock, public Scheduler {
  public:
    double mediaTime() const override { return now; }
    TaskHandle after(double seconds, std::function<void()> task) override;
    TaskHandle every(double interval, std::function<void()> tick) override;

    // Moves the clock forward, running every task that falls due on the way at its due time.
    void advance(double seconds);
    // A main loop that was blocked for `seconds`: time moves on, then every task that fell due
    // runs once, late, and a repeating one continues one interval from then.
    void stall(double seconds);
    // Runs what is due now without moving the clock.
    void runDue() { advance(0); }
    // Tasks scheduled and neither run (one-shot) nor cancelled.
    std::size_t pendingCount() const;

  private:
    struct Entry;
    class Handle;
    TaskHandle add(double delay, double interval, std::function<void()> work);

    double now = 0;
    std::uint64_t nextSequence = 0;
    std::vector<std::shared_ptr<Entry>> entries;
};

}  // namespace Corvanta::Fakes
