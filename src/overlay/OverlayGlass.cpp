#include "overlay/OverlayController.hpp"

namespace Corvanta {

void OverlayController::updateGlass() {
    const Size bounds = services.window.rootSize();
    if (bounds.width <= 1 || bounds.height <= 1) {
        return;
    }
    // Nothing is drawn behind the content until the page declares its panels.
}

bool OverlayController::isOnPanel(Point point) const {
    const Rect frame = services.window.frame();
    if (!frame.contains(point)) {
        return false;
    }
    // Without the page's panels the whole window counts as panel.
    if (glass.empty()) {
        return true;
    }
    const Point local{point.x - frame.minX(), frame.maxY() - point.y};
    for (const GlassPanel& panel : glass) {
        const Rect grown =
            makeRect(panel.rect.minX() - panelTolerance, panel.rect.minY() - panelTolerance,
                     panel.rect.size.width + 2 * panelTolerance,
                     panel.rect.size.height + 2 * panelTolerance);
        if (grown.contains(local)) {
            return true;
        }
    }
    return false;
}

}  // namespace Corvanta
