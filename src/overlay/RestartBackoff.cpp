/*
 * Doubles the restart delay up to longestDelay: with a first delay of 1 and a longest of 5, quick
 * ends wait 1, 2, 4, 5.
 */
#include "overlay/RestartBackoff.hpp"

#include <algorithm>

namespace Corvanta {

double RestartBackoff::delayAfterEnd(double now) {
    // The initial lastRestart of minus infinity makes the first end take firstDelay.
    if (now - lastRestart > settleTime) {
        nextDelay = firstDelay;
    }
    const double delay = nextDelay;
    nextDelay = std::min(longestDelay, nextDelay * 2);
    return delay;
}

}  // namespace Corvanta
