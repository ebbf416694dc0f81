/*
 * Each reading of the active window or desktop is compared with the stored previous one, and an
 * event comes back only for a difference that counts. The new reading is stored even when nothing
 * is reported, so it is the baseline for the next call.
 */
#include "backend/ActivationFilter.hpp"

namespace Corvanta {

std::optional<ContextEvent> ActivationFilter::activeWindowChanged(
    std::uint64_t window, std::optional<int> processIdentifier) {
    if (window == 0) {
        // On X11 the stored window survives a reading of none, so 5, 0, 5 reports only the first
        // 5.
        if (session == SessionType::x11 || lastWindow == 0) {
            return std::nullopt;
        }
        lastWindow = 0;
        lastProcess.reset();
        return ContextEvent{ContextEvent::Kind::applicationActivated, std::nullopt};
    }
    const bool sameWindow = window == lastWindow;
    // An unknown process matches nothing, not even another unknown one, so moving between two such
    // windows is reported.
    const bool sameProcess = processIdentifier && lastProcess == processIdentifier;
    lastWindow = window;
    lastProcess = processIdentifier;
    if (sameWindow || sameProcess) {
        return std::nullopt;
    }
    return ContextEvent{ContextEvent::Kind::applicationActivated, processIdentifier};
}

std::optional<ContextEvent> ActivationFilter::currentDesktopChanged(std::int64_t desktop) {
    const bool first = !lastDesktop.has_value();
    const bool same = lastDesktop == desktop;
    lastDesktop = desktop;
    // The first reading only tells where we are; it is no change.
    if (first || same) {
        return std::nullopt;
    }
    return ContextEvent{ContextEvent::Kind::spaceChanged, std::nullopt};
}

}  // namespace Corvanta
