#include "overlay/OverlayController.hpp"

#include <algorithm>
#include <vector>

namespace Corvanta {

namespace {

std::optional<Screen> screenContaining(const std::vector<Screen>& screens, Point point) {
    for (const Screen& screen : screens) {
        if (screen.frame.contains(point)) {
            return screen;
        }
    }
    return std::nullopt;
}

double overlapArea(const Rect& a, const Rect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return width > 0 && height > 0 ? width * height : 0;
}

// The display that shows the largest part of a window; the first of equals.
std::optional<Screen> screenShowingMostOf(const std::vector<Screen>& screens, const Rect& frame) {
    std::optional<Screen> best;
    double bestArea = 0;
    for (const Screen& screen : screens) {
        const double area = overlapArea(screen.frame, frame);
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

// Where the user is: under the pointer when the desktop can tell where the pointer is now, else
// where the window they work in is, else the primary display. Under Wayland the pointer's X11
// position is stale while it is over a Wayland window, and such a window is not told either.
std::optional<Screen> OverlayController::screenForOpening() const {
    const std::vector<Screen> screens = services.screens.screens();
    if (const auto pointer = services.screens.currentPointerLocation()) {
        if (auto screen = screenContaining(screens, *pointer)) {
            return screen;
        }
    }
    if (const auto active = services.screens.activeWindowFrame()) {
        if (auto screen = screenShowingMostOf(screens, *active)) {
            return screen;
        }
    }
    return services.screens.mainScreen();
}

std::optional<Screen> OverlayController::currentScreen() const {
    const Rect frame = services.window.frame();
    const Point centre{frame.midX(), frame.midY()};
    for (const Screen& screen : services.screens.screens()) {
        if (screen.frame.contains(centre)) {
            return screen;
        }
    }
    return screenForOpening();
}

void OverlayController::restorePlacement(const std::optional<Screen>& screen) {
    // Without any display there is nowhere to rest; the window keeps its frame.
    if (!screen) {
        return;
    }
    const Rect visible = screen->visibleFrame;
    placement.restore(services.settings.placement(*screen), visible);
    services.window.setFrame(PlacementMemory::restingFrame(placement.sizeInForce(), visible),
                             Redraw::deferred);
}

void OverlayController::storeCurrentSize() {
    placement.storeSize(services.window.frame().size);
}

void OverlayController::savePlacement() {
    const auto screen = currentScreen();
    if (!screen) {
        return;
    }
    services.settings.setPlacement(placement.record(services.window.frame()), *screen);
}

}  // namespace Corvanta
