/*
 * A press is dropped at once if the item was used less than the wait before it; otherwise a
 * delayed task decides.
 */
#include "backend/PanelPressGate.hpp"

namespace Corvanta {

PanelPressGate::PanelPressGate(Clock& clock, Scheduler& scheduler)
    : clock(clock), scheduler(scheduler) {}

void PanelPressGate::pressOnPanel(std::function<void(double pressedAt)> report) {
    const double pressedAt = clock.mediaTime();
    if (pressedAt - *lastUse < wait) {
        return;
    }
    scheduler.after(wait, [lastUse = lastUse, pressedAt, report = std::move(report)] {
        // Read when the task runs, so a use at 10.3 silences a press at 10.0.
        if (*lastUse < pressedAt) {
            report(pressedAt);
        }
    });
}

void PanelPressGate::itemUsed() {
    *lastUse = clock.mediaTime();
}

}  // namespace Corvanta
