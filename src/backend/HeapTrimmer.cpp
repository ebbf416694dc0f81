#include "backend/HeapTrimmer.hpp"

#include <malloc.h>

#include <utility>

namespace Corvanta {

namespace {

constexpr double timerSlack = 0.001;

}  // namespace

HeapTrimmer::HeapTrimmer(Clock& clock, Scheduler& scheduler, std::function<void()> trim,
                         Limits limits)
    : clock(clock),
      scheduler(scheduler),
      trim(std::move(trim)),
      limits(limits),
      windowStart(clock.mediaTime()) {}

HeapTrimmer::~HeapTrimmer() {
    if (windowEnd) {
        windowEnd->cancel();
    }
}

void HeapTrimmer::trimFreeHeap() {
    ::malloc_trim(0);
}

void HeapTrimmer::noteMessage() {
    const double now = clock.mediaTime();
    if (now - windowStart >= limits.window) {
        closeWindow(now);
    }
    ++windowMessages;
    if (windowMessages >= limits.busyMessages) {
        watchWindowEnd();
    }
}

void HeapTrimmer::closeWindow(double now) {
    if (windowMessages >= limits.busyMessages) {
        burstMessages += windowMessages;
    } else {
        if (burstMessages >= limits.burstMessages) {
            trim();
            followUps = limits.followUpTrims;
        } else if (followUps > 0) {
            trim();
            --followUps;
        }
        burstMessages = 0;
    }
    windowStart = now;
    windowMessages = 0;
}

// Messages that stop altogether close no window themselves: a timer closes it, and the next one
// after it when it was busy too, until a quiet window has ended the burst and the trims that
// follow it are done.
void HeapTrimmer::watchWindowEnd() {
    if (windowEnd && !windowEnd->isCancelled()) {
        return;
    }
    const double left = windowStart + limits.window - clock.mediaTime();
    windowEnd = scheduler.after(left > 0 ? left : 0, [this] {
        windowEnd.reset();
        // A timer may fire a hair before its time; a window a message has closed meanwhile is
        // left to run its full length.
        const double now = clock.mediaTime();
        if (now - windowStart >= limits.window - timerSlack) {
            closeWindow(now);
        }
        if (burstMessages > 0 || followUps > 0 || windowMessages >= limits.busyMessages) {
            watchWindowEnd();
        }
    });
}

}  // namespace Corvanta
