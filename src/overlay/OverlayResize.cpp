/*
 * Turns a grip's gesture into window frames. The press records the starting frame, and each change
 * is worked out from that frame and the whole displacement since the press, so clamping or
 * rounding in one step never carries into the next. The release stores and saves the final size.
 */
#include "overlay/OverlayController.hpp"

#include <algorithm>

namespace Corvanta {

void OverlayController::resize(ResizeGrip::Corner corner, ResizeGrip::Phase phase, Size delta) {
    switch (phase) {
        case ResizeGrip::Phase::began:
            changeVisibility(VisibilityEvent::resizeBegan);
            resizeStart = services.window.frame();
            break;
        case ResizeGrip::Phase::changed: {
            const auto screen = currentScreen();
            if (!screen) {
                return;
            }
            const Rect visible = screen->visibleFrame;
            // Both side edges move, so the width changes by twice the pointer's travel; the height
            // grows as the pointer goes down, since y grows upwards.
            const double dx = corner == ResizeGrip::Corner::bottomLeft ? -delta.width : delta.width;
            const double dy = delta.height;
            const Size minimum = PlacementMemory::minimumSize(placement.mode);
            // The display's limit is applied last and wins over the minimum. From a width of 700,
            // moving the left grip by -30 gives dx 30 and a width of 760 if the display has room.
            const double width = std::min(visible.size.width,
                                          std::max(minimum.width, resizeStart.size.width + 2 * dx));
            const double height = std::min(visible.size.height,
                                           std::max(minimum.height, resizeStart.size.height - dy));
            const double x = roundHalfAwayFromZero(resizeStart.midX() - width / 2);
            // y is the bottom edge, so it is derived from the height to keep the top edge still.
            const double y = resizeStart.maxY() - height;
            services.window.setFrame(makeRect(x, y, width, height), Redraw::immediate);
            break;
        }
        case ResizeGrip::Phase::ended:
            changeVisibility(VisibilityEvent::resizeEnded);
            storeCurrentSize();
            savePlacement();
            break;
    }
}

}  // namespace Corvanta
