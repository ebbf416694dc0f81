#pragma once

#include <cstddef>
#include <functional>

#include "platform/Clock.hpp"

namespace Corvanta {

// Gives the heap's free pages back to the system once a burst of page messages is over. Every
// message is copied and parsed on its way in; in a burst the messages pile up faster than they
// are handled, the allocator's arenas grow to hold them, and the C library keeps the freed pages
// afterwards (it returns only the free top of the main heap by itself). Time is cut into windows
// of `window` seconds: a window with at least `busyMessages` messages is busy, and the first
// quiet window after busy ones that held `burstMessages` or more in all trims the heap. The web
// engine lets go of what it held for the messages over the next seconds, on its own collector's
// schedule, so each of the `followUpTrims` windows after that trims again. A steady trickle of
// messages never makes a window busy and never trims, and no timer runs unless a burst is on or
// its trims are due.
struct HeapTrimLimits {
    double window = 1.0;
    std::size_t busyMessages = 100;
    std::size_t burstMessages = 1000;
    int followUpTrims = 8;
};

class HeapTrimmer {
  public:
    using Limits = HeapTrimLimits;

    // `trim` gives the memory back; the standard one is the C library's malloc_trim.
    HeapTrimmer(Clock& clock, Scheduler& scheduler, std::function<void()> trim = trimFreeHeap,
                Limits limits = {});
    ~HeapTrimmer();
    HeapTrimmer(const HeapTrimmer&) = delete;
    HeapTrimmer& operator=(const HeapTrimmer&) = delete;

    // One message has come in.
    void noteMessage();

    // Returns every arena's free pages to the system.
    static void trimFreeHeap();

  private:
    void closeWindow(double now);
    void watchWindowEnd();

    Clock& clock;
    Scheduler& scheduler;
    std::function<void()> trim;
    Limits limits;
    double windowStart = 0;
    std::size_t windowMessages = 0;
    // The messages of the busy windows since the heap was last trimmed or a quiet window came.
    std::size_t burstMessages = 0;
    // The trims still due after the last burst.
    int followUps = 0;
    TaskHandle windowEnd;
};

}  // namespace Corvanta
