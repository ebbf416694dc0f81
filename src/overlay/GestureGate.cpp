/*
 * Grants at most one navigation per recorded act, while that act is recent.
 */
#include "overlay/GestureGate.hpp"

namespace Corvanta {

GestureGate::GestureGate(const Clock& clock) : clock(clock) {}

void GestureGate::userActed() {
    lastAct = clock.mediaTime();
    actUsed = false;
}

GestureGate::Verdict GestureGate::ask() {
    const double now = clock.mediaTime();
    if (!actUsed && now - lastAct <= validity) {
        actUsed = true;
        return Verdict::open;
    }
    // Every drop moves lastDrop: a burst dropped at 10.0, 10.8 and 11.6 reports only the first.
    const bool firstOfBurst = now - lastDrop > burstGap;
    lastDrop = now;
    return firstOfBurst ? Verdict::dropAndReport : Verdict::drop;
}

}  // namespace Corvanta
