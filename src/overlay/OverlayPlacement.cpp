#include "overlay/OverlayController.hpp"

namespace Corvanta {

std::optional<Screen> OverlayController::screenWithMouse() const {
    const Point pointer = services.screens.pointerLocation();
    for (const Screen& screen : services.screens.screens()) {
        if (screen.frame.contains(pointer)) {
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
    return screenWithMouse();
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
