/*
 * Keeps two independent facts, the watcher's state and whether a tray is there, and works the
 * choice out afresh from both after each report, so a tray that appears while a watcher is present
 * is remembered and used once that watcher vanishes.
 */
#include "backend/TrayChoice.hpp"

namespace Corvanta {

TrayPresentation TrayChoice::current() const {
    switch (watcher) {
        case Watcher::unknown:
            return TrayPresentation::none;
        case Watcher::present:
            return TrayPresentation::statusNotifier;
        case Watcher::refused:
        case Watcher::absent:
            break;
    }
    return tray ? TrayPresentation::xembed : TrayPresentation::none;
}

TrayPresentation TrayChoice::watcherAppeared() {
    watcher = Watcher::present;
    return current();
}

TrayPresentation TrayChoice::watcherVanished() {
    watcher = Watcher::absent;
    return current();
}

// A refusal counts only against a present watcher; one that arrives after the watcher vanished
// leaves the state at absent.
TrayPresentation TrayChoice::registrationRefused() {
    if (watcher == Watcher::present) {
        watcher = Watcher::refused;
    }
    return current();
}

TrayPresentation TrayChoice::trayAppeared() {
    tray = true;
    return current();
}

TrayPresentation TrayChoice::trayVanished() {
    tray = false;
    return current();
}

}  // namespace Corvanta
