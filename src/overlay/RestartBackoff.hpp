#pragma once

#include <limits>

namespace Corvanta {

// How long to wait before loading again a page whose process ended. A page that brings its
// process down again at once is restarted ever more slowly, so it cannot keep the machine busy
// starting processes; one that lived a while after its restart starts the count afresh.
class RestartBackoff {
  public:
    RestartBackoff(double firstDelay, double longestDelay, double settleTime)
        : firstDelay(firstDelay), longestDelay(longestDelay), settleTime(settleTime) {}

    // The delay of the restart for a process that ended at `now` (media time).
    double delayAfterEnd(double now);
    // A restart ran at `now`.
    void restarted(double now) { lastRestart = now; }

  private:
    double firstDelay;
    double longestDelay;
    double settleTime;
    double nextDelay = firstDelay;
    double lastRestart = -std::numeric_limits<double>::infinity();
};

}  // namespace Corvanta
