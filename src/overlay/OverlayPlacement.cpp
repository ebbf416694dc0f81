#include "overlay/OverlayController.hpp"

#include <algorithm>

namespace Corvanta {

Rect OverlayController::restingFrame(Size size, Rect visibleFrame) {
    const double width = std::min(visibleFrame.size.width, size.width);
    const double height = std::min(visibleFrame.size.height, size.height);
    const double x = roundHalfAwayFromZero(visibleFrame.midX() - width / 2);
    const double y = visibleFrame.maxY() - height;
    return makeRect(x, y, width, height);
}

Size OverlayController::minimumSize(OverlayMode mode) {
    return mode == OverlayMode::compact ? compactMinimum : expandedMinimum;
}

namespace {

Size atLeast(Size size, Size minimum) {
    return Size{std::max(size.width, minimum.width), std::max(size.height, minimum.height)};
}

}  // namespace

Size OverlayController::sizeInForce() const {
    return mode == OverlayMode::expanded ? expandedSize : compactSize;
}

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
    if (const auto record = services.settings.placement(*screen)) {
        // A stored size below the resize minimum (zero or negative ones read as valid) would
        // give a window nobody can see or grab; the record itself stays as it is.
        compactSize = atLeast(record->compactSize, compactMinimum);
        expandedSize = atLeast(record->expandedSize, expandedMinimum);
        mode = record->mode;
    } else {
        expandedSize = Size{std::min(1500.0, visible.size.width - 80),
                            std::min(900.0, roundHalfAwayFromZero(visible.size.height * 0.76))};
    }
    services.window.setFrame(restingFrame(sizeInForce(), visible), Redraw::deferred);
}

void OverlayController::storeCurrentSize() {
    const Size size = services.window.frame().size;
    if (mode == OverlayMode::expanded) {
        expandedSize = size;
    } else {
        compactSize = size;
    }
}

void OverlayController::savePlacement() {
    const auto screen = currentScreen();
    if (!screen) {
        return;
    }
    const Rect frame = services.window.frame();
    const Placement record{
        mode == OverlayMode::compact ? frame.size : compactSize,
        mode == OverlayMode::expanded ? frame.size : expandedSize,
        frame.origin,
        mode,
        std::nullopt,
    };
    services.settings.setPlacement(record, *screen);
}

}  // namespace Corvanta
